// The register writes under its own lock so that two workers never append
// at the same end of cardrefs.dat.
#include "station/cards/card_debit_register.h"

#include <cstdio>
#include <filesystem>

namespace station {

// The opener is held by reference, so it must outlive the register. Construction touches no file;
// Load reads it.
TCardDebitRegister::TCardDebitRegister(std::string fileName, ICardFileOpener& files, std::int32_t timeoutMs)
    : fileName_(std::move(fileName)), files_(files), timeoutMs_(timeoutMs)
{
}

void TCardDebitRegister::SetRelayId(std::int32_t relayId)
{
    std::lock_guard lock(lock_);
    // Records already in memory keep their ShiftID. Needed compares against this value in Load and
    // Compact, so a new shift must be set before either call for it to count there.
    relayId_ = relayId;
}

std::int32_t TCardDebitRegister::RelayId() const
{
    std::lock_guard lock(lock_);
    return relayId_;
}

// Called with lock_ held. The unsaved list holds ids, not pointers, so a record that replaces
// another of the same id takes over its entry.
bool TCardDebitRegister::Store(TDebitAndRefundData& record, bool newRecord, std::string& error)
{
    if (record.Save(fileName_, newRecord, files_, error, timeoutMs_)) {
        unsaved_.erase(record.TranID);
        return true;
    }
    unsaved_.insert(record.TranID);
    return false;
}

bool TCardDebitRegister::Record(std::unique_ptr<TDebitAndRefundData> record, std::string& error)
{
    std::lock_guard lock(lock_);
    TDebitAndRefundData& r = *record;
    if (relayId_ != -1) r.ShiftID = relayId_;
    auto it = records_.find(r.TranID);
    // A replaced record is retired, not destroyed, because a caller may still hold its pointer
    // from Find.
    if (it != records_.end()) retired_.push_back(std::move(it->second));
    records_[r.TranID] = std::move(record);
    // Earlier failures go first: the disk may be back.
    std::string ignored;
    // RetryUnsaved takes lock_ again, which the recursive mutex allows. Its reasons go into a
    // separate string, so error and the answer concern the new record alone.
    RetryUnsaved(ignored);
    return Store(r, true, error);
}

TDebitAndRefundData* TCardDebitRegister::Find(std::int32_t tranId)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    return it == records_.end() || it->second->RefundState == -1 ? nullptr : it->second.get();
}

TDebitAndRefundData* TCardDebitRegister::FindAny(std::int32_t tranId)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    return it == records_.end() ? nullptr : it->second.get();
}

bool TCardDebitRegister::Rewrite(TDebitAndRefundData& record, std::string& error)
{
    // FilePos below 0 means the record has not reached the file yet, so it is appended; otherwise
    // it is written in place.
    return Store(record, record.FilePos < 0, error);
}

bool TCardDebitRegister::MarkRefunded(std::int32_t tranId, std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    if (it == records_.end()) return true;
    TDebitAndRefundData& r = *it->second;
    r.RefundState = -1;
    r.Completing = false;
    // Completing and its bit in Flags change together. With Flags 0x0C the mask 0xF7 leaves 0x04,
    // so the money flag survives.
    r.Flags &= static_cast<std::uint8_t>(~kPurseCompleting);
    return Rewrite(r, error);
}

bool TCardDebitRegister::RefundFailed(std::int32_t tranId, std::int32_t quantity, std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    if (it == records_.end()) return true;
    // Replaces whatever state was there, unlike SetRefundQty, which accepts only 0.
    it->second->RefundState = quantity;
    return Rewrite(*it->second, error);
}

bool TCardDebitRegister::SetRefundQty(std::int32_t tranId, std::int32_t quantity, std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    if (it == records_.end() || it->second->RefundState != 0) return false;
    it->second->RefundState = quantity;
    // True is returned even when the save fails, so text left over from an earlier call would look
    // like a failure of this one.
    error.clear();
    Rewrite(*it->second, error);  // a failure waits in the unsaved list
    return true;
}

bool TCardDebitRegister::MarkMoneyDebitForRefund(std::int32_t tranId, std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    if (it == records_.end()) return true;
    it->second->RefundState = 1;
    // Saved at once: a restart before the next change would otherwise
    // load the debit as settled and the card would never get its money.
    return Rewrite(*it->second, error);
}

bool TCardDebitRegister::MarkInProgress(std::int32_t tranId, std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    // A closed debit is not put in progress again; the answer is true with nothing written.
    if (it == records_.end() || it->second->RefundState == -1) return true;
    it->second->Completing = true;
    it->second->Flags |= kPurseCompleting;
    return Rewrite(*it->second, error);
}

bool TCardDebitRegister::RecordOutcome(std::int32_t tranId, double amount, std::int32_t dispensed, rtl::TDateTime now,
                                       std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    if (it == records_.end()) return true;
    TDebitAndRefundData& r = *it->second;
    r.Completing = false;
    r.Flags &= static_cast<std::uint8_t>(~kPurseCompleting);
    // RefundState is left alone here: the quantity still to give back is not worked out from
    // dispensed but set through SetRefundQty.
    r.CompletedAt = now;
    r.CompletedQuantity = dispensed;
    r.CompletedSum = amount;
    return Rewrite(r, error);
}

void TCardDebitRegister::ForEach(const std::function<bool(TDebitAndRefundData&)>& fn)
{
    std::lock_guard lock(lock_);
    // fn runs under the lock and may call the marking methods, since the lock is re-entrant. It
    // must not call Compact or Load, which erase map entries and could invalidate this loop's
    // iterator.
    for (auto& [id, r] : records_)
        if (!fn(*r)) return;
}

