#include "warehouse/catalog/ui/ware_discounts_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <map>

#include "data/shop/shop_storage.h"
#include "data/shop/ware_discounts.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

constexpr int kDiscountCodeRole = Qt::UserRole + 1;
const char* const kDiscountTypeNames[] = {"на группу товаров", "на товар", "на сумму чека"};
const char* const kDiscountListTypeNames[] = {"по группе товаров", "по товару", "на сумму чека"};

std::string DiscountValueText(double v)
{
    return rtl::FormatFloat("0.##", v);
}

}  // namespace

// ---- the dialog ----

TWareDiscountPropsForm::TWareDiscountPropsForm(TWareDiscountsLogic& logic, data::TShopStorage& storage,
                                               const std::string& caption, TDictDialogs dialogs, QWidget* parent)
    : TBasicForm(parent), logic_(logic), storage_(storage), dialogs_(std::move(dialogs))
{
    setObjectName("WareDiscountPropsForm");
    setWindowTitle(QString::fromStdString(caption));
    operation_ = new QLabel("Создание скидки", this);
    name_ = new QLineEdit(this);
    value_ = new QLineEdit(this);
    type_ = new QComboBox(this);
    for (const char* t : kDiscountTypeNames)
        type_->addItem(QString::fromUtf8(t));
    groups_ = new QComboBox(this);
    groups_->addItem("<нет>", -1);
    for (const auto& r :
         storage_.OpenRecordSet("SELECT code, name FROM WareDiscountGroups ORDER BY name").Rows)
        groups_->addItem(QString::fromStdString(rtl::VarToStr(r[1])), rtl::VarToInt(r[0]));
    manual_ = new QCheckBox("разрешить ручной выбор скидки", this);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName("treeWareGroups");
    tree_->setHeaderHidden(true);
    std::map<std::int32_t, QTreeWidgetItem*> items;
    std::vector<std::pair<std::int32_t, std::int32_t>> parents;
    for (const auto& r : storage_.OpenRecordSet("SELECT groupCode, groupName, parentGroupCode FROM wareGroups").Rows) {
        const std::int32_t code = rtl::VarToInt(r[0]);
        auto* item = new QTreeWidgetItem({QString::fromStdString(rtl::VarToStr(r[1]))});
        item->setData(0, kDiscountCodeRole, code);
        items[code] = item;
        parents.emplace_back(code, r[2].IsNull() ? -1 : rtl::VarToInt(r[2]));
    }
    for (const auto& [code, parent] : parents) {
        const auto p = items.find(parent);
        if (code != parent && p != items.end())
            p->second->addChild(items[code]);
        else
            tree_->addTopLevelItem(items[code]);
    }
    tree_->expandAll();
    wares_ = new QTableWidget(0, 4, this);
    wares_->setObjectName("gridWares");
    wares_->setHorizontalHeaderLabels({"Код", "Название", "Ед. изм", "Активный"});
    wares_->resizeColumnsToContents();
    wares_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wares_->setSelectionBehavior(QAbstractItemView::SelectRows);
    appliedTo_ = new QLabel("Применяется к ...", this);
    ok_ = new QPushButton("Ок", this);
    auto* cancel = new QPushButton("Отмена", this);

    auto* form = new QFormLayout;
    form->addRow("Название:", name_);
    form->addRow("Тип:", type_);
    form->addRow("Размер, %:", value_);
    form->addRow("Группа скидок:", groups_);
    form->addRow(manual_);
    auto* area = new QHBoxLayout;
    area->addWidget(tree_, 1);
    area->addWidget(wares_, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* box = new QVBoxLayout(this);
    box->addWidget(operation_);
    box->addLayout(form);
    box->addLayout(area, 1);
    box->addWidget(appliedTo_);
    box->addLayout(buttons);
    resize(760, 520);

    connect(type_, &QComboBox::currentIndexChanged, this, [this] { AdjustControlsToDscType(); });
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        FillWares();
        AdjustControlsToDscType();
    });
    connect(wares_, &QTableWidget::currentCellChanged, this, [this] { AdjustControlsToDscType(); });
    connect(ok_, &QPushButton::clicked, this, [this] { TryAccept(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (tree_->topLevelItemCount() > 0)
        tree_->setCurrentItem(tree_->topLevelItem(0));
    AdjustControlsToDscType();
}

void TWareDiscountPropsForm::FillWares()
{
    wares_->setRowCount(0);
    const QTreeWidgetItem* g = tree_->currentItem();
    if (!g)
        return;
    const db::TDeskRows rows = storage_.OpenRecordSet(
        "SELECT w.code, w.name, u.name, w.isService FROM wares w LEFT JOIN unitDict u ON u.code = w.units WHERE "
        "w.groupCode = ? ORDER BY w.name",
        {rtl::Variant(g->data(0, kDiscountCodeRole).toInt())});
    wares_->setRowCount(static_cast<int>(rows.Rows.size()));
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const auto& r = rows.Rows[i];
        auto* code = new QTableWidgetItem(QString::number(rtl::VarToInt(r[0])));
        code->setData(kDiscountCodeRole, rtl::VarToInt(r[0]));
        wares_->setItem(static_cast<int>(i), 0, code);
        for (int c = 1; c < 3; ++c)
            wares_->setItem(static_cast<int>(i), c,
                            new QTableWidgetItem(r[c].IsNull() ? QString() : QString::fromStdString(rtl::VarToStr(r[c]))));
        wares_->setItem(static_cast<int>(i), 3,
                        new QTableWidgetItem(!r[3].IsNull() && rtl::VarToInt(r[3]) ? "да" : "нет"));
    }
}

void TWareDiscountPropsForm::AdjustControlsToDscType()
{
    const int type = type_->currentIndex();
    tree_->setVisible(type != 2);
    wares_->setVisible(type == 1);
    appliedTo_->setVisible(type != 2);
    const QTreeWidgetItem* g = tree_->currentItem();
    if (type == 0)
        appliedTo_->setText("Группа товаров: " + (g ? g->text(0) : QString()));
    else if (type == 1) {
        const int row = wares_->currentRow();
        appliedTo_->setText("Товар: " + (row >= 0 && wares_->item(row, 1) ? wares_->item(row, 1)->text() : QString()));
    }
}

void TWareDiscountPropsForm::SetEditModeFor(const TDiscountDraft& d)
{
    id_ = d.id;
    operation_->setText("Редактирование скидки");
    name_->setText(QString::fromStdString(d.name));
    value_->setText(QString::fromStdString(d.valueText));
    manual_->setChecked(d.manual);
    std::int32_t group = d.group.value_or(-1);
    if (d.type == 1 && d.ware)
        group = rtl::VarToInt(storage_.SelectValue("SELECT groupCode FROM wares WHERE code = ?", {rtl::Variant(*d.ware)}));
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if ((*it)->data(0, kDiscountCodeRole).toInt() == group)
            tree_->setCurrentItem(*it);
    if (d.type == 1 && d.ware)
        for (int r = 0; r < wares_->rowCount(); ++r)
            if (wares_->item(r, 0)->data(kDiscountCodeRole).toInt() == *d.ware)
                wares_->setCurrentCell(r, 0);
    const int g = groups_->findData(d.discountGroup);
    groups_->setCurrentIndex(g < 0 ? 0 : g);
    type_->setCurrentIndex(d.type);
    AdjustControlsToDscType();
}

TDiscountDraft TWareDiscountPropsForm::GetDiscount() const
{
    TDiscountDraft d;
    d.id = id_;
    d.type = type_->currentIndex();
    d.name = name_->text().toStdString();
    d.valueText = value_->text().toStdString();
    d.manual = manual_->isChecked();
    d.discountGroup = groups_->currentData().toInt();
    if (d.type == 0 && tree_->currentItem())
        d.group = tree_->currentItem()->data(0, kDiscountCodeRole).toInt();
    if (d.type == 1 && wares_->currentRow() >= 0)
        d.ware = wares_->item(wares_->currentRow(), 0)->data(kDiscountCodeRole).toInt();
    return d;
}

bool TWareDiscountPropsForm::TryAccept()
{
    const TDiscountResult r = logic_.CheckDraft(GetDiscount());
    if (!r.ok) {
        if (!r.text.empty() && dialogs_.Error)
            dialogs_.Error(r.text);
        return false;
    }
    accept();
    return true;
}

// ---- the window and its panel ----

TWareDiscountsContainerForm::TWareDiscountsContainerForm(TWareDiscountsContext context, TDictDialogs dialogs,
                                                         QWidget* parent)
    : TBasicForm(parent), context_(context), logic_(std::move(context)), dialogs_(std::move(dialogs))
{
    setObjectName("WareDiscountsContainerForm");
    setWindowTitle("Скидки");
    groupGrid_ = new QTableWidget(0, 2, this);
    groupGrid_->setObjectName("gridDiscountGroups");
    groupGrid_->setHorizontalHeaderLabels({"Код группы скидок", "Наименование группы скидок"});
    groupGrid_->horizontalHeader()->setStretchLastSection(true);
    if (context_.readOnly)
        groupGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    discountGrid_ = new QTableWidget(0, 6, this);
    discountGrid_->setObjectName("gridWareDiscounts");
    discountGrid_->setHorizontalHeaderLabels({"Код", "Тип", "Название", "Описание", "Ручной выбор", "Группа скидок"});
    discountGrid_->resizeColumnsToContents();
    discountGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    discountGrid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    discountGrid_->horizontalHeader()->setStretchLastSection(true);
    add_ = new QPushButton("Добавить", this);
    edit_ = new QPushButton("Изменить", this);
    delete_ = new QPushButton("Удалить", this);
    auto* ok = new QPushButton("Ок", this);
    for (QPushButton* b : {add_, edit_, delete_})
        b->setEnabled(!context_.readOnly);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add_);
    buttons->addWidget(edit_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    auto* box = new QVBoxLayout(this);
    box->addWidget(groupGrid_, 1);
    box->addWidget(discountGrid_, 2);
    box->addLayout(buttons);
    resize(900, 600);

    connect(add_, &QPushButton::clicked, this, [this] { AddDiscount(); });
    connect(edit_, &QPushButton::clicked, this, [this] { EditDiscount(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteDiscount(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(discountGrid_, &QTableWidget::cellDoubleClicked, this, [this] { EditDiscount(); });
    connect(groupGrid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (loading_ || !item)
            return;
        const int row = item->row();
        const QTableWidgetItem* code = groupGrid_->item(row, 0);
        const QTableWidgetItem* name = groupGrid_->item(row, 1);
        if (!code || !name)
            return;
        const std::int32_t edited = code->data(kDiscountCodeRole).isValid() ? code->data(kDiscountCodeRole).toInt() : -1;
        const TDiscountResult r = logic_.PostGroup(edited, {code->text().toInt(), name->text().toStdString()});
        if (!r.ok && !r.text.empty() && dialogs_.Error)
            dialogs_.Error(r.text);
        ShowGroups();
        ShowDiscounts();
    });
    ShowGroups();
    ShowDiscounts();
}

TWareDiscountsContainerForm::~TWareDiscountsContainerForm() = default;

void TWareDiscountsContainerForm::ShowGroups()
{
    loading_ = true;
    const std::vector<TDiscountGroupRow> rows = logic_.LoadGroups();
    groupGrid_->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* code = new QTableWidgetItem(QString::number(rows[i].code));
        code->setData(kDiscountCodeRole, rows[i].code);
        groupGrid_->setItem(static_cast<int>(i), 0, code);
        groupGrid_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].name)));
    }
    loading_ = false;
}

