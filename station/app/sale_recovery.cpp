// Finding the jobs left unsettled; see the header.
#include "station/app/sale_recovery.h"

#include <map>
#include <optional>

#include "core/base/money/fiscal_defs.h"
#include "core/base/runtime/log.h"
#include "data/events/event_enumeration.h"
#include "data/events/fiscal_records.h"
#include "data/events/pump_records.h"
#include "data/events/record_type_codes.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/pump_controller.h"
#include "platform/rtl/format.h"

namespace station {

namespace {

// The latest job of every pump among the orders of one workstation (or of
// every one, with each job's workstation noted when it is not ownWsid).
std::vector<pumps::TUnsettledJob> LatestJobs(data::TEventStreamEnumeration& records, std::optional<std::uint8_t> only,
                                             std::uint8_t ownWsid)
{
    using data::RecordType;
    // The ordered map keeps one job per pump and later yields them by ascending pump number.
    std::map<std::int32_t, pumps::TUnsettledJob> latest;  // by pump
    std::map<std::int64_t, std::int32_t> pumpOfJob;
    std::map<std::int64_t, std::uint8_t> ordererOfJob;
    // Finds the job a record belongs to, but only while that job is still its pump's latest. If
    // groups 100 and then 120 were ordered on pump 3, both map to pump 3 while latest[3] holds
    // 120, so a later record of group 100 gives nullptr and cannot mark the newer job. Group 0
    // matches nothing, and the loop takes no order with it either.
    const auto jobOf = [&](std::int64_t group) -> pumps::TUnsettledJob* {
        const auto it = pumpOfJob.find(group);
        if (group == 0 || it == pumpOfJob.end()) return nullptr;
        pumps::TUnsettledJob& job = latest[it->second];
        return job.jobId == group ? &job : nullptr;
    };
    // One forward pass, so "latest" means the order read last. A record read before its group's
    // order finds no job and is dropped, which is why the enumeration has to deliver an order
    // ahead of the records that follow from it.
    while (auto rec = records.Next()) {
        const auto type = static_cast<RecordType>(rec->RecType());
        const std::int64_t group = rec->EventGroupID();
        const std::uint8_t writer = static_cast<std::uint8_t>(rec->WSID());
        if (type == RecordType::StartPumpJob) {
            // The workstation filter applies to orders alone. Records of other writers go on to be
            // matched by group, so a foreign output can still book one of these jobs.
            if (only && writer != *only) continue;
            const auto* order = dynamic_cast<const data::TStartPumpJobRec*>(rec.get());
            if (!order || group == 0) continue;
            pumps::TUnsettledJob job;
            job.jobId = group;
            job.pumpNo = order->pumpNo;
            job.dose = static_cast<std::int32_t>(order->quantity);
            job.paymentKind = order->paymentType;
            job.receiptMode = order->ct;
            job.accountId = static_cast<std::int32_t>(order->api);
            job.doseKind = order->st;
            job.price = order->price;
            job.sum = order->sum;
            // Only a foreign job gets a number here; for an own one wsid keeps its initial value.
            // AdoptUnsettledJobs tells the two apart by wsid >= 0.
            if (writer != ownWsid) job.wsid = writer;
            // Replaces the whole entry, so nothing noted for the pump's previous job (booked,
            // started, receipts) passes to the new one.
            latest[job.pumpNo] = job;
            pumpOfJob[group] = job.pumpNo;
            ordererOfJob[group] = writer;
            continue;
        }
        pumps::TUnsettledJob* job = jobOf(group);
        if (!job) continue;
        // The job's sale stands whoever booked it: the main workstation
        // closes the job of a workstation that went away under the job's
        // group. The rest of its story (its start, its receipts) is the
        // ordering workstation's own.
        const bool byOrderer = writer == ordererOfJob[group];
        // Handled ahead of the orderer check below, because an output counts whoever wrote it.
        if (type == RecordType::Output) {
            if (const auto* out = dynamic_cast<const data::TOutputRec*>(rec.get())) {
                job->booked = true;
                // A group may hold several outputs, and their quantities add up: 5000 and then
                // 3000 leave 8000.
                job->bookedMl += out->quantity;
                // Once set it stays set: a later output by the orderer does not clear it.
                job->bookedElsewhere |= !byOrderer;
            }
            continue;
        }
        if (!byOrderer) continue;
        if (type == RecordType::PumpStart) {
            job->started = true;
        } else if (type == RecordType::EcrOperation) {
            const auto* op = dynamic_cast<const data::TEcrOperationRec*>(rec.get());
            // Only an operation that ended with a printed check counts; one with another result
            // leaves both flags as they were.
            if (!op || op->opresult != static_cast<int>(core::TEcrOperationResult::EorCheckPrinted)) continue;
            // The two flags are independent: a sale printed and then returned leaves both set.
            if (op->oper == static_cast<int>(core::TEcrOperation::EcrOpRegister)) job->receiptPrinted = true;
            if (op->oper == static_cast<int>(core::TEcrOperation::EcrOpReturn)) job->returned = true;
        }
    }
    std::vector<pumps::TUnsettledJob> jobs;
    for (const auto& [pump, job] : latest) jobs.push_back(job);
    return jobs;
}

// A dispenser that still has a sale of the job to finish or to show.
bool SaleUnderWay(std::uint8_t s)
{
    using namespace pumps;
    // States after the fuel has stopped count too, since their sale is still to be settled. A
    // status not listed here gives false, and AdoptJobsOfGoneWorkstation then leaves the pump
    // alone.
    return s == psOutput || s == psStarting || s == psStopping || s == psPausing || s == psResuming ||
           s == psPendingOverflow || s == psOverflow || s == psStopped || s == psStoppedDueError ||
           s == psOutputComplete || s == psPaused;
}

}  // namespace

// The same number serves as filter and as own number, so no job returned here carries a foreign
// workstation.
std::vector<pumps::TUnsettledJob> FindLatestJobs(data::TEventStreamEnumeration& records, std::uint8_t wsid)
{
    return LatestJobs(records, wsid, wsid);
}

std::vector<pumps::TUnsettledJob> FindLatestJobsOfAll(data::TEventStreamEnumeration& records, std::uint8_t ownWsid)
{
    return LatestJobs(records, std::nullopt, ownWsid);
}

// Reads the log through one of the two finders and offers each job to its pump. The result can be
// smaller than the number of jobs handed over, because booked ones are adopted but not counted.
int AdoptUnsettledJobs(pumps::TForecourt& forecourt, data::TEventStreamEnumeration& records, std::uint8_t wsid,
                       bool mainComputer)
{
    int unsettled = 0;
    const std::vector<pumps::TUnsettledJob> jobs =
        mainComputer ? FindLatestJobsOfAll(records, wsid) : FindLatestJobs(records, wsid);
    for (const pumps::TUnsettledJob& job : jobs) {
        pumps::TPump* pump = forecourt.pumps.Find(job.pumpNo);
        // The log may name a pump this forecourt does not have; its job is neither adopted nor
        // counted.
        if (!pump) continue;
        // Comes before the booked test on purpose: the pump must also know a booked job, whose
        // sale the dispenser may still show.
        pump->AdoptUnsettledJob(job);
        if (job.booked) continue;
        ++unsettled;
        if (job.wsid >= 0)
            core::Logf(core::kLogLevelDefault, "APP",
                       "ТРК %d: незавершенный отпуск рабочего места %d (заказ %d мл) будет учтен за ним",
                       {job.pumpNo, job.wsid, job.dose});
        else
            core::Logf(core::kLogLevelDefault, "APP", "ТРК %d: незавершенный отпуск (заказ %d мл) будет восстановлен",
                       {job.pumpNo, job.dose});
    }
    return unsettled;
}

// Reads every workstation's orders, not just those of the one that went, so a newer order from
// elsewhere on the same pump hides the older job. With jobs of workstation 2 on pumps 1 and 4, and
// pump 4 since ordered by workstation 3, only pump 1 can be taken.
int AdoptJobsOfGoneWorkstation(pumps::TForecourt& forecourt, data::TEventStreamEnumeration& records,
                               std::uint8_t ownWsid, std::uint8_t gone)
{
    int taken = 0;
    for (const pumps::TUnsettledJob& job : FindLatestJobsOfAll(records, ownWsid)) {
        // Unlike at start, booked jobs are passed over here.
        if (job.wsid != gone || job.booked) continue;
        pumps::TPump* pump = forecourt.pumps.Find(job.pumpNo);
        pumps::TPumpController* controller = pump ? pump->Controller() : nullptr;
        // The controller must still belong to the workstation that went, so this has to run before
        // its pumps are released; afterwards no pump would match. A pump that already awaits
        // settling keeps the job it has.
        if (!controller || controller->Owner() != gone || pump->AwaitsSettling()) continue;
        pumps::PumpStatus status;
        // The status structure is only needed for the call; the decision rests on the returned
        // state.
        if (!SaleUnderWay(controller->GetStatus(status))) continue;
        pump->AdoptUnsettledJob(job);
        ++taken;
        core::Logf(core::kLogLevelDefault, "APP", "ТРК %d: отпуск рабочего места %d (заказ %d мл) учитывается за ним",
                   {job.pumpNo, static_cast<int>(gone), job.dose});
    }
    return taken;
}

}  // namespace station
