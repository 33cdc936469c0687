// The table data set over the embedded engine: generated select and
// modification statements, open/edit/insert/delete over a real table, kept
// order, master link, SQL filter, FindKey and the DB-key lookup of new
// rows.
#include "data/firebird/ib_table.h"

#include <gtest/gtest.h>

#include "data/firebird/tests/fb_fixture.h"
#include "data/firebird/tests/ib_test_data_set.h"
#include "platform/db/data_source.h"

namespace data {
namespace {

// Gives each test its own tables and seed rows, plus one started transaction that every table set
// up by Attach shares. Tables are local to the test body, so they are gone before TearDown ends
// the transaction and closes the database.
class IbTableTest : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        db_ = CreateAndOpen();
        Exec(*db_, "CREATE TABLE WARE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), GRP INTEGER, "
                   "PRICE NUMERIC(15,2))");
        Exec(*db_, "CREATE TABLE DOCS (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(20))");
        Exec(*db_, "CREATE TABLE DOC_ITEMS (ITEM_ID INTEGER NOT NULL PRIMARY KEY, DOC_ID INTEGER, QTY INTEGER)");
        // The only table here without a primary key, so a new row in it cannot be looked up by
        // key.
        Exec(*db_, "CREATE TABLE LOG_ROWS (TXT VARCHAR(10))");
        // Every ware has GRP 1 or 2 and both documents exist, so the join gives exactly five rows,
        // one for each ware.
        Exec(*db_, "CREATE VIEW WARE_DOCS (WID, WNAME, DID, DTITLE) AS SELECT W.ID, W.NAME, D.ID, D.TITLE "
                   "FROM WARE W JOIN DOCS D ON D.ID = W.GRP");
        // Wares go in as 3, 1, 2, 5, 4, out of key order, so a result of 1 to 5 comes from
        // ordering and not from the order of insertion.
        const char* rows[] = {
            "INSERT INTO WARE VALUES (3, 'Сыр', 1, 640.25)",   "INSERT INTO WARE VALUES (1, 'Хлеб', 1, 25.50)",
            "INSERT INTO WARE VALUES (2, 'Молоко', 2, 80.00)", "INSERT INTO WARE VALUES (5, 'Окунь', 2, 120.00)",
            "INSERT INTO WARE VALUES (4, 'Анис', 1, 5.00)",    "INSERT INTO DOCS VALUES (1, 'Первый')",
            "INSERT INTO DOCS VALUES (2, 'Второй')",           "INSERT INTO DOC_ITEMS VALUES (10, 1, 5)",
            "INSERT INTO DOC_ITEMS VALUES (11, 2, 6)",         "INSERT INTO DOC_ITEMS VALUES (12, 1, 7)",
        };
        for (const char* sql : rows)
            Exec(*db_, sql);
        tr_.SetDatabase(db_.get());
        // Started only after the schema and rows are written, so that its reads see them even if
        // it works on a snapshot.
        tr_.Start();
    }
    void TearDown() override
    {
        // A test may have ended the transaction itself. One still active has to end before the
        // database closes.
        if (tr_.Active())
            tr_.Commit();
        db_->Close();
        FirebirdTest::TearDown();
    }
    // Leaves the table closed, so a test can still add persistent fields, an order or a filter, or
    // replace the table name, before Open builds the select. The table keeps pointers to the
    // fixture's database and transaction, which outlive it.
    void Attach(TibcTable& t, const std::string& name)
    {
        t.Name = name;
        t.SetDatabase(db_.get());
        t.SetTransaction(&tr_);
        t.SetTableName(name);
    }
    // Walks the whole set in its present order, so the result shows order, filter and master link
    // together. It moves the cursor and leaves it at the end: check the current row before calling
    // this, and call Locate again before editing.
    static std::vector<int> Column(TibcTable& t, const std::string& field)
    {
        std::vector<int> out;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName(field).AsInteger());
        return out;
    }
    // What another transaction sees once ours committed its work.
    rtl::Variant Committed(const std::string& sql)
    {
        // Retaining makes the work visible to others but keeps the transaction context, so the
        // open table can go on being used after the check. A plain commit would end the
        // transaction under it.
        tr_.CommitRetaining();
        return Query(*db_, sql);
    }

    // Being the first member, it is built before any table exists and destroyed after db_ and tr_,
    // so the hooks stay in place for their whole life.
    testing::IbcHooksInstalled hooks_;
    std::unique_ptr<TibcDatabase> db_;
    // Declared after db_ so that it is destroyed first, while the database it points to still
    // exists.
    TibcTransaction tr_;
};

