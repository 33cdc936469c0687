// The Bench drivers, the shared connection of a dispenser and the nozzle
// controller; see the header.
#include "devices/pumps/drivers/bench/bench_controller.h"

#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::bench {

namespace {

constexpr const char* kLogTag = "BNC";
// Both limits apply to errorCount, which belongs to the connection: the fifth failure reopens the
// port, the eleventh reports the link as lost.
constexpr int kReopenAt = 5;
constexpr int kLinkLostAbove = 10;
constexpr std::int32_t kAfterSendMs = 10;
// Counts refusals, not repeats: the third NAK or bad checksum raises, so a message goes out three
// times at most.
constexpr int kMaxTries = 3;
// An open dose goes to the dispenser as this volume (tens of ml).
constexpr std::int64_t kOpenDose = 999900;
// Bytes of one frame read at most, SYNs included.
constexpr int kMaxFrameBytes = 2 * kMaxText + 16;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TBenchPumpDriver>(port, params);
}

std::unique_ptr<TPumpDriver> CreatePdex(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TBenchPdexPumpDriver>(port, params);
}

// The cast to an unsigned byte keeps values from 0x80 up from turning negative where char is
// signed.
std::string Hex(const std::string& bytes)
{
    std::string out;
    for (char c : bytes) out += rtl::Format("%.2x", {int(static_cast<std::uint8_t>(c))});
    return out;
}

// Rounds instead of truncating: 0.29 * 100 is slightly below 29 in binary and would otherwise
// become 28.
std::int64_t Hundredths(double value)
{
    return std::llround(value * 100);
}

}  // namespace

const PumpDriverClass kBenchPumpDriverClass{"TBenchPumpDriver", &Create};
const PumpDriverClass kBenchPdexPumpDriverClass{"TBenchPdexPumpDriver", &CreatePdex};

// ---- Connection ----

