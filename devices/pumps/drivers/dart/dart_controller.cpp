// The DART drivers and controller; see the header for the cycle.
#include "devices/pumps/drivers/dart/dart_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/dart/dart_meksan.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/port_address_key.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::dart {

namespace {

// Already contains the 0x20 bit of kCapTotalsAfterFilling, so totals after a filling are on unless
// the "nc" parameter clears it.
constexpr std::uint32_t kBaseCapabilities = 0x231;
constexpr std::uint32_t kCapTotalsAfterFilling = 0x20;
constexpr std::uint32_t kCapCustomerStart = 0x400;
constexpr std::uint32_t kCapPause = 0x0C;
constexpr std::uint32_t kCapSecondMoneyDose = 0x2000;
// One step of the 10 ml volume reading. For a dose of 20000, 19990 counts as complete and 19980 as
// stopped early; 20010 is still within the dose and 20020 is an overflow.
constexpr std::int32_t kDoseSlack = 10;
// Below kForgetAfterErrors, so the port is reopened before the link is given up.
constexpr int kReopenAtErrors = 5;
constexpr std::int32_t kIdleSleepMs = 50;
constexpr std::int32_t kPauseSettleMs = 200;
constexpr std::int64_t kTotalsSpacingMs = 300;
constexpr std::int32_t kReadTimeoutMs = 50;

std::unique_ptr<TPumpDriver> CreateWayne(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TWayneDresserPumpDriver>(port, params);
}

std::unique_ptr<TPumpDriver> CreateEuropump(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TEuropumpPumpDriver>(port, params);
}

// The states in which an alarm interrupts a transaction and leads to psStoppedDueError; the
// overflow states are not among them and are handled apart in Cycle().
bool IsBusy(std::uint8_t s)
{
    switch (s) {
    case psStarting: case psCantStart: case psOutput: case psPausing: case psPaused: case psResuming:
    case psStopping: case psStopped: case psOutputComplete:
        return true;
    default:
        return false;
    }
}

// A real number with "," or "." before the decimals, wholly consumed.
bool ParseReal(const std::string& text, double& value)
{
    std::string t = text;
    for (char& c : t) {
        if (c == ',') c = '.';
    }
    // "1,5" gives 1.5, while an empty text, "1.5x", "inf" and "nan" are refused. The value may
    // have been written even when the result is false.
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end != nullptr && *end == '\0' && std::isfinite(value);
}

std::int64_t MillisSince(std::int64_t stamp)
{
    return CurrentLineTiming().TickMs() - stamp;
}

}  // namespace

const PumpDriverClass kWayneDresserPumpDriverClass{"TWayneDresserPumpDriver", &CreateWayne};
const PumpDriverClass kEuropumpPumpDriverClass{"TEuropumpPumpDriver", &CreateEuropump};

// ---- Drivers ----

TWayneDresserPumpDriver::TWayneDresserPumpDriver(core::TComChannel* port, const std::string& params)
    : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    // The settings below apply to a serial port only; any other channel is used as it was given.
    if (com == nullptr) return;
    com->SetReadTotalTimeout(kReadTimeoutMs);
    const std::string baudText = GetParam("baud", "9600");
    char* end = nullptr;
    const long baud = std::strtol(baudText.c_str(), &end, 10);
    // The whole text must be a positive number: "19200x", "0" and an empty value are logged and
    // replaced by 9600.
    if (baudText.empty() || *end != '\0' || baud <= 0) {
        core::Logf(core::kLogLevelLog, "WD", "invalid baud rate specified: %s, 9600 assumed", {baudText});
        com->SetBaudRate(9600);
    } else {
        com->SetBaudRate(static_cast<std::int32_t>(baud));
    }
    com->SetParity(core::kParityOdd);
    com->SetStopBits(0);
    com->SetDataBits(8);
    com->SetHasMirror(!HasParam("nm"));
    // Runs after the settings above, so whatever it sets takes effect over them.
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
}

