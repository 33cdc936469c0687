// The newer Tokheim controller on a scripted port: the status classes and
// the run-down hold, the end of a limited dose, the restart status, the
// command sets' price frames, the priority keys, and failure counting up
// to the link loss.
#include "devices/pumps/drivers/tokheim/tokheim_premier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/drivers/tokheim/tokheim_controller.h"
#include "devices/pumps/drivers/tokheim/tokheim_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::tokheim {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

class TokheimPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override {}
};

std::string P(std::initializer_list<int> bytes)
{
    return Paired(Bytes(bytes));
}

// A status answer: price 50.00, money 0, the volume field and the status.
std::string StatusAnswer(std::int64_t volumeField, int status)
{
    return Paired(Bcd(5000, 2) + Bcd(0, 3) + Bcd(volumeField, 3) + static_cast<char>(status));
}

struct Line {
    explicit Line(const std::string& params, std::vector<int> nozzles = {1}) : driver(&port, params)
    {
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = n;
            desc.address = 2;
            desc.nozzle = n;
            desc.price = Currency::FromDouble(n == 1 ? 48.50 : 50.00);
            controllers.push_back(dynamic_cast<TTokheimPremierPumpController*>(driver.CreateController(desc)));
        }
        c = controllers.front();
        c->FuellingPoint->Id = 0x31;
        c->FuellingPoint->PricesSent = true;
    }
    std::string Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        c->PollDevice();
        port.replies.clear();
        return port.Written();
    }

    FakeLineTiming timing;
    TokheimPort port;
    TTokheimPumpDriver driver;
    std::vector<TTokheimPremierPumpController*> controllers;
    TTokheimPremierPumpController* c = nullptr;
};

const std::string kStatus = Bytes({0xF1, 0x0E, 0xA1, 0x5E});
const std::string kNozzle = Bytes({0xC1, 0x3E, 0xA1, 0x5E});

TEST(TokheimPremierTest, DeliveryEndIsHeldUntilTheVolumeStops)
{
    Line line("prm;ml");
    line.c->SetState(psOutput);
    line.c->Limited = true;
    line.c->Dose = 5000;
    line.c->DeliverySeen = true;
    line.c->FuellingPoint->LiftedNozzle = 1;
    struct Step {
        std::int64_t volume;
        int status;
        int storedClass;
        std::uint8_t state;
        std::int32_t dispensed;
    };
    const Step steps[] = {
        {1000, 0xD0, 4, psOutput, 1000},
        {1500, 0x9C, 5, psOutput, 1000},  // ended after delivery: run-down
        {1800, 0x9C, 5, psOutput, 1000},  // still running down
        {1800, 0x9C, 7, psStopped, 1800}, // the same volume twice: ended
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.volume);
        line.Poll({StatusAnswer(s.volume, s.status), P({1})});
        EXPECT_EQ(line.c->FuellingPoint->StatusClass, s.storedClass);
        EXPECT_EQ(int(line.c->State), int(s.state));
        EXPECT_EQ(line.c->Dispensed, s.dispensed);
    }
}

TEST(TokheimPremierTest, LimitedDoseEnds)
{
    struct Case {
        std::int64_t volume;
        std::uint8_t state;
        std::int32_t dispensed;
        std::int32_t overflow;
    };
    const Case cases[] = {
        {1985, psStopped, 1980, 0},          // 1980 < 2000 - 10
        {1995, psOutputComplete, 1990, 0},
        {2000, psOutputComplete, 2000, 0},
        {2010, psPendingOverflow, 2000, 10},
        {2237, psPendingOverflow, 2000, 230},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        Line line("prm;ml");
        line.c->SetState(psOutput);
        line.c->Limited = true;
        line.c->Dose = 2000;
        line.c->DeliverySeen = true;
        line.c->FuellingPoint->LiftedNozzle = 1;
        line.c->FuellingPoint->StatusClass = 7;
        line.Poll({StatusAnswer(c.volume, 0x9C), P({1})});
        EXPECT_EQ(int(line.c->State), int(c.state));
        EXPECT_EQ(line.c->Dispensed, c.dispensed);
        EXPECT_EQ(line.c->OverflowVolume, c.overflow);
        EXPECT_EQ(line.c->NozzlePosition, nsMustDown);
    }
}

