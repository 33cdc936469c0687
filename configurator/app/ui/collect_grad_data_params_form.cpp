// The calibration data gathering settings dialog.
#include "configurator/app/ui/collect_grad_data_params_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/app/config_startup.h"
#include "core/base/runtime/message_dialogs.h"
#include "platform/rtl/exceptions.h"

namespace configurator {

namespace {

// Column numbers of the grid; they have to follow the order of the header labels and the column
// count given in the constructor.
enum { kTankNo, kProduct, kCollect, kDelay, kMaxLitres };

QTableWidgetItem* Cell(const QString& text, bool editable)
{
    auto* item = new QTableWidgetItem(text);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// A check cell takes no text. When it is not editable it is also disabled, because a check box
// reacts to a click whatever the grid's edit triggers are.
QTableWidgetItem* Check(bool on, bool editable)
{
    auto* item = new QTableWidgetItem;
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

// Grid row i shows params_.rows[i], and Save() reads it back by the same index, so the grid must
// not be sorted or have rows moved. Read-only parameters are shown with the cells and the time
// field closed to editing.
TCollectGradDataParamsForm::TCollectGradDataParamsForm(TDM& dm, QWidget* parent) : QDialog(parent), params_(dm)
{
    setObjectName("CollectGradDataParamsForm");
    setWindowTitle(QStringLiteral("Параметры сбора данных для градуировки резервуаров"));
    const bool editable = !params_.ReadOnly();
    auto* layout = new QVBoxLayout(this);
    dbgTanks_ = new QTableWidget(static_cast<int>(params_.rows.size()), 5);
    dbgTanks_->setObjectName("dbgTanks");
    dbgTanks_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("НП"),
                                          QStringLiteral("Собирать данные для градуировки"),
                                          QStringLiteral("Задерживать пуск ТРК для обеспечения стабилизации уровня"),
                                          QStringLiteral("Макс. кол-во литров, после отпуска которых измерять уровень")});
    dbgTanks_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    if (!editable)
        dbgTanks_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int i = 0; i < static_cast<int>(params_.rows.size()); ++i) {
        const TGradDataTankRow& r = params_.rows[static_cast<std::size_t>(i)];
        dbgTanks_->setItem(i, kTankNo, Cell(QString::number(r.TankNo), false));
        // The name is cut to 64 characters for display; Save() does not read this column, so the
        // cut does not reach the row.
        dbgTanks_->setItem(i, kProduct, Cell(QString::fromStdString(r.ProductName).left(64), false));
        dbgTanks_->setItem(i, kCollect, Check(r.CollectGradData, editable));
        dbgTanks_->setItem(i, kDelay, Check(r.DelayPumpStartForCGD, editable));
        dbgTanks_->setItem(i, kMaxLitres, Cell(QString::number(r.MaxRealizationForCGD), editable));
    }
    layout->addWidget(dbgTanks_);
    auto* calm = new QHBoxLayout;
    calm->addWidget(new QLabel(QStringLiteral("Веремя ожидания стабильного уровня, минуты: ")));
    edtCalmLevelMinutes_ = new QLineEdit(QString::fromStdString(params_.calmLevelMinutes));
    edtCalmLevelMinutes_->setObjectName("edtCalmLevelMinutes");
    edtCalmLevelMinutes_->setReadOnly(!editable);
    calm->addWidget(edtCalmLevelMinutes_);
    calm->addStretch();
    layout->addLayout(calm);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnSave_ = new QPushButton(QStringLiteral("Сохранить"));
    btnSave_->setObjectName("btnSave");
    btnCancel_ = new QPushButton(QStringLiteral("Отмена"));
    btnCancel_->setObjectName("btnCancel");
    buttons->addWidget(btnSave_);
    buttons->addWidget(btnCancel_);
    layout->addLayout(buttons);
    connect(btnSave_, &QPushButton::clicked, this, [this] { Save(); });
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies the grid and the time field into params_ and stores them there. The dialog closes on
// success; after a failure it stays open, and the next attempt copies everything from the widgets
// again.
void TCollectGradDataParamsForm::Save()
{
    for (int i = 0; i < static_cast<int>(params_.rows.size()); ++i) {
        TGradDataTankRow& r = params_.rows[static_cast<std::size_t>(i)];
        r.CollectGradData = dbgTanks_->item(i, kCollect)->checkState() == Qt::Checked;
        r.DelayPumpStartForCGD = dbgTanks_->item(i, kDelay)->checkState() == Qt::Checked;
        // Text that is no whole number, an empty cell included, becomes 0; " 150 " becomes 150.
        r.MaxRealizationForCGD = dbgTanks_->item(i, kMaxLitres)->text().trimmed().toInt();
    }
    // The time goes over as typed text, unconverted; params_.Save() is what can refuse it.
    params_.calmLevelMinutes = edtCalmLevelMinutes_->text().toStdString();
    // A refused time keeps the dialog open with what the user typed.
    try {
        params_.Save();
    } catch (const rtl::EAbort&) {
        // The abort carries no message to show here, so the focus alone leads the user back to the
        // time.
        edtCalmLevelMinutes_->setFocus();
        return;
    } catch (const std::exception& e) {
        // Other failures are shown, and the return keeps accept() from closing the dialog over
        // values that were not stored.
        core::ShowError(ApplicationErrorText(e), "Ошибка");
        return;
    }
    accept();
}

}  // namespace configurator