TWayneDresserPumpDriver::~TWayneDresserPumpDriver()
{
    // Only this driver's connections go: another driver's controllers may
    // still poll theirs on the same registry.
    for (const auto& c : Controllers()) {
        // Must come before FreeIdleConnections(), which keeps connections that still have
        // controllers. The controllers' own destructors then find Connection null and do nothing.
        if (auto* wd = dynamic_cast<TWayneDresserPumpController*>(c.get())) wd->LeaveConnection();
    }
    FreeIdleConnections(false, Port());
}

const PumpDriverClass& TWayneDresserPumpDriver::Class() const
{
    return kWayneDresserPumpDriverClass;
}

const PumpDriverClass& TEuropumpPumpDriver::Class() const
{
    return kEuropumpPumpDriverClass;
}

void TWayneDresserPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com != nullptr) com->Open(portNumber);
}

TPumpControllerLocal* TWayneDresserPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    std::unique_ptr<TWayneDresserPumpController> controller;
    if (HasParam("meks")) controller = std::make_unique<TMeksanPumpController>(this);
    else controller = std::make_unique<TWayneDresserPumpController>(this);
    // Init() raises on bad numbers. The controller is still owned here, so it is destroyed and its
    // destructor detaches it, and the driver never holds a half-initialised one.
    controller->Init(desc);
    return AddController(std::move(controller));
}

// ---- Controller ----

TWayneDresserPumpController::TWayneDresserPumpController(TWayneDresserPumpDriver* driver, bool meksan)
    : TPumpControllerLocal(driver), Meksan(meksan), driver_(driver)
{
}

TWayneDresserPumpController::~TWayneDresserPumpController()
{
    LeaveConnection();
}

// Can be called repeatedly. The connection itself stays in its registry, since other controllers
// may share it.
void TWayneDresserPumpController::LeaveConnection()
{
    if (Connection == nullptr) return;
    auto& list = Connection->Controllers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    Connection = nullptr;
}

void TWayneDresserPumpController::Log(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    core::Log(level, "WD", rtl::Format("%d.%d: ", {Address(), Nozzle()}) + text);
}

std::int64_t TWayneDresserPumpController::ReadFactor(const char* key, const char* what)
{
    // Factors are kept times 10000, so a missing parameter gives 10000 for 1.0 and "1,25" gives
    // 12500. A refused value is logged and also counts as 1.0.
    if (!driver_->HasParam(key)) return 10000;
    const std::string text = driver_->GetParam(key, "");
    double value = 0;
    std::string error;
    if (!ParseReal(text, value)) error = "'" + text + "' is not a valid floating point value";
    // A zero or negative factor would make every price zero or a
    // division by zero: refused like a value that does not convert.
    else if (value <= 0) error = "'" + text + "' is not a positive value";
    if (error.empty()) return rtl::RoundToInt64(static_cast<long double>(value) * 10000, rtl::Rounding::HalfEven);
    core::Logf(core::kLogLevelLog, "WD", "%d.%d.%d: Ошибка при установке %s цены \"%s\"",
               {int(Number()), Address(), Nozzle(), what, error});
    return 10000;
}

