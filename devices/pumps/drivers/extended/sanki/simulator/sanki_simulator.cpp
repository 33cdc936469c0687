// The simulated SANKI pumps; see the header.
#include "devices/pumps/drivers/extended/sanki/simulator/sanki_simulator.h"

#include <cstdio>

namespace pumps::sanki {

namespace {

using pumps::testing::TDispenserModel;

// Works out the CRC bit by bit with the reflected polynomial 0xA001 instead of calling FrameCrc,
// so a frame passes only when two separate calculations agree, the two replacements included.
std::uint16_t Crc(const std::string& bytes)
{
    std::uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= static_cast<std::uint8_t>(c);
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    if (crc == 0x0310) return 0xFCEF;
    if (crc == 0x0210) return 0xFDEF;
    return crc;
}

// Returns -1 for a short text or a character that is no digit; the callers refuse on values below
// 0.
std::int64_t Number(const std::string& text, size_t from, size_t count)
{
    if (text.size() < from + count) return -1;
    std::int64_t v = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

}  // namespace

TSankiSimulator::TSankiSimulator(std::vector<int> addresses)
    : TModelSimulator(pumps::testing::LineSettings{9600, 8, os::SerialParity::None, os::SerialStopBits::One})
{
    // Indexing creates a default pump for each address. The map is filled before the line starts,
    // so a first request finds all pumps in place.
    for (int a : addresses) pumps_[a];
    line_.Start();
}

TSankiSimulator::~TSankiSimulator()
{
    // Stopped here, while pumps_ still exists, because Answer works on it.
    line_.Stop();
}

void TSankiSimulator::IgnoreStops(int address, bool ignore)
{
    std::lock_guard<std::mutex> l(lock_);
    // A pump ignoring stops still records and answers H but keeps fuelling, which makes the driver
    // see a growing volume after its stop. An unknown address throws from at().
    pumps_.at(address).ignoreStops = ignore;
}

std::vector<std::string> TSankiSimulator::Texts(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // Returns a copy taken under the lock, so the caller can read it while further requests
    // arrive.
    return pumps_.at(address).texts;
}

void TSankiSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& [a, p] : pumps_) p.texts.clear();
}

std::string TSankiSimulator::Frame(int address, const std::string& text) const
{
    const std::string body = static_cast<char>(address + 0x30) + text;
    const std::uint16_t crc = Crc(body);
    std::string out = "\x10\x02" + body;
    out += static_cast<char>(crc & 0xFF);
    out += static_cast<char>(crc >> 8);
    return out + "\x10\x03";
}

// Derives the record from the model on each call. The open flag keeps a completed fuelling
// reported as T until a close with its number comes; from then on the nozzle shows S again.
std::string TSankiSimulator::Record(const Pump& p, int nozzle) const
{
    const TDispenserModel& m = p.model;
    char out[40];
    const bool active = m.ActiveNozzle() == nozzle && p.open;
    if (active && (m.GetPhase() == TDispenserModel::Phase::Filling || m.GetPhase() == TDispenserModel::Phase::Suspended)) {
        std::snprintf(out, sizeof out, "A%.2d%d%.6d%.6lld", p.number, nozzle, m.Volume() / 10, static_cast<long long>(m.Amount()));
    } else if (active && m.GetPhase() == TDispenserModel::Phase::Completed) {
        std::snprintf(out, sizeof out, "T%.2d%d%.6d%.6lld%.4lld", p.number, nozzle, m.Volume() / 10,
                      static_cast<long long>(m.Amount()), static_cast<long long>(m.Price(nozzle)));
    } else {
        std::snprintf(out, sizeof out, "S%d%c", nozzle, m.Lifted() == nozzle ? '3' : '1');
    }
    return out;
}

