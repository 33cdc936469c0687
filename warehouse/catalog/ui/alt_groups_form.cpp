#include "warehouse/catalog/ui/alt_groups_form.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <map>

#include "data/shop/warehouse_shop_storage.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

constexpr int kAltCodeRole = Qt::UserRole + 1;
constexpr int kAltIsBaseRole = Qt::UserRole + 2;

void FillAltWareTable(QTableWidget* table, const std::vector<TAltWareRow>& rows)
{
    table->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* code = new QTableWidgetItem(QString::number(rows[i].code));
        code->setData(kAltCodeRole, rows[i].code);
        table->setItem(static_cast<int>(i), 0, code);
        table->setItem(static_cast<int>(i), 1, new QTableWidgetItem(QString::fromStdString(rows[i].name)));
    }
}

QTableWidget* AltWareGrid(QWidget* parent, const char* name)
{
    auto* t = new QTableWidget(0, 2, parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels({"Код", "Наименование"});
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

std::int32_t CurrentWareOf(const QTableWidget* t)
{
    const int row = t->currentRow();
    if (row < 0 || !t->item(row, 0))
        return -1;
    return t->item(row, 0)->data(kAltCodeRole).toInt();
}

}  // namespace

TAltGroupsForm::TAltGroupsForm(TAltGroupsContext context, TDictDialogs dialogs, QWidget* parent)
    : TBasicForm(parent), logic_(std::move(context)), dialogs_(std::move(dialogs))
{
    setObjectName("AltGroupsForm");
    setWindowTitle(QString::fromUtf8(kAltGroupsCaption));
    altTree_ = new QTreeWidget(this);
    altTree_->setObjectName("treeListAltGroups");
    altTree_->setHeaderLabels({"Альтернативная группа", "Код"});
    baseTree_ = new QTreeWidget(this);
    baseTree_->setObjectName("treeListBaseGroups");
    baseTree_->setHeaderLabels({"Группа", "Код"});
    altWares_ = AltWareGrid(this, "gridWaresInAltGroups");
    baseWares_ = AltWareGrid(this, "gridWares");
    add_ = new QPushButton("Добавить", this);
    delete_ = new QPushButton("Удалить", this);
    rename_ = new QPushButton("Переименовать", this);
    find_ = new QPushButton("?", this);
    attach_ = new QPushButton("<<", this);
    detach_ = new QPushButton(">>", this);

    auto* left = new QVBoxLayout;
    left->addWidget(altTree_, 2);
    left->addWidget(altWares_, 1);
    auto* leftButtons = new QHBoxLayout;
    leftButtons->addWidget(add_);
    leftButtons->addWidget(delete_);
    leftButtons->addWidget(rename_);
    left->addLayout(leftButtons);
    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    middle->addWidget(find_);
    middle->addWidget(attach_);
    middle->addWidget(detach_);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(baseTree_, 2);
    right->addWidget(baseWares_, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addLayout(middle);
    body->addLayout(right, 1);
    auto* legend = new QHBoxLayout;
    legend->addWidget(new QLabel("Цвета групп товаров", this));
    const std::array<std::pair<const char*, const char*>, lgCount> legends{{
        {"альтернативная группа", "btnAltGroupColor"},
        {"базовая группа в альтернативной", "btnBaseInAltGroupColor"},
        {"базовая группа", "btnBaseGroupColor"},
        {"подключенная базовая группа", "btnLinkedBaseGroupColor"},
    }};
    for (int i = 0; i < lgCount; ++i) {
        const auto legendKind = static_cast<TLegend>(i);
        auto* b = new QPushButton(QString::fromUtf8(legends[static_cast<std::size_t>(i)].first), this);
        b->setObjectName(legends[static_cast<std::size_t>(i)].second);
        colourButtons_[static_cast<std::size_t>(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, legendKind] { ChooseColour(legendKind); });
        legend->addWidget(b);
        PaintLegend(legendKind);
    }
    PickColour = [this](const QColor& current) { return QColorDialog::getColor(current, this); };
    auto* box = new QVBoxLayout(this);
    box->addLayout(body, 1);
    box->addLayout(legend);
    resize(1000, 640);

    connect(add_, &QPushButton::clicked, this, &TAltGroupsForm::AddGroup);
    connect(delete_, &QPushButton::clicked, this, &TAltGroupsForm::DeleteGroup);
    connect(rename_, &QPushButton::clicked, this, &TAltGroupsForm::RenameGroup);
    connect(attach_, &QPushButton::clicked, this, &TAltGroupsForm::AttachGroup);
    connect(detach_, &QPushButton::clicked, this, &TAltGroupsForm::DetachGroup);
    connect(find_, &QPushButton::clicked, this, &TAltGroupsForm::FindGroup);
    connect(altTree_, &QTreeWidget::currentItemChanged, this, [this] { AltNodeChanged(); });
    connect(baseTree_, &QTreeWidget::currentItemChanged, this, [this] { BaseGroupChanged(); });
    connect(altTree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { ItemEdited(item); });
    connect(altTree_, &QTreeWidget::itemPressed, this, [this] {
        if (usedLast_ != TUsedLast::BaseWares)
            usedLast_ = TUsedLast::AltTree;
    });
    connect(baseTree_, &QTreeWidget::itemPressed, this, [this] {
        usedLast_ = TUsedLast::BaseTree;
        detach_->setEnabled(false);
    });
    connect(baseWares_, &QTableWidget::cellPressed, this, [this] {
        usedLast_ = TUsedLast::BaseWares;
        detach_->setEnabled(false);
    });
    connect(altWares_, &QTableWidget::cellPressed, this, [this] {
        usedLast_ = TUsedLast::AltWares;
        detach_->setEnabled(logic_.Editable() && CurrentWareOf(altWares_) > 0);
    });

    // A title click sorts by that column, ascending first, then turning.
    const auto turn = [](int& order, int column) { order = order == column + 1 ? -(column + 1) : column + 1; };
    connect(altWares_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, turn](int column) {
        turn(altOrder_, column);
        AltNodeChanged();
    });
    connect(baseWares_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this, turn](int column) {
        turn(baseOrder_, column);
        BaseGroupChanged();
    });
    const bool editable = logic_.Editable();
    for (QPushButton* b : {add_, delete_, rename_, attach_, detach_})
        b->setEnabled(editable);
    logic_.Load();
    FillBaseTree();
    FillAltTree(0);
}

