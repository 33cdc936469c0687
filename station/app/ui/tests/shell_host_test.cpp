// The workstation's exit and power notices as the program joins them to
// the station: the main workstation with its link server and a secondary
// workstation (POS1) connected to it over loopback. The exit is refused
// while POS1 is connected and new connections are let in again; a running
// fuel incoming, a shop sale being finished and a busy pump refuse it too;
// a power alarm writes its record and orders POS1 down with its reason.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/application_records.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "station/app/menu_registry.h"
#include "station/app/rud_app.h"
#include "station/app/station_link_host.h"
#include "station/app/tests/services_test_support.h"
#include "station/app/ui/app_timers.h"
#include "station/app/ui/shell_host.h"
#include "station/link/link_client.h"
#include "station/logistics/ui/fuel_incoming_form.h"
#include "station/ui/main_form.h"

namespace shell_host_test {

using namespace station;

// Every box noted as "caption: text"; a question gets the test's answer.
class TAnsweredBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(r.caption + ": " + r.message);
        if (!r.buttons.empty() && r.buttons.front() == core::kCaptionYes)
            return yes ? 1 : 2;
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> Shown()
    {
        std::lock_guard lock(mutex_);
        return shown_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        shown_.clear();
    }
    bool yes = false;

private:
    std::mutex mutex_;
    std::vector<std::string> shown_;
};

// What POS1 hears from the main workstation.
class TPos1Window final : public IClientLinkHandlers {
public:
    rtl::UiDispatcher* wake = nullptr;
    void ShutdownWorkstation(bool flag, const std::string& text) override
    {
        {
            std::lock_guard lock(mutex_);
            orders_.push_back(std::string(flag ? "emergency: " : "exit: ") + text);
        }
        if (wake)
            wake->Wake();
    }
    std::vector<std::string> Orders()
    {
        std::lock_guard lock(mutex_);
        return orders_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> orders_;
};

bool Serve(rtl::UiDispatcher& d, const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i)
        if (d.WaitUntil(done, 20))
            return true;
    return false;
}

// The boxes end a text with a full stop.
bool Same(const std::string& shown, const std::string& text) { return shown == text || shown == text + "."; }

const std::string kKey(32, 'K');

