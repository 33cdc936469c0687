// The simulated Bench dispensers; see the header.
#include "devices/pumps/drivers/bench/simulator/bench_simulator.h"

namespace pumps::bench {

namespace {

using pumps::testing::TDispenserModel;

constexpr char kSyn = 0x16;
constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kCan = 0x18;
const char kChallenge[] = "K7#pQ2zM";

std::string Sum(const std::string& body)
{
    unsigned s = 0;
    for (char c : body) s += static_cast<unsigned char>(c);
    s &= 0xFFFF;
    return std::string{static_cast<char>((s >> 8) & 0x7F), static_cast<char>(s & 0x7F)};
}

std::string Padded(std::int64_t v, size_t width)
{
    std::string s = std::to_string(v < 0 ? 0 : v);
    return s.size() >= width ? s.substr(s.size() - width) : std::string(width - s.size(), '0') + s;
}

// The answer the host must give, as the dispenser computes it.
std::string Expected(int address, bool pdex)
{
    unsigned k = (address + 32) & (pdex ? 0xFFu : 0xFFFFu);
    unsigned v = (k + 1) & 0xFFFF;
    std::string out;
    for (int i = 0; i < 8; ++i) {
        v = (v * static_cast<unsigned char>(kChallenge[i])) & 0xFFFF;
        v &= 0xFF7F;
        if ((v & 0xFF) < 0x20) v += 0x20;
        out += static_cast<char>(v & 0xFF);
        v = ((v >> 8) + k) & 0xFFFF;
    }
    return out;
}

}  // namespace

TBenchSimulator::TBenchSimulator(std::vector<int> addresses, bool pdex, std::uint32_t baud)
    : pdex_(pdex),
      line_(*this, pumps::testing::LineSettings{baud, 7, os::SerialParity::Even, os::SerialStopBits::Two},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    for (int a : addresses) dispensers_[a];
    line_.Start();
}

TBenchSimulator::~TBenchSimulator()
{
    line_.Stop();
}

void TBenchSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.Lift(nozzle);
}

void TBenchSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.Hang();
}

void TBenchSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetFlow(mlPerPoll);
}

void TBenchSimulator::RaiseError(int address, int code)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).error = code;
}

void TBenchSimulator::BreakSums(int address, int count)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).brokenSums = count;
}

std::vector<std::string> TBenchSimulator::Requests(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return dispensers_.at(address).requests;
}

bool TBenchSimulator::Identified(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return dispensers_.at(address).identified;
}

TDispenserModel TBenchSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return dispensers_.at(address).model;
}

int TBenchSimulator::StateOf(const Dispenser& d) const
{
    switch (d.model.GetPhase()) {
    case TDispenserModel::Phase::Filling:
    case TDispenserModel::Phase::Suspended: return 3;
    case TDispenserModel::Phase::Completed: return 4;
    default: break;
    }
    if (!d.open) return 0;
    return d.model.Lifted() != 0 ? 2 : 1;
}

std::string TBenchSimulator::StateMessage(Dispenser& d)
{
    d.reportedState = StateOf(d);
    d.reportedNozzle = d.model.Lifted() != 0 ? d.model.Lifted() : d.model.ActiveNozzle();
    if (d.reportedState < 2 && d.model.Lifted() == 0) d.reportedNozzle = 0;
    return "s00" + std::to_string(d.reportedState) + std::to_string(d.reportedNozzle);
}

std::string TBenchSimulator::DeliveryMessage(Dispenser& d)
{
    d.reportedVolume = d.model.Volume();
    return "d001" + std::string(7, '0') + Padded(d.model.Volume() / 10, 6) + "000";
}

std::string TBenchSimulator::Frame(int address, Dispenser& d, const std::string& text)
{
    std::string body = std::string(1, kStx) + text + kEtx;
    std::string sum = Sum(body);
    if (d.brokenSums > 0) {
        --d.brokenSums;
        sum[1] = static_cast<char>(sum[1] ^ 0x01);
    }
    return std::string{kSyn, kSyn, static_cast<char>(address + 0x20)} + body + sum;
}

