// What the tests of the station services share: a demo station with its
// data module and the services started over it, headless, on the test's
// thread and fake clock; every box noted and every question answered yes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/app/station_services.h"
#include "station/data/data_timers.h"
#include "station/data/evts.h"
#include "station/data/station_data.h"
#include "station/data/tests/demo_workstation_support.h"

namespace station::testing {

// The operator says yes to every shift question.
class TAgreeingShiftDialogs final : public IShiftDialogs {
public:
    bool NewShift() override { return true; }
    bool CloseShift() override { return true; }
    int EcrClockChoice(const std::string&, bool) override { return 0; }
};

// Notes every box; yes to a question, else the headless answer.
class TNotedBoxes final : public core::IDialogService {
public:
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        std::lock_guard lock(mutex_);
        texts_ += r.caption + ": " + r.message + "\n";
        if (!r.buttons.empty() && r.buttons.front() == core::kCaptionYes)
            return 1;  // the operator agrees
        return inner_.ShowMessage(r);
    }
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked) override
    {
        return inner_.InputQuery(caption, prompt, value, masked);
    }
    bool BrowseForFolder(core::TFolderBrowseRequest& request) override { return inner_.BrowseForFolder(request); }
    std::string Texts()
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    void Clear()
    {
        std::lock_guard lock(mutex_);
        texts_.clear();
    }

private:
    core::HeadlessDialogService inner_;
    std::mutex mutex_;
    std::string texts_;
};

// The demo station (shift open) with its services; a test adds to the
// options in Options() before they start.
class ServicesFixture : public ::testing::Test {
protected:
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    TNotedBoxes boxes;
    rtl::HeadlessDispatcher dispatcher;
    rtl::UiDispatcher* previousDispatcher = nullptr;
    TAgreeingShiftDialogs shiftDialogs;
    data::stationdb::TDemoStation station;
    std::string folder;
    std::unique_ptr<TEvts> evts;
    std::unique_ptr<db::TSqliteDeskConnection> connection;
    std::unique_ptr<TData> data;
    std::unique_ptr<TStationServices> services;
    std::unique_ptr<TDataTimers> timers;

    virtual void Options(TStationServicesOptions&) {}
    // The station's tables before the data module reads them.
    virtual void PrepareStation(db::TSqliteDeskConnection&) {}

    void SetUp() override
    {
        core::SetDialogService(&boxes);
        previousDispatcher = rtl::SetUiDispatcher(&dispatcher);
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        station = data::stationdb::BuildDemoStation(folder, options);
        evts = std::make_unique<TEvts>();
        connection = std::make_unique<db::TSqliteDeskConnection>(station.DbPath);
        PrepareStation(*connection);
        data = std::make_unique<TData>(*connection);
        data->ShiftServices().dialogs = &shiftDialogs;
        StartDemoData(*data);
        TStationServicesOptions o;
        o.dataDir = station.StationFolder + "data/";
        o.dbDir = station.DbFolder;
        o.installFolder = station.StationFolder;
        Options(o);
        services = std::make_unique<TStationServices>(*data, *connection, o);
        services->Start();
        timers = std::make_unique<TDataTimers>(*data, services->TimerServices());
        timers->EnableTimers();
        PostFirstPumpActivations(data->Forecourt());
        for (int i = 0; i < 5; ++i)
            Turn();
    }
    void TearDown() override
    {
        timers.reset();
        services.reset();
        DetachPollers();
        data.reset();
        connection.reset();
        evts.reset();
        rtl::SetUiDispatcher(previousDispatcher);
        core::SetDialogService(nullptr);
    }
    // One turn of the workstation: the pollers, 100 ms, the posted calls
    // (register and card events) and the data module's poll.
    void Turn()
    {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers())
            poller->RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        dispatcher.ProcessPending();
        timers->PollTimerTimer();
    }
    // Serves the dispatcher until the register has nothing left to do.
    void SettleRegister()
    {
        if (devices::TEcr* ecr = services->Ecr())
            dispatcher.WaitUntil([&] { return ecr->IsIdle(); }, 20000);
        dispatcher.ProcessPending();
    }
};

}  // namespace station::testing
