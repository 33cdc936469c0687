#include "warehouse/catalog/ui/catalog_menu_entries.h"

#include <QApplication>
#include <QWidget>
#include <memory>

#include "core/base/system/base_paths.h"
#include "data/modules/warehouse_dbm.h"
#include "data/shop/ui/shop_pick_forms.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "warehouse/catalog/ui/dictionaries_menu_entries.h"
#include "warehouse/catalog/ui/join_wares_form.h"
#include "warehouse/catalog/ui/ware_card_form.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "data/shop/warehouse_shop_storage.h"
#include "warehouse/catalog/ui/trade_objects_form.h"
#include "warehouse/catalog/ui/ware_cat_form.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse {
namespace {

// The catalogue as the shell reaches it: scanned barcodes open (or
// position) the browsing window, the editors' pick opens the picker.
class TProgramWareCatalog final : public IWareCatalog {
public:
    TProgramWareCatalog(TWareCatFormMaker browse, TWareCatFormMaker pick)
        : browse_(std::move(browse)), pick_(std::move(pick))
    {
    }
    bool ShowWareCatalog(const std::string& barcode) override { return ShowWareCatalogWith(browse_, barcode); }
    std::int32_t PickFromWareCatalog(std::int32_t currentWare) override
    {
        return PickFromWareCatalogWith(pick_, currentWare);
    }

private:
    TWareCatFormMaker browse_;
    TWareCatFormMaker pick_;
};

std::unique_ptr<IWareCatalog> g_catalog;

// The pickers' window: owned by the window that asks, as a dialog of it.
TWareCatFormMaker PickerMakerOf(const TProgramMenuContext& context)
{
    return [context] { return MakeWareCatForm(context, QApplication::activeWindow()); };
}
TWareCatForm* g_activeCatalog = nullptr;

std::string CatalogFirstText(data::TShopStorage& storage, const std::string& sql)
{
    try {
        return catalog_values::Text(storage.SelectValue(sql));
    } catch (const std::exception&) {
        return {};
    }
}

// What the catalogue asks of the program, from the program's context.
TWareCatServices CatalogServicesOf(const TProgramMenuContext& context, QWidget* parent)
{
    TWareCatServices s;
    data::TWarehouseShopStorage* storage = context.data->ShopStorage();
    if (!storage)
        return s;
    s.storage = storage;
    s.eventLog = context.data->EventLog();
    TDataServices* services = context.services;
    s.resetWaresVer = [services] { services->ResetWaresVer(); };
    s.keepsDeletedCodes = [context] { return context.services->IsOneTradeObject() || context.data->IsMainStore(); };
    s.showWareCard = [context, parent](std::int32_t code, const std::string& barcode, bool given,
                                       const std::string& description, std::int32_t markType, std::int32_t group,
                                       const std::string& groupName) -> std::int32_t {
        TWareCardFormContext c = WareCardFormContextOf(context);
        c.MarkTypeCode = markType;
        return ShowWareCardFor(c, code, group, groupName, description, barcode, given, parent);
    };
    s.showWareBarcodes = [context, parent](std::int32_t code, const std::string& name, std::int32_t markType,
                                           const TWareCatServices::TScanningWindowRun& around) {
        ShowWareBarcodesWindow(WareCardFormContextOf(context), code, name, markType, parent, around);
    };
    data::TWarehouseDbm* dbm = &context.data->Dbm();
    s.selectGroup = [dbm, parent](std::int32_t start, const std::string& caption) {
        return SelectGroupCode(*dbm, start, caption, parent);
    };
    s.selectWares = [dbm, parent](std::int32_t group, bool wares, bool servicesToo, std::int32_t selected) {
        return SelectWares(*dbm, group, wares, servicesToo, selected, parent);
    };
    s.setGroupAttrs = [context, parent](std::int32_t group, const std::string& name) {
        ShowSetGroupAttrForm(context, group, name, parent);
    };
    s.joinWares = [context](std::int32_t mainCode) { ShowJoinWaresOn(context, mainCode); };
    s.findWareByBarcode = [services](const std::string& barcode, std::int32_t& group, bool& several) {
        const TBarcodeWare w = services->FindWareByBarCodeCheckMulti(barcode);
        group = w.GroupCode;
        several = w.Several;
        return w.Code;
    };
    s.pickMultBarcodeWare = [storage, parent](const std::string& barcode) {
        station::ui::TMultiBarcodeWarePickForm pick(*storage, {}, parent);
        std::int32_t ware = -1, unit = 0;
        double multiplier = 1;
        return pick.Execute(barcode, ware, true, unit, multiplier) ? ware : -1;
    };
    s.labels = LabelsPrintContextOf(context);
    s.labelPorts = LabelsPrintPortsOf(context);
    s.downloadInfoAboutNewWare = DownloadInfoAboutNewWare();
    s.extIdentifierInWarePick = UseExtIdentifierInWarePick();
    return s;
}

}  // namespace

