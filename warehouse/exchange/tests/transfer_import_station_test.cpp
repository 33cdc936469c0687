// A transfer file imported on a local store: the wares go as ware
// descriptions over the station link to the real main computer (the
// operator workstation started headless on a demo station) and land in its
// shop storage, while the file's dictionaries are written into the local
// trade database and no ware is.
#include <gtest/gtest.h>

#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedocs/import/transfer_import.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/tests/main_computer_station.h"

namespace warehouse {
namespace {

using forecourt_testing::ReadFile;

TEST(TransferImportOnALocalStore, TheWaresReachTheMainComputersStorage)
{
    const std::string dir = os::testing::FreshTestFolder("transfer_import_station") + "/";
    const auto station = testing::DemoStationWithOpenShift(dir + "station");
    testing::TMainComputerStation mainComputer(station.StationFolder, station.DbPath, dir + "main.err",
                                               std::string(32, 'T'), 2);
    ASSERT_TRUE(mainComputer.Start()) << mainComputer.Output();
    const std::string& log = mainComputer.Log();

    // The local store's own trade database.
    data::TibcDatabase trade;
    testing::OpenNewTradeDatabase(trade, dir + "trade.fdb");

    const data::TIntComingDoc doc = data::ParseIntComingDoc(
        "<exportDoc><signature>RUD Ware Move Invoice</signature><version majorNumber=\"1\"/>"
        "<id>0123456789ABCDEF</id><number>Нкл7-12</number>"
        "<createdAt year=\"2026\" month=\"12\" day=\"18\" hour=\"14\" minute=\"7\" second=\"9\"/>"
        "<sender code=\"7\"/><receiver code=\"1\"/><sections><version>5</version>"
        "<units><unit code=\"77\" name=\"уп\"/></units><groups><group code=\"0\" name=\"Все\" parentCode=\"0\"/>"
        "</groups><wares><ware code=\"987001\" name=\"Чай из накладной\" unitCode=\"77\" groupCode=\"0\" nds=\"20\" "
        "np=\"0\"><barcodes><barcode value=\"4609870010007\" multiplier=\"1\" unitCode=\"77\"/></barcodes></ware>"
        "</wares><consignments><consignment wareCode=\"987001\" amount=\"5\" currentPrice=\"60\" selfPrice=\"35\"/>"
        "</consignments></sections></exportDoc>",
        "0123456789ABCDEF.1");

    std::vector<std::string> errors;
    {
        mainComputer.Connect();
        TMainComputerWareRoute sync([&mainComputer] { return mainComputer.SharedClient(); });
        data::TWarehouseShopStorage storage(trade);
        data::TTransferImportOptions import;
        import.mainComputer = &sync;
        import.showError = [&errors](const std::string& text) { errors.push_back(text);
    };
    data::PutEntitiesIntoDB(storage, doc, import);
}
mainComputer.Stop();
EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);

db::TSqliteDeskConnection stationDb(station.DbPath);
const db::TDeskRows ware = stationDb.Query("SELECT \"Name\" FROM \"Wares\" WHERE \"Code\" = 987001", {});
ASSERT_EQ(ware.Rows.size(), 1u) << ReadFile(log);
EXPECT_EQ(rtl::VarToStr(ware.Rows[0][0]), "Чай из накладной");
EXPECT_EQ(
    rtl::VarToInt(stationDb.Query("SELECT COUNT(*) FROM \"BarCodes\" WHERE \"WareCode\" = 987001", {}).Rows[0][0]), 1);
EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(trade, "SELECT COUNT(*) FROM Wares WHERE Code = 987001")), 0)
    << "not written locally";
EXPECT_EQ(rtl::VarToStr(data::testing::QueryValue(trade, "SELECT Name FROM UnitDict WHERE Code = 77")), "уп");
}  // namespace

}  // namespace warehouse
}  // namespace warehouse
