// The Censtar driver, connection and controller; see the header.
#include "devices/pumps/drivers/censtar/censtar_controller.h"

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::censtar {

namespace {

constexpr const char* kLogTag = "CS";
constexpr std::uint32_t kCapabilities = 0x23D;
constexpr std::int32_t kReadTimeoutMs = 50;
constexpr std::int64_t kTurnMicros = 3000;
constexpr int kReopenAtErrors = 5;
constexpr int kForgetAtErrors = 10;
constexpr int kLinkLostAboveErrors = 9;
constexpr int kCounterAttempts = 3;
constexpr std::int32_t kDoseSlackMl = 10;
constexpr int kMaxAnswer = 64;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TCenstarPumpDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

[[noreturn]] void Fail(std::int32_t code, const std::string& text)
{
    core::Raise(core::EDriverError(text, code));
}

bool Delivering(char state)
{
    return state == '6' || state == '7' || state == '8';
}

}  // namespace

const PumpDriverClass kCenstarPumpDriverClass{"TCenstarPumpDriver", &Create};

// ---- Connection ----

TCenstarConnection::TCenstarConnection(int address, core::TComChannel* port, bool direct)
    : Address(address), port_(port), direct_(direct)
{
    Totalisers.fill(0);
    TotaliserValid.fill(false);
}

void TCenstarConnection::Forget()
{
    State = 0;
    Volume = 0;
    LiftedNozzle = 0;
    TotaliserValid.fill(false);
}

void TCenstarConnection::AcquireChannel()
{
    port_->AcquireAccess(true);
    if (direct_) return;
    try {
        const std::string text = SwitchText(Address);
        SendText(text, kSwitchAddress);
        std::string answer;
        try {
            answer = ReceiveText(kSwitchAddress, AnswerTimeoutMs);
        } catch (const std::exception&) {
        }
        if (answer != text) Fail(core::kDrvErrBadData, "Не удалось переключить канал");
    } catch (...) {
        port_->ReleaseAccess();
        throw;
    }
}

void TCenstarConnection::ReleaseChannel()
{
    port_->ReleaseAccess();
}

void TCenstarConnection::SendText(const std::string& text, int address)
{
    LineTiming& timing = CurrentLineTiming();
    Log(core::kLogLevelFullLog, rtl::Format("%d: >> %s", {Address, text}));
    const std::string bytes = EncodeMessage(address, text);
    auto* com = dynamic_cast<core::TComPort*>(port_);
    const bool manual = direct_ && com != nullptr && !port_->AutoRS485();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kTurnMicros);
    }
    try {
        timing.BusyWaitMicros(kTurnMicros);
        if (com != nullptr) com->PurgeComm();
        port_->Write(bytes.data(), static_cast<std::int32_t>(bytes.size()), -1);
        if (direct_ && com != nullptr && com->GetHasMirror()) {
            std::string mirror(bytes.size(), '\0');
            std::int32_t got = 0;
            while (got < static_cast<std::int32_t>(bytes.size())) {
                const std::int32_t n = port_->Read(mirror.data() + got, static_cast<std::int32_t>(bytes.size()) - got, AnswerTimeoutMs);
                if (n <= 0) break;
                got += n;
            }
            if (got != static_cast<std::int32_t>(bytes.size()) || mirror != bytes)
                Fail(core::kDrvErrCollision, "Несовпадение зеркала -- коллизия на линии");
        }
    } catch (...) {
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kTurnMicros);
        }
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kTurnMicros);
    }
}

std::string TCenstarConnection::ReceiveText(int address, std::int32_t firstTimeoutMs)
{
    std::uint8_t bytes[kMaxAnswer];
    int count = 0;
    // Byte by byte: the answer ends with a silence of one byte gap. A line
    // that never falls silent is cut at the longest answer.
    while (count < kMaxAnswer) {
        if (port_->Read(bytes + count, 1, count == 0 ? firstTimeoutMs : ByteGapMs) <= 0) break;
        ++count;
    }
    std::string text;
    switch (DecodeMessage(bytes, count, address, text)) {
    case TDecodeResult::Ok: break;
    case TDecodeResult::NoAnswer: Fail(core::kDrvErrNoAnswer, "Нет ответа от устройства");
    case TDecodeResult::NoStx: ++RejectedAnswers; Fail(core::kDrvErrBadData, "Нет STX");
    case TDecodeResult::Short:
    case TDecodeResult::BadCheck: ++RejectedAnswers; Fail(core::kDrvErrCrc, "Ошибка CRC в принятых данных");
    case TDecodeResult::ForeignAddress: ++RejectedAnswers; Fail(core::kDrvErrBadData, "Ответ другого устройства");
    }
    Log(core::kLogLevelFullLog, rtl::Format("%d: << %s", {Address, text}));
    return text;
}

