/*
 * Binds the warehouse's menu items and journal hooks to the windows they open, by packing the data
 * services into structs of callbacks that those windows call. RegisterDocumentsMenuEntries is the
 * starting point: it installs handlers that hold a copy of the menu context and build the window
 * and its data when the user chooses the item. The callbacks keep raw pointers to the services and
 * the data module, so both must outlive every registered handler. The two main window hooks are
 * shared static slots read at the moment of the call, so they can be set before or after the
 * registration.
 */
#include "warehouse/documents/ui/journal_entries.h"

#include <QApplication>
#include <memory>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/modules/warehouse_dbm.h"
#include "data/events/shop_event_log.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/ui/slice_windows.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/document_viewers.h"
#include "platform/os/registry.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/ui/check_box_param_form.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse {

namespace {

// Returns the slot itself, so that the setter assigns through the reference and the slice host's
// callback sees the latest value. The slot is empty until SetDocumentsMainWindowHooks fills it,
// and calling an empty std::function throws, hence the test before each call.
std::function<void()>& MainCheckHook()
{
    static std::function<void()> hook;
    return hook;
}
std::function<void()>& MainNoteHook()
{
    static std::function<void()> hook;
    return hook;
}

// The owner is asked for each time a window opens, not once at registration. Without an owner
// function the result is null and the dialog opens with no parent.
QWidget* EntriesOwner(const TProgramMenuContext& c) { return c.owner ? c.owner() : nullptr; }

// Reads one value through SelectValueFb, while StationText goes through SelectValue: a query must
// stay with the reader of its own database. A null, an empty value and a failed query all give an
// empty string; the failure is also logged, so a printed form loses a heading but still gets
// built.
std::string TradeText(TDataServices& services, const char* sql)
{
    try {
        rtl::Variant v;
        services.Dbm().SelectValueFb(sql, v);
        return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
    } catch (const std::exception& e) {
        core::Log(kJournalLogTag, std::string("Не удалось прочитать настройки: ") + e.what());
        return {};
    }
}

std::string StationText(TDataServices& services, const char* sql)
{
    try {
        rtl::Variant v;
        services.Dbm().SelectValue(sql, v);
        return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v);
    } catch (const std::exception& e) {
        core::Log(kJournalLogTag, std::string("Не удалось прочитать настройки: ") + e.what());
        return {};
    }
}

// Columns are taken by position: the query must select the code first and the name second. A null
// result set gives an empty list, a null code becomes 0 and a null name an empty string, so a row
// (NULL, NULL) comes out as (0, "").
std::vector<std::pair<std::int32_t, std::string>> PairsOf(const std::unique_ptr<data::TDBResultSet>& rs)
{
    std::vector<std::pair<std::int32_t, std::string>> out;
    if (!rs) return out;
    for (std::int32_t i = 0; i < rs->GetRowCount(); ++i) {
        const rtl::Variant code = rs->GetRowFieldByIndexOrName(i, rtl::Variant(0));
        const rtl::Variant name = rs->GetRowFieldByIndexOrName(i, rtl::Variant(1));
        out.emplace_back(code.IsNull() ? 0 : rtl::VarToInt(code), name.IsNull() ? std::string() : rtl::VarToStr(name));
    }
    return out;
}

}  // namespace

