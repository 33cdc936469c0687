// The simulated adapter and dispenser; see the header.
#include "devices/pumps/drivers/bachmann/simulator/bachmann_simulator.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "devices/pumps/drivers/bachmann/bachmann_frame.h"
#include "devices/pumps/drivers/bachmann/bachmann_packet.h"

namespace pumps::bachmann {

using pumps::testing::TDispenserModel;

namespace {

// Plays the far end of the line: station bytes go into Answer(), which sorts them into adapter
// frames and block-protocol characters and returns the wire bytes to send back. A message from the
// station is gathered block by block, and its reply is queued, not returned at once; a later poll
// fetches it. Polls also drive time, since each one steps the dispenser model. The control calls
// and Answer() share the model and the protocol state under lock_, while the helpers that Answer()
// calls take no lock and rely on it being held.
constexpr std::uint8_t kSyncOnLine = 0x91;
constexpr int kNewsEveryPolls = 50;

// Fills from the right and keeps just the low digits when the value is too wide: 1234 in width 3
// gives "234". Zero or a negative value gives all zeros.
std::string Digits(std::int64_t value, int width)
{
    std::string s(static_cast<size_t>(width), '0');
    for (int i = width - 1; i >= 0 && value > 0; --i) {
        s[static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return s;
}

// Stops quietly at the end of the text, so a field wholly beyond it reads as 0. Characters are not
// checked to be digits.
int Num(const std::string& text, size_t pos, size_t width)
{
    int v = 0;
    for (size_t i = pos; i < pos + width && i < text.size(); ++i) v = v * 10 + (text[i] - '0');
    return v;
}

}  // namespace

TBachmannSimulator::TBachmannSimulator(int adapterAddress, int nozzles, pumps::testing::LineSettings settings)
    : model_(nozzles), address_(adapterAddress), line_(*this, settings, pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    // Started in the body, once the whole initialiser list has run, because the line is handed
    // *this.
    line_.Start();
}

TBachmannSimulator::~TBachmannSimulator()
{
    // Stopped before the members go, as the line works on this object.
    line_.Stop();
}

void TBachmannSimulator::Lift(int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Lift(nozzle);
}

void TBachmannSimulator::Hang()
{
    std::lock_guard<std::mutex> l(lock_);
    // The phase has to be read before model_.Hang(), which may change it. The flag lets
    // StatusNow() tell a nozzle lifted again after a filling from one not yet hung up.
    if (model_.GetPhase() == TDispenserModel::Phase::Completed || model_.GetPhase() == TDispenserModel::Phase::Filling)
        hungSinceComplete_ = true;
    model_.Hang();
}

void TBachmannSimulator::SetFlow(std::int32_t mlPerPoll)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetFlow(mlPerPoll);
}

void TBachmannSimulator::SetTotaliser(int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetTotaliser(nozzle, ml);
}

// The price exactly as the last start request carried it, in the units of the line; 0 for a nozzle
// that was never started.
std::int64_t TBachmannSimulator::StartPrice(int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    const auto it = startPrices_.find(nozzle);
    return it == startPrices_.end() ? 0 : it->second;
}

// Silences just the identify command; the other adapter commands are still answered.
void TBachmannSimulator::SetAdapterMute(bool mute)
{
    std::lock_guard<std::mutex> l(lock_);
    adapterMute_ = mute;
}

// Polls are still counted and still step the model while this is on, and queued answers stay
// queued until it is off again.
void TBachmannSimulator::SetEotOnly(bool on)
{
    std::lock_guard<std::mutex> l(lock_);
    eotOnly_ = on;
}

void TBachmannSimulator::SetAnswerDelayMs(int ms)
{
    std::lock_guard<std::mutex> l(lock_);
    answerDelayMs_ = ms;
}

// Refuses the next count blocks whatever their check. A block with a wrong check uses up one of
// them too.
void TBachmannSimulator::NakNext(int count)
{
    std::lock_guard<std::mutex> l(lock_);
    nakCount_ = count;
}

// Overrides the status in the next status text built, whether a poll or a request asks for it; -1
// means no override is pending.
void TBachmannSimulator::ReportStatusOnce(int status)
{
    std::lock_guard<std::mutex> l(lock_);
    statusOnce_ = status;
}

std::vector<std::string> TBachmannSimulator::Received()
{
    std::lock_guard<std::mutex> l(lock_);
    return received_;
}

int TBachmannSimulator::Polls()
{
    std::lock_guard<std::mutex> l(lock_);
    return polls_;
}

TDispenserModel TBachmannSimulator::Model()
{
    std::lock_guard<std::mutex> l(lock_);
    return model_;
}

std::string TBachmannSimulator::Corrupt(pumps::testing::LineFault fault, const std::string& answer)
{
    std::string out = answer;
    if (out.empty()) return out;
    // Flipping one bit of the last byte spoils the check, and one bit of the second byte changes
    // the address. Any other fault, or a foreign address on a one-byte answer, keeps the first
    // half: 7 bytes become 3.
    if (fault == pumps::testing::LineFault::BadCheck) out.back() = static_cast<char>(out.back() ^ 0x01);
    else if (fault == pumps::testing::LineFault::ForeignAddress && out.size() > 1) out[1] = static_cast<char>(out[1] ^ 0x01);
    else out = out.substr(0, out.size() / 2);
    return out;
}

int TBachmannSimulator::StatusNow() const
{
    switch (model_.GetPhase()) {
    case TDispenserModel::Phase::Filling:
    case TDispenserModel::Phase::Suspended: return 2;
    case TDispenserModel::Phase::Completed:
        // After a filling: 4 once no nozzle is lifted, 5 while the nozzle is still out, and 1 when
        // one is lifted again after a hang-up. The next start request clears that flag.
        if (model_.Lifted() == 0) return 4;
        return hungSinceComplete_ ? 1 : 5;
    default: return model_.Lifted() != 0 ? 1 : 0;
    }
}

int TBachmannSimulator::NozzleNow() const
{
    // Goes by the true status, not by a pending override. At status 4 nothing is lifted, so the
    // nozzle has to come from the model's active one.
    const int s = StatusNow();
    if (s == 2 || s == 4 || s == 5) return model_.ActiveNozzle();
    return model_.Lifted();
}

std::int32_t TBachmannSimulator::PulseCount() const
{
    // The offset is the volume at the last adapter clear: cleared at 5000 ml, a volume of 7500 ml
    // counts as 2500. The floor of 0 covers a volume below the offset.
    return std::max(model_.Volume() - pulseOffset_, 0);
}

// Builds the 12 characters before the type's own fields, so those start at position 12: channel 1,
// type "0002", N(S) 1 and N(R) 0 give "01100002ZD01".
std::string TBachmannSimulator::Header(int channel, const std::string& type)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string h;
    h += kHex[(channel >> 4) & 0xF];
    h += kHex[channel & 0xF];
    h += static_cast<char>('0' + (vs_ & 1));
    h += static_cast<char>('0' + (vr_ & 1));
    return h + type + "ZD01";
}

std::string TBachmannSimulator::StatusText()
{
    int status = StatusNow();
    if (statusOnce_ >= 0) {
        status = statusOnce_;
        statusOnce_ = -1;
    }
    // Remembered so that HandlePoll() sends a status unasked when something changed. After an
    // override the true status differs from the remembered one, so the next idle poll reports it.
    reportedStatus_ = status;
    reportedNozzle_ = NozzleNow();
    return Header(1, "0000") + Digits(reportedNozzle_, 2) + Digits(status, 2) + "00";
}

std::string TBachmannSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    // Input may arrive in pieces. Each break below leaves an incomplete frame or sequence in the
    // buffer until more bytes come.
    input_ += received;
    std::string out;
    while (!input_.empty()) {
        const auto b0 = static_cast<std::uint8_t>(input_[0]);
        // Compared before bit 7 is masked off: 0x91 has three bits set, so it can't be a
        // block-protocol character with even parity.
        if (b0 == kSyncOnLine) {
            if (input_.size() < 3) break;
            const size_t length = static_cast<std::uint8_t>(input_[2]) & 0x7F;
            if (input_.size() < length + 4) break;
            out += HandleAdapter(input_.substr(0, length + 4));
            input_.erase(0, length + 4);
            continue;
        }
        // Block-protocol characters reach the dispenser only through an open channel; until then
        // they are dropped.
        if (!channelOpen_) {
            input_.erase(0, 1);
            continue;
        }
        const std::uint8_t c = b0 & 0x7F;
        if (c == kSTX) {
            size_t end = 1;
            while (end < input_.size() && (input_[end] & 0x7F) != kETX && (input_[end] & 0x7F) != kETB) ++end;
            // Waits for the check character after ETB/ETX as well; with no terminator found, end
            // equals the size and this also holds.
            if (end + 1 >= input_.size()) break;
            std::string text;
            std::uint8_t x = 0;
            for (size_t i = 1; i <= end; ++i) {
                const std::uint8_t ch = static_cast<std::uint8_t>(input_[i]) & 0x7F;
                x ^= ch;
                if (i < end) text += static_cast<char>(ch);
            }
            const bool ok = (x & 0x7F) == (static_cast<std::uint8_t>(input_[end + 1]) & 0x7F);
            const bool last = (input_[end] & 0x7F) == kETX;
            input_.erase(0, end + 2);
            out += HandleBlock(text, last, ok);
            continue;
        }
        if (c == '0' || c == '1' || c == kDLE) {
            if (input_.size() < 2) break;
            const char second = static_cast<char>(input_[1] & 0x7F);
            input_.erase(0, 2);
            // A pseudo-terminal's purge may drop the station's closing EOT
            // before this side read it (a real line has sent it by then):
            // a message whose last block came is taken all the same.
            if (c != kDLE && second == kENQ && lastBlockIn_ && !receiving_.empty()) {
                HandleMessage(receiving_);
                receiving_.clear();
            }
            if (c == kDLE) out += HandleAck(second);
            else if (second == kENQ && c == '0') out += HandlePoll();
            else if (second == kENQ) {
                // A select starts a new message, so the block count returns to zero and the first
                // good block is acknowledged with DLE "1".
                receiving_.clear();
                lastBlockIn_ = false;
                blocksIn_ = 0;
                out += RawImage(std::string{static_cast<char>(kDLE), '0'});
            }
            continue;
        }
        if (c == kEOT) {
            input_.erase(0, 1);
            // The closing EOT hands over the gathered text. Nothing is sent back here; the reply
            // waits for a poll.
            if (!receiving_.empty()) {
                HandleMessage(receiving_);
                receiving_.clear();
            }
            continue;
        }
        input_.erase(0, 1);
    }
    // The lock is held during the sleep, so control calls from other threads wait as well.
    if (!out.empty() && answerDelayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answerDelayMs_));
    return out;
}

