// The extended controller's keys, dose answers and change log, on a small
// driver of its own whose defaults row differs from every key's effect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/extended/ex_pump_controller.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps::extended {
namespace {

// Defaults: fractions, quantum 10, totaliser, money dose and its second
// bit, pause and resume.
constexpr std::uint32_t kDefaultFlags = 0x223D;

// The smallest controller that can be created: the tests set its fields by hand and call the
// logging and dose methods directly, while Setup and Cleanup only count their calls.
class TestController : public TExPumpControllerLocal {
public:
    using TExPumpControllerLocal::TExPumpControllerLocal;
    // Tag and prefix together make the start of each expected log line: "TST] " and then "3/1" for
    // address 3, nozzle 1. Messages() searches for this tag.
    std::string GetLogTag() const override { return "TST"; }
    std::string GetLogPrefix() const override { return rtl::Format("%d/%d", {Address(), Nozzle()}); }
    // The order is quantum, minimum dose, minimum rest, maximum dose, flags.
    ExDefaults GetDefaults() const override { return {20, 2000, 2000, 500000, kDefaultFlags}; }
    void PollDevice() override {}
    int setups = 0;
    // The counter belongs to the test, not to the controller, because it is read after the
    // controller is gone. While it is null, Cleanup counts nothing.
    int* cleanups = nullptr;
    void Setup() override { ++setups; }
    void Cleanup() override
    {
        if (cleanups != nullptr) ++*cleanups;
    }
};

class TestDriver : public TExPumpDriver {
public:
    using TExPumpDriver::TExPumpDriver;
    static const PumpDriverClass kClass;
    const PumpDriverClass& Class() const override { return kClass; }
    // Nothing to set: every driver in these tests is made with a null port.
    void SetDefaultComParams(core::TComPort&) override {}
    // CreateController gets its object here, which is what makes the static_cast in Make() valid.
    std::unique_ptr<TExPumpControllerLocal> NewControllerObject() override
    {
        return std::make_unique<TestController>(this);
    }
    // It differs from the 500000 of GetDefaults, so a maximum dose in a result shows whether the
    // driver or the controller supplied it.
    std::int32_t GetDefaultMaxDose() const override { return 777000; }

    // The driver keeps ownership of the controller; the pointer returned is valid until
    // RemoveController or the end of the driver.
    TestController* Make(int address = 3, int nozzle = 1)
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = address;
        desc.nozzle = nozzle;
        desc.price = rtl::Currency::FromDouble(50.0);
        return static_cast<TestController*>(CreateController(desc));
    }
};

const PumpDriverClass TestDriver::kClass{"TTestExDriver", nullptr};

