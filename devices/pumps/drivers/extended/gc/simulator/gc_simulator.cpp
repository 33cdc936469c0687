// The simulated GC units; see the header.
#include "devices/pumps/drivers/extended/gc/simulator/gc_simulator.h"

namespace pumps::gc {

namespace {

using pumps::testing::TDispenserModel;

// Plays the units' side of the line: Answer checks a received packet, records it, turns a nozzle 2
// command back into its nozzle 1 form and applies it to the dispenser model of that address. An
// empty string means that the unit stays silent. The scripting calls change the same units under
// the same lock, so a test can alter a unit between two requests. Corrupt then damages a ready
// answer in the way a fault asks for.
std::uint8_t Xor(const std::string& bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return x;
}

void Le(std::vector<std::uint8_t>& out, std::uint32_t v, int count)
{
    for (int i = 0; i < count; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

int PriceDigits(int d)
{
    return d == 1 ? 1 : (d == 2 || d == 4) ? 2 : d == 3 ? 3 : 0;
}

int AmountDigits(int d)
{
    return d == 2 ? 1 : (d == 3 || d == 4) ? 2 : 0;
}

}  // namespace

TGcSimulator::TGcSimulator(std::vector<int> addresses, pumps::testing::LineSettings settings)
    : TModelSimulator(settings)
{
    // Indexing creates the unit with its defaults, and a repeated address yields just one. The map
    // is filled before the line starts; later calls only look units up.
    for (int a : addresses) units_[a];
    line_.Start();
}

TGcSimulator::~TGcSimulator()
{
    // The destructor body runs before the members are destroyed, so the line is stopped while
    // units_, which Answer uses, still exists.
    line_.Stop();
}

void TGcSimulator::SetDecimalPoint(int address, int d)
{
    // An address not given to the constructor makes at() throw std::out_of_range.
    std::lock_guard<std::mutex> l(lock_);
    units_.at(address).decimalPoint = d;
}

void TGcSimulator::RaiseError(int address, int code, bool restarted)
{
    std::lock_guard<std::mutex> l(lock_);
    Unit& u = units_.at(address);
    u.error = code;
    u.restarted = restarted;
    // An error ends a fuelling.
    u.model.Stop();
}

void TGcSimulator::StartUnordered(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    Unit& u = units_.at(address);
    u.model.Authorise(false, 999990, {nozzle});
    u.model.Lift(nozzle);
    // Without this mark the status read would not report the completed fuelling as 4.
    u.open = true;
}

std::vector<std::vector<std::uint8_t>> TGcSimulator::Requests(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return units_.at(address).requests;
}

void TGcSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, u] : units_) u.requests.clear();
}

std::string TGcSimulator::Packet(int address, const std::vector<std::uint8_t>& data) const
{
    std::string out;
    out += '\xAA';
    out += static_cast<char>(address);
    out += static_cast<char>(data.size() + 1);
    for (std::uint8_t b : data) out += static_cast<char>(b);
    out += static_cast<char>(Xor(out));
    return out;
}

