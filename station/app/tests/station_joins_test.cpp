// The services a workstation joins beyond the register and the cards: the
// plug-ins of its installation (a test plug-in in a root-owned folder),
// their shift notices and event records, the station the host table reads,
// and the front devices with the forecourt's price displays. The ordered
// exit's stops run one by one and each only once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/front/front_devices.h"
#include "platform/abi/host_callbacks_abi.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/app/card_manager_menu.h"
#include "station/app/card_terminal_menu.h"
#include "station/app/station_services.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/plugins/plugin_host.h"
#include "station/plugins/plugin_manager.h"

namespace joins_test {

namespace fs = std::filesystem;

enum { kInit = 0, kEvent = 5, kRelay = 6, kFini = 7 };

class TYesShiftDialogs final : public station::IShiftDialogs {
public:
    bool NewShift() override { return true; }
    bool CloseShift() override { return true; }
    int EcrClockChoice(const std::string&, bool) override { return 0; }
};

template <class Fn>
Fn PluginFunction(const std::string& path, const char* name)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

int Calls(const std::string& path, int which)
{
    auto fn = PluginFunction<int32_t (*)(int32_t)>(path, "TestPluginCalls");
    return fn ? fn(which) : -1;
}

bool Traced(const std::string& step)
{
    for (const std::string& s : devices::FrontDeviceTrace())
        if (s == step)
            return true;
    return false;
}

// Every box noted; yes to a question, else the headless answer.
class TNotedBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        texts += r.caption + ": " + r.message + "\n";
        if (!r.buttons.empty() && r.buttons.front() == core::kCaptionYes)
            return 1;
        return inner_.ShowMessage(r);
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked) override
    {
        return inner_.InputQuery(caption, prompt, value, masked);
    }
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override { return inner_.BrowseForFolder(request); }
    std::string texts;

private:
    core::HeadlessDialogService inner_;
};

class StationJoins : public ::testing::Test {
protected:
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    TNotedBoxes boxes;
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = nullptr;
    TYesShiftDialogs shiftDialogs;
    data::stationdb::TDemoStation station;
    std::string plugin;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<station::TData> data;
    std::unique_ptr<station::TStationServices> services;

    void SetUp() override
    {
        core::SetDialogService(&boxes);
        previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const std::string folder =
            os::testutil::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        station = data::stationdb::BuildDemoStation(folder, options);
        // The installation's plug-in: the folder and the file writable by
        // their owner only, as the manager demands.
        const std::string install = folder + "install";
        fs::create_directories(install + "/plugins");
        chmod(install.c_str(), 0755);
        chmod((install + "/plugins").c_str(), 0755);
        plugin = install + "/plugins/libAFPJoinAlpha.so";
        fs::copy_file(std::string(NR_TEST_PLUGIN_DIR) + "/test_plugin_Alpha.so", plugin,
                      fs::copy_options::overwrite_existing);
        chmod(plugin.c_str(), 0755);

        evts = std::make_unique<station::TEvts>();
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        data = std::make_unique<station::TData>(*connection);
        data->ShiftServices().dialogs = &shiftDialogs;
        station::testing::StartDemoData(*data);
        station::TStationServicesOptions o;
        o.dataDir = station.StationFolder + "data/";
        o.dbDir = station.DbFolder;
        o.loadPlugins = true;
        o.installFolder = install;
        o.frontDevices = true;
        services = std::make_unique<station::TStationServices>(*data, *connection, o);
        services->Start();
        station::testing::PostFirstPumpActivations(data->Forecourt());
        for (int i = 0; i < 5; ++i) Turn();
    }
    void TearDown() override
    {
        services.reset();
        station::testing::DetachPollers();
        data.reset();
        connection.reset();
        evts.reset();
        rtl::SetUiDispatcher(previousDispatcher);
        core::SetDialogService(nullptr);
    }
    // The pollers, 100 ms of the fake clock and the posted calls.
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers())
            poller->RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        dispatcher.ProcessPending();
    }
    void Settle()
    {
        if (devices::TEcr* ecr = services->Ecr())
            dispatcher.WaitUntil([&] { return ecr->IsIdle(); }, 20000);
        dispatcher.ProcessPending();
    }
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

    // Closing and opening a shift: the plug-ins hear the opening and see
    // the event records written meanwhile.
    const int eventsBefore = Calls(plugin, kEvent);
    data->CloseRelay();
    Settle();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.texts;
    data->OpenRelay();
    Settle();
    ASSERT_TRUE(data->IsRelayInProgress()) << boxes.texts;
    EXPECT_EQ(Calls(plugin, kRelay), 1) << "PluginOpeningRelay once";
    EXPECT_GT(Calls(plugin, kEvent), eventsBefore);

    // The register's text report carries the plug-in's lines.
    std::vector<std::string> lines;
    data->ShiftServices().hooks->EcrReportLines("X", 32, lines);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(StationJoins, FrontDevicesJoinedAndEveryStopRunsOnce)
{
    pumps::TForecourt& fc = data->Forecourt();
    ASSERT_TRUE(services->FrontDevicesStarted());
    EXPECT_EQ(fc.services.priceDisplays, &devices::FrontDevices().priceDisplays);
    EXPECT_TRUE(Traced("price displays")) << "the main computer starts its price displays";
    EXPECT_EQ(boxes.texts, "") << "a station without display tables starts without errors";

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
    boxes.texts.clear();
    menu->Run(Command(station::cardcmd::kOpenShift));
    EXPECT_NE(boxes.texts.find("Нельзя открыть смену на терминале, так как в программе не открыта смена"),
              std::string::npos)
        << boxes.texts;
    EXPECT_EQ(menu->Pending(), 0u);

    data->OpenRelay();
    Settle();
    ASSERT_TRUE(data->IsRelayInProgress());
    boxes.texts.clear();
    menu->Run(Command(station::cardcmd::kCloseShift));
    EXPECT_NE(boxes.texts.find("Терминал с кодом 7 не проинициализирован"), std::string::npos) << boxes.texts;
    EXPECT_EQ(menu->Pending(), 0u) << "nothing queued for a terminal without a worker";
    menu->Run(Command(station::cardcmd::kCardInfo));
    EXPECT_EQ(menu->Pending(), 0u) << "commands without their windows are not run";

    services->End();
    EXPECT_NE(&station::CardTerminalMenu(), static_cast<station::ICardTerminalMenu*>(menu)) << "taken back";
}

}  // namespace joins_test
