// A card operation: what a caller (a shift dialog, a refund run, a screen)
// asked a terminal to do, with its own transaction parameters, kept by the
// card manager under the transaction id so that the result event can be
// matched to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "devices/terminals/shared/card_transaction.h"

namespace station {

class TCardOperation {
public:
    // The parameters start with their defaults and the terminal id.
    TCardOperation(std::int32_t termId, std::uint8_t kind);

    std::int32_t TranID() const { return tranId_; }
    // Stores the id without registering the operation anywhere.
    void SetTranIDOnly(std::int32_t id) { tranId_ = id; }
    std::uint8_t Kind() const { return kind_; }
    void SetKind(std::uint8_t kind) { kind_ = kind; }
    // The kind the caller means to run after this one (a card-number query
    // made before a refund names the refund).
    std::uint8_t FollowKind() const { return followKind_; }
    void SetFollowKind(std::uint8_t kind) { followKind_ = kind; }
    std::int32_t TermID() const { return termId_; }
    terminals::TOpData& Params() { return params_; }
    const terminals::TOpData& Params() const { return params_; }
    terminals::TFormattedInfo& FormattedInfo() { return info_; }
    const terminals::TFormattedInfo& FormattedInfo() const { return info_; }
    // Data the parameters point to (a price table) lives as long as the
    // operation.
    void Keep(std::shared_ptr<const void> data) { kept_ = std::move(data); }

private:
    std::int32_t termId_;
    std::uint8_t kind_;
    std::uint8_t followKind_ = 0;
    std::int32_t tranId_ = 0;
    terminals::TOpData params_;
    terminals::TFormattedInfo info_;
    std::shared_ptr<const void> kept_;
};

// Operations by transaction id; any thread.
class TCardOperations {
public:
    // Stores the id in the operation and keeps it under that id (replacing
    // an operation kept under the same id).
    void SetTranID(const std::shared_ptr<TCardOperation>& op, std::int32_t id);
    std::shared_ptr<TCardOperation> Find(std::int32_t id);
    void Remove(std::int32_t id);
    std::size_t Count();
    // Whether an operation kept here matches (called under the lock: the
    // test must not reach back into this list).
    bool Any(const std::function<bool(const TCardOperation&)>& match);

private:
    std::mutex lock_;
    std::map<std::int32_t, std::shared_ptr<TCardOperation>> ops_;
};

}  // namespace station