std::string TBachmannSimulator::HandleAdapter(const std::string& frame)
{
    const int address = static_cast<std::uint8_t>(frame[1]) & 0x7F;
    const int command = static_cast<std::uint8_t>(frame[3]) & 0x7F;
    // Identify goes to address 0 and is answered with the adapter's own address, which is how the
    // station learns it. Commands to a foreign address get no answer.
    if (command == kAdapterIdentify && address == 0) {
        if (adapterMute_) return {};
        TBCommandFrame answer(kAdapterIdentify, static_cast<std::uint8_t>(address_));
        return answer.WireImage();
    }
    if (address != address_) return {};
    TBFrame answer;
    answer.SetAddress(static_cast<std::uint8_t>(address_));
    answer.SetCommand(static_cast<std::uint8_t>(command));
    answer.SetLength(1);
    switch (command) {
    // Clear moves the offset first and then falls through, so its own answer already reports a
    // count of 0.
    case kAdapterClear: pulseOffset_ = model_.Volume(); [[fallthrough]];
    case kAdapterOpen:
    case kAdapterRead: {
        if (command == kAdapterOpen) channelOpen_ = true;
        const std::int32_t units = PulseCount() / 10;
        answer.SetLength(7);
        answer.Buffer[4] = 0x30;
        std::int32_t v = units;
        // Five digits, lowest first, in units of 10 ml: 2500 ml is 250 units and goes out as 0, 5,
        // 2, 0, 0.
        for (int i = 5; i <= 9; ++i) {
            answer.Buffer[static_cast<size_t>(i)] = static_cast<std::uint8_t>(0x30 + v % 10);
            v /= 10;
        }
        break;
    }
    case kAdapterClose:
        channelOpen_ = false;
        sending_.clear();
        break;
    default: return {};
    }
    return answer.WireImage();
}

