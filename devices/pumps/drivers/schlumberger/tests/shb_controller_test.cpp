// The Schlumberger connection and controller on a scripted port: the
// handshake's bytes both ways, the dose at status 12, nozzles refused, the
// failures that count, and the line break once a fuelling.
#include "devices/pumps/drivers/schlumberger/shb_controller.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::shb {
namespace {

using pumps::testing::FakeLineTiming;

// Bytes that arrive right after each clearing of the input (the
// dispenser's announcement), and breaks counted.
class ShbPort : public pumps::testing::ScriptPort {
public:
    std::deque<std::string> onClear;
    int breaks = 0;
    void ClearInputBuffer() override
    {
        ScriptPort::ClearInputBuffer();
        if (!onClear.empty()) {
            Inject(onClear.front());
            onClear.pop_front();
        }
    }
    void BreakLink() override { ++breaks; }
    // As a serial port does: a purging access drops what waits.
    void AcquireAccess(bool purge) override
    {
        if (purge) ScriptPort::ClearInputBuffer();
    }
};

const std::string kEnqByte(1, '\x05');
const std::string kDc1Byte(1, '\x11');
const std::string kAckByte(1, '\x06');

struct Line {
    explicit Line(const std::string& params = "", int com = 70) : driver((port.SetComNumber(com), &port), params)
    {
        port.mirror = params.find("nm") == std::string::npos;
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(50.00);
        controller = static_cast<TSchlumbergerPumpController*>(driver.CreateController(desc));
        Conn().ListenTimeoutMs = Conn().ByteTimeoutMs = Conn().EchoTimeoutMs = 0;
    }
    // One poll; false when it raised.
    bool Poll(std::vector<std::string> replies, std::vector<std::string> announced = {})
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        for (auto& a : announced) port.onClear.push_back(a);
        bool ok = true;
        try {
            controller->Poll();
        } catch (const core::EDriverError&) {
            ok = false;
        }
        port.replies.clear();
        port.onClear.clear();
        return ok;
    }
    TShbConnection& Conn() { return *controller->Connection(); }

    FakeLineTiming timing;
    ShbPort port;
    TSchlumbergerPumpDriver driver;
    TSchlumbergerPumpController* controller;
};

std::string StatusFrame(int status, int nozzle)
{
    return EncodeFrame({0, 2, 0, 0, static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(nozzle)});
}

TEST(ShbControllerTest, HandshakeBothWaysAndTheDoseAtStatus12)
{
    Line line;
    line.controller->PostActivate(Currency::FromDouble(50.00));
    // Nothing announced: the status is asked (ENQ, DC1, frame, ACK).
    ASSERT_TRUE(line.Poll({kDc1Byte, kAckByte}));
    EXPECT_EQ(line.port.writes, (std::vector<std::string>{kEnqByte, EncodeFrame(StatusRequest())}));
    EXPECT_TRUE(line.Conn().Acknowledged);
    // The dispenser announces its status: DC1, the frame, ACK.
    ASSERT_TRUE(line.Poll({StatusFrame(4, 0)}, {kEnqByte, ""}));
    EXPECT_EQ(line.port.writes, (std::vector<std::string>{kDc1Byte, kAckByte}));
    EXPECT_EQ(line.controller->State, psIdle);
    line.controller->PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    ASSERT_TRUE(line.Poll({kDc1Byte, kAckByte}));
    EXPECT_EQ(line.port.writes, (std::vector<std::string>{kEnqByte, EncodeFrame(StatusRequest())}));
    // Nozzle 1 up while starting: the dose with the prices goes.
    ASSERT_TRUE(line.Poll({StatusFrame(12, 1), "", kDc1Byte, kAckByte}, {kEnqByte, "", ""}));
    ASSERT_EQ(line.port.writes.size(), 4u);
    Nibbles dose;
    ASSERT_TRUE(DoseRequest(1, {5000, 1, 1, 1}, 2000, 0, dose));
    EXPECT_EQ(line.port.writes[3], EncodeFrame(dose));
    EXPECT_EQ(line.controller->NozzlePosition, nsUp);
    EXPECT_EQ(line.controller->GetLiftedNozzle(), 1);
    ASSERT_TRUE(line.Poll({StatusFrame(14, 1)}, {kEnqByte, ""}));
    EXPECT_EQ(line.controller->State, psOutput);
    // The volume message ends the fuelling.
    ASSERT_TRUE(line.Poll({EncodeFrame({0, 3, 0, 9, 9, 1, 0, 0})}, {kEnqByte, ""}));
    EXPECT_EQ(line.controller->State, psOutputComplete);
    EXPECT_EQ(line.controller->Dispensed, 1990);
    EXPECT_EQ(line.port.breaks, 0);
}

