/*
 * Plays a payment terminal on a pseudo-terminal, with scripted cards, purses and faults. The
 * station sends an enquiry, a framed request and an end byte; then the roles turn round and the
 * terminal enquires, sends its answer frame and waits for the acknowledgement. OnBytes feeds the
 * OnByte state machine, Answer builds the reply and changes the purses, and OnBytes opens the
 * answer phase after the set delay. The script and protocol state are shared under lock_, which
 * TakeFault, OnByte and the answer builders expect their caller to hold.
 */
#include "devices/terminals/simulators/petrol_simulator.h"

#include <chrono>
#include <thread>

#include "devices/serial/pty_device.h"

namespace proccard::sim {

namespace {

constexpr char kStx = 0x02, kEtx = 0x03, kEot = 0x04, kEnq = 0x05, kAck = 0x06, kNak = 0x15;
// The explicit length keeps the closing zero byte, at which the plain C string constructor would
// stop.
const std::string kEnquiry("\x05\x7F\x7F\x00", 4);

// Pads with zeros to a fixed width: Num(750, 11) is 00000000750. A negative value is written as
// zeros, and one wider than the field is not cut, so values have to fit or the fields after them
// shift.
std::string Num(std::int64_t v, int width)
{
    if (v < 0) v = 0;
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
    return s;
}

// Reads a number leniently: non-digits are skipped and a text that ends early gives the digits it
// has, so a missing field reads as 0.
std::int64_t Field(const std::string& t, std::size_t pos, std::size_t len)
{
    std::int64_t v = 0;
    for (std::size_t i = pos; i < pos + len && i < t.size(); ++i)
        if (t[i] >= '0' && t[i] <= '9') v = v * 10 + (t[i] - '0');
    return v;
}

char Lrc(const std::string& s)
{
    char x = 0;
    for (char c : s) x ^= c;
    return x;
}

}  // namespace

TPetrolSimulator::TPetrolSimulator() : pty_(std::make_unique<serial::TPtyDevice>())
{
    pty_->SetFraming(serial::TPtyDevice::Framing::ByteStream);
    // Kept as a copy, so SlavePath still answers after PowerOff has destroyed the device.
    slavePath_ = pty_->SlavePath();
}

TPetrolSimulator::~TPetrolSimulator() { Stop(); }

const std::string& TPetrolSimulator::SlavePath() const { return slavePath_; }

void TPetrolSimulator::Start()
{
    pty_->Start([this](const std::string& bytes) { OnBytes(bytes); });
}

// The flag is set first and the lock released before the device is stopped, so an OnBytes in its
// delay can take the lock, see the flag and leave. The null check lets the destructor run after
// PowerOff.
void TPetrolSimulator::Stop()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    if (pty_) pty_->Stop();
}

void TPetrolSimulator::PowerOff()
{
    Stop();
    pty_.reset();
}

void TPetrolSimulator::InsertCard(const std::string& cardId)
{
    std::lock_guard<std::mutex> g(lock_);
    cardId_ = cardId;
}

void TPetrolSimulator::SetPurse(const TSimPurse& purse)
{
    std::lock_guard<std::mutex> g(lock_);
    purses_[purse.number] = purse;
}

TSimPurse TPetrolSimulator::Purse(int number) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = purses_.find(number);
    return it == purses_.end() ? TSimPurse{} : it->second;
}

void TPetrolSimulator::SetFault(Fault fault, int times, char value)
{
    std::lock_guard<std::mutex> g(lock_);
    fault_ = fault;
    faultTimes_ = times;
    faultValue_ = value;
}

void TPetrolSimulator::SetLnrCard(const TSimLnrCard& card)
{
    std::lock_guard<std::mutex> g(lock_);
    lnr_ = card;
}

std::int64_t TPetrolSimulator::LnrTaken() const
{
    std::lock_guard<std::mutex> g(lock_);
    return lnrTaken_;
}

void TPetrolSimulator::SetClientName(const std::string& name)
{
    std::lock_guard<std::mutex> g(lock_);
    clientName_ = name;
}

void TPetrolSimulator::SetBank(const TSimBank& bank)
{
    std::lock_guard<std::mutex> g(lock_);
    bank_ = bank;
}

void TPetrolSimulator::SetAnswerDelay(int ms)
{
    std::lock_guard<std::mutex> g(lock_);
    answerDelay_ = ms;
}

std::vector<std::string> TPetrolSimulator::Requests() const
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void TPetrolSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> g(lock_);
    requests_.clear();
}

int TPetrolSimulator::EnquiriesSeen() const
{
    std::lock_guard<std::mutex> g(lock_);
    return enquiries_;
}

