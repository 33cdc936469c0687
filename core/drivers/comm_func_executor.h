// The serial call executor: the serial port class never calls the serial
// functions of platform/os itself but through one executor per port, which
// names each call by a function code (the codes and names appear in logs)
// and runs it either at once on the calling thread (direct mode, the one
// every port of the station uses) or on a private worker thread with a time
// limit (worker mode), so that a hanging system call cannot hold the caller
// longer than its limit.
//
// What a reader must know before changing this:
//  1. Worker mode never kills a thread. A call that overruns its limit is
//     abandoned: it goes on to finish on its worker, which then ends; the
//     executor logs the time-out, closes the port handle that worker had
//     opened (reporting it through OnKillPort), waits a second, starts a
//     fresh worker, and the call returns its failure value (-1 for
//     CreateFile, false otherwise) with the last error ETIMEDOUT. Output
//     parameters other than the result are left untouched.
//  2. Because an abandoned call outlives its caller, the worker never sees
//     the caller's buffers or descriptors: it reads into and writes from its
//     own copies, and works on a duplicate of the handle (SerialDuplicate),
//     so closing the port handle cannot hand the abandoned call a reused
//     descriptor number. The caller gets the outputs and the worker thread's
//     last error back only when the call finished in time.
//  3. Time limits are measured on core::monotime, so tests drive them with
//     a clock they advance. The one-second pause after an abandoned call is
//     measured the same way.
//  4. One executor serves one port and one calling thread at a time; calls
//     are not queued.
//  5. The system calls themselves go through SerialCalls, which tests
//     replace to make calls block or fail.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/os/serial_port.h"

namespace core {

// Function codes; CommFuncName gives the name that log lines use.
enum class CommFunc : int {
    None = 0,
    CreateFile = 1,
    CloseHandle = 2,
    EscapeCommFunction = 3,
    FlushFileBuffers = 4,
    ClearCommError = 5,
    GetCommModemStatus = 6,
    GetCommState = 7,
    GetCommTimeouts = 8,
    PurgeComm = 9,
    ReadFile = 10,
    SetCommState = 11,
    SetCommTimeouts = 12,
    SetCommMask = 13,
    SetupComm = 14,
    WriteFile = 15,
};
std::string CommFuncName(CommFunc code);

// The system calls behind the function codes; the default forwards to the
// serial functions of platform/os. All of them set the last error on
// failure, as those do.
class SerialCalls {
public:
    virtual ~SerialCalls() = default;
    // Opens the device of COM<portIndex + 1>; -1 on failure.
    virtual int Open(int portIndex);
    virtual bool Close(int handle);
    virtual int Duplicate(int handle);
    virtual bool Escape(int handle, os::SerialEscape function);
    virtual bool Flush(int handle);
    virtual bool InputQueueCount(int handle, std::uint32_t& count);
    virtual bool GetModemStatus(int handle, std::uint32_t& status);
    virtual bool GetState(int handle, os::SerialState& state);
    virtual bool GetTimeouts(int handle, os::SerialTimeouts& timeouts);
    virtual bool Purge(int handle, std::uint32_t flags);
    virtual bool Read(int handle, void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
    virtual bool SetState(int handle, const os::SerialState& state);
    virtual bool SetTimeouts(int handle, const os::SerialTimeouts& timeouts);
    virtual bool SetMask(int handle, std::uint32_t mask);
    virtual bool Setup(int handle, std::uint32_t inQueue, std::uint32_t outQueue);
    virtual bool Write(int handle, const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten);
    // The pause after new line settings, in which adapters settle (100 ms).
    virtual void SettleAfterSetState();
};

// The wait limit meaning "no limit".
constexpr std::int64_t kNoCallLimit = -1;

class TCommFuncExecutor {
public:
    using KillPortHandler = std::function<void(int handle)>;

    // Direct mode; calls go to the platform's serial functions unless
    // calls is given.
    explicit TCommFuncExecutor(std::shared_ptr<SerialCalls> calls = nullptr);
    ~TCommFuncExecutor();
    TCommFuncExecutor(const TCommFuncExecutor&) = delete;
    TCommFuncExecutor& operator=(const TCommFuncExecutor&) = delete;

    // Switches between worker mode (true) and direct mode; returns the value
    // set. The worker thread starts with the first switch to worker mode.
    bool SetUseSeparateThread(bool on);
    bool UseSeparateThread() const { return useSeparateThread_; }
    // Called with the port handle an abandoned worker had opened, after the
    // executor closed it, so that the port can forget it.
    void SetOnKillPort(KillPortHandler handler);

    // Opens COM<portIndex + 1>; the handle or -1.
    int CreateFile(int portIndex);
    bool CloseHandle(int handle);
    bool EscapeCommFunction(int handle, os::SerialEscape function);
    bool FlushFileBuffers(int handle);
    // Line errors (always 0 here) and the bytes waiting in the input queue.
    bool ClearCommError(int handle, std::uint32_t& errors, std::uint32_t& inQueue);
    bool GetCommModemStatus(int handle, std::uint32_t& status);
    bool GetCommState(int handle, os::SerialState& state);
    bool GetCommTimeouts(int handle, os::SerialTimeouts& timeouts);
    bool PurgeComm(int handle, std::uint32_t flags);
    bool ReadFile(int handle, void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
    bool SetCommState(int handle, const os::SerialState& state);
    // On success the values also become the executor's cached time-outs.
    bool SetCommTimeouts(int handle, const os::SerialTimeouts& timeouts);
    bool SetCommMask(int handle, std::uint32_t mask);
    bool SetupComm(int handle, std::uint32_t inQueue, std::uint32_t outQueue);
    bool WriteFile(int handle, const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten);

    // The worker-mode limit of a call in milliseconds, kNoCallLimit for none.
    // For reads and writes an unread cache is filled first by asking the
    // port (GetCommTimeouts through this executor).
    std::int64_t CalcWaitTimeout(CommFunc code, int handle, std::uint32_t count);

    // COM number of the last CreateFile (port index + 1), for log lines.
    int PortNumber() const { return portNumber_; }
    bool TimeoutsCached() const { return timeoutsRead_; }
    const os::SerialTimeouts& CachedTimeouts() const { return cachedTimeouts_; }

private:
    struct Job;
    struct Worker;

    // Runs a call on the worker: body gets a duplicate of handle (handle
    // itself for codes 1 and 2). False when the call was abandoned; result
    // then holds the call's failure value.
    bool RunInWorker(CommFunc code, int handle, std::uint32_t count,
                     std::function<std::int64_t(SerialCalls&, int)> body, std::int64_t& result);
    void StartWorker();
    void AbandonWorker(CommFunc code, int jobHandle);

    std::shared_ptr<SerialCalls> calls_;
    std::shared_ptr<Worker> worker_;
    KillPortHandler onKillPort_;
    bool useSeparateThread_ = false;
    int portNumber_ = 0;
    os::SerialTimeouts cachedTimeouts_;
    bool timeoutsRead_ = false;
};

}  // namespace core
