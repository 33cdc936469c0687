// The ER 3/2 M driver and controller; see the header.
#include "devices/pumps/drivers/kienzle/kienzle_er_controller.h"

#include <mutex>
#include <vector>

#include "core/base/convert/utils.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/kienzle/kienzle_frame.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::kienzle {

namespace {

constexpr const char* kLogTag = "TS";
constexpr std::uint32_t kCapabilities = 0x31;
// Sendings of one host message, the first included: when the wait after the fifteenth runs out,
// Step fails the exchange instead of sending again.
constexpr int kSendTries = 15;
// Compared for equality in PollDevice, so a run of failing polls reopens the port once, at its
// fifth error, and not again at the sixth.
constexpr int kReopenAtErrors = 5;
// Compared with "greater than": the link goes down at the tenth failing poll in a row.
constexpr int kLinkDownAboveErrors = 9;
constexpr std::int64_t kLiftAfterAuthMs = 250;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TKienzle32MPumpDriver>(port, params);
}

// The line records of the process: one a port and channel.
std::mutex gLinesLock;
// Weak pointers, so the registry keeps no line alive: a record lasts as long as some controller
// holds it, and its expired entry is swept at the next lookup.
std::vector<std::weak_ptr<TKienzleLineRec>> gLines;

// Controllers with the same port object and channel number get the same record, which is how the
// nozzles of one dispenser share an exchange, a lifted nozzle and the authorisation. A port that
// is not a COM port counts as channel 0. Search and insertion stay under one lock, or two
// controllers created together could each make a record for the same line.
std::shared_ptr<TKienzleLineRec> LineOf(core::TComChannel* port)
{
    const int channel = [&] {
        auto* com = dynamic_cast<core::TComPort*>(port);
        return com != nullptr ? com->GetChannelNumber() : 0;
    }();
    std::lock_guard<std::mutex> l(gLinesLock);
    std::erase_if(gLines, [](const auto& w) { return w.expired(); });
    for (const auto& w : gLines) {
        auto line = w.lock();
        if (line && line->Port == port && line->Channel == channel) return line;
    }
    auto line = std::make_shared<TKienzleLineRec>();
    line->Port = port;
    line->Channel = channel;
    gLines.push_back(line);
    return line;
}

core::TComPort* Com(core::TComChannel* port)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) core::EDriverError::Signal(core::kDrvErrUnsupported, "Порт не является COM-портом", {});
    return com;
}

}  // namespace

const PumpDriverClass kKienzle32MPumpDriverClass{"TKienzle32MPumpDriver", &Create};

// ---- Driver ----

TKienzle32MPumpDriver::TKienzle32MPumpDriver(core::TComChannel* port, const std::string& params)
    : TPumpDriver(port, params)
{
    // Two numbers around a slash, with a decimal comma as in the default. Without the slash the
    // parameter is refused here, before a controller can work with a meaningless factor.
    const std::string cc = GetParam("cc", "1,0/1,0");
    const size_t slash = cc.find('/');
    if (slash == std::string::npos) core::Raise(rtl::EConvertError("'" + cc + "' is not a valid floating point value"));
    const double a = core::utils::Str2Dbl(cc.substr(0, slash));
    const double b = core::utils::Str2Dbl(cc.substr(slash + 1));
    // A zero reading of the station would make every pulse infinite.
    if (b == 0) core::Raise(rtl::EConvertError("'" + cc + "' is not a valid calibration"));
    // Multiplies the volume counted from pulses: "10,0/8,0" gives 1.25, so ReadPulses takes 100
    // pulses as 100 * 10 * 1.25 = 1250 ml.
    ImpulseFactor = a / b;
    StopOnOverflow = !HasParam("nso");
    // The volume put into presets whose purpose is to carry the price: at link start, on nozzle
    // activation and after a hang-up. A customer's dose is sent from the controller's Dose
    // instead.
    PriceVolume = HasParam("md") ? rtl::StrToInt(GetParam("md", "100")) : 100;
    Com4Mode = GetParam("com4", "");
}

const PumpDriverClass& TKienzle32MPumpDriver::Class() const
{
    return kKienzle32MPumpDriverClass;
}

// The line settings are made before the port is opened. A channel that is not a COM port is left
// as it is, without an error; the first transfer through Com() reports it.
void TKienzle32MPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(1200);
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(0);
    com->Open(portNumber);
}

