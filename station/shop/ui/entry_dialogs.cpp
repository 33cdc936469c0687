/*
 * Shows two modal tables read through a desk connection, one of fuel prices and one of tank
 * reserves. The price dialog stores each price as soon as it is typed and, when editing, will not
 * close while a product lacks one. The reserve dialog leaves typed text in the cells until its
 * close button checks them all and stores them together. In both, grid row i stands for rows_[i],
 * so the grids must not be sorted or have rows moved.
 */
#include "station/shop/ui/entry_dialogs.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "devices/serial/app_utils.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace station::ui {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Edit triggers stay at Qt's default, so whether a cell can be edited is decided by its item's
// flags: ReadOnly items cannot, plain ones can.
QTableWidget* TwoColumnGrid(QWidget* parent, const char* first, const char* second)
{
    auto* grid = new QTableWidget(0, 2, parent);
    grid->setHorizontalHeaderLabels({QString::fromUtf8(first), QString::fromUtf8(second)});
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->verticalHeader()->hide();
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    return grid;
}

QTableWidgetItem* ReadOnly(const std::string& text)
{
    auto* item = new QTableWidgetItem(Q(text));
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

QPushButton* CloseRow(QDialog* dialog, QVBoxLayout* layout, const char* caption)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QString::fromUtf8(caption), dialog);
    // Buttons in a QDialog are auto-default, so Enter pressed in the grid could otherwise click
    // this one and close the dialog.
    close->setAutoDefault(false);
    row->addWidget(close);
    layout->addLayout(row);
    return close;
}

std::string PriceText(const rtl::Variant& price)
{
    // A price that was never set shows as an empty cell, which keeps it apart from a price of
    // zero.
    if (price.IsNull() || price.IsEmpty())
        return {};
    return core::utils::CurrStr(rtl::Currency::FromDouble(rtl::VarToDouble(price)), false);
}

}  // namespace

TPriceEditDialog::TPriceEditDialog(db::IDeskConnection& connection, bool edit, QWidget* parent)
    : QDialog(parent), connection_(connection), edit_(edit)
{
    // A name of its own among the workstation's plain dialogs: the window
    // walk tells the prices' from the others by it.
    setObjectName(QStringLiteral("TPriceEditDialog"));
    setWindowTitle(QString::fromUtf8(edit ? "Изменение цен" : "Просмотр цен"));
    auto* layout = new QVBoxLayout(this);
    grid_ = TwoColumnGrid(this, "Нефтепродукт", "Цена");
    layout->addWidget(grid_, 1);
    close_ = CloseRow(this, layout, "&Закрыть");
    // The button, Escape and the window's close box all end in done(), where the rule for closing
    // is kept.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);

    rows_ = ReadPriceRows(connection_);
    filling_ = true;
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        grid_->setItem(row, 0, ReadOnly(rows_[static_cast<std::size_t>(row)].productName));
        QTableWidgetItem* price = edit_ ? new QTableWidgetItem(Q(PriceText(rows_[static_cast<std::size_t>(row)].price)))
                                        : ReadOnly(PriceText(rows_[static_cast<std::size_t>(row)].price));
        grid_->setItem(row, 1, price);
    }
    filling_ = false;
    if (!rows_.empty())
        grid_->setCurrentCell(0, 1);
    if (!edit_)
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Connected after the first fill, so just later changes arrive. filling_ then holds back the
    // one change PriceTyped makes itself when it writes the cell again.
    connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!filling_ && item->column() == 1)
            PriceTyped(item->row());
    });
}

