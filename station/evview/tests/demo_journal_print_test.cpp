// Every record of a demo station's own journal prints: the station's
// services run headless over a fresh demo station, sell fuel, take a
// delivery into a tank and close the shift, and then each record of the
// station's events.rud goes through the printer with the station's
// lookups, as the journal viewer would show it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "data/db/desk_db_adapter.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/app/pump_grid.h"
#include "station/app/tests/services_test_support.h"
#include "station/evview/rud_record_printer.h"

namespace station::ev {
namespace {

// The station keeps its own journal file, events.rud, as the demo station
// of scripts/run does: the option (bit 0x100 of the second flags word) is
// set in the station's configuration before the services start.
class DemoJournalPrint : public station::testing::ServicesFixture {
protected:
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("UPDATE \"afscfg\" SET \"Flags2\" = COALESCE(\"Flags2\", 0) | 256");
    }
};

TEST_F(DemoJournalPrint, EveryRecordOfTheStationsJournalPrints)
{
    pumps::TForecourt& fc = data->Forecourt();
    data::TRudEventLog& log = services->EventLog();

    // Two cash fuellings on the first dispenser.
    pumps::TPump* pump = fc.fuelingPoints.Items().front()->EnabledPumps().front();
    for (double litres : {2.5, 4.0}) {
        for (int i = 0; i < 50 && pump->GetCtlState() != pumps::psIdle; ++i) Turn();
        ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);
        ASSERT_EQ(station::StartCashFuelling(fc, 1, litres, false), "");
        int turns = 0;
        for (; turns < 3000 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++turns) {
            Turn();
            if (turns % 20 == 0) SettleRegister();
        }
        ASSERT_LT(turns, 3000) << "the fuelling ran to its end\n" << boxes.Texts();
    }

    // A delivery into the first tank.
    pumps::TTank* tank = fc.tanks.Items(true).front();
    log.LogStartProductInputOrOutput(*tank, 1, true);
    data::TEndProductInputOrOutputRec delivery;
    delivery.ord = 1;
    delivery.isinp = true;
    delivery.prv = 1;
    delivery.dn = "ТТН-1";
    delivery.dqt = 5'000'000;
    delivery.ddn = 0.75;
    delivery.dtm = 10;
    delivery.dwt = 3750;
    delivery.qty = 4'990'000;
    delivery.bv = 4990;
    delivery.bm = 3742.5;
    log.LogEndProductInputOrOutput(*tank, delivery);

    // The shift closes.
    data->CloseRelay();
    SettleRegister();
    ASSERT_FALSE(data->IsRelayInProgress()) << boxes.Texts();

    std::ifstream in(station.StationFolder + "data/events.rud", std::ios::binary);
    ASSERT_TRUE(in) << "the station's journal";
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string journal = bytes.str();
    ASSERT_GT(journal.size(), 8u);
    rtl::TMemoryStream stream(journal);
    stream.SetPosition(8);  // the file's stamp and its 1
    data::TSimpleEventStreamEnumeration walk(&stream, false, static_cast<std::int64_t>(journal.size()) - 8);

    data::TDeskDbAdapter adapter(*connection);
    TStationNameSource source(data.get(), nullptr, nullptr, &adapter);
    TRudDsRecordPrinter printer(source);
    std::set<int> types;
    int records = 0;
    std::string outputs;
    while (auto rec = walk.Next()) {
        ++records;
        types.insert(rec->RecType());
        printer.Reset();
        printer.PrintHeader(*rec);
        try {
            printer.PrintRecord(*rec);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "record " << records << " of type " << rec->RecType() << ": " << e.what();
            continue;
        }
        const std::string text = printer.GetText();
        EXPECT_FALSE(text.empty()) << "record " << records << " of type " << rec->RecType();
        if (rec->RecType() == static_cast<int>(data::RecordType::Output)) outputs += text;
    }
    for (data::RecordType t : {data::RecordType::Output, data::RecordType::StartProductInputOrOutput,
                               data::RecordType::EndProductInputOrOutput, data::RecordType::RelayEnd})
        EXPECT_TRUE(types.count(static_cast<int>(t))) << "no record of type " << static_cast<int>(t);
    // The sales name their product from the station's own table.
    EXPECT_NE(outputs.find(" НП: АИ-"), std::string::npos) << outputs;
    EXPECT_NE(outputs.find("отпущено: 2,50"), std::string::npos) << outputs;
    EXPECT_NE(outputs.find("отпущено: 4,00"), std::string::npos) << outputs;
}

}  // namespace
}  // namespace station::ev
