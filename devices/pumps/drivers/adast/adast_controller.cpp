// The ADAST driver and controller; see the header.
#include "devices/pumps/drivers/adast/adast_controller.h"

#include <cmath>
#include <mutex>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/port_address_key.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"

namespace pumps::adast {

namespace {

constexpr std::uint32_t kBaseCapabilities = 0x211;
// Compared with == in CountFailure, so a run of failures reopens the port once, at the fifth. A
// frame from the own address sets the count back to zero and arms it again.
constexpr int kReopenAtFailures = 5;
// Compared with >, so it is the eleventh failure in a row that reports the link lost, well after
// the reopening has had its chance.
constexpr int kLinkLostAfterFailures = 10;
// A Currency raw value counts ten-thousandths of a unit. A money dose of this size or more is sent
// to the dispenser as its volume (Dose) instead, and the whole-unit check of the older frame
// follows the same split.
constexpr std::int64_t kLargeMoneyDose = 100000000;  // 10000 currency units

std::unique_ptr<TPumpDriver> CreateAdast(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TAdastPumpDriver>(port, params);
}

// Guards the whole map below, which is shared by the controllers of all ports and addresses.
std::mutex g_liftedLock;
std::map<std::int32_t, int> g_lifted;

// Gives millilitres in steps of 10. The added 0.009 keeps a two-decimal reading that is stored
// slightly too low from losing its last digit: 12.34 becomes 12.349, then 1234.9, is cut to 1234
// and returned as 12340.
std::int32_t VolumeMl(double litres)
{
    return static_cast<std::int32_t>(std::trunc((litres + 0.009) * 100)) * 10;
}

// Statuses 1 to 10 are normal. The -1 is not sent by a nozzle: UpdateNozzleState returns it for a
// global answer.
bool IsErrorStatus(int s)
{
    return s == 0 || s == -1 || s >= 11;
}

}  // namespace

const PumpDriverClass kAdastPumpDriverClass{"TAdastPumpDriver", &CreateAdast};

// Returns 0 when nothing is stored for the address, the same value UpdateNozzleState stores when
// it finds no lifted nozzle.
int LiftedNozzleOf(const core::TComChannel* port, int address)
{
    std::lock_guard<std::mutex> l(g_liftedLock);
    const auto it = g_lifted.find(MakePortAddressKey(port, address));
    return it == g_lifted.end() ? 0 : it->second;
}

void SetLiftedNozzle(const core::TComChannel* port, int address, int nozzle)
{
    std::lock_guard<std::mutex> l(g_liftedLock);
    g_lifted[MakePortAddressKey(port, address)] = nozzle;
}

void ClearLiftedNozzles()
{
    std::lock_guard<std::mutex> l(g_liftedLock);
    g_lifted.clear();
}

// ---- Driver ----

TAdastPumpDriver::TAdastPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params)
{
    // A channel that is not a COM port keeps its own settings, and Open leaves it alone too.
    auto* com = dynamic_cast<core::TComPort*>(port);
    if (com == nullptr) return;
    com->SetOwnerDriver(this);
    // The fixed line settings come before the driver's parameter string is applied, so they cannot
    // overwrite what that string sets.
    com->SetBaudRate(9600);
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    com->SetHasMirror(!HasParam("nm"));
    // The echo follows "nm" (and "m", "hm"): the channel's default would
    // drop it on a plain port of a two-wire line.
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
}

const PumpDriverClass& TAdastPumpDriver::Class() const
{
    return kAdastPumpDriverClass;
}

void TAdastPumpDriver::Open(int portNumber)
{
    if (auto* com = dynamic_cast<core::TComPort*>(Port())) com->Open(portNumber);
}

TPumpControllerLocal* TAdastPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    // The unique_ptr owns the controller until Init has finished, so an exception there frees it
    // and the driver never lists a half-initialised one.
    auto controller = std::make_unique<TAdastPumpController>(this);
    controller->Init(desc);
    return AddController(std::move(controller));
}

// Sends a single stop frame to address 0 and reads no answer. A send error reaches the caller, but
// only after port access has been released.
void TAdastPumpDriver::StopAll()
{
    TStopRequestFrame stop;
    stop.SetAddress(0);
    Port()->AcquireAccess(true);
    try {
        stop.Send(*Port(), PortHasMirror());
    } catch (...) {
        Port()->ReleaseAccess();
        throw;
    }
    Port()->ReleaseAccess();
}

