// The catalogue windows offscreen on a trade database: the catalogue's
// tree, list, captions and description follow the focused group; the type
// shortcut, the activity choice, the barcode box and a title click reload
// the list; the start ware is found; Esc closes. The trade objects window
// lists its rows with type names and asks for the object count on closing;
// the object selection frame mirrors its tree's ticks.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "core/base/runtime/log.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_tree_view.h"
#include "platform/ui/ps_db_grid.h"
#include "warehouse/catalog/tests/catalog_fixture.h"
#include "warehouse/catalog/ui/catalog_menu_entries.h"
#include "warehouse/catalog/ui/object_select_frame.h"
#include "warehouse/catalog/ui/trade_objects_form.h"
#include "warehouse/catalog/ui/ware_cat_form.h"
#include "warehouse/catalog/ui/ware_selector_forms.h"
#include "warehouse/shell/menu_entries.h"
#include "warehouse/shell/ware_catalog_seam.h"

namespace warehouse {
namespace {

// Drives the catalogue's windows through keys, clicks and item changes, and checks what their
// widgets and tables hold afterwards. SetUp fills a small database anew for each test, and the
// expected codes, counts and headings are worked out from those rows, so a ware or group changed
// there moves the numbers in several tests. Windows opened with show() are given a turn of the
// event loop before they are read; the ones run by Exec block, so their answers are queued on a
// timer beforehand. The two tests outside the fixture need no database, and one of them replaces
// program-wide registrations that it has to undo.
class WareCatFormTest : public testing::CatalogTest {
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        Group(0, 0, "Все товары");
        Group(1, 0, "Авто");
        Group(2, 1, "Масла");
        Unit(1, "шт");
        // The one ware placed directly in the root group, so the root's list tells whether wares
        // of the groups below leak into it.
        Ware({.code = 1, .name = "Пакет", .group = 0, .units = 1, .price = 5});
        // The only ware given an amount and a barcode; the quantity in the description is checked
        // on this one.
        Ware({.code = 10, .name = "Масло М10", .group = 2, .units = 1, .price = 120.5, .amount = 4, .mainQty = 40});
        Ware({.code = 11, .name = "Антифриз", .group = 2, .units = 1, .price = 300});
        Ware({.code = 12, .name = "Замена масла", .group = 2, .units = 1, .isService = true, .wareType = 1});
        // Disabled, so group 2 holds four wares but lists three by default: 10, 11 and 12. Tests
        // that ask for all of them expect 14 as well.
        Ware({.code = 14, .name = "Старое масло", .group = 2, .units = 1, .disabled = true});
        Barcode("4600000000010", 10);
    }

    TWareCatFormContext Context(bool create = true)
    {
        TWareCatFormContext c;
        c.dbm = dbm_.get();
        c.mainStore = true;
        c.rights.create = create;
        return c;
    }

    // Reads the codes in the table's own order, so callers check sorting as well as filtering. The
    // walk moves the table's cursor to the end, hence the row is noted first and put back;
    // otherwise the form's focused ware would change merely by being looked at.
    static std::vector<std::int32_t> Codes(TWareCatForm& form)
    {
        std::vector<std::int32_t> codes;
        data::TMemTable& t = form.WaresTable();
        const int keep = form.WaresGrid()->Model().CurrentRow();
        // The walk has to stay between DisableControls and EnableControls, which keep the bound
        // controls from following the cursor row by row.
        t.DisableControls();
        for (t.First(); !t.Eof(); t.Next())
            codes.push_back(t.FieldByName("CODE").AsInteger());
        t.EnableControls();
        // An empty list has no current row to return to.
        if (keep >= 0)
            form.WaresGrid()->Model().SetCurrentRow(keep);
        return codes;
    }
    // Asks the model and not the view, so a column goes from the result only when the model drops
    // it: hiding the barcodes turns six titles into four.
    static std::vector<std::string> Titles(TWareCatForm& form)
    {
        std::vector<std::string> titles;
        auto& model = form.WaresGrid()->Model();
        for (int c = 0; c < model.columnCount(); ++c)
            titles.push_back(model.headerData(c, Qt::Horizontal).toString().toStdString());
        return titles;
    }
    // Focuses a group as the tree's own selection change would. ASSERT_NE requires a void function
    // and returns from this helper alone, so after a missing group the failure is recorded and the
    // calling test goes on.
    static void Focus(TWareCatForm& form, std::int32_t group)
    {
        QTreeWidgetItem* node = form.GroupsTree()->FindNodeById(group);
        ASSERT_NE(node, nullptr) << group;
        form.GroupsTree()->setCurrentItem(node);
        // Lets whatever the focus change has posted run before the caller reads the list or the
        // captions.
        QApplication::processEvents();
    }
};

TEST_F(WareCatFormTest, TheCatalogueFollowsTheGroupsAndItsFilters)
{
    TWareCatForm form(Context());
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle().toStdString(), "Каталог товаров и услуг");

