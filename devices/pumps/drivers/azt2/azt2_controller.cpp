// The AZT 2.0 driver and controller; see the header.
#include "devices/pumps/drivers/azt2/azt2_controller.h"

#include <algorithm>
#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::azt {

namespace {

// Drives units over the AZT 2.0 line: each poll takes the port, asks the status and lets that
// answer and the controller's State decide together what is sent next. Before acting on a status,
// Cycle learns the digit layout, the protocol version and, if none is configured, the smallest
// dose. A start writes a preset and then the start command; the kind of preset sets extendedMode,
// which tells RunningVolume how to ask. Controllers of one fueling point share a TAztSide that
// holds the lifted nozzle. Exchanges run between TakePort and ReleaseAccess.
constexpr const char* kLogTag = "AZT2";
constexpr std::int32_t kReadTimeoutMs = 400;
constexpr std::uint32_t kCapForceOutput = 0x40;
constexpr std::uint32_t kCapBit2000 = 0x2000;
// One count of the volume, which is reported in tens of millilitres; a delivery this far from the
// dose still counts as complete.
constexpr std::int32_t kMarginMl = 10;
constexpr std::int32_t kSettlePauseMs = 100;
// Digit presets reach this far; beyond them the extended preset.
constexpr std::int64_t kMaxMoneyMinor = 999999;
constexpr std::int32_t kMaxVolumeMl = 999990;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TAzt2PumpDriver>(port, params);
}

// The rounding matters: with two decimals 0.29 * 100 comes out just under 29 in a double, and a
// plain cast would give 28.
std::int64_t MinorUnits(double value)
{
    double scale = 1;
    for (int i = 0; i < core::ucy::CurrencyDecimals(); ++i) scale *= 10;
    return std::llround(value * scale);
}

// Takes one to twelve digits and nothing else, which keeps the product well inside 64 bits. On a
// bad character value already holds the digits before it ("12x" leaves 12), so use it only after
// true.
bool DigitsValue(const std::string& text, std::int64_t& value)
{
    if (text.empty() || text.size() > 12) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

bool OverflowState(std::uint8_t s)
{
    return s == psPendingOverflow || s == psOverflow;
}

// A multiplier key and its divisor key: 0 or no number counts as 1.
double Multiplier(const TAzt2PumpDriver& d, const char* mul, const char* div, double fallback)
{
    const auto usable = [](double v) { return std::isfinite(v) && v != 0; };
    if (d.HasParam(mul)) {
        const double v = d.GetFloatParam(mul, 1.0);
        return usable(v) ? v : 1.0;
    }
    if (d.HasParam(div)) {
        const double v = d.GetFloatParam(div, 1.0);
        return usable(v) ? 1.0 / v : 1.0;
    }
    // Reached only when neither key is present; an unusable value in a key that is present gives 1
    // instead.
    return fallback;
}

}  // namespace

const PumpDriverClass kAzt2PumpDriverClass{"TAzt2PumpDriver", &Create};

// Pads with zeros but lets a longer number through uncut: 7 at width 4 is "0007", 12345 stays
// "12345". A negative value is written as zero.
std::string AztAtLeast(std::int64_t value, int width)
{
    std::string s = std::to_string(value < 0 ? 0 : value);
    return s.size() >= static_cast<size_t>(width) ? s : std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

// ---- Driver ----

TAzt2PumpDriver::TAzt2PumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    com->SetBaudRate(GetIntParam("b", 4800));
    com->SetDataBits(7);
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsTwo);
    com->SetHasMirror(!HasParam("nm"));
    if (HasParam("sbh")) com->SetLineModeFlag(true);
    try {
        com->SetReadTotalTimeout(kReadTimeoutMs);
    } catch (const core::EDriverError& e) {
        core::Log(core::kLogLevelLog, kLogTag, e.what());
    }
}

const PumpDriverClass& TAzt2PumpDriver::Class() const
{
    return kAzt2PumpDriverClass;
}

