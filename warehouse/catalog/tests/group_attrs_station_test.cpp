// The group attributes of a local store: one description per ware goes
// over the station link to the real main computer (the operator
// workstation started headless on a demo station) and changes the ware in
// its shop storage, while the property values are written to the local
// trade database and the office hears of both from this program's log.
#include <gtest/gtest.h>

#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/group_attrs.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/tests/main_computer_station.h"

namespace warehouse {
namespace {

using forecourt_testing::ReadFile;

TEST(GroupAttrsOnALocalStore, TheWareFieldsReachTheMainComputersStorage)
{
    const std::string dir = os::testing::FreshTestFolder("group_attrs_station") + "/";
    const auto station = testing::DemoStationWithOpenShift(dir + "station");
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec(
            "INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"MinRemainder\", \"NDS\") VALUES "
            "(876501, 'Квас', 0, 0, 20), (876502, 'Морс', 0, 0, 20)",
            {});
    }
    testing::TMainComputerStation mainComputer(station.StationFolder, station.DbPath, dir + "main.err",
                                               std::string(32, 'K'), 2);
    ASSERT_TRUE(mainComputer.Start()) << mainComputer.Output();
    const std::string& log = mainComputer.Log();

    // The local store's own trade database, with a code the station does
    // not use yet.
    data::TibcDatabase trade;
    testing::OpenNewTradeDatabase(
        trade, dir + "trade.fdb",
        {"UPDATE TradeConfig SET defUnitCode = 1", "INSERT INTO UnitDict (Code, Name) VALUES (1, 'шт')",
         "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)",
         "INSERT INTO PropsForWares (Code, Name) VALUES (1, 'Цвет')",
         "INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (876501, 'Квас', 0, 1)",
         "INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (876502, 'Морс', 0, 1)"});

    testing::TMemoryShopLog events;
    std::string stop;
    std::vector<std::int32_t> done;
    {
        mainComputer.Connect();
        TMainComputerWareRoute sync([&mainComputer] { return mainComputer.SharedClient(); });
        data::TWarehouseShopStorage storage(trade);
        TGroupAttrContext context;
        context.Storage = &storage;
        context.EventLog = &events;
        context.MainComputer = &sync;
        context.Rights.set(TGroupAttrs::kCreateRight);
        TGroupAttrs attrs(context, 0);
        TGroupAttrValues v;
        v.VatChecked = true;
        v.Vat = 10;
        v.MinRemainder = 4;
        v.Props.push_back({1, "Цвет", "красный"});
        const auto result = attrs.Apply(v);
        stop = result ? result->Text : "";
        done = attrs.GroupsDone();
    }
    mainComputer.Stop();
    ASSERT_EQ(stop, "");
    EXPECT_EQ(done, (std::vector<std::int32_t>{0}));

    db::TSqliteDeskConnection stationDb(station.DbPath);
    const db::TDeskRows wares = stationDb.Query(
        "SELECT \"MinRemainder\", \"NDS\" FROM \"Wares\" WHERE \"Code\" IN (876501, 876502) ORDER BY \"Code\"", {});
    ASSERT_EQ(wares.Rows.size(), 2u) << ReadFile(log);
    for (const auto& r : wares.Rows) {
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(r[0]), 4);
        EXPECT_DOUBLE_EQ(rtl::VarToDouble(r[1]), 10);
    }
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(trade, "SELECT COUNT(*) FROM WareProps WHERE PropCode = 1")), 2)
        << "the properties are the local store's";
    EXPECT_EQ(events.Types(), (std::vector<int>{56, 70, 69, 56, 70, 69}));
}

}  // namespace
}  // namespace warehouse
