#include "station/data/forecourt_loader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "devices/pumps/pump_controller_local.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/serial/port_address.h"
#include "devices/serial/vexa_port.h"
#include "devices/station/channels/com_port4.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/tests/scoped_dispatcher.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/station_data.h"

namespace {

using rtl::Variant;

TEST(ForecourtRules, SwitchChannels)
{
    struct Case {
        const char* name;
        const char* text;
        int switchChannel;
        int inletChannel;
    } cases[] = {
        {"switch and inlet", "4/7", 4, 7},     {"one number is both", "4", 4, 4},
        {"blanks around", " 4 / 7 ", 4, 7},    {"empty leaves both unset", "", 0, 0},
        {"inlet no number", "4/x", 4, 0},      {"switch no number", "x/7", 0, 7},
        {"one part no number", "abc", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int32_t sw = -1, in = -1;
        station::ParseSwitchChannels(c.text, sw, in);
        EXPECT_EQ(sw, c.switchChannel);
        EXPECT_EQ(in, c.inletChannel);
    }
}

TEST(ForecourtRules, ChannelListsChannelsAndCalmMinutes)
{
    struct ListCase {
        const char* name;
        const char* text;
        std::vector<std::int32_t> list;
    } lists[] = {
        {"semicolons", "2;3", {2, 3}}, {"commas", "2,3,5", {2, 3, 5}}, {"empty", "", {}},
        {"a bad number empties the list", "2;x;3", {}}, {"trailing separator", "2;", {2}},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(station::ParseChannelList(c.text), c.list);
    }
    EXPECT_EQ(station::PumpChannelOf(0), 1);
    EXPECT_EQ(station::PumpChannelOf(std::nullopt), 1);
    EXPECT_EQ(station::PumpChannelOf(5), 5);
    EXPECT_EQ(station::CalmMinutesOf(0), 1);
    EXPECT_EQ(station::CalmMinutesOf(-3), 1);
    EXPECT_EQ(station::CalmMinutesOf(std::nullopt), 1);
    EXPECT_EQ(station::CalmMinutesOf(7), 7);
}

TEST(ForecourtRules, QuantityDiscountEndAndDriverTypes)
{
    const rtl::TDateTime today = rtl::EncodeDate(2026, 12, 17);
    struct Case {
        const char* name;
        std::optional<rtl::TDateTime> end;
        bool current;
    } cases[] = {
        {"ended four days ago", today - 4.0, false},
        {"ended three days ago", today - 3.0, false},
        {"ended two days ago", today - 2.0, true},
        {"ends in the future", today + 30.0, true},
        {"no end date", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(station::QuantityDiscountCurrent(c.end, today), c.current);
    }
    EXPECT_EQ(station::CollectPumpDriverTypes({}), 1u);
    EXPECT_EQ(station::CollectPumpDriverTypes({18, 70, 0x100, -1}), 1u | (1u << 18));
}

class ForecourtLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station_ = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder("forecourt_load"));
        connection_ = std::make_unique<db::TSqliteDeskConnection>(station_.DbPath);
        // Some tests set up again per case: the hook from before the test
        // is the one to put back.
        core::LogLineHook before = core::SetOnLogLine([this](const std::string& line) { log_.push_back(line); });
        if (!hookSaved_) {
            previousHook_ = std::move(before);
            hookSaved_ = true;
        }
    }
    void TearDown() override
    {
        data_.reset();
        pumps::TerminatePumpPollers();
        pumps::WaitPumpPollers(5000);
        pumps::ClearPumpDriverRegistry();
        core::SetOnLogLine(previousHook_);
        core::ResetProgramOptions();
    }
    std::vector<std::string> driverErrors_;
    station::TData& Load(const char* setup = "")
    {
        for (const std::string& sql : rtl::text::Split(setup, ';'))
            if (!rtl::text::Trim(sql).empty())
                connection_->Exec(sql);
        data_ = std::make_unique<station::TData>(*connection_);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 17);
        options.discountSupport = core::DiscountSupport();
        options.noHighPriority = noHighPriority_;
        options.onDriverError = [this](const std::string& text) { driverErrors_.push_back(text); };
        data_->LoadConfiguration(options);
        return *data_;
    }
    int Int(const std::string& sql) { return rtl::VarToInt(connection_->Query(sql).Rows[0][0]); }

    rtl::testing::ScopedDispatcher dispatcher_;
    data::stationdb::TDemoStation station_;
    std::unique_ptr<db::TSqliteDeskConnection> connection_;
    std::unique_ptr<station::TData> data_;
    core::LogLineHook previousHook_;
    bool hookSaved_ = false;
    std::vector<std::string> log_;
    bool noHighPriority_ = false;
};

