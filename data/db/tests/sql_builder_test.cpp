/*
 * Checks how values become SQL literals and how literals become whole statements. The literal
 * functions are tested alone first, then through the builder, which collects named values and
 * splits them into set, values and where parts according to a key list. FakeCommand sits on top
 * and records the SQL it is told to run, so the choice between insert and update can be seen
 * without a database. The last tests cover replacing an ORDER BY clause and converting GUIDs to
 * and from text.
 */
#include "data/db/sql_builder.h"

#include <gtest/gtest.h>

#include "platform/db/db_error.h"
#include "platform/rtl/format_settings.h"

namespace data {
namespace {

using rtl::Variant;

// Values no caller controls the SQL of: each must end up as one literal.
struct Hostile {
    const char* name;
    std::string text;
    std::string literal;
};

// Only the quote is changed: it is doubled, and one quote is put at each end. Two quotes therefore
// become four, plus the outer pair makes six. Backslashes and comment starters pass through
// unchanged, since inside a literal they are plain characters here.
const Hostile kHostile[] = {
    {"quote closes the literal", "x' OR '1'='1", "'x'' OR ''1''=''1'"},
    {"statement after a quote", "'; DROP TABLE Cards; --", "'''; DROP TABLE Cards; --'"},
    {"doubled quotes", "''", "''''''"},
    {"comment starter", "a -- b /* c", "'a -- b /* c'"},
    {"backslash before quote", "\\'", "'\\'''"},
    {"cyrillic with quote", "Д'Артаньян", "'Д''Артаньян'"},
};

TEST(SqlLiterals, StringLiteralHostileValues)
{
    for (const Hostile& row : kHostile) {
        SCOPED_TRACE(row.name);
        // The same expected literal is used for the direct call, the variant call and the builder
        // with narrow and wide text, so the paths cannot drift apart in their quoting.
        EXPECT_EQ(SqlStringLiteral(row.text, false), row.literal);
        EXPECT_EQ(SqlVariantLiteral(Variant(row.text), false, "x"), row.literal);
        TAbstractSqlStatementBuilder b;
        EXPECT_EQ(b.ValStr("T", Variant(row.text), false), row.literal);
        EXPECT_EQ(b.ValStr("T", Variant::WideStr(row.text), false), row.literal);
        b.SetValue("Name", Variant(row.text));
        b.SetValue("Id", Variant(1));
        EXPECT_EQ(b.InsertStatement("T"), "insert into T(Name, Id) values (" + row.literal + ", 1)");
        // Only Name is given as a key, so the Id value that was also set stays out of the
        // condition.
        EXPECT_EQ(b.DeleteStatement("T", "Name", ""), "delete from T WHERE (Name = " + row.literal + ")");
    }
}

TEST(SqlLiterals, Forms)
{
    struct Row {
        const char* name;
        std::string got, want;
    };
    const rtl::TDateTime when = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250);
    // The literals are computed while this table is built, so an unexpected exception ends the
    // test before a row name can be traced. Whole numbers given as floating point keep a decimal
    // part (2 gives 2.0), and small ones are written without an exponent. Null and empty variants
    // give NULL, but empty text stays '' unless the flag of SqlStringLiteral asks for NULL. The
    // flag of the variant and const functions chooses 1 over true for booleans. The text with a
    // zero character needs its explicit length, or it would end after the first letter.
    const Row rows[] = {
        {"string", SqlStringLiteral("O'Brien", false), "'O''Brien'"},
        {"empty as null", SqlStringLiteral("", true), "NULL"},
        {"empty as quotes", SqlStringLiteral("", false), "''"},
        {"zero character", SqlStringLiteral(std::string("a\0b", 3), false), "'a#0b'"},
        {"int", SqlIntLiteral(-42), "-42"},
        {"int64", SqlIntLiteral(9000000000LL), "9000000000"},
        {"bool true", SqlBoolLiteral(true), "true"},
        {"bool false", SqlBoolLiteral(false), "false"},
        {"num 1.5", SqlNumLiteral(1.5), "1.5"},
        {"num 2", SqlNumLiteral(2), "2.0"},
        {"num billionth", SqlNumLiteral(1e-9), "0.000000001"},
        {"num negative", SqlNumLiteral(-0.25), "-0.25"},
        {"b2i", std::to_string(b2i(true)) + std::to_string(b2i(false)), "10"},
        {"datetime ms", DateTimeToSQL(true, when), "'2024-03-05 14:07:09.250'"},
        {"datetime", DateTimeToSQL(false, when), "'2024-03-05 14:07:09'"},
        {"variant null", SqlVariantLiteral(Variant::Null(), false, "x"), "NULL"},
        {"variant empty", SqlVariantLiteral(Variant(), false, "x"), "NULL"},
        {"variant byte", SqlVariantLiteral(Variant(static_cast<unsigned char>(200)), false, "x"), "200"},
        {"variant int64", SqlVariantLiteral(Variant(-5LL), false, "x"), "-5"},
        {"variant double", SqlVariantLiteral(Variant(0.5), false, "x"), "0.5"},
        {"variant currency", SqlVariantLiteral(Variant(rtl::Currency::FromDouble(12.34)), false, "x"), "12.34"},
        {"variant date", SqlVariantLiteral(Variant(when), false, "x"), "'2024-03-05 14:07:09.250'"},
        {"variant empty text", SqlVariantLiteral(Variant(""), false, "x"), "''"},
        {"variant bool numeric", SqlVariantLiteral(Variant(true), true, "x"), "1"},
        {"variant bool words", SqlVariantLiteral(Variant(false), false, "x"), "false"},
        {"const int", SqlConstLiteral(core::TVarRec::OfInteger(7), false, "x"), "7"},
        {"const int64", SqlConstLiteral(core::TVarRec::OfInt64(-8), false, "x"), "-8"},
        {"const bool", SqlConstLiteral(core::TVarRec::OfBoolean(true), true, "x"), "1"},
        {"const char", SqlConstLiteral(core::TVarRec::OfChar(U'\''), false, "x"), "''''"},
        {"const text", SqlConstLiteral(core::TVarRec::OfAnsiString("it's"), false, "x"), "'it''s'"},
        {"const empty text", SqlConstLiteral(core::TVarRec::OfAnsiString(""), false, "x"), "''"},
        {"const extended", SqlConstLiteral(core::TVarRec::OfExtended(3.25), false, "x"), "3.25"},
        {"const currency",
         SqlConstLiteral(core::TVarRec::OfCurrency(rtl::Currency::FromDouble(1)), false, "x"), "1.0"},
        {"const variant null", SqlConstLiteral(core::TVarRec::OfVariant(Variant::Null()), false, "x"), "NULL"},
        {"const variant text", SqlConstLiteral(core::TVarRec::OfVariant(Variant("a'b")), false, "x"), "'a''b'"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.got, row.want);
    }
    // Pointers and arrays have no SQL form, so they raise an error instead of giving some text
    // that would end up in a statement.
    EXPECT_THROW(SqlConstLiteral(core::TVarRec::OfPointer(nullptr), false, "no literal"), db::EDatabaseError);
    EXPECT_THROW(SqlVariantLiteral(rtl::VarArrayOf({Variant(1)}), false, "no literal"), db::EDatabaseError);
}

TEST(SqlLiterals, NumbersIgnoreTheLocaleSeparator)
{
    // The test proves something only while the locale uses a comma. Written as 1,5 the number
    // would count as two values in a values list.
    ASSERT_EQ(rtl::DefaultFormatSettings().decimalSeparator, ",");
    EXPECT_EQ(SqlNumLiteral(1.5), "1.5");
    TAbstractSqlStatementBuilder b;
    EXPECT_EQ(b.ValStr("T", Variant(1.5), false), "1.5");
    EXPECT_EQ(b.ValStr("T", Variant(rtl::Currency::FromDouble(2.5)), false), "2.5");
}

TEST(SqlLiterals, NonFiniteNumbersHaveNoLiteral)
{
    // Their text ("NAN", "INF") would be read as a column name.
    EXPECT_THROW(SqlNumLiteral(std::numeric_limits<double>::quiet_NaN()), db::EDatabaseError);
    EXPECT_THROW(SqlNumLiteral(std::numeric_limits<double>::infinity()), db::EDatabaseError);
    TAbstractSqlStatementBuilder b;
    // The builder has to refuse such values as well, not only the function it is compared with.
    EXPECT_THROW(b.ValStr("T", Variant(std::numeric_limits<double>::infinity()), false), db::EDatabaseError);
}

TEST(SqlBuilder, Statements)
{
    TAbstractSqlStatementBuilder b;
    // With no fields set the result is an empty string, which a caller can test for, rather than a
    // statement with empty parentheses.
    EXPECT_EQ(b.InsertStatement("T"), "");
    b.SetValue("Code", Variant(7));
    b.SetValue("Qty", Variant(5));
    b.SetValue("code", Variant(8));  // replaces, keeps the first spelling
    EXPECT_EQ(b.GetFieldCount(), 2);
    EXPECT_EQ(b.GetFieldName(0), "Code");
    EXPECT_EQ(b.InsertStatement("T"), "insert into T(Code, Qty) values (8, 5)");

    std::string sql, cond;
    // The last argument turns assignment into addition: Qty = Qty + 5. The key field goes only
    // into the condition, which is also returned by itself for use in an existence test.
    b.UpdateStatementAndCondClause("T", "Code", sql, cond, true);
    EXPECT_EQ(sql, "update T set Qty = Qty + 5 where (Code = 8)");
    EXPECT_EQ(cond, "(Code = 8)");
    // The extra condition gets its own parentheses before it is joined with AND, so an OR inside
    // it could not loosen the key condition.
    b.UpdateStatement("T", "Code", sql, false, "Qty > 0");
    EXPECT_EQ(sql, "update T set Qty = 5 where (Code = 8) AND (Qty > 0)");
    // Without keys every field is assigned, Code included, and the extra condition alone limits
    // the rows.
    b.UpdateStatement("T", "", sql, false, "Qty > 0");
    EXPECT_EQ(sql, "update T set Code = 8, Qty = 5 WHERE Qty > 0");

    b.SetValue("Code", Variant::Null());
    // A null key must be tested with IS NULL, because a comparison with NULL by the equals sign is
    // not true for any row.
    EXPECT_EQ(b.KeyCondition("T", "Code"), "(Code IS NULL)");
    // For KeyCondition an empty key list means all fields, unlike UpdateStatement above, where it
    // means no key condition.
    EXPECT_EQ(b.KeyCondition("T", ""), "(Code IS NULL) AND (Qty = 5)");
    EXPECT_EQ(b.DeleteStatement("T", "Code", "Qty < 3"), "delete from T WHERE (Code IS NULL) AND (Qty < 3)");
    EXPECT_EQ(b.DeleteStatement("T", "Code;Qty", ""), "delete from T WHERE (Code IS NULL) AND (Qty = 5)");
    try {
        // A key without a value is an error. Leaving it out of the condition would make the
        // statement hit more rows than the caller meant.
        b.KeyCondition("T", "Code, Missing");
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Not all key fields set");
    }

    b.Clear();
    b.SetValue("When", Variant(rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 250)));
    // The builder writes booleans as 1 and 0, not as words.
    b.SetValue("Ok", Variant(true));
    EXPECT_EQ(b.InsertStatement("T"), "insert into T(When, Ok) values ('2024-03-05 14:07:09.250', 1)");
    std::string ins, upd;
    // One call fills three strings from the same fields: the condition for finding the row, the
    // update for when it is there and the insert for when it is not. Code that already holds a
    // cond value loses it here.
    b.InsertOrUpdateStatements("T", "Ok", cond, upd, ins, false);
    EXPECT_EQ(cond, "(Ok = 1)");
    EXPECT_EQ(upd, "update T set When = '2024-03-05 14:07:09.250' where (Ok = 1)");
    EXPECT_EQ(ins, "insert into T(When, Ok) values ('2024-03-05 14:07:09.250', 1)");
}