TCenstarAnswer TCenstarConnection::Exchange(const std::string& text, std::int32_t firstTimeoutMs)
{
    if (firstTimeoutMs < 0) firstTimeoutMs = AnswerTimeoutMs;
    SendText(text, Address);
    const std::string answer = ReceiveText(Address, firstTimeoutMs);
    TCenstarAnswer a;
    if (!ParseAnswer(answer, a)) {
        ++RejectedAnswers;
        Fail(core::kDrvErrBadData, "Неправильный ответ: " + answer);
    }
    Apply(a);
    return a;
}

void TCenstarConnection::Apply(const TCenstarAnswer& a)
{
    switch (a.type) {
    case 'S':
        State = a.state;
        LiftedNozzle = a.nozzle;
        break;
    case 'L':
    case 'T':
        State = a.state;
        LiftedNozzle = a.nozzle;
        Volume = a.volumeMl;
        break;
    case 'C':
        if (a.nozzle >= 1 && a.nozzle <= kCounters) {
            Totalisers[static_cast<size_t>(a.nozzle - 1)] = a.totaliserMl;
            TotaliserValid[static_cast<size_t>(a.nozzle - 1)] = true;
        }
        break;
    case 'W':
    case 'Z': Number = a.number; break;
    default: break;
    }
    if (a.type != 'D') LastAnswerType = a.type;
}

void TCenstarConnection::Poll(TCenstarPumpController& c)
{
    try {
        AcquireChannel();
    } catch (const std::exception&) {
        // A multiplexer that does not switch is a failed poll as well.
        if (++ErrorCount == kForgetAtErrors) Forget();
        throw;
    }
    try {
        Exchange(Delivering(State) ? "L" : "S", AnswerTimeoutMs);
        ErrorCount = 0;
        c.Act();
    } catch (const std::exception&) {
        if (++ErrorCount == kForgetAtErrors) Forget();
        ReleaseChannel();
        throw;
    }
    ReleaseChannel();
}

std::int64_t TCenstarConnection::ReadTotaliser(TCenstarPumpController& c, int nozzle)
{
    if (nozzle < 1 || nozzle > kCounters) return -1;
    const auto i = static_cast<size_t>(nozzle - 1);
    if (!TotaliserValid[i] && (State == '1' || State == '2' || State == '8' || State == '9')) {
        try {
            AcquireChannel();
            try {
                Exchange("C" + std::to_string(nozzle), AnswerTimeoutMs);
            } catch (...) {
                ReleaseChannel();
                throw;
            }
            ReleaseChannel();
        } catch (const std::exception& e) {
            Log(core::kLogLevelLog, rtl::Format("%d/%d: ошибка при получении счетчика: %s", {Address, c.Nozzle(), std::string(e.what())}));
        }
    }
    return TotaliserValid[i] ? Totalisers[i] : -1;
}

// ---- Driver ----

TCenstarPumpDriver::TCenstarPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    direct_ = HasParam("dir") || HasParam("direct");
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    com->SetBaudRate(9600);
    com->SetParity(core::kParityNone);
    com->SetDataBits(8);
    com->SetStopBits(core::kStopBitsOne);
    try {
        com->SetReadTotalTimeout(kReadTimeoutMs);
    } catch (const core::EDriverError& e) {
        // Every read passes its own time-out as well.
        Log(core::kLogLevelLog, e.what());
    }
    com->SetHasMirror(direct_ && !HasParam("nm"));
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
}

TCenstarPumpDriver::~TCenstarPumpDriver() = default;

const PumpDriverClass& TCenstarPumpDriver::Class() const
{
    return kCenstarPumpDriverClass;
}

void TCenstarPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TCenstarConnection* TCenstarPumpDriver::Connection(int address)
{
    const auto it = connections_.find(address);
    return it == connections_.end() ? nullptr : it->second.get();
}

TPumpControllerLocal* TCenstarPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // Addresses travel as two digits: another is refused here, not at
    // every poll.
    if (desc.address < 1 || desc.address > 99)
        core::Raise(core::EDriverError(rtl::Format("Адрес вне допустимых пределов: %d", {desc.address}), core::kDrvErrBadData));
    auto& slot = connections_[desc.address];
    if (!slot) slot = std::make_unique<TCenstarConnection>(desc.address, Port(), direct_);
    if (slot->Port() != Port()) slot->SetPort(Port());
    auto controller = std::make_unique<TCenstarPumpController>(this, slot.get());
    controller->Init(desc);
    controller->Capabilities = kCapabilities;
    controller->NoCounters = HasParam("nc");
    if (controller->NoCounters) controller->Capabilities &= ~kCapTotaliserReadable;
    return AddController(std::move(controller));
}

// ---- Controller ----

TCenstarPumpController::TCenstarPumpController(TCenstarPumpDriver* driver, TCenstarConnection* connection)
    : TPumpControllerLocal(driver), driver_(driver), connection_(connection)
{
}

void TCenstarPumpController::PollDevice()
{
    try {
        connection_->Poll(*this);
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, e.what());
        const int errors = connection_->ErrorCount;
        if (errors == kReopenAtErrors) {
            if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) {
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    Log(core::kLogLevelLog, std::string("reopen: ") + r.what());
                }
            }
        }
        if (errors > kLinkLostAboveErrors) LinkLost();
    }
}

void TCenstarPumpController::Stop()
{
    Log(core::kLogLevelLog, "stopping");
    connection_->Exchange("B", -1);
}

void TCenstarPumpController::CheckOverflow()
{
    TCenstarConnection& conn = *connection_;
    const auto volume = static_cast<std::int32_t>(conn.Volume);
    if (State == psOverflow) {
        Dispensed = Dose;
        OverflowVolume = volume - Dose;
    }
    if (!Limited || Dispensed <= Dose + kDoseSlackMl) return;
    if (conn.State == '6') {
        NozzlePosition = nsMustDown;
        Stop();
    }
    Dispensed = Dose;
    OverflowVolume = volume - Dose;
    if (State != psOverflow) SetState(psPendingOverflow);
}

