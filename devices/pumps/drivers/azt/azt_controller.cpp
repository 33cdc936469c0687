// The AZT 1.0 driver and controller; see the header.
#include "devices/pumps/drivers/azt/azt_controller.h"

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::azt {

namespace {

constexpr const char* kLogTag = "AZT";
constexpr std::int32_t kReadTimeoutMs = 250;
constexpr std::int32_t kStartPauseMs = 100;
// Bits a Turkish unit lacks (pause among them).
constexpr std::uint32_t kTurkishCleared = 0x04 | 0x08;
// Fill-up orders go to the unit as this volume.
constexpr std::int32_t kFillUpMl = 999000;
// The overflow margin.
constexpr std::int32_t kMarginMl = 10;

// Reached through kAZTPumpDriverClass, which pairs this function with the class name.
std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TAZTPumpDriver>(port, params);
}

// Minor units of a money value, rounded.
std::int64_t MinorUnits(Currency value)
{
    std::int64_t scale = 1;
    for (int i = 0; i < core::ucy::CurrencyDecimals(); ++i) scale *= 10;
    const std::int64_t raw = value.Raw() * scale;
    // Integer division cuts toward zero, so half a unit is first added away from zero: with two
    // decimals 0.005 becomes 1 and -0.005 becomes -1, while 45.50 is exactly 4550.
    return (raw >= 0 ? raw + Currency::kScale / 2 : raw - Currency::kScale / 2) / Currency::kScale;
}

// A unit's number text; false when it is empty, too long or not digits.
bool DigitsValue(const std::string& text, std::int64_t& value)
{
    // Twelve digits cannot overflow the 64-bit sum. On failure value may hold zero or the digits
    // read so far, so callers must look at the result first.
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The unit counts in 10 ml: "002500" is 25000 ml. The limit of eight digits keeps the product, at
// most 999999990, within 32 bits. A bad number raises, which ends the exchange sequence of the
// caller.
std::int32_t TensOfMl(const std::string& text)
{
    std::int64_t v = 0;
    if (!DigitsValue(text, v) || v > 99999999) core::Raise(core::EDriverError("ОШИБКА - неверное число: " + text, kAztErrOther));
    return static_cast<std::int32_t>(v * 10);
}

// Either the overflow belongs to a filling still being closed (psPendingOverflow) or it is a
// transaction of its own (psOverflow).
bool OverflowState(std::uint8_t s)
{
    return s == psPendingOverflow || s == psOverflow;
}

}  // namespace

const PumpDriverClass kAZTPumpDriverClass{"TAZTPumpDriver", &Create};

// Turns the unit's type letter into the widths of its number fields. On false, out is left as it
// was.
bool AztConfigOf(char c, bool turkish, TAztConfig& out)
{
    static const TAztConfig kNormal[] = {{6, 4, 6}, {6, 6, 8}, {6, 4, 6}, {6, 4, 6}, {6, 4, 6}, {6, 6, 8}, {6, 6, 8}, {5, 4, 7}};
    static const TAztConfig kTurkish[] = {{6, 4, 6}, {6, 6, 8}, {5, 4, 5}, {5, 4, 5}, {5, 4, 6}, {5, 4, 7}, {5, 5, 7}, {0, 0, 0}};
    int index = -1;
    // Two ranges lead to the same rows: 'A' and ':' are row 0, 'B' and ';' row 1. ':' to '@' are
    // seven characters, so row 7 is reached by 'H' alone.
    if (c >= 'A' && c <= 'H') index = c - 'A';
    else if (c >= ':' && c <= '@') index = c - ':';
    if (index < 0) return false;
    const TAztConfig& row = turkish ? kTurkish[index] : kNormal[index];
    // A row of zeros marks a type that does not exist: the Turkish table has none for 'H'.
    if (row.volumeDigits == 0) return false;
    out = row;
    return true;
}

// ---- Driver ----

TAZTPumpDriver::TAZTPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    turkish = Yes("t");
    russianka = Yes("r");
    early20 = Yes("2");
    resetBeforeStart = GetParam("rbs", "1") != "0";
    presetEitherWay = Yes("n42");
    // srt is in seconds and wins over both defaults: srt of 10 gives 10000 ms. Without it the
    // limit is 30 s with n42 and 3 s otherwise.
    startTimeoutMs = HasParam("srt") ? std::int64_t(GetIntParam("srt", 3)) * 1000 : (presetEitherWay ? 30000 : 3000);
    auto* com = dynamic_cast<core::TComPort*>(port);
    // The options above apply to any channel; the settings below exist on a serial port alone.
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    com->SetBaudRate(4800);
    com->SetDataBits(7);
    com->SetParity(turkish || early20 ? core::kParityEven : core::kParityOdd);
    com->SetStopBits(core::kStopBitsTwo);
    com->SetHasMirror(!HasParam("nm"));
    if (HasParam("sbh")) com->SetLineModeFlag(true);
    try {
        com->SetReadTotalTimeout(kReadTimeoutMs);
    } catch (const core::EDriverError& e) {
        // Every read passes its own time-out as well.
        core::Log(core::kLogLevelLog, kLogTag, e.what());
    }
}

