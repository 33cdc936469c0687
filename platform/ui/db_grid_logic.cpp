// The data grid's rules (see db_grid_logic.h).
#include "platform/ui/db_grid_logic.h"

#include <algorithm>
#include <cstdlib>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace ui {

namespace {

// Strips blanks at both ends only, so those inside a name stay; a text of nothing but blanks gives
// an empty string.
std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool IsIntegerType(db::TFieldType t)
{
    using db::TFieldType;
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftWord ||
           t == TFieldType::ftAutoInc || t == TFieldType::ftLargeint;
}

}  // namespace

void TDBGridLogic::SetIntAsBooleanFieldNames(const std::string& names) { intAsBoolean_ = Trim(names); }

bool TDBGridLogic::IsBoolField(const db::TField* field) const
{
    if (!field) return false;
    if (field->DataType() == db::TFieldType::ftBoolean) return true;
    // An empty list stops here, as the loop below would still take it for one empty entry.
    if (!IsIntegerType(field->DataType()) || intAsBoolean_.empty()) return false;
    std::size_t start = 0;
    // The bound is inclusive, so the last start may equal the size, where substr still gives an
    // empty entry. "A;" (size 2) is read as "A" from 0 and "" from 2, then start becomes 3 and the
    // loop ends.
    while (start <= intAsBoolean_.size()) {
        const std::size_t end = std::min(intAsBoolean_.find(';', start), intAsBoolean_.size());
        // Whole entries only: a part of a name, or a name with more letters,
        // is another field.
        if (rtl::text::SameText(Trim(intAsBoolean_.substr(start, end - start)), field->FieldName)) return true;
        start = end + 1;
    }
    return false;
}

int TDBGridLogic::GetFieldColumn(const std::vector<db::TField*>& columns, const std::string& fieldName)
{
    // Null columns are skipped but still counted, so the result is the position in the vector as
    // passed.
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c] && rtl::text::SameText(columns[c]->FieldName, fieldName)) return static_cast<int>(c);
    throw rtl::Exception("Поле " + fieldName + " не найдено");
}

// False means the field is no check box that may be toggled here; true means it is one, even if
// its value stayed the same.
bool TDBGridLogic::ToggleBoolField(db::TField* field, bool columnReadOnly) const
{
    if (columnReadOnly || !field || field->ReadOnly || !IsBoolField(field)) return false;
    db::TDataSet* ds = field->DataSet();
    if (!ds) return false;
    // An edit or insert already running is used as it stands; Edit is called only from another
    // state.
    if (ds->State() != db::TDataSetState::dsEdit && ds->State() != db::TDataSetState::dsInsert) {
        try {
            ds->Edit();
        } catch (const std::exception&) {
            return true;  // the data set refused: nothing toggled, the key is still the grid's
        }
    }
    // Edit may also return without raising and without entering an edit state, so the state is
    // read again before the value is written.
    if (ds->State() != db::TDataSetState::dsEdit && ds->State() != db::TDataSetState::dsInsert) return true;
    if (field->DataType() == db::TFieldType::ftBoolean)
        field->SetAsBoolean(!field->AsBoolean());
    else
        field->SetAsInteger(field->AsInteger() != 0 ? 0 : 1);
    return true;
}

int TDBGridLogic::ScrollRepaintRows(int rowsScrolled, int visibleRows, bool twoColor)
{
    // Stripes follow screen rows, so after an odd shift each record lands on a row of the other
    // colour. With two colours and 20 visible rows, a scroll by -3 repaints 21 rows, a scroll by 2
    // only 2.
    if (twoColor && std::abs(rowsScrolled) % 2 == 1) return visibleRows + 1;
    return std::abs(rowsScrolled);
}

int TDBGridLogic::CheckBoxSide(int cellWidth, int cellHeight)
{
    // A cell 60 by 20 gives 16, and one 10 by 20 is cut to 10. Height 3 would give -1, so the full
    // 3 is taken.
    int side = cellHeight - 4;
    if (side < 0) side = cellHeight;
    return std::min(side, cellWidth);
}

