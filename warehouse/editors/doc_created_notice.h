// The notice an editor shows once it has created (or edited) a document:
// a title line, an optional text below it and a "Печать..." button that
// offers the editor's own print commands. What the window shows is decided
// here; the widget in ui/ only draws it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace warehouse::editors {

// One command of an editor's print menu as the notice sees it.
struct TNoticePrintItem {
    std::string caption;
    bool visible = true;
    std::function<void()> handler;
};

class TDocCreatedNotice {
public:
    // The window's caption, set by the caller before ShowInfo.
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    const std::string& Caption() const { return caption_; }

    // Copies the visible items (caption and handler) after those copied so
    // far; hidden ones stay with their editor.
    void CopyMenuItemsFrom(const std::vector<TNoticePrintItem>& items);
    const std::vector<TNoticePrintItem>& PrintItems() const { return items_; }
    // "Печать..." pops the menu up only when there is something in it.
    bool PrintMenuPops() const { return !items_.empty(); }
    // Runs the n-th copied item; false when there is no such item or it has
    // no handler.
    bool RunPrintItem(std::size_t n) const;

    // The title line and the text below it; an empty text hides the memo.
    void ShowInfo(std::string title, std::string text);
    const std::string& Title() const { return title_; }
    const std::string& Text() const { return text_; }
    bool MemoVisible() const { return !text_.empty(); }
    // The window's height once the memo panel is hidden or kept.
    int WindowHeight(int designedHeight, int memoPanelHeight) const;

private:
    std::string caption_;
    std::string title_;
    std::string text_;
    std::vector<TNoticePrintItem> items_;
};

}  // namespace warehouse::editors
