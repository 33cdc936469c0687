// Iterators over dynamic tables, filtering iterators and Select.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/expr/expr_errors.h"
#include "core/expr/table_expression.h"
#include "core/values/dynamic_table.h"
#include "core/values/tests/values_test_util.h"
#include "platform/rtl/variant_convert.h"

namespace core {
namespace {

using testing::ErrorOf;

// Id 0 .. n-1 and Name "r<id>".
IntfPtr<ITable> Rows(int n)
{
    IntfPtr<ITable> table = NewTable({"Id", "Name"});
    for (int i = 0; i < n; ++i) table->AddSeq({Variant(i), Variant("r" + std::to_string(i))});
    return table;
}

TEST(TableIterator, Navigation)
{
    IntfPtr<ITable> table = Rows(3);
    IntfPtr<ITableIterator> it = table->Iterator();
    EXPECT_EQ(it->RowIndex(), -1);
    EXPECT_EQ(ErrorOf([&] { it->Get("Id"); }), "invalid row index -1") << "no row before the first Next";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(it->Next());
        EXPECT_EQ(it->RowIndex(), i);
        EXPECT_EQ(rtl::VarToInt(it->Get("id")), i);
    }
    EXPECT_FALSE(it->Next());
    EXPECT_EQ(it->RowIndex(), 2);
    it->First();
    EXPECT_FALSE(it->Prior());
    EXPECT_EQ(it->RowIndex(), -1);
    it->MoveBy(10);
    EXPECT_EQ(it->RowIndex(), 2);
    it->MoveBy(-10);
    EXPECT_EQ(it->RowIndex(), -1);
    EXPECT_TRUE(it->Last());
    EXPECT_EQ(it->RowIndex(), 2);
    it->BeforeFirst();
    EXPECT_EQ(it->RowIndex(), -1);
    EXPECT_EQ(ErrorOf([&] { it->Put("Name", Variant("x")); }), "invalid row index -1");
}

TEST(TableIterator, EmptyTable)
{
    IntfPtr<ITable> table = Rows(0);
    IntfPtr<ITableIterator> it = table->Iterator();
    EXPECT_FALSE(it->First());
    EXPECT_EQ(it->RowIndex(), -1);
    EXPECT_FALSE(it->Last());
    EXPECT_EQ(it->RowIndex(), -1);
    EXPECT_FALSE(it->Next());
}

TEST(TableIterator, InsertRowMovesOntoTheNewRow)
{
    IntfPtr<ITable> table = Rows(2);
    IntfPtr<ITableIterator> it = table->Iterator();
    it->InsertRow();
    EXPECT_EQ(it->RowIndex(), 0);
    EXPECT_EQ(table->Count(), 3);
    EXPECT_TRUE(it->Get("Id").IsEmpty());
    it->Last();
    it->InsertRow();
    EXPECT_EQ(it->RowIndex(), 3) << "on the last row it appends";
    EXPECT_EQ(table->Count(), 4);
}

TEST(TableIterator, SequenceIterator)
{
    IntfPtr<ITable> table = Rows(2);
    IntfPtr<ITableSeqIterator> it = table->SeqIterator();
    EXPECT_TRUE(it->Next());
    EXPECT_EQ(rtl::VarToStr(it->Get(1)), "r0");
    EXPECT_EQ(it->Count(), 2);
    EXPECT_EQ(ErrorOf([&] { it->Add(Variant(1)); }),
              "invalid function \"TTableSeqIterator.Add\" for table row sequence");
    EXPECT_EQ(ErrorOf([&] { it->RemoveIndex(0); }),
              "invalid function \"TTableSeqIterator.RemoveIndex\" for table row sequence");
    // Both iterator kinds answer to their shared identifier with their own form.
    EXPECT_EQ(rtl::Supports<ITableSeqIterator>(it).Get(), it.Get());
    IntfPtr<ITableIterator> map = table->Iterator();
    EXPECT_EQ(rtl::Supports<ITableIterator>(map).Get(), map.Get());
    EXPECT_TRUE(rtl::Supports<IMap>(map));
}

// Every test here may filter: the expression language is installed once for
// the executable, as a program does at start-up.
class TableExpressionsInstalled : public ::testing::Environment {
public:
    void SetUp() override { InstallTableExpressions(); }
};
[[maybe_unused]] ::testing::Environment* const gTableExpressions =
    ::testing::AddGlobalTestEnvironment(new TableExpressionsInstalled);

// Conditions come from the expression language, which the program installs;
// without it a filter is refused rather than matching everything.
TEST(TableIterator, ConditionsNeedTheExpressionLanguage)
{
    IntfPtr<ITable> table = Rows(3);
    SetTableConditionCompiler(nullptr);
    EXPECT_THROW(table->Filter("ID = 1"), EInvalidOperation);
    EXPECT_THROW(table->Select(std::vector<std::string>{}, "TRUE"), EInvalidOperation);
    InstallTableExpressions();
    EXPECT_EQ(table->Select(std::vector<std::string>{}, "ID = 1")->Count(), 1);
}

TEST(TableIterator, FilteringIterator)
{
    IntfPtr<ITable> table = Rows(5);
    IntfPtr<ITableIterator> it = table->Filter("ID = 1 OR id = 3");
    EXPECT_TRUE(it->Next());
    EXPECT_EQ(it->RowIndex(), 1);
    EXPECT_TRUE(it->Next());
    EXPECT_EQ(it->RowIndex(), 3);
    EXPECT_FALSE(it->Next());
    EXPECT_EQ(it->RowIndex(), 4);
    EXPECT_TRUE(it->Prior());
    EXPECT_EQ(it->RowIndex(), 3);
    EXPECT_TRUE(it->First());
    EXPECT_EQ(it->RowIndex(), 0) << "First does not consult the condition";
    it->MoveBy(-1);
    EXPECT_EQ(it->RowIndex(), 0) << "a filtering MoveBy backwards does nothing";
    it->MoveBy(2);
    EXPECT_EQ(it->RowIndex(), 3);
    EXPECT_TRUE(it->Prior());
    EXPECT_EQ(it->RowIndex(), 1);
    EXPECT_FALSE(it->Prior());
    EXPECT_EQ(it->RowIndex(), -1);
}

TEST(TableIterator, FilterErrors)
{
    IntfPtr<ITable> table = NewTable({"Id", "Extra"});
    table->AddSeq({Variant(1), Variant()});
    table->AddSeq({Variant(2), Variant(NewMap())});
    EXPECT_EQ(ErrorOf<EParseError>([&] { table->Filter("Id >"); }), "неожиданное завершение выражения");
    IntfPtr<ITableIterator> it = table->Filter("Extra IS NULL");
    EXPECT_TRUE(it->Next());
    EXPECT_EQ(ErrorOf([&] { it->Next(); }), "unsupported variant type 13");
    EXPECT_EQ(it->RowIndex(), 1) << "the position stays on the row being tested";
    IntfPtr<ITableIterator> nulls = table->Filter("NULL");
    EXPECT_EQ(ErrorOf([&] { nulls->Next(); }), "не удалось привести типы операндов");
}

TEST(TableSelect, Cases)
{
    struct Case {
        const char* name;
        std::vector<std::string> columns;
        const char* condition;
        int tableRows;
        std::string result;  // columns, then rows
    };
    const Case cases[] = {
        {"all columns, all rows", {}, "TRUE", 3, "Id,Name|0,r0|1,r1|2,r2"},
        {"chosen columns in order", {"Name", "Id"}, "Id >= 1", 3, "Name,Id|r1,1|r2,2"},
        {"a column twice", {"id", "ID"}, "Id = 2", 3, "id,ID|2,2"},
        {"LIKE on Cyrillic text", {"Name"}, "Name LIKE 'r_'", 3, "Name|r0|r1|r2"},
        // Texts are read from the cells in place.
        {"a text field made into new text", {"Id"}, "Name + 'x' = 'r1x'", 3, "Id|1"},
        {"a text field between two texts", {"Name"}, "Name > 'r0' AND Name < 'r2'", 3, "Name|r1"},
        {"a text field read twice in one run", {"Id"}, "Name = Name AND Name + Name = 'r2r2'", 3, "Id|2"},
        {"no rows: no evaluation, even of an empty condition", {"Name"}, "", 0, "Name"},
        {"empty condition on rows is NULL", {}, "", 2, "!не удалось привести типы операндов"},
        {"unknown column before anything", {"Id", "Nope"}, "Id >", 3, "!ITable.Select: unknown column name Nope"},
        {"condition that does not compile", {}, "Id >", 3, "!неожиданное завершение выражения"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntfPtr<ITable> table = Rows(c.tableRows);
        std::string got;
        try {
            IntfPtr<ITable> result = table->Select(c.columns, c.condition);
            for (std::int32_t col = 0; col < result->ColCount(); ++col) {
                got += (col ? "," : "") + result->ColumnName(col);
            }
            for (std::int32_t r = 0; r < result->Count(); ++r) {
                got += "|";
                for (std::int32_t col = 0; col < result->ColCount(); ++col) {
                    got += (col ? "," : "") + rtl::VarToStr(result->GetValue(r, col));
                }
            }
        } catch (const rtl::Exception& e) {
            got = std::string("!") + e.what();
        }
        EXPECT_EQ(got, c.result);
    }
}

TEST(TableSelect, CopiesCells)
{
    IntfPtr<ITable> table = Rows(2);
    IntfPtr<ITable> copy = table->Select(std::vector<std::string>{}, "TRUE");
    copy->PutValue(0, "Name", Variant("changed"));
    EXPECT_EQ(rtl::VarToStr(table->GetValue(0, "Name")), "r0");
    EXPECT_EQ(copy->Count(), 2);
}

}  // namespace
}  // namespace core
