// Sizes a table to show all its columns, headers included, and its rows
// without scroll bars, within a limit (a window that fits the screen
// scrolls beyond it). Dialogs whose grids are a few rows of many columns
// otherwise open at Qt's default table size and clip their headers.
#pragma once

#include <QSize>

#include <initializer_list>

class QTableView;
class QTableWidget;

namespace ui {

// Columns widened to their contents and headers; the table's minimum size
// becomes what shows them all, at most limit, now and whenever its model
// takes its rows again or changes a row.
void FitTableToContents(QTableView& table, QSize limit = QSize(1200, 600));
// Once: the table's minimum size shows its columns at their present widths
// (widths the user keeps stay theirs) and its rows, at most limit.
void FitTableToColumns(QTableView& table, QSize limit = QSize(1200, 600));
// Every column at least as wide as its title needs (a title with levels:
// its own last level, the upper ones are shared); wider columns keep
// their width. Returns the width of the shown columns.
int WidenColumnsToTitles(QTableView& table);
// The columns given at least as wide as their titles and the cells shown
// need (all the rows while the table is hidden, the rows in sight once it
// shows); wider columns keep their width. For a grid refilled as its rows
// change, so that a value grown past its column is read whole.
void WidenColumnsToContents(QTableView& table, std::initializer_list<int> columns);

}  // namespace ui
