// The Etalon controller on a scripted port: the start sequence and its
// frames, the missing end byte, failures counted in a row, refused prices,
// and the stop that reaches the dispenser before the sale closes.
#include "devices/pumps/drivers/etalon/etalon_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::etalon {
namespace {

using pumps::testing::FakeLineTiming;

class EtalonPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override { ClearInputBuffer(); }
};

std::string B(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

// A status answer of address 1: byte 1, flags, litres x 100.
std::string Status(int byte1, int flags, int hundredths = 0)
{
    const auto bcd = [](int v) { return (v / 10 % 10) * 16 + v % 10; };
    return B({0x10, byte1, flags, 0x00, bcd(hundredths / 10000), bcd(hundredths / 100), bcd(hundredths), 0xFA});
}

const std::string kAck = B({0x10, 0x02, 0xFA});
const std::string kVersion2 = B({0x10, 0x04, 0xFA});

struct Line {
    explicit Line(double price = 45.50) : driver(&port, "")
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(price);
        controller = static_cast<TEtalonPumpController*>(driver.CreateController(desc));
        driver.Connection(1)->ByteTimeoutMs = 0;
    }
    std::vector<std::string> Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        controller->Poll();
        port.replies.clear();
        return port.writes;
    }
    void Idle(double price = 45.50)
    {
        controller->PostActivate(Currency::FromDouble(price));
        Poll({kVersion2, Status(0, 0)});
        ASSERT_EQ(controller->State, psIdle);
    }

    FakeLineTiming timing;
    EtalonPort port;
    TEtalonPumpDriver driver;
    TEtalonPumpController* controller;
};

TEST(EtalonControllerTest, StartSequenceSendsPriceThenPreset)
{
    Line line;
    line.Idle();
    line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(20000)));
    const auto written = line.Poll({Status(0, 0), kAck, kAck, kAck, kAck});
    EXPECT_EQ(written, (std::vector<std::string>{StatusRequest(1), Command(1, 0, kCmdClose), PriceFrame(1, 1, 4550),
                                                 Command(1, 0, kCmdOpen), PresetFrame(1, 1, 4550, 20000)}));
    line.Poll({Status(0x01, 0x04)});
    EXPECT_EQ(line.controller->State, psStarting);
    EXPECT_TRUE(line.controller->Started);
    line.Poll({Status(0x11, 0x0C, 500)});
    EXPECT_EQ(line.controller->State, psOutput);
    line.Poll({Status(0x11, 0x0C, 800)});
    EXPECT_EQ(line.controller->Dispensed, 8000);
    line.Poll({Status(0x11, 0x20, 2000)});
    EXPECT_EQ(line.controller->State, psOutputComplete);
    EXPECT_EQ(line.controller->Dispensed, 20000);
}

TEST(EtalonControllerTest, WholeMoneyGoesAsAmountOtherwiseAsVolumeWithPrice)
{
    struct Case {
        const char* what;
        double money;
        std::int32_t volume;
        std::string preset;
    };
    const Case cases[] = {
        {"500.00", 500.00, 10989, MoneyFrame(1, 1, 500)},
        {"500.50", 500.50, 11000, PresetFrame(1, 1, 4550, 11000)},
        {"10000.00 beyond four digits", 10000.00, 219780, PresetFrame(1, 1, 4550, 219780)},
    };
    for (const Case& c : cases) {
        Line line;
        line.Idle();
        PumpDose dose = PumpDose::OfMoney(Currency::FromDouble(c.money));
        dose.volume = Millilitres(c.volume);
        line.controller->PostStart(1, dose);
        const auto written = line.Poll({Status(0, 0), kAck, kAck, kAck, kAck});
        ASSERT_EQ(written.size(), 5u) << c.what;
        EXPECT_EQ(written.back(), c.preset) << c.what;
    }
}

TEST(EtalonControllerTest, PriceOutsideItsDigitsRefusesTheStart)
{
    for (double price : {0.99, 100.00}) {
        Line line(price);
        line.Idle(price);
        line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(20000)));
        const auto written = line.Poll({Status(0, 0), kAck, kAck, kAck, kAck});
        EXPECT_EQ(written.size(), 1u) << price;
        EXPECT_EQ(line.controller->State, psStoppedDueError) << price;
    }
}

TEST(EtalonControllerTest, AnswerWithoutItsEndByteIsNoAnswer)
{
    Line line;
    line.Idle();
    pumps::testing::ScriptPort& port = line.port;
    port.replies.push_back(Status(0, 0).substr(0, 7));
    TEtalonPumpConnection& conn = *line.driver.Connection(1);
    try {
        conn.StatusRequest(1);
        FAIL() << "no exception";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), core::kDrvErrNoAnswer);
        EXPECT_NE(std::string(e.what()).find("Нет ответа от устройства"), std::string::npos);
    }
    EXPECT_TRUE(conn.StatusError);
}

TEST(EtalonControllerTest, FailuresCountInARow)
{
    struct Case {
        const char* what;
        std::vector<bool> polls;  // true: answered
        int reopens;
        bool linkLost;
    };
    const Case cases[] = {
        {"ten failures", std::vector<bool>(10, false), 1, false},
        {"eleven failures", std::vector<bool>(11, false), 1, true},
        {"a good poll between two runs of ten", {false, false, false, false, false, false, false, false, false, false, true,
                                                 false, false, false, false, false, false, false, false, false, false}, 2, false},
        {"spread over a long life", {false, false, false, true, false, false, false, true, false, false, false, true, false, false, false}, 0,
         false},
    };
    for (const Case& c : cases) {
        Line line;
        line.Idle();
        for (bool answered : c.polls) line.Poll(answered ? std::vector<std::string>{Status(0, 0)} : std::vector<std::string>{});
        EXPECT_EQ(line.port.reopens, c.reopens) << c.what;
        EXPECT_EQ(line.controller->State == psNoLink, c.linkLost) << c.what;
    }
}

TEST(EtalonControllerTest, StopReachesTheDispenserBeforeTheSaleCloses)
{
    Line line;
    line.Idle();
    line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(20000)));
    line.Poll({Status(0, 0), kAck, kAck, kAck, kAck});
    line.Poll({Status(0x01, 0x04)});
    line.Poll({Status(0x11, 0x0C, 500)});
    ASSERT_EQ(line.controller->State, psOutput);
    line.controller->PostStop();
    const auto written = line.Poll({Status(0x11, 0x0C, 600), kAck});
    EXPECT_EQ(written, (std::vector<std::string>{StatusRequest(1), Command(1, 0, kCmdStop)}));
    EXPECT_EQ(line.controller->State, psStopped);
    EXPECT_EQ(line.controller->Dispensed, 6000);
}

TEST(EtalonControllerTest, TotaliserBetweenCloseAndOpen)
{
    Line line;
    line.Idle();
    line.controller->AcquireCounter();
    const auto written = line.Poll({kAck, B({0x11, 0x00, 0x01, 0x23, 0x45, 0x67, 0xFA}), kAck, Status(0, 0)});
    ASSERT_GE(written.size(), 3u);
    EXPECT_EQ(written[0], Command(1, 0, kCmdClose));
    EXPECT_EQ(written[1], Query(1, 1, kQueryCounter));
    EXPECT_EQ(written[2], Command(1, 0, kCmdOpen));
    EXPECT_EQ(line.controller->CounterState, pcsReady);
    EXPECT_EQ(line.controller->Totaliser, 12345670);
}

}  // namespace
}  // namespace pumps::etalon
