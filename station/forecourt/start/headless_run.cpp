#include "station/forecourt/start/headless_run.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/top_level_errors.h"
#include "core/base/time/monotime.h"
#include "devices/pumps/fueling_point.h"
#include "platform/os/stop_signals.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/app/background_backup.h"
#include "station/app/unattended_mode.h"
#include "station/app/workstation_shell.h"
#include "station/data/data_timers.h"
#include "station/forecourt/start/firebird_share.h"
#include "station/forecourt/start/link_port_taken.h"
#include "station/forecourt/start/station_backups.h"
#include "station/forecourt/start/start_failure.h"
#include "station/forecourt/start/station_start.h"

namespace forecourt {

int RunHeadless(sigset_t& stop, station::TAppExceptionHandler& handler)
{
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    core::HeadlessDialogService headless;
    core::StderrEchoDialogService dialogs(headless);
    core::SetDialogService(&dialogs);
    station::ProgramStartUp();
    ShareInstallationFirebird();
    int code = 0;
    try {
        TStation st;
        st.Start();
        // As the window does after its start: without it no pump of the
        // main computer would ever be activated, and a sale cut off by the
        // program's death would never be settled.
        pumps::TFuelingPoint::ActivateInactivePoints(st.data->Forecourt());
        station::TDataTimers timers(*st.data, st.TimerServices());
        timers.EnableTimers();
        // The main computer's backups in the background, as the windowed
        // run makes them; nobody sees a wait message here. A shift's own
        // backup waits for one that runs.
        std::unique_ptr<station::TStationBackup> backups;
        bool backupsArmed = false;
        if (st.data->IsMainComputer()) {
            backups = MakeStationBackups(st, dispatcher);
            backups->waitMessage = nullptr;
            backupsArmed = ArmStationBackups(st, *backups);
        }
        st.services->waitBackgroundBackup = [&backups, &dispatcher] {
            if (backups && backups->Running())
                backups->WaitEnd([&dispatcher] { dispatcher.ProcessPending(); });
        };
        timers.SetBackupRunning([&backups] { return backups && backups->Running(); });
        // Taken back before the backups go; the one still running is waited
        // for, its summary recorded.
        struct TBackupsTakenBack {
            station::TStationServices& services;
            station::TDataTimers& timers;
            std::unique_ptr<station::TStationBackup>& backups;
            rtl::HeadlessDispatcher& dispatcher;
            ~TBackupsTakenBack()
            {
                services.waitBackgroundBackup = nullptr;
                timers.SetBackupRunning(nullptr);
                try {
                    if (backups && backups->Running())
                        backups->WaitEnd([this] { dispatcher.ProcessPending(); });
                    dispatcher.ProcessPending();
                } catch (const std::exception& e) {
                    core::Log("BKP", std::string("Завершение фонового архивирования: ") + e.what());
                }
            }
        } backupsTakenBack{*st.services, timers, backups, dispatcher};
        // A station that runs by itself closes a due shift and opens the
        // next one here too; without a window there is no screen shield and
        // no ordered restart.
        station::TShellParts shellParts;
        shellParts.workplaceType = st.started.workplaceType;
        station::TUnattendedTimer unattended(
            station::UnattendedHooksFor(*st.data, station::ReadShellSettings(*st.connection), shellParts));
        std::int64_t nextSecond = core::monotime::Millis() + 1000;
        std::int64_t nextUnattended = core::monotime::Millis() + station::kUnattendedTickMs;
        // The inbox check of the window's timer: the office's
        // confirmations and configuration packages are taken in here too.
        constexpr std::int64_t kInboxCheckMs = 5000;
        std::int64_t nextInbox = core::monotime::Millis() + kInboxCheckMs;
        // A step of the turn may wait for a workstation that stopped
        // answering (the shift close's final cash remainder exchange), or
        // the main thread may run a secondary's request that does, while it
        // serves the dispatcher: the link's tick goes on in that wait, and a
        // stop signal ends the exchanges, so that the step returns and the
        // turn ends the run.
        bool inStep = false;
        bool stopAsked = false;
        rtl::PostTarget tickTarget;
        std::function<void()> nestedTick = [&] {
            if (inStep || rtl::UiDispatcher::ServingWaitingCall()) {
                try {
                    if (st.link)
                        st.link->Tick();
                    if (st.client)
                        st.client->Tick(core::monotime::Millis());
                } catch (const rtl::Exception&) {
                    core::HandleTopLevelException();
                }
                if (!stopAsked && os::StopSignalPending(stop)) {
                    stopAsked = true;
                    if (st.link)
                        st.link->EndExchanges();
                }
            }
            dispatcher.Post(tickTarget, nestedTick, 100);
        };
        dispatcher.Post(tickTarget, nestedTick, 100);
        for (;;) {
            // Calls of other threads (the station link's exchanges with the
            // secondary workstations) are served as they come, not once a
            // turn; the turn itself stays 100 ms.
            try {
                dispatcher.WaitUntil([&] { return stopAsked; }, 100);
            } catch (const rtl::Exception&) {
                core::HandleTopLevelException();
            }
            if (stopAsked || os::StopSignalPending(stop))
                break;
            inStep = true;
            struct TStepEnd {
                bool& inStep;
                ~TStepEnd() { inStep = false; }
            } stepEnd{inStep};
            try {
                dispatcher.ProcessPending();
                if (st.LinkLost())
                    break;
                timers.PollTimerTimer();
                st.PollInfoBroadcast();
                if (st.link)
                    st.link->Tick();
                if (st.client)
                    st.client->Tick(core::monotime::Millis());
                // The one-second timer: the measurement lock and the card
                // terminals' poll.
                const std::int64_t now = core::monotime::Millis();
                if (now >= nextSecond) {
                    nextSecond = now + 1000;
                    timers.OneSecTimerTimer(rtl::Now());
                    if (backupsArmed)
                        TickStationBackups(st, *backups);
                }
                if (now >= nextUnattended) {
                    nextUnattended = now + station::kUnattendedTickMs;
                    unattended.Tick();
                }
                if (now >= nextInbox) {
                    nextInbox = now + kInboxCheckMs;
                    // A package that fails was reported by the installer and
                    // waits in the inbox for the next check.
                    try {
                        timers.CheckInboxOutbox();
                    } catch (const std::exception& e) {
                        core::Log("APP", std::string("Проверка входящих пакетов не удалась: ") + e.what());
                    }
                }
            } catch (const rtl::Exception&) {
                core::HandleTopLevelException();
            }
        }
        if (st.LinkLost()) {
            // The lost link ends a secondary workstation, as its window
            // does; its records wait in the spool for the next start. The
            // main workstation's order to shut down ends it too.
            code = station::EndOnLinkEnding(st.client->Window());
        }
        core::Log("APP", "Завершение работы");
    } catch (const station::ELinkPortTaken& e) {
        code = EndOnTakenLinkPort(e);
    } catch (...) {
        EndStart(handler);
    }
    core::SetDialogService(nullptr);
    return code;
}

}  // namespace forecourt
