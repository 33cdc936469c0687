// The serial call executor: direct calls pass straight through; worker-mode
// limits follow the port's time-outs; an overrunning call is abandoned (not
// killed), its port handle closed and reported, and the next call runs on a
// fresh worker. Time is a clock the test advances; blocking calls are a
// fake that waits on a gate the test opens.
#include "core/drivers/comm_func_executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "platform/os/last_error.h"
#include "core/base/tests/fake_clock.h"

namespace core {
namespace {

// Records every call with its thread; one chosen call can block on a gate.
class FakeSerialCalls : public SerialCalls {
public:
    // The thread is kept so that a test can tell calls made by the caller from calls made by a
    // worker.
    struct Record {
        std::string call;
        int handle;
        std::thread::id thread;
    };

    int Open(int portIndex) override
    {
        Note("Open", portIndex);
        return openResult;
    }
    bool Close(int handle) override
    {
        Note("Close", handle);
        return true;
    }
    int Duplicate(int handle) override
    {
        Note("Duplicate", handle);
        // The offset makes a duplicate recognisable in the records: handle 42 is duplicated as
        // 1042, so a close of 1042 cannot be mistaken for a close of the original.
        return handle + 1000;
    }
    bool Escape(int handle, os::SerialEscape) override
    {
        // Noted before blocking, so a test can find the call and its thread in the records while
        // the call is still stuck at the gate.
        Note("Escape", handle);
        MaybeBlock("Escape");
        return escapeResult;
    }
    // The comma expression records the call and then yields true; the other one-line fakes work
    // the same way.
    bool Flush(int handle) override { return Note("Flush", handle), true; }
    bool InputQueueCount(int handle, std::uint32_t& count) override
    {
        Note("InputQueueCount", handle);
        count = 17;
        return true;
    }
    bool GetModemStatus(int handle, std::uint32_t& status) override
    {
        Note("GetModemStatus", handle);
        status = os::kModemCtsOn;
        return true;
    }
    bool GetState(int handle, os::SerialState& state) override
    {
        Note("GetState", handle);
        state.baudRate = 4800;
        return true;
    }
    bool GetTimeouts(int handle, os::SerialTimeouts& timeouts) override
    {
        Note("GetTimeouts", handle);
        // On failure the output is left untouched and an OS error is set, as a caller of a failing
        // system call would find it.
        if (!getTimeoutsResult) {
            os::SetLastError(EIO);
            return false;
        }
        timeouts = portTimeouts;
        return true;
    }
    bool Purge(int handle, std::uint32_t) override { return Note("Purge", handle), true; }
    bool Read(int handle, void* buffer, std::uint32_t count, std::uint32_t& bytesRead) override
    {
        Note("Read", handle);
        // Copies the smaller of the request and the stored data: a read of 4 from the five default
        // bytes gives 4. Nothing is consumed, so the next read starts again at the first byte.
        const std::uint32_t n = count < readData.size() ? count : static_cast<std::uint32_t>(readData.size());
        std::memcpy(buffer, readData.data(), n);
        bytesRead = n;
        return true;
    }
    bool SetState(int handle, const os::SerialState&) override
    {
        Note("SetState", handle);
        // Set even when it is 0, so a successful call also clears the error left by an earlier
        // one. The same field decides the result, which keeps error and result consistent.
        os::SetLastError(setStateError);
        return setStateError == 0;
    }
    // Does not wait; it only leaves a record, with -1 because there is no handle, so that a test
    // can check its place in the order of calls.
    void SettleAfterSetState() override { Note("Settle", -1); }
    bool SetTimeouts(int handle, const os::SerialTimeouts& timeouts) override
    {
        Note("SetTimeouts", handle);
        if (!setTimeoutsResult) {
            os::SetLastError(EIO);
            return false;
        }
        // Stored only on success, so a later GetTimeouts reports what the port really accepted.
        portTimeouts = timeouts;
        return true;
    }
    bool SetMask(int handle, std::uint32_t) override { return Note("SetMask", handle), true; }
    bool Setup(int handle, std::uint32_t, std::uint32_t) override { return Note("Setup", handle), true; }
    bool Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten) override
    {
        Note("Write", handle);
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        // Replaces the earlier contents, so written holds the last write only. The bytes are
        // copied because the buffer belongs to the executor or its caller.
        written.assign(p, p + count);
        bytesWritten = count;
        return true;
    }