// The key order is added only when the select reads the key column. With persistent NAME and GRP
// the ID is missing, so no ORDER BY is written; with ID and NAME it appears again. An order given
// by the caller replaces the key order.
TEST_F(IbTableTest, GeneratedSelects)
{
    struct Row {
        const char* name;
        // Runs between Attach and Open, the last moment at which it can shape the generated
        // select.
        std::function<void(TibcTable&)> setup;
        std::string select;
    };
    const Row rows[] = {
        {"default fields, primary key order", [](TibcTable&) {},
         "SELECT RDB$DB_KEY, \"WARE\".* FROM \"WARE\" ORDER BY \"ID\""},
        {"persistent fields without the key: server order",
         [](TibcTable& t) {
             t.CreateField("NAME", db::TFieldType::ftString, 20);
             t.CreateField("GRP", db::TFieldType::ftInteger);
         },
         "SELECT RDB$DB_KEY,\"NAME\",\"GRP\" FROM \"WARE\""},
        {"persistent fields with the key",
         [](TibcTable& t) {
             t.CreateField("ID", db::TFieldType::ftInteger);
             t.CreateField("NAME", db::TFieldType::ftString, 20);
         },
         "SELECT RDB$DB_KEY,\"ID\",\"NAME\" FROM \"WARE\" ORDER BY \"ID\""},
        {"given order", [](TibcTable& t) { t.SetOrder(" NAME DESC "); },
         "SELECT RDB$DB_KEY, \"WARE\".* FROM \"WARE\" ORDER BY NAME DESC"},
        {"no default order", [](TibcTable& t) { t.SetDefaultOrder(false); },
         "SELECT RDB$DB_KEY, \"WARE\".* FROM \"WARE\""},
        {"SQL filter while filtered",
         [](TibcTable& t) {
             t.SetFilterText("GRP = 1");
             t.SetFiltered(true);
         },
         "SELECT RDB$DB_KEY, \"WARE\".* FROM \"WARE\" WHERE (GRP = 1) ORDER BY \"ID\""},
        {"SQL filter kept but not filtered", [](TibcTable& t) { t.SetFilterText("GRP = 1"); },
         "SELECT RDB$DB_KEY, \"WARE\".* FROM \"WARE\" ORDER BY \"ID\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TibcTable t;
        Attach(t, "WARE");
        row.setup(t);
        t.Open();
        EXPECT_EQ(t.SelectStatement().SQL(), row.select);
        // The select always reads the row key, but a field object for it exists only when the
        // fields are made by default. Persistent fields are left as the caller listed them.
        EXPECT_EQ(t.FindField("RDB$DB_KEY") != nullptr, t.DefaultFields());
        EXPECT_EQ(t.RelationType(), TRelationType::rtBaseTable);
        t.Close();
        // The relation kind is known only while the table is open; closing resets it.
        EXPECT_EQ(t.RelationType(), TRelationType::rtUnknown);
    }
}

// In dialect 1 double quotes delimit strings, not identifiers, so a quoted "WARE" would not name
// the table. Names therefore go out bare, and only the parameter names keep their quotes. The test
// opens a second connection to the fixture's database file and must end that transaction and
// connection itself, as TearDown handles only db_ and tr_.
TEST_F(IbTableTest, Dialect1WritesNamesAsGiven)
{
    auto db1 = std::make_unique<TibcDatabase>();
    db1->ConnectParams().SetPath(path_);
    db1->ConnectParams().SetCharacterSet("WIN1251");
    // The dialect is a property of the connection, so it is set before Open.
    db1->SetDialect(1);
    db1->Open();
    TibcTransaction tr;
    tr.SetDatabase(db1.get());
    tr.Start();
    TibcTable t;
    t.SetDatabase(db1.get());
    t.SetTransaction(&tr);
    t.SetTableName("WARE");
    t.Open();
    EXPECT_EQ(t.SelectStatement().SQL(), "SELECT RDB$DB_KEY, WARE.* FROM WARE ORDER BY ID");
    std::string sql;
    ASSERT_TRUE(t.GenerateSQL(TStatementKind::skUpdate, sql));
    EXPECT_EQ(sql, "UPDATE WARE SET ID = :\"ID\",NAME = :\"NAME\",GRP = :\"GRP\",PRICE = :\"PRICE\" WHERE RDB$DB_KEY = ?");
    EXPECT_EQ(t.DBKeySQL(), "SELECT RDB$DB_KEY FROM WARE WHERE ID = :\"ID\"");
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
    t.Close();
    tr.Commit();
    db1->Close();
}

// Column values are passed as named parameters while the row key is the single positional one. The
// key column is read by the refresh but is never in the list of written columns.
TEST_F(IbTableTest, GeneratedModificationStatements)
{
    TibcTable t;
    Attach(t, "WARE");
    t.Open();
    struct Row {
        TStatementKind kind;
        std::string sql;
    };
    const Row rows[] = {
        {TStatementKind::skInsert,
         "INSERT INTO \"WARE\" (\"ID\",\"NAME\",\"GRP\",\"PRICE\") VALUES (:\"ID\",:\"NAME\",:\"GRP\",:\"PRICE\")"},
        {TStatementKind::skDelete, "DELETE FROM \"WARE\" WHERE RDB$DB_KEY = ?"},
        {TStatementKind::skUpdate,
         "UPDATE \"WARE\" SET \"ID\" = :\"ID\",\"NAME\" = :\"NAME\",\"GRP\" = :\"GRP\",\"PRICE\" = :\"PRICE\" "
         "WHERE RDB$DB_KEY = ?"},
        {TStatementKind::skRefresh, "SELECT RDB$DB_KEY, \"WARE\".* FROM \"WARE\" WHERE (RDB$DB_KEY = ?)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(StatementKindName(row.kind));
        std::string sql;
        EXPECT_TRUE(t.CanGenerateSQL(row.kind));
        ASSERT_TRUE(t.GenerateSQL(row.kind, sql));
        EXPECT_EQ(sql, row.sql);
    }
    // An insert does not give back the new row's key, so this statement looks it up by the primary
    // key values just written.
    EXPECT_EQ(t.DBKeySQL(), "SELECT RDB$DB_KEY FROM \"WARE\" WHERE \"ID\" = :\"ID\"");
    // No index fields were set here: the name comes from the table's primary key.
    EXPECT_EQ(t.UniqueIndexFields(), "ID");
}

// A row of the join is made of a WARE row and a DOCS row, so inserting or deleting one has no
// single target table. Update and refresh texts are still generated, with the view addressed by
// row key like a table.
TEST_F(IbTableTest, MultiTableViewIsNotInsertedIntoOrDeletedFrom)
{
    TibcTable t;
    Attach(t, "WARE_DOCS");
    t.Open();
    EXPECT_EQ(t.RelationType(), TRelationType::rtMultiTableView);
    EXPECT_FALSE(t.CanGenerateSQL(TStatementKind::skInsert));
    EXPECT_FALSE(t.CanGenerateSQL(TStatementKind::skDelete));
    EXPECT_TRUE(t.CanGenerateSQL(TStatementKind::skUpdate));
    EXPECT_TRUE(t.CanGenerateSQL(TStatementKind::skRefresh));
    std::string sql;
    EXPECT_FALSE(t.GenerateSQL(TStatementKind::skInsert, sql));
    EXPECT_TRUE(t.GenerateSQL(TStatementKind::skUpdate, sql));
    EXPECT_EQ(sql,
              "UPDATE \"WARE_DOCS\" SET \"WID\" = :\"WID\",\"WNAME\" = :\"WNAME\",\"DID\" = :\"DID\","
              "\"DTITLE\" = :\"DTITLE\" WHERE RDB$DB_KEY = ?");
    std::vector<int> ids = Column(t, "WID");
    // The view has no primary key and so no default order; the ids are sorted here because the
    // server may return them in any sequence.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    // Insert and delete are not available: they abort silently.
    EXPECT_THROW(t.Insert(), rtl::EAbort);
    // The refused insert must not leave the table in insert state, or the calls below would start
    // from a half-made row.
    EXPECT_EQ(t.State(), db::TDataSetState::dsBrowse);
    EXPECT_THROW(t.Delete(), rtl::EAbort);
    // Editing through the view is allowed.
    ASSERT_TRUE(t.Locate("WID", rtl::Variant(4), {}));
    t.Edit();
    EXPECT_EQ(t.State(), db::TDataSetState::dsEdit);
    // Only entering edit state is tested. Nothing is posted, so the server is never asked to
    // update the join.
    t.Cancel();
}

// The steps build on one another: the row inserted with ID 0 is the one renumbered to 9 and then
// deleted, which brings the table back to its five seed ids.
TEST_F(IbTableTest, OpenEditPostOverARealTable)
{
    TibcTable t;
    Attach(t, "WARE");
    t.Open();
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
    // The row key is needed for updates and deletes but means nothing to a user, so its field is
    // hidden.
    ASSERT_FALSE(t.FieldByName("RDB$DB_KEY").Visible);

    // Edit.
    ASSERT_TRUE(t.Locate("ID", rtl::Variant(2), {}));
    t.Edit();
    t.FieldByName("NAME").SetAsString("Кефир");
    t.FieldByName("PRICE").SetAsFloat(99.90);
    t.Post();
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "Кефир");
    EXPECT_EQ(rtl::VarToStr(Committed("SELECT NAME FROM WARE WHERE ID = 2")), "Кефир");
    // The float 99.90 keeps its last zero because the display follows the column's scale of 2; the
    // comma is the decimal separator in force.
    EXPECT_EQ(t.FieldByName("PRICE").DisplayText(), "99,90");  // NUMERIC(15,2) shows "0.00"

    // Insert: the new row is found by its key and stands in key order.
    t.Append();
    // Zero is below every seed id. The row is appended at the end, so finding it first shows that
    // it was placed by key.
    t.FieldByName("ID").SetAsInteger(0);
    t.FieldByName("NAME").SetAsString("Новый");
    t.Post();
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 0);
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(rtl::VarToStr(Committed("SELECT NAME FROM WARE WHERE ID = 0")), "Новый");

    // Editing the key moves the row to its new place.
    ASSERT_TRUE(t.Locate("ID", rtl::Variant(0), {}));
    t.Edit();
    // The update finds its row by RDB$DB_KEY, so the key column itself can change without the
    // statement losing the row.
    t.FieldByName("ID").SetAsInteger(9);
    t.Post();
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 2, 3, 4, 5, 9}));

    // Delete.
    ASSERT_TRUE(t.Locate("ID", rtl::Variant(9), {}));
    t.Delete();
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
    // Five seed rows, plus one inserted, less one deleted.
    EXPECT_EQ(rtl::VarToInt(Committed("SELECT COUNT(*) FROM WARE")), 5);
}

