// The shelf driver end to end: a simulated module on a pseudo-terminal
// fuels through the driver, its local controllers and the poller (baud
// detection, lifted nozzle, presets with the price, overflow, stopped and
// complete outputs, customer orders); and the side's reading of status
// answers, fed frames directly.
#include "devices/pumps/drivers/shelf/shelf_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/shelf/simulator/shelf_simulator.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "shelf_test_support.h"

namespace pumps::shelf {
namespace {

using pumps::testing::FakePacing;
using pumps::testing::FakeTime;
using pumps::testing::LogCapture;
using testing::ComTable;
using testing::FakeLineTiming;

constexpr int kCom = 41;  // COM42

// A module of the simulator behind COM42, a shelf driver on it and a
// poller running on the test's clock.
class ShelfStation {
public:
    ShelfStation(const std::string& name, const std::string& params, std::vector<int> addresses, int simBaud = 19200)
        : sim_(2, simBaud), table_(name, kCom, sim_.SlavePath())
    {
        driver_ = std::make_unique<TShelfPumpDriver>(&port_, params);
        int nozzle = 1;
        for (int address : addresses) {
            PumpControllerDesc desc;
            desc.number = nozzle;
            desc.fuelingPoint = 1;
            desc.address = address;
            desc.nozzle = AddressPosition(address);
            desc.productCode = 95;
            desc.price = rtl::Currency::FromDouble(50.25);
            controllers_.push_back(static_cast<TShelfPumpController*>(driver_->CreateController(desc)));
            ++nozzle;
        }
        driver_->Open(kCom);
        poller_ = std::make_unique<TPumpPoller>(PumpPollerKey(kCom, 0));
        for (auto* c : controllers_) poller_->AddController(c);
        poller_->Attach();
    }
    ~ShelfStation()
    {
        poller_.reset();
        driver_.reset();
        port_.Close();
    }

    void Cycle(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            poller_->RunOnce();
            FakeTime::AdvanceMs(100);
        }
    }
    // Cycles until the controller is in the state (at most limit cycles).
    bool CycleUntil(TShelfPumpController* c, std::uint8_t state, int limit = 20)
    {
        for (int i = 0; i < limit && c->State != state; ++i) Cycle();
        return c->State == state;
    }
    void Activate()
    {
        for (auto* c : controllers_) c->PostActivate(rtl::Currency::FromDouble(50.25));
        Cycle(2);
    }
    // The requests of one command the dispenser saw.
    std::vector<TShelfSimulator::Received> Sent(std::uint8_t command)
    {
        std::vector<TShelfSimulator::Received> out;
        for (const auto& r : sim_.Requests()) {
            if (r.command == command) out.push_back(r);
        }
        return out;
    }

