#include "platform/ui/table_fit.h"

#include <algorithm>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace ui {

namespace {

void MinimumToColumns(QTableView& table, QSize limit)
{
    QHeaderView& header = *table.horizontalHeader();
    const int frame = 2 * table.frameWidth();
    int width = frame + (!table.verticalHeader()->isHidden() ? table.verticalHeader()->sizeHint().width() : 0);
    for (int c = 0; c < header.count(); ++c)
        if (!table.isColumnHidden(c)) width += table.columnWidth(c);
    int height = frame + (!table.horizontalHeader()->isHidden() ? table.horizontalHeader()->sizeHint().height() : 0);
    for (int r = 0; r < table.verticalHeader()->count(); ++r)
        if (!table.isRowHidden(r)) height += table.rowHeight(r);
    // Past the limit the table scrolls: room for that scroll bar.
    if (width > limit.width()) height += table.horizontalScrollBar()->sizeHint().height();
    if (height > limit.height()) width += table.verticalScrollBar()->sizeHint().width();
    table.setMinimumSize(std::min(width, limit.width()), std::min(height, limit.height()));
}

void Fit(QTableView& table, QSize limit)
{
    // The widths follow the contents also when the rows are taken again
    // (a model reset puts plain sections back to their default width).
    table.resizeColumnsToContents();
    table.resizeRowsToContents();
    MinimumToColumns(table, limit);
}

}  // namespace

void FitTableToColumns(QTableView& table, QSize limit) { MinimumToColumns(table, limit); }

int WidenColumnsToTitles(QTableView& table)
{
    QHeaderView& header = *table.horizontalHeader();
    int shown = 0;
    for (int c = 0; c < header.count(); ++c) {
        // The header's own hint: a level header counts the last level only.
        const int title = header.sectionSizeHint(c);
        if (table.columnWidth(c) < title) table.setColumnWidth(c, title);
        if (!table.isColumnHidden(c)) shown += table.columnWidth(c);
    }
    return shown;
}

void WidenColumnsToContents(QTableView& table, std::initializer_list<int> columns)
{
    QHeaderView& header = *table.horizontalHeader();
    for (const int c : columns) {
        if (c < 0 || c >= header.count() || table.isColumnHidden(c))
            continue;
        // The view's own measure of the cells (public on the base class).
        const QAbstractItemView& view = table;
        const int needed = std::max(header.sectionSizeHint(c), view.sizeHintForColumn(c));
        if (table.columnWidth(c) < needed)
            table.setColumnWidth(c, needed);
    }
}

void FitTableToContents(QTableView& table, QSize limit)
{
    if (!table.property("nrFitted").toBool()) {
        table.setProperty("nrFitted", true);
        table.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Rows taken again (the data set opened, filtered, posted) fit
        // again, once the views have taken the change in.
        if (QAbstractItemModel* model = table.model()) {
            const auto again = [&table, limit] { Fit(table, limit); };
            QObject::connect(model, &QAbstractItemModel::modelReset, &table, again, Qt::QueuedConnection);
            QObject::connect(model, &QAbstractItemModel::dataChanged, &table, again, Qt::QueuedConnection);
        }
    }
    Fit(table, limit);
}

}  // namespace ui