std::string TBenchSimulator::Handle(int address, std::uint8_t control, const std::string& text)
{
    Dispenser& d = dispensers_.at(address);
    TDispenserModel& m = d.model;
    const std::string ack{kSyn, kSyn, static_cast<char>(address + 0x20), kAck};
    if (control == kEnq) {
        if (d.outbox.empty()) {
            if (!d.challenged) {
                d.challenged = true;
                d.outbox.push_back(std::string("i") + kChallenge);
            } else if (d.error != 0) {
                d.outbox.push_back("e" + Padded(d.error, 2));
                d.error = 0;
            } else if (StateOf(d) != d.reportedState ||
                       (m.Lifted() != 0 ? m.Lifted() : (StateOf(d) < 2 ? 0 : m.ActiveNozzle())) != d.reportedNozzle) {
                d.outbox.push_back(StateMessage(d));
            } else if (StateOf(d) == 3) {
                m.Step();
                d.outbox.push_back(DeliveryMessage(d));
                if (StateOf(d) != 3) d.outbox.push_back(StateMessage(d));
            } else if (m.Volume() != d.reportedVolume) {
                d.outbox.push_back(DeliveryMessage(d));
            }
        }
        if (d.outbox.empty()) return std::string{kSyn, kSyn, static_cast<char>(address + 0x20), kCan};
        d.last = d.outbox.front();
        d.outbox.pop_front();
        return Frame(address, d, d.last);
    }
    if (control == kNak) return Frame(address, d, d.last);
    if (control != kStx) return {};
    d.requests.push_back(text);
    if (text == "S") {
        d.outbox.push_back(StateMessage(d));
        d.outbox.push_back("e00");
    } else if (text == "D") {
        d.outbox.push_back(DeliveryMessage(d));
    } else if (text.size() == 3 && text[0] == 'X') {
        const int n = text[1] - '0';
        if (n >= 1 && n <= kNozzles) d.outbox.push_back("x" + std::to_string(n) + "1" + Padded(m.Totaliser(n), 12) + "0");
        else d.outbox.push_back("x" + std::to_string(n) + "0" + std::string(13, '0'));
    } else if (text.size() == 9 && text[0] == 'I') {
        d.identified = text.substr(1) == Expected(address, pdex_);
        if (d.identified) {
            d.outbox.push_back(StateMessage(d));
        } else {
            d.challenged = false;
        }
    } else if (text.size() == 14 && text[0] == 'A') {
        const bool byMoney = text[1] == '1';
        const std::int64_t value = std::stoll(text.substr(2, 6));
        const std::int64_t price = std::stoll(text.substr(9, 4));
        const int nozzle = text[13] - '0';
        if (nozzle >= 1 && nozzle <= kNozzles && d.identified) {
            std::vector<std::int64_t> prices;
            for (int n = 1; n <= kNozzles; ++n) prices.push_back(n == nozzle ? price : (m.Price(n) > 0 ? m.Price(n) : price));
            m.SetPrices(prices);
            if (m.GetPhase() == TDispenserModel::Phase::Idle) m.Authorise(byMoney, byMoney ? value : value * 10, {nozzle});
        }
    } else if (text == "C0") {
        if (m.GetPhase() == TDispenserModel::Phase::Filling || m.GetPhase() == TDispenserModel::Phase::Suspended) m.Stop();
    } else if (text == "C1") {
        d.open = true;
    } else if (text == "C2" || text == "C5") {
        if (m.GetPhase() == TDispenserModel::Phase::Completed || m.GetPhase() == TDispenserModel::Phase::Authorised) {
            m.Stop();
            m.Reset();
        }
        d.open = false;
    } else if (text != "C3" && text != "C4" && text != "K0") {
        return std::string{kSyn, kSyn, static_cast<char>(address + 0x20), kNak};
    }
    return ack;
}

std::string TBenchSimulator::Answer(const std::string& received)
{
    // A chunk may hold several frames: the host's ACK and its next message.
    std::string out;
    std::lock_guard<std::mutex> l(lock_);
    size_t i = 0;
    while (i < received.size()) {
        if (received[i] == kSyn) {
            ++i;
            continue;
        }
        if (i + 1 >= received.size()) break;
        const int address = static_cast<unsigned char>(received[i]) - 0x20;
        const auto control = static_cast<std::uint8_t>(received[i + 1]);
        i += 2;
        std::string text;
        if (control == kStx) {
            const size_t etx = received.find(kEtx, i);
            if (etx == std::string::npos || etx + 2 >= received.size()) break;
            text = received.substr(i, etx - i);
            const std::string body = std::string(1, kStx) + text + kEtx;
            const bool good = received.substr(etx + 1, 2) == Sum(body);
            i = etx + 3;
            if (!good) {
                if (dispensers_.count(address) != 0) out += std::string{kSyn, kSyn, static_cast<char>(address + 0x20), kNak};
                continue;
            }
        }
        if (dispensers_.count(address) == 0) continue;
        out += Handle(address, control, text);
    }
    return out;
}

}  // namespace pumps::bench