int TPetrolSimulator::FramesSeen() const
{
    std::lock_guard<std::mutex> g(lock_);
    return frames_;
}

// Uses up one occurrence of the scripted fault. With a count of 2 the first two matching calls
// return true, then the fault is None; asking about another fault consumes nothing.
bool TPetrolSimulator::TakeFault(Fault f)
{
    if (fault_ != f || faultTimes_ <= 0) return false;
    if (--faultTimes_ == 0) fault_ = Fault::None;
    return true;
}

void TPetrolSimulator::Write(const std::string& bytes)
{
    if (pty_) pty_->Write(bytes.data(), bytes.size());
}

void TPetrolSimulator::OnBytes(const std::string& bytes)
{
    int delay = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (char c : bytes) OnByte(static_cast<std::uint8_t>(c));
        if (!answerPending_) return;
        answerPending_ = false;
        delay = answerDelay_;
    }
    // The terminal works on the request: the answer's enquiry follows the
    // delay, which is slept without the lock so that tests may script.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    while (std::chrono::steady_clock::now() < until) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stopping_) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::lock_guard<std::mutex> g(lock_);
    // The lock was free during the delay, so the state is checked again before anything is sent.
    if (stopping_ || state_ != State::WaitAckEnq) return;
    if (TakeFault(Fault::Silent)) {
        state_ = State::Idle;
        return;
    }
    if (TakeFault(Fault::AnswerEnqWrong)) {
        Write(std::string("\x05\x7F\x7F\x01", 4));
        state_ = State::Idle;
        return;
    }
    Write(kEnquiry);
}

void TPetrolSimulator::OnByte(std::uint8_t b)
{
    switch (state_) {
    case State::Idle:
        inbox_.push_back(static_cast<char>(b));
        // A sliding window of the last four bytes, so noise ahead of an enquiry does not hide it.
        if (inbox_.size() > 4) inbox_.erase(0, inbox_.size() - 4);
        if (inbox_ == kEnquiry) {
            inbox_.clear();
            ++enquiries_;
            // The fault branches stay in Idle, so the station has to enquire again; only the
            // acknowledged enquiry opens the frame state.
            if (TakeFault(Fault::EnqAnswersEnq)) {
                WriteByte(kEnq);
            } else if (TakeFault(Fault::EnqAnswersNak)) {
                WriteByte(kNak);
            } else if (TakeFault(Fault::EnqSilent)) {
            } else if (TakeFault(Fault::EnqOtherByte)) {
                WriteByte(0x41);
            } else {
                WriteByte(kAck);
                state_ = State::Frame;
            }
        }
        break;
    case State::Frame:
        if (inbox_.empty() && b != kStx) {
            if (b == kEot) state_ = State::Idle;  // the station gave up
            break;
        }
        inbox_.push_back(static_cast<char>(b));
        // The frame is complete one byte after ETX, since that byte is the checksum. The text lies
        // between STX and ETX, so it cannot contain an ETX itself. The checksum covers the text
        // and ETX but not STX.
        if (inbox_.size() >= 3 && inbox_[inbox_.size() - 2] == kEtx) {
            ++frames_;
            const std::string text = inbox_.substr(1, inbox_.size() - 3);
            const bool good = Lrc(inbox_.substr(1, inbox_.size() - 2)) == inbox_.back();
            inbox_.clear();
            // Silence and NAK both keep the Frame state, so the station may resend without a new
            // enquiry. Such frames count in frames_ but do not reach requests_.
            if (TakeFault(Fault::FrameSilent)) break;
            if (!good || TakeFault(Fault::FrameNak)) {
                WriteByte(kNak);
                break;
            }
            WriteByte(kAck);
            requests_.push_back(text);
            // The request takes effect here, before the answer is offered: a debit stands even if
            // the station never collects the reply.
            answerText_ = Answer(text);
            state_ = State::WaitEot;
        }
        break;
    case State::WaitEot:
        if (b == kEot) {
            // An empty answer, as for an unknown command, returns to Idle, and the station hears
            // nothing after its end byte.
            state_ = answerText_.empty() ? State::Idle : State::WaitAckEnq;
            answerPending_ = !answerText_.empty();
        }
        break;
    case State::WaitAckEnq:
        if (b == kAck) {
            SendAnswerFrame();
            state_ = State::WaitAckFrame;
        } else if (b == kEot) {
            state_ = State::Idle;
        }
        break;
    case State::WaitAckFrame:
        if (b == kAck) {
            if (TakeFault(Fault::AnswerNoEot)) WriteByte(kAck);
            else WriteByte(kEot);
            answerText_.clear();
            state_ = State::Idle;
        } else if (b == kNak) {
            // Resends the stored text without running the request again, so a NAK causes no second
            // debit. A bad checksum scripted once spoils just the first sending.
            SendAnswerFrame();
        }
        break;
    }
}

