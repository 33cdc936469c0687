// The dictionary export for the office: "skexport.txt", the units,
// suppliers, ware groups, wares and barcodes of this store as the office's
// import reads them.
//
// The file, byte for byte:
//   - Windows Cyrillic (code page 1251) text, every line ended by CR LF;
//   - for each of the five tables that has a row, in the order of
//     kDictionaryExportSections: the title line (";" and the table's
//     description), the heading line, the section line ("[Wares]"), then
//     one line per row; fields are separated by the byte 0x1C;
//   - numbers in the system's number format (rtl::FormatSettings, the
//     decimal separator "," by default); flags as 0 or 1; a missing value
//     as an empty field; a barcode's multiplier with two decimals.
//   Example, one unit: ";Базовые единицы измерения" CR LF ";Код" 1C
//   "Наименование" 1C "Описание" CR LF "[BaseUnits]" CR LF "1" 1C "шт" 1C CR LF.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/variant.h"

namespace data {
class TWarehouseDbm;
}

namespace warehouse {

inline constexpr const char* kDictionaryExportFileName = "skexport.txt";

// How a column is written.
enum class TExportColumn { Value, Flag, TwoDecimals };

struct TDictionaryExportSection {
    const char* Section;
    const char* Title;
    std::vector<const char*> Heading;
    const char* Select;  // the columns in file order
    std::vector<TExportColumn> Columns;
};

const std::vector<TDictionaryExportSection>& DictionaryExportSections();

// One section's lines (empty without rows), as UTF-8 text with CR LF ends.
std::string FormatDictionarySection(const TDictionaryExportSection& section,
                                    const std::vector<std::vector<rtl::Variant>>& rows);

// The file's bytes from the database module's five tables.
std::string BuildDictionaryExport(data::TWarehouseDbm& dbm);

// Writes folder/skexport.txt, replacing a file that is there.
void WriteDictionaryExport(data::TWarehouseDbm& dbm, const std::string& folder);

}  // namespace warehouse
