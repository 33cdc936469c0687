/*
 * Keeps window rectangles and column widths as comma-separated whole numbers in named values under
 * WorkstationKey(). The savers write such a text and return quietly when the key cannot be opened.
 * The readers share one parser, which gives either all the numbers or an empty list, and each then
 * checks the count it needs before it changes anything.
 */
#include "station/ui/window_placement.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <vector>

#include "platform/os/registry.h"
#include "station/app/rud_app.h"

namespace station::ui {

void SaveWindowPlacement(const QWidget& window, const char* name)
{
    os::TRegistry registry;
    if (!registry.OpenKey(WorkstationKey(), true))
        return;
    const QRect r = window.geometry();
    registry.WriteString(name, QStringLiteral("%1,%2,%3,%4")
                                   .arg(r.x())
                                   .arg(r.y())
                                   .arg(r.width())
                                   .arg(r.height())
                                   .toStdString());
}

namespace {

std::vector<int> ReadPlacementNumbers(const char* name)
{
    os::TRegistry registry;
    if (!registry.OpenKeyReadOnly(WorkstationKey()) || !registry.ValueExists(name))
        return {};
    std::vector<int> out;
    // One bad part drops the whole list: "10,20,x" gives nothing, and so does an empty text, which
    // splits into one empty part.
    for (const QString& part : QString::fromStdString(registry.ReadString(name)).split(',')) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        out.push_back(v);
    }
    return out;
}

}  // namespace

void RestoreWindowPlacement(QWidget& window, const char* name)
{
    const std::vector<int> v = ReadPlacementNumbers(name);
    // Only the size must be positive; x and y may be negative, as on a screen left of the main
    // one.
    if (v.size() == 4 && v[2] > 0 && v[3] > 0)
        window.setGeometry(v[0], v[1], v[2], v[3]);
}

bool ReadWindowGeometry(const char* name, QRect& geometry)
{
    const std::vector<int> v = ReadPlacementNumbers(name);
    if (v.size() != 4 || v[2] <= 0 || v[3] <= 0)
        return false;
    geometry = QRect(v[0], v[1], v[2], v[3]);
    return true;
}

void SaveColumnWidths(const QTableWidget& grid, const char* name)
{
    os::TRegistry registry;
    if (!registry.OpenKey(WorkstationKey(), true))
        return;
    QStringList widths;
    for (int c = 0; c < grid.columnCount(); ++c)
        widths << QString::number(grid.columnWidth(c));
    registry.WriteString(name, widths.join(',').toStdString());
}

void RestoreColumnWidths(QTableWidget& grid, const char* name)
{
    const std::vector<int> v = ReadPlacementNumbers(name);
    // Widths saved for another number of columns are ignored as a whole, since they could land on
    // the wrong columns.
    if (static_cast<int>(v.size()) != grid.columnCount())
        return;
    // A hidden column is saved as 0; skipping it leaves the column's present width.
    for (int c = 0; c < grid.columnCount(); ++c)
        if (v[c] > 0)
            grid.setColumnWidth(c, v[c]);
}

}  // namespace station::ui
