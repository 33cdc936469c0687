// The add-terminal dialog's widgets; its rules are TAddTermLogic's.
#include "configurator/app/ui/add_term_form.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/base/runtime/message_dialogs.h"

namespace configurator {

TAddTermForm::TAddTermForm(TAddTermLogic& logic, terminals::TCardReaderDriverManager& drivers, QWidget* parent)
    : QDialog(parent), logic_(logic), drivers_(drivers)
{
    setObjectName("AddTermForm");
    setWindowTitle(QString::fromUtf8(TAddTermLogic::kCaption));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(static_cast<int>(logic.Drivers().size()), 3);
    grid_->setObjectName("gridDrivers");
    grid_->setHorizontalHeaderLabels({QStringLiteral("Устройство"), QStringLiteral("Версия"), QStringLiteral("Файл")});
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < static_cast<int>(logic.Drivers().size()); ++r) {
        const TDriverRow& row = logic.Drivers()[static_cast<std::size_t>(r)];
        grid_->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(row.termName)));
        grid_->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(row.driverVer)));
        grid_->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(row.driverFileName)));
    }
    if (grid_->rowCount() > 0) grid_->selectRow(0);
    grid_->installEventFilter(this);
    layout->addWidget(grid_);
    layout->addWidget(new QLabel(QStringLiteral("Имя, отображаемое пользователю АЗС при операциях с устройством:")));
    name_ = new QLineEdit(QString::fromStdString(logic.name));
    name_->setObjectName("editUserTermName");
    layout->addWidget(name_);
    panel_ = new QWidget;
    panel_->setObjectName("pnlWorkstation");
    auto* pl = new QVBoxLayout(panel_);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new QLabel(QStringLiteral("Рабочее место, к которому подключен терминал:")));
    workstations_ = new QComboBox;
    workstations_->setObjectName("cbbWorkstations");
    for (const TWorkstationChoice& ws : logic.Workstations()) workstations_->addItem(QString::fromStdString(ws.alias));
    workstations_->setCurrentIndex(logic.currentWorkstation);
    pl->addWidget(workstations_);
    panel_->setVisible(logic.WorkstationChoiceShown());
    layout->addWidget(panel_);
    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton(QStringLiteral("OK"));
    ok_->setObjectName("btnOK");
    ok_->setDefault(true);
    cancel_ = new QPushButton(QStringLiteral("Отмена"));
    cancel_->setObjectName("btnCancel");
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &TAddTermForm::Ok);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool TAddTermForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            cancel_->setFocus();
            return true;
        }
        if (key->key() == Qt::Key_Tab) {
            name_->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAddTermForm::Ok()
{
    logic_.name = name_->text().toStdString();
    logic_.currentDriver = grid_->currentRow();
    logic_.currentWorkstation = workstations_->currentIndex();
    const TAddTermLogic::TCheck check = logic_.CheckOk(drivers_);
    if (check.ok) {
        accept();
        return;
    }
    core::ShowError(check.message, "Ошибка");
    if (check.focus == TAddTermLogic::TFocus::Workstations)
        workstations_->setFocus();
    else
        name_->setFocus();
}

}  // namespace configurator
