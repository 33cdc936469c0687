// The simulated Nuovo Pignone dispensers; see the header.
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_simulator.h"
#include "devices/pumps/drivers/nuovo_pignone/simulator/np_sim_bcd.h"

namespace pumps::nuovo_pignone {

namespace {

using pumps::testing::TDispenserModel;

using pumps::nuovo_pignone::simulated::Bcd;
using pumps::nuovo_pignone::simulated::FromBcd;

// Plays dispensers whose data bytes are each followed by their complement. Answer takes the
// address from the request, records it and hands it to Command, which picks the action from the
// low three bits of the first byte. Commands change the model and the flags for blocking, preset
// and cleared transaction, and later status and reading requests report from these. The newer
// firmware answers more reading requests and can start without a preset.
std::string Pairs(const std::string& data)
{
    std::string out;
    for (char c : data) {
        out += c;
        out += static_cast<char>(~c);
    }
    return out;
}

}  // namespace

TNPSimulator::TNPSimulator(const std::map<int, int>& nozzles, bool newFirmware)
    : TModelSimulator(pumps::testing::LineSettings{2400, 8, os::SerialParity::Odd, os::SerialStopBits::One}),
      newFirmware_(newFirmware)
{
    // Filled before the line starts, since Answer looks the address up in this map.
    for (const auto& [a, n] : nozzles) pumps_.emplace(a, Pump(n));
    line_.Start();
}

TNPSimulator::~TNPSimulator()
{
    // The line stops while the pumps still exist; they are destroyed after this body.
    line_.Stop();
}

std::vector<std::string> TNPSimulator::Requests(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).requests;
}

int TNPSimulator::Identifications(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).identifications;
}

int TNPSimulator::PresetCode(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).presetCode;
}

bool TNPSimulator::Blocked(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).blocked;
}

std::uint8_t TNPSimulator::StatusOf(Pump& p) const
{
    // The bits add up: a filling pump with its nozzle lifted reports 0x0A, and 0x8A when it is
    // blocked as well.
    std::uint8_t st = 0;
    if (p.model.GetPhase() == TDispenserModel::Phase::Filling) st |= 0x02;
    if (p.model.Lifted() != 0) st |= 0x08;
    if (p.blocked) st |= 0x80;
    return st;
}