// The table holds prices by address and nozzle because a start frame carries the prices of all
// nozzles the dispenser lists, not just the one being started. Controllers fill it in Init and
// DoSetPrice, and Entries reads it.
void TAdastPumpDriver::SetNozzlePrice(int address, int nozzle, rtl::Currency price)
{
    prices_[address][nozzle] = price;
}

rtl::Currency TAdastPumpDriver::GetNozzlePrice(int address, int nozzle) const
{
    const auto a = prices_.find(address);
    if (a != prices_.end()) {
        const auto n = a->second.find(nozzle);
        if (n != a->second.end()) return n->second;
    }
    // A listed nozzle for which no controller has stored a price still needs an entry, so it gets
    // 1.0.
    return rtl::Currency::FromDouble(1.0);
}

// ---- Controller ----

TAdastPumpController::TAdastPumpController(TAdastPumpDriver* driver) : TPumpControllerLocal(driver), driver_(driver)
{
    Capabilities = kBaseCapabilities;
}

void TAdastPumpController::Log(int level, const std::string& text) const
{
    if (core::WillLog(level)) core::Log(level, "ADT", text);
}

void TAdastPumpController::Init(const PumpControllerDesc& desc)
{
    TPumpControllerLocal::Init(desc);
    // Makes this nozzle's price available to the start frames its neighbours at the same address
    // will build.
    driver_->SetNozzlePrice(Address(), Nozzle(), Shared()->Price);
    TransactionClosed = true;
    FailCount = 0;
    const auto address = static_cast<std::uint8_t>(Address());
    // These request frames are members that are reused for every exchange. The address is set once
    // here and later calls change only their contents.
    for (TAdastFrame* f : std::initializer_list<TAdastFrame*>{&status_, &stop_, &enable_, &pEnable_, &confirm_, &prices_})
        f->SetAddress(address);
    OldProtocol = driver_->HasParam("old");
    PriceBeforeStart = driver_->HasParam("ups");
    CustomerStartSupport = driver_->HasParam("css");
    CustomerStartPrepay = driver_->GetIntParam("csp", 0) == 1;
    CustomerStartVolume = driver_->GetIntParam("csv", 0);
    // Converts currency units to raw ten-thousandths, rounding to the nearest: 12.5 gives 125000.
    CustomerStartMoney = static_cast<std::int64_t>(std::llround(driver_->GetFloatParam("csc", 0) * 10000));
    Capabilities = kBaseCapabilities;
    if (!driver_->HasParam("nc")) Capabilities |= kCapTotaliserReadable;
}

std::int32_t TAdastPumpController::GetLiftedNozzle()
{
    return LiftedNozzleOf(GetPort(), Address());
}

bool TAdastPumpController::IsCustomerStartEnabled()
{
    LockGuard lock(*this);
    return CustomerStartSupport && TPumpControllerLocal::IsCustomerStartEnabled();
}

// Acts on FailCount but does not raise it; the caller must have done so first. Past the limit
// LinkLost is called on every further failure. A failed reopening is only logged, so polling goes
// on.
void TAdastPumpController::CountFailure()
{
    if (FailCount > kLinkLostAfterFailures) LinkLost();
    if (FailCount == kReopenAtFailures) {
        Log(core::kLogLevelLog, "reopening port");
        if (auto* com = dynamic_cast<core::TComPort*>(GetPort())) {
            try {
                com->Reopen();
            } catch (const std::exception& e) {
                Log(core::kLogLevelLog, rtl::Format("%d: xcpt: %s", {Address(), e.what()}));
            }
        }
    }
}

// Turns a send error into false plus one more failure, so callers need no handler for it. The
// failure is acted on here only when the port has an echo; otherwise the count waits for the next
// failed receive.
bool TAdastPumpController::SendFrame(const TAdastFrame& frame)
{
    const bool echo = driver_->PortHasMirror();
    bool sent = true;
    try {
        if (core::WillLog(core::kLogLevelExtraLog)) Log(core::kLogLevelExtraLog, ">> " + frame.LogStr());
        frame.Send(*GetPort(), echo);
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: xcpt: %s", {Address(), e.what()}));
        ++FailCount;
        sent = false;
    }
    if (!sent && echo) CountFailure();
    return sent;
}