void TAltGroupsForm::FillAltTree(std::int32_t select)
{
    filling_ = true;
    altTree_->clear();
    std::map<std::int32_t, QTreeWidgetItem*> items;
    for (const TAltGroupRow& r : logic_.Rows()) {
        auto* item = new QTreeWidgetItem({QString::fromStdString(r.name), r.isBaseGroup ? "" : QString::number(r.code)});
        item->setData(0, kAltCodeRole, r.code);
        item->setData(0, kAltIsBaseRole, r.isBaseGroup);
        if (logic_.CanEditName(r.code) && !r.isBaseGroup)
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        items[r.code] = item;
    }
    for (const TAltGroupRow& r : logic_.Rows()) {
        QTreeWidgetItem* item = items[r.code];
        const auto parent = items.find(r.parentCode);
        if (r.code != 0 && parent != items.end() && parent->second != item)
            parent->second->addChild(item);
        else
            altTree_->addTopLevelItem(item);
    }
    altTree_->sortItems(0, Qt::AscendingOrder);
    altTree_->expandAll();
    filling_ = false;
    SelectAltNode(select);
    PaintTrees();
}

void TAltGroupsForm::PaintTrees()
{
    // A new colour is no edit of a group's name.
    const bool filling = filling_;
    filling_ = true;
    for (QTreeWidgetItemIterator it(altTree_); *it; ++it)
        (*it)->setForeground(0, colours_[(*it)->data(0, kAltIsBaseRole).toBool() ? lgBaseInAltGroup : lgAltGroup]);
    // The base tree's colours follow the map.
    for (QTreeWidgetItemIterator it(baseTree_); *it; ++it) {
        const std::int32_t code = (*it)->data(0, kAltCodeRole).toInt();
        (*it)->setForeground(0, colours_[logic_.BaseGroupMap().count(code) ? lgLinkedBaseGroup : lgBaseGroup]);
    }
    filling_ = filling;
}

