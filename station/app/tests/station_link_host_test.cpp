// The station link as the workstation program starts it: which role a
// workstation takes, the workstations table it reads, the data module's
// link notices on the main workstation, and a server whose seams reach a
// secondary workstation over loopback and are taken back at its stop.
#include "station/app/station_link_host.h"

#include "core/link/nw_link_frame.h"
#include "platform/rtl/exceptions.h"
#include "station/app/barcode_joins.h"
#include "station/data/barcode_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "devices/pumps/fueling_point.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "data/report/page_model.h"
#include "devices/terminals/shared/discount.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"
#include "platform/rtl/variant_convert.h"
#include "station/app/tests/services_test_support.h"
#include "station/data/station_data.h"
#include "station/link/link_client.h"

namespace {

using namespace station;

// The role depends on two flags and on whether the table has rows. The main workstation becomes a
// server only when at least one other workstation is listed, while an auxiliary one becomes a
// client even with an empty table, so a missing row there does not switch its link off.
TEST(StationLinkHost, Role)
{
    // Case refers to these lists instead of copying them, so both are declared ahead of the table
    // and outlive it.
    const std::vector<TWsInfo> none;
    const std::vector<TWsInfo> one{{1, "POS1", 0}};
    struct Case {
        bool aux, main;
        const std::vector<TWsInfo>& workstations;
        TStationLinkRole role;
    } cases[] = {
        // The demo station: no other workstation, no link.
        {false, true, none, TStationLinkRole::None},
        {false, true, one, TStationLinkRole::Server},
        {true, false, one, TStationLinkRole::Client},
        {true, false, none, TStationLinkRole::Client},
        // A secondary workstation serves nobody.
        {false, false, one, TStationLinkRole::None},
    };
    // The failure text runs the three inputs together: 011 stands for aux false, main true and one
    // workstation.
    for (const Case& c : cases)
        EXPECT_EQ(StationLinkRole(c.aux, c.main, c.workstations), c.role) << c.aux << c.main << c.workstations.size();
}

// Each case builds a database from its own statements and compares what is read back. A missing
// table, an empty one and one without the WSID column must all give an empty list, not an
// exception, since a throw would end the test.
TEST(StationLinkHost, ReadsTheWorkstationsTable)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_host_wkst");
    struct Case {
        const char* name;
        std::vector<std::string> statements;
        // The length of this list is also the expected row count; computers runs parallel to it
        // and has to be as long.
        std::vector<int> wsids;
        std::vector<std::string> computers;
        // Empty means the types are not compared; otherwise one value is needed for each expected
        // row.
        std::vector<int> types = {};  // the trade object types, when checked
    } cases[] = {
        {"no table", {}, {}, {}},
        {"empty", {"CREATE TABLE \"Wkst\" (\"WSID\" INTEGER, \"ComputerName\" TEXT)"}, {}, {}},
        {"rows in order, out-of-range and null skipped",
         {"CREATE TABLE \"Wkst\" (\"WSID\" INTEGER, \"ComputerName\" TEXT, \"TradeObjType\" INTEGER)",
          "INSERT INTO \"Wkst\" VALUES (2, 'POS2', 3)", "INSERT INTO \"Wkst\" VALUES (1, 'POS1', 0)",
          "INSERT INTO \"Wkst\" VALUES (0, 'MAIN', 0)", "INSERT INTO \"Wkst\" VALUES (255, 'X', 0)",
          "INSERT INTO \"Wkst\" VALUES (NULL, 'Y', 0)", "INSERT INTO \"Wkst\" VALUES (-4, 'Z', 0)"},
         {1, 2},
         {"POS1", "POS2"},
         {0, 3}},
        {"no WSID column", {"CREATE TABLE \"Wkst\" (\"ComputerName\" TEXT)", "INSERT INTO \"Wkst\" VALUES ('A')"},
         {}, {}},
    };
    // Gives each case a database file of its own, db0, db1 and so on, so a CREATE TABLE does not
    // meet the table of an earlier case.
    int n = 0;
    for (const Case& c : cases) {
        db::TSqliteDeskConnection db(dir + "/db" + std::to_string(n++) + ".sqlite");
        for (const auto& s : c.statements)
            db.Exec(s, {});
        // In the third case the numbers go in as 2, 1, 0, 255, NULL and -4 and only 1 and 2 come
        // back, in that order. The result therefore follows the workstation number and not the
        // order of insertion, and both 0 and 255 lie outside the accepted range.
        const std::vector<TWsInfo> rows = ReadWorkstations(db);
        // An assertion, because the loop below indexes the expected lists by the number of rows
        // read; a surplus row would run past their end.
        ASSERT_EQ(rows.size(), c.wsids.size()) << c.name;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].Wsid, c.wsids[i]) << c.name;
            EXPECT_EQ(rows[i].ComputerName, c.computers[i]) << c.name;
            if (!c.types.empty()) {
                EXPECT_EQ(rows[i].WorkstationType, c.types[i]) << c.name;
            }
        }
    }
}

// Turns each broadcast into a line of text in the order of the calls. A case can then compare the
// whole list at once, and an empty list shows that nothing was sent.
class RecordingBroadcasts : public ILinkBroadcasts {
public:
    std::vector<std::string> calls;
    void PricesUpdated() override { calls.push_back("prices"); }
    // std::to_string takes the byte as an integer, so 2 is written as the digit 2 and not as a
    // control character.
    void TankLimits(std::uint8_t o) override { calls.push_back("limits " + std::to_string(o)); }
    void TankMeasuring(std::uint8_t o) override { calls.push_back("measuring " + std::to_string(o)); }
    void TankSwitched(std::uint8_t p, std::uint8_t o) override
    {
        calls.push_back("switched " + std::to_string(p) + " " + std::to_string(o));
    }
    void LockWorkstations(const std::string& reason) override { calls.push_back("lock " + reason); }
    void UnlockWorkstations() override { calls.push_back("unlock"); }
    void FinalCashRemainder() override { calls.push_back("final cash"); }
    void TankCalibrationDue(std::uint8_t tank, std::uint8_t flag) override
    {
        calls.push_back("calibration " + std::to_string(tank) + " " + std::to_string(flag));
    }
};

