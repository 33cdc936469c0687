// The Tokheim LON driver and controller; see the header.
#include "devices/pumps/drivers/lon/tokheim_lon_controller.h"

#include <mutex>

#include "core/base/time/monotime.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/lon/lon_common.h"
#include "devices/pumps/pump_types.h"

namespace pumps::lon {

namespace {

constexpr const char* kLogTag = "TKH";
constexpr std::uint32_t kCapabilities = 0x0030;
constexpr std::uint32_t kCapMoney = 0x0200;
constexpr std::int64_t kTransactionWaitMs = 5000;
constexpr int kFpLinkLost = -1;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TTokheimLonPumpDriver>(port, params);
}

// The four digits of a transaction buffer's address.
std::string SequenceText(const TDeviceDb& db) { return Printf("%02X%02X", db.Address.Bytes[2], db.Address.Bytes[3]); }

[[noreturn]] void Refuse(const PumpControllerDesc& desc, const char* key)
{
    core::Raise(core::EDriverError(
        Printf("%d.%d: Неверно задано значение параметра '%s'", desc.fuelingPoint, desc.address, key),
        core::kDrvErrBadData));
}

}  // namespace

const PumpDriverClass kTokheimLonPumpDriverClass{"TTokheimLonPumpDriver", &Create};

const PumpDriverClass& TTokheimLonPumpDriver::Class() const { return kTokheimLonPumpDriverClass; }

std::unique_ptr<TIfsfPumpController> TTokheimLonPumpDriver::NewController(const PumpControllerDesc& desc)
{
    auto c = std::make_unique<TTokheimLonPumpController>(this);
    if (HasParam("am")) c->Capabilities |= kCapMoney;
    if (HasParam("pm") || HasParam("pd")) {
        double factor = 1.0;
        if (HasParam("pm")) factor *= static_cast<double>(ParseWhole(GetParam("pm", "")).value_or(1));
        if (HasParam("pd")) {
            std::int64_t divisor = ParseWhole(GetParam("pd", "")).value_or(1);
            if (divisor == 0) divisor = 1;
            factor /= static_cast<double>(divisor);
        }
        c->PriceFactor = factor;
    } else if (HasParam("pf")) {
        const std::optional<double> factor = ParseDecimal(GetParam("pf", ""));
        if (!factor) Refuse(desc, "pf");
        c->PriceFactor = *factor;
    }
    if (HasParam("ud")) {
        const std::optional<std::int64_t> ml = ParseWhole(GetParam("ud", ""));
        if (!ml) Refuse(desc, "ud");
        c->FillUpVolume = static_cast<std::int32_t>(*ml);
    }
    if (HasParam("pi")) c->PriceProduct = ParseWhole(GetParam("pi", "")).value_or(0);
    if (HasParam("fm")) c->PriceMode = static_cast<int>(ParseWhole(GetParam("fm", "")).value_or(1));
    if (HasParam("an")) c->AllowedNozzles = static_cast<int>(ParseHex(GetParam("an", "")).value_or(0xFF) & 0xFF);
    if (HasParam("sfm")) {
        c->HasFmCount = true;
        c->FmCount = static_cast<int>(ParseWhole(GetParam("sfm", "")).value_or(8));
    }
    c->KeepTransactions = HasParam("dct");
    return c;
}

TTokheimLonPumpController::TTokheimLonPumpController(TTokheimLonPumpDriver* driver)
    : TLonPumpController(driver, kLogTag)
{
    Capabilities = kCapabilities;
}

void TTokheimLonPumpController::LogState()
{
    if (State == loggedState_) return;
    loggedState_ = State;
    std::string detail;
    if (State == psStopped || State == psOutputComplete) {
        detail = Printf("%fL", Dispensed / 1000.0);
    } else if (State == psPendingOverflow) {
        detail = Printf("%fL + %fL", Dose / 1000.0, OverflowVolume / 1000.0);
    }
    Log(std::string(PumpStateName(State)) + " " + detail);
}

void TTokheimLonPumpController::Step()
{
    std::lock_guard<std::recursive_mutex> l(DspDriver->Lock);
    // Every controller of the dispenser goes on whenever its driver is
    // idle, whoever's turn the driver thinks it is.
    DspDriver->Step(GetFpNumber());
    if (DspDriver->Idle == 0) return;
    if (!FpStateReady(kFpLinkLost)) return;
    TDeviceDb* fp = Fp();
    const int st = static_cast<int>(fp->GetInt(kFpState));
    const int mask = static_cast<int>(fp->GetInt(kLogNozState));
    // The change is this controller's to see, whichever of the fuelling
    // point's controllers polled first.
    const int prev = seenFpState_;
    if (st != prev) Log(Printf("[%d]", st));
    FuellingPoint(st, prev);
    NozzleUpdate(mask);
    Seen(st, mask);
}

