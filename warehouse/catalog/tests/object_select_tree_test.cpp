// The object selection tree: adding under known and unknown groups, the
// parent states, what "Ok" hands back, lazy loading, and the ticks of
// members loaded into a ticked group.
#include "warehouse/catalog/object_select_tree.h"

#include <gtest/gtest.h>

namespace warehouse {
namespace {

using S = TCheckState;

// Turns the tree's callbacks into one list of strings, so a test can compare both what was
// reported and in which order. The callbacks capture this, so the recorder must stay where it is
// for as long as the tree may call them.
struct Recorder {
    std::vector<std::string> calls;
    void Attach(TObjectSelectTree& tree)
    {
        tree.OnBeforeUnload = [this] { calls.push_back("before"); };
        tree.OnObjectChecked = [this](std::int32_t code, const std::string& name) {
            calls.push_back("object " + std::to_string(code) + " " + name);
        };
        tree.OnGroupChecked = [this](std::int32_t code) { calls.push_back("group " + std::to_string(code)); };
    }
};

// Root; groups 1 (under root) and 2 (under 1); objects 10, 11 in group 1,
// 20 in group 2, 30 under the root.
void Build(TObjectSelectTree& tree)
{
    // Parents go in before their members, because AddTreeNode refuses a node whose parent group is
    // not known yet. An ASSERT that fails here leaves Build alone; the calling test goes on.
    tree.SetRoot("Все объекты");
    ASSERT_TRUE(tree.AddTreeNode(1, 0, false, "Первая"));
    ASSERT_TRUE(tree.AddTreeNode(2, 1, false, "Вторая"));
    ASSERT_TRUE(tree.AddTreeNode(10, 1, true, "АЗС 10"));
    ASSERT_TRUE(tree.AddTreeNode(11, 1, true, "АЗС 11"));
    ASSERT_TRUE(tree.AddTreeNode(20, 2, true, "АЗС 20"));
    ASSERT_TRUE(tree.AddTreeNode(30, 0, true, "АЗС 30"));
}

// Walks the whole tree and matches on isObject as well as the code, so a group with the same
// number is not taken for an object. It gives null when the object has not been added or loaded,
// and the callers dereference the result directly.
TObjectNode* Object(TObjectSelectTree& tree, std::int32_t code)
{
    TObjectNode* found = nullptr;
    tree.ForEach([&](TObjectNode& n) {
        if (n.isObject && n.code == code)
            found = &n;
    });
    return found;
}

// The root doubles as group 0, which is why a parent code of 0 finds it. A refused node must leave
// no trace: the root still has no children after the first refusal and exactly one after the
// second.
TEST(ObjectSelectTree, RootAndUnknownParents)
{
    TObjectSelectTree tree;
    TObjectNode& root = tree.SetRoot("Все объекты");
    EXPECT_EQ(root.code, 0);
    EXPECT_FALSE(root.isObject);
    EXPECT_TRUE(root.loaded);
    EXPECT_EQ(tree.GroupNode(0), &root);
    EXPECT_EQ(tree.CurrentParent(), &root);
    EXPECT_EQ(tree.GroupNode(5), nullptr);

    EXPECT_FALSE(tree.AddTreeNode(7, 5, true, "без группы"));
    EXPECT_TRUE(root.children.empty());
    // An object's code registers no group.
    ASSERT_TRUE(tree.AddTreeNode(9, 0, true, "объект"));
    // Code 9 exists, but as an object, so looking it up as a parent group fails just as an unknown
    // code does.
    EXPECT_FALSE(tree.AddTreeNode(8, 9, true, "под объектом"));
    EXPECT_EQ(root.children.size(), 1u);
}

// Each case starts from a new tree, ticks some objects, unticks others and reads the state passed
// up to the groups. Group 1 has three direct children: group 2, 10 and 11. Ticking 10 and 11
// therefore still leaves it mixed, and ticking 20 as well completes group 2 and with it group 1,
// while the root stays mixed because of 30.
TEST(ObjectSelectTree, ParentStates)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> ticked;    // objects ticked in order
        std::vector<std::int32_t> unticked;  // then unticked
        S group2, group1, root;
    };
    const Case cases[] = {
        {"nothing ticked", {}, {}, S::Unchecked, S::Unchecked, S::Unchecked},
        {"one of two children ticked: mixed", {10}, {}, S::Unchecked, S::Mixed, S::Mixed},
        {"a mixed child makes the parent mixed", {10, 11}, {}, S::Unchecked, S::Mixed, S::Mixed},
        {"every child of group 1 ticked", {10, 11, 20}, {}, S::Checked, S::Checked, S::Mixed},
        {"everything ticked", {10, 11, 20, 30}, {}, S::Checked, S::Checked, S::Checked},
        {"ticked then unticked", {20}, {20}, S::Unchecked, S::Unchecked, S::Unchecked},
        {"one unticked again leaves mixed", {10, 11, 20, 30}, {11}, S::Checked, S::Mixed, S::Mixed},
    };
    for (const Case& c : cases) {
        TObjectSelectTree tree;
        Build(tree);
        // The ticks go one object at a time, so each parent state is built up from its children
        // and never set directly.
        for (std::int32_t code : c.ticked)
            tree.SetChecked(*Object(tree, code), true);
        for (std::int32_t code : c.unticked)
            tree.SetChecked(*Object(tree, code), false);
        EXPECT_EQ(tree.GroupNode(2)->state, c.group2) << c.name;
        EXPECT_EQ(tree.GroupNode(1)->state, c.group1) << c.name;
        EXPECT_EQ(tree.Root()->state, c.root) << c.name;
    }
}

