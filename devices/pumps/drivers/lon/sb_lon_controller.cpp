// The Scheidt&Bachmann LON driver and controller; see the header.
#include "devices/pumps/drivers/lon/sb_lon_controller.h"

#include <mutex>

#include "core/base/time/monotime.h"
#include "core/drivers/nirt_driver.h"
#include "devices/pumps/drivers/lon/lon_common.h"
#include "devices/pumps/pump_types.h"

namespace pumps::lon {

namespace {

constexpr const char* kLogTag = "SHBL";
constexpr std::uint32_t kCapabilities = 0x2231;
constexpr std::uint32_t kCapMoney = 0x0200;
constexpr std::uint32_t kCapPerFp = 0x2000;
constexpr std::int64_t kTransactionWaitMs = 5000;
constexpr int kFpUnknown = 254;
constexpr int kFpLinkLost = 255;

std::unique_ptr<TPumpDriver> Create(core::TComChannel* port, const std::string& params)
{
    return std::make_unique<TSBLonPumpDriver>(port, params);
}

// The number before n in the dispenser's transaction count.
int Before(std::int64_t n) { return n <= 1 ? 9999 : static_cast<int>(n - 1); }

}  // namespace

const PumpDriverClass kSBLonPumpDriverClass{"TSBLonPumpDriver", &Create};

// ---- Driver

const PumpDriverClass& TSBLonPumpDriver::Class() const { return kSBLonPumpDriverClass; }

std::unique_ptr<TDspDriver> TSBLonPumpDriver::CreateDspDriver(int node)
{
    std::unique_ptr<TDspDriver> dsp = TIFSFPumpDriver::CreateDspDriver(node);
    dsp->IgnoreFpStateReports = HasParam("fix1");
    return dsp;
}

std::unique_ptr<TIfsfPumpController> TSBLonPumpDriver::NewController(const PumpControllerDesc& desc)
{
    auto c = std::make_unique<TSBLonPumpController>(this);
    if (HasParam("pf")) {
        const std::optional<double> factor = ParseDecimal(GetParam("pf", ""));
        // A guessed factor would put wrong prices on the dispenser: the
        // controller is refused instead.
        if (!factor) {
            core::Raise(core::EDriverError(
                Printf("%d.%d: Неверно задано значение параметра 'pf'", desc.fuelingPoint, desc.address),
                core::kDrvErrBadData));
        }
        c->PriceFactor = *factor;
    }
    if (HasParam("dm")) c->Capabilities &= ~kCapMoney;
    if (HasParam("nd")) {
        c->FmPerFp = false;
        c->Capabilities &= ~kCapPerFp;
    }
    if (HasParam("cpt")) c->KeepPrevTransactions = GetParam("cpt", "") == "0";
    if (HasParam("rpc")) {
        const std::optional<std::int64_t> n = ParseWhole(GetParam("rpc", ""));
        c->CloseAfterOutput = n ? static_cast<int>(*n) : 1;
    }
    return c;
}

// ---- Controller

TSBLonPumpController::TSBLonPumpController(TSBLonPumpDriver* driver) : TLonPumpController(driver, kLogTag)
{
    Capabilities = kCapabilities;
}

TDeviceDb* TSBLonPumpController::Ln() { return DspDriver->NozzleDb(GetFpNumber(), GetNozzleNumber()); }

void TSBLonPumpController::InvalidateFm()
{
    if (!FmPerFp || DspDriver == nullptr) return;
    std::lock_guard<std::recursive_mutex> l(DspDriver->Lock);
    if (TDeviceDb* fp = Fp()) fp->Invalidate(kFuellingMode);
}

void TSBLonPumpController::DoStart()
{
    TIfsfPumpController::DoStart();
    InvalidateFm();
}

void TSBLonPumpController::DoStartWithPrice()
{
    TIfsfPumpController::DoStartWithPrice();
    InvalidateFm();
}

void TSBLonPumpController::DoRestart()
{
    TIfsfPumpController::DoRestart();
    InvalidateFm();
}

void TSBLonPumpController::CounterRead()
{
    const std::uint8_t before = CounterState;
    TIfsfPumpController::CounterRead();
    if (before != pcsReady && CounterState == pcsReady) Log(Printf("t(%.3f)", static_cast<double>(Totaliser) / 1000));
}

void TSBLonPumpController::LogState()
{
    std::string pieces;
    if (State != loggedState_) {
        pieces += std::string(PumpStateName(State)) + " ";
        if (State == psStarting) {
            pieces += Limited ? Printf("(%d/%f) ", Dose, DoseAmount.ToDouble()) : std::string("(~) ");
        } else if (State == psStopped || State == psOutputComplete || State == psPaused) {
            pieces += Printf("(%d) ", Dispensed);
        } else if (State == psPendingOverflow || State == psOverflow) {
            pieces += Printf("!%d! ", OverflowVolume);
        }
        loggedState_ = State;
    }
    if (NozzlePosition != loggedNozzle_) {
        pieces += std::string(NozzleStateName(NozzlePosition)) + " ";
        loggedNozzle_ = NozzlePosition;
    }
    if (Dispensed != loggedVolume_) {
        pieces += Printf("{%d} ", Dispensed);
        loggedVolume_ = Dispensed;
    }
    if (OverflowVolume != loggedOverflow_) {
        pieces += Printf("!%d! ", OverflowVolume);
        loggedOverflow_ = OverflowVolume;
    }
    if (AwaitingClose != loggedAwaiting_) {
        pieces += AwaitingClose ? "waiting... " : "wait off ";
        loggedAwaiting_ = AwaitingClose;
    }
    if (!pieces.empty()) Log(pieces);
}

void TSBLonPumpController::Step()
{
    std::lock_guard<std::recursive_mutex> l(DspDriver->Lock);
    if (!DspDriver->Step(GetFpNumber()) || DspDriver->Idle == 0) return;
    if (!FpStateReady(kFpLinkLost)) return;
    TDeviceDb* fp = Fp();
    const int st = static_cast<int>(fp->GetInt(kFpState));
    const int mask = static_cast<int>(fp->GetInt(kLogNozState));
    // The change is this controller's to see, whichever of the fuelling
    // point's controllers polled first.
    const int prev = seenFpState_;
    if (st != prev) Log(Printf("s[%.2x]", st));
    if (mask != LastNozzleMask) Log(Printf("n[%.2x]", mask));
    NozzleUpdate(mask);
    if (FmPerFp) {
        TDeviceDb* calc = DspDriver->CalcDb();
        if (calc->IsValid(kNbFuellingModes) && calc->GetInt(kNbFuellingModes) < 2) {
            FmPerFp = false;
            Capabilities &= ~kCapPerFp;
        }
    }
    FuellingPoint(st, prev);
    NozzleUpdate(mask);
    Seen(st, mask);
}

bool TSBLonPumpController::Initialise()
{
    int* phases = DspDriver->InitPhases;
    if (phases[0] == 2) return true;
    TIfsfInit init(*DspDriver, GetIdent());
    if (phases[0] == 0) {
        init.DspLog("Initializing...");
        phases[0] = 1;
    }
    struct Phase {
        int entry;
        const char* announcement;
    };
    static constexpr Phase kOrder[] = {{2, "CommDB..."},         {1, "Reading info..."}, {3, "CalcDB..."},
                                       {4, "FpDBs..."},          {5, "ProDBs..."},       {6, "Clearing TransDBs..."},
                                       {7, "Opening All FPs..."}};
    for (const Phase& p : kOrder) {
        if ((phases[p.entry] & 1) == 0) {
            init.DspLog(p.announcement);
            phases[p.entry] |= 1;
        }
        bool done = false;
        switch (p.entry) {
            case 2:
                done = init.CommDb();
                break;
            case 1:
                done = ReadInfo();
                break;
            case 3:
                done = init.CalcDb();
                break;
            case 4:
                done = init.FuellingPoints();
                break;
            case 5:
                done = init.Products();
                break;
            case 6:
                done = ClearTransDbs();
                break;
            case 7:
                done = init.OpenAll();
                break;
        }
        if (!done) return false;
        if ((phases[p.entry] & 2) == 0) {
            init.DspLog("OK");
            phases[p.entry] |= 2;
        }
    }
    phases[0] = 2;
    init.DspLog("Initializing OK");
    return true;
}

bool TSBLonPumpController::ReadInfo()
{
    TIfsfInit init(*DspDriver, {});
    const std::optional<std::vector<std::string>> info = init.Info(true);
    if (!info) return false;
    if ((DspDriver->InitPhases[1] & 2) == 0) {
        for (const std::string& line : *info) init.DspLog("  " + line);
    }
    return true;
}

bool TSBLonPumpController::ClearTransDbs()
{
    return TLonPumpController::ClearTransDbs([this](TDeviceDb& db) {
        if (db.GetInt(kTransState) != kTransPayable) return false;
        db.SetInt(kClearTransaction, 0);
        if (db.IsValid(kTrSeqNb)) Log(Printf("Xa T%d", static_cast<int>(db.GetInt(kTrSeqNb))));
        return true;
    });
}

void TSBLonPumpController::NozzleUpdate(int mask)
{
    if ((mask & NozzleMask()) == 0) {
        NozzlePosition = nsDown;
        NozzleDownSeen = true;
        return;
    }
    const bool ended = State == psStopping || State == psStopped || State == psOutputComplete ||
                       State == psPendingOverflow || State == psOverflow || AwaitingClose != 0;
    if (ended && !NozzleDownSeen) {
        NozzlePosition = nsMustDown;
    } else if (NozzlePosition != nsMustDown) {
        NozzlePosition = nsUp;
    }
}

void TSBLonPumpController::Ready()
{
    if (State == psNoLink || State == psResetting) SetState(ProductInput ? psInputProduct : psIdle);
}

void TSBLonPumpController::TakeVolume(TDeviceDb* db, int id)
{
    if (!db->IsValid(id)) {
        db->RequestRead(id);
        return;
    }
    const std::int32_t v = Millilitres(db->GetDouble(id));
    if (TrackVolume && v >= Dispensed) Dispensed = v;
    db->Invalidate(id);
}

void TSBLonPumpController::EndOfOutput()
{
    OverflowCheck();
    if (State != psOutput && State != psStopping) return;
    SetState(Limited && Dispensed < Dose ? psStopped : psOutputComplete);
}

void TSBLonPumpController::CloseAfter()
{
    if (State != psOutputComplete || CloseAfterOutput == 0) return;
    TDeviceDb* fp = Fp();
    if (CloseAfterOutput == 1 && fp->IsValid(kCloseFp)) return;
    fp->SetInt(kCloseFp, 0);
}

void TSBLonPumpController::FuellingPoint(int st, int prev)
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
            if (BusyState(State)) {
                EndOfOutput();
            } else {
                Ready();
            }
            Log("open");
            fp->SetInt(kOpenFp, 0);
            break;
        case kFpIdle:
            if (changed) {
                for (int id : {kRemoteVolumePreset, kRemoteAmountPrepay, kCloseFp, kReleaseFp, kCurrentTrSeqNb}) {
                    fp->Invalidate(id);
                }
                if (PriceDb != nullptr && OwnsDb(*DspDriver, PriceDb)) PriceDb->Invalidate(kProdPrice);
                if (prev != kFpInoperative && prev != kFpClosed && prev != kFpCalling && prev != kFpUnknown) {
                    fp->Invalidate(kCurrentVolume);
                    AwaitingClose = 1;
                    IdleSince = core::monotime::Millis();
                }
            }
            if (!leaveTransactions && CloseTransaction()) {
                TrackVolume = false;
                if (BusyState(State)) {
                    EndOfOutput();
                    CloseAfter();
                } else {
                    Ready();
                }
            } else if (State == psOutput) {
                SubState = 3;
            }
            break;
        case kFpCalling:
            if (changed) {
                fp->Invalidate(kCloseFp);
                fp->Invalidate(kTerminateFp);
            }
            if (!leaveTransactions && CloseTransaction()) {
                TrackVolume = false;
                if (State == psStarting) {
                    const int mask = static_cast<int>(fp->GetInt(kLogNozState)) & 0xFF;
                    if (mask != 0 && (mask & -mask) == NozzleMask()) StartSequence();
                } else if (BusyState(State)) {
                    EndOfOutput();
                    CloseAfter();
                } else {
                    Ready();
                }
            }
            break;
        case kFpStarted:
            if (changed) {
                NozzleDownSeen = false;
                for (int id : {kCloseFp, kTerminateFp, kCurrentTrSeqNb, kCurrentVolume, kTransactionSeqNb}) {
                    fp->Invalidate(id);
                }
                DspDriver->TrDb(n, 0)->Invalidate(kTransState);
            }
            if (State == psOutput || State == psStarting) {
                if (State == psStarting) SetState(psOutput);
                if (fp->IsValid(kCurrentVolume)) {
                    TrackVolume = fp->GetDouble(kCurrentVolume) == 0;
                    fp->Invalidate(kCurrentVolume);
                } else {
                    fp->RequestRead(kCurrentVolume);
                }
            } else if (mine && !fp->IsValid(kTerminateFp)) {
                Log("terminate");
                fp->SetInt(kTerminateFp, 0);
            }
            break;
        case kFpFuelling:
            if (changed) {
                TrackVolume = true;
                NozzleDownSeen = false;
                for (int id :
                     {kCloseFp, kSuspendFp, kTerminateFp, kCurrentTrSeqNb, kCurrentVolume, kTransactionSeqNb}) {
                    fp->Invalidate(id);
                }
                DspDriver->TrDb(n, 0)->Invalidate(kTransState);
            }
            if (State == psStarting) SetState(psOutput);
            if (VolumeState(State)) {
                TakeVolume(fp, kCurrentVolume);
                OverflowCheck();
            }
            if (State != psOutput && mine) fp->SetInt(kSuspendFp, 0);
            break;
        case kFpSuspendedFuelling:
            if (changed) {
                TrackVolume = true;
                NozzleDownSeen = false;
                for (int id : {kCloseFp, kTerminateFp, kCurrentVolume, kTransactionSeqNb}) fp->Invalidate(id);
            }
            if (State == psPausing) SetState(psPaused);
            if (VolumeState(State)) {
                TakeVolume(fp, kCurrentVolume);
                OverflowCheck();
            }
            if (State != psPaused && mine) {
                if (State == psResuming) {
                    fp->SetInt(kResumeFp, 0);
                } else {
                    Log("terminate");
                    fp->SetInt(kTerminateFp, 0);
                }
            }
            if (State == psOutput) SubState = 3;
            break;
        default:
            break;
    }
}