    // The root group is the one top node, expanded, and focused.
    ASSERT_EQ(form.GroupsTree()->topLevelItemCount(), 1);
    EXPECT_TRUE(form.GroupsTree()->topLevelItem(0)->isExpanded());
    EXPECT_EQ(form.CurrentGroupCode(), 0);
    // Wares of the groups below are not gathered: group 2 has its own, yet the root shows ware 1
    // alone.
    EXPECT_EQ(Codes(form), (std::vector<std::int32_t>{1}));
    // This is not the length of the ware list, which is 1 here.
    EXPECT_EQ(form.GroupTotal()->text().toStdString(), "(всего: 3)");
    // Regression: opening read the list once for each event of the fill.
    EXPECT_EQ(form.ListReads(), 1);

    Focus(form, 2);
    EXPECT_EQ(form.ListReads(), 2);
    Focus(form, 2);  // the same group again: no read
    // The node found is already the current item, so the tree reports no change and the counter
    // stays at 2.
    EXPECT_EQ(form.ListReads(), 2);

    // An empty group: no rows, a caption without the count, no description.
    Focus(form, 1);
    // Group 1 holds just the subgroup 2, and that group's wares do not count as its own.
    EXPECT_TRUE(Codes(form).empty());
    EXPECT_EQ(form.GroupHeading()->text().toStdString().find("(всего"), std::string::npos);
    EXPECT_NE(form.GroupHeading()->text().toStdString().find("Все товары\\Авто"), std::string::npos);
    EXPECT_TRUE(form.Description()->text().isEmpty());
    EXPECT_TRUE(form.SelectedWare()->text().isEmpty());
    Focus(form, 2);
    EXPECT_EQ(form.CurrentGroupCode(), 2);
    EXPECT_EQ(Codes(form), (std::vector<std::int32_t>{10, 11, 12}));
    const std::string heading = form.GroupHeading()->text().toStdString();
    EXPECT_NE(heading.find("Товары и услуги в группе"), std::string::npos) << heading;
    // The path runs from the root down to the focused group, and 3 leaves out the disabled ware
    // 14.
    EXPECT_NE(heading.find("Все товары\\Авто\\Масла (всего: 3)"), std::string::npos) << heading;
    EXPECT_EQ(form.SelectedWare()->text().toStdString(), "Выбран товар:");
    const std::string description = form.Description()->text().toStdString();
    EXPECT_NE(description.find("Масло М10"), std::string::npos) << description;
    EXPECT_NE(description.find(", На складе: "), std::string::npos) << description;
    EXPECT_EQ(Titles(form), (std::vector<std::string>{"Код", "Наименование", "Тип", "Ед. изм.", "ШК", "Штрих-код/GTIN"}));

    // Ctrl+T in the grid: wares only.
    form.WaresGrid()->setFocus();
    QTest::keyClick(form.WaresGrid(), Qt::Key_T, Qt::ControlModifier);
    // Ware 12 is the service of the group and drops out; 10 and 11 remain.
    EXPECT_EQ(Codes(form), (std::vector<std::int32_t>{10, 11}));
    EXPECT_EQ(form.FilterLabel()->text().toStdString(), "только товары");
    EXPECT_NE(form.GroupHeading()->text().toStdString().find("  Товары в группе"), std::string::npos);
    QTest::keyClick(form.WaresGrid(), Qt::Key_A, Qt::ControlModifier);
    // Ctrl+A lifts the type filter, which brings the service back.
    EXPECT_EQ(Codes(form).size(), 3u);

