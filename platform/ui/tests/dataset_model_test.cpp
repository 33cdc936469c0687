#include "platform/ui/dataset_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/db/tests/vector_data_set.h"

namespace ui {
namespace {

using db::TFieldType;

struct Fixture {
    db::testing::VectorDataSet ds;
    db::TDataSource source{&ds};
    TDataSetModel model;

    Fixture()
    {
        ds.CreateField("Id", TFieldType::ftInteger).SetDisplayLabel("Код");
        ds.CreateField("Name", TFieldType::ftString, 10);
        ds.CreateField("Hidden", TFieldType::ftInteger).Visible = false;
        ds.Open();
        for (int i = 1; i <= 3; ++i) {
            ds.Append();
            ds.FieldByName("Id").SetAsInteger(i);
            ds.FieldByName("Name").SetAsString("n" + std::to_string(i));
            ds.Post();
        }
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
    f.ds.FieldByName("Id").SetAsInteger(4);
    EXPECT_EQ(f.model.rowCount(), 3) << "an unposted row is not a row yet";
    f.ds.Post();
    EXPECT_EQ(f.model.rowCount(), 4);
    EXPECT_EQ(f.model.CurrentRow(), 3);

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
    EXPECT_EQ(f.ds.FieldByName("Id").AsInteger(), 3);
    EXPECT_EQ(f.Cell(0, 1), "moved");
    EXPECT_EQ(f.model.CurrentRow(), 2);
}

}  // namespace
}  // namespace ui
