// A grid over the rows of an in-memory table, as the configurator's setup
// windows edit them: Insert appends a row, Ctrl+Delete deletes the current
// one (the window asks first), and a cell edit still open can be posted
// before the rows are used.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <functional>

namespace configurator {

class TRowGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    std::function<void()> insertRow;
    std::function<void(int row)> deleteRow;

    void PostEdit()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        QWidget* editor = QApplication::focusWidget();
        if (editor && viewport()->isAncestorOf(editor)) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Insert && insertRow) {
            insertRow();
            return;
        }
        if (event->key() == Qt::Key_Delete && (event->modifiers() & Qt::ControlModifier) && deleteRow) {
            if (currentRow() >= 0)
                deleteRow(currentRow());
            return;
        }
        QTableWidget::keyPressEvent(event);
    }
};

}  // namespace configurator
