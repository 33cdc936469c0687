// The desktop table's cases, run over every connection the station uses:
// its own SQLite file (the main computer) and the SQLite server (the other
// workstations). An executable instantiates the suite with a backend that
// provides the connections:
//
//   struct Backend {
//       void Start(const std::string& folder);   // before the first Open
//       std::unique_ptr<db::IDeskConnection> Open();  // "station.db3" there
//       void Stop();
//   };
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, DeskTableCases, Backend);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/db/desk_connection.h"
#include "platform/db/desk_sql.h"
#include "platform/db/desk_table.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace db::testing {

using db::DeskSql;
using db::TDeskTable;
using rtl::Variant;

template <class Backend>
class DeskTableCases : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string folder = os::testing::FreshTestFolder(
            std::string("desk_cases_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        backend_.Start(folder);
        conn_ = backend_.Open();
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
    void TearDown() override
    {
        conn_.reset();
        backend_.Stop();
    }

    std::unique_ptr<db::IDeskConnection> OpenAnother() { return backend_.Open(); }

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

    Backend backend_;
    std::unique_ptr<db::IDeskConnection> conn_;
};

TYPED_TEST_SUITE_P(DeskTableCases);

TYPED_TEST_P(DeskTableCases, OpensInKeyOrderWithDeclaredTypes)
{
    TDeskTable t(*this->conn_);
    t.TableName = "wares";
    t.Open();
    EXPECT_EQ(t.FieldByName("Code").DataType(), db::TFieldType::ftInteger);
    EXPECT_EQ(t.FieldByName("Name").DataType(), db::TFieldType::ftString);
    EXPECT_EQ(t.FieldByName("Name").Size(), 20);
    EXPECT_EQ(t.FieldByName("Price").DataType(), db::TFieldType::ftCurrency);
    EXPECT_EQ(t.FieldByName("Sold").DataType(), db::TFieldType::ftDate);
    EXPECT_EQ(t.RecordCount(), 4);
    EXPECT_EQ(this->Names(t), (std::vector<std::string>{"Бензин", "Ёлка", "Жвачка", "Еда"}));
    EXPECT_TRUE(t.Exists());
    TDeskTable missing(*this->conn_);
    missing.TableName = "Nothing";
    EXPECT_FALSE(missing.Exists());
    try {
        missing.Open();
        ADD_FAILURE();
    } catch (const db::EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), 10024);
    }
}

TYPED_TEST_P(DeskTableCases, IndexByNameOrFieldsUsesRussianOrder)
{
    TDeskTable t(*this->conn_);
    t.TableName = "Wares";
    t.SetIndexName("ByName");
    t.Open();
    EXPECT_EQ(this->Names(t), (std::vector<std::string>{"Бензин", "Еда", "Ёлка", "Жвачка"}));
    t.SetIndexFieldNames("Price");
    EXPECT_EQ(this->Names(t), (std::vector<std::string>{"Жвачка", "Бензин", "Еда", "Ёлка"}));
    t.SetIndexName("");
    EXPECT_EQ(this->Names(t), (std::vector<std::string>{"Бензин", "Ёлка", "Жвачка", "Еда"}));
    EXPECT_THROW(t.SetIndexName("NoSuch"), db::EDatabaseError);
}

