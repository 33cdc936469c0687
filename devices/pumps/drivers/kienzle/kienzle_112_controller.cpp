// The Kienzle 112 driver and its command engine; see the header.
#include "devices/pumps/drivers/kienzle/kienzle_112_controller.h"

#include "core/base/runtime/log.h"
#include "core/base/system/random_source.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::kienzle {

namespace {

constexpr const char* kLogTag = "TS";
// Consecutive unanswered commands tolerated before CommandTiming gives up. Retries 1 to 30 are
// logged as repeats, and the 31st timeout drops the link or, for a current-dose request, sets
// NoCurrentDose.
constexpr int kMaxRetries = 30;
// PollDevice compares with equality, so a run of driver errors reopens the port once, at the
// fifth. The tenth error exceeds kLinkDownAboveErrors, reports the link lost and restarts the
// count at zero.
constexpr int kReopenAtErrors = 5;
constexpr int kLinkDownAboveErrors = 9;
constexpr size_t kRxLimit = 4095;
constexpr std::int32_t kExchangeEndWaitMs = 400;
constexpr std::int64_t kLiftAfterAuthMs = 250;

// What the last sent bytes were for, kept in Line->LastCommand. An acknowledgement carries no
// command code, so TakeAck relies on this value to know what was accepted.
enum Kind { kNone = 0, kAllow = 1, kPrice = 2, kDose = 3, kCounter = 4, kBlock = 5, kLastDose = 6, kFillingSeen = 7,
            kCurrentDose = 9 };

std::unique_ptr<TPumpDriver> Create112(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TKienzle112PumpDriver>(port, params);
}

std::unique_ptr<TPumpDriver> CreateFas(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TFasPumpDriver>(port, params);
}

// Narrows the channel to a COM port. A channel of another type is signalled as a driver error, so
// callers use the result without a null check.
core::TComPort* Com(core::TComChannel* port)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) core::EDriverError::Signal(core::kDrvErrUnsupported, "Порт не является COM-портом", {});
    return com;
}

// Unlike Com, a channel of another type gives false here and raises nothing.
bool IsVexa(core::TComChannel* port)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    return com != nullptr && com->GetChannelNumber() > 0;
}

}  // namespace

const PumpDriverClass kKienzle112PumpDriverClass{"TKienzle112PumpDriver", &Create112};
const PumpDriverClass kFasPumpDriverClass{"TFasPumpDriver", &CreateFas};

// ---- Driver ----

TKienzle112PumpDriver::TKienzle112PumpDriver(core::TComChannel* port, const std::string& params)
    : TKienzle32MPumpDriver(port, params)
{
    // A malformed number here lets the conversion error leave the constructor, whereas lenient
    // below falls back to the default.
    const auto whole = [&](const char* key, std::int64_t def) {
        return HasParam(key) ? rtl::StrToInt64(GetParam(key, "")) : def;
    };
    const auto lenient = [&](const char* key, std::int64_t def) {
        std::int64_t v = def;
        if (!HasParam(key)) return def;
        try {
            v = rtl::StrToInt64(GetParam(key, ""));
        } catch (const std::exception&) {
            v = def;
        }
        return v;
    };
    OldEngine = HasParam("old");
    TestMode = HasParam("test_mode");
    LiftAuthorises = GetParam("sw2", "1") == "2";
    KeepOnNozzleError = HasParam("nes");
    PriceOtherLift = HasParam("nns");
    NoLastDose = HasParam("nrd");
    NoNotLiftedTimer = HasParam("ndn");
    // spt, dct and cct are given in seconds and kept in milliseconds: the default spt of 10
    // becomes 10000. dnt, srt and ddt are already milliseconds and are not scaled.
    StopWaitMs = whole("spt", 10) * 1000;
    LinkGraceMs = whole("dct", 60) * 1000;
    // Zero, the default, switches the periodic price resend in CommonTail off.
    PriceRefreshMs = whole("cct", 0) * 1000;
    NotLiftedMs = whole("dnt", 450);
    BlockOtherLift = HasParam("swn");
    MoneyPresets = HasParam("am");
    const bool pet = HasParam("pet");
    StartSettleMs = lenient("srt", pet ? 1000 : 3500);
    // An explicit dd wins over pet: "dd:0" turns the requests off even with pet, and without dd
    // the pet flag decides.
    CurrentDoseRequests = HasParam("dd") ? GetParam("dd", "0") != "0" : pet;
    CurrentDoseMs = lenient("ddt", pet ? 350 : 650);
    // The configurator's frame writes the poll period as dd's value
    // ("dd:500"); ddt, when given, still decides.
    if (!HasParam("ddt") && CurrentDoseRequests) {
        // With "dd:500" and no ddt the period becomes 500 ms. A dd that is not a number, or is not
        // positive, leaves the default of 350 or 650 ms in place.
        const std::int64_t period = lenient("dd", 0);
        if (period > 0) CurrentDoseMs = period;
    }
    // The default of -1 means no pause before a current-dose frame is acknowledged. Zero or more
    // is passed to SleepMs in TakeFrame.
    CurrentDoseAckDelayMs = static_cast<std::int32_t>(whole("ddad", -1));
    FillingHangs = HasParam("ndf") ? GetParam("ndf", "0") != "0" : pet;
    FillingWhileLifted = HasParam("fdcd");
    MinDose = static_cast<std::int32_t>(whole("mnstd", 500));
    EndWaitMs = kExchangeEndWaitMs;
}

const PumpDriverClass& TKienzle112PumpDriver::Class() const
{
    return kKienzle112PumpDriverClass;
}

const PumpDriverClass& TFasPumpDriver::Class() const
{
    return kFasPumpDriverClass;
}

TPumpControllerLocal* TKienzle112PumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TKienzle112PumpController>(this);
    // InitFrom runs first so that the driver parameters below have the last word over the
    // description.
    controller->InitFrom(desc);
    if (MoneyPresets) controller->Capabilities |= 0x200u;
    controller->MinDose = MinDose;
    controller->PriceMultiplier = GetFloatParam("pm", 1.0);
    if (HasParam("nc")) controller->Capabilities &= ~0x20u;
    if (TestMode) {
        // The dropped frames and random pauses are for link tests only:
        // a station running with them loses fuellings' time and frames.
        core::Log(core::kLogLevelDefault, kLogTag,
                  rtl::Format("%d.%d: ВНИМАНИЕ: включен тестовый режим (test_mode): кадры теряются намеренно",
                              {int{controller->Number()}, controller->Nozzle()}));
    }
    // The driver takes ownership here; the returned pointer is not the caller's to delete.
    return AddController(std::move(controller));
}

// ---- Controller ----

TKienzle112PumpController::TKienzle112PumpController(TKienzle112PumpDriver* driver)
    : TKienzle32MPumpController(driver), driver112_(driver)
{
}