void TBenchConnection::SendFrame(const std::string& frame)
{
    // RTS is switched by hand only on a real COM port that does not do the RS485 turn-around
    // itself; other channels just get the bytes.
    LineTiming& timing = CurrentLineTiming();
    auto* com = dynamic_cast<core::TComPort*>(port_);
    const bool manual = com != nullptr && !port_->AutoRS485();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsRiseMicros);
    }
    // Runs on the normal and on the failing path, so an echo error cannot leave RTS raised. The
    // sleep comes before the drop to let the last bytes leave the port.
    const auto finish = [&] {
        timing.SleepMs(kAfterSendMs);
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsDropMicros);
        }
    };
    try {
        // Old input is discarded before writing, so that what is read next belongs to this frame.
        if (com != nullptr) com->PurgeComm();
        if (core::WillLog(4)) core::Log(4, kLogTag, rtl::Format("%d: >> %s", {address_, Hex(frame)}));
        port_->WriteBuffer(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
        // The echo has to be taken off the line here, or Receive would read our own frame as the
        // dispenser's answer. Read may return only part of it, hence the loop. A missing or short
        // echo counts as no answer, a differing one as a collision.
        if (echo_) {
            const auto count = static_cast<std::int32_t>(frame.size());
            std::string echo(frame.size(), '\0');
            std::int32_t got = 0;
            while (got < count) {
                const std::int32_t n = port_->Read(echo.data() + got, count - got, kEchoMs);
                if (n <= 0) break;
                got += n;
            }
            if (got == 0) core::Raise(core::EDriverError("Нет ответа зеркала", kBenchErrNoAnswer));
            if (got < count) core::Raise(core::EDriverError("Получены не все данные зеркала", kBenchErrNoAnswer));
            if (echo != frame) core::Raise(core::EDriverError("Несовпадение данных зеркала", kBenchErrCollision));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TBenchConnection::SendControl(std::uint8_t control)
{
    SendFrame(BenchControl(address_, control));
}

// Sends the text and waits for its ACK, repeating only after a NAK; any other reply raises at
// once. The parameter answers is the number of messages the dispenser then owes, which Exchange
// collects by polling.
void TBenchConnection::SendMessage(const std::string& text, int answers)
{
    core::Log(3, kLogTag, rtl::Format("%d: >> %s", {address_, text}));
    for (int naks = 0;;) {
        SendFrame(BenchMessage(address_, text));
        const TBenchReader r = Receive();
        if (r.kind == TBenchReader::Kind::Ack) break;
        if (r.kind == TBenchReader::Kind::Nak) {
            if (++naks >= kMaxTries) core::Raise(core::EDriverError("Не удалось передать сообщение (получен NAK)", kBenchErrCheck));
            continue;
        }
        if (r.kind == TBenchReader::Kind::Can)
            core::Raise(core::EDriverError(rtl::Format("Не удалось передать сообщение (получен %.2x )", {int(kCan)}), kBenchErrBadData));
        core::Raise(core::EDriverError("Вместо [ACK, NAK] получено [" + Hex(r.text) + "]", kBenchErrBadData));
    }
    // Reached only after an ACK. The count is replaced, not added to, so a message sent with 0
    // ends the waiting for earlier answers.
    pending = answers;
}

// Reads one frame byte by byte through a fresh reader. The wait is firstByteMs until the reader
// leaves its Sync stage and kNextByteMs from then on. A bad checksum is returned as a kind and not
// raised, so that Poll can ask for a repeat.
TBenchReader TBenchConnection::Receive()
{
    TBenchReader reader(address_);
    std::string received;
    for (;;) {
        const std::int32_t timeout = reader.At() == TBenchReader::Stage::Sync ? firstByteMs : kNextByteMs;
        std::uint8_t b = 0;
        // The size is tested before the read, so an endless stream without a complete frame ends
        // in the same errors as a timeout. The stage reached decides which part is reported as
        // missing.
        if (static_cast<int>(received.size()) >= kMaxFrameBytes || port_->Read(&b, 1, timeout) != 1) {
            if (!received.empty()) core::Log(4, kLogTag, rtl::Format("%d: << %s", {address_, Hex(received)}));
            switch (reader.At()) {
            case TBenchReader::Stage::Sync: core::Raise(core::EDriverError("Нет ответа", kBenchErrNoAnswer));
            case TBenchReader::Stage::Control: core::Raise(core::EDriverError("Не получен CC", kBenchErrNoAnswer));
            case TBenchReader::Stage::Body: core::Raise(core::EDriverError("Не получен ETX", kBenchErrNoAnswer));
            case TBenchReader::Stage::Sum: core::Raise(core::EDriverError("Не получен CRC", kBenchErrNoAnswer));
            }
        }
        received += static_cast<char>(b);
        const TBenchReader::Step step = reader.Feed(b);
        if (step == TBenchReader::Step::More) continue;
        core::Log(4, kLogTag, rtl::Format("%d: << %s", {address_, Hex(received)}));
        if (step == TBenchReader::Step::Failed) core::Raise(core::EDriverError(reader.error, reader.code));
        if (reader.kind == TBenchReader::Kind::Text) core::Log(3, kLogTag, rtl::Format("%d: << %s", {address_, reader.text}));
        return reader;
    }
}

// Asks the dispenser with ENQ for a waiting message. Returns the text's length after acknowledging
// it, or 0 on CAN, when there is nothing to fetch; text is then left unchanged.
int TBenchConnection::Poll(std::string& text)
{
    SendControl(kEnq);
    for (int badSums = 0;;) {
        const TBenchReader r = Receive();
        switch (r.kind) {
        case TBenchReader::Kind::Text:
            SendControl(kAck);
            text = r.text;
            return static_cast<int>(text.size());
        case TBenchReader::Kind::Can: return 0;
        case TBenchReader::Kind::BadSum:
            if (++badSums >= kMaxTries) core::Raise(core::EDriverError("Неверная контрольная сумма", kBenchErrCheck));
            // NAK asks for the same message again; after two of them a third bad checksum raises.
            SendControl(kNak);
            continue;
        default:
            core::Raise(core::EDriverError(
                rtl::Format("Вместо CAN получен %.2x", {int(r.kind == TBenchReader::Kind::Ack ? kAck : kNak)}), kBenchErrBadData));
        }
    }
}

// Stores what a message reports, chosen by its first letter. The text must not be empty, which
// Exchange ensures. A message that cannot be read leaves the stored values as they were, and
// unknown letters are ignored.
void TBenchConnection::Handle(const std::string& text)
{
    switch (text[0]) {
    case 'd': {
        TBenchDelivery d;
        if (BenchReadDelivery(text, d)) {
            deliveryField = d.field;
            saleVolume = d.saleVolume;
        }
        break;
    }
    case 'e': {
        int code = 0;
        if (BenchReadError(text, code)) {
            errorCode = code;
            // -1 marks the state as unknown. Exchange asks for it with "S", but only once
            // errorCode is no longer above zero.
            if (code == 63) state = -1;
        }
        break;
    }
    case 'i':
        // An identification request makes everything remembered about the dispenser void, so it is
        // dropped before the answer goes out. A text of just "i" gives an empty substring, not an
        // exception.
        Forget();
        SendMessage("I" + BenchIdentAnswer(address_, pdex_, text.substr(1, 8)), 1);
        break;
    case 's': {
        TBenchState s;
        if (BenchReadState(text, s)) {
            state = s.state;
            nozzle = s.nozzle;
        }
        break;
    }
    case 'x': {
        TBenchTotal t;
        // The nozzle number comes from the line and is checked before it indexes totals. A total
        // marked invalid is not stored, so a -1 stays and the counter is asked for again.
        if (BenchReadTotal(text, t) && t.nozzle > 0 && t.nozzle <= kBenchNozzles && t.valid) {
            totals[static_cast<size_t>(t.nozzle)] = t.total;
            core::Log(2, kLogTag, rtl::Format("%d: counter for %d - %d", {address_, t.nozzle, t.total}));
        }
        break;
    }
    default: break;
    }
}

// One round with the dispenser: fetch a message, then request what is still unknown, first the
// state, then the delivery, then the totals. Returns -1 while answers are due, the error code
// while one stands, otherwise 0. Only the last case clears errorCount.
int TBenchConnection::Exchange(bool askTotals)
{
    std::string text;
    if (Poll(text) > 0) {
        // Counted down before Handle, because answering an identification request sets pending
        // anew, and that value must survive.
        if (pending > 0) --pending;
        Handle(text);
    }
    if (pending > 0) return -1;
    if (errorCode > 0) return errorCode;
    if (state == -1) {
        SendMessage("S", 2);
    } else if (deliveryField == -1 || saleVolume == -1) {
        SendMessage("D", 1);
    } else if (askTotals && (state == 1 || state == 2)) {
        // Totals are requested only in states 1 and 2, for nozzles whose entry is -1; nozzle 3
        // gives "X31". The inner Exchange fetches the reply, and its false argument stops it from
        // starting this loop again.
        for (int n = 1; n <= kBenchNozzles; ++n) {
            if (totals[static_cast<size_t>(n)] != -1) continue;
            SendMessage("X" + std::to_string(n) + "1", 1);
            Exchange(false);
        }
    }
    errorCount = 0;
    return 0;
}

// ---- Driver ----

TBenchPumpDriver::TBenchPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    if (auto* com = dynamic_cast<core::TComPort*>(port)) com->SetOwnerDriver(this);
}

const PumpDriverClass& TBenchPumpDriver::Class() const
{
    return kBenchPumpDriverClass;
}

const PumpDriverClass& TBenchPdexPumpDriver::Class() const
{
    return kBenchPdexPumpDriverClass;
}

// Sets the line to 7 data bits, even parity and two stop bits. The rate is 9600 unless "b" names
// one of the five accepted; a bad value is logged and does not stop the opening. A channel that is
// not a COM port is left alone.
void TBenchPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    int baud = 9600;
    if (HasParam("b")) {
        const std::string text = GetParam("b", "");
        int value = 0;
        if (!rtl::TryStrToInt(text, value)) {
            core::Log(2, kLogTag, rtl::Format("Неверное значение параметра 'b' (%s). Установлено 9600.", {text}));
        } else if (value != 1200 && value != 2400 && value != 4800 && value != 9600 && value != 19200) {
            core::Log(2, kLogTag, rtl::Format("Неверное значение параметра 'b'(%d). Установлено 9600.", {value}));
        } else {
            baud = value;
        }
    }
    com->SetBaudRate(baud);
    com->SetDataBits(7);
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsTwo);
    // Follows the same "nm" parameter that CreateController passes to the connection, so port and
    // connection agree on the echo.
    com->SetHasMirror(!HasParam("nm"));
    // The generic line keys follow, except a rate the dispenser cannot
    // take: the one set above holds then, as the log says.
    serial::TParametersString rest(GetParamsText());
    rest.DeleteParam("b");
    serial::SetComPortParamsStr(*com, rest.Text, false);
    com->Open(portNumber);
}

