// Registered debits in cardrefs.dat: the bytes of every version, reading
// them back, rewriting in place, damaged files and failed saves.
#include "station/cards/card_debit_record.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include "platform/os/file_share.h"
#include "platform/rtl/exceptions.h"
#include "station/cards/tests/card_records_test_util.h"

namespace station {
namespace {

using testing::Hex;
using testing::Unhex;

// Shift 7, terminal 2, transaction 0x101, point 3, product 95, by quantity,
// 52.30 asked, 50.00 granted, 10000 units, card "12", one data byte AB;
// Sum 500.00, completed at day 1.5 with 9000 units for 450.00, flag A set.
const char* const kV4 =
    "6b000000 0400 07000000 02000000 01010000 03000000 5f000000 01 f8fa070000000000 20a1070000000000"
    "10270000 00000000 00 02000000 01000000 3132 ab 07000000 02000000 01010000"
    "404b4c0000000000 000000000000f83f 28230000 20aa440000000000 01000000";
const char* const kV3 =
    "67000000 0300 07000000 02000000 01010000 03000000 5f000000 01 f8fa070000000000 20a1070000000000"
    "10270000 00000000 00 02000000 01000000 3132 ab 07000000 02000000 01010000"
    "404b4c0000000000 000000000000f83f 28230000 20aa440000000000";
const char* const kV2 =
    "4b000000 0200 07000000 02000000 01010000 03000000 5f000000 01 f8fa070000000000 20a1070000000000"
    "10270000 00000000 00 02000000 01000000 3132 ab 07000000 02000000 01010000";

std::unique_ptr<TDebitAndRefundData> Sample(std::uint16_t version)
{
    auto r = std::make_unique<TDebitAndRefundData>();
    r->Version = version;
    r->ShiftID = 7;
    r->TermID = 2;
    r->TranID = 0x101;
    r->FuelingPointID = 3;
    r->ProductCode = 95;
    r->Flags = kPurseByQuantity;
    r->RequestedValue = rtl::Currency::FromRaw(523000);
    r->GrantedValue = rtl::Currency::FromRaw(500000);
    r->Quantity = 10000;
    NrCardTranResult result;
    NrInitCardTranResult(&result);
    char card[] = "12";
    unsigned char data[] = {0xAB};
    result.cardNumber = card;
    result.data = data;
    result.dataLength = 1;
    r->SetCardData(result);
    r->Sum = rtl::Currency::FromRaw(5000000);
    r->CompletedAt = rtl::TDateTime(1.5);
    r->CompletedQuantity = 9000;
    r->CompletedSum = 450.0;
    r->ResultFlagA = true;
    return r;
}

TEST(DebitRecord, BytesOfEveryVersion)
{
    struct Case {
        const char* name;
        std::uint16_t version;
        const char* hex;
        std::int32_t extraFlags;
    };
    const Case cases[] = {
        {"version 4 with extra flags", 4, kV4, 1},
        {"version 3 without extra flags", 3, kV3, 0},
        {"version 2 without the sum block", 2, kV2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(Sample(c.version)->Serialize()), Hex(Unhex(c.hex)));
        rtl::TMemoryStream stream(Unhex(c.hex));
        auto r = TDebitAndRefundData::Load(stream);
        EXPECT_EQ(stream.Position(), stream.Size());
        EXPECT_EQ(r->Version, c.version);
        EXPECT_EQ(r->TranID, 0x101);
        EXPECT_EQ(r->ProductCode, 95);
        EXPECT_EQ(r->RequestedValue.Raw(), 523000);
        EXPECT_EQ(r->GrantedValue.Raw(), 500000);
        EXPECT_EQ(r->CardNumber1251(), "12");
        EXPECT_EQ(r->DataBlock(), "\xab");
        EXPECT_STREQ(r->TranResult().cardNumber, "12");
        EXPECT_EQ(r->TranResult().dataLength, 1);
        EXPECT_EQ(r->ExtraFlags, c.extraFlags);
        EXPECT_EQ(r->ResultFlagA, c.extraFlags == 1);
        EXPECT_EQ(r->Sum.Raw(), c.version > 2 ? 5000000 : 0);
        EXPECT_EQ(r->CompletedQuantity, c.version > 2 ? 9000 : 0);
        EXPECT_EQ(r->FilePos, 0);
        // What was read is written back to the same bytes.
        EXPECT_EQ(Hex(r->Serialize()), Hex(Unhex(c.hex)));
    }
}

TEST(DebitRecord, FlagsAndEmptyCard)
{
    TDebitAndRefundData r;
    r.Flags = kPurseMoney | kPurseCompleting | kPurseFlag7;
    rtl::TMemoryStream stream(r.Serialize());
    auto back = TDebitAndRefundData::Load(stream);
    EXPECT_TRUE(back->CardNumber1251().empty());
    EXPECT_STREQ(back->TranResult().cardNumber, "");
    EXPECT_EQ(back->TranResult().data, nullptr);
    EXPECT_TRUE(back->Completing);
    EXPECT_FALSE(back->Flag6);
    EXPECT_TRUE(back->Flag7);
}

TEST(DebitRecord, DamagedRecords)
{
    const std::string good = Unhex(kV4);
    auto patched = [&](std::size_t at, const std::string& bytes) { return testing::Patched(good, at, bytes); };
    const std::vector<testing::DamagedCase> cases = {
        {"shorter than the header", good.substr(0, 5), "короче заголовка"},
        {"cut inside the body", good.substr(0, 80), "обрезана"},
        {"length below the fixed part", patched(0, Unhex("10000000")), "неверную длину"},
        {"length of a foreign file", patched(0, Unhex("ffffff7f")), "неверную длину"},
        {"negative length", patched(0, Unhex("f0ffffff")), "неверную длину"},
        {"version zero", patched(4, Unhex("0000")), "неверную версию"},
        {"card length past the record", patched(52, Unhex("ff000000")), "номера карты"},
        {"negative data length", patched(56, Unhex("ffffffff")), "номера карты"},
        {"version 4 without its extra flags", patched(0, Unhex("67000000")), "версия"},
    };
    testing::ExpectDamaged(cases, "cardrefs.dat", [](rtl::TStream& s) { TDebitAndRefundData::Load(s); });
}

std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DebitRecord, SavesAppendAndRewriteInPlace)
{
    const std::string file = testing::TestFolder("debit_save") + kDebitFileName;
    std::string error;
    auto first = Sample(2);
    ASSERT_TRUE(first->Save(file, true, DiskCardFileOpener(), error, 0)) << error;
    EXPECT_EQ(first->FilePos, 0);
    EXPECT_EQ(first->Version, kDebitRecordVersion);
    auto second = Sample(4);
    second->TranID = 0x102;
    ASSERT_TRUE(second->Save(file, true, DiskCardFileOpener(), error, 0)) << error;
    EXPECT_EQ(second->FilePos, 0x6b);
    EXPECT_EQ(ReadFile(file).size(), 2u * 0x6b);

    // An older record read back and changed keeps its version and length.
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string bytes = Unhex(kV3) + Unhex(kV4);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    rtl::TMemoryStream stream(ReadFile(file));
    auto old = TDebitAndRefundData::Load(stream);
    old->RefundState = -1;
    old->ResultFlagB = true;
    ASSERT_TRUE(old->Save(file, false, DiskCardFileOpener(), error, 0)) << error;
    const std::string after = ReadFile(file);
    ASSERT_EQ(after.size(), Unhex(kV3).size() + Unhex(kV4).size());
    EXPECT_EQ(after.substr(0, 47), Unhex(kV3).substr(0, 47));
    EXPECT_EQ(Hex(after.substr(47, 4)), "ffffffff");
    EXPECT_EQ(after.substr(Unhex(kV3).size()), Unhex(kV4)) << "the next record is untouched";
    EXPECT_EQ(old->Version, 3);
}

TEST(DebitRecord, RewriteThatWouldChangeLengthIsRefused)
{
    const std::string file = testing::TestFolder("debit_length") + kDebitFileName;
    {
        std::ofstream out(file, std::ios::binary);
        const std::string bytes = Unhex(kV4) + Unhex(kV4);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    rtl::TMemoryStream stream(ReadFile(file));
    auto r = TDebitAndRefundData::Load(stream);
    NrCardTranResult longer;
    NrInitCardTranResult(&longer);
    char card[] = "1234567890";
    longer.cardNumber = card;
    r->SetCardData(longer);
    std::string error;
    EXPECT_FALSE(r->Save(file, false, DiskCardFileOpener(), error, 0));
    EXPECT_NE(error.find("изменилась"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(file), Unhex(kV4) + Unhex(kV4));
}

// A save that could not be made used to leave FilePos -1 and say nothing;
// the caller now hears of it.
TEST(DebitRecord, FailedSavesAreReported)
{
    struct Case {
        const char* name;
        std::int64_t diskBudget;
        const char* says;
    };
    const Case cases[] = {
        {"disk full at the first byte", 0, "Ошибка записи"},
        {"disk full inside the record", 40, "Ошибка записи"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string earlier = Unhex(kV3);
        testing::TFillingOpener disk(c.diskBudget, earlier);
        auto r = Sample(4);
        std::string error;
        EXPECT_FALSE(r->Save("cardrefs.dat", true, disk, error, 0));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(r->FilePos, -1);
        EXPECT_EQ(disk.Bytes(), earlier) << "no part of the record is left behind";
    }

    const std::string file = testing::TestFolder("debit_held") + kDebitFileName;
    const int holder = os::OpenFileShared(file, os::fmCreate);
    ASSERT_GE(holder, 0);
    auto r = Sample(4);
    std::string error;
    EXPECT_FALSE(r->Save(file, true, DiskCardFileOpener(), error, 0));
    EXPECT_NE(error.find("Не удалось открыть"), std::string::npos) << error;
    EXPECT_EQ(r->FilePos, -1);
    ::close(holder);
    EXPECT_TRUE(r->Save(file, true, DiskCardFileOpener(), error, 0)) << error;
    EXPECT_EQ(r->FilePos, 0);
}

}  // namespace
}  // namespace station
