#include "configurator/app/ui/vid_qs_params_form.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/app/config_dm.h"
#include "configurator/app/dictionary_pages_logic.h"
#include "configurator/app/ui/forecourt_pages.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/db_adapter.h"
#include "platform/rtl/variant_convert.h"

namespace configurator {

namespace dbx = data::dbx;

TVidQsParamsForm::TVidQsParamsForm(TDM& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setWindowTitle("Клиенты");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Список клиентов, для которых не требуется запрашивать подтверждение на запуск ТРК:"));
    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName("dbgClients");
    grid_->setHorizontalHeaderLabels({"Код", "Наименование клиента"});
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->verticalHeader()->hide();
    layout->addWidget(grid_, 1);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton("Добавить");
    auto* remove = new QPushButton("Удалить");
    auto* save = new QPushButton("Сохранить");
    save->setObjectName("btnSave");
    auto* close = new QPushButton("Отмена");
    close->setObjectName("btnClose");
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] {
        TTablePage::Guarded([this] {
            const std::int32_t code = core::InputInt("Код клиента", "Клиенты", 0);
            AddClient(code);
        });
    });
    connect(remove, &QPushButton::clicked, this, [this] { DeleteCurrent(); });
    connect(save, &QPushButton::clicked, this, [this] { Save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TVidQsParamsForm::SetRow(int row, std::int32_t code)
{
    auto* item = new QTableWidgetItem(QString::number(code));
    item->setData(Qt::UserRole, code);
    grid_->setItem(row, 0, item);
    rtl::Variant name;
    dbx::SelectTableValue("clients", "ClientName", data::FormatSQL("ClientCode = %d", {code}), name);
    grid_->setItem(row, 1,
                   new QTableWidgetItem(QString::fromStdString(name.IsNull() || name.IsEmpty() ? "" : rtl::VarToStr(name))));
}

void TVidQsParamsForm::LoadClients(const std::string& text)
{
    const std::vector<std::int32_t> codes = VidQsClients(text);
    grid_->setRowCount(0);
    for (std::int32_t c : codes)
        AddClient(c);
}

void TVidQsParamsForm::AddClient(std::int32_t code)
{
    const int row = grid_->rowCount();
    grid_->insertRow(row);
    SetRow(row, code);
    grid_->setCurrentCell(row, 0);
}

void TVidQsParamsForm::DeleteCurrent()
{
    if (grid_->currentRow() >= 0)
        grid_->removeRow(grid_->currentRow());
}

std::string TVidQsParamsForm::ClientsText() const
{
    std::vector<std::int32_t> codes;
    for (int r = 0; r < grid_->rowCount(); ++r)
        codes.push_back(grid_->item(r, 0)->data(Qt::UserRole).toInt());
    return VidQsClientsText(codes);
}

bool TVidQsParamsForm::Save()
{
    const std::int32_t size = data::GlobalDbAdapter()->GetFieldSize("Devices", "VidQsParams");
    if (size > 0 && static_cast<std::int32_t>(ClientsText().size()) > size) {
        core::ShowError("Недостаточно места в БД для хранения списка клиентов", "Ошибка");
        return false;
    }
    accept();
    return true;
}

bool EditVidQsClients(TDM& dm, QWidget* parent)
{
    rtl::Variant list;
    dbx::SelectTableValue("Devices", "VidQsParams", "wsid = 0", list);
    TVidQsParamsForm form(dm, parent);
    form.LoadClients(list.IsNull() || list.IsEmpty() ? "" : rtl::VarToStr(list));
    if (form.exec() != QDialog::Accepted)
        return false;
    StoreVidQsClients(form.ClientsText());
    if (TConfigTable* devices = dm.Table("tblMainDevices"); devices && devices->Active())
        devices->Refresh();
    return true;
}

}  // namespace configurator
