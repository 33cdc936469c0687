// The СА-XXX driver and controller; see the header.
#include "devices/pumps/drivers/sa3x/sa3x_controller.h"

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_channel.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/line_turn.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::sa3x {

namespace {

// Speaks to СА-XXX dispensers on a serial line and turns their states into controller states.
// PollDevice holds the port for a whole poll, in which PollOnce reads the status and volume and
// sends the price, dose, start, stop or acknowledgement that the two states together call for.
// These commands go through Exchange, which sends a frame, takes the answer and checks it; a
// failure leaves as an exception. Failures counts exchanges failed in a row and decides when the
// port is reopened and when the link is given up. The driver keeps the lifted nozzle by address,
// shared by the controllers of one dispenser.
constexpr const char* kLogTag = "SA";
constexpr std::uint32_t kCapabilities = 0x23D;
constexpr std::int32_t kReadTimeoutMs = 210;
constexpr std::int64_t kRtsRaiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr std::int32_t kMirrorPauseMs = 50;
// The reopening is tested for equality, so it happens once in a run of failures, at the fifth. The
// link goes at the tenth failed poll, and a counter reading gives it up at the eleventh.
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAboveFailures = 9;
constexpr int kCounterLinkLostAbove = 10;
// Volumes come in steps of 10 ml, so a delivery one step off the dose still counts as exact.
constexpr std::int32_t kDoseSlackMl = 10;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TSa3xPumpDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

// States in which a dispenser found at work must be told to stop. psNoLink and psResetting belong
// here because a delivery seen then is not one the controller is following.
bool Stoppable(std::uint8_t s)
{
    return s == psStopping || s == psPausing || s == psResetting || s == psNoLink || s == psOverflow || s == psPendingOverflow;
}

}  // namespace

const PumpDriverClass kSa3xPumpDriverClass{"TSa3xPumpDriver", &Create};

// ---- Driver ----

TSa3xPumpDriver::TSa3xPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    // Another kind of channel has no serial settings to make.
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    com->SetBaudRate(4800);
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    try {
        com->SetReadTotalTimeout(kReadTimeoutMs);
    } catch (const core::EDriverError& e) {
        // The port takes the time-out when it opens.
        Log(core::kLogLevelLog, e.what());
    }
    com->SetHasMirror(!HasParam("nm"));
    // The parameter text is applied last, so it can replace the defaults set above.
    serial::SetComPortParamsStr(*com, GetParamsText(), true);
}

const PumpDriverClass& TSa3xPumpDriver::Class() const
{
    return kSa3xPumpDriverClass;
}

void TSa3xPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TSa3xPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // The address travels in a byte, the nozzle in four bits.
    if (desc.address < 0 || desc.address > 255)
        core::Raise(core::EDriverError(rtl::Format("Адрес ТРК вне пределов 0..255: %d", {desc.address}), core::kDrvErrBadData));
    if (desc.nozzle < 0 || desc.nozzle > 15)
        core::Raise(core::EDriverError(rtl::Format("Номер пистолета вне пределов 0..15: %d", {desc.nozzle}), core::kDrvErrBadData));
    // The ranges are checked first, so a bad description leaves no controller behind. Ownership
    // moves to the driver with AddController, and the caller gets a plain pointer.
    auto c = std::make_unique<TSa3xPumpController>(this);
    c->Init(desc);
    c->Capabilities = kCapabilities;
    return AddController(std::move(c));
}

// ---- Controller ----

TSa3xPumpController::TSa3xPumpController(TSa3xPumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver) {}

// Returns a reference into the driver's table, through which PollOnce writes. The mask keeps the
// index within 0..255.
std::uint8_t& TSa3xPumpController::Lifted()
{
    return driver_->LiftedNozzle[static_cast<size_t>(Address() & 0xFF)];
}

std::int32_t TSa3xPumpController::GetLiftedNozzle()
{
    return Lifted();
}

