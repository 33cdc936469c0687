// The GASCOMM driver, connection and controller; see the header.
#include "devices/pumps/drivers/aspo/aspo_controller.h"

#include "core/base/money/ucy.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/line_timing.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::aspo {

namespace {

constexpr const char* kLogTag = "AS";
constexpr std::uint32_t kCapabilities = 0xA31;
constexpr std::uint32_t kCapsWithoutCounters = 0x820;
constexpr std::int32_t kReadTimeoutMs = 500;
constexpr std::int64_t kSessionGapMs = 4500;
constexpr int kAttempts = 3;
constexpr std::int32_t kRetryPauseMs = 50;
constexpr std::int64_t kRtsRiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;
constexpr int kResetAboveFailedPolls = 9;
constexpr int kReopenAtFailures = 5;
constexpr int kLinkLostAtFailures = 10;
constexpr std::int64_t kCounterWaitMs = 5000;
constexpr std::int64_t kDoseSlackMl = 10;

const char* const kUnsupportedDecimals = "Неподдерживаемое число знаков после запятой в денежной еденице";

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TAspoPumpDriver>(port, params);
}

void Log(int level, const std::string& text)
{
    if (core::WillLog(level)) core::Log(level, kLogTag, text);
}

std::uint8_t Bit(int nozzle)
{
    return nozzle >= 1 && nozzle <= kNozzles ? static_cast<std::uint8_t>(1u << (nozzle - 1)) : 0;
}

[[noreturn]] void Fail(const std::string& text)
{
    core::Raise(core::EDriverError(text, -1));
}

}  // namespace

const PumpDriverClass kAspoPumpDriverClass{"TAspoPumpDriver", &Create};

// ---- Connection ----

TAspoConnection::TAspoConnection(int address, core::TComChannel* port, int decimals)
    : Address(address), Decimals(decimals), WantedDecimalsCode(static_cast<std::uint8_t>(aspo::DecimalsCode(decimals))), port_(port)
{
    ResetState();
}

void TAspoConnection::ResetState()
{
    Initialised = false;
    ResetSent = false;
    DecimalsQueryPending = false;
    DecimalsCode = 0xFF;
    PriceSent.fill(false);
    Counters.fill(-1);
    CounterWanted = 0;
    CounterRequested = 0;
    CounterFirst = TAspoMessage{0xBF, 0, 0};
    DispenserState = kNotInitialised;
    Volume = 0;
    SelectedNozzle = 0;
    LastAnswerMs = 0;
    SentEnabledMask = 0;
    Previous = TAspoMessage{};
    EmptyCount = 0;
}

void TAspoConnection::LineLost()
{
    // The reset that opens a new session would also cancel the filling the
    // line was lost in: the dispenser keeps filling, and the new session
    // starts without it and reads the filling on.
    KeepJob = KeepJob || DispenserState == kFuelling || (DispenserState == kLifted && AuthorisationSent);
    const int selected = SelectedNozzle;
    const std::int64_t volume = Volume;
    const bool authorised = AuthorisationSent;
    ResetState();
    if (!KeepJob) return;
    ResetSent = true;
    SelectedNozzle = selected;
    Volume = volume;
    AuthorisationSent = authorised;
}

