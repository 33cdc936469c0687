// Granite bytes: requests pinned to literal bytes for both versions, the
// volume rules, and the refusal of malformed answers.
#include "devices/pumps/drivers/granite/granite_frame.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devices/pumps/pump_types.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::granite {
namespace {

using pumps::testing::Bytes;

// Checks the Granite byte layer without a port or a simulator. Each test walks a table and names
// the running row through SCOPED_TRACE, so a failure points at its case. Requests are compared
// with whole literal frames, as a round trip through the same code could hide a wrong byte order,
// and answers are decoded from literal bytes for both versions, whose check bytes differ.
TEST(GraniteFrameTest, RequestsOnTheLine)
{
    struct Case {
        const char* name;
        std::function<std::string()> build;
        std::string expected;
    };
    // A dose loses its last millilitre digit and travels as BCD pairs: low litres, high litres,
    // hundredths, so 12345 ml is 12 00 34. Version 1.1 sums these bytes without address and
    // command and keeps seven bits: 99 + 99 + 99 hex is 1CB, which leaves 4B.
    const Case cases[] = {
        {"1.1 dose of 12,345 ml for pump 3", [] { return DoseRequest(kGranite11, 3, 12345); },
         Bytes({0xD3, 0x01, 0x12, 0x00, 0x34, 0x46})},
        {"1.1 sum masked to seven bits", [] { return DoseRequest(kGranite11, 1, 9999990); },
         Bytes({0xD1, 0x01, 0x99, 0x99, 0x99, 0x4B})},
        {"1.3 dose of 12,345 ml checks with the CRC-8", [] { return DoseRequest(kGranite13, 3, 12345); },
         Bytes({0xD3, 0x01, 0x12, 0x00, 0x34, 0x4B})},
        {"1.1 price 48.50", [] { return PriceRequest(kGranite11, 2, 4850); }, Bytes({0xD2, 0x08, 0x50, 0x48, 0x18})},
        {"status request of pump 10 goes to code 0", [] { return SimpleRequest(10, kCmdStatus); }, Bytes({0xD0, 0x04})},
        {"stop of pump 9", [] { return SimpleRequest(9, kCmdStop); }, Bytes({0xD9, 0x03})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build(), c.expected);
    }
}

TEST(GraniteFrameTest, AddressesAndFieldsOutOfRange)
{
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Code 0 on the line stands for pump 10, so address 0 must be refused, not sent as that pump.
    // The dose and the price each lie one step past their largest value.
    const Case cases[] = {
        {"address 11", [] { SimpleRequest(11, kCmdStatus); }},
        {"address 0", [] { SimpleRequest(0, kCmdStatus); }},
        {"dose above 9999.99 l", [] { DoseRequest(kGranite11, 1, 10000000); }},
        {"price above 99.99", [] { PriceRequest(kGranite11, 1, 10000); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_ANY_THROW(c.call());
    }
    // The message needs its own catch, and without ADD_FAILURE a call that raises nothing would
    // pass unnoticed.
    try {
        PumpCode(11);
        ADD_FAILURE();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Bad pump number");
    }
}

TEST(GraniteFrameTest, Answers)
{
    struct Case {
        const char* name;
        const TGraniteModel* model;
        std::string bytes;
        int length;
        bool ok;
        int status;
        std::int64_t volume;
    };
    // The length counts the bytes after the status: three of BCD and the check. The 1.1 sum
    // includes the status here: 43 + 12 + 34 hex is 89, so 09. The last row's check is right (91,
    // so 11), which leaves the digit A as the only ground for refusal.
    const Case cases[] = {
        {"1.1 status with 12.34 l", &kGranite11, Bytes({0x43, 0x12, 0x00, 0x34, 0x09}), 4, true, 0x43, 12340},
        {"1.1 status byte alone", &kGranite11, Bytes({0x44}), 0, true, 0x44, 0},
        {"1.3 status with 1,234.56 l", &kGranite13, Bytes({0x03, 0x34, 0x12, 0x56, 0xC5}), 4, true, 0x03, 1234560},
        {"bad check byte", &kGranite11, Bytes({0x43, 0x12, 0x00, 0x34, 0x0A}), 4, false, 0, 0},
        {"sum check of 1.1 on a 1.3 line", &kGranite13, Bytes({0x43, 0x12, 0x00, 0x34, 0x09}), 4, false, 0, 0},
        {"short answer", &kGranite11, Bytes({0x43, 0x12, 0x00}), 4, false, 0, 0},
        {"nothing", &kGranite11, "", 0, false, 0, 0},
        {"bad BCD digit with a good check", &kGranite11, Bytes({0x43, 0x1A, 0x00, 0x34, 0x11}), 4, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGraniteAnswer a;
        const bool ok = DecodeAnswer(*c.model, reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                     static_cast<int>(c.bytes.size()), c.length, a);
        EXPECT_EQ(ok, c.ok);
        if (!ok) continue;
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.volume, c.volume);
    }
}

TEST(GraniteFrameTest, VolumeRules)
{
    EXPECT_EQ(FuelledVolume(true, 20000, 5000), 15000);
    EXPECT_EQ(FuelledVolume(true, 2000, 2500), 2000);
    EXPECT_EQ(FuelledVolume(false, 20000, 5000), 5000);
    // In 10 ml steps the last digit d turns into 10 - d in both cases: 1234 gives 1236, and 1230
    // carries to 1240.
    EXPECT_EQ(OverflowDigits(12340), 12360);
    EXPECT_EQ(OverflowDigits(12300), 12400);
    struct Case {
        int status;
        std::uint8_t state;
    };
    const Case states[] = {{0x00, psIdle}, {0x02, psPaused}, {0x01, psStarting}, {0x03, psOutput}, {0x47, psOutput}};
    for (const auto& c : states) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(DeviceState(static_cast<std::uint8_t>(c.status)), c.state);
    }
}

}  // namespace
}  // namespace pumps::granite
