// The workstation's periodic work with 64 demo dispensers fuelling at once:
// one tick of the data module's poll timer (every pump follows its
// controller) and one 300 ms refresh of the main window (status line and
// pump views), beside copying the 64 status records under their locks,
// which is what following a controller cannot do without.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_timing.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/app/pump_grid.h"
#include "station/data/evts.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/data/start_work.h"
#include "station/ui/main_form.h"

// Demo dispensers are brought to fuelling under a fake clock, then 200 rounds time the poll tick,
// the window refresh and the bare copying of status records. Pollers are run by hand through
// RunOnce, so the program decides when each exchange takes place. The start-up order matters: the
// data is started and the application initialised before the form is made, and activations are
// posted before the turns that carry them. The inner block destroys all of this before the demo
// folder is removed.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this comes first;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    core::HeadlessDialogService dialogs;
    core::SetDialogService(&dialogs);
    const auto demo = station::testing::FreshScratchDemoStation("bench_workstation", 64);

    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    {
        station::TEvts evts;
        db::TSqliteDeskConnection connection(demo.DbPath);
        station::TData data(connection);
        station::testing::StartDemoData(data);
        pumps::TForecourt& fc = data.Forecourt();
        station::TDataTimers timers(data);
        station::TRudApp app(data, timers, {});
        app.Initialise({});
        station::ui::TMainForm form(app);
        // One turn is 100 ms of fake time: pollers first, then the clock, then the tick that
        // follows the controllers. Thirty turns make 3 seconds.
        auto turn = [&] {
            for (pumps::TPumpPoller* p : pumps::PumpPollers()) p->RunOnce();
            pumps::testing::FakeTime::AdvanceMs(100);
            timers.PollTimerTimer();
        };
        station::testing::PostFirstPumpActivations(fc);
        for (int i = 0; i < 5; ++i) turn();
        app.AfterStart();
        for (int i = 0; i < 30; ++i) turn();
        int started = 0;
        // An empty answer counts as a start, adding 1.
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items())
            started += station::StartCashFuelling(fc, point->ID(), 500, false).empty();
        std::vector<pumps::TPump*> busy;
        // Waits at most 200 turns, 20 seconds of fake time. The list is rebuilt each turn because
        // pumps change state.
        for (int i = 0; i < 200 && static_cast<int>(busy.size()) < started; ++i) {
            turn();
            busy.clear();
            for (pumps::TPump* p : fc.pumps.Items())
                if (p->GetCtlState() == pumps::psOutput) busy.push_back(p);
        }
        std::printf("dispensers fuelling: %zu of %d started (%zu pumps)\n", busy.size(), started, fc.pumps.Count());

        constexpr int kRounds = 200;
        double poll = 0, refresh = 0, copy = 0;
        pumps::PumpStatus status;
        // The pollers run outside the timed parts, and the fake clock stands still during these
        // rounds.
        for (int r = 0; r < kRounds; ++r) {
            for (pumps::TPumpPoller* p : pumps::PumpPollers()) p->RunOnce();
            poll += bench::Millis([&] { timers.PollTimerTimer(); });
            refresh += bench::Millis([&] { form.Tick(); });
            copy += bench::Millis([&] {
                for (pumps::TPump* p : busy) p->Controller()->GetStatus(status);
            });
        }
        std::printf("pollTimer tick (every pump follows its controller): %.3f ms\n", poll / kRounds);
        std::printf("main window 300 ms refresh (status line, views):      %.3f ms\n", refresh / kRounds);
        std::printf("peer: copying %zu status records under their locks:   %.3f ms\n", busy.size(), copy / kRounds);
        // Done while the form, timers and data still exist; the end of the block destroys them.
        for (pumps::TPumpPoller* p : pumps::PumpPollers()) p->Detach();
        fc.services.outputRows = nullptr;
    }
    // Unset before dialogs, a local of main, goes away.
    core::SetDialogService(nullptr);
    std::filesystem::remove_all(demo.StationFolder);
    return 0;
}
