// Items of the main menu over a demo station with its services: the
// emergency stop of every pump (asked first, then every running fuelling
// stops and the stop is recorded), also from a secondary workstation whose
// request goes to the main one over the station link, and the items that
// the role of the workstation decides, as the operator's menu bar shows
// them.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <thread>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/application_records.h"
#include "data/events/record_type_codes.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_poller.h"
#include "station/app/main_menu_logic.h"
#include "station/app/menu_registry.h"
#include "station/app/rud_app.h"
#include "station/app/station_link_host.h"
#include "station/app/tests/services_test_support.h"
#include "station/link/link_client.h"
#include "station/data/accounts.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/ui/main_form.h"
#include "station/ui/main_menu_bar.h"
#include "station/ui/station_menus.h"

namespace main_menu_items_test {

using namespace station;

// Every box noted as "caption: text"; a question gets the test's answer.
class TAnswers final : public core::IDialogService {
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
    bool yes = false;

private:
    std::mutex mutex_;
    std::vector<std::string> shown_;
};

bool Serve(rtl::UiDispatcher& d, const std::function<bool()>& done)
{
    for (int i = 0; i < 1000; ++i)
        if (d.WaitUntil(done, 20))
            return true;
    return false;
}

// The pump pollers turning on their own thread, as the program's do,
// while the main thread waits for each controller to take its stop (the
// fixture turns them by hand otherwise).
class TPollersRunning {
public:
    TPollersRunning()
        : thread_([this] {
              while (!stop_)
                  for (pumps::TPumpPoller* poller : pumps::PumpPollers())
                      poller->RunOnce();
          })
    {
    }
    ~TPollersRunning()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class MainMenuItems : public station::testing::ServicesFixture {
protected:
    TAnswers answers;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<station::ui::TStationMenus> menus;

    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)", {});
    }
    void SetUp() override
    {
        ServicesFixture::SetUp();
        core::SetDialogService(&answers);
        parent = std::make_unique<QWidget>();
    }
    void TearDown() override
    {
        menus.reset();
        parent.reset();
        ServicesFixture::TearDown();
    }
    void MakeMenus()
    {
        station::ui::TStationMenuParts parts;
        parts.data = data.get();
        parts.parent = parent.get();
        parts.showShopSale = [](bool) {};
        menus = std::make_unique<station::ui::TStationMenus>(parts);
    }
    // One pump of each fuelling point, fuelling a large post-paid dose.
    std::vector<pumps::TPump*> StartFuellings()
    {
        std::vector<pumps::TPump*> running;
        for (pumps::TFuelingPoint* point : data->Forecourt().fuelingPoints.Items()) {
            pumps::TPump* pump = point->EnabledPumps().front();
            pumps::TJobOrder order;
            order.receiptMode = 1;
            order.dose = 50000;
            EXPECT_TRUE(pump->StartByTerminal(order)) << ::testing::PrintToString(answers.Shown());
            running.push_back(pump);
        }
        for (int i = 0; i < 500; ++i) {
            Turn();
            if (std::all_of(running.begin(), running.end(),
                            [](pumps::TPump* p) { return p->GetCtlState() == pumps::psOutput; }))
                break;
        }
        return running;
    }
    int StopAllRecords()
    {
        int n = 0;
        auto records = services->EventLog().Enumeration();
        while (auto rec = records->Next())
            n += rec->RecType() == static_cast<int>(data::RecordType::StopAllPumps);
        return n;
    }
    // The pumps stopped short of their doses.
    void ExpectStopped(const std::vector<pumps::TPump*>& pumps)
    {
        for (int i = 0; i < 50; ++i)
            Turn();
        for (pumps::TPump* p : pumps) {
            SCOPED_TRACE(static_cast<int>(p->Number()));
            EXPECT_NE(p->GetCtlState(), pumps::psOutput);
            EXPECT_LT(p->Status().dispensed, 50000);
        }
    }
};