Millilitres TKienzle112PumpController::GetMinDose()
{
    // A zero or negative mnstd hands the question to the base controller's minimum.
    return MinDose > 0 ? Millilitres(MinDose) : TKienzle32MPumpController::GetMinDose();
}

void TKienzle112PumpController::LogText(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, rtl::Format("%d.%d: %s", {int{Number()}, Nozzle(), text}));
}

// Logs what differs from the previous call, using the change..._ fields as the last logged
// picture. PollDevice calls it with "<" before its work and ">" after it, so changes made between
// polls appear under "<" and those of the poll itself under ">". Errors in formatting are logged
// and do not reach the poll.
void TKienzle112PumpController::LogStateChange(const char* mark)
{
    try {
        std::string items;
        const auto add = [&items](const std::string& item) { items += (items.empty() ? "" : " ") + item; };
        const bool overflowing = State == psPendingOverflow || State == psOverflow;
        if (State != changeState_) {
            std::string item(PumpStateName(State));
            if (State == psStarting) {
                // A tilde marks a start without a limit, with the nominal dose if there is one:
                // 20000 gives "(~20.00)", while a limited volume start shows "(20.00)" and a money
                // start shows its amount with a dollar sign.
                if (!Limited) item += Dose > 0 ? rtl::Format("(~%.2f)", {Dose / 1000.0}) : std::string("(~)");
                else if (ByMoney) item += rtl::Format("(%.f$)", {DoseAmount.ToDouble()});
                else item += rtl::Format("(%.2f)", {Dose / 1000.0});
            } else if (State >= psStopped && State <= psPaused) {
                item += rtl::Format("(%.2f)", {Dispensed / 1000.0});
            } else if (overflowing) {
                item += rtl::Format("!%.2f!", {OverflowVolume / 1000.0});
            }
            add(item);
            changeState_ = State;
        }
        if (Dispensed != changeVolume_) {
            add(rtl::Format("{%.2f}", {Dispensed / 1000.0}));
            changeVolume_ = Dispensed;
        }
        if (NozzlePosition != changeNozzleState_) {
            add(std::string(NozzleStateName(NozzlePosition)));
            changeNozzleState_ = NozzlePosition;
        }
        if (overflowing && OverflowVolume != changeOverflow_) {
            add(rtl::Format("!%.2f!", {OverflowVolume / 1000.0}));
            changeOverflow_ = OverflowVolume;
        }
        if (!items.empty()) LogText(core::kLogLevelLog, std::string(mark) + " " + items);
    } catch (const std::exception& e) {
        LogText(core::kLogLevelLog, std::string("LogStateChange error: ") + e.what());
    }
}

void TKienzle112PumpController::TestPause()
{
    if (driver112_->TestMode) CurrentLineTiming().SleepMs(core::RngRandom(600));
}

void TKienzle112PumpController::SendBytes(const std::string& nibbles)
{
    std::string bytes;
    // With emulation on a port that is not IsVexa, the host puts the acknowledgement byte in front
    // of its own frame; SendAck applies the same condition.
    if (WithEmul && !IsVexa(Line->Port)) bytes += static_cast<char>(kDispenserAck);
    // A first value of 0xFF is no nibble but a marker for a bare host acknowledgement, sent as one
    // raw byte instead of an encoded frame.
    if (!nibbles.empty() && static_cast<std::uint8_t>(nibbles[0]) == 0xFF) bytes += static_cast<char>(kHostAck);
    else bytes += Encode(nibbles);
    Log(core::kLogLevelFullLog, HexDump(bytes), true);
    // The frame has been logged already, so in test mode the log also shows frames that were not
    // written. The missing answer then exercises the timeout path in CommandTiming.
    if (driver112_->TestMode && core::RngRandom(500) < 300) return;
    Com(Line->Port)->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
}

void TKienzle112PumpController::Purge(const char* line)
{
    Log(core::kLogLevelFullLog, line, true);
    Com(Line->Port)->PurgeComm();
}

// Returns 0 for nothing usable, 1 for an acknowledgement, otherwise the first byte of a complete
// frame. A frame is left in Line->Rx for the caller to clear; after an acknowledgement Line->Rx
// holds the bytes that followed it, and the next call appends to them.
int TKienzle112PumpController::ReceiveFrame()
{
    core::TComPort* com = Com(Line->Port);
    const std::int32_t timeout = WithEmul && !IsVexa(Line->Port) ? 1 : 0;
    char buf[256];
    // Drains what the port has, stopping at the first read that brings nothing. The limit bounds
    // the buffer should the line keep delivering bytes.
    while (Line->Rx.size() < kRxLimit) {
        const std::int32_t n = com->Read(buf, static_cast<std::int32_t>(std::min<size_t>(sizeof buf, kRxLimit - Line->Rx.size())), timeout);
        if (n <= 0) break;
        Line->Rx.append(buf, static_cast<size_t>(n));
    }
    std::string bytes;
    // Line->Rx is emptied here, so the returns of 0 further down discard the bytes just read; a
    // frame that could not be completed is not carried into the next poll.
    bytes.swap(Line->Rx);
    if (bytes.empty()) return 0;
    TRxScan scan = Scan112(bytes);
    if (scan.kind == TRxScan::Ack) {
        Line->Rx = scan.rest;
        Log(core::kLogLevelFullLog, "01", false);
        if (!scan.rest.empty()) Log(core::kLogLevelFullLog, "rem=" + HexDump(scan.rest), false);
        return 1;
    }
    // The frame has begun but is not whole. The rest is waited for here, within this call, instead
    // of being left for the next poll.
    if (scan.kind == TRxScan::NeedMore) {
        std::string frame = scan.frame;
        if (frame.empty()) {
            std::uint8_t b = 0;
            // Nothing of the frame has arrived yet, so one byte is waited for. Another
            // acknowledgement byte in its place starts no frame and counts as nothing received.
            if (com->Read(&b, 1, 30) != 1 || b == kDispenserAck) return 0;
            frame += static_cast<char>(b);
        }
        // The first byte fixes the length: 0 means an unknown frame and drops it, 1 means the byte
        // is complete in itself and is reported as an acknowledgement.
        const int length = K112FrameLength(static_cast<std::uint8_t>(frame[0]));
        if (length == 0) return 0;
        if (length == 1) return 1;
        const int missing = length - static_cast<int>(frame.size());
        if (missing > 0) {
            std::string rest(static_cast<size_t>(missing), '\0');
            // The timeout grows with the gap, 11 per missing byte: five missing bytes wait up to
            // 55. A short read abandons the frame.
            const int n = com->Read(rest.data(), missing, missing * 11);
            if (n != missing) return 0;
            frame += rest;
        }
        // The leading acknowledgement byte is put back so that the completed frame passes through
        // the same scan, damage check included, as one that arrived whole.
        scan = Scan112(std::string(1, static_cast<char>(kDispenserAck)) + frame);
    }
    if (scan.kind == TRxScan::Damaged) {
        LogText(core::kLogLevelDefault, "Приняты искаженные данные");
        return 0;
    }
    if (scan.kind != TRxScan::Frame) return 0;
    Line->Rx = scan.frame;
    Log(core::kLogLevelFullLog, HexDump(scan.frame), false);
    // Counts identical frames in a row: the second copy gives 1. Acknowledgements return earlier
    // and do not break the run. PollDevice purges the port when the count reaches a multiple of
    // five.
    if (scan.frame == Line->LastMsg) ++Line->RepeatCount;
    else Line->RepeatCount = 0;
    Line->LastMsg = scan.frame;
    return static_cast<std::uint8_t>(scan.frame[0]);
}

