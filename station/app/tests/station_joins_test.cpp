// The services a workstation joins beyond the register and the cards: the
// plug-ins of its installation (a test plug-in in a root-owned folder),
// their shift notices and event records, the station the host table reads,
// and the front devices with the forecourt's price displays. The ordered
// exit's stops run one by one and each only once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/drivers/observable_model.h"
#include "data/events/event_enumeration.h"
#include "data/events/record_type_codes.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "devices/pumps/drivers/nirt/nirt_mp_controller.h"
#include "station/data/dispenser_power.h"
#include "devices/station/front/front_devices.h"
#include "devices/station/channels/ccd.h"
#include "devices/station/tanks/level_meter.h"
#include "devices/station/tanks/level_meter_emulator.h"
#include "platform/abi/host_callbacks_abi.h"
#include "station/app/card_manager_menu.h"
#include "station/app/card_terminal_menu.h"
#include "station/app/pump_switching.h"
#include "station/app/pump_grid.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/product_state.h"
#include "data/events/event_values.h"
#include "station/app/station_services.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/station_data.h"
#include "station/plugins/plugin_host.h"
#include "station/plugins/plugin_manager.h"
#include "station/plugins/tests/test_plugin_support.h"
#include "platform/rtl/variant_convert.h"
#include "platform/os/tests/com_table.h"
#include "platform/os/tests/pty.h"
#include "station/data/barcode_input.h"
#include "station/app/barcode_joins.h"
#include "data/events/application_records.h"
#include "data/events/event_enumeration.h"
#include "station/pumppanel/pump_view_cards.h"

namespace joins_test {

enum { kInit = 0, kEvent = 5, kRelay = 6, kFini = 7, kPeriodic = 8, kConfig = 9, kLastConfigMask = 101 };

using station::testing::PluginFunction;

int Calls(const std::string& path, int which) { return station::testing::PluginCalls(path, which); }

bool Traced(const std::string& step)
{
    for (const std::string& s : devices::FrontDeviceTrace())
        if (s == step)
            return true;
    return false;
}

// The services with the plug-ins of an installation beside the station and
// the front devices.
class StationJoins : public station::testing::ServicesFixture {
protected:
    std::string plugin;

    void Options(station::TStationServicesOptions& o) override
    {
        const station::testing::PluginFolder install("install", folder);
        plugin = install.Add("Alpha", "libAFPJoinAlpha.so");
        o.loadPlugins = true;
        o.installFolder = install.install;
        o.frontDevices = true;
        o.activePumpId = [this] { return activePump; };
    }
    std::int32_t activePump = -1;
    void Settle() { SettleRegister(); }
};

TEST_F(StationJoins, PluginsHearTheShiftAndReadTheStation)
{
    station::TRudPluginManager& plugins = station::PluginManager();
    ASSERT_TRUE(services->PluginsLoaded());
    ASSERT_EQ(plugins.Paths(), std::vector<std::string>{plugin});
    EXPECT_EQ(Calls(plugin, kInit), 1);
    EXPECT_EQ(services->EventLog().Services().plugins, &plugins) << "event records reach the plug-ins";

    // The host table reads this station: its pumps, its products.
    auto host = PluginFunction<const NrPluginHost* (*)()>(plugin, "TestHost");
    ASSERT_TRUE(host && host());
    EXPECT_EQ(host()->GetPumpCount(), static_cast<int32_t>(data->Forecourt().pumps.Count()));
    EXPECT_EQ(host()->GetProductCount(), static_cast<int32_t>(data->Forecourt().products.Items().size()));
    // The pump of the operator's active view, and the station database.
    EXPECT_EQ(host()->GetActivePumpID(), -1);
    activePump = 2;
    EXPECT_EQ(host()->GetActivePumpID(), 2);
    EXPECT_EQ(host()->StationTableExists("PUMPS"), -1) << "a true of the host table";
    EXPECT_EQ(host()->StationTableExists("no_such_table"), 0);
    const NrRecordSet* set = nullptr;
    ASSERT_EQ(host()->OpenQueryProvider(&set, "select count(*) as n from pumps"), 0);
    ASSERT_NE(set, nullptr);
    host()->FreeQueryResult(set);

    // Closing and opening a shift: the plug-ins hear the opening and see
    // the event records written meanwhile.
    const int eventsBefore = Calls(plugin, kEvent);
    data->CloseRelay();
    Settle();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();
    data->OpenRelay();
    Settle();
    ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
    EXPECT_EQ(Calls(plugin, kRelay), 1) << "PluginOpeningRelay once";
    EXPECT_GT(Calls(plugin, kEvent), eventsBefore);

    // The one-second tick calls the plug-ins' periodic function.
    const int periodic = Calls(plugin, kPeriodic);
    timers->OneSecTimerTimer(rtl::Now());
    EXPECT_EQ(Calls(plugin, kPeriodic), periodic + 1);

    // An installed configuration package's reload tells the plug-ins its
    // change mask.
    timers->ReloadTables(0x40000004);
    EXPECT_EQ(Calls(plugin, kConfig), 1);
    EXPECT_EQ(Calls(plugin, kLastConfigMask), 0x40000004);

    // The register's text report carries the plug-in's lines.
    std::vector<std::string> lines;
    data->ShiftServices().hooks->EcrReportLines("X", 32, lines);
    EXPECT_EQ(lines.size(), 2u);
}

// The main computer gives the plug-ins its front database, front.db3 in
// the station's database folder: their statements and selects run there.
TEST_F(StationJoins, PluginsReachTheMainComputersFrontDatabase)
{
    ASSERT_TRUE(services->PluginsLoaded());
    auto host = PluginFunction<const NrPluginHost* (*)()>(plugin, "TestHost");
    ASSERT_TRUE(host && host());
    const NrHostDatabase* front = nullptr;
    host()->GetFrontDbConnection(&front);
    ASSERT_NE(front, nullptr) << "the main computer holds the front database";
    EXPECT_EQ(front->Exec("create table plugin_notes (n integer)"), 0);
    EXPECT_EQ(front->Exec("insert into plugin_notes (n) values (7)"), 0);
    const NrRecordSet* set = nullptr;
    ASSERT_EQ(front->OpenQueryProvider(&set, "select n from plugin_notes"), 0);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->rowCount, 1);
    EXPECT_STREQ(set->values[0], "7");
    host()->FreeQueryResult(set);
    EXPECT_NE(front->Exec("insert into no_such_table values (1)"), 0) << "a failed statement says so";