TEST_F(ForecourtLoad, DemoStationBuildsEveryObjectOnOneSharedDemoDriver)
{
    station::TData& d = Load();
    EXPECT_TRUE(driverErrors_.empty());
    pumps::TForecourt& fc = d.Forecourt();
    EXPECT_EQ(fc.products.Count(), 3u);
    EXPECT_EQ(fc.products.Find(95)->GetPrice(), rtl::Currency::FromDouble(57.15));
    EXPECT_EQ(fc.products.Find(92)->ProductName, "АИ-92");
    EXPECT_EQ(fc.tanks.Count(), 3u);
    EXPECT_EQ(fc.tanks.Find(2)->InitialRemainder, 20000.0);
    EXPECT_EQ(fc.pumps.Count(), 6u);
    EXPECT_EQ(fc.fuelingPoints.Count(), 2u);

    ASSERT_EQ(d.PumpDrivers().Entries().size(), 1u);
    const auto& entry = *d.PumpDrivers().Entries()[0];
    EXPECT_EQ(entry.type, 0);
    EXPECT_EQ(entry.channel, 1) << "ComChannel 0 is channel 1";
    EXPECT_EQ(&entry.driver->Class(), &pumps::kDemoPumpDriverClass);
    ASSERT_EQ(pumps::PumpPollers().size(), 1u);
    EXPECT_EQ(pumps::PumpPollers()[0]->Controllers().size(), 6u);
    for (pumps::TPump* p : fc.pumps.Items()) {
        SCOPED_TRACE(p->ID());
        EXPECT_NE(p->Controller(), nullptr);
        EXPECT_TRUE(p->IsEnabled());
        EXPECT_EQ(p->TankNo(), p->NozzleNumber());
        EXPECT_EQ(p->FpID(), p->PhysAddress());
    }
    EXPECT_EQ(d.ForecourtSettings().calmLevelMinutes, 5);
    EXPECT_EQ(d.ForecourtSettings().restartTimeoutMs, 30000);
    EXPECT_EQ(d.ForecourtSettings().lmDataPeriodMs, 10000);
    EXPECT_TRUE(d.ForecourtSettings().someTankOfType0);
}

