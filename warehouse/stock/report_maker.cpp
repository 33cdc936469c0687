/*
 * Computes the rows of a stock report on a worker thread and passes progress and outcome on as
 * notices. Start joins an earlier run, then Execute picks the calculation by kind; that
 * calculation gets its slice codes from GetSliceAt, reads a ware list and appends rows to the
 * table. A user's stop leaves through the TStopped exception, which Execute turns into a closing
 * notice. The parameters are plain fields shared with the worker, so set them before Start and
 * read the table and ErrorText only after Wait.
 */
#include "warehouse/stock/report_maker.h"

#include <cmath>
#include <utility>

#include "data/db/mem_table.h"
#include "data/events/event_values.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/ui_dispatcher.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Money as the reports print it: to 1/10000, then to the currency units.
Variant Money(double value) { return Variant(data::RoundCurr(rtl::Currency::FromDouble(value))); }

// Writes into the table's current row, so it belongs between Append and Post, as in the three Calc
// methods.
void Set(data::TCustomMemTable& table, const char* field, const Variant& value)
{
    table.FieldByName(field).SetAsVariant(value);
}

// The worker calls these methods. Text and Progress are posted and do not hold it up, while
// Terminated and Confirm need an answer and keep it waiting.
class TWaitWindowNotices final : public IReportMakerNotices {
public:
    TWaitWindowNotices(TWaitWindowHandle window, std::function<bool(const std::string&, const std::string&)> confirm)
        : window_(std::move(window)), confirm_(std::move(confirm))
    {
    }
    void Text(const std::string& text, int kind) override { PostNotify(window_, text, kind); }
    void Progress(int value, bool isMaximum) override { PostNotify(window_, value, isMaximum); }
    bool Terminated() override { return SendNotifyTerminated(window_); }
    bool Confirm(const std::string& text, const std::string& caption) override
    {
        // Without a question handler the answer counts as yes, so the balance sheet is computed
        // without asking.
        if (!confirm_) return true;
        // Capturing by reference is sound because Invoke returns only once the main thread has
        // answered, so text and caption outlive the call.
        return rtl::CurrentUiDispatcher().Invoke([&] { return confirm_(text, caption); });
    }

private:
    TWaitWindowHandle window_;
    std::function<bool(const std::string&, const std::string&)> confirm_;
};

std::string SliceFailure(rtl::TDateTime moment)
{
    return "Не удалось создать срез на момент времени: <" + DT2Str(moment) + ">. Невозможно построить отчет.";
}

}  // namespace

// In this format "mm" is the month and "nn" the minutes: 5 March 2024, 9:07 in the morning gives
// "05-03-2024 09:07:00".
std::string DT2Str(rtl::TDateTime moment) { return rtl::FormatDateTime("dd-mm-yyyy hh:nn:ss", moment); }

TReportMaker::TReportMaker(data::TCustomMemTable& table, IReportMakerData& db, TReportMakerKind kind)
    : table_(table), db_(db), kind_(kind)
{
}

// Joins the worker before the members go, since its computation uses notices_, table_ and the
// parameters through this object.
TReportMaker::~TReportMaker() { Wait(); }

// Call it before Start: the worker reads these fields without a lock. groupCode_, start_ and end_
// are shared with SetWaresRetByPeriodVar, so the later of the two calls wins.
void TReportMaker::SetBalanceSheetVar(std::int32_t groupCode, bool byRetPrice, rtl::TDateTime start, rtl::TDateTime end,
                                      bool groupByVat, bool groupByPath)
{
    groupCode_ = groupCode;
    byRetPrice_ = byRetPrice;
    start_ = start;
    end_ = end;
    groupByVat_ = groupByVat;
    groupByPath_ = groupByPath;
}

void TReportMaker::SetWaresRetByPeriodVar(std::int32_t groupCode, bool withSubgroups, rtl::TDateTime start,
                                          rtl::TDateTime end)
{
    groupCode_ = groupCode;
    withSubgroups_ = withSubgroups;
    start_ = start;
    end_ = end;
}

void TReportMaker::Start(const TWaitWindowHandle& window)
{
    // confirm_ is copied into the notices here, so a SetConfirm made after this point does not
    // affect the run being started.
    Start(std::make_unique<TWaitWindowNotices>(window, confirm_));
}