void TWayneDresserPumpController::Init(const PumpControllerDesc& desc)
{
    // The line carries addresses 1..16 and the dispenser keeps prices and
    // totals of nozzles 1..10: anything else would address another pump or
    // write past the nozzle tables.
    if (desc.address < 1 || desc.address > kMaxPumpAddress)
        driver_->RaiseException(kErrBadData, "адрес ТРК %d вне допустимых пределов 1..%d", {desc.address, kMaxPumpAddress});
    if (desc.nozzle < 1 || desc.nozzle > kMaxNozzle)
        driver_->RaiseException(kErrBadData, "номер пистолета %d вне допустимых пределов 1..%d", {desc.nozzle, kMaxNozzle});
    if (driver_->HasParam("snn")) {
        const int satellite = driver_->GetIntParam("snn", -1);
        if (satellite > kMaxNozzle)
            driver_->RaiseException(kErrBadData, "номер пистолета-сателлита %d вне допустимых пределов 1..%d",
                                    {satellite, kMaxNozzle});
    }
    // Follows the range checks, so a refused description has not touched the registry or a
    // connection.
    TPumpControllerLocal::Init(desc);
    Capabilities = kBaseCapabilities;
    LoggedState = 0;

    const std::int32_t key = MakePortAddressKey(GetPort(), Address());
    Connection = FindConnection(Meksan, key);
    // Another nozzle of this dispenser has already made the connection. It is moved to the current
    // port, and the settings below are written into the shared object, so they hold for all its
    // controllers.
    if (Connection != nullptr) Connection->SetPort(GetPort());
    else Connection = AddConnection(Meksan, key, std::make_unique<TWDConnection>(Address(), GetPort(), Meksan));
    // Has to precede the MaxNozzle() calls below, so that this controller's own nozzles are
    // counted.
    Connection->Controllers.push_back(this);
    TWDConnection& c = *Connection;

    const std::string ctr = driver_->GetParam("ctr", "");
    c.TotalsOffset = ctr == "1" ? 8 : ctr == "2" ? 13 : 3;
    PriceDivider = ReadFactor("pd", "делителя");
    PriceMultiplier = ReadFactor("pm", "множителя");
    // One combined factor, again times 10000. A multiplier of 1 and a divider of 10 give 10000 /
    // 100000 * 10000 = 1000, a tenth of the price.
    PriceFactor = rtl::RoundToInt64(static_cast<long double>(PriceMultiplier) / PriceDivider * 10000, rtl::Rounding::HalfEven);
    c.StopBeforePrices = driver_->HasParam("fs");
    c.FillingType = driver_->GetIntParam("ft", 1);
    c.StatusOption = driver_->GetIntParam("so", 0);
    c.PriceOptions = driver_->GetIntParam("sp", 0);
    if (driver_->HasParam("sn")) {
        const std::string sn = driver_->GetParam("sn", "");
        if (sn == "off") c.SendNozzles = false;
        else if (sn == "s") c.NozzleList = 255;
        else c.NozzleList = std::clamp(driver_->GetIntParam("sn", 5), 0, 255);
    }
    SatelliteNozzle = driver_->GetIntParam("snn", -1);
    c.PollDelay = driver_->GetIntParam("sd", 0);
    // The data delay falls back to the poll delay, which therefore has to be read first.
    c.DataDelay = driver_->GetIntParam("srd", c.PollDelay);
    c.NoStatusRequest = driver_->HasParam("nps");
    // The parameter is in seconds and the timer in milliseconds: 2 becomes 2000.
    c.ResetTime = driver_->GetIntParam("rst", 0) * 1000;
    if (driver_->HasParam("nc")) Capabilities &= ~kCapTotalsAfterFilling;
    // Sets a whole group of values and so comes before the single parameters below, which can
    // still change each of them.
    if (driver_->HasParam("s4") || driver_->AlwaysS4()) ApplyS4Mode();
    // A missing parameter keeps the current value, "0" switches off, and any other text, even an
    // empty one, switches on.
    const auto on = [this](const char* key, bool current) {
        if (!driver_->HasParam(key)) return current;
        return driver_->GetParam(key, "") != "0";
    };
    PresetOnNozzleUp = on("pnu", PresetOnNozzleUp);
    ResetOnNozzleUp = on("rnu", ResetOnNozzleUp);
    c.PricesWithStart = on("ups", c.PricesWithStart);
    c.PresetApart = on("pa", c.PresetApart);
    c.StopAfterClose = on("cts", c.StopAfterClose);
    NoFractionalDose = on("nfd", NoFractionalDose);
    if (driver_->HasParam("nzc")) {
        const std::string nzc = driver_->GetParam("nzc", "");
        // "auto" takes the highest nozzle attached so far; each further controller repeats this
        // and can raise the count.
        c.PriceCount = nzc == "auto" ? c.MaxNozzle() : driver_->GetIntParam("nzc", 5);
    }
    // The price transaction holds at most the ten nozzles' prices.
    c.PriceCount = std::clamp(c.PriceCount, 1, kMaxNozzle);
    if (driver_->HasParam("mnstd")) MinDose = driver_->GetIntParam("mnstd", GetDoseQuantum().ToInt32());
    if (driver_->HasParam("crc")) {
        c.TotalsRequestCode = driver_->GetIntParam("crc", 101);
        // "crc" sets both codes, and "cac" below then changes the answer code alone, so their
        // order matters.
        c.TotalsAnswerCode = c.TotalsRequestCode;
    }
    if (driver_->HasParam("cac")) c.TotalsAnswerCode = driver_->GetIntParam("cac", 101);
    if (!driver_->HasParam("bcwd") || driver_->GetParam("bcwd", "") != "0") Capabilities |= kCapSecondMoneyDose;

    const rtl::Currency price = Shared()->Price;
    // Marks the prices as changed, so the first contact transmits them. Without that transfer
    // IsReady() would stay false.
    c.SetNozzlePrice(Nozzle(), DispenserPrice(price));
    if (SatelliteNozzle > 0) c.SetNozzlePrice(SatelliteNozzle, DispenserPrice(price));

    if (driver_->HasParam("css")) {
        CustomerStart = true;
        double litres = 0;
        if (driver_->HasParam("csv") && ParseReal(driver_->GetParam("csv", ""), litres))
            CustomerStartVolume = static_cast<std::int32_t>(litres * 1000);
        double amount = 0;
        if (driver_->HasParam("csc") && ParseReal(driver_->GetParam("csc", ""), amount)) CustomerStartAmount = amount;
        Capabilities |= kCapCustomerStart;
    }
    if (driver_->HasParam("cp")) Capabilities |= kCapPause;
    CloseAtDose = driver_->HasParam("ict");
}

