/*
 * Checks the helpers that write values as SQL literals and the one that copies a row between data
 * sets by field name. The literal tests compare exact text; the copy tests use two in-memory
 * tables, where the source stands on a posted row and the target has to be in an editing state.
 */
#include "data/firebird/ib_sql_text.h"

#include <gtest/gtest.h>

#include "data/db/mem_table.h"
#include "platform/rtl/datetime.h"

namespace data {
namespace {

TEST(IbSqlText, Literals)
{
    // The empty string is the only text the flag affects. Two quotes as input become six: each is
    // doubled, and one more pair encloses them.
    struct Row {
        const char* name;
        std::string text;
        bool nullForEmpty;
        const char* literal;
    } rows[] = {
        {"inner quote doubled", "O'Brien", false, "'O''Brien'"},
        {"empty as NULL", "", true, "NULL"},
        {"empty as two quotes", "", false, "''"},
        {"Cyrillic kept", "Ёлка", true, "'Ёлка'"},
        {"only quotes", "''", true, "''''''"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.literal, SqlStringLiteral(r.text, r.nullForEmpty));
    }
}

TEST(IbSqlText, DateTimes)
{
    const rtl::TDateTime t = rtl::EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ("'2024-01-02 03:04:05.006'", DateTimeToSQL(t, true));
    EXPECT_EQ("'2024-01-02 03:04:05'", DateTimeToSQL(t, false));
    // The two overloads take the same arguments in opposite order, and both must give the same
    // literal.
    EXPECT_EQ(DateTimeToSQL(true, t), DateTimeToSQL(t, true)) << "one literal rule";
}

TEST(IbSqlText, AssignFieldValuesCopiesSameNamedFields)
{
    TMemTable source, target;
    source.AddField("Id", db::TFieldType::ftInteger);
    source.AddField("Name", db::TFieldType::ftString, 20);
    source.AddField("OnlyInSource", db::TFieldType::ftInteger);
    // The fields differ from the source in order and in case, so a copy by position or by exact
    // name would fail.
    target.AddField("NAME", db::TFieldType::ftString, 20);
    target.AddField("ID", db::TFieldType::ftInteger);
    target.AddField("OnlyInTarget", db::TFieldType::ftInteger);
    source.Open();
    target.Open();
    source.Append();
    source.FieldByName("Id").SetAsInteger(7);
    source.FieldByName("Name").SetAsString("Бензин");
    source.FieldByName("OnlyInSource").SetAsInteger(1);
    source.Post();
    target.Append();
    target.FieldByName("OnlyInTarget").SetAsInteger(9);
    // Fills the row being appended but does not post it; that remains with the caller.
    AssignFieldValues(source, target);
    target.Post();
    EXPECT_EQ(7, target.FieldByName("ID").AsInteger());
    EXPECT_EQ("Бензин", target.FieldByName("NAME").AsString());
    EXPECT_EQ(9, target.FieldByName("OnlyInTarget").AsInteger()) << "fields without a source stay";
}

TEST(IbSqlText, AssignFieldValuesNeedsAnEditingTarget)
{
    TMemTable source, target;
    source.AddField("Id", db::TFieldType::ftInteger);
    target.AddField("Id", db::TFieldType::ftInteger);
    source.Open();
    target.Open();
    source.Append();
    source.FieldByName("Id").SetAsInteger(1);
    source.Post();
    // The target is open but neither Append nor Edit was called, so the copy must fail even though
    // the field names match.
    EXPECT_THROW(AssignFieldValues(source, target), db::EDatabaseError);
}

}  // namespace
}  // namespace data
