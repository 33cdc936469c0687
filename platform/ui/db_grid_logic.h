// What the data grid decides over its data set, without a window: which
// fields show as check boxes (Boolean ones, and integer ones named in a
// list), toggling such a field, finding a column by field name, the row
// colours and the check box square. TpsDBGrid paints and forwards to it.
#pragma once

#include <string>
#include <vector>

namespace db {
class TField;
}

namespace ui {

// The integer field types: small integer, integer, word, auto-increment
// and large integer.
bool IsIntegerField(const db::TField* field);

// Multi-level column titles: a "|" in a title separates its levels, top
// first ("Приход|сумма|розница"). Neighbouring columns whose titles begin
// with the same levels share those levels' cells; a column's last level
// fills the rows its title has left, so a one-level title beside a
// three-level one spans the whole title height.
std::vector<std::string> TitleLevels(const std::string& title);
// The most levels among the titles (1 for none).
int TitleLevelCount(const std::vector<std::string>& titles);
// One cell of the title rows: columns [first, last], rows [row, row + rows)
// counted from the top, and its text.
struct TTitleCell {
    int first = 0, last = 0;
    int row = 0, rows = 1;
    std::string text;
    bool operator==(const TTitleCell&) const = default;
};
// The title cells of the columns in their shown order over `levels` rows
// (at least TitleLevelCount), upper shared cells first, left to right.
std::vector<TTitleCell> TitleCells(const std::vector<std::string>& titles, int levels);
// The title with its levels on lines of their own (the grid's print).
std::string TitleAsLines(const std::string& title);

class TDBGridLogic {
public:
    // Field names separated by ";"; trimmed of blanks when set.
    void SetIntAsBooleanFieldNames(const std::string& names);
    const std::string& IntAsBooleanFieldNames() const { return intAsBoolean_; }

    // A Boolean field, or an integer field whose name is one of the listed
    // names (ignoring case).
    bool IsBoolField(const db::TField* field) const;

    // The first column whose field has the name (ignoring case); raises
    // "Поле <name> не найдено" when none has (or there is no data set).
    static int GetFieldColumn(const std::vector<db::TField*>& columns, const std::string& fieldName);

    // Flips a check box field of a column that may be edited: puts the data
    // set into edit state, negates a Boolean, turns an integer 0 into 1 and
    // anything else into 0. True when the field is a check box field (also
    // when the data set refused to edit).
    bool ToggleBoolField(db::TField* field, bool columnReadOnly) const;

    // The alternate colour goes to the 1st, 3rd, 5th... visible data row.
    static bool UsesOddRowColour(int visibleRow) { return visibleRow % 2 == 0; }
    // Row colours stay with the screen rows: a scroll by an odd number of
    // rows repaints the whole grid (visible rows + 1).
    static int ScrollRepaintRows(int rowsScrolled, int visibleRows, bool twoColor);
    // The check box square: side = cell height - 4 (the height when that is
    // negative), at most the cell width.
    static int CheckBoxSide(int cellWidth, int cellHeight);
    // A click at (x, y) inside a cell hits its check box: a square of the
    // cell height - 2, centred, from 1 pixel below the top.
    static bool HitsCheckBox(int cellWidth, int cellHeight, int x, int y);

private:
    std::string intAsBoolean_;
};

}  // namespace ui
