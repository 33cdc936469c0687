// The Schlumberger driver, connection and controller; see the header.
#include "devices/pumps/drivers/schlumberger/shb_controller.h"

#include <map>
#include <mutex>

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/port_address_key.h"
#include "platform/rtl/format.h"

namespace pumps::shb {

namespace {

constexpr const char* kLogTag = "SHB";
constexpr std::uint32_t kCapabilities = 0x291;
constexpr std::int32_t kReadTotalTimeoutMs = 100;
constexpr std::int32_t kDrainTimeoutMs = 100;
// Bounds both the frame being collected and the junk drained in one poll.
constexpr int kMaxFrame = 500;
// The two limits meet on the same failure: the tenth makes FailCount 10, which resets the
// connection and is also above 9, so the link is lost in that poll.
constexpr int kResetAtFailures = 10;
constexpr int kLinkLostAboveFailures = 9;
constexpr std::int64_t kStatusAgainMs = 10000;
// Volume messages count in steps of 10 ml, so this allows one step either way.
constexpr std::int32_t kSlackMl = 10;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TSchlumbergerPumpDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

// Being noreturn, it lets the switch in ReceiveMessage list its failing cases without a break.
[[noreturn]] void Fail(std::int32_t code, const std::string& text)
{
    core::Raise(core::EDriverError(text, code));
}

// Guards the map and the Users counts in it. The fields of a connection are used without this lock
// once a controller holds its pointer.
std::mutex& LinesLock()
{
    static std::mutex lock;
    return lock;
}

// Hold LinesLock() around every use. The map owns the connections; the controllers keep plain
// pointers into it.
std::map<std::int32_t, std::unique_ptr<TShbConnection>>& Lines()
{
    static std::map<std::int32_t, std::unique_ptr<TShbConnection>> lines;
    return lines;
}

std::int64_t Minor(Currency value)
{
    return core::ucy::CurrencyToUnits(value);
}

}  // namespace

const PumpDriverClass kSchlumbergerPumpDriverClass{"TSchlumbergerPumpDriver", &Create};

// The key takes address 0, as in Attach, so there is one entry per port whatever the dispenser's
// address. The pointer is good while some controller is still attached: the last one to go
// destroys the connection.
TShbConnection* FindShbConnection(const core::TComChannel* port)
{
    std::lock_guard<std::mutex> l(LinesLock());
    const auto it = Lines().find(MakePortAddressKey(port, 0));
    return it == Lines().end() ? nullptr : it->second.get();
}

// ---- Connection ----

TShbConnection::TShbConnection(core::TComChannel* port, bool noHandshake, bool echo, int address)
    : Address(address), port_(port), noHandshake_(noHandshake), echo_(echo)
{
}

// With the status unknown, Update does nothing, and StatusNeeded makes the next silent poll ask
// again. The prices and FailCount stay, so the link counts as failed until a message is
// acknowledged.
void TShbConnection::ResetState()
{
    Status = kStatusUnknown;
    Nozzle = 0;
    Volume = 0;
    StatusNeeded = true;
    Acknowledged = false;
}

// The count goes on past ten, so each further failure resets the state again until SendMessage
// clears it.
void TShbConnection::CountFailure()
{
    if (++FailCount >= kResetAtFailures) ResetState();
}

// Raises on silence but counts nothing; the caller decides whether the silence is a link failure.
std::uint8_t TShbConnection::ReadByte(std::int32_t timeoutMs)
{
    std::uint8_t b = 0;
    if (port_->Read(&b, 1, timeoutMs) != 1) Fail(core::kDrvErrNoAnswer, "нет ответа от ТРК");
    return b;
}

// Takes our own bytes back off the line. The time-out applies to each read, so an echo arriving in
// pieces may take longer in all. Silence or a short echo is reported as no answer, and a full but
// different one as a collision.
void TShbConnection::ReadEcho(const std::string& sent)
{
    std::string echo(sent.size(), '\0');
    std::int32_t got = 0;
    while (got < static_cast<std::int32_t>(sent.size())) {
        const std::int32_t n = port_->Read(echo.data() + got, static_cast<std::int32_t>(sent.size()) - got, EchoTimeoutMs);
        if (n <= 0) break;
        got += n;
    }
    if (got == 0) Fail(core::kDrvErrNoAnswer, "нет эха");
    if (got < static_cast<std::int32_t>(sent.size())) Fail(core::kDrvErrNoAnswer, "не удалось считать все эхо");
    if (echo != sent) {
        if (sent.size() == 1)
            Fail(core::kDrvErrCollision, rtl::Format("несовпадение эха (коллизия на линии): пришло %x вместо %x",
                                                     {static_cast<int>(static_cast<std::uint8_t>(echo[0])),
                                                      static_cast<int>(static_cast<std::uint8_t>(sent[0]))}));
        Fail(core::kDrvErrCollision, "неправильное эхо (коллизия на линии)");
    }
}

// The echo has to be taken here, or the next ReadByte would return our own byte as the dispenser's
// reply.
void TShbConnection::SendByte(std::uint8_t byte)
{
    const char c = static_cast<char>(byte);
    port_->Write(&c, 1, -1);
    if (echo_) ReadEcho(std::string(1, c));
}

// Sends ENQ and waits for DC1 unless the handshake is off, then sends the frame and waits for ACK.
// Anything else raises EDriverError, and no retry is made here: a later poll step does that.
void TShbConnection::SendMessage(const Nibbles& nibbles)
{
    // Cleared before the first write, so a throw anywhere below leaves it false and PollStep knows
    // the request did not get through.
    Acknowledged = false;
    const std::string frame = EncodeFrame(nibbles);
    auto* com = dynamic_cast<core::TComPort*>(port_);
    if (!noHandshake_) {
        // Old input would otherwise be read as the echo or as the DC1.
        if (com != nullptr) com->ClearInputBuffer();
        std::uint8_t b = 0;
        // Only silence or a bad echo in this step counts towards losing the link. A byte that
        // arrives but is not DC1 raises below without being counted.
        try {
            SendByte(kEnq);
            b = ReadByte(ByteTimeoutMs);
        } catch (const core::EDriverError&) {
            CountFailure();
            throw;
        }
        if (b != kDc1) Fail(core::kDrvErrBadData, rtl::Format("%x вместо DC1 при передаче", {static_cast<int>(b)}));
    }
    if (echo_) {
        port_->Write(frame.data(), static_cast<std::int32_t>(frame.size()), -1);
        ReadEcho(frame);
    } else {
        // Without the echo the frame goes out in pieces of up to 10 bytes: a dose of 57 nibbles
        // makes 60 bytes with STX, ETX and check, thus six writes, while a status request of 8
        // bytes takes one.
        for (size_t at = 0; at < frame.size(); at += 10) {
            const size_t n = std::min<size_t>(10, frame.size() - at);
            port_->Write(frame.data() + at, static_cast<std::int32_t>(n), -1);
        }
    }
    if (noHandshake_) CurrentLineTiming().BusyWaitMicros(1000);
    const std::uint8_t b = ReadByte(ByteTimeoutMs);
    if (b != kAck) Fail(core::kDrvErrBadData, rtl::Format("ошибка передачи (%x вместо ACK)", {static_cast<int>(b)}));
    // The one place that clears the count: a frame merely received does not.
    FailCount = 0;
    Acknowledged = true;
    Log(core::kLogLevelFullLog, rtl::Format("%d: >> %s", {Address, NibblesText(nibbles)}));
}

// Returns false for silence and for stray bytes, and raises once a frame has begun and goes wrong.
// On true the frame has been checked and acknowledged.
bool TShbConnection::ReceiveMessage(Nibbles& nibbles)
{
    auto* com = dynamic_cast<core::TComPort*>(port_);
    std::uint8_t b = 0;
    if (noHandshake_) {
        if (port_->Read(&b, 1, ListenTimeoutMs) != 1) return false;
        // One leading FF is skipped; the byte after it must then be STX.
        if (b == 0xFF && port_->Read(&b, 1, ListenTimeoutMs) != 1) return false;
    } else {
        // Drops what came before this poll, so the ENQ acted on is one sent while we listen.
        if (com != nullptr) com->ClearInputBuffer();
        if (port_->Read(&b, 1, ListenTimeoutMs) != 1) return false;
        if (b != kEnq) {
            Log(core::kLogLevelLog, rtl::Format("%d: skip stuff", {Address}));
            std::uint8_t junk[kMaxFrame];
            std::int32_t dropped = 0;
            // Reads until the line is quiet for 100 ms or 500 bytes are gone, so that the tail of
            // a message joined midway is not taken for a new one.
            while (dropped < kMaxFrame) {
                const std::int32_t n = port_->Read(junk, kMaxFrame - dropped, kDrainTimeoutMs);
                if (n <= 0) break;
                dropped += n;
            }
            return false;
        }
        bool pending = false;
        if (echo_) {
            // Emptied so that the next byte read is the echo of our DC1 and not a repeated ENQ.
            if (com != nullptr) com->ClearInputBuffer();
        } else {
            // Further announcements already waiting go; the first other
            // byte is the frame's.
            while (port_->Read(&b, 1, 0) == 1) {
                if (b != kEnq) {
                    pending = true;
                    break;
                }
            }
        }
        // If the frame's first byte is already in b, a DC1 would come too late and is skipped.
        if (!pending) {
            SendByte(kDc1);
            int count = 0;
            int enqs = 0;
            for (;;) {
                b = ReadByte(ByteTimeoutMs);
                if (b != kEnq) break;
                // Up to 30 repeated ENQs are put up with, with a new DC1 after the 3rd, 6th and so
                // on; the 31st raises.
                if (++count > 30) Fail(5, "нет STX");
                // A dispenser that missed the DC1 announces again.
                if (++enqs % 3 == 0) SendByte(kDc1);
            }
        }
    }
    if (b != kStx) Fail(core::kDrvErrBadData, rtl::Format("ожидалось %s, пришло %x", {std::string("STX"), static_cast<int>(b)}));
    // Taken at the STX, before the frame is checked, so even a damaged frame counts as word from
    // the dispenser for the 10 s rule in PollStep.
    LastFrameMs = CurrentLineTiming().TickMs();
    std::string frame(1, static_cast<char>(kStx));
    bool ended = false;
    while (static_cast<int>(frame.size()) <= kMaxFrame) {
        b = ReadByte(ByteTimeoutMs);
        frame += static_cast<char>(b);
        // A coded nibble cannot equal ETX, so the first one ends the data. The check byte can have
        // any value and is therefore read after the loop.
        if (b == kEtx) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        CurrentLineTiming().SleepMs(100);
        Fail(core::kDrvErrBadData, rtl::Format("ожидалось %s, пришло %x", {std::string("ETX"), static_cast<int>(b)}));
    }
    frame += static_cast<char>(ReadByte(ByteTimeoutMs));
    switch (DecodeFrame(reinterpret_cast<const std::uint8_t*>(frame.data()), static_cast<int>(frame.size()), nibbles)) {
    case TFrameResult::Ok: break;
    case TFrameResult::Parity: Fail(core::kDrvErrBadData, "ошибка четности");
    case TFrameResult::BadCheck: Fail(core::kDrvErrCrc, "ошибка CRC");
    default: Fail(core::kDrvErrBadData, "неправильный фрейм");
    }
    // Sent only after the frame has decoded; the failures above leave the dispenser without an
    // ACK.
    SendByte(kAck);
    Log(core::kLogLevelFullLog, rtl::Format("%d: << %s", {Address, NibblesText(nibbles)}));
    return true;
}

// Listens first, then sends what the news and the controller's state call for. Status, Volume and
// Nozzle belong to the line, so a message taken in one controller's poll serves the others as
// well. Any failure raises, and PollDevice then skips Update.
void TShbConnection::PollStep(TSchlumbergerPumpController& c)
{
    Nibbles n;
    const bool got = ReceiveMessage(n);
    if (got && n.size() <= 2) Fail(core::kDrvErrBadData, "принят неизвестный фрейм");
    if (!got && Acknowledged) {
        // With the last frame at 5000 ms, a silent poll at 15000 still waits and one at 15001 asks
        // again.
        if ((Status == 4 || Status == 12) && CurrentLineTiming().TickMs() - LastFrameMs > kStatusAgainMs) {
            StatusNeeded = true;
            Acknowledged = false;
        }
    }
    bool tookStatus = false;
    if (got && n.size() > 3) {
        TShbAnswer a;
        if (!ParseAnswer(n, a)) Fail(core::kDrvErrBadData, "принят неизвестный фрейм");
        if (a.code == 2) {
            Status = a.status;
            // Status 6 leaves the nozzle known from before.
            if (a.status != 6) Nozzle = a.nozzle;
            StatusNeeded = false;
            tookStatus = true;
            Log(core::kLogLevelLog, rtl::Format("%d: сост %x, пист %d", {Address, static_cast<int>(Status), Nozzle}));
        } else if (a.code == 3) {
            Volume = a.volumeMl;
            Nozzle = 0;
            // A volume message stands for the end of the fuelling, so Update can close it without
            // waiting for a separate status.
            Status = 4;
        } else {
            Log(core::kLogLevelLog, rtl::Format("%d: неизвестный код ответа: %x", {Address, a.code}));
        }
    }
    // A frame of three nibbles carries nothing to parse and counts as silence here. StatusNeeded
    // stays set after the request is acknowledged and is cleared by the status itself, so silent
    // polls go on asking until it arrives.
    if ((!got || n.size() == 3) && StatusNeeded) {
        SendMessage(StatusRequest());
        return;
    }
    const std::uint8_t st = c.State;
    // In effect, status 6 is answered in every state but psStarting, and 14 in every state but
    // psStarting and psOutput, where delivery is wanted.
    if ((Status == 6 && st == psOutput) || ((Status == 6 || Status == 14) && st != psOutput && st != psStarting)) {
        if (Status == 6) {
            Log(core::kLogLevelLog, rtl::Format("%d: остановка...", {Address, c.Nozzle()}));
            SendMessage(StopRequest());
        } else if (!BreakSent) {
            Log(core::kLogLevelLog, rtl::Format("%d: остановка...", {Address, c.Nozzle()}));
            port_->BreakLink();
            ++Breaks;
            CurrentLineTiming().SleepMs(100);
            BreakSent = true;
            // A break has no ACK; setting this keeps the end of the step from sending a status
            // request right after it.
            Acknowledged = true;
        }
    } else if (Status == 12 && st == psStarting) {
        // Set before sending: if the dose is not acknowledged, the exception leaves it true and a
        // later silent poll asks for the status again. It is cleared after the ACK.
        StatusNeeded = true;
        std::array<std::int64_t, 4> prices{};
        for (size_t i = 0; i < 4; ++i) prices[i] = Minor(Prices[i]);
        // A money order sends volume 0 and its amount, a volume order its dose and money 0. An
        // order without a limit sends the largest dose.
        const std::int64_t volume = c.ByMoney ? 0 : (c.Limited ? c.Dose : kMaxDoseMl);
        const std::int64_t money = c.ByMoney ? Minor(c.DoseAmount) : 0;
        Nibbles dose;
        if (!DoseRequest(c.Nozzle(), prices, volume, money, dose)) {
            // A price or dose its digits cannot carry is refused, not cut.
            StatusNeeded = false;
            const std::string text = "Цена или доза вне допустимых пределов";
            Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address, text}));
            c.SetErrorText(text);
            c.SetState(psStoppedDueError);
            return;
        }
        SendMessage(dose);
        StatusNeeded = false;
    }
    // DoStart, DoRestart and DoStop clear Acknowledged to get a fresh status. One that came in
    // this very step serves as well, so no request is sent for it.
    if (!Acknowledged) {
        if (tookStatus) Acknowledged = true;
        else SendMessage(StatusRequest());
    }
}

