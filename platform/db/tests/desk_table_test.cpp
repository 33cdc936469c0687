#include "platform/db/desk_table.h"

#include <gtest/gtest.h>

#include "platform/db/data_source.h"
#include "platform/db/desk_sql.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace {

using db::DeskSql;
using db::TDeskTable;
using rtl::Variant;

class DeskTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = os::testutil::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        conn_ = std::make_unique<db::TSqliteDeskConnection>(dir_ + "/station.db3");
        DeskSql::Execute(*conn_, "CREATE TABLE \"Wares.db\" (Code INTEGER, Name CHAR(20), Price MONEY, "
                                 "Sold DATE, PRIMARY KEY (Code))");
        DeskSql::Execute(*conn_, "CREATE INDEX ByName ON Wares (Name)");
        const struct {
            int code;
            const char* name;
            double price;
        } wares[] = {{30, "Жвачка", 15}, {10, "Бензин", 50.25}, {20, "Ёлка", 900}, {40, "Еда", 120}};
        for (const auto& w : wares)
            conn_->Exec("INSERT INTO Wares (Code, Name, Price) VALUES (?, ?, ?)",
                        {Variant(w.code), Variant(w.name), Variant(w.price)});
    }

    std::vector<std::string> Names(TDeskTable& t)
    {
        std::vector<std::string> out;
        t.First();
        while (!t.Eof()) {
            out.push_back(t.FieldByName("Name").AsString());
            t.Next();
        }
        return out;
    }

    std::string dir_;
    std::unique_ptr<db::TSqliteDeskConnection> conn_;
};

TEST_F(DeskTableTest, OpensInKeyOrderWithDeclaredTypes)
{
    TDeskTable t(*conn_);
    t.TableName = "wares";
    t.Open();
    EXPECT_EQ(t.FieldByName("Code").DataType(), db::TFieldType::ftInteger);
    EXPECT_EQ(t.FieldByName("Name").DataType(), db::TFieldType::ftString);
    EXPECT_EQ(t.FieldByName("Name").Size(), 20);
    EXPECT_EQ(t.FieldByName("Price").DataType(), db::TFieldType::ftCurrency);
    EXPECT_EQ(t.FieldByName("Sold").DataType(), db::TFieldType::ftDate);
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Бензин", "Ёлка", "Жвачка", "Еда"}));
    EXPECT_TRUE(t.Exists());
    TDeskTable missing(*conn_);
    missing.TableName = "Nothing";
    EXPECT_FALSE(missing.Exists());
    try {
        missing.Open();
        ADD_FAILURE();
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 10024);
    }
}

TEST_F(DeskTableTest, IndexByNameOrFieldsUsesRussianOrder)
{
    TDeskTable t(*conn_);
    t.TableName = "Wares";
    t.SetIndexName("ByName");
    t.Open();
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Бензин", "Еда", "Ёлка", "Жвачка"}));
    t.SetIndexFieldNames("Price");
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Жвачка", "Бензин", "Еда", "Ёлка"}));
    t.SetIndexName("");
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Бензин", "Ёлка", "Жвачка", "Еда"}));
    EXPECT_THROW(t.SetIndexName("NoSuch"), db::EDatabaseError);
}

TEST_F(DeskTableTest, FindKeyAndFindNearest)
{
    TDeskTable t(*conn_);
    t.TableName = "Wares";
    t.Open();
    const struct {
        const char* name;
        int key;
        bool found;
        const char* at;
    } keys[] = {{"exact key", 20, true, "Ёлка"}, {"last key", 40, true, "Еда"}, {"missing key keeps the cursor", 25, false, "Еда"}};
    for (const auto& row : keys) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(t.FindKey({Variant(row.key)}), row.found);
        EXPECT_EQ(t.FieldByName("Name").AsString(), row.at);
    }
    t.SetIndexName("ByName");
    const struct {
        const char* name;
        const char* key;
        const char* at;
    } near[] = {{"between Е and Ж lands on Ёлка", "Ёа", "Ёлка"}, {"exact", "Еда", "Еда"}, {"after all goes to last", "Я", "Жвачка"},
                {"before all goes to first", "А", "Бензин"}};
    for (const auto& row : near) {
        SCOPED_TRACE(row.name);
        t.FindNearest({Variant(row.key)});
        EXPECT_EQ(t.FieldByName("Name").AsString(), row.at);
    }
    EXPECT_THROW(t.FindKey({Variant("a"), Variant(1)}), db::EDatabaseError);
}

TEST_F(DeskTableTest, SetRangeLimitsTheView)
{
    TDeskTable t(*conn_);
    t.TableName = "Wares";
    t.Open();
    t.SetRange({Variant(15)}, {Variant(30)});
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Ёлка", "Жвачка"}));
    EXPECT_FALSE(t.FindKey({Variant(10)}));
    t.SetRange({Variant(25)}, {});
    EXPECT_EQ(Names(t), (std::vector<std::string>{"Жвачка", "Еда"}));
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 4);
}