class ShellHostOfTheMain : public station::testing::ServicesFixture {
protected:
    TAnsweredBoxes answers;
    std::unique_ptr<TRudApp> app;
    std::unique_ptr<station::ui::TMainForm> form;
    std::unique_ptr<station::ui::TAppTimerHost> timerHost;
    std::unique_ptr<station::ui::TShellHost> shell;
    std::unique_ptr<TStationLinkHost> link;
    std::uint16_t port = 0;
    TPos1Window pos1Window;
    std::unique_ptr<TRudClient> pos1;

    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)", {});
    }
    void SetUp() override
    {
        ServicesFixture::SetUp();
        core::SetDialogService(&answers);
        app = std::make_unique<TRudApp>(*data, *timers, TAppHooks{});
        app->Initialise({});
        form = std::make_unique<station::ui::TMainForm>(*app);
        timerHost = std::make_unique<station::ui::TAppTimerHost>();
        timerHost->Bind(*app);
        shell = std::make_unique<station::ui::TShellHost>(*app, *data, *form, *timerHost);
        TRudServerSettings s;
        s.BindAddress = "127.0.0.1";
        s.Key = kKey;
        s.Workstations = {{1, "POS1", 0}};
        s.AnswerPort = [this](std::uint8_t, std::uint8_t) { return pos1->AnswerPort(); };
        link = std::make_unique<TStationLinkHost>(s, TNetworkHandlerPorts{}, dispatcher, &data->Forecourt());
        port = link->Start(data->Notices(), services->EventLog().Services());
        TShellStationParts parts;
        parts.eventLog = &services->EventLog();
        parts.link = link.get();
        shell->JoinStation(parts);
        pos1Window.wake = &dispatcher;
    }
    void TearDown() override
    {
        DisconnectPos1();
        shell->JoinStation({});
        link->Stop();
        shell.reset();
        timerHost.reset();
        form.reset();
        app.reset();
        link.reset();
        ServicesFixture::TearDown();
    }
    // POS1 joins the station as the secondary program does; false when the
    // main workstation did not take it.
    bool ConnectPos1()
    {
        TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = port;
        c.AnswerBindAddress = "127.0.0.1";
        c.Key = kKey;
        c.Wsid = 1;
        c.ConnectMs = 5000;
        pos1 = std::make_unique<TRudClient>(c, pos1Window, dispatcher);
        auto connected = std::async(std::launch::async, [this]() -> int {
            int wsid = -1;
            try {
                wsid = pos1->ConnectToMainComputer();
            } catch (const std::exception&) {
            }
            dispatcher.Wake();
            return wsid;
        });
        if (!Serve(dispatcher, [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
            return false;
        if (connected.get() != 1)
            return false;
        pos1->NotifyReady();
        return Serve(dispatcher, [this] { return link->Server().IsWorkstationConnected(1); });
    }
    void DisconnectPos1()
    {
        if (!pos1)
            return;
        pos1->Disconnect();
        pos1.reset();
        Serve(dispatcher, [this] { return link->Server().AnswerThreadCount() == 0; });
    }
    bool Shown(const std::string& box)
    {
        const auto shown = answers.Shown();
        return std::any_of(shown.begin(), shown.end(), [&box](const std::string& s) { return Same(s, box); });
    }
};

constexpr const char* kQuestion = "Подтвердите: Вы действительно хотите выйти из программы?";

TEST_F(ShellHostOfTheMain, TheExitWaitsUntilPos1HasLeftAndLetsItInAgain)
{
    ASSERT_TRUE(ConnectPos1());
    answers.yes = false;
    ASSERT_TRUE(MenuRegistry().Click(menu::kExit));
    EXPECT_TRUE(Shown("Предупреждение: Сначала нужно выйти из программы на дополнительных рабочих местах"));
    EXPECT_FALSE(Shown(kQuestion)) << "refused before any question";
    EXPECT_FALSE(shell->Exit().Terminating());
    EXPECT_TRUE(pos1Window.Orders().empty()) << "POS1 keeps its main workstation";

    // The refused exit lets workstations in again: POS1 comes back.
    DisconnectPos1();
    ASSERT_TRUE(ConnectPos1()) << "connections are allowed again after the refusal";

    // Once POS1 has left, the exit asks its question (answered No here).
    DisconnectPos1();
    answers.Clear();
    ASSERT_TRUE(MenuRegistry().Click(menu::kExit));
    EXPECT_TRUE(Shown(kQuestion));
    EXPECT_FALSE(Shown("Предупреждение: Сначала нужно выйти из программы на дополнительных рабочих местах"));
    EXPECT_FALSE(shell->Exit().Terminating());
    ASSERT_TRUE(ConnectPos1()) << "a No lets workstations in again too";

    // Agreed once POS1 has left: the program ends, with its exit record.
    DisconnectPos1();
    answers.yes = true;
    ASSERT_TRUE(MenuRegistry().Click(menu::kExit));
    EXPECT_TRUE(shell->Exit().Terminating());
    int exitRecords = 0;
    auto records = services->EventLog().Enumeration();
    while (auto rec = records->Next())
        exitRecords += dynamic_cast<data::TProgQuitRec*>(rec.get()) != nullptr;
    EXPECT_EQ(exitRecords, 1);
}

// What else holds the exit, each through the part the program joins.
TEST_F(ShellHostOfTheMain, TheExitsOtherRefusals)
{
    station::ui::TFuelLogisticsWindows deliveries(
        logistics::TDeliveryServices{data.get(), nullptr, station.StationFolder + "inbox"}, form.get());
    TShellStationParts parts;
    parts.eventLog = &services->EventLog();
    parts.link = link.get();
    parts.deliveryCheck = [&deliveries](const std::string& caption, std::string& message) {
        return deliveries.CheckNoFuelDeliveries(caption, message, false);
    };
    shell->JoinStation(parts);
    bool saleFinishing = false;
    shell->Exit().SetShopSaleFinishing([&saleFinishing] { return saleFinishing; });
    pumps::TPump* pump = data->Forecourt().fuelingPoints.Items().front()->EnabledPumps().front();
    const std::int32_t tank = data->Forecourt().tanks.Items().front()->TankNo;
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::string box;
    } rows[] = {
        {"nothing holds it: the question", [] {}, kQuestion},
        {"a fuel incoming under way",
         [&] {
             // The tank alone: its pumps' capture would wait on pollers
             // this test turns by hand.
             core::SetProgOpt(0x10000008, true);
             logistics::TFuelDeliveryData* delivery = nullptr;
             ASSERT_TRUE(deliveries.Deliveries().StartFuelDelivery(tank, true, false, "", delivery, {}));
         },
         "Предупреждение: Не завершена процедура приема/возврата нефтепродукта в резервуаре " + std::to_string(tank)},
        {"a shop sale being finished comes before it", [&] { saleFinishing = true; },
         "Предупреждение: Сначала нужно завершить операцию магазина"},
        {"a busy pump comes before the incoming",
         [&] {
             saleFinishing = false;
             pumps::TJobOrder order;
             order.receiptMode = 1;
             order.dose = 2000;
             ASSERT_TRUE(pump->StartByTerminal(order)) << ::testing::PrintToString(answers.Shown());
             ASSERT_TRUE(pump->HasJob());
         },
         "Предупреждение: Не все ТРК в свободном состоянии"},
    };
    answers.yes = false;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.arrange();
        answers.Clear();
        ASSERT_TRUE(MenuRegistry().Click(menu::kExit));
        const auto shown = answers.Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(Same(shown.front(), r.box)) << ::testing::PrintToString(shown);
        EXPECT_FALSE(shell->Exit().Terminating());
    }
    pump->StopOrCancel();
    for (int i = 0; i < 200 && pump->HasJob(); ++i)
        Turn();
    deliveries.Deliveries().CancelFuelDelivery(tank);
    core::SetProgOpt(0x10000008, false);
    shell->Exit().SetShopSaleFinishing(nullptr);
    shell->JoinStation({});
}