TPumpControllerLocal* TKienzle32MPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // InitFrom has to run before the controller is handed over: it attaches the line record, which
    // polling uses without a null check.
    auto controller = std::make_unique<TKienzle32MPumpController>(this);
    controller->InitFrom(desc);
    controller->PriceMultiplier = GetFloatParam("pm", 1.0);
    // Takes one bit out of the default capabilities: 0x31 becomes 0x11.
    if (HasParam("nc")) controller->Capabilities &= ~0x20u;
    return AddController(std::move(controller));
}

// ---- Controller ----

TKienzle32MPumpController::TKienzle32MPumpController(TKienzle32MPumpDriver* driver)
    : TPumpControllerLocal(driver), driver_(driver)
{
    Capabilities = kCapabilities;
}

TKienzle32MPumpController::~TKienzle32MPumpController()
{
    // The line record may outlive this controller, since its neighbours share it, and it holds raw
    // pointers. Both the nozzle slot and the ownership of a running exchange are cleared here;
    // Exchange then lets the polling controller finish an exchange without an owner.
    if (!Line) return;
    for (auto& c : Line->Controllers) {
        if (c == this) c = nullptr;
    }
    if (Line->Owner == this) Line->Owner = nullptr;
}

void TKienzle32MPumpController::InitFrom(const PumpControllerDesc& desc)
{
    Init(desc);
    WithEmul = driver_->HasParam("with_emul");
    Line = LineOf(GetPort());
    // Slots are indexed by nozzle number, 1 to 8. A controller outside that range still polls the
    // line but is not found by ControllerOf, and a second controller for the same nozzle takes
    // over the slot.
    if (Nozzle() >= 1 && Nozzle() <= 8) Line->Controllers[static_cast<size_t>(Nozzle())] = this;
    // Resets the exchange of the whole line, so attaching another controller drops whatever
    // exchange its neighbours had running.
    ClearTransaction();
}

std::int64_t TKienzle32MPumpController::Now() const
{
    return CurrentLineTiming().TickMs();
}

void TKienzle32MPumpController::Log(int level, const std::string& text, bool sent)
{
    if (!core::WillLog(level)) return;
    core::Log(level, kLogTag, rtl::Format(sent ? "%d.%d: >> %s" : "%d.%d: << %s", {int{Number()}, Nozzle(), text}));
}

std::int32_t TKienzle32MPumpController::GetLiftedNozzle()
{
    LockGuard lock(*this);
    return Line ? Line->LiftedNozzle : 0;
}

// Null for a number outside 1 to 8 as well as for a nozzle without a controller, so callers test
// the result or fall back to themselves.
TKienzle32MPumpController* TKienzle32MPumpController::ControllerOf(int nozzle) const
{
    return nozzle >= 1 && nozzle <= 8 ? Line->Controllers[static_cast<size_t>(nozzle)] : nullptr;
}

void TKienzle32MPumpController::SendBytes(const std::string& nibbles)
{
    std::string bytes;
    // 0xFF cannot be a nibble, so it serves as a marker for the host's acknowledgement, which goes
    // out as one raw byte without nibble encoding.
    if (!nibbles.empty() && static_cast<std::uint8_t>(nibbles[0]) == 0xFF) bytes = std::string(1, static_cast<char>(kHostAck));
    else bytes = Encode(nibbles);
    Log(core::kLogLevelFullLog, HexDump(bytes), true);
    Com(Line->Port)->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
}

// Completes a frame whose first byte or bytes are already in hand. The timeout grows with what is
// missing: a 12-byte frame with one byte read gets 11 * 10 = 110. On a short read the result is
// false and the frame keeps the bytes that came.
bool TKienzle32MPumpController::ReadRest(std::string& frame, int length)
{
    const int have = static_cast<int>(frame.size());
    if (length - have < 1) return true;
    std::string rest(static_cast<size_t>(length - have), '\0');
    const int n = Com(Line->Port)->Read(rest.data(), length - have, (length - have) * 10);
    if (n > 0) frame += rest.substr(0, static_cast<size_t>(n));
    return static_cast<int>(frame.size()) == length;
}

