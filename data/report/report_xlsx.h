// The spreadsheet export of a laid-out report: an XLSX workbook (Office
// Open XML, the smallest valid set of parts) with one sheet holding the
// report's lines, written through our zip writer. Each row of text items
// that share a top edge on a page becomes one sheet row; its items go to
// columns by their left edge across the whole report. Page headers and
// footers repeat on every page, so they are left out. A text that reads as
// a plain number ("1234,50", "-7") is written as a number.
#pragma once

#include <string>
#include <vector>

#include "data/report/page_model.h"
#include "platform/rtl/stream.h"

namespace report {

// The sheet's rows as texts, as the workbook holds them (for tests and the
// other table exports).
std::vector<std::vector<std::string>> ReportRows(const TPreparedReport& report);

void ExportXlsx(const TPreparedReport& report, rtl::TStream& target);
void ExportXlsxFile(const TPreparedReport& report, const std::string& fileName);

// "A", "Z", "AA", ... for a 0-based column.
std::string ColumnName(int column);

}  // namespace report
