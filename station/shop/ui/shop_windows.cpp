/*
 * Opens the shop's catalogue, stock and label windows from one set of shared parts and keeps track
 * of those that outlive the call. The catalogue runs modally on the stack, while stock forms live
 * on their own and are followed by one QPointer for each mode. Labels are prepared from the
 * storage first and only then previewed. Installing the touch picker changes how the storage
 * answers picks and also how the stock forms word their requests, so it has to come before a stock
 * form is opened.
 */
#include "station/shop/ui/shop_windows.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/report/page_model.h"
#include "data/report/qt/report_preview.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ui/barcodes_form.h"
#include "data/shop/ui/shop_pick_forms.h"
#include "data/shop/ui/ware_catalog_form.h"
#include "data/shop/ui/ware_op_form.h"
#include "platform/db/desk_connection.h"
#include "platform/os/usb_storage.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"

namespace station::ui {

TShopWindows::TShopWindows(TShopWindowsParts parts) : parts_(std::move(parts)) {}

TShopWindows::~TShopWindows()
{
    // The storage's picker holds a raw pointer to touchPicker_, which is destroyed after this
    // body, so it is withdrawn first.
    if (pickerInstalled_ && parts_.storage)
        parts_.storage->SetWarePicker(nullptr);
    // A form that was closed has deleted itself and left its QPointer null, and deleting null does
    // nothing; only forms still alive are freed here.
    for (auto& form : opForms_)
        delete form.data();
}

TWarePickerOptions TShopWindows::PickerOptions() const
{
    // The options are passed as functions, so the program's settings are read when the picker
    // asks, not when it is made.
    TWarePickerOptions options;
    options.dontControlWareRemainders = [] { return core::DontControlWareRemainders(); };
    options.enableNegativeWareRemainders = [] { return core::EnableNegativeWareRemainders(); };
    return options;
}

void TShopWindows::ShowCatalog()
{
    TWareCatalogFormParts parts;
    parts.connection = parts_.connection;
    parts.storage = parts_.storage;
    parts.services.enableCatalogEditing = [] { return core::EnableWareCatalogEditing(); };
    parts.services.freeWarePriceChange = [] { return core::FreeWarePriceChange(); };
    parts.services.dontControlWareRemainders = [] { return core::DontControlWareRemainders(); };
    parts.services.isMainComputer = parts_.mainComputer;
    parts.services.saleWindow = parts_.saleWindow;
    parts.services.eventLog = parts_.eventLog;
    parts.services.clearWareCodeCache = parts_.clearWareCodeCache;
    // The barcode editor needs a connection to dereference, so without one the callback stays
    // unset. The lambda captures copies of the pointers and the flag, not this object.
    if (db::IDeskConnection* connection = parts_.connection) {
        data::TShopEventLog* eventLog = parts_.eventLog;
        const bool mainStore = parts_.mainComputer;
        QWidget* parent = parts_.parent;
        parts.editBarcodes = [connection, eventLog, mainStore, parent](const std::string& name, std::int32_t code) {
            data::ui::EditStationBarcodes(*connection, eventLog, mainStore, name, code, parent);
        };
    }
    parts.stationFolder = parts_.programDir;
    parts.barcodes = parts_.barcodes;
    // The list follows a ware table changed by the office or a sale.
    if (TEvts* evts = Evts())
        parts.wareTableChanged = &evts->WareTableChanged;
    // exec returns only when the catalogue is closed, so the form can live on the stack.
    TWareCatalogForm form(parts, parts_.parent);
    form.exec();
}

void TShopWindows::ShowWareOpForm(TWareOpMode mode)
{
    // The mode is used as the index, so its value must be 0 to 2. The reference lets the new form
    // be stored in the same slot below.
    QPointer<TWareOpForm>& open = opForms_[static_cast<std::size_t>(mode)];
    if (open) {
        open->raise();
        open->activateWindow();
        return;
    }
    TWareOpFormParts parts;
    parts.connection = parts_.connection;
    parts.services.eventLog = parts_.eventLog;
    data::TShopStorage* storage = parts_.storage;
    // The catalogue's picker takes "<kind>;<text>" and starts its search
    // from the key typed into the list. The touch picker reads what follows
    // the kind as a ware group and has no search text: it gets the kind alone.
    const bool touchPicker = pickerInstalled_;
    // Kind 2 with "12" typed asks for "2;12" from the catalogue's picker and for "2" from the
    // touch picker. Which of them is in use is fixed when the form is opened. Without a storage
    // the answer is -1.
    parts.services.pickWare = [storage, touchPicker](std::int32_t kind, const std::string& typed) {
        if (!storage)
            return -1;
        std::string arguments = std::to_string(kind);
        if (!touchPicker && !typed.empty())
            arguments += ";" + typed;
        return storage->PickWareOrService(arguments);
    };
    parts.driveRoot = [] { return os::FindRemovableDrive(); };
    // Synchronised before the form is made, so anything the form reads from its start comes after
    // it.
    if (storage)
        storage->SyncTable("Wares");
    auto* form = new TWareOpForm(mode, parts, parts_.parent);
    // Closing deletes the form, which empties the QPointer; the next call for this mode then makes
    // a new one.
    form->setAttribute(Qt::WA_DeleteOnClose);
    open = form;
    form->show();
}

void TShopWindows::ShowLabels(const std::vector<std::int32_t>& codes)
{
    if (!parts_.storage)
        return;
    TLabelsReportOptions options;
    options.programFolder = parts_.programDir;
    const db::TDeskRows names =
        parts_.connection->Query("SELECT ShopOrganizationName, OrganizationName FROM afscfg LIMIT 1");
    // Without a settings row the organisation keeps its default; a NULL column counts as an empty
    // name.
    if (!names.Rows.empty())
        options.organisation = ShopOrganisationName(
            names.Rows[0][0].IsNull() ? std::string() : rtl::VarToStr(names.Rows[0][0]),
            names.Rows[0][1].IsNull() ? std::string() : rtl::VarToStr(names.Rows[0][1]));
    options.withPriceList = true;
    // Only the trade database keeps the longest ware code; 5 elsewhere.
    if (parts_.storage->UsesFB()) {
        const rtl::Variant length = parts_.storage->SelectValue("SELECT max_ware_code_length FROM TradeConfig");
        if (!length.IsNull() && !length.IsEmpty())
            options.maxWareCodeLength = rtl::VarToInt(length);
    }
    std::unique_ptr<report::TPreparedReport> prepared;
    // An exception while the wares are loaded or the labels prepared ends here with a message, and
    // no preview opens.
    try {
        prepared = PrepareWareLabels(*parts_.storage, LoadLabelWares(*parts_.storage, codes), options);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        return;
    }
    // A null report means there is nothing to show.
    if (prepared)
        report::qt::ShowPreview(std::move(*prepared), {}, parts_.parent);
}

void TShopWindows::InstallTouchPicker()
{
    if (!parts_.storage)
        return;
    touchPicker_ = std::make_unique<TtsWarePickForm>(*parts_.storage, PickerOptions(), parts_.parent);
    TtsWarePickForm* picker = touchPicker_.get();
    // The lambda keeps a raw pointer, so touchPicker_ must stay alive for as long as the storage
    // holds this picker; the destructor sees to that.
    parts_.storage->SetWarePicker([picker](const std::string& arguments) { return picker->PickWareTouch(arguments); });
    pickerInstalled_ = true;
}

}  // namespace station::ui
