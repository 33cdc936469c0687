// The simulated Censtar devices; see the header.
#include "devices/pumps/drivers/censtar/simulator/censtar_simulator.h"

#include <cstdio>

namespace pumps::censtar {

namespace {

using pumps::testing::TDispenserModel;

// Kept apart from the codec's CheckByte, so that an error in one does not cancel out in the other.
std::uint8_t Xor(const std::string& bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return x;
}

// The digits of text from position from, -1 when any is no digit.
std::int64_t Number(const std::string& text, size_t from, size_t count)
{
    // Callers test for -1, or for less than 1, to refuse a field; digits alone cannot give a
    // negative number.
    if (text.size() < from + count) return -1;
    std::int64_t v = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

}  // namespace

TCenstarSimulator::TCenstarSimulator(std::vector<int> addresses, bool switched)
    : switched_(switched),
      line_(*this, pumps::testing::LineSettings{9600, 8, os::SerialParity::None, os::SerialStopBits::One},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    // Indexing creates each device with its default model. The scripting calls look devices up
    // with at(), which throws std::out_of_range for an address not listed here.
    for (int a : addresses) pumps_[a];
    line_.SetEcho(!switched);
    // Started last, when the devices that Answer looks up exist and the echo is set.
    line_.Start();
}

TCenstarSimulator::~TCenstarSimulator()
{
    // Stopped while the devices, the lock and this class's Answer and Corrupt still exist.
    line_.Stop();
}

void TCenstarSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Lift(nozzle);
}

void TCenstarSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Hang();
}

void TCenstarSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetFlow(mlPerPoll);
}

void TCenstarSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetTotaliser(nozzle, ml);
}

// Returns a copy taken under the lock, so a test can examine it while the line goes on answering;
// later changes do not show in it.
TDispenserModel TCenstarSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).model;
}

std::vector<std::string> TCenstarSimulator::Texts(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).texts;
}

// Empties the texts of every address; the selected channel and the switch count stay.
void TCenstarSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) p.texts.clear();
}

// Builds the state character from the model's phase and whether a nozzle is up. Filling gives '6'
// in both cases; phases without a case of their own are reported as idle, '1' or '2'.
char TCenstarSimulator::StateOf(const Pump& p) const
{
    const bool up = p.model.Lifted() != 0;
    switch (p.model.GetPhase()) {
    case TDispenserModel::Phase::Authorised: return up ? '4' : '3';
    case TDispenserModel::Phase::Filling: return '6';
    case TDispenserModel::Phase::Suspended: return up ? '7' : '5';
    case TDispenserModel::Phase::Completed: return up ? '8' : '9';
    default: return up ? '2' : '1';
    }
}

std::string TCenstarSimulator::Message(int address, const std::string& text) const
{
    char digits[4];
    std::snprintf(digits, sizeof digits, "%.2d", address);
    const std::string body = std::string(digits) + text;
    return '\x02' + body + static_cast<char>(Xor(body));
}

std::string TCenstarSimulator::Status(int address, const Pump& p) const
{
    return Message(address, std::string("S") + StateOf(p) + static_cast<char>('0' + p.model.Lifted()));
}

