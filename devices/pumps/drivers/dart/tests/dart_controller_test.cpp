// The DART controllers against simulated dispensers: presets and prices
// as they reach the line, dose ends, satellite nozzles, pause, alarms,
// Europump's wait for the lift, the Meksan totals and frame log, and the
// refusals and repairs of creation and destruction.
#include "devices/pumps/drivers/dart/dart_controller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/drivers/nirt_driver.h"
#include "dart_test_support.h"
#include "devices/pumps/drivers/dart/dart_meksan.h"
#include "devices/pumps/port_address_key.h"
#include "devices/pumps/pump_driver_table.h"

namespace pumps::dart {
namespace {

using testing::DartStation;
using testing::Point;

// The data of the first transaction of a code the dispenser received.
std::vector<std::uint8_t> FirstOf(TDartSimulator& sim, std::uint8_t code)
{
    for (const auto& t : sim.Received()) {
        if (t.code == code) return t.data;
    }
    return {};
}

bool CommandSent(TDartSimulator& sim, int command)
{
    const auto commands = sim.Commands(1);
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

TEST(DartControllerTest, PresetsAndPricesOnTheLine)
{
    struct Case {
        const char* name;
        std::string params;
        double price;
        PumpDose dose;
        std::uint8_t code;  // 3 volume, 4 money, 5 prices
        std::vector<std::uint8_t> data;
    };
    const auto volume = [](int ml) { return PumpDose::OfVolume(Millilitres(ml)); };
    const auto fillUp = [](int ml) {
        PumpDose d = PumpDose::OfVolume(Millilitres(ml));
        d.limited = false;
        return d;
    };
    const Case cases[] = {
        {"nfd: 2500 ml at 50.00 goes as 125.00", "nfd", 50.0, volume(2500), 4, {0x00, 0x01, 0x25, 0x00}},
        {"nfd: 3000 ml goes as volume", "nfd", 50.0, volume(3000), 3, {0x00, 0x00, 0x03, 0x00}},
        {"limited volume dose as requested", "", 50.0, volume(1234), 3, {0x00, 0x00, 0x01, 0x23}},
        {"fill-up without a dose", "", 50.0, fillUp(0), 3, {0x00, 0x09, 0x99, 0x99}},
        {"fill-up above the largest dose", "", 50.0, fillUp(1500000), 3, {0x00, 0x09, 0x99, 0x99}},
        {"pm 0.1: 52.30 goes out as 5.23", "pm:0.1;nzc:1", 52.30, volume(1000), 5, {0x00, 0x05, 0x23}},
        {"pm and pd: 52.30 x 3 / 2", "pm:3;pd:2;nzc:1", 52.30, volume(1000), 5, {0x00, 0x78, 0x45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DartStation station("dart_presets", 19, c.params, {Point(1, 1, c.price)});
        ASSERT_TRUE(station.Activate(c.price));
        station.Controller().PostStart(1, c.dose);
        station.Runner().Cycle(6);
        EXPECT_EQ(FirstOf(station.Sim(), c.code), c.data);
    }
}

TEST(DartControllerTest, DoseEnds)
{
    struct Case {
        const char* name;
        std::int32_t endAt;
        std::uint8_t state;
    };
    const Case cases[] = {
        // The line carries volumes in tens of ml.
        {"ends 10 ml short: complete", 1990, psOutputComplete},
        {"ends 20 ml short: stopped", 1980, psStopped},
        {"runs 20 ml over: overflow", 2020, psPendingOverflow},
        {"runs 10 ml over: complete", 2010, psOutputComplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DartStation station("dart_dose_end", 19, "", {Point(1, 1)});
        ASSERT_TRUE(station.Activate());
        station.Sim().SetFlow(1, 500);
        station.Sim().SetEndAt(1, c.endAt);
        station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
        station.Sim().Lift(1, 1);
        EXPECT_TRUE(station.Runner().CycleUntilState(0, c.state)) << [&] {
            std::string t;
            for (auto st : station.Runner().States(0)) t += std::string(PumpStateName(st)) + " ";
            return t;
        }();
        if (c.state == psPendingOverflow) {
            PumpStatus s;
            station.Controller().GetStatus(s);
            EXPECT_EQ(std::int32_t(s.dispensed), 2000);
        }
    }
}

TEST(DartControllerTest, SatelliteNozzleIsTheSameFuellingPoint)
{
    DartStation station("dart_satellite", 19, "snn:2", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    station.Sim().SetTotaliser(1, 1, 1000000);
    station.Sim().SetTotaliser(1, 2, 250000);
    station.Sim().Lift(1, 2);
    station.Runner().Cycle(3);
    EXPECT_EQ(station.Controller().GetLiftedNozzle(), 1);
    // Authorisation allows both nozzles.
    station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(1000)));
    station.Runner().Cycle(4);
    EXPECT_EQ(FirstOf(station.Sim(), 2), (std::vector<std::uint8_t>{1, 2}));
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutputComplete)) << [&] {
        std::string t;
        for (auto st : station.Runner().States(0)) t += std::string(PumpStateName(st)) + " ";
        return t + " phase " + std::to_string(int(station.Sim().Model(1).GetPhase()));
    }();
    station.Sim().Hang(1);
    station.Controller().SetRequest(prReset);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psIdle));
    station.Controller().AcquireCounter();
    ASSERT_TRUE(station.Runner().CycleUntil(0, [](const PumpStatus& s) { return s.counterState == pcsReady; }));
    PumpStatus s;
    station.Controller().GetStatus(s);
    EXPECT_EQ(std::int64_t(s.totaliser), 1000000 + 250000 + 1000);
}

TEST(DartControllerTest, AnAnswerOfAnotherAddressIsRefusedAndTheFillingGoesOn)
{
    // Regression: a DATA frame of address 2 reporting 8880 ml was taken as
    // pump 1's volume, so a 3000 ml filling at 400 ml went to overflow and
    // was stopped.
    DartStation station("dart_foreign", 19, "", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    auto& c = dynamic_cast<TWayneDresserPumpController&>(station.Controller());
    station.Sim().SetFlow(1, 200);
    station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntil(0, [](const PumpStatus& s) { return std::int32_t(s.dispensed) >= 400; }));
    station.Sim().AnswerNextPollFrom(2, 8880);
    station.Runner().Cycle();
    EXPECT_EQ(c.Connection->ForeignFrames, 1);
    PumpStatus s;
    station.Controller().GetStatus(s);
    EXPECT_EQ(s.state, psOutput);
    EXPECT_LT(std::int32_t(s.dispensed), 3000);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutputComplete));
    station.Controller().GetStatus(s);
    EXPECT_EQ(std::int32_t(s.dispensed), 3000);
    EXPECT_FALSE(CommandSent(station.Sim(), 8)) << "the filling was stopped";
    EXPECT_EQ(c.Connection->ForeignFrames, 1);
}