    // The rows are in the station's front.db3, not in the station database.
    db::TSqliteDeskConnection file(station.DbFolder + "front.db3");
    EXPECT_EQ(rtl::VarToInt(file.Query("select n from plugin_notes").Rows.at(0).at(0)), 7);
    EXPECT_EQ(host()->StationTableExists("plugin_notes"), 0);
}

// A discount barcode or a strip at a pump view goes to the loaded
// plug-ins through the station's cards behind the views: the first that
// takes it gives the order's payment, discount and card number.
TEST_F(StationJoins, APumpViewsCodesAndStripsReachThePlugins)
{
    ASSERT_TRUE(services->PluginsLoaded());
    pumppanel::TDataViewCards cards(*data);
    struct Case {
        const char* name;
        bool strip;
        const char* text;
        bool taken;
        std::int32_t paymentType;
        int discountType;
        double discountValue;
        const char* cardNumber;
    } cases[] = {
        {"a code the plug-in knows", false, "111", true, -3, 2, 5, "alpha"},
        {"a code no plug-in knows", false, "999", false, 0, 1, 0, ""},
        {"a strip the plug-in knows, asked as the pump panel", true, ";123=", true, -3, 1, 0, "pump"},
        {"a strip no plug-in knows", true, ";999=", false, 0, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pumppanel::TPluginCardAnswer answer;
        const bool taken = c.strip ? cards.HandleMagneticStrip(c.text, 95, answer) : cards.HandleBarcode(c.text, 95, answer);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(answer.paymentType, c.paymentType);
        EXPECT_EQ(answer.discountType, c.discountType);
        EXPECT_DOUBLE_EQ(answer.discountValue, c.discountValue);
        EXPECT_EQ(answer.cardNumber, c.cardNumber);
        EXPECT_EQ(answer.priceLevel, -1) << "no price rule asked for";
    }
}

// The station's scanned codes and read strips as the workstation joins
// them: a strip a plug-in turns into a code is routed as that code, one it
// leaves is the active window's; a code that comes while another program is
// in front waits for the plug-ins' word (the test plug-in drops it); a
// reader's error is an exception of the event log.
// The loaded plug-ins are the forecourt's: their quantity discounts join
// an order's discounts, and a prepaid order is theirs to refuse, to book to
// an account and to give a line for its receipt before it starts.
TEST_F(StationJoins, ThePluginsDiscountAndCheckTheForecourtsOrders)
{
    ASSERT_TRUE(services->PluginsLoaded());
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_NE(fc.services.plugins, nullptr);

    pumps::TProductState* product = fc.products.Find(95);
    ASSERT_NE(product, nullptr);
    struct Case {
        const char* name;
        bool card;
        std::int64_t ml;
        std::uint8_t type;
        double value;
    } cases[] = {
        {"below the plug-in's 20 l", false, 10000, data::kDiscountNotSet, 0},
        {"20 l and more: the plug-in's 3 per litre", false, 25000, 1, 3},
        {"a card's order asks no plug-in", true, 25000, data::kDiscountNotSet, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t type = 0;
        double value = -1;
        product->CalcDiscounts(0, c.card, type, value, c.ml, rtl::Now(), rtl::Now());
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_DOUBLE_EQ(value, c.value) << c.name;
    }

    pumps::TFuelingPoint* point = fc.fuelingPoints.Items().front();
    pumps::TPump* pump = station::GridPumpOf(*point);
    ASSERT_NE(pump, nullptr);
    for (int i = 0; i < 100 && pump->GetCtlState() != pumps::psIdle; ++i)
        Turn();
    ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);

    // Above 40 l the plug-in refuses: no job.
    const int asked = Calls(plugin, 102);
    EXPECT_EQ(station::StartCashFuelling(fc, point->ID(), 50, false), "Отпуск не начат");
    EXPECT_EQ(Calls(plugin, 102), asked + 1);
    EXPECT_EQ(Calls(plugin, 103), 50000) << "the plug-in was told the ordered litres";
    EXPECT_EQ(Calls(plugin, 104), pump->ID());
    EXPECT_FALSE(pump->HasJob());

    // 2.5 l is booked to the plug-in's account with its coupon and line.
    ASSERT_EQ(station::StartCashFuelling(fc, point->ID(), 2.5, false), "") << boxes.Texts();
    EXPECT_EQ(Calls(plugin, 102), asked + 2);
    EXPECT_EQ(Calls(plugin, 103), 2500);
    ASSERT_TRUE(pump->HasJob());
    EXPECT_EQ(pump->Job.AccountId, 4242);
    EXPECT_EQ(pump->Job.CouponCount, 1);
    EXPECT_EQ(pump->Job.PluginText, "Альфа");
    pump->CancelStart();
    for (int i = 0; i < 3000 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++i) {
        Turn();
        if (i % 20 == 0)
            Settle();
    }
    Settle();

    services->UnloadPlugins();
    EXPECT_EQ(fc.services.plugins, nullptr);
}

// A discount card of the cumulative kind asks the plug-ins by product and
// card first; the extended request follows only when none answers there.
TEST_F(StationJoins, ACumulativeDiscountCardAsksThePluginsFirstFormFirst)
{
    ASSERT_TRUE(services->PluginsLoaded());
    pumppanel::TDataViewCards cards(*data);
    struct Case {
        const char* name;
        const char* card;
        std::int32_t product;
        bool answered;
        std::uint8_t type;
        double value;
    } cases[] = {
        {"the plug-in knows the card by its number", "78", 95, true, 2, 3},
        {"another product: nobody answers", "78", 92, false, 1, 0},
        {"a text that is no number asks nobody", "7X", 95, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint8_t type = 1;
        double value = 0;
        EXPECT_EQ(cards.CumulativeDiscount(c.card, c.product, rtl::Currency::FromInt(50), 1, 1, type, value),
                  c.answered);
        EXPECT_EQ(type, c.type);
        EXPECT_DOUBLE_EQ(value, c.value);
    }
}

TEST_F(StationJoins, ScannedCodesAndStripsTakeThePluginsWordAndReaderErrorsAreLogged)
{
    ASSERT_TRUE(services->PluginsLoaded());
    std::vector<std::string> routed, strips, errors;
    bool active = true;
    station::TBarcodeServices s;
    s.appActive = [&active] { return active; };
    s.route = [&routed](const std::string& code) { routed.push_back(code); };
    s.applyStrip = [&strips](const std::string& text) { strips.push_back(text); };
    s.showError = [&errors](const std::string& text) { errors.push_back(text); };
    station::JoinBarcodeServices(s, *services, nullptr, nullptr);
    station::TBarcodeInput input(s);

    struct Case {
        const char* name;
        bool strip;
        bool active;
        const char* text;
        std::vector<std::string> routed, strips;
    } cases[] = {
        {"a strip the plug-in transforms is a code", true, true, ";555=", {";777="}, {}},
        {"a strip it leaves goes to the window", true, true, ";999=", {}, {";999="}},
        {"a code in front is routed", false, true, "4600000000001", {"4600000000001"}, {}},
        {"a code in the background is the plug-in's to drop", false, false, "4600000000001", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        routed.clear();
        strips.clear();
        active = c.active;
        if (c.strip)
            input.HandleMagneticStrip(c.text);
        else
            input.HandleBarcode(c.text);
        EXPECT_EQ(routed, c.routed);
        EXPECT_EQ(strips, c.strips);
    }

    input.ShowMagneticCardError("нет ответа");
    ASSERT_EQ(errors.size(), 1u);
    auto records = services->EventLog().Enumeration();
    ASSERT_TRUE(records);
    int logged = 0;
    while (auto rec = records->Next())
        if (auto* e = dynamic_cast<data::TApplicationExceptionRec*>(rec.get()))
            logged += e->msg == "MagneticCardReader: нет ответа";
    EXPECT_EQ(logged, 1);
}

TEST_F(StationJoins, FrontDevicesJoinedAndEveryStopRunsOnce)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_TRUE(services->FrontDevicesStarted());
    EXPECT_EQ(fc.services.priceDisplays, &devices::FrontDevices().priceDisplays);
    EXPECT_TRUE(Traced("price displays")) << "the main computer starts its price displays";
    EXPECT_EQ(boxes.Texts(), "") << "a station without display tables starts without errors";

    // The ordered exit's stops, one at a time.
    services->UnloadPlugins();
    EXPECT_FALSE(services->PluginsLoaded());
    EXPECT_FALSE(station::PluginManager().Loaded());
    EXPECT_EQ(services->EventLog().Services().plugins, nullptr);
    EXPECT_EQ(Calls(plugin, kFini), 1);
    services->StopRegister();
    EXPECT_EQ(fc.services.fiscal, nullptr) << "no sale reaches a stopping register";
    EXPECT_TRUE(services->WaitRegister(10000));
    EXPECT_EQ(services->Ecr(), nullptr);
    services->ShutdownCards();
    EXPECT_EQ(fc.services.cards, nullptr);
    services->StopFrontDevices();
    EXPECT_FALSE(services->FrontDevicesStarted());
    EXPECT_EQ(fc.services.priceDisplays, nullptr);
    EXPECT_TRUE(Traced("stop price displays"));

    services->End();
    EXPECT_EQ(Calls(plugin, kFini), 1) << "unloaded once";
    EXPECT_EQ(fc.services.eventLog, nullptr);
}

// A command of terminal 7, which has no worker here.
station::TCardCommand Command(int code)
{
    station::TCardCommand c;
    c.terminal = 7;
    c.code = code;
    return c;
}

// The card manager answers the card terminal submenu: no terminals here;
// a terminal command is checked against the shift and the terminal first.
TEST_F(StationJoins, CardManagerAnswersTheTerminalMenu)
{
    auto* menu = dynamic_cast<station::TCardManagerMenu*>(&station::CardTerminalMenu());
    ASSERT_TRUE(menu) << "the services registered the manager's menu";
    EXPECT_TRUE(menu->Terminals().empty()) << "the demo station has no card terminals";

    data->CloseRelay();
    Settle();
    ASSERT_FALSE(data->IsRelayInProgress());
    boxes.Clear();
    menu->Run(Command(station::cardcmd::kOpenShift));
    EXPECT_NE(boxes.Texts().find("Нельзя открыть смену на терминале, так как в программе не открыта смена"),
              std::string::npos)
        << boxes.Texts();
    EXPECT_EQ(menu->Pending(), 0u);

    data->OpenRelay();
    Settle();
    ASSERT_TRUE(data->IsRelayInProgress());
    boxes.Clear();
    menu->Run(Command(station::cardcmd::kCloseShift));
    EXPECT_NE(boxes.Texts().find("Терминал с кодом 7 не проинициализирован"), std::string::npos) << boxes.Texts();
    EXPECT_EQ(menu->Pending(), 0u) << "nothing queued for a terminal without a worker";
    menu->Run(Command(station::cardcmd::kCardInfo));
    EXPECT_EQ(menu->Pending(), 0u) << "commands without their windows are not run";

    services->End();
    EXPECT_NE(&station::CardTerminalMenu(), static_cast<station::ICardTerminalMenu*>(menu)) << "taken back";
}

}  // namespace joins_test

namespace joins_test {

// Pump on/off on a started station: only the changed pumps switch, each
// with its pumpstat row and a connection record; the fuelling points and
// the terminals hear of it; the same choice again changes nothing.
TEST_F(StationJoins, PumpOnOffSwitchesOnlyWhatChanged)
{
    pumps::TForecourt& fc = data->Forecourt();
    std::set<std::int32_t> all;
    for (pumps::TPump* pump : fc.pumps.Items())
        all.insert(pump->ID());
    ASSERT_GT(all.size(), 1u);
    const std::int32_t off = *all.rbegin();
    std::set<std::int32_t> chosen = all;
    chosen.erase(off);
    int notices = 0, terminals = 0;
    core::TDependent listener;
    listener.OnUpdate = [&notices](core::TDependent*, void*) { ++notices; };
    listener.SetModel(&evts->FuelingPointsChanged);
    station::TPumpSwitchHooks hooks;
    hooks.notifyTerminals = [&terminals] { ++terminals; };
    auto online = [this](std::int32_t id) {
        return rtl::VarToInt(
            connection->Query("SELECT \"OnLine\" FROM \"pumpstat\" WHERE \"PumpNo\" = ?", {rtl::Variant(id)})
                .Rows.at(0)
                .at(0));
    };
    auto records = [this] {
        int n = 0;
        auto e = services->EventLog().Enumeration();
        while (auto rec = e->Next())
            n += rec->RecType() == static_cast<int>(data::RecordType::PumpConnectionChange);
        return n;
    };
    const int before = records();

    const auto switched = station::ApplyPumpOnOff(*data, chosen, hooks);
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0].id, off);
    EXPECT_FALSE(fc.pumps.Find(off)->IsEnabled());
    EXPECT_EQ(online(off), 0);
    EXPECT_EQ(online(*all.begin()), 1) << "the others untouched";
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(terminals, 1);

    EXPECT_TRUE(station::ApplyPumpOnOff(*data, chosen, hooks).empty()) << "the same choice";
    EXPECT_EQ(records(), before + 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(terminals, 1);

    EXPECT_EQ(station::ApplyPumpOnOff(*data, all, hooks).size(), 1u);
    EXPECT_TRUE(fc.pumps.Find(off)->IsEnabled());
    EXPECT_EQ(online(off), 1);

    // With the link server running the other workstations are told as
    // well; this one's terminals still are.
    struct TServer final : station::IStationLinkNotices {
        int told = 0;
        bool ServerRunning() override { return true; }
        void PumpsSwitchedToClients() override { ++told; }
    } server;
    station::IStationLinkNotices* previousLink = data->Notices().link;
    data->Notices().link = &server;
    EXPECT_EQ(station::ApplyPumpOnOff(*data, chosen, hooks).size(), 1u);
    EXPECT_TRUE(station::ApplyPumpOnOff(*data, chosen, hooks).empty());
    data->Notices().link = previousLink;
    EXPECT_EQ(server.told, 1);
    EXPECT_EQ(terminals, 3);
}

}  // namespace joins_test