    TShelfSimulator& Sim() { return sim_; }
    TShelfPumpController* Controller(int i) { return controllers_[static_cast<size_t>(i)]; }
    core::TComPort& Port() { return port_; }

private:
    FakeLineTiming timing_;
    TShelfSimulator sim_;
    ComTable table_;
    core::TComPort port_;
    std::unique_ptr<TShelfPumpDriver> driver_;
    std::vector<TShelfPumpController*> controllers_;
    std::unique_ptr<TPumpPoller> poller_;
};

// Generous line time-outs: the simulator is a thread on a busy machine.
const std::string kLine = "rt:2000;bt:500;pt:0;b:19200";

class ShelfControllerTest : public ::testing::Test {
protected:
    FakeTime time;
    FakePacing pacing;
};

TEST_F(ShelfControllerTest, DriverComesFromTheTableUnderCode50)
{
    ClearPumpDriverRegistry();
    RegisterPumpDrivers(kDriverInWorkstation);
    core::TComPort port;
    auto driver = CreatePumpDriver(50, &port, "np");
    EXPECT_EQ(driver->GetTypeCode(), 50);
    EXPECT_EQ(driver->GetMaxDose(), Millilitres(9999000));
    EXPECT_EQ(&driver->Class(), &kShelfPumpDriverClass);
    ClearPumpDriverRegistry();
}

TEST_F(ShelfControllerTest, ControllerKeysAndCapabilities)
{
    ShelfStation station("shelf_keys", kLine + ";np;msd:2000;mrd:30;pm:2;pd:4", {23});
    TShelfPumpController* c = station.Controller(0);
    EXPECT_EQ(c->Capabilities, 8765u & ~0x0Cu);
    EXPECT_EQ(c->GetMinDose(), Millilitres(2000));
    EXPECT_EQ(c->GetMinRestDose(), Millilitres(30));
    EXPECT_EQ(c->GetDoseQuantum(), Millilitres(10));
    EXPECT_EQ(c->Side->Module, 2);
    EXPECT_EQ(c->Side->Side, 1);
    EXPECT_EQ(c->Side->Connection->PauseBeforeSend, 0);
    EXPECT_EQ(c->Side->ConfiguredBaud, 19200);
    ShelfStation plain("shelf_keys_default", "", {20});
    EXPECT_EQ(plain.Controller(0)->Capabilities, 8765u);
    EXPECT_EQ(plain.Controller(0)->GetMinDose(), Millilitres(1000));
    EXPECT_EQ(plain.Controller(0)->Side->Connection->PauseBeforeSend, 20);
    EXPECT_EQ(plain.Controller(0)->Side->Connection->AnswerTimeout, 30);
    EXPECT_EQ(plain.Controller(0)->Side->Connection->ByteTimeout, 10);
    EXPECT_EQ(plain.Port().BaudRate(), 19200);
}

TEST_F(ShelfControllerTest, BaudDetectionTries9600Then19200)
{
    LogCapture log(core::kLogLevelLog);
    ShelfStation station("shelf_baud", "rt:300;bt:200;pt:0", {20});
    TShelfPumpController* c = station.Controller(0);
    EXPECT_EQ(station.Port().BaudRate(), 19200) << "the port starts at 19200 from Open";
    station.Activate();
    ASSERT_TRUE(station.CycleUntil(c, psIdle));
    EXPECT_EQ(c->Side->DetectedBaud, 19200);
    const auto requests = station.Sim().Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].baud, 9600) << "the first step tries 9600";
    EXPECT_EQ(requests[1].baud, 19200) << "the next one 19200";
    EXPECT_EQ(log.Count("19200 baud detected"), 1);
}

TEST_F(ShelfControllerTest, LiftedNozzleFromTheStatusBytes)
{
    ShelfStation station("shelf_lift", kLine, {20, 22});
    station.Activate();
    TShelfPumpController* first = station.Controller(0);
    TShelfPumpController* third = station.Controller(1);
    ASSERT_TRUE(station.CycleUntil(first, psIdle));
    EXPECT_EQ(first->GetLiftedNozzle(), 0);
    station.Sim().LiftNozzle(1, 3);
    station.Cycle(2);
    EXPECT_EQ(first->Side->LiftedPosition, 3);
    EXPECT_EQ(first->NozzlePosition, nsDown);
    EXPECT_EQ(third->NozzlePosition, nsUp);
    EXPECT_EQ(third->GetLiftedNozzle(), 3);
    EXPECT_EQ(first->Side->KeyboardState, kKeyboardUnlocked);
    EXPECT_EQ(station.Sent(kCmdKeyboardUnlock).size(), 1u) << "unlocked once";
}

