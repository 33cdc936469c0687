// The simulated Tokheim bus; see the header.
#include "devices/pumps/drivers/tokheim/simulator/tokheim_simulator.h"

#include "core/base/time/monotime.h"

namespace pumps::tokheim {

namespace {

using pumps::testing::TDispenserModel;

// Keeps the two lowest decimal digits, one per nibble: 37 becomes 0x37 and 148 becomes 0x48.
std::uint8_t ToBcd(int v)
{
    return static_cast<std::uint8_t>((v % 10) | ((v / 10 % 10) << 4));
}

// count BCD bytes of value, least significant first.
std::string BcdLow(std::int64_t value, int count)
{
    std::string out;
    // Each round takes two decimal digits: 4850 in two bytes gives 50 48. Digits beyond count
    // bytes are dropped, and a short value is filled up with zero bytes.
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>(ToBcd(static_cast<int>(value % 100)));
        value /= 100;
    }
    return out;
}

std::int64_t FromBcdLow(const std::string& bytes)
{
    std::int64_t v = 0;
    // Starts at the last byte, the most significant: 50 48 gives 48, then 48 * 100 + 50 = 4850.
    // The decrement inside the condition ends the loop before the unsigned index can wrap, and an
    // empty string gives 0.
    for (size_t i = bytes.size(); i-- > 0;) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        v = v * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return v;
}

// Doubles the length: 0x33 goes out as 33 CC, the form Answer demands of requests.
std::string WithComplements(const std::string& plain)
{
    std::string out;
    for (char c : plain) {
        out += c;
        out += static_cast<char>(~static_cast<std::uint8_t>(c));
    }
    return out;
}

}  // namespace

TTokheimSimulator::TTokheimSimulator(std::vector<int> addresses)
    : line_(*this, pumps::testing::LineSettings{9600, 8, os::SerialParity::None},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    // Indexing creates the entry with its default model. This is the only place that adds
    // addresses; later calls use at() or find(), so the map keeps its shape once the line runs.
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TTokheimSimulator::~TTokheimSimulator()
{
    // line_ holds this object as its device, and Answer uses lock_ and pumps_, so the line is
    // stopped before any member is destroyed.
    line_.Stop();
}

void TTokheimSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    // at() throws std::out_of_range for an address not given to the constructor; the other
    // scripting calls behave alike.
    pumps_.at(address).model.Lift(nozzle);
}

void TTokheimSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Hang();
}

void TTokheimSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetFlow(mlPerPoll);
}

void TTokheimSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetEndAt(ml);
}

void TTokheimSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetTotaliser(nozzle, ml);
}

void TTokheimSimulator::Restart(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // Flow, end point and totalisers scripted into the old model go with it, while the recorded
    // requests, the last preset and the mute flag stay in Pump.
    pumps_.at(address).model = TDispenserModel(4);
}

void TTokheimSimulator::CutTotals(int count)
{
    std::lock_guard<std::mutex> l(lock_);
    // Counted in plain bytes before the complements are added, so 10 leaves 20 bytes on the line.
    // A count not below the answer's length changes nothing.
    cutTotals_ = count;
}

void TTokheimSimulator::SetMuteInit(int address, bool mute)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).muteInit = mute;
}

std::vector<int> TTokheimSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).commands;
}

std::string TTokheimSimulator::LastPreset(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).lastPreset;
}

std::string TTokheimSimulator::LastPrices(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).lastPrices;
}

void TTokheimSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    // Only the request lists are emptied; the last preset and the last prices remain readable.
    for (auto& [a, p] : pumps_) p.commands.clear();
}

TDispenserModel TTokheimSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // A copy taken under the lock: a consistent snapshot, and changes to it do not reach the
    // simulated dispenser.
    return pumps_.at(address).model;
}

void TTokheimSimulator::SetPremier(bool on)
{
    std::lock_guard<std::mutex> l(lock_);
    premier_ = on;
}