namespace joins_test {

// The check timer the window side switches.
class TRecordingCheckTimer final : public devices::ILevelMeterCheckTimer {
public:
    void SetEnabled(bool on) override { switches.push_back(on); }
    std::vector<bool> switches;
};

// A station whose first tank has a level meter: the front devices' start
// gives it its channel, its gauge and the level meter thread.
class StationLevelMeters : public station::testing::ServicesFixture {
protected:
    TRecordingCheckTimer checkTimer;
    void Options(station::TStationServicesOptions& o) override
    {
        o.frontDevices = true;
        devices::SetLevelMeterCheckTimer(&checkTimer);
    }
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE tanks SET TankType = 0, LmType = 5, LmComNumber = 0, LmChannelNo = NULL WHERE TankNo = 1");
        c.Exec("UPDATE tanks SET TankType = 0, LmType = 0 WHERE TankNo = 2");
        c.Exec("UPDATE tanks SET TankType = 1, LmType = 5 WHERE TankNo = 3");
    }
    void TearDown() override
    {
        ServicesFixture::TearDown();
        devices::SetLevelMeterCheckTimer(nullptr);
    }
};

TEST_F(StationLevelMeters, TheFrontDevicesStartGivesTheTankItsGaugeAndTheStopTakesItBack)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_TRUE(services->FrontDevicesStarted());
    EXPECT_EQ(boxes.Texts(), "");
    pumps::TTank* metered = fc.tanks.Find(1);
    ASSERT_NE(metered, nullptr);
    EXPECT_TRUE(metered->HasGauge());
    EXPECT_FALSE(fc.tanks.Find(2)->HasGauge()) << "no level meter type";
    EXPECT_FALSE(fc.tanks.Find(3)->HasGauge()) << "a tank of another type";
    ASSERT_NE(devices::LmChannelMap(), nullptr);
    devices::TLmChannel* channel = devices::LmChannelMap()->Find(1);
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsLocal()) << "the main computer measures";
    EXPECT_EQ(devices::LmChannelMap()->Count(), 1);
    EXPECT_NE(devices::TLmThread::Current(), nullptr);
    EXPECT_EQ(checkTimer.switches, std::vector<bool>{true});

    // The emulator's row of the tank's channel answers 1000 mm; the level
    // is stable after four equal readings and the tank reads it.
    for (int i = 0; i < 4; ++i)
        channel->Poll();
    double level = 0;
    ASSERT_TRUE(metered->GetGaugeLevel(level));
    EXPECT_DOUBLE_EQ(level, 1000);
    timers->LmCheckTimerTimer();

    services->StopFrontDevices();
    EXPECT_FALSE(metered->HasGauge());
    EXPECT_EQ(fc.services.gauges, nullptr);
    EXPECT_EQ(devices::TLmThread::Current(), nullptr);
    EXPECT_EQ(devices::LmChannelMap(), nullptr);
    EXPECT_EQ(checkTimer.switches, (std::vector<bool>{true, false}));
}

