// The Iskra family controller on a scripted port: the variants' settings,
// the dose orders, the count-down volume and the dose +/- 10 ml rule, the
// УЗСГ volume rules (overflow threshold, fall back to the preset, flow-rate
// misreadings), the dispenser's error codes, the link limits and the
// УЗСГ price download that counts only once the dispenser took it.
#include "devices/pumps/drivers/iskra/iskra_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/rtl/format.h"

namespace pumps::iskra {
namespace {

using pumps::testing::FakeLineTiming;

// Runs the controller against prepared replies, without a real port or clock. Each test builds a
// Line, which creates the driver and one controller on the scripted port, brings the controller
// into a state, and then calls Poll with the answers the dispenser would give. Poll returns the
// command characters written, so a test checks both what was sent and the state and volume that
// came out of it. Time moves only where a test advances the fake timing, which makes the poll
// period, settle time and flow-rate cases exact.
class IskraPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override {}
};

// Builds an answer by hand with the price fixed at 5000, which matches the 50.00 given to the
// controller. Code must be two characters to keep the frame at 23 bytes. The check byte leaves out
// the leading 0x01: Answer('4', 9000, "00", 3) has the digits 005000009000, then 00, 03, 0x03 and
// the XOR of bytes 1 to 21.
std::string Answer(char command, std::int64_t v, const std::string& code, int state, int address = 1)
{
    std::string f = "\x01" + rtl::Format("%.2x", {address}) + command + "\x02" + rtl::Format("%.6d%.6d", {5000, v}) + code +
                    rtl::Format("0%x", {state}) + "\x03";
    std::uint8_t x = 0;
    for (size_t i = 1; i < f.size(); ++i) x ^= static_cast<std::uint8_t>(f[i]);
    return f + static_cast<char>(x);
}

std::string Status(int state, std::int64_t v = 0, const std::string& code = "00")
{
    return Answer('4', v, code, state);
}

// A type without a case here, such as the default 37, gets the plain Искра class.
const PumpDriverClass* ClassOf(int type)
{
    switch (type) {
    case 42: return &kTopaz103mkPumpDriverClass;
    case 43: return &kSapsanPumpDriverClass;
    case 44: return &kTimPumpDriverClass;
    case 45: return &kUzsg301PumpDriverClass;
    case 52: return &kUzsg303PumpDriverClass;
    default: return &kIskraPumpDriverClass;
    }
}

// One driver with one controller at address 1, the address that Answer uses unless told otherwise.
struct Line {
    explicit Line(int type = 37, const std::string& params = "") : driver(ClassOf(type)->create(&port, params))
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(50.00);
        c = static_cast<TIskraPumpController*>(driver->CreateController(desc));
    }
    // One poll with the replies in order; the command characters written.
    std::string Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        c->PollDevice();
        port.replies.clear();
        std::string commands;
        for (const auto& w : port.writes) commands += w.size() > 3 ? w[3] : '?';
        return commands;
    }
    // Puts an order in place as if a start had been requested; a dose of 0 makes it an unlimited
    // one. Nothing is sent until the next Poll.
    void Start(std::int32_t dose)
    {
        c->SetState(psStarting);
        c->Limited = dose > 0;
        c->Dose = dose;
    }

    FakeLineTiming timing;
    // Must stay above driver: the driver is created with a pointer to the port, and members are
    // destroyed in reverse order, so the port outlives it.
    IskraPort port;
    std::unique_ptr<TPumpDriver> driver;
    TIskraPumpController* c = nullptr;
};

