// The warehouse main window's menu bar without its widgets: what the bar
// holds (six submenus, their items, captions, shortcuts and separators, as
// one table), which items are shown and enabled for a given store mode,
// shift, option set, trade-object count, user and rights, and the handlers
// that take more than one step.
//
// What a reader must know before changing this:
//  1. Every item has one TMenuItemId; the ids are what the menu entries'
//     registry (menu_entries.h) and the window key their QActions by.
//  2. The four refreshes are separate functions over one TMenuStates, run
//     in the order CheckMenuItemsEnabled, UpdateRelayDependentUI,
//     UpdStoreDependedVisuals, CheckMenuItemsAccessRights; a later one may
//     keep what an earlier one set. ComputeMenuStates runs all four from
//     the defaults, so the rights are never lost when only the shift or the
//     configuration changed.
//  3. Showing or hiding an item sets both its enabled and its visible
//     state (EnableAction); the shift and the rights only enable.
//  4. Ctrl+R belongs to two actions; the action lists are searched in the
//     order dictionaries, operations, reports, journals, settings, so it
//     opens the transfer (ShortcutTarget).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace warehouse {

enum class TMenuItemId : int {
    // the six submenus
    MenuDictionaries,
    MenuOperations,
    MenuReports,
    MenuJournals,
    MenuMail,
    MenuSettings,
    // "Справочники"
    Wares,
    Units,
    Providers,
    WareProps,
    AltGroups,
    TradeObjects,
    Clients,
    Manufacturers,
    ScalesPositions,
    Contractors,
    Origins,
    AlcoTypes,
    ExportDictionaries,
    ImportDictionaries,
    // "Операции"
    ExternalIncome,
    InternalComing,
    Request,
    CashlessExpenditure,
    CookDish,
    PromoSetProduce,
    PromoSetBreakUp,
    Movement,
    ProviderReturn,
    Inventory,
    WareReception,
    WareWriteOff,
    Revaluation,
    Reserving,
    SliceBuilding,
    SlicesList,
    ClearDct,
    DctGroups,
    DctWares,
    ClosePeriod,
    // The join of wares that share barcodes ("Слияние одинаковых товаров").
    JoinWares,
    // "Отчеты"
    WareCatalogReport,
    ShopMReport,
    MenuRemainders,
    Remainders,
    RemaindersInAltGroups,
    RemaindersAllStores,
    MenuMinRemainders,
    MinRemaindersBelow,
    MinRemaindersNotSet,
    MinRemaindersNotSetPositive,
    MinRemaindersSet,
    RemaindersByPeriod,
    AlcoRemaindersByPeriod,
    MenuInventoryList,
    InventoryListRetail,
    InventoryListCost,
    MenuBalanceSheet,
    BalanceSheetSimple,
    BalanceSheetQuantity,
    BalanceSheetRetail,
    BalanceSheetCost,
    MenuSalesReports,
    WareSales,
    WareSalesByGroups,
    WareSalesForWorkstation,
    IlliquidWares,
    CheckStat,
    BestWares,
    CashlessReport,
    CashlessByGroupReport,
    DscCardsReport,
    NoDiscountReport,
    WarePropsReport,
    WareScalesPosReport,
    PriceList,
    ExpiryDateControl,
    BadBarcodesReport,
    NoBarcodesReport,
    SameBarcodesReport,
    AlcoJournalReport,
    LoadReport,
    // "Журналы"
    JournalExternalIncomes,
    JournalInternalComings,
    JournalPostings,
    JournalProviderReturns,
    JournalMovements,
    JournalWriteOffs,
    JournalRequests,
    JournalInventories,
    JournalRevaluations,
    JournalCooking,
    JournalClosedShiftSales,
    JournalAll,
    Drafts,
    JournalReserving,
    CurrentShiftSales,
    // "Почта"
    SendToOffice,
    CopyToExternalDisk,
    CreateMessage,
    ReceivedMessages,
    // "Настройки"
    Configure,
    Discounts,
    MenuAccessRights,
    UsersAndGroups,
    AccessTree,
    ChangePassword,
    About,
};
inline constexpr int kMenuItemCount = static_cast<int>(TMenuItemId::About) + 1;

