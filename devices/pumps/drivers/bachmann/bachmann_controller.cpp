// The Scheidt&Bachmann drivers and controller; see the header.
#include "devices/pumps/drivers/bachmann/bachmann_controller.h"

#include <cmath>
#include <cstdlib>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "devices/pumps/port_address_key.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::bachmann {

namespace {

// Turns the state of a shared dispenser connection into pump states for single nozzles. The driver
// sets up the port, looks for the adapter and creates controllers; controllers with the same port
// and address get the same connection at Init. A poll runs one exchange, maps the dispenser's
// status to the controller's state in Cycle and may read the pulses afterwards. Orders only
// prepare the connection; the start request itself goes out from the poll once the nozzle is
// lifted. Since the link state is shared, a controller compares the reported nozzle with its own
// before it acts on it.
constexpr std::uint32_t kCapabilities = 0x331;
// Set at Init for a direct line and taken away again once the connection has found a port with an
// impulse counter.
constexpr std::uint32_t kCapDirectPending = 0x80;
constexpr std::uint32_t kCapLight = 0x100;
constexpr int kIdentifyAttempts = 4;
// Compared with greater-than, so the tenth failure in a row takes the link down and shorter
// disturbances leave the pump state alone.
constexpr int kLinkLostAfter = 9;
constexpr int kCountersUnavailableAfter = 10;

std::unique_ptr<TPumpDriver> Create7(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TBachmannPumpDriver>(port, params);
}

std::unique_ptr<TPumpDriver> Create14(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<THSBachmannPumpDriver>(port, params);
}

// Releases the port's access on every way out.
class AccessScope {
public:
    explicit AccessScope(core::TComChannel& port) : port_(port) { port_.AcquireAccess(true); }
    ~AccessScope() { port_.ReleaseAccess(); }
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

private:
    core::TComChannel& port_;
};

}  // namespace

// Ties the class name to its factory function; Class returns these same objects.
const PumpDriverClass kBachmannPumpDriverClass{"TBachmannPumpDriver", &Create7};
const PumpDriverClass kHSBachmannPumpDriverClass{"THSBachmannPumpDriver", &Create14};

// ---- Drivers ----

TBachmannPumpDriver::TBachmannPumpDriver(core::TComChannel* port, const std::string& params, std::int32_t baud)
    : TPumpDriver(port, params)
{
    auto* com = dynamic_cast<core::TComPort*>(port);
    // Other channel types have no line settings to make, and the base constructor has already
    // taken the parameters.
    if (com == nullptr) return;
    com->SetBaudRate(baud);
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    // The parity bits are the protocol's own, in bit 7 of the data.
    com->SetCheckParityErrors(false);
    com->SetHasMirror(!HasParam("nm"));
    // Applied after the fixed settings above, so that what the parameter text sets has the last
    // word.
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
}

const PumpDriverClass& TBachmannPumpDriver::Class() const
{
    return kBachmannPumpDriverClass;
}

const PumpDriverClass& THSBachmannPumpDriver::Class() const
{
    return kHSBachmannPumpDriverClass;
}

void TBachmannPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com != nullptr) com->Open(portNumber);
    // A direct line has no adapter that could be identified.
    if (HasParam("direct")) return;
    std::string failure;
    for (int attempt = 1; attempt <= kIdentifyAttempts; ++attempt) {
        try {
            // Lives inside the try block, so the port is free again during the pause between two
            // attempts.
            AccessScope access(*Port());
            TBCommandFrame identify(kAdapterIdentify, 0);
            TBFrame answer;
            AdapterExchange(*Port(), identify, &answer, PortHasMirror());
            const int address = answer.GetAddress();
            // The close goes to the address that the adapter just reported. IdentifiedAddress is
            // set only when both exchanges succeeded.
            TBCommandFrame close(kAdapterClose, static_cast<std::uint8_t>(address));
            TBFrame closed;
            AdapterExchange(*Port(), close, &closed, PortHasMirror());
            IdentifiedAddress = address;
            return;
        } catch (const std::exception& e) {
            failure = e.what();
        }
        CurrentLineTiming().SleepMs(50);
    }
    // The driver goes on (the adapter may come later), but a line without
    // an answering adapter is worth a line in the log.
    core::Log(core::kLogLevelLog, "BHM", "протоколер не ответил на опознание: " + failure);
}

