/*
 * Keeps a QTreeWidget and a TObjectSelectTree in step, in both directions. The tree's callbacks
 * create, repaint and clear the widget's items; the widget's signals carry ticks and expansions
 * back to the tree. items_ and nodes_ are inverse maps between the two sides and must change
 * together. mirroring_ is up while the frame itself edits the items, so that its own edits are not
 * taken for the operator's.
 */
#include "warehouse/catalog/ui/object_select_frame.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace warehouse {
namespace {

Qt::CheckState QtState(TCheckState s)
{
    return s == TCheckState::Checked ? Qt::Checked : s == TCheckState::Mixed ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

TObjectSelectFrm::TObjectSelectFrm(QWidget* parent) : QWidget(parent)
{
    setObjectName("ObjectSelectFrm");
    view_ = new QTreeWidget(this);
    view_->setObjectName("VST");
    view_->setHeaderHidden(true);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ok_ = new QPushButton("Ok", this);
    cancel_ = new QPushButton("Отменить", this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(view_, 1);
    box->addLayout(buttons);

    tree_.NodeAdded = [this](TObjectNode& n) { Added(n); };
    tree_.NodeChanged = [this](TObjectNode& n) { Changed(n); };
    // Clearing the view destroys its items, so both maps must be emptied in the same step or they
    // would keep pointers to freed items.
    tree_.Cleared = [this] {
        mirroring_ = true;
        view_->clear();
        items_.clear();
        nodes_.clear();
        mirroring_ = false;
    };
    connect(view_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (mirroring_)
            return;
        const auto it = nodes_.find(item);
        if (it == nodes_.end())
            return;
        TObjectNode& node = *it->second;
        // A click ticks an unticked or mixed node and unticks a ticked one.
        if (item->checkState(0) != QtState(node.state))
            tree_.SetChecked(node, item->checkState(0) == Qt::Checked);
        // Draw the box again from node.state, so that it shows what the tree settled on even where
        // that differs from the click.
        Changed(node);
    });
    connect(view_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (const auto it = nodes_.find(item); it != nodes_.end() && !mirroring_)
            tree_.Expanded(*it->second);
    });
    connect(view_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (const auto it = nodes_.find(item); it != nodes_.end() && !mirroring_)
            tree_.Collapsed(*it->second);
    });
    connect(ok_, &QPushButton::clicked, this, [this] {
        tree_.Ok();
        emit accepted();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { emit cancelled(); });
}

TObjectSelectFrm::~TObjectSelectFrm()
{
    // tree_ is declared before the maps and so is destroyed after them. Dropping the callbacks
    // here keeps a late notification from reaching maps and items that are already gone.
    tree_.NodeAdded = nullptr;
    tree_.NodeChanged = nullptr;
    tree_.Cleared = nullptr;
}

QTreeWidgetItem* TObjectSelectFrm::Item(const TObjectNode& node) const
{
    const auto it = items_.find(&node);
    return it == items_.end() ? nullptr : it->second;
}

void TObjectSelectFrm::Added(TObjectNode& node)
{
    mirroring_ = true;
    // A child's item hangs under its parent's item, so the tree has to announce a parent before
    // its children.
    QTreeWidgetItem* item = node.parent ? new QTreeWidgetItem(Item(*node.parent)) : new QTreeWidgetItem(view_);
    item->setText(0, QString::fromStdString(node.Caption()));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, QtState(node.state));
    // A group whose members come later still shows its expander.
    if (!node.isObject)
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    items_[&node] = item;
    nodes_[item] = &node;
    mirroring_ = false;
    // Changed finds the item through items_, so it can set the icon and image index only after the
    // maps are filled.
    Changed(node);
}

void TObjectSelectFrm::Changed(TObjectNode& node)
{
    QTreeWidgetItem* item = Item(node);
    if (!item)
        return;
    mirroring_ = true;
    item->setCheckState(0, QtState(node.state));
    item->setIcon(0, style()->standardIcon(node.isObject ? QStyle::SP_FileIcon
                                           : node.expanded ? QStyle::SP_DirOpenIcon
                                                           : QStyle::SP_DirClosedIcon));
    item->setData(0, Qt::UserRole, tree_.ImageIndex(node));
    // A loaded subgroup that turned out empty loses its expander; a top-level group keeps it even
    // when empty.
    if (!node.isObject && node.loaded && node.children.empty() && node.parent)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    mirroring_ = false;
}

}  // namespace warehouse