// A tank asks its gauge for a fresh reading when the gauge is attached and
// before it reads it for a start or a delivery: the workstation's gauge
// polls the channel at once through the level meter thread, so the tank
// sees what the meter shows now, not the thread's last cycle.
TEST_F(StationLevelMeters, ATanksRefreshReadsTheLevelMeterAtOnce)
{
    pumps::TTank* metered = data->Forecourt().tanks.Find(1);
    ASSERT_NE(metered, nullptr);
    ASSERT_NE(devices::TLmThread::Current(), nullptr);
    auto* channel = dynamic_cast<devices::TLmChannelLocal*>(devices::LmChannelMap()->Find(1));
    ASSERT_NE(channel, nullptr);
    EXPECT_FLOAT_EQ(channel->RawLevel(), 1000) << "attaching the gauge read the meter";

    devices::TLevelMeterEmulatorData* meter = devices::TLevelMeterEmulatorData::Shared();
    ASSERT_NE(meter, nullptr);
    meter->Tick([] { return 0.5; });  // the display shows the row, the level unmoved
    meter->EditCurrent("Level", "1500");
    metered->ProcessGaugeData(true);
    EXPECT_FLOAT_EQ(channel->RawLevel(), 1500) << "the refresh read the meter's new level";
    double level = 0;
    EXPECT_FALSE(metered->GetGaugeLevel(level)) << "one reading makes no stable level";
    for (int i = 0; i < 3; ++i)
        metered->ProcessGaugeData(true);
    ASSERT_TRUE(metered->GetGaugeLevel(level)) << "four readings within the delta are stable";
    EXPECT_DOUBLE_EQ(level, 1500);

    // The check timer's pass asks for no refresh: the reading stays.
    meter->EditCurrent("Level", "1600");
    metered->ProcessGaugeData(false);
    EXPECT_FLOAT_EQ(channel->RawLevel(), 1500);
}

