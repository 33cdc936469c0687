// The fiscal register as the station services start it on a demo station:
// what the worker learns of the workstation (who attends it, which kind of
// workplace it is, the program's switches) and where its failures go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/events/application_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "devices/station/fiscal/demo_ecr_driver.h"
#include "devices/station/fiscal/demo_ecr_tape.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/os/command_line.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/app_mode.h"

namespace {

class StationRegister : public station::testing::ServicesFixture {
protected:
    void TearDown() override
    {
        ServicesFixture::TearDown();
        station::SetAutomaticMode(false);
        station::SetAppMode(station::kAppModeClassic);
        os::SetCommandLine(std::vector<std::string>{"forecourt"});
    }
    // The services again, as a new start of the program.
    void Restart()
    {
        timers.reset();
        services.reset();
        station::TStationServicesOptions o;
        o.dataDir = station.StationFolder + "data/";
        o.dbDir = station.DbFolder;
        services = std::make_unique<station::TStationServices>(*data, *connection, o);
        services->Start();
        timers = std::make_unique<station::TDataTimers>(*data, services->TimerServices());
    }
    devices::TDemoEcrDriver* Demo()
    {
        devices::TEcr* ecr = services->Ecr();
        return ecr ? dynamic_cast<devices::TDemoEcrDriver*>(ecr->Driver()) : nullptr;
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& part)
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::vector<std::string> ExceptionRecords()
    {
        std::vector<std::string> out;
        auto records = services->EventLog().Enumeration();
        while (records)
            if (auto rec = records->Next()) {
                if (auto* e = dynamic_cast<data::TApplicationExceptionRec*>(rec.get()))
                    out.push_back(e->msg);
            } else {
                break;
            }
        return out;
    }
};

// A Z report made while nobody attends the workstation (its automatic mode)
// goes into the register's buffer; an attended one is printed with the
// shift's totals. The mode counts when the report runs, not at the start.
TEST_F(StationRegister, TheZReportGoesToTheBufferWhileNobodyAttends)
{
    struct Case {
        const char* name;
        bool automatic;
        bool buffered;
    } cases[] = {
        {"attended: printed with the totals", false, false},
        {"automatic mode: into the buffer", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devices::TDemoEcrDriver* demo = Demo();
        ASSERT_TRUE(demo) << boxes.Texts();
        const std::size_t before = demo->Tape()->TapeLines().size();
        station::SetAutomaticMode(c.automatic);
        ASSERT_NE(services->Ecr()->ZReport(), 0);
        SettleRegister();
        station::SetAutomaticMode(false);
        const std::vector<std::string> all = demo->Tape()->TapeLines();
        const std::vector<std::string> report(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_TRUE(Has(report, "Z-отчет")) << boxes.Texts();
        EXPECT_EQ(Has(report, "(в буфер)"), c.buffered);
        EXPECT_EQ(Has(report, "----- нал -----"), !c.buffered);
    }
}

// "-InitDemoEcr" rebuilds the demo register's totals from the station's
// shift at the start: the drawer holds the shift's starting cash.
TEST_F(StationRegister, TheSwitchRebuildsTheDemoTotalsFromTheShift)
{
    connection->Exec("UPDATE \"Relay\" SET \"InitialCashRemainder\" = 1234.5 WHERE \"WSID\" = 0");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double drawer;
    } cases[] = {
        {"without the switch: the totals the register kept", {"forecourt"}, 0},
        {"with the switch: the shift's starting cash", {"forecourt", "-InitDemoEcr"}, 1234.5},
    };
    ASSERT_TRUE(Demo());
    ASSERT_EQ(Demo()->Register(0).ToDouble(), 0) << "a fresh demo register";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::SetCommandLine(c.args);
        Restart();
        ASSERT_TRUE(Demo()) << boxes.Texts();
        EXPECT_DOUBLE_EQ(Demo()->Register(0).ToDouble(), c.drawer);
    }
}

// On the self-service terminal the register's cashier is the terminal; on
// an operator's workstation it is the shift's operator.
TEST_F(StationRegister, TheTerminalIsTheCashierOfTheSelfServiceWorkplace)
{
    struct Case {
        const char* name;
        std::uint8_t mode;
        bool terminal;
    } cases[] = {
        {"operator's workstation", station::kAppModeClassic, false},
        {"self-service terminal", station::kAppModePaymentTerminal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        station::SetAppMode(c.mode);
        Restart();
        ASSERT_TRUE(services->Ecr());
        core::TCashierRec cashier;
        ASSERT_TRUE(services->Ecr()->GetCurrentCashier(cashier));
        EXPECT_EQ(cashier.Name == "Платежный терминал", c.terminal) << cashier.Name;
        EXPECT_EQ(cashier.Id == -1, c.terminal) << cashier.Id;
    }
}

// A register that fails to start is an exception of the station's journal,
// as every register error is.
TEST_F(StationRegister, ARegisterThatFailsToStartIsInTheJournal)
{
    connection->Exec("UPDATE \"Devices\" SET \"EcrParams\" = 'delay:x' WHERE \"WSID\" = 0");
    Restart();
    ASSERT_TRUE(services->Ecr());
    EXPECT_FALSE(services->Ecr()->IsPresent());
    const std::vector<std::string> records = ExceptionRecords();
    EXPECT_EQ(std::count_if(records.begin(), records.end(),
                            [](const std::string& m) { return m.rfind("Не удалось проинициализировать ККМ: ", 0) == 0; }),
              1)
        << boxes.Texts();
}

}  // namespace