// A tick on a group has to travel both ways: down through group 2 to object 20, and up to the
// root, which turns mixed because object 30 lies outside the branch.
TEST(ObjectSelectTree, TickingAGroupTicksItsBranch)
{
    TObjectSelectTree tree;
    Build(tree);
    tree.SetChecked(*tree.GroupNode(1), true);
    for (std::int32_t code : {10, 11, 20})
        EXPECT_EQ(Object(tree, code)->state, S::Checked) << code;
    EXPECT_EQ(Object(tree, 30)->state, S::Unchecked);
    EXPECT_EQ(tree.Root()->state, S::Mixed);
    // A mixed group toggles to ticked.
    tree.SetChecked(*Object(tree, 20), false);
    EXPECT_EQ(tree.GroupNode(1)->state, S::Mixed);
    // Unticking 20 made group 1 mixed. Toggling it ticks the whole branch again, 20 included,
    // instead of clearing 10 and 11.
    tree.Toggle(*tree.GroupNode(1));
    EXPECT_EQ(tree.GroupNode(1)->state, S::Checked);
    EXPECT_EQ(Object(tree, 20)->state, S::Checked);
}

// Outside lazy mode the tree asks IsObjectChecked as each object is added. The handler's answer
// sets the starting tick, and the text it writes to suffix is added to the caption.
TEST(ObjectSelectTree, StartTicksAndSuffixesOutsideLazyMode)
{
    TObjectSelectTree tree;
    std::vector<std::int32_t> asked;
    tree.IsObjectChecked = [&asked](std::int32_t code, std::string& suffix) {
        asked.push_back(code);
        if (code == 10)
            suffix = "(цена)";
        return code == 10 || code == 11;
    };
    Build(tree);
    // The codes come in the order in which Build adds the objects. Groups 1 and 2 are missing
    // because the question is put for objects alone.
    EXPECT_EQ(asked, (std::vector<std::int32_t>{10, 11, 20, 30}));
    EXPECT_EQ(Object(tree, 10)->state, S::Checked);
    EXPECT_EQ(Object(tree, 10)->Caption(), "АЗС 10 (цена)");
    EXPECT_EQ(Object(tree, 20)->state, S::Unchecked);
    // Group 1: ticked 10, 11 and the unticked group 2.
    EXPECT_EQ(tree.GroupNode(1)->state, S::Mixed);
    // AddObject never asks.
    asked.clear();
    tree.AddObject(40, "АЗС 40");
    EXPECT_TRUE(asked.empty());
}

// The ticks are made in the order 30, group 2, 10, yet the report follows the tree: group 2 is the
// first child of group 1, so 20 comes first, then 10, and 30 under the root comes last.
TEST(ObjectSelectTree, OkHandsBackTickedObjectsInTreeOrder)
{
    TObjectSelectTree tree;
    Build(tree);
    Recorder r;
    r.Attach(tree);
    tree.SetChecked(*Object(tree, 30), true);
    tree.SetChecked(*tree.GroupNode(2), true);
    tree.SetChecked(*Object(tree, 10), true);
    tree.Ok();
    // Outside lazy mode a ticked group is never reported as a group.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"before", "object 20 АЗС 20", "object 10 АЗС 10", "object 30 АЗС 30"}));
}

