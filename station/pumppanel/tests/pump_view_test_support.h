// What the pump view tests share: the operator who records the boxes, EAN
// codes with their check digit, and a demo station whose pump pollers run
// on the test's thread and clock.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"
#include "station/pumppanel/pump_view_ports.h"

namespace pumppanel::testing {

// Records every box; questions get the answer set.
class RecordingUi : public IPumpViewUi {
public:
    std::vector<std::string> errors, questions;
    int bells = 0;
    bool answer = true;
    void Error(const std::string& text) override { errors.push_back(text); }
    bool Confirm(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void ErrorBell() override { ++bells; }
};

// The digits with their EAN check digit appended.
inline std::string Ean(const std::string& digits)
{
    int sum = 0;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) sum += (digits[n - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return digits + char('0' + (10 - sum % 10) % 10);
}

// The model waits for the controller to take an activation or a tank
// switch: the pollers serve it on a thread of their own meanwhile, as they
// do in the program.
template <class F>
void WithPollerThread(F f)
{
    std::atomic<bool> done{false};
    std::thread pollers([&] {
        while (!done)
            for (pumps::TPumpPoller* p : pumps::PumpPollers()) p->RunOnce();
    });
    f();
    done = true;
    pollers.join();
}

// A demo station with a shift open, its data module started on the test's
// thread; product letters "A" (АИ-92) and "B" (АИ-95, ДТ).
class DemoRun {
public:
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    core::HeadlessDialogService dialogs;
    std::unique_ptr<station::TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> db;
    std::unique_ptr<station::TData> data;
    std::string folder;
    // Runs after every turn (the views follow their pumps).
    std::function<void()> afterTurn;

    // sql: run on the fresh database before the data module opens it.
    void Start(const std::string& name, const std::vector<std::string>& sql = {})
    {
        core::ResetProgramOptions();
        core::SetDialogService(&dialogs);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const auto demo = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder(name), options);
        folder = demo.StationFolder;
        evts = std::make_unique<station::TEvts>();
        db = std::make_unique<db::TSqliteDeskConnection>(demo.DbPath);
        db->Exec("UPDATE products SET ChoiceChar = 'A' WHERE ProductCode = 92");
        db->Exec("UPDATE products SET ChoiceChar = 'B' WHERE ProductCode IN (95, 50)");
        for (const std::string& s : sql) db->Exec(s);
        data = std::make_unique<station::TData>(*db);
        station::testing::StartDemoData(*data);
    }
    // The first pump of every point activated.
    void Activate()
    {
        station::testing::PostFirstPumpActivations(data->Forecourt());
        for (int i = 0; i < 5; ++i) Turn();
    }
    void Stop()
    {
        afterTurn = nullptr;
        station::testing::DetachPollers();
        data.reset();
        db.reset();
        evts.reset();
        core::SetDialogService(nullptr);
        core::ResetProgramOptions();
    }
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        data->PollPumps();
        if (afterTurn) afterTurn();
    }
};

}  // namespace pumppanel::testing