    // "Показывать все" lists the disabled ware too.
    form.findChild<QRadioButton*>("rbShowAll")->setChecked(true);
    EXPECT_EQ(Codes(form), (std::vector<std::int32_t>{10, 11, 12, 14}));

    // A title click sorts only once the grid was pressed: a press on the
    // title is such a press.
    QHeaderView* header = form.WaresGrid()->horizontalHeader();
    // A point five pixels inside the left edge of column 1, the name, at half the title's height.
    // The position is in viewport coordinates, so the click below must go to the header's
    // viewport.
    const QPoint nameTitle(header->sectionViewportPosition(1) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, nameTitle);
    // The first click already sorts downwards. By name that gives Старое масло 14, Масло М10 10,
    // Замена масла 12, Антифриз 11.
    EXPECT_EQ(form.Sort().Field(), "NAME desc");
    EXPECT_EQ(Codes(form), (std::vector<std::int32_t>{14, 10, 12, 11}));
    EXPECT_EQ(form.WaresGrid()->SortMarker(1), ui::TSortMarker::smDown);

    // The barcode box hides the barcode columns.
    form.SetShowBarcodes(false);
    EXPECT_EQ(Titles(form), (std::vector<std::string>{"Код", "Наименование", "Тип", "Ед. изм."}));

    // Esc closes the window as cancelled.
    QTest::keyClick(form.WaresGrid(), Qt::Key_Escape);
    // Rejected is also the result of a dialog that was never finished, so it is the visibility
    // that shows Esc took effect.
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_F(WareCatFormTest, OpensOnTheStartWareWithTheRightsNavigators)
{
    TWareCatForm form(Context(false));
    // Group first, then ware. It is set before show(), so the opening itself lands on the service
    // 12 and not on the root.
    form.SetStartWare(2, 12);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.CurrentGroupCode(), 2);
    EXPECT_EQ(form.CurrentWareCode(), 12);
    EXPECT_EQ(form.SelectedWare()->text().toStdString(), "Выбрана услуга:");
    // A service shows no quantity.
    EXPECT_EQ(form.Description()->text().toStdString().find("На складе"), std::string::npos);
    using B = ui::TNavigateBtn;
    // Moving and refreshing are all that is left without the create right: no button that adds,
    // edits or deletes a row.
    const std::set<B> moves{B::nbFirst, B::nbPrior, B::nbNext, B::nbLast, B::nbRefresh};
    EXPECT_EQ(form.WaresNavigator()->VisibleButtons(), moves);
    EXPECT_EQ(form.GroupsNavigator()->VisibleButtons(), moves);
    EXPECT_TRUE(form.Controls().wareGridReadOnly);

    // Keys: Alt+U to the tree, left collapses, right expands.
    form.activateWindow();
    QTest::keyClick(form.WaresGrid(), Qt::Key_U, Qt::AltModifier);
    QTreeWidgetItem* root = form.GroupsTree()->topLevelItem(0);
    // Arrow keys act on the current item, and the start ware left group 2 current, so the root is
    // made current first.
    form.GroupsTree()->setCurrentItem(root);
    QApplication::processEvents();
    ASSERT_TRUE(root->isExpanded());
    QTest::keyClick(form.GroupsTree(), Qt::Key_Left);
    EXPECT_FALSE(root->isExpanded());
    QTest::keyClick(form.GroupsTree(), Qt::Key_Right);
    EXPECT_TRUE(root->isExpanded());
}

