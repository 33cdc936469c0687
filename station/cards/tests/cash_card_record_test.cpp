// Payment-card records in cctran.dat: the bytes of every version, reading
// them back, damaged records, Assign and saving.
#include "station/cards/cash_card_record.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/exceptions.h"
#include "station/cards/tests/card_records_test_util.h"

namespace station {
namespace {

using testing::Hex;
using testing::Unhex;

// Time day 1.5; shift 7, terminal 2, transaction 5, point 3, product 95, no
// failed operation; price 52.30, 10000 units, amount 523.00; card "12",
// data AB CD; second text "Иван", first quantity 1, price 1.00, amount
// 2.00, values 5 and 6; operation id 0x0102030405060708.
const char* const kItems1to6 =
    "000000000000f83f 07000000 02000000 05000000 03000000 5f000000 ffffffff 00000000"
    "f8fa070000000000 10270000 b0cd4f0000000000 023132 02abcd";
// The text is one length byte and Windows-1251 letters, so "Иван" takes 4 bytes here but 8 in a
// UTF-8 literal. Money is a 64-bit integer in ten-thousandths: 1027 is 10000, or 1.00.
const char* const kItem7 = "04c8e2e0ed 01000000 1027000000000000 204e000000000000 05000000 06000000";
const char* const kItem8 = "0807060504030201";

// Builds the expected bytes by hand and not through Serialize, so a change of the layout cannot
// slip into both sides of a comparison. The version is given as stored, low byte first: "0201" is
// 258.
std::string Record(const char* version, bool item7, bool item8)
{
    std::string body = Unhex(std::string("0000") + version) + Unhex(kItems1to6);
    if (item7) body += Unhex(kItem7);
    if (item8) body += Unhex(kItem8);
    std::string length(4, '\0');
    // The length goes in front with its low byte first and does not count its own four bytes: a
    // body of 107 is written as 6b 00 00 00.
    for (int i = 0; i < 4; ++i) length[static_cast<std::size_t>(i)] = static_cast<char>(body.size() >> (8 * i));
    return length + body;
}

// Sets the fields of the newest version whatever `version` says. The byte test relies on this: an
// older version must leave the newer fields out even though they hold values.
TCashCardTranDataRecord CashSample(std::uint16_t version)
{
    TCashCardTranDataRecord r;
    r.Version = version;
    r.Time = rtl::TDateTime(1.5);
    r.ShiftID = 7;
    r.TermID = 2;
    r.TranID = 5;
    r.FuelingPointID = 3;
    r.ProductCode = 95;
    r.Price = rtl::Currency::FromRaw(523000);
    r.Quantity = 10000;
    r.Sum = rtl::Currency::FromRaw(5230000);
    r.CardNumber = "12";
    r.SetData("\xab\xcd", 2);
    r.Text2 = "Иван";
    r.FirstQuantity = 1;
    r.FirstPrice = rtl::Currency::FromInt(1);
    r.FirstSum = rtl::Currency::FromInt(2);
    r.Value1 = 5;
    r.Value2 = 6;
    r.OperationID = 0x0102030405060708;
    return r;
}

TEST(CashCardRecord, BytesOfEveryVersion)
{
    struct Case {
        const char* name;
        std::uint16_t version;
        std::string bytes;
        std::size_t length;
    };
    // The lengths are the 4-byte prefix plus the body: 66 bytes, then 33 for the second block
    // (99), then 8 for the operation id (107).
    const Case cases[] = {
        {"version 258 with operation id", 258, Record("0201", true, true), 4 + 107},
        {"version 257 without operation id", 257, Record("0101", true, false), 4 + 99},
        {"version 256 without the second block", 256, Record("0001", false, false), 4 + 66},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), c.length);
        EXPECT_EQ(Hex(CashSample(c.version).Serialize()), Hex(c.bytes));
        rtl::TMemoryStream stream(c.bytes);
        TCashCardTranDataRecord r("cctran.dat");
        r.Load(stream);
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(r.Version, c.version);
        EXPECT_EQ(r.FilePos, 0);
        EXPECT_EQ(r.CardNumber, "12");
        EXPECT_EQ(r.Data, "\xab\xcd");
        EXPECT_EQ(r.LastFailedOp, -1);
        // Fields that the loaded version does not contain must read as empty or zero, not as
        // garbage or an error.
        EXPECT_EQ(r.Text2, c.version > 256 ? "Иван" : "");
        EXPECT_EQ(r.OperationID, c.version >= 258 ? 0x0102030405060708 : 0);
        EXPECT_EQ(Hex(r.Serialize()), Hex(c.bytes)) << "rewritten with its own length";
    }
}