TEST(ExPumpControllerTest, KeysAppliedInTheirOrder)
{
    struct Case {
        const char* what;
        const char* params;
        std::uint32_t flags;
        std::int32_t quantum, minDose, minRest, maxDose;
        double pm, cm;
    };
    // Flags are written as changes to 0x223D: "sc;ad" clears 0x2200 and leaves 0x003D, "fs" adds
    // 0x0040 and gives 0x227D. The keys work in a fixed order, not in that of the text: "npc;pc"
    // still ends with the totaliser off although pc is written last. A missing or bad mrd or cm
    // takes the value of msd or pm, so "msd:500;mrd:x" gives 500 for both.
    const Case cases[] = {
        {"defaults; the rest dose follows msd", "", kDefaultFlags, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"sc and nsc leave the money dose off", "sc;nsc", kDefaultFlags & ~0x0200u, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"pc and npc leave the totaliser off", "npc;pc", kDefaultFlags & ~0x0020u, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"ad clears both money-dose bits over sc", "sc;ad", kDefaultFlags & ~0x2200u, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"fs bare sets the confirmation", "fs", kDefaultFlags | 0x0040u, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"fs 1 sets it", "fs:1", kDefaultFlags | 0x0040u, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"fs 0 clears it though present", "fs:0", kDefaultFlags, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"fs with nfs clears it", "fs;nfs", kDefaultFlags, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"np clears pause and resume", "np", kDefaultFlags & ~0x000Cu, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"spc then nspc", "spc", kDefaultFlags | 0x0800u, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"nspc wins over spc", "spc;nspc", kDefaultFlags, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"msd alone carries the rest dose", "msd:500", kDefaultFlags, 20, 500, 500, 500000, 1.0, 1.0},
        {"mrd of its own", "msd:500;mrd:700", kDefaultFlags, 20, 500, 700, 500000, 1.0, 1.0},
        {"bad mrd takes msd", "msd:500;mrd:x", kDefaultFlags, 20, 500, 500, 500000, 1.0, 1.0},
        {"bad mxd keeps the default", "mxd:1.5", kDefaultFlags, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"dq 1000 clears the fractions", "dq:1000", kDefaultFlags & ~0x0001u, 1000, 2000, 2000, 500000, 1.0, 1.0},
        {"pm alone carries cm", "pm:10", kDefaultFlags, 20, 2000, 2000, 500000, 10.0, 10.0},
        {"pm with a comma and cm of its own", "pm:0,5;cm:2", kDefaultFlags, 20, 2000, 2000, 500000, 0.5, 2.0},
        {"bad pm keeps 1 and cm follows", "pm:abc", kDefaultFlags, 20, 2000, 2000, 500000, 1.0, 1.0},
        {"bad cm takes pm", "pm:3;cm:x", kDefaultFlags, 20, 2000, 2000, 500000, 3.0, 3.0},
        {"keys in any letter case", "SC;NSC;DQ:1000", kDefaultFlags & ~0x0201u, 1000, 2000, 2000, 500000, 1.0, 1.0},
    };
    for (const Case& c : cases) {
        TestDriver driver(nullptr, c.params);
        TestController* t = driver.Make();
        EXPECT_EQ(t->Capabilities, c.flags) << c.what;
        EXPECT_EQ(t->DoseQuantum, c.quantum) << c.what;
        EXPECT_EQ(t->MinDose, c.minDose) << c.what;
        EXPECT_EQ(t->MinRestDose, c.minRest) << c.what;
        EXPECT_EQ(t->MaxDose, c.maxDose) << c.what;
        EXPECT_DOUBLE_EQ(t->PriceMultiplier, c.pm) << c.what;
        EXPECT_DOUBLE_EQ(t->CostMultiplier, c.cm) << c.what;
        // Creating a controller runs Setup exactly once, whatever the keys.
        EXPECT_EQ(t->setups, 1) << c.what;
    }
}

// Each flag key sets one field. "ad" does so besides clearing the money-dose bits, and "fs" is
// seen through IsStartConfirmationNeeded().
TEST(ExPumpControllerTest, FlagKeysSetTheirFields)
{
    TestDriver driver(nullptr, "in;ad;ac");
    TestController* t = driver.Make();
    EXPECT_TRUE(t->InverseNozzle);
    EXPECT_TRUE(t->AlwaysVolume);
    EXPECT_TRUE(t->AlwaysCost);
    TestDriver plain(nullptr, "");
    TestController* p = plain.Make();
    EXPECT_FALSE(p->InverseNozzle || p->AlwaysVolume || p->AlwaysCost);
    EXPECT_FALSE(p->IsStartConfirmationNeeded());
    TestDriver confirm(nullptr, "fs");
    EXPECT_TRUE(confirm.Make()->IsStartConfirmationNeeded());
}

TEST(ExPumpControllerTest, DoseAnswers)
{
    struct Case {
        const char* what;
        const char* params;
        std::int64_t maxDose, minDose, minRest, quantum, driverMax;
    };
    // A positive key is answered as it stands, and mxd moves the driver's maximum too. Zero means
    // not set: the maximum falls back to the driver's 777000, the quantum to 10 ml, and both
    // minimum doses to that quantum. In the last row the controller answers 500000 from its
    // defaults while the driver, having no mxd, still answers 777000.
    const Case cases[] = {
        {"the keys", "mxd:40000;msd:1500;mrd:900;dq:50", 40000, 1500, 900, 50, 40000},
        {"zeros fall back to the base rules", "mxd:0;msd:0;mrd:0;dq:0", 777000, 10, 10, 10, 777000},
        {"the rest dose follows msd, not its default", "", 500000, 2000, 2000, 20, 777000},
    };
    for (const Case& c : cases) {
        TestDriver driver(nullptr, c.params);
        TestController* t = driver.Make();
        EXPECT_EQ(t->GetMaxDose().Count(), c.maxDose) << c.what;
        EXPECT_EQ(t->GetMinDose().Count(), c.minDose) << c.what;
        EXPECT_EQ(t->GetMinRestDose().Count(), c.minRest) << c.what;
        EXPECT_EQ(t->GetDoseQuantum().Count(), c.quantum) << c.what;
        EXPECT_EQ(driver.GetMaxDose().Count(), c.driverMax) << c.what;
    }
    // Without the quantum bit the base quantum is a litre.
    TestDriver driver(nullptr, "dq:0;msd:0;mrd:0");
    TestController* t = driver.Make();
    // The bit is cleared after creation and still counts, so the answers are worked out at each
    // call. With dq at 0 the quantum becomes 1000 ml, and the two minimum doses, also 0, follow
    // it.
    t->Capabilities &= ~kCapQuantum10;
    EXPECT_EQ(t->GetDoseQuantum().Count(), 1000);
    EXPECT_EQ(t->GetMinDose().Count(), 1000);
    EXPECT_EQ(t->GetMinRestDose().Count(), 1000);
}

