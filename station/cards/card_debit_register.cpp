// The register writes under its own lock so that two workers never append
// at the same end of cardrefs.dat.
#include "station/cards/card_debit_register.h"

namespace station {

TCardDebitRegister::TCardDebitRegister(std::string fileName, ICardFileOpener& files, std::int32_t timeoutMs)
    : fileName_(std::move(fileName)), files_(files), timeoutMs_(timeoutMs)
{
}

bool TCardDebitRegister::Record(std::unique_ptr<TDebitAndRefundData> record, std::string& error)
{
    std::lock_guard lock(lock_);
    TDebitAndRefundData& r = *record;
    records_[r.TranID] = std::move(record);
    return r.Save(fileName_, true, files_, error, timeoutMs_);
}

TDebitAndRefundData* TCardDebitRegister::Find(std::int32_t tranId)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    return it == records_.end() || it->second->RefundState == -1 ? nullptr : it->second.get();
}

bool TCardDebitRegister::Rewrite(TDebitAndRefundData& record, std::string& error)
{
    return record.Save(fileName_, record.FilePos < 0, files_, error, timeoutMs_);
}

bool TCardDebitRegister::MarkRefunded(std::int32_t tranId, std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    if (it == records_.end()) return true;
    it->second->RefundState = -1;
    return Rewrite(*it->second, error);
}

bool TCardDebitRegister::RefundFailed(std::int32_t tranId, std::int32_t quantity, std::string& error)
{
    std::lock_guard lock(lock_);
    auto it = records_.find(tranId);
    if (it == records_.end()) return true;
    it->second->RefundState = quantity;
    return Rewrite(*it->second, error);
}

}  // namespace station