TEST_F(IbTableTest, KeptOrder)
{
    struct Row {
        const char* name;
        const char* order;
        // By name the seed rows run 4, 2, 5, 3, 1 ascending. By group and then falling id, group 1
        // gives 4, 3, 1 and group 2 gives 5, 2.
        std::vector<int> ids;
    };
    const Row rows[] = {
        {"name descending", "NAME DESC", {1, 3, 5, 2, 4}},
        {"name ascending, written out", "NAME ASCENDING", {4, 2, 5, 3, 1}},
        {"two columns", "GRP, ID DESCENDING", {4, 3, 1, 5, 2}},
        {"quoted name", "\"PRICE\" DESC", {3, 5, 2, 1, 4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TibcTable t;
        Attach(t, "WARE");
        t.SetOrder(row.order);
        t.Open();
        // The server's ORDER BY alone would give the same ids after opening. This shows that the
        // cache understood the order text too, which it needs in order to move rows after a post.
        ASSERT_TRUE(t.Cache()->IsSorted());
        EXPECT_EQ(Column(t, "ID"), row.ids);
    }
    // A row renamed so that it sorts first moves there in the cache.
    TibcTable t;
    Attach(t, "WARE");
    t.SetOrder("NAME");
    t.Open();
    ASSERT_TRUE(t.Locate("ID", rtl::Variant(1), {}));
    t.Edit();
    // This name sorts before that of row 4, so row 1 goes from last place to first: 4, 2, 5, 3, 1
    // becomes 1, 4, 2, 5, 3.
    t.FieldByName("NAME").SetAsString("Абрикос");
    t.Post();
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 4, 2, 5, 3}));
}