// The lines of the change log, without the time stamps.
std::vector<std::string> Messages(pumps::testing::LogCapture& log)
{
    std::vector<std::string> out;
    for (const auto& line : log.Lines()) {
        // Lines without the tag are left out. The 5 is the length of "TST] ", so what stays begins
        // with the prefix.
        const auto tag = line.find("TST] ");
        if (tag != std::string::npos) out.push_back(line.substr(tag + 5));
    }
    return out;
}

TEST(ExPumpControllerTest, ChangeLogWritesOnlyChanges)
{
    struct Step {
        const char* what;
        std::uint8_t state;
        std::uint8_t nozzle;
        std::int32_t dispensed;
        std::int32_t overflow;
        bool byRequest;
        const char* line;  // nullptr: no line
    };
    // The steps run on one controller and each is compared with the state the one before it left,
    // so their order matters. "<" marks a change by request and ">" one reported by the pump. A
    // line names only what changed: going from 40 to 60 ml of overflow writes "!60!" without the
    // state.
    const Step steps[] = {
        {"the first call writes the state after creation", psInactive, nsDown, 0, 0, true, "3/1: < psInactive"},
        {"no change, no line", psInactive, nsDown, 0, 0, true, nullptr},
        {"idle from the pump", psIdle, nsDown, 0, 0, false, "3/1: > psIdle"},
        {"the nozzle alone", psIdle, nsUp, 0, 0, false, "3/1: > nsUp"},
        {"money dose in the starting line", psStarting, nsUp, 0, 0, true, "3/1: < psStarting(150,00$)"},
        {"output", psOutput, nsUp, 0, 0, false, "3/1: > psOutput"},
        {"the running volume alone writes nothing", psOutput, nsUp, 1250, 0, false, nullptr},
        {"the end with its volume", psOutputComplete, nsMustDown, 25000, 0, false, "3/1: > psOutputComplete(25000) nsMustDown"},
        {"overflow with both volumes", psPendingOverflow, nsMustDown, 25000, 40, false, "3/1: > psPendingOverflow(25000) !40!"},
        {"the overflow volume alone", psPendingOverflow, nsMustDown, 25000, 60, false, "3/1: > !60!"},
    };
    TestDriver driver(nullptr, "");
    TestController* t = driver.Make();
    // These three fields stay set through all steps, but only the step into psStarting prints the
    // amount.
    t->Limited = true;
    t->ByMoney = true;
    t->DoseAmount = rtl::Currency::FromDouble(150.0);
    pumps::testing::LogCapture log(core::kLogLevelLog);
    for (const Step& s : steps) {
        // The capture collects over the whole test, so each step is judged by how many lines it
        // added: none or exactly one.
        const size_t before = Messages(log).size();
        t->SetState(s.state);
        t->NozzlePosition = s.nozzle;
        t->Dispensed = s.dispensed;
        t->OverflowVolume = s.overflow;
        t->LogStateChange(s.byRequest);
        const auto lines = Messages(log);
        if (s.line == nullptr) {
            EXPECT_EQ(lines.size(), before) << s.what;
        } else {
            // This has to be an assert: back() on an empty vector would be undefined.
            ASSERT_EQ(lines.size(), before + 1) << s.what;
            EXPECT_EQ(lines.back(), s.line) << s.what;
        }
    }
}

