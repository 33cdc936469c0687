// Fuel deliveries on a demo station: a gauge the test moves and a valve
// channel that follows its commands. The whole delivery from the start to
// the stored row and records, its cancel, the faults that must leave the
// station as it was, the checks of the record, the truck route's mass and
// the fill alarms that switch the valve.
#include <gtest/gtest.h>

#include <deque>

#include <fstream>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "data/events/tank_records.h"
#include "devices/pumps/tank.h"
#include "devices/station/channels/ccd.h"
#include "platform/os/folders.h"
#include "station/data/desk_row.h"
#include "station/logistics/fuel_delivery.h"
#include "station/logistics/fuel_incoming.h"
#include "station/pumppanel/tests/pump_view_test_support.h"

namespace {

using logistics::TFuelDeliveryData;

// A level gauge channel whose readings the test sets.
class MovedGauge : public pumps::ILevelGauge, public pumps::ILevelGauges {
public:
    // 1 lets a delivery finish; tests set 3 to make the level count as unsteady.
    std::uint8_t state = 1;
    // The level is in millimetres. With the table from SetUp, the starting 1000 stands for 10000
    // l.
    double level = 1000, water = 0, density = 0.745;
    std::uint8_t State() override { return state; }
    bool Level(double& mm) override { return mm = level, true; }
    // No volume is reported, so the litres the tests expect have to come from the tank's
    // graduation table.
    bool Volume(double& litres) override { return false; }
    bool WaterLevel(double& mm) override { return mm = water, true; }
    bool Density(double& value) override { return value = density, true; }
    bool Temperature(double& celsius) override { return celsius = 15, true; }
    // The same object is the set of gauges and its single channel; tanks other than 1 have no
    // gauge.
    pumps::ILevelGauge* ChannelForTank(std::int32_t tankNo) override { return tankNo == 1 ? this : nullptr; }
};

// A valve-control unit whose valves take every command at once.
// A close may be told to take some reads of the state before it shows,
// and to end in another state than closed.
class SimulatedValves : public devices::TCCD {
public:
    // The state last shown by a channel; reading a channel that was never set creates it with 0.
    std::map<std::int32_t, std::uint8_t> states;
    std::vector<std::string> commands;
    int closeReads = 0;
    std::uint8_t closedState = devices::kCcdOff;
    std::uint8_t GetChannelState(std::int32_t channel) override
    {
        // Each read of the state uses up one pending read, and the one that reaches zero already
        // returns the end state. With closeReads 3, two reads still show the valve open and the
        // third shows closedState. The counter is not kept per channel, which is enough for the
        // single valve used here.
        if (pendingReads_ > 0 && --pendingReads_ == 0)
            states[channel] = closedState;
        return states[channel];
    }
    void SetChannel(std::int32_t channel, bool on) override
    {
        // Recorded before the delay is considered, so a close that takes time or ends badly is
        // still listed.
        commands.push_back(std::to_string(channel) + (on ? " open" : " close"));
        // Closing is delayed only for a valve that is open; closing a shut one takes effect at
        // once and leaves no pending reads behind.
        if (!on && closeReads > 0 && states[channel] == devices::kCcdOn) {
            pendingReads_ = closeReads;
            return;
        }
        states[channel] = on ? devices::kCcdOn : devices::kCcdOff;
    }
    void GetChannelError(std::int32_t, std::string& text) override { text.clear(); }
    std::uint8_t GetInletStatus(std::int32_t) override { return 0; }

private:
    int pendingReads_ = 0;
};

// Records every box.
class Boxes : public core::IDialogService {
public:
    std::vector<std::string> shown;
    std::deque<int> answers;  // button numbers (1-based); none: the default
    int ShowMessage(const core::TMessageDialogRequest& r) override
    {
        shown.push_back(r.caption + "|" + r.message);
        // Prepared answers are used up in order; once they run out, the boxes take their default
        // button.
        if (!answers.empty()) {
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        // defaultIndex counts from 0 and the returned button from 1.
        return r.defaultIndex + 1;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
    bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
};

// Different from the tank number 1, so a command addressed by tank instead of by channel would
// show up in the recorded commands.
constexpr std::int32_t kValve = 3;

// The acts as the templates would print them: what each was given.
class RecordedActs : public logistics::IDeliveryActs {
public:
    // Whether the station has each template; tests may switch them while a window is open.
    bool supply = true, deficit = true;
    std::vector<std::string> printed;  // "supply <act number>", "deficit <act number>"
    db::TDeskRows last;
    bool SupplyActExists() override { return supply; }
    bool DeficitActExists() override { return deficit; }
    void PrintSupplyAct(const db::TDeskRows& rows) override { Print("supply", rows); }
    void PrintDeficitAct(const db::TDeskRows& rows) override { Print("deficit", rows); }

private:
    void Print(const char* kind, const db::TDeskRows& rows)
    {
        // The rows are copied, so a test can look at them after the print call has returned.
        last = rows;
        // A row without an act number would be recorded with -1, so a missing number fails the
        // comparison instead of passing unnoticed.
        printed.push_back(std::string(kind) + " " + std::to_string(station::TRowView(rows, 0).IntOr("ActNumber", -1)));
    }
};

// The pumps' controllers take the tank lock and its release on a poller
// thread, as in the program; an error of f comes back after the join.
template <class F>
void WithPollers(F f)
{
    // An exception that leaves a thread's function ends the whole program, so it is caught on the
    // poller thread and carried over.
    std::exception_ptr error;
    pumppanel::testing::WithPollerThread([&] {
        try {
            f();
        } catch (...) {
            error = std::current_exception();
        }
    });
    // Thrown again on the test's own thread, where EXPECT_ANY_THROW can see it.
    if (error)
        std::rethrow_exception(error);
}

// The order of the members matters: valves refers to unit and is therefore declared after it, and
// deliveries, which points at both the station data and valves, comes later still. Members are
// destroyed in reverse, so no user outlives what it uses.
class FuelDelivery : public ::testing::Test {
protected:
    pumppanel::testing::DemoRun run;
    std::unique_ptr<data::TRudEventLog> log;
    MovedGauge gauge;
    SimulatedValves unit;
    logistics::TCcdDeliveryValves valves{unit};
    Boxes boxes;
    std::unique_ptr<logistics::TFuelDeliveries> deliveries;
    pumps::TTank* tank = nullptr;
    std::string inbox;

    void SetUp() override
    {
        run.Start(::testing::UnitTest::GetInstance()->current_test_info()->name());
        pumps::TForecourt& fc = run.data->Forecourt();
        data::TRudEventLogSettings settings;
        settings.wsid = 0;
        settings.isMainComputer = true;
        // The log writes into the run's folder, so it can be set up only after run.Start.
        settings.dataDir = settings.dbDir = run.folder;
        log = std::make_unique<data::TRudEventLog>(settings);
        ASSERT_TRUE(log->Open());
        fc.services.eventLog = log.get();
        fc.services.gauges = &gauge;
        tank = fc.tanks.Find(1);
        ASSERT_NE(tank, nullptr);
        // 10 l a millimetre up to 30000 l at 3000 mm: 1 % is 30 mm.
        tank->SetGradTable({{0, 0.0}, {3000, 30000.0}});
        // Ties the tank to the simulated valve; the delivery's commands then arrive at this
        // channel.
        tank->CCDChannelNo = kValve;
        tank->AttachGauge();
        inbox = run.folder + "/inbox";
        os::ForceFolders(inbox);
        // From here on the message boxes of the code under test land in boxes.shown and do not
        // wait for a person.
        core::SetDialogService(&boxes);
        deliveries = std::make_unique<logistics::TFuelDeliveries>(
            logistics::TDeliveryServices{run.data.get(), &valves, inbox});
    }
    void TearDown() override
    {
        // Taken down from the user to the used: the deliveries go first because they point at the
        // data and the valves, then the forecourt lets go of the gauge and the log, and the log
        // itself is destroyed after the run has stopped.
        deliveries.reset();
        run.data->Forecourt().services.gauges = nullptr;
        run.data->Forecourt().services.eventLog = nullptr;
        run.Stop();
        log.reset();
    }
    std::string PutWaybill(const std::string& name, const std::string& attributes)
    {
        const std::string path = inbox + "/" + name;
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the path is handed to the caller.
        std::ofstream(path, std::ios::binary)
            << "<FTN GUID=\"00A1B2C3D4E5F607\" CreationDate=\"19.12.2026 8:00:00.0\" " << attributes << "/>";
        return path;
    }
    // Starts a delivery on tank 1 and returns its module, or null when the start was refused. An
    // empty file leaves the choice of waybill to the callback below.
    TFuelDeliveryData* Start(bool isInput = true, bool automatic = false, const std::string& file = "")
    {
        TFuelDeliveryData* module = nullptr;
        bool started = false;
        WithPollers([&] {
            started = deliveries->StartFuelDelivery(
                1, isInput, automatic, file, module,
                [](const std::string&, const std::vector<std::string>& items, const std::string&) {
                    // Takes the first waybill offered, or -1 when there is none to choose.
                    return items.empty() ? -1 : 0;
                });
        });
        // The result and the module must agree: a refused start may not leave a module behind, nor
        // a successful one a null.
        EXPECT_EQ(started, module != nullptr);
        return module;
    }
    bool Finish()
    {
        bool finished = false;
        WithPollers([&] { finished = deliveries->FinishFuelDelivery(1); });
        return finished;
    }
    void Cancel()
    {
        WithPollers([&] { deliveries->CancelFuelDelivery(1); });
    }
    // The delivery records of the event log: "start 5", "end 5", "cancel 5".
    std::vector<std::string> DeliveryRecords(data::TEndProductInputOrOutputRec* end = nullptr)
    {
        // Records of other kinds are passed over, so the result is the sequence of delivery events
        // alone, in the order the log gives them. A start that is not an input gets the suffix "
        // return".
        std::vector<std::string> out;
        auto records = log->Enumeration();
        std::unique_ptr<data::TDataRec> rec;
        while (records->Next(rec)) {
            if (auto* s = dynamic_cast<data::TStartProductInputOrOutputRec*>(rec.get()))
                out.push_back("start " + std::to_string(s->ord) + (s->isinp ? "" : " return"));
            else if (auto* c = dynamic_cast<data::TCancelProductInputOrOutputRec*>(rec.get()))
                out.push_back("cancel " + std::to_string(c->ord));
            else if (auto* e = dynamic_cast<data::TEndProductInputOrOutputRec*>(rec.get())) {
                out.push_back("end " + std::to_string(e->ord));
                // Just the fields that the tests compare are copied; with several end records the
                // last one remains.
                if (end) {
                    end->dn = e->dn;
                    end->dqt = e->dqt;
                    end->qty = e->qty;
                    end->ddn = e->ddn;
                    end->act = e->act;
                    end->bv = e->bv;
                    end->bm = e->bm;
                }
            }
        }
        return out;
    }
    db::TDeskRows InputRows() { return run.db->Query("SELECT * FROM \"input\""); }
    double TankStat(const char* field)
    {
        // A column name cannot be bound as a parameter, so it is pasted into the text; the callers
        // pass literals.
        const db::TDeskRows r = run.db->Query(std::string("SELECT \"") + field + "\" FROM tankstat WHERE TankNo = 1");
        return station::TRowView(r, 0).FloatOr(field, 0);
    }
    // The counter holds the order number used last, so the next delivery gets this value plus 1.
    std::int32_t NextOrder()
    {
        const db::TDeskRows r = run.db->Query("SELECT NextInputOrder FROM Relay WHERE WSID = 0");
        return station::TRowView(r, 0).IntOr("NextInputOrder", 0);
    }
};

// Follows one delivery through start, measurement and finish, then compares the places that must
// agree on it: the tank, its stored statistics, the input row and the event log.
TEST_F(FuelDelivery, RunsFromTheWaybillToTheStoredRow)
{
    const std::string waybill = PutWaybill(
        "load.ftn", "DocNumber=\"ТТН-7\" FuelCode=\"" + std::to_string(tank->GetProductCode()) +
                        "\" Volume=\"10050,0\" Density=\"745\" Temperature=\"12,5\" ProviderCode=\"4\"");
    // Read before the start, because starting moves the counter on.
    const std::int32_t order = NextOrder() + 1;
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(tank->FuelDeliveryInProgress);
    EXPECT_EQ(d->Order(), order);
    EXPECT_EQ(NextOrder(), order);
    EXPECT_EQ(d->WaybillFile(), waybill) << "the one waybill of the tank's product, chosen";
    // Exactly one command: the valve is opened once and by its channel number.
    EXPECT_EQ(unit.commands, std::vector<std::string>{"3 open"});
    EXPECT_TRUE(d->TickerEnabled());
    logistics::TDeliveryRecord& r = d->Record();
    EXPECT_EQ(r.DocInfo, "ТТН-7");
    EXPECT_DOUBLE_EQ(*r.DocDensity, 0.745) << "a density in kg/m³ becomes kg/l";
    EXPECT_EQ(r.ProviderCode, 4);
    EXPECT_EQ(r.InitialLevel, 1000) << "the first levels come from the gauge";
    EXPECT_EQ(r.InitialWaterLevel, 0);

    // The level rises from 1000 to 2000 mm; at 10 l a millimetre that is 20000 - 10000 = 10000 l
    // received.
    gauge.level = 2000;
    d->Tick();
    ASSERT_TRUE(d->TakeGaugeReadings());
    EXPECT_EQ(r.FinalLevel, 2000);
    // This check comes before the amounts are read, as they are expected in the record once it has
    // passed.
    EXPECT_TRUE(deliveries->CanFinishFuelDelivery(1));
    EXPECT_DOUBLE_EQ(*r.Amount, 10000);
    // The document's 10050 l less the 10000 l measured.
    EXPECT_DOUBLE_EQ(*r.Miss, 50);
    // The exact product is 7487.25.
    EXPECT_DOUBLE_EQ(*r.DocWeight, 7487) << "0.745 × 10050, rounded";

    // Kept before the finish, since the finish itself adds the delivery to the remainder.
    const double remainder = tank->Remainder;
    ASSERT_TRUE(Finish());
    // The delivery has left the list, so the rest of the test reads the tank, the database and the
    // log and no longer goes through d or r.
    EXPECT_EQ(deliveries->Find(1), nullptr);
    EXPECT_FALSE(tank->FuelDeliveryInProgress);
    EXPECT_DOUBLE_EQ(tank->Remainder, remainder + 10000);
    EXPECT_DOUBLE_EQ(tank->Incomings, 10000);
    EXPECT_DOUBLE_EQ(TankStat("Incoming"), 10000) << "the book is stored with the row";
    // The document's volume is totalled apart from the measured one: 10050 here against 10000 in
    // Incoming.
    EXPECT_DOUBLE_EQ(TankStat("DocIncoming"), 10050);
    EXPECT_FALSE(os::FileExists(waybill)) << "a finished delivery's waybill is gone";

    const db::TDeskRows rows = InputRows();
    ASSERT_EQ(rows.Rows.size(), 1u);
    const station::TRowView row(rows, 0);
    EXPECT_EQ(row.IntOr("Ordr", 0), order);
    EXPECT_EQ(row.IntOr("TankNo", 0), 1);
    EXPECT_TRUE(row.Bool("IsInput"));
    EXPECT_EQ(row.Text("DocInfo"), "ТТН-7");
    EXPECT_EQ(row.Text("DocNumber"), "ТТН-7");
    EXPECT_DOUBLE_EQ(row.FloatOr("Amount", 0), 10000);
    EXPECT_DOUBLE_EQ(row.FloatOr("DocAmount", 0), 10050);
    EXPECT_DOUBLE_EQ(row.FloatOr("Miss", 0), 50);
    EXPECT_DOUBLE_EQ(row.FloatOr("DocTemperature", 0), 12.5);
    EXPECT_DOUBLE_EQ(row.FloatOr("BookVolume", 0), 10050);
    EXPECT_GT(row.IntOr("ActNumber", 0), 0);

    data::TEndProductInputOrOutputRec end;
    EXPECT_EQ(DeliveryRecords(&end), (std::vector<std::string>{"start " + std::to_string(order),
                                                                "end " + std::to_string(order)}));
    EXPECT_EQ(end.dn, "ТТН-7");
    // The log holds volumes as whole thousandths of a litre: 10050 l become 10050000, and the
    // measured 10000 l become 10000000.
    EXPECT_EQ(end.dqt, 10050000);
    EXPECT_EQ(end.qty, 10000000);
    EXPECT_EQ(end.act, row.IntOr("ActNumber", 0));
    EXPECT_DOUBLE_EQ(end.bv, 10050);
}

// The delivery's book volume (the waybill's 10050 l) joins the shift's book
// remainder, and the close of the shift stores it in FinalBookRemainder, the
// figure the next shift opens with.
TEST_F(FuelDelivery, AFinishedDeliveryIsInTheShiftsBookRemainderAtTheClose)
{
    PutWaybill("load.ftn", "DocNumber=\"ТТН-8\" FuelCode=\"" + std::to_string(tank->GetProductCode()) +
                               "\" Volume=\"10050,0\" Density=\"745\" Temperature=\"12,5\" ProviderCode=\"4\"");
    // Taken before the start, so the difference at the end is this delivery alone.
    const double bookBefore = tank->BookRemainder();
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    gauge.level = 2000;
    d->Tick();
    ASSERT_TRUE(d->TakeGaugeReadings());
    ASSERT_TRUE(deliveries->CanFinishFuelDelivery(1));
    ASSERT_TRUE(Finish());
    // The book grows by the document's 10050 l, not by the 10000 l that the gauge measured.
    EXPECT_DOUBLE_EQ(tank->BookRemainder(), bookBefore + 10050);
    EXPECT_DOUBLE_EQ(tank->BookIncomingWeight(), 7487) << "the waybill's mass, 0.745 × 10050 rounded";

    // Writes the shift's closing figures to tankstat, which the next check reads back from the
    // database and not from the tank object.
    run.data->CalcTankStatFinals();
    EXPECT_DOUBLE_EQ(TankStat("FinalBookRemainder"), bookBefore + 10050)
        << "regression: the book remainder stayed where it was before the delivery";
}

// A cancelled delivery must leave a trace in the log but none in the input table or the tank's
// incomings.
TEST_F(FuelDelivery, CancelWritesItsRecordOnlyAndKeepsTheWaybill)
{
    const std::string waybill =
        PutWaybill("load.ftn", "TankNo=\"1\" FuelCode=\"1\" Volume=\"500\" DocNumber=\"9\"");
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    // Kept now because the record check needs the number after the delivery is gone.
    const std::int32_t order = d->Order();
    // 50 mm have already come in, and a delivery started by hand may still be cancelled; an
    // automatic one refuses this from 4 mm.
    gauge.level = 1050;
    ASSERT_TRUE(deliveries->CanCancelFuelDelivery(1));
    Cancel();
    EXPECT_FALSE(tank->FuelDeliveryInProgress);
    EXPECT_EQ(deliveries->Find(1), nullptr);
    EXPECT_TRUE(InputRows().Rows.empty());
    EXPECT_DOUBLE_EQ(tank->Incomings, 0);
    EXPECT_TRUE(os::FileExists(waybill)) << "it can be chosen again";
    EXPECT_EQ(DeliveryRecords(), (std::vector<std::string>{"start " + std::to_string(order),
                                                            "cancel " + std::to_string(order)}));
}

TEST_F(FuelDelivery, ASecondStartForTheTankIsRefused)
{
    ASSERT_NE(Start(), nullptr);
    // The refusal must also leave the module null, which Start checks itself.
    EXPECT_EQ(Start(), nullptr);
    std::string message;
    // The message names the tank whose delivery is still open; once that one is cancelled the same
    // check passes.
    EXPECT_FALSE(deliveries->CheckNoTankInDelivery(message));
    EXPECT_EQ(message, "Не завершена процедура приема/возврата нефтепродукта в резервуаре 1");
    Cancel();
    EXPECT_TRUE(deliveries->CheckNoTankInDelivery(message));
}

TEST_F(FuelDelivery, AStartThatCannotBeSetUpReleasesTheTank)
{
    // Without this row there is no order counter to advance, so the start fails partway and has to
    // undo what it already did.
    run.db->Exec("DELETE FROM Relay WHERE WSID = 0");
    TFuelDeliveryData* module = nullptr;
    EXPECT_ANY_THROW(WithPollers([&] { deliveries->StartFuelDelivery(1, true, false, "", module, nullptr); }));
    // After the exception the caller's pointer is still null, so there is nothing half-built to
    // use.
    EXPECT_EQ(module, nullptr);
    EXPECT_FALSE(tank->FuelDeliveryInProgress);
    // The lock on the tank must be released as well, or later work on it would stay blocked.
    EXPECT_FALSE(tank->IsCaptured());
    EXPECT_EQ(unit.states[kValve], devices::kCcdOff) << "a valve it opened is closed again";
    EXPECT_TRUE(DeliveryRecords().empty());
}

// A finish is all or nothing: when the insert fails, the tank totals, the act counter and the log
// must stay as they were, and the same delivery must be able to finish later.
TEST_F(FuelDelivery, AFailedStoreLeavesTheDeliveryRunningAndNothingWritten)
{
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    // There is no waybill in the inbox here, so the document volume is entered by hand; without it
    // the check before the finish refuses.
    d->Record().DocAmount = 10000;
    gauge.level = 2000;
    ASSERT_TRUE(d->TakeGaugeReadings());
    ASSERT_TRUE(deliveries->CanFinishFuelDelivery(1));
    // The act counter before the attempt, to compare with after the failure.
    const db::TDeskRows act = run.db->Query("SELECT NextSupplyActNumber FROM afscfg");
    // Makes the database itself reject the row, so the failure comes in the middle of storing and
    // not in an earlier check.
    run.db->Exec("CREATE TRIGGER refuse_input BEFORE INSERT ON \"input\" BEGIN SELECT RAISE(ABORT, 'занято'); END");
    EXPECT_ANY_THROW(Finish());
    // The same object is still registered, so the pointer stays valid for the second attempt.
    EXPECT_EQ(deliveries->Find(1), d);
    EXPECT_TRUE(tank->FuelDeliveryInProgress);
    EXPECT_DOUBLE_EQ(tank->Incomings, 0);
    EXPECT_DOUBLE_EQ(TankStat("Incoming"), 0);
    EXPECT_EQ(rtl::VarToStr(run.db->Query("SELECT NextSupplyActNumber FROM afscfg").Rows[0][0]),
              rtl::VarToStr(act.Rows[0][0]))
        << "the act number goes back with the row";
    EXPECT_FALSE(d->Record().ActNumber);
    EXPECT_EQ(DeliveryRecords().size(), 1u) << "no end record";

    // With the obstacle gone the unchanged delivery finishes, and the totals hold the 10000 l once
    // and not twice.
    run.db->Exec("DROP TRIGGER refuse_input");
    ASSERT_TRUE(Finish());
    EXPECT_EQ(InputRows().Rows.size(), 1u);
    EXPECT_DOUBLE_EQ(TankStat("Incoming"), 10000);
}

TEST_F(FuelDelivery, AnUnsteadyLevelStopsTheFinish)
{
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    // Both volumes are filled in so that the unsteady level is what stops the finish.
    d->Record().DocAmount = d->Record().Amount = 100;
    gauge.state = 3;
    EXPECT_FALSE(Finish());
    EXPECT_EQ(boxes.shown.back(), "Предупреждение|Прием нефтепродукта не окончен (уровень не стабилен).");
    EXPECT_TRUE(InputRows().Rows.empty());
    EXPECT_TRUE(tank->FuelDeliveryInProgress);
}

// A level within 3 mm of the starting 1000 counts as unmoved; 1003 may be cancelled and 1004 may
// not.
TEST_F(FuelDelivery, AnAutomaticDeliveryCancelsOnlyWhileTheLevelStayed)
{
    TFuelDeliveryData* d = Start(true, true);
    ASSERT_NE(d, nullptr);
    gauge.level = 1003;
    EXPECT_TRUE(d->CanCancel());
    gauge.level = 1004;
    EXPECT_FALSE(d->CanCancel());
    gauge.state = 3;
    EXPECT_FALSE(d->CanCancel());
    Cancel();
}

// The valve closes at the 95 % alarm and opens again when the level is back below it. With 3000 mm
// as full, the levels used are 89, 96 and 91 %.
TEST_F(FuelDelivery, FillAlarmsSwitchTheValve)
{
    gauge.level = 2670;  // 89 %
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(unit.states[kValve], devices::kCcdOn);
    // Drops any box from the start, so the comparison below sees the alarm alone.
    boxes.shown.clear();
    // The jump from 89 to 96 % passes both limits in one tick, and just the higher one may be
    // announced.
    gauge.level = 2880;  // 96 %
    d->Tick();
    EXPECT_EQ(boxes.shown, std::vector<std::string>{" ВНИМАНИЕ!|ЗАПОЛНЕНИЕ 95% РЕЗЕРВУАРА №1. КЛАПАН БУДЕТ ЗАКРЫТ."})
        << "only the 95 % alarm";
    EXPECT_EQ(unit.states[kValve], devices::kCcdOff);
    d->Tick();
    EXPECT_EQ(boxes.shown.size(), 1u) << "the same fill says nothing again";
    // Still above 90 %, yet below 95 % is enough for the valve to be opened again.
    gauge.level = 2730;  // 91 %
    d->Tick();
    EXPECT_EQ(unit.states[kValve], devices::kCcdOn);
    EXPECT_EQ(boxes.shown.back(), "Информация|Заполение резервуара в норме. Клапан будет открыт.");
    // Raised before the cancel so that the next start finds the tank at 96 %.
    gauge.level = 2880;
    Cancel();
    // A delivery started at 95 % or more leaves the valve closed.
    unit.states[kValve] = devices::kCcdOff;
    // Emptied so that the next check sees commands of the second start alone.
    unit.commands.clear();
    ASSERT_NE(Start(), nullptr);
    EXPECT_TRUE(unit.commands.empty());
    Cancel();
}

TEST_F(FuelDelivery, ChecksTheRecordInOrder)
{
    struct Case {
        const char* what;
        bool isInput;
        std::optional<std::int32_t> initial, initialWater, final, finalWater;
        std::optional<double> amount, docAmount, docDensity;
        std::optional<std::int32_t> section;
        const char* message;  // "" passes
    };
    const std::optional<std::int32_t> none;
    // Several rows break more than one rule, which fixes the order of the checks: "no final level"
    // has no volume either, yet the missing level must be reported. Levels may be left out
    // together when a volume was typed, as in the second row.
    const Case cases[] = {
        {"no levels and no volume", true, none, none, none, none, none, 100.0, 0.745, none,
         "Неправильное значение фактического объема"},
        {"no levels, the volume typed", true, none, none, none, none, 90.0, 100.0, 0.745, none, ""},
        {"no final level", true, 1000, none, none, none, none, 100.0, 0.745, none, "Не введен конечный уровень топлива"},
        {"negative water", true, 1000, -1, 1100, none, none, 100.0, 0.745, none, "Неправильный начальный уровень воды"},
        {"incoming goes down", true, 1100, none, 1000, none, none, 100.0, 0.745, none,
         "Конечный уровень должен быть больше начального уровня."},
        {"equal levels give nothing", true, 1000, none, 1000, none, none, 100.0, 0.745, none,
         "Неправильное значение фактического объема"},
        {"return goes up", false, 1000, none, 1100, none, none, 100.0, 0.745, none,
         "Конечный уровень должен быть меньше начального уровня."},
        {"water above fuel", true, 1000, 1001, 1100, none, none, 100.0, 0.745, none,
         "Начальный уровень воды должен быть меньше начального уровня"},
        {"final water above fuel", true, 1000, 0, 1100, 1101, none, 100.0, 0.745, none,
         "Конечный уровень воды должен быть меньше конечного уровня"},
        {"no document volume", true, 1000, 0, 1100, 0, none, none, 0.745, none, "Не задан объем по документу"},
        {"negative section", true, 1000, 0, 1100, 0, none, 1000.0, 0.745, -1, "Неправильный номер секции"},
        {"return by levels", false, 1100, 0, 1000, 0, none, 1000.0, 0.745, 2, ""},
    };
    for (const Case& c : cases) {
        // A fresh delivery for every row, so nothing computed for one case leaks into the next.
        TFuelDeliveryData* d = Start(c.isInput);
        ASSERT_NE(d, nullptr) << c.what;
        logistics::TDeliveryRecord& r = d->Record();
        // Assigned even when empty, because the start has already filled the first levels from the
        // gauge.
        r.InitialLevel = c.initial;
        r.InitialWaterLevel = c.initialWater;
        r.FinalLevel = c.final;
        r.FinalWaterLevel = c.finalWater;
        r.Amount = c.amount;
        r.DocAmount = c.docAmount;
        r.DocDensity = c.docDensity;
        r.SectionNumber = c.section;
        std::string message;
        // An empty expected message means that the check must pass, so the result and the text are
        // tested against the same field.
        EXPECT_EQ(d->Validate(message), !*c.message) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        // Applies to passing rows with levels: 100 mm at 10 l make 1000 l. A return from 1100 down
        // to 1000 gives the same positive volume. The row with a typed volume has no levels and is
        // left out.
        if (!*c.message && c.initial) {
            EXPECT_DOUBLE_EQ(*r.Amount, 1000) << c.what;
        }
        Cancel();
    }
}

// The measured mass is 10000 × 0.745 = 7450. If the document's mass lies within the allowed error,
// the document's figure is booked, otherwise the measured one.
TEST_F(FuelDelivery, TruckRouteBooksTheMeasuredMassWithoutAnErrorToAllow)
{
    core::SetProgOpt(0x30400000, true);  // the truck's volume is the actual one
    core::SetProgOpt(0x32000000, true);  // without the tank walls' expansion
    // Truck 2 has an error of its own, 0.5 %; truck 1 has 0, which sends the check to the
    // station's default.
    run.db->Exec("INSERT INTO TankTrucks (Code, CarNumber, CalibratedVol, RelativeMeasurementError, "
                 "OrificeDiameter, IsTrailer, SectionCount) VALUES (1, 'А001АА', 10000, 0, 0, 0, 2), "
                 "(2, 'В002ВВ', 10000, 0.5, 0, 0, 2)");
    struct Case {
        const char* what;
        std::int32_t truck;
        const char* stationDefault;  // "NULL": none
        double docWeight;
        bool agrees;
        double bookWeight;
    };
    // For truck 2, 0.5 % of 7450 is about 37: 7430 is 20 off and agrees, 7400 is 50 off and does
    // not. The station's 1 % allows about 74, so 7400 agrees. With no error from either source
    // even the 10 of 7440 is too much.
    const Case cases[] = {
        {"the truck's own error", 2, "NULL", 7430, true, 7430},
        {"outside the truck's error", 2, "NULL", 7400, false, 7450},
        {"error 0 takes the station's", 1, "1", 7400, true, 7400},
        {"error 0 without a default books the measured mass", 1, "NULL", 7440, false, 7450},
    };
    for (const Case& c : cases) {
        // The default is pasted in as SQL text so that one field can carry both a number and NULL.
        run.db->Exec(std::string("UPDATE afscfg SET DefTruckRelMsmErr = ") + c.stationDefault);
        TFuelDeliveryData* d = Start();
        ASSERT_NE(d, nullptr) << c.what;
        d->SetTankTruck(c.truck);
        logistics::TDeliveryRecord& r = d->Record();
        // Choosing the truck is what fills the document volume; the test never types it.
        EXPECT_DOUBLE_EQ(*r.DocAmount, 10000) << c.what << ": the calibrated volume";
        r.TemperatureInTankTruck = 15;
        // The setter takes kg/m³, while DocDensity just below is in kg/l.
        d->SetDensityInTankTruck(745);
        r.DocDensity = 0.745;
        r.DocWeight = c.docWeight;
        std::string message;
        // Runs ahead of the mass comparison, and the actual volume is expected in the record after
        // it.
        ASSERT_TRUE(d->Validate(message)) << c.what << ": " << message;
        EXPECT_DOUBLE_EQ(*r.Amount, 10000);
        EXPECT_EQ(d->CheckTruckMassAgainstDocument(), c.agrees) << c.what;
        // Read after the comparison, which settles the mass to be booked.
        EXPECT_DOUBLE_EQ(*r.BookWeight, c.bookWeight) << c.what;
        Cancel();
    }
}

// Closing the window shuts the valve and polls until the close shows or an error state appears.
// The simulated unit sets how many reads that takes and how it ends.
TEST_F(FuelDelivery, TheWindowWaitsForTheValveToClose)
{
    struct Case {
        const char* what;
        int reads;  // of the state until the close shows
        std::uint8_t ends;
        int slept;
        const char* box;  // "" none
    };
    // Two of the reads need no sleep, so 5 reads cost three polls, 300 ms, and 3 reads cost one,
    // 100 ms. An error state ends the waiting and brings up its box.
    const Case cases[] = {
        {"closes at once", 0, devices::kCcdOff, 0, ""},
        {"closes after three polls", 5, devices::kCcdOff, 300, ""},
        {"loses its link", 3, devices::kCcdNoLink, 100, "Ошибка|НЕТ СВЯЗИ C УУЗК."},
        {"stays stuck", 3, devices::kCcdCantOff, 100, "Ошибка|КЛАПАН НЕ ЗАКРЫВАЕТСЯ."},
    };
    for (const Case& c : cases) {
        // Set before the start: opening the valve is not delayed by it, and the close that follows
        // is.
        unit.closeReads = c.reads;
        unit.closedState = c.ends;
        TFuelDeliveryData* d = Start();
        ASSERT_NE(d, nullptr) << c.what;
        std::vector<std::string> waits;
        int slept = 0;
        logistics::TIncomingPorts ports;
        ports.showWait = [&](const std::string& text) { waits.push_back(text); };
        // Adds the time up and does not sleep, which keeps the test quick and the number of polls
        // countable.
        ports.sleepMs = [&](int ms) { slept += ms; };
        logistics::TFuelIncomingLogic window(*deliveries, *d, ports);
        EXPECT_EQ(window.Caption(), "Прием " + tank->ProductState()->ProductName + " в резервуар №1");
        EXPECT_EQ(window.ValveState()->text, "КЛАПАН ОТКРЫТ");
        // Leaves in the list just what closing the window shows.
        boxes.shown.clear();
        WithPollers([&] { window.Closed(); });
        EXPECT_EQ(slept, c.slept) << c.what << ": polled every 100 ms";
        // The notice appears once and is then cleared with an empty text; a valve that closes at
        // once shows no notice at all.
        const std::vector<std::string> shownWaits =
            c.reads > 0 ? std::vector<std::string>{"Закрытие клапана", ""} : std::vector<std::string>{};
        EXPECT_EQ(waits, shownWaits) << c.what;
        EXPECT_EQ(boxes.shown.empty() ? "" : boxes.shown.back(), c.box) << c.what;
        EXPECT_FALSE(tank->FuelDeliveryInProgress) << c.what << ": an unfinished delivery is cancelled";
        // The error cases leave the valve in a state other than closed, so it is put back before
        // the next start.
        unit.states[kValve] = devices::kCcdOff;
    }
    EXPECT_EQ(DeliveryRecords().size(), 8u) << "four starts and their cancels";
}

// Each refused OK names the next thing missing, and closing after a successful OK must not cancel
// what was just stored.
TEST_F(FuelDelivery, TheWindowFinishesAndClosesWithoutCancelling)
{
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    logistics::TFuelIncomingLogic window(*deliveries, *d);
    EXPECT_EQ(window.PartyLabel(), "Поставщик");
    EXPECT_FALSE(window.Ok(0)) << "nothing entered yet";
    // The window adds the full stop; the text from Validate has none.
    EXPECT_EQ(boxes.shown.back(), "Ошибка|Не введен конечный уровень топлива.");
    gauge.level = 2000;
    ASSERT_TRUE(window.MeasureFinalLevels());
    // The levels are in now, so the refusal moves on to the document volume.
    EXPECT_FALSE(window.Ok(0));
    EXPECT_EQ(boxes.shown.back(), "Ошибка|Не задан объем по документу.");
    d->Record().DocAmount = 10000;
    bool ok = false;
    // This OK really finishes the delivery and so releases the tank, which has to happen on a
    // poller thread; the refused ones above never get that far.
    WithPollers([&] { ok = window.Ok(0); });
    ASSERT_TRUE(ok);
    EXPECT_TRUE(window.Finished());
    EXPECT_TRUE(window.CloseQuery());
    WithPollers([&] { window.Closed(); });
    const std::vector<std::string> records = DeliveryRecords();
    ASSERT_EQ(records.size(), 2u);
    // rfind with position 0 tests whether the text begins with "end ".
    EXPECT_EQ(records[1].rfind("end ", 0), 0u) << "no cancel after OK";
}

// "&Акт": shown while there is a supply act template; the check first,
// then the act's number from the station's counter, kept for the delivery,
// and the act over the record as its "input" row will read.
TEST_F(FuelDelivery, TheSupplyActPrintsTheRecordWithItsNumber)
{
    // Set outright, so the volume is sure to come from the two levels and not from a truck.
    core::SetProgOpt(0x30400000, false);  // the level route
    // The counter holds the number issued last, so the first act must be 42.
    run.db->Exec("UPDATE afscfg SET NextSupplyActNumber = 41");
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    {
        logistics::TFuelIncomingLogic bare(*deliveries, *d);
        EXPECT_FALSE(bare.ShowSupplyActButton()) << "no acts: no button";
        EXPECT_FALSE(bare.PrintSupplyAct());
    }
    RecordedActs acts;
    logistics::TIncomingPorts ports;
    // The window keeps a pointer to acts, which is why acts is declared before the window.
    ports.acts = &acts;
    logistics::TFuelIncomingLogic window(*deliveries, *d, ports);
    EXPECT_TRUE(window.ShowSupplyActButton());
    acts.supply = false;
    EXPECT_FALSE(window.ShowSupplyActButton()) << "follows the template";
    acts.supply = true;
    EXPECT_FALSE(window.PrintSupplyAct()) << "the check refuses an unfinished record";
    EXPECT_EQ(boxes.shown.back(), "Ошибка|Не введен конечный уровень топлива.");
    EXPECT_TRUE(acts.printed.empty());
    gauge.level = 2000;
    ASSERT_TRUE(window.MeasureFinalLevels());
    d->Record().DocAmount = 10000;
    d->Record().DocInfo = "ТТН-7";
    ASSERT_TRUE(window.PrintSupplyAct());
    // Printing again must reuse 42: the number belongs to the delivery, and the counter is checked
    // further down to have moved just once.
    ASSERT_TRUE(window.PrintSupplyAct());
    EXPECT_EQ(acts.printed, (std::vector<std::string>{"supply 42", "supply 42"})) << "one number per delivery";
    const station::TRowView row(acts.last, 0);
    EXPECT_EQ(row.IntOr("TankNo", 0), 1);
    EXPECT_EQ(row.Text("DocInfo"), "ТТН-7");
    EXPECT_DOUBLE_EQ(row.FloatOr("DocAmount", 0), 10000);
    // Nobody typed this volume; the check before printing derived it from 1000 and 2000 mm.
    EXPECT_DOUBLE_EQ(row.FloatOr("Amount", 0), 10000) << "the computed volume";
    const db::TDeskRows counter = run.db->Query("SELECT NextSupplyActNumber FROM afscfg");
    EXPECT_EQ(station::TRowView(counter, 0).IntOr("NextSupplyActNumber", 0), 42);
    bool ok = false;
    WithPollers([&] { ok = window.Ok(0); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(station::TRowView(InputRows(), 0).IntOr("ActNumber", 0), 42) << "the stored row keeps the act's number";
}

// A truck whose measurement disagrees with its document: accepting the
// measurement prints the deficit act (when the station has one) with the
// act's number; declining prints nothing and stops the OK.
TEST_F(FuelDelivery, AnAcceptedTruckMeasurementPrintsTheDeficitAct)
{
    core::SetProgOpt(0x30400000, true);  // the truck's volume is the actual one
    core::SetProgOpt(0x32000000, true);
    run.db->Exec("INSERT INTO TankTrucks (Code, CarNumber, CalibratedVol, RelativeMeasurementError, "
                 "OrificeDiameter, IsTrailer, SectionCount) VALUES (2, 'В002ВВ', 10000, 0.5, 0, 0, 2)");
    run.db->Exec("UPDATE afscfg SET NextSupplyActNumber = 7, DefTruckRelMsmErr = NULL");
    // With the counter at 7 the act must carry 8. The third case shows that a missing template
    // does not stop an accepted measurement.
    const struct {
        const char* what;
        bool deficitTemplate;
        int answer;  // to the measurement question: 1 yes, 2 no
        bool result;
        std::vector<std::string> printed;
    } cases[] = {
        {"accepted", true, 1, true, {"deficit 8"}},
        {"declined", true, 2, false, {}},
        {"accepted without a template", false, 1, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TFuelDeliveryData* d = Start();
        ASSERT_NE(d, nullptr);
        d->SetTankTruck(2);
        logistics::TDeliveryRecord& r = d->Record();
        r.TemperatureInTankTruck = 15;
        d->SetDensityInTankTruck(745);
        r.DocDensity = 0.745;
        // The measured mass is 7450 and the truck's 0.5 % allows about 37, so a difference of 50
        // has to raise the question.
        r.DocWeight = 7400;  // outside the truck's error
        RecordedActs acts;
        acts.deficit = c.deficitTemplate;
        logistics::TIncomingPorts ports;
        ports.acts = &acts;
        logistics::TFuelIncomingLogic window(*deliveries, *d, ports);
        // Called with false the check passes despite the disagreement, without a question or an
        // act.
        EXPECT_TRUE(window.CheckAndCalc(false)) << "the button's check does not ask";
        EXPECT_TRUE(acts.printed.empty());
        // Supplied just before the call that asks, so the answer goes to the measurement question.
        boxes.answers = {c.answer};
        EXPECT_EQ(window.CheckAndCalc(true), c.result);
        EXPECT_EQ(acts.printed, c.printed);
        if (!c.printed.empty()) {
            EXPECT_EQ(station::TRowView(acts.last, 0).IntOr("TankTruckCode", 0), 2);
        }
        Cancel();
        // The accepted case has moved the counter to 8; putting it back makes every case start
        // from the same number.
        run.db->Exec("UPDATE afscfg SET NextSupplyActNumber = 7");
    }
    // The options are not part of the fixture, so the test puts them back itself.
    core::SetProgOpt(0x30400000, false);
    core::SetProgOpt(0x32000000, false);
}

// The truck and driver lists narrowed to what was typed: the start of the
// car number or the name, letters as typed, the text never part of the
// statement.
TEST_F(FuelDelivery, TruckAndDriverListsByTypedPrefix)
{
    // The numbers cover the awkward input: a trailer that must not be listed as a truck, and a
    // number with an apostrophe, which is doubled in SQL to stand for one.
    run.db->Exec("INSERT INTO TankTrucks (Code, CarNumber, IsTrailer) VALUES (1, 'А001АА', 0), (2, 'А002ВВ', 0), "
                 "(3, 'В003СС', 0), (4, 'А004ПП', 1), (5, 'x''; DROP', 0)");
    run.db->Exec("INSERT INTO FuelDrivers (Code, Name) VALUES (1, 'Иванов'), (2, 'Иваненко'), (3, 'Петров'), "
                 "(4, '%Иван')");
    TFuelDeliveryData* d = Start();
    ASSERT_NE(d, nullptr);
    const struct {
        const char* typed;
        std::vector<std::string> trucks;
    } trucks[] = {
        {"", {"x'; DROP", "А001АА", "А002ВВ", "В003СС"}},
        {"А", {"А001АА", "А002ВВ"}},  // the trailer is not a truck
        {"А002", {"А002ВВ"}},
        {"а", {}},
        {"x'", {"x'; DROP"}},
        {"%", {}},
        {"Я", {}},
    };
    for (const auto& c : trucks) {
        SCOPED_TRACE(c.typed);
        std::vector<std::string> numbers;
        for (const logistics::TTankTruck& t : d->TrucksStartingWith(c.typed))
            numbers.push_back(t.CarNumber);
        // For an empty prefix the count alone is compared: 4, because the trailer is left out. The
        // order is checked where something was typed.
        if (*c.typed)
            EXPECT_EQ(numbers, c.trucks);
        else
            EXPECT_EQ(numbers.size(), c.trucks.size());
    }
    // The result is ordered by name and not by code, so Иваненко (2) comes before Иванов (1). A
    // typed "%" finds just the driver whose name begins with that sign, and "_" finds nobody, so
    // neither works as a wildcard.
    const struct {
        const char* typed;
        std::vector<std::int32_t> drivers;
    } drivers[] = {
        {"Иван", {2, 1}},
        {"Иванов", {1}},
        {"П", {3}},
        {"%", {4}},
        {"_", {}},
        {"Сидоров", {}},
    };
    for (const auto& c : drivers) {
        SCOPED_TRACE(c.typed);
        std::vector<std::int32_t> codes;
        for (const logistics::TLookupRow& r : d->DriversStartingWith(c.typed))
            codes.push_back(r.code);
        EXPECT_EQ(codes, c.drivers);
    }
    EXPECT_EQ(d->DriversStartingWith("").size(), 4u);
    EXPECT_EQ(run.db->Query("SELECT * FROM TankTrucks").Rows.size(), 5u) << "nothing typed reached the statement";
    Cancel();
}

TEST_F(FuelDelivery, AnAutomaticWindowRefusesToCancelARisenLevel)
{
    TFuelDeliveryData* d = Start(true, true);
    ASSERT_NE(d, nullptr);
    logistics::TFuelIncomingLogic window(*deliveries, *d);
    // 4 mm above the start, the first rise at which an automatic delivery can no longer be
    // cancelled.
    gauge.level = 1004;
    EXPECT_FALSE(window.CloseQuery());
    EXPECT_EQ(boxes.shown.back(), "Ошибка|Этот прием НП отменить нельзя.");
    // Back at the starting level, so the window may close again and the delivery can be cancelled.
    gauge.level = 1000;
    EXPECT_TRUE(window.CloseQuery()) << "the question takes its default answer";
    Cancel();
}

TEST(FuelIncoming, MinutesLeftOfTheExpectedTime)
{
    const rtl::TDateTime opened = rtl::EncodeDateTime(2026, 12, 19, 10, 0, 0, 0);
    // Date values count in days, so a minute is 1 / (24 × 60) of one.
    const auto at = [&](int minutes) { return rtl::TDateTime(opened.Value() + minutes / (24.0 * 60)); };
    // A minute past the expected time still gives 0 and not -1.
    EXPECT_EQ(logistics::MinutesLeft(30, opened, at(31)), 0);
    EXPECT_EQ(logistics::MinutesLeft(30, opened, at(30)), 0);
    // 30 expected minutes less the 10 gone by.
    EXPECT_EQ(logistics::MinutesLeft(30, opened, at(10)), 20);
    EXPECT_EQ(logistics::MinutesLeft(0, opened, at(0)), 0);
    struct Typed {
        bool answered;
        const char* text;
        std::int32_t minutes;
    };
    // Spaces around a number are accepted. An empty, negative, fractional or too large entry gives
    // 0, the last being beyond 32 bits, and so does a box that was not confirmed, whatever its
    // text.
    const Typed typed[] = {{true, "45", 45}, {true, " 30 ", 30}, {false, "45", 0}, {true, "", 0},
                           {true, "-5", 0},  {true, "1,5", 0},  {true, "12345678901", 0}};
    for (const Typed& t : typed)
        EXPECT_EQ(logistics::ExpectedMinutesOf(t.answered, t.text), t.minutes) << t.text;
    EXPECT_TRUE(logistics::AsksExpectedMinutes(false, true));
    EXPECT_FALSE(logistics::AsksExpectedMinutes(true, true)) << "an automatic window asks nothing";
    EXPECT_FALSE(logistics::AsksExpectedMinutes(false, false));
    EXPECT_EQ(logistics::ValveDisplayOf(0x82)->text, "КЛАПАН ОТКРЫТ") << "the flag bit is masked";
    // A state without a text of its own gives an empty result and no made-up label.
    EXPECT_FALSE(logistics::ValveDisplayOf(9));
}

}  // namespace
