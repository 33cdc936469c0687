// The restore window, offscreen: the folder and archive lists, a Cyrillic
// folder refused, the restore of a chosen archive with its log, and a
// failed restore showing the retry with the current database kept.
#include "configurator/app/ui/restore_from_backup_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>

#include "configurator/app/tests/config_test_support.h"
#include "core/base/runtime/log.h"
#include "data/db/station_demo.h"
#include "platform/os/last_error.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

namespace fs = std::filesystem;

TEST(RestoreFromBackupForm, ListsRestoresAndRetries)
{
    testing::ScriptedDialogs dialogs;
    const std::string dir = os::testing::FreshTestFolder("restore_form") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    fs::create_directories(dir + "temp");
    fs::create_directories(dir + "lock");
    fs::permissions(dir + "lock", fs::perms::owner_all, fs::perm_options::replace);
    data::TArchivingParams params;
    params.stationFolder = station.StationFolder;
    params.folders = {dir + "arch/"};
    params.maxRelayCount = 5;
    params.minFreeDriveSpace = 0;
    {
        db::TSqliteDeskConnection connection(station.DbPath, false);
        data::TBackupSources s;
        s.station = &connection;
        s.dbFolder = station.DbFolder;
        s.stationFolder = station.StationFolder;
        s.tempFolder = dir + "temp";
        data::TDBBackupMaker maker(8, {}, {}, {}, false, s);
        maker.SetParams(params);
        maker.Execute();
        ASSERT_EQ(maker.ErrorCount(), 0);
        connection.Exec("CREATE TABLE \"after_archive\" (\"x\" INTEGER)");
    }
    TRestoreFromBackupForm form(params, {station.StationFolder, station.DbFolder, dir + "temp", dir + "lock"});
    EXPECT_EQ(form.windowTitle().toStdString(), "Нирт АЗС Конфигуратор - Восстановление БД из архива");
    ASSERT_EQ(form.FolderGrid()->rowCount(), 2);
    EXPECT_EQ(form.FolderGrid()->item(0, 0)->text().toStdString(), "<последние архивы>");
    ASSERT_EQ(form.ArchiveGrid()->rowCount(), 1);
    EXPECT_EQ(form.ArchiveGrid()->item(0, 0)->text().toStdString(), "(Последний)");
    form.FolderGrid()->setCurrentCell(1, 0);
    ASSERT_EQ(form.ArchiveGrid()->rowCount(), 1);
    EXPECT_EQ(form.ArchiveGrid()->item(0, 0)->text().toStdString(), "rud_db_8");

    EXPECT_FALSE(form.AddFolder("/mnt/архив"));
    EXPECT_TRUE(dialogs.Shown("Невозможно произвести разархивацию из \"/mnt/архив\"\r\nИмя каталога архива должно "
                              "состоять только из английских букв и цифр"));
    EXPECT_EQ(form.FolderGrid()->rowCount(), 2);

    // A damaged archive: the retry, the database as it was.
    os::testing::WriteFileBytes(dir + "bad.packed", "not an archive at all, not at all");
    EXPECT_FALSE(form.RestoreArchive(dir + "bad.packed"));
    EXPECT_FALSE(form.RetryButton()->isHidden());
    EXPECT_EQ(form.Status()->text().toStdString(), "Ошибка восстановления");
    {
        db::TSqliteDeskConnection c(station.DbPath, false);
        EXPECT_FALSE(c.Query("SELECT name FROM sqlite_master WHERE name = 'after_archive'").Rows.empty());
    }
    form.RetryButton()->click();
    EXPECT_TRUE(form.RetryButton()->isHidden());
    EXPECT_TRUE(form.Memo()->isHidden());

    // The chosen archive, confirmed. The failed attempt archived the
    // current state ("restoring", with the later table) beside it, newer,
    // so the archive is picked by its name, not by its place.
    form.FolderGrid()->setCurrentCell(1, 0);
    ASSERT_EQ(form.ArchiveGrid()->rowCount(), 2);
    int chosen = -1;
    for (int row = 0; row < form.ArchiveGrid()->rowCount(); ++row)
        if (form.ArchiveGrid()->item(row, 0)->text() == "rud_db_8") chosen = row;
    ASSERT_GE(chosen, 0);
    form.ArchiveGrid()->setCurrentCell(chosen, 0);
    form.RestoreCurrent();
    EXPECT_TRUE(dialogs.Shown("Восстановление успешно завершено"));
    EXPECT_NE(form.Memo()->toPlainText().toStdString().find("Архивируются текущие файлы БД"), std::string::npos);
    db::TSqliteDeskConnection c(station.DbPath, false);
    EXPECT_TRUE(c.Query("SELECT name FROM sqlite_master WHERE name = 'after_archive'").Rows.empty());
    EXPECT_FALSE(form.Busy());
}