TEST_F(IbTableTest, OrderNotReadBySelectLeavesServerOrder)
{
    TibcTable t;
    Attach(t, "WARE");
    t.CreateField("ID", db::TFieldType::ftInteger);
    t.CreateField("GRP", db::TFieldType::ftInteger);
    t.SetOrder("NAME DESC");  // NAME is not read: no message, no sorting in the cache
    t.Open();
    EXPECT_FALSE(t.Cache()->IsSorted());
    // The server can order by a column that is not selected, so the rows still arrive by falling
    // name.
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 3, 5, 2, 4}));
}

// The detail's condition takes its parameter from the master's current row, so moving the master
// changes the detail's rows, and a new detail row starts with the master's value.
TEST_F(IbTableTest, MasterLinkAndMasterValuesOfNewRows)
{
    TibcTable docs;
    Attach(docs, "DOCS");
    db::TDataSource source;
    source.SetDataSet(&docs);
    TibcTable items;
    Attach(items, "DOC_ITEMS");
    items.SetMasterSource(&source);
    // Each pair is written detail first: DOC_ID belongs to DOC_ITEMS, ID to DOCS.
    items.SetMasterFields("DOC_ID=ID");
    docs.Open();
    items.Open();
    EXPECT_EQ(items.MasterCondition(), "(\"DOC_ID\" = :\"ID\")");
    EXPECT_EQ(items.SelectStatement().SQL(),
              "SELECT RDB$DB_KEY, \"DOC_ITEMS\".* FROM \"DOC_ITEMS\" WHERE ((\"DOC_ID\" = :\"ID\")) ORDER BY "
              "\"ITEM_ID\"");
    EXPECT_EQ(Column(items, "ITEM_ID"), (std::vector<int>{10, 12}));
    // Moves from document 1 to document 2. The detail follows without being reopened by the test,
    // and its rows change from 10 and 12 to 11.
    docs.Next();
    EXPECT_EQ(Column(items, "ITEM_ID"), (std::vector<int>{11}));

    items.Append();
    // The test never sets DOC_ID; Append filled it from the master. Without that the posted row
    // would fall outside the link condition.
    EXPECT_EQ(items.FieldByName("DOC_ID").AsInteger(), 2);
    items.FieldByName("ITEM_ID").SetAsInteger(13);
    items.Post();
    EXPECT_EQ(Column(items, "ITEM_ID"), (std::vector<int>{11, 13}));
    EXPECT_EQ(rtl::VarToInt(Committed("SELECT DOC_ID FROM DOC_ITEMS WHERE ITEM_ID = 13")), 2);
    // The detail closes first, while the master row it depends on is still there.
    items.Close();
    docs.Close();
}