TEST(ShbControllerTest, NozzlesOutsideOneToFourAreRefused)
{
    for (int nozzle : {0, 5}) {
        pumps::testing::ScriptPort port;
        TSchlumbergerPumpDriver driver(&port, "");
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = nozzle;
        try {
            driver.CreateController(desc);
            ADD_FAILURE() << nozzle;
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(std::string(e.what()), "Неподдерживаемый номер пистолета: " + std::to_string(nozzle));
        }
        EXPECT_TRUE(driver.Controllers().empty());
    }
}

// Only the handshake's faults count; the tenth forgets the dispenser's
// state and loses the link; an acknowledged message clears the count.
TEST(ShbControllerTest, HandshakeFailuresLoseTheLinkAtTheTenth)
{
    Line line;
    line.controller->PostActivate(Currency::FromDouble(50.00));
    line.Poll({kDc1Byte, kAckByte});
    line.Poll({StatusFrame(4, 0)}, {kEnqByte, ""});
    ASSERT_EQ(line.controller->State, psIdle);
    // A refused ACK and a foreign byte for the DC1 are errors, not failures.
    line.Conn().StatusNeeded = true;
    EXPECT_FALSE(line.Poll({kDc1Byte, std::string(1, '\x15')}));
    EXPECT_FALSE(line.Poll({std::string(1, '\x13')}));
    EXPECT_EQ(line.Conn().FailCount, 0);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_FALSE(line.Poll({}));
        EXPECT_EQ(line.Conn().FailCount, i);
        EXPECT_EQ(line.controller->State, i < 10 ? psIdle : psNoLink) << i;
    }
    EXPECT_EQ(line.Conn().Status, kStatusUnknown);
    ASSERT_TRUE(line.Poll({kDc1Byte, kAckByte}));
    EXPECT_EQ(line.Conn().FailCount, 0);
}

TEST(ShbControllerTest, Status14WithoutADeliveryBreaksTheLineOnce)
{
    Line line;
    line.controller->PostActivate(Currency::FromDouble(50.00));
    line.Poll({kDc1Byte, kAckByte});
    line.Poll({StatusFrame(14, 1)}, {kEnqByte, ""});
    EXPECT_EQ(line.port.breaks, 1);
    for (int i = 0; i < 3; ++i) line.Poll({});
    EXPECT_EQ(line.port.breaks, 1);
    EXPECT_EQ(line.timing.sleeps, (std::vector<std::int32_t>{100}));
    // Status 6 is answered with the stop request.
    ASSERT_TRUE(line.Poll({StatusFrame(6, 0), "", kDc1Byte, kAckByte}, {kEnqByte, "", ""}));
    EXPECT_EQ(line.port.writes.back(), EncodeFrame(StopRequest()));
}

TEST(ShbControllerTest, WithoutHandshakeFramesGoUnannounced)
{
    Line line("zsr;nm", 71);
    line.controller->PostActivate(Currency::FromDouble(50.00));
    ASSERT_TRUE(line.Poll({kAckByte}));
    EXPECT_EQ(line.port.writes, (std::vector<std::string>{EncodeFrame(StatusRequest())}));
    EXPECT_EQ(line.timing.busyWaits, (std::vector<std::int64_t>{1000}));
    // A frame that came between two polls is still there for the next.
    line.port.Inject(std::string(1, '\xFF') + StatusFrame(4, 0));
    ASSERT_TRUE(line.Poll({}));
    EXPECT_EQ(line.port.writes, (std::vector<std::string>{kAckByte}));
    EXPECT_EQ(line.controller->State, psIdle);
}

}  // namespace
}  // namespace pumps::shb
