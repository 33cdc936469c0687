// What the shift windows' offscreen tests share: the message boxes
// recorded (every question answered yes) and a demo station's data module
// in a fresh test folder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "devices/pumps/pump_driver_table.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/data/station_data.h"

namespace station::ui::testing {

class RecordedBoxes : public core::IDialogService {
public:
    RecordedBoxes() : previous_(core::SetDialogService(this)) {}
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.message);
        return 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    std::vector<std::string> shown;

private:
    core::IDialogService* previous_;
};

// The demo station's database, opened; Open() makes the data module once
// the test has changed the rows it needs.
struct DemoStation {
    explicit DemoStation(const std::string& name)
    {
        pumps::ClearPumpDriverRegistry();
        pumps::RegisterPumpDrivers(pumps::kDriverInWorkstation);
        folders = data::stationdb::BuildDemoStation(os::testing::FreshTestFolder(name));
        db = std::make_unique<db::TSqliteDeskConnection>(folders.DbPath);
    }
    ~DemoStation()
    {
        data.reset();
        pumps::ClearPumpDriverRegistry();
    }
    station::TData& Open()
    {
        data = std::make_unique<station::TData>(*db);
        station::TForecourtLoadOptions options;
        options.today = rtl::EncodeDate(2026, 12, 16);
        data->LoadConfiguration(options);
        return *data;
    }
    data::stationdb::TDemoStation folders;
    std::unique_ptr<db::TSqliteDeskConnection> db;
    std::unique_ptr<station::TData> data;
};

}  // namespace station::ui::testing