// Each case sends one notice through the interface the data module uses and checks which broadcast
// comes out. Numbers that do not fit are treated in two ways: a tank limits notice still goes out,
// with 255 in place of -1 or 300, while a pump or calibration notice with such a number is
// dropped.
TEST(StationLinkHost, NoticesOfTheMainWorkstation)
{
    struct Case {
        // Called with the interface and not the concrete class, so the cases exercise the
        // overrides as other code reaches them.
        std::function<void(IStationLinkNotices&)> notice;
        std::vector<std::string> calls;
    } cases[] = {
        {[](IStationLinkNotices& n) { n.PricesUpdated(); }, {"prices"}},
        {[](IStationLinkNotices& n) { n.TankLimitsChangedToClients(2); }, {"limits 2"}},
        {[](IStationLinkNotices& n) { n.TankLimitsChangedToClients(-1); }, {"limits 255"}},
        {[](IStationLinkNotices& n) { n.TankLimitsChangedToClients(300); }, {"limits 255"}},
        {[](IStationLinkNotices& n) { n.TankMeasuringToClients(0); }, {"measuring 0"}},
        {[](IStationLinkNotices& n) { n.TankSwitchedToClients(7, 1); }, {"switched 7 1"}},
        {[](IStationLinkNotices& n) { n.LockClientWorkstations("отчет"); }, {"lock отчет"}},
        {[](IStationLinkNotices& n) { n.UnlockClientWorkstations(); }, {"unlock"}},
        {[](IStationLinkNotices& n) { n.FinalCashRemainderToClients(); }, {"final cash"}},
        // A pump number one byte cannot carry would reach the clients as
        // another pump.
        {[](IStationLinkNotices& n) { n.TankSwitchedToClients(263, 1); }, {}},
        {[](IStationLinkNotices& n) { n.TankSwitchedToClients(0, 1); }, {}},
        {[](IStationLinkNotices& n) { n.TankCalibrationDueToClients(3, 1); }, {"calibration 3 1"}},
        {[](IStationLinkNotices& n) { n.TankCalibrationDueToClients(255, 0); }, {"calibration 255 0"}},
        // Likewise a tank number.
        {[](IStationLinkNotices& n) { n.TankCalibrationDueToClients(259, 1); }, {}},
        {[](IStationLinkNotices& n) { n.TankCalibrationDueToClients(0, 1); }, {}},
        // What goes to the main workstation is this one's own.
        {[](IStationLinkNotices& n) { n.TankLimitsChangedToMain(1); }, {}},
        {[](IStationLinkNotices& n) { n.TankMeasuringToMain(1); }, {}},
        {[](IStationLinkNotices& n) { n.TankSwitchedToMain(3); }, {}},
        {[](IStationLinkNotices& n) { n.UpdateAllTablesOnMain(); }, {}},
        {[](IStationLinkNotices& n) { n.UpdateFinalCashRemainderOnMain(); }, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new recorder and a new notices object for each case, so the expected lists hold that
        // case's calls alone.
        RecordingBroadcasts b;
        TServerLinkNotices notices(b);
        // On the main workstation this object answers that a server runs and that no client
        // exists, whatever the broadcasts behind it do.
        EXPECT_TRUE(notices.ServerRunning());
        EXPECT_FALSE(notices.ClientExists());
        c.notice(notices);
        // For pump 263 the list must be empty: cut down to one byte, 263 - 256 = 7 would have gone
        // out as pump 7. In the same way tank 259 would have become tank 3.
        EXPECT_EQ(b.calls, c.calls) << "case " << n;
        ++n;
    }
}

// The periodic backup asks whether the clients are held; holds nest, an
// extra release does not make the next hold count as none, and a hold whose
// broadcast failed (its caller never lets it go) is not counted.
TEST(StationLinkHost, TheClientWorkstationsHeldAsTheHoldsGoAndCome)
{
    // Throws before anything is recorded when fail is set, which stands for a hold that did not
    // reach the workstations.
    struct TFailingBroadcasts : RecordingBroadcasts {
        bool fail = false;
        void LockWorkstations(const std::string& reason) override
        {
            if (fail)
                throw rtl::Exception("связь потеряна");
            RecordingBroadcasts::LockWorkstations(reason);
        }
    };
    struct Case {
        // Traced as a count: ULU stays at 0 on the first release, goes to 1 and back to 0, so it
        // ends free. LLU goes 1, 2, 1 and is still held. LF stays at 1 because the failing hold
        // adds nothing, and LFU therefore needs just one release to reach 0.
        const char* steps;  // L hold, U release, F a hold that fails
        bool held;
    } cases[] = {
        {"", false},     {"L", true},    {"LU", false},  {"LLU", true}, {"LLUU", false},
        {"ULU", false},  {"UUL", true},  {"F", false},   {"LF", true},  {"LFU", false},
    };
    for (const Case& c : cases) {
        TFailingBroadcasts b;
        TServerLinkNotices notices(b);
        for (const char* p = c.steps; *p; ++p) {
            // A release has no failing variant here, so it is handled first and the rest of the
            // loop deals with the two kinds of hold.
            if (*p == 'U') {
                notices.UnlockClientWorkstations();
                continue;
            }
            // Set anew for each hold, so an L after an F would succeed again.
            b.fail = *p == 'F';
            if (b.fail)
                EXPECT_THROW(notices.LockClientWorkstations("Архивирование базы данных"), rtl::Exception) << c.steps;
            else
                notices.LockClientWorkstations("Архивирование базы данных");
        }
        // Checked once, after the whole sequence, so the sequences of different length are what
        // cover the states in between.
        EXPECT_EQ(notices.ClientWorkstationsLocked(), c.held) << c.steps;
    }
}

TEST(StationLinkHost, WhichWorkstationsTheMainCountsAsConnected)
{
    // The numbers are wider than a byte on purpose. 257 cut down to one byte is 1, which is
    // connected, so the range has to be checked before the number is narrowed.
    struct Case {
        const char* name;
        std::int32_t wsid;
        bool connected;
    } cases[] = {
        {"a connected secondary", 1, true},
        {"one the server does not have", 2, false},
        {"the main workstation itself is no client", 0, false},
        {"nobody", 255, false},
        {"a number one byte cannot carry", 257, false},
        {"below zero", -1, false},
    };
    RecordingBroadcasts b;
    // The query says yes to 0 and 255 as well, so a false answer for these two can come only from
    // the notices object and not from the server behind it.
    TServerLinkNotices notices(b, [](std::uint8_t wsid) { return wsid == 1 || wsid == 0 || wsid == 255; });
    // Built without a query, this one has no server to ask and must answer false for each number,
    // the connected 1 included.
    TServerLinkNotices withoutServer(b);
    for (const Case& c : cases) {
        EXPECT_EQ(notices.WorkstationConnected(c.wsid), c.connected) << c.name;
        EXPECT_FALSE(withoutServer.WorkstationConnected(c.wsid)) << c.name;
    }
    // Asking about a workstation is a pure question and sends nothing to the clients.
    EXPECT_TRUE(b.calls.empty());
}

// The owner and number a state record carries; -2 when it does not read.
std::pair<int, int> OwnerAndNumber(const std::optional<std::string>& record)
{
    // Covers a window that gave no answer at all; bytes that do not decode end in the same pair
    // further down.
    if (!record)
        return {-2, -2};
    const auto rec =
        pumps::PumpStateRecFromBytes(reinterpret_cast<const std::uint8_t*>(record->data()), record->size());
    if (!rec)
        return {-2, -2};
    // The owner here may be -1 for a free pump, which is why -2 was taken for a record that could
    // not be read: the two must stay distinguishable.
    return {rec->head.status.owner, rec->head.number};
}

// Pump states and captures as the main workstation answers them for others. The cases share one
// station and run in order, each starting from the owner the one before it left, so they cannot be
// reordered or run singly.
TEST(StationLinkHost, PumpsOfTheMainWorkstation)
{
    pumps::testing::Station station;
    station.Simple();
    station.Pump(2, 1, 2);  // no controller: not answered
    pumps::testing::RecordingDriver driver{nullptr, ""};
    // Only pump 1 gets a controller; pump 2 exists without one, to show that such a pump is
    // treated like a missing one.
    station.fc.pumps.Items()[0]->SetController(driver.Make(1));
    TMainLinkWindow window({}, &station.fc);

    using Step = std::function<std::optional<std::string>(TMainLinkWindow&)>;
    struct Case {
        const char* what;
        Step step;
        std::pair<int, int> answer;  // owner and number of the record
        int owner;                   // of pump 1 afterwards
    } cases[] = {
        {"state", [](TMainLinkWindow& w) { return w.PumpState(1); }, {-1, 1}, -1},
        {"no controller", [](TMainLinkWindow& w) { return w.PumpState(2); }, {-2, -2}, -1},
        {"no such pump", [](TMainLinkWindow& w) { return w.PumpState(9); }, {-2, -2}, -1},
        {"captured", [](TMainLinkWindow& w) { return w.CapturePump(3, 1); }, {3, 1}, 3},
        // The other workstation reads from the answer that 3 holds it.
        {"held elsewhere", [](TMainLinkWindow& w) { return w.CapturePump(4, 1); }, {3, 1}, 3},
        {"released by another",
         [](TMainLinkWindow& w) {
             // Workstation 4 does not hold the pump, so this release must leave it with 3, as the
             // state read right after shows.
             w.ReleasePumpCapture(4, 1);
             return w.PumpState(1);
         },
         {3, 1}, 3},
        {"a gone workstation's released",
         [](TMainLinkWindow& w) {
             // 4 holds nothing and its release changes nothing; the next call, for 3, is the one
             // that frees the pump.
             w.ReleaseCaptures(4);
             w.ReleaseCaptures(3);
             return w.PumpState(1);
         },
         {-1, 1}, -1},
        {"captured again", [](TMainLinkWindow& w) { return w.CapturePump(4, 1); }, {4, 1}, 4},
        {"released by its holder",
         [](TMainLinkWindow& w) {
             // The same call that had no effect for a stranger above now frees the pump, because 4
             // is its holder.
             w.ReleasePumpCapture(4, 1);
             return w.PumpState(1);
         },
         {-1, 1}, -1},
        {"capture of a pump without a controller", [](TMainLinkWindow& w) { return w.CapturePump(4, 2); },
         {-2, -2}, -1},
    };
    for (const Case& c : cases) {
        // The step runs here, so the owner checked on the next line is the one after the step. The
        // answer and the controller are compared separately, since a refused capture must show the
        // real holder in both.
        EXPECT_EQ(OwnerAndNumber(c.step(window)), c.answer) << c.what;
        EXPECT_EQ(station.fc.pumps.Items()[0]->Controller()->Owner(), c.owner) << c.what;
    }
    // Of the two pumps only the one with a controller gives a record; the other is left out and
    // has no empty record in its place.
    const std::vector<std::string> records = window.PumpStateRecords();
    // An assertion, because the first record is read next.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(OwnerAndNumber(records[0]), std::make_pair(-1, 1));
    // Without a forecourt nothing is answered.
    TMainLinkWindow none({}, nullptr);
    EXPECT_FALSE(none.PumpState(1));
    EXPECT_TRUE(none.PumpStateRecords().empty());
}

// Captures and releases of a tank sent as raw requests, with the lock owner read from the tank
// afterwards. As with the pumps, the steps build on each other: 2 takes the tank, 3 fails to, 2 is
// released as gone, then 3 takes it and lets it go.
TEST(StationLinkHost, TanksCapturedForAWorkstation)
{
    pumps::testing::Station station;
    // The forecourt is set up as the main workstation, number 0, so that the captures are decided
    // here.
    station.fc.site.mainComputer = true;
    station.fc.site.wsid = 0;
    station.Product(1);
    pumps::TTank* tank = station.Tank(1, 1);
    TMainLinkWindow window({}, &station.fc);
    // The window's exchange: kind, tank, 1 capture or 0 release.
    auto exchange = [&window](std::uint8_t wsid, std::uint8_t tankNo, std::uint8_t capture) {
        // Built from three single characters and not from a C string, since the last byte is 0 for
        // a release and would otherwise end the text early.
        const std::string request{static_cast<char>(core::arControlTankCapture), static_cast<char>(tankNo),
                                  static_cast<char>(capture)};
        const std::string answer = window.DataExchange(wsid, request);
        // Anything but a one-byte answer becomes -1, which none of the cases expects, so an empty
        // or longer answer fails the comparison.
        return answer.size() == 1 ? answer[0] : -1;
    };
    struct Case {
        const char* what;
        // A step returns the answer byte. Releasing by a workstation that does not hold the tank
        // answers 1 although the owner stays 2, so the answer alone does not tell that the tank
        // became free; the owner column does.
        std::function<int()> step;
        int answer;
        std::int32_t owner;  // of tank 1 afterwards
    } cases[] = {
        {"captured", [&] { return exchange(2, 1, 1); }, 1, 2},
        {"held by another", [&] { return exchange(3, 1, 1); }, 0, 2},
        {"released by another", [&] { return exchange(3, 1, 0); }, 1, 2},
        {"no such tank", [&] { return exchange(2, 7, 1); }, 0, 2},
        {"a gone workstation's released",
         [&] {
             // This call gives no answer, so the step returns 1 itself to fit the table; the owner
             // going back to -1 is what the case checks.
             window.ReleaseCaptures(2);
             return 1;
         },
         1, -1},
        {"captured again", [&] { return exchange(3, 1, 1); }, 1, 3},
        {"released by its holder", [&] { return exchange(3, 1, 0); }, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.step(), c.answer) << c.what;
        EXPECT_EQ(tank->LockOwner(), c.owner) << c.what;
    }
}

// Makes a start request by encoding a filled record and then writing the first two bytes over it,
// the second being the pump number. The owner and the dose are free to be wrong, which the cases
// below use.
std::string StartRecord(std::uint8_t pump, std::int32_t owner, std::int32_t ml)
{
    pumps::PumpRequestRec rec;
    rec.code = pumps::prStart;
    rec.owner = owner;
    // The dose is in millilitres and may be negative here, so that a refusal can be provoked.
    rec.doseVolume = ml;
    rec.doseLimited = true;
    const auto bytes = pumps::PumpRequestRecBytes(rec);
    std::string out(bytes.begin(), bytes.end());
    out[0] = 1;
    out[1] = static_cast<char>(pump);
    return out;
}

// Makes a request of an exact length with zeros after the code, to try records that end before the
// value their code needs. The size must be at least 2, because the first two bytes are written
// without a check.
std::string Short(std::uint8_t code, std::size_t size)
{
    std::string out(size, '\0');
    out[0] = 1;
    out[1] = 1;
    // With a size of 2 there is no third byte, so the code is left out and the record has none to
    // read.
    if (size > 2)
        out[2] = static_cast<char>(code);
    return out;
}

// Each record comes in as a request of workstation 3, and a case gives both whether it was
// accepted and what the controller shows after one poll. A refused request must leave state and
// owner as they were, which the refused rows repeat in their last two columns.
TEST(StationLinkHost, RequestsOfAWorkstationRunOnTheMainController)
{
    using namespace pumps;
    struct Case {
        const char* what;
        std::uint8_t from;
        // Who holds the pump before the request comes. In the first case it is free and the
        // accepted start leaves it with 3; held by 5, the same start is refused.
        std::int32_t holder;  // -1 free
        std::string record;
        bool run;
        // Stop and pause both lead from output to psStopping, so the state alone does not tell
        // these two requests apart.
        std::uint8_t state;  // after one poll step
        std::int32_t owner;  // after one poll step
    } cases[] = {
        {"start for the requesting workstation", psIdle, -1, StartRecord(1, 3, 2000), true, psStarting, 3},
        {"start names another owner", psIdle, 3, StartRecord(1, 9, 2000), true, psStarting, 3},
        {"start of a pump another holds", psIdle, 5, StartRecord(1, 3, 2000), false, psIdle, 5},
        {"start cut short", psIdle, 3, StartRecord(1, 3, 2000).substr(0, 12), false, psIdle, 3},
        {"start of a negative dose", psIdle, 3, StartRecord(1, 3, -5), false, psIdle, 3},
        {"stop in output", psOutput, 3, Short(prStop, 3), true, psStopping, 3},
        {"pause in output", psOutput, 3, Short(prPause, 3), true, psStopping, 3},
        {"resume from paused", psPaused, 3, Short(prResume, 3), true, psResuming, 3},
        {"restart without its volume", psStopped, 3, Short(prReStart, 6), false, psStopped, 3},
        {"counter without its value", psIdle, 3, Short(prSetCounter, 10), false, psIdle, 3},
        {"no request code", psIdle, 3, Short(prStop, 2), false, psIdle, 3},
        {"a price stays on its workstation", psIdle, 3, Short(prSetPrice, 29), false, psIdle, 3},
        {"a disable stays on its workstation", psIdle, 3, Short(prDisable, 3), false, psIdle, 3},
        {"unknown code", psIdle, 3, Short(200, 3), false, psIdle, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pumps::testing::RecordingDriver d(nullptr, "");
        pumps::testing::RecordingController* p = d.Make(1);
        // The state is set before the capture and the request, since the same code may be accepted
        // in one state and not in another.
        p->SetState(c.from);
        // A free pump is not captured at all; an assertion guards the others, as a case with the
        // wrong holder would prove nothing.
        if (c.holder != -1) {
            ASSERT_TRUE(p->Capture(c.holder));
        }
        // The number passed here is the requester's and counts for more than the one in the
        // record: the second case names 9 in the record and the pump still belongs to 3
        // afterwards.
        EXPECT_EQ(RunLinkPumpRequest(*p, 3, c.record), c.run);
        // An accepted request shows in the state only after the controller has been polled, so the
        // poll comes before the status is read. It is done for refused requests too, to catch one
        // that was queued in spite of the refusal.
        p->Poll();
        PumpStatus status;
        EXPECT_EQ(p->GetStatus(status), c.state);
        EXPECT_EQ(p->Owner(), c.owner);
    }
}

// The secondary workstation's side of the link, writing down what reaches it as lines of text. The
// lines are guarded by a mutex because they may be added on one thread while the test asks for
// them on another.
class SecondaryWindow : public IClientLinkHandlers {
public:
    // Not owned, and may stay null; then a new line wakes nobody and the test has to find it by
    // asking again.
    rtl::UiDispatcher* wake = nullptr;
    void Notification(std::uint32_t r) override { Add("notify " + std::to_string(r)); }
    void LockWorkstation(const std::string& text) override { Add("lock " + text); }
    void UnlockWorkstation() override { Add("unlock"); }
    std::string DataExchange(const std::string& request) override
    {
        // The first byte is taken as unsigned, so a code above 127 does not come out negative; -1
        // is left for an empty request.
        Add("exchange " + std::to_string(request.empty() ? -1 : static_cast<unsigned char>(request[0])));
        return {};
    }
    void DataFromPeer(const std::string& payload) override
    {
        std::string line = "data";
        // Writes every byte as a decimal number, the code first, so the bytes 9 4 would read as
        // "data 9 4". The unsigned loop variable keeps bytes above 127 positive.
        for (unsigned char b : payload)
            line += " " + std::to_string(b);
        Add(line);
    }
    bool Has(const std::string& s)
    {
        std::lock_guard<std::mutex> g(m_);
        return std::find(lines_.begin(), lines_.end(), s) != lines_.end();
    }
    // Gives the number of lines when the text is not there, so a missing line seems to come after
    // all others. A comparison of two positions means something only once both lines are known to
    // be present.
    std::ptrdiff_t IndexOf(const std::string& s)
    {
        std::lock_guard<std::mutex> g(m_);
        return std::find(lines_.begin(), lines_.end(), s) - lines_.begin();
    }
    std::ptrdiff_t Count(const std::string& s)
    {
        std::lock_guard<std::mutex> g(m_);
        return std::count(lines_.begin(), lines_.end(), s);
    }
    // For a test that runs several connections one after another: lines left from the first would
    // satisfy a wait meant for the second.
    void Clear()
    {
        std::lock_guard<std::mutex> g(m_);
        lines_.clear();
    }

private:
    // Every handler above ends here. The inner block gives the lock back before the wake, so the
    // thread that wakes can take it in Has at once.
    void Add(std::string s)
    {
        {
            std::lock_guard<std::mutex> g(m_);
            lines_.push_back(std::move(s));
        }
        if (wake) wake->Wake();
    }
    std::mutex m_;
    std::vector<std::string> lines_;
};

// Serves the dispatcher on the calling thread until the condition holds. Calls that need the main
// thread can run only while somebody serves it, so a plain blocking wait in its place could hold
// up the very thing it waits for.
bool Pump(rtl::UiDispatcher& d, const std::function<bool()>& done)
{
    // The number of rounds is limited, so a message that does not come makes the caller's
    // assertion fail and does not hang the run.
    for (int i = 0; i < 1000; ++i)
        if (d.WaitUntil(done, 20)) return true;
    return false;
}

TEST(StationLinkHost, NoticesReachASecondaryAndAreTakenBackAtTheStop)
{
    // Server and client are given the same 32-byte key.
    const std::string key(32, 'K');
    rtl::HeadlessDispatcher dispatcher;
    SecondaryWindow secondary;
    secondary.wake = &dispatcher;
    // Declared before the host, so it is destroyed after it: the server's AnswerPort reads through
    // this pointer. It stays empty until the server's port is known.
    std::unique_ptr<TRudClient> client;

    TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = key;
    s.Workstations = {{1, "POS1", 0}};
    // Captures the pointer by reference and looks at it only when called. The client has to exist
    // by then, which holds because the server first asks once a client has connected.
    s.AnswerPort = [&client](std::uint8_t, std::uint8_t) { return client->AnswerPort(); };
    s.Now = [] { return 45000.0; };
    TStationLinkHost host(s, {}, dispatcher);
    TStationNotices notices;
    data::TEventLogServices log;
    // No port was set above, so the one the server listens on is known only from this result and
    // is handed to the client below.
    const std::uint16_t port = host.Start(notices, log);
    ASSERT_TRUE(host.Running());
    // Start fills two seams, the event log's server pointer and the link of the notices; both are
    // checked here and again after the stop.
    EXPECT_EQ(log.linkServer, &host.Server());
    EXPECT_TRUE(notices.Link().ServerRunning());

    TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = port;
    c.AnswerBindAddress = "127.0.0.1";
    c.Key = key;
    client = std::make_unique<TRudClient>(c, secondary, dispatcher);
    // The connection is made on a thread of its own, while this thread goes on serving the
    // dispatcher that the server side shares.
    auto connected = std::async(std::launch::async, [&] {
        const auto wsid = client->ConnectToMainComputer();
        // Cuts the wait short. The future becomes ready only when this function has returned, a
        // moment after the wake, which the repeated waits in Pump cover.
        dispatcher.Wake();
        return wsid;
    });
    ASSERT_TRUE(Pump(dispatcher, [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // Fetching the result also brings out an exception thrown on the other thread; 0 would mean
    // that no workstation number was given.
    EXPECT_NE(connected.get(), 0);
    // The client says it is ready; the back-connection follows.
    client->NotifyReady();
    // Notices can reach the client only when the server counts it as connected, so sending waits
    // for this.
    ASSERT_TRUE(Pump(dispatcher, [&] { return host.Server().IsWorkstationConnected(client->Wsid()); }));

    notices.Link().PricesUpdated();
    ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has("notify " + std::to_string(core::arUpdatePrices)); }));
    // With 0 as the second argument the client gets just two bytes, the code and pump 4.
    notices.Link().TankSwitchedToClients(4, 0);
    ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has("data " + std::to_string(core::arTankSwitched) + " 4"); }));

    // Stop has to undo what Start filled, or the data module and the event log would go on using a
    // server that no longer runs.
    host.Stop();
    EXPECT_FALSE(host.Running());
    EXPECT_EQ(log.linkServer, nullptr);
    EXPECT_EQ(notices.link, nullptr);
    // Nobody is told any more, and nothing is sent into the stopped server.
    EXPECT_FALSE(notices.Link().ServerRunning());
    // A second stop must be harmless, since the destructor of the host comes after an explicit one
    // as well.
    host.Stop();
    // Let go after the stop, when the server no longer asks for the client's answer port.
    client.reset();
}

