// The main menu's content and its four rule sets as tables over store
// mode, shift, options, trade objects, administrator and rights; the
// shortcut search and the handlers with more than one step.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

#include "platform/rtl/exceptions.h"
#include "warehouse/shell/main_menu_logic.h"
#include "warehouse/shell/menu_entries.h"

namespace warehouse {
namespace {

using Id = TMenuItemId;

// A user holding exactly the listed rights.
std::function<bool(const std::string&, int)> Rights(std::set<std::pair<std::string, int>> held)
{
    // The set is copied into the function, which may therefore outlive the argument. Path and
    // number must both match, so holding one right on a path does not imply another.
    return [held](const std::string& path, int right) { return held.count({path, right}) > 0; };
}

// The base most tables start from, with access to everything. The options, the terminal and the
// single trade object keep their defaults, and rows such as "no terminal" or "several trade
// objects" rely on these being off.
TMenuConditions MainStoreAdmin()
{
    TMenuConditions c;
    c.mainStore = true;
    c.shiftOpen = true;
    c.admin = true;
    c.canAccess = [](const std::string&, int) { return true; };
    return c;
}

// The opposite base: no rights at all, so a test grants exactly what it wants to see take effect.
// The shift is open, which keeps it from being the reason for a disabled item.
TMenuConditions LocalStoreUser()
{
    TMenuConditions c;
    c.mainStore = false;
    c.shiftOpen = true;
    c.admin = false;
    c.canAccess = Rights({});
    return c;
}

TEST(MainMenu, SixSubmenusInOrderAndEveryIdOnce)
{
    const auto& bar = MainMenu();
    // Ends the test on a different size, because the loop below indexes the bar up to 5.
    ASSERT_EQ(bar.size(), 6u);
    const char* names[] = {"Справочники", "Операции", "Отчеты", "Журналы", "Почта", "Настройки"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_STREQ(bar[i].caption, names[i]);
    std::set<int> seen;
    // A std::function, since the lambda has to call itself through a name it can capture.
    std::function<void(const std::vector<TMenuItem>&)> walk = [&](const std::vector<TMenuItem>& items) {
        for (const TMenuItem& item : items) {
            // Inserting fails for an id met before, so a duplicate is reported with its caption.
            // Together with the count after the walk, this ties the ids in the tree to
            // kMenuItemCount.
            EXPECT_TRUE(seen.insert(static_cast<int>(item.id)).second) << item.caption;
            walk(item.children);
        }
    };
    walk(bar);
    EXPECT_EQ(static_cast<int>(seen.size()), kMenuItemCount);
}

TEST(MainMenu, ItemsCaptionsShortcutsSeparatorsAndKinds)
{
    struct Case {
        Id id;
        const char* caption;
        const char* shortcut;
        bool separator;
        std::optional<Id> parent;
    } cases[] = {
        {Id::Wares, "Товары/услуги", "Ctrl+N", false, Id::MenuDictionaries},
        {Id::Units, "Единицы измерения", "Ctrl+T", false, Id::MenuDictionaries},
        {Id::ExportDictionaries, "Экспорт справочников", "", true, Id::MenuDictionaries},
        {Id::ExternalIncome, "Прием от поставщика", "Ctrl+G", false, Id::MenuOperations},
        {Id::Movement, "Перемещение на другой объект", "Ctrl+O", true, Id::MenuOperations},
        {Id::Inventory, "Инвентаризация", "", true, Id::MenuOperations},
        {Id::ClosePeriod, "Закрытие периода", "", true, Id::MenuOperations},
        {Id::WareCatalogReport, "Каталог товаров", "Ctrl+R", false, Id::MenuReports},
        {Id::Remainders, "Остатки товаров", "Ctrl+B", false, Id::MenuRemainders},
        {Id::MinRemaindersSet, "Минимальный остаток назначен", "", false, Id::MenuMinRemainders},
        {Id::InventoryListRetail, "Инвентаризационная опись по розничным ценам", "Ctrl+I", false, Id::MenuInventoryList},
        {Id::BalanceSheetQuantity, "по количеству", "", false, Id::MenuBalanceSheet},
        {Id::JournalAll, "Все операции", "Ctrl+D", false, Id::MenuJournals},
        {Id::ReceivedMessages, "Просмотр полученных сообщений", "", false, Id::MenuMail},
        {Id::AccessTree, "Права и объекты доступа", "", false, Id::MenuAccessRights},
        {Id::About, "О программе...", "", true, Id::MenuSettings},
        {Id::MenuSettings, "Настройки", "", false, std::nullopt},
    };
    // Checks the text shown beside an item, which is not necessarily the key that triggers it: the
    // transfer shows Ctrl+O and the ware catalogue Ctrl+R, but the search in ShortcutSearchOrder
    // resolves Ctrl+R to the transfer. A top-level submenu has no parent, hence the nullopt.
    for (const Case& c : cases) {
        const TMenuItem& item = MenuItem(c.id);
        EXPECT_STREQ(item.caption, c.caption);
        EXPECT_STREQ(item.shortcut, c.shortcut) << c.caption;
        EXPECT_EQ(item.separatorBefore, c.separator) << c.caption;
        EXPECT_EQ(ParentOf(c.id), c.parent) << c.caption;
    }
    EXPECT_EQ(MenuItem(Id::JournalExternalIncomes).journalKinds, std::vector<int>{4});
    EXPECT_EQ(MenuItem(Id::JournalInventories).journalKinds, std::vector<int>{0});
    EXPECT_EQ(MenuItem(Id::JournalCooking).journalKinds, std::vector<int>{12});
    // The journal of all operations is marked as a journal but lists no kinds. Code that wants to
    // know whether an item is a journal must ask the flag, not whether the list is empty.
    EXPECT_TRUE(MenuItem(Id::JournalAll).journal);
    EXPECT_TRUE(MenuItem(Id::JournalAll).journalKinds.empty());
    EXPECT_FALSE(MenuItem(Id::Drafts).journal);
    EXPECT_TRUE(MenuItem(Id::WareWriteOff).needsOpenShift);
    // A request can be entered with the shift closed, in agreement with RelayDependentTable, where
    // it stays enabled in every row.
    EXPECT_FALSE(MenuItem(Id::Request).needsOpenShift);
}

TEST(MainMenu, ShortcutSearchOrder)
{
    struct Case {
        const char* keys;
        std::optional<Id> target;
    } cases[] = {
        {"Ctrl+R", Id::Movement},  // the transfer's action comes before the report's
        {"Ctrl+O", std::nullopt},  // the item's own text, not an action's shortcut
        {"Ctrl+N", Id::Wares},
        {"Ctrl+L", Id::ShopMReport},
        {"Ctrl+D", Id::JournalAll},
        {"Ctrl+Q", std::nullopt},
        {"", std::nullopt},
    };
    // Keys without a target, the empty text included, must give nullopt. The empty text matters
    // because many items have an empty shortcut and would otherwise match it.
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutTarget(c.keys), c.target) << c.keys;
}

TEST(MainMenu, EnableActionSetsBoth)
{
    TMenuStates s;
    EnableAction(s, Id::Units, false);
    // The state holds visible first, then enabled. EnableAction writes both, so a rule that should
    // only grey an item out cannot use it.
    EXPECT_EQ(s[Id::Units], (TItemState{false, false}));
    EnableAction(s, Id::Units, true);
    EXPECT_EQ(s[Id::Units], (TItemState{true, true}));
}

// CheckMenuItemsEnabled: one row per condition and the items it decides.
TEST(MainMenuRules, CheckMenuItemsEnabledTable)
{
    // Each row starts from a fresh MainStoreAdmin, changes what set names, and lists just the
    // items that condition decides. An empty set therefore tests the base itself.
    struct Case {
        const char* name;
        std::function<void(TMenuConditions&)> set;
        std::vector<std::pair<Id, bool>> visible;
    } cases[] = {
        {"main store: suppliers shown, sales reports hidden, even with DenyExternalIncome",
         [](TMenuConditions& c) { c.options.denyExternalIncome = true; },
         {{Id::ExternalIncome, true}, {Id::JournalExternalIncomes, true}, {Id::ProviderReturn, true},
          {Id::JournalProviderReturns, true}, {Id::Providers, true}, {Id::MenuSalesReports, false}}},
        {"local store without DenyExternalIncome",
         [](TMenuConditions& c) { c.mainStore = false; },
         {{Id::ExternalIncome, true}, {Id::Providers, true}, {Id::MenuSalesReports, true}}},
        {"local store with DenyExternalIncome",
         [](TMenuConditions& c) {
             // Both conditions are needed to hide the supplier items: the first row sets the same
             // option in the main store and they stay visible.
             c.mainStore = false;
             c.options.denyExternalIncome = true;
         },
         {{Id::ExternalIncome, false}, {Id::JournalExternalIncomes, false}, {Id::ProviderReturn, false},
          {Id::JournalProviderReturns, false}, {Id::Providers, false}}},
        {"revaluation without the price option", [](TMenuConditions&) {}, {{Id::Revaluation, false}}},
        {"revaluation with it", [](TMenuConditions& c) { c.options.allowWareRetailPriceChange = true; },
         {{Id::Revaluation, true}}},
        {"no terminal", [](TMenuConditions&) {},
         {{Id::ClearDct, false}, {Id::DctWares, false}, {Id::DctGroups, false}}},
        {"a terminal", [](TMenuConditions& c) { c.dctAvailable = true; },
         {{Id::ClearDct, true}, {Id::DctWares, true}, {Id::DctGroups, true}}},
        {"the only trade object", [](TMenuConditions& c) { c.oneTradeObject = true; },
         {{Id::InternalComing, false}, {Id::JournalInternalComings, false}, {Id::Movement, false},
          {Id::JournalMovements, false}}},
        {"several trade objects", [](TMenuConditions&) {},
         {{Id::InternalComing, true}, {Id::JournalInternalComings, true}, {Id::Movement, true},
          {Id::JournalMovements, true}}},
        {"administrator", [](TMenuConditions&) {},
         {{Id::Configure, true}, {Id::UsersAndGroups, true}, {Id::AccessTree, true}, {Id::MenuAccessRights, true}}},
        {"not an administrator",
         [](TMenuConditions& c) {
             // Dropping the administrator flag is not enough here, because the base's canAccess
             // agrees to everything and the discounts would remain visible.
             c.admin = false;
             c.canAccess = Rights({});
         },
         {{Id::Configure, false}, {Id::UsersAndGroups, false}, {Id::AccessTree, false},
          {Id::MenuAccessRights, false}, {Id::Discounts, false}, {Id::MenuSettings, true}}},
        {"discounts right held",
         [](TMenuConditions& c) {
             c.admin = false;
             // Right 0 on this one path shows the discounts to a user who is not an administrator,
             // without bringing back the administrator's items.
             c.canAccess = Rights({{"Нирт/Настройки/Скидки", 0}});
         },
         {{Id::Discounts, true}}},
        {"options off", [](TMenuConditions&) {},
         {{Id::CashlessExpenditure, false}, {Id::CashlessReport, false}, {Id::CashlessByGroupReport, false},
          {Id::Reserving, false}, {Id::JournalReserving, false}, {Id::Clients, false}, {Id::Manufacturers, false}}},
        {"options on",
         [](TMenuConditions& c) {
             // The four options are switched together, but they decide different items: the
             // cashless option covers the operation and its two reports, the reserving option the
             // operation and its journal.
             c.options.cashlessExpenditureEnabled = true;
             c.options.reservingWareEnabled = true;
             c.options.editClientsListEnabled = true;
             c.options.canEditManufacturersList = true;
         },
         {{Id::CashlessExpenditure, true}, {Id::CashlessReport, true}, {Id::CashlessByGroupReport, true},
          {Id::Reserving, true}, {Id::JournalReserving, true}, {Id::Clients, true}, {Id::Manufacturers, true}}},
        {"password change for administrators only, user",
         [](TMenuConditions& c) {
             // The option takes effect only together with a user who is not an administrator, so
             // the next row repeats it with the base's administrator and expects the item to stay.
             c.admin = false;
             c.options.allowPwdChangeOnlyForAdmin = true;
         },
         {{Id::ChangePassword, false}}},
        {"password change for administrators only, administrator",
         [](TMenuConditions& c) { c.options.allowPwdChangeOnlyForAdmin = true; }, {{Id::ChangePassword, true}}},
        {"password change for everyone", [](TMenuConditions& c) { c.admin = false; }, {{Id::ChangePassword, true}}},
    };
    for (const Case& c : cases) {
        TMenuConditions conditions = MainStoreAdmin();
        c.set(conditions);
        TMenuStates s;
        CheckMenuItemsEnabled(conditions, s);
        for (const auto& [id, visible] : c.visible) {
            EXPECT_EQ(s.Visible(id), visible) << c.name << ": " << MenuItem(id).caption;
            // For an ordinary item this rule set changes visible and enabled together. A submenu
            // is checked for visibility alone.
            if (!MenuItem(id).IsSubmenu()) {
                EXPECT_EQ(s.Enabled(id), visible) << c.name << ": " << MenuItem(id).caption;
            }
        }
    }
}

TEST(MainMenuRules, SettingsSubmenuHiddenWhenNothingLeft)
{
    TMenuConditions c = LocalStoreUser();
    c.options.allowPwdChangeOnlyForAdmin = true;
    TMenuStates s;
    // The rule set does not decide this item, so it is switched off by hand to leave the submenu
    // without a visible child. The password option above removes the change of password, and the
    // empty rights remove the rest.
    EnableAction(s, Id::About, false);
    CheckMenuItemsEnabled(c, s);
    EXPECT_FALSE(s.Visible(Id::MenuSettings));
    TMenuStates withAbout;
    CheckMenuItemsEnabled(c, withAbout);
    // With nothing but the About item left, the submenu must stay: its visibility follows from its
    // children, not from the user's rights.
    EXPECT_TRUE(withAbout.Visible(Id::MenuSettings));
}

TEST(MainMenuRules, StoreDependedVisualsTable)
{
    // Items that exist for a local store alone; the loop below expects them visible exactly when
    // main is false.
    const std::vector<Id> localOnly = {Id::ShopMReport, Id::Request, Id::JournalRequests, Id::BestWares,
                                       Id::WareSalesByGroups, Id::CheckStat, Id::WareSales};
    for (bool main : {true, false}) {
        TMenuConditions c = MainStoreAdmin();
        c.mainStore = main;
        TMenuStates s;
        // The three preset states tell writing from leaving alone. The retail balance sheet starts
        // hidden and must come back in both modes, the closed shift journal must not be brought
        // back by a local store, and the remainders of all stores must be hidden there.
        EnableAction(s, Id::BalanceSheetRetail, false);
        EnableAction(s, Id::JournalClosedShiftSales, false);  // kept in a local store
        EnableAction(s, Id::RemaindersAllStores, true);
        const std::string panel = UpdStoreDependedVisuals(c, s);
        EXPECT_EQ(panel, main ? "Главный склад" : "Торговый зал");
        for (Id id : localOnly)
            EXPECT_EQ(s.Visible(id), !main) << main << " " << MenuItem(id).caption;
        EXPECT_FALSE(s.Visible(Id::JournalClosedShiftSales)) << main;
        EXPECT_EQ(s.Visible(Id::CurrentShiftSales), !main) << "hidden in the main store, kept in a local one: " << main;
        EXPECT_EQ(s.Visible(Id::RemaindersAllStores), main);
        for (Id id : {Id::BalanceSheetSimple, Id::BalanceSheetRetail, Id::BalanceSheetCost})
            EXPECT_TRUE(s.Visible(id)) << main;
    }
    // In the loop the closed shift journal was hidden beforehand. Starting from untouched states
    // shows that the main store hides it by itself.
    TMenuStates s;
    UpdStoreDependedVisuals(MainStoreAdmin(), s);
    EXPECT_FALSE(s.Visible(Id::CurrentShiftSales));
    EXPECT_FALSE(s.Visible(Id::JournalClosedShiftSales));
}

TEST(MainMenuRules, RelayDependentTable)
{
    // The documents that follow the shift without exception. The two transfers are checked
    // separately, because a single trade object takes them out of this rule.
    const std::vector<Id> documents = {Id::ExternalIncome, Id::ProviderReturn, Id::Inventory, Id::Revaluation,
                                       Id::WareReception, Id::WareWriteOff, Id::Reserving, Id::CashlessExpenditure,
                                       Id::PromoSetProduce, Id::CookDish, Id::PromoSetBreakUp};
    struct Case {
        const char* name;
        bool main, shift, oneObject;
        bool enabled, transfersEnabled;
        const char* panel2;
    } cases[] = {
        {"main store, shift row says closed: always open", true, false, false, true, true, ""},
        {"local store, open", false, true, false, true, true, "Смена открыта"},
        {"local store, closed", false, false, false, false, false, "Смена закрыта"},
        {"local store, closed, only object: transfers untouched", false, false, true, false, true, "Смена закрыта"},
    };
    // In the main store the shift flag is ignored and the panel stays empty. In the last row the
    // transfers remain enabled although the shift is closed, because this step skips them; hiding
    // them for a single trade object is the work of CheckMenuItemsEnabled.
    for (const Case& c : cases) {
        TMenuConditions cond = MainStoreAdmin();
        cond.mainStore = c.main;
        cond.shiftOpen = c.shift;
        cond.oneTradeObject = c.oneObject;
        // Version and database path have no influence on the items; they end up in the window
        // caption checked below.
        cond.version = "3.1.0.7";
        cond.databasePath = "/var/lib/nirt/TRADE.FDB";
        TMenuStates s;
        const TRelayVisuals v = UpdateRelayDependentUI(cond, s);
        for (Id id : documents) {
            EXPECT_EQ(s.Enabled(id), c.enabled) << c.name << ": " << MenuItem(id).caption;
            // A closed shift greys a document out but must not hide it, so visibility keeps its
            // initial true in the disabled rows too.
            EXPECT_TRUE(s.Visible(id)) << "the shift only enables: " << c.name;
        }
        EXPECT_EQ(s.Enabled(Id::InternalComing), c.transfersEnabled) << c.name;
        EXPECT_EQ(s.Enabled(Id::Movement), c.transfersEnabled) << c.name;
        EXPECT_TRUE(s.Enabled(Id::Request)) << c.name;
        EXPECT_EQ(v.panel2, c.panel2) << c.name;
        EXPECT_EQ(v.caption, "Нирт-Склад 3.1.0.7 (БД: /var/lib/nirt/TRADE.FDB)");
    }
}

TEST(MainMenuRules, AccessRightsTable)
{
    // One right per item. Repeating documents is tied to right 4 on its path, the others to right
    // 1, so the number has to be looked up with the path.
    struct Row {
        Id id;
        const char* path;
        int right;
    } rows[] = {
        {Id::SliceBuilding, "Нирт/Склад/Документы/Перепроведение документов", 4},
        {Id::ExternalIncome, "Нирт/Склад/Документы/Прием от поставщика", 1},
        {Id::InternalComing, "Нирт/Склад/Документы/Прием с другого объекта", 1},
        {Id::CashlessExpenditure, "Нирт/Склад/Документы/Безналичный расход", 1},
        {Id::Movement, "Нирт/Склад/Документы/Перемещение на другой объект", 1},
        {Id::ProviderReturn, "Нирт/Склад/Документы/Возврат поставщику", 1},
        {Id::Inventory, "Нирт/Склад/Документы/Инвентаризация", 1},
        {Id::WareReception, "Нирт/Склад/Документы/Оприходование товара", 1},
        {Id::WareWriteOff, "Нирт/Склад/Документы/Списание товара", 1},
        {Id::Revaluation, "Нирт/Склад/Документы/Переоценка", 1},
        {Id::Reserving, "Нирт/Склад/Документы/Резервирование товара", 1},
        {Id::Request, "Нирт/Склад/Документы/Заявки на получение товара", 1},
    };
    for (const Row& row : rows) {
        // Only this right held: only this item stays enabled.
        TMenuConditions c = LocalStoreUser();
        c.canAccess = Rights({{row.path, row.right}});
        TMenuStates s;
        // Hidden in advance to prove that this step writes the enabled flag alone. In the row that
        // grants the transfer right, the item ends up enabled and still invisible.
        EnableAction(s, Id::Movement, false);  // visibility is left as it was
        CheckMenuItemsAccessRights(c, s);
        // Compares each item with each granted right, 12 by 12, so two items that shared a path by
        // mistake would show up as well.
        for (const Row& other : rows)
            EXPECT_EQ(s.Enabled(other.id), other.id == row.id) << row.path << " / " << MenuItem(other.id).caption;
        EXPECT_FALSE(s.Visible(Id::Movement));
        // Closing a period depends on the administrator flag and is hidden, not greyed; the
        // administrator's check at the end expects it visible.
        EXPECT_FALSE(s.Visible(Id::ClosePeriod));
        // A different right on the same object is not enough.
        c.canAccess = Rights({{row.path, row.right == 1 ? 0 : 1}});
        TMenuStates t;
        CheckMenuItemsAccessRights(c, t);
        EXPECT_FALSE(t.Enabled(row.id)) << row.path;
    }
    TMenuConditions c = LocalStoreUser();
    c.canAccess = Rights({{"Нирт/Склад/Документы/Прием от поставщика", 1}});
    // The right is held here, so the disabled receipt can come only from the option, which
    // outranks it.
    c.options.disableExternalWareIncomings = true;
    TMenuStates s;
    CheckMenuItemsAccessRights(c, s);
    EXPECT_FALSE(s.Enabled(Id::ExternalIncome)) << "the program option refuses supplier receipts";

    TMenuConditions admin = MainStoreAdmin();
    // An administrator whose canAccess refuses everything: the items stay enabled because of the
    // flag, without a right being held.
    admin.canAccess = Rights({});
    TMenuStates a;
    CheckMenuItemsAccessRights(admin, a);
    for (const Row& row : rows)
        EXPECT_TRUE(a.Enabled(row.id)) << "administrators keep everything";
    EXPECT_TRUE(a.Visible(Id::ClosePeriod));
}

TEST(MainMenuRules, OperationsMenuOpening)
{
    TMenuConditions c = MainStoreAdmin();
    TMenuStates s;
    OperationsMenuOpening(c, s);
    EXPECT_TRUE(s.Enabled(Id::ExternalIncome));
    // The same states are passed a second time, as when the submenu is opened again after the
    // option changed. Both kinds of receipt are switched off, while the request, which the
    // option's name refers to, stays on.
    c.options.warecomingOnlyOnProvidersRequest = true;
    OperationsMenuOpening(c, s);
    EXPECT_FALSE(s.Enabled(Id::ExternalIncome));
    EXPECT_FALSE(s.Enabled(Id::InternalComing));
    EXPECT_TRUE(s.Enabled(Id::Request));
}

// The edge cases after the first show, through the four rule sets in order.
TEST(MainMenuRules, AfterFirstShow)
{
    struct Case {
        const char* name;
        TMenuConditions c;
        std::vector<std::pair<Id, TItemState>> expect;
    };
    // Holds the request right and nothing else, so the transfer is greyed by access rights while
    // the request can stay enabled.
    TMenuConditions noTransferRight = LocalStoreUser();
    noTransferRight.canAccess = Rights({{"Нирт/Склад/Документы/Заявки на получение товара", 1}});
    TMenuConditions closedShift = noTransferRight;
    closedShift.shiftOpen = false;
    TMenuConditions admin = MainStoreAdmin();
    // Moved to a local store with an open shift, so that neither the main store's exemption nor a
    // closed shift affects the transfer.
    admin.mainStore = false;
    admin.shiftOpen = true;
    TMenuConditions oneObject = MainStoreAdmin();
    oneObject.oneTradeObject = true;
    // The state pairs are visible, enabled: {true, false} is greyed out and {false, false} hidden.
    // The last row is an administrator in the main store with nothing against the transfers except
    // the single trade object, so no later step may switch them back on.
    const Case cases[] = {
        {"user without the transfer right", noTransferRight, {{Id::Movement, {true, false}}}},
        {"administrator", admin, {{Id::Movement, {true, true}}}},
        {"local store, closed shift: documents off, request on",
         closedShift,
         {{Id::Inventory, {true, false}}, {Id::WareWriteOff, {true, false}}, {Id::Request, {true, true}}}},
        {"only trade object: transfers and their journals hidden",
         oneObject,
         {{Id::Movement, {false, false}},
          {Id::InternalComing, {false, false}},
          {Id::JournalMovements, {false, false}},
          {Id::JournalInternalComings, {false, false}}}},
    };
    for (const Case& c : cases) {
        // Runs the rule sets over fresh states and also returns the texts for the panels, which
        // the checks after the loop read.
        const TMenuOutcome out = ComputeMenuStates(c.c);
        for (const auto& [id, state] : c.expect) {
            EXPECT_EQ(out.states.Visible(id), state.visible) << c.name << ": " << MenuItem(id).caption;
            EXPECT_EQ(out.states.Enabled(id), state.enabled) << c.name << ": " << MenuItem(id).caption;
        }
    }
    EXPECT_EQ(ComputeMenuStates(closedShift).relay.panel2, "Смена закрыта");
    EXPECT_EQ(ComputeMenuStates(closedShift).panel0, "Торговый зал");
}

TEST(MainMenu, HideUnavailableHidesItemsAndEmptySubmenus)
{
    TMenuStates s;
    // The condition refuses the submenus themselves, yet those with an available item stay
    // visible, so they must be judged by their children. Remainders keeps its own submenu and, one
    // level higher, the reports; the journals have nothing left and disappear.
    HideUnavailable(s, [](Id id) { return id == Id::Units || id == Id::Remainders; });
    EXPECT_TRUE(s.Visible(Id::Units));
    EXPECT_FALSE(s.Visible(Id::Wares));
    EXPECT_FALSE(s.Enabled(Id::Wares));
    EXPECT_TRUE(s.Visible(Id::MenuDictionaries));
    EXPECT_TRUE(s.Visible(Id::MenuRemainders));
    EXPECT_FALSE(s.Visible(Id::MenuMinRemainders));
    EXPECT_TRUE(s.Visible(Id::MenuReports));
    EXPECT_FALSE(s.Visible(Id::MenuJournals));
    EXPECT_FALSE(s.Visible(Id::MenuBalanceSheet));
}

TEST(MenuEntries, HiddenUntilRegistered)
{
    // The entries are shared by the whole process, so the test empties them before it starts and
    // again at the end.
    ClearMenuEntries();
    EXPECT_FALSE(MenuEntryAvailable(Id::Units));
    // Configure needs no registration, and neither does a submenu, which has no handler of its
    // own.
    EXPECT_TRUE(MenuEntryAvailable(Id::Configure)) << "wired by the main window";
    EXPECT_TRUE(MenuEntryAvailable(Id::MenuReports));
    int runs = 0;
    // Registering returns the function that was there before; it is empty here, which is why the
    // result must be false.
    EXPECT_FALSE(RegisterMenuEntry(Id::Units, [&runs] { ++runs; }));
    EXPECT_TRUE(MenuEntryAvailable(Id::Units));
    MenuEntry(Id::Units)();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(MenuEntryAvailable(Id::JournalAll));
    EXPECT_FALSE(MenuEntryAvailable(Id::Drafts));
    // One function serves the journals of documents and receives the list of kinds to show, so
    // setting it makes several items available at once. The reserving journal is not among them.
    SetDocJournalEntry([](const std::vector<int>&) {});
    // The entry is a factory that returns the function showing the browser. Availability depends
    // on the factory being set, not on what it returns, which is empty here.
    SetDraftsBrowserEntry([] { return std::function<void()>{}; });
    EXPECT_TRUE(MenuEntryAvailable(Id::JournalAll));
    EXPECT_TRUE(MenuEntryAvailable(Id::JournalWriteOffs));
    EXPECT_TRUE(MenuEntryAvailable(Id::Drafts));
    EXPECT_FALSE(MenuEntryAvailable(Id::JournalReserving)) << "a window of its own";
    // An empty function takes the registration back and makes the item unavailable again.
    RegisterMenuEntry(Id::Units, {});
    EXPECT_FALSE(MenuEntryAvailable(Id::Units));
    ClearMenuEntries();
    EXPECT_FALSE(MenuEntryAvailable(Id::JournalAll));
}

// ---- handlers ----

struct TReturnScript {
    // Scripted answers first, then records of what was called. A test fills in the answers, runs
    // the loop over Steps() and compares the records.
    bool allowed = true;
    std::vector<std::pair<std::int32_t, std::int32_t>> picks;  // chosen receipt, ware; then cancel
    // Read with at(), so a loop that creates more often than scripted fails with an exception
    // instead of reading past the end.
    std::vector<bool> made;                                    // CreateProviderReturn's answers
    bool throwOnCreate = false;
    std::vector<std::pair<std::int32_t, std::int32_t>> pickerSaw;  // preselection, filter
    std::vector<std::string> errors, logs;
    int creates = 0;

