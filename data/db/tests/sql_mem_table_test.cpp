/*
 * Tests a memory table that gets its rows through a data provider. FakeProvider plays the
 * database: it makes rows numbered from 1, counts how often it was asked for them, and lets a test
 * change their number between opening and requerying. The tests follow a statement from the table
 * to the provider and check the cursor, the parameters and the choice of provider along the way.
 */
#include "data/db/sql_mem_table.h"

#include <gtest/gtest.h>

#include "platform/rtl/variant_convert.h"

namespace data {
namespace {

using db::TFieldType;
using rtl::Variant;

// A provider over an in-memory "database": a table named Goods whose rows
// the test changes between requeries.
class FakeProvider : public TBaseMemTableDataProvider {
public:
    int rowsInStore = 10;
    std::vector<std::string> statements;
    // Counts only the openings that load rows; those made just for field definitions are left out.
    int fills = 0;

    db::TDataSet* OpenStatement(const std::string& statement, bool forDefinitions) override
    {
        statements.push_back(statement);
        auto ds = TakeCached();
        std::unique_ptr<TMemTable> table;
        // The cached set may be cast to TMemTable because this class passes nothing else to Keep.
        // Ownership moves from one smart pointer to the other.
        if (ds)
            table.reset(static_cast<TMemTable*>(ds.release()));
        else
            table = std::make_unique<TMemTable>();
        // A table taken from the cache already has its fields, and adding them again would
        // duplicate the names.
        if (table->FieldCount() == 0) {
            table->AddField("Code", TFieldType::ftInteger);
            table->AddField("Name", TFieldType::ftString, 20);
        }
        table->Open();
        if (!forDefinitions) {
            ++fills;
            for (int i = 1; i <= rowsInStore; ++i) {
                table->Append();
                table->FieldByName("Code").SetAsInteger(i);
                table->FieldByName("Name").SetAsString("n" + std::to_string(i));
                table->Post();
            }
            // Appending leaves the cursor on the last row, so it is moved back for a reader that
            // starts at the current one.
            table->First();
        }
        // Keep takes over the table, and the caller gets a plain pointer it must not delete.
        return Keep(std::move(table));
    }
};

TEST(SqlMemTableTest, OpensThroughItsProvider)
{
    // Declared before the table, so it is destroyed after it and the table's pointer does not
    // dangle.
    FakeProvider provider;
    TSqlMemTable t;
    t.DataProvider = &provider;
    t.SetStatement("select * from Goods");
    t.Open();
    EXPECT_EQ(t.GetRowCount(), 10);
    EXPECT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "n1");
}

TEST(SqlMemTableTest, SelectStatementOfABareTableName)
{
    FakeProvider provider;
    TSqlMemTable t;
    t.SetStatement("Goods");
    // A bare name is turned into a select of all columns. Once the table has fields of its own,
    // they are listed instead, and a full select statement is passed on unchanged.
    EXPECT_EQ(provider.GetSelectStatement(t), "select * from Goods");
    t.AddField("Code", TFieldType::ftInteger);
    t.AddField("Name", TFieldType::ftString, 20);
    t.DataProvider = &provider;
    t.Open();
    EXPECT_EQ(provider.GetSelectStatement(t), "select Code, Name from Goods");
    t.SetStatement("select Code from Goods where Code = 1");
    EXPECT_EQ(provider.GetSelectStatement(t), "select Code from Goods where Code = 1");
}

TEST(SqlMemTableTest, RequeryKeepsThePlace)
{
    struct Row {
        const char* name;
        const char* keyFields;
        int startRecNo;
        int newRows;
        int expectedCode;
    };
    // Codes equal record numbers here, so the code shows where the cursor landed. Without key
    // fields, record 7 of 10 stays 7, but when only 5 rows come back it becomes 5, the last one.
    const Row rows[] = {
        {"record number kept", "", 7, 10, 7},
        {"record number past the end goes to the last row", "", 7, 5, 5},
        {"key located again", "Code", 4, 10, 4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeProvider provider;
        TSqlMemTable t;
        t.DataProvider = &provider;
        t.KeyFields = row.keyFields;
        t.SetStatement("select * from Goods");
        t.Open();
        t.SetRecNo(row.startRecNo);
        provider.rowsInStore = row.newRows;
        t.Requery();
        EXPECT_EQ(t.GetRowCount(), row.newRows);
        EXPECT_EQ(t.FieldByName("Code").AsInteger(), row.expectedCode);
        // One fill comes from Open and one from Requery; finding the place again must not load the
        // rows another time.
        EXPECT_EQ(provider.fills, 2);
    }
}

TEST(SqlMemTableTest, EmptySqlReadsNoRows)
{
    FakeProvider provider;
    TSqlMemTable t;
    t.DataProvider = &provider;
    // With no statement there is nothing to take definitions from, so the table needs a field of
    // its own before it can open.
    t.AddField("Code", TFieldType::ftInteger);
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(provider.fills, 0);
}

TEST(SqlMemTableTest, ParametersFollowTheSql)
{
    TSqlMemTable t;
    int changes = 0;
    t.OnSqlChanged = [&](TSqlMemTable&) { ++changes; };
    t.SetStatement("select * from T where id = :id");
    ASSERT_NE(t.Params(), nullptr);
    t.Params()->ParamByName("id").SetValue(Variant(5));
    // The new text still contains id, so its value 5 is carried over by name, while the added
    // parameter starts as null.
    t.SetStatement("select * from T where id = :id and name = :name");
    ASSERT_EQ(t.Params()->Count(), 2);
    EXPECT_EQ(t.Params()->ParamByName("id").AsString(), "5");
    EXPECT_TRUE(t.Params()->ParamByName("name").IsNull());
    t.SetStatement("select * from T");
    // Without parameters in the text there is no list at all, so the pointer has to be checked
    // before use.
    EXPECT_EQ(t.Params(), nullptr);
    t.SetStatement("select * from T");
    // Four texts were set, but the last equals the one before it, so the event fired three times.
    EXPECT_EQ(changes, 3) << "an unchanged text is no change";
}

TEST(SqlMemTableTest, DefaultProviderRules)
{
    FakeProvider first, second;
    first.SetDefault(true);
    second.SetDefault(true);
    EXPECT_EQ(DefaultMemTableDataProvider(), &first) << "a second default does not replace the first";
    TSqlMemTable t;
    t.SetStatement("select * from Goods");
    t.Open();
    // The table has no provider of its own and therefore falls back on the default one.
    EXPECT_EQ(first.fills, 1);
    t.Close();
    // The second provider's earlier request is not remembered, so no default is left after the
    // first one steps down.
    first.SetDefault(false);
    EXPECT_EQ(DefaultMemTableDataProvider(), nullptr);
    try {
        t.Open();
        FAIL() << "opened without a provider";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "MemTableDataProvider is not assigned");
    }
}

}  // namespace
}  // namespace data