void TSBLonPumpController::StartSequence()
{
    TDeviceDb* fp = Fp();
    const int n = GetFpNumber();
    int mode = 1;
    if (FmPerFp) {
        TDeviceDb* calc = DspDriver->CalcDb();
        if (!calc->IsValid(kNbFuellingModes)) {
            calc->RequestRead(kNbFuellingModes);
            return;
        }
        if (calc->GetInt(kNbFuellingModes) >= n) {
            mode = n;
            if (!fp->IsValid(kFuellingMode)) {
                Log(Printf("FM %d", mode));
                fp->SetInt(kFuellingMode, mode);
                return;
            }
        }
    }
    TDeviceDb* ln = Ln();
    if (!ln->IsValid(kProdId)) {
        ln->RequestRead(kProdId);
        return;
    }
    PriceDb = DspDriver->FmDb(mode, ln->GetInt(kProdId));
    if (PriceDb == nullptr) return;
    if (!PriceDb->IsValid(kProdPrice)) {
        const double price = Price().ToDouble();
        Log(Printf("P %.2f", price));
        PriceDb->SetDouble(kProdPrice, price * PriceFactor);
        return;
    }
    int preset = kRemoteVolumePreset;
    if (!Limited) {
        if (!fp->IsValid(kRemoteVolumePreset)) {
            Log("V 999.00");
            fp->SetDouble(kRemoteVolumePreset, 999.0);
            return;
        }
    } else if (ByMoney) {
        preset = kRemoteAmountPrepay;
        if (!fp->IsValid(kRemoteAmountPrepay)) {
            Log(Printf("A %.2f", DoseAmount.ToDouble()));
            fp->SetDouble(kRemoteAmountPrepay, DoseAmount.ToDouble());
            return;
        }
    } else if (!fp->IsValid(kRemoteVolumePreset)) {
        Log(Printf("V %.2f", Dose / 1000.0));
        fp->SetDouble(kRemoteVolumePreset, Dose / 1000.0);
        return;
    }
    if (fp->IsValid(preset) && !fp->IsValid(kReleaseFp)) {
        Log("release");
        fp->SetInt(kReleaseFp, 0);
    }
}

