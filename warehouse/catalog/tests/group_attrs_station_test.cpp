// The group attributes of a local store: one description per ware goes
// over the station link to the real main computer (the operator
// workstation started headless on a demo station) and changes the ware in
// its shop storage, while the property values are written to the local
// trade database and the office hears of both from this program's log.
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
#include "warehouse/catalog/group_attrs.h"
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

TEST(GroupAttrsOnALocalStore, TheWareFieldsReachTheMainComputersStorage)
{
    const std::string dir = os::testing::FreshTestFolder("group_attrs_station") + "/";
    data::stationdb::TDemoStationOptions options;
    options.shiftOpen = true;
    const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
    {
        db::TSqliteDeskConnection db(station.DbPath);
        db.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\") VALUES (2, 'SKLAD')", {});
        db.Exec("INSERT INTO \"Wares\" (\"Code\", \"Name\", \"GroupCode\", \"MinRemainder\", \"NDS\") VALUES "
                "(876501, 'Квас', 0, 0, 20), (876502, 'Морс', 0, 0, 20)",
                {});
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
        tr.ExecuteImmediate("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (0, 'Все', 0)");
        tr.ExecuteImmediate("INSERT INTO PropsForWares (Code, Name) VALUES (1, 'Цвет')");
        tr.ExecuteImmediate("INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (876501, 'Квас', 0, 1)");
        tr.ExecuteImmediate("INSERT INTO Wares (Code, Name, GroupCode, Units) VALUES (876502, 'Морс', 0, 1)");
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
    std::vector<std::int32_t> done;
    {
        TSkladarNetworkClient client(s, handler, clock, dispatcher);
        client.ConnectToMainComputer();
        TLinkWareSync sync(client);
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
    kill(pid, SIGTERM);
    Wait(pid);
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
