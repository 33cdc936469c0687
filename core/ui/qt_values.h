// The values the windows move between our types and Qt's: a moment as Qt's
// date and time (UTC, to the millisecond, so that a moment shown and read
// back is the same moment), a number typed into a grid cell, a cell set
// editable or not, and the keys pressed in a widget handed to a function.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

#include "platform/rtl/datetime.h"

class QDialog;
class QObject;
class QTableWidget;

namespace core::ui {

QDateTime ToQDateTime(rtl::TDateTime t);
rtl::TDateTime FromQDateTime(const QDateTime& t);

// A typed number with a comma or a point; none for an empty or bad text.
// A number no money field can hold is refused with its box and the silent
// abort (core::utils::RefuseOutOfCurrencyRange): the cell keeps its value.
std::optional<double> TypedNumber(const QString& text);
// The same for a grid cell's change handler, which must not let the abort
// through Qt's signal: a view whose commit was left by an exception stays
// committing that editor and takes nothing typed into the cell again. False
// when the number was refused (its box shown); value is then left alone.
bool TakeTypedNumber(const QString& text, std::optional<double>& value);

// After a refusal in a cell's change handler: the cell is current again
// with the focus where typing reaches it (the refusal's box took the
// focus): the grid, or the cell's editor when the grid opens one on a
// change of the current cell. Now and once the view has finished the
// commit, which on Tab or Enter moves on to the next cell; the correction
// is typed where it belongs.
void ReturnToCell(QTableWidget& grid, int row, int column);

// Puts a new item with the text into the cell, editable or not.
void SetGridCell(QTableWidget* grid, int row, int column, const QString& text, bool editable);

// Hands every key pressed in the widget to onKey (Qt's key code) before
// the widget sees it; true takes the key. The filter lives as long as the
// widget.
void FilterKeyPresses(QObject* widget, std::function<bool(int key)> onKey);

// No button of the dialog is its default, and Ctrl+Enter (either Enter)
// accepts it: Enter ends what is typed into a cell or a box, never pressing
// "ОК" (or whichever button comes first) over a document half typed. For a
// dialog whose buttons are all made.
void AcceptOnCtrlEnterOnly(QDialog& dialog);

}  // namespace core::ui