void TAzt2PumpDriver::Open(int portNumber)
{
    // Another channel than a serial port returns no echo (PortHasMirror).
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

// Creates the record on first use. Controllers keep its address, so the container must not move
// its elements when another is added.
TAztSide& TAzt2PumpDriver::Side(std::int32_t fuelingPoint)
{
    auto it = sides_.find(fuelingPoint);
    if (it == sides_.end()) {
        it = sides_.emplace(fuelingPoint, TAztSide{}).first;
        it->second.lastCheck = CurrentLineTiming().TickMs();
    }
    return it->second;
}

TPumpControllerLocal* TAzt2PumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TAzt2PumpController>(this);
    controller->Init(desc);
    // Has to run before the trial request below, which needs plainAddress.
    controller->ReadParams();
    // A number the line cannot address is refused here, not at every poll.
    AztRequest(kAzt20, desc.address, '1', {}, controller->Link.plainAddress);
    TAzt2PumpController* c = controller.get();
    AddController(std::move(controller));
    TAztSide& s = Side(desc.fuelingPoint);
    s.controllers.push_back(c);
    c->side = &s;
    return c;
}

void TAzt2PumpDriver::RemoveController(TPumpControllerLocal* controller)
{
    // Leaves the sides first: a neighbour's SearchNozzle walks these lists, and a pointer left
    // behind could outlive its controller.
    for (auto& [fp, s] : sides_) std::erase(s.controllers, static_cast<TAzt2PumpController*>(controller));
    TPumpDriver::RemoveController(controller);
}

// ---- Controller ----

TAzt2PumpController::TAzt2PumpController(TAzt2PumpDriver* driver) : TPumpControllerLocal(driver), Link(kAzt20), driver_(driver)
{
    Capabilities = kAzt10Capabilities;
    Link.logTag = kLogTag;
    Link.onLinkLost = [this] { LinkLost(); };
}

// Can be called again: Capabilities start from the base set, so earlier bits do not linger, and
// the protocol version is forgotten so that the next Cycle asks for it. A smallest dose of 0 is
// also asked from the unit.
void TAzt2PumpController::ReadParams()
{
    const TAzt2PumpDriver& d = *driver_;
    Link.errorCount = 0;
    Capabilities = kAzt10Capabilities;
    if (d.Yes("dfo")) Capabilities &= ~kCapForceOutput;
    if (d.GetParam("bcwd", "1") != "0") Capabilities |= kCapBit2000;
    minRestDoseMl = d.GetIntParam("md", 10);
    minDoseMl = d.GetIntParam("ms", 0);
    maxDoseMl = d.GetIntParam("mxd", 990) * 1000;
    Link.logBytes = d.Yes("lxc");
    Link.plainAddress = d.Yes("vv");
    alwaysExtended = d.Yes("ax");
    protocolVersion = -1;
    priceMultiplier = Multiplier(d, "pm", "pd", 1.0);
    // Comes after the price multiplier, its default: with only "pm" set, costs are scaled by it
    // too.
    costMultiplier = Multiplier(d, "cm", "cd", priceMultiplier);
    forceByReset = d.Yes("fr");
    nozzleSearch = !d.Yes("nps");
    liftedCountsAsUp = d.Yes("atn");
    noConfirmInEndStates = d.Yes("dac");
    noForceOutput = d.Yes("dfo");
}

// After true the caller must release the port on every path, which is why callers catch around
// their exchanges. After false it has been released here and the failure counted, so the caller
// just returns.
bool TAzt2PumpController::TakePort()
{
    try {
        GetPort()->AcquireAccess(true);
        return true;
    } catch (const core::EDriverError& e) {
        GetPort()->ReleaseAccess();
        Link.CountFailure(*GetPort(), e);
        return false;
    }
}

// Needs the port to be held. Returns the unit's text, or the ACK, NAK or CAN byte where the flags
// admit it; a refusal they do not admit raises. Unit 0 means this controller's own address, so a
// message to all units cannot go this way and the light commands use AztSend.
std::string TAzt2PumpController::Ask(char command, const std::string& data, bool expectAck, bool allowNak, bool allowCan, int unit)
{
    TAztAsk ask;
    ask.command = command;
    ask.expectAck = expectAck;
    ask.allowNak = allowNak;
    ask.allowCan = allowCan;
    return Link.Exchange(*GetPort(), driver_->PortHasMirror(), unit == 0 ? Address() : unit, ask, data);
}