// Common path for commands that expect an answer. Busy keeps StateWork from sending anything else,
// and AwaitingAnswer starts the timeout in CommandTiming. The bytes are not stored: after a
// timeout the line is freed and StateWork derives the command again from the current state.
void TKienzle112PumpController::Command(int kind, const std::string& nibbles)
{
    Line->Busy = true;
    Line->LastCommand = kind;
    SendBytes(nibbles);
    // Taken after the write, so time spent sending is not charged to the dispenser's answer time.
    Line->LastSendTick = Now();
    Line->AwaitingAnswer = true;
}

void TKienzle112PumpController::SendAllow()
{
    Log(core::kLogLevelLog, "Разрешить отпуск", true);
    Command(kAllow, ErAllow());
}

void TKienzle112PumpController::SendBlock()
{
    Log(core::kLogLevelLog, "Блокировать", true);
    Command(kBlock, ErBlock());
}

// Sends a volume and price in one frame. The caller must set Line->LastCommand to kPrice or kDose
// first, because it is passed on unchanged and decides what TakeAck makes of the answer. A
// negative volume means price only and is replaced by the driver's PriceVolume.
void TKienzle112PumpController::SendPreset(std::int32_t volume, Currency price)
{
    if (volume < 0) volume = driver_->PriceVolume;
    if (PriceMultiplier == 1.0)
        Log(core::kLogLevelLog, rtl::Format("Установить: доза = %d, цена = %.2f р", {volume, price.ToDouble()}), true);
    else
        Log(core::kLogLevelLog, rtl::Format("Установить: доза = %d, цена = %.2f*%f р", {volume, price.ToDouble(), PriceMultiplier}), true);
    // Remembered so that StateWork can tell whether the last preset sent was the ordered dose
    // before it moves to psOutput.
    Line->PresetVolume = volume;
    Command(Line->LastCommand, ErPreset(volume, ErPriceDigits(price, PriceMultiplier)));
}

void TKienzle112PumpController::SendMoneyPreset(std::int32_t volume, Currency money, Currency price)
{
    Log(core::kLogLevelLog, rtl::Format("Установить: стоимость = %.2f р, цена = %.2f р", {money.ToDouble(), price.ToDouble()}), true);
    // The volume is recorded even though money goes out on the wire, since StateWork compares
    // PresetVolume with Dose for both kinds of preset.
    Line->PresetVolume = volume;
    Command(Line->LastCommand, ErMoneyPreset(ErMoneyTenths(money, PriceMultiplier), ErPriceDigits(price, PriceMultiplier)));
}

void TKienzle112PumpController::DosePreset()
{
    // Set before sending because both preset methods reuse LastCommand. The acknowledgement to
    // kDose is what sets Starting.
    Line->LastCommand = kDose;
    if (ByMoney && driver112_->MoneyPresets) SendMoneyPreset(Dose, DoseAmount, Price());
    else SendPreset(Dose, Price());
}

void TKienzle112PumpController::RequestLastDose()
{
    Log(core::kLogLevelLog, "Запросить последнюю дозу", true);
    Command(kLastDose, ErLastDoseRequest());
}

void TKienzle112PumpController::RequestCounter(int nozzle)
{
    Log(core::kLogLevelLog, rtl::Format("Запросить счетчик %d-го пистолета", {nozzle}), true);
    Command(kCounter, ErTotaliserRequest(nozzle));
}

void TKienzle112PumpController::RequestCurrentDose()
{
    Command(kCurrentDose, ErCurrentDoseRequest());
}

// Answers a dispenser frame. Nothing comes back to an acknowledgement, so Settling is set instead
// of AwaitingAnswer, and CommandTiming frees a busy line after SettleMs. It writes directly, not
// through SendBytes, so test mode does not drop it.
void TKienzle112PumpController::SendAck()
{
    std::string bytes;
    if (WithEmul && !IsVexa(Line->Port)) bytes = std::string{static_cast<char>(kDispenserAck), static_cast<char>(kErDispenserAck)};
    else bytes = std::string(1, static_cast<char>(kHostAck));
    Log(core::kLogLevelFullLog, "00", true);
    Com(Line->Port)->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
    Line->LastSendTick = Now();
    Line->Settling = true;
}

Currency TKienzle112PumpController::NozzlePrice(int nozzle) const
{
    // Controllers are indexed by nozzle number, 1 to 8. Another number, such as 0 for no nozzle,
    // or an empty slot yields a default Currency.
    const TKienzle32MPumpController* c = nozzle >= 1 && nozzle <= 8 ? Line->Controllers[static_cast<size_t>(nozzle)] : nullptr;
    return c != nullptr ? const_cast<TKienzle32MPumpController*>(c)->Price() : Currency();
}

// Applies the acknowledgement to the command named by LastCommand. The shared Line flags go from
// Authorised to Starting on an accepted dose, to Started in Timers, and through Stopping when
// blocked or hung up.
void TKienzle112PumpController::TakeAck()
{
    TKienzleLineRec& l = *Line;
    l.Busy = false;
    switch (l.LastCommand) {
    case kAllow:
        Log(core::kLogLevelLog, "Отпуск разрешен", false);
        if (!l.Authorised) {
            l.Authorised = true;
            LogText(core::kLogLevelFullLog, ":: authorized");
        }
        break;
    case kPrice:
        Log(core::kLogLevelLog, "Цена принята", false);
        l.PriceSent = true;
        break;
    case kDose:
        Log(core::kLogLevelLog, "Доза и цена приняты", false);
        // An accepted dose begins a delivery only with authorisation and a lifted nozzle. Without
        // the Starting test a repeated preset would begin the start over again.
        if (l.Authorised && l.LiftedNozzle > 0 && !l.Starting) {
            LogText(core::kLogLevelFullLog, ":: starting");
            l.Starting = true;
            l.Started = false;
        }
        break;
    case kBlock:
        // A block acknowledged during the start settling time changes no flags. Authorised stays
        // set, so a controller in psStopping sends the block again until Timers has turned
        // Starting into Started.
        if (l.Starting) break;
        Log(core::kLogLevelLog, "Блокирована", false);
        // A delivery in progress still owes its filling report, so Stopping waits for it or for
        // StopWaitMs. If nothing had started there is no report to wait for.
        if (l.Started) {
            LogText(core::kLogLevelFullLog, ":: stopping");
            l.Stopping = true;
        } else {
            l.Stopping = false;
            if (l.Authorised) LogText(core::kLogLevelFullLog, ":: stopped");
        }
        l.Authorised = l.AuthPending = l.Started = l.Starting = false;
        break;
    default:
        break;
    }
    l.LastCommand = kNone;
    // The line stays busy for SettleMs after the acknowledgement, so the next command does not
    // follow it immediately.
    l.Busy = true;
    l.Settling = true;
    l.LastSendTick = Now();
}

