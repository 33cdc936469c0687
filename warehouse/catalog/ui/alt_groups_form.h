// TAltGroupsForm ("Альтернативные группы товаров и услуг"): the tree of
// alternative groups with the wares of its current node on the left, the
// base group tree with the wares of its current group on the right, and
// the buttons between them. The decisions are TAltGroupsLogic's; this
// window keeps which control was used last, which decides what "attach"
// and "detach" take.
#pragma once

#include <QColor>

#include <array>
#include <cstdint>
#include <functional>

#include "warehouse/catalog/alt_groups_logic.h"
#include "warehouse/catalog/ui/dictionaries_forms.h"
#include "warehouse/shell/ui/basic_form.h"

class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace warehouse {

class TAltGroupsForm : public TBasicForm {
    Q_OBJECT
public:
    TAltGroupsForm(TAltGroupsContext context, TDictDialogs dialogs, QWidget* parent = nullptr);

    enum class TUsedLast { BaseTree, BaseWares, AltTree, AltWares };

    TAltGroupsLogic& Logic() { return logic_; }
    QTreeWidget* AltTree() const { return altTree_; }
    QTreeWidget* BaseTree() const { return baseTree_; }
    QTableWidget* AltWares() const { return altWares_; }
    QTableWidget* BaseWares() const { return baseWares_; }
    QPushButton* AddButton() const { return add_; }
    QPushButton* DeleteButton() const { return delete_; }
    QPushButton* RenameButton() const { return rename_; }
    QPushButton* AttachButton() const { return attach_; }
    QPushButton* DetachButton() const { return detach_; }
    QPushButton* FindButton() const { return find_; }

    // The legend's colours, one button each ("Цвета групп товаров"): a
    // colour chosen in the colour dialog paints its groups at once; it
    // lasts as long as the window.
    enum TLegend { lgAltGroup, lgBaseInAltGroup, lgBaseGroup, lgLinkedBaseGroup, lgCount };
    QPushButton* ColourButton(TLegend legend) const { return colourButtons_[legend]; }
    const QColor& Colour(TLegend legend) const { return colours_[legend]; }
    // The colour dialog, started on the current colour; an invalid colour
    // is a cancel (tests replace it).
    std::function<QColor(const QColor& current)> PickColour;

    // The current node of the alternative tree (0 when none) and of the base tree.
    std::int32_t CurrentAltNode() const;
    std::int32_t CurrentBaseGroup() const;
    void SelectAltNode(std::int32_t code);
    void SelectBaseGroup(std::int32_t code);
    void MarkUsed(TUsedLast control) { usedLast_ = control; }

    void AddGroup();
    void RenameGroup();
    void DeleteGroup();
    void AttachGroup();
    void DetachGroup();
    void FindGroup();

private:
    void FillAltTree(std::int32_t select);
    void FillBaseTree();
    void AltNodeChanged();
    void BaseGroupChanged();
    void Show(const TAltGroupsResult& r);
    void ItemEdited(QTreeWidgetItem* item);
    void ChooseColour(TLegend legend);
    void PaintLegend(TLegend legend);
    void PaintTrees();

    TAltGroupsLogic logic_;
    TDictDialogs dialogs_;
    QTreeWidget* altTree_ = nullptr;
    QTreeWidget* baseTree_ = nullptr;
    QTableWidget* altWares_ = nullptr;
    QTableWidget* baseWares_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* attach_ = nullptr;
    QPushButton* detach_ = nullptr;
    QPushButton* find_ = nullptr;
    std::array<QPushButton*, lgCount> colourButtons_{};
    // Blue, red, black and lime at first.
    std::array<QColor, lgCount> colours_{QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 0, 0), QColor(0, 255, 0)};
    TUsedLast usedLast_ = TUsedLast::AltTree;
    std::int32_t newCode_ = -1;  // a group added and not posted yet
    int altOrder_ = 0;           // the ware grids' sort: column 1 or 2, negative descending
    int baseOrder_ = 0;
    bool filling_ = false;
};

// Opens the window modally.
void ShowAltGroupsForm(TAltGroupsContext context, QWidget* parent);

}  // namespace warehouse