void TAzt2PumpController::Reset()
{
    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: reset", {Address()}));
    Ask('3', {}, true, false, true);
}

std::int32_t TAzt2PumpController::GetLiftedNozzle()
{
    LockGuard lock(*this);
    return side != nullptr ? side->liftedNozzle : 0;
}

void TAzt2PumpController::DoAcquireCounter()
{
    counterAttempts = 0;
    TPumpControllerLocal::DoAcquireCounter();
}

void TAzt2PumpController::CounterRead()
{
    // Counted before the port is taken, so a busy port uses up an attempt too and the request
    // cannot wait for ever.
    if (++counterAttempts > kCounterAttempts) {
        CounterState = pcsUnavailable;
        return;
    }
    if (!TakePort()) return;
    try {
        const std::string a = Ask('6');
        std::int64_t tens = 0;
        // Only the first half of the answer is read, in tens: 00001234 gives 12340. If it is not
        // all digits, the request stays open for another attempt.
        if (DigitsValue(a.substr(0, a.size() / 2), tens)) {
            Totaliser = tens * 10;
            CounterState = pcsReady;
        }
    } catch (const std::exception&) {
        // The request stays for the next attempt.
    }
    GetPort()->ReleaseAccess();
}

void TAzt2PumpController::DoForceOutput()
{
    if (noForceOutput || !TakePort()) return;
    try {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: forcing output", {Address()}));
        // Asked afresh, since the last poll may be out of date; only a unit at 2, waiting for its
        // nozzle, is forced. One V command does it, or with forceByReset a reset followed by a new
        // start.
        std::string status = Ask('1');
        if (!status.empty() && status[0] == '2') {
            if (forceByReset) {
                Reset();
                status = Ask('1');
                // A reset need not show at once, so a status of 3 is asked again with pauses, a
                // limited number of times.
                for (int i = 0; i < kMaxSettleReads && status == "3"; ++i) {
                    CurrentLineTiming().SleepMs(kSettlePauseMs);
                    status = Ask('1');
                }
                if (!status.empty() && status[0] == '4') {
                    Ask('5');
                    Ask('8', {}, true);
                    CurrentLineTiming().SleepMs(kSettlePauseMs);
                    Ask('1');
                }
                if (Ask('U', {}, true, false, true) != std::string(1, static_cast<char>(kCan))) Ask('2', {}, true);
            } else {
                Ask('V', {}, true);
            }
        }
    } catch (const std::exception&) {
        // The unit keeps waiting for its nozzle.
    }
    GetPort()->ReleaseAccess();
}

void TAzt2PumpController::DoTurnLightOn()
{
    if (!TakePort()) return;
    try {
        AztSend(kAzt20, *GetPort(), driver_->PortHasMirror(), 0, AztRequest(kAzt20, 0, 'W', "01"));
    } catch (const std::exception&) {
    }
    GetPort()->ReleaseAccess();
}

void TAzt2PumpController::DoTurnLightOff()
{
    if (!TakePort()) return;
    try {
        AztSend(kAzt20, *GetPort(), driver_->PortHasMirror(), 0, AztRequest(kAzt20, 0, 'W', "00"));
    } catch (const std::exception&) {
    }
    GetPort()->ReleaseAccess();
}

void TAzt2PumpController::MoneyPreset(Currency amount)
{
    const std::int64_t minor = MinorUnits(amount.ToDouble());
    // With two decimals 500.00 is 50000 and goes as 050000, while 12 000.00 is 1200000, too long
    // for six digits, and takes the extended preset.
    if (!alwaysExtended && minor >= 0 && minor <= kMaxMoneyMinor) {
        Ask('S', AztAtLeast(minor, 6), true);
        // Changed only after the unit has accepted the preset, since RunningVolume picks its
        // question by it.
        extendedMode = false;
        return;
    }
    // NAK and CAN are let through so that the error below can name the amount and the answer. The
    // 2.0 marks a money preset; VolumePreset sends 0 there.
    const std::string answer =
        Ask('K', AztFieldsText({AztNumber(amount.ToDouble()), AztNumber(0), AztNumber(2.0), AztNumber(0)}), true, true, true);
    if (answer != std::string(1, static_cast<char>(kAck)))
        core::Raise(core::EDriverError(
            rtl::Format("%d: не удалось установить стоимость отпуска %f. ответ: %s", {Address(), amount.ToDouble(), answer}), 3));
    extendedMode = true;
}

