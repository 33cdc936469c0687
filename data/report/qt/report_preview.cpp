// The preview window and its page view.
#include "data/report/qt/report_preview.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "data/report/prepared_report.h"
#include "data/report/qt/report_output.h"
#include "data/report/qt/report_painter.h"
#include "platform/ui/message_dialog.h"

namespace report::qt {

namespace {

constexpr int kGap = 12;           // pixels between pages
constexpr double kScreenDpi = 96;  // page size at 100 %

}  // namespace

// All pages one under another at the logic's zoom.
class TPagesView : public QWidget {
public:
    // The view keeps a reference and reads zoom, pages and match anew at each paint, so a changed
    // report or zoom needs no hand-over, only UpdateSize.
    explicit TPagesView(const TPreviewLogic& logic, QWidget* parent) : QWidget(parent), logic_(logic) {}

    // Screen pixels per tenth of a millimetre: at zoom 1 this is 96 / 254, about 0.378, and a page
    // 2100 wide takes some 794 pixels.
    double PixelsPerUnit() const { return logic_.Zoom() * kScreenDpi / 254.0; }

    // The pixel row where a page starts, found by adding up the heights and gaps before it. At
    // zoom 1 with pages 2970 high, page 0 starts at 12 and page 1 at 12 + 1122 + 12 = 1146.
    // Passing the page count gives the height of the whole view. Painting and scrolling both use
    // this function, so they agree on the positions.
    int PageTop(int page) const
    {
        int y = kGap;
        for (int p = 0; p < page; ++p) {
            y += static_cast<int>(logic_.Report().pages[static_cast<std::size_t>(p)].height * PixelsPerUnit()) + kGap;
        }
        return y;
    }

    void UpdateSize()
    {
        int width = 0;
        for (const TPreparedPage& p : logic_.Report().pages) width = std::max(width, static_cast<int>(p.width * PixelsPerUnit()));
        setFixedSize(width + 2 * kGap, PageTop(logic_.PageCount()));
        // The size may stay the same while the content or the match changes, so a repaint is asked
        // for in any case.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        const auto match = logic_.LastMatch();
        for (int p = 0; p < logic_.PageCount(); ++p) {
            const TPreparedPage& page = logic_.Report().pages[static_cast<std::size_t>(p)];
            const QRectF target(kGap, PageTop(p), page.width * PixelsPerUnit(), page.height * PixelsPerUnit());
            // Pages scrolled out of sight are skipped, so a long report costs no more painting
            // than the pages on the screen.
            if (!target.intersects(visibleRegion().boundingRect())) continue;
            // The found item is marked only on its own page; -1 marks nothing.
            PaintPage(painter, page, target, match && match->page == p ? match->item : -1);
        }
    }

private:
    const TPreviewLogic& logic_;
};

// Builds the tool bar, the scrolled view and the status line. Refresh has to come last because it
// uses the actions, the view and the label created here.
TReportPreview::TReportPreview(TPreparedReport report, TOptions options, QWidget* parent)
    : QDialog(parent), logic_(std::move(report), options.allowSave, options.allowPrint), options_(std::move(options))
{
    setWindowTitle(QString::fromStdString(logic_.Report().title.empty() ? "Просмотр" : logic_.Report().title));
    resize(900, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar_ = new QToolBar(this);
    layout->addWidget(toolBar_);
    printAction_ = toolBar_->addAction(QStringLiteral("Печать"), this, [this] { Print(true); });
    saveAction_ = toolBar_->addAction(QStringLiteral("Сохранить"), this, [this] { AskSave(); });
    toolBar_->addAction(QStringLiteral("Открыть"), this, [this] { AskOpen(); });
    toolBar_->addAction(QStringLiteral("Экспорт"), this, [this] { AskExport(); });
    toolBar_->addAction(QStringLiteral("Параметры страницы"), this, [this] { AskPageSetup(); });
    toolBar_->addSeparator();
    toolBar_->addAction(QStringLiteral("Крупнее"), this, [this] { ZoomIn(); });
    toolBar_->addAction(QStringLiteral("Мельче"), this, [this] { ZoomOut(); });
    toolBar_->addSeparator();
    find_ = new QLineEdit(toolBar_);
    find_->setPlaceholderText(QStringLiteral("Найти"));
    find_->setMaximumWidth(200);
    toolBar_->addWidget(find_);
    connect(find_, &QLineEdit::returnPressed, this, [this] { FindNext(find_->text()); });
    toolBar_->addAction(QStringLiteral("Найти далее"), this, [this] { FindNext(find_->text()); });
    toolBar_->addAction(QStringLiteral("Закрыть"), this, &QDialog::reject);
    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter);
    view_ = new TPagesView(logic_, scroll_);
    // The scroll area takes ownership of the view and leaves its size alone, so the size set by
    // UpdateSize decides when scroll bars appear.
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);
    status_ = new QLabel(this);
    layout->addWidget(status_);
    // Without a handler from the caller, errors are shown in a message box. A caller that must not
    // open windows passes its own handler.
    if (!options_.onError) {
        options_.onError = [](const std::string& message) {
            ui::MessageDialogSpec spec;
            spec.kind = ui::MessageKind::Error;
            spec.caption = "Ошибка";
            spec.message = message;
            spec.buttons = {"OK"};
            ui::ShowMessageDialog(spec);
        };
    }
    Refresh();
}

