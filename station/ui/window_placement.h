// Placement of a window and the widths of a grid's columns under the
// workstation's settings, for the windows of every room that keep them
// (the tanks and level gauge windows, the statement selector, the payment
// type change form); a missing or unreadable value changes nothing.
#pragma once

class QRect;
class QTableWidget;
class QWidget;

namespace station::ui {

void SaveWindowPlacement(const QWidget& window, const char* name);
void RestoreWindowPlacement(QWidget& window, const char* name);
// The saved geometry; false when none is saved or it does not read.
bool ReadWindowGeometry(const char* name, QRect& geometry);
void SaveColumnWidths(const QTableWidget& grid, const char* name);
void RestoreColumnWidths(QTableWidget& grid, const char* name);

}  // namespace station::ui
