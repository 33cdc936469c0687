/*
 * Checks restructuring, packing and backup of desktop tables, and the provider that runs desktop
 * queries for a memory table, against a real SQLite station database. The fixture tests start from
 * the same two tables, built in SetUp on the connection that the base fixture opens. Results are
 * mostly read back with plain queries on the connection, so that a declared type, a CREATE
 * statement or a row count is judged apart from the functions under test. Cases within one test
 * often build on each other, so their order matters.
 */
#include "data/db/desk_table_utils.h"

#include <gtest/gtest.h>

#include "data/db/desk_query.h"
#include "data/db/tests/desk_store_fixture.h"
#include "platform/db/desk_table.h"
#include "platform/os/folders.h"

namespace data {
namespace {

using rtl::Variant;

// Wares has a plain integer key and a secondary index, Checks an autoincrement key; the two forms
// of table a rebuild has to keep are thus both at hand.
class DeskTableUtilsTest : public testing::DeskStoreTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the connection that each Exec below runs on.
        DeskStoreTest::SetUp();
        Exec("CREATE TABLE Wares (Code INTEGER, Name CHAR(10), Price MONEY, PRIMARY KEY (Code))");
        Exec("CREATE INDEX ByName ON Wares (Name)");
        // The name has 9 characters, so it fits CHAR(10) but not the size 3 used later, and it
        // sorts before 'Дизель', which makes the ByName order equal to the Code order.
        Exec("INSERT INTO Wares VALUES (1, 'Бензин-92', 52.5)");
        Exec("INSERT INTO Wares VALUES (2, 'Дизель', 61)");
        Exec("CREATE TABLE Checks (Id AUTOINC, Note CHAR(5), PRIMARY KEY (Id))");
        Exec("INSERT INTO Checks (Note) VALUES ('a')");
        Exec("INSERT INTO Checks (Note) VALUES ('b')");
        // Removes the highest Id, so the counter stands at 2 while the largest Id left is 1.
        Exec("DELETE FROM Checks WHERE Id = 2");
    }
    std::string Declared(const std::string& table, const std::string& field)
    {
        for (const auto& row : connection->Query("PRAGMA table_info(" + db::QuoteIdent(table) + ")").Rows)
            if (rtl::VarToStr(row[1]) == field)
                return rtl::VarToStr(row[2]);
        return {};
    }
    // Gives the stored CREATE statement. The first row is taken unchecked, so the table must exist
    // under exactly this name.
    std::string CreateSql(const std::string& table)
    {
        return rtl::VarToStr(
            connection->Query("SELECT sql FROM sqlite_master WHERE name = ?", {Variant(table)}).Rows[0][0]);
    }
};

TEST_F(DeskTableUtilsTest, ResizingAFieldKeepsDataIndexesAndForm)
{
    struct Row {
        const char* name;
        int size;
    } rows[] = {{"grow", 40}, {"shrink below the stored text", 3}, {"grow again", 20}};
    // The cases run on one table in turn: the declared size goes from 10 to 40, then 3, then 20.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The table is named with its file extension and the field in lower case; both must still
        // resolve to Wares and Name.
        SetFieldSize(*connection, "Wares.db", "name", r.size);
        EXPECT_EQ(Declared("Wares", "Name"), "CHAR(" + std::to_string(r.size) + ")");
        // A rebuild that wrote a plain column list would lose the collation and the WITHOUT ROWID
        // form.
        EXPECT_NE(CreateSql("Wares").find("COLLATE RU"), std::string::npos);
        EXPECT_NE(CreateSql("Wares").find("WITHOUT ROWID"), std::string::npos);
        EXPECT_EQ(Count("Wares"), 2);
        // Shrinking changes the declaration and not the data: the 9 characters survive the
        // declared size 3.
        EXPECT_EQ(rtl::VarToStr(connection->Query("SELECT Name FROM Wares WHERE Code = 1").Rows[0][0]), "Бензин-92");
        // The desktop index still orders the table.
        db::TDeskTable t(*connection);
        t.TableName = "Wares";
        t.SetIndexName("ByName");
        t.Open();
        EXPECT_EQ(t.FieldByName("Code").AsInteger(), 1);
        t.Next();
        EXPECT_EQ(t.FieldByName("Code").AsInteger(), 2);
    }
    // No helper object of a rebuild may stay behind in the schema.
    EXPECT_TRUE(connection->Query("SELECT name FROM sqlite_master WHERE name LIKE 'nr_rebuild%'").Rows.empty());
}

