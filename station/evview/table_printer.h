// Fixed-width text tables of the record printer: the shift, station-state,
// counters and inventory records list their products, tanks and pumps this
// way. A table is built, filled row by row and printed at once; it lives
// only inside one rendering.
//
// Widths, centring and dashes count characters, never bytes: the headers
// are Cyrillic ("№", "НП") and a byte count would tear the columns apart.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/stream.h"

namespace station::ev {

// A cell value before its column formats it; monostate is the null value,
// which leaves the cell empty whatever the kind.
using TCellValue = std::variant<std::monostate, std::int64_t, double, rtl::Currency, rtl::TDateTime, std::string>;

// One item of a column descriptor: a header text, or an alignment or kind.
using TDescriptorItem = std::variant<std::string, int>;

class TTablePrinter {
public:
    // Alignments: anything else writes no filling blanks.
    enum : int { kLeft = 0, kRight = 1, kCentre = 2 };
    // Kinds: how SetCell turns a value into text.
    enum : int {
        kDateTime = 0,
        kMoney = 1,
        kInteger = 2,
        kMillilitres = 3,
        kNumber = 4,
        kText = 5,
        kThousandths = 6,
        kTemperature = 7,
        kDensity = 8,
        kNumber2 = 9,
    };

    // The descriptor is (header, alignment, kind) triples in one flat list;
    // an empty title prints no title line.
    TTablePrinter(std::string title, const std::vector<TDescriptorItem>& descriptor, int indent);

    void AddColumns(const std::vector<TDescriptorItem>& descriptor);
    // A row of empty cells; the column cursor goes back to 0.
    void AddRow();
    void SetCell(int column, const TCellValue& value);
    // SetCell at the cursor, then the cursor moves on.
    void AddValue(const TCellValue& value);
    void Print(rtl::TStream& stream) const;

    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The text a value takes in a column of the kind.
    static std::string CellText(int kind, const TCellValue& value);
    // text filled to width by the alignment (the odd blank of centring goes
    // before the text).
    static std::string Fill(const std::string& text, std::size_t width, int alignment);

private:
    struct Column {
        std::string header;
        int alignment = kLeft;
        int kind = kText;
    };

    std::string title_;
    int indent_;
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
    int cursor_ = 0;
};

}  // namespace station::ev