// Drops whatever exchange the line had, so messages must be added after this call, not before. The
// code selects the work in Done, and the caller becomes the owner on whom Done runs.
void TKienzle32MPumpController::StartTransaction(int code)
{
    ClearTransaction();
    Line->Owner = this;
    Line->TrnCode = code;
    Line->TrnState = kTrnRunning;
    Line->MsgIndex = 0;
    Line->MsgCount = 0;
}

void TKienzle32MPumpController::ClearTransaction()
{
    Line->Owner = nullptr;
    Line->TrnCode = -1;
    Line->TrnState = kTrnNone;
    Line->MsgIndex = 0;
    Line->MsgCount = 0;
    Line->Messages = {};
}

// Hands out the next slot wiped clean, so that no send count or tick of an earlier message can
// shorten the retries of the new one.
TKienzleMsg& TKienzle32MPumpController::AddMessage()
{
    TKienzleMsg& m = Line->Messages[static_cast<size_t>(Line->MsgCount++)];
    m = TKienzleMsg{};
    return m;
}

// An expected message is described by its first byte and length. Expects and Step compare that
// byte; on arrival the data is replaced by the full frame.
void TKienzle32MPumpController::AddAck()
{
    TKienzleMsg& m = AddMessage();
    m.incoming = true;
    m.data = std::string(1, static_cast<char>(kErDispenserAck));
    m.length = 1;
}

// Holds the 0xFF marker, not the byte sent; SendBytes turns it into the acknowledgement.
void TKienzle32MPumpController::AddHostAck()
{
    TKienzleMsg& m = AddMessage();
    m.data = std::string(1, static_cast<char>(0xFF));
    m.length = 1;
}

void TKienzle32MPumpController::AddPreset(std::int32_t volume, Currency price, double multiplier)
{
    TKienzleMsg& m = AddMessage();
    m.data = ErPreset(volume, ErPriceDigits(price, multiplier));
    m.length = static_cast<int>(m.data.size());
    Line->PresetVolume = volume;
}

// Sends or repeats message i. The index is set to i + 1 in both cases, so a repeat goes back to
// waiting for the same answer, and the answer's wait restarts from this sending.
void TKienzle32MPumpController::SendMessage(int i)
{
    TKienzleMsg& m = Line->Messages[static_cast<size_t>(i)];
    SendBytes(m.data);
    m.sentTick = Now();
    ++m.count;
    Line->MsgIndex = i + 1;
    if (Line->MsgIndex < Line->MsgCount) Line->Messages[static_cast<size_t>(Line->MsgIndex)].requestTick = m.sentTick;
    else if (Line->MsgCount == 1) Line->TrnState = kTrnDone;
}

// Looks at all incoming messages of the running exchange, including those already taken, so a
// repeated frame goes to Step and is not opened as a new exchange.
bool TKienzle32MPumpController::Expects(std::uint8_t byte) const
{
    if (Line->TrnState != kTrnRunning) return false;
    for (int i = 0; i < Line->MsgCount; ++i) {
        const TKienzleMsg& m = Line->Messages[static_cast<size_t>(i)];
        if (m.incoming && static_cast<std::uint8_t>(m.data[0]) == byte) return true;
    }
    return false;
}

