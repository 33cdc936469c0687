/*
 * Checks how column values travel between the program and the server, from number and date
 * arithmetic up to whole rows. The first two tests call conversion functions alone; the others
 * share a fixture with one open database, a transaction and a statement. Values go by two routes
 * that have to agree: dynamic values, bound as parameters and read per column, and raw field
 * buffers, copied into and out of a record laid out as the statement describes. Text is converted
 * between UTF-8 and 1251 on the way, while OCTETS columns must keep every byte.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "data/firebird/ib_fields.h"
#include "data/firebird/ib_query.h"
#include "fb_fixture.h"
#include "ib_test_data_set.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace data {
namespace {

TEST(IbValues, ScaledNumbers)
{
    // The stored integer is the value divided by ten to the power of the scale: 123.45 at -2
    // becomes 12345. The ties are exact in binary, so rounding alone decides: 12.5 goes to 12 and
    // 37.5 to 38, the even neighbour each time.
    struct Row {
        const char* name;
        double value;
        int scale;
        std::int64_t stored;
    } rows[] = {
        {"plain", 123.45, -2, 12345},
        {"half to even down", 0.125, -2, 12},
        {"half to even up", 0.375, -2, 38},
        {"negative", -1.5, -1, -15},
        {"scale 4", 1.2345, -4, 12345},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.stored, DoubleToScaled(r.value, r.scale));
    }
    EXPECT_DOUBLE_EQ(123.45, ScaledToDouble(12345, -2));
    // A positive scale multiplies: 15 at scale 2 is 15 * 100.
    EXPECT_DOUBLE_EQ(1500.0, ScaledToDouble(15, 2));
    // Ten to the 19th does not fit a signed 64-bit integer, so the scale is refused even for a
    // value as small as 1.
    EXPECT_THROW(DoubleToScaled(1, -19), EDatabaseError);
}

TEST(IbValues, TimeStampMilliseconds)
{
    // 1899-12-30 is day 693594 of the day-1-is-0001-01-01 count.
    EXPECT_DOUBLE_EQ(693594.0 * 86400000.0, DateTimeToTimeStampMs(rtl::TDateTime(0)));
    // The half second makes the trip through whole milliseconds visible; a conversion that kept
    // only seconds would fail here.
    const rtl::TDateTime t = rtl::EncodeDateTime(2024, 3, 5, 10, 20, 30, 500);
    EXPECT_DOUBLE_EQ(t.Value(), TimeStampMsToDateTime(DateTimeToTimeStampMs(t)).Value());
}

// Gives each test a fresh table V, with a transaction on its database and a statement on that
// transaction.
class IbValuesLive : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        db_ = CreateAndOpen();
        Exec(*db_,
             "CREATE TABLE V (N NUMERIC(15,2), C CHAR(10), G CHAR(16) CHARACTER SET OCTETS, S SMALLINT, B BIGINT, "
             "TS TIMESTAMP, D DATE, T TIME, VC VARCHAR(5), M BLOB SUB_TYPE 1, F FLOAT)");
        tr_.SetDatabase(db_.get());
        // Lets a test open a query without calling Start first, as the field buffer test does.
        tr_.AutoStart = true;
        st_.SetTransaction(&tr_);
    }
    void TearDown() override
    {
        // The statement is released before its transaction ends, and the base fixture is taken
        // down last. The rollback is conditional because some tests have committed by now.
        st_.UnPrepare(false);
        if (tr_.Active())
            tr_.Rollback();
        FirebirdTest::TearDown();
    }
    // Declared in order of dependence: members are destroyed in reverse, so the statement goes
    // first and the database last.
    std::unique_ptr<TibcDatabase> db_;
    TibcTransaction tr_;
    TibcStatement st_;
};

TEST_F(IbValuesLive, DynamicValuesRoundTrip)
{
    const rtl::TDateTime when = rtl::EncodeDateTime(2024, 3, 5, 10, 20, 30, 500);
    std::string memo;
    for (int i = 0; i < 70000; ++i)
        memo += "ж";  // several segments, over 65,535 bytes at the server
    // The blob takes the stream's bytes as they are, so the text is converted here. At one byte a
    // letter in 1251 it is 70000 bytes, still more than one segment holds.
    rtl::TMemoryStream text(rtl::codec::FromUtf8(memo));
    // A new blob belongs to the transaction that created it, so the transaction is started first
    // and the INSERT that uses the id runs inside it.
    tr_.Start();
    const ISC_QUAD blob = tr_.CreateBlobFromStream(text, -1);
    long long blobId = 0;
    std::memcpy(&blobId, &blob, 8);
    st_.ExecuteSQLWith("INSERT INTO V (N, C, S, B, TS, D, T, VC, M, F) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       {rtl::Variant(0.125), rtl::Variant("ab"), rtl::Variant(true), rtl::Variant(true),
                        rtl::Variant(when), rtl::Variant(when), rtl::Variant(when), rtl::Variant("Привет, мир"),
                        rtl::Variant(blobId), rtl::Variant(1.5)});
    st_.OpenSQL("SELECT N, C, S, B, TS, D, T, VC, M, F FROM V");
    ASSERT_TRUE(st_.FetchNext());
    EXPECT_EQ(rtl::Variant(0.12), st_.GetFieldValue(0)) << "0.125 stored as 12 (half to even)";
    EXPECT_EQ(rtl::Variant("ab"), st_.GetFieldValue(1)) << "CHAR trailing blanks removed";
    // The same true is stored differently by column type: 1 in SMALLINT, -1 in BIGINT. Code that
    // reads such flags back should test for non-zero.
    EXPECT_EQ(rtl::Variant(static_cast<short>(1)), st_.GetFieldValue(2)) << "true into SMALLINT is 1";
    EXPECT_EQ(rtl::Variant(-1LL), st_.GetFieldValue(3)) << "true into BIGINT is -1";
    const rtl::Variant ts = st_.GetFieldValue(4);
    EXPECT_EQ(rtl::varDouble, ts.VType()) << "a TIMESTAMP reads as a floating number";
    EXPECT_DOUBLE_EQ(when.Value(), ts.FloatValue());
    const rtl::Variant d = st_.GetFieldValue(5);
    EXPECT_EQ(rtl::varDate, d.VType());
    EXPECT_DOUBLE_EQ(rtl::EncodeDate(2024, 3, 5).Value(), d.FloatValue());
    // The tolerance is in days: 1e-9 of a day is under a tenth of a millisecond.
    EXPECT_NEAR(rtl::EncodeTime(10, 20, 30, 500).Value(), st_.GetFieldValue(6).FloatValue(), 1e-9);
    EXPECT_EQ(rtl::Variant("Приве"), st_.GetFieldValue(7)) << "text cut to the column";
    EXPECT_EQ(rtl::Variant(memo), st_.GetFieldValue(8)) << "a text blob read whole";
    EXPECT_EQ(rtl::Variant(1.5), st_.GetFieldValue(9));
    // The query has columns 0 to 9; an index past the last one answers null here and does not
    // raise.
    EXPECT_TRUE(st_.FieldIsNull(10));
    st_.Close();
}

TEST_F(IbValuesLive, FieldBufferForms)
{
    Exec(*db_, "INSERT INTO V (N, C, G, TS, D, T) VALUES (123.45, 'ab', x'000102030405060708090A0B0C0D0E0F', "
               "'2024-03-05 10:20:30.5', '2024-03-05', '10:20:30.5')");
    // S was not given a value in the INSERT, so column 7 supplies the null case below.
    st_.OpenSQL("SELECT N, C, G, TS, D, T, S FROM V");
    ASSERT_TRUE(st_.FetchNext());
    char buf[64] = {};
    double dv = 0;
    // A record in the statement's layout, filled from the fetched row.
    TibcStatement& s = st_;
    std::vector<char> rec(static_cast<size_t>(s.RecordSize()) + 8);
    // The record is cleared before any value is set in it.
    s.ClearFetchBuffer(rec.data());
    for (int i = 1; i <= s.FieldCount(); ++i) {
        const rtl::Variant v = s.GetFieldValue(i - 1);
        // Two numberings meet here: dynamic values count columns from 0, GetField and PutField
        // from 1. Column 4 is the TIMESTAMP, which reads as a plain double and is wrapped as a
        // date-time again before it is stored; N in column 1 is a double too and has to stay a
        // number.
        s.SetFieldValueAt(i - 1, rec.data(), v.VType() == rtl::varDouble && i == 4 ? rtl::Variant(rtl::TDateTime(v.FloatValue())) : v);
    }
    char* record = rec.data();
    // The result tells whether there is a value; the value itself goes into the caller's buffer,
    // here a double.
    ASSERT_TRUE(s.GetField(1, record, 0, &dv));
    EXPECT_DOUBLE_EQ(123.45, dv);
    ASSERT_TRUE(s.GetField(2, record, 0, buf));
    EXPECT_STREQ("ab", buf);
    ASSERT_TRUE(s.GetField(2, record, '#', buf));
    EXPECT_EQ(0, std::memcmp("ab        ", buf, 10)) << "raw column bytes with '#'";
    // Date forms are those of the data sets' field buffers (TDateTime days),
    // so a statement and a data set agree on every day they hand over.
    ASSERT_TRUE(s.GetField(4, record, 0, &dv));
    const double when = rtl::EncodeDateTime(2024, 3, 5, 10, 20, 30, 500).Value();
    EXPECT_NEAR(when, dv, 1e-9);
    std::int32_t day = 0, msOfDay = 0;
    ASSERT_TRUE(s.GetField(5, record, 0, &day));
    EXPECT_EQ(static_cast<std::int32_t>(rtl::EncodeDate(2024, 3, 5).Value()), day);
    ASSERT_TRUE(s.GetField(6, record, 0, &msOfDay));
    // (10 * 3600 + 20 * 60 + 30) * 1000 + 500 milliseconds since midnight.
    EXPECT_EQ(37230500, msOfDay);
    EXPECT_FALSE(s.GetField(7, record, 0, buf)) << "null column";
    EXPECT_FALSE(s.GetField(8, record, 0, buf)) << "no such column";
    // Writing a field buffer back and reading it again keeps the value.
    const double later = rtl::EncodeDateTime(2024, 3, 5, 10, 20, 31, 500).Value();
    s.PutField(4, record, 0, &later);
    ASSERT_TRUE(s.GetField(4, record, 0, &dv));
    EXPECT_NEAR(later, dv, 1e-9);
    // A day before 1899-12-30 with a time of day keeps its day (a negative
    // date-time's whole part is its day; flooring it gave the day before).
    const double oldNoon = rtl::EncodeDateTime(1850, 6, 1, 12, 0, 0, 0).Value();
    s.PutField(4, record, 0, &oldNoon);
    ASSERT_TRUE(s.GetField(4, record, 0, &dv));
    EXPECT_NEAR(oldNoon, dv, 1e-9);
    const std::int32_t oldDay = static_cast<std::int32_t>(rtl::EncodeDate(1850, 6, 1).Value());
    s.PutField(5, record, 0, &oldDay);
    ASSERT_TRUE(s.GetField(5, record, 0, &day));
    EXPECT_EQ(oldDay, day);
    // 1 June 1850 is day -18109 and its noon is -18109.5. Cutting toward zero keeps -18109, while
    // flooring would give -18110, which is 31 May.
    EXPECT_EQ(oldDay, BufferDay(rtl::TDateTime(oldNoon))) << "a field buffer's day of a negative date-time";
    const double price = 0.375;
    s.PutField(1, record, 0, &price);
    ASSERT_TRUE(s.GetField(1, record, 0, &dv));
    // 0.375 is stored at scale -2 as 38, by the same rounding to even as above.
    EXPECT_DOUBLE_EQ(0.38, dv);
    s.PutField(2, record, 0, "Ёж");
    ASSERT_TRUE(s.GetField(2, record, 0, buf));
    EXPECT_STREQ("Ёж", buf);
    // A null pointer in place of a buffer sets the column to null, and GetField then answers
    // false.
    s.PutField(2, record, 0, nullptr);
    EXPECT_FALSE(s.GetField(2, record, 0, buf));
    st_.Close();
}

// A CHAR(n) or VARCHAR(n) CHARACTER SET OCTETS column holds bytes, not
// text: read or written as a value it keeps every byte, the high half
// (0x80-0xFF), zeros and a trailing blank included.
TEST_F(IbValuesLive, OctetsColumnsKeepTheirBytes)
{
    // G takes its type from a domain and C spells out the same type, so both must read alike; the
    // domain also decides the field class at the end of the test.
    Exec(*db_, "CREATE DOMAIN D_GUID AS CHAR(16) CHARACTER SET OCTETS");
    Exec(*db_, "CREATE TABLE O (ID INTEGER, G D_GUID, C CHAR(16) CHARACTER SET OCTETS, "
               "VB VARCHAR(20) CHARACTER SET OCTETS)");
    std::string bytes;
    // Picked to expose a text conversion: 0x98 has no character in 1251, 0xD0 0x90 would pass for
    // a UTF-8 letter, the first byte is zero and the last is a blank.
    for (int b : {0x00, 0x80, 0x98, 0xA8, 0xB8, 0xC0, 0xFF, 0xE9, 0x01, 0x7F, 0x3F, 0xD0, 0x90, 0xEF, 0xBF, 0x20})
        bytes.push_back(static_cast<char>(b));
    const std::string shortBytes = bytes.substr(1, 5);
    // readBack is for the two fixed-length columns. The five-byte value gets 11 zero bytes to fill
    // 16, while the varying column returns what was written.
    struct Row {
        const char* name;
        std::string written;
        std::string readBack;
    };
    const Row rows[] = {
        {"16 bytes, high half, zero and trailing blank", bytes, bytes},
        {"shorter value is padded with zero bytes", shortBytes, shortBytes + std::string(11, '\0')},
    };
    tr_.Start();
    int id = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ++id;
        st_.ExecuteSQLWith("INSERT INTO O (ID, G, C, VB) VALUES (?, ?, ?, ?)",
                           {rtl::Variant(id), rtl::Variant(row.written), rtl::Variant(row.written),
                            rtl::Variant(row.written)});
        st_.OpenSQL("SELECT G, C, VB, OCTET_LENGTH(VB) FROM O WHERE ID = " + std::to_string(id));
        ASSERT_TRUE(st_.FetchNext());
        // For a text column the low byte of the subtype is the character set number, and 1 is
        // OCTETS.
        EXPECT_EQ(st_.GetSqlVar(0).sqlsubtype & 0xFF, 1) << "the column's character set is OCTETS";
        EXPECT_EQ(rtl::VarToStr(st_.GetFieldValue(0)), row.readBack);
        EXPECT_EQ(rtl::VarToStr(st_.GetFieldValue(1)), row.readBack);
        EXPECT_EQ(rtl::VarToStr(st_.GetFieldValue(2)), row.written) << "a varying column keeps its length";
        // The length is counted by the server, so a mistake made alike in writing and reading
        // would still show.
        EXPECT_EQ(rtl::VarToInt(st_.GetFieldValue(3)), static_cast<int>(row.written.size()));
        st_.Close();
    }
    // The bytes as the server compares them: the parameter reached it raw.
    st_.OpenSQL("SELECT ID FROM O WHERE G = x'008098A8B8C0FFE9017F3FD090EFBF20'");
    ASSERT_TRUE(st_.FetchNext());
    EXPECT_EQ(rtl::VarToInt(st_.GetFieldValue(0)), 1);
    st_.Close();
    tr_.Commit();

    // Through a query's field: the GUID domain gives a GUID field of the
    // same bytes.
    testing::IbcHooksInstalled hooks;
    // The previous transaction was committed, so the query works on rows already stored and in a
    // new transaction.
    tr_.Start();
    TibcQuery q;
    q.SetDatabase(db_.get());
    q.SetTransaction(&tr_);
    q.SetSelectSQL("SELECT G FROM O WHERE ID = 1");
    q.Open();
    const db::TField& g = q.FieldByName("G");
    // The pointer form of the cast gives null for another class, so the test stops with a message
    // instead of an exception.
    ASSERT_NE(dynamic_cast<const TibcGUIDField*>(&g), nullptr);
    EXPECT_EQ(g.AsString(), bytes);
    EXPECT_EQ(rtl::VarToStr(g.AsVariant()), bytes);
    q.Close();
    tr_.Commit();
}

// Builds a string from byte values one by one, so zero bytes stay inside it; a plain literal would
// end at the first zero.
std::string Raw(std::initializer_list<int> values)
{
    std::string out;
    for (int b : values)
        out.push_back(static_cast<char>(b));
    return out;
}

// Regression: without the "#" format character GetField and PutField took
// an OCTETS column for text -- cut at the first zero byte, trailing blanks
// dropped, converted from and to 1251. Their buffers now hold the bytes: a
// CHAR its column-length bytes, a VARCHAR a 16-bit length and its bytes.
TEST_F(IbValuesLive, OctetsFieldBuffersKeepTheBytes)
{
    Exec(*db_, "CREATE TABLE OB (C CHAR(16) CHARACTER SET OCTETS, VB VARCHAR(20) CHARACTER SET OCTETS, "
               "T VARCHAR(10), TC CHAR(10))");
    const std::string c =
        Raw({0x80, 0x00, 0x98, 0xA8, 0xB8, 0xC0, 0xFF, 0xE9, 0xD0, 0x90, 0xEF, 0xBF, 0x20, 0x00, 0x00, 0x20});
    const std::string vb = Raw({0x00, 0x20, 0xFF, 0x00});
    Exec(*db_, "INSERT INTO OB (C, VB, T, TC) VALUES (x'800098A8B8C0FFE9D090EFBF20000020', x'0020FF00', 'Ёж ', 'Щи')");
    st_.OpenSQL("SELECT C, VB, T, TC FROM OB");
    ASSERT_TRUE(st_.FetchNext());
    TibcStatement& s = st_;
    std::vector<char> rec(static_cast<size_t>(s.RecordSize()) + 8);
    s.ClearFetchBuffer(rec.data());
    for (int i = 0; i < s.FieldCount(); ++i)
        s.SetFieldValueAt(i, rec.data(), s.GetFieldValue(i));
    char* record = rec.data();

    // The buffer member is the exact run of bytes GetField should write, including the length
    // prefix or the closing zero byte where there is one.
    struct ReadRow {
        const char* name;
        int column;
        char format;
        std::string buffer;
    };
    const ReadRow reads[] = {
        {"CHAR OCTETS: the raw column bytes, no terminator", 1, 0, c},
        {"CHAR OCTETS with '#': the same", 1, '#', c},
        {"VARCHAR OCTETS: length, then the bytes", 2, 0, Raw({4, 0}) + vb},
        {"VARCHAR OCTETS with '#': the same", 2, '#', Raw({4, 0}) + vb},
        {"1251 VARCHAR: text and a zero byte, blanks kept", 3, 0, std::string("Ёж ") + '\0'},
        {"1251 CHAR: blanks trimmed, a zero byte", 4, 0, std::string("Щи") + '\0'},
    };
    for (const ReadRow& row : reads) {
        SCOPED_TRACE(row.name);
        char buf[64];
        // The filler makes an overrun visible: the byte just after the expected value must still
        // be 0x55.
        std::memset(buf, 0x55, sizeof buf);
        // For VARCHAR OCTETS the prefix is a 16-bit length, low byte first, so the four bytes of
        // vb are preceded by 4, 0.
        ASSERT_TRUE(s.GetField(row.column, record, row.format, buf));
        EXPECT_EQ(std::string(buf, row.buffer.size()), row.buffer);
        EXPECT_EQ(buf[row.buffer.size()], 0x55) << "nothing written past the value";
    }

    struct WriteRow {
        const char* name;
        int column;
        std::string buffer;
        std::string value;  // the column's dynamic value afterwards
    };
    // 4 + 10 + 2 = 16 bytes, the full column length; a CHAR buffer carries no length, so PutField
    // reads that many.
    const std::string c2 = Raw({0x00, 0x20, 0xC0, 0xFF}) + std::string(10, '\x98') + Raw({0x20, 0x00});
    const std::string longBytes(25, '\xE0');
    const WriteRow writes[] = {
        {"CHAR OCTETS takes the column-length bytes", 1, c2, c2},
        {"VARCHAR OCTETS takes the length and bytes", 2, Raw({3, 0, 0x00, 0xFF, 0x20}), Raw({0x00, 0xFF, 0x20})},
        {"VARCHAR OCTETS longer than the column is cut", 2, Raw({25, 0}) + longBytes, longBytes.substr(0, 20)},
        {"VARCHAR OCTETS of length 0", 2, Raw({0, 0}), ""},
        {"1251 VARCHAR unchanged", 3, std::string("Щука") + '\0', "Щука"},
        {"1251 CHAR unchanged", 4, std::string("Ёж") + '\0', "Ёж"},
    };
    for (const WriteRow& row : writes) {
        SCOPED_TRACE(row.name);
        // All rows write into the same record, so column 2 is overwritten three times, the last
        // time with a value of length 0.
        s.PutField(row.column, record, 0, row.buffer.data());
        EXPECT_EQ(rtl::VarToStr(s.GetFieldValueFrom(row.column - 1, record)), row.value);
        char buf[64] = {};
        ASSERT_TRUE(s.GetField(row.column, record, 0, buf));
        if (row.column == 2) {
            // The prefix is the stored length, not the one passed in: the 25 bytes cut to the
            // column read back with 20, 0.
            EXPECT_EQ(std::string(buf, 2 + row.value.size()),
                      Raw({static_cast<int>(row.value.size()), 0}) + row.value) << "read back the same";
        } else if (row.column == 1) {
            EXPECT_EQ(std::string(buf, 16), row.value) << "read back the same";
        }
    }
    // The same statement is about to run an INSERT, so its open query is closed first.
    st_.Close();

    // A byte array (a byte field's value, e.g. a master's) binds as its bytes.
    st_.ExecuteSQLWith("INSERT INTO OB (C, VB) VALUES (?, ?)",
                       {rtl::VarArrayFromBytes({reinterpret_cast<const std::uint8_t*>(c2.data()), c2.size()}),
                        rtl::VarArrayFromBytes({reinterpret_cast<const std::uint8_t*>(vb.data()), vb.size()})});
    // The first row holds other bytes in C, so a count of 1 means that the row bound from byte
    // arrays reached the server unchanged.
    EXPECT_EQ(rtl::VarToInt(st_.ExecuteSQL("SELECT COUNT(*) FROM OB WHERE C = x'0020C0FF989898989898989898982000' "
                                           "AND VB = x'0020FF00'")),
              1);
    tr_.Commit();
}

}  // namespace
}  // namespace data
