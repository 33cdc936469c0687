// Simulated ADAST dispensers; see the header.
#include "devices/pumps/drivers/adast/simulator/adast_simulator.h"

#include <cstdio>

namespace pumps::adast {

using pumps::testing::LineFault;
using pumps::testing::TDispenserModel;

namespace {

// The width is a minimum that includes the point and the two decimals: 1.5 at width 7 gives
// "0001.50". InfoAnswer places its fields by fixed offsets, so a value has to fit, below 10000 for
// width 7 and below 100 for width 5.
std::string Fraction(double v, int width)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*.2f", width, v);
    return buf;
}

// Sets only address, code and data; L, CRC and end mark come from Encode, so the data has to be
// final before the caller encodes.
TAdastFrame Sealed(int address, char code, const std::string& data)
{
    TAdastFrame f;
    f.SetAddress(static_cast<std::uint8_t>(address));
    f.SetCode(code);
    f.SetData(data);
    return f;
}

}  // namespace

// The line is started last because Answer needs the dispensers and a reader that already waits for
// a sync byte.
TAdastSimulator::TAdastSimulator(std::vector<int> addresses, int nozzles, pumps::testing::LineSettings settings)
    : line_(*this, settings, pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    // The map holds one dispenser an address; a repeated address in the list adds nothing.
    for (int a : addresses) dispensers_.emplace(a, Dispenser{TDispenserModel(nozzles)});
    reader_.Start();
    line_.Start();
}

// Stops the line while the object is still whole: Answer and Corrupt are virtual calls into it and
// use the lock, the reader and the dispensers.
TAdastSimulator::~TAdastSimulator()
{
    line_.Stop();
}

// Takes the same lock as Answer, so a test can move a nozzle between two requests but not in the
// middle of one. An address not given to the constructor throws std::out_of_range.
void TAdastSimulator::Lift(int address, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.Lift(nozzle);
}

void TAdastSimulator::Hang(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    // Hanging up closes a finished filling; its end stays to be confirmed.
    auto& m = dispensers_.at(address).model;
    m.Hang();
    // The confirmed flag is left as it was, so an unconfirmed filling is still reported with the
    // end code after the model is reset.
    if (m.GetPhase() == TDispenserModel::Phase::Completed) m.Reset();
}

void TAdastSimulator::SetFlow(int address, std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetFlow(mlPerPoll);
}

void TAdastSimulator::SetEndAt(int address, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetEndAt(ml);
}

void TAdastSimulator::SetTotaliser(int address, int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    dispensers_.at(address).model.SetTotaliser(nozzle, ml);
}

// Returns a copy taken under the lock: the caller can examine it at leisure, and changing it does
// not touch the simulated dispenser.
TDispenserModel TAdastSimulator::Model(int address)
{
    std::lock_guard<std::mutex> l(lock_);
    return dispensers_.at(address).model;
}

std::string TAdastSimulator::Codes()
{
    std::lock_guard<std::mutex> l(lock_);
    return codes_;
}

TAdastFrame TAdastSimulator::Last(char code)
{
    std::lock_guard<std::mutex> l(lock_);
    const auto it = last_.find(code);
    return it == last_.end() ? TAdastFrame() : it->second;
}

int TAdastSimulator::Confirms()
{
    std::lock_guard<std::mutex> l(lock_);
    return confirms_;
}

// The reader keeps its position between calls, so a request split over two chunks is answered when
// its last byte arrives, and two requests in one chunk give two answers in a row. A bad length or
// CRC gets silence. The lock is held through Handle, which therefore must not take it again.
std::string TAdastSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    std::string out;
    for (char c : received) {
        const auto step = reader_.Feed(static_cast<std::uint8_t>(c));
        if (step == TAdastFrameReader::Step::More) continue;
        if (step == TAdastFrameReader::Step::Done) out += Handle(reader_.Frame());
        // Restarted only after Handle is through, since Frame() refers to the reader's own frame.
        reader_.Start();
    }
    return out;
}

