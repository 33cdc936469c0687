// The pseudo-terminal far end of a dispenser line; see the header.
#include "devices/pumps/testing/line_far_end.h"

#include <chrono>
#include <thread>

namespace pumps::testing {

// Keeps the first half whatever the fault: 7 bytes become 3, and a single byte becomes an empty
// answer, which Handle does not send.
std::string TLineFarEnd::Device::Corrupt(LineFault, const std::string& answer)
{
    return answer.substr(0, answer.size() / 2);
}

bool SameLineSettings(const LineSettings& a, const os::SerialState& b)
{
    // What a pseudo-terminal keeps of the settings (see TPtyDevice): even
    // parity is seen as none, the data bits are not seen at all.
    const auto seen = [](os::SerialParity p) { return p == os::SerialParity::Even ? os::SerialParity::None : p; };
    // Parity is mapped on both sides, so even and none count as equal while odd still differs from
    // both.
    return a.baud == b.baudRate && seen(a.parity) == seen(b.parity) && a.stopBits == b.stopBits;
}

TLineFarEnd::TLineFarEnd(Device& device, LineSettings settings, Framing framing) : device_(device), settings_(settings)
{
    pty_.SetFraming(framing);
}

TLineFarEnd::~TLineFarEnd()
{
    Stop();
}

void TLineFarEnd::Start()
{
    if (started_) return;
    started_ = true;
    pty_.Start([this](const std::string& received) { Handle(received); });
}

void TLineFarEnd::Stop()
{
    pty_.Stop();
}

void TLineFarEnd::SetSettings(const LineSettings& settings)
{
    std::lock_guard<std::mutex> l(lock_);
    settings_ = settings;
}

bool TLineFarEnd::WaitQuiet(int timeoutMs)
{
    // The device's own thread is never quiet while it asks.
    if (pty_.OnDeviceThread()) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pty_.Idle()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void TLineFarEnd::InjectFault(LineFault fault, int count, int lateMs)
{
    // The wait comes before the lock because Handle takes the same lock; holding it here would
    // stall the handler being waited for. A timeout is ignored and the fault is set anyway.
    if (started_) WaitQuiet();
    std::lock_guard<std::mutex> l(lock_);
    fault_ = fault;
    faultCount_ = count;
    lateMs_ = lateMs;
    // The new set number tells a Handle still at work that the fault it took has been replaced.
    ++faultSet_;
}

void TLineFarEnd::ClearFault()
{
    InjectFault(LineFault::None, 0);
}

bool TLineFarEnd::Send(const std::string& bytes)
{
    {
        std::lock_guard<std::mutex> l(lock_);
        // Silence refuses the send without using up its count; only answers in Handle spend it.
        if (faultCount_ > 0 && fault_ == LineFault::Silence) return false;
        os::SerialState line;
        if (!pty_.LineSettings(line) || (!hearAll_ && !SameLineSettings(settings_, line))) return false;
    }
    pty_.Write(bytes.data(), bytes.size());
    return true;
}

bool TLineFarEnd::SettingsMatch()
{
    if (!pty_.LineSettings(lastLine_)) return false;
    if (hearAll_) return true;
    std::lock_guard<std::mutex> l(lock_);
    return SameLineSettings(settings_, lastLine_);
}

void TLineFarEnd::Break()
{
    ++breaks_;
    device_.Break();
}

void TLineFarEnd::Handle(const std::string& received)
{
    LineFault fault = LineFault::None;
    int lateMs = 0;
    unsigned takenSet = 0;
    // The fault is copied at the start but spent only where it takes effect, so input that the
    // device leaves unanswered does not use up an answer fault.
    const auto takeFault = [&] {
        std::lock_guard<std::mutex> l(lock_);
        takenSet = faultSet_;
        if (faultCount_ <= 0) return;
        fault = fault_;
        lateMs = lateMs_;
    };
    const auto spendFault = [&] {
        std::lock_guard<std::mutex> l(lock_);
        // A fault injected since takeFault keeps its full count; without this check the old
        // message would take one off it.
        if (faultSet_ != takenSet) return;
        if (faultCount_ > 0 && --faultCount_ == 0) fault_ = LineFault::None;
    };
    takeFault();
    // The echo is the line's, not the device's: it comes whatever the
    // device makes of the bytes.
    if (echo_) {
        std::string echo = received;
        if (fault == LineFault::ChangedEcho && !echo.empty()) {
            // Flips the lowest bit of the middle byte, keeping the length: "ABC" comes back as
            // "ACC". The fault is then spent, and the device's answer to the same bytes goes out
            // unharmed.
            echo[echo.size() / 2] = static_cast<char>(echo[echo.size() / 2] ^ 0x01);
            spendFault();
            fault = LineFault::None;
        }
        pty_.Write(echo.data(), echo.size());
    }
    // Bytes sent under other line settings are echoed and counted, but never reach the device.
    if (!SettingsMatch()) {
        ++ignored_;
        return;
    }
    std::string answer = device_.Answer(received);
    if (answer.empty()) return;
    switch (fault) {
    case LineFault::None:
    case LineFault::ChangedEcho:
        break;
    case LineFault::Silence:
        answer.clear();
        break;
    case LineFault::LateAnswer:
        // Sleeps on the handling thread without holding lock_, so other calls can still take it
        // meanwhile.
        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
        break;
    case LineFault::Garbage:
        // The explicit length is needed because the first byte is zero, which would otherwise end
        // the string at once.
        answer = std::string("\x00\x13\x77\xE5", 4);
        break;
    case LineFault::BadCheck:
    case LineFault::ShortFrame:
    case LineFault::ForeignAddress:
        answer = device_.Corrupt(fault, answer);
        break;
    }
    // Spent before the empty check, so a silenced answer counts too, and before the write, so the
    // count is already down when the answer reaches the station.
    if (fault != LineFault::None && fault != LineFault::ChangedEcho) spendFault();
    if (answer.empty()) return;
    pty_.Write(answer.data(), answer.size());
    ++answers_;
}

}  // namespace pumps::testing
