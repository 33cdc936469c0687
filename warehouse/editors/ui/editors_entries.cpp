/*
 * Connects the editor windows to the rest of the warehouse program: options from TradeConfig and
 * the data services are packed into one environment per kind of window, and viewers, menu entries
 * and the room object are registered over them. RegisterEditorsEntries stores the menu context
 * first, because the room's methods and the draft handling build their environments from that
 * shared copy. The registered handlers build a new environment when a window is opened, so changed
 * settings reach the next window. The environments hold plain pointers to the services and the
 * shop storage, which therefore have to outlive the registration and the open windows.
 */
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/catalog/ui/ware_labels_forms.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "warehouse/documents/ui/doc_journal_window.h"
#include "warehouse/documents/ui/journal_entries.h"
#include "warehouse/editors/ui/editors_entries.h"

#include <QApplication>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/editors/ui/ext_income_form.h"
#include "warehouse/editors/ui/income_pickers.h"
#include "warehouse/editors/ui/int_income_form.h"
#include "warehouse/editors/ui/inventory_entries.h"
#include "warehouse/editors/ui/inventory_form.h"
#include "warehouse/editors/ui/movement_form.h"
#include "warehouse/editors/ui/request_form.h"
#include "warehouse/editors/ui/return_set_entries.h"
#include "warehouse/editors/ui/receipt_forms.h"
#include "warehouse/editors/ui/reserve_cashless_entries.h"
#include "warehouse/editors/ui/ware_op_entries.h"
#include "warehouse/editors/ui/ware_op_forms.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/skladar_options.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/menu_entries.h"