// Checks the typed text, stores the price, and only then updates the row in memory. Whichever step
// throws, r.price still has the old value, and the rewrite at the end puts it back in the cell.
// After a success the same rewrite shows the new price in its standard form.
void TPriceEditDialog::PriceTyped(int row)
{
    TPriceRow& r = rows_.at(static_cast<std::size_t>(row));
    QTableWidgetItem* item = grid_->item(row, 1);
    try {
        const rtl::Currency price = CheckedTypedPrice(item->text().toStdString());
        StorePrice(connection_, r.productCode, price);
        r.price = rtl::Variant(price.ToDouble());
    } catch (const rtl::EAbort&) {
        // The check showed why; the stored price stays.
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
    }
    // setText emits itemChanged; without the flag this line would call PriceTyped again for its
    // own text.
    filling_ = true;
    item->setText(Q(PriceText(r.price)));
    filling_ = false;
}

// When editing, a product without a price blocks every way of closing: returning without the base
// call keeps the dialog open. Otherwise the result becomes Accepted even for Escape, because the
// prices were already stored as they were typed and there is nothing left to cancel. Without
// editing the result passes unchanged.
void TPriceEditDialog::done(int result)
{
    if (edit_) {
        if (ProductWithoutPrice(rows_) >= 0) {
            core::ShowError("Не задана цена нефтепродукта", "Ошибка");
            grid_->setFocus();
            return;
        }
        result = QDialog::Accepted;
    }
    QDialog::done(result);
}

void ShowPriceEdit(db::IDeskConnection& connection, QWidget* parent)
{
    TPriceEditDialog dialog(connection, false, parent);
    dialog.exec();
}

bool ShowPriceEditMode1(db::IDeskConnection& connection, QWidget* parent)
{
    TPriceEditDialog dialog(connection, true, parent);
    return dialog.exec() == QDialog::Accepted;
}

TReserveRemaindersDialog::TReserveRemaindersDialog(db::IDeskConnection& connection, QWidget* parent)
    : QDialog(parent), connection_(connection)
{
    // A name of its own among the workstation's plain dialogs (see above).
    setObjectName(QStringLiteral("TReserveRemaindersDialog"));
    setWindowTitle(QString::fromUtf8("Резервные остатки"));
    auto* layout = new QVBoxLayout(this);
    grid_ = TwoColumnGrid(this, "№ резервуара", "Резерв, л");
    layout->addWidget(grid_, 1);
    close_ = CloseRow(this, layout, "&Закрыть");
    connect(close_, &QPushButton::clicked, this, &TReserveRemaindersDialog::Close);
    rows_ = ReadReserveRows(connection_);
    grid_->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const TReserveRow& r = rows_[static_cast<std::size_t>(row)];
        grid_->setItem(row, 0, ReadOnly(std::to_string(r.tankNo)));
        // A plain item keeps Qt's default flags and so can be edited. No change signal is
        // connected: the text waits in the cell until Close reads it, and Escape drops it.
        grid_->setItem(row, 1, new QTableWidgetItem(Q(serial::QtyStr(r.reserve))));
    }
    if (!rows_.empty())
        grid_->setCurrentCell(0, 1);
}

void TReserveRemaindersDialog::Close()
{
    // The check works on a copy, so a refused value leaves rows_ and the database as they were. If
    // the second of three rows is bad, nothing is stored and the cursor goes to that row's reserve
    // cell.
    std::vector<TReserveRow> typed = rows_;
    for (int row = 0; row < static_cast<int>(typed.size()); ++row) {
        std::string error;
        if (!CheckedTypedReserve(grid_->item(row, 1)->text().toStdString(), typed[static_cast<std::size_t>(row)].reserve,
                                 error)) {
            core::ShowError(error, "Ошибка");
            grid_->setCurrentCell(row, 1);
            grid_->setFocus();
            return;
        }
    }
    // A failed store keeps the dialog open with the typed text still in the cells, so the operator
    // can try again. rows_ takes the new values only after the store succeeded.
    try {
        StoreReserves(connection_, typed);
    } catch (const std::exception& e) {
        core::ShowError(e.what(), "Ошибка");
        grid_->setFocus();
        return;
    }
    rows_ = typed;
    accept();
}

bool ShowReserveRemainders(db::IDeskConnection& connection, QWidget* parent)
{
    TReserveRemaindersDialog dialog(connection, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace station::ui