// Updates the shared line state from one dispenser frame and answers it. The first nibble selects
// the kind. Nozzle events 0, 8 and 9 are answered with a preset or a block in place of an
// acknowledgement; the others are acknowledged. Volumes are only stored here, and StateWork or
// CommonTail takes them over once the line is free.
void TKienzle112PumpController::TakeFrame(const std::string& frame)
{
    TKienzleLineRec& l = *Line;
    l.Busy = true;
    // The argument refers to Line->Rx itself, so it is decoded before anything else; the caller
    // clears the buffer after this method returns.
    const std::string n = Decode(frame);
    // A nibble past the end reads as 0, so a short frame cannot index outside the decoded text.
    const auto nib = [&](size_t i) { return i < n.size() ? static_cast<int>(static_cast<std::uint8_t>(n[i])) : 0; };
    const auto clearFlags = [&] { l.Authorised = l.AuthPending = l.Starting = l.Started = false; };
    switch (nib(0)) {
    case 0: {
        // Nozzles are numbered from zero on the wire: nibble 2 is nozzle 3.
        const int nozzle = nib(1) + 1;
        Log(core::kLogLevelLog, rtl::Format("Активизирован пистолет %d (код ошибки %d)", {nozzle, nib(2)}), false);
        if (l.Authorised && nib(2) > 0 && !driver112_->KeepOnNozzleError) {
            LogText(core::kLogLevelFullLog, ":: stopped");
            clearFlags();
        }
        l.SelectedNozzle = nozzle;
        l.LastCommand = kPrice;
        SendPreset(-1, NozzlePrice(nozzle));
        break;
    }
    case 1: {
        l.LastDose = FillingVolumeMl(n);
        // With FillingHangs the report itself counts as the hang-up, also when it answers a
        // last-dose request.
        if (driver112_->FillingHangs && l.LiftedNozzle > 0) {
            Log(core::kLogLevelLog, rtl::Format("Возможно пистолет %d опущен", {l.LiftedNozzle}), false);
            l.LiftedNozzle = 0;
        }
        Log(core::kLogLevelLog, rtl::Format("Последняя доза: %d", {l.LastDose}), false);
        // An answer to RequestLastDose leaves the authorisation flags alone. A report that comes
        // unasked marks the end of a delivery, so the nozzle, the flags and a pending stop are
        // cleared.
        if (l.LastCommand != kLastDose) {
            l.LastCommand = kFillingSeen;
            l.LiftedNozzle = 0;
            clearFlags();
            if (l.Stopping) {
                LogText(core::kLogLevelFullLog, ":: stopped");
                l.Stopping = false;
            }
        }
        SendAck();
        break;
    }
    case 3: {
        const int nozzle = ErTotaliserNozzle(n);
        l.CounterValue = TotaliserMl(n);
        l.CounterAnswerNozzle = nozzle;
        Log(core::kLogLevelLog, rtl::Format("Получено значение счетчика %d-го пистолета: %d", {nozzle, l.CounterValue}), false);
        SendAck();
        break;
    }
    case 4:
        if (driver112_->CurrentDoseAckDelayMs >= 0) CurrentLineTiming().SleepMs(driver112_->CurrentDoseAckDelayMs);
        SendAck();
        // The frame has been acknowledged in any state, but its volume is kept only while a
        // fuelling is under way, so a late frame cannot change CurrentDose after the end.
        if (State == psOutput || State == psStarting || State == psStopping || State == psPendingOverflow || State == psOverflow) {
            l.CurrentDose = CurrentDoseMl(n);
            Log(core::kLogLevelLog, rtl::Format("Отпущено: %d", {l.CurrentDose}), false);
        }
        // Frees the line at once instead of after SettleMs, so StateWork can use the new volume in
        // this same poll. CurrentDoseMs paces the next request.
        l.Busy = false;
        l.NoCurrentDose = false;
        break;
    case 8: {
        const int nozzle = nib(1) + 1;
        if (driver112_->LiftAuthorises) {
            // Records that this lift gave the authorisation, not an earlier SendAllow. While it is
            // set the dose is held back, and StateWork shows psCantStart for the own nozzle.
            l.AuthPending = !l.Authorised;
            if (!l.Authorised) {
                l.Authorised = true;
                LogText(core::kLogLevelFullLog, ":: authorized");
            }
        }
        Log(core::kLogLevelLog, rtl::Format("Пистолет %d снят", {nozzle}), false);
        l.SelectedNozzle = l.LiftedNozzle = nozzle;
        // The dose goes out only when the lifted nozzle belongs to this controller and a start is
        // pending or running. Another lift is blocked or, with nns, answered with that nozzle's
        // price.
        if ((State == psOutput || State == psStarting) && nozzle == Nozzle() && !l.AuthPending) {
            DosePreset();
        } else if (!driver112_->PriceOtherLift) {
            SendBlock();
        } else {
            l.LastCommand = kDose;
            SendPreset(-1, NozzlePrice(nozzle));
        }
        break;
    }
    case 9: {
        const int nozzle = nib(1) + 1;
        Log(core::kLogLevelLog, rtl::Format("Пистолет %d опущен", {nozzle}), false);
        l.LiftedNozzle = 0;
        clearFlags();
        // The hang-up ends the authorisation, but the final volume may still be on its way.
        // Stopping holds until the filling report or until StopWaitMs runs out.
        if (!l.Stopping) {
            LogText(core::kLogLevelFullLog, ":: stopping");
            l.Stopping = true;
        }
        l.LastCommand = kPrice;
        const bool fuelling = nozzle == Nozzle() && (State == psOutput || (State >= psStarting && State <= psOverflow));
        // During a fuelling of this nozzle the ordered dose is repeated; otherwise the negative
        // volume makes it a price-only preset.
        SendPreset(fuelling ? Dose : -1, NozzlePrice(nozzle));
        break;
    }
    // This event carries the direction in the second nibble and the nozzle in the third. It moves
    // the nozzle marks only and leaves authorisation, starting and stopping as they are.
    case 11:
        SendAck();
        if (nib(1) == 0) {
            l.LiftedNozzle = l.SelectedNozzle = nib(2) + 1;
            Log(core::kLogLevelLog, rtl::Format("Пистолет %d снят", {l.LiftedNozzle}), false);
        } else {
            l.LiftedNozzle = l.SelectedNozzle = 0;
            Log(core::kLogLevelLog, rtl::Format("Пистолет %d опущен", {nib(2) + 1}), false);
        }
        break;
    default:
        break;
    }
}

