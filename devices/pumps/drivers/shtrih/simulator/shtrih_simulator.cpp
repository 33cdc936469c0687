// The simulated Shtrih dispensers; see the header.
#include "devices/pumps/drivers/shtrih/simulator/shtrih_simulator.h"

namespace pumps::shtrih {

namespace {

using pumps::testing::TDispenserModel;

constexpr std::int64_t kFullTankMl = 9999990;

// Reads from the last byte down: 3A 30 00 00 00 gives 0x303A = 12346. The index stays one above
// the byte it reads, so the unsigned counter can stop at from even when that is 0. The range is
// not checked here; Answer checks the data size first.
std::uint64_t Le(const std::string& s, size_t from, size_t count)
{
    std::uint64_t v = 0;
    for (size_t i = from + count; i > from; --i) v = (v << 8) | static_cast<std::uint8_t>(s[i - 1]);
    return v;
}

// The bytes must already exist in s, and bits that do not fit in count bytes are dropped. 0x563412
// in three bytes becomes 12 34 56.
void PutLe(std::string& s, size_t at, std::uint64_t v, size_t count)
{
    for (size_t i = 0; i < count; ++i, v >>= 8) s[at + i] = static_cast<char>(v & 0xFF);
}

}  // namespace

TShtrihSimulator::TShtrihSimulator(std::vector<int> addresses)
    : line_(*this, pumps::testing::LineSettings{9600, 8, os::SerialParity::None, os::SerialStopBits::One},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    for (int a : addresses) pumps_[a];
    // Started last: from here on Answer can be called, and it must find every address in the map.
    line_.Start();
}

TShtrihSimulator::~TShtrihSimulator()
{
    line_.Stop();
}

void TShtrihSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    // at() throws std::out_of_range for an address the constructor was not given, here and in the
    // other calls that take an address.
    pumps_.at(address).model.Lift(nozzle);
}

void TShtrihSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Hang();
}

void TShtrihSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetFlow(mlPerPoll);
}

void TShtrihSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetEndAt(ml);
}

void TShtrihSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetTotaliser(nozzle, ml);
}

void TShtrihSimulator::SetEndStatus(int address, int status)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).endStatus = status;
}

void TShtrihSimulator::SwitchOff(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SwitchOff();
}

TDispenserModel TShtrihSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // A copy made under the lock, so the caller reads one consistent moment and sees nothing of
    // later polls.
    return pumps_.at(address).model;
}

std::uint32_t TShtrihSimulator::Param(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).param;
}

std::vector<TShtrihSimulator::Request> TShtrihSimulator::Requests(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).requests;
}

void TShtrihSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) p.requests.clear();
}

int TShtrihSimulator::StatusOf(const Pump& p, int nozzle) const
{
    const TDispenserModel& m = p.model;
    // The model hears of a dose only at the start command, so a waiting dose is tested before the
    // phase, which would still give 1. A doseNozzle of 0 means no dose and matches nothing, as
    // Answer lets through only nozzles from 1 up.
    if (p.doseNozzle == nozzle && !p.started) return m.Lifted() == nozzle ? 4 : 2;
    switch (m.GetPhase()) {
    case TDispenserModel::Phase::Off: return 0;
    case TDispenserModel::Phase::Authorised: return p.doseNozzle == nozzle ? 3 : 1;
    case TDispenserModel::Phase::Filling: return m.ActiveNozzle() == nozzle ? 7 : 1;
    case TDispenserModel::Phase::Suspended: return m.ActiveNozzle() == nozzle ? 8 : 1;
    case TDispenserModel::Phase::Completed: return m.ActiveNozzle() == nozzle ? p.endStatus : 1;
    default: return 1;
    }
}

// Six header bytes and a zero come first, so byte i of fields lands at i + 7 of the answer. The 26
// status bytes give a length byte of 28 and, with the XOR, 34 bytes in all.
std::string TShtrihSimulator::Reply(const Request& r, const std::string& fields) const
{
    std::string out;
    out += '\x02';
    out += static_cast<char>(r.counter);
    out += static_cast<char>(r.address);
    out += static_cast<char>(2 + fields.size());
    out += static_cast<char>(r.command);
    out += static_cast<char>(r.nozzle);
    out += '\0';
    out += fields;
    std::uint8_t x = 0;
    for (size_t i = 1; i < out.size(); ++i) x ^= static_cast<std::uint8_t>(out[i]);
    return out + static_cast<char>(x);
}

