// A transfer file imported on a local store: the wares go as ware
// descriptions over the station link to the real main computer (the
// operator workstation started headless on a demo station) and land in its
// shop storage, while the file's dictionaries are written into the local
// trade database and no ware is.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include "data/db/station_demo.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/tests/fb_fixture.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedb/tests/trade_db_template.h"
#include "data/tradedocs/import/transfer_import.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/forecourt/tests/program_test_support.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"

namespace warehouse {
namespace {

using namespace forecourt_testing;

class TFixedClock : public IComputerClock {
public:
    rtl::TDateTime Now() override { return rtl::Now(); }
    bool Set(rtl::TDateTime) override { return true; }
};

// The main computer's end as the local store reaches it.
class TLinkWareSync final : public data::IWareSyncClient {
public:
    explicit TLinkWareSync(TSkladarNetworkClient& client) : client_(client) {}
    data::TWareOpResult SyncWare(const data::TWareDesc& desc) override { return client_.SyncWare(desc); }

private:
    TSkladarNetworkClient& client_;
};

TEST(TransferImportOnALocalStore, TheWaresReachTheMainComputersStorage)
{
    const std::string dir = os::testing::FreshTestFolder("transfer_import_station") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (2, 'SKLAD')", {});
    }
    const std::string key(32, 'T');
    {
        const std::string path = station.StationFolder + "station.key";
        std::ofstream(path, std::ios::binary) << key;
        chmod(path.c_str(), 0640);
    }
    const std::string err = dir + "main.err";
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    const TListeningProgram started = StartOnFreePorts(
        3, log,
        [&](int base) { std::ofstream(station.StationFolder + "RudPorts.ini") << "WplBasePort=" << base << "\n"; },
        [&] { return StartProgram(station.StationFolder, err, {"headless"}); },
        [](int base) { return "Сервер связи станции: порт " + std::to_string(base); });
    const pid_t pid = started.pid;
    const auto port = static_cast<std::uint16_t>(started.port);
    ASSERT_GT(pid, 0) << ReadFile(err) << ReadFile(log);
    ASSERT_TRUE(Appears(log, "Сервер связи станции: порт " + std::to_string(port))) << ReadFile(err) << ReadFile(log);

    // The local store's own trade database.
    const std::string tradePath = dir + "trade.fdb";
    data::tradedb::testing::MakeCurrentTradeDatabase(tradePath);
    data::TibcDatabase trade;
    trade.ConnectParams().SetPath(tradePath);
    trade.ConnectParams().SetCharacterSet("WIN1251");
    trade.Open();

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

    rtl::HeadlessDispatcher dispatcher;
    TNetworkHandler handler;
    TFixedClock clock;
    TSkladarLinkSettings s;
    s.MainComputer = "127.0.0.1";
    s.ComputerName = "SKLAD";
    s.BasePort = port;
    s.AnswerBindAddress = "127.0.0.1";
    s.Key = key;
    s.Wsid = 2;
    s.ConnectMs = 10000;
    std::vector<std::string> errors;
    {
        TSkladarNetworkClient client(s, handler, clock, dispatcher);
        client.ConnectToMainComputer();
        TLinkWareSync sync(client);
        data::TWarehouseShopStorage storage(trade);
        data::TTransferImportOptions import;
        import.mainComputer = &sync;
        import.showError = [&errors](const std::string& text) { errors.push_back(text); };
        data::PutEntitiesIntoDB(storage, doc, import);
    }
    kill(pid, SIGTERM);
    Wait(pid);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);

    db::TSqliteDeskConnection stationDb(station.DbPath);
    const db::TDeskRows ware = stationDb.Query("SELECT \"Name\" FROM \"Wares\" WHERE \"Code\" = 987001", {});
    ASSERT_EQ(ware.Rows.size(), 1u) << ReadFile(log);
    EXPECT_EQ(rtl::VarToStr(ware.Rows[0][0]), "Чай из накладной");
    EXPECT_EQ(rtl::VarToInt(stationDb.Query("SELECT COUNT(*) FROM \"BarCodes\" WHERE \"WareCode\" = 987001", {})
                                .Rows[0][0]),
              1);
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(trade, "SELECT COUNT(*) FROM Wares WHERE Code = 987001")), 0)
        << "not written locally";
    EXPECT_EQ(rtl::VarToStr(data::testing::QueryValue(trade, "SELECT Name FROM UnitDict WHERE Code = 77")), "уп");
}

}  // namespace
}  // namespace warehouse
