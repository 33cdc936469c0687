// The card of a local store: the ware's description goes over the station
// link to the real main computer (the operator workstation started
// headless on a demo station) and lands in its shop storage; the local
// trade database gets no ware row, the ware's barcodes stay local, and the
// office hears of the ware from this program's event log.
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
#include "warehouse/catalog/tests/ware_card_fixture.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/exchange/skladar_link.h"

namespace warehouse {
namespace {

using namespace forecourt_testing;

class TSystemClock : public IComputerClock {
public:
    rtl::TDateTime Now() override { return rtl::Now(); }
    bool Set(rtl::TDateTime) override { return true; }
};

// The main computer's end as the local store reaches it: the station-link
// client's SyncWare behind the card's narrow interface.
class TLinkWareSync final : public data::IWareSyncClient {
public:
    explicit TLinkWareSync(TSkladarNetworkClient& client) : client_(client) {}
    data::TWareOpResult SyncWare(const data::TWareDesc& desc) override { return client_.SyncWare(desc); }

private:
    TSkladarNetworkClient& client_;
};

TEST(WareCardOnALocalStore, TheDescriptionReachesTheMainComputersStorage)
{
    const std::string dir = os::testing::FreshTestFolder("ware_card_station") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (2, 'SKLAD')", {});
    }
    const std::string key(32, 'K');
    {
        const std::string path = station.StationFolder + "station.key";
        std::ofstream(path, std::ios::binary) << key;
        chmod(path.c_str(), 0640);
    }
    const auto port = static_cast<std::uint16_t>(os::testing::FreeLocalPorts(3));
    ASSERT_GT(port, 0);
    std::ofstream(station.StationFolder + "RudPorts.ini") << "WplBasePort=" << port << "\n";
    const std::string err = dir + "main.err";
    const pid_t pid = StartProgram(station.StationFolder, err, {"headless"});
    ASSERT_GT(pid, 0);
    const std::string log = station.StationFolder + "data/logs/forecourt.log";
    ASSERT_TRUE(Appears(log, "Сервер связи станции: порт " + std::to_string(port))) << ReadFile(err) << ReadFile(log);

    // The local store's own trade database, with a code the station does
    // not use yet.
    data::testing::EnsureFirebirdRoot();
    const std::string tradePath = dir + "trade.fdb";
    data::tradedb::testing::MakeCurrentTradeDatabase(tradePath);
    data::TibcDatabase trade;
    trade.ConnectParams().SetPath(tradePath);
    trade.ConnectParams().SetCharacterSet("WIN1251");
    trade.Open();
    {
        data::TibcTransaction tr;
        tr.SetDatabase(&trade);
        tr.Start();
        tr.ExecuteImmediate("UPDATE TradeConfig SET defUnitCode = 1");
        tr.ExecuteImmediate("INSERT INTO UnitDict (Code, Name) VALUES (1, 'шт')");
        tr.ExecuteImmediate("INSERT INTO Wares (Code, Name, GroupCode) VALUES (876499, 'Последний', 0)");
        tr.Commit();
    }

    rtl::HeadlessDispatcher dispatcher;
    TNetworkHandler handler;
    TSystemClock clock;
    TSkladarLinkSettings s;
    s.MainComputer = "127.0.0.1";
    s.ComputerName = "SKLAD";
    s.BasePort = port;
    s.AnswerBindAddress = "127.0.0.1";
    s.Key = key;
    s.Wsid = 2;
    s.ConnectMs = 10000;
    testing::TMemoryShopLog events;
    std::string stop;
    std::int32_t code = -1;
    {
        TSkladarNetworkClient client(s, handler, clock, dispatcher);
        client.ConnectToMainComputer();
        TLinkWareSync sync(client);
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
    kill(pid, SIGTERM);
    Wait(pid);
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
