// The card of a local store: the ware's description goes over the station
// link to the real main computer (the operator workstation started
// headless on a demo station) and lands in its shop storage; the local
// trade database gets no ware row, the ware's barcodes stay local, and the
// office hears of the ware from this program's event log.
#include <gtest/gtest.h>

#include "data/shop/warehouse_shop_storage.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/tests/main_computer_station.h"

namespace warehouse {
namespace {

using forecourt_testing::ReadFile;

TEST(WareCardOnALocalStore, TheDescriptionReachesTheMainComputersStorage)
{
    const std::string dir = os::testing::FreshTestFolder("ware_card_station") + "/";
    const auto station = testing::DemoStationWithOpenShift(dir + "station");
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
         "INSERT INTO Wares (Code, Name, GroupCode) VALUES (876499, 'Последний', 0)"});

    testing::TMemoryShopLog events;
    std::string stop;
    std::int32_t code = -1;
    {
        mainComputer.Connect();
        TMainComputerWareRoute sync([&mainComputer] { return mainComputer.SharedClient(); });
        data::TWarehouseShopStorage storage(trade);
        TWareCardContext context;
        context.Storage = &storage;
        context.EventLog = &events;
        context.MainComputer = &sync;
        context.Rights.set(TWareCard::kCreateRight).set(TWareCard::kEditRight);
        TWareCard card(context, -1, 0, "Все");
        card.Record().Name = "Квас с главного";
        card.Record().EcrItemType = 1;
        card.NewBarcodes().push_back({"4608765000001", 1, 1, false});
        const auto result = card.Save();
        stop = result ? result->Text : "";
        code = card.WareCode();
    }
    mainComputer.Stop();
    ASSERT_EQ(stop, "");
    EXPECT_EQ(code, 876500);

    db::TSqliteDeskConnection stationDb(station.DbPath);
    const db::TDeskRows ware =
        stationDb.Query("SELECT \"Name\", \"GroupCode\" FROM \"Wares\" WHERE \"Code\" = 876500", {});
    ASSERT_EQ(ware.Rows.size(), 1u) << ReadFile(log);
    EXPECT_EQ(rtl::VarToStr(ware.Rows[0][0]), "Квас с главного");
    EXPECT_EQ(rtl::VarToInt(ware.Rows[0][1]), 0);
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(trade, "SELECT COUNT(*) FROM Wares WHERE Code = 876500")), 0)
        << "no ware row in the local database";
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(trade, "SELECT COUNT(*) FROM Barcodes WHERE WareCode = 876500")),
              1)
        << "the new ware's barcode is kept by the local store";
    EXPECT_EQ(events.Types(), (std::vector<int>{56, 51}));
}

}  // namespace
}  // namespace warehouse
