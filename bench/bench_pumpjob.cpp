// Closing a prepaid cash job, from the output complete to a free pump (the
// output row in a desktop store, the output record, the realization),
// beside a bare insert of the same row into the same store.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_scratch.h"
#include "bench_timing.h"
#include "data/events/event_log_services.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tests/forecourt_test_support.h"
#include "platform/db/sqlite_desk_connection.h"

using namespace pumps;
using namespace pumps::testing;

namespace {

// Both timed loops run this one statement, so they differ only in the work around it. The seven
// placeholders follow the column order of the table created in main.
constexpr const char* kInsert = "INSERT INTO output VALUES (?, ?, ?, ?, ?, ?, ?)";

// Holds only a reference, so the connection must outlive it; main declares the connection first
// and so destroys it last.
struct Store : IPumpOutputRows {
    db::TSqliteDeskConnection& db;
    explicit Store(db::TSqliteDeskConnection& d) : db(d) {}
    void WriteOutputRow(const TOutputRow& r) override
    {
        // The amount is stored as the currency's raw integer, and Correction and OutsideShift are
        // filled with 0.
        db.Exec(kInsert, {rtl::Variant(r.jobId), rtl::Variant(r.pumpNo), rtl::Variant(r.ml),
                          rtl::Variant(r.amount.Raw()), rtl::Variant(r.paymentKind), rtl::Variant(0), rtl::Variant(0)});
    }
};

// Drops each event, so the timing includes no work of a link client.
struct Discard : data::IStationLinkClient {
    void RecordEvent(const void*, std::size_t) override {}
};

}  // namespace

int main()
{
    const bench::TScratchFolder scratch("pumpjob");
    const std::string& dir = scratch.Folder();
    const std::string path = dir + "/bench_pumpjob.db";
    db::TSqliteDeskConnection db(path);
    db.Exec("CREATE TABLE output (JobId INTEGER, PumpNo INTEGER, Ml INTEGER, Amount INTEGER, PaymentKind INTEGER, "
            "Correction INTEGER, OutsideShift INTEGER)");
    Store store(db);
    Discard link;
    data::TRudEventLogSettings s;
    s.wsid = 1;
    s.isMainComputer = false;
    s.dataDir = s.dbDir = dir + "/";
    data::TEventLogServices services;
    services.linkClient = &link;
    data::TRudEventLog log(s, services);

    // Declared after the store and the log because it keeps bare pointers to both.
    Station st;
    st.fc.services.outputRows = &store;
    st.fc.services.eventLog = &log;
    st.fc.site.shiftOpen = true;
    TPump* pump = st.Simple();
    FakeController ctl;
    pump->SetController(&ctl);

    constexpr int kJobs = 500;
    const double ours = bench::Millis([&] {
        for (int i = 0; i < kJobs; ++i) {
            // The dose equals the 5000 reported as dispensed below, so each job ends with its full
            // dose delivered.
            pump->Job.Dose = 5000;
            pump->Job.Prepaid = true;
            ctl.status.owner = 1;
            ctl.status.state = psOutputComplete;
            ctl.status.flags = kSfLimited;
            ctl.status.transactionNo = i + 1;
            ctl.status.dispensed = 5000;
            pump->UpdateFromController();
            // The second update shows the pump idle with nothing dispensed, so one job's figure
            // covers two updates.
            ctl.status.state = psIdle;
            ctl.status.dispensed = 0;
            pump->UpdateFromController();
        }
    });
    // Runs on the table the first loop used; it declares no key, so repeated JobId values are
    // accepted. The raw amount 2500000 is 250.0000 at four decimals, or 50 a litre for 5000 ml.
    const double peer = bench::Millis([&] {
        for (int i = 0; i < kJobs; ++i)
            db.Exec(kInsert, {rtl::Variant(std::int64_t{i}), rtl::Variant(1), rtl::Variant(5000),
                              rtl::Variant(std::int64_t{2500000}), rtl::Variant(0), rtl::Variant(0), rtl::Variant(0)});
    });
    std::printf("closing a cash job (row, output record, realization): %.3f ms per job\n", ours / kJobs);
    std::printf("bare insert of the same row into the same store:      %.3f ms per row\n", peer / kJobs);
    return 0;
}