// The controller is added after Init has succeeded; if Init throws, the unique_ptr frees it and
// the driver never lists it.
TPumpControllerLocal* TBachmannPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TBachmannPumpController>(this);
    controller->Init(desc);
    return AddController(std::move(controller));
}

// ---- Controller ----

TBachmannPumpController::TBachmannPumpController(TBachmannPumpDriver* driver)
    : TPumpControllerLocal(driver), driver_(driver)
{
}

void TBachmannPumpController::Init(const PumpControllerDesc& desc)
{
    TPumpControllerLocal::Init(desc);
    Capabilities = kCapabilities;
    const std::int32_t key = MakePortAddressKey(GetPort(), Address());
    Connection = FindConnection(key);
    // A connection can outlive the port object it was made with, so a reused one is pointed to the
    // current port. Its link state and totals carry over.
    if (Connection != nullptr) Connection->SetPort(GetPort());
    else
        Connection = AddConnection(key, std::make_unique<TBachmannPumpConnection>(GetPort(), driver_->HasParam("T10/3"),
                                                                                  driver_->PortHasMirror(), Address()));
    // The settings below belong to the shared connection, so with several nozzles the last Init
    // decides. The T10/3 and mirror settings are read only when the connection is created.
    TBachmannPumpConnection& c = *Connection;
    c.Direct = driver_->HasParam("direct");
    // A divisor of zero or below would divide by zero or flip the sign of
    // every price: it counts as one, like a value that is no number.
    const double pd = driver_->GetFloatParam("pd", 1.0);
    c.PriceDivisor = pd > 0 ? std::llround(pd * 10000) : 10000;
    // Catches tiny positive values: 0.00001 passes the test above but rounds to 0, while 1.5
    // becomes 15000.
    if (c.PriceDivisor <= 0) c.PriceDivisor = 10000;
    CustomerPreset = driver_->GetIntParam("pppt", 0);
    LogVolumes = driver_->HasParam("lcd");
    ResetOnEmptyLift = driver_->HasParam("rzd");
    if (c.Direct) {
        Capabilities |= kCapDirectPending;
        // The parameter does two jobs: its presence selects the direct line and its value scales
        // the pulses.
        c.PulseFactor = driver_->GetFloatParam("direct", 1.0);
    }
    if (driver_->HasParam("npl")) Capabilities &= ~kCapLight;
    OverflowSlack = driver_->GetIntParam("mo", 10);
    MoneySlack = driver_->GetIntParam("mu", 10);
}

// Only a status of 1 counts as lifted; 0 stands for no nozzle and also for a link that is down.
std::int32_t TBachmannPumpController::GetLiftedNozzle()
{
    if (Connection == nullptr || !Connection->LinkUp() || Connection->DispenserStatus() != 1) return 0;
    return Connection->ReportedNozzle();
}

// With a dose of 5000, counts of 4990 and 5010 both show as 5000, while 4980 is shown as it is.
std::int32_t TBachmannPumpController::PulseVolume() const
{
    const std::int32_t p = Connection->Pulses;
    // The counter counts in steps of 10 ml: one step off the dose is the
    // dose.
    return std::abs(p - Dose) == 10 ? Dose : p;
}

void TBachmannPumpController::PollDevice()
{
    if (Connection == nullptr) return;
    // Logs what changed since the last poll, such as a new order, under its own mark; the call
    // after the exchange logs what this poll changed.
    LogStateChange("<");
    bool logAfter = true;
    try {
        TBachmannPumpConnection& c = *Connection;
        c.Exchange();
        if (c.Rs485i) Capabilities &= ~kCapDirectPending;
        if (!c.LinkUp()) {
            LinkLost();
            if (GetPort()->IsOpened()) SubState = 4;
        } else {
            // Comes before Cycle, so that Cycle works on the restored state and not on the link
            // loss.
            if (State == psLinkLoss) LinkRestored();
            // With the link up, -1 means that no usable status is there yet, for instance while
            // the totals are being fetched. State stays as it is and nothing is logged.
            if (c.DispenserStatus() == -1) logAfter = false;
            else Cycle();
            // A fallback after Cycle, which may already have chosen psInputProduct for a nozzle
            // that is down.
            if (State == psNoLink) SetState(psIdle);
        }
    } catch (const std::exception&) {
        // The connection logged and counted it.
        if (Connection->Errors > kLinkLostAfter) LinkLost();
    }
    if (logAfter) LogStateChange(">");
    // Also reached after a failed exchange; ShouldReadPulses then refuses, because Errors is above
    // zero.
    AfterPollRound();
}

