// The simulated Bennet side; see the header.
#include "devices/pumps/drivers/bennet/simulator/bennet_simulator.h"

namespace pumps::bennet {

namespace {

using pumps::testing::TDispenserModel;

// Digits that do not fit are dropped silently, where the driver's BntBcd raises: 1234567 in three
// bytes becomes 67 45 23.
std::string Bcd(std::int64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        const int low = static_cast<int>(value % 10);
        value /= 10;
        const int high = static_cast<int>(value % 10);
        value /= 10;
        out += static_cast<char>(low | (high << 4));
    }
    return out;
}

// Checks neither the length nor the nibbles, so a caller must test the data size first, as
// commands 5 and 26 do.
std::int64_t FromBcd(const std::string& s, size_t from, int bytes)
{
    std::int64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        const auto b = static_cast<unsigned char>(s[from + static_cast<size_t>(i)]);
        v = v * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return v;
}

unsigned char Check(const std::string& s)
{
    unsigned sum = 0;
    for (char c : s) sum += static_cast<unsigned char>(c);
    return static_cast<unsigned char>((0x100 - (sum & 0xFF)) & 0xFF);
}

}  // namespace

TBennetSimulator::TBennetSimulator(int address)
    : address_(address),
      line_(*this, pumps::testing::LineSettings{4800, 8, os::SerialParity::Even, os::SerialStopBits::One},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    // Started in the body, when the lock, the model and the logs exist, because the line calls
    // back into Answer.
    line_.Start();
}

TBennetSimulator::~TBennetSimulator()
{
    // Stopped before the members go, so that no request reaches Answer on a half-destroyed object.
    line_.Stop();
}

void TBennetSimulator::Lift(int hose)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Lift(hose);
}

void TBennetSimulator::Hang()
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Hang();
}

void TBennetSimulator::SetFlow(std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetFlow(mlPerPoll);
}

std::vector<int> TBennetSimulator::Commands()
{
    std::lock_guard<std::mutex> l(lock_);
    return commands_;
}

std::string TBennetSimulator::LastData(int command)
{
    std::lock_guard<std::mutex> l(lock_);
    // Searches from the newest request back. commands_ and data_ are filled in pairs, so one index
    // fits both. A command never received gives the same empty string as one sent without data.
    for (size_t i = commands_.size(); i > 0; --i) {
        if (commands_[i - 1] == command) return data_[i - 1];
    }
    return {};
}

// Returns a copy taken under the lock; changing it does not touch the simulated side.
TDispenserModel TBennetSimulator::Model()
{
    std::lock_guard<std::mutex> l(lock_);
    return model_;
}

std::string TBennetSimulator::Frame(int command, const std::string& data) const
{
    std::string body;
    body += static_cast<char>(command | ((address_ - 1) << 6));
    body += static_cast<char>(data.size());
    body += data;
    return std::string(1, static_cast<char>(0xAA)) + body + static_cast<char>(Check(body));
}

// Runs with the lock already held by Answer and must not take it again, since std::mutex is not
// recursive.
std::string TBennetSimulator::Status()
{
    const auto phase = model_.GetPhase();
    if (phase == TDispenserModel::Phase::Filling) model_.Step();
    // The phase is read again because the step above may have ended the flow.
    const bool filling = model_.GetPhase() == TDispenserModel::Phase::Filling;
    const bool authorised = model_.GetPhase() == TDispenserModel::Phase::Authorised;
    // Must come before the word is built: once the model is neither filling nor authorised, the
    // arm bit drops in this same answer, which is how the driver sees the end of a sale.
    if (!filling && !authorised) armed_ = 0;
    std::uint32_t word = 0x800000;
    static const std::uint32_t kHoseBits[] = {0, 0x1, 0x2, 0x4, 0x80};
    static const std::uint32_t kGradeBits[] = {0, 0x100, 0x200, 0x400, 0x8000};
    if (model_.Lifted() >= 1 && model_.Lifted() <= 4) word |= kHoseBits[model_.Lifted()];
    if (armed_ != 0) word |= 0x8;
    if (filling) word |= 0x10 | kGradeBits[model_.ActiveNozzle()];
    if (prepay_) word |= 0x2000;
    std::string data(6, '\0');
    // Widened before multiplying, as from 214 749 ml the product no longer fits 32 bits. 1500 ml
    // goes out as 00 00 00 15 00 00.
    data += Bcd(std::int64_t(model_.Volume()) * 10000, 6);
    for (int i = 0; i < 4; ++i) data += static_cast<char>((word >> (8 * i)) & 0xFF);
    return data;
}