void TReportMaker::Start(std::unique_ptr<IReportMakerNotices> notices)
{
    // The previous worker must be finished before notices_ is replaced, because its lambda works
    // through the object that the assignment destroys.
    Wait();
    notices_ = std::move(notices);
    worker_.Start([this] { Execute(*notices_); });
}

void TReportMaker::Wait()
{
    // A computation that asks its question through the main thread is
    // served meanwhile (a stop signal ends its wait window early).
    worker_.Join();
}

void TReportMaker::Execute(IReportMakerNotices& notices)
{
    // TStopped has no base class, so the std::exception handler would not catch it; it needs its
    // own handler to stay inside the worker.
    try {
        switch (kind_) {
            case TReportMakerKind::BalanceSheet:
                CalcBalanceSheet(notices);
                break;
            case TReportMakerKind::WaresRemByPeriod:
                CalcWaresRemByPeriod(notices);
                break;
            case TReportMakerKind::AlcoWaresRemByPeriod:
                CalcAlcoWaresRemByPeriod(notices);
                break;
        }
        notices.Text("Обработка завершена", kWaitTextFinished);
    } catch (const TStopped&) {
        // The window closes; when the user stopped it says so itself.
        notices.Text("", kWaitTextFinished);
    } catch (const rtl::EAbort&) {
        // A refusal that showed its own box (a slice that needs the
        // documents re-posted first): the report ends without a second one.
        failed_ = true;
        // errorText_ stays empty on this path, and TReportModule::RunComputation takes a failure
        // without text as one the user has already seen.
        notices.Text("", kWaitTextFinished);
    } catch (const std::exception& e) {
        errorText_ = std::string("Ошибка: ") + e.what();
        failed_ = true;
        notices.Text(errorText_, kWaitTextError);
        // Closes the window: the module shows the error, which the window
        // alone could not be closed on while its job is attached.
        notices.Text("", kWaitTextFinished);
    }
}

// Called between steps and after finished rows, so a stop never leaves a half-filled row behind;
// rows posted earlier stay in the table.
void TReportMaker::StopWhenTerminated(IReportMakerNotices& n)
{
    if (n.Terminated()) throw TStopped{};
}

// Returns the code of an existing slice or of one built now. A failed build is shown as an error
// text but not thrown: the negative code goes back to the caller, and the two remainder reports
// end on it.
std::int32_t TReportMaker::GetSliceAt(IReportMakerNotices& n, rtl::TDateTime moment)
{
    n.Text("Срез на момент времени: " + DT2Str(moment), kWaitTextInfo2);
    n.Text("Поиск среза...", kWaitTextDetail);
    std::int32_t code = 0;
    if (const std::optional<std::int32_t> found = db_.SliceAt(moment)) {
        code = *found;
        n.Text("Cрез найден ", kWaitTextDetail);
    } else {
        n.Text("Срез не найден ", kWaitTextDetail);
        n.Text("Построение среза... ", kWaitTextDetail);
        code = db_.MakeWareSlice(moment);
        std::string error;
        if (code == -1)
            n.Text("Нет документов для пострения среза", kWaitTextDetail);
        else if (code == -2)
            error = "При создании среза возникла ошибка.\n" + SliceFailure(moment);
        else if (code < 0)
            error = SliceFailure(moment);
        else
            n.Text("Cрез создан", kWaitTextDetail);
        if (!error.empty()) n.Text(error, kWaitTextError);
    }
    // Building a slice can take long, so a stop made meanwhile is honoured before anything else is
    // queried.
    StopWhenTerminated(n);
    // The count serves only as a yes or no for the whole period. If the start slice gave 3, the
    // end slice is not counted; if it gave 0, the end slice decides. Negative codes name no slice
    // and are skipped.
    if (flaggedItems_ == 0 && code >= 0) flaggedItems_ = db_.CountFlaggedItems(code, groupCode_);
    return code;
}

