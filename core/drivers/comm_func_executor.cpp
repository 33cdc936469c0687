// The serial call executor: direct calls, and the worker with time limits
// that abandons overrunning calls instead of killing threads. The rules for
// buffers, handles and time are in comm_func_executor.h.
#include "core/drivers/comm_func_executor.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "platform/os/last_error.h"

namespace core {

namespace {

// Time between giving up a call and starting the next worker; the caller is held for all of it.
constexpr std::int64_t kAbandonPauseMs = 1000;
constexpr std::int64_t kOpenCloseLimitMs = 10000;
constexpr std::int64_t kUnknownTimeoutsLimitMs = 5000;
// Added to the time a read or write may take by the port's own timeouts, and the whole limit for
// most other calls.
constexpr std::int64_t kCallMarginMs = 1000;
// The caller wakes at least this often to compare the clock with its deadline; a finished call
// wakes it sooner.
constexpr auto kWaitSlice = std::chrono::milliseconds(5);

// CreateFile yields a handle, where 0 could be a real one, so its failure is -1. The other calls
// yield a truth value, so theirs is 0.
std::int64_t FailureValue(CommFunc code)
{
    return code == CommFunc::CreateFile ? -1 : 0;
}

}  // namespace

std::string CommFuncName(CommFunc code)
{
    // Indexed by the numeric value of the code, so the order here must follow the enum.
    static const char* const kNames[16] = {
        "None",         "CreateFile",      "CloseHandle",    "EscapeCommFunction", "FlushFileBuffers", "ClearCommError",
        "GetCommModemStatus", "GetCommState", "GetCommTimeouts", "PurgeComm",      "ReadFile",          "SetCommState",
        "SetCommTimeouts", "SetCommMask",  "SetupComm",      "WriteFile"};
    const int i = static_cast<int>(code);
    // A code outside the table gives an empty string rather than reading past the array.
    return i >= 0 && i < 16 ? kNames[i] : std::string();
}

// --- the default system calls ---

int SerialCalls::Open(int portIndex)
{
    // Callers count ports from 0 and device names count from 1, so index 0 opens port 1.
    return os::SerialOpen(os::ComPortDevicePath(portIndex + 1));
}
bool SerialCalls::Close(int handle) { return os::SerialClose(handle); }
int SerialCalls::Duplicate(int handle) { return os::SerialDuplicate(handle); }
bool SerialCalls::Escape(int handle, os::SerialEscape function) { return os::SerialEscapeFunction(handle, function); }
bool SerialCalls::Flush(int handle) { return os::SerialFlush(handle); }
bool SerialCalls::InputQueueCount(int handle, std::uint32_t& count) { return os::SerialInputQueueCount(handle, count); }
bool SerialCalls::GetModemStatus(int handle, std::uint32_t& status) { return os::SerialGetModemStatus(handle, status); }
bool SerialCalls::GetState(int handle, os::SerialState& state) { return os::SerialGetState(handle, state); }
bool SerialCalls::GetTimeouts(int handle, os::SerialTimeouts& timeouts) { return os::SerialGetTimeouts(handle, timeouts); }
bool SerialCalls::Purge(int handle, std::uint32_t flags) { return os::SerialPurge(handle, flags); }
bool SerialCalls::Read(int handle, void* buffer, std::uint32_t count, std::uint32_t& bytesRead)
{
    return os::SerialRead(handle, buffer, count, bytesRead);
}
bool SerialCalls::SetState(int handle, const os::SerialState& state) { return os::SerialSetState(handle, state); }
bool SerialCalls::SetTimeouts(int handle, const os::SerialTimeouts& timeouts)
{
    return os::SerialSetTimeouts(handle, timeouts);
}
bool SerialCalls::SetMask(int handle, std::uint32_t mask) { return os::SerialSetMask(handle, mask); }
bool SerialCalls::Setup(int handle, std::uint32_t /*inQueue*/, std::uint32_t /*outQueue*/)
{
    // The kernel sizes its queues itself; the call only checks the handle.
    return os::SerialSetMask(handle, 0);
}
bool SerialCalls::Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten)
{
    return os::SerialWrite(handle, buffer, count, bytesWritten);
}
void SerialCalls::SettleAfterSetState()
{
    // Sleeps on whichever thread made the call. In the worker this counts towards SetCommState's
    // 1000 ms limit and leaves about 900 ms for the setting itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// --- worker ---

struct TCommFuncExecutor::Job {
    CommFunc code = CommFunc::None;
    int handle = -1;
    bool ownsHandle = false;  // a duplicate the worker closes after the call
    // Gets the handle as an argument because it may be a duplicate. It can still be running after
    // the caller has given up, so it must capture values or shared pointers, not references to the
    // caller's variables.
    std::function<std::int64_t(SerialCalls&, int)> body;
    // The result fields are written by the worker under its lock and read by the caller once done
    // is set.
    std::int64_t result = 0;
    int lastError = 0;
    bool done = false;
};

// State shared by the executor and one thread. Both hold it by shared pointer, so an abandoned
// thread can go on using it after the executor has let go. The lock guards job, stop, retired and
// openedHandle.
struct TCommFuncExecutor::Worker {
    std::shared_ptr<SerialCalls> calls;
    std::mutex lock;
    std::condition_variable changed;
    // A single slot: one call at a time. The worker empties it when the call has ended.
    std::shared_ptr<Job> job;
    bool stop = false;
    bool retired = false;     // abandoned: finish the current call, then end
    int openedHandle = -1;    // the port handle this worker opened
    std::thread thread;

    static void Run(std::shared_ptr<Worker> self);
};

// Takes one job at a time, runs it without holding the lock, then publishes the result under the
// lock and wakes the caller. The loop ends when stop is set with no job waiting, or after the
// current call if the worker was retired meanwhile.
void TCommFuncExecutor::Worker::Run(std::shared_ptr<Worker> self)
{
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> l(self->lock);
            // The condition is tested before sleeping, so a job placed before the thread got here
            // is not missed.
            self->changed.wait(l, [&] { return self->stop || self->job != nullptr; });
            // A job that is already waiting is still run when stop is set.
            if (!self->job)
                return;
            // The local copy keeps the job alive after the lock is released, even if the caller
            // gives up on it.
            job = self->job;
        }
        // Stands if the body throws, so a waiting caller still gets a proper failure.
        std::int64_t result = FailureValue(job->code);
        int lastError = 0;
        try {
            // Cleared first, so that an error left by an earlier call is not reported for this
            // one.
            os::SetLastError(0);
            result = job->body(*self->calls, job->handle);
            lastError = os::GetLastError();
        } catch (...) {
            lastError = EIO;
        }
        // Done after lastError was saved, so closing the duplicate cannot change it. An abandoned
        // call also closes its duplicate here, once it finally returns.
        if (job->ownsHandle)
            self->calls->Close(job->handle);
        int orphan = -1;
        bool retired = false;
        {
            std::lock_guard<std::mutex> l(self->lock);
            // Read under the same lock that AbandonWorker takes to set it, so a late open has
            // exactly one closer. If the handle is stored first, AbandonWorker picks it up; if
            // retired is set first, it becomes an orphan closed below.
            retired = self->retired;
            if (job->code == CommFunc::CreateFile && result >= 0) {
                if (retired)
                    orphan = static_cast<int>(result);  // nobody is waiting for it
                else
                    self->openedHandle = static_cast<int>(result);
            }
            // A close is run on the original handle, not on a duplicate, so the numbers can be
            // compared directly.
            if (job->code == CommFunc::CloseHandle && result != 0 && job->handle == self->openedHandle)
                self->openedHandle = -1;
            job->result = result;
            job->lastError = lastError;
            job->done = true;
            // Without this the wait at the top would return at once and run the same job again.
            self->job.reset();
        }
        self->changed.notify_all();
        if (orphan != -1)
            self->calls->Close(orphan);
        // The executor has dropped this worker, so no further job will come.
        if (retired)
            return;
    }
}