TEST(StationLinkHost, CallsQueuedBeforeTheEndFindTheWindow)
{
    // A client that leaves just before the program ends leaves the
    // window's calls in the dispatcher's queue; they run after the host is
    // gone.
    const std::string key(32, 'K');
    // Declared ahead of the host so that it outlives it; the calls left in its queue are run by
    // hand at the end.
    rtl::HeadlessDispatcher dispatcher;
    SecondaryWindow secondary;
    std::unique_ptr<TRudClient> client;
    TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = key;
    s.Workstations = {{1, "POS1", 0}};
    s.AnswerPort = [&client](std::uint8_t, std::uint8_t) { return client->AnswerPort(); };
    // Held by pointer, so it can be destroyed in the middle of the test while the dispatcher
    // stays.
    auto host = std::make_unique<TStationLinkHost>(s, TNetworkHandlerPorts{}, dispatcher);
    TStationNotices notices;
    data::TEventLogServices log;
    TRudClientSettings c;
    c.Host = "127.0.0.1";
    c.ServerPort = host->Start(notices, log);
    c.AnswerBindAddress = "127.0.0.1";
    c.Key = key;
    client = std::make_unique<TRudClient>(c, secondary, dispatcher);
    // Made on the test's own thread with nobody serving the dispatcher, unlike in the test before.
    // The result is not looked at; the wait for the workstation below shows that it worked.
    client->ConnectToMainComputer();
    client->NotifyReady();
    ASSERT_TRUE(Pump(dispatcher, [&] { return host->Server().IsWorkstationConnected(client->Wsid()); }));
    client->Disconnect();
    // Used only in the loop below, before the host is destroyed.
    TStationLinkHost* const raw = host.get();
    // Waits without serving the queue, so the window's calls stay in it.
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; ++i) {
        gone = !raw->Server().IsWorkstationConnected(1);
        if (!gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Without this the host might be destroyed while the client still counts as connected, and the
    // queue would not hold the calls the test is about.
    ASSERT_TRUE(gone);
    // The order of these lines is the test: first the host goes, then the queued calls run, and
    // only then the client. No expectation follows, because what is checked is that the calls run
    // through with the host gone.
    host.reset();
    dispatcher.ProcessPending();
    client.reset();
}

// Someone else may put an object of their own into a seam while the server runs. Stop may
// therefore empty a seam only if it still points to what the host put there.
TEST(StationLinkHost, StopLeavesSeamsOthersFilled)
{
    rtl::HeadlessDispatcher dispatcher;
    TRudServerSettings s;
    s.BindAddress = "127.0.0.1";
    s.Key = std::string(32, 'K');
    TStationLinkHost host(s, {}, dispatcher);
    TStationNotices notices;
    data::TEventLogServices log;
    host.Start(notices, log);
    IStationLinkNotices other;
    class OtherServer : public data::IStationLinkServer {
        void SendDataFromPeer(const void*, std::size_t, std::uint8_t) override {}
    } otherServer;
    // Replaced after Start and before Stop, so at the stop neither seam holds the host's own
    // object.
    notices.link = &other;
    log.linkServer = &otherServer;
    host.Stop();
    EXPECT_EQ(notices.link, &other);
    EXPECT_EQ(log.linkServer, &otherServer);
}

// The station shift's close on the main workstation, with its link server
// running and a secondary workstation's link client connected over
// loopback: refused while that secondary has its own shift open; a
// secondary that is away has its open shift closed with the station's.
class StationShiftAndTheLink : public station::testing::ServicesFixture {
protected:
    // Adds POS1 to the station before the services use it, with an open shift of its own. Its
    // Relay row takes the shift number from the main workstation's row, so both belong to the same
    // station shift.
    void PrepareStation(db::TSqliteDeskConnection& c) override
    {
        c.Exec("INSERT INTO \"Wkst\" (\"WSID\", \"ComputerName\", \"TradeObjType\") VALUES (1, 'POS1', 0)", {});
        c.Exec("INSERT INTO \"Relay\" (\"RelayID\", \"WSID\", \"InProgress\", \"Closing\") "
               "SELECT \"RelayID\", 1, 1, 0 FROM \"Relay\" WHERE \"WSID\" = 0",
               {});
    }
    // Reads the flag from the table and not from the data module, so the tests see what was really
    // stored. A workstation without a row counts as not in progress.
    bool InProgress(int wsid)
    {
        const db::TDeskRows r =
            connection->Query("SELECT \"InProgress\" FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(wsid)});
        return !r.Rows.empty() && rtl::VarToInt(r.Rows[0][0]) != 0;
    }
    // The secondary's shift, open in the station shift of now or closed.
    void SecondaryShift(bool open)
    {
        // Takes the shift number from the main workstation's row each time, since that may have
        // changed after a close and the row would otherwise stay with an earlier shift.
        connection->Exec("UPDATE \"Relay\" SET \"InProgress\" = ?, \"RelayID\" = (SELECT \"RelayID\" FROM \"Relay\" "
                         "WHERE \"WSID\" = 0) WHERE \"WSID\" = 1",
                         {rtl::Variant(open ? 1 : 0)});
    }
    // The station's shift open, its register through with the opening.
    void OpenShift()
    {
        // Does nothing when a shift is already open, so a loop can call it before each step,
        // whether the step before closed the shift or was refused.
        if (!data->IsRelayInProgress()) {
            data->OpenRelay();
            SettleRegister();
        }
        // A failed assertion leaves only this function, so callers look at HasFatalFailure before
        // going on.
        ASSERT_TRUE(data->IsRelayInProgress()) << boxes.Texts();
    }
    // The main workstation's server, POS1 its one client.
    TRudServerSettings ServerSettings()
    {
        // The wake has to be set before a client exists, as its handlers may be called from then
        // on.
        secondary.wake = &dispatcher;
        TRudServerSettings s;
        s.BindAddress = "127.0.0.1";
        s.Key = key;
        s.Workstations = {{1, "POS1", 0}};
        // Reads the fixture's client when the server asks for it, so these settings can be made
        // before ConnectPos1 creates the client.
        s.AnswerPort = [this](std::uint8_t, std::uint8_t) { return client->AnswerPort(); };
        return s;
    }
    // POS1 connected to the server on that port, its pushes taken.
    void ConnectPos1(TStationLinkHost& host, std::uint16_t port)
    {
        // Sets workstation number 1 explicitly and expects the server to give the same one back,
        // as the tests refer to the secondary by that number.
        TRudClientSettings c;
        c.Host = "127.0.0.1";
        c.ServerPort = port;
        c.AnswerBindAddress = "127.0.0.1";
        c.Key = key;
        c.Wsid = 1;
        client = std::make_unique<TRudClient>(c, secondary, dispatcher);
        auto connected = std::async(std::launch::async, [&] {
            const auto wsid = client->ConnectToMainComputer();
            dispatcher.Wake();
            return wsid;
        });
        ASSERT_TRUE(
            Pump(dispatcher, [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        ASSERT_EQ(connected.get(), 1);
        client->NotifyReady();
        // Returning earlier would let a test send a notice before the back-connection is there to
        // carry it.
        ASSERT_TRUE(Pump(dispatcher, [&] { return host.Server().IsWorkstationConnected(1); }));
    }
    // A call of POS1's client, made as its workstation makes it: on a
    // thread of its own while this (the main workstation's) main thread
    // serves.
    void OnPos1(const std::function<void()>& call)
    {
        // The references captured here stay valid because the function does not return before the
        // call has ended: the future of std::async waits for it even if the assertion fails.
        auto done = std::async(std::launch::async, [&] {
            call();
            dispatcher.Wake();
        });
        ASSERT_TRUE(
            Pump(dispatcher, [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        // Passes on an exception thrown by the call, which would otherwise be lost with the other
        // thread.
        done.get();
    }
    // The members below outlive a host made inside a test, so the server can still reach the
    // client while it is being stopped. The window is declared before the client, which refers to
    // it, and so is destroyed after it.
    const std::string key = std::string(32, 'K');
    SecondaryWindow secondary;
    std::unique_ptr<TRudClient> client;
};

// The steps run on one station and one server. The one with the secondary away comes last, because
// the client is dropped there and not connected again.
TEST_F(StationShiftAndTheLink, TheStationShiftWaitsForTheConnectedSecondarysShift)
{
    TStationLinkHost host(ServerSettings(), {}, dispatcher, &data->Forecourt());
    ConnectPos1(host, host.Start(data->Notices(), services->EventLog().Services()));
    if (HasFatalFailure()) return;

    const std::string refusal = "Смены должны быть закрыты на всех дополнительных местах";
    struct Step {
        const char* name;
        bool connected;
        bool secondaryShiftOpen;
        bool closes;
    } steps[] = {
        {"connected with its shift open: refused, nothing changes", true, true, false},
        {"connected with its shift closed", true, false, true},
        {"away with its shift open: closed with the station's", false, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        OpenShift();
        if (HasFatalFailure()) return;
        // The server must have noticed the departure before the close is tried; until then the
        // secondary would still count as connected and its open shift would block it.
        if (!step.connected && client) {
            client->Disconnect();
            client.reset();
            ASSERT_TRUE(Pump(dispatcher, [&] { return !host.Server().IsWorkstationConnected(1); }));
        }
        SecondaryShift(step.secondaryShiftOpen);
        // Opening the shift may have shown boxes of its own, and only those of the close are to be
        // searched for the refusal.
        boxes.Clear();
        if (step.closes) {
            data->CloseRelay();
            SettleRegister();
        } else {
            // The refusal reaches the caller as EAbort, with the reason shown in a box before.
            EXPECT_THROW(data->CloseRelay(), rtl::EAbort);
        }
        // Ties the text to the outcome in both directions: it must be there when the close is
        // refused and absent when it goes through.
        EXPECT_EQ(boxes.Texts().find(refusal) != std::string::npos, !step.closes) << boxes.Texts();
        EXPECT_EQ(data->IsRelayInProgress(), !step.closes);
        EXPECT_EQ(InProgress(0), !step.closes);
        // Works out as true in the first step alone. In the second the secondary's shift was
        // closed beforehand, and in the third it was open and the station's close has ended it.
        EXPECT_EQ(InProgress(1), step.secondaryShiftOpen && !step.closes);
        EXPECT_EQ(data->GetRelayState(), step.closes ? kRelayClosed : kRelayOpen);
    }
    host.Stop();
}

// A tank's calibration point falling due on the main workstation, and
// taken: its data module tells POS1 through the running server, a
// message each, the tank and the flag.
TEST_F(StationShiftAndTheLink, ATanksCalibrationFlagReachesTheSecondary)
{
    TStationLinkHost host(ServerSettings(), {}, dispatcher, &data->Forecourt());
    ConnectPos1(host, host.Start(data->Notices(), services->EventLog().Services()));
    if (HasFatalFailure()) return;
    // The part both messages share: the code and tank 1. The flag follows as the last byte, so the
    // due notice ends in 1 and the one for the point taken in 0.
    const std::string message = "data " + std::to_string(core::arCollectingGradData) + " 1 ";
    data->NotifyTankCalibrationDue(1, 1);
    ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has(message + "1"); }));
    data->NotifyTankCalibrationDue(1, 0);
    ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has(message + "0"); }));
    // Both lines have been waited for, so these are real positions and not the end of the list.
    EXPECT_EQ(secondary.IndexOf(message + "1") < secondary.IndexOf(message + "0"), true) << "in their order";
    host.Stop();
}

// A code read while another program is in front goes from the main
// workstation to the link's clients on its own computer, such as the
// warehouse program there; a client on another computer never gets it.
TEST_F(StationShiftAndTheLink, ACodeReadInTheBackgroundGoesToTheProgramsOnThisComputer)
{
    const std::string code = "4600000000001";
    // The line expected at the client, built once by a function called on the spot: the code, a
    // zero byte, then the barcode encoded as a stream string, each byte in decimal as
    // SecondaryWindow writes it.
    const std::string deviceData = [&] {
        std::string line = "data " + std::to_string(core::arDeviceData) + " 0";
        for (unsigned char b : core::EncodeStreamString(code)) line += " " + std::to_string(b);
        return line;
    }();
    const struct {
        const char* name;
        // Written in small letters here and in capitals in the server's settings, so the match of
        // the two names must not depend on case.
        const char* clientComputer;
        bool received;
    } cases[] = {
        {"a client on this computer", "mainpc", true},
        {"a client on another computer", "POS1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRudServerSettings settings = ServerSettings();
        settings.ComputerName = "MAINPC";
        // Takes the place of the list ServerSettings made, giving POS1's row the computer name of
        // the case and another type.
        settings.Workstations = {{1, c.clientComputer, kWkstLocalStore}};
        TStationLinkHost host(settings, {}, dispatcher, &data->Forecourt());
        ConnectPos1(host, host.Start(data->Notices(), services->EventLog().Services()));
        if (HasFatalFailure()) return;

        // The barcode services ask through a reference to this flag, so changing it between two
        // codes is enough to move the program to the background.
        bool inFront = true;
        TBarcodeServices barcodes;
        barcodes.appActive = [&inFront] { return inFront; };
        std::vector<std::string> routed;
        // Records what the workstation takes itself; what goes over the link is seen at the
        // secondary.
        barcodes.route = [&routed](const std::string& text) { routed.push_back(text); };
        // Called after appActive and route are filled and before the input is made from the
        // services, so the input gets all of them together.
        JoinBarcodeServices(barcodes, *services, nullptr, &host);
        TBarcodeInput input(barcodes);

        input.HandleBarcode(code);
        EXPECT_EQ(routed, std::vector<std::string>{code}) << "in front the workstation takes it itself";
        inFront = false;
        input.HandleBarcode(code);
        // A notice sent after the code arrives after it on the same
        // connection: once it is there, the code has come or never will.
        data->Notices().Link().TankSwitchedToClients(4, 0);
        ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has("data " + std::to_string(core::arTankSwitched) + " 4"); }));
        // Exactly one for the client on this computer, which also shows that the code read in
        // front was not sent over the link.
        EXPECT_EQ(secondary.Count(deviceData), c.received ? 1 : 0);
        EXPECT_EQ(routed.size(), 1u) << "in the background the workstation does not take it";
        host.Stop();
        client.reset();
        // Without this the pump notice of the first case would end the second one's wait at once,
        // before anything had arrived.
        secondary.Clear();
    }
}

// The intermediate shift report on the main workstation holds the
// connected secondary for as long as it runs, with the reason shown there.
TEST_F(StationShiftAndTheLink, TheShiftReportHoldsTheConnectedSecondary)
{
    TStationLinkHost host(ServerSettings(), {}, dispatcher, &data->Forecourt());
    ConnectPos1(host, host.Start(data->Notices(), services->EventLog().Services()));
    if (HasFatalFailure()) return;
    OpenShift();
    if (HasFatalFailure()) return;

    // The report ends the hold itself, so by the time this returns both the lock and the unlock
    // have been sent.
    data->ShowRelayReport();
    // Waiting for the unlock is enough, as the lock was sent earlier; the two checks below confirm
    // it came, and came first.
    ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has("unlock"); }));
    EXPECT_TRUE(secondary.Has("lock Просмотр сменного отчета"));
    EXPECT_LT(secondary.IndexOf("lock Просмотр сменного отчета"), secondary.IndexOf("unlock"));
    host.Stop();
}