void TReportMaker::CalcBalanceSheet(IReportMakerNotices& n)
{
    flaggedItems_ = 0;
    const std::int32_t startCode = GetSliceAt(n, start_);
    const std::int32_t endCode = GetSliceAt(n, end_);
    // Asked once, after both bounds and before any ware is read. A refusal returns normally: no
    // row is added, Execute reports the work as finished and Failed stays false.
    if (flaggedItems_ >= 1 && !n.Confirm(kNegativeRemaindersQuestion, kConfirmCaption)) return;
    const std::vector<TBalanceWare> wares = db_.BalanceWares(groupCode_, groupByVat_, groupByPath_);
    StopWhenTerminated(n);
    const int count = static_cast<int>(wares.size());
    n.Text("Обрабатываются документы по товарам (кол-во товаров: " + std::to_string(count) + ")", kWaitTextInfo2);
    n.Progress(count, true);
    // Read once so that every ware of the sheet is calculated with the same value, even if the
    // state changes during the run.
    const bool relayInProgress = db_.RelayInProgress();
    // Every ware's figures in a few set-based selects where the source can,
    // instead of one call of the balance procedure per ware.
    std::vector<std::int32_t> codes;
    codes.reserve(wares.size());
    for (const TBalanceWare& w : wares) codes.push_back(w.code);
    // An empty optional means the source cannot answer in bulk, and the loop then asks ware by
    // ware. An empty map is a real answer: no ware has a balance.
    const std::optional<std::map<std::int32_t, TWareBalance>> all =
        db_.BalancesOfWares(codes, byRetPrice_, startCode, endCode, kBundlingPaymentType, relayInProgress);
    if (all) StopWhenTerminated(n);
    for (int i = 0; i < count; ++i) {
        const TBalanceWare& w = wares[static_cast<std::size_t>(i)];
        n.Text(std::to_string(i + 1) + " " + w.name, kWaitTextDetail);
        n.Progress(i + 1, false);
        std::optional<TWareBalance> b;
        if (all) {
            // A ware absent from the bulk result leaves b empty, just as BalanceOfWare may, so
            // both ways lead to the same row.
            const auto found = all->find(w.code);
            if (found != all->end()) b = found->second;
        } else {
            b = db_.BalanceOfWare(w.code, byRetPrice_, startCode, endCode, kBundlingPaymentType, relayInProgress);
        }
        table_.Append();
        Set(table_, "Code", Variant(w.code));
        Set(table_, "Name", Variant(w.name));
        Set(table_, "NDS", Variant(w.nds));
        Set(table_, "GroupCode", Variant(w.groupCode));
        Set(table_, "GroupName", Variant(w.groupName));
        // 0 is an ordinary ware, 1 a service and 2 a set. The bundling query is made only for
        // wares whose isService is 1, which saves a call for the others.
        const int isService = w.isService != 1 ? 0 : db_.IsWareABundling(w.code) ? 2 : 1;
        Set(table_, "IsService", Variant(isService));
        // Without a balance the row is still posted with its name, group and VAT, but its quantity
        // and sum columns are left unset.
        if (b) {
            Set(table_, "QtyOnStartPeriod", Variant(b->qtyOnStartPeriod));
            Set(table_, "QtyOnEndPeriod", Variant(b->qtyOnEndPeriod));
            Set(table_, "IncomeQty", Variant(b->qtyIncome));
            Set(table_, "DebitQty", Variant(b->qtyDebit));
            Set(table_, "SumBegin", Money(b->sumOnStartPeriod));
            Set(table_, "SumEnd", Money(b->sumOnEndPeriod));
            Set(table_, "SumIncome", Money(b->sumIncome));
            // The debit is shown before discount and difference, so both are added back. With
            // sumDebit 90, discountSum 10 and differenceSum -2 the column gets 98, and at retail
            // prices DifferenceSum below shows 2, its sign reversed.
            Set(table_, "SumDebit", Money(b->sumDebit + b->discountSum + b->differenceSum));
            if (byRetPrice_) {
                Set(table_, "DiscountSum", Money(b->discountSum));
                Set(table_, "DifferenceSum", Variant(-data::RoundCurr(rtl::Currency::FromDouble(b->differenceSum))));
            }
        }
        table_.Post();
        StopWhenTerminated(n);
    }
}

