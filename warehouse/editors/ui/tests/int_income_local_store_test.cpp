// A transfer file received on a local store through the program's editor
// environment: the store is connected to the real main computer (the
// operator workstation started headless on a demo station) by the unit's
// station link client and its route registered as the start-up registers
// them; the file's ware reaches the main computer's storage and is not
// written into the local trade database.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/editors/ui/editors_entries.h"
#include "warehouse/editors/ui/int_income_form.h"
#include "warehouse/exchange/main_computer_route.h"
#include "warehouse/exchange/skladar_link.h"
#include "warehouse/exchange/tests/main_computer_station.h"

namespace warehouse::editors {
namespace {

using forecourt_testing::ReadFile;

// Reads the computer's real time but accepts a new time without setting it, so a time arriving
// over the link cannot change the clock of the machine running the test.
class SteadyClock final : public IComputerClock {
public:
    rtl::TDateTime Now() override { return rtl::Now(); }
    bool Set(rtl::TDateTime) override { return true; }
};

TEST(IntIncomeOnALocalStore, TheFilesWareReachesTheMainComputer)
{
    const std::string dir = os::testing::FreshTestFolder("int_income_local_store") + "/";
    const auto station = warehouse::testing::DemoStationWithOpenShift(dir + "station");
    // The key and the number 2 given to the station here are the same ones the link settings carry
    // below; both sides have to agree on them.
    const std::string key(32, 'T');
    warehouse::testing::TMainComputerStation mainComputer(station.StationFolder, station.DbPath, dir + "main.err",
                                                          key, 2);
    // Nothing further can work without the running station, so the test stops here and shows what
    // the program printed.
    ASSERT_TRUE(mainComputer.Start()) << mainComputer.Output();

    data::TibcDatabase trade;
    warehouse::testing::OpenNewTradeDatabase(trade, dir + "trade.fdb",
                                             {"insert into TradeObjs (Code, Name) values (7, 'АЗС 7')"});
    data::TWarehouseShopStorage storage(trade);
    // Together these make the program a local store: the shop storage over the new trade database,
    // not the main store, and object 1. The number matches the receiver's code in the file, as
    // object 7 above matches its sender.
    data::SetShopStorage(&storage);
    data::SetMainStore(false);
    data::SetTradeObjectID(1);

    const std::string exchange = dir + "exchange/";
    os::ForceFolders(exchange);
    // The file is written by hand, with ware 987001 in it. The ware's name, unit and barcode all
    // travel in the file, so the receiving side can add the ware from it.
    os::testing::WriteFileBytes(
        exchange + "0123456789ABCDEF.1",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><exportDoc><signature>RUD Ware Move Invoice</signature>"
        "<version majorNumber=\"1\" minorNumber=\"1\"/><id>0123456789ABCDEF</id><number>Нкл7-12</number>"
        "<createdAt year=\"2026\" month=\"12\" day=\"18\" hour=\"14\" minute=\"7\" second=\"9\"/>"
        "<sender code=\"7\"/><receiver code=\"1\"/><sections><version>5</version>"
        "<units><unit code=\"77\" name=\"уп\"/></units><groups><group code=\"0\" name=\"Все\" parentCode=\"0\"/>"
        "</groups><wares><ware code=\"987001\" name=\"Чай из накладной\" unitCode=\"77\" groupCode=\"0\" nds=\"20\" "
        "np=\"0\"><barcodes><barcode value=\"4609870010007\" multiplier=\"1\" unitCode=\"77\"/></barcodes></ware>"
        "</wares><consignments><consignment wareCode=\"987001\" amount=\"5\" currentPrice=\"60\" selfPrice=\"35\"/>"
        "</consignments></sections></exportDoc>");

    // The local store's start: the unit's client connected, the route
    // registered.
    TNetworkHandler handler;
    SteadyClock clock;
    rtl::HeadlessDispatcher dispatcher;
    TSkladarLinkSettings s;
    s.MainComputer = "127.0.0.1";
    s.ComputerName = "SKLAD";
    // The port is known only from the started station, which is why the settings are filled after
    // Start.
    s.BasePort = mainComputer.Port();
    s.AnswerBindAddress = "127.0.0.1";
    s.Key = key;
    s.Wsid = 2;
    s.ConnectMs = 10000;
    SetMainComputerName(s.MainComputer);
    // Connected first and the route registered second; the end of the test undoes the two in
    // reverse.
    ConnectToMainComputer(s, handler, clock, dispatcher);
    RegisterMainComputerWareRoute();

    // Both results are kept outside the block and checked after the shutdown, so a failed load
    // cannot skip the disconnecting and stopping.
    std::vector<std::string> said;
    bool loaded = false;
    {
        TProgramMenuContext context;
        // The environment is taken from the program itself after the route is registered, since it
        // has to carry that route. Only its message boxes are replaced, as a modal box would stop
        // the test.
        TIntIncomeWindowEnv env = ProgramIntIncomeEnv(context);
        EXPECT_EQ(env.wareImport.mainComputer, MainComputerWareSync()) << "the program's route";
        EXPECT_TRUE(static_cast<bool>(env.wareImport.showError)) << "the per-ware error box";
        env.wareImport.showError = [&said](const std::string& text) { said.push_back("box: " + text); };
        env.info = [&said](const std::string& text) { said.push_back("info: " + text); };
        env.error = [&said](const std::string& text) { said.push_back("error: " + text); };
        env.confirm = [](const std::string&) { return false; };
        TInternalIncomeForm form(-1, env);
        // The file is named directly, so the search through the exchange folders that LoadClick
        // does plays no part.
        loaded = form.LoadDoc(exchange, "0123456789ABCDEF.1");
        EXPECT_EQ(form.Lines()->rowCount(), 1);
    }
    // The order counts: the route goes before the link it uses, then whatever the disconnect left
    // queued is run, and only then is the station stopped.
    UnregisterMainComputerWareRoute();
    DisconnectFromMainComputer();
    dispatcher.ProcessPending();
    mainComputer.Stop();
    data::ResetParaDocs();
    EXPECT_TRUE(loaded) << ::testing::PrintToString(said);
    EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);

    // The station's database is opened directly, after its program has stopped, so this reads what
    // was really stored there and not an answer sent over the link.
    db::TSqliteDeskConnection stationDb(station.DbPath);
    const db::TDeskRows ware = stationDb.Query("SELECT \"Name\" FROM \"Wares\" WHERE \"Code\" = 987001", {});
    ASSERT_EQ(ware.Rows.size(), 1u) << ReadFile(mainComputer.Log());
    EXPECT_EQ(rtl::VarToStr(ware.Rows[0][0]), "Чай из накладной");
    // The other half of the proof: the form showed the ware's line, yet the local catalogue has no
    // such ware.
    EXPECT_EQ(rtl::VarToInt(data::testing::QueryValue(trade, "SELECT COUNT(*) FROM Wares WHERE Code = 987001")), 0)
        << "not written locally";
}

}  // namespace
}  // namespace warehouse::editors
