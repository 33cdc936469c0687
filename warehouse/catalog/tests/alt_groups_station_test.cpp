// The alternative groups of a workstation linked to the main computer (the
// operator workstation started headless on a demo station): the change is
// performed there, never in the local trade database, and reported to the
// office only as far as the main computer took it.
#include <gtest/gtest.h>

#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/catalog/alt_groups_logic.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/exchange/tests/main_computer_station.h"

namespace warehouse {
namespace {

TEST(AltGroupsOnALinkedWorkstation, TheChangeGoesToTheMainComputer)
{
    const std::string dir = os::testing::FreshTestFolder("alt_groups_station") + "/";
    const auto station = testing::DemoStationWithOpenShift(dir + "station");
    testing::TMainComputerStation mainComputer(station.StationFolder, station.DbPath, dir + "main.err",
                                               std::string(32, 'K'), 2);
    ASSERT_TRUE(mainComputer.Start()) << mainComputer.Output();

    data::TibcDatabase trade;
    testing::OpenNewTradeDatabase(trade, dir + "trade.fdb",
                                  {"INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (3, 'Соки', 0)"});
    testing::TMemoryShopLog events;
    std::vector<data::TAltGroupsOp> sent;
    std::vector<bool> answers;
    std::vector<std::string> results;
    {
        TSkladarNetworkClient& client = mainComputer.Connect();
        data::TWarehouseShopStorage storage(trade);
        TAltGroupsContext c;
        c.storage = &storage;
        c.eventLog = &events;
        c.mainComputer = [&](const data::TAltGroupsOp& op) {
            sent.push_back(op);
            answers.push_back(client.PerformAltGroupsOp(op));
            return answers.back();
        };
        TAltGroupsLogic logic(c);
        logic.Load();
        TAltGroupRow row = logic.NewGroupAt(0);
        row.name = "С главного";
        const TAltGroupsResult added = logic.PostGroup(row, true);
        const TAltGroupsResult attached = logic.AttachBaseGroup(3, row.code);
        results = {added.text, attached.text};
    }
    mainComputer.Stop();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].kind, 0);
    EXPECT_EQ(sent[0].name, "С главного");
    EXPECT_EQ(sent[1].kind, 3);
    EXPECT_EQ(sent[1].baseGroupCode, 3);
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(trade, "SELECT COUNT(*) FROM alt_groups")), 0)
        << "nothing written locally";
    // The demo station keeps its shop tables on desktop tables, where the
    // main computer's storage performs no alternative-group operation: it
    // answers false, and the office hears nothing.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(results, (std::vector<std::string>{"Не удалось создать альтернативную группу",
                                                 "Не удалось подключить базовую группу"}));
    EXPECT_TRUE(events.Records().empty());
}

}  // namespace
}  // namespace warehouse
