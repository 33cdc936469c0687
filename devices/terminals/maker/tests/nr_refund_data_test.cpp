// The stored form of the refund data: the version 12 bytes pinned, reads of
// older versions with their defaults, and damaged or hostile bytes.
#include "devices/terminals/maker/nr_refund_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/terminals/mifare/tests/rfr_test_support.h"
#include "devices/terminals/shared/card_records.h"

namespace terminals {
namespace {

// Takes int because Front passes its version as a variable, which a braced list of bytes would
// refuse as narrowing. Each value is cut to its low eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v)
{
    std::vector<std::uint8_t> out;
    for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Joins the groups in the order given. The records below are put together from pieces so that each
// version can stop at its own last group.
std::vector<std::uint8_t> Cat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Fields 1..16 (versions 2 and 3 stop here).
const std::vector<std::uint8_t> kHead = Cat({
    Bytes({0x30, 0x43, 0x30, 0x43, 0x30, 0x30, 0x30, 0x31}),  // "0C0C0001"
});

// The version is a four-byte number, low byte first, and the strings carry their length in front:
// 0x08 for the eight letters of the id, 0x0B for the eleven of "0007-000042". The fuelling point
// here is 2 on purpose, while kGroup2 holds 3, so a test can tell which of the two was read. The
// whole front is 37 bytes.
std::vector<std::uint8_t> Front(int version)
{
    return Cat({Bytes({version, 0, 0, 0, 0x08}), kHead,
                Bytes({0x0B, '0', '0', '0', '7', '-', '0', '0', '0', '0', '4', '2'}),
                Bytes({0x02, 0, 0, 0, 0x5F, 0, 0, 0, 0x5F, 0x00, 0x01, 0x80})});
}

// Follows the front from version 2 on. Numbers are stored low byte first: 0x12, 0x04 is client
// code 0x0412, which is 1042, and the last two bytes of the discount, 0xE0 and 0x3F, make the
// double 0.5.
const std::vector<std::uint8_t> kGroup2 = Bytes({
    0x2A, 0, 0, 0, 0x07, 0, 0, 0, 0x2A, 0, 0, 0, 0x12, 0x04, 0, 0, 0x01, 0x00, 0x0C, 0x0C,  // display .. card id
    0x03, 0, 0, 0,                                                                         // fuelling point again
    0x00,                                                                                  // money flag
    0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F,                                           // discount 1, 0.5
    0x5F, 0, 0, 0,                                                                         // content code
});
// Missing from the version 3 record below and present in version 10. The schema of -1 and the paid
// 0 are fields that Sample leaves alone, so these bytes also pin their defaults.
const std::vector<std::uint8_t> kGroup4to9 = Bytes({
    0x01, 0, 0, 0, 0, 0, 0, 0x44, 0x40, 0, 0, 0, 0, 0, 0x40, 0x9F, 0x40,  // by money, 40 l, 2000
    0xFF, 0xFF, 0xFF, 0xFF, 0x4D, 0, 0, 0, 0, 0, 0, 0,                    // schema -1, tran 77, paid 0
    0x05, 0, 0, 0, 0x01,                                                  // earned 5, credited by the host
    0x03, 0, 0, 0,                                                        // discount schema 3
    0, 0, 0, 0, 0, 0, 0xF8, 0x3F,                                         // payments change 1.5
});
// A count followed by 16 bytes for each item: code, discount type and a double.
const std::vector<std::uint8_t> kItems = Bytes({
    0x01, 0, 0, 0, 0x0B, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x24, 0x40,  // one item: 11, type 0, 10.0
});
// The flag and the category take one byte each, the six counters after them four bytes each, in
// the order Sample sets them: 10, 20, 30, then 1, 2, 3.
const std::vector<std::uint8_t> kGroup11 = Bytes({
    0x01, 0x02, 0x0A, 0, 0, 0, 0x14, 0, 0, 0, 0x1E, 0, 0, 0, 0x01, 0, 0, 0, 0x02, 0, 0, 0, 0x03, 0, 0, 0,
});

// The same record as the byte groups above, written as fields. A value changed here has to be
// changed in its group too, or WritesVersion12Bytes fails.
TNrRefundData Sample()
{
    TNrRefundData d;
    d.CardGUID = "0C0C0001";
    d.CardNoStr = "0007-000042";
    d.FuelingPoint = 3;
    d.ProductCode = 95;
    // The top bit is set, so the value does not fit a positive 32-bit number; the cast stores it
    // as -2147418017, and its bytes are still 5F 00 01 80.
    d.PurseId = static_cast<std::int32_t>(0x8001005Fu);
    d.DisplayNumber = 42;
    d.IssuerCode = 7;
    d.AccountNumber = 42;
    d.ClientCode = 1042;
    d.CardId = 0x0C0C0001;
    d.DiscountType = 1;
    d.DiscountValue = 0.5;
    d.ContentCode = 95;
    d.ByMoney = true;
    d.Quantity = 40;
    d.Amount = 2000;
    d.TranId = 77;
    d.BonusesEarned = 5;
    d.CreditedByHost = true;
    d.DiscountSchemaId = 3;
    d.BonusPaymentsChange = 1.5;
    // Must come before the three assignments below, since it gives the item arrays the size they
    // are indexed with.
    d.SetItemCount(1);
    d.ItemCodes[0] = 11;
    d.ItemDiscountTypes[0] = 0;
    d.ItemDiscountValues[0] = 10;
    d.HasBonusPurse = true;
    d.BonusCategory = 2;
    d.PrevMonthBonuses = 10;
    d.CurMonthBonuses = 20;
    d.TotalBonuses = 30;
    d.PrevMonthBonusPayments = 1;
    d.CurMonthBonusPayments = 2;
    d.TotalBonusPayments = 3;
    return d;
}

TEST(NrRefundData, WritesVersion12Bytes)
{
    // The first fuelling point reads back from the second field (both hold it).
    std::vector<std::uint8_t> expected = Cat({Front(12), kGroup2, kGroup4to9, kItems, kGroup11});
    // The offset is 25: four bytes of version and one of length, eight of the id, twelve of the
    // card number with its length. There Front has put 2, but the object keeps a single fuelling
    // point, 3, and writes it in both places.
    expected[5 + 8 + 12] = 0x03;
    EXPECT_EQ(Sample().Save(), expected);
    // Reading the bytes and saving them again must give the same bytes, so a field that is read
    // but not written, or the other way round, is caught even where no line below checks it.
    const TNrRefundData back(expected.data(), expected.size());
    EXPECT_EQ(back.Save(), expected);
    EXPECT_EQ(back.CardNoStr, "0007-000042");
    EXPECT_EQ(back.ItemCodes, std::vector<std::int32_t>{11});
    EXPECT_DOUBLE_EQ(back.BonusPaymentsChange, 1.5);
}

TEST(NrRefundData, ReadsOlderVersions)
{
    // Each row gives what must be read and, for groups its version lacks, the default that must be
    // left in the field.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int version, fuelingPoint;
        bool byMoney;
        double quantity, amount;
        int schema, discountSchema, earned, items;
        bool hasBonusPurse;
    };
    const std::vector<Case> cases = {
        {"version 1: the six first fields only", Front(1), 1, 2, false, 0, 0, -1, -1, 0, 0, false},
        {"version 3: no by-money, quantity, amount or schemas", Cat({Front(3), kGroup2}), 3, 3, false, 0, 0, -1, -1,
         0, 0, false},
        {"version 10: items but no bonus purse state", Cat({Front(10), kGroup2, kGroup4to9, kItems}), 10, 3, true, 40,
         2000, -1, 3, 5, 1, false},
        {"version 12: everything", Cat({Front(12), kGroup2, kGroup4to9, kItems, kGroup11}), 12, 3, true, 40, 2000, -1,
         3, 5, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TNrRefundData d(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(d.Version, c.version);
        // Version 1 ends before the second fuelling point and keeps the 2 of the front; from
        // version 3 on the later 3 has replaced it.
        EXPECT_EQ(d.FuelingPoint, c.fuelingPoint);
        EXPECT_EQ(d.ByMoney, c.byMoney);
        EXPECT_DOUBLE_EQ(d.Quantity, c.quantity);
        EXPECT_DOUBLE_EQ(d.Amount, c.amount);
        // In versions 10 and 12 the stored schema is itself -1, the same as the default. The
        // discount schema in the next line is what tells a group that was read (3) from one that
        // was not (-1).
        EXPECT_EQ(d.BonusSchemaId, c.schema);
        EXPECT_EQ(d.DiscountSchemaId, c.discountSchema);
        EXPECT_EQ(d.BonusesEarned, c.earned);
        EXPECT_EQ(d.ItemCount(), c.items);
        EXPECT_EQ(d.HasBonusPurse, c.hasBonusPurse);
        // The client code is in the second group, so version 1 has to leave it at -1.
        EXPECT_EQ(d.ClientCode, c.version >= 2 ? 1042 : -1);
        EXPECT_EQ(d.CardGUID, "0C0C0001");
    }
}

TEST(NrRefundData, MalformedInput)
{
    const std::vector<std::uint8_t> good = Cat({Front(12), kGroup2, kGroup4to9, kItems, kGroup11});
    // Builds a version 10 record that is good up to its item count, so a failure comes from the
    // count and not from something earlier.
    auto withItems = [&](std::vector<std::uint8_t> count) {
        return Cat({Front(10), kGroup2, kGroup4to9, count});
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // The limits are chosen with care. A string length carries seven bits in each byte, so five
    // bytes are enough for 32 bits and a sixth is refused. The billion items are followed by 64
    // bytes, room for just four items of 16, so the count has to be checked against the bytes left
    // before any array is sized.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"version cut short", Bytes({12, 0})},
        {"version 0", Cat({Bytes({0, 0, 0, 0}), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})})},
        {"negative version", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
        {"string longer than the data", Bytes({12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'})},
        {"length of six groups", Bytes({12, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})},
        {"negative item count", withItems(Bytes({0xFF, 0xFF, 0xFF, 0xFF}))},
        {"item count beyond the bytes", withItems(Bytes({0x00, 0x00, 0x10, 0x00}))},
        {"item count of a billion", Cat({withItems(Bytes({0x00, 0xCA, 0x9A, 0x3B})), std::vector<std::uint8_t>(64)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testing::CardErrorOf([&] { TNrRefundData(c.bytes.data(), c.bytes.size()); }), kCardErrRead);
    }
    // Every cut of a whole record fails the same way, never reads past it.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        // The cut is copied into a vector of exactly n bytes, so there is nothing behind its end
        // to read by accident. The version still says 12, so even the first 37 bytes, which would
        // do as the body of a version 1 record, must fail.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        std::string message;
        EXPECT_EQ(testing::CardErrorOf([&] { TNrRefundData(cut.data(), cut.size()); }, &message), kCardErrRead);
        EXPECT_NE(message.find("данные для возврата повреждены"), std::string::npos);
    }
    // A null pointer with a length that is not zero gets the same error, so checking the length
    // alone is not enough.
    EXPECT_EQ(testing::CardErrorOf([&] { TNrRefundData(nullptr, 10); }), kCardErrRead);
}

}  // namespace
}  // namespace terminals