std::string TBachmannSimulator::HandlePoll()
{
    ++polls_;
    model_.Step();
    // A new poll abandons a message whose acknowledgements never finished. If it came from the
    // queue it is still at the front and starts again from its first block.
    sending_.clear();
    if (eotOnly_) return RawImage(std::string(1, static_cast<char>(kEOT)));
    sendingQueued_ = false;
    // Order of precedence: queued answers, then the reset request until the link is up, then news
    // of the status, and otherwise a bare EOT.
    if (!queue_.empty()) {
        sending_ = queue_.front();
        sendingQueued_ = true;
    } else if (!linkUp_) {
        sending_ = "01?<00";
    } else if (statusOnce_ >= 0 || StatusNow() != reportedStatus_ || NozzleNow() != reportedNozzle_ ||
               polls_ - lastNews_ >= kNewsEveryPolls) {
        // A quiet dispenser still reports now and then, so the station
        // does not take it for gone.
        sending_ = StatusText();
    }
    if (!sending_.empty()) lastNews_ = polls_;
    if (sending_.empty()) return RawImage(std::string(1, static_cast<char>(kEOT)));
    sendPos_ = 0;
    expectAck_ = 0;
    return NextBlock();
}

std::string TBachmannSimulator::NextBlock()
{
    // Kept in a member because HandleAck() advances by it. A text of 56 characters goes as blocks
    // of 21, 21 and 14, the last one closed with ETX.
    blockLen_ = std::min<size_t>(kBlockText, sending_.size() - sendPos_);
    const bool last = sendPos_ + blockLen_ >= sending_.size();
    return RawImage(std::string(1, static_cast<char>(kSTX)) + sending_.substr(sendPos_, blockLen_) +
                    std::string(1, static_cast<char>(last ? kETX : kETB)));
}

