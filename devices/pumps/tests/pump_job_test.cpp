// Fuelling jobs end to end on demo pumps served by a poller on the test's
// thread and clock: the order, the start stages, the output, the closing,
// the output rows in a real desktop store and the event records under the
// job's id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "core/base/runtime/program_options.h"
#include "data/events/account_records.h"
#include "data/events/event_record.h"
#include "data/events/pump_records.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/demo_controller_panel.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/fuel_reduction.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/terminal_slips.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "devices/pumps/tests/pump_test_support.h"
#include "platform/db/desk_connection.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/tests/test_folder.h"

using namespace pumps;
using namespace pumps::testing;

namespace {

// The output rows of the jobs in a desktop store's table "output". The
// store refuses rows while the table "refuse" holds a row (a trigger
// aborts the insert), the way a full disk or a locked file refuses them.
class OutputStore : public IPumpOutputRows {
public:
    // The table has neither a key nor a unique index on the job, so a row written twice would stay
    // as two rows. The tests that expect a job to be booked once depend on that.
    explicit OutputStore(const std::string& dir) : db_(dir + "/station.db")
    {
        db_.Exec("CREATE TABLE output (JobId INTEGER, PumpNo INTEGER, Ml INTEGER, Amount INTEGER, "
                 "PaymentKind INTEGER, Correction INTEGER, OutsideShift INTEGER, Wsid INTEGER)");
        db_.Exec("CREATE TABLE refuse (x INTEGER)");
        // The abort makes the insert itself fail, so the error reaches the pump from
        // WriteOutputRow with the text "disk full", which a test later looks for in the operator's
        // dialog.
        db_.Exec("CREATE TRIGGER refuse_output BEFORE INSERT ON output WHEN EXISTS (SELECT 1 FROM refuse) "
                 "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    }
    // Amounts are stored raw, in ten-thousandths, so that no rounding comes between the pump and
    // the check: 250.00 is kept as 2500000. The flags are written as 0 and 1.
    void WriteOutputRow(const TOutputRow& r) override
    {
        db_.Exec("INSERT INTO output VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 {rtl::Variant(r.jobId), rtl::Variant(r.pumpNo), rtl::Variant(r.ml), rtl::Variant(r.amount.Raw()),
                  rtl::Variant(r.paymentKind), rtl::Variant(r.correction ? 1 : 0),
                  rtl::Variant(r.outsideShift ? 1 : 0), rtl::Variant(r.wsid)});
    }
    // Allowing rows again empties the table, so one call undoes several refusals.
    void Refuse(bool on) { on ? (void)db_.Exec("INSERT INTO refuse VALUES (1)") : (void)db_.Exec("DELETE FROM refuse"); }

    struct Row {
        std::int64_t jobId;
        std::int32_t ml;
        std::int64_t amountRaw;
        std::int32_t kind;
        bool correction, outsideShift;
        std::int32_t wsid;  // -1: the writing workstation's
    };
    // Returns the rows of all jobs so far. A test that runs several jobs on one store notes the
    // count beforehand and takes the last row as the newest; a plain table without deletions is
    // read in the order of its inserts.
    std::vector<Row> Rows()
    {
        std::vector<Row> out;
        const auto q =
            db_.Query("SELECT JobId, Ml, Amount, PaymentKind, Correction, OutsideShift, Wsid FROM output");
        for (const auto& r : q.Rows)
            out.push_back({r[0].IntValue(), static_cast<std::int32_t>(r[1].IntValue()), r[2].IntValue(),
                           static_cast<std::int32_t>(r[3].IntValue()), r[4].IntValue() != 0, r[5].IntValue() != 0,
                           static_cast<std::int32_t>(r[6].IntValue())});
        return out;
    }

private:
    db::TSqliteDeskConnection db_;
};

// The station log of an auxiliary workstation hands every record to the
// link; the test keeps them.
struct RecordLink : data::IStationLinkClient {
    std::vector<std::string> blocks;
    // The record is copied with its length, as it is binary and may hold zero bytes, and because
    // the tests parse it only after the call has returned.
    void RecordEvent(const void* r, std::size_t n) override { blocks.emplace_back(static_cast<const char*>(r), n); }
};

// The log of workstation 1 (not the main computer) with its files in dir.
std::unique_ptr<data::TRudEventLog> LinkedLog(const std::string& dir, RecordLink& link, TForecourt* fc = nullptr)
{
    // The caller keeps ownership of the link and of the forecourt; both are held by address and
    // have to outlive the log that is returned.
    data::TRudEventLogSettings s;
    s.wsid = 1;
    s.isMainComputer = false;
    s.dataDir = s.dbDir = dir + "/";
    data::TEventLogServices services;
    services.linkClient = &link;
    services.forecourt = fc;
    return std::make_unique<data::TRudEventLog>(s, services);
}

// A station record cut down to what the tests compare: its type, the job it belongs to and, for
// the types that carry one, a quantity in millilitres.
struct Rec {
    int type;
    std::int64_t group;
    std::int32_t quantity;
};

// One demo pump with a real driver, poller and log, driven by hand. A test places an order on the
// pump and calls Cycle through one of the RunUntil helpers; the poller then moves the dispenser,
// and the pump follows its state, writes rows to the store and sends records to the link. The
// controller belongs to the driver and is only pointed to here, which fixes the order of TearDown.
class JobSide : public ::testing::Test {
protected:
    FakeTime time;
    FakePacing pacing;
    DialogRecorder dialogs;
    Station st;
    std::unique_ptr<TDemoPumpDriver> driver;
    TPumpPoller poller{0};
    TPumpControllerLocal* ctl = nullptr;
    TPump* pump = nullptr;
    std::string dir;
    std::unique_ptr<OutputStore> store;
    RecordLink link;
    std::unique_ptr<data::TRudEventLog> log;

    void SetUp() override
    {
        // The demo controller panel outlives a single test, so it is released before the driver is
        // made as well as after it.
        FreeDemoControllerForm();
        // The folder carries the test's name, so two tests of the fixture do not share a
        // station.db.
        dir = os::testing::FreshTestFolder(std::string("pump_job_") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        store = std::make_unique<OutputStore>(dir);
        log = LinkedLog(dir, link, &st.fc);
        // The log, the store and the open shift have to be in place before the pump runs, since
        // the pump reaches them through the station's services while it follows the controller.
        st.fc.services.eventLog = log.get();
        st.fc.services.outputRows = store.get();
        st.fc.site.shiftOpen = true;
        driver = std::make_unique<TDemoPumpDriver>(nullptr, "sdly:200");
        st.Product(1, 50);
        st.Tank(1, 1)->Remainder = 10000;
        pump = st.Pump(1, 1, 1, 1);
        ctl = driver->NewController(1, 1, 1, 1, 1, Currency::FromInt(50));
        // The controller joins the poller before the poller is attached, and the pump gets it
        // before the activation, so the first state change is already seen by both.
        poller.AddController(ctl);
        pump->SetController(ctl);
        poller.Attach();
        ctl->PostActivate(Currency::FromInt(50));
        // Activation is answered by the poller, not by the call, so the side is cycled until it is
        // idle: at most 100 cycles, or 10 s of the fake clock. The ASSERT that follows stops a
        // test whose pump did not come up.
        for (int i = 0; i < 100 && pump->GetCtlState() != psIdle; ++i) Cycle();
        ASSERT_EQ(pump->GetCtlState(), psIdle);
        // Drops what the pump gathered while it came up, so that a test finds no job and an empty
        // record list.
        pump->ClearJob();
        link.blocks.clear();  // the link-restored record of the first follow-up
    }
    void TearDown() override
    {
        // The poller still points at a controller the driver owns, so it is detached before the
        // driver is destroyed.
        poller.Detach();
        driver.reset();
        FreeDemoControllerForm();
    }
    void Cycle()
    {
        // The order makes one turn of the station: the dispenser acts, 100 ms pass, and then the
        // pump looks at the new state. A change made by the poller is therefore seen by the pump
        // in the same cycle.
        poller.RunOnce();
        FakeTime::AdvanceMs(100);
        pump->UpdateFromController();
    }
    // Runs the side until the pump is free again (or the limit).
    bool RunUntilFree(int limit = 3000)
    {
        // The limit of 3000 cycles is 300 s on the fake clock. At least one cycle runs before the
        // pump is looked at, so a pump that was free when the function was called does not end it
        // at once.
        for (int i = 0; i < limit; ++i) {
            Cycle();
            if (pump->GetCtlState() == psIdle && !pump->HasJob()) return true;
        }
        return false;
    }
    bool RunUntilState(std::uint8_t state, int limit = 3000)
    {
        // Unlike RunUntilFree, this looks at the state first: a pump that is already in the wanted
        // state costs no cycle and no time. After the limit the answer is that of a last
        // comparison.
        for (int i = 0; i < limit && pump->GetCtlState() != state; ++i) Cycle();
        return pump->GetCtlState() == state;
    }
    std::vector<Rec> Records()
    {
        std::vector<Rec> out;
        for (const std::string& b : link.blocks) {
            // A block that does not parse as a complete record is passed over. The casts then take
            // the quantity from the three record types that have one; for the others it stays 0.
            auto r = data::TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size()));
            if (!r) continue;
            std::int32_t q = 0;
            if (auto* o = dynamic_cast<data::TOutputRec*>(r.get())) q = o->quantity;
            if (auto* o = dynamic_cast<data::TPumpStartRec*>(r.get())) q = static_cast<std::int32_t>(o->quantity);
            if (auto* o = dynamic_cast<data::TStartPumpJobRec*>(r.get())) q = static_cast<std::int32_t>(o->quantity);
            out.push_back({r->RecType(), r->EventGroupID(), q});
        }
        return out;
    }
    static std::vector<int> Types(const std::vector<Rec>& recs)
    {
        // Keeps the order of writing, which is what the tests compare: an output record before its
        // start record would fail them.
        std::vector<int> t;
        for (const Rec& r : recs) t.push_back(r.type);
        return t;
    }
    // Kind 0 is cash. The caller adds whether the order is prepaid; a dose of 0 is used for an
    // output without a limit.
    TJobOrder Cash(std::int32_t ml)
    {
        TJobOrder o;
        o.dose = ml;
        o.paymentKind = 0;
        return o;
    }
};

}  // namespace

TEST_F(JobSide, PrepaidCashJobsRunFromOrderToAFreePump)
{
    // 5 l at 50.00 are 250.00, stored as 2500000. The order by money arrives with its dose already
    // worked out, 100.00 / 50 = 2 l, and with the sum beside it; both rows must end in a booked
    // volume and amount that agree.
    struct Row {
        const char* name;
        bool byMoney;
        std::int32_t dose;
        double money;
        std::int32_t expectMl;
        std::int64_t expectAmountRaw;
        int orderType;
    } rows[] = {
        {"by volume: 5 l", false, 5000, 0, 5000, 2500000, 0},
        {"by money: 100.00 buys 2 l", true, 2000, 100, 2000, 1000000, 1},
    };
    // Both orders run on the same pump and in the same shift, so the shift's cash volume adds up:
    // 5 l after the first order and 7 l after the second.
    double litres = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        link.blocks.clear();
        const std::size_t rowsBefore = store->Rows().size();
        TJobOrder o = Cash(r.dose);
        o.moneyDose = r.byMoney;
        o.moneyAmount = r.money;
        o.prepaid = true;
        std::int32_t code = -1;
        ASSERT_TRUE(pump->StartByTerminal(o, &code));
        EXPECT_EQ(code, kStartAccepted);
        EXPECT_EQ(pump->StartStage, 6) << "the start asked from the controller";
        // Taken while the job runs, because the job record is cleared when the pump becomes free
        // and only LastJob keeps the number.
        const std::int64_t jobId = pump->Job.JobId;
        ASSERT_NE(jobId, 0);
        ASSERT_TRUE(RunUntilState(psOutput));
        EXPECT_EQ(pump->StartStage, 0) << "the start is over once the output runs";
        ASSERT_TRUE(RunUntilFree());
        EXPECT_EQ(pump->FinishStage, 0);
        EXPECT_EQ(pump->LastJob.JobId, jobId);
        EXPECT_EQ(pump->Job.JobId, 0) << "the job record is cleared";

        auto out = store->Rows();
        ASSERT_EQ(out.size(), rowsBefore + 1);
        EXPECT_EQ(out.back().jobId, jobId);
        EXPECT_EQ(out.back().ml, r.expectMl);
        EXPECT_EQ(out.back().amountRaw, r.expectAmountRaw);
        EXPECT_EQ(out.back().kind, 0);

        const auto recs = Records();
        // Three records in this order: the order (77), the start (4) and the output (1). They
        // share the job's id as their group, by which the log can put them together again.
        EXPECT_EQ(Types(recs), (std::vector<int>{77, 4, 1}));
        for (const Rec& rec : recs) EXPECT_EQ(rec.group, jobId) << "record " << rec.type;
        ASSERT_EQ(recs.size(), 3u);
        EXPECT_EQ(recs[0].quantity, r.dose);
        EXPECT_EQ(recs[2].quantity, r.expectMl);
        litres += r.expectMl / 1000.0;
        // The total is compared after the output has been booked, so it shows that each job was
        // counted exactly once.
        EXPECT_DOUBLE_EQ(pump->Shift.cashVolume, litres) << "the realization of this workstation";
    }
}

TEST_F(JobSide, PostpaidCashJobIsClosedOnceByItsPayment)
{
    LogCapture lines;
    // With a dose of 0 the demo pump stops by itself, and the volume is not known in advance. The
    // test therefore reads it from the pump and checks the row against that.
    TJobOrder o = Cash(0);
    o.prepaid = false;
    ASSERT_TRUE(pump->StartByTerminal(o, nullptr));
    const std::int64_t jobId = pump->Job.JobId;
    ASSERT_TRUE(RunUntilState(psOutput));
    EXPECT_EQ(pump->GetOwnerWs(), kOwnerNobody) << "a post-paid job releases the pump at its start";
    ASSERT_TRUE(RunUntilState(psOutputComplete));
    // Twenty more cycles, 2 s, give the follow-up time to close the output by itself, which it
    // must not do for a job that is neither prepaid nor paid.
    for (int i = 0; i < 20; ++i) Cycle();
    EXPECT_EQ(pump->GetCtlState(), psOutputComplete) << "an unpaid output waits for its payment";
    EXPECT_TRUE(store->Rows().empty());
    const std::int32_t dispensed = pump->GetJobOutput();
    ASSERT_GT(dispensed, 0);

    // Payment in cash for the whole output. This one call closes the job and writes its row and
    // output record, without another cycle.
    pump->PayPostpaidOutput(0, 0, pump->GetJobOutputAmount(), "");
    ASSERT_EQ(store->Rows().size(), 1u);
    EXPECT_EQ(store->Rows()[0].ml, dispensed);
    EXPECT_EQ(store->Rows()[0].jobId, jobId);
    const auto recsAfterFirst = Records();
    EXPECT_EQ(Types(recsAfterFirst), (std::vector<int>{77, 4, 1}));

    // The sum differs from the first payment, so a second booking could not pass for the first
    // one. The pump recognises the transaction as closed already, logs it and leaves the rows and
    // records alone.
    pump->PayPostpaidOutput(0, 0, Currency::FromInt(1), "");
    EXPECT_EQ(lines.Count("1/1: doubly closed transaction"), 1);
    EXPECT_EQ(store->Rows().size(), 1u) << "the second payment changes nothing";
    EXPECT_EQ(Records().size(), recsAfterFirst.size());
    // The doubled payment must not hold the pump either: it still goes back to idle.
    ASSERT_TRUE(RunUntilFree());
}

TEST_F(JobSide, StoppedJobWritesItsStopRecordAndIsBookedAtTheVolumeDelivered)
{
    TJobOrder o = Cash(10000);
    o.prepaid = true;
    ASSERT_TRUE(pump->StartByTerminal(o, nullptr));
    ASSERT_TRUE(RunUntilState(psOutput));
    while (pump->GetOutputSoFar() < 1000) Cycle();
    // The stop goes straight to the controller here, past the pump, so the test sets the pump's
    // mark of an operator's stop itself, before the dispenser can report that it stopped.
    pump->OperatorStop = true;
    ctl->PostStop();
    ASSERT_TRUE(RunUntilState(psStopped));
    // A prepaid job that stopped short stays open until the operator
    // finishes it.
    const std::int32_t dispensed = pump->GetOutputSoFar();
    ASSERT_GT(dispensed, 0);
    ASSERT_LT(dispensed, 10000);
    ASSERT_TRUE(pump->CanCloseJob(psStopped, true));
    pump->CloseJob();
    auto out = store->Rows();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ml, dispensed) << "the customer pays for what was delivered";
    // The stop adds record 5 between the start and the output.
    EXPECT_EQ(Types(Records()), (std::vector<int>{77, 4, 5, 1}));
}

namespace {

// An orderer that keeps what it hears, or refuses everything it hears.
struct RecordingOrderSource : IOrderSource {
    // Each notice is kept before the refusal is thrown, so a test can count the calls that failed
    // as well.
    std::vector<TOrderStartNotice> starts;
    std::vector<TOrderEndNotice> ends;
    bool refuse = false;
    void OrderStarted(const TOrderStartNotice& n) override
    {
        starts.push_back(n);
        if (refuse) throw std::runtime_error("ведомость закрыта");
    }
    void OrderEnded(const TOrderEndNotice& n) override
    {
        ends.push_back(n);
        if (refuse) throw std::runtime_error("ведомость закрыта");
    }
};

}  // namespace

TEST_F(JobSide, OrderSourceHearsOfAPrepaidJobsStartAndItsShortEndOnce)
{
    // Shared with the order: the job keeps the source until its end, and the test reads the
    // notices through its own pointer.
    auto source = std::make_shared<RecordingOrderSource>();
    TJobOrder o = Cash(10000);
    o.prepaid = true;
    o.waybillText = "ПЛ 17";
    o.orderSource = source;
    ASSERT_TRUE(pump->StartByTerminal(o, nullptr));
    ASSERT_TRUE(RunUntilState(psOutput));
    ASSERT_EQ(source->starts.size(), 1u) << "told before the fuel flows";
    const TOrderStartNotice& s = source->starts[0];
    EXPECT_EQ(s.fuelingPoint, 1);
    EXPECT_EQ(s.tankNo, 1);
    EXPECT_EQ(s.waybill, "ПЛ 17");
    EXPECT_DOUBLE_EQ(s.price, 50);
    EXPECT_EQ(s.productCode, pump->ProductCode());
    EXPECT_EQ(s.jobId, pump->Job.JobId);
    EXPECT_DOUBLE_EQ(s.doseLitres, 10);
    EXPECT_TRUE(source->ends.empty());

    while (pump->GetOutputSoFar() < 1000) Cycle();
    pump->OperatorStop = true;
    ctl->PostStop();
    ASSERT_TRUE(RunUntilState(psStopped));
    const std::int32_t dispensed = pump->GetOutputSoFar();
    pump->CloseJob();
    ASSERT_TRUE(RunUntilFree());
    // Checked again after the end: closing the job must not announce its start a second time.
    ASSERT_EQ(source->starts.size(), 1u);
    ASSERT_EQ(source->ends.size(), 1u);
    const TOrderEndNotice& e = source->ends[0];
    EXPECT_DOUBLE_EQ(e.litres, dispensed / 1000.0);
    // The figure is dispensed less ordered: 1200 ml out of 10000 would give -8.8 l. A reader of
    // the notice has to expect the minus sign.
    EXPECT_DOUBLE_EQ(e.undeliveredLitres, (dispensed - 10000) / 1000.0) << "the rest of the dose, negative";
    EXPECT_EQ(e.waybill, "ПЛ 17");
    EXPECT_EQ(e.paymentKind, 0);
    EXPECT_EQ(e.jobId, s.jobId);
}

TEST_F(JobSide, OrderSourceOfAPostpaidPaymentHearsOfItsEnd)
{
    TJobOrder o = Cash(0);
    o.prepaid = false;
    ASSERT_TRUE(pump->StartByTerminal(o, nullptr));
    ASSERT_TRUE(RunUntilState(psOutputComplete));
    const std::int32_t dispensed = pump->GetJobOutput();
    auto source = std::make_shared<RecordingOrderSource>();
    // The source comes with the payment and not with the order, as nobody had ordered the fuel
    // when the pump was started. The job can therefore tell it only of the end.
    pump->PayPostpaidOutput(0, 0, pump->GetJobOutputAmount(), "", nullptr, nullptr, source);
    EXPECT_TRUE(source->starts.empty()) << "a post-paid job's start is nobody's order yet";
    ASSERT_EQ(source->ends.size(), 1u);
    EXPECT_DOUBLE_EQ(source->ends[0].litres, dispensed / 1000.0);
    EXPECT_DOUBLE_EQ(source->ends[0].undeliveredLitres, 0);
    // 0.05 a millilitre is 50.00 a litre.
    EXPECT_EQ(source->ends[0].paidSum, Currency::FromDouble(dispensed * 0.05));
    ASSERT_EQ(store->Rows().size(), 1u);
}

TEST_F(JobSide, OrderSourceThatFailsIsLoggedAndShownAndTheSaleIsStillBooked)
{
    ASSERT_TRUE(log->Open());
    auto source = std::make_shared<RecordingOrderSource>();
    // Both notices are refused, the one at the start and the one at the end. Each refusal must be
    // caught inside the pump, for otherwise the job would break off between its order and its
    // output row.
    source->refuse = true;
    TJobOrder o = Cash(2000);
    o.prepaid = true;
    o.orderSource = source;
    ASSERT_TRUE(pump->StartByTerminal(o, nullptr));
    ASSERT_TRUE(RunUntilFree());
    EXPECT_EQ(source->starts.size(), 1u);
    EXPECT_EQ(source->ends.size(), 1u);
    ASSERT_EQ(store->Rows().size(), 1u);
    EXPECT_EQ(store->Rows()[0].ml, 2000);
    const auto types = Types(Records());
    // The two exception records stand between the order record, which stays first, and the output
    // record, which stays last.
    EXPECT_EQ(std::count(types.begin(), types.end(), 41), 2) << "an exception record for each refusal";
    EXPECT_EQ(types.front(), 77);
    EXPECT_EQ(types.back(), 1);
    EXPECT_EQ(std::count(dialogs.shown.begin(), dialogs.shown.end(), std::string("ведомость закрыта.|Ошибка")), 2);
}

TEST_F(JobSide, RefusedRowKeepsTheJobAndARetryWritesItOnce)
{
    TJobOrder o = Cash(3000);
    o.prepaid = true;
    // Refused before the start, so the very first attempt to write the row fails.
    store->Refuse(true);
    ASSERT_TRUE(pump->StartByTerminal(o, nullptr));
    ASSERT_TRUE(RunUntilState(psOutputComplete));
    // Five more cycles show that a failed stage is neither passed over nor repeated by the
    // follow-up: it waits for the retry.
    for (int i = 0; i < 5; ++i) Cycle();
    EXPECT_NE(pump->FinishStage, 0) << "the job stays at its finish stage";
    EXPECT_TRUE(pump->StageFailed);
    EXPECT_TRUE(pump->HasJob()) << "the pump stays held";
    EXPECT_EQ(pump->GetCtlState(), psOutputComplete) << "the controller is not reset";
    EXPECT_TRUE(store->Rows().empty());
    EXPECT_EQ(Types(Records()), (std::vector<int>{77, 4})) << "no output record before its row";
    EXPECT_DOUBLE_EQ(pump->Shift.cashVolume, 0) << "nor a realization";
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_NE(dialogs.shown.back().find("disk full"), std::string::npos);

    store->Refuse(false);
    // Called twice on purpose. The first retry writes the row and goes on to the record and the
    // shift's total; the second finds the stage done and must not book the 3 l again.
    pump->RetryFinishStage();
    pump->RetryFinishStage();
    ASSERT_EQ(store->Rows().size(), 1u);
    EXPECT_EQ(store->Rows()[0].ml, 3000);
    EXPECT_EQ(Types(Records()), (std::vector<int>{77, 4, 1}));
    EXPECT_DOUBLE_EQ(pump->Shift.cashVolume, 3.0);
    ASSERT_TRUE(RunUntilFree());
}