// Reads the model without locking, because Answer calls it with lock_ held and std::mutex must not
// be locked twice by one thread.
std::uint8_t TTokheimSimulator::StatusOf(const Pump& p) const
{
    const TDispenserModel& m = p.model;
    // Comes before both modes, so a lifted nozzle does not show until the prices are loaded.
    if (m.GetPhase() == TDispenserModel::Phase::NotProgrammed) return 0x2F;
    if (premier_) {
        const bool up = m.Lifted() > 0;
        switch (m.GetPhase()) {
        case TDispenserModel::Phase::Authorised: return up ? 0xA1 : 0x24;
        case TDispenserModel::Phase::Filling: return 0xD0;
        case TDispenserModel::Phase::Suspended: return 0x98;
        case TDispenserModel::Phase::Completed: return up ? 0x9C : 0x20;
        default: return up ? 0xA0 : 0x20;
        }
    }
    // The bits add up: a lifted nozzle while filling gives 0x80 | 0x50 = 0xD0, and an ended
    // delivery gives 0x88 until the hang-up turns it into 0x08.
    std::uint8_t s = m.Lifted() > 0 ? 0x80 : 0x00;
    switch (m.GetPhase()) {
    case TDispenserModel::Phase::Authorised: s |= 0x10; break;
    case TDispenserModel::Phase::Filling: s |= 0x50; break;
    case TDispenserModel::Phase::Suspended: s |= 0x18; break;
    case TDispenserModel::Phase::Completed: s |= 0x08; break;
    default: break;
    }
    return s;
}