std::string TAdastSimulator::StatusAnswer(int address, const Dispenser& d) const
{
    const TDispenserModel& m = d.model;
    std::string digits(6, '0');
    for (int k = 1; k <= 6; ++k) {
        int s = k <= m.NozzleCount() ? 1 : 0;
        // The order of the tests decides: a lifted nozzle shows 3 even when the dispenser is
        // released, while the others show 8. With four nozzles and nozzle 2 lifted the digits are
        // "131100" when idle and "838800" when released; positions above the nozzle count stay 0.
        if (k <= m.NozzleCount()) {
            if (m.GetPhase() == TDispenserModel::Phase::Filling && m.ActiveNozzle() == k) s = 4;
            else if (m.GetPhase() == TDispenserModel::Phase::Completed && m.ActiveNozzle() == k && m.Lifted() == k) s = 6;
            else if (m.Lifted() == k) s = 3;
            else if (m.GetPhase() == TDispenserModel::Phase::Authorised) s = 8;
        }
        digits[static_cast<size_t>(k - 1)] = "0123456789ABCDEF"[s];
    }
    return Sealed(address, kCodeStatus, digits).Encode();
}

// Builds the 24 data bytes that TTransInfoResponseFrame reads by offset: id (2, binary, high byte
// first), nozzle, '0', 'P', money (7), volume (7), price (5). The model's 1500 ml becomes
// "0001.50" and a price of 5000 minor units "50.00".
std::string TAdastSimulator::InfoAnswer(int address, const Dispenser& d, char code) const
{
    const TDispenserModel& m = d.model;
    std::string data;
    data += static_cast<char>(d.transaction >> 8);
    data += static_cast<char>(d.transaction & 0xFF);
    data += static_cast<char>('0' + (m.ActiveNozzle() % 10));
    data += '0';
    data += 'P';
    data += Fraction(static_cast<double>(m.Amount()) / 100.0, 7);
    data += Fraction(m.Volume() / 1000.0, 7);
    data += Fraction(static_cast<double>(m.Price(m.ActiveNozzle())) / 100.0, 5);
    return Sealed(address, code, data).Encode();
}

// Reads entries of five characters, a hex nozzle code and a four-digit price in minor units:
// "14850" sets nozzle 1 to 4850. It starts from the current prices, so nozzles without an entry
// keep theirs; codes outside the nozzle count are skipped and a cut entry ends the loop.
void TAdastSimulator::ApplyPrices(Dispenser& d, const std::string& data, int first, int count)
{
    std::vector<std::int64_t> prices;
    for (int i = 1; i <= d.model.NozzleCount(); ++i) prices.push_back(d.model.Price(i));
    for (int i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(first + 5 * i);
        if (at + 5 > data.size()) break;
        const int code = data[at] >= 'A' ? data[at] - 'A' + 10 : data[at] - '0';
        if (code >= 1 && code <= static_cast<int>(prices.size())) prices[static_cast<size_t>(code - 1)] = std::stoll(data.substr(at + 1, 4));
    }
    d.model.SetPrices(prices);
}