// Without services the context comes back with its defaults: a null database and empty callbacks.
// Otherwise mainStore, oneTradeObject and minView are values taken now, while the callbacks query
// at each call; a new context is therefore needed to see a changed option.
TJournalWindowContext JournalWindowContext(const TProgramMenuContext& context)
{
    TJournalWindowContext c;
    TDataServices* services = context.services;
    if (services == nullptr) return c;
    c.trade = &services->Dbm().FireDB();
    c.mainStore = services->IsMainStore();
    c.oneTradeObject = services->IsOneTradeObject();
    c.Providers = [services] {
        return PairsOf(services->Dbm().OpenRecordSet(
            "SELECT p.providerCode as ProviderCode, c.Name as ProviderName FROM providers p INNER JOIN Contractors c "
            "ON (p.contractorID = c.id) WHERE p.isWareProvider = TRUE ORDER BY c.Name"));
    };
    c.TradeObjects = [services] {
        std::vector<std::pair<std::int32_t, std::string>> out;
        for (const auto& row : services->Dbm().SelectRowsFb("SELECT code AS code, name AS name FROM tradeobjs", {}).Rows)
            out.emplace_back(row[0].IsNull() ? 0 : rtl::VarToInt(row[0]), row[1].IsNull() ? "" : rtl::VarToStr(row[1]));
        return out;
    };
    c.checks.RelayInProgress = [services] { return services->RelayInProgress(); };
    c.checks.IsDateTimeInClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
    c.checks.ClosePeriodDate = [services] { return services->ClosePeriodDate(); };
    // An empty string covers both a code with no row of these two types and a row whose
    // SourceDocId is null; the caller can't tell them apart.
    c.checks.WareOpSourceDocId = [services](std::int32_t code) {
        const auto rows = services->Dbm().SelectRowsFb(
            "SELECT SourceDocId FROM wareops WHERE Code = ? AND optype IN (3, 4)", {rtl::Variant(code)}, 1);
        return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
    };
    c.checks.WareOpNumberOfDocId = [services](const std::string& docId) {
        const auto rows =
            services->Dbm().SelectRowsFb("SELECT DocNo FROM wareops WHERE DocId = ?", {rtl::Variant(docId)}, 1);
        return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
    };
    c.checks.IsAllowedToEditDocs = [services] { return services->IsAllowedToEditDocs(); };
    c.checks.IsAllowedToEditRequests = [services] { return services->IsAllowedToEditRequests(); };
    c.checks.IsAllowedToDeleteDocs = [services] { return services->IsAllowedToDeleteDocs(); };
    c.Template = [](const std::string& name, const std::string& builtin) {
        return StockWindows().ListTemplate(name, builtin);
    };
    // Ownership of the prepared report passes through to the stock windows, so the caller's
    // pointer is empty afterwards.
    c.ShowReport = [](std::unique_ptr<report::TPreparedReport> prepared) {
        StockWindows().ShowPreparedReport(std::move(prepared));
    };
    c.OrgName = [services] { return TradeText(*services, "SELECT OrgName FROM tradeConfig"); };
    c.TradeObjName = [services] { return StationText(*services, "SELECT Name FROM afscfg"); };
    c.minView = MinDocJournalView();
    c.SharedPeriod = [] { return std::make_pair(PeriodPrompter().PeriodBegin(), PeriodPrompter().PeriodEnd()); };
    // The order by code decides which receipt counts as the first: with codes 12 and 40 under one
    // number, the date is that of 12. If that row's date is null the answer is 0.0, even when 40
    // has one.
    c.PrimaryDocDate = [services](const std::string& number) {
        const auto rows = services->Dbm().SelectRowsFb(
            "SELECT PRIMARYDOCDT FROM WARECOMINGS WHERE PRIMARYDOCNO = ? ORDER BY code", {rtl::Variant(number)}, 1);
        return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? rtl::TDateTime(0.0)
                                                             : rtl::VarToDateTime(rows.Rows[0][0]);
    };
    return c;
}