// A valve unit whose inlet inputs report what its switch outputs were told
// once it is polled: output 4 switches tank 3's inlet valve, input 7
// reports it. It notes which thread polled it.
class TValveUnit final : public devices::ICcdDriver {
public:
    void Init(std::int32_t) override {}
    void Poll() override
    {
        inlet7 = on4 ? 2 : 1;
        if (std::this_thread::get_id() == mainThread)
            ++mainThreadPolls;
    }
    bool HasPendingWork() override { return false; }
    std::uint8_t State(std::int32_t output) override { return output == 4 && on4 ? devices::kCcdOn : devices::kCcdOff; }
    void SetChannel(std::int32_t output, bool on) override
    {
        switches.push_back({output, on});
        if (output == 4)
            on4 = on;
    }
    std::string Error(std::int32_t) override { return {}; }
    std::uint8_t InletStatus(std::int32_t output) override { return output == 7 ? inlet7.load() : 0; }

    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<bool> on4{false};
    std::atomic<std::uint8_t> inlet7{0};
    std::atomic<int> mainThreadPolls{0};
    std::vector<std::pair<std::int32_t, bool>> switches;
};

// The main computer's forecourt channel controller switches the tanks'
// inlet valves: the front devices' start gives it to the forecourt, and a
// pump switched onto an empty tank opens the valve and reads the unit at
// once to see it open.
class StationValves : public station::testing::ServicesFixture {
protected:
    TValveUnit* unit = nullptr;
    devices::CcdDriverFactory previous;
    void Options(station::TStationServicesOptions& o) override
    {
        o.frontDevices = true;
        previous = devices::SetCcdDriverFactory(
            [this](std::int32_t, core::TComPort&, const std::string&, std::int32_t) -> std::unique_ptr<devices::ICcdDriver> {
                auto made = std::make_unique<TValveUnit>();
                unit = made.get();
                return made;
            });
    }
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE afscfg SET CCDType = 1, CCDPort = 5, CCDChannel = 0, CCDParams = ''");
        // Tank 3 has no pump yet; its valve is switched by output 4. It
        // holds tank 2's product, so a switch between them sends no price.
        c.Exec("UPDATE tanks SET ProductCode = (SELECT ProductCode FROM tanks WHERE TankNo = 2) WHERE TankNo = 3");
        c.Exec("UPDATE pumps SET TankNo = 2 WHERE TankNo = 3");
        c.Exec("UPDATE pumpstat SET TankNo = 2 WHERE TankNo = 3");
        c.Exec("UPDATE tanks SET SwitchChannelNumber = '4/7' WHERE TankNo = 3");
    }
    void TearDown() override
    {
        ServicesFixture::TearDown();
        devices::SetCcdDriverFactory(previous);
    }
};

