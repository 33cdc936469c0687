/*
 * Runs a small report layout through TLayoutJob and checks where it ran, what progress it reported
 * and how it stops when cancelled. The rows come from a data source that counts its reads and
 * notes the reading thread, so the tests can see the engine's work from outside. Take hands over
 * the finished report or throws, and the counters are examined after it.
 */
#include "platform/report/report_job.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/report/report_xml.h"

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
        // The count rises after the base class has advanced and is not reset between passes, so a
        // layout that reads the data twice counts each row twice.
        TRowsReportData::Next();
        ++read;
        reader = std::this_thread::get_id();
        // Cancel is called on the thread that is reading the rows. The default cancelAt of -1
        // never matches, since read is at least 1 here.
        if (read == cancelAt && job) job->Cancel();
    }
    int read = 0;
    int cancelAt = -1;
    TLayoutJob* job = nullptr;
    std::thread::id reader;
};

// The page is 1000 high and the header takes 100, which leaves room for nine rows of 100. The
// total page count in the header is what makes a second pass necessary.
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
    // Declared before the job because the callback holds a reference to it, so it must outlive the
    // job.
    bool notified = false;
    TLayoutJob job(TLayoutJob::LayoutOf(engine), [&notified] { notified = true; });
    const auto report = job.Take();
    ASSERT_TRUE(report);
    EXPECT_TRUE(job.Finished());
    EXPECT_TRUE(notified);
    EXPECT_NE(rows->reader, std::this_thread::get_id());
    EXPECT_EQ(job.Percent(), 100);
    // 45 rows at 9 a page fill exactly 5 pages.
    EXPECT_EQ(job.Pages(), 5) << "9 rows a page";
    EXPECT_EQ(report->pages.size(), 5u);
    // 45 rows read in each of two passes make 90.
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
    job = std::make_unique<TLayoutJob>([&](TLayoutControl& control) {
        while (!rows->job) std::this_thread::yield();
        return work(control);
    });
    rows->job = job.get();
    EXPECT_THROW(job->Take(), EReportCancelled);
    // The request comes inside the 30th read, and no row is read after it, so the count stays at
    // 30 out of 1000.
    EXPECT_EQ(rows->read, 30) << "stopped at the next row";
    EXPECT_LT(job->Percent(), 100);
}

}  // namespace
}  // namespace report
