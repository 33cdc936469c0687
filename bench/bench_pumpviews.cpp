// 32 pump views on 32 demo dispensers delivering at once: every poll turn
// (100 ms) each view follows its pump's status and repaints what changed,
// every third turn the 300 ms blink; the main thread's time per second and
// the delay from a status change (the data module's poll) to the last view
// painted. Beside it, the floor: the same widgets given fixed texts and
// painted as often.
#include <QApplication>
#include <QGridLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
#include "station/pumppanel/pump_view_station.h"
#include "station/pumppanel/ui/pump_view.h"
#include "platform/ui/touch_controls.h"

// The run goes in three steps: bring the demo pumps to a steady idle state, start a delivery on
// each and wait until the views show them, then time 150 turns of following and 150 turns of fixed
// texts.
int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that; offscreen lets the widgets paint without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    core::HeadlessDialogService dialogs;
    // The service is registered by address, so it is cleared again at the end of main, before the
    // local object goes.
    core::SetDialogService(&dialogs);
    constexpr int kViews = 32;
    const auto demo = station::testing::FreshScratchDemoStation("bench_pumpviews", kViews);

    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    {
        station::TEvts evts;
        db::TSqliteDeskConnection connection(demo.DbPath);
        station::TData data(connection);
        station::testing::StartDemoData(data);
        pumps::TForecourt& fc = data.Forecourt();
        // One poll turn in fake time: the pollers run first, then the clock moves 100 ms, and
        // PollPumps comes last, so the data module looks at the pumps after both.
        auto turn = [&] {
            for (pumps::TPumpPoller* p : pumps::PumpPollers()) p->RunOnce();
            pumps::testing::FakeTime::AdvanceMs(100);
            data.PollPumps();
        };
        station::testing::PostFirstPumpActivations(fc);
        for (int i = 0; i < 5; ++i) turn();
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) point->CheckAllInactive();
        // Thirty more turns give the pumps 3 s of fake time to settle before a view is built on
        // them.
        for (int i = 0; i < 30; ++i) turn();

        pumppanel::TDataViewStation viewStation(data);
        pumppanel::IPumpViewUi silent;
        QWidget pane;
        auto* layout = new QGridLayout(&pane);
        std::vector<station::ui::TPumpView*> views;
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) {
            auto* v = new station::ui::TPumpView(*point, viewStation, silent, &pane);
            // The place comes from the count before push_back: the view with index 10 goes to row
            // 1, column 2, and 32 views fill four rows of eight.
            layout->addWidget(v, static_cast<int>(views.size()) / 8, static_cast<int>(views.size()) % 8);
            views.push_back(v);
        }
        pane.resize(8 * 190, 4 * 110);
        pane.show();
        // Handles the events left by show and the layout now, so that they don't fall into the
        // first timed turn.
        QApplication::processEvents();

        int started = 0;
        // An empty result counts as a started delivery; the comparison adds 1 or 0.
        for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items())
            started += station::StartCashFuelling(fc, point->ID(), 500, false).empty();
        int delivering = 0;
        // Waits at most 200 turns, 20 s of fake time, and stops once every started delivery shows.
        // The count is set to zero each turn because it tells how many deliver now, not how many
        // ever did.
        for (int i = 0; i < 200 && delivering < started; ++i) {
            turn();
            delivering = 0;
            for (auto* v : views) {
                v->UpdateState();
                delivering += v->Logic().State() == 20;
            }
        }
        std::printf("views: %d, delivering: %d of %d started\n", kViews, delivering, started);

        constexpr int kTurns = 150;  // 15 s of poll turns
        double ours = 0, worstDelay = 0, sumDelay = 0;
        int repaints = 0;
        for (int t = 0; t < kTurns; ++t) {
            // The poll turn stays outside the timed part, so the figure holds the views' work
            // alone, measured from the moment the new status is there.
            turn();
            const double ms = bench::Millis([&] {
                for (auto* v : views) {
                    if (v->UpdateState()) {
                        // repaint paints at once, where update would only queue a paint event that
                        // runs after the timing has ended.
                        v->repaint();
                        ++repaints;
                    }
                    // Blinks on turns 0, 3, 6 and so on, 50 times for each view, whether or not
                    // its state changed.
                    if (t % 3 == 0) v->Blink(false);
                }
            });
            ours += ms;
            sumDelay += ms;
            worstDelay = std::max(worstDelay, ms);
        }
        double floor = 0;
        for (int t = 0; t < kTurns; ++t) {
            floor += bench::Millis([&] {
                for (auto* v : views) {
                    // The trailing space on even turns makes this text differ from the one before;
                    // the other three stay the same.
                    v->StateDisplay()->setText(t % 2 ? "Отпуск" : "Отпуск ");
                    v->DozeEntry()->setText("12.34");
                    v->SumEntry()->setText("646.62");
                    v->SoldDozeDisplay()->setText("37.66");
                    v->repaint();
                }
            });
        }
        // Ten turns make a second, so 150 turns are 15 s: a total of 300 ms reads as 20 ms/s and
        // as a mean of 2 ms a turn.
        const double seconds = kTurns / 10.0;
        std::printf("view repaints: %d in %d turns\n", repaints, kTurns);
        std::printf("main-thread time per second, views following 32 pumps: %.2f ms/s\n", ours / seconds);
        std::printf("main-thread time per second, fixed texts (floor):     %.2f ms/s\n", floor / seconds);
        std::printf("status change -> last view repainted: mean %.3f ms, worst %.3f ms\n", sumDelay / kTurns,
                    worstDelay);
        std::printf("fixed texts, all 32 repainted (floor): mean %.3f ms\n", floor / kTurns);
        // The views refer to viewStation and silent, so they go while both still live. A deleted
        // child leaves its parent, so the pane won't delete it again.
        for (auto* v : views) delete v;
        // The pollers are detached while the data module still exists; it is destroyed at the end
        // of this block.
        for (pumps::TPumpPoller* p : pumps::PumpPollers()) p->Detach();
    }
    core::SetDialogService(nullptr);
    // The folder goes only after the block has closed the database connection, since an open file
    // can block its removal on Windows.
    std::filesystem::remove_all(demo.StationFolder);
    return 0;
}
