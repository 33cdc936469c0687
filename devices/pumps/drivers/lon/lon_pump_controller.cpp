// The shared controller part of the IFSF-over-LON drivers; see the header.
#include "devices/pumps/drivers/lon/lon_pump_controller.h"

#include "devices/pumps/drivers/lon/lon_common.h"
#include "devices/pumps/pump_types.h"

namespace pumps::lon {

bool OwnsDb(const TDspDriver& dsp, const TDeviceDb* db)
{
    for (const auto& d : dsp.Databases) {
        if (d.get() == db) return true;
    }
    return false;
}

TLonPumpController::TLonPumpController(TIFSFPumpDriver* driver, const char* logTag)
    : TIfsfPumpController(driver), logTag_(logTag)
{
}

void TLonPumpController::Log(const std::string& text) { LogTo(logTag_, GetIdent() + ": " + text); }

TDeviceDb* TLonPumpController::Fp() { return DspDriver->FpDb(GetFpNumber()); }

void TLonPumpController::PollDevice()
{
    LogState();
    if (DspDriver != nullptr) {
        try {
            Step();
        } catch (const std::exception& e) {
            Log(e.what());
        }
    }
    LogState();
}

bool TLonPumpController::FpStateReady(int linkLost)
{
    TDeviceDb* fp = Fp();
    DspDriver->NozzleDb(GetFpNumber(), GetNozzleNumber());
    if (!DspDriver->LinkUp()) {
        LinkLost();
        SetFpState(linkLost);
        seenFpState_ = linkLost;
        for (int id : {kFpState, kLogNozState, kCurrentTrSeqNb, kTransactionSeqNb}) fp->Invalidate(id);
        return false;
    }
    if (!Initialise()) {
        if (State == psNoLink || State == psResetting) SubState = 4;
        return false;
    }
    LinkRestored();
    if (!fp->IsValid(kFpState) || !fp->IsValid(kLogNozState)) {
        fp->RequestRead(kFpState);
        fp->RequestRead(kLogNozState);
        return false;
    }
    return true;
}

void TLonPumpController::Seen(int st, int mask)
{
    SetFpState(st);
    seenFpState_ = st;
    LastNozzleMask = mask;
}

bool TLonPumpController::ClearTransDbs(const std::function<bool(TDeviceDb&)>& clear)
{
    const int n = GetFpNumber();
    TDeviceDb* fp = Fp();
    if (!fp->IsValid(kFpState)) {
        fp->RequestRead(kFpState);
        return false;
    }
    const std::int64_t st = fp->GetInt(kFpState);
    if (st != kFpInoperative && st != kFpClosed) return true;
    TDeviceDb* group = DspDriver->TrDb(n, 0);
    if (!group->IsValid(kTransState)) {
        group->RequestRead(kTransState);
        return false;
    }
    bool any = false;
    for (TDeviceDb* db = DspDriver->FirstTrDb(n); db != nullptr;) {
        TDeviceDb* next = DspDriver->NextTrDb(db, n);
        any = true;
        if (!db->IsValid(kTransState)) {
            db->RequestRead(kTransState);
        } else if (!clear(*db)) {
            if (CurrentTr == db) CurrentTr = nullptr;
            DspDriver->DestroyDb(db);
        }
        db = next;
    }
    if (!any) return true;
    group->Invalidate(kTransState);
    return false;
}

TDeviceDb* TLonPumpController::TakeTransaction(bool locked)
{
    const int n = GetFpNumber();
    if (CurrentTr != nullptr && !OwnsDb(*DspDriver, CurrentTr)) CurrentTr = nullptr;
    for (TDeviceDb* db = DspDriver->FirstTrDb(n); db != nullptr; db = DspDriver->NextTrDb(db, n)) {
        if (!db->IsValid(kTransState)) continue;
        const std::int64_t ts = db->GetInt(kTransState);
        if (ts == kTransPayable || (locked && ts == kTransLocked)) {
            if (CurrentTr != nullptr && CurrentTr != db) DspDriver->DestroyDb(CurrentTr);
            CurrentTr = db;
            return db;
        }
    }
    return nullptr;
}

void TLonPumpController::OverflowCheck()
{
    if (!BusyState(State)) return;
    const bool limited = Limited || State == psPendingOverflow || State == psOverflow;
    if (!limited || Dispensed - Dose <= 10) return;
    OverflowVolume = Dispensed - Dose;
    Dispensed = Dose;
    if (State != psOverflow) SetState(psPendingOverflow);
}

}  // namespace pumps::lon
