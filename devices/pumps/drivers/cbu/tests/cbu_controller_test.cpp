// The loading-rack driver on a scripted line: a port whose device is a
// Modbus slave holding the registers the test sets, so each case states
// the unit's status and sensors and checks the frames the driver wrote and
// the state the post reached. Covers the literal requests, the start rules
// ("cs", "cfo"), the status table, the volume and overflow rules, the
// refused answers and the failure counts.
#include "devices/pumps/drivers/cbu/cbu_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/serial/modbus_slave.h"

namespace pumps::cbu {
namespace {

using pumps::testing::Bytes;

// Answers every written frame from the slave's registers; a test may
// replace the next answer (a fault) or leave it out (silence).
class UnitPort : public pumps::testing::ScriptPort {
public:
    UnitPort()
    {
        SetBaudRate(115200);
        autoDirection = true;
        // The first poll reads this report: 0x31 becomes the connection's UnitType and the last
        // byte, 7, its Version2.
        slave.SetSlaveIdReport({0x31, 0xFF, {0x00, 0x01, 0x00, 0x07}});
    }
    // The slave handles the frame before silence or a fault is applied, so a written register
    // changes even when its answer is lost. An empty answer is not queued, which the driver meets
    // as silence. Each frame uses up one entry of faults.
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        const std::string frame(static_cast<const char*>(buffer), static_cast<size_t>(count));
        std::string answer = slave.AnswerFrame(frame);
        if (silent) answer.clear();
        if (!faults.empty()) {
            answer = faults.front()(answer);
            faults.erase(faults.begin());
        }
        if (!answer.empty()) replies.push_back(answer);
        return ScriptPort::Write(buffer, count, timeout);
    }
    // The post's status block as the unit shows it.
    void SetPost(int post, std::uint16_t status, std::uint16_t inputs = 0, std::uint16_t outputs = 0)
    {
        // The output and input words are stored with their bytes swapped, as the driver expects
        // them (0x0030 is held as 0x3000), while the status is stored as it is. Register 0x0F is
        // also the command register, so a command the driver writes replaces the status set here.
        const auto base = static_cast<std::uint16_t>(post * 256);
        slave.SetHoldingRegister(base + 0x0D, static_cast<std::uint16_t>(outputs << 8 | outputs >> 8));
        slave.SetHoldingRegister(base + 0x0E, static_cast<std::uint16_t>(inputs << 8 | inputs >> 8));
        slave.SetHoldingRegister(base + 0x0F, status);
    }
    void SetVolume(int post, std::int64_t litres)
    {
        // Built with the driver's own codec: 3 litres is 0x3030 0x3030 0x3030 0x3033. Other cases
        // spell the digit registers out as literals, so the codec is not its own sole witness.
        const auto digits = EncodeDigits(litres, 4);
        for (int i = 0; i < 4; ++i) slave.SetHoldingRegister(static_cast<std::uint16_t>(post * 256 + 0x16 + i), digits[size_t(i)]);
    }
    // The frames written since the last call.
    std::vector<std::string> Take()
    {
        // Clears the record as it hands it out, so an expectation sees the frames of its own step
        // and not those of the setup.
        auto out = writes;
        writes.clear();
        return out;
    }

    // Address 1 is also the address that Rack gives its controllers; the two must agree for any
    // answer to come.
    serial::TModbusSlave slave{1};
    // Stays in force until a test turns it off, unlike faults.
    bool silent = false;
    // Applied to the coming frames in order, one each. The function gets the real answer and
    // returns what goes on the line instead; an identity function lets a frame pass.
    std::vector<std::function<std::string(const std::string&)>> faults;
};

// A driver on a UnitPort with one controller for each post in the list, all on slave 1. The port
// is declared before the driver, which holds its address, so it is built first and destroyed last.
struct Rack {
    explicit Rack(const std::string& params = "cs", std::vector<int> posts = {1}) : driver(&port, params)
    {
        int number = 1;
        for (int post : posts) {
            PumpControllerDesc desc;
            desc.number = number;
            // Controllers are numbered from 1 in list order, whatever their posts: with {2}
            // controller 1 serves nozzle 2.
            desc.fuelingPoint = number++;
            desc.address = 1;
            desc.nozzle = post;
            controllers.push_back(static_cast<TCbuPumpController*>(driver.CreateController(desc)));
            port.SetPost(post, kStatusReady);
        }
        port.Take();
    }
    TCbuPumpController& C(size_t i = 0) { return *controllers.at(i); }
    // The post idle: its first poll identifies the unit and selects it.
    void Ready(size_t i = 0)
    {
        // The poll sends the identification, the status read and a reset, and leaves the post in
        // psIdle. The reset writes 0 over the status register, so a test must call SetPost after
        // Ready, not before.
        C(i).State = psResetting;
        C(i).PollDevice();
        port.Take();
    }
    // One poll with the unit in this state; the frames written.
    std::vector<std::string> Poll(size_t i = 0)
    {
        C(i).PollDevice();
        return port.Take();
    }