// A key switches its option on unless its value is 0.
bool TAZTPumpDriver::Yes(std::string_view key) const
{
    return HasParam(key) && GetParam(key, "1") != "0";
}

const PumpDriverClass& TAZTPumpDriver::Class() const
{
    return kAZTPumpDriverClass;
}

void TAZTPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TAZTPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // A number the line cannot address is refused here, not at every poll.
    AztRequest(kAzt10, desc.address, '1', {});
    auto controller = std::make_unique<TAZTPumpController>(this);
    controller->Init(desc);
    controller->ReadParams();
    // The driver takes ownership, and the pointer returned is for use, not for deletion.
    return AddController(std::move(controller));
}

// ---- Controller ----

TAZTPumpController::TAZTPumpController(TAZTPumpDriver* driver) : TPumpControllerLocal(driver), Link(kAzt10), driver_(driver)
{
    Capabilities = kAzt10Capabilities;
    Link.logTag = kLogTag;
    // The callback holds this, which is sound as long as the controller stays where it was built.
    // Link is its member and does not outlive it.
    Link.onLinkLost = [this] { LinkLost(); };
}

void TAZTPumpController::ReadParams()
{
    // Clearing the widths makes the next Cycle ask the unit for its type again, since new
    // parameters may select the other table.
    Config = TAztConfig{};
    Link.logBytes = driver_->Yes("lxc");
    // Starts from the full set again, so that a repeated call does not keep bits cleared for an
    // earlier setting.
    Capabilities = kAzt10Capabilities;
    if (driver_->turkish) Capabilities &= ~kTurkishCleared;
    Link.answerTimeoutMs = driver_->GetIntParam("ato", kAzt10.answerTimeoutMs);
    Link.byteTimeoutMs = driver_->GetIntParam("sto", kAzt10.byteTimeoutMs);
    Link.errorCount = 0;
}

// Takes the line for a run of exchanges. If it throws, the access has already been given back, so
// callers call ReleaseAccess only after it returned normally; that is why they keep it outside the
// try block that does the work.
void TAZTPumpController::TakePort()
{
    try {
        GetPort()->AcquireAccess(true);
    } catch (const core::EDriverError& e) {
        GetPort()->ReleaseAccess();
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
        // A line that cannot be taken counts like a silent one (LinkLost
        // leaves a lost link as it is).
        Link.CountFailure(*GetPort(), e);
        throw;
    }
}

// One request and its answer. The caller must hold the port, and a failed exchange arrives as an
// exception that skips the remaining steps.
std::string TAZTPumpController::Ask(char command, const std::string& data, bool expectAck, bool allowCan)
{
    TAztAsk ask;
    ask.command = command;
    ask.expectAck = expectAck;
    ask.allowCan = allowCan;
    return Link.Exchange(*GetPort(), driver_->PortHasMirror(), Address(), ask, data);
}

