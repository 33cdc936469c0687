// The maintenance sheet's rules on a fresh station database: the list
// versions grid, the initialisation's confirmation word, the removal of
// the desktop shop tables with one failing table, the service card and
// barcode prefix checks, and the office link schedule file.
#include "configurator/app/maintenance_logic.h"

#include <gtest/gtest.h>

#include "configurator/app/tests/config_test_support.h"
#include "core/base/time/time_schedule.h"
#include "data/db/station_demo.h"
#include "data/db/db_adapter.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace configurator {
namespace {

using testing::ConfigStation;
namespace dbx = data::dbx;

TEST(MaintenanceLogic, DictionaryVersionsFromTheVersionsRow)
{
    ConfigStation station("maintenance_versions");
    dbx::ExecSQL("delete from versions");
    EXPECT_TRUE(ReadDictionaryVersions().empty()) << "no row: an empty grid";
    dbx::ExecSQL("insert into versions (OperatorsVer, WareTableVer, SSTRepaidVer) values (12, null, 3)");
    const std::vector<TDictionaryVersion> rows = ReadDictionaryVersions();
    ASSERT_EQ(rows.size(), 19u);
    EXPECT_EQ(rows.front().name, "Операторы");
    EXPECT_EQ(rows.front().value, 12);
    EXPECT_EQ(rows[6].field, "WareTableVer");
    EXPECT_EQ(rows[6].value, 0) << "null reads as 0";
    EXPECT_EQ(rows.back().name, "Возвраты по ТСА");
    EXPECT_EQ(rows.back().value, 3);

    EXPECT_EQ(ZeroVersionRefusal("DeletedItemsVer"), "Версию этого справочника обнулять нельзя");
    EXPECT_EQ(ZeroVersionRefusal("OperatorsVer"), "");
}

TEST(MaintenanceLogic, InitialisationTakesOnlyTheExactWord)
{
    const struct {
        const char* typed;
        bool confirms;
    } cases[] = {{"ДА", true}, {"да", false}, {"ДА ", false}, {"НЕТ", false}, {"", false}, {"DA", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ConfirmsInitialisation(c.typed), c.confirms) << c.typed;
}

TEST(MaintenanceLogic, UnusedWareDataRemovedTableByTable)
{
    ConfigStation station("maintenance_wares");
    dbx::ExecSQL("insert into Wares (Code, Name) values (1, 'Вода')");
    dbx::ExecSQL("insert into Barcodes (BarCode, WareCode) values ('4006381333931', 1)");
    dbx::ExecSQL("insert into WareOps (Code) values (1)");
    // A table the station refuses to empty: the others still go.
    dbx::ExecSQL("create trigger keep_ops before delete on WareOps begin select raise(abort, 'kept'); end");
    const std::vector<std::string> failed = DeleteUnusedWareData();
    EXPECT_EQ(failed, std::vector<std::string>{"WAREOPS"});
    EXPECT_EQ(dbx::SelectInt("select count(*) from Wares", -1), 0);
    EXPECT_EQ(dbx::SelectInt("select count(*) from Barcodes", -1), 0);
    EXPECT_EQ(dbx::SelectInt("select count(*) from WareOps", -1), 1);
}

// The demo station keeps its shop on Firebird, where the removal is
// offered; its next start (the demo maker over the same station) opens what
// the removal left. It once filled the desktop shop again, met the units
// the removal keeps and ended with "Key violation" at every start.
TEST(MaintenanceLogic, TheDemoStationStartsAgainAfterTheRemoval)
{
    ConfigStation station("maintenance_demo");
    data::stationdb::FillDemoRows(station.Station());
    ASSERT_GT(dbx::SelectInt("select count(*) from Wares", -1), 0);
    EXPECT_TRUE(DeleteUnusedWareData().empty());
    EXPECT_EQ(dbx::SelectInt("select count(*) from Wares", -1), 0);
    EXPECT_GT(dbx::SelectInt("select count(*) from UnitDict", -1), 0) << "the units are not the removal's";
    std::vector<std::string> added;
    ASSERT_NO_THROW(added = data::stationdb::UpdateDemoStation(station.Station()));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(dbx::SelectInt("select count(*) from Wares", -1), 0) << "the desktop shop is not filled again";
}

TEST(MaintenanceLogic, ServiceCardsAndBarcodePrefix)
{
    const std::vector<std::string> listed = {"4006381333931"};
    const struct {
        const char* number;
        const char* refusal;
    } cards[] = {
        {"96385074", ""},
        {"4006381333932", "Неправильный штрих-код"},
        {"12ab", "Неправильный штрих-код"},
        {"", "Неправильный штрих-код"},
        {"4006381333931", "Такая карта уже есть в списке"},
    };
    for (const auto& c : cards)
        EXPECT_EQ(ServiceCardRefusal(listed, c.number), c.refusal) << c.number;

    const struct {
        std::int32_t code;
        const char* text;
    } shown[] = {{27, "1Bh"}, {65, "41h (A)"}, {0, "00h"}, {255, "FFh"}, {256, ""}, {-1, ""}};
    for (const auto& s : shown)
        EXPECT_EQ(BarcodePrefixText(s.code), s.text) << s.code;

    EXPECT_EQ(ClassifyPrefixKey('7', "7").error, "Получена цифра 7\r\nЦифры нельзя использовать в качестве префикса");
    const TPrefixKey letter = ClassifyPrefixKey('~', "~");
    EXPECT_EQ(letter.question, "Действительно использовать символ ~ (7E) в качестве префикса?");
    EXPECT_TRUE(letter.error.empty());
    const TPrefixKey escape = ClassifyPrefixKey(27, "\x1b");
    EXPECT_TRUE(escape.error.empty() && escape.question.empty()) << "a control character is taken at once";

    ConfigStation station("maintenance_prefix");
    dbx::ExecSQL("delete from ShopConfig");
    dbx::ExecSQL("insert into ShopConfig (db_ver) values (4)");
    EXPECT_EQ(StoredBarcodePrefix(), -1);
    StoreBarcodePrefix(27);
    EXPECT_EQ(StoredBarcodePrefix(), 27);
}

TEST(MaintenanceLogic, AnEmptyLinkScheduleRemovesItsFile)
{
    const std::string folder = os::testing::FreshTestFolder("link_schedule");
    const std::string path = LinkSchedulePath(folder);
    core::TTimeSchedule schedule;
    schedule.SetAsText("08:00;20:30");
    SaveLinkSchedule(schedule, path);
    ASSERT_TRUE(os::FileExists(path));
    core::TTimeSchedule read;
    read.LoadFromFile(path);
    EXPECT_EQ(read.GetAsText(), "08:00;20:30");
    SaveLinkSchedule(core::TTimeSchedule(), path);
    EXPECT_FALSE(os::FileExists(path));
    SaveLinkSchedule(core::TTimeSchedule(), path);  // no file: nothing to do
    EXPECT_FALSE(os::FileExists(path));
}

}  // namespace
}  // namespace configurator
