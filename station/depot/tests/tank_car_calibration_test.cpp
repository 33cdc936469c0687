/*
 * Writes the calibration's binary form by hand and checks what TTankCarCalibration reads back from
 * it. THeld builds the unpacked bytes, Stored packs them behind an eight-byte header, and Sample
 * is the data that several tests share. FromHeld takes the unpacked bytes and FromStored the
 * packed ones, so a test can damage either layer on its own. The last test goes through a file in
 * a test folder instead.
 */
#include "station/depot/tank_car_calibration.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "core/streams/compression_streams.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"

namespace depot {
namespace {

// The held data as the tables' author writes it.
class THeld {
public:
    // The unit byte sets the step of the levels: with the default 2 a level of 10 reads back as 10
    // mm, with 1 a level of 2 reads back as 20 mm.
    explicit THeld(std::uint8_t unit = 2)
    {
        bytes_ += static_cast<char>(unit);
        Int32(1);
    }
    // Each point is written as its difference from the one before, so {10, 15}, {20, 55} becomes
    // 10, 15, 10, 40. Points must not decrease in level or volume, since a negative difference
    // would wrap to a huge unsigned number.
    THeld& Type(std::int32_t id, const std::string& name1251, std::initializer_list<std::pair<int, int>> points)
    {
        Int32(id);
        Varint(name1251.size());
        bytes_ += name1251;
        int level = 0, volume = 0;
        for (const auto& [l, v] : points) {
            Varint(static_cast<std::uint32_t>(l - level));
            Varint(static_cast<std::uint32_t>(v - volume));
            level = l;
            volume = v;
        }
        // Stands where the next level difference would be, so it closes the table even when there
        // are no points.
        Varint(0xFFFF);
        return *this;
    }
    std::string End()
    {
        // An id of -1 in place of the next type's id ends the data. It is appended to the same
        // bytes, so call this once, after the last type.
        Int32(-1);
        return bytes_;
    }
    void Int32(std::int32_t v)
    {
        char b[4];
        rtl::PutU32LE(b, static_cast<std::uint32_t>(v));
        bytes_.append(b, 4);
    }
    // Seven bits per byte, the lowest first, with 0x80 set on each byte but the last: 300 becomes
    // AC 02. The loop tests at its end so that 0 still writes one byte.
    void Varint(std::uint32_t v)
    {
        do {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            if (v) b |= 0x80;
            bytes_ += static_cast<char>(b);
        } while (v);
    }
    std::string bytes_;
};

// The header holds the version and then the unpacked length, both little-endian. The packed bytes
// start at offset 8.
std::string Stored(const std::string& held, std::uint32_t version = 0x10000)
{
    std::string out(8, '\0');
    rtl::PutU32LE(out.data(), version);
    rtl::PutU32LE(out.data() + 4, static_cast<std::uint32_t>(held.size()));
    rtl::TMemoryStream packed;
    {
        // The inner block destroys the compressor before packed is read, because the end of the
        // packed stream is written out no later than that.
        core::TCompressionStream zip(core::TCompressionLevel::clMax, packed);
        zip.WriteBuffer(held.data(), static_cast<std::int64_t>(held.size()));
    }
    return out + packed.Data();
}

// Type "14" as the program carries it, in part; "25\xE0" is "25а" in 1251.
std::string Sample()
{
    return THeld()
        .Type(1, "14", {{10, 15}, {20, 55}, {30, 100}, {40, 150}, {50, 210}, {1500, 29460}, {2950, 49860}})
        .Type(8, "25\xE0", {{10, 20}, {3400, 161600}})
        .End();
}

TEST(TankCarCalibration, VolumesAtLevelsOfTypeFourteen)
{
    const auto c = TTankCarCalibration::FromStored(Stored(Sample()));
    ASSERT_EQ(c->Types().size(), 2u);
    EXPECT_EQ(c->Types()[0].typeName, "14");
    EXPECT_EQ(c->Types()[0].minLevel, 10);
    EXPECT_EQ(c->Types()[0].maxLevel, 2950);
    EXPECT_EQ(c->Types()[0].maxVolume, 49860);
    EXPECT_EQ(c->GetTypeName(8), "25а");
    // Between two points the volume is interpolated: 15 mm lies halfway from 10 to 20, so 15 + 40
    // / 2 = 35, and 51 mm gives 210 + 29250 / 1450, rounded to 230. Levels outside the table take
    // the volume of its nearest end.
    struct {
        int level, volume;
    } const cases[] = {{15, 35}, {5, 15}, {10, 15}, {3000, 49860}, {2950, 49860}, {1500, 29460}, {775, 14835}, {51, 230}};
    for (const auto& k : cases) EXPECT_EQ(c->GetVolume(1, k.level), k.volume) << k.level << " mm";
    try {
        c->GetTypeName(2);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Не найден тип вагона/цистерны 2");
    }
    try {
        c->GetVolume(2, 100);
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "Не найдена таблица калибровки вагона/цистерны");
    }
}

TEST(TankCarCalibration, UnitsEmptyDataAndTheEndOfATable)
{
    // Levels in 10 mm.
    const auto tens = TTankCarCalibration::FromHeld(THeld(1).Type(3, "16", {{1, 10}, {2, 30}}).End());
    EXPECT_EQ(tens->Types()[0].maxLevel, 20);
    EXPECT_EQ(tens->GetVolume(3, 15), 20);
    // A stored length of 0: no types at all.
    std::string empty(8, '\0');
    rtl::PutU32LE(empty.data(), 0x10000);
    EXPECT_TRUE(TTankCarCalibration::FromStored(empty)->Types().empty());
    // 65535 ends a table; the next type's id follows at once.
    THeld h;
    h.Type(4, "17", {{10, 5}});
    h.Type(5, "18", {});
    const auto two = TTankCarCalibration::FromHeld(h.End());
    ASSERT_EQ(two->Types().size(), 2u);
    EXPECT_EQ(two->Types()[1].typeId, 5);
    EXPECT_EQ(two->GetVolume(5, 100), 0) << "a type without points";
}

TEST(TankCarCalibration, DamagedDataIsRefused)
{
    try {
        TTankCarCalibration::FromStored(Stored(Sample(), 0x20000));
        ADD_FAILURE();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "can not load binary data: major format mismatch");
    }
    // The upper 16 bits alone must match: 0x1FFFF still has 1 there, as 0x10000 does, while
    // 0x20000 has 2.
    EXPECT_NO_THROW(TTankCarCalibration::FromStored(Stored(Sample(), 0x1FFFF)));