void TAzt2PumpController::VolumePreset(std::int32_t ml)
{
    if (!alwaysExtended && ml >= 0 && ml <= kMaxVolumeMl) {
        // The digits count tens of millilitres: 20000 ml goes as 02000, and a remainder below ten
        // is dropped.
        Ask('T', AztAtLeast(ml / 10, 5), true);
        extendedMode = false;
        return;
    }
    const double litres = ml / 1000.0;
    const std::string answer = Ask('K', AztFieldsText({AztNumber(litres), AztNumber(0), AztNumber(0), AztNumber(0)}), true, true, true);
    if (answer != std::string(1, static_cast<char>(kAck)))
        core::Raise(core::EDriverError(
            rtl::Format("%d: не удалось установить дозу отпуска %f. ответ: %s", {Address(), litres, answer}), 3));
    extendedMode = true;
}

std::int32_t TAzt2PumpController::RunningVolume()
{
    if (extendedMode) {
        const std::string a = Ask('L', "Q8");
        std::vector<TAztField> fields;
        // The volume is the last field, in ten-thousandths of a litre: 2.5 l is 25000 and gives
        // 2500 ml.
        if (!AztParseFields(a, fields) || fields.empty() || fields.back().value < 0 || fields.back().value > 99999990000)
            core::Raise(core::EDriverError(AztText(kAzt20, Address(), "ОШИБКА - приняты испорченные данные"), kAztErrOther));
        // litres x 10 000 -> ml, rounded
        return static_cast<std::int32_t>((fields.back().value + 5) / 10);
    }
    std::int64_t tens = 0;
    const std::string a = Ask('4');
    if (!DigitsValue(a, tens) || tens > 99999999)
        core::Raise(core::EDriverError(AztText(kAzt20, Address(), "ОШИБКА - приняты испорченные данные"), kAztErrOther));
    return static_cast<std::int32_t>(tens * 10);
}

void TAzt2PumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled) return;
    if (!TakePort()) return;
    try {
        Cycle();
    } catch (const std::exception&) {
        // The exchange has logged its failure; the next poll asks again.
    }
    GetPort()->ReleaseAccess();
}

void TAzt2PumpController::Cycle()
{
    const std::string status = Ask('1');
    if (status != lastStatus) {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: new state: %s", {Address(), status}));
        lastStatus = status;
    }
    // Asked until known, since the final volume is cut out by volumeDigits. An unknown answer puts
    // the controller in error, and the status is not acted on.
    if (Config.volumeDigits == 0) {
        const std::string a = Ask('7');
        if (a.empty() || !AztConfigOf(a[0], false, Config)) {
            SetState(psError);
            SetErrorText("PT?");
            return;
        }
    }
    // A NAK is itself an answer and means version 1. A reply that is neither NAK nor a number
    // below 1000 ends the cycle, and the next poll asks again.
    if (protocolVersion < 0) {
        const std::string a = Ask('P', {}, false, true, true);
        std::int64_t v = 0;
        if (a == std::string(1, static_cast<char>(kNak))) {
            protocolVersion = 1;
            core::Log(core::kLogLevelLog, kLogTag,
                      rtl::Format("%d: command \"get protocol version\" is not supported, assume protocol version 1", {Address()}));
        } else if (DigitsValue(a, v) && v < 1000) {
            protocolVersion = static_cast<int>(v);
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: protocol version %d", {Address(), protocolVersion}));
        } else {
            return;
        }
    }
    if (minDoseMl == 0) {
        const std::string a = Ask('N', "G", false, true, true);
        std::int64_t tens = 0;
        // The expected answer is G and three digits in tens of millilitres: G020 is 200 ml.
        // Another answer settles on 10 ml, so the question is not repeated.
        minDoseMl = a.size() == 4 && a[0] == 'G' && DigitsValue(a.substr(1), tens) && tens > 0 ? static_cast<std::int32_t>(tens * 10) : 10;
    }
    if (State == psLinkLoss) LinkRestored();
    // SearchNozzle and OnStatus go by the first character, so an empty status has to stop here.
    if (status.empty()) core::Raise(core::EDriverError(AztText(kAzt20, Address(), "ОШИБКА - неправильная длина ответа"), kAztErrLength));
    SearchNozzle(status);
    OnStatus(status);
}