    std::vector<Record> Records()
    {
        std::lock_guard<std::mutex> l(lock);
        // A copy made under the lock, so a test can walk the records while a worker is still
        // adding to them.
        return records;
    }
    bool Called(const std::string& call, int handle)
    {
        for (const Record& r : Records())
            if (r.call == call && r.handle == handle)
                return true;
        return false;
    }
    // Waits until the blocking call has been entered.
    void WaitEntered()
    {
        std::unique_lock<std::mutex> l(lock);
        // The flag is never reset, so this returns at once when the call entered before the test
        // began to wait.
        changed.wait(l, [&] { return entered; });
    }
    void OpenGate()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            // Changed under the lock so that a waiter cannot check the flag, miss the notification
            // and sleep on. The gate stays open from then on.
            gateOpen = true;
        }
        changed.notify_all();
    }
    void WaitLeft()
    {
        std::unique_lock<std::mutex> l(lock);
        // Only says that the call got past the gate. The worker still has to return from it and
        // close its duplicate, so checks on that must poll afterwards.
        changed.wait(l, [&] { return left; });
    }

    // Results the test chooses. The defaults describe a port on which everything succeeds.
    int openResult = 42;
    bool escapeResult = true;
    bool getTimeoutsResult = true;
    bool setTimeoutsResult = true;
    int setStateError = 0;
    os::SerialTimeouts portTimeouts;
    std::vector<std::uint8_t> readData{1, 2, 3, 4, 5};
    std::vector<std::uint8_t> written;
    std::string blockOn;  // the call that waits for the gate, once

private:
    void Note(const char* call, int handle)
    {
        std::lock_guard<std::mutex> l(lock);
        records.push_back({call, handle, std::this_thread::get_id()});
    }
    // Holds the chosen call between entered and left. While it waits the condition variable
    // releases the lock, so Note and Records keep working for the other threads.
    void MaybeBlock(const std::string& call)
    {
        std::unique_lock<std::mutex> l(lock);
        if (blockOn != call)
            return;
        // Cleared before waiting, so a second call of the same name, made by a fresh worker while
        // this one is stuck, passes through.
        blockOn.clear();
        entered = true;
        // One condition variable serves entered, gateOpen and left, so every change wakes all
        // waiters and each rechecks its own flag.
        changed.notify_all();
        changed.wait(l, [&] { return gateOpen; });
        left = true;
        changed.notify_all();
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Record> records;
    bool entered = false;
    bool gateOpen = false;
    bool left = false;
};

// Collects log lines of the tag.
class LogCapture {
public:
    LogCapture()
    {
        // The hook captures this object, so it must be taken out before the object dies; the
        // destructor does so by putting the previous hook back.
        previous_ = SetOnLogLine([this](const std::string& line) {
            // Lines of other tags are dropped, which lets tests count the executor's lines
            // exactly.
            if (line.find(" CFE]") == std::string::npos)
                return;
            {
                std::lock_guard<std::mutex> l(lock_);
                lines_.push_back(line);
            }
            changed_.notify_all();
        });
    }
    ~LogCapture() { SetOnLogLine(previous_); }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> l(lock_);
        return lines_;
    }
    void WaitForLine()
    {
        std::unique_lock<std::mutex> l(lock_);
        // Returns at once if a line has already been collected. Lines are never cleared, so this
        // can only wait for the first one.
        changed_.wait(l, [&] { return !lines_.empty(); });
    }

private:
    LogLineHook previous_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// Waits (in real time, bounded) for a thread the test cannot join: an