std::string TShtrihSimulator::Answer(const std::string& received)
{
    if (received.size() < 7 || received[0] != '\x02') return {};
    const auto length = static_cast<std::uint8_t>(received[3]);
    // Together with the minimum of 7 bytes this keeps the length at 2 or more, so length - 2 below
    // cannot wrap.
    if (received.size() != length + 5u) return {};
    std::uint8_t x = 0;
    for (size_t i = 1; i + 1 < received.size(); ++i) x ^= static_cast<std::uint8_t>(received[i]);
    if (x != static_cast<std::uint8_t>(received.back())) return {};
    const Request r{static_cast<std::uint8_t>(received[1]), static_cast<std::uint8_t>(received[2]),
                    static_cast<std::uint8_t>(received[4]), static_cast<std::uint8_t>(received[5]),
                    received.substr(6, length - 2u)};
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(r.address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    // Logged before the nozzle and the data size are checked, so a test also sees requests that
    // get no answer.
    p.requests.push_back(r);
    const int n = r.nozzle;
    if (n < 1 || n > m.NozzleCount()) return {};
    switch (r.command) {
    case 0x9F: {
        // The step comes before the fields are filled, so the volume and status of one answer
        // belong together. A read for any valid nozzle of the dispenser moves the flow.
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        std::string fields(26, '\0');
        const bool own = m.ActiveNozzle() == n && (m.GetPhase() == TDispenserModel::Phase::Filling ||
                                                    m.GetPhase() == TDispenserModel::Phase::Suspended ||
                                                    m.GetPhase() == TDispenserModel::Phase::Completed);
        PutLe(fields, 0, own ? static_cast<std::uint32_t>(m.Volume()) : 0, 4);
        PutLe(fields, 4, own ? static_cast<std::uint64_t>(m.Amount()) : 0, 4);
        PutLe(fields, 18, p.param, 3);
        fields[24] = static_cast<char>(StatusOf(p, n));
        fields[25] = static_cast<char>(m.Lifted() == n ? 0x08 : 0);
        return Reply(r, fields);
    }
    case 0x9B: {
        std::string fields(4, '\0');
        PutLe(fields, 0, static_cast<std::uint64_t>(m.Totaliser(n)), 4);
        return Reply(r, fields);
    }
    case 0x9A:
        if (r.data.size() != 6) return {};
        // Three parameter bytes come first, then the price: 88 13 00 is 5000, that is 50.00. The
        // parameter is kept only in the request log.
        p.prices[static_cast<size_t>(n - 1)] = static_cast<std::int64_t>(Le(r.data, 3, 3));
        m.SetPrices(p.prices);
        return Reply(r, {});
    case 0x93:
    case 0x94:
        if (r.data.size() != (r.command == 0x93 ? 4u : 5u)) return {};
        if (m.GetPhase() != TDispenserModel::Phase::Idle && m.GetPhase() != TDispenserModel::Phase::NotProgrammed) return Reply(r, {});
        p.doseNozzle = n;
        p.started = false;
        p.doseByMoney = r.command == 0x94;
        // Only a volume dose can equal the four FF bytes, since money data has five.
        p.dose = r.data == std::string(4, '\xFF') ? kFullTankMl : static_cast<std::int64_t>(Le(r.data, 0, r.data.size()));
        return Reply(r, {});
    case 0x97:
        // The command is acknowledged either way, but with the nozzle already up the dose goes on
        // waiting and the status stays 4.
        if (p.doseNozzle == n && !p.started && m.Lifted() != n) {
            p.started = true;
            m.Authorise(p.doseByMoney, p.dose, {n});
        }
        return Reply(r, {});
    case 0x96:
        m.Stop();
        // A waiting dose is dropped and its nozzle goes back to 1; a started one keeps its nozzle
        // until the reset.
        if (!p.started) p.doseNozzle = 0;
        return Reply(r, {});
    case 0x98:
        // The driver may reset every nozzle of a side, so a reset for a nozzle without a dose or
        // fuelling leaves the others alone.
        if (m.ActiveNozzle() == n || p.doseNozzle == n) {
            m.Reset();
            p.doseNozzle = 0;
            p.started = false;
        }
        return Reply(r, {});
    default: return {};
    }
}

}  // namespace pumps::shtrih