TYPED_TEST_P(DeskTableCases, FindKeyAndFindNearest)
{
    TDeskTable t(*this->conn_);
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

TYPED_TEST_P(DeskTableCases, SetRangeLimitsTheView)
{
    TDeskTable t(*this->conn_);
    t.TableName = "Wares";
    t.Open();
    t.SetRange({Variant(15)}, {Variant(30)});
    EXPECT_EQ(this->Names(t), (std::vector<std::string>{"Ёлка", "Жвачка"}));
    EXPECT_FALSE(t.FindKey({Variant(10)}));
    t.SetRange({Variant(25)}, {});
    EXPECT_EQ(this->Names(t), (std::vector<std::string>{"Жвачка", "Еда"}));
    t.CancelRange();
    EXPECT_EQ(t.RecordCount(), 4);
}

TYPED_TEST_P(DeskTableCases, LiveEditingWritesAtOnce)
{
    TDeskTable t(*this->conn_);
    t.TableName = "Wares";
    t.Open();
    ASSERT_TRUE(t.FindKey({Variant(10)}));
    t.Edit();
    t.FieldByName("Price").SetAsFloat(51.5);
    t.FieldByName("Sold").SetAsDateTime(rtl::EncodeDate(2024, 5, 6));
    t.Post();
    auto r = this->conn_->Query("SELECT Price, Sold FROM Wares WHERE Code = 10");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(r.Rows[0][0]), 51.5);
    EXPECT_EQ(rtl::VarToStr(r.Rows[0][1]), "2024-05-06");
    EXPECT_EQ(t.FieldByName("Sold").AsDateTime().Value(), rtl::EncodeDate(2024, 5, 6).Value());

    t.Append();
    t.FieldByName("Code").SetAsInteger(5);
    t.FieldByName("Name").SetAsString("Масло");
    t.Post();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Масло");
    EXPECT_EQ(t.RecNo(), 1);  // key order
    EXPECT_EQ(this->conn_->Query("SELECT Name FROM Wares WHERE Code = 5").Rows.size(), 1u);

    // Changing the key moves the row.
    t.Edit();
    t.FieldByName("Code").SetAsInteger(50);
    t.Post();
    EXPECT_EQ(t.RecNo(), 5);
    EXPECT_TRUE(this->conn_->Query("SELECT 1 FROM Wares WHERE Code = 5").Rows.empty());

    t.Delete();
    EXPECT_TRUE(this->conn_->Query("SELECT 1 FROM Wares WHERE Code = 50").Rows.empty());
    EXPECT_EQ(t.RecordCount(), 4);

    // Another connection's commit shows after Refresh.
    auto other = this->OpenAnother();
    other->Exec("INSERT INTO Wares (Code, Name) VALUES (1, 'Вода')");
    t.Refresh();
    EXPECT_EQ(t.RecordCount(), 5);
}

TYPED_TEST_P(DeskTableCases, KeyViolationRaisesEngineCodeAndKeepsTheEdit)
{
    TDeskTable t(*this->conn_);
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
    EXPECT_EQ(this->conn_->Query("SELECT * FROM Wares").Rows.size(), 4u);
}

TYPED_TEST_P(DeskTableCases, AutoincTableAssignsKeys)
{
    DeskSql::Execute(*this->conn_, "CREATE TABLE Checks (Id AUTOINC, Total MONEY, PRIMARY KEY (Id))");
    TDeskTable t(*this->conn_);
    t.TableName = "Checks";
    t.Open();
    EXPECT_EQ(t.FieldByName("Id").DataType(), db::TFieldType::ftAutoInc);
    for (double total : {10.0, 20.0}) {
        t.Append();
        t.FieldByName("Total").SetAsFloat(total);
        t.Post();
    }
    EXPECT_EQ(t.FieldByName("Id").AsInteger(), 2);
    EXPECT_EQ(rtl::VarToInt(this->conn_->Query("SELECT max(Id) FROM Checks").Rows[0][0]), 2);
    t.Edit();
    EXPECT_THROW(t.FieldByName("Id").SetAsInteger(7), db::EDatabaseError);
    t.Cancel();
}