// abandoned worker finishing its call.
bool WaitUntil(const std::function<bool()>& condition)
{
    // At least 5000 sleeps of 1 ms, about five seconds or more, before giving up. The sleep uses
    // real time because the test's fake clock does not drive the scheduler.
    for (int i = 0; i < 5000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check, so a condition met during the final sleep still counts.
    return condition();
}

// Gives a number where Called gives only presence. It is needed when the same handle value may
// have been closed before, as with duplicates that are all numbered 1042.
size_t CountCalls(FakeSerialCalls& fake, const std::string& call, int handle)
{
    size_t n = 0;
    for (const auto& r : fake.Records())
        if (r.call == call && r.handle == handle)
            ++n;
    return n;
}

TEST(CommFuncExecutor, NamesOfTheCodes)
{
    const char* names[] = {"None",           "CreateFile",         "CloseHandle",  "EscapeCommFunction",
                           "FlushFileBuffers", "ClearCommError",   "GetCommModemStatus", "GetCommState",
                           "GetCommTimeouts", "PurgeComm",         "ReadFile",     "SetCommState",
                           "SetCommTimeouts", "SetCommMask",       "SetupComm",    "WriteFile"};
    // Casts the index to the code, so the table pins the numeric order of the codes as well as
    // their names: inserting a code in the middle shifts every later row.
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CommFuncName(static_cast<CommFunc>(i)), names[i]);
    }
}

TEST(CommFuncExecutor, DirectModeRunsOnTheCallersThread)
{
    auto fake = std::make_shared<FakeSerialCalls>();
    LogCapture log;
    TCommFuncExecutor executor(fake);
    std::uint8_t buffer[8] = {};
    std::uint32_t count = 0;
    std::uint32_t status = 0;
    os::SerialState state;
    struct Case {
        const char* name;
        // Folds the success flag and the output into one number. A failed call yields a value such
        // as 99 or 0 that differs from the expected one, so one comparison checks both.
        std::function<std::int64_t()> call;
        std::int64_t expected;
        const char* recorded;
    };
    const Case cases[] = {
        {"open gives the handle", [&] { return executor.CreateFile(2); }, 42, "Open"},
        {"escape result", [&] { return std::int64_t(executor.EscapeCommFunction(7, os::SerialEscape::SetDtr)); }, 1,
         "Escape"},
        {"read result and count", [&] { return std::int64_t(executor.ReadFile(7, buffer, 3, count) ? count : 99); }, 3,
         "Read"},
        {"modem status", [&] { return std::int64_t(executor.GetCommModemStatus(7, status) ? status : 99); },
         os::kModemCtsOn, "GetModemStatus"},
        {"state", [&] { return std::int64_t(executor.GetCommState(7, state) ? state.baudRate : 0); }, 4800,
         "GetState"},
        {"queue count", [&] {
             // The errors word starts at 5 to show that the executor clears it: 17 + 0 gives the
             // expected 17, whereas an untouched word would give 22.
             std::uint32_t errors = 5, queued = 0;
             return std::int64_t(executor.ClearCommError(7, errors, queued) ? queued + errors : 0);
         },
         17, "InputQueueCount"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = fake->Records().size();
        EXPECT_EQ(c.call(), c.expected);
        const auto records = fake->Records();
        // Exactly one new record per call proves that direct mode adds no duplicate, time-out
        // query or close of its own.
        ASSERT_EQ(records.size(), before + 1);
        EXPECT_EQ(records.back().call, c.recorded);
        EXPECT_EQ(records.back().thread, std::this_thread::get_id());
    }
    // The first case opened port index 2. Indexes count from 0 and port numbers from 1, hence 3.
    EXPECT_EQ(executor.PortNumber(), 3);
    EXPECT_EQ(std::memcmp(buffer, "\1\2\3", 3), 0);
    // The calls above finished without a line of the executor's tag.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(CommFuncExecutor, DirectSetStateSettlesAndKeepsTheError)
{
    auto fake = std::make_shared<FakeSerialCalls>();
    fake->setStateError = EINVAL;
    TCommFuncExecutor executor(fake);
    // The fake fails with EINVAL, yet the settling step is still expected after it, and the error
    // must survive until the caller reads it.
    EXPECT_FALSE(executor.SetCommState(7, os::SerialState{}));
    EXPECT_EQ(os::GetLastError(), EINVAL);
    const auto records = fake->Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].call, "SetState");
    EXPECT_EQ(records[1].call, "Settle");
}

