// The Granite controller on a scripted port: status debouncing of 1.1, the
// counted-down volume, overflow, settling, failure counting and the price.
#include "devices/pumps/drivers/granite/granite_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::granite {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

class GranitePort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override {}
};

// A status answer of five bytes with its check byte.
std::string Status(const TGraniteModel& model, int status, std::int64_t ml)
{
    const int litres = static_cast<int>(ml / 1000);
    const int tens = static_cast<int>(ml % 1000 / 10);
    const auto bcd = [](int v) { return (v % 10) | ((v / 10 % 10) << 4); };
    std::string out = Bytes({status, bcd(litres % 100), bcd(litres / 100), bcd(tens)});
    std::uint8_t check = 0;
    if (model.crcCheck) {
        check = CheckByte(model, reinterpret_cast<const std::uint8_t*>(out.data()), 4);
    } else {
        for (char b : out) check = static_cast<std::uint8_t>(check + static_cast<std::uint8_t>(b));
        check &= 0x7F;
    }
    return out + static_cast<char>(check);
}

template <class Driver>
struct Line {
    explicit Line(int address = 3) : driver(&port, "")
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = address;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(50.00);
        controller = static_cast<TGranitePumpController*>(driver.CreateController(desc));
    }
    std::string Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        controller->PollDevice();
        port.replies.clear();
        return port.Written();
    }

    FakeLineTiming timing;
    GranitePort port;
    Driver driver;
    TGranitePumpController* controller;
};

TEST(GraniteControllerTest, Version11DebouncesAChangedStatus)
{
    Line<TGranitePumpDriver> line;
    line.controller->SetState(psIdle);
    line.controller->LastStatus = 0x45;
    // 0x47 after 0x45: two more readings of 0x47 before it counts.
    line.Poll({Status(kGranite11, 0x47, 0), Status(kGranite11, 0x47, 0), Status(kGranite11, 0x47, 0), Bytes({0x47})});
    EXPECT_EQ(line.controller->LastStatus, 0x47);
    EXPECT_EQ(line.port.writes.size(), 4u);  // three reads and the price
    // Readings that keep changing leave the accepted status alone.
    Line<TGranitePumpDriver> noisy;
    noisy.controller->SetState(psIdle);
    noisy.controller->LastStatus = 0x45;
    std::vector<std::string> replies;
    for (int i = 0; i < 12; ++i) replies.push_back(Status(kGranite11, i % 2 ? 0x47 : 0x46, 0));
    noisy.Poll(replies);
    EXPECT_EQ(noisy.controller->LastStatus, 0x45);
    // 1.3 takes the status at once.
    Line<TGranite13PumpDriver> once;
    once.controller->SetState(psIdle);
    once.controller->LastStatus = 0x45;
    once.Poll({Status(kGranite13, 0x47, 0), Status(kGranite13, 0x47, 0)});
    EXPECT_EQ(once.controller->LastStatus, 0x47);
}

TEST(GraniteControllerTest, StatesFromTheStatusByte)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        bool limited;
        int status;
        std::int64_t reported;
        std::uint8_t expected;
        std::int32_t dispensed;
        std::string sent;  // after the status request
    };
    const Case cases[] = {
        {"starting, device idle: the dose goes", psStarting, true, 0x44, 0, psStarting, 0,
         Bytes({0xD3, 0x01, 0x20, 0x00, 0x00, 0x28})},
        {"starting without a dose: fill-up", psStarting, false, 0x44, 0, psStarting, 0, Bytes({0xD3, 0x0A})},
        {"starting, device shows the dose running: nothing", psStarting, true, 0x41, 20000, psStarting, 0, ""},
        {"output with a dose counts down", psOutput, true, 0x43, 5000, psOutput, 15000, ""},
        {"output, device idle with a dose", psOutput, true, 0x44, 0, psOutputComplete, 20000, ""},
        {"output, device idle after an early hang-up", psOutput, true, 0x44, 1500, psOutputComplete, 18500, ""},
        {"output, device paused with a dose", psOutput, true, 0x42, 5000, psPausing, 15000, ""},
        {"stopping while running sends the stop", psStopping, true, 0x43, 5000, psStopping, 15000, Bytes({0xD3, 0x03})},
        {"stopping with no delivery open", psStopping, true, 0x44, 5000, psStopped, 15000, ""},
        {"resuming, device paused: resume", psResuming, true, 0x42, 5000, psResuming, 15000, Bytes({0xD3, 0x02})},
        {"overflow while delivering: stop, pending overflow", psOutput, true, 0x4B, 12340, psPendingOverflow, 0,
         Bytes({0xD3, 0x03})},
        {"overflow while idle opens an overflow", psIdle, false, 0x4C, 12340, psOverflow, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line<TGranite13PumpDriver> line;
        line.controller->SetState(c.state);
        line.controller->Limited = c.limited;
        line.controller->Dose = 20000;
        line.controller->LastStatus = c.status;
        // A changed price goes to the device before anything else.
        line.controller->NotePriceChanged();
        std::vector<std::string> replies = {Status(kGranite13, c.status, c.reported)};
        for (int i = 0; i < 3; ++i) replies.push_back(Status(kGranite13, c.status, c.reported));
        const std::string written = line.Poll(replies);
        EXPECT_EQ(line.controller->State, c.expected);
        if (c.expected != psPendingOverflow && c.expected != psOverflow) {
            EXPECT_EQ(line.controller->Dispensed, c.dispensed);
        } else {
            EXPECT_EQ(line.controller->OverflowVolume, 12360);
        }
        // The status request, the price (sent first after a change), then
        // the command.
        const std::string price = PriceRequest(kGranite13, 3, 5000);
        ASSERT_GE(written.size(), 2u + price.size());
        EXPECT_EQ(written.substr(2, price.size()), price);
        EXPECT_EQ(written.substr(2 + price.size()), c.sent);
    }
}

