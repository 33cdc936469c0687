// IFSF data values: wire bytes of every kind pinned both ways, log texts,
// short elements refused, and database addresses found under their subnet.
#include "devices/pumps/ifsf_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pumps {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Sets one member and leaves the others at their defaults, as do the three helpers below. Whole
// values can then be compared after decoding.
TIfsfValue IntValue(std::int64_t v)
{
    TIfsfValue x;
    x.Int = v;
    return x;
}

TIfsfValue RealValue(double v)
{
    TIfsfValue x;
    x.Real = v;
    return x;
}

TIfsfValue TextValue(const char* v)
{
    TIfsfValue x;
    x.Text = v;
    return x;
}

TIfsfValue AddressValue(std::uint16_t v)
{
    TIfsfValue x;
    x.Address = v;
    return x;
}

TEST(IfsfValueTest, WireBytesBothWays)
{
    struct Row {
        const char* name;
        int type;
        TIfsfValue value;
        Bytes wire;
        // False where the wire form loses something: digits cut off, a value rounded, text padded
        // or cut, or nothing sent at all.
        bool decodesBack;
    };
    // Decimal values start with a byte holding the sign in bit 7 and the count of whole digits,
    // followed by packed digits: -12.5 becomes 0x82, 0x12, 0x50. UnitPrice has room for six
    // digits, so 0.9999999 rounds up to 1 and the count must rise from 0 to 1. An address goes out
    // low byte first, 0x0102 as 02 01, while Bin16 sends the high byte first.
    const Row rows[] = {
        {"Bin8", idtBin8, IntValue(0xA5), {0xA5}, true},
        {"Bin16 most significant first", idtBin16, IntValue(0x1234), {0x12, 0x34}, true},
        {"Bcd2", idtBcd2, IntValue(42), {0x42}, true},
        {"Bcd4 keeps the last four digits", idtBcd4, IntValue(12345), {0x23, 0x45}, false},
        {"Bcd8", idtBcd8, IntValue(12345678), {0x12, 0x34, 0x56, 0x78}, true},
        {"Bcd12", idtBcd12, IntValue(987654321012), {0x98, 0x76, 0x54, 0x32, 0x10, 0x12}, true},
        {"Volume 12.5", idtVolume, RealValue(12.5), {0x02, 0x12, 0x50, 0x00, 0x00}, true},
        {"Amount -0.5", idtAmount, RealValue(-0.5), {0x80, 0x50, 0x00, 0x00, 0x00}, true},
        {"Volume 0", idtVolume, RealValue(0), {0x00, 0x00, 0x00, 0x00, 0x00}, true},
        {"Amount 0.05", idtAmount, RealValue(0.05), {0x00, 0x05, 0x00, 0x00, 0x00}, true},
        {"UnitPrice 45.67", idtUnitPrice, RealValue(45.67), {0x02, 0x45, 0x67, 0x00}, true},
        {"LongVolume 123456.78", idtLongVolume, RealValue(123456.78), {0x06, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00}, true},
        {"Temp -12.5", idtTemp, RealValue(-12.5), {0x82, 0x12, 0x50}, true},
        {"a fraction that rounds to a whole", idtUnitPrice, RealValue(0.9999999), {0x01, 0x10, 0x00, 0x00}, false},
        {"Address copies subnet and node", idtAddress, AddressValue(0x0102), {0x02, 0x01}, true},
        {"Asc3 short text right-aligned", idtAsc3, TextValue("AB"), {0x20, 0x41, 0x42}, false},
        {"Asc3 long text cut", idtAsc3, TextValue("ABCD"), {0x41, 0x42, 0x43}, false},
        {"Asc12", idtAsc12, TextValue("V1.2"), {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 'V', '1', '.', '2'}, false},
        {"Cmd sends nothing", idtCmd, IntValue(5), {}, false},
        {"an address table is not written", idtAddressTable, IntValue(0), {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(EncodeIfsfValue(r.value, r.type), r.wire);
        if (!r.decodesBack) continue;
        // A fresh value for each row, so the comparison also shows a decoder that writes to a
        // member the type does not use.
        TIfsfValue back;
        ASSERT_TRUE(DecodeIfsfValue(r.wire.data(), static_cast<int>(r.wire.size()), back, r.type));
        EXPECT_EQ(back, r.value) << "exact, also for twelve digits";
    }
}

TEST(IfsfValueTest, DecodedStringsAndTables)
{
    const Bytes asc{'T', 'K', 'H'};
    TIfsfValue v;
    ASSERT_TRUE(DecodeIfsfValue(asc.data(), 3, v, idtAsc3));
    EXPECT_EQ(v.Text, "TKH");
    // Addresses are pairs of bytes: five bytes hold two pairs, and the fifth is dropped. The wire
    // size then follows the stored table, 4, and not the received length.
    const Bytes table{0x02, 0x01, 0x02, 0x07, 0x09};
    ASSERT_TRUE(DecodeIfsfValue(table.data(), 5, v, idtAddressTable));
    EXPECT_EQ(v.Table, (Bytes{0x02, 0x01, 0x02, 0x07})) << "an odd byte is no address";
    EXPECT_EQ(IfsfValueWireSize(v, idtAddressTable), 4);
    // 200 bytes would be 100 addresses; the table stops at 64 pairs, which is 128 bytes, and
    // decoding still succeeds.
    const Bytes many(200, 0x11);
    ASSERT_TRUE(DecodeIfsfValue(many.data(), 200, v, idtAddressTable));
    EXPECT_EQ(v.Table.size(), 128u) << "at most 64 addresses";
}

TEST(IfsfValueTest, ShortElementsLeaveTheValue)
{
    struct Row {
        int type;
        Bytes element;
    };
    // The lengths fall short of what the type needs, such as 6 of the 7 bytes of a LongVolume. The
    // last two rows take the type numbers just outside the valid range, -1 and the count itself,
    // where the length must not matter.
    const Row rows[] = {
        {idtBin8, {}},
        {idtBin16, {0x12}},
        {idtBcd12, {0x12, 0x34, 0x56}},
        {idtVolume, {0x02, 0x12}},
        {idtLongVolume, {0x06, 0x12, 0x34, 0x56, 0x78, 0x00}},
        {idtUnitPrice, {0x02}},
        {idtAddress, {0x02}},
        {idtTemp, {0x82, 0x12}},
        {-1, {0x01}},
        {kIfsfDataTypeCount, {0x01, 0x02, 0x03, 0x04}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        // Three members get values other than their defaults, so a decoder that writes before it
        // has checked the length would be noticed.
        TIfsfValue v = IntValue(77);
        v.Real = 7.5;
        v.Address = 0x0203;
        const TIfsfValue before = v;
        EXPECT_FALSE(DecodeIfsfValue(r.element.data(), static_cast<int>(r.element.size()), v, r.type));
        EXPECT_EQ(v, before);
        EXPECT_EQ(IfsfValueToText(r.element.data(), static_cast<int>(r.element.size()), r.type), "???");
    }
}

TEST(IfsfValueTest, LogTexts)
{
    struct Row {
        int type;
        Bytes wire;
        const char* text;
    };
    const Row rows[] = {
        {idtBin8, {0xFF}, "255"},
        {idtBin16, {0x01, 0x00}, "256"},
        {idtBcd4, {0x00, 0x45}, "0045"},
        {idtVolume, {0x02, 0x12, 0x50, 0x00, 0x00}, "12.500000"},
        {idtAmount, {0x80, 0x50, 0x00, 0x00, 0x00}, "-0.50000000"},
        {idtVolume, {0x00, 0x00, 0x00, 0x00, 0x00}, "0.00000000"},
        {idtVolume, {0x0A, 0x12, 0x34, 0x56, 0x78}, "1234567800"},
        {idtUnitPrice, {0x02, 0x45, 0x67, 0x89}, "45.67"},
        {idtLongVolume, {0x06, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00}, "123456.780000"},
        {idtAddress, {0x02, 0x01}, "1.2"},
        {idtAsc3, {'A', 'B', 'C'}, "ABC"},
        {idtCmd, {}, "CMD"},
        {idtLongAmount, {0x06, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00}, "???"},
        {idtTemp, {0x02, 0x12, 0x50}, "???"},
        {idtDate, {0x20, 0x26, 0x12, 0x18}, "???"},
        {42, {0x01}, "???"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(IfsfValueToText(r.wire.data(), static_cast<int>(r.wire.size()), r.type), r.text);
    }
}

TEST(IfsfValueTest, DatabaseAddresses)
{
    EXPECT_EQ(DbAddressToHex(MakeDbAddress({0x21, 0x21, 0x00, 0x05})), "21 21 00 05");
    EXPECT_EQ(MakeDbAddress({0x21, 0x11}), MakeDbAddress({0x21, 0x11}));
    // Length is part of equality; a trailing zero byte makes another address.
    EXPECT_FALSE(MakeDbAddress({0x21}) == MakeDbAddress({0x21, 0x00})) << "lengths differ";

    struct Row {
        int subnet;
        Bytes address;
        const char* database;  // nullptr: none
    };
    // The same address can name a database on one subnet and none on another: 01 is CALC DB on
    // subnet 1 but unknown on 5, and 41 is found on 1 but not on 2. Longer addresses must fit as a
    // whole: 21 alone is found, 21 11 is not.
    const Row rows[] = {
        {1, {0x21}, "FUELLING POINT DB"},
        {1, {0x21, 0x11}, nullptr},
        {5, {0x00}, "COMM DB"},
        {5, {0x01}, nullptr},
        {1, {0x01}, "CALC DB"},
        {1, {0x21, 0x21, 0x00, 0x05}, "FUELLING TRANSACTION DB"},
        {1, {0x21, 0x20, 0x00, 0x01}, nullptr},
        {2, {0x41}, nullptr},
        {1, {0x41}, "PRODUCT DB"},
        {1, {0x61, 0x00, 0x00, 0x00, 0x01, 0x11}, "PRODUCT PER FM DB"},
    };
    for (const Row& r : rows) {
        // The trace shows the address, because rows that expect no database have no name to print.
        SCOPED_TRACE(DbAddressToHex(MakeDbAddress(r.address.data(), static_cast<int>(r.address.size()))));
        const TDBRegRec* db = FindIfsfDbRec(r.subnet, r.address.data(), static_cast<int>(r.address.size()));
        if (r.database == nullptr) {
            EXPECT_EQ(db, nullptr);
        } else {
            // This has to stop the test on null, since the next line reads the name through the
            // pointer.
            ASSERT_NE(db, nullptr);
            EXPECT_EQ(db->Name, r.database);
        }
    }
}

}  // namespace
}  // namespace pumps
