// The configuration sections the station writes for the office: section
// header, tank-truck and client blocks, byte for byte at the newest package
// version and by the version conditions of their fields.
#include "core/office/config_sections.h"
#include "core/office/topup_codes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/streams/stream_wrapper.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

using core::TClientConfigBlock;
using core::TConfigSection;
using core::TTankTruckConfigBlock;

// Builds the expected little-endian int32 by hand, so the tests do not lean on the writer they
// check. The cast to unsigned comes before the shifts, so a negative value gives its
// two's-complement bytes: -1 becomes FF FF FF FF.
std::string I32(std::int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}
// The double's bit pattern is taken with memcpy and then sent lowest byte first. Comparing bits
// rather than values makes the golden strings exact, with no tolerance for rounding.
std::string Dbl(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return s;
}
// A flag is one byte, 1 or 0. The length constructor of std::string is needed here because a zero
// byte in a plain literal would end the string.
std::string B(bool v) { return std::string(1, v ? '\x01' : '\x00'); }
// int32 length, then the bytes (ASCII here, the same in 1251).
std::string Str(const std::string& s) { return I32(static_cast<std::int32_t>(s.size())) + s; }
// One-byte varlen length (all texts here are shorter than 128).
std::string Enc(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

// Serves blocks and whole sections alike, since both offer Write(stream, version). The bytes are
// moved out of the memory stream after the write, so each call starts from an empty stream and
// offsets count from 0.
template <class TWritable>
std::string Written(const TWritable& item, std::int32_t v)
{
    rtl::TMemoryStream memory;
    core::TStreamWrapper stream(memory);
    item.Write(stream, v);
    return memory.TakeData();
}

// Shared by the tank-truck tests here and by the station tests further down. The two dates have
// fractions on either side of one half, so a writer that truncates instead of rounding would send
// 46000 for the first. The volumes 5000 and 4000 add up to the calibrated 9000, and changing any
// text length shifts the sizes those tests expect.
TTankTruckConfigBlock TwoSectionTruck()
{
    TTankTruckConfigBlock t;
    t.id = 12;
    t.name = "A123BC";
    t.calibratedVol = 9000;
    t.relativeMeasurementError = 0.25;
    t.isTrailer = true;
    t.sectionCount = 2;
    t.model = "CAT";
    t.cbrCertNumber = "N7";
    t.cbrCertExpireDate = rtl::TDateTime(46000.6);  // rounds up to 46001
    t.licenseNumber = "L1";
    t.licenseExpireDate = rtl::TDateTime(45999.4);  // rounds down to 45999
    t.AppendSection(5000, 80);
    t.AppendSection(4000, 0);
    return t;
}

TEST(ConfigSections, TankTruckWithTwoSectionsAtVersion80)
{
    // Zeros stand where the truck leaves a field at its default. Both dates travel as rounded
    // int32 day numbers, and the volume pairs come last, with no second count in front of them:
    // the I32(2) after the trailer flag is the one that governs them.
    const std::string expected = I32(12) + Str("A123BC") + I32(9000) + Dbl(0.25) + I32(0) + B(true) + I32(2) +
                                 I32(0) + I32(0) + I32(0) + Enc("CAT") + Enc("N7") + I32(46001) + Enc("L1") +
                                 I32(45999) + I32(5000) + I32(80) + I32(4000) + I32(0);
    EXPECT_EQ(Written(TwoSectionTruck(), 80), expected);
}

TEST(ConfigSections, TankTruckFieldsFollowThePackageVersion)
{
    // Each version condition is probed on both sides of its step, for example 13 and 14, or 70 and
    // 71. Adding up: 14 + 4 = 18, then 30, 35, 47, and 47 + 18 + 16 = 81.
    struct Case {
        std::int32_t v;
        std::size_t size;
    };
    // id and name 14, volume 4; then 12 from 14, 5 from 22, 12 from 49, and
    // from 71 the texts, dates and two section pairs (4+3+4+3+4 + 16).
    const Case cases[] = {{0, 18}, {13, 18}, {14, 30}, {21, 30}, {22, 35}, {48, 35}, {49, 47}, {70, 47}, {71, 81}, {80, 81}};
    const TTankTruckConfigBlock truck = TwoSectionTruck();
    for (const Case& c : cases) EXPECT_EQ(Written(truck, c.v).size(), c.size) << "version " << c.v;
    // Up to version 70 the stored section count is sent as it stands.
    TTankTruckConfigBlock odd = truck;
    odd.sectionCount = 5;
    // Offset 31 is 30 bytes of fields up to version 14 plus the one-byte trailer flag of version
    // 22. The count says 5 although the truck holds two pairs; no pairs follow at this version, so
    // nothing depends on the two agreeing.
    EXPECT_EQ(Written(odd, 70).substr(31, 4), I32(5));
}

TEST(ConfigSections, TankTruckSectionCountIsThePairsThatFollow)
{
    // A truck whose count column was never filled but whose first section
    // holds its volume: the count sent must say one pair follows.
    TTankTruckConfigBlock truck;
    truck.id = 1;
    truck.sectionCount = 0;
    truck.AppendSection(7000, 60);
    const std::string bytes = Written(truck, 80);
    // The offset adds id 4, empty name 4, volume 4, error 8, an int32 and the trailer flag, which
    // makes 25. The count found there is 1, taken from the pair list and not from the stored 0; a
    // reader that trusted 0 would leave the pair's 8 bytes unread.
    EXPECT_EQ(bytes.substr(4 + 4 + 4 + 8 + 4 + 1, 4), I32(1));
    EXPECT_EQ(bytes.substr(bytes.size() - 8), I32(7000) + I32(60));
}

TEST(ConfigSections, ClientWithTwoLoadingPointsAtVersion80)
{
    TClientConfigBlock client;
    client.id = 301;
    client.AppendLoadingPoint(5, "G-5", false, "Depot, 1");
    client.AppendLoadingPoint(6, "G-6", true, "Rail yard");
    // A loading point is sent as id, code, address and then the flag, while AppendLoadingPoint
    // takes the flag before the address. The two zeros at the end are the counts of the lists
    // after the loading points, which are sent even when empty.
    const std::string expected = I32(301) + Str("") + B(false) + I32(0) + B(false) + B(false) + I32(-1) +
                                 Str("") + Str("") + Str("") + Str("") + Str("") + Str("") + Str("") + Str("") +
                                 Str("") + std::string(1, '\0') + B(false) + I32(0) + I32(2) + I32(5) + Enc("G-5") +
                                 Enc("Depot, 1") + B(false) + I32(6) + Enc("G-6") + Enc("Rail yard") + B(true) +
                                 I32(0) + I32(0);
    EXPECT_EQ(Written(client, 80), expected);
}

TEST(ConfigSections, ClientListsAndDiscountsByVersion)
{
    TClientConfigBlock client;
    client.id = 2;
    client.productStopList = {3, -1};
    client.discounts.push_back({4, 1, 2.5, rtl::TDateTime(1.0), rtl::TDateTime(2.0)});
    // The value -1 is widened to 64 bits and cut into groups of 7 bits: nine full groups cover 63
    // bits and give nine FF bytes, and the one bit left gives the final 01. A writer that widened
    // it without its sign would send fewer bytes and the search would fail.
    const std::string bytes = Written(client, 80);
    // The stop list: count 2, 3, and -1 sign-extended to ten bytes.
    const std::string stopList = std::string("\x02\x03", 2) + std::string(9, '\xFF') + std::string(1, '\x01');
    EXPECT_NE(bytes.find(stopList), std::string::npos);
    // Discount records carry their dates from version 26.
    EXPECT_EQ(Written(client, 26).size() - Written(client, 25).size(), 16u);
    EXPECT_EQ(Written(client, 18).size(), 4u + 4u + 1u + 4u + (1 + 1 + 8));
}

// The resync flag comes after the blocks and not in the header, as the last comparison shows with
// a block in between. The block's bytes are taken from the writer itself, so this test fixes the
// frame only.
TEST(ConfigSections, SectionHeaderBlocksAndResync)
{
    TConfigSection section;
    section.SetSectionID(core::kTankTruckSectionId);
    section.version = 33;
    section.resync = true;
    EXPECT_EQ(Written(section, 80), I32(0x0C000104) + I32(33) + I32(0) + B(true));
    EXPECT_EQ(Written(section, 10), I32(0x0C000104) + I32(33) + I32(0)) << "no resync flag before version 11";

    auto& truck = section.AppendAs<TTankTruckConfigBlock>();
    truck.id = 4;
    section.resync = false;
    EXPECT_EQ(Written(section, 80), I32(0x0C000104) + I32(33) + I32(1) + Written(truck, 80) + B(false));
}

TEST(ConfigSections, UnknownIdsAndWrongBlockKindsAreRefused)
{
    TConfigSection section;
    EXPECT_THROW(section.Append(), rtl::Exception) << "no id, no block kind";
    // The message is compared as well as the type, so a change of the wording breaks this test.
    // FAIL leaves the test at once if no exception comes.
    try {
        section.SetSectionID(0x12345678);
        FAIL() << "an unknown id is accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Corrupted config");
    }
    section.SetSectionID(core::kClientSectionId);
    EXPECT_THROW(section.AppendAs<TTankTruckConfigBlock>(), rtl::Exception);
    // The kind is checked before the block joins the section, or the block is taken out again;
    // either way a caller that catches the exception can go on using the section.
    EXPECT_EQ(section.Count(), 0u) << "a refused block is not kept";
    section.AppendAs<TClientConfigBlock>();
    EXPECT_EQ(section.Count(), 1u);
}

}  // namespace