void TWayneDresserPumpController::ApplyS4Mode()
{
    PresetOnNozzleUp = true;
    ResetOnNozzleUp = true;
    NoFractionalDose = true;
    MinDose = 1000;
    // Writes into the connection, so Init() may call this only after the controller has been
    // attached to it.
    Connection->PriceCount = Connection->MaxNozzle();
    Connection->TotalsRequestCode = 100;
    Connection->TotalsAnswerCode = 100;
}

rtl::Currency TWayneDresserPumpController::DispenserPrice(rtl::Currency price) const
{
    // Raw currency is already four decimals: raw x factor / 10000 keeps them.
    const long double raw = static_cast<long double>(price.Raw()) * PriceFactor / 10000;
    return rtl::Currency::FromRaw(rtl::RoundToInt64(raw, rtl::Rounding::HalfEven));
}

std::int32_t TWayneDresserPumpController::GetLiftedNozzle()
{
    if (Connection == nullptr) return 0;
    int n = Connection->Nozzle;
    // A lifted satellite is reported under the controller's own number, so callers need not know
    // about it. Unknown (-1) is reported as 0, like a hung nozzle.
    if (SatelliteNozzle > 0 && n == SatelliteNozzle) n = Nozzle();
    if (n == -1) n = 0;
    if (n != Connection->LastLiftedNozzle) {
        Log(core::kLogLevelLog, rtl::Format("rn: %d", {n}));
        Connection->LastLiftedNozzle = n;
    }
    return n;
}

bool TWayneDresserPumpController::IsCustomerStartEnabled()
{
    LockGuard lock(*this);
    return CustomerStart && TPumpControllerLocal::IsCustomerStartEnabled();
}

