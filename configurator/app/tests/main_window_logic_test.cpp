/*
 * Drives the main window's rules without a window: the page table, the checks that run before
 * exit, the posting of the shop page, the closing sequence and the caption. The database cases
 * build a station, shape its rows with plain SQL and then call the logic. ExecSQL is given no
 * connection, so a station has to exist before the first statement runs. Failures come back in a
 * TExitCheckFailure the caller supplies, while closing reports through callbacks that the test
 * records and compares in order.
 */
#include "configurator/app/main_window_logic.h"

#include <gtest/gtest.h>

#include "configurator/app/config_dm.h"
#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

using testing::ConfigStation;
namespace dbx = data::dbx;

// The view-only flag given to the constructor decides both the quit button's words and whether
// import is shown, so the two are checked as a pair for both values of the flag.
TEST(ConfigMainWindow, PagesAndMode)
{
    const auto& pages = ConfigPages();
    // Asserted rather than expected: the lines below index the table, and a shorter one would be
    // read past its end.
    ASSERT_EQ(pages.size(), 14u);
    EXPECT_STREQ(pages[0].Caption, "&АЗС");
    EXPECT_EQ(pages[0].SubPages.size(), 9u);
    EXPECT_STREQ(pages[kTankPage].Caption, "&Резервуары/Трубопроводы");
    EXPECT_STREQ(pages[kPumpPage].Sheet, "pumpTabSheet");
    EXPECT_STREQ(pages[kSqlPage].Caption, "SQL");
    const struct {
        bool viewOnly;
        const char* quit;
        bool import;
    } modes[] = {{false, "Сохранить и выйти", true}, {true, "Выйти", false}};
    for (const auto& m : modes) {
        TMainWindowLogic logic(m.viewOnly);
        EXPECT_EQ(logic.QuitCaption(), m.quit);
        EXPECT_EQ(logic.ImportVisible(), m.import);
    }
}

