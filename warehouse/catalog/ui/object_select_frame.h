// TObjectSelectFrm, the object selection frame: a check-box tree of
// groups and objects over TObjectSelectTree (object_select_tree.h), with
// "Ok" and "Отменить" for the dialog that hosts it. The tree decides the
// states and the loading; this widget mirrors its nodes, passes the
// operator's ticks and expansions to it and shows the images.
#pragma once

#include <QWidget>
#include <unordered_map>

#include "warehouse/catalog/object_select_tree.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace warehouse {

class TObjectSelectFrm : public QWidget {
    Q_OBJECT
public:
    explicit TObjectSelectFrm(QWidget* parent = nullptr);
    ~TObjectSelectFrm() override;

    TObjectSelectTree& Tree() { return tree_; }
    QTreeWidget* View() const { return view_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    QTreeWidgetItem* Item(const TObjectNode& node) const;

signals:
    // After the tree handed back its ticked nodes.
    void accepted();
    void cancelled();

private:
    void Added(TObjectNode& node);
    void Changed(TObjectNode& node);

    TObjectSelectTree tree_;
    QTreeWidget* view_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::unordered_map<const TObjectNode*, QTreeWidgetItem*> items_;
    std::unordered_map<const QTreeWidgetItem*, TObjectNode*> nodes_;
    bool mirroring_ = false;
};

}  // namespace warehouse
