// Every record of a demo station's own journal prints: the station's
// services run headless over a fresh demo station, sell fuel, take a
// delivery into a tank and close the shift, and then each record of the
// station's events.rud goes through the printer with the station's
// lookups, as the journal viewer would show it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "data/db/db_adapter.h"
#include "data/db/desk_db_adapter.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "station/app/pump_grid.h"
#include "station/app/tests/services_test_support.h"
#include "data/report/tests/recording_output.h"
#include "platform/os/tests/test_folder.h"
#include "station/evview/current_events.h"
#include "station/evview/event_protocol.h"
#include "station/evview/event_viewer.h"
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
    // Fuellings, a delivery and the shift's close, as the demo day goes.
    void RunDemoDay()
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
    }
};

TEST_F(DemoJournalPrint, EveryRecordOfTheStationsJournalPrints)
{
    RunDemoDay();
    if (HasFatalFailure())
        return;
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

// Regression: "События за смену" in the forecourt program, which then had
// no process-wide database adapter, stopped with "Адаптер базы данных не
// задан." at the first name it looked up: the names come from the data
// module's own database. The services set one now; it is taken away here
// so that the names are shown to come without it.
TEST_F(DemoJournalPrint, TheShiftsEventsNameTheStationsProductsWithoutAGlobalAdapter)
{
    RunDemoDay();
    if (HasFatalFailure())
        return;
    data::TDbAdapter* const servicesAdapter = data::GlobalDbAdapter();
    ASSERT_NE(servicesAdapter, nullptr) << "the services' adapter over the station database";
    data::SetGlobalDbAdapter(nullptr);
    struct TRestore {
        data::TDbAdapter* adapter;
        ~TRestore() { data::SetGlobalDbAdapter(adapter); }
    } restore{servicesAdapter};
    TStationNameSource source(data.get(), nullptr, [] { return false; });
    TRudDsRecordPrinter printer(source);
    TEventFilterLogic filter({}, {});
    TViewPassword password(os::testing::FreshTestFolder("demo_cur_events") + "/ep.xz0", "12345");
    TCurEventsHost host;
    host.printer = &printer;
    const std::string journal = station.StationFolder + "data/events.rud";
    host.shiftRecords = [&journal](bool) -> std::unique_ptr<data::TEventStreamEnumeration> {
        std::ifstream in(journal, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string text = bytes.str();
        rtl::TMemoryStream stream(text);
        stream.SetPosition(8);  // the file's stamp and its 1
        return std::make_unique<data::TSimpleEventStreamEnumeration>(&stream, true,
                                                                     static_cast<std::int64_t>(text.size()) - 8);
    };
    TCurEventsLogic events(host, filter, password);
    ASSERT_NO_THROW(events.LoadShift(false));
    std::string outputs;
    int rows = 0;
    for (events.Events().First(); !events.Events().Eof(); events.Events().Next()) {
        ++rows;
        if (events.Events().FieldByName("RecType").AsInteger() == static_cast<int>(data::RecordType::Output))
            outputs += events.Events().FieldByName("Description").AsString();
    }
    EXPECT_GT(rows, 3);
    EXPECT_NE(outputs.find(" НП: АИ-"), std::string::npos) << outputs;
}

// The viewer over a copy of the demo station's journal after its day: the
// shift of the period, its events to its end record, the descriptions with
// the station's names, both protocols; and the current shift's window on
// the previous shift's file.
TEST_F(DemoJournalPrint, TheViewerShowsTheDaysShift)
{
    RunDemoDay();
    if (HasFatalFailure())
        return;
    const std::string copy = os::testing::FreshTestFolder("demo_viewer");
    std::filesystem::copy_file(station.StationFolder + "data/events.rud", copy + "/events.rud");

    data::TDeskDbAdapter adapter(*connection);
    TStationNameSource source(data.get(), nullptr, nullptr, &adapter);
    TRudDsRecordPrinter printer(source);
    TEventFilterLogic filter({}, {});
    TEvViewerHost host;
    host.journal.db = connection.get();
    host.journal.journalPath = copy + "/events.rud";
    host.journal.statePath = copy + "/evstat.dat";
    host.printer = &printer;
    TEvViewerLogic viewer(host, filter);
    ASSERT_TRUE(viewer.LoadRelays(rtl::TDateTime(1), rtl::Now() + 1, "период"));
    ASSERT_FALSE(viewer.Relays().empty());
    // The day's shift: the last closed one, read to its end record.
    int closed = -1;
    for (std::size_t i = 0; i < viewer.Relays().size(); ++i)
        if (viewer.Relays()[i].closeFPos >= 0)
            closed = static_cast<int>(i);
    ASSERT_GE(closed, 0);
    viewer.SelectRelay(closed);
    std::set<int> types;
    std::string outputs;
    data::TMemTable& t = viewer.Events();
    for (t.First(); !t.Eof(); t.Next()) {
        const int type = t.FieldByName("RecType").AsInteger();
        types.insert(type);
        if (type == static_cast<int>(data::RecordType::Output))
            outputs += viewer.Description();
    }
    std::string seen;
    for (const auto& r : viewer.Relays())
        seen += std::to_string(r.relayId) + " " + std::to_string(r.openFPos) + ".." + std::to_string(r.closeFPos) + "; ";
    for (int type : types)
        seen += " " + std::to_string(type);
    SCOPED_TRACE(seen);
    // The station's journal began inside this shift: no start record.
    for (data::RecordType type : {data::RecordType::Output, data::RecordType::EndProductInputOrOutput,
                                  data::RecordType::RelayEnd})
        EXPECT_TRUE(types.count(static_cast<int>(type))) << "no record of type " << static_cast<int>(type);
    EXPECT_NE(outputs.find("отпущено: 2,50"), std::string::npos) << outputs;
    EXPECT_NE(outputs.find("отпущено: 4,00"), std::string::npos) << outputs;

    for (TEventProtocol kind : {TEventProtocol::List, TEventProtocol::Detailed}) {
        report::testing::TRecordingOutputScope output;
        ShowEventProtocol(viewer.Events(), kind);
        ASSERT_EQ(output.output->shown.size(), 1u);
        std::string all;
        for (const auto& page : output.output->shown[0].pages)
            for (const auto& line : page)
                all += line + "\n";
        EXPECT_NE(all.find(kind == TEventProtocol::List ? "ИТОГО ПО ДОЗЕ:" : "Всего по дозе:"), std::string::npos);
        EXPECT_NE(all.find("2,5"), std::string::npos) << all;
    }

    // "Пред/тек смена": the closed shift from the previous shift's file.
    TViewPassword password(copy + "/ep.xz0", "12345");
    TCurEventsHost curHost;
    curHost.printer = &printer;
    data::TRudEventLog& log = services->EventLog();
    curHost.shiftRecords = [&log](bool previous) {
        return previous ? log.PrevEventsEnumeration() : log.Enumeration();
    };
    TCurEventsLogic cur(curHost, filter, password);
    // The shift file keeps the closed shift until the next one opens.
    cur.LoadShift(false);
    EXPECT_EQ(cur.Caption(), kCurrentShiftCaption);
    std::set<int> shiftTypes;
    for (cur.Events().First(); !cur.Events().Eof(); cur.Events().Next())
        shiftTypes.insert(cur.Events().FieldByName("RecType").AsInteger());
    EXPECT_TRUE(shiftTypes.count(static_cast<int>(data::RecordType::Output))) << cur.CountText();
    EXPECT_TRUE(shiftTypes.count(static_cast<int>(data::RecordType::RelayEnd))) << cur.CountText();
    // "Пред/тек смена": the station's first day has no earlier shift.
    cur.TogglePrevious();
    EXPECT_EQ(cur.Caption(), kPreviousShiftCaption);
    EXPECT_EQ(cur.CountText(), "Событий: 0");
}

}  // namespace
}  // namespace station::ev
