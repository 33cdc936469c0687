// The simulated TS-Kienzle dispenser; see the header.
#include "devices/pumps/drivers/kienzle/simulator/kienzle_ts_simulator.h"

#include <vector>

#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/drivers/kienzle/simulator/kienzle_host_commands.h"

namespace pumps::kienzle {

namespace {

using namespace std::chrono_literals;

// The line is quiet this long before the dispenser sends its status.
constexpr auto kStatusQuiet = 40ms;
// A preset may answer a status this long; then a waiting filling follows.
constexpr auto kPresetWindow = 40ms;
// An unacknowledged frame is sent again after this long, a few times.
constexpr auto kAckWait = 120ms;
constexpr int kRepeats = 3;
constexpr std::int32_t kFillUpMl = 999990;

int CommandLength(int nibble)
{
    switch (nibble) {
    case 0: case 4: case 5: return 1;
    case 3: case 6: return 2;
    case 1: return 11;
    default: return 0;
    }
}

}  // namespace

TTsKienzleSimulator::TTsKienzleSimulator()
    : line_(*this, pumps::testing::LineSettings{1200, 8, os::SerialParity::Mark, os::SerialStopBits::One},
            pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    lastActivity_ = Clock::now();
    statusSent_ = lastActivity_;
    line_.Start();
    talker_ = std::thread([this] { Talk(); });
}

TTsKienzleSimulator::~TTsKienzleSimulator()
{
    Stop();
}

void TTsKienzleSimulator::Stop()
{
    running_ = false;
    if (talker_.joinable()) talker_.join();
    line_.Stop();
}

pumps::testing::TDispenserModel& TTsKienzleSimulator::Model(int)
{
    return model_;
}

void TTsKienzleSimulator::Lift(int, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    nozzle_ = nozzle;
    model_.Lift(nozzle);
    if (model_.GetPhase() == pumps::testing::TDispenserModel::Phase::Filling) fuelled_ = true;
}

void TTsKienzleSimulator::Hang(int)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.Hang();
    authorised_ = false;
    NoteFillingEnd();
}

void TTsKienzleSimulator::SetFlow(int, std::int32_t mlPerStatus)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetFlow(mlPerStatus);
}

void TTsKienzleSimulator::SetIdleNozzle(int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    nozzle_ = nozzle;
}

void TTsKienzleSimulator::SetEndAt(std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetEndAt(ml);
}

void TTsKienzleSimulator::SetTotaliser(int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetTotaliser(nozzle, ml);
}

std::int32_t TTsKienzleSimulator::LastPresetMl() const
{
    std::lock_guard<std::mutex> l(lock_);
    return dose_;
}

bool TTsKienzleSimulator::FillingPending() const
{
    std::lock_guard<std::mutex> l(lock_);
    return fillingPending_;
}

void TTsKienzleSimulator::NoteFillingEnd()
{
    if (!fuelled_) return;
    fuelled_ = false;
    fillingPending_ = true;
    lastFilling_ = model_.Volume();
}

void TTsKienzleSimulator::AuthoriseWithDose()
{
    model_.Reset();
    model_.Authorise(false, dose_ > 0 ? dose_ : kFillUpMl, {});
    if (model_.GetPhase() == pumps::testing::TDispenserModel::Phase::Filling) fuelled_ = true;
}

std::string TTsKienzleSimulator::StatusFrame()
{
    const int code = model_.Lifted() != 0 ? 8 : fillingPending_ ? 9 : 0;
    return Encode(std::string{static_cast<char>(code), static_cast<char>((nozzle_ - 1) & 0x0F), '\0'});
}

std::string TTsKienzleSimulator::FillingFrame()
{
    std::string nibbles(1, '\x01');
    nibbles += DigitNibbles(lastFilling_ / 10, 5);
    nibbles += std::string(5, '\0');
    nibbles += static_cast<char>((nozzle_ - 1) & 0x0F);
    nibbles += std::string(2, '\0');
    return Encode(nibbles);
}