// A null argument selects the default system calls.
TCommFuncExecutor::TCommFuncExecutor(std::shared_ptr<SerialCalls> calls)
    : calls_(calls ? std::move(calls) : std::make_shared<SerialCalls>())
{
}

// Waits for the current worker to end. Threads abandoned earlier were detached and are not waited
// for; they hold their own references to the state and the calls.
TCommFuncExecutor::~TCommFuncExecutor()
{
    if (worker_) {
        {
            std::lock_guard<std::mutex> l(worker_->lock);
            worker_->stop = true;
        }
        worker_->changed.notify_all();
        if (worker_->thread.joinable())
            worker_->thread.join();
    }
}

// Switching off leaves the worker idle, and switching on again reuses it. The wrappers read the
// flag on each call.
bool TCommFuncExecutor::SetUseSeparateThread(bool on)
{
    useSeparateThread_ = on;
    if (on && !worker_)
        StartWorker();
    return useSeparateThread_;
}

void TCommFuncExecutor::SetOnKillPort(KillPortHandler handler)
{
    onKillPort_ = std::move(handler);
}

void TCommFuncExecutor::StartWorker()
{
    auto worker = std::make_shared<Worker>();
    worker->calls = calls_;
    // The thread gets its own shared pointer, which keeps the Worker alive until Run returns.
    worker->thread = std::thread(&Worker::Run, worker);
    worker_ = std::move(worker);
}