// Does not return: if RaiseException comes back, the throw below it ends the call. Receive relies
// on this in its switch.
void TSa3xPumpController::Fail(std::int32_t code, const std::string& text)
{
    GetPort()->RaiseException(code, text, nullptr, 0);
    // A port whose raising returns still ends the exchange.
    throw core::EDriverError(text, code);
}

void TSa3xPumpController::Send(const std::string& bytes)
{
    core::TComChannel* port = GetPort();
    LineTiming& timing = CurrentLineTiming();
    // The whole frame, with its echo or the wait for it to leave, runs inside Hold, so the line is
    // not turned round while bytes are still going out.
    LineTurn turn(port, kRtsRaiseMicros, kRtsDropMicros);
    core::TComPort* com = turn.Com();
    turn.Hold([&] {
        // What is left of the last answer (its closing byte) must not be
        // read as this frame's echo.
        if (com != nullptr) com->ClearInputBuffer();
        const auto n = static_cast<std::int32_t>(bytes.size());
        port->Write(bytes.data(), n, -1);
        // On a line with a mirror the sent bytes come back. Reading them all shows that the frame
        // has left, and comparing them shows whether another sender spoke at the same time.
        if (com != nullptr && com->GetHasMirror()) {
            std::string mirror(bytes.size(), '\0');
            if (ReadEcho(port, mirror, -1) < n) {
                timing.SleepMs(kMirrorPauseMs);
                Fail(core::kChErrNoAnswer, "ошибка чтения зеркала");
            }
            if (mirror != bytes) {
                // On a collision the transmitter is let go before the pause, not after it. The
                // purge then removes the mixed bytes, which could otherwise be read as part of a
                // later answer.
                if (turn.Manual()) com->ClrRTS();
                timing.SleepMs(kMirrorPauseMs);
                com->PurgeComm();
                Fail(core::kDrvErrCollision, "несовпадение зеркала");
            }
        } else if (turn.Manual()) {
            // Without a mirror nothing reports the last byte leaving, so the time is worked out
            // from the frame's length.
            timing.BusyWaitMicros(com->CalcTransmitTime(n));
        }
    });
}

TSaFrame TSa3xPumpController::Receive()
{
    core::TComChannel* port = GetPort();
    TSaFrame f;
    const auto next = [port](std::uint8_t& b) { return port->Read(&b, 1, -1) == 1; };
    // The failing cases have no break because Fail throws, so none runs into the next and the
    // frame is returned for Ok alone.
    switch (ReceiveFrame(next, f)) {
    case TReceiveResult::Ok: break;
    case TReceiveResult::NoAnswer: Fail(core::kChErrNoAnswer);
    case TReceiveResult::NoSync: Fail(core::kDrvErrBadData, "нет SYNC");
    case TReceiveResult::NoEscape: Fail(core::kDrvErrBadData, "нет 5A");
    case TReceiveResult::TooLong: Fail(core::kDrvErrBadData, rtl::Format("длина данных ответа больше %d", {kMaxData}));
    case TReceiveResult::BadCheck: Fail(core::kDrvErrCrc, "ошибка CRC");
    }
    return f;
}

// The head byte carries the nozzle in its low four bits: nozzle 2 gives 0x92. The answer must
// match the head, address and command, and its result must be 0. Failures is cleared after all
// these checks, so a poll that gets its status but fails later starts the count afresh.
std::string TSa3xPumpController::Exchange(int command, const std::string& data)
{
    const auto head = static_cast<std::uint8_t>(0x90 | (Nozzle() & 0x0F));
    Send(EncodeFrame(head, Address(), command, 0, data));
    const TSaFrame a = Receive();
    if (!AnswerMatches(a, head, Address(), command)) Fail(core::kDrvErrBadData, "неправильный ответ");
    if (a.result != 0) Fail(core::kDrvErrBadData, rtl::Format("код ответа не ОК (%x)", {a.result}));
    Failures = 0;
    return a.data;
}

// Called in dispenser states 2, 3 and 6. The stop is repeated at each poll that still finds such a
// state, so a stop that had no effect is followed by another.
void TSa3xPumpController::StopCheck()
{
    if (Stoppable(State)) Exchange(kStop);
}