TYPED_TEST_P(DeskTableCases, DetailFollowsMasterOnIndexFields)
{
    DeskSql::Execute(*this->conn_, "CREATE TABLE Lines (Ware INTEGER, Line INTEGER, Qty FLOAT, PRIMARY KEY (Ware, Line))");
    for (auto [w, l] : {std::pair{10, 1}, {10, 2}, {20, 1}, {40, 1}, {40, 2}, {40, 3}})
        this->conn_->Exec("INSERT INTO Lines VALUES (?, ?, 1)", {Variant(w), Variant(l)});
    TDeskTable master(*this->conn_);
    master.TableName = "Wares";
    master.Open();
    db::TDataSource source(&master);
    TDeskTable detail(*this->conn_);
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
    // A new line belongs to the master's ware before the handler sees it.
    int seen = 0;
    detail.OnNewRecord = [&](db::TDataSet& d) { seen = d.FieldByName("Ware").AsInteger(); };
    ASSERT_TRUE(master.FindKey({Variant(20)}));
    detail.Append();
    EXPECT_EQ(seen, 20);
    detail.FieldByName("Line").SetAsInteger(2);
    detail.Post();
    EXPECT_EQ(detail.RecordCount(), 2);
}

TYPED_TEST_P(DeskTableCases, CachedUpdatesStayInMemoryUntilApplied)
{
    TDeskTable t(*this->conn_);
    t.TableName = "Wares";
    t.Open();
    auto stored = [this](int code) {
        return rtl::VarToDouble(this->conn_->Query("SELECT Price FROM Wares WHERE Code = ?", {Variant(code)}).Rows[0][0]);
    };
    auto edit = [&t](int code, double price) {
        ASSERT_TRUE(t.FindKey({Variant(code)}));
        t.Edit();
        t.FieldByName("Price").SetAsFloat(price);
        t.Post();
    };
    t.SetCachedUpdates(true);
    edit(10, 60);
    edit(20, 950);
    EXPECT_TRUE(t.UpdatesPending());
    EXPECT_DOUBLE_EQ(stored(10), 50.25) << "nothing written yet";
    t.Refresh();
    ASSERT_TRUE(t.FindKey({Variant(10)}));
    EXPECT_DOUBLE_EQ(t.FieldByName("Price").AsFloat(), 60) << "a refresh keeps the edits";
    t.Append();
    t.FieldByName("Code").SetAsInteger(5);
    EXPECT_THROW(t.Post(), EDatabaseError) << "edits only";
    t.Cancel();
    EXPECT_TRUE(this->conn_->Query("SELECT 1 FROM Wares WHERE Code = 5").Rows.empty());

    t.CancelUpdates();
    ASSERT_TRUE(t.FindKey({Variant(10)}));
    EXPECT_DOUBLE_EQ(t.FieldByName("Price").AsFloat(), 50.25);
    EXPECT_FALSE(t.UpdatesPending());

    edit(10, 61);
    edit(30, 16);
    // A row another connection deleted meanwhile fails the whole apply.
    auto other = this->OpenAnother();
    other->Exec("DELETE FROM Wares WHERE Code = 30");
    EXPECT_ANY_THROW(t.ApplyUpdates());
    EXPECT_DOUBLE_EQ(stored(10), 50.25) << "all or nothing";
    EXPECT_TRUE(t.UpdatesPending());
    other->Exec("INSERT INTO Wares (Code, Name, Price) VALUES (30, 'Жвачка', 15)");
    t.ApplyUpdates();
    EXPECT_DOUBLE_EQ(stored(10), 61);
    EXPECT_DOUBLE_EQ(stored(30), 16);
    EXPECT_FALSE(t.UpdatesPending());

    edit(40, 130);
    t.SetCachedUpdates(false);
    EXPECT_DOUBLE_EQ(stored(40), 120) << "leaving cached updates drops what is pending";
    edit(40, 125);
    EXPECT_DOUBLE_EQ(stored(40), 125) << "live again";
}

REGISTER_TYPED_TEST_SUITE_P(DeskTableCases, OpensInKeyOrderWithDeclaredTypes, IndexByNameOrFieldsUsesRussianOrder, FindKeyAndFindNearest, SetRangeLimitsTheView, LiveEditingWritesAtOnce, KeyViolationRaisesEngineCodeAndKeepsTheEdit, AutoincTableAssignsKeys, DetailFollowsMasterOnIndexFields, CachedUpdatesStayInMemoryUntilApplied);

}  // namespace db::testing