TEST(IskraControllerTest, VariantSettings)
{
    struct Case {
        int type;
        const char* params;
        std::uint32_t caps;
        std::int32_t maxDose, minDose, quantum;
        const char* variant;
    };
    // Parameters are laid over the type's own settings. "lt" and "dq:1000" end in the same result,
    // "mxd:12,5" is read in litres with a decimal comma and gives 12500 ml, and "tim" or "tpz"
    // turns type 37 into another variant with that variant's dose limit.
    const Case cases[] = {
        {37, "", 0x5D, 999990, 10, 10, "Искра"},
        {42, "", 0x5D, 990000, 10, 10, "Топаз"},
        {43, "", 0x5D, 999990, 10, 10, "Сапсан"},
        {44, "", 0x7D, 500000, 10, 10, "ТИМ"},
        {45, "", 0x7D, 999990, 500, 10, "УЗСГ"},
        {52, "", 0x7D, 999990, 500, 10, "УЗСГ"},
        {37, "lt", 0x4C, 999990, 1000, 1000, "Искра"},
        {37, "dq:1000", 0x4C, 999990, 1000, 1000, "Искра"},
        {37, "dq:100", 0x5D, 999990, 100, 100, "Искра"},
        {37, "cp:0;cfo:0", 0x11, 999990, 10, 10, "Искра"},
        {44, "pc:0", 0x5D, 500000, 10, 10, "ТИМ"},
        {37, "pc", 0x7D, 999990, 10, 10, "Искра"},
        {37, "ext", 0x7D, 999990, 10, 10, "Искра"},
        {37, "ext;nc", 0x5D, 999990, 10, 10, "Искра"},
        {37, "mxd:12,5", 0x5D, 12500, 10, 10, "Искра"},
        {37, "tim", 0x7D, 500000, 10, 10, "ТИМ"},
        {37, "tpz", 0x5D, 990000, 10, 10, "Топаз"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::Format("%d %s", {c.type, std::string(c.params)}));
        Line line(c.type, c.params);
        EXPECT_EQ(line.driver->GetTypeCode() == 0 || line.driver->GetTypeCode() == c.type, true);
        EXPECT_EQ(line.c->Capabilities, c.caps);
        EXPECT_EQ(line.c->GetMaxDose().ToInt32(), c.maxDose);
        EXPECT_EQ(line.c->GetMinDose().ToInt32(), c.minDose);
        EXPECT_EQ(line.c->GetDoseQuantum().ToInt32(), c.quantum);
        EXPECT_STREQ(line.c->Variant().name, c.variant);
    }
    EXPECT_EQ(Line(52).c->ProtocolVersion, 0x303);
    EXPECT_EQ(Line(45).c->ProtocolVersion, 0x301);
    EXPECT_EQ(Line(45, "v3.03").c->ProtocolVersion, 0x303);
    EXPECT_FALSE(Line(37).c->ForceStart) << "fs is off unless set";
}