// Plays the pump for one received frame. An empty result means silence, which the driver meets as
// a timeout; it is given for a broken frame, a wrong CRC, an unknown address or bad fields.
std::string TSankiSimulator::Answer(const std::string& received)
{
    if (received.size() < 7 || received[0] != '\x10' || received[1] != '\x02' || received[received.size() - 2] != '\x10' ||
        received.back() != '\x03')
        return {};
    const std::string body = received.substr(2, received.size() - 6);
    const std::uint16_t crc = static_cast<std::uint16_t>(static_cast<std::uint8_t>(received[received.size() - 4]) |
                                                         static_cast<std::uint8_t>(received[received.size() - 3]) << 8);
    if (Crc(body) != crc) return {};
    const int address = body[0] - 0x30;
    const std::string text = body.substr(1);
    std::lock_guard<std::mutex> l(lock_);
    auto it = pumps_.find(address);
    if (it == pumps_.end() || text.empty()) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    // Recorded before the command is examined, so Texts also shows requests that are then refused,
    // though none with a bad frame or CRC.
    p.texts.push_back(text);
    const int count = m.NozzleCount();
    // Remembers what was last told about a nozzle, which is how a status poll recognises news.
    const auto answerOf = [&](int nozzle) {
        const std::string r = Record(p, nozzle);
        p.reported[static_cast<size_t>(nozzle - 1)] = r;
        return Frame(address, r);
    };
    const std::int64_t n = Number(text, 1, 1);
    switch (text[0]) {
    case 'S': {
        // Fuelling advances by one step per status poll, not by time, so a test's volumes depend
        // on the number of polls.
        if (m.GetPhase() == TDispenserModel::Phase::Filling) m.Step();
        for (int k = 1; k <= count; ++k) {
            // Changed records go first, the lowest nozzle leading; one poll carries one record, so
            // two changes take two polls.
            if (Record(p, k) != p.reported[static_cast<size_t>(k - 1)]) return answerOf(k);
        }
        // Without news the nozzles take turns: with three of them, turn 1 leads to 2 and turn 3
        // back to 3 % 3 + 1 = 1.
        p.turn = p.turn % count + 1;
        return answerOf(p.turn);
    }
    case 'A':
    case 'B': {
        const std::int64_t value = Number(text, 3, 6);
        const std::int64_t price = Number(text, 9, 4);
        if (text.size() != 13 || n < 1 || n > count || value < 0 || price < 0) return {};
        p.prices[static_cast<size_t>(n - 1)] = price;
        m.SetPrices(p.prices);
        // A volume comes in units of 10 ml and is turned into ml, so 002000 authorises 20000; an
        // amount is passed as it is.
        m.Authorise(text[0] == 'B', text[0] == 'B' ? value : value * 10, {static_cast<int>(n)});
        if (m.GetPhase() == TDispenserModel::Phase::Filling || m.GetPhase() == TDispenserModel::Phase::Authorised) {
            p.open = true;
            // Runs 1 to 99 and then returns to 1, so it always fits the two digits of the record
            // and is never 0.
            p.number = p.number % 99 + 1;
        }
        return answerOf(static_cast<int>(n));
    }
    case 'H':
        if (n < 1 || n > count) return {};
        if (!p.ignoreStops) m.Stop();
        return answerOf(static_cast<int>(n));
    case 'C': {
        const std::int64_t number = Number(text, 1, 2);
        // Chosen before the close takes effect; with no active nozzle the answer is about nozzle
        // 1.
        const int nozzle = m.ActiveNozzle() != 0 ? m.ActiveNozzle() : 1;
        // A close with another number, or one that comes before the fuelling is completed, changes
        // nothing but is still answered.
        if (number == p.number && m.GetPhase() == TDispenserModel::Phase::Completed) p.open = false;
        return answerOf(nozzle);
    }
    case 'T': {
        if (n < 1 || n > count) return {};
        char out[48];
        std::snprintf(out, sizeof out, "T%lld%.10lld", static_cast<long long>(n), static_cast<long long>(m.Totaliser(static_cast<int>(n)) / 10));
        // Bypasses answerOf, since this is no nozzle record and must not disturb what the status
        // polls compare with.
        return Frame(address, out);
    }
    default: return {};
    }
}

std::string TSankiSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // The byte fourth from the end is the low CRC byte; flipping one bit leaves the length and the
    // end marks intact, so the fault shows as a CRC error. Other faults cut the answer in half,
    // and the end is missing.
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 6) out[out.size() - 4] ^= 0x01;
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::sanki
