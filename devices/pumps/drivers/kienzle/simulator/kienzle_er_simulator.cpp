// The simulated ER 3/2 M dispenser; see the header.
#include "devices/pumps/drivers/kienzle/simulator/kienzle_er_simulator.h"

#include <vector>

#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/drivers/kienzle/simulator/kienzle_host_commands.h"

namespace pumps::kienzle {

namespace {

using namespace std::chrono_literals;
using Phase = pumps::testing::TDispenserModel::Phase;

// Plays the dispenser's side of the line. A talker thread steps the fuelling model and sends the
// queued frames, while Answer takes the host's bytes, runs the commands and removes frames the
// host has answered. Both work on the queue, the model and the timing under lock_, as do the calls
// that lift or hang the nozzle. The frame at the head of the queue is repeated until its own kind
// of answer arrives or its repeats run out.
constexpr auto kQuiet = 20ms;
constexpr auto kAnswerWait = 150ms;
constexpr auto kFlowStep = 40ms;

// Lengths count nibbles with the command nibble included: the 11 of command 1 are the command, one
// more nibble, five of dose and four of price, as Answer reads them.
int CommandLength(int nibble)
{
    switch (nibble) {
    case 0: case 4: case 5: case 8: return 1;
    case 3: return 2;
    case 1: return 11;
    default: return 0;
    }
}

}  // namespace

TErKienzleSimulator::TErKienzleSimulator()
{
    line_ = std::make_unique<pumps::testing::TLineFarEnd>(
        *this, pumps::testing::LineSettings{1200, 8, os::SerialParity::None, os::SerialStopBits::One},
        pumps::testing::TLineFarEnd::Framing::ByteStream);
    sink_ = [this](const std::string& bytes) { return line_->Send(bytes); };
    lastActivity_ = lastStep_ = Clock::now();
    // The line starts before the talker, which may send through it at once; the talker comes last
    // because it uses the fields set above.
    line_->Start();
    talker_ = std::thread([this] { Talk(); });
}

// Works without a line of its own: frames go to the given sink, and the bytes from the host must
// be passed to Answer. The sink is called with lock_ held, so it must not call back into this
// object on the same thread.
TErKienzleSimulator::TErKienzleSimulator(Sink sink, PulseSink pulses) : sink_(std::move(sink)), pulses_(std::move(pulses))
{
    lastActivity_ = lastStep_ = Clock::now();
    talker_ = std::thread([this] { Talk(); });
}

TErKienzleSimulator::~TErKienzleSimulator()
{
    Stop();
}

// The talker is joined before the line stops, so nothing is sent on a stopped line. Do not call it
// with lock_ held: the talker needs that lock to finish its turn.
void TErKienzleSimulator::Stop()
{
    running_ = false;
    if (talker_.joinable()) talker_.join();
    if (line_) line_->Stop();
}

pumps::testing::TDispenserModel& TErKienzleSimulator::Model(int)
{
    return model_;
}

bool TErKienzleSimulator::Authorised() const
{
    std::lock_guard<std::mutex> l(lock_);
    return authorised_;
}

void TErKienzleSimulator::SetTotaliser(int nozzle, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetTotaliser(nozzle, ml);
}

void TErKienzleSimulator::SetEndAt(std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetEndAt(ml);
}

void TErKienzleSimulator::SetFlow(int, std::int32_t mlPerStep)
{
    std::lock_guard<std::mutex> l(lock_);
    model_.SetFlow(mlPerStep);
}

// The caller must hold lock_. The flag wantsPreset says what removes the frame: a preset for a
// nozzle status, the host's acknowledgement for a data report.
void TErKienzleSimulator::Queue(const std::string& nibbles, bool wantsPreset)
{
    std::string bytes(1, static_cast<char>(kDispenserAck));
    bytes += Encode(nibbles);
    queue_.push_back({bytes, wantsPreset});
}

std::string TErKienzleSimulator::FillingNibbles() const
{
    std::string n(1, '\x01');
    // The volume goes out in units of 10 ml: 12340 ml is sent as 1234 in five digits.
    n += DigitNibbles(model_.Volume() / 10, 5);
    n += std::string(8, '\0');
    return n;
}

void TErKienzleSimulator::EndFilling()
{
    // The flag allows one report for each fuelling: after a block command has ended the filling,
    // hanging up the nozzle does not queue a second.
    if (!fuelled_) return;
    fuelled_ = false;
    Queue(FillingNibbles(), false);
}

void TErKienzleSimulator::Lift(int, int nozzle)
{
    std::lock_guard<std::mutex> l(lock_);
    selected_ = nozzle;
    // The filling starts only with the preset that answers the lift.
    model_.Lift(0);
    // Nozzles are numbered from 0 on the line, so nozzle 1 is sent as 0.
    Queue(std::string{8, static_cast<char>(nozzle - 1), 0}, true);
}

void TErKienzleSimulator::Hang(int)
{
    std::lock_guard<std::mutex> l(lock_);
    const int nozzle = selected_;
    // Taken before model_.Hang, which may change the phase.
    const bool filling = model_.GetPhase() == Phase::Filling;
    model_.Hang();
    if (filling || model_.GetPhase() == Phase::Completed) EndFilling();
    authorised_ = false;
    // The hang-up goes before the filling report.
    Queue(std::string{9, static_cast<char>(nozzle - 1), 0}, true);
    // EndFilling has queued its report first, so the last two entries stand as report, hang-up and
    // are exchanged. Without a report just before it, the hang-up stays where it is.
    if (queue_.size() >= 2 && !queue_[queue_.size() - 2].wantsPreset) std::swap(queue_[queue_.size() - 2], queue_.back());
}

bool TErKienzleSimulator::Send(const std::string& bytes)
{
    return sink_ ? sink_(bytes) : false;
}

void TErKienzleSimulator::Talk()
{
    while (running_) {
        std::this_thread::sleep_for(2ms);
        std::lock_guard<std::mutex> l(lock_);
        const auto now = Clock::now();
        if (now - lastStep_ >= kFlowStep) {
            lastStep_ = now;
            const std::int32_t before = model_.Volume();
            const bool filling = model_.GetPhase() == Phase::Filling;
            model_.Step();
            if (filling && pulses_ && model_.Volume() > before) {
                // Whole 10 ml pulses are given out and the rest is carried over: at 25 ml 2 pulses
                // go and pulsedMl_ becomes 20, then at 50 ml 3 more go.
                const std::int32_t pulses = (model_.Volume() - pulsedMl_) / 10;
                pulsedMl_ += pulses * 10;
                pulses_(pulses);
            }
        }
        if (queue_.empty()) continue;
        if (awaiting_) {
            if (now - lastActivity_ < kAnswerWait) continue;
            // The first sending does not count: with a limit of 3 a frame goes out 4 times before
            // it is dropped and the next one gets its turn.
            if (++repeats_ > repeatLimit_) {
                queue_.pop_front();
                awaiting_ = false;
                continue;
            }
        } else if (now - lastActivity_ < kQuiet) {
            continue;
        } else {
            repeats_ = 0;
        }
        std::string bytes = queue_.front().bytes;
        // Only the copy is changed, so the repeat of the same frame goes out intact.
        if (corruptNext_.exchange(false) && bytes.size() > 2) bytes[2] = '\0';
        // A failed send does not set awaiting_, so a new frame is tried again after the quiet time
        // without using up a repeat.
        if (Send(bytes)) awaiting_ = true;
        lastActivity_ = now;
    }
}

// Takes bytes in pieces of any size, since rx_ keeps an unfinished command for the next call.
// Plain acknowledgements are returned directly, while data reports go into the queue and are sent
// by the talker after the quiet time.
std::string TErKienzleSimulator::Answer(const std::string& received)
{
    std::lock_guard<std::mutex> l(lock_);
    lastActivity_ = Clock::now();
    rx_ += received;
    std::string answer;
    const auto answered = [&](bool byPreset) {
        // An answer of the wrong kind leaves the frame in place: a bare acknowledgement does not
        // clear a status that waits for its preset.
        if (awaiting_ && !queue_.empty() && queue_.front().wantsPreset == byPreset) {
            queue_.pop_front();
            awaiting_ = false;
        }
    };
    while (const std::optional<HostCommand> command = NextHostCommand(rx_, CommandLength, [&] { answered(false); })) {
        const std::string& n = command->nibbles;
        switch (command->nibble) {
        case 0:
            ++allows_;
            if (ignoreAllow_) break;
            authorised_ = true;
            answer += static_cast<char>(kErDispenserAck);
            break;
        case 1: {
            // The dose comes in units of 10 ml: the digits 01500 mean 15000 ml.
            dose_ = static_cast<std::int32_t>(Digits(n, 2, 5) * 10);
            std::vector<std::int64_t> prices(8, 0);
            for (int i = 1; i <= 8; ++i) prices[static_cast<size_t>(i - 1)] = model_.Price(i);
            // The other prices are copied from the model first, so a preset changes only the price
            // of the selected nozzle.
            prices[static_cast<size_t>(selected_ - 1)] = Digits(n, 7, 4);
            model_.SetPrices(prices);
            // Worked out before answered(true), which may remove the very frame examined here.
            // Byte 0 is the acknowledgement, so byte 1 holds the status code, and only 8, a lift,
            // can start a filling.
            const bool liftAnswered = awaiting_ && !queue_.empty() && queue_.front().wantsPreset &&
                                      DecodeByte(static_cast<std::uint8_t>(queue_.front().bytes[1])) == 8;
            answered(true);
            // Filling needs both an earlier allow command and a preset that answers the lift; a
            // preset for a hang-up only stores dose and price.
            if (liftAnswered && authorised_ && model_.GetPhase() != Phase::Filling) {
                model_.Reset();
                model_.Authorise(false, dose_, {});
                model_.Lift(selected_);
                fuelled_ = model_.GetPhase() == Phase::Filling;
                pulsedMl_ = 0;
            }
            answer += static_cast<char>(kErDispenserAck);
            break;
        }
        case 3: {
            std::string t(1, '\x03');
            t += DigitNibbles(model_.Totaliser(n[1] + 1) / 10, 10);
            t += static_cast<char>(n[1]);
            // The report goes ahead of the waiting frames. With awaiting_ cleared it is sent as a
            // new frame, and a status it overtook stays queued and is sent again afterwards.
            queue_.push_front({std::string(1, static_cast<char>(kDispenserAck)) + Encode(t), false});
            awaiting_ = false;
            break;
        }
        case 4:
            // The last dose: the filling report of the last fuelling.
            queue_.push_front({std::string(1, static_cast<char>(kDispenserAck)) + Encode(FillingNibbles()), false});
            awaiting_ = false;
            break;
        case 8: {
            std::string d(1, '\x04');
            d += DigitNibbles(model_.Volume() / 10, 5);
            d += '\0';
            queue_.push_front({std::string(1, static_cast<char>(kDispenserAck)) + Encode(d), false});
            awaiting_ = false;
            ++currentDoses_;
            break;
        }
        case 5:
            ++blocks_;
            // A block also counts as the answer to a waiting nozzle status, so that status is not
            // repeated.
            answered(true);
            authorised_ = false;
            if (model_.GetPhase() == Phase::Filling) {
                model_.Stop();
                // Queues the report while the nozzle is still up, with the volume reached at the
                // stop.
                EndFilling();
            }
            answer += static_cast<char>(kErDispenserAck);
            break;
        default:
            answer += static_cast<char>(kErDispenserAck);
            break;
        }
    }
    return answer;
}

}  // namespace pumps::kienzle
