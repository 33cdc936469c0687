// A sale cut off by the workstation's death, as the station lives it: a
// workstation process (the station services of the program over the demo
// station, a child of this test) takes an order and dies by SIGKILL at a
// point of the fuelling; the program itself is started on the same station
// and settles what it finds, is killed again while it settles, and started
// once more. Whatever the point, the delivered volume is booked once, a
// prepaid surplus goes back on the return receipt, and a post-paid sale
// keeps waiting for its payment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "data/db/station_demo.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "data/events/event_enumeration.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/demo_pump.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "platform/os/tests/test_folder.h"
#include "station/app/sale_recovery.h"
#include "station/app/tests/services_test_support.h"
#include "station/forecourt/tests/program_test_support.h"


namespace {

using namespace forecourt_testing;

// What the workstation that died said before it died.
struct FirstLife {
    std::int64_t jobId = 0;
    std::int32_t wsid = 0;
    std::int32_t dispensed = 0;
    std::int32_t pumpNo = 0;
};

FirstLife RunFirstLife(const data::stationdb::TDemoStation& station, const std::string& point, const std::string& out)
{
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = Spawn({"/proc/self/exe", "--gtest_filter=ForecourtCrashChild.FirstLife"},
                            {"NR_CRASH_STATION=" + station.StationFolder, "NR_CRASH_DB=" + station.DbPath,
                             "NR_CRASH_DB_FOLDER=" + station.DbFolder, "NR_CRASH_POINT=" + point},
                            out, {}, fds[1]);
    ::close(fds[1]);
    std::string said;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    const int code = pid > 0 ? Wait(pid) : -1;
    FirstLife life;
    std::istringstream in(said);
    std::string tag;
    in >> tag >> life.jobId >> life.wsid >> life.pumpNo >> life.dispensed;
    EXPECT_EQ(code, 128 + SIGKILL) << "the workstation died where it was told to\n" << said << ReadFile(out);
    return life;
}

// The job as the station's event log tells it after everything ended.
pumps::TUnsettledJob JobInTheLog(const data::stationdb::TDemoStation& station, const FirstLife& life)
{
    data::TRudEventLogSettings s;
    s.wsid = static_cast<std::uint8_t>(life.wsid);
    s.dataDir = station.StationFolder + "data/";
    s.dbDir = station.DbFolder;
    data::TRudEventLog log(s, {});
    if (!log.Open()) ADD_FAILURE() << "the event log opens";
    auto records = log.Enumeration();
    if (!records) return {};
    for (const pumps::TUnsettledJob& job : station::FindLatestJobs(*records, s.wsid))
        if (job.jobId == life.jobId) return job;
    ADD_FAILURE() << "job " << life.jobId << " is in the log";
    return {};
}

constexpr const char* kAdopted = "будет восстановлен";
constexpr const char* kSettled = "восстановлен незавершенный отпуск";

// The station's output rows of the job (the program writes them with its
// output records).
int OutputRows(const data::stationdb::TDemoStation& station, std::int64_t jobId)
{
    db::TSqliteDeskConnection c(station.DbPath);
    const db::TDeskRows rows = c.Query("SELECT COUNT(*) FROM \"output\" WHERE \"EvtGrpIdLo\" = ? AND \"EvtGrpIdHi\" = ?",
                                       {rtl::Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(jobId))),
                                        rtl::Variant(static_cast<std::int32_t>(jobId >> 32))});
    return rows.Rows.empty() ? 0 : rtl::VarToInt(rows.Rows[0][0]);
}

int Count(const std::string& text, const std::string& part)
{
    int seen = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++seen;
    return seen;
}

