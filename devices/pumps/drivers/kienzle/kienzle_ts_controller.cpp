// The TS-Kienzle driver and controller; see the header.
#include "devices/pumps/drivers/kienzle/kienzle_ts_controller.h"

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::kienzle {

namespace {

// Drives one dispenser over a COM port through exchanges written as short lists of frames to send
// and receive. PollDevice takes the port and runs Cycle, which picks its step by State; the
// operations build the frame lists, and Exchange sends, receives, repeats and decodes them.
// Results land in fields such as NozzlePosition, Dispensed and Running, which later polls read to
// choose their step. Failures travel as exceptions: a link error takes the link down, a wrong
// nozzle ends in psError, and failures to obtain the port are counted against thresholds.
constexpr const char* kLogTag = "TS";
constexpr std::uint32_t kCapabilities = 0x1A0;
// Exchange counts failed answers against this, so a frame goes out at most 15 times in all, the
// first sending included.
constexpr int kSendTries = 15;
// These come on top of the first acknowledgement, so one received frame is answered at most 16
// times.
constexpr int kAckRepeats = 15;
constexpr std::int32_t kDrainTimeoutMs = 10;
constexpr std::int32_t kAckQuietMs = 30;
constexpr int kReopenAtErrors = 5;
constexpr int kLinkDownFromErrors = 10;
// The dispenser sends its status by itself, many times a second: output
// polls that hear none as many times in a row as an exchange repeats its
// frame mean a silent dispenser, not a quiet one.
constexpr int kSilentPollsToLoseLink = kSendTries;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TKienzlePumpDriver>(port, params);
}

core::TComPort* Com(core::TComChannel* port)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) core::EDriverError::Signal(core::kDrvErrUnsupported, "Порт не является COM-портом", {});
    return com;
}

}  // namespace

const PumpDriverClass kKienzlePumpDriverClass{"TKienzlePumpDriver", &Create};

ELinkError::ELinkError(int code) : core::EDriverError(LinkErrorText(code), code) {}

// ---- Driver ----

TKienzlePumpDriver::TKienzlePumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    if (HasParam("sst")) StopSettleTime = rtl::StrToInt64(GetParam("sst", "5000"));
}

const PumpDriverClass& TKienzlePumpDriver::Class() const
{
    return kKienzlePumpDriverClass;
}

void TKienzlePumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(1200);
    com->SetDataBits(8);
    com->SetParity(core::kParityMark);
    com->SetStopBits(0);
    com->Open(portNumber);
}

TPumpControllerLocal* TKienzlePumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // The unique_ptr frees the controller if Init throws; after that AddController takes the
    // ownership and the caller gets a plain pointer.
    auto controller = std::make_unique<TKienzlePumpController>(this);
    controller->Init(desc);
    return AddController(std::move(controller));
}

std::string TKienzlePumpDriver::ErrorText(std::int32_t code) const
{
    if (code == kWrongNozzleError) return "Неверно задан номер пистолета";
    return StrError(code);
}

// ---- Controller: frames and exchange ----

TKienzlePumpController::TKienzlePumpController(TKienzlePumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver)
{
    Capabilities = kCapabilities;
}

TKienzlePumpController::Frame TKienzlePumpController::Out(const std::string& nibbles)
{
    Frame f;
    f.data = nibbles;
    f.length = static_cast<int>(nibbles.size());
    return f;
}

// The ack flag sends this frame through SendHostAck, which writes its own constant and also deals
// with repeats; length serves only the transmit wait.
TKienzlePumpController::Frame TKienzlePumpController::HostAck()
{
    Frame f;
    f.ack = true;
    f.length = 1;
    f.data = std::string(1, static_cast<char>(kHostAck));
    return f;
}

TKienzlePumpController::Frame TKienzlePumpController::In(int length, int expected)
{
    Frame f;
    f.incoming = true;
    f.length = length;
    f.expected = expected;
    return f;
}

TKienzlePumpController::Frame TKienzlePumpController::DispenserAck()
{
    Frame f = In(1);
    f.ack = true;
    return f;
}