TEST(ConfigMainWindow, ExitChecks)
{
    // A page of -1 marks a configuration that passes, and its message and code are then not
    // compared. For a refusal the code is the key of the offending row: pump 2 has no tank, so 2;
    // workstation 3 has a kind that is not admitted, so 3. For the repeated product name it is the
    // first of the two codes, 92, while the message names both 92 and 98.
    const struct {
        const char* name;
        std::vector<std::string> sql;
        int page;
        const char* message;
        int code;
    } cases[] = {
        {"a sound configuration", {"insert into pumps (PumpNo, TankNo, Driver, ComNumber) values (1, 1, 2, 1)"}, -1, "", 0},
        {"pump without a tank",
         {"insert into pumps (PumpNo, TankNo) values (1, 1)", "insert into pumps (PumpNo) values (2)"},
         kPumpPage, "Резервуар не задан или удален. Задайте номер резервуара", 2},
        {"pump with a driver and no port",
         {"insert into pumps (PumpNo, TankNo, Driver) values (3, 1, 2)"},
         kPumpPage, "Не задан КОМ-порт для ТРК", 3},
        {"pump without a driver needs no port",
         {"insert into pumps (PumpNo, TankNo, Driver) values (3, 1, 0)"}, -1, "", 0},
        {"two products of one name",
         {"insert into products (ProductCode, ProductName) values (92, 'АИ-92')",
          "insert into products (ProductCode, ProductName) values (95, 'АИ-95')",
          "insert into products (ProductCode, ProductName) values (98, 'АИ-92')"},
         kProductPage, "У нефтепродуктов с кодами 92 и 98 повторяется наименование. Задайте другое наименование", 92},
        {"workstations of kinds the main workplace admits",
         {"update afscfg set MainWorkplaceType = 4",
          "insert into Wkst (WSID, ComputerName, TradeObjType) values (1, 'TSA1', 4), (2, 'SKLAD', 2)"},
         -1, "", 0},
        {"a workstation the main workplace does not admit",
         {"update afscfg set MainWorkplaceType = 4",
          "insert into Wkst (WSID, ComputerName, TradeObjType) values (1, 'TSA1', 4), (3, 'POS3', 0)"},
         kStationPage, "Для основного рабочего места \"ТСА\" поддерживаются только дополнительные рабочие места \"ТСА\"",
         3},
        {"a card terminal has no workstations",
         {"update afscfg set MainWorkplaceType = 7", "insert into Wkst (WSID, ComputerName, TradeObjType) values (2, 'T', 7)"},
         kStationPage, "Для основного рабочего места \"Терминал карт\" дополнительные рабочие места не поддерживаются", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew inside the loop, so one case's rows do not reach the next. Two cases insert
        // pump 3 and three set the main workplace type.
        ConfigStation station("config_exit_checks");
        for (const std::string& s : c.sql)
            dbx::ExecSQL(s);
        TExitCheckFailure failure;
        const bool ok = TMainWindowLogic::RunExitChecks(failure);
        EXPECT_EQ(ok, c.page < 0);
        if (!ok) {
            EXPECT_EQ(failure.Page, c.page);
            EXPECT_EQ(failure.Message, c.message);
            EXPECT_EQ(failure.Code, c.code);
        }
    }
}

// Leaving the shop page refuses two wares on one hot key and puts the
// groups and wares on the first of them; distinct keys pass.
TEST(ConfigMainWindow, LeavingTheShopPageChecksTheWareHotKeys)
{
    const struct {
        const char* name;
        int secondKey;  // 0: none
        bool refused;
    } cases[] = {{"distinct keys", 4, false}, {"no second key", 0, false}, {"one key twice", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedDialogs dialogs;
        ConfigStation station("config_shop_hot_keys");
        dbx::ExecSQL("insert into WareGroups (GroupCode, GroupName, ParentGroupCode) values (0, '<Без группы>', 0), "
                     "(7, 'Напитки', 0)");
        dbx::ExecSQL("insert into Wares (Code, Name, GroupCode, HotKey) values (1, 'Вода', 0, 3)");
        // A case value of 0 is written as NULL, so the ware has no key at all rather than a key
        // numbered 0.
        dbx::ExecSQL("insert into Wares (Code, Name, GroupCode, HotKey) values (2, 'Квас', 7, " +
                     (c.secondKey ? std::to_string(c.secondKey) : std::string("NULL")) + ")");
        TDM dm(station.Station(), {});
        dm.DMCreate();
        TExitCheckFailure failure;
        // An accepted page ends the case here; what follows reads the dialog and the table
        // positions that a refusal leaves behind.
        if (!c.refused) {
            EXPECT_TRUE(TMainWindowLogic::PostPage(dm, kShopPage, failure));
            continue;
        }
        // The refusal is shown in a message box first and then raised as EAbort, so the exception
        // stops the page change and the text is looked for in the recorded boxes.
        EXPECT_THROW(TMainWindowLogic::PostPage(dm, kShopPage, failure), rtl::EAbort);
        ASSERT_FALSE(dialogs.boxes.empty());
        // Either ware may count as the first, so the expectations follow the row the table was
        // left on. On ware 1 the message must name 2 and the group must be 0; on ware 2 it must
        // name 1 and the group must be 7.
        const std::int32_t first = dm.Table("tblWares")->FieldByName("Code").AsInteger();
        EXPECT_EQ(dialogs.boxes.back().message,
                  testing::Closed(std::string("Повторяющаяся быстрая клавиша. Код второго товара: ") +
                                  (first == 1 ? "2" : "1")))
            << "the other ware is named";
        EXPECT_EQ(dm.Table("tblWareGroups")->FieldByName("GroupCode").AsInteger(), first == 1 ? 0 : 7)
            << "the first ware's group is shown";
    }
}

// The callbacks replace the window's real work, but the exit checks between saving and the
// statistics are the real ones and read the station's database.
TEST(ConfigMainWindow, CloseSequence)
{
    const struct {
        const char* name;
        bool viewOnly;
        bool badPump;
        bool closes;
        std::vector<std::string> steps;
    } cases[] = {
        {"view-only closes without a step", true, true, true, {}},
        {"editing runs every step", false, false, true, {"post", "save", "sync", "touch"}},
        {"a failed check refuses before the statistics", false, true, false, {"post", "save", "shown"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("config_close");
        // A pump with no tank is one of the rows the exit checks refuse, which gives the sequence
        // its failing case.
        if (c.badPump)
            dbx::ExecSQL("insert into pumps (PumpNo) values (1)");
        std::vector<std::string> steps;
        // Each callback appends its own word, so comparing the two vectors checks the order and
        // also that no step ran twice or was left out.
        TMainWindowLogic::TCloseSteps s;
        s.PostActivePage = [&] { steps.push_back("post"); };
        s.SaveStationParameters = [&] { steps.push_back("save"); };
        s.SyncStatTables = [&] { steps.push_back("sync"); };
        s.SaveTouchSettings = [&] { steps.push_back("touch"); };
        s.ShowCheckFailure = [&](const TExitCheckFailure&) { steps.push_back("shown"); };
        EXPECT_EQ(TMainWindowLogic(c.viewOnly).CanClose(s), c.closes);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(ConfigMainWindow, Caption)
{
    // The last caption part is the open shift, which adds its own bracketed note ahead of the
    // view-only one. With an empty program version its separating space goes too, while an empty
    // database version keeps its label and comma.
    struct Case {
        const char* name;
        bool viewOnly;
        TMainWindowLogic::TCaptionParts parts;
        const char* caption;
    } cases[] = {
        {"editing, shift closed", false, {"3.1.2", "260", "/st/db/station.db3", false},
         "Нирт АЗС Конфигуратор 3.1.2 (версия БД: 260, путь: /st/db/station.db3)"},
        {"shift open", false, {"3.1", "260", "/st/db/station.db3", true},
         "Нирт АЗС Конфигуратор 3.1 (версия БД: 260, путь: /st/db/station.db3) [Смена не закрыта]"},
        {"view-only with the shift open", true, {"3.1", "260", "/st/db/station.db3", true},
         "Нирт АЗС Конфигуратор 3.1 (версия БД: 260, путь: /st/db/station.db3) [Смена не закрыта] [Только просмотр]"},
        {"no version known", true, {"", "", "/st/db/station.db3", false},
         "Нирт АЗС Конфигуратор (версия БД: , путь: /st/db/station.db3) [Только просмотр]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TMainWindowLogic(c.viewOnly).Caption(c.parts), c.caption);
    }
}

}  // namespace
}  // namespace configurator