TSliceFormsHost SliceFormsHost(const TProgramMenuContext& context)
{
    TSliceFormsHost h;
    // The main window's banner needs no data module: it is reached even
    // where the rest of the host is not.
    h.CheckReorganizingNeeded = [] {
        if (MainCheckHook()) MainCheckHook()();
    };
    h.NoteReorganizationNeeded = [] {
        if (MainNoteHook()) MainNoteHook()();
    };
    TDataServices* services = context.services;
    TData* data = context.data;
    // Past this point the callbacks need both pointers. When either is null they stay empty, so a
    // user of the host must test them before calling; only the two banner callbacks above are
    // certain to be set.
    if (services == nullptr || data == nullptr) return h;
    h.IsAllowedToReorganize = [services] { return services->IsAllowedToReorganize(); };
    h.IsReorganizingNeeded = [] { return SliceService().IsReorganizingNeeded(); };
    h.RelayInProgress = [services] { return services->RelayInProgress(); };
    h.IsDateTimeInClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
    // Counts the inactive slices created up to and including the moment. In SQL a null Is_Active
    // fails the <> comparison, so such a slice isn't counted.
    h.InactiveSlicesUpTo = [services](rtl::TDateTime moment) {
        const auto rows = services->Dbm().SelectRowsFb(
            "SELECT COUNT(s.Code) FROM Wslices s WHERE (s.Is_Active <> 1) AND s.Created_At <= ?", {rtl::Variant(moment)});
        return rows.Rows.empty() || rows.Rows[0][0].IsNull() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
    };
    // The build is the stock room's, reached through its windows.
    h.MakeWareSlice = [](bool reorganize, bool apply, bool closePeriod, const TSliceRunCallbacks& cb,
                         rtl::TDateTime moment) {
        return StockWindows().MakeWareSlice(reorganize, apply, closePeriod, cb, moment);
    };
    h.PostEvent = [data](const std::string& e) { data->ShopStorage()->PostEvent(e); };
    // Delivers pending Qt events, user input included, so other handlers can run in the middle of
    // a slice build.
    h.ProcessEvents = [] { QApplication::processEvents(); };
    return h;
}

// Unlike the slice host, this one sets its callbacks even without services or data, and those that
// use the pointers test them inside: the user is then no administrator, no date is closed and the
// writes do nothing.
TClosePeriodHost ClosePeriodHost(const TProgramMenuContext& context)
{
    const TSliceFormsHost sliceHost = SliceFormsHost(context);
    auto showBuilding = [context](TSliceBuildingLogic& logic, const std::function<void()>& run) {
        ShowSliceBuildingModal(logic, run, EntriesOwner(context));
    };
    TClosePeriodHost h;
    TDataServices* services = context.services;
    TData* data = context.data;
    h.ClosePeriodDate = [data]() -> std::optional<rtl::TDateTime> {
        return data != nullptr ? data->ClosePeriodDate() : std::nullopt;
    };
    h.IsAdmin = [services] { return services != nullptr && services->IsAdmin(); };
    h.IsDateTimeInClosedPeriod = [services](rtl::TDateTime t) {
        return services != nullptr && services->IsDateTimeInClosedPeriod(t);
    };
    // The inner call is the namespace's ClosePeriod function, not this callback. An EAbort, the
    // silent cancel, turns into -1; other exceptions go on to the caller.
    h.ClosePeriod = [sliceHost, showBuilding](bool clearDocs, rtl::TDateTime moment) {
        try {
            return ClosePeriod(sliceHost, showBuilding, clearDocs, moment);
        } catch (const rtl::EAbort&) {
            return -1;
        }
    };
    h.LogInfo = [data](const std::string& text) {
        if (data != nullptr && data->EventLog() != nullptr) data->EventLog()->LogInfo(text);
    };
    h.StoreClosingSlice = [services](std::int32_t code) {
        if (services != nullptr)
            services->Dbm().ExecSQLFb("UPDATE TRADECONFIG SET CLOSE_PERIOD_SLICE_CODE = " + std::to_string(code));
    };
    // What the module keeps of the trade configuration is read again
    // after the closing slice's code was written there.
    h.RefreshTradeConfig = [data] {
        if (data != nullptr) data->ReReadTradeConfig();
    };
    return h;
}

// Replaces both hooks at once, so passing an empty function clears that one. Hosts built earlier
// pick up the change, since they read the slots when called.
void SetDocumentsMainWindowHooks(std::function<void()> checkReorganizingNeeded,
                                 std::function<void()> noteReorganizationNeeded)
{
    MainCheckHook() = std::move(checkReorganizingNeeded);
    MainNoteHook() = std::move(noteReorganizationNeeded);
}

