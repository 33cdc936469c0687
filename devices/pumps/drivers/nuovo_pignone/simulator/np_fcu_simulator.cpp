// The simulated FCU; see the header.
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_fcu_simulator.h"
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_sim_bcd.h"

namespace pumps::nuovo_pignone::fcu {

namespace {

using pumps::testing::TDispenserModel;

using pumps::nuovo_pignone::simulated::Bcd;
using pumps::nuovo_pignone::simulated::FromBcd;

}  // namespace

// Answers the requests of a control unit line by driving one dispenser model per pump. Answer
// checks and records a frame, applies a scripted status or the initialisation gate, then carries
// the command out on the model and the pump's flags, and Message frames the reply. The scripting
// calls change the same pumps under the same lock. The pumps are in place before the line starts,
// because Answer looks them up.
TFcuSimulator::TFcuSimulator(const std::map<int, int>& pumps)
    : TModelSimulator(pumps::testing::LineSettings{9600, 8, os::SerialParity::None, os::SerialStopBits::One})
{
    for (const auto& [p, n] : pumps) pumps_.emplace(p, Pump(n));
    line_.Start();
}

TFcuSimulator::~TFcuSimulator()
{
    // Stopped here and not left to the base class, because Answer uses members that are destroyed
    // once this body ends.
    line_.Stop();
}

void TFcuSimulator::Lift(int pump, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    Pump& p = pumps_.at(pump);
    // Nozzle 0 stands for nozzle 1, as the model counts from 1. A pump that was not configured
    // makes at() throw.
    p.model.Lift(nozzle == 0 ? 1 : nozzle);
}

void TFcuSimulator::Block(int pump)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(pump).blocked = true;
}

void TFcuSimulator::SetFcuStatusOnce(int pump, char status)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(pump).statusOnce = status;
}

bool TFcuSimulator::Blocked(int pump)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(pump).blocked;
}

std::vector<std::pair<int, int>> TFcuSimulator::Requests()
{
    std::lock_guard<std::mutex> l(lock_);
    return requests_;
}

std::int64_t TFcuSimulator::LastPresetMoney(int pump)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(pump).presetMoney;
}

std::string TFcuSimulator::Message(int cod, int number, int dn, char status, const std::string& data) const
{
    std::string m;
    m += '\xAA';
    m += static_cast<char>(cod);
    m += static_cast<char>(number);
    m += static_cast<char>(dn);
    m += status;
    m += data;
    m += '\xA5';
    char x = 0;
    // The check byte is the XOR of all bytes before it, both markers included. Code 99, number 1,
    // pump 0, status '0' and one zero data byte give 0x5D.
    for (char c : m) x = static_cast<char>(x ^ c);
    return m + x;
}

std::string TFcuSimulator::Status(int dn)
{
    std::string data;
    // Groups run up to the highest pump number without gaps: pumps 1 and 3 give nine bytes, the
    // middle three zero, so a group's position tells its pump.
    const int last = pumps_.empty() ? 0 : pumps_.rbegin()->first;
    for (int k = 1; k <= last; ++k) {
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        auto it = pumps_.find(k);
        if (it != pumps_.end()) {
            Pump& p = it->second;
            const auto phase = p.model.GetPhase();
            if (p.blocked) a |= 0x01;
            // A finished delivery shows only until request 17 confirms it.
            if (phase == TDispenserModel::Phase::Completed && !p.confirmed) a |= 0x02;
            if (phase == TDispenserModel::Phase::Filling) a |= 0x04;
            if (p.preset) a |= 0x08;
            if (p.model.Lifted() != 0) b |= 0x04;
        }
        data += static_cast<char>(a);
        data += static_cast<char>(b);
        data += '\0';
    }
    data += std::string(3, '\0');
    Pump& p = pumps_.at(dn);
    // The model's volume loses its last digit: 12340 becomes 1234 and goes out as 00 12 34.
    data += Bcd(p.model.Volume() / 10, 3);
    data += static_cast<char>(p.nozzles == 1 ? 0 : p.model.Lifted());
    return data;
}