// In lazy mode groups start unloaded and get their wares when their parent is expanded. The test
// follows which groups were loaded and then how Ok treats a ticked group that never was.
TEST(ObjectSelectTree, LazyLoadingAndTickedUnloadedGroups)
{
    TObjectSelectTree tree;
    tree.SetLazyMode(true);
    std::vector<std::int32_t> loads;
    bool asked = false;
    // The assignment is also the return value, so a single call would both tick the object and
    // leave asked true for the check below.
    tree.IsObjectChecked = [&asked](std::int32_t, std::string&) { return asked = true; };
    // AddObject takes no parent: the ware lands in the group being loaded. Group 1 thus gets ware
    // 10 and group 3 gets ware 30.
    tree.OnLoadGroup = [&](std::int32_t code) {
        loads.push_back(code);
        tree.AddObject(code * 10, "товар " + std::to_string(code * 10));
    };
    Recorder r;
    r.Attach(tree);
    tree.SetRoot("Все товары");
    ASSERT_TRUE(tree.AddTreeNode(1, 0, false, "Первая"));
    ASSERT_TRUE(tree.AddTreeNode(2, 1, false, "Вторая"));
    ASSERT_TRUE(tree.AddTreeNode(3, 0, false, "Третья"));
    EXPECT_FALSE(tree.GroupNode(1)->loaded);
    EXPECT_FALSE(asked);

    // Expanding the root loads its child groups, not their sub-groups.
    tree.Expanded(*tree.Root());
    EXPECT_EQ(loads, (std::vector<std::int32_t>{1, 3}));
    EXPECT_TRUE(tree.GroupNode(1)->loaded);
    EXPECT_FALSE(tree.GroupNode(2)->loaded);
    ASSERT_EQ(tree.GroupNode(1)->children.size(), 2u);  // group 2 and ware 10
    // Loading must put the current parent back, or objects added later would land in the group
    // loaded last.
    EXPECT_EQ(tree.CurrentParent(), tree.Root());
    // Expanding again loads nothing twice.
    tree.Expanded(*tree.Root());
    EXPECT_EQ(loads, (std::vector<std::int32_t>{1, 3}));

    // Group 2 is ticked unloaded: reported once as a group, none of its wares.
    tree.SetChecked(*tree.GroupNode(2), true);
    // Ware 30 is the one member of group 3, which is loaded, so it is reported as an object. Group
    // 1 is not reported because its ware 10 is unticked.
    tree.SetChecked(*Object(tree, 30), true);
    tree.Ok();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"before", "group 2", "object 30 товар 30"}));
    // Ok must not load group 2 in order to list its wares; the list of loads is the same as
    // before.
    EXPECT_EQ(loads, (std::vector<std::int32_t>{1, 3}));
}

TEST(ObjectSelectTree, MembersLoadedIntoATickedGroupStayTicked)
{
    // Regression: members came in unticked under a ticked group, which then
    // counted as loaded, so the operator's tick of the group chose nothing.
    TObjectSelectTree tree;
    tree.SetLazyMode(true);
    tree.OnLoadGroup = [&](std::int32_t code) {
        tree.AddObject(code * 10, "a");
        tree.AddObject(code * 10 + 1, "b");
    };
    Recorder r;
    r.Attach(tree);
    tree.SetRoot("Все товары");
    ASSERT_TRUE(tree.AddTreeNode(1, 0, false, "Первая"));
    ASSERT_TRUE(tree.AddTreeNode(2, 1, false, "Вторая"));
    tree.Expanded(*tree.Root());  // loads group 1
    // Group 2 is still unloaded here and takes its tick from group 1. Its wares 20 and 21 do not
    // exist until the next expansion and must then arrive ticked, otherwise Ok would leave them
    // out.
    tree.SetChecked(*tree.GroupNode(1), true);
    tree.Expanded(*tree.GroupNode(1));  // loads group 2, ticked with group 1
    EXPECT_EQ(tree.GroupNode(2)->state, S::Checked);
    EXPECT_EQ(tree.GroupNode(1)->state, S::Checked);
    tree.Ok();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"before", "object 20 a", "object 21 b", "object 10 a", "object 11 b"}));
}

// The callbacks are attached before Build, so the root is counted too: one root, two groups and
// four objects make 7.
TEST(ObjectSelectTree, ImagesAndNotifications)
{
    TObjectSelectTree tree;
    tree.SetObjImageIndex(9);
    int added = 0, changed = 0;
    tree.NodeAdded = [&added](TObjectNode&) { ++added; };
    tree.NodeChanged = [&changed](TObjectNode&) { ++changed; };
    Build(tree);
    EXPECT_EQ(added, 7);
    EXPECT_EQ(tree.ImageIndex(*Object(tree, 10)), 9);
    EXPECT_EQ(tree.ImageIndex(*tree.GroupNode(1)), kGroupImageCollapsed);
    tree.Expanded(*tree.GroupNode(1));
    EXPECT_EQ(tree.ImageIndex(*tree.GroupNode(1)), kGroupImageExpanded);
    tree.Collapsed(*tree.GroupNode(1));
    EXPECT_EQ(tree.ImageIndex(*tree.GroupNode(1)), kGroupImageCollapsed);
    // The counter restarts here so that the tick of object 20 is measured alone, whatever the
    // earlier steps reported.
    changed = 0;
    tree.SetChecked(*Object(tree, 20), true);  // 20, group 2, group 1 (mixed), root (mixed)
    EXPECT_EQ(changed, 4);
}

}  // namespace
}  // namespace warehouse