int TAspoConnection::ReadBytes(std::uint8_t* buffer, int count, std::int32_t timeoutMs)
{
    int got = 0;
    while (got < count) {
        const std::int32_t n = port_->Read(buffer + got, count - got, timeoutMs);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

void TAspoConnection::Send(const std::string& bytes)
{
    LineTiming& timing = CurrentLineTiming();
    Log(core::kLogLevelFullLog, MessageLog(Address, true, bytes));
    auto* com = dynamic_cast<core::TComPort*>(port_);
    const bool echo = com != nullptr && com->GetHasMirror();
    const bool manual = com != nullptr && !port_->AutoRS485();
    if (manual) {
        com->SetRTS();
        timing.BusyWaitMicros(kRtsRiseMicros);
    }
    try {
        if (com != nullptr) com->PurgeComm();
        port_->Write(bytes.data(), kMessageSize, -1);
        if (echo) {
            std::array<std::uint8_t, kMessageSize> mirror{};
            const int got = ReadBytes(mirror.data(), kMessageSize, EchoTimeoutMs);
            if (got < kMessageSize) Fail(rtl::Format("не удалось прочитать зеркало (получено %d из 5 байт)", {got}));
            if (std::string(mirror.begin(), mirror.end()) != bytes) Fail("несовпадение зеркала (коллизия на линии)");
        } else if (manual) {
            timing.BusyWaitMicros(com->CalcTransmitTime(kMessageSize));
        }
    } catch (...) {
        if (manual) {
            com->ClrRTS();
            timing.BusyWaitMicros(kRtsDropMicros);
        }
        throw;
    }
    if (manual) {
        com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    }
}

bool TAspoConnection::Transact(const TAspoMessage& message)
{
    LineTiming& timing = CurrentLineTiming();
    if (timing.TickMs() - LastAnswerMs > kSessionGapMs) Start = kStartGS;
    for (int attempt = 1;; ++attempt) {
        try {
            Send(Encode(Start, message));
            std::array<std::uint8_t, kMessageSize> bytes{};
            const int got = ReadBytes(bytes.data(), kMessageSize, AnswerTimeoutMs);
            const std::string raw(bytes.begin(), bytes.begin() + got);
            if (got > 0) Log(core::kLogLevelFullLog, MessageLog(Address, false, raw));
            if (got == 0) Fail("нет ответа");
            TAspoMessage answer;
            if (!DecodeAnswer(bytes.data(), got, answer)) {
                ++RejectedAnswers;
                Fail("неправильный ответ");
            }
            LastAnswerMs = timing.TickMs();
            Start = kStartRS;
            return Apply(answer);
        } catch (const std::exception& e) {
            Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address, std::string(e.what())}));
            Start = kStartGS;
            if (attempt >= kAttempts) {
                LineLost();
                throw;
            }
            // Whatever is left of a bad answer must not open the next one.
            if (auto* com = dynamic_cast<core::TComPort*>(port_)) com->PurgeComm();
            timing.SleepMs(kRetryPauseMs);
        }
    }
}

bool TAspoConnection::Apply(const TAspoMessage& a)
{
    bool changed = false;
    // Any well-formed answer shows a working line, the empty one included.
    FailCount = 0;
    if (a.code == kCodeIdle) {
        ++EmptyCount;
        if (DispenserState == kLifted && EmptyCount > EmptyAnswerLimit) {
            DispenserState = kIdle;
            changed = true;
        }
        return changed;
    }
    if (a.code == kCodeLifted) {
        DispenserState = kLifted;
        EmptyCount = 0;
        changed = true;
    } else if (a.code == kCodeQuery && a.b2 == kDecimalsSelector) {
        DecimalsCode = a.b3;
        DecimalsQueryPending = false;
    } else if (a.code == kCodeVolumeFirst || a.code == kCodeMoneyFirst) {
        // kept below as the previous answer
    } else if (IsVolumeSecond(a.code)) {
        // A second part without its first is no report.
        if (Previous.code == kCodeVolumeFirst) {
            Volume = ReportedVolume(Previous, a);
            DispenserState = kFuelling;
            changed = true;
        }
    } else if (IsMoneySecond(a.code)) {
        if (Previous.code == kCodeMoneyFirst) {
            const std::int64_t amount = ReportedAmount(Previous, a);
            const int n = SelectedNozzle;
            const std::int64_t price = n >= 1 && n <= kNozzles ? core::ucy::CurrencyToUnits(Prices[n - 1]) : 0;
            Volume = VolumeOfAmount(amount, price);
            Log(core::kLogLevelLog, rtl::Format("%d: заправка завершена, сумма: %s, доза: %d",
                                                {Address, rtl::FormatFloat("0.00", core::ucy::UnitsToCurrency(amount).ToDouble()), Volume}));
            DispenserState = kFinished;
            KeepJob = false;
            changed = true;
        }
    } else if (CounterFirstNozzle(a.code) != 0) {
        CounterFirst = a;
    } else if (const int n = CounterSecondNozzle(a.code); n != 0) {
        if (CounterFirst.code == a.code - 1) {
            Counters[n - 1] = ReportedCounter(CounterFirst, a);
            CounterWanted &= static_cast<std::uint8_t>(~Bit(n));
        }
        // Without its first part the request goes again.
        CounterRequested &= static_cast<std::uint8_t>(~Bit(n));
        CounterFirst = TAspoMessage{0xBF, 0, 0};
    } else if (a.code == kCodeSelected) {
        SelectedNozzle = aspo::SelectedNozzle(a);
        Log(core::kLogLevelLog, rtl::Format("%d: выбран пистолет %d", {Address, SelectedNozzle}));
    } else {
        Log(core::kLogLevelLog, rtl::Format("UNKNOWN MSN: %.2x", {static_cast<int>(a.code)}));
    }
    Previous = a;
    return changed;
}

