/*
 * Runs the forecourt page checks and edits against a station database and compares the results
 * with expected rows, column names and exact message texts. Test data goes in through SQL calls
 * that name no connection, so each test builds its station before inserting anything. The
 * table-driven tests build a new station for each case or reset the row between cases, which keeps
 * one case from influencing the next. Where a check may ask the user something, scripted dialogs
 * supply the reply and record what was shown.
 */
#include "configurator/app/forecourt_pages_logic.h"

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "data/db/db_adapter.h"
#include "platform/db/desk_table.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {
namespace {

namespace dbx = data::dbx;
using testing::ConfigStation;
using testing::ScriptedDialogs;

// Tanks 1 and 2 of fuel 92, tank 3 of fuel 95.
void Tanks()
{
    dbx::ExecSQL("insert into tanks (TankNo, ProductCode) values (1, 92), (2, 92), (3, 95)");
}

// Every pump gets nozzle 1, port 0 and channel 4, so two pumps collide on address as soon as their
// addr values match. A null extra is stored as SQL NULL; any other text is quoted without
// escaping, so it must not contain an apostrophe.
void Pump(int no, int tank, const char* extra, int side, int addr, int driver = 5)
{
    dbx::ExecSQL("insert into pumps (PumpNo, TankNo, ExtraTankNumbersEx, SideNumber, PhysAddr, NozzleNo, Driver, "
                 "ComNumber, ComChannel) values (" +
                 std::to_string(no) + ", " + std::to_string(tank) + ", " +
                 (extra ? "'" + std::string(extra) + "'" : std::string("NULL")) + ", " + std::to_string(side) + ", " +
                 std::to_string(addr) + ", 1, " + std::to_string(driver) + ", 0, 4)");
}

TEST(ForecourtPages, PumpChecks)
{
    const struct {
        const char* name;
        // The setup lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*setup)();
        bool ok;
        const char* column;
        const char* message;
        const char* question;  // the fuel question asked ("" none), answered "Да"
    } cases[] = {
        {"sound pumps", [] { Pump(1, 1, nullptr, 1, 1); Pump(2, 2, "1", 2, 2); }, true, "", "", ""},
        {"a further tank twice", [] { Pump(1, 1, "3;2,3", 1, 1); }, false, "ExtraTankNumbersEx",
         "Повторяющийся номер дополнительного резервуара: 3", ""},
        {"the main tank as a further one", [] { Pump(1, 1, "1", 1, 1); }, false, "ExtraTankNumbersEx",
         "Номер дополнительного резервуара такой же, как и у основного", ""},
        {"a further tank that does not exist", [] { Pump(1, 1, "9", 1, 1); }, false, "ExtraTankNumbersEx",
         "Неправильный номер дополнительного резервуара: 9", ""},
        {"no tank", [] { Pump(1, 7, nullptr, 1, 1); }, false, "TankNo", "Неправильный номер резервуара", ""},
        {"no side", [] { dbx::ExecSQL("insert into pumps (PumpNo, TankNo) values (4, 1)"); }, false, "SideNumber",
         "Не задано значение для поля \"Сто- рона\"", ""},
        {"one further tank of another fuel", [] { Pump(1, 1, "3", 1, 1); }, true, "", "",
         "Пистолет №1: несовпадающие нефтепродукты у основного и дополнительного резервуара\r\n\r\nПодтверждаете?"},
        {"two further tanks, one of another fuel", [] { Pump(1, 1, "2;3", 1, 1); }, true, "", "",
         "Пистолет №1: несовпадающие нефтепродукты у основного и дополнительных резервуаров\r\n\r\nПодтверждаете?"},
        {"the same address and nozzle on one line", [] { Pump(1, 1, nullptr, 1, 1); Pump(2, 2, nullptr, 2, 1); },
         false, "PhysAddr", "У ТРК № 1 и ТРК № 2 повторяющиеся комбинации адреса/пистолета.", ""},
        {"the same address with driver 0", [] { Pump(1, 1, nullptr, 1, 1, 0); Pump(2, 2, nullptr, 2, 1, 0); }, true,
         "", "", ""},
    };
    // Tank 3 is the odd one out by fuel, so listing it beside main tank 1 raises the fuel
    // question. In "3;2,3" both separators split the list into 3, 2, 3, and the repeated 3 is
    // expected as a failure, not a question. Pumps sharing an address are rejected with driver 5
    // but accepted with driver 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("pages_pumps");
        ScriptedDialogs dialogs;
        Tanks();
        c.setup();
        TExitCheckFailure failure;
        // No answer is queued here, so the cases with a question pass only because an unscripted
        // dialog counts as consent.
        EXPECT_EQ(CheckPumps(failure), c.ok);
        EXPECT_EQ(failure.Column, c.column);
        EXPECT_EQ(failure.Message, c.message);
        // For a case without a question the expected value is false, so Shown has to return false
        // for an empty text.
        EXPECT_EQ(dialogs.Shown(c.question), *c.question != 0);
    }
}