void TPetrolSimulator::SendAnswerFrame()
{
    std::string frame = std::string(1, kStx) + answerText_ + kEtx;
    char lrc = Lrc(frame.substr(1));
    if (TakeFault(Fault::AnswerBadLrc)) lrc ^= 0x55;
    Write(frame + lrc);
}

TSimPurse* TPetrolSimulator::PurseByNumber(int number)
{
    auto it = purses_.find(number);
    return it == purses_.end() ? nullptr : &it->second;
}

TSimPurse* TPetrolSimulator::PurseByProduct(int product)
{
    for (auto& [n, p] : purses_)
        if (p.product == product) return &p;
    return nullptr;
}

std::string TPetrolSimulator::PurseAnswer(const std::string& pkt, int number)
{
    // Needs a card id of 20 characters, as the answer takes characters 10 to 19; with fewer than
    // 14, substr throws. A missing or closed purse gives the short form without the four amounts.
    std::string a = "L" + pkt + "0" + "000" + cardId_.substr(10, 4) + cardId_.substr(14, 6) + std::string(12, '0');
    const TSimPurse* p = PurseByNumber(number);
    if (p == nullptr || !p->open) return a;
    return a + Num(p->balance, 11) + Num(p->creditBound, 11) + Num(0, 11) + Num(p->dailyLeft, 11);
}

// "N": a debit by money ("*", pre-debit "V") buys litres at the discounted
// price, one by quantity ("-", "M") costs them; a return ("+") gives back the
// quantity, or the sum, it names.
std::string TPetrolSimulator::LnrAnswer(const std::string& t)
{
    const std::string pkt = t.substr(1, 4);
    if (t.size() < 27) return "O" + pkt + "2";
    const char op = t[6];
    const std::int64_t amount = Field(t, 7, 10);
    const std::int64_t qty = Field(t, 17, 8);
    // Divisor for the sums below; the fallback of 1 keeps an unset price from dividing by zero.
    const std::int64_t price = lnr_.discountedPrice > 0 ? lnr_.discountedPrice : 1;
    std::int64_t first = 0, second = 0;
    switch (op) {
    case '*':
    case 'V':
        // Quantities are in hundredths: 10000 at a price of 4500 buys 222, and 222 costs 9990 the
        // other way. The pre-debit letters compute the same figures but leave lnrTaken_ alone.
        first = amount * 100 / price;
        second = amount;
        if (op == '*') lnrTaken_ += first;
        break;
    case '-':
    case 'M':
        first = qty * price / 100;
        second = first;
        if (op == '-') lnrTaken_ += qty;
        break;
    case '+':
        first = qty > 0 ? qty * price / 100 : amount;
        second = first;
        lnrTaken_ -= qty > 0 ? qty : amount * 100 / price;
        break;
    default:
        return "O" + pkt + "2";
    }
    return "O" + pkt + "0" + Num(lnr_.emitter, 4) + lnr_.number + "000" + Num(first, 10) + Num(second, 10) +
           Num(lnr_.price, 8) + Num(lnr_.discountedPrice, 8) + Num(lnr_.discountKind, 2) + Num(lnr_.discountValue, 8);
}

// "i": the bank's answer as set; the amount asked comes back.
std::string TPetrolSimulator::BankAnswer(const std::string& t)
{
    const std::string pkt = t.substr(1, 4);
    const std::int64_t amount = t.size() >= 41 ? Field(t, 31, 10) : 0;
    std::string a = "j" + pkt + "00" + "1" + bank_.hostCode.substr(0, 4) + Num(bank_.terminalResult, 4) + "0" +
                    Num(bank_.cardType, 3) + bank_.pan + Num(amount, 11) + Num(0, 10) + Num(0, 10) + "00" + "810" +
                    bank_.terminalReference + Num(0, 10);
    if (bank_.terminalResult == 0) {
        // The length sent includes both carets, so a four-letter holder is announced as 06. The
        // whole block is added only for a result of 0.
        const std::string text1 = "^" + bank_.holder + "^";
        a += bank_.authCode + bank_.reference + Num(static_cast<std::int64_t>(text1.size()), 2) + text1 + "00";
    }
    return a;
}