TEST_F(DeskTableUtilsTest, RebuildKeepsTheAutoincrementCounter)
{
    SetFieldSize(*connection, "Checks", "Note", 50);
    // With the counter kept at 2 this row gets Id 3; a counter worked out again from the remaining
    // row would give 2.
    Exec("INSERT INTO Checks (Note) VALUES ('c')");
    // Id 2 was used and deleted before the rebuild: it is not handed out again.
    EXPECT_EQ(rtl::VarToInt(connection->Query("SELECT max(Id) FROM Checks").Rows[0][0]), 3);
    EXPECT_NE(CreateSql("Checks").find("AUTOINCREMENT"), std::string::npos);
}

TEST_F(DeskTableUtilsTest, ChangeFieldRenamesAndRetypes)
{
    // Members left unset keep what the column has, so a change of Name alone leaves CHAR(10) in
    // place.
    TDeskFieldChange change;
    change.Name = "Title";
    ChangeField(*connection, "Wares", "Name", change);
    EXPECT_EQ(Declared("Wares", "Title"), "CHAR(10)");
    db::TDeskTable t(*connection);
    t.TableName = "Wares";
    t.SetIndexName("ByName");  // the index metadata follows the rename
    t.Open();
    EXPECT_EQ(t.FieldByName("Title").AsString(), "Бензин-92");
    t.Close();

    // Starts from an empty change; the Name set above would otherwise rename Price as well.
    change = {};
    change.Type = "FLOAT";
    ChangeField(*connection, "Wares", "Price", change);
    EXPECT_EQ(Declared("Wares", "Price"), "FLOAT");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(connection->Query("SELECT Price FROM Wares WHERE Code = 2").Rows[0][0]), 61.0);
}

TEST_F(DeskTableUtilsTest, TableComponentsAreClosedForTheChange)
{
    db::TDeskTable t(*connection);
    t.TableName = "Wares";
    TDeskFieldChange change;
    change.Length = 30;
    // The message is part of the contract, hence the catch block; FAIL covers the case that
    // nothing is thrown.
    try {
        ChangeField(t, "Name", change);
        FAIL();
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Table must be opened to restructure");
    }
    t.Open();
    ChangeField(t, "Name", change);
    // The component is closed for the change and not opened again; that is left to the caller.
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(Declared("Wares", "Name"), "CHAR(30)");
    // Unlike ChangeField, SetFieldSize accepts a component that is closed.
    SetFieldSize(t, "Name", 12);  // closed or not
    EXPECT_EQ(Declared("Wares", "Name"), "CHAR(12)");
    t.Open();
    // Opening again picks up the new definition, not the field size from before.
    EXPECT_EQ(t.FieldByName("Name").Size(), 12);
}

TEST_F(DeskTableUtilsTest, BadTargetsChangeNothing)
{
    // The schema text from before the failures, compared after them to show that nothing was
    // altered.
    const std::string before = CreateSql("Wares");
    try {
        SetFieldSize(*connection, "NoSuchTable", "Name", 5);
        FAIL();
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), kDeskTableMissing);
    }
    EXPECT_THROW(SetFieldSize(*connection, "Wares", "Color", 5), db::EDatabaseError);
    EXPECT_THROW(SetFieldSize(*connection, "Wares", "Name", 0), db::EDatabaseError);
    EXPECT_EQ(CreateSql("Wares"), before);
    // A refused change must not leave its transaction open.
    EXPECT_EQ(connection->TransactionDepth(), 0);
}

TEST_F(DeskTableUtilsTest, PackReportsThroughItsResult)
{
    Exec("DELETE FROM Wares WHERE Code = 2");
    // The last argument chooses how a failure is told: with true the function returns false, with
    // false it throws.
    EXPECT_TRUE(PackTableFile(*connection, "Wares", false));
    EXPECT_EQ(Count("Wares"), 1);
    EXPECT_FALSE(PackTableFile(*connection, "NoSuchTable", true));
    EXPECT_THROW(PackTableFile(*connection, "NoSuchTable", false), db::EDBEngineError);
    // An open transaction makes the pack fail even for a table that exists.
    connection->BeginTransaction();
    EXPECT_FALSE(PackTableFile(*connection, "Wares", true));
    connection->Rollback();
    // A missing table is no error for these two; the test would fail if either of them threw.
    SyncTableFile(*connection, "NoSuchTable");
    RefreshTableFile(*connection, "NoSuchTable");
    SyncTableFile(*connection, "Wares");
    EXPECT_EQ(Count("Wares"), 1);
}