// Looks up only: an address without controllers gives null and creates no entry.
TBenchConnection* TBenchPumpDriver::Connection(int address)
{
    auto it = connections_.find(address);
    return it == connections_.end() ? nullptr : it->second.get();
}

// Controllers with the same address share one connection, created by the first and counted in
// references. The range check comes first because the nozzle number indexes the connection's
// arrays.
TPumpControllerLocal* TBenchPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    if (desc.address < 0 || desc.address > 0x5F || desc.nozzle < 1 || desc.nozzle > kBenchNozzles)
        core::Raise(core::EDriverError("Bad pump number", kBenchErrBadData));
    auto& slot = connections_[desc.address];
    if (!slot) slot = std::make_unique<TBenchConnection>(Port(), desc.address, IsPdex() || HasParam("pdex"), !HasParam("nm"));
    ++slot->references;
    auto controller = std::make_unique<TBenchPumpController>(this, slot.get());
    controller->Init(desc);
    TBenchPumpController& c = *controller;
    const std::string pr = GetParam("pr", "");
    c.product = desc.nozzle;
    int value = 0;
    // A numeric "pr" replaces the nozzle number as the product: nozzle 2 with "pr" of 5 presets
    // product 5.
    if (!pr.empty() && pr != "f" && rtl::TryStrToInt(pr, value)) c.product = value;
    // "f" (the fifth word of the nozzle's description) has no description
    // here: the nozzle number holds.
    core::Log(2, kLogTag, rtl::Format("%d.%d: Product %d assigned", {desc.address, desc.nozzle, c.product}));
    // Zero becomes 1: as a divisor it would break the division in CounterRead, as a multiplier it
    // would wipe out the total.
    const auto nonZero = [](std::int64_t v) { return v == 0 ? 1 : v; };
    c.counterDivisor = nonZero(GetIntParam("pcd", 1));
    c.counterMultiplier = nonZero(GetIntParam("pcm", 1));
    c.minStartDoseMl = GetIntParam("mnstd", 2000);
    c.ignoredError = GetIntParam("ite", 14);
    // The key alone switches this on; only the explicit value "0" switches it off.
    c.lightOnlyIdle = HasParam("lci") && GetParam("lci", "1") != "0";
    c.unlock = !HasParam("nlk");
    slot->productOfNozzle[static_cast<size_t>(desc.nozzle)] = c.product;
    // A product outside 1 to 8 has no entry in this reverse table, though productOfNozzle still
    // holds it.
    if (c.product >= 1 && c.product <= 8) slot->nozzleOfProduct[static_cast<size_t>(c.product)] = desc.nozzle;
    return AddController(std::move(controller));
}