// Returns a frame from the own address or null. Silence, a foreign address and an exception each
// count as one failure and go through CountFailure, so a caller only has to test for null.
std::unique_ptr<TAdastFrame> TAdastPumpController::ReceiveFrame()
{
    try {
        if (receive_.Receive(*GetPort(), FirstByteMs)) {
            if (receive_.Address() == static_cast<std::uint8_t>(Address())) {
                std::unique_ptr<TAdastFrame> out = receive_.CreateTyped();
                // A code without a class of its own is still proof that the dispenser answers. It
                // is handed on as a plain frame, which resets the failure count and which the
                // handlers pass over.
                if (!out) {
                    out = std::make_unique<TAdastFrame>();
                    out->SetAddress(receive_.Address());
                    out->SetCode(receive_.Code());
                    out->SetData(receive_.Data());
                }
                FailCount = 0;
                return out;
            }
            // Another dispenser's frame answers nothing this one asked.
            Log(core::kLogLevelLog, rtl::Format("%d: foreign address %d", {Address(), int(receive_.Address())}));
        }
        ++FailCount;
    } catch (const std::exception& e) {
        ++FailCount;
        Log(core::kLogLevelLog, rtl::Format("%d: xcpt: %s", {Address(), e.what()}));
    }
    CountFailure();
    return nullptr;
}

// Returns false only when no frame came. A handler's exception is logged and passed on, and
// PollDevice then releases the port.
bool TAdastPumpController::ReceiveAndHandle()
{
    std::unique_ptr<TAdastFrame> frame = ReceiveFrame();
    if (!frame) return false;
    // Must come before the handlers, because they choose their action by State and would otherwise
    // still see the lost link.
    if (State == psNoLink || State == psLinkLoss) LinkRestored();
    try {
        if (auto* s = dynamic_cast<TStatusResponseFrame*>(frame.get())) HandleStatus(*s);
        else if (auto* q = dynamic_cast<TTransEnableResponseFrame*>(frame.get())) HandleAuthorisation(*q);
        else if (auto* e = dynamic_cast<TTransEndResponseFrame*>(frame.get())) HandleTransactionEnd(*e);
        else if (auto* i = dynamic_cast<TTransInfoResponseFrame*>(frame.get())) HandleTransactionInfo(*i);
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: xcpt: %s", {Address(), e.what()}));
        throw;
    }
    return true;
}

// Does two jobs with one answer: it sets this nozzle's position, and it records for the whole
// address which nozzle is lifted. The result is this nozzle's status, or -1 for a global answer.
int TAdastPumpController::UpdateNozzleState(const TStatusResponseFrame& answer)
{
    const int s = answer.IsGlobal() ? -1 : answer.NozzleStatus(Nozzle());
    switch (s) {
    case 2: case 3: case 4: case 5: NozzlePosition = nsUp; break;
    case 6:
        // With the transaction closed, status 6 leaves the position as it was. Only an open
        // transaction makes it mean that the nozzle must be put down.
        if (!TransactionClosed) NozzlePosition = nsMustDown;
        break;
    case 7: case 9: case 11: case 15: NozzlePosition = nsMustDown; break;
    default: NozzlePosition = nsDown; break;
    }
    int lifted = 0;
    if (!answer.IsGlobal()) {
        // The first of at most six nozzles with status 3 or 4 counts as lifted. Statuses 2 and 5
        // put the own nozzle up in the switch above but do not enter the shared map. A global
        // answer stores 0.
        for (int k = 1; k <= 6 && k <= answer.DataLength(); ++k) {
            const int st = answer.NozzleStatus(k);
            if (st == 3 || st == 4) {
                lifted = k;
                break;
            }
        }
    }
    SetLiftedNozzle(GetPort(), Address(), lifted);
    return s;
}

