// The data grid's rules: which fields are check boxes, toggling them,
// finding a column by field name, row colours and the check box square;
// and the grid and the shell window on the offscreen platform.
#include <gtest/gtest.h>

#include <QTableWidget>

#include <QHeaderView>
#include <QTest>

#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid_logic.h"
#include "platform/ui/level_header.h"
#include "platform/ui/table_fit.h"
#include "platform/ui/ps_db_grid.h"

namespace {

using namespace ui;
using db::TFieldType;

// Only record 1 has Active set and only record 2 has a non-zero IsCash, of 5; the toggling cases
// rely on these values. IsCash, Cash and IsCashless overlap in spelling, so a match on part of a
// name would give a wrong answer. ds comes before source, which takes its address.
struct Fixture {
    db::testing::VectorDataSet ds;
    db::TDataSource source{&ds};
    Fixture()
    {
        ds.CreateField("Name", TFieldType::ftString, 10);
        ds.CreateField("Active", TFieldType::ftBoolean);
        ds.CreateField("IsCash", TFieldType::ftInteger);
        ds.CreateField("Cash", TFieldType::ftInteger);
        ds.CreateField("IsCashless", TFieldType::ftInteger);
        ds.CreateField("Note", TFieldType::ftString, 10);
        ds.Open();
        for (int i = 0; i < 3; ++i) {
            ds.Append();
            ds.FieldByName("Name").SetAsString("n" + std::to_string(i));
            ds.FieldByName("Active").SetAsBoolean(i == 1);
            ds.FieldByName("IsCash").SetAsInteger(i == 2 ? 5 : 0);
            ds.FieldByName("Cash").SetAsInteger(0);
            ds.FieldByName("IsCashless").SetAsInteger(0);
            ds.Post();
        }
        ds.First();
    }
};

TEST(DBGridLogic, CheckBoxFields)
{
    Fixture f;
    TDBGridLogic logic;
    // Only the outer spaces go: the one after the semicolon stays in the stored text, yet IsCash
    // must still match, so the space in front of a name and its case may not count.
    logic.SetIntAsBooleanFieldNames("  Other; iscash  ");
    EXPECT_EQ(logic.IntAsBooleanFieldNames(), "Other; iscash") << "trimmed when set";
    struct Row {
        const char* field;
        bool isBool;
    } rows[] = {
        {"Active", true},       // a Boolean field
        {"IsCash", true},       // the second listed name, another case
        {"Cash", false},        // only a part of a listed name
        {"IsCashless", false},  // a listed name plus further letters
        {"Note", false},        // not an integer field
        {"Name", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.field);
        EXPECT_EQ(logic.IsBoolField(&f.ds.FieldByName(r.field)), r.isBool);
    }
    // Being listed is not enough: Note is a string field, and the list applies to integer ones.
    logic.SetIntAsBooleanFieldNames("Note");
    EXPECT_FALSE(logic.IsBoolField(&f.ds.FieldByName("Note"))) << "a text field is never a check box";
    EXPECT_FALSE(logic.IsBoolField(nullptr));
}

TEST(DBGridLogic, TogglingAndColumns)
{
    Fixture f;
    TDBGridLogic logic;
    logic.SetIntAsBooleanFieldNames("IsCash");
    // Each case gives the record to stand on, the field to toggle, the answer expected and the
    // field's text afterwards. The answer is false, and the text unchanged, when the column is
    // read-only or the field is no check box.
    struct Row {
        const char* name;
        int record;
        const char* field;
        bool columnReadOnly;
        bool answer;
        const char* after;
    } rows[] = {
        {"Boolean negated", 0, "Active", false, true, "True"},  {"integer 0 becomes 1", 0, "IsCash", false, true, "1"},
        {"integer 5 becomes 0", 2, "IsCash", false, true, "0"}, {"read-only column", 0, "Active", true, false, "False"},
        {"not a check box", 0, "Cash", false, false, "0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        f.ds.First();
        // MoveBy is relative, so it starts from the first record and the case's record counts from
        // 0.
        f.ds.MoveBy(r.record);
        db::TField& field = f.ds.FieldByName(r.field);
        EXPECT_EQ(logic.ToggleBoolField(&field, r.columnReadOnly), r.answer);
        EXPECT_EQ(field.AsString(), r.after);
        // Without this a toggled value could carry over: the first case turns Active of record 0
        // to True, and the fourth expects to read False there.
        f.ds.Cancel();
    }

    // A column without a field still takes up a position, so Cash is 2 and not 1, and the search
    // has to pass over the null entry.
    std::vector<db::TField*> columns{&f.ds.FieldByName("Name"), nullptr, &f.ds.FieldByName("Cash")};
    EXPECT_EQ(TDBGridLogic::GetFieldColumn(columns, "CASH"), 2);
    // Caught by hand because the message is compared as well; ADD_FAILURE covers the path where
    // nothing is thrown.
    try {
        TDBGridLogic::GetFieldColumn(columns, "Price");
        ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Поле Price не найдено");
    }
    EXPECT_THROW(TDBGridLogic::GetFieldColumn({}, "Name"), rtl::Exception) << "no data set";

    EXPECT_TRUE(TDBGridLogic::UsesOddRowColour(0));
    EXPECT_FALSE(TDBGridLogic::UsesOddRowColour(1));
    EXPECT_EQ(TDBGridLogic::ScrollRepaintRows(1, 10, true), 11) << "one record: the whole grid";
    EXPECT_EQ(TDBGridLogic::ScrollRepaintRows(2, 10, true), 2);
    EXPECT_EQ(TDBGridLogic::ScrollRepaintRows(-3, 10, true), 11);
    EXPECT_EQ(TDBGridLogic::ScrollRepaintRows(1, 10, false), 1);
    EXPECT_EQ(TDBGridLogic::CheckBoxSide(100, 20), 16);
    EXPECT_EQ(TDBGridLogic::CheckBoxSide(10, 20), 10) << "at most the width";
    EXPECT_EQ(TDBGridLogic::CheckBoxSide(100, 3), 3) << "a tiny cell";
    // The side of 16 in a 100 by 20 cell leaves room around the square, so a point inside the cell
    // can still miss it: the centre (50, 10) hits, (10, 10) is too far left and (50, 0) lies on
    // the cell's top edge.
    EXPECT_TRUE(TDBGridLogic::HitsCheckBox(100, 20, 50, 10));
    EXPECT_FALSE(TDBGridLogic::HitsCheckBox(100, 20, 10, 10));
    EXPECT_FALSE(TDBGridLogic::HitsCheckBox(100, 20, 50, 0));
}

TEST(DBGridLogic, MultiLevelTitlesShareTheirUpperLevels)
{
    EXPECT_EQ(TitleLevels("Приход|сумма|розница"), (std::vector<std::string>{"Приход", "сумма", "розница"}));
    EXPECT_EQ(TitleLevels("Дата"), std::vector<std::string>{"Дата"});
    EXPECT_EQ(TitleLevels("a||b"), (std::vector<std::string>{"a", "", "b"})) << "an empty level is kept";
    EXPECT_EQ(TitleAsLines("Приход|кол-во"), "Приход\nкол-во");

    // A cell reads first column, last column, first level, number of levels, text. In the motion
    // grid {1, 3, 0, 1} covers columns 1 to 3 on the top level, and {0, 0, 0, 3} is one column
    // whose single text fills all three levels.
    struct TCase {
        const char* name;
        std::vector<std::string> titles;
        std::vector<TTitleCell> cells;
    };
    // Neighbouring columns share an upper cell only when their texts agree from the top down to
    // that level, so the x under A and the x under B stay apart. A title with fewer levels than
    // the deepest stretches its last one down: "кол-во" starts at level 1 and takes 2 of the 3.
    const TCase cases[] = {
        {"one level: one cell per column", {"Дата", "Тип"}, {{0, 0, 0, 1, "Дата"}, {1, 1, 0, 1, "Тип"}}},
        {"the motion grid's in and out groups",
         {"Дата", "Приход|кол-во", "Приход|сумма|розница", "Приход|сумма|себестоим.", "Расход|кол-во"},
         {{1, 3, 0, 1, "Приход"},
          {4, 4, 0, 1, "Расход"},
          {2, 3, 1, 1, "сумма"},
          {0, 0, 0, 3, "Дата"},
          {1, 1, 1, 2, "кол-во"},
          {2, 2, 2, 1, "розница"},
          {3, 3, 2, 1, "себестоим."},
          {4, 4, 1, 2, "кол-во"}}},
        {"the same upper text apart is two cells",
         {"Количество|Старое", "Дата", "Количество|Новое"},
         {{0, 0, 0, 1, "Количество"},
          {2, 2, 0, 1, "Количество"},
          {0, 0, 1, 1, "Старое"},
          {1, 1, 0, 2, "Дата"},
          {2, 2, 1, 1, "Новое"}}},
        {"a shared second level needs a shared first",
         {"A|x|1", "B|x|2"},
         {{0, 0, 0, 1, "A"}, {1, 1, 0, 1, "B"}, {0, 0, 1, 1, "x"}, {1, 1, 1, 1, "x"}, {0, 0, 2, 1, "1"},
          {1, 1, 2, 1, "2"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Order counts too, since vectors are compared: upper cells come level by level, then each
        // column's last level from left to right.
        EXPECT_EQ(TitleCells(c.titles, 0), c.cells);
    }
    EXPECT_EQ(TitleLevelCount({"a", "b|c|d", "e|f"}), 3);
    EXPECT_EQ(TitleLevelCount({}), 1);
}

TEST(DBGridWidget, SpaceTogglesWheelMovesAndColumnsAreFound)
{
    Fixture f;
    TpsDBGrid grid;
    grid.resize(400, 200);
    grid.SetDataSource(&f.source);
    grid.SetIntAsBooleanFieldNames("IsCash");
    grid.show();
    EXPECT_EQ(grid.horizontalHeader()->height(), 19);
    EXPECT_EQ(grid.GetFieldColumn("iscash"), 2);
    EXPECT_THROW(grid.GetFieldColumn("Missing"), rtl::Exception);

    // Space acts on the current cell, so it is set first. Active is False in record 0, and one
    // toggle must give True.
    grid.setCurrentIndex(grid.Model().index(0, grid.GetFieldColumn("Active")));
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(f.ds.State(), db::TDataSetState::dsEdit);
    EXPECT_TRUE(f.ds.FieldByName("Active").AsBoolean());
    grid.EnterPosts = true;
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(f.ds.State(), db::TDataSetState::dsBrowse) << "Enter posts";
    EXPECT_TRUE(f.ds.FieldByName("Active").AsBoolean());

    f.ds.First();
    // The angle delta of -120 is one notch of a usual wheel, turned towards the user; the pixel
    // delta is left empty.
    QWheelEvent down(QPointF(10, 30), grid.mapToGlobal(QPointF(10, 30)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the viewport, where a scroll area receives its wheel events. sendEvent returns after
    // the handling, so the cursor can be checked at once and the event can live on the stack.
    QApplication::sendEvent(grid.viewport(), &down);
    EXPECT_EQ(f.ds.FieldByName("Name").AsString(), "n1") << "one record on";
    EXPECT_FALSE(grid.grab().isNull());

    // IsCash is still listed as a check box field, so it is ReadOnly that must stop the toggle.
    grid.ReadOnly = true;
    grid.setCurrentIndex(grid.Model().index(0, grid.GetFieldColumn("IsCash")));
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(f.ds.State(), db::TDataSetState::dsBrowse) << "a read-only grid toggles nothing";
}

TEST(DBGridWidget, MultiLevelTitlesRaiseTheTitleRow)
{
    Fixture f;
    TpsDBGrid grid;
    grid.resize(400, 200);
    grid.SetDataSource(&f.source);
    grid.show();
    EXPECT_EQ(grid.TitleLevels(), 1);
    const int plain = grid.horizontalHeader()->height();
    grid.Model().SetColumns({{"Name", "Товар"}, {"Active", "Остаток|сумма|розница"}, {"IsCash", "Остаток|кол-во"}});
    EXPECT_EQ(grid.TitleLevels(), 3);
    const int three = grid.horizontalHeader()->height();
    EXPECT_GE(three, 3 * grid.horizontalHeader()->fontMetrics().height()) << "a line for every level";
    EXPECT_GT(three, plain);
    EXPECT_FALSE(grid.horizontalHeader()->grab().isNull());
    grid.resizeColumnsToContents();
    const QFontMetrics fm = grid.horizontalHeader()->fontMetrics();
    EXPECT_LT(grid.columnWidth(1), fm.horizontalAdvance(QStringLiteral("Остаток|сумма|розница")))
        << "as wide as its own level needs";
    EXPECT_GE(grid.columnWidth(1), fm.horizontalAdvance(QStringLiteral("розница")));
    grid.Model().SetColumns({{"Name", "Товар"}});
    EXPECT_EQ(grid.horizontalHeader()->height(), plain) << "back to the set height";
}

// A plain table widget with the level header: the same titles, fitted
// again when the window sets other labels.
TEST(DBGridWidget, ATableWidgetShowsLevelTitlesThroughTheLevelHeader)
{
    QTableWidget table(1, 3);
    table.setHorizontalHeaderLabels({"№", "Остаток|объем", "Остаток|масса"});
    // The labels are set beforehand, so the new header has to take up titles that already exist;
    // setting others further down checks that it follows later changes.
    TLevelHeaderView* header = InstallLevelHeader(table);
    ASSERT_EQ(table.horizontalHeader(), header);
    table.resize(400, 200);
    table.show();
    EXPECT_EQ(header->TitleLevels(), 2);
    EXPECT_GE(header->height(), 2 * header->fontMetrics().height()) << "a line for each level";
    EXPECT_FALSE(header->grab().isNull());
    table.resizeColumnsToContents();
    EXPECT_LT(table.columnWidth(1), header->fontMetrics().horizontalAdvance(QStringLiteral("Остаток|объем")))
        << "as wide as its own level needs";
    // Columns narrower than their titles are widened to them, wider ones
    // kept; a hidden one does not count in the shown width.
    table.setColumnWidth(0, 300);
    table.setColumnWidth(1, 5);
    table.setColumnWidth(2, 5);
    const int shown = WidenColumnsToTitles(table);
    EXPECT_EQ(table.columnWidth(0), 300);
    EXPECT_GE(table.columnWidth(1), header->fontMetrics().horizontalAdvance(QStringLiteral("объем")));
    EXPECT_GE(table.columnWidth(2), header->fontMetrics().horizontalAdvance(QStringLiteral("масса")));
    EXPECT_EQ(shown, 300 + table.columnWidth(1) + table.columnWidth(2));
    table.setColumnHidden(2, true);
    EXPECT_EQ(WidenColumnsToTitles(table), 300 + table.columnWidth(1));
    table.setColumnHidden(2, false);
    table.setHorizontalHeaderLabels({"№", "Остаток", "Масса"});
    EXPECT_EQ(header->TitleLevels(), 1);
    EXPECT_LT(header->height(), 2 * header->fontMetrics().height()) << "one level, one line";
}

// The columns named grow to their widest shown value or their title,
// whichever needs more; wider columns, columns not named and hidden ones
// keep their width, and a value grown later widens its column again.
TEST(DBGridWidget, ColumnsWidenToTheirValues)
{
    // Each column has its own role: 0 is named and too narrow, 1 named and wide enough, 2 too
    // narrow but not named, 3 named but hidden.
    QTableWidget table(2, 4);
    table.setHorizontalHeaderLabels({"Сумма", "Наименование товара в чеке", "Код товара в справочнике", "Цена"});
    table.setItem(0, 0, new QTableWidgetItem("12 345 678,90"));
    table.setItem(1, 0, new QTableWidgetItem("1,00"));
    table.setItem(0, 1, new QTableWidgetItem("Вода"));
    table.setItem(0, 2, new QTableWidgetItem("1234567890123"));
    table.setItem(0, 3, new QTableWidgetItem("99 999,00"));
    // Narrow, but not below the header's least section.
    const int narrow = std::max(30, table.horizontalHeader()->minimumSectionSize());
    for (int c = 0; c < 4; ++c)
        table.setColumnWidth(c, narrow);
    table.setColumnWidth(1, 400);
    table.setColumnHidden(3, true);
    // Tall enough for both rows: once the table shows, only the rows in sight are measured.
    table.resize(800, 200);
    table.show();
    WidenColumnsToContents(table, {0, 1, 3});
    const QFontMetrics cells = table.fontMetrics();
    const QFontMetrics titles = table.horizontalHeader()->fontMetrics();
    EXPECT_GT(table.columnWidth(0), cells.horizontalAdvance("12 345 678,90")) << "the widest value";
    EXPECT_EQ(table.columnWidth(1), 400) << "wide enough already";
    EXPECT_EQ(table.columnWidth(2), narrow) << "not named";
    // Qt reports a hidden column's width as 0, so the column is shown before its width is read.
    table.setColumnHidden(3, false);
    EXPECT_EQ(table.columnWidth(3), narrow) << "hidden";
    table.setItem(1, 1, new QTableWidgetItem("Наименование товара в чеке, длинное, длиннее колонки в 400 точек"));
    table.setItem(1, 0, new QTableWidgetItem("123 456 789 012,34"));
    WidenColumnsToContents(table, {0, 1});
    EXPECT_GT(table.columnWidth(0), cells.horizontalAdvance("123 456 789 012,34")) << "a value grown later";
    EXPECT_GT(table.columnWidth(1), 400);
    // With the long code replaced by one digit, the title decides the width of column 2.
    table.setItem(0, 2, new QTableWidgetItem("1"));
    WidenColumnsToContents(table, {2});
    EXPECT_GE(table.columnWidth(2), titles.horizontalAdvance("Код товара в справочнике"))
        << "the title when it needs more";
}

TEST(DBGridWidget, ShellWindowHostsAForm)
{
    // On the heap, because the shell is deleted on close; a local object would be destroyed twice.
    // Hosting makes the form its child, so the form goes with it.
    auto* shell = new TShellWindow;
    auto* form = new QWidget;
    form->setWindowTitle("Журнал");
    shell->Host(form);
    EXPECT_EQ(shell->HostedForm(), form);
    EXPECT_EQ(shell->windowTitle(), QString("Журнал"));
    EXPECT_EQ(form->parentWidget(), shell);
    shell->show();
    // A QPointer turns null when its object is destroyed, so it can still be asked after the shell
    // is gone.
    QPointer<TShellWindow> alive(shell);
    shell->close();
    // No event loop runs here, so a deferred deletion would stay queued; this call delivers it,
    // and a null receiver means for every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "freed on close";
}

}  // namespace
