// The AZT 2.0 controller on a scripted port: the version and minimum dose
// questions, digit and extended presets, the confirmation switch, the
// nozzle search of a side, the bounded totaliser attempts, and the
// counting of failed exchanges in the 2.0 values.
#include "devices/pumps/drivers/azt2/azt2_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/azt/tests/azt_test_port.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::azt {
namespace {

using pumps::azt::testing::AztPort;
using pumps::azt::testing::Text;
using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

const std::string kNakByte(1, 0x15);
const std::string kCanByte(1, 0x18);

struct Line {
    explicit Line(const std::string& params = "nm", std::vector<int> units = {1}) : driver(&port, params)
    {
        int nozzle = 1;
        for (int u : units) {
            PumpControllerDesc desc;
            desc.number = nozzle;
            desc.fuelingPoint = 1;
            desc.address = u;
            desc.nozzle = nozzle++;
            desc.price = Currency::FromDouble(45.50);
            controllers.push_back(static_cast<TAzt2PumpController*>(driver.CreateController(desc)));
            controllers.back()->SetState(psNoLink);
        }
        controller = controllers.front();
        port.answers['7'] = {Text("A")};
        port.answers['1'] = {Text("0")};
        port.answers['P'] = {Text("2")};
        port.answers['N'] = {Text("G050")};
    }
    std::vector<std::string> Poll(TAzt2PumpController* c = nullptr)
    {
        port.sent.clear();
        port.units.clear();
        (c != nullptr ? c : controller)->PollDevice();
        return port.sent;
    }
    void Starting(std::int32_t doseMl, bool byMoney = false, double money = 0)
    {
        controller->SetState(psStarting);
        controller->Dose = doseMl;
        controller->Limited = true;
        controller->ByMoney = byMoney;
        controller->DoseAmount = Currency::FromDouble(money);
    }