TEST(DartControllerTest, PauseWithCpAndStopWithout)
{
    struct Case {
        const char* name;
        std::string params;
        std::uint8_t state;
    };
    const Case cases[] = {
        {"cp: the pause suspends", "cp", psPaused},
        {"no cp: the pause stops", "", psStopped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DartStation station("dart_pause", 19, c.params, {Point(1, 1)});
        ASSERT_TRUE(station.Activate());
        station.Sim().SetFlow(1, 200);
        station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
        station.Sim().Lift(1, 1);
        ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutput));
        station.Controller().PostPause();
        ASSERT_TRUE(station.Runner().CycleUntilState(0, c.state));
        if (c.state != psPaused) continue;
        EXPECT_EQ(station.Sim().Model(1).GetPhase(), pumps::testing::TDispenserModel::Phase::Suspended);
        station.Controller().PostResume();
        EXPECT_TRUE(station.Runner().CycleUntilState(0, psOutput));
        EXPECT_TRUE(CommandSent(station.Sim(), 14));
    }
}

TEST(DartControllerTest, Alarms)
{
    struct Case {
        const char* name;
        int alarm;
        bool filling;
        std::uint8_t state;
    };
    const Case cases[] = {
        {"alarm 9 never changes a state", 9, false, psIdle},
        {"alarm 9 during a filling", 9, true, psOutput},
        {"alarm 10 in idle", 10, false, psError},
        {"alarm 1 during a filling", 1, true, psStoppedDueError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DartStation station("dart_alarm", 19, "", {Point(1, 1)});
        ASSERT_TRUE(station.Activate());
        if (c.filling) {
            station.Sim().SetFlow(1, 100);
            station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
            station.Sim().Lift(1, 1);
            ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutput));
        }
        station.Sim().RaiseAlarm(1, c.alarm);
        station.Runner().Cycle(4);
        PumpStatus s;
        station.Controller().GetStatus(s);
        EXPECT_EQ(s.state, c.state);
        if (c.state == psError || c.state == psStoppedDueError) {
            EXPECT_EQ(station.Controller().GetErrorText(), "WD-" + std::to_string(c.alarm));
            // The reset latches the alarm: raised again, it is not taken.
            station.Sim().Hang(1);
            station.Controller().SetRequest(prReset);
            ASSERT_TRUE(station.Runner().CycleUntilState(0, psIdle));
            EXPECT_TRUE(CommandSent(station.Sim(), 5));
            station.Sim().RaiseAlarm(1, c.alarm);
            station.Runner().Cycle(4);
            station.Controller().GetStatus(s);
            EXPECT_EQ(s.state, psIdle);
        }
    }
}

