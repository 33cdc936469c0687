// PDF, images, documents and printers over the one painter.
#include "data/report/qt/report_output.h"

#include <QCoreApplication>
#include <QPageSize>
#include <QThread>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>

#include "data/report/preview_logic.h"
#include "data/report/prepared_report.h"
#include "data/report/qt/report_painter.h"
#include "data/report/qt/report_preview.h"
#include "data/report/report_output_service.h"
#include "data/report/report_text_export.h"
#include "data/report/report_xlsx.h"

namespace report::qt {

namespace {

// Page sizes are in tenths of a millimetre: 2100 x 2970 becomes 210 x 297 mm. ExactMatch keeps an
// odd size, such as a narrow receipt, from being taken for a standard paper close to it.
QPageSize PageSizeOf(const TPreparedPage& page)
{
    return QPageSize(QSizeF(page.width / 10.0, page.height / 10.0), QPageSize::Millimeter, QString(),
                     QPageSize::ExactMatch);
}

// The page's rectangle in device pixels, with 254 page units to the inch: a width of 2100 at 600
// dpi gives about 4961 pixels. PaintPage derives its scale from this width, so the dpi passed must
// be that of the device painted on.
QRectF DeviceRect(const TPreparedPage& page, double dpi)
{
    return QRectF(0, 0, page.width / 254.0 * dpi, page.height / 254.0 * dpi);
}

}  // namespace

// Writes one PDF page per report page, each in its own size. Starting the painter opens the first
// page, so its size has to be set before begin; a later page's size is set before the newPage that
// opens it. A report without pages leaves the writer's default size and paints nothing.
void ExportPdf(const TPreparedReport& report, const QString& fileName)
{
    QPdfWriter writer(fileName);
    writer.setResolution(600);
    writer.setTitle(QString::fromStdString(report.title));
    writer.setCreator(QStringLiteral("Нирт"));
    // With no margins the origin is the corner of the sheet, where the page model's coordinates
    // start.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!report.pages.empty()) writer.setPageSize(PageSizeOf(report.pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) throw EReportOutputError("Не удалось создать файл \"" + fileName.toStdString() + "\"");
    for (std::size_t p = 0; p < report.pages.size(); ++p) {
        if (p > 0) {
            writer.setPageSize(PageSizeOf(report.pages[p]));
            writer.newPage();
        }
        PaintPage(painter, report.pages[p], DeviceRect(report.pages[p], writer.resolution()));
    }
    painter.end();
}

// A page index out of range throws std::out_of_range from at(). The pixel size is rounded up so
// that the last partial pixel is kept: a width of 2100 at 150 dpi is 1240.2 pixels and gives an
// image 1241 wide.
QImage RenderPage(const TPreparedReport& report, std::size_t page, double dotsPerInch)
{
    const TPreparedPage& p = report.pages.at(page);
    const QRectF r = DeviceRect(p, dotsPerInch);
    QImage image(static_cast<int>(std::ceil(r.width())), static_cast<int>(std::ceil(r.height())), QImage::Format_RGB32);
    // Stores the resolution with the image so that its physical size is known; 150 dpi becomes
    // 5905 dots per metre. The number of pixels does not change.
    image.setDotsPerMeterX(static_cast<int>(dotsPerInch / 0.0254));
    image.setDotsPerMeterY(static_cast<int>(dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, p, r);
    painter.end();
    return image;
}

void SavePagePng(const TPreparedReport& report, std::size_t page, double dotsPerInch, const QString& fileName)
{
    if (!RenderPage(report, page, dotsPerInch).save(fileName, "PNG"))
        throw EReportOutputError("Не удалось записать файл \"" + fileName.toStdString() + "\"");
}

// Puts the rows that ReportRows finds into one text table, so the page geometry is not carried
// over. Without rows the document holds its title and no table.
void ExportDocument(const TPreparedReport& report, const QString& fileName, const QByteArray& format)
{
    QTextDocument doc;
    doc.setMetaInformation(QTextDocument::DocumentTitle, QString::fromStdString(report.title));
    QTextCursor cursor(&doc);
    const auto rows = ReportRows(report);
    int columns = 1;
    // The widest row sets the column count and shorter rows leave their last cells empty. The
    // count starts at 1 because a table needs a column even when the rows have no cells.
    for (const auto& row : rows) columns = std::max(columns, static_cast<int>(row.size()));
    if (!rows.empty()) {
        QTextTableFormat format;
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setCellPadding(2);
        format.setCellSpacing(0);
        QTextTable* table = cursor.insertTable(static_cast<int>(rows.size()), columns, format);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            for (int c = 0; c < static_cast<int>(rows[static_cast<std::size_t>(r)].size()); ++c) {
                table->cellAt(r, c).firstCursorPosition().insertText(
                    QString::fromStdString(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
            }
        }
    }
    // The table format ended with its block; format is the parameter again here, the name of the
    // writer's file format.
    QTextDocumentWriter writer(fileName, format);
    if (!writer.write(&doc)) throw EReportOutputError("Не удалось записать файл \"" + fileName.toStdString() + "\"");
}

void ExportByExtension(const TPreparedReport& report, const QString& fileName)
{
    const std::string name = fileName.toStdString();
    switch (ExportFormatOf(name)) {
    case TExportFormat::Pdf: ExportPdf(report, fileName); return;
    case TExportFormat::Xlsx: ExportXlsxFile(report, name); return;
    case TExportFormat::Html: ExportDocument(report, fileName, "HTML"); return;
    case TExportFormat::Odt: ExportDocument(report, fileName, "ODF"); return;
    // An image file holds a single page, so the first one is written, at 150 dpi.
    case TExportFormat::Png: SavePagePng(report, 0, 150, fileName); return;
    case TExportFormat::Prepared: SavePreparedFile(report, name); return;
    case TExportFormat::Text: ExportTextFile(report, name); return;
    case TExportFormat::Csv: ExportCsvFile(report, name); return;
    case TExportFormat::Unknown: break;
    }
    throw EReportOutputError("Неизвестный формат файла \"" + name + "\"");
}

// Chooses the destination in a fixed order: an output file wins over a printer name, and a printer
// name over the default printer. The page setup comes before the dialog, which then opens with it,
// and the page range is read after the dialog, which may set it.
bool PrintReport(const TPreparedReport& report, const TPrintOptions& options)
{
    if (report.pages.empty()) return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!options.outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(options.outputFile);
    } else if (!options.printerName.empty()) {
        const QString name = QString::fromStdString(options.printerName);
        // An unknown name is refused here, so the job cannot end up on another printer.
        if (!QPrinterInfo::availablePrinterNames().contains(name))
            throw EReportOutputError("Принтер \"" + options.printerName + "\" не найден");
        printer.setPrinterName(name);
    } else if (QPrinterInfo::defaultPrinterName().isEmpty() && !options.showDialog) {
        // A missing default printer is an error only in silent printing; with the dialog the user
        // can still choose one.
        throw EReportOutputError("Принтер по умолчанию не задан");
    }
    printer.setDocName(QString::fromStdString(report.title));
    printer.setCopyCount(std::max(1, options.copies));
    printer.setFullPage(true);
    printer.setPageSize(PageSizeOf(report.pages.front()));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (options.showDialog) {
        QPrintDialog dialog(&printer, options.parent);
        // Limits the range the user can enter to the report's pages.
        dialog.setMinMax(1, static_cast<int>(report.pages.size()));
        if (dialog.exec() != QDialog::Accepted) return false;
    }
    int first = 0, last = static_cast<int>(report.pages.size()) - 1;
    // The dialog counts pages from 1 and the vector from 0: pages 2 to 4 become indexes 1 to 3. An
    // end beyond the report is cut to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = std::max(0, printer.fromPage() - 1);
        last = std::min(last, printer.toPage() - 1);
    }
    QPainter painter;
    if (!painter.begin(&printer)) throw EReportOutputError("Принтер отказался печатать \"" + report.title + "\"");
    for (int p = first; p <= last; ++p) {
        const TPreparedPage& page = report.pages[static_cast<std::size_t>(p)];
        // The painter's begin has opened the first sheet, so new ones are asked for from the
        // second printed page on, each after its size is set.
        if (p > first) {
            printer.setPageSize(PageSizeOf(page));
            printer.newPage();
        }
        PaintPage(painter, page, DeviceRect(page, printer.resolution()));
    }
    painter.end();
    return true;
}

namespace {

// Runs f in the application's thread, waiting for it; exceptions come back.
template <class F>
auto InMainThread(F f) -> decltype(f())
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the caller's own thread would wait for itself forever, so the
    // function is called directly there. The same is done when there is no application object to
    // queue to.
    if (!app || QThread::currentThread() == app->thread()) return f();
    // An exception must not escape into Qt's event delivery, so it is caught in the main thread,
    // carried over here and thrown again in the caller's. The lambdas may capture locals by
    // reference because the caller stays blocked until they have run.
    std::exception_ptr error;
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
    } else {
        // The result is assigned from the other thread, so its type must be default constructible
        // and assignable. A void function has no such variable and takes the branch above.
        R result{};
        QMetaObject::invokeMethod(
            app,
            [&] {
                try {
                    result = f();
                } catch (...) {
                    error = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (error) std::rethrow_exception(error);
        return result;
    }
}

// Adapts the service's requests to this file's functions and moves each call to the main thread,
// where widgets must live. Errors from the functions reach the calling thread.
class TQtReportOutput : public IReportOutput {
public:
    bool Print(const TPreparedReport& report, const TPrintRequest& request) override
    {
        return InMainThread([&] {
            TPrintOptions options;
            options.printerName = request.printerName;
            options.copies = request.copies;
            options.showDialog = request.showDialog;
            return PrintReport(report, options);
        });
    }
    void Preview(const TPreparedReport& report, const TPreviewRequest& request) override
    {
        // The caller waits until the preview window is closed, as ShowPreview runs it modally. The
        // window gets a copy of the report, so what the user opens or lays out again there does
        // not change the caller's.
        InMainThread([&] {
            TReportPreview::TOptions options;
            options.allowSave = request.allowSave;
            options.allowPrint = request.allowPrint;
            ShowPreview(report, options);
        });
    }
    void Export(const TPreparedReport& report, const std::string& fileName) override
    {
        InMainThread([&] { ExportByExtension(report, QString::fromStdString(fileName)); });
    }
};

}  // namespace

void InstallQtReportOutput() { SetReportOutput(std::make_shared<TQtReportOutput>()); }

}  // namespace report::qt