TEST(SqlBuilder, KeyNames)
{
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> keys;
    };
    // Commas and semicolons both separate, spaces around a name are trimmed and empty parts are
    // dropped, so ";a;;" gives just one key.
    const Row rows[] = {
        {"three keys", "a, b;c", {"a", "b", "c"}},
        {"one key", " a ", {"a"}},
        {"empty", "", {}},
        {"empty parts", ";a;;", {"a"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ExtractKeyNames(row.text), row.keys);
    }
}

// Records what a command runs; Exists answers from a preset.
class FakeCommand : public TSqlCommand {
public:
    using TSqlCommand::TSqlCommand;
    // The view is copied into a string, because the text it points to may be gone by the time the
    // test looks at it.
    bool Exists(std::string_view condition) override
    {
        asked.emplace_back(condition);
        return exists;
    }
    void ExecSQL(std::string_view sql) override { ran.emplace_back(sql); }
    bool exists = false;
    std::vector<std::string> asked, ran;
};

TEST(SqlCommand, RunsBuiltStatements)
{
    FakeCommand c("Cards");
    c.InsertOrUpdate("Id");  // no fields: nothing
    EXPECT_TRUE(c.ran.empty());
    c.SetValue("Id", Variant(3));
    c.SetValue("Name", Variant("x'y"));
    // Exists answers false at first, so this call inserts. After the flag is set, the same call
    // with the same fields updates.
    c.InsertOrUpdate("Id");
    c.exists = true;
    c.InsertOrUpdate("Id");
    ASSERT_EQ(c.ran.size(), 2u);
    EXPECT_EQ(c.ran[0], "insert into Cards(Id, Name) values (3, 'x''y')");
    EXPECT_EQ(c.ran[1], "update Cards set Name = 'x''y' where (Id = 3)");
    // The first question recorded belongs to the first call that had fields; the call without
    // fields did not ask at all.
    EXPECT_EQ(c.asked[0], "(Id = 3)");
    EXPECT_TRUE(SqlCmdExists(c, {"Id"}));
    // This variant adds to the old value instead of replacing it, and for text the plus sign joins
    // the strings.
    SqlCmdUpdateByKeysEx(c, {"Id"}, "");
    EXPECT_EQ(c.ran.back(), "update Cards set Name = Name + 'x''y' where (Id = 3)");
    c.Delete("Id", "");
    EXPECT_EQ(c.ran.back(), "delete from Cards WHERE (Id = 3)");
    // Without keys the existence test would match every row.
    EXPECT_THROW(c.InsertOrUpdate(""), rtl::Exception);
    // The plain builder only composes SQL. Calls that need a database throw unless a derived class
    // supplies them.
    TSqlStatementBuilder plain;
    EXPECT_THROW(plain.Exists("x"), rtl::Exception);
    EXPECT_THROW(plain.ExecTableUpdatingSQL("x"), rtl::Exception);
}