bool TWayneDresserPumpController::OwnNozzleOut() const
{
    const int n = Connection->Nozzle;
    return n > 0 && (n == Nozzle() || (SatelliteNozzle > 0 && n == SatelliteNozzle));
}

// True while the lifted nozzle is still the one of an ended transaction, or was already out at
// first contact. Hanging it up clears TxnNozzle and releases it.
bool TWayneDresserPumpController::OwnNozzleMustHang() const
{
    const int t = Connection->TxnNozzle;
    return OwnNozzleOut() && t > 0 && (t == Nozzle() || (SatelliteNozzle > 0 && t == SatelliteNozzle));
}

std::int32_t TWayneDresserPumpController::ConnectionVolume() const
{
    const std::int32_t v = Connection->GetVolume();
    // The connection's volume is -1 while a Meksan closing waits for its figure; until then the
    // last known volume stands.
    return v < 0 ? Dispensed : v;
}

// PollDevice() calls this before and after the cycle: "<- " marks states set from outside since
// the last poll, "-> " those set by the cycle. The logged copies keep unchanged states out of the
// log.
void TWayneDresserPumpController::LogStateChange(const char* direction)
{
    if (State != LoggedState) {
        std::string text = std::string(direction) + std::string(PumpStateName(State));
        if (State == psStarting) {
            if (!Limited) text += " ~";
            else
                text += rtl::Format(" %s D=%d P=%.2f C=%.2f",
                                    {ByMoney ? "$" : "L", Dose, Shared()->Price.ToDouble(), DoseAmount.ToDouble()});
        }
        Log(core::kLogLevelLog, text);
        LoggedState = State;
    }
    if (NozzlePosition != LoggedNozzleState) {
        static const char* const kNames[] = {"nsDown", "nsUp", "nsMustDown"};
        Log(core::kLogLevelLog, NozzlePosition <= 2 ? kNames[NozzlePosition] : "?");
        LoggedNozzleState = NozzlePosition;
    }
}

void TWayneDresserPumpController::PollDevice()
{
    if (Connection == nullptr) return;
    if (!HasRequest()) CurrentLineTiming().SleepMs(kIdleSleepMs);
    LogStateChange("<- ");
    core::TComChannel* port = GetPort();
    // Held across the whole cycle, since a command and its acknowledgement must not mix with
    // another pump's traffic. The handlers below swallow the errors so that the access is released
    // at the end.
    port->AcquireAccess(true);
    try {
        Cycle();
    } catch (const std::exception&) {
        // The connection logged and counted it.
        if (Connection->Errors == kReopenAtErrors) {
            if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                try {
                    com->Reopen();
                } catch (const std::exception& e) {
                    Log(core::kLogLevelLog, std::string("reopen: ") + e.what());
                }
            }
        }
        // The same limit at which the connection forgets status and nozzle, so the link counts as
        // restored only after both were read again.
        if (Connection->Errors >= kForgetAfterErrors) LinkLost();
    }
    LogStateChange("-> ");
    port->ReleaseAccess();
}