// The last controller of an address takes the connection with it. The address is read first and
// the pointer cleared before the erase, which destroys the connection it points to.
void TBenchPumpDriver::RemoveController(TPumpControllerLocal* controller)
{
    if (auto* c = dynamic_cast<TBenchPumpController*>(controller)) {
        const int address = c->connection->address();
        if (--c->connection->references <= 0) {
            c->connection = nullptr;
            connections_.erase(address);
        }
    }
    TPumpDriver::RemoveController(controller);
}

// ---- Controller ----

TBenchPumpController::TBenchPumpController(TBenchPumpDriver* driver, TBenchConnection* c)
    : TPumpControllerLocal(driver), connection(c), driver_(driver)
{
    Capabilities = kBenchCapabilities;
}

// The lifted nozzle is known per dispenser, so all controllers of one address give the same
// answer, whichever nozzle is theirs.
std::int32_t TBenchPumpController::GetLiftedNozzle()
{
    LockGuard lock(*this);
    return connection->nozzle;
}

// Sets the stored total to -1, which makes a later Exchange request it; CounterRead then picks it
// up. States 0, 3 and 4 are refused, while an unknown state (-1) is accepted and the request
// waits.
void TBenchPumpController::DoAcquireCounter()
{
    LockGuard lock(*this);
    const int s = connection->state;
    if (s != 0 && s != 3 && s != 4) {
        CounterState = pcsAcquiring;
        connection->totals[static_cast<size_t>(Nozzle())] = -1;
    } else {
        core::Log(1, kLogTag, rtl::Format("can not acquire counter due state %d", {s}));
        CounterState = pcsUnavailable;
    }
}

void TBenchPumpController::CounterRead()
{
    LockGuard lock(*this);
    const std::int64_t total = connection->totals[static_cast<size_t>(Nozzle())];
    if (CounterState == pcsAcquiring && total >= 0) {
        // Scaled and rounded to the nearest unit: a total of 12345 with multiplier 1 and divisor
        // 10 becomes 1235.
        Totaliser = static_cast<std::int64_t>(std::llround(double(total) * double(counterMultiplier) / double(counterDivisor)));
        CounterState = pcsReady;
    }
}

