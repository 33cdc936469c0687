// The serial port channel: a COM port of the computer (COM1 is ComNumber 0)
// with its line settings and time-outs, reached through the serial call
// executor. Shared, multiplexer and tunnelled ports derive from it.
//
// Life of a port:
//
//   created --Open--> open --a failed call (Failed)--> lost
//      ^                |  <--next call (EnsureOpened,     |
//      |                |      Reopen when the device is   |
//      +----Close-------+      present again)  ------------+
//
//  - Open sets WasOpened; Close clears it, so a later call raises 258
//    ("COM-порт не открыт.") instead of reopening.
//  - A failed read, write, purge or time-out change closes the handle but
//    keeps WasOpened, so the next call reopens the port with all its
//    settings once its device exists again; until then each call waits
//    200 ms and fails with its own code.
//  - Settings changed while open take effect at once only for the two total
//    time-outs; all others at the next Init (Open, Reopen, a shared port's
//    change of owner).
//
// Read time-outs (SetupReadTimeouts): 0 returns at once with what is
// buffered; the largest 32-bit value waits until the count is complete;
// any other t waits up to t ms in all and t ms between bytes.
//
// One thread uses a port at a time; nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/channels/com_channel.h"
#include "core/drivers/comm_func_executor.h"
#include "platform/os/serial_port.h"

namespace core {

// Parity codes of the port settings (not the OS values).
constexpr std::uint8_t kParityNone = 0;
constexpr std::uint8_t kParityMark = 1;
constexpr std::uint8_t kParitySpace = 2;
constexpr std::uint8_t kParityOdd = 3;
constexpr std::uint8_t kParityEven = 4;
// Stop-bit codes of the port settings.
constexpr std::uint8_t kStopBitsOne = 0;
constexpr std::uint8_t kStopBitsTwo = 1;
constexpr std::uint8_t kStopBitsOnePointFive = 2;

// The read time-out that waits until the count is complete.
constexpr std::int32_t kWaitForCount = 2147483647;

class TComPort : public TComChannel {
public:
    // calls replaces the system calls behind the executor (tests).
    explicit TComPort(std::shared_ptr<SerialCalls> calls = nullptr);
    ~TComPort() override;

    std::string DriverName() const override;
    bool IsComPort() const override { return true; }
    std::string Endpoint() const override;
    void FreeHandle() override;
    void Close() override;
    void Flush() override;
    // The break goes through the modem-line seam; a failed one raises 263.
    void BreakLink() override;
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override;
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t timeout) override;
    void AcquireAccess(bool purge) override;
    void ReleaseAccess() override {}

    // Sets ComNumber, closes an open handle and opens the device of COM
    // comNumber+1 exclusively; the handle or -1.
    virtual int CreateHandle(std::int32_t comNumber);
    // Takes over the other port's baud rate, parity, total time-outs, stop
    // bits and event mask (for the next Init).
    virtual void InitClone(const TComPort& other);
    virtual void SetChannelNumber(std::int32_t /*number*/) {}
    // Reopens a lost port (see the top of this file).
    virtual void EnsureOpened();
    // Closes the handle when the port was ever opened, then raises code.
    [[noreturn]] virtual void Failed(std::int32_t code);
    // HasMirror on a plain channel (an echo is handled only there).
    virtual bool GetHasMirror() const;
    virtual std::int32_t GetChannelNumber() const { return 0; }
    virtual void AcquireExclusiveAccess(bool purge) { AcquireAccess(purge); }
    virtual void ReleaseExclusiveAccess() {}
    // 257 for a number outside 0..255, 259 when the device cannot be
    // opened, Init's 260 (the handle closed again).
    virtual void Open(std::int32_t comNumber);
    virtual void Reopen();
    // Applies every setting to the open line; failures raise 260 and leave
    // the port open.
    virtual void Init();
    // What is buffered now, without waiting.
    virtual std::int32_t ReadImmediate(void* buffer, std::int32_t count);
    virtual void StartDirectRead() {}
    virtual void EndDirectRead() {}
    virtual std::int32_t WriteAndStartDirectRead(const void* buffer, std::int32_t count);
    // Purges both directions, aborting pending I/O; failure 261.
    virtual void PurgeComm();
    virtual void ClearInputBuffer();
    virtual void ClearOutputBuffer();
    // Modem lines; the results of the system calls are ignored.
    virtual void SetDTR();
    virtual void ClrDTR();
    virtual void SetRTS();
    virtual void ClrRTS();
    // Modem status bits; false when the status cannot be read.
    virtual bool IsCTS();
    virtual bool IsDCD();
    virtual bool IsDSR();
    virtual void NoteParamsChanged() {}
    // Only multiplexer channels count impulses: raise code 0 here.
    virtual std::int32_t ReadImpulseCounter();
    virtual void ClearImpulseCounter();
    virtual std::int32_t HardwareVersion() { return -1; }

