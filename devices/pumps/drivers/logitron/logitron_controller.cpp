// The Logitron driver and the classic controller; see the header.
#include "devices/pumps/drivers/logitron/logitron_controller.h"
#include "devices/pumps/drivers/logitron/puma_controller.h"

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/system/crash_trace.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_turn.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"

namespace pumps::logitron {

namespace {

constexpr const char* kLogTag = "LGT";
// More failed exchanges in a row than this lose the link; the port is
// reopened once the count reaches it plus one.
constexpr int kLinkLostAbove = 4;
constexpr std::int32_t kMarginMl = 10;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TLogitronPumpDriver>(port, params);
}

}  // namespace

const PumpDriverClass kLogitronPumpDriverClass{"TLogitronPumpDriver", &Create};

void CheckLogitronNozzle(int nozzle)
{
    // The type record names the products of nozzles 1..4 only: another
    // nozzle would start with no product at all.
    if (nozzle < 1 || nozzle > 4)
        core::Raise(core::EDriverError(
            rtl::Format("Номер пистолета %d недопустим для ТРК Logitron: допустимы номера от 1 до 4", {nozzle}), kLgtErrBadData));
}

// ---- Driver ----

TLogitronPumpDriver::TLogitronPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    if (auto* com = dynamic_cast<core::TComPort*>(port)) com->SetOwnerDriver(this);
}

const PumpDriverClass& TLogitronPumpDriver::Class() const
{
    return kLogitronPumpDriverClass;
}

void TLogitronPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;
    com->SetBaudRate(4800);
    com->SetDataBits(7);
    com->SetParity(core::kParityOdd);
    com->SetStopBits(core::kStopBitsOne);
    serial::SetComPortParamsStr(*com, GetParamsText(), com->GetHasMirror());
    com->Open(portNumber);
}

TPumpControllerLocal* TLogitronPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    CheckLogitronNozzle(desc.nozzle);
    if (HasParam("new")) {
        auto controller = std::make_unique<TPumaPumpController>(this);
        controller->Capabilities = kLgtCapabilities;
        controller->Init(desc);
        controller->ReadParams(GetParamsText());
        controller->Connect();
        return AddController(std::move(controller));
    }
    auto controller = std::make_unique<TLogitronPumpController>(this);
    controller->Capabilities = kLgtCapabilities;
    controller->Init(desc);
    controller->ReadParams(GetParamsText());
    controller->Connect();
    return AddController(std::move(controller));
}

// ---- Controller ----

// ---- What both controllers do ----

template <class TConnection>
void TLgtController<TConnection>::Log(const std::string& text)
{
    core::Log(core::kLogLevelLog, kLogTag, prefix_ + text);
}

template <class TConnection>
void TLgtController<TConnection>::ReadSwitches(const std::string& text)
{
    serial::TParametersString p(text);
    trackManual = p.GetParam("sdm", "1") != "0";
    closeWithoutConfirmation = p.HasParam("rao");
}

template <class TConnection>
void TLgtController<TConnection>::SendStart()
{
    TConnection& c = *connection_;
    std::int64_t dose = 0;
    std::int64_t amount = 0;
    const std::string order = LgtStartOrderFor(*this, Shared()->Price, c.productCodes[static_cast<size_t>(Nozzle() - 1)], dose, amount);
    c.Start(order, dose, amount);
}

template <class TConnection>
bool TLgtController<TConnection>::HandlePollError(const std::exception& e, bool driverError)
{
    Log(lead_ + e.what());
    if (!driverError) return false;
    TConnection& c = *connection_;
    if (c.failedExchanges == kLinkLostAbove + 1) {
        if (const std::optional<std::string> why = ReopenPort(GetPort())) Log(lead_ + "reopen: " + *why);
    }
    if (c.failedExchanges <= kLinkLostAbove) return false;
    LinkLost();
    return true;
}

template <class TConnection>
void TLgtController<TConnection>::CounterRead()
{
    if (connection_ == nullptr) {
        CounterState = pcsUnavailable;
        return;
    }
    connection_->logPrefix = prefix_;
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        std::int64_t counter = 0;
        if (connection_->GetTotals(counter)) {
            Totaliser = counter;
            CounterState = pcsReady;
        }
    } catch (const std::exception& e) {
        Log(std::string("CheckCounterDelivery error: ") + e.what());
        CounterState = pcsUnavailable;
    }
    port->ReleaseAccess();
}

template class TLgtController<TLogitronPumpConnection>;
template class TLgtController<TPumaPumpConnection>;

// ---- The classic controller ----

