// The state and the cycle parts both Nuovo Pignone controllers share; see
// np_shared.h.
#include "devices/pumps/drivers/nuovo_pignone/np_shared.h"

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"
#include "devices/pumps/drivers/nuovo_pignone/np_new_controller.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::nuovo_pignone {

namespace {

// Turns the status of one dispenser address into the progress of a delivery as the pump controller
// sees it. The connection state derives a device state from the status bits, the lifted nozzle and
// the preset stage; the controller base weighs that against its own State, reads or finishes the
// transaction, and lets FinishOutput judge the volume. CycleOnPort, QuickPoll and CounterRead hold
// the port's access while they talk, and CycleOnPort turns driver errors into a count that can end
// in LinkLost.
constexpr const char* kLogTag = "NP";
constexpr std::int32_t kShortMl = 10;
// Silence of a dispenser in a fuelling after which it is asked between polls.
constexpr std::int64_t kKeepAliveMs = 2000;

void Log(int level, const std::string& text)
{
    core::Log(level, kLogTag, text);
}

}  // namespace

std::string NPLoggedStateName(std::uint8_t ds)
{
    switch (ds) {
    case psIdle:
    case psOutput:
    case psStarting:
    case psStopping:
    case psOutputComplete: return std::string(PumpStateName(ds));
    default: return {};
    }
}

// ---- Connection state ----

template <int Nozzles>
TNPConnectionState<Nozzles>::TNPConnectionState(core::TComChannel* port, int cd, bool echo, int address)
    : TNPLine(port, echo, address)
{
    // At most one of the loops runs. With 2 currency decimals and a dispenser counting in 0, the
    // divisor becomes 100; with a dispenser counting in 3, the multiplier becomes 10.
    const int d = core::ucy::CurrencyDecimals();
    for (int i = d; i < cd; ++i) MoneyMultiplier *= 10;
    for (int i = cd; i < d; ++i) MoneyDivisor *= 10;
}

template <int Nozzles>
std::int64_t TNPConnectionState<Nozzles>::MoneyUnits(Currency money) const
{
    // The remainder of the division is dropped: with a divisor of 100, 12345 units give 123.
    return core::utils::CurrToUnits(money) * MoneyMultiplier / MoneyDivisor;
}

template <int Nozzles>
void TNPConnectionState<Nozzles>::SetNozzlePrice(int nozzle, Currency price)
{
    // Nozzles count from 1, and a number out of range leaves both the price and PricesLoaded as
    // they were.
    if (nozzle < 1 || nozzle > Nozzles) return;
    Prices[static_cast<size_t>(nozzle)] = price;
    PricesLoaded = false;
}

template <int Nozzles>
std::uint8_t TNPConnectionState<Nozzles>::DeviceState() const
{
    // Without an open dose the lifted nozzle plays no part. The two error states differ so that
    // FollowError can tell whether there is a transaction to finish.
    if (DoseStage == 0) return (Status & kNpError) ? psError : psIdle;
    if (Status & kNpError) return psStoppedDueError;
    if (DoseStage == 1 || DoseStage == 2) return psStarting;
    // Past the starting stages, the nozzle decides. With a dose on nozzle 2, hanging it up makes
    // NozzleUp 0, which differs from 2 and ends the delivery.
    if (NozzleUp() != DoseNozzle) return psOutputComplete;
    return psOutput;
}

template <int Nozzles>
bool TNPConnectionState<Nozzles>::CountFailure()
{
    ++ErrorCount;
    // Tested for equality, so failures six to ten do not reopen the port again. A failed reopen is
    // only logged and the count goes on.
    if (ErrorCount == 5) {
        if (auto* com = dynamic_cast<core::TComPort*>(port_)) {
            try {
                com->Reopen();
            } catch (const std::exception& e) {
                Log(core::kLogLevelLog, rtl::Format("%d: %s", {address_, std::string(e.what())}));
            }
        }
    }
    return ErrorCount >= 10;
}

// The member bodies live in this .cpp, so a connection with another nozzle count needs its own
// instantiation here to link.
template class TNPConnectionState<kNpNozzles>;
template class TNPConnectionState<np3::kNozzles>;