// With matched set, a received byte belongs to the running exchange; otherwise the call only moves
// time on: it sends what is due, repeats what was not answered, or ends the exchange.
void TKienzle32MPumpController::Step(std::uint8_t byte, bool matched)
{
    if (matched) {
        for (int i = 0; i < Line->MsgCount; ++i) {
            TKienzleMsg& m = Line->Messages[static_cast<size_t>(i)];
            if (!m.incoming || static_cast<std::uint8_t>(m.data[0]) != byte) continue;
            std::string frame(1, static_cast<char>(byte));
            // An incomplete frame leaves the index where it is, so the answer wait runs out and
            // the host message goes again.
            if (!ReadRest(frame, m.length)) return;
            // The rest has been read off the port by now, so a repeat of an earlier message is
            // discarded whole and its tail is not taken for new frames.
            if (i != Line->MsgIndex) return;
            m.data = frame;
            ++m.count;
            Log(core::kLogLevelFullLog, HexDump(frame), false);
            Line->MsgIndex = i + 1;
            if (Line->MsgIndex < Line->MsgCount) {
                // The host's reply goes out in the same poll that took the frame, without waiting
                // for the next one.
                if (!Line->Messages[static_cast<size_t>(Line->MsgIndex)].incoming) SendMessage(Line->MsgIndex);
            } else {
                Line->TrnState = kTrnDone;
            }
            return;
        }
        return;
    }
    const std::int64_t now = Now();
    if (Line->MsgIndex < Line->MsgCount) {
        TKienzleMsg& m = Line->Messages[static_cast<size_t>(Line->MsgIndex)];
        // The host's turn without a matched frame before it: the reply that FollowUp queued behind
        // a frame the dispenser sent on its own.
        if (!m.incoming) {
            SendMessage(Line->MsgIndex);
        } else if (now - m.requestTick > driver_->AnswerWaitMs && Line->MsgIndex > 0) {
            const int before = Line->MsgIndex - 1;
            // Message 0 unanswered: the wait expires, message 0 is sent again and its count rises;
            // at a count of 15 the next expiry fails the exchange. If the message before was the
            // dispenser's there is nothing to repeat, and the exchange fails at once.
            if (Line->Messages[static_cast<size_t>(before)].count >= kSendTries) Line->TrnState = kTrnFailed;
            else if (!Line->Messages[static_cast<size_t>(before)].incoming) SendMessage(before);
            else Line->TrnState = kTrnFailed;
        }
    } else if (Line->MsgCount > 0) {
        const TKienzleMsg& last = Line->Messages[static_cast<size_t>(Line->MsgCount - 1)];
        // After a final host message the exchange stays open for EndWaitMs, and a repeat of the
        // dispenser's frame in that time is still matched and read off.
        if (!last.incoming && now - last.sentTick > driver_->EndWaitMs) Line->TrnState = kTrnDone;
    }
}

void TKienzle32MPumpController::FollowUp(int code, const std::string& frame)
{
    const std::string n = Decode(frame);
    // The second nibble carries the nozzle counted from zero: 2 means nozzle 3. Zero is left for a
    // frame too short to name one.
    const int nozzle = n.size() > 1 ? static_cast<std::uint8_t>(n[1]) + 1 : 0;
    switch (code) {
    case 4: {
        Log(core::kLogLevelLog, rtl::Format("Активизирован пистолет %d", {nozzle}), false);
        TKienzle32MPumpController* c = ControllerOf(nozzle);
        if (c == nullptr) c = this;
        AddPreset(driver_->PriceVolume, c->Price(), c->PriceMultiplier);
        AddAck();
        break;
    }
    case 20: {
        Line->LiftedNozzle = nozzle;
        Log(core::kLogLevelLog, rtl::Format("Пистолет %d снят", {nozzle}), false);
        // The lift is answered for the nozzle lifted, whichever controller
        // of the line polled when it came: the dose preset when that
        // nozzle is starting or dispensing, else the block. (Judged by the
        // polling controller, a neighbour's poll would block the fuelling.)
        TKienzle32MPumpController* c = ControllerOf(nozzle);
        if (c != nullptr && (c->State == psOutput || c->State == psStarting)) {
            // Done must run on the fuelling nozzle's controller. When that is not the polling one,
            // Exchange skips the step in this poll, and the preset leaves on a later poll of the
            // line.
            Line->Owner = c;
            if (c->PriceMultiplier == 1.0)
                Log(core::kLogLevelLog, rtl::Format("Установить: ДОЗА [%d] ЦЕНА [%.2f р]", {c->Dose, c->Price().ToDouble()}), true);
            else
                Log(core::kLogLevelLog,
                    rtl::Format("Установить: ДОЗА [%d] ЦЕНА [%.2f*%f р]", {c->Dose, c->Price().ToDouble(), c->PriceMultiplier}), true);
            AddPreset(c->Dose, c->Price(), c->PriceMultiplier);
            AddAck();
        } else {
            // Replaces the lift exchange by a block exchange, so the lift branch of Done is not
            // run for this frame; IdleWork takes the nozzle position from LiftedNozzle.
            StartBlock();
        }
        break;
    }
    case 36:
        Log(core::kLogLevelLog, rtl::Format("Пистолет %d опущен", {nozzle}), false);
        Line->LiftedNozzle = 0;
        {
            // The price preset after a hang-up is for the nozzle hung, not
            // for whichever controller polled: another price would stay
            // on that nozzle until its next lift.
            TKienzle32MPumpController* c = ControllerOf(nozzle);
            if (c == nullptr) c = this;
            AddPreset(driver_->PriceVolume, c->Price(), c->PriceMultiplier);
        }
        AddAck();
        break;
    case 52:
        AddHostAck();
        break;
    default:
        break;
    }
}

