// The station page's archiving, maintenance and shop parameters sheets and
// the SQL page, offscreen in the main window: backup.cfg loaded and stored
// with the sheet's refusals, the folder checks, the list versions and the
// maintenance actions with their confirmations, the service cards and the
// captured barcode prefix, the office link schedule file, and statements
// run on the station database with their history.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/maintenance_logic.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "configurator/app/ui/main_form.h"
#include "configurator/app/ui/schedule_edit_form.h"
#include "configurator/app/ui/sql_console_page.h"
#include "configurator/app/ui/station_service_sheets.h"
#include "core/base/time/time_schedule.h"
#include "data/db/db_adapter.h"
#include "platform/os/folders.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// A main window over a fresh station whose data folder is its own.
struct ServiceWindow {
    // The data folder is made here, before any form or data module exists. Its name ends in a
    // slash, so tests append a file name directly, as in dataDir + "backup.cfg". View-only mode is
    // requested through settings.otherProgramRuns.
    explicit ServiceWindow(const std::string& name, bool viewOnly = false) : station(name)
    {
        dataDir = station.folder.root + "/data/";
        os::ForceFolders(dataDir);
        settings.otherProgramRuns = viewOnly;
        settings.dataDir = dataDir;
        settings.dbDir = station.folder.dbDir;
        settings.stationFolder = station.folder.root + "/";
    }
    // Kept apart from the constructor so that a test can first write rows to the station database
    // and have the window read them as it opens. The data module is created and initialised before
    // the form that receives it.
    TMainForm& Open()
    {
        dm = std::make_unique<TDM>(station.Station(), settings);
        dm->DMCreate();
        form = std::make_unique<TMainForm>(*dm, password, station.folder.root + "/afsports.ini");
        form->show();
        return *form;
    }
    // Usable only after Open(), as form is null until then.
    TStationServiceSheets& Sheets() { return *form->ServiceSheets(); }

    // Members are destroyed in reverse order: the form first, then the data module it was given,
    // and the station with its folder last. Moving a field changes that order.
    ConfigStation station;
    std::string dataDir;
    TDMSettings settings;
    TAdminPassword password;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TMainForm> form;
};

