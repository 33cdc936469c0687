/*
 * Converts moments and typed numbers between Qt's types and the program's, and adjusts how grids
 * and dialogs treat the keyboard. A cell's change handler calls TakeTypedNumber, which turns the
 * abort thrown through TypedNumber into false, and can then call ReturnToCell to put the user
 * back.
 */
#include "core/ui/qt_values.h"

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QTimeZone>

#include <cmath>

#include "core/base/money/utils_money.h"
#include "platform/rtl/exceptions.h"

namespace core::ui {

namespace {

class TKeyPressFilter final : public QObject {
public:
    TKeyPressFilter(QObject* parent, std::function<bool(int key)> onKey) : QObject(parent), onKey_(std::move(onKey)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        return onKey_(static_cast<QKeyEvent*>(event)->key());
    }

private:
    std::function<bool(int key)> onKey_;
};

}  // namespace

QDateTime ToQDateTime(rtl::TDateTime t)
{
    // A day fraction held in a double is rarely exact, so the product is rounded; truncating could
    // land one millisecond early. A moment half a day past the Unix epoch gives 0.5 * kMsecsPerDay
    // = 43200000.
    const auto ms = static_cast<qint64>(std::llround((t.Value() - rtl::kUnixDateDelta) * rtl::kMsecsPerDay));
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
}

rtl::TDateTime FromQDateTime(const QDateTime& t)
{
    return rtl::TDateTime(static_cast<double>(t.toMSecsSinceEpoch()) / rtl::kMsecsPerDay + rtl::kUnixDateDelta);
}

std::optional<double> TypedNumber(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.replace(',', '.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok) return std::nullopt;
    core::utils::RefuseOutOfCurrencyRange(v);
    return v;
}

bool TakeTypedNumber(const QString& text, std::optional<double>& value)
{
    try {
        // The assignment happens only once TypedNumber has returned, so a throw leaves value as it
        // was. Empty or bad text is no refusal: value becomes empty and the result is true.
        value = TypedNumber(text);
        return true;
    } catch (const rtl::EAbort&) {
        return false;
    }
}

void ReturnToCell(QTableWidget& grid, int row, int column)
{
    const auto back = [&grid, row, column] {
        // The deferred call runs later, when the grid may have fewer rows or columns.
        if (row >= grid.rowCount() || column >= grid.columnCount()) return;
        // The focus first: a grid that edits on a change of the current
        // cell opens the cell's editor now, and a focus given to the grid
        // after it would close that editor again.
        grid.setFocus(Qt::OtherFocusReason);
        grid.setCurrentCell(row, column);
        if (QWidget* editor = grid.indexWidget(grid.model()->index(row, column)))
            editor->setFocus(Qt::OtherFocusReason);
    };
    back();
    // With the grid as context object, Qt drops the pending call if the grid is destroyed first,
    // so the captured reference is not used after that.
    QTimer::singleShot(0, &grid, back);
}

void SetGridCell(QTableWidget* grid, int row, int column, const QString& text, bool editable)
{
    // setItem gives the table ownership of the item and deletes the one that was in the cell.
    auto* item = new QTableWidgetItem(text);
    if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, column, item);
}

void FilterKeyPresses(QObject* widget, std::function<bool(int key)> onKey)
{
    widget->installEventFilter(new TKeyPressFilter(widget, std::move(onKey)));
}

void AcceptOnCtrlEnterOnly(QDialog& dialog)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        // Both flags have to go: an auto-default button in a dialog acts as the default while it
        // has the focus, even with setDefault(false).
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        QObject::connect(new QShortcut(keys, &dialog), &QShortcut::activated, &dialog, &QDialog::accept);
}

}  // namespace core::ui