// A power alarm on the main computer: the state change is recorded, the
// reason becomes an information record and POS1 is ordered down with it.
TEST_F(ShellHostOfTheMain, ACriticalPowerAlarmOrdersPos1DownAndIsRecorded)
{
    ASSERT_TRUE(ConnectPos1());
    // Backup power with 299 999 ms left: nothing is left for the station.
    shell->Power().PowerStateMessage(3, 299999);
    EXPECT_TRUE(shell->Exit().Emergency());
    const std::string reason = "ВЫКЛЮЧЕНИЕ КОМПЬЮТЕРА ВВИДУ КРИТИЧЕСКОГО СОСТОЯНИЯ ЭЛЕКТРОПИТАНИЯ";
    ASSERT_TRUE(Serve(dispatcher, [this] { return !pos1Window.Orders().empty(); }));
    EXPECT_EQ(pos1Window.Orders(), std::vector<std::string>{"emergency: ВЫКЛЮЧЕНИЕ ГЛАВНОГО КОМПЬЮТЕРА: " + reason});

    std::vector<std::pair<int, int>> powerChanges;
    bool reasonRecorded = false;
    auto records = services->EventLog().Enumeration();
    while (auto rec = records->Next()) {
        if (auto* p = dynamic_cast<data::TPowerStateChangeRec*>(rec.get()))
            powerChanges.emplace_back(p->ops, p->nps);
        if (auto* info = dynamic_cast<data::TApplicationInfoRec*>(rec.get()); info && info->msg == reason)
            reasonRecorded = true;
    }
    EXPECT_EQ(powerChanges, (std::vector<std::pair<int, int>>{{0, 4}})) << "state 3 is record code 4";
    EXPECT_TRUE(reasonRecorded);
}

// The cabinet's temperature: each change of state is one record.
TEST_F(ShellHostOfTheMain, TemperatureChangesAreRecorded)
{
    shell->Power().TemperatureStateMessage(1 | (40 << 8), 0);
    shell->Power().TemperatureStateMessage(1 | (41 << 8), 0);
    shell->Power().TemperatureStateMessage(2 | (60 << 8), 600);
    EXPECT_FALSE(shell->Exit().Emergency()) << "ten minutes are left";
    std::vector<std::pair<int, int>> changes;
    auto records = services->EventLog().Enumeration();
    while (auto rec = records->Next())
        if (auto* t = dynamic_cast<data::TTemperatureStateChangeRec*>(rec.get()))
            changes.emplace_back(t->ots, t->nts);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}}));
}

}  // namespace shell_host_test