// True while a delivery is under way or its overflow is being handled, so that Cycle knows there
// is something to close.
bool TBenchPumpController::Finishing() const
{
    return State == psOutput || State == psStopping || State == psPendingOverflow || State == psOverflow;
}

// nsMustDown is sticky: once set by an error, a stop or an overflow, it stays while this nozzle is
// up, even if the state changes. Only hanging up clears it, and until then Cycle does not let a
// start go ahead.
void TBenchPumpController::UpdateNozzle()
{
    if (connection->nozzle == Nozzle()) {
        switch (State) {
        case psError: case psStopping: case psStoppedDueError: case psPendingOverflow: case psOverflow:
            NozzlePosition = nsMustDown;
            break;
        default:
            if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;
            break;
        }
    } else {
        NozzlePosition = nsDown;
    }
}

// Falling short of a limited dose counts as stopped: 9990 of 10000 gives psStopped, 10000 gives
// psOutputComplete. An unlimited dose always ends as complete. The overflow states are left as
// they are.
void TBenchPumpController::Finish()
{
    if (State != psOutput && State != psStopping) return;
    SetState(Limited && Dispensed < Dose ? psStopped : psOutputComplete);
}

// Allows 10 ml over the dose, one step of the dispenser's volume. With a dose of 10000, 10010
// passes, while 10020 gives an overflow of 20 and Dispensed is cut back to 10000. Once an overflow
// is traced the volume keeps being updated, whether or not Limited is set.
void TBenchPumpController::OverflowCheck()
{
    const bool tracing = State == psPendingOverflow || State == psOverflow;
    if (!tracing && !Limited) return;
    if (Dispensed <= Dose + 10) return;
    OverflowVolume = Dispensed - Dose;
    Dispensed = Dose;
    if (State != psOverflow) SetState(psPendingOverflow);
}

void TBenchPumpController::SendPreset()
{
    Currency price;
    {
        // The shared data is held only for the copy and released before SendMessage, which waits
        // on the line.
        auto s = Shared();
        price = s->NewPrice;
    }
    std::string kind = "0";
    std::int64_t value = 0;
    // kOpenDose stands for 9999000 ml, so 9999001 is the first dose beyond it. Otherwise the value
    // is hundredths of money for kind "1" or tens of ml for kind "0": 20000 ml is sent as 2000.
    if (!Limited && (Dose == 0 || Dose >= 9999001)) {
        value = kOpenDose;
    } else if (ByMoney) {
        kind = "1";
        value = Hundredths(DoseAmount.ToDouble());
    } else {
        value = Dose / 10;
    }
    const std::string text = "A" + kind + BenchDigits(value, 6) + "0" + BenchDigits(Hundredths(price.ToDouble()), 4) +
                             BenchDigits(product, 1);
    connection->SendMessage(text, 0);
    // Reached only if the dispenser acknowledged the preset, since SendMessage raises otherwise; a
    // failed send does not mark the price as sent.
    auto s = Shared();
    s->Price = price;
    s->PriceSent = true;
}

