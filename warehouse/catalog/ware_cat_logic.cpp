/*
 * Turns the catalogue's filter, rights, options and key presses into query text, captions,
 * marked-up labels and control states, without touching the database or a widget. The filter feeds
 * WhereSQL, whose conditions WareListSQL joins to the select and to the sort field that
 * TWareListSort holds. The markup functions build their lines from Part, so names are escaped
 * before markup is put round them. Only TWareListSort keeps anything between calls: the direction,
 * the order text, the marked column and whether the grid was pressed.
 */
#include "warehouse/catalog/ware_cat_logic.h"

#include <array>
#include <string>

#include "core/base/money/utils_money.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/text.h"
#include "warehouse/shell/data_services.h"

namespace warehouse {
namespace {

// Indexed by the numeric value of TWareTypeFilter, so the rows must stay in the order Both,
// OnlyWares, OnlyServices; TypeFilterText does not check the index.
constexpr std::array<TWareTypeFilterText, 3> kTypeFilters{{
    {"Товары и услуги", "товары и услуги", true, true},
    {"Только товары", "только товары", true, false},
    {"Только услуги", "только услуги", false, true},
}};

// The columns a title click sorts by, as the grid names their fields.
constexpr std::array<const char*, 3> kSortableColumns{"CODE", "EXTIDENTIFIER", "NAME"};

// The rich-text label reads its text as markup: a name such as
// "<Все группы>" or "Масло & Ко" must reach it as text.
std::string Escaped(const std::string& text)
{
    // One pass over the source text, so the ampersand that begins an inserted entity is not
    // escaped again, as it would be if the characters were replaced one kind after another.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Part(const std::string& text, const std::string& colour, int style = 0)
{
    // Escaping comes before StyledText: done the other way round, the markup itself would be shown
    // as characters.
    return StyledText(Escaped(text), colour, style, "");
}

}  // namespace

const TWareTypeFilterText& TypeFilterText(TWareTypeFilter filter)
{
    return kTypeFilters[static_cast<std::size_t>(filter)];
}

std::optional<TWareTypeFilter> TypeFilterForShortcut(char letter)
{
    switch (letter) {
    case 'A': return TWareTypeFilter::Both;
    case 'T': return TWareTypeFilter::OnlyWares;
    case 'S': return TWareTypeFilter::OnlyServices;
    default: return std::nullopt;
    }
}

std::string WhereSQL(const TWareListFilter& filter, std::int32_t groupCode)
{
    std::string s;
    // Equal flags add no type condition, so both false lists the same wares as both true.
    if (filter.showWares && !filter.showServices)
        s += " isService=0 ";
    else if (filter.showServices && !filter.showWares)
        s += " isService=1 ";
    // The joining word is needed only when a type condition stands before it and an activity
    // condition follows.
    if (!s.empty() && filter.activity != TWareActivity::ShowAll)
        s += " and";
    // A ware whose flag was never set (the column came with an upgrade, and
    // the rows before it hold null) is active: "= 0" alone hid it from the
    // active list without showing it among the inactive ones.
    if (filter.activity == TWareActivity::OnlyActive)
        s += " (is_Disabled = 0 or is_Disabled is null)";
    else if (filter.activity == TWareActivity::OnlyInactive)
        s += " is_Disabled = 1";
    if (!s.empty())
        s += " and";
    // This condition is always added, so the select's WHERE never stands empty. Only wares, only
    // active and group 12 give: isService=0 and (is_Disabled = 0 or is_Disabled is null) and
    // groupCode = 12.
    s += " groupCode = " + std::to_string(groupCode);
    if (filter.onlyBundleComponents)
        s += std::string(" and ") + " code in (SELECT distinct ware_code FROM Wares_Bundling)";
    return s;
}

std::string WareListSQL(const TWareListFilter& filter, std::int32_t groupCode, const std::string& sortField)
{
    return std::string(kWareListSelect) + WhereSQL(filter, groupCode) + " ORDER BY " + sortField;
}

bool TWareListSort::TitleClicked(const std::string& fieldName)
{
    // Until GridPressed has been called, a title click changes neither the direction nor the
    // marker.
    if (!gridClicked_)
        return false;
    bool sortable = false;
    for (const char* column : kSortableColumns)
        sortable = sortable || rtl::text::SameText(fieldName, column);
    if (!sortable)
        return false;
    // The flag flips before the text is built: from the start state a click on CODE gives "CODE
    // desc", and a following click on NAME gives plain "NAME", ascending.
    ascending_ = !ascending_;
    marked_ = fieldName;
    field_ = ascending_ ? fieldName : fieldName + " desc";
    return true;
}

std::string WareTypeName(std::int32_t wareType)
{
    // The mask keeps the low seven bits, so 130 is read as 2 and named "комплект".
    switch (wareType & 127) {
    case 0: return "товар";
    case 1: return "услуга";
    case 2: return "комплект";
    case 3: return "блюдо";
    case 4: return "промо набор";
    default: return {};
    }
}

int BarcodeType(std::size_t barcodes, bool showBarcodes)
{
    if (!showBarcodes || barcodes == 0)
        return 0;
    return barcodes == 1 ? 1 : 2;
}

std::string SelectedWareLabel(std::int32_t wareType, const std::string& typeName)
{
    // The participle agrees in gender with the type name: 3 with "блюдо" gives "Выбрано блюдо:", 1
    // with "услуга" gives "Выбрана услуга:".
    const char* word = wareType == 3 ? "Выбрано " : wareType == 1 ? "Выбрана " : "Выбран ";
    return word + typeName + ":";
}

std::string WareDescriptionMarkup(const TWareDescription& ware)
{
    if (ware.name.empty())
        return {};
    std::string s = Part(ware.name, "navy", kStyleBold) + Part(", Цена: ", "black") +
                    Part(core::utils::CurrStr(rtl::Currency::FromDouble(ware.price), false), "red", kStyleBold);
    if (!ware.isService) {
        s += Part(ware.mainStore ? ", На складе: " : ", В зале: ", "black") +
             Part(serial::QtyStr(ware.quantity), "navy", kStyleBold);
        // A sum that is none is shown as 0, so a ware's line has this part whenever reserving is
        // enabled.
        if (ware.reservingEnabled)
            s += Part(", Зарезервировано: ", "black") +
                 Part(ware.reserved ? serial::QtyStr(*ware.reserved) : "0", "green", kStyleBold);
    }
    return s;
}

std::string GroupCountText(int groups) { return "(всего: " + std::to_string(groups) + ")"; }

std::string GroupPathText(std::int32_t code, std::int32_t parentCode, const std::string& name,
                          const std::string& parentsPath)
{
    return code == parentCode ? name : parentsPath + name;
}

std::string GroupCaptionText(const std::string& path, bool listOpen, int wareRows)
{
    if (listOpen && wareRows > 0)
        return path + " (всего: " + std::to_string(wareRows) + ")";
    return path;
}

std::string GroupHeadingMarkup(const TWareListFilter& filter, const std::string& caption)
{
    // Equal flags read as both types, in step with WhereSQL, which then sets no type condition.
    const char* heading = filter.showWares == filter.showServices ? "  Товары и услуги в группе"
                          : filter.showWares                      ? "  Товары в группе"
                                                                  : "  Услуги в группе";
    // The window's text colour is the label's own: only the caption is coloured.
    return Part(heading, "") + Part("  " + caption, "purple", kStyleBold);
}

TWareCatControls ControlsForRights(const TWareCatRights& rights)
{
    using B = TNavButton;
    TWareCatControls c;
    c.changeGroupActions = rights.create;
    c.addGroupItem = rights.create;
    c.groupNameReadOnly = !rights.create;
    c.treeInserts = rights.create;
    c.treeDragging = rights.create;
    c.treeDeleting = rights.remove;
    c.wareGridReadOnly = !rights.create;
    c.taxSystemReadOnly = !rights.create;
    c.hotKeyEditable = true;
    c.wareNavigator = {B::First, B::Prior, B::Next, B::Last, B::Refresh};
    c.groupNavigator = {B::First, B::Prior, B::Next, B::Last, B::Refresh};
    // Post and Cancel go to the group navigator alone; the ware navigator gets only Insert and
    // Edit.
    if (rights.create) {
        c.wareNavigator.insert({B::Insert, B::Edit});
        c.groupNavigator.insert({B::Insert, B::Edit, B::Post, B::Cancel});
    }
    // Independent of the create right: with remove alone the navigators gain Delete but neither
    // Insert nor Edit.
    if (rights.remove) {
        c.wareNavigator.insert(B::Delete);
        c.groupNavigator.insert(B::Delete);
    }
    return c;
}

TWareCatColumns ColumnsForOptions(const TWareCatOptions& options)
{
    TWareCatColumns c;
    c.nds = options.vatUsage;
    c.manufacturer = options.showManufacturers;
    c.extIdentifier = options.extIdentifierUsage;
    c.expiryDateControl = options.controlExpirationDates;
    return c;
}

TCatKeyAction CatalogKeyAction(const TCatKeyPress& press, const TCatKeyContext& context)
{
    const bool plain = !press.shift && !press.ctrl && !press.alt;
    // Tested before the focus is looked at, so Alt+U and Alt+N work from any control; if the
    // target cannot take the focus, the press falls through to the rules below.
    if (press.alt && !press.ctrl && !press.shift && press.key == TCatKey::Letter) {
        if (press.letter == 'U' && context.treeCanFocus)
            return TCatKeyAction::FocusTree;
        if (press.letter == 'N' && context.gridCanFocus)
            return TCatKeyAction::FocusWareGrid;
    }
    if (press.key == TCatKey::Escape && plain) {
        // Only an edit in the focused control holds Escape back: with the focus in the tree, a
        // ware list in an edit state does not stop the window from closing.
        const bool editingHere = (context.focus == TCatFocus::Tree && context.groupsEditing) ||
                                 (context.focus == TCatFocus::WareGrid && context.waresEditing);
        return editingHere ? TCatKeyAction::None : TCatKeyAction::CloseCancelled;
    }
    // Each path in this branch returns, so the grid's rules never see a key pressed in the tree.
    if (context.focus == TCatFocus::Tree) {
        if (!plain || !context.onNameColumn || context.groupsEditing || context.cellEditorOpen)
            return TCatKeyAction::None;
        if (press.key == TCatKey::Left && context.nodeExpanded)
            return TCatKeyAction::CollapseNode;
        if (press.key == TCatKey::Right && !context.nodeExpanded && context.nodeHasChildren)
            return TCatKeyAction::ExpandNode;
        return TCatKeyAction::None;
    }
    if (context.focus == TCatFocus::WareGrid) {
        if (press.key == TCatKey::Tab && !press.ctrl && !press.alt)
            return press.shift ? TCatKeyAction::PreviousControl : TCatKeyAction::NextControl;
        if (press.key == TCatKey::Enter && plain)
            return TCatKeyAction::TakeWare;
        // Shift is allowed here, unlike for Enter, so a capital letter takes the ware just as a
        // small one does.
        const bool typed = press.key == TCatKey::Digit || press.key == TCatKey::Letter || press.key == TCatKey::Space;
        if (typed && !press.ctrl && !press.alt)
            return TCatKeyAction::TakeWare;
    }
    return TCatKeyAction::None;
}

}  // namespace warehouse