bool TTokheimLonPumpController::Initialise()
{
    TIfsfInit init(*DspDriver, {});
    if (!init.CommDb() || !ReadInfo() || !init.CalcDb()) return false;
    if (HasFmCount) {
        TDeviceDb* calc = DspDriver->CalcDb();
        if (calc->IsValid(kNbFuellingModes) && calc->GetInt(kNbFuellingModes) == 0) {
            calc->SetInt(kNbFuellingModes, FmCount);
            return false;
        }
    }
    if (!init.FuellingPoints() || !init.Products()) return false;
    if (!KeepTransactions && !ClearTransDbs()) return false;
    return init.OpenAll();
}

bool TTokheimLonPumpController::ReadInfo()
{
    const std::optional<std::vector<std::string>> info = TIfsfInit(*DspDriver, {}).Info(false);
    if (!info) return false;
    if ((DspDriver->InitPhases[1] & 2) == 0) {
        DspDriver->InitPhases[1] |= 2;
        for (const std::string& line : *info) Log(line);
    }
    return true;
}

bool TTokheimLonPumpController::ClearTransDbs()
{
    return TLonPumpController::ClearTransDbs([this](TDeviceDb& db) {
        const std::int64_t ts = db.GetInt(kTransState);
        if (ts != kTransPayable && ts != kTransLocked) return false;
        Log("X T" + SequenceText(db));
        db.SetInt(kClearTransaction, 0);
        return true;
    });
}

void TTokheimLonPumpController::NozzleUpdate(int mask)
{
    const std::uint8_t before = NozzlePosition;
    if ((mask & NozzleMask()) == 0) {
        NozzlePosition = nsDown;
    } else if (State == psStopping || State == psStopped || State == psOutputComplete || State == psPendingOverflow ||
               State == psOverflow) {
        NozzlePosition = nsMustDown;
    } else if (NozzlePosition != nsMustDown) {
        NozzlePosition = nsUp;
    }
    if ((before == nsDown) != (NozzlePosition == nsDown)) Log(NozzlePosition == nsDown ? "nozzle down" : "nozzle up");
}

void TTokheimLonPumpController::TakeVolume(double litres)
{
    const std::int32_t v = Millilitres(litres);
    if (v != lastVolume_) {
        Log(Printf("(%f)", litres));
        lastVolume_ = v;
    }
    Dispensed = v;
}

void TTokheimLonPumpController::EndOrReady()
{
    if (VolumeState(State)) {
        OverflowCheck();
        if (State == psOutput || State == psStopping) {
            SetState(Limited && Dispensed < Dose ? psStopped : psOutputComplete);
        }
    } else if (State == psNoLink || State == psResetting) {
        SetState(ProductInput ? psInputProduct : psIdle);
    }
}