TLogitronPumpController::TLogitronPumpController(TPumpDriver* driver) : TLgtController(driver, "") {}

TLogitronPumpController::~TLogitronPumpController()
{
    ReleaseLogitronConnection(this, connection_);
}

void TLogitronPumpController::ReadParams(const std::string& text)
{
    prefix_ = rtl::Format("%d-%d(%d): ", {FuelingPoint(), Nozzle(), Address()});
    params_ = text;
    ReadSwitches(text);
}

void TLogitronPumpController::Connect()
{
    connection_ = AcquireLogitronConnection(this, GetPort(), Address());
    serial::TParametersString p(params_);
    if (p.HasParam("rt")) connection_->answerTimeoutMs = p.GetIntParam("rt", 200);
    if (p.HasParam("rmc")) connection_->counterResetAttempt = p.GetIntParam("rmc", 3);
}

std::string LgtStartOrderFor(TPumpControllerLocal& c, Currency price, int product, std::int64_t& doseMl, std::int64_t& amount)
{
    amount = 999999;
    doseMl = 0;
    if (c.Limited && c.ByMoney) {
        // A money order carries its own amount: the volume may be unknown.
        amount = core::utils::CurrToUnits(c.DoseAmount);
        doseMl = c.Dose;
    } else if (c.Limited || c.Dose != 0) {
        amount = core::utils::CurrToUnits(Currency::FromRaw(std::int64_t(c.Dose) * price.Raw() / 1000));
        doseMl = c.Dose;
    }
    return LgtStartOrder(core::ucy::CurrencyDecimals(), amount, core::utils::CurrToUnits(price), 0, product);
}

std::string LgtStartLogLine(std::int64_t doseMl, std::int64_t amount)
{
    return rtl::Format("Start, {%.6dL, %f$} ", {doseMl, static_cast<double>(amount) / 100.0});
}

void LgtLogState(TPumpControllerLocal& c, TLgtLoggedState& logged, const std::string& prefix, const std::string& marker)
{
    try {
        if (!core::WillLog(core::kLogLevelLog)) return;
        std::string changes;
        const auto add = [&changes](const std::string& s) { changes += (changes.empty() ? "" : " ") + s; };
        if (c.State != logged.state) {
            logged.state = c.State;
            std::string s(PumpStateName(c.State));
            if (c.State == psStarting) {
                if (!c.Limited) s += "(~)";
                else if (c.ByMoney) s += rtl::Format("(%f$)", {c.DoseAmount.ToDouble()});
                else s += rtl::Format("(%fL)", {c.Dose / 1000.0});
            }
            add(s);
        }
        if (c.Dispensed != logged.dispensed) add(rtl::Format("{%d}", {logged.dispensed = c.Dispensed}));
        if (c.OverflowVolume != logged.overflow) add(rtl::Format("!%d!", {logged.overflow = c.OverflowVolume}));
        if (c.NozzlePosition != logged.nozzle)
            add(std::string(NozzleStateName(static_cast<std::uint8_t>(logged.nozzle = c.NozzlePosition))));
        const int counterState = c.CounterState;
        if (counterState != logged.counterState)
            add(std::string(PumpCounterStateName(static_cast<std::uint8_t>(logged.counterState = counterState))));
        if (c.Totaliser != logged.counter) add(rtl::Format("<%f>", {(logged.counter = c.Totaliser) / 1000.0}));
        if (!changes.empty()) core::Log(core::kLogLevelLog, kLogTag, prefix + marker + changes);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, kLogTag, prefix + "DoLogState Err: " + e.what());
    }
}

void TLogitronPumpController::DoLogState(const std::string& marker)
{
    LgtLogState(*this, logged_, prefix_, marker);
}

void TLogitronPumpController::MRecord(const std::string& record, bool setLimited)
{
    Log("< M " + record);
    if (State != psOutput) NextTransaction();
    SetState(psOutputComplete);
    NozzlePosition = nsDown;
    Dispensed = LgtEndMl(record);
    if (setLimited) Limited = closeWithoutConfirmation;
}