// Frees the line when an answer is overdue or the pause after an exchange has passed. PollDevice
// resets RetryCount on each frame or acknowledgement received, so it counts consecutive silences.
void TKienzle112PumpController::CommandTiming()
{
    TKienzleLineRec& l = *Line;
    if (!l.Busy) return;
    const std::int64_t now = Now();
    if (l.AwaitingAnswer && now - l.LastSendTick > driver112_->AnswerWaitMs) {
        ++l.RetryCount;
        if (l.LastCommand == kCurrentDose) {
            Log(core::kLogLevelLog, rtl::Format("Нет ответа, %d-й повтор запроса текущей дозы", {l.RetryCount}), false);
            // Every third silence also purges the port, to clear leftovers that could disturb the
            // next answer.
            if (l.RetryCount % 3 == 0) Purge();
            if (l.RetryCount > kMaxRetries) {
                l.RetryCount = 0;
                // A dispenser that does not answer current-dose requests is not taken for a lost
                // link. StateWork then asks for the last dose instead.
                l.NoCurrentDose = true;
            }
        } else if (l.RetryCount <= kMaxRetries) {
            Log(core::kLogLevelFullLog, rtl::Format("Не получен ответ, %d-й повтор запроса", {l.RetryCount}), false);
            if (l.RetryCount % 3 == 0) Purge();
        } else {
            Log(core::kLogLevelLog, "Нет ответа, ПОТЕРЯ СВЯЗИ", false);
            l.RetryCount = 0;
            l.LinkUp = false;
            // The pending totaliser request is dropped with the link, so it does not go out by
            // itself when the link returns.
            l.CounterNozzle = 0;
            l.CounterAnswerNozzle = 0;
        }
        l.Busy = l.AwaitingAnswer = l.Settling = false;
        l.LastCommand = kNone;
        l.Rx.clear();
    } else if (l.Settling && now - l.LastSendTick > driver112_->SettleMs) {
        l.Busy = l.Settling = false;
        l.LastCommand = kNone;
    }
}

// Keeps the line's timers by polling. A tick of -1 means not running; the first poll that sees the
// condition stores the time, and the condition ending resets it.
void TKienzle112PumpController::Timers()
{
    TKienzleLineRec& l = *Line;
    const std::int64_t now = Now();
    if (l.LinkUp) l.LinkDownTick = -1;
    else if (l.LinkDownTick < 0) l.LinkDownTick = now;
    if (l.Starting) {
        if (l.StartingTick < 0) l.StartingTick = now;
        // Volume is not read in psOutput until Started is set, which gives the dispenser
        // StartSettleMs after the accepted dose.
        if (now - l.StartingTick >= driver112_->StartSettleMs) {
            LogText(core::kLogLevelFullLog, ":: started");
            l.Starting = false;
            l.Started = true;
        }
    }
    if (!l.Starting) l.StartingTick = -1;
    if (l.Stopping) {
        if (l.StoppingTick < 0) l.StoppingTick = now;
        // Gives up on a filling report that does not come. StateWork, in psStopping, then requests
        // the last dose or ends with the volume it has.
        if (now - l.StoppingTick >= driver112_->StopWaitMs) {
            LogText(core::kLogLevelLog, "Вышло время ожидания остановки");
            l.Stopping = false;
        }
    }
    if (!l.Stopping) l.StoppingTick = -1;
    // The nozzle is marked lifted and authorised, yet no delivery is starting. A busy line or a
    // retry resets the tick, so the 450 ms default must pass without either before the lift mark
    // is withdrawn.
    const bool notLifted = !driver112_->NoNotLiftedTimer && l.LinkUp && !l.Busy && l.RetryCount == 0 && l.Authorised &&
                           l.LiftedNozzle >= 1 && !l.Starting && !l.Started;
    if (!notLifted) {
        l.NotLiftedTick = -1;
    } else {
        if (l.NotLiftedTick < 0) l.NotLiftedTick = now;
        if (now - l.NotLiftedTick >= driver112_->NotLiftedMs) {
            LogText(core::kLogLevelLog, rtl::Format("Пистолет %d не снят", {l.LiftedNozzle}));
            l.LiftedNozzle = 0;
            l.NotLiftedTick = -1;
        }
    }
}

// Chooses the final state from the volume, allowing 10 ml over the dose. For a limited dose of
// 20000, 19999 gives psStopped, 20000 to 20010 gives psOutputComplete, and 20011 gives
// psPendingOverflow with 11 in OverflowVolume and Dispensed cut back to 20000.
void TKienzle112PumpController::EndFuelling()
{
    if (!Limited) {
        SetState(psOutputComplete);
    } else if (Dispensed > Dose + 10) {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        SetState(psPendingOverflow);
    } else if (Dispensed < Dose) {
        SetState(psStopped);
    } else {
        SetState(psOutputComplete);
    }
}

// Background traffic for moments when the state needs no command: first a pending totaliser, then
// the price. The early return after the request keeps a price preset from following it onto the
// busy line.
void TKienzle112PumpController::CommonTail()
{
    TKienzleLineRec& l = *Line;
    if (l.CounterNozzle > 0) {
        if (l.CounterAnswerNozzle == 0) {
            RequestCounter(l.CounterNozzle);
            return;
        }
        // The value goes to the nozzle named in the answer, not to the one asked for. The clamp
        // keeps a number from the wire inside the controller table.
        if (TKienzle32MPumpController* c = l.Controllers[static_cast<size_t>(std::clamp(l.CounterAnswerNozzle, 0, 8))]) {
            c->Totaliser = l.CounterValue;
            c->CounterState = pcsReady;
        }
        l.CounterValue = 0;
        l.CounterAnswerNozzle = 0;
        l.CounterNozzle = 0;
    }
    if ((State == psIdle || State == psInputProduct) && driver112_->PriceRefreshMs > 0 &&
        Now() - l.LinkUpTick > driver112_->PriceRefreshMs) {
        // LinkUpTick doubles as the refresh timer. PriceSent becomes true again in TakeAck, so the
        // price is sent repeatedly until the dispenser accepts it.
        l.LinkUpTick = Now();
        l.PriceSent = false;
    }
    if (!l.PriceSent) {
        l.LastCommand = kPrice;
        SendPreset(-1, NozzlePrice(l.SelectedNozzle));
    }
}

