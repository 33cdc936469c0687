// The simulated PK-Electronics concentrator; see the header.
#include "devices/pumps/drivers/extended/pke/simulator/pke_simulator.h"

namespace pumps::pke {

namespace {

using pumps::testing::TDispenserModel;

std::string WithCheck(std::string bytes)
{
    std::uint8_t x = 0;
    for (char c : bytes) x ^= static_cast<std::uint8_t>(c);
    return bytes + static_cast<char>(x);
}

}  // namespace

TPKElectronicsSimulator::TPKElectronicsSimulator(std::vector<int> addresses)
    : TModelSimulator(pumps::testing::LineSettings{9600, 8, os::SerialParity::None, os::SerialStopBits::One})
{
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TPKElectronicsSimulator::~TPKElectronicsSimulator()
{
    line_.Stop();
}

void TPKElectronicsSimulator::SetReported(int address, int count)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).reported = count;
}

void TPKElectronicsSimulator::RefuseStart(int address, int code)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).refuseStart = code;
}

std::vector<std::string> TPKElectronicsSimulator::Requests(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).requests;
}

void TPKElectronicsSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) p.requests.clear();
}

std::string TPKElectronicsSimulator::Answer(const std::string& received)
{
    if (received.size() < 3) return {};
    std::uint8_t x = 0;
    for (size_t i = 0; i + 1 < received.size(); ++i) x ^= static_cast<std::uint8_t>(received[i]);
    if (x != static_cast<std::uint8_t>(received.back())) return {};
    const auto pumpByte = static_cast<std::uint8_t>(received[1]);
    const int address = pumpByte / 16 + 1;
    const int nozzle = pumpByte % 16 + 1;
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end() || nozzle > 4) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    p.requests.push_back(received);
    const auto command = static_cast<std::uint8_t>(received[0]);
    std::string out = received.substr(0, 2);
    const auto data = [&](size_t i) { return static_cast<std::uint8_t>(received[2 + i]); };
    const size_t dataSize = received.size() - 3;
    switch (command) {
    case 0xAE:
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        for (int n = 1; n <= p.reported && n <= 4; ++n) {
            const bool active = m.ActiveNozzle() == n;
            std::uint8_t b0 = 0x80;
            if (active && m.GetPhase() == TDispenserModel::Phase::Filling) b0 |= 0x20;
            if (m.GetPhase() == TDispenserModel::Phase::Authorised) b0 |= 0x04;
            if (m.Lifted() == n) b0 |= 0x02;
            if (active && m.GetPhase() == TDispenserModel::Phase::Completed) b0 |= 0x01;
            const std::int32_t vol = active ? m.Volume() : 0;
            out += static_cast<char>(b0);
            out += '\0';
            out += static_cast<char>(vol >> 16);
            out += static_cast<char>(vol >> 8);
            out += static_cast<char>(vol);
            out += std::string(6, '\0');
        }
        return WithCheck(out);
    case 0x83:
        if (dataSize != 2) return {};
        p.prices[static_cast<size_t>(nozzle - 1)] = data(0) << 8 | data(1);
        m.SetPrices(p.prices);
        return WithCheck(out + '\0');
    case 0x80: {
        if (dataSize != 6) return {};
        if (p.refuseStart != 0) {
            const int code = p.refuseStart;
            p.refuseStart = 0;
            return WithCheck(out + static_cast<char>(code));
        }
        const std::int64_t volume = data(0) << 16 | data(1) << 8 | data(2);
        m.Authorise(false, volume, {nozzle});
        return WithCheck(out + '\0');
    }
    case 0x81:
        m.Stop();
        return WithCheck(out + '\0');
    default: return {};
    }
}

}  // namespace pumps::pke