std::string TFcuSimulator::Answer(const std::string& received)
{
    // Six bytes are a frame without data, and the size test guards the fixed positions read below.
    // A malformed frame gets silence, not an error status.
    if (received.size() < 6 || static_cast<unsigned char>(received[0]) != 0xAA) return {};
    char x = 0;
    for (size_t i = 0; i + 1 < received.size(); ++i) x = static_cast<char>(x ^ received[i]);
    if (x != received.back() || static_cast<unsigned char>(received[received.size() - 2]) != 0xA5) return {};
    const int cod = static_cast<unsigned char>(received[1]);
    const int number = static_cast<unsigned char>(received[2]);
    const int dn = static_cast<unsigned char>(received[3]);
    const std::string data = received.substr(4, received.size() - 6);
    std::lock_guard<std::mutex> l(lock_);
    // Recorded before the pump is looked up, so refused requests and those for unknown pumps are
    // listed too, while malformed frames are not.
    requests_.push_back({cod, dn});
    if (cod == 0) {
        ++fcuInits_;
        for (auto& [k, p] : pumps_) p.initialised = false;
        return Message(99, number, 0, '0', std::string(1, '\0'));
    }
    auto it = pumps_.find(dn);
    if (it == pumps_.end()) return Message(cod == 14 ? 55 : 99, number, dn, '2', std::string(1, '\0'));
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    // Worked out ahead of the switch, because the refusals below must carry the same answer code
    // as a normal reply.
    const auto answerCod = [cod] {
        switch (cod) {
        case 1: return 50;
        case 13: return 54;
        case 14: return 55;
        case 17: return 58;
        case 20: return 56;
        default: return 99;
        }
    }();
    // The scripted status replaces the whole handling: the command is not carried out. Status '1'
    // also drops the initialisation, so later requests are refused until code 1 comes.
    if (p.statusOnce != 0) {
        const char s = p.statusOnce;
        p.statusOnce = 0;
        if (s == '1') p.initialised = false;
        return Message(answerCod, number, dn, s, std::string(1, '\0'));
    }
    // Handled before the initialisation check, which would otherwise refuse the very request that
    // lifts it. The nozzle count sits in the upper half of its byte: 2 nozzles give 0x20.
    if (cod == 1) {
        p.initialised = true;
        return Message(50, number, dn, '0', std::string{'\0', static_cast<char>(p.nozzles << 4)});
    }
    if (!p.initialised) return Message(answerCod, number, dn, '1', std::string(1, '\0'));
    const auto phase = m.GetPhase();
    const std::string ok(1, '\0');
    switch (cod) {
    case 14:
        if (phase == TDispenserModel::Phase::Filling) {
            // Polling drives the flow: each status request moves a filling pump one step. The
            // phase is read again afterwards, since this step may have completed the delivery.
            m.Step();
            if (m.GetPhase() == TDispenserModel::Phase::Completed) p.confirmed = false;
        }
        return Message(55, number, dn, '0', Status(dn));
    case 4:
        if (phase == TDispenserModel::Phase::Filling) {
            m.Stop();
            p.confirmed = false;
        } else if (phase == TDispenserModel::Phase::Authorised) {
            // Authorised but not yet flowing, so there is no transaction to collect and the preset
            // is dropped. A stopped filling keeps its preset flag until request 17.
            m.Stop();
            m.Reset();
            p.preset = false;
        }
        p.blocked = true;
        return Message(99, number, dn, '0', ok);
    case 5: p.blocked = false; return Message(99, number, dn, '0', ok);
    case 6:
    case 7: {
        std::vector<std::int64_t> prices;
        for (int n = 1; n <= p.nozzles; ++n) {
            const size_t at = cod == 6 ? 0 : 2 * static_cast<size_t>(n - 1);
            // Code 6 carries one price, for nozzle 1; code 7 carries two bytes per nozzle, nozzle
            // 3 at offset 4. A nozzle the data does not reach keeps its price.
            prices.push_back(data.size() >= at + 2 && (cod == 7 || n == 1) ? FromBcd(data, at, 2) : m.Price(n));
        }
        m.SetPrices(prices);
        return Message(99, number, dn, '0', ok);
    }
    case 8:
        if (data.size() != 4) return {};
        p.presetMoney = FromBcd(data, 0, 3);
        p.presetNozzle = static_cast<unsigned char>(data[3]);
        p.preset = true;
        return Message(99, number, dn, '0', ok);
    case 9:
        // Without a preset, or in another phase, the request is still answered '0' but starts
        // nothing.
        if (p.preset && (phase == TDispenserModel::Phase::Idle || phase == TDispenserModel::Phase::Completed)) {
            if (phase == TDispenserModel::Phase::Completed) m.Reset();
            const int nozzle = p.presetNozzle == 0 ? 1 : p.presetNozzle;
            m.Authorise(true, p.presetMoney, {nozzle});
            p.blocked = false;
            p.confirmed = true;
        }
        return Message(99, number, dn, '0', ok);
    case 17: {
        // Volume and nozzle are put in the answer before the Reset below, which makes the model
        // ready for another delivery.
        std::string d = ok + std::string(3, '\0') + Bcd(m.Volume() / 10, 3);
        d += static_cast<char>(p.nozzles == 1 ? 0 : m.ActiveNozzle());
        if (phase == TDispenserModel::Phase::Completed) {
            p.confirmed = true;
            p.preset = false;
            m.Reset();
        }
        return Message(58, number, dn, '0', d);
    }
    case 13:
    case 20: {
        std::string d = ok + std::string(6, '\0');
        // Code 20 answers with eight groups however many nozzles there are; the totals of absent
        // ones are zero.
        const int count = cod == 13 ? 1 : 8;
        for (int n = 1; n <= count; ++n) {
            d += Bcd(n <= p.nozzles ? m.Totaliser(n) / 10 : 0, 5);
            d += std::string(5, '\0');
        }
        return Message(answerCod, number, dn, '0', d);
    }
    default: return {};
    }
}

std::string TFcuSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // Byte 3 is the pump number. Other faults, and answers too short for the chosen one, are cut
    // to half their length.
    if (fault == pumps::testing::LineFault::BadCheck && !out.empty()) out.back() = static_cast<char>(out.back() ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 3) out[3] = static_cast<char>(out[3] ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::nuovo_pignone::fcu
