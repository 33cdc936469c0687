/*
 * Connects the report module to the Qt program. The ports class answers the module's requests for
 * dialogs, previews and wait windows; SetReportModuleServices() gives it functions that read the
 * shop store, the data services and the desk database; RegisterStockMenuEntries() ties menu items
 * to its reports. There is one module for the whole program, created on first use, and nearly all
 * report entries reach it through ServedReportModule(), which supplies the services if nobody has
 * yet. The services hold plain pointers from the menu context, so the objects behind it must live
 * as long as reports can be opened.
 */
#include "warehouse/stock/ui/stock_menu_entries.h"

#include <QFileDialog>
#include <QWidget>
#include <memory>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/base_paths.h"
#include "core/base/system/install_folders.h"
#include "data/modules/warehouse_dbm.h"
#include "data/report/qt/report_preview.h"
#include "data/shop/shop_store.h"
#include "data/shop/ware_discounts.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/trade_statements.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/registry.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/ui/check_box_param_form.h"
#include "warehouse/shell/ui/wait_form.h"
#include "warehouse/stock/motion_remainder.h"
#include "warehouse/stock/shift_sales_reports.h"
#include "warehouse/stock/stock_slice_service.h"
#include "warehouse/stock/ui/remainder_report_windows.h"
#include "warehouse/stock/ui/report_param_forms.h"

namespace warehouse {

namespace {

// "Файлы отчетов (*.frp, *.fp3)|*.frp; *fp3;" as a Qt filter: the text
// shown, with the patterns of the part after the bar.
QString QtFilter(const std::string& filter)
{
    // Only the first bar is looked for, so the filter is expected to hold one pair of text and
    // patterns. Without a bar the text passes through unchanged.
    const std::size_t bar = filter.find('|');
    if (bar == std::string::npos) return QString::fromStdString(filter);
    std::string patterns;
    // For the filter above, the split gives "*.frp", " *fp3" and an empty piece after the last
    // semicolon; trimming and skipping leave "*.frp *.fp3", separated by spaces as Qt expects.
    for (std::string p : rtl::text::Split(filter.substr(bar + 1), ';')) {
        p = rtl::text::Trim(p);
        if (p.empty()) continue;
        // "*fp3" as written in the list means the extension.
        if (p.starts_with("*") && p.size() > 1 && p[1] != '.') p.insert(1, ".");
        patterns += (patterns.empty() ? "" : " ") + p;
    }
    std::string shown = filter.substr(0, bar);
    const std::size_t open = shown.find('(');
    // Qt takes the patterns from the parentheses, so the ones in the shown text are cut off first.
    // The example ends as "Файлы отчетов (*.frp *.fp3)".
    if (open != std::string::npos) shown = rtl::text::Trim(shown.substr(0, open));
    return QString::fromStdString(shown + " (" + patterns + ")");
}

}  // namespace

std::string TQtReportModulePorts::AskOpenFile(const std::string& caption, const std::string& filter)
{
    // owner_ may be an empty function or may return null; either way the dialog opens without a
    // parent.
    QFileDialog dialog(owner_ ? owner_() : nullptr, QString::fromStdString(caption));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFilter(filter));
    dialog.setDefaultSuffix("frp");
    // Cancelling gives an empty string, which the caller has to tell apart from a path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front().toStdString();
}

void TQtReportModulePorts::ShowPrepared(report::TPreparedReport prepared)
{
    report::qt::TReportPreview::TOptions options;
    report::qt::ShowPreview(std::move(prepared), std::move(options), owner_ ? owner_() : nullptr);
}

void TQtReportModulePorts::ShowError(const std::string& text, const std::string& caption)
{
    core::ShowError(text, caption);
}

void TQtReportModulePorts::ShowMessage(const std::string& text) { core::ShowInfo(text, ""); }

int TQtReportModulePorts::RunWaitWindow(const std::string& info1, const std::string& info2,
                                        std::function<void(const TWaitWindowHandle&)> job)
{
    TWaitForm wait(owner_ ? owner_() : nullptr);
    const TWaitWindowHandle handle = wait.Handle();
    // The job takes no arguments as far as the wait window knows: the lambda carries its own copy
    // of the handle and passes it on. The window is a local object, so it is gone once ShowModal()
    // has returned.
    wait.Attach("<b>" + info1 + "</b>", info2, [job = std::move(job), handle] { job(handle); });
    return wait.ShowModal();
}

bool TQtReportModulePorts::AskParams(TCheckBoxParamState& state)
{
    // The form works on the caller's state; the result only says whether the user accepted.
    TCheckBoxParamForm form(state, owner_ ? owner_() : nullptr);
    return form.exec() == QDialog::Accepted;
}

