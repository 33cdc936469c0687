// Simulated LJ86X dispensers; see the header.
#include "devices/pumps/drivers/wdlj86x/simulator/wdlj_simulator.h"

#include "devices/pumps/drivers/wdlj86x/wdlj_frame.h"

namespace pumps::wdlj {

using pumps::testing::TDispenserModel;

// line_ is declared last, so the models, the buffer and the counters exist before it receives a
// reference to this object.
TWDLJ86XSimulator::TWDLJ86XSimulator(std::vector<int> addresses, int nozzles, pumps::testing::LineSettings settings)
    : line_(*this, settings, pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    // Keys are the address minus one, because the frames carry the index in a low nibble: address
    // 16 is stored as 15. The models must be in place before Start, as answers look them up.
    for (int a : addresses) models_.emplace(a - 1, TDispenserModel(nozzles));
    line_.Start();
}

TWDLJ86XSimulator::~TWDLJ86XSimulator()
{
    // The line calls back into this object, so it is stopped while the members that Answer uses
    // are still alive.
    line_.Stop();
}

void TWDLJ86XSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    // An address that was not given to the constructor makes at() throw std::out_of_range, here
    // and in the other scripting calls.
    models_.at(address - 1).Lift(nozzle);
}

void TWDLJ86XSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    models_.at(address - 1).Hang();
}

void TWDLJ86XSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    models_.at(address - 1).SetFlow(mlPerPoll);
}

void TWDLJ86XSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    models_.at(address - 1).SetEndAt(ml);
}

void TWDLJ86XSimulator::RaiseError(int address, int code)
{
    std::lock_guard<std::mutex> l(lock_);
    models_.at(address - 1).RaiseError(code);
}

void TWDLJ86XSimulator::SetTestMarked(bool on)
{
    std::lock_guard<std::mutex> l(lock_);
    testMarked_ = on;
}

std::vector<std::int64_t> TWDLJ86XSimulator::Presets()
{
    std::lock_guard<std::mutex> l(lock_);
    return presets_;
}

int TWDLJ86XSimulator::PriceFrames()
{
    std::lock_guard<std::mutex> l(lock_);
    return priceFrames_;
}

int TWDLJ86XSimulator::Polls()
{
    std::lock_guard<std::mutex> l(lock_);
    return polls_;
}

TDispenserModel TWDLJ86XSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // The caller gets a copy taken under the lock; later polls do not change it, so a waiting test
    // must ask again.
    return models_.at(address - 1);
}

std::string TWDLJ86XSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    // An empty answer stays empty, so a fault never turns silence into bytes, and the fixed
    // indexes below stay in range.
    if (out.size() < kFrameSize) return out;
    switch (fault) {
    case pumps::testing::LineFault::BadCheck: out[30] = static_cast<char>(out[30] ^ 0x40); break;
    case pumps::testing::LineFault::ForeignAddress: out[2] = static_cast<char>(out[2] ^ 0x01); break;
    default: out = out.substr(0, out.size() / 2); break;
    }
    return out;
}

std::string TWDLJ86XSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    // Bytes gather across calls: a frame cut in two is answered when its rest arrives, and several
    // frames in one piece are answered in order.
    input_ += received;
    std::string out;
    for (;;) {
        const size_t stx = input_.find('\x02');
        if (stx == std::string::npos) {
            input_.clear();
            break;
        }
        input_.erase(0, stx);
        // An incomplete frame stays in the buffer, its start byte first, for the next call.
        if (input_.size() < kFrameSize) break;
        out += HandleFrame(input_.substr(0, kFrameSize));
        input_.erase(0, kFrameSize);
    }
    return out;
}

