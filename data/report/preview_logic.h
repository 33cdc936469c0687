// What the report preview decides, apart from its widgets: the zoom steps,
// the current page, finding a text page by page, which export a file name
// asks for, and which commands the caller allows. The preview window
// (qt/report_preview.h) only shows this state and forwards input.
#pragma once

#include <optional>
#include <string>

#include "data/report/page_model.h"

namespace report {

enum class TExportFormat { Unknown, Pdf, Xlsx, Html, Odt, Png, Prepared, Text, Csv };

// By the file name's extension, ignoring case.
TExportFormat ExportFormatOf(const std::string& fileName);

class TPreviewLogic {
public:
    static constexpr double kMinZoom = 0.25;
    static constexpr double kMaxZoom = 4.0;

    TPreviewLogic(TPreparedReport report, bool canSave, bool canPrint);

    const TPreparedReport& Report() const { return report_; }
    // After opening a file or laying out again: back to page 1, find reset.
    void Replace(TPreparedReport report);

    bool CanSave() const { return canSave_; }
    bool CanPrint() const { return canPrint_ && !report_.pages.empty(); }

    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // Steps of 25 % up to 200 %, then 50 %.
    void ZoomIn();
    void ZoomOut();

    int PageCount() const { return static_cast<int>(report_.pages.size()); }
    int CurrentPage() const { return page_; }  // 0-based
    void GoToPage(int page);

    struct TMatch {
        int page;
        int item;
    };
    // The next text item containing the text (letter case ignored) after
    // the last match, from the current page on, wrapping once to the
    // start; the match's page becomes current. Nothing when absent.
    std::optional<TMatch> FindNext(const std::string& text);
    std::optional<TMatch> LastMatch() const { return match_; }

private:
    TPreparedReport report_;
    bool canSave_;
    bool canPrint_;
    double zoom_ = 1.0;
    int page_ = 0;
    std::optional<TMatch> match_;
    std::string lastFind_;
};

}  // namespace report
