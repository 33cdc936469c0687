// The simulated Tenzo scales; see the header.
#include "devices/pumps/drivers/tenzo/simulator/tenzo_simulator.h"

namespace pumps::tenzo {

// The line gets a reference to this object as its device and calls back into Answer, so it is
// started last, once the scales exist.
TTenzoSimulator::TTenzoSimulator(std::vector<int> addresses)
    : line_(*this, pumps::testing::LineSettings{9600, 8, os::SerialParity::None, os::SerialStopBits::One},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    // Indexing creates a scale with default values, and a repeated address gives one scale. The
    // scripting calls look scales up with at(), which throws std::out_of_range for an address not
    // listed here.
    for (int a : addresses) scales_[a];
    line_.Start();
}

// Stopped while scales_ and lock_ still exist, since Answer uses both.
TTenzoSimulator::~TTenzoSimulator()
{
    line_.Stop();
}

// Tare and gross weight start equal, so the net weight is zero until a filling adds to it. The
// filling state is left as it is.
void TTenzoSimulator::PutCylinder(int address, std::int64_t tareGrams)
{
    std::lock_guard<std::mutex> l(lock_);
    Scale& s = scales_.at(address);
    s.tare = s.grams = tareGrams;
    s.clamp = true;
}

void TTenzoSimulator::RemoveCylinder(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    Scale& s = scales_.at(address);
    s.tare = s.grams = 0;
    s.clamp = false;
}

// The target is net, on top of the tare. With tare 10000, target 5000 and flow 2000 the weight
// reads give 12000, 14000 and then 15000, cut to the target.
void TTenzoSimulator::StartFilling(int address, std::int64_t targetGrams, std::int64_t gramsPerRead)
{
    std::lock_guard<std::mutex> l(lock_);
    Scale& s = scales_.at(address);
    s.target = targetGrams;
    s.flow = gramsPerRead;
    s.s = 7;
}

// Records queue at the back; reading and deleting work on the front, so the oldest goes first.
void TTenzoSimulator::AddLogRecord(int address, std::uint16_t result)
{
    std::lock_guard<std::mutex> l(lock_);
    scales_.at(address).log.push_back(result);
}

void TTenzoSimulator::SetUnit(int address, std::uint8_t unit)
{
    std::lock_guard<std::mutex> l(lock_);
    scales_.at(address).unit = unit;
}

void TTenzoSimulator::SetValid(int address, bool valid)
{
    std::lock_guard<std::mutex> l(lock_);
    scales_.at(address).valid = valid;
}

void TTenzoSimulator::SetError(int address, std::uint8_t e)
{
    std::lock_guard<std::mutex> l(lock_);
    scales_.at(address).e = e;
}

// The code stays in force for later requests of that command until it is cleared or replaced.
void TTenzoSimulator::RejectCommand(int address, std::uint8_t command, std::uint8_t code)
{
    std::lock_guard<std::mutex> l(lock_);
    if (code == 0) scales_.at(address).rejects.erase(command);
    else scales_.at(address).rejects[command] = code;
}

int TTenzoSimulator::LogSize(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return static_cast<int>(scales_.at(address).log.size());
}

std::int64_t TTenzoSimulator::Grams(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return scales_.at(address).grams;
}

// Stays -1 until a price request has been accepted.
std::int64_t TTenzoSimulator::Price(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return scales_.at(address).price;
}

// Whole frames, CRC included, in order of arrival. Requests answered with a scripted error are
// among them; frames dropped for a bad CRC or length are not.
std::vector<Bytes> TTenzoSimulator::Requests(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return scales_.at(address).requests;
}

int TTenzoSimulator::Status(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return scales_.at(address).s;
}

// The CRC covers address, command and data and goes low byte first. No lock is taken here, because
// Answer calls this while holding the non-recursive lock_.
std::string TTenzoSimulator::Frame(int address, std::uint8_t command, const Bytes& data) const
{
    Bytes f{static_cast<std::uint8_t>(address), command};
    f.insert(f.end(), data.begin(), data.end());
    const std::uint16_t crc = Crc(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    return std::string(f.begin(), f.end());
}

// An empty string means silence: a damaged frame, a foreign address or a wrong length gets no
// reply, as opposed to an error answer, which has the command's high bit set.
std::string TTenzoSimulator::Answer(const std::string& received)
{
    const Bytes r(received.begin(), received.end());
    // Address, command and two CRC bytes are the least a frame can have; the check also keeps
    // size() - 2 from wrapping below.
    if (r.size() < 4) return {};
    const std::uint16_t crc = Crc(r.data(), r.size() - 2);
    if (r[r.size() - 2] != (crc & 0xFF) || r[r.size() - 1] != (crc >> 8)) return {};
    std::lock_guard<std::mutex> l(lock_);
    auto it = scales_.find(r[0]);
    if (it == scales_.end()) return {};
    Scale& s = it->second;
    const int a = r[0];
    const std::uint8_t command = r[1];
    if (r.size() != static_cast<size_t>(4 + RequestDataLength(command))) return {};
    s.requests.push_back(r);
    const auto reject = s.rejects.find(command);
    if (reject != s.rejects.end()) return Frame(a, static_cast<std::uint8_t>(command | 0x80), {reject->second});
    // Falls back to 1 so the divisions below cannot divide by zero on a unit without a positive
    // step.
    const std::int64_t step = UnitStep(s.unit) > 0 ? UnitStep(s.unit) : 1;
    switch (command) {
    case kCmdVersion: {
        const std::string text = "VP-60 1.2";
        Bytes d(text.begin(), text.end());
        d.push_back(0);
        return Frame(a, command, d);
    }
    case kCmdStatus: {
        // The reply is built before the state moves on, so the read that leaves 7 or 13 still
        // reports the old state.
        const Bytes d{s.s, s.e, static_cast<std::uint8_t>(s.clamp ? 1 : 0)};
        // The scale's own progress between reads.
        if (s.s == 7) s.s = 11;
        else if (s.s == 13 && s.stable) {
            s.s = 0;
            // The record holds the net weight in unit steps: 5000 g net with a step of 10 is
            // logged as 500.
            s.log.push_back(static_cast<std::uint16_t>((s.grams - s.tare) / step));
        }
        return Frame(a, command, d);
    }
    case kCmdScales: {
        // The weight grows before it is reported. The read that reaches the target answers
        // unstable, the next one stable, and only then can a status read end the filling.
        if (s.s == 11) {
            s.grams = std::min(s.grams + s.flow, s.tare + s.target);
            if (s.grams >= s.tare + s.target) {
                s.s = 13;
                s.stable = false;
            }
        } else if (s.s == 13) {
            s.stable = true;
        }
        // Gross weight, tare included, in unit steps and sent high byte first.
        const auto w = static_cast<std::uint16_t>(s.grams / step);
        return Frame(a, command,
                     {s.unit, 0, static_cast<std::uint8_t>(s.valid ? 1 : 0), static_cast<std::uint8_t>(s.stable ? 1 : 0),
                      static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF), 0, 0, 0, 0});
    }
    case kCmdReadLog: {
        if (s.log.empty()) return Frame(a, static_cast<std::uint8_t>(command | 0x80), {7});
        // The result goes to bytes 12 and 13, high byte first. The record stays in the log until a
        // delete request, so a repeated read returns the same one.
        Bytes d(25, 0);
        d[0] = 19, d[1] = 12, d[2] = 26;
        d[12] = static_cast<std::uint8_t>(s.log.front() >> 8);
        d[13] = static_cast<std::uint8_t>(s.log.front() & 0xFF);
        return Frame(a, command, d);
    }
    case kCmdDeleteLog:
        if (!s.log.empty()) s.log.pop_front();
        // Error 10 lasts until the last record is gone, so clearing it can take several deletes.
        if (s.e == 10 && s.log.empty()) s.e = 0;
        return Frame(a, command, {});
    case kCmdPrice:
        // High byte first: 13 88 is 5000.
        s.price = r[2] << 8 | r[3];
        return Frame(a, command, {});
    default: return Frame(a, static_cast<std::uint8_t>(command | 0x80), {1});
    }
}

}  // namespace pumps::tenzo