namespace warehouse::editors {

namespace {

// One TradeConfig value; Null when the column is not there (an older
// database) or the row is missing.
rtl::Variant TradeConfigValue(const char* column)
{
    data::TShopStorage* s = data::ShopStorageOrNull();
    if (!s) return {};
    try {
        // The column name is pasted into the statement as text and not bound, so it has to be a
        // fixed name from the code, as it is in the calls below.
        return s->SelectValue(std::string("select ") + column + " from TradeConfig");
    } catch (const std::exception&) {
        // A query that fails for some other reason ends here too, and the option then looks unset.
        return {};
    }
}

std::optional<double> ConfigNumber(const char* column)
{
    const rtl::Variant v = TradeConfigValue(column);
    // No value is kept apart from a stored 0: a defExtra of 0 arrives as a markup of 0, while a
    // Null one leaves the markup unset.
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    return data::DoubleOf(v);
}

bool ConfigFlag(const char* column) { return data::BoolOf(TradeConfigValue(column)); }

// The station's shift and the closed period, as the data services see them.
TSaveChecks ProgramSaveChecks(TDataServices& services)
{
    // Both checks ask the services when they are called, so a shift opened or closed while the
    // window is up counts at that moment. They hold a reference, so services must outlive the
    // returned object.
    TSaveChecks checks;
    checks.relayInProgress = [&services] { return services.RelayInProgress(); };
    checks.inClosedPeriod = [&services](rtl::TDateTime t) { return services.IsDateTimeInClosedPeriod(t); };
    return checks;
}

TEditorsRoom& Room()
{
    // Created at the first call and kept at one address for the whole run, which lets
    // UnregisterEditorsEntries tell by address whether this room is the one installed.
    static TEditorsRoom room;
    return room;
}

// The context the room was registered with: the editors the main window
// and the drafts browser open read the program's options through it.
TProgramMenuContext& RoomContext()
{
    // Empty until RegisterEditorsEntries fills it and again after UnregisterEditorsEntries, so
    // readers must be ready for null services and data.
    static TProgramMenuContext context;
    return context;
}

}  // namespace

bool SelectTemplate(const TProgramMenuContext& context, std::string& file)
{
    const std::string folder = context.services ? PathWithSeparator(context.services->GetDraftsPath()) : std::string();
    TDraftsForm form(folder, false, true, QApplication::activeWindow());
    // A cancelled dialog leaves file as the caller passed it. An accepted one overwrites it, and
    // an empty choice still counts as no selection.
    if (form.exec() != QDialog::Accepted) return false;
    file = form.Chosen();
    return !file.empty();
}

namespace {

// The transfer editor filled from a request file, shown when it loaded.
bool OpenMovementFromRequest(const std::string& file)
{
    // No stored document is opened: -1 goes in place of a code and the content comes from the
    // request file. If the file does not load, the window is never shown.
    TMovementForm form(-1, ProgramMovementEnv(RoomContext()), QApplication::activeWindow());
    if (!form.FillFromRequestFile(file)) return false;
    form.exec();
    return true;
}

void OpenDraftEditor(TDraftAction action, const std::string& file)
{
    // An action outside this chain does nothing, and the results of the openers are dropped, so
    // the drafts browser does not learn whether an editor really opened.
    if (action == TDraftAction::ExternalIncome) CreateExternalIncomeFromTemplate(file);
    else if (action == TDraftAction::Revaluation) DocumentEditors().OpenRevalFromTemplate(file);
    else if (action == TDraftAction::WriteOff) ShowWriteOffDraft(file);
    else if (action == TDraftAction::InternalIncome) {
        // Splits the path at the last slash of either kind and keeps the slash with the folder:
        // d:/in/r1.txt has it at index 5 and gives d:/in/ and r1.txt. A bare file name gives an
        // empty folder.
        const std::size_t cut = file.find_last_of("/\\");
        DocumentEditors().OpenInternalIncomeFromTemplate(cut == std::string::npos ? std::string() : file.substr(0, cut + 1),
                                                         cut == std::string::npos ? file : file.substr(cut + 1));
    } else if (action == TDraftAction::Movement)
        OpenMovementFromRequest(file);
}

}  // namespace

bool TEditorsRoom::SelectTemplateFromFolder(const std::string& folder)
{
    // The result says only that the browser was shown: closing it without opening a draft returns
    // true as well.
    TDraftsForm form(folder, true, false, QApplication::activeWindow());
    form.externalIncomingsDisabled = DisableExternalWareIncomings();
    form.openEditor = OpenDraftEditor;
    form.log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
    form.exec();
    return true;
}

bool TEditorsRoom::OpenRevalFromTemplate(const std::string& file) { return CreateRevaluationWindow(file); }

bool TEditorsRoom::OpenComingFromTemplate(const std::string& file) { return CreateExternalIncomeFromTemplate(file); }

// The namespace qualifier is needed: inside the class the plain name finds this method first, and
// the call would recurse without end.
bool TEditorsRoom::ShowInventory(const std::string& file) { return editors::ShowInventory(file); }

bool TEditorsRoom::OpenAutoSaved(TAutoSaveKind kind, const std::string& file)
{
    // Unlike a template, an autosaved revaluation goes through OpenRevaluationDraft and not
    // CreateRevaluationWindow. A kind other than the three named here returns false with nothing
    // opened.
    if (kind == TAutoSaveKind::Inventory) return editors::ShowInventory(file);
    if (kind == TAutoSaveKind::Revaluation) return OpenRevaluationDraft(file);
    if (kind != TAutoSaveKind::ExternalIncome) return false;
    return CreateExternalIncomeFromTemplate(file);
}

bool TEditorsRoom::OpenInternalIncomeFromTemplate(const std::string& folder, const std::string& fileName)
{
    TInternalIncomeForm form(-1, ProgramIntIncomeEnv(RoomContext()), QApplication::activeWindow());
    // A receipt that does not load returns false before the window appears. After a successful
    // load the result is true however the user closes the window.
    if (!form.LoadDoc(folder, fileName)) return false;
    form.exec();
    return true;
}

bool TEditorsRoom::ShowInternalIncome()
{
    editors::ShowInternalIncome(-1, ProgramIntIncomeEnv(RoomContext()));
    return true;
}

std::optional<TDeletedIntComing> TEditorsRoom::ReadDeletedIntComing(const std::string& noticeFile,
                                                                    std::int32_t receiptCode)
{
    return ReadWithdrawnReceipt(noticeFile, receiptCode);
}

void TEditorsRoom::DeleteIntComing(std::int32_t receiptCode) { DeleteWithdrawnReceipt(receiptCode); }

bool TEditorsRoom::ShowPeriodClosing()
{
    // The documents room's form, as the menu's "Закрытие периода" opens it.
    const TMenuEntry closing = MenuEntry(TMenuItemId::ClosePeriod);
    // The entry is looked up at the time of the call, so false here means that no handler is
    // registered at this moment.
    if (!closing) return false;
    closing();
    return true;
}

void OfferReposting()
{
    // The hook of the journal host is optional and is tested at each call. When it is set it runs
    // alone, otherwise the general check takes its place.
    if (JournalHost().ReorganizeAndChangeRestsOnConfirm)
        JournalHost().ReorganizeAndChangeRestsOnConfirm();
    else
        CheckMainReorganizingNeeded();
}

TExtIncomeEnv ProgramExtIncomeEnv(const TProgramMenuContext& context)
{
    // Plain fields are read once here and stay fixed for the life of the environment, while the
    // function fields ask their source when called. A setting changed under an open window
    // therefore shows up only through the functions.
    TExtIncomeEnv env;
    env.checkReorganizingNeeded = [] { CheckMainReorganizingNeeded(); };
    env.reorganizeOnConfirm = [] { OfferReposting(); };
    env.vatUsage = VatUsage();
    env.perWareVat = EnableWareWithDiffVATInOneDoc();
    env.useNDS = ConfigFlag("useNDS");
    env.defNDS = ConfigNumber("defNDS").value_or(0);
    env.mainStore = context.data && context.data->IsMainStore();
    // Both permissions are needed: either one switched off makes the retail price read-only.
    env.retailPriceEditable = AllowWareRetailPriceChange() && AllowExternalIncomePricing();
    env.controlExpirationDates = ControlExpirationDates();
    env.changingPriceOnlyBigWay = ConfigFlag("ChangingPriceOnlyBigWay");
    env.denyWithoutPricing = ConfigFlag("DenyWarecomingWithoutPricing");
    env.autocreateRevalTemp = AutocreateRevalTemp();
    env.disableExternalIncomings = DisableExternalWareIncomings();
    env.allowAlcoWares = AllowAlcoWares();
    env.enableExtIdentifierUsage = EnableExtIdentifierUsage();
    env.numReadOnly = ConfigFlag("numReadOnly");
    env.providerOrderByName = ProviderOrderByName();
    // The cast drops fractions, so 2.5 becomes 2 minutes, and an unset option gives 0.
    env.autoSaveMinutes = static_cast<int>(ConfigNumber("Autosave_Time").value_or(0));
    env.ownTradeObject = data::TradeObjectID();
    env.pricing.markup = ConfigNumber("defExtra");
    env.pricing.round = ConfigNumber("defRoundValue");
    // Markup and round above take the optional as it is, but a cast to int needs a value. When the
    // option is unset the field keeps its default, and a stored 5.9 becomes 5.
    if (auto v = ConfigNumber("DefRoundWithinTenValue")) env.pricing.roundWithinTen = static_cast<int>(*v);
    if (auto v = ConfigNumber("DefLowerRangeRoundingWithinTen"))
        env.pricing.lowerRangeWithinTen = static_cast<int>(*v);
    env.pricing.manualEdit = ConfigFlag("AllowWaregroupExtraManualEdit");
    // The context is captured by value because the environment outlives this call's reference. The
    // owner window is asked for at printing time, so the dialog gets the parent that is current
    // then.
    env.printLabels = [context](int style, bool barcodes, db::TDataSet& lines) {
        PrintLabels(LabelsPrintContextOf(context), style, barcodes, lines, "wareCode", "wareName", "retailPrice",
                    "incomeQuantity", LabelsPrintPortsOf(context), context.owner ? context.owner() : nullptr);
    };
    // These hooks need the services. Without them the fields stay empty, and calling an empty
    // std::function throws, so users of the environment have to test them first.
    if (TDataServices* services = context.services) {
        env.relayInProgress = [services] { return services->RelayInProgress(); };
        env.inClosedPeriod = [services](rtl::TDateTime t) { return services->IsDateTimeInClosedPeriod(t); };
        env.addComplimentDocNo = [services](const std::string& n) { return services->AddComplimentDocNo(n); };
        env.complimentDocNoCaption = services->ComplimentDocNoCaption();
        // SaveDraftToFile hands the file name back through its last argument, and the hook turns
        // that into its return value.
        env.saveDraftFile = [services](const std::vector<std::string>& lines, bool autoSave) {
            std::string file;
            services->SaveDraftToFile(lines, kExtIncomeKind, autoSave, file);
            return file;
        };
        env.saveRevalDraftFile = [services](const std::vector<std::string>& lines, const std::string& name) {
            std::string file;
            services->SaveDraftToFile(lines, name, false, file);
            return file;
        };
        env.deleteAutoSaves = [services] { services->DeleteAutoSaves(); };
    }
    env.log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
    if (context.data && context.data->ShopStorage()) {
        data::TWarehouseShopStorage* shop = context.data->ShopStorage();
        // Takes two lookups: the ware gives its group code, and the group code gives the local
        // extra.
        env.localGroupExtra = [shop](std::int32_t ware) {
            return shop->GetWareLocalGroupExtraByGroupCode(shop->GetWareGroupCode(ware));
        };
        // Only a positive status counts as set, so zero and negative answers both mean no.
        env.notAutoChangePrice = [shop](std::int32_t ware) { return shop->GetNotAutoChangePriceStatusOfWare(ware) > 0; };
        env.groupDemandsExpiry = [shop](std::int32_t ware) {
            return shop->GetGroupExpiryDateControlStatusOfWare(ware) > 0;
        };
    }
    if (TDataServices* services = context.services) {
        // The shift is read from the database on each call, not when the environment is built.
        // With no shift on record the answer is the zero moment, which callers have to tell from a
        // real start.
        env.shiftStart = [services] {
            const TStationRelay relay = ReadStationRelay(services->Dbm());
            return relay.Exists ? relay.StartTime : rtl::TDateTime(0.0);
        };
        // An importer of -1 means that the manufacturer is named instead, and its number is a
        // contractor ID used directly. Any other importer is a provider code that needs the join
        // to reach its contractor: (-1, 17) looks up contractor 17, while (5, 17) looks up
        // provider 5 and ignores 17. No matching row gives an empty name.
        env.importerName = [services](std::int32_t importer, std::int32_t manufacturer) {
            const db::TDeskRows rows =
                importer == -1
                    ? services->Dbm().AFSDB().Query("SELECT \"Name\" FROM \"Contractors\" WHERE \"ID\" = ?",
                                                    {rtl::Variant(manufacturer)})
                    : services->Dbm().AFSDB().Query(
                          "SELECT c.\"Name\" FROM \"Providers\" p JOIN \"Contractors\" c ON c.\"ID\" = "
                          "p.\"ContractorID\" WHERE p.\"ProviderCode\" = ?",
                          {rtl::Variant(importer)});
            return rows.Rows.empty() ? std::string() : data::TextOf(rows.Rows[0][0]);
        };
    }
    // The ware code counts only when the pick returned true, and otherwise the answer is -1. The
    // multiplier is required by the call but is not passed on.
    env.pickMultiBarcodeWare = [](const std::string& barcode) {
        std::int32_t ware = -1;
        double multiplier = 1;
        return PickMultBarcodeWare(barcode, ware, multiplier, kExtIncomeKind, false) ? ware : -1;
    };
    env.selectTemplate = [context](std::string& file) { return SelectTemplate(context, file); };
    return env;
}

// The receipt picker with the suppliers of the station database.
static void RegisterIncomeDocPickerFor(const TProgramMenuContext& context)
{
    // Only the pointer is captured, and the query runs each time the picker asks for suppliers, so
    // a newly added one appears without registering again. Without services the list is empty.
    TDataServices* services = context.services;
    RegisterIncomeDocPicker([services]() {
        std::vector<std::pair<std::int32_t, std::string>> out;
        if (!services) return out;
        const db::TDeskRows rows = services->Dbm().AFSDB().Query(
            "SELECT p.\"ProviderCode\", c.\"Name\" FROM \"Providers\" p INNER JOIN \"Contractors\" c ON "
            "(c.\"ID\" = p.\"ContractorID\") ORDER BY c.\"Name\"");
        for (const auto& r : rows.Rows) out.emplace_back(data::IntOf(r[0]), data::TextOf(r[1]));
        return out;
    });
}

// The transfer's and the receipt's labels: a label per whole unit of each
// line's quantity at its retail price.
static std::function<void(int, bool, const std::vector<TMovedPrintLine>&)> MovedLabelsPrinter(
    const TProgramMenuContext& context)
{
    return [context](int style, bool barcodes, const std::vector<TMovedPrintLine>& lines) {
        std::vector<TLabelSourceRow> rows;
        for (const TMovedPrintLine& line : lines) {
            TLabelSourceRow row;
            row.code = line.wareCode;
            row.name = line.name;
            row.price = rtl::Currency::FromDouble(line.retailPrice);
            // The cast cuts the fraction off: 2.7 gives 2 labels, and 0.5 gives a row with
            // quantity 0, which is still passed on.
            row.quantity = static_cast<std::int32_t>(line.quantity);
            rows.push_back(std::move(row));
        }
        // With no lines at all the label printing is not started.
        if (!rows.empty())
            PrintLabels(LabelsPrintContextOf(context), style, barcodes, std::move(rows), LabelsPrintPortsOf(context),
                        context.owner ? context.owner() : nullptr);
    };
}

// The request window's options and folders from the program's settings.
static TRequestWindowEnv ProgramRequestEnv(const TProgramMenuContext& context)
{
    TRequestWindowEnv env;
    env.now = [] { return rtl::Now(); };
    env.ownObject = data::TradeObjectID();
    env.autocreateFile = AutocreateRequestFileOnSave();
    env.numReadOnly = ConfigFlag("numReadOnly");
    TDataServices* services = context.services;
    // A local copy, because the lambda below needs the number after env has been returned from
    // this function.
    const std::int32_t own = env.ownObject;
    // Exchange settings are read again for each receiver asked about, so an edited folder is used
    // at the next call. Without services a default-built set is returned.
    env.folders = [services, own](std::int32_t receiver) {
        if (!services) return TExchangeSettings{};
        return ExchangeSettingsFor(ReadExchangeSettings(services->Dbm(), own), receiver, std::string());
    };
    // An administrator is exempt from the ban on changing requests. Without services there is no
    // restriction.
    env.restricted = services && services->IsNotAllowedToModifyRequest() && !services->IsAdmin();
    env.receiptsDisabled = DisableExternalWareIncomings();
    if (context.data && context.data->ShopStorage()) {
        data::TWarehouseShopStorage* shop = context.data->ShopStorage();
        env.planningPeriod = [shop](std::int32_t provider) { return shop->GetProviderPlanningPeriod(provider, 2); };
    }
    // The main store may receive at any time, another store only during an open shift. This is
    // settled when the environment is built, so a shift opened later counts from the next window
    // on.
    env.receiptAllowed = (context.data && context.data->IsMainStore()) || (services && services->RelayInProgress());
    // Only contractors marked as ware providers are offered here, unlike the supplier list of the
    // receipt picker, which has no such condition.
    env.providers = [services] {
        std::vector<std::pair<std::int32_t, std::string>> out;
        if (!services) return out;
        const db::TDeskRows rows = services->Dbm().AFSDB().Query(
            "SELECT p.\"ProviderCode\", c.\"Name\" FROM \"Providers\" p INNER JOIN \"Contractors\" c ON "
            "(c.\"ID\" = p.\"ContractorID\") WHERE p.\"IsWareProvider\" = 1 ORDER BY c.\"Name\"");
        for (const auto& r : rows.Rows) out.emplace_back(data::IntOf(r[0]), data::TextOf(r[1]));
        return out;
    };
    // The lookup by code does not test IsWareProvider, so a request whose provider has left the
    // list above still gets its name and address. An unknown code gives nullopt.
    env.provider = [services](std::int32_t code) -> std::optional<TProviderContractor> {
        if (!services) return std::nullopt;
        const db::TDeskRows rows = services->Dbm().AFSDB().Query(
            "SELECT c.\"Name\", c.\"FullName\", c.\"Address\" FROM \"Providers\" p INNER JOIN \"Contractors\" c "
            "ON (c.\"ID\" = p.\"ContractorID\") WHERE p.\"ProviderCode\" = ?",
            {code});
        if (rows.Rows.empty()) return std::nullopt;
        return TProviderContractor{data::TextOf(rows.Rows[0][0]), data::TextOf(rows.Rows[0][1]),
                                   data::TextOf(rows.Rows[0][2])};
    };
    env.providerComings = [context](std::int32_t provider, rtl::TDateTime from, rtl::TDateTime to) {
        ShowProviderWareComingsDocJournal(JournalWindowContext(context), provider, from, to,
                                          QApplication::activeWindow());
    };
    // The save checks take a reference to the services, so they can be set only when the pointer
    // is not null.
    if (services) {
        env.saveChecks = ProgramSaveChecks(*services);
        env.pickWare = [services]() -> std::int32_t {
            const std::vector<std::int32_t> picked =
                warehouse::SelectWares(services->Dbm(), 0, true, false, -1, QApplication::activeWindow());
            // The selector returns a list, but one request line takes one ware, so the first is
            // used. An empty list becomes -1, meaning none chosen.
            return picked.empty() ? -1 : picked.front();
        };
        env.findWareByBarcode = [services](const std::string& barcode) {
            // The pair carries the ware code first and then the mark that the barcode belongs to
            // several wares.
            const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
            return std::make_pair(w.Code, w.Several);
        };
    }
    return env;
}

// The transfer window's options and folders from the program's settings.
TMovementWindowEnv ProgramMovementEnv(const TProgramMenuContext& context)
{
    TMovementWindowEnv env;
    env.now = [] { return rtl::Now(); };
    env.ownObject = data::TradeObjectID();
    TDataServices* services = context.services;
    const std::int32_t own = env.ownObject;
    env.folders = [services, own](std::int32_t receiver) {
        if (!services) return TExchangeSettings{};
        return ExchangeSettingsFor(ReadExchangeSettings(services->Dbm(), own), receiver, std::string());
    };
    const db::TDeskRows cfg = data::ParaStorage().OpenRecordSet("select movBPLast from TradeConfig");
    env.numReadOnly = ConfigFlag("numReadOnly");
    // The order of the tests matters, as Rows[0] may be read only when a row exists. A missing
    // row, a Null and a 0 all leave the option off.
    env.torgSelfPrice = !cfg.Rows.empty() && !cfg.Rows[0][0].IsNull() && data::IntOf(cfg.Rows[0][0]) != 0;
    env.printLabels = MovedLabelsPrinter(context);
    env.requestFolders = [services] {
        // The paths are read when the folders are asked for, not when the window opens. With no
        // TradeConfig row there is nothing to search, and the list is empty.
        const db::TDeskRows paths =
            data::ParaStorage().OpenRecordSet("select useOfficeForDocExchange, inputPath, ioLongPath from TradeConfig");
        if (paths.Rows.empty()) return std::vector<std::string>{};
        const auto& row = paths.Rows[0];
        const bool office = data::BoolOf(row[0]);
        // The condition groups as (office and services): the inbox subfolder is asked for only
        // when office exchange is on and services exist, and otherwise an empty string goes in.
        return RequestSearchFolders(office, office && services ? services->InboxSubfolder() : std::string(),
                                    data::TextOf(row[1]), data::TextOf(row[2]));
    };
    if (services) {
        env.saveChecks = ProgramSaveChecks(*services);
        env.findWareByBarcode = [services](const std::string& barcode) {
            const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
            return std::make_pair(w.Code, w.Several);
        };
    }
    // The ware pick offers the wares in stock alone, of every group: the
    // transfer moves only what is at hand.
    env.pickWare = []() -> std::int32_t {
        // Without an open shop storage the answer is -1, the same as when nothing is chosen.
        data::TShopStorage* s = data::ShopStorageOrNull();
        return s ? s->PickWareOrService("3") : -1;
    };
    return env;
}

// The receipt from another object's options and folders.
TIntIncomeWindowEnv ProgramIntIncomeEnv(const TProgramMenuContext& context)
{
    TIntIncomeWindowEnv env;
    env.now = [] { return rtl::Now(); };
    env.ownObject = data::TradeObjectID();
    env.currentRetailPrice = CurRetailPriceInInternalIncome();
    env.numReadOnly = ConfigFlag("numReadOnly");
    // Takes both the program's option and an administrator, so without services the prices cannot
    // be edited.
    env.priceEditing = AllowInternalIncomePriceing() && context.services && context.services->IsAdmin();
    // The scan paths are collected at each call, and only their folder part is passed on.
    env.folders = [] {
        std::vector<std::string> out;
        for (const TSearchPath& p : DocScanPaths()) out.push_back(p.folder);
        return out;
    };
    env.printLabels = MovedLabelsPrinter(context);
    if (context.services) env.saveChecks = ProgramSaveChecks(*context.services);
    // A local store's wares go to the main computer over the station link.
    env.wareImport.mainComputer = MainComputerWareSync();
    env.wareImport.showError = [](const std::string& text) { core::ShowError(text, "Ошибка"); };
    env.openTransfer = [context](const std::vector<TOnwardLine>& lines) {
        // The transfer's environment is built when the onward transfer is opened, not together
        // with the receipt's, so it reads the settings of that moment.
        TMovementForm form(-1, ProgramMovementEnv(context));
        form.LoadOnward(lines);
        form.exec();
        // The form starts with code -1, so a code of 0 or more after it closes is taken as the
        // sign that the transfer was created.
        return form.Code() >= 0;
    };
    return env;
}

void RegisterEditorsEntries(const TProgramMenuContext& context)
{
    // Has to come before the room is installed below: its methods read this copy, and with an
    // empty one they would open windows without services.
    RoomContext() = context;
    RegisterIncomeDocPickerFor(context);
    // Viewing and editing open the same window for this kind, and for the transfers below.
    // Requests differ, as their two handlers pass true and false for read-only.
    RegisterDocumentViewer(kIntIncomeKind,
                           {[context](std::int32_t code) { return ShowInternalIncome(code, ProgramIntIncomeEnv(context)); },
                            [context](std::int32_t code) { return ShowInternalIncome(code, ProgramIntIncomeEnv(context)); }});
    RegisterMenuEntry(TMenuItemId::InternalComing, [context] { ShowInternalIncome(-1, ProgramIntIncomeEnv(context)); });
    RegisterDocumentViewer(kMovementKind, {[context](std::int32_t code) { return ShowMovement(code, ProgramMovementEnv(context)); },
                                           [context](std::int32_t code) { return ShowMovement(code, ProgramMovementEnv(context)); }});
    RegisterMenuEntry(TMenuItemId::Movement, [context] { ShowMovement(-1, ProgramMovementEnv(context)); });
    RegisterDocumentViewer(kRequestKind, {[context](std::int32_t code) { return ShowRequest(code, true, ProgramRequestEnv(context)); },
                                          [context](std::int32_t code) { return ShowRequest(code, false, ProgramRequestEnv(context)); }});
    RegisterMenuEntry(TMenuItemId::Request, [context] {
        // A copy of its own is taken so that createdNew marks only requests started from the menu.
        // Those opened through the viewer keep the default.
        TRequestWindowEnv env = ProgramRequestEnv(context);
        env.createdNew = true;
        ShowRequest(-1, false, env);
    });
    // A source is registered, not a finished environment, so the options are read when a receipt
    // window asks for them.
    SetExtIncomeEnvSource([context] { return ProgramExtIncomeEnv(context); });
    TDocumentViewer extIncome;
    // ShowExternalIncome is called for its window alone, so the viewer reports true in any case,
    // while Edit passes on the editor's own result.
    extIncome.View = [](std::int32_t code) {
        ShowExternalIncome(code);
        return true;
    };
    extIncome.Edit = [](std::int32_t code) { return EditExternalIncome(code); };
    RegisterDocumentViewer(kExtIncomeKind, std::move(extIncome));
    RegisterMenuEntry(TMenuItemId::ExternalIncome, [] { CreateExternalIncome(); });
    RegisterJournalDeleter(kExtIncomeKind, [](std::int32_t code) { return DeleteExternalIncomeAsked(code); });
    SetDraftsBrowserEntry([context]() -> std::function<void()> {
        const std::string folder =
            context.services ? PathWithSeparator(context.services->GetDraftsPath()) : std::string();
        // The form is built when the entry is requested and shown when the returned function runs.
        // It is held by shared_ptr because std::function needs a copyable target and a QDialog
        // cannot be copied, and the form lives as long as some copy of that function does.
        auto form = std::make_shared<TDraftsForm>(folder, false, false, context.owner ? context.owner() : nullptr);
        form->externalIncomingsDisabled = DisableExternalWareIncomings();
        form->openEditor = OpenDraftEditor;
        form->log = [](const std::string& tag, const std::string& line) { core::Log(tag, line); };
        return [form] { form->exec(); };
    });
    // From here on DocumentEditors() leads to this room, including the calls that OpenDraftEditor
    // makes for revaluations and internal receipts.
    SetDocumentEditors(&Room());
    RegisterWareOpEntries(context);
    RegisterReturnSetEntries(context);
    RegisterInventoryEntries(context);
    RegisterReserveCashlessEntries(context);
}

void UnregisterEditorsEntries()
{
    // Mirrors RegisterEditorsEntries. An empty value withdraws a viewer, a menu entry or a
    // deleter, so an addition there needs its counterpart here, or a handler with its captured
    // context would stay behind.
    UnregisterIncomeDocPicker();
    RegisterDocumentViewer(kRequestKind, {});
    RegisterDocumentViewer(kMovementKind, {});
    RegisterDocumentViewer(kIntIncomeKind, {});
    RegisterMenuEntry(TMenuItemId::InternalComing, {});
    RegisterMenuEntry(TMenuItemId::Movement, {});
    RegisterMenuEntry(TMenuItemId::Request, {});
    SetExtIncomeEnvSource({});
    RegisterDocumentViewer(kExtIncomeKind, {});
    RegisterMenuEntry(TMenuItemId::ExternalIncome, {});
    RegisterJournalDeleter(kExtIncomeKind, {});
    SetDraftsBrowserEntry({});
    // The room is withdrawn only if it is still the one installed, so a replacement set by someone
    // else in the meantime stays in place.
    if (&DocumentEditors() == &Room()) SetDocumentEditors(nullptr);
    // Drops the stored pointers to services and data, so nothing reached through RoomContext can
    // use them after they are gone.
    RoomContext() = TProgramMenuContext{};
    UnregisterWareOpEntries();
    UnregisterReturnSetEntries();
    UnregisterInventoryEntries();
    UnregisterReserveCashlessEntries();
}

}  // namespace warehouse::editors