// A report on POS1 asks the main workstation to store the shift's figures,
// which then has every client bring its final cash remainder up to date;
// POS1's own final cash remainder request goes to the others only.
TEST_F(StationShiftAndTheLink, ASecondarysReportBringsTheStationsFiguresUpToDate)
{
    // What a client's request sets off on the main workstation: the host calls these ports, which
    // here lead straight to the data module. They capture the fixture and must not be called after
    // it is gone.
    TNetworkHandlerPorts ports;
    ports.RefreshUserReports = [this] { data->RefreshUserReports(); };
    ports.SyncCashIncoming = [this] { data->SyncCashIncoming(); };
    TStationLinkHost host(ServerSettings(), ports, dispatcher, &data->Forecourt());
    ConnectPos1(host, host.Start(data->Notices(), services->EventLog().Services()));
    if (HasFatalFailure()) return;
    OpenShift();
    if (HasFatalFailure()) return;
    const std::string updateFinalCash = "exchange " + std::to_string(core::arUpdateFinalCashRemainder);
    // Counts the rows that still carry the mark -1, so the counters have all been stored when this
    // reaches 0.
    const auto storedCounters = [&] {
        return rtl::VarToInt(
            connection->Query("SELECT COUNT(*) FROM \"pumpstat\" WHERE \"FinalCounter\" = -1").Rows[0][0]);
    };
    // True once the main workstation's row has a remainder; it is set to NULL before the request
    // so that an older value cannot pass for a new one.
    const auto finalCashKept = [&] {
        return !connection->Query("SELECT 1 FROM \"Relay\" WHERE \"WSID\" = 0 AND \"FinalCashRemainder\" IS NOT NULL")
                    .Rows.empty();
    };

    connection->Exec("UPDATE \"pumpstat\" SET \"FinalCounter\" = -1");
    // With an empty table the count would be 0 from the start and the check after the request
    // would prove nothing.
    ASSERT_GT(storedCounters(), 0);
    OnPos1([&] { client->UpdateAllTables(); });
    EXPECT_EQ(storedCounters(), 0) << "the main workstation stored its pump counters";
    ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has(updateFinalCash); })) << "every client, POS1 too";

    // Clears what the first request may have stored, so the value found afterwards comes from the
    // second one.
    connection->Exec("UPDATE \"Relay\" SET \"FinalCashRemainder\" = NULL WHERE \"WSID\" = 0");
    OnPos1([&] { client->UpdateFinalCashRemainder(); });
    EXPECT_TRUE(finalCashKept()) << "the main workstation's own remainder";
    // The back-connection keeps its order: a broadcast to POS1 would have
    // come before this notice.
    host.Server().NotifyPricesUpdated();
    ASSERT_TRUE(Pump(dispatcher, [&] { return secondary.Has("notify " + std::to_string(core::arUpdatePrices)); }));
    // The one counted is the broadcast of the first request; a second would mean that POS1 was
    // sent its own request back.
    EXPECT_EQ(secondary.Count(updateFinalCash), 1) << "not back to the workstation that asked";
    host.Stop();
}