TEST_F(WareCatFormTest, TradeObjectsWindow)
{
    // The type column is added before the inserts that fill it, and the rows already there are
    // deleted so that the row counts below are exact.
    AlterTradeDatabase("ALTER TABLE TradeObjs ADD ObjType INTEGER");
    Sql("DELETE FROM TradeObjs");
    Sql("INSERT INTO TradeObjs (Code, Name, ObjType) VALUES (1, 'АЗС 1', 0)");
    Sql("INSERT INTO TradeObjs (Code, Name, ObjType) VALUES (4, 'Чужой', 42)");
    // Declared before the form because the callback holds a reference to it and runs while the
    // form closes.
    int counted = 0;
    TTradeObjectsForm form(*dbm_, [&counted] { ++counted; });
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle().toStdString(), "Торговые объекты");
    auto& model = form.Grid()->Model();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString().toStdString(), "Тип объекта");
    // Type 0 has a name. Type 42 has none, so its row shows the bare number in column 1 and an
    // empty name in column 3.
    EXPECT_EQ(model.data(model.index(0, 3)).toString().toStdString(), "АЗС");
    EXPECT_EQ(model.data(model.index(1, 1)).toString().toStdString(), "42");
    EXPECT_EQ(model.data(model.index(1, 3)).toString().toStdString(), "");
    EXPECT_TRUE(form.Table().ReadOnly());
    using B = ui::TNavigateBtn;
    EXPECT_EQ(form.Navigator()->VisibleButtons(), (std::set<B>{B::nbFirst, B::nbPrior, B::nbNext, B::nbLast, B::nbRefresh}));
    // Refresh reads the table again.
    Sql("INSERT INTO TradeObjs (Code, Name, ObjType) VALUES (9, 'Склад', 2)");
    form.Navigator()->BtnClick(B::nbRefresh);
    // The model reference was taken before the refresh, so this also relies on the refresh
    // refilling the same model.
    EXPECT_EQ(model.rowCount(), 3);
    QTest::keyClick(form.Grid(), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // Closing asks for the count once; opening and refreshing do not.
    EXPECT_EQ(counted, 1);
}

TEST(ObjectSelectFrm, ItemsMirrorTheTree)
{
    TObjectSelectFrm frame;
    TObjectSelectTree& tree = frame.Tree();
    std::vector<std::int32_t> handed;
    tree.OnObjectChecked = [&handed](std::int32_t code, const std::string&) { handed.push_back(code); };
    tree.SetRoot("Все объекты");
    // Parents go in before their children: the root, group 1 under code 0, then two objects under
    // code 1. The results are asserted because the nodes are dereferenced below.
    ASSERT_TRUE(tree.AddTreeNode(1, 0, false, "Группа"));
    ASSERT_TRUE(tree.AddTreeNode(10, 1, true, "АЗС 10"));
    ASSERT_TRUE(tree.AddTreeNode(11, 1, true, "АЗС 11"));
    frame.show();
    QTreeWidgetItem* a = frame.Item(*tree.GroupNode(1)->children[0]);
    ASSERT_NE(a, nullptr);
    a->setCheckState(0, Qt::Checked);  // as a click does
    // One of two objects is ticked, so the group is mixed, and the mixed state climbs on to the
    // root.
    EXPECT_EQ(tree.GroupNode(1)->state, TCheckState::Mixed);
    EXPECT_EQ(frame.Item(*tree.GroupNode(1))->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(frame.Item(*tree.Root())->checkState(0), Qt::PartiallyChecked);
    // Ticking a partly ticked group completes it: 10 stays ticked and 11 joins.
    frame.Item(*tree.GroupNode(1))->setCheckState(0, Qt::Checked);
    EXPECT_EQ(frame.Item(*tree.GroupNode(1)->children[1])->checkState(0), Qt::Checked);
    QTest::mouseClick(frame.OkButton(), Qt::LeftButton);
    // Object codes alone are handed over, each once; the ticked group 1 and the root are not among
    // them.
    EXPECT_EQ(handed, (std::vector<std::int32_t>{10, 11}));
}

TEST_F(WareCatFormTest, GroupSelectorKeepsTheSelectionOrder)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> select;
        bool ok;
        std::vector<std::int32_t> expected;
    };
    // The first case is chosen as 2, 0, 1 so that the order of choosing differs from the tree's
    // order 0, 1, 2.
    const Case cases[] = {
        {"three groups in the order chosen", {2, 0, 1}, true, {2, 0, 1}},
        {"the start group alone, as it opens", {}, true, {0}},
        {"cancelled", {2, 1}, false, {}},
    };
    for (const Case& c : cases) {
        TWareGroupSelector form(*dbm_);
        // Exec does not return until the dialog ends, so the answer is queued first and runs
        // inside its event loop. The references it captures are still alive then.
        QTimer::singleShot(0, &form, [&form, &c] {
            ui::TDBTreeView* tree = form.Tree();
            tree->expandAll();
            // The start group opens selected. Left in place it would precede the case's own
            // groups, while the case without a selection depends on it.
            if (!c.select.empty())
                tree->clearSelection();
            for (std::int32_t code : c.select)
                tree->FindNodeById(code)->setSelected(true);
            if (c.ok)
                form.OkButton()->click();
            else
                form.reject();
        });
        const int result = form.Exec(0, true, "");
        EXPECT_EQ(form.windowTitle().toStdString(), "Изменение группы товара") << c.name;
        // A cancelled dialog yields no codes although 2 and 1 were selected in it.
        EXPECT_EQ(SelectedGroupCodes(result == QDialog::Accepted, form.GroupCodes()), c.expected) << c.name;
    }
    // One group: the start group confirmed unchanged gives -1.
    TWareGroupSelector one(*dbm_);
    QTimer::singleShot(0, &one, [&one] { one.OkButton()->click(); });
    const bool ok = one.Exec(2, false, "Выбор группы") == QDialog::Accepted;
    EXPECT_EQ(one.windowTitle().toStdString(), "Выбор группы");
    EXPECT_EQ(one.GroupCode(), 2);
    // The form still reports 2; the -1 comes from comparing that with the start group, so a caller
    // can tell that nothing is to be changed.
    EXPECT_EQ(SelectedGroupCode(ok, 2, one.GroupCode()), -1);
}

