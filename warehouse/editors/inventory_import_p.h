// Inside the stock count's import readers: the line splitter of the text
// reader and the cell sources of the two workbook formats, apart from the
// classes so the tests and the fuzz targets reach them directly.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace warehouse::editors::import_detail {

// The values of one delimited line: a value may be enclosed in double quotes
// (a doubled quote inside stands for one); blanks and control characters
// around values are dropped and an unquoted blank ends a value; two
// delimiters in a row give an empty value, and so does a delimiter that
// ends the line.
std::vector<std::string> SplitImportLine(std::string_view line, char delimiter);

// A file's 1251 bytes as UTF-8 lines; CR LF, LF and a lone CR each end a
// line, and a line end at the very end adds no empty line.
std::vector<std::string> ImportTextLines(std::string_view bytes);

// The cells of a workbook's first sheet, as Excel's Value would give them
// converted to text (not yet trimmed); 1-based row and column, empty
// outside the data.
class TWorkbookCells {
public:
    virtual ~TWorkbookCells() = default;
    virtual std::string Cell(int row, int column) const = 0;
};

// What kind of workbook the bytes begin: the compound file of ".xls", the
// zip package of ".xlsx", or neither.
enum class TWorkbookKind { Unknown, Xls, Xlsx };
TWorkbookKind WorkbookKindOf(std::string_view head);

// Both raise the reader's messages ("Не удалось открыть документ " + name,
// "Не удалось открыть первый лист документа " + name) through ErrAbort.
std::unique_ptr<TWorkbookCells> OpenXlsxCells(const std::string& fileName);
std::unique_ptr<TWorkbookCells> OpenXlsCells(const std::string& fileName);

}  // namespace warehouse::editors::import_detail