bool TDBGridLogic::HitsCheckBox(int cellWidth, int cellHeight, int x, int y)
{
    // In a cell 60 by 20 the square is 18 wide from left = 21, so x 21..38 and y 1..18 hit. In a
    // cell narrower than the square left turns negative, and its whole width hits.
    const int a = cellHeight - 2;
    const int left = (cellWidth - a) / 2;
    return x >= left && x < left + a && y >= 1 && y < 1 + a;
}

bool IsIntegerField(const db::TField* field)
{
    if (!field)
        return false;
    switch (field->DataType()) {
    case db::TFieldType::ftSmallint:
    case db::TFieldType::ftInteger:
    case db::TFieldType::ftWord:
    case db::TFieldType::ftAutoInc:
    case db::TFieldType::ftLargeint: return true;
    default: return false;
    }
}

// Gives at least one level, which TitleCells relies on when it reads back(). An empty title yields
// one empty level, and "a||b" keeps the empty one in the middle.
std::vector<std::string> TitleLevels(const std::string& title)
{
    std::vector<std::string> levels;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = title.find('|', start);
        levels.push_back(title.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return levels;
}

int TitleLevelCount(const std::vector<std::string>& titles)
{
    std::size_t most = 1;
    for (const std::string& t : titles) most = std::max(most, TitleLevels(t).size());
    return static_cast<int>(most);
}

// "A|x", "A|y" and "B" over 2 rows give "A" across columns 0..1 in row 0, then "x" and "y" in row
// 1, and "B" from row 0 with a height of 2.
std::vector<TTitleCell> TitleCells(const std::vector<std::string>& titles, int levels)
{
    // Too small a count is raised to the deepest title, so the heights computed below are never
    // less than 1.
    levels = std::max(levels, TitleLevelCount(titles));
    std::vector<std::vector<std::string>> split;
    split.reserve(titles.size());
    for (const std::string& t : titles) split.push_back(TitleLevels(t));
    const int count = static_cast<int>(split.size());
    // Two columns share level r when both have a level below r and their
    // levels 0..r agree.
    auto shares = [&split](int a, int b, int r) {
        const auto& x = split[static_cast<std::size_t>(a)];
        const auto& y = split[static_cast<std::size_t>(b)];
        const auto n = static_cast<std::size_t>(r) + 1;
        // Level r must not be the last one of either title: a last level is a cell of its own
        // column and reaches down to the bottom, so it cannot be merged sideways.
        if (x.size() <= n || y.size() <= n) return false;
        return std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin());
    };
    std::vector<TTitleCell> cells;
    // The bottom row is left out, since a level there has none below it and so cannot be shared.
    for (int r = 0; r + 1 < levels; ++r) {
        for (int c = 0; c < count;) {
            const auto& own = split[static_cast<std::size_t>(c)];
            // This title ends at or above row r; its last level is added by the loop after this
            // one.
            if (static_cast<int>(own.size()) <= r + 1) {
                ++c;
                continue;
            }
            int last = c;
            while (last + 1 < count && shares(c, last + 1, r)) ++last;
            cells.push_back({c, last, r, 1, own[static_cast<std::size_t>(r)]});
            // Continues after the merged run, so a column gets at most one cell in a row.
            c = last + 1;
        }
    }
    for (int c = 0; c < count; ++c) {
        const auto& own = split[static_cast<std::size_t>(c)];
        const int row = static_cast<int>(own.size()) - 1;
        // The last level takes the rows that remain: with 3 levels, a one-level title starts at
        // row 0 and is 3 high, a two-level one starts at row 1 and is 2 high.
        cells.push_back({c, c, row, levels - row, own.back()});
    }
    return cells;
}

std::string TitleAsLines(const std::string& title)
{
    std::string lines = title;
    std::replace(lines.begin(), lines.end(), '|', '\n');
    return lines;
}

}  // namespace ui