    std::string corrupt = Stored(Sample());
    // Offsets 12 and 13 fall inside the packed stream, so the header stays readable and unpacking
    // is what fails.
    corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
    corrupt[13] = static_cast<char>(corrupt[13] ^ 0x55);
    std::string tooLong = Stored(Sample());
    rtl::PutU32LE(tooLong.data() + 4, 0x7FFFFFFF);
    std::string longer = Stored(Sample());
    rtl::PutU32LE(longer.data() + 4, static_cast<std::uint32_t>(Sample().size() + 10));
    // Six bytes with the continuation bit set: five groups of seven bits already exceed 32.
    THeld overflow;
    overflow.Int32(1);
    overflow.Varint(1);
    overflow.bytes_ += "x";
    overflow.bytes_ += std::string(6, '\xFF');
    THeld hugeName;
    hugeName.Int32(1);
    hugeName.Varint(1000000);
    // A case fills either stored or held, and the loop calls the reader that matches the filled
    // one.
    struct {
        const char* name;
        std::string stored, held;
    } const cases[] = {
        {"corrupt zlib", corrupt, ""},
        {"cut header", Stored(Sample()).substr(0, 6), ""},
        {"length beyond any table", tooLong, ""},
        {"length beyond the data", longer, ""},
        {"varint beyond 32 bits", "", overflow.bytes_},
        {"name beyond the data", "", hugeName.bytes_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stored.empty()) {
            EXPECT_THROW(TTankCarCalibration::FromStored(c.stored), std::exception);
        }
        if (!c.held.empty()) {
            EXPECT_THROW(TTankCarCalibration::FromHeld(c.held), std::exception);
        }
    }
    // Every cut of the held data raises.
    const std::string held = Sample();
    for (std::size_t n = 1; n < held.size(); ++n)
        EXPECT_THROW(TTankCarCalibration::FromHeld(held.substr(0, n)), std::exception) << n;
}

TEST(TankCarCalibration, TheProgramReadsItsInstallationFile)
{
    const std::string folder = os::testing::FreshTestFolder("tank_car_calibration");
    os::testing::WriteFileBytes(folder + "/" + kTankCarCalibrationFile, Stored(Sample()));
    const TTankCarCalibration& c = TankCarCalibration(folder);
    EXPECT_EQ(c.GetVolume(1, 15), 35);
    // The call without a folder must return the very object built by the first call, hence the
    // comparison of addresses.
    EXPECT_EQ(&TankCarCalibration(), &c) << "read once";
}

}  // namespace
}  // namespace depot