// Gives up on a call that overran its limit: retires the worker, closes the port it had opened,
// tells the handler, waits out the pause and starts a fresh worker. The stuck thread is left to
// finish on its own.
void TCommFuncExecutor::AbandonWorker(CommFunc code, int jobHandle)
{
    // The pause is measured from the moment the call was given up.
    const std::int64_t pauseEnd = monotime::AfterMillis(kAbandonPauseMs);
    Logf(kLogLevelDefault, "CFE", "%d: %s", {portNumber_, "!!! \"" + CommFuncName(code) + "\" timed out !!!"});
    int opened = -1;
    {
        std::lock_guard<std::mutex> l(worker_->lock);
        worker_->retired = true;
        opened = worker_->openedHandle;
        // Taken and cleared in one locked step, so this side now has the sole duty of closing it.
        worker_->openedHandle = -1;
    }
    // Needed before the last reference goes: destroying a std::thread that is still joinable ends
    // the program.
    worker_->thread.detach();
    worker_.reset();
    if (opened != -1) {
        // An abandoned close is already closing it; closing again could hit
        // a descriptor number reused meanwhile.
        if (!(code == CommFunc::CloseHandle && jobHandle == opened))
            calls_->Close(opened);
        // Runs on the caller's thread, after the close has been dealt with, so the handle serves
        // just to identify the port. worker_ is empty until StartWorker below, so the handler has
        // no worker to make calls through.
        if (onKillPort_)
            onKillPort_(opened);
    }
    // Time spent closing and in the handler counts towards the pause: if they took 300 ms, about
    // 700 ms are left.
    while (!monotime::Reached(pauseEnd))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StartWorker();
}

// Runs one call on the worker and waits for it up to its limit. Returns true when the call ended,
// or when the handle could not be duplicated, and false when it was abandoned. The result is set
// in each case, but the wrappers copy output data just on true.
bool TCommFuncExecutor::RunInWorker(CommFunc code, int handle, std::uint32_t count,
                                    std::function<std::int64_t(SerialCalls&, int)> body, std::int64_t& result)
{
    // Has to come before the job is placed: for a read or write it may itself run GetCommTimeouts
    // through the same single slot. If that inner call times out, worker_ is replaced, which is
    // why worker_ is read further down.
    const std::int64_t limit = CalcWaitTimeout(code, handle, count);
    auto job = std::make_shared<Job>();
    job->code = code;
    job->handle = handle;
    job->body = std::move(body);
    // An abandoned call keeps its own descriptor, so it cannot reach another file that later gets
    // the same number. CloseHandle must act on the original, and CreateFile has no handle yet.
    if (handle >= 0 && code != CommFunc::CreateFile && code != CommFunc::CloseHandle) {
        job->handle = calls_->Duplicate(handle);
        if (job->handle < 0) {
            result = FailureValue(code);
            // True, because nothing timed out and the worker is still good.
            return true;
        }
        job->ownsHandle = true;
    }
    // The clock starts after the timeouts were read and the handle duplicated, so neither eats
    // into the limit.
    const std::int64_t deadline = limit == kNoCallLimit ? monotime::kNever : monotime::AfterMillis(limit);
    std::shared_ptr<Worker> worker = worker_;
    bool done = false;
    {
        std::unique_lock<std::mutex> l(worker->lock);
        worker->job = job;
        worker->changed.notify_all();
        // done is tested first, so a call that finishes right at the deadline still counts as
        // finished.
        while (!job->done && !monotime::Reached(deadline))
            worker->changed.wait_for(l, kWaitSlice);
        done = job->done;
    }
    if (done) {
        result = job->result;
        // Carries the error from the worker to the caller, as if the call had been made directly.
        os::SetLastError(job->lastError);
        return true;
    }
    // Passes the original handle rather than the duplicate, since it is compared with the one the
    // worker opened.
    AbandonWorker(code, handle);
    result = FailureValue(code);
    // Set last, because the closing and the handler inside AbandonWorker could change it.
    os::SetLastError(ETIMEDOUT);
    return false;
}