void TAspoConnection::Poll(TAspoPumpController& c)
{
    try {
        bool changed = false;
        if (!Initialised) {
            if (!ResetSent) {
                changed |= Transact(ResetMessage());
                ResetSent = true;
                AuthorisationSent = false;
            }
            // Pending from the moment it goes: the answer to this very
            // message may already carry the code.
            if (DecimalsCode == 0xFF) {
                const bool pending = DecimalsQueryPending;
                DecimalsQueryPending = true;
                changed |= Transact(pending ? IdleMessage() : DecimalsQuery());
            } else if (DecimalsCode != WantedDecimalsCode) {
                const bool pending = DecimalsQueryPending;
                DecimalsQueryPending = true;
                changed |= Transact(pending ? IdleMessage() : DecimalsSet(WantedDecimalsCode));
            } else {
                Initialised = true;
            }
            if (Initialised && DispenserState == kNotInitialised) DispenserState = kIdle;
            if (!Initialised) return;
        }
        bool due = false;
        for (int n = 1; n <= kNozzles; ++n) {
            if (Prices[n - 1].Raw() == 0 || PriceSent[n - 1]) continue;
            const std::int64_t hundredths = core::ucy::CurrencyToUnits(Prices[n - 1]) * PriceScale(Decimals);
            PriceSent[n - 1] = true;
            due = true;
            changed |= Transact(PriceMessage(n, hundredths));
        }
        if (!due) {
            if (EnabledMask != SentEnabledMask) {
                SentEnabledMask = EnabledMask;
                changed |= Transact(EnabledNozzles(EnabledMask));
            } else if (const std::uint8_t ask = CounterWanted & ~CounterRequested; ask != 0) {
                for (int n = 1; n <= kNozzles; ++n) {
                    if (!(ask & Bit(n))) continue;
                    CounterRequested |= Bit(n);
                    changed |= Transact(CounterRequest(n));
                }
            } else {
                changed |= Transact(IdleMessage());
            }
        }
        StartFilling(c, changed);
        // Only the nozzle that fills may cancel it: an idle neighbour on the
        // same dispenser must not.
        if (DispenserState == kFuelling && SelectedNozzle == c.Nozzle() && c.State != psOutput && c.State != psStarting) {
            Log(core::kLogLevelLog, rtl::Format("%d: отмена авторизации", {Address}));
            Transact(ResetMessage());
        }
    } catch (const std::exception&) {
        if (++FailCount > kResetAboveFailedPolls && DispenserState != kNotInitialised) LineLost();
        throw;
    }
}

void TAspoConnection::StartFilling(TAspoPumpController& c, bool changed)
{
    if (DispenserState != kLifted || !changed || SelectedNozzle != c.Nozzle() || c.State != psStarting || AuthorisationSent) return;
    TAspoPair preset{};
    bool both = true;
    try {
        if (!c.Limited) {
            Log(core::kLogLevelLog, rtl::Format("%d: запуск без лимита", {Address}));
            preset[1] = UnlimitedPreset();
            both = false;
        } else if (c.ByMoney) {
            Log(core::kLogLevelLog, rtl::Format("%d: запуск на сумму %s", {Address, rtl::FormatFloat("0.00", c.DoseAmount.ToDouble())}));
            preset = MoneyPreset(core::ucy::CurrencyToUnits(c.DoseAmount));
            both = Decimals < 3;
        } else {
            Log(core::kLogLevelLog, rtl::Format("%d: запуск на %d", {Address, c.Dose}));
            preset = VolumePreset(c.Dose);
        }
    } catch (const core::EDriverError& e) {
        // A dose the fields cannot carry is refused, not sent cut.
        c.RefuseStart(e.what());
        return;
    }
    if (both) {
        Transact(preset[0]);
        if (SelectedNozzle != c.Nozzle()) return;
    }
    Transact(preset[1]);
    if (DispenserState == kLifted && SelectedNozzle == c.Nozzle()) {
        Log(core::kLogLevelLog, rtl::Format("%d: авторизация", {Address}));
        Transact(AuthoriseMessage());
        AuthorisationSent = true;
    }
}

void TAspoConnection::SetNozzlePrice(int nozzle, rtl::Currency price)
{
    if (nozzle < 1 || nozzle > kNozzles) return;
    Prices[nozzle - 1] = price;
    PriceSent[nozzle - 1] = false;
}