TReportPreview::~TReportPreview() = default;

// Brings the window in line with the logic and has to follow every change of zoom, page or report.
// It also rewrites the status line, so a special message must be set after it.
void TReportPreview::Refresh()
{
    saveAction_->setVisible(logic_.CanSave());
    // A forbidden print action is hidden, while one that is allowed but has nothing to do at the
    // moment is only greyed out.
    printAction_->setVisible(options_.allowPrint);
    printAction_->setEnabled(logic_.CanPrint());
    view_->UpdateSize();
    status_->setText(QStringLiteral("Страница %1 из %2   %3 %")
                         .arg(logic_.PageCount() ? logic_.CurrentPage() + 1 : 0)
                         .arg(logic_.PageCount())
                         .arg(static_cast<int>(logic_.Zoom() * 100 + 0.5)));
}

void TReportPreview::Fail(const std::string& message)
{
    if (options_.onError) options_.onError(message);
}

void TReportPreview::ZoomIn()
{
    logic_.ZoomIn();
    Refresh();
}

void TReportPreview::ZoomOut()
{
    logic_.ZoomOut();
    Refresh();
}

void TReportPreview::SetZoom(double zoom)
{
    logic_.SetZoom(zoom);
    Refresh();
}

// Refresh resizes the view first, so the scroll bar has its range before it is moved. The position
// comes from the logic's current page rather than the argument, and the gap above the page stays
// visible: page 0 scrolls to 0.
void TReportPreview::GoToPage(int page)
{
    logic_.GoToPage(page);
    Refresh();
    scroll_->verticalScrollBar()->setValue(view_->PageTop(logic_.CurrentPage()) - kGap);
}

// Each call asks the logic for the next match, so repeating the same text steps through the
// report. A hit is shown through GoToPage, whose refresh also repaints the mark.
bool TReportPreview::FindNext(const QString& text)
{
    const auto match = logic_.FindNext(text.toStdString());
    if (!match) {
        // Refresh comes first, as it would overwrite the message set next.
        Refresh();
        status_->setText(QStringLiteral("Текст \"%1\" не найден").arg(text));
        return false;
    }
    GoToPage(match->page);
    return true;
}

// False means that saving is not allowed or has failed; only a failure is reported to the error
// handler. Exceptions not derived from rtl::Exception pass through.
bool TReportPreview::SaveTo(const QString& fileName)
{
    if (!logic_.CanSave()) return false;
    try {
        SavePreparedFile(logic_.Report(), fileName.toStdString());
        return true;
    } catch (const rtl::Exception& e) {
        Fail(e.Message());
        return false;
    }
}

bool TReportPreview::OpenFrom(const QString& fileName)
{
    try {
        // The file is loaded completely before Replace is called, so a file that cannot be read
        // leaves the shown report in place.
        logic_.Replace(LoadPreparedFile(fileName.toStdString()));
    } catch (const rtl::Exception& e) {
        Fail(e.Message());
        return false;
    }
    Refresh();
    return true;
}

// EReportOutputError is an rtl::Exception, so an unknown extension or an unwritable file ends here
// as a message and false.
bool TReportPreview::ExportTo(const QString& fileName)
{
    try {
        ExportByExtension(logic_.Report(), fileName);
        return true;
    } catch (const rtl::Exception& e) {
        Fail(e.Message());
        return false;
    }
}