bool TQtReportModulePorts::Confirm(const std::string& text, const std::string& caption)
{
    return core::Confirm(text, caption);
}

bool TQtReportModulePorts::AskPeriodWithTime(rtl::TDateTime& start, rtl::TDateTime& end)
{
    TPeriodPrompterLogic& prompter = PeriodPrompter();
    // On cancel the caller's start and end stay untouched. On success they are copied out of the
    // shared prompter, which other dialogs use too.
    if (!prompter.ExecuteWithTime("", false)) return false;
    start = prompter.PeriodBegin();
    end = prompter.PeriodEnd();
    return true;
}

std::int32_t TQtReportModulePorts::AskWorkstation() { return stock::ShowSelectWSForm(); }

bool TQtReportModulePorts::AskBestWaresParams(TBestWaresParams& params, const std::vector<std::string>& modes)
{
    stock::TBestWaresAnswer answer;
    // The answer goes into a local object first, so a cancelled dialog leaves params as it was.
    if (!stock::GetParamsForBestWaresReport(modes, answer)) return false;
    params.groupCode = answer.GroupCode;
    params.includeSubGroups = answer.IncludeSubgroups;
    params.mode = answer.WareOption;
    params.wareCount = answer.MaxCount;
    params.withoutDiscount = answer.UseOriginalCost;
    // The dialog sets the shared period; the report reads it back.
    params.start = PeriodPrompter().PeriodBegin();
    params.end = PeriodPrompter().PeriodEnd();
    return true;
}

bool TQtReportModulePorts::AskQuarter(const std::string& caption, rtl::TDateTime& start, rtl::TDateTime& end)
{
    // Both dates are set to today before the prompt, so unlike in AskPeriodWithTime() the caller's
    // values are lost even on cancel; only the returned flag tells whether to use them.
    start = end = rtl::DateOf(rtl::Now());
    std::uint8_t type = ptQuarter;
    return PeriodPrompter().Prompt(caption, start, end, true, false, type);
}

void TQtReportModulePorts::ShowInfo(const std::string& text, const std::string& caption)
{
    core::ShowInfo(text, caption);
}

TReportModule& ReportModule()
{
    // Declared before the module, which is built on it: function statics are constructed in this
    // order and destroyed in reverse. The owner function returns null, so the module's dialogs
    // have no parent window.
    static TQtReportModulePorts ports([] { return static_cast<QWidget*>(nullptr); });
    // RudPath() is read once, at the first call; a later change of the path does not reach the
    // module.
    static TReportModule module(core::RudPath(), ports);
    return module;
}

namespace {
bool& ReportModuleServed()
{
    // One flag shared by SetReportModuleServices(), which raises it, and ServedReportModule(),
    // which checks it.
    static bool served = false;
    return served;
}
}  // namespace