TEST_F(JobSide, FuelSoldOutsideAShiftIsStillBooked)
{
    // Counts the start and the end of the transaction and keeps the operator's notices, so the
    // test can show that the sale outside the shift was told once.
    struct Notices : IJobNotices {
        std::vector<std::string> told;
        int started = 0, completed = 0;
        void FuelTransactionStarted(TPump&) override { ++started; }
        void FuelTransactionComplete(TPump&) override { ++completed; }
        void OperatorNotice(TPump&, const std::string& text) override { told.push_back(text); }
    } notices;
    st.fc.services.notices = &notices;
    TJobOrder o = Cash(2000);
    o.prepaid = true;
    ASSERT_TRUE(pump->StartByTerminal(o, nullptr));
    st.fc.site.shiftOpen = false;  // the shift was closed while the pump ran
    ASSERT_TRUE(RunUntilFree());
    auto out = store->Rows();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ml, 2000);
    // The row is marked, and the sale is otherwise treated like any other: it has its record and
    // counts in the shift's cash volume.
    EXPECT_TRUE(out[0].outsideShift);
    EXPECT_EQ(Types(Records()), (std::vector<int>{77, 4, 1}));
    EXPECT_DOUBLE_EQ(pump->Shift.cashVolume, 2.0);
    EXPECT_EQ(notices.told, (std::vector<std::string>{"Топливо отпущено вне смены"}));
    EXPECT_EQ(notices.started, 1);
    EXPECT_EQ(notices.completed, 1);
    // The notices object is local and goes before the fixture does; TearDown must not find its
    // address in the services.
    st.fc.services.notices = nullptr;
}

TEST_F(JobSide, IntakeRefusals)
{
    struct Row {
        const char* name;
        std::int32_t owner;  // reserved by another workstation, or -1
        std::int32_t code;
    } rows[] = {
        {"reserved by another workstation", 5, kStartNotReserved},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The controller is reserved for workstation 5, so the pump cannot capture it for the
        // order. The refusal comes back as a code, and neither the start stage nor the log shows
        // an attempt.
        ASSERT_TRUE(ctl->Capture(r.owner));
        std::int32_t code = -1;
        TJobOrder o = Cash(1000);
        o.terminalOrder = true;
        EXPECT_FALSE(pump->StartByTerminal(o, &code));
        EXPECT_EQ(code, r.code);
        EXPECT_EQ(pump->StartStage, 0);
        EXPECT_TRUE(link.blocks.empty()) << "no order record";
        // Frees the pump again for the case below, which has to fail for its own reason and not
        // for the reservation.
        ctl->Release(r.owner);
    }
    {
        SCOPED_TRACE("a card payment on a station without terminals");
        TJobOrder o = Cash(1000);
        o.paymentKind = 0x50000001;
        o.terminalId = 3;
        // This refusal is an exception and not a code: the operator has already seen the message,
        // and EAbort ends the order without another one. The reservation taken for the order must
        // be given back on this way out too.
        EXPECT_THROW(pump->StartByTerminal(o, nullptr), rtl::EAbort);
        EXPECT_EQ(dialogs.shown.back(), "Терминал  не проинициализирован.|Ошибка");
        EXPECT_EQ(pump->GetOwnerWs(), kOwnerNobody) << "the reservation is released";
    }
}

namespace {

// A controller whose start request starts the output at once.
struct StartingController : FakeController {
    // The base class keeps the request for the test to read; the state changes at once, so the
    // pump's next look finds the start under way without a poller.
    void SetRequest(std::uint8_t code) override
    {
        FakeController::SetRequest(code);
        if (code == prStart) status.state = psStarting;
    }
};

// A pump on a controller the test sets the status of.
struct FakeSide {
    // The station has one pump, and its controller is a plain status record the test fills in.
    // Setting the status and calling UpdateStatus or UpdateFromController replaces the fuelling;
    // requests to the controller and output rows are only collected. No clock runs here unless a
    // test brings one.
    DialogRecorder dialogs;
    Station st;
    StartingController ctl;
    TPump* pump = nullptr;
    struct Rows : IPumpOutputRows {
        std::vector<TOutputRow> rows;
        void WriteOutputRow(const TOutputRow& r) override { rows.push_back(r); }
    } out;

    FakeSide()
    {
        // With the shift closed the rows would be marked as sold outside it, and the operator
        // would be told.
        st.fc.site.shiftOpen = true;
        st.fc.services.outputRows = &out;
        pump = st.Simple();
        pump->SetController(&ctl);
        // Lets the pump read the controller's first status, so a test begins with a pump that
        // knows its state.
        pump->UpdateStatus();
    }
    // Tells only that the request was made at some time, not how often or in which order; where
    // that matters, the tests compare the whole list.
    bool Requested(std::uint8_t code) const
    {
        return std::find(ctl.requests.begin(), ctl.requests.end(), code) != ctl.requests.end();
    }
    // A prepaid job of dose ml at receipt mode m that dispensed out ml and
    // stands in state s.
    void Finished(std::int32_t dose, std::uint8_t mode, std::int32_t out, std::uint8_t s = psOutputComplete)
    {
        pump->Job.Dose = dose;
        pump->Job.Prepaid = true;
        pump->Job.ReceiptMode = mode;
        // The prepaid sum is that of the full dose, whatever was dispensed, so that a short output
        // leaves money to settle.
        pump->Job.PaidSum = pump->DoseToAmount(dose);
        ctl.status.owner = 1;
        ctl.status.state = s;
        ctl.status.flags = kSfLimited;
        ctl.status.transactionNo = 9;
        ctl.status.dispensed = out;
        // UpdateStatus only takes the status over. The job is not followed up, so it stays open
        // and the test decides when it is closed, and can still change the job before that.
        pump->UpdateStatus();
    }
};

}  // namespace

