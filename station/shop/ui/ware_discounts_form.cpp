/*
 * Lists the manual ware discounts and keeps the id of the one the operator takes. The rows are
 * read once, in the constructor, and the grid is filled in the same order, so a grid row is an
 * index into rows_. Choose and Reset both accept the dialog and differ only in the id they leave;
 * Cancel rejects it.
 */
#include "station/shop/ui/ware_discounts_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace station::ui {

TWareDiscountsForm::TWareDiscountsForm(TWareDiscounts& discounts, const TWareNameLookup& names, QWidget* parent)
    : QDialog(parent), rows_(ManualWareDiscountRows(discounts, names))
{
    setObjectName("WareDiscountsForm");
    setWindowTitle("Скидки для товаров");
    grid_ = new QTableWidget(static_cast<int>(rows_.size()), 4, this);
    grid_->setObjectName("gridDiscounts");
    grid_->setHorizontalHeaderLabels({"Название", "Описание", "Тип", "Значение"});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    // Grid row r shows rows_[r], and Choose relies on that match, so the grid must not be sorted
    // on its own.
    for (int r = 0; r < grid_->rowCount(); ++r) {
        const TWareDiscountChoiceRow& row = rows_[static_cast<std::size_t>(r)];
        grid_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.name)));
        grid_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(row.desc)));
        grid_->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(row.typeMeaning)));
        grid_->setItem(r, 3, new QTableWidgetItem(QString::fromStdString(row.userFriendlyValue)));
    }
    // Selecting the first row lets the choose button work at once, without a click in the grid.
    if (grid_->rowCount() > 0)
        grid_->setCurrentCell(0, 0);
    auto* ok = new QPushButton("&Выбрать", this);
    ok->setObjectName("btnOk");
    auto* reset = new QPushButton("&Сбросить", this);
    reset->setObjectName("btnReset");
    auto* cancel = new QPushButton("&Отмена", this);
    cancel->setObjectName("btnCancel");
    connect(ok, &QPushButton::clicked, this, &TWareDiscountsForm::Choose);
    connect(reset, &QPushButton::clicked, this, &TWareDiscountsForm::Reset);
    // A cancel leaves the id at -1, the same as a reset, so a caller has to look at the dialog's
    // result before the id.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, &TWareDiscountsForm::Choose);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(reset);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    resize(560, 320);
}

void TWareDiscountsForm::PreselectDiscount(std::int32_t id)
{
    // An empty list has no row to go to, so the search for the id is skipped.
    if (!rows_.empty())
        grid_->setCurrentCell(PreselectWareDiscount(rows_, id), 0);
}

void TWareDiscountsForm::Choose()
{
    const int row = grid_->currentRow();
    // With no current row the index is -1; nothing is chosen and the dialog stays open.
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    chosen_ = rows_[static_cast<std::size_t>(row)].id;
    accept();
}

void TWareDiscountsForm::Reset()
{
    // Written even though -1 is the starting value, so the result does not depend on what was
    // stored before.
    chosen_ = -1;
    accept();
}

}  // namespace station::ui
