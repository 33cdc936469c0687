// The simulated Logitron dispensers; see the header.
#include "devices/pumps/drivers/logitron/simulator/logitron_simulator.h"

#include <cstdio>

namespace pumps::logitron {

namespace {

using pumps::testing::TDispenserModel;

// Plays the dispenser's side of the line for tests. Answer checks a received frame, finds its pump
// by address and passes the text to Command, which drives that pump's model and builds the reply
// with Record or Bare. Test calls such as Lift and SetManual change the same pumps from other
// threads, so each public call that touches them takes lock_. The private helpers run with the
// lock already held and must not call the locking methods, as the mutex is not recursive.
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEot = 0x04;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;

// Five digits of a value, least significant first.
std::string Reversed(std::int64_t value)
{
    // 12345 becomes "54321". Digits above the fifth are dropped, so 123456 gives "65432".
    std::string out;
    for (int i = 0; i < 5; ++i) {
        out += static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out;
}

// Fails on a short string or a non-digit; out may then hold a partial value, so use it only after
// true.
bool Digits(const std::string& s, size_t from, size_t count, std::int64_t& out)
{
    if (s.size() < from + count) return false;
    out = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

TLogitronSimulator::TLogitronSimulator(std::vector<int> addresses)
    : TModelSimulator(pumps::testing::LineSettings{4800, 7, os::SerialParity::Odd, os::SerialStopBits::One})
{
    // Indexing the map creates each pump with its defaults. This is done before the line starts,
    // so the first frame already finds its address.
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TLogitronSimulator::~TLogitronSimulator()
{
    // Stopped here because the pumps and the mutex are destroyed before the base class, and the
    // line must not call Answer after that.
    line_.Stop();
}

void TLogitronSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    Pump& p = pumps_[address];
    p.model.Lift(nozzle);
    // Without parameter 02 a lift is not announced by an "A" record and shows only in the status
    // flags.
    p.liftToReport = p.parameter02 >= 0;
    if (p.manual && p.model.GetPhase() != TDispenserModel::Phase::Filling) {
        if (p.model.GetPhase() == TDispenserModel::Phase::Completed) p.model.Reset();
        // Cleared for the new delivery, or its "M" record would never be given to "P".
        p.endReported = false;
        // A dispenser that was never given a price still delivers by hand.
        if (p.model.GetPhase() == TDispenserModel::Phase::NotProgrammed) p.model.SetPrices({0, 0, 0, 0});
        p.model.Authorise(false, 999990, {nozzle});
    }
}

void TLogitronSimulator::SetManual(int address, bool manual)
{
    std::lock_guard<std::mutex> l(lock_);
    // An address not given to the constructor gets a new pump here, which then answers on the
    // line. Answer uses find, so a frame alone never adds one.
    pumps_[address].manual = manual;
}

void TLogitronSimulator::SetPumaRecords(int address, bool on)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_[address].puma = on;
}

void TLogitronSimulator::SetParameter02(int address, int value)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_[address].parameter02 = value;
}

void TLogitronSimulator::SetAckStatus(int address, bool on)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_[address].ackStatus = on;
}

std::vector<std::string> TLogitronSimulator::Texts(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_[address].texts;
}

std::vector<int> TLogitronSimulator::Counters(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_[address].counters;
}

int TLogitronSimulator::Acks() const
{
    std::lock_guard<std::mutex> l(lock_);
    return acks_;
}

void TLogitronSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) {
        p.texts.clear();
        p.counters.clear();
    }
    acks_ = 0;
}

std::string TLogitronSimulator::Record(const std::string& text) const
{
    std::string frame;
    frame += kStx;
    frame += '1';
    frame += text;
    frame += kEtx;
    char x = 0;
    // The check covers STX to ETX. For "C" it is 02 ^ 31 ^ 43 ^ 03 = 73 in hex.
    for (char c : frame) x = static_cast<char>(x ^ c);
    return frame + x;
}

std::string TLogitronSimulator::Current(Pump& p) const
{
    const auto phase = p.model.GetPhase();
    if (phase == TDispenserModel::Phase::Completed) {
        // For 12340 ml the records are "M04321" by hand, "F04321" with Puma records and "F043210"
        // without; a running delivery gives "D043210".
        if (p.manual) return "M" + Reversed(p.model.Volume());
        return p.puma ? "F" + Reversed(p.model.Volume()) : "F0" + Reversed(p.model.Volume() / 10);
    }
    return "D0" + Reversed(p.model.Volume() / 10);
}