bool TCardDebitRegister::Reserve(std::int32_t termId)
{
    std::lock_guard lock(lock_);
    // Reservations are not counted: a second Reserve of the same terminal answers false, and one
    // Release frees it.
    return reserved_.insert(termId).second;
}

void TCardDebitRegister::Release(std::int32_t termId)
{
    std::lock_guard lock(lock_);
    reserved_.erase(termId);
}

std::size_t TCardDebitRegister::RetryUnsaved(std::string& error)
{
    std::lock_guard lock(lock_);
    // Store erases from unsaved_ as saves succeed, so the loop walks a copy. One failed save does
    // not stop the rest.
    const std::set<std::int32_t> pending = unsaved_;
    for (std::int32_t id : pending) {
        auto it = records_.find(id);
        if (it == records_.end()) {
            unsaved_.erase(id);
            continue;
        }
        Store(*it->second, it->second->FilePos < 0, error);
    }
    return unsaved_.size();
}

std::size_t TCardDebitRegister::UnsavedCount() const
{
    std::lock_guard lock(lock_);
    return unsaved_.size();
}

// The closed state is tested first and wins over everything else. With relayId 12, a debit of
// shift 11 is dropped at RefundState 0 but kept at RefundState 5 or while Completing. With relayId
// -1 every debit that is not closed is kept.
bool TCardDebitRegister::Needed(const TDebitAndRefundData& r, std::int32_t relayId)
{
    if (r.RefundState == -1) return false;
    if (r.RefundState > 0 || r.Completing) return true;
    return relayId == -1 || r.ShiftID == relayId;
}

bool TCardDebitRegister::WriteCompacted(const std::vector<TDebitAndRefundData*>& kept, std::string& error)
{
    const std::string temp = fileName_ + ".tmp";
    std::error_code ec;
    // Save appends at the file's end, so a leftover temporary file would put its old records ahead
    // of the kept ones.
    std::filesystem::remove(temp, ec);
    std::vector<std::int32_t> oldPos;
    oldPos.reserve(kept.size());
    // Saving into the temporary file gives each record a new FilePos. The old offsets are
    // remembered so that a failure can point the records back into the file that stays in use.
    for (TDebitAndRefundData* r : kept) oldPos.push_back(r->FilePos);
    auto restore = [&] {
        for (std::size_t i = 0; i < kept.size(); ++i) kept[i]->FilePos = oldPos[i];
        std::filesystem::remove(temp, ec);
    };
    for (TDebitAndRefundData* r : kept) {
        if (!r->Save(temp, true, files_, error, timeoutMs_)) {
            restore();
            return false;
        }
    }
    if (kept.empty()) {
        // An empty list still replaces the file: create the empty temp.
        auto f = files_.OpenForUpdate(temp, timeoutMs_, error);
        if (!f) {
            restore();
            return false;
        }
    }
    std::filesystem::rename(temp, fileName_, ec);
    if (ec) {
        error = "Не удалось заменить файл " + fileName_ + ": " + ec.message();
        restore();
        return false;
    }
    // Every kept record now sits in the new file.
    for (TDebitAndRefundData* r : kept) unsaved_.erase(r->TranID);
    return true;
}

bool TCardDebitRegister::Compact(bool rewriteFile, std::string& error)
{
    std::lock_guard lock(lock_);
    // Frees what was retired before this call; records dropped below then wait here for the next
    // compaction.
    retired_.clear();
    std::vector<TDebitAndRefundData*> kept;
    for (auto it = records_.begin(); it != records_.end();) {
        if (Needed(*it->second, relayId_)) {
            kept.push_back(it->second.get());
            ++it;
        } else {
            unsaved_.erase(it->first);
            retired_.push_back(std::move(it->second));
            it = records_.erase(it);
        }
    }
    if (!rewriteFile) return true;
    return WriteCompacted(kept, error);
}

TCardDebitRegister::TLoadResult TCardDebitRegister::Load(const std::function<bool(std::int32_t)>& ownTerminal)
{
    TLoadResult result;
    std::lock_guard lock(lock_);
    // Load destroys the old records outright instead of retiring them, so no pointer from Find may
    // be in use across it.
    records_.clear();
    unsaved_.clear();
    {
        std::string error;
        auto file = files_.OpenForUpdate(fileName_, timeoutMs_, error);
        if (!file) {
            result.error = error;
            return result;
        }
        try {
            while (file->Position() < file->Size()) {
                std::unique_ptr<TDebitAndRefundData> r = TDebitAndRefundData::Load(*file);
                // Taken before the filter below, so the ids of dropped records count too.
                if (r->TranID > result.maxTranId) result.maxTranId = r->TranID;
                // The fuelling never reported its end: all of it is owed.
                if (r->Completing && r->RefundState == 0) r->RefundState = r->Quantity;
                // Must follow the adjustment above: a debit in progress with Quantity 40 and
                // RefundState 0 arrives here owing 40. An empty ownTerminal accepts every
                // terminal.
                if ((ownTerminal && !ownTerminal(r->TermID)) || !Needed(*r, relayId_)) {
                    ++result.dropped;
                    continue;
                }
                ++result.kept;
                const std::int32_t id = r->TranID;
                // If an id occurs twice in the file, the later record replaces the earlier one,
                // though both count in kept.
                records_[id] = std::move(r);
            }
        } catch (const std::exception& e) {
            result.error = e.what();
        }
    }
    // The file is left as it is (what could not be read may still be
    // recovered by hand); the next shift opening compacts it.
    return result;
}

}  // namespace station
