// The exit: CanExit's order, the refused exit that lets workstations in
// again, the step texts, the emergency that skips its marked steps, the one
// poller deadline, and the end of the session through a recording logind.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "devices/pumps/pump_poller.h"
#include "devices/station/tanks/level_meter.h"
#include "station/app/exit_logic.h"

namespace {

using namespace station;

struct TRecordingSession : ISessionControl {
    std::vector<std::string> calls;
    void PowerOff() override { calls.push_back("PowerOff"); }
    void Reboot() override { calls.push_back("Reboot"); }
    void LogOff() override { calls.push_back("LogOff"); }
};

struct TExitFixture {
    TRecordingSession session;
    std::vector<std::string> events;
    std::vector<std::string> steps;
    int connected = 0;
    bool busy = false;
    bool answer = true;
    std::vector<int> exitCodes;
    bool windowClosed = false;

    TExitHooks Hooks(bool shell = false)
    {
        TExitHooks h;
        h.checks.connectedWorkstations = [this] { return connected; };
        h.checks.anyPumpBusy = [this] { return busy; };
        h.denyConnections = [this](const std::string& r) { events.push_back("deny " + r); };
        h.allowConnections = [this] { events.push_back("allow"); };
        h.askYesNo = [this](const std::string& q) {
            events.push_back("ask " + q);
            return answer;
        };
        h.warn = [this](const std::string& t) { events.push_back("warn " + t); };
        h.showStep = [this](const std::string& t) { steps.push_back(t); };
        h.closeMainWindow = [this] { windowClosed = true; };
        h.endProcess = [this](int code) { exitCodes.push_back(code); };
        h.fatal = [this](const std::string& t) { events.push_back("fatal " + t); };
        h.session = &session;
        h.shellMode = shell;
        return h;
    }
};

TEST(ExitChecks, OrderOfRefusals)
{
    struct Row {
        const char* name;
        int connected;
        bool shop, busy;
        std::string delivery;
        std::int64_t bill;
        const char* message;
    } rows[] = {
        {"a connected workstation comes first", 1, true, true, "x", 10000, "Сначала нужно выйти из программы на дополнительных рабочих местах"},
        {"a shop sale finishing", 0, true, true, "x", 0, "Сначала нужно завершить операцию магазина"},
        {"a busy pump", 0, false, true, "x", 0, "Не все ТРК в свободном состоянии"},
        {"a fuel delivery's own message", 0, false, false, "Идет прием топлива", 0, "Идет прием топлива"},
        {"money in the bill acceptor, truncated", 0, false, false, "", 1509999,
         "Купюроприемник принял сумму: 150руб. Выход из программы невозможен"},
        {"nothing holds the exit", 0, false, false, "", 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TExitChecks c;
        c.connectedWorkstations = [&] { return r.connected; };
        c.shopSaleFinishing = [&] { return r.shop; };
        c.anyPumpBusy = [&] { return r.busy; };
        c.fuelDeliveryRefusal = [&] { return r.delivery; };
        c.billAcceptorAmount = [&] { return r.bill; };
        std::string message;
        EXPECT_EQ(CanExit(c, message), std::string(r.message).empty());
        EXPECT_EQ(message, r.message);
    }
}

TEST(ExitController, ConfirmAndTerminate)
{
    // Refused with a workstation connected: warned, connections allowed again.
    {
        TExitFixture f;
        f.connected = 1;
        TExitController exit(f.Hooks());
        exit.Terminate(kExitProgram);
        EXPECT_EQ(f.events, (std::vector<std::string>{
                                "deny выход из программы",
                                "warn Сначала нужно выйти из программы на дополнительных рабочих местах", "allow"}));
        EXPECT_FALSE(exit.Terminating());
        EXPECT_FALSE(f.windowClosed);
    }
    // The shop window joins after the controller is made: refused while it
    // finishes a sale, free again once it is idle or gone.
    {
        TExitFixture f;
        TExitController exit(f.Hooks());
        bool finishing = true;
        exit.SetShopSaleFinishing([&] { return finishing; });
        exit.Terminate(kExitProgram);
        EXPECT_EQ(f.events, (std::vector<std::string>{"deny выход из программы",
                                                      "warn Сначала нужно завершить операцию магазина", "allow"}));
        EXPECT_FALSE(exit.Terminating());
        exit.SetShopSaleFinishing(nullptr);
        exit.Terminate(kExitProgram);
        EXPECT_TRUE(exit.Terminating()) << "no shop window any more";
    }
    struct Row {
        const char* name;
        bool shell;
        int kind;
        bool answer;
        std::vector<std::string> session;
        bool windowClosed;
    } rows[] = {
        {"exit answered No: nothing happens", false, kExitProgram, false, {}, false},
        {"exit outside shell mode closes the window", false, kExitProgram, true, {}, true},
        {"exit in shell mode powers off", true, kExitProgram, true, {"PowerOff"}, false},
        {"reboot", false, kExitReboot, true, {"Reboot"}, false},
        {"log off", false, kExitLogOff, true, {"LogOff"}, false},
        {"power off", false, kExitPowerOff, true, {"PowerOff"}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TExitFixture f;
        f.answer = r.answer;
        TExitController exit(f.Hooks(r.shell));
        exit.Terminate(r.kind);
        EXPECT_EQ(f.session.calls, r.session);
        EXPECT_EQ(f.windowClosed, r.windowClosed);
        EXPECT_EQ(exit.Terminating(), r.answer);
        EXPECT_EQ(f.exitCodes, r.session.empty() ? std::vector<int>{} : std::vector<int>{0});
    }
}

TEST(ExitController, StepsEmergencyAndPollerDeadline)
{
    std::vector<std::int32_t> deadlines;
    int terminated = 0;
    auto steps = [&] {
        std::vector<TShutdownStep> s = {
            {"Сохранение статистики", true, nullptr},
            {"", false, nullptr},
        };
        for (TShutdownStep& p :
             PumpPollerSteps([&] { ++terminated; }, [&](std::int32_t ms) { deadlines.push_back(ms); }))
            s.push_back(std::move(p));
        s.push_back({"Завершение процесса вывода звука", false, nullptr});
        return s;
    };
    {
        TExitFixture f;
        TExitController exit(f.Hooks());
        exit.SetSteps(steps());
        exit.Terminate(kExitProgram);
        EXPECT_EQ(f.steps, (std::vector<std::string>{"Завершение работы комплекса...", "Сохранение статистики...",
                                                     "Остановка опроса ТРК...",
                                                     "Ожидание завершения обработчиков ТРК...",
                                                     "Завершение процесса вывода звука...",
                                                     "Завершение работы комплекса проведено успешно..."}));
        EXPECT_EQ(terminated, 1);
        EXPECT_EQ(deadlines, std::vector<std::int32_t>{5000});
    }
    struct Row {
        const char* name;
        int reason;
        bool shell;
        std::vector<int> exitCodes;
        std::vector<std::string> session;
        bool ran;  // the ordered exit ran
        bool pollersLeaveControllers;  // the pumps' emergency exit flag
    } rows[] = {
        {"power alarm outside shell mode: ordered stop only, program runs on", 0, false, {}, {}, false, false},
        {"temperature outside shell mode: process ends with 1", 3, false, {1}, {}, false, true},
        {"power button: the ordered exit closes the window, no forced end", 1, false, {}, {}, true, true},
        {"power alarm in shell mode: exit and power off", 0, true, {0}, {"PowerOff"}, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        deadlines.clear();
        terminated = 0;
        TExitFixture f;
        std::vector<std::string> orders, records;
        TExitHooks h = f.Hooks(r.shell);
        h.orderWorkstationsShutdown = [&](const std::string& t) { orders.push_back(t); };
        h.infoRecord = [&](const std::string& t) { records.push_back(t); };
        TExitController exit(std::move(h));
        exit.SetSteps(steps());
        pumps::SetPumpEmergencyExit(false);
        exit.ShutdownMainComputer(r.reason);
        EXPECT_TRUE(exit.Emergency());
        EXPECT_EQ(pumps::PumpEmergencyExit(), r.pollersLeaveControllers);
        EXPECT_EQ(devices::ApplicationShuttingDown(), r.ran) << "the device threads' shutdown flag";
        pumps::SetPumpEmergencyExit(false);
        EXPECT_EQ(orders, std::vector<std::string>{"ВЫКЛЮЧЕНИЕ ГЛАВНОГО КОМПЬЮТЕРА: " + EmergencyReasonText(r.reason)});
        EXPECT_EQ(records, std::vector<std::string>{EmergencyReasonText(r.reason)}) << "the reason's information record";
        EXPECT_EQ(f.exitCodes, r.exitCodes);
        EXPECT_EQ(f.session.calls, r.session);
        // Emergency: the marked steps are skipped, the rest runs; no question.
        if (r.ran) {
            EXPECT_EQ(f.steps, (std::vector<std::string>{"Завершение работы комплекса...",
                                                         "Завершение процесса вывода звука...",
                                                         "Завершение работы комплекса проведено успешно..."}));
            EXPECT_EQ(terminated, 0);
        } else {
            EXPECT_TRUE(f.steps.empty());
        }
        for (const std::string& e : f.events)
            EXPECT_NE(e.rfind("ask", 0), 0u) << e;
    }
    // An ordered exit stops the device threads, and leaves the pollers to
    // disable their controllers; the flag goes with its controller.
    {
        TExitFixture f;
        auto exit = std::make_unique<TExitController>(f.Hooks());
        EXPECT_FALSE(devices::ApplicationShuttingDown());
        exit->Terminate(kExitProgram);
        EXPECT_TRUE(devices::ApplicationShuttingDown());
        EXPECT_FALSE(pumps::PumpEmergencyExit());
        exit.reset();
        EXPECT_FALSE(devices::ApplicationShuttingDown());
    }
    // A failing step: "ОШИБКА: " and the fatal halt.
    TExitFixture f;
    TExitController exit(f.Hooks());
    exit.SetSteps({{"Выгрузка расширений", false, [] { throw std::runtime_error("сбой"); }}});
    exit.Terminate(kExitProgram);
    EXPECT_EQ(f.steps.back(), "ОШИБКА: сбой...");
    EXPECT_EQ(f.events.back(), "fatal Нештатная ситуация при выходе из программы: сбой");
}

}  // namespace

namespace {

// The ordered exit runs under its wait form "Выход ...": every step shows
// while the form is up, and the main window closes once the form is gone;
// an emergency's exit is no different.
// The windows hear that the exit began before any service stops and that
// it ended after the last one, in an emergency too; a window failing on the
// first notice does not keep the program from ending.
TEST(ExitController, TheWindowsHearTheExitBeginAndEnd)
{
    struct Row {
        const char* name;
        bool emergency;
        bool initiatedFails;
        std::vector<std::string> trail;
    } rows[] = {
        {"ordered exit", false, false,
         {"step Завершение работы комплекса...", "initiated", "step Сохранение статистики...", "run statistics",
          "step Завершение процесса вывода звука...", "complete",
          "step Завершение работы комплекса проведено успешно..."}},
        {"emergency", true, false,
         {"step Завершение работы комплекса...", "initiated", "step Завершение процесса вывода звука...", "complete",
          "step Завершение работы комплекса проведено успешно..."}},
        {"a window fails on the first notice", false, true,
         {"step Завершение работы комплекса...", "initiated", "step Сохранение статистики...", "run statistics",
          "step Завершение процесса вывода звука...", "complete",
          "step Завершение работы комплекса проведено успешно..."}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TExitFixture f;
        std::vector<std::string> trail;
        TExitHooks h = f.Hooks();
        h.showStep = [&](const std::string& t) { trail.push_back("step " + t); };
        h.shutdownInitiated = [&] {
            trail.push_back("initiated");
            if (r.initiatedFails)
                throw std::runtime_error("window");
        };
        h.shutdownComplete = [&] { trail.push_back("complete"); };
        TExitController exit(std::move(h));
        exit.SetSteps({{"Сохранение статистики", true, [&] { trail.push_back("run statistics"); }},
                       {"Завершение процесса вывода звука", false, nullptr}});
        pumps::SetPumpEmergencyExit(false);
        if (r.emergency)
            exit.ShutdownMainComputer(1);
        else
            exit.Terminate(kExitProgram);
        pumps::SetPumpEmergencyExit(false);
        EXPECT_EQ(trail, r.trail);
        for (const std::string& e : f.events)
            EXPECT_NE(e.rfind("fatal", 0), 0u) << e;
    }
}

TEST(ExitController, TheShutdownRunsUnderTheExitsWaitForm)
{
    for (const bool emergency : {false, true}) {
        SCOPED_TRACE(emergency ? "emergency" : "ordered");
        TExitFixture f;
        TExitHooks hooks = f.Hooks();
        std::vector<std::string> forms;
        bool formUp = false;
        std::size_t stepsUnderForm = 0;
        hooks.underWaitForm = [&](const std::string& text, const std::function<void()>& work) {
            forms.push_back(text);
            formUp = true;
            work();
            formUp = false;
            stepsUnderForm = f.steps.size();
        };
        bool closedUnderForm = true;
        hooks.closeMainWindow = [&] { closedUnderForm = formUp; };
        // The main window's start pane says so before the first step.
        std::vector<std::string> panes;
        std::size_t stepsBeforePane = 99;
        hooks.showStartPane = [&](const std::string& text) {
            panes.push_back(text);
            stepsBeforePane = f.steps.size();
        };
        TExitController exit(hooks);
        if (emergency)
            exit.ShutdownMainComputer(1);
        else
            exit.Terminate(kExitProgram);
        EXPECT_EQ(forms, (std::vector<std::string>{"Выход ..."}));
        EXPECT_EQ(panes, (std::vector<std::string>{"Выход ..."}));
        EXPECT_EQ(stepsBeforePane, 0u);
        EXPECT_EQ(stepsUnderForm, f.steps.size()) << "every step shown on the form";
        ASSERT_FALSE(f.steps.empty());
        EXPECT_EQ(f.steps.back(), "Завершение работы комплекса проведено успешно...");
        EXPECT_FALSE(closedUnderForm);
    }
}

// The station's network and the office link stop among the services, in
// the exit's order; a failure of a link's stop is logged and the exit goes
// on; an office link that fails its stop is left.
TEST(ExitController, NetworkAndOfficeLinkStepsInTheirPlaces)
{
    std::vector<std::string> ran, logged;
    auto note = [&ran](const char* what) { return [&ran, what] { ran.push_back(what); }; };
    TShutdownParts p;
    p.saveAndCloseWindows = note("windows");
    p.stopDiscovery = note("discovery");
    p.syncStatistics = note("statistics");
    p.disableDataTimers = note("timers");
    p.stopLinkServer = [&ran] {
        ran.push_back("link server");
        throw std::runtime_error("сокет занят");
    };
    p.unloadPlugins = note("plug-ins");
    p.stopLinkClient = [&ran] {
        ran.push_back("link client");
        throw std::runtime_error("нет ответа");
    };
    p.stopInfoBroadcaster = note("broadcast");
    p.terminatePollers = note("pollers stop");
    p.stopRegister = note("register stop");
    p.stopOfficeLink = [&ran] {
        ran.push_back("office link");
        throw std::runtime_error("модем");
    };
    p.waitPollers = [&ran](std::int32_t) { ran.push_back("pollers wait"); };
    // A session that does not end in its 15 s is logged, and the exit goes on.
    p.waitOfficeLink = [&ran](std::int32_t waitMs) {
        ran.push_back("office link wait " + std::to_string(waitMs));
        return false;
    };
    p.shutdownCards = note("cards");
    p.waitLevelMeters = note("level meters wait");
    p.waitBarcodeReader = note("barcode reader wait");
    p.log = [&logged](const std::string& t) { logged.push_back(t); };
    TExitFixture f;
    TExitController exit(f.Hooks());
    exit.SetSteps(WorkstationShutdownSteps(p));
    exit.Terminate(kExitProgram);
    EXPECT_EQ(ran, (std::vector<std::string>{"windows", "discovery", "statistics", "timers", "link server", "plug-ins",
                                             "link client", "broadcast",
                                             "pollers stop", "register stop", "office link", "pollers wait",
                                             "office link wait 15000", "level meters wait", "cards",
                                             "barcode reader wait"}));
    EXPECT_EQ(f.steps, (std::vector<std::string>{
                           "Завершение работы комплекса...", "Завершение процесса сетевой координации...",
                           "Сохранение статистики...", "Остановка сервера рабочих мест...", "Выгрузка расширений...",
                           "Отсоединение от сервера рабочих мест...", "Остановка процесса уведомления о состоянии ТРК...", "Остановка опроса ТРК...",
                           "Остановка процесса обработчика кассы...", "Завершение почтового процесса...",
                           "Ожидание завершения обработчиков ТРК...", "Ожидание завершения почтового процесса...",
                           "Ожидание завершения процесса уровнемера...", "Завершение процессов внешних терминалов...",
                           "Ожидание завершения процесса обработчика считывателя штрих-кода...",
                           "Завершение работы комплекса проведено успешно..."}));
    EXPECT_EQ(logged, (std::vector<std::string>{"Ошибка при закрытии сетевых подключений: сокет занят",
                                                "Ошибка при отсоединении от сервера: нет ответа",
                                                "Не удалось дождаться завершения почтового процесса"}));
    EXPECT_TRUE(f.windowClosed) << "the exit went on to its end";
}

// The program's exit record: first on a secondary workstation, after the
// services on the main computer (before the front devices), and written in
// an emergency too.
TEST(ExitController, TheExitRecordsPlace)
{
    struct Row {
        const char* name;
        bool main, emergency;
        std::vector<std::string> ran;
    } rows[] = {
        {"secondary workstation", false, false, {"exit record", "discovery", "cards", "front devices"}},
        {"main computer", true, false, {"discovery", "cards", "exit record", "front devices"}},
        {"main computer in an emergency", true, true, {"exit record"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> ran;
        auto note = [&ran](const char* what) { return [&ran, what] { ran.push_back(what); }; };
        TShutdownParts p;
        p.mainComputer = r.main;
        p.writeExitRecord = note("exit record");
        p.stopDiscovery = note("discovery");
        p.shutdownCards = note("cards");
        p.stopFrontDevices = note("front devices");
        TExitFixture f;
        TExitController exit(f.Hooks());
        exit.SetSteps(WorkstationShutdownSteps(p));
        if (r.emergency)
            exit.ShutdownMainComputer(1);
        else
            exit.Terminate(kExitProgram);
        EXPECT_EQ(ran, r.ran);
        pumps::SetPumpEmergencyExit(false);
    }
}

// The workstation's services stop in the exit's order; an emergency runs
// only the timers' step; a service this workstation lacks is not listed.
TEST(ExitController, WorkstationStepsInOrderAndEmergency)
{
    std::vector<std::string> ran;
    auto parts = [&ran](bool withPlugins) {
        auto note = [&ran](const char* what) { return [&ran, what] { ran.push_back(what); }; };
        TShutdownParts p;
        p.syncStatistics = note("statistics");
        p.disableDataTimers = note("timers");
        p.startBackupAtExit = note("backup start");
        p.waitBackup = note("backup wait");
        if (withPlugins)
            p.unloadPlugins = note("plug-ins");
        p.terminatePollers = note("pollers stop");
        p.stopRegister = note("register stop");
        p.waitPollers = [&ran](std::int32_t ms) { ran.push_back("pollers wait " + std::to_string(ms)); };
        p.waitRegister = note("register wait");
        p.shutdownCards = note("cards");
        p.stopSound = note("sound");
        p.stopFrontDevices = note("front devices");
        return p;
    };
    struct Row {
        const char* name;
        bool emergency;
        bool withPlugins;
        std::vector<std::string> steps;
        std::vector<std::string> ran;
    } rows[] = {
        {"ordered exit",
         false,
         true,
         {"Завершение работы комплекса...", "Сохранение статистики...", "Подготовка архивирования БД...",
          "Архивирование БД...", "Архивирование БД завершено...", "Выгрузка расширений...",
          "Остановка опроса ТРК...", "Остановка процесса обработчика кассы...",
          "Ожидание завершения обработчиков ТРК...", "Ожидание завершения процесса обработчика кассы...",
          "Завершение процессов внешних терминалов...", "Завершение процесса вывода звука...",
          "Завершение обработчиков дополнительных устройств...", "Завершение работы комплекса проведено успешно..."},
         {"statistics", "timers", "backup start", "backup wait", "plug-ins", "pollers stop", "register stop", "pollers wait 5000", "register wait",
          "cards", "sound", "front devices"}},
        {"no plug-ins: no step of theirs",
         false,
         false,
         {"Завершение работы комплекса...", "Сохранение статистики...", "Подготовка архивирования БД...",
          "Архивирование БД...", "Архивирование БД завершено...", "Остановка опроса ТРК...",
          "Остановка процесса обработчика кассы...", "Ожидание завершения обработчиков ТРК...",
          "Ожидание завершения процесса обработчика кассы...", "Завершение процессов внешних терминалов...",
          "Завершение процесса вывода звука...", "Завершение обработчиков дополнительных устройств...",
          "Завершение работы комплекса проведено успешно..."},
         {"statistics", "timers", "backup start", "backup wait", "pollers stop", "register stop", "pollers wait 5000", "register wait", "cards",
          "sound", "front devices"}},
        {"emergency: the timers only",
         true,
         true,
         {"Завершение работы комплекса...", "Завершение работы комплекса проведено успешно..."},
         {"timers"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ran.clear();
        TExitFixture f;
        TExitController exit(f.Hooks());
        exit.SetSteps(WorkstationShutdownSteps(parts(r.withPlugins)));
        if (r.emergency)
            exit.ShutdownMainComputer(1);  // the power button: an emergency exit
        else
            exit.Terminate(kExitProgram);
        EXPECT_EQ(f.steps, r.steps);
        EXPECT_EQ(ran, r.ran);
        EXPECT_EQ(pumps::PumpEmergencyExit(), r.emergency);
        // The process would end here: the next test's pollers run again.
        pumps::SetPumpEmergencyExit(false);
    }
}

}  // namespace