TEST_F(ShelfControllerTest, LimitedOutputsEndByTheVolumeReported)
{
    struct Case {
        const char* name;
        std::int32_t delivered;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
        const char* stateLog;  // the controller's log line of its last state
    };
    const Case cases[] = {
        {"5020 ml of 5000 overflows", 5020, psPendingOverflow, 5000, 20, "211: > psPendingOverflow(5000) !20!"},
        {"5010 ml of 5000 is complete", 5010, psOutputComplete, 5010, 0, "211: > psOutputComplete(5010)"},
        // The line carries 10 ml units: 4985 ml arrives as 4980, 4995 as 4990.
        {"4985 ml of 5000 is stopped", 4985, psStopped, 4980, 0, "211: > psStopped(4980)"},
        {"4995 ml of 5000 is complete", 4995, psOutputComplete, 4990, 0, "211: > psOutputComplete(4990)"},
        {"5000 ml of 5000 is complete", 5000, psOutputComplete, 5000, 0, "211: > psOutputComplete(5000)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LogCapture log(core::kLogLevelLog);
        ShelfStation station(std::string("shelf_out_") + std::to_string(k.delivered), kLine, {20});
        TShelfPumpController* c = station.Controller(0);
        station.Activate();
        ASSERT_TRUE(station.CycleUntil(c, psIdle));
        station.Sim().LiftNozzle(1, 1);
        station.Sim().SetDeliveryEnd(1, k.delivered);
        c->PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
        station.Cycle();
        const auto presets = station.Sent(kCmdPresetVolume);
        ASSERT_EQ(presets.size(), 1u);
        // 0, 0, 500 x 10 ml, price 50.25 as 5025 kopecks.
        EXPECT_EQ(presets[0].payload, (std::vector<std::uint8_t>{0, 0, 0xF4, 0x01, 0x00, 0xA1, 0x13}));
        EXPECT_EQ(presets[0].address, 20);
        ASSERT_TRUE(station.CycleUntil(c, psOutput));
        ASSERT_TRUE(station.CycleUntil(c, k.state));
        EXPECT_EQ(c->Dispensed, k.dispensed);
        EXPECT_EQ(c->OverflowVolume, k.overflow);
        EXPECT_EQ(station.Sim().Delivered(1), k.delivered);
        EXPECT_EQ(log.Count(k.stateLog), 1) << "the state log line";
        // Controller and connection name the module, side and position.
        EXPECT_EQ(log.Count("211: -> v:500 p:5025"), 1) << "the preset as the connection logs it";
        EXPECT_EQ(log.Count("211: < psStarting(5,00L)"), 1);
        EXPECT_GE(log.Count("21X: <- <84>[02/81]"), 1) << "the side's status line";
    }
}

TEST_F(ShelfControllerTest, MoneyPresetScalesPriceAndAmount)
{
    ShelfStation station("shelf_money", kLine + ";pm:1;pd:100", {20});
    TShelfPumpController* c = station.Controller(0);
    station.Activate();
    ASSERT_TRUE(station.CycleUntil(c, psIdle));
    station.Sim().LiftNozzle(1, 1);
    c->PostStart(1, PumpDose::OfMoney(rtl::Currency::FromInt(1000)));
    station.Cycle();
    const auto presets = station.Sent(kCmdPresetMoney);
    ASSERT_EQ(presets.size(), 1u);
    // Price 5025 / 100 = 50.25, rounded to 50; amount 100000 / 100 = 1000.
    EXPECT_EQ(presets[0].payload, (std::vector<std::uint8_t>{0, 0, 0xE8, 0x03, 0x00, 0x32, 0x00}));
}

TEST_F(ShelfControllerTest, PauseResumeAndStop)
{
    ShelfStation station("shelf_pause", kLine, {20});
    TShelfPumpController* c = station.Controller(0);
    station.Activate();
    ASSERT_TRUE(station.CycleUntil(c, psIdle));
    station.Sim().LiftNozzle(1, 1);
    station.Sim().SetFlowPerPoll(100);
    c->PostStart(1, PumpDose::OfVolume(Millilitres(20000)));
    ASSERT_TRUE(station.CycleUntil(c, psOutput));
    c->PostPause();
    ASSERT_TRUE(station.CycleUntil(c, psPaused));
    EXPECT_EQ(station.Sent(kCmdPause).size(), 1u);
    c->PostResume();
    ASSERT_TRUE(station.CycleUntil(c, psOutput));
    EXPECT_EQ(station.Sent(kCmdRun).size(), 1u);
    c->PostStop();
    ASSERT_TRUE(station.CycleUntil(c, psStopped));
    EXPECT_GE(station.Sent(kCmdStop).size(), 1u);
    EXPECT_EQ(c->Dispensed, station.Sim().Delivered(1));
    EXPECT_LT(c->Dispensed, 20000);
}

TEST_F(ShelfControllerTest, CustomerOrders)
{
    struct Case {
        const char* name;
        bool enabled;
        bool started;
    };
    const Case cases[] = {
        {"customer start disabled: dropped, never started", false, false},
        {"customer start enabled: started at the order's position", true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LogCapture log(core::kLogLevelLog);
        ShelfStation station(std::string("shelf_order_") + (k.enabled ? "on" : "off"), kLine, {20});
        TShelfPumpController* c = station.Controller(0);
        station.Activate();
        ASSERT_TRUE(station.CycleUntil(c, psIdle));
        if (k.enabled) {
            c->SetRequest(prEnableCustomerStart);
            station.Cycle();
        }
        station.Sim().LiftNozzle(1, 1);
        station.Sim().PlaceOrder(1, 1, true, 300);
        station.Cycle(6);
        EXPECT_EQ(log.Count("<- <83>(01 14 300)"), 1);
        EXPECT_FALSE(c->Side->OrderPending);
        const auto presets = station.Sent(kCmdPresetVolume);
        if (!k.started) {
            EXPECT_TRUE(presets.empty());
            EXPECT_EQ(c->State, psIdle);
            continue;
        }
        ASSERT_EQ(presets.size(), 1u);
        EXPECT_EQ(presets[0].payload, (std::vector<std::uint8_t>{0, 0, 0x2C, 0x01, 0x00, 0xA1, 0x13}));
        ASSERT_TRUE(station.CycleUntil(c, psOutputComplete));
        EXPECT_FALSE(c->Limited);
        EXPECT_EQ(c->Dispensed, 3000);
        EXPECT_FALSE(c->CustomerStarted);
    }
}

TEST_F(ShelfControllerTest, SilentDispenserLosesTheLink)
{
    ShelfStation station("shelf_silent", kLine, {20});
    TShelfPumpController* c = station.Controller(0);
    station.Activate();
    ASSERT_TRUE(station.CycleUntil(c, psIdle));
    c->Side->Connection->AnswerTimeout = 20;
    station.Sim().SetSilent(true);
    ASSERT_TRUE(station.CycleUntil(c, psNoLink, 15));
    EXPECT_TRUE(c->Side->Connection->LinkLost);
    EXPECT_EQ(c->Side->SideState, kSideUnknown);
    station.Sim().SetSilent(false);
    c->Side->Connection->AnswerTimeout = 2000;
    ASSERT_TRUE(station.CycleUntil(c, psIdle));
    EXPECT_FALSE(c->Side->Connection->LinkLost);
}

TEST_F(ShelfControllerTest, TotaliserReading)
{
    ShelfStation station("shelf_total", kLine, {20});
    TShelfPumpController* c = station.Controller(0);
    station.Activate();
    ASSERT_TRUE(station.CycleUntil(c, psIdle));
    station.Sim().SetTotaliser(1, 1, 123456780);
    c->AcquireCounter();
    station.Cycle(2);
    EXPECT_EQ(c->CounterState, pcsReady);
    EXPECT_EQ(c->Totaliser, 123456780);
}

// ---- The side's reading of answers, without a line ----

TEST(ShelfSideTest, StatusAnswers)
{
    struct Case {
        const char* name;
        int sideBefore;
        int keyboardBefore;
        std::uint8_t code;
        std::vector<std::uint8_t> payload;
        int side;
        int lifted;
        int keyboard;
    };
    const Case cases[] = {
        {"0x81 is dispensing", 1, 2, 0x84, {0, 0x81}, kSideDispensing, 0, 2},
        {"0x80 after idle is released", 1, 2, 0x81, {0, 0x80}, kSideReleased, 0, 2},
        {"0x80 after dispensing stays dispensing", 3, 2, 0x81, {0, 0x80}, kSideDispensing, 0, 2},
        {"0x80 when unknown stays unknown", 0, 2, 0x81, {0, 0x80}, kSideUnknown, 0, 2},
        {"0x10 is paused", 3, 2, 0x84, {0, 0x10}, kSidePaused, 0, 2},
        {"0x20 is idle", 3, 2, 0x80, {0, 0x20}, kSideIdle, 0, 2},
        {"0x30: paused wins over idle", 1, 2, 0x80, {0, 0x30}, kSidePaused, 0, 2},
        {"0x0C: the lowest lifted position wins", 1, 2, 0x80, {0x0C, 0x20}, kSideIdle, 2, 2},
        {"0x20 lifted bit is position 5", 1, 2, 0x80, {0x20, 0x20}, kSideIdle, 5, 2},
        {"bit 0 and bit 6 are no positions", 1, 2, 0x80, {0x41, 0x20}, kSideIdle, 0, 2},
        {"keyboard busy while 0x40", 1, 2, 0x80, {0, 0x60}, kSideIdle, 0, kKeyboardBusy},
        {"keyboard free after busy", 1, 3, 0x80, {0, 0x20}, kSideIdle, 0, kKeyboardUnlocked},
        {"keyboard locked stays locked", 1, 1, 0x80, {0, 0x20}, kSideIdle, 0, kKeyboardLocked},
        {"a totaliser answer is no status", 3, 2, 0xA0, {0x02, 0x20}, kSideDispensing, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TShelfPumpSide side(nullptr, 2, 1);
        side.SideState = k.sideBefore;
        side.KeyboardState = k.keyboardBefore;
        TShelfFrame request;
        TShelfFrame answer;
        answer.SetContent(k.code, k.payload.data(), static_cast<int>(k.payload.size()));
        answer.Seal(20, 0);
        side.OnAnswer(request, answer);
        EXPECT_EQ(side.SideState, k.side);
        EXPECT_EQ(side.LiftedPosition, k.lifted);
        EXPECT_EQ(side.KeyboardState, k.keyboard);
    }
}

TEST(ShelfSideTest, OutputAnswers)
{
    TShelfPumpSide side(nullptr, 2, 1);
    TShelfFrame request;
    TShelfFrame answer;
    const auto feed = [&](std::uint8_t code, std::vector<std::uint8_t> payload, std::uint8_t address = 23) {
        answer.SetContent(code, payload.data(), static_cast<int>(payload.size()));
        answer.Seal(address, 0);
        side.OnAnswer(request, answer);
    };
    feed(0x84, {0, 0x81, 0, 0, 0xF4, 0x01, 0x00});
    EXPECT_TRUE(side.OutputActive);
    EXPECT_EQ(side.ActivePosition, 4) << "from the answer's address";
    EXPECT_EQ(side.DispensedVolume, 5000);
    feed(0x92, {0, 0, 0, 0, 0xF5, 0x01, 0x00});
    EXPECT_EQ(side.DispensedVolume, 5010);
    EXPECT_EQ(side.ActivePosition, 4) << "kept while the output runs";
    feed(0x93, {0, 0x20, 0xF6, 0x01, 0x00});
    EXPECT_TRUE(side.FinalAvailable);
    EXPECT_EQ(side.FinalVolume, 5020);
    EXPECT_EQ(side.DispensedVolume, 5020);
    feed(0x80, {0, 0x20});
    EXPECT_FALSE(side.OutputActive);
    feed(0x85, {0, 0x81, 0, 21, 0x01, 0x00, 0x00}, 20);
    EXPECT_EQ(side.ActivePosition, 2) << "0x85 names the position in payload byte 3";
    feed(0x83, {0, 0x20, 0x01, 22, 0, 0, 0x2C, 0x01, 0x00});
    EXPECT_TRUE(side.OrderPending);
    EXPECT_TRUE(side.OrderByVolume);
    EXPECT_EQ(side.OrderPosition, 3);
    EXPECT_EQ(side.OrderQuantity, 300);
    EXPECT_FALSE(side.OutputActive);
    feed(0x83, {0, 0x20, 0x00, 24, 0, 0, 0x01, 0x00, 0x00});
    EXPECT_EQ(side.OrderPosition, 3) << "a second report while one is pending is not taken";
    side.OnLinkLost();
    EXPECT_EQ(side.SideState, kSideUnknown);
    EXPECT_EQ(side.KeyboardState, kKeyboardUnknown);
}

}  // namespace
}  // namespace pumps::shelf