std::string TAdastSimulator::Handle(const TAdastFrame& request)
{
    // Recorded before the address is looked at, so Codes() and Last() also show broadcasts and
    // requests to absent dispensers.
    codes_ += request.Code();
    last_[request.Code()] = request;
    const int address = request.Address();
    // A stop to address 0 reaches every dispenser and is not answered, as several answers would
    // collide on one line.
    if (address == 0 && request.Code() == kCodeStop) {
        for (auto& [a, d] : dispensers_) d.model.Stop();
        return {};
    }
    const auto it = dispensers_.find(address);
    if (it == dispensers_.end()) return {};
    Dispenser& d = it->second;
    TDispenserModel& m = d.model;
    const std::string& data = request.Data();
    // Each order gets a new transaction number and stays unconfirmed until a confirm frame
    // arrives; that flag is what keeps the end code coming.
    const auto started = [&] {
        ++d.transaction;
        d.confirmed = false;
    };
    switch (request.Code()) {
    case kCodeStatus:
        // The step comes first, so a filling that finishes in it is reported as ended in this same
        // answer.
        m.Step();
        if (m.GetPhase() == TDispenserModel::Phase::Filling) return InfoAnswer(address, d, kCodeTransInfo);
        // Authorised is excluded because there the unconfirmed transaction is an order that has
        // not begun to flow, not an end to report.
        if (!d.confirmed && m.GetPhase() != TDispenserModel::Phase::Authorised) return InfoAnswer(address, d, kCodeTransEnd);
        if (m.Lifted() != 0 && (m.GetPhase() == TDispenserModel::Phase::Idle || m.GetPhase() == TDispenserModel::Phase::NotProgrammed)) {
            // The flag starts true, so the first such request turns it false and gets the
            // authorisation request, the second turns it true and gets the status. Nozzle 1 of
            // four asks with "11234": the lifted nozzle, then all nozzle codes.
            d.askNext = !d.askNext;
            if (!d.askNext) {
                std::string q(1, "0123456789ABCDEF"[m.Lifted() & 0x0F]);
                for (int i = 1; i <= m.NozzleCount(); ++i) q += "0123456789ABCDEF"[i];
                return Sealed(address, kCodeTransEnable, q).Encode();
            }
        }
        return StatusAnswer(address, d);
    case kCodeEnable: {
        if (data.size() < 10) return StatusAnswer(address, d);
        // The first ten characters are nozzle, mode, money (4) and litres (4). Prices are applied
        // before the order is released.
        ApplyPrices(d, data, 10, (static_cast<int>(data.size()) - 10) / 5);
        const bool prepay = data[1] == 'P';
        const std::int64_t money = std::stoll(data.substr(2, 4));
        const std::int64_t litres = std::stoll(data.substr(6, 4));
        // Money limits the order only when no litres are given, and is in whole currency units,
        // hence the factor 100. "1P00000003" carries 3 litres, so it becomes a volume order of
        // 3000 ml.
        if (prepay && litres == 0) m.Authorise(true, money * 100, {data[0] - '0'});
        else m.Authorise(false, litres * 1000, {data[0] - '0'});
        started();
        return StatusAnswer(address, d);
    }
    case kCodePEnable: {
        if (data.size() < 8) return StatusAnswer(address, d);
        ApplyPrices(d, data, 8, (static_cast<int>(data.size()) - 8) / 5);
        const std::int64_t dose = std::stoll(data.substr(2, 6));
        // The six digits count 10 ml steps for a volume and minor units for money: "1V000250" is
        // 2500 ml, "1A010000" is 100.00.
        if (data[1] == 'V') m.Authorise(false, dose * 10, {data[0] - '0'});
        else m.Authorise(true, dose, {data[0] - '0'});
        started();
        return StatusAnswer(address, d);
    }
    case kCodeSetPrices:
        ApplyPrices(d, data, 0, static_cast<int>(data.size()) / 5);
        return StatusAnswer(address, d);
    case kCodeStop:
        m.Stop();
        if (!d.confirmed && m.GetPhase() != TDispenserModel::Phase::Authorised) return InfoAnswer(address, d, kCodeTransEnd);
        return StatusAnswer(address, d);
    case kCodeConfirm:
        d.confirmed = true;
        ++confirms_;
        return StatusAnswer(address, d);
    case kCodeCounter: {
        const int nozzle = data.empty() ? 1 : data[0] - '0';
        const std::int64_t ml = m.Totaliser(nozzle);
        char text[40];
        // The nozzle digit comes straight before the litres, and millilitres below ten are
        // dropped: 123456780 ml on nozzle 1 gives "1123456.78".
        std::snprintf(text, sizeof text, "%d%lld.%02lld", nozzle, static_cast<long long>(ml / 1000),
                      static_cast<long long>((ml % 1000) / 10));
        return Sealed(address, kCodeCounter, text).Encode();
    }
    default:
        return StatusAnswer(address, d);
    }
}

std::string TAdastSimulator::Corrupt(LineFault fault, const std::string& answer)
{
    std::string out = answer;
    switch (fault) {
    case LineFault::BadCheck:
        // The third byte from the end is the low CRC byte; flipping one bit there leaves length
        // and end mark intact, so only the CRC check can refuse the frame.
        if (out.size() > 3) out[out.size() - 3] = static_cast<char>(out[out.size() - 3] ^ 0x01);
        return out;
    case LineFault::ForeignAddress:
        if (out.size() > 2) {
            // The same frame from another address, sealed properly.
            TAdastFrameReader r;
            r.Start();
            // Decoded and encoded again so that the CRC matches the new address and the receiver
            // has to notice the address itself.
            for (char c : out) r.Feed(static_cast<std::uint8_t>(c));
            TAdastFrame f = r.Frame();
            f.SetAddress(static_cast<std::uint8_t>(f.Address() + 1));
            return f.Encode();
        }
        return out;
    default:
        return out.substr(0, out.size() / 2);
    }
}

}  // namespace pumps::adast
