/*
 * Gives a table header titles of several levels, merging the cells that neighbouring columns
 * share. No title is cached: sizing, height fitting and painting each read them from the model
 * again. The level count sets a fixed height, and painting draws, one section at a time, the
 * merged cells that cover that section, leaving one-level titles to the base class. Installation
 * has to run while the table's old header still exists, because its height hint and click setting
 * are carried over.
 */
#include "platform/ui/level_header.h"

#include <QPainter>
#include <QStyleOption>
#include <QTableView>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/db_grid_logic.h"

namespace ui {

TLevelHeaderView::TLevelHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

int TLevelHeaderView::TitleLevels() const
{
    if (!model()) return 1;
    std::vector<std::string> titles;
    // Hidden columns count here, while PaintLevels leaves them out.
    for (int c = 0; c < model()->columnCount(); ++c)
        titles.push_back(model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return TitleLevelCount(titles);
}

void TLevelHeaderView::FitHeight(int least)
{
    const int levels = TitleLevels();
    // Three levels in a font 16 high need 3 * (16 + 4) = 60 pixels; a single level gives 0, so
    // least decides.
    const int needed = levels > 1 ? levels * (fontMetrics().height() + 4) : 0;
    setFixedHeight(std::max(least, needed));
}

QSize TLevelHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (!model()) return size;
    const std::string title = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
    // The ui:: is needed: the member TitleLevels hides the free function of that name.
    const std::vector<std::string> levels = ui::TitleLevels(title);
    if (levels.size() < 2) return size;
    const int own = fontMetrics().horizontalAdvance(QString::fromStdString(levels.back())) + 12;
    // The base class measured the whole title, upper levels included, so its width serves only as
    // an upper bound.
    size.setWidth(std::min(size.width(), own));
    return size;
}

void TLevelHeaderView::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    // PaintLevels narrows the clip; without save and restore that clip would stay on for the
    // sections painted next.
    p->save();
    if (!PaintLevels(p, rect, logicalIndex)) QHeaderView::paintSection(p, rect, logicalIndex);
    p->restore();
}

// Each of the column's cells is drawn over its whole span and clipped to
// the column, so neighbours sharing a level join into one cell.
bool TLevelHeaderView::PaintLevels(QPainter* p, const QRect& rect, int logicalIndex) const
{
    if (!model()) return false;
    std::vector<std::string> titles;
    std::vector<int> shown;  // logical indexes in visual order
    // Visual order matters: after columns are moved, cells join by what stands side by side on
    // screen.
    for (int v = 0; v < count(); ++v) {
        const int logical = this->logicalIndex(v);
        if (isSectionHidden(logical)) continue;
        shown.push_back(logical);
        titles.push_back(model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    }
    const int levels = TitleLevelCount(titles);
    if (levels <= 1) return false;
    const auto at = std::find(shown.begin(), shown.end(), logicalIndex);
    if (at == shown.end()) return false;
    const int column = static_cast<int>(at - shown.begin());
    p->setClipRect(rect, Qt::IntersectClip);
    for (const TTitleCell& cell : TitleCells(titles, levels)) {
        if (column < cell.first || column > cell.last) continue;
        // Section positions are turned into rect's coordinates. With two 80-pixel columns at 0 and
        // 80 sharing a cell, painting the second gives left = 80 + 0 - 80 = 0 and right = 80 + 80
        // - 80 + 80 = 160, the same span the first column draws.
        const int left = rect.left() + sectionViewportPosition(shown[static_cast<std::size_t>(cell.first)]) -
                         sectionViewportPosition(logicalIndex);
        const int right = sectionViewportPosition(shown[static_cast<std::size_t>(cell.last)]) +
                          sectionSize(shown[static_cast<std::size_t>(cell.last)]) -
                          sectionViewportPosition(logicalIndex) + rect.left();
        // Multiplying before dividing leaves no gaps: 50 pixels in 3 levels put the edges at 0,
        // 16, 33 and 50.
        const int top = rect.top() + rect.height() * cell.row / levels;
        const int bottom = rect.top() + rect.height() * (cell.row + cell.rows) / levels;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(left, top, right - left, bottom - top);
        option.section = logicalIndex;
        option.text = QString::fromStdString(cell.text);
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &option, p, this);
    }
    return true;
}

TLevelHeaderView* InstallLevelHeader(QTableView& table)
{
    auto* header = new TLevelHeaderView(&table);
    // Read before setHorizontalHeader, which deletes the table's previous header.
    const int least = table.horizontalHeader()->sizeHint().height();
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionsClickable(table.horizontalHeader()->sectionsClickable());
    table.setHorizontalHeader(header);
    header->FitHeight(least);
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, [header, least] { header->FitHeight(least); });
    // Only the model present now is connected, so it has to be set before this call for title
    // changes to refit the height.
    if (table.model())
        QObject::connect(table.model(), &QAbstractItemModel::headerDataChanged, header,
                         [header, least] { header->FitHeight(least); });
    return header;
}

}  // namespace ui
