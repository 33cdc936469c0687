// The simulated Iron Systems boards; see the header.
#include "devices/pumps/drivers/iron/simulator/iron_simulator.h"

namespace pumps::iron {
namespace {

using pumps::testing::TDispenserModel;

// Folds in the bytes that are there and pads nothing: 30 39 alone gives 0x3039, and no bytes at
// all give 0.
std::uint32_t Big32(const std::string& d, size_t at)
{
    std::uint32_t v = 0;
    for (size_t i = at; i < at + 4 && i < d.size(); ++i) v = (v << 8) | static_cast<std::uint8_t>(d[i]);
    return v;
}

// Starts at the highest byte, so 39 30 00 00 gives 0x3039 = 12345. The index runs one ahead of the
// byte it reads, so the unsigned counter can stop at 0 without wrapping. Missing bytes count as
// zero.
std::uint32_t Little32(const std::string& d, size_t at)
{
    std::uint32_t v = 0;
    for (size_t i = at + 4; i > at; --i)
        if (i - 1 < d.size()) v = (v << 8) | static_cast<std::uint8_t>(d[i - 1]);
    return v;
}

// Writes only the lowest bytes asked for, highest first; with 3 bytes anything above 0xFFFFFF is
// cut off.
void PutBig(std::string& out, std::uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

TIronSimulator::TIronSimulator(std::vector<int> addresses)
    : TModelSimulator(pumps::testing::LineSettings{38400, 8, os::SerialParity::None, os::SerialStopBits::One})
{
    // Indexing creates the pump, so a repeated address still gives one board. The map is filled
    // before the line starts and gains no entries afterwards; the scripting calls use at(), which
    // throws for an address not listed here.
    for (int a : addresses) pumps_[a];
    line_.Start();
}

// Stopped here because pumps_ and this class's Answer are already gone when the base destructor
// runs.
TIronSimulator::~TIronSimulator() { line_.Stop(); }

void TIronSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    Pump& p = pumps_.at(address);
    // Taken before Hang() can change the phase: only a hang that interrupts a fuelling marks an
    // end and moves the totaliser.
    const bool filling = p.model.GetPhase() == TDispenserModel::Phase::Filling;
    p.model.Hang();
    if (filling && p.model.ActiveNozzle() >= 1) {
        p.reportEnd[static_cast<size_t>(p.model.ActiveNozzle() - 1)] = true;
        const int n = p.model.ActiveNozzle();
        // The slip goes on the totaliser alone, so the model's own volume stays as delivered.
        p.model.SetTotaliser(n, p.model.Totaliser(n) + p.slip);
    }
}

void TIronSimulator::SetTotaliserSlip(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).slip = ml;
}

void TIronSimulator::ReportSeven(int address, int count)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).sevens = count;
}

void TIronSimulator::SetCustomerStarts(int address, bool on)
{
    std::lock_guard<std::mutex> l(lock_);
    pumps_.at(address).customerStarts = on;
}

std::vector<std::string> TIronSimulator::Requests(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return pumps_.at(address).requests;
}

