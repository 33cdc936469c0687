// The multi-nozzle controller's own rules on a scripted port: nozzle
// addressing and the shared state, the nozzle limit, missing statuses,
// overflow while a workstation holds the pump, and the ground input with
// an absent and a scripted valve-control unit.
#include "devices/pumps/drivers/nirt/nirt_mp_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "devices/pumps/drivers/valves/simulator/valve_unit_simulator.h"
#include "nirt_test_support.h"
#include "platform/os/tests/test_folder.h"

namespace pumps::nirt {
namespace {

using pumps::testing::FakeLineTiming;
using testing::AnswerBytes;
using testing::NirtScriptPort;

// A type 36 driver on a scripted port with controllers for the nozzles of
// one device.
struct Device {
    // Controllers are numbered 1, 2, ... in the order given, whatever their nozzle: Device(3, {2})
    // has one controller, number 1, serving nozzle 2. An index passed to C() or Poll() is a place
    // in that list and not a nozzle number.
    Device(int address, std::vector<int> nozzles, const std::string& params = "nm;dq:1") : driver(&port, params)
    {
        int number = 1;
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = number;
            desc.fuelingPoint = number++;
            desc.address = address;
            desc.nozzle = n;
            desc.price = Currency::FromDouble(50.00);
            controllers.push_back(static_cast<TNirtMPPumpController*>(driver.CreateController(desc)));
        }
    }
    TNirtMPPumpController& C(size_t i = 0) { return *controllers.at(i); }
    // Runs one poll and returns just the bytes that poll wrote, since earlier writes are cleared
    // first. Replies are added behind those still queued, so a reply left over from an earlier
    // step would be read first and shift the rest.
    std::string Poll(size_t i, std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        C(i).PollDevice();
        return port.Written();
    }
    // Protocol version and version request answered, initialised.
    void Ready(size_t i = 0)
    {
        // The state is set first so that the poll starts from an idle pump. The start-up then
        // reads two version answers ahead of the first status, and the replies have to be queued
        // in that order.
        C(i).SetState(psIdle);
        Poll(i, {AnswerBytes(DeviceAddress(), kAnsVersion, {5, 0, 2, 0}), AnswerBytes(DeviceAddress(), kAnsVersion, {5, 0, 2, 0}),
                 Status({0, 0, 0, 0, 0})});
        // Whatever the poll did not use is dropped; otherwise the next Poll would be answered with
        // a stale reply.
        port.replies.clear();
    }
    // Taken from the controller and not from the constructor's argument, because the two can
    // differ: device 105 answers as 5.
    int DeviceAddress() { return C().DeviceAddress; }
    std::string Status(std::vector<int> nozzles) { return AnswerBytes(DeviceAddress(), kAnsStatus, nozzles); }

