/*
 * Joins the return to supplier and the three ware set editors to the main program, and supplies
 * their environments, pickers and prints. Registration stores callbacks that copy the context; an
 * environment is built when its callback runs, so option values are as fresh as that call. Each
 * window is also wired through a callback that fills in its pickers and print action. Prints share
 * one path that loads a template, lets the caller prepare the report and shows it or an error.
 * Unregistration empties the same slots, and must come before the context's objects go away.
 */
#include "warehouse/editors/ui/return_set_entries.h"

#include <QApplication>

#include <memory>

#include "core/base/runtime/log.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/editors/ext_income_editor.h"
#include "warehouse/editors/return_set_print.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/editors/ui/income_pickers.h"
#include "warehouse/editors/ui/provider_return_form.h"
#include "warehouse/editors/ui/receipt_links.h"
#include "warehouse/editors/ui/ware_set_form.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/income_doc_picker_seam.h"
#include "warehouse/shell/main_menu_logic.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/stock/ui/stock_menu_entries.h"

namespace warehouse::editors {

namespace {

// Runs parallel to the menu items below: index k selects the journal kind and the menu item, and
// is also passed to the ware set window as its mode. For k = 1 that is kCookingKind + 1 with
// PromoSetProduce, so reordering one array alone would open the wrong mode.
constexpr int kWareSetJournalKinds[3] = {kCookingKind, kCookingKind + 1, kCookingKind + 2};
constexpr TMenuItemId kWareSetMenuItems[3] = {TMenuItemId::CookDish, TMenuItemId::PromoSetProduce,
                                              TMenuItemId::PromoSetBreakUp};

// Shows one of our prints (a template file of that name replaces the
// built-in layout); errors reach the operator.
template <class Prepare>
void ShowReturnSetPrint(const char* templateName, const char* layout, const Prepare& prepare)
{
    // Declared outside the try block because the catch handler reports through it too.
    TQtExtIncomePrompts prompts;
    try {
        // The layouts are registered before the template is loaded, on every print, so no earlier
        // start-up step has to do it.
        RegisterReturnSetReportLayouts();
        // The caller's function receives the loaded template and returns a result that may be
        // empty. An empty one is reported as an error and nothing is shown.
        auto prepared = prepare(ReportModule().LdRep(TReportKind::List, templateName, layout).tmpl);
        if (!prepared) {
            prompts.Error("Не удалось подготовить отчёт", kCaptionError);
            return;
        }
        // The parent window is looked up when the ports ask for it, not fixed when printing
        // starts.
        TQtReportModulePorts ports([] { return QApplication::activeWindow(); });
        ports.ShowPrepared(std::move(*prepared));
    } catch (const std::exception& e) {
        prompts.Error(e.what(), kCaptionError);
    }
}

// Searches the provider list from the start and takes the first match; an unknown code gives an
// empty name, and the print goes on with it.
std::string ReturnSupplierName(std::int32_t code)
{
    for (const auto& s : WareProviders(false))
        if (s.first == code) return s.second;
    return {};
}

// No storage and a failed query both give an empty name, so a missing organisation name does not
// stop the print.
std::string ReturnOrgName()
{
    data::TShopStorage* s = data::ShopStorageOrNull();
    if (!s) return {};
    try {
        return data::TextOf(s->SelectValue("select OrgName from TradeConfig"));
    } catch (const std::exception&) {
        return {};
    }
}

// Fills the window's callbacks, which live inside the form itself.
void WireReturnWindow(const TProgramMenuContext& context, TProviderReturnForm& form)
{
    form.suppliers = [] { return WareProviders(ProviderOrderByName()); };
    form.pickReceipt = [](std::int32_t& receipt, std::int32_t& ware) {
        const std::optional<TIncomeDocChoice> choice = IncomeDocPicker().SelectIncomeDoc(1, receipt, ware);
        if (!choice) return false;
        // The receipt code is replaced only after a choice; a cancelled picker returns false
        // before reaching this.
        receipt = choice->code;
        return true;
    };
    form.pickWare = [context](std::int32_t start) {
        // The catalogue takes the code by reference: it goes in as the starting ware and comes
        // back as the chosen one. Without a choice the caller gets -1, not the starting code.
        std::int32_t ware = start;
        return ShowWareCatalog(context, false, false, ware) ? ware : -1;
    };
    // The print callback keeps a plain pointer to the form. It is stored in that same form, so it
    // must not be copied anywhere that outlives the window.
    TProviderReturnForm* f = &form;
    form.print = [f](bool internal) {
        // The template name and the built-in layout are chosen by the same flag and must stay a
        // pair.
        ShowReturnSetPrint(internal ? kProviderReturnInternalTemplate : kProviderReturnWaybillTemplate,
                           internal ? kProviderReturnInternalLayout : kProviderReturnWaybillLayout,
                           [f](const report::TReportTemplate& tmpl) {
                               // The editor is read at the moment of printing, so the report shows
                               // the window's current state, and the supplier is looked up by the
                               // code then in the header.
                               return PrepareProviderReturnReport(
                                   tmpl, f->Editor(), ReturnSupplierName(f->Editor().Hat().destProviderCode),
                                   ReturnOrgName());
                           });
    };
}

void WireWareSetWindow(const TProgramMenuContext& context, TAssembleWareSetForm& form)
{
    form.showWare = [context](std::int32_t ware, bool readOnly) {
        // A local copy, since the catalogue needs a variable to write to; whatever it leaves there
        // is dropped, because this callback only shows a ware.
        std::int32_t at = ware;
        ShowWareCatalog(context, readOnly, false, at);
    };
    form.pickWare = [](int mode) {
        data::TShopStorage* s = data::ShopStorageOrNull();
        // The mode number is passed on as text; without the storage the answer is -1, as if
        // nothing was picked.
        return s ? s->PickWareOrService(std::to_string(mode)) : -1;
    };
    form.print = [](TWareSetEditor& editor) {
        // Capturing the editor by reference is enough here, because the print helper calls this
        // function before it returns.
        ShowReturnSetPrint(kCookingDocTemplate, kCookingDocLayout, [&editor](const report::TReportTemplate& tmpl) {
            return PrepareCookingReport(tmpl, editor, EnableExtIdentifierUsage());
        });
    };
}

// Only supplies the steps; their order and the decision to go on belong to RunProviderReturn.
void RunReturnFromMenu(const TProgramMenuContext& context)
{
    TProviderReturnSteps steps;
    TDataServices* services = context.services;
    // Without data services there is nobody to ask, and the return is allowed.
    steps.allowed = [services] { return !services || services->IsAllowedToMakeProviderReturns(); };
    steps.pickReceipt = [](std::int32_t& receipt, std::int32_t& ware) {
        const std::optional<TIncomeDocChoice> choice = IncomeDocPicker().SelectIncomeDoc(1, receipt, ware);
        if (!choice) return false;
        receipt = choice->code;
        return true;
    };
    // The window answers whether it closed without OK.
    steps.createReturn = [](std::int32_t receipt, std::int32_t ware) { return !CreateProviderReturn(receipt, ware); };
    steps.showError = [](const std::string& text, const std::string& caption) {
        TQtExtIncomePrompts().Error(text, caption);
    };
    steps.log = [](const std::string& tag, const std::string& text) { core::Log(tag, text); };
    RunProviderReturn(steps);
}

}  // namespace

// Mixes two kinds of members: the option values and the main store flag are fixed when the
// environment is built, while the callbacks look up their answers at each call. A change of
// options therefore reaches the next environment, not one already handed out.
TProviderReturnEnv ProgramProviderReturnEnv(const TProgramMenuContext& context)
{
    TProviderReturnEnv env;
    env.checkReorganizingNeeded = [] { CheckMainReorganizingNeeded(); };
    env.vatUsage = VatUsage();
    env.perWareVat = EnableWareWithDiffVATInOneDoc();
    env.mainStore = context.data && context.data->IsMainStore();
    env.extIdentifierUsage = EnableExtIdentifierUsage();
    env.log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
    env.selectWares = [](std::int32_t receipt) { return SelectWares(receipt, QApplication::activeWindow()); };
    env.reorganizeOnConfirm = [] { OfferReposting(); };
    // Without services these three callbacks stay empty, so code using the environment has to
    // allow for that.
    if (TDataServices* services = context.services) {
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        env.inClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
        env.shiftStart = [services] {
            const TStationRelay relay = ReadStationRelay(services->Dbm());
            // The shift is read from the station database on each call; zero stands for no shift
            // record.
            return relay.Exists ? relay.StartTime : rtl::TDateTime(0.0);
        };
    }
    return env;
}

// Built the same way for ware sets: the identifier option is a snapshot, and the service callbacks
// are set only when services exist.
TWareSetEnv ProgramWareSetEnv(const TProgramMenuContext& context)
{
    TWareSetEnv env;
    env.checkReorganizingNeeded = [] { CheckMainReorganizingNeeded(); };
    env.extIdentifierUsage = EnableExtIdentifierUsage();
    env.log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
    if (TDataServices* services = context.services) {
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        env.addComplimentDocNo = [services](const std::string& n) { return services->AddComplimentDocNo(n); };
    }
    return env;
}

void RegisterReturnSetEntries(const TProgramMenuContext& context)
{
    SetProviderReturnEnvSource([context] { return ProgramProviderReturnEnv(context); });
    SetProviderReturnFormWiring([context](TProviderReturnForm& form) { WireReturnWindow(context, form); });
    SetWareSetEnvSource([context] { return ProgramWareSetEnv(context); });
    SetWareSetFormWiring([context](TAssembleWareSetForm& form) { WireWareSetWindow(context, form); });
    // Both viewer callbacks answer true whatever happens in the window, unlike the ware set
    // viewers below, which pass on the window's own answer.
    RegisterDocumentViewer(kProviderReturnKind, {[](std::int32_t code) {
                                                     ShowProviderReturn(code);
                                                     return true;
                                                 },
                                                 [](std::int32_t code) {
                                                     EditProviderReturn(code);
                                                     return true;
                                                 }});
    RegisterMenuEntry(TMenuItemId::ProviderReturn, [context] { RunReturnFromMenu(context); });
    // The supplier receipt's deletion takes its returns with it.
    SetProviderReturnDeleter([context](std::int32_t code, bool nested) {
        // The environment is built for each deletion, so the checks use the options and services
        // of that moment. The nested flag is handed on unchanged.
        DeleteProviderReturn(code, nested, ProgramProviderReturnEnv(context));
    });
    // Each callback captures k by value, because it runs long after the loop has ended. With k = 2
    // the third journal kind, PromoSetBreakUp and mode 2 are tied together.
    for (int k = 0; k < 3; ++k) {
        RegisterDocumentViewer(kWareSetJournalKinds[k],
                               {[k](std::int32_t code) { return ShowAssembleWareSetForm(code, true, k); },
                                [k](std::int32_t code) { return ShowAssembleWareSetForm(code, false, k); }});
        RegisterMenuEntry(kWareSetMenuItems[k], [k] { ShowAssembleWareSetForm(-1, false, k); });
        RegisterJournalDeleter(kWareSetJournalKinds[k], [context, k](std::int32_t code) {
            // The mode goes along with the code, so the deletion knows which of the three kinds of
            // document it handles.
            return DeleteAssembleWareSet(code, k, ProgramWareSetEnv(context));
        });
    }
}

// Clears the slots filled by the registration, including the window wirings and the receipt's
// deleter, which also hold context copies.
void UnregisterReturnSetEntries()
{
    SetProviderReturnEnvSource({});
    SetProviderReturnFormWiring({});
    SetWareSetEnvSource({});
    SetWareSetFormWiring({});
    RegisterDocumentViewer(kProviderReturnKind, {});
    RegisterMenuEntry(TMenuItemId::ProviderReturn, {});
    SetProviderReturnDeleter({});
    // Walks the same two arrays as the registration, so a kind added to them is cleared here too,
    // provided both loop bounds are raised.
    for (int k = 0; k < 3; ++k) {
        RegisterDocumentViewer(kWareSetJournalKinds[k], {});
        RegisterMenuEntry(kWareSetMenuItems[k], {});
        RegisterJournalDeleter(kWareSetJournalKinds[k], {});
    }
}

}  // namespace warehouse::editors