bool TSBLonPumpController::CloseTransaction()
{
    TDeviceDb* fp = Fp();
    if (TDeviceDb* found = TakeTransaction(false)) {
        if (!found->IsValid(kTrVolume)) {
            found->RequestRead(kTrVolume);
            return false;
        }
        if (BusyState(State)) {
            const std::int32_t v = Millilitres(found->GetDouble(kTrVolume));
            if (TrackVolume && v >= Dispensed) Dispensed = v;
            OverflowCheck();
        }
        AwaitingClose = 0;
        Log(found->IsValid(kTrSeqNb) ? Printf("Xc T%d", static_cast<int>(found->GetInt(kTrSeqNb)))
                                     : std::string("Xc T#..."));
        found->SetInt(kClearTransaction, 0);
        return true;
    }
    if (AwaitingClose == 0) return true;
    if (core::monotime::Millis() - IdleSince <= kTransactionWaitMs) return false;
    if (!fp->IsValid(kCurrentVolume)) {
        fp->RequestRead(kCurrentVolume);
        return false;
    }
    if (BusyState(State)) {
        const std::int32_t v = Millilitres(fp->GetDouble(kCurrentVolume));
        if (TrackVolume && v >= Dispensed) Dispensed = v;
        OverflowCheck();
    }
    if (!KeepPrevTransactions && !ClearPrevious()) return false;
    AwaitingClose = 0;
    return true;
}

bool TSBLonPumpController::ClearPrevious()
{
    const int n = GetFpNumber();
    TDeviceDb* fp = Fp();
    if (!fp->IsValid(kTransactionSeqNb)) {
        fp->RequestRead(kTransactionSeqNb);
        return false;
    }
    const int last = Before(fp->GetInt(kTransactionSeqNb));
    TDeviceDb* a = DspDriver->TrDb(n, last);
    if (!a->IsValid(kClearTransaction)) {
        Log(Printf("Xp T%d", last));
        a->SetInt(kClearTransaction, 0);
        return false;
    }
    const int before = Before(last);
    TDeviceDb* b = DspDriver->TrDb(n, before);
    if (!b->IsValid(kClearTransaction)) {
        Log(Printf("Xp T%d", before));
        b->SetInt(kClearTransaction, 0);
        return false;
    }
    for (TDeviceDb* db : {a, b}) {
        if (CurrentTr == db) CurrentTr = nullptr;
        DspDriver->DestroyDb(db);
    }
    return true;
}

}  // namespace pumps::lon