void TAZTPumpController::SendReset()
{
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: sending reset", {Address()}));
    // The one order sent with allowCan, so a CAN from the unit is accepted here as well as an
    // acknowledgement.
    Ask('3', {}, true, true);
}

void TAZTPumpController::DoReset()
{
    if (State == psInactive || State == psDisabled) return;
    if (State == psLinkLoss) {
        Dispensed = 0;
        Dose = 0;
    }
    // The dose is raised to what really flowed: a dose of 10000 with an overflow of 50 becomes
    // 10050.
    if (State == psOverflow) Dose += OverflowVolume;
    // Set before the port is tried. If the line is busy or an exchange fails, the state stays
    // psResetting and Cycle sends the reset later.
    SetState(psResetting);
    SavedState = psIdle;
    CounterState = pcsUninitialized;
    try {
        TakePort();
    } catch (const std::exception&) {
        // The poll sends the reset of psResetting.
        return;
    }
    try {
        Ask('5');
        SendReset();
        // Without the unit's type no field can be encoded, so the controller waits in psNoLink
        // until Cycle has read it.
        SetState(ConfigRead() ? IdleState() : std::uint8_t(psNoLink));
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
    }
    GetPort()->ReleaseAccess();
}

// Nothing is sent here. A unit whose type is unknown starts without a link, and polling reads the
// type.
void TAZTPumpController::DoActivate()
{
    SetState(ConfigRead() ? IdleState() : std::uint8_t(psNoLink));
}

void TAZTPumpController::DoForceOutput()
{
    try {
        TakePort();
    } catch (const std::exception&) {
        return;
    }
    try {
        Ask('V', {}, true);
    } catch (const std::exception&) {
        // A unit that cannot force its output keeps waiting for the nozzle.
    }
    GetPort()->ReleaseAccess();
}

// Sent to address 0 instead of this unit's own, and through AztSend, so no answer is read. Unlike
// the reset, a failure reaches the caller, after the port has been released.
void TAZTPumpController::DoTurnLightOn()
{
    TakePort();
    try {
        AztSend(kAzt10, *GetPort(), driver_->PortHasMirror(), 0, AztRequest(kAzt10, 0, 'W', "01"));
    } catch (...) {
        GetPort()->ReleaseAccess();
        throw;
    }
    GetPort()->ReleaseAccess();
}

// Works as DoTurnLightOn does, with "00" in place of "01".
void TAZTPumpController::DoTurnLightOff()
{
    TakePort();
    try {
        AztSend(kAzt10, *GetPort(), driver_->PortHasMirror(), 0, AztRequest(kAzt10, 0, 'W', "00"));
    } catch (...) {
        GetPort()->ReleaseAccess();
        throw;
    }
    GetPort()->ReleaseAccess();
}

void TAZTPumpController::CounterRead()
{
    if (State == psNoLink) {
        CounterState = pcsUnavailable;
        return;
    }
    try {
        TakePort();
    } catch (const std::exception&) {
        // PollDevice returns at once in these states, so no later poll would repeat the request;
        // it is closed as unavailable instead of staying open.
        if (State == psInactive || State == psDisabled) CounterState = pcsUnavailable;
        return;
    }
    try {
        const std::string a = Ask('6');
        // The answer is split in two equal halves and the first is the number: of 16 characters
        // the first 8 are used.
        Totaliser = TensOfMl(a.substr(0, a.size() / 2));
        CounterState = pcsReady;
    } catch (const std::exception& e) {
        // The request stays for the next poll (a totaliser read is no
        // reason to end the poll of the filling).
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
        if (State == psInactive || State == psDisabled) CounterState = pcsUnavailable;
    }
    GetPort()->ReleaseAccess();
}

