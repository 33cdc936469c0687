// Where each window of the workstation opens: its position, size and state,
// and its grid's column widths, kept in the workstation's user key of the
// registry store under a name the window chooses ("MainForm", "LogForm",
// "InfoPane.3", "InfoPaneCols.2"), so that it opens where the user left it.
//
// Stored values (32-bit integers unless said):
//   N.FormOrigin   left + top * 65536, from the top-left corner of the
//                  window's screen (a child window: its own position);
//                  negative coordinates as 0
//   N.FormExtent   width + height * 65536
//   N.FormState    0 normal, 1 minimised, 2 maximised
//   V              grid widths: 4 bytes (little-endian) per column, binary;
//                  or, for grids that find columns by field, a text of
//                  "field=width" lines separated by CR LF
// A value is written only when it changed, so closing a window that did not
// move touches no file. Reads never fail outward: without stored values (or
// with unreadable ones) a window keeps its designed bounds, kept on screen.
#pragma once

#include <QRect>
#include <QSize>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QHeaderView;
class QWidget;

namespace ui {

// The registry key the values live in (the program's user key); until a
// program sets it, nothing is read or written and windows keep their
// designed bounds.
void SetPlacementKey(const std::string& key);
const std::string& PlacementKey();

// ---- the stored forms ----
// Each part cut to 0..65535.
std::uint32_t PackPlacementPair(int low, int high);
void UnpackPlacementPair(std::uint32_t value, int& low, int& high);
std::string ColumnWidthsBytes(const std::vector<int>& widths);
// The stored widths for a grid of the given column count: the smaller of the
// two counts; a trailing part shorter than 4 bytes is ignored.
std::vector<int> ColumnWidthsFrom(const std::string& bytes, std::size_t columns);
// The rectangle moved (and, when larger, cut) to lie inside the area.
QRect KeepInside(const QRect& r, const QRect& area);

// ---- windows ----
void SaveFormOrigin(const QWidget& form, const std::string& name);
void SaveFormPlacement(const QWidget& form, const std::string& name);
void SaveFormPlacementAndState(const QWidget& form, const std::string& name);
// The form's object name is the placement name.
void SaveFormPlacementByFormName(const QWidget& form);

// The saved bounds (the extent only for a window the user can size), or the
// current ones; either kept inside the screen's work area (a child window:
// inside its parent). True when an origin was saved.
bool ReadFormPlacement(const QWidget& form, const std::string& name, QRect& bounds);
// Sets the form's bounds to ReadFormPlacement's in every case.
bool RestoreFormPlacement(QWidget& form, const std::string& name);
// And the saved window state when there is one.
bool RestoreFormPlacementAndState(QWidget& form, const std::string& name);
bool RestoreFormPlacementByFormName(QWidget& form);

// The size a window opens at: the one wanted, cut to the free area of its
// screen less the window manager's frame (the frame it has once mapped,
// else an allowance), never below what its layout needs. A window whose
// grid wants more than the screen then scrolls instead of pushing its
// buttons off the screen.
QSize SizeWithinScreen(const QWidget& form, QSize wanted);
void ResizeWithinScreen(QWidget& form, QSize wanted);
// The same once, as the window is first shown: only then does its layout
// know which of its parts show (before, it asks for the room of them all),
// and a dialog is then centred at that size.
void ResizeWithinScreenWhenShown(QWidget& form, QSize wanted);

// ---- grids ----
void SaveGridColumnWidths(const std::string& valueName, const QHeaderView& header);
void RestoreGridColumnWidths(const std::string& valueName, QHeaderView& header);

// The text form: a line per column, in column order, of its field name, "="
// and its width. Reading takes each line with "=" (the name trimmed, the
// width a decimal integer; other lines are skipped) and gives the width to
// the first column of that name, compared ignoring case; columns without a
// line, and lines without a column, change nothing.
struct TNamedWidth {
    std::string name;
    int width = 0;
    bool operator==(const TNamedWidth&) const = default;
};
std::string ColumnWidthsText(const std::vector<TNamedWidth>& columns);
std::vector<TNamedWidth> ParseColumnWidthsText(std::string_view text);
// fieldNames[i] is the field of column i. Saving writes every time.
void SaveEhGridColumnWidths(const std::string& valueName, const QHeaderView& header,
                            const std::vector<std::string>& fieldNames);
void RestoreEhGridColumnWidths(const std::string& valueName, QHeaderView& header,
                               const std::vector<std::string>& fieldNames);

}  // namespace ui