    UnitPort port;
    TCbuPumpDriver driver;
    std::vector<TCbuPumpController*> controllers;
};

// Appends the CRC low byte first. It uses the serial layer's own ModbusCrc, so the CRC itself is
// checked by the frames written out in full, such as the status request ending in 0x95 0xB0.
std::string Frame(std::initializer_list<int> bytes)
{
    std::string out = Bytes(bytes);
    const std::uint16_t crc = serial::ModbusCrc(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
    out += static_cast<char>(crc & 0xFF);
    out += static_cast<char>(crc >> 8);
    return out;
}

std::string CommandFrame(int post, int command)
{
    // A single register write: the post is the register's high byte, so post 2 gives 0x020F, which
    // is 527. The value's high byte is fixed at 0, enough for commands up to 255.
    return Frame({0x01, 0x06, post, 0x0F, 0x00, command});
}

// The order matters: the unit is identified first, then its status is read, and the reset follows
// from a ready status in psResetting. The reset's 0 reads back as ready, so the second poll finds
// nothing to command.
TEST(CbuController, FirstPollIdentifiesTheUnitAndSelectsThePost)
{
    Rack rack("cs", {2});
    rack.C().State = psResetting;
    const auto frames = rack.Poll();
    const std::vector<std::string> expected = {
        Bytes({0x01, 0x11, 0xC0, 0x2C}),
        Bytes({0x01, 0x03, 0x02, 0x0D, 0x00, 0x03, 0x95, 0xB0}),  // post 2: 525
        Frame({0x01, 0x06, 0x02, 0x0F, 0x00, 0x00}),              // post 2: 527
    };
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(rack.C().State, psIdle);
    EXPECT_EQ(rack.C().Connection()->UnitType, 0x31);
    EXPECT_EQ(rack.C().Connection()->Version2, 7);
    // Known from now on: only the status block.
    EXPECT_EQ(rack.Poll(), (std::vector<std::string>{Bytes({0x01, 0x03, 0x02, 0x0D, 0x00, 0x03, 0x95, 0xB0})}));
}

// Within one poll the dose has to go out before the arm command, because the unit takes the dose
// when it is armed. Millilitres are cut to whole litres: 12345 / 1000 = 12, sent as 0x3030 0x3030
// 0x3030 0x3132. An unlimited order sends 999999, the limit kMaxDoseLitres.
TEST(CbuController, DoseWrittenOnTheWire)
{
    struct Case {
        const char* name;
        bool limited;
        std::int32_t doseMl;
        std::string doseFrame;
    };
    const Case cases[] = {
        {"12 345 ml is 12 litres", true, 12345,
         Bytes({0x01, 0x10, 0x01, 0x2E, 0x00, 0x04, 0x08, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x31, 0x32, 0x31, 0x3A})},
        {"an unlimited order is the largest dose", false, 0,
         Frame({0x01, 0x10, 0x01, 0x2E, 0x00, 0x04, 0x08, 0x30, 0x30, 0x39, 0x39, 0x39, 0x39, 0x39, 0x39})},
    };
    for (const Case& c : cases) {
        Rack rack;
        rack.Ready();
        rack.C().State = psStarting;
        rack.C().Limited = c.limited;
        rack.C().Dose = c.doseMl;
        const auto frames = rack.Poll();
        // The status read, the dose and the arm command.
        ASSERT_EQ(frames.size(), 3u) << c.name;
        EXPECT_EQ(frames[1], c.doseFrame) << c.name;
        EXPECT_EQ(frames[2], CommandFrame(1, kCommandArm)) << c.name;
        // The flag tells later polls that the volume registers may still show the previous job;
        // VolumeRules has the case.
        EXPECT_TRUE(rack.C().DoseWritten) << c.name;
    }
}

TEST(CbuController, DoseBeyondItsRegistersIsRefusedNotCut)
{
    Rack rack;
    rack.Ready();
    rack.C().State = psStarting;
    // One litre above kMaxDoseLitres, yet still within 32 bits of millilitres, so the refusal
    // comes from the dose limit and not from an overflow.
    rack.C().Dose = 1000000000;  // 1 000 000 litres: nine digits
    const auto frames = rack.Poll();
    EXPECT_EQ(frames.size(), 1u) << "something besides the status read was written";
    EXPECT_EQ(rack.C().State, psStoppedDueError);
    EXPECT_EQ(rack.C().GetErrorText(), "Доза вне допустимых пределов: 1000000000");
    EXPECT_EQ(rack.C().Connection()->FailCount, 0) << "a refused dose counted as a line failure";
}

TEST(CbuController, StateAndConnectionLogLines)
{
    Rack rack;
    rack.Ready();
    // Captured from after Ready, so the lines of the identifying poll do not add to the counts.
    pumps::testing::LogCapture log(core::kLogLevelLog);
    rack.C().State = psStarting;
    rack.C().Dose = 2000;
    rack.port.SetPost(1, kStatusReady, kInGrounding);
    rack.Poll();
    // The order is logged in litres (2000 ml as 2,00), the inputs and the command in hexadecimal:
    // the last line's 10 is kCommandArm, 16.
    const std::string expected[] = {
        "01.1: < psStarting(2,00L)",
        "01.1: I:0010",
        "01.1: -> V=2",
        "01.1: -> 10",
    };
    for (const auto& part : expected) EXPECT_EQ(log.Count(part), 1) << part;
    EXPECT_EQ(log.Count("01.1: >"), 0) << "an unchanged end of poll is logged";
}

// The unit is armed in each case, so the permission depends on the parameters, the sensors and the
// forced start alone. With cs, grounding and the riser's working position must both be on, with
// overfill and the parked gangway off. With cfo the sensors count for nothing and the operator's
// request decides.
TEST(CbuController, StartPermission)
{
    constexpr std::uint16_t kConnected = kInGrounding | kInRiserWorking;
    struct Case {
        const char* name;
        const char* params;
        std::uint16_t inputs;
        bool forced;
        bool permitted;
    };
    const Case cases[] = {
        {"cs: grounding and riser in working position", "cs", kConnected, false, true},
        {"cs: no grounding", "cs", kInRiserWorking, false, false},
        {"cs: riser not in working position", "cs", kInGrounding, false, false},
        {"cs: gangway parked", "cs", kConnected | kInGangwayParked, false, false},
        {"cs: overfill", "cs", kConnected | kInOverfill, false, false},
        {"cs: riser also parked does not block", "cs", kConnected | kInRiserParked, false, true},
        {"without cs the sensors start nothing", "", kConnected, false, false},
        {"cfo alone starts nothing", "cfo", kConnected, false, false},
        {"cfo: the operator's forced start", "cfo", 0, true, true},
        {"cfo: forced even with overfill", "cfo", kInOverfill, true, true},
        {"a forced start without cfo is refused", "cs", 0, true, false},
    };
    for (const Case& c : cases) {
        Rack rack(c.params);
        rack.Ready();
        rack.C().State = psStarting;
        rack.C().Dose = 5000;
        rack.port.SetPost(1, kStatusArmed, c.inputs);
        if (c.forced) rack.C().DoForceOutput();
        const auto frames = rack.Poll();
        // A permission is exactly the status read and then command 32; a lone status read is a
        // refusal.
        const bool permitted = frames.size() == 2 && frames[1] == CommandFrame(1, kCommandPermit);
        EXPECT_EQ(permitted, c.permitted) << c.name;
        EXPECT_LE(frames.size(), 2u) << c.name;
        // The request is used up by this poll even when it is refused, so it cannot start a load
        // later, when nobody is expecting it.
        EXPECT_FALSE(rack.C().ForceRequested) << c.name << ": the forced start outlived its poll";
        // Writing the permission does not move the post; psOutput comes when a later status reads
        // loading.
        EXPECT_EQ(rack.C().State, psStarting) << c.name;
    }
}

// Each case is one poll from a given state and status. In most rows the state stays and a command
// goes out: the post moves on when the unit reports the change, not when the driver asks for it.
// Resuming takes two commands, 64 from paused and then 32 from waiting to continue.
TEST(CbuController, StatusTable)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        std::uint16_t status;
        int command;  // -1: none
        std::uint8_t after;
    };
    const Case cases[] = {
        {"armed while idle: reset", psIdle, kStatusArmed, kCommandReset, psIdle},
        {"loading while starting: output", psStarting, kStatusLoading, -1, psOutput},
        {"loading while stopping: stop", psStopping, kStatusLoading, kCommandStop, psStopping},
        {"loading while pausing: stop", psPausing, kStatusLoading, kCommandStop, psPausing},
        {"loading while resuming: output", psResuming, kStatusLoading, -1, psOutput},
        {"loading while idle: stop", psIdle, kStatusLoading, kCommandStop, psIdle},
        {"paused while pausing: paused", psPausing, kStatusPaused, -1, psPaused},
        {"paused while resuming: continue", psResuming, kStatusPaused, kCommandContinue, psResuming},
        {"paused while paused: nothing", psPaused, kStatusPaused, -1, psPaused},
        {"paused while stopping: reset", psStopping, kStatusPaused, kCommandReset, psStopping},
        {"waiting to continue while resuming: permit", psResuming, kStatusWaitingContinue, kCommandPermit, psResuming},
        {"waiting to continue otherwise: stop", psOutput, kStatusWaitingContinue, kCommandStop, psOutput},
        {"finished: reset", psOutput, kStatusFinished, kCommandReset, psOutput},
        {"finished while idle: reset", psIdle, kStatusFinished, kCommandReset, psIdle},
        {"fault while resetting: reset", psResetting, kStatusFault, kCommandReset, psResetting},
        {"fault while in error: nothing", psError, kStatusFault, -1, psError},
    };
    for (const Case& c : cases) {
        Rack rack;
        rack.Ready();
        rack.C().State = c.state;
        rack.C().Dose = 5000;
        // Both sensors are on, so no row stops on a missing connection.
        rack.port.SetPost(1, c.status, kInGrounding | kInRiserWorking);
        // 3 litres lies below the 5 litre dose, which keeps overflow and completion out of this
        // table.
        rack.port.SetVolume(1, 3);
        const auto frames = rack.Poll();
        std::string command;
        // Read requests are 8 bytes long too, so the function code 0x06 is what picks out the
        // command. If several were written, the last would be compared.
        for (const auto& f : frames)
            if (f.size() == 8 && f[1] == 0x06) command = f;
        EXPECT_EQ(command, c.command < 0 ? std::string() : CommandFrame(1, c.command)) << c.name;
        EXPECT_EQ(rack.C().State, c.after) << c.name;
    }
}

