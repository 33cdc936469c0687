// What the ware catalogue window ("Каталог товаров и услуг") decides
// without its widgets: the text of the ware list query (its conditions and
// order), the column-title sort, the type filter, the calculated texts of a
// ware row, the marked-up description and group caption, which controls
// the user's rights leave enabled, which columns the options show, and
// what a key does. The catalogue's reading of the trade database is
// ware_cat_data.h.
//
// Before changing this, know:
//  1. The query text is built from fixed pieces and integers only: the
//     group code is a number, the sort field one of three column names.
//     A column name the window does not sort by leaves the order alone, so
//     no other text can reach the ORDER BY clause.
//  2. A ware with a null disabled flag counts as active.
//  3. The sort direction is one flag for all columns: a click on another
//     column also flips it.
//  4. The markup texts use the shell's StyledText, so the rich-text label
//     of the window shows them as they are; names and paths go into the
//     markup escaped, so a "<" or "&" in a name is shown, not read as markup.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace warehouse {

inline constexpr const char* kWareCatCaption = "Каталог товаров и услуг";
inline constexpr const char* kWareCatAccessPath = "Нирт/Склад/Справочники/Товары";
inline constexpr const char* kWareCatLogTag = "WareCat";
inline constexpr const char* kWareCatOpenedLog = "Открытие каталога товаров";
inline constexpr const char* kWareCatClosedLog = "Закрыт каталог товаров";

// The ware list query up to its conditions.
inline constexpr const char* kWareListSelect =
    "SELECT name, code, price, units, amount, hotkey, groupcode, barcode, initialremainder,  income, discard, "
    "isservice, newprice, nds, np, mainqty, minremainder, description, avgselfprice,  is_disabled, "
    "sale_only_in_bundling, enablefreeprice, ecrsection, cashlessecrsection, internalincome, internaloutcome,  "
    "posting, analogGroupCode, ManufacturerCode, IsAlco, AlcoWareTypeCode, AlcoVolume, AlcoImporterCode, "
    "ExtIdentifier, OriginId, WareType, Writeoffnorm, ForbidIncome, EcrItemType FROM wares WHERE ";

// The activity choice above the list.
enum class TWareActivity { ShowAll, OnlyActive, OnlyInactive };

// The type filter of the pop-up "Фильтр:" and its shortcuts.
enum class TWareTypeFilter { Both, OnlyWares, OnlyServices };

struct TWareTypeFilterText {
    const char* menuItem;  // "Только товары"
    const char* label;     // "только товары"
    bool showWares;
    bool showServices;
};
const TWareTypeFilterText& TypeFilterText(TWareTypeFilter filter);
// Ctrl+A, Ctrl+T, Ctrl+S (the letter in upper case); none for another letter.
std::optional<TWareTypeFilter> TypeFilterForShortcut(char letter);

struct TWareListFilter {
    bool showWares = true;
    bool showServices = true;
    TWareActivity activity = TWareActivity::OnlyActive;
    bool onlyBundleComponents = false;
};

// The condition part of the ware list query for the focused group.
std::string WhereSQL(const TWareListFilter& filter, std::int32_t groupCode);
// The whole query: the select, the conditions, " ORDER BY " and the field.
std::string WareListSQL(const TWareListFilter& filter, std::int32_t groupCode, const std::string& sortField);

// The order of the ware list and the column that carries its marker.
class TWareListSort {
public:
    // "code" ascending, the marker on the code column.
    const std::string& Field() const { return field_; }
    bool Ascending() const { return ascending_; }
    // The field name of the column with the marker ("CODE" at start).
    const std::string& MarkedColumn() const { return marked_; }
    // The first mouse press on a ware grid: titles sort from then on.
    void GridPressed() { gridClicked_ = true; }
    bool GridClicked() const { return gridClicked_; }
    // A click on the title of the column of this field: true when the
    // order changed and the list is to be reloaded.
    bool TitleClicked(const std::string& fieldName);

private:
    std::string field_ = "code";
    std::string marked_ = "CODE";
    bool ascending_ = true;
    bool gridClicked_ = false;
};

// ---- calculated fields of a ware row ----