std::string TPetrolSimulator::Answer(const std::string& t)
{
    if (t.size() < 5) return {};
    const std::string pkt = t.substr(1, 4);
    std::string a;
    char status = '0';
    switch (t[0]) {
    case 'K': {
        const int number = static_cast<int>(Field(t, 6, 2)) + 1;
        if (cardId_.empty()) status = '1';
        // Remembers the purse just asked about, unless the flag is 2, so that the next debit uses
        // it instead of searching by product. That debit clears it whether it succeeds or not.
        seriesPurse_ = t[5] == '2' ? 0 : number;
        a = cardId_.empty() ? "L" + pkt + "1" + std::string(25, '0') : PurseAnswer(pkt, number);
        break;
    }
    case 'A': {
        const std::int64_t amount = Field(t, 8, 11);
        const std::int64_t qty = Field(t, 19, 8);
        const int product = static_cast<int>(Field(t, 27, 2));
        TSimPurse* p = (t[7] != '3' && seriesPurse_ != 0) ? PurseByNumber(seriesPurse_) : PurseByProduct(product);
        const std::int64_t value = qty > 0 ? qty : amount;
        // The balance may sink to exactly minus the credit bound: with 1000 held and a bound of
        // 500, 1500 passes and 1501 is refused. The daily limit applies as well, and a refusal
        // changes nothing in the purse.
        if (p == nullptr || cardId_.empty() || !p->open || p->balance - value < -p->creditBound || value > p->dailyLeft) {
            status = '1';
        } else {
            p->balance -= value;
            p->dailyLeft -= value;
        }
        seriesPurse_ = 0;
        a = "B" + std::string(1, status) + (cardId_.empty() ? std::string(20, '0') : cardId_) + std::string(20, '0') +
            Num(p ? p->balance : 0, 11);
        break;
    }
    case 'H': {
        const std::int64_t value = Field(t, 8, 11);
        TSimPurse* p = PurseByNumber(static_cast<int>(Field(t, 31, 2)) + 1);
        if (p == nullptr || cardId_.empty()) status = '2';
        else p->balance += value;
        a = "B" + std::string(1, status) + (cardId_.empty() ? std::string(20, '0') : cardId_) + std::string(20, '0') +
            Num(p ? p->balance : 0, 11);
        break;
    }
    case 'R': {
        const std::string card = t.substr(9, 20);
        const std::int64_t amount = Field(t, 29, 10);
        const std::int64_t qty = Field(t, 39, 8);
        TSimPurse* p = PurseByProduct(static_cast<int>(Field(t, 47, 2)));
        // Taken before the refund is added, since the answer reports the balance before and after.
        std::int64_t before = p ? p->balance : 0;
        if (p == nullptr || card != cardId_) status = '2';
        else p->balance += qty > 0 ? qty : amount;
        a = "S" + pkt + std::string(1, status) + "00" + card + "000" + Num(before, 11) + Num(p ? p->balance : 0, 11);
        break;
    }
    case 'W': {
        const std::string version = "PP-1.7", ident = "SIM0001";
        // The announced length counts the 7 fixed characters that follow it (001, 00 and the
        // two-digit version length) plus both texts: 6 + 7 + 7 gives 020.
        a = "Z" + pkt + "000" + Num(static_cast<std::int64_t>(version.size() + ident.size() + 7), 3) + "001" + "00" +
            Num(static_cast<std::int64_t>(version.size()), 2) + version + ident;
        break;
    }
    case 'T':
        a = "U" + pkt + "00";
        break;
    case 'M':
        a = "d" + pkt + "0";
        break;
    case 'N':
        a = LnrAnswer(t);
        break;
    case 'i':
        a = BankAnswer(t);
        break;
    case 'X': {
        a = "a" + pkt + "0" + (cardId_.empty() ? std::string(20, '0') : cardId_) +
            (clientName_.empty() ? "0000" : "0001" + Num(static_cast<std::int64_t>(clientName_.size()), 2) + clientName_) +
            Num(purses_.size(), 2);
        for (const auto& [n, p] : purses_) a += "01" + Num(p.balance, 11);
        break;
    }
    default:
        return {};
    }
    if (fault_ == Fault::AnswerStatus && TakeFault(Fault::AnswerStatus)) {
        // A "B" answer carries no packet number, so its status sits at index 1 instead of 5. The
        // old-packet fault below leaves "B" answers alone for the same reason.
        const int pos = a[0] == 'B' ? 1 : 5;
        if (static_cast<int>(a.size()) > pos) a[pos] = faultValue_;
    }
    if (fault_ == Fault::AnswerLetter && TakeFault(Fault::AnswerLetter)) a[0] = faultValue_;
    if (fault_ == Fault::AnswerOldPacket && a[0] != 'B' && TakeFault(Fault::AnswerOldPacket)) {
        const int number = static_cast<int>(Field(t, 1, 4));
        // Answers with the number before the request's, wrapping at the start: 0042 becomes 0041
        // and 0001 becomes 9999.
        a.replace(1, 4, Num(number <= 1 ? 9999 : number - 1, 4));
    }
    return a;
}

}  // namespace proccard::sim