// A fault leaves a post without an order in psError, while one that was starting or loading goes
// to psStoppedDueError, since its order ends there.
TEST(CbuController, FaultReadsTheErrorCodes)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        std::uint8_t after;
    };
    const Case cases[] = {
        {"idle post", psIdle, psError},
        {"loading post", psOutput, psStoppedDueError},
        {"starting post", psStarting, psStoppedDueError},
    };
    for (const Case& c : cases) {
        Rack rack;
        rack.Ready();
        rack.C().State = c.state;
        rack.port.SetPost(1, kStatusFault);
        rack.port.slave.SetHoldingRegister(256 + 0xF8, 0x0012);
        rack.port.slave.SetHoldingRegister(256 + 0xF9, 0xA0B0);
        const auto frames = rack.Poll();
        // The status read and the read of 504 and 505, with no command: the post is not reset in
        // the poll that finds the fault.
        ASSERT_EQ(frames.size(), 2u) << c.name;
        EXPECT_EQ(frames[1], Frame({0x01, 0x03, 0x01, 0xF8, 0x00, 0x02})) << c.name;
        EXPECT_EQ(rack.C().State, c.after) << c.name;
        // Each code is four hexadecimal digits with the leading zeros kept, e1 before e2.
        EXPECT_EQ(rack.C().GetErrorText(), "ЦБУ0012:A0B0") << c.name;
    }
}

