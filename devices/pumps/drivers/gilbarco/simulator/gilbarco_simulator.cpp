// Simulated Gilbarco dispensers; see the header.
#include "devices/pumps/drivers/gilbarco/simulator/gilbarco_simulator.h"

#include "devices/pumps/drivers/gilbarco/gilbarco_frame.h"

namespace pumps::gilbarco {

using pumps::testing::LineFault;
using pumps::testing::TDispenserModel;

namespace {

void PutDigits(std::string& out, size_t at, std::int64_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<char>(DigitWord(static_cast<int>(value % 10)));
        value /= 10;
    }
}

std::int64_t ReadDigits(const std::string& words, size_t from)
{
    std::int64_t v = 0;
    std::int64_t scale = 1;
    for (size_t i = from; i < words.size(); ++i) {
        v += (static_cast<std::uint8_t>(words[i]) & 0x0F) * scale;
        scale *= 10;
    }
    return v;
}

}  // namespace

TGilbarcoSimulator::TGilbarcoSimulator(std::vector<int> addresses, pumps::testing::LineSettings settings,
                                       bool moneyRunning, int nozzles)
    : moneyRunning_(moneyRunning), line_(*this, settings, pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    for (int a : addresses) dispensers_.emplace(a, Dispenser{TDispenserModel(nozzles)});
    line_.Start();
}

TGilbarcoSimulator::~TGilbarcoSimulator()
{
    line_.Stop();
}

TGilbarcoSimulator::Dispenser* TGilbarcoSimulator::Find(int address)
{
    const auto it = dispensers_.find(address);
    return it == dispensers_.end() ? nullptr : &it->second;
}

void TGilbarcoSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.Lift(nozzle);
}

void TGilbarcoSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // Hanging up closes a finished filling: the pump is off again, its
    // transaction still readable.
    auto& m = dispensers_.at(address).model;
    m.Hang();
    if (m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
}

void TGilbarcoSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetFlow(mlPerPoll);
}

void TGilbarcoSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetEndAt(ml);
}

void TGilbarcoSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetTotaliser(nozzle, ml);
}

void TGilbarcoSimulator::RejectDataNext(int count, int highNibble)
{
    std::lock_guard<std::mutex> l(lock_);
    rejectCount_ = count;
    rejectNibble_ = highNibble;
}

void TGilbarcoSimulator::ForceStatus(int address, int status)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).forced = status;
}

TDispenserModel TGilbarcoSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return dispensers_.at(address).model;
}

std::vector<std::string> TGilbarcoSimulator::Received()
{
    std::lock_guard<std::mutex> l(lock_);
    return received_;
}

void TGilbarcoSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    received_.clear();
}

int TGilbarcoSimulator::BadBlocks()
{
    std::lock_guard<std::mutex> l(lock_);
    return badBlocks_;
}

int TGilbarcoSimulator::StatusOf(const TDispenserModel& m)
{
    switch (m.GetPhase()) {
    case TDispenserModel::Phase::Authorised: return kStatusAuthorised;
    case TDispenserModel::Phase::Filling:
    case TDispenserModel::Phase::Suspended: return kStatusBusy;
    case TDispenserModel::Phase::Completed: return m.Lifted() != 0 ? kStatusEndA : kStatusOff;
    default: return m.Lifted() != 0 ? kStatusCall : kStatusOff;
    }
}

std::string TGilbarcoSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    std::string answer;
    for (char c : received) {
        const auto b = static_cast<std::uint8_t>(c);
        if (inBlock_) {
            block_ += c;
            if (b == kWordEnd) {
                inBlock_ = false;
                answer += Block(block_);
            }
            continue;
        }
        if (b == kWordStart) {
            inBlock_ = true;
            block_.assign(1, c);
            continue;
        }
        answer += Command(b);
    }
    return answer;
}

