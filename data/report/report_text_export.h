// The plain-text and CSV exports of a laid-out report, beside the
// spreadsheet: the same rows (report_xlsx.h's ReportRows: the text items
// of a page that share a top edge, in columns by their left edge, page
// headers and footers left out). Plain text pads each column to its widest
// cell; CSV separates the cells with ";" and quotes a cell holding the
// separator, a quote or a line break. Both are UTF-8 with "\r\n" line ends.
#pragma once

#include <string>

#include "data/report/page_model.h"
#include "platform/rtl/stream.h"

namespace report {

std::string ReportText(const TPreparedReport& report);
std::string ReportCsv(const TPreparedReport& report, char delimiter = ';');

void ExportTextFile(const TPreparedReport& report, const std::string& fileName);
void ExportCsvFile(const TPreparedReport& report, const std::string& fileName);

}  // namespace report
