/*
 * Registers the dictionary windows with the program menu and opens the window that sets attributes
 * for a whole ware group. Every handler keeps its own copy of the menu context and builds what its
 * window needs at the click: a TDictContext from Dictionary, a TPartnerContext from Partners, or,
 * for the alcohol types, just the shop storage. Rights, where a path is given, are therefore asked
 * for at opening and not at registration.
 */
#include "warehouse/catalog/ui/dictionaries_menu_entries.h"

#include <QWidget>

#include "data/shop/warehouse_shop_storage.h"
#include "warehouse/catalog/ui/contractors_forms.h"
#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/catalog/ui/group_attrs_form.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/skladar_options.h"
#include "warehouse/shell/data_module.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/menu_entries.h"

namespace warehouse {
namespace {

constexpr char kUnitsAccessPath[] = "Нирт/Склад/Справочники/Единицы измерения";
constexpr char kPropsAccessPath[] = "Нирт/Склад/Справочники/Свойства товаров";
constexpr char kWaresAccessPath[] = "Нирт/Склад/Справочники/Товары";

QWidget* Owner(const TProgramMenuContext& c) { return c.owner ? c.owner() : nullptr; }

TDictContext Dictionary(const TProgramMenuContext& c, const char* path)
{
    TDictContext d;
    d.Storage = c.data->ShopStorage();
    d.EventLog = c.data->EventLog();
    // A null path leaves Rights as TDictContext initialises them; the Origins entry relies on
    // this.
    if (path)
        d.Rights = c.services->DictionaryAccessRights(path);
    return d;
}

TPartnerContext Partners(const TProgramMenuContext& c)
{
    TPartnerContext p;
    p.Dbm = &c.data->Dbm();
    p.EventLog = c.data->EventLog();
    return p;
}

void ShowPartners(const TProgramMenuContext& c, std::int32_t kind)
{
    // Called before the flag is read below, at every opening of a partner list; keep this order.
    c.services->CheckIsOneTradeObject();
    ShowListForm(Partners(c), kind, !c.services->IsOneTradeObject(), Owner(c));
}

}  // namespace

bool ShowSetGroupAttrForm(const TProgramMenuContext& context, std::int32_t groupCode, const std::string& groupName,
                          QWidget* parent)
{
    data::TWarehouseShopStorage* storage = context.data->ShopStorage();
    // The options are loaded from this storage before AllowAlcoWares() is asked further down; keep
    // that order.
    LoadSkladarOptions(storage->Adapter());
    TGroupAttrContext g;
    g.Storage = storage;
    g.EventLog = context.data->EventLog();
    g.MainComputer = MainComputerWareSync();
    g.Rights = context.services->DictionaryAccessRights(kWaresAccessPath);
    g.AllowAlcoWares = AllowAlcoWares();
    const TDictContext props = Dictionary(context, kPropsAccessPath);
    // The picker runs later, inside exec(), when the user adds a property, so it holds its own
    // copy of props.
    TSetGroupAttrForm form(g, groupCode, groupName, [props, parent] { return PickWareProp(props, parent); },
                           TDictDialogs::Boxes(parent), parent);
    // The form accepts only when its Apply meets no stop. Switching the group's wares on or off
    // leaves it open, so closing it after that gives false.
    return form.exec() == QDialog::Accepted;
}

void RegisterDictionaryMenuEntries(const TProgramMenuContext& context)
{
    RegisterMenuEntry(TMenuItemId::Units,
                      [context] { ShowWareUnits(Dictionary(context, kUnitsAccessPath), Owner(context)); });
    RegisterMenuEntry(TMenuItemId::WareProps,
                      [context] { ShowWareProps(Dictionary(context, kPropsAccessPath), Owner(context)); });
    RegisterMenuEntry(TMenuItemId::Origins,
                      [context] { ShowWareOrigins(Dictionary(context, nullptr), Owner(context)); });
    RegisterMenuEntry(TMenuItemId::AlcoTypes,
                      [context] { ShowAlcoWareTypes(*context.data->ShopStorage(), Owner(context)); });
    RegisterMenuEntry(TMenuItemId::Manufacturers, [context] { ShowPartners(context, pkManufacturer); });
    RegisterMenuEntry(TMenuItemId::Providers, [context] { ShowPartners(context, pkProvider); });
    RegisterMenuEntry(TMenuItemId::Clients, [context] { ShowPartners(context, pkClient); });
    RegisterMenuEntry(TMenuItemId::Contractors, [context] { ShowPartners(context, pkContractor); });
}

}  // namespace warehouse