// Moves the state according to the nozzle's status. Volumes never come this way: they arrive in
// the transaction frames, so a status can stop or fail a sale but does not complete one.
void TAdastPumpController::HandleStatus(const TStatusResponseFrame& answer)
{
    const int s = UpdateNozzleState(answer);
    switch (s) {
    case 1:
        if (State == psCantStart) SetState(psStarting);
        else if (State == psStopping) SetState(psStopped);
        break;
    case 2: case 3:
        if (State == psStopping) SetState(psStopped);
        break;
    case 4: case 5: break;
    case 6: case 7:
        if (State == psStarting) SetState(psCantStart);
        break;
    case 8: case 10:
        if (State == psCantStart) SetState(psStarting);
        break;
    case 9:
        // Status 9 during output or stopping ends the sale as stopped, and SubState 1 sets it
        // apart from the stops above. Before any output it only blocks the start, until status 1,
        // 8 or 10 lifts the block.
        if (State == psOutput || State == psStopping) {
            SetState(psStopped);
            SubState = 1;
        } else if (State == psStarting) {
            SetState(psCantStart);
        }
        break;
    default:
        // The status is shown in hexadecimal: 11 gives ADT-B, and a global answer gives ADT-FF.
        SetErrorText(s == -1 ? std::string("ADT-FF") : rtl::Format("ADT-%X", {s}));
        switch (State) {
        // A sale that is starting, running or stopped keeps its transaction and becomes stopped by
        // error. The overflow states stay as they are, so their volume can still be settled. All
        // other states become a plain error.
        case psStarting: case psCantStart: case psOutput: case psStopping: case psStopped:
            SetState(psStoppedDueError);
            break;
        case psStoppedDueError: case psPendingOverflow: case psOverflow: break;
        default: SetState(psError); break;
        }
        break;
    }
    // Runs after the switch on purpose: an error status has already turned psNoLink or psResetting
    // into psError and so does not end up idle here. A plain error clears itself on the first
    // status from 1 to 10.
    if (State == psNoLink || State == psResetting) SetState(psIdle);
    else if (State == psError && !IsErrorStatus(s)) SetState(psIdle);
    if (State == psIdle && ProductInput) SetState(psInputProduct);
}

// The dispenser's answer decides how many entries there are and their codes. The position in that
// list, counted from 1, is the nozzle number used to look up the price.
std::vector<PriceEntry> TAdastPumpController::Entries(const TTransEnableResponseFrame& answer) const
{
    std::vector<PriceEntry> out;
    for (int i = 1; i <= answer.EntryCount(); ++i) out.push_back({answer.EntryCode(i), driver_->GetNozzlePrice(Address(), i)});
    return out;
}