// Runs one cycle with exclusive access to the port. Standard exceptions are caught here, so
// ReleaseAccess at the end is reached after a failure too. If access is not granted the turn is
// skipped and no error is counted.
void TBenchPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled) return;
    core::TComChannel* port = GetPort();
    try {
        port->AcquireAccess(true);
    } catch (const std::exception&) {
        return;
    }
    try {
        Cycle();
    } catch (const core::EDriverError& e) {
        core::Log(2, kLogTag, rtl::Format("%d.%d: %s", {Address(), Nozzle(), std::string(e.what())}));
        TBenchConnection& c = *connection;
        ++c.errorCount;
        // Tested for equality, so that further errors of the same series do not reopen the port
        // each time.
        if (c.errorCount == kReopenAt) {
            if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    core::Log(2, kLogTag, std::string("reopen: ") + r.what());
                }
            }
        }
        if (c.errorCount > kLinkLostAbove) {
            LinkLost();
            c.Forget();
        }
    } catch (const std::exception& e) {
        // Errors other than driver errors are only logged and do not count towards the loss of the
        // link.
        core::Log(2, kLogTag, rtl::Format("%d.%d: %s", {Address(), Nozzle(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

// Exchanges once, then brings the controller's state in line with the dispenser's. Exchange raises
// when the dispenser does not answer, so LinkRestored is reached only after a real reply.
void TBenchPumpController::Cycle()
{
    TBenchConnection& c = *connection;
    int r = c.Exchange();
    LinkRestored();
    if (r >= 1) {
        // A reset accepts the error code that stands now; the same code is then not reported
        // again. Another code is, unless it equals ignoredError.
        if (State == psResetting) {
            c.acknowledged = r;
        } else if (r != c.acknowledged && r != ignoredError) {
            SetErrorText(rtl::Format("E-%d", {r}));
            // An error between start and overflow ends a sale, hence the separate state. The
            // comparison relies on the order of the state constants.
            SetState(State == psOutput || (State >= psStarting && State <= psOverflow) ? psStoppedDueError : psError);
            UpdateNozzle();
            return;
        }
    }
    UpdateNozzle();
    if (lightRequest == 0 || lightRequest == 1) {
        if (!(lightOnlyIdle && c.state >= 3)) {
            c.SendMessage(lightRequest == 1 ? "C3" : "C4", 0);
            c.Exchange();
        }
        // The request is used up even when lightOnlyIdle kept it from being sent: in states 3 and
        // 4 it is dropped, not postponed.
        lightRequest = -1;
    }
    const std::uint8_t idle = ProductInput ? psInputProduct : psIdle;
    switch (c.state) {
    case 0:
        // C1 does not change the controller's own state; that waits until a later cycle sees the
        // dispenser in another state.
        if (State == psNoLink || State == psResetting || State == psIdle || State == psStarting) {
            c.SendMessage("C1", 0);
            c.Exchange();
        } else if (Finishing()) {
            Finish();
        } else if (State == psCantStart && NozzlePosition != nsMustDown) {
            SetState(psStarting);
        }
        break;
    case 1:
        if (State == psNoLink || State == psResetting) {
            if (unlock) {
                c.SendMessage("K0", 0);
                c.Exchange();
                c.Exchange();
            }
            SetState(idle);
        } else if (Finishing()) {
            Finish();
        } else if (State == psCantStart && NozzlePosition != nsMustDown) {
            SetState(psStarting);
        }
        break;
    case 2:
        if (State == psNoLink || State == psResetting) {
            if (unlock) c.SendMessage("K0", 0);
            SetState(idle);
        } else if (State == psStarting || State == psCantStart) {
            SetState(NozzlePosition == nsMustDown ? psCantStart : psStarting);
            // Only the controller whose nozzle is lifted sends the preset; others of the same
            // address keep waiting in psStarting.
            if (c.nozzle == Nozzle() && State == psStarting) {
                if (unlock) c.SendMessage("K0", 0);
                SendPreset();
                c.Exchange();
                c.Exchange();
                // Zero hides the volume of the previous sale until a new one arrives. -1 would not
                // do, as it makes Exchange request the delivery.
                c.saleVolume = 0;
            }
        } else if (Finishing()) {
            Finish();
        }
        break;
    case 3:
        if (State == psStarting) SetState(psOutput);
        if (State == psOutput || State == psPendingOverflow || State == psOverflow) {
            // The dispenser counts in tens of ml, so 1234 becomes 12340 ml. While the volume is
            // unknown (-1) the last value stays.
            if (c.saleVolume >= 0) Dispensed = static_cast<std::int32_t>(c.saleVolume * 10);
            OverflowCheck();
            // The ignored error does not stop the delivery but shows once as a substate;
            // remembering the code keeps later cycles from setting it again.
            if (r == ignoredError && r != c.acknowledged) {
                SubState = 1;
                c.acknowledged = r;
            }
        }
        if (State != psOutput) c.SendMessage("C0", 0);
        break;
    case 4:
        // A further exchange gives the final volume a chance to arrive before it is read below.
        // The sale is not closed here: Finish does that when the dispenser is back in state 0, 1
        // or 2.
        c.Exchange();
        if (Finishing()) {
            if (c.saleVolume >= 0) Dispensed = static_cast<std::int32_t>(c.saleVolume * 10);
            OverflowCheck();
            if (State == psOutput) SubState = 3;
        }
        c.SendMessage("C2", 0);
        c.SendMessage("C5", 0);
        if (unlock) c.SendMessage("K0", 0);
        break;
    default: break;
    }
    // Repeated because the switch may have changed State, on which nsMustDown depends.
    UpdateNozzle();
}

}  // namespace pumps::bench