TEST(IskraControllerTest, PollPeriod)
{
    struct Case {
        const char* params;
        std::vector<std::int64_t> advances;  // ms before each poll
        std::string polled;                  // '4' polled, '-' skipped
    };
    // With "pt:500" the polls fall at 0, 100, 400 and 600 ms. The two in the middle come less than
    // 500 ms after the first and send nothing; the one at 600 ms goes out.
    const Case cases[] = {
        {"", {0, 0, 0}, "444"},
        {"pt:0", {0, 0, 0}, "444"},
        {"pt:500", {0, 100, 300, 200}, "4--4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Line line(37, c.params);
        line.c->SetState(psIdle);
        std::string polled;
        for (std::int64_t ms : c.advances) {
            line.timing.AdvanceMs(ms);
            polled += line.Poll({Status(5)}) == "4" ? '4' : '-';
        }
        EXPECT_EQ(polled, c.polled);
    }
}

TEST(IskraControllerTest, SettleTimeAfterAStop)
{
    struct Case {
        const char* params;
        std::vector<std::int64_t> advances;  // ms before each poll of the ended delivery
        std::vector<std::uint8_t> states;
    };
    // The clock stands at 500, 1500, 2100 and again 2100 ms after the stop. With "st:2" the poll
    // that first finds the two seconds over still leaves psStopping, and the next one reaches
    // psStopped.
    const Case cases[] = {
        {"", {0}, {psStopped}},
        {"st:2", {500, 1000, 600, 0}, {psStopping, psStopping, psStopping, psStopped}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Line line(37, c.params);
        line.Start(10000);
        line.Poll({Status(5), Answer('1', 10000, "00", 1)});
        line.Poll({Status(3, 8000)});
        line.c->DoStop();
        // The stop goes out after the status request of the same poll, hence "46". The dispenser
        // counts down, so 7000 left of 10000 means 3000 ml dispensed.
        ASSERT_EQ(line.Poll({Status(3, 7000), Answer('6', 7000, "00", 4)}), "46");
        std::vector<std::uint8_t> states;
        for (std::int64_t ms : c.advances) {
            line.timing.AdvanceMs(ms);
            line.Poll({Status(4, 7000), Answer('7', 0, "00", 5)});
            states.push_back(line.c->State);
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(line.c->Dispensed, 3000);
    }
}

TEST(IskraControllerTest, TenLitresCountDown)
{
    Line line;
    line.Start(10000);
    EXPECT_EQ(line.Poll({Status(5), Answer('1', 10000, "00", 1)}), "41");
    // The twelve characters from offset 5 are P and V: price 005000, dose 010000 ml.
    EXPECT_EQ(line.port.writes[1].substr(5, 12), "005000010000");
    EXPECT_EQ(line.c->Preset(), 10000);
    EXPECT_EQ(line.Poll({Status(1, 10000)}), "4") << "waits for the confirmation";
    EXPECT_EQ(line.Poll({Status(3, 9000)}), "4");
    EXPECT_EQ(line.c->State, psOutput);
    EXPECT_EQ(line.c->Dispensed, 1000);
    // 9500 left would mean 500 ml, less than the 1000 already reported, so the reading does not
    // lower the volume.
    EXPECT_EQ(line.Poll({Status(3, 9500)}), "4");
    EXPECT_EQ(line.c->Dispensed, 1000) << "the volume only grows";
}

TEST(IskraControllerTest, EndOfADoseWithinTenMillilitres)
{
    struct Case {
        const char* params;
        std::int64_t left;  // V of the ended answer
        std::uint8_t state;
        std::string sent;
    };
    // 11 ml left makes 9989 of 10000 ml, too short to count as complete; 10 ml left is still
    // within the limit. With "cp:0" a short delivery ends as psStopped and is reset at once, while
    // the default pauses it and sends no '7'. "ls" completes the dose but leaves the reset out.
    const Case cases[] = {
        {"", 11, psPaused, "4"},           // 9989 ml: paused
        {"", 10, psOutputComplete, "47"},  // 9990 ml: complete and reset
        {"ls", 10, psOutputComplete, "4"},
        {"cp:0", 11, psStopped, "47"},
        {"cp:0", 2000, psStopped, "47"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::Format("%s %d", {std::string(c.params), c.left}));
        Line line(37, c.params);
        line.Start(10000);
        line.Poll({Status(5), Answer('1', 10000, "00", 1)});
        line.Poll({Status(3, 5000)});
        EXPECT_EQ(line.Poll({Status(4, c.left), Answer('7', 0, "00", 5)}), c.sent);
        EXPECT_EQ(line.c->State, c.state);
        EXPECT_EQ(line.c->Dispensed, 10000 - c.left);
    }
}

TEST(IskraControllerTest, StartOnlyWhenForcedOrConfirmed)
{
    struct Case {
        const char* params;
        bool confirm;
        std::string sent;
    };
    // The dispenser has taken the dose (state 1) and '5' would start it. "fs" sends it unasked,
    // otherwise it needs DoForceOutput, and "cfo:0" makes that call have no effect.
    const Case cases[] = {{"", false, "4"}, {"", true, "45"}, {"fs", false, "45"}, {"fs:0", false, "4"}, {"cfo:0", true, "4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.params) + (c.confirm ? " confirmed" : ""));
        Line line(37, c.params);
        line.Start(2000);
        line.Poll({Status(5), Answer('1', 2000, "00", 1)});
        if (c.confirm) line.c->DoForceOutput();
        EXPECT_EQ(line.Poll({Status(1, 2000), Answer('5', 2000, "00", 3)}), c.sent);
        // The confirmation lasts one poll.
        EXPECT_EQ(line.Poll({Status(1, 2000), Answer('5', 2000, "00", 3)}), c.params == std::string("fs") ? "45" : "4");
    }
}

TEST(IskraControllerTest, UzsgVolumeRules)
{
    struct Step {
        int state;
        std::int64_t v;
        std::int64_t advanceMs;
        std::int32_t accepted;
    };
    struct Case {
        const char* name;
        const char* params;
        std::vector<Step> steps;
    };
    // The dose is 2000 ml and V counts up. The first three readings of a delivery are held back
    // and the fourth is taken. Above the preset 2100 is still ignored and 2110 accepted. The flow
    // check measures from the last accepted reading: 500 to 1300 in 1000 ms is refused, but 1200
    // one second later is 700 ml in 2000 ms and passes. In the last case 90 ml in 100 ms is
    // refused, then 140 ml in 200 ms is accepted.
    const Case cases[] = {
        {"60 ml above the preset while delivering is ignored",
         "ntfr",
         {{3, 100, 0, 0}, {3, 200, 0, 0}, {3, 300, 0, 0}, {3, 1500, 0, 1500}, {3, 2060, 0, 1500}, {3, 2100, 0, 1500}, {3, 2110, 0, 2110}}},
        {"a fall is taken only at the end and only to the preset",
         "ntfr",
         {{3, 0, 0, 0}, {3, 0, 0, 0}, {3, 0, 0, 0}, {3, 2150, 0, 2150}, {3, 1990, 0, 2150}, {4, 2000, 0, 2000}}},
        {"an allowed fall", "ntfr;adf:50", {{3, 0, 0, 0}, {3, 0, 0, 0}, {3, 0, 0, 0}, {3, 1500, 0, 1500}, {3, 1460, 0, 1460}}},
        {"800 ml within 1000 ms is a misreading",
         "",
         {{3, 0, 1000, 0}, {3, 0, 1000, 0}, {3, 0, 1000, 0}, {3, 500, 1000, 500}, {3, 1300, 1000, 500}, {3, 1200, 1000, 1200}}},
        {"without the flow check it is taken", "ntfr", {{3, 0, 1000, 0}, {3, 0, 1000, 0}, {3, 0, 1000, 0}, {3, 800, 1000, 800}}},
        {"the first reading after the hold is taken, then the rate counts from it",
         "",
         {{3, 0, 100, 0}, {3, 0, 100, 0}, {3, 0, 100, 0}, {3, 1500, 100, 1500}, {3, 1590, 100, 1500}, {3, 1640, 100, 1640}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(45, c.params);
        line.Start(2000);
        // The price goes first, then the dose.
        EXPECT_EQ(line.Poll({Status(5), "", Status(5, 0, "60"), Answer('6', 0, "00", 5), Answer('9', 2000, "00", 1)}), "48469");
        ASSERT_EQ(line.c->Preset(), 2000);
        // Set directly, so that the first step is already the first reading of the delivery.
        line.c->SetState(psOutput);
        for (const auto& s : c.steps) {
            line.timing.AdvanceMs(s.advanceMs);
            line.Poll({Status(s.state, s.v), Answer('6', 0, "00", 4)});
            EXPECT_EQ(line.c->Accepted(), s.accepted) << "state " << s.state << " V " << s.v;
        }
    }
}

TEST(IskraControllerTest, UzsgEndDuringTheVolumeHoldWaitsForTheVolume)
{
    Line line(45, "ntfr");
    line.Start(2000);
    line.Poll({Status(5), "", Status(5, 0, "60"), Answer('6', 0, "00", 5), Answer('9', 2000, "00", 1)});
    line.Poll({Status(1, 0)});
    // This is the first of the three held readings. The first two ended answers below are the
    // second and third, so the state stays psOutput although the dispenser has finished; the next
    // one is taken and completes the delivery with 2000 ml. Completing earlier would lose the
    // volume.
    line.Poll({Status(3, 700)});
    ASSERT_EQ(line.c->State, psOutput);
    std::vector<std::uint8_t> states;
    for (int i = 0; i < 4; ++i) {
        line.Poll({Status(4, 2000)});
        states.push_back(line.c->State);
    }
    EXPECT_EQ(states, (std::vector<std::uint8_t>{psOutput, psOutput, psOutputComplete, psOutputComplete}));
    EXPECT_EQ(line.c->Dispensed, 2000);
}

TEST(IskraControllerTest, DispenserErrorCodes)
{
    struct Case {
        const char* name;
        std::uint8_t before;
        bool trackErrors;
        std::uint8_t after;
        const char* text;
    };
    // The code is hexadecimal in the answer and decimal in the text: "0C" becomes ИС-12.
    const Case cases[] = {
        {"during a delivery", psOutput, false, psStoppedDueError, "ИС-12"},
        {"during a delivery, volume first", psOutput, true, psStoppedDueError, "ИС-12"},
        {"while idle", psIdle, false, psError, "ИС-12"},
        {"while resetting: confirmed, the poll goes on", psResetting, false, psIdle, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(37, c.trackErrors ? "tde" : "");
        line.Start(5000);
        line.Poll({Status(5), Answer('1', 5000, "00", 1)});
        line.c->SetState(c.before);
        // The answer leaves 4000 of 5000 ml. With "tde" the 1000 ml are booked before the error
        // ends the delivery; without it the error comes first and Dispensed stays 0. While
        // resetting, the same code does not stop the controller from reaching psIdle.
        line.Poll({Status(c.before == psResetting ? 5 : 3, 4000, "0C")});
        EXPECT_EQ(line.c->State, c.after);
        EXPECT_EQ(line.c->GetErrorText(), c.text);
        EXPECT_EQ(line.c->Dispensed, c.trackErrors ? 1000 : 0);
    }
    // The code stays until a reset confirms it.
    Line line;
    line.c->SetState(psIdle);
    line.Poll({Status(5, 0, "0C")});
    // An answer with code "00" does not clear the error by itself; psError lasts until DoReset.
    line.Poll({Status(5, 0, "00")});
    EXPECT_EQ(line.c->State, psError);
    line.c->DoReset();
    line.Poll({Status(5, 0, "00")});
    EXPECT_EQ(line.c->State, psIdle);
}

TEST(IskraControllerTest, LinkLimits)
{
    struct Case {
        int type;
        int lastKept;  // failures in a row that keep the link
    };
    // The limit is passed by one failure more than listed: the 11th in a row for type 37, the 31st
    // for type 45.
    const Case cases[] = {{37, 10}, {45, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Line line(c.type);
        line.c->SetState(psOutput);
        for (int i = 1; i <= c.lastKept; ++i) {
            line.Poll({""});
            ASSERT_EQ(line.c->State, psOutput) << "failure " << i;
        }
        // One reopening for 10 failures and for 30 alike, since it happens when the count reaches
        // 5 and the count goes on from there.
        EXPECT_EQ(line.port.reopens, 1);
        line.Poll({""});
        EXPECT_EQ(line.c->State, psLinkLoss);
        // The state before the loss is kept, so the first good answer takes the controller back
        // into the delivery.
        EXPECT_EQ(line.c->SavedState, psOutput);
        line.Poll({Status(3, 0, "00")});
        EXPECT_EQ(line.c->State, psOutput) << "back with the answer";
    }
}

TEST(IskraControllerTest, UzsgPriceIsSentOnlyOnceTaken)
{
    Line line(45);
    line.c->SetState(psIdle);
    const std::string taken = Status(5, 0, "60");
    const std::string ready = Status(5, 0, "00");
    // The dispenser never shows it is taking the price: not sent, and the
    // next idle poll sends the order again.
    std::vector<std::string> lost{ready, ""};
    for (int i = 0; i < 11; ++i) lost.push_back(ready);
    for (int i = 0; i < 11; ++i) lost.push_back(Answer('6', 0, "00", 5));
    {
        pumps::testing::LogCapture log(core::kLogLevelLog);
        line.Poll(lost);
        EXPECT_EQ(log.Count("01: price 50"), 1) << "the lost price order is logged";
        EXPECT_EQ(log.Count("not taken, again at the next idle poll"), 1);
    }
    EXPECT_FALSE(line.c->PriceWasSent());
    // This time the status shows "60" after the order, and the answer to '6' is back at code "00";
    // both are needed before PriceWasSent turns true.
    const std::string again = line.Poll({ready, "", taken, Answer('6', 0, "00", 5)});
    EXPECT_EQ(again.substr(0, 2), "48");
    EXPECT_TRUE(line.c->PriceWasSent());
    // P is 15, which marks the price order, and V carries the price 50.00 as 005000.
    EXPECT_EQ(line.port.writes[1].substr(5, 12), "000015005000");
    EXPECT_EQ(line.Poll({ready}), "4") << "sent once";
}

}  // namespace
}  // namespace pumps::iskra
