// The window's wiring offscreen: "Пуск" runs the check into the log and the
// log file, shows "Закрыть", asks before rebuilding everything, and the
// shop box stays off without a shop step.
#include "tools/tablemender/ui/table_mender_form.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QPushButton>
#include <csignal>

#include "core/base/runtime/message_dialogs.h"
#include "core/ui/stop_signal_exit.h"
#include "data/db/station_db.h"
#include "data/db/station_demo.h"
#include "data/firebird/fb_local_server.h"
#include "platform/os/command_line.h"
#include "platform/os/instance_lock.h"
#include "platform/os/paths.h"
#include "data/db/station_schema.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/stop_signals.h"
#include "platform/os/tests/test_folder.h"

namespace tools::tablemender {
namespace {

class RecordedBoxes : public core::IDialogService {
public:
    RecordedBoxes() : previous_(core::SetDialogService(this)) {}
    ~RecordedBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest& request) override
    {
        shown.push_back(request.caption + ": " + request.message);
        return answer;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

    std::vector<std::string> shown;
    int answer = 2;  // "Нет"

private:
    core::IDialogService* previous_;
};

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(TableMenderForm, Wiring)
{
    RecordedBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("tablemender_form");
    ::chmod(dir.c_str(), 0700);
    os::ForceFolders(dir + "/db");
    ::mkdir((dir + "/locks").c_str(), 0700);
    {
        db::TSqliteDeskConnection c(data::stationdb::StationDbPath(dir + "/db"), true);
        data::stationdb::CreateStationSchema(c);
    }
    TTableMenderForm form({dir + "/db", dir + "/locks", {}}, {}, dir + "/logs");
    EXPECT_EQ(form.windowTitle().toStdString(), "Проверка и восстановление базы данных");
    EXPECT_TRUE(form.StationBox()->isChecked());
    EXPECT_FALSE(form.ShopBox()->isEnabled()) << "no shop step given";
    EXPECT_FALSE(form.CloseButton()->isVisibleTo(&form));

    form.GoButton()->click();
    const std::string memo = form.LogMemo()->toPlainText().toStdString();
    EXPECT_NE(memo.find("Ошибок не найдено"), std::string::npos);
    EXPECT_TRUE(form.CloseButton()->isVisibleTo(&form));
    const std::string first = ReadText(dir + "/logs/tablemender.log");
    EXPECT_NE(first.find("saving log to " + dir + "/logs/tablemender.log"), std::string::npos);

    // Rebuilding everything is asked first; "Нет" runs nothing, and the
    // file gets only this run's lines.
    form.RebuildAllBox()->setChecked(true);
    form.GoButton()->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Подтвердите: Вы действительно хотите перестроить все таблицы?");
    const std::string second = ReadText(dir + "/logs/tablemender.log");
    ASSERT_GT(second.size(), first.size());
    EXPECT_EQ(second.substr(first.size()), "saving log to " + dir + "/logs/tablemender.log\n");
    EXPECT_FALSE(os::FileExists(data::stationdb::StationDbPath(dir + "/db") + ".before-repair-1"));
}

// The demo station as scripts/run makes it, with its Firebird settings
// file: the README command names it by -AppDir.
TEST(TableMenderForm, TheShopStepOfTheStationNamedByAppDir)
{
    RecordedBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("tablemender_shop_step");
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(dir + "/station");
    os::SetCommandLine({"tablemender", "-AppDir", station.StationFolder});
    EXPECT_FALSE(static_cast<bool>(InstallationShopStep())) << "no settings file: the shop stays in the station";
    {
        std::ofstream(station.StationFolder + "trade.ini")
            << "DBPath=" << station.DbFolder << "trade.fdb\nUser=SYSDBA\nPassword=pw\n";
        ::chmod((station.StationFolder + "trade.ini").c_str(), 0600);
    }
    auto step = InstallationShopStep();
    data::StopSharingDatabases();
    EXPECT_TRUE(static_cast<bool>(step)) << (boxes.shown.empty() ? "" : boxes.shown[0]);
    TTableMenderForm form({os::ExcludeTrailingSlash(station.DbFolder), dir + "/locks", {}}, {}, dir + "/logs", step);
    EXPECT_TRUE(form.ShopBox()->isEnabled()) << "\"База магазина\" reachable";
    os::SetCommandLine({"tablemender"});
}

// The program offscreen, refused at start because the station is busy:
// it says why on stderr and ends instead of waiting on a box.
TEST(TableMenderForm, TheProgramEndsAfterItsBusyRefusalOffscreen)
{
    const char* program = std::getenv("NR_TABLEMENDER_PROGRAM");
    if (!program)
        GTEST_SKIP() << "NR_TABLEMENDER_PROGRAM is not set";
    const std::string dir = os::testing::FreshTestFolder("tablemender_busy");
    const data::stationdb::TDemoStation station = data::stationdb::BuildDemoStation(dir + "/station");
    const std::string folder = os::ExcludeTrailingSlash(station.DbFolder);
    os::InstanceLock held(data::stationdb::StationLockName(folder));
    ASSERT_EQ(held.TryAcquire(), os::InstanceLock::Status::Acquired);
    const std::string command = "QT_QPA_PLATFORM=offscreen '" + std::string(program) + "' '" + folder +
                                "' 2>&1 </dev/null; echo \"rc=$?\"";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        ::pclose(pipe);
    }
    EXPECT_NE(output.find("Каталог базы данных занят"), std::string::npos) << output;
    EXPECT_NE(output.find("rc=1"), std::string::npos) << output;
}

// A stop signal that comes while "Пуск" runs (the log keeps the window's
// loop turning) waits for the run; the run ends whole, then the signal ends
// the tool.
TEST(TableMenderForm, AStopSignalWaitsForTheRun)
{
    RecordedBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("tablemender_stop");
    ::chmod(dir.c_str(), 0700);
    os::ForceFolders(dir + "/db");
    ::mkdir((dir + "/locks").c_str(), 0700);
    {
        db::TSqliteDeskConnection c(data::stationdb::StationDbPath(dir + "/db"), true);
        data::stationdb::CreateStationSchema(c);
    }
    sigset_t stop = os::BlockStopSignals();
    int ended = 0;
    std::string memoAtEnd;
    TTableMenderForm form({dir + "/db", dir + "/locks", {}}, {}, dir + "/logs");
    core::ui::TStopSignalExit stopExit(stop, "APP", core::ui::kStopSignalText, [&] {
        ++ended;
        memoAtEnd = form.LogMemo()->toPlainText().toStdString();
    });
    // The poll is due by the time the run turns the loop for its log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::raise(SIGTERM);
    form.GoButton()->click();
    EXPECT_EQ(ended, 0) << "not in the middle of the run";
    // The window's loop again, past the poll's next turns (Qt fires due
    // timers in order, so the poll's come before this one).
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ended, 1) << "the waiting signal ends the tool after the run";
    EXPECT_NE(memoAtEnd.find("Ошибок не найдено"), std::string::npos) << memoAtEnd;
}

}  // namespace
}  // namespace tools::tablemender