// Opens an exchange from the dispenser's side: the frame becomes message 0 and FollowUp adds the
// host's reply. It replaces an exchange still running. A byte that starts no known frame is
// dropped and leaves that exchange untouched.
void TKienzle32MPumpController::HandleUnsolicited(std::uint8_t byte)
{
    const int code = ErExchangeCode(byte);
    const int length = ErFrameLength(byte);
    if (code == -1 || length < 1) return;
    StartTransaction(code);
    TKienzleMsg& first = AddMessage();
    first.incoming = true;
    first.length = length;
    std::string frame(1, static_cast<char>(byte));
    if (!ReadRest(frame, length) || CheckDataFrame(frame, -1) != kLinkOk) {
        // A short or damaged frame: the dispenser repeats it.
        ClearTransaction();
        return;
    }
    first.data = frame;
    first.count = 1;
    Log(core::kLogLevelFullLog, HexDump(frame), false);
    // Message 0 is already taken, so the next step sends the reply. This must precede FollowUp,
    // whose StartBlock sets an index of its own.
    Line->MsgIndex = 1;
    FollowUp(code, frame);
}

// Probes the link with a price preset: its acknowledgement makes Done mark the price as sent and
// the link as up.
void TKienzle32MPumpController::StartLink()
{
    StartTransaction(1);
    if (PriceMultiplier == 1.0)
        Log(core::kLogLevelLog, rtl::Format("Установить: ЦЕНА [%.2f]", {Price().ToDouble()}), true);
    else
        Log(core::kLogLevelLog, rtl::Format("Установить: ЦЕНА [%.2f*%f]", {Price().ToDouble(), PriceMultiplier}), true);
    AddPreset(driver_->PriceVolume, Price(), PriceMultiplier);
    AddAck();
    SendMessage(0);
}

// Authorised is set by Done once the acknowledgement arrives, not here, so an unanswered allow
// leaves the line unauthorised.
void TKienzle32MPumpController::StartAllow()
{
    StartTransaction(17);
    Log(core::kLogLevelLog, "Разрешить отпуск", true);
    TKienzleMsg& m = AddMessage();
    m.data = ErAllow();
    m.length = 1;
    AddAck();
    SendMessage(0);
}

void TKienzle32MPumpController::StartBlock()
{
    StartTransaction(33);
    Log(core::kLogLevelLog, "Блокировать", true);
    TKienzleMsg& m = AddMessage();
    m.data = ErBlock();
    m.length = 1;
    AddAck();
    SendMessage(0);
}

// Asks for the nozzle stored on the line, which may belong to another controller than the one
// polling. The answer is message 1, where Done looks for the total, and the host acknowledges it.
void TKienzle32MPumpController::StartCounter()
{
    StartTransaction(18);
    Log(core::kLogLevelLog, rtl::Format("Запросить счетчик  %d-го пистолета", {Line->CounterNozzle}), true);
    TKienzleMsg& m = AddMessage();
    m.data = ErTotaliserRequest(Line->CounterNozzle);
    m.length = 2;
    TKienzleMsg& answer = AddMessage();
    answer.incoming = true;
    answer.data = std::string(1, static_cast<char>(EncodeNibble(3)));
    answer.length = 12;
    AddHostAck();
    SendMessage(0);
}

// Sets the final state from Dispensed, which must be up to date. For a limited dose of 10000,
// 10050 gives an overflow of 50 with Dispensed cut back to 10000, 9990 gives psStopped, and 10000
// gives psOutputComplete.
void TKienzle32MPumpController::FinishFuelling()
{
    if (!Limited) {
        SetState(psOutputComplete);
    } else if (Dispensed > Dose) {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        SetState(psPendingOverflow);
    } else if (Dispensed < Dose) {
        SetState(psStopped);
    } else {
        SetState(psOutputComplete);
    }
}