// Looks for a lifted nozzle among the side's other controllers while this unit's own is down. The
// interval is shared, so one controller's search serves the whole side; when no neighbour reports
// 1, an earlier find is cleared.
void TAzt2PumpController::SearchNozzle(const std::string& status)
{
    if (!nozzleSearch || side == nullptr || side->controllers.size() < 2 || status[0] != '0') return;
    const std::int64_t now = CurrentLineTiming().TickMs();
    if (now - side->lastCheck <= kNozzleSearchMs) return;
    std::int32_t lifted = 0;
    for (TAzt2PumpController* other : side->controllers) {
        if (other == this || other->State == psDisabled) continue;
        try {
            const std::string s = Ask('1', {}, false, false, false, other->Address());
            if (!s.empty() && s[0] == '1') {
                lifted = other->Nozzle();
                break;
            }
        } catch (const std::exception&) {
            // A silent neighbour is its own poll's failure.
        }
    }
    side->liftedNozzle = lifted;
    side->lastCheck = now;
}

// A refused preset raises, so no start follows it. State is left alone: OnStatus moves it on at
// status 3, and until then a unit still at 0 or 1 is started again at the next poll.
void TAzt2PumpController::Start()
{
    Dispensed = 0;
    std::int32_t volume = Dose;
    // A delivery without a limit still needs a preset, so no dose, or one above the maximum,
    // becomes maxDoseMl.
    if (!Limited && (Dose == 0 || Dose > maxDoseMl)) volume = maxDoseMl;
    const bool byMoney = ByMoney && Limited;
    if (byMoney) {
        if (costMultiplier != 1.0)
            core::Log(core::kLogLevelLog, kLogTag,
                      rtl::Format("%d: starting by cost %f*%f", {Address(), DoseAmount.ToDouble(), costMultiplier}));
        else core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: starting by cost %f", {Address(), DoseAmount.ToDouble()}));
        // Rounded to hundredths after scaling: 1234.56 * 0.01 is 12.3456 and goes as 12.35.
        MoneyPreset(Currency::FromDouble(std::round(DoseAmount.ToDouble() * costMultiplier * 100) / 100));
    } else {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format(Limited ? "%d: starting %dml" : "%d: starting ~%dml", {Address(), volume}));
        VolumePreset(volume);
    }
    Ask('2', {}, true);
}