void TWareDiscountsContainerForm::ShowDiscounts()
{
    const int current = discountGrid_->currentRow();
    const std::int32_t keep =
        current >= 0 && discountGrid_->item(current, 0) ? discountGrid_->item(current, 0)->text().toInt() : -1;
    station::TWareDiscounts& model = *context_.model;
    discountGrid_->setRowCount(model.Count());
    int select = 0;
    for (std::int32_t i = 0; i < model.Count(); ++i) {
        station::TWareDiscount* d = model.GetAt(i);
        const QStringList cells{QString::number(d->id),
                                QString::fromUtf8(d->kind <= 2 ? kDiscountListTypeNames[d->kind] : ""),
                                QString::fromStdString(d->name),
                                QString::fromStdString(d->GetShortDesc(*context_.store)),
                                d->manual ? "да" : "нет",
                                QString::fromStdString(logic_.GroupName(d->groupCode))};
        for (int c = 0; c < cells.size(); ++c)
            discountGrid_->setItem(i, c, new QTableWidgetItem(cells[c]));
        if (d->id == keep)
            select = i;
    }
    if (model.Count() > 0)
        discountGrid_->setCurrentCell(select, 0);
}

TDiscountDraft TWareDiscountsContainerForm::DraftOfRow(int row) const
{
    TDiscountDraft d;
    station::TWareDiscount* stored =
        context_.model->GetByID(row >= 0 && discountGrid_->item(row, 0) ? discountGrid_->item(row, 0)->text().toInt() : -1);
    if (!stored)
        return d;
    d.id = stored->id;
    d.type = stored->kind;
    d.name = stored->name;
    d.valueText = DiscountValueText(stored->value);
    d.manual = stored->manual;
    d.discountGroup = stored->groupCode;
    if (d.type == 1)
        d.ware = stored->appliedCode;
    if (d.type == 0)
        d.group = stored->appliedCode;
    return d;
}