// The low nibble of the status is the dispenser's state and the high one a fault code. The flag
// again marks the repeated call made after an acknowledgement and keeps it from calling itself
// once more.
void TSa3xPumpController::PollOnce(bool again)
{
    const std::string status = Exchange(kStatus);
    LinkRestored();
    // An answer without data counts as state 0.
    const int st = status.empty() ? 0 : static_cast<std::uint8_t>(status[0]);
    if (st == 0x05) {
        // A state 5 without a code names no fault: only logged.
        Log(core::kLogLevelLog, rtl::Format("%d: %x", {Address(), st}));
        return;
    }
    const int state = st & 0x0F;
    // State 4 is a finished delivery with its own command for the final volume. Both volumes come
    // in units of 10 ml.
    const std::string volume = Exchange(state == 4 ? kFinalVolume : kCurrentVolume);
    const auto v = static_cast<std::int32_t>(ReadBigEndian32(volume) * 10);
    if (state == 5) {
        // A fault during a delivery ends it as psStoppedDueError, elsewhere it is psError. The
        // overflow states are kept, but the text is set for them too: status 0x35 gives SA-3.
        switch (State) {
        case psStarting: case psStopping: case psPausing: case psResuming: case psPaused: case psOutput: case psOutputComplete: case psStopped:
            SetState(psStoppedDueError);
            break;
        case psPendingOverflow: case psOverflow: break;
        default: SetState(psError); break;
        }
        SetErrorText(rtl::Format("SA-%x", {st >> 4}));
        return;
    }
    Log(core::kLogLevelLog, rtl::Format("%d: %x", {Address(), state}));
    switch (state) {
    case 0:
    case 1: {
        if (!Shared()->PriceSent) {
            Currency price;
            {
                // The price is copied in a block of its own, so s is gone before the exchange,
                // which may wait on the line.
                auto s = Shared();
                price = s->NewPrice;
            }
            Exchange(kSetPrice, BigEndian32(static_cast<std::uint32_t>(core::ucy::CurrencyToUnits(price))));
            auto s = Shared();
            // Records the price that was sent, as NewPrice may have changed since. If the exchange
            // throws, PriceSent stays false and the next poll tries again.
            s->Price = price;
            s->PriceSent = true;
        }
        if (state == 1) {
            Lifted() = static_cast<std::uint8_t>(Nozzle());
            NozzlePosition = nsUp;
        } else {
            // Cleared only by the nozzle that is recorded, since another nozzle of the same
            // address may be the lifted one.
            if (Lifted() == Nozzle()) Lifted() = 0;
            NozzlePosition = nsDown;
        }
        switch (State) {
        case psNoLink:
        case psResetting: SetState(ProductInput ? psInputProduct : psIdle); break;
        case psStopping:
        case psPausing: SetState(psStopped); break;
        case psStarting:
            // The dose goes before the start. Volume is sent in units of 10 ml, so 1000 ml goes
            // out as 100, and a start without a limit sends the driver's largest dose. State stays
            // psStarting until the dispenser reports state 3, so a poll that still finds it idle
            // sends both again.
            if (Limited && ByMoney) Exchange(kMoneyDose, BigEndian32(static_cast<std::uint32_t>(core::ucy::CurrencyToUnits(DoseAmount))));
            else Exchange(kVolumeDose, BigEndian32(static_cast<std::uint32_t>((Limited ? Dose : driver_->GetMaxDose().ToInt32()) / 10)));
            Exchange(kStart);
            break;
        case psOutput:
        // The dispenser is idle although a delivery was under way, so the delivery is closed as
        // stopped.
        case psResuming: SetState(psStopped); break;
        default: break;
        }
        break;
    }
    case 2:
    case 6:
        StopCheck();
        if (state == 6) {
            NozzlePosition = nsUp;
            if (State == psStarting) Exchange(kConfirm);
        }
        break;
    case 3:
        NozzlePosition = nsUp;
        Lifted() = static_cast<std::uint8_t>(Nozzle());
        if (State == psStarting || State == psResuming) SetState(psOutput);
        // A stop takes the volume delivered when it goes out: the idle state
        // that follows carries none, and the delivery would end short of
        // what the dispenser gave.
        if (State == psStopping || State == psPausing) Dispensed = v;
        StopCheck();
        if (State == psPendingOverflow || State == psOverflow) OverflowVolume = v - Dose;
        if (State == psOutput) {
            // With a dose of 1000 ml, 1010 is still within the slack and 1020 is an overflow of
            // 20. Dispensed is then held at the dose and the excess goes to OverflowVolume.
            if (Limited && v - kDoseSlackMl > Dose) {
                OverflowVolume = v - Dose;
                Dispensed = Dose;
                SetState(psPendingOverflow);
                // psPendingOverflow is a stoppable state, which psOutput was not at the call
                // above, so the stop goes out in this same poll.
                StopCheck();
            } else {
                Dispensed = v;
            }
        }
        break;
    case 4:
        // A finished delivery found after a lost link or a reset is acknowledged without being
        // recorded. One more poll then reads the state that follows.
        if (State == psNoLink || State == psResetting) {
            Exchange(kAcknowledge);
            if (!again) PollOnce(true);
            break;
        }
        if (State == psPendingOverflow || State == psOverflow) OverflowVolume = v - Dose;
        if (State == psResuming) {
            // The finished state is answered with a resume, not taken as the end. State changes to
            // psOutput once the dispenser reports state 3.
            Exchange(kResume);
            break;
        }
        Dispensed = v;
        if (!Limited) {
            if (State != psPendingOverflow && State != psOverflow) SetState(psOutputComplete);
        } else if (Dispensed - kDoseSlackMl > Dose) {
            if (State != psOverflow && State != psPendingOverflow) SetState(psPendingOverflow);
            Dispensed = Dose;
            OverflowVolume = v - Dose;
        } else if (Dispensed < Dose - kDoseSlackMl) {
            SetState(psPaused);
        } else {
            SetState(psOutputComplete);
        }
        break;
    default: break;
    }
}