// Takes one whole message and returns the whole answer; an empty string means the device stays
// silent. A message with a wrong check byte, an unknown address or malformed fields gets that
// silence, which the driver sees as a time-out.
std::string TCenstarSimulator::Answer(const std::string& received)
{
    if (received.size() < 5 || received[0] != '\x02') return {};
    const std::string body = received.substr(1, received.size() - 2);
    if (Xor(body) != static_cast<std::uint8_t>(received.back())) return {};
    const std::int64_t address = Number(body, 0, 2);
    if (address < 0) return {};
    const std::string text = body.substr(2);
    std::lock_guard<std::mutex> l(lock_);
    // Address 00 is the multiplexer. It remembers the channel and echoes the text, so "D07" to 00
    // is answered "D07" from 00; on a direct line it is silent.
    if (address == 0) {
        if (!switched_ || text.size() != 3 || text[0] != 'D') return {};
        channel_ = static_cast<int>(Number(text, 1, 2));
        ++switches_;
        return Message(0, text);
    }
    auto it = pumps_.find(static_cast<int>(address));
    // Behind the multiplexer a device hears only while its own channel is selected. Before the
    // first switch channel_ is -1, so none answers.
    if (it == pumps_.end() || (switched_ && channel_ != address)) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    // Recorded before the command is examined, so Texts also shows commands that are then refused.
    p.texts.push_back(text);
    const int a = static_cast<int>(address);
    char out[48];
    switch (text.empty() ? 0 : text[0]) {
    case 'S':
        // The step comes before the status is built, so the answer already shows a delivery that
        // this step has ended.
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        return Status(a, p);
    case 'L': {
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        std::snprintf(out, sizeof out, "L%d;%c;%.6d", m.ActiveNozzle(), StateOf(p), m.Volume() / 10);
        return Message(a, out);
    }
    case 'T':
        std::snprintf(out, sizeof out, "T%d;%c;%.6lld;%.6d", m.ActiveNozzle(), StateOf(p), static_cast<long long>(m.Amount()),
                      m.Volume() / 10);
        return Message(a, out);
    case 'C': {
        const std::int64_t n = Number(text, 1, 1);
        if (n < 1 || n > m.NozzleCount()) return {};
        // The model counts in ml and the message in tens of ml: 1234560 ml goes out as
        // "000123456".
        std::snprintf(out, sizeof out, "C%lld;%.9lld", static_cast<long long>(n), static_cast<long long>(m.Totaliser(static_cast<int>(n)) / 10));
        return Message(a, out);
    }
    case 'N':
        // The delivery closes only when it has ended and the nozzle is hung. An earlier N changes
        // nothing and is answered with the unchanged status.
        if (m.GetPhase() == TDispenserModel::Phase::Completed && m.Lifted() == 0) m.Reset();
        return Status(a, p);
    case 'B':
        m.Stop();
        return Status(a, p);
    case 'G':
        m.Resume();
        return Status(a, p);
    case 'V':
    case 'M': {
        // "V1;002000;4567"
        const std::int64_t n = Number(text, 1, 1);
        const std::int64_t amount = Number(text, 3, 6);
        const std::int64_t price = Number(text, 10, 4);
        if (text.size() != 14 || n < 1 || n > m.NozzleCount() || amount < 0 || price < 0) return {};
        // A start is accepted only with no delivery open; otherwise the device answers its present
        // status and keeps its prices and dose.
        if (m.GetPhase() != TDispenserModel::Phase::Idle && m.GetPhase() != TDispenserModel::Phase::NotProgrammed) return Status(a, p);
        // Only the started nozzle's price changes; the others keep theirs from earlier starts,
        // because SetPrices is handed the whole list.
        p.prices[static_cast<size_t>(n - 1)] = price;
        m.SetPrices(p.prices);
        // Money is passed on in minor units, while volume arrives in tens of ml: "V1;002000;4567"
        // authorises 2000 * 10 = 20000 ml.
        m.Authorise(text[0] == 'M', text[0] == 'M' ? amount : amount * 10, {static_cast<int>(n)});
        return Status(a, p);
    }
    default: return {};
    }
}

// Spoils a finished answer so that a particular check of the decoder has to catch it.
std::string TCenstarSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && !out.empty()) out.back() = static_cast<char>(out.back() ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 3) {
        // Changes the second address digit and then corrects the check byte by the XOR of the old
        // and new digit, so that only the address is wrong. '7' becomes '8' and the check changes
        // by 0x0F.
        out[2] = static_cast<char>(out[2] == '9' ? '8' : out[2] + 1);
        out.back() = static_cast<char>(out.back() ^ out[2] ^ answer[2]);
    } else {
        // Any other fault, or an answer too short for the ones above, is cut in half: the seven
        // bytes of an "S10" answer become three, below the decoder's minimum.
        out.resize(out.size() / 2);
    }
    return out;
}

}  // namespace pumps::censtar