    // Microseconds the line needs for count characters (start bit, data,
    // parity and stop bits; one and a half stop bits count as two).
    std::int64_t CalcTransmitTime(std::int32_t count) const;
    // Bytes waiting in the input queue; 0 when the query fails.
    std::uint32_t InputQueueCount();
    // Fills the read part of Timeouts from a read time-out (top of file).
    void SetupReadTimeouts(std::int32_t timeout);
    bool TestModemState(std::uint32_t bit);

    void SetBaudRate(std::int32_t value) { baudRate_ = value; }
    void SetParity(std::uint8_t value) { parity_ = value; }
    // At once when open; a refused change restores the old value and fails
    // with 260.
    void SetReadTotalTimeout(std::int32_t value);
    void SetWriteTotalTimeout(std::int32_t value);
    void SetStopBits(std::uint8_t value) { stopBits_ = value; }
    void SetDataBits(std::int32_t value) { dataBits_ = value; }
    void SetCheckParityErrors(bool value) { checkParityErrors_ = value; }
    void SetEnableRtsControl(bool value) { enableRtsControl_ = value; }
    void SetEnableDtrControl(bool value) { enableDtrControl_ = value; }
    void SetComNumber(std::int32_t value) { comNumber_ = value; }
    void SetCtsOutFlowControl(bool value) { ctsOutFlowControl_ = value; }
    void SetEventMask(std::uint32_t value) { eventMask_ = value; }
    void SetHasMirror(bool value) { hasMirror_ = value; }
    void SetLineModeFlag(bool value) { lineModeFlag_ = value; }

    std::int32_t BaudRate() const { return baudRate_; }
    std::uint8_t Parity() const { return parity_; }
    std::int32_t ReadTotalTimeout() const { return readTotalTimeout_; }
    std::int32_t WriteTotalTimeout() const { return writeTotalTimeout_; }
    const os::SerialTimeouts& Timeouts() const { return timeouts_; }
    std::uint8_t StopBits() const { return stopBits_; }
    std::int32_t DataBits() const { return dataBits_; }
    bool CheckParityErrors() const { return checkParityErrors_; }
    bool EnableRtsControl() const { return enableRtsControl_; }
    bool EnableDtrControl() const { return enableDtrControl_; }
    std::int32_t ComNumber() const { return comNumber_; }
    bool CtsOutFlowControl() const { return ctsOutFlowControl_; }
    std::uint32_t EventMask() const { return eventMask_; }
    bool HasMirror() const { return hasMirror_; }
    bool LineModeFlag() const { return lineModeFlag_; }
    bool WasOpened() const { return wasOpened_; }

protected:
    TCommFuncExecutor& Executor() { return *executor_; }
    // Waits between attempts to find a lost device, and for lines to settle.
    static void Pause(std::int32_t millis);
    // Writes Timeouts to the open line; false (last error set) on failure.
    bool ApplyTimeouts();

    bool wasOpened_ = false;

private:
    std::unique_ptr<TCommFuncExecutor> executor_;
    std::int32_t baudRate_ = 2400;
    std::uint8_t parity_ = kParityNone;
    std::int32_t readTotalTimeout_ = 0;
    std::int32_t writeTotalTimeout_ = 0;
    os::SerialTimeouts timeouts_;
    std::uint8_t stopBits_ = kStopBitsOne;
    std::int32_t dataBits_ = 8;
    bool checkParityErrors_ = true;
    bool enableRtsControl_ = false;
    bool enableDtrControl_ = true;
    std::int32_t comNumber_ = 0;
    bool ctsOutFlowControl_ = false;
    std::uint32_t eventMask_ = 0;
    bool hasMirror_ = false;
    bool lineModeFlag_ = false;
};

}  // namespace core