void TWayneDresserPumpController::Cycle()
{
    TWDConnection& c = *Connection;
    c.Exchange();
    if (!c.IsReady()) return;
    // Ends before LinkRestored(): a dispenser without prices cannot sell, so the controller's
    // state is left as it is.
    if (c.PumpStatus == kStatusNoPrices) {
        SubState = 0;
        return;
    }
    LinkRestored();
    // After a reset or a lost link the controller begins from idle. A filling still authorised or
    // running on the pump belongs to no known transaction, so it is stopped.
    if (State == psResetting || State == psNoLink) {
        SetState(ProductInput ? psInputProduct : psIdle);
        CustomerStartPending = false;
        const std::uint8_t st = c.PumpStatus;
        if (st == kStatusAuthorised || st == kStatusFilling || st == kStatusSuspended) {
            if (OwnNozzleOut()) NozzlePosition = nsMustDown;
            c.StopOnce();
        }
        return;
    }
    if (OwnNozzleOut()) {
        if (OwnNozzleMustHang()) NozzlePosition = nsMustDown;
        else if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;
    } else {
        NozzlePosition = nsDown;
    }
    if (c.Alarm != 0) {
        SetErrorText("WD-" + std::to_string(c.Alarm));
        if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
        // A running transaction becomes psStoppedDueError, an idle controller psError, and the
        // overflow states keep theirs. The cycle ends here each time until DoReset() clears the
        // alarm.
        if (State != psError && State != psStoppedDueError) {
            if (IsBusy(State)) SetState(psStoppedDueError);
            else if (State != psPendingOverflow && State != psOverflow) SetState(psError);
        }
        CustomerStartPending = false;
        return;
    }
    if (State == psOutput || State == psPaused || State == psPausing || State == psResuming) {
        // With this option the dose ends the transaction as soon as the volume reaches it, without
        // waiting for the pump to report completion.
        if (CloseAtDose && NozzlePosition == nsUp && Limited && Dispensed >= Dose) {
            NozzlePosition = nsMustDown;
            SetState(psOutputComplete);
        } else {
            // A completed filling has its final volume only after closing, so Dispensed is not
            // touched until CloseTransaction() succeeds in this or a later cycle.
            if (c.PumpStatus == kStatusCompleted && !c.CloseTransaction()) {
                SubState = 3;
                return;
            }
            Dispensed = ConnectionVolume();
            CheckDoseEnd();
        }
    } else if (State == psPendingOverflow || State == psOverflow) {
        if (c.PumpStatus == kStatusCompleted && !c.CloseTransaction()) return;
        // Follows the volume still arriving after the overflow: a dose of 20000 and a volume of
        // 20050 give 50.
        OverflowVolume = ConnectionVolume() - Dose;
    }
    // Reads State after the steps above may have changed it, so a filling that has just ended is
    // not treated as still pausing or resuming.
    switch (State) {
    case psIdle:
        // Lifting the nozzle starts an unlimited filling at the remembered price.
        // CustomerStartPending tells Authorise() to use the customer start volume as its preset.
        if (IsCustomerStartEnabled() && NozzlePosition == nsUp) {
            NextTransaction();
            Limited = false;
            SetState(psStarting);
            ByMoney = false;
            {
                auto s = Shared();
                s->Price = s->RememberedPrice;
            }
            Dose = 0;
            DoseAmount = rtl::Currency();
            Dispensed = 0;
            CustomerStartPending = true;
        }
        break;
    case psStarting:
    case psCantStart:
        // The start waits until the nozzle has been hung up, then goes back to psStarting by
        // itself.
        if (NozzlePosition == nsMustDown) {
            if (State != psCantStart) SetState(psCantStart);
            return;
        }
        if (State != psStarting) SetState(psStarting);
        // Each cycle takes one step: a completed pump is reset, a reset one is authorised, an
        // authorised one is waited for, and status 4 moves on to psOutput.
        switch (c.PumpStatus) {
        case kStatusFilling:
            SetState(psOutput);
            Dispensed = ConnectionVolume();
            CustomerStartPending = false;
            CheckDoseEnd();
            break;
        case kStatusAuthorised:
            break;
        case kStatusReset:
            Authorise();
            break;
        default:
            ResetIfAllowed();
            break;
        }
        break;
    case psStopping:
        Stopping();
        break;
    case psPausing:
        if (c.PumpStatus == kStatusFilling) {
            // Fuel flows until the pump reacts, so the volume and the end of the dose are still
            // followed.
            c.SuspendOnce();
            Dispensed = ConnectionVolume();
            CheckDoseEnd();
            return;
        }
        if (c.PumpStatus == kStatusSuspended) {
            // The wait and the extra poll give the last volume before the pause time to arrive. If
            // the poll fails, the state stays psPausing and the next cycle repeats this.
            CurrentLineTiming().SleepMs(kPauseSettleMs);
            c.Exchange();
            SetState(psPaused);
            Dispensed = ConnectionVolume();
            CheckDoseEnd();
        }
        break;
    case psResuming:
        if (c.PumpStatus == kStatusSuspended) {
            c.ResumeOnce();
        } else if (c.PumpStatus == kStatusFilling) {
            SetState(psOutput);
            Dispensed = ConnectionVolume();
            CheckDoseEnd();
        }
        break;
    default:
        break;
    }
}

