/*
 * Answers the stock room calls made through IStockWindows, mostly by passing them on to the shared
 * report module, the terminal module or the slice builder together with the stored menu context.
 * InstallStockWindows publishes one instance and then hooks up the scales editor, the terminals
 * page, the terminal environment and the menu entries. RemoveStockWindows withdraws the instance
 * and resets the terminal module. The context's data module, storage and owner callback may be
 * absent, and the helpers at the top turn that into null, zero or empty results.
 */
#include "warehouse/stock/ui/stock_windows.h"

#include <QApplication>
#include <QWidget>

#include <memory>

#include "warehouse/stock/ui/stock_menu_entries.h"
#include "core/base/system/install_folders.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/registry.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/ui/config_form_pages.h"
#include "data/tradedb/trade_statements.h"
#include "warehouse/stock/scales/dct_module.h"
#include "warehouse/stock/slice_maker.h"
#include "warehouse/stock/stock_slice_service.h"
#include "warehouse/stock/ui/dct_windows.h"
#include "warehouse/stock/ui/scales_windows.h"

namespace warehouse {
namespace {

constexpr const char* kSkladarRegistryKey = "\\Software\\Nirtek Systems\\Skladar";
constexpr const char* kDctLastUse = "DCT.LastUse";

// Owns the published instance, while the seam is given only a raw pointer to it. Being a local
// static, the holder is built on first use and does not depend on the initialization order of
// other files.
std::unique_ptr<TQtStockWindows>& InstalledStockWindows()
{
    static std::unique_ptr<TQtStockWindows> windows;
    return windows;
}

// Asks the callback anew each time, so a dialog gets the owner that is current when it opens; an
// unset callback gives no parent.
QWidget* OwnerOf(const TProgramMenuContext& context) { return context.owner ? context.owner() : nullptr; }

// Null stands for "no trade database", whether the data module or its shop storage is missing. The
// adapter belongs to the storage, so callers only borrow the pointer.
data::TShopStorageAdapter* TradeDbOf(const TProgramMenuContext& context)
{
    return context.data && context.data->ShopStorage() ? &context.data->ShopStorage()->Adapter() : nullptr;
}

// The lambdas keep a copy of the context and look up the database and workstation when called, not
// when installed. The copy still points at the program's own objects, which must be alive at each
// call.
TDctEnvironment DctEnvironmentOf(const TProgramMenuContext& context)
{
    TDctEnvironment env;
    env.dataFolder = [] { return core::RudDataDir(); };
    // The subfolder is appended without a separator, so RudPath() has to end with one.
    env.driversFolder = [] { return core::RudPath() + "drivers/dct/"; };
    env.wsid = [context] { return context.data ? static_cast<std::int32_t>(context.data->Dbm().WSID()) : 0; };
    env.db = [context] { return TradeDbOf(context); };
    env.choose = [context](const std::vector<std::string>& names, std::size_t selected) {
        return ChooseDct(names, selected, OwnerOf(context));
    };
    env.lastUse = []() -> std::optional<std::int32_t> {
        os::TRegistry registry;
        // A missing value gives nullopt, which keeps "nothing remembered" apart from a stored
        // position 0.
        if (!registry.OpenKey(kSkladarRegistryKey, true) || !registry.ValueExists(kDctLastUse))
            return std::nullopt;
        return registry.ReadInteger(kDctLastUse);
    };
    env.setLastUse = [](std::int32_t position) {
        os::TRegistry registry;
        if (registry.OpenKey(kSkladarRegistryKey, true))
            registry.WriteInteger(kDctLastUse, position);
    };
    return env;
}

// The rows of a terminals' query (code, name, qty) into the load window.
void LoadWaresToDct(const TProgramMenuContext& context, const std::string& sql)
{
    data::TShopStorageAdapter* db = TradeDbOf(context);
    if (!db)
        return;
    std::vector<TDctModule::TWareRow> wares;
    for (const auto& r : db->Query(sql).Rows) {
        TDctModule::TWareRow w;
        // Columns are read by position, so the statement must select code, name and quantity in
        // that order. A null or empty name or quantity is accepted: a row (15, null, null) becomes
        // code 15 with an empty name and 0.0. The code has no such fallback.
        w.code = rtl::VarToInt(r.at(0));
        w.name = r.at(1).IsNull() || r.at(1).IsEmpty() ? std::string() : rtl::VarToStr(r.at(1));
        w.qty = r.at(2).IsNull() || r.at(2).IsEmpty() ? 0.0 : rtl::VarToDouble(r.at(2));
        wares.push_back(std::move(w));
    }
    TAddToDCTForm form(std::move(wares), OwnerOf(context));
    form.exec();
}

TDctLoadSteps DctLoadStepsOf(const TProgramMenuContext& context)
{
    TDctLoadSteps steps;
    steps.qtyField = [] { return QtyFieldName(); };
    steps.selectGroups = [context](const std::string& prompt) {
        return context.data ? SelectGroupCodes(context.data->Dbm(), prompt, OwnerOf(context))
                            : std::vector<std::int32_t>{};
    };
    // The group is bound as a parameter, not written into the text. Without a trade database the
    // list is empty, just as for a group that yields no rows.
    steps.subgroupsOf = [context](std::int32_t group) {
        std::vector<std::int32_t> codes;
        if (data::TShopStorageAdapter* db = TradeDbOf(context))
            for (const auto& r : db->Query("SELECT code FROM get_wares_subgroup(?)", {group}).Rows)
                codes.push_back(rtl::VarToInt(r.at(0)));
        return codes;
    };
    // Qt stacks override cursors, so each call with true needs one with false; a missed one leaves
    // the wait cursor on.
    steps.hourglass = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    steps.loadWares = [context](const std::string& sql, bool) { LoadWaresToDct(context, sql); };
    return steps;
}

void InstallScalesAndTerminals(const TProgramMenuContext& context)
{
    SetScalesParamsEditor([](int kind, const std::string& params, QWidget* parent) {
        return EditScaleParams(kind, params, parent);
    });
    // Runs when a page is wanted, so the database is looked up at that moment; a null result means
    // there is no page to show.
    SetDctTerminalsPageFactory([context](QWidget* parent) -> std::unique_ptr<IConfigFormPage> {
        data::TShopStorageAdapter* db = TradeDbOf(context);
        if (!db)
            return nullptr;
        const std::int32_t wsid = context.data ? static_cast<std::int32_t>(context.data->Dbm().WSID()) : 0;
        // The libraries are loaded by the first CheckInitDct (the main
        // window's start), before the settings window can open.
        return std::make_unique<TDctTermsPage>(*db, TDctModule::Instance().Libraries(), wsid, core::RudDataDir(),
                                               parent);
    });
    TDctModule::Instance().SetEnvironment(DctEnvironmentOf(context));
    // This entry and the next go through StockWindows() instead of holding the instance, so they
    // reach whichever one is published when the item is chosen.
    RegisterMenuEntry(TMenuItemId::ScalesPositions, [] { StockWindows().ShowWaresScalesPosForm(); });
    RegisterMenuEntry(TMenuItemId::ClearDct, [] { StockWindows().ClearDctData(); });
    // The steps are built afresh for each run from the captured context.
    RegisterMenuEntry(TMenuItemId::DctWares, [context] { RunDctWaresLoad(DctLoadStepsOf(context)); });
    RegisterMenuEntry(TMenuItemId::DctGroups, [context] { RunDctGroupsLoad(DctLoadStepsOf(context)); });
}

}  // namespace

TBundlingSums TQtStockWindows::GetBundlingSums(rtl::TDateTime start, rtl::TDateTime end)
{
    // ServedReportModule gives the shared module the context's services before the report needs
    // them; the report methods below rely on the same call.
    return ServedReportModule(context_).GetBundlingSums(start, end);
}

void TQtStockWindows::ShowClosedRelaySellsReport(std::int32_t shiftCode, std::int32_t intervalCode,
                                                 rtl::TDateTime start, rtl::TDateTime end)
{
    ServedReportModule(context_).ShowClosedRelaySellsReport(shiftCode, intervalCode, start, end);
}

void TQtStockWindows::ShowBalanceSheet(std::int32_t groupCode, bool byRetailPrice, bool quantitiesOnly)
{
    ServedReportModule(context_).ShowBalanceSheet(groupCode, byRetailPrice, quantitiesOnly);
}

void TQtStockWindows::ShowWareSales(std::int32_t groupCode, bool oneWorkstation)
{
    ServedReportModule(context_).ShowWareSales(groupCode, oneWorkstation);
}

void TQtStockWindows::ShowPriceListReport(std::int32_t groupCode)
{
    ServedReportModule(context_).ShowPriceListReport(groupCode);
}

void TQtStockWindows::ShowWareScalesPosReport(std::int32_t groupCode)
{
    ServedReportModule(context_).ShowWareScalesPosReport(groupCode);
}

std::vector<TExpiryReportRow> TQtStockWindows::ShowExpiryDateReport(const TExpiryStatement& statement)
{
    TReportModule& module = ServedReportModule(context_);
    module.ShowExpiryDateReport(statement.sql, statement.params);
    // The rows are read back from the module, so they must be fetched after the report call that
    // takes the statement.
    return module.ExpiryRows();
}

void TQtStockWindows::PrintExpiryDateReport(std::int32_t days, const std::string& groupName,
                                            const std::string& providerName)
{
    ServedReportModule(context_).PrintExpiryDateReport(days, groupName, providerName);
}

bool TQtStockWindows::SavePDFExpiryDateReport(std::int32_t days, const std::string& groupName,
                                              const std::string& providerName)
{
    return ServedReportModule(context_).SavePDFExpiryDateReport(days, groupName, providerName);
}

bool TQtStockWindows::SaveExcelExpiryDateReport(std::int32_t days, const std::string& groupName,
                                                const std::string& providerName)
{
    return ServedReportModule(context_).SaveExcelExpiryDateReport(days, groupName, providerName);
}
void TQtStockWindows::ShowWaresScalesPosForm()
{
    if (context_.data)
        warehouse::ShowWaresScalesPosForm(*context_.data, OwnerOf(context_));
}

void TQtStockWindows::CheckInitDct() { TDctModule::Instance().CheckInitDct(); }

bool TQtStockWindows::IsDctAvailable() { return TDctModule::Instance().IsDctAvailable(); }

bool TQtStockWindows::ReadDctData(std::map<std::int32_t, double>& quantities, std::vector<std::string>& unrecognised)
{
    TDctDriver* terminal = nullptr;
    // The returned map replaces what the caller had in quantities; nothing is merged. The terminal
    // pointer only satisfies the module's signature and is dropped here.
    quantities = TDctModule::Instance().ReadDctData(unrecognised, terminal);
    return true;
}

bool TQtStockWindows::ReadDctDataEx(std::map<std::int32_t, TDctQtySum>& totals, std::vector<std::string>& unrecognised)
{
    TDctDriver* terminal = nullptr;
    totals = TDctModule::Instance().ReadDctDataEx(unrecognised, terminal);
    return true;
}

void TQtStockWindows::ClearDctData() { TDctModule::Instance().ClearDctData(); }

void InstallStockWindows(const TProgramMenuContext& context)
{
    auto windows = std::make_unique<TQtStockWindows>(context);
    // The new instance is published before the assignment below destroys a previous one, so on a
    // repeated install the seam does not point at a dead object. Moving the unique_ptr leaves the
    // object's address unchanged.
    SetStockWindows(windows.get());
    InstalledStockWindows() = std::move(windows);
    InstallScalesAndTerminals(context);
}

void RemoveStockWindows()
{
    // The seam is cleared first, so that it never holds a pointer to the instance destroyed on the
    // next line.
    SetStockWindows(nullptr);
    InstalledStockWindows().reset();
    TDctModule::Instance().Reset();
}

int TQtStockWindows::MakeWareSlice(bool reorganize, bool apply, bool closePeriod, const TSliceRunCallbacks& callbacks,
                                   rtl::TDateTime moment)
{
    // Returns -1 before any work starts when the services, the data module or its storage is
    // missing; otherwise the result is the builder's own.
    if (context_.services == nullptr || context_.data == nullptr || context_.data->ShopStorage() == nullptr) return -1;
    data::tradedb::TShopStorageStatements db(*context_.data->ShopStorage());
    stock::TSliceCallbacks run;
    // The seam and the builder have separate callback types, so a callback added to one must also
    // be added to the other and copied here.
    run.OnLog = callbacks.OnLog;
    run.OnRegisterStop = callbacks.OnRegisterStop;
    run.OnProgress = callbacks.OnProgress;
    // Three adjacent flags are passed by position, and swapping them would still compile. The
    // moment comes before the callbacks here, the reverse of this method's own order.
    return stock::MakeWareSlice(db, stock::ReplayDocuments(), stock::SliceHostOf(*context_.services), reorganize,
                                apply, closePeriod, moment, run);
}

report::TReportTemplate TQtStockWindows::ListTemplate(const std::string& templateName, const std::string& builtin)
{
    // Takes the module directly, without handing it the context's services, and returns only the
    // template part of what LdRep loads.
    return ReportModule().LdRep(TReportKind::List, templateName, builtin).tmpl;
}

void TQtStockWindows::ShowPreparedReport(std::unique_ptr<report::TPreparedReport> prepared)
{
    // The parent is the window active at the time of showing, not the context's owner. A null
    // report opens nothing.
    TQtReportModulePorts ports([] { return QApplication::activeWindow(); });
    if (prepared) ports.ShowPrepared(std::move(*prepared));
}

}  // namespace warehouse
