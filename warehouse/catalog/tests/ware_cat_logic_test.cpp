// The catalogue window's decisions without a database: the list query's
// conditions and order, the title sort, the type filter, the calculated
// texts, the description and caption markup, the rights and options, the
// keys.
#include "warehouse/catalog/ware_cat_logic.h"

#include <gtest/gtest.h>

namespace warehouse {
namespace {

// The conditions are compared character by character, spaces included, so a harmless change of
// spacing in WhereSQL also needs a change here.
TEST(WareCatLogic, WhereSqlFollowsTheFilters)
{
    using A = TWareActivity;
    struct Case {
        const char* name;
        bool wares, services;
        A activity;
        bool bundle;
        std::int32_t group;
        const char* expected;
    };
    // The parts come in a fixed order: type, activity, group, components. The group condition is
    // present in every case, so the text after WHERE is never empty. The type condition appears
    // when exactly one of the two flags is set; with both or neither there is nothing to restrict.
    const Case cases[] = {
        {"both types, active (start)", true, true, A::OnlyActive, false, 5, " (is_Disabled = 0 or is_Disabled is null) and groupCode = 5"},
        {"both types, all", true, true, A::ShowAll, false, 5, " groupCode = 5"},
        {"both types, inactive", true, true, A::OnlyInactive, false, 0, " is_Disabled = 1 and groupCode = 0"},
        {"wares only, active", true, false, A::OnlyActive, false, 3,
         " isService=0  and (is_Disabled = 0 or is_Disabled is null) and groupCode = 3"},
        {"services only, all: no activity condition", false, true, A::ShowAll, false, 3,
         " isService=1  and groupCode = 3"},
        {"services only, inactive", false, true, A::OnlyInactive, false, 3,
         " isService=1  and is_Disabled = 1 and groupCode = 3"},
        {"neither type counts as both", false, false, A::ShowAll, false, 7, " groupCode = 7"},
        {"bundle components", true, true, A::OnlyActive, true, 2,
         " (is_Disabled = 0 or is_Disabled is null) and groupCode = 2 and  code in (SELECT distinct ware_code FROM Wares_Bundling)"},
        {"wares, all, bundle", true, false, A::ShowAll, true, 9,
         " isService=0  and groupCode = 9 and  code in (SELECT distinct ware_code FROM Wares_Bundling)"},
        {"negative group code stays a number", true, true, A::ShowAll, false, -1, " groupCode = -1"},
    };
    for (const Case& c : cases) {
        // A new filter for each case, with all four fields set, so that no case depends on the
        // defaults or on the case before it.
        TWareListFilter f;
        f.showWares = c.wares;
        f.showServices = c.services;
        f.activity = c.activity;
        f.onlyBundleComponents = c.bundle;
        EXPECT_EQ(WhereSQL(f, c.group), c.expected) << c.name;
    }
}

TEST(WareCatLogic, WareListSqlIsTheSelectTheConditionsAndTheOrder)
{
    // The untouched filter stands for both types and active wares, which is why only the activity
    // and group conditions show up in the query.
    TWareListFilter f;
    const std::string sql = WareListSQL(f, 4, "NAME desc");
    // The order text goes into the query exactly as given, with its "desc".
    EXPECT_EQ(sql, std::string(kWareListSelect) + " (is_Disabled = 0 or is_Disabled is null) and groupCode = 4 ORDER BY NAME desc");
    EXPECT_EQ(sql.find("SELECT name, code, price, units,"), 0u);
    // The select ends in "WHERE " and the conditions begin with a space, hence the two spaces. The
    // check guards the joint: losing both would run the words together.
    EXPECT_NE(sql.find("EcrItemType FROM wares WHERE  (is_Disabled = 0"), std::string::npos);
}

// The sort holds one direction for all columns, not one per column, and each accepted click flips
// it. Starting from ascending, clicks on CODE, NAME and ExtIdentifier give descending, ascending,
// descending. Until the grid has been pressed, clicks change nothing and return false.
TEST(WareCatLogic, TitleClicksSortOnceTheGridWasPressed)
{
    // What one click must leave behind. The reloads value is the result of TitleClicked, true when
    // the order changed and the list has to be read again.
    struct Step {
        const char* column;
        bool reloads;
        const char* field;
        bool ascending;
        const char* marked;
    };
    struct Case {
        const char* name;
        bool pressFirst;
        std::vector<Step> steps;
    };
    // The field keeps the spelling of the clicked column, so "name" gives "name desc", while the
    // marked column is the same name without the direction. A column that is not sortable leaves
    // the whole state as it was. The case with SQL in the column name matters because a field text
    // of this form ends up in ORDER BY as it is.
    const Case cases[] = {
        {"no press yet: nothing sorts", false, {{"NAME", false, "code", true, "CODE"}}},
        {"code twice returns to ascending", true,
         {{"CODE", true, "CODE desc", false, "CODE"}, {"CODE", true, "CODE", true, "CODE"}}},
        {"another column also flips the direction", true,
         {{"CODE", true, "CODE desc", false, "CODE"}, {"NAME", true, "NAME", true, "NAME"},
          {"ExtIdentifier", true, "ExtIdentifier desc", false, "ExtIdentifier"}}},
        {"names compared without case", true, {{"name", true, "name desc", false, "name"}}},
        {"other columns do not sort", true,
         {{"UnitsName", false, "code", true, "CODE"}, {"BARCODE", false, "code", true, "CODE"},
          {"NAME; drop table wares", false, "code", true, "CODE"}}},
    };
    for (const Case& c : cases) {
        TWareListSort sort;
        // The starting field is lower case "code", while the marked column of an untouched sort is
        // "CODE". The steps below rely on both spellings.
        EXPECT_EQ(sort.Field(), "code") << c.name;
        EXPECT_TRUE(sort.Ascending()) << c.name;
        if (c.pressFirst)
            sort.GridPressed();
        // All steps of a case click on the same sort object, so each expectation builds on the
        // steps before it and their order matters.
        for (const Step& s : c.steps) {
            EXPECT_EQ(sort.TitleClicked(s.column), s.reloads) << c.name << ": " << s.column;
            EXPECT_EQ(sort.Field(), s.field) << c.name << ": " << s.column;
            EXPECT_EQ(sort.Ascending(), s.ascending) << c.name << ": " << s.column;
            EXPECT_EQ(sort.MarkedColumn(), s.marked) << c.name << ": " << s.column;
        }
    }
}

TEST(WareCatLogic, TypeFilterTextsAndShortcuts)
{
    struct Case {
        char letter;
        TWareTypeFilter filter;
        const char* item;
        const char* label;
        bool wares, services;
    };
    const Case cases[] = {
        {'A', TWareTypeFilter::Both, "Товары и услуги", "товары и услуги", true, true},
        {'T', TWareTypeFilter::OnlyWares, "Только товары", "только товары", true, false},
        {'S', TWareTypeFilter::OnlyServices, "Только услуги", "только услуги", false, true},
    };
    for (const Case& c : cases) {
        // Stops the test if the letter gives no filter or the wrong one, because the texts checked
        // next belong to the filter of the case.
        ASSERT_EQ(TypeFilterForShortcut(c.letter), c.filter) << c.letter;
        const TWareTypeFilterText& t = TypeFilterText(c.filter);
        EXPECT_STREQ(t.menuItem, c.item);
        EXPECT_STREQ(t.label, c.label);
        // The two flags are what the list filter needs, so the menu choice carries its own
        // condition along with its texts.
        EXPECT_EQ(t.showWares, c.wares) << c.letter;
        EXPECT_EQ(t.showServices, c.services) << c.letter;
    }
    // A letter without a filter gives an empty result and not a default one, so the caller can
    // leave the filter alone.
    EXPECT_FALSE(TypeFilterForShortcut('N'));
}

TEST(WareCatLogic, CalculatedTexts)
{
    struct Case {
        std::int32_t type;
        const char* name;
        const char* label;
    };
    // The label needs the type number besides the name because the Russian verb agrees in gender:
    // Выбрана услуга, but Выбрано блюдо. For 129 the name is found with the top bit cleared,
    // giving type 1, but the label looks up 129 itself, finds no known type and falls back to the
    // plain "Выбран". Unknown types such as 5 and -1 have an empty name, which leaves "Выбран :".
    const Case cases[] = {
        {0, "товар", "Выбран товар:"},       {1, "услуга", "Выбрана услуга:"},  {2, "комплект", "Выбран комплект:"},
        {3, "блюдо", "Выбрано блюдо:"},      {4, "промо набор", "Выбран промо набор:"},
        {128 + 1, "услуга", "Выбран услуга:"},  // the top bit names the type, the label reads the raw value
        {5, "", "Выбран :"},
        {-1, "", "Выбран :"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WareTypeName(c.type), c.name) << c.type;
        EXPECT_EQ(SelectedWareLabel(c.type, WareTypeName(c.type)), c.label) << c.type;
    }
    EXPECT_EQ(IsServiceText(true), "Услуга");
    EXPECT_EQ(IsServiceText(false), "");

    struct BarcodeCase {
        std::size_t count;
        bool shown;
        int type;
    };
    // The image number is the count of barcodes capped at 2, so five barcodes give 2 just as two
    // do. Hidden barcodes give 0 whatever the count.
    const BarcodeCase barcodes[] = {{0, true, 0}, {1, true, 1}, {2, true, 2}, {5, true, 2}, {1, false, 0}, {3, false, 0}};
    for (const BarcodeCase& b : barcodes)
        EXPECT_EQ(BarcodeType(b.count, b.shown), b.type) << b.count << (b.shown ? " shown" : " hidden");
}

TEST(WareCatLogic, DescriptionMarkupInBothModes)
{
    // The name and price parts are the same in most cases, so they are written once and each case
    // adds only what follows them.
    const std::string name = "<font color=\"navy\"><b>Масло</b></font>";
    // The price has two decimals after a comma, 12.5 as 12,50. Quantities drop trailing zeros
    // instead: 3 stays 3 and 2.5 becomes 2,5.
    const std::string price = "<font color=\"black\">, Цена: </font><font color=\"red\"><b>12,50</b></font>";
    struct Case {
        const char* name;
        TWareDescription ware;
        std::string expected;
    };
    // The values are name, price, service flag, main store flag, quantity, reserving flag and
    // reserved quantity. The reservation part depends on the reserving flag, so an empty reserved
    // value still prints 0. A service drops quantity and reservation even when both are filled,
    // and an empty name suppresses the whole line, price included. The last case shows that the
    // ware's name is escaped before it goes between the tags.
    const Case cases[] = {
        {"main store: на складе", {"Масло", 12.5, false, true, 3, false, std::nullopt},
         name + price + "<font color=\"black\">, На складе: </font><font color=\"navy\"><b>3</b></font>"},
        {"local store: в зале", {"Масло", 12.5, false, false, 2.5, false, std::nullopt},
         name + price + "<font color=\"black\">, В зале: </font><font color=\"navy\"><b>2,5</b></font>"},
        {"reserving on, reserved", {"Масло", 12.5, false, false, 2, true, 1.25},
         name + price + "<font color=\"black\">, В зале: </font><font color=\"navy\"><b>2</b></font>" +
             "<font color=\"black\">, Зарезервировано: </font><font color=\"green\"><b>1,25</b></font>"},
        {"reserving on, nothing reserved shows 0", {"Масло", 12.5, false, true, 0, true, std::nullopt},
         name + price + "<font color=\"black\">, На складе: </font><font color=\"navy\"><b>0</b></font>" +
             "<font color=\"black\">, Зарезервировано: </font><font color=\"green\"><b>0</b></font>"},
        {"a service has neither quantity nor reservation", {"Масло", 12.5, true, true, 7, true, 1.0}, name + price},
        {"no name: no line", {"", 12.5, false, true, 3, true, 1.0}, ""},
        {"a name with markup characters is shown as text", {"<b>Масло</b> & \"Ко\"", 1, true, true, 0, false, {}},
         "<font color=\"navy\"><b>&lt;b&gt;Масло&lt;/b&gt; &amp; &quot;Ко&quot;</b></font>"
         "<font color=\"black\">, Цена: </font><font color=\"red\"><b>1,00</b></font>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WareDescriptionMarkup(c.ware), c.expected) << c.name;
}

TEST(WareCatLogic, GroupCaptionAndHeading)
{
    EXPECT_EQ(GroupCountText(12), "(всего: 12)");
    // For the root the parent path is left out, whatever is passed, and the name stands alone.
    EXPECT_EQ(GroupPathText(0, 0, "Все", "ignored\\"), "Все");
    // The parent path arrives with its closing backslash, so the name is simply appended. A path
    // without it would run into the name.
    EXPECT_EQ(GroupPathText(5, 2, "Масла", "Все\\Авто\\"), "Все\\Авто\\Масла");
    EXPECT_EQ(GroupCaptionText("Все\\Масла", true, 3), "Все\\Масла (всего: 3)");
    // A count of zero is not shown at all, so an empty group has no "(всего: 0)".
    EXPECT_EQ(GroupCaptionText("Все\\Масла", true, 0), "Все\\Масла");
    // The flag switches the count off even when there are wares to count.
    EXPECT_EQ(GroupCaptionText("Все\\Масла", false, 3), "Все\\Масла");
    // Regression: the root group "<Все группы>" vanished from the heading as a tag.
    EXPECT_EQ(GroupHeadingMarkup({}, "<Все группы> (всего: 1)"),
              "  Товары и услуги в группе<font color=\"purple\"><b>  &lt;Все группы&gt; (всего: 1)</b></font>");

    struct Case {
        bool wares, services;
        const char* heading;
    };
    // The filter's flags choose the noun: both types, wares alone or services alone.
    const Case cases[] = {{true, true, "  Товары и услуги в группе"},
                          {true, false, "  Товары в группе"},
                          {false, true, "  Услуги в группе"}};
    for (const Case& c : cases) {
        TWareListFilter f;
        f.showWares = c.wares;
        f.showServices = c.services;
        EXPECT_EQ(GroupHeadingMarkup(f, "Все (всего: 2)"),
                  std::string(c.heading) + "<font color=\"purple\"><b>  Все (всего: 2)</b></font>")
            << c.heading;
    }
}

// The create right opens editing and the delete right opens deleting, independently of each other.
// The four combinations are all covered, so a control tied to the wrong right fails at least one
// case.
TEST(WareCatLogic, RightsShapeTheControls)
{
    using B = TNavButton;
    struct Case {
        const char* name;
        TWareCatRights rights;
        bool editable, deleting;
        TNavButtons wareNav, groupNav;
    };
    // These buttons only move through or reread the rows, and they stay in both navigators even
    // without any right.
    const TNavButtons moves{B::First, B::Prior, B::Next, B::Last, B::Refresh};
    // Adds buttons to a copy, so the shared base set stays unchanged for the other cases.
    auto with = [&moves](std::initializer_list<B> more) {
        TNavButtons s = moves;
        s.insert(more);
        return s;
    };
    // The two navigators differ under the create right: the group navigator also gets Post and
    // Cancel, the ware navigator does not. The delete right adds the same single button to both.
    const Case cases[] = {
        {"no rights", {false, false}, false, false, moves, moves},
        {"create only", {true, false}, true, false, with({B::Insert, B::Edit}),
         with({B::Insert, B::Edit, B::Post, B::Cancel})},
        {"delete only", {false, true}, false, true, with({B::Delete}), with({B::Delete})},
        {"both", {true, true}, true, true, with({B::Insert, B::Edit, B::Delete}),
         with({B::Insert, B::Edit, B::Post, B::Cancel, B::Delete})},
    };
    for (const Case& c : cases) {
        const TWareCatControls k = ControlsForRights(c.rights);
        EXPECT_EQ(k.changeGroupActions, c.editable) << c.name;
        EXPECT_EQ(k.addGroupItem, c.editable) << c.name;
        // The read-only switches are the reverse of the editing ones, so these three expectations
        // carry a negation.
        EXPECT_EQ(k.groupNameReadOnly, !c.editable) << c.name;
        EXPECT_EQ(k.treeInserts, c.editable) << c.name;
        EXPECT_EQ(k.treeDragging, c.editable) << c.name;
        EXPECT_EQ(k.wareGridReadOnly, !c.editable) << c.name;
        EXPECT_EQ(k.taxSystemReadOnly, !c.editable) << c.name;
        EXPECT_EQ(k.treeDeleting, c.deleting) << c.name;
        // This one depends on no right: it stays true even in the case without any.
        EXPECT_TRUE(k.hotKeyEditable) << c.name;
        EXPECT_EQ(k.wareNavigator, c.wareNav) << c.name;
        EXPECT_EQ(k.groupNavigator, c.groupNav) << c.name;
    }
}

TEST(WareCatLogic, OptionsShowColumns)
{
    struct Case {
        const char* name;
        TWareCatOptions options;
        bool nds, manufacturer, ext, expiry;
    };
    // Each option is switched on alone once, so two options mixed up in ColumnsForOptions would
    // show the wrong column. The values are given by position, and a new option in the middle of
    // the struct would shift them.
    const Case cases[] = {
        {"none", {}, false, false, false, false},
        {"VAT", {true, false, false, false}, true, false, false, false},
        {"manufacturers", {false, true, false, false}, false, true, false, false},
        {"external code", {false, false, true, false}, false, false, true, false},
        {"expiry dates", {false, false, false, true}, false, false, false, true},
        {"all", {true, true, true, true}, true, true, true, true},
    };
    for (const Case& c : cases) {
        const TWareCatColumns k = ColumnsForOptions(c.options);
        EXPECT_EQ(k.nds, c.nds) << c.name;
        EXPECT_EQ(k.manufacturer, c.manufacturer) << c.name;
        EXPECT_EQ(k.extIdentifier, c.ext) << c.name;
        EXPECT_EQ(k.expiryDateControl, c.expiry) << c.name;
    }
}

TEST(WareCatLogic, Keys)
{
    using K = TCatKey;
    using F = TCatFocus;
    using A = TCatKeyAction;
    // The defaults describe a plain key press, so a case names only the modifiers it is about.
    auto key = [](K k, char letter = 0, bool shift = false, bool ctrl = false, bool alt = false) {
        return TCatKeyPress{k, letter, shift, ctrl, alt};
    };
    // The name column is set here because the arrow keys act on tree nodes only there. Without it
    // the collapse and expand cases would give None for the wrong reason.
    auto in = [](F focus) {
        TCatKeyContext c;
        c.focus = focus;
        c.onNameColumn = true;
        return c;
    };
    // Sets only the editing flag that belongs to the focused control. With focus elsewhere neither
    // is set.
    auto edited = [&in](F focus) {
        TCatKeyContext c = in(focus);
        c.groupsEditing = focus == F::Tree;
        c.waresEditing = focus == F::WareGrid;
        return c;
    };
    // A tree node with focus on it, in any mix of expanded state and children, for the arrow key
    // cases.
    auto node = [&in](bool expanded, bool children) {
        TCatKeyContext c = in(F::Tree);
        c.nodeExpanded = expanded;
        c.nodeHasChildren = children;
        return c;
    };
    // This context and the two below each change one condition of a context in which the key would
    // otherwise act, so the expected None can come only from that condition.
    TCatKeyContext treeCannotFocus = in(F::Other);
    treeCannotFocus.treeCanFocus = false;
    TCatKeyContext otherColumn = node(true, true);
    otherColumn.onNameColumn = false;
    TCatKeyContext cellEditor = node(true, true);
    cellEditor.cellEditorOpen = true;
    struct Case {
        const char* name;
        TCatKeyPress press;
        TCatKeyContext context;
        A action;
    };
    // Escape closes only without Shift and while the focused tree or grid is not being edited,
    // since there it belongs to the edit. Left needs an expanded node, Right a collapsed one with
    // children. In the grid, Enter, digits, letters and space take the ware, but Ctrl or Shift
    // with a key that is otherwise taken can cancel that: Ctrl+T and Shift+Enter both give None.
    // Outside the grid the same plain keys do nothing.
    const Case cases[] = {
        {"Alt+U focuses the tree", key(K::Letter, 'U', false, false, true), in(F::WareGrid), A::FocusTree},
        {"Alt+N focuses the grid", key(K::Letter, 'N', false, false, true), in(F::Tree), A::FocusWareGrid},
        {"Alt+U when the tree cannot focus", key(K::Letter, 'U', false, false, true), treeCannotFocus, A::None},
        {"Esc closes", key(K::Escape), in(F::Other), A::CloseCancelled},
        {"Esc in the browsing grid closes", key(K::Escape), in(F::WareGrid), A::CloseCancelled},
        {"Esc in the edited tree does not close", key(K::Escape), edited(F::Tree), A::None},
        {"Esc in the edited grid does not close", key(K::Escape), edited(F::WareGrid), A::None},
        {"Shift+Esc does not close", key(K::Escape, 0, true), in(F::Other), A::None},
        {"left collapses an expanded node", key(K::Left), node(true, true), A::CollapseNode},
        {"left on a collapsed node", key(K::Left), node(false, true), A::None},
        {"right expands a collapsed node with children", key(K::Right), node(false, true), A::ExpandNode},
        {"right on a leaf", key(K::Right), node(false, false), A::None},
        {"right on an expanded node", key(K::Right), node(true, true), A::None},
        {"left on another column", key(K::Left), otherColumn, A::None},
        {"left while a cell editor is open", key(K::Left), cellEditor, A::None},
        {"left while the groups are edited", key(K::Left), edited(F::Tree), A::None},
        {"ctrl+left", key(K::Left, 0, false, true), node(true, true), A::None},
        {"Tab in the grid", key(K::Tab), in(F::WareGrid), A::NextControl},
        {"Shift+Tab in the grid", key(K::Tab, 0, true), in(F::WareGrid), A::PreviousControl},
        {"Enter takes the ware", key(K::Enter), in(F::WareGrid), A::TakeWare},
        {"Shift+Enter does not", key(K::Enter, 0, true), in(F::WareGrid), A::None},
        {"a digit takes the ware", key(K::Digit, '7'), in(F::WareGrid), A::TakeWare},
        {"a letter takes the ware", key(K::Letter, 'Q'), in(F::WareGrid), A::TakeWare},
        {"space takes the ware", key(K::Space), in(F::WareGrid), A::TakeWare},
        {"Ctrl+letter is a shortcut, not a take", key(K::Letter, 'T', false, true), in(F::WareGrid), A::None},
        {"a letter in the tree", key(K::Letter, 'Q'), in(F::Tree), A::None},
        {"Enter elsewhere", key(K::Enter), in(F::Other), A::None},
    };
    // CatalogKeyAction gets the whole situation as values and only names the action, so the key
    // rules can be checked here without a window.
    for (const Case& c : cases)
        EXPECT_EQ(CatalogKeyAction(c.press, c.context), c.action) << c.name;
}

}  // namespace
}  // namespace warehouse