// False stands for nothing to print, a cancelled dialog or an error; only the error is reported.
bool TReportPreview::Print(bool withDialog)
{
    if (!logic_.CanPrint()) return false;
    TPrintOptions print;
    print.printerName = options_.printerName;
    print.showDialog = withDialog;
    print.parent = this;
    try {
        return PrintReport(logic_.Report(), print);
    } catch (const rtl::Exception& e) {
        Fail(e.Message());
        return false;
    }
}

// Lays the report out again for the new page through the owner's callback; without one the setup
// cannot be applied. The page settings and the report change only after a new layout exists, so a
// cancelled or failed run leaves both as they were.
bool TReportPreview::ApplyPageSetup(const TPageSetup& page)
{
    if (!options_.relayout) return false;
    try {
        std::unique_ptr<TPreparedReport> again = options_.relayout(page);
        if (!again) return false;
        options_.page = page;
        logic_.Replace(std::move(*again));
    } catch (const rtl::EAbort&) {
        return false;
    } catch (const rtl::Exception& e) {
        Fail(e.Message());
        return false;
    }
    Refresh();
    return true;
}

void TReportPreview::AskSave()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить отчет"), QString(),
                                                      QStringLiteral("Отчет (*.nrp)"));
    // An empty name means the dialog was cancelled. The extension is added only when missing, in
    // any letter case: "a" becomes "a.nrp", while "A.NRP" stays.
    if (!name.isEmpty()) SaveTo(name.endsWith(".nrp", Qt::CaseInsensitive) ? name : name + ".nrp");
}

void TReportPreview::AskOpen()
{
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Открыть отчет"), QString(),
                                                      QStringLiteral("Отчет (*.nrp);;Все файлы (*)"));
    if (!name.isEmpty()) OpenFrom(name);
}

void TReportPreview::AskExport()
{
    const QString name = QFileDialog::getSaveFileName(
        this, QStringLiteral("Экспорт отчета"), QString(),
        QStringLiteral("PDF (*.pdf);;Excel (*.xlsx);;HTML (*.html);;Текст (*.txt);;CSV, разделитель \";\" (*.csv);;OpenDocument (*.odt);;Изображение (*.png)"));
    // ExportByExtension takes the format from the name's extension; the filter chosen in the
    // dialog is not passed on.
    if (!name.isEmpty()) ExportTo(name);
}

// The printer object only carries the page layout into the dialog and back; nothing is printed on
// it. Sizes are divided by 10 to millimetres on the way in and multiplied on the way out, so a
// margin of 200 appears as 20 mm.
void TReportPreview::AskPageSetup()
{
    QPrinter printer;
    const TPageSetup& cur = options_.page;
    printer.setPageSize(QPageSize(QSizeF(cur.width / 10.0, cur.height / 10.0), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(cur.leftMargin / 10.0, cur.topMargin / 10.0, cur.rightMargin / 10.0,
                                     cur.bottomMargin / 10.0),
                           QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    const QPageLayout layout = printer.pageLayout();
    // The full rectangle already follows the orientation: landscape A4 gives 297 x 210, so width
    // and height need no swapping.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    // Starting from the current setup keeps whatever the dialog does not ask for.
    TPageSetup page = cur;
    page.width = static_cast<std::int32_t>(full.width() * 10);
    page.height = static_cast<std::int32_t>(full.height() * 10);
    page.leftMargin = static_cast<std::int32_t>(margins.left() * 10);
    page.topMargin = static_cast<std::int32_t>(margins.top() * 10);
    page.rightMargin = static_cast<std::int32_t>(margins.right() * 10);
    page.bottomMargin = static_cast<std::int32_t>(margins.bottom() * 10);
    page.orientation = layout.orientation() == QPageLayout::Landscape ? TOrientation::Landscape : TOrientation::Portrait;
    ApplyPageSetup(page);
}

// Blocks until the window is closed. The report and options are moved in, so a caller that still
// needs them passes copies.
void ShowPreview(TPreparedReport report, TReportPreview::TOptions options, QWidget* parent)
{
    TReportPreview preview(std::move(report), std::move(options), parent);
    preview.exec();
}

}  // namespace report::qt
