// The back ends of a laid-out report outside the preview: PDF files, page
// images, HTML and ODT documents, and printers (with the print dialog or
// silently, on the default or a named printer). All paint through
// report_painter.h; each page keeps the report's own paper size, so a
// receipt laid out on narrow paper prints on narrow paper.
#pragma once

#include <QImage>
#include <QString>
#include <string>

#include "data/report/page_model.h"
#include "platform/rtl/exceptions.h"

class QWidget;

namespace report::qt {

// A back end refused the output (no such printer, a file not written).
class EReportOutputError : public rtl::Exception {
public:
    using Exception::Exception;
};

void ExportPdf(const TPreparedReport& report, const QString& fileName);
// The page as an image at the resolution (white background).
QImage RenderPage(const TPreparedReport& report, std::size_t page, double dotsPerInch);
void SavePagePng(const TPreparedReport& report, std::size_t page, double dotsPerInch, const QString& fileName);
// format: "HTML" or "ODF"; one table of the report's rows.
void ExportDocument(const TPreparedReport& report, const QString& fileName, const QByteArray& format);
// By the file name's extension (pdf, xlsx, html, odt, png, nrp).
void ExportByExtension(const TPreparedReport& report, const QString& fileName);

struct TPrintOptions {
    std::string printerName;  // empty: the default printer
    int copies = 1;
    bool showDialog = false;
    QWidget* parent = nullptr;
    // Print into this PDF file instead of a printer (print to file).
    QString outputFile;
};

// False when the user cancelled the print dialog; EReportOutputError when
// the printer is missing or refuses the job.
bool PrintReport(const TPreparedReport& report, const TPrintOptions& options);

// Installs the Qt back ends as the report output service
// (report_output_service.h); a start-up call of the window programs.
// Calls from other threads run in the main thread and wait for it, so the
// main thread must not be waiting for such a caller meanwhile.
void InstallQtReportOutput();

}  // namespace report::qt