// IdleWork calls this with the flag's present value on each idle poll, which is how a controller
// learns of a link change found during a neighbour's poll. LinkRestored and LinkLost therefore run
// repeatedly, not just on a change.
void TKienzle32MPumpController::SetLinkUp(bool up)
{
    Line->LinkUp = up;
    if (up) {
        LinkRestored();
        return;
    }
    Line->PriceSent = false;
    Line->ImpulseCount = 0;
    ClearTransaction();
    LinkLost();
}

// The filling report is not matched to a nozzle, so the fuelling is searched for: this controller
// first, then the slots in order. Under link loss the saved state counts, so a fuelling the link
// loss interrupted still gets its volume.
TKienzle32MPumpController* TKienzle32MPumpController::FuellingOfLine()
{
    const auto fuelling = [](const TKienzle32MPumpController* c) {
        const std::uint8_t state = c->State == psLinkLoss ? c->SavedState : c->State;
        return state == psOutput || state == psStopping;
    };
    if (fuelling(this)) return this;
    for (auto* c : Line->Controllers) {
        if (c != nullptr && fuelling(c)) return c;
    }
    return nullptr;
}

void TKienzle32MPumpController::TakeFillingReport(std::int32_t volume)
{
    // A report shows that the dispenser answers again. The link loss is lifted before
    // FinishFuelling, so that the final state is the last one set.
    if (State == psLinkLoss) {
        Line->LinkUp = true;
        LinkRestored();
    }
    Dispensed = volume;
    FinishFuelling();
}

// The work of a finished exchange, done by the controller that started
// it, which may not be the one whose poll saw it end.
void TKienzle32MPumpController::Done()
{
    const int code = Line->TrnCode;
    // Copied before ClearTransaction wipes the messages. The exchange is cleared before the work
    // below, so that the line is free whatever that work does.
    const std::string first = Line->Messages[0].data;
    const std::string second = Line->Messages[1].data;
    ClearTransaction();
    // Meaningful where message 0 is a dispenser's frame; the branches for lift and hang-up are the
    // ones that use it.
    const int nozzle = first.size() > 1 ? DecodeByte(static_cast<std::uint8_t>(first[1])) + 1 : 0;
    switch (code) {
    case 1:
        Line->PriceSent = true;
        SetLinkUp(true);
        break;
    case 4:
        SetLinkUp(true);
        if (State == psStopping) FinishFuelling();
        break;
    case 17:
        Line->Authorised = true;
        Line->AuthTick = Now();
        // The nozzle was already off its hook when the allow was acknowledged, so no lift frame is
        // waited for and dispensing starts here.
        if (State == psStarting && NozzlePosition == nsMustDown) {
            NozzlePosition = nsUp;
            SetState(psOutput);
        }
        break;
    case 18: {
        const std::int64_t value = TotaliserMl(Decode(second));
        // The total goes to the nozzle asked about, not to the controller that ran the exchange.
        // Resetting CounterNozzle lets the next request in.
        if (TKienzle32MPumpController* c = ControllerOf(Line->CounterNozzle)) {
            c->Totaliser = value;
            c->CounterState = pcsReady;
        }
        Log(core::kLogLevelLog, rtl::Format("Получено значение счетчика %d", {value}), false);
        Line->CounterNozzle = 0;
        break;
    }
    case 20:
        if (nozzle == Nozzle()) {
            if (State == psOutput || State == psStarting) {
                NozzlePosition = nsUp;
                SetState(psOutput);
            } else {
                // A lift outside a fuelling asks for the nozzle to be hung up again, except after
                // a stop, where it simply counts as up.
                NozzlePosition = State == psStopped ? nsUp : nsMustDown;
            }
        }
        break;
    case 33:
        // While a stop is under way and the nozzle is not down, the line stays marked authorised
        // even though the block was acknowledged; IdleWork then sends the block again until the
        // nozzle is hung.
        Line->Authorised = State == psStopping && NozzlePosition != nsDown;
        if (!Line->Authorised) Line->AuthTick = 0;
        break;
    case 36:
        if (nozzle == Nozzle()) NozzlePosition = nsDown;
        // A hang-up of any nozzle ends the authorisation of the line; the position changes just
        // for the nozzle named.
        Line->Authorised = false;
        Line->AuthTick = 0;
        break;
    case 52: {
        const std::int32_t volume = FillingVolumeMl(Decode(first));
        Log(core::kLogLevelLog, rtl::Format("Последняя доза: %d", {volume}), false);
        if (TKienzle32MPumpController* c = FuellingOfLine()) c->TakeFillingReport(volume);
        break;
    }
    default:
        break;
    }
}