// Builds a fresh set of services and hands it over whole at the end. Each group is filled only if
// its source is there, so a service can be left empty. Most are functions run when a report asks,
// and so see the state of that moment, not of this call.
void SetReportModuleServices(const TProgramMenuContext& context)
{
    TReportModuleServices s;
    // Static because the module keeps a plain pointer to the statements, and the slice and journal
    // builders are made on them too; a local object would be gone when this function returns.
    static std::unique_ptr<data::tradedb::TShopStorageStatements> statements;
    // Static for the same reason: the services get its address, and the key stays open between
    // reports.
    static os::TRegistry userKey;
    if (context.data && context.data->ShopStorage()) {
        statements = std::make_unique<data::tradedb::TShopStorageStatements>(*context.data->ShopStorage());
        s.db = statements.get();
    }
    if (TDataServices* services = context.services) {
        // The lambdas copy the pointer and not the object, so the data services must outlive the
        // module's use of them.
        s.relayInProgress = [services] { return services->RelayInProgress(); };
        s.paymentName = [services](std::int32_t code) { return services->GetPaymentName(code); };
        s.isMainStore = [services] { return services->IsMainStore(); };
        s.parentsGroupNames = [services](std::int32_t code) { return services->GetParentsGroupNames(code); };
        s.userOutboundFolder = [services] { return services->OutboxSubfolder(); };
        // Both builders work through the statements. Unlike the lambdas above, their arguments,
        // FireDB() among them, are evaluated now and not when a report runs.
        if (statements) {
            s.makeWareSlice =
                ReportSliceBuilder(*statements, stock::ReplayDocuments(), stock::SliceHostOf(*services));
            s.alcoJournalDocuments =
                AlcoJournalDocumentsOf(services->Dbm().FireDB(), *statements, stock::ReplayDocuments());
        }
    }
    if (context.data && context.data->ShopStorage()) {
        data::TWarehouseShopStorage* storage = context.data->ShopStorage();
        s.isWareABundling = [storage](std::int32_t code) { return storage->IsWareABundling(code); };
        s.rebuildWareStat = [storage] { RebuildWareStat(*storage); };
        // Each call loads the discounts anew and returns a test for single wares. A report should
        // therefore call it once and reuse the test, as calling it per ware would repeat the load
        // every time.
        s.loadWareDiscounts = [storage]() -> std::function<bool(std::int32_t)> {
            // The discounts keep a reference to their store: both live as
            // long as the test does.
            struct TLoaded {
                // Built in place by make_shared and never moved, because discounts refers to the
                // store member beside it. The store is declared first so that it exists when
                // discounts is constructed.
                explicit TLoaded(data::TWarehouseShopStorage& s) : store(s), discounts(store) { discounts.Load(); }
                station::TShopStorageStore store;
                station::TWareDiscounts discounts;
            };
            // The returned function shares ownership, so copies of it use the same loaded
            // discounts, and the last copy to go frees them.
            auto loaded = std::make_shared<TLoaded>(*storage);
            return [loaded](std::int32_t ware) { return loaded->discounts.HaveForWare(ware); };
        };
    }
    // A key left open by an earlier call is reused. Otherwise it is opened, and created if
    // missing; if that fails, userKey keeps its default and the module has no registry key to work
    // with.
    if (userKey.HasOpenKey() || userKey.OpenKey("\\Software\\Nirtek Systems\\Skladar", true)) s.userKey = &userKey;
    TData* data = context.data;
    s.computerName = [data](std::int32_t wsid) -> std::string {
        // Id 0 stands for this computer, and without a data module there is no table to ask, so
        // both give the local name. An id not found in the table gives an empty string.
        if (wsid == 0 || !data) return core::ThisComputerName();
        const db::TDeskRows rows =
            data->Dbm().AFSDB().Query("SELECT ComputerName FROM wkst WHERE WSID = ?", {rtl::Variant(wsid)});
        return rows.Rows.empty() || rows.Rows[0].empty() ? std::string() : rtl::VarToStr(rows.Rows[0][0]);
    };
    if (data)
        s.accountClientName = [data](std::int32_t account) -> std::optional<std::string> {
            // No matching account and a failed query end the same way, as an empty optional, so a
            // report can go on without the name. The catch takes every standard exception, not
            // just a missing table.
            try {
                const db::TDeskRows rows = data->Dbm().AFSDB().Query(
                    "SELECT c.ClientName FROM Clients c JOIN Accounts a ON a.ClientCode = c.ClientCode "
                    "WHERE a.AccountNumber = ?",
                    {rtl::Variant(account)});
                if (rows.Rows.empty() || rows.Rows[0].empty()) return std::nullopt;
                return rtl::VarToStr(rows.Rows[0][0]);
            } catch (const std::exception&) {
                return std::nullopt;  // a station without the accounts' tables
            }
        };
    // Read at each call, so a changed option counts from the next question on without renewing the
    // services.
    s.negativeRemaindersAllowed = [] { return core::EnableNegativeWareRemainders(); };
    if (data)
        s.rudConfig = [data] { return data->Dbm().AFSDB().Query("SELECT * FROM afscfg"); };
    if (data)
        s.cashlessClients = [data] {
            std::vector<std::pair<std::int32_t, std::string>> clients;
            // Clients with the flag unset count like those marked as not our firm; a plain
            // comparison with false would drop them, since NULL equals nothing in SQL.
            const db::TDeskRows rows = data->Dbm().AFSDB().Query(
                "SELECT ClientCode, ClientName FROM Clients WHERE IsOurFirm = ? OR IsOurFirm IS NULL",
                {rtl::Variant(false)});
            for (const auto& r : rows.Rows)
                if (r.size() >= 2 && !r[0].IsNull())
                    clients.emplace_back(rtl::VarToInt(r[0]), r[1].IsNull() ? std::string() : rtl::VarToStr(r[1]));
            return clients;
        };
    ReportModule().SetServices(std::move(s));
    // Raised last: if anything above throws, the flag stays down and the next report tries again.
    ReportModuleServed() = true;
}