// One turn on the line. An exception ends this poll but not the polling: it is logged, the port is
// released and the next poll starts again from Cycle's first step.
void TAZTPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled) return;
    try {
        TakePort();
    } catch (const std::exception&) {
        return;
    }
    try {
        Cycle();
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
    }
    GetPort()->ReleaseAccess();
}

// The order is fixed: the type first, as later steps need its field widths, then resets still
// owed, and the status last, so that OnStatus never acts on a state from before a reset.
void TAZTPumpController::Cycle()
{
    if (!ConfigRead()) {
        // What the nozzle did before the unit was known is unknown too, so a start has to wait
        // until it has been seen down.
        mustHangUp = true;
        const std::string a = Ask('7');
        // An unknown type leaves Config unread, so the question is repeated at each poll and the
        // error stays until a known letter comes.
        if (a.empty() || !AztConfigOf(a[0], driver_->turkish, Config)) {
            SetState(psError);
            SetErrorText("PT?");
            return;
        }
    }
    LinkRestored();
    if (State == psResetting) {
        SendReset();
        SetState(IdleState());
    }
    // Left by a Start that was broken off between its orders. The flag is cleared after the reset
    // went through, so a failed reset is tried again.
    if (resetPending) {
        SendReset();
        resetPending = false;
    }
    const std::string status = Ask('1');
    // Logged on a change only, as the same status comes back poll after poll.
    if (status != lastStatus) {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: %s", {Address(), status}));
        lastStatus = status;
    }
    if (status.empty()) core::Raise(core::EDriverError("ОШИБКА - неправильная длина ответа", kAztErrLength));
    // The deadline covers an unbroken run of status '6'; any other status ends it, and the next
    // '6' starts a new count.
    if (status[0] != '6') startDeadline = 0;
    OnStatus(status);
}

// Sends the dose, waits briefly and gives the start order. It is called from OnStatus with the
// port held.
void TAZTPumpController::Start()
{
    const std::int32_t volume = Limited ? Dose : kFillUpMl;
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: starting %d", {Address(), volume}));
    Dispensed = 0;
    // Set before the first order and cleared after the last. If one of them throws, the next Cycle
    // resets the unit, so a dose that was sent but not started does not stay in it.
    if (driver_->resetBeforeStart) resetPending = true;
    // Money goes in minor units, in as many digits as the type has. Volume goes in 10 ml and five
    // digits: 25000 ml as 2500, a fill-up as 99900.
    if (ByMoney) Ask('S', AztDigits(MinorUnits(DoseAmount), Config.moneyDigits), true);
    else Ask('T', AztDigits(volume / 10, 5), true);
    CurrentLineTiming().SleepMs(kStartPauseMs);
    Ask('2', {}, true);
    resetPending = false;
}

void TAZTPumpController::OverflowCheck(std::int32_t volume)
{
    // Up to 10 ml above the dose is tolerated: with a dose of 10000, 10010 passes and 10020 is an
    // overflow of 20. Without a limit there is nothing to exceed.
    if (!Limited || Dose + kMarginMl >= volume) return;
    // The filling is closed at the ordered dose and the surplus is kept apart in OverflowVolume.
    Dispensed = Dose;
    OverflowVolume = volume - Dose;
    if (!OverflowState(State)) {
        if (State == psIdle) {
            NextTransaction();
            SetState(psOverflow);
            Limited = false;
        } else {
            SetState(psPendingOverflow);
        }
    }
    NozzlePosition = nsMustDown;
    mustHangUp = true;
    SendReset();
}

