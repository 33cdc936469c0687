// The layout engine: runs a template over its data sources and produces the
// page model (page_model.h).
//
// Two passes. When any text of the template asks for TOTALPAGES, the whole
// layout runs once to count the pages and again with the count known;
// otherwise once. Both passes lay out the same bands the same way, so the
// count is exact.
//
// Order on a page: page header; on the first page the title; the column
// header; the body; the page footer at the bottom margin. The summary
// follows the last master band. A band that does not fit the rest of the
// page opens a new page (a band taller than a whole page is placed anyway
// and clipped); a header of a data band or group is never left alone at a
// page's foot: it moves on when its first row would not fit beside it.
//
// Aggregates. SUM(x), COUNT(), AVG(x), MIN(x), MAX(x) add up x over the
// rows of a data band: the band named by the second argument, else the
// band the footer belongs to (a group footer: its group's rows; a data
// footer: the rows of that run of the band), else, in the summary and page
// footer, the first master band. In a page footer they cover the rows
// placed on that page; in the summary, the whole report. Nulls are left
// out of every aggregate but COUNT().
//
// Threads. A run uses its sources from the calling thread only; run it on
// a worker (report_job.h) to keep windows responsive. The control passed
// in is the only thing another thread may touch meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "data/report/page_model.h"
#include "data/report/report_data.h"
#include "data/report/report_expr.h"
#include "data/report/report_model.h"
#include "data/report/text_metrics.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"

namespace report {

// A run was cancelled through its control: silent, like any abort.
class EReportCancelled : public rtl::EAbort {
public:
    EReportCancelled() = default;
};

// A template or its sources cannot be run (a source it names is missing).
class EReportError : public rtl::Exception {
public:
    using Exception::Exception;
};

// Shared with the thread that watches a run: progress out, cancel in.
struct TLayoutControl {
    std::atomic<bool> cancel{false};
    std::atomic<int> percent{0};
    std::atomic<int> pages{0};
};

struct TReportHooks {
    // Once at the start of each pass.
    std::function<void()> onBegin;
    // Before a band is printed; clearing visible leaves it out.
    std::function<void(const TBand& band, bool& visible)> beforePrint;
    // A value by name for expressions, asked after the system variables and
    // the caller's values and before the template's variables; true when
    // the hook knows the name.
    std::function<bool(std::string_view name, rtl::Variant& value)> getValue;
    // An expression that does not compile or fails while it runs (its
    // value is left empty, as always): the line of the element it belongs
    // to (0 when the template was built in code), its text and the reason.
    // Called every time, where the log has each error once.
    std::function<void(std::int32_t line, const std::string& text, const std::string& message)> onExpressionError;
};

class TReportEngine {
public:
    // Neither is owned; both must outlive the engine.
    TReportEngine(const TReportTemplate& tmpl, TReportDataSources& sources);
    ~TReportEngine();
    TReportEngine(const TReportEngine&) = delete;
    TReportEngine& operator=(const TReportEngine&) = delete;

    // A caller value, read by expressions under its name.
    void SetVariable(const std::string& name, const rtl::Variant& value);
    // A report function for this run only, ahead of the registered ones.
    void AddFunction(const std::string& name, TReportFunction fn);
    TReportHooks& Hooks();
    void SetMetrics(std::shared_ptr<ITextMetrics> metrics);
    // The moment DATE and TIME show; the wall clock by default.
    void SetNow(rtl::TDateTime now);
    void SetControl(TLayoutControl* control);

    std::unique_ptr<TPreparedReport> Prepare();

    // Stills the sources and remembers their rows (IReportData::BeginRun)
    // until ReleaseSources puts them back; Prepare then leaves them alone.
    // A layout job holds them from the thread that owns the windows, so
    // that no data-set event reaches a window from the worker.
    void HoldSources();
    void ReleaseSources();

    // Several reports chained into one: each continues on the page where
    // the previous one ended, with its own page bands; page numbers run on.
    static std::unique_ptr<TPreparedReport> PrepareComposite(std::span<TReportEngine* const> parts);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace report