TEST_F(MainMenuItems, TheEmergencyStopAsksThenStopsEveryPumpAndIsRecorded)
{
    MakeMenus();
    station::ui::TMainMenuBar bar(MenuRegistry(), parent.get());
    QAction* item = bar.ActionOf(menu::kEmergencyStop);
    ASSERT_NE(item, nullptr) << "in the station's submenu";
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+F"));

    const std::vector<pumps::TPump*> running = StartFuellings();
    ASSERT_GE(running.size(), 2u) << "the demo station has several fuelling points";
    for (pumps::TPump* p : running)
        ASSERT_EQ(p->GetCtlState(), pumps::psOutput) << static_cast<int>(p->Number());
    const int before = StopAllRecords();

    answers.yes = false;
    item->trigger();
    ASSERT_FALSE(answers.Shown().empty());
    EXPECT_EQ(answers.Shown().back(), "Подтвердите: ОСТАНОВИТЬ ВСЕ ТРК?");
    Turn();
    for (pumps::TPump* p : running)
        EXPECT_EQ(p->GetCtlState(), pumps::psOutput) << "not agreed: pump " << static_cast<int>(p->Number()) << " goes on";
    EXPECT_EQ(StopAllRecords(), before);

    answers.yes = true;
    {
        TPollersRunning pollers;
        item->trigger();
    }
    ExpectStopped(running);
    EXPECT_EQ(StopAllRecords(), before + 1);
}

