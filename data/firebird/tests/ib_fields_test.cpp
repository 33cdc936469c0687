// Field classes of the Firebird data set (GUID, boolean, large integer) and
// the display labels and formats given at open.
#include "data/firebird/ib_fields.h"

#include <gtest/gtest.h>

#include "data/firebird/ib_metadata.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_table.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/firebird/tests/ib_test_data_set.h"
#include "platform/rtl/exceptions.h"

namespace data {
namespace {

using testing::IbTestDataSet;

// Takes ints so that values above 0x7F can stand in a braced list without a narrowing error; each
// is cut to one char. A 0x00 is kept like any other value, so the string is as long as the list.
std::string Bytes(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// The length comes from the array and not from a terminator, so zero bytes inside a GUID survive
// and two GUIDs can be compared as strings.
std::string AsText(const FbGuidBytes& b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// {00112233-4455-6677-8899-aabbccddeeff} in its in-memory layout: the
// first three groups little-endian, the last two as written.
const std::string kGuidBytes =
    Bytes({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
// Braces and lower case are what FbGUIDToStr writes, so this one constant serves both as input and
// as the expected output of a round trip.
const std::string kGuidText = "{00112233-4455-6677-8899-aabbccddeeff}";

// The length of the text picks the reading: up to 16 characters are raw bytes, while 32, 36 and 38
// characters are hex text. "AB" therefore gives the bytes 0x41 0x42 and 14 zeros, not the hex byte
// 0xAB. In hex text the first group, 00112233, is stored as 33 22 11 00.
TEST(IbGuidText, StrToFbGUID)
{
    struct Row {
        const char* name;
        std::string text;
        std::string bytes;
    };
    const Row rows[] = {
        {"empty text is 16 zero bytes", "", std::string(16, '\0')},
        {"short text is raw bytes, zero-padded", "AB", "AB" + std::string(14, '\0')},
        {"16 characters are raw bytes", "0123456789abcdef", "0123456789abcdef"},
        {"braced text", kGuidText, kGuidBytes},
        {"braced upper case", "{00112233-4455-6677-8899-AABBCCDDEEFF}", kGuidBytes},
        {"36 characters without braces", "00112233-4455-6677-8899-aabbccddeeff", kGuidBytes},
        {"32 digits", "00112233445566778899aabbccddeeff", kGuidBytes},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AsText(StrToFbGUID(row.text)), row.bytes);
    }
}

// Two kinds of message: a wrong length, bracket or separator quotes the whole input, while a bad
// hex digit quotes just that character. 17 is the first length too long for raw bytes.
TEST(IbGuidText, MalformedTextRaises)
{
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };
    const std::string invalid = "Invalid tx guid: ";
    const Row rows[] = {
        {"17 characters", "0123456789abcdefg", invalid + "0123456789abcdefg"},
        {"37, brace not closed", "{00112233-4455-6677-8899-aabbccddeeff", invalid + "{00112233-4455-6677-8899-aabbccddeeff"},
        {"not a hex digit", "{00112233-4455-6677-8899-aabbccddeefg}", "Invalid character in txguid: g"},
        {"wrong brackets", "(00112233-4455-6677-8899-aabbccddeeff)", invalid + "(00112233-4455-6677-8899-aabbccddeeff)"},
        {"wrong separator", "00112233+4455-6677-8899-aabbccddeeff", invalid + "00112233+4455-6677-8899-aabbccddeeff"},
        {"34 characters", "0011223344556677889900aabbccddeeff", invalid + "0011223344556677889900aabbccddeeff"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            StrToFbGUID(row.text);
            // Reached only if the call returned. ADD_FAILURE records the failure and lets the loop
            // go on with the other rows.
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(std::string(e.what()), row.message);
        }
    }
}

TEST(IbGuidText, TextFormIsBracedLowerCase)
{
    FbGuidBytes b{};
    // kGuidBytes holds exactly the 16 bytes copied here.
    std::memcpy(b.data(), kGuidBytes.data(), 16);
    EXPECT_EQ(FbGUIDToStr(b), kGuidText);
    EXPECT_FALSE(IsNullGuid(b));
    EXPECT_TRUE(IsNullGuid(FbGuidBytes{}));
}

// An in-memory data set with one row and four fields, built anew for each test. Columns are
// numbered from 1 in the order the fields are created, so G is column 1 and B is column 2 in calls
// to Stored and Put; rows count from 0.
class IbFieldsDataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.Name = "T";
        ds.CreateField("G", db::TFieldType::ftGuid, 16);
        ds.CreateField("B", db::TFieldType::ftBoolean);
        ds.CreateField("N", db::TFieldType::ftLargeint);
        ds.CreateField("S", db::TFieldType::ftString, 10);
        ds.ColumnWidth[2] = 4;  // the boolean kept in an INTEGER column
        ds.Open();
        auto row = ds.NewRow();
        ds.rows.push_back(row);
        // The row was added after Open, so the data set has to be moved onto it before a test
        // reads a field.
        ds.First();
    }

    IbTestDataSet ds;
};

TEST_F(IbFieldsDataSetTest, FieldObjectsAreTheFirebirdClasses)
{
    EXPECT_NE(dynamic_cast<TibcGUIDField*>(&ds.FieldByName("G")), nullptr);
    EXPECT_NE(dynamic_cast<TibcBooleanField*>(&ds.FieldByName("B")), nullptr);
    EXPECT_NE(dynamic_cast<TibcLargeIntField*>(&ds.FieldByName("N")), nullptr);
    auto* s = dynamic_cast<TibcStringField*>(&ds.FieldByName("S"));
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->TransLiterate);
    // The fixture has no memo, graphic or fixed-char column, so these classes are asked of the
    // factory directly. The temporary it returns lives to the end of the full expression, which
    // keeps the pointer from get() valid during the cast.
    EXPECT_NE(dynamic_cast<TibcMemoField*>(CreateIbcField(db::TFieldType::ftMemo, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<TibcGraphicField*>(CreateIbcField(db::TFieldType::ftGraphic, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<TibcStringField*>(CreateIbcField(db::TFieldType::ftFixedChar, 4).get()), nullptr);
    auto plain = CreateIbcField(db::TFieldType::ftInteger, 0);
    const db::TField& plainField = *plain;
    // typeid on a reference to a polymorphic object gives its real class, so any subclass of
    // TField fails here. A dynamic_cast to TField would accept them all.
    EXPECT_EQ(typeid(plainField), typeid(db::TField));
}

// Text and DisplayText give the braced form, AsString and AsVariant the 16 raw bytes. A null reads
// as 16 zero bytes through AsString but as "" through Text, so only IsNull or the variant tells a
// null from a stored GUID of zeros.
TEST_F(IbFieldsDataSetTest, GuidValues)
{
    auto& g = dynamic_cast<TibcGUIDField&>(ds.FieldByName("G"));
    EXPECT_TRUE(g.IsNull());
    EXPECT_EQ(g.AsString(), std::string(16, '\0'));
    EXPECT_TRUE(g.AsVariant().IsNull());
    EXPECT_EQ(g.Text(), "");
    // 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(g.GetDisplayWidth(), 38);

    struct Row {
        const char* name;
        std::function<void(TibcGUIDField&)> set;
        bool null;
        // The bytes expected in the row buffer; empty stands for null.
        std::string stored;
    };
    // Zeros are treated by the way they come in: 16 raw zero bytes through SetAsString store null,
    // while the same GUID written out as text through SetText is kept as a value of 16 zero bytes.
    const Row rows[] = {
        {"text through SetText", [](TibcGUIDField& f) { f.SetText(kGuidText); }, false, kGuidBytes},
        {"raw bytes through AsString", [](TibcGUIDField& f) { f.SetAsString(kGuidBytes); }, false, kGuidBytes},
        {"text through AsString", [](TibcGUIDField& f) { f.SetAsString(kGuidText); }, false, kGuidBytes},
        {"text through a variant", [](TibcGUIDField& f) { f.SetAsVariant(rtl::Variant(kGuidText)); }, false,
         kGuidBytes},
        {"16 zero bytes store null", [](TibcGUIDField& f) { f.SetAsString(std::string(16, '\0')); }, true, ""},
        {"null variant stores null", [](TibcGUIDField& f) { f.SetAsVariant(rtl::Variant::Null()); }, true, ""},
        {"empty text stores null", [](TibcGUIDField& f) { f.SetText(""); }, true, ""},
        {"zero GUID text keeps 16 zero bytes",
         [](TibcGUIDField& f) { f.SetText("{00000000-0000-0000-0000-000000000000}"); }, false,
         std::string(16, '\0')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ds.Edit();
        // The rows that expect null follow one another; without this start the later ones would
        // pass even if their setter did nothing.
        g.SetText(kGuidText);  // a known non-null start
        row.set(g);
        ds.Post();
        EXPECT_EQ(g.IsNull(), row.null);
        // Reads row 0, column 1 from the buffer under the field, so the check doesn't depend on
        // the field's own getters.
        const auto stored = ds.Stored(0, 1, 16);
        EXPECT_EQ(std::string(stored.begin(), stored.end()), row.stored);
    }

    // The last row of the table left a GUID of zeros behind, so a known value is stored again
    // before each way of reading it is compared.
    ds.Edit();
    g.SetText(kGuidText);
    ds.Post();
    EXPECT_EQ(g.AsString(), kGuidBytes);
    EXPECT_EQ(g.Text(), kGuidText);
    EXPECT_EQ(g.DisplayText(), kGuidText);
    EXPECT_EQ(g.AsVariant().StrValue(), kGuidBytes);
    // Either form assigned back stores the same GUID.
    const std::string raw = g.AsString(), text = g.Text();
    ds.Edit();
    g.SetAsString(raw);
    ds.Post();
    EXPECT_EQ(g.Text(), kGuidText);
    ds.Edit();
    g.SetText(text);
    ds.Post();
    EXPECT_EQ(g.AsString(), kGuidBytes);

    // SetText is stricter than StrToFbGUID, which takes "AB" as raw bytes and pads it with zeros.
    // The first text has 17 characters, too long for raw bytes as well.
    ds.Edit();
    EXPECT_THROW(g.SetText("not a guid at all"), rtl::Exception);
    EXPECT_THROW(g.SetText("AB"), rtl::Exception);  // text must be GUID text, raw bytes only through AsString
    // Leaves edit mode without storing anything, as both assignments threw.
    ds.Cancel();
}

// The constructor itself checks the size, and 16 is the one size accepted here; 15 and 17 are its
// nearest neighbours. A size of 0 is an error too and doesn't stand for a default.
TEST(IbGuidField, WrongSizeRaises)
{
    struct Row {
        const char* name;
        int size;
    };
    const Row rows[] = {{"8", 8}, {"0", 0}, {"15", 15}, {"17", 17}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            TibcGUIDField f(row.size);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Неправильный размер поля");
        }
    }
    TibcGUIDField f(16);
    EXPECT_EQ(f.DataType(), db::TFieldType::ftGuid);
    EXPECT_EQ(f.Size(), 16);
}

// Any nonzero integer reads true, and writing stores 1 or 0 over the full width of the column. A
// null reads false through AsBoolean, so a caller who must tell null from false needs the variant.
TEST_F(IbFieldsDataSetTest, BooleanKeptInAnIntegerColumn)
{
    db::TField& b = ds.FieldByName("B");
    struct Row {
        const char* name;
        bool null;
        std::int32_t stored;
        bool expected;
    };
    // 65536 is 0x00010000: its two low bytes are zero, so a read cut down to 8 or 16 bits would
    // wrongly give false.
    const Row rows[] = {
        {"5 reads true", false, 5, true},
        {"0 reads false", false, 0, false},
        {"-1 reads true", false, -1, true},
        {"65536 reads true (no byte of it is lost)", false, 65536, true},
        {"null reads false", true, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Writes the column buffer directly, with nullptr for null, because the field's own setter
        // stores just 1 or 0 and could not produce values such as 5 or -1.
        IbTestDataSet::Put(ds.rows[0], 2, row.null ? nullptr : &row.stored, 4);
        ds.First();
        EXPECT_EQ(b.AsBoolean(), row.expected);
        EXPECT_EQ(b.AsVariant().IsNull(), row.null);
        // A null variant has no boolean type or value to compare.
        if (!row.null) {
            EXPECT_EQ(b.AsVariant().VType(), rtl::varBoolean);
            EXPECT_EQ(b.AsVariant().BoolValue(), row.expected);
        }
    }
    // The last table row left the column null, so this also shows that writing a value ends the
    // null state.
    ds.Edit();
    b.SetAsBoolean(true);
    ds.Post();
    auto stored = ds.Stored(0, 2, 4);
    // Low byte first, with all 4 bytes of the INTEGER column written.
    EXPECT_EQ(stored, (std::vector<std::uint8_t>{1, 0, 0, 0}));
    ds.Edit();
    b.SetAsBoolean(false);
    ds.Post();
    // A stored false is four zero bytes, not null; null would come back as an empty vector, as
    // below.
    EXPECT_EQ(ds.Stored(0, 2, 4), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    ds.Edit();
    b.SetAsVariant(rtl::Variant::Null());
    ds.Post();
    EXPECT_TRUE(ds.Stored(0, 2, 4).empty());
}

TEST_F(IbFieldsDataSetTest, LargeIntegerKeepsAll64Bits)
{
    db::TField& n = ds.FieldByName("N");
    // 1LL << 40 doesn't fit in 32 bits. The largest 64-bit value has 63 significant bits and a
    // double holds 53, so a detour through floating point would change it. Zero must come back as
    // a value and not as null.
    const long long rows[] = {1LL << 40, -(1LL << 40) - 7, 9223372036854775807LL, 0};
    for (long long v : rows) {
        SCOPED_TRACE(v);
        ds.Edit();
        n.SetAsVariant(rtl::Variant(v));
        ds.Post();
        const rtl::Variant back = n.AsVariant();
        // The type stays varInt64 even for 0, which a smaller type could hold.
        EXPECT_EQ(back.VType(), rtl::varInt64);
        EXPECT_EQ(back.IntValue(), v);
        EXPECT_EQ(n.AsLargeInt(), v);
    }
    ds.Edit();
    // This text is 1LL << 40 in decimal. Text is converted when it is assigned, so "x" below
    // throws at once and not at Post.
    n.SetAsVariant(rtl::Variant(std::string("1099511627776")));
    ds.Post();
    EXPECT_EQ(n.AsLargeInt(), 1LL << 40);
    ds.Edit();
    EXPECT_THROW(n.SetAsVariant(rtl::Variant(std::string("x"))), rtl::EConvertError);
    ds.Cancel();
}

// The scale is the negated number of decimals: -2 gives "0.00". Zero, positive scales and anything
// below -18 give no format; the rows -18 and -19 stand on either side of that limit.
TEST(IbDisplayFormats, ScaledIntegerFormat)
{
    struct Row {
        int scale;
        const char* format;
    };
    const Row rows[] = {{-1, "0.0"}, {-2, "0.00"}, {-4, "0.0000"}, {-18, "0.000000000000000000"},
                        {0, ""},     {1, ""},      {-19, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.scale);
        EXPECT_EQ(ScaledIntegerDisplayFormat(row.scale), row.format);
    }
}

// A format the field already has wins. Otherwise the field type chooses, and the Currency flag
// moves a float field from the float format to the currency format.
TEST(IbDisplayFormats, InitFieldFormatByKind)
{
    TibcDisplayFormats formats;
    // All five formats differ, so a field given the wrong one shows up in the comparison.
    formats.DateFormat = "dd.mm.yy";
    formats.TimeFormat = "hh:nn";
    formats.DateTimeFormat = "dd.mm.yy hh:nn";
    formats.FloatFormat = "0.###";
    formats.CurrencyFormat = "0.00 р.";
    struct Row {
        const char* name;
        db::TFieldType type;
        bool currency;
        std::string own;
        std::string expected;
    };
    const Row rows[] = {
        {"integer gets the float format", db::TFieldType::ftInteger, false, "", "0.###"},
        {"large integer gets the float format", db::TFieldType::ftLargeint, false, "", "0.###"},
        {"float", db::TFieldType::ftFloat, false, "", "0.###"},
        {"float shown as money", db::TFieldType::ftFloat, true, "", "0.00 р."},
        {"currency field", db::TFieldType::ftCurrency, false, "", "0.00 р."},
        {"date", db::TFieldType::ftDate, false, "", "dd.mm.yy"},
        {"time", db::TFieldType::ftTime, false, "", "hh:nn"},
        {"date-time", db::TFieldType::ftDateTime, false, "", "dd.mm.yy hh:nn"},
        {"own format is kept", db::TFieldType::ftFloat, false, "#", "#"},
        {"string is left alone", db::TFieldType::ftString, false, "", ""},
        {"boolean is left alone", db::TFieldType::ftBoolean, false, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new field for each row, so no format carries over from the row before.
        db::TField f(row.type, 10);
        f.Currency = row.currency;
        f.DisplayFormat = row.own;
        formats.InitFieldFormat(f);
        EXPECT_EQ(f.DisplayFormat, row.expected);
    }
}

// Adds nothing to FirebirdTest. It gives the tests that need a database a suite name of their own,
// since googletest doesn't let TEST and TEST_F share one.
class IbDisplayFormatsDbTest : public testing::FirebirdTest {};

// The order of precedence is column description, then scale, then default format. PRICE has scale
// -2, which alone would give "0.00", but its description asks for "0.000".
TEST_F(IbDisplayFormatsDbTest, LabelsAndFormatsFromMetadataAndScale)
{
    auto db = CreateAndOpen();
    Exec(*db,
         "CREATE TABLE WARE (AMOUNT NUMERIC(15,2), PRICE NUMERIC(15,2), QTY NUMERIC(9,3), "
         "SMALLQ NUMERIC(4,1), NAME VARCHAR(20), MADE TIMESTAMP, N INTEGER)");
    // {$T:...} gives the label and {$F:...} the format. Either may be left out, as in MADE, which
    // then keeps the field name as its label.
    Exec(*db, "COMMENT ON COLUMN WARE.PRICE IS '{$T:Цена}{$F:0.000}'");
    Exec(*db, "COMMENT ON COLUMN WARE.NAME IS '{$T:Наименование}{$F:ignored}'");
    Exec(*db, "COMMENT ON COLUMN WARE.MADE IS '{$F:dd.mm.yyyy}'");

    TibcTransaction tr;
    tr.SetDatabase(db.get());
    tr.Start();
    TibcStatement st;
    st.SetDatabase(db.get());
    st.SetTransaction(&tr);
    st.SetSQL("SELECT AMOUNT, PRICE, QTY, SMALLQ, NAME, MADE, N, N + 1 AS EXPR FROM WARE");
    // The statement is prepared but not executed: the origin and scale of its columns are known
    // from then on, and no rows are needed.
    st.Prepare();

    IbTestDataSet ds;
    // The fields carry the names of the selected columns. NUMERIC columns are plain float fields
    // here, so their scale can come only from the statement.
    ds.CreateField("AMOUNT", db::TFieldType::ftFloat);
    ds.CreateField("PRICE", db::TFieldType::ftFloat);
    ds.CreateField("QTY", db::TFieldType::ftFloat);
    ds.CreateField("SMALLQ", db::TFieldType::ftFloat);
    ds.CreateField("NAME", db::TFieldType::ftString, 20);
    ds.CreateField("MADE", db::TFieldType::ftDateTime);
    ds.CreateField("N", db::TFieldType::ftInteger);
    ds.CreateField("EXPR", db::TFieldType::ftLargeint);
    ds.Open();

    // The lookup of column details is passed in as a function of table and field name, here
    // answered by the connection.
    InitDefaultDisplayLabelsAndFormats(ds, st, [&](const std::string& rel, const std::string& field) {
        return db->GetFieldInfo(rel, field);
    });
    TibcDisplayFormats formats;
    formats.FloatFormat = "0.#";
    InitDisplayFormats(ds, st, formats);

    struct Row {
        const char* field;
        const char* label;
        const char* format;
    };
    const Row rows[] = {
        {"AMOUNT", "AMOUNT", "0.00"},       // NUMERIC(15,2) kept as BIGINT
        {"PRICE", "Цена", "0.000"},         // the description wins over the scale
        {"QTY", "QTY", "0.000"},            // NUMERIC(9,3) kept as INTEGER
        {"SMALLQ", "SMALLQ", "0.0"},        // NUMERIC(4,1) kept as SMALLINT
        {"NAME", "Наименование", ""},       // strings take no format
        {"MADE", "MADE", "dd.mm.yyyy"},
        {"N", "N", "0.#"},                  // default float format
        {"EXPR", "EXPR", "0.#"},            // no origin: defaults only
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        const db::TField& f = ds.FieldByName(row.field);
        EXPECT_EQ(f.DisplayLabel(), row.label);
        EXPECT_EQ(f.DisplayFormat, row.format);
    }
    // The statement is released before the transaction it is bound to ends.
    ds.Close();
    st.UnPrepare();
    tr.Commit();
}

// The data set's DefaultFormats reach its fields at open: after the
// column descriptions and the scale of scaled integers, per field kind.
TEST_F(IbDisplayFormatsDbTest, DataSetDefaultFormatsAtOpen)
{
    // Declared first and so destroyed last, which keeps it in place for both queries and the
    // database.
    testing::IbcHooksInstalled hooks;
    auto db = CreateAndOpen();
    // PAID has the same base type as RATE; the domain is what earns it the currency format.
    Exec(*db, "CREATE DOMAIN D_MONEY AS DOUBLE PRECISION");
    Exec(*db,
         "CREATE TABLE SALE (AMOUNT NUMERIC(15,2), RATE DOUBLE PRECISION, PAID D_MONEY, DAY_ DATE, AT_ TIME, "
         "MADE TIMESTAMP, NOTED TIMESTAMP, N INTEGER, NAME VARCHAR(10))");
    // NOTED has the same type and value as MADE, so the description alone accounts for their
    // different formats.
    Exec(*db, "COMMENT ON COLUMN SALE.NOTED IS '{$F:yyyy}'");
    Exec(*db, "INSERT INTO SALE VALUES (12.5, 0.25, 3, '2024-03-05', '10:20:30', '2024-03-05 10:20:30', "
              "'2024-03-05 10:20:30', 7, 'x')");

    TibcTransaction tr;
    tr.SetDatabase(db.get());
    tr.Start();
    TibcQuery q;
    q.SetDatabase(db.get());
    q.SetTransaction(&tr);
    q.SetSelectSQL("SELECT * FROM SALE");
    // Set before Open, which applies them. With this format AMOUNT would read 12,5; its scale
    // gives "0.00" and so 12,50.
    q.DefaultFormats.FloatFormat = "0.###";
    q.DefaultFormats.CurrencyFormat = "0.0000";
    q.DefaultFormats.DateFormat = "dd.mm.yyyy";
    q.DefaultFormats.TimeFormat = "hh:nn";
    q.DefaultFormats.DateTimeFormat = "dd.mm.yyyy hh:nn";
    q.Open();

    struct Row {
        const char* field;
        const char* format;
        const char* text;
    };
    // The dot in a format stands for the decimal separator in use, which is a comma in the
    // expected texts. A # drops a missing digit and a 0 prints it, so 0.25 under "0.###" is 0,25
    // while 3 under "0.0000" is 3,0000.
    const Row rows[] = {
        {"AMOUNT", "0.00", "12,50"},                   // the scale comes first
        {"RATE", "0.###", "0,25"},                     // float default
        {"PAID", "0.0000", "3,0000"},                  // money domain: currency default
        {"DAY_", "dd.mm.yyyy", "05.03.2024"},          // date default
        {"AT_", "hh:nn", "10:20"},                     // time default
        {"MADE", "dd.mm.yyyy hh:nn", "05.03.2024 10:20"},
        {"NOTED", "yyyy", "2024"},                     // the description comes first
        {"N", "0.###", "7"},                           // integers are numeric too
        {"NAME", "", "x"},                             // strings take no format
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        const db::TField& f = q.FieldByName(row.field);
        EXPECT_EQ(f.DisplayFormat, row.format);
        EXPECT_EQ(f.DisplayText(), row.text);
    }
    q.Close();

    // Empty defaults leave the fields without a format.
    TibcQuery plain;
    plain.SetDatabase(db.get());
    plain.SetTransaction(&tr);
    // Neither column has a scale or a description, so the defaults are their only source of a
    // format.
    plain.SetSelectSQL("SELECT RATE, DAY_ FROM SALE");
    plain.Open();
    EXPECT_EQ(plain.FieldByName("RATE").DisplayFormat, "");
    EXPECT_EQ(plain.FieldByName("DAY_").DisplayFormat, "");
    plain.Close();
    tr.Commit();
}

// Here the field classes are chosen by opening a real table, and values go through the database
// and back rather than through an in-memory row.
TEST_F(IbDisplayFormatsDbTest, FieldClassesOverARealTable)
{
    testing::IbcHooksInstalled hooks;
    auto db = CreateAndOpen();
    Exec(*db, "CREATE DOMAIN D_GUID AS CHAR(16) CHARACTER SET OCTETS");
    Exec(*db, "CREATE DOMAIN D_BOOL AS SMALLINT");
    Exec(*db,
         "CREATE TABLE THING (ID BIGINT NOT NULL PRIMARY KEY, G D_GUID, FLAG D_BOOL, AMOUNT NUMERIC(15,2), "
         "PRICE NUMERIC(15,2))");
    Exec(*db, "COMMENT ON COLUMN THING.PRICE IS '{$T:Цена}{$F:0.000}'");
    // G is left out and so is null; FLAG gets 5, a value the boolean field reads but would not
    // write itself.
    Exec(*db, "INSERT INTO THING (ID, FLAG, AMOUNT, PRICE) VALUES (1, 5, 12.5, 3)");

    TibcTransaction tr;
    tr.SetDatabase(db.get());
    tr.Start();
    TibcTable t;
    t.SetDatabase(db.get());
    t.SetTransaction(&tr);
    t.SetTableName("THING");
    t.Open();
    // A dynamic_cast to a reference throws std::bad_cast on the wrong class, so these three lines
    // are themselves the check of the field classes.
    auto& g = dynamic_cast<TibcGUIDField&>(t.FieldByName("G"));
    auto& flag = dynamic_cast<TibcBooleanField&>(t.FieldByName("FLAG"));
    auto& id = dynamic_cast<TibcLargeIntField&>(t.FieldByName("ID"));
    EXPECT_TRUE(flag.AsBoolean());  // 5 reads true
    EXPECT_TRUE(g.IsNull());
    EXPECT_EQ(t.FieldByName("AMOUNT").DisplayFormat, "0.00");
    EXPECT_EQ(t.FieldByName("AMOUNT").DisplayText(), "12,50");
    EXPECT_EQ(t.FieldByName("PRICE").DisplayFormat, "0.000");
    EXPECT_EQ(t.FieldByName("PRICE").DisplayLabel(), "Цена");

    // The references taken above stay bound to the same field objects, which now work on the new
    // row. After Post the data set is still on that row, so the values read back are the new ones.
    t.Append();
    id.SetAsLargeInt(1LL << 40);
    g.SetText(kGuidText);
    flag.SetAsBoolean(true);
    t.Post();
    EXPECT_EQ(id.AsVariant().IntValue(), 1LL << 40);
    EXPECT_EQ(g.Text(), kGuidText);
    // Query is given the connection and not this transaction, so the new row is committed first.
    // Retaining keeps the transaction going, and the table can stay open until it is closed below.
    tr.CommitRetaining();
    // 1099511627776 is 1LL << 40, the key of the appended row. Its flag was written as true and is
    // stored as 1.
    EXPECT_EQ(rtl::VarToInt(Query(*db, "SELECT FLAG FROM THING WHERE ID = 1099511627776")), 1);
    // A plain statement reads the OCTETS column as the GUID's raw bytes.
    EXPECT_EQ(rtl::VarToStr(Query(*db, "SELECT G FROM THING WHERE ID = 1099511627776")), kGuidBytes);
    t.Close();
    tr.Commit();
}

}  // namespace
}  // namespace data
