// forecourt: the operator workstation program. Without its window yet it
// starts headless: the process-wide start-up, the event hub, the station
// database, the station data module's start of work and the pump pollers;
// then it follows the pumps until SIGTERM or SIGINT.
#include <csignal>
#include <cstdio>
#include <ctime>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/cmdline.h"
#include "core/base/system/install_folders.h"
#include "data/db/station_db.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_poller.h"
#include "devices/serial/app_utils.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/command_line.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/data/evts.h"
#include "station/data/program_startup.h"
#include "station/data/start_work.h"

namespace {

// Nobody reads a box on a headless start: each one goes to stderr and is
// answered with its default button.
class TStderrDialogs final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        std::fprintf(stderr, "%s: %s\n", r.caption.c_str(), r.message.c_str());
        return headless_.ShowMessage(r);
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked) override
    {
        return headless_.InputQuery(caption, prompt, value, masked);
    }
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override { return headless_.BrowseForFolder(request); }

private:
    core::HeadlessDialogService headless_;
};

}  // namespace

int main(int argc, char** argv)
{
    os::SetCommandLine(argc, argv);
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    TStderrDialogs dialogs;
    core::SetDialogService(&dialogs);

    // Signals are taken by sigwait below, never by a handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    station::ProgramStartUp();
    station::TAppExceptionHandler handler;
    int exitCode = 0;
    try {
        station::TEvts evts;
        if (core::HasParamStr("aux"))
            serial::FatalHalt("Нет связи с основным рабочим местом: клиент связи станции недоступен", false);
        db::TSqliteDeskConnection connection(data::stationdb::StationDbPath(core::RudDbDir()), false);
        station::TData data(connection);
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        station::TForecourtLoadOptions options;
        options.mainComputer = true;
        options.today = rtl::DateOf(rtl::Now());
        const station::TStartWorkResult started = station::StartWork(data, options);
        pumps::ResumePumpPollers();
        core::Logf("APP", "Готов к работе: тип рабочего места %d, режим %d, ТРК %d",
                   {started.workplaceType, static_cast<int>(started.appMode),
                    static_cast<int>(data.Forecourt().pumps.Count())});

        for (;;) {
            timespec wait{0, 100 * 1000 * 1000};
            const int sig = sigtimedwait(&stopSignals, nullptr, &wait);
            if (sig == SIGTERM || sig == SIGINT)
                break;
            try {
                dispatcher.ProcessPending();
                data.PollPumps();
            } catch (const rtl::Exception& e) {
                handler.HandleException(e.Message());
            }
        }
        core::Log("APP", "Завершение работы");
    } catch (const rtl::Exception& e) {
        handler.HandleStartupException(e.Message());
    } catch (const std::exception& e) {
        handler.HandleStartupException(e.what());
    }
    core::SetDialogService(nullptr);
    core::FinalizeLogFiles();
    return exitCode;
}