// Answers the dispenser's request to start. It accepts one in psStarting or psCantStart, or in
// psIdle when customer starts are enabled; in other states nothing is sent. Then it sends prices
// or an enable frame with the dose.
void TAdastPumpController::HandleAuthorisation(const TTransEnableResponseFrame& answer)
{
    if (answer.Nozzle() != Nozzle()) return;
    // Taken before the state changes below, since after SetState(psStarting) an idle nozzle can no
    // longer be recognised.
    const bool customerStart = State == psIdle && IsCustomerStartEnabled();
    if (State != psStarting) {
        if (State == psCantStart || customerStart) {
            SetState(psStarting);
        } else {
            if (State == psNoLink) LinkRestored();
            return;
        }
    }
    const std::vector<PriceEntry> entries = Entries(answer);
    // A price or dose too wide for its field refuses the start: nothing is
    // sent, the nozzle shows why.
    const auto refuse = [this](const char* text, const std::exception& e) {
        Log(core::kLogLevelDefault, rtl::Format("%d: %s", {Address(), e.what()}));
        SetErrorText(text);
        SetState(psStoppedDueError);
    };
    // With "ups" a changed price goes out alone and this call ends there; the enable frame is sent
    // on a later request. PriceSent is set only after an answer has come, so a lost price frame is
    // repeated.
    if (PriceBeforeStart && !Shared()->PriceSent) {
        try {
            prices_.SetEntries(entries);
        } catch (const EFieldTooWide& e) {
            refuse("ADT-BP", e);
            return;
        }
        if (SendFrame(prices_) && ReceiveFrame()) Shared()->PriceSent = true;
        return;
    }
    const TAdastFrame* chosen = nullptr;
    try {
        // This frame takes the dose as it stands. The older one in the other branch takes whole
        // units and litres only, and is also used for starts without a limit.
        if (Limited && !OldProtocol) {
            pEnable_.SetNozzle(Nozzle());
            pEnable_.SetEntries(entries);
            if (customerStart) pEnable_.SetVolumeDose(CustomerStartVolume);
            else if (!ByMoney || DoseAmount.Raw() >= kLargeMoneyDose) pEnable_.SetVolumeDose(Dose);
            else pEnable_.SetMoneyDose(DoseAmount);
            chosen = &pEnable_;
        } else {
            // Refuses a dose the whole-unit frame would cut short. A money dose of 12.50 is 125000
            // raw and leaves 5000, so it is refused; 15000 ml leaves nothing and goes out as 15.
            if (Limited && !customerStart &&
                ((ByMoney && DoseAmount.Raw() < kLargeMoneyDose && DoseAmount.Raw() % 10000 != 0) ||
                 ((!ByMoney || DoseAmount.Raw() >= kLargeMoneyDose) && Dose % 1000 != 0))) {
                SetErrorText("ADT-BS");
                SetState(psStoppedDueError);
                return;
            }
            enable_.SetEntries(entries);
            enable_.SetNozzle(Nozzle());
            if (customerStart) {
                enable_.SetPrepay(CustomerStartPrepay);
                enable_.SetMaxMoney(CustomerStartMoney / 10000);
                enable_.SetMaxVolume(CustomerStartVolume / 1000);
            } else {
                enable_.SetPrepay(Limited);
                // Only one of the two limits carries the dose and the other is zero. A start
                // without a limit sends 9999 as the volume and no prepay.
                if (Limited && (!ByMoney || DoseAmount.Raw() >= kLargeMoneyDose)) {
                    enable_.SetMaxMoney(0);
                    enable_.SetMaxVolume(Dose / 1000);
                } else if (Limited) {
                    enable_.SetMaxMoney(DoseAmount.Raw() / 10000);
                    enable_.SetMaxVolume(0);
                } else {
                    enable_.SetMaxMoney(0);
                    enable_.SetMaxVolume(9999);
                }
            }
            chosen = &enable_;
        }
    } catch (const EFieldTooWide& e) {
        refuse("ADT-BS", e);
        return;
    }
    // The new transaction is opened only once the frame has been built, so a value too wide for
    // its field does not create one. With Limited false, HandleTransactionEnd accepts whatever
    // volume was taken as complete.
    if (customerStart) {
        NextTransaction();
        Limited = false;
        SetState(psStarting);
        ByMoney = false;
        DoseAmount = rtl::Currency();
        Dose = 0;
    }
    // The reply is handled at once, inside this call, and may already report output. The state and
    // dose must therefore be final before this line.
    if (SendFrame(*chosen)) ReceiveAndHandle();
}

void TAdastPumpController::HandleTransactionInfo(const TTransInfoResponseFrame& answer)
{
    // Another nozzle's filling at the address is its own controller's:
    // taking it here would overwrite this nozzle's volume or start an
    // overflow on an idle nozzle.
    if (answer.Nozzle() != Nozzle()) return;
    Dispensed = VolumeMl(answer.Volume());
    Log(core::kLogLevelLog, rtl::Format("%d: ti %d, s: %d", {Address(), Dispensed, int(State)}));
    // A nozzle that reports a filling cannot be hanging in its holder, whatever the last status
    // said.
    if (NozzlePosition == nsDown) NozzlePosition = nsUp;
    // The first filling report is what turns a start into output and opens the transaction.
    if (State == psStarting || State == psCantStart) {
        SetState(psOutput);
        TransactionClosed = false;
    }
    // Allows 10 ml over the dose. For a dose of 20000, a reading of 20010 passes, while 20020
    // keeps 20000 as the sale and puts 20 into the overflow.
    if (State == psOutput && Limited && Dispensed - 10 > Dose) {
        OverflowVolume = Dispensed - Dose;
        Dispensed = Dose;
        SetState(psPendingOverflow);
    }
    if (State != psOutput && State != psStopping && State != psStopped) {
        if (State == psPendingOverflow || State == psOverflow) {
            // Every report carries the full volume, which was just written over Dispensed, so it
            // has to be split into dose and overflow again each time.
            if (Dispensed > Dose) {
                OverflowVolume = Dispensed - Dose;
                Dispensed = Dose;
            }
        } else if (State != psStoppedDueError) {
            // Fuel is flowing although no sale is under way here. It gets a transaction of its own
            // with a zero dose, and the whole volume counts as overflow.
            Log(core::kLogLevelDefault, rtl::Format("%d: OVERFLOW %d", {Address(), Dispensed}));
            NextTransaction();
            SetState(psOverflow);
            Dose = 0;
            OverflowVolume = Dispensed;
            Dispensed = 0;
            Limited = false;
        }
    }
    // In every state but psOutput the flow has to end, so each report is met with a stop. The
    // reply is read to take it off the line; its content is not used.
    if (State != psOutput && SendFrame(stop_)) ReceiveFrame();
}

