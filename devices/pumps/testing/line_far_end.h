// The far end of a dispenser line on a pseudo-terminal: the program opens
// the slave as its COM port, a protocol's simulated device answers on the
// master side. What every protocol's simulator would otherwise repeat lives
// here once:
//   - framing: a request is the bytes before a silence, or, in byte-stream
//     mode, every chunk as it arrives (dispensers that speak first or
//     acknowledge single bytes), which the device frames itself;
//   - line settings: the slave's rate, parity (odd, mark and space; a
//     pseudo-terminal shows even parity as none and no data bits) and stop
//     bits are read through the master; bytes sent at other settings than
//     the device's are ignored, as a real device would see only noise;
//   - the RS-485 echo: with echo on, every byte the program sends comes
//     back before the answer, as the port of a two-wire line expects;
//   - faults on demand for the next answers: silence, a late answer, a bad
//     check byte, a short frame, a foreign address, garbage, a changed
//     echo. The device knows its frame layout, so it makes the check-byte,
//     address and short-frame faults itself (Device::Corrupt);
//   - the line break, which a pseudo-terminal lacks: the program's break
//     through the modem-line seam (TFarEndModemLines) is handed to the
//     device.
//
// Scripting calls may come from any thread; the device is called on the
// far end's own thread only, but for Break (the breaking thread's).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/serial/pty_device.h"
#include "platform/os/serial_port.h"

namespace pumps::testing {

struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t dataBits = 8;
    os::SerialParity parity = os::SerialParity::None;
    os::SerialStopBits stopBits = os::SerialStopBits::One;
};

enum class LineFault { None, Silence, LateAnswer, BadCheck, ShortFrame, ForeignAddress, Garbage, ChangedEcho };

class TLineFarEnd {
public:
    class Device {
    public:
        virtual ~Device() = default;
        // The bytes received (a silence-framed request or a stream chunk)
        // -> the answer, empty for none.
        virtual std::string Answer(const std::string& received) = 0;
        // The answer with a fault of the frame layout (BadCheck,
        // ShortFrame, ForeignAddress); the default cuts it short for all
        // three.
        virtual std::string Corrupt(LineFault fault, const std::string& answer);
        // The program broke the line (TFarEndModemLines); called on the
        // program's thread before its break returns, so the device locks
        // as for its scripting calls.
        virtual void Break() {}
    };

    using Framing = serial::TPtyDevice::Framing;

    TLineFarEnd(Device& device, LineSettings settings, Framing framing);
    ~TLineFarEnd();
    TLineFarEnd(const TLineFarEnd&) = delete;
    TLineFarEnd& operator=(const TLineFarEnd&) = delete;

    const std::string& SlavePath() const { return pty_.SlavePath(); }
    void Start();
    // Ends the thread; the owner calls it before the device goes.
    void Stop();

    void SetSettings(const LineSettings& settings);
    // Every chunk goes to the device whatever the port's settings; the
    // device reads them (LastLineSettings) and decides itself. Before Start.
    void SetHearAll(bool on) { hearAll_ = on; }
    // The port's settings as read for the chunk being handled (far end's
    // thread).
    const os::SerialState& LastLineSettings() const { return lastLine_; }
    void SetEcho(bool on) { echo_ = on; }
    // The fault for the next count answers (LateAnswer waits lateMs first).
    // It waits first (up to 2 s) for the answers already asked for to be
    // written: an answer still on its way when the program clears its input
    // before the next command would pass for the faulty one's.
    void InjectFault(LineFault fault, int count = 1, int lateMs = 150);
    // Waits up to timeoutMs for every request received to have its answer
    // written; false on the time-out.
    bool WaitQuiet(int timeoutMs = 2000);
    void ClearFault();
    // Bytes the device sends by itself (a dispenser that speaks first),
    // from any thread; a silenced line or a port at other settings than
    // the device's drops them. True when they were written.
    bool Send(const std::string& bytes);

    // A break of the line reaches the device (a pseudo-terminal has none).
    void Break();
    int Breaks() const { return breaks_; }

    // Chunks ignored for their line settings, answers written.
    int IgnoredChunks() const { return ignored_; }
    int Answers() const { return answers_; }

private:
    void Handle(const std::string& received);
    bool SettingsMatch();

    Device& device_;
    serial::TPtyDevice pty_;
    std::mutex lock_;
    LineSettings settings_;
    LineFault fault_ = LineFault::None;
    int faultCount_ = 0;
    int lateMs_ = 150;
    // Counts the faults set; an answer spends the fault it was made under
    // only, never one a test set while the answer was on its way.
    unsigned faultSet_ = 0;
    std::atomic<bool> echo_{false};
    std::atomic<int> ignored_{0};
    std::atomic<int> answers_{0};
    std::atomic<int> breaks_{0};
    bool started_ = false;
    bool hearAll_ = false;
    os::SerialState lastLine_;
};

// The program's modem lines on a pseudo-terminal, which has none: RTS and
// DTR go nowhere, a break (tcsendbreak) is handed to the far end. Installed
// for a scope in place of the system's.
class TFarEndModemLines : public os::ModemLines {
public:
    explicit TFarEndModemLines(TLineFarEnd& line) : line_(line) {}
    bool Escape(int, os::SerialEscape function) override
    {
        if (function == os::SerialEscape::SendBreak) line_.Break();
        return true;
    }
    bool GetStatus(int, std::uint32_t& status) override
    {
        status = 0;
        return true;
    }

private:
    TLineFarEnd& line_;
};

class FarEndModemLinesScope {
public:
    explicit FarEndModemLinesScope(TLineFarEnd& line)
        : previous_(os::ReplaceModemLines(std::make_shared<TFarEndModemLines>(line)))
    {
    }
    ~FarEndModemLinesScope() { os::ReplaceModemLines(previous_); }
    FarEndModemLinesScope(const FarEndModemLinesScope&) = delete;
    FarEndModemLinesScope& operator=(const FarEndModemLinesScope&) = delete;

private:
    std::shared_ptr<os::ModemLines> previous_;
};

// The far end's settings are those the port set.
bool SameLineSettings(const LineSettings& a, const os::SerialState& b);

}  // namespace pumps::testing
