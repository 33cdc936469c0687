// TReportMaker: the rows of the three period reports that need the stock
// at the period bounds — the balance sheet of a ware group (kind 0), the
// remainders of a group's wares over a period (kind 1) and the alcohol
// remainders at the period end in decalitres (kind 2). It finds the slice
// made exactly at each bound, builds it when there is none, and fills the
// memory table the report module hands it, on a worker thread of its own.
//
// What it tells the user goes through IReportMakerNotices: texts and
// progress are posted to the wait window; "has the user stopped?" is asked
// after each bound and each ware; the balance sheet's question about wares
// that went below zero is asked on the main thread and waited for. The
// table is touched only by the worker while it runs; the caller reads it
// after Wait.
//
// Its data comes through IReportMakerData (the slices, the database
// procedure of one ware's balance, the ware lists), so the Firebird side
// and test doubles plug in alike; every call is made on the worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/served_thread.h"
#include "warehouse/stock/report_module.h"

namespace data {
class TCustomMemTable;
}

namespace warehouse {

enum class TReportMakerKind : std::uint8_t { BalanceSheet = 0, WaresRemByPeriod = 1, AlcoWaresRemByPeriod = 2 };

// The payment code of the wares sold inside a set.
inline constexpr std::int32_t kBundlingPaymentType = 65538;

struct TBalanceWare {
    std::int32_t code = 0;
    std::string name;
    double nds = 0;
    std::int32_t groupCode = 0;
    std::string groupName;
    std::int32_t isService = 0;
};

// One row of the database's balance of a ware between two slices.
struct TWareBalance {
    double qtyOnStartPeriod = 0, sumOnStartPeriod = 0, qtyIncome = 0, sumIncome = 0, qtyDebit = 0, sumDebit = 0,
           qtyOnEndPeriod = 0, sumOnEndPeriod = 0, discountSum = 0, differenceSum = 0;
};

struct TRemWare {
    std::int32_t code = 0;
    std::string name;
    double price = 0;
    std::int32_t units = 0;
};

struct TAlcoWare {
    std::int32_t code = 0;
    std::optional<std::int32_t> typeCode;
    std::optional<std::int32_t> importerCode;
    std::string typeName;
    std::optional<double> alcoVolume;
};

struct TAlcoImporter {
    std::int32_t providerCode = 0;
    std::string name, inn, kpp;
};

class IReportMakerData {
public:
    virtual ~IReportMakerData() = default;
    // The slice made exactly at the moment, active or not.
    virtual std::optional<std::int32_t> SliceAt(rtl::TDateTime moment) = 0;
    // Builds a slice at the moment without re-posting, without rewriting
    // current remainders or initialising the period: its code, or -1 (no
    // documents), -2 (an error) or another negative result.
    virtual std::int32_t MakeWareSlice(rtl::TDateTime moment) = 0;
    // The items of the slice for wares of the group's branch whose
    // correction flag is not set.
    virtual std::int64_t CountFlaggedItems(std::int32_t sliceCode, std::int32_t groupCode) = 0;

    // Kind 0: the group's wares with all its subgroups, in the order asked.
    virtual std::vector<TBalanceWare> BalanceWares(std::int32_t groupCode, bool byVat, bool byGroupPath) = 0;
    virtual std::optional<TWareBalance> BalanceOfWare(std::int32_t wareCode, bool byRetPrice, std::int32_t startSlice,
                                                      std::int32_t endSlice, std::int32_t bundlingPayment,
                                                      bool relayInProgress) = 0;
    // The balances of all the wares asked at once, by ware code, each as
    // BalanceOfWare gives it; nullopt where the source answers only a ware at
    // a time (then BalanceOfWare is asked for each).
    virtual std::optional<std::map<std::int32_t, TWareBalance>> BalancesOfWares(
        const std::vector<std::int32_t>& /*wareCodes*/, bool /*byRetPrice*/, std::int32_t /*startSlice*/,
        std::int32_t /*endSlice*/, std::int32_t /*bundlingPayment*/, bool /*relayInProgress*/)
    {
        return std::nullopt;
    }
    virtual bool IsWareABundling(std::int32_t wareCode) = 0;
    virtual bool RelayInProgress() = 0;