void TKienzlePumpController::LogLine(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

void TKienzlePumpController::LogMsg(int level, const std::string& text, bool sent)
{
    if (!core::WillLog(level)) return;
    LogLine(level, rtl::Format(sent ? "%d.%d: >> %s" : "%d.%d: << %s", {int{Number()}, Nozzle(), text}));
}

void TKienzlePumpController::Raise(int code)
{
    core::Raise(ELinkError(code));
}

// Reads byte by byte until 10 ms pass without one, and returns whether anything came. SendHostAck
// uses that result to notice a repeated frame; the other callers only want the line emptied.
bool TKienzlePumpController::DrainInput(bool purge)
{
    core::TComPort* com = Com(GetPort());
    bool drained = false;
    std::uint8_t b = 0;
    while (com->Read(&b, 1, kDrainTimeoutMs) > 0) drained = true;
    if (purge) com->PurgeComm();
    return drained;
}

void TKienzlePumpController::SendHostAck()
{
    core::TComPort* com = Com(GetPort());
    const std::uint8_t ack = kHostAck;
    com->Write(&ack, 1, -1);
    // A dispenser that missed the acknowledgement repeats its frame: answer
    // the repeat until the line stays quiet.
    for (int i = 0; i < kAckRepeats; ++i) {
        CurrentLineTiming().SleepMs(kAckQuietMs);
        if (!DrainInput(false)) return;
        com->PurgeComm();
        com->Write(&ack, 1, -1);
    }
}

// Returns only when the frame has had time to leave the line, so the answer time-outs in
// ReceiveFrame start after the transmission and not during it.
void TKienzlePumpController::SendFrame(Frame& frame)
{
    LineTiming& timing = CurrentLineTiming();
    const std::int64_t start = timing.TickMs();
    if (frame.ack) {
        SendHostAck();
    } else {
        const std::string bytes = Encode(frame.data);
        Com(GetPort())->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
    }
    // The frame's transmit time at 1200 baud: the dispenser answers only
    // once the whole frame is on the line.
    const std::int64_t left = frame.length * 10 + 10 - (timing.TickMs() - start);
    // A frame of 10 nibbles is given 10 * 10 + 10 = 110 ms from the start tick; if the write
    // itself took 30 ms, 80 ms are left to wait. After an acknowledgement the quiet time has
    // normally used this up already.
    if (left > 0) timing.BusyWaitMicros(left * 1000);
    LogLine(core::kLogLevelLog, rtl::Format("%d.%d >> Пакет отправлен", {int{Number()}, Nozzle()}));
}

// Stores raw bytes in the frame and returns a link code instead of throwing, so that Exchange can
// decide on a repeat. The data stays encoded until Exchange ends.
int TKienzlePumpController::ReceiveFrame(Frame& frame)
{
    core::TComPort* com = Com(GetPort());
    std::string bytes(static_cast<size_t>(frame.length), '\0');
    int n = 0;
    if (frame.ack) {
        n = com->Read(bytes.data(), 1, driver_->AckTimeoutMs);
    } else {
        n = com->Read(bytes.data(), frame.length, driver_->FrameTimeoutMs);
        if (n > 0 && n < frame.length) {
            const int rest = frame.length - n;
            // A frame caught in the middle gets one more read, at 10 ms for each missing byte:
            // with 3 of 5 bytes in hand, the other 2 have 20 ms.
            const int more = com->Read(bytes.data() + n, rest, rest * 10);
            if (more > 0) n += more;
        }
    }
    // The frame's data is set only past this point, so a short read leaves it as it was.
    if (n != frame.length) return kLinkShort;
    frame.data = bytes;
    int check = kLinkOk;
    if (frame.ack) check = static_cast<std::uint8_t>(bytes[0]) == kDispenserAck ? kLinkOk : kLinkWrong;
    else check = CheckDataFrame(bytes, frame.expected);
    if (check != kLinkOk) return check;
    LogLine(core::kLogLevelLog, rtl::Format("%d.%d << Пакет принят", {int{Number()}, Nozzle()}));
    return kLinkOk;
}

// Walks the list in order. An incoming frame that directly follows a sent one is its answer, and a
// failure there goes back and sends again; an incoming frame without a sent one before it gets a
// single try, and its error is returned as it is. For a request, a report and an acknowledgement,
// a bad report repeats the request, and the acknowledgement goes out only after a good report.
int TKienzlePumpController::Exchange(std::vector<Frame>& frames)
{
    int retries = 0;
    int lastSent = -1;
    int result = kLinkOk;
    for (size_t i = 0; i < frames.size(); ++i) {
        Frame& f = frames[i];
        if (!f.incoming) {
            // Bytes left over from before are dropped, so a late answer to an earlier try is not
            // read as the answer to this one.
            DrainInput(true);
            SendFrame(f);
            lastSent = static_cast<int>(i);
            continue;
        }
        // Holds the index of the sent frame just before this one, or -1. With a send at 0 and its
        // answer at 1 it is 0; for a list that starts with a receive it is -1.
        const int sentBefore = lastSent == static_cast<int>(i) - 1 ? lastSent : -1;
        lastSent = -1;
        const int error = ReceiveFrame(f);
        if (error == kLinkOk) {
            retries = 0;
            continue;
        }
        if (sentBefore < 0) {
            result = error;
            break;
        }
        // The last failure is reported as no answer, whatever the single tries returned.
        if (++retries >= kSendTries) {
            result = kLinkNoAnswer;
            break;
        }
        // Back to the sent frame: the loop's step lands on it.
        i = static_cast<size_t>(sentBefore) - 1;
        // For a sent frame at index 0 the index wraps to the largest size_t, and the loop's
        // increment brings it back to 0.
        if (sentBefore == 0) i = static_cast<size_t>(-1);
    }
    for (Frame& f : frames) {
        // Runs after a failure too, so callers must check the result before using the data.
        // Acknowledgement bytes are left raw.
        if (!f.ack && f.incoming) f.data = Decode(f.data);
    }
    return result;
}

// ---- Controller: operations ----

void TKienzlePumpController::WrongNozzle()
{
    core::Raise(core::EDriverError(driver_->ErrorText(kWrongNozzleError), kWrongNozzleError));
}

// Returns the status code, or -1 when no valid status was read. Unlike ReadStatus it sends no
// preset in reply, so the caller chooses what follows.
int TKienzlePumpController::ReadIdleStatus()
{
    // Draining up to a pause lets the read begin between two of the dispenser's own frames instead
    // of inside one.
    DrainInput(true);
    std::vector<Frame> frames{In(kTsStatusLength)};
    if (Exchange(frames) != kLinkOk) return -1;
    const TTsStatus s = TsStatus(frames[0].data);
    if (!IsTsStatusCode(s.code)) return -1;
    // The nozzle is compared for code 0 only; other codes pass to EstablishLink unchecked.
    // ReportedNozzle is set before the raise because PollDevice puts it in the error text.
    if (s.code == 0 && s.nozzle != Nozzle() && !s.nozzleUnchecked) {
        ReportedNozzle = s.nozzle;
        WrongNozzle();
    }
    return s.code;
}

// Reads one status, answers it with the preset and only then acts on it. If the preset is not
// acknowledged, NozzlePosition stays unchanged and the result is false, although statusHeard_ is
// already true.
bool TKienzlePumpController::ReadStatus()
{
    // The preset answers a status only: a frame read out of step (the
    // head of a filling) is no status and gets nothing.
    std::vector<Frame> frames{In(kTsStatusLength)};
    const int error = Exchange(frames);
    // A frame of full length that fails its check still counts as heard, so garbled statuses do
    // not add to SilentPolls the way missing ones do.
    statusHeard_ = error != kLinkShort;
    if (error != kLinkOk || !IsTsStatusCode(TsStatus(frames[0].data).code)) return false;
    const TTsStatus s = TsStatus(frames[0].data);
    std::vector<Frame> preset{Out(TsPreset(Dose, Price())), DispenserAck()};
    if (Exchange(preset) != kLinkOk) return false;
    ReportedNozzle = s.nozzle;
    // Checked before NozzlePosition is touched, so the lift of another nozzle cannot start an
    // output here.
    if (s.nozzle != Nozzle() && !s.nozzleUnchecked) WrongNozzle();
    if (s.code == 8) {
        NozzlePosition = nsUp;
        LogMsg(core::kLogLevelFullLog, "Пистолет снят", false);
    } else if (s.code == 9) {
        NozzlePosition = nsDown;
        LogMsg(core::kLogLevelFullLog, "Пистолет опущен", false);
    }
    return true;
}

// Waits for a report the dispenser sends unasked, with one try. On failure volume keeps its old
// value, so a caller may pass Dispensed directly.
bool TKienzlePumpController::ReadFillingVolume(std::int32_t& volume)
{
    std::vector<Frame> frames{In(kTsFillingLength, kTsFillingCode), HostAck()};
    if (Exchange(frames) != kLinkOk) return false;
    volume = FillingVolumeMl(frames[0].data);
    LogMsg(core::kLogLevelFullLog, rtl::Format("Отпущено %dмл", {volume}), false);
    return true;
}

// With acknowledged false the list holds only the sent frame, so nothing is awaited and nothing is
// repeated.
void TKienzlePumpController::SendPreset(std::int32_t volume, bool acknowledged, Currency price)
{
    LogMsg(core::kLogLevelFullLog, rtl::Format("Установить: %dмл по %gр/л", {volume, price.ToDouble()}), true);
    std::vector<Frame> frames{Out(TsPreset(volume, price))};
    if (acknowledged) frames.push_back(DispenserAck());
    if (const int e = Exchange(frames)) Raise(e);
}

void TKienzlePumpController::SendStart()
{
    LogMsg(core::kLogLevelFullLog, "Запуск", true);
    std::vector<Frame> frames{Out(TsStart()), DispenserAck()};
    if (const int e = Exchange(frames)) Raise(e);
    // Set only after the acknowledgement; if Exchange fails, Raise leaves Running false and a
    // later poll in psStarting sends the start again.
    Running = true;
}

void TKienzlePumpController::SendStop()
{
    LogMsg(core::kLogLevelFullLog, "Остановка", true);
    std::vector<Frame> frames{Out(TsStop()), DispenserAck()};
    if (const int e = Exchange(frames)) Raise(e);
    // Cleared only once the stop is acknowledged, so an unanswered stop leaves Running true and
    // the need to stop is not forgotten.
    Running = false;
}

// Asks for the report, so unlike ReadFillingVolume it can repeat its request. It throws on a link
// error or on a report for another nozzle, and a returned volume therefore belongs to this nozzle.
std::int32_t TKienzlePumpController::RequestLastDose()
{
    LogMsg(core::kLogLevelFullLog, "Запрос последней отпущенной дозы", true);
    std::vector<Frame> frames{Out(TsLastDoseRequest()), In(kTsFillingLength, kTsFillingCode), HostAck()};
    if (const int e = Exchange(frames)) Raise(e);
    const std::int32_t volume = FillingVolumeMl(frames[1].data);
    ReportedNozzle = TsFillingNozzle(frames[1].data);
    if (ReportedNozzle != Nozzle()) WrongNozzle();
    LogMsg(core::kLogLevelFullLog, rtl::Format("Отпущено %dмл", {volume}), false);
    return volume;
}

std::int64_t TKienzlePumpController::ReadCounter()
{
    LogMsg(core::kLogLevelFullLog, "Запрос счетчика", true);
    std::vector<Frame> frames{Out(TsTotaliserRequest(Nozzle())), In(kTsTotaliserLength, kTsTotaliserCode), HostAck()};
    if (const int e = Exchange(frames)) Raise(e);
    const std::int64_t value = TotaliserMl(frames[1].data);
    LogMsg(core::kLogLevelFullLog, rtl::Format("Получено значение счетчика %d", {value}), false);
    return value;
}

void TKienzlePumpController::SetLight(bool on)
{
    LogMsg(core::kLogLevelFullLog, rtl::Format("%s освещения", {std::string(on ? "Включие" : "Выключение")}), true);
    std::vector<Frame> frames{Out(TsLight(on)), DispenserAck()};
    if (const int e = Exchange(frames)) Raise(e);
}

void TKienzlePumpController::ReadFilling()
{
    // Without its report the fuelling would end at 0 ml: the dispenser is
    // asked for its last dose instead, and a link that does not answer
    // that either keeps the fuelling for the recovery.
    if (!ReadFillingVolume(Dispensed)) Dispensed = RequestLastDose();
}

// Sets the end state from Dispensed, which must hold the final volume before the call. With a
// limit and a Dose of 10000 ml, 9990 ml gives psStopped, 10000 ml gives psOutputComplete, and
// 10020 ml gives psPendingOverflow with Dispensed cut to 10000 and OverflowVolume 20. Without a
// limit the fuelling is complete at whatever volume it reached.
void TKienzlePumpController::FinishFuelling()
{
    Running = false;
    if (!Limited) {
        SetState(psOutputComplete);
    } else if (Dispensed < Dose) {
        SetState(psStopped);
    } else if (Dispensed == Dose) {
        SetState(psOutputComplete);
    } else {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        SetState(psPendingOverflow);
    }
}

void TKienzlePumpController::SetLinkUp(bool up)
{
    LinkUp = up;
    if (up) LinkRestored();
    else LinkLost();
}

// ---- Controller: the poll ----

void TKienzlePumpController::DoStart()
{
    TPumpControllerLocal::DoStart();
    // A preset of 0 ml is the dispenser's fill-up.
    if (!Limited) Dose = 0;
}

void TKienzlePumpController::DoRestart()
{
    TPumpControllerLocal::DoRestart();
    if (!Limited) Dose = 0;
}

void TKienzlePumpController::CounterRead()
{
    // The totaliser is read by the next poll, only while nothing runs.
    if (State == psIdle || State == psStopped || State == psOutputComplete) return;
    CounterState = pcsUnavailable;
}

// Reaches the dispenser in one of two ways and throws if neither works, which leaves the link down
// for the next poll to try again. The volume found is used only when a fuelling was cut off by the
// link loss.
void TKienzlePumpController::EstablishLink()
{
    std::int32_t v = 0;
    const int status = ReadIdleStatus();
    // With a status other than 0 the dispenser is expected to send a filling by itself, and v
    // stays 0 if none comes. With status 0 or no status at all, the dispenser must answer a
    // command to prove the link.
    if (status != -1 && status != 0) {
        ReadFillingVolume(v);
    } else {
        SendPreset(0, true, Price());
        v = RequestLastDose();
    }
    SetLinkUp(true);
    // Tested after SetLinkUp on purpose: Cycle comes here only without a link or while resetting,
    // so these states can hold only once LinkRestored has put them back.
    if (v > 0 && (State == psOutput || State == psStarting || State == psStopping)) {
        // Set before FinishFuelling so that a lifted position from before the loss does not
        // outlive the closed fuelling.
        NozzlePosition = nsMustDown;
        Dispensed = v;
        FinishFuelling();
    }
    if (SubState == 4) SubState = 0;
}

// Runs one step for the current State, then the totaliser and light requests. An exception from
// any step skips the rest, and the requests stay pending for a later poll.
void TKienzlePumpController::Cycle()
{
    if (State == psResetting) {
        Dispensed = 0;
        OverflowVolume = 0;
        // The new state is handled by the switch below in this same poll. Without a link the state
        // stays psResetting and the switch goes to EstablishLink.
        if (LinkUp) SetState(Running ? psStopping : psIdle);
    }
    switch (State) {
    case psNoLink:
    case psLinkLoss:
        EstablishLink();
        break;
    case psResetting:
        if (!LinkUp) EstablishLink();
        break;
    case psStarting:
        // Running keeps the start from being sent on each poll while the nozzle is awaited.
        if (!Running) SendStart();
        if (ReadStatus()) {
            if (NozzlePosition == nsUp) {
                SetState(psOutput);
                StartTick = CurrentLineTiming().TickMs();
                SilentPolls = 0;
            } else if (NozzlePosition == nsDown) {
                std::int32_t scratch = 0;
                ReadFillingVolume(scratch);
                // A cleared Running makes the next poll send a new start, since the nozzle was
                // hung up before any output began.
                Running = false;
            }
        }
        break;
    case psOutput:
        // ReadFilling comes first because FinishFuelling judges the volume. If it throws, State is
        // still psOutput when the link is taken down.
        if (ReadStatus() && NozzlePosition == nsDown) {
            ReadFilling();
            FinishFuelling();
        }
        // Without a watch on the status, a dispenser fallen silent during
        // the output would show as dispensing until the next command; the
        // link loss keeps the fuelling, and the link's return reads its
        // filling.
        SilentPolls = statusHeard_ ? 0 : SilentPolls + 1;
        // The count is cleared before the raise so that an output resumed after the link's return
        // starts from zero.
        if (SilentPolls >= kSilentPollsToLoseLink) {
            SilentPolls = 0;
            Raise(kLinkNoAnswer);
        }
        break;
    case psStopping:
        if (NozzlePosition == nsUp) {
            SendStop();
            if (ReadStatus()) {
                ReadFilling();
                FinishFuelling();
            }
            NozzlePosition = nsMustDown;
        } else if (NozzlePosition == nsMustDown) {
            SendStop();
            // The time runs from the start of the output, not from the stop: with 5000 ms, a stop
            // given 8 s into the output passes this test on the first poll that gets here.
            if (CurrentLineTiming().TickMs() - StartTick > driver_->StopSettleTime) {
                RequestLastDose();
                FinishFuelling();
            }
        } else {
            SendStop();
            RequestLastDose();
            FinishFuelling();
        }
        break;
    case psIdle:
    case psStopped:
    case psOutputComplete:
    case psPendingOverflow:
    case psOverflow:
    case psInactive:
        // A start still running in a state that expects none is stopped here. SendStop clears
        // Running, so this happens once, and a missing report leaves Dispensed as it was.
        if (Running) {
            SendStop();
            if (ReadStatus()) ReadFillingVolume(Dispensed);
        }
        break;
    default:
        break;
    }
    if (CounterState == pcsAcquiring) {
        // If the read throws, CounterState stays pcsAcquiring and the totaliser is asked for again
        // in a later poll.
        Totaliser = ReadCounter();
        CounterState = pcsReady;
    }
    // A request made in another state waits here until the pump is idle or stopped, and it is
    // cleared only after the dispenser has acknowledged it. 2 is on, 1 is off.
    if (LightRequest != 0 && (State == psIdle || State == psStopped)) {
        SetLight(LightRequest == 2);
        LightRequest = 0;
    }
}

// Turns every outcome of Cycle into state, so link and driver errors do not reach the caller.
// ELinkError is caught before its base class EDriverError; in the other order link errors would
// land in the wrong handler. ErrorCount concerns only polls that never got the port.
void TKienzlePumpController::PollDevice()
{
    core::TComChannel* port = GetPort();
    bool obtained = false;
    try {
        port->AcquireAccess(false);
        obtained = true;
        Cycle();
    } catch (const ELinkError& e) {
        SetLinkUp(false);
        LogLine(core::kLogLevelFullLog, rtl::Format("%d.%d: %s", {int{Number()}, Nozzle(), std::string(e.what())}));
    } catch (const core::EDriverError& e) {
        if (e.ErrorCode() == kWrongNozzleError) {
            // The configuration does not match the dispenser: this pump
            // waits in error for the nozzle to be mended; the poller and
            // the other pumps go on.
            const std::string text = rtl::Format("%s (%d)", {driver_->ErrorText(kWrongNozzleError), ReportedNozzle});
            // Cleared so that no later state takes the start for one still running and sends a
            // stop for it.
            Running = false;
            SetState(psError);
            SetErrorText(text);
            LogLine(core::kLogLevelLog, rtl::Format("%d.%d: %s", {int{Number()}, Nozzle(), text}));
        } else if (!obtained) {
            // The equality reopens the port once in a run of failures, at the fifth; from the
            // tenth on, each further failure reports the link as down.
            if (++ErrorCount == kReopenAtErrors) {
                if (auto* com = dynamic_cast<core::TComPort*>(port)) com->Reopen();
            }
            if (ErrorCount >= kLinkDownFromErrors) SetLinkUp(false);
        }
    } catch (const std::exception& e) {
        if (!obtained) {
            if (++ErrorCount == kReopenAtErrors) {
                if (auto* com = dynamic_cast<core::TComPort*>(port)) com->Reopen();
            }
            if (ErrorCount >= kLinkDownFromErrors) {
                SetLinkUp(false);
                LogLine(core::kLogLevelFullLog, rtl::Format("%d.%d: Потеря связи с %s", {int{Number()}, Nozzle(), port->DriverName()}));
            }
        }
    }
    port->ReleaseAccess();
    // Getting the port is enough to end the run of failures, even when the exchange itself then
    // failed.
    if (obtained) ErrorCount = 0;
}

}  // namespace pumps::kienzle
