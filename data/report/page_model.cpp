// Reading helpers over the page model.
#include "data/report/page_model.h"

#include <algorithm>

#include "platform/rtl/text.h"

namespace report {

// A page number past the end throws std::out_of_range from at(). The list holds pointers into the
// page's own items, so no text is copied until the order is settled.
std::vector<std::string> TPreparedReport::PageTexts(std::size_t page) const
{
    std::vector<const TPageItem*> texts;
    for (const TPageItem& item : pages.at(page).items) {
        if (item.kind == TItemKind::Text) texts.push_back(&item);
    }
    // Items at the same spot keep their stored order because the sort is stable. Items at (x 50, y
    // 100), (x 10, y 100) and (x 900, y 20) come out third, second, first.
    std::stable_sort(texts.begin(), texts.end(), [](const TPageItem* a, const TPageItem* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const TPageItem* item : texts) out.push_back(item->text);
    return out;
}

std::vector<std::size_t> TPreparedReport::FindText(const std::string& needle, bool ignoreCase) const
{
    std::vector<std::size_t> found;
    // An empty needle is found at position 0 of every text, so it matches each page that has a
    // text item, even a blank one.
    const std::string wanted = ignoreCase ? rtl::text::Upper(needle) : needle;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const TPageItem& item : pages[p].items) {
            if (item.kind != TItemKind::Text) continue;
            const std::string hay = ignoreCase ? rtl::text::Upper(item.text) : item.text;
            if (hay.find(wanted) != std::string::npos) {
                found.push_back(p);
                // One hit settles the page, so each page number appears once and in rising order.
                break;
            }
        }
    }
    return found;
}

}  // namespace report