// Litres from the unit become millilitres. Above a fixed dose the dispensed volume is held at the
// dose and the rest is overflow: 30 litres against 10 gives 10000 and 20000. A ready status during
// output means the job is over, and the volume decides: 10 of 10 litres is complete, 5 of 10 is
// stopped, and an unlimited order is complete at any volume shown here.
TEST(CbuController, VolumeRules)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        bool doseJustWritten;
        std::uint16_t status;
        std::int32_t doseMl;
        bool limited;
        std::int64_t volumeLitres;
        std::uint8_t after;
        std::int32_t dispensed;
        std::int32_t overflow;
    };
    const Case cases[] = {
        {"running volume", psOutput, false, kStatusLoading, 10000, true, 4, psOutput, 4000, 0},
        {"the last job's volume while the dose was just written", psStarting, true, kStatusLoading, 10000, true, 7,
         psOutput, 0, 0},
        {"20 litres above a fixed dose", psOutput, false, kStatusLoading, 10000, true, 30, psPendingOverflow, 10000, 20000},
        {"10 litres above is still the dose", psOutput, false, kStatusLoading, 10000, true, 10, psOutput, 10000, 0},
        {"unlimited: no overflow", psOutput, false, kStatusLoading, 0, false, 30, psOutput, 30000, 0},
        {"ready again with the dose loaded", psOutput, false, kStatusReady, 10000, true, 10, psOutputComplete, 10000, 0},
        {"ready again short of the dose", psOutput, false, kStatusReady, 10000, true, 5, psStopped, 5000, 0},
        {"stopped short of the dose", psStopping, false, kStatusReady, 10000, true, 5, psStopped, 5000, 0},
        {"unlimited order ends complete", psOutput, false, kStatusReady, 0, false, 5, psOutputComplete, 5000, 0},
        {"the largest volume the post holds", psOutput, false, kStatusLoading, 0, false, 2147483, psOutput, 2147483000, 0},
    };
    for (const Case& c : cases) {
        Rack rack;
        rack.Ready();
        rack.C().State = c.state;
        // Set by hand to stand for a dose written in the poll before. The 7 litres then belong to
        // the previous job, so the dispensed volume stays 0.
        rack.C().DoseWritten = c.doseJustWritten;
        rack.C().Dose = c.doseMl;
        rack.C().Limited = c.limited;
        rack.port.SetPost(1, c.status);
        // The largest row, 2147483 litres, is 2147483000 ml and still fits in 32 bits; one litre
        // more is refused in RefusedAnswersAreCountedNeverTaken.
        rack.port.SetVolume(1, c.volumeLitres);
        rack.Poll();
        EXPECT_EQ(rack.C().State, c.after) << c.name;
        EXPECT_EQ(rack.C().Dispensed, c.dispensed) << c.name;
        EXPECT_EQ(rack.C().OverflowVolume, c.overflow) << c.name;
    }
}