void TKienzle32MPumpController::ClearImpulseCounter()
{
    try {
        if (core::WillLog(core::kLogLevelExtraLog)) core::Log(core::kLogLevelExtraLog, kLogTag, rtl::Format("%d.%d: clr ic", {int{Number()}, Nozzle()}));
        if (driver_->Com4Mode == "old") Com(Line->Port)->PurgeComm();
        else Com(Line->Port)->ClearImpulseCounter();
        if (core::WillLog(core::kLogLevelExtraLog)) core::Log(core::kLogLevelExtraLog, kLogTag, rtl::Format("%d.%d: clr ic ok", {int{Number()}, Nozzle()}));
        Line->ImpulseCount = 0;
    } catch (const core::EDriverError& e) {
        core::Log(core::kLogLevelLog, kLogTag,
                  rtl::Format("%d.%d: Ошибка при сбросе счетчика импульсов: %s", {int{Number()}, Nozzle(), std::string(e.what())}));
        // While this is set, IdleWork leaves the pulse counter alone, so a volume is not computed
        // from a counter that was not reset.
        Line->ImpulseError = true;
    }
}

bool TKienzle32MPumpController::ReadPulses()
{
    try {
        // A negative count is the request left by IdleWork during the start: the hardware counter
        // is cleared before the first reading, or the pulses of the previous fuelling would be
        // added.
        if (Line->ImpulseCount < 0) ClearImpulseCounter();
        if (Line->ImpulseError) return false;
        const std::int32_t before = Line->ImpulseCount;
        Line->ImpulseCount = Com(Line->Port)->ReadImpulseCounter();
        // Ten millilitres a pulse before calibration: 250 pulses with a factor of 1.25 make 3125.
        Dispensed = static_cast<std::int32_t>(Line->ImpulseCount * 10 * driver_->ImpulseFactor);
        // One pulse of tolerance: with a factor of 1 and a dose of 10000, 10010 passes and 10020
        // blocks. Once the block is acknowledged during output, Authorised is false and it is not
        // sent again.
        if (Dispensed > Dose + 10 && Line->Authorised && driver_->StopOnOverflow) StartBlock();
        return Line->ImpulseCount != before;
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kLogTag,
                  rtl::Format("%d.%d: Ошибка получения счетчика импульсов: %s", {int{Number()}, Nozzle(), std::string(e.what())}));
        return false;
    }
}

// The state work of a poll with no exchange on the line. Whatever starts an exchange makes idle()
// false for the steps after it, so the order below is the priority and one poll starts at most one
// exchange.
void TKienzle32MPumpController::IdleWork()
{
    const auto idle = [&] { return Line->TrnState == kTrnNone; };
    SetLinkUp(Line->LinkUp);
    if (Line->LiftedNozzle != Nozzle()) NozzlePosition = nsDown;
    else NozzlePosition = State == psOutput || State == psStarting ? nsUp : nsMustDown;

    if (State == psNoLink || State == psLinkLoss || (State == psResetting && !Line->LinkUp)) {
        StartLink();
    } else if (State == psResetting) {
        // An authorisation left from before the reset is withdrawn first; the idle state follows
        // on a later poll, after the block has been acknowledged.
        if (Line->Authorised) StartBlock();
        else SetState(ProductInput ? psInputProduct : psIdle);
    }
    if (State == psStarting && idle()) {
        if (!Line->Authorised) StartAllow();
        else if (Line->LiftedNozzle != 0 && Line->AuthTick != 0 && Now() - Line->AuthTick > kLiftAfterAuthMs)
            Line->LiftedNozzle = 0;
        // Repeated on each idle poll of the start, so the counter is cleared at the first reading
        // of the output and not earlier.
        Line->ImpulseCount = -1;
        Dispensed = 0;
    }
    if (State == psOutput && !Line->ImpulseError && idle()) ReadPulses();
    if (State == psStopping && idle()) {
        if (Line->Authorised) StartBlock();
        else if (NozzlePosition == nsDown && Dispensed == 0) SetState(psStopped);
    }
    if (State != psOutput && State != psStarting && State != psStopped && NozzlePosition == nsUp) NozzlePosition = nsMustDown;
    // Last, so a totaliser request yields to starting, stopping and link work.
    if (Line->CounterNozzle > 0 && idle()) StartCounter();
}

