#include <gtest/gtest.h>

#include "platform/db/desk_sql.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace {

using db::TDeskTable;
using rtl::Variant;

// A stand-in for the expression language: "<field> > <number>" only, so
// the seam is tested without the layers above.
class GreaterThan : public db::IDeskFilter {
public:
    GreaterThan(db::TDataSet& table, const std::string& text) : table_(table)
    {
        auto parts = rtl::text::Split(text, '>');
        if (parts.size() != 2)
            throw db::EDatabaseError("Неверный фильтр: " + text);
        field_ = rtl::text::Trim(parts[0]);
        limit_ = std::stod(rtl::text::Trim(parts[1]));
        table_.FieldByName(field_);
    }
    bool Accepts() override
    {
        ++calls;
        return table_.FieldByName(field_).AsFloat() > limit_;
    }
    static inline int calls = 0;

private:
    db::TDataSet& table_;
    std::string field_;
    double limit_ = 0;
};

class DeskTableFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        conn_ = std::make_unique<db::TSqliteDeskConnection>(dir_ + "/station.db3");
        db::DeskSql::Execute(*conn_, "CREATE TABLE Wares (Code INTEGER, Price MONEY, PRIMARY KEY (Code))");
        for (int code = 1; code <= 5; ++code)
            conn_->Exec("INSERT INTO Wares VALUES (?, ?)", {Variant(code), Variant(code * 10.0)});
        db::SetDeskFilterFactory([](db::TDataSet& t, const std::string& text) -> std::unique_ptr<db::IDeskFilter> {
            return std::make_unique<GreaterThan>(t, text);
        });
    }
    void TearDown() override { db::SetDeskFilterFactory({}); }

    std::vector<int> Codes(TDeskTable& t)
    {
        std::vector<int> out;
        for (t.First(); !t.Eof(); t.Next())
            out.push_back(t.FieldByName("Code").AsInteger());
        return out;
    }

    std::string dir_;
    std::unique_ptr<db::TSqliteDeskConnection> conn_;
};

TEST_F(DeskTableFilterTest, FilterTextAndHandlerBothApply)
{
    TDeskTable t(*conn_);
    t.TableName = "Wares";
    t.SetFilterText("Price > 25");  // set before opening: applies once filtered
    t.Open();
    EXPECT_EQ(Codes(t), (std::vector<int>{1, 2, 3, 4, 5}));
    t.SetFiltered(true);
    EXPECT_EQ(t.FieldByName("Code").AsInteger(), 3);  // the set moved to its first visible record
    EXPECT_EQ(Codes(t), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_FALSE(t.IsSequenced());
    t.SetOnFilterRecord([](db::TDataSet& ds, bool& accept) { accept = ds.FieldByName("Code").AsInteger() != 4; });
    EXPECT_EQ(Codes(t), (std::vector<int>{3, 5}));
    t.SetFilterText("");
    EXPECT_EQ(Codes(t), (std::vector<int>{1, 2, 3, 5}));
    t.SetOnFilterRecord(nullptr);
    EXPECT_EQ(Codes(t), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST_F(DeskTableFilterTest, BadTextsAndAMissingCompiler)
{
    TDeskTable t(*conn_);
    t.TableName = "Wares";
    t.Open();
    t.SetFilterText("Price > 35");
    t.SetFiltered(true);
    EXPECT_THROW(t.SetFilterText("Price"), db::EDatabaseError);
    EXPECT_THROW(t.SetFilterText("Color > 1"), db::EDatabaseError);
    EXPECT_EQ(t.Filter(), "Price > 35");
    EXPECT_EQ(Codes(t), (std::vector<int>{4, 5}));
    // Editing a visible record keeps working under the filter.
    t.First();
    t.Edit();
    t.FieldByName("Price").SetAsFloat(99);
    t.Post();
    EXPECT_EQ(Codes(t), (std::vector<int>{4, 5}));

    db::SetDeskFilterFactory({});
    EXPECT_FALSE(db::HasDeskFilterFactory());
    EXPECT_THROW(t.SetFilterText("Price > 1"), db::EDatabaseError);
}

}  // namespace