// PollDevice calls this with the port still held, so the reopening happens under the same access.
// A reopening that fails is logged and the count goes on.
void TSa3xPumpController::Failed(const std::exception& e)
{
    Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
    ++Failures;
    if (Failures == kReopenAtFailures) {
        if (const std::optional<std::string> why = ReopenPort(GetPort())) Log(core::kLogLevelLog, *why);
    }
    if (Failures > kLinkLostAboveFailures) LinkLost();
}

void TSa3xPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled) return;
    core::TComChannel* port = GetPort();
    // Access covers the whole poll, because its exchanges depend on one another: a dose must be
    // followed by its own start. It is given back on each way out, and the exception goes on to
    // the caller.
    port->AcquireAccess(true);
    try {
        PollOnce(false);
    } catch (const core::EDriverError& e) {
        Failed(e);
        port->ReleaseAccess();
        throw;
    } catch (...) {
        port->ReleaseAccess();
        throw;
    }
    port->ReleaseAccess();
}

void TSa3xPumpController::CounterRead()
{
    // Without a link the totaliser is reported unavailable and nothing is sent.
    if (State == psNoLink) {
        CounterState = pcsUnavailable;
        return;
    }
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        const std::string data = Exchange(kTotaliser);
        // Widened before the multiplication, since a 32-bit count of 10 ml units can exceed 32
        // bits once it is in millilitres.
        Totaliser = std::int64_t(ReadBigEndian32(data)) * 10;
        CounterState = pcsReady;
    } catch (const core::EDriverError&) {
        port->ReleaseAccess();
        // Shares the count with the polls, and a good exchange of either kind clears it. Until the
        // limit is passed CounterState keeps its value, and the exception alone tells of the
        // failure.
        if (++Failures > kCounterLinkLostAbove) {
            LinkLost();
            CounterState = pcsUnavailable;
        }
        throw;
    }
    port->ReleaseAccess();
}

}  // namespace pumps::sa3x