TEST_F(StationValves, APumpSwitchedOntoAnEmptyTankOpensItsInletValve)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_NE(fc.services.valves, nullptr) << "the forecourt controller reaches the tanks";
    ASSERT_NE(unit, nullptr);
    pumps::TTank* tank = fc.tanks.Find(3);
    ASSERT_NE(tank, nullptr);
    EXPECT_EQ(tank->SwitchChannelNumber, 4);
    EXPECT_EQ(tank->SwitchInletChannelNumber, 7);
    EXPECT_EQ(devices::FrontDevices().forecourtController->Channels(), std::vector<std::int32_t>{4})
        << "the switch channel is registered";
    pumps::TPump* pump = nullptr;
    for (pumps::TPump* p : fc.pumps.Items())
        if (p->TankNo() == 2 && !pump)
            pump = p;
    ASSERT_NE(pump, nullptr);

    pump->SwitchTank(3);
    EXPECT_EQ(pump->TankNo(), 3);
    EXPECT_EQ(boxes.Texts(), "");
    EXPECT_EQ(unit->switches, (std::vector<std::pair<std::int32_t, bool>>{{4, true}}));
    EXPECT_EQ(unit->inlet7, 2);
    EXPECT_GE(unit->mainThreadPolls, 1) << "the switch read the unit at once";

    // The last pump leaving closes it again.
    const int polls = unit->mainThreadPolls;
    pump->SwitchTank(2);
    EXPECT_EQ(pump->TankNo(), 2);
    EXPECT_EQ(boxes.Texts(), "");
    EXPECT_EQ(unit->switches, (std::vector<std::pair<std::int32_t, bool>>{{4, true}, {4, false}}));
    EXPECT_EQ(unit->inlet7, 1);
    EXPECT_GT(unit->mainThreadPolls, polls);

    services->StopFrontDevices();
    EXPECT_EQ(fc.services.valves, nullptr);
}