// POS1 asks the main workstation over the link; the main one stops its
// pumps and records it. The data module plays POS1's part while the item
// is chosen (no main computer, the link client as its forecourt's link) and
// the main's again when the request arrives.
TEST_F(MainMenuItems, TheEmergencyStopOfASecondaryGoesThroughTheMain)
{
    const std::string key(32, 'K');
    TLinkStationEffects effects(*data, &services->EventLog());
    TNetworkHandlerPorts ports;
    ports.Notification = [&effects](std::uint32_t request, std::uint8_t peer) { effects.Notification(request, peer); };
    IClientLinkHandlers pos1Window;
    std::unique_ptr<TRudClient> pos1;
    TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = key;
    s.Workstations = {{1, "POS1", 0}};
    s.AnswerPort = [&pos1](std::uint8_t, std::uint8_t) { return pos1->AnswerPort(); };
    TStationLinkHost link(s, ports, dispatcher, &data->Forecourt());
    TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = link.Start(data->Notices(), services->EventLog().Services());
    c.AnswerBindAddress = "127.0.0.1";
    c.Key = key;
    c.Wsid = 1;
    pos1 = std::make_unique<TRudClient>(c, pos1Window, dispatcher);
    auto connected = std::async(std::launch::async, [&] {
        const auto wsid = pos1->ConnectToMainComputer();
        dispatcher.Wake();
        return wsid;
    });
    ASSERT_TRUE(Serve(dispatcher, [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_EQ(connected.get(), 1);
    pos1->NotifyReady();
    ASSERT_TRUE(Serve(dispatcher, [&] { return link.Server().IsWorkstationConnected(1); }));

    MakeMenus();
    const std::vector<pumps::TPump*> running = StartFuellings();
    for (pumps::TPump* p : running)
        ASSERT_EQ(p->GetCtlState(), pumps::psOutput) << static_cast<int>(p->Number());
    const int before = StopAllRecords();

    answers.yes = true;
    pumps::TForecourt& fc = data->Forecourt();
    fc.site.mainComputer = false;
    fc.services.link = pos1.get();
    const bool clicked = MenuRegistry().Click(menu::kEmergencyStop);
    fc.site.mainComputer = true;
    fc.services.link = nullptr;
    ASSERT_TRUE(clicked);
    EXPECT_EQ(StopAllRecords(), before) << "POS1 itself stops nothing";
    {
        TPollersRunning pollers;
        ASSERT_TRUE(Serve(dispatcher, [&] { return StopAllRecords() == before + 1; }))
            << "the main workstation's record";
    }
    ExpectStopped(running);

    pos1->Disconnect();
    pos1.reset();
    link.Stop();
    // The window hears of the disconnection before it goes.
    dispatcher.ProcessPending();
}

// The account credit entry, noted; the operator cancels it.
class TNotedCreditEntry final : public ICreditEntryDialogs {
public:
    bool AskMoney(const std::string& caption, const std::string&, Currency&) override
    {
        asked.push_back(caption);
        return false;
    }
    bool AskNumber(const std::string& caption, const std::string&, int, double&) override
    {
        asked.push_back(caption);
        return false;
    }
    std::vector<std::string> asked;
};

// "Кредитование счета" as the program joins it: the account of the active
// pump view's order, enabled as the station submenu opens, credited
// through the data module's credit command.
TEST_F(MainMenuItems, TheAccountCreditTakesTheActiveViewsAccount)
{
    constexpr std::uint32_t kEnableAccountOutput = 0x00000200;
    core::SetProgOpt(kEnableAccountOutput, true);
    struct TOptionOff {
        ~TOptionOff() { core::SetProgOpt(0x00000200, false); }
    } optionOff;
    connection->Exec("INSERT INTO accounts (AccountNumber, ClientCode, AccountType, ProductCode, AccountName, Credit, "
                     "Debit, IsBlocked) VALUES (43, 3, 0, 0, 'Счет 43', 1000, 0, 0)",
                     {});
    TNotedCreditEntry entry;
    data->creditDialogs = &entry;
    TRudApp app(*data, *timers, TAppHooks{});
    app.Initialise({});
    station::ui::TMainForm form(app);
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = &form;
    parts.creditableAccount = [&form] { return form.ActiveViewCreditableAccount(); };
    menus = std::make_unique<station::ui::TStationMenus>(parts);
    TMenuRegistry& menu = MenuRegistry();
    ASSERT_TRUE(menu.HasCommand(menu::kCreditAccount));
    form.ActivatePumpView(1);
    station::ui::TPumpView* view = form.FindView(1);
    ASSERT_NE(view, nullptr);

    menu.Opening(menu::kStation);
    EXPECT_FALSE(menu.Enabled(menu::kCreditAccount)) << "the view's order has no account";
    ASSERT_TRUE(view->Logic().SetListPayment(43, false)) << ::testing::PrintToString(answers.Shown());
    EXPECT_EQ(form.ActiveViewCreditableAccount(), 43);
    menu.Opening(menu::kStation);
    ASSERT_TRUE(menu.Enabled(menu::kCreditAccount));
    ASSERT_TRUE(menu.Click(menu::kCreditAccount));
    EXPECT_EQ(entry.asked, std::vector<std::string>{"Кредитование счета №43"});
    menus.reset();
    data->creditDialogs = nullptr;
}

// The menu's keys typed while a pump view's entry has the focus reach their
// items ("&Продажа товара" Ctrl+V, "X-&Отчет" Ctrl+A, "&Статистика" Ctrl+C)
// instead of pasting, selecting or copying in the entry; the key of an item
// that is off stays the entry's. Ctrl+V and Ctrl+A did nothing there.
TEST_F(MainMenuItems, TheMenuKeysReachTheirItemsFromAPumpViewsEntry)
{
    // As X delivers it: Ctrl with a letter types its control character.
    auto ControlKey = [](QWidget* w, Qt::Key key) {
        QTest::sendKeyEvent(QTest::Click, w, key, QString(QChar(key - Qt::Key_A + 1)), Qt::ControlModifier);
    };
    TRudApp app(*data, *timers, TAppHooks{});
    app.Initialise({});
    station::ui::TMainForm form(app);
    std::vector<std::string> ran;
    station::ui::TStationMenuParts parts;
    parts.data = data.get();
    parts.parent = &form;
    parts.ecr = services->Ecr();
    parts.showShopSale = [&ran](bool isReturn) { ran.push_back(isReturn ? "return" : "sale"); };
    parts.showStatistics = [&ran](bool) { ran.push_back("statistics"); };
    menus = std::make_unique<station::ui::TStationMenus>(parts);
    auto* bar = form.findChild<station::ui::TMainMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* xReport = bar->ActionOf("X-&Отчет");
    ASSERT_NE(xReport, nullptr) << "the demo register offers the X report";
    // The report itself is the register's: the item's run is what is
    // looked at here.
    QObject::disconnect(xReport, &QAction::triggered, nullptr, nullptr);
    QObject::connect(xReport, &QAction::triggered, [&ran] { ran.push_back("x report"); });
    form.show();
    QApplication::setActiveWindow(&form);
    form.ActivatePumpView(1);
    station::ui::TPumpView* view = form.FindView(1);
    ASSERT_NE(view, nullptr);
    QLineEdit* entry = view->DozeEntry();
    entry->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), entry);
    QApplication::clipboard()->setText("77");
    struct Row {
        const char* name;
        Qt::Key key;
        std::vector<std::string> ran;
    } rows[] = {
        {"Ctrl+V: the shop sale", Qt::Key_V, {"sale"}},
        {"Ctrl+A: the X report", Qt::Key_A, {"x report"}},
        {"Ctrl+C: the statistics", Qt::Key_C, {"statistics"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ran.clear();
        entry->clear();
        QTest::keyClicks(entry, "12");
        ASSERT_EQ(entry->text(), "12");
        entry->deselect();
        ControlKey(entry, r.key);
        QApplication::processEvents();
        EXPECT_EQ(ran, r.ran);
        EXPECT_EQ(entry->text(), "12") << "nothing pasted";
        EXPECT_TRUE(entry->selectedText().isEmpty()) << "nothing selected";
    }
    // The key of an item that is off stays the entry's.
    MenuRegistry().SetEnabled("X-&Отчет", false);
    // The old submenus go once the main loop would have run again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ran.clear();
    entry->setFocus();
    entry->clear();
    QTest::keyClicks(entry, "12");
    entry->deselect();
    ControlKey(entry, Qt::Key_A);
    EXPECT_TRUE(ran.empty()) << ::testing::PrintToString(ran);
    EXPECT_EQ(entry->selectedText(), "12") << "the entry's own select-all";
    MenuRegistry().SetEnabled("X-&Отчет", true);
    menus.reset();
}

// The items the workstation's role decides, in the operator's menu bar.
TEST_F(MainMenuItems, ItemsOfTheMainAndOfASecondaryWorkstation)
{
    TRudApp app(*data, *timers, TAppHooks{});
    app.Initialise({});
    struct Row {
        const char* name;
        bool main;
        bool extraTank;
        bool prices, switchAllPumps;
    } rows[] = {
        {"main computer, one tank a pump", true, false, true, false},
        {"main computer, a pump on an extra tank", true, true, true, true},
        {"secondary workstation (POS1)", false, true, false, false},
    };
    pumps::TPump* first = data->Forecourt().pumps.Items().front();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        data->Forecourt().site.mainComputer = r.main;
        first->ExtraTankNumbers = r.extraTank ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{};
        {
            station::ui::TMainForm form(app);
            MakeMenus();
            // A change of the access mode does not bring the prices back.
            ApplyAccessMode(MenuRegistry(), CurrentMenuFacts(r.main, true, data->GetRelayState()));
            station::ui::TMainMenuBar bar(MenuRegistry(), &form);
            auto shortcut = [&bar](const char* id) {
                QAction* a = bar.ActionOf(id);
                return a && a->isVisible() ? a->shortcut().toString().toStdString() : std::string("(none)");
            };
            EXPECT_EQ(shortcut(menu::kPrices), r.prices ? "Ctrl+W" : "(none)");
            EXPECT_EQ(shortcut(station::ui::kSwitchAllPumpsTankItem), r.switchAllPumps ? "Ctrl+X" : "(none)");
            EXPECT_EQ(shortcut(menu::kShopSale), "Ctrl+V");
            EXPECT_EQ(shortcut(menu::kEmergencyStop), "Ctrl+F") << "on every workstation";
            EXPECT_NE(shortcut(station::ui::kSwitchTankItem), "(none)");
            menus.reset();
        }
    }
    first->ExtraTankNumbers.clear();
    data->Forecourt().site.mainComputer = true;
}

}  // namespace main_menu_items_test