// The report statistics on each side of the link: the main workstation
// stores them and has the clients follow; a secondary asks the main
// workstation first and for the final cash remainder last.
TEST_F(StationShiftAndTheLink, TheReportStatisticsFollowTheWorkstationsSideOfTheLink)
{
    // Stands in for the link and lets each case choose which side it plays. It keeps only the
    // three calls that matter here, so the expected lists show their order as well.
    struct TRecordingLink : IStationLinkNotices {
        bool server = false;
        bool clientExists = false;
        std::vector<std::string> calls;
        bool ServerRunning() override { return server; }
        bool ClientExists() override { return clientExists; }
        void UpdateAllTablesOnMain() override { calls.push_back("all tables"); }
        void UpdateFinalCashRemainderOnMain() override { calls.push_back("final cash"); }
        void FinalCashRemainderToClients() override { calls.push_back("final cash to clients"); }
    };
    struct Case {
        const char* name;
        bool main, server, client;
        std::vector<std::string> calls;
        // Whether this workstation writes the pump counters itself; a secondary does not, even
        // when it has no link to ask through.
        bool stores;
    } cases[] = {
        {"the main workstation with its server", true, true, false, {"final cash to clients"}, true},
        {"the main workstation alone", true, false, false, {}, true},
        {"a secondary with its client", false, false, true, {"all tables", "final cash"}, false},
        {"a secondary without a link", false, false, false, {}, false},
    };
    // The flag and the link belong to the fixture's data module and are put back at the end. The
    // link above all, since each case sets it to an object that lives only for one turn of the
    // loop.
    const bool wasMain = data->Forecourt().site.mainComputer;
    IStationLinkNotices* const wasLink = data->Notices().link;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRecordingLink link;
        link.server = c.server;
        link.clientExists = c.client;
        data->Notices().link = &link;
        data->Forecourt().site.mainComputer = c.main;
        // Marked again in every case, as one that stores would otherwise leave nothing for the
        // next to be measured by.
        connection->Exec("UPDATE \"pumpstat\" SET \"FinalCounter\" = -1");
        data->RefreshUserReports();
        EXPECT_EQ(link.calls, c.calls);
        // No row with the mark left means the counters were stored; for a secondary the mark must
        // still be there.
        EXPECT_EQ(connection->Query("SELECT 1 FROM \"pumpstat\" WHERE \"FinalCounter\" = -1").Rows.empty(), c.stores);
    }
    data->Forecourt().site.mainComputer = wasMain;
    data->Notices().link = wasLink;
}

}  // namespace