TEST_F(IbTableTest, ChangingTheFilterRequeriesAndKeepsTheRow)
{
    TibcTable t;
    Attach(t, "WARE");
    t.SetFilterText("GRP = 1");
    t.SetFiltered(true);
    t.Open();
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 3, 4}));
    ASSERT_TRUE(t.Locate("ID", rtl::Variant(3), {}));
    // The table is open, so the new text takes effect at once. Row 3 costs 640.25 and passes it,
    // so it can stay current; the other match is row 5 at 120.00.
    t.SetFilterText("PRICE > 100");
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 3);
    EXPECT_EQ(t.SelectStatement().SQL(),
              "SELECT RDB$DB_KEY, \"WARE\".* FROM \"WARE\" WHERE (PRICE > 100) ORDER BY \"ID\"");
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{3, 5}));
    // A filter with a parameter.
    t.SetFilterText("GRP = :G");
    // The parameter exists as soon as the text is set, before it has a value.
    ASSERT_EQ(t.Params().Count(), 1);
    t.Close();
    t.GetParamByName("G").SetValue(rtl::Variant(2));
    t.Open();
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{2, 5}));
    // Off: every row again, the current one kept.
    ASSERT_TRUE(t.Locate("ID", rtl::Variant(5), {}));
    // Row 5 was visible under the filter and must still be current in the full set, though its
    // position changes from second to fifth.
    t.SetFiltered(false);
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 5);
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
}