std::string TGcSimulator::Answer(const std::string& received)
{
    // Five bytes are the shortest request: STX, ID, LEN, command and LRC. This guarantees that
    // request[0] exists further down.
    if (received.size() < 5 || static_cast<std::uint8_t>(received[0]) != 0xAA) return {};
    const size_t len = static_cast<std::uint8_t>(received[2]);
    if (received.size() != 3 + len || Xor(received.substr(0, received.size() - 1)) != static_cast<std::uint8_t>(received.back()))
        return {};
    const int address = static_cast<std::uint8_t>(received[1]);
    std::lock_guard<std::mutex> l(lock_);
    auto it = units_.find(address);
    if (it == units_.end()) return {};
    Unit& u = it->second;
    TDispenserModel& m = u.model;
    std::vector<std::uint8_t> request(received.begin() + 3, received.end() - 1);
    for (auto& b : request) b = static_cast<std::uint8_t>(b);
    // Stored before the nozzle 2 shift is undone, so Requests shows the command as it was sent,
    // such as 0xC2 and not 0x82.
    u.requests.push_back(request);
    std::uint8_t command = request[0];
    int nozzle = 1;
    const bool shifted = command == 0x41 || command == 0x44 || command == 0x4B || (command >= 0xC1 && command <= 0xC9) || command == 0xCB;
    if (shifted) {
        command = static_cast<std::uint8_t>(command - 0x40);
        nozzle = 2;
    }
    const std::vector<std::uint8_t> ack{0x60};
    // The model has one active nozzle at a time. A request for the other one sees no fuelling and
    // reads a volume of 0.
    const bool active = m.ActiveNozzle() == nozzle;
    std::vector<std::uint8_t> out;
    switch (command) {
    case 0x82: {
        // The step comes before the phase is looked at, so the answer already shows where this
        // step led.
        if (m.GetPhase() == TDispenserModel::Phase::Filling && active) m.Step();
        std::uint8_t s = 2;
        // A raised error hides every other status, for both nozzles.
        if (u.error != 0) return Packet(address, {6});
        // A suspended flow still counts as fuelling. Once the fuelling is closed, a completed
        // phase no longer gives 4, and the status falls back to 8 with the nozzle up or 2 with it
        // hung.
        if (active && (m.GetPhase() == TDispenserModel::Phase::Filling || m.GetPhase() == TDispenserModel::Phase::Suspended)) s = 3;
        else if (active && u.open && m.GetPhase() == TDispenserModel::Phase::Completed) s = 4;
        else if (m.Lifted() == nozzle) s = 8;
        return Packet(address, {s});
    }
    case 0x81: {
        const bool authorised = (m.GetPhase() == TDispenserModel::Phase::Authorised) ||
                                (active && m.GetPhase() == TDispenserModel::Phase::Filling);
        return Packet(address, {static_cast<std::uint8_t>(authorised ? 1 : 0)});
    }
    // The model counts millilitres and the wire carries tens of them: 2020 ml is sent as 202.
    case 0x83: Le(out, active ? static_cast<std::uint32_t>(m.Volume() / 10) : 0, 4); return Packet(address, out);
    case 0x87: Le(out, static_cast<std::uint32_t>(m.Totaliser(nozzle) / 10), 4); return Packet(address, out);
    case 0x8A: {
        // Both values are copied first, because this read clears them in the unit.
        const int code = u.error;
        const bool restarted = u.restarted;
        u.error = 0;
        u.restarted = false;
        return Packet(address, {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(restarted ? 8 : 0)});
    }
    case 0x8C: return Packet(address, {static_cast<std::uint8_t>(u.decimalPoint)});
    case 0x8D: Le(out, 291, 2); return Packet(address, out);
    case 0x04: {
        if (request.size() != 3) return {};
        // Low byte first: 0x88 0x13 is 5000. Only this nozzle's entry changes, and SetPrices gets
        // the whole list, so the other price is kept.
        u.prices[static_cast<size_t>(nozzle - 1)] = request[1] | request[2] << 8;
        m.SetPrices(u.prices);
        return Packet(address, ack);
    }
    case 0x01: {
        if (request.size() < 2) return {};
        switch (request[1]) {
        case 0: m.Stop(); break;
        case 1:
            m.Authorise(false, 9999990, {nozzle});
            u.open = true;
            break;
        case 2:
            u.open = false;
            m.Reset();
            break;
        case 3: {
            if (request.size() != 6) return {};
            // The top byte is widened to 64 bits before its shift; as an int, a value from 0x80 up
            // would reach the sign bit.
            std::int64_t amount = request[2] | request[3] << 8 | request[4] << 16 | std::int64_t(request[5]) << 24;
            // Brings the amount to the decimals of the price. With D = 2 an amount of 1000 becomes
            // 10000, which at a price of 5000 is 2 litres.
            for (int k = AmountDigits(u.decimalPoint); k < PriceDigits(u.decimalPoint); ++k) amount *= 10;
            for (int k = PriceDigits(u.decimalPoint); k < AmountDigits(u.decimalPoint); ++k) amount /= 10;
            m.Authorise(true, amount, {nozzle});
            u.open = true;
            break;
        }
        // An unknown authorisation type is refused with a NAK, whereas a wrong parameter count
        // above gets no answer.
        default: return Packet(address, {0x15});
        }
        return Packet(address, ack);
    }
    default: return Packet(address, {0x15});
    }
}

std::string TGcSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && !out.empty()) out.back() = static_cast<char>(out.back() ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 2) {
        out[1] = static_cast<char>(out[1] + 1);
        // XOR takes the old ID out of the check byte and puts the new one in, so the LRC stays
        // valid and the address is the only fault.
        out.back() = static_cast<char>(out.back() ^ answer[1] ^ out[1]);
    } else {
        // Other faults cut the answer in half: a five-byte ACK packet keeps its first two bytes.
        // An empty answer stays empty.
        out.resize(out.size() / 2);
    }
    return out;
}

}  // namespace pumps::gc