// Turns the controller's state into the next command. It must run only when the line is not busy,
// and its branches send at most one command per call, since a second would overwrite LastCommand
// before the first is answered.
void TKienzle112PumpController::StateWork()
{
    TKienzleLineRec& l = *Line;
    const bool ownLifted = l.LiftedNozzle == Nozzle();
    if (!l.LinkUp) {
        // The price preset serves as the probe: an answer to it sets LinkUp in PollDevice.
        if (State == psNoLink) {
            l.LastCommand = kPrice;
            SendPreset(-1, NozzlePrice(l.SelectedNozzle));
            return;
        }
        const bool fuelling = l.Starting || l.Started;
        // A delivery that is starting or running survives a silent line for LinkGraceMs, 60
        // seconds by default. Without one the loss is reported immediately.
        if (!fuelling || (l.LinkDownTick >= 0 && Now() - l.LinkDownTick > driver112_->LinkGraceMs)) LinkLost();
        // In psLinkLoss the state from before the loss still counts, so a requested stop or an
        // overflow keeps sending the block while the link is down.
        const std::uint8_t kept = State == psLinkLoss ? SavedState : State;
        if (State == psStopping || kept == psStopping) {
            SendBlock();
        } else if ((State == psOutput || kept == psOutput) && Dispensed > Dose + 10 && driver_->StopOnOverflow) {
            SendBlock();
        } else if (State == psLinkLoss) {
            l.LastCommand = kPrice;
            SendPreset(-1, NozzlePrice(l.SelectedNozzle));
        }
        return;
    }
    LinkRestored();
    // Zero is a valid report, so -1 marks none. The value is consumed once, whether or not the
    // state makes use of it.
    if (l.LastDose >= 0) {
        if (State == psOutput || State == psStopping) {
            Dispensed = l.LastDose;
            // With fdcd a report that arrives while the own nozzle is still up updates the volume
            // but does not end the output, unless FillingHangs already treats the report as a
            // hang-up.
            const bool keepOn = State == psOutput && ownLifted && !driver112_->FillingHangs && driver112_->FillingWhileLifted;
            if (!keepOn) EndFuelling();
        }
        if (l.Stopping) {
            Log(core::kLogLevelLog, "Остановлена", false);
            l.Stopping = false;
        }
        l.LastDose = -1;
    }
    switch (State) {
    case psResetting:
        SetState(ProductInput ? psInputProduct : psIdle);
        CommonTail();
        break;
    case psStarting:
    case psCantStart:
        // Cleared on each pass before delivery, so neither a volume nor an impulse error from the
        // previous fuelling reaches the new one. The -1 makes psOutput clear the impulse counter
        // before its first reading.
        l.ImpulseCount = -1;
        l.ImpulseError = false;
        l.LastDose = -1;
        Dispensed = 0;
        // Also brings psCantStart back to psStarting, so the obstacle is judged afresh on each
        // pass.
        SetState(psStarting);
        if (driver112_->BlockOtherLift && l.LiftedNozzle != 0 && !ownLifted && l.Authorised) {
            SendBlock();
        } else if (l.Authorised) {
            if (l.Starting || l.Started) {
                // Output begins only if the last preset sent carried this dose. A price-only
                // preset sent for another lift does not qualify.
                if (l.PresetVolume == Dose) SetState(psOutput);
            } else if (ownLifted && l.AuthPending) {
                SetState(psCantStart);
            } else if (ownLifted) {
                DosePreset();
                // Leaves before CommonTail, which could otherwise send a price or totaliser
                // request over the dose still awaiting its answer.
                break;
            }
            CommonTail();
        } else {
            l.CurrentDose = 0;
            // A tick of -1 is already due, so the first current-dose request goes out as soon as
            // the output has started.
            l.CurrentDoseTick = -1;
            l.NoCurrentDose = false;
            SendAllow();
        }
        break;
    case psStopping:
        // Stopping goes in steps: block until the authorisation is gone, let Stopping wait for the
        // report, then ask for the last dose. With nrd the known volume is final instead of that
        // request, and if nothing was delivered the fuelling ends directly.
        if (l.Authorised) {
            SendBlock();
        } else if (l.Starting || l.Started || Dispensed != 0) {
            if (l.Stopping) CommonTail();
            else if (driver112_->NoLastDose) EndFuelling();
            else RequestLastDose();
        } else {
            EndFuelling();
        }
        break;
    case psOutput:
        if (l.Authorised && l.Started) {
            if (driver112_->CurrentDoseRequests) {
                // Dispensed still holds the volume taken over at the previous request, so an
                // overflow is noticed here on a later pass, not on the frame's arrival.
                if (Dispensed > Dose + 10 && driver_->StopOnOverflow) {
                    Dispensed = l.CurrentDose;
                    SendBlock();
                } else if (Now() >= l.CurrentDoseTick) {
                    if (l.NoCurrentDose) {
                        RequestLastDose();
                    } else {
                        Dispensed = l.CurrentDose;
                        RequestCurrentDose();
                    }
                    l.CurrentDoseTick = Now() + driver112_->CurrentDoseMs;
                }
                // Totaliser and price traffic are left out while the volume is polled from the
                // dispenser.
                break;
            }
            if (!l.ImpulseError) {
                try {
                    if (l.ImpulseCount < 0) ClearImpulseCounter();
                    // Clearing the counter may itself have raised the error flag, so it is tested
                    // again before the reading.
                    if (!l.ImpulseError) {
                        const std::int32_t count = Com(l.Port)->ReadImpulseCounter();
                        if (count < l.ImpulseCount) {
                            // A counter that runs backwards is no volume:
                            // it is not read again until the next start.
                            l.ImpulseError = true;
                            LogText(core::kLogLevelLog, rtl::Format("Некорректное значение счетчика импульсов (%d)", {count}));
                        } else {
                            const bool changed = count != l.ImpulseCount;
                            l.ImpulseCount = count;
                            // Ten millilitres per impulse at a factor of 1: 150 impulses give 1500
                            // ml, logged as the current dose.
                            Dispensed = static_cast<std::int32_t>(count * driver_->ImpulseFactor * 10);
                            if (changed) Log(core::kLogLevelLog, rtl::Format("Текущая доза: %.6d/%.6d imp", {Dispensed, count}), false);
                            if (Dispensed > Dose + 10 && driver_->StopOnOverflow) {
                                SendBlock();
                                break;
                            }
                        }
                    }
                } catch (const std::exception& e) {
                    LogText(core::kLogLevelLog, rtl::Format("Ошибка получения счетчика импульсов: %s", {std::string(e.what())}));
                }
            }
            CommonTail();
        } else if (!l.Starting) {
            CommonTail();
        }
        break;
    default:
        CommonTail();
        break;
    }
}

// ---- The exchange engine (`old`) ----

void TKienzle112PumpController::LogExchange(int level, const char* format, int index)
{
    if (!core::WillLog(level)) return;
    // The format must contain exactly the placeholders supplied: pump and nozzle, plus a third one
    // when an index is given.
    if (index < 0) core::Log(level, kLogTag, rtl::Format(format, {int{Number()}, Nozzle()}));
    else core::Log(level, kLogTag, rtl::Format(format, {int{Number()}, Nozzle(), index}));
}

