#include "configurator/app/ui/vimo_vid_config_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/app/config_dm.h"
#include "configurator/app/rule_handlers.h"
#include "core/base/runtime/message_dialogs.h"

namespace configurator {

namespace {

constexpr int kComColumn = 1, kChannelColumn = 2, kPortColumn = 3, kAddressColumn = 4, kPumpsColumn = 5,
              kFirstKeyColumn = 6;

QString VimoText(const std::string& s) { return QString::fromStdString(s); }

// A number cell: empty for a value that is not set.
QTableWidgetItem* VimoNumberItem(std::int32_t value)
{
    return new QTableWidgetItem(value > 0 ? QString::number(value) : QString());
}

std::int32_t VimoNumberOf(const QTableWidgetItem* item, std::int32_t unset)
{
    bool ok = false;
    const int value = item ? item->text().trimmed().toInt(&ok) : 0;
    return ok ? value : unset;
}

QComboBox* VimoChoiceList(const std::vector<TVimoChoice>& choices, std::int32_t value, bool emptyWhenUnset)
{
    auto* list = new QComboBox;
    for (const TVimoChoice& c : choices)
        list->addItem(VimoText(c.text), c.value);
    const int at = TVimoVidConfigLogic::IndexOf(choices, value);
    list->setCurrentIndex(at >= 0 ? at : (emptyWhenUnset ? -1 : 0));
    return list;
}

}  // namespace

TVimoVidConfigForm::TVimoVidConfigForm(TVimoVidConfigLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic)
{
    setObjectName("VimoVidConfigForm");
    setWindowTitle(VimoText(TVimoVidConfigLogic::kCaption));
    auto* layout = new QVBoxLayout(this);
    grid_ = new QTableWidget(0, kFirstKeyColumn + 4, this);
    grid_->setObjectName("grdTerminals");
    grid_->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("COM-порт"), QStringLiteral("Канал"),
                                      QStringLiteral("Порт"), QStringLiteral("Адрес"), QStringLiteral("Номера ТРК"),
                                      QStringLiteral("НП 1"), QStringLiteral("НП 2"), QStringLiteral("НП 3"),
                                      QStringLiteral("НП 4")});
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_, 1);
    auto* rowButtons = new QHBoxLayout;
    add_ = new QPushButton(QStringLiteral("Добавить"), this);
    delete_ = new QPushButton(QStringLiteral("Удалить"), this);
    rowButtons->addWidget(add_);
    rowButtons->addWidget(delete_);
    rowButtons->addStretch(1);
    layout->addLayout(rowButtons);

    auto* options = new QGroupBox(QStringLiteral("Параметры"), this);
    auto* ol = new QFormLayout(options);
    bothCards_ = new QCheckBox(QStringLiteral("Запрашивать карту водителя и карту автомобиля"), options);
    noMode_ = new QCheckBox(QStringLiteral("Без выбора режима заправки (только полный бак)"), options);
    idLength_ = new QSpinBox(options);
    idLength_->setRange(1, 64);
    ol->addRow(bothCards_);
    ol->addRow(noMode_);
    ol->addRow(QStringLiteral("Размер ИД карты:"), idLength_);
    layout->addWidget(options);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_ = new QPushButton(QStringLiteral("Сохранить"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(save_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    bothCards_->setChecked(logic_.bothCards);
    noMode_->setChecked(logic_.noModeQuestion);
    idLength_->setValue(logic_.idLength);
    for (const devices::TVimoVidConfig& row : logic_.rows)
        AddRow(row);

    connect(add_, &QPushButton::clicked, this, [this] {
        AddRow(TVimoVidConfigLogic::NewRow());
        grid_->setCurrentCell(grid_->rowCount() - 1, kComColumn);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        const int row = grid_->currentRow();
        if (row < 0)
            return;
        grid_->removeRow(row);
        logic_.rows.erase(logic_.rows.begin() + row);
        Renumber();
    });
    connect(save_, &QPushButton::clicked, this, &TVimoVidConfigForm::Save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 480);
}

QComboBox* TVimoVidConfigForm::CellList(int row, int column) const
{
    return qobject_cast<QComboBox*>(grid_->cellWidget(row, column));
}

void TVimoVidConfigForm::AddRow(const devices::TVimoVidConfig& row)
{
    const int r = grid_->rowCount();
    if (r >= static_cast<int>(logic_.rows.size()))
        logic_.rows.push_back(row);
    grid_->insertRow(r);
    auto* number = new QTableWidgetItem;
    number->setFlags(number->flags() & ~Qt::ItemIsEditable);
    grid_->setItem(r, 0, number);
    grid_->setCellWidget(r, kComColumn, VimoChoiceList(logic_.Coms(), row.com, true));
    grid_->setCellWidget(r, kChannelColumn, VimoChoiceList(logic_.Channels(), row.channel, true));
    grid_->setItem(r, kPortColumn, VimoNumberItem(row.port));
    grid_->setItem(r, kAddressColumn, VimoNumberItem(row.address));
    grid_->setItem(r, kPumpsColumn, new QTableWidgetItem(VimoText(TVimoVidConfigLogic::PumpsText(row))));
    for (int k = 0; k < 4; ++k)
        grid_->setCellWidget(r, kFirstKeyColumn + k,
                             VimoChoiceList(logic_.Products(), row.codes[static_cast<std::size_t>(k)], false));
    Renumber();
}

void TVimoVidConfigForm::Renumber()
{
    for (int r = 0; r < grid_->rowCount(); ++r)
        grid_->item(r, 0)->setText(QString::number(r + 1));
}

void TVimoVidConfigForm::Save()
{
    // Every row as the grid shows it, posted as the logic posts a row.
    for (int r = 0; r < grid_->rowCount(); ++r) {
        devices::TVimoVidConfig& row = logic_.rows[static_cast<std::size_t>(r)];
        auto value = [this, r](int column) {
            const QComboBox* list = CellList(r, column);
            return list && list->currentIndex() >= 0 ? list->currentData().toInt() : -1;
        };
        row.com = value(kComColumn);
        row.channel = value(kChannelColumn);
        row.port = VimoNumberOf(grid_->item(r, kPortColumn), 0);
        row.address = VimoNumberOf(grid_->item(r, kAddressColumn), 0);
        const QTableWidgetItem* pumps = grid_->item(r, kPumpsColumn);
        TVimoVidConfigLogic::SetPumps(row, pumps ? pumps->text().toStdString() : std::string());
        for (int k = 0; k < 4; ++k)
            row.codes[static_cast<std::size_t>(k)] = std::max(0, value(kFirstKeyColumn + k));
        logic_.PostRow(row);
    }
    logic_.bothCards = bothCards_->isChecked();
    logic_.noModeQuestion = noMode_->isChecked();
    logic_.idLength = idLength_->value();
    std::string list, params;
    const std::string refusal = logic_.Save(list, params);
    if (!refusal.empty()) {
        core::ShowError(refusal, "Ошибка");
        return;
    }
    list_ = list;
    params_ = params;
    accept();
}

void RegisterVimoVidConfigForm(TDM& dm, std::function<int(TVimoVidConfigForm&)> run)
{
    if (!run)
        run = [](TVimoVidConfigForm& form) { return form.exec(); };
    devices::RegisterSetupProc(3, [&dm, run](const devices::TVidProductList& products, int, std::string& list,
                                             std::string& params) {
        std::vector<TVimoNetDevice> netDevices;
        if (TConfigTable* t = dm.Table("tblVexa7Devices"); t && t->Active()) {
            const db::TBookmark mark = t->GetBookmark();
            for (t->First(); !t->Eof(); t->Next())
                netDevices.push_back({rules::IntOf(t->FieldByName("ID")), t->FieldByName("IpAddress").AsString()});
            if (t->BookmarkValid(mark))
                t->GotoBookmark(mark);
        }
        TVimoVidConfigLogic logic(products, std::move(netDevices), list, params);
        TVimoVidConfigForm form(logic);
        if (run(form) != QDialog::Accepted)
            return false;
        list = form.List();
        params = form.Params();
        return true;
    });
}

void UnregisterVimoVidConfigForm() { devices::UnregisterSetupProc(3); }

}  // namespace configurator
