// The serial port channel over the serial call executor. The life of a port
// (open, lost, reopened, closed) and the time-out rules are described in
// com_port.h; every system call goes through the executor, and the handle
// is always reached through GetHandle/SetHandle because a shared port keeps
// it in its line record.
#include "core/channels/com_port.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/os/last_error.h"

namespace core {

namespace {

constexpr std::int32_t kLostDevicePauseMs = 200;

os::SerialParity OsParity(std::uint8_t code)
{
    switch (code) {
    case kParityNone: return os::SerialParity::None;
    case kParityMark: return os::SerialParity::Mark;
    case kParitySpace: return os::SerialParity::Space;
    case kParityOdd: return os::SerialParity::Odd;
    case kParityEven: return os::SerialParity::Even;
    default: return static_cast<os::SerialParity>(0xFF);  // refused by the OS layer
    }
}

os::SerialStopBits OsStopBits(std::uint8_t code)
{
    switch (code) {
    case kStopBitsOne: return os::SerialStopBits::One;
    case kStopBitsTwo: return os::SerialStopBits::Two;
    case kStopBitsOnePointFive: return os::SerialStopBits::OnePointFive;
    default: return static_cast<os::SerialStopBits>(0xFF);  // refused by the OS layer
    }
}

constexpr std::uint32_t kPurgeAll = os::kPurgeTxAbort | os::kPurgeRxAbort | os::kPurgeTxClear | os::kPurgeRxClear;

// Keeps the thread's last error across clean-up calls, so that the error
// raised afterwards names the failure, not the clean-up.
class LastErrorKeeper {
public:
    LastErrorKeeper() : saved_(os::GetLastError()) {}
    ~LastErrorKeeper() { os::SetLastError(saved_); }

private:
    int saved_;
};

}  // namespace

TComPort::TComPort(std::shared_ptr<SerialCalls> calls) : executor_(std::make_unique<TCommFuncExecutor>(std::move(calls)))
{
    executor_->SetUseSeparateThread(false);
    executor_->SetOnKillPort([this](int handle) {
        if (handle == GetHandle())
            SetHandle(-1);
    });
    SetBaudRate(2400);
    SetParity(kParityNone);
    SetReadTotalTimeout(0);
    SetStopBits(kStopBitsOne);
    SetDataBits(8);
    SetCheckParityErrors(true);
    SetEnableRtsControl(false);
    SetEnableDtrControl(true);
    SetComNumber(0);
    SetCtsOutFlowControl(false);
    SetEventMask(0);
}

TComPort::~TComPort()
{
    TComPort::Close();
}

std::string TComPort::DriverName() const
{
    return "Драйвер COM-порта";
}

std::string TComPort::Endpoint() const
{
    return "COM" + std::to_string(comNumber_ + 1);
}

void TComPort::FreeHandle()
{
    const int handle = GetHandle();
    if (handle != -1) {
        LastErrorKeeper keep;
        executor_->CloseHandle(handle);
    }
    SetHandle(-1);
}

void TComPort::Close()
{
    TComChannel::Close();
    wasOpened_ = false;
}

void TComPort::Flush()
{
    const int handle = GetHandle();
    if (handle != -1)
        executor_->FlushFileBuffers(handle);
}

void TComPort::BreakLink()
{
    EnsureOpened();
    if (!executor_->EscapeCommFunction(GetHandle(), os::SerialEscape::SendBreak))
        Failed(kChErrWrite);
}

void TComPort::Pause(std::int32_t millis)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

bool TComPort::ApplyTimeouts()
{
    return executor_->SetCommTimeouts(GetHandle(), timeouts_);
}

int TComPort::CreateHandle(std::int32_t comNumber)
{
    comNumber_ = comNumber;
    if (IsOpened())
        FreeHandle();
    return executor_->CreateFile(comNumber);
}

void TComPort::InitClone(const TComPort& other)
{
    // The port being cloned keeps its settings; this one takes them over.
    baudRate_ = other.baudRate_;
    parity_ = other.parity_;
    readTotalTimeout_ = other.readTotalTimeout_;
    writeTotalTimeout_ = other.writeTotalTimeout_;
    stopBits_ = other.stopBits_;
    eventMask_ = other.eventMask_;
    SetupReadTimeouts(readTotalTimeout_);
}

void TComPort::EnsureOpened()
{
    if (IsOpened())
        return;
    if (!wasOpened_)
        RaiseException(kChErrNotOpened);
    if (os::ComPortExists(comNumber_ + 1))
        Reopen();
    else
        Pause(kLostDevicePauseMs);
}

void TComPort::Failed(std::int32_t code)
{
    if (wasOpened_)
        FreeHandle();
    RaiseException(code);
}

bool TComPort::GetHasMirror() const
{
    return hasMirror_ && ChannelType() == kChannelPlain;
}

void TComPort::Open(std::int32_t comNumber)
{
    if (comNumber < 0 || comNumber > 255)
        RaiseException(kChErrBadComNumber);
    const int handle = CreateHandle(comNumber);
    if (handle == -1)
        RaiseException(kChErrOpen);
    SetHandle(handle);
    try {
        Init();
    } catch (...) {
        LastErrorKeeper keep;
        FreeHandle();
        // A shared port still holds its line lock from CreateHandle.
        ReleaseAccess();
        throw;
    }
    ReleaseAccess();
    wasOpened_ = true;
}

void TComPort::Reopen()
{
    if (IsOpened())
        Close();
    const int handle = CreateHandle(comNumber_);
    if (handle == -1)
        RaiseException(kChErrOpen);
    SetHandle(handle);
    // The port is open again: a later failure must close it and a later
    // call reopen it, as after Open.
    wasOpened_ = true;
    Init();
}

void TComPort::Init()
{
    const int handle = GetHandle();
    os::SerialState state;
    if (!executor_->GetCommState(handle, state))
        RaiseException(kChErrInit);
    state.dtrOn = enableDtrControl_;
    state.rtsOn = enableRtsControl_;
    state.ctsOutFlow = ctsOutFlowControl_;
    state.parityCheck = parity_ != kParityNone && checkParityErrors_;
    state.baudRate = baudRate_ > 0 ? static_cast<std::uint32_t>(baudRate_) : 0;
    state.byteSize = dataBits_ >= 0 && dataBits_ <= 255 ? static_cast<std::uint8_t>(dataBits_) : 0;
    state.parity = OsParity(parity_);
    state.stopBits = OsStopBits(stopBits_);
    if (!executor_->SetCommState(handle, state))
        RaiseException(kChErrInit);
    timeouts_ = os::SerialTimeouts{};
    SetupReadTimeouts(readTotalTimeout_);
    timeouts_.writeConstant = static_cast<std::uint32_t>(std::max<std::int32_t>(writeTotalTimeout_, 0));
    if (!executor_->PurgeComm(handle, kPurgeAll) || !ApplyTimeouts() || !executor_->SetCommMask(handle, 0))
        RaiseException(kChErrInit);
    if (eventMask_ != 0 && !executor_->SetCommMask(handle, eventMask_))
        RaiseException(kChErrInit);
}

void TComPort::SetupReadTimeouts(std::int32_t timeout)
{
    timeouts_.readMultiplier = 0;
    if (timeout == kWaitForCount) {
        timeouts_.readInterval = 0;
        timeouts_.readConstant = 0;
    } else if (timeout <= 0) {
        // A negative time-out has no meaning; it reads what is buffered, as 0.
        timeouts_.readInterval = os::kSerialMaxWord;
        timeouts_.readConstant = 0;
    } else {
        timeouts_.readInterval = static_cast<std::uint32_t>(timeout);
        timeouts_.readConstant = static_cast<std::uint32_t>(timeout);
    }
}

void TComPort::SetReadTotalTimeout(std::int32_t value)
{
    const std::int32_t oldValue = readTotalTimeout_;
    const os::SerialTimeouts oldTimeouts = timeouts_;
    readTotalTimeout_ = value;
    SetupReadTimeouts(value);
    if (IsOpened() && !ApplyTimeouts()) {
        readTotalTimeout_ = oldValue;
        timeouts_ = oldTimeouts;
        Failed(kChErrInit);
    }
}

void TComPort::SetWriteTotalTimeout(std::int32_t value)
{
    writeTotalTimeout_ = value;
    if (IsOpened()) {
        timeouts_.writeConstant = static_cast<std::uint32_t>(std::max<std::int32_t>(value, 0));
        if (!ApplyTimeouts())
            Failed(kChErrInit);
    }
}

std::int32_t TComPort::Read(void* buffer, std::int32_t count, std::int32_t timeout)
{
    EnsureOpened();
    const std::int32_t saved = readTotalTimeout_;
    const bool changed = timeout != -1 && timeout != saved;
    if (changed)
        SetReadTotalTimeout(timeout);
    std::uint32_t got = 0;
    if (!executor_->ReadFile(GetHandle(), buffer, static_cast<std::uint32_t>(std::max(count, 0)), got)) {
        if (changed) {
            LastErrorKeeper keep;
            readTotalTimeout_ = saved;
            SetupReadTimeouts(saved);
            if (IsOpened())
                ApplyTimeouts();
        }
        Failed(kChErrRead);
    }
    if (changed)
        SetReadTotalTimeout(saved);
    return static_cast<std::int32_t>(got);
}

std::int32_t TComPort::Write(const void* buffer, std::int32_t count, std::int32_t timeout)
{
    EnsureOpened();
    const std::int32_t saved = writeTotalTimeout_;
    const bool changed = timeout != -1 && timeout != saved;
    if (changed)
        SetWriteTotalTimeout(timeout);
    std::uint32_t written = 0;
    if (!executor_->WriteFile(GetHandle(), buffer, static_cast<std::uint32_t>(std::max(count, 0)), written)) {
        if (changed) {
            LastErrorKeeper keep;
            writeTotalTimeout_ = saved;
            timeouts_.writeConstant = static_cast<std::uint32_t>(std::max<std::int32_t>(saved, 0));
            if (IsOpened())
                ApplyTimeouts();
        }
        Failed(kChErrWrite);
    }
    if (changed)
        SetWriteTotalTimeout(saved);
    return static_cast<std::int32_t>(written);
}

std::int32_t TComPort::ReadImmediate(void* buffer, std::int32_t count)
{
    EnsureOpened();
    const int handle = GetHandle();
    os::SerialTimeouts saved = timeouts_;
    executor_->GetCommTimeouts(handle, saved);
    os::SerialTimeouts immediate;
    immediate.readInterval = os::kSerialMaxWord;
    executor_->SetCommTimeouts(handle, immediate);
    std::uint32_t got = 0;
    const bool ok = executor_->ReadFile(handle, buffer, static_cast<std::uint32_t>(std::max(count, 0)), got);
    {
        LastErrorKeeper keep;
        executor_->SetCommTimeouts(handle, saved);
    }
    if (!ok)
        Failed(kChErrRead);
    return static_cast<std::int32_t>(got);
}

std::int32_t TComPort::WriteAndStartDirectRead(const void* buffer, std::int32_t count)
{
    return Write(buffer, count, -1);
}

void TComPort::AcquireAccess(bool purge)
{
    if (purge)
        PurgeComm();
}

void TComPort::PurgeComm()
{
    EnsureOpened();
    if (!executor_->PurgeComm(GetHandle(), kPurgeAll))
        Failed(kChErrPurge);
}

void TComPort::ClearInputBuffer()
{
    if (!executor_->PurgeComm(GetHandle(), os::kPurgeRxAbort | os::kPurgeRxClear))
        Failed(kChErrPurge);
}

void TComPort::ClearOutputBuffer()
{
    if (!executor_->PurgeComm(GetHandle(), os::kPurgeTxAbort | os::kPurgeTxClear))
        Failed(kChErrPurge);
}

// The modem lines are best effort: a line without them (a pseudo-terminal
// answers ENOTTY, some adapters lack DTR) still carries the data. Their
// failure is dropped, so it must not linger as the thread's last error
// either, or the next driver error of the exchange (a time-out, a bad
// answer) would name it as its cause.
void TComPort::SetDTR()
{
    LastErrorKeeper keep;
    executor_->EscapeCommFunction(GetHandle(), os::SerialEscape::SetDtr);
}

void TComPort::ClrDTR()
{
    LastErrorKeeper keep;
    executor_->EscapeCommFunction(GetHandle(), os::SerialEscape::ClrDtr);
}

void TComPort::SetRTS()
{
    LastErrorKeeper keep;
    executor_->EscapeCommFunction(GetHandle(), os::SerialEscape::SetRts);
}

void TComPort::ClrRTS()
{
    LastErrorKeeper keep;
    executor_->EscapeCommFunction(GetHandle(), os::SerialEscape::ClrRts);
}

bool TComPort::TestModemState(std::uint32_t bit)
{
    LastErrorKeeper keep;
    std::uint32_t status = 0;
    return executor_->GetCommModemStatus(GetHandle(), status) && (status & bit) != 0;
}

bool TComPort::IsCTS()
{
    return TestModemState(os::kModemCtsOn);
}

bool TComPort::IsDCD()
{
    return TestModemState(os::kModemRlsdOn);
}

bool TComPort::IsDSR()
{
    return TestModemState(os::kModemDsrOn);
}

std::int32_t TComPort::ReadImpulseCounter()
{
    RaiseException(kDrvErrUnsupported);
}

void TComPort::ClearImpulseCounter()
{
    RaiseException(kDrvErrUnsupported);
}

std::int64_t TComPort::CalcTransmitTime(std::int32_t count) const
{
    // A port without a baud rate sends nothing; no division by zero.
    if (baudRate_ <= 0 || count <= 0)
        return 0;
    std::int64_t bits = dataBits_;
    if (parity_ != kParityNone)
        bits += 1;
    bits += stopBits_ == kStopBitsOne ? 2 : 3;
    const std::int64_t numerator = static_cast<std::int64_t>(count) * 1000000 * bits;
    // Nearest integer, halves up (all values are positive).
    return (2 * numerator + baudRate_) / (2 * static_cast<std::int64_t>(baudRate_));
}

std::uint32_t TComPort::InputQueueCount()
{
    std::uint32_t errors = 0;
    std::uint32_t queued = 0;
    if (!executor_->ClearCommError(GetHandle(), errors, queued))
        return 0;
    return queued;
}

}  // namespace core
