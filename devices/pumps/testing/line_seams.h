// Seams of the dispenser lines for tests and the bench: line timing on a
// clock the test reads, modem lines that record RTS with that clock (a
// pseudo-terminal has none), a scripted port that answers from a queue
// (and echoes when asked), and the scope that maps a COM number to a
// pseudo-terminal in a fresh registry store.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/os/serial_port.h"

namespace pumps::testing {

// Waits move a microsecond clock instead of passing.
class FakeLineTiming : public LineTiming {
public:
    FakeLineTiming() { previous_ = SetLineTiming(this); }
    ~FakeLineTiming() override { SetLineTiming(previous_); }
    std::int64_t TickMs() override { return tickBaseMs + nowMicros / 1000; }
    void BusyWaitMicros(std::int64_t micros) override
    {
        nowMicros += micros;
        busyWaits.push_back(micros);
    }
    void SleepMs(std::int32_t ms) override
    {
        nowMicros += std::int64_t(ms) * 1000;
        sleeps.push_back(ms);
    }
    void AdvanceMs(std::int64_t ms) { nowMicros += ms * 1000; }

    // Tick counts start far from 0, as a running system's do.
    std::int64_t tickBaseMs = 0;
    std::int64_t nowMicros = 0;
    std::vector<std::int64_t> busyWaits;
    std::vector<std::int32_t> sleeps;

private:
    LineTiming* previous_;
};

// A port whose device answers each write with the next scripted reply.
class ScriptPort : public core::TComPort {
public:
    std::deque<std::string> replies;
    bool mirror = false;
    // The echo of the next write instead of the written bytes (once).
    bool echoOverridden = false;
    std::string echo;
    std::vector<std::string> writes;
    int reopens = 0;
    int rtsRaised = 0;
    int rtsDropped = 0;
    // The port switches the RS-485 direction itself (frames are written
    // whole) when set.
    bool autoDirection = false;
    // When 0..255, the next reply comes only after a write ending with this
    // byte (a frame's end), so byte-by-byte writes get one reply a frame.
    int replyAtByte = -1;

    ScriptPort() { SetHasMirror(false); }
    bool AutoRS485() const override { return autoDirection; }
    ~ScriptPort() override { Close(); }
    bool IsOpened() const override { return true; }
    void Close() override {}
    void Flush() override {}
    void AcquireAccess(bool) override {}
    void ReleaseAccess() override {}
    void SetRTS() override { ++rtsRaised; }
    void ClrRTS() override { ++rtsDropped; }
    void Reopen() override { ++reopens; }
    // Nothing of a reply is ever pending before the write that asks it.
    void ClearInputBuffer() override { input_.clear(); }
    bool GetHasMirror() const override { return mirror; }
    std::int32_t Write(const void* buffer, std::int32_t count, std::int32_t) override
    {
        const std::string bytes(static_cast<const char*>(buffer), static_cast<size_t>(count));
        writes.push_back(bytes);
        if (mirror) {
            input_ += echoOverridden ? echo : bytes;
            echoOverridden = false;
        }
        const bool frameEnd = replyAtByte < 0 || (count > 0 && static_cast<std::uint8_t>(bytes.back()) == replyAtByte);
        if (!replies.empty() && frameEnd) {
            input_ += replies.front();
            replies.pop_front();
        }
        return count;
    }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t) override
    {
        const auto n = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), input_.size());
        std::copy_n(input_.data(), n, static_cast<char*>(buffer));
        input_.erase(0, n);
        return static_cast<std::int32_t>(n);
    }
    // Bytes the device sends without being asked.
    void Inject(const std::string& bytes) { input_ += bytes; }
    // Everything written, in one string.
    std::string Written() const
    {
        std::string all;
        for (const auto& w : writes) all += w;
        return all;
    }

private:
    std::string input_;
};

// RTS and DTR changes with the fake clock's time.
class RecordingModemLines : public os::ModemLines {
public:
    explicit RecordingModemLines(const FakeLineTiming& timing) : timing_(timing) {}
    bool Escape(int, os::SerialEscape function) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events.push_back({function, timing_.nowMicros});
        return true;
    }
    bool GetStatus(int, std::uint32_t& status) override
    {
        status = 0;
        return true;
    }
    struct Event {
        os::SerialEscape function;
        std::int64_t micros;
    };
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events.clear();
    }

private:
    const FakeLineTiming& timing_;
    std::mutex mutex_;
    std::vector<Event> events;
};

// The registry store in a folder of its own, with COM<comNumber + 1>
// naming the given device. Tests pass a name below their temporary folder
// (FreshTestFolder); the bench a folder of its own.
class ComTable {
public:
    ComTable(const std::string& folder, int comNumber, const std::string& device);
    ~ComTable();
    ComTable(const ComTable&) = delete;
    ComTable& operator=(const ComTable&) = delete;

private:
    int comNumber_;
};

// A literal frame from its bytes.
inline std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

}  // namespace pumps::testing
