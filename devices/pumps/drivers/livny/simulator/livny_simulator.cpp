// The simulated КУП controllers; see the header.
#include "devices/pumps/drivers/livny/simulator/livny_simulator.h"

#include <algorithm>

namespace pumps::livny {

namespace {

using pumps::testing::TDispenserModel;

std::uint8_t Sum(const std::string& bytes)
{
    unsigned s = 0x45;
    for (char c : bytes) s += static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>(s);
}

std::string Digits(std::int64_t v, int n)
{
    std::string out(static_cast<size_t>(n), '0');
    // The loop ends once v is used up, so zero or a negative value leaves plain zeros; digits
    // beyond n are dropped.
    for (int i = n - 1; i >= 0 && v > 0; --i, v /= 10) out[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
    return out;
}

std::int64_t Number(const std::string& digits)
{
    std::int64_t v = 0;
    for (char c : digits) {
        // -1 marks a character that is no digit. An empty string gives 0, so callers test the
        // length themselves.
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

TLivnySimulator::TLivnySimulator(std::vector<int> addresses, int kind)
    : TModelSimulator(pumps::testing::LineSettings{4800, 8, os::SerialParity::Even, os::SerialStopBits::One}),
      kind_(kind)
{
    // Indexing creates the pump. All are made before the line starts, and later code just looks
    // them up, so the map does not change while requests are served.
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TLivnySimulator::~TLivnySimulator()
{
    // The line stops here, before the pumps are destroyed, because the base class that holds it
    // outlives this class's members.
    line_.Stop();
}

void TLivnySimulator::SetVolumeDrop(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    // An address not given to the constructor makes at() throw.
    pumps_.at(address).drop = ml;
}

void TLivnySimulator::SetLocal(int address, bool local)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).local = local;
}

std::string TLivnySimulator::Letters(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).letters;
}

std::string TLivnySimulator::LastData(int address, char letter)
{
    std::lock_guard<std::mutex> l(lock_);
    const auto& d = pumps_.at(address).data;
    const auto it = d.find(letter);
    return it == d.end() ? std::string() : it->second;
}

void TLivnySimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) {
        p.letters.clear();
        p.data.clear();
    }
}

std::uint8_t TLivnySimulator::StatusOf(const Pump& p) const
{
    std::uint8_t code = 1;
    switch (p.model.GetPhase()) {
    case TDispenserModel::Phase::Authorised: code = 32; break;
    case TDispenserModel::Phase::Filling: code = 34; break;
    case TDispenserModel::Phase::Suspended: code = 8; break;
    // A completed delivery lands here too and reads the same as idle.
    default: code = 1; break;
    }
    // An АСН takes its price only while idle and out of the station's
    // command.
    const bool command = !p.local && (kind_ != 176 || code != 1);
    // An authorised ТРК under command with its nozzle up gives 0x80 + 0x10 + 0x20 = 0xB0.
    return static_cast<std::uint8_t>((command ? 0x80 : 0) | (p.model.Lifted() != 0 ? 0x10 : 0) | code);
}

std::string TLivnySimulator::Query(int address, const Pump& p, char letter, const std::string& data) const
{
    std::string body = "H";
    body += static_cast<char>(kind_ == 176 ? (0xB0 | (address & 0x0F)) : (address & 0x1F));
    body += letter;
    body += static_cast<char>(StatusOf(p));
    body += data;
    return "A" + body + static_cast<char>(Sum(body)) + "E";
}

std::string TLivnySimulator::Answer(const std::string& received)
{
    // Five bytes are the shortest request: 'H', address, letter, check, 'E'. An empty result means
    // silence, which the driver meets as a timeout.
    if (received.size() < 5 || received[0] != 'H' || received.back() != 'E') return {};
    const int address = static_cast<std::uint8_t>(received[1]);
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    const char letter = received[2];
    // Lower-case letters are writes and get the bare 'B'. A query gets 'AB', which CheckAnswer
    // reports as NoStart because 'H' should follow the 'A'.
    if (Sum(received.substr(0, received.size() - 2)) != static_cast<std::uint8_t>(received[received.size() - 2]))
        return letter >= 'a' && letter <= 'z' ? "B" : "AB";
    const std::string data = received.substr(3, received.size() - 5);
    // Recorded once the check holds but before the command is judged, so a refused price appears
    // in Letters and a damaged frame does not.
    p.letters += letter;
    p.data[letter] = data;
    const bool local = p.local;
    switch (letter) {
    case 'D':
        // The step comes before the volume is read, so this answer already carries its flow.
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        // The drop is taken in ml, held at zero, then cut to whole units: 1000 ml less 60 is
        // reported by a ТРК as 94.
        return Query(address, p, 'D', Digits(std::max(m.Volume() - p.drop, 0) / Quantum(), 6));
    case 'S': return Query(address, p, 'S', Digits(m.Totaliser(1) / Quantum(), 8));
    case 'X': {
        if (data.size() != 2) return {};
        const int ram = ((data[0] & 0x0F) << 4) | (data[1] & 0x0F);
        // The firmware byte 0x17; no АСН flag set.
        const int value = ram == 0x95 ? 0x17 : 0;
        std::string d;
        d += static_cast<char>(0x30 | (value >> 4));
        d += static_cast<char>(0x30 | (value & 0x0F));
        return Query(address, p, 'X', d);
    }
    case 'c': {
        const std::int64_t price = Number(data);
        if (data.size() != 4 || price < 0) return "B";
        // A ТРК under its own keyboard still answers 'A' but keeps its old price.
        if (!local || kind_ == 176) m.SetPrices({price});
        return "A";
    }
    case 'd':
    case 'e': {
        const std::int64_t amount = Number(data);
        // Five digits is the least; the six of a "kup47" dose pass as well.
        if (amount < 0 || data.size() < 5) return "B";
        // Under local control presets are acknowledged without effect.
        if (local) return "A";
        // This must come before the authorising below, or a release would be taken for a preset of
        // nothing.
        if (letter == 'd' && amount == 0) {
            // The release of a waiting delivery.
            m.Resume();
            return "A";
        }
        // A finished model is reset first so that the next preset can authorise it. During a
        // delivery or a halt the preset is acknowledged and ignored.
        if (m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
        if (m.GetPhase() == TDispenserModel::Phase::Idle || m.GetPhase() == TDispenserModel::Phase::Authorised)
            m.Authorise(letter == 'e', letter == 'e' ? amount : amount * Quantum(), {});
        return "A";
    }
    case 's':
        if (!local) m.Stop();
        return "A";
    case 'u':
        if (!local) m.Resume();
        return "A";
    default: return {};
    }
}

std::string TLivnySimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // The answers this short are 'A', 'B' and 'AB'; they have no check or address byte to damage.
    if (out.size() < 6) {
        // A write's one-byte answer: the check error reply stands for all.
        return fault == pumps::testing::LineFault::ShortFrame ? std::string() : std::string("B");
    }
    // One flipped bit is enough. The check is not recomputed for a changed address, yet
    // CheckAnswer compares the address first and reports ForeignAddress. Other faults keep the
    // first half, 6 of the 13 bytes of a volume answer.
    if (fault == pumps::testing::LineFault::BadCheck) out[out.size() - 2] = static_cast<char>(out[out.size() - 2] ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress) out[2] = static_cast<char>(out[2] ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::livny