// Runs only with a known status. The status belongs to the whole dispenser, so most branches need
// the reported nozzle to be this controller's own.
void TBachmannPumpController::Cycle()
{
    TBachmannPumpConnection& c = *Connection;
    const int s = c.DispenserStatus();
    const bool mine = c.ReportedNozzle() == Nozzle();
    switch (s) {
    case 0:
        NozzlePosition = nsDown;
        if (State == psNoLink) SetState(ProductInput ? psInputProduct : psIdle);
        // A volume that is there while the state is still starting means the filling ended without
        // a status of 2 being seen. The step to psStopping lets EndCheck below finish it in the
        // same poll.
        if (State == psStarting && c.OutputVolume >= 0) SetState(psStopping);
        if (State == psOutput || State == psStopping) {
            EndCheck(s);
        } else if (CustomerStartJob && State == psStarting && Dispensed < 1 && ResetOnEmptyLift) {
            SetState(psResetting);
            DoReset();
        }
        break;
    case 1:
        if (mine) {
            NozzlePosition = nsUp;
            if (State == psStarting && c.OutputVolume >= 0) SetState(psStopping);
        }
        // Stands before the test for the own nozzle: another nozzle may be lifted already while
        // this controller still has a filling to finish.
        if (State == psOutput || State == psStopping) EndCheck(s);
        if (!mine) break;
        // The customer lifted the nozzle without an order, so a transaction is opened here with no
        // limit, no dose and the remembered price.
        if (State == psIdle && IsCustomerStartEnabled()) {
            NextTransaction();
            Limited = false;
            SetState(psStarting);
            ByMoney = false;
            {
                auto sh = Shared();
                sh->Price = sh->RememberedPrice;
            }
            DoseAmount = rtl::Currency();
            Dose = 0;
            Dispensed = 0;
            CustomerStartJob = true;
            // Only a multiplexer channel has an impulse counter; a plain
            // port would refuse the call and fail the poll.
            if (GetPort()->IsVexa4()) {
                if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) com->ClearImpulseCounter();
            }
            // An expected volume of 0 switches off the connection's overrun check, as there is no
            // dose to compare with.
            c.PrepareStart(0, Nozzle());
        }
        // Called on each poll until the filling begins; the connection's spacing keeps this from
        // sending a start every time.
        if (State == psStarting) StartRequest();
        break;
    case 2:
        // Totals change while fuel flows. The flag falls before the test for the own nozzle, so
        // controllers of the other nozzles also ask for them anew.
        c.CountersValid = false;
        if (!mine) break;
        NozzlePosition = nsUp;
        Dispensed = PulseVolume();
        // A second guard behind the preset: with a dose of 10000 and a slack of 10, the stop goes
        // out from 10021.
        if (State != psStopping && Limited && Dispensed > Dose + 2 * OverflowSlack) c.SendStop();
        if (State == psStarting) SetState(psOutput);
        else if (State == psStopping) c.SendStop();
        break;
    case 3:
    case 4:
    case 5:
        if (!mine) break;
        NozzlePosition = s == 3 ? nsMustDown : nsDown;
        // The dispenser has ended the filling but its volume has not come yet; State stays until a
        // later poll has it.
        if (c.OutputVolume < 0) SubState = 3;
        else if (s != 3 && (State == psOutput || State == psStopping)) Finish(c.OutputVolume);
        break;
    default: LinkLost(); break;
    }
}

