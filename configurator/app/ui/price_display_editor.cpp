/*
 * Edits a price display's parameters, which come in and go out as one string, in a modal window.
 * EditPriceDisplayParams makes the editor, loads the string, runs the window and writes the string
 * back only if it was accepted. In between, the logic object holds the parsed values: loading
 * parses into it and fills the grid from it, saving takes the grid back into it and has it build
 * the new string. Loading must come before saving, because it creates the cells that saving reads.
 * Grid rows and logic rows are matched by index.
 */
#include "configurator/app/ui/price_display_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace configurator {

TPriceDispParamsEditor::TPriceDispParamsEditor(std::vector<TDisplayProduct> products, QWidget* parent)
    : QDialog(parent), logic_(std::move(products))
{
    // Its own name among the program's windows: the class has no meta-object of its own.
    setObjectName("PriceDispParamsEditor");
    setWindowTitle(QString::fromUtf8("Параметры дисплея цен"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    type_ = new QComboBox(this);
    // The item order has to follow the values of TPriceDisplayType, since index and enumeration
    // are cast into each other.
    type_->addItems({QString::fromUtf8("ТКЦ1"), QString::fromUtf8("ТКЦ2"), QString::fromUtf8("ТКЦ4")});
    noDate_ = new QCheckBox(QString::fromUtf8("Не передавать дату и время"), this);
    top->addWidget(type_);
    top->addWidget(noDate_);
    top->addStretch(1);
    layout->addLayout(top);
    grid_ = new QTableWidget(0, 4, this);
    grid_->setHorizontalHeaderLabels({QString::fromUtf8("№"), QString::fromUtf8("Код НП"), QString::fromUtf8("НП"),
                                      QString::fromUtf8("Вкл. доп. элемент")});
    grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* save = new QPushButton(QString::fromUtf8("Сохранить"), this);
    auto* cancel = new QPushButton(QString::fromUtf8("Отмена"), this);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Hides the mark column as soon as a type without marks is chosen; the type is stored first
    // because MarksShown is asked right after it.
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        logic_.type = static_cast<TPriceDisplayType>(index);
        grid_->setColumnHidden(3, !logic_.MarksShown());
    });
}

void TPriceDispParamsEditor::LoadParams(const std::string& params)
{
    logic_.LoadParams(params);
    type_->setCurrentIndex(static_cast<int>(logic_.type));
    noDate_->setChecked(logic_.noDateTime);
    // Needed besides the handler: Qt emits no signal if the loaded type is already selected, as
    // with index 0 in a new editor.
    grid_->setColumnHidden(3, !logic_.MarksShown());
    Fill();
}

void TPriceDispParamsEditor::Fill()
{
    grid_->setRowCount(static_cast<int>(logic_.rows.size()));
    for (int row = 0; row < static_cast<int>(logic_.rows.size()); ++row) {
        const TPriceDisplayRow& r = logic_.rows[static_cast<std::size_t>(row)];
        grid_->setItem(row, 0, new QTableWidgetItem(QString::number(r.group)));
        auto* code = new QTableWidgetItem(QString::number(r.productCode));
        code->setFlags(code->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(row, 1, code);
        auto* name = new QTableWidgetItem(QString::fromStdString(r.productName));
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(row, 2, name);
        // Created even while the column is hidden, because TakeGrid reads this cell for each row
        // regardless of the type.
        auto* mark = new QTableWidgetItem;
        mark->setFlags((mark->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        mark->setCheckState(r.mark ? Qt::Checked : Qt::Unchecked);
        grid_->setItem(row, 3, mark);
    }
    if (!logic_.rows.empty())
        grid_->setCurrentCell(0, 0);
}

void TPriceDispParamsEditor::TakeGrid()
{
    logic_.type = static_cast<TPriceDisplayType>(type_->currentIndex());
    logic_.noDateTime = noDate_->isChecked();
    for (int row = 0; row < static_cast<int>(logic_.rows.size()); ++row) {
        TPriceDisplayRow& r = logic_.rows[static_cast<std::size_t>(row)];
        bool ok = false;
        const int group = grid_->item(row, 0)->text().trimmed().toInt(&ok);
        // Only whole numbers from 1 to 10 replace the group: " 7 " gives 7, while "12" or an empty
        // cell leaves the row's previous group.
        if (ok && group >= 1 && group <= 10)
            r.group = group;
        r.mark = grid_->item(row, 3)->checkState() == Qt::Checked;
    }
}

std::string TPriceDispParamsEditor::SaveParams()
{
    TakeGrid();
    return logic_.SaveParams();
}

// Returns true and changes params only on acceptance. A given runDialog replaces the modal exec
// and has to return a QDialog result code; it must not keep the editor, which is destroyed on
// return.
bool EditPriceDisplayParams(std::string& params, QWidget* parent,
                            const std::function<int(TPriceDispParamsEditor&)>& runDialog)
{
    TPriceDispParamsEditor editor(PriceDisplayProducts(), parent);
    editor.LoadParams(params);
    const int result = runDialog ? runDialog(editor) : editor.exec();
    if (result != QDialog::Accepted)
        return false;
    params = editor.SaveParams();
    return true;
}

}  // namespace configurator
