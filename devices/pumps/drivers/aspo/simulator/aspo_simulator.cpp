// The simulated GASCOMM dispenser; see the header.
#include "devices/pumps/drivers/aspo/simulator/aspo_simulator.h"

#include <cstdio>

namespace pumps::aspo {

namespace {

using pumps::testing::TDispenserModel;

std::uint8_t ToBcd(std::int64_t v)
{
    return static_cast<std::uint8_t>((v % 10) | ((v / 10 % 10) << 4));
}

int FromBcd(std::uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}

std::string Message(int code, int b2, int b3)
{
    return std::string{'\x1E', static_cast<char>(code), static_cast<char>(b2), static_cast<char>(b3), '\x0D'};
}

const char* const kSelectedNames[] = {"92", "96", "99", "04", "05"};

// The nozzle of a unit price code (its high nibble), 0 for none.
int PriceNozzle(int code)
{
    switch (code & 0xF0) {
    case 0x20: return 1;
    case 0x60: return 2;
    case 0x90: return 3;
    case 0x10: return 4;
    case 0xA0: return 5;
    default: return 0;
    }
}

}  // namespace

TAspoSimulator::TAspoSimulator(int nozzles)
    : model_(nozzles),
      prices_(static_cast<size_t>(nozzles), 0),
      lastPhase_(model_.GetPhase()),
      line_(*this, pumps::testing::LineSettings{2400, 8, os::SerialParity::Even, os::SerialStopBits::One},
            pumps::testing::TLineFarEnd::Framing::Silence)
{
    line_.SetEcho(true);
    line_.Start();
}

TAspoSimulator::~TAspoSimulator()
{
    line_.Stop();
}

void TAspoSimulator::Lift(int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Lift(nozzle);
    selectedSent_ = false;
    NoteCompletion();
}

void TAspoSimulator::Hang()
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Hang();
    NoteCompletion();
    if (finalPending_) finalAfterHang_ = true;
}

void TAspoSimulator::SetFlow(std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetFlow(mlPerPoll);
}

void TAspoSimulator::SetTotaliser(int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetTotaliser(nozzle, ml);
}

std::vector<std::string> TAspoSimulator::Received()
{
    std::lock_guard<std::mutex> l(lock_);
    return received_;
}

void TAspoSimulator::ClearReceived()
{
    std::lock_guard<std::mutex> l(lock_);
    received_.clear();
}

TDispenserModel TAspoSimulator::Model()
{
    std::lock_guard<std::mutex> l(lock_);
    return model_;
}

int TAspoSimulator::DecimalsCode()
{
    std::lock_guard<std::mutex> l(lock_);
    return decimalsCode_;
}

int TAspoSimulator::EnabledMask()
{
    std::lock_guard<std::mutex> l(lock_);
    return enabledMask_;
}

void TAspoSimulator::NoteCompletion()
{
    const TDispenserModel::Phase now = model_.GetPhase();
    if (now == TDispenserModel::Phase::Completed && lastPhase_ != TDispenserModel::Phase::Completed) {
        finalPending_ = true;
        finalAfterHang_ = false;
    }
    lastPhase_ = now;
}

std::string TAspoSimulator::Answer(const std::string& received)
{
    if (received.size() != 5) return {};
    const auto start = static_cast<std::uint8_t>(received[0]);
    if ((start != 0x1D && start != 0x1E) || received[4] != '\x0D') return {};
    std::lock_guard<std::mutex> l(lock_);
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", start, static_cast<std::uint8_t>(received[1]),
                  static_cast<std::uint8_t>(received[2]), static_cast<std::uint8_t>(received[3]));
    received_.push_back(text);
    std::string answer = Handle(received);
    NoteCompletion();
    return answer;
}

