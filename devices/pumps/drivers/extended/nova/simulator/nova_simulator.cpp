// The simulated Nova pumps; see the header.
#include "devices/pumps/drivers/extended/nova/simulator/nova_simulator.h"

#include <cstdio>

namespace pumps::nova {

namespace {

using pumps::testing::TDispenserModel;

std::uint8_t Xor(const std::string& chars)
{
    std::uint8_t x = 0;
    for (char c : chars) x ^= static_cast<std::uint8_t>(c);
    return x;
}

void Hex(std::string& out, std::uint8_t b)
{
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    out += two;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void Be32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

TNovaSimulator::TNovaSimulator(std::vector<int> addresses)
    : TModelSimulator(pumps::testing::LineSettings{9600, 8, os::SerialParity::Odd, os::SerialStopBits::One})
{
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TNovaSimulator::~TNovaSimulator()
{
    line_.Stop();
}

void TNovaSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    Pump& p = pumps_.at(address);
    p.model.Hang();
    p.open = false;
}

void TNovaSimulator::SetRecords(int address, int count)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).records = count;
}

void TNovaSimulator::RefuseNext(int address, char code)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).refuse = code;
}

std::vector<std::string> TNovaSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).commands;
}

std::vector<std::string> TNovaSimulator::Frames(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).frames;
}

void TNovaSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) {
        p.commands.clear();
        p.frames.clear();
    }
}

std::string TNovaSimulator::Frame(int address, char command, const std::vector<std::uint8_t>& data) const
{
    std::string out = "@0";
    out += static_cast<char>(address + 0x30);
    Hex(out, static_cast<std::uint8_t>(command));
    Hex(out, static_cast<std::uint8_t>(data.size()));
    for (std::uint8_t b : data) Hex(out, b);
    Hex(out, Xor(out));
    return out + "#";
}

std::string TNovaSimulator::Status(Pump& p) const
{
    TDispenserModel& m = p.model;
    if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
    std::vector<std::uint8_t> data;
    for (int n = 1; n <= p.records && n <= m.NozzleCount(); ++n) {
        std::uint8_t flags = 0;
        if (m.Lifted() == n) flags |= 0x01;
        if (p.heldNozzle == n) flags |= 0x02;
        const bool filling = (m.GetPhase() == TDispenserModel::Phase::Filling ||
                              m.GetPhase() == TDispenserModel::Phase::Suspended) && m.ActiveNozzle() == n;
        const bool ended = m.GetPhase() == TDispenserModel::Phase::Completed && p.open && m.ActiveNozzle() == n;
        if (filling || ended) flags |= 0x04;
        if (!(flags & 0x06)) flags |= 0x20;
        data.push_back(flags);
        if (flags & 0x04) Be32(data, static_cast<std::uint32_t>(m.Volume() / 10));
    }
    return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

std::string TNovaSimulator::Answer(const std::string& received)
{
    if (received.size() < 12 || received[0] != '@' || received.back() != '#' || received[2] != '0') return {};
    const int address = received[1] - 0x30;
    std::vector<std::uint8_t> bytes;
    for (size_t i = 3; i + 2 < received.size(); i += 2) {
        const int hi = HexValue(received[i]);
        const int lo = HexValue(received[i + 1]);
        if (hi < 0 || lo < 0) return {};
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    // Command, length, data, the byte after the data, check.
    if (bytes.size() < 4 || bytes.size() != size_t(bytes[1]) + 4) return {};
    if (Xor(received.substr(0, received.size() - 3)) != bytes.back()) return {};
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    const char command = static_cast<char>(bytes[0]);
    const std::vector<std::uint8_t> data(bytes.begin() + 2, bytes.end() - 2);
    std::string logged(1, command);
    for (std::uint8_t b : data) Hex(logged, b);
    p.commands.push_back(logged);
    p.frames.push_back(received);
    const auto refuse = [&](char code) { return Frame(address, 'E', {static_cast<std::uint8_t>(code)}); };
    if (p.refuse != 0) {
        const char code = p.refuse;
        p.refuse = 0;
        return refuse(code);
    }
    const int nozzle = data.empty() ? 0 : data[0];
    const bool nozzleOk = nozzle >= 1 && nozzle <= m.NozzleCount();
    switch (command) {
    case 'A': return Frame(address, 'A', {0x03, 0x00, 0x01, 0x01, 0x2C, 0x07});
    case 'Q': {
        const std::string records = Status(p);
        return Frame(address, 'Q', std::vector<std::uint8_t>(records.begin(), records.end()));
    }
    case 'T': {
        if (!nozzleOk) return refuse('D');
        const std::int64_t ml = m.Totaliser(nozzle);
        std::vector<std::uint8_t> out{0};
        Be32(out, static_cast<std::uint32_t>(ml / 1000));
        out.push_back(static_cast<std::uint8_t>(ml % 1000 / 10));
        return Frame(address, 'T', out);
    }
    case 'P':
        if (!nozzleOk || data.size() != 3) return refuse('F');
        p.prices[static_cast<size_t>(nozzle - 1)] = data[1] * 256 + data[2];
        m.SetPrices(p.prices);
        return Frame(address, 'P', {});
    case 'D': {
        if (!nozzleOk || data.size() != 5) return refuse('F');
        if (m.GetPhase() == TDispenserModel::Phase::Filling) return refuse('O');
        std::uint32_t units = 0;
        for (size_t i = 1; i < 5; ++i) units = (units << 8) | data[i];
        p.heldNozzle = nozzle;
        p.heldMl = std::int64_t(units) * 10;
        return Frame(address, 'D', {});
    }
    case 'G':
        if (!nozzleOk) return refuse('D');
        if (p.heldNozzle != nozzle) return refuse('N');
        if (m.Lifted() != nozzle) return refuse('P');
        m.Authorise(false, p.heldMl, {nozzle});
        if (m.GetPhase() != TDispenserModel::Phase::Filling) return refuse('A');
        p.heldNozzle = 0;
        p.open = true;
        return Frame(address, 'G', {});
    case 'X':
        if (!nozzleOk) return refuse('D');
        if (p.heldNozzle == nozzle) p.heldNozzle = 0;
        m.Stop();
        return Frame(address, 'X', {});
    default: return refuse('U');
    }
}

std::string TNovaSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 3) {
        out[out.size() - 2] = out[out.size() - 2] == '0' ? '1' : '0';
    } else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 3) {
        // Another address with its own check, so only the address is wrong.
        const std::string body = out.substr(0, out.size() - 3);
        std::string other = body;
        other[2] = static_cast<char>(other[2] + 1);
        out = other;
        Hex(out, Xor(other));
        out += '#';
    } else {
        out.resize(out.size() / 2);
    }
    return out;
}

}  // namespace pumps::nova