// Judging by the actions here, 0 and 1 are a unit at rest with its nozzle down or lifted, 2 one
// waiting to deliver, 3 one delivering, and 4 one with a finished transaction to confirm.
void TAzt2PumpController::OnStatus(const std::string& status)
{
    const char c = status[0];
    switch (c) {
    case '0':
    case '1': {
        bool priceSent;
        Currency price;
        {
            auto s = Shared();
            priceSent = s->PriceSent;
            price = s->NewPrice;
        }
        if (!priceSent) {
            // A refused price raises, which leaves PriceSent false, so the price is sent again
            // before anything else at the next poll at rest.
            Ask('Q', AztAtLeast(MinorUnits(price.ToDouble() * priceMultiplier), 4), true);
            auto s = Shared();
            s->Price = price;
            s->PriceSent = true;
        }
        if (State == psNoLink || State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
        // A lifted nozzle normally has to be hung up first. It counts as up when a delivery is
        // interrupted with some volume already out, or when liftedCountsAsUp is set.
        const bool paused = State == psPaused || State == psPausing || State == psResuming;
        if (c == '0') NozzlePosition = nsDown;
        else NozzlePosition = liftedCountsAsUp || (paused && Dispensed > 0) ? nsUp : nsMustDown;
        if (State == psResuming && Dispensed > 0) {
            // Continues without a new preset, so Dispensed is kept; a CAN ends the delivery as
            // stopped. With nothing dispensed yet, resuming takes the next branch and is an
            // ordinary start.
            if (Ask('U', {}, true, false, true) == std::string(1, static_cast<char>(kCan))) SetState(psStopped);
            else Ask('2', {}, true);
        } else if (State == psStarting || State == psResuming) {
            Start();
        } else if (State == psOutput || State == psStopping || State == psPausing) {
            // The unit is at rest although a delivery was under way. Unless a stop was asked for,
            // that counts as a pause.
            SetState(State == psStopping ? psStopped : psPaused);
        }
        return;
    }
    case '2':
        if (State != psStarting && State != psResuming) Reset();
        return;
    case '3': {
        if (State == psOutput || State == psStarting || State == psResuming) {
            SetState(psOutput);
            NozzlePosition = nsUp;
            const std::int32_t volume = RunningVolume();
            if (volume < Dispensed) return;
            Dispensed = volume;
            // With a dose of 20000 ml, 20010 is still accepted and 20020 is not: the dose is then
            // shown as the volume, the other 20 go to OverflowVolume and the unit is reset.
            if (Limited && Dose < Dispensed - kMarginMl) {
                SetState(psPendingOverflow);
                NozzlePosition = nsMustDown;
                Dispensed = Dose;
                OverflowVolume = volume - Dose;
                Reset();
            }
            return;
        }
        if (State != psPausing) NozzlePosition = nsMustDown;
        // A delivery that State does not call for is cut off. The loop only waits for the unit to
        // leave 3; acting on the new status is left to the next poll.
        Reset();
        std::string s = Ask('1');
        for (int i = 0; i < kMaxSettleReads && !s.empty() && s[0] == '3'; ++i) {
            CurrentLineTiming().SleepMs(kSettlePauseMs);
            s = Ask('1');
        }
        return;
    }
    case '4': {
        Dispensed = RunningVolume();
        const std::string a = Ask('5');
        std::int64_t tens = 0;
        // The final volume is the first volumeDigits characters, in tens. If they are not digits,
        // the running volume serves, cut to whole tens: 12345 becomes 12340.
        const std::int32_t volume = DigitsValue(a.substr(0, static_cast<size_t>(Config.volumeDigits)), tens)
                                        ? static_cast<std::int32_t>(tens * 10)
                                        : Dispensed / 10 * 10;
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d: tran complete: %d ml", {Address(), volume}));
        if (!OverflowState(State)) {
            switch (State) {
            case psOutput: case psStarting: case psStopping: case psPaused: case psPausing: case psResuming:
                Dispensed = volume;
                if (Limited) {
                    // For a dose of 20000 ml, 19980 is short and ends as paused or stopped, 19990
                    // to 20010 is complete, and 20020 is an overflow of 20.
                    if (Dispensed + kMarginMl < Dose) {
                        SetState(State == psStopping ? psStopped : psPaused);
                    } else if (Dose + kMarginMl < Dispensed) {
                        Dispensed = Dose;
                        OverflowVolume = volume - Dose;
                        SetState(psPendingOverflow);
                    } else {
                        SetState(psOutputComplete);
                    }
                } else {
                    SetState(psOutputComplete);
                }
                break;
            default: break;
            }
        } else {
            OverflowVolume = volume - Dose;
        }
        // Judged by the state the switch has just set. With noConfirmInEndStates the transaction
        // stays unconfirmed in these states.
        const bool endState = State == psStopped || State == psOutputComplete || State == psPaused;
        if (!(noConfirmInEndStates && endState)) Ask('8', {}, true);
        return;
    }
    default: return;
    }
}

}  // namespace pumps::azt
