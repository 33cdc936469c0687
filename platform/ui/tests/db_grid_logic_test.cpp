// The data grid's rules: which fields are check boxes, toggling them,
// finding a column by field name, row colours and the check box square;
// and the grid and the shell window on the offscreen platform.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include "platform/db/data_source.h"
#include "platform/db/tests/vector_data_set.h"
#include "platform/ui/dataset_model.h"
#include "platform/ui/db_grid_logic.h"
#include "platform/ui/ps_db_grid.h"

namespace {

using namespace ui;
using db::TFieldType;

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
    logic.SetIntAsBooleanFieldNames("Note");
    EXPECT_FALSE(logic.IsBoolField(&f.ds.FieldByName("Note"))) << "a text field is never a check box";
    EXPECT_FALSE(logic.IsBoolField(nullptr));
}

TEST(DBGridLogic, TogglingAndColumns)
{
    Fixture f;
    TDBGridLogic logic;
    logic.SetIntAsBooleanFieldNames("IsCash");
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
        f.ds.MoveBy(r.record);
        db::TField& field = f.ds.FieldByName(r.field);
        EXPECT_EQ(logic.ToggleBoolField(&field, r.columnReadOnly), r.answer);
        EXPECT_EQ(field.AsString(), r.after);
        f.ds.Cancel();
    }

    std::vector<db::TField*> columns{&f.ds.FieldByName("Name"), nullptr, &f.ds.FieldByName("Cash")};
    EXPECT_EQ(TDBGridLogic::GetFieldColumn(columns, "CASH"), 2);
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
    EXPECT_TRUE(TDBGridLogic::HitsCheckBox(100, 20, 50, 10));
    EXPECT_FALSE(TDBGridLogic::HitsCheckBox(100, 20, 10, 10));
    EXPECT_FALSE(TDBGridLogic::HitsCheckBox(100, 20, 50, 0));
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
    QWheelEvent down(QPointF(10, 30), grid.mapToGlobal(QPointF(10, 30)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &down);
    EXPECT_EQ(f.ds.FieldByName("Name").AsString(), "n1") << "one record on";
    EXPECT_FALSE(grid.grab().isNull());

    grid.ReadOnly = true;
    grid.setCurrentIndex(grid.Model().index(0, grid.GetFieldColumn("IsCash")));
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(f.ds.State(), db::TDataSetState::dsBrowse) << "a read-only grid toggles nothing";
}

TEST(DBGridWidget, ShellWindowHostsAForm)
{
    auto* shell = new TShellWindow;
    auto* form = new QWidget;
    form->setWindowTitle("Журнал");
    shell->Host(form);
    EXPECT_EQ(shell->HostedForm(), form);
    EXPECT_EQ(shell->windowTitle(), QString("Журнал"));
    EXPECT_EQ(form->parentWidget(), shell);
    shell->show();
    QPointer<TShellWindow> alive(shell);
    shell->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "freed on close";
}

}  // namespace