// Settles the final volume, confirms the transaction to the dispenser and takes the status from
// its reply. The state is decided before the confirmation, so the volume is already held here when
// the dispenser is told it may let go.
void TAdastPumpController::HandleTransactionEnd(const TTransEndResponseFrame& answer)
{
    // Only the nozzle's own controller closes a transaction: a confirm from
    // another would make the dispenser forget it before its owner read it.
    if (answer.Nozzle() != Nozzle()) return;
    const std::int32_t v = VolumeMl(answer.Volume());
    Log(core::kLogLevelLog, rtl::Format("%d: te %d, s: %d", {Address(), v, int(State)}));
    switch (State) {
    case psOutput: case psStopping: case psStopped: case psStoppedDueError: case psPendingOverflow: case psOverflow:
        Dispensed = v;
        if (State == psPendingOverflow || State == psOverflow) {
            OverflowVolume = Dispensed - Dose;
            Dispensed = Dose;
        } else if (Limited) {
            // Within 10 ml of the dose counts as complete. For a dose of 20000, 19980 is a stopped
            // sale, 19990 to 20010 are complete, and 20020 is an overflow of 20. A sale stopped by
            // an error keeps that state unless it overflowed.
            if (Dispensed + 10 < Dose) {
                if (State != psStoppedDueError) SetState(psStopped);
            } else if (Dispensed - 10 > Dose) {
                OverflowVolume = Dispensed - Dose;
                Dispensed = Dose;
                SetState(psPendingOverflow);
            } else if (State != psStoppedDueError) {
                SetState(psOutputComplete);
            }
        } else if (State == psOutput || State == psStopping || State == psStopped) {
            SetState(psOutputComplete);
        }
        break;
    // In other states, such as psOutputComplete, the volume is left alone but the transaction is
    // still confirmed. An end frame that arrives twice therefore does not alter a settled sale.
    default:
        break;
    }
    confirm_.SetTransactionId(answer.TransactionId());
    if (!SendFrame(confirm_)) return;
    std::unique_ptr<TAdastFrame> reply = ReceiveFrame();
    if (!reply) return;
    // Reached only when the confirmation was sent and something answered it; otherwise the flag
    // keeps its value.
    TransactionClosed = true;
    if (auto* s = dynamic_cast<TStatusResponseFrame*>(reply.get())) {
        const int own = UpdateNozzleState(*s);
        if (State != psInputProduct) {
            if (own == -1 || own == 0 || own >= 11) SetState(psStoppedDueError);
            else if (own == 9 && State == psOutput) {
                SetState(psStopped);
                SubState = 1;
            }
            if (State == psNoLink) SetState(ProductInput ? psInputProduct : psIdle);
        }
    }
}

// One request and its answer, with port access held throughout. While stopping, the stop frame
// takes the place of the status request, so it is repeated on each poll until an answer changes
// the state.
void TAdastPumpController::PollDevice()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        const TAdastFrame& request = State == psStopping ? static_cast<const TAdastFrame&>(stop_) : status_;
        if (SendFrame(request)) ReceiveAndHandle();
    } catch (...) {
        Log(core::kLogLevelFullLog, rtl::Format("%d: %d", {Address(), int(State)}));
        port->ReleaseAccess();
        throw;
    }
    Log(core::kLogLevelFullLog, rtl::Format("%d: %d", {Address(), int(State)}));
    port->ReleaseAccess();
}

