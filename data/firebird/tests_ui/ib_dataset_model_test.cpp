// A Firebird query shown in a Qt grid through the shared table model, on
// the offscreen platform: the rows, the hidden record-key column, an edit
// posted through the data set, and the current row following the cursor.
#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include "../tests/fb_fixture.h"
#include "data/firebird/ib_query.h"
#include "platform/db/data_source.h"
#include "platform/ui/dataset_model.h"

namespace data {
namespace {

// Checks that edits and cursor moves made through either the query or the grid model show up in
// the other. A query subclass supplies its own UPDATE text, and the single test opens it inside an
// explicitly started transaction, joins it to the model and the view through a data source, and
// then drives model and query in turn. The commit comes last because it closes the query, which
// leaves the model without rows.
class KeyedQuery : public TibcQuery {
public:
    bool UseDBKey() override { return true; }
    bool CanGenerateSQL(TStatementKind kind) override { return kind == TStatementKind::skUpdate; }
    bool GenerateSQL(TStatementKind kind, std::string& sql) override
    {
        if (kind != TStatementKind::skUpdate)
            return false;
        // The row is addressed by its record key and not by ID, which is why the test's select
        // fetches RDB$DB_KEY along with the table's own columns.
        sql = "UPDATE FUEL SET NAME = :NAME, PRICE = :PRICE WHERE RDB$DB_KEY = ?";
        return true;
    }
};

class DataSetGridTest : public testing::FirebirdTest {};

TEST_F(DataSetGridTest, QueryInAGrid)
{
    auto db = CreateAndOpen();
    Exec(*db, "CREATE TABLE FUEL (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(30), PRICE NUMERIC(15,2))");
    Exec(*db, "INSERT INTO FUEL VALUES (1, 'АИ-92', 52.30)");
    Exec(*db, "INSERT INTO FUEL VALUES (2, 'АИ-95', 57.10)");
    Exec(*db, "INSERT INTO FUEL VALUES (3, 'ДТ', 63.05)");
    TibcTransaction tr;
    tr.SetDatabase(db.get());
    tr.Start();
    KeyedQuery q;
    q.SetDatabase(db.get());
    q.SetTransaction(&tr);
    q.SetReadOnly(false);
    q.SetSelectSQL("SELECT RDB$DB_KEY, F.ID, F.NAME, F.PRICE FROM FUEL F ORDER BY F.ID");
    q.Open();
    q.FieldByName("ID").SetDisplayLabel("Код");

    db::TDataSource source(&q);
    ui::TDataSetModel model;
    model.SetDataSource(&source);
    QTableView view;
    view.setModel(&model);
    view.show();
    QApplication::processEvents();

    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 3) << "RDB$DB_KEY is hidden";
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Код"));
    // The hidden key takes no model column: 0, 1 and 2 are ID, NAME and PRICE, so index (1, 1) is
    // the NAME of the second row.
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QString::fromUtf8("АИ-95"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), "3");

    model.SetCurrentRow(2);
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "ДТ");
    q.Edit();
    q.FieldByName("NAME").SetAsString("ДТ зимнее");
    q.Post();
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QString::fromUtf8("ДТ зимнее"));
    q.First();
    EXPECT_EQ(model.CurrentRow(), 0);
    tr.Commit();
    EXPECT_EQ(Query(*db, "SELECT NAME FROM FUEL WHERE ID = 3"), rtl::Variant(std::string("ДТ зимнее")));
    EXPECT_EQ(model.rowCount(), 0) << "the commit closed the query";
}

}  // namespace
}  // namespace data