TEST(StationServiceSheets, ArchivingSettingsLoadedCheckedAndStored)
{
    // Declared ahead of the window in these tests, so the scripted answers are still there while
    // the window is being destroyed.
    ScriptedDialogs dialogs;
    // The registry fallback as a fresh machine has it: none.
    os::TRegistry registry;
    registry.SetRootKey(os::RegRoot::LocalMachine);
    registry.DeleteKey(data::kArchivingRegistryKey);
    ServiceWindow w("service_archiving");
    TMainForm& form = w.Open();
    TStationServiceSheets& s = w.Sheets();
    EXPECT_EQ(form.StationSheets()->widget(kArchivingSheet)->objectName(), QStringLiteral("archivingTabSheet"));
    // No backup.cfg and no registry settings: the defaults.
    EXPECT_EQ(s.MaxRelaysEdit()->text(), QStringLiteral("31"));
    EXPECT_EQ(s.MinFreeEdit()->text(), QStringLiteral("16"));
    EXPECT_TRUE(s.InternalPack()->isChecked());
    EXPECT_FALSE(s.PackCmdEdit()->isEnabled()) << "commands only for the external packer";

    const std::string archives = w.station.folder.root + "/arch";
    os::ForceFolders(archives);
    // The scripted folder choice contains Cyrillic letters. It must be refused by name alone, with
    // the list left empty.
    dialogs.folder = "/mnt/архив";
    s.AddArchiveFolder();
    EXPECT_TRUE(dialogs.Shown("Невозможно произвести архивацию в \"/mnt/архив\"\r\nИмя каталога архива должно "
                              "состоять только из английских букв и цифр"));
    EXPECT_EQ(dialogs.boxes.back().caption, "Неправильный каталог архива");
    EXPECT_EQ(s.ArchiveDirs()->count(), 0);
    // A folder where no file can be made: asked, and added only on "yes".
    dialogs.folder = archives + "/missing";
    // Answer 2 declines and 1 agrees. The same missing folder is offered twice: the count stays 0
    // after the first answer and becomes 1 after the second.
    dialogs.answers = {2};
    s.AddArchiveFolder();
    EXPECT_EQ(dialogs.boxes.back().caption, "Подтвердите");
    EXPECT_EQ(s.ArchiveDirs()->count(), 0);
    dialogs.answers = {1};
    s.AddArchiveFolder();
    EXPECT_EQ(s.ArchiveDirs()->count(), 1);
    // The list now becomes "missing", then "arch". Removing row 0 moves "arch" up to row 0, and
    // the selection must be on it, so repeated removal needs no new click.
    dialogs.folder = archives;
    s.AddArchiveFolder();
    ASSERT_EQ(s.ArchiveDirs()->count(), 2);
    s.ArchiveDirs()->setCurrentRow(0);
    s.RemoveArchiveFolder();
    ASSERT_EQ(s.ArchiveDirs()->count(), 1);
    EXPECT_EQ(s.ArchiveDirs()->item(0)->text().toStdString(), archives);
    EXPECT_EQ(s.ArchiveDirs()->currentRow(), 0) << "the line taking its place is selected";

    s.ExternalPack()->click();
    EXPECT_TRUE(s.PackCmdEdit()->isEnabled());
    // The doubled percent signs are part of the command text, not an escape in this literal. The
    // same pairs are expected again in externalPackCmd once the file has been loaded.
    s.UseSample(0);
    EXPECT_EQ(s.PackCmdEdit()->text(), QStringLiteral("rar a -y -- %%A @%%L"));
    EXPECT_EQ(s.UnpackCmdEdit()->text(), QStringLiteral("rar e -y -c- -kb -- %%A"));

    // Refusals keep the user on the sheet and store nothing.
    const struct {
        const char* relays;
        const char* space;
        const char* message;
    } refused[] = {
        {"0", "", "Неверный параметр архивирования.\r\nПожалуйста укажите корректное количество смен (больше 0)\r\n"
                  "либо оставьте это поле пустым для отмены архивирования"},
        {"", "0", "Пожалуйста укажите корректный минимальный объём свободного места (больше 0)\r\n"
                  "либо не указывайте его вовсе"},
    };
    // Each row leaves the other field empty, which is allowed, so just one value can cause the
    // refusal: "0" shifts in the first case, "0" free space in the second.
    for (const auto& r : refused) {
        // Starts from another sheet, so finding kArchivingSheet current afterwards proves that the
        // refusal itself brought the user back.
        form.StationSheets()->setCurrentIndex(0);
        s.MaxRelaysEdit()->setText(r.relays);
        s.MinFreeEdit()->setText(r.space);
        EXPECT_FALSE(s.SaveArchivingSettings());
        EXPECT_TRUE(dialogs.Shown(r.message));
        EXPECT_EQ(form.StationSheets()->currentIndex(), kArchivingSheet);
        EXPECT_FALSE(os::FileExists(w.dataDir + "backup.cfg"));
    }
    // Empty numbers: 7 shifts, no free-space check.
    s.MaxRelaysEdit()->clear();
    s.MinFreeEdit()->clear();
    ASSERT_TRUE(s.SaveArchivingSettings());
    // A separate object reads backup.cfg from the data folder, so the checks concern what reached
    // the file and not what the edits still hold.
    data::TArchivingParams stored;
    stored.dataFolder = w.dataDir;
    ASSERT_TRUE(stored.LoadFromFile());
    EXPECT_EQ(stored.maxRelayCount, 7);
    // -1 is the stored form of "no free-space check". On loading it is shown as an empty edit
    // again, whereas the empty shift count comes back as the 7 that replaced it.
    EXPECT_EQ(stored.minFreeDriveSpace, -1);
    EXPECT_FALSE(stored.internalPack);
    EXPECT_EQ(stored.externalPackCmd, "rar a -y -- %%A @%%L");
    ASSERT_EQ(stored.folders.size(), 1u);

    // Loaded back: an empty shift count shows 7, no free space stays empty.
    s.LoadArchivingSettings();
    EXPECT_EQ(s.MaxRelaysEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(s.MinFreeEdit()->text(), QString());
    EXPECT_TRUE(s.ExternalPack()->isChecked());

    // The background period.
    const struct {
        const char* text;
        const char* message;
        const char* caption;
    } periods[] = {
        {"x", "Период фонового архивирования введен неверно.", "Ошибка"},
        {"3", "Период фонового архивирования меньше 5-ти минут недопустим.", "Ошибка"},
        {"20", "Период фонового архивирования меньше 30-ти минут может замедлить работу системы.", "Предупреждение"},
    };
    ASSERT_NE(s.BackgroundPeriodEdit(), nullptr);
    // The texts step through the limits: "x" is no number, 3 is below 5 and gives an error, 20 is
    // at least 5 but below 30 and gives just a warning.
    for (const auto& p : periods) {
        s.BackgroundPeriodEdit()->setText(p.text);
        s.CheckBackgroundPeriodEdit();
        // The table keeps the bare messages; the expected text is passed through CloseSentence to
        // match the form in which the box receives it.
        EXPECT_EQ(dialogs.boxes.back().message, core::CloseSentence(p.message)) << p.text;
        EXPECT_EQ(dialogs.boxes.back().caption, p.caption);
    }
    // 60 is not below 30, so it must add no box. The count is taken first because earlier boxes
    // remain in the list.
    const std::size_t shown = dialogs.boxes.size();
    s.BackgroundPeriodEdit()->setText("60");
    s.CheckBackgroundPeriodEdit();
    EXPECT_EQ(dialogs.boxes.size(), shown);
}

TEST(StationServiceSheets, MaintenanceActions)
{
    ScriptedDialogs dialogs;
    ServiceWindow w("service_maintenance");
    // The rows are written before Open(), which lets the grid be checked as first loaded. The
    // table is emptied first, so the one inserted row is what the later queries without a
    // condition read.
    w.station.Station().Exec("delete from versions");
    w.station.Station().Exec("insert into versions (OperatorsVer, CouponsVer, DeletedItemsVer) values (5, 6, 4)");
    w.station.Station().Exec("update afscfg set LastSchedAutoFuelInvTime = '2026-12-01 10:00:00'");
    // One output row serves as the marker for initialisation: the count must stay 1 after every
    // refusal and fall to 0 after the confirmed run.
    w.station.Station().Exec("insert into output (PaymentType) values (1)");
    TMainForm& form = w.Open();
    TStationServiceSheets& s = w.Sheets();
    // isVisibleTo tells whether the button would show if its sheet did. Plain isVisible would also
    // be false just because another sheet is current.
    EXPECT_FALSE(s.DeleteWareDataButton()->isVisibleTo(form.StationSheets()->widget(kMaintenanceSheet)))
        << "the shop keeps its tables here";
    ASSERT_EQ(s.VersionsGrid()->rowCount(), 19);
    // Row 0 shows OperatorsVer and row 1 CouponsVer. Row 2 belongs to a column the insert left
    // out, hence the null.
    EXPECT_EQ(s.VersionsGrid()->item(0, 1)->text(), QStringLiteral("5"));
    EXPECT_EQ(s.VersionsGrid()->item(2, 1)->text(), QStringLiteral("0")) << "null shows 0";

    // "Обнулить" on the second row: the version becomes 0 and the grid follows.
    s.VersionsGrid()->setCurrentCell(1, 0);
    s.ZeroizeVersion();
    EXPECT_TRUE(dialogs.Shown("Обнулить версию?"));
    // The grid shows 0 for a null as well, so the database is asked too: SelectInt would give its
    // default -1 for a null, and 0 proves a stored zero.
    EXPECT_EQ(dbx::SelectInt("select CouponsVer from versions", -1), 0);
    EXPECT_EQ(s.VersionsGrid()->item(1, 1)->text(), QStringLiteral("0"));
    EXPECT_EQ(s.VersionsGrid()->currentRow(), 1) << "the row stays current";

    // Clearing differs from zeroing: OperatorsVer goes from 5 to null, so the query yields -1
    // while the grid shows 0. DeletedItemsVer is left out of it and keeps its 4.
    s.ClearVersions();
    EXPECT_TRUE(dialogs.Shown(kClearVersionsDone));
    EXPECT_EQ(dbx::SelectInt("select OperatorsVer from versions", -1), -1) << "null: a full configuration awaited";
    EXPECT_EQ(dbx::SelectInt("select DeletedItemsVer from versions", -1), 4);
    EXPECT_EQ(s.VersionsGrid()->item(0, 1)->text(), QStringLiteral("0"));

    // The inventory time stamp cleared in the station row.
    EXPECT_FALSE(s.AutoInventoryTime()->text().isEmpty());
    // Both the label and the data module's tblRudConfig must follow; otherwise code reading the
    // table through the data module would still see the old time.
    s.ClearInventoryTime("LastSchedAutoFuelInvTime");
    EXPECT_TRUE(s.AutoInventoryTime()->text().isEmpty());
    EXPECT_TRUE(w.dm->Table("tblRudConfig")->FieldByName("LastSchedAutoFuelInvTime").IsNull());

    // Initialisation: anything but "ДА" leaves the data.
    for (const char* typed : {"да", "НЕТ"}) {
        dialogs.inputs = {std::string(typed)};
        s.InitializeDatabase();
        EXPECT_EQ(dialogs.boxes.back().message, core::CloseSentence(kInitNotDone)) << typed;
        EXPECT_EQ(dbx::SelectInt("select count(*) from output", -1), 1) << typed;
    }
    EXPECT_EQ(dialogs.prompts.back().caption, "ПОДТВЕРЖДЕНИЕ");
    // "Нет" to the second question: not even asked for the word.
    dialogs.answerFor[kInitWarning] = 2;
    const std::size_t prompts = dialogs.prompts.size();
    s.InitializeDatabase();
    EXPECT_EQ(dialogs.prompts.size(), prompts);
    dialogs.answerFor.clear();
    dialogs.inputs = {std::string("ДА")};
    s.InitializeDatabase();
    EXPECT_TRUE(dialogs.Shown("База данных проинициализирована успешно"));
    EXPECT_EQ(dbx::SelectInt("select count(*) from output", -1), 0);

    // The desktop shop tables emptied; the button goes.
    dbx::ExecSQL("insert into Wares (Code, Name) values (1, 'Вода')");
    s.DeleteUnusedWareData();
    EXPECT_TRUE(dialogs.Shown(kDeleteWareDataDone));
    EXPECT_EQ(dbx::SelectInt("select count(*) from Wares", -1), 0);
    EXPECT_TRUE(s.DeleteWareDataButton()->isHidden());
}

TEST(StationServiceSheets, ViewOnlyHidesTheMaintenanceActions)
{
    ScriptedDialogs dialogs;
    ServiceWindow w("service_view_only", true);
    w.Open();
    // isHidden reads the button's own flag, so the result doesn't depend on which sheet is
    // current.
    EXPECT_TRUE(w.Sheets().InitButton()->isHidden());
    EXPECT_TRUE(w.Sheets().ClearVersionsButton()->isHidden());
    // Called directly, not through its button, so the method itself has to refuse in view-only
    // mode.
    w.Sheets().StartPrefixCapture();
    EXPECT_TRUE(w.Sheets().PrefixHint()->isHidden()) << "no capture in view-only mode";
}

TEST(StationServiceSheets, ServiceCardsAndBarcodePrefix)
{
    ScriptedDialogs dialogs;
    ServiceWindow w("service_shop_params");
    // Leaves ShopConfig with exactly one row, which the later queries for the prefix read without
    // a condition.
    w.station.Station().Exec("delete from ShopConfig");
    w.station.Station().Exec("insert into ShopConfig (db_ver) values (4)");
    TMainForm& form = w.Open();
    TStationServiceSheets& s = w.Sheets();
    EXPECT_FALSE(form.StationSheets()->isTabVisible(kShopParamsSheet));

    // Each AddServiceCard call takes the next answer: the first is added, the second is the same
    // card and is refused as a duplicate, the third is refused as a wrong barcode. The count
    // therefore stays 1.
    dialogs.inputs = {std::string("96385074"), std::string("96385074"), std::string("123")};
    s.AddServiceCard();
    ASSERT_EQ(s.ServiceCards()->count(), 1);
    EXPECT_TRUE(s.DeleteServiceCardButton()->isEnabled());
    s.AddServiceCard();
    EXPECT_TRUE(dialogs.Shown("Такая карта уже есть в списке"));
    s.AddServiceCard();
    EXPECT_TRUE(dialogs.Shown("Неправильный штрих-код"));
    EXPECT_EQ(s.ServiceCards()->count(), 1);
    EXPECT_EQ(dialogs.prompts.back().caption, "Добавление сервисной карты");
    s.DeleteServiceCard();
    EXPECT_EQ(s.ServiceCards()->count(), 0);
    EXPECT_FALSE(s.DeleteServiceCardButton()->isEnabled());

    // Escape typed into the edit during the capture: stored without a question.
    form.StationSheets()->setTabVisible(kShopParamsSheet, true);
    form.StationSheets()->setCurrentIndex(kShopParamsSheet);
    s.StartPrefixCapture();
    EXPECT_FALSE(s.PrefixHint()->isHidden());
    EXPECT_FALSE(s.ChangePrefixButton()->isEnabled());
    EXPECT_FALSE(s.CancelPrefixButton()->isHidden());
    const std::size_t boxes = dialogs.boxes.size();
    // The event goes straight to the edit, which exercises the path a typed key takes, while the
    // later keys call PrefixKey directly. Its text is character 27, stored as that number and
    // shown in hexadecimal: 1 * 16 + 11 gives "1Bh".
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QApplication::sendEvent(s.PrefixEdit(), &escape);
    EXPECT_EQ(dialogs.boxes.size(), boxes);
    EXPECT_EQ(dbx::SelectInt("select barcode_prefix_char from ShopConfig", -1), 27);
    EXPECT_EQ(s.PrefixEdit()->text(), QStringLiteral("1Bh"));
    EXPECT_TRUE(s.PrefixHint()->isHidden());
    EXPECT_TRUE(s.ChangePrefixButton()->isEnabled());

    // A digit is refused; a printable character answered "Нет" is not taken.
    s.StartPrefixCapture();
    // The result says whether the capture took the key, not whether the prefix changed: a refused
    // digit also returns true. The capture is started again before each new attempt.
    EXPECT_TRUE(s.PrefixKey('4', "4"));
    EXPECT_TRUE(dialogs.Shown("Получена цифра 4\r\nЦифры нельзя использовать в качестве префикса"));
    s.StartPrefixCapture();
    // The answer 2 declines 'A', so the 27 stored by Escape must still be there.
    dialogs.answers = {2};
    EXPECT_TRUE(s.PrefixKey('A', "A"));
    EXPECT_EQ(dbx::SelectInt("select barcode_prefix_char from ShopConfig", -1), 27);
    s.StartPrefixCapture();
    // This time no refusal is queued and the character is accepted. 'A' is 65, or 4 * 16 + 1,
    // hence "41h" with the character itself in brackets.
    EXPECT_TRUE(s.PrefixKey('A', "A"));
    EXPECT_EQ(s.PrefixEdit()->text(), QStringLiteral("41h (A)"));
    EXPECT_FALSE(s.PrefixKey('B', "B")) << "no capture: the key is not taken";
}

TEST(StationServiceSheets, LinkScheduleFile)
{
    ScriptedDialogs dialogs;
    ServiceWindow w("service_link_schedule");
    TMainForm& form = w.Open();
    const std::string path = w.dataDir + kLinkScheduleFile;
    EXPECT_EQ(form.ScheduleButton()->text(), QStringLiteral("Расписание связи"));
    // Must be called before EditLinkSchedule: the zero timer only fires once an event loop runs,
    // which happens while the editor is open. The work is captured by copy because it runs after
    // editorDoes has returned.
    auto editorDoes = [](std::function<void(TScheduleEditForm&)> work) {
        QTimer::singleShot(0, [work] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TScheduleEditForm*>(top); d && d->isVisible()) {
                    EXPECT_EQ(d->windowTitle(), QString::fromUtf8(kLinkScheduleCaption));
                    work(*d);
                }
        });
    };
    editorDoes([](TScheduleEditForm& d) {
        d.StartHour()->setValue(8);
        d.EndHour()->setValue(9);
        d.Add();
        d.accept();
    });
    form.EditLinkSchedule();
    ASSERT_TRUE(os::FileExists(path));
    // Reading the file with the schedule class checks its contents independently of the editor.
    // One added period from 8 to 9 must give one line.
    core::TTimeSchedule written;
    written.LoadFromFile(path);
    EXPECT_EQ(written.Lines().size(), 1u);
    // Depends on the file written by the first edit: row 0 is its single line, and deleting it
    // leaves the schedule empty.
    editorDoes([](TScheduleEditForm& d) {
        d.SelectRow(0);
        d.Delete();
        d.accept();
    });
    form.EditLinkSchedule();
    EXPECT_FALSE(os::FileExists(path)) << "an empty schedule removes the file";
}

