// The shelf pump driver, its sides and controllers; see the header for the
// step.
#include "devices/pumps/drivers/shelf/shelf_controller.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/base/log.h"
#include "core/base/ucy.h"
#include "core/channels/com_port.h"
#include "devices/serial/param_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"

namespace pumps::shelf {

namespace {

std::mutex g_sidesLock;
std::vector<std::unique_ptr<TShelfPumpSide>> g_sides;

constexpr int kBaudLow = 9600;
constexpr int kBaudHigh = 19200;
constexpr int kMuxSettleMs = 500;
// The volume a dispenser may run past a dose or stop short of it before
// the output counts as an overflow or as stopped early.
constexpr std::int32_t kDoseSlack = 10;

std::unique_ptr<TPumpDriver> CreateShelfDriver(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TShelfPumpDriver>(port, params);
}

// The fuelling states where the dispenser's volume is ours: output,
// starting, can't start, stopping, and paused to overflow.
bool TracksVolume(std::uint8_t s)
{
    return s == psOutput || (s >= psStarting && s <= psStopping) || (s >= psPaused && s <= psOverflow);
}

// The states a finish turns into stopped or complete (overflows are left
// to the pump object).
bool EndsOnFinish(std::uint8_t s)
{
    return s == psOutput || (s >= psStarting && s <= psStopping) || (s >= psPaused && s <= psResuming);
}

int SideNumberOfAddress(int address)
{
    return AddressSide(address);
}

}  // namespace

const PumpDriverClass kShelfPumpDriverClass{"TShelfPumpDriver", &CreateShelfDriver};

// ---- Side ----

TShelfPumpSide::TShelfPumpSide(core::TComChannel* port, int module, int side) : Port(port), Module(module), Side(side)
{
}

TShelfPumpSide::~TShelfPumpSide() = default;

void TShelfPumpSide::ReadParams(const TPumpDriver& driver)
{
    KeyboardDisabled = driver.HasParam("dk");
    if (driver.HasParam("b")) ConfiguredBaud = driver.GetIntParam("b", 0);
    else ConfiguredBaud = driver.GetIntParam("baud", 0);
}

void TShelfPumpSide::Log(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    core::Log(level, "SHF", rtl::Format("%d%dX: %s", {Module, Side, text}));
}

void TShelfPumpSide::Sync(int position)
{
    CurrentPosition = position;
    if (ConfiguredBaud != 0 || DetectedBaud != 0) Connection->StatusRequest(position);
    else DetectBaud(position);
    if (SideState != kSideIdle) return;
    if (KeyboardDisabled) {
        if (KeyboardState != kKeyboardLocked && KeyboardState != kKeyboardBusy) {
            Connection->KeyboardLock(position);
            KeyboardState = kKeyboardLocked;
        }
    } else if (KeyboardState == kKeyboardUnknown || KeyboardState == kKeyboardLocked) {
        Connection->KeyboardUnlock(position);
        KeyboardState = kKeyboardUnlocked;
    }
}

void TShelfPumpSide::DetectBaud(int position)
{
    auto* com = dynamic_cast<core::TComPort*>(Port);
    if (com == nullptr) {
        // A line without a rate of its own (a socket) needs no detection.
        Connection->StatusRequest(position);
        return;
    }
    com->Close();
    com->SetBaudRate(com->BaudRate() == kBaudLow ? kBaudHigh : kBaudLow);
    com->Open(com->ComNumber());
    if (com->GetChannelNumber() > 3) CurrentLineTiming().SleepMs(kMuxSettleMs);
    Connection->StatusRequest(position);
    DetectedBaud = com->BaudRate();
    Log(core::kLogLevelLog, rtl::Format("%d baud detected", {DetectedBaud}));
}

bool TShelfPumpSide::ReadTotaliser(int position, std::int64_t& value)
{
    if (Connection->TotaliserRequest(position) != kAnsTotaliser) return false;
    value = static_cast<std::int64_t>(Connection->Answer.Payload32(0)) * 10;
    return true;
}

void TShelfPumpSide::PresetStart(int position, std::int32_t maxVolume, bool byMoney, std::int64_t amount,
                                 std::int64_t price)
{
    const std::uint8_t code = byMoney ? Connection->PresetMoney(position, price, amount)
                                      : Connection->PresetVolume(position, price, maxVolume / 10);
    if (code == kAnsNak) return;
    OutputActive = true;
    ActivePosition = position;
    DispensedVolume = -1;
}

void TShelfPumpSide::StartOrder(std::int64_t price)
{
    OrderPending = false;
    if (OrderByVolume) Connection->PresetVolume(OrderPosition, price, OrderQuantity);
    else Connection->PresetMoney(OrderPosition, price, OrderQuantity);
}

int TShelfPumpSide::CommandPosition() const
{
    if (ActivePosition != 0) return ActivePosition;
    if (LiftedPosition != 0) return LiftedPosition;
    if (CurrentPosition != 0) return CurrentPosition;
    return 1;
}

void TShelfPumpSide::Pause()
{
    Connection->Pause(CommandPosition());
}

void TShelfPumpSide::Run()
{
    Connection->Run(CommandPosition());
}

void TShelfPumpSide::Stop()
{
    Connection->Stop(CommandPosition());
}

void TShelfPumpSide::OnAnswer(const TShelfFrame& /*request*/, const TShelfFrame& answer)
{
    if (inHandler_) return;
    inHandler_ = true;
    const std::uint8_t code = answer.Code();
    if (code == kAnsOrder && !OrderPending) {
        Log(core::kLogLevelLog,
            rtl::Format("<- <83>(%.2x %.2x %d)", {int(answer.PayloadByte(2)), int(answer.PayloadByte(3)),
                                                  static_cast<std::int64_t>(answer.Payload24(6))}));
        OrderPending = true;
        OrderFlags = answer.PayloadByte(2);
        OrderByVolume = (OrderFlags & 1) != 0;
        OrderPosition = answer.PayloadByte(3) % 5 + 1;
        OrderQuantity = static_cast<std::int32_t>(answer.Payload24(6));
    }
    const bool outputCode = code == kAnsOutput || code == kAnsOutputAt || code == kAnsVolume || code == kAnsFinal;
    if (outputCode && !OutputActive) {
        OutputActive = true;
        ActivePosition = (code == kAnsOutputAt ? answer.PayloadByte(3) : answer.Address()) % 5 + 1;
    } else if (code >= kAnsStatusFirst && code <= kAnsOrder) {
        OutputActive = false;
    }
    if (code == kAnsOutput || code == kAnsOutputAt || code == kAnsVolume)
        DispensedVolume = static_cast<std::int32_t>(answer.Payload24(4)) * 10;
    if (code == kAnsFinal) {
        FinalAvailable = true;
        FinalVolume = static_cast<std::int32_t>(answer.Payload24(2)) * 10;
        DispensedVolume = FinalVolume;
    }
    const bool status = (code >= kAnsStatusFirst && code <= kAnsOutputAt) || code == kAnsFinal;
    if (status) {
        const std::uint8_t lifted = answer.PayloadByte(0);
        const std::uint8_t flags = answer.PayloadByte(1);
        if (!StatusLogged || LastStatus[0] != code || LastStatus[1] != lifted || LastStatus[2] != flags) {
            Log(core::kLogLevelLog, rtl::Format("<- <%.2x>[%.2x/%.2x]", {int(code), int(lifted), int(flags)}));
            LastStatus[0] = code;
            LastStatus[1] = lifted;
            LastStatus[2] = flags;
            StatusLogged = true;
        }
        int position = 0;
        for (int p = 1; p <= 5; ++p) {
            if (lifted & (1u << p)) {
                position = p;
                break;
            }
        }
        LiftedPosition = position;
        if (flags & kStatusPaused) SideState = kSidePaused;
        else if (flags & kStatusIdle) SideState = kSideIdle;
        else if (flags & kStatusReleased) {
            if (flags & kStatusRunning) SideState = kSideDispensing;
            else if (SideState == kSideIdle) SideState = kSideReleased;
        }
        if (flags & kStatusKeyboardBusy) KeyboardState = kKeyboardBusy;
        else if (KeyboardState == kKeyboardBusy) KeyboardState = kKeyboardUnlocked;
    }
    inHandler_ = false;
}

void TShelfPumpSide::OnLinkLost()
{
    SideState = kSideUnknown;
    KeyboardState = kKeyboardUnknown;
}

TShelfPumpSide* GetShelfSide(TShelfPumpController* controller, core::TComChannel* port, int module, int side)
{
    std::lock_guard<std::mutex> lock(g_sidesLock);
    TShelfPumpSide* found = nullptr;
    for (const auto& s : g_sides) {
        if (s->Port == port && s->Module == module && s->Side == side) {
            found = s.get();
            break;
        }
    }
    if (found == nullptr) {
        auto created = std::make_unique<TShelfPumpSide>(port, module, side);
        TShelfPumpSide* s = created.get();
        s->Connection = GetShelfConnection(s, port, AddressByte(module, side, 1));
        s->Connection->AddAnswerHandler(s, [s](const TShelfFrame& request, const TShelfFrame& answer) {
            s->OnAnswer(request, answer);
        });
        s->Connection->AddLinkLostHandler(s, [s] { s->OnLinkLost(); });
        g_sides.push_back(std::move(created));
        found = s;
    }
    if (std::find(found->Controllers.begin(), found->Controllers.end(), controller) == found->Controllers.end())
        found->Controllers.push_back(controller);
    return found;
}

void ReleaseShelfSide(TShelfPumpController* controller, TShelfPumpSide* side)
{
    if (side == nullptr) return;
    std::lock_guard<std::mutex> lock(g_sidesLock);
    std::erase(side->Controllers, controller);
    if (!side->Controllers.empty()) return;
    side->Connection->RemoveAnswerHandler(side);
    side->Connection->RemoveLinkLostHandler(side);
    ReleaseShelfConnection(side);
    std::erase_if(g_sides, [side](const auto& s) { return s.get() == side; });
}

int ShelfSideCount()
{
    std::lock_guard<std::mutex> lock(g_sidesLock);
    return static_cast<int>(g_sides.size());
}

// ---- Controller ----

TShelfPumpController::TShelfPumpController(TShelfPumpDriver* driver)
    : TPumpControllerLocal(driver), shelfDriver_(driver)
{
    Capabilities = 8765;
}

TShelfPumpController::~TShelfPumpController()
{
    ReleaseShelfSide(this, Side);
}

void TShelfPumpController::Configure()
{
    const TPumpDriver& d = *shelfDriver_;
    MinDose = d.GetIntParam("msd", 1000);
    MinRestDose = d.GetIntParam("mrd", 10);
    PriceMultiplier = d.GetFloatParam("pm", 1.0);
    PriceDivisor = d.GetFloatParam("pd", 1.0);
    if (PriceDivisor == 0) PriceDivisor = 1.0;  // a zero divisor would make every price infinite
    LogVolumeChanges = d.HasParam("lcd");
    if (d.HasParam("np")) Capabilities &= ~(kCapPause | kCapResume);
}

void TShelfPumpController::TakeSide()
{
    Side = GetShelfSide(this, GetPort(), AddressModule(Address), SideNumberOfAddress(Address));
    Side->Connection->ReadParams(*shelfDriver_);
    Side->ReadParams(*shelfDriver_);
}

std::int32_t TShelfPumpController::GetMinDose()
{
    return MinDose != 0 ? MinDose : TPumpControllerLocal::GetMinDose();
}

std::int32_t TShelfPumpController::GetMinRestDose()
{
    return MinRestDose != 0 ? MinRestDose : TPumpControllerLocal::GetMinRestDose();
}

std::int32_t TShelfPumpController::GetLiftedNozzle()
{
    PumpLockGuard lock(*this);
    const std::int32_t lifted = Side != nullptr ? Side->LiftedPosition.load() : 0;
    if (lifted != loggedLifted_) {
        loggedLifted_ = lifted;
        LogLine(core::kLogLevelLog, rtl::Format("> rn%d", {lifted}));
    }
    return lifted;
}

void TShelfPumpController::DoSetPrice()
{
    PumpLockGuard lock(*this);
    Price = NewPrice;
    PriceSent = true;  // the price goes with every preset
}

void TShelfPumpController::DoForceOutput()
{
    LogLine(core::kLogLevelLog, "< force");
    TPumpControllerLocal::DoForceOutput();
}

void TShelfPumpController::DoDeactivate()
{
    TPumpControllerLocal::DoDeactivate();
    LogState(">");
}

void TShelfPumpController::DoDisable()
{
    TPumpControllerLocal::DoDisable();
    LogState(">");
}

std::int64_t TShelfPumpController::ScaledUnits(rtl::Currency value) const
{
    const long double units = static_cast<long double>(core::ucy::CurrencyToUnits(value));
    return rtl::RoundToInt64(units * PriceMultiplier / PriceDivisor, rtl::Rounding::HalfEven);
}

void TShelfPumpController::PollDevice()
{
    LogState("<");
    TShelfPumpSide* side = Side;
    try {
        if (side == nullptr) throw rtl::Exception("shelf controller without a side");
        side->Sync(Nozzle);
        LinkRestored();
        if (side->LiftedPosition != Nozzle) NozzlePosition = nsDown;
        else if (NozzlePosition != nsMustDown) NozzlePosition = nsUp;
        const bool haveVolume = side->DispensedVolume >= 0;
        switch (side->SideState) {
        case kSideIdle:
            if (State == psNoLink || State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
            if (State == psIdle) {
                if (side->OrderPending && !CustomerStart() && !OrderBelongsToActiveSibling())
                    side->OrderPending = false;
            } else if ((State == psStarting || State == psCantStart) && !CustomerStarted) {
                SetState(psStarting);
                if (side->LiftedPosition == Nozzle) OperatorPreset();
                else if (side->LiftedPosition != 0) SetState(psCantStart);
            } else if (State == psOutput || State == psStopping || (State >= psPaused && State <= psOverflow)) {
                if (side->FinalAvailable) {
                    UpdateVolume(side->FinalVolume);
                    Finish();
                    side->FinalAvailable = false;
                } else {
                    Finish();
                }
            }
            break;
        case kSideReleased:
            if (State == psCantStart) SetState(psStarting);
            if (State != psStarting && State != psResuming) side->Stop();
            break;
        case kSideDispensing:
            if (TracksVolume(State) && haveVolume) UpdateVolume(side->DispensedVolume);
            if (State == psStarting || State == psCantStart || State == psResuming) SetState(psOutput);
            if (State == psPausing) side->Pause();
            else if (State != psOutput) side->Stop();
            break;
        case kSidePaused:
            if (TracksVolume(State) && haveVolume) UpdateVolume(side->DispensedVolume);
            if (State == psOutput || State == psStarting || State == psCantStart || State == psPausing)
                SetState(psPaused);
            if (State == psResuming) {
                if (side->LiftedPosition == Nozzle) side->Run();
            } else if (State != psPaused) {
                side->Stop();
            }
            break;
        default: break;
        }
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, e.what());
        const auto* driverError = dynamic_cast<const core::EDriverError*>(&e);
        if (driverError != nullptr && side != nullptr && side->Connection->LinkLost) {
            CustomerStarted = false;
            LinkLost();
        }
    }
    LogState(">");
}

void TShelfPumpController::UpdateVolume(std::int32_t volume)
{
    Dispensed = volume;
    if ((Limited || State == psPendingOverflow || State == psOverflow) && Dispensed > Dose + kDoseSlack) {
        if (State != psOverflow) SetState(psPendingOverflow);
        OverflowVolume = volume - Dose;
        Dispensed = Dose;
    }
}

void TShelfPumpController::Finish()
{
    CustomerStarted = false;
    if (!EndsOnFinish(State)) return;
    SetState(Limited && Dispensed < Dose - kDoseSlack ? psStopped : psOutputComplete);
}

void TShelfPumpController::OperatorPreset()
{
    const std::int64_t price = ScaledUnits(Price);
    const std::int32_t maxDose = shelfDriver_->GetMaxDose();
    const std::int32_t volume = std::min(Dose, maxDose);
    if (!Limited && Dose == 0) Side->PresetStart(Nozzle, maxDose, false, 0, price);
    else if (ByMoney) Side->PresetStart(Nozzle, volume, true, ScaledUnits(DoseAmount), price);
    else Side->PresetStart(Nozzle, volume, false, 0, price);
}

bool TShelfPumpController::CustomerStart()
{
    if (!IsCustomerStartEnabled()) return false;
    if (Side->OrderPosition == Nozzle) {
        Side->StartOrder(ScaledUnits(RememberedPrice));
        NextTransaction();
        SetState(psStarting);
        Limited = false;
        Dispensed = 0;
        CustomerStarted = true;
        return true;
    }
    for (TShelfPumpController* other : Side->Controllers) {
        if (other == this || other->Nozzle != Side->OrderPosition) continue;
        bool moved = false;
        {
            PumpLockGuard lock(*other);
            if (other->State == psInactive) {
                other->SetState(psResetting);
                other->PublishStatus();
                moved = true;
            }
        }
        if (moved) {
            // The side's active nozzle moves to the one the customer chose;
            // that controller starts the order at its next step.
            SetState(psInactive);
            return true;
        }
    }
    return false;
}

bool TShelfPumpController::OrderBelongsToActiveSibling() const
{
    // An order for another nozzle that has a working controller of its own
    // is that controller's to take or drop.
    for (const TShelfPumpController* other : Side->Controllers) {
        if (other != this && other->Nozzle == Side->OrderPosition && other->State != psInactive &&
            other->State != psDisabled)
            return true;
    }
    return false;
}

void TShelfPumpController::CounterRead()
{
    LogCounterState("<");
    try {
        std::int64_t value = 0;
        if (Side != nullptr && Side->ReadTotaliser(Nozzle, value)) {
            Totaliser = value;
            CounterState = pcsReady;
        }
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, e.what());
    }
    LogCounterState(">");
}

