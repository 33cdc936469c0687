/*
 * Keeps three optional callbacks in one function-local static object and puts it on the seam while
 * at least one is set. A setter stores its function first, then the install step compares the
 * object's address with the one the seam returns, so the seam changes only when it has to. A call
 * that finds its slot empty does nothing.
 */
#include "warehouse/editors/ui/receipt_links.h"

#include <utility>

#include "warehouse/shell/receipt_links_seam.h"

namespace warehouse::editors {

namespace {

class TEditorsReceiptLinks final : public IReceiptLinks {
public:
    TTransferTemplateSaver saveTemplate;
    TNegativeStockCounter countNegative;
    TProviderReturnDeleter deleteReturn;

    // Worth asking first: DeleteProviderReturn says nothing when the slot is empty.
    bool CanDeleteProviderReturns() override { return static_cast<bool>(deleteReturn); }
    void DeleteProviderReturn(std::int32_t code, bool nested) override
    {
        if (deleteReturn) deleteReturn(code, nested);
    }
    void SaveRevaluationForTransfer(const data::TRevaluationTradeDoc* templ) override
    {
        if (saveTemplate) saveTemplate(templ);
    }
    void CountNegativeStock(const std::vector<std::int32_t>& wares) override
    {
        if (countNegative) countNegative(wares);
    }
    bool Empty() const { return !saveTemplate && !countNegative && !deleteReturn; }
};

TEditorsReceiptLinks& EditorsLinks()
{
    static TEditorsReceiptLinks links;
    return links;
}

void InstallOrRemoveEditorsLinks()
{
    TEditorsReceiptLinks& links = EditorsLinks();
    const bool installed = &ReceiptLinks() == &links;
    if (links.Empty()) {
        // Taken off only if it is this object, so clearing an empty slot leaves another registered
        // links object in place.
        if (installed) SetReceiptLinks(nullptr);
    } else if (!installed) {
        SetReceiptLinks(&links);
    }
}

}  // namespace

void SetTransferTemplateSaver(TTransferTemplateSaver saver)
{
    EditorsLinks().saveTemplate = std::move(saver);
    InstallOrRemoveEditorsLinks();
}

void SetNegativeStockCounter(TNegativeStockCounter counter)
{
    EditorsLinks().countNegative = std::move(counter);
    InstallOrRemoveEditorsLinks();
}

void SetProviderReturnDeleter(TProviderReturnDeleter deleter)
{
    EditorsLinks().deleteReturn = std::move(deleter);
    InstallOrRemoveEditorsLinks();
}

}  // namespace warehouse::editors
