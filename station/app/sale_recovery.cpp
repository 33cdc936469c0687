// Finding the jobs left unsettled; see the header.
#include "station/app/sale_recovery.h"

#include <map>

#include "core/base/money/fiscal_defs.h"
#include "core/base/runtime/log.h"
#include "data/events/event_enumeration.h"
#include "data/events/fiscal_records.h"
#include "data/events/pump_records.h"
#include "data/events/record_type_codes.h"
#include "devices/pumps/forecourt.h"
#include "platform/rtl/format.h"

namespace station {

std::vector<pumps::TUnsettledJob> FindLatestJobs(data::TEventStreamEnumeration& records, std::uint8_t wsid)
{
    using data::RecordType;
    std::map<std::int32_t, pumps::TUnsettledJob> latest;  // by pump
    std::map<std::int64_t, std::int32_t> pumpOfJob;
    const auto jobOf = [&](std::int64_t group) -> pumps::TUnsettledJob* {
        const auto it = pumpOfJob.find(group);
        if (group == 0 || it == pumpOfJob.end()) return nullptr;
        pumps::TUnsettledJob& job = latest[it->second];
        return job.jobId == group ? &job : nullptr;
    };
    while (auto rec = records.Next()) {
        if (rec->WSID() != wsid) continue;
        const auto type = static_cast<RecordType>(rec->RecType());
        const std::int64_t group = rec->EventGroupID();
        if (type == RecordType::StartPumpJob) {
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
            latest[job.pumpNo] = job;
            pumpOfJob[group] = job.pumpNo;
            continue;
        }
        pumps::TUnsettledJob* job = jobOf(group);
        if (!job) continue;
        if (type == RecordType::PumpStart) {
            job->started = true;
        } else if (type == RecordType::Output) {
            if (const auto* out = dynamic_cast<const data::TOutputRec*>(rec.get())) {
                job->booked = true;
                job->bookedMl += out->quantity;
            }
        } else if (type == RecordType::EcrOperation) {
            const auto* op = dynamic_cast<const data::TEcrOperationRec*>(rec.get());
            if (!op || op->opresult != static_cast<int>(core::TEcrOperationResult::EorCheckPrinted)) continue;
            if (op->oper == static_cast<int>(core::TEcrOperation::EcrOpRegister)) job->receiptPrinted = true;
            if (op->oper == static_cast<int>(core::TEcrOperation::EcrOpReturn)) job->returned = true;
        }
    }
    std::vector<pumps::TUnsettledJob> jobs;
    for (const auto& [pump, job] : latest) jobs.push_back(job);
    return jobs;
}

int AdoptUnsettledJobs(pumps::TForecourt& forecourt, data::TEventStreamEnumeration& records, std::uint8_t wsid)
{
    int unsettled = 0;
    for (const pumps::TUnsettledJob& job : FindLatestJobs(records, wsid)) {
        pumps::TPump* pump = forecourt.pumps.Find(job.pumpNo);
        if (!pump) continue;
        pump->AdoptUnsettledJob(job);
        if (job.booked) continue;
        ++unsettled;
        core::Logf(core::kLogLevelDefault, "APP", "ТРК %d: незавершенный отпуск (заказ %d мл) будет восстановлен",
                   {job.pumpNo, job.dose});
    }
    return unsettled;
}

}  // namespace station