std::string TAspoSimulator::Handle(const std::string& m)
{
    const int code = static_cast<std::uint8_t>(m[1]);
    const auto b2 = static_cast<std::uint8_t>(m[2]);
    const auto b3 = static_cast<std::uint8_t>(m[3]);
    std::string direct;
    if (code == 0x45) {
        if (model_.GetPhase() == TDispenserModel::Phase::Filling || model_.GetPhase() == TDispenserModel::Phase::Authorised)
            model_.Stop();
    } else if (code == 0x51 && b2 == 12) {
        if (b3 != 0) decimalsCode_ = b3;
        direct = Message(0x51, 12, decimalsCode_);
    } else if (code == 0x51 && b2 == 0x59) {
        enabledMask_ = b3;
    } else if (code == 0x5B) {
        const int n = b2 / 16;
        if (n >= 1 && n <= model_.NozzleCount()) {
            const std::int64_t litres = model_.Totaliser(n) / 1000;
            direct = Message(0xAF + 2 * n, ToBcd(litres / 1000000), ToBcd(litres / 10000));
            queued_.push_back(Message(0xB0 + 2 * n, ToBcd(litres / 100), ToBcd(litres)));
        }
    } else if (code == 0x7B) {
        presetHigh_ = FromBcd(b2);
    } else if ((code & 0xF0) == 0xE0) {
        const int high = presetHigh_ >= 0 ? presetHigh_ : (code & 0x0F);
        preset_ = (high * 100LL + FromBcd(b2)) * 1000 + FromBcd(b3) * 10;
        byMoney_ = false;
        presetHigh_ = -1;
    } else if (code == 0x7C) {
        moneyFirst_ = FromBcd(b2);
    } else if ((code & 0xF0) == 0xF0) {
        preset_ = (code & 0x0F) * 10000LL + FromBcd(b2) * 100 + FromBcd(b3);
        byMoney_ = true;
        moneyFirst_ = -1;
    } else if (code == 0x59) {
        model_.Reset();
        const int lifted = model_.Lifted();
        model_.Authorise(byMoney_, preset_, lifted != 0 ? std::vector<int>{lifted} : std::vector<int>{});
    } else if (code >= 0xB1 && code <= 0xBA) {
        if (code & 1) {
            counterFirstCode_ = code;
            counterFirstValue_ = FromBcd(b2) * 100 + FromBcd(b3);
        } else if (counterFirstCode_ == code - 1) {
            const int n = (code - 0xB0) / 2;
            const std::int64_t litres = counterFirstValue_ * 10000LL + FromBcd(b2) * 100 + FromBcd(b3);
            if (n <= model_.NozzleCount()) model_.SetTotaliser(n, litres * 1000);
            counterFirstCode_ = 0;
        }
    } else if (const int n = PriceNozzle(code); n != 0 && code != 0x00) {
        if (n <= model_.NozzleCount()) {
            prices_[static_cast<size_t>(n - 1)] = (code & 0x0F) * 10000LL + FromBcd(b2) * 100 + FromBcd(b3);
            model_.SetPrices(prices_);
        }
    }
    if (!direct.empty()) return direct;
    if (!queued_.empty()) {
        std::string next = queued_.front();
        queued_.pop_front();
        return next;
    }
    const TDispenserModel::Phase phase = model_.GetPhase();
    if (phase == TDispenserModel::Phase::Filling) {
        model_.Step();
        const std::int64_t ml = model_.Volume();
        queued_.push_back(Message(0xE0 + static_cast<int>(ml / 100000), ToBcd(ml / 1000), ToBcd(ml / 10)));
        return Message(0x7B, ToBcd(ml / 100000), 0);
    }
    if (phase == TDispenserModel::Phase::Completed && finalPending_) {
        const std::int64_t amount = model_.Amount();
        queued_.push_back(Message(0xF0 | static_cast<int>(amount / 10000 % 16), ToBcd(amount / 100), ToBcd(amount)));
        if (finalAfterHang_ || model_.Lifted() == 0) finalPending_ = false;
        return Message(0x7C, ToBcd(amount / 10000), ToBcd(amount / 100));
    }
    const int lifted = model_.Lifted();
    if (lifted != 0) {
        if (!selectedSent_ && lifted <= 5) {
            selectedSent_ = true;
            return Message(0xDD, kSelectedNames[lifted - 1][0], kSelectedNames[lifted - 1][1]);
        }
        return Message(0x07, 0, 0);
    }
    return Message(0x00, 0, 0);
}

std::string TAspoSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (fault == pumps::testing::LineFault::BadCheck && out.size() == 5) out[4] = '\x0A';
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() == 5) out[0] = '\x1D';
    else out.resize(out.size() / 2);
    return out;
}

}  // namespace pumps::aspo
