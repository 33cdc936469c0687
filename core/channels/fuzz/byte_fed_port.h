// What the fuzz targets of device drivers share: a COM port with no device
// behind it whose reads are served from the input's bytes, whose writes are
// taken, and whose line settings are accepted at once (no settling pause),
// so that a driver configures, polls and reads it as it would a real port.
// The input is the line's whole future: nothing is purged, and a read past
// its end finds nothing, as a silent device.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "core/drivers/comm_func_executor.h"

namespace core::fuzzing {

// A driver raises at every answer it refuses, and every raise writes a
// crash trace block: millions of inputs wrote gigabytes of them beside the
// fuzz programs and spent most of their time naming frames. The targets
// trace nothing.
inline void NoCrashTraces()
{
    static const bool once = (core::SetTraceFilter([](const std::exception&) { return false; }), true);
    (void)once;
}

class SettingsTaken : public core::SerialCalls {
public:
    bool Escape(int, os::SerialEscape) override { return true; }
    bool Flush(int) override { return true; }
    bool GetState(int, os::SerialState&) override { return true; }
    bool GetTimeouts(int, os::SerialTimeouts&) override { return true; }
    bool Purge(int, std::uint32_t) override { return true; }
    bool SetState(int, const os::SerialState&) override { return true; }
    bool SetTimeouts(int, const os::SerialTimeouts&) override { return true; }
    bool SetMask(int, std::uint32_t) override { return true; }
    bool Setup(int, std::uint32_t, std::uint32_t) override { return true; }
    void SettleAfterSetState() override {}
};

class ByteFedPort : public core::TComPort {
public:
    ByteFedPort(const std::uint8_t* data, std::size_t size, bool mirror = false)
        : core::TComPort(std::make_shared<SettingsTaken>()), data_(data), size_(size), mirror_(mirror)
    {
        NoCrashTraces();
    }
    ~ByteFedPort() override { Close(); }
    bool IsOpened() const override { return true; }
    void Open(std::int32_t) override {}
    void Close() override {}
    void Flush() override {}
    void AcquireAccess(bool) override { ++held; }
    void ReleaseAccess() override { --held; }
    void SetRTS() override {}
    void ClrRTS() override {}
    void Reopen() override {}
    void ClearInputBuffer() override {}
    void PurgeComm() override {}
    bool GetHasMirror() const override { return mirror_; }
    std::int32_t Write(const void*, std::int32_t count, std::int32_t) override { return count; }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), size_ - pos_);
        if (n > 0) std::memcpy(buffer, data_ + pos_, n);
        pos_ += n;
        return static_cast<std::int32_t>(n);
    }
    // Every byte of the input read.
    bool Done() const { return pos_ >= size_; }
    // Claims not yet released.
    int held = 0;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool mirror_;
};

}  // namespace core::fuzzing