// An empty result means no answer. Malformed frames and those for another address are dropped
// before the log, so Commands() does not show them; an unknown command for this side is logged but
// stays unanswered.
std::string TBennetSimulator::Answer(const std::string& received)
{
    if (received.size() < 4 || static_cast<unsigned char>(received[0]) != 0xAA) return {};
    const size_t n = static_cast<unsigned char>(received[2]);
    if (received.size() != n + 4 || Check(received.substr(1, n + 2)) != static_cast<unsigned char>(received[n + 3])) return {};
    const int address = (static_cast<unsigned char>(received[1]) >> 6) + 1;
    if (address != address_) return {};
    const int command = static_cast<unsigned char>(received[1]) & 0x3F;
    const std::string data = received.substr(3, n);
    std::lock_guard<std::mutex> l(lock_);
    commands_.push_back(command);
    data_.push_back(data);
    // The phase before the command takes effect; the cases below decide by it even after they have
    // changed the model.
    const auto phase = model_.GetPhase();
    switch (command) {
    case 0: {
        // Hoses count from 0 on the wire here and in the price command, but from 1 in the arming
        // command.
        const int hose = data.size() > 1 ? data[1] + 1 : 1;
        return Frame(command, std::string(2, '\0') + Bcd(model_.Totaliser(hose) * 10000, 7));
    }
    case 1: return Frame(command, Status());
    case 2:
        // Arms only a lifted hose with a preset waiting on an idle model; otherwise the command is
        // acknowledged without effect.
        if (prepay_ && phase == TDispenserModel::Phase::Idle && model_.Lifted() != 0) {
            armed_ = model_.Lifted();
            model_.Authorise(true, preset_, {armed_});
        }
        return Frame(command, {});
    case 3:
        // A flow is only stopped, so its volume can still be read; an armed hose that has not
        // flowed is also reset at once.
        if (phase == TDispenserModel::Phase::Filling || phase == TDispenserModel::Phase::Suspended) {
            model_.Stop();
        } else if (phase == TDispenserModel::Phase::Authorised) {
            model_.Stop();
            model_.Reset();
        }
        armed_ = 0;
        return Frame(command, {});
    case 5:
        if (data.size() == 3) {
            preset_ = FromBcd(data, 0, 3);
            prepay_ = true;
        }
        return Frame(command, {});
    case 10:
        // Only this command drops the prepay; disarming leaves the preset in force for the next
        // arming.
        prepay_ = false;
        preset_ = 0;
        if (phase == TDispenserModel::Phase::Completed) model_.Reset();
        return Frame(command, {});
    case 14: return Frame(command, std::string(1, '\0'));
    case 25: return Frame(command, Bcd(preset_, 3));
    case 26:
        if (data.size() == 4 && data[0] == 0) {
            const int hose = data[1] + 1;
            std::vector<std::int64_t> prices;
            // SetPrices takes the whole list, so the other three hoses are passed their present
            // prices. Data 00 01 23 01 sets hose 2 to 123.
            for (int h = 1; h <= 4; ++h) prices.push_back(h == hose ? FromBcd(data, 2, 2) : model_.Price(h));
            model_.SetPrices(prices);
        }
        return Frame(command, {});
    // The braces make a string of two characters, 6 and the hose; parentheses would give six
    // copies of the hose number.
    case 47: return Frame(command, std::string{6, static_cast<char>(armed_)});
    case 48:
        if (data.size() == 2 && data[0] == 6) {
            const int hose = data[1];
            if (hose >= 1 && hose <= 4 && (phase == TDispenserModel::Phase::Idle || phase == TDispenserModel::Phase::Completed)) {
                // A finished sale is cleared here too, so a new arming works without a command 10
                // before it.
                if (phase == TDispenserModel::Phase::Completed) model_.Reset();
                armed_ = hose;
                // Without a prepay, as in a customer start, the limit is 999990, the same figure
                // as the driver's largest dose.
                model_.Authorise(prepay_, prepay_ ? preset_ : 999990, {hose});
            }
        }
        return Frame(command, {});
    case 9:
    case 37:
    case 38: return Frame(command, {});
    default: return {};
    }
}

// Any fault other than the two named, and any answer shorter than two bytes, is cut to its first
// half: four bytes become two.
std::string TBennetSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && out.size() > 1) out.back() = static_cast<char>(out.back() ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 1) out[1] = static_cast<char>(out[1] ^ 0x01);
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::bennet
