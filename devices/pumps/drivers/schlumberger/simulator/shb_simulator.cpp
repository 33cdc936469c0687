// The simulated Schlumberger dispenser; see the header.
#include "devices/pumps/drivers/schlumberger/simulator/shb_simulator.h"

#include <chrono>

namespace pumps::shb {

namespace {

using pumps::testing::TDispenserModel;

// A partner that stopped in the middle of an exchange leaves it after this.
constexpr std::int64_t kExchangeLimitMs = 300;
// The line is left to the program this long after its last byte.
constexpr std::int64_t kQuietMs = 5;

// Steady clock, so a change of the wall clock cannot stretch or cut the exchange limit. Only
// differences between two readings mean anything.
std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Least significant digit first, so it reads from the far end: 0 5 8 4 gives 4850. The index is
// unchecked; the caller makes sure of the length.
std::int64_t Digits(const Nibbles& n, size_t at, int count)
{
    std::int64_t v = 0;
    for (int i = count - 1; i >= 0; --i) v = v * 10 + n[at + static_cast<size_t>(i)];
    return v;
}

}  // namespace

TShbSimulator::TShbSimulator()
    : line_(*this, pumps::testing::LineSettings{9600, 8, os::SerialParity::None, os::SerialStopBits::Two},
            pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    line_.SetEcho(true);
    line_.Start();
    // Started last, because Speak sends through line_.
    speaker_ = std::thread([this] { Speak(); });
}

TShbSimulator::~TShbSimulator()
{
    // Speak sends through line_, so it is joined before the line stops. Its waits are timed, so it
    // sees stop_ within a period even if the wake is missed.
    stop_ = true;
    wake_.notify_all();
    speaker_.join();
    line_.Stop();
}

void TShbSimulator::Notify()
{
    wake_.notify_all();
}

void TShbSimulator::Lift(int, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Lift(nozzle);
    statusDue_ = true;
    Notify();
}

void TShbSimulator::Hang(int)
{
    std::lock_guard<std::mutex> l(lock_);
    // Read before Hang changes the model: only a nozzle hung up in mid-filling leaves a volume to
    // announce.
    const bool filling = model_.GetPhase() == TDispenserModel::Phase::Filling;
    model_.Hang();
    if (filling) Completed();
    statusDue_ = true;
    Notify();
}

void TShbSimulator::SetFlow(int, std::int32_t mlPerTick)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetFlow(mlPerTick);
}

void TShbSimulator::SetEndAt(std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetEndAt(ml);
}

void TShbSimulator::Suspend()
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Suspend();
    statusDue_ = true;
    Notify();
}

void TShbSimulator::Tick()
{
    std::lock_guard<std::mutex> l(lock_);
    if (model_.GetPhase() != TDispenserModel::Phase::Filling) return;
    model_.Step();
    if (model_.GetPhase() == TDispenserModel::Phase::Completed) Completed();
}

// A copy taken under the lock, so the test can read it while the line goes on working.
TDispenserModel TShbSimulator::Model(int)
{
    std::lock_guard<std::mutex> l(lock_);
    return model_;
}

std::vector<Nibbles> TShbSimulator::Requests()
{
    std::lock_guard<std::mutex> l(lock_);
    return requests_;
}

void TShbSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> l(lock_);
    requests_.clear();
}

int TShbSimulator::Breaks()
{
    std::lock_guard<std::mutex> l(lock_);
    return breaks_;
}

// The caller holds lock_. Both flags are raised: News sends the volume first, and the status
// follows once the volume is acknowledged.
void TShbSimulator::Completed()
{
    volumeDue_ = true;
    statusDue_ = true;
    Notify();
}

void TShbSimulator::Break()
{
    std::lock_guard<std::mutex> l(lock_);
    ++breaks_;
    const auto phase = model_.GetPhase();
    model_.Stop();
    if (phase == TDispenserModel::Phase::Filling || phase == TDispenserModel::Phase::Suspended) Completed();
}

Nibbles TShbSimulator::News() const
{
    if (volumeDue_) {
        Nibbles n{0, 3, 0};
        // Tens of ml, five digits, least significant first: 2000 ml is 200 tens and goes as 0 0 2
        // 0 0. Single millilitres are dropped.
        std::int64_t tens = model_.Volume() / 10;
        for (int i = 0; i < 5; ++i, tens /= 10) n.push_back(static_cast<std::uint8_t>(tens % 10));
        return n;
    }
    std::uint8_t status = 4;
    int nozzle = 0;
    switch (model_.GetPhase()) {
    case TDispenserModel::Phase::Filling: status = 14, nozzle = model_.ActiveNozzle(); break;
    case TDispenserModel::Phase::Suspended: status = 6, nozzle = model_.ActiveNozzle(); break;
    // A fuelling that has ended also lands here, so it shows 12 until the nozzle is hung up, then
    // 4 with nozzle 0.
    default:
        if (model_.Lifted() != 0) status = 12, nozzle = model_.Lifted();
        break;
    }
    return {0, 2, 0, 0, status, static_cast<std::uint8_t>(nozzle)};
}

