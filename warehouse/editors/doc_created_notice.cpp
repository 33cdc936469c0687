/*
 * Keeps the notice's texts and print commands, copying an editor's visible items so that a menu
 * position is an index into the copies, not into the editor's own menu.
 */
#include "warehouse/editors/doc_created_notice.h"

namespace warehouse::editors {

void TDocCreatedNotice::CopyMenuItemsFrom(const std::vector<TNoticePrintItem>& items)
{
    for (const TNoticePrintItem& item : items)
        if (item.visible) items_.push_back(item);
}

bool TDocCreatedNotice::RunPrintItem(std::size_t n) const
{
    if (n >= items_.size() || !items_[n].handler) return false;
    items_[n].handler();
    return true;
}

void TDocCreatedNotice::ShowInfo(std::string title, std::string text)
{
    title_ = std::move(title);
    text_ = std::move(text);
}

int TDocCreatedNotice::WindowHeight(int designedHeight, int memoPanelHeight) const
{
    // With a designed height of 300 and a memo panel of 120, an empty text gives 180.
    if (MemoVisible()) return designedHeight;
    // A panel measured taller than the window leaves the window as designed.
    const int shrunk = designedHeight - memoPanelHeight;
    return shrunk > 0 ? shrunk : designedHeight;
}

}  // namespace warehouse::editors