    // Order matters here. The driver gets a pointer to the port in the constructor, so the port
    // has to be built before it and destroyed after it, and the fake timing encloses both. The
    // controllers are plain pointers that this struct never deletes.
    FakeLineTiming timing;
    NirtScriptPort port;
    TNirtMPPumpDriver driver;
    std::vector<TNirtMPPumpController*> controllers;
};

// Two nozzles of one device must use one shared state, while each puts its own number into the
// address byte: 5 + 1 x 32 = 37 and 5 + 2 x 32 = 69.
TEST(NirtMPControllerTest, NozzlesShareTheDeviceAndCarryTheirAddressBits)
{
    // Counted as a difference, so the test does not depend on states that may already exist.
    const int before = SharedStateCount();
    {
        Device device(105, {1, 2});
        EXPECT_EQ(SharedStateCount(), before + 1);
        EXPECT_EQ(&device.C(0).Shared36(), &device.C(1).Shared36());
        EXPECT_EQ(device.C(0).AddressByte, 37);
        EXPECT_EQ(device.C(1).AddressByte, 69);
        EXPECT_EQ(device.C(0).Address(), 5);
        device.Ready(0);
        const std::string written = device.Poll(0, {device.Status({0, 0})});
        // Byte 1 of a request is the address. The cast through an unsigned byte keeps values above
        // 127 from turning negative where char is signed.
        EXPECT_EQ(static_cast<int>(static_cast<std::uint8_t>(written[1])), 37);
    }
    // With the device gone its shared state must be released too, or a later device at the same
    // address could inherit old data.
    EXPECT_EQ(SharedStateCount(), before);
}

// The refusal comes while the controller is being created, so a bad nozzle number is found at
// set-up and not at the first poll. 0 and 6 are the neighbours of the accepted range.
TEST(NirtMPControllerTest, NozzleOutsideOneToFiveIsRefused)
{
    for (int nozzle : {0, 6}) {
        SCOPED_TRACE(nozzle);
        EXPECT_THROW(Device(3, {nozzle}), core::EDriverError);
    }
}

TEST(NirtMPControllerTest, MissingOrInvalidStatus)
{
    struct Case {
        const char* name;
        // State the pump is in when the answer arrives. It decides where an error leads: an idle
        // pump goes to psError, a delivering one to psStoppedDueError.
        std::uint8_t state;
        std::vector<int> statuses;  // nozzles 1.. of the answer
        std::uint8_t expected;
        const char* error;
    };
    // Bit 0x80 marks a status as not valid, and the error text shows the rest in hex: 0x83 gives
    // 03, 0x93 gives 13. The first row has one status, for nozzle 1, so nothing is there for
    // nozzle 2.
    const Case cases[] = {
        {"no status for the nozzle", psIdle, {0x00}, psError, "NR-N/A"},
        {"status not valid", psIdle, {0x00, 0x83}, psError, "NR-03"},
        {"not valid while delivering", psOutput, {0x00, 0x93}, psStoppedDueError, "NR-13"},
        {"valid idle status", psResetting, {0x00, 0x00}, psIdle, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device device(3, {2});
        device.Ready();
        // Set after Ready, which puts the pump into psIdle itself.
        device.C().SetState(c.state);
        device.Poll(0, {device.Status(c.statuses)});
        EXPECT_EQ(device.C().State, c.expected);
        if (*c.error) {
            EXPECT_EQ(device.C().GetErrorText(), c.error);
        }
    }
}

TEST(NirtMPControllerTest, LongVolumeBeyondTheControllersFieldsIsAFailedPoll)
{
    // The long dose answer carries 32 bits of ml, more than the
    // controller's fields hold: refused and counted, never taken.
    struct Case {
        const char* name;
        std::vector<int> volume;  // least significant byte first
        bool taken;
        std::int32_t dispensed;
    };
    // The second row, 0x7FFFFFF8, would still fit a signed 32-bit number and is refused all the
    // same, so the limit lies below that type's maximum.
    const Case cases[] = {
        {"0xF0000000 ml", {0x00, 0x00, 0x00, 0xF0}, false, 77},
        {"2,147,483,640 ml", {0xF8, 0xFF, 0xFF, 0x7F}, false, 77},
        {"12,347 ml reads 12,340", {0x3B, 0x30, 0x00, 0x00}, true, 12340},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Device device(3, {1}, "nm;dq:1;ldf");
        device.Ready();
        device.C().SetState(psOutput);
        // 77 is a marker that no reading can produce, since volumes come in tens of ml. If it is
        // still there after the poll, the field was not touched.
        device.C().Dispensed = 77;
        // The answer is one leading byte, four volume bytes and the status 0x13, which means
        // delivering.
        std::vector<int> data = {1};
        data.insert(data.end(), c.volume.begin(), c.volume.end());
        data.push_back(0x13);
        device.Poll(0, {AnswerBytes(3, kAnsLongDose, data)});
        EXPECT_EQ(device.C().Dispensed, c.dispensed);
        // A refused volume must not end the delivery: the pump stays in psOutput and just the
        // error count goes up, so the next good answer can carry on.
        EXPECT_EQ(device.C().State, psOutput);
        EXPECT_EQ(device.C().GetErrorCount(), c.taken ? 0 : 1);
    }
}

// The same overflow answer, 2000 ml with status 0x08, leads to two outcomes. Who holds the pump
// decides: captured, it becomes an error; free, it becomes an overflow with its volume kept.
TEST(NirtMPControllerTest, OverflowWhileAWorkstationHoldsThePump)
{
    Device device(3, {1});
    device.Ready();
    // ASSERT, because without the capture the rest of this half would test the free pump.
    ASSERT_TRUE(device.C().Capture(7));
    device.Poll(0, {AnswerBytes(3, kAnsDose, {4, 0x00, 0x02, 0x00, 0x08})});
    EXPECT_EQ(device.C().State, psError);
    EXPECT_EQ(device.C().GetErrorText(), "NR-OVF");
    // A free pump opens an overflow transaction instead.
    Device free(4, {1});
    free.Ready();
    free.Poll(0, {AnswerBytes(4, kAnsDose, {4, 0x00, 0x02, 0x00, 0x08})});
    EXPECT_EQ(free.C().State, psOverflow);
    EXPECT_EQ(free.C().OverflowVolume, 2000);
}

TEST(NirtMPControllerTest, DisabledNozzleAskingForTheDeviceGetsItsTransactionClosed)
{
    Device device(3, {1, 2});
    device.Ready(0);
    // Done after Ready, so the device is initialised before the nozzle drops out of service.
    device.C(1).MarkDisabled();
    // Nozzle 2 asks for the device while its finished transaction 5 is
    // still open on it; nobody serves nozzle 2, so nozzle 1 closes it.
    const std::string written = device.Poll(0, {device.Status({0x00, 0x08}),
                                                AnswerBytes(3, kAnsDose, {5, 0x00, 0x02, 0x00, 0x00, 0x08}),
                                                device.Status({0x00, 0x00})});
    // The first five bytes are nozzle 1's own status request and are skipped. What follows goes to
    // 0x43, which is 3 + 2 x 32: a status request that fetches the open transaction, then the
    // confirm 0x0E with its number 5.
    EXPECT_EQ(written.substr(5), pumps::testing::Bytes({0x11, 0x43, 0x01, 0x05, 0x03, 0x11, 0x43, 0x02, 0x0E, 0x05, 0xF1}));
    EXPECT_EQ(device.C(1).State, psDisabled);
    // Serving the other nozzle must leave no mark on nozzle 1: it stays idle and its error count
    // stays 0.
    EXPECT_EQ(device.C(0).State, psIdle);
    EXPECT_EQ(device.C(0).GetErrorCount(), 0);
}

// A ground unit whose input is read through a pointer at each call, so the value belongs to the
// test and must outlive the unit. Update does nothing and the input number is ignored.
class ScriptedUnit : public TGroundInputUnit {
public:
    explicit ScriptedUnit(int* input) : input_(input) {}
    void Update() override {}
    int ReadInput(int) override { return *input_; }

private:
    int* input_;
};

TEST(NirtMPControllerTest, GroundInputWithoutAUnitDriverGivesUpAtTheFifthFailure)
{
    // The factory is a process-wide setting, so the old one is kept and put back at the end;
    // otherwise later tests would run without a unit.
    const auto previous = SetGroundUnitFactory(nullptr);
    Device device(3, {1}, "nm;dq:1;gi:COM3,1,2,0,k");
    device.Ready();
    // The first poll tried once already; the check runs once a second.
    EXPECT_EQ(device.C().GroundFailures, 1);
    // Bit 0x4000 of Capabilities shows that the ground input is in use; it goes away once the
    // controller gives up.
    EXPECT_TRUE(device.C().Capabilities & 0x4000);
    // The clock has not moved since the first try, so this poll must not try again and the count
    // stays at 1.
    device.Poll(0, {device.Status({0})});
    EXPECT_EQ(device.C().GroundFailures, 1);
    for (int i = 2; i <= 5; ++i) {
        SCOPED_TRACE(i);
        // Moves the fake clock by one full check interval, which makes exactly one more try due in
        // the next poll.
        device.timing.AdvanceMs(1000);
        // A missing unit must not disturb the pump: the poll does not throw and the state stays
        // psIdle, up to and including the fifth failure.
        EXPECT_NO_THROW(device.Poll(0, {device.Status({0})}));
        EXPECT_EQ(device.C().GroundFailures, i);
        EXPECT_EQ(device.C().State, psIdle);
    }
    EXPECT_FALSE(device.C().Capabilities & 0x4000);
    SetGroundUnitFactory(previous);
}

TEST(NirtMPControllerTest, GroundInputThroughAScriptedUnit)
{
    struct Case {
        const char* name;
        std::string gi;
        int input;  // 1 off, 2 on
        std::uint8_t indicator;
    };
    // The fourth field of "gi" says which level means ground: with 1 an input that is on is good,
    // with 0 one that is off. The letter at the end picks the unit type, "k" giving 2 and "g"
    // giving 3.
    const Case cases[] = {
        {"inverted input off: ground ok", "COM3,1,2,0,k", 1, 1},
        {"inverted input on: no ground", "COM3,1,2,0,k", 2, 0},
        {"plain input on: ground ok", "COM3,1,2,1,g", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A changeable copy, declared ahead of the device so that it is still alive when the unit
        // holding its address is destroyed.
        int input = c.input;
        int type = 0;
        int channel = 0;
        // The lambda refers to locals of this loop pass, so it must not stay installed beyond it;
        // the call at the end of the pass takes it out again.
        const auto previous = SetGroundUnitFactory([&](int unitType, const std::string&, int ch, const std::string&) {
            type = unitType;
            channel = ch;
            return std::make_unique<ScriptedUnit>(&input);
        });
        Device device(3, {1}, "nm;dq:1;gi:" + c.gi);
        device.Ready();
        EXPECT_EQ(device.C().IndicatorBits, c.indicator);
        EXPECT_EQ(type, c.gi.back() == 'k' ? 2 : 3);
        EXPECT_EQ(channel, 1);
        SetGroundUnitFactory(previous);
    }
}

// Without a factory of its own the program reads the ground input from a
// real valve-control unit: here a simulated K8-Д module on a
// pseudo-terminal named COM10, two bits per input with "d2".
TEST(NirtMPControllerTest, GroundInputFromTheRealUnitByDefault)
{
    struct Case {
        const char* name;
        const char* sensor;
        std::uint8_t inputs;
        std::uint8_t indicator;
    };
    // With one bit per input, input 2 is 0x02. With "d2" input n takes two neighbouring bits, so
    // input 2 is 0x0C, and both have to be set: 0x04 alone counts as off.
    const Case cases[] = {
        {"one bit, input 2 on", "d", 0x02, 1},   {"one bit, input 2 off", "d", 0x01, 0},
        {"two bits, group 2 on", "d2", 0x0C, 1}, {"two bits, group 2 half on", "d2", 0x04, 0},
        {"K8-Р module", "r", 0x02, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        valves::testing::TValveUnitSimulator sim(valves::testing::UnitKind::K8, 1);
        sim.SetInputByte(0, c.inputs);
        auto& line = sim.Attach();
        // The table maps entry 9, counted from 0, to the simulator's terminal; that is the port
        // the parameters call COM10.
        pumps::testing::ComTable table(os::testing::FreshTestFolder("nirt_ground_unit"), 9, line.SlavePath());
        Device device(3, {1}, std::string("nm;dq:1;gi:COM10,0,2,1,") + c.sensor);
        device.Ready();
        EXPECT_EQ(device.C().GroundFailures, 0);
        // ASSERT, since the unit is used through this pointer further down.
        ASSERT_NE(device.C().GroundUnit, nullptr);
        EXPECT_EQ(device.C().IndicatorBits, c.indicator);
        // Shows that the indicator came from a real exchange with the simulator and was not just a
        // default.
        EXPECT_FALSE(sim.Requests().empty());
        // The unit is released before the line stops, so it closes its end of the terminal while
        // the other end still exists.
        device.C().GroundUnit.reset();
        line.Stop();
    }
}

// A parameter that cannot be parsed switches the ground check off but still yields a working
// controller: construction does not throw, and the capability bit stays clear.
TEST(NirtMPControllerTest, MalformedGroundInputIsIgnored)
{
    Device device(3, {1}, "nm;dq:1;gi:COM3,x");
    EXPECT_FALSE(device.C().Capabilities & 0x4000);
}

TEST(NirtMPControllerTest, PowerAndBatteryWatch)
{
    Device device(3, {1}, "nm;dq:1;pws:1");
    device.Ready();
    std::vector<TNirtMPPumpController::PowerChange> changes;
    bool throwing = false;
    // Installed after Ready, so the first change, from unknown to on, is not seen here. The change
    // is stored before the throw, so a failing handler still counts as called.
    device.C().OnPowerChange = [&](TNirtMPPumpController&, const TNirtMPPumpController::PowerChange& change) {
        changes.push_back(change);
        if (throwing) throw std::runtime_error("handler failed");
    };
    struct Case {
        const char* name;
        int status;  // of nozzle 1; -1: the link is lost
        int power;
        int battery;
        bool reported;
    };
    // Bit 0x40 means power off and 0x20 battery off. The watched values are 3 for on, 2 for off
    // and 1 for unknown after a lost link. Rows build on the one before: 0x40 is reported when it
    // first appears and is silent the second time.
    const Case cases[] = {
        {"power on, battery on", 0x00, 3, 3, false},  // already reported by Ready
        {"power off", 0x40, 2, 3, true},
        {"no change", 0x40, 2, 3, false},
        {"battery off too", 0x60, 2, 2, true},
        {"link lost", -1, 1, 1, true},
        {"back on", 0x00, 3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        changes.clear();
        if (c.status < 0) {
            // The loss is signalled directly, which spares the test the run of failed polls before
            // it.
            device.C().NoteLinkLost();
        } else {
            device.Poll(0, {device.Status({c.status})});
        }
        EXPECT_EQ(device.C().LastPower, c.power);
        EXPECT_EQ(device.C().LastBattery, c.battery);
        EXPECT_EQ(changes.size(), c.reported ? 1u : 0u);
    }
    // A failing handler is logged; the values still move on.
    throwing = true;
    // The last row left the power at 3, so 0x40 is a change and makes the handler throw inside the
    // poll.
    EXPECT_NO_THROW(device.Poll(0, {device.Status({0x40})}));
    EXPECT_EQ(device.C().LastPower, 2);
}

TEST(NirtMPControllerTest, LightsOnAndOff)
{
    Device device(3, {1});
    device.C().SetState(psIdle);
    // The switch command expects an answer; a status for the device is enough.
    device.port.replies.push_back(device.Status({0}));
    device.C().DoTurnLightOn();
    // The address is 0x23, which is 3 + 1 x 32, and the data byte after command 0x25 is 1 for on
    // and 0 for off.
    EXPECT_EQ(device.port.Written(), pumps::testing::Bytes({0x11, 0x23, 0x02, 0x25, 0x01, 0x7A}));
    device.port.writes.clear();
    // No answer: logged, not thrown.
    EXPECT_NO_THROW(device.C().DoTurnLightOff());
    EXPECT_EQ(device.port.Written(), pumps::testing::Bytes({0x11, 0x23, 0x02, 0x25, 0x00, 0xD3}));
    EXPECT_TRUE(device.C().Capabilities & kCapLight);
}

TEST(NirtMPControllerTest, StatusTraceShowsOnlyWhatChanged)
{
    // Level and line handler are process-wide, so both are saved here and restored at the end. The
    // handler refers to the local list and must not outlive it.
    const int level = core::GetLogLevel();
    core::SetLogLevel(core::kLogLevelLog);
    std::vector<std::string> lines;
    const auto previous = core::SetOnLogLine([&](const std::string& line) {
        // Keeps the two trace directions of this controller and drops other log lines, which would
        // upset the exact count below.
        if (line.find("3.1: < ") != std::string::npos || line.find("3.1: > ") != std::string::npos) lines.push_back(line);
    });
    Device device(3, {1});
    device.Ready();
    struct Case {
        const char* name;
        std::function<void()> step;
        std::vector<std::string> expected;  // line endings
    };
    // The steps run in order on one device and each compares with what the last one left: the
    // second 0x00 is silent because Ready already saw it, and the later 0x10 is silent because the
    // nozzle is already up.
    const Case cases[] = {
        {"nothing changed: no line", [&] { device.Poll(0, {device.Status({0x00})}); }, {}},
        {"nozzle lifted", [&] { device.Poll(0, {device.Status({0x10})}); }, {"3.1: < nsUp"}},
        {"start by volume: state and order, then the start",
         [&] {
             // Sets up an order of 2000 ml by volume by hand. The poll then needs two replies, one
             // for the status query and one for the start command.
             device.C().SetState(psStarting);
             device.C().Limited = true;
             device.C().ByMoney = false;
             device.C().Dose = 2000;
             device.Poll(0, {device.Status({0x10}), device.Status({0x16})});
         },
         {"3.1: < psStarting " + rtl::Format("%fL", {2.0})}},
        {"delivering: the result after the query, state and volume at the end",
         [&] { device.Poll(0, {AnswerBytes(3, kAnsDose, {1, 0x50, 0, 0, 0x13})}); },
         {"3.1: < [3]", "3.1: > psOutput {500}"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.clear();
        c.step();
        // ASSERT, because the loop below uses the same index for both lists.
        ASSERT_EQ(lines.size(), c.expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(c.expected[i]), std::string::npos) << lines[i];
            EXPECT_EQ(lines[i].substr(lines[i].size() - c.expected[i].size()), c.expected[i]) << lines[i];
        }
    }
    core::SetOnLogLine(previous);
    core::SetLogLevel(level);
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// and not as a crash.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(NirtMPControllerTest, TotaliserLogAndFrameTraceInTheLogsFolder)
{
    const std::string folder = os::testing::FreshTestFolder("nirt_logs");
    const std::string previous = core::GetLogDirectory();
    // The log directory is shared by the whole process; it is put back after the inner block, when
    // the device is already gone.
    core::SetLogDirectory(folder, true);
    {
        Device device(3, {1, 2}, "nm;dq:1;lc;cfn:;log");
        // Builds a totaliser answer from up to four digits of tens of ml, two BCD digits a byte
        // with the lower one in the low half: 1234 gives 0x34, 0x12. The log then shows 12340 ml.
        const auto total = [](int tens, int status) {
            return AnswerBytes(3, kAnsCounter, {(tens % 10) | (tens / 10 % 10) << 4, (tens / 100 % 10) | (tens / 1000 % 10) << 4, 0, 0, 0, status});
        };
        // First idle poll of the device: both nozzles logged with code 0.
        device.C(0).SetState(psIdle);
        // Replies follow the order of the queries: two versions, the status, then one totaliser
        // for each nozzle, because the first idle poll also reads the nozzle that is not being
        // polled.
        device.Poll(0, {AnswerBytes(3, kAnsVersion, {5, 0, 2, 0}), AnswerBytes(3, kAnsVersion, {5, 0, 2, 0}),
                        device.Status({0, 0}), total(1234, 0), total(5678, 0)});
        // The next idle poll logs the nozzle's own set-up code 1.
        device.Poll(0, {device.Status({0, 0}), total(1234, 0)});
        // A failed reading writes its error instead of a total.
        device.C(0).OwnLogCode = 0x42;
        // The log line carries EE in place of the code, then the answer's command 54 and its data
        // FE 00, so the code 0x42 set above does not appear.
        device.Poll(0, {device.Status({0, 0}), AnswerBytes(3, kAnsError, {0xFE, 0})});
        // Both nozzles write into this one file and are told apart by the number in front: 00031
        // for nozzle 1, 00032 for nozzle 2.
        const std::string log = FileText(folder + "/g5ctr_000_31.log");
        EXPECT_NE(log.find("00031] 00 12340"), std::string::npos) << log;
        EXPECT_NE(log.find("00032] 00 56780"), std::string::npos) << log;
        EXPECT_NE(log.find("00031] 01 12340"), std::string::npos) << log;
        EXPECT_NE(log.find("00031] EE 54 FE 00"), std::string::npos) << log;
        const std::string trace = FileText(folder + "/g5.log");
        // Lines with ">" are requests and those with "<" are answers. The request goes to 0x23
        // with the nozzle bits, while the answer comes from the bare device address 03.
        EXPECT_NE(trace.find("] > 11 23 01 05"), std::string::npos) << trace;
        EXPECT_NE(trace.find("] < 11 03 03 50 00 00"), std::string::npos) << trace;
        // The totaliser reading of nozzle 2 (address 3 + 2 x 32).
        EXPECT_NE(trace.find("] > 11 43 01 07"), std::string::npos) << trace;
    }
    core::SetLogDirectory(previous, true);
}

}  // namespace
}  // namespace pumps::nirt