void RegisterShiftSalesViewers()
{
    // The whole closed shift of its code; the current shift's sales journal.
    RegisterDocumentViewer(jdClosedRelaySells, {[](std::int32_t shift) {
                                                    StockWindows().ShowClosedRelaySellsReport(
                                                        shift, -1, rtl::TDateTime(0.0), rtl::TDateTime(0.0));
                                                    // The closed shift report's call yields no result to
                                                    // pass on, so the viewer reports success itself; the
                                                    // current shift's viewer below returns what its
                                                    // window answered.
                                                    return true;
                                                },
                                                {}});
    RegisterDocumentViewer(jdCurrentRelaySells,
                           {[](std::int32_t) { return StockWindows().ShowCurrentRelaySell(-1); }, {}});
}

// The context's services and data must be filled in before this call: the handlers copy the
// pointers, and one set later in the caller's context would not reach them.
void RegisterDocumentsMenuEntries(const TProgramMenuContext& context)
{
    RegisterShiftSalesViewers();
    const TSliceFormsHost sliceHost = SliceFormsHost(context);
    auto showBuilding = [context](TSliceBuildingLogic& logic, const std::function<void()>& run) {
        ShowSliceBuildingModal(logic, run, EntriesOwner(context));
    };

    TJournalHost host;
    host.CheckReorganizingNeeded = sliceHost.CheckReorganizingNeeded;
    host.NoteReorganizationNeeded = sliceHost.NoteReorganizationNeeded;
    host.ReorganizeAndChangeRestsOnConfirm = [sliceHost, showBuilding] {
        // EAbort means the user backed out and ends quietly here; other exceptions still reach the
        // journal.
        try {
            ReorganizeAndChangeRestsOnConfirm(sliceHost, showBuilding);
        } catch (const rtl::EAbort&) {
        }
    };
    SetJournalHost(std::move(host));

    // The context is rebuilt at each opening, so the journal starts with the current options. An
    // empty list of kinds opens it for every kind.
    SetDocJournalEntry([context](const std::vector<int>& kinds) {
        ShowDocJournal(JournalWindowContext(context), KindSetOf(kinds), EntriesOwner(context));
    });
    // Each choice starts with fresh logic and an empty run function. The logic is a local passed
    // by reference, which works because the window is modal and closes before the handler returns.
    RegisterMenuEntry(TMenuItemId::SliceBuilding, [sliceHost, showBuilding] {
        TSliceBuildingLogic logic(sliceHost);
        showBuilding(logic, {});
    });
    RegisterMenuEntry(TMenuItemId::SlicesList, [context, sliceHost] {
        TSlicesContext c;
        if (context.services != nullptr) {
            c.trade = &context.services->Dbm().FireDB();
            c.isAdmin = context.services->IsAdmin();
            // Bits count from zero, so this is the fourth one: rights of binary 1000 allow
            // deletion, 0111 don't.
            c.hasDeleteRight = context.services->DictionaryAccessRights(kReorganizeAccessPath).test(3);
        }
        c.DeleteSlice = [](std::int32_t code) { SliceService().DeleteSlice(code); };
        c.RecheckReposting = sliceHost.CheckReorganizingNeeded;
        c.ShowWareMotion = [](std::int32_t ware) { StockWindows().ShowWareMotion(ware); };
        c.AskPrintOptions = [](bool& byGroup) {
            os::TRegistry key;
            // If the key can't be opened, the form gets a null pointer in its place. The key is a
            // local, so the form may use it only until ShowCheckBoxParam returns.
            const bool open = key.OpenKey("\\Software\\Nirtek Systems\\Skladar", true);
            return ShowCheckBoxParam("Параметры печатной формы среза", "Выберите параметры печати среза",
                                     "Сортировать по группам", open ? &key : nullptr, "Reports.Slice.SortByGroup",
                                     byGroup);
        };
        // Built only to borrow its two report callbacks, so that slices print through the same
        // templates and preview as the journal.
        const TJournalWindowContext reports = JournalWindowContext(context);
        c.Template = reports.Template;
        c.ShowReport = reports.ShowReport;
        TSlicesListForm form(c, EntriesOwner(context));
        form.exec();
    });
    RegisterMenuEntry(TMenuItemId::ClosePeriod, [context] {
        TClosePeriodFrm form(ClosePeriodHost(context), EntriesOwner(context));
        form.exec();
    });
}

}  // namespace warehouse