// With refresh after update, an edited row is read back through the
// filter in force: the refresh text is generated again with the select.
TEST_F(IbTableTest, RefreshAfterUpdateFollowsTheNewFilter)
{
    TibcTable t;
    Attach(t, "WARE");
    t.SetOptions(t.Options() | dsoRefreshAfterUpdate);
    t.SetFilterText("GRP = 1");
    t.SetFiltered(true);
    t.Open();
    // An ASSERT inside a lambda leaves only the lambda, so a failed Locate skips this edit but the
    // test goes on to its next check.
    auto edit = [&t](int id, const char* field, const rtl::Variant& value) {
        ASSERT_TRUE(t.Locate("ID", rtl::Variant(id), {}));
        t.Edit();
        t.FieldByName(field).SetAsVariant(value);
        t.Post();
    };
    // The first post builds the refresh statement under "GRP = 1".
    edit(3, "NAME", rtl::Variant("Сыр твёрдый"));
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 3, 4}));

    // This must discard the refresh text built by the first post as well as the select; a kept one
    // would go on testing for group 1.
    t.SetFilterText("GRP = 2");
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{2, 5}));
    struct Row {
        const char* name;
        int id;
        const char* field;
        rtl::Variant value;
        std::vector<int> rows;
    };
    // Row 5 stays in group 2, so a refresh still asking for group 1 would not find it. Row 2 moves
    // to group 1, so the current filter drops it and leaves 5, while the old condition would have
    // kept it.
    const Row rows[] = {
        {"kept by the new filter, excluded by the old", 5, "NAME", rtl::Variant("Окунь морской"), {2, 5}},
        {"excluded by the new filter, kept by the old", 2, "GRP", rtl::Variant(1), {5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        edit(row.id, row.field, row.value);
        EXPECT_EQ(Column(t, "ID"), row.rows);
    }
    // Filter off: the refresh has no condition but the row key.
    t.SetFiltered(false);
    // Group 3 matches neither earlier filter, so row 1 stays only if no filter condition is left
    // in the refresh.
    edit(1, "GRP", rtl::Variant(3));
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(rtl::VarToStr(Committed("SELECT NAME FROM WARE WHERE ID = 5")), "Окунь морской");
    t.Close();
}

TEST_F(IbTableTest, LocalFilterBehindTheRecordKey)
{
    // Column 0 holds RDB$DB_KEY: raw mode still reads the named fields.
    TibcTable t;
    Attach(t, "WARE");
    // This filter is evaluated on the client, not put into the select. Group 2 gives rows 2 and 5,
    // and the name gives row 3.
    t.SetLocalFilter("(GRP = 2) or (NAME = 'Сыр')");
    t.SetFiltered(true);
    t.Open();
    ASSERT_NE(t.FilterExpression(), nullptr);
    EXPECT_TRUE(t.FilterExpression()->IsRaw());
    EXPECT_EQ(Column(t, "ID"), (std::vector<int>{2, 3, 5}));
}

// Without index fields the values are matched against the primary key. Once index fields are
// named, the values pair with them in the order listed, and all must match.
TEST_F(IbTableTest, FindKey)
{
    TibcTable t;
    Attach(t, "WARE");
    t.Open();
    EXPECT_TRUE(t.FindKey({rtl::Variant(4)}));
    EXPECT_EQ(t.FieldByName("NAME").AsString(), "Анис");
    EXPECT_FALSE(t.FindKey({rtl::Variant(42)}));
    t.SetIndexFieldNames("GRP;NAME");
    EXPECT_TRUE(t.FindKey({rtl::Variant(2), rtl::Variant(std::string("Окунь"))}));
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), 5);
    // The name exists, but in group 2, so a match on one of the two values is not enough.
    EXPECT_FALSE(t.FindKey({rtl::Variant(1), rtl::Variant(std::string("Окунь"))}));
}

