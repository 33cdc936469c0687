// The simulated Iskra line; see the header.
#include "devices/pumps/drivers/iskra/simulator/iskra_simulator.h"

#include <algorithm>
#include <cstdio>

#include "core/base/time/monotime.h"

namespace pumps::iskra {

namespace {

using pumps::testing::TDispenserModel;

// Plays the dispenser end of the line: Answer takes a request, drives the model kept for its
// address and returns a 23-byte frame, or an empty string where the dispenser stays silent. It
// checks the framing, applies the command, then picks the state, the code and the twelve P and V
// digits, which Frame joins with the check byte. The calls a test makes from outside reach the
// same pumps_ map, so they and Answer hold lock_ around it. Corrupt works on a finished answer and
// touches no pump.
std::int64_t Digits(const std::string& s, size_t offset, size_t count)
{
    std::int64_t v = 0;
    for (size_t i = offset; i < offset + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::string Fixed(const char* format, long long v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace

// The map is filled before the line starts, so the first request already finds its address. No
// address is added later: the accessors use at(), which throws std::out_of_range for one not
// listed here.
TIskraSimulator::TIskraSimulator(std::vector<int> addresses, Kind kind)
    : kind_(kind),
      line_(*this, pumps::testing::LineSettings{9600, 8, os::SerialParity::None}, pumps::testing::TLineFarEnd::Framing::Silence)
{
    for (int a : addresses) pumps_[a];
    line_.Start();
}

// The line calls back into this object through the reference it got at construction, so it is
// stopped while the pumps still exist.
TIskraSimulator::~TIskraSimulator()
{
    line_.Stop();
}

void TIskraSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Lift(nozzle);
}

void TIskraSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Hang();
}

void TIskraSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetFlow(mlPerPoll);
}

void TIskraSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetEndAt(ml);
}

void TIskraSimulator::SetTotaliser(int address, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetTotaliser(1, ml);
}

// The code waits in the pump until a '4' or 'T' answer carries it once; a '7' drops it. УЗСГ
// answers do not carry it, as their code is built from the totals and the pending price.
void TIskraSimulator::RaiseError(int address, int code)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).error = code;
}

void TIskraSimulator::SetAnswerAddress(int address, int answerAs)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).answerAs = answerAs;
}

void TIskraSimulator::RefuseNext(int address, int count)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).refuse = count;
}

void TIskraSimulator::SetIgnorePrice(int address, bool ignore)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).ignorePrice = ignore;
}

void TIskraSimulator::SetDivisor(int divisor)
{
    std::lock_guard<std::mutex> l(lock_);
    // Answer divides volumes by this value, so zero and negative input become 1.
    divisor_ = std::max(1, divisor);
}

// V goes out as given, neither divided nor counted down. The model keeps running behind the forced
// state and shows again after a call with a negative state.
void TIskraSimulator::ForceState(int address, int state, std::int64_t v)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).forcedState = state;
    pumps_.at(address).forcedV = v;
}

std::string TIskraSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).commands;
}

std::vector<std::string> TIskraSimulator::Orders(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).orders;
}

void TIskraSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) {
        p.commands.clear();
        p.orders.clear();
    }
}

TDispenserModel TIskraSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).model;
}

int TIskraSimulator::StateOf(const Pump& p) const
{
    if (p.forcedState >= 0) return p.forcedState;
    switch (p.model.GetPhase()) {
    case TDispenserModel::Phase::Authorised: return 1;
    case TDispenserModel::Phase::Filling: return 3;
    case TDispenserModel::Phase::Suspended: return 7;
    case TDispenserModel::Phase::Completed: return kind_ == Kind::Sapsan ? 1 : 4;
    default: return 5;
    }
}

// The frame is 23 bytes long only if pv has twelve characters and code has two.
std::string TIskraSimulator::Frame(int address, char command, const std::string& pv, const std::string& code, int state) const
{
    std::string f;
    f += '\x01';
    f += Fixed("%02X", address & 0xFF);
    f += command;
    f += '\x02';
    f += pv;
    f += code;
    f += '0';
    f += Fixed("%X", state & 0x0F);
    f += '\x03';
    std::uint8_t x = 0;
    // The XOR covers bytes 1 to 21: the leading 0x01 stays out, the closing 0x03 counts.
    for (size_t i = 1; i < f.size(); ++i) x ^= static_cast<std::uint8_t>(f[i]);
    f += static_cast<char>(x);
    return f;
}