std::string TIronSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    // Six bytes is a request without data: head, two address bytes, command, count and check. A
    // frame that fails one of these tests gets an empty answer and is not recorded.
    if (received.size() < 6 || static_cast<std::uint8_t>(received[0]) != 0x9E) return {};
    const size_t n = static_cast<std::uint8_t>(received[4]);
    if (received.size() != n + 6) return {};
    std::uint8_t check = 0;
    // Leaves out the head and the check byte itself: for 9E 02 52 A8 00 F8 it is 02 ^ 52 ^ A8 ^ 00
    // = F8.
    for (size_t i = 1; i + 1 < received.size(); ++i) check ^= static_cast<std::uint8_t>(received[i]);
    if (check != static_cast<std::uint8_t>(received.back())) return {};
    // With 02 52 the address is 0x20 | 0x05 = 0x25 and the position is 2, which is nozzle 3.
    const int address = (static_cast<std::uint8_t>(received[1]) << 4) | (static_cast<std::uint8_t>(received[2]) >> 4);
    const int position = static_cast<std::uint8_t>(received[2]) & 0x0F;
    const auto it = pumps_.find(address);
    if (it == pumps_.end() || position > 3) return {};
    Pump& p = it->second;
    TDispenserModel& m = p.model;
    const auto command = static_cast<std::uint8_t>(received[3]);
    const std::string data = received.substr(5, n);
    // Drops the head, both address bytes and the check, leaving command, count and data. Recorded
    // before the command is judged, so refused and unknown commands are listed too.
    p.requests.push_back(received.substr(3, received.size() - 4));
    const int nozzle = position + 1;
    std::string out;
    switch (command) {
        case 0xA8: {
            if (m.GetPhase() == TDispenserModel::Phase::Filling) {
                // Stepping before the answer is built lets the poll that completes the fuelling
                // report status 1 at once instead of one more 3.
                m.Step();
                if (m.GetPhase() == TDispenserModel::Phase::Completed) {
                    const int active = m.ActiveNozzle();
                    p.reportEnd[static_cast<size_t>(active - 1)] = true;
                    m.SetTotaliser(active, m.Totaliser(active) + p.slip);
                }
            }
            // One bit for the lifted nozzle: nozzle 1 gives 0x01, nozzle 4 gives 0x08, none gives
            // 0.
            out += static_cast<char>(m.Lifted() >= 1 ? 1 << (m.Lifted() - 1) : 0);
            for (int q = 1; q <= 4; ++q) {
                int status = 4;
                // The order of the tests is the precedence: a scripted 7 hides all else, and a
                // running fuelling hides an end not yet reported.
                if (p.sevens > 0)
                    status = 7;
                else if (m.GetPhase() == TDispenserModel::Phase::Filling && m.ActiveNozzle() == q)
                    status = 3;
                else if (p.reportEnd[static_cast<size_t>(q - 1)]) {
                    status = 1;
                    // Cleared only for the position the request names; another position's end
                    // waits until that position is polled.
                    if (q == nozzle) p.reportEnd[static_cast<size_t>(q - 1)] = false;
                } else if (m.Lifted() == q)
                    status = p.customerStarts ? 8 : 1;
                out += static_cast<char>(status);
            }
            if (p.sevens > 0) --p.sevens;
            break;
        }
        case 0xB9:
            out += '\0';
            PutBig(out, static_cast<std::uint32_t>(m.Totaliser(nozzle)), 4);
            break;
        case 0xA9: {
            std::vector<std::int64_t> prices;
            // SetPrices takes the whole set, so the other three nozzles are given back their
            // present prices.
            for (int q = 1; q <= 4; ++q) prices.push_back(q == nozzle ? Big32(data, 0) : m.Price(q));
            m.SetPrices(prices);
            out += '\0';
            break;
        }
        case 0xA1:
            p.volumeDose = Big32(data, 0);
            out += '\0';
            break;
        case 0xA3: {
            const std::uint32_t money = Little32(data, 0);
            // Result 1 refuses the dose and leaves the running fuelling as it is.
            if (m.GetPhase() == TDispenserModel::Phase::Filling) {
                out += '\1';
                break;
            }
            // A volume dose above 0 decides and the money is ignored; the money limits the
            // fuelling only when the stored volume is 0.
            if (p.volumeDose > 0)
                m.Authorise(false, p.volumeDose, {nozzle});
            else
                m.Authorise(true, money, {nozzle});
            out += '\0';
            break;
        }
        case 0xC1:
            // Here the status byte comes first and the zero byte second, followed by the volume in
            // three bytes.
            out += static_cast<char>(m.GetPhase() == TDispenserModel::Phase::Filling ? 3 : 1);
            out += '\0';
            PutBig(out, static_cast<std::uint32_t>(m.Volume()), 3);
            break;
        case 0xA4:
            if (m.GetPhase() == TDispenserModel::Phase::Filling) {
                m.Stop();
                p.reportEnd[static_cast<size_t>(position)] = true;
                m.SetTotaliser(nozzle, m.Totaliser(nozzle) + p.slip);
            }
            out += '\0';
            break;
        default:
            out += '\1';
            break;
    }
    std::string answer;
    answer += static_cast<char>(0x61);
    answer += received[1];
    answer += received[2];
    answer += static_cast<char>(out.size());
    answer += out;
    // Same span as in the request: 61 00 10 01 00 closes with 00 ^ 10 ^ 01 ^ 00 = 11.
    std::uint8_t sum = 0;
    for (size_t i = 1; i < answer.size(); ++i) sum ^= static_cast<std::uint8_t>(answer[i]);
    return answer + static_cast<char>(sum);
}

std::string TIronSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    if (answer.size() < 5) return answer.substr(0, answer.size() / 2);
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck) {
        // XOR with a non-zero constant is sure to change the byte, and the length stays right, so
        // the check is the only thing that fails.
        out.back() = static_cast<char>(out.back() ^ 0x55);
        return out;
    }
    // The other faults cut the answer: of 6 bytes 3 are left, and the reader runs out of bytes.
    return out.substr(0, out.size() / 2);
}

}  // namespace pumps::iron