// Turns the unit's status into the controller's state and sends the orders that follow from it.
// The first character selects the case. An exchange that fails throws out of here, and the steps
// not yet done are left to the next poll.
void TAZTPumpController::OnStatus(const std::string& status)
{
    const char c = status[0];
    // On these units a lifted nozzle is no reason to demand a hang-up; elsewhere it must go down
    // before a start.
    const bool freeNozzle = driver_->russianka || driver_->turkish || driver_->presetEitherWay;
    switch (c) {
    case '0':
    case '1': {
        // These units resume from a resting status, with 'U' carrying no data. The others resume
        // under status '4' with the dose and the volume so far.
        if (State == psResuming && driver_->early20) {
            Ask('U', {}, true);
            Ask('2', {}, true);
            return;
        }
        if (c == '1') {
            if (!freeNozzle) mustHangUp = true;
            NozzlePosition = mustHangUp ? nsMustDown : nsUp;
        } else {
            NozzlePosition = nsDown;
            // Seeing the nozzle down is what satisfies an earlier demand to hang up.
            mustHangUp = false;
        }
        if (State == psInputProduct) return;
        bool priceSent;
        Currency price;
        {
            auto s = Shared();
            priceSent = s->PriceSent;
            price = s->NewPrice;
        }
        // The price goes before any start in the same poll. The shared data is let go during the
        // exchange, and if that throws, PriceSent stays false and the price is sent at the next
        // poll.
        if (!priceSent) {
            Ask('Q', AztDigits(MinorUnits(price), Config.priceDigits), true);
            auto s = Shared();
            s->Price = price;
            s->PriceSent = true;
        }
        // A start that was waiting for the nozzle returns to psStarting and can go out below in
        // this same poll.
        if (State == psCantStart && !mustHangUp) SetState(psStarting);
        else if (State == psStopping || State == psPausing) SetState(psStopped);
        if (State == psStarting) {
            // The order is kept and not dropped: psCantStart turns back once the nozzle has been
            // hung.
            if (mustHangUp) {
                SetState(psCantStart);
            } else if (driver_->turkish || driver_->presetEitherWay || (driver_->russianka && c == '1') ||
                       (!driver_->russianka && c == '0')) {
                if (driver_->resetBeforeStart) SendReset();
                Start();
            }
        }
        return;
    }
    case '2':
        // The unit is ready to run although no start or resume was ordered, so it is reset and the
        // nozzle has to go down first.
        if (State != psStarting && State != psResuming) {
            mustHangUp = true;
            SendReset();
        }
        return;
    case '3': {
        const std::int32_t volume = TensOfMl(Ask('4'));
        // A volume below the known one is ignored, so the figure shown does not run backwards
        // within a filling.
        if (volume < Dispensed) return;
        std::uint8_t state = State;
        if (state == psStarting || state == psResuming) state = psOutput;
        if (state == psStopping || state == psPausing) {
            Dispensed = volume;
            OverflowCheck(volume);
            // OverflowCheck has already sent the reset if it found an overflow; this avoids a
            // second one.
            if (!OverflowState(State)) SendReset();
        } else if (state == psOutput) {
            Dispensed = volume;
            SetState(psOutput);
            NozzlePosition = nsUp;
            // Must come last: it may replace the state and the nozzle position set just above with
            // the overflow and nsMustDown.
            OverflowCheck(volume);
        } else {
            // The unit is delivering in a state where nothing should flow, so all above the dose
            // counts as overflow and the unit is stopped by the reset.
            OverflowVolume = volume - Dose;
            if (State != psOverflow) SetState(psPendingOverflow);
            SendReset();
        }
        return;
    }
    case '4': {
        if (State == psResuming) {
            if (driver_->early20) Ask('U', {}, true);
            else Ask('U', AztDigits(Dose / 10, Config.moneyDigits) + AztDigits(Dispensed / 10, 5), true);
            Ask('2', {}, true);
            return;
        }
        mustHangUp = true;
        const std::string a = Ask('5');
        std::int64_t tens = 0;
        // The answer to '5' begins with the volume, in as many digits as the type has; what
        // follows is not used here.
        if (!DigitsValue(a.substr(0, static_cast<size_t>(Config.volumeDigits)), tens)) {
            core::Log(core::kLogLevelLog, kLogTag, "err on getting full doze: " + a);
            return;
        }
        const auto volume = static_cast<std::int32_t>(tens * 10);
        // The report is left unconfirmed, so while the unit keeps status '4' the next poll asks
        // for it again.
        if (volume < Dispensed) {
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: mistaked doze %d", {Address(), volume}));
            return;
        }
        if (State == psPausing || State == psOutput) SetState(psPaused);
        else if (State == psStopping) SetState(psStopped);
        if (!OverflowState(State)) {
            if (State == psPaused || State == psStopped) {
                Dispensed = volume;
                OverflowCheck(volume);
                // Within 10 ml of the dose the filling is complete: of 20000 ml, 19990 completes
                // it, while 19980 leaves it paused or stopped.
                if (!OverflowState(State) && Dispensed + kMarginMl >= Dose) SetState(psOutputComplete);
            }
            // A paused filling is confirmed on early units alone. The others have to stay in
            // status '4', from which the resume above continues them.
            if (driver_->early20 || State != psPaused) {
                core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: confirming trans", {Address()}));
                Ask('8', {}, true);
            }
            // A second character of '5' means that the nozzle is already down, so no hang-up is
            // demanded.
            if (status.size() > 1 && status[1] == '5') {
                NozzlePosition = nsDown;
                mustHangUp = false;
            }
        } else {
            Ask('8', {}, true);
            OverflowVolume = volume - Dose;
        }
        return;
    }
    case '6': {
        const std::int64_t now = CurrentLineTiming().TickMs();
        if (startDeadline == 0) {
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: pump starting", {Address()}));
            startDeadline = now + driver_->startTimeoutMs;
            // Zero stands for "no deadline", so a sum that happens to be zero is moved on by one
            // millisecond.
            if (startDeadline == 0) startDeadline = 1;
        } else if (now >= startDeadline) {
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: starting timeout expired!", {Address()}));
            // The deadline is left as it is, so while status '6' lasts each further poll sends the
            // reset again. With 3000 ms, a start first seen at tick 10000 expires at 13000.
            SendReset();
            mustHangUp = true;
            NozzlePosition = nsMustDown;
        } else {
            NozzlePosition = nsUp;
        }
        return;
    }
    default: break;
    }
    if (c == '5' || static_cast<std::uint8_t>(c) > 0x40) {
        mustHangUp = true;
        // "5V" is the unit's own report of an overflow and is handled below; any other code is a
        // failure.
        if (status != "5V") {
            switch (State) {
            // A filling or an order in progress ends as stopped by an error, so that its volume
            // can still be accounted for. Overflow states are kept, and the rest become psError.
            case psOutput: case psStarting: case psStopping: case psStopped: case psPausing: case psResuming:
            case psCantStart:
                SetState(psStoppedDueError);
                break;
            case psPendingOverflow: case psOverflow: break;
            default: SetState(psError); break;
            }
            if (c == '5') {
                SetErrorText("AZT1-" + status.substr(1, 1));
            } else {
                // Letters are numbered from 'A' as 1, so 'C' gives H-03. Above 15 another base
                // applies: 'a' is 97 and gives 97 - 70, shown as H-27.
                int code = static_cast<std::uint8_t>(c) - 64;
                if (code > 15) code = static_cast<std::uint8_t>(c) - 70;
                SetErrorText(rtl::Format("H-%.2d", {code}));
            }
            SendReset();
            return;
        }
        if (!OverflowState(State)) {
            if (State == psIdle) {
                NextTransaction();
                SetState(psOverflow);
                Limited = false;
            } else {
                SetState(psPendingOverflow);
            }
        }
        const std::int32_t volume = TensOfMl(Ask('4'));
        // If the unit reports less than the dose, the surplus is measured from the volume already
        // known: with 8950 ml known and 9000 reported, the overflow is 50.
        if (volume < Dose) Dose = Dispensed;
        OverflowVolume = volume - Dose;
        SendReset();
    }
}

}  // namespace pumps::azt