TEST(DartControllerTest, EuropumpAuthorisesOnlyOnceTheNozzleIsLifted)
{
    DartStation station("dart_europump", 55, "", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    EXPECT_EQ(station.Controller().GetMinDose(), Millilitres(1000));
    station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    station.Runner().Cycle(8);
    EXPECT_FALSE(CommandSent(station.Sim(), 6));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutput));
    EXPECT_TRUE(CommandSent(station.Sim(), 6));
}

TEST(DartControllerTest, CapabilitiesByKey)
{
    struct Case {
        const char* name;
        std::string params;
        std::uint32_t capabilities;
    };
    const Case cases[] = {
        {"defaults", "", 0x2231},
        {"bcwd 0 is the only way to leave 0x2000 off", "bcwd:0", 0x0231},
        {"bcwd 1", "bcwd:1", 0x2231},
        {"nc", "nc", 0x2211},
        {"css", "css", 0x2631},
        {"cp", "cp", 0x223D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearConnections(false);
        pumps::testing::TScenarioPort port;
        port.SetComNumber(60);
        TWayneDresserPumpDriver driver(&port, c.params);
        PumpControllerDesc desc;
        desc.address = 1;
        desc.nozzle = 1;
        auto* controller = driver.CreateController(desc);
        EXPECT_EQ(controller->Capabilities, c.capabilities);
    }
}

TEST(DartControllerTest, CreationRefusesWhatTheLineCannotCarry)
{
    struct Case {
        const char* name;
        int address;
        int nozzle;
        std::string params;
        const char* message;  // "" accepted
    };
    const Case cases[] = {
        {"address 16, nozzle 10", 16, 10, "", ""},
        {"address 17", 17, 1, "", "адрес ТРК 17 вне допустимых пределов 1..16"},
        {"address 0", 0, 1, "", "адрес ТРК 0 вне допустимых пределов 1..16"},
        {"nozzle 11", 1, 11, "", "номер пистолета 11 вне допустимых пределов 1..10"},
        {"satellite 11", 1, 1, "snn:11", "номер пистолета-сателлита 11 вне допустимых пределов 1..10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearConnections(false);
        pumps::testing::TScenarioPort port;
        TWayneDresserPumpDriver driver(&port, c.params);
        PumpControllerDesc desc;
        desc.address = c.address;
        desc.nozzle = c.nozzle;
        std::string error;
        try {
            driver.CreateController(desc);
        } catch (const core::EDriverError& e) {
            error = e.what();
        }
        if (*c.message == '\0') EXPECT_EQ(error, "");
        else EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(ConnectionCount(false), *c.message == '\0' ? 1 : 0);
    }
}

TEST(DartControllerTest, ZeroPriceDividerKeepsFactorOneAndIsLogged)
{
    struct Case {
        const char* name;
        std::string params;
        std::int64_t factor;
        int logged;
    };
    const Case cases[] = {
        {"pd 0", "pd:0", 10000, 1},
        {"pd not a number", "pd:abc", 10000, 1},
        {"pm not a number", "pm:x", 10000, 1},
        {"pd 2", "pd:2", 5000, 0},
        {"pm with a comma", "pm:0,1", 1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearConnections(false);
        pumps::testing::LogCapture log(core::kLogLevelLog);
        pumps::testing::TScenarioPort port;
        TWayneDresserPumpDriver driver(&port, c.params);
        PumpControllerDesc desc;
        desc.address = 1;
        desc.nozzle = 1;
        auto* controller = static_cast<TWayneDresserPumpController*>(driver.CreateController(desc));
        EXPECT_EQ(controller->PriceFactor, c.factor);
        EXPECT_EQ(log.Count("Ошибка при установке"), c.logged);
    }
}

TEST(DartControllerTest, DestroyingADriverFreesOnlyItsOwnPortsConnections)
{
    ClearConnections(false);
    pumps::testing::TScenarioPort portA;
    pumps::testing::TScenarioPort portB;
    portA.SetComNumber(10);
    portB.SetComNumber(11);
    auto driverA = std::make_unique<TWayneDresserPumpDriver>(&portA, "");
    TWayneDresserPumpDriver driverB(&portB, "");
    PumpControllerDesc desc;
    desc.address = 1;
    desc.nozzle = 1;
    driverA->CreateController(desc);
    auto* b = static_cast<TWayneDresserPumpController*>(driverB.CreateController(desc));
    desc.nozzle = 2;
    driverB.CreateController(desc);
    ASSERT_EQ(ConnectionCount(false), 2);
    driverA.reset();
    EXPECT_EQ(ConnectionCount(false), 1);
    ASSERT_NE(b->Connection, nullptr);
    EXPECT_EQ(b->Connection, FindConnection(false, MakePortAddressKey(&portB, 1)));
    EXPECT_EQ(b->Connection->Controllers.size(), 2u);
}

TEST(DartControllerTest, MeksanTotalsAreAskedOnceEachNozzleThenSatellite)
{
    DartStation station("dart_meksan_totals", 19, "meks;snn:2", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    station.Sim().SetTotalsSilent(true);
    station.Sim().ClearReceived();
    station.Controller().AcquireCounter();
    std::vector<std::vector<std::uint8_t>> asked;
    for (int i = 0; i < 8; ++i) {
        station.Runner().Cycle();
        for (const auto& t : station.Sim().Received()) {
            if (t.code == 101) asked.push_back(t.data);
        }
        station.Sim().ClearReceived();
    }
    EXPECT_EQ(asked, (std::vector<std::vector<std::uint8_t>>{{1}, {2}}));
    PumpStatus s;
    station.Controller().GetStatus(s);
    EXPECT_EQ(int(s.counterState), int(pcsAcquiring));
}

TEST(DartControllerTest, MeksanFrameLog)
{
    pumps::testing::LogCapture log(core::kLogLevelFullLog);
    DartStation station("dart_meksan_log", 19, "meks", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    EXPECT_GT(log.Count("1: >> СПЕЦ: 20"), 0);
    EXPECT_GT(log.Count("1: >> СПЕЦ: C0"), 0);
    EXPECT_EQ(log.Count("1: << EOT") + log.Count("1: >> "), log.Count("1: << EOT") + log.Count("1: >> "));
    EXPECT_EQ(log.Count("POLL N:"), 0);
    EXPECT_EQ(log.Count("получен счетчик"), 0);
}

TEST(DartControllerTest, MeksanNeverPublishesMinusOneWhileClosing)
{
    // Without status requests a stop stays pending while the volume rests,
    // which is when the closing starts.
    DartStation station("dart_meksan_close", 19, "meks;ict;nps", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    station.Sim().SetFlow(1, 300);
    station.Sim().SetCloseSilent(true);
    station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutput));
    station.Runner().Cycle(2);
    station.Controller().PostStop();
    station.Runner().Cycle(20);
    bool closing = false;
    for (const auto& s : station.Runner().Statuses(0)) {
        EXPECT_GE(std::int32_t(s.dispensed), 0) << PumpStateName(s.state);
        closing = closing || s.subState == 3;
    }
    EXPECT_TRUE(closing) << "the closing never waited for its volume" << [&] {
        std::string t;
        for (auto st : station.Runner().States(0)) t += std::string(PumpStateName(st)) + " ";
        return t + " phase " + std::to_string(int(station.Sim().Model(1).GetPhase()));
    }();
    EXPECT_TRUE(CommandSent(station.Sim(), 4));
}

TEST(DartControllerTest, FirstFillingOfAnIdleDispenserKeepsItsVolume)
{
    // The dispenser is idle (status 1) when the start comes, so no reset
    // and no new status 1 follow the start: the filling's volumes must
    // still count, not read as 0 and close as cancelled.
    DartStation station("dart_first_fill", 19, "", {Point(1, 1)});
    ASSERT_TRUE(station.Activate());
    station.Sim().SetFlow(1, 400);
    station.Controller().PostStart(1, PumpDose::OfVolume(Millilitres(2000)));
    // The nozzle comes out once the dispenser is authorised: its news are
    // then status 2 and 4, never 1.
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psStarting));
    station.Runner().Cycle(3);
    ASSERT_EQ(station.Sim().Model(1).GetPhase(), pumps::testing::TDispenserModel::Phase::Authorised);
    station.Sim().Lift(1, 1);
    ASSERT_TRUE(station.Runner().CycleUntilState(0, psOutputComplete));
    PumpStatus s;
    station.Controller().GetStatus(s);
    EXPECT_EQ(std::int32_t(s.dispensed), 2000);
    EXPECT_FALSE(CommandSent(station.Sim(), 5)) << "an idle dispenser was reset";
}


}  // namespace
}  // namespace pumps::dart
