// A worker thread that the main thread can wait for although the worker
// may be waiting for the main thread (Invoke, DoInUI): a wait in the main
// thread keeps the current dispatcher serving until the worker's body has
// returned (rule 5 of ui_dispatcher.h), so neither blocks the other. In any
// other thread the waits only wait.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace rtl {

class TServedThread {
public:
    TServedThread() = default;
    // Waits for the body as Join does.
    ~TServedThread();
    TServedThread(const TServedThread&) = delete;
    TServedThread& operator=(const TServedThread&) = delete;

    // Runs body in a new thread; a thread started before must have been joined.
    void Start(std::function<void()> body);
    bool Joinable() const { return thread_.joinable(); }
    // Whether the calling thread is this one (which cannot wait for itself).
    bool IsCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }
    // Whether the body has returned (also true before any start).
    bool Finished() const { return finished_; }
    // Waits up to waitMs (negative: no limit) for the body to return; true
    // when it has. Under a dispatcher of a test clock the main thread's
    // bounded wait ends when the worker ends or the test wakes it.
    bool WaitFinished(std::int32_t waitMs = -1);
    // Waits for the body without limit and joins the thread; nothing when
    // none runs.
    void Join();

private:
    std::thread thread_;
    std::atomic<bool> finished_{true};
    std::mutex mutex_;
    std::condition_variable ended_;
};

}  // namespace rtl