TEST(SqlText, OrderBy)
{
    // The old clause is found although it is in lower case, and it is cut off before the new one
    // is added. The space before it remains, hence the two spaces, and the letter case of 'Abc' is
    // untouched.
    EXPECT_EQ(SetSQLOrderByClause("select * from T where Name = 'Abc' order by Id", "Name"),
              "select * from T where Name = 'Abc'  ORDER BY Name");
    EXPECT_EQ(SetSQLOrderByClause("select * from T", "Id"), "select * from T ORDER BY Id");
    EXPECT_EQ(SetSQLOrderByClause("select * from T", "  "), "select * from T");
}

TEST(TxGuid, Forms)
{
    const rtl::Guid g = rtl::Guid::Parse("{0123ABCD-4567-89EF-0A1B-2C3D4E5F6071}");
    struct Row {
        int style;
        std::string text;
    };
    // Styles 0 and 1 have braces and differ in letter case, 2 drops the braces, and 3 also drops
    // the hyphens. The unlisted style 7 gives the same text as 2. The reader takes no style: it
    // accepts 38, 36 or 32 characters.
    const Row rows[] = {
        {0, "{0123abcd-4567-89ef-0a1b-2c3d4e5f6071}"},
        {1, "{0123ABCD-4567-89EF-0A1B-2C3D4E5F6071}"},
        {2, "0123abcd-4567-89ef-0a1b-2c3d4e5f6071"},
        {3, "0123abcd456789ef0a1b2c3d4e5f6071"},
        {7, "0123abcd-4567-89ef-0a1b-2c3d4e5f6071"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.style);
        EXPECT_EQ(GUID2TxGuid(g, row.style), row.text);
        EXPECT_EQ(TxGuid2GUID(row.text), g);
    }
    struct Bad {
        const char* name;
        std::string text, message;
    };
    // The 37-character text fits none of the forms. The last two have the 38 characters of the
    // braced form, so they fail on their content: braces come where digits are due, or a hyphen
    // stands in place of the closing brace.
    const Bad bad[] = {
        {"37 characters", "0123abcd-4567-89ef-0a1b-2c3d4e5f60711", "Invalid tx guid: 0123abcd-4567-89ef-0a1b-2c3d4e5f60711"},
        {"bad first digit", "x123abcd456789ef0a1b2c3d4e5f6071", "Invalid tx guid: x123abcd456789ef0a1b2c3d4e5f6071"},
        {"bad second digit", "0x23abcd456789ef0a1b2c3d4e5f6071", "Invalid character in txguid: x"},
        {"early brace", "{0123abcd-4567-89ef-0a1b-2c3d4e5f}}}}}", "unexpected end of guid"},
        {"braced without close", "{0123abcd-4567-89ef-0a1b-2c3d4e5f6071-", "Invalid tx guid: {0123abcd-4567-89ef-0a1b-2c3d4e5f6071-"},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.name);
        try {
            TxGuid2GUID(row.text);
            ADD_FAILURE() << "no failure";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.what(), row.message);
        }
    }
    const std::string fresh = NewTxGuid(0);
    // 32 digits, four hyphens and two braces make 38.
    EXPECT_EQ(fresh.size(), 38u);
    EXPECT_EQ(GUID2TxGuid(TxGuid2GUID(fresh), 0), fresh);
    EXPECT_NE(NewTxGuid(3), NewTxGuid(3));
    EXPECT_EQ(NewTxGuidLiteral(2).front(), '\'');
}

}  // namespace
}  // namespace data
