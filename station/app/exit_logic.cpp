#include "station/app/exit_logic.h"

#include <exception>

#include "devices/pumps/pump_poller.h"
#include "platform/os/system_bus.h"

namespace station {

namespace {

class TLogindSession final : public ISessionControl {
public:
    void PowerOff() override { os::GetSystemBus().PowerOffComputer(); }
    void Reboot() override { os::GetSystemBus().RebootComputer(); }
    void LogOff() override { os::GetSystemBus().TerminateOwnSession(); }
};

}  // namespace

ISessionControl& LogindSession()
{
    static TLogindSession session;
    return session;
}

bool CanExit(const TExitChecks& c, std::string& message)
{
    message.clear();
    if (c.connectedWorkstations && c.connectedWorkstations() > 0)
        message = "Сначала нужно выйти из программы на дополнительных рабочих местах";
    else if (c.shopSaleFinishing && c.shopSaleFinishing())
        message = "Сначала нужно завершить операцию магазина";
    else if (c.anyPumpBusy && c.anyPumpBusy())
        message = "Не все ТРК в свободном состоянии";
    else if (c.fuelDeliveryRefusal && !(message = c.fuelDeliveryRefusal()).empty()) {
    } else if (c.billAcceptorAmount) {
        const std::int64_t amount = c.billAcceptorAmount();
        if (amount > 0)
            message = "Купюроприемник принял сумму: " + std::to_string(amount / 10000) + c.currency +
                      " Выход из программы невозможен";
    }
    return message.empty();
}

std::string EmergencyReasonText(int reason)
{
    switch (reason) {
    case 0: return "ВЫКЛЮЧЕНИЕ КОМПЬЮТЕРА ВВИДУ КРИТИЧЕСКОГО СОСТОЯНИЯ ЭЛЕКТРОПИТАНИЯ";
    case 1: return "ЭКСТРЕННЫЙ ВЫХОД ИЗ ПРОГРАММЫ ВВИДУ НАЖАТИЯ КНОПКИ ПИТАНИЯ ИЛИ ЗАВЕРШЕНИЯ СЕАНСА РАБОТЫ";
    case 2: return "ЭКСТРЕННЫЙ ВЫХОД ИЗ ПРОГРАММЫ ВВИДУ ЭКСТРЕННОГО ВЫКЛЮЧЕНИЯ ГЛАВНОГО РАБОЧЕГО МЕСТА";
    case 3: return "ВЫКЛЮЧЕНИЕ КОМПЬЮТЕРА ВВИДУ ДОСТИЖЕНИЯ КРИТИЧЕСКОЙ ТЕМПЕРАТУРЫ";
    default: return {};
    }
}

std::vector<TShutdownStep> PumpPollerSteps(std::function<void()> terminateAll,
                                           std::function<void(std::int32_t)> waitAll)
{
    return {
        {"Остановка опроса ТРК", true, std::move(terminateAll)},
        {"Ожидание завершения обработчиков ТРК", true,
         [wait = std::move(waitAll)] { wait(kPollerStopDeadlineMs); }},
    };
}

std::vector<TShutdownStep> WorkstationShutdownSteps(const TShutdownParts& p)
{
    std::vector<TShutdownStep> steps;
    auto add = [&steps](const char* text, bool unlessEmergency, const std::function<void()>& run) {
        if (run)
            steps.push_back({text, unlessEmergency, run});
    };
    if (!p.mainComputer)
        add("", false, p.writeExitRecord);
    add("", false, p.saveAndCloseWindows);
    add("Завершение процесса сетевой координации", true, p.stopDiscovery);
    add("Сохранение статистики", true, p.syncStatistics);
    add("", false, p.disableDataTimers);
    add("Подготовка архивирования БД", true, p.startBackupAtExit);
    if (p.waitBackup) {
        add("Архивирование БД", true, p.waitBackup);
        steps.push_back({"Архивирование БД завершено", true, nullptr});
    }
    // A link that fails its stop is logged: the peers find out by
    // themselves, and the exit goes on.
    auto logged = [log = p.log](std::function<void()> stop, std::string failure) -> std::function<void()> {
        if (!stop)
            return nullptr;
        return [stop = std::move(stop), failure = std::move(failure), log] {
            try {
                stop();
            } catch (const std::exception& e) {
                if (log)
                    log(failure + e.what());
            }
        };
    };
    add("Остановка сервера рабочих мест", true,
        logged(p.stopLinkServer, "Ошибка при закрытии сетевых подключений: "));
    add("Выгрузка расширений", true, p.unloadPlugins);
    add("Отсоединение от сервера рабочих мест", true, logged(p.stopLinkClient, "Ошибка при отсоединении от сервера: "));
    add("Остановка процесса уведомления о состоянии ТРК", true, p.stopInfoBroadcaster);
    std::function<void()> officeLink;
    if (p.stopOfficeLink)
        officeLink = [stop = p.stopOfficeLink] {
            try {
                stop();
            } catch (const std::exception&) {
            }
        };
    if (p.terminatePollers && p.waitPollers) {
        auto pollers = PumpPollerSteps(p.terminatePollers, p.waitPollers);
        steps.push_back(std::move(pollers[0]));
        add("Остановка процесса обработчика кассы", true, p.stopRegister);
        add("Завершение почтового процесса", true, officeLink);
        steps.push_back(std::move(pollers[1]));
    } else {
        add("Остановка процесса обработчика кассы", true, p.stopRegister);
        add("Завершение почтового процесса", true, officeLink);
    }
    if (p.waitOfficeLink)
        add("Ожидание завершения почтового процесса", true, [wait = p.waitOfficeLink, log = p.log] {
            if (!wait(15000) && log)
                log("Не удалось дождаться завершения почтового процесса");
        });
    add("Ожидание завершения процесса уровнемера", true, p.waitLevelMeters);
    add("Ожидание завершения процесса обработчика кассы", true, p.waitRegister);
    add("Завершение процессов внешних терминалов", true, p.shutdownCards);
    add("Завершение процесса вывода звука", true, p.stopSound);
    add("Ожидание завершения процесса обработчика считывателя штрих-кода", true, p.waitBarcodeReader);
    if (p.mainComputer)
        add("", false, p.writeExitRecord);
    add("", true, p.restoreNumLock);
    add("Завершение обработчиков дополнительных устройств", true, p.stopFrontDevices);
    return steps;
}

bool TExitController::ConfirmExit()
{
    if (emergency_ || terminating_)
        return true;
    if (hooks_.denyConnections)
        hooks_.denyConnections("выход из программы");
    bool result = false;
    try {
        std::string message;
        if (CanExit(hooks_.checks, message))
            result = forcedExit_ || (hooks_.askYesNo && hooks_.askYesNo("Вы действительно хотите выйти из программы?"));
        else if (!forcedExit_ && hooks_.warn)
            hooks_.warn(message);
    } catch (...) {
        if (hooks_.allowConnections)
            hooks_.allowConnections();
        throw;
    }
    if (!result && hooks_.allowConnections)
        hooks_.allowConnections();
    return result;
}

void TExitController::Step(const std::string& text)
{
    if (hooks_.log)
        hooks_.log(" " + text);
    if (hooks_.showStep)
        hooks_.showStep(text + "...");
}

TExitController::TExitController(TExitHooks hooks) : hooks_(std::move(hooks))
{
    devices::SetApplicationShutdown(this);
}

TExitController::~TExitController()
{
    if (devices::ApplicationShutdownFlag() == this)
        devices::SetApplicationShutdown(nullptr);
}

void TExitController::EndingInEmergency()
{
    pumps::SetPumpEmergencyExit(true);
}

void TExitController::ShutdownSequence()
{
    terminating_ = true;
    // An emergency skips the pollers' orderly stop: when they end with the
    // program they must not wait on their controllers.
    if (emergency_)
        EndingInEmergency();
    try {
        if (hooks_.showStartPane)
            hooks_.showStartPane(kExitPaneText);
        Step("Завершение работы комплекса");
        if (hooks_.shutdownInitiated) {
            try {
                hooks_.shutdownInitiated();
            } catch (const std::exception&) {
            }
        }
        if (hooks_.log)
            hooks_.log(emergency_ ? "ЭКСТРЕННЫЙ ВЫХОД ИЗ ПРОГРАММЫ" : "Выход из программы");
        for (const TShutdownStep& s : steps_) {
            if (s.unlessEmergency && emergency_)
                continue;
            if (!s.text.empty())
                Step(s.text);
            if (s.run)
                s.run();
        }
        if (hooks_.shutdownComplete)
            hooks_.shutdownComplete();
        Step("Завершение работы комплекса проведено успешно");
    } catch (const std::exception& e) {
        Step(std::string("ОШИБКА: ") + e.what());
        if (hooks_.fatal)
            hooks_.fatal(std::string("Нештатная ситуация при выходе из программы: ") + e.what());
    }
}

void TExitController::EndSession(int kind)
{
    ISessionControl& session = hooks_.session ? *hooks_.session : LogindSession();
    if (kind == kExitReboot)
        session.Reboot();
    else if (kind == kExitLogOff)
        session.LogOff();
    else
        session.PowerOff();
}

void TExitController::Terminate(int kind)
{
    if (!ConfirmExit())
        return;
    terminating_ = true;
    exitKind_ = kind;
    try {
        if (!emergency_ && kind >= kExitProgram && kind <= kExitReboot && hooks_.monitorControl)
            hooks_.monitorControl(138);
        if (hooks_.underWaitForm)
            hooks_.underWaitForm(kExitPaneText, [this] { ShutdownSequence(); });
        else
            ShutdownSequence();
        if (hooks_.shellMode || kind != kExitProgram) {
            try {
                if (hooks_.disconnectDatabases)
                    hooks_.disconnectDatabases();
            } catch (...) {
            }
            if (hooks_.flushLogs)
                hooks_.flushLogs();
            EndSession(kind);
            if (hooks_.endProcess)
                hooks_.endProcess(0);
        } else if (hooks_.closeMainWindow) {
            hooks_.closeMainWindow();
        }
    } catch (const std::exception& e) {
        if (hooks_.fatal)
            hooks_.fatal(e.what());
    }
}

void TExitController::TerminateOrRestart()
{
    forcedExit_ = true;
    Terminate(hooks_.shellMode ? kExitPowerOff : kExitProgram);
}

void TExitController::ShutdownMainComputer(int reason)
{
    if (emergency_ || terminating_)
        return;
    emergency_ = true;
    forcedExit_ = true;
    bool endProcess = true;
    const std::string text = EmergencyReasonText(reason);
    if (hooks_.infoRecord)
        hooks_.infoRecord(text);
    if (hooks_.log)
        hooks_.log(text);
    if (hooks_.orderWorkstationsShutdown)
        hooks_.orderWorkstationsShutdown("ВЫКЛЮЧЕНИЕ ГЛАВНОГО КОМПЬЮТЕРА: " + text);
    if (hooks_.stopAllBusyPumps)
        hooks_.stopAllBusyPumps();
    if (!hooks_.shellMode || hooks_.underDebugger) {
        if (hooks_.flushLogs)
            hooks_.flushLogs();
        endProcess = reason == 3;
        if (reason == 1)
            Terminate(kExitProgram);
    } else {
        // In shell mode the exit itself ends the session by powering off.
        Terminate(kExitProgram);
        endProcess = false;
    }
    if (endProcess) {
        EndingInEmergency();
        if (hooks_.endProcess)
            hooks_.endProcess(1);
    }
}

}  // namespace station
