/*
 * Keeps a table model and a data set in step in both directions: edits, inserts, moves and closing
 * on the data set must show in the model's rows, and SetCurrentRow on the model must move the data
 * set's cursor. Going to another row posts a pending edit first, while going to the row being
 * edited leaves it pending. The model reaches the data set through a data source, attached once
 * the records are in place.
 */
#include "platform/ui/dataset_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/db/tests/vector_data_set.h"
#include "platform/rtl/exceptions.h"

namespace ui {
namespace {

using db::TFieldType;

// Members are destroyed in reverse order, so the model goes first and the data set last; source
// takes the address of ds and must be declared after it.
struct Fixture {
    db::testing::VectorDataSet ds;
    db::TDataSource source{&ds};
    TDataSetModel model;

    Fixture()
    {
        ds.CreateField("Id", TFieldType::ftInteger).SetDisplayLabel("Код");
        ds.CreateField("Name", TFieldType::ftString, 10);
        // Three fields but two model columns: this one is left out, so Name is column 1 in the
        // tests below.
        ds.CreateField("Hidden", TFieldType::ftInteger).Visible = false;
        ds.Open();
        for (int i = 1; i <= 3; ++i) {
            ds.Append();
            ds.FieldByName("Id").SetAsInteger(i);
            ds.FieldByName("Name").SetAsString("n" + std::to_string(i));
            ds.Post();
        }
        // The appends end on the third record; going back makes row 0 current when the model is
        // attached.
        ds.First();
        model.SetDataSource(&source);
    }
    QString Cell(int row, int col) { return model.data(model.index(row, col)).toString(); }
};

TEST(DataSetModelTest, ShowsVisibleFieldsAndRows)
{
    Fixture f;
    EXPECT_EQ(f.model.rowCount(), 3);
    EXPECT_EQ(f.model.columnCount(), 2);
    EXPECT_EQ(f.model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Код"));
    EXPECT_EQ(f.Cell(2, 1), "n3");
    EXPECT_EQ(f.model.CurrentRow(), 0);
    EXPECT_EQ(f.ds.FieldByName("Id").AsInteger(), 1) << "taking the rows leaves the cursor";
}

TEST(DataSetModelTest, FollowsEditsInsertsScrollsAndClose)
{
    Fixture f;
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    f.ds.Edit();
    f.ds.FieldByName("Name").SetAsString("edited");
    EXPECT_EQ(f.Cell(0, 1), "edited");
    EXPECT_GE(changed.count(), 1);
    f.ds.Post();
    EXPECT_EQ(f.Cell(0, 1), "edited");

    f.ds.Append();
    EXPECT_EQ(f.model.rowCount(), 4) << "an appended record is a row while it is edited";
    EXPECT_EQ(f.model.CurrentRow(), 3);
    EXPECT_EQ(f.model.InsertedRow(), 3);
    f.ds.FieldByName("Id").SetAsInteger(4);
    EXPECT_EQ(f.Cell(3, 0), "4") << "what is typed shows in the new row";
    EXPECT_EQ(f.Cell(0, 1), "edited") << "and in no other";
    f.ds.Post();
    EXPECT_EQ(f.model.rowCount(), 4);
    EXPECT_EQ(f.model.CurrentRow(), 3);

    // Row 1 holds Id 2. Here the model moves the data set; the Next below goes the other way and
    // must carry the model from row 1 to row 2.
    f.model.SetCurrentRow(1);
    EXPECT_EQ(f.ds.FieldByName("Id").AsInteger(), 2);
    f.ds.Next();
    EXPECT_EQ(f.model.CurrentRow(), 2);

    f.ds.Close();
    EXPECT_EQ(f.model.rowCount(), 0);
}

TEST(DataSetModelTest, MovingOffAnEditedRowPostsIt)
{
    Fixture f;
    f.ds.Edit();
    f.ds.FieldByName("Name").SetAsString("moved");
    // The post takes the rows again while the move is under way.
    f.model.SetCurrentRow(2);
    // Row 2 holds Id 3, so the target of the move outlived the refresh caused by the post.
    EXPECT_EQ(f.ds.FieldByName("Id").AsInteger(), 3);
    EXPECT_EQ(f.Cell(0, 1), "moved");
    EXPECT_EQ(f.model.CurrentRow(), 2);
}

// The record being inserted has a row of its own from the start, in the
// place it is inserted at; an empty data set shows it as its only row. The
// regression: a new row was not shown, so a click on the first row and
// typing went into the first record.
TEST(DataSetModelTest, ARecordBeingInsertedIsARowOfItsOwn)
{
    // With three records the cursor stands on row 1, so an insert takes row 1, while an append
    // takes row 3, the count before it. In an empty set both give row 0.
    struct Case {
        const char* name;
        int rowsBefore;  // records before; the cursor on the second when there are two or more
        bool append;
        int insertedRow;
    } cases[] = {
        {"appended to an empty set", 0, true, 0},
        {"inserted into an empty set", 0, false, 0},
        {"appended below the last row", 3, true, 3},
        {"inserted before the current row", 3, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::testing::VectorDataSet ds;
        ds.CreateField("Id", TFieldType::ftInteger);
        ds.CreateField("Name", TFieldType::ftString, 10);
        ds.Open();
        for (int i = 1; i <= c.rowsBefore; ++i) {
            ds.Append();
            ds.FieldByName("Id").SetAsInteger(i);
            ds.FieldByName("Name").SetAsString("n" + std::to_string(i));
            ds.Post();
        }
        ds.First();
        if (c.rowsBefore > 1)
            ds.Next();
        db::TDataSource source(&ds);
        TDataSetModel model;
        model.SetDataSource(&source);
        // Attached after SetDataSource, so that only signals raised from the append or insert
        // onwards are counted.
        QSignalSpy current(&model, &TDataSetModel::currentRowChanged);
        c.append ? ds.Append() : ds.Insert();
        ASSERT_EQ(model.rowCount(), c.rowsBefore + 1);
        EXPECT_EQ(model.InsertedRow(), c.insertedRow);
        EXPECT_EQ(model.CurrentRow(), c.insertedRow);
        // An assertion, since last() below needs a non-empty list.
        ASSERT_GE(current.count(), 1);
        EXPECT_EQ(current.last().at(0).toInt(), c.insertedRow) << "the grid selects the new row";
        ds.FieldByName("Name").SetAsString("new");
        EXPECT_EQ(model.data(model.index(c.insertedRow, 1)).toString(), "new");
        model.SetCurrentRow(c.insertedRow);
        EXPECT_EQ(ds.State(), db::TDataSetState::dsInsert) << "its own row is no move";
        ds.Cancel();
        EXPECT_EQ(model.rowCount(), c.rowsBefore) << "a cancelled record goes";
        EXPECT_EQ(model.InsertedRow(), -1);
    }
}

// A row whose post was refused is reached again without posting it, so it
// can be mended or cancelled.
TEST(DataSetModelTest, GoingToTheEditedRowDoesNotPostIt)
{
    Fixture f;
    int posts = 0;
    // Set after the fixture has posted its three records, so posts counts only the attempts made
    // here; the throw refuses each of them.
    f.ds.BeforePost = [&](db::TDataSet&) {
        ++posts;
        throw rtl::EAbort();
    };
    f.model.SetCurrentRow(1);
    f.ds.Edit();
    f.ds.FieldByName("Name").SetAsString("bad");
    EXPECT_THROW(f.ds.Post(), rtl::EAbort);
    ASSERT_EQ(posts, 1);
    f.model.SetCurrentRow(1);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(f.ds.State(), db::TDataSetState::dsEdit);
    EXPECT_THROW(f.model.SetCurrentRow(2), rtl::EAbort) << "another row posts it first";
    EXPECT_EQ(posts, 2);
    // The second refusal left the edit pending; dropping it brings back the value the fixture
    // posted.
    f.ds.Cancel();
    EXPECT_EQ(f.Cell(1, 1), "n2");
}

}  // namespace
}  // namespace ui