// The action list an item's action belongs to; None: a plain menu item.
enum class TActionList { None, Dictionaries, Operations, Reports, Journals, Settings };

struct TMenuItem {
    TMenuItemId id{};
    const char* caption = "";
    const char* shortcut = "";        // shown on the item ("Ctrl+N")
    const char* actionShortcut = "";  // the action's own when it differs
    bool separatorBefore = false;
    TActionList list = TActionList::None;
    // The document operation needs an open shift (EnsureRelayOpened first).
    bool needsOpenShift = false;
    // A document journal item: the kinds it shows (empty with allKinds:
    // every kind).
    bool journal = false;
    std::vector<int> journalKinds;
    std::vector<TMenuItem> children;  // a submenu when not empty

    bool IsSubmenu() const { return !children.empty(); }
};

// The bar, in order: the six submenus with everything under them.
const std::vector<TMenuItem>& MainMenu();
// The item of an id anywhere in the bar.
const TMenuItem& MenuItem(TMenuItemId id);
// The submenu holding an id; none for the six submenus.
std::optional<TMenuItemId> ParentOf(TMenuItemId id);
// The action a key combination ("Ctrl+R") runs: the first in the action
// lists' order that has it as its action's shortcut; none when no action has.
std::optional<TMenuItemId> ShortcutTarget(const std::string& keys);

// ---- what the rules read ----

struct TMenuOptions {
    bool allowWareRetailPriceChange = false;
    bool denyExternalIncome = false;
    bool cashlessExpenditureEnabled = false;
    bool reservingWareEnabled = false;
    bool editClientsListEnabled = false;
    bool canEditManufacturersList = false;
    bool allowPwdChangeOnlyForAdmin = false;
    bool warecomingOnlyOnProvidersRequest = false;
    // the station's program option
    bool disableExternalWareIncomings = false;
};

struct TMenuConditions {
    bool mainStore = true;
    bool shiftOpen = true;  // always true in the main store
    bool oneTradeObject = false;
    bool admin = false;
    bool dctAvailable = false;
    TMenuOptions options;
    // The logged-in user's right on an access object; none: no right.
    std::function<bool(const std::string& path, int right)> canAccess;
    std::string version;       // the program's version for the caption
    std::string databasePath;  // the trade database's path for the caption
};

struct TItemState {
    bool visible = true;
    bool enabled = true;
    bool operator==(const TItemState&) const = default;
};

class TMenuStates {
public:
    const TItemState& operator[](TMenuItemId id) const { return items_[static_cast<std::size_t>(id)]; }
    TItemState& operator[](TMenuItemId id) { return items_[static_cast<std::size_t>(id)]; }
    bool Visible(TMenuItemId id) const { return (*this)[id].visible; }
    bool Enabled(TMenuItemId id) const { return (*this)[id].enabled; }

private:
    std::array<TItemState, kMenuItemCount> items_{};
};

// Sets the item's enabled and visible state to the flag.
void EnableAction(TMenuStates& states, TMenuItemId id, bool flag);

// The rule sets.
void CheckMenuItemsEnabled(const TMenuConditions& c, TMenuStates& s);
// Returns the text of status panel 0.
std::string UpdStoreDependedVisuals(const TMenuConditions& c, TMenuStates& s);
struct TRelayVisuals {
    std::string panel2;   // "Смена открыта", "Смена закрыта"; empty in the main store
    std::string caption;  // the window caption
};
TRelayVisuals UpdateRelayDependentUI(const TMenuConditions& c, TMenuStates& s);
void CheckMenuItemsAccessRights(const TMenuConditions& c, TMenuStates& s);
// The "Операции" submenu opens.
void OperationsMenuOpening(const TMenuConditions& c, TMenuStates& s);

struct TMenuOutcome {
    TMenuStates states;
    std::string panel0;
    TRelayVisuals relay;
};
// The four rule sets in order from the defaults.
TMenuOutcome ComputeMenuStates(const TMenuConditions& c);

