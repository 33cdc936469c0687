// The simulated Etalon dispensers; see the header.
#include "devices/pumps/drivers/etalon/simulator/etalon_simulator.h"

namespace pumps::etalon {

namespace {

using pumps::testing::TDispenserModel;

std::uint8_t ToBcd(std::int64_t v)
{
    return static_cast<std::uint8_t>((v % 10) | ((v / 10 % 10) << 4));
}

std::int64_t FromBcd(const std::string& bytes, size_t from, size_t count)
{
    std::int64_t v = 0;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        v = v * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return v;
}

}  // namespace

TEtalonSimulator::TEtalonSimulator(std::vector<int> addresses)
    : line_(*this, pumps::testing::LineSettings{4800, 8, os::SerialParity::Even, os::SerialStopBits::Two},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TEtalonSimulator::~TEtalonSimulator()
{
    line_.Stop();
}

void TEtalonSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Lift(nozzle);
}

void TEtalonSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Hang();
}

void TEtalonSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetFlow(mlPerPoll);
}

void TEtalonSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetTotaliser(nozzle, ml);
}

TDispenserModel TEtalonSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).model;
}

std::vector<int> TEtalonSimulator::Kinds(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).kinds;
}

std::string TEtalonSimulator::Status(int address, Pump& p)
{
    TDispenserModel& m = p.model;
    if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
    std::uint8_t flags = 0;
    int nozzle = m.Lifted();
    switch (m.GetPhase()) {
    case TDispenserModel::Phase::Authorised: flags = 0x04; break;
    case TDispenserModel::Phase::Filling: flags = 0x0C; nozzle = m.ActiveNozzle(); break;
    case TDispenserModel::Phase::Suspended: flags = 0x05; nozzle = m.ActiveNozzle(); break;
    case TDispenserModel::Phase::Completed: flags = 0x20; nozzle = m.ActiveNozzle(); break;
    default: break;
    }
    const std::int64_t volume = flags != 0 ? m.Volume() / 10 : 0;
    std::string out;
    out += static_cast<char>(address << 4);
    out += static_cast<char>(nozzle | (m.Lifted() != 0 ? 0x10 : 0));
    out += static_cast<char>(flags);
    out += '\0';
    out += static_cast<char>(ToBcd(volume / 10000));
    out += static_cast<char>(ToBcd(volume / 100));
    out += static_cast<char>(ToBcd(volume));
    out += '\xFA';
    return out;
}

std::string TEtalonSimulator::Answer(const std::string& received)
{
    if (received.size() < 3 || static_cast<std::uint8_t>(received.back()) != 0xFA) return {};
    const int address = static_cast<std::uint8_t>(received[0]) >> 4;
    const int nozzle = received[0] & 0x0F;
    const int kind = static_cast<std::uint8_t>(received[1]);
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    p.kinds.push_back(kind);
    if (kind == 0x20 && received.size() == 3) return Status(address, p);
    // The sum: only the check byte may have been 0xFA (sent as 0x05).
    std::uint8_t sum = 0;
    for (size_t i = 0; i + 2 < received.size(); ++i) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(received[i]));
    const auto check = static_cast<std::uint8_t>(received[received.size() - 2]);
    if (!(check == sum || (check == 0x05 && sum == 0xFA))) return {};
    const std::string data = received.substr(2, received.size() - 4);
    TDispenserModel& m = p.model;
    const std::string ack{received[0], received[1], '\xFA'};
    const auto authorise = [&](bool byMoney, std::int64_t preset) {
        if (m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
        if (m.GetPhase() != TDispenserModel::Phase::Idle && m.GetPhase() != TDispenserModel::Phase::NotProgrammed) return;
        m.Authorise(byMoney, preset, {nozzle});
    };
    switch (kind) {
    case 1:
        if (data.size() == 1 && data[0] == 6) return std::string{static_cast<char>(address << 4), '\x04', '\xFA'};
        if (data.size() == 1 && data[0] == 0 && nozzle >= 1 && nozzle <= m.NozzleCount()) {
            const std::int64_t tens = m.Totaliser(nozzle) / 10;
            std::string out(1, received[0]);
            std::int64_t scale = 100000000;
            for (int i = 0; i < 5; ++i, scale /= 100) out += static_cast<char>(ToBcd(tens / scale));
            return out + '\xFA';
        }
        return {};
    case 2: {
        const int command = data.empty() ? -1 : data[0];
        if (nozzle == 0 && (command == 0x07 || command == 0x0A)) {
            if (m.GetPhase() == TDispenserModel::Phase::Completed || m.GetPhase() == TDispenserModel::Phase::Authorised) {
                m.Stop();
                m.Reset();
            }
        } else if (command == 0x08) {
            m.Stop();
        } else if (command == 0x09) {
            m.Resume();
        }
        return ack;
    }
    case 3:
        if (nozzle < 1 || nozzle > m.NozzleCount() || data.size() != 2) return {};
        p.prices[static_cast<size_t>(nozzle - 1)] = FromBcd(data, 0, 2);
        m.SetPrices(p.prices);
        return ack;
    case 4:
        if (nozzle < 1 || nozzle > m.NozzleCount() || data.size() != 2) return {};
        authorise(false, FromBcd(data, 0, 2) * 1000);
        return ack;
    case 5:
        if (nozzle < 1 || nozzle > m.NozzleCount() || data.size() != 2) return {};
        authorise(true, FromBcd(data, 0, 2) * 100);
        return ack;
    case 8:
        if (nozzle < 1 || nozzle > m.NozzleCount() || data.size() != 5) return {};
        p.prices[static_cast<size_t>(nozzle - 1)] = FromBcd(data, 0, 2);
        m.SetPrices(p.prices);
        authorise(false, FromBcd(data, 2, 3) * 10);
        return ack;
    default: return {};
    }
}

std::string TEtalonSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && out.size() >= 8) out[5] = '\xAB';  // not decimal
    else if (!out.empty()) out.pop_back();  // no final 0xFA
    return out;
}

}  // namespace pumps::etalon