TEST(CatalogMenuEntries, TheMenuAndTheBarcodesReachTheCatalogue)
{
    ClearMenuEntries();
    // The catalogue and the menu entries are shared by the whole program. The previous catalogue
    // is kept here and put back at the end; the checks between are EXPECTs, which do not return
    // early and skip that.
    IWareCatalog* before = SetWareCatalog(nullptr);
    // Both entries must be absent first, or their presence after registration would prove nothing.
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::Wares));
    EXPECT_FALSE(MenuEntryAvailable(TMenuItemId::TradeObjects));
    RegisterCatalogMenuEntries(TProgramMenuContext{});
    EXPECT_TRUE(MenuEntryAvailable(TMenuItemId::Wares));
    EXPECT_TRUE(MenuEntryAvailable(TMenuItemId::TradeObjects));
    EXPECT_TRUE(MenuEntryAvailable(TMenuItemId::JoinWares));
    EXPECT_NE(WareCatalog(), nullptr);
    ClearMenuEntries();
    SetWareCatalog(before);
}

TEST_F(WareCatFormTest, WaresSelectorTogglesOnlyFromTheCheckColumn)
{
    // Makes ware 12 a set with ware 10 in it, before Load reads the list; row 1 shows that as its
    // type.
    Bundle(12, 10);
    TWaresSelectForm form(*dbm_);
    // The last argument is the ware ticked from the start: 11 is among the checked codes before
    // anything is clicked.
    form.Load(2, true, true, 11);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle().toStdString(), "Выбор товаров и услуг");
    EXPECT_EQ(form.GroupLabel()->text().toStdString(), "Все товары\\Авто\\Масла");
    ui::TpsDBGrid* grid = form.Grid();
    // Every ware of the group by name, the disabled one too: Антифриз 11,
    // Замена масла 12, Масло М10 10, Старое масло 14.
    ASSERT_EQ(grid->Model().rowCount(), 4);
    EXPECT_EQ(grid->Model().data(grid->Model().index(1, 3)).toString().toStdString(), "комплект");
    // Gives the centre of a cell in viewport coordinates, which is why the clicks are sent to the
    // grid's viewport. The grid must be shown and laid out by then.
    auto cell = [grid](int row, int column) {
        return grid->visualRect(grid->Model().index(row, column)).center();
    };
    // A double click on the name does not tick.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(2, 2));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell(2, 2));
    EXPECT_EQ(form.Logic().CheckedCodes(), (std::vector<std::int32_t>{11}));
    // On the check column it does.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell(2, 0));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell(2, 0));
    // The click and the double click together leave one tick on ware 10. Had both toggled it, they
    // would have cancelled out and left 11 alone.
    EXPECT_EQ(form.Logic().CheckedCodes(), (std::vector<std::int32_t>{11, 10}));
}

}  // namespace
}  // namespace warehouse
