/*
 * Builds three modal dialogs, for cash collection, connecting pumps and choosing the shift's
 * operator, and the adapter that opens the first of them for the shift code. Each dialog lays its
 * fields above a shared pair of "OK" and "Отмена" buttons. The collection and operator dialogs
 * send OK through their own Ok(), which does its work before accept(). The pump dialog accepts at
 * once and leaves its result in the grid for Chosen(). Results are meant to be read after exec()
 * returns, while the form object still exists.
 */
#include "station/ui/operator_windows.h"

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/table_fit.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "data/db/station_db.h"
#include "platform/db/sqlite_desk_connection.h"
#include "station/data/station_data.h"
#include "data/ui/wait_message_form.h"

namespace station::ui {

namespace {

QString Money(rtl::Currency amount) { return QString::fromStdString(core::utils::CurrStr(amount, true)); }

// The dialog's body above "OK" and "Отмена" at the right; "Отмена" rejects.
QPushButton* LayOutWithOkCancel(QDialog* dialog, QLayout* body)
{
    // Both buttons start without a parent; the layout installed on the dialog adopts them, so the
    // dialog deletes them. OK is returned unconnected because callers differ: some must check the
    // entry before the dialog may close.
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Отмена");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(body);
    layout->addLayout(buttons);
    return ok;
}

}  // namespace

// The three amounts are shown and also kept, because Ok() checks the typed sum against the same
// figures the operator sees.
TCollectionEntryForm::TCollectionEntryForm(rtl::Currency cash, rtl::Currency bankTotal, rtl::Currency firmTotal,
                                           QWidget* parent)
    : QDialog(parent), cash_(cash), bankTotal_(bankTotal), firmTotal_(firmTotal)
{
    setWindowTitle("Инкассация");
    auto* form = new QFormLayout;
    form->addRow("Сумма в кассе:", new QLabel(Money(cash)));
    form->addRow("Инкассировано в банк:", new QLabel(Money(bankTotal)));
    form->addRow("Инкассировано в фирму:", new QLabel(Money(firmTotal)));
    amount_ = new QLineEdit;
    form->addRow("Инкассировать:", amount_);
    toBank_ = new QRadioButton("В банк");
    toFirm_ = new QRadioButton("В фирму");
    // Set before the connection below exists, so no toggled signal is sent to bag_; a new line
    // edit is enabled already, which fits the bank being chosen.
    toBank_->setChecked(true);
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(toBank_);
    kinds->addWidget(toFirm_);
    form->addRow(kinds);
    bag_ = new QLineEdit;
    form->addRow("Номер сумки", bag_);
    // The bag number belongs to a collection to the bank only.
    connect(toBank_, &QRadioButton::toggled, bag_, &QLineEdit::setEnabled);
    ok_ = LayOutWithOkCancel(this, form);
    connect(ok_, &QPushButton::clicked, this, &TCollectionEntryForm::Ok);
}

// entry_ is overwritten at each try, so a refused entry leaves it empty. The dialog then stays
// open with the focus back on the amount, and accept() is reached only with a checked entry.
void TCollectionEntryForm::Ok()
{
    std::string error;
    // The firm total goes before the bank total here, the reverse of the constructor's order. All
    // these amounts have one type, so the compiler would not notice a swap.
    entry_ = CheckCollection(amount_->text().toStdString(), toFirm_->isChecked(), bag_->text().toStdString(), cash_,
                             firmTotal_, bankTotal_, error);
    if (!entry_) {
        core::ShowError(error, "Ошибка");
        amount_->setFocus();
        return;
    }
    accept();
}

void TWorkstationDialogs::WithWaitMessage(const std::string& text, const std::function<void()>& step)
{
    // The cursor and the message are taken down in the destructor, so they also go when step()
    // throws. Qt keeps override cursors as a stack, so nested waits each remove their own.
    struct TShown {
        std::int32_t handle = 0;
        explicit TShown(const std::string& text)
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            ShowWaitMessage(handle, text);
        }
        ~TShown()
        {
            HideWaitMessage(handle);
            QApplication::restoreOverrideCursor();
        }
    } shown(text);
    step();
}

// kind, amount and comment are written only after an accepted entry; on a cancel the caller's
// values stay as they were and the result is false.
bool TWorkstationDialogs::Collection(Currency collections, Currency toBank, Currency drawer, int& kind,
                                     Currency& amount, std::string& comment)
{
    // The order changes on the way in: drawer becomes the form's cash, toBank its bank total and
    // collections its firm total.
    TCollectionEntryForm form(drawer, toBank, collections, parent_);
    if (form.exec() != QDialog::Accepted || !form.Entry())
        return false;
    kind = form.Entry()->toFirm ? 1 : 0;
    amount = form.Entry()->amount;
    comment = form.Entry()->bagNumber;
    return true;
}

