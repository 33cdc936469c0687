// A layout run on a worker thread, so windows stay responsive while a long
// report is laid out: the owner reads its progress, may cancel it, and
// takes the result (or the run's exception) when it is done. The work's
// data sources belong to the worker until the job has finished.
//
// The finished callback runs on the worker thread; a window hands it to the
// main thread through the dispatcher. Data sets shown in windows must not
// tell their windows anything from the worker: a job over an engine stills
// them from the owner's thread for the job's lifetime.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "data/report/report_engine.h"

namespace report {

class TLayoutJob {
public:
    using TWork = std::function<std::unique_ptr<TPreparedReport>(TLayoutControl& control)>;

    // Starts the work at once.
    explicit TLayoutJob(TWork work, std::function<void()> onFinished = {});
    // The engine's layout: its sources are held (TReportEngine::HoldSources)
    // by the calling thread now and released by the thread that takes the
    // result or destroys the job, never by the worker.
    explicit TLayoutJob(TReportEngine& engine, std::function<void()> onFinished = {});
    // Cancels and waits for the worker.
    ~TLayoutJob();
    TLayoutJob(const TLayoutJob&) = delete;
    TLayoutJob& operator=(const TLayoutJob&) = delete;

    void Cancel() { control_.cancel = true; }
    bool Finished() const;
    int Percent() const { return control_.percent.load(); }
    int Pages() const { return control_.pages.load(); }

    // Waits for the worker; the report, or the work's exception raised
    // again (EReportCancelled after Cancel). Once only.
    std::unique_ptr<TPreparedReport> Take();

    // The usual work: the engine's Prepare with this job's control.
    static TWork LayoutOf(TReportEngine& engine);

private:
    void Start(TWork work, std::function<void()> onFinished);
    void Release();

    TReportEngine* held_ = nullptr;
    TLayoutControl control_;
    mutable std::mutex lock_;
    bool finished_ = false;
    std::unique_ptr<TPreparedReport> result_;
    std::exception_ptr error_;
    std::thread worker_;
};

}  // namespace report
