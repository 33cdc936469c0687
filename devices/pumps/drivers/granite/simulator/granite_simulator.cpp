// The simulated Granite controllers; see the header.
#include "devices/pumps/drivers/granite/simulator/granite_simulator.h"

#include "core/base/time/monotime.h"
#include "devices/serial/nirt_frame.h"

namespace pumps::granite {

namespace {

using pumps::testing::TDispenserModel;

std::uint8_t ToBcd(int v)
{
    return static_cast<std::uint8_t>((v % 10) | ((v / 10 % 10) << 4));
}

int FromBcd(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

// The check byte as the device computes it: an 8-bit sum or the line's
// CRC-8, masked.
std::uint8_t Check(const TGraniteModel& model, const std::string& bytes)
{
    std::uint8_t c = 0;
    if (model.crcCheck) {
        c = serial::CalcCRC8(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    } else {
        for (char b : bytes) c = static_cast<std::uint8_t>(c + static_cast<std::uint8_t>(b));
    }
    return static_cast<std::uint8_t>(c & model.checkMask);
}

}  // namespace

TGraniteSimulator::TGraniteSimulator(std::vector<int> addresses, const TGraniteModel& model)
    : model_(model),
      line_(*this, pumps::testing::LineSettings{static_cast<std::uint32_t>(model.baudRate), 8, os::SerialParity::Even},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TGraniteSimulator::~TGraniteSimulator()
{
    line_.Stop();
}

void TGraniteSimulator::Lift(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Lift(1);
}

void TGraniteSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.Hang();
}

void TGraniteSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetFlow(mlPerPoll);
}

void TGraniteSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).model.SetEndAt(ml);
}

std::vector<int> TGraniteSimulator::Commands(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).commands;
}

void TGraniteSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) p.commands.clear();
}

TDispenserModel TGraniteSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).model;
}

std::uint8_t TGraniteSimulator::StatusOf(const Pump& p) const
{
    std::uint8_t s = tenMl_ ? 0x40 : 0x00;
    if (p.model.Lifted() == 0) s |= 0x04;
    switch (p.model.GetPhase()) {
    case TDispenserModel::Phase::Authorised: s |= 0x01; break;
    case TDispenserModel::Phase::Filling: s |= 0x03; break;
    case TDispenserModel::Phase::Suspended: s |= 0x02; break;
    default: break;
    }
    if (p.fixedDose && p.model.GetPhase() != TDispenserModel::Phase::Idle && p.model.Volume() > p.model.Preset()) s |= 0x08;
    return s;
}

std::string TGraniteSimulator::StatusAnswer(const Pump& p) const
{
    const TDispenserModel& m = p.model;
    std::int64_t volume = m.Volume();
    if (m.GetPhase() == TDispenserModel::Phase::Idle && !p.fixedDose) volume = 0;
    if (p.fixedDose) {
        volume = m.Preset() - m.Volume();
        if (volume < 0) volume = -volume;
    }
    const std::int64_t litres = volume / 1000;
    const int tens = static_cast<int>(volume % 1000 / 10);
    std::string out;
    out += static_cast<char>(StatusOf(p));
    out += static_cast<char>(ToBcd(static_cast<int>(litres % 100)));
    out += static_cast<char>(ToBcd(static_cast<int>(litres / 100 % 100)));
    out += static_cast<char>(ToBcd(tens));
    out += static_cast<char>(Check(model_, out));
    return out;
}

std::string TGraniteSimulator::Answer(const std::string& received)
{
    if (received.size() < 2) return {};
    const auto first = static_cast<std::uint8_t>(received[0]);
    if ((first & 0xF0) != 0xD0) return {};
    const int code = first & 0x0F;
    const int address = code == 0 ? 10 : code;
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    const int command = static_cast<std::uint8_t>(received[1]);
    const std::string data = received.substr(2);
    // Data with a check byte that does not match is noise to the device.
    const auto checked = [&](size_t length) {
        return data.size() == length + 1 && Check(model_, data.substr(0, length)) == static_cast<std::uint8_t>(data[length]);
    };
    p.commands.push_back(command);
    switch (command) {
    case kCmdStatus:
        // The flow runs with the clock, not with the reads: version 1.1
        // reads a changed status several times a poll.
        if (const std::int64_t now = core::monotime::TickCount(); now != p.lastStep) {
            m.Step();
            p.lastStep = now;
        }
        return StatusAnswer(p);
    case kCmdSetDose: {
        if (!checked(3)) return {};
        const std::int64_t ml = (FromBcd(static_cast<std::uint8_t>(data[1])) * 100 + FromBcd(static_cast<std::uint8_t>(data[0]))) * 1000LL +
                                FromBcd(static_cast<std::uint8_t>(data[2])) * 10;
        if (m.GetPhase() == TDispenserModel::Phase::Idle || m.GetPhase() == TDispenserModel::Phase::Completed) {
            m.Authorise(false, ml, {});
            p.fixedDose = true;
        }
        break;
    }
    case kCmdFillUp:
        if (m.GetPhase() == TDispenserModel::Phase::Idle || m.GetPhase() == TDispenserModel::Phase::Completed) {
            m.Authorise(false, kMaxDoseMl, {});
            p.fixedDose = false;
        }
        break;
    case kCmdSetPrice:
        if (!checked(2)) return {};
        m.SetPrices({FromBcd(static_cast<std::uint8_t>(data[1])) * 100LL + FromBcd(static_cast<std::uint8_t>(data[0]))});
        break;
    case kCmdStop:
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Suspend();
        else m.Stop();
        break;
    case kCmdResume: m.Resume(); break;
    case kCmdReset:
        m.Stop();
        m.Reset();
        p.fixedDose = false;
        break;
    case kCmdGoAhead: break;
    default: return {};
    }
    if (model_.longAnswers) return StatusAnswer(p);
    return std::string(1, static_cast<char>(StatusOf(p)));
}

std::string TGraniteSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 1) out.back() = static_cast<char>(out.back() ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::granite