std::string TNPSimulator::Command(int address, Pump& p, const std::string& r)
{
    TDispenserModel& m = p.model;
    const auto c = static_cast<unsigned char>(r[0]);
    const int code = c & 0x07;
    const auto pair = [](unsigned char b) { return std::string{static_cast<char>(b), static_cast<char>(~b)}; };
    const std::string head(1, static_cast<char>(c));
    switch (code) {
    case 1:
    case 3:
        // A status request is what moves the flow, so a delivery advances only as fast as it is
        // polled.
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        return head + pair(StatusOf(p));
    case 5:
        if (r.size() != 2 || static_cast<unsigned char>(r[1]) != static_cast<unsigned char>(~c)) return {};
        return head;
    case 6: {
        std::string out = head;
        // Each byte covers two nozzles, the odd one in the upper half: nozzle 3 sets 0x20 in the
        // second byte. The newer firmware sends at least two bytes.
        for (int k = 0; 2 * k < p.nozzles || (newFirmware_ && k < 2); ++k) {
            unsigned char b = 0;
            if (m.Lifted() == 2 * k + 1) b |= 0x20;
            if (m.Lifted() == 2 * k + 2) b |= 0x02;
            out += static_cast<char>(b);
            out += static_cast<char>(~b);
        }
        return out;
    }
    case 7:
        if (r.size() != 2 || static_cast<unsigned char>(r[1]) != static_cast<unsigned char>(~c)) return {};
        ++p.identifications;
        return head + pair(static_cast<unsigned char>(p.nozzles << 4));
    case 4: {
        if (r.size() < 2) return {};
        const auto s = static_cast<unsigned char>(r[1]);
        // The upper half must be the complement of the lower: sub-command 1 arrives as 0xE1.
        // Otherwise there is no answer.
        if ((s >> 4) != ((~s) & 0x0F)) return {};
        const int sub = s & 0x0F;
        const std::string data = r.substr(2);
        const auto phase = m.GetPhase();
        switch (sub) {
        case 1:
            p.blocked = false;
            // The order decides: a suspended delivery resumes before a stored preset is
            // considered, and only then may the newer firmware authorise the lifted nozzle by
            // itself.
            if (phase == TDispenserModel::Phase::Suspended) {
                m.Resume();
            } else if (p.preset >= 0 && (phase == TDispenserModel::Phase::Idle || phase == TDispenserModel::Phase::Completed)) {
                if (phase == TDispenserModel::Phase::Completed) m.Reset();
                m.Authorise(p.presetByMoney, p.preset, {});
                // A preset serves one authorisation; -1 marks that none is stored.
                p.preset = -1;
                p.transactionCleared = false;
            } else if (newFirmware_ && m.Lifted() != 0 &&
                       (phase == TDispenserModel::Phase::Idle || phase == TDispenserModel::Phase::Completed)) {
                if (phase == TDispenserModel::Phase::Completed) m.Reset();
                m.Authorise(false, 999990, {m.Lifted()});
                p.transactionCleared = false;
            }
            break;
        case 2:
            p.blocked = true;
            // Suspended, not stopped, so that sub-command 1 can carry on with the same delivery.
            if (phase == TDispenserModel::Phase::Filling) m.Suspend();
            break;
        case 5:
        case 9:
        case 11: {
            // The sub-command fixes the number of prices, and data of another length gets no
            // answer. With sub-command 11 and six nozzles, five prices come from the data and the
            // sixth keeps its value.
            const int count = sub == 9 ? 1 : sub == 5 ? 6 : 5;
            if (data.size() != static_cast<size_t>(2 * count)) return {};
            std::vector<std::int64_t> prices;
            for (int n = 0; n < p.nozzles; ++n) prices.push_back(n < count ? FromBcd(data, 2 * static_cast<size_t>(n), 2) : m.Price(n + 1));
            m.SetPrices(prices);
            break;
        }
        case 3:
            if (data.size() != 4) return {};
            p.presetByMoney = true;
            p.preset = FromBcd(data, 0, 3);
            p.presetCode = static_cast<unsigned char>(data[3]);
            // Until the preset is authorised, volume readings give 0 even though the model may
            // still hold the previous delivery.
            p.transactionCleared = true;
            break;
        case 8:
        case 15:
            if (data.size() != 3) return {};
            p.presetByMoney = sub == 8;
            // Volumes arrive without the model's last digit: 2500 on the line is stored as 25000.
            // Money is taken unchanged.
            p.preset = FromBcd(data, 0, 3) * (sub == 8 ? 1 : 10);
            p.transactionCleared = true;
            break;
        default: return {};
        }
        // An accepted command is echoed whole as its acknowledgement.
        return r;
    }
    case 2: {
        if (r.size() != 2) return {};
        const auto s = static_cast<unsigned char>(r[1]);
        const int sub = s & 0x0F;
        const std::int64_t volume = p.transactionCleared ? 0 : m.Volume() / 10;
        if (sub == 2 && newFirmware_) return r + Pairs(Bcd(volume, 3));
        if (sub == 11 && newFirmware_) {
            std::string bytes(3, '\0');
            // Nozzle 4 gives index 1 and, being even, 0x02.
            if (m.Lifted() != 0) bytes[static_cast<size_t>((m.Lifted() - 1) / 2)] = static_cast<char>(m.Lifted() % 2 ? 0x20 : 0x02);
            return r + Pairs(bytes);
        }
        if (sub == 4) return r + Pairs(std::string(3, '\0') + Bcd(p.transactionCleared ? 0 : m.Volume() / 10, 3) + static_cast<char>(StatusOf(p)));
        if (sub == 7) return r + Pairs(Bcd(m.Totaliser(1) / 10, 6));
        if (sub == 13) {
            std::string data;
            // The newer firmware sends six totals, zero for absent nozzles; the older one sends a
            // total for each nozzle it has.
            for (int n = 1; n <= (newFirmware_ ? 6 : p.nozzles); ++n) data += Bcd(n <= p.nozzles ? m.Totaliser(n) / 10 : 0, 6);
            return r + Pairs(data);
        }
        return {};
    }
    default: return {};
    }
    (void)address;
}

std::string TNPSimulator::Answer(const std::string& received)
{
    if (received.size() < 2 || received[0] != '\0') return {};
    // The address is in the upper five bits: 0x1C gives address 3, leaving code 4 for Command.
    const int address = static_cast<unsigned char>(received[1]) >> 3;
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end()) return {};
    const std::string request = received.substr(1);
    // Stored without the leading zero byte and before it is interpreted, so requests that get no
    // answer are listed too.
    it->second.requests.push_back(request);
    return Command(address, it->second, request);
}

std::string TNPSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // Changing byte 2 alone breaks its match with its complement. For a foreign address, 0x08
    // flips the lowest address bit, turning 3 into 2. Anything else is cut to half its length.
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 2) out[2] = static_cast<char>(out[2] ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && !out.empty()) out[0] = static_cast<char>(out[0] ^ 0x08);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::nuovo_pignone