TEST(CbuController, IndicatorsAndNozzleFollowTheSensors)
{
    Rack rack;
    rack.Ready();
    rack.port.SetPost(1, kStatusReady, kInGrounding | kInRiserWorking | kInOverfill);
    rack.Poll();
    EXPECT_EQ(rack.C().NozzlePosition, nsUp);
    // The mask 0x3B takes bits 0, 1, 3, 4 and 5 and leaves bit 2 out. Three inputs on give 0x31;
    // the second poll must give 0x0A, so bits of sensors that went off are cleared as well as new
    // ones set.
    EXPECT_EQ(rack.C().IndicatorBits & 0x3B, 0x01 | 0x10 | 0x20);
    rack.port.SetPost(1, kStatusReady, kInRiserParked | kInGangwayParked);
    rack.Poll();
    EXPECT_EQ(rack.C().NozzlePosition, nsDown);
    EXPECT_EQ(rack.C().IndicatorBits & 0x3B, 0x02 | 0x08);
    // Bit 2 is not the unit's: it stays as it was.
    EXPECT_EQ(rack.C().IndicatorBits & 0x04, 10 & 0x04);
}

// Each fault hits the volume read of a loading post. The frames built with Frame carry a valid
// CRC, so they have to be refused for what they hold: the function code, the byte count, the
// digits or the range. 2147484 litres would be 2147484000 ml, above the 32-bit limit of
// 2147483647.
TEST(CbuController, RefusedAnswersAreCountedNeverTaken)
{
    using Fault = std::function<std::string(const std::string&)>;
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"silence", [](const std::string&) { return std::string(); }},
        {"wrong CRC", [](const std::string& a) { return a.substr(0, a.size() - 1) + char(a.back() ^ 1); }},
        {"two bytes", [](const std::string& a) { return a.substr(0, 2); }},
        {"exception answer", [](const std::string&) { return Frame({0x01, 0x83, 0x04}); }},
        {"another function's answer", [](const std::string&) { return Frame({0x01, 0x04, 0x02, 0x00, 0x00}); }},
        {"too few registers", [](const std::string&) { return Frame({0x01, 0x03, 0x04, 0x30, 0x30, 0x30, 0x30}); }},
        {"volume that is no digits",
         [](const std::string&) { return Frame({0x01, 0x03, 0x08, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x00, 0x09}); }},
        {"volume beyond the post's millilitres: 2 147 484 litres",
         [](const std::string&) { return Frame({0x01, 0x03, 0x08, 0x30, 0x32, 0x31, 0x34, 0x37, 0x34, 0x38, 0x34}); }},
    };
    for (const Case& c : cases) {
        Rack rack;
        rack.Ready();
        rack.C().State = psOutput;
        rack.C().Dose = 10000;
        // Differs from the 3 litres in the registers, so a volume taken by mistake would show.
        rack.C().Dispensed = 2000;
        rack.port.SetPost(1, kStatusLoading);
        rack.port.SetVolume(1, 3);
        // The status block passes; the volume read meets the fault.
        rack.port.faults = {[](const std::string& a) { return a; }, c.fault};
        rack.Poll();
        EXPECT_EQ(rack.C().Dispensed, 2000) << c.name << ": refused answer taken";
        EXPECT_EQ(rack.C().State, psOutput) << c.name;
        // One bad exchange counts once, and the post keeps its state and its volume.
        EXPECT_EQ(rack.C().Connection()->FailCount, 1) << c.name;
        EXPECT_EQ(rack.C().Connection()->Failures, 1) << c.name;
        // The next good poll restarts the count and reads the volume.
        rack.Poll();
        EXPECT_EQ(rack.C().Connection()->FailCount, 0) << c.name;
        EXPECT_EQ(rack.C().Dispensed, 3000) << c.name;
    }
}