TWareCatForm* ActiveWareCatalog() { return g_activeCatalog; }

TLabelsPrintContext LabelsPrintContextOf(const TProgramMenuContext& context)
{
    TLabelsPrintContext c;
    data::TWarehouseShopStorage* storage = context.data->ShopStorage();
    c.storage = storage;
    c.programFolder = core::GetApplicationDirectory();
    if (storage)
        c.orgName = CatalogFirstText(*storage, "SELECT OrgName FROM TradeConfig");
    try {
        const db::TDeskRows rud = context.data->Dbm().AFSDB().Query("SELECT Name FROM afscfg", {});
        if (!rud.Rows.empty())
            c.stationName = catalog_values::Text(rud.Rows[0][0]);
    } catch (const std::exception&) {
        // Without the station's row the list prints no station name.
    }
    c.today = rtl::DateOf(rtl::Now());
    return c;
}

TLabelsPrintPorts LabelsPrintPortsOf(const TProgramMenuContext& context)
{
    if (data::TWarehouseShopStorage* storage = context.data->ShopStorage())
        LoadSkladarOptions(storage->Adapter());
    TLabelsPrintPorts p;
    p.configLabelsPrint = ConfigLabelsPrint();
    return p;
}

std::unique_ptr<TWareCatForm> MakeWareCatForm(const TProgramMenuContext& context, QWidget* parent)
{
    if (data::TWarehouseShopStorage* storage = context.data->ShopStorage())
        LoadSkladarOptions(storage->Adapter());
    TWareCatFormContext c;
    c.dbm = &context.data->Dbm();
    c.mainStore = context.data->IsMainStore();
    const TAccessRightSet rights = context.services->DictionaryAccessRights(kWareCatAccessPath);
    c.rights.create = rights.test(1);
    c.rights.remove = rights.test(3);
    c.options.vatUsage = VatUsage();
    c.options.showManufacturers = ShowManufacturersInWareCat();
    c.options.extIdentifierUsage = EnableExtIdentifierUsage();
    c.options.controlExpirationDates = ControlExpirationDates();
    c.reservingEnabled = ReservingWareEnabled();
    c.services = CatalogServicesOf(context, parent);
    return std::make_unique<TWareCatForm>(c, parent);
}

bool ShowWareCatalogWith(const TWareCatFormMaker& make, const std::string& barcode)
{
    if (g_activeCatalog)
        return g_activeCatalog->InputBarCodeAndLocate(barcode, false, false);
    std::unique_ptr<TWareCatForm> form = make();
    TWareCatEntry entry;
    entry.browseMode = true;
    entry.startBarCode = barcode;
    form->SetEntry(entry);
    g_activeCatalog = form.get();
    struct TClear {
        ~TClear() { g_activeCatalog = nullptr; }
    } clear;
    return form->exec() == QDialog::Accepted;
}