// With no primary key there is no statement to look up the new row's key, so the row reaches the
// server but cannot be placed in the cache. A full requery brings it in.
TEST_F(IbTableTest, InsertWithoutUsableKeyIsWrittenButNotShown)
{
    TibcTable t;
    Attach(t, "LOG_ROWS");
    t.Open();
    EXPECT_EQ(t.DBKeySQL(), "");
    t.Append();
    t.FieldByName("TXT").SetAsString("a");
    t.Post();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(rtl::VarToInt(Committed("SELECT COUNT(*) FROM LOG_ROWS")), 1);
    // Reads the set again from the server, which is why the posted row now counts.
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), 1);
    // FindKey needs index fields or a primary key.
    try {
        t.FindKey({rtl::Variant(1)});
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "No default order");
    }
}

// Each case breaks one thing and Open has to report it with its own message. Setup runs after
// Attach, so it can replace the valid table name.
TEST_F(IbTableTest, Errors)
{
    struct Row {
        const char* name;
        std::function<void(TibcTable&)> setup;
        std::string message;
    };
    db::TDataSource source;
    TibcTable master;
    Attach(master, "DOCS");
    master.Open();
    source.SetDataSet(&master);
    const Row rows[] = {
        {"no table name", [](TibcTable& t) { t.SetTableName(""); }, "Missing table name"},
        {"unknown relation", [](TibcTable& t) { t.SetTableName("NOPE"); },
         "Can not get information on relation \"NOPE\""},
        {"empty detail name",
         [&](TibcTable& t) {
             t.SetMasterSource(&source);
             // Nothing stands to the left of the equals sign, so the pair names a master field but
             // no detail column.
             t.SetMasterFields("=ID");
         },
         "Invalid master/detail link pair"},
        {"unique key not read",
         [](TibcTable& t) {
             t.CreateField("NAME", db::TFieldType::ftString, 20);
             // ID is a real column, but the only persistent field is NAME, so the key would not be
             // among the fields read.
             t.SetUniqueIndexFields("ID");
         },
         "Can not find all unqiue index fields"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TibcTable t;
        Attach(t, "WARE");
        row.setup(t);
        try {
            t.Open();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
        // An open that fails partway must leave the table closed, not half open.
        EXPECT_FALSE(t.Active());
    }
    master.Close();
}

}  // namespace
}  // namespace data
