// What the catalogue's small choosing windows decide without their
// widgets: the group selector's results, the ware multi-selector's list,
// filter, texts and result, the product selector's loading of the object
// tree and its additions to a bundle's components, and the text of the
// ware information window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "warehouse/catalog/object_select_tree.h"
#include "warehouse/catalog/ware_cat_data.h"
#include "warehouse/shell/plugin_manager.h"

namespace data {
class TWarehouseDbm;
}

namespace warehouse {

// ---- group selector ----

inline constexpr const char* kGroupSelectorCaption = "Изменение группы товара";

// SelectGroupCode: the chosen group; -1 when cancelled or when the start
// group itself was chosen.
std::int32_t SelectedGroupCode(bool ok, std::int32_t startCode, std::int32_t chosenCode);
// SelectGroupCodes: the selected groups in selection order; empty when cancelled.
std::vector<std::int32_t> SelectedGroupCodes(bool ok, const std::vector<std::int32_t>& selected);
// The window's caption: the caller's, else the window's own.
std::string GroupSelectorCaption(const std::string& callerCaption);
// The groups ordered so that every parent comes before its children (the
// root group 0, its own parent, first), siblings by name; a group whose
// parent is missing or that lies on a loop of parents comes last, under
// the root.
std::vector<TWareGroupRow> ParentsFirst(const std::vector<TWareGroupRow>& groups);

// ---- ware multi-selector ----

struct TWareSelectRow {
    std::int32_t code = 0;
    std::string name;
    std::int32_t units = 0;
    std::int32_t groupCode = 0;
    bool isService = false;
    std::string unitsName;
    std::string isServiceName;  // "товар", "услуга", "комплект"
    bool isSelected = false;
};

struct TWaresSelectTexts {
    std::string title;    // over the list
    std::string caption;  // of the window
};

class TWaresSelectLogic {
public:
    explicit TWaresSelectLogic(data::TWarehouseDbm& dbm);

    // Reads the group's wares by name (nothing for group -1) and ticks the
    // pre-selected one; the current row is the pre-selected one (-1: none).
    void Load(std::int32_t groupCode, std::int32_t selectedCode, bool showWares, bool showServices);
    // The rows the filter lets through, in the list's order.
    std::vector<TWareSelectRow*> VisibleRows();
    int CurrentRow() const { return currentRow_; }
    TWaresSelectTexts Texts() const;
    // The group's path as the group label shows it (empty for group -1).
    std::string GroupLabel() const;

    // A click on a cell of a visible row: was it the check column?
    void CellClicked(bool checkColumn) { checkColumnClicked_ = checkColumn; }
    // A double click on a visible row: true when it switched the row's
    // check, false when the ware's card is to be opened instead.
    bool DoubleClicked(int visibleRow);
    void SelectAll(bool selected);
    // The checked visible rows' codes in the list's order.
    std::vector<std::int32_t> CheckedCodes();

private:
    bool Visible(const TWareSelectRow& row) const;

    data::TWarehouseDbm& dbm_;
    std::vector<TWareSelectRow> rows_;
    std::int32_t groupCode_ = -1;
    bool showWares_ = true;
    bool showServices_ = true;
    bool checkColumnClicked_ = false;
    int currentRow_ = -1;
};

// ---- product selector ----

struct TComponent {
    std::int32_t code = 0;
    std::string name;
};

// The product selector over the object tree: the groups and wares offered
// as a bundle's components, and the components added on "Ok".
class TProductSelectLogic {
public:
    inline static constexpr const char* kRootCaption = "Все товары";
    inline static constexpr int kObjectImage = 21;

    // The tree is the frame's; components is the card's table.
    TProductSelectLogic(data::TWarehouseDbm& dbm, TObjectSelectTree& tree, std::vector<TComponent>& components,
                        std::int32_t editedWareCode);

    // On showing: the root, every group but 0 under its parent, the wares
    // of group 0 under the root.
    void LoadProduce();
    // The wares of a group, the edited ware left out.
    void LoadGroup(std::int32_t groupCode);
    bool CheckObjectSelect(std::int32_t code, std::string& suffix) const;
    void AddProduct(std::int32_t code, const std::string& name);
    void AddGroup(std::int32_t groupCode);

private:
    std::vector<TComponent> GroupWares(std::int32_t groupCode) const;

    data::TWarehouseDbm& dbm_;
    TObjectSelectTree& tree_;
    std::vector<TComponent>& components_;
    std::int32_t editedWareCode_;
};

// ---- ware information ----

// The plug-ins' record of a ware (warehouse/shell/plugin_manager.h) is the
// one the window shows: a second struct of the same name here broke every
// unit that saw both.
inline constexpr const char* kWareInfoCaption = "Загруженная информация о товаре";
// The memo's lines.
std::vector<std::string> WareInfoLines(const TWareInfo& info);

}  // namespace warehouse