TEST(JobProgress, OwnerlessJobIsClosedByTheMainComputer)
{
    // An output held by nobody would stay open for ever unless one workstation took it, and if all
    // did it would be booked several times. So the main computer alone closes it and says so in
    // the log; an output held here is closed without the line.
    struct Row {
        const char* name;
        bool mainComputer;
        std::int32_t owner;
        int logLines;
        std::size_t rows;
    } rows[] = {
        {"held by nobody, on the main computer", true, kOwnerNobody, 1, 1},
        {"held by nobody, on another workstation", false, kOwnerNobody, 0, 0},
        {"held here", false, 1, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // At the program's default level: the line must appear in every
        // station's log, not only in a full one.
        LogCapture lines(core::kLogLevelDefault);
        FakeSide side;
        side.st.fc.site.mainComputer = r.mainComputer;
        side.pump->Job.Dose = 2000;
        side.pump->Job.Prepaid = true;
        side.ctl.status.owner = r.owner;
        side.ctl.status.state = psOutputComplete;
        side.ctl.status.flags = kSfLimited;
        side.ctl.status.transactionNo = 7;
        side.ctl.status.dispensed = 2000;
        // The follow-up itself closes the finished prepaid output; no CloseJob is called.
        side.pump->UpdateFromController();
        EXPECT_EQ(lines.Count("1: Закрытие ничейной транзакции"), r.logLines);
        ASSERT_EQ(side.out.rows.size(), r.rows);
        if (r.rows) {
            EXPECT_EQ(side.out.rows[0].ml, 2000);
            EXPECT_EQ(side.pump->ClosedTransaction, 7);
            EXPECT_TRUE(side.Requested(prReset)) << "the finished output is reset";
            // The fake still shows the same finished output of transaction 7. ClosedTransaction
            // holds that number, so the second look books nothing.
            side.pump->UpdateFromController();
            EXPECT_EQ(side.out.rows.size(), 1u) << "a transaction is closed once";
        }
    }
}

TEST(JobProgress, AutomaticStartTimeoutStopsAPumpThatDispensedNothing)
{
    // The limit is 10 s and has to be exceeded: 10000 ms are not enough, 10001 are. A single
    // millilitre shows that the customer has begun, and an attended job has an operator to watch
    // it.
    struct Row {
        const char* name;
        bool unattendedJob;
        std::int32_t dispensed;
        std::int64_t waitedMs;
        bool stopped;
    } rows[] = {
        {"nothing dispensed after the timeout", true, 0, 10001, true},
        {"one millilitre disarms it", true, 1, 10001, false},
        {"not yet expired", true, 0, 10000, false},
        {"an attended job", false, 0, 10001, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The fake clock is made first, so that the pump's times are read from it from the start.
        FakeTime time;
        LogCapture lines;
        FakeSide side;
        side.st.fc.config.botModeStartTimeout = 10;
        side.pump->Job.Unattended = r.unattendedJob;
        side.pump->Job.Prepaid = true;
        side.pump->Job.Dose = 5000;
        side.ctl.status.owner = 1;
        side.ctl.status.state = psStarting;
        side.ctl.status.flags = kSfLimited;
        side.ctl.status.dispensed = r.dispensed;
        side.pump->UpdateFromController();
        // The start time is set after the first follow-up, on the clock the test then moves on, so
        // the wait is exactly the row's.
        side.pump->StartTime = core::monotime::Current();
        FakeTime::AdvanceMs(r.waitedMs);
        side.pump->UpdateFromController();
        EXPECT_EQ(side.Requested(prStop), r.stopped);
        // The reason kept in the job tells this stop from one by the operator; it is set only
        // where the stop was requested.
        EXPECT_EQ(side.pump->Job.StopReason == 3, r.stopped);
        EXPECT_EQ(lines.Count("Истек таймаут запуска ТРК1 в автоматическом режиме, остановка ТРК"), r.stopped ? 1 : 0);
    }
}

// What a job's output row carries besides volume and money: the fuel's
// temperature and densities, the discounts, the card texts, the discount
// card's and bonus operations, the wholesale values and the tank's fuel
// class. Each of these was once dropped on the way to the fuel sale journal.
TEST(JobOutputRow, CarriesTheWholeSale)
{
    // A card payment kind; the list account below it is put together from its flags and the number
    // 1234, which the row books as 1000001234, the number filled up to nine digits behind a 1.
    constexpr std::int32_t kCard = 0x50000006;
    constexpr std::int32_t kNumberedAccount = kPayListAccounts | kPayAccountNumbered | 1234;
    // Each row gives the payment kind and the fuel, changes the job where needed and then looks at
    // the one output row. A null setup leaves the job as it is.
    struct Row {
        const char* name;
        std::int32_t kind;
        TFuelType fuel;
        std::function<void(TPump&, TTank&)> setup;
        std::function<void(const TOutputRow&)> check;
    };
    // The demo tank's figures: 0.755 kg/l entered at 25 degrees C.
    const double d15 = DensityAt15(1, 0.755, 25);
    const Row rows[] = {
        {"petrol reduced to 15 degrees from the tank's manual density", 0, TFuelType::FtPetrol, nullptr,
         [&](const TOutputRow& r) {
             EXPECT_DOUBLE_EQ(r.temperature, 25);
             EXPECT_NEAR(r.density, 0.755, 1e-9);
             EXPECT_NEAR(r.density15, d15, 1e-12);
             EXPECT_NEAR(r.volume15, ReducedVolume(1, d15, 25, 3), 1e-12);
             EXPECT_TRUE(r.cardText.empty());
             EXPECT_EQ(r.cardTranId, -1);
             EXPECT_EQ(r.lnrCardTypeId, -1);
             EXPECT_EQ(r.addedBonuses, 0);
         }},
        {"a product of no fuel type keeps the manual density unreduced", 0, TFuelType::FtUnspecifiedOrNotApplicable,
         nullptr,
         [](const TOutputRow& r) {
             EXPECT_DOUBLE_EQ(r.density, 0.755);
             EXPECT_EQ(r.density15, 0);
             EXPECT_EQ(r.volume15, 0);
         }},
        {"discounted job hands its discounts on", 0, TFuelType::FtPetrol,
         [](TPump& p, TTank&) { p.Job.Discounts->AddNew(1, 5, 10, nullptr); },
         [](const TOutputRow& r) {
             ASSERT_TRUE(r.discounts);
             std::uint8_t type = 0;
             double value = 0;
             // Fold brings the list down to one type and value for the row's price: 10.00 off a
             // litre leave 40.00, and 3 l come to 120.00.
             r.discounts->Fold(type, value, r.price, 3000);
             EXPECT_EQ(type, 1);
             EXPECT_DOUBLE_EQ(value, 10);
             EXPECT_EQ(r.amount, Currency::FromDouble(3 * 40.0));
         }},
        {"terminal's card and its transaction", kCard, TFuelType::FtPetrol,
         [](TPump& p, TTank&) {
             p.Job.Unattended = true;
             p.Job.TerminalId = 3;
             p.Job.OpCardData.TranID = 321;
             p.PaymentText = "7000111122223333";
         },
         [](const TOutputRow& r) {
             EXPECT_EQ(r.cardText, "7000111122223333");
             EXPECT_EQ(r.cardTranId, 321);
         }},
        {"numbered list account booked under its number", kNumberedAccount, TFuelType::FtPetrol, nullptr,
         [](const TOutputRow& r) { EXPECT_EQ(r.cardText, "1000001234"); }},
        {"card text of kind -3 behind its prefix", -3, TFuelType::FtPetrol,
         [](TPump& p, TTank&) {
             p.PaymentText = "5555";
             // The prefix stands before the text filled up to nine digits: 7 and 5555 give
             // 7000005555.
             p.PaymentTextPrefix = 7;
         },
         [](const TOutputRow& r) { EXPECT_EQ(r.cardText, "7000005555"); }},
        {"discount card operation kept with a cash sale", 0, TFuelType::FtPetrol,
         [](TPump& p, TTank&) {
             p.Job.SavedOpSet = true;
             p.Job.SavedCardNumber = "9001";
             p.Job.SavedOpData.LnrCardTypeID = 4;
             p.Job.SavedOpData.TranID = 55;
             p.Job.SavedOpData.RefundTranID = 56;
         },
         [](const TOutputRow& r) {
             EXPECT_EQ(r.lnrCardNumber, "9001");
             EXPECT_EQ(r.lnrCardTypeId, 4);
             EXPECT_EQ(r.lnrDebitTranId, 55);
             EXPECT_EQ(r.lnrRefundTranId, 56);
             EXPECT_EQ(r.cardTranId, -1) << "no card payment";
         }},
        {"bonuses added later to the account", 0, TFuelType::FtPetrol,
         [](TPump& p, TTank&) {
             p.Job.BonusAddAccount = 8;
             p.Job.BonusAddFlag = 1;
             p.Job.BonusAddAmount = 120;
         },
         [](const TOutputRow& r) {
             EXPECT_EQ(r.addedBonuses, 120);
             EXPECT_TRUE(r.delayedBonusAdd);
         }},
        {"wholesale loading and the tank's fuel class", 0, TFuelType::FtDiesel,
         [](TPump& p, TTank& t) {
             p.Job.WholesaleOrderId = 17;
             p.Job.WholesaleIsTrailer = 1;
             p.Job.WholesaleSection = 2;
             t.FuelClass = 5;
         },
         [](const TOutputRow& r) {
             EXPECT_EQ(r.wholesaleId, 17);
             EXPECT_TRUE(r.isTrailer);
             EXPECT_EQ(r.sectionNumber, 2);
             EXPECT_EQ(r.fuelClass, 5);
             EXPECT_NEAR(r.density15, DensityAt15(2, 0.755, 25), 1e-12);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeSide side;
        TTank& tank = *side.st.fc.tanks.Find(1);
        tank.ManualDensity = 0.755;
        tank.ManualTemperature = 25;
        side.st.fc.products.Find(1)->FuelType = r.fuel;
        // The job's number is made before the setup, as the setup may not clear it, and it is read
        // before the closing, which clears the job.
        side.pump->NewJobId();
        side.pump->Job.PaymentKind = r.kind;
        // Runs before Finished, which sets only the dose, the receipt mode, the paid sum and the
        // prepaid mark of the job and so keeps what the setup wrote.
        if (r.setup) r.setup(*side.pump, tank);
        const std::int64_t jobId = side.pump->Job.JobId;
        side.Finished(3000, 0, 3000);
        side.pump->CloseJob();
        ASSERT_EQ(side.out.rows.size(), 1u);
        const TOutputRow& row = side.out.rows[0];
        EXPECT_EQ(row.jobId, jobId);
        EXPECT_EQ(row.ml, 3000);
        EXPECT_EQ(row.paymentKind, r.kind);
        r.check(row);
    }
}

TEST(JobProgress, ShortPrepaidJobIsBookedAtTheVolumeDelivered)
{
    // Ten litres or ten millilitres short, the row shows what was delivered: 4980 ml are booked as
    // 4980 and 249.00, not as the 5000 of the order. The rows on both sides of 20 ml show that no
    // small difference is rounded away, for an account or for cash.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::int32_t dispensed;
    } rows[] = {
        {"an account job 20 ml short", kPayListAccounts + 5, 4980},
        {"an account job 21 ml short", kPayListAccounts + 5, 4979},
        {"a cash job 20 ml short", 0, 4980},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeSide side;
        side.pump->Job.Dose = 5000;
        side.pump->Job.Prepaid = true;
        side.pump->Job.PaymentKind = r.kind;
        side.ctl.status.owner = 1;
        side.ctl.status.state = psStopped;
        side.ctl.status.flags = kSfLimited;
        side.ctl.status.transactionNo = 3;
        side.ctl.status.dispensed = r.dispensed;
        // Only the status is taken over here, and the test then closes the stopped job itself.
        side.pump->UpdateStatus();
        side.pump->CloseJob();
        ASSERT_EQ(side.out.rows.size(), 1u) << "one row, no correction of a forgiven difference";
        EXPECT_EQ(side.out.rows[0].ml, r.dispensed);
        EXPECT_EQ(side.out.rows[0].amount, Currency::FromDouble(r.dispensed * 0.05));
        EXPECT_EQ(side.out.rows[0].paymentKind, r.kind);
    }
}

namespace {

// A register that keeps every document and answers with ids 100, 101, ...
struct RecordingRegister : IFiscalRegister {
    // One receipt as the register was given it. The section, the payment category, the extra lines
    // and the buyer are kept as well, because separate tests look at each of them.
    struct Doc {
        std::string kind;
        std::int32_t ml;
        double price, sum;
        std::int32_t section = 0, category = 0;
        std::vector<std::string> lines;
        TBuyer buyer;
    };
    std::vector<Doc> docs;
    bool bit31 = false;
    std::int32_t next = 100;
    bool Present() override { return true; }
    // Bit 31 is the one capability a test can switch on; the register denies the others.
    bool Capability(int bit) override { return bit == 31 && bit31; }
    std::int32_t RegisterFuelSale(const TFuelReceipt& r) override { return Add("sale", r); }
    std::int32_t RegisterFuelReturn(const TFuelReceipt& r) override { return Add("return", r); }
    std::int32_t QueuePrepaymentTicket(const TFuelReceipt& r) override { return Add("ticket", r); }
    // Non-fiscal documents as "title|line|line...".
    std::vector<std::string> slips;
    // Joined into one string, so that a test compares the title and the lines in one step.
    bool PrintNonFiscalDoc(const std::string& title, std::int32_t, const std::vector<std::string>& lines) override
    {
        std::string doc = title;
        for (const std::string& l : lines) doc += "|" + l;
        slips.push_back(doc);
        return true;
    }
    // The number returned is the one the pump waits for: the first document is 100, and a test
    // completes it by passing 100 to OnReceiptEvent.
    std::int32_t Add(const char* kind, const TFuelReceipt& r)
    {
        docs.push_back({kind, r.ml, r.price, r.sum, r.ecrSection, r.paymentCategory, r.extraLines, r.buyer});
        return next++;
    }
};

struct ReceiptSide : FakeSide {
    RecordingRegister ecr;
    ReceiptSide(double price = 50)
    {
        st.fc.services.fiscal = &ecr;
        // The price is set after the pump was built, so the 50.00 of the plain station is replaced
        // for this side alone.
        pump->ProductState()->SetPrice(Currency::FromDouble(price));
    }
};

// For receipt events whose document numbers do not matter to the test.
const std::int32_t kNoNumbers[4] = {0, 0, 0, 0};

}  // namespace

TEST(JobReceipts, ReceiptAmountsWithAndWithoutTheRegistersOwnSum)
{
    // 3333 ml at 50.00 are 166.65. The paid 167 is 0.35 above and is taken as the receipt's sum,
    // but only with both the register's capability and the option; 170 is 3.35 above and is left
    // alone.
    struct Row {
        const char* name;
        bool bit31;
        bool roundToPaid;
        double paid;
        double sum;
    } rows[] = {
        {"the list's amount", false, true, 167, 166.65},
        {"the register's sum from its price", true, false, 167, 166.65},
        {"rounded up to the whole paid sum", true, true, 167, 167.00},
        {"a paid sum too far off is not taken", true, true, 170, 166.65},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The option is on in the first row too, where the register lacks the capability: alone it
        // changes nothing.
        OptionGuard option(0x00000800, r.roundToPaid);
        ReceiptSide side;
        side.ecr.bit31 = r.bit31;
        side.pump->Job.PaidSum = Currency::FromDouble(r.paid);
        const TReceiptAmounts a = side.pump->CalcReceiptAmounts(3333, true);
        EXPECT_EQ(a.dose, 3333);
        EXPECT_NEAR(a.sum, r.sum, 1e-9);
        EXPECT_NEAR(a.ecrAmount, r.sum, 1e-9);
        // The paid sum on the receipt is the larger of what was paid and the receipt's sum, so a
        // customer's change is never negative.
        EXPECT_NEAR(a.paidSum, std::max(r.paid, r.sum), 1e-9);
    }
}

TEST(JobReceipts, ReceiptBeforeFuellingHoldsTheStartUntilPrinted)
{
    // With this option the start waits for the register's answer instead of going on as soon as
    // the receipt is handed over.
    OptionGuard wait(0x00800000, true);
    ReceiptSide side;
    StartingController& ctl = side.ctl;
    TJobOrder o;
    o.dose = 5000;
    o.receiptMode = 1;
    EXPECT_TRUE(side.pump->StartByTerminal(o, nullptr));
    // Stage 4 is the wait for the receipt. The order has been accepted and the call has returned
    // true, though the controller has not been asked for anything.
    EXPECT_EQ(side.pump->StartStage, 4);
    ASSERT_EQ(side.ecr.docs.size(), 1u);
    EXPECT_EQ(side.ecr.docs[0].kind, "sale");
    EXPECT_EQ(side.ecr.docs[0].ml, 5000);
    EXPECT_NEAR(side.ecr.docs[0].sum, 250, 1e-9);
    EXPECT_TRUE(ctl.requests.empty()) << "no start before the receipt";

    // Events are matched by the document's id: 777 belongs to somebody else, and 100 is the id the
    // register gave out first.
    side.pump->OnReceiptEvent(777, true, kNoNumbers);
    EXPECT_EQ(side.pump->StartStage, 4) << "another document's event does not count";
    const std::int32_t numbers[4] = {1, 2, 3, 4};
    side.pump->OnReceiptEvent(100, true, numbers);
    EXPECT_EQ(side.pump->StartStage, 6);
    // The numbers of the printed receipt are copied into the job, where a later return can refer
    // to them.
    EXPECT_EQ(side.pump->Job.ReceiptNumbers[3], 4);
    EXPECT_EQ(ctl.requests, (std::vector<std::uint8_t>{prStart}));
}

// The orderer's lines (the terminal's word on the cash the dose did not use)
// are printed under the prepayment's receipt, its retry too, and on none of
// the receipts of the job's end, where they no longer hold.
TEST(JobReceipts, TheOrdersLinesGoOnThePrepaymentsReceiptAlone)
{
    OptionGuard wait(0x00800000, true);
    ReceiptSide side;
    // 2 l will not be delivered, well above the 100 ml from which a return is printed; so both
    // documents of the end do appear and can be searched for the lines.
    side.st.fc.config.minRetCheckDoze = 100;
    side.st.fc.config.retCheckKind = 1;  // the whole receipt back and a new sale
    const std::vector<std::string> said{"Оставшаяся сумма: 0,47 р.", "Оставшаяся сумма должна быть погашена до 10.06.2026"};
    TJobOrder o;
    o.dose = 5000;
    o.receiptMode = 1;
    o.receiptLines = said;
    ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
    ASSERT_EQ(side.pump->StartStage, 4);
    // The first receipt fails, which leaves the start at its stage; the retry then prints a new
    // document from the job and not from the order, so the lines must have been kept there.
    side.pump->OnReceiptEvent(100, false, kNoNumbers);
    side.pump->RetryStartStage();
    ASSERT_EQ(side.ecr.docs.size(), 2u) << "the receipt and its retry";
    for (const auto& d : side.ecr.docs) {
        EXPECT_EQ(d.kind, "sale");
        ASSERT_GE(d.lines.size(), said.size());
        // Compares the last two lines only, as other lines may stand above them.
        EXPECT_EQ(std::vector<std::string>(d.lines.end() - 2, d.lines.end()), said) << "under the item, last";
    }
    side.Finished(5000, 1, 3000, psStopped);
    // The retried receipt was not confirmed by an event, so the test marks it as printed; without
    // that mark there would be nothing to return at the end.
    side.pump->Job.PrepaidReceiptPrinted = true;
    side.pump->CloseJob();
    ASSERT_EQ(side.ecr.docs.size(), 4u) << "the return and the new sale";
    for (std::size_t i = 2; i < side.ecr.docs.size(); ++i)
        for (const std::string& line : side.ecr.docs[i].lines)
            EXPECT_EQ(std::find(said.begin(), said.end(), line), said.end()) << side.ecr.docs[i].kind << ": " << line;
}

TEST(JobReceipts, ReturnReceiptsOfAnUnderFuelledPrepaidJob)
{
    // 5 l were paid and 3 delivered: either 2 l for 100.00 go back, or the whole 250.00 and a new
    // sale of 150.00 follow. 4950 ml leave 50 ml, below the smallest return of 100. At 5.00 a
    // litre, 2 ml are worth one minor unit, and the option decides whether such a return is
    // printed.
    struct Row {
        const char* name;
        double price;
        std::int32_t out;
        std::int32_t minReturn;
        std::int32_t kind;
        bool noZeroReturns;
        std::vector<std::string> docs;  // kind:ml:sum
    } rows[] = {
        {"the undelivered part", 50, 3000, 100, 0, false, {"return:2000:100.00"}},
        {"the whole receipt and a new sale", 50, 3000, 100, 1, false, {"return:5000:250.00", "sale:3000:150.00"}},
        {"less than the smallest return", 50, 4950, 100, 0, false, {}},
        {"returns are off", 50, 3000, 100, 0, false, {}},
        {"one minor unit, zero returns printed", 5, 4998, 0, 0, false, {"return:2:0.00"}},
        {"one minor unit, zero returns not printed", 5, 4998, 0, 0, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OptionGuard zero(0x70000200, r.noZeroReturns);
        ReceiptSide side(r.price);
        side.st.fc.config.minRetCheckDoze = r.minReturn;
        side.st.fc.config.retCheckKind = r.kind;
        // This setting is chosen by the row's name, so renaming that row changes what it tests.
        side.st.fc.config.retCheckType = std::string(r.name) == "returns are off" ? 1 : 0;
        side.Finished(5000, 1, r.out, psStopped);
        // Gives the job the amounts of the receipt printed before fuelling, for the full dose; the
        // return is reckoned from them.
        side.pump->FillReceiptAmounts(5000, true);
        side.pump->Job.PrepaidReceiptPrinted = true;
        side.pump->CloseJob();
        std::vector<std::string> docs;
        for (const auto& d : side.ecr.docs) {
            // The sum is compared as text with two decimals, together with the kind and the
            // volume, so that a whole list of documents can be compared at once.
            char sum[32];
            std::snprintf(sum, sizeof sum, "%.2f", d.sum);
            docs.push_back(d.kind + ":" + std::to_string(d.ml) + ":" + sum);
        }
        EXPECT_EQ(docs, r.docs);
        ASSERT_EQ(side.out.rows.size(), 1u);
        // What was delivered is booked whether or not a return was printed.
        EXPECT_EQ(side.out.rows[0].ml, r.out);
    }
}

// The return of an under-fuelled prepaid job is at the price the litre was
// sold at. Its sum is what goes back; a price made up from that sum (for a
// dose the receipt rounded, 63.8005 for 63.80) made the register raise the
// price to 63.81 and print the excess as "Округление".
TEST(JobReceipts, TheReturnIsAtThePriceSoldAt)
{
    // The sum is the receipt less the booked cost, each rounded on its own. 70.001 l at 63.80 are
    // 4466.06 and the 3 l given are 191.40, so 4274.66 go back. At 45.55 the receipt is 713.77 and
    // 1.1 l are 50.105, booked as 50.11, which leaves 663.66.
    struct Row {
        const char* name;
        double price;
        std::int32_t dose, out;
        std::int32_t returnedMl;
        double returnedSum;
    } rows[] = {
        {"a dose the receipt rounded up", 63.80, 70001, 3000, 67001, 4274.66},
        {"a whole-litre dose", 63.80, 70000, 3000, 67000, 4274.60},
        {"nothing delivered", 49.99, 10003, 0, 10003, 500.05},
        // 1.1 l at 57.15 is 62.865: booked as 62.87, so 508.63 goes back
        // (508.64 was printed: the receipt less the unrounded cost).
        {"a delivered cost of half a kopeck", 57.15, 10000, 1100, 8900, 508.63},
        {"the same at 45.55", 45.55, 15670, 1100, 14570, 663.66},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ReceiptSide side(r.price);
        side.st.fc.config.retCheckKind = 0;
        side.Finished(r.dose, 1, r.out, psStopped);
        side.pump->FillReceiptAmounts(r.dose, true);
        // Both figures are taken before the closing, while the job still holds the receipt's sum.
        const Currency sold = Currency::FromDouble(side.pump->Job.CheckSum);
        const Currency booked = side.pump->DoseToAmount(r.out);
        side.pump->Job.PrepaidReceiptPrinted = true;
        side.pump->CloseJob();
        // The return and the books add up to the receipt, to the kopeck.
        ASSERT_FALSE(side.ecr.docs.empty());
        EXPECT_EQ(Currency::FromDouble(side.ecr.docs[0].sum) + booked, sold);
        ASSERT_EQ(side.ecr.docs.size(), 1u);
        const auto& doc = side.ecr.docs[0];
        EXPECT_EQ(doc.kind, "return");
        EXPECT_EQ(doc.ml, r.returnedMl);
        EXPECT_DOUBLE_EQ(doc.price, r.price) << "the price sold at";
        EXPECT_NEAR(doc.sum, r.returnedSum, 1e-9);
        // Price by litres comes to the sum within the receipt's own coin.
        EXPECT_LT(std::abs(doc.price * doc.ml / 1000.0 - doc.sum), 0.01);
    }
}

TEST(JobReceipts, ReceiptAfterFuellingIsForTheVolumeDelivered)
{
    // With this option the pump is not reset while its receipt is still to be printed.
    OptionGuard lock(0x20000020, true);
    ReceiptSide side;
    side.Finished(5000, 2, 4990);
    side.pump->CloseJob();
    ASSERT_EQ(side.ecr.docs.size(), 1u);
    EXPECT_EQ(side.ecr.docs[0].ml, 4990) << "the customer pays for what was delivered";
    // 4.99 l at 50.00. The ordered 5 l appear neither on the receipt nor in the row.
    EXPECT_NEAR(side.ecr.docs[0].sum, 249.50, 1e-9);
    EXPECT_EQ(side.pump->FinishStage, 4) << "the pump stays locked until the receipt is printed";
    EXPECT_FALSE(side.Requested(prReset));
    // The row is written before the receipt is confirmed: a register that fails cannot lose the
    // sale, it can only hold the pump.
    ASSERT_EQ(side.out.rows.size(), 1u);
    // The answer to document 100 releases the stage. The reset follows, and neither the row nor
    // the receipt is made again.
    side.pump->OnReceiptEvent(100, true, kNoNumbers);
    EXPECT_EQ(side.pump->FinishStage, 0);
    EXPECT_TRUE(side.Requested(prReset));
    EXPECT_EQ(side.out.rows.size(), 1u) << "the row is written once";
    EXPECT_EQ(side.ecr.docs.size(), 1u);
}

TEST(JobReceipts, ReceiptByFactWaitsForEnter)
{
    // With this option the receipt for the delivered volume is not printed by itself; the closing
    // stops at stage 2, before the receipt and before the output row.
    OptionGuard noAuto(0x70000040, true);
    ReceiptSide side;
    side.Finished(5000, 2, 5000);
    side.pump->CloseJob();
    EXPECT_EQ(side.pump->FinishStage, 2);
    EXPECT_TRUE(side.ecr.docs.empty());
    EXPECT_TRUE(side.out.rows.empty());
    // The general "go on with the job" call has no effect at this stage, so the follow-up cannot
    // print the receipt behind the operator's back. FinishNow is the operator's own step.
    side.pump->CompleteJob();
    EXPECT_EQ(side.pump->FinishStage, 2) << "only Enter moves it on";
    side.pump->FinishNow();
    EXPECT_EQ(side.pump->FinishStage, 0);
    ASSERT_EQ(side.ecr.docs.size(), 1u);
    EXPECT_EQ(side.ecr.docs[0].ml, 5000);
    EXPECT_EQ(side.out.rows.size(), 1u);
}

TEST(JobReceipts, PrepaymentTicketBecomesAReceipt)
{
    ReceiptSide side;
    side.pump->Job.ReceiptMode = 1;
    try {
        // With receipt mode 1 there is no ticket to turn into a receipt, and the call has to
        // throw; the text is compared letter by letter, as the code spells it.
        PumpReceiptSetPrinted(*side.pump);
        ADD_FAILURE() << "no ticket waits";
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), "aready");
    }
    TJobOrder o;
    o.dose = 2000;
    // Receipt mode 3 queues a ticket in place of a receipt. Setting it as printed changes the
    // job's mode to 1 and registers a sale of the same 2 l.
    o.receiptMode = 3;
    ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
    ASSERT_EQ(side.ecr.docs.size(), 1u);
    EXPECT_EQ(side.ecr.docs[0].kind, "ticket");
    PumpReceiptSetPrinted(*side.pump);
    EXPECT_EQ(side.pump->Job.ReceiptMode, 1);
    ASSERT_EQ(side.ecr.docs.size(), 2u);
    EXPECT_EQ(side.ecr.docs[1].kind, "sale");
    EXPECT_EQ(side.ecr.docs[1].ml, 2000);
}

namespace {

// A driver whose stop of all pumps is only counted.
struct StopCountingDriver : RecordingDriver {
    StopCountingDriver() : RecordingDriver(nullptr, "") {}
    int stops = 0;
    // One call covers all pumps of the driver, which is what lets the test tell a stop per driver
    // from a stop per pump.
    void StopAll() override { ++stops; }
};

// Stands for the connection to the main computer. Only the stop is counted; the rest are there to
// complete the interface.
struct StopLink : IForecourtLink {
    int stops = 0;
    bool CaptureTank(std::int32_t, std::int32_t) override { return false; }
    void ReleaseTank(std::int32_t, std::int32_t) override {}
    void SelectPump(std::int32_t) override {}
    void StopAllPumps() override { ++stops; }
};

}  // namespace

TEST(StationOperations, EmergencyStopOfEveryPump)
{
    // Two pumps share one driver and the third has a controller without one. The main computer
    // stops the driver once for both and sends the third pump its own request. Another workstation
    // touches neither: it passes the stop on and leaves the record to the main computer.
    struct Row {
        const char* name;
        bool mainComputer;
        int driverStops, fakeStops, linkStops, records;
    } rows[] = {
        {"on the main computer every driver stops once", true, 1, 1, 0, 1},
        {"another workstation asks the main one", false, 0, 0, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dir = os::testing::FreshTestFolder("pump_job_emergency");
        RecordLink records;
        auto log = LinkedLog(dir, records);
        DialogRecorder dialogs;
        Station st;
        StopLink link;
        st.fc.services.eventLog = log.get();
        st.fc.services.link = &link;
        st.fc.site.mainComputer = r.mainComputer;
        st.Product(1);
        st.Tank(1, 1);
        StopCountingDriver driver;
        FakeController fake;
        // Both controllers come from the same driver, so a stop made for each pump would count 2.
        st.Pump(1, 1, 1, 1)->SetController(driver.Make(1, 1, 1));
        st.Pump(2, 1, 1, 2)->SetController(driver.Make(2, 1, 2));
        st.Pump(3, 1, 2, 1)->SetController(&fake);
        st.fc.EmergencyStopAllPumps();
        EXPECT_EQ(driver.stops, r.driverStops);
        EXPECT_EQ(std::count(fake.requests.begin(), fake.requests.end(), prStop), r.fakeStops);
        EXPECT_EQ(link.stops, r.linkStops);
        int stopAll = 0;
        for (const std::string& b : records.blocks) {
            // A block that does not parse gives null, which is tested before its type is read.
            // Type 7 is the record of the general stop.
            auto rec = data::TDataRec::EmitCompleteRecordFromMem(b.data(), static_cast<std::int64_t>(b.size()));
            stopAll += rec && rec->RecType() == 7;
        }
        EXPECT_EQ(stopAll, r.records);
    }
}

TEST(StationOperations, PumpCountersWaitForTheTotalisers)
{
    // Waiting makes sense only while a counter can still come: a totaliser that can be read, a
    // poller that runs, and no more than 30 s. The largest wait allows 100 ms beyond the expected
    // time for the last turn of the loop.
    struct Row {
        const char* name;
        bool readable;
        std::int64_t readyAfterMs;  // -1 never
        std::int64_t minWaitMs, maxWaitMs;
        bool message;
        std::int64_t pollersEndAfterMs = -1;  // the program's stop served in the wait
    } rows[] = {
        {"no pump can read its totaliser: no wait", false, -1, 0, 0, false},
        {"the totaliser comes after 2 s", true, 2000, 2000, 2100, true},
        {"a totaliser that never comes: 30 s", true, -1, 30000, 30100, true},
        {"at once", true, 0, 0, 100, false},
        {"the pollers end after 2 s: no counter comes, the wait gives up", true, -1, 2000, 2100, true, 2000},
        {"the pollers ended before: no wait", true, -1, 0, 100, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeTime time;
        FakePacing pacing;
        FakeSide side;
        if (r.readable) side.ctl.status.capabilities |= kCapTotaliserReadable;
        side.ctl.status.counterState = pcsUninitialized;
        struct Notices : IJobNotices {
            TForecourt* fc = nullptr;
            FakeController* ctl = nullptr;
            std::int64_t start = 0, readyAfter = -1, pollersEndAfter = -1;
            int depth = 0, maxDepth = 0, calls = 0;
            std::vector<std::string> messages;
            // Called from inside the wait, and so the place where the test changes the world: it
            // makes the counter ready or ends the pollers when their time has come. It also asks
            // for the counters again; were that call to wait as well, it would come back here and
            // the depth would pass 1.
            void ProcessMessages() override
            {
                ++calls;
                maxDepth = std::max(maxDepth, ++depth);
                fc->RequestPumpCounters(false);  // the operator asks again meanwhile
                --depth;
                if (readyAfter >= 0 && core::monotime::MillisSince(start) >= readyAfter) ctl->status.counterState = pcsReady;
                if (pollersEndAfter >= 0 && core::monotime::MillisSince(start) >= pollersEndAfter) TerminatePumpPollers();
            }
            void ShowWaitMessage(const std::string& text) override { messages.push_back(text); }
        } notices;
        notices.fc = &side.st.fc;
        notices.ctl = &side.ctl;
        notices.start = core::monotime::Current();
        notices.readyAfter = r.readyAfterMs;
        notices.pollersEndAfter = r.pollersEndAfterMs;
        // A time of 0 is set before the request and not from inside the wait, so these rows show
        // that the state is looked at before any waiting message appears.
        if (r.readyAfterMs == 0) side.ctl.status.counterState = pcsReady;
        if (r.pollersEndAfterMs == 0) TerminatePumpPollers();
        side.st.fc.services.notices = &notices;
        side.st.fc.RequestPumpCounters(true);
        const std::int64_t waited = core::monotime::MillisSince(notices.start);
        EXPECT_GE(waited, r.minWaitMs);
        EXPECT_LE(waited, r.maxWaitMs);
        EXPECT_LE(notices.maxDepth, 1) << "a second call while the first waits returns at once";
        if (r.message) {
            // The message is put up once and taken away again with an empty text, however long the
            // wait lasted.
            EXPECT_EQ(notices.messages, (std::vector<std::string>{"Запрос счетчиков ТРК", ""}));
        } else {
            EXPECT_TRUE(notices.messages.empty());
        }
        side.st.fc.services.notices = nullptr;
        // Ending the pollers holds for the whole process. It is undone after each row, or the rows
        // and tests that follow would find no poller running.
        ResumePumpPollers();
    }
}

namespace {

// The card payment the card tests use, on terminal 3.
constexpr std::int32_t kCardKind = 0x50000001;

// A card manager that answers as the test scripts it and records every
// transaction it was asked for, with ids 500, 501, ...; what it registers
// with an operation (payments, undelivered volumes) goes to `registered`.
struct ScriptedCards : ICardTransactions {
    // The defaults describe a plain terminal: the card is there, operations are queued and no
    // extra feature is offered. A test adds the features it needs; cashTypes lists the cash-card
    // operations the terminal allows.
    bool present = true, cashCard = false, lnrPresent = false, queues = true;
    std::set<Feature> features;
    std::set<std::int32_t> cashTypes = {0, 1, 2, 3, 4, 5};
    std::set<std::int32_t> running;
    std::vector<std::string> calls, registered;
    std::int32_t next = 500;
    bool TerminalReady(std::int32_t) override { return true; }
    std::string TerminalName(std::int32_t) override { return "T3"; }
    bool CardPresent(std::int32_t, std::int32_t) override { return present; }
    bool IsCashCardKind(std::int32_t, std::int32_t) override { return cashCard; }
    bool Offers(std::int32_t, Feature f, std::int32_t) override { return features.count(f) != 0; }
    bool CashCardOpAllowed(std::int32_t, std::int32_t type) override { return cashTypes.count(type) != 0; }
    bool LnrCardPresent(std::int32_t, std::int32_t) override { return lnrPresent; }
    std::int32_t PreDebitFuel(std::int32_t, terminals::TOpData& op, bool) override { return Add("predebit", op); }
    std::int32_t DebitFuel(std::int32_t, terminals::TOpData& op, bool) override { return Add("debit", op); }
    std::int32_t RefundFuel(std::int32_t, terminals::TOpData& op) override { return Add("refund", op); }
    std::int32_t DebitFuelLnr(std::int32_t, terminals::TOpData& op, bool) override { return Add("lnrdebit", op); }
    std::int32_t RefundFuelLnr(std::int32_t, terminals::TOpData& op) override { return Add("lnrrefund", op); }
    std::int32_t OrderFinished(std::int32_t, terminals::TOpData& op) override { return Add("finished", op); }
    std::int32_t BonusCardTransaction(std::int32_t, terminals::TOpData& op) override { return Add("bonus", op); }
    // The operation type goes into the recorded name, so "cashcard4:1000" is type 4 over 1000 ml.
    std::int32_t CashCardTransaction(std::int32_t type, std::int32_t, terminals::TOpData& op) override
    {
        return Add("cashcard" + std::to_string(type), op);
    }
    void RegisterUndelivered(terminals::TOpData&, std::int32_t ml) override
    {
        registered.push_back("undelivered:" + std::to_string(ml));
    }
    void RegisterPayment(terminals::TOpData&, std::int32_t ml, Currency) override
    {
        registered.push_back("payment:" + std::to_string(ml));
    }
    std::int32_t PreDebitFuelLnr(std::int32_t, terminals::TOpData& op, bool) override
    {
        return Add("lnrpredebit", op);
    }
    // Bonus cards: the terminal that handles them and the calculation's answer.
    std::int32_t bonusTerminal = -1;
    bool bonusApproves = false, noCardFirst = false;
    std::int32_t BonusTerminal() override { return bonusTerminal; }
    // Answers from two switches: whether the bonus is approved and whether the card has yet to be
    // read.
    bool CalcBonusAndDiscount(std::int32_t, std::int32_t, bool, double, double, double, bool& first) override
    {
        first = noCardFirst;
        return bonusApproves;
    }
    // Accounting refunds before a start: whether debits wait, the ids the
    // refunds get, whether the terminal is busy.
    bool debitsWait = false, busy = false;
    std::vector<std::int32_t> refundIds;
    // Both questions share one switch: debits that wait for a refund are also registered debits
    // here.
    bool RefundsWaitBeforeStart(std::int32_t, std::int32_t) override { return debitsWait; }
    bool HasRegisteredDebits(std::int32_t, std::int32_t) override { return debitsWait; }
    bool MarkTerminalInUse(std::int32_t) override { return !busy; }
    void FreeTerminal(std::int32_t) override { calls.push_back("free"); }
    std::vector<std::int32_t> QueueRefundsWithoutCard(std::int32_t, std::int32_t) override
    {
        calls.push_back("refunds");
        return refundIds;
    }
    // A refund that was performed clears the waiting debits, so the start that follows does not
    // find them again and ask for the refunds a second time. A refused one leaves the switch as it
    // is.
    bool CompleteDeferredRefund(std::int32_t id, bool performed) override
    {
        calls.push_back("summary:" + std::to_string(id));
        if (performed) debitsWait = false;
        return performed;
    }
    bool TransactionRunning(std::int32_t id) override { return running.count(id) != 0; }
    // Null stands for a receipt that was not printed and is recorded as "none".
    void RegisterReceiptOnTerminal(std::int32_t, std::int32_t tran, const std::int32_t* numbers) override
    {
        registered.push_back("receipt:" + std::to_string(tran) + ":" +
                             (numbers ? std::to_string(numbers[0]) : std::string("none")));
    }
    void MarkRefunded(terminals::TOpData&) override { registered.push_back("refunded"); }
    void AbortTransaction(std::int32_t id) override { calls.push_back("abort:" + std::to_string(id)); }
    std::vector<terminals::TOpData> ops;  // the records as they were queued
    // The operation is copied as it was queued, because the pump goes on changing its own record
    // when the answer comes. With queues off the call is still recorded but gets -1, the sign that
    // nothing was taken. Otherwise the ids run from 500, and a test answers them in that order.
    std::int32_t Add(const std::string& what, const terminals::TOpData& op)
    {
        calls.push_back(what + ":" + std::to_string(op.Quantity));
        ops.push_back(op);
        if (!queues) return -1;
        running.insert(next);
        return next++;
    }
};

// An order of 5 000 ml paid by kind on terminal 3.
TJobOrder CardOrder(std::int32_t kind)
{
    // Leaves the card step at 0, which is a debit at once; a test that wants the card read first
    // sets it to 1.
    TJobOrder o;
    o.dose = 5000;
    o.paymentKind = kind;
    o.terminalId = 3;
    return o;
}

struct CardSide : ReceiptSide {
    ScriptedCards cards;
    explicit CardSide(double price = 50) : ReceiptSide(price)
    {
        st.fc.services.cards = &cards;
        // No register, so card tests do not stop at receipt stages. A test about receipts puts the
        // side's register back.
        st.fc.services.fiscal = nullptr;
        pump->Tank()->Remainder = 10000;  // no question about the tank's dead remainder
    }
};

}  // namespace

TEST(JobCards, CardReadWithoutACardBecomesADebit)
{
    CardSide side;
    TJobOrder o = CardOrder(kCardKind);
    // Step 1 only reads the card before fuelling; the debit would come after it, for the volume
    // delivered. The read waits at stage 7 under id 500.
    o.cardStep = 1;
    ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
    EXPECT_EQ(side.pump->StartStage, 7);
    EXPECT_EQ(side.cards.calls, (std::vector<std::string>{"predebit:5000"}));

    bool notPresented = false;
    // A result is taken by its id and not by the stage the job is in. A foreign one must change
    // nothing and queue nothing.
    EXPECT_FALSE(side.pump->OnTransactionResult(999, 0, notPresented)) << "a foreign transaction";
    EXPECT_EQ(side.pump->StartStage, 7);
    EXPECT_FALSE(notPresented);
    EXPECT_EQ(side.cards.calls.size(), 1u);

    // The code -38 says that no card was presented. The job does not fail: it falls back to step
    // 0, and the debit of the full dose takes the place of the read, at stage 5 and under id 501.
    EXPECT_TRUE(side.pump->OnTransactionResult(500, -38, notPresented));
    EXPECT_TRUE(notPresented);
    EXPECT_EQ(side.pump->Job.CardStep, 0);
    EXPECT_EQ(side.pump->StartStage, 5);
    EXPECT_EQ(side.cards.calls, (std::vector<std::string>{"predebit:5000", "debit:5000"}));
    EXPECT_TRUE(side.ctl.requests.empty()) << "no start before the debit";

    notPresented = false;
    // The answer to the read comes again after it was used up; it must not pass for the answer to
    // the debit.
    EXPECT_FALSE(side.pump->OnTransactionResult(500, 0, notPresented)) << "the read's id is spent";
    EXPECT_TRUE(side.pump->OnTransactionResult(501, 0, notPresented));
    EXPECT_TRUE(side.pump->Job.DebitDone);
    EXPECT_EQ(side.pump->StartStage, 6);
    // The controller is asked to start only now that the debit is done.
    EXPECT_EQ(side.ctl.requests, (std::vector<std::uint8_t>{prStart}));
}

TEST(JobCards, CashCardRefundOfTheUndeliveredPart)
{
    // With 4 of 5 l delivered, 1000 ml are refunded by operation 4. With nothing delivered the
    // payment is cancelled as a whole by operation 5. At 1.00 a litre the missing millilitre is
    // worth 0.001, less than the smallest coin, so no operation is queued and the job ends at
    // once.
    struct Row {
        const char* name;
        double price;
        std::int32_t out;
        std::vector<std::string> calls;
        std::uint8_t stage;
    } rows[] = {
        {"a refund of the part not delivered", 50, 4000, {"cashcard4:1000"}, 14},
        {"nothing delivered: the payment is cancelled", 50, 0, {"cashcard5:5000"}, 15},
        {"below one minor unit: skipped", 1, 4999, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side(r.price);
        side.cards.cashCard = true;
        side.Finished(5000, 0, r.out, psStopped);
        side.pump->Job.PaymentKind = kCardKind;
        side.pump->Job.TerminalId = 3;
        // The amounts of the full dose, from which the worth of the undelivered part follows.
        side.pump->FillReceiptAmounts(5000, true);
        side.pump->CloseJob();
        EXPECT_EQ(side.cards.calls, r.calls);
        EXPECT_EQ(side.pump->FinishStage, r.stage);
        if (r.stage == 0) {
            ASSERT_EQ(side.out.rows.size(), 1u) << "the job completes";
            EXPECT_EQ(side.out.rows[0].ml, r.out);
            continue;
        }
        EXPECT_TRUE(side.out.rows.empty()) << "the rows follow the refund";
        bool notPresented = false;
        EXPECT_TRUE(side.pump->OnTransactionResult(500, 0, notPresented));
        // Once the stage has gone to 0 the job may have been cleared, and the mark with it, so
        // either of the two is accepted.
        EXPECT_TRUE(side.pump->Job.RefundDone || side.pump->FinishStage == 0);
        EXPECT_EQ(side.pump->FinishStage, 0);
        // A cancelled payment for no fuel leaves no output row.
        ASSERT_EQ(side.out.rows.size(), r.out ? 1u : 0u);
    }
}

TEST(JobCards, BonusCardNotPresented)
{
    struct Row {
        const char* name;
        bool askFirst;
        int answer;  // 1 yes, 2 no
        bool dropped;
        std::size_t questions;
    } rows[] = {
        {"dropped without a question", false, 1, true, 0},
        {"dropped after the operator agrees", true, 1, true, 1},
        {"kept when the operator refuses", true, 2, false, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        // The bit 0x4 makes the pump ask before it drops the bonus.
        side.st.fc.config.bonusParams = r.askFirst ? 0x4 : 0;
        side.dialogs.answers = {r.answer};
        TPump& p = *side.pump;
        p.Job.Dose = 2000;
        p.Job.Prepaid = true;
        p.Job.UseBonusCard = p.Job.BonusQueued = true;
        // Puts the job by hand into the wait for the bonus operation, stage 12, with transaction
        // 700; the order and the bonus calculation that would lead there are left out.
        p.SetStartStage(1);
        p.SetStartStage(12);
        p.CardTranId = 700;
        bool notPresented = false;
        // The code -18 is the missing bonus card. If the bonus is dropped, the start goes on to
        // the controller. If the operator keeps it, the stage stays and is marked as failed, so
        // that it can be tried again.
        EXPECT_TRUE(p.OnTransactionResult(700, -18, notPresented));
        EXPECT_TRUE(notPresented);
        EXPECT_EQ(side.dialogs.shown.size(), r.questions);
        if (r.questions) {
            EXPECT_EQ(side.dialogs.shown[0], "Не предъявлена бонусная карта.\r\nОтказаться от ее использования?|Подтвердите");
        }
        EXPECT_EQ(p.Job.BonusRefused, r.dropped);
        if (r.dropped) {
            EXPECT_EQ(p.StartStage, 6) << "the start goes on without the bonus";
            EXPECT_EQ(side.ctl.requests, (std::vector<std::uint8_t>{prStart}));
        } else {
            EXPECT_EQ(p.StartStage, 12);
            EXPECT_TRUE(p.StageFailed);
            EXPECT_TRUE(side.ctl.requests.empty());
        }
    }
}

TEST(JobCards, CardDebugLogCarriesNoCardData)
{
    LogCapture lines;
    CardSide side;
    side.cards.cashCard = true;
    TPump& p = *side.pump;
    p.Job.Dose = 5000;
    p.Job.PaymentKind = kCardKind;
    p.Job.TerminalId = 3;
    p.Job.CardPaymentSet = true;
    // Recognisable texts in three fields of the operation, so that a search of the log finds any
    // of them that got into a line.
    p.Job.CashCardOpData.CardNumber = "4276380012345678";
    p.Job.CashCardOpData.CardText = "IVANOV IVAN";
    p.Job.CashCardOpData.CheckLines = "SLIP 4276380012345678";
    p.DoCashCardFinishOp(4, 1000);
    ASSERT_EQ(side.cards.calls, (std::vector<std::string>{"cashcard4:1000"}));
    // The line has to be there once; without this check the three counts of 0 below would also
    // hold for a log that says nothing at all.
    EXPECT_EQ(lines.Count("Models.DoCashCardFinishOp"), 1);
    EXPECT_EQ(lines.Count("4276380012345678"), 0);
    EXPECT_EQ(lines.Count("IVANOV"), 0);
    EXPECT_EQ(lines.Count("SLIP"), 0);

    TJobOrder o;
    o.dose = 3000;
    o.paymentKind = kCardKind;
    o.terminalId = 3;
    ASSERT_TRUE(p.StartByTerminal(o, nullptr));
    EXPECT_EQ(p.StartStage, 11) << "a cash-card payment before fuelling";
    // The payment before fuelling logs through another function, which is checked for being
    // reached as well.
    EXPECT_EQ(lines.Count("Models.DoDebitCashCard: Job.OpCardData:"), 1);
}

TEST(JobProgress, OverflowIsBookedAsItsOwnJob)
{
    // The kind given to the overflow follows from the station's options: cash as a rule, cashless
    // when overflows are kept out of the realization or no cash is taken. At a loading point the
    // overflow ends up with the wholesale order, whatever it was called while it ran.
    struct Row {
        const char* name;
        std::uint32_t option;
        std::int32_t kind;
        bool wholesale;  // at a wholesale loading point after a loading
    } rows[] = {
        {"booked as cash overflow", 0, kPayOverflowCash, false},
        {"kept out of the realization", 0x10000200, kPayCashlessOverflow, false},
        {"no cash payments at the station", 0x00080000, kPayCashlessOverflow, false},
        {"after a wholesale loading: booked to the loading", 0, kPayOverflowCash, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A row without an option holds 0x10000200 off, so the two plain rows do not depend on how
        // that option was left.
        OptionGuard option(r.option ? r.option : 0x10000200, r.option != 0);
        FakeSide side;
        TPump& p = *side.pump;
        if (r.wholesale) side.st.fc.site.workplaceType = 8;
        p.Job.Dose = 5000;
        p.Job.Prepaid = true;
        p.Job.PaymentKind = r.wholesale ? kPayWholesale : 0;
        side.ctl.status.owner = 1;
        side.ctl.status.flags = kSfLimited;
        side.ctl.status.transactionNo = 4;
        // The dispenser has given the dose and still shows flow. The prepaid job is closed at its
        // 5000 ml, and the pump asks the controller to watch what comes after.
        side.ctl.status.state = psPendingOverflow;
        side.ctl.status.dispensed = 5000;
        p.UpdateFromController();
        ASSERT_EQ(side.out.rows.size(), 1u) << "the prepaid job closes at its dose";
        EXPECT_EQ(side.out.rows[0].ml, 5000);
        EXPECT_TRUE(side.Requested(prStartOverflowTracing));

        // The overflow arrives as a new transaction without a limit. The pump makes a new job of
        // it that is not prepaid and has no dose, so nothing of the paid order is carried over.
        side.ctl.status.state = psOverflow;
        side.ctl.status.flags = 0;
        side.ctl.status.transactionNo = 5;
        side.ctl.status.dispensed = 300;
        p.UpdateFromController();
        EXPECT_EQ(p.Job.PaymentKind, r.kind);
        EXPECT_EQ(p.Job.Dose, 0);
        EXPECT_FALSE(p.Job.Prepaid);
        EXPECT_EQ(side.out.rows.size(), 1u) << "the overflow runs on";
        ASSERT_TRUE(p.CanCloseJob(psOverflow, true));
        p.CloseJob();
        // The second row has only the 300 ml that ran over; the first stays at 5000.
        ASSERT_EQ(side.out.rows.size(), 2u);
        EXPECT_EQ(side.out.rows[1].ml, 300);
        EXPECT_EQ(side.out.rows[1].paymentKind, r.wholesale ? kPayWholesale : r.kind);
        // LastJob still shows the order of 5 l, which is what an operator will want to look up.
        EXPECT_EQ(p.LastJob.Dose, 5000) << "an overflow job is not kept as the last job";
    }
}

TEST(JobProgress, OperatorStopOrCancel)
{
    // What a stop does depends on how far the job has come. Before the controller was asked for
    // anything there is nothing to stop, and the pump is just released. Once the start was asked,
    // the pump is stopped, and the job closed and reset. A running output only gets the stop, as
    // its closing follows when the dispenser has stopped.
    struct Row {
        const char* name;
        std::uint8_t startStage;  // 0: the output runs
        std::uint8_t state;
        std::vector<std::uint8_t> requests;
        std::int32_t ownerAfter;
        std::int32_t kind = 0;
    } rows[] = {
        {"a card read waiting: the start is given up and the pump released", 7, psIdle, {}, kOwnerNobody},
        {"a start asked from the controller: stopped, closed and reset", 6, psStarting, {prStop, prReset}, 1},
        {"a running output is stopped", 0, psOutput, {prStop}, 1},
        {"an account job's receipt waiting: the job is closed", 4, psIdle, {prReset}, 1, kPayListAccounts + 3},
        {"a cash job's receipt waiting: only released", 4, psIdle, {}, kOwnerNobody, -3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeSide side;
        TPump& p = *side.pump;
        // Reserves the pump for this workstation, so that a release can be seen in the owner
        // afterwards.
        ASSERT_TRUE(p.Capture(false));
        p.Job.Dose = 3000;
        p.Job.Prepaid = true;
        p.Job.PaymentKind = r.kind;
        p.StartStage = r.startStage;
        side.ctl.status.state = r.state;
        side.ctl.status.flags = r.state == psIdle ? 0 : kSfLimited;
        side.ctl.status.transactionNo = 2;
        // Takes the status over without following the job up, which could move the stage set by
        // hand before the call that is tested.
        p.UpdateStatus();
        p.StopOrCancel();
        EXPECT_EQ(side.ctl.requests, r.requests);
        EXPECT_EQ(p.StartStage, 0);
        EXPECT_EQ(p.FinishStage, 0);
        // 1 is this workstation: where the job was stopped or closed, the reservation is not given
        // up by the call itself.
        EXPECT_EQ(side.ctl.status.owner, r.ownerAfter);
        EXPECT_TRUE(side.out.rows.empty()) << "nothing was dispensed";
    }
}

TEST(JobProgress, DroppedJobLeavesOnlyItsZeroOutputRecord)
{
    // A job whose output was already announced in the log needs an end there, so it gets an output
    // record of nothing. If no output was pending, a record would describe something that did not
    // happen.
    struct Row {
        const char* name;
        bool outputPending;
        std::size_t records;
    } rows[] = {
        {"a started output: its zero record", true, 1},
        {"nothing started: no record", false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dir = os::testing::FreshTestFolder("pump_job_reset");
        RecordLink records;
        auto log = LinkedLog(dir, records);
        FakeSide side;
        side.st.fc.services.eventLog = log.get();
        TPump& p = *side.pump;
        p.Job.Dose = 3000;
        p.Job.Prepaid = true;
        p.StartStage = 6;
        p.CardTranId = 12;
        p.OutputPending = r.outputPending;
        // Taken before the reset, which clears the job together with its number.
        const std::int64_t jobId = p.GetJobId();
        p.ResetJob();
        EXPECT_EQ(p.StartStage, 0);
        // -1 means that no transaction is awaited; the answer to transaction 12 would now be a
        // foreign one.
        EXPECT_EQ(p.CardTranId, -1);
        EXPECT_EQ(p.Job.Dose, 0) << "the job is cleared";
        EXPECT_FALSE(p.OutputPending);
        EXPECT_TRUE(side.Requested(prReset));
        EXPECT_TRUE(side.out.rows.empty()) << "no row for a dose of 0";
        ASSERT_EQ(records.blocks.size(), r.records);
        if (r.records) {
            auto rec = data::TDataRec::EmitCompleteRecordFromMem(records.blocks[0].data(),
                                                                 static_cast<std::int64_t>(records.blocks[0].size()));
            ASSERT_TRUE(rec);
            EXPECT_EQ(rec->RecType(), 1);
            EXPECT_EQ(rec->EventGroupID(), jobId);
        }
    }
}

TEST(StationOperations, PriceDisplays)
{
    struct Displays : IPriceDisplays {
        std::vector<TPriceDisplayItem> sent;
        bool Active() override { return true; }
        void Send(const std::vector<TPriceDisplayItem>& items) override { sent = items; }
        // Only code 3 has a delivery number; 0 is the answer for the others.
        std::int32_t DeliveryNumber(std::int32_t code) override { return code == 3 ? 7 : 0; }
    };
    struct Row {
        const char* name;
        bool lockOnDeadRest;
        double deadProductPrice;
    } rows[] = {
        {"dead remainder shows price 0 when pumps are locked there", true, 0},
        {"dead remainder keeps the price otherwise", false, 52},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OptionGuard lock(kOptLockPumpOnDeadTankRest, r.lockOnDeadRest);
        DialogRecorder dialogs;
        Station st;
        Displays displays;
        st.fc.services.priceDisplays = &displays;
        // Four different prices, so that each item sent can be told by its price.
        st.Product(1, 51);
        st.Product(2, 52);
        st.Product(3, 53);
        st.Product(4, 54);
        TTank* full = st.Tank(1, 1);
        // The first product has one tank with fuel and one at its dead remainder, and the second
        // has only a dead one. The third and fourth have plenty but their tanks are captured,
        // which is how a delivery shows.
        full->Remainder = 5000;
        full->FuelClass = 5;
        TTank* dead1 = st.Tank(2, 1);
        dead1->Remainder = 100;
        dead1->DeadRemainder = 200;
        TTank* dead2 = st.Tank(3, 2);
        dead2->Remainder = 100;
        dead2->DeadRemainder = 200;
        dead2->FuelClass = 4;
        TTank* delivering3 = st.Tank(4, 3);
        delivering3->Remainder = 5000;
        ASSERT_TRUE(delivering3->Capture(1));
        TTank* delivering4 = st.Tank(5, 4);
        delivering4->Remainder = 5000;
        ASSERT_TRUE(delivering4->Capture(1));
        st.fc.RefreshPriceDisplays();
        const std::vector<TPriceDisplayItem> expected = {
            {2, 0, 51, 0, 5},                    // one of two tanks is dead: the price stands
            {2, 0, r.deadProductPrice, 0, 4},    // every tank at the dead remainder
            {3, 7, 0, 0, 0},                     // a delivery with its number
            {4, 0, 0, 0, 0},                     // a delivery without one
        };
        // Compares the whole list in order, so an item too many or in the wrong place is found as
        // well.
        EXPECT_EQ(displays.sent, expected);
    }
}

TEST(JobProgress, ContinueAPausedOrStoppedJob)
{
    // A stopped job starts anew for the 3 l that are left, and the dispenser will count from 0
    // again; so the 2000 ml already given are kept as EarlierOutput. A paused one goes on counting
    // and needs no such note. With 4995 ml given, the 5 ml left are less than the 10 ml step.
    struct Row {
        const char* name;
        std::uint8_t state;
        bool canResume;
        std::int32_t output;
        std::vector<std::uint8_t> requests;
        std::int32_t earlier;
        bool refused;
    } rows[] = {
        {"a stopped job restarts for the rest", psStopped, false, 2000, {prReStart}, 2000, false},
        {"less than a quantum left: nothing", psStopped, false, 4995, {}, 0, false},
        {"a paused job resumes", psPaused, true, 2000, {prResume}, 0, false},
        {"a paused job with less than the smallest rest", psPaused, true, 4995, {}, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeSide side;
        TPump& p = *side.pump;
        p.Job.Dose = 5000;
        p.Job.Prepaid = true;
        side.ctl.status.owner = 1;
        side.ctl.status.state = r.state;
        side.ctl.status.flags = kSfLimited;
        // Whether a paused job can be resumed is the controller's ability, not the pump's
        // decision.
        side.ctl.status.capabilities = r.canResume ? kCapResume : 0;
        side.ctl.status.dispensed = r.output;
        p.ContinueJob();
        EXPECT_EQ(side.ctl.requests, r.requests);
        EXPECT_EQ(p.Job.EarlierOutput, r.earlier);
        if (r.refused) {
            // Compares the beginning of the message only: the rest names the smallest quantity and
            // is not fixed here.
            ASSERT_EQ(side.dialogs.shown.size(), 1u);
            EXPECT_EQ(side.dialogs.shown[0].rfind("Отпуск на ТРК не может быть продолжен менее чем на 0", 0), 0u)
                << side.dialogs.shown[0];
        } else {
            EXPECT_TRUE(side.dialogs.shown.empty());
        }
    }
}

namespace {

using Feature = ICardTransactions::Feature;

// A prepaid job of 5 000 ml that dispensed out ml, paid by kind on
// terminal 3, ready to be closed.
void CardJob(CardSide& side, std::int32_t kind, std::int32_t out, std::uint8_t cardStep = 0)
{
    // Builds on Finished, so the status and the prepaid marks are set before the payment is added.
    // The amounts are filled in for the full 5 l, as the receipt or the debit before fuelling
    // would have left them.
    side.Finished(5000, 0, out, psStopped);
    side.pump->Job.PaymentKind = kind;
    side.pump->Job.TerminalId = 3;
    side.pump->Job.CardStep = cardStep;
    side.pump->FillReceiptAmounts(5000, true);
}

}  // namespace

// The finished-order notice names the order the terminal opened, which the
// job started under as its transaction: the host finds the order's debit
// and the terminal its waiting order by it.
TEST(JobCards, TheOrderFinishedNoticeNamesTheTerminalsOrder)
{
    CardSide side;
    CardJob(side, kCardKind, 3000);
    side.pump->Job.Unattended = true;
    // Both numbers are the same here, since the order was opened at the terminal before the job
    // began.
    side.pump->Job.OpCardData.TranID = side.pump->Job.OpCardData.PreDebitTranID = 77;
    side.cards.features = {Feature::OrderFinished};
    side.pump->CloseJob();
    ASSERT_EQ(side.cards.calls, std::vector<std::string>{"finished:3000"});
    // The original transaction of the notice has to be 77; the notice has an id of its own, 500,
    // by which its result comes back.
    EXPECT_EQ(side.cards.ops.back().OrigTranID, 77);
}

TEST(JobCards, FinishSettlesTheOutputOnTheCard)
{
    // The closing first settles the card. A card that was only read is debited for the output,
    // 3000 ml. A card that was debited before gets the rest back, 5000 - 3000 = 2000 ml. What the
    // terminal does not offer is left out, and the job ends at once with stage 0.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::int32_t out;
        std::uint8_t cardStep;
        void (*setup)(CardSide&);
        std::vector<std::string> calls;  // queued by the closing
        std::uint8_t stage;              // the finish stage it waits at
        std::vector<std::string> registered;
    } rows[] = {
        {"a card read: debit of the output", kCardKind, 3000, 1, [](CardSide&) {}, {"debit:3000"}, 5,
         {"payment:3000"}},
        {"nothing dispensed on a read card: the job ends", kCardKind, 0, 1, [](CardSide&) {}, {}, 0, {"payment:0"}},
        {"a zero debit closes an attended read", kCardKind, 0, 1,
         [](CardSide& s) { s.cards.features = {Feature::ZeroDebit}; }, {"debit:0"}, 5, {"payment:0"}},
        {"a debited card: refund of the undelivered part", kCardKind, 3000, 0,
         [](CardSide& s) { s.cards.features = {Feature::Refund}; }, {"refund:2000"}, 7, {"payment:3000"}},
        {"a terminal without refunds: the job completes", kCardKind, 3000, 0, [](CardSide&) {}, {}, 0,
         {"payment:3000"}},
        {"an unattended job registers the undelivered volume", kCardKind, 3000, 0,
         [](CardSide& s) { s.pump->Job.Unattended = true; }, {}, 0, {"undelivered:2000", "payment:3000"}},
        {"an unattended job with the order-finished notice", kCardKind, 3000, 0,
         [](CardSide& s) {
             s.pump->Job.Unattended = true;
             s.cards.features = {Feature::OrderFinished};
         },
         {"finished:3000"}, 5, {"undelivered:2000", "payment:3000"}},
        {"a discount card read: debit of the output", -2, 3000, 1, [](CardSide& s) { s.cards.lnrPresent = true; },
         {"lnrdebit:3000"}, 6, {"payment:3000"}},
        {"a debited discount card: refund", -2, 3000, 0,
         [](CardSide& s) { s.cards.features = {Feature::LnrRefund}; }, {"lnrrefund:2000"}, 8, {"payment:3000"}},
        {"a cash-card order: payment by fact", kCardKind, 3000, 1, [](CardSide& s) { s.cards.cashCard = true; },
         {"cashcard1:3000"}, 12, {"payment:3000"}},
        {"a cash-card order, nothing dispensed: the order is cancelled", kCardKind, 0, 1,
         [](CardSide& s) { s.cards.cashCard = true; }, {"cashcard2:0"}, 13, {"payment:0"}},
        {"a paid cash card without payment cancel: refund of the whole", kCardKind, 0, 0,
         [](CardSide& s) {
             s.cards.cashCard = true;
             s.cards.cashTypes = {3, 4};
         },
         {"cashcard4:5000"}, 14, {"payment:0"}},
        {"a used bonus: bonus return of the undelivered part", 0, 3000, 0,
         [](CardSide& s) {
             s.pump->Job.BonusUsed = true;
             s.pump->Job.BonusTerminalId = 4;
         },
         {"bonus:2000"}, 17, {"payment:3000"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        CardJob(side, r.kind, r.out, r.cardStep);
        // After CardJob, because some setups change the job that CardJob has just filled in.
        r.setup(side);
        side.pump->CloseJob();
        EXPECT_EQ(side.cards.calls, r.calls);
        EXPECT_EQ(side.pump->FinishStage, r.stage);
        if (r.stage != 0) {
            // The row is held back until the card has answered, since a failed debit can still
            // change how the sale is paid.
            EXPECT_TRUE(side.out.rows.empty()) << "the rows follow the card";
            EXPECT_FALSE(side.Requested(prReset)) << "the pump is held";
            bool notPresented = false;
            // A job queues at most one operation here, so its id is the first one, 500.
            EXPECT_TRUE(side.pump->OnTransactionResult(500, 0, notPresented));
        }
        EXPECT_EQ(side.pump->FinishStage, 0);
        EXPECT_TRUE(side.Requested(prReset));
        EXPECT_EQ(side.cards.registered, r.registered);
        // An output of nothing is settled on the card but leaves no row.
        ASSERT_EQ(side.out.rows.size(), r.out ? 1u : 0u);
        if (r.out) {
            EXPECT_EQ(side.out.rows[0].ml, r.out) << "booked at the volume delivered";
            EXPECT_EQ(side.out.rows[0].paymentKind, r.kind);
        }
    }
}

// The return receipt of a prepaid card job closes the card operation as
// refunded, except when the undelivered part waits at the host for the
// card to come back: that refund is still owed to the card.
TEST(JobCards, AReturnReceiptLeavesTheRefundThatWaitsForTheCard)
{
    // The two marks exclude each other: an undelivered part that is registered for the card is
    // still owed, and marking the card as refunded would lose it. A terminal that makes the refund
    // itself leaves nothing to register, and the return receipt then closes the operation.
    struct Row {
        const char* name;
        bool unattended;
        std::set<Feature> features;
        bool waits;  // the undelivered part is registered for the card
    } rows[] = {
        {"an unattended job with the order-finished notice", true, {Feature::OrderFinished}, true},
        {"an unattended job without it", true, {}, true},
        {"a debited card refunded by the terminal", false, {Feature::Refund}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        // Puts the register back that the card side leaves out, as the return receipt is what sets
        // the mark.
        side.st.fc.services.fiscal = &side.ecr;
        CardJob(side, kCardKind, 3000);
        side.pump->Job.Unattended = r.unattended;
        side.pump->Job.ReceiptMode = 1;
        side.pump->Job.PrepaidReceiptPrinted = true;
        side.cards.features = r.features;
        side.pump->CloseJob();
        // Only some rows queue an operation at the closing; those are answered, and the others
        // have ended by now.
        if (side.pump->FinishStage != 0) {
            bool notPresented = false;
            EXPECT_TRUE(side.pump->OnTransactionResult(500, 0, notPresented));
        }
        EXPECT_EQ(side.pump->FinishStage, 0);
        ASSERT_FALSE(side.ecr.docs.empty()) << "a return receipt";
        EXPECT_EQ(side.ecr.docs.back().kind, "return");
        const auto& reg = side.cards.registered;
        const auto has = [&](const char* what) { return std::find(reg.begin(), reg.end(), what) != reg.end(); };
        // Both checks print the registered list, so a failure shows what was written in place of
        // the mark.
        EXPECT_EQ(has("undelivered:2000"), r.waits) << ::testing::PrintToString(reg);
        EXPECT_EQ(has("refunded"), !r.waits) << ::testing::PrintToString(reg);
    }
}

TEST(JobCards, FailedFinishOperationIsRetriedAbortedOrGivenUp)
{
    // A debit that failed is asked again.
    {
        CardSide side;
        CardJob(side, kCardKind, 3000, 1);
        side.pump->CloseJob();
        bool notPresented = false;
        // A refused debit keeps the job at stage 5 and marks it as failed. Nothing is booked,
        // because it is not yet known who pays.
        EXPECT_TRUE(side.pump->OnTransactionResult(500, -5, notPresented));
        EXPECT_TRUE(side.pump->StageFailed);
        EXPECT_EQ(side.pump->FinishStage, 5);
        side.pump->RetryFinishStage();
        EXPECT_EQ(side.cards.calls, (std::vector<std::string>{"debit:3000", "debit:3000"}));
        EXPECT_FALSE(side.pump->StageFailed);
        // The repeated debit has an id of its own, 501; the failed 500 is spent.
        EXPECT_TRUE(side.pump->OnTransactionResult(501, 0, notPresented));
        EXPECT_EQ(side.out.rows.size(), 1u);
    }
    // A running debit is aborted after the operator's OK, not before it,
    // and not at all when the option forbids it.
    struct Abort {
        const char* name;
        bool forbidden;
        int answer;  // 1 OK, 2 cancel
        bool aborted;
    } aborts[] = {
        {"the operator agrees", false, 1, true},
        {"the operator refuses", false, 2, false},
        {"aborts are forbidden", true, 1, false},
    };
    for (const Abort& a : aborts) {
        SCOPED_TRACE(a.name);
        OptionGuard forbid(0x30000001, a.forbidden);
        CardSide side;
        CardJob(side, kCardKind, 3000, 1);
        side.pump->CloseJob();
        side.dialogs.answers = {a.answer};
        // The return value tells whether the abort was sent, not whether the debit is undone: the
        // operation still ends by its own result.
        EXPECT_EQ(side.pump->CancelFinishOperation(), a.aborted);
        // Without an abort the last call is still the debit, which shows that nothing else was
        // sent to the terminal.
        EXPECT_EQ(side.cards.calls.back() == "abort:500", a.aborted);
        if (!a.forbidden) {
            EXPECT_EQ(side.dialogs.shown.at(0), "ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ОТМЕНИТЬ ДЕБЕТОВАНИЕ КАРТЫ?|Подтвердите");
        }
    }
    // Given up: a card read's output is booked as cash; a refund left
    // undone books what was delivered; a manager that takes nothing leaves
    // the stage failed instead of waiting for ever.
    struct GiveUp {
        const char* name;
        std::uint8_t cardStep;
        std::set<Feature> features;
        std::uint8_t stage;
        std::string question;
        std::int32_t bookedKind;
    } giveUps[] = {
        {"the debit of a read card", 1, {}, 5,
         "ВНИМАНИЕ! После отмены дебетования вся доза будет зарегистрирована за наличные. Продолжить?|Подтвердите", 0},
        {"a refund put off for later", 0, {Feature::Refund, Feature::RefundWithoutCard}, 7,
         "ВНИМАНИЕ! Отложить возврат на карту в картридере T3?|Подтвердите", kCardKind},
    };
    for (const GiveUp& g : giveUps) {
        SCOPED_TRACE(g.name);
        CardSide side;
        side.cards.features = g.features;
        CardJob(side, kCardKind, 3000, g.cardStep);
        side.pump->CloseJob();
        ASSERT_EQ(side.pump->FinishStage, g.stage);
        side.pump->AbandonFinishStage();
        ASSERT_FALSE(side.dialogs.shown.empty());
        // The question differs with the stage, as the consequences do, so the operator is told
        // which one applies before the stage is given up.
        EXPECT_EQ(side.dialogs.shown[0], g.question);
        EXPECT_EQ(side.pump->FinishStage, 0);
        ASSERT_EQ(side.out.rows.size(), 1u);
        EXPECT_EQ(side.out.rows[0].ml, 3000);
        // A read card that was not debited cannot be booked as a card sale, so the output becomes
        // cash. A card debited before keeps its kind; there only the refund is left open.
        EXPECT_EQ(side.out.rows[0].paymentKind, g.bookedKind);
    }
    {
        CardSide side;
        // The manager takes nothing and returns -1. There is no id to wait for, so the stage has
        // to be marked as failed at once.
        side.cards.queues = false;
        CardJob(side, kCardKind, 3000, 1);
        side.pump->CloseJob();
        EXPECT_EQ(side.pump->FinishStage, 5);
        EXPECT_TRUE(side.pump->StageFailed) << "nothing was queued: the operator is offered retry or give-up";
        EXPECT_TRUE(side.out.rows.empty());
    }
}

TEST(TerminalSlips, PiecesOfTheText)
{
    using Pieces = std::vector<std::vector<std::string>>;
    // A run of three or more form feeds ends a slip, and shorter runs stay in the text. Pieces
    // without text are dropped, so runs at either end do not print an empty slip. Within a slip
    // the lines are parted at CR LF, and a break at the very end leaves an empty last line.
    const struct {
        const char* name;
        std::string text;
        Pieces pieces;
    } cases[] = {
        {"empty", "", {}},
        {"one line", "DEBIT", {{"DEBIT"}}},
        {"CR LF lines", "A\r\nB", {{"A", "B"}}},
        {"a last line break gives an empty line", "A\r\n", {{"A", ""}}},
        {"three form feeds part two slips", "A\f\f\fB", {{"A"}, {"B"}}},
        {"a longer run parts once", "A\f\f\f\f\fB", {{"A"}, {"B"}}},
        {"two form feeds stay in the slip", "A\f\fB", {{"A\f\fB"}}},
        {"runs at the ends print nothing", "\f\f\fA\f\f\f", {{"A"}}},
        {"only form feeds", "\f\f\f\f", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TerminalSlipPieces(c.text), c.pieces) << c.name;
}

// The header option reaches the register as its own flag; the title stays.
TEST(TerminalSlips, TheHeaderOptionLeavesTheRegistersHeaderOff)
{
    // Overrides the terminal document itself, so it sees the header flag; the register used at the
    // end of this test does not.
    struct Register : IFiscalRegister {
        std::vector<std::string> docs;
        bool PrintTerminalDocument(const std::string& title, const std::vector<std::string>& lines,
                                   bool omitHeader) override
        {
            std::string doc = title + (omitHeader ? " (без заголовка)" : "");
            for (const std::string& l : lines) doc += "|" + l;
            docs.push_back(doc);
            return true;
        }
    };
    // The options belong to the whole process. They are saved here and put back after the loop, so
    // that the header option does not stay on for other tests.
    const core::TProgOptChunks before = core::Chunks();
    const struct {
        const char* name;
        bool option, copy;
        std::vector<std::string> docs;
    } cases[] = {
        {"slip", false, false, {"Чек терминала|A", "Чек терминала|B"}},
        {"copy", false, true, {"Копия чека терминала|A", "Копия чека терминала|B"}},
        {"slip, no header", true, false, {"Чек терминала (без заголовка)|A", "Чек терминала (без заголовка)|B"}},
        {"copy, no header", true, true,
         {"Копия чека терминала (без заголовка)|A", "Копия чека терминала (без заголовка)|B"}},
    };
    for (const auto& c : cases) {
        core::SetProgOpt(0x60080000, c.option);
        Register ecr;
        // Two slips in one text: title and header flag have to be applied to each of them.
        PrintTerminalSlips(ecr, "A\f\f\fB", c.copy);
        EXPECT_EQ(ecr.docs, c.docs) << c.name;
    }
    core::ResetProgramOptions(before);
    // A register without a header of its own prints the document as any other.
    RecordingRegister plain;
    // This register does not override the terminal document, so the call ends at
    // PrintNonFiscalDoc, the title and lines being passed on unchanged.
    PrintTerminalDocument(plain, "ЧЕК ТЕРМИНАЛА", {"X"});
    EXPECT_EQ(plain.slips, std::vector<std::string>{"ЧЕК ТЕРМИНАЛА|X"});
}

TEST(JobCards, PostpaidOutputIsDebitedThenBookedWithItsSlips)
{
    // 4 l were dispensed. A card may pay all of it, or 3 l, with the last litre booked as cash in
    // a second row. With the card dose left at 0 the discount card pays the whole output. The
    // slips are printed one by one, and a terminal that wants copies gets them after all the
    // originals.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::int32_t cardDose;
        bool copies;
        std::int32_t cardPaymentTypes;
        std::vector<std::string> calls;
        std::uint8_t waits;  // the finish stage left for the operator
        std::vector<std::pair<std::int32_t, std::int32_t>> rows;  // ml, kind
        std::vector<std::string> slips;
    } rows[] = {
        {"a card pays the whole output", kCardKind, 4000, false, 0, {"debit:4000"}, 0, {{4000, kCardKind}},
         {"Чек терминала|SLIP 1|SLIP 2", "Чек терминала|PAGE 2"}},
        {"a card pays part, the rest is cash", kCardKind, 3000, true, 0, {"debit:3000"}, 0,
         {{3000, kCardKind}, {1000, 0}},
         {"Чек терминала|SLIP 1|SLIP 2", "Чек терминала|PAGE 2", "Копия чека терминала|SLIP 1|SLIP 2",
          "Копия чека терминала|PAGE 2"}},
        {"a cash card pays the output", kCardKind, 4000, false, 0, {"cashcard3:4000"}, 0, {{4000, kCardKind}},
         {"Чек терминала|SLIP 1|SLIP 2", "Чек терминала|PAGE 2"}},
        {"a discount card waits for the rest's payment", -2, 0, false, 1, {"lnrdebit:4000"}, 19, {{4000, -2}},
         {"Чек терминала|SLIP 1|SLIP 2", "Чек терминала|PAGE 2"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        side.st.fc.services.fiscal = &side.ecr;
        side.st.data.cardPaymentTypes = r.cardPaymentTypes;
        // The kind of card is read from the row's name: a row with "cash card" in it is a
        // cash-card row, so the names are part of the test.
        side.cards.cashCard = std::string(r.name).find("cash card") != std::string::npos;
        if (r.copies) side.cards.features = {Feature::PrintsCopies};
        TPump& p = *side.pump;
        p.Job.TerminalId = 3;
        side.ctl.status.owner = 1;
        side.ctl.status.state = psOutputComplete;
        side.ctl.status.transactionNo = 4;
        side.ctl.status.dispensed = 4000;
        p.UpdateStatus();
        p.PayPostpaidOutput(r.kind, r.cardDose, Currency::FromInt(200), "");
        EXPECT_EQ(side.cards.calls, r.calls);
        // Nothing is booked when the payment is asked for; the rows follow the terminal's answer.
        EXPECT_TRUE(side.out.rows.empty());
        // The terminal's text arrives with its answer, so it is put into the job's record between
        // the queueing and the result. The four form feeds part it into two slips.
        p.Job.OpCardData.CheckLines = "SLIP 1\r\nSLIP 2\f\f\f\fPAGE 2";
        bool notPresented = false;
        EXPECT_TRUE(p.OnTransactionResult(500, 0, notPresented));
        EXPECT_EQ(p.FinishStage, r.waits);
        if (r.waits) {
            EXPECT_TRUE(side.out.rows.empty()) << "the operator says how the rest is paid";
            // Stage 19 waits for the operator, and this is the step that lets the job end.
            p.FinishStep();
            EXPECT_EQ(p.FinishStage, 0);
        }
        std::vector<std::pair<std::int32_t, std::int32_t>> booked;
        for (const TOutputRow& row : side.out.rows) booked.push_back({row.ml, row.paymentKind});
        EXPECT_EQ(booked, r.rows);
        EXPECT_EQ(side.ecr.slips, r.slips);
    }
}

TEST(JobCards, TerminalOrderIsCompletedOnceForItsCard)
{
    CardSide side;
    TPump& p = *side.pump;
    CardJob(side, kCardKind, 3000, 0);
    p.Job.OrderKind = 2;
    p.Job.Unattended = true;
    p.Job.OpCardData.CardNumber = "7788";
    // Both the terminal and the card's number have to match; each is tried wrong on its own.
    EXPECT_FALSE(p.IsJobOfCard(4, "7788")) << "another terminal";
    EXPECT_FALSE(p.IsJobOfCard(3, "7789")) << "another card";
    EXPECT_FALSE(p.CompleteJobOfCard(3, "7789"));
    EXPECT_TRUE(side.out.rows.empty());
    ASSERT_TRUE(p.IsJobOfCard(3, "7788"));
    // A copy of the open job. Putting it back below makes the pump look as if it had not yet
    // noticed that the output was closed.
    const TPumpJob job = p.Job;
    EXPECT_TRUE(p.CompleteJobOfCard(3, "7788"));
    ASSERT_EQ(side.out.rows.size(), 1u);
    EXPECT_EQ(side.out.rows[0].ml, 3000);
    // The manager and the status follow-up both see the stopped output
    // again: neither books it a second time.
    p.Job = job;
    side.st.fc.site.unattendedMode = true;
    // Answers true once more, since the card's job is indeed complete, yet writes nothing: what
    // counts is the transaction number, which was closed before.
    EXPECT_TRUE(p.CompleteJobOfCard(3, "7788"));
    // The unattended follow-up finds the stopped output as well and must come to the same result.
    p.UpdateFromController();
    EXPECT_EQ(side.out.rows.size(), 1u);
}

TEST(JobCards, AccountingRefundsBeforeTheStart)
{
    // The debits left from earlier are refunded before a new one is made. The operator is asked,
    // the terminal is reserved, both refunds are queued, and the start waits at stage 8. After the
    // last answer the terminal is freed, and the job's own debit follows only if no refund was
    // refused.
    struct Row {
        const char* name;
        int answer;  // to the question before the refunds: 1 yes, 2 no
        bool busy;
        std::vector<std::int32_t> results;  // of refunds 600, 601
        std::vector<std::string> calls;
        std::uint8_t stage;
        std::string dialog;
    } rows[] = {
        {"both refunds done: the start goes on", 1, false, {0, 0},
         {"refunds", "summary:600", "summary:601", "free", "debit:5000"}, 5,
         "Перед запуском будут выполнены учетные возвраты.\r\nПродолжить?|Подтвердите"},
        {"the operator declines", 2, false, {}, {}, 0,
         "Перед запуском будут выполнены учетные возвраты.\r\nПродолжить?|Подтвердите"},
        {"the terminal is busy", 1, true, {}, {}, 0, "Картридер T3 занят выполнением другой операции.|Ошибка"},
        {"a refund is refused: no start", 1, false, {-7, 0}, {"refunds", "summary:600", "summary:601", "free"}, 0,
         "Перед запуском будут выполнены учетные возвраты.\r\nПродолжить?|Подтвердите"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        side.cards.debitsWait = true;
        side.cards.busy = r.busy;
        // The refunds have ids of their own, away from the 500 of the job's operations, so an
        // answer cannot be taken for the wrong kind.
        side.cards.refundIds = {600, 601};
        side.dialogs.answers = {r.answer};
        TJobOrder o = CardOrder(kCardKind);
        side.pump->StartByTerminal(o, nullptr);
        bool notPresented = false;
        for (std::size_t i = 0; i < r.results.size(); ++i) {
            // The result is worked into the refund, but the call answers false, which tells the
            // caller that the job itself has not consumed a transaction.
            EXPECT_FALSE(side.pump->OnTransactionResult(600 + std::int32_t(i), r.results[i], notPresented))
                << "a refund is the terminal's, not the job's";
            // Only between two answers: after the last one the stage is the row's expected end.
            if (i + 1 < r.results.size()) {
                EXPECT_TRUE(side.pump->StartStage == 8) << "the start waits for every refund";
            }
        }
        EXPECT_EQ(side.cards.calls, r.calls);
        EXPECT_EQ(side.pump->StartStage, r.stage);
        ASSERT_FALSE(side.dialogs.shown.empty());
        EXPECT_EQ(side.dialogs.shown.back(), r.dialog);
        // Holds for the successful row too, as its debit has been queued but not answered.
        EXPECT_TRUE(side.ctl.requests.empty()) << "the pump is not started over waiting debits";
    }
}

TEST(JobCards, DiscountCardAndBonusStagesOfTheStart)
{
    // Each step is the last call so far and the stage after it. A pair that repeats the same call
    // shows that the result moved the stage without another operation. Stages 13 and 14 wait for
    // the operator, 13 after a bonus and 14 after a discount card's payment.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::uint8_t cardStep;
        void (*setup)(CardSide&);
        // After the order and after each successful result: the last call
        // and the stage the start waits at (6: started).
        std::vector<std::pair<std::string, std::uint8_t>> steps;
    } rows[] = {
        {"a discount card is read", -2, 1, [](CardSide& s) { s.cards.lnrPresent = true; },
         {{"lnrpredebit:5000", 2}, {"lnrpredebit:5000", 6}}},
        {"a discount card pays its part, the rest waits for the operator", -2, 0,
         [](CardSide& s) { s.st.data.cardPaymentTypes = 1; }, {{"lnrdebit:5000", 3}, {"lnrdebit:5000", 14}}},
        {"a bonus card first; the option stops the start after it", 0, 0,
         [](CardSide& s) {
             s.cards.bonusTerminal = 4;
             s.cards.features = {Feature::MoneyCards};
             s.cards.bonusApproves = true;
             s.st.fc.config.bonusParams = 0x41;
         },
         {{"bonus:5000", 12}, {"bonus:5000", 13}}},
        {"a bonus card after the card payment", kCardKind, 0,
         [](CardSide& s) {
             s.cards.bonusTerminal = 4;
             s.cards.features = {Feature::MoneyCards};
             s.cards.bonusApproves = true;
             s.st.fc.config.bonusParams = 0x1;
         },
         {{"debit:5000", 5}, {"bonus:5000", 12}, {"bonus:5000", 6}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        r.setup(side);
        TJobOrder o = CardOrder(r.kind);
        o.cardStep = r.cardStep;
        side.pump->StartByTerminal(o, nullptr);
        // Every answered step uses up one id, starting from the first the card manager gives out.
        std::int32_t id = 500;
        for (std::size_t i = 0; i < r.steps.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_FALSE(side.cards.calls.empty());
            EXPECT_EQ(side.cards.calls.back(), r.steps[i].first);
            EXPECT_EQ(side.pump->StartStage, r.steps[i].second);
            // Two things in one line: no start is requested at any stage but 6, and at 6 it has
            // been requested.
            EXPECT_EQ(side.ctl.requests.empty(), r.steps[i].second != 6) << "started only at the end";
            if (i + 1 < r.steps.size()) {
                bool notPresented = false;
                EXPECT_TRUE(side.pump->OnTransactionResult(id++, 0, notPresented));
            }
        }
        if (side.pump->StartStage != 6) {
            // For the rows that stop for the operator: one step is enough to reach the controller.
            side.pump->StartStep();  // the operator goes on
            EXPECT_EQ(side.pump->StartStage, 6);
            EXPECT_EQ(side.ctl.requests, (std::vector<std::uint8_t>{prStart}));
        }
    }
}

TEST(JobCards, StartOperationAbortedOrBonusGivenUp)
{
    {
        CardSide side;
        TJobOrder o = CardOrder(kCardKind);
        // The debit is under way at stage 5. Cancelling it asks the operator and sends the abort;
        // the terminal's answer will then decide the stage.
        side.pump->StartByTerminal(o, nullptr);
        ASSERT_EQ(side.pump->StartStage, 5);
        side.dialogs.answers = {1};
        EXPECT_TRUE(side.pump->CancelStartOperation());
        EXPECT_EQ(side.dialogs.shown.at(0), "ВЫ ДЕЙСТВИТЕЛЬНО ХОТИТЕ ОТМЕНИТЬ ДЕБЕТОВАНИЕ КАРТЫ?|Подтвердите");
        EXPECT_EQ(side.cards.calls.back(), "abort:500");
    }
    {
        CardSide side;
        side.cards.bonusTerminal = 4;
        side.cards.features = {Feature::MoneyCards};
        side.cards.bonusApproves = true;
        side.st.fc.config.bonusParams = 0x1;
        // A cash order, so the bonus operation is the only thing the start waits for.
        TJobOrder o;
        o.dose = 5000;
        side.pump->StartByTerminal(o, nullptr);
        ASSERT_EQ(side.pump->StartStage, 12);
        side.dialogs.answers = {1};
        // The bonus is a convenience and not the payment, so giving it up does not end the start:
        // the job goes on without it.
        EXPECT_TRUE(side.pump->CancelStartOperation());
        EXPECT_EQ(side.dialogs.shown.at(0),
                  "Вы действительно хотите отказаться от использования бонусной карты?|Подтвердите");
        EXPECT_TRUE(side.pump->Job.BonusRefused);
        EXPECT_EQ(side.pump->StartStage, 6) << "the start goes on without the bonus";
        bool notPresented = false;
        // The operation was given up while the terminal still worked on it. Its answer must not be
        // taken as success, or the job would count a bonus the customer did not get.
        EXPECT_FALSE(side.pump->OnTransactionResult(500, 0, notPresented)) << "the bonus terminal's late answer";
        EXPECT_FALSE(side.pump->Job.BonusUsed);
    }
}

TEST(JobProgress, JobTakenFromAnotherNozzle)
{
    FakeSide side;
    StartingController other;
    // Another pump record on the same fuelling side, with its own controller, so the requests to
    // each can be told apart.
    TPump* second = side.st.Pump(2, 1, 1, 2);
    second->SetController(&other);
    second->UpdateStatus();
    TJobOrder o;
    o.dose = 4000;
    ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
    const std::int64_t jobId = side.pump->Job.JobId;
    // Forgets the start of the first nozzle, so that what is found below was requested by the
    // move.
    side.ctl.requests.clear();
    second->TakeJobFrom(*side.pump);
    // The job keeps its number on the new nozzle, so its records stay together. The old nozzle is
    // reset and loses the job, so the fuel cannot be taken twice.
    EXPECT_EQ(second->Job.JobId, jobId);
    EXPECT_EQ(second->Job.Dose, 4000);
    EXPECT_NE(side.pump->Job.JobId, jobId) << "the other nozzle's job is dropped";
    EXPECT_EQ(side.pump->Job.Dose, 0);
    EXPECT_TRUE(side.Requested(prReset)) << "the other nozzle is reset";
    EXPECT_EQ(second->StartStage, 6);
    EXPECT_EQ(other.requests, (std::vector<std::uint8_t>{prStart}));
}

TEST(JobProgress, CouponAndAccountOutputIsBookedByItsRules)
{
    constexpr std::int32_t kCoupon = 5, kAccount = kPayListAccounts + 5;
    // What is paid for may differ from what was delivered, and a correction row carries the
    // difference, so the rows of a job add up to the output. 15 l on 10 l coupons are 10 + 5,
    // whole coupons book 20 - 5, and a coupon of 500.00 buys 10 l at 50.00. For an account 15.4 l
    // become 15 + 0.4, or 16 - 0.6 when rounded up.
    struct Row {
        const char* name;
        std::int32_t kind;
        TCouponKindRules rules;
        bool wholeLitres;    // "Целочисленный учет по ведомостям"
        std::int32_t roundType;
        std::int32_t out;
        std::vector<std::pair<std::int32_t, bool>> rows;  // ml, correction
    } rows[] = {
        {"volume coupons: the whole coupons used", kCoupon, {true, false, true, true, {10}, 0, false}, false, 0,
         15000, {{10000, false}, {5000, true}}},
        {"whole coupons: the whole dose", kCoupon, {true, true, false, true, {10}, 0, false}, false, 0, 15000,
         {{20000, false}, {-5000, true}}},
        {"money coupons: the dose their face value buys", kCoupon, {true, false, true, false, {500}, 0, false},
         false, 0, 15000, {{10000, false}, {5000, true}}},
        {"a coupon kind without rules: the volume delivered", kCoupon, {}, false, 0, 15000, {{15000, false}}},
        {"an account in whole litres, half up", kAccount, {}, true, 0, 15400, {{15000, false}, {400, true}}},
        {"an account in whole litres, up", kAccount, {}, true, 3, 15400, {{16000, false}, {-600, true}}},
        {"an account without the option", kAccount, {}, false, 3, 15400, {{15400, false}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OptionGuard whole(0x20001000, r.wholeLitres);
        FakeSide side;
        side.st.data.coupons[kCoupon] = r.rules;
        side.st.fc.config.doseRoundTypeByLitre = r.roundType;
        // Rules and rounding are read at the closing, so they have to be in place before it; the
        // dose is 20 l, more than the 15 l or so that were given.
        side.Finished(20000, 0, r.out, psStopped);
        side.pump->Job.PaymentKind = r.kind;
        side.pump->CloseJob();
        std::vector<std::pair<std::int32_t, bool>> booked;
        for (const TOutputRow& row : side.out.rows) {
            booked.push_back({row.ml, row.correction});
            // A correction is booked as kind 0, cash, and only the main row has the kind the
            // customer paid with.
            EXPECT_EQ(row.paymentKind, row.correction ? 0 : r.kind);
        }
        EXPECT_EQ(booked, r.rows);
        // The account pays for its own row, never for the rounding row.
        std::vector<std::int32_t> debited;
        // The expected debits are taken from the row's own table: the main volumes for an account,
        // nothing for coupons.
        for (const auto& [ml, correction] : r.rows)
            if (r.kind == kAccount && !correction) debited.push_back(ml);
        EXPECT_EQ(side.st.data.accountDebits, debited);
    }
}

TEST(JobProgress, AFailedAccountDebitKeepsTheSaleAndSaysSo)
{
    FakeSide side;
    // The account's data source fails with this text when the debit is tried, and the row has been
    // written by then. The operator has to learn both that the debit failed and why, so the two
    // parts of the message are looked for.
    side.st.data.failDebit = "база данных недоступна";
    side.Finished(20000, 0, 15000, psStopped);
    side.pump->Job.PaymentKind = 0x2000002A;
    side.pump->CloseJob();
    ASSERT_EQ(side.out.rows.size(), 1u) << "the sale's row stands";
    EXPECT_EQ(side.out.rows[0].ml, 15000);
    ASSERT_FALSE(side.dialogs.shown.empty());
    EXPECT_NE(side.dialogs.shown.back().find("Ошибка при списании отпуска со счета"), std::string::npos);
    EXPECT_NE(side.dialogs.shown.back().find("база данных недоступна"), std::string::npos);
}

TEST(JobProgress, NumberedCouponsAreSpentWhenFuelWasGiven)
{
    // Coupons count as used as soon as fuel was given. If none was given, the option decides;
    // without it the operator is asked, and only a yes spends them.
    struct Row {
        const char* name;
        std::int32_t out;
        bool spendOnCancel;
        int answer;  // to "Талоны уже погашены?": 1 yes, 2 no, 0 not asked
        bool spent;
    } rows[] = {
        {"fuel given", 5000, false, 0, true},
        {"nothing given, spent by the option", 0, true, 0, true},
        {"nothing given, the operator says they are spent", 0, false, 1, true},
        {"nothing given, the operator says they are not", 0, false, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OptionGuard spend(0x60100000, r.spendOnCancel);
        FakeSide side;
        // A row that expects no question still has a yes ready; a question that should not come
        // then shows in the count of dialogs and not in a strange answer.
        side.dialogs.answers = {r.answer ? r.answer : 1};
        side.pump->CouponNumbers.Add(1001, 7);
        side.pump->CouponNumbers.Add(1002, 7);
        // Sets the status and the dose only; the coupon numbers added above stay on the pump until
        // the closing reads them.
        side.Finished(5000, 0, r.out, psStopped);
        side.pump->Job.PaymentKind = 5;
        side.pump->CloseJob();
        EXPECT_EQ(side.dialogs.shown.size(), r.answer ? 1u : 0u);
        EXPECT_EQ(side.st.data.usedCoupons, r.spent ? (std::vector<std::int32_t>{1001, 1002}) : std::vector<std::int32_t>{});
    }
}

TEST(JobProgress, RestartTimeoutOfAStoppedNonCashJob)
{
    // The limit is 30 s and counts when it is reached: 30000 ms have expired, 29999 have not. It
    // is stopped by fuel and not by a state: an output that shows 2000 ml as before leaves it
    // running, and 2500 ml end it. Cash jobs and a limit of 0 have no timeout.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::int32_t timeout;
        std::uint8_t after;        // the state after the stop
        std::int32_t afterOutput;  // the output then
        std::int64_t waitedMs;
        bool expired;
    } rows[] = {
        {"a card job stopped past the timeout", kCardKind, 30, psStopped, 2000, 30000, true},
        {"not yet", kCardKind, 30, psStopped, 2000, 29999, false},
        {"a discount-card job", -2, 30, psStopped, 2000, 30000, true},
        {"a cash job has none", 0, 30, psStopped, 2000, 60000, false},
        {"the timeout is off", kCardKind, 0, psStopped, 2000, 60000, false},
        {"fuel flows again: stopped", kCardKind, 30, psOutput, 2500, 30000, false},
        {"restarted, nothing flowed yet: still running", kCardKind, 30, psOutput, 2000, 30000, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeTime time;
        FakeSide side;
        side.st.fc.config.disableRestartTimeout = r.timeout;
        side.pump->Job.Dose = 5000;
        side.pump->Job.Prepaid = true;
        side.pump->Job.PaymentKind = r.kind;
        side.ctl.status.owner = 2;  // held elsewhere: only the timeout is followed here
        side.ctl.status.state = psStopped;
        side.ctl.status.dispensed = 2000;
        // The first look at the stopped pump starts the time; the second one shows the pump what
        // happened next, at the same moment of the clock.
        side.pump->UpdateFromController();
        side.ctl.status.state = r.after;
        side.ctl.status.dispensed = r.afterOutput;
        side.pump->UpdateFromController();
        FakeTime::AdvanceMs(r.waitedMs);
        // One more look after the wait, so that the answer below rests on a follow-up at the new
        // time.
        side.pump->UpdateFromController();
        EXPECT_EQ(side.pump->StartTimeoutExpired(), r.expired);
    }
}

TEST(JobReceipts, ExtraLinesOfAReceipt)
{
    constexpr std::int32_t kAccount = kPayListAccounts + 12;
    // Which lines appear depends on the options of the row, the payment kind and what the job has.
    // An account that is not found adds no names, so that just the waybill is left. In the coupon
    // row the two coupons of 10 l make the 20 l in the text, and each number stands behind its
    // nominal.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::vector<std::uint32_t> options;
        void (*setup)(CardSide&);
        std::vector<std::string> lines;
    } rows[] = {
        {"an account with its names and the signature blank", kAccount,
         {0x50000100, 0x50000400, 0x50000200, 0x60000400}, [](CardSide&) {},
         {"Пут.лист: 77", "Организация: ООО Ромашка", "Счет: Иванов", "№ А/М: А123ВС", "",
          "______________________________", "     Подпись водителя         "}},
        {"two accounts: the car's and the driver's", kAccount, {0x30000004, 0x50000400},
         [](CardSide& s) {
             s.pump->Job.AccountId = 40;
             s.st.data.accounts[40] = {true, "ООО Ромашка", "КАМАЗ", "", ""};
         },
         {"Пут.лист: 77", "Водитель: Иванов", "Счет №40", "А/М: КАМАЗ"}},
        {"an account that is not found: only the waybill", kAccount + 1, {0x50000100}, [](CardSide&) {},
         {"Пут.лист: 77"}},
        {"coupons with their nominal and numbers", 5, {0x50200000, 0x60200000},
         [](CardSide& s) {
             s.st.data.coupons[5] = {true, false, true, true, {10}, 0, true};
             s.pump->Job.CouponCount = 20;
             s.pump->CouponNumbers.Add(1001, 10);
             s.pump->CouponNumbers.Add(1002, 10);
         },
         {"Оплата: Талоны", "(Ипользовано талонов на 20л)", "Н10-1001 Н10-1002"}},
        {"a card and the plug-in's text", kCardKind, {},
         [](CardSide& s) {
             s.pump->PaymentText = "4276";
             s.pump->Job.PluginText = "Скидка 5%\r\nСпасибо";
         },
         {"Карта: 4276", "Скидка 5%", "Спасибо"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The number of options differs from row to row, so the guards are kept in a list; they go
        // together at the end of the row.
        std::vector<std::unique_ptr<OptionGuard>> options;
        for (std::uint32_t o : r.options) options.push_back(std::make_unique<OptionGuard>(o, true));
        CardSide side;
        // The data common to all rows; a setup runs after it and may add to it or replace it.
        side.st.data.accounts[12] = {true, "ООО Ромашка", "Иванов", "А123ВС", ""};
        side.st.data.paymentNames[5] = "Талоны";
        side.pump->Job.PaymentKind = r.kind;
        side.pump->Job.WaybillText = "77";
        r.setup(side);
        EXPECT_EQ(side.pump->BuildReceiptExtraLines(true), r.lines);
    }
}

TEST(JobReceipts, AccountSlipTechnologicalAndCashPartReceipts)
{
    {
        ReceiptSide side;
        side.pump->Job.PaymentKind = kPayListAccounts + 12;
        side.pump->Job.CheckSum = 150;
        // A slip for no fuel would be a document about nothing, so the first call must not print.
        // The second shows that the volume comes from the argument and the sum from the job.
        side.pump->PrintAccountSlip(0);
        EXPECT_TRUE(side.ecr.slips.empty()) << "nothing for no fuel";
        side.pump->PrintAccountSlip(3000);
        EXPECT_EQ(side.ecr.slips, (std::vector<std::string>{"*** КВИТАНЦИЯ ***|ТРК1 АИ-1 3.00л|Сумма: 150.00"}));
    }
    // A technological output is sold either at price 0 or at the full price with a return right
    // after it, so that in both ways no money is left on the register. The section and the
    // category show whether it went to the cashless side, 8 and 2, or to cash, 3 and 1.
    struct Tech {
        const char* name;
        std::int32_t type;
        std::vector<std::string> docs;  // kind:price:section:category
    } techs[] = {
        {"cashless at price 0", 1, {"sale:0.00:8:2"}},
        {"cashless at the price, sale and return", 2, {"sale:50.00:8:2", "return:50.00:8:2"}},
        {"cash at price 0", 3, {"sale:0.00:3:1"}},
        {"cash at the price, sale and return", 4, {"sale:50.00:3:1", "return:50.00:3:1"}},
        {"no technological receipts", 0, {}},
    };
    for (const Tech& t : techs) {
        SCOPED_TRACE(t.name);
        ReceiptSide side;
        side.st.fc.config.measurerCheckType = t.type;
        side.pump->CashEcrSection = 3;
        side.pump->DefaultCashlessEcrSection = 8;
        side.Finished(2000, 0, 2000);
        // Set after Finished, which does not touch the payment kind; the closing reads it to
        // decide that the receipts are technological ones.
        side.pump->Job.PaymentKind = kPayMeasurer;
        side.pump->CloseJob();
        std::vector<std::string> docs;
        for (const auto& d : side.ecr.docs) {
            char price[32];
            std::snprintf(price, sizeof price, "%.2f", d.price);
            docs.push_back(d.kind + ":" + price + ":" + std::to_string(d.section) + ":" + std::to_string(d.category));
            EXPECT_EQ(d.ml, 2000);
        }
        EXPECT_EQ(docs, t.docs);
    }
    // The coupons cover 3 l. If 4 l ran, the litre beyond them is sold for cash at 50.00. If only
    // 2 l ran, one litre is given back in cash. No receipt is printed for the part the coupons
    // paid.
    struct Part {
        const char* name;
        std::int32_t cardDose, out;
        std::vector<std::string> docs;  // kind:ml:sum
    } parts[] = {
        {"more than the coupons: the rest on a cash receipt", 3000, 4000, {"sale:1000:50.00"}},
        {"less than the coupons: a cash return", 3000, 2000, {"return:1000:50.00"}},
        {"exactly the coupons: no receipt", 3000, 3000, {}},
    };
    for (const Part& p : parts) {
        SCOPED_TRACE(p.name);
        ReceiptSide side;
        side.pump->CashEcrSection = 3;
        side.ctl.status.owner = 1;
        side.ctl.status.state = psOutputComplete;
        side.ctl.status.transactionNo = 4;
        side.ctl.status.dispensed = p.out;
        side.pump->UpdateStatus();
        side.pump->PayPostpaidOutput(5, p.cardDose, Currency::FromInt(150), "");
        std::vector<std::string> docs;
        for (const auto& d : side.ecr.docs) {
            char sum[32];
            std::snprintf(sum, sizeof sum, "%.2f", d.sum);
            docs.push_back(d.kind + ":" + std::to_string(d.ml) + ":" + sum);
            // The difference is cash even though the output was paid with coupons, so it may not
            // go to another section.
            EXPECT_EQ(d.section, 3) << "at the cash section";
            EXPECT_EQ(d.category, 1);
        }
        EXPECT_EQ(docs, p.docs);
    }
}

TEST(JobReceipts, GoodsReceiptOfTheOutput)
{
    struct Printer : IGoodsReceipts {
        // Keeps what was printed; its size tells whether a goods receipt was made at all.
        std::vector<TGoodsReceipt> printed;
        void Print(const TGoodsReceipt& g) override { printed.push_back(g); }
    };
    // The first option allows the goods receipt and the second leaves out the question. The second
    // alone prints nothing, as the last row shows.
    struct Row {
        const char* name;
        bool option, always;
        int answer;  // 1 yes, 2 no, 0 not asked
        bool printed;
    } rows[] = {
        {"printed at every sale", true, true, 0, true},
        {"the operator wants one", true, false, 1, true},
        {"the operator does not", true, false, 2, false},
        {"the option is off", false, true, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        OptionGuard option(0x60001000, r.option);
        OptionGuard always(0x60002000, r.always);
        ReceiptSide side;
        Printer printer;
        side.st.fc.services.goodsReceipts = &printer;
        side.dialogs.answers = {r.answer ? r.answer : 1};
        side.Finished(5000, 2, 3000, psStopped);
        side.pump->FillReceiptAmounts(5000, true);  // as the start left them
        side.pump->CloseJob();
        EXPECT_EQ(side.dialogs.shown.size(), r.answer ? 1u : 0u);
        if (r.answer) {
            EXPECT_EQ(side.dialogs.shown[0], "Печатать товарный чек?|Подтвердите");
        }
        ASSERT_EQ(printer.printed.size(), r.printed ? 1u : 0u);
        if (r.printed) {
            // 3 l for 150.00: the goods receipt is about what was delivered, though the job held
            // the amounts for 5 l.
            EXPECT_DOUBLE_EQ(printer.printed[0].litres, 3.0);
            EXPECT_DOUBLE_EQ(printer.printed[0].amount, 150.0);
            EXPECT_EQ(printer.printed[0].fpNo, 1);
        }
    }
}

TEST(StationOperations, LockedTankCalibrationFlagAndCouponsInUse)
{
    {
        FakeSide side;
        side.pump->Tank()->Remainder = 10000;
        side.st.fc.LockTank(1);
        TJobOrder o;
        o.dose = 3000;
        // The order is accepted, and only the request to the controller is put off. The caller
        // gets no error and does not have to order again.
        ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
        EXPECT_TRUE(side.pump->StartDeferred);
        EXPECT_FALSE(side.Requested(prStart)) << "no start from a locked tank";
        // A look at the pump while the tank is still locked must not let the start through.
        side.pump->UpdateFromController();
        EXPECT_FALSE(side.Requested(prStart));
        side.st.fc.UnlockTank(1);
        side.pump->UpdateFromController();
        EXPECT_TRUE(side.Requested(prStart)) << "the start follows once the tank is free";
    }
    // The flag belongs to the main computer, which decides about it itself; a message that sets it
    // is followed on the other workstations only. It is logged in both cases, once, and an unknown
    // tank leaves neither a flag nor a line.
    for (bool main : {true, false}) {
        SCOPED_TRACE(main ? "the main computer keeps its own flag" : "another workstation takes it");
        LogCapture lines;
        Station st;
        st.fc.site.mainComputer = main;
        st.fc.config.logCgd = true;
        st.Product(1);
        TTank* tank = st.Tank(1, 1);
        st.fc.SetTankCalibrationDue(1, 1);
        st.fc.SetTankCalibrationDue(9, 1);  // no such tank: nothing
        EXPECT_EQ(tank->CalibrationPointDue(), !main);
        EXPECT_EQ(lines.Count("1: <X1"), 1);
    }
    {
        struct Panel : ICouponOrders {
            std::int32_t kind, series, number;
            Panel(std::int32_t k, std::int32_t s, std::int32_t n) : kind(k), series(s), number(n) {}
            bool UsesCoupon(std::int32_t k, std::int32_t s, std::int32_t n) override
            {
                // All three numbers have to match. A coupon with the series of the first panel and
                // the number of the second is in use in neither.
                return k == kind && s == series && n == number;
            }
        } first(5, 1, 1001), second(5, 2, 2002);
        Station st;
        EXPECT_FALSE(st.fc.IsCouponInUse(5, 2, 2002)) << "no panel open";
        // Every open panel is asked, and the coupon searched for is in the second one, so the
        // search must not end at the first.
        st.fc.services.couponOrders = {&first, &second};
        EXPECT_TRUE(st.fc.IsCouponInUse(5, 2, 2002));
        EXPECT_FALSE(st.fc.IsCouponInUse(5, 1, 2002));
        EXPECT_FALSE(st.fc.IsCouponInUse(6, 1, 1001));
    }
    {
        Station st;
        st.Simple();
        st.fc.RecalcTanksAndProducts();
        // The measurements are read once for the whole recalculation and not once for each tank or
        // product.
        EXPECT_EQ(st.data.measurementRefreshes, 1);
    }
}

namespace {

// A card manager with one reader (7) and its cash-card records.
struct ReaderCards : ICardTransactions {
    // The reader's records by transaction number, and their states beside them. A number without a
    // state reads as 0.
    std::map<std::int32_t, TCashCardTranRecord> records;
    std::map<std::int32_t, std::int32_t> states;
    std::vector<std::string> calls;
    std::string TerminalName(std::int32_t) override { return "T7"; }
    std::vector<std::int32_t> Readers() override { return {7}; }
    std::vector<TCashCardTranRecord> CashCardRecords(std::int32_t) override
    {
        std::vector<TCashCardTranRecord> out;
        for (const auto& [n, r] : records) out.push_back(r);
        return out;
    }
    std::int32_t TransactionState(std::int32_t, std::int32_t n) override { return states[n]; }
    // The flags go into the stored record, so the next look at the records finds a transaction
    // that was marked.
    void MarkCashCardRecord(std::int32_t, std::int32_t n, std::uint32_t flags) override
    {
        records[n].flags = flags;
        calls.push_back("mark:" + std::to_string(n));
    }
    // Writes down the operation, the reader, the original transaction and the sum. The id is 900
    // each time; tests use it to tell the manager's id from the reader's number.
    std::int32_t QueueCardOperation(std::int32_t kind, std::int32_t reader, terminals::TOpData& op) override
    {
        char sum[32];
        std::snprintf(sum, sizeof sum, "%.2f", op.Sum);
        calls.push_back("op" + std::to_string(kind) + ":" + std::to_string(reader) + ":" +
                        std::to_string(op.OrigTranID) + ":" + sum);
        return 900;
    }
    void DeletePendingRefund(const TDeferredRefund& r) override { calls.push_back("delete:" + r.cardNumber); }
};

// Reduces the records to their numbers, for comparing a collected list in its order.
std::vector<std::int32_t> Numbers(const std::vector<TCashCardTranRecord>& list)
{
    std::vector<std::int32_t> out;
    for (const auto& r : list) out.push_back(r.tranNo);
    return out;
}

}  // namespace

TEST(StationOperations, DeferredCashCardTransactionsAreRegisteredOnce)
{
    struct Notices : IJobNotices {
        std::vector<std::string> told;
        void CardTransactionNotice(std::int32_t reader, const TCashCardTranRecord& r, TCardTranNotice notice) override
        {
            told.push_back(std::to_string(reader) + ":" + std::to_string(r.tranNo) + ":" +
                           std::to_string(static_cast<int>(notice)));
        }
    } notices;
    FakeSide side;
    ReaderCards cards;
    side.st.fc.services.cards = &cards;
    side.st.fc.services.notices = &notices;
    // Four cases: 11 waits to be registered, 12 is in another state, 13 has its flag set already,
    // and 14 would wait but is being worked on by a running job.
    cards.records = {{11, {11, "1111", 0, 1234500, 2000, 50}},
                     {12, {12, "1212", 0, 0, 0, 0}},
                     {13, {13, "1313", 0x4, 0, 0, 0}},
                     {14, {14, "1414", 0, 0, 0, 0}}};
    cards.states = {{11, 2}, {12, 1}, {13, 2}, {14, 2}};
    side.pump->Job.JobId = 77;
    side.pump->Job.CardTranNumber = 14;  // a running job works on it

    std::vector<TCashCardTranRecord> list;
    // Without the job's own transaction only 11 is left; with the switch on, 14 is counted too.
    EXPECT_EQ(side.st.fc.CollectPendingRefunds(7, false, list), 1);
    EXPECT_EQ(Numbers(list), (std::vector<std::int32_t>{11})) << "the job's own is not pending";
    list.clear();
    EXPECT_EQ(side.st.fc.CollectPendingRefunds(7, true, list), 2) << "waiting and not taken yet";
    EXPECT_EQ(Numbers(list), (std::vector<std::int32_t>{11, 14}));
    EXPECT_EQ(side.st.fc.CountCardTransactions(true), 2);

    // The result counts what was handed to the terminal. Both 11 and 14 are marked, so that
    // neither comes up again, but only 11 is queued: 14 will be ended by its job, and a second
    // operation would settle it twice. The raw 1234500 goes out as 123.45.
    EXPECT_EQ(side.st.fc.RegisterPendingCardTransactions(), 1) << "the job's own transaction is left to it";
    EXPECT_EQ(cards.calls, (std::vector<std::string>{"mark:11", "op41:7:11:123.45", "mark:14"}));
    EXPECT_EQ(notices.told, (std::vector<std::string>{"7:11:0"})) << "registered, with its reader";
    EXPECT_EQ(side.st.fc.RegisterPendingCardTransactions(), 0) << "each is registered once";
    // A direct request for the same transaction is refused as well while its result is
    // outstanding.
    EXPECT_FALSE(side.st.fc.RegisterCardTransaction(7, cards.records[11]));
    EXPECT_TRUE(side.st.fc.IsCardTransactionInUse(11));
}

// The result of a registered transaction comes back under the id the card
// manager gave its operation, not the reader's transaction number.
TEST(StationOperations, DeferredCashCardResultsAreToldApart)
{
    struct Notices : IJobNotices {
        // Keeps the notices in order with their numbers, and the amount of the last one, to show
        // that the result is told with the full record.
        std::vector<std::pair<std::int32_t, TCardTranNotice>> told;
        std::int64_t amount = 0;
        void CardTransactionNotice(std::int32_t, const TCashCardTranRecord& r, TCardTranNotice notice) override
        {
            told.push_back({r.tranNo, notice});
            amount = r.amount;
        }
    } notices;
    struct Case {
        const char* name;
        bool success;
        TCardTranNotice notice;
    } cases[] = {
        {"done", true, TCardTranNotice::Done},
        {"failed", false, TCardTranNotice::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station st;
        ReaderCards cards;  // answers id 900
        st.fc.services.cards = &cards;
        st.fc.services.notices = &notices;
        notices.told.clear();
        const TCashCardTranRecord record{11, "1111", 0x4, 1234500, 2000, 50};
        ASSERT_TRUE(st.fc.RegisterCardTransaction(7, record));
        // 11 is the number in the reader and 900 the manager's id. Were the two mixed up, a result
        // could end somebody else's transaction. An id of -1 means "nothing queued" and may match
        // no transaction either.
        EXPECT_FALSE(st.fc.NotifyCardTransaction(11, c.success)) << "the reader's number is not the result's id";
        EXPECT_FALSE(st.fc.NotifyCardTransaction(-1, c.success));
        EXPECT_TRUE(st.fc.NotifyCardTransaction(900, c.success));
        ASSERT_EQ(notices.told.size(), 2u);
        EXPECT_EQ(notices.told[0], std::make_pair(11, TCardTranNotice::Registered));
        EXPECT_EQ(notices.told[1], std::make_pair(11, c.notice));
        EXPECT_NE(notices.told[0].second, notices.told[1].second);
        EXPECT_EQ(notices.amount, 1234500) << "the result carries the registered record";
        EXPECT_FALSE(st.fc.IsCardTransactionInUse(11)) << "a result frees it";
        // The result is removed as it is told, so the same answer a second time finds nothing.
        EXPECT_FALSE(st.fc.NotifyCardTransaction(900, c.success)) << "told once";
        EXPECT_TRUE(st.fc.RegisterCardTransaction(7, record)) << "it may be done again";
    }
    {
        SCOPED_TRACE("nothing queued");
        struct NoReader : ReaderCards {
            std::int32_t QueueCardOperation(std::int32_t, std::int32_t, terminals::TOpData&) override { return -1; }
        } cards;
        Station st;
        st.fc.services.cards = &cards;
        st.fc.services.notices = &notices;
        notices.told.clear();
        // The operation could not be queued, so no transaction may be kept for it. Otherwise it
        // would sit under the id -1, appear as running and be ended by the next call that passes
        // -1.
        EXPECT_FALSE(st.fc.RegisterCardTransaction(7, {11, "1111", 0, 0, 0, 0}));
        EXPECT_TRUE(notices.told.empty()) << "no running row that no result would end";
        EXPECT_FALSE(st.fc.IsCardTransactionInUse(11));
        EXPECT_FALSE(st.fc.NotifyCardTransaction(-1, true));
    }
}

TEST(StationOperations, DeferredRefundIsCompletedOrDeleted)
{
    // A refund that was performed is told to the operator, printed as a slip and, depending on the
    // setting, given a return receipt of 2 l for 100.00. One that was not performed stays for
    // another try, and an administrator alone is asked whether to delete it.
    struct Row {
        const char* name;
        std::int32_t operationKind;
        bool performed, admin;
        std::int32_t retCheckKind;
        bool result;
        std::vector<std::string> docs;  // kind:ml:sum
        std::string message;
        std::vector<std::string> calls;
    } rows[] = {
        {"a refund on the card", 20, true, false, 0, true, {"return:2000:100.00"},
         "Возврат на картридер T7 по карте №4276 успешно проведён!|Информация", {}},
        {"an accounting refund without the card, no receipt", 21, true, false, 1, true, {},
         "Учётный возврат (без карты) на картридер T7 по карте №4276 успешно проведён!|Информация", {}},
        {"not performed: the administrator deletes it", 20, false, true, 0, false, {},
         "На картридере T7 не удалось произвести учетный возврат по карте  № 4276\r\nКол-во: 2  цена: 50.00  "
         "стоимоcть: 100.00\r\nУдалить информацию об этом возврате?|Подтвердите",
         {"delete:4276"}},
        {"not performed, not an administrator", 20, false, false, 0, false, {}, "", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ReceiptSide side;
        ReaderCards cards;
        side.st.fc.services.cards = &cards;
        side.st.fc.site.adminMode = r.admin;
        side.st.fc.config.retCheckKind = r.retCheckKind;
        TDeferredRefund refund;
        refund.reader = 7;
        refund.readerName = "T7";
        refund.operationKind = r.operationKind;
        refund.cardNumber = "4276";
        refund.ml = 2000;
        refund.price = 50;
        refund.cost = 100;
        refund.fpNo = 1;
        refund.productCode = 1;
        refund.slip = "REFUND";
        // The answer is whether the refund is settled: deleting the information about a failed one
        // still gives false.
        EXPECT_EQ(side.st.fc.CompleteDeferredRefund(refund, r.performed, true), r.result);
        std::vector<std::string> docs;
        for (const auto& d : side.ecr.docs) {
            char sum[32];
            std::snprintf(sum, sizeof sum, "%.2f", d.sum);
            docs.push_back(d.kind + ":" + std::to_string(d.ml) + ":" + sum);
        }
        EXPECT_EQ(docs, r.docs);
        // The terminal's slip is printed for a performed refund only, though the failed one has
        // the same text.
        EXPECT_EQ(side.ecr.slips, r.performed ? std::vector<std::string>{"Чек терминала|REFUND"}
                                              : std::vector<std::string>{});
        EXPECT_EQ(side.dialogs.shown.empty() ? std::string() : side.dialogs.shown.back(), r.message);
        EXPECT_EQ(cards.calls, r.calls);
    }
}

TEST(JobProgress, PluginsCheckAnOrderAtItsIntake)
{
    struct Plugins : IPluginDiscounts {
        bool refuse = false;
        std::vector<TPrepayJobCheck> asked;
        void QuantityDiscounts(std::int32_t, std::int64_t, Currency, terminals::IDiscountList&) override {}
        bool StartingPrepayJob(TPrepayJobCheck& order) override
        {
            // The order is kept as it came in, before the plug-in changes it, so the checks at the
            // end see what the pump had asked.
            asked.push_back(order);
            if (refuse) return false;
            // The check record works in both directions: what the plug-in writes here is taken
            // over into the job.
            order.accountId = 808;
            order.couponCount = 4;
            order.pluginText = "Акция: кофе в подарок";
            return true;
        }
    };
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "a plug-in refuses the order" : "a plug-in takes it and adds its text");
        FakeSide side;
        side.pump->Tank()->Remainder = 10000;
        Plugins plugins;
        plugins.refuse = refuse;
        side.st.fc.services.plugins = &plugins;
        TJobOrder o;
        o.dose = 4000;
        o.accountId = 12;
        if (refuse) {
            // A refusal ends the order by EAbort like other refusals at the intake, and has to
            // leave the pump as if nothing had been ordered.
            EXPECT_THROW(side.pump->StartByTerminal(o, nullptr), rtl::EAbort);
            EXPECT_EQ(side.pump->GetOwnerWs(), kOwnerNobody) << "the reservation is released";
            EXPECT_EQ(side.pump->Job.Dose, 0) << "the job is cleared";
            EXPECT_FALSE(side.Requested(prStart));
            EXPECT_TRUE(side.dialogs.shown.empty()) << "silently";
        } else {
            ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
            EXPECT_EQ(side.pump->Job.AccountId, 808);
            EXPECT_EQ(side.pump->Job.CouponCount, 4);
            // The plug-in's text has reached the job and is found again among the receipt's lines.
            EXPECT_EQ(side.pump->BuildReceiptExtraLines(true), (std::vector<std::string>{"Акция: кофе в подарок"}));
        }
        ASSERT_EQ(plugins.asked.size(), 1u);
        const TPrepayJobCheck& asked = plugins.asked[0];
        EXPECT_EQ(asked.dose, 4000);
        // 4 l at 50.00; the plug-in is given the order's worth before it answers.
        EXPECT_EQ(asked.amount, Currency::FromInt(200));
        EXPECT_EQ(asked.price, Currency::FromInt(50));
        EXPECT_EQ(asked.accountId, 12);
        EXPECT_EQ(asked.pumpNo, 1);
        EXPECT_EQ(asked.tankNo, 1);
    }
}

TEST(JobProgress, StoppedJobIsWorthTheDiscountOfWhatWasGiven)
{
    // The order of 25 l had earned 1.00 off a litre. If only 15 l were given, the condition of 20
    // l is not met, and the sale is worth 15 x 50 = 750. With 22 l it is met, and 22 x 49 = 1078.
    struct Row {
        const char* name;
        std::int32_t out;
        double amount;
    } rows[] = {
        {"stopped below the 20 l threshold: full price", 15000, 750.00},
        {"stopped above it: the discount stays", 22000, 1078.00},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeSide side;
        AddLitreDiscount(*side.pump->ProductState(), 20, 10000);  // 1.00 off per litre from 20 l
        side.pump->Job.Discounts = terminals::NewDiscountList(nullptr);
        side.pump->Job.Discounts->AddNew(1, kDiscountClassSchema, 1.0, nullptr);
        // The discount goes by the time of the order, so a fixed noon keeps the case independent
        // of the day it is run.
        side.pump->Job.OrderTime = rtl::TDateTime(45999.5);
        side.Finished(25000, 0, r.out, psStopped);
        side.pump->UpdateFromController();
        side.pump->CloseJob();
        ASSERT_EQ(side.out.rows.size(), 1u);
        EXPECT_EQ(side.out.rows[0].amount, Currency::FromDouble(r.amount));
    }
}

TEST(JobCards, GivenUpReceiptOrBonusOfTheFinish)
{
    {
        SCOPED_TRACE("a receipt that is not printed blocks the side");
        OptionGuard lock(0x20000020, true);
        ReceiptSide side;
        side.Finished(5000, 2, 4990);
        side.pump->CloseJob();
        ASSERT_EQ(side.pump->FinishStage, 4);
        // A single "no" is laid ready. The first call is therefore refused and changes nothing;
        // the second gets past the question.
        side.dialogs.answers = {2};
        side.pump->AbandonFinishStage();
        EXPECT_EQ(side.pump->FinishStage, 4) << "the operator said no";
        side.pump->AbandonFinishStage();
        EXPECT_EQ(side.dialogs.shown.back(),
                  "ВНИМАНИЕ! ПОСЛЕ ОТМЕНЫ ПЕЧАТИ ЧЕКА ТРК БУДЕТ ЗАБЛОКИРОВАНА ДО КОНЦА СМЕНЫ! ОТМЕНИТЬ ПЕЧАТЬ "
                  "ЧЕКА?|Подтвердите");
        // The price of giving the receipt up: the side is blocked in the station's data. The job
        // itself ends as usual, with its reset and the one row that was written before.
        EXPECT_EQ(side.st.data.blockedSides, (std::vector<std::int32_t>{1}));
        EXPECT_EQ(side.pump->FinishStage, 0);
        EXPECT_TRUE(side.Requested(prReset));
        EXPECT_EQ(side.out.rows.size(), 1u) << "the row stands, once";
    }
    {
        SCOPED_TRACE("a bonus operation of a post-paid output given up: booked as paid");
        CardSide side;
        // With a bonus terminal and an approved bonus, a cash payment after fuelling first goes to
        // the bonus card, at stage 18.
        side.cards.bonusTerminal = 4;
        side.cards.bonusApproves = true;
        side.st.fc.config.bonusParams = 0x1;
        side.ctl.status.owner = 1;
        side.ctl.status.state = psOutputComplete;
        side.ctl.status.transactionNo = 4;
        side.ctl.status.dispensed = 4000;
        side.pump->UpdateStatus();
        side.pump->PayPostpaidOutput(0, 0, Currency::FromInt(200), "");
        ASSERT_EQ(side.pump->FinishStage, 18);
        EXPECT_EQ(side.cards.calls, (std::vector<std::string>{"bonus:4000"}));
        side.pump->AbandonFinishStage();
        EXPECT_EQ(side.dialogs.shown.back(), "Вы действительно хотите отменить опреацию с бонусной картой?|Подтвердите");
        EXPECT_EQ(side.pump->FinishStage, 0);
        // Giving up the bonus must not lose the payment: the output is booked as the cash it was
        // paid with.
        ASSERT_EQ(side.out.rows.size(), 1u);
        EXPECT_EQ(side.out.rows[0].ml, 4000);
        EXPECT_EQ(side.out.rows[0].paymentKind, 0);
        bool notPresented = false;
        EXPECT_FALSE(side.pump->OnTransactionResult(500, 0, notPresented)) << "the bonus terminal's late answer";
    }
}

TEST(JobCards, TerminalOrderRunsOnWhatTheTerminalDid)
{
    CardSide side;
    side.st.fc.services.fiscal = &side.ecr;
    TJobOrder o = CardOrder(kCardKind);
    // The card was read and debited at the terminal before the order came. The order brings the
    // card's number, the transaction and the slip, and the pump must not debit the card again.
    o.terminalOrder = true;
    o.terminalCardNumber = "7788";
    o.terminalTranId = 321;
    o.terminalSlip = "DEBIT 250.00";
    ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
    EXPECT_TRUE(side.cards.calls.empty()) << "nothing is queued: the terminal has done it";
    EXPECT_EQ(side.pump->StartStage, 6);
    EXPECT_EQ(side.ctl.requests, (std::vector<std::uint8_t>{prStart}));
    EXPECT_EQ(side.ecr.slips, (std::vector<std::string>{"Чек терминала|DEBIT 250.00"}));
    EXPECT_TRUE(side.pump->IsJobOfCard(3, "7788"));
    // An empty number may not match, or a question without a card would find the job.
    EXPECT_FALSE(side.pump->IsJobOfCard(3, ""));

    side.ctl.status.state = psStopped;
    side.ctl.status.transactionNo = 5;
    side.ctl.status.dispensed = 3000;
    // The status was changed without telling the pump, so the call has to read the controller
    // itself to see the stopped output.
    EXPECT_TRUE(side.pump->CompleteJobOfCard(3, "7788"));
    // 5 l were debited and 3 l delivered. The pump makes no refund of its own for the terminal's
    // order; it registers the 2 l that are still owed.
    EXPECT_EQ(side.cards.registered, (std::vector<std::string>{"undelivered:2000", "payment:3000"}));
    ASSERT_EQ(side.out.rows.size(), 1u);
    EXPECT_EQ(side.out.rows[0].ml, 3000);
    EXPECT_EQ(side.out.rows[0].paymentKind, kCardKind);
}

TEST(JobReceipts, KindRegisteredAtZeroPrice)
{
    struct Data : FakeForecourtData {
        // Kind 7 is the one this data source declares to be registered without a price.
        bool IsNonFiscalPaymentType(std::int32_t kind) override { return kind == 7; }
    };
    for (std::int32_t kind : {7, 0}) {
        SCOPED_TRACE(kind == 7 ? "registered at zero price" : "a cash sale");
        ReceiptSide side;
        Data data;
        side.st.fc.services.data = &data;
        side.pump->Job.PaymentKind = kind;
        // 120 is less than the 150 that 3 l are worth. For cash the paid sum is raised to 150. For
        // the kind without a price both price and sum are 0, and the 120 stay.
        side.pump->Job.PaidSum = Currency::FromInt(120);
        const TReceiptAmounts a = side.pump->CalcReceiptAmounts(3000, false);
        EXPECT_EQ(a.dose, 3000);
        EXPECT_DOUBLE_EQ(a.price, kind == 7 ? 0 : 50);
        EXPECT_DOUBLE_EQ(a.sum, kind == 7 ? 0 : 150);
        EXPECT_DOUBLE_EQ(a.paidSum, kind == 7 ? 120 : 150) << "the paid sum stays";
    }
}

TEST(JobCards, TerminalRegistersTheJobsReceipts)
{
    // Both outcomes are reported to the terminal under the transaction of the debit: a printed
    // receipt with its number, a failed one without. Only the printed one lets the start go on.
    for (bool printed : {true, false}) {
        SCOPED_TRACE(printed ? "the receipt before fuelling goes to the terminal" : "a failed receipt: none");
        CardSide side;
        side.st.fc.services.fiscal = &side.ecr;
        side.cards.features = {Feature::RegistersReceipts};
        TJobOrder o = CardOrder(kCardKind);
        o.receiptMode = 1;
        side.pump->StartByTerminal(o, nullptr);
        bool notPresented = false;
        // The terminal's own transaction number, which is not the 500 the card manager uses for
        // the operation. The receipt has to be registered under this one.
        side.pump->Job.OpCardData.TranID = 4242;  // the terminal's debit
        ASSERT_TRUE(side.pump->OnTransactionResult(500, 0, notPresented));
        ASSERT_EQ(side.pump->StartStage, 4) << "the start waits for the receipt the terminal registers";
        const std::int32_t numbers[4] = {31, 0, 0, 0};
        side.pump->OnReceiptEvent(100, printed, numbers);
        EXPECT_EQ(side.cards.registered.back(), printed ? "receipt:4242:31" : "receipt:4242:none");
        EXPECT_EQ(side.pump->StartStage, printed ? 6 : 4);
        if (!printed) continue;

        // Setting 1 would otherwise return the whole receipt and print a new sale.
        side.st.fc.config.retCheckKind = 1;  // the terminal's receipts always return the part
        side.ctl.status.state = psStopped;
        side.ctl.status.flags = kSfLimited;
        side.ctl.status.transactionNo = 5;
        side.ctl.status.dispensed = 3000;
        side.pump->UpdateStatus();
        side.pump->CloseJob();
        ASSERT_EQ(side.ecr.docs.size(), 2u);
        EXPECT_EQ(side.ecr.docs[1].kind, "return");
        EXPECT_EQ(side.ecr.docs[1].ml, 2000) << "the undelivered part, not the whole receipt";
        // The return receipt is noted until the register has confirmed it: document 101, terminal
        // 3, transaction 4242.
        EXPECT_EQ(side.st.data.pendingCardReceipts, (std::vector<std::string>{"101:3:4242"}));
        EXPECT_EQ(side.cards.registered,
                  (std::vector<std::string>{"receipt:4242:31", "refunded", "payment:3000"}));
    }
}

TEST(JobCards, DeferredOperationsAreRepeatedBeforeACashCardOrder)
{
    CardSide side;
    ReaderCards readers;  // the manager's reader records, answered through the same terminal
    // Adds the reader's records to the scripted manager. The calls go to two lists: the repeated
    // operations to the readers' and the payment to the manager's own, which keeps them apart.
    struct Cards : ScriptedCards {
        ReaderCards* readers = nullptr;
        std::vector<TCashCardTranRecord> CashCardRecords(std::int32_t r) override { return readers->CashCardRecords(r); }
        std::int32_t TransactionState(std::int32_t r, std::int32_t n) override { return readers->TransactionState(r, n); }
        std::int32_t QueueCardOperation(std::int32_t kind, std::int32_t reader, terminals::TOpData& op) override
        {
            return readers->QueueCardOperation(kind, reader, op);
        }
    } cards;
    cards.readers = &readers;
    cards.cashCard = true;
    cards.features = {Feature::RepeatDeferredFirst};
    side.st.fc.services.cards = &cards;
    // One transaction that waits, for 50.00; its state of 2 makes it one to be repeated.
    readers.records = {{11, {11, "1111", 0, 500000, 1000, 50}}};
    readers.states = {{11, 2}};
    TJobOrder o = CardOrder(kCardKind);
    ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
    EXPECT_EQ(side.dialogs.shown.at(0),
              "Перед выполнением заказа по карте будет выполнен повтор отложенных операцй по платежным картам.|Информация");
    // The old transaction is repeated on reader 3, the terminal of the new order, and before that
    // order's payment is queued.
    EXPECT_EQ(readers.calls, (std::vector<std::string>{"op41:3:11:50.00"}));
    EXPECT_EQ(cards.calls, (std::vector<std::string>{"cashcard3:5000"})) << "then the payment itself";
    EXPECT_EQ(side.pump->StartStage, 11);
}

TEST(JobCards, CashCardPaymentSetsTheDoseItPaidFor)
{
    for (std::int32_t paid : {4000, 0}) {
        SCOPED_TRACE(paid ? "the terminal paid for less" : "the terminal reports no quantity");
        CardSide side;
        side.cards.cashCard = true;
        TJobOrder o = CardOrder(kCardKind);
        ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
        ASSERT_EQ(side.pump->StartStage, 11);
        // The terminal writes what it really took into the operation record before the result is
        // told. For 4000 ml the job goes down to 4 l and 200.00. A quantity of 0 means that it
        // reported none, and the ordered 5 l stay.
        side.pump->Job.OpCardData.Quantity = paid;
        side.pump->Job.OpCardData.Sum = paid / 1000.0 * 50;
        bool notPresented = false;
        ASSERT_TRUE(side.pump->OnTransactionResult(500, 0, notPresented));
        EXPECT_EQ(side.pump->Job.Dose, paid ? paid : 5000);
        // The dose sent has to follow the paid one, or the pump would give a litre nobody had paid
        // for.
        EXPECT_EQ(side.pump->Job.DoseSent, paid ? paid : 5000) << "the controller is asked for what was paid";
        EXPECT_DOUBLE_EQ(side.pump->Job.DoseAmount, paid ? 200.0 : 250.0);
        EXPECT_EQ(side.ctl.requests, (std::vector<std::uint8_t>{prStart}));
    }
}

TEST(JobReceipts, BuyerOnTheReceipt)
{
    {
        SCOPED_TRACE("an account payment names the account's client");
        ReceiptSide side;
        side.pump->Tank()->Remainder = 10000;
        // The client of the account replaces the name and the tax number given with the order,
        // while the telephone number stays, as the account has none to offer.
        side.st.data.accounts[12] = {true, "ООО Ромашка", "Иванов", "", "7701234567"};
        TJobOrder o;
        o.dose = 5000;
        o.paymentKind = kPayListAccounts + 12;
        o.receiptMode = 1;
        o.customer = {"Покупатель", "000", "+79990000000", ""};
        ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
        ASSERT_EQ(side.ecr.docs.size(), 1u);
        EXPECT_EQ(side.ecr.docs[0].buyer, (TBuyer{"ООО Ромашка", "7701234567", "+79990000000", ""}));
    }
    {
        SCOPED_TRACE("a post-paid cash payment names the buyer given");
        ReceiptSide side;
        side.ctl.status.owner = 1;
        side.ctl.status.state = psOutputComplete;
        side.ctl.status.transactionNo = 4;
        side.ctl.status.dispensed = 2000;
        side.pump->UpdateStatus();
        // Passed by address with the payment: a job started without an order from a buyer learns
        // only now who it is for.
        const TBuyer buyer{"ИП Петров", "5001", "", ""};
        side.pump->PayPostpaidOutput(0, 0, Currency::FromInt(100), "", nullptr, &buyer);
        ASSERT_EQ(side.ecr.docs.size(), 1u);
        EXPECT_EQ(side.ecr.docs[0].buyer, buyer);
    }
}

// A job left unsettled by the workstation's death is taken back at the next
// start and settled from the sale the demo dispenser kept: the dispenser is
// made again over its kept sale (as the next start makes it), and the pump
// is given the job as its records tell it.
TEST_F(JobSide, AJobLeftUnsettledIsSettledFromTheDispensersLastSale)
{
    // The kept sale and the job come from different sources and may disagree, and the rows go
    // through the ways they can. Fuel the dispenser knows of is booked even if the job was not
    // noted as started. A job without a sale is settled at nothing. A card job is not touched,
    // because what the terminal did is not known here.
    struct Row {
        const char* name;
        std::optional<DemoPumpSale> kept;  // none: the dispenser kept no sale
        TUnsettledJob job;
        std::vector<std::int32_t> rowsMl;  // booked rows
        bool waitsForPayment;
        std::vector<int> records;  // written under the job's id by the settling
        // The workstation the rows are booked for (-1: this one) and the
        // receipts a register here printed (none: no register).
        std::int32_t rowsWsid = -1;
        std::optional<std::vector<std::string>> receipts = std::nullopt;
    };
    // Each sale a transaction of its own, as one dispenser's sales are.
    std::int32_t transaction = 5;
    const auto sale = [&](std::uint8_t state, std::int32_t dispensed, std::int32_t dose, bool limited) {
        DemoPumpSale s;
        s.state = state;
        s.transactionNo = ++transaction;
        s.dispensed = dispensed;
        s.dose = dose;
        s.limited = limited;
        return std::optional<DemoPumpSale>(s);
    };
    // Kind 3 is a post-paid job: it has no sum and no receipt yet. For the others the sum is the
    // dose at 50.00 a litre, which is millilitres divided by 20, and the receipt counts as
    // printed. The id is made from the dose and the kind.
    const auto job = [](std::int32_t dose, std::uint8_t kind, bool started, std::int32_t paymentKind = 0) {
        TUnsettledJob j;
        j.jobId = 0x1234500000LL + dose + kind;
        j.pumpNo = 1;
        j.dose = dose;
        j.paymentKind = paymentKind;
        j.receiptMode = 1;
        j.doseKind = kind;
        j.price = Currency::FromInt(50);
        j.sum = kind == 3 ? Currency() : Currency::FromInt(dose / 20);
        j.started = started;
        j.receiptPrinted = kind != 3;
        return j;
    };
    // Booked at full volume already, while the dispenser still shows the sale: a second row would
    // be the mistake this case looks for.
    TUnsettledJob booked = job(2000, 0, true);
    booked.booked = true;
    booked.bookedMl = 2000;
    // Another workstation's prepaid job, its link gone while the fuel ran
    // here (the main workstation settles it).
    TUnsettledJob foreign = job(4000, 0, true);
    // The fuel ran on this side but was sold by workstation 7, so the row is written for 7 and the
    // receipt is left to it.
    foreign.wsid = 7;
    // This workstation's prepaid job, booked by the main workstation while
    // this one was away.
    TUnsettledJob bookedElsewhere = job(4000, 0, true);
    // 1450 of 4000 ml were booked elsewhere. No row is missing, but the money for the rest was
    // taken here, so the return receipt is printed here, unless it is marked as returned.
    bookedElsewhere.booked = bookedElsewhere.bookedElsewhere = true;
    bookedElsewhere.bookedMl = 1450;
    TUnsettledJob returnedElsewhere = bookedElsewhere;
    returnedElsewhere.returned = true;
    const Row rows[] = {
        {"prepaid cut off while delivering: the volume given is booked", sale(psOutput, 1450, 4000, true),
         job(4000, 0, true), {1450}, false, {1}},
        {"prepaid finished while the workstation was away", sale(psStopping, 2000, 2000, true), job(2000, 0, true),
         {2000}, false, {1}},
        {"prepaid that never started: settled at nothing", std::nullopt, job(4000, 0, false), {}, false, {1}},
        {"the start reached the dispenser before its record", sale(psOutput, 700, 3000, true), job(3000, 0, false),
         {700}, false, {1}},
        {"post-paid finished and unpaid waits for its payment", sale(psOutput, 1800, 20000, false), job(0, 3, true),
         {}, true, {}},
        {"a booked job still shown by the dispenser is not sold again", sale(psOutputComplete, 2000, 2000, true),
         booked, {}, false, {}},
        {"a card job is left to the operator", sale(psOutput, 1000, 4000, true), job(4000, 0, true, 0x50000001), {},
         false, {}},
        {"another workstation's prepaid job: booked for it, no receipt here", sale(psOutput, 1450, 4000, true),
         foreign, {1450}, false, {1}, 7, std::vector<std::string>{}},
        {"a prepaid job booked elsewhere: the rest of its money goes back here", std::nullopt, bookedElsewhere, {},
         false, {}, -1, std::vector<std::string>{"return"}},
        {"a prepaid job booked elsewhere and returned already: nothing more", std::nullopt, returnedElsewhere, {},
         false, {}, -1, std::vector<std::string>{}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The workstation's next start: its dispenser, made over the kept sale.
        const std::string folder = os::testing::FreshTestFolder("pump_job_unsettled");
        if (r.kept)
            std::ofstream(DemoPumpStatePath(folder, 1, 1)) << EncodeDemoPumpSale(*r.kept);
        // The folder is read when the controller is made, so it is set just for that moment and
        // emptied right after; the fixture's own controller never gets one.
        SetDemoPumpStateFolder(folder);
        // The fixture's poller is stopped first, so that one poller serves the pump at a time.
        poller.Detach();
        TPumpPoller next(1);
        auto nextDriver = std::make_unique<TDemoPumpDriver>(nullptr, "sdly:200");
        TPumpControllerLocal* c = nextDriver->NewController(1, 1, 1, 1, 1, Currency::FromInt(50));
        SetDemoPumpStateFolder("");
        next.AddController(c);
        pump->SetController(c);
        pump->ClearJob();
        next.Attach();
        const std::size_t rowsBefore = store->Rows().size();
        link.blocks.clear();
        RecordingRegister ecr;
        st.fc.services.fiscal = r.receipts ? &ecr : nullptr;
        // The job is handed over before the controller is activated, so the pump already knows of
        // it when the dispenser's first state arrives.
        pump->AdoptUnsettledJob(r.job);
        EXPECT_TRUE(pump->AwaitsSettling());
        c->PostActivate(Currency::FromInt(50));
        // The same turn as Cycle, but with the poller of this row.
        const auto turn = [&] {
            next.RunOnce();
            FakeTime::AdvanceMs(100);
            pump->UpdateFromController();
        };
        for (int i = 0; i < 30; ++i)
            turn();
        // After 30 turns, 3 s, the job has been compared with the sale and no longer waits,
        // whatever the outcome was.
        EXPECT_FALSE(pump->AwaitsSettling());
        if (r.waitsForPayment) {
            EXPECT_EQ(pump->GetCtlState(), psOutputComplete);
            EXPECT_EQ(pump->Job.JobId, r.job.jobId) << "the job is back on its pump";
            EXPECT_TRUE(pump->OutputPending);
            EXPECT_EQ(store->Rows().size(), rowsBefore) << "nothing booked before the payment";
            pump->PayPostpaidOutput(0, 0, pump->GetJobOutputAmount(), "");
            // The second payment must be refused as for any other job: the adopted transaction is
            // closed by the first one.
            pump->PayPostpaidOutput(0, 0, pump->GetJobOutputAmount(), "");
        }
        std::vector<std::int32_t> bookedMl;
        const auto stored = store->Rows();
        // Only the rows added by this case; the store is shared by all of them.
        for (std::size_t i = rowsBefore; i < stored.size(); ++i) {
            EXPECT_EQ(stored[i].jobId, r.job.jobId);
            EXPECT_EQ(stored[i].wsid, r.rowsWsid);
            bookedMl.push_back(stored[i].ml);
        }
        if (r.receipts) {
            std::vector<std::string> printed;
            for (const RecordingRegister::Doc& d : ecr.docs)
                printed.push_back(d.kind);
            EXPECT_EQ(printed, *r.receipts);
        }
        if (r.waitsForPayment)
            EXPECT_EQ(bookedMl, (std::vector<std::int32_t>{r.kept->dispensed})) << "paid once";
        else
            EXPECT_EQ(bookedMl, r.rowsMl);
        std::vector<int> records;
        for (const Rec& rec : Records())
            if (rec.group == r.job.jobId && rec.type == 1)
                records.push_back(rec.type);
        EXPECT_EQ(records, r.waitsForPayment ? std::vector<int>{1} : r.records) << "the output record settles it";
        bool free = false;
        for (int i = 0; i < 50 && !free; ++i) {
            turn();
            free = pump->GetCtlState() == psIdle && !pump->HasJob();
        }
        // A card job is expected to keep the pump busy until the operator has dealt with it.
        EXPECT_EQ(free, !IsCardPaymentKind(r.job.paymentKind)) << "settled, the dispenser is reset";
        // Back to the fixture's controller before the row's driver goes out of scope, so that
        // neither the pump nor a poller keeps a pointer to a controller that is gone.
        next.Detach();
        st.fc.services.fiscal = nullptr;
        pump->SetController(ctl);
        pump->ClearJob();
        poller.Attach();
    }
}

TEST(JobCards, BonusAccountAndAdditionsComeFromTheOperationRecords)
{
    // What the card manager wrote into the operation record of the
    // transaction: the card's bonus account, client, second account, and
    // the bonuses the sale added.
    struct Answer {
        // -1 means no account and no amount, and 0 no client, which are also the values of a job
        // that never had a bonus.
        std::int32_t account = -1, client = 0, account2 = -1;
        std::int32_t addAccount = -1, addAmount = -1;
        std::uint8_t addFlag = 0;
    };
    // The same answer is kept or ignored depending on the operation. A card debit takes over the
    // account and its client, but only on a terminal with bonus cards. A discount-card debit and a
    // bonus return take the added bonuses alone. Without an account for them the amount is kept
    // and the flag is not.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::uint8_t cardStep;
        void (*setup)(CardSide&);
        std::uint8_t stage;
        bool bonusRecord;  // the answer is in the bonus operation's record
        Answer answer;
        Answer job;  // what the finished job kept
        const char* buyer;
        const char* bonusCard;
    } rows[] = {
        {"a card debit on a terminal with bonus cards", kCardKind, 1,
         [](CardSide& s) { s.cards.features = {Feature::Bonus}; }, 5, false, {22, 33, 44, 22, 7, 1},
         {22, 33, 44, -1, -1, 0}, "ООО Бонус", "7000111122223333"},
        {"a card debit on a terminal without bonus cards", kCardKind, 1, [](CardSide&) {}, 5, false,
         {22, 33, 44, 22, 7, 1}, {}, "", ""},
        {"a discount-card debit brings the bonuses it added", -2, 1, [](CardSide& s) { s.cards.lnrPresent = true; },
         6, false, {22, 33, -1, 22, 7, 1}, {-1, 0, -1, 22, 7, 1}, "", ""},
        {"bonuses added without an account: the amount alone", -2, 1,
         [](CardSide& s) { s.cards.lnrPresent = true; }, 6, false, {-1, 0, -1, -1, 7, 1}, {-1, 0, -1, -1, 7, 0}, "",
         ""},
        {"a bonus return brings the bonuses of the bonus card", 0, 0,
         [](CardSide& s) {
             s.pump->Job.BonusUsed = true;
             s.pump->Job.BonusTerminalId = 4;
         },
         17, true, {22, 33, -1, 22, 5, 0}, {-1, 0, -1, 22, 5, 0}, "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        side.st.data.clients[33] = {"ООО Бонус", "7702", "", ""};
        CardJob(side, r.kind, 3000, r.cardStep);
        r.setup(side);
        side.pump->CloseJob();
        ASSERT_EQ(side.pump->FinishStage, r.stage);
        // The pump reads the answer from the record it queued, so the test writes into that very
        // record, after the queueing and before the result.
        terminals::TOpData& op = r.bonusRecord ? side.pump->Job.BonusOpData : side.pump->Job.OpCardData;
        op.CardNumber = "7000111122223333";
        op.BonusAccount = r.answer.account;
        op.BonusClient = r.answer.client;
        op.BonusAccount2 = r.answer.account2;
        op.BonusAddAccount = r.answer.addAccount;
        op.BonusAddAmount = r.answer.addAmount;
        op.BonusAddFlag = r.answer.addFlag;
        bool notPresented = false;
        ASSERT_TRUE(side.pump->OnTransactionResult(500, 0, notPresented));
        ASSERT_EQ(side.pump->FinishStage, 0);
        ASSERT_TRUE(side.Requested(prReset)) << "the job has ended";
        // The job has ended and was cleared, so what it kept is read from LastJob.
        const TPumpJob& job = side.pump->LastJob;
        // Named fields, so that a failure says which value was wrong and not just that the answers
        // differ.
        struct Field {
            const char* name;
            std::int32_t value, expected;
        } fields[] = {
            {"account", job.BonusAccount, r.job.account},
            {"client", job.BonusClient, r.job.client},
            {"second account", job.BonusAccount2, r.job.account2},
            {"account of the added bonuses", job.BonusAddAccount, r.job.addAccount},
            {"added bonuses", job.BonusAddAmount, r.job.addAmount},
            {"added on the card", job.BonusAddFlag, r.job.addFlag},
        };
        for (const Field& f : fields) EXPECT_EQ(f.value, f.expected) << f.name;
        EXPECT_EQ(job.Customer.name, r.buyer) << "the bonus client is the buyer of a card debit";
        EXPECT_EQ(job.BonusCardNumber, r.bonusCard);
    }
}

TEST(JobCards, CancelledRefundToABonusTerminalIsJournalled)
{
    // A refund given up for good leaves the card debited for fuel that was not delivered, and for
    // a terminal with bonus cards this is written to the log. If the refund can be made later
    // without the card, it is only put off and nothing is lost, so no record is written.
    struct Row {
        const char* name;
        std::int32_t kind;
        std::set<Feature> features;
        bool journalled;
    } rows[] = {
        {"a terminal with bonus cards that cannot refund later", kCardKind, {Feature::Refund, Feature::Bonus}, true},
        {"a refund put off for later", kCardKind, {Feature::Refund, Feature::Bonus, Feature::RefundWithoutCard},
         false},
        {"a terminal without bonus cards", kCardKind, {Feature::Refund}, false},
        {"a discount card", -2, {Feature::LnrRefund, Feature::Bonus}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string dir = os::testing::FreshTestFolder("pump_job_bonus_cancel");
        // A log of its own in a fresh folder and without a link, since this test reads the records
        // back from the log.
        data::TRudEventLogSettings settings;
        settings.wsid = 1;
        settings.dataDir = settings.dbDir = dir + "/";
        CardSide side;
        auto log = std::make_unique<data::TRudEventLog>(settings, data::TEventLogServices{});
        log->Open();
        side.st.fc.services.eventLog = log.get();
        side.cards.features = r.features;
        CardJob(side, r.kind, 3000, 0);
        // Two numbers parted by a dash; the record has to hold them apart.
        side.pump->PaymentText = "12-345678";
        const std::int64_t jobId = side.pump->GetJobId();
        side.pump->CloseJob();
        // Stage 7 is the refund on a payment card and 8 the one on a discount card.
        ASSERT_EQ(side.pump->FinishStage, r.kind == -2 ? 8 : 7);
        side.pump->AbandonFinishStage();
        EXPECT_EQ(side.pump->FinishStage, 0);
        // The log is local to the row, so the services let go of it before it is read and
        // destroyed.
        side.st.fc.services.eventLog = nullptr;

        std::vector<std::unique_ptr<data::TDataRec>> found;
        auto records = log->Enumeration();
        // Walks through the whole log and keeps the records of the one type; each of them must
        // carry the job's id as its group.
        while (auto rec = records->Next())
            if (dynamic_cast<data::TCardUnreturnedRestRec*>(rec.get())) {
                EXPECT_EQ(rec->EventGroupID(), jobId);
                found.push_back(std::move(rec));
            }
        ASSERT_EQ(found.size(), r.journalled ? 1u : 0u);
        if (!r.journalled) continue;
        const auto& c = dynamic_cast<const data::TCardUnreturnedRestRec&>(*found[0]);
        EXPECT_EQ(c.ec, 12) << "the issuer before the dash";
        EXPECT_EQ(c.an, 345678) << "the account after it";
        EXPECT_EQ(c.qty, -2000) << "the undelivered part stays debited";
        // 2 l at the pump's price, with the minus sign the quantity has too.
        EXPECT_EQ(c.cst, -side.pump->DoseToAmount(2000));
        EXPECT_EQ(c.prc, side.pump->GetPrice());
        EXPECT_EQ(c.pc, side.pump->ProductCode());
        EXPECT_EQ(c.tn, side.pump->TankNo());
        EXPECT_EQ(c.pn, side.pump->FpID());
    }
}

TEST(JobCards, CardTransactionsCarryTheJobsGoods)
{
    // The goods on a card transaction are described in one of two ways: by volume, 5000 ml for the
    // dose or 3000 ml for the output, or by sum, where 2000000 raw is 200.00 and the volume is
    // left unchecked.
    struct Row {
        const char* name;
        bool bySum;
        bool finish;  // the debit of the output, else the start's
        std::int32_t ml;
        std::int64_t amountRaw;  // by money: the position's sum
    } rows[] = {
        {"the start's debit of the dose", false, false, 5000, 0},
        {"the start's debit of a sum", true, false, 0, 2000000},
        {"the debit of the output at the finish", false, true, 3000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CardSide side;
        auto discounts = terminals::NewDiscountList(nullptr);
        discounts->AddNew(1, 2, 2.0, nullptr);  // 2.00 off a litre
        if (r.finish) {
            CardJob(side, kCardKind, 3000, 1);
            // Put into the job before the closing, as no order has brought the discounts there in
            // this row.
            side.pump->Job.Discounts = discounts;
            side.pump->CloseJob();
        } else {
            TJobOrder o = CardOrder(kCardKind);
            o.discounts = discounts;
            o.bySum = r.bySum;
            o.moneyAmount = 200;
            ASSERT_TRUE(side.pump->StartByTerminal(o, nullptr));
        }
        ASSERT_FALSE(side.cards.ops.empty());
        // The operation as it was when it was queued; the pump's own record may have changed
        // since.
        const terminals::TOpData& op = side.cards.ops.back();
        ASSERT_TRUE(op.InputPaymentList);
        ASSERT_EQ(op.InputPaymentList->Count(), 1);
        auto item = op.InputPaymentList->First();
        EXPECT_EQ(item->GetItemCode().IntValue(), side.pump->ProductCode());
        EXPECT_EQ(item->GetItemName(), side.pump->GetProductName());
        EXPECT_EQ(item->CtxGet("FpID").IntValue(), side.pump->FpID());
        // 50 - 2 = 48 a litre: the discount is already in the price of the item, so the terminal
        // does not have to know of it.
        EXPECT_EQ(item->Price(), side.pump->GetPrice() - Currency::FromInt(2)) << "the job's discount on the goods";
        if (r.bySum) {
            EXPECT_EQ(item->BaseAmount().Raw(), r.amountRaw);
        } else {
            EXPECT_EQ(item->Quantity(), r.ml);
        }
        // The result list is the terminal's to fill, so a newly queued operation must come with
        // none; one left from before could be taken for this operation's answer.
        EXPECT_FALSE(op.ResultPaymentList) << "no payment item of an earlier transaction";
    }
}
