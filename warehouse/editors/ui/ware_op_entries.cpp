// The write-off, posting and revaluation editors joining the running
// program: their viewers for journal kinds 1 to 3, the menu's "Операции"
// items, a revaluation from a template file, and the revaluation template
// files the supplier receipt hands to the other trade objects.
#include "warehouse/editors/ui/ware_op_entries.h"

#include "core/base/runtime/log.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/trade_doc.h"
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/catalog/ui/ware_labels_forms.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/receipt_links.h"
#include "warehouse/editors/ui/ware_op_forms.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse::editors {

namespace {

// The viewers below are registered under these numbers, and SaveDraftToFile gets the write-off and
// revaluation ones too, so a draft carries the same kind as the document it was made from.
constexpr int kReceptionJournalKind = 1;
constexpr int kWriteOffJournalKind = 2;
constexpr int kRevaluationJournalKind = 3;

// An empty Variant comes back both when there is no storage and when the select throws, so the
// conversion each caller applies settles the default. The column goes into the query text as it is
// given: pass a name written in the code, as the callers here do.
rtl::Variant WareOpConfigValue(const char* column)
{
    data::TShopStorage* s = data::ShopStorageOrNull();
    if (!s) return {};
    try {
        return s->SelectValue(std::string("select ") + column + " from TradeConfig");
    } catch (const std::exception&) {
        return {};
    }
}

bool WareOpConfigFlag(const char* column) { return data::BoolOf(WareOpConfigValue(column)); }

// Built anew for each revaluation environment and for each run of the receipt's template saver, so
// a change of the options reaches the next transfer without registering again.
TRevalTransferEnv ProgramTransferEnv(const TProgramMenuContext& context)
{
    TRevalTransferEnv env;
    env.mainStore = context.data && context.data->IsMainStore();
    env.ownTradeObject = data::TradeObjectID();
    env.useOfficeForDocExchange = WareOpConfigFlag("useOfficeForDocExchange");
    env.ioLongPath = data::TextOf(WareOpConfigValue("ioLongPath"));
    // The services are asked for the subfolder only when the exchange through the office is on;
    // otherwise the field keeps its default.
    if (context.services && env.useOfficeForDocExchange) env.outboxSubfolder = context.services->OutboxSubfolder();
    return env;
}

}  // namespace

// Plain fields are read once, here, and stay as they are for the life of the window, while the
// lambdas ask the program at the moment they are called. The lambdas hold the context by value, so
// they may outlive the reference passed in, but not the objects the context points to.
TWareOpEnv ProgramWareOpEnv(const TProgramMenuContext& context)
{
    TWareOpEnv env;
    env.mainStore = context.data && context.data->IsMainStore();
    env.controlExpirationDates = ControlExpirationDates();
    env.printCostPrices = WareOpConfigFlag("movBPLast");
    env.numReadOnly = WareOpConfigFlag("numReadOnly");
    env.ownTradeObject = data::TradeObjectID();
    env.log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
    env.reorganizeOnConfirm = [] { OfferReposting(); };
    env.selectPeriodByRelay = [](rtl::TDateTime& start, rtl::TDateTime& end) {
        return StockWindows().SelectPeriodByRelay(start, end, true);
    };
    // Services have no stock to write off or post.
    env.pickFromCatalogue = [context](std::int32_t currentWare, bool readOnly) -> std::int32_t {
        // The catalogue opens on the current ware and writes the choice over it. Closing it
        // without a choice gives -1, so the old code is not taken for a new pick.
        std::int32_t ware = currentWare;
        return ShowWareCatalog(context, readOnly, false, ware) ? ware : -1;
    };
    env.selectTemplate = [context](std::string& file) { return SelectTemplate(context, file); };
    // Without services these members keep the defaults of TWareOpEnv, which is why the form tests
    // a callback or an optional caption before using it.
    if (TDataServices* services = context.services) {
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        // A snapshot taken as the window opens, unlike relayInProgress above it, which asks again
        // on each call.
        env.shiftOpen = services->RelayInProgress();
        env.inClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
        env.addComplimentDocNo = [services](const std::string& n) { return services->AddComplimentDocNo(n); };
        env.complimentDocNoCaption = services->ComplimentDocNoCaption();
        // A borrowed address: the database belongs to what Dbm() returns, so the environment must
        // not be used after the services are gone.
        env.historyDatabase = &services->Dbm().FireDB();
        env.saveDraftFile = [services](const std::vector<std::string>& lines) {
            std::string file;
            // The third argument is the auto-save flag, as the revaluation's call shows; a
            // write-off draft passes false. The file name is returned through the last argument
            // and stays empty if nothing is put there.
            services->SaveDraftToFile(lines, kWriteOffJournalKind, false, file);
            return file;
        };
        env.findWareByBarcode = [services](const std::string& barcode) {
            const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
            return std::make_pair(w.Code, w.Several);
        };
    }
    return env;
}

