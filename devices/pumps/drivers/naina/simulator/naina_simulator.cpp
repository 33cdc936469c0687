// The simulated Naina dispensers; see the header.
#include "devices/pumps/drivers/naina/simulator/naina_simulator.h"

namespace pumps::naina {

namespace {

using pumps::testing::TDispenserModel;

std::uint8_t Check(const std::string& bytes)
{
    std::uint8_t x = 0x43;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return x;
}

// n digits into bytes from `at`, units digit in the low nibble.
void Digits(std::vector<std::uint8_t>& data, size_t at, int n, std::int64_t v)
{
    for (int i = 0; i < n; ++i, v /= 10) {
        const size_t b = at + static_cast<size_t>(i / 2);
        if (data.size() <= b) data.resize(b + 1, 0);
        data[b] = static_cast<std::uint8_t>(i % 2 == 0 ? (data[b] & 0xF0) | (v % 10) : (data[b] & 0x0F) | ((v % 10) << 4));
    }
}

std::int64_t Number(const std::string& f, size_t at, int n)
{
    std::int64_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        const size_t b = at + static_cast<size_t>(i / 2);
        if (b >= f.size()) return -1;
        const int d = i % 2 == 0 ? (f[b] & 0x0F) : ((static_cast<std::uint8_t>(f[b]) >> 4) & 0x0F);
        if (d > 9) return -1;
        v = v * 10 + d;
    }
    return v;
}

}  // namespace

TNainaSimulator::TNainaSimulator(std::vector<int> addresses, std::uint32_t baud)
    : TModelSimulator(pumps::testing::LineSettings{baud, 8, os::SerialParity::Even, os::SerialStopBits::One})
{
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TNainaSimulator::~TNainaSimulator()
{
    line_.Stop();
}

void TNainaSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    Pump& p = pumps_.at(address);
    const bool delivering = p.model.GetPhase() == TDispenserModel::Phase::Filling;
    p.model.Hang();
    if (delivering) p.transOpen = true;
}

void TNainaSimulator::SetLocal(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).local = true;
}

std::vector<int> TNainaSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).commands;
}

void TNainaSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) p.commands.clear();
}

int TNainaSimulator::StateOf(const Pump& p) const
{
    switch (p.model.GetPhase()) {
    case TDispenserModel::Phase::Filling: return 2;
    case TDispenserModel::Phase::Suspended: return 3;
    default: return p.presetWaiting ? 0 : 1;
    }
}

std::string TNainaSimulator::Frame(int address, const Pump& p, std::vector<std::uint8_t> data) const
{
    const TDispenserModel& m = p.model;
    const int nozzle = m.Lifted() != 0 ? m.Lifted() : (m.ActiveNozzle() != 0 ? m.ActiveNozzle() : 1);
    const int length = static_cast<int>(data.size()) + 3;
    std::string f;
    f += static_cast<char>((p.transOpen ? 0x80 : 0) | (p.local ? 0x40 : 0) | ((nozzle - 1) << 4) | length);
    f += static_cast<char>((address << 4) | (m.Lifted() != 0 ? 0x08 : 0) | StateOf(p));
    for (auto b : data) f += static_cast<char>(b);
    return f + static_cast<char>(Check(f));
}

std::string TNainaSimulator::Answer(const std::string& r)
{
    if (r.size() < 3 || (static_cast<std::uint8_t>(r[0]) & 0x0F) != r.size()) return {};
    if (Check(r.substr(0, r.size() - 1)) != static_cast<std::uint8_t>(r.back())) return {};
    const int address = static_cast<std::uint8_t>(r[1]) >> 4;
    const int command = r[1] & 0x0F;
    const int nozzle = ((static_cast<std::uint8_t>(r[0]) >> 4) & 0x03) + 1;
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    p.commands.push_back(command);
    const auto completeIfDone = [&] {
        if (m.GetPhase() == TDispenserModel::Phase::Completed) p.transOpen = true;
    };
    std::vector<std::uint8_t> data;
    switch (command) {
    case 1: {
        if (m.GetPhase() == TDispenserModel::Phase::Filling) {
            m.Step();
            if (m.GetPhase() == TDispenserModel::Phase::Completed) p.transOpen = true;
        }
        const int n = m.ActiveNozzle() != 0 ? m.ActiveNozzle() : 1;
        data.assign(8, 0);
        Digits(data, 0, 4, p.prices[static_cast<size_t>(n - 1)]);
        Digits(data, 2, 5, m.Volume() / 10);
        const std::int64_t amount = m.Amount();
        Digits(data, 5, 6, amount % 1000000);
        data[4] = static_cast<std::uint8_t>((data[4] & 0x0F) | ((amount / 1000000 % 10) << 4));
        break;
    }
    case 2: {
        const std::int64_t price = Number(r, 2, 4);
        if (r.size() != 5 || price < 0) return {};
        p.prices[static_cast<size_t>(nozzle - 1)] = price;
        m.SetPrices(p.prices);
        Digits(data, 0, 4, price);
        break;
    }
    case 3:
    case 4: {
        const bool money = command == 3;
        const std::int64_t amount = Number(r, 2, money ? 8 : 6);
        if (amount < 0 || r.size() != (money ? 7u : 6u)) return {};
        if (StateOf(p) == 1 && !p.transOpen) {
            if (m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
            p.presetWaiting = true;
            p.presetByMoney = money;
            p.preset = money ? amount : amount * 10;
            p.presetNozzle = nozzle;
        }
        if (money) Digits(data, 0, 6, amount);
        else Digits(data, 0, 8, amount);
        break;
    }
    case 5:
        p.presetWaiting = false;
        if (m.GetPhase() == TDispenserModel::Phase::Suspended) {
            m.Stop();
            completeIfDone();
        } else if (m.GetPhase() == TDispenserModel::Phase::Authorised) {
            m.Reset();
        }
        break;
    case 6:
        if (p.presetWaiting) {
            p.presetWaiting = false;
            m.Authorise(p.presetByMoney, p.preset, {p.presetNozzle});
        } else {
            m.Resume();
        }
        break;
    case 7: m.Suspend(); break;
    case 9: p.local = false; break;
    case 11: {
        data.assign(8, 0);
        const int n = m.ActiveNozzle() != 0 ? m.ActiveNozzle() : 1;
        Digits(data, 1, 4, p.prices[static_cast<size_t>(n - 1)]);
        // Tenths of a millilitre.
        Digits(data, 3, 8, std::int64_t(m.Volume()) * 10);
        data[7] = 0x01;
        break;
    }
    case 12:
        p.transOpen = false;
        if (m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
        break;
    case 13: {
        const int n = m.Lifted() != 0 ? m.Lifted() : nozzle;
        Digits(data, 0, 8, m.Totaliser(n) / 10);
        data.resize(5, 0);
        break;
    }
    case 14: data = {0x12, 0x01, 0x34, 0x00}; break;
    default: return {};
    }
    return Frame(address, p, data);
}

std::string TNainaSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (out.empty()) return out;
    if (fault == pumps::testing::LineFault::BadCheck) out.back() = static_cast<char>(out.back() ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 1) {
        out[1] = static_cast<char>(out[1] ^ 0x10);
        out.back() = static_cast<char>(out.back() ^ 0x10);
    } else {
        out.resize(out.size() - 1);
    }
    return out;
}

}  // namespace pumps::naina
