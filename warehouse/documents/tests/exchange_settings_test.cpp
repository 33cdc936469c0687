// The exchange settings as the trade database and the settings file hold
// them, read through the warehouse database module on a real trade
// database.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/tests/test_folder.h"
#include "warehouse/documents/search_paths.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse {
namespace {

using ExchangeSettingsTest = testing::ServicesTest;

TEST_F(ExchangeSettingsTest, TradeConfigTheOtherObjectsAndTheirFolders)
{
    Sql("update TradeConfig set ioLongPath = ' /srv/exchange ', inputPath = '/srv/input', "
        "useOfficeForDocExchange = 1");
    Sql("delete from TradeObjs");
    for (const char* row : {"(1, 'Мы')", "(4, 'АЗС 4')", "(6, 'АЗС 6')"})
        Sql(std::string("insert into TradeObjs (Code, Name) values ") + row);
    os::testing::WriteFileBytes(dbm_->IniFileName(),
                                "[params]\r\nExchangePathForObj4= /mnt/obmen4 \r\nExchangePathForObj1=/own\r\n");
    const TExchangeSettings settings = ReadExchangeSettings(*dbm_, 1);
    EXPECT_EQ(settings.exchangeFolder, "/srv/exchange");
    EXPECT_EQ(settings.sources.inputPath, "/srv/input");
    EXPECT_TRUE(settings.sources.useOfficeForDocExchange);
    std::vector<std::int32_t> others = settings.sources.otherObjects;
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<std::int32_t>{4, 6})) << "the own object is no exchange partner";
    EXPECT_EQ(settings.sources.exchangePathForObj, (std::map<std::int32_t, std::string>{{4, "/mnt/obmen4"}}));
}

// The folders an older program kept in the workstation's file
// "<computer>-<wsid>skladarfb.ini" are searched where the program's own
// file names none; a folder the own file names, or clears, counts as it.
TEST_F(ExchangeSettingsTest, TheOlderWorkstationFileFillsWhatTheOwnFileLacks)
{
    Sql("delete from TradeObjs");
    for (const char* row : {"(1, 'Мы')", "(4, 'АЗС 4')", "(6, 'АЗС 6')", "(7, 'АЗС 7')"})
        Sql(std::string("insert into TradeObjs (Code, Name) values ") + row);
    os::testing::WriteFileBytes(dbm_->SkladarIniFileName(), "[params]\r\nExchangePathForObj4=/mnt/old4\r\n"
                                                            "ExchangePathForObj6=/mnt/old6\r\nExchangePathForObj7=/mnt/old7\r\n");
    os::testing::WriteFileBytes(dbm_->IniFileName(), "[params]\r\nExchangePathForObj6=/mnt/new6\r\nExchangePathForObj7=\r\n");
    const TExchangeSettings settings = ReadExchangeSettings(*dbm_, 1);
    EXPECT_EQ(settings.sources.exchangePathForObj,
              (std::map<std::int32_t, std::string>{{4, "/mnt/old4"}, {6, "/mnt/new6"}, {7, ""}}));
}

TEST_F(ExchangeSettingsTest, NoSettingsFileAndEmptyFieldsGiveNothing)
{
    Sql("update TradeConfig set ioLongPath = null, inputPath = null, useOfficeForDocExchange = null");
    const TExchangeSettings settings = ReadExchangeSettings(*dbm_, 1);
    EXPECT_EQ(settings.exchangeFolder, "");
    EXPECT_EQ(settings.sources.inputPath, "");
    EXPECT_FALSE(settings.sources.useOfficeForDocExchange);
    EXPECT_TRUE(settings.sources.exchangePathForObj.empty());
}

}  // namespace
}  // namespace warehouse