// Works out how long the caller waits, in milliseconds. Reads and writes depend on the port's
// timeouts, which are fetched once and then kept; the other calls have fixed limits.
std::int64_t TCommFuncExecutor::CalcWaitTimeout(CommFunc code, int handle, std::uint32_t count)
{
    if ((code == CommFunc::ReadFile || code == CommFunc::WriteFile) && !timeoutsRead_) {
        os::SerialTimeouts t;
        // In worker mode this goes through RunInWorker again, but GetCommTimeouts has a fixed
        // limit, so the recursion stops there. If it fails, the next read or write tries again.
        if (GetCommTimeouts(handle, t)) {
            cachedTimeouts_ = t;
            timeoutsRead_ = true;
        }
    }
    const os::SerialTimeouts& t = cachedTimeouts_;
    // Widened so that count times a multiplier is computed in 64 bits and does not wrap at 32.
    const auto n = static_cast<std::int64_t>(count);
    switch (code) {
    case CommFunc::CreateFile:
    case CommFunc::CloseHandle:
        return kOpenCloseLimitMs;
    case CommFunc::ReadFile:
        if (!timeoutsRead_)
            return kUnknownTimeoutsLimitMs;
        if (t.readMultiplier == 0 && t.readConstant == 0) {
            // With these settings a read returns at once with what is already queued, so the
            // margin alone is enough.
            if (t.readInterval == os::kSerialMaxWord)
                return kCallMarginMs;
            // All three values are zero: the read may wait for its bytes without end, so no
            // deadline is set.
            if (t.readInterval == 0)
                return kNoCallLimit;
            // For 10 bytes and an interval of 20 ms the limit is 10 * 20 + 1000 = 1200 ms.
            return n * t.readInterval + kCallMarginMs;
        }
        // For 10 bytes, multiplier 2, constant 50 and interval 5 this gives 20 + 50 + 1000 + 50 =
        // 1120 ms. The maximum interval is a special mark, not a duration, so it adds nothing and
        // leaves 1070 ms.
        return n * t.readMultiplier + t.readConstant + kCallMarginMs +
               (t.readInterval == os::kSerialMaxWord ? 0 : n * t.readInterval);
    case CommFunc::WriteFile:
        if (!timeoutsRead_)
            return kUnknownTimeoutsLimitMs;
        if (t.writeMultiplier == 0 && t.writeConstant == 0)
            return kCallMarginMs;
        // For 100 bytes, multiplier 1 and constant 200 the limit is 100 + 200 + 1000 = 1300 ms.
        return n * t.writeMultiplier + t.writeConstant + kCallMarginMs;
    default:
        return kCallMarginMs;
    }
}

// --- wrappers ---

int TCommFuncExecutor::CreateFile(int portIndex)
{
    // Stored before the open, so that a timeout of the open itself is logged with the right port
    // number.
    portNumber_ = portIndex + 1;
    if (!useSeparateThread_)
        return calls_->Open(portIndex);
    std::int64_t r = -1;
    // The handle -1 means there is nothing to duplicate, and the body ignores it.
    RunInWorker(CommFunc::CreateFile, -1, 0, [portIndex](SerialCalls& c, int) { return c.Open(portIndex); }, r);
    return static_cast<int>(r);
}

bool TCommFuncExecutor::CloseHandle(int handle)
{
    if (!useSeparateThread_)
        return calls_->Close(handle);
    std::int64_t r = 0;
    RunInWorker(CommFunc::CloseHandle, handle, 0, [](SerialCalls& c, int h) { return c.Close(h) ? 1 : 0; }, r);
    return r != 0;
}