// Reached with status 0 or 1. If the volume is unknown and the own nozzle is still up, a stop is
// requested and the state waits; otherwise the filling is closed, an unknown volume counting as 0.
void TBachmannPumpController::EndCheck(int status)
{
    TBachmannPumpConnection& c = *Connection;
    if (c.OutputVolume < 0 && status == 1 && c.ReportedNozzle() == Nozzle()) {
        NozzlePosition = nsMustDown;
        c.SendStop();
        return;
    }
    Finish(c.OutputVolume < 0 ? 0 : c.OutputVolume);
}

void TBachmannPumpController::Finish(std::int32_t volume)
{
    Dispensed = volume;
    // With a dose of 10000 and a slack of 10, a volume of 10015 is split into 10000 dispensed and
    // 15 overflow. A volume of 10008 stays whole and counts as complete.
    if (Limited && Dispensed > Dose + OverflowSlack) {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        SetState(psPendingOverflow);
        return;
    }
    // A money order that ended within the slack of its volume is complete,
    // wherever in the slack it ended.
    const bool complete = !Limited || Dispensed >= Dose || (ByMoney && Dispensed + MoneySlack >= Dose);
    SetState(complete ? psOutputComplete : psStopped);
}

// A customer start goes out without a preset unless the pppt parameter is 1, which sends the
// largest preset instead. An order with neither limit nor dose gets the largest preset too.
void TBachmannPumpController::StartRequest()
{
    std::int32_t preset = Dose;
    bool noPreset = false;
    if (CustomerStartJob) {
        noPreset = CustomerPreset != 1;
        preset = noPreset ? 0 : kMaxPresetMl;
    } else if (Dose == 0 && !Limited) {
        preset = kMaxPresetMl;
    }
    Connection->StartOutput(Nozzle(), preset, 0, noPreset, ByMoney, DoseAmount, Shared()->Price);
}

void TBachmannPumpController::AfterPollRound()
{
    if (Connection == nullptr || State == psInactive || State == psDisabled) return;
    // Reading stamps the shared PulseTime, so controllers on the same connection do not each read
    // within the same second.
    if (!Connection->ShouldReadPulses()) return;
    try {
        LockGuard lock(*this);
        Connection->ReadPulses();
        Dispensed = PulseVolume();
        PublishStatus();
    } catch (const std::exception&) {
        // Counted and logged by the connection.
    }
}

void TBachmannPumpController::DoReset()
{
    LogStateChange("<");
    // Cleared before the early return, so an inactive or disabled pump does not keep an old
    // customer start.
    CustomerStartJob = false;
    if (State == psInactive || State == psDisabled) return;
    TBachmannPumpConnection* c = Connection;
    // A reset cannot bring a pump to idle without a working link; ten failures in a row count as
    // none, even if the link state still says up.
    if (c == nullptr || !c->LinkUp() || c->Errors >= 10) {
        SetState(psNoLink);
        if (c != nullptr) SubState = 4;
        return;
    }
    SetState(ProductInput ? psInputProduct : psIdle);
}

void TBachmannPumpController::DoStart()
{
    // The base takes the new order first: the expected volume is its dose.
    TPumpControllerLocal::DoStart();
    // From here StartRequest takes the dose of the order and not the customer start's preset.
    CustomerStartJob = false;
    // The base may have left another state than psStarting; the connection's volumes are wiped
    // only when a filling will follow.
    if (Connection != nullptr && State == psStarting) Connection->PrepareStart(Dose, Nozzle());
}

void TBachmannPumpController::DoRestart()
{
    TPumpControllerLocal::DoRestart();
    // The pulse count and volume begin anew as for a fresh order, but CustomerStartJob is kept, so
    // StartRequest chooses the same kind of preset as before.
    if (Connection != nullptr && State == psStarting) Connection->PrepareStart(Dose, Nozzle());
}

void TBachmannPumpController::DoSetPrice()
{
    auto s = Shared();
    s->Price = s->NewPrice;
    // The price goes with every start request.
    s->PriceSent = true;
}

// A light that cannot be switched is no reason to change the pump's state, so the exception ends
// here; turning it off works the same way.
void TBachmannPumpController::DoTurnLightOn()
{
    if (Connection == nullptr) return;
    try {
        Connection->SetLight(true);
    } catch (const std::exception&) {
    }
}