void TWareDiscountsContainerForm::AddDiscount(const std::function<bool(TWareDiscountPropsForm&)>& run)
{
    if (!context_.rights.test(1)) {
        if (dialogs_.Error)
            dialogs_.Error(kNoDiscountRight);
        return;
    }
    TWareDiscountPropsForm dialog(logic_, *context_.storage, "Создание товарной скидки", dialogs_, this);
    const bool ok = run ? run(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    const TDiscountResult r = logic_.Add(dialog.GetDiscount());
    if (!r.ok && !r.text.empty() && dialogs_.Error)
        dialogs_.Error(r.text);
    ShowDiscounts();
}

void TWareDiscountsContainerForm::EditDiscount(const std::function<bool(TWareDiscountPropsForm&)>& run)
{
    if (discountGrid_->rowCount() == 0)
        return;
    if (!context_.rights.test(2)) {
        if (dialogs_.Error)
            dialogs_.Error(kNoDiscountRight);
        return;
    }
    TWareDiscountPropsForm dialog(logic_, *context_.storage, "Редактирование товарной скидки", dialogs_, this);
    dialog.SetEditModeFor(DraftOfRow(discountGrid_->currentRow()));
    const bool ok = run ? run(dialog) : dialog.exec() == QDialog::Accepted;
    if (!ok)
        return;
    const TDiscountResult r = logic_.Edit(dialog.GetDiscount());
    if (!r.ok && !r.text.empty() && dialogs_.Error)
        dialogs_.Error(r.text);
    ShowDiscounts();
}

void TWareDiscountsContainerForm::DeleteDiscount()
{
    if (discountGrid_->rowCount() == 0)
        return;
    const TDiscountResult r = logic_.Delete(DraftOfRow(discountGrid_->currentRow()).id);
    if (!r.ok && !r.text.empty() && dialogs_.Error)
        dialogs_.Error(r.text);
    ShowDiscounts();
}

void ShowWareDiscountsForm(TWareDiscountsContext context, QWidget* parent)
{
    TWareDiscountsContainerForm form(std::move(context), TDictDialogs::Boxes(parent), parent);
    form.exec();
}

}  // namespace warehouse