    // The functions capture this, so the script must outlive the steps built from it.
    TProviderReturnSteps Steps()
    {
        TProviderReturnSteps s;
        s.allowed = [this] { return allowed; };
        s.pickReceipt = [this](std::int32_t& receipt, std::int32_t& ware) {
            // Recorded before anything is chosen, so it shows what the loop passed in. The call
            // that ends in a cancel is counted too.
            pickerSaw.emplace_back(receipt, ware);
            // With no picks the first call already makes 1 > 0 and cancels; with two picks the
            // third call would.
            if (pickerSaw.size() > picks.size())
                return false;
            std::tie(receipt, ware) = picks[pickerSaw.size() - 1];
            return true;
        };
        s.createReturn = [this](std::int32_t, std::int32_t) {
            // Thrown before the counter moves, so creates counts the calls that gave an answer.
            if (throwOnCreate)
                throw std::runtime_error("Нет остатка товара");
            return made.at(static_cast<std::size_t>(creates++));
        };
        s.showError = [this](const std::string& text, const std::string& caption) {
            errors.push_back(text + "|" + caption);
        };
        s.log = [this](const std::string& tag, const std::string& text) { logs.push_back(tag + ":" + text); };
        return s;
    }
};

TEST(MenuHandlers, ProviderReturnLoop)
{
    {
        TReturnScript r;
        // Without the right the error is the whole effect: the picker must not open.
        r.allowed = false;
        RunProviderReturn(r.Steps());
        EXPECT_EQ(r.errors, std::vector<std::string>{std::string(kNoProviderReturnRight) + "|Ошибка"});
        EXPECT_TRUE(r.pickerSaw.empty());
    }
    {
        TReturnScript r;
        // The first picker gets -1, -1 and returns 11, 5; creating answers false, so the picker
        // opens again with 11, 5. It returns 11, 6, creating answers true, and the loop ends after
        // two rounds.
        r.picks = {{11, 5}, {11, 6}};
        r.made = {false, true};
        RunProviderReturn(r.Steps());
        ASSERT_EQ(r.pickerSaw.size(), 2u);
        EXPECT_EQ(r.pickerSaw[0], std::make_pair(-1, -1)) << "no filter at first";
        EXPECT_EQ(r.pickerSaw[1], std::make_pair(11, 5)) << "the previous receipt and ware again";
        EXPECT_EQ(r.creates, 2);
        EXPECT_TRUE(r.errors.empty());
    }
    {
        TReturnScript r;  // cancelled at once
        RunProviderReturn(r.Steps());
        EXPECT_EQ(r.creates, 0);
    }
    {
        TReturnScript r;
        // A second pick is scripted on purpose: a loop that went on after the exception would open
        // the picker twice.
        r.picks = {{3, 4}, {3, 4}};
        r.throwOnCreate = true;
        RunProviderReturn(r.Steps());
        EXPECT_EQ(r.errors, std::vector<std::string>{"Нет остатка товара|Ошибка"});
        EXPECT_EQ(r.logs, std::vector<std::string>{"APP:Нет остатка товара"});
        EXPECT_EQ(r.pickerSaw.size(), 1u) << "an error ends the loop";
    }
}

TEST(MenuHandlers, DictionaryExport)
{
    struct Case {
        const char* name;
        std::string stored;
        std::optional<std::string> picked;  // none: cancelled
        std::vector<std::string> expectStored, expectExported;
    } cases[] = {
        {"same folder: nothing stored", "/mnt/usb", "/mnt/usb", {}, {"/mnt/usb"}},
        {"another folder is remembered", "/mnt/usb", "/home/office", {"/home/office"}, {"/home/office"}},
        {"cancelled", "/mnt/usb", std::nullopt, {}, {}},
    };
    // The stored folder is where the picker starts. It is written back only if the choice differs,
    // and a cancel neither stores nor exports anything and returns false.
    for (const Case& c : cases) {
        std::vector<std::string> stored, exported, info, starts;
        TDictionaryExportSteps s;
        s.exportPath = [&] { return c.stored; };
        s.storeExportPath = [&](const std::string& p) { stored.push_back(p); };
        s.pickFolder = [&](const std::string& start, std::string& chosen) {
            starts.push_back(start);
            if (!c.picked)
                return false;
            chosen = *c.picked;
            return true;
        };
        s.exportTables = [&](const std::string& f) { exported.push_back(f); };
        s.inform = [&](const std::string& t, const std::string& cap) { info.push_back(t + "|" + cap); };
        EXPECT_EQ(RunDictionaryExport(s), c.picked.has_value()) << c.name;
        EXPECT_EQ(starts, std::vector<std::string>{c.stored}) << c.name;
        EXPECT_EQ(stored, c.expectStored) << c.name;
        EXPECT_EQ(exported, c.expectExported) << c.name;
        EXPECT_EQ(info.size(), c.picked ? 1u : 0u) << c.name;
        if (c.picked) {
            // The success message comes once, after the export; the failing export below proves
            // that order.
            EXPECT_EQ(info[0], "Экспорт справочников произведен успешно|Информация");
        }
    }
    // A failed export shows no success.
    TDictionaryExportSteps s;
    bool informed = false;
    s.exportPath = [] { return std::string("/x"); };
    s.storeExportPath = [](const std::string&) {};
    s.pickFolder = [](const std::string&, std::string& chosen) {
        chosen = "/x";
        return true;
    };
    s.exportTables = [](const std::string&) { throw std::runtime_error("диск полон"); };
    s.inform = [&](const std::string&, const std::string&) { informed = true; };
    // The exception passes through to the caller, and the message step is not reached because it
    // comes after the export.
    EXPECT_THROW(RunDictionaryExport(s), std::runtime_error);
    EXPECT_FALSE(informed);
}

TEST(MenuHandlers, TerminalQueries)
{
    // The field name goes into the query as a column and is renamed to qty, so the reader of the
    // result sees the same name for either field.
    EXPECT_EQ(DctWaresQuery("mainQty"),
              "SELECT code, name, mainQty qty FROM wares WHERE ((is_Disabled is NULL) or (is_Disabled = 0)) ORDER BY code");
    // One subquery per group, joined by OR inside a pair of brackets. Without the brackets AND
    // would bind tighter, and disabled wares of group 9 would be selected.
    EXPECT_EQ(DctGroupsQuery("amount", {3, 9}),
              "SELECT code, name, amount qty FROM wares WHERE ((is_Disabled is NULL) or (is_Disabled = 0)) AND "
              "(groupCode IN (SELECT groupCode FROM Get_Wares_Branch(3)) OR groupCode IN (SELECT groupCode FROM "
              "Get_Wares_Branch(9))) ORDER BY code");

    // Group tree: 1 > 2 > 3, 1 > 4; 5 alone.
    const std::map<std::int32_t, std::vector<std::int32_t>> below = {{1, {2, 3, 4}}, {2, {3}}, {3, {}}, {4, {}}, {5, {}}};
    auto subgroups = [&below](std::int32_t g) { return below.at(g); };
    struct Case {
        std::vector<std::int32_t> chosen, kept;
    } cases[] = {
        {{3, 1, 5}, {1, 5}},
        {{2, 3}, {2}},
        {{4, 2}, {4, 2}},
        {{5, 5}, {5}},
        {{}, {}},
    };
    // Kept groups stay in the order chosen. From 3, 1, 5 the 3 goes because 1 covers it; 4 and 2
    // both stay, as neither lies below the other; a group chosen twice is kept once.
    for (const Case& c : cases)
        EXPECT_EQ(DropNestedGroups(c.chosen, subgroups), c.kept);
}

TEST(MenuHandlers, TerminalLoads)
{
    std::vector<std::string> calls;
    TDctLoadSteps s;
    s.qtyField = [] { return std::string("amount"); };
    // Captured by reference in selectGroups, so assigning to it later changes what the next run is
    // given.
    std::vector<std::int32_t> chosen;
    s.selectGroups = [&](const std::string& prompt) {
        calls.push_back("select:" + prompt);
        return chosen;
    };
    s.subgroupsOf = [](std::int32_t g) { return g == 1 ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{}; };
    s.hourglass = [&](bool on) { calls.push_back(on ? "wait" : "done"); };
    s.loadWares = [&](const std::string& sql, bool group) { calls.push_back((group ? "groups:" : "all:") + sql); };

    // Loading all wares asks nothing first, and this function does not touch the cursor: one call
    // is the complete record.
    RunDctWaresLoad(s);
    EXPECT_EQ(calls, std::vector<std::string>{"all:" + DctWaresQuery("amount")});

    calls.clear();
    // An empty choice returns false before the cursor changes and before a query is built.
    EXPECT_FALSE(RunDctGroupsLoad(s));
    EXPECT_EQ(calls, std::vector<std::string>{std::string("select:") + kDctGroupsPrompt}) << "nothing chosen ends it";

    calls.clear();
    // Group 2 lies below 1, so the query must be built from the reduced list {1}. The record also
    // fixes the order: question, wait cursor, load, cursor back.
    chosen = {2, 1};
    EXPECT_TRUE(RunDctGroupsLoad(s));
    EXPECT_EQ(calls, (std::vector<std::string>{std::string("select:") + kDctGroupsPrompt, "wait",
                                               "groups:" + DctGroupsQuery("amount", {1}), "done"}));

    calls.clear();
    // Replaces the load alone; the choice from before is still in place, so the run gets as far as
    // the load and fails there.
    s.loadWares = [](const std::string&, bool) { throw std::runtime_error("нет связи"); };
    EXPECT_THROW(RunDctGroupsLoad(s), std::runtime_error);
    EXPECT_EQ(calls.back(), "done") << "the cursor comes back after a failure";
}

TEST(MenuHandlers, DraftsBrowser)
{
    struct Case {
        const char* name;
        std::string folder;
        bool result;
        std::vector<std::string> calls;
    } cases[] = {
        {"no drafts folder", "", false, {"error:В настройках не указан каталог шаблонов|Ошибка"}},
        {"the browser",
         "/var/drafts",
         true,
         {"hint hidden", "status:Загружается список шаблона", "wait", "create", "done", "status:было", "show",
          "closed"}},
    };
    // The expected calls carry the order. The status text is read before it is overwritten and put
    // back once the browser exists, and the cursor is restored before the window is shown. An
    // empty folder leads to the error and false, with nothing else touched.
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        TDraftsBrowserSteps s;
        s.draftsPath = [&] { return c.folder; };
        s.showError = [&](const std::string& t, const std::string& cap) { calls.push_back("error:" + t + "|" + cap); };
        s.hideFoundFileHint = [&] { calls.push_back("hint hidden"); };
        // A recognizable old text: its return in the list proves that the previous status was
        // restored and not simply cleared.
        s.statusText4 = [] { return std::string("было"); };
        s.setStatusText4 = [&](const std::string& t) { calls.push_back("status:" + t); };
        s.hourglass = [&](bool on) { calls.push_back(on ? "wait" : "done"); };
        // Creating and showing are separate: the slow part runs under the wait cursor, and the
        // returned function shows the window later.
        s.createBrowser = [&] {
            calls.push_back("create");
            return std::function<void()>([&] { calls.push_back("show"); });
        };
        // Comes after the show function has returned, so the found files can go on once the
        // browser is closed.
        s.browserClosed = [&] { calls.push_back("closed"); };
        EXPECT_EQ(RunDraftsBrowser(s), c.result) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

}  // namespace
}  // namespace warehouse