// A secondary workstation drives no dispenser: no driver, no poller; each
// pump gets the controller the caller makes for its number (the one that
// asks the main workstation), or none when the caller has none.
TEST_F(ForecourtLoad, SecondaryWorkstationGetsTheControllersItIsGivenAndNoDrivers)
{
    struct Case {
        const char* name;
        bool factory;
        bool givesNone;  // the factory answers no controller
    } cases[] = {
        {"controllers given", true, false},
        {"no controller made", true, true},
        {"no factory", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        data_ = std::make_unique<station::TData>(*connection_);
        std::map<int, std::unique_ptr<pumps::testing::FakeController>> made;
        station::TForecourtLoadOptions options;
        options.mainComputer = false;
        options.today = rtl::EncodeDate(2026, 12, 17);
        if (c.factory)
            options.remoteController = [&](std::int32_t pump) -> pumps::TPumpController* {
                if (c.givesNone)
                    return nullptr;
                made[pump] = std::make_unique<pumps::testing::FakeController>();
                return made[pump].get();
            };
        data_->LoadConfiguration(options);
        pumps::TForecourt& fc = data_->Forecourt();
        EXPECT_FALSE(fc.site.mainComputer);
        EXPECT_EQ(fc.pumps.Count(), 6u);
        EXPECT_TRUE(data_->PumpDrivers().Entries().empty());
        EXPECT_TRUE(pumps::PumpPollers().empty());
        EXPECT_EQ(made.size(), c.factory && !c.givesNone ? 6u : 0u);
        for (pumps::TPump* p : fc.pumps.Items()) {
            SCOPED_TRACE(p->ID());
            const auto it = made.find(p->ID());
            EXPECT_EQ(p->Controller(), it == made.end() ? nullptr : it->second.get());
        }
        data_.reset();
        TearDown();
    }
}

TEST_F(ForecourtLoad, PumpRowsDecideDriversStatesAndTanks)
{
    struct Case {
        const char* name;
        const char* setup;
        std::size_t pumps;
        std::size_t drivers;
        bool pump1Enabled;
        int pump1StatTank;  // pumpstat TankNo of pump 1 after the load
    } cases[] = {
        {"demo station", "", 6, 1, true, 1},
        {"driver 70 runs on the demo driver, sharing it", "UPDATE pumps SET Driver = 70 WHERE PumpNo = 1", 6, 1,
         true, 1},
        {"other parameters get a driver of their own", "UPDATE pumps SET DriverParams = 'mxd=50' WHERE SideNumber = 2",
         6, 2, true, 1},
        {"another channel gets a driver of its own", "UPDATE pumps SET ComChannel = 2 WHERE SideNumber = 2", 6, 2,
         true, 1},
        {"pump off line", "UPDATE pumpstat SET OnLine = 0 WHERE PumpNo = 1", 6, 1, false, 1},
        {"pump out of service", "UPDATE pumps SET IsDisabled = 1 WHERE PumpNo = 1", 6, 1, false, 1},
        {"pumpstat names another tank: the pump's own is written",
         "UPDATE pumpstat SET TankNo = 3 WHERE PumpNo = 1", 6, 1, true, 1},
        {"pumpstat names an extra tank of the pump: kept",
         "UPDATE pumpstat SET TankNo = 3 WHERE PumpNo = 1; UPDATE pumps SET ExtraTankNumbersEx = '3' WHERE PumpNo = 1",
         6, 1, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        station::TData& d = Load(c.setup);
        EXPECT_EQ(d.Forecourt().pumps.Count(), c.pumps);
        EXPECT_EQ(d.PumpDrivers().Entries().size(), c.drivers);
        for (const auto& e : d.PumpDrivers().Entries())
            EXPECT_EQ(&e->driver->Class(), &pumps::kDemoPumpDriverClass);
        pumps::TPump* p1 = d.Forecourt().pumps.Find(1);
        ASSERT_NE(p1, nullptr);
        EXPECT_EQ(p1->IsEnabled(), c.pump1Enabled);
        EXPECT_EQ(Int("SELECT TankNo FROM pumpstat WHERE PumpNo = 1"), c.pump1StatTank);
        TearDown();
    }
}

TEST_F(ForecourtLoad, DriverThatCannotOpenItsPortIsReportedAndTheOthersGoOn)
{
    station::TData& d = Load("UPDATE pumps SET Driver = 50, ComNumber = 250 WHERE SideNumber = 2");
    ASSERT_EQ(d.PumpDrivers().Entries().size(), 2u);
    ASSERT_EQ(driverErrors_.size(), 1u);
    EXPECT_EQ(driverErrors_[0].rfind("Ошибка при инициализации программы: ", 0), 0u) << driverErrors_[0];
    EXPECT_EQ(d.Forecourt().pumps.Count(), 6u);
}

// Lines on a network multiplexer of the station table, and on the older
// multiplexer's channel kind, get their ports from the load itself: no
// earlier step of the program registers either.
TEST_F(ForecourtLoad, PumpLinesOnMultiplexersGetTheirPorts)
{
    serial::FreeVexa7List();
    serial::RegisterComPort4Creator(nullptr);
    station::TData& d = Load("INSERT INTO Vexa7Devices (ID, IpAddress, RcvTimeout, ChannelNumber) VALUES "
                             "(16777218, '127.0.0.1', 120, 2), (16777219, NULL, 80, 3), (16777220, '10.0.0.5', NULL, 4);"
                             "UPDATE pumps SET Driver = 50, ComNumber = 16777218, ComChannel = 5 WHERE SideNumber = 2;"
                             "UPDATE pumps SET Driver = 18, ComNumber = 250, ComChannel = 6 WHERE SideNumber = 1");
    const core::TComChannel* onSwitch = nullptr;
    const core::TComChannel* onOlder = nullptr;
    for (const auto& e : d.PumpDrivers().Entries()) {
        if (e->type == 50)
            onSwitch = e->port.get();
        if (e->type == 18)
            onOlder = e->port.get();
    }
    const auto* net = dynamic_cast<const serial::TVexa7Port*>(onSwitch);
    ASSERT_NE(net, nullptr) << "the line on switch 2";
    EXPECT_EQ(net->Host(), "127.0.0.1");
    EXPECT_EQ(net->RcvTimeout(), 120);
    EXPECT_EQ(net->GetChannelNumber(), 5);
    EXPECT_NE(dynamic_cast<const devices::TComPort4*>(onOlder), nullptr) << "the older multiplexer's channel";

    std::string host;
    std::int32_t timeout = 0;
    EXPECT_FALSE(serial::GetVexa7Switch(16777219, host, timeout)) << "a switch without its address";
    ASSERT_TRUE(serial::GetVexa7Switch(16777220, host, timeout));
    EXPECT_EQ(host, "10.0.0.5");
    EXPECT_EQ(timeout, 50) << "no time-out stored";
    serial::FreeVexa7List();
}

TEST_F(ForecourtLoad, PollersRunRaisedWhenAControllerAsks)
{
    struct Case {
        const char* name;
        const char* setup;
        bool noprio;
        bool raised;
    } cases[] = {
        {"demo dispensers need no raise", "", false, false},
        {"a Tokheim line asks for it", "UPDATE pumps SET Driver = 30, ComNumber = 250 WHERE SideNumber = 2", false, true},
        {"noprio keeps the normal priority", "UPDATE pumps SET Driver = 30, ComNumber = 250 WHERE SideNumber = 2", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        noHighPriority_ = c.noprio;
        Load(c.setup);
        ASSERT_FALSE(pumps::PumpPollers().empty());
        for (pumps::TPumpPoller* p : pumps::PumpPollers())
            EXPECT_EQ(p->HighPriority(), c.raised);
        TearDown();
    }
}

TEST_F(ForecourtLoad, PumpWithoutItsCounterRowIsLoggedAndLeftOut)
{
    station::TData& d = Load("DELETE FROM pumpstat WHERE PumpNo = 2");
    EXPECT_EQ(d.Forecourt().pumps.Count(), 5u);
    EXPECT_EQ(d.Forecourt().pumps.Find(2), nullptr);
    EXPECT_EQ(pumps::PumpPollers()[0]->Controllers().size(), 5u);
    bool logged = false;
    for (const std::string& line : log_)
        logged = logged || line.find("APP] !!! ОШИБКА: НЕ НАЙДЕНА ЗАПИСЬ СОСТОЯНИЯ ТРК 2") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(ForecourtLoad, TankSettingsAndStationSettings)
{
    struct Case {
        const char* name;
        const char* setup;
        int switchChannel;
        int inletChannel;
        int calmMinutes;
    } cases[] = {
        {"switch and inlet channels", "UPDATE tanks SET SwitchChannelNumber = '4/7' WHERE TankNo = 1", 4, 7, 5},
        {"one switch channel", "UPDATE tanks SET SwitchChannelNumber = '4' WHERE TankNo = 1", 4, 4, 5},
        {"calm minutes 0 is 1", "UPDATE afscfg SET CbrCalmLevelMinutes = 0", 0, 0, 1},
        {"negative calm minutes is 1", "UPDATE afscfg SET CbrCalmLevelMinutes = -2", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        station::TData& d = Load(c.setup);
        pumps::TTank* t = d.Forecourt().tanks.Find(1);
        EXPECT_EQ(t->SwitchChannelNumber, c.switchChannel);
        EXPECT_EQ(t->SwitchInletChannelNumber, c.inletChannel);
        EXPECT_EQ(d.ForecourtSettings().calmLevelMinutes, c.calmMinutes);
        EXPECT_EQ(d.Forecourt().config.calmLevelMinutes, c.calmMinutes);
        TearDown();
    }
}

// The calibration points the configurator writes into ctbl are the tank's
// gauge table: a tank without points has none.
TEST_F(ForecourtLoad, TanksTakeTheirCalibrationTablesFromCtbl)
{
    station::TData& d = Load("INSERT INTO ctbl (TankNo, Level, Volume) VALUES (1, 2000, 31000);"
                             "INSERT INTO ctbl (TankNo, Level, Volume) VALUES (1, 0, 0);"
                             "INSERT INTO ctbl (TankNo, Level, Volume) VALUES (1, 1000, 14000)");
    pumps::TTank* t = d.Forecourt().tanks.Find(1);
    ASSERT_TRUE(t->HasGradTable());
    EXPECT_EQ(t->MaxVolume(), 31000.0);
    EXPECT_EQ(t->LevelToVolume(500), 7000.0) << "between the points the volume follows the line";
    EXPECT_EQ(t->LevelToVolume(1500), 22500.0);
    EXPECT_FALSE(d.Forecourt().tanks.Find(2)->HasGradTable());
    EXPECT_EQ(d.Forecourt().tanks.Find(2)->MaxVolume(), 0.0);
}

// The products table decides the order of a fuelling point's nozzles, the
// fuel type that reduces outputs to 15 degrees C and the name on receipts.
TEST_F(ForecourtLoad, ProductsComeInTheirSortOrderWithTheirFuelType)
{
    struct Case {
        const char* name;
        const char* setup;
        std::vector<int> order;  // product codes of point 1's nozzles
        std::map<int, pumps::TFuelType> fuel;
        std::string receiptName92;
    } cases[] = {
        {"the demo station", "", {92, 95, 50},
         {{92, pumps::TFuelType::FtPetrol}, {95, pumps::TFuelType::FtPetrol}, {50, pumps::TFuelType::FtDiesel}},
         "АИ-92"},
        {"sorted backwards, no fuel types, a receipt name",
         "UPDATE products SET SortOrder = 10 - SortOrder, FuelType = 0;"
         "UPDATE products SET NameForCheck = ' Бензин АИ-92 ' WHERE ProductCode = 92",
         {50, 95, 92},
         {{92, pumps::TFuelType::FtUnspecifiedOrNotApplicable}, {50, pumps::TFuelType::FtUnspecifiedOrNotApplicable}},
         "Бензин АИ-92"},
        {"diesel first", "UPDATE products SET SortOrder = 0 WHERE ProductCode = 50", {50, 92, 95}, {}, "АИ-92"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        station::TData& d = Load(c.setup);
        std::vector<int> order;
        for (pumps::TPump* p : d.Forecourt().fuelingPoints.Find(1)->EnabledPumps())
            order.push_back(p->GetProductCode());
        EXPECT_EQ(order, c.order);
        for (const auto& [code, fuel] : c.fuel)
            EXPECT_EQ(d.Forecourt().products.Find(code)->GetFuelType(), fuel) << code;
        EXPECT_EQ(d.Forecourt().products.Find(92)->GetProductNameForCheck(), c.receiptName92);
        TearDown();
    }
}

TEST_F(ForecourtLoad, OldQuantityDiscountsAreSkipped)
{
    core::EnableProgOpt(0x20000080);  // discount support
    station::TData& d = Load(
        "INSERT INTO QtyDsc (ProductCode, StartQty, StartTime, EndTime, EndDate, DiscountType, DiscountValue) "
        "VALUES (92, 20, '22:00:00', '06:00:00', '2026-12-13', 1, 1.5);"
        "INSERT INTO QtyDsc (ProductCode, StartQty, StartTime, EndTime, EndDate, DiscountType, DiscountValue) "
        "VALUES (92, 30, '22:00:00', '06:00:00', '2026-12-15', 1, 2.5);"
        "INSERT INTO pdiscounts (ProductCode, DiscountGroup, DiscountType, DiscountValue) VALUES (92, 3, 1, 0.75)");
    const auto& discounts = d.Forecourt().products.Find(92)->PropDiscounts();
    ASSERT_EQ(discounts.size(), 1u);
    EXPECT_EQ(discounts[0].threshold, 30);
    EXPECT_EQ(discounts[0].discountValue, 25000);
    EXPECT_EQ(discounts[0].startSeconds, 79200);
    EXPECT_EQ(discounts[0].endSeconds, 108000) << "a window over midnight ends the next day";
    std::uint8_t type = 0;
    std::int64_t value = 0;
    EXPECT_TRUE(d.Forecourt().products.Find(92)->FindPaymentPrice(3, type, value));
    EXPECT_EQ(value, 7500);
    EXPECT_TRUE(d.Forecourt().products.Find(95)->PropDiscounts().empty());
}

}  // namespace