TEST(GraniteControllerTest, FillUpCompletesAfterASettleSecond)
{
    Line<TGranite13PumpDriver> line;
    line.controller->SetState(psOutput);
    line.controller->Limited = false;
    line.controller->LastStatus = 0x44;
    line.Poll({Status(kGranite13, 0x44, 7000), Status(kGranite13, 0x44, 7000)});
    EXPECT_EQ(line.controller->State, psOutput);
    line.timing.AdvanceMs(999);
    line.Poll({Status(kGranite13, 0x44, 7000)});
    EXPECT_EQ(line.controller->State, psOutput);
    line.timing.AdvanceMs(1);
    line.Poll({Status(kGranite13, 0x44, 7000)});
    EXPECT_EQ(line.controller->State, psOutputComplete);
    EXPECT_EQ(line.controller->Dispensed, 7000);
}

TEST(GraniteControllerTest, FailuresReopenAtTheFifthAndLoseTheLinkAboveTen)
{
    struct Case {
        const char* name;
        std::string reply;
    };
    std::string badCheck = Status(kGranite11, 0x43, 5000);
    badCheck.back() = static_cast<char>(badCheck.back() ^ 0x01);
    const Case cases[] = {
        {"silence", ""},
        {"short answer", Bytes({0x43, 0x12})},
        {"bad check byte", badCheck},
        {"bad BCD digit", Bytes({0x43, 0x1A, 0x00, 0x34, 0x11})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line<TGranitePumpDriver> line;
        line.controller->SetState(psOutput);
        line.controller->LastStatus = 0x43;
        for (int poll = 1; poll <= 11; ++poll) {
            SCOPED_TRACE(poll);
            line.Poll({c.reply});
            EXPECT_EQ(line.controller->FailedReads, poll);
            EXPECT_EQ(line.port.reopens, poll >= 5 ? 1 : 0);
            EXPECT_EQ(line.controller->State, poll > 10 ? psLinkLoss : psOutput);
        }
        line.Poll({Status(kGranite11, 0x43, 5000)});
        EXPECT_EQ(line.controller->State, psOutput);
        EXPECT_EQ(line.controller->FailedReads, 0);
    }
}

TEST(GraniteControllerTest, PriceBeyondFourDigitsStopsAStartInsteadOfHaltingThePolls)
{
    Line<TGranite13PumpDriver> line;
    line.controller->SetState(psIdle);
    line.controller->LastStatus = 0x44;
    line.controller->PostSetPrice(Currency::FromDouble(123.45));
    line.port.replies.push_back(Status(kGranite13, 0x40, 0));
    line.controller->Poll();
    // The poll went on past the price: the lifted nozzle was seen.
    EXPECT_EQ(line.controller->NozzlePosition, nsUp);
    EXPECT_FALSE(line.controller->PriceRefused.empty());
    line.controller->SetState(psStarting);
    line.controller->Limited = true;
    line.controller->Dose = 2000;
    const std::string written = line.Poll({Status(kGranite13, 0x40, 0)});
    EXPECT_EQ(line.controller->State, psStoppedDueError);
    // Only the status request: no dose at the old price.
    EXPECT_EQ(written, Bytes({0xD3, 0x04}));
}

TEST(GraniteControllerTest, AddressElevenIsRefusedAtCreation)
{
    EXPECT_ANY_THROW(Line<TGranitePumpDriver>(11));
    Line<TGranitePumpDriver> ten(10);
    ten.controller->SetState(psIdle);
    const std::string written = ten.Poll({Status(kGranite11, 0x44, 0)});
    EXPECT_EQ(written.substr(0, 2), Bytes({0xD0, 0x04}));
}

}  // namespace
}  // namespace pumps::granite