// ---- Every section kind, read and written by package version ----

namespace {

using core::TConfigSection;

// A stream of made-up field values: every read gets a small value of the
// width asked for (counts and lengths 1..3, doubles 1.5 on), so any block
// reads from it without running off, whatever its version conditions.
class TSyntheticStream : public rtl::TStream {
public:
    // The low byte cycles through 1, 2, 3 and the rest of a short read stays zero, so an int32
    // read yields a small positive number. A single byte in that range has its top bit clear, so a
    // varlen number ends after one byte. Reads of 8 bytes give 2.5, 3.5 or 4.5, and other lengths
    // give letters from 'a'. The read is never short, so a block cannot fail for lack of data.
    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        auto* out = static_cast<unsigned char*>(buffer);
        std::memset(out, 0, static_cast<std::size_t>(count));
        const int k = static_cast<int>(next_++ % 3) + 1;
        if (count == 8) {
            const double d = 1.5 + k;
            std::memcpy(out, &d, 8);
        } else if (count <= 4) {
            out[0] = static_cast<unsigned char>(k);
        } else {
            for (std::int64_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>('a' + i % 26);
        }
        pos_ += count;
        return count;
    }
    // The stream is a source only: a write takes nothing and reports 0 bytes.
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    // Begin and Current move the reported position; any other origin leaves it where it was. The
    // position does not affect the values handed out, which depend on the number of reads so far.
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override
    {
        if (origin == rtl::SeekOrigin::Begin) pos_ = offset;
        else if (origin == rtl::SeekOrigin::Current) pos_ += offset;
        return pos_;
    }
    // A size of 2^40 bytes leaves ample room for a reader that compares a count or a length with
    // the bytes remaining.
    std::int64_t Size() override { return std::int64_t{1} << 40; }

private:
    std::int64_t pos_ = 0;
    std::uint64_t next_ = 0;
};

std::string WrittenSection(const TConfigSection& section, std::int32_t v)
{
    rtl::TMemoryStream memory;
    core::TStreamWrapper stream(memory);
    section.Write(stream, v);
    return memory.TakeData();
}

// The check compares bytes with bytes: made-up blocks are written, read back into a fresh section
// and written again. That needs no list of fields per kind, so a new kind is covered as soon as
// its id appears in ConfigSectionIds(). It proves that reader and writer agree with each other,
// not that the layout is right; the golden strings in the other tests do that.
TEST(ConfigSections, EverySectionKindReadsBackWhatItWroteAtEveryVersion)
{
    // Several entries are neighbours around a change of format, such as 3 and 4, 70 and 71, 74 and
    // 75. A new version condition is exercised here only if the list has a version on each side of
    // it.
    const std::int32_t versions[] = {0, 3, 4, 8, 19, 40, 44, 46, 56, 62, 70, 71, 74, 75, 78, 80};
    for (std::int32_t id : core::ConfigSectionIds()) {
        for (std::int32_t v : versions) {
            SCOPED_TRACE(testing::Message() << "section 0x" << std::hex << id << std::dec << " version " << v);
            // Two blocks of made-up values (none for the ware list version).
            TConfigSection made;
            made.SetSectionID(id);
            made.version = 17;
            made.resync = true;
            if (id != core::kWareListVersionSectionId) {
                TSyntheticStream synthetic;
                core::TStreamWrapper source(synthetic);
                // The made-up blocks are read at the same version they are then written at, so
                // fields that version lacks keep their defaults and the later comparison stays
                // fair.
                for (int i = 0; i < 2; ++i) made.Append().Read(source, v);
            }
            const std::string bytes = WrittenSection(made, v);

            rtl::TMemoryStream memory(bytes);
            core::TStreamWrapper stream(memory);
            TConfigSection read;
            read.Read(stream, v);
            // Equal second bytes alone would not show bytes left over at the end, so the position
            // must also stand exactly at the end of the input.
            EXPECT_EQ(memory.Position(), static_cast<std::int64_t>(bytes.size())) << "the section read whole";
            EXPECT_EQ(read.SectionID(), id);
            EXPECT_EQ(read.version, 17);
            // The flag was set to true before writing, so reading false up to version 10 means it
            // was not carried, and true from 11 on means it was.
            EXPECT_EQ(read.resync, v > 10);
            EXPECT_EQ(read.Count(), made.Count());
            EXPECT_EQ(WrittenSection(read, v), bytes);
            if (read.Count() == 2) {
                // The first block starts after the section id, the section version and the count,
                // 4 bytes each. The package header is not part of this stream, hence 12 at every
                // version.
                EXPECT_EQ(read.Block(0).startPosition, 12);
                EXPECT_GE(read.Block(1).startPosition, read.Block(0).startPosition) << "an empty block takes no bytes";
            }
        }
    }
}

TEST(ConfigSections, TheTableOfKindsNamesVersionKeysAndFirstBlockLists)
{
    // Adding or removing a section kind changes this number, and the test then has to be updated
    // with the table.
    EXPECT_EQ(core::ConfigSectionIds().size(), 43u);
    EXPECT_EQ(core::ConfigSectionVersionKey(core::kWareSectionId), "WareTableVer");
    // An empty key is a valid answer for a known section that has no version key, while an unknown
    // id throws. Callers must keep the two cases apart.
    EXPECT_EQ(core::ConfigSectionVersionKey(core::kProductPriceSectionId), "");
    EXPECT_EQ(core::ConfigSectionVersionKey(core::kWareListVersionSectionId), "WareListVersion");
    EXPECT_TRUE(core::ConfigSectionIsFirstBlockOnly(core::kDeletedItemsSectionId));
    EXPECT_FALSE(core::ConfigSectionIsFirstBlockOnly(core::kWareSectionId));
    EXPECT_THROW(core::ConfigSectionVersionKey(0x0C000001), rtl::Exception);
    // Both price sections carry the same block kind.
    TConfigSection fuel, ware;
    fuel.SetSectionID(core::kProductPriceSectionId);
    ware.SetSectionID(core::kWarePriceSectionId);
    EXPECT_NO_THROW(fuel.AppendAs<core::TPriceConfigBlock>());
    EXPECT_NO_THROW(ware.AppendAs<core::TPriceConfigBlock>());
}

// Reading the last block by its id shows that growth keeps both the blocks and their order. The
// final line asks for a block under the wrong type, which must throw rather than hand out a
// reference of that type.
TEST(ConfigSections, ABlockArrayGrowsPastFour)
{
    TConfigSection section;
    section.SetSectionID(core::kJobSectionId);
    for (int i = 0; i < 5; ++i) section.AppendAs<core::TJobConfigBlock>().id = i;
    ASSERT_EQ(section.Count(), 5u);
    EXPECT_EQ(section.BlockAs<core::TJobConfigBlock>(4).id, 4);
    EXPECT_THROW(section.BlockAs<core::TWareConfigBlock>(0), rtl::Exception);
}

// Reading does not itself insist that the bytes are used up. A test that cares passes consumed and
// compares it with the input size; otherwise trailing bytes go unnoticed.
template <class TBlock>
TBlock ReadBlock(const std::string& bytes, std::int32_t v, std::size_t* consumed = nullptr)
{
    rtl::TMemoryStream memory(bytes);
    core::TStreamWrapper stream(memory);
    TBlock block;
    block.Read(stream, v);
    if (consumed) *consumed = static_cast<std::size_t>(memory.Position());
    return block;
}

// The raw 64-bit amount goes out as its low half and then its high half, which equals a
// little-endian int64. For 523400 (0x0007FC88) that is 88 FC 07 00 followed by four zero bytes.
std::string Cur(std::int64_t raw) { return I32(static_cast<std::int32_t>(raw)) + I32(static_cast<std::int32_t>(raw >> 32)); }
// Low byte first: 0x0102 gives 02 01.
std::string W(std::uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string Byte(std::uint8_t v) { return std::string(1, static_cast<char>(v)); }

// ---- Station dictionaries ----

TEST(ConfigBlocksStation, ProviderDefaultsAndGoldenBytes)
{
    // Version 3: id and name only; a fuel provider that is not a ware provider.
    const auto old = ReadBlock<core::TProviderConfigBlock>(I32(7) + Str("Nafta"), 3);
    EXPECT_EQ(old.id, 7);
    EXPECT_EQ(old.name, "Nafta");
    // None of these three values is in the bytes, so the reader must supply them. Packages this
    // old mean a fuel provider by default, and -1 stands for no contractor.
    EXPECT_TRUE(old.isFuelProvider);
    EXPECT_FALSE(old.isWareProvider);
    EXPECT_EQ(old.contractorId, -1);

    core::TProviderConfigBlock p;
    p.id = 7;
    p.name = "Nafta";
    p.isFuelProvider = false;
    p.isWareProvider = true;
    p.contractorId = 12;
    p.isImporter = true;
    // The flags are set opposite to the defaults above, so a writer that sent defaults would be
    // caught. Version 45 adds the contractor id and the importer flag at the end; version 44 stops
    // after the two provider flags.
    EXPECT_EQ(Written(p, 45), I32(7) + Str("Nafta") + B(false) + B(true) + I32(12) + B(true));
    EXPECT_EQ(Written(p, 44), I32(7) + Str("Nafta") + B(false) + B(true));
}

TEST(ConfigBlocksStation, ProductOfVersion56HasNoVatAndNoAgentOwner)
{
    core::TProductConfigBlock p;
    p.id = 95;
    p.name = "AI-95";
    p.fuelType = 2;
    p.minDensity = 0.7;
    p.maxDensity = 0.8;
    p.equivCodes = "9";
    p.maxInputDensityDelta = 0.01;
    p.nameForCheck = "-";
    p.fuelClasses = "K5";
    p.vat = 20;
    // The product has a VAT of 20, yet it does not appear: a field set in memory but unknown to
    // the version is dropped without an error. The reader then reports -1 for it, so 0 percent and
    // "not sent" remain different answers.
    const std::string golden = I32(95) + Str("AI-95") + I32(0) + I32(2) + Dbl(0.7) + Dbl(0.8) + Enc("9") + Dbl(0.01) +
                               Enc("-") + Enc("K5");
    EXPECT_EQ(Written(p, 56), golden);
    const auto back = ReadBlock<core::TProductConfigBlock>(golden, 56);
    EXPECT_EQ(back.vat, -1.0);
    EXPECT_EQ(back.agentOwnerContractorId, -1000);
    EXPECT_TRUE(back.hasNameForCheck);
    EXPECT_EQ(back.nameForCheck, "-");
    // The separate flag tells a package that has no such field from one that sends an empty or "-"
    // text. Version 14 ends after the third field, so the flag must be false.
    EXPECT_FALSE(ReadBlock<core::TProductConfigBlock>(I32(1) + Str("") + I32(0), 14).hasNameForCheck);
}

TEST(ConfigBlocksStation, TankParametersFollowTheirFlags)
{
    core::TTankParamConfigBlock t;
    t.tankNo = 3;
    t.flags = 0;
    t.lmCorrection = 1.25;
    t.densityCorrection = -0.5;
    // With flags 0 none of the optional fields is sent, but the two corrections of version 75 come
    // regardless of the flags.
    EXPECT_EQ(Written(t, 75), I32(3) + I32(0) + Dbl(1.25) + Dbl(-0.5));
    EXPECT_EQ(Written(t, 74), I32(3) + I32(0));
    t.flags = 7;
    t.relativeMeasurementError = 0.2;
    t.pipelineVolume = 40;
    t.disableManualInput = true;
    // Flags 7 asks for all three optional fields, and the version decides as well: at 54 all three
    // go out, at 13 only the first. A field needs both its flag and its version.
    EXPECT_EQ(Written(t, 54), I32(3) + I32(7) + Dbl(0.2) + I32(40) + B(true));
    EXPECT_EQ(Written(t, 13), I32(3) + I32(7) + Dbl(0.2));
    // Flag numbers count from 1, so number n is bit n - 1. In 7 (binary 111) number 3 is the
    // highest bit set and number 4 is clear.
    EXPECT_TRUE(t.GetFlag(3));
    EXPECT_FALSE(t.GetFlag(4));
}

TEST(ConfigBlocksStation, QuantityDiscountsOfVersion8AllowEveryDayAndNoCombining)
{
    const std::string v8 = I32(0) + I32(1) + I32(95) + I32(100) + Byte(1) + Dbl(2.5) + I32(0) + I32(86399) + I32(0) +
                           I32(46000);
    std::size_t used = 0;
    const auto d = ReadBlock<core::TProdDiscountConfigBlock>(v8, 8, &used);
    EXPECT_EQ(used, v8.size());
    ASSERT_EQ(d.qtyDiscounts.size(), 1u);
    // A record without a day mask must apply every day, so the default is 127, seven bits set. A
    // default of 0 would switch old discounts off.
    EXPECT_EQ(d.qtyDiscounts[0].weekDaysMask, 127);
    EXPECT_FALSE(d.qtyDiscounts[0].allowCombining);
    EXPECT_EQ(d.qtyDiscounts[0].endDate, 46000);
    // From version 55 the threshold type travels as an int32.
    core::TProdDiscountConfigBlock w = d;
    w.qtyDiscounts[0].thresholdType = 2;
    // The new fields belong to the record, not to the block. They can simply be appended to the
    // old string here because there is one record and it comes last: 4 + 1 + 4 bytes more.
    EXPECT_EQ(Written(w, 55), v8 + I32(127) + B(false) + I32(2));
}

TEST(ConfigBlocksStation, DeletedItemsCountValuesTwoAPair)
{
    core::TDeletedItemsConfigBlock d;
    d.items = {{7, 1001}, {22, 5}};
    // The count is the number of int32 values, not of pairs: two pairs give 4. A reader that took
    // it for pairs would look for 32 bytes where 16 follow.
    const std::string golden = I32(4) + I32(7) + I32(1001) + I32(22) + I32(5);
    EXPECT_EQ(Written(d, 80), golden);
    const auto back = ReadBlock<core::TDeletedItemsConfigBlock>(golden, 80);
    ASSERT_EQ(back.items.size(), 2u);
    EXPECT_EQ(back.Get(1), std::make_pair(std::uint8_t{22}, 5));
    EXPECT_TRUE(ReadBlock<core::TDeletedItemsConfigBlock>(I32(0), 80).items.empty());
}

TEST(ConfigBlocksStation, TankTruckOfVersion71ReadsAsManyPairsAsItsCount)
{
    const std::string bytes = Written(TwoSectionTruck(), 71);
    std::size_t used = 0;
    const auto back = ReadBlock<core::TTankTruckConfigBlock>(bytes, 71, &used);
    EXPECT_EQ(used, bytes.size());
    ASSERT_EQ(back.sections.size(), 2u);
    EXPECT_EQ(back.sections[0].volume, 5000);
    EXPECT_EQ(back.cbrCertExpireDate.Value(), 46001);
    // At version 70 the count of 2 is in the bytes but no pairs follow, so the reader must not use
    // it to read any.
    EXPECT_EQ(ReadBlock<core::TTankTruckConfigBlock>(Written(TwoSectionTruck(), 70), 70).sections.size(), 0u);
}

TEST(ConfigBlocksStation, ContractorsGainFourTextsFromVersion70)
{
    core::TContractorsConfigBlock c;
    c.id = 1;
    c.director = "D";
    // The growth is four length prefixes of 4 bytes plus the single letter of the director, the
    // one new text that is not empty.
    EXPECT_EQ(Written(c, 70).size() - Written(c, 69).size(), 4u * 4 + 1);
    EXPECT_EQ(Written(c, 69).size(), 4u + 4 + 4 + 1 + 14u * 4 + 4);
}

// ---- Wares ----

TEST(ConfigBlocksWares, OldTextUpToVersion3AndBarcodesFrom4)
{
    core::TWareConfigBlock w;
    w.id = 501;
    w.name = "Tea";
    w.groupCode = 4;
    w.unitCode = 1;
    w.oldText = "x";
    w.isService = true;
    w.nds = 20;
    w.np = -1;
    w.barCodes.push_back({"4600001", 1, 1.0});
    // One and the same ware is written at three versions. The old text disappears at version 4,
    // where the tax rates and the barcode list take its place, and the service flag is missing at
    // version 0 but present at 3.
    EXPECT_EQ(Written(w, 3), I32(501) + Str("Tea") + I32(4) + I32(1) + Str("x") + B(true));
    EXPECT_EQ(Written(w, 0), I32(501) + Str("Tea") + I32(4) + I32(1) + Str("x"));
    EXPECT_EQ(Written(w, 4), I32(501) + Str("Tea") + I32(4) + I32(1) + B(true) + Dbl(20) + Dbl(-1) + I32(1) +
                                 Str("4600001") + I32(1) + Dbl(1.0));
}

TEST(ConfigBlocksWares, WareOfVersion44HasNoAnalogueManufacturerOrImporter)
{
    core::TWareConfigBlock w;
    w.analogGroupCode = 3;
    w.manufacturerCode = 4;
    w.alcoImporterCode = 5;
    const auto back = ReadBlock<core::TWareConfigBlock>(Written(w, 44), 44);
    // The value for "not sent" differs between fields: -1 for the analogue group and the importer,
    // -1000 for the manufacturer. Code that tests for a missing value has to use the one of its
    // field.
    EXPECT_EQ(back.analogGroupCode, -1);
    EXPECT_EQ(back.manufacturerCode, -1000);
    EXPECT_EQ(back.alcoImporterCode, -1);
    EXPECT_EQ(ReadBlock<core::TWareConfigBlock>(Written(w, 45), 45).manufacturerCode, 4);
    // The reserved int64 from version 66.
    EXPECT_EQ(Written(w, 66).size() - Written(w, 65).size(), 8u);
}

TEST(ConfigBlocksWares, WareGroupTaxSystemAboveSixIsNone)
{
    core::TWareGroupConfigBlock g;
    g.id = 9;
    g.name = "Food";
    g.parentGroupCode = 2;
    g.allowSmartCardPayment = 2;
    // The range is enforced in both directions: writing 7 sends 0, and a 7 received is read as 0.
    // The tax system is the last byte at version 58, which is why replacing the back of the golden
    // string is enough.
    g.taxSystem = 7;
    const std::string golden = I32(9) + Str("Food") + I32(2) + Byte(2) + Byte(0);
    EXPECT_EQ(Written(g, 58), golden);
    std::string seven = golden;
    seven.back() = 7;
    EXPECT_EQ(ReadBlock<core::TWareGroupConfigBlock>(seven, 58).taxSystem, 0);
    // Version 77 has no agent fields yet, so these two values are the defaults of the reader.
    const auto old = ReadBlock<core::TWareGroupConfigBlock>(Written(g, 77), 77);
    EXPECT_EQ(old.agentOwnerContractorId, -1000);
    EXPECT_EQ(old.agentAttribute, -1);
}

TEST(ConfigBlocksWares, UnitsAndAlternativeGroups)
{
    core::TWareUnitConfigBlock u;
    u.id = 1;
    u.name = "pc";
    u.description = "piece";
    u.isPiece = 1;
    EXPECT_EQ(Written(u, 31), I32(1) + Str("pc") + Str("piece") + I32(1));
    EXPECT_EQ(Written(u, 30), I32(1) + Str("pc") + Str("piece"));
    core::TAltWareGroupConfigBlock a;
    a.id = 2;
    a.parentCode = 1;
    a.baseGroups = "4;5";
    a.wares = "10,11";
    EXPECT_EQ(Written(a, 80), I32(2) + Str("") + I32(1) + Str("4;5") + Str("10,11"));
}

// ---- Cards, clients and accounts ----

TEST(ConfigBlocksCards, CouponByVersion)
{
    core::TCouponConfigBlock c;
    c.id = 1;
    c.name = "K";
    c.inLiters = true;
    c.nominals = "10;20";
    c.inputMask = "99";
    c.series.push_back({3, 95, "AB", 10});
    c.discounts.push_back({95, 1, 2.0});
    c.isHidden = true;
    // Series, discounts, mask and the hidden flag are all set, but version 3 ends after the
    // nominals.
    EXPECT_EQ(Written(c, 3), I32(1) + Str("K") + B(true) + Str("10;20"));
    const std::string v19 = I32(1) + Str("K") + B(true) + Str("10;20") + Str("99") + B(false) + B(false) + I32(1) +
                            I32(3) + I32(95) + Str("AB") + I32(10) + B(false) + Str("") + B(false) + I32(1) + I32(95) +
                            I32(1) + Dbl(2.0);
    EXPECT_EQ(Written(c, 19), v19);
    // The hidden flag is added after the discount list, so older bytes remain an exact prefix of
    // the newer form.
    EXPECT_EQ(Written(c, 27), v19 + B(true));
}

TEST(ConfigBlocksCards, AccountOfVersion0CarriesTheClientCodeInOneByte)
{
    core::TAccountConfigBlock a;
    a.id = 100;
    a.name = "A";
    a.clientCode = 5;
    a.accountType = 1;
    a.productCode = 95;
    a.monthlyLimit = 500;
    a.carNumber = "X1";
    a.discount = 1.5;
    a.byCard = true;
    // Client code, account type and product code each take one byte in this form, so the values
    // chosen here all fit in 255.
    const std::string v0 = I32(100) + Str("A") + Byte(5) + Byte(1) + Byte(95) + Dbl(500) + Str("X1") + Dbl(1.5) + B(true);
    EXPECT_EQ(Written(a, 0), v0);
    EXPECT_EQ(ReadBlock<core::TAccountConfigBlock>(v0, 0).clientCode, 5);
    // A limit that the package does not carry is read as -1 and not as 0, which keeps "no limit
    // given" apart from a limit of zero.
    EXPECT_EQ(ReadBlock<core::TAccountConfigBlock>(Written(a, 37), 37).dailyLimit, -1.0);
    a.carName = "Volvo";
    // The car name takes 4 + 5 bytes for "Volvo"; the other 4 bytes come with version 80 as well.
    EXPECT_EQ(Written(a, 80).size() - Written(a, 79).size(), 4u + 5 + 4);
    EXPECT_FALSE(a.IsV4Up());
}

TEST(ConfigBlocksCards, ClientOfVersion70HasNoLoadingPointsAnd71AllThreeLists)
{
    core::TClientConfigBlock c;
    c.id = 3;
    const std::size_t v70 = Written(c, 70).size();
    // An empty client shows the three list counts of version 71 as 3 x 4 = 12 bytes. They are sent
    // even when zero, because a reader of that version expects them.
    EXPECT_EQ(Written(c, 71).size(), v70 + 12);
    const auto back = ReadBlock<core::TClientConfigBlock>(Written(c, 70), 70);
    EXPECT_TRUE(back.loadingPoints.empty());
    c.productStopList = {3, -1};
    EXPECT_EQ(ReadBlock<core::TClientConfigBlock>(Written(c, 80), 80).productStopList, c.productStopList);
}

TEST(ConfigBlocksCards, DiscountSchemaByVersion)
{
    core::TDiscountSchemBlock d;
    auto& s = d.AddDiscountSchema();
    s.schemaId = 1;
    s.dynamicDiscountCalc = true;
    d.AddWare().wareCode = 5;
    d.AddPaymentType().paymentType = 2;
    // Schema: 4+8+8+1+4+1+4+4+1 = 35; four empty lists 16; card ranges 4.
    EXPECT_EQ(Written(d, 40).size(), 4u + 35 + 4 + 4 + 4 + 4);
    // Version 46 brings the ware list and the payment-type list, each a count of 4 bytes and one
    // record, of 16 and 12 bytes here. Both lists were already filled for the size at version 40,
    // where they are left out.
    EXPECT_EQ(Written(d, 46).size(), 4u + 35 + 4 + 4 + 4 + 4 + (4 + 16) + (4 + 12));
    EXPECT_EQ(Written(d, 47).size(), Written(d, 46).size() + 1);
    // The schema was set to calculate dynamically, but the byte for it arrives with version 47.
    // Read from version 46, it falls back to false.
    EXPECT_FALSE(ReadBlock<core::TDiscountSchemBlock>(Written(d, 46), 46).schemas.at(0).dynamicDiscountCalc);

    core::TBonusAddSchemaBlock b;
    b.AddTimeLimit().wkDay = 3;
    // The time limit exists in memory but is not sent at version 62. Version 63 adds a count and
    // one record of 34 bytes.
    EXPECT_EQ(Written(b, 62).size(), 4u + 4 + 4 + 8);
    EXPECT_EQ(Written(b, 63).size(), 4u + 4 + 4 + 8 + 4 + (4 + 4 + 1 + 1 + 24));
}

TEST(ConfigBlocksCards, ListsWithVarlenCounts)
{
    core::TDelayedCardAddConfigBlock d;
    d.adds.push_back({1, 200, rtl::TDateTime(0.0), 92, 1000, 0.25});
    // This list counts in the varlen form, one byte here, unlike the int32 counts of most lists
    // above. The amount at the end of a record came with version 22.
    EXPECT_EQ(Written(d, 22), Byte(1) + I32(1) + I32(200) + Dbl(0) + I32(92) + I32(1000) + Dbl(0.25));
    EXPECT_EQ(Written(d, 21), Byte(1) + I32(1) + I32(200) + Dbl(0) + I32(92) + I32(1000));
    core::TGivenCouponsConfigBlock g;
    g.seriesId = 0x0102;
    // The series number is 16 bits wide on the wire, between int32 fields; sending it as an int32
    // would move everything after it by 2 bytes.
    EXPECT_EQ(Written(g, 36), I32(0) + I32(0) + W(0x0102) + I32(0) + I32(0));
    core::TCardCategoresConfigBlock cat;
    cat.id = 4;
    // A card category has no bytes at all before version 23. A count of such blocks can therefore
    // not be checked against the remaining input, which is the case the test of blocks without
    // bytes covers below.
    EXPECT_EQ(Written(cat, 22), "");
    EXPECT_EQ(Written(cat, 23), I32(4) + Str(""));
    core::TPriceConfigBlock price;
    price.code = 95;
    price.price = rtl::Currency::FromRaw(523400);
    EXPECT_EQ(Written(price, 80), I32(95) + Cur(523400));
}

TEST(ConfigBlocksCards, DelayedTopUpBecomesItsStoredText)
{
    // One top-up of goods 92: 1000 and 0.25, from a version-22 package.
    const std::string bytes = Byte(1) + I32(8) + I32(200) + Dbl(0) + I32(92) + I32(1000) + Dbl(0.25);
    const auto block = ReadBlock<core::TDelayedCardAddConfigBlock>(bytes, 22);
    ASSERT_EQ(block.adds.size(), 1u);
    const auto& add = block.adds[0];
    const std::string text = core::EncodeDelayedCardAdd(add.wordA, add.wordB, add.amount);
    // Enciphered outside this code under the built-in key.
    EXPECT_EQ(text, "4D411434B218BFB0698BC3C9215F5EA1B5AE4A8EC1513413");
    EXPECT_EQ(text.size(), 48u);
    // Encoding the same values twice must give the same text, so no random or time-dependent part
    // may enter it.
    EXPECT_EQ(core::EncodeDelayedCardAdd(add.wordA, add.wordB, add.amount), text);
}

// ---- Packages ----

std::string PackageOf(std::int32_t v)
{
    // The package holds one section with a block and one without. The damage tests cut it at fixed
    // distances from its ends, so a change to these sections also changes what those cuts hit.
    TConfigSection coupons;
    coupons.SetSectionID(core::kCouponSectionId);
    coupons.version = 5;
    coupons.AppendAs<core::TCouponConfigBlock>().id = 1;
    TConfigSection wareList;
    wareList.SetSectionID(core::kWareListVersionSectionId);
    wareList.version = 44;
    return core::WriteConfigPackage({&coupons, &wareList}, v);
}

TEST(ConfigPackages, HeaderOrNoneAndTheSectionsInOrder)
{
    struct Case {
        std::int32_t v;
        std::string head;
    };
    // A first int32 of zero announces that the version follows. At version 0 there is neither, and
    // the first int32 is already the id of the first section, so the reader must recognise it and
    // not lose it.
    const Case cases[] = {{0, I32(0x0C000002)}, {11, I32(0) + I32(11)}, {80, I32(0) + I32(80)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const std::string bytes = PackageOf(c.v);
        EXPECT_EQ(bytes.substr(0, c.head.size()), c.head);
        rtl::TMemoryStream memory(bytes);
        core::TStreamWrapper stream(memory);
        core::TConfigPackageReader reader(stream);
        EXPECT_EQ(reader.Version(), c.v);
        TConfigSection section;
        ASSERT_TRUE(reader.Next(section));
        EXPECT_EQ(section.SectionID(), core::kCouponSectionId);
        EXPECT_EQ(section.Count(), 1u);
        ASSERT_TRUE(reader.Next(section));
        EXPECT_EQ(section.SectionID(), core::kWareListVersionSectionId);
        EXPECT_EQ(section.version, 44);
        // The same section object is passed to Next again, so the reader must clear the coupon
        // block left from the previous call; otherwise the count would still be 1.
        EXPECT_EQ(section.Count(), 0u);
        EXPECT_FALSE(reader.Next(section));
    }
    // The change package: its version first, no zero before it.
    TConfigSection trucks;
    trucks.SetSectionID(core::kTankTruckSectionId);
    const std::string changes = core::WriteConfigChangePackage({&trucks});
    EXPECT_EQ(changes.substr(0, 8), I32(80) + I32(0x0C000104));
    rtl::TMemoryStream memory(changes);
    core::TStreamWrapper stream(memory);
    // The kind has to be stated by the caller. Without a leading zero the reader would take the 80
    // for a section id.
    core::TConfigPackageReader reader(stream, core::TConfigPackageReader::Kind::Changes);
    TConfigSection section;
    ASSERT_TRUE(reader.Next(section));
    EXPECT_EQ(section.SectionID(), core::kTankTruckSectionId);
}

TEST(ConfigPackages, BlocksThatTakeNoBytesShareOneAndAreCountedUpToAMillion)
{
    // Regression: a 12-byte package naming 851,968 card categories of the
    // first format (whose blocks carry nothing) made as many blocks, 675 MB.
    struct Case {
        const char* name;
        std::int32_t count;
        bool read;
    };
    const Case cases[] = {
        {"one", 1, true},
        {"851,968", 851968, true},
        {"a million", 1000000, true},
        {"one more than a million", 1000001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twelve bytes are the whole version-0 package: section id, section version and block
        // count, with no package version before them and no resync flag after them.
        rtl::TMemoryStream memory(I32(core::kCardCategorySectionId) + I32(0) + I32(c.count));
        core::TStreamWrapper stream(memory);
        core::TConfigPackageReader reader(stream);
        TConfigSection section;
        if (!c.read) {
            EXPECT_THROW(reader.Next(section), rtl::Exception);
            continue;
        }
        ASSERT_TRUE(reader.Next(section));
        EXPECT_EQ(section.Count(), static_cast<std::size_t>(c.count));
        // Equal addresses prove that the section repeats a single object. Changing a block through
        // one index would therefore change it at every index.
        EXPECT_EQ(&section.Block(0), &section.Block(section.Count() - 1)) << "one block for all of them";
        // The return value is the number of blocks dropped: from 1,000,000 repeats 999,999 go and
        // one stays.
        EXPECT_EQ(section.DropRepeats(), static_cast<std::size_t>(c.count - 1));
        EXPECT_EQ(section.Count(), 1u);
        EXPECT_FALSE(reader.Next(section));
    }
    // Blocks that carry bytes stay blocks of their own.
    TConfigSection trucks;
    trucks.SetSectionID(core::kTankTruckSectionId);
    // The two trucks are equal on purpose. DropRepeats must leave them alone, since they were read
    // as two objects; equal contents are not what makes a repeat.
    trucks.AppendAs<TTankTruckConfigBlock>().id = 1;
    trucks.AppendAs<TTankTruckConfigBlock>().id = 1;
    rtl::TMemoryStream memory(core::WriteConfigPackage({&trucks}, 80));
    core::TStreamWrapper stream(memory);
    core::TConfigPackageReader reader(stream);
    TConfigSection section;
    ASSERT_TRUE(reader.Next(section));
    ASSERT_EQ(section.Count(), 2u);
    EXPECT_NE(&section.Block(0), &section.Block(1));
    EXPECT_EQ(section.DropRepeats(), 0u);
}

TEST(ConfigPackages, ANewerVersionIsRefusedWithItsText)
{
    // Eight bytes are enough, because the version is checked while the reader is being
    // constructed, before any section is asked for.
    rtl::TMemoryStream memory(I32(0) + I32(81));
    core::TStreamWrapper stream(memory);
    try {
        core::TConfigPackageReader reader(stream);
        FAIL() << "version 81 accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Версия конфигурации 81 старше поддерживаемой версии 80");
    }
}

TEST(ConfigPackages, CompressedFormAndItsSizeField)
{
    const std::string plain = PackageOf(80);
    const std::string packed = core::CompressConfigPackage(plain);
    EXPECT_EQ(packed.substr(0, 4), I32(static_cast<std::int32_t>(plain.size())));
    std::string out;
    ASSERT_TRUE(core::InflateConfigPackage(packed, out));
    EXPECT_EQ(out, plain);

    const std::string zlib = packed.substr(4);
    // Sizes that are ignored: nothing to install, no error.
    for (std::int32_t n : {0, -1, 0x10000000, 0x7FFFFFFF}) {
        EXPECT_FALSE(core::InflateConfigPackage(I32(n) + zlib, out)) << n;
        EXPECT_TRUE(out.empty());
    }
    // Three bytes cannot hold the 4-byte size field, which also counts as no package rather than
    // as damage.
    EXPECT_FALSE(core::InflateConfigPackage("abc", out));
}

TEST(ConfigPackages, DamagedPackagesAreRefused)
{
    const std::string plain = PackageOf(80);
    const std::string packed = core::CompressConfigPackage(plain);
    const std::int32_t n = static_cast<std::int32_t>(plain.size());
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = packed;
    // One byte in the middle of the stream is altered while the length and the size field stay
    // right, so only the decompression or zlib's own checksum can notice it.
    flipped[flipped.size() / 2] ^= 0x5A;
    const Case compressed[] = {
        {"cut zlib", packed.substr(0, packed.size() - 6)},
        {"size too large", I32(n + 1) + packed.substr(4)},
        {"size too small", I32(n - 1) + packed.substr(4)},
        {"damaged zlib", flipped},
        {"no zlib at all", I32(n) + std::string(20, 'x')},
    };
    for (const Case& c : compressed) {
        std::string out;
        // The size field must match the inflated length exactly: one more or one less is refused.
        // After the exception the output must be empty, so a caller that catches it holds no
        // partial package.
        EXPECT_THROW(core::InflateConfigPackage(c.bytes, out), rtl::Exception) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
    }

    // Cutting 14 bytes removes the empty last section, 4 + 4 + 4 + 1 = 13 bytes, and the resync
    // flag that ends the coupon section. Cutting after 8 + 6 leaves a section id and half of its
    // version. The varint case sends 100 bytes that each say another one follows, so reading must
    // stop at a limit.
    const Case plainCases[] = {
        {"cut block", plain.substr(0, plain.size() - 14)},
        {"cut section header", plain.substr(0, 8 + 6)},
        {"unknown section id", I32(0) + I32(80) + I32(0x0C000001) + I32(0) + I32(0) + B(false)},
        {"blocks in the ware list version section", I32(0) + I32(80) + I32(0x0D000006) + I32(0) + I32(1) + B(false)},
        {"negative version", I32(0) + I32(-3)},
        {"huge block count", I32(0) + I32(80) + I32(0x0D000002) + I32(0) + I32(0x7FFFFFFF)},
        {"huge list count", I32(0) + I32(80) + I32(0x0CBBBB03) + I32(0) + I32(1) + I32(0x7FFFFFFF)},
        {"huge text length", I32(0) + I32(80) + I32(0x0D000002) + I32(0) + I32(1) + I32(1) + I32(0x7FFFFFF0)},
        {"endless varint", I32(0) + I32(80) + I32(0x0C111103) + I32(0) + I32(1) + std::string(100, '\x80')},
    };
    for (const Case& c : plainCases) {
        // The constructor stands inside the checked block because a bad version is found there.
        // The loop runs through all sections, since the damage may lie behind one that reads well.
        EXPECT_THROW(
            {
                rtl::TMemoryStream memory(c.bytes);
                core::TStreamWrapper stream(memory);
                core::TConfigPackageReader reader(stream);
                TConfigSection section;
                while (reader.Next(section)) {
                }
            },
            rtl::Exception)
            << c.what;
    }
}

}  // namespace