void TTsKienzleSimulator::Talk()
{
    while (running_) {
        std::this_thread::sleep_for(2ms);
        std::lock_guard<std::mutex> l(lock_);
        const auto now = Clock::now();
        if (waiting_ != Waiting::Nothing) {
            if (now - lastActivity_ < kAckWait) continue;
            if (++repeats_ > kRepeats) {
                waiting_ = Waiting::Nothing;
                continue;
            }
            line_.Send(waitingFrame_);
            lastActivity_ = now;
            continue;
        }
        if (fillingAfterStatus_ && now - statusSent_ >= kPresetWindow) {
            fillingAfterStatus_ = false;
            if (dropFilling_.exchange(false)) continue;
            waitingFrame_ = FillingFrame();
            waiting_ = Waiting::Filling;
            repeats_ = 0;
            line_.Send(waitingFrame_);
            lastActivity_ = now;
            continue;
        }
        if (now - lastActivity_ < kStatusQuiet || fillingAfterStatus_) continue;
        // The dispenser's news: the filling runs on with every status.
        const bool filling = model_.GetPhase() == pumps::testing::TDispenserModel::Phase::Filling;
        model_.Step();
        if (filling && model_.GetPhase() != pumps::testing::TDispenserModel::Phase::Filling) lastFilling_ = model_.Volume();
        const bool sent = line_.Send(StatusFrame());
        lastActivity_ = now;
        if (!sent) continue;
        statusSent_ = now;
        fillingAfterStatus_ = fillingPending_;
    }
}

std::string TTsKienzleSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    lastActivity_ = Clock::now();
    rx_ += received;
    std::string answer;
    while (const std::optional<HostCommand> command = NextHostCommand(rx_, CommandLength, [this] {
               if (waiting_ == Waiting::Filling) fillingPending_ = false;
               waiting_ = Waiting::Nothing;
           })) {
        const std::string& n = command->nibbles;
        switch (command->nibble) {
        case 0:
            ++starts_;
            if (ignoreStart_) break;
            authorised_ = true;
            AuthoriseWithDose();
            answer += static_cast<char>(kDispenserAck);
            break;
        case 1: {
            ++presets_;
            dose_ = static_cast<std::int32_t>(Digits(n, 2, 5) * 10);
            std::vector<std::int64_t> prices(static_cast<size_t>(nozzle_), 0);
            for (int i = 0; i < nozzle_; ++i) prices[static_cast<size_t>(i)] = model_.Price(i + 1);
            prices[static_cast<size_t>(nozzle_ - 1)] = Digits(n, 7, 4);
            model_.SetPrices(prices);
            if (authorised_ && model_.GetPhase() == pumps::testing::TDispenserModel::Phase::Authorised) AuthoriseWithDose();
            answer += static_cast<char>(kDispenserAck);
            if (fillingAfterStatus_) {
                fillingAfterStatus_ = false;
                if (dropFilling_.exchange(false)) break;
                waitingFrame_ = FillingFrame();
                waiting_ = Waiting::Filling;
                repeats_ = 0;
                answer += waitingFrame_;
            }
            break;
        }
        case 3: {
            std::string t(1, '\x03');
            t += DigitNibbles(model_.Totaliser(n[1] + 1) / 10, 10);
            t += static_cast<char>(n[1]);
            waitingFrame_ = Encode(t);
            waiting_ = Waiting::Totaliser;
            repeats_ = 0;
            answer += waitingFrame_;
            break;
        }
        case 4:
            waitingFrame_ = FillingFrame();
            waiting_ = Waiting::Filling;
            repeats_ = 0;
            answer += waitingFrame_;
            break;
        case 5:
            ++stops_;
            authorised_ = false;
            if (model_.GetPhase() == pumps::testing::TDispenserModel::Phase::Filling) {
                model_.Stop();
                lastFilling_ = model_.Volume();
            } else {
                model_.Stop();
            }
            NoteFillingEnd();
            answer += static_cast<char>(kDispenserAck);
            break;
        case 6:
            light_ = n[1] != 0 ? 1 : 0;
            ++lightSwitches_;
            answer += static_cast<char>(kDispenserAck);
            break;
        default:
            break;
        }
    }
    return answer;
}

}  // namespace pumps::kienzle
