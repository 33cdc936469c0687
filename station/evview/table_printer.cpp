/*
 * Builds a plain-text table in memory and writes it to a stream with columns padded to a common
 * width. The columns come first, from a flat descriptor; then rows are opened and filled cell by
 * cell, and Print lays everything out. Values become text as they are stored, according to their
 * column's kind, so Print deals only with strings and can measure them all before it writes the
 * first line.
 */
#include "station/evview/table_printer.h"

#include <algorithm>

#include "data/events/event_values.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"

namespace station::ev {

namespace {

constexpr const char* kBadDescriptor = "Неправильный формат дескриптора табличного притнера событий";
constexpr const char* kBadColumn = "Индекс колонки выходит за разрешенные пределы";

double AsDouble(const TCellValue& value)
{
    if (auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&value)) return *d;
    if (auto* c = std::get_if<rtl::Currency>(&value)) return c->ToDouble();
    if (auto* t = std::get_if<rtl::TDateTime>(&value)) return t->Value();
    // Only text is left at this point, because CellText returns early for an empty value. Text
    // that is not a number raises from StrToFloat.
    return rtl::StrToFloat(std::get<std::string>(value));
}

// An integer is returned directly, without a detour through double that would lose digits above
// 2^53. Other values are cut towards zero, so 2.9 gives 2 and -2.9 gives -2; a NaN gives 0.
std::int64_t AsInt(const TCellValue& value)
{
    if (auto* i = std::get_if<std::int64_t>(&value)) return *i;
    const double d = AsDouble(value);
    // A value outside the 64-bit range has no decimal form of its own; the
    // cell shows the nearest end rather than an undefined conversion.
    if (!(d == d)) return 0;
    // The limit lies a little inside the 64-bit range, which ends near 9.223e18, so the cast below
    // cannot overflow.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

void Put(rtl::TStream& stream, const std::string& text)
{
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

}  // namespace

TTablePrinter::TTablePrinter(std::string title, const std::vector<TDescriptorItem>& descriptor, int indent)
    : title_(std::move(title)), indent_(indent)
{
    AddColumns(descriptor);
}

// The descriptor is a flat list of triples: header, alignment, kind. Seven items, or a triple with
// a wrong type, raise. Add all columns before the first row: AddRow fixes the number of cells, and
// Print reads one for each column.
void TTablePrinter::AddColumns(const std::vector<TDescriptorItem>& descriptor)
{
    if (descriptor.size() % 3 != 0) throw rtl::Exception(kBadDescriptor);
    for (std::size_t i = 0; i < descriptor.size(); i += 3) {
        auto* header = std::get_if<std::string>(&descriptor[i]);
        auto* alignment = std::get_if<int>(&descriptor[i + 1]);
        auto* kind = std::get_if<int>(&descriptor[i + 2]);
        if (!header || !alignment || !kind) throw rtl::Exception(kBadDescriptor);
        columns_.push_back({*header, *alignment, *kind});
    }
}

// Cells start as empty strings, so those left unset print as blanks. The cursor returns to the
// first column for AddValue.
void TTablePrinter::AddRow()
{
    rows_.emplace_back(columns_.size());
    cursor_ = 0;
}

std::string TTablePrinter::CellText(int kind, const TCellValue& value)
{
    // An empty value is blank whatever the column's kind, and the conversions below depend on it
    // being dealt with here.
    if (std::holds_alternative<std::monostate>(value)) return {};
    switch (kind) {
        case kDateTime:
            // A date that cannot be formatted is shown as its plain number, so that one bad value
            // does not stop the table.
            try {
                return rtl::FormatDateTime("dd/mm hh:nn", rtl::TDateTime(AsDouble(value)));
            } catch (const rtl::EConvertError&) {
                return rtl::FloatToStr(AsDouble(value));
            }
        case kMoney: {
            // A currency value is used as it is; only other types go through double.
            const rtl::Currency money = std::holds_alternative<rtl::Currency>(value)
                                            ? std::get<rtl::Currency>(value)
                                            : rtl::Currency::FromDouble(AsDouble(value));
            return rtl::CurrToStrF(money, rtl::FloatFormat::Currency, rtl::DefaultFormatSettings().currencyDecimals);
        }
        case kInteger:
            return std::to_string(AsInt(value));
        case kMillilitres:
            return rtl::FormatFloat("0.##", data::bml2l(AsInt(value)));
        // These kinds share one format with at most two decimals and no trailing zeros;
        // kThousandths is not scaled here.
        case kNumber:
        case kThousandths:
        case kNumber2:
            return rtl::FormatFloat("0.##", AsDouble(value));
        case kText:
            if (auto* s = std::get_if<std::string>(&value)) return *s;
            if (auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
            return rtl::FloatToStr(AsDouble(value));
        case kTemperature: {
            const double t = AsDouble(value);
            // The limit itself still prints: -50 is shown, anything lower is blank.
            return t < -50 ? std::string() : rtl::FormatFloat("0.0", t);
        }
        case kDensity: {
            // A density below a thousandth is no measurement (0 is what the
            // records hold when the gauge gave none); every real one prints,
            // in kg/l as the records keep it.
            const double d = AsDouble(value);
            // The comparison is negated so that a NaN is blank too.
            return !(d >= 0.001) ? std::string() : rtl::FormatFloat("0.000#", d);
        }
        default:
            return {};
    }
}

// Replaces the cell in the newest row, and opens a row if there is none yet. Earlier rows cannot
// be reached, and the cursor of AddValue is not advanced.
void TTablePrinter::SetCell(int column, const TCellValue& value)
{
    if (column < 0 || column >= ColumnCount()) throw rtl::Exception(kBadColumn);
    if (rows_.empty()) AddRow();
    rows_.back()[static_cast<std::size_t>(column)] = CellText(columns_[static_cast<std::size_t>(column)].kind, value);
}

// The cursor moves only after the cell is stored. In a table of three columns a fourth value
// raises until AddRow starts the next row.
void TTablePrinter::AddValue(const TCellValue& value)
{
    SetCell(cursor_, value);
    ++cursor_;
}

// Text wider than the column is returned whole, not cut. When centring, the odd space goes to the
// left: a padding of 5 is split into 3 and 2.
std::string TTablePrinter::Fill(const std::string& text, std::size_t width, int alignment)
{
    const std::size_t n = rtl::text::Length(text);
    const std::size_t pad = width > n ? width - n : 0;
    switch (alignment) {
        case kLeft:
            return text + std::string(pad, ' ');
        case kRight:
            return std::string(pad, ' ') + text;
        case kCentre:
            return std::string(pad - pad / 2, ' ') + text + std::string(pad / 2, ' ');
        default:
            return text;
    }
}

void TTablePrinter::Print(rtl::TStream& stream) const
{
    // The indent follows each break, so the first line has none of its own and the caller's text
    // before it has to provide it. A negative indent counts as zero.
    const std::string lineBreak = "\r\n" + std::string(static_cast<std::size_t>(std::max(indent_, 0)), ' ');
    std::vector<std::size_t> widths;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        std::size_t w = rtl::text::Length(columns_[c].header);
        for (const auto& row : rows_) w = std::max(w, rtl::text::Length(row[c]));
        widths.push_back(w);
    }

    if (!title_.empty()) {
        // The title line is as wide as the table, separators included. Widths of 5, 8 and 4 make
        // 17 + 2 = 19; a title of 6 with its two spaces leaves 11, split into 6 signs on the left
        // and 5 on the right. A longer title gets no signs and sticks out.
        std::int64_t total = columns_.empty() ? 0 : static_cast<std::int64_t>(columns_.size()) - 1;
        for (std::size_t w : widths) total += static_cast<std::int64_t>(w);
        const std::int64_t t =
            std::max<std::int64_t>(0, total - (static_cast<std::int64_t>(rtl::text::Length(title_)) + 2));
        const std::int64_t right = t / 2;
        const std::int64_t left = t - right;
        Put(stream, std::string(static_cast<std::size_t>(left), '=') + " " + title_ + " " +
                        std::string(static_cast<std::size_t>(right), '=') + lineBreak);
    }

    std::string line;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (c > 0) line += "|";
        // Headers are centred whatever the alignment of their column, which applies to the cells
        // only.
        line += Fill(columns_[c].header, widths[c], kCentre);
    }
    Put(stream, line + lineBreak);

    line.clear();
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        if (c > 0) line += "|";
        line += std::string(widths[c], '-');
    }
    Put(stream, line + lineBreak);

    for (const auto& row : rows_) {
        line.clear();
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            if (c > 0) line += "|";
            line += Fill(row[c], widths[c], columns_[c].alignment);
        }
        Put(stream, line + lineBreak);
    }
}

}  // namespace station::ev