// Runs under the lock taken in Answer; locking again here would deadlock, as the mutex is not
// recursive. The index must belong to a known model.
std::string TWDLJ86XSimulator::AnswerOf(int index)
{
    TDispenserModel& m = models_.at(index);
    TWDFrame a;
    a.Bytes[1] = 0x71;
    a.Bytes[2] = static_cast<std::uint8_t>(0x50 | index);
    a.Bytes[3] = testMarked_ ? 'T' : 'P';
    a.Bytes[4] = '0';
    for (int i = 0; i < kDataSize; ++i) a.Data(i) = '0';
    char status = 'A';
    int nozzle = m.Lifted();
    switch (m.GetPhase()) {
    case TDispenserModel::Phase::Authorised: status = 'C'; break;
    case TDispenserModel::Phase::Filling: status = 'D', nozzle = m.ActiveNozzle(); break;
    case TDispenserModel::Phase::Suspended: status = 'L', nozzle = m.ActiveNozzle(); break;
    case TDispenserModel::Phase::Completed: status = m.Lifted() != 0 ? 'F' : 'E', nozzle = m.ActiveNozzle(); break;
    default: status = m.Lifted() != 0 ? 'B' : 'A'; break;
    }
    // The digit counts from zero, so "no nozzle" and nozzle 1 both give '0'; the status character
    // tells them apart ('A' against 'B').
    a.Data(4) = static_cast<std::uint8_t>('0' + (nozzle > 0 ? nozzle - 1 : 0));
    // Six digits of 10 ml units, filled from the last one back: 2020 ml gives 202 and is sent as
    // 000202.
    std::int32_t v = m.Volume() / 10;
    for (int i = 10; i >= 5; --i) {
        a.Data(i) = static_cast<std::uint8_t>('0' + v % 10);
        v /= 10;
    }
    a.Data(17) = static_cast<std::uint8_t>(status);
    const int error = m.TakeError();
    // Codes 1 to 15 become 'A' to 'O' and 16 starts again at 'A'; code 3 is sent as 'C'. A space
    // means no error.
    a.Data(18) = error > 0 ? static_cast<std::uint8_t>('A' + (error - 1) % 15) : ' ';
    a.SetCheck();
    // The byte is spoiled after SetCheck, which would otherwise compute a matching check again.
    if (testMarked_) a.Bytes[29] ^= 0x55;
    return a.Wire();
}

std::string TWDLJ86XSimulator::HandleFrame(const std::string& frame)
{
    TWDFrame f;
    for (int i = 0; i < kFrameSize; ++i) f.Bytes[static_cast<size_t>(i)] = static_cast<std::uint8_t>(frame[static_cast<size_t>(i)]);
    // Requests carry the dispenser in byte 1 and 0x71 in byte 2; answers have them the other way
    // round. A refused frame gets silence, which is what the empty string means here.
    if (f.Bytes[31] != 0x03 || f.Bytes[2] != 0x71 || (f.Bytes[1] & 0xF0) != 0x50 || !f.CheckMatches()) return {};
    const int index = f.Bytes[1] & 0x0F;
    switch (f.Bytes[4]) {
    case '0': {
        const auto it = models_.find(index);
        if (it == models_.end()) return {};
        const std::uint8_t mark = f.Data(22);
        if (mark != '@' && mark != 0x60) return {};
        std::uint8_t coded[5];
        for (int i = 0; i < 5; ++i) coded[i] = f.Data(17 + i);
        const std::int64_t amount = DecodeAmount(coded);
        presets_.push_back(amount);
        it->second.Authorise(true, amount, {});
        // Both marks record the amount and authorise the model, but only '@' is answered.
        return mark == '@' ? AnswerOf(index) : std::string();
    }
    case '1': {
        const auto it = models_.find(index);
        if (it == models_.end()) return {};
        ++priceFrames_;
        std::vector<std::int64_t> prices;
        for (int g = 1; g <= it->second.NozzleCount(); ++g) {
            std::int64_t p = 0;
            // Each grade has four digits: grade 2 reads data 4 to 7. A grade past the fifth, or
            // one with a character that is not a digit, keeps its present price.
            bool digits = g <= 5;
            for (int k = 0; k < 4 && digits; ++k) {
                const std::uint8_t d = f.Data(4 * (g - 1) + k);
                digits = d >= '0' && d <= '9';
                p = p * 10 + (d - '0');
            }
            prices.push_back(digits ? p : it->second.Price(g));
        }
        it->second.SetPrices(prices);
        return {};
    }
    case '3': {
        // The polled index comes from the data, not from byte 1, and only that address's command
        // character is acted on.
        const int polled = f.Data(21) & 0x0F;
        const auto it = models_.find(polled);
        if (it == models_.end()) return {};
        ++polls_;
        TDispenserModel& m = it->second;
        // An 'E' for a finished filling is ignored while a nozzle is still lifted, so the result
        // stays readable until it is hung.
        if (f.Data(polled) == 'E') {
            if (m.GetPhase() == TDispenserModel::Phase::Filling || m.GetPhase() == TDispenserModel::Phase::Suspended) m.Stop();
            else if (m.GetPhase() == TDispenserModel::Phase::Completed && m.Lifted() == 0) m.Reset();
        }
        // The flow step follows the command, so a filling stopped by this poll gains no further
        // volume.
        m.Step();
        return AnswerOf(polled);
    }
    default: return {};
    }
}

}  // namespace pumps::wdlj
