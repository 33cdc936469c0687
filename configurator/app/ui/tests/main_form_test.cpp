// The configurator's windows, offscreen: the pages and the mode's buttons,
// the option tree written back to the station row on close, a close
// refused by a check, and the authorisation window's buttons.
#include "configurator/app/ui/main_form.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "configurator/app/ui/auth_params_form.h"
#include "configurator/app/ui/station_params_page.h"
#include "data/db/db_adapter.h"
#include "devices/serial/app_utils.h"

namespace configurator {
namespace {

using testing::ConfigStation;
using testing::ScriptedDialogs;
namespace dbx = data::dbx;

// Joins the boxes shown so far for a failure message, so that a failed close or page change tells
// which box went with it.
std::string Texts(const ScriptedDialogs& dialogs)
{
    std::string all;
    for (const auto& b : dialogs.boxes) all += b.caption + ": " + b.message + "\n";
    return all;
}

// Headings are skipped whatever their Id, and the first option with the id is taken. The result is
// -1 when there is none, so callers check it before casting it to size_t as an index. The tree
// widget's items carry the same index in their user data.
int NodeOf(const TOptionsTree& tree, std::uint32_t id)
{
    for (std::size_t i = 0; i < tree.Nodes().size(); ++i)
        if (!tree.Nodes()[i].Heading && tree.Nodes()[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

TEST(ConfigMainForm, PagesModeAndSavingTheFlags)
{
    // The station is built anew in each pass, so what the editing pass needs is not left over from
    // the view-only one.
    for (bool viewOnly : {false, true}) {
        SCOPED_TRACE(viewOnly ? "view-only" : "editing");
        ConfigStation station("config_main_form");
        ScriptedDialogs dialogs;
        // 524288 is 0x00080000, the id looked up in the tree below. It is set before DMCreate, so
        // the window opens with that option already ticked.
        dbx::ExecSQL("update afscfg set Flags = 524288");  // cash payments off
        TDMSettings settings;
        // Another running program puts the window into view-only mode, which changes the caption,
        // the quit button and the import action.
        settings.otherProgramRuns = viewOnly;
        settings.dbDir = station.folder.dbDir;
        TDM dm(station.Station(), settings);
        dm.DMCreate();
        TAdminPassword password;
        const std::string ports = station.folder.root + "/afsports.ini";
        TMainForm form(dm, password, ports);
        form.show();
        // The test program carries no version record: the caption names none.
        const std::string caption = "Нирт АЗС Конфигуратор (версия БД: " +
                                    std::to_string(dbx::SelectInt("select DBVersionID from afscfg", -1)) +
                                    ", путь: " + station.folder.dbDir + "station.db3)" +
                                    (viewOnly ? " [Только просмотр]" : "");
        EXPECT_EQ(form.windowTitle().toStdString(), caption);
        // The count includes hidden tabs: the SQL page is one of the 14, and the shop sheet one of
        // the 9 below.
        EXPECT_EQ(form.PageControl()->count(), 14);
        EXPECT_EQ(form.PageControl()->tabText(1), QStringLiteral("&Устройства"));
        EXPECT_FALSE(form.PageControl()->isTabVisible(kSqlPage));
        EXPECT_EQ(form.StationSheets()->count(), 9);
        EXPECT_EQ(form.StationSheets()->tabText(2), QStringLiteral("Флаги"));
        EXPECT_FALSE(form.StationSheets()->isTabVisible(8)) << "shop parameters stay hidden";
        EXPECT_EQ(form.QuitButton()->text(), viewOnly ? QStringLiteral("Выйти") : QStringLiteral("Сохранить и выйти"));
        EXPECT_EQ(form.ImportAction()->isVisible(), !viewOnly);
        // Opening the window must not write the flags back; they change later, on close.
        EXPECT_EQ(dbx::SelectInt("select Flags from afscfg", -1), 524288);

        TStationParamsPage& page = *form.StationPage();
        const int cash = NodeOf(page.Tree(), 0x00080000);
        ASSERT_GE(cash, 0);
        EXPECT_TRUE(page.Tree().Nodes()[static_cast<std::size_t>(cash)].Checked) << "from Flags";
        if (viewOnly) {
            // In view-only mode the toggle throws EAbort, and the flags read after the close are
            // still 524288.
            EXPECT_THROW(page.ToggleNode(cash), rtl::EAbort);
        } else {
            // The node starts ticked, so one toggle clears its bit and Flags goes from 524288 to
            // 0.
            page.ToggleNode(cash);
            // This box uses the same bit value, 0x00080000, but in Flags3. After the close Flags
            // has lost the bit and Flags3 has gained it, which shows that the two columns are not
            // mixed up.
            page.PostPaymentBox()->setChecked(true);
            page.OfficeLinkPortEdit()->setText("5000");
        }
        // The changes are stored by close(), so the database and the ports file are checked after
        // it. In view-only mode the window still closes, but writes neither.
        EXPECT_TRUE(form.close());
        EXPECT_EQ(dbx::SelectInt("select Flags from afscfg", -1), viewOnly ? 524288 : 0);
        EXPECT_EQ(dbx::SelectInt("select Flags3 from afscfg", 0) & 0x00080000, viewOnly ? 0 : 0x00080000)
            << "the postpay window from its own box";
        EXPECT_EQ(os::FileExists(ports), !viewOnly);
    }
}

// An open shift locks the tanks' and pumps' key fields only: an option
// ticked on "Флаги" is saved when the station page is left and when the
// window closes ("Локальный просмотр событий" used to stay unsaved).
TEST(ConfigMainForm, FlagsAreSavedWithTheShiftOpen)
{
    // NodeOf needs the whole id, while the stored value is tested with 0x100 alone.
    constexpr std::uint32_t kLocalEventView = 0x10000100;  // Flags2, bit 0x100
    // The two ways of saving are tried apart: in the second pass the page is never left, so
    // close() alone has to store the flag.
    for (bool leavePage : {true, false}) {
        SCOPED_TRACE(leavePage ? "the station page left" : "the window closed");
        ConfigStation station("config_flags_shift_open");
        ScriptedDialogs dialogs;
        dbx::ExecSQL("update afscfg set Flags2 = 0");
        // Other rows of workstation 0 are removed first, so the one in progress is its only shift.
        // This is done before DMCreate, and ShiftOpen() confirms it below.
        dbx::ExecSQL("delete from relay where WSID = 0");
        dbx::ExecSQL("insert into relay (RelayID, WSID, InProgress) values (1, 0, 1)");
        TDMSettings settings;
        settings.dbDir = station.folder.dbDir;
        TDM dm(station.Station(), settings);
        dm.DMCreate();
        ASSERT_TRUE(dm.Marks().ShiftOpen());
        ASSERT_FALSE(dm.ViewOnly());
        TAdminPassword password;
        TMainForm form(dm, password, station.folder.root + "/afsports.ini");
        form.show();
        TStationParamsPage& page = *form.StationPage();
        const int node = NodeOf(page.Tree(), kLocalEventView);
        ASSERT_GE(node, 0);
        // Flags2 was set to 0, so the option must start clear; a single click then has to tick it.
        ASSERT_FALSE(page.Tree().Nodes()[static_cast<std::size_t>(node)].Checked);
        // The operator's click on the tree's item.
        QTreeWidget* tree = page.OptTree();
        QTreeWidgetItem* item = nullptr;
        // The iterator also walks nested items. The match is by the node index kept in the item's
        // user data, not by its text.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == node)
                item = *it;
        ASSERT_NE(item, nullptr);
        // Emitting the signal does not change the item by itself, so the tick checked next must
        // come from the page's own handler.
        emit tree->itemClicked(item, 0);
        EXPECT_EQ(item->checkState(0), Qt::Checked);
        if (leavePage) {
            // Changing the tab is what saves the station page. The index check shows that the page
            // change was not refused.
            form.PageControl()->setCurrentIndex(1);
            EXPECT_EQ(form.PageControl()->currentIndex(), 1) << Texts(dialogs);
            EXPECT_EQ(dbx::SelectInt("select Flags2 from afscfg", -1) & 0x100, 0x100) << "saved on leaving the page";
        }
        EXPECT_TRUE(form.close()) << Texts(dialogs);
        EXPECT_EQ(dbx::SelectInt("select Flags2 from afscfg", -1) & 0x100, 0x100) << Texts(dialogs);
    }
}

TEST(ConfigMainForm, CloseRefusedByABadPortOrACheck)
{
    ConfigStation station("config_main_close");
    ScriptedDialogs dialogs;
    TDM dm(station.Station(), {});
    dm.DMCreate();
    TAdminPassword password;
    TMainForm form(dm, password, station.folder.root + "/afsports.ini");
    form.show();
    // Port 80 is refused where 5000 was accepted in the test above; close() returns false and the
    // window stays usable.
    form.StationPage()->OfficeLinkPortEdit()->setText("80");
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(dialogs.Shown(kPortRangeText));
    // The bad port is cleared so that the next refusal can come from the pump check. An empty port
    // is accepted, as the last close shows.
    form.StationPage()->OfficeLinkPortEdit()->setText("");
    // This pump has no tank. It is inserted straight into the table after the window is open, so
    // the check on closing has to see the table as it is now; it then brings up the pump page.
    dbx::ExecSQL("insert into pumps (PumpNo) values (4)");
    EXPECT_FALSE(form.close());
    EXPECT_EQ(form.PageControl()->currentIndex(), kPumpPage);
    EXPECT_TRUE(dialogs.Shown("Резервуар не задан или удален. Задайте номер резервуара"));
    dbx::ExecSQL("delete from pumps");
    EXPECT_TRUE(form.close());
}

TEST(ConfigAuthForm, ButtonsFollowWhatIsSet)
{
    ConfigStation station("config_auth_form");
    ScriptedDialogs dialogs;
    // The password gets a real hash, while the card gets EmptyPasswordHash(), which the form
    // treats as not set. So one removal button starts enabled and the other disabled.
    dbx::ExecSQL("update afscfg set AdmPwHash = '" + serial::HashPass("x") + "', AdmCardUID = '" +
                 serial::EmptyPasswordHash() + "'");
    TAdminPassword password;
    TAuthParamsForm form(password);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Параметры авторизации"));
    EXPECT_TRUE(form.DelAdminPasswordButton()->isEnabled());
    EXPECT_FALSE(form.DiscardAdminCardButton()->isEnabled());
    form.DelAdminPasswordButton()->click();  // the question's default is "Да"
    EXPECT_FALSE(form.DelAdminPasswordButton()->isEnabled());
    // Without a reader the assignment ends with a message, and the card still counts as not set.
    form.AssignCardButton()->click();  // no reader yet
    EXPECT_TRUE(dialogs.Shown("Считыватель карт не подключен"));
    EXPECT_FALSE(form.DiscardAdminCardButton()->isEnabled());
}

}  // namespace
}  // namespace configurator