TEST(CashCardRecord, DamagedRecords)
{
    const std::string good = Record("0201", true, true);
    auto patched = [&](std::size_t at, const std::string& bytes) { return testing::Patched(good, at, bytes); };
    // `good` has 111 bytes. The card length sits at body offset 60, where 7f claims 127 bytes with
    // only 46 left. In the last row the length 0x63 is 99 and the bytes agree with it, but the
    // version still says 258, which needs 107.
    const std::vector<testing::DamagedCase> cases = {
        {"shorter than the length", good.substr(0, 3), "короче заголовка"},
        {"cut inside", good.substr(0, 50), "обрезана"},
        {"negative length", patched(0, Unhex("ffffffff")), "неверную длину"},
        {"length of a foreign file", patched(0, Unhex("00000070")), "неверную длину"},
        {"length too short for the fields", patched(0, Unhex("10000000")), "версия"},
        {"card length past the record", patched(4 + 60, Unhex("7f")), "версия"},
        {"version 258 without its operation id", patched(0, Unhex("63000000")).substr(0, 4 + 99), "версия"},
    };
    // The record gets no file name here, yet the error has to name cctran.dat, so the default
    // constructor must lead to that name.
    testing::ExpectDamaged(cases, "cctran.dat", [](rtl::TStream& s) {
        TCashCardTranDataRecord r;
        r.Load(s);
    });
}

TEST(CashCardRecord, AssignCopiesTheChainNotTheFirstOperation)
{
    TCashCardTranDataRecord source = CashSample(257);
    source.FileName = "a";
    source.FilePos = 40;
    TCashCardTranDataRecord target;
    target.Assign(source);
    EXPECT_EQ(target.CardNumber, "12");
    EXPECT_EQ(target.Data, "\xab\xcd");
    // Copied although the source has version 257, whose stored form has no operation id: Assign
    // works on the fields and not on the layout.
    EXPECT_EQ(target.OperationID, 0x0102030405060708);
    EXPECT_EQ(target.FilePos, 40);
    EXPECT_EQ(target.Version, 257);
    EXPECT_EQ(target.Text2, "");
    EXPECT_EQ(target.FirstQuantity, 0);
    EXPECT_EQ(target.Value1, 0);

    TCashCardTranData plain;
    plain.Assign(source);
    TCashCardTranDataRecord fromPlain;
    fromPlain.FilePos = 9;
    fromPlain.Assign(plain);
    EXPECT_EQ(fromPlain.FilePos, 9) << "a plain record has no file place to copy";
    EXPECT_EQ(source.CardNumberText(), std::string("12"));
    EXPECT_EQ(TCashCardTranData().CardNumberText(), nullptr);
}

TEST(CashCardRecord, SaveAppendsThenRewritesInPlace)
{
    const std::string file = testing::TestFolder("cctran") + kCashCardFileName;
    std::string error;
    TCashCardTranDataRecord a = CashSample(258);
    a.FileName = file;
    ASSERT_TRUE(a.Save(DiskCardFileOpener(), error, 0)) << error;
    TCashCardTranDataRecord b = CashSample(258);
    b.FileName = file;
    b.TranID = 6;
    ASSERT_TRUE(b.Save(DiskCardFileOpener(), error, 0)) << error;
    EXPECT_EQ(a.FilePos, 0);
    EXPECT_EQ(b.FilePos, 111);
    // A new quantity does not change the record's length, so the rewrite fits exactly over the old
    // 111 bytes and leaves the second record alone.
    a.Quantity = -1;
    ASSERT_TRUE(a.Save(DiskCardFileOpener(), error, 0)) << error;
    std::ifstream in(file, std::ios::binary);
    rtl::TMemoryStream stream(std::string(std::istreambuf_iterator<char>(in), {}));
    // Two records of 111 bytes. An append in place of the rewrite would have made it 333.
    ASSERT_EQ(stream.Size(), 222);
    TCashCardTranDataRecord ra, rb;
    ra.Load(stream);
    rb.Load(stream);
    EXPECT_EQ(ra.Quantity, -1);
    EXPECT_EQ(rb.TranID, 6);
    EXPECT_EQ(rb.FilePos, 111);

    // The disk takes 10 of the 111 bytes. The failed save must remove what was written and leave
    // FilePos at -1, otherwise the file would end in a cut record.
    testing::TFillingOpener disk(10);
    TCashCardTranDataRecord c = CashSample(258);
    EXPECT_FALSE(c.Save(disk, error, 0));
    EXPECT_NE(error.find("Ошибка записи"), std::string::npos) << error;
    EXPECT_EQ(c.FilePos, -1);
    EXPECT_TRUE(disk.Bytes().empty());
}

}  // namespace
}  // namespace station
