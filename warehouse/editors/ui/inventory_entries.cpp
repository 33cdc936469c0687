/*
 * Connects the stock count editor to the running program. Registration hands the editor a function
 * that builds its environment, and the editor calls it again for each window it opens, so options
 * are read at opening time and not at program start. Journal kind 0 ties together the document
 * viewer, the drafts and the barcode picking. The environment is a mix of plain values read at
 * once and callbacks that run later, while the window is open, so the program objects they capture
 * must still be alive then. Unregistering puts empty handlers into the same slots.
 */
#include "warehouse/editors/ui/inventory_entries.h"

#include <QApplication>
#include <QFileDialog>

#include "core/base/runtime/log.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/catalog/ui/ware_labels_forms.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/inventory_form.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/editors/ui/receipt_links.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"

namespace warehouse::editors {

namespace {

constexpr int kInventoryJournalKind = 0;

// Gives an empty variant both when no shop storage is open and when the query throws, so a missing
// column counts as an unset option and the editor still opens. The column name goes into the SQL
// text as it is, so pass a fixed name from the code.
rtl::Variant InventoryConfigValue(const char* column)
{
    data::TShopStorage* s = data::ShopStorageOrNull();
    if (!s) return {};
    try {
        return s->SelectValue(std::string("select ") + column + " from TradeConfig");
    } catch (const std::exception&) {
        return {};
    }
}

bool InventoryConfigFlag(const char* column) { return data::BoolOf(InventoryConfigValue(column)); }

}  // namespace

TInventoryEnv ProgramInventoryEnv(const TProgramMenuContext& context)
{
    TInventoryEnv env;
    env.checkReorganizingNeeded = [] { CheckMainReorganizingNeeded(); };
    // Without a data module the program counts as not being the main store.
    env.mainStore = context.data && context.data->IsMainStore();
    env.revalDuringInventory = RevalDuringInventory();
    env.enableExtIdentifier = EnableExtIdentifierUsage();
    env.numReadOnly = InventoryConfigFlag("numReadOnly");
    env.printCostPrices = InventoryConfigFlag("movBPLast");
    env.ownTradeObject = data::TradeObjectID();
    // The cast drops the fraction, so 7.9 becomes 7 and 0.5 becomes 0. The form starts its
    // auto-save timer for values above zero, so 0.5 turns auto-saving off.
    env.autoSaveMinutes = static_cast<int>(data::DoubleOf(InventoryConfigValue("Autosave_Time")));
    // The transfer settings copy two values set above, so these lines must stay below them.
    env.transfer.mainStore = env.mainStore;
    env.transfer.ownTradeObject = env.ownTradeObject;
    env.transfer.useOfficeForDocExchange = InventoryConfigFlag("useOfficeForDocExchange");
    env.transfer.ioLongPath = data::TextOf(InventoryConfigValue("ioLongPath"));
    env.log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
    env.reorganizeOnConfirm = [] { OfferReposting(); };
    env.chooseImportFile = [](bool isText) {
        const QString filter = isText ? "Файлы txt (*.txt);;Файлы csv (*.csv)" : "Файлы Excel (*.xls *.xlsx);;Все файлы (*)";
        return QFileDialog::getOpenFileName(QApplication::activeWindow(), "Выберите файл для импорта", {}, filter)
            .toStdString();
    };
    // Returns -1 when no ware was picked and then leaves quantity as the caller had it. On success
    // quantity becomes the multiplier: a barcode standing for a pack of 6 gives 6.
    env.pickMultiBarcodeWare = [](const std::string& barcode, double& quantity) {
        std::int32_t ware = -1;
        double multiplier = 1;
        if (!PickMultBarcodeWare(barcode, ware, multiplier, kInventoryJournalKind, false)) return -1;
        quantity = multiplier;
        return ware;
    };
    // The context is captured by value because this callback runs long after the function has
    // returned. An empty list opens no label printing.
    env.printLabels = [context](int style, bool barcodes, const std::vector<TInventoryLabelRow>& lines) {
        std::vector<TLabelSourceRow> rows;
        for (const TInventoryLabelRow& line : lines) {
            TLabelSourceRow row;
            row.code = line.wareCode;
            row.name = line.wareName;
            row.price = rtl::Currency::FromDouble(line.retailPrice);
            row.quantity = line.count;
            rows.push_back(std::move(row));
        }
        if (!rows.empty())
            PrintLabels(LabelsPrintContextOf(context), style, barcodes, std::move(rows), LabelsPrintPortsOf(context),
                        QApplication::activeWindow());
    };
    env.showWareCatalog = [context](std::int32_t ware, bool readOnly) {
        std::int32_t chosen = ware;
        return ShowWareCatalog(context, readOnly, false, chosen) ? chosen : -1;
    };
    // Everything in this block needs the data services. Without them these callbacks keep their
    // default state, so code that uses them has to test them first, as the form does with
    // deleteAutoSaves.
    if (TDataServices* services = context.services) {
        env.mayDeleteAutomaticLines = services->IsAdmin() || services->IsAllowedToDeleteInventory();
        // Depends on useOfficeForDocExchange having been read above.
        if (env.transfer.useOfficeForDocExchange)
            env.transfer.outboxSubfolder = services->OutboxSubfolder();
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        env.inClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
        // The last argument is left untouched; the result is whatever file name SaveDraftToFile
        // puts into the string, or an empty string if it puts none.
        env.saveDraftFile = [services](const std::vector<std::string>& lines, bool autoSave, bool&) {
            std::string file;
            services->SaveDraftToFile(lines, kInventoryJournalKind, autoSave, file);
            return file;
        };
        env.draftsPath = [services] { return services->GetDraftsPath(); };
        env.deleteAutoSaves = [services] { services->DeleteAutoSaves(); };
        env.selectDraft = [services]() -> std::string {
            TDraftsForm form(PathWithSeparator(services->GetDraftsPath()), false, true, QApplication::activeWindow());
            if (form.exec() != QDialog::Accepted) return {};
            return form.Chosen();
        };
        env.findWareByBarcode = [services](const std::string& barcode) {
            const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
            return TInventoryScanWare{w.Code, w.Several, w.Multiplier};
        };
        // With no station relay recorded the start is the zero date, which precedes present-day
        // documents.
        env.shiftStart = [services] {
            const TStationRelay relay = ReadStationRelay(services->Dbm());
            return relay.Exists ? relay.StartTime : rtl::TDateTime(0.0);
        };
        env.selectGroup = [services] {
            return SelectGroupCode(services->Dbm(), -1, "Выберите группу товаров", QApplication::activeWindow());
        };
    }
    return env;
}

void RegisterInventoryEntries(const TProgramMenuContext& context)
{
    SetInventoryEnvSource([context] { return ProgramInventoryEnv(context); });
    // The first function opens the document for viewing, the second for editing.
    RegisterDocumentViewer(kInventoryJournalKind, {[](std::int32_t code) { return ShowInventory(code, true); },
                                                   [](std::int32_t code) { return ShowInventory(code, false); }});
    // An empty file name makes the editor start a new document instead of loading a draft.
    RegisterMenuEntry(TMenuItemId::Inventory, [] { ShowInventory(std::string()); });
    SetNegativeStockCounter([](const std::vector<std::int32_t>& wares) { ShowInventoryOfWares(wares); });
}

void UnregisterInventoryEntries()
{
    // With an empty source, an editor opened later gets a default environment; windows already
    // open keep the one they were given.
    SetInventoryEnvSource({});
    RegisterDocumentViewer(kInventoryJournalKind, {});
    RegisterMenuEntry(TMenuItemId::Inventory, {});
    SetNegativeStockCounter({});
}

}  // namespace warehouse::editors
