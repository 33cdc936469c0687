// TMotionSequence: the history of one ware. One query per document kind,
// each fetched whole; their rows are merged by date and replayed through a
// running remainder that starts from the last stock slice or stock count
// before the period, and every document of the period leaves one row, with
// the ware's state after it, in the motion table.
//
// The body runs on the main thread inside the wait window: it posts its
// steps and progress, lets the window process its events between
// documents and stops after the current document when the user cancels.
// The window closes on the closing notice, with Cancel when the user had
// cancelled, so the caller discards the rows.
//
// The merge takes the earliest row below 2100-01-01 (of equal dates the
// kind queried first); rows dated from then on are merged after all the
// others in the same way, so the merge always ends.
//
// The database and the remainder come through IMotionSource and
// IMotionRemainder, so the Firebird side and the stock room's remainder
// plug in alike.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace data {
class TCustomMemTable;
}

namespace warehouse {

// The replay's starting state.
struct TMotionStart {
    rtl::TDateTime date;
    double quantity = 0, selfPrice = 0, retPrice = 0;
};

enum class TMotionStartSource : std::uint8_t { None = 0, Slice = 1, StockCount = 2 };

// One query's rows, fetched whole, on its current row.
class IMotionRows {
public:
    virtual ~IMotionRows() = default;
    virtual int RowCount() = 0;
    virtual bool Eof() = 0;
    virtual void Next() = 0;
    // The current row's value; Empty when the row has no such column.
    virtual rtl::Variant Value(std::string_view column) = 0;
};

class IMotionSource {
public:
    virtual ~IMotionSource() = default;
    virtual std::optional<TMotionStart> LastSliceBefore(std::int32_t wareCode, rtl::TDateTime periodStart) = 0;
    virtual std::optional<TMotionStart> LastStockCountBefore(std::int32_t wareCode, rtl::TDateTime periodStart,
                                                             bool mainStore) = 0;
    virtual std::unique_ptr<IMotionRows> OpenRows(const std::string& sql) = 0;
    // Empty texts when nothing is found.
    virtual std::string ProviderName(std::int32_t providerCode) = 0;
    virtual std::string TradeObjName(std::int32_t code) = 0;
    virtual std::string ClientName(std::int32_t clientCode) = 0;
    // The station's current shift is open.
    virtual bool RelayInProgress() = 0;
};

// The running remainder a replay feeds (the stock room's ware remainder).
class IMotionRemainder {
public:
    virtual ~IMotionRemainder() = default;
    struct TLine {
        std::int32_t docCode = 0;
        std::string docNo;
        rtl::TDateTime dateTime;
        std::uint8_t kind = 0;
        bool isReversed = false;
        bool soldInBundle = false;
        double quantity = 0, selfPrice = 0, retPrice = 0, sellPrice = 0;
        double oldQuantity = 0, oldSelfPrice = -1, oldRetPrice = -1;
    };
    virtual void AddProcessedDocument(const TLine& line) = 0;
    virtual double Quantity() const = 0;
    virtual double SelfPrice() const = 0;
    virtual double RetPrice() const = 0;
    virtual bool LastDocIsInvalid() const = 0;
    virtual double DeltaQuantity() const = 0;
    virtual double DeltaSelfSum() const = 0;
    virtual double DeltaRetSum() const = 0;
    virtual double TotalInQuantity() const = 0;
    virtual double TotalOutQuantity() const = 0;
    virtual double TotalInSelfSum() const = 0;
    virtual double TotalOutSelfSum() const = 0;
    virtual double TotalInRetSum() const = 0;
    virtual double TotalOutRetSum() const = 0;
};

using TMotionRemainderFactory =
    std::function<std::unique_ptr<IMotionRemainder>(rtl::TDateTime periodStart, const TMotionStart& start)>;

class IMotionNotices {
public:
    virtual ~IMotionNotices() = default;
    virtual void Text(const std::string& text, int kind) = 0;
    virtual void Progress(int value, bool isMaximum) = 0;
    virtual bool Terminated() = 0;
    // Lets the window handle its pending events.
    virtual void ProcessMessages() = 0;
};

struct TMotionWare {
    std::int32_t code = 0;
    std::uint8_t wareType = 0;  // 1 a service, 2 a ware set
};

// The journal's name of a document kind ("Инвентаризация" for 0 and 16).
std::string MotionKindName(int kind);
// "'yyyy-mm-dd hh:nn:ss.zzz'".
std::string MotionSqlDateTime(rtl::TDateTime t);

// The quantity tolerance of the stock arithmetic.
inline constexpr double kMotionQtyTolerance = 1e-6;
inline constexpr double kMotionNoMergeDate = 73051;  // 2100-01-01

class TMotionSequence {
public:
    TMotionSequence(IMotionSource& source, TMotionRemainderFactory remainders, TMotionWare ware, bool mainStore,
                    rtl::TDateTime periodStart, rtl::TDateTime periodEnd, data::TCustomMemTable* motionTable);
    ~TMotionSequence();

    // The body, on the calling thread.
    void ExecuteWithoutThreading(IMotionNotices& notices);

    // The queries of the kinds, in merge tie order, as (kind, SQL text);
    // valid once the starting state is known.
    std::vector<std::pair<int, std::string>> Queries() const;

    TMotionStartSource InitialSource() const { return initialSource_; }
    rtl::TDateTime InitialDate() const { return initialDate_; }
    // The replay's remainder, for its lists of invalid documents; null
    // before the body has run.
    IMotionRemainder* Remainder() const { return remainder_.get(); }

private:
    struct TExtractor;

    TMotionStart GetInitialRemainder();
    void PrepareExtractors();
    TExtractor* GetNextExtractor();
    void DocHandling(TExtractor& e);
    void WriteDocData(TExtractor& e, const std::string& remark);
    std::string AddDateClause(const std::string& column) const;
    std::string InPeriodField(const std::string& column) const;

    IMotionSource& source_;
    TMotionRemainderFactory remainders_;
    TMotionWare ware_;
    bool mainStore_;
    rtl::TDateTime periodStart_, periodEnd_;
    data::TCustomMemTable* table_;
    rtl::TDateTime initialDate_;
    TMotionStartSource initialSource_ = TMotionStartSource::None;
    std::unique_ptr<IMotionRemainder> remainder_;
    std::vector<std::unique_ptr<TExtractor>> extractors_;
};

}  // namespace warehouse