TPumpOnOffForm::TPumpOnOffForm(const std::vector<TPumpOnOffState>& pumps, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Подключение ТРК");
    grid_ = new QTableWidget(0, 3);
    grid_->setHorizontalHeaderLabels({"ТРК", "НП", "Подключена"});
    grid_->verticalHeader()->hide();
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const TPumpOnOffState& p : pumps) {
        // A pump skipped here has no row, so Chosen() can't return its id whether or not it is
        // enabled.
        if (p.outOfService)
            continue;
        const int row = grid_->rowCount();
        grid_->insertRow(row);
        auto* point = new QTableWidgetItem(QString::number(p.pointNumber));
        // The cell shows the fuelling point's number, which is not the pump's id; the id travels
        // in the item's user data, where Chosen() reads it back.
        point->setData(Qt::UserRole, p.id);
        point->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* product = new QTableWidgetItem(QString::fromStdString(p.productName));
        product->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* online = new QTableWidgetItem;
        online->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        grid_->setItem(row, 0, point);
        grid_->setItem(row, 1, product);
        grid_->setItem(row, 2, online);
        // Must follow the setItem calls, since SetOnLine fetches the item from the grid. The
        // change signal is not connected yet, so filling the rows does not run its handler.
        SetOnLine(row, p.enabled);
    }
    // The check box and its "Да"/"Нет" agree whichever way it is changed.
    connect(grid_, &QTableWidget::itemChanged, this, [](QTableWidgetItem* item) {
        if (item->column() != 2)
            return;
        const bool on = item->checkState() == Qt::Checked;
        const QString text = on ? "Да" : "Нет";
        // setText raises itemChanged again, and this comparison ends the recursion. Ticking a box
        // that reads "Нет" sets "Да"; the second call finds the text equal and does nothing.
        if (item->text() != text)
            item->setText(text);
    });
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 2);
    auto* body = new QVBoxLayout;
    body->addWidget(grid_);
    connect(LayOutWithOkCancel(this, body), &QPushButton::clicked, this, &QDialog::accept);
    // Every pump and column in view (Qt's default table size cut them).
    ::ui::FitTableToContents(*grid_);
    adjustSize();
}

// Sets the text itself as well as the check state, because the constructor calls this before the
// itemChanged handler is connected. The row must exist.
void TPumpOnOffForm::SetOnLine(int row, bool on)
{
    QTableWidgetItem* item = grid_->item(row, 2);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    item->setText(on ? "Да" : "Нет");
}

// Reads the check state, not the "Да"/"Нет" text. With every row switched off the set is empty.
std::set<std::int32_t> TPumpOnOffForm::Chosen() const
{
    std::set<std::int32_t> chosen;
    for (int row = 0; row < grid_->rowCount(); ++row)
        if (grid_->item(row, 2)->checkState() == Qt::Checked)
            chosen.insert(grid_->item(row, 0)->data(Qt::UserRole).toInt());
    return chosen;
}

TOperatorSelDialog::TOperatorSelDialog(TData& data, QWidget* parent) : QDialog(parent), data_(data)
{
    setWindowTitle("Выбор оператора");
    operators_ = new QComboBox;
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT \"OperatorID\", \"OperatorName\" FROM \"Operators\" WHERE \"JobID\" = 0 OR \"JobID\" = 1 "
        "ORDER BY \"OperatorName\"");
    // The name is what the operator sees; the id is kept as the item's data for findData and Ok().
    for (const auto& row : rows.Rows)
        operators_->addItem(QString::fromStdString(rtl::VarToStr(row[1])), rtl::VarToInt(row[0]));
    // findData gives -1 when the shift's first operator is not among the listed jobs; the box then
    // shows no choice, and Ok() leaves the shift alone unless one is picked.
    operators_->setCurrentIndex(operators_->findData(data_.Shift().operatorIds[0]));
    auto* form = new QFormLayout;
    form->addRow("Оператор:", operators_);
    ok_ = LayOutWithOkCancel(this, form);
    connect(ok_, &QPushButton::clicked, this, &TOperatorSelDialog::Ok);
}

void TOperatorSelDialog::Ok()
{
    if (operators_->currentIndex() >= 0) {
        const std::int32_t* ids = data_.Shift().operatorIds;
        // A copy, so that ChooseFirstOperator can rearrange the three ids without touching the
        // shift; they are stored only when it returns true. The dialog is accepted in either case.
        TShiftOperators ops{ids[0], ids[1], ids[2]};
        if (ChooseFirstOperator(ops, operators_->currentData().toInt()))
            data_.SetShiftOperators(ops.first, ops.second, ops.third);
    }
    accept();
}

}  // namespace station::ui