void TReportMaker::CalcWaresRemByPeriod(IReportMakerNotices& n)
{
    flaggedItems_ = 0;
    const std::int32_t startCode = GetSliceAt(n, start_);
    // Checked before the end bound is looked up, so that no second slice is built for a report
    // that cannot be made.
    if (startCode < 0) throw TStopped{};
    const std::int32_t endCode = GetSliceAt(n, end_);
    if (endCode < 0) throw TStopped{};
    const std::vector<TRemWare> wares = db_.RemWares(groupCode_, withSubgroups_);
    StopWhenTerminated(n);
    const int count = static_cast<int>(wares.size());
    n.Text("Обрабатываются документы по товарам (кол-во товаров: " + std::to_string(count) + ")", kWaitTextInfo2);
    n.Progress(count, true);
    for (int i = 0; i < count; ++i) {
        const TRemWare& w = wares[static_cast<std::size_t>(i)];
        n.Text(std::to_string(i + 1) + " " + w.name, kWaitTextDetail);
        n.Progress(i + 1, false);
        table_.Append();
        Set(table_, "Code", Variant(w.code));
        Set(table_, "Name", Variant(w.name));
        Set(table_, "Price", Variant(w.price));
        Set(table_, "BarCode", Variant(db_.WareBarcode(w.code, w.units)));
        // A ware without an item in the slice counts as zero stock, so it still gets its row.
        Set(table_, "QtyOnStartPeriod", Variant(db_.SliceQuantity(w.code, startCode).value_or(0)));
        Set(table_, "QtyOnEndPeriod", Variant(db_.SliceQuantity(w.code, endCode).value_or(0)));
        // Income and sales are asked for by the period's moments, not by slice codes; only the two
        // stock columns come from the slices.
        Set(table_, "IncomeQty", Variant(db_.IncomeQty(w.code, start_, end_)));
        Set(table_, "SellQty", Variant(db_.SellQty(w.code, start_, end_)));
        table_.Post();
        StopWhenTerminated(n);
    }
}

void TReportMaker::CalcAlcoWaresRemByPeriod(IReportMakerNotices& n)
{
    flaggedItems_ = 0;
    const std::int32_t endCode = GetSliceAt(n, end_);
    if (endCode < 0) throw TStopped{};
    const std::vector<TAlcoWare> wares = db_.AlcoWares();
    StopWhenTerminated(n);
    const int count = static_cast<int>(wares.size());
    n.Text("Обрабатываются документы по товарам", kWaitTextInfo2);
    n.Progress(count, true);
    // Read once before the loop, as each ware searches this same list for its importer.
    const std::vector<TAlcoImporter> importers = db_.AlcoImporters();
    for (int i = 0; i < count; ++i) {
        const TAlcoWare& w = wares[static_cast<std::size_t>(i)];
        n.Progress(i + 1, false);
        // Whole bottles, ties to even as the stock has always been rounded.
        const double quantity = std::nearbyint(db_.SliceQuantity(w.code, endCode).value_or(0));
        // Works on the rounded figure: 0.5 becomes 0 and the ware gets no row, 2.5 becomes 2 and
        // 3.5 becomes 4. Negative stock is kept. Progress was already reported, so the bar still
        // reaches its maximum.
        if (quantity != 0) {
            // Rounded to four decimals, so 0.70004 becomes 0.7; a ware without a volume counts as
            // 0 and gets 0 decalitres.
            const double volume = w.alcoVolume ? std::nearbyint(*w.alcoVolume * 10000) / 10000 : 0;
            table_.Append();
            Set(table_, "Code", Variant(w.code));
            // Litres to decalitres: 12 bottles of 0.5 give 12 * 0.5 / 10 = 0.6.
            Set(table_, "VolOnEndPeriod", Variant(volume == 0 ? 0.0 : quantity * volume / 10));
            Set(table_, "AlcoWareTypeCode", w.typeCode ? Variant(*w.typeCode) : Variant::Null());
            Set(table_, "AlcoImporterCode", w.importerCode ? Variant(*w.importerCode) : Variant::Null());
            Set(table_, "AlcoWareTypeName", Variant(w.typeName));
            // -1000 takes the place of a missing importer code in the search only; the column
            // above gets Null. When nothing matches, name, INN and KPP are written as empty
            // strings, and among importers with equal codes the first one wins.
            const std::int32_t importer = w.importerCode.value_or(-1000);
            std::string name, inn, kpp;
            for (const TAlcoImporter& imp : importers) {
                if (imp.providerCode != importer) continue;
                name = imp.name;
                inn = imp.inn;
                kpp = imp.kpp;
                break;
            }
            Set(table_, "AlcoImporterName", Variant(name));
            Set(table_, "INN", Variant(inn));
            Set(table_, "KPP", Variant(kpp));
            table_.Post();
        }
        StopWhenTerminated(n);
    }
}

}  // namespace warehouse