std::string TLogitronSimulator::Command(Pump& p, const std::string& text)
{
    TDispenserModel& m = p.model;
    const auto phase = m.GetPhase();
    if (text == "v") return Record("v1.07");
    if (text == "S1") {
        if (p.ackStatus) return Bare(kAck);
        // The flags travel as one character: 0x40 alone is '@', and a lifted nozzle with a running
        // delivery makes 0x43, 'C'. Such an automatic pump answers "S10FC".
        int flags = 0x40;
        if (m.Lifted() != 0) flags |= 0x01;
        if (phase == TDispenserModel::Phase::Filling) flags |= 0x02;
        return Record(std::string("S") + (p.parameter02 >= 0 ? '2' : '1') + '0' + (p.manual ? 'G' : 'F') + static_cast<char>(flags));
    }
    if (text == "H0") {
        // A finished delivery is closed only with the nozzle back in place, but the answer is ACK
        // either way.
        if (phase == TDispenserModel::Phase::Completed && m.Lifted() == 0) m.Reset();
        return Bare(kAck);
    }
    if (text == "I") return Record("I01234");
    if (text == "C") return Record(Current(p));
    if (text == "r02") {
        char value[8];
        std::snprintf(value, sizeof value, "%02d", p.parameter02 < 0 ? 0 : p.parameter02 % 100);
        return Record(std::string("r002") + value);
    }
    if (text == "P") {
        // The lift goes ahead of delivery news and is told once.
        if (p.liftToReport) {
            p.liftToReport = false;
            return Record("A");
        }
        if (phase == TDispenserModel::Phase::Filling) {
            // The first "P" of a delivery gives news and the next gives "C", which leaves the
            // driver room for its other questions.
            p.newsGiven = !p.newsGiven;
            if (!p.newsGiven) return Record("C");
            m.Step();
            if (m.GetPhase() == TDispenserModel::Phase::Filling) return Record(Current(p));
        }
        // The phase is read again because Step may just have finished the delivery; the end record
        // then goes out in the same answer. After that only "C" repeats it.
        if (m.GetPhase() == TDispenserModel::Phase::Completed && !p.endReported) {
            p.endReported = true;
            return Record(Current(p));
        }
        return Record("C");
    }
    if (text == "V1") {
        char digits[24];  // room for any long long
        // 1234567 on the totaliser gives "T0000001234".
        std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(m.Totaliser(1) / 1000));
        return Record(std::string("T00") + digits);
    }
    if (text == "T") {
        if (phase == TDispenserModel::Phase::Filling || phase == TDispenserModel::Phase::Suspended) {
            m.Stop();
        } else if (phase == TDispenserModel::Phase::Authorised) {
            m.Stop();
            m.Reset();
        }
        return Bare(kAck);
    }
    // "O0", decimals, amount (6), price (4 or more), kind, product, "@".
    std::int64_t amount = 0;
    std::int64_t price = 0;
    std::int64_t product = 0;
    // In "O02045500455002@" the amount is 045500, the price 4550 and the product 2. A longer text
    // widens the price; the minimum of 16 keeps it at four digits or more.
    if (text.size() >= 16 && text[0] == 'O' && text.back() == '@' && Digits(text, 3, 6, amount) &&
        Digits(text, 9, text.size() - 12, price) && Digits(text, text.size() - 2, 1, product)) {
        if (p.manual || product < 1 || product > 4) return Bare(kNak);
        // An order repeated during a delivery is acknowledged but changes nothing.
        if (phase == TDispenserModel::Phase::Filling || phase == TDispenserModel::Phase::Suspended) return Bare(kAck);
        if (phase == TDispenserModel::Phase::Completed) m.Reset();
        std::vector<std::int64_t> prices;
        // SetPrices takes all four, so the other nozzles are given their present prices again.
        for (int n = 1; n <= 4; ++n) prices.push_back(n == product ? price : m.Price(n));
        m.SetPrices(prices);
        p.endReported = false;
        m.Authorise(true, amount, {static_cast<int>(product)});
        return Bare(kAck);
    }
    return Bare(kNak);
}

std::string TLogitronSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    size_t at = 0;
    // The driver's ACK for the previous record may arrive joined to the next request, so leading
    // ones are counted and removed.
    while (at < received.size() && received[at] == kAck) {
        ++acks_;
        ++at;
    }
    const std::string frame = received.substr(at);
    // EOT, two address digits, STX, the counter, text, ETX, check.
    if (frame.size() < 7 || frame[0] != kEot || frame[3] != kStx || frame[frame.size() - 2] != kEtx) return {};
    char x = 0;
    // Unlike in Record, the sum starts after the first byte: EOT is left out.
    for (size_t i = 1; i + 1 < frame.size(); ++i) x = static_cast<char>(x ^ frame[i]);
    if (x != frame.back()) return {};
    // Address 1 is sent as "00". With the first digit fixed at '0', addresses 1 to 10 can be
    // reached.
    const int address = frame[2] - '0' + 1;
    auto it = pumps_.find(address);
    if (it == pumps_.end() || frame[1] != '0') return {};
    Pump& p = it->second;
    const std::string text = frame.substr(5, frame.size() - 7);
    // Noted before the command runs, so refused orders are listed too.
    p.texts.push_back(text);
    p.counters.push_back(frame[4] - '0');
    return Command(p, text);
}

std::string TLogitronSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // A bare ACK or NAK has no check byte to spoil; like the other faults it is cut to half its
    // length, which for one byte is silence.
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 1) out.back() = static_cast<char>(out.back() ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::logitron
