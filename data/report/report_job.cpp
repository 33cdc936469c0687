// The worker thread of a layout job.
#include "data/report/report_job.h"

namespace report {

// Runs the work on a thread and hands its report or exception to Take through fields guarded by
// lock_. The constructor over an engine holds the sources before Start; Release gives them back
// only after the worker has been joined, in Take or the destructor.
TLayoutJob::TLayoutJob(TWork work, std::function<void()> onFinished) { Start(std::move(work), std::move(onFinished)); }

TLayoutJob::TLayoutJob(TReportEngine& engine, std::function<void()> onFinished)
{
    engine.HoldSources();
    held_ = &engine;
    Start(LayoutOf(engine), std::move(onFinished));
}

void TLayoutJob::Release()
{
    if (!held_) return;
    TReportEngine* engine = held_;
    // Cleared first, so the destructor's Release does nothing after Take.
    held_ = nullptr;
    engine->ReleaseSources();
}

void TLayoutJob::Start(TWork work, std::function<void()> onFinished)
{
    worker_ = std::thread([this, work = std::move(work), onFinished = std::move(onFinished)] {
        std::unique_ptr<TPreparedReport> result;
        std::exception_ptr error;
        try {
            result = work(control_);
        } catch (...) {
            error = std::current_exception();
        }
        {
            // The lock ends with this block, before onFinished runs, so the callback can call
            // Finished without deadlocking.
            std::lock_guard<std::mutex> guard(lock_);
            result_ = std::move(result);
            error_ = error;
            finished_ = true;
        }
        if (onFinished) onFinished();
    });
}

TLayoutJob::~TLayoutJob()
{
    Cancel();
    if (worker_.joinable()) worker_.join();
    Release();
}

bool TLayoutJob::Finished() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return finished_;
}

std::unique_ptr<TPreparedReport> TLayoutJob::Take()
{
    if (worker_.joinable()) worker_.join();
    Release();
    std::lock_guard<std::mutex> guard(lock_);
    if (error_) {
        std::exception_ptr e = error_;
        error_ = nullptr;
        std::rethrow_exception(e);
    }
    return std::move(result_);
}

TLayoutJob::TWork TLayoutJob::LayoutOf(TReportEngine& engine)
{
    return [&engine](TLayoutControl& control) {
        engine.SetControl(&control);
        std::unique_ptr<TPreparedReport> r;
        try {
            r = engine.Prepare();
        } catch (...) {
            // The control belongs to the job, which the engine may outlive, so the pointer is
            // taken back on failure as well as on success.
            engine.SetControl(nullptr);
            throw;
        }
        engine.SetControl(nullptr);
        return r;
    };
}

}  // namespace report
