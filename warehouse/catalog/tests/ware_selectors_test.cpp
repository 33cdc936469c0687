// The selectors: the group selector's results, the group order the trees
// need, the ware multi-selector on a trade database, the product
// selector's tree and additions, the ware information text.
#include "warehouse/catalog/ware_selectors.h"

#include <gtest/gtest.h>

#include "warehouse/catalog/tests/catalog_fixture.h"

namespace warehouse {
namespace {

// SelectedGroupCode reports a change, not a choice: a cancelled dialog and a confirmed start group
// both come back as -1, so a caller needs one test to know whether anything has to be written.
TEST(GroupSelector, Results)
{
    struct Case {
        const char* name;
        bool ok;
        std::int32_t start, chosen, expected;
    };
    // Group 0 is a real group, the root. Choosing it from group 5 must give 0, which is why "no
    // change" is -1 and a caller must not test the result for zero.
    const Case cases[] = {
        {"another group chosen", true, 5, 7, 7},
        {"the start group confirmed unchanged", true, 5, 5, -1},
        {"cancelled", false, 5, 7, -1},
        {"group 0 chosen from elsewhere", true, 5, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectedGroupCode(c.ok, c.start, c.chosen), c.expected) << c.name;

    // The multiple choice keeps the order of picking: 4, 2, 9 is not sorted. Cancelling gives an
    // empty list whatever was ticked.
    EXPECT_EQ(SelectedGroupCodes(true, {4, 2, 9}), (std::vector<std::int32_t>{4, 2, 9}));
    EXPECT_TRUE(SelectedGroupCodes(false, {4, 2, 9}).empty());
    // An empty caption falls back to the default title; a caption that is given is used as it is.
    EXPECT_EQ(GroupSelectorCaption(""), "Изменение группы товара");
    EXPECT_EQ(GroupSelectorCaption("Выбор группы"), "Выбор группы");
}

// A tree builder that adds nodes in one pass needs every parent to exist already, so ParentsFirst
// reorders the rows and also repairs parent codes that can't be followed up to the root.
TEST(GroupSelector, ParentsComeBeforeTheirChildren)
{
    struct Case {
        const char* name;
        std::vector<TWareGroupRow> groups;
        // The two lists run in parallel: parents[i] is the parent code that the row order[i] must
        // have in the output.
        std::vector<std::int32_t> order;
        std::vector<std::int32_t> parents;
    };
    // In the loop case 5 names 6 as its parent and 6 names 5, so neither can be reached from group
    // 0. Both get parent 0 and then sort by name like ordinary siblings: "А" (5) before "Б" (6).
    const Case cases[] = {
        {"child listed first, with a lower code and an earlier name",
         {{9, "Б", 0}, {3, "А", 9}, {0, "Корень", 0}},
         {0, 9, 3},
         {0, 0, 9}},
        {"siblings by name", {{0, "К", 0}, {2, "Яблоки", 0}, {1, "Груши", 0}}, {0, 1, 2}, {0, 0, 0}},
        {"a missing parent goes under the root", {{0, "К", 0}, {4, "Сирота", 77}}, {0, 4}, {0, 0}},
        {"a loop of parents goes under the root", {{0, "К", 0}, {5, "А", 6}, {6, "Б", 5}}, {0, 5, 6}, {0, 0, 0}},
        {"deep chain", {{3, "в", 2}, {2, "б", 1}, {1, "а", 0}, {0, "К", 0}}, {0, 1, 2, 3}, {0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        const std::vector<TWareGroupRow> out = ParentsFirst(c.groups);
        std::vector<std::int32_t> order, parents;
        for (const TWareGroupRow& g : out) {
            order.push_back(g.code);
            parents.push_back(g.parentCode);
        }
        EXPECT_EQ(order, c.order) << c.name;
        // The order alone would not show the repair. Group 4 with the missing parent 77 must come
        // back with parentCode 0, or a tree would still look for node 77.
        EXPECT_EQ(parents, c.parents) << c.name;
    }
}

TEST(WareInfo, Lines)
{
    // Without data all four headings are still listed, with a blank line between sections and none
    // after the last.
    EXPECT_EQ(WareInfoLines({}), (std::vector<std::string>{"ВАРИАНТЫ НАИМЕНОВАНИЯ ТОВАРА:", "", "ВАРИАНТЫ ОПИСАНИЯ ТОВАРА:", "",
                                                           "СТРАНА ПРОИЗВОДСТВА:", "", "ПРОИЗВОДИТЕЛЬ:"}));
    // The initializer names the producer third and the country fourth, while the text shows the
    // country first. Different values in each field make a swap of the two visible.
    TWareInfo info{{"Масло", "Масло моторное"}, {"5W-40"}, {"Завод"}, {"Россия"}};
    EXPECT_EQ(WareInfoLines(info),
              (std::vector<std::string>{"ВАРИАНТЫ НАИМЕНОВАНИЯ ТОВАРА:", "Масло", "Масло моторное", "",
                                        "ВАРИАНТЫ ОПИСАНИЯ ТОВАРА:", "5W-40", "", "СТРАНА ПРОИЗВОДСТВА:", "Россия", "",
                                        "ПРОИЗВОДИТЕЛЬ:", "Завод"}));
}

// One small catalog serves all the tests below: root 0 holds group 5, which holds group 2, and
// each group has wares of its own, so a test can tell a group's own wares from those of its
// subgroups.
class SelectorsTest : public testing::CatalogTest {
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        Group(0, 0, "Все товары");
        Group(5, 0, "Автотовары");
        // This child has a lower code than its parent 5, so adding groups in code order would meet
        // it before its parent.
        Group(2, 5, "Масла");
        Unit(1, "шт");
        Ware({.code = 1, .name = "Корневой", .group = 0, .units = 1});
        Ware({.code = 2, .name = "Корневой редактируемый", .group = 0, .units = 1});
        Ware({.code = 10, .name = "Щётка", .group = 5, .units = 1});
        Ware({.code = 11, .name = "Комплект щёток", .group = 5, .units = 1, .isService = true, .wareType = 2});
        // Unit 9 is deliberately left unregistered; only unit 1 exists. The row must then show an
        // empty unit name rather than drop out of the list.
        Ware({.code = 12, .name = "Мойка", .group = 5, .units = 9, .isService = true, .wareType = 1});
        Ware({.code = 13, .name = "Автошампунь", .group = 5, .units = 1});
        Ware({.code = 20, .name = "Масло", .group = 2, .units = 1});
        Ware({.code = 21, .name = "Присадка", .group = 2, .units = 1});
        // This bundle row sets ware 11 apart from the other service of the group, 12, which has
        // none.
        Bundle(11, 10);
    }
    // Keeps the order of the rows, so comparing the codes checks the sorting as well as the
    // filter.
    static std::vector<std::int32_t> Codes(const std::vector<TWareSelectRow*>& rows)
    {
        std::vector<std::int32_t> codes;
        for (const TWareSelectRow* r : rows)
            codes.push_back(r->code);
        return codes;
    }
};

// The expected order is by name, not by code: Автошампунь 13, Комплект щёток 11, Мойка 12, Щётка
// 10. Wares of subgroup 2 are not listed for group 5.
TEST_F(SelectorsTest, WaresSelectorListsFiltersAndCollects)
{
    struct Case {
        const char* name;
        bool wares, services;
        std::vector<std::int32_t> codes;
        const char* title;
        const char* caption;
    };
    const Case cases[] = {
        {"both", true, true, {13, 11, 12, 10}, "Товары и услуги группы:", "Выбор товаров и услуг"},
        {"neither counts as both", false, false, {13, 11, 12, 10}, "Товары и услуги группы:", "Выбор товаров и услуг"},
        {"wares only", true, false, {13, 10}, "Товары группы", "Выбор товаров"},
        {"services only", false, true, {11, 12}, "Услуги группы", "Выбор услуг"},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps the filter and the ticks of one case out of the next.
        TWaresSelectLogic logic(*dbm_);
        logic.Load(5, -1, c.wares, c.services);
        EXPECT_EQ(Codes(logic.VisibleRows()), c.codes) << c.name;
        EXPECT_EQ(logic.Texts().title, c.title) << c.name;
        EXPECT_EQ(logic.Texts().caption, c.caption) << c.name;
    }

    TWaresSelectLogic logic(*dbm_);
    logic.Load(5, 12, true, true);
    // The pointers lead to the rows the logic itself works on, so the ticks made further down can
    // be read through them.
    const std::vector<TWareSelectRow*> rows = logic.VisibleRows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1]->isServiceName, "комплект");  // a service with bundle rows
    EXPECT_EQ(rows[2]->isServiceName, "услуга");
    EXPECT_EQ(rows[0]->isServiceName, "товар");
    EXPECT_EQ(rows[2]->unitsName, "");  // unit 9 is not in the dictionary
    EXPECT_EQ(rows[0]->unitsName, "шт");
    EXPECT_TRUE(rows[2]->isSelected);  // the pre-selected ware
    // The current row is an index into the visible rows, not a ware code: ware 12 stands third,
    // hence 2.
    EXPECT_EQ(logic.CurrentRow(), 2);
    EXPECT_EQ(logic.GroupLabel(), "Все товары\\Автотовары");
    EXPECT_EQ(logic.CheckedCodes(), (std::vector<std::int32_t>{12}));

    // A double click switches the check only after a click in the check column.
    logic.CellClicked(false);
    EXPECT_FALSE(logic.DoubleClicked(0));
    EXPECT_FALSE(rows[0]->isSelected);
    logic.CellClicked(true);
    // One click in the check column covers both double clicks: the switch stays armed after row 0,
    // and row 3 changes too.
    EXPECT_TRUE(logic.DoubleClicked(0));
    EXPECT_TRUE(logic.DoubleClicked(3));
    EXPECT_FALSE(logic.DoubleClicked(4));  // no such row
    // The codes come in row order, not in the order of ticking: 12 was ticked first, by Load, yet
    // stands between 13 and 10.
    EXPECT_EQ(logic.CheckedCodes(), (std::vector<std::int32_t>{13, 12, 10}));
    logic.SelectAll(true);
    EXPECT_EQ(logic.CheckedCodes(), (std::vector<std::int32_t>{13, 11, 12, 10}));
    logic.SelectAll(false);
    EXPECT_TRUE(logic.CheckedCodes().empty());
}

TEST_F(SelectorsTest, WaresSelectorNeverReturnsHiddenWares)
{
    TWaresSelectLogic logic(*dbm_);
    logic.Load(5, 10, false, true);  // the pre-selected ware is a ware: hidden
    EXPECT_EQ(logic.CurrentRow(), -1);
    // Selecting all touches the visible rows only. Wares 10 and 13 are filtered out here, and
    // ticking them unseen would return wares the user never saw.
    logic.SelectAll(true);
    EXPECT_EQ(logic.CheckedCodes(), (std::vector<std::int32_t>{11, 12}));
}

TEST_F(SelectorsTest, WaresSelectorWithoutAGroupListsNothing)
{
    TWaresSelectLogic logic(*dbm_);
    // Group -1 means no group. Ware 10 exists, but asking for it in advance must not bring it into
    // the list or into the result.
    logic.Load(-1, 10, true, true);
    EXPECT_TRUE(logic.VisibleRows().empty());
    EXPECT_EQ(logic.GroupLabel(), "");
    EXPECT_TRUE(logic.CheckedCodes().empty());
}

TEST_F(SelectorsTest, ProductSelectorTreeAndAdditions)
{
    TObjectSelectTree tree;
    std::vector<TComponent> components{{20, "Масло"}};
    // The logic works on the caller's component list, so additions show up in the local vector.
    // The last argument is the ware being edited, which must not become a component of itself.
    TProductSelectLogic logic(*dbm_, tree, components, 2);
    EXPECT_TRUE(tree.LazyMode());
    logic.LoadProduce();
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_EQ(tree.Root()->name, "Все товары");
    EXPECT_EQ(tree.ObjImageIndex(), 21);
    // Group 2 (a lower code, under 5) hangs under 5; group 0 is the root;
    // the wares of group 0 but the edited one are under the root.
    ASSERT_NE(tree.GroupNode(5), nullptr);
    // Group nodes are all present right after LoadProduce; lazy mode puts off only the wares of
    // the deeper groups.
    ASSERT_NE(tree.GroupNode(2), nullptr);
    EXPECT_EQ(tree.GroupNode(2)->parent, tree.GroupNode(5));
    EXPECT_EQ(tree.GroupNode(5)->parent, tree.Root());
    std::vector<std::int32_t> rootObjects;
    for (const auto& n : tree.Root()->children)
        if (n->isObject)
            rootObjects.push_back(n->code);
    EXPECT_EQ(rootObjects, (std::vector<std::int32_t>{1}));
    // In lazy mode nothing starts ticked, not even a component already there.
    tree.ForEach([](TObjectNode& n) { EXPECT_EQ(n.state, TCheckState::Unchecked) << n.name; });

    // Expanding the root loads group 5; group 2 stays unloaded.
    tree.Expanded(*tree.Root());
    // Expanding a node loads the wares one level below it, so group 2 would need group 5 to be
    // expanded as well.
    EXPECT_TRUE(tree.GroupNode(5)->loaded);
    EXPECT_FALSE(tree.GroupNode(2)->loaded);

    // Tick group 2 (unloaded) and ware 13; ware 20 is already a component.
    tree.SetChecked(*tree.GroupNode(2), true);
    // The node of ware 13 exists only because expanding the root loaded group 5. Without that step
    // this search would find nothing to tick.
    tree.ForEach([&tree](TObjectNode& n) {
        if (n.isObject && n.code == 13)
            tree.SetChecked(n, true);
    });
    // Group 2 was never loaded, so it has no ware nodes to go through and is added as a whole: 20
    // and 21 follow the 20 already there. Ware 13 is added by its own tick.
    tree.Ok();
    std::vector<std::int32_t> codes;
    for (const TComponent& c : components)
        codes.push_back(c.code);
    // The checked group adds all its wares at once, without looking for
    // ones already present.
    EXPECT_EQ(codes, (std::vector<std::int32_t>{20, 20, 21, 13}));
}

TEST_F(SelectorsTest, ProductSelectorNeverOffersTheEditedWare)
{
    TObjectSelectTree tree;
    std::vector<TComponent> components;
    TProductSelectLogic logic(*dbm_, tree, components, 10);
    logic.LoadProduce();
    // Both levels are expanded so that the wares of groups 5 and 2 have nodes. Otherwise ware 10
    // would be missing just for not being loaded, and the check would prove nothing.
    tree.Expanded(*tree.Root());
    tree.Expanded(*tree.GroupNode(5));
    bool offered = false;
    tree.ForEach([&offered](TObjectNode& n) { offered = offered || (n.isObject && n.code == 10); });
    EXPECT_FALSE(offered);
    logic.AddGroup(5);
    for (const TComponent& c : components)
        EXPECT_NE(c.code, 10);
    // Group 5 has four wares and loses the edited one: 11, 12 and 13 remain. Wares 20 and 21 of
    // its subgroup are not taken, or there would be five.
    EXPECT_EQ(components.size(), 3u);
    // A ware already among the components is not added again.
    logic.AddProduct(13, "Автошампунь");
    EXPECT_EQ(components.size(), 3u);
    logic.AddProduct(1, "Корневой");
    EXPECT_EQ(components.size(), 4u);
}

}  // namespace
}  // namespace warehouse
