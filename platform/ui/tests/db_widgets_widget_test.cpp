// The data-aware widgets of the editors offscreen: the combo box's three
// ways of storing, the view combo over its data set, the grid's footer row,
// sort markers and cell colours, and the navigator's buttons.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_val_combo_box.h"
#include "platform/ui/db_view_combo.h"
#include "platform/ui/ps_db_grid.h"

namespace {

using namespace ui;
using db::TFieldType;

// A single record with an integer and a text field, so the same box can be tested on both kinds.
// The data set stands on that record after the post.
struct ComboSettings {
    db::testing::VectorDataSet ds;
    db::TDataSource source{&ds};
    ComboSettings()
    {
        ds.CreateField("Port", TFieldType::ftInteger);
        ds.CreateField("Modem", TFieldType::ftString, 20);
        ds.Open();
        ds.Append();
        ds.FieldByName("Port").SetAsInteger(3);
        ds.FieldByName("Modem").SetAsString("Zyxel");
        ds.Post();
    }
};

TEST(PsDBComboBoxWidget, StoresTheIndexTheValueOrTheText)
{
    // With an integer field the item index is stored, with a value list the chosen item's value,
    // and with a text field and no values the item's text. Three items have indexes 0 to 2, so a
    // stored 3 selects nothing.
    const struct {
        const char* name;
        const char* field;
        std::vector<std::string> values;
        bool editable;
        const char* stored;  // before the choice
        // The index expected before the choice; -1 means that no item matches the stored value.
        int shown;
        int choose;
        const char* after;
    } cases[] = {
        {"integer field, value 3 of three items shows nothing; the second stores 1", "Port", {}, false, "3", -1, 1, "1"},
        {"integer field, value 0 shows the first", "Port", {}, false, "0", 0, 2, "2"},
        {"values: the choice stores its value", "Modem", {"ZX", "US", "AC"}, false, "US", 1, 2, "AC"},
        {"values: a stored value not among them shows nothing", "Modem", {"ZX", "US", "AC"}, false, "Zyxel", -1, 0,
         "ZX"},
        {"text field without values stores the text", "Modem", {}, false, "Acorp", 2, 0, "COM1"},
        {"text field, a text none of the items shows nothing", "Modem", {}, false, "Zyxel", -1, 1, "COM2"},
    };
    for (const auto& c : cases) {
        // A new data set and box for each row, so that a choice made in one case cannot show up in
        // the next.
        ComboSettings s;
        s.ds.Edit();
        // The value is set and later read as text, which lets one column of the table serve the
        // integer and the string field.
        s.ds.FieldByName(c.field).SetText(c.stored);
        s.ds.Post();
        TPsDBComboBox box;
        box.setEditable(c.editable);
        box.SetItems({"COM1", "COM2", "Acorp"});
        box.SetValues(c.values);
        box.SetDataField(c.field);
        box.SetDataSource(&s.source);
        EXPECT_EQ(box.currentIndex(), c.shown) << c.name;
        // The pick starts the edit by itself: the record was posted above, yet the field already
        // holds the new value before the Post below.
        box.activated(c.choose);
        EXPECT_EQ(s.ds.FieldByName(c.field).Text(), c.after) << c.name;
        s.ds.Post();
    }
    // "Hayes" is not among the items. The index stays -1 as in a plain list, but an editable box
    // has an edit part where the text can still be seen.
    ComboSettings s;
    s.ds.Edit();
    s.ds.FieldByName("Modem").SetText("Hayes");
    s.ds.Post();
    TPsDBComboBox editable;
    editable.setEditable(true);
    editable.SetItems({"COM1", "COM2"});
    editable.SetDataField("Modem");
    editable.SetDataSource(&s.source);
    EXPECT_EQ(editable.currentIndex(), -1);
    EXPECT_EQ(editable.currentText(), "Hayes") << "an editable box shows a text none of its items";

    // The same field without values, in the other box class. It stores the index "2" where
    // TPsDBComboBox stores the text "Acorp", so the two cannot be exchanged over existing data.
    TDBValComboBox plain;
    plain.SetItems({"COM1", "COM2", "Acorp"});
    plain.SetDataField("Modem");
    plain.SetDataSource(&s.source);
    plain.activated(2);
    EXPECT_EQ(s.ds.FieldByName("Modem").Text(), "2") << "the value box keeps storing the index";
}

// What each key does to the record and the box: the keys that change the
// value start an edit, a character the field cannot hold beeps and starts
// nothing, and while the record cannot be edited Up and Down do nothing.
TEST(PsDBComboBoxWidget, KeysStartAnEditOrAreRefused)
{
    // One key press on a record in browse state. The three flags say whether the box has an edit
    // part, whether the box is read-only and whether the field is.
    struct Case {
        const char* name;
        const char* field;
        bool editable, boxReadOnly, fieldReadOnly;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool editing;  // the record in edit after the key
        // A refused character is reported once through OnRefusedChar. A key that has no effect
        // because the box or field is read-only is not reported.
        int beeps;
        // Down in a writable box is the one case that moves the selection, from 1 to 2. The others
        // expect 1, since starting an edit must not change the item by itself.
        int shownAfter;  // the item shown after the key (it shows 1 before)
    };
    const Case cases[] = {
        {"a digit into an integer field", "Port", false, false, false, Qt::Key_2, Qt::NoModifier, "2", true, 0, 1},
        {"a letter into an integer field", "Port", false, false, false, Qt::Key_A, Qt::NoModifier, "a", false, 1, 1},
        {"a letter into a text field", "Modem", true, false, false, Qt::Key_A, Qt::NoModifier, "a", true, 0, 1},
        {"Backspace", "Modem", true, false, false, Qt::Key_Backspace, Qt::NoModifier, "", true, 0, 1},
        {"paste", "Modem", true, false, false, Qt::Key_V, Qt::ControlModifier, "", true, 0, 1},
        {"cut", "Modem", true, false, false, Qt::Key_X, Qt::ControlModifier, "", true, 0, 1},
        {"Down moves to the next item", "Port", false, false, false, Qt::Key_Down, Qt::NoModifier, "", true, 0, 2},
        {"Down in a read-only box", "Port", false, true, false, Qt::Key_Down, Qt::NoModifier, "", false, 0, 1},
        {"Up on a read-only field", "Port", false, false, true, Qt::Key_Up, Qt::NoModifier, "", false, 0, 1},
        {"a digit on a read-only field", "Port", false, false, true, Qt::Key_2, Qt::NoModifier, "2", false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComboSettings s;
        s.ds.Edit();
        // Port 1 and Modem "COM2" both point at the second item, so the test starts from index 1
        // whichever field the case uses.
        s.ds.FieldByName("Port").SetAsInteger(1);
        s.ds.FieldByName("Modem").SetAsString("COM2");
        s.ds.Post();
        // The field becomes read-only after the post, because the starting value has to be written
        // first.
        s.ds.FieldByName(c.field).ReadOnly = c.fieldReadOnly;
        TPsDBComboBox box;
        box.setEditable(c.editable);
        box.SetItems({"COM1", "COM2", "COM3"});
        box.SetDataField(c.field);
        box.SetDataSource(&s.source);
        box.SetReadOnly(c.boxReadOnly);
        int beeps = 0;
        box.OnRefusedChar = [&] { ++beeps; };
        ASSERT_EQ(box.currentIndex(), 1);
        // A box that is not editable has no line edit and lineEdit() returns null, so this check
        // is limited to editable ones.
        if (c.editable) {
            EXPECT_TRUE(box.lineEdit()->isReadOnly()) << "the edit part is read-only while browsing";
        }
        // The key goes to the box and not to its line edit, because the box decides whether an
        // edit may start.
        QTest::keyClick(&box, static_cast<Qt::Key>(c.key), c.modifiers);
        EXPECT_EQ(s.ds.State() == db::TDataSetState::dsEdit, c.editing);
        EXPECT_EQ(beeps, c.beeps);
        EXPECT_EQ(box.currentIndex(), c.shownAfter);
        if (c.editable) {
            // The edit part follows the record's state: once the key has started an edit it must
            // accept text, otherwise the typed change could not be entered.
            EXPECT_EQ(box.lineEdit()->isReadOnly(), !c.editing) << "writable once the record is in edit";
        }
        // Cases whose key was refused have no edit to cancel.
        if (s.ds.State() == db::TDataSetState::dsEdit)
            s.ds.Cancel();
    }
}

// Esc puts the field's value back with all of it selected; a choice from
// the list of a box whose record cannot be edited changes nothing.
TEST(PsDBComboBoxWidget, EscapeAndAChoiceThatCannotBeTaken)
{
    ComboSettings s;
    s.ds.Edit();
    s.ds.FieldByName("Modem").SetAsString("COM2");
    s.ds.Post();
    TPsDBComboBox box;
    box.setEditable(true);
    box.SetItems({"COM1", "COM2", "COM3"});
    box.SetDataField("Modem");
    box.SetDataSource(&s.source);
    // Backspace starts the edit, which makes the edit part writable. Without this step Escape
    // would have no change to undo.
    QTest::keyClick(&box, Qt::Key_Backspace);
    ASSERT_EQ(s.ds.State(), db::TDataSetState::dsEdit);
    // The box now shows "COM" while the field still holds "COM2", so the text after Escape can
    // come only from the field.
    box.lineEdit()->setText("COM");
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(box.currentText(), "COM2");
    EXPECT_EQ(box.lineEdit()->selectedText(), "COM2");
    s.ds.Cancel();

    // The field is locked after the edit has been cancelled, so the box is back in browse state
    // and a pick would need a new edit, which is refused.
    s.ds.FieldByName("Modem").ReadOnly = true;
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    box.setCurrentIndex(2);  // what the list does before it says so
    box.activated(2);
    // The list had already moved the box to item 2. Going back to 1 keeps the box from showing
    // COM3 while the field holds "COM2".
    EXPECT_EQ(box.currentIndex(), 1) << "the list closes on the field's own item";
    EXPECT_EQ(s.ds.FieldByName("Modem").Text(), "COM2");
    // A choice that was not taken must not reach OnChange, or its handler would act on a value
    // that was never stored.
    EXPECT_EQ(changes, 0);
    EXPECT_NE(s.ds.State(), db::TDataSetState::dsEdit);
}

// One record per name, with numbers that grow by row, standing on the first record. An empty list
// of names gives an open data set without records.
struct NameRows {
    db::testing::VectorDataSet ds;
    db::TDataSource source{&ds};
    explicit NameRows(const std::vector<std::string>& names)
    {
        ds.CreateField("Name", TFieldType::ftString, 20);
        ds.CreateField("Sum", TFieldType::ftCurrency);
        ds.CreateField("Qty", TFieldType::ftFloat);
        ds.Open();
        int i = 0;
        for (const std::string& n : names) {
            ds.Append();
            ds.FieldByName("Name").SetAsString(n);
            // A raw currency unit is a ten-thousandth, so the rows get 1.2345, 2.469 and 3.7035.
            // The counter is raised here and the next line uses the raised value, so Qty runs 0.5,
            // 1, 1.5.
            ds.FieldByName("Sum").SetAsCurrency(rtl::Currency::FromRaw(12345 * ++i));
            ds.FieldByName("Qty").SetAsFloat(0.5 * i);
            ds.Post();
        }
        ds.First();
    }
};

TEST(DBViewComboWidget, ItemsAreTheRecords)
{
    // The combo is bound to an open data set with no records, which must give an empty list and no
    // selection.
    NameRows empty({});
    TDBViewCombo none;
    none.SetDataField("Name");
    none.SetDataSource(&empty.source);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(none.currentIndex(), -1) << "an empty data set: an empty list, index -1";

    NameRows n({"Альфа", "Бета", "Гамма", "Дельта"});
    TDBViewCombo combo;
    combo.SetDataField("Name");
    combo.SetDataSource(&n.source);
    ASSERT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.itemText(2), "Гамма");
    EXPECT_EQ(combo.currentIndex(), 0);
    int changes = 0;
    combo.OnChange = [&] { ++changes; };
    // Item 2 is the third record. The list follows the record order, so an item's index is also
    // the record's position.
    combo.activated(2);
    EXPECT_EQ(n.ds.FieldByName("Name").AsString(), "Гамма") << "the pick moves the data set";
    EXPECT_EQ(changes, 1);
    // From the third record back to the second gives index 1. The moves come from the data set
    // this time and the combo has to follow.
    n.ds.Prior();
    EXPECT_EQ(combo.currentIndex(), 1) << "a move of the data set moves the selection";
    n.ds.Last();
    EXPECT_EQ(combo.currentIndex(), 3);
    // The list is filled from the records, so a new record shows up as a fifth item once it is
    // posted.
    n.ds.Append();
    n.ds.FieldByName("Name").SetAsString("Эпсилон");
    n.ds.Post();
    EXPECT_EQ(combo.count(), 5) << "a posted record reads the list again";
    n.ds.Close();
    EXPECT_EQ(combo.count(), 0) << "closing clears the list";
}

TEST(TpsDBGridWidget, FooterSortMarkersAndCellColours)
{
    NameRows n({"Альфа", "Бета", "Гамма"});
    TpsDBGrid grid;
    grid.resize(400, 200);
    // Called with the data set on the row being drawn. The background depends on row and column,
    // the strike-out on the row alone, so the whole Гамма row is struck out. The field is checked
    // for null before its name is read.
    grid.SetOnGetCellParams([](db::TDataSet& ds, int, db::TField* field, TCellParams& p) {
        if (field && field->FieldName == "Qty" && ds.FieldByName("Name").AsString() == "Бета")
            p.background = QColor(254, 244, 235);
        if (ds.FieldByName("Name").AsString() == "Гамма")
            p.strikeOut = true;
    });
    grid.SetDataSource(&n.source);
    grid.SetFooterRowCount(1);
    // Footers are set by field name. The Sum column has a format with two decimals, so 7.407 is
    // shown as 7,41, while Qty has none and shows 3.
    grid.SetFooter("Name", {TFooterValueType::fvtStaticText, "Итого:", "", Qt::AlignRight, {}, true});
    grid.SetFooter("Sum", {TFooterValueType::fvtSum, "", ",0.00", Qt::AlignRight, QColor(Qt::yellow), false});
    grid.SetFooter("Qty", {TFooterValueType::fvtSum, "", "", Qt::AlignRight, {}, false});
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const int name = grid.GetFieldColumn("Name"), sum = grid.GetFieldColumn("Sum"), qty = grid.GetFieldColumn("Qty");
    EXPECT_EQ(grid.FooterText(name), "Итого:");
    EXPECT_EQ(grid.FooterText(sum), "7,41") << "1,2345 + 2,469 + 3,7035";
    EXPECT_EQ(grid.FooterText(qty), "3");
    // Kept for the last check, where the rows get more room once the footer row is gone.
    const int withFooter = grid.viewport()->height();

    // The last row is Гамма with Qty 1.5. Replaced by 10, the sum becomes 0.5 + 1 + 10 = 11.5, but
    // not before the post.
    n.ds.Last();
    n.ds.Edit();
    n.ds.FieldByName("Qty").SetAsFloat(10);
    EXPECT_EQ(grid.FooterText(qty), "3") << "an edited record counts once posted";
    n.ds.Post();
    EXPECT_EQ(grid.FooterText(qty), "11,5");

    // While sums are off, a posted row leaves the footer as it was. Switching them on again brings
    // the sum up to date: 11.5 + 1 = 12.5.
    grid.SetSumsActive(false);
    n.ds.Append();
    n.ds.FieldByName("Name").SetAsString("Дельта");
    n.ds.FieldByName("Qty").SetAsFloat(1);
    n.ds.Post();
    EXPECT_EQ(grid.FooterText(qty), "11,5") << "sums switched off for a fill";
    grid.SetSumsActive(true);
    EXPECT_EQ(grid.FooterText(qty), "12,5");
    int recalcs = 0;
    // The handler runs once for a full recalculation and may replace a footer's text, here that of
    // the static Name cell.
    grid.OnSumListRecalcAll = [&] {
        ++recalcs;
        grid.SetFooterValue("Name", "Всего");
    };
    grid.RecalcFooterSums();
    EXPECT_EQ(recalcs, 1);
    EXPECT_EQ(grid.FooterText(name), "Всего");

    const QAbstractItemModel& m = grid.Model();
    // Rows 0, 1 and 2 are Альфа, Бета and Гамма. The colour appears in Бета's Qty cell, and the
    // same column in row 0 has no background, so nothing carries over from one row to another.
    EXPECT_EQ(m.data(m.index(1, qty), Qt::BackgroundRole).value<QColor>(), QColor(254, 244, 235));
    EXPECT_FALSE(m.data(m.index(0, qty), Qt::BackgroundRole).isValid());
    EXPECT_TRUE(m.data(m.index(2, name), Qt::FontRole).value<QFont>().strikeOut());

    int clicked = -1;
    grid.OnTitleClick = [&](int column) { clicked = column; };
    // Two columns carry a marker at once: setting the second must not clear the first.
    grid.SetSortMarker(sum, TSortMarker::smDown);
    grid.SetSortMarker(qty, TSortMarker::smUp);
    EXPECT_EQ(grid.SortMarker(sum), TSortMarker::smDown);
    EXPECT_EQ(grid.SortMarker(qty), TSortMarker::smUp);
    EXPECT_EQ(grid.SortMarker(name), TSortMarker::smNone);
    QHeaderView* header = grid.horizontalHeader();
    // Mouse events belong to the header's viewport, and sectionViewportPosition gives the column's
    // left edge there. Five pixels further in and half way down lies inside the title.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(qty) + 5, header->height() / 2));
    EXPECT_EQ(clicked, qty);
    // Paints the grid while both markers are set; the picture itself is not compared.
    grid.repaint();
    grid.ClearSortMarkers();
    EXPECT_EQ(grid.SortMarker(sum), TSortMarker::smNone);
    grid.SetFooterRowCount(0);
    EXPECT_GT(grid.viewport()->height(), withFooter) << "the footer row took its place under the rows";
}

TEST(DBNavigatorWidget, ButtonsFollowTheStateAndFitTheirWidth)
{
    NameRows n({"Альфа", "Бета"});
    TDBNavigator nav;
    nav.SetDataSource(&n.source);
    using B = TNavigateBtn;
    // Reads a button's state anew at each call, so the checks below see the state after each move.
    const auto enabled = [&](B b) { return nav.Button(b)->isEnabled(); };
    EXPECT_FALSE(enabled(B::nbFirst)) << "on the first record";
    EXPECT_TRUE(enabled(B::nbNext));
    EXPECT_TRUE(enabled(B::nbDelete));
    EXPECT_FALSE(enabled(B::nbPost));
    // nbLast moves to the second record. nbNext then has no record to go to, which is what
    // switches Next off while Prior stays on.
    nav.BtnClick(B::nbLast);
    EXPECT_EQ(n.ds.FieldByName("Name").AsString(), "Бета");
    nav.BtnClick(B::nbNext);
    EXPECT_TRUE(enabled(B::nbPrior));
    EXPECT_FALSE(enabled(B::nbNext)) << "past the last record";
    // In edit state Post and Cancel become usable and Edit does not, since the record is already
    // being edited.
    nav.BtnClick(B::nbEdit);
    EXPECT_TRUE(enabled(B::nbPost));
    EXPECT_TRUE(enabled(B::nbCancel));
    EXPECT_FALSE(enabled(B::nbEdit));
    // The edit is cancelled so that the delete below starts from browse state, where the button
    // was enabled earlier.
    nav.BtnClick(B::nbCancel);
    // Returning false stops the action before it reaches the data set; the other buttons are let
    // through.
    nav.BeforeAction = [](B b) { return b != B::nbDelete; };
    nav.BtnClick(B::nbDelete);
    EXPECT_EQ(n.ds.RecordCount(), 2) << "refused before the action";

    nav.resize(100, 24);
    nav.show();
    nav.SetVisibleButtons({B::nbFirst, B::nbPrior, B::nbNext, B::nbLast, B::nbPost, B::nbCancel});
    // The width is worked out from the visible buttons and the height: six buttons at a height of
    // 24 give 144, whatever the width was before. Buttons must be chosen before this call.
    SetupNavigatorWidth(nav);
    EXPECT_EQ(nav.width(), 6 * 24) << "square buttons";
    // Asked relative to the navigator, so the answer depends on the button's own visibility and
    // not on whether the window is shown.
    EXPECT_FALSE(nav.Button(B::nbInsert)->isVisibleTo(&nav));
    EXPECT_EQ(nav.Button(B::nbLast)->width(), 24);
    n.ds.Close();
    EXPECT_FALSE(enabled(B::nbFirst)) << "a closed data set: nothing enabled";
}

}  // namespace