TEST(ForecourtCrash, ASaleCutOffByTheWorkstationsDeathIsSettledOnce)
{
    struct Row {
        const char* point;
        bool killDuringRecovery;
        bool booked;  // by the program's restarts
    } rows[] = {
        {"ordered", false, true},      // the order out, the dispenser never started
        {"delivering", false, true},   // 1.45 l of 4 l delivered
        {"delivering", true, true},    // and the program killed while it settles
        {"ended", false, false},       // a post-paid sale at its end, unpaid
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.point) + (r.killDuringRecovery ? ", killed again while settling" : ""));
        const std::string dir = os::testing::FreshTestFolder(std::string("forecourt_crash_") + r.point +
                                                             (r.killDuringRecovery ? "_twice" : "")) + "/";
        data::stationdb::TDemoStationOptions options;
        options.shiftOpen = true;
        const auto station = data::stationdb::BuildDemoStation(dir + "station", options);
        const std::string out = dir + "program.out";
        const FirstLife life = RunFirstLife(station, r.point, dir + "first.out");
        ASSERT_NE(life.jobId, 0) << ReadFile(dir + "first.out");
        const std::string log = station.StationFolder + "data/logs/forecourt.log";

        int starts = 0;
        if (r.killDuringRecovery) {
            const pid_t pid = StartProgram(station.StationFolder, out, {"headless"});
            ASSERT_GT(pid, 0);
            ++starts;
            ASSERT_TRUE(Appears(log, kAdopted)) << ReadFile(out) << ReadFile(log);
            ::kill(pid, SIGKILL);
            Wait(pid);
            // Killed while it settles, the program may or may not have said
            // it was ready: the next start is counted from what it said.
            starts = Count(ReadFile(log), "Готов к работе");
        }
        // Settles (or adopts) the job and ends; then once more, which must
        // find nothing left to book. A job is taken up, if at all, before
        // the program says it is ready.
        for (int round = 0; round < 2; ++round) {
            const int adoptedBefore = Count(ReadFile(log), kAdopted);
            const int settledBefore = Count(ReadFile(log), kSettled);
            const pid_t pid = StartProgram(station.StationFolder, out, {"headless"});
            ASSERT_GT(pid, 0);
            ++starts;
            ASSERT_TRUE(Appears(log, "Готов к работе", starts)) << ReadFile(out);
            const int adopted = Count(ReadFile(log), kAdopted) - adoptedBefore;
            if (round == 0 || !r.booked) {
                EXPECT_EQ(adopted, 1) << ReadFile(log);
                // Settled once the dispenser answered: a prepaid job is
                // booked, a post-paid one waits at its end.
                EXPECT_TRUE(Appears(log, kSettled, settledBefore + 1)) << ReadFile(log);
                if (r.booked && life.dispensed > 0) {
                    bool written = false;
                    for (int i = 0; i < 600 && !written; ++i) {
                        written = OutputRows(station, life.jobId) > 0;
                        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                    EXPECT_TRUE(written) << ReadFile(log);
                }
            } else {
                EXPECT_EQ(adopted, 0) << "a booked job is not taken up again\n" << ReadFile(log);
            }
            ::kill(pid, SIGTERM);
            EXPECT_EQ(Wait(pid), 0) << ReadFile(out);
        }
        EXPECT_EQ(OutputRows(station, life.jobId), r.booked && life.dispensed > 0 ? 1 : 0)
            << "one output row of what was delivered";

        const pumps::TUnsettledJob job = JobInTheLog(station, life);
        EXPECT_EQ(job.booked, r.booked) << ReadFile(log);
        if (r.booked) {
            EXPECT_EQ(job.bookedMl, life.dispensed) << "the delivered volume, booked once";
            if (std::string(r.point) == "delivering") {
                EXPECT_TRUE(job.receiptPrinted) << "the prepayment's receipt came before the fuel";
            }
            if (job.receiptPrinted) {
                EXPECT_TRUE(job.returned) << "the prepaid surplus goes back on the return receipt";
            }
        } else {
            EXPECT_EQ(job.bookedMl, 0);
        }
    }
}

// The workstation that dies: the station services of the program over the
// demo station the parent made, on this process's own clock. It orders 4 l
// (prepaid, receipt before fuelling) or a post-paid fuelling, says the job
// on descriptor 3 and kills itself at the point it is given.
TEST(ForecourtCrashChild, FirstLife)
{
    const char* folder = std::getenv("NR_CRASH_STATION");
    if (!folder) GTEST_SKIP() << "runs only as the workstation the crash test kills";
    const std::string point = std::getenv("NR_CRASH_POINT");
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    station::testing::TNotedBoxes boxes;
    core::SetDialogService(&boxes);
    rtl::HeadlessDispatcher dispatcher;
    rtl::SetUiDispatcher(&dispatcher);
    station::testing::TAgreeingShiftDialogs shiftDialogs;
    pumps::SetDemoPumpStateFolder(std::getenv("NR_CRASH_DB_FOLDER"));
    station::TEvts evts;
    db::TSqliteDeskConnection connection(std::getenv("NR_CRASH_DB"));
    station::TData data(connection);
    data.ShiftServices().dialogs = &shiftDialogs;
    station::testing::StartDemoData(data);
    station::TStationServicesOptions o;
    o.dataDir = std::string(folder) + "data/";
    o.dbDir = std::getenv("NR_CRASH_DB_FOLDER");
    station::TStationServices services(data, connection, o);
    services.Start();
    station::TDataTimers timers(data, services.TimerServices());
    timers.EnableTimers();
    station::testing::PostFirstPumpActivations(data.Forecourt());
    auto turn = [&] {
        for (pumps::TPumpPoller* poller : pumps::PumpPollers()) poller->RunOnce();
        pumps::testing::FakeTime::AdvanceMs(100);
        dispatcher.ProcessPending();
        timers.PollTimerTimer();
    };
    for (int i = 0; i < 5; ++i) turn();
    pumps::TPump* pump = data.Forecourt().fuelingPoints.Items().front()->EnabledPumps().front();
    ASSERT_EQ(pump->GetCtlState(), pumps::psIdle) << boxes.Texts();
    pumps::TJobOrder order;
    order.prepaid = point != "ended";
    order.receiptMode = order.prepaid ? 1 : 0;
    order.dose = order.prepaid ? 4000 : 0;
    ASSERT_TRUE(pump->StartByTerminal(order)) << boxes.Texts();
    auto die = [&](std::int32_t dispensed) {
        const std::string said = "J " + std::to_string(pump->Job.JobId) + " " + std::to_string(data.Wsid()) + " " +
                                 std::to_string(pump->Number()) + " " + std::to_string(dispensed) + "\n";
        if (::write(3, said.data(), said.size()) != static_cast<ssize_t>(said.size())) std::_Exit(3);
        ::raise(SIGKILL);
    };
    if (point == "ordered") die(0);
    for (int i = 0; i < 5000; ++i) {
        turn();
        if (i % 20 == 0 && services.Ecr()) dispatcher.WaitUntil([&] { return services.Ecr()->IsIdle(); }, 20000);
        const std::int32_t dispensed = pump->Status().dispensed;
        if (point == "delivering" && dispensed >= 1450) die(dispensed);
        if (point == "ended" && pump->GetCtlState() == pumps::psOutputComplete) die(pump->GetJobOutput());
    }
    FAIL() << "the fuelling never reached the point " << point << "\n" << boxes.Texts();
}

}  // namespace