TEST(TokheimPremierTest, RestartGetsZerosAndKeepsTheClass)
{
    Line line("prm");
    line.c->SetState(psIdle);
    line.c->FuellingPoint->StatusClass = 2;
    const std::string sent = line.Poll({StatusAnswer(0, 0x2F), P({0x20})});
    EXPECT_EQ(sent, kStatus + Paired(Bytes({0xF1, 0xA6, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_EQ(line.c->FuellingPoint->StatusClass, 2);
}

TEST(TokheimPremierTest, PriceFramesOfTheCommandSets)
{
    struct Case {
        const char* params;
        std::string frame;  // pairs removed
    };
    // Nozzle 1 at 48.50, nozzle 2 at 50.00.
    const Case cases[] = {
        {"prm", Bytes({0xC1, 0xA3, 0x48, 0x50, 0x48, 0x50, 0x50, 0x00, 0x50, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"prm;dx", Bytes({0xD1, 0xA3, 0x48, 0x50, 0x50, 0x00, 0, 0})},
        {"prm;dx;cx", Bytes({0xC1, 0xA3, 0x48, 0x50, 0x48, 0x50, 0x50, 0x00, 0x50, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"prm;xc:2;xr:0", Bytes({0xC1, 0xA3, 0x48, 0x50, 0x50, 0x00})},
        {"prm;nx", ""},
        {"spd", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Line line(c.params, {1, 2});
        line.c->SetState(psIdle);
        line.c->FuellingPoint->PricesSent = false;
        const std::string sent = line.Poll({StatusAnswer(0, 0x20), P({0x20})});
        EXPECT_EQ(sent, kStatus + (c.frame.empty() ? "" : Paired(c.frame)));
        EXPECT_TRUE(line.c->FuellingPoint->PricesSent);
    }
}

TEST(TokheimPremierTest, PriorityKeys)
{
    struct Case {
        const char* params;
        bool high;
    };
    const Case cases[] = {{"prm", true},       {"spd", false},       {"262", false},     {"prm;usa", false},
                          {"spd;hpp:1", true}, {"prm;hpp:0", false}, {"262;hpp", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        Line line(c.params);
        EXPECT_EQ(line.c->NeedsHighPriority(), c.high);
    }
}

TEST(TokheimPremierTest, FailuresReopenAtTheFifthAndLoseTheLinkAboveTen)
{
    Line line("prm;rc:2");
    line.c->SetState(psIdle);
    for (int poll = 1; poll <= 11; ++poll) {
        SCOPED_TRACE(poll);
        EXPECT_EQ(line.Poll({"", ""}), kStatus + kStatus) << "two attempts a poll";
        EXPECT_EQ(line.c->Connection->Failures, poll);
        EXPECT_EQ(line.port.reopens, poll >= 5 ? 1 : 0);
        EXPECT_EQ(int(line.c->State), int(poll > 10 ? psNoLink : psIdle));
    }
    line.Poll({StatusAnswer(0, 0x20)});
    EXPECT_EQ(line.c->Connection->Failures, 0);
    EXPECT_EQ(int(line.c->State), int(psIdle));
}

TEST(TokheimPremierTest, CounterMultiplierThatIsNoPositiveNumberIsRefused)
{
    FakeLineTiming timing;
    TokheimPort port;
    TTokheimPumpDriver driver(&port, "prm;ctm:0");
    PumpControllerDesc desc;
    desc.number = 1;
    desc.address = 1;
    desc.nozzle = 1;
    EXPECT_THROW(driver.CreateController(desc), core::EDriverError);
}

}  // namespace
}  // namespace pumps::tokheim
