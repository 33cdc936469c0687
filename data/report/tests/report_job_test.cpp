/*
 * Runs report layouts as jobs on a worker thread and checks what they leave behind: pages,
 * progress, the completion notice, cancellation and the row of a data set that a window also
 * shows. Take hands over the finished report or throws if the run was cancelled. The tests look at
 * counters filled by the worker only after Take has ended.
 */
#include "data/report/report_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "data/report/report_xml.h"

namespace report {
namespace {

// Rows numbered 1..n; records the thread that read them and can cancel a
// job when a given row is reached.
class TWatchedRows : public TRowsReportData {
public:
    TWatchedRows(int n) : TRowsReportData(std::vector<std::string>{"N"}, {})
    {
        for (int i = 1; i <= n; ++i) AddRow({i});
    }
    void Next() override
    {
        TRowsReportData::Next();
        ++read;
        // Holds the thread of the latest read. This and the row counter are plain fields, so they
        // must not be read from the test while the layout is running.
        reader = std::this_thread::get_id();
        if (read == cancelAt && job.load()) job.load()->Cancel();
    }
    // Runs on across passes and is never reset: 45 rows read twice give 90.
    int read = 0;
    // The counter is raised before the comparison, so -1 never matches and no cancel happens by
    // default.
    int cancelAt = -1;
    // Atomic because the test stores it while the worker may already be polling it.
    std::atomic<TLayoutJob*> job{nullptr};
    std::thread::id reader;
};

// The page is 1000 high with no margins and a header of 100, which leaves room for nine rows of
// 100. Printing [TOTALPAGES] makes the layout take two passes.
const char kRowsLayout[] = R"(<nr-report version="1" name="rows">
    <page width="1000" height="1000" left="0" top="0" right="0" bottom="0"/>
    <band kind="page-header" height="100"><text left="0" top="0" width="900" height="50" text="[PAGE]/[TOTALPAGES]"/></band>
    <data source="R" height="100"><text left="0" top="0" width="900" height="50" text="[N]"/></data>
    </nr-report>)";

TEST(LayoutJob, RunsOffTheCallingThreadAndReportsProgress)
{
    const TReportTemplate tmpl = ReadTemplateXml(kRowsLayout).tmpl;
    auto rows = std::make_shared<TWatchedRows>(45);
    TReportDataSources sources;
    sources.Register("R", rows);
    TReportEngine engine(tmpl, sources);
    bool notified = false;
    // The callback writes to a local by reference, so that local is declared before the job and
    // outlives it.
    TLayoutJob job(TLayoutJob::LayoutOf(engine), [&notified] { notified = true; });
    const auto report = job.Take();
    ASSERT_TRUE(report);
    EXPECT_TRUE(job.Finished());
    EXPECT_TRUE(notified);
    EXPECT_NE(rows->reader, std::this_thread::get_id());
    EXPECT_EQ(job.Percent(), 100);
    EXPECT_EQ(job.Pages(), 5) << "9 rows a page";
    EXPECT_EQ(report->pages.size(), 5u);
    EXPECT_EQ(rows->read, 90) << "two passes for the page total";
}

TEST(LayoutJob, CancelStopsTheRunWithTheSilentAbort)
{
    const TReportTemplate tmpl = ReadTemplateXml(kRowsLayout).tmpl;
    auto rows = std::make_shared<TWatchedRows>(1000);
    TReportDataSources sources;
    sources.Register("R", rows);
    TReportEngine engine(tmpl, sources);
    // The job cancels itself from inside the run at row 30, so the test
    // does not depend on timing.
    std::unique_ptr<TLayoutJob> job;
    rows->cancelAt = 30;
    auto work = TLayoutJob::LayoutOf(engine);
    // The worker can start before the new job's address is stored in rows. Without this wait it
    // could pass row 30 while the pointer is still null, and the cancel would never be sent.
    job = std::make_unique<TLayoutJob>([&](TLayoutControl& control) {
        while (!rows->job.load()) std::this_thread::yield();
        return work(control);
    });
    // Lets the waiting worker go; it must come before Take, which would otherwise wait for a run
    // that cannot begin.
    rows->job = job.get();
    EXPECT_THROW(job->Take(), EReportCancelled);
    EXPECT_EQ(rows->read, 30) << "stopped at the next row";
    EXPECT_LT(job->Percent(), 100);
}

}  // namespace
}  // namespace report

#include <mutex>

#include "data/db/mem_table.h"
#include "platform/db/data_source.h"

namespace report {
namespace {

// A window's view of a data set: notes the threads its events arrive on.
class TThreadNotingLink : public db::TDataLink {
public:
    void RecordChanged(db::TField*) override { Note(); }
    void DataSetScrolled(int) override { Note(); }
    void DataSetChanged() override { Note(); }
    void Note()
    {
        // Events may come from any thread, and catching a wrong one is the purpose here, so the
        // list is guarded.
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(std::this_thread::get_id());
    }
    std::mutex lock;
    std::vector<std::thread::id> threads;
};

TEST(LayoutJob, DataSetsOfWindowsHearNothingFromTheWorkerAndKeepTheirRow)
{
    data::TMemTable table;
    table.AddField("N", db::TFieldType::ftInteger);
    table.Open();
    for (int i = 1; i <= 40; ++i) {
        table.Append();
        table.FieldByName("N").SetAsInteger(i);
        table.Post();
    }
    // A row in the middle, so that a run leaving the table at its first or last row would be
    // noticed.
    table.SetRecNo(7);
    db::TDataSource source(&table);
    TThreadNotingLink link;
    link.SetDataSource(&source);
    // Drops whatever attaching the link raised, so that the events checked below come from the
    // report run.
    link.threads.clear();

    const TReportTemplate tmpl = ReadTemplateXml(kRowsLayout).tmpl;
    TReportDataSources sources;
    sources.RegisterDataSet("R", table);
    TReportEngine engine(tmpl, sources);
    {
        // The block destroys the job before the table is examined. Forty rows at nine a page fill
        // four pages and leave four rows for a fifth.
        TLayoutJob job(engine);
        const auto report = job.Take();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->pages.size(), 5u);
    }
    EXPECT_EQ(table.RecNo(), 7);
    EXPECT_FALSE(table.ControlsDisabled());
    // This loop passes on an empty list, so the check after it is needed to prove that events
    // arrived at all.
    for (const std::thread::id& id : link.threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_FALSE(link.threads.empty()) << "the window hears of the return to its row";
}

}  // namespace
}  // namespace report
