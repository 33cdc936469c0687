// The card and account windows' menu items (see window_menus.h).
#include "station/ui/window_menus.h"

#include "station/app/menu_registry.h"
#include "station/app/small_windows.h"
#include "station/cards/cashless_accounts.h"
#include "station/cards/ui/accounts_forms.h"
#include "station/data/data_timers.h"
#include "station/data/station_data.h"

namespace station::ui {

namespace {

// The accounts window's reloads through the data module's reload by mask;
// the full one recomputes the clients' balances first.
class TMaskReload final : public IAccountsReload {
public:
    TMaskReload(TData* data, std::function<void(std::uint64_t)> reload) : data_(data), reload_(std::move(reload)) {}
    void ReloadTables(std::int32_t mask) override
    {
        // The cast to 32 bits comes before the widening to 64, so a negative mask does not fill
        // the upper half: -1 arrives as 0xFFFFFFFF.
        if (reload_) reload_(static_cast<std::uint32_t>(mask));
    }
    void FullReload() override
    {
        if (data_) data_->RecalcClientBalances();
        if (reload_) reload_(kChangeAll);
    }

private:
    TData* data_;
    std::function<void(std::uint64_t)> reload_;
};

}  // namespace

// parts_ is declared before reload_ and so is built first; the reload object takes its pointer and
// a copy of the function from it.
TWindowMenus::TWindowMenus(TWindowMenuParts parts)
    : parts_(std::move(parts)), reload_(std::make_unique<TMaskReload>(parts_.data, parts_.reloadTables))
{
    TMenuRegistry& menu = MenuRegistry();
    // Data must not be null here, although TMaskReload itself allows for a null one.
    TData& data = *parts_.data;
    QWidget* parent = parts_.parent;
    IAccountsReload* reload = reload_.get();
    // Shown as the access mode allows (ApplyAccessMode).
    menu.Register({kAccountsItem, "&АЗС", kAccountsItem, "", false,
                   [this, &data, reload, parent] {
                       // The reader is looked up through this at each click, so one set after
                       // construction is still found.
                       ShowAccountsManager(data.Connection(), reload, parent, AccountsStationOf(data, barcodes_));
                       data.RefreshListPaymentViews();
                   }});
    ids_.push_back(kAccountsItem);
    menu.Register({kBuyerDataItem, "&ККМ", kBuyerDataItem, "", true, [] {
                       // The stored switch is turned first and the check mark is then read back
                       // from it.
                       SetBuyerDataWanted(!BuyerDataWanted());
                       MenuRegistry().SetChecked(kBuyerDataItem, BuyerDataWanted());
                   }});
    menu.SetChecked(kBuyerDataItem, BuyerDataWanted());
    ids_.push_back(kBuyerDataItem);
}

TWindowMenus::~TWindowMenus()
{
    // The accounts item's action holds this and the reload object, so the items go before the
    // members are destroyed.
    for (const std::string& id : ids_)
        MenuRegistry().Unregister(id);
}

}  // namespace station::ui