void TShbSimulator::Speak()
{
    std::unique_lock<std::mutex> l(lock_);
    while (!stop_) {
        wake_.wait_for(l, std::chrono::milliseconds(AnnouncePeriodMs));
        if (stop_) break;
        const std::int64_t now = NowMs();
        if (mode_ != Mode::Idle && now - modeSinceMs_ > kExchangeLimitMs) mode_ = Mode::Idle;
        // An ENQ goes only between exchanges, with news due and the line quiet. A wake raised
        // inside Answer normally finds the last byte too recent and leaves the ENQ to a later
        // round.
        if (mode_ != Mode::Idle || !(statusDue_ || volumeDue_) || now - lastHeardMs_ < kQuietMs) continue;
        // Answer takes the same lock, so it is released while sending. The mode stays Idle: only
        // the program's DC1 opens the sending exchange, and an ENQ without an answer is simply
        // repeated.
        l.unlock();
        line_.Send(std::string(1, static_cast<char>(kEnq)));
        l.lock();
        // At most one announcement a period.
        wake_.wait_for(l, std::chrono::milliseconds(AnnouncePeriodMs));
    }
}

std::string TShbSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    std::string out;
    // A chunk may hold part of an exchange or several steps of it, so the state moves byte by byte
    // and the replies are joined.
    for (char c : received) out += Handle(static_cast<std::uint8_t>(c));
    lastHeardMs_ = NowMs();
    return out;
}

// The caller holds lock_. The time limit is checked here as well as in Speak, so an ENQ after a
// stalled exchange opens a new one instead of being taken as frame data.
std::string TShbSimulator::Handle(std::uint8_t b)
{
    const std::int64_t now = NowMs();
    if (mode_ != Mode::Idle && now - modeSinceMs_ > kExchangeLimitMs) mode_ = Mode::Idle;
    switch (mode_) {
    case Mode::Receiving:
        frame_ += static_cast<char>(b);
        // The byte before the newest is ETX, so the newest is the check byte. A coded nibble can't
        // be mistaken for ETX: its halves add up to 15, those of 03 to 3.
        if (frame_.size() >= 2 && static_cast<std::uint8_t>(frame_[frame_.size() - 2]) == kEtx) {
            Nibbles n;
            // Idle whatever the decoding says: a bad frame gets no ACK, and the program has to
            // begin again with ENQ.
            mode_ = Mode::Idle;
            if (DecodeFrame(reinterpret_cast<const std::uint8_t*>(frame_.data()), static_cast<int>(frame_.size()), n) != TFrameResult::Ok)
                return {};
            Request(n);
            return std::string(1, static_cast<char>(kAck));
        }
        if (frame_.size() > 500) mode_ = Mode::Idle;
        return {};
    case Mode::Sending:
        if (b == kAck) {
            // Only the news that was sent is cleared, so a status due along with the volume stays
            // due and is announced next.
            if (sendingVolume_) volumeDue_ = false;
            else statusDue_ = false;
            mode_ = Mode::Idle;
            Notify();
        } else if (b == kDc1) {
            // The program missed the frame's start: again.
            const Nibbles n = News();
            sendingVolume_ = volumeDue_;
            modeSinceMs_ = now;
            return EncodeFrame(n);
        }
        return {};
    case Mode::Idle:
        if (b == kEnq) {
            mode_ = Mode::Receiving;
            modeSinceMs_ = now;
            frame_.clear();
            return std::string(1, static_cast<char>(kDc1));
        }
        if (b == kStx && frame_.empty()) return {};
        // The program's DC1 answers the ENQ from Speak; without news due it is ignored.
        if (b == kDc1 && (statusDue_ || volumeDue_)) {
            mode_ = Mode::Sending;
            modeSinceMs_ = now;
            sendingVolume_ = volumeDue_;
            return EncodeFrame(News());
        }
        return {};
    }
    return {};
}

void TShbSimulator::Request(const Nibbles& n)
{
    // Recorded before it is recognised, so a request of unknown form is kept and acknowledged too.
    requests_.push_back(n);
    if (n.size() == 5 && n[0] == 1 && n[1] == 2) {
        // The ACK is the whole direct reply; the status itself follows as an announcement.
        statusDue_ = true;
    } else if (n.size() == 5 && n[0] == 3 && n[1] == 4) {
        const auto phase = model_.GetPhase();
        model_.Stop();
        if (phase == TDispenserModel::Phase::Filling || phase == TDispenserModel::Phase::Suspended) Completed();
        statusDue_ = true;
    } else if (n.size() == 57 && n[0] == 3 && n[1] == 1) {
        const int nozzle = n[42];
        // The fourth price lies apart from the other three, at 46.
        model_.SetPrices({Digits(n, 13, 4), Digits(n, 17, 4), Digits(n, 21, 4), Digits(n, 46, 4)});
        const std::int64_t money = Digits(n, 31, 6);
        // Money above 0 decides the kind of dose: 10000 at 31 authorises 10000 minor units, and 0
        // there takes the volume at 25.
        model_.Authorise(money > 0, money > 0 ? money : Digits(n, 25, 6), {nozzle});
        statusDue_ = true;
    }
    Notify();
}

}  // namespace pumps::shb
