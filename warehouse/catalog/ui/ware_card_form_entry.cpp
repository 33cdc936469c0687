// The ware card as the program opens it: its context made from the data
// module and its services (rights, mode, options, lookups, pickers, the
// scanner and the plug-ins), and the remembered visibility of its
// properties sheet in the user's settings.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "data/modules/warehouse_dbm.h"
#include "data/shop/shop_pickers.h"
#include "data/shop/warehouse_shop_storage.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/registry.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/catalog/ui/ware_card_form.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"

#include "core/base/runtime/message_dialogs.h"
#include "data/shop/ui/barcodes_form.h"
#include "warehouse/catalog/ware_cat_logic.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/plugin_manager.h"
#include "warehouse/shell/ui/program_menu_entries.h"

namespace warehouse {
namespace {

// Both functions below use this key and value name, so they have to change together or the stored
// choice is no longer found.
constexpr const char* kUserKey = "\\Software\\Nirtek Systems\\Skladar";
constexpr const char* kShowPropsValue = "WareCard.ShowProps";

// Gives false when the key does not open, the value has not been stored yet or the read throws, so
// the sheet starts hidden unless a nonzero number was saved.
bool ReadShowProps()
{
    try {
        os::TRegistry registry(os::RegRoot::CurrentUser);
        if (registry.OpenKey(kUserKey, true) && registry.ValueExists(kShowPropsValue))
            return registry.ReadInteger(kShowPropsValue) != 0;
    } catch (...) {
    }
    return false;
}

// Stores 1 or 0, which ReadShowProps turns back into a bool by comparing with zero.
void WriteShowProps(bool visible)
{
    try {
        os::TRegistry registry(os::RegRoot::CurrentUser);
        if (registry.OpenKey(kUserKey, true))
            registry.WriteInteger(kShowPropsValue, visible ? 1 : 0);
    } catch (...) {
        // A settings file that cannot be written costs only the remembered sheet.
    }
}

}  // namespace

// The callbacks put into the result keep raw pointers to the storage, the services and the
// database module, so these must outlive the returned context and its copies. Units, countries and
// manufacturers are read here once; later changes to those tables show up only in a newly made
// context.
TWareCardFormContext WareCardFormContextOf(const TProgramMenuContext& context)
{
    TWareCardFormContext c;
    data::TWarehouseShopStorage* storage = context.data->ShopStorage();
    // The window and the card record get the same storage pointer, which may be null here;
    // ShowWareCardOn tests for that before it calls this function.
    c.Storage = storage;
    c.Card.Storage = storage;
    c.Card.EventLog = context.data->EventLog();
    // A local store's ware descriptions are the main computer's to write,
    // as its documents' ware operations are (none while this program is
    // no client of it).
    c.Card.MainComputer = MainComputerWareSync();
    c.Card.Rights = context.services->DictionaryAccessRights(kWareCatAccessPath);
    c.Card.VatUsage = VatUsage();
    c.Card.Confirm = [](const std::string& q) { return core::Confirm(q, "Подтвердите"); };
    c.Mode.Admin = context.services->IsAdmin();
    c.Mode.SingleTradeObject = context.services->IsOneTradeObject();
    c.Mode.MainStore = context.data->IsMainStore();
    c.Mode.CanSetWareEnabledOnWorkStation = CanSetWareEnabledOnWorkStation();
    c.AllowAlcoWares = AllowAlcoWares();
    c.BarcodeCreate = context.services->IsAllowedToCreateBarcodes();
    c.BarcodeModify = context.services->IsAllowedToModifyBarcodes();
    c.BarcodeGlobal = context.services->IsAllowedToCreateGlobalBarcodes();
    c.Plugins = &SkPluginManager();
    c.Holder = ProgramBarCodeHolder();
    c.ReadShowProps = ReadShowProps;
    c.WriteShowProps = WriteShowProps;
    data::TWarehouseDbm& dbm = context.data->Dbm();
    for (const auto& r : dbm.SelectRowsFb("SELECT Code, Name FROM UnitDict ORDER BY Code", {}).Rows)
        c.Units.emplace_back(catalog_values::Int(r[0]), catalog_values::Text(r[1]));
    for (const auto& r : dbm.SelectRowsFb("SELECT ID, FullName FROM WareOrigins", {}).Rows)
        c.Lookups.Countries.emplace_back(catalog_values::Int(r[0]), catalog_values::Text(r[1]));
    // The manufacturers are the station's contractors.
    for (const auto& r : dbm.AFSDB()
                             .Query("SELECT m.\"ContractorId\", c.\"Name\" FROM \"Manufacturers\" m INNER JOIN "
                                    "\"Contractors\" c ON (c.\"ID\" = m.\"ContractorId\")")
                             .Rows)
        c.Lookups.Manufacturers.emplace_back(catalog_values::Int(r[0]), catalog_values::Text(r[1]));
    // The pointer is copied out so that the lambda does not hold a reference to the context
    // parameter, which may be gone by the time a code is looked up.
    TDataServices* services = context.services;
    // Only the ware code and the carried flag reach the caller; the group, unit and multiplier are
    // required by the service call and dropped.
    c.FindWareByBarCode = [services](const std::string& code, bool& carried) {
        std::int32_t group = 0, unit = 0;
        double multiplier = 1;
        return services->FindWareByBarCode(code, group, carried, multiplier, unit);
    };
    // Without a storage PickWare stays an empty std::function, and calling that throws, so it has
    // to be tested before use.
    if (storage)
        c.PickWare = [storage](std::int32_t kind) { return storage->PickWareOrService(std::to_string(kind)); };
    data::TWarehouseDbm* trade = &dbm;
    c.SelectProducts = [trade](std::vector<std::pair<std::int32_t, std::string>>& components,
                               std::int32_t editedWare) {
        // The selector works on its own list, so closing it without accepting leaves the caller's
        // components as they were.
        std::vector<TComponent> list;
        for (const auto& [code, name] : components)
            list.push_back({code, name});
        TProductSelectForm form(*trade, list, editedWare, QApplication::activeWindow());
        if (form.exec() != QDialog::Accepted)
            return false;
        // The list already starts with the components passed in, so the old ones are cleared
        // first. With A and B passed in and C added, appending without the clear would give A, B,
        // A, B, C.
        components.clear();
        for (const TComponent& w : list)
            components.emplace_back(w.code, w.name);
        return true;
    };
    return c;
}

// context.Storage is dereferenced at once and must not be null. The context is also held by
// reference while the window runs, so it must stay alive until this returns.
bool ShowWareBarcodesWindow(
    const TWareCardFormContext& context, std::int32_t code, const std::string& name, std::int32_t markTypeCode,
    QWidget* parent,
    const std::function<void(const std::function<void(const std::string&)>& windowScan,
                             const std::function<void()>& run)>& around)
{
    data::TBarCodesContext bc;
    bc.Db = &context.Storage->Adapter();
    bc.EventLog = context.Card.EventLog;
    bc.Rights = {context.BarcodeCreate, context.BarcodeModify, context.BarcodeGlobal};
    bc.MainStore = context.Mode.MainStore;
    bc.SingleTradeObject = context.Mode.SingleTradeObject;
    bc.Variant = data::TBarCodesVariant::Warehouse();
    // The last argument of core::Confirm gets the opposite of defaultYes: a question that defaults
    // to yes passes false.
    bc.Confirm = [](const std::string& q, bool defaultYes) { return core::Confirm(q, "Подтвердите", !defaultYes); };
    bc.Warn = [](const std::string& w) { core::ShowInfo(w, "Предупреждение"); };
    data::ui::TBarCodesForm form(bc, context.Units, parent);
    // No unit: the window looks the ware's unit up itself.
    auto run = [&] {
        // The zero timer fires only once an event loop runs, so it is queued before the blocking
        // Exec. With the form as its context object, the call is dropped if the form is destroyed
        // first.
        if (context.BarcodesFormShown)
            QTimer::singleShot(0, &form, [&context, &form] { context.BarcodesFormShown(form); });
        return form.Exec(name, code, {}, -1, markTypeCode);
    };
    if (!around)
        return run();
    // Stays false if around returns without calling run. Both callbacks refer to locals of this
    // function, so around must call run before it returns and must not keep either of them
    // afterwards.
    bool saved = false;
    around([&form](const std::string& scanned) { form.Scan(scanned); }, [&] { saved = run(); });
    return saved;
}

bool ShowWareCardOn(const TProgramMenuContext& context, std::int32_t code, std::int32_t groupCode,
                    const std::string& groupName)
{
    // Without a shop storage no card opens, and the caller gets the same false as for a card
    // closed unsaved.
    if (!context.data->ShopStorage())
        return false;
    return ShowWareCard(WareCardFormContextOf(context), code, groupCode, groupName,
                        context.owner ? context.owner() : nullptr);
}

}  // namespace warehouse
