// The horizontal header of a table whose column titles have levels: a "|"
// in a title separates them, and neighbouring columns whose titles begin
// with the same levels share those cells (the rules are in db_grid_logic.h).
// The data grid uses it for its titles; a window with a plain table widget
// installs it to show such titles too.
//
// The header reads the titles from the model at paint time, so titles set
// later (a table widget's header labels) take effect; its height follows
// the number of levels once FitHeight or InstallLevelHeader was called.
#pragma once

#include <QHeaderView>

class QTableView;

namespace ui {

class TLevelHeaderView : public QHeaderView {
public:
    explicit TLevelHeaderView(QWidget* parent = nullptr);

    // The most levels among the model's column titles (1 for none).
    int TitleLevels() const;
    // A fixed height: every level gets a text line of its own, never less
    // than least.
    void FitHeight(int least);

protected:
    // A multi-level title is as wide as its own last level needs; the
    // levels above are shared with the neighbours.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override;
    // Draws the column's level cells; false when the titles have one level.
    bool PaintLevels(QPainter* p, const QRect& rect, int logicalIndex) const;
};

// Puts a level header on the table and keeps its height fitted to the
// titles whenever the model's header data change.
TLevelHeaderView* InstallLevelHeader(QTableView& table);

}  // namespace ui