namespace {

class InfoBroadcastOfTheStation : public station::testing::ServicesFixture {};

// The display systems are told that nothing can be sold while no shift is
// open and while the shift report holds the workstations.
TEST_F(InfoBroadcastOfTheStation, NoSaleFollowsTheShiftAndTheShiftReport)
{
    // The buffer is addressed by one-byte point numbers, so the identifiers of the forecourt's
    // points are narrowed to that.
    std::vector<std::uint8_t> points;
    for (pumps::TFuelingPoint* fp : data->Forecourt().fuelingPoints.Items())
        points.push_back(static_cast<std::uint8_t>(fp->ID()));
    // Without a point there would be no entry whose flag could be looked at.
    ASSERT_FALSE(points.empty());
    TInfoBroadcast buffer(points);
    TInfoBroadcastFeed feed(buffer, data->Forecourt());
    // Polls the feed first and then reads the flag of every point. The two results can agree only
    // if all entries have it or none does, so a flag set on part of them is reported as a failure.
    auto noSaleShown = [&] {
        feed.Poll(InfoBroadcastNoSale(*data), 600);
        bool all = true, any = false;
        for (std::uint8_t p : points) {
            const bool flag = (buffer.Entry(p).Flags & kInfoNoSale) != 0;
            all = all && flag;
            any = any || flag;
        }
        EXPECT_EQ(all, any) << "every entry carries the same flag";
        return all;
    };
    ASSERT_TRUE(data->Forecourt().site.shiftOpen);
    EXPECT_FALSE(noSaleShown()) << "a shift open, no report";
    {
        // The run lasts as long as this object, so the end of the block is the end of the report
        // and the flag must then go out by itself.
        const TData::TShiftReportRun report(*data);
        EXPECT_TRUE(noSaleShown()) << "the shift report runs";
    }
    EXPECT_FALSE(noSaleShown()) << "the report made";
    // Sets the site's flag directly, without closing a shift, since only the effect on the
    // broadcast is checked.
    data->Forecourt().site.shiftOpen = false;
    EXPECT_TRUE(noSaleShown()) << "no shift";
}

}  // namespace