bool TKienzle112PumpController::ReadRest(std::string& frame, int length)
{
    // The receiver has assembled the whole frame; after an acknowledgement
    // the buffer holds the bytes that followed it, which are the next
    // poll's.
    if (length <= static_cast<int>(frame.size())) return true;
    frame = Line->Rx;
    Line->Rx.clear();
    return static_cast<int>(frame.size()) == length;
}

void TKienzle112PumpController::StartTransaction(int code)
{
    TKienzle32MPumpController::StartTransaction(code);
    LogExchange(core::kLogLevelFullLog, "%d.%d:       NEW TRN");
}

// The messages stay: a repeat of one of them still finds its exchange.
void TKienzle112PumpController::ClearTransaction()
{
    Line->Owner = nullptr;
    Line->TrnState = kTrnNone;
}

// Finds the dispenser message of the current exchange that the frame belongs to, or -1. For a
// message not yet received the first byte is enough. The frame must not be empty.
int TKienzle112PumpController::MatchedMessage(const std::string& frame) const
{
    const TKienzleLineRec& l = *Line;
    for (int i = 0; i < l.MsgCount; ++i) {
        const TKienzleMsg& m = l.Messages[static_cast<size_t>(i)];
        if (!m.incoming || m.data.empty() || m.data[0] != frame[0]) continue;
        // A frame taken already is matched again only by its very bytes.
        if (m.count > 0 && m.data != frame) continue;
        return i;
    }
    return -1;
}

// Advances the exchange by one received frame and sends the host message that follows it. A frame
// of the wrong length or out of turn changes nothing. A repeat of message 0, for example, sets the
// index back to 0, is taken again, moves the index to 1 and sends host message 1 once more.
void TKienzle112PumpController::StepMatched(int i, const std::string& frame)
{
    TKienzleLineRec& l = *Line;
    TKienzleMsg& m = l.Messages[static_cast<size_t>(i)];
    if (static_cast<int>(frame.size()) != m.length) return;
    if (m.count > 0) {
        // The dispenser missed the answer to it: resume from here, so the
        // host message after it goes again.
        LogExchange(core::kLogLevelLog, "%d.%d:       DUP %d", i);
        l.MsgIndex = i;
        m.count = 0;
    }
    if (i != l.MsgIndex) return;
    l.TrnState = kTrnRunning;
    m.data = frame;
    ++m.count;
    l.MsgIndex = i + 1;
    if (l.MsgIndex < l.MsgCount) {
        if (!l.Messages[static_cast<size_t>(l.MsgIndex)].incoming) SendMessage(l.MsgIndex);
    } else {
        l.TrnState = kTrnDone;
    }
}

// A dispenser frame no message of the exchange waits for.
void TKienzle112PumpController::TakeOutside(const std::string& frame)
{
    TKienzleLineRec& l = *Line;
    const auto first = static_cast<std::uint8_t>(frame[0]);
    const int code = ErExchangeCode(first);
    // The 112's own frames (current dose, nozzle event) open no exchange.
    if (code == -1 || ErFrameLength(first) != static_cast<int>(frame.size())) return;
    // Another frame of the running exchange's kind waits for its end: the
    // dispenser repeats it.
    if (l.TrnState == kTrnRunning && code == l.TrnCode) return;
    // The line flags are brought up to date before HandleUnsolicited takes the frame on, so what
    // follows sees the new authorisation and nozzle position.
    switch (code) {
    case 4:
        l.Authorised = false;
        break;
    case 20:
        l.Authorised = true;
        break;
    case 36:
        l.LiftedNozzle = 0;
        l.Authorised = false;
        break;
    case 52: {
        // A controller in psStarting takes the volume itself; otherwise it goes to the controller
        // fuelling on this line, if there is one.
        TKienzle32MPumpController* c = State == psStarting ? this : FuellingOfLine();
        if (c != nullptr) {
            c->Dispensed = FillingVolumeMl(Decode(frame));
            l.LastDose = c->Dispensed;
        }
        break;
    }
    default:
        break;
    }
    HandleUnsolicited(first);
}

// Applies the result of a finished exchange. The branches written out here release the line
// themselves before they change the state, which lets Exchange go on to idle work in the same
// poll.
void TKienzle112PumpController::ExchangeDone()
{
    TKienzleLineRec& l = *Line;
    const int code = l.TrnCode;
    const bool ownLifted = l.LiftedNozzle == Nozzle();
    switch (code) {
    case 4:
        ClearTransaction();
        SetLinkUp(true);
        l.Authorised = false;
        l.AuthTick = 0;
        if (State == psOutput || State == psStopping) FinishFuelling();
        break;
    case 17:
        ClearTransaction();
        l.Authorised = true;
        // Starts the kLiftAfterAuthMs period that ExchangeIdleWork measures.
        l.AuthTick = Now();
        if (State == psStarting && ownLifted) SetState(psOutput);
        break;
    case 20:
        ClearTransaction();
        if (ownLifted && (State == psOutput || State == psStarting)) SetState(psOutput);
        break;
    case 33:
        ClearTransaction();
        l.Authorised = State == psStopping && ownLifted;
        if (!l.Authorised) l.AuthTick = 0;
        break;
    case 52: {
        const std::int32_t volume = FillingVolumeMl(Decode(l.Messages[0].data));
        ClearTransaction();
        Log(core::kLogLevelLog, rtl::Format("Последняя доза: %d", {volume}), false);
        // The controllers of a 112 line are all the 112's.
        if (auto* c = dynamic_cast<TKienzle112PumpController*>(FuellingOfLine())) c->TakeFillingReport(volume);
        l.LastDose = -1;
        break;
    }
    default:
        // The price preset, the totaliser and the hang-up end as on the
        // ER 3/2 M.
        Done();
        break;
    }
}