// The operator's lines of the pump views, as the job notices get them.
class TRecordingNotices final : public pumps::IJobNotices {
public:
    void OperatorNotice(pumps::TPump& pump, const std::string& text) override
    {
        lines.push_back(std::to_string(pump.ID()) + " " + text);
    }
    std::vector<std::string> lines;
};

TEST(DispenserPower, TheTextNamesWhatChanged)
{
    struct Case {
        const char* name;
        station::TDispenserPowerState before, after;
        const char* text;
    } cases[] = {
        {"first report", {0, 0}, {3, 3}, "ТРК №2: электропитание вкл, батарея вкл"},
        {"mains lost", {3, 3}, {2, 3}, "ТРК №2: электропитание выкл"},
        {"battery off", {2, 3}, {2, 2}, "ТРК №2: батарея выкл"},
        {"link lost", {2, 2}, {1, 1}, "ТРК №2: электропитание нет связи, батарея нет связи"},
        {"nothing changed", {3, 2}, {3, 2}, ""},
        {"unknown values tell nothing", {3, 3}, {0, 7}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(station::DispenserPowerText(2, c.before, c.after), c.text) << c.name;
}

// The second dispenser is the maker's multi-nozzle one with its power
// watched; its line cannot be opened, so its nozzles lose the link: the
// station's event log and the operator hear it once for the dispenser.
class DispenserPowerWatch : public station::testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE pumps SET Driver = 36, DriverParams = 'pws:1', ComNumber = 250 WHERE SideNumber = 2");
    }
    std::vector<std::string> InfoRecords()
    {
        std::vector<std::string> texts;
        auto records = services->EventLog().Enumeration();
        while (auto rec = records->Next())
            if (auto* info = dynamic_cast<data::TApplicationInfoRec*>(rec.get()))
                texts.push_back(info->msg);
        return texts;
    }
};