TEST_F(DeskTableTest, LiveEditingWritesAtOnce)
{
    TDeskTable t(*conn_);
    t.TableName = "Wares";
    t.Open();
    ASSERT_TRUE(t.FindKey({Variant(10)}));
    t.Edit();
    t.FieldByName("Price").SetAsFloat(51.5);
    t.FieldByName("Sold").SetAsDateTime(rtl::EncodeDate(2024, 5, 6));
    t.Post();
    auto r = conn_->Query("SELECT Price, Sold FROM Wares WHERE Code = 10");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(r.Rows[0][0]), 51.5);
    EXPECT_EQ(rtl::VarToStr(r.Rows[0][1]), "2024-05-06");
    EXPECT_EQ(t.FieldByName("Sold").AsDateTime().Value(), rtl::EncodeDate(2024, 5, 6).Value());

    t.Append();
    t.FieldByName("Code").SetAsInteger(5);
    t.FieldByName("Name").SetAsString("Масло");
    t.Post();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Масло");
    EXPECT_EQ(t.RecNo(), 1);  // key order
    EXPECT_EQ(conn_->Query("SELECT Name FROM Wares WHERE Code = 5").Rows.size(), 1u);

    // Changing the key moves the row.
    t.Edit();
    t.FieldByName("Code").SetAsInteger(50);
    t.Post();
    EXPECT_EQ(t.RecNo(), 5);
    EXPECT_TRUE(conn_->Query("SELECT 1 FROM Wares WHERE Code = 5").Rows.empty());

    t.Delete();
    EXPECT_TRUE(conn_->Query("SELECT 1 FROM Wares WHERE Code = 50").Rows.empty());
    EXPECT_EQ(t.RecordCount(), 4);

    // Another connection's commit shows after Refresh.
    db::TSqliteDeskConnection other(dir_ + "/station.db3");
    other.Exec("INSERT INTO Wares (Code, Name) VALUES (1, 'Вода')");
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST_F(DeskTableTest, KeyViolationRaisesEngineCodeAndKeepsTheEdit)
{
    TDeskTable t(*conn_);
    t.TableName = "Wares";
    t.Open();
    const struct {
        const char* name;
        bool insert;
        int code;
    } rows[] = {{"insert of an existing key", true, 20}, {"edit onto an existing key", false, 30}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        t.First();
        if (row.insert)
            t.Insert();
        else
            t.Edit();
        t.FieldByName("Code").SetAsInteger(row.code);
        try {
            t.Post();
            ADD_FAILURE() << "posted";
        } catch (const db::EDBEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), db::kDeskKeyViolation);
        }
        EXPECT_EQ(t.State(), row.insert ? db::TDataSetState::dsInsert : db::TDataSetState::dsEdit);
        t.Cancel();
    }
    EXPECT_EQ(conn_->Query("SELECT * FROM Wares").Rows.size(), 4u);
}

TEST_F(DeskTableTest, AutoincTableAssignsKeys)
{
    DeskSql::Execute(*conn_, "CREATE TABLE Checks (Id AUTOINC, Total MONEY, PRIMARY KEY (Id))");
    TDeskTable t(*conn_);
    t.TableName = "Checks";
    t.Open();
    EXPECT_EQ(t.FieldByName("Id").DataType(), db::TFieldType::ftAutoInc);
    for (double total : {10.0, 20.0}) {
        t.Append();
        t.FieldByName("Total").SetAsFloat(total);
        t.Post();
    }
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 2);
    EXPECT_EQ(rtl::VarToInt(conn_->Query("SELECT max(Id) FROM Checks").Rows[0][0]), 2);
    t.Edit();
    EXPECT_THROW(t.FieldByName("Id").SetAsInteger(7), db::EDatabaseError);
    t.Cancel();
}

TEST_F(DeskTableTest, DetailFollowsMasterOnIndexFields)
{
    DeskSql::Execute(*conn_, "CREATE TABLE Lines (Ware INTEGER, Line INTEGER, Qty FLOAT, PRIMARY KEY (Ware, Line))");
    for (auto [w, l] : {std::pair{10, 1}, {10, 2}, {20, 1}, {40, 1}, {40, 2}, {40, 3}})
        conn_->Exec("INSERT INTO Lines VALUES (?, ?, 1)", {Variant(w), Variant(l)});
    TDeskTable master(*conn_);
    master.TableName = "Wares";
    master.Open();
    db::TDataSource source(&master);
    TDeskTable detail(*conn_);
    detail.TableName = "Lines";
    detail.SetMasterSource(&source);
    detail.SetMasterFields("Code");
    detail.Open();
    const struct {
        const char* name;
        int code;
        int lines;
    } rows[] = {{"two lines", 10, 2}, {"one line", 20, 1}, {"no lines", 30, 0}, {"three lines", 40, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(master.FindKey({Variant(row.code)}));
        EXPECT_EQ(detail.RecordCount(), row.lines);
        detail.First();
        while (!detail.Eof()) {
            EXPECT_EQ(detail.FieldByName("Ware").AsInteger(), row.code);
            detail.Next();
        }
    }
    EXPECT_EQ(detail.GetDataSource(), &source);
}

}  // namespace
