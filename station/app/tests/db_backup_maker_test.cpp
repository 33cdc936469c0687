// The station database archiver: result codes 1-4 from the settings and the
// database, an archive per shift in every folder with the oldest dropped,
// and the backup window's log fed by its callbacks.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "station/app/db_backup_maker.h"
#include "station/app/operator_dialogs.h"

namespace {

using namespace station;
namespace fs = std::filesystem;

TEST(DBBackupMaker, ResultCodes)
{
    const std::string dir = os::testing::FreshTestFolder("backup_codes");
    const auto demo = data::stationdb::BuildDemoStation(dir + "/st/");
    db::TSqliteDeskConnection station(demo.DbPath);
    db::TSqliteDeskConnection empty(dir + "/empty.db3");
    struct Row {
        const char* name;
        bool emptyDb;
        std::function<TBackupSettings()> settings;
        int result;
    } rows[] = {
        {"no tables", true, [&] { return TBackupSettings{{dir + "/a"}, 3}; }, 1},
        {"settings unreadable", false, []() -> TBackupSettings { throw std::runtime_error("x"); }, 2},
        {"no folders", false, [] { return TBackupSettings{{""}, 3}; }, 3},
        {"no limit", false, [&] { return TBackupSettings{{dir + "/a"}, 0}; }, 4},
        {"done", false, [&] { return TBackupSettings{{dir + "/a"}, 3}; }, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TDBBackupMaker maker(7, nullptr, nullptr, nullptr, r.emptyDb ? empty : station, r.settings);
        maker.MakeBackup();
        EXPECT_EQ(maker.Result(), r.result);
        EXPECT_FALSE(maker.AnyTableFailed());
    }
}

TEST(DBBackupMaker, ArchivesAndPrunes)
{
    const std::string dir = os::testing::FreshTestFolder("backup_run");
    const auto demo = data::stationdb::BuildDemoStation(dir + "/st/");
    db::TSqliteDeskConnection station(demo.DbPath);
    const TBackupSettings settings{{dir + "/a", dir + "/b"}, 2};
    for (int order : {5, 6, 7}) {
        TBackupLog log;
        TDBBackupMaker maker(
            order, [&](const std::string& t, bool ok, const std::string& e) { log.TableEnded(t, ok, e); },
            [&](const std::string& f) { log.TableStarted(f); },
            [&](const std::string& text, bool w, bool p, bool s) { log.Message(text, w, p, s); }, station,
            [&] { return settings; });
        maker.MakeBackup();
        EXPECT_EQ(maker.Result(), 0);
        EXPECT_EQ(log.Errors(), 0);
        bool sawPumpstat = false;
        for (const std::string& l : log.Lines())
            sawPumpstat = sawPumpstat || l == "Архивируется таблица pumpstat...ОK";
        EXPECT_TRUE(sawPumpstat);
    }
    for (const char* f : {"/a", "/b"}) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(fs::exists(dir + f + "/relay_5"));
        EXPECT_TRUE(fs::exists(dir + f + "/relay_6/station.db3"));
        // The archive holds the station's rows.
        db::TSqliteDeskConnection archive(dir + f + "/relay_7/station.db3");
        EXPECT_EQ(archive.Query("SELECT COUNT(*) FROM pumpstat").Rows.size(), 1u);
        EXPECT_GT(archive.Query("SELECT * FROM pumpstat").Rows.size(), 0u);
    }
}

}  // namespace