// ---- Driver ----

TSchlumbergerPumpDriver::TSchlumbergerPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    // A channel that is not a COM port has no line settings and is used as it is.
    if (com == nullptr) return;
    com->SetBaudRate(9600);
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsTwo);
    try {
        com->SetReadTotalTimeout(kReadTotalTimeoutMs);
    } catch (const core::EDriverError& e) {
        // Every read passes its own time-out as well.
        Log(core::kLogLevelLog, e.what());
    }
    com->SetHasMirror(!HasParam("nm"));
}

TSchlumbergerPumpDriver::~TSchlumbergerPumpDriver() = default;

const PumpDriverClass& TSchlumbergerPumpDriver::Class() const
{
    return kSchlumbergerPumpDriverClass;
}

void TSchlumbergerPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TSchlumbergerPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // Checked before anything is made, because Nozzle() - 1 indexes the four prices of the
    // connection.
    if (desc.nozzle < 1 || desc.nozzle > 4)
        core::Raise(core::EDriverError("Неподдерживаемый номер пистолета: " + std::to_string(desc.nozzle), core::kDrvErrBadData));
    auto controller = std::make_unique<TSchlumbergerPumpController>(this);
    controller->Init(desc);
    controller->Capabilities = kCapabilities;
    // Comes after Init, since Attach reads the address, nozzle and price of the controller.
    controller->Attach(HasParam("zsr"), !HasParam("nm"));
    return AddController(std::move(controller));
}