TEST(RestoreFromBackupForm, TheQuestionEndsWithTheTimeAndTheStatusLineIsWhole)
{
    testing::ScriptedDialogs dialogs;
    const std::string dir = os::testing::FreshTestFolder("restore_form_question") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    data::TArchivingParams params;
    params.stationFolder = station.StationFolder;
    TRestoreFromBackupForm form(params, {station.StationFolder, station.DbFolder, dir + "temp", dir + "lock"});
    const std::string last = dir + "rud_db_9.packed";
    os::testing::WriteFileBytes(last, "x");
    form.SetLastArchive(last);
    dialogs.answers.push_back(2);  // "Нет"
    form.LastArchiveButton()->click();
    ASSERT_FALSE(dialogs.boxes.empty());
    const std::string question = dialogs.boxes.back().message;
    const std::string head = "Восстановить БД из архива \r\n" + last + "?\r\nВремя сохранения: ";
    ASSERT_EQ(question.rfind(head, 0), 0u) << question;
    // "dd.mm.yyyy - hh:nn" and nothing after the minutes.
    const std::string time = question.substr(head.size());
    EXPECT_EQ(time.size(), 18u) << time;
    EXPECT_TRUE(!time.empty() && std::isdigit(static_cast<unsigned char>(time.back()))) << time;

    // A long status text wraps inside the window instead of running off it.
    form.resize(640, 480);
    form.show();
    const std::string longText = "Распаковка архива " + dir + std::string(120, 'a') + "/rud_db_9.packed";
    form.Status()->setText(QString::fromStdString(longText));
    QApplication::processEvents();
    QLabel* status = form.Status();
    EXPECT_LE(status->geometry().right(), form.width()) << "within the window";
    EXPECT_GE(status->height(), status->heightForWidth(status->width())) << "every wrapped line shown";
    EXPECT_GT(status->fontMetrics().horizontalAdvance(status->text()), status->width()) << "longer than one line";
}

// An unpacker that cannot start: the log gets the failure and, on a line
// of its own, the system's text of its code; the window offers the retry.
TEST(RestoreFromBackupForm, AnUnpackerThatCannotStartLogsTheSystemText)
{
    testing::ScriptedDialogs dialogs;
    const std::string dir = os::testing::FreshTestFolder("restore_form_unpacker") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    fs::create_directories(dir + "temp");
    data::TArchivingParams params;
    params.stationFolder = station.StationFolder;
    params.folders = {dir + "arch/"};
    params.minFreeDriveSpace = 0;
    params.internalPack = false;
    params.externalPackCmd = "/nonexistent/packer %%A @%%L";
    params.externalUnpackCmd = "/nonexistent/unpacker %%A";
    data::TRestoreHooks hooks;
    // The current state cannot be archived with that packer either: go on.
    hooks.abortRestore = [](const std::string&) { return false; };
    TRestoreFromBackupForm form(params, {station.StationFolder, station.DbFolder, dir + "temp", dir + "lock"}, hooks);
    std::vector<std::string> lines;
    core::LogLineHook previous = core::SetOnLogLine([&lines](const std::string& line) { lines.push_back(line); });
    os::testing::WriteFileBytes(dir + "rud_db_3.packed", "x");
    const bool restored = form.RestoreArchive(dir + "rud_db_3.packed");
    core::SetOnLogLine(previous);
    EXPECT_FALSE(restored);
    EXPECT_FALSE(form.RetryButton()->isHidden());
    EXPECT_EQ(form.Status()->text().toStdString(), "Ошибка восстановления");
    auto logged = [&lines](const std::string& part) {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("Не удалось вызвать архиватор по команде /nonexistent/unpacker"));
    EXPECT_TRUE(logged("Ошибка Win32: " + os::SysErrorMessage(ENOENT)));
}

}  // namespace
}  // namespace configurator