// One poll's share of an exchange: take at most one frame or a timing step, then act on the
// resulting state. An exchange may span many polls and be carried on by whichever controller of
// the line polls next.
void TKienzle32MPumpController::Exchange()
{
    core::TComPort* com = Com(Line->Port);
    std::uint8_t b = kDispenserAck;
    bool got = false;
    // Reads without waiting and skips dispenser acknowledgements of this kind, stopping at the
    // first other byte, which opens a frame or answers the host.
    while (com->Read(&b, 1, 0) == 1) {
        if (b != kDispenserAck) {
            got = true;
            break;
        }
    }
    if (got) {
        if (Expects(b)) {
            Step(b, true);
        } else {
            HandleUnsolicited(b);
            // Sends the reply to a new frame in the same poll, provided FollowUp has not passed
            // the exchange to another controller.
            if (Line->TrnState == kTrnRunning && Line->Owner == this) Step(b, false);
        }
    } else if (Line->TrnState == kTrnRunning) {
        Step(0, false);
    }
    switch (Line->TrnState) {
    case kTrnFailed:
        // A block left unanswered during a fuelling or its stop clears the authorisation but keeps
        // the link; any other failed exchange takes the link down.
        if (Line->TrnCode == 33 && (State == psOutput || State == psStopping)) {
            Line->Authorised = false;
            Line->AuthTick = 0;
        } else {
            SetLinkUp(false);
        }
        ClearTransaction();
        break;
    case kTrnDone: {
        TKienzle32MPumpController* owner = Line->Owner != nullptr ? Line->Owner : this;
        owner->Done();
        break;
    }
    case kTrnNone:
        IdleWork();
        break;
    default:
        break;
    }
}

void TKienzle32MPumpController::PollDevice()
{
    core::TComChannel* port = Line->Port;
    port->AcquireAccess(false);
    try {
        Exchange();
        // The count is shared by the line's controllers, so a poll without a driver error by any
        // of them ends the run of errors.
        Line->ErrorCount = 0;
    } catch (const core::EDriverError& e) {
        if (++Line->ErrorCount == kReopenAtErrors) {
            if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                // A failing reopen is caught and logged here, so that it cannot skip the release
                // of the port below.
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d.%d: %s", {int{Number()}, Nozzle(), std::string(r.what())}));
                }
            }
        }
        if (Line->ErrorCount > kLinkDownAboveErrors) {
            SetLinkUp(false);
            core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d.%d: %s", {int{Number()}, Nozzle(), std::string(e.what())}));
        }
    } catch (const std::exception&) {
        // Other errors, such as a failed conversion, drop the exchange but do not count towards
        // reopening the port or losing the link.
        ClearTransaction();
    }
    port->ReleaseAccess();
}

void TKienzle32MPumpController::DoStart()
{
    TPumpControllerLocal::DoStart();
    // ReadPulses and the preset on a lift use Dose even for an unlimited fuelling. Left at 0, it
    // would trigger the block after the first pulses, so it becomes 999990, which is also the cap.
    if (!Limited && (Dose == 0 || Dose > 999990)) Dose = 999990;
}

void TKienzle32MPumpController::DoRestart()
{
    TPumpControllerLocal::DoRestart();
    if (!Limited && (Dose == 0 || Dose > 999990)) Dose = 999990;
}

void TKienzle32MPumpController::DoDisable()
{
    try {
        // Sent directly, outside the exchange engine: no acknowledgement is awaited, and the
        // controller becomes disabled even if the sending fails.
        SendBytes(ErBlock());
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kLogTag, rtl::Format("%d.%d: %s", {int{Number()}, Nozzle(), std::string(e.what())}));
    }
    SetState(psDisabled);
}

void TKienzle32MPumpController::CounterRead()
{
    LockGuard lock(*this);
    if (State == psIdle || State == psInactive) {
        // The line holds one pending request, and one already waiting is not overwritten. The
        // request itself is sent by IdleWork on a later poll.
        if (Line->CounterNozzle == 0) Line->CounterNozzle = Nozzle();
        return;
    }
    Line->CounterNozzle = 0;
    CounterState = pcsUnavailable;
}

}  // namespace pumps::kienzle