// The type by WareType with its top bit cleared: "товар", "услуга",
// "комплект", "блюдо", "промо набор"; empty for another value.
std::string WareTypeName(std::int32_t wareType);
// The ISSERVICE field as shown: "Услуга" or empty.
inline std::string IsServiceText(bool isService) { return isService ? "Услуга" : ""; }
// The barcode image: 0 none (or barcodes not shown), 1 one, 2 several.
int BarcodeType(std::size_t barcodes, bool showBarcodes);

// ---- description, selected-ware label, captions ----

// "Выбрано ", "Выбрана " or "Выбран " by the type, the type name and ":".
std::string SelectedWareLabel(std::int32_t wareType, const std::string& typeName);

struct TWareDescription {
    std::string name;
    double price = 0;
    bool isService = false;
    bool mainStore = false;
    double quantity = 0;  // of the store's quantity field, 0 when null
    bool reservingEnabled = false;
    std::optional<double> reserved;  // none: the sum was null
};
// The marked-up line under the list; empty without a ware name.
std::string WareDescriptionMarkup(const TWareDescription& ware);
// "(всего: <n>)" under the tree.
std::string GroupCountText(int groups);
// The group's path: its name alone when it is its own parent, else the
// parents' path (ending in a separator) and the name.
std::string GroupPathText(std::int32_t code, std::int32_t parentCode, const std::string& name,
                          const std::string& parentsPath);
// The path and, when the list is open with rows, " (всего: <n>)".
std::string GroupCaptionText(const std::string& path, bool listOpen, int wareRows);
// The heading over the list: the type's words and the caption in purple.
std::string GroupHeadingMarkup(const TWareListFilter& filter, const std::string& caption);

// ---- rights and options ----

// The buttons of a data navigator the window decides on.
enum class TNavButton { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
using TNavButtons = std::set<TNavButton>;

struct TWareCatRights {
    bool create = false;
    bool remove = false;
};

struct TWareCatControls {
    bool changeGroupActions = false;  // actChangeWareGroup, actChangeWaresGroup, tbtnChangeGroup
    bool addGroupItem = false;        // "Добавить группу"
    bool groupNameReadOnly = true;
    bool treeInserts = false;
    bool treeDragging = false;
    bool treeDeleting = false;
    bool wareGridReadOnly = true;
    bool taxSystemReadOnly = true;
    bool hotKeyEditable = true;
    TNavButtons wareNavigator;
    TNavButtons groupNavigator;
};
TWareCatControls ControlsForRights(const TWareCatRights& rights);

struct TWareCatOptions {
    bool vatUsage = false;
    bool showManufacturers = false;
    bool extIdentifierUsage = false;
    bool controlExpirationDates = false;
};
struct TWareCatColumns {
    bool nds = false;
    bool manufacturer = false;
    bool extIdentifier = false;
    bool expiryDateControl = false;  // the column and "Настроить контроль сроков годности"
};
TWareCatColumns ColumnsForOptions(const TWareCatOptions& options);

// ---- keys ----

// The keys the window looks at, in its own codes.
enum class TCatKey { Other, Escape, Enter, Tab, Left, Right, Space, Digit, Letter };
struct TCatKeyPress {
    TCatKey key = TCatKey::Other;
    char letter = 0;  // 'A'..'Z' for Letter, '0'..'9' for Digit
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};
enum class TCatFocus { Tree, WareGrid, Other };
struct TCatKeyContext {
    TCatFocus focus = TCatFocus::Other;
    bool groupsEditing = false;  // the groups table is in an edit state
    bool waresEditing = false;   // the ware list is in an edit state
    bool onNameColumn = false;   // the tree's focused column is the name
    bool cellEditorOpen = false;
    bool nodeExpanded = false;
    bool nodeHasChildren = false;
    bool treeCanFocus = true;
    bool gridCanFocus = true;
};
enum class TCatKeyAction {
    None,
    FocusTree,
    FocusWareGrid,
    CloseCancelled,
    CollapseNode,
    ExpandNode,
    NextControl,
    PreviousControl,
    TakeWare,
};
TCatKeyAction CatalogKeyAction(const TCatKeyPress& press, const TCatKeyContext& context);

}  // namespace warehouse