TEST(ForecourtPages, AnsweringNoStopsThePageChange)
{
    ConfigStation station("pages_pumps_no");
    ScriptedDialogs dialogs;
    Tanks();
    Pump(1, 1, "3", 1, 1);
    // Replies must be queued before the check that asks. Here 2 declines and 1, used further down,
    // accepts.
    dialogs.answers.push_back(2);
    TExitCheckFailure failure;
    EXPECT_FALSE(CheckPumps(failure));
    // A declined question returns false with an empty message, unlike a failed rule, which fills
    // in the column and message.
    EXPECT_EQ(failure.Message, "") << "nothing more to show";
    // The same side and tank on two pumps is asked too.
    dbx::ExecSQL("delete from pumps");
    // Both pumps have side 1 and tank 1 but addresses 1 and 2, so the address rule stays quiet and
    // only the side and tank question can come up.
    Pump(1, 1, nullptr, 1, 1);
    Pump(2, 1, nullptr, 1, 2);
    dialogs.answers.push_back(2);
    EXPECT_FALSE(CheckPumpDuplicates(failure));
    EXPECT_TRUE(dialogs.Shown("У ТРК № 1 и ТРК № 2 повторяющиеся комбинации стороны/резервуара. Это правильно?"));
    // The rows are unchanged from the declined call, so the reply alone turns the result to true.
    dialogs.answers.push_back(1);
    EXPECT_TRUE(CheckPumpDuplicates(failure));
}

TEST(ForecourtPages, TankChecks)
{
    const struct {
        const char* name;
        // Values follow the insert below: TankNo, ProductCode, LmType, LmComNumber, LmComChannel,
        // LmChannelNo. Port 0 is a valid setting; only NULL counts as missing, and type 1 is
        // excused even from that.
        const char* rows;
        bool ok;
        const char* column;
        const char* message;
    } cases[] = {
        {"gauges on their own channels",
         "(1, 92, 5, 0, 1, 1), (2, 92, 5, 0, 1, 2)", true, "", ""},
        {"no gauge port", "(1, 92, 5, NULL, 1, 1)", false, "LmComNumber",
         "Для резервуара №1 не задан СОМ-порт уровнемера"},
        {"no gauge channel", "(1, 92, 5, 0, NULL, 1)", false, "LmComChannel",
         "Для резервуара №1 не задан СОМ-канал уровнемера"},
        {"a manual gauge needs no port", "(1, 92, 1, NULL, NULL, 1)", true, "", ""},
        {"two tanks on one gauge channel", "(1, 92, 5, 0, 1, 1), (2, 92, 5, 0, 1, 1)", false, "LmChannelNo",
         "Резервуары 1 и 2 не могут быть подключены к одному каналу уровнемера"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigStation station("pages_tanks");
        dbx::ExecSQL(std::string("insert into tanks (TankNo, ProductCode, LmType, LmComNumber, LmComChannel, "
                                 "LmChannelNo) values ") +
                     c.rows);
        TExitCheckFailure failure;
        EXPECT_EQ(CheckTanks(failure), c.ok);
        EXPECT_EQ(failure.Column, c.column);
        EXPECT_EQ(failure.Message, c.message);
    }
}

TEST(ForecourtPages, BulkDriverSettingsKeepTheTextWhole)
{
    ConfigStation station("pages_bulk");
    Tanks();
    Pump(1, 1, nullptr, 1, 1);
    Pump(2, 2, nullptr, 2, 2, 7);
    // Pump 2 starts with driver 7 and no channel, so the later values 5 and 2 can only have come
    // from pump 1.
    dbx::ExecSQL("update pumps set ComChannel = NULL where PumpNo = 2");
    // The doubled apostrophe is SQL escaping and stores a single one. Copying must preserve both
    // it and the semicolon, or the text would be cut or the statement broken.
    dbx::ExecSQL("update pumps set DriverParams = 'Name=O''Brien;Speed=9600', CounterDigits = 6, ComChannel = 2 "
                 "where PumpNo = 1");
    PropagatePumpDriverParams(1);
    rtl::Variant text;
    dbx::SelectTableValue("pumps", "DriverParams", "PumpNo = 2", text);
    EXPECT_EQ(rtl::text::Trim(rtl::VarToStr(text)), "Name=O'Brien;Speed=9600");
    EXPECT_EQ(dbx::SelectInt("select Driver from pumps where PumpNo = 2", -1), 5);
    EXPECT_EQ(dbx::SelectInt("select CounterDigits from pumps where PumpNo = 2", -1), 6);
    EXPECT_EQ(dbx::SelectInt("select ComChannel from pumps where PumpNo = 2", -1), 2);

    dbx::ExecSQL("update tanks set LmType = 5, LmComNumber = 3, LmParams = 'a''b' where TankNo = 1");
    PropagateLmDriverParams(1);
    // Tank 3 holds a different fuel from tank 1, so this also shows that gauge settings are copied
    // regardless of product.
    dbx::SelectTableValue("tanks", "LmParams", "TankNo = 3", text);
    EXPECT_EQ(rtl::VarToStr(text), "a'b");
    // The count of 3 includes the source tank. Its LmComChannel was never set, so the copies must
    // be null as well.
    EXPECT_EQ(dbx::SelectInt("select count(*) from tanks where LmType = 5 and LmComNumber = 3 and LmComChannel is "
                             "null",
                             -1),
              3);
}

TEST(ForecourtPages, SortListPortsAndCells)
{
    ConfigStation station("pages_misc");
    dbx::ExecSQL("insert into products (ProductCode, ProductName, SortOrder) values (92, 'АИ-92', 2), (95, 'АИ-95', 1), "
                 "(50, 'ДТ', 3)");
    // The list follows SortOrder, not product code or insertion order: 95 has 1, 92 has 2 and 50
    // has 3.
    std::vector<TProductSortItem> list = LoadProductSortList();
    const std::vector<TProductSortItem> loaded{{95, "АИ-95"}, {92, "АИ-92"}, {50, "ДТ"}};
    EXPECT_EQ(list, loaded);
    // The flag is true for up and false for down, and the result is the item's new index. A move
    // past either end returns the old index and leaves the list alone; moving index 1 down returns
    // 2 and swaps 92 with 50.
    EXPECT_EQ(MoveProductSortItem(list, 0, true), 0) << "the first item stays first";
    EXPECT_EQ(list, loaded);
    EXPECT_EQ(MoveProductSortItem(list, 2, false), 2);
    EXPECT_EQ(MoveProductSortItem(list, 1, false), 2);
    EXPECT_EQ(list, (std::vector<TProductSortItem>{{95, "АИ-95"}, {50, "ДТ"}, {92, "АИ-92"}}));

    // Small port numbers are zero-based, so 31 reads as COM32. A number matching a device row's ID
    // gives that row's IP address, and the next number, which has no row, throws.
    EXPECT_EQ(DevicePortText(0), "COM1");
    EXPECT_EQ(DevicePortText(31), "COM32");
    dbx::ExecSQL("insert into Vexa7Devices (ID, IpAddress, ChannelNumber) values (16777216, '10.0.0.5', 1)");
    EXPECT_EQ(DevicePortText(16777216), "10.0.0.5");
    EXPECT_THROW(DevicePortText(16777217), rtl::Exception);

    EXPECT_TRUE(IsGreyTankCell(1, "DeadRemainder"));
    EXPECT_FALSE(IsGreyTankCell(0, "DeadRemainder"));
    EXPECT_FALSE(IsGreyTankCell(1, "TankNo"));
    EXPECT_EQ(CalibrationExportFileName(3), "Резервуар3 - Градуировочная таблица.txt");
}

}  // namespace
}  // namespace configurator

