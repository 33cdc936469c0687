// Typing into a grid cell as the user does: the cell's editor opened, the
// text typed over what it held, and the cell left with Tab, so that the
// view commits the editor through its delegate (setText on the item skips
// the delegate and hides faults of the commit), and where the keys go next.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest/QTest>

namespace core::ui::testing {

inline void TypeIntoCell(QTableWidget& grid, int row, int column, const QString& text)
{
    QApplication::setActiveWindow(grid.window());
    grid.setFocus();
    grid.setCurrentCell(row, column);
    // A grid that edits on a change of the current cell has opened it.
    if (!grid.indexWidget(grid.model()->index(row, column))) grid.editItem(grid.item(row, column));
    // The open editor is the viewport's child whatever has the focus.
    QLineEdit* editor = nullptr;
    for (QLineEdit* e : grid.viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr) << "the cell opens its editor";
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Tab);
}

// Whether what is typed next reaches the cell: it is current, and the focus
// is on the grid or on the cell's open editor (a grid that edits on a change
// of the current cell opens it).
inline bool KeysGoToCell(const QTableWidget& grid, int row, int column)
{
    const QWidget* focus = grid.window()->focusWidget();
    const QWidget* editor = grid.indexWidget(grid.model()->index(row, column));
    return grid.currentRow() == row && grid.currentColumn() == column && focus != nullptr &&
           (focus == &grid || focus == editor);
}

}  // namespace core::ui::testing