void TShelfPumpController::LogLine(int level, const std::string& text) const
{
    if (!core::WillLog(level)) return;
    core::Log(level, "SHF",
              rtl::Format("%d%d%d: %s", {AddressModule(Address), AddressSide(Address), AddressPosition(Address), text}));
}

void TShelfPumpController::LogState(const char* direction)
{
    if (!core::WillLog(core::kLogLevelLog)) return;
    try {
        std::string pieces;
        const auto add = [&pieces](const std::string& piece) {
            pieces += ' ';
            pieces += piece;
        };
        if (State != loggedState_) {
            std::string piece(PumpStateName(State));
            if (State == psStarting) {
                if (Limited && ByMoney) piece += rtl::Format("(%f$)", {DoseAmount.ToDouble()});
                else if (Limited) piece += rtl::Format("(%fL)", {Dose / 1000.0});
                else if (Dose != 0) piece += rtl::Format("(~%f)", {Dose / 1000.0});
                else piece += "(~)";
            } else if (State == psStopped || State == psOutputComplete) {
                piece += rtl::Format("(%d)", {Dispensed});
            } else if (State == psPendingOverflow || State == psOverflow) {
                piece += rtl::Format("(%d) !%d!", {Dispensed, OverflowVolume});
            }
            add(piece);
            loggedState_ = State;
        }
        if (NozzlePosition != loggedNozzle_) {
            add(std::string(NozzleStateName(NozzlePosition)));
            loggedNozzle_ = NozzlePosition;
        }
        if (LogVolumeChanges && Dispensed != loggedVolume_) {
            add(rtl::Format("{%d}", {Dispensed}));
            loggedVolume_ = Dispensed;
        }
        if (OverflowVolume != loggedOverflow_) {
            add(rtl::Format("!%d!", {OverflowVolume}));
            loggedOverflow_ = OverflowVolume;
        }
        if (!pieces.empty()) LogLine(core::kLogLevelLog, direction + pieces);
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, std::string("LogStateChangeError: ") + e.what());
    }
}