void TTokheimLonPumpController::FuellingPoint(int st, int prev)
{
    TDeviceDb* fp = Fp();
    const int n = GetFpNumber();
    const bool changed = st != prev;
    const bool mine = OwnsFuelling(*this, fp->GetInt(kLogNozState));
    const bool leaveTransactions = !BusyState(State) && SiblingBusy(*this);
    if (st == kFpIdle && changed) fp->Invalidate(kCurrentTrSeqNb);
    switch (st) {
        case kFpInoperative:
        case kFpClosed:
            EndOrReady();
            Log("open");
            fp->SetInt(kOpenFp, 0);
            break;
        case kFpIdle:
            if (changed) {
                for (int id : {kRemoteVolumePreset, kRemoteAmountPrepay, kLogNozMask, kCurrentTrSeqNb, kReleaseFp}) {
                    fp->Invalidate(id);
                }
                if (PriceDb != nullptr && OwnsDb(*DspDriver, PriceDb)) PriceDb->Invalidate(kProdPrice);
                fp->Invalidate(kCurrentVolume);
                fp->RequestRead(kCurrentVolume);
                AwaitingClose = 1;
                IdleSince = core::monotime::Millis();
            }
            if (!leaveTransactions && CloseTransaction()) {
                EndOrReady();
            } else if (State == psOutput || State == psStopping) {
                SubState = 3;
            }
            break;
        case kFpCalling:
            if (leaveTransactions || !CloseTransaction()) break;
            if (State == psStarting) {
                const int mask = static_cast<int>(fp->GetInt(kLogNozState)) & 0xFF;
                if (mask & NozzleMask()) StartSequence();
            } else {
                EndOrReady();
            }
            break;
        case kFpStarted:
            fp->Invalidate(kCurrentTrSeqNb);
            fp->Invalidate(kCurrentVolume);
            DspDriver->TrDb(n, 0)->Invalidate(kTransState);
            break;
        case kFpFuelling:
            fp->Invalidate(kCurrentTrSeqNb);
            DspDriver->TrDb(n, 0)->Invalidate(kTransState);
            if (State == psStarting) {
                SetState(psOutput);
                fp->Invalidate(kCurrentVolume);
            }
            if (VolumeState(State)) {
                if (fp->IsValid(kCurrentVolume)) {
                    TakeVolume(fp->GetDouble(kCurrentVolume));
                    fp->Invalidate(kCurrentVolume);
                    OverflowCheck();
                    if (State != psOutput) {
                        Log("suspend");
                        fp->SetInt(kSuspendFp, 0);
                    }
                } else {
                    fp->RequestRead(kCurrentVolume);
                }
            } else if (mine) {
                Log("suspend");
                fp->SetInt(kSuspendFp, 0);
            }
            break;
        case kFpSuspendedFuelling:
            if (VolumeState(State)) {
                if (fp->IsValid(kCurrentVolume)) {
                    TakeVolume(fp->GetDouble(kCurrentVolume));
                    fp->Invalidate(kCurrentVolume);
                    OverflowCheck();
                    Log("terminate");
                    fp->SetInt(kTerminateFp, 0);
                } else {
                    fp->RequestRead(kCurrentVolume);
                }
            }
            if (State == psOutput) SubState = 3;
            break;
        default:
            break;
    }
}

void TTokheimLonPumpController::StartSequence()
{
    TDeviceDb* fp = Fp();
    if (AllowedNozzles >= 0 && !fp->IsValid(kLogNozMask)) {
        Log(Printf("ANM %.2x", AllowedNozzles));
        fp->SetInt(kLogNozMask, AllowedNozzles);
        return;
    }
    if (PriceDb != nullptr && !OwnsDb(*DspDriver, PriceDb)) PriceDb = nullptr;
    if (PriceDb == nullptr) {
        std::int64_t product = PriceProduct;
        if (product == 0) {
            TDeviceDb* ln = DspDriver->NozzleDb(GetFpNumber(), GetNozzleNumber());
            if (!ln->IsValid(kProdId)) {
                ln->RequestRead(kProdId);
                return;
            }
            product = ln->GetInt(kProdId);
        }
        PriceDb = DspDriver->FmDb(PriceMode, product);
        if (PriceDb == nullptr) return;
    }
    if (!PriceDb->IsValid(kProdPrice)) {
        const double price = Price().ToDouble() * PriceFactor;
        Log(Printf("P %f", price));
        PriceDb->SetDouble(kProdPrice, price);
        return;
    }
    int preset = kRemoteVolumePreset;
    double value = 0;
    if (!Limited) {
        value = FillUpVolume / 1000.0;
    } else if (ByMoney) {
        preset = kRemoteAmountPrepay;
        value = DoseAmount.ToDouble() * PriceFactor;
    } else {
        value = Dose / 1000.0;
    }
    if (!fp->IsValid(preset)) {
        Log(Printf(preset == kRemoteAmountPrepay ? "A %f" : "V %f", value));
        fp->SetDouble(preset, value);
        return;
    }
    if (!fp->IsValid(kReleaseFp)) fp->SetInt(kReleaseFp, 0);
}

bool TTokheimLonPumpController::CloseTransaction()
{
    TDeviceDb* fp = Fp();
    if (TDeviceDb* found = TakeTransaction(true)) {
        if (!found->IsValid(kTrVolume)) {
            found->RequestRead(kTrVolume);
            return false;
        }
        if (VolumeState(State)) TakeVolume(found->GetDouble(kTrVolume));
        AwaitingClose = 0;
        Log("X T" + SequenceText(*found));
        found->SetInt(kClearTransaction, 0);
        return true;
    }
    if (AwaitingClose == 0) return true;
    if (core::monotime::Millis() - IdleSince <= kTransactionWaitMs) return false;
    if (fp->IsValid(kCurrentVolume) && VolumeState(State)) TakeVolume(fp->GetDouble(kCurrentVolume));
    AwaitingClose = 0;
    return true;
}

}  // namespace pumps::lon
