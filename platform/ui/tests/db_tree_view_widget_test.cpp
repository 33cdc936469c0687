// The data-aware tree view offscreen: the tree from a data set, the data
// set following the selected node and back, InsertNew's ids, the field
// checks' warnings, deleting, and the rebuild on a record change.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/ui/db_tree_view.h"

namespace {

using namespace ui;
using db::TFieldType;

// A grouped data set with the given rows, open and in browse state. The source takes the address
// of ds, so ds must stay declared before it: it is then built first and destroyed last.
struct TreeGroups {
    db::testing::VectorDataSet ds;
    db::TDataSource source{&ds};
    explicit TreeGroups(const std::vector<TTreeRecord>& rows)
    {
        ds.CreateField("GroupCode", TFieldType::ftInteger);
        ds.CreateField("ParentGroupCode", TFieldType::ftInteger);
        ds.CreateField("GroupName", TFieldType::ftString, 40);
        ds.Open();
        // Rows are appended in the order given, so a test controls the record order as well as the
        // ids.
        for (const TTreeRecord& r : rows) {
            ds.Append();
            ds.FieldByName("GroupCode").SetAsInteger(static_cast<int>(r.id));
            ds.FieldByName("ParentGroupCode").SetAsInteger(static_cast<int>(r.parentId));
            ds.FieldByName("GroupName").SetAsString(r.text);
            ds.Post();
        }
        // Appending leaves the data set on the last row. Going back to the first makes the tree
        // start on the first record, which BuildsAndFollowsTheDataSet expects as the selected
        // node.
        ds.First();
    }
};

// A tree view bound to the given groups. It keeps a pointer to the source inside g, so g has to be
// declared before it in a test.
struct TreeUnderTest {
    TDBTreeView tree;
    std::vector<std::string> boxes;
    explicit TreeUnderTest(TreeGroups& g, std::int64_t root = 0)
    {
        tree.setObjectName("tvGroups");
        // Warnings are collected in boxes instead of opening a message box, which would wait for a
        // user. The handler is set before the field names and the data source, so warnings raised
        // during binding are caught too.
        tree.ShowBox = [this](MessageKind, const std::string& text) { boxes.push_back(text); };
        tree.SetRootID(root);
        tree.SetIDField("GroupCode");
        tree.SetParentIDField("ParentGroupCode");
        tree.SetDisplayField("GroupName");
        // The data source comes last, when the root id and the three field names are known. The
        // binding can then build the tree once and without a warning, as the first test checks.
        tree.SetDataSource(&g.source);
    }
};

// Writes a node as its text with its children in brackets, calling itself for each child:
// "A(B,C)".
std::string Texts(const QTreeWidgetItem* node)
{
    std::string out = node->text(0).toStdString();
    // The opening bracket is written with the first child and the closing one after the last, so a
    // leaf gets no brackets.
    for (int i = 0; i < node->childCount(); ++i)
        out += (i ? "," : "(") + Texts(node->child(i)) + (i + 1 == node->childCount() ? ")" : "");
    return out;
}

// The top nodes are separated by spaces, giving the same notation for the whole tree: "A(B,C) D".
std::string Texts(const QTreeWidget& tree)
{
    std::string out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        out += (i ? " " : "") + Texts(tree.topLevelItem(i));
    return out;
}

TEST(DBTreeViewWidget, BuildsAndFollowsTheDataSet)
{
    // Record 4 hangs from 2 and 2 from 1, so the tree is three levels deep, and record 3 is a
    // second top node.
    TreeGroups g({{1, 0, "Напитки"}, {2, 1, "Соки"}, {3, 0, "Табак"}, {4, 2, "Яблочный"}});
    TreeUnderTest v(g);
    EXPECT_TRUE(v.boxes.empty());
    EXPECT_EQ(v.tree.BuildCount(), 1) << "binding an open data set builds once";
    EXPECT_EQ(Texts(v.tree), "Напитки(Соки(Яблочный)) Табак");
    EXPECT_TRUE(v.tree.topLevelItem(0)->isExpanded()) << "the first top node is opened";
    EXPECT_EQ(TDBTreeView::NodeId(v.tree.currentItem()), 1) << "the first node selected";

    // Selection is checked in both directions: first the node moves the data set, then First()
    // moves the node back to 1.
    v.tree.setCurrentItem(v.tree.FindNodeById(4));
    EXPECT_EQ(g.ds.FieldByName("GroupCode").AsInteger(), 4) << "the data set follows the node";
    g.ds.First();
    EXPECT_EQ(TDBTreeView::NodeId(v.tree.currentItem()), 1) << "and the node the data set";

    // The data set is moved to record 3 before the build count is read, so the later comparisons
    // count just the builds caused by the edit and the post.
    g.ds.Locate("GroupCode", rtl::Variant(3), {});
    const int builds = v.tree.BuildCount();
    g.ds.Edit();
    g.ds.FieldByName("GroupName").SetAsString("Сигареты");
    // Setting a field in an edited record already reports a change. A rebuild at this point would
    // run on a text that can still be cancelled.
    EXPECT_EQ(v.tree.BuildCount(), builds) << "no build while the record is edited";
    g.ds.Post();
    EXPECT_EQ(v.tree.BuildCount(), builds + 1) << "AutoRebuild: a posted change rebuilds";
    EXPECT_EQ(Texts(v.tree), "Напитки(Соки(Яблочный)) Сигареты");
    EXPECT_EQ(TDBTreeView::NodeId(v.tree.currentItem()), 3) << "the position is kept";

    // The record is renamed back to its first text while rebuilding is off. The node keeping the
    // text of the earlier post, with the count still at builds + 1, shows that the post did not
    // reach the tree.
    v.tree.AutoRebuild = false;
    g.ds.Edit();
    g.ds.FieldByName("GroupName").SetAsString("Табак");
    g.ds.Post();
    EXPECT_EQ(Texts(v.tree), "Напитки(Соки(Яблочный)) Сигареты") << "without AutoRebuild the texts stay";
    EXPECT_EQ(v.tree.BuildCount(), builds + 1);
}

TEST(DBTreeViewWidget, InsertNewTakesTheNextIdOrTheOneGiven)
{
    TreeGroups g({{1, 0, "Напитки"}, {7, 1, "Соки"}});
    TreeUnderTest v(g);
    // The largest id is 7, held by a child, so the new record gets 8 and takes node 1's id as its
    // parent.
    v.tree.InsertNew(v.tree.FindNodeById(1));
    QTreeWidgetItem* added = v.tree.currentItem();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(TDBTreeView::NodeId(added), 8) << "the largest id plus one";
    EXPECT_EQ(added->text(0), "New item");
    EXPECT_EQ(added->parent(), v.tree.FindNodeById(1));
    // InsertNew writes the record as well as the node, and the data set stands on the new record
    // afterwards. That is why the fields can be read without a Locate.
    EXPECT_EQ(g.ds.RecordCount(), 3);
    EXPECT_EQ(g.ds.FieldByName("GroupCode").AsInteger(), 8);
    EXPECT_EQ(g.ds.FieldByName("ParentGroupCode").AsInteger(), 1);
    EXPECT_EQ(g.ds.FieldByName("GroupName").AsString(), "New item");
    // The in-place editor is a QLineEdit created as a child of the view, so finding one means that
    // editing has begun.
    EXPECT_NE(v.tree.findChild<QLineEdit*>(), nullptr) << "its text is edited at once";

    // Caption and id arrive by reference and go into the record as the handler leaves them. The
    // third argument is not touched here, and the insert still goes ahead.
    v.tree.OnInsertingNode = [](std::string& caption, std::int64_t& id, bool&) {
        caption = "Новая группа";
        id = 100;
    };
    v.tree.InsertNew(nullptr);
    EXPECT_EQ(TDBTreeView::NodeId(v.tree.currentItem()), 100) << "the handler's id";
    // With no parent node the record gets the root id passed to SetRootID, which the fixture
    // leaves at 0.
    EXPECT_EQ(g.ds.FieldByName("ParentGroupCode").AsInteger(), 0) << "no parent: the root id";
    EXPECT_EQ(g.ds.FieldByName("GroupName").AsString(), "Новая группа");

    v.tree.OnInsertingNode = [](std::string&, std::int64_t&, bool& allow) { allow = false; };
    v.tree.InsertNew(nullptr);
    // Two records at the start plus two inserts make 4, so the refused third call added nothing.
    EXPECT_EQ(g.ds.RecordCount(), 4) << "a veto inserts nothing";

    // A second pair of fixtures is needed because the first tree already holds ids up to 100.
    TreeGroups empty({});
    TreeUnderTest e(empty);
    e.tree.InsertNew(nullptr);
    EXPECT_EQ(empty.ds.FieldByName("GroupCode").AsInteger(), 1) << "an empty tree starts at 1";
}

TEST(DBTreeViewWidget, FieldChecksWarnAndKeepTheOldName)
{
    // The cases share one tree and run in order. The first two are refused and leave GroupCode as
    // the id field, while the third leaves the unknown name in place, so it has to come last.
    TreeGroups g({{1, 0, "Напитки"}});
    TreeUnderTest v(g);
    const struct {
        const char* name;
        std::function<void(TDBTreeView&)> act;
        const char* box;
        // The id field's name after the call. A field that exists but does not fit is refused and
        // the old name stays; a name that matches no field is kept, with a warning.
        const char* idField;
    } cases[] = {
        {"a text field as id", [](TDBTreeView& t) { t.SetIDField("GroupName"); }, "tvGroups: Incorrect field type",
         "GroupCode"},
        {"the parent field as id", [](TDBTreeView& t) { t.SetIDField("ParentGroupCode"); },
         "tvGroups: IDField and ParendIDField cann't refer to the same field!", "GroupCode"},
        {"an unknown id field", [](TDBTreeView& t) { t.SetIDField("Nothing"); },
         "tvGroups: IDField not defined or of incorrect type", "Nothing"},
    };
    for (const auto& c : cases) {
        // Each case must raise exactly one warning, so those of the case before are dropped first.
        v.boxes.clear();
        c.act(v.tree);
        ASSERT_EQ(v.boxes.size(), 1u) << c.name;
        EXPECT_EQ(v.boxes[0], c.box) << c.name;
        EXPECT_EQ(v.tree.IDField(), c.idField) << c.name;
    }
    v.boxes.clear();
    // The last case left "Nothing" as the id field. With GroupCode back, the one warning expected
    // below comes from the display field.
    v.tree.SetIDField("GroupCode");
    v.tree.SetDisplayField("Missing");
    ASSERT_EQ(v.boxes.size(), 1u);
    EXPECT_EQ(v.boxes[0], "tvGroups: DisplayField not defined");
}

TEST(DBTreeViewWidget, DeleteAndEditThroughTheOwner)
{
    TreeGroups g({{1, 0, "Напитки"}, {2, 1, "Соки"}, {3, 0, "Табак"}});
    TreeUnderTest v(g);
    bool veto = true;
    // The handler reads veto through a reference, so changing the variable below changes its
    // answer without setting a new handler.
    v.tree.OnDeletingNode = [&](bool& allow) { allow = !veto; };
    v.tree.DeleteNode(v.tree.FindNodeById(3));
    EXPECT_EQ(g.ds.RecordCount(), 3) << "vetoed";
    veto = false;
    v.tree.DeleteNode(v.tree.FindNodeById(3));
    // Deleting node 3 removes its record, and the tree loses the node as well: the remaining shape
    // is a top node with one child.
    EXPECT_EQ(g.ds.RecordCount(), 2);
    EXPECT_EQ(Texts(v.tree), "Напитки(Соки)");

    // The data set starts on record 1 while node 2 is edited. The handler writes to whatever
    // record is current, so the new text lands on record 2 only if EditNode moves the data set
    // there before calling it.
    g.ds.First();
    v.tree.OnEditNode = [&] {
        g.ds.Edit();
        g.ds.FieldByName("GroupName").SetAsString("Соки и нектары");
        g.ds.Post();
    };
    // Without AutoRebuild the post inside the handler does not rebuild the tree, so the new text
    // on node 2 has to be put there by EditNode.
    v.tree.AutoRebuild = false;
    v.tree.EditNode(v.tree.FindNodeById(2));
    EXPECT_EQ(v.tree.FindNodeById(2)->text(0), "Соки и нектары");
    EXPECT_EQ(g.ds.FieldByName("GroupCode").AsInteger(), 2) << "the node's record selected again";

    // A node that belongs to no tree and carries id 55, which no record has. The data set cannot
    // be moved to it, and EditNode reports that instead of editing the record it happens to stand
    // on.
    QTreeWidgetItem stray;
    stray.setData(0, Qt::UserRole, 55);
    v.boxes.clear();
    v.tree.EditNode(&stray);
    ASSERT_EQ(v.boxes.size(), 1u);
    EXPECT_EQ(v.boxes[0], "Impossible to synchronize data tree: possibly dataset have been changed!");
}

TEST(DBTreeViewWidget, KeysAndTheInPlaceEdit)
{
    TreeGroups g({{1, 0, "Напитки"}, {2, 1, "Соки"}});
    TreeUnderTest v(g);
    v.tree.show();
    // The keys and the in-place editor need a shown widget, so the test waits for the window and
    // stops if it does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v.tree));
    v.tree.setCurrentItem(v.tree.FindNodeById(2));
    // setText on an item raises the same change signal as a finished in-place edit, so this tests
    // the write to the field without typing.
    v.tree.FindNodeById(2)->setText(0, "Соки и воды");
    EXPECT_EQ(g.ds.FieldByName("GroupCode").AsInteger(), 2);
    EXPECT_EQ(g.ds.FieldByName("GroupName").AsString(), "Соки и воды") << "an edited text is posted";
    // Browse state shows that the change was posted and not left in an open edit.
    EXPECT_EQ(g.ds.State(), db::TDataSetState::dsBrowse);

    v.tree.setCurrentItem(v.tree.FindNodeById(1));
    QTest::keyClick(&v.tree, Qt::Key_Return);
    // Node 1 is the first top node, which is opened when the tree is built, so Enter has something
    // to fold.
    EXPECT_FALSE(v.tree.FindNodeById(1)->isExpanded()) << "Enter folds the opened node";
    // The largest id is 2, so the new child gets 3, the id looked up after the delete below.
    QTest::keyClick(&v.tree, Qt::Key_Insert);
    ASSERT_EQ(g.ds.RecordCount(), 3) << "Insert adds a child";
    EXPECT_EQ(v.tree.currentItem()->parent(), v.tree.FindNodeById(1));
    // Insert leaves an editor open. Escape is sent to that editor to close it, and Delete then
    // goes to the tree itself, with the new node still current.
    QTest::keyClick(v.tree.findChild<QLineEdit*>(), Qt::Key_Escape);
    QTest::keyClick(&v.tree, Qt::Key_Delete);
    EXPECT_EQ(g.ds.RecordCount(), 2) << "Delete removes the selected node's record";
    EXPECT_EQ(v.tree.FindNodeById(3), nullptr);

    // Node 2 is selected before the key, so Delete has a record it could remove and the unchanged
    // count is due to ReadOnly.
    v.tree.ReadOnly = true;
    v.tree.setCurrentItem(v.tree.FindNodeById(2));
    QTest::keyClick(&v.tree, Qt::Key_Delete);
    EXPECT_EQ(g.ds.RecordCount(), 2) << "read-only: the keys change nothing";
}

}  // namespace
