// The report periods and the stock remainder reports as the program opens
// them: over the data module's shop storage, the station's open shift, the
// shared period dialog and the program's registry key, with the report
// layer's preview. The main menu's remainder items and the rooms' calls
// through the stock windows' seam land here.
#include <QApplication>

#include <memory>

#include "data/modules/warehouse_dbm.h"
#include "data/report/qt/report_preview.h"
#include "data/report/prepared_report.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/ui/check_box_param_form.h"
#include "warehouse/stock/motion_remainder.h"
#include "warehouse/stock/remainder_reports.h"
#include "warehouse/stock/stock_slice_service.h"
#include "warehouse/stock/ui/remainder_report_windows.h"
#include "warehouse/stock/ui/report_param_forms.h"
#include "warehouse/stock/ui/stock_menu_entries.h"
#include "warehouse/stock/ui/stock_windows.h"

namespace warehouse {

namespace {

// The trade database's statements over the data module's storage, made
// once the storage exists.
data::tradedb::ITradeStatements* ProgramTradeStatements()
{
    // Kept for the rest of the program once made; later calls return the same object without
    // looking at the storage again.
    static std::unique_ptr<data::tradedb::TShopStorageStatements> statements;
    TData* data = TData::Instance();
    // Nothing is remembered while the storage is absent, so the function returns null then and
    // tries again at the next call.
    if (!statements && data && data->ShopStorage())
        statements = std::make_unique<data::tradedb::TShopStorageStatements>(*data->ShopStorage());
    return statements.get();
}

// The main workstation's shift in progress, with its number.
std::optional<stock::TOpenRelay> StationOpenRelay()
{
    TData* data = TData::Instance();
    if (!data)
        return std::nullopt;
    rtl::Variant row;
    // A found record comes back as an array of the four listed fields; any other result is treated
    // as no shift.
    data->Dbm().LookupPx("Relay", "RelayID;StartTime;RelayOrder;InProgress", "WSID = 0", row);
    if (!rtl::VarIsArray(row))
        return std::nullopt;
    // Values are read relative to the array's own lower bound and in the order of the field list:
    // offset 0 is RelayID and offset 3 is InProgress. Changing the list means changing the offsets
    // below.
    const int low = rtl::VarArrayLowBound(row);
    const auto missing = [](const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); };
    const rtl::Variant id = rtl::VarArrayGet(row, low);
    const rtl::Variant start = rtl::VarArrayGet(row, low + 1);
    const rtl::Variant order = rtl::VarArrayGet(row, low + 2);
    const rtl::Variant inProgress = rtl::VarArrayGet(row, low + 3);
    // An open shift needs both a true InProgress and a start time. The null test comes first so
    // that a missing flag is never converted.
    if (missing(inProgress) || !rtl::VarToBool(inProgress) || missing(start))
        return std::nullopt;
    stock::TOpenRelay open;
    // A missing ID becomes 0 and the shift is still returned; a missing number leaves RelayOrder
    // at its default.
    open.RelayID = missing(id) ? 0 : rtl::VarToInt(id);
    open.StartTime = rtl::VarToDateTime(start);
    if (!missing(order))
        open.RelayOrder = rtl::VarToInt(order);
    return open;
}

// Returns a reference to the pointer, so menu registration can assign through the call. It is null
// until then, and readers must test it.
TDataServices*& ProgramServices()
{
    static TDataServices* services = nullptr;
    return services;
}

bool ProgramIsMainStore()
{
    TData* data = TData::Instance();
    return data && data->IsMainStore();
}

void ShowPreparedReport(const report::TPreparedReport& prepared)
{
    // The preview is given its own copy of the report, as the caller's is only a const reference.
    report::qt::TReportPreview::TOptions options;
    report::qt::ShowPreview(report::TPreparedReport(prepared), std::move(options), QApplication::activeWindow());
}

}  // namespace

// Builds a fresh host at each call. Db may be null when there is no storage yet, which callers
// have to check before selecting a period. The shift and main-store answers are passed as
// functions, so they are read when asked for and not when the host is built.
stock::TReportPeriodHost ProgramReportPeriodHost()
{
    stock::TReportPeriodHost host;
    host.Source.Db = ProgramTradeStatements();
    host.Source.OpenRelay = StationOpenRelay;
    host.Prompter = &PeriodPrompter();
    host.IsMainStore = ProgramIsMainStore;
    // The form edits the logic object it is given, so the caller finds the answers there; the
    // return value only tells OK from cancel.
    host.ShowPrompt = [](stock::TRelayPeriodPromptLogic& dialog) {
        stock::TfrmRelayPeriodPromt form(dialog, QApplication::activeWindow());
        return form.exec() == QDialog::Accepted;
    };
    return host;
}

