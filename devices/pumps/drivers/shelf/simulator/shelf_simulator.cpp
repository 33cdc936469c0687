// The simulated shelf module; see the header.
#include "devices/pumps/drivers/shelf/simulator/shelf_simulator.h"

#include <algorithm>
#include <stdexcept>

#include "platform/os/serial_port.h"

namespace pumps::shelf {

// Plays one dispenser module with two sides at the far end of a test line. Received bytes are
// gathered into frames, recorded by Handle and, when rate and module fit, answered from the model
// of the addressed side; the replies collect in a buffer that goes back to the line in one piece.
// Tests set up and read the same side models under the shared lock. Time does not move a delivery:
// status requests start it, add volume and finish it.
TShelfSimulator::TShelfSimulator(int module, int baud)
    : module_(module), baud_(baud),
      line_(*this, pumps::testing::LineSettings{static_cast<std::uint32_t>(baud)},
            pumps::testing::TLineFarEnd::Framing::ByteStream)
{
    line_.SetHearAll(true);
    line_.Start();
}

TShelfSimulator::~TShelfSimulator()
{
    line_.Stop();
}

void TShelfSimulator::LiftNozzle(int side, int position)
{
    // Sides are numbered from 1 and not range-checked here, so a caller must pass an existing
    // side; position 0 would mean a hung nozzle.
    std::lock_guard<std::mutex> l(lock_);
    sides_[side - 1].lifted = position;
}

void TShelfSimulator::HangNozzle(int side)
{
    std::lock_guard<std::mutex> l(lock_);
    sides_[side - 1].lifted = 0;
}

int TShelfSimulator::LiftedNozzle(int side)
{
    std::lock_guard<std::mutex> l(lock_);
    return sides_[side - 1].lifted;
}

void TShelfSimulator::SetDeliveryEnd(int side, std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    // Overrides the dose as the end of one delivery, so a test can make it stop short or run over.
    // Zero leaves the dose in force, and the final report resets it.
    sides_[side - 1].deliveryEnd = ml;
}

void TShelfSimulator::SetFlowPerPoll(std::int32_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    // At least 10 ml flows per poll, the smallest step a frame can carry; with zero flow a
    // delivery would never reach its end.
    flowPerPoll_ = std::max(ml, 10);
}

void TShelfSimulator::SetTotaliser(int side, int position, std::int64_t ml)
{
    std::lock_guard<std::mutex> l(lock_);
    sides_[side - 1].totalisers[position - 1] = ml;
}

void TShelfSimulator::PlaceOrder(int side, int position, bool byVolume, std::int32_t quantity)
{
    std::lock_guard<std::mutex> l(lock_);
    SideModel& s = sides_[side - 1];
    // The order waits until a status request finds the side idle. Placing another before that
    // replaces it.
    s.orderPending = true;
    s.orderByVolume = byVolume;
    s.orderPosition = position;
    s.orderQuantity = quantity;
}

std::vector<TShelfSimulator::Received> TShelfSimulator::Requests()
{
    std::lock_guard<std::mutex> l(lock_);
    // Returns a copy made under the lock, so the caller can walk it while the line goes on adding
    // requests.
    return requests_;
}

int TShelfSimulator::RequestCount()
{
    std::lock_guard<std::mutex> l(lock_);
    return static_cast<int>(requests_.size());
}

void TShelfSimulator::ClearRequests()
{
    std::lock_guard<std::mutex> l(lock_);
    requests_.clear();
}

std::int32_t TShelfSimulator::Delivered(int side)
{
    std::lock_guard<std::mutex> l(lock_);
    return sides_[side - 1].delivered;
}

std::int32_t TShelfSimulator::LineBaud() const
{
    // The far end read the port's settings through the master for this
    // chunk: the rate the port set.
    return static_cast<std::int32_t>(line_.LastLineSettings().baudRate);
}

std::string TShelfSimulator::Answer(const std::string& received)
{
    pending_.insert(pending_.end(), received.begin(), received.end());
    // Resynchronise on the start byte; hand on every complete frame.
    for (;;) {
        const auto start = std::find(pending_.begin(), pending_.end(), kStartByte);
        pending_.erase(pending_.begin(), start);
        const FrameCheckResult r = CheckFrame(pending_.data(), static_cast<int>(pending_.size()));
        // Also ends the loop on an empty buffer. The bytes of an unfinished frame stay in pending_
        // for the next call.
        if (r.check == FrameCheck::NeedMore) break;
        if (r.check == FrameCheck::Complete) Handle(pending_.data(), r.needed);
        // After a bad length or CRC just the start byte is dropped, because a real frame may begin
        // inside the rejected bytes.
        pending_.erase(pending_.begin(), pending_.begin() + (r.check == FrameCheck::Complete ? r.needed : 1));
    }
    std::string out;
    out.swap(out_);
    return out;
}

void TShelfSimulator::Handle(const std::uint8_t* bytes, int length)
{
    TShelfFrame request;
    std::copy(bytes, bytes + length, request.bytes.begin());
    const std::int32_t lineBaud = LineBaud();
    std::lock_guard<std::mutex> l(lock_);
    // Recorded before the checks below, so tests also see requests sent at a wrong rate, to
    // another module or while the simulator is silent.
    requests_.push_back({request.Address(), request.Sequence(), request.Code(),
                         std::vector<std::uint8_t>(bytes + kHeaderSize, bytes + length - 2), lineBaud});
    // At another rate the dispenser sees noise and keeps quiet.
    if (silent_ || lineBaud != baud_) return;
    const int address = request.Address();
    if (AddressModule(address) != module_) return;
    SideModel& side = sides_[AddressSide(address) - 1];
    Answer(request, side, AddressPosition(address));
}

void TShelfSimulator::Answer(const TShelfFrame& request, SideModel& side, int position)
{
    TShelfFrame answer;
    std::uint8_t payload[9] = {};
    // The lifted position is its own bit number: position 1 gives 0x02, position 5 gives 0x20, and
    // a hung nozzle gives 0.
    const auto liftBits = [&] { return static_cast<std::uint8_t>(side.lifted != 0 ? 1u << side.lifted : 0); };
    // A negative volumeOffset leaves the volume out. Volumes go out in 10 ml units, at offset 4 in
    // output answers and 2 in the final one.
    const auto sendStatus = [&](std::uint8_t code, std::uint8_t flags, int volumeOffset, std::int32_t volume) {
        payload[0] = liftBits();
        payload[1] = flags;
        if (volumeOffset >= 0) Put24(payload + volumeOffset, static_cast<std::uint32_t>(volume / 10));
        answer.SetContent(code, payload, 7);
        answer.Seal(request.Address(), request.Sequence());
        Write(answer);
    };
    const auto sendNak = [&] {
        answer.SetContent(kAnsNak, nullptr, 0);
        answer.Seal(request.Address(), request.Sequence());
        Write(answer);
    };
    // State 1 is released but not flowing; a status request moves it to 2 once the nozzle of this
    // position is lifted. State 3 is paused, 4 is finished with the final volume still to report,
    // 0 is idle.
    const auto startPreset = [&](std::int32_t targetMl) {
        side.state = 1;
        side.activePosition = position;
        side.target = targetMl;
        side.delivered = 0;
    };

    switch (request.Code()) {
    case kCmdPresetVolume:
    case kCmdPresetMoney: {
        if (side.state != 0) return sendNak();
        const std::uint32_t quantity = request.Payload24(2);
        const std::uint32_t price = request.Payload16(5);
        if (request.Code() == kCmdPresetVolume) {
            startPreset(static_cast<std::int32_t>(quantity) * 10);
        } else {
            if (price == 0) return sendNak();
            // Turns money into ml, rounded to the nearest 10: amount 100 at price 60 gives 1666,
            // then 1671, then 1670. A 24-bit amount times 1000 needs the 64-bit type.
            startPreset(static_cast<std::int32_t>((static_cast<std::int64_t>(quantity) * 1000 / price + 5) / 10 * 10));
        }
        // An accepted preset cancels a waiting order, which would otherwise be reported after this
        // delivery.
        side.orderPending = false;
        return sendStatus(0x81, kStatusReleased, -1, 0);
    }
    case kCmdPause:
        // A pause in another state changes nothing and is answered with the current status, not a
        // NAK; run and stop behave the same way.
        if (side.state == 2) side.state = 3;
        break;
    case kCmdRun:
        if (side.state == 3) side.state = 2;
        break;
    case kCmdStop:
        if (side.state >= 1 && side.state <= 3) side.state = 4;
        break;
    case kCmdKeyboardLock: side.keyboardLocked = true; break;
    case kCmdKeyboardUnlock: side.keyboardLocked = false; break;
    case kCmdTotaliser: {
        std::uint8_t total[4];
        const auto value = static_cast<std::uint32_t>(side.totalisers[position - 1] / 10);
        PutWord(total, value & 0xFFFF);
        // Low word first, so the four bytes read back through Payload32 as one value in 10 ml
        // units.
        PutWord(total + 2, value >> 16);
        answer.SetContent(kAnsTotaliser, total, 4);
        answer.Seal(request.Address(), request.Sequence());
        return Write(answer);
    }
    case kCmdStatus: {
        // Falls through to the flow step, so the poll that sees the lifted nozzle already
        // delivers.
        if (side.state == 1 && side.lifted == side.activePosition) side.state = 2;
        if (side.state == 2) {
            const std::int32_t end = side.deliveryEnd > 0 ? side.deliveryEnd : side.target;
            // With a dose of 1000 ml and 300 per poll, the volume goes 300, 600, 900, 1000. The
            // lower bound of 0 keeps it from shrinking when the end is set below what has already
            // flowed.
            const std::int32_t step = std::max(0, std::min(flowPerPoll_, end - side.delivered));
            side.delivered += step;
            side.totalisers[side.activePosition - 1] += step;
            if (side.delivered >= end) side.state = 4;
            else return sendStatus(kAnsOutput, kStatusReleased | kStatusRunning, 4, side.delivered);
        }
        // Reached in the same poll that hits the end, or on the first poll after a stop. The final
        // volume is sent once; delivered is kept so Delivered still returns it until the next
        // preset.
        if (side.state == 4) {
            side.state = 0;
            side.activePosition = 0;
            side.deliveryEnd = 0;
            return sendStatus(kAnsFinal, kStatusIdle, 2, side.delivered);
        }
        if (side.state == 0 && side.orderPending) {
            side.orderPending = false;
            payload[0] = liftBits();
            payload[1] = kStatusIdle;
            payload[2] = side.orderByVolume ? 1 : 0;
            payload[3] = AddressByte(module_, AddressSide(request.Address()), side.orderPosition);
            Put24(payload + 6, static_cast<std::uint32_t>(side.orderQuantity));
            answer.SetContent(kAnsOrder, payload, 9);
            answer.Seal(request.Address(), request.Sequence());
            return Write(answer);
        }
        break;
    }
    default: return sendNak();
    }
    switch (side.state) {
    case 1: return sendStatus(0x81, kStatusReleased, -1, 0);
    case 2: return sendStatus(kAnsOutput, kStatusReleased | kStatusRunning, 4, side.delivered);
    case 3: return sendStatus(kAnsOutput, kStatusPaused, 4, side.delivered);
    // After a stop the side still reports running output; the next status request brings the final
    // answer.
    case 4: return sendStatus(kAnsOutput, kStatusReleased | kStatusRunning, 4, side.delivered);
    default: return sendStatus(kAnsStatusFirst, kStatusIdle, -1, 0);
    }
}

void TShelfSimulator::Write(const TShelfFrame& answer)
{
    // The explicit length matters because frames contain zero bytes.
    out_.append(reinterpret_cast<const char*>(answer.bytes.data()), static_cast<std::size_t>(answer.Length()));
}

}  // namespace pumps::shelf
