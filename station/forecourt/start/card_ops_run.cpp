#include "station/forecourt/start/card_ops_run.h"

#include <QTimer>

#include <filesystem>
#include <string>
#include <utility>

#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/shell_services.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "devices/serial/app_utils.h"
#include "platform/rtl/ui_dispatcher.h"
#include "station/app/ui/app_timers.h"
#include "station/app/ui/card_ops_workplace.h"
#include "station/cards/card_ops_receipt.h"
#include "station/cards/ui/card_ops_forms.h"
#include "station/forecourt/start/stop_signal_poll.h"

namespace forecourt {

station::TCardOpsStationHooks CardOpsStationHooks(const std::unique_ptr<station::TOfficeLinkHost>& office,
                                                  station::TDataTimers& timers)
{
    station::TCardOpsStationHooks hooks;
    // The office link runs only on a main computer whose settings name an
    // office; the item offers a session only while one may start.
    hooks.officeLinkOffersExchange = [&office] { return office && office->Thread().SessionsMayStart(); };
    hooks.requestOfficeExchange = [&office] {
        if (office)
            office->Thread().RequestToSendData();
    };
    hooks.checkInboxOutbox = [&timers] { return timers.CheckInboxOutbox(); };
    hooks.runsAsShell = core::RunsAsShell();
    hooks.flushLogs = [] { core::FlushLogFiles(); };
    hooks.fatalHalt = [](const std::string& text) { serial::FatalHalt(text, false); };
    return hooks;
}

int RunCardOpsTerminal(QApplication& application, TStation& st, station::TDataTimers& timers, sigset_t& stop)
{
    station::ui::TAppTimerHost timerHost;
    station::TCardOpsStationHooks hooks = CardOpsStationHooks(st.office, timers);
    station::ui::TCardOpsWorkplaceParts parts;
    parts.data = st.data.get();
    parts.prices = st.connection.get();
    parts.cards = &st.services->Cards();
    parts.dispatcher = &rtl::CurrentUiDispatcher();
    parts.hooks = std::move(hooks);
    parts.settings = station::ReadCardOpsSettings(std::filesystem::current_path().string(), core::RudPath());
    station::ui::TCardOpsWorkplace workplace(std::move(parts));
    QTimer::singleShot(0, &workplace.Form(), [&] {
        timers.EnableTimers();
        timerHost.StartDataTimers(timers);
        core::Log("APP", "Главное окно открыто");
        workplace.Start();
        core::Log("APP", "Терминал карт готов к работе");
    });
    QTimer signalPoll;
    PollStopSignals(signalPoll, stop, [&] {
        timers.DisableTimers();
        workplace.Form().close();
        application.quit();
    });
    QObject::connect(&application, &QApplication::lastWindowClosed, &application, &QApplication::quit);
    workplace.Show(core::HasParamStr("FullScreen") || core::HasParamStr("stdres"));
    const int code = application.exec();
    timers.DisableTimers();
    core::Log("APP", "Завершение работы");
    return code;
}

}  // namespace forecourt