bool PickWithWareCatalog(const TWareCatFormMaker& make, const TWareCatEntry& entry, std::int32_t& wareCode,
                         std::int32_t* groupCode)
{
    std::unique_ptr<TWareCatForm> form = make();
    form->SetEntry(entry);
    const bool ok = form->exec() == QDialog::Accepted;
    if (ok)
        wareCode = form->TakenWareCode();
    if (groupCode)
        *groupCode = form->WholeGroupCode();
    return ok;
}

std::int32_t PickFromWareCatalogWith(const TWareCatFormMaker& make, std::int32_t currentWare)
{
    TWareCatEntry entry;
    entry.browseMode = false;
    entry.allowServices = false;
    // The window takes 0 for "no start ware"; a code that names no ware
    // positions nowhere as well.
    entry.wareCode = currentWare > 0 ? currentWare : 0;
    std::int32_t taken = entry.wareCode;
    if (!PickWithWareCatalog(make, entry, taken, nullptr) || taken <= 0)
        return -1;
    return taken;
}

std::unique_ptr<IWareCatalog> MakeWareCatalogSeam(TWareCatFormMaker browse, TWareCatFormMaker pick)
{
    return std::make_unique<TProgramWareCatalog>(std::move(browse), std::move(pick));
}

bool ShowWareCatalogOn(const TProgramMenuContext& context, const std::string& barcode)
{
    return ShowWareCatalogWith([&context] { return MakeWareCatForm(context, nullptr); }, barcode);
}

bool ShowWareCatalog(const TProgramMenuContext& context, bool browseMode, bool allowServices, std::int32_t& wareCode)
{
    TWareCatEntry entry;
    entry.browseMode = browseMode;
    entry.allowServices = allowServices;
    entry.wareCode = wareCode;
    return PickWithWareCatalog(PickerMakerOf(context), entry, wareCode, nullptr);
}

bool ShowWareCatalog(const TProgramMenuContext& context, bool browseMode, bool allowServices, std::int32_t& wareCode,
                     std::int32_t& groupCode)
{
    TWareCatEntry entry;
    entry.browseMode = browseMode;
    entry.allowServices = allowServices;
    entry.docPicker = true;
    entry.wareCode = wareCode;
    return PickWithWareCatalog(PickerMakerOf(context), entry, wareCode, &groupCode);
}

void ShowJoinWaresOn(const TProgramMenuContext& context, std::int32_t mainCode)
{
    data::TWarehouseShopStorage* storage = context.data->ShopStorage();
    if (!storage)
        return;
    TDataServices* services = context.services;
    // Joining deletes wares: it takes the ware dictionary's delete right.
    const bool canJoin = services->DictionaryAccessRights(kWareCatAccessPath).test(3);
    // A join deletes wares as the catalogue's delete does, and resets the
    // ware table's version the same way.
    TWareJoinContext join;
    join.Storage = storage;
    join.EventLog = context.data->EventLog();
    join.ResetWaresVer = [services] { services->ResetWaresVer(); };
    ShowJoinWares(std::move(join), mainCode, canJoin, context.owner ? context.owner() : nullptr);
}

void RegisterCatalogMenuEntries(const TProgramMenuContext& context)
{
    RegisterMenuEntry(TMenuItemId::Wares, [context] { ShowWareCatalogOn(context, {}); });
    RegisterMenuEntry(TMenuItemId::TradeObjects, [context] {
        TDataServices* services = context.services;
        ShowTradeObjects(context.data->Dbm(), [services] { services->CheckIsOneTradeObject(); },
                         context.owner ? context.owner() : nullptr);
    });
    RegisterMenuEntry(TMenuItemId::JoinWares, [context] { ShowJoinWaresOn(context, 0); });
    g_catalog = MakeWareCatalogSeam([context] { return MakeWareCatForm(context, nullptr); }, PickerMakerOf(context));
    SetWareCatalog(g_catalog.get());
}

}  // namespace warehouse