void TBachmannPumpController::DoTurnLightOff()
{
    if (Connection == nullptr) return;
    try {
        Connection->SetLight(false);
    } catch (const std::exception&) {
    }
}

// Works over several calls: without valid counters it only raises the request, which the
// connection sends at an idle EOT. A later call finds CountersValid and takes the total.
void TBachmannPumpController::CounterRead()
{
    LogCounterState("<");
    TBachmannPumpConnection* c = Connection;
    if (State == psNoLink || c == nullptr || !c->LinkUp() || c->Errors > kCountersUnavailableAfter) {
        CounterState = pcsUnavailable;
    } else if (c->CountersValid && Nozzle() >= 1 && Nozzle() <= kMaxNozzles) {
        // Takes the dispenser's own total, not the local one to which single fillings are added.
        Totaliser = c->DispenserTotals[static_cast<size_t>(Nozzle())];
        CounterState = pcsReady;
    } else {
        c->CountersRequested = true;
    }
    LogCounterState(">");
}

// Collects in one line what differs from the values logged last, and writes nothing if all are the
// same. A dose of 5000 is shown as 5 litres.
void TBachmannPumpController::LogStateChange(const char* prefix)
{
    try {
        std::string parts;
        const auto add = [&](const std::string& p) {
            if (!parts.empty()) parts += ' ';
            parts += p;
        };
        bool changed = false;
        if (State != loggedState_) {
            std::string s(PumpStateName(State));
            if (State == psStarting) {
                if (Limited && ByMoney) s += rtl::Format("(%f$)", {DoseAmount.ToDouble()});
                else if (Limited) s += rtl::Format("(%fL)", {Dose / 1000.0});
                else if (Dose > 0) s += rtl::Format("(~%f)", {Dose / 1000.0});
                else s += "(~)";
            } else if (State == psStopped || State == psOutputComplete) {
                s += rtl::Format("(%d)", {Dispensed});
            } else if (State == psPendingOverflow || State == psOverflow) {
                s += rtl::Format("(%d) !%d!", {Dispensed, OverflowVolume});
            }
            add(s);
            loggedState_ = State;
            changed = true;
        }
        if (NozzlePosition != loggedNozzle_) {
            // Indexed by NozzlePosition, so the order must follow the values of nsDown, nsUp and
            // nsMustDown.
            static const char* const kNames[] = {"nsDown", "nsUp", "nsMustDown"};
            add(NozzlePosition <= 2 ? kNames[NozzlePosition] : "?");
            loggedNozzle_ = NozzlePosition;
            changed = true;
        }
        if (LogVolumes && Dispensed != loggedVolume_) {
            add(rtl::Format("{%d}", {Dispensed}));
            changed = true;
        }
        // Updated even when volumes are not logged.
        loggedVolume_ = Dispensed;
        if (OverflowVolume != loggedOverflow_) {
            add(rtl::Format("!%d!", {OverflowVolume}));
            loggedOverflow_ = OverflowVolume;
            changed = true;
        }
        if (changed)
            core::Log(core::kLogLevelLog, "BHM", rtl::Format("%s%d.%d: ", {std::string(prefix), Address(), Nozzle()}) + parts);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, "BHM", std::string("LogStateChangeError: ") + e.what());
    }
}

void TBachmannPumpController::LogCounterState(const char* prefix)
{
    try {
        const std::uint8_t s = CounterState;
        if (s == loggedCounter_) return;
        // Remembered before the text is built, so a failure in formatting is not repeated on each
        // call.
        loggedCounter_ = s;
        static const char* const kNames[] = {"pcsUninitialized", "pcsAcquiring", "pcsReady", "pcsUnavailable"};
        std::string text = s <= 3 ? kNames[s] : "?";
        if (s == pcsReady) text += rtl::Format("[%d]", {Totaliser});
        core::Log(core::kLogLevelLog, "BHM", rtl::Format("%s%d.%d: ", {std::string(prefix), Address(), Nozzle()}) + text);
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelLog, "BHM", std::string("LogCounterStateChangeError: ") + e.what());
    }
}

}  // namespace pumps::bachmann