TEST(SqlConsolePage, StatementsOnTheStationDatabase)
{
    ScriptedDialogs dialogs;
    ServiceWindow w("sql_page");
    TMainForm& form = w.Open();
    EXPECT_FALSE(form.PageControl()->isTabVisible(kSqlPage));
    TSqlConsolePage& page = *form.SqlPage();
    EXPECT_TRUE(page.FirebirdBox()->isHidden()) << "no Firebird shop storage";

    // A statement without rows to show gives a one-cell result instead: the heading for affected
    // rows and the count, 1 here for the single station row.
    page.Memo()->setPlainText("update afscfg set Name = 'АЗС 1'");
    ASSERT_TRUE(page.Execute());
    EXPECT_EQ(page.Grid()->horizontalHeaderItem(0)->text(), QStringLiteral("Затронуто рядов"));
    EXPECT_EQ(page.Grid()->item(0, 0)->text(), QStringLiteral("1"));
    // The blanks around the statement must not keep it from being recognised as a query and run.
    page.Memo()->setPlainText("  select Name from afscfg  ");
    ASSERT_TRUE(page.Execute());
    EXPECT_EQ(page.Grid()->horizontalHeaderItem(0)->text(), QStringLiteral("Name"));
    EXPECT_EQ(page.Grid()->item(0, 0)->text(), QStringLiteral("АЗС 1"));
    // Three statements have succeeded by now, but the last repeats the one before it, so the
    // history holds two.
    ASSERT_TRUE(page.Execute());
    EXPECT_EQ(page.Console().History().size(), 2u) << "the same statement twice: once";

    // "select" alone is a statement, and fails; the rows stay.
    page.Memo()->setPlainText("select");
    EXPECT_FALSE(page.Execute());
    EXPECT_EQ(dialogs.boxes.back().caption, "Ошибка");
    EXPECT_EQ(page.Grid()->item(0, 0)->text(), QStringLiteral("АЗС 1"));
    EXPECT_EQ(page.Console().History().size(), 3u);

    // Only the selected part runs.
    page.Memo()->setPlainText("select 7 as n; drop table afscfg");
    QTextCursor cursor = page.Memo()->textCursor();
    cursor.setPosition(0);
    // The selection covers the first 13 characters, exactly "select 7 as n". Had the whole memo
    // run, the drop would have removed afscfg, which the table check would show.
    cursor.setPosition(13, QTextCursor::KeepAnchor);
    page.Memo()->setTextCursor(cursor);
    ASSERT_TRUE(page.Execute());
    EXPECT_EQ(page.Grid()->item(0, 0)->text(), QStringLiteral("7"));
    EXPECT_TRUE(dbx::TableExists("afscfg"));

    // The history now ends with "select" and "select 7 as n". Back goes to the first of these and
    // Forward returns to the second, showing that the part which ran was recorded and not the full
    // memo text.
    page.Back();
    EXPECT_EQ(page.Memo()->toPlainText(), QStringLiteral("select"));
    page.Forward();
    EXPECT_EQ(page.Memo()->toPlainText(), QStringLiteral("select 7 as n"));
    // Emptying the grid here means that the single row found at the end can only come from F9.
    page.CloseResult();
    EXPECT_EQ(page.Grid()->rowCount(), 0);

    // The service keys: the page shown, and F9 runs its statement there.
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_TRUE(form.PageControl()->isTabVisible(kSqlPage));
    // F9 is sent to the form and not to the memo, so the SQL page has to be the current one for
    // its statement to run.
    form.PageControl()->setCurrentIndex(kSqlPage);
    page.Memo()->setPlainText("select 8 as n");
    QTest::keyClick(&form, Qt::Key_F9);
    ASSERT_EQ(page.Grid()->rowCount(), 1);
    EXPECT_EQ(page.Grid()->item(0, 0)->text(), QStringLiteral("8"));
}

}  // namespace
}  // namespace configurator