void TAdastPumpController::DoReset()
{
    if (State == psInactive || State == psDisabled) return;
    SavedState = psIdle;
    // Set before the first answer is read, so that status 6 makes UpdateNozzleState report a
    // nozzle still to be put down. The idle branch below then derives the real value from that
    // position.
    TransactionClosed = false;
    Dispensed = 0;
    Dose = 0;
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    try {
        // A leftover transaction end is confirmed and followed by another round, because the
        // dispenser's next answer may show something else. Other outcomes leave the loop, and
        // three rounds are the limit.
        for (int round = 0; round < 3; ++round) {
            std::unique_ptr<TAdastFrame> answer;
            FailCount = 0;
            while (FailCount <= kLinkLostAfterFailures) {
                if (FailCount == kReopenAtFailures) {
                    Log(core::kLogLevelLog, "reopening port");
                    if (auto* com = dynamic_cast<core::TComPort*>(port)) {
                        try {
                            com->Reopen();
                        } catch (const std::exception&) {
                        }
                    }
                }
                if (SendFrame(status_)) answer = ReceiveFrame();
                if (answer) break;
                // A silent attempt was already counted in ReceiveFrame, so it adds two in all.
                // When sending works but nothing answers, the count reaches 12 after six attempts
                // and the loop ends.
                ++FailCount;
            }
            if (!answer) {
                SetState(psNoLink);
                break;
            }
            if (ProductInput) {
                SetState(psInputProduct);
                break;
            }
            if (auto* s = dynamic_cast<TStatusResponseFrame*>(answer.get())) {
                const int own = UpdateNozzleState(*s);
                if (own == -1 || own == 0 || own == 11 || own == 12) {
                    SetState(psError);
                } else {
                    TransactionClosed = NozzlePosition != nsMustDown;
                    SetState(psIdle);
                }
                break;
            }
            if (auto* e = dynamic_cast<TTransEndResponseFrame*>(answer.get())) {
                // The volume of this old transaction is not taken over; it is only confirmed so
                // that the dispenser can leave it behind.
                confirm_.SetTransactionId(e->TransactionId());
                if (!SendFrame(confirm_)) break;
                std::unique_ptr<TAdastFrame> reply = ReceiveFrame();
                if (auto* s = dynamic_cast<TStatusResponseFrame*>(reply.get())) UpdateNozzleState(*s);
                SetState(psIdle);
                continue;
            }
            if (auto* i = dynamic_cast<TTransInfoResponseFrame*>(answer.get())) {
                // The dispenser is still delivering during the reset. It is told to stop, and any
                // volume above zero is kept and shown as an overflow.
                Dispensed = static_cast<std::int32_t>(std::llround(i->Volume() * 100)) * 10;
                if (SendFrame(stop_)) ReceiveFrame();
                if (Dispensed > 0) SetState(psOverflow);
                break;
            }
            SetState(psIdle);
            break;
        }
        if (State == psIdle && ProductInput) SetState(psInputProduct);
    } catch (...) {
        port->ReleaseAccess();
        throw;
    }
    port->ReleaseAccess();
}

void TAdastPumpController::DoStop()
{
    // Nothing has been delivered yet, so the sale ends without a word to the dispenser.
    if (State == psCantStart) {
        SetState(psStopped);
    } else if (State == psOutput || State == psStarting) {
        // The state must change first, because PollDevice picks the stop frame by it. Polling here
        // sends the stop at once instead of at the next turn.
        SetState(psStopping);
        PollDevice();
    }
}

void TAdastPumpController::DoSetPrice()
{
    {
        auto s = Shared();
        s->Price = s->NewPrice;
        // With "ups" the new price still has to reach the dispenser, and HandleAuthorisation sends
        // it before the next start. Otherwise the prices travel in the enable frame and nothing is
        // pending.
        s->PriceSent = !PriceBeforeStart;
    }
    driver_->SetNozzlePrice(Address(), Nozzle(), Shared()->Price);
}

void TAdastPumpController::DoAcquireCounter()
{
    core::TComChannel* port = GetPort();
    port->AcquireAccess(true);
    // Set before the exchange, so silence, a different frame or an error leaves the counter
    // unavailable. Totaliser then keeps its earlier value.
    CounterState = pcsUnavailable;
    try {
        TCounterRequestFrame request;
        request.SetAddress(static_cast<std::uint8_t>(Address()));
        request.SetNozzle(Nozzle());
        SendFrame(request);
        std::unique_ptr<TAdastFrame> answer = ReceiveFrame();
        // The cast gives null both for a missing answer and for another kind of frame, so one test
        // covers both.
        if (auto* c = dynamic_cast<TCounterResponseFrame*>(answer.get())) {
            Totaliser = c->TotaliserMl();
            CounterState = pcsReady;
        }
    } catch (const std::exception& e) {
        Log(core::kLogLevelLog, rtl::Format("%d: xcpt: %s", {Address(), e.what()}));
    }
    port->ReleaseAccess();
}

}  // namespace pumps::adast