    FakeLineTiming timing;
    AztPort port;
    TAzt2PumpDriver driver;
    std::vector<TAzt2PumpController*> controllers;
    TAzt2PumpController* controller;
};

bool Has(const std::vector<std::string>& sent, const std::string& command)
{
    for (const auto& s : sent) {
        if (s == command) return true;
    }
    return false;
}

std::string Joined(const std::vector<std::string>& sent)
{
    std::string out;
    for (const auto& s : sent) out += s + " ";
    return out;
}

TEST(Azt2ControllerTest, FirstPollAsksConfigurationVersionAndMinimumDose)
{
    Line line;
    const auto sent = line.Poll();
    EXPECT_EQ(Joined(sent), "1 7 P NG Q4550 ");
    EXPECT_EQ(line.controller->protocolVersion, 2);
    EXPECT_EQ(line.controller->minDoseMl, 500);
    EXPECT_EQ(line.controller->State, psIdle);
    EXPECT_EQ(line.controller->GetMinDose().ToInt32(), 500);
    // Known from now on.
    EXPECT_EQ(Joined(line.Poll()), "1 ");
}

TEST(Azt2ControllerTest, VersionAndMinimumDoseAnswers)
{
    struct Case {
        const char* name;
        std::string versionAnswer;
        std::string doseAnswer;
        int version;
        std::int32_t minDose;
        bool askedAgain;
    };
    const Case cases[] = {
        {"NAK is version 1", kNakByte, Text("G050"), 1, 500, false},
        {"no number: asked again", Text("x"), Text("G050"), -1, 0, true},
        {"CAN is no number", kCanByte, Text("G050"), -1, 0, true},
        {"minimum dose refused", Text("3"), kNakByte, 3, 10, false},
        {"minimum dose of another form", Text("3"), Text("G5"), 3, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.port.answers['P'] = {c.versionAnswer};
        line.port.answers['N'] = {c.doseAnswer};
        line.Poll();
        EXPECT_EQ(line.controller->protocolVersion, c.version);
        EXPECT_EQ(line.controller->minDoseMl, c.minDose);
        EXPECT_EQ(line.controller->Link.errorCount, 0);
        EXPECT_EQ(Has(line.Poll(), "P"), c.askedAgain);
    }
}

TEST(Azt2ControllerTest, PresetsByAmount)
{
    struct Case {
        const char* name;
        const char* params;
        bool byMoney;
        std::int32_t dose;
        double money;
        std::string preset;
        bool extended;
    };
    const Case cases[] = {
        {"money 500.00 in digits", "nm", true, 10000, 500.0, "S050000", false},
        {"money 12 000.00 extended", "nm", true, 240000, 12000.0, "KA12C3A0A2A0", true},
        {"money 500.00 always extended", "nm;ax", true, 10000, 500.0, "KA5C2A0A2A0", true},
        {"money with a cost multiplier", "nm;cm:2", true, 10000, 500.0, "S100000", false},
        {"volume 2 l", "nm", false, 2000, 0, "T00200", false},
        {"volume 1 000 l extended", "nm;mxd:2000", false, 1000000, 0, "KA1C3A0A0A0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.Poll();
        line.Starting(c.dose, c.byMoney, c.money);
        const auto sent = line.Poll();
        EXPECT_EQ(Joined(sent), "1 " + c.preset + " 2 ");
        EXPECT_EQ(line.controller->extendedMode, c.extended);
    }
}

TEST(Azt2ControllerTest, RefusedExtendedPresetRetriesTheStart)
{
    Line line;
    line.Poll();
    line.Starting(240000, true, 12000.0);
    line.port.answers['K'] = {kNakByte};
    auto sent = line.Poll();
    EXPECT_EQ(Joined(sent), "1 KA12C3A0A2A0 ");
    EXPECT_EQ(line.controller->State, psStarting);
    line.port.answers['K'] = {pumps::azt::testing::kAckByte};
    sent = line.Poll();
    EXPECT_EQ(Joined(sent), "1 KA12C3A0A2A0 2 ");
}

TEST(Azt2ControllerTest, RunningVolumeAfterAnExtendedPreset)
{
    Line line;
    line.Poll();
    line.controller->SetState(psOutput);
    line.controller->Dose = 2000000;
    line.controller->extendedMode = true;
    line.port.answers['1'] = {Text("3")};
    line.port.answers['L'] = {Text("A1A12345D3")};
    const auto sent = line.Poll();
    EXPECT_TRUE(Has(sent, "LQ8")) << Joined(sent);
    EXPECT_FALSE(Has(sent, "4")) << Joined(sent);
    EXPECT_EQ(line.controller->Dispensed, 12345);
    // A broken field text is no volume.
    line.port.answers['L'] = {Text("A")};
    line.Poll();
    EXPECT_EQ(line.controller->Dispensed, 12345);
    // Nor a zero with an exponent of twelve digits: refused at once (it was
    // counted down one power at a time, a poll that never ended).
    line.port.answers['L'] = {Text("A0C999999999999")};
    line.Poll();
    EXPECT_EQ(line.controller->Dispensed, 12345);
    EXPECT_EQ(line.controller->State, psOutput);
}

TEST(Azt2ControllerTest, ConfirmationOfTheEndStates)
{
    struct Case {
        const char* params;
        std::int32_t dose;
        std::uint8_t state;
        bool confirmed;
    };
    const Case cases[] = {
        {"nm", 2000, psOutputComplete, true},
        {"nm;dac", 2000, psOutputComplete, false},
        {"nm;dac", 5000, psPaused, false},
        {"nm", 5000, psPaused, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " " + std::to_string(c.dose));
        Line line(c.params);
        line.Poll();
        line.controller->SetState(psOutput);
        line.controller->Dose = c.dose;
        line.controller->Limited = true;
        line.port.answers['1'] = {Text("4")};
        line.port.answers['4'] = {Text("000200")};
        line.port.answers['5'] = {Text("00020099")};
        const auto sent = line.Poll();
        EXPECT_EQ(line.controller->State, c.state);
        EXPECT_EQ(line.controller->Dispensed, 2000);
        EXPECT_EQ(Has(sent, "8"), c.confirmed) << Joined(sent);
    }
}

TEST(Azt2ControllerTest, NozzleSearchOfASide)
{
    Line line("nm", {1, 2, 3});
    for (auto* c : line.controllers) line.Poll(c);
    line.port.statusByUnit[2] = "1";
    // Not before 1500 ms since the side's last search.
    line.timing.AdvanceMs(1000);
    line.Poll();
    for (auto* c : line.controllers) EXPECT_EQ(c->GetLiftedNozzle(), 0);
    line.timing.AdvanceMs(600);
    const auto sent = line.Poll();
    EXPECT_EQ(line.port.units, (std::vector<int>{1, 2})) << Joined(sent);
    for (auto* c : line.controllers) EXPECT_EQ(c->GetLiftedNozzle(), 2);
    // Hung up: the next search finds none.
    line.port.statusByUnit[2] = "0";
    line.timing.AdvanceMs(1600);
    line.Poll();
    EXPECT_EQ(line.port.units, (std::vector<int>{1, 2, 3}));
    for (auto* c : line.controllers) EXPECT_EQ(c->GetLiftedNozzle(), 0);
    // Switched off with "nps".
    Line off("nm;nps", {1, 2});
    for (auto* c : off.controllers) off.Poll(c);
    off.port.statusByUnit[2] = "1";
    off.timing.AdvanceMs(5000);
    off.Poll();
    EXPECT_EQ(off.port.units, (std::vector<int>{1}));
}

TEST(Azt2ControllerTest, TotaliserGivesUpAfterThreeAttempts)
{
    Line line;
    line.Poll();
    line.controller->DoAcquireCounter();
    line.port.answers['6'] = {""};
    for (int attempt = 1; attempt <= 3; ++attempt) {
        line.port.sent.clear();
        line.controller->CounterRead();
        EXPECT_EQ(Joined(line.port.sent), "6 ") << attempt;
        EXPECT_EQ(line.controller->CounterState.load(), pcsAcquiring) << attempt;
    }
    line.port.sent.clear();
    line.controller->CounterRead();
    EXPECT_TRUE(line.port.sent.empty());
    EXPECT_EQ(line.controller->CounterState.load(), pcsUnavailable);
    // A new request starts the count again.
    line.controller->DoAcquireCounter();
    line.port.answers['6'] = {Text("00000123459999999999")};
    line.controller->CounterRead();
    EXPECT_EQ(line.controller->CounterState.load(), pcsReady);
    EXPECT_EQ(line.controller->Totaliser, 123450);
}

TEST(Azt2ControllerTest, FailuresReopenAtFiveAndLoseTheLinkAboveTen)
{
    Line line;
    line.Poll();
    line.controller->SetState(psOutput);
    line.port.answers['1'] = {""};
    for (int i = 1; i <= 11; ++i) {
        line.Poll();
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0) << i;
        EXPECT_EQ(line.controller->State, i > 10 ? psLinkLoss : psOutput) << i;
    }
    // A refused CAN clears the count and is not counted itself.
    line.port.answers['1'] = {kCanByte};
    line.Poll();
    EXPECT_EQ(line.controller->Link.errorCount, 0);
}

}  // namespace
}  // namespace pumps::azt