// Hides every item whose window is not there (available false) and every
// submenu left with no visible item.
void HideUnavailable(TMenuStates& s, const std::function<bool(TMenuItemId)>& available);

// ---- handlers with more than one step ----

inline constexpr const char* kNoProviderReturnRight = "У Вас нет прав для создания возврата поставщику";
inline constexpr const char* kExportDone = "Экспорт справочников произведен успешно";
inline constexpr const char* kNoDraftsFolder = "В настройках не указан каталог шаблонов";
inline constexpr const char* kLoadingDrafts = "Загружается список шаблона";
inline constexpr const char* kDctGroupsPrompt = "Выбрать группы для загрузки в ТСД: ";

// Return to a supplier: the picker of the receipt the return is based on,
// run again while the return is not made.
struct TProviderReturnSteps {
    std::function<bool()> allowed;  // IsAllowedToMakeProviderReturns
    // The receipt picker in selection mode: receipt and ware come in as the
    // preselection and filter (-1 none), go out as chosen; false: cancelled.
    std::function<bool(std::int32_t& receipt, std::int32_t& ware)> pickReceipt;
    // CreateProviderReturn: true when a return was made.
    std::function<bool(std::int32_t receipt, std::int32_t ware)> createReturn;
    std::function<void(const std::string& text, const std::string& caption)> showError;
    std::function<void(const std::string& tag, const std::string& text)> log;
};
void RunProviderReturn(const TProviderReturnSteps& steps);

// The dictionary export.
struct TDictionaryExportSteps {
    std::function<std::string()> exportPath;  // the settings file's ExportPath
    std::function<void(const std::string&)> storeExportPath;
    // The folder picker starting at a folder; false: cancelled.
    std::function<bool(const std::string& start, std::string& chosen)> pickFolder;
    std::function<void(const std::string& folder)> exportTables;  // ExportTablesToOffice
    std::function<void(const std::string& text, const std::string& caption)> inform;
};
// False when the picker was cancelled.
bool RunDictionaryExport(const TDictionaryExportSteps& steps);

// The terminals' queries: every active ware, or the active wares of the
// branches of the groups (each group through Get_Wares_Branch).
std::string DctWaresQuery(const std::string& qtyField);
std::string DctGroupsQuery(const std::string& qtyField, const std::vector<std::int32_t>& groups);
// Drops each chosen group that lies below another chosen one; subgroupsOf
// lists a group's subgroups at every depth (get_wares_subgroup).
std::vector<std::int32_t> DropNestedGroups(const std::vector<std::int32_t>& groups,
                                           const std::function<std::vector<std::int32_t>(std::int32_t)>& subgroupsOf);

struct TDctLoadSteps {
    std::function<std::string()> qtyField;  // QtyFieldName
    // SelectGroupCodes with its prompt; empty: nothing chosen.
    std::function<std::vector<std::int32_t>(const std::string& prompt)> selectGroups;
    std::function<std::vector<std::int32_t>(std::int32_t)> subgroupsOf;
    std::function<void(bool on)> hourglass;
    // Opens the query through the shop storage and hands the rows to
    // AddWaresToDCT (groupMode false: the whole table).
    std::function<void(const std::string& sql, bool groupMode)> loadWares;
};
void RunDctWaresLoad(const TDctLoadSteps& steps);
// False when no group was chosen.
bool RunDctGroupsLoad(const TDctLoadSteps& steps);

// The drafts browser.
struct TDraftsBrowserSteps {
    std::function<std::string()> draftsPath;
    std::function<void(const std::string& text, const std::string& caption)> showError;
    std::function<void()> hideFoundFileHint;
    std::function<std::string()> statusText4;
    std::function<void(const std::string&)> setStatusText4;
    std::function<void(bool on)> hourglass;
    // Creates the browser (with the wait cursor and the status) and shows
    // it modally once they are back.
    std::function<std::function<void()>()> createBrowser;
    // The pending found file is forgotten and the templates loader woken.
    std::function<void()> browserClosed;
};
// False when there is no drafts folder.
bool RunDraftsBrowser(const TDraftsBrowserSteps& steps);

}  // namespace warehouse