std::string TBachmannSimulator::HandleAck(char digit)
{
    if (sending_.empty()) return {};
    // A wrong digit ends the transfer without moving on or removing the queued text, so a later
    // poll sends the whole message again.
    if (digit - '0' != expectAck_) return RawImage(std::string(1, static_cast<char>(kEOT)));
    expectAck_ ^= 1;
    sendPos_ += blockLen_;
    if (sendPos_ < sending_.size()) return NextBlock();
    // The whole message went: an information message advances N(S).
    if (sending_.size() > 4 && sending_[2] >= '0' && sending_[2] <= '1') vs_ ^= 1;
    // Removed only now that the last block is acknowledged; a message broken off earlier stays
    // queued.
    if (sendingQueued_ && !queue_.empty()) queue_.pop_front();
    sending_.clear();
    return RawImage(std::string(1, static_cast<char>(kEOT)));
}

std::string TBachmannSimulator::HandleBlock(const std::string& text, bool last, bool checkOk)
{
    // A refused block is neither stored nor counted, so its repeat gets the same DLE digit the
    // first sending would have had.
    if (!checkOk || nakCount_ > 0) {
        if (nakCount_ > 0) --nakCount_;
        return RawImage(std::string(1, static_cast<char>(kNAK)));
    }
    receiving_ += text;
    lastBlockIn_ = last;
    ++blocksIn_;
    return RawImage(std::string{static_cast<char>(kDLE), blocksIn_ % 2 == 1 ? '1' : '0'});
}