bool TCommFuncExecutor::EscapeCommFunction(int handle, os::SerialEscape function)
{
    if (!useSeparateThread_)
        return calls_->Escape(handle, function);
    std::int64_t r = 0;
    RunInWorker(CommFunc::EscapeCommFunction, handle, 0,
                [function](SerialCalls& c, int h) { return c.Escape(h, function) ? 1 : 0; }, r);
    return r != 0;
}

bool TCommFuncExecutor::FlushFileBuffers(int handle)
{
    if (!useSeparateThread_)
        return calls_->Flush(handle);
    std::int64_t r = 0;
    RunInWorker(CommFunc::FlushFileBuffers, handle, 0, [](SerialCalls& c, int h) { return c.Flush(h) ? 1 : 0; }, r);
    return r != 0;
}

// errors is reported as 0, as just the queue length is asked for. When the worker's call is
// abandoned, both outputs keep their old values.
bool TCommFuncExecutor::ClearCommError(int handle, std::uint32_t& errors, std::uint32_t& inQueue)
{
    if (!useSeparateThread_) {
        errors = 0;
        return calls_->InputQueueCount(handle, inQueue);
    }
    // Shared with the body, so a call that returns late writes here and not into the caller's
    // variable.
    auto queued = std::make_shared<std::uint32_t>(0);
    std::int64_t r = 0;
    if (RunInWorker(CommFunc::ClearCommError, handle, 0,
                    [queued](SerialCalls& c, int h) { return c.InputQueueCount(h, *queued) ? 1 : 0; }, r)) {
        errors = 0;
        inQueue = *queued;
    }
    return r != 0;
}

bool TCommFuncExecutor::GetCommModemStatus(int handle, std::uint32_t& status)
{
    if (!useSeparateThread_)
        return calls_->GetModemStatus(handle, status);
    // Starts from the caller's value, so a call that fails without writing leaves status as it was
    // after the copy back.
    auto out = std::make_shared<std::uint32_t>(status);
    std::int64_t r = 0;
    if (RunInWorker(CommFunc::GetCommModemStatus, handle, 0,
                    [out](SerialCalls& c, int h) { return c.GetModemStatus(h, *out) ? 1 : 0; }, r))
        status = *out;
    return r != 0;
}

bool TCommFuncExecutor::GetCommState(int handle, os::SerialState& state)
{
    if (!useSeparateThread_)
        return calls_->GetState(handle, state);
    // The whole structure is copied both ways; the abandoned call keeps its copy while the
    // caller's stays unchanged.
    auto out = std::make_shared<os::SerialState>(state);
    std::int64_t r = 0;
    if (RunInWorker(CommFunc::GetCommState, handle, 0,
                    [out](SerialCalls& c, int h) { return c.GetState(h, *out) ? 1 : 0; }, r))
        state = *out;
    return r != 0;
}

bool TCommFuncExecutor::GetCommTimeouts(int handle, os::SerialTimeouts& timeouts)
{
    if (!useSeparateThread_)
        return calls_->GetTimeouts(handle, timeouts);
    auto out = std::make_shared<os::SerialTimeouts>(timeouts);
    std::int64_t r = 0;
    if (RunInWorker(CommFunc::GetCommTimeouts, handle, 0,
                    [out](SerialCalls& c, int h) { return c.GetTimeouts(h, *out) ? 1 : 0; }, r))
        timeouts = *out;
    return r != 0;
}

bool TCommFuncExecutor::PurgeComm(int handle, std::uint32_t flags)
{
    if (!useSeparateThread_)
        return calls_->Purge(handle, flags);
    std::int64_t r = 0;
    RunInWorker(CommFunc::PurgeComm, handle, 0, [flags](SerialCalls& c, int h) { return c.Purge(h, flags) ? 1 : 0; },
                r);
    return r != 0;
}