// ---- Controller ----

TSchlumbergerPumpController::TSchlumbergerPumpController(TSchlumbergerPumpDriver* driver) : TPumpControllerLocal(driver) {}

// Looks for the connection by pointer and drops one user; the last one erases the entry and with
// it the connection. The loop must stop there, as the iterator is gone.
TSchlumbergerPumpController::~TSchlumbergerPumpController()
{
    if (connection_ == nullptr) return;
    std::lock_guard<std::mutex> l(LinesLock());
    for (auto it = Lines().begin(); it != Lines().end(); ++it) {
        if (it->second.get() != connection_) continue;
        if (--it->second->Users <= 0) Lines().erase(it);
        break;
    }
}

void TSchlumbergerPumpController::Attach(bool noHandshake, bool echo)
{
    std::lock_guard<std::mutex> l(LinesLock());
    auto& slot = Lines()[MakePortAddressKey(GetPort(), 0)];
    // The first controller on a port fixes the handshake, echo and address of the connection; the
    // arguments of later ones have no effect.
    if (!slot) slot = std::make_unique<TShbConnection>(GetPort(), noHandshake, echo, Address());
    ++slot->Users;
    slot->Prices[static_cast<size_t>(Nozzle() - 1)] = Shared()->Price;
    connection_ = slot.get();
}