// Works as ProgramWareOpEnv does, with options as a snapshot and actions as callbacks, and adds
// what only a revaluation needs: the transfer settings, labels and auto-saving.
TRevalEnv ProgramRevalEnv(const TProgramMenuContext& context)
{
    TRevalEnv env;
    env.transfer = ProgramTransferEnv(context);
    env.changingPriceOnlyBigWay = WareOpConfigFlag("ChangingPriceOnlyBigWay");
    env.autocreateRevalTemp = AutocreateRevalTemp();
    env.printLabels = [context](int style, bool barcodes, const std::vector<TRevalLine>& lines) {
        std::vector<TLabelSourceRow> rows;
        // Lines without a ware, marked by a negative code, give no label, and if no row is left
        // the printing is not started.
        for (const TRevalLine& line : lines) {
            if (line.wareCode < 0)
                continue;
            TLabelSourceRow row;
            row.code = line.wareCode;
            row.name = line.wareName;
            row.price = rtl::Currency::FromDouble(line.PriceForLabel());
            // A label per whole unit of the amount, as the catalogue counts them.
            row.quantity = static_cast<std::int32_t>(line.amount);
            rows.push_back(std::move(row));
        }
        if (!rows.empty())
            PrintLabels(LabelsPrintContextOf(context), style, barcodes, std::move(rows), LabelsPrintPortsOf(context),
                        context.owner ? context.owner() : nullptr);
    };
    env.showWareCatalog = [context](std::int32_t currentWare, bool readOnly, std::int32_t& ware,
                                    std::int32_t& group) {
        // Both results have a value before the call: the current ware as the starting point and -1
        // for no group.
        ware = currentWare;
        group = -1;
        return ShowWareCatalog(context, readOnly, true, ware, group);
    };
    env.defExtra = data::DoubleOf(WareOpConfigValue("defExtra"));
    env.defRoundValue = data::DoubleOf(WareOpConfigValue("defRoundValue"));
    // Whole minutes only: 2.9 becomes 2. A result of 0 or less leaves the form's auto-save timer
    // off.
    env.autoSaveMinutes = static_cast<int>(data::DoubleOf(WareOpConfigValue("Autosave_Time")));
    env.selectTemplate = [context](std::string& file) { return SelectTemplate(context, file); };
    env.log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
    if (TDataServices* services = context.services) {
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        env.inClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
        env.saveDraftFile = [services](const std::vector<std::string>& lines, bool autoSave) {
            std::string file;
            services->SaveDraftToFile(lines, kRevaluationJournalKind, autoSave, file);
            return file;
        };
        env.deleteAutoSaves = [services] { services->DeleteAutoSaves(); };
        env.findWareByBarcode = [services](const std::string& barcode) {
            const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
            return std::make_pair(w.Code, w.Several);
        };
    }
    return env;
}

// The sources hold a copy of the context and are called for each window opened, so every new
// editor reads the current options. UnregisterWareOpEntries must run before the context's objects
// go.
void RegisterWareOpEntries(const TProgramMenuContext& context)
{
    SetWareOpEnvSource([context] { return ProgramWareOpEnv(context); });
    SetRevalEnvSource([context] { return ProgramRevalEnv(context); });
    // The first function of the pair opens the document read-only, the second for editing. A
    // revaluation gets only the first, since ShowRevaluation makes its editor read-only.
    RegisterDocumentViewer(kReceptionJournalKind, {[](std::int32_t code) { return ShowReception(code, true); },
                                                   [](std::int32_t code) { return ShowReception(code, false); }});
    RegisterDocumentViewer(kWriteOffJournalKind, {[](std::int32_t code) { return ShowWriteOff(code, true); },
                                                  [](std::int32_t code) { return ShowWriteOff(code, false); }});
    RegisterDocumentViewer(kRevaluationJournalKind, {[](std::int32_t code) { return ShowRevaluation(code); }, {}});
    RegisterMenuEntry(TMenuItemId::WareWriteOff, [] { CreateWareOp(TWareOpKind::WriteOff); });
    RegisterMenuEntry(TMenuItemId::WareReception, [] { CreateWareOp(TWareOpKind::Reception); });
    RegisterMenuEntry(TMenuItemId::Revaluation, [] { CreateRevaluationWindow(""); });
    // The supplier receipt's revaluation template for the transfers: every other object.
    SetTransferTemplateSaver([context](const data::TRevaluationTradeDoc* templ) {
        // A failure is logged and goes no further, so the receipt that called the saver can finish
        // its own work.
        try {
            editors::SaveRevaluationForTransfer(templ, nullptr, ProgramTransferEnv(context));
        } catch (const std::exception& e) {
            core::Log("APP", std::string("Не удалось записать шаблоны переоценки: ") + e.what());
        }
    });
}

// Puts an empty value in place of everything RegisterWareOpEntries set, so no lambda with a copy
// of the context is left. A window opened by a direct call afterwards works with a default
// environment.
void UnregisterWareOpEntries()
{
    SetWareOpEnvSource({});
    SetRevalEnvSource({});
    for (const int kind : {kReceptionJournalKind, kWriteOffJournalKind, kRevaluationJournalKind})
        RegisterDocumentViewer(kind, {});
    RegisterMenuEntry(TMenuItemId::WareWriteOff, {});
    RegisterMenuEntry(TMenuItemId::WareReception, {});
    RegisterMenuEntry(TMenuItemId::Revaluation, {});
    SetTransferTemplateSaver({});
}

}  // namespace warehouse::editors