void TWayneDresserPumpController::Stopping()
{
    TWDConnection& c = *Connection;
    CustomerStartPending = false;
    if (CloseAtDose && (NozzlePosition == nsUp || NozzlePosition == nsMustDown)) {
        NozzlePosition = nsMustDown;
        // The first pass sends the stop and notes the volume. While the stop is pending, closing
        // starts only when a cycle finds the volume unchanged: after 15000 and 15040, a second
        // 15040 closes.
        if (c.Pending != kPendingStop) {
            c.StopOnce();
            Dispensed = ConnectionVolume();
        } else if (c.GetVolume() == Dispensed) {
            // The Meksan flavour takes the volume before closing, because CloseTransaction()
            // overwrites it with -1; the other one takes the figure that came with the closing.
            if (Meksan) Dispensed = ConnectionVolume();
            if (!c.CloseTransaction()) {
                SubState = 3;
                return;
            }
            if (!Meksan) Dispensed = ConnectionVolume();
            SetState(Limited && Dispensed + kDoseSlack < Dose ? psStopped : psOutputComplete);
        } else {
            Dispensed = ConnectionVolume();
        }
        return;
    }
    // The stop is sent once and awaited here; only a completed filling can be closed and judged by
    // its final volume.
    if (c.PumpStatus != kStatusCompleted) {
        c.StopOnce();
        return;
    }
    if (NozzlePosition == nsUp) NozzlePosition = nsMustDown;
    if (!c.CloseTransaction()) return;
    Dispensed = ConnectionVolume();
    CheckDoseEnd();
}

void TWayneDresserPumpController::Authorise()
{
    // With this option the preset waits for the nozzle; the state stays psStarting and the next
    // cycle tries again.
    if (PresetOnNozzleUp && NozzlePosition != nsUp) return;
    TWDConnection& c = *Connection;
    bool byMoney = false;
    long double amount = 0;
    std::int32_t volume = 0;
    const std::int32_t maxDose = TWayneDresserPumpDriver::kMaxDoseMl;
    if (Limited && ByMoney) {
        byMoney = true;
        // The amount is scaled by the same factor as the price, so amount divided by price still
        // gives the same volume in the dispenser.
        amount = static_cast<long double>(DoseAmount.Raw()) * PriceFactor / 10000;
    } else if (Limited) {
        if (NoFractionalDose && Dose % 1000 > 0) {
            byMoney = true;
            // A dose that is not in whole litres goes as money instead: 20500 ml at 50.00 (raw
            // 500000) and factor 10000 give raw 10250000, which is 1025.00.
            amount = static_cast<long double>(Dose) * Shared()->Price.Raw() * PriceFactor / 1000 / 10000;
        } else {
            volume = Dose;
        }
    } else if (CustomerStartPending) {
        volume = CustomerStartVolume;
    } else {
        // An unlimited start still needs a preset, so without a usable Dose the largest allowed
        // one is sent.
        volume = Dose > 0 && Dose <= maxDose ? Dose : maxDose;
    }
    const rtl::Currency money = rtl::Currency::FromRaw(rtl::RoundToInt64(amount, rtl::Rounding::HalfEven));
    // Drops the totals read before this filling, so CounterRead() cannot take an old value for the
    // one after it.
    c.ClearTotals(Nozzle(), SatelliteNozzle);
    c.Authorise(Nozzle(), SatelliteNozzle, byMoney, money, volume);
}