namespace {

// The computers the main workstation names when it starts answering
// discovery, and the box a row without a computer name brings.
TEST(StationLinkHost, DiscoveryNamesTheWorkstationsOfTheTable)
{
    const std::string dir = os::testing::FreshTestFolder("station_link_host_discovery");
    db::TSqliteDeskConnection db(dir + "/wkst.sqlite");
    db.Exec("CREATE TABLE \"Wkst\" (\"WSID\" INTEGER, \"ComputerName\" TEXT, \"TradeObjType\" INTEGER)", {});
    // Covers a name with blanks around it, an empty one, one of blanks only and names in small
    // letters. Rows 2 and 4 have nothing left once trimmed and are the ones to bring a box.
    for (const char* row : {"(1, ' pos1 ', 1)", "(2, '', 0)", "(3, 'Shop', 3)", "(4, '   ', 0)", "(5, 'pos5', 0)"})
        db.Exec(std::string("INSERT INTO \"Wkst\" VALUES ") + row, {});
    std::vector<std::string> boxes;
    const std::vector<TDiscoveryWorkstation> list =
        DiscoveryWorkstations(ReadWorkstations(db), [&](const std::string& text) { boxes.push_back(text); });
    struct Expected {
        const char* name;
        int wsid, type;
    } expected[] = {{"POS1", 1, 0}, {"SHOP", 3, 3}, {"POS5", 5, 0}};
    // An assertion, because the loop indexes the expected rows by the length of the list.
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Names come out trimmed and in capitals: ' pos1 ' becomes POS1 and 'Shop' becomes SHOP.
        // The order of the table is kept and the nameless rows leave no gap.
        EXPECT_EQ(list[i].Name, expected[i].name);
        EXPECT_EQ(list[i].Wsid, expected[i].wsid) << expected[i].name;
        EXPECT_EQ(list[i].Type, expected[i].type) << expected[i].name << ": type 1 counts as 0";
    }
    EXPECT_EQ(boxes, std::vector<std::string>(2, kWorkstationWithoutNameText)) << "one box for each nameless row";
    // Each computer is written with its number and type, so POS1 shows 1/0 although the table gave
    // it type 1. An empty list leaves the bare sentence with no blank at its end.
    EXPECT_EQ(DiscoveryStartedText(list),
              "Запущен сервер входящих соединений для компьютеров POS1 (1/0) SHOP (3/3) POS5 (5/0)");
    EXPECT_EQ(DiscoveryStartedText({}), "Запущен сервер входящих соединений для компьютеров");
}

}  // namespace

