// The jobs a workstation would have to settle after its death, found in the
// station's event log of real fuellings: a pump's latest job with its
// start, receipts and output records; an earlier job of the pump never
// counts.
#include "station/app/sale_recovery.h"

#include <gtest/gtest.h>

#include <cmath>

#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "station/app/tests/services_test_support.h"

namespace {

// Runs real fuellings on the demo station with the fixture's Turn() and compares the job that
// FindLatestJobs rebuilds from the event log with what the pump itself reports. The rows share one
// pump and one growing log, so from the second row on the check also proves that the earlier jobs
// are passed over.
class SaleRecovery : public station::testing::ServicesFixture {};

TEST_F(SaleRecovery, ThePumpsLatestJobAsItsRecordsTellIt)
{
    pumps::TForecourt& fc = data->Forecourt();
    devices::TEcr* ecr = services->Ecr();
    ASSERT_TRUE(ecr);
    pumps::TPump* pump = fc.fuelingPoints.Items().front()->EnabledPumps().front();
    struct Row {
        const char* name;
        bool prepaid;
        std::int32_t dose;
        std::int32_t stopAtMl;  // 0: runs to its end
        bool booked;
        bool returned;
    } rows[] = {
        {"prepaid run to its end", true, 2000, 0, true, false},
        {"prepaid stopped early: the surplus returned", true, 3000, 1000, true, true},
        {"post-paid waiting for its payment", false, 1500, 0, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Gives the job of the row before up to 50 turns, 5 s of the fake clock, to leave the
        // pump; the assertion after the loop stops the test if it is still busy.
        for (int i = 0; i < 50 && (pump->HasJob() || pump->GetCtlState() != pumps::psIdle); ++i)
            Turn();
        ASSERT_EQ(pump->GetCtlState(), pumps::psIdle);
        pumps::TJobOrder order;
        order.prepaid = r.prepaid;
        order.receiptMode = 1;
        order.dose = r.dose;
        ASSERT_TRUE(pump->StartByTerminal(order)) << boxes.Texts();
        // Kept now, because a prepaid row ends only when the pump holds no job any more.
        const std::int64_t jobId = pump->Job.JobId;
        bool stopped = false;
        for (int turn = 0; turn < 3000; ++turn) {
            Turn();
            // The register is served between the pump's turns, once in 20 turns or 2 s of the fake
            // clock, so that receipts go out while the fuelling runs.
            if (turn % 20 == 0)
                SettleRegister();
            // The flag lets the stop be asked for once; without it each later turn would ask
            // again, as the dispensed volume stays over the limit.
            if (r.stopAtMl > 0 && !stopped && pump->Status().dispensed >= r.stopAtMl) {
                pump->StopOrCancel();
                stopped = true;
            }
            const std::uint8_t s = pump->GetCtlState();
            if (r.stopAtMl > 0 && stopped && (s == pumps::psStopped || s == pumps::psPaused) &&
                pump->Job.JobId == jobId && pump->FinishStage == 0)
                pump->CancelStart();  // the operator closes the stopped job
            // The two kinds end differently: a post-paid job stays on the pump with its output
            // pending, a prepaid one leaves the pump idle and without a job.
            if (!r.prepaid && pump->GetCtlState() == pumps::psOutputComplete && pump->OutputPending)
                break;
            if (r.prepaid && !pump->HasJob() && pump->GetCtlState() == pumps::psIdle)
                break;
        }
        SettleRegister();
        // A finished prepaid job is read from LastJob, a post-paid one is still the pump's current
        // job.
        const std::int32_t delivered = r.prepaid ? pump->LastJob.FinalDose : pump->GetJobOutput();
        ASSERT_GT(delivered, 0);

        auto records = services->EventLog().Enumeration();
        ASSERT_TRUE(records);
        const auto jobs = station::FindLatestJobs(*records, static_cast<std::uint8_t>(data->Wsid()));
        ASSERT_EQ(jobs.size(), 1u) << "one pump fuelled";
        const pumps::TUnsettledJob& job = jobs.front();
        EXPECT_EQ(job.jobId, jobId) << "the latest job";
        EXPECT_EQ(job.pumpNo, pump->Number());
        EXPECT_EQ(job.dose, r.dose);
        EXPECT_EQ(job.doseKind, r.prepaid ? 0 : 3);
        EXPECT_EQ(job.receiptMode, 1);
        EXPECT_TRUE(job.started);
        EXPECT_EQ(job.receiptPrinted, r.prepaid) << "the prepayment's receipt";
        EXPECT_EQ(job.returned, r.returned);
        EXPECT_EQ(job.booked, r.booked);
        // The volume delivered, not the dose: the stopped row orders 3000 but books what ran out
        // by the stop, at least 1000. A job not yet booked tells 0.
        EXPECT_EQ(job.bookedMl, r.booked ? delivered : 0);
        if (r.prepaid) {
            // The sum is that of the whole ordered dose, also in the row stopped early; the
            // returned surplus does not lower it.
            EXPECT_NEAR(job.sum.ToDouble(), pump->DoseToAmount(r.dose).ToDouble(), 0.005);
        }
    }
    // The post-paid job left waiting is the one a restart would settle.
    pump->PayPostpaidOutput(0, 0, pump->GetJobOutputAmount(), "");
    auto records = services->EventLog().Enumeration();
    ASSERT_TRUE(records);
    const auto jobs = station::FindLatestJobs(*records, static_cast<std::uint8_t>(data->Wsid()));
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs.front().booked) << "paid, it is booked";
}

}  // namespace
