#include "warehouse/catalog/ui/catalog_menu_entries.h"

#include <QWidget>
#include <memory>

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

class TCatalogForBarcodes final : public IWareCatalog {
public:
    explicit TCatalogForBarcodes(TProgramMenuContext context) : context_(std::move(context)) {}
    bool ShowWareCatalog(const std::string& barcode) override { return ShowWareCatalogOn(context_, barcode); }

private:
    TProgramMenuContext context_;
};

std::unique_ptr<TCatalogForBarcodes> g_catalog;

}  // namespace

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
    return std::make_unique<TWareCatForm>(c, parent);
}

bool ShowWareCatalogOn(const TProgramMenuContext& context, const std::string& barcode)
{
    std::unique_ptr<TWareCatForm> form = MakeWareCatForm(context, context.owner ? context.owner() : nullptr);
    if (!barcode.empty()) {
        const TBarcodeWare ware = context.services->FindWareByBarCodeCheckMulti(barcode);
        if (ware.Code >= 0)
            form->SetStartWare(ware.GroupCode, ware.Code);
    }
    return form->exec() == QDialog::Accepted;
}

void RegisterCatalogMenuEntries(const TProgramMenuContext& context)
{
    RegisterMenuEntry(TMenuItemId::Wares, [context] { ShowWareCatalogOn(context, {}); });
    RegisterMenuEntry(TMenuItemId::TradeObjects, [context] {
        TDataServices* services = context.services;
        ShowTradeObjects(context.data->Dbm(), [services] { services->CheckIsOneTradeObject(); },
                         context.owner ? context.owner() : nullptr);
    });
    g_catalog = std::make_unique<TCatalogForBarcodes>(context);
    SetWareCatalog(g_catalog.get());
}

}  // namespace warehouse
