// The station before its start and after a start that never came: nothing
// to take down, no link to lose. The station database upgrade of the start
// tells its wait message while it runs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "data/db/station_schema.h"
#include "data/db/station_upgrade.h"
#include "data/db/station_upgrade_seed.h"
#include "data/ui/wait_message_form.h"
#include "data/ui/wait_stack.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "station/forecourt/start/station_start.h"

namespace {

TEST(StationStart, AStationNotStartedHasNothingToStopAndNoLinkToLose)
{
    forecourt::TStation st;
    EXPECT_FALSE(st.LinkLost());
    EXPECT_FALSE(st.adminMode);
    // The take-down runs again in the destructor: twice is harmless.
    st.StopLink();
    st.StopLink();
    EXPECT_FALSE(st.link);
    EXPECT_FALSE(st.client);
    EXPECT_FALSE(st.office);
    EXPECT_FALSE(st.discovery);
    EXPECT_FALSE(st.infoBroadcaster);
    // No feed: the data module's poll of the broadcast does nothing.
    st.PollInfoBroadcast();
}

// The start's upgrade of an old station database shows "Обновление
// структуры БД..." while the steps run and takes it away at their end: on
// the splash's activity line while the splash is up, on the shared wait
// form otherwise. A database at the current version shows nothing.
TEST(StationStart, TheDatabaseUpgradeTellsItsWaitMessage)
{
    struct Row {
        const char* name;
        int version;
        bool splash;
        std::vector<std::string> told;
    } rows[] = {
        {"an old database under the splash", 250, true, {"Обновление структуры БД...", ""}},
        {"an old database after the splash", 250, false, {}},
        {"a current database", data::stationdb::kStationDbVersion, true, {}},
    };
    station::TWaitStack& stack = station::ui::WaitStack();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string folder = os::testing::FreshTestFolder("station_start_upgrade_wait") + "/";
        data::stationdb::BuildOldDemoStation(folder, row.version);
        db::TSqliteDeskConnection c(folder + "data/db/station.db3");

        std::vector<std::string> told;
        bool formShown = false;
        stack.splashShown = [&] { return row.splash; };
        stack.showActivity = [&](const std::string& text) { told.push_back(text); };
        data::stationdb::TUpgradeSettings settings;
        settings.DbFolder = folder + "data/db/";
        settings.DataDir = folder + "data/";
        // The station lock wants a private folder.
        settings.LockFolder = folder + "locks";
        os::ForceFolders(settings.LockFolder);
        ::chmod(settings.LockFolder.c_str(), 0700);
        const auto wait = forecourt::UpgradeWaitMessage();
        settings.WaitMessage = [&](bool shown) {
            wait(shown);
            // The shared form carries it at once when the splash is gone.
            if (shown && !row.splash)
                formShown = station::ui::SharedWaitForm() && station::ui::SharedWaitForm()->isVisible() &&
                            stack.Displayed().message == "Обновление структуры БД...";
        };
        const bool upgraded = data::stationdb::CheckUpgradePxDB(c, settings, "", false);
        stack.splashShown = nullptr;
        stack.showActivity = nullptr;

        EXPECT_EQ(upgraded, row.version < data::stationdb::kStationDbVersion);
        EXPECT_EQ(data::stationdb::GetPxDbVer(c), data::stationdb::kStationDbVersion);
        EXPECT_EQ(told, row.told);
        EXPECT_EQ(formShown, upgraded && !row.splash);
        EXPECT_FALSE(station::ui::SharedWaitForm() && station::ui::SharedWaitForm()->isVisible())
            << "hidden at the end";
    }
}

}  // namespace
