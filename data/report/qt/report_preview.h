// The report preview window: the pages one under another, zoom, find,
// page set-up, print, save, open and export. What it decides lives in
// TPreviewLogic (preview_logic.h); this window shows that state and turns
// toolbar input into calls of the logic and of the back ends.
//
// The caller chooses whether saving and printing are offered (a preview
// made before an inventory is posted offers neither) and may give a
// re-layout callback, which page set-up calls with the new page; without
// one, page set-up only changes the printer's paper.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "data/report/page_model.h"
#include "data/report/preview_logic.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolBar;
class QAction;

namespace report::qt {

class TPagesView;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    using TRelayout = std::function<std::unique_ptr<TPreparedReport>(const TPageSetup& page)>;
    struct TOptions {
        bool allowSave = true;
        bool allowPrint = true;
        TRelayout relayout;
        TPageSetup page;
        std::string printerName;
        // Shows an error to the user; a message box by default.
        std::function<void(const std::string& message)> onError;
    };

    TReportPreview(TPreparedReport report, TOptions options, QWidget* parent = nullptr);
    ~TReportPreview() override;

    const TPreviewLogic& Logic() const { return logic_; }
    QToolBar* ToolBar() const { return toolBar_; }

    void ZoomIn();
    void ZoomOut();
    void SetZoom(double zoom);
    bool FindNext(const QString& text);
    void GoToPage(int page);
    // Each reports failure through onError and returns false.
    bool SaveTo(const QString& fileName);
    bool OpenFrom(const QString& fileName);
    bool ExportTo(const QString& fileName);
    bool Print(bool withDialog);
    // Applies a new page through the re-layout callback; false without one.
    bool ApplyPageSetup(const TPageSetup& page);

private:
    void Refresh();
    void Fail(const std::string& message);
    void AskSave();
    void AskOpen();
    void AskExport();
    void AskPageSetup();

    TPreviewLogic logic_;
    TOptions options_;
    QToolBar* toolBar_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TPagesView* view_ = nullptr;
    QLineEdit* find_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* printAction_ = nullptr;
};

// Shows the preview modally.
void ShowPreview(TPreparedReport report, TReportPreview::TOptions options, QWidget* parent = nullptr);

}  // namespace report::qt
