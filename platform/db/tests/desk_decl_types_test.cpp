/*
 * Follows a declared column type from the table to a typed value: a query reports the type,
 * TDeskTable maps it to a field type and size, and FromStored turns the stored value into that
 * type. Only the first test needs a database; the others call the static conversions directly.
 */
#include <gtest/gtest.h>

#include "platform/db/desk_sql.h"
#include "platform/db/desk_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace {

using db::TFieldType;
using rtl::Variant;

TEST(DeskDeclTypes, ResultsCarryTheDeclaredTypes)
{
    const std::string dir = os::testing::FreshTestFolder("desk_decl_types");
    db::TSqliteDeskConnection c(dir + "/station.db3");
    db::DeskSql::Execute(c, "CREATE TABLE T (Code INTEGER, Name CHAR(12), Price MONEY, PRIMARY KEY (Code))");
    // The subquery and alias must not hide the declaration, while an expression such as Code + 1
    // has none and gives an empty string. MONEY comes back as MONEY REAL, the form the translator
    // writes.
    db::TDeskRows r = c.Query("SELECT t.Name, Code + 1, Price FROM (SELECT * FROM T) t");
    EXPECT_EQ(r.DeclTypes, (std::vector<std::string>{"CHAR(12)", "", "MONEY REAL"}));
}

TEST(DeskDeclTypes, DeclaredTypesMapToFieldTypes)
{
    struct Row {
        const char* declared;
        TFieldType type;
        int size;
    } rows[] = {
        {"CHAR(12)", TFieldType::ftString, 12},     {"char", TFieldType::ftString, 255},
        {"MONEY REAL", TFieldType::ftCurrency, 0}, {"INTEGER", TFieldType::ftInteger, 0},
        {"SMALLINT", TFieldType::ftSmallint, 0},   {"BOOLEAN", TFieldType::ftBoolean, 0},
        {"DATE", TFieldType::ftDate, 0},           {"TIME", TFieldType::ftTime, 0},
        {"TIMESTAMP", TFieldType::ftDateTime, 0},  {"MEMO TEXT", TFieldType::ftMemo, 0},
        {"BLOB", TFieldType::ftBlob, 0},           {"FLOAT", TFieldType::ftFloat, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.declared);
        // Starts at a value no row expects, so the call must set the size even when it is 0. A
        // char without a length gets 255.
        int size = -1;
        EXPECT_EQ(db::TDeskTable::FieldTypeOfDeclared(r.declared, size), r.type);
        EXPECT_EQ(size, r.size);
    }
}

TEST(DeskDeclTypes, StoredValuesComeBackTyped)
{
    EXPECT_DOUBLE_EQ(
        rtl::VarToDateTime(db::TDeskTable::FromStored(TFieldType::ftDate, Variant(std::string("2024-02-01")), "D"))
            .Value(),
        rtl::EncodeDate(2024, 2, 1).Value());
    // Booleans are stored as integers, so 1 reads as true; null stays null for a typed column, and
    // a date text not in stored form throws instead of being guessed at.
    EXPECT_TRUE(db::TDeskTable::FromStored(TFieldType::ftBoolean, Variant(1LL), "B").BoolValue());
    EXPECT_TRUE(db::TDeskTable::FromStored(TFieldType::ftDate, Variant::Null(), "D").IsNull());
    EXPECT_THROW(db::TDeskTable::FromStored(TFieldType::ftDate, Variant(std::string("01/02")), "D"), rtl::Exception);
}

}  // namespace