    // Kind 1.
    virtual std::vector<TRemWare> RemWares(std::int32_t groupCode, bool withSubgroups) = 0;
    virtual std::string WareBarcode(std::int32_t wareCode, std::int32_t unitCode) = 0;
    // The ware's quantity in the slice; nullopt when it has no item.
    virtual std::optional<double> SliceQuantity(std::int32_t wareCode, std::int32_t sliceCode) = 0;
    // Received minus returned to suppliers, bounds included.
    virtual double IncomeQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to) = 0;
    // Closed shifts within the period plus the open shift's sales minus its
    // returns, bounds included.
    virtual double SellQty(std::int32_t wareCode, rtl::TDateTime from, rtl::TDateTime to) = 0;

    // Kind 2.
    virtual std::vector<TAlcoWare> AlcoWares() = 0;
    virtual std::vector<TAlcoImporter> AlcoImporters() = 0;
};

class IReportMakerNotices {
public:
    virtual ~IReportMakerNotices() = default;
    // Text kinds as the wait window takes them (kWaitTextDetail, ...).
    virtual void Text(const std::string& text, int kind) = 0;
    virtual void Progress(int value, bool isMaximum) = 0;
    virtual bool Terminated() = 0;
    // Asked on the main thread; the worker waits for the answer.
    virtual bool Confirm(const std::string& text, const std::string& caption) = 0;
};

// "dd-mm-yyyy hh:nn:ss".
std::string DT2Str(rtl::TDateTime moment);

inline constexpr const char* kNegativeRemaindersQuestion =
    "В базе присутствуют товары, количество которых уходило в минус в выбранном периоде или ранее.\n"
    "Оборотно-сальдовая ведомость может иметь рассхождения. Продолжить?";
inline constexpr const char* kConfirmCaption = "Подтвердите";

class TReportMaker final : public IReportComputation {
public:
    // The table must have the columns of its kind; it is filled, never
    // created or cleared here.
    TReportMaker(data::TCustomMemTable& table, IReportMakerData& db, TReportMakerKind kind);
    ~TReportMaker() override;

    void SetBalanceSheetVar(std::int32_t groupCode, bool byRetPrice, rtl::TDateTime start, rtl::TDateTime end,
                            bool groupByVat, bool groupByPath);
    void SetWaresRetByPeriodVar(std::int32_t groupCode, bool withSubgroups, rtl::TDateTime start, rtl::TDateTime end);

    // The notices go to the wait window of the handle; the confirmation is
    // invoked on the process's main thread.
    void Start(const TWaitWindowHandle& window) override;
    // The same with notices of the caller's own (tests, other windows).
    void Start(std::unique_ptr<IReportMakerNotices> notices);
    void Wait() override;
    bool Failed() const override { return failed_; }
    std::string ErrorText() const override { return errorText_; }
    // How the balance sheet's question is put to the user; asked on the
    // main thread. Without one the work goes on.
    void SetConfirm(std::function<bool(const std::string& text, const std::string& caption)> confirm)
    {
        confirm_ = std::move(confirm);
    }
    // Runs the computation on the calling thread; ends with the finished
    // notice on every path.
    void Execute(IReportMakerNotices& notices);

    std::int32_t GetSliceAt(IReportMakerNotices& notices, rtl::TDateTime moment);

private:
    // Thrown to end the work quietly: the user stopped, or a bound has no
    // slice for a report that cannot go without one.
    struct TStopped {};

    void CalcBalanceSheet(IReportMakerNotices& n);
    void CalcWaresRemByPeriod(IReportMakerNotices& n);
    void CalcAlcoWaresRemByPeriod(IReportMakerNotices& n);
    void StopWhenTerminated(IReportMakerNotices& n);

    data::TCustomMemTable& table_;
    IReportMakerData& db_;
    TReportMakerKind kind_;
    std::int32_t groupCode_ = 0;
    bool byRetPrice_ = false;
    rtl::TDateTime start_, end_;
    bool groupByVat_ = false, groupByPath_ = false, withSubgroups_ = false;
    std::int64_t flaggedItems_ = 0;
    std::atomic<bool> failed_{false};
    std::string errorText_;
    std::function<bool(const std::string&, const std::string&)> confirm_;
    std::unique_ptr<IReportMakerNotices> notices_;
    rtl::TServedThread worker_;
};

}  // namespace warehouse