std::string TIskraSimulator::Answer(const std::string& received)
{
    // A request the driver sends without waiting for an answer may reach
    // the far end together with the next one.
    if (received.size() > 23 && received.size() % 23 == 0) {
        // Split before the lock is taken, because lock_ is not recursive and each inner call takes
        // it. A request that gets no answer adds nothing to the joined text.
        std::string answers;
        for (size_t i = 0; i < received.size(); i += 23) answers += Answer(received.substr(i, 23));
        return answers;
    }
    if (received.size() != 23 || received[0] != '\x01' || received[4] != '\x02' || received[21] != '\x03') return {};
    std::uint8_t x = 0;
    for (size_t i = 1; i <= 21; ++i) x ^= static_cast<std::uint8_t>(received[i]);
    if (x != static_cast<std::uint8_t>(received[22])) return {};
    int address = 0;
    if (std::sscanf(received.substr(1, 2).c_str(), "%2X", &address) != 1) return {};
    const char command = received[3];
    const std::int64_t P = Digits(received, 5, 6);
    const std::int64_t V = Digits(received, 11, 6);
    if (P < 0 || V < 0) return {};

    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    if (m.GetPhase() == TDispenserModel::Phase::Off) return {};
    p.commands += command;
    const bool uzsg = kind_ == Kind::Uzsg;
    const bool countsDown = (kind_ == Kind::Iskra || kind_ == Kind::Sapsan) && !p.fillUp;

    switch (command) {
    case '4': case 'T':
        if (const std::int64_t now = core::monotime::TickCount(); now != p.lastStep) {
            m.Step();
            p.lastStep = now;
        }
        break;
    case '1':
        p.orders.push_back(Fixed("1:%lld", P) + Fixed(":%lld", V));
        m.SetPrices({P});
        p.fillUp = false;
        m.Authorise(false, V * divisor_, {});
        break;
    case '9':
        p.orders.push_back(Fixed("9:%lld", P) + Fixed(":%lld", V));
        if (P > 0) m.SetPrices({P});
        // A zero volume orders a fill-up: the model gets 999990 as its limit, and V counts up from
        // then on.
        p.fillUp = V == 0;
        m.Authorise(false, V == 0 ? 999990 : V, {});
        break;
    case '5': break;
    case '6':
        // While a price is pending, '6' completes the price order instead of stopping a delivery:
        // the price reaches the model only here, and the code goes back from "60" to "00".
        if (p.pendingPrice >= 0) {
            m.SetPrices({p.pendingPrice});
            p.pendingPrice = -1;
        } else {
            m.Stop();
        }
        break;
    case '7':
        p.totalsShown = false;
        p.error = 0;
        m.Reset();
        break;
    case '8':
        p.orders.push_back(Fixed("8:%lld", P) + Fixed(":%lld", V));
        // V is the price here and is held until the next '6'. With ignorePrice it is dropped, so
        // the code does not change to "60".
        if (P == 15) {
            // The price order gets no answer.
            if (!p.ignorePrice) p.pendingPrice = V;
            return {};
        }
        if (P == 11) p.totalsShown = true;
        break;
    case '3': break;
    default: return {};
    }

    const int state = StateOf(p);
    std::string code = "00";
    // A refusal goes before the other codes; an error waiting in the pump stays for a later status
    // answer.
    if (p.refuse > 0) {
        --p.refuse;
        code = "03";
    } else if (uzsg) {
        code = p.totalsShown ? ":0" : (p.pendingPrice >= 0 ? "60" : "00");
    } else if (p.error != 0 && (command == '4' || command == 'T')) {
        code = Fixed("%02X", p.error);
        p.error = 0;
    }
    const std::int64_t total = m.Totaliser(1);
    std::string pv;
    // Each branch must yield twelve characters. For a total of 1234560 ml the УЗСГ totals read
    // 000000123456, in units of 10 ml, and the '3' answer reads E0000001E240, the same number in
    // hexadecimal.
    if (uzsg && p.totalsShown) {
        pv = "00" + Fixed("%010lld", total / 10);
    } else if (command == '8' && (P == 18 || P == 19)) {
        // The total is split to fit six digits: 123456000 ml are 123456 litres, so P 18 carries
        // 23456 * 10 = 234560 and P 19 carries 2 * 10 = 20.
        const std::int64_t litres = total / 1000;
        const std::int64_t v = P == 18 ? (litres % 50000) * 10 : (litres / 50000) * 10;
        pv = Fixed("%06lld", P) + Fixed("%06lld", v);
    } else if (command == '3') {
        pv = "E000" + Fixed("%08llX", total / 10);
    } else {
        // With a preset of 10000 ml, 3000 ml delivered and a divisor of 1, a count-down dispenser
        // sends 7000; once suspended it sends the 3000. The floor of zero keeps a minus sign out
        // of the digits when a delivery runs past its preset.
        std::int64_t v = 0;
        if (p.forcedState >= 0) v = p.forcedV;
        else if (state == 5) v = 0;
        else if (countsDown && state != 7) v = std::max<std::int64_t>(0, m.Preset() - m.Volume()) / divisor_;
        else v = m.Volume() / divisor_;
        pv = Fixed("%06lld", m.Price(1) % 1000000) + Fixed("%06lld", v % 1000000);
    }
    return Frame(p.answerAs != 0 ? p.answerAs : address, command, pv, code, state);
}

std::string TIskraSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (out.size() != 23) return out.substr(0, out.size() / 2);
    switch (fault) {
    // XOR with a non-zero value changes the byte, so the check can no longer match.
    case pumps::testing::LineFault::BadCheck: out[22] = static_cast<char>(out[22] ^ 0x5A); break;
    case pumps::testing::LineFault::ForeignAddress: {
        // The check byte is worked out again below, so that the address is the only thing wrong:
        // "01" becomes "02", "09" becomes "08".
        out[2] = out[2] == '9' ? '8' : static_cast<char>(out[2] + 1);
        std::uint8_t x = 0;
        for (size_t i = 1; i <= 21; ++i) x ^= static_cast<std::uint8_t>(out[i]);
        out[22] = static_cast<char>(x);
        break;
    }
    default: out.resize(12); break;
    }
    return out;
}

}  // namespace pumps::iskra