void TAltGroupsForm::PaintLegend(TLegend legend)
{
    colourButtons_[legend]->setStyleSheet(QString("color: %1").arg(colours_[legend].name()));
}

void TAltGroupsForm::ChooseColour(TLegend legend)
{
    const QColor chosen = PickColour ? PickColour(colours_[legend]) : QColor();
    if (!chosen.isValid())
        return;
    colours_[legend] = chosen;
    PaintLegend(legend);
    PaintTrees();
}

void TAltGroupsForm::FillBaseTree()
{
    baseTree_->clear();
    std::map<std::int32_t, QTreeWidgetItem*> items;
    std::vector<std::pair<std::int32_t, std::int32_t>> parents;
    data::TWarehouseShopStorage& s = *logic_.Context().storage;
    for (const auto& r : s.OpenRecordSet("SELECT groupCode, groupName, parentGroupCode FROM WareGroups").Rows) {
        const std::int32_t code = rtl::VarToInt(r[0]);
        auto* item = new QTreeWidgetItem({QString::fromStdString(rtl::VarToStr(r[1])), QString::number(code)});
        item->setData(0, kAltCodeRole, code);
        items[code] = item;
        parents.emplace_back(code, r[2].IsNull() ? -1 : rtl::VarToInt(r[2]));
    }
    for (const auto& [code, parent] : parents) {
        const auto p = items.find(parent);
        if (code != parent && p != items.end())
            p->second->addChild(items[code]);
        else
            baseTree_->addTopLevelItem(items[code]);
    }
    baseTree_->sortItems(0, Qt::AscendingOrder);
}

std::int32_t TAltGroupsForm::CurrentAltNode() const
{
    const QTreeWidgetItem* item = altTree_->currentItem();
    return item ? item->data(0, kAltCodeRole).toInt() : 0;
}

std::int32_t TAltGroupsForm::CurrentBaseGroup() const
{
    const QTreeWidgetItem* item = baseTree_->currentItem();
    return item ? item->data(0, kAltCodeRole).toInt() : -1;
}

void TAltGroupsForm::SelectAltNode(std::int32_t code)
{
    for (QTreeWidgetItemIterator it(altTree_); *it; ++it)
        if ((*it)->data(0, kAltCodeRole).toInt() == code) {
            altTree_->setCurrentItem(*it);
            break;
        }
    AltNodeChanged();
}

void TAltGroupsForm::SelectBaseGroup(std::int32_t code)
{
    for (QTreeWidgetItemIterator it(baseTree_); *it; ++it)
        if ((*it)->data(0, kAltCodeRole).toInt() == code) {
            baseTree_->setCurrentItem(*it);
            break;
        }
    BaseGroupChanged();
}

void TAltGroupsForm::AltNodeChanged()
{
    if (filling_)
        return;
    const TAltNodeButtons b = logic_.ButtonsFor(CurrentAltNode());
    detach_->setEnabled(b.detach);
    rename_->setEnabled(b.rename);
    delete_->setEnabled(b.remove);
    FillAltWareTable(altWares_, logic_.WaresOfNode(CurrentAltNode(), altOrder_));
}

void TAltGroupsForm::BaseGroupChanged()
{
    FillAltWareTable(baseWares_, logic_.WaresOfBaseGroup(CurrentBaseGroup(), baseOrder_));
}

void TAltGroupsForm::Show(const TAltGroupsResult& r)
{
    if (r.kind == TAltGroupsResult::Refused && dialogs_.Error)
        dialogs_.Error(r.text);
}