void TShelfPumpController::LogCounterState(const char* direction)
{
    if (!core::WillLog(core::kLogLevelLog)) return;
    try {
        if (CounterState == loggedCounter_) return;
        std::string line = std::string(direction) + " " + std::string(PumpCounterStateName(CounterState));
        if (CounterState == pcsReady) line += rtl::Format(" [%d]", {Totaliser});
        loggedCounter_ = CounterState;
        LogLine(core::kLogLevelLog, line);
    } catch (const std::exception& e) {
        LogLine(core::kLogLevelLog, std::string("LogCounterStateChangeError: ") + e.what());
    }
}

// ---- Driver ----

TShelfPumpDriver::TShelfPumpDriver(core::TComChannel* port, const std::string& params) : TPumpDriver(port, params) {}

const PumpDriverClass& TShelfPumpDriver::Class() const
{
    return kShelfPumpDriverClass;
}

void TShelfPumpDriver::Open(int portNumber)
{
    auto* com = dynamic_cast<core::TComPort*>(Port());
    if (com == nullptr) return;  // a socket line has no line settings
    com->SetBaudRate(kBaudHigh);
    com->SetDataBits(8);
    com->SetParity(core::kParityNone);
    com->SetStopBits(core::kStopBitsOne);
    serial::SetComPortParamsStr(*com, GetParamsText(), false);
    com->Open(portNumber);
}

TPumpControllerLocal* TShelfPumpDriver::CreateController(const PumpControllerDesc& desc)
{
    auto controller = std::make_unique<TShelfPumpController>(this);
    controller->Init(desc);
    controller->Configure();
    controller->TakeSide();
    return AddController(std::move(controller));
}

}  // namespace pumps::shelf