stock::TRemainderReports* ProgramRemainderReports()
{
    // One instance serves all menu items and window calls, which is how inventory rows and
    // settings stay available between calls. Its hooks are fixed when it is first built, whereas a
    // null result is not kept and the next call tries again.
    static std::unique_ptr<stock::TRemainderReports> reports;
    if (reports)
        return reports.get();
    data::tradedb::ITradeStatements* db = ProgramTradeStatements();
    if (!db)
        return nullptr;
    stock::TRemainderReportsHost host;
    host.Db = db;
    host.Module = &ReportModule();
    host.IsMainStore = ProgramIsMainStore;
    // The data module is looked up at each call instead of being captured, so the hook gives empty
    // rows when there is none. The name hooks below do the same with an empty string.
    host.RudConfig = [] {
        TData* data = TData::Instance();
        return data ? data->Dbm().AFSDB().Query("SELECT * FROM afscfg") : db::TDeskRows{};
    };
    host.ContractorName = [](std::optional<std::int32_t> id) {
        TData* data = TData::Instance();
        return data ? data->ProviderName(id) : std::string();
    };
    host.Registry = stock::ReportsRegistry();
    // The answer is overwritten even when the dialog is cancelled, so the caller must look at the
    // returned flag before using it.
    host.AskOptions = [](const std::string& caption, const std::vector<std::string>& names,
                         const std::vector<std::string>& values, std::vector<bool>& answer) {
        TCheckParams params;
        const bool ok = ShowCheckBoxParam(caption, "", names, stock::ReportsRegistry(), values, params, false);
        answer.assign(params.begin(), params.end());
        return ok;
    };
    // The interval step runs only if the shift step succeeded, and it receives the start and end
    // which that step left. Db needs no test here: this host exists only after the statements were
    // made, and they are kept.
    host.SelectPeriod = [](rtl::TDateTime& start, rtl::TDateTime& end) {
        stock::TReportPeriodHost periods = ProgramReportPeriodHost();
        return stock::SelectPeriodByRelay(periods, start, end, true) &&
               stock::SelectPeriodBySellIntervals(periods, start, end);
    };
    host.Preview = ShowPreparedReport;
    host.StationName = [] {
        TData* data = TData::Instance();
        if (!data)
            return std::string();
        const db::TDeskRows rows = data->Dbm().AFSDB().Query("SELECT Name FROM afscfg");
        // The row test comes before the access to the first cell; no row or a null name gives an
        // empty string.
        return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
    };
    // A bound without a slice gets one built as the report builds it: no
    // re-posting, no rewriting of the current remainders.
    if (TDataServices* services = ProgramServices())
        host.MakerHooks.makeWareSlice = ReportSliceBuilder(*db, stock::ReplayDocuments(), stock::SliceHostOf(*services));
    // Must be set before the block below, which passes this hook on when it builds the bundling
    // test.
    host.MakerHooks.relayInProgress = [] { return StationOpenRelay().has_value(); };
    // The balance sheet tells set wares from plain services by the shop's
    // own test.
    if (TData* data = TData::Instance(); data && data->ShopStorage())
        host.MakerHooks.isWareABundling =
            ProgramTradeSourceHooks(*data->ShopStorage(), host.MakerHooks.relayInProgress).isWareABundling;
    // The host is moved into the reports object, so every hook has to be filled in before this
    // point.
    reports = std::make_unique<stock::TRemainderReports>(std::move(host));
    return reports.get();
}

// The form calls back with the chosen settings, and the report is started from there. The reports
// object is fetched inside the callback, so without a database the form still opens but no report
// is shown.
void ShowRemReportSettings()
{
    stock::TRemReportForm form(
        stock::ReportsRegistry(),
        [](const stock::TRemReportSettings& s) {
            if (stock::TRemainderReports* reports = ProgramRemainderReports())
                reports->ShowInventoryReport(-1, s.ShowZeroRems, s.SortItemIndex, s.ShowGroupQty);
        },
        QApplication::activeWindow());
    form.exec();
}