// Starts the next exchange the state calls for. Any step may occupy the line, so idle() is asked
// again before each later one and at most the first need is served; the rest wait for a later
// poll.
void TKienzle112PumpController::ExchangeIdleWork()
{
    TKienzleLineRec& l = *Line;
    const auto idle = [&] { return l.TrnState == kTrnNone; };
    SetLinkUp(l.LinkUp);
    if (State == psNoLink || State == psLinkLoss || (State == psResetting && !l.LinkUp)) {
        StartLink();
    } else if (State == psResetting) {
        if (l.Authorised) StartBlock();
        else SetState(ProductInput ? psInputProduct : psIdle);
    }
    if (State == psStarting && idle()) {
        if (!l.Authorised) StartAllow();
        else if (l.LiftedNozzle != 0 && l.AuthTick != 0 && Now() - l.AuthTick > kLiftAfterAuthMs) l.LiftedNozzle = 0;
        l.ImpulseCount = -1;
        l.LastDose = -1;
        Dispensed = 0;
    }
    if (State == psOutput && !l.ImpulseError && idle() && ReadPulses())
        Log(core::kLogLevelLog, rtl::Format("текущая доза: %.6d/%.6d imp", {Dispensed, l.ImpulseCount}), false);
    if (State == psStopping && idle()) {
        if (l.Authorised) {
            // Authorisation is withdrawn first. After that the stop completes here only with the
            // nozzle down and nothing dispensed; a delivered volume is left to the filling report.
            StartBlock();
        } else if (l.LiftedNozzle != Nozzle() && Dispensed == 0) {
            l.LastDose = -1;
            SetState(psStopped);
        }
    }
    if (l.CounterNozzle > 0 && idle()) StartCounter();
    if (l.LiftedNozzle != Nozzle()) NozzlePosition = nsDown;
    else NozzlePosition = State == psOutput || State == psStarting ? nsUp : nsMustDown;
}

// One poll of the exchange engine over the 112 receiver: an answer or
// frame goes to the message of the exchange that waits for it, else it
// opens its own exchange.
void TKienzle112PumpController::Exchange()
{
    TKienzleLineRec& l = *Line;
    const int got = ReceiveFrame();
    if (got != 0) {
        // An acknowledgement is turned into a one-byte frame so that it can be matched against the
        // messages of the exchange like any other.
        const std::string frame = got == 1 ? std::string(1, static_cast<char>(kErDispenserAck)) : l.Rx;
        const int i = MatchedMessage(frame);
        if (i >= 0) {
            LogExchange(core::kLogLevelLog, "%d.%d:       TRN MSG");
            StepMatched(i, frame);
        } else {
            LogExchange(core::kLogLevelLog, "%d.%d:       NO TRN MSG");
            // A stray acknowledgement opens nothing.
            if (got != 1) TakeOutside(frame);
            if (l.TrnState == kTrnRunning && l.Owner == this) Step(static_cast<std::uint8_t>(frame[0]), false);
        }
        // After an acknowledgement the buffer already holds the start of the next data and must be
        // kept; after a frame it holds that frame, which is now used up.
        if (got != 1) l.Rx.clear();
    } else if (l.TrnState == kTrnRunning) {
        Step(0, false);
    }
    switch (l.TrnState) {
    case kTrnFailed:
        LogExchange(core::kLogLevelLog, "%d.%d:      TRN FAILED");
        // A block that fails during output or stopping withdraws the authorisation but does not
        // count as a lost link, unlike other failed exchanges.
        if (l.TrnCode == 33 && (State == psOutput || State == psStopping)) {
            l.Authorised = false;
            l.AuthTick = 0;
        } else {
            SetLinkUp(false);
        }
        ClearTransaction();
        break;
    case kTrnDone: {
        // The exchange may have been opened by another controller of the line, and its result
        // belongs to that one. This controller may then use the freed line at once.
        auto* owner = dynamic_cast<TKienzle112PumpController*>(l.Owner);
        (owner != nullptr ? owner : this)->ExchangeDone();
        if (l.TrnState == kTrnNone) ExchangeIdleWork();
        break;
    }
    case kTrnNone:
        ExchangeIdleWork();
        break;
    default:
        break;
    }
}

// One poll for this controller, with the line state shared among those on the same port. The
// command engine receives and applies at most one frame, then runs timeouts, timers and state work
// in that order, so a line freed by a timeout can carry the next command in the same poll. With
// the old parameter the base class does the poll instead.
void TKienzle112PumpController::PollDevice()
{
    std::string text;
    PumpStateToStr(State, SubState, text);
    if (State != LoggedState) {
        LogText(core::kLogLevelLog, "<- " + text);
        LoggedState = State;
    }
    const std::uint8_t before = State;
    if (driver112_->OldEngine) {
        TKienzle32MPumpController::PollDevice();
    } else {
        LogStateChange("<");
        TestPause();
        core::TComChannel* port = Line->Port;
        port->AcquireAccess(false);
        try {
            const int got = ReceiveFrame();
            TestPause();
            if (got != 0) {
                TKienzleLineRec& l = *Line;
                LinkRestored();
                // Set only on the change from down to up, because the price refresh measures from
                // this moment.
                if (!l.LinkUp) l.LinkUpTick = Now();
                l.LinkUp = true;
                l.AwaitingAnswer = false;
                l.RetryCount = 0;
                // Repeats of the same frame suggest that the answers are not getting through, so
                // the port is purged at the 5th, 10th and further multiples.
                if (l.RepeatCount > 0 && l.RepeatCount % 5 == 0) {
                    Log(core::kLogLevelLog, rtl::Format("Принят %d-й повтор ответа", {l.RepeatCount}), false);
                    // This purge's line has always been spelt with Cyrillic letters; log readers
                    // tell it from the retries' purge by that.
                    Purge("Сброс СОМ-канала");
                }
                if (got == 1) TakeAck();
                else TakeFrame(l.Rx), l.Rx.clear();
            }
            CommandTiming();
            Timers();
            // Gives the price preset a nozzle to look the price up for before any nozzle event has
            // arrived.
            if (Line->SelectedNozzle == 0) Line->SelectedNozzle = Nozzle();
            if (!Line->Busy) StateWork();
            const bool own = Line->LiftedNozzle == Nozzle();
            if (own) NozzlePosition = State == psIdle || State == psOutput || State == psStarting || State == psCantStart ? nsUp : nsMustDown;
            else NozzlePosition = nsDown;
            // One poll without a driver error ends the run, so only consecutive errors lead to a
            // reopen or a lost link.
            Line->ErrorCount = 0;
        } catch (const core::EDriverError& e) {
            TKienzleLineRec& l = *Line;
            l.Rx.clear();
            // The interrupted command is forgotten, and the next poll may send again without
            // waiting for its answer.
            l.Busy = l.AwaitingAnswer = l.Settling = false;
            l.LastCommand = kNone;
            l.CounterNozzle = l.CounterAnswerNozzle = 0;
            if (++l.ErrorCount == kReopenAtErrors) {
                if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                    try {
                        // A failed reopen is swallowed: the port error shows again on later polls
                        // and keeps the count rising.
                        com->Reopen();
                    } catch (const std::exception&) {
                    }
                }
            }
            if (l.ErrorCount > kLinkDownAboveErrors) {
                LinkLost();
                LogText(core::kLogLevelLog, e.what());
                l.ErrorCount = 0;
            }
        }
        port->ReleaseAccess();
        LogStateChange(">");
    }
    // Logged after both engines, so a state changed and changed back within one poll leaves no
    // arrow lines.
    if (State != before) {
        PumpStateToStr(State, SubState, text);
        LogText(core::kLogLevelLog, "-> " + text);
        LoggedState = State;
    }
}

}  // namespace pumps::kienzle
