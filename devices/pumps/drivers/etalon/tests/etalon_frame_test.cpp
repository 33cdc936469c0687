// Etalon frame bytes: pinned encodings, the escaped end byte, field
// limits, the status answer and the derived status.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/etalon/etalon_frame.h"

namespace pumps::etalon {
namespace {

std::string B(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

TEST(EtalonFrameTest, FramesCarryTheirBytes)
{
    struct Case {
        const char* what;
        std::string frame;
        std::string bytes;
    };
    const Case cases[] = {
        {"stop, address 1", Command(1, 0, kCmdStop), B({0x10, 0x02, 0x08, 0x1A, 0xFA})},
        {"status request, address 3", StatusRequest(3), B({0x30, 0x20, 0xFA})},
        {"price 45.50", PriceFrame(1, 2, 4550), B({0x12, 0x03, 0x45, 0x50, 0xAA, 0xFA})},
        {"price 1.00", PriceFrame(1, 1, 100), B({0x11, 0x03, 0x01, 0x00, 0x15, 0xFA})},
        {"price 4.55", PriceFrame(1, 1, 455), B({0x11, 0x03, 0x04, 0x55, 0x6D, 0xFA})},
        {"no limit", DoseFrame(1, 1, kUnlimitedMl), B({0x11, 0x04, 0x09, 0x99, 0xB7, 0xFA})},
        {"money 500", MoneyFrame(1, 1, 500), B({0x11, 0x05, 0x05, 0x00, 0x1B, 0xFA})},
        {"preset 20 l at 1.00", PresetFrame(1, 1, 100, 20000), B({0x11, 0x08, 0x01, 0x00, 0x00, 0x20, 0x00, 0x3A, 0xFA})},
        {"version", Query(2, 0, kQueryVersion), B({0x20, 0x01, 0x06, 0x27, 0xFA})},
        // 0xF0 + 0x02 + 0x08 = 0xFA: the check byte goes as 0x05.
        {"check byte 0xFA", Command(15, 0, kCmdStop), B({0xF0, 0x02, 0x08, 0x05, 0xFA})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.frame, c.bytes) << c.what;
}

TEST(EtalonFrameTest, ValuesBeyondTheirFieldsAreRefused)
{
    const std::function<void()> refused[] = {
        [] { PriceFrame(1, 1, 99); },          // below 1.00
        [] { PriceFrame(1, 1, 10000); },       // 100.00
        [] { MoneyFrame(1, 1, 10000); },
        [] { MoneyFrame(1, 1, 0); },
        [] { PresetFrame(1, 1, 100, 999); },
        [] { PresetFrame(1, 1, 100, 1000000); },
        [] { PresetFrame(1, 1, 10000, 20000); },
        [] { StatusRequest(16); },
        [] { Command(1, 8, kCmdStop); },
    };
    for (const auto& f : refused) EXPECT_THROW(f(), core::EDriverError);
}

TEST(EtalonFrameTest, StatusAnswersAndTheDerivedStatus)
{
    struct Case {
        const char* what;
        std::string answer;
        std::int64_t volume;  // the connection's after the answer
        int derived;
    };
    const Case cases[] = {
        {"idle", B({0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA}), 0, 0},
        {"error code", B({0x10, 0x01, 0x0C, 0x07, 0x00, 0x00, 0x00, 0xFA}), 0, 0x80},
        {"started", B({0x10, 0x11, 0x04, 0x00, 0x00, 0x00, 0x00, 0xFA}), 0, 4},
        {"dispensing", B({0x10, 0x11, 0x0C, 0x00, 0x00, 0x05, 0x00, 0xFA}), 5000, 16},
        {"finished at the dose", B({0x10, 0x11, 0x20, 0x00, 0x00, 0x20, 0x05, 0xFA}), 20050, 32},
        {"finished beyond it", B({0x10, 0x11, 0x20, 0x00, 0x00, 0x20, 0x15, 0xFA}), 20150, 2},
        {"interrupted", B({0x10, 0x11, 0x05, 0x00, 0x00, 0x05, 0x00, 0xFA}), 5000, 1},
        {"nozzle up, no flags: unchanged", B({0x10, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFA}), 0, 77},
    };
    for (const Case& c : cases) {
        TEtalonStatus s;
        ASSERT_TRUE(DecodeStatus(reinterpret_cast<const std::uint8_t*>(c.answer.data()), static_cast<int>(c.answer.size()), s)) << c.what;
        EXPECT_EQ(DeriveStatus(s, c.volume, 20000, 77), c.derived) << c.what;
    }
    TEtalonStatus s;
    const std::string marker = B({0x10, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x3F, 0xFA});
    ASSERT_TRUE(DecodeStatus(reinterpret_cast<const std::uint8_t*>(marker.data()), 8, s));
    EXPECT_TRUE(s.marker);
    EXPECT_TRUE(s.nozzleUp);
}

TEST(EtalonFrameTest, MalformedAnswersAreRefused)
{
    const std::string cases[] = {
        "",
        B({0x10, 0x11, 0x0C, 0x00, 0x00, 0x05, 0x00}),        // no final 0xFA
        B({0x10, 0x11, 0x0C, 0x00, 0x00, 0xFA}),              // short
        B({0x10, 0x11, 0x0C, 0x00, 0x00, 0x0A, 0x00, 0xFA}),  // bad BCD
        B({0x10, 0x11, 0x0C, 0x00, 0xA0, 0x05, 0x00, 0xFA}),  // bad BCD
    };
    for (const std::string& c : cases) {
        TEtalonStatus s;
        s.flags = 0x77;
        EXPECT_FALSE(DecodeStatus(reinterpret_cast<const std::uint8_t*>(c.data()), static_cast<int>(c.size()), s)) << c.size();
        EXPECT_EQ(s.flags, 0x77);
    }
    std::int64_t ml = 5;
    const std::string counter = B({0x11, 0x00, 0x01, 0x23, 0x45, 0x67, 0xFA});
    ASSERT_TRUE(DecodeCounter(reinterpret_cast<const std::uint8_t*>(counter.data()), 7, ml));
    EXPECT_EQ(ml, 12345670);
    const std::string badCounter = B({0x11, 0x00, 0x01, 0x2A, 0x45, 0x67, 0xFA});
    EXPECT_FALSE(DecodeCounter(reinterpret_cast<const std::uint8_t*>(badCounter.data()), 7, ml));
    EXPECT_EQ(DecodeVersion(reinterpret_cast<const std::uint8_t*>("\x10\x04\xFA"), 3), 2);
    EXPECT_EQ(DecodeVersion(reinterpret_cast<const std::uint8_t*>("\x10\x01\xFA"), 3), 1);
    EXPECT_EQ(DecodeVersion(reinterpret_cast<const std::uint8_t*>("\x10\x02\xFA"), 3), 0);
    EXPECT_EQ(DecodeVersion(reinterpret_cast<const std::uint8_t*>("\x10\x04"), 2), 0);
}

}  // namespace
}  // namespace pumps::etalon
