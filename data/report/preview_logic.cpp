// The preview's decisions.
#include "data/report/preview_logic.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/text.h"

namespace report {

// Only the last extension counts, and a dot inside a folder name does not: "Report.PDF" gives Pdf,
// "a.pdf.txt" gives Text, "/a.b/report" gives Unknown.
TExportFormat ExportFormatOf(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return TExportFormat::Unknown;
    const std::string ext = rtl::text::Lower(fileName.substr(dot));
    if (ext == ".pdf") return TExportFormat::Pdf;
    if (ext == ".xlsx") return TExportFormat::Xlsx;
    if (ext == ".html" || ext == ".htm") return TExportFormat::Html;
    if (ext == ".odt") return TExportFormat::Odt;
    if (ext == ".png") return TExportFormat::Png;
    if (ext == ".nrp") return TExportFormat::Prepared;
    if (ext == ".txt") return TExportFormat::Text;
    if (ext == ".csv") return TExportFormat::Csv;
    return TExportFormat::Unknown;
}

TPreviewLogic::TPreviewLogic(TPreparedReport report, bool canSave, bool canPrint)
    : report_(std::move(report)), canSave_(canSave), canPrint_(canPrint)
{
}

// The last match holds page and item indexes into the old report, so it has to go with it. The
// zoom and the two permissions stay.
void TPreviewLogic::Replace(TPreparedReport report)
{
    report_ = std::move(report);
    page_ = 0;
    match_.reset();
    lastFind_.clear();
}

void TPreviewLogic::SetZoom(double zoom)
{
    // std::clamp would let NaN through, so a value that is not finite leaves the zoom as it was.
    if (!std::isfinite(zoom)) return;
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
}

// Moves to the next multiple of the step instead of adding a step: 1.1 gives 1.25, and 2.0 gives
// 2.5. The 1e-9 makes a value a rounding error below a multiple count as being on it.
void TPreviewLogic::ZoomIn()
{
    const double step = zoom_ < 2.0 - 1e-9 ? 0.25 : 0.5;
    SetZoom(std::floor(zoom_ / step + 1e-9) * step + step);
}

// The mirror of ZoomIn: 2.2 drops to 2.0, and 2.0 itself already takes the small step to 1.75.
void TPreviewLogic::ZoomOut()
{
    const double step = zoom_ <= 2.0 + 1e-9 ? 0.25 : 0.5;
    SetZoom(std::ceil(zoom_ / step - 1e-9) * step - step);
}

// The empty report is handled first, because std::clamp is undefined when its upper limit, here
// -1, lies below the lower one.
void TPreviewLogic::GoToPage(int page)
{
    if (report_.pages.empty()) {
        page_ = 0;
        return;
    }
    page_ = std::clamp(page, 0, PageCount() - 1);
}

std::optional<TPreviewLogic::TMatch> TPreviewLogic::FindNext(const std::string& text)
{
    if (text.empty() || report_.pages.empty()) return std::nullopt;
    const std::string wanted = rtl::text::Upper(text);
    if (wanted != lastFind_) {
        match_.reset();
        lastFind_ = wanted;
    }
    // With three pages and the last match at page 1, item 4, the search runs over page 1 from item
    // 5, page 2, page 0, then page 1 from its start. A sole match is therefore found again.
    int page = match_ ? match_->page : page_;
    int item = match_ ? match_->item + 1 : 0;
    // At most every page once, plus the start of the page we began on.
    for (int visited = 0; visited <= PageCount(); ++visited) {
        const auto& items = report_.pages[static_cast<std::size_t>(page)].items;
        for (; item < static_cast<int>(items.size()); ++item) {
            const TPageItem& it = items[static_cast<std::size_t>(item)];
            if (it.kind == TItemKind::Text && rtl::text::Upper(it.text).find(wanted) != std::string::npos) {
                match_ = TMatch{page, item};
                page_ = page;
                return match_;
            }
        }
        page = (page + 1) % PageCount();
        item = 0;
    }
    match_.reset();
    return std::nullopt;
}

}  // namespace report
