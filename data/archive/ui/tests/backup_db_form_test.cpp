// The backup window offscreen: it logs every table of a demo station and
// closes itself when none failed.
#include "data/archive/ui/backup_db_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QPlainTextEdit>
#include <QPushButton>

#include "core/base/runtime/message_dialogs.h"
#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"

namespace {

// Every box the backup might show answered without a window.
class SilentBoxes : public core::IDialogService {
public:
    // Installing the service returns the one it replaces, which the destructor puts back so later
    // tests are unaffected.
    SilentBoxes() : previous_(core::SetDialogService(this)) {}
    ~SilentBoxes() override { core::SetDialogService(previous_); }
    int ShowMessage(const core::TMessageDialogRequest&) override { return 1; }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }

private:
    core::IDialogService* previous_;
};

TEST(BackupDBForm, LogsEveryTableAndClosesWhenNoneFailed)
{
    // Declared first and therefore destroyed last: the silent service covers the whole life of the
    // form.
    SilentBoxes boxes;
    const std::string dir = os::testing::FreshTestFolder("backup_window") + "/";
    const auto station = data::stationdb::BuildDemoStation(dir + "station");
    db::TSqliteDeskConnection connection(station.DbPath);
    // The relay order 3 reappears in the archive's path checked at the end, as the folder "3" and
    // in rud_db_3.packed.
    station::ui::TBackupDBForm form(connection, 3);
    form.sources.stationFolder = station.StationFolder;
    form.sources.dbFolder = station.DbFolder;
    form.sources.tempFolder = dir;
    // Capturing dir by reference holds because Run calls this before the test returns.
    form.params = [&dir] {
        data::TArchivingParams p;
        p.folders = {dir + "archives/"};
        p.maxRelayCount = 2;
        return p;
    };
    std::string record;
    form.record = [&record](const std::string& text) { record = text; };
    form.Run();
    EXPECT_EQ(form.result(), QDialog::Accepted) << "no table failed";
    // The form itself is never shown here, so isVisible would be false; isVisibleTo asks whether
    // the button would appear along with the form, meaning Run has unhidden it.
    EXPECT_TRUE(form.CloseButton()->isVisibleTo(&form));
    EXPECT_NE(form.LogView()->toPlainText().toStdString().find("Архивируется таблица pumpstat...ОK"),
              std::string::npos);
    // rfind with position 0 can match only at the start, so this checks the record's first line.
    EXPECT_EQ(record.rfind("Архивирование БД\r\n", 0), 0u);
    EXPECT_NE(record.find("Архивирование успешно завершено."), std::string::npos) << record;
    EXPECT_TRUE(std::filesystem::exists(dir + "archives/__RUD__DB__BACKUP__/3/rud_db_3.packed"));
}

}  // namespace