void TAspoConnection::EnableNozzle(int nozzle)
{
    EnabledMask |= Bit(nozzle);
}

void TAspoConnection::DisableNozzle(int nozzle)
{
    EnabledMask &= static_cast<std::uint8_t>(~Bit(nozzle));
}

void TAspoConnection::ClearJob(int nozzle)
{
    Volume = 0;
    AuthorisationSent = false;
    KeepJob = false;
    InvalidateCounter(nozzle);
}

void TAspoConnection::InvalidateCounter(int nozzle)
{
    if (nozzle < 1 || nozzle > kNozzles) return;
    Counters[nozzle - 1] = -1;
    CounterWanted &= static_cast<std::uint8_t>(~Bit(nozzle));
    CounterRequested &= static_cast<std::uint8_t>(~Bit(nozzle));
}

bool TAspoConnection::GetCounter(int nozzle, std::int64_t& ml)
{
    if (nozzle < 1 || nozzle > kNozzles) return false;
    if (Counters[nozzle - 1] >= 0) {
        ml = Counters[nozzle - 1];
        return true;
    }
    CounterWanted |= Bit(nozzle);
    return false;
}

void TAspoConnection::SetCounter(int nozzle, std::int64_t ml)
{
    const TAspoPair pair = CounterSet(nozzle, ml / 1000);
    InvalidateCounter(nozzle);
    Transact(pair[0]);
    Transact(pair[1]);
}

// ---- Driver ----

TAspoPumpDriver::TAspoPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    decimals_ = core::ucy::CurrencyDecimals();
    if (aspo::DecimalsCode(decimals_) < 0) {
        refusal_ = kUnsupportedDecimals;
        core::Log(core::kLogLevelDefault, kLogTag, refusal_);
    }
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return;
    try {
        com->SetReadTotalTimeout(kReadTimeoutMs);
    } catch (const core::EDriverError& e) {
        // Every read passes its own time-out as well.
        Log(core::kLogLevelLog, e.what());
    }
    com->SetBaudRate(2400);
    com->SetParity(core::kParityEven);
    com->SetStopBits(core::kStopBitsOne);
    com->SetDataBits(8);
    com->SetHasMirror(!HasParam("nm"));
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
}

TAspoPumpDriver::~TAspoPumpDriver() = default;

const PumpDriverClass& TAspoPumpDriver::Class() const
{
    return kAspoPumpDriverClass;
}

void TAspoPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TAspoConnection& TAspoPumpDriver::ConnectionFor(int address)
{
    if (!connection_) connection_ = std::make_unique<TAspoConnection>(address, Port(), decimals_);
    connection_->SetPort(Port());
    return *connection_;
}

TPumpControllerLocal* TAspoPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TAspoPumpController>(this);
    controller->InitAspo(desc);
    return AddController(std::move(controller));
}

// ---- Controller ----

TAspoPumpController::TAspoPumpController(TAspoPumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver)
{
}

void TAspoPumpController::InitAspo(const PumpControllerDesc& desc)
{
    Init(desc);
    Capabilities = kCapabilities;
    if (driver_->HasParam("nc")) Capabilities &= ~kCapsWithoutCounters;
    connection_ = &driver_->ConnectionFor(desc.address);
    connection_->SetNozzlePrice(Nozzle(), desc.price);
    connection_->EnableNozzle(Nozzle());
    connection_->EmptyAnswerLimit = driver_->GetIntParam("mi", 5);
}

void TAspoPumpController::RefuseStart(const std::string& why)
{
    Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), why}));
    SetErrorText(why);
    SetState(psStoppedDueError);
}

void TAspoPumpController::PollDevice()
{
    if (!driver_->Refusal().empty()) {
        // The dispenser would take the prices in the wrong unit: the line
        // stays untouched and the nozzle shows why.
        SetErrorText(driver_->Refusal());
        if (State != psError) SetState(psError);
        return;
    }
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        Cycle();
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
        const int failures = connection_->FailCount;
        if (failures == kReopenAtFailures) {
            if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                try {
                    com->Reopen();
                } catch (const std::exception& r) {
                    Log(core::kLogLevelLog, std::string("reopen: ") + r.what());
                }
            }
        }
        if (failures >= kLinkLostAtFailures) LinkLost();
    }
    port->ReleaseAccess();
}

