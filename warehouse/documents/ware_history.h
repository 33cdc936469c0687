// The movements of one ware at one trade object, replayed in time order:
// completed receipts, transfers and stock operations, and (at a station's
// store) the shift sales, each followed by the quantity, average cost price
// and retail price it leaves. The editors ask it before a posted document
// may be changed or deleted: a later movement of the ware depends on it.
//
// Before changing anything, know that:
//   1. Everything is read in one read-only snapshot transaction of its
//      own, so the streams see the same committed state whatever another
//      workstation writes meanwhile; every value reaches SQL bound.
//   2. Streams with equal moments are taken in the order they were added
//      (a receipt before a write-off of the same second).
//   3. Cost prices are kept in money units (four decimals); quantities are
//      doubles compared within 0.00001 of zero.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"

namespace data {
class TibcDatabase;
class TibcStatement;
class TibcTransaction;
}  // namespace data

namespace warehouse {

// A stock operation whose type is none of 1..4.
NR_DECLARE_EXCEPTION(EWareHistoryError, rtl::Exception);

// The row a stream's handler is given: its columns by position (0 is the
// moment), NULL read as 0 or empty.
class THistoryRow {
public:
    explicit THistoryRow(data::TibcStatement& statement) : statement_(statement) {}
    bool IsNull(int column) const;
    double Float(int column) const;
    std::int64_t Int(int column) const;
    rtl::Currency Money(int column) const;
    rtl::TDateTime Moment(int column) const;
    std::string Text(int column) const;

private:
    data::TibcStatement& statement_;
};

// A merge of time-ordered selects: each stream is a select whose first
// column is a moment; Go hands every row of every stream to its handler in
// moment order.
class THistoryWalker {
public:
    using THandler = std::function<void(const THistoryRow& row)>;
    using TProgress = std::function<void(std::int64_t rowsHandled)>;
    using TClock = std::function<std::chrono::milliseconds()>;

    // Starts the read-only snapshot transaction at once. A progress callback
    // hears the rows handled so far at most once per interval; clock is the
    // steady clock unless given (tests).
    THistoryWalker(data::TibcDatabase& database, std::int32_t progressIntervalMs, TProgress progress = {},
                   TClock clock = {});
    // Closes the streams left and rolls the transaction back.
    ~THistoryWalker();
    THistoryWalker(const THistoryWalker&) = delete;
    THistoryWalker& operator=(const THistoryWalker&) = delete;

    // Opens the select with its values bound; an empty result is dropped,
    // else the stream joins with the moment of its first row.
    void AddHandler(const std::string& sql, const std::vector<rtl::Variant>& values, THandler handler);
    // Runs the merge until every stream is spent.
    void Go();
    // Every row of one more select in the walker's snapshot.
    void Select(const std::string& sql, const std::vector<rtl::Variant>& values, const THandler& row);
    std::size_t StreamCount() const { return streams_.size(); }

private:
    struct TStream;

    std::unique_ptr<data::TibcTransaction> transaction_;
    data::TibcDatabase& database_;
    std::vector<std::unique_ptr<TStream>> streams_;
    std::int32_t progressIntervalMs_;
    TProgress progress_;
    TClock clock_;
};

// The trade object whose history is read.
struct TTradeObjectInfo {
    data::TibcDatabase* database = nullptr;  // its open trade database, not owned
    bool mainStore = false;
    bool shiftOpen = false;  // the station's current shift is in progress
};

enum class THistoryKind : std::uint8_t {
    ExtIncome = 0,
    IntIncome = 1,
    Move = 2,
    Inventory = 3,
    Revaluation = 4,
    ClosedShiftSales = 5,
    OpenShiftSale = 6,
    Reception = 7,
    WriteOff = 8,
};

struct THistoryEntry {
    THistoryKind kind = THistoryKind::ExtIncome;
    rtl::TDateTime moment{0.0};
    std::int32_t docCode = -1;           // shift interval for kind 5, -1 for kind 6
    std::int32_t linkedIncomeCode = -1;  // revaluations: the receipt they came with
    double quantity = 0;
    rtl::Currency selfPrice;
    rtl::Currency retailPrice;
};

// The state after the last entry.
struct TActualInfo {
    double quantity = 0;
    rtl::Currency selfPrice;
    rtl::Currency retailPrice;
};

class TWareHistory {
public:
    // Gathers the history at once: from the start moment on (0 or less:
    // from the beginning). Database errors and EWareHistoryError pass on.
    TWareHistory(const TTradeObjectInfo& tradeObject, rtl::TDateTime start, std::int32_t wareCode);

    std::int32_t GetHistorySize() const { return static_cast<std::int32_t>(history_.size()); }
    // std::out_of_range outside 0..size-1.
    const THistoryEntry& GetHistoryInfo(std::int32_t index) const
    {
        return history_.at(static_cast<std::size_t>(index));
    }
    // The first entry at or after the moment; -1 when none.
    std::int32_t GetHistoryIndex(rtl::TDateTime moment) const;
    // Zeros when the history is empty.
    TActualInfo GetActualInfo() const;

    const TTradeObjectInfo& TradeObject() const { return tradeObject_; }
    std::int32_t WareCode() const { return wareCode_; }
    rtl::TDateTime Start() const { return start_; }

private:
    void Append(THistoryKind kind, rtl::TDateTime moment, std::int32_t docCode, const TActualInfo& state,
                std::int32_t linkedIncomeCode = -1);
    void OnIncome(const THistoryRow& row);
    void OnMove(const THistoryRow& row);
    void OnOperation(const THistoryRow& row);
    // The receipts the revaluations came with, asked once the streams are
    // spent (still in the walker's snapshot).
    void ResolveLinkedIncomes(THistoryWalker& walker);
    void OnClosedShift(const THistoryRow& row);
    void OnOpenShiftSale(const THistoryRow& row);

    TTradeObjectInfo tradeObject_;
    rtl::TDateTime start_;
    std::int32_t wareCode_;
    std::vector<THistoryEntry> history_;
    std::vector<std::pair<std::size_t, std::string>> pendingLinks_;  // entry, source id
};

}  // namespace warehouse