TEST(CommFuncExecutor, WaitLimits)
{
    constexpr std::uint32_t kMax = os::kSerialMaxWord;
    struct Case {
        const char* name;
        CommFunc code;
        // Order of the words: read interval, read multiplier, read constant, write multiplier,
        // write constant.
        os::SerialTimeouts timeouts;  // what the port holds
        bool known;                   // the query of the time-outs succeeds
        std::uint32_t count;
        std::int64_t expected;
    };
    // A read allows multiplier * count + constant + 1000 ms, plus interval * count unless the
    // interval is all ones: 10 * 100 + 500 + 1000 = 2500. All three read words at 0 mean no limit,
    // but a write without totals still gets 1000. When the time-outs cannot be queried, both get a
    // flat 5000.
    const Case cases[] = {
        {"read 100: interval 0, multiplier 10, constant 500", CommFunc::ReadFile, {0, 10, 500, 0, 0}, true, 100, 2500},
        {"read, all read words 0: no limit", CommFunc::ReadFile, {0, 0, 0, 0, 0}, true, 100, kNoCallLimit},
        {"read at once (interval all ones)", CommFunc::ReadFile, {kMax, 0, 0, 0, 0}, true, 100, 1000},
        {"read, interval only", CommFunc::ReadFile, {20, 0, 0, 0, 0}, true, 10, 1200},
        {"read, interval with totals", CommFunc::ReadFile, {20, 2, 100, 0, 0}, true, 10, 10 * 2 + 100 + 1000 + 200},
        {"read, all-ones interval not added", CommFunc::ReadFile, {kMax, 2, 100, 0, 0}, true, 10, 1120},
        {"read, time-outs unknown", CommFunc::ReadFile, {0, 10, 500, 0, 0}, false, 100, 5000},
        {"write, no totals", CommFunc::WriteFile, {0, 0, 0, 0, 0}, true, 50, 1000},
        {"write with totals", CommFunc::WriteFile, {0, 0, 0, 3, 200}, true, 50, 50 * 3 + 200 + 1000},
        {"write, time-outs unknown", CommFunc::WriteFile, {0, 0, 0, 3, 200}, false, 50, 5000},
        {"open", CommFunc::CreateFile, {}, true, 0, 10000},
        {"close", CommFunc::CloseHandle, {}, true, 0, 10000},
        {"purge", CommFunc::PurgeComm, {}, true, 0, 1000},
        {"set state", CommFunc::SetCommState, {}, true, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake and executor for each row, because the executor caches the time-outs and a
        // shared one would carry the first row's values into the rest.
        auto fake = std::make_shared<FakeSerialCalls>();
        fake->portTimeouts = c.timeouts;
        fake->getTimeoutsResult = c.known;
        TCommFuncExecutor executor(fake);
        executor.SetUseSeparateThread(true);
        EXPECT_EQ(executor.CalcWaitTimeout(c.code, 7, c.count), c.expected);
    }
}

TEST(CommFuncExecutor, TimeoutsQueriedOnceAndUsedForThisRead)
{
    auto fake = std::make_shared<FakeSerialCalls>();
    fake->portTimeouts = {0, 10, 500, 0, 0};
    TCommFuncExecutor executor(fake);
    executor.SetUseSeparateThread(true);
    EXPECT_FALSE(executor.TimeoutsCached());
    EXPECT_EQ(executor.CalcWaitTimeout(CommFunc::ReadFile, 7, 100), 2500);
    EXPECT_TRUE(executor.TimeoutsCached());
    // A second query would now give 1 * 100 + 1 + 1000 = 1101, so getting 2500 again shows that
    // the cache was used.
    fake->portTimeouts = {0, 1, 1, 0, 0};
    EXPECT_EQ(executor.CalcWaitTimeout(CommFunc::ReadFile, 7, 100), 2500);  // the cache, no second query
}

TEST(CommFuncExecutor, SetCommTimeoutsFillsTheCacheOnlyOnSuccess)
{
    struct Case {
        const char* name;
        bool worker;
        bool succeeds;
    };
    const Case cases[] = {
        {"direct, success", false, true},
        {"direct, failure", false, false},
        {"worker, success", true, true},
        {"worker, failure", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fake = std::make_shared<FakeSerialCalls>();
        TCommFuncExecutor executor(fake);
        executor.SetUseSeparateThread(c.worker);
        const os::SerialTimeouts first{1, 2, 3, 4, 5};
        const os::SerialTimeouts second{9, 9, 9, 9, 9};
        // Fills the cache with known values first, so that a failed second call can be seen to
        // keep them rather than clear or replace them.
        ASSERT_TRUE(executor.SetCommTimeouts(7, first));
        fake->setTimeoutsResult = c.succeeds;
        EXPECT_EQ(executor.SetCommTimeouts(7, second), c.succeeds);
        EXPECT_TRUE(executor.TimeoutsCached());
        EXPECT_EQ(executor.CachedTimeouts(), c.succeeds ? second : first);
    }
}

TEST(CommFuncExecutor, WorkerModeRunsOnTheWorkerWithCopies)
{
    auto fake = std::make_shared<FakeSerialCalls>();
    // With all read words 0 the read below has no wait limit, so a slow machine cannot make it
    // overrun.
    fake->portTimeouts = {0, 0, 0, 0, 0};
    TCommFuncExecutor executor(fake);
    EXPECT_TRUE(executor.SetUseSeparateThread(true));
    ASSERT_EQ(executor.CreateFile(0), 42);
    std::uint8_t buffer[8] = {};
    std::uint32_t got = 0;
    ASSERT_TRUE(executor.ReadFile(42, buffer, 4, got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::memcmp(buffer, "\1\2\3\4", 4), 0);
    const std::uint8_t out[3] = {7, 8, 9};
    std::uint32_t sent = 0;
    ASSERT_TRUE(executor.WriteFile(42, out, 3, sent));
    EXPECT_EQ(sent, 3u);
    EXPECT_EQ(fake->written, std::vector<std::uint8_t>({7, 8, 9}));
    // Only the duplicate of the handle is made by the caller.
    for (const auto& r : fake->Records()) {
        if (r.call != "Duplicate") {
            EXPECT_NE(r.thread, std::this_thread::get_id()) << r.call;
        }
    }
    // The worker read and wrote a duplicate and closed it afterwards.
    EXPECT_TRUE(fake->Called("Read", 1042));
    // The worker closes what it was given, and the next check shows that the caller's own handle
    // 42 stays open.
    EXPECT_TRUE(fake->Called("Close", 1042));
    EXPECT_FALSE(fake->Called("Close", 42));
    // The result follows the mode asked for: true above, false here. From now on calls run on the
    // caller's thread again.
    EXPECT_FALSE(executor.SetUseSeparateThread(false));
    fake->readData = {6};
    ASSERT_TRUE(executor.ReadFile(42, buffer, 4, got));
    EXPECT_EQ(fake->Records().back().thread, std::this_thread::get_id());
}

TEST(CommFuncExecutor, OverrunningCallIsAbandonedAndReplaced)
{
    core::testing::FakeClock clock;
    LogCapture log;
    auto fake = std::make_shared<FakeSerialCalls>();
    TCommFuncExecutor executor(fake);
    std::vector<int> killed;
    executor.SetOnKillPort([&](int handle) { killed.push_back(handle); });
    executor.SetUseSeparateThread(true);
    ASSERT_EQ(executor.CreateFile(0), 42);  // the worker now holds handle 42

    fake->blockOn = "Escape";
    // The call needs its own thread because it stays blocked until this thread advances the clock.
    std::atomic<bool> returned{false};
    bool result = true;
    int lastError = 0;
    std::int64_t returnedAt = 0;
    std::thread caller([&] {
        result = executor.EscapeCommFunction(42, os::SerialEscape::SetRts);
        // Read inside the calling thread, since the last error belongs to the thread that made the
        // call.
        lastError = os::GetLastError();
        returnedAt = monotime::Current();
        returned = true;
    });
    // The clock must not move until the call is inside the fake; otherwise the time advanced could
    // pass before the call was under way.
    fake->WaitEntered();
    std::thread::id blockedThread;
    for (const auto& r : fake->Records())
        if (r.call == "Escape")
            blockedThread = r.thread;
    // One millisecond short of the limit of 1000, so the call must not have been given up yet.
    clock.AdvanceMs(999);
    EXPECT_FALSE(returned.load());
    clock.AdvanceMs(2);  // past the 1000 ms limit
    // The log line tells that the overrun was noticed. The next second must be advanced after it,
    // or it could pass before the pause had begun and leave the caller waiting for good.
    log.WaitForLine();
    const std::int64_t overrunAt = monotime::Current();
    clock.AdvanceMs(1000);  // the pause before the fresh worker
    caller.join();

    EXPECT_FALSE(result);
    EXPECT_EQ(lastError, ETIMEDOUT);
    // The caller gets its answer only after the pause of 1000 ms, not at the moment the overrun is
    // noticed.
    EXPECT_GE(returnedAt - overrunAt, monotime::FromMillis(1000));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The line begins with the port number, 1 for the index 0 opened above.
    EXPECT_NE(lines[0].find("1: !!! \"EscapeCommFunction\" timed out !!!"), std::string::npos) << lines[0];
    // The original handle is closed as part of giving up the call, and the same handle, not the
    // duplicate, is reported to the callback exactly once.
    EXPECT_TRUE(fake->Called("Close", 42));
    EXPECT_EQ(killed, std::vector<int>({42}));

    // The next call runs on a fresh worker while the abandoned one still waits.
    ASSERT_TRUE(executor.EscapeCommFunction(42, os::SerialEscape::ClrRts));
    const auto records = fake->Records();
    EXPECT_NE(records.back().thread, blockedThread);
    EXPECT_NE(records.back().thread, std::this_thread::get_id());

    // The abandoned call finishes on its own thread and closes its duplicate.
    const size_t closesBefore = CountCalls(*fake, "Close", 1042);
    fake->OpenGate();
    fake->WaitLeft();
    // Polled because WaitLeft returns before the abandoned worker has closed its duplicate.
    EXPECT_TRUE(WaitUntil([&] { return CountCalls(*fake, "Close", 1042) > closesBefore; }));
}

TEST(CommFuncExecutor, AbandonedOpenLeavesNoHandleBehind)
{
    // An open that overruns gives -1; when it completes later, the handle it
    // got is closed by the worker, since nobody owns it.
    core::testing::FakeClock clock;
    LogCapture log;
    // Has a gate of its own because the base fake blocks only in Escape. Its lock is separate from
    // the base's record lock.
    struct BlockingOpen : FakeSerialCalls {
        int Open(int portIndex) override
        {
            {
                std::unique_lock<std::mutex> l(gateLock);
                entered = true;
                gate.notify_all();
                gate.wait(l, [&] { return open; });
            }
            // Called for the record only: its result 42 is dropped and 77 returned, so the late
            // handle cannot be confused with another one.
            FakeSerialCalls::Open(portIndex);
            {
                std::lock_guard<std::mutex> l(gateLock);
                // Set before the function returns, so seeing it does not mean that the handle has
                // reached the worker, let alone been closed.
                done = true;
            }
            gate.notify_all();
            return 77;
        }
        std::mutex gateLock;
        std::condition_variable gate;
        bool entered = false;
        bool open = false;
        bool done = false;
    };
    auto fake = std::make_shared<BlockingOpen>();
    TCommFuncExecutor executor(fake);
    executor.SetUseSeparateThread(true);
    // Starts at a value other than -1, so the check after the join shows that the call itself
    // returned -1.
    int handle = 0;
    std::thread caller([&] { handle = executor.CreateFile(4); });
    {
        std::unique_lock<std::mutex> l(fake->gateLock);
        fake->gate.wait(l, [&] { return fake->entered; });
    }
    // Opening has a limit of 10000 ms, ten times that of most other calls; one more millisecond
    // makes it overrun.
    clock.AdvanceMs(10001);
    log.WaitForLine();
    clock.AdvanceMs(1000);
    caller.join();
    EXPECT_EQ(handle, -1);
    // Port index 4 is logged as port 5.
    EXPECT_NE(log.Lines()[0].find("5: !!! \"CreateFile\" timed out !!!"), std::string::npos);
    {
        std::lock_guard<std::mutex> l(fake->gateLock);
        fake->open = true;
    }
    fake->gate.notify_all();
    {
        std::unique_lock<std::mutex> l(fake->gateLock);
        fake->gate.wait(l, [&] { return fake->done; });
    }
    // The close happens on the abandoned worker after done was signalled, and no thread handle is
    // at hand to join, so the test polls.
    EXPECT_TRUE(WaitUntil([&] { return fake->Called("Close", 77); }));
}

}  // namespace
}  // namespace core