TEST(CbuController, EchoMismatchIsRefused)
{
    Rack rack;
    rack.Ready();
    rack.port.mirror = true;
    rack.port.echoOverridden = true;
    // The status request of post 1 with its last byte changed, 0xF5 where the CRC gives 0xF4. A
    // single wrong bit in the echo has to fail the exchange even though the slave's answer is
    // good.
    rack.port.echo = Bytes({0x01, 0x03, 0x01, 0x0D, 0x00, 0x03, 0x95, 0xF5});
    rack.port.SetPost(1, kStatusReady, kInGrounding);
    rack.Poll();
    EXPECT_EQ(rack.C().Connection()->FailCount, 1);
    EXPECT_EQ(rack.C().NozzlePosition, nsDown);
}

// Failed polls add up in two steps: the fifth reopens the port, once, and the eleventh gives the
// link up. Until then the post stays in psOutput, so a short silence does not end a loading.
TEST(CbuController, SilenceReopensThePortThenLosesTheLink)
{
    Rack rack;
    rack.Ready();
    rack.C().State = psOutput;
    rack.C().Dose = 10000;
    rack.port.SetPost(1, kStatusLoading);
    rack.port.silent = true;
    std::vector<std::uint8_t> states;
    for (int i = 1; i <= 11; ++i) {
        rack.Poll();
        states.push_back(rack.C().State);
        EXPECT_EQ(rack.port.reopens, i >= 5 ? 1 : 0) << "poll " << i;
    }
    for (int i = 0; i < 10; ++i) EXPECT_EQ(states[size_t(i)], psOutput) << "poll " << i + 1 << ": link lost early";
    EXPECT_EQ(states[10], psLinkLoss);
    // The state before the loss is kept so that it can be restored on return. UnitType goes back
    // to 0xFF, the mark of an unidentified unit, which makes the next poll begin with the
    // identification.
    EXPECT_EQ(rack.C().SavedState, psOutput);
    EXPECT_EQ(rack.C().Connection()->UnitType, 0xFF);
    // Back: identified again, the loading goes on.
    rack.port.silent = false;
    const auto frames = rack.Poll();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0], Bytes({0x01, 0x11, 0xC0, 0x2C}));
    // Identification and the return to the saved state happen in the same poll.
    EXPECT_EQ(rack.C().State, psOutput);
}

