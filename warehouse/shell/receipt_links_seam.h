// What the supplier receipt's editor asks of the editors that come after
// it: the deletion of a return to the supplier made from a receipt (inside
// the receipt's deletion, without its own questions), the revaluation
// template a main store hands to its transfers, and the stock count of the
// wares whose stock is negative before a receipt is saved. Until those
// editors register, a receipt with returns cannot be deleted (the deletion
// says so and changes nothing), no template is handed on and no stock
// count opens.
#pragma once

#include <cstdint>
#include <vector>

namespace data {
class TRevaluationTradeDoc;
}

namespace warehouse {

class IReceiptLinks {
public:
    virtual ~IReceiptLinks() = default;
    // Whether DeleteProviderReturn is there.
    virtual bool CanDeleteProviderReturns() { return false; }
    // Deletes the return of the code inside the caller's transaction
    // (nested: no prompts, no transaction of its own); raises on failure.
    virtual void DeleteProviderReturn(std::int32_t code, bool nested) {}
    // The main store's revaluation template (null: none) for the transfers.
    virtual void SaveRevaluationForTransfer(const data::TRevaluationTradeDoc* templ) {}
    // A new stock count holding the wares, run modally.
    virtual void CountNegativeStock(const std::vector<std::int32_t>& wares) {}
};

// The registered links, or the absent ones.
IReceiptLinks& ReceiptLinks();
// Registers the links (nullptr: the absent ones); returns the previous.
IReceiptLinks* SetReceiptLinks(IReceiptLinks* links);

}  // namespace warehouse