TEST(ExPumpControllerTest, StartingLineNamesTheDose)
{
    struct Case {
        const char* what;
        bool limited, byMoney;
        std::int32_t dose;
        const char* line;
    };
    // The two flags choose the form. The money row prints the 150,00 and not its 2000 ml; a
    // limited volume of 12340 ml prints as 12,34L; without a limit a tilde comes first, followed
    // by the volume only if it is not zero.
    const Case cases[] = {
        {"money", true, true, 2000, "3/1: < psStarting(150,00$)"},
        {"volume", true, false, 12340, "3/1: < psStarting(12,34L)"},
        {"unlimited with a volume", false, false, 5000, "3/1: < psStarting(~5,00)"},
        {"unlimited", false, false, 0, "3/1: < psStarting(~)"},
    };
    for (const Case& c : cases) {
        TestDriver driver(nullptr, "");
        TestController* t = driver.Make();
        // The first call always writes the state after creation. It is made before the capture
        // starts, so the capture holds the starting line alone.
        t->LogStateChange(true);
        pumps::testing::LogCapture log(core::kLogLevelLog);
        t->Limited = c.limited;
        t->ByMoney = c.byMoney;
        t->Dose = c.dose;
        t->DoseAmount = rtl::Currency::FromDouble(150.0);
        t->SetState(psStarting);
        t->LogStateChange(true);
        const auto lines = Messages(log);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], c.line) << c.what;
    }
}

TEST(ExPumpControllerTest, CounterLogAndRequests)
{
    TestDriver driver(nullptr, "fs");
    TestController* t = driver.Make();
    pumps::testing::LogCapture log(core::kLogLevelLog);
    t->CounterState = pcsAcquiring;
    t->LogCounterStateChange(true);
    // The repeated call must add nothing, which the comparison of the whole list below proves.
    t->LogCounterStateChange(true);
    // The value does not fit 32 bits, so a narrower type on its way to the log would show.
    t->Totaliser = 123456789012LL;
    t->CounterState = pcsReady;
    t->LogCounterStateChange(false);
    // With "fs" given, the force both logs its line and sets StartConfirmed.
    t->DoForceOutput();
    EXPECT_TRUE(t->StartConfirmed);
    t->DoDisable();
    const std::vector<std::string> expected = {"3/1: < pcsAcquiring", "3/1: > pcsReady [123456789012]", "3/1: < force",
                                               "3/1: < psDisabled"};
    EXPECT_EQ(Messages(log), expected);
    // Without the confirmation flag a force changes nothing.
    TestDriver plain(nullptr, "");
    TestController* p = plain.Make();
    p->DoForceOutput();
    EXPECT_FALSE(p->StartConfirmed);
}

TEST(ExPumpControllerTest, BadFormatIsLoggedNotRaised)
{
    TestDriver driver(nullptr, "");
    TestController* t = driver.Make();
    pumps::testing::LogCapture log(core::kLogLevelLog);
    // A string is passed where %d wants a number, so formatting fails. LogMsg must catch that and
    // write one line with the format itself, since a bad log call may not break off the polling or
    // request that made it.
    t->LogMsg(core::kLogLevelLog, "%d of %s", {std::string("text")});
    const auto lines = Messages(log);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix only; the text of the error after it is left open.
    EXPECT_EQ(lines[0].rfind("3/1: LogMsg(\"%d of %s\") error: ", 0), 0u) << lines[0];
}

TEST(ExPumpControllerTest, CleanupBeforeRemoval)
{
    // Declared outside the block, so the counter outlives the driver whose destruction still
    // writes to it.
    int cleanups = 0;
    {
        TestDriver driver(nullptr, "");
        TestController* a = driver.Make(1);
        TestController* b = driver.Make(2);
        a->cleanups = &cleanups;
        b->cleanups = &cleanups;
        // Removal cleans up and destroys the controller at once, so a must not be used after this
        // line.
        driver.RemoveController(a);
        EXPECT_EQ(cleanups, 1);
        EXPECT_EQ(driver.Controllers().size(), 1u);
    }
    // The driver's end cleaned up b, and a was not counted twice. Cleanup has to run while the
    // controller is still whole: called from a base class destructor, it would no longer reach the
    // override.
    EXPECT_EQ(cleanups, 2);
}

}  // namespace
}  // namespace pumps::extended