std::string TGilbarcoSimulator::Command(std::uint8_t byte)
{
    received_.push_back(std::string(1, static_cast<char>(byte)));
    const int address = byte & 0x0F;
    Dispenser* d = Find(address);
    if (d == nullptr) return {};
    TDispenserModel& m = d->model;
    const auto reply = [address](int high) { return std::string(1, static_cast<char>((high << 4) | address)); };
    switch (byte & 0xF0) {
    case kCmdStatus:
        m.Step();
        return reply(d->forced >= 0 ? d->forced : StatusOf(m));
    case kCmdAuthorise:
        if (d->hasPreset) m.Authorise(d->byMoney, d->preset, {});
        d->hasPreset = false;
        return {};
    case kCmdDataNext:
        blockAddress_ = address;
        if (rejectCount_ > 0) {
            --rejectCount_;
            return reply(rejectNibble_);
        }
        return reply(0xD);
    case kCmdStop:
        m.Stop();
        return {};
    case kCmdTransaction: {
        std::string out(kTransactionLength, static_cast<char>(0xE0));
        out[9] = static_cast<char>(DigitWord(m.ActiveNozzle() > 0 ? m.ActiveNozzle() - 1 : 0));
        PutDigits(out, 17, m.Volume(), 6);
        out[31] = static_cast<char>(CheckWord(reinterpret_cast<const std::uint8_t*>(out.data()), 31));
        return out;
    }
    case kCmdTotals: {
        std::string out(1, static_cast<char>(kWordStart));
        for (int n = 1; n <= m.NozzleCount(); ++n) {
            std::string block(kTotalsBlockLength, static_cast<char>(0xE0));
            block[1] = static_cast<char>(DigitWord(n - 1));
            PutDigits(block, 3, m.Totaliser(n) / 10, 8);
            out += block;
        }
        out += static_cast<char>(kWordCheck);
        out += static_cast<char>(CheckWord(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
        out += static_cast<char>(0xE0);
        return out;
    }
    case kCmdRunningAmount: {
        std::string out(kRunningAmountLength, static_cast<char>(0xE0));
        PutDigits(out, 0, moneyRunning_ ? m.Amount() : m.Volume(), 6);
        return out;
    }
    default:
        return {};
    }
}

std::string TGilbarcoSimulator::Block(const std::string& bytes)
{
    received_.push_back(bytes);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    if (n < 4 || raw[n - 3] != kWordCheck || raw[n - 2] != CheckWord(raw, n - 2)) {
        ++badBlocks_;
        return {};
    }
    Dispenser* d = Find(blockAddress_);
    if (d == nullptr) return {};
    TDispenserModel& m = d->model;
    const std::string words = bytes.substr(1, n - 4);
    const auto w = [&words](size_t i) { return i < words.size() ? static_cast<std::uint8_t>(words[i]) : 0; };
    // The lifted-nozzle query.
    if (words.size() == 5 && w(1) == 0xFE) {
        std::string out(kLiftedAnswerLength, static_cast<char>(0xE0));
        out[14] = static_cast<char>(DigitWord(m.Lifted()));
        return out;
    }
    // A unit price of a grade.
    if (words.size() == 9 && w(0) == 0xE5 && w(2) == kWordGrade && w(4) == kWordUnitPrice) {
        std::vector<std::int64_t> prices;
        for (int i = 1; i <= m.NozzleCount(); ++i) prices.push_back(m.Price(i));
        const size_t grade = static_cast<size_t>(w(3) & 0x0F);
        if (grade < prices.size()) prices[grade] = ReadDigits(words.substr(5), 0);
        m.SetPrices(prices);
        return {};
    }
    // A preset: money (F2) or volume (F1) in the second word.
    if (words.size() > 3 && (w(1) == kWordMoneyPreset || w(1) == kWordVolumePreset)) {
        const size_t amountAt = words.find(static_cast<char>(kWordAmount));
        if (amountAt == std::string::npos) return {};
        const std::int64_t amount = ReadDigits(words, amountAt + 1);
        const bool byMoney = w(1) == kWordMoneyPreset;
        // The flow starts only with the authorise command that follows.
        d->hasPreset = true;
        d->byMoney = byMoney;
        d->preset = byMoney ? amount : amount * 10;
        return {};
    }
    return {};
}

std::string TGilbarcoSimulator::Corrupt(LineFault fault, const std::string& answer)
{
    std::string out = answer;
    switch (fault) {
    case LineFault::BadCheck:
        if (out.size() >= static_cast<size_t>(kTransactionLength)) out[31] = static_cast<char>(out[31] ^ 0x01);
        else if (!out.empty()) out[0] = static_cast<char>(out[0] ^ 0x10);
        return out;
    case LineFault::ForeignAddress:
        if (!out.empty()) out[0] = static_cast<char>((out[0] & 0xF0) | ((out[0] + 1) & 0x0F));
        return out;
    default:
        return out.substr(0, out.size() / 2);
    }
}

}  // namespace pumps::gilbarco