void TCenstarPumpController::Act()
{
    TCenstarConnection& conn = *connection_;
    const char st = conn.State;
    if (State == psLinkLoss) LinkRestored();
    Log(core::kLogLevelLog, rtl::Format("%d/%d: %s", {Address(), Nozzle(), std::string(1, st ? st : '-')}));
    const auto volume = static_cast<std::int32_t>(conn.Volume);
    switch (st) {
    case '3':
    case '4':
        if (State == psStarting || State == psResuming) {
            NozzlePosition = st == '4' ? nsUp : nsDown;
        } else {
            if (st == '4' && State != psPausing) NozzlePosition = nsMustDown;
            Stop();
        }
        break;
    case '5':
    case '7':
        if (State == psResetting || State == psStopping) {
            NozzlePosition = nsMustDown;
            Stop();
        } else if (State == psOutput || State == psPausing) {
            SetState(psPaused);
            NozzlePosition = nsUp;
        } else if (State == psResuming) {
            NozzlePosition = nsUp;
            Log(core::kLogLevelLog, "resuming");
            conn.Exchange("G", -1);
        } else if (State != psPaused) {
            Stop();
        }
        break;
    case '6':
        if (State == psStarting || State == psResuming) SetState(psOutput);
        Dispensed = volume;
        if (State == psOutput) CheckOverflow();
        else Stop();
        break;
    case '8':
    case '9': {
        NozzlePosition = st == '8' ? nsMustDown : nsDown;
        switch (State) {
        case psOutput: case psStopping: case psStopped: case psPaused: case psPausing: case psPendingOverflow: case psOverflow:
            if (st == '8') {
                Dispensed = volume;
                CheckOverflow();
                if (State == psOutput) SubState = 3;
            } else if (!(State == psStopped && conn.TransactionRead)) {
                Log(core::kLogLevelLog, "query tran data");
                const TCenstarAnswer t = conn.Exchange("T", -1);
                Log(core::kLogLevelLog, rtl::Format("tran data: %d ml", {conn.Volume}));
                // Without the transaction's data it stays open on the
                // device until the next poll reads them.
                if (t.type != 'T') return;
                conn.TransactionRead = true;
                const auto finalVolume = static_cast<std::int32_t>(conn.Volume);
                if (State != psPendingOverflow && State != psOverflow) {
                    Dispensed = finalVolume;
                    SetState(Limited && Dispensed + kDoseSlackMl < Dose ? psStopped : psOutputComplete);
                    CheckOverflow();
                } else {
                    OverflowVolume = finalVolume - Dose;
                }
            }
            break;
        default:
            if (st == '8') {
                if (State == psStarting) SetState(psCantStart);
                else if (State == psResetting) SetState(psIdle);
            }
            break;
        }
        if (st == '9') {
            Log(core::kLogLevelLog, "Confirming trans");
            conn.Exchange("N", conn.ConfirmTimeoutMs);
        }
        break;
    }
    case '1':
    case '2':
        if (State == psNoLink || State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
        if (State == psCantStart) SetState(psStarting);
        NozzlePosition = st == '2' && conn.LiftedNozzle == Nozzle() ? nsUp : nsDown;
        if (State == psStarting) {
            std::string text;
            try {
                const std::int64_t price = core::ucy::CurrencyToUnits(Shared()->Price);
                if (!Limited) text = StartText(false, Nozzle(), kMaxDoseMl / 10, price);
                else if (ByMoney) text = StartText(true, Nozzle(), core::ucy::CurrencyToUnits(DoseAmount), price);
                else text = StartText(false, Nozzle(), Dose / 10, price);
            } catch (const core::EDriverError& e) {
                // A dose or price the fields cannot carry is refused, not
                // sent cut.
                Log(core::kLogLevelLog, rtl::Format("%d/%d: %s", {Address(), Nozzle(), std::string(e.what())}));
                SetErrorText(e.what());
                SetState(psStoppedDueError);
                break;
            }
            Log(core::kLogLevelLog, "starting");
            conn.Exchange(text, -1);
        } else if (State == psStopping || State == psPausing) {
            SetState(psStopped);
        }
        break;
    default:
        break;
    }
}

void TCenstarPumpController::DoStart()
{
    // What the previous filling left is no answer to this one.
    connection_->Volume = 0;
    if (Nozzle() >= 1 && Nozzle() <= kCounters) connection_->TotaliserValid[static_cast<size_t>(Nozzle() - 1)] = false;
    connection_->TransactionRead = false;
    TPumpControllerLocal::DoStart();
}

void TCenstarPumpController::DoRestart()
{
    connection_->Volume = 0;
    if (Nozzle() >= 1 && Nozzle() <= kCounters) connection_->TotaliserValid[static_cast<size_t>(Nozzle() - 1)] = false;
    connection_->TransactionRead = false;
    TPumpControllerLocal::DoRestart();
}

void TCenstarPumpController::DoSetPrice()
{
    // The price travels with the start.
    auto s = Shared();
    s->Price = s->NewPrice;
    s->PriceSent = true;
}

void TCenstarPumpController::DoAcquireCounter()
{
    if (NoCounters) {
        CounterState = pcsUnavailable;
        return;
    }
    FailedCounterReads = 0;
    TPumpControllerLocal::DoAcquireCounter();
}

void TCenstarPumpController::CounterRead()
{
    if (NoCounters) {
        CounterState = pcsUnavailable;
        return;
    }
    const std::int64_t value = connection_->ReadTotaliser(*this, Nozzle());
    if (value >= 0) {
        Totaliser = value;
        CounterState = pcsReady;
    } else if (++FailedCounterReads >= kCounterAttempts) {
        CounterState = pcsUnavailable;
    }
}

std::int32_t TCenstarPumpController::GetLiftedNozzle()
{
    return connection_->State == '2' ? connection_->LiftedNozzle : 0;
}

}  // namespace pumps::censtar