void TBachmannSimulator::HandleMessage(const std::string& text)
{
    received_.push_back(text);
    if (text.size() < 4) return;
    const char c2 = text[2];
    if (c2 == '?') {
        // The station resets the channel: sequences from zero, and an RR
        // tells it the dispenser is there.
        vs_ = vr_ = 0;
        linkUp_ = true;
        // Answers built before the reset carry old sequence numbers, so they are discarded before
        // the RR is queued.
        queue_.clear();
        queue_.push_back("0180");
        return;
    }
    if (c2 == '<') {
        linkUp_ = true;
        return;
    }
    if (c2 == '8') return;
    if (text.size() < 14) return;
    linkUp_ = true;
    // Set before the switch so that the answer built there acknowledges this request: N(S) 0 gives
    // N(R) 1, and N(S) 1 gives 0.
    vr_ = (text[2] - '0' + 1) & 1;
    const int type = Num(text, 4, 4);
    switch (type) {
    case 0: queue_.push_back(StatusText()); break;
    case 1: {
        // A start request too short for its fields changes nothing and queues no answer.
        if (text.size() < 31) break;
        const int nozzle = Num(text, 12, 2);
        const std::int64_t price = Num(text, 15, 4);
        const std::int64_t preset = Num(text, 19, 6);
        const int kind = text[26] - '0';
        startPrices_[nozzle] = price;
        std::vector<std::int64_t> prices;
        // The model takes prices for all nozzles together, so the others are passed with the price
        // they already have.
        for (int n = 1; n <= model_.NozzleCount(); ++n) prices.push_back(n == nozzle ? price : model_.Price(n));
        model_.SetPrices(prices);
        // A new filling counts from zero, so an offset left by an earlier clear must not be
        // subtracted from it.
        pulseOffset_ = 0;
        hungSinceComplete_ = false;
        if (kind == 2) model_.Authorise(true, preset, {nozzle});
        else if (kind == 1) model_.Authorise(false, preset * 10, {nozzle});
        else model_.Authorise(false, 999990, {nozzle});
        queue_.push_back(StatusText());
        break;
    }
    case 2: {
        // After the 12-character header, "000" puts the volume at position 15, and the 13 zeros
        // put the nozzle digit at 34, where OutputVolume() and OutputNozzle() read them. 12345 ml
        // is sent as 001234.
        std::string t = Header(1, "0002") + "000" + Digits(model_.Volume() / 10, 6) + std::string(13, '0');
        t += static_cast<char>('0' + model_.ActiveNozzle());
        queue_.push_back(t);
        break;
    }
    case 3: {
        std::string t = Header(1, "0003") + "01";
        // Each nozzle takes 21 characters: a zero, the total in units of 10 ml and ten more zeros.
        // The first group starts at position 14.
        for (int n = 1; n <= model_.NozzleCount(); ++n) t += "0" + Digits(model_.Totaliser(n) / 10, 10) + std::string(10, '0');
        queue_.push_back(t);
        break;
    }
    case 4:
        // Only "1" at position 14 stops the dispenser; other control requests just get the status.
        if (text.size() >= 15 && text[14] == '1') model_.Stop();
        queue_.push_back(StatusText());
        break;
    case 9999: {
        // The fixed part is 46 characters long, with the last dose, here zero, at position 26
        // where LastDose() reads it. The totals follow in the same 21-character groups as in the
        // counter answer.
        std::string t = Header(0, "9999") + "00" + std::string(12, '0') + Digits(0, 6) + std::string(14, '0');
        for (int n = 1; n <= model_.NozzleCount(); ++n) t += "0" + Digits(model_.Totaliser(n) / 10, 10) + std::string(10, '0');
        queue_.push_back(t);
        break;
    }
    default: queue_.push_back(StatusText()); break;
    }
}

}  // namespace pumps::bachmann
