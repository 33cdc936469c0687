// The configuration sections the station writes for the office: section
// header, tank-truck and client blocks, byte for byte at the newest package
// version and by the version conditions of their fields.
#include "core/office/config_sections.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/streams/stream_wrapper.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"

namespace {

using core::TClientConfigBlock;
using core::TConfigSection;
using core::TTankTruckConfigBlock;

std::string I32(std::int32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}
std::string Dbl(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return s;
}
std::string B(bool v) { return std::string(1, v ? '\x01' : '\x00'); }
// int32 length, then the bytes (ASCII here, the same in 1251).
std::string Str(const std::string& s) { return I32(static_cast<std::int32_t>(s.size())) + s; }
// One-byte varlen length (all texts here are shorter than 128).
std::string Enc(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

template <class TWritable>
std::string Written(const TWritable& item, std::int32_t v)
{
    rtl::TMemoryStream memory;
    core::TStreamWrapper stream(memory);
    item.Write(stream, v);
    return memory.TakeData();
}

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
    const std::string expected = I32(12) + Str("A123BC") + I32(9000) + Dbl(0.25) + I32(0) + B(true) + I32(2) +
                                 I32(0) + I32(0) + I32(0) + Enc("CAT") + Enc("N7") + I32(46001) + Enc("L1") +
                                 I32(45999) + I32(5000) + I32(80) + I32(4000) + I32(0);
    EXPECT_EQ(Written(TwoSectionTruck(), 80), expected);
}

TEST(ConfigSections, TankTruckFieldsFollowThePackageVersion)
{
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
    EXPECT_EQ(bytes.substr(4 + 4 + 4 + 8 + 4 + 1, 4), I32(1));
    EXPECT_EQ(bytes.substr(bytes.size() - 8), I32(7000) + I32(60));
}

TEST(ConfigSections, ClientWithTwoLoadingPointsAtVersion80)
{
    TClientConfigBlock client;
    client.id = 301;
    client.AppendLoadingPoint(5, "G-5", false, "Depot, 1");
    client.AppendLoadingPoint(6, "G-6", true, "Rail yard");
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
    const std::string bytes = Written(client, 80);
    // The stop list: count 2, 3, and -1 sign-extended to ten bytes.
    const std::string stopList = std::string("\x02\x03", 2) + std::string(9, '\xFF') + std::string(1, '\x01');
    EXPECT_NE(bytes.find(stopList), std::string::npos);
    // Discount records carry their dates from version 26.
    EXPECT_EQ(Written(client, 26).size() - Written(client, 25).size(), 16u);
    EXPECT_EQ(Written(client, 18).size(), 4u + 4u + 1u + 4u + (1 + 1 + 8));
}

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
    try {
        section.SetSectionID(0x12345678);
        FAIL() << "an unknown id is accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Corrupted config");
    }
    section.SetSectionID(core::kClientSectionId);
    EXPECT_THROW(section.AppendAs<TTankTruckConfigBlock>(), rtl::Exception);
    EXPECT_EQ(section.Count(), 0u) << "a refused block is not kept";
    section.AppendAs<TClientConfigBlock>();
    EXPECT_EQ(section.Count(), 1u);
}

}  // namespace