std::string TTokheimSimulator::Answer(const std::string& received)
{
    // The shortest request is two pairs, head and command; this also makes plain[1] and substr(2)
    // below valid.
    if (received.size() < 4 || received.size() % 2 != 0) return {};
    std::string plain;
    for (size_t i = 0; i < received.size(); i += 2) {
        // ~ works on int, so both sides are cut back to 8 bits before comparing: A0 must be
        // followed by 5F. One bad pair discards the whole request.
        if (static_cast<std::uint8_t>(~static_cast<std::uint8_t>(received[i])) != static_cast<std::uint8_t>(received[i + 1])) return {};
        plain += received[i];
    }
    const auto head = static_cast<std::uint8_t>(plain[0]);
    const int nibble = head >> 4;
    // The low nibble counts from zero: head F1 means nibble F and address 2.
    const int address = (head & 0x0F) + 1;
    const int command = static_cast<std::uint8_t>(plain[1]);
    const std::string data = plain.substr(2);
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    if (m.GetPhase() == TDispenserModel::Phase::Off) return {};
    // Recorded before the command is examined, so requests that then get no answer are counted
    // too. F1 A2 is stored as 0xFA2.
    p.commands.push_back((nibble << 8) | command);
    // Taken before the command acts, so an acknowledgement shows the phase the request found: a
    // release that resets an ended delivery still answers 0x08.
    const std::string ack(1, static_cast<char>(StatusOf(p)));
    if (nibble == 0xC) {
        switch (command) {
        case 0xA1: return WithComplements(std::string(1, static_cast<char>(m.Lifted())));
        case 0xA2:
            // The release after the hang-up closes the ended delivery.
            if (m.Lifted() == 0 && m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
            return WithComplements(ack);
        case 0xA3: {
            if (data.size() != 16 && data.size() != 20) return {};
            p.lastPrices = data;
            std::vector<std::int64_t> prices;
            for (size_t i = 0; i < 16; i += 4) {
                const std::string high(data.substr(i, 2));
                // These prices come high byte first, so the pair is swapped for FromBcdLow: 48 50
                // gives 4850. The other two bytes of each four-byte field are ignored.
                prices.push_back(FromBcdLow(std::string{high[1], high[0]}));
            }
            m.SetPrices(prices);
            return WithComplements(ack);
        }
        default: return {};
        }
    }
    if (nibble != 0xF) return {};
    switch (command) {
    case 0xA0:
        if (p.muteInit) return {};
        return WithComplements(std::string(1, static_cast<char>(0x30 + address)));
    case 0xA2:
        // The flow runs with the clock, not with the reads: controllers of
        // one address each read the status every poll.
        if (const std::int64_t now = core::monotime::TickCount(); now != p.lastStep) {
            m.Step();
            p.lastStep = now;
        }
        return WithComplements(ack);
    case 0xA1: {
        // In this mode the volume read moves the flow as well. It shares lastStep with the status
        // request, so both within one tick make a single step.
        if (premier_) {
            if (const std::int64_t now = core::monotime::TickCount(); now != p.lastStep) {
                m.Step();
                p.lastStep = now;
            }
        }
        const int nozzle = m.ActiveNozzle() > 0 ? m.ActiveNozzle() : 1;
        // Price, money and volume take 2 + 3 + 3 bytes and the status one more, 18 bytes once
        // paired. Volume is in 10 ml units: 12340 ml is 1234, sent as 34 12 00.
        std::string a = BcdLow(m.Price(nozzle), 2) + BcdLow(m.Amount(), 3) + BcdLow(m.Volume() / 10, 3);
        a += static_cast<char>(StatusOf(p));
        return WithComplements(a);
    }
    case 0xA3: m.Stop(); return WithComplements(ack);
    case 0xA4: m.Resume(); return WithComplements(ack);
    case 0xA5: {
        if (data.size() != 9) return {};
        p.lastPreset = data;
        // Byte 0 and the price in bytes 1 and 2 are not evaluated. Money is bytes 3 to 5 and
        // volume bytes 6 to 8 in 10 ml units, so 00 05 00 means 5000 ml.
        const std::int64_t money = FromBcdLow(data.substr(3, 3));
        const std::int64_t volume = FromBcdLow(data.substr(6, 3)) * 10;
        const TDispenserModel::Phase phase = m.GetPhase();
        // In any other phase the preset is still recorded and answered, but the model is left as
        // it is.
        if (phase == TDispenserModel::Phase::Idle || phase == TDispenserModel::Phase::Completed) {
            // The newer dispensers get both fields: the volume limits
            // unless it is absent.
            if (volume > 0 || money == 0) m.Authorise(false, volume, {});
            else m.Authorise(true, money, {});
        }
        // Built anew instead of using ack, so that the answer shows the phase after the preset.
        return WithComplements(std::string(1, static_cast<char>(StatusOf(p))));
    }
    case 0xAE: return WithComplements(ack);
    case 0xA6: {
        if (data.size() != 8) return {};
        const std::int64_t price = FromBcdLow(data.substr(0, 2));
        m.SetPrices({price, price, price, price});
        return WithComplements(ack);
    }
    case 0xA9: {
        // Without data the answer is kind 3 for nozzle 1. Otherwise bit 0 selects kind 1 or 2 and
        // bits 1 to 3 hold the nozzle less one: 0x03 is kind 2, nozzle 2.
        const int kind = data.empty() ? 3 : (static_cast<std::uint8_t>(data[0]) & 0x01) + 1;
        const int nozzle = data.empty() ? 1 : ((static_cast<std::uint8_t>(data[0]) & 0x0F) >> 1) + 1;
        std::string a = BcdLow(m.Totaliser(nozzle), kind == 3 ? 4 : 5);
        // Zero bytes fill the answer up to its fixed length after the 4 or 5 digit bytes.
        a.resize(kind == 3 ? 17 : 11, '\0');
        if (cutTotals_ >= 0 && cutTotals_ < static_cast<int>(a.size())) a.resize(static_cast<size_t>(cutTotals_));
        return WithComplements(a);
    }
    default: return {};
    }
}

std::string TTokheimSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // Byte 1 is the complement of the first byte, so flipping a bit there breaks the first pair.
    // Other faults halve the answer; 18 bytes become 9, which also splits a pair.
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 1) out[1] = static_cast<char>(out[1] ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::tokheim