void TLogitronPumpController::Manual()
{
    TLogitronPumpConnection& c = *connection_;
    std::string r = c.GetCurrentRecord();
    if (!r.empty() && r[0] == 'D' && r != c.lastDelivery) {
        Log("< D " + r);
        const std::int32_t volume = LgtDeliveryMl(r);
        if (!c.lastDelivery.empty() && volume > LgtDeliveryMl(c.lastDelivery)) c.riseCount = std::min(c.riseCount + 1, 3);
        else c.riseCount = 0;
        c.lastDelivery = r;
        if (trackManual && State == psIdle && c.riseCount == 3) {
            NextTransaction();
            Limited = false;
            SetState(psOutput);
        }
        if (State == psOutput) Dispensed = volume;
    } else if (!r.empty() && r[0] == 'M') {
        MRecord(r, true);
    }
    r = c.Query("P");
    if (!r.empty() && r[0] == 'M') {
        MRecord(r, false);
    } else if (!r.empty() && r[0] == 'D' && r != c.lastDelivery) {
        Log("< D " + r);
        c.lastDelivery = r;
        if (State == psIdle) {
            NextTransaction();
            Limited = false;
            SetState(psOutput);
        }
        if (State == psOutput) Dispensed = LgtDeliveryMl(r);
    }
    if (State == psNoLink || State == psResetting) {
        SetState(ProductInput ? psInputProduct : psIdle);
        c.Command("H0");
    } else if (State == psStopping) {
        SetState(psOutputComplete);
    }
}

void TLogitronPumpController::Automatic()
{
    TLogitronPumpConnection& c = *connection_;
    std::string r = c.Query("P");
    if (startActive && (r.empty() || (r[0] != 'D' && r[0] != 'F'))) r = c.GetCurrentRecord();
    if (!r.empty() && r[0] == 'D') {
        if (r != c.lastDelivery) {
            Log("< D " + r);
            c.lastDelivery = r;
        }
        if (startActive) Dispensed = LgtDeliveryMl(r);
    } else if (!r.empty() && r[0] == 'F') {
        Log("< F " + r);
        if (State == psOutput && startActive) {
            Dispensed = LgtDeliveryMl(r);
            if (!Limited || (Dispensed > Dose - kMarginMl && Dispensed <= Dose + kMarginMl)) {
                SetState(psOutputComplete);
                startActive = false;
            } else if (Dispensed <= Dose - kMarginMl) {
                SetState(psStopped);
                startActive = false;
            } else {
                if (State != psOverflow) SetState(psPendingOverflow);
                OverflowVolume = Dispensed - Dose;
                Dispensed = Dose;
            }
            NozzlePosition = nsDown;
        }
    }
    if (State == psStarting) {
        Dispensed = 0;
        SendStart();
        startActive = true;
    }
    if (State == psOutputComplete) NozzlePosition = nsDown;
    if (State == psStopping && startActive) {
        // Not delivering yet: the authorisation the dispenser holds goes
        // too, or a later lift would deliver on a closed order.
        c.Stop();
        Dispensed = 0;
        SetState(psStopped);
        startActive = false;
    }
    if (State == psNoLink || State == psResetting || State == psLinkLoss) {
        SetState(ProductInput ? psInputProduct : psIdle);
        c.Command("H0");
    }
}

void TLogitronPumpController::PollDevice()
{
    if (State == psInactive || State == psDisabled || connection_ == nullptr) return;
    TLogitronPumpConnection& c = *connection_;
    c.logPrefix = prefix_;
    DoLogState("< ");
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        if (c.version.empty()) {
            c.version = c.Query("v");
            Log("ProgramVersion:" + c.version);
        }
        const std::string status = c.Query("S1");
        LinkRestored();
        if (status != c.lastStatus) {
            Log("< S " + status);
            c.lastStatus = status;
        }
        if (!status.empty() && status[0] == 'S') {
            const TLgtStatus s = LgtStatus(status);
            if (s.mode == 'G' && c.mode != 0) {
                c.mode = 0;
                Log("> MM");
            } else if (s.mode == 'F' && c.mode != 1) {
                c.mode = 1;
                Log("> AM");
            }
            c.awaitingStatus = false;
            if ((s.flags & kDeliveryRunning) && c.mode == 1) {
                if (State == psStopping && startActive) {
                    c.Stop();
                    SetState(Limited ? psStopped : psOutputComplete);
                    startActive = false;
                } else if (State != psPendingOverflow && State != psOverflow) {
                    // An overflow stays reported until the station takes it.
                    SetState(psOutput);
                }
            }
            NozzlePosition = (s.flags & kNozzleLifted) ? nsUp : nsDown;
        }
        if (c.typeQueryPending) {
            c.Command("H0");
            c.GetPumpType();
        }
        if (!c.awaitingStatus) {
            if (c.mode == 0) Manual();
            else Automatic();
        }
    } catch (const core::EDriverError& e) {
        HandlePollError(e, true);
    } catch (const std::exception& e) {
        HandlePollError(e, false);
    }
    port->ReleaseAccess();
    DoLogState("> ");
}

}  // namespace pumps::logitron
