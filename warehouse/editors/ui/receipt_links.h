// The editors room's one answer to what the supplier receipt asks of the
// editors after it (receipt_links_seam.h): each editor fills its own slot
// when it joins the running program and clears it when it leaves, so the
// return, the stock count and the transfer templates share one registered
// links object instead of taking the seam from each other.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace data {
class TRevaluationTradeDoc;
}

namespace warehouse::editors {

using TTransferTemplateSaver = std::function<void(const data::TRevaluationTradeDoc* templ)>;
using TNegativeStockCounter = std::function<void(const std::vector<std::int32_t>& wares)>;
// Deletes a return to the supplier inside the caller's transaction.
using TProviderReturnDeleter = std::function<void(std::int32_t code, bool nested)>;

// Each setter installs the links object on the seam while any slot is
// filled and takes it off when the last one is cleared (an empty function).
void SetTransferTemplateSaver(TTransferTemplateSaver saver);
void SetNegativeStockCounter(TNegativeStockCounter counter);
void SetProviderReturnDeleter(TProviderReturnDeleter deleter);

}  // namespace warehouse::editors