bool TCommFuncExecutor::ReadFile(int handle, void* buffer, std::uint32_t count, std::uint32_t& bytesRead)
{
    if (!useSeparateThread_)
        return calls_->Read(handle, buffer, count, bytesRead);
    struct Out {
        std::vector<std::uint8_t> data;
        std::uint32_t got = 0;
    };
    // The worker reads into this buffer, because the caller's may be gone by the time an abandoned
    // read returns.
    auto out = std::make_shared<Out>();
    out->data.resize(count);
    std::int64_t r = 0;
    if (RunInWorker(CommFunc::ReadFile, handle, count,
                    [out, count](SerialCalls& c, int h) { return c.Read(h, out->data.data(), count, out->got) ? 1 : 0; },
                    r)) {
        // Caps the reported length, so the copy cannot run past either buffer.
        const std::uint32_t got = out->got <= count ? out->got : count;
        if (got > 0)
            std::memcpy(buffer, out->data.data(), got);
        // Set even when the read reported failure, so bytes that did arrive reach the caller;
        // success is told by the return value alone.
        bytesRead = got;
    }
    return r != 0;
}

bool TCommFuncExecutor::SetCommState(int handle, const os::SerialState& state)
{
    if (!useSeparateThread_) {
        const bool ok = calls_->SetState(handle, state);
        // Saved across the settling delay, which could otherwise overwrite the error of SetState.
        const int error = os::GetLastError();
        calls_->SettleAfterSetState();
        os::SetLastError(error);
        return ok;
    }
    std::int64_t r = 0;
    RunInWorker(CommFunc::SetCommState, handle, 0,
                [state](SerialCalls& c, int h) {
                    const bool done = c.SetState(h, state);
                    const int error = os::GetLastError();
                    // Settles inside the job, so the next call cannot start on the worker before
                    // the delay is over.
                    c.SettleAfterSetState();
                    os::SetLastError(error);
                    return done ? 1 : 0;
                },
                r);
    return r != 0;
}

bool TCommFuncExecutor::SetCommTimeouts(int handle, const os::SerialTimeouts& timeouts)
{
    bool ok = false;
    if (!useSeparateThread_) {
        ok = calls_->SetTimeouts(handle, timeouts);
    } else {
        std::int64_t r = 0;
        RunInWorker(CommFunc::SetCommTimeouts, handle, 0,
                    [timeouts](SerialCalls& c, int h) { return c.SetTimeouts(h, timeouts) ? 1 : 0; }, r);
        ok = r != 0;
    }
    // Cached just on success, so later read and write limits follow what was really set. After a
    // failure the earlier values stay in use.
    if (ok) {
        cachedTimeouts_ = timeouts;
        timeoutsRead_ = true;
    }
    return ok;
}

bool TCommFuncExecutor::SetCommMask(int handle, std::uint32_t mask)
{
    if (!useSeparateThread_)
        return calls_->SetMask(handle, mask);
    std::int64_t r = 0;
    RunInWorker(CommFunc::SetCommMask, handle, 0, [mask](SerialCalls& c, int h) { return c.SetMask(h, mask) ? 1 : 0; },
                r);
    return r != 0;
}

bool TCommFuncExecutor::SetupComm(int handle, std::uint32_t inQueue, std::uint32_t outQueue)
{
    if (!useSeparateThread_)
        return calls_->Setup(handle, inQueue, outQueue);
    std::int64_t r = 0;
    // The sizes are passed on for the sake of replaced calls; the default Setup ignores them.
    RunInWorker(CommFunc::SetupComm, handle, 0,
                [inQueue, outQueue](SerialCalls& c, int h) { return c.Setup(h, inQueue, outQueue) ? 1 : 0; }, r);
    return r != 0;
}

bool TCommFuncExecutor::WriteFile(int handle, const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten)
{
    if (!useSeparateThread_)
        return calls_->Write(handle, buffer, count, bytesWritten);
    // Copied before the job starts, because an abandoned write may go on reading the bytes after
    // the caller has freed its buffer.
    auto data = std::make_shared<std::vector<std::uint8_t>>(static_cast<const std::uint8_t*>(buffer),
                                                            static_cast<const std::uint8_t*>(buffer) + count);
    auto written = std::make_shared<std::uint32_t>(0);
    std::int64_t r = 0;
    // After a timeout bytesWritten is left as it was; some of the data may still have gone out.
    if (RunInWorker(CommFunc::WriteFile, handle, count,
                    [data, written, count](SerialCalls& c, int h) {
                        return c.Write(h, data->data(), count, *written) ? 1 : 0;
                    },
                    r))
        bytesWritten = *written;
    return r != 0;
}

}  // namespace core
