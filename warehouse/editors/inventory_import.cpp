/*
 * Reads an import file into text cells and turns the cells of the current row into typed ware
 * fields. The base-class getters go through the virtual GetValue, so number parsing is shared and
 * a reader has to supply only the text of a cell. The text reader keeps converted lines in memory
 * and splits the current one on each request; the workbook reader picks a cell source by the
 * file's first bytes and then looks cells up in it. Both constructors finish the file reading,
 * after which the caller sets the row and asks for columns.
 */
#include "warehouse/editors/inventory_import.h"

#include "core/base/convert/utils.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/values/utf8.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "warehouse/editors/inventory_import_p.h"

namespace warehouse::editors {

namespace import_detail {

namespace {

// The cast matters where char is signed: the bytes of a Cyrillic letter in UTF-8 would be negative
// there and would pass for blanks.
bool IsImportBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::vector<std::string> SplitImportLine(std::string_view line, char delimiter)
{
    std::vector<std::string> values;
    std::size_t p = 0;
    const std::size_t n = line.size();
    // A blank that is the delimiter itself (a tab) must still separate.
    const auto skipBlanks = [&] {
        while (p < n && IsImportBlank(line[p]) && line[p] != delimiter) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string value;
        if (line[p] == '"') {
            ++p;
            // A quote that is never closed takes the rest of the line, delimiters included.
            while (p < n) {
                if (line[p] == '"') {
                    if (p + 1 < n && line[p + 1] == '"') {
                        value += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                value += line[p++];
            }
        } else {
            const std::size_t start = p;
            while (p < n && !IsImportBlank(line[p]) && line[p] != delimiter) ++p;
            value.assign(line.substr(start, p - start));
        }
        values.push_back(std::move(value));
        skipBlanks();
        if (p < n && line[p] == delimiter) {
            ++p;
            skipBlanks();
            // The loop ends at the end of the line, so the empty value after a last delimiter has
            // to be added here.
            if (p >= n) values.emplace_back();
        }
    }
    return values;
}

// Lines are cut from the raw bytes and converted one by one. An empty line in the middle stays as
// an empty entry, which keeps line numbers equal to row numbers: "a", CR LF, CR LF, "b" gives
// three lines.
std::vector<std::string> ImportTextLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    const auto addLine = [&](std::size_t end) {
        std::string line;
        core::AnsiToUtf8(bytes.substr(start, end - start), line);
        lines.push_back(std::move(line));
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        addLine(i);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < bytes.size()) addLine(bytes.size());
    return lines;
}

TWorkbookKind WorkbookKindOf(std::string_view head)
{
    static constexpr std::string_view kCompoundSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // substr shortens itself to what is there, so a head of fewer than eight bytes simply compares
    // unequal.
    if (head.substr(0, kCompoundSignature.size()) == kCompoundSignature) return TWorkbookKind::Xls;
    // Any zip passes here; OpenXlsxCells finds out whether it holds a workbook.
    if (head.substr(0, 2) == "PK") return TWorkbookKind::Xlsx;
    return TWorkbookKind::Unknown;
}

}  // namespace import_detail

namespace {

// A negative limit reads the whole file; otherwise at most limit bytes, so a limit of 8 on a
// 5-byte file gives 5.
std::string ReadImportFileHead(const std::string& fileName, std::int64_t limit)
{
    os::TFileStream file(fileName, os::fmOpenRead | os::fmShareDenyWrite);
    const std::int64_t size = file.Size();
    const std::int64_t count = limit >= 0 && limit < size ? limit : size;
    std::string bytes(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
    if (count > 0) file.ReadBuffer(bytes.data(), count);
    return bytes;
}

}  // namespace

TInventoryImport::TInventoryImport(const std::string& fileName) : fileName_(fileName)
{
    if (!os::FileExists(fileName)) core::ErrAbortF("Файл %s не найден", {fileName}, "Ошибка");
}

// StrToInt is kept away from an empty cell, which has its own answer.
int TInventoryImport::GetWareCode() const
{
    const std::string text = GetValue(1);
    if (text.empty()) return -1;
    return rtl::StrToInt(text);
}

// A counted 0 is a value and differs from no value, hence the optional.
std::optional<double> TInventoryImport::GetNewQuantity() const
{
    double value = 0;
    if (!core::utils::Str2Dbl(GetValue(2), value)) return std::nullopt;
    return value;
}

double TInventoryImport::GetSelfPrice() const { return core::utils::Str2DblDef(GetValue(3), 0); }

std::optional<double> TInventoryImport::GetNewPrice() const
{
    double value = 0;
    if (!core::utils::Str2Dbl(GetValue(4), value)) return std::nullopt;
    return value;
}

TInventoryImportFromTXT::TInventoryImportFromTXT(const std::string& fileName) : TInventoryImport(fileName)
{
    std::string bytes;
    try {
        bytes = ReadImportFileHead(fileName, -1);
    } catch (const rtl::Exception&) {
        core::ErrAbort("Не удалось открыть документ " + fileName, "Ошибка");
    }
    // From here on the file is no longer needed: GetValue works on these lines alone.
    lines_ = import_detail::ImportTextLines(bytes);
}

std::string TInventoryImportFromTXT::GetValue(int column) const
{
    if (row < 1 || static_cast<std::size_t>(row) > lines_.size() || column < 1) return {};
    const std::string& line = lines_[static_cast<std::size_t>(row - 1)];
    // Chosen for each line apart: one tab anywhere makes it tab-delimited, and its semicolons then
    // belong to the values.
    const char delimiter = line.find('\t') != std::string::npos ? '\t' : ';';
    const std::vector<std::string> values = import_detail::SplitImportLine(line, delimiter);
    if (static_cast<std::size_t>(column) > values.size()) return {};
    return values[static_cast<std::size_t>(column - 1)];
}

// Defined here so that the public header needs nothing of the private one.
struct TInventoryImportFromExcel::TSheet {
    std::unique_ptr<import_detail::TWorkbookCells> cells;
};

TInventoryImportFromExcel::TInventoryImportFromExcel(const std::string& fileName)
    : TInventoryImport(fileName), sheet_(std::make_unique<TSheet>())
{
    // The content decides, not the extension: a workbook saved under the
    // other format's name still opens.
    std::string head;
    try {
        // Eight bytes are enough for the longer of the two signatures.
        head = ReadImportFileHead(fileName, 8);
    } catch (const rtl::Exception&) {
        core::ErrAbort("Не удалось открыть документ " + fileName, "Ошибка");
    }
    switch (import_detail::WorkbookKindOf(head)) {
    case import_detail::TWorkbookKind::Xls:
        sheet_->cells = import_detail::OpenXlsCells(fileName);
        break;
    case import_detail::TWorkbookKind::Xlsx:
        sheet_->cells = import_detail::OpenXlsxCells(fileName);
        break;
    case import_detail::TWorkbookKind::Unknown:
        core::ErrAbort("Не удалось открыть документ " + fileName, "Ошибка");
    }
}

// Must stand after TSheet is defined, since unique_ptr cannot delete an incomplete type.
TInventoryImportFromExcel::~TInventoryImportFromExcel() = default;

std::string TInventoryImportFromExcel::GetValue(int column) const
{
    if (row < 1 || column < 1 || !sheet_->cells) return {};
    // The cell sources give untrimmed text, so the trimming promised by the base class happens
    // here.
    return rtl::text::Trim(sheet_->cells->Cell(row, column));
}

}  // namespace warehouse::editors