// ---- Controller ----

template <class TConnection>
void TNPControllerBase<TConnection>::CycleOnPort()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        Cycle();
    } catch (const core::EDriverError& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: ошибка %s", {Address(), std::string(e.what())}));
        if (connection_->CountError()) LinkLost();
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: ошибка %s", {Address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

template <class TConnection>
void TNPControllerBase<TConnection>::QuickPoll()
{
    LockGuard lock(*this);
    switch (State) {
    case psStarting:
    case psCantStart:
    case psOutput:
    case psStopping: break;
    default: return;
    }
    // An answer exactly 2000 ms old is still recent enough; the query goes out from 2001 ms.
    if (connection_ == nullptr || CurrentLineTiming().TickMs() - connection_->LastAnswerTime() <= kKeepAliveMs) return;
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        connection_->QueryStatus();
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: %s", {Address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

template <class TConnection>
void TNPControllerBase<TConnection>::TakeNewPrice()
{
    auto s = Shared();
    // PriceSent makes this a one-time step: later calls do nothing until the flag is cleared
    // again. DoSetPrice takes the new price whatever the flag says.
    if (!s->PriceSent) {
        s->Price = s->NewPrice;
        s->PriceSent = true;
        connection_->SetNozzlePrice(NozzleNumber(), s->Price);
    }
}

template <class TConnection>
bool TNPControllerBase<TConnection>::FollowError(std::uint8_t& ds)
{
    TConnection& c = *connection_;
    // Shows the upper four status bits as hex: status 0x90 gives "NP-9".
    SetErrorText(rtl::Format("NP-%x", {int(c.Status >> 4)}));
    switch (State) {
    case psStarting:
    case psCantStart:
    case psOutput:
    case psStopping:
    case psStopped:
    case psOutputComplete:
        // This device state means a dose is open, so its volume is fetched; otherwise nothing was
        // delivered and Dispensed is set to 0.
        if (ds == psStoppedDueError) {
            Dispensed = c.FinishTransaction();
            FinishOutput(ds);
            // FinishOutput may have found an overflow, and that state has to survive; any other
            // result gives way to the error.
            if (State != psPendingOverflow) SetState(psStoppedDueError);
        } else {
            Dispensed = 0;
            SetState(psStoppedDueError);
        }
        return true;
    case psStoppedDueError:
    case psOverflow:
    case psPendingOverflow: return true;
    case psError: return false;
    default:
        // With no delivery at stake a reset is tried first. If the error clears, the caller goes
        // on in the same cycle with the fresh state in ds.
        c.ResetError();
        if (c.DeviceState() == psError) {
            SetState(psError);
            return true;
        }
        ds = c.DeviceState();
        return false;
    }
}

template <class TConnection>
void TNPControllerBase<TConnection>::FollowStartedPreset(std::uint8_t ds)
{
    TConnection& c = *connection_;
    if (ds == psOutput) {
        Dispensed = c.ReadTransaction();
        FinishOutput(ds);
        // Set after FinishOutput, so an overflow seen in the very first reading is not overwritten
        // by psOutput.
        if (State != psPendingOverflow) SetState(psOutput);
    } else if (ds == psOutputComplete) {
        Dispensed = c.FinishTransaction();
        FinishOutput(ds);
    }
}

template <class TConnection>
void TNPControllerBase<TConnection>::FollowDelivery(std::uint8_t ds)
{
    TConnection& c = *connection_;
    switch (State) {
    case psOutput:
        Dispensed = ds == psOutput ? c.ReadTransaction() : c.FinishTransaction();
        FinishOutput(ds);
        break;
    case psStopping:
        if (ds == psOutputComplete) {
            Dispensed = c.FinishTransaction();
            FinishOutput(ds);
        } else if (ds == psOutput) {
            // The block goes out only while neither the error nor the blocked bit is set, so one
            // already taken is not repeated. State stays psStopping until the device state
            // changes.
            if (!(c.Status & (kNpError | kNpBlocked))) c.Block();
        } else if (ds == psStarting) {
            c.Block();
            Dispensed = c.FinishTransaction();
            FinishOutput(ds);
        } else if (ds == psIdle) {
            Dispensed = 0;
            SetState(psStopped);
        }
        break;
    case psStoppedDueError:
        // A dispenser that delivers again after its error is blocked first; its volume is read in
        // a later cycle.
        if (c.DispensingUnblocked()) {
            c.Block();
        } else if (ds != psIdle) {
            Dispensed = c.ReadTransaction();
            FinishOutput(ds);
        }
        break;
    default: break;
    }
}

template <class TConnection>
void TNPControllerBase<TConnection>::FinishOutput(std::uint8_t ds)
{
    TConnection& c = *connection_;
    if (!Limited) {
        if (ds == psOutputComplete) {
            SetState(psOutputComplete);
            if (NPDoseLogging()) Log(core::kLogLevelDefault, rtl::Format(texts_.open, {Address(), Dispensed}));
        }
        return;
    }
    // With a Dose of 5000 and a limit of 10, 5010 still passes. At 5011 the dose overflows:
    // OverflowVolume becomes 11 and Dispensed is cut to 5000, in that order because the difference
    // needs the uncut value.
    if (Dispensed - OverflowLimit > Dose) {
        if (c.DispensingUnblocked()) c.Block();
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        if (State != psOverflow) {
            SetState(psPendingOverflow);
        } else if (NPDoseLogging()) {
            Log(core::kLogLevelDefault, rtl::Format(texts_.overflow, {Address(), Dispensed + OverflowVolume}));
        }
        return;
    }
    if (ds == psOutput) {
        // Slightly over the dose but within the limit: the flow is blocked, and the state waits
        // for the delivery to end.
        if (Dispensed > Dose && c.DispensingUnblocked()) c.Block();
        return;
    }
    // A dose of 5000 that ends at 4989 counts as stopped, one that ends at 4990 as complete.
    if (Dispensed + kShortMl < Dose) {
        SetState(psStopped);
    } else {
        SetState(psOutputComplete);
        if (NPDoseLogging()) Log(core::kLogLevelDefault, rtl::Format(texts_.limited, {Address(), Dispensed}));
    }
}

template <class TConnection>
void TNPControllerBase<TConnection>::DoReset()
{
    if (State == psInactive || State == psDisabled) return;
    // State is read before the base class resets. BlockPending makes NPReadStatusAndPendingBlock
    // repeat the block until the status shows it.
    if (State == psPendingOverflow || State == psOverflow) connection_->BlockPending = true;
    connection_->ClearDose();
    TPumpControllerLocal::DoReset();
}

template <class TConnection>
void TNPControllerBase<TConnection>::DoSetPrice()
{
    // Copied out, so that the handle from Shared() is gone before the connection is touched.
    Currency price;
    {
        auto s = Shared();
        s->Price = s->NewPrice;
        s->PriceSent = true;
        price = s->Price;
    }
    connection_->SetNozzlePrice(NozzleNumber(), price);
}

template <class TConnection>
void TNPControllerBase<TConnection>::DoAcquireCounter()
{
    if (Capabilities & kCapTotaliserReadable) {
        CounterErrors = 0;
        TPumpControllerLocal::DoAcquireCounter();
    } else {
        CounterState = pcsUnavailable;
    }
}

template <class TConnection>
void TNPControllerBase<TConnection>::CounterRead()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        Totaliser = connection_->GetTotal(NozzleNumber());
        CounterState = pcsReady;
    } catch (const std::exception& e) {
        // The third failure gives up; before that CounterState is left as it was. DoAcquireCounter
        // clears the count, a successful read does not.
        if (++CounterErrors >= 3) CounterState = pcsUnavailable;
        Log(core::kLogLevelLog, rtl::Format("%d: при получении счетчика: %s", {Address(), std::string(e.what())}));
    }
    port->ReleaseAccess();
}

template class TNPControllerBase<TNPConnection>;
template class TNPControllerBase<np3::TNPConnection>;

}  // namespace pumps::nuovo_pignone