namespace configurator {
namespace {

TEST(ForecourtPages, AgentKindOfTheProductAndWhatLeavingThePanelStores)
{
    ConfigStation station("pages_agent_kind");
    ScriptedDialogs dialogs;
    dbx::ExecSQL("insert into products (ProductCode, ProductName, ChoiceChar, AgentOwnerContractorID) values "
                 "(92, 'АИ-92', 'A', 7)");
    db::TDeskTable products(station.Station());
    products.TableName = "products";
    products.Open();
    const struct {
        const char* attribute;  // as stored; "NULL" for none
        // Kind n above zero stands for the single bit 1 << (n - 1): 4 gives 3 and 64 gives 7. NULL
        // and 0 both give 0. Two bits at once (3), a bit beyond the seventh (128) and a negative
        // value give -1.
        int kind;
    } kinds[] = {{"NULL", 0}, {"0", 0}, {"1", 1}, {"4", 3}, {"64", 7}, {"3", -1}, {"128", -1}, {"-1", -1}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.attribute);
        dbx::ExecSQL(std::string("update products set AgentAttribute = ") + k.attribute);
        // The update goes around the open dataset, which has to be refreshed to see the new value.
        products.Refresh();
        EXPECT_EQ(AgentKindOfProduct(products), k.kind);
    }
    const struct {
        int kind;
        const char* attribute;  // "" for null
        bool supplierKept;
    } stores[] = {{2, "2", true}, {-1, "", false}, {0, "0", false}};
    for (const auto& s : stores) {
        SCOPED_TRACE(s.kind);
        dbx::ExecSQL("update products set AgentAttribute = 1, AgentOwnerContractorID = 7");
        products.Refresh();
        StoreAgentKind(products, s.kind);
        // StoreAgentKind changes the fields but does not post, leaving that to its caller. Cancel
        // then drops the edit so the next case can start from the stored row.
        EXPECT_EQ(products.State(), db::TDataSetState::dsEdit);
        EXPECT_EQ(products.FieldByName("AgentAttribute").AsString(), s.attribute);
        EXPECT_EQ(products.FieldByName("AgentOwnerContractorID").IsNull(), !s.supplierKept);
        products.Cancel();
    }
}

}  // namespace
}  // namespace configurator