TEST(CbuController, TotaliserRead)
{
    Rack rack("cs", {2});
    rack.Ready();
    // The pairs are 00 00 01 23 45 67, so 1234567 litres, kept as 1234567000 ml. The request
    // starts at 2 * 256 + 0x10 = 528, which is 0x0210.
    const std::uint16_t digits[6] = {0x3030, 0x3030, 0x3031, 0x3233, 0x3435, 0x3637};
    for (int i = 0; i < 6; ++i) rack.port.slave.SetHoldingRegister(static_cast<std::uint16_t>(2 * 256 + 0x10 + i), digits[i]);
    rack.C().CounterState = pcsAcquiring;
    rack.C().CounterRead();
    EXPECT_EQ(rack.port.Take(), (std::vector<std::string>{Frame({0x01, 0x03, 0x02, 0x10, 0x00, 0x06})}));
    EXPECT_EQ(rack.C().CounterState, pcsReady);
    EXPECT_EQ(rack.C().Totaliser, 1234567000);

    pumps::testing::LogCapture log(core::kLogLevelLog);
    rack.port.silent = true;
    rack.C().CounterState = pcsAcquiring;
    rack.C().CounterRead();
    // A failed read ends the request as unavailable and does not leave it in pcsAcquiring.
    EXPECT_EQ(rack.C().CounterState, pcsUnavailable);
    // Matched up to the opening quote, so the reason that follows may vary.
    EXPECT_EQ(log.Count("Ошибка чтения счетчика: \""), 1);
}

// A connection belongs to a port and a slave address together: posts 1 and 2 of slave 1 share one,
// while the same address on another port, or another address on the same port, gets its own.
// References counts the controllers that use it.
TEST(CbuController, PostsOfOneSlaveShareAConnection)
{
    Rack rack("cs", {1, 2});
    EXPECT_EQ(rack.C(0).Connection(), rack.C(1).Connection());
    EXPECT_EQ(rack.C(0).Connection()->References, 2);
    EXPECT_EQ(rack.C(0).Capabilities, 0x402Cu);

    pumps::testing::ScriptPort other;
    TCbuPumpDriver otherDriver(&other, "cfo");
    PumpControllerDesc desc;
    desc.number = 3;
    desc.fuelingPoint = 3;
    desc.address = 1;
    desc.nozzle = 1;
    auto* c = static_cast<TCbuPumpController*>(otherDriver.CreateController(desc));
    EXPECT_NE(c->Connection(), rack.C(0).Connection()) << "another port's line";
    // 0x40 above the mask of the cs driver: the capability that comes with cfo.
    EXPECT_EQ(c->Capabilities, 0x406Cu);
    desc.address = 2;
    auto* c2 = static_cast<TCbuPumpController*>(otherDriver.CreateController(desc));
    EXPECT_NE(c2->Connection(), c->Connection()) << "another slave";

    // Taken before the removal, so that the count can be read without going through the removed
    // controller. The second post still holds the connection, which keeps it alive with one
    // reference.
    TCbuPumpConnection* shared = rack.C(0).Connection();
    rack.driver.RemoveController(&rack.C(0));
    EXPECT_EQ(shared->References, 1);
}

}  // namespace
}  // namespace pumps::cbu