// The program gives the services at its start, so that the reports the
// module opens by itself ("Загрузка отчета", the remainder reports) have
// them too; a report before that gives them once.
TReportModule& ServedReportModule(const TProgramMenuContext& context)
{
    // Supplied once only. The flag is raised even when the context had no data, so a store that
    // appears later needs its own call of SetReportModuleServices().
    if (!ReportModuleServed())
        SetReportModuleServices(context);
    return ReportModule();
}

void RegisterStockMenuEntries(const TProgramMenuContext& context)
{
    // Goes to the module directly and so relies on the services having been given already.
    RegisterMenuEntry(TMenuItemId::LoadReport, [] { ReportModule().LoadAndShowReport(); });
    // The context is captured by copy, because the entry runs long after this function has
    // returned; the pointers inside it are not owned.
    RegisterMenuEntry(TMenuItemId::WareSales, [context] { ServedReportModule(context).ShowWareSales(-1, false); });
    RegisterMenuEntry(TMenuItemId::WareSalesForWorkstation,
                      [context] { ServedReportModule(context).ShowWareSales(-1, true); });
    RegisterMenuEntry(TMenuItemId::ShopMReport, [context] { ServedReportModule(context).ShowShopMReport(); });
    RegisterMenuEntry(TMenuItemId::CheckStat, [context] { ServedReportModule(context).ShowCheckStatReport(); });
    RegisterMenuEntry(TMenuItemId::DscCardsReport, [context] { ServedReportModule(context).ShowDscCardsReport(); });
    RegisterMenuEntry(TMenuItemId::WareCatalogReport,
                      [context] { ServedReportModule(context).ShowWareCatalogReport(); });
    RegisterMenuEntry(TMenuItemId::PriceList, [context] { ServedReportModule(context).ShowPriceListReport(-1); });
    RegisterMenuEntry(TMenuItemId::BadBarcodesReport,
                      [context] { ServedReportModule(context).ShowBadBarCodesReport(); });
    RegisterMenuEntry(TMenuItemId::NoBarcodesReport, [context] { ServedReportModule(context).ShowNoBarcodesReport(); });
    RegisterMenuEntry(TMenuItemId::SameBarcodesReport,
                      [context] { ServedReportModule(context).ShowSameBarcodesReport(); });
    RegisterMenuEntry(TMenuItemId::NoDiscountReport, [context] { ServedReportModule(context).ShowNoDiscountReport(); });
    RegisterMenuEntry(TMenuItemId::WarePropsReport, [context] { ServedReportModule(context).ShowWarePropsReport(); });
    RegisterMenuEntry(TMenuItemId::WareScalesPosReport,
                      [context] { ServedReportModule(context).ShowWareScalesPosReport(-1); });
    RegisterMenuEntry(TMenuItemId::AlcoJournalReport, [context] { ServedReportModule(context).ShowAlcoJournalReport(); });
    RegisterMenuEntry(TMenuItemId::AlcoRemaindersByPeriod,
                      [context] { ServedReportModule(context).ShowAlcoWaresRemByPeriod(); });
    RegisterMenuEntry(TMenuItemId::CashlessReport,
                      [context] { ServedReportModule(context).ShowCashlessExpenditureSimpleReport(); });
    RegisterMenuEntry(TMenuItemId::CashlessByGroupReport,
                      [context] { ServedReportModule(context).ShowCashlessExpenditureByGroupReport(); });
    RegisterMenuEntry(TMenuItemId::BestWares, [context] { ServedReportModule(context).ShowBestWaresReport(); });
    RegisterMenuEntry(TMenuItemId::WareSalesByGroups, [context] { ServedReportModule(context).ShowWareSellsReport(); });
    // The two flags give four combinations, one for each balance sheet entry, so a table replaces
    // four nearly equal registrations.
    struct TBalanceItem {
        TMenuItemId id;
        bool byRetPrice, quantitiesOnly;
    };
    for (const TBalanceItem item : {TBalanceItem{TMenuItemId::BalanceSheetSimple, true, true},
                                    TBalanceItem{TMenuItemId::BalanceSheetQuantity, false, true},
                                    TBalanceItem{TMenuItemId::BalanceSheetRetail, true, false},
                                    TBalanceItem{TMenuItemId::BalanceSheetCost, false, false}})
        RegisterMenuEntry(item.id, [context, item] {
            ServedReportModule(context).ShowBalanceSheet(-1, item.byRetPrice, item.quantitiesOnly);
        });
    // StockWindows() is asked when the item is chosen, not at registration. The -1 opens the
    // journal on no particular receipt.
    RegisterMenuEntry(TMenuItemId::CurrentShiftSales, [] { StockWindows().ShowCurrentRelaySell(-1); });
    RegisterRemainderMenuEntries(context);
}

}  // namespace warehouse