void TSchlumbergerPumpController::DoStart()
{
    // The volume of the last fuelling must go, or Update could take it as the result of this one.
    // Clearing BreakSent allows one line break in the new fuelling.
    connection_->Volume = 0;
    connection_->Acknowledged = false;
    connection_->BreakSent = false;
    TPumpControllerLocal::DoStart();
}

void TSchlumbergerPumpController::DoRestart()
{
    connection_->Volume = 0;
    connection_->Acknowledged = false;
    connection_->BreakSent = false;
    TPumpControllerLocal::DoRestart();
}

void TSchlumbergerPumpController::DoStop()
{
    // Volume is kept, because Update still has to report what was delivered before the stop.
    connection_->Acknowledged = false;
    TPumpControllerLocal::DoStop();
}

// Nothing is sent here: the prices of all four nozzles travel with the next dose, so the new price
// counts as sent at once.
void TSchlumbergerPumpController::DoSetPrice()
{
    auto s = Shared();
    s->Price = s->NewPrice;
    s->PriceSent = true;
    connection_->Prices[static_cast<size_t>(Nozzle() - 1)] = s->NewPrice;
}

// Turns the line's status into this controller's state. Status 4 or 12 ends a fuelling, and 14
// begins the output.
void TSchlumbergerPumpController::Update()
{
    TShbConnection& conn = *connection_;
    if (conn.Status == kStatusUnknown) return;
    if (State == psNoLink || State == psLinkLoss) LinkRestored();
    if (State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
    if (conn.Status == 4 || conn.Status == 12) {
        NozzlePosition = conn.Status == 12 && conn.Nozzle == Nozzle() ? nsUp : nsDown;
        if (State == psOutput || State == psStopping) {
            Dispensed = conn.Volume;
            if (!Limited) {
                SetState(psOutputComplete);
            } else if (Dispensed + kSlackMl < Dose) {
                SetState(psStopped);
            } else if (Dispensed > Dose + kSlackMl) {
                // Must be worked out before Dispensed is cut to the dose.
                OverflowVolume = Dispensed - Dose;
                Dispensed = Dose;
                SetState(psPendingOverflow);
            } else {
                SetState(psOutputComplete);
            }
        }
    } else if (conn.Status == 14) {
        NozzlePosition = nsUp;
        if (State == psStarting) SetState(psOutput);
        // Replaces the nsUp set above while a stop is under way.
        if (State == psStopping) NozzlePosition = nsMustDown;
    }
}

// Takes the port for one step and gives it back on every way out, then passes errors on to the
// caller. The failure count is shared by the line, so each controller learns of a lost link in its
// own failing poll.
void TSchlumbergerPumpController::PollDevice()
{
    TShbConnection& conn = *connection_;
    core::TComChannel* port = GetPort();
    try {
        // Without purging: an unannounced frame (zsr) waits in the input.
        port->AcquireAccess(false);
    } catch (const core::EDriverError& e) {
        conn.CountFailure();
        Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
        if (conn.FailCount > kLinkLostAboveFailures) LinkLost();
        const auto* com = dynamic_cast<const core::TComPort*>(port);
        core::Raise(core::EDriverError(
            rtl::Format("ошибка открытия канала %d: %s", {com != nullptr ? com->GetChannelNumber() : 0, std::string(e.what())}), 0));
    }
    try {
        conn.PollStep(*this);
        Update();
    } catch (const core::EDriverError& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
        if (conn.FailCount > kLinkLostAboveFailures) LinkLost();
        port->ReleaseAccess();
        throw;
    } catch (...) {
        port->ReleaseAccess();
        throw;
    }
    port->ReleaseAccess();
}

}  // namespace pumps::shb