void TWayneDresserPumpController::CheckDoseEnd()
{
    TWDConnection& c = *Connection;
    if (!Limited) {
        if (c.PumpStatus == kStatusCompleted) SetState(psOutputComplete);
        return;
    }
    if (Dispensed > Dose + kDoseSlack) {
        // Sent before the state changes, so if the stop fails, the next cycle finds the same
        // overflow and tries again.
        c.StopOnOverflow();
        OverflowVolume = Dispensed - Dose;
        // The transaction shows no more than its dose and the excess is kept apart: a dose of
        // 20000 with 20050 dispensed gives 20000 and an overflow of 50.
        Dispensed = Dose;
        // An overflow already in psOverflow is not set back to pending.
        if (State != psOverflow) SetState(psPendingOverflow);
        return;
    }
    if (c.PumpStatus == kStatusCompleted) SetState(Dispensed + kDoseSlack >= Dose ? psOutputComplete : psStopped);
}

void TWayneDresserPumpController::ResetIfAllowed()
{
    if (ResetOnNozzleUp && NozzlePosition != nsUp) return;
    Connection->ResetOnce();
}

void TWayneDresserPumpController::DoReset()
{
    TPumpControllerLocal::DoReset();
    if (Connection == nullptr) return;
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        Connection->ResetAlarm();
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, e.what());
    }
    port->ReleaseAccess();
}

void TWayneDresserPumpController::DoStart()
{
    // Comes before the base class begins the transaction, so that the previous filling's volume
    // cannot be read as the new one's.
    if (Connection != nullptr) Connection->MarkVolumeStale();
    TPumpControllerLocal::DoStart();
}

void TWayneDresserPumpController::DoRestart()
{
    if (Connection != nullptr) Connection->MarkVolumeStale();
    TPumpControllerLocal::DoRestart();
}

void TWayneDresserPumpController::DoSetPrice()
{
    TPumpControllerLocal::DoSetPrice();
    if (Connection != nullptr) {
        // Read after the base call, so that a price it stores is the one passed on. The connection
        // only notes it, and a later Exchange() puts it on the line.
        const rtl::Currency price = DispenserPrice(Shared()->Price);
        Connection->SetNozzlePrice(Nozzle(), price);
        if (SatelliteNozzle > 0) Connection->SetNozzlePrice(SatelliteNozzle, price);
    }
    Shared()->PriceSent = true;
}

void TWayneDresserPumpController::DoAcquireCounter()
{
    // Zero makes the next CounterRead() ask at once and not wait for the spacing.
    LastCounterRequest = 0;
    TPumpControllerLocal::DoAcquireCounter();
}

void TWayneDresserPumpController::CounterRead()
{
    if (Connection == nullptr) {
        CounterState = pcsUnavailable;
        return;
    }
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        std::int64_t total = 0;
        // Totals that came in with the polls are answered without using the line. With a satellite
        // both must be there, which is why both are requested below.
        if (Connection->GetTotal(Nozzle(), SatelliteNozzle, total)) {
            Totaliser = total;
            CounterState = pcsReady;
        } else if (State == psNoLink || State == psLinkLoss) {
            CounterState = pcsUnavailable;
        } else if (LastCounterRequest == 0 || MillisSince(LastCounterRequest) >= kTotalsSpacingMs) {
            Connection->RequestTotal(Nozzle());
            if (SatelliteNozzle > 0) Connection->RequestTotal(SatelliteNozzle);
            // Stamped only after the requests went through, so a failed one is repeated without
            // waiting out the 300 ms.
            LastCounterRequest = CurrentLineTiming().TickMs();
        }
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, e.what());
    }
    port->ReleaseAccess();
}

}  // namespace pumps::dart