void RegisterRemainderMenuEntries(const TProgramMenuContext& context)
{
    // Stored before any entry can be used, because the slice hook is added only if the services
    // are known when the reports object is first built.
    ProgramServices() = context.services;
    using Id = TMenuItemId;
    // Wraps an action so that the reports object is looked up when the item is clicked. Entries
    // can thus be registered before the storage exists, and a click without it does nothing.
    const auto with = [](auto run) {
        return [run] {
            if (stock::TRemainderReports* reports = ProgramRemainderReports())
                run(*reports);
        };
    };
    RegisterMenuEntry(Id::Remainders, [] { ShowRemReportSettings(); });
    RegisterMenuEntry(Id::RemaindersInAltGroups,
                      with([](stock::TRemainderReports& r) { r.ShowInventoryReportInAltGroups(); }));
    RegisterMenuEntry(Id::RemaindersAllStores,
                      with([](stock::TRemainderReports& r) { r.ShowInventoryAllStoresReport(-1); }));
    // Turns three flags into a menu action; the other options keep their defaults. For example,
    // (true, false, true) asks for positive remainders whose minimum is not set, while (false,
    // false, false) sets no restriction of the three.
    const auto minimal = [with](bool positiveOnly, bool minimumSet, bool minimumNotSet) {
        return with([positiveOnly, minimumSet, minimumNotSet](stock::TRemainderReports& r) {
            stock::TMinRemaindersOptions o;
            o.PositiveOnly = positiveOnly;
            o.MinimumSet = minimumSet;
            o.MinimumNotSet = minimumNotSet;
            r.ShowMinRemaindersReport(o);
        });
    };
    RegisterMenuEntry(Id::MinRemaindersBelow, minimal(false, false, false));
    RegisterMenuEntry(Id::MinRemaindersNotSet, minimal(false, false, true));
    RegisterMenuEntry(Id::MinRemaindersNotSetPositive, minimal(true, false, true));
    RegisterMenuEntry(Id::MinRemaindersSet, minimal(false, true, false));
    RegisterMenuEntry(Id::InventoryListRetail, with([](stock::TRemainderReports& r) { r.ShowInventoryList(true); }));
    RegisterMenuEntry(Id::InventoryListCost, with([](stock::TRemainderReports& r) { r.ShowInventoryList(false); }));
    RegisterMenuEntry(Id::RemaindersByPeriod,
                      with([](stock::TRemainderReports& r) { r.ShowWaresRemByPeriod(-1); }));
    RegisterMenuEntry(Id::IlliquidWares, with([](stock::TRemainderReports& r) { r.ShowIlliquidWaresReport(); }));
}

// Without a database the result is false and the bounds are left as they came; the test stands
// first so that the selection never runs on a null Db.
bool TQtStockWindows::SelectPeriodByRelay(rtl::TDateTime& start, rtl::TDateTime& end, bool capAtNow)
{
    stock::TReportPeriodHost host = ProgramReportPeriodHost();
    return host.Source.Db && stock::SelectPeriodByRelay(host, start, end, capAtNow);
}

bool TQtStockWindows::SelectPeriodBySellIntervals(rtl::TDateTime& start, rtl::TDateTime& end)
{
    stock::TReportPeriodHost host = ProgramReportPeriodHost();
    return host.Source.Db && stock::SelectPeriodBySellIntervals(host, start, end);
}

// Shows the inventory rows already held by the shared reports object; the overload below replaces
// them first.
void TQtStockWindows::ShowInventoryRep()
{
    if (stock::TRemainderReports* reports = ProgramRemainderReports())
        reports->ShowInventoryRep();
}

void TQtStockWindows::ShowInventoryRep(const std::vector<TInventoryRepRow>& rows, const std::string& inventoryDate,
                                       bool byRetailPrice)
{
    stock::TRemainderReports* reports = ProgramRemainderReports();
    if (!reports) return;
    // This is the reports object's own vector, not a copy. It is cleared so that rows of an
    // earlier inventory do not mix with the new ones, and it stays filled after the report is
    // shown.
    std::vector<stock::TInventoryRow>& data = reports->InventoryData();
    data.clear();
    for (const TInventoryRepRow& r : rows)
        data.push_back({r.code, r.name, r.unitName, r.repPrice, r.qty, r.calcQty});
    // The price kind and the inventory date go in before the report is shown, since
    // ShowInventoryRep takes no arguments and works from the stored state.
    reports->SetInventoryByRetailPrice(byRetailPrice);
    reports->SetInventoryCount(inventoryDate, true);
    reports->ShowInventoryRep();
}

void TQtStockWindows::ShowInventoryReport(std::int32_t group, bool showZeroRems, int sortKind, bool showGroupQty)
{
    if (stock::TRemainderReports* reports = ProgramRemainderReports())
        reports->ShowInventoryReport(group, showZeroRems, sortKind, showGroupQty);
}

void TQtStockWindows::ShowMinRemaindersReport(std::int32_t group, bool orEqual, bool positiveOnly, bool minimumSet,
                                              bool minimumNotSet, bool orderByCode)
{
    // Each flag is assigned by name, which keeps the neighbouring bool parameters from being
    // swapped unnoticed.
    stock::TMinRemaindersOptions options;
    options.Group = group;
    options.OrEqual = orEqual;
    options.PositiveOnly = positiveOnly;
    options.MinimumSet = minimumSet;
    options.MinimumNotSet = minimumNotSet;
    options.OrderByCode = orderByCode;
    if (stock::TRemainderReports* reports = ProgramRemainderReports())
        reports->ShowMinRemaindersReport(options);
}

void TQtStockWindows::ShowWaresRemByPeriod(std::int32_t group)
{
    // As in the other report calls here, a missing database makes this a silent no-op.
    if (stock::TRemainderReports* reports = ProgramRemainderReports())
        reports->ShowWaresRemByPeriod(group);
}

}  // namespace warehouse