void TAltGroupsForm::AddGroup()
{
    const TAltGroupRow row = logic_.NewGroupAt(CurrentAltNode());
    filling_ = true;
    auto* item = new QTreeWidgetItem({QString(), QString::number(row.code)});
    item->setData(0, kAltCodeRole, row.code);
    item->setData(0, kAltCodeRole + 1, row.parentCode);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    altTree_->addTopLevelItem(item);
    filling_ = false;
    newCode_ = row.code;
    altTree_->setCurrentItem(item);
    altTree_->editItem(item, 0);
}

void TAltGroupsForm::RenameGroup()
{
    if (QTreeWidgetItem* item = altTree_->currentItem(); item && logic_.CanEditName(CurrentAltNode()))
        altTree_->editItem(item, 0);
}

void TAltGroupsForm::ItemEdited(QTreeWidgetItem* item)
{
    if (filling_ || !item)
        return;
    TAltGroupRow row;
    row.code = item->data(0, kAltCodeRole).toInt();
    row.name = item->text(0).toStdString();
    const bool isNew = row.code == newCode_;
    if (isNew) {
        row.parentCode = item->data(0, kAltCodeRole + 1).toInt();
    } else if (const TAltGroupRow* stored = logic_.Row(row.code)) {
        row.parentCode = stored->parentCode;
    }
    const TAltGroupsResult r = logic_.PostGroup(row, isNew);
    Show(r);
    if (r.text == "Укажите название альтернативной группы")
        return;  // the editor stays with the row
    newCode_ = -1;
    FillAltTree(row.code);
}

void TAltGroupsForm::DeleteGroup()
{
    const std::int32_t node = CurrentAltNode();
    const TAltGroupRow* row = logic_.Row(node);
    const std::int32_t parent = row ? row->parentCode : 0;
    Show(logic_.DeleteNode(node));
    FillAltTree(logic_.Row(node) ? node : parent);
}

void TAltGroupsForm::AttachGroup()
{
    const std::int32_t target = logic_.AttachTarget(CurrentAltNode());
    if ((usedLast_ == TUsedLast::BaseTree || baseTree_->hasFocus()) && CurrentBaseGroup() > 0) {
        const std::int32_t group = CurrentBaseGroup();
        Show(logic_.AttachBaseGroup(group, target));
        FillAltTree(-group);
        baseTree_->setFocus();
    } else if (usedLast_ == TUsedLast::BaseWares) {
        Show(logic_.AttachWare(CurrentWareOf(baseWares_), target));
        FillAltTree(target);
        baseWares_->setFocus();
    }
}

void TAltGroupsForm::DetachGroup()
{
    const std::int32_t node = CurrentAltNode();
    const TAltGroupRow* row = logic_.Row(node);
    if ((usedLast_ == TUsedLast::AltTree || altTree_->hasFocus()) && row && row->isBaseGroup) {
        const std::int32_t parent = row->parentCode;
        Show(logic_.DetachBaseGroup(-node));
        FillAltTree(parent);
    } else if (usedLast_ == TUsedLast::AltWares) {
        Show(logic_.DetachWare(CurrentWareOf(altWares_), node));
        FillAltTree(node);
    }
}

void TAltGroupsForm::FindGroup()
{
    const std::int32_t base = CurrentBaseGroup();
    if (usedLast_ == TUsedLast::BaseTree && logic_.BaseGroupMap().count(base)) {
        SelectAltNode(-base);
        return;
    }
    if (const TAltGroupRow* row = logic_.Row(CurrentAltNode()); row && row->isBaseGroup)
        SelectBaseGroup(-row->code);
}

void ShowAltGroupsForm(TAltGroupsContext context, QWidget* parent)
{
    TAltGroupsForm form(std::move(context), TDictDialogs::Boxes(parent), parent);
    form.exec();
}

}  // namespace warehouse