TEST_F(DispenserPowerWatch, ALostLinkIsToldOnceForTheDispenser)
{
    pumps::TForecourt& fc = data->Forecourt();
    TRecordingNotices notices;
    pumps::IJobNotices* previous = fc.services.notices;
    fc.services.notices = &notices;
    std::vector<pumps::nirt::TNirtMPPumpController*> nozzles;
    for (pumps::TPump* pump : fc.pumps.Items())
        if (pump->FpID() == 2)
            if (auto* mp = dynamic_cast<pumps::nirt::TNirtMPPumpController*>(pump->Controller()))
                nozzles.push_back(mp);
    ASSERT_EQ(nozzles.size(), 3u) << "the second dispenser's nozzles run the multi-nozzle controller";
    for (pumps::nirt::TNirtMPPumpController* mp : nozzles) {
        EXPECT_TRUE(mp->PowerWatch);
        EXPECT_TRUE(mp->OnPowerChange) << "the station listens";
        // The poller's own step when the line does not answer.
        mp->NoteLinkLost();
    }
    dispatcher.ProcessPending();
    fc.services.notices = previous;

    const std::string told = "ТРК №2: электропитание нет связи, батарея нет связи";
    const std::vector<std::string> records = InfoRecords();
    EXPECT_EQ(std::count(records.begin(), records.end(), told), 1) << "one record for the dispenser";
    ASSERT_EQ(notices.lines.size(), 1u);
    EXPECT_EQ(notices.lines[0].substr(notices.lines[0].find(' ') + 1), told);
}

// The workstation's serial barcode reader on a pseudo-terminal named as
// its COM port: started with the front devices, its codes reach the
// workstation's barcode input and its routing on the main thread.
constexpr int kReaderCom = 41;  // COM42

class SerialBarcodeReader : public station::testing::ServicesFixture {
protected:
    os::testing::Pty reader;
    std::unique_ptr<os::testing::ComTable> com;
    // Where the reader's port points; empty: at the pseudo-terminal.
    std::string device;

    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        com = std::make_unique<os::testing::ComTable>(
            std::string("sbcr_") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), kReaderCom,
            device.empty() ? reader.SlavePath() : device);
        c.Exec("UPDATE \"Devices\" SET \"SBCRPort\" = " + std::to_string(kReaderCom) +
               ", \"SBCRChannel\" = 0, \"SBCRParams\" = '' WHERE \"WSID\" = 0");
    }
    void Options(station::TStationServicesOptions& o) override { o.frontDevices = true; }
    void TearDown() override
    {
        ServicesFixture::TearDown();
        com.reset();
    }
};

TEST_F(SerialBarcodeReader, CodesFromThePortReachTheWorkstationsRouting)
{
    ASSERT_TRUE(services->FrontDevicesStarted());
    EXPECT_TRUE(Traced("barcode reader"));
    ASSERT_TRUE(services->BarcodeReaderRunning()) << boxes.Texts();
    EXPECT_EQ(boxes.Texts(), "");

    std::vector<std::string> routed;
    station::TBarcodeServices barcodeServices;
    barcodeServices.route = [&routed](const std::string& code) { routed.push_back(code); };
    station::TBarcodeInput input(barcodeServices);
    services->SetBarcodeInput(&input);
    struct Case {
        const char* name;
        std::vector<std::string> sent;  // as the device sends it, piece by piece
        const char* code;
    } cases[] = {
        {"a code ended by CR", {"4607001234567\r"}, "4607001234567"},
        {"a code in two pieces ended by LF", {"12345", "678\n"}, "12345678"},
        {"CR LF after a code", {"2900000123456\r\n"}, "2900000123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        routed.clear();
        for (const std::string& piece : c.sent) reader.Send(piece);
        ASSERT_TRUE(dispatcher.WaitUntil([&] { return !routed.empty(); }, 20000)) << "the code arrived";
        dispatcher.ProcessPending();
        EXPECT_EQ(routed, std::vector<std::string>{c.code});
    }
    services->SetBarcodeInput(nullptr);

    // The ordered exit stops the reader with the front devices.
    services->StopFrontDevices();
    EXPECT_FALSE(services->BarcodeReaderRunning());
    EXPECT_TRUE(Traced("stop barcode reader"));
}

// A port that cannot be opened: the operator is told, the workstation starts
// without the reader and its other devices come up.
class SerialBarcodeReaderMissing : public SerialBarcodeReader {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        device = folder + "no-such-tty";
        SerialBarcodeReader::PrepareStation(c);
    }
};

TEST_F(SerialBarcodeReaderMissing, AFailedPortIsReportedAndTheRestStarts)
{
    ASSERT_TRUE(services->FrontDevicesStarted());
    EXPECT_FALSE(services->BarcodeReaderRunning());
    EXPECT_NE(boxes.Texts().find("Ошибка: Ошибка инициализации считывателя штрих-кода: "), std::string::npos)
        << boxes.Texts();
    EXPECT_TRUE(Traced("price displays")) << "the later steps ran";
}

}  // namespace joins_test