void TAspoPumpController::Cycle()
{
    TAspoConnection& conn = *connection_;
    {
        bool priceSent;
        Currency newPrice;
        {
            auto s = Shared();
            priceSent = s->PriceSent;
            newPrice = s->NewPrice;
        }
        // Every price the station sets goes to the dispenser, not only the
        // first one.
        if (!priceSent) {
            const std::int64_t hundredths = core::ucy::CurrencyToUnits(newPrice) * PriceScale(conn.Decimals);
            if (hundredths < 0 || hundredths > kMaxPriceHundredths) {
                // Cut to five digits it would be another price: the
                // dispenser keeps the one it has.
                const std::string why = rtl::Format("Цена вне допустимых пределов: %d", {hundredths});
                Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), why}));
                SetErrorText(why);
                auto s = Shared();
                s->NewPrice = s->Price;
                s->PriceSent = true;
            } else {
                conn.SetNozzlePrice(Nozzle(), newPrice);
                auto s = Shared();
                s->Price = newPrice;
                s->PriceSent = true;
            }
        }
    }
    conn.Poll(*this);
    if (!conn.IsReady()) return;
    LinkRestored();
    if (State == psResetting || State == psNoLink) SetState(ProductInput ? psInputProduct : psIdle);
    const bool mine = conn.SelectedNozzle == Nozzle();
    if (conn.DispenserState == TAspoConnection::kLifted && mine) NozzlePosition = nsUp;
    else if (conn.DispenserState != TAspoConnection::kFuelling) NozzlePosition = nsDown;

    if (State == psStarting && conn.DispenserState == TAspoConnection::kFuelling && mine) SetState(psOutput);
    if (State == psStopping) Dispensed = static_cast<std::int32_t>(conn.Volume);
    if (State == psStopping && conn.DispenserState != TAspoConnection::kFuelling) SetState(psStopped);
    if (State == psOutput || State == psStopping) {
        Dispensed = static_cast<std::int32_t>(conn.Volume);
        if (Limited && Dose < Dispensed - kDoseSlackMl) {
            OverflowVolume = Dispensed - Dose;
            Dispensed = Dose;
            if (State != psOverflow) SetState(psPendingOverflow);
            if (conn.DispenserState == TAspoConnection::kFuelling) conn.Poll(*this);
        } else if (conn.DispenserState == TAspoConnection::kFinished) {
            SetState(Limited && Dispensed + kDoseSlackMl < Dose ? psStopped : psOutputComplete);
        }
    }
    if (State == psPendingOverflow || State == psOverflow) OverflowVolume = static_cast<std::int32_t>(conn.Volume) - Dose;
}

void TAspoPumpController::DoStart()
{
    connection_->ClearJob(Nozzle());
    TPumpControllerLocal::DoStart();
}

void TAspoPumpController::DoRestart()
{
    connection_->ClearJob(Nozzle());
    TPumpControllerLocal::DoRestart();
}

void TAspoPumpController::DoReset()
{
    if (State == psDisabled) connection_->EnableNozzle(Nozzle());
    TPumpControllerLocal::DoReset();
}

void TAspoPumpController::DoDisable()
{
    connection_->DisableNozzle(Nozzle());
    TPumpControllerLocal::DoDisable();
}

void TAspoPumpController::DoAcquireCounter()
{
    if (!(Capabilities & kCapTotaliserReadable)) {
        CounterState = pcsUnavailable;
        return;
    }
    std::int64_t ml = 0;
    if (connection_->GetCounter(Nozzle(), ml)) {
        Totaliser = ml;
        CounterState = pcsReady;
        return;
    }
    counterAskedMs_ = CurrentLineTiming().TickMs();
    CounterState = pcsAcquiring;
}

void TAspoPumpController::CounterRead()
{
    std::int64_t ml = 0;
    if (connection_->GetCounter(Nozzle(), ml)) {
        Totaliser = ml;
        CounterState = pcsReady;
    } else if (CurrentLineTiming().TickMs() - counterAskedMs_ > kCounterWaitMs) {
        CounterState = pcsUnavailable;
    }
}

void TAspoPumpController::DoSetCounter()
{
    CounterState = pcsUninitialized;
    const std::int64_t value = Shared()->CounterValue.Count();
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        connection_->SetCounter(Nozzle(), value);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelDefault, kLogTag, rtl::Format("%d: ошибка при установке счетчика: %s", {Address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

std::int32_t TAspoPumpController::GetLiftedNozzle()
{
    return connection_ != nullptr && connection_->DispenserState == TAspoConnection::kLifted ? connection_->SelectedNozzle : 0;
}

}  // namespace pumps::aspo
