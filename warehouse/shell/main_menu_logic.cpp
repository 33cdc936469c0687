/*
 * Builds the main menu as a static tree, works out which items are visible and enabled, and runs
 * several menu commands. MainMenu holds the tree and Index a flat table of pointers into it, which
 * MenuItem, ParentOf and ShortcutTarget read. ComputeMenuStates passes one TMenuStates through
 * four steps in a fixed order, where a later step may overwrite an earlier one;
 * OperationsMenuOpening and HideUnavailable then only take items away. The Run functions get their
 * windows, storage and messages as callbacks in a steps struct, so they hold just the order of the
 * calls and the handling of failures.
 */
#include "warehouse/shell/main_menu_logic.h"

#include <algorithm>
#include <exception>
#include <initializer_list>

#include "platform/rtl/exceptions.h"

namespace warehouse {
namespace {

using Id = TMenuItemId;
using L = TActionList;

TMenuItem Item(Id id, const char* caption, L list, const char* shortcut = "")
{
    TMenuItem item;
    item.id = id;
    item.caption = caption;
    item.list = list;
    item.shortcut = shortcut;
    return item;
}

// Sep and Shift take an item by value and return it changed, so they can be nested round Item, as
// in Shift(Sep(Item(...))).
TMenuItem Sep(TMenuItem item)
{
    item.separatorBefore = true;
    return item;
}

TMenuItem Shift(TMenuItem item)
{
    item.needsOpenShift = true;
    return item;
}

// The kinds are the journal's document kinds; JournalAll passes an empty list.
TMenuItem Journal(Id id, const char* caption, std::vector<int> kinds, const char* shortcut = "")
{
    TMenuItem item = Item(id, caption, L::Journals, shortcut);
    item.journal = true;
    item.journalKinds = std::move(kinds);
    return item;
}

TMenuItem Sub(Id id, const char* caption, std::vector<TMenuItem> children)
{
    TMenuItem item;
    item.id = id;
    item.caption = caption;
    item.children = std::move(children);
    return item;
}

// Each TMenuItemId below kMenuItemCount has to occur in this tree: Index leaves a null pointer for
// an id that is not here, and ShortcutTarget and MenuItem dereference the entries without a test.
// An id used twice would keep only its later place in the index.
std::vector<TMenuItem> BuildMenu()
{
    const L d = L::Dictionaries, o = L::Operations, r = L::Reports, j = L::Journals, s = L::Settings;
    TMenuItem movement = Shift(Sep(Item(Id::Movement, "Перемещение на другой объект", o, "Ctrl+O")));
    // ShortcutTarget prefers actionShortcut to shortcut, so Movement answers to Ctrl+R and not to
    // the Ctrl+O given above. WareCatalogReport also has Ctrl+R, but Operations is searched before
    // Reports, so Movement gets the keys.
    movement.actionShortcut = "Ctrl+R";
    return {
        Sub(Id::MenuDictionaries, "Справочники",
            {Item(Id::Wares, "Товары/услуги", d, "Ctrl+N"), Item(Id::Units, "Единицы измерения", d, "Ctrl+T"),
             Item(Id::Providers, "Поставщики/Импортеры", d), Item(Id::WareProps, "Свойства товаров", d),
             Item(Id::AltGroups, "Альтернативные группы товаров", d), Item(Id::TradeObjects, "Торговые объекты", d),
             Item(Id::Clients, "Клиенты", d), Item(Id::Manufacturers, "Производители", d),
             Item(Id::ScalesPositions, "Позиции товаров в весах", d), Item(Id::Contractors, "Контрагенты", d),
             Item(Id::Origins, "Страны происхождения", d), Item(Id::AlcoTypes, "Типы АП", d),
             Sep(Item(Id::ExportDictionaries, "Экспорт справочников", d)),
             Item(Id::ImportDictionaries, "Импорт справочников", d)}),
        Sub(Id::MenuOperations, "Операции",
            {Shift(Item(Id::ExternalIncome, "Прием от поставщика", o, "Ctrl+G")),
             Item(Id::InternalComing, "Прием с другого объекта", o),
             Item(Id::Request, "Заявка на получение товара", o),
             Item(Id::CashlessExpenditure, "Безналичный расход", o), Item(Id::CookDish, "Приготовить блюдо", o),
             Item(Id::PromoSetProduce, "Производство промо набор", o),
             Item(Id::PromoSetBreakUp, "Расформировать промо набор", o), movement,
             Item(Id::ProviderReturn, "Возврат поставщику", o),
             Shift(Sep(Item(Id::Inventory, "Инвентаризация", o))),
             Shift(Item(Id::WareReception, "Оприходование товара", o)),
             Shift(Item(Id::WareWriteOff, "Списание товара", o)), Sep(Item(Id::Revaluation, "Переоценка", o)),
             Item(Id::Reserving, "Резервирование товаров", o),
             Sep(Item(Id::SliceBuilding, "Создание срезов остатков / перепроведение документов", o)),
             Item(Id::SlicesList, "Просмотр срезов остатков", o), Sep(Item(Id::ClearDct, "Очистка данных ТСД", o)),
             Item(Id::DctGroups, "Записать в ТСД группы товаров", o),
             Item(Id::DctWares, "Записать в ТСД таблицу товаров", o),
             Sep(Item(Id::ClosePeriod, "Закрытие периода", o)),
             Sep(Item(Id::JoinWares, "Слияние одинаковых товаров", o))}),
        Sub(Id::MenuReports, "Отчеты",
            {Item(Id::WareCatalogReport, "Каталог товаров", r, "Ctrl+R"),
             Item(Id::ShopMReport, "Движение товаров и услуг за смену", r, "Ctrl+L"),
             Sub(Id::MenuRemainders, "Остатки товаров",
                 {Item(Id::Remainders, "Остатки товаров", r, "Ctrl+B"),
                  Item(Id::RemaindersInAltGroups, "Остатки товаров в альтернативных группах", r),
                  Item(Id::RemaindersAllStores, "Остатки товаров на всех складах", r),
                  Sub(Id::MenuMinRemainders, "Минимальные остатки",
                      {Item(Id::MinRemaindersBelow, "Остатки меньше минимальных", r),
                       Item(Id::MinRemaindersNotSet, "Минимальный остаток НЕ назначен", r),
                       Item(Id::MinRemaindersNotSetPositive, "Минимальный остаток НЕ назначен и кол-во > 0", r),
                       Item(Id::MinRemaindersSet, "Минимальный остаток назначен", r)}),
                  Item(Id::RemaindersByPeriod, "Отчет по остаткам за период", r),
                  Item(Id::AlcoRemaindersByPeriod, "Отчёт по остаткам алкоголя по группам за период", r)}),
             Sub(Id::MenuInventoryList, "Инвентаризационная опись",
                 {Item(Id::InventoryListRetail, "Инвентаризационная опись по розничным ценам", r, "Ctrl+I"),
                  Item(Id::InventoryListCost, "Инвентаризационная опись по себестоимости", r)}),
             Sub(Id::MenuBalanceSheet, "Оборотно-сальдовая ведомость",
                 {Item(Id::BalanceSheetSimple, "упрощенная", r), Item(Id::BalanceSheetQuantity, "по количеству", r),
                  Item(Id::BalanceSheetRetail, "по рознице", r), Item(Id::BalanceSheetCost, "по себестоимости", r)}),
             Sub(Id::MenuSalesReports, "Отчеты по реализации",
                 {Item(Id::WareSales, "Реализация товаров и услуг", r),
                  Item(Id::WareSalesByGroups, "Реализация товаров и услуг по группам", r),
                  Item(Id::WareSalesForWorkstation, "Реализация товаров и услуг для рабочего места...", r),
                  Item(Id::IlliquidWares, "Отчет по неликвидным товарам", r),
                  Item(Id::CheckStat, "Средний чек и количество покупателей", r),
                  Item(Id::BestWares, "Лучшие товары", r),
                  Item(Id::CashlessReport, "Безналичный расход товаров и услуг", r),
                  Item(Id::CashlessByGroupReport, "Безналичный расход товаров и услуг по группам", r)}),
             Item(Id::DscCardsReport, "Отчет по скидочным карточкам", r),
             Item(Id::NoDiscountReport, "Товары без скидок", r),
             Item(Id::WarePropsReport, "Отчет по свойствам товаров", r),
             Item(Id::WareScalesPosReport, "Отчет по позициям товаров в весах", r),
             Item(Id::PriceList, "Прайс-лист", r), Item(Id::ExpiryDateControl, "Контроль сроков годности", r),
             Item(Id::BadBarcodesReport, "Товары с некорректными штрих-кодами", r),
             Item(Id::NoBarcodesReport, "Товары без штрих-кодов", r),
             Item(Id::SameBarcodesReport, "Товары с одинаковыми штрих-кодами", r),
             Item(Id::AlcoJournalReport,
                  "Журнал учета объема розничной продажи алкогольной и спиртосодержащей продукции", r),
             Item(Id::LoadReport, "Загрузка отчета", r)}),
        Sub(Id::MenuJournals, "Журналы",
            {Journal(Id::JournalExternalIncomes, "Приемы товаров от поставщиков", {4}),
             Journal(Id::JournalInternalComings, "Приемы товаров с других объектов", {6}),
             Journal(Id::JournalPostings, "Оприходования", {1}),
             Journal(Id::JournalProviderReturns, "Возвраты поставщикам", {5}),
             Journal(Id::JournalMovements, "Перемещения товаров", {7}), Journal(Id::JournalWriteOffs, "Списания", {2}),
             Journal(Id::JournalRequests, "Заявки на получение товара", {10}),
             Journal(Id::JournalInventories, "Инвентаризации", {0}),
             Journal(Id::JournalRevaluations, "Переоценки", {3}),
             Journal(Id::JournalCooking, "Приготовление блюд", {12}),
             Journal(Id::JournalClosedShiftSales, "Розничная реализация по закрытым сменам", {8}),
             Journal(Id::JournalAll, "Все операции", {}, "Ctrl+D"), Item(Id::Drafts, "Шаблоны", j),
             Item(Id::JournalReserving, "Резервирование", j),
             Item(Id::CurrentShiftSales, "Продажи за текущую смену", j)}),
        Sub(Id::MenuMail, "Почта",
            {Item(Id::SendToOffice, "Передать данные в офис", L::None),
             Item(Id::CopyToExternalDisk, "Скопировать данные на внешний диск", L::None),
             Item(Id::CreateMessage, "Создать сообщение", L::None),
             Item(Id::ReceivedMessages, "Просмотр полученных сообщений", L::None)}),
        Sub(Id::MenuSettings, "Настройки",
            {Item(Id::Configure, "Конфигурация", s), Item(Id::Discounts, "Скидки", s),
             Sub(Id::MenuAccessRights, "Права доступа",
                 {Item(Id::UsersAndGroups, "Пользователи и группы", s),
                  Item(Id::AccessTree, "Права и объекты доступа", s)}),
             Item(Id::ChangePassword, "Смена пароля", s), Sep(Item(Id::About, "О программе...", s))}),
    };
}

// Both arrays are indexed by the numeric value of the id. The pointers refer to items inside the
// static menu and own nothing; a top-level menu has no parent.
struct TIndex {
    std::array<const TMenuItem*, kMenuItemCount> items{};
    std::array<std::optional<Id>, kMenuItemCount> parents{};
};

// Walks the tree depth first and stores the address of each item, so it must be given the lasting
// vector of MainMenu; the addresses in a temporary copy would dangle.
void IndexItems(const std::vector<TMenuItem>& items, std::optional<Id> parent, TIndex& index)
{
    for (const TMenuItem& item : items) {
        index.items[static_cast<std::size_t>(item.id)] = &item;
        index.parents[static_cast<std::size_t>(item.id)] = parent;
        IndexItems(item.children, item.id, index);
    }
}

const TIndex& Index()
{
    // Built once at the first call. Calling MainMenu in here completes the menu before the index,
    // so at program end the menu is destroyed after the index that points into it.
    static const TIndex index = [] {
        TIndex built;
        IndexItems(MainMenu(), std::nullopt, built);
        return built;
    }();
    return index;
}

// Sets visible and enabled together through EnableAction, whereas Enable below changes enabled
// alone and so cannot bring back a hidden item.
void Show(TMenuStates& s, std::initializer_list<Id> ids, bool flag)
{
    for (Id id : ids)
        EnableAction(s, id, flag);
}

void Enable(TMenuStates& s, std::initializer_list<Id> ids, bool flag)
{
    for (Id id : ids)
        s[id].enabled = flag;
}

bool CanAccess(const TMenuConditions& c, const char* path, int right)
{
    // Without a canAccess callback the answer is no, so missing rights data refuses access.
    return c.canAccess && c.canAccess(path, right);
}

// Asks about the direct children only, and an item without children gives false. The state of a
// nested submenu must therefore be settled before its parent is judged.
bool AnyChildVisible(const TMenuItem& item, const TMenuStates& s)
{
    return std::any_of(item.children.begin(), item.children.end(),
                       [&s](const TMenuItem& child) { return s.Visible(child.id); });
}

void HideUnavailableBelow(const std::vector<TMenuItem>& items, TMenuStates& s,
                          const std::function<bool(TMenuItemId)>& available)
{
    for (const TMenuItem& item : items) {
        if (item.IsSubmenu()) {
            // Children go first: when all four items of MenuMinRemainders are unavailable, that
            // submenu is hidden before MenuRemainders counts its own visible children.
            HideUnavailableBelow(item.children, s, available);
            // A submenu is only ever hidden here, never shown, so one that an earlier step hid
            // stays hidden even if it has visible children.
            if (!AnyChildVisible(item, s))
                s[item.id].visible = false;
        } else if (!available(item.id)) {
            EnableAction(s, item.id, false);
        }
    }
}

}  // namespace

const std::vector<TMenuItem>& MainMenu()
{
    static const std::vector<TMenuItem> menu = BuildMenu();
    return menu;
}

// Valid only for an id that is in the menu; the reference stays good as long as the static menu
// lives.
const TMenuItem& MenuItem(TMenuItemId id) { return *Index().items[static_cast<std::size_t>(id)]; }

std::optional<TMenuItemId> ParentOf(TMenuItemId id) { return Index().parents[static_cast<std::size_t>(id)]; }

// Finds the item that a key combination starts. The lists are searched one after another, and
// within a list the items go by ascending id, so the first match wins when two items share keys.
std::optional<TMenuItemId> ShortcutTarget(const std::string& keys)
{
    // Items without a shortcut hold an empty text, so empty keys would otherwise match the first
    // of them.
    if (keys.empty())
        return std::nullopt;
    // Items of L::None, such as those of the mail menu, are not searched.
    for (TActionList list : {L::Dictionaries, L::Operations, L::Reports, L::Journals, L::Settings}) {
        for (const TMenuItem* item : Index().items) {
            if (item->list != list)
                continue;
            const std::string own = *item->actionShortcut ? item->actionShortcut : item->shortcut;
            if (own == keys)
                return item->id;
        }
    }
    return std::nullopt;
}

// Replaces both flags whatever they were, so the last call for an item decides. This is what makes
// the order of the steps in ComputeMenuStates matter.
void EnableAction(TMenuStates& states, TMenuItemId id, bool flag) { states[id] = TItemState{flag, flag}; }

// First step of ComputeMenuStates: applies the options, the kind of store and the administrator
// flag. Most items are set either way, while some are only switched off and otherwise keep the
// state they came with.
void CheckMenuItemsEnabled(const TMenuConditions& c, TMenuStates& s)
{
    const TMenuOptions& o = c.options;
    EnableAction(s, Id::Revaluation, o.allowWareRetailPriceChange);
    const std::initializer_list<Id> supplierItems = {Id::ExternalIncome, Id::JournalExternalIncomes, Id::ProviderReturn,
                                                     Id::JournalProviderReturns, Id::Providers};
    // A main store has its supplier items whatever denyExternalIncome says; the option counts only
    // for the other stores.
    if (c.mainStore) {
        Show(s, supplierItems, true);
        s[Id::MenuSalesReports].visible = false;
    } else {
        Show(s, supplierItems, !o.denyExternalIncome);
    }
    Show(s, {Id::ClearDct, Id::DctWares, Id::DctGroups}, c.dctAvailable);
    Show(s, {Id::InternalComing, Id::JournalInternalComings, Id::Movement, Id::JournalMovements}, !c.oneTradeObject);
    Show(s, {Id::Configure, Id::UsersAndGroups, Id::AccessTree}, c.admin);
    // Hiding the two items inside does not hide their submenu, so its own flag is cleared too.
    // That also matters to the count of visible children at the end.
    if (!c.admin)
        s[Id::MenuAccessRights].visible = false;
    // Only a refusal is written; a granted right leaves the item as it was.
    if (!CanAccess(c, "Нирт/Настройки/Скидки", 0))
        EnableAction(s, Id::Discounts, false);
    Show(s, {Id::CashlessExpenditure, Id::CashlessReport, Id::CashlessByGroupReport}, o.cashlessExpenditureEnabled);
    Show(s, {Id::Reserving, Id::JournalReserving}, o.reservingWareEnabled);
    EnableAction(s, Id::Clients, o.editClientsListEnabled);
    EnableAction(s, Id::Manufacturers, o.canEditManufacturersList);
    if (o.allowPwdChangeOnlyForAdmin && !c.admin)
        EnableAction(s, Id::ChangePassword, false);
    // Has to come after the lines that set the items of this menu, since it reads their visible
    // flags.
    s[Id::MenuSettings].visible = AnyChildVisible(MenuItem(Id::MenuSettings), s);
}

// Sets the items that differ between a main store and a sales hall and returns the text for panel
// 0. The main store branch also hides JournalClosedShiftSales and CurrentShiftSales, which the
// other branch leaves as they came.
std::string UpdStoreDependedVisuals(const TMenuConditions& c, TMenuStates& s)
{
    if (c.mainStore) {
        Show(s,
             {Id::ShopMReport, Id::Request, Id::JournalRequests, Id::BestWares, Id::JournalClosedShiftSales,
              Id::CurrentShiftSales, Id::WareSalesByGroups, Id::CheckStat, Id::WareSales},
             false);
    } else {
        Show(s, {Id::ShopMReport, Id::Request, Id::JournalRequests, Id::BestWares, Id::WareSalesByGroups, Id::CheckStat,
                 Id::WareSales},
             true);
        EnableAction(s, Id::RemaindersAllStores, false);
    }
    Show(s, {Id::BalanceSheetSimple, Id::BalanceSheetRetail, Id::BalanceSheetCost}, true);
    return c.mainStore ? "Главный склад" : "Торговый зал";
}

TRelayVisuals UpdateRelayDependentUI(const TMenuConditions& c, TMenuStates& s)
{
    // A main store counts as open without a shift; elsewhere a closed shift disables the items
    // below but leaves them visible.
    const bool open = c.mainStore || c.shiftOpen;
    Enable(s,
           {Id::ExternalIncome, Id::ProviderReturn, Id::Inventory, Id::Revaluation, Id::WareReception, Id::WareWriteOff,
            Id::Reserving, Id::CashlessExpenditure, Id::PromoSetProduce, Id::CookDish, Id::PromoSetBreakUp},
           open);
    // With a single trade object CheckMenuItemsEnabled has already hidden and disabled these two,
    // and skipping them keeps them disabled even when the shift is open.
    if (!c.oneTradeObject)
        Enable(s, {Id::InternalComing, Id::Movement}, open);
    TRelayVisuals visuals;
    // For a main store panel2 keeps its initial value, as there is no shift to report.
    if (!c.mainStore)
        visuals.panel2 = open ? "Смена открыта" : "Смена закрыта";
    visuals.caption = "Нирт-Склад " + c.version + " (БД: " + c.databasePath + ")";
    return visuals;
}

void CheckMenuItemsAccessRights(const TMenuConditions& c, TMenuStates& s)
{
    // An administrator leaves here, so neither the table of rights nor the ban on closing a period
    // applies.
    if (c.admin)
        return;
    EnableAction(s, Id::ClosePeriod, false);
    struct TRight {
        Id id;
        const char* path;
        int right;
    };
    // Each row ties an item to the access path and the right number that CanAccess asks for. The
    // path is a lookup key, so its spelling must match the stored rights and not the menu caption:
    // the caption of Request, for one, differs from its path.
    static const TRight rights[] = {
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
    for (const TRight& r : rights) {
        bool allowed = CanAccess(c, r.path, r.right);
        // A supplier receipt needs both the right and the option left off; either one alone is
        // enough to disable it.
        if (r.id == Id::ExternalIncome)
            allowed = allowed && !c.options.disableExternalWareIncomings;
        // Only enabled is written, so an item that an earlier step hid stays hidden even when the
        // right is granted.
        s[r.id].enabled = allowed;
    }
}

// Only switches off, so it belongs after ComputeMenuStates, whose steps would enable both items
// again.
void OperationsMenuOpening(const TMenuConditions& c, TMenuStates& s)
{
    if (c.options.warecomingOnlyOnProvidersRequest)
        Enable(s, {Id::ExternalIncome, Id::InternalComing}, false);
}

// The order is part of the result. The first step may enable InternalComing, and the relay step
// then disables it while the shift is closed; swapped, it would end up enabled. Likewise the store
// step enables Request in a sales hall, and the rights step must follow it for a refusal to last.
TMenuOutcome ComputeMenuStates(const TMenuConditions& c)
{
    TMenuOutcome out;
    CheckMenuItemsEnabled(c, out.states);
    out.relay = UpdateRelayDependentUI(c, out.states);
    out.panel0 = UpdStoreDependedVisuals(c, out.states);
    CheckMenuItemsAccessRights(c, out.states);
    return out;
}

// Run after the states are computed: it hides each leaf item that available refuses and then the
// submenus left without a visible child, but never shows anything.
void HideUnavailable(TMenuStates& s, const std::function<bool(TMenuItemId)>& available)
{
    HideUnavailableBelow(MainMenu(), s, available);
}

// ---- handlers ----

void RunProviderReturn(const TProviderReturnSteps& steps)
{
    if (!steps.allowed()) {
        steps.showError(kNoProviderReturnRight, "Ошибка");
        return;
    }
    // Both live outside the loop, so when createReturn gives false the next pick starts from the
    // values of the last one. The loop ends with a created return or when pickReceipt gives false.
    std::int32_t receipt = -1;
    std::int32_t ware = -1;
    try {
        while (steps.pickReceipt(receipt, ware)) {
            if (steps.createReturn(receipt, ware))
                return;
        }
    } catch (const rtl::EAbort&) {
        // Stands ahead of the general handler so that an abort reaches the caller without a log
        // entry or a message.
        throw;
    } catch (const std::exception& e) {
        steps.log("APP", e.what());
        steps.showError(e.what(), "Ошибка");
    }
}

// Returns false only when the folder choice is cancelled. A failure in a step is not caught here,
// so the closing message appears only after exportTables has returned.
bool RunDictionaryExport(const TDictionaryExportSteps& steps)
{
    const std::string start = steps.exportPath();
    std::string chosen;
    if (!steps.pickFolder(start, chosen))
        return false;
    // The new folder is stored before the export, so the choice is kept even if exportTables
    // throws. An unchanged path is not written again.
    if (chosen != start)
        steps.storeExportPath(chosen);
    steps.exportTables(chosen);
    steps.inform(kExportDone, "Информация");
    return true;
}

// Selects the wares in use, where is_Disabled may be either null or 0. qtyField goes into the text
// as it stands and must be a column or expression valid for wares; the result column is called qty
// in any case.
std::string DctWaresQuery(const std::string& qtyField)
{
    return "SELECT code, name, " + qtyField +
           " qty FROM wares WHERE ((is_Disabled is NULL) or (is_Disabled = 0)) ORDER BY code";
}

// Groups 5 and 9 give two IN conditions, one on Get_Wares_Branch(5) and one on
// Get_Wares_Branch(9), joined by OR. The list must not be empty, or the brackets after AND would
// hold nothing and the SQL would be invalid; RunDctGroupsLoad returns early on an empty choice.
std::string DctGroupsQuery(const std::string& qtyField, const std::vector<std::int32_t>& groups)
{
    std::string branches;
    for (std::int32_t group : groups) {
        if (!branches.empty())
            branches += " OR ";
        branches += "groupCode IN (SELECT groupCode FROM Get_Wares_Branch(" + std::to_string(group) + "))";
    }
    // The brackets round the branches are needed because AND binds tighter than OR: without them,
    // disabled wares of the second and later groups would be selected.
    return "SELECT code, name, " + qtyField + " qty FROM wares WHERE ((is_Disabled is NULL) or (is_Disabled = 0)) AND (" +
           branches + ") ORDER BY code";
}

// Drops groups that lie below another chosen group, and repeated ones, keeping the order of first
// occurrence. If 9 lies below 5, the choice 9, 5, 5 becomes 5. For a deeper descendant to be
// dropped, subgroupsOf has to return all levels and not just the direct children.
std::vector<std::int32_t> DropNestedGroups(const std::vector<std::int32_t>& groups,
                                           const std::function<std::vector<std::int32_t>(std::int32_t)>& subgroupsOf)
{
    std::vector<std::int32_t> below;
    for (std::int32_t group : groups) {
        // The list of subgroups may contain the group itself; without this test such a group would
        // count as its own descendant and be dropped.
        for (std::int32_t sub : subgroupsOf(group))
            if (sub != group)
                below.push_back(sub);
    }
    std::vector<std::int32_t> kept;
    for (std::int32_t group : groups) {
        if (std::find(below.begin(), below.end(), group) != below.end())
            continue;
        if (std::find(kept.begin(), kept.end(), group) == kept.end())
            kept.push_back(group);
    }
    return kept;
}

// Loads every ware in use without a choice of groups; the second argument of loadWares is false
// here and true for the load by groups.
void RunDctWaresLoad(const TDctLoadSteps& steps) { steps.loadWares(DctWaresQuery(steps.qtyField()), false); }

bool RunDctGroupsLoad(const TDctLoadSteps& steps)
{
    // An empty choice ends the command with false before any query is built or the cursor is
    // changed.
    const std::vector<std::int32_t> chosen = steps.selectGroups(kDctGroupsPrompt);
    if (chosen.empty())
        return false;
    const std::vector<std::int32_t> groups = DropNestedGroups(chosen, steps.subgroupsOf);
    // Built before the hourglass is switched on, so a failure in qtyField or subgroupsOf leaves
    // the cursor as it was.
    const std::string sql = DctGroupsQuery(steps.qtyField(), groups);
    steps.hourglass(true);
    try {
        steps.loadWares(sql, true);
    } catch (...) {
        // The hourglass is taken off on failure as well, and the exception goes on to the caller.
        steps.hourglass(false);
        throw;
    }
    steps.hourglass(false);
    return true;
}

// Works in two phases: createBrowser prepares the window under the hourglass and a loading text,
// then the function it returned shows it. Returns false only when no drafts folder is set; in that
// case the hint of a found file is left alone.
bool RunDraftsBrowser(const TDraftsBrowserSteps& steps)
{
    if (steps.draftsPath().empty()) {
        steps.showError(kNoDraftsFolder, "Ошибка");
        return false;
    }
    steps.hideFoundFileHint();
    // Read before the loading text replaces it, so that both the normal path and the failure path
    // can put it back.
    const std::string status = steps.statusText4();
    steps.setStatusText4(kLoadingDrafts);
    steps.hourglass(true);
    std::function<void()> show;
    try {
        show = steps.createBrowser();
    } catch (...) {
        steps.hourglass(false);
        steps.setStatusText4(status);
        throw;
    }
    // Cursor and status are restored before the browser is shown, so they do not stay in the
    // loading state while it is open.
    steps.hourglass(false);
    steps.setStatusText4(status);
    try {
        // An empty function shows nothing, yet browserClosed still runs and the result is true.
        if (show)
            show();
    } catch (...) {
        // browserClosed has to run when showing fails too, since the hint was put away before the
        // browser was created.
        steps.browserClosed();
        throw;
    }
    steps.browserClosed();
    return true;
}

}  // namespace warehouse