namespace {

// The main window's views as a secondary workstation's choices reach them.
class RecordingPumpViews final : public ILinkPumpViews {
public:
    std::set<std::int32_t> points;  // those with a view
    std::vector<std::string> calls;
    // Answering false means the point has no view and the caller has to act itself. Nothing is
    // recorded then, so the list holds only choices a view accepted.
    bool SelectPumpByNo(std::int32_t point, std::int32_t pump, bool byOperator) override
    {
        if (!points.count(point))
            return false;
        calls.push_back("select " + std::to_string(point) + "/" + std::to_string(pump) + (byOperator ? " operator" : ""));
        return true;
    }
    bool CaptureByRemote(std::int32_t point, std::int32_t pump) override
    {
        if (!points.count(point))
            return false;
        calls.push_back("capture " + std::to_string(point) + "/" + std::to_string(pump));
        return true;
    }
};

// A selection goes to the view of the pump's point if there is one, and otherwise activates the
// pump directly. The steps run in order on one window.
TEST(StationLinkHost, ASecondaryChoosesAPumpThroughTheViewOfItsPoint)
{
    pumps::testing::Station station;
    station.Product(1);
    station.Tank(1, 1);
    station.fc.site.mainComputer = true;
    pumps::TPump* withView = station.Pump(1, 1, 1);
    pumps::TPump* withoutView = station.Pump(2, 1, 2);
    pumps::testing::FakeController first, second;
    first.status.state = second.status.state = pumps::psInactive;
    withView->SetController(&first);
    withoutView->SetController(&second);
    RecordingPumpViews views;
    views.points = {1};
    TMainLinkWindow window({}, &station.fc);
    // Counts how often the window reports changed pump states; a selection that finds no pump or a
    // held one must not add to it.
    int broadcasts = 0;
    window.pumpStatesChanged = [&] { ++broadcasts; };

    window.SelectPump(3, 1);
    EXPECT_FALSE(first.requests.empty()) << "before the window's views exist the pump is activated";
    EXPECT_EQ(broadcasts, 1);
    // Forgets the activation from before the views were set, so the check at the end sees only
    // requests made while a view was there.
    first.requests.clear();
    window.SetPumpViews(&views);

    struct Case {
        const char* what;
        // The first step passes 1 + 256 = 257: pump 1 with the operator's flag added as 256. The
        // plain 1 of the second step chooses the same pump without the flag.
        std::function<void()> step;
        // Holds everything recorded since the start and not just this step's part, as the recorder
        // is not cleared between steps. The broadcast count runs on in the same way, from the 1
        // reached before the table.
        std::vector<std::string> calls;
        int broadcasts;
        bool secondActivated;
    } cases[] = {
        {"the view chooses, by the operator's flag", [&] { window.SelectPump(3, 1 + 256); }, {"select 1/1 operator"}, 2,
         false},
        {"without the flag", [&] { window.SelectPump(3, 1); }, {"select 1/1 operator", "select 1/1"}, 3, false},
        {"a point without a view: the pump activated", [&] { window.SelectPump(3, 2); },
         {"select 1/1 operator", "select 1/1"}, 4, true},
        {"no such pump", [&] { window.SelectPump(3, 9); }, {"select 1/1 operator", "select 1/1"}, 4, true},
        {"held by another workstation",
         [&] {
             // The controller's own hold, as the main workstation's
             // controllers keep it.
             ASSERT_TRUE(first.TPumpController::Capture(4));
             // The pump is held by 4, so neither the selection nor the release by 3 may have an
             // effect: the calls stay as they were and the count stays at 4.
             window.SelectPump(3, 1);
             window.UnpinPump(3, 1);
         },
         {"select 1/1 operator", "select 1/1"}, 4, true},
        {"let go by its holder", [&] { window.UnpinPump(4, 1); },
         {"select 1/1 operator", "select 1/1", "capture 1/1"}, 4, true},
    };
    for (const Case& c : cases) {
        c.step();
        EXPECT_EQ(views.calls, c.calls) << c.what;
        EXPECT_EQ(broadcasts, c.broadcasts) << c.what;
        // Stays true from the third step on, since the second controller's requests are kept.
        EXPECT_EQ(!second.requests.empty(), c.secondActivated) << c.what;
    }
    EXPECT_TRUE(first.requests.empty()) << "the view's pump is the view's to activate";
    // The controllers are locals declared after the station and are destroyed before it, so the
    // pumps must let go of them first.
    withView->SetController(nullptr);
    withoutView->SetController(nullptr);
}

}  // namespace

namespace {

// A float of an entry at its offset, as the receivers read it.
float EntryFloat(const std::string& entry, std::size_t offset)
{
    // Copied bytewise because an offset such as 19 is not aligned for a float. The entry must hold
    // at least four bytes from the offset on, which the caller makes sure of by checking its size.
    float v = 0;
    std::memcpy(&v, entry.data() + offset, sizeof v);
    return v;
}

// The feed fills flag 8 and offset 19 from the job: a terminal order's sum
// paid on the terminal; an ordinary job on the same point afterwards clears
// both, so no display shows the earlier customer's sum.
TEST(InfoBroadcastFeed, ATerminalOrderCarriesItsPaidSumAtOffset19)
{
    // A product at price 50, so the dose of 10 litres used below is worth 500. The sums paid
    // differ from that on purpose, to tell the field at 19 from the one at 27.
    pumps::testing::Station station;
    station.Product(1, 50);
    station.Tank(1, 1);
    station.fc.site.mainComputer = true;
    station.fc.site.shiftOpen = true;
    pumps::TPump* pump = station.Pump(1, 1, 1);
    pumps::testing::FakeController ctl;
    pump->SetController(&ctl);
    TInfoBroadcast buffer({1});
    TInfoBroadcastFeed feed(buffer, station.fc);

    struct Case {
        const char* what;
        std::uint8_t orderKind;
        double paid;
        std::uint8_t flags;
        // 450 and 125.5 have an exact float form, so they can be compared for equality.
        float atOffset19;
    } cases[] = {
        {"a terminal order", 2, 450, kInfoHasData | kInfoFuelling | kInfoOrderAmount, 450},
        {"an ordinary job next", 0, 100, kInfoHasData | kInfoFuelling, 0},
        {"a terminal order of another sum", 2, 125.5, kInfoHasData | kInfoFuelling | kInfoOrderAmount, 125.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from an empty job each time, so whatever remains of the earlier sum could only
        // come from the feed or its buffer.
        pump->Job = {};
        pump->Job.Discounts = terminals::NewDiscountList(nullptr);
        pump->Job.OrderKind = c.orderKind;
        // In thousandths of a litre: 10000 is read back as 10.0 at offset 23.
        pump->Job.Dose = 10000;
        pump->Job.DoseAmount = 500;
        pump->Job.PaidSum = Currency::FromDouble(c.paid);
        // The feed sees the sale only by way of the pump: the controller's state is set, the pump
        // takes it over, and then the feed is polled. Another order would give the entry of the
        // step before.
        ctl.status.state = pumps::psOutput;
        pump->UpdateFromController();
        feed.Poll(false, 600);
        const std::string entry = EncodeInfoEntry(buffer.Entry(1));
        // Has to hold before the fields are read, since EntryFloat does not check the length.
        ASSERT_EQ(entry.size(), kInfoEntryBytes);
        // The second byte carries the flags. The whole byte is compared, so a paid-sum flag left
        // over from the terminal order fails the ordinary job that follows.
        EXPECT_EQ(static_cast<std::uint8_t>(entry[1]), c.flags);
        EXPECT_EQ(EntryFloat(entry, 19), c.atOffset19);
        EXPECT_EQ(EntryFloat(entry, 23), 10.0f) << "the ordered dose in litres";
        EXPECT_EQ(EntryFloat(entry, 27), 500.0f) << "the dose's value stays at 27";
        // Ends the sale before the next case begins, so each one starts a new fuelling and not a
        // change within the last.
        ctl.status.state = pumps::psIdle;
        pump->UpdateFromController();
        feed.Poll(false, 601);
        EXPECT_EQ(buffer.Entry(1).Flags & kInfoFuelling, 0) << "the sale is over";
    }
    // The controller is destroyed before the station, so the pump must not keep pointing to it.
    pump->SetController(nullptr);
}

}  // namespace