TEST_F(DeskTableUtilsTest, BackupCopiesEachTableAndReportsFailures)
{
    const std::string target = folder + "/backup";
    ASSERT_TRUE(os::ForceFolders(target));
    std::vector<std::string> started;
    struct Result {
        std::string table;
        bool ok;
        std::string error;
        int code;
    };
    std::vector<Result> results;
    auto onResult = [&](const std::string& t, bool ok, const std::string& e, int c) { results.push_back({t, ok, e, c}); };
    auto onStart = [&](const std::string& t) { started.push_back(t); };
    // One list covers a good name, a missing table, a name with extension and an entry that is not
    // reached. With last index 2 three tables are tried and two succeed, so the result is 2.
    const std::vector<std::string> tables{"Wares", "Missing", "Checks.db", "Unused"};
    // The folder lacks its trailing separator; the last name is past lastIndex.
    EXPECT_EQ(BackupDeskTables(*connection, tables, 2, onResult, onStart, target), 2);
    // The start callback gets the names as they were passed, and also runs for a table that then
    // fails.
    EXPECT_EQ(started, (std::vector<std::string>{"Wares", "Missing", "Checks.db"}));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_FALSE(results[1].ok);
    // The text is that of BackupErrorText for the code, with the code added in brackets.
    EXPECT_EQ(results[1].error, "Таблица отсутствует (код: 10024)");
    EXPECT_EQ(results[1].code, 10024);
    EXPECT_TRUE(results[2].ok);

    // Overwrite: a second run replaces the copies with the current rows.
    Exec("DELETE FROM Wares WHERE Code = 1");
    results.clear();
    // Here the start callback is left out and the folder ends in a separator; both are accepted.
    EXPECT_EQ(BackupDeskTables(*connection, {"Wares"}, 0, onResult, nullptr, target + "/"), 1);
    db::TSqliteDeskConnection copy(target + "/station.db3", false);
    EXPECT_EQ(rtl::VarToInt(copy.Query("SELECT count(*) FROM Wares").Rows[0][0]), 1);
    // Checks was not in the second list, so its copy from the first run is still there: a backup
    // replaces the listed tables and not the whole file.
    EXPECT_EQ(rtl::VarToInt(copy.Query("SELECT count(*) FROM Checks").Rows[0][0]), 1);
    // Both sides of an index are copied: its description in desk_indexes, and the SQLite index
    // checked below.
    EXPECT_EQ(rtl::VarToStr(copy.Query("SELECT fields FROM desk_indexes WHERE table_name = 'Wares'").Rows[0][0]),
              "Name");
    EXPECT_FALSE(copy.Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Wares'").Rows.empty());

    // Inside a transaction the backup cannot attach: every table fails.
    results.clear();
    connection->BeginTransaction();
    // A failure does not stop the loop: both names are reported, and the count of successes is 0.
    EXPECT_EQ(BackupDeskTables(*connection, {"Wares", ""}, 1, onResult, nullptr, target), 0);
    connection->Rollback();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].code, kDeskBackupOtherError);
}

// Three codes share the text for a missing table, and the last row shows that a code without a
// text of its own falls back to the general one.
TEST(DeskBackupText, CodesHaveTheirTexts)
{
    struct Row {
        int code;
        const char* text;
    } rows[] = {
        {8967, "Файл участников повреждён"},
        {9986, "Не указана таблица-источник или таблица-приёмник"},
        {9987, "В качестве имени таблицы указана пустая строка или некорректное значение"},
        {9990, "Неверный хэндл БД"},
        {10024, "Таблица отсутствует"},
        {11010, "Таблица отсутствует"},
        {11011, "Таблица отсутствует"},
        {10241, "Таблица заблокирована другим пользователем"},
        {10498, "У пользователя нет разрешения на удаление существующей таблицы-приёмника"},
        {10499, "У пользователя нет прав на идентификацию участников"},
        {13057, "Таблица-приёмник уже существует, и флаг Overwrite не был установлен"},
        {1, "Неизвестная ошибка БДЕ"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        EXPECT_EQ(BackupErrorText(r.code), r.text);
    }
}

TEST_F(DeskTableUtilsTest, MemoryTableProviderRunsDesktopQueries)
{
    TDeskMemTableDataProvider provider;
    TSqlMemTable table;
    table.DataProvider = &provider;
    table.SetStatement("select * from \"Wares.db\" where Price > :MinPrice order by Code");
    // 55 lies between the prices 52.5 and 61, so one row passes.
    table.Params()->ParamByName("MinPrice").SetValue(Variant(55));
    try {
        table.Open();
        FAIL() << "opened without a database";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Не указана база данных");
    }
    // The statement and parameter set earlier outlive the failed Open and need not be given again.
    provider.SetDatabase(connection.get());
    table.Open();
    EXPECT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName("Name").AsString(), "Дизель");
    // The CHAR column arrives as a string field, as it would from a desktop table.
    EXPECT_EQ(table.FieldByName("Name").DataType(), db::TFieldType::ftString);
    table.Close();
    // A bare table name selects the whole table.
    TSqlMemTable whole;
    whole.DataProvider = &provider;
    whole.SetStatement("Wares");
    whole.Open();
    EXPECT_EQ(whole.RecordCount(), 2);
}

}  // namespace
}  // namespace data
