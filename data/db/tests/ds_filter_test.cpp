/*
 * Checks the real filter expressions on memory tables: filtering, deleting by condition, and
 * telling whether an expression reads data fields only. The expression factory is shared by all
 * tables, so the filter test installs it for its own scope, while the last test builds expressions
 * directly.
 */
#include "data/db/ds_filter.h"

#include <gtest/gtest.h>

#include "platform/db/field.h"

namespace data {
namespace {

using rtl::Variant;

// Clears the factory on the way out, so later tests in the program start without an expression
// language.
struct Installed {
    Installed() { InstallMemTableFilterExpressions(); }
    ~Installed() { SetFilterExpressionFactory(nullptr); }
};

// Gives Ids 1 to 4 with Qty 0, 1.5, 3 and 4.5; the third Name stays null.
void Fill(TMemTable& t)
{
    t.AddField("Id", db::TFieldType::ftInteger);
    t.AddField("Name", db::TFieldType::ftString, 10);
    t.AddField("Qty", db::TFieldType::ftFloat);
    t.Open();
    const char* names[] = {"a", "b", nullptr, "d"};
    for (int i = 0; i < 4; ++i) {
        t.Append();
        t.FieldByName("Id").SetAsInteger(i + 1);
        if (names[i]) t.FieldByName("Name").SetAsString(names[i]);
        t.FieldByName("Qty").SetAsFloat(i * 1.5);
        t.Post();
    }
}

// Collects the visible rows and leaves the cursor at the end.
std::vector<int> Ids(TMemTable& t)
{
    std::vector<int> ids;
    t.First();
    while (!t.Eof()) {
        ids.push_back(t.FieldByName("Id").AsInteger());
        t.Next();
    }
    return ids;
}

TEST(DataSetFilter, FiltersMemTablesByExpression)
{
    Installed on;
    TMemTable t;
    Fill(t);
    struct Row {
        const char* name;
        const char* filter;
        std::vector<int> ids;
    };
    const Row rows[] = {
        {"integer compare", "Id > 2", {3, 4}},
        {"text compare", "Name = 'b'", {2}},
        {"float and integer", "Qty >= 3 and Id < 4", {3}},
        {"null text is null, not empty", "Name = ''", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        t.SetFilterText(row.filter);
        t.SetFiltered(true);
        EXPECT_EQ(Ids(t), row.ids);
        t.SetFiltered(false);
    }
    // Works with filtering switched off; Id 4 goes.
    EXPECT_EQ(t.DeleteMatching("Id > ?", {Variant(3)}), 1);
    EXPECT_EQ(Ids(t), (std::vector<int>{1, 2, 3}));
}

TEST(DataSetFilter, DataFieldsMark)
{
    TMemTable t;
    t.AddField("Id", db::TFieldType::ftInteger);
    t.CreateField("Calc", db::TFieldType::ftInteger, 0, db::TFieldKind::fkCalculated);
    t.Open();
    TMemTableFilterExpression onData(t, "Id > 1");
    EXPECT_TRUE(onData.DataFieldsOnly());
    TMemTableFilterExpression onCalc(t, "Calc > 1");
    EXPECT_FALSE(onCalc.DataFieldsOnly());
}

}  // namespace
}  // namespace data
