#include "station/cards/card_operation.h"

namespace station {

TCardOperation::TCardOperation(std::int32_t termId, std::uint8_t kind) : termId_(termId), kind_(kind)
{
    terminals::InitCardTranParams(params_);
    params_.TermID = termId;
}

void TCardOperations::SetTranID(const std::shared_ptr<TCardOperation>& op, std::int32_t id)
{
    op->SetTranIDOnly(id);
    std::lock_guard lock(lock_);
    ops_[id] = op;
}

std::shared_ptr<TCardOperation> TCardOperations::Find(std::int32_t id)
{
    std::lock_guard lock(lock_);
    auto it = ops_.find(id);
    return it == ops_.end() ? nullptr : it->second;
}

void TCardOperations::Remove(std::int32_t id)
{
    std::lock_guard lock(lock_);
    ops_.erase(id);
}

std::size_t TCardOperations::Count()
{
    std::lock_guard lock(lock_);
    return ops_.size();
}

bool TCardOperations::Any(const std::function<bool(const TCardOperation&)>& match)
{
    std::lock_guard lock(lock_);
    for (const auto& [id, op] : ops_)
        if (match(*op))
            return true;
    return false;
}

}  // namespace station
