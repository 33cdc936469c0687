// The simulated СА-XXX dispensers; see the header.
#include "devices/pumps/drivers/sa3x/simulator/sa3x_simulator.h"

namespace pumps::sa3x {

namespace {

using pumps::testing::TDispenserModel;

// Plays the dispensers' side of the line. Answer unescapes and checks one request, applies it
// under the lock to the pump at its address, and wraps the result in a reply frame; a malformed
// request or an unknown address yields an empty string instead. A preset is only stored until the
// start command authorises the model with it. The model counts in millilitres and the line in tens
// of millilitres, so volumes are divided or multiplied by 10 at this border.
std::uint16_t Check(const std::string& body)
{
    std::uint16_t v = 0;
    for (char c : body) {
        v ^= static_cast<std::uint8_t>(c);
        const bool carry = v & 0x8000;
        v = static_cast<std::uint16_t>(v << 1);
        if (carry) v ^= 0x1021;
    }
    return v;
}

std::string Be32(std::int64_t v)
{
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    return out;
}

std::int64_t FromBe32(const std::string& d)
{
    // Four bytes give 0 to 4294967295, so -1 cannot be mistaken for a value; Answer refuses a
    // price or preset on it.
    if (d.size() != 4) return -1;
    std::int64_t v = 0;
    for (char c : d) v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

std::string OnLine(const std::string& body)
{
    std::string out = "\xA5\xA5";
    for (char c : body) {
        out += c;
        if (static_cast<std::uint8_t>(c) == 0xA5) out += '\x5A';
    }
    return out;
}

}  // namespace

TSa3xSimulator::TSa3xSimulator(std::vector<int> addresses)
    : TModelSimulator(pumps::testing::LineSettings{4800, 8, os::SerialParity::None, os::SerialStopBits::One})
{
    // Indexing creates the pump, so a repeated address gives one pump. The map is complete before
    // the line starts and is not extended later.
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TSa3xSimulator::~TSa3xSimulator()
{
    // Stopped here because pumps_ is destroyed before the base class part, and Answer works on
    // pumps_.
    line_.Stop();
}

void TSa3xSimulator::RaiseError(int address, int code)
{
    std::lock_guard<std::mutex> l(lock_);
    // An address not given to the constructor throws std::out_of_range. Code 0 means no error, and
    // a second call before the next status replaces the first code.
    pumps_.at(address).error = code;
}

std::vector<int> TSa3xSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).commands;
}

void TSa3xSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) p.commands.clear();
}

int TSa3xSimulator::StateOf(const Pump& p, int nozzle) const
{
    switch (p.model.GetPhase()) {
    case TDispenserModel::Phase::Authorised: return 2;
    case TDispenserModel::Phase::Filling: return 3;
    case TDispenserModel::Phase::Suspended: return 4;
    case TDispenserModel::Phase::Completed:
        // A delivery that ended by itself stays in state 4; one ended by the stop command falls
        // through to 0 or 1.
        if (!p.stopped) return 4;
        [[fallthrough]];
    default: return p.model.Lifted() == nozzle ? 1 : 0;
    }
}

std::string TSa3xSimulator::Answer(const std::string& received)
{
    // Unescape the body after the sync.
    if (received.size() < 10 || static_cast<std::uint8_t>(received[0]) != 0xA5 || static_cast<std::uint8_t>(received[1]) != 0xA5) return {};
    std::string body;
    for (size_t i = 2; i < received.size(); ++i) {
        body += received[i];
        if (static_cast<std::uint8_t>(received[i]) == 0xA5) {
            if (i + 1 >= received.size() || received[i + 1] != '\x5A') return {};
            ++i;
        }
    }
    if (body.size() < 8) return {};
    const auto n = static_cast<std::uint8_t>(body[4]);
    // Five header bytes, n of data, two of check and the closing one make n + 8; the escapes are
    // already gone, so they do not count.
    if (body.size() != n + 8u) return {};
    const std::uint16_t check = static_cast<std::uint16_t>((static_cast<std::uint8_t>(body[5 + n]) << 8) | static_cast<std::uint8_t>(body[6 + n]));
    if (Check(body.substr(0, 5 + n)) != check) return {};
    const auto head = static_cast<std::uint8_t>(body[0]);
    if ((head & 0xF0) != 0x90) return {};
    const int nozzle = head & 0x0F;
    const int address = static_cast<std::uint8_t>(body[1]);
    const int command = static_cast<std::uint8_t>(body[2]);
    const std::string data = body.substr(5, n);
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    // Recorded before it is handled, so Commands also lists requests that are then refused.
    p.commands.push_back(command);
    std::string out;
    switch (command) {
    case 1:
        if (p.error != 0) {
            // The code goes in the high four bits: 3 gives 0x35, and 10 gives 0xA5, which OnLine
            // then escapes. It is reported once and cleared.
            out = std::string(1, static_cast<char>((p.error << 4) | 5));
            p.error = 0;
        } else {
            out = std::string(1, static_cast<char>(StateOf(p, nozzle)));
        }
        break;
    case 2:
        // The step comes before the read, so the answer already includes it. Command 3 reads
        // without moving the flow.
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        out = Be32(m.Volume() / 10);
        break;
    case 3: out = Be32(m.Volume() / 10); break;
    case 4: out = Be32(nozzle >= 1 && nozzle <= 4 ? m.Totaliser(nozzle) / 10 : 0); break;
    case 5: {
        const std::int64_t price = FromBe32(data);
        if (price < 0 || nozzle < 1 || nozzle > 4) return {};
        p.prices[static_cast<size_t>(nozzle - 1)] = price;
        m.SetPrices(p.prices);
        break;
    }
    case 7:
        if (m.GetPhase() == TDispenserModel::Phase::Filling || m.GetPhase() == TDispenserModel::Phase::Suspended) {
            m.Stop();
            p.stopped = true;
        } else {
            m.Stop();
        }
        break;
    case 9:
    case 12: {
        const std::int64_t amount = FromBe32(data);
        if (amount < 0) return {};
        p.presetByMoney = command == 12;
        // A volume of 200 on the line is 2000 ml for the model; money is passed on unchanged.
        p.preset = command == 12 ? amount : amount * 10;
        break;
    }
    case 10:
        // Without this a delivery after a stopped one would end in state 0 or 1 instead of 4.
        p.stopped = false;
        m.Authorise(p.presetByMoney, p.preset, {nozzle});
        break;
    case 11:
        if (m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
        break;
    case 13: m.Resume(); break;
    case 14: break;
    default: return {};
    }
    std::string answer;
    answer += static_cast<char>(0x10 | nozzle);
    answer += static_cast<char>(address);
    answer += static_cast<char>(command);
    answer += '\0';
    answer += static_cast<char>(out.size());
    answer += out;
    const std::uint16_t c = Check(answer);
    answer += static_cast<char>(c >> 8);
    answer += static_cast<char>(c & 0xFF);
    answer += '\0';
    return OnLine(answer);
}

std::string TSa3xSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // Shorter than the smallest frame: returned unchanged, which also keeps the indexes below in
    // range.
    if (out.size() < 10) return out;
    // The check's low byte is the second before the last (A5 escapes aside).
    if (fault == pumps::testing::LineFault::BadCheck) out[out.size() - 2] = static_cast<char>(out[out.size() - 2] == 0x00 ? 0x01 : 0x00);
    else if (fault == pumps::testing::LineFault::ForeignAddress) out[3] = static_cast<char>(out[3] ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::sa3x
