/*
 * Holds the decisions behind the group, ware and product selectors and the ware information text.
 * TWaresSelectLogic loads one group's rows, and its clicks, ticks and results then work on the
 * visible part of them. TProductSelectLogic fills a tree through callbacks that it installs in its
 * constructor, and puts the chosen wares into the component list. ParentsFirst orders the groups
 * so that the tree can be built in one pass.
 */
#include "warehouse/catalog/ware_selectors.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/modules/warehouse_dbm.h"
#include "warehouse/catalog/catalog_values_p.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {
namespace {

using rtl::Variant;
using namespace catalog_values;

}  // namespace

// ---- group selector ----

std::int32_t SelectedGroupCode(bool ok, std::int32_t startCode, std::int32_t chosenCode)
{
    // Cancelling and confirming the starting group both give -1, so the caller sees only a real
    // change of group.
    return !ok || chosenCode == startCode ? -1 : chosenCode;
}

std::vector<std::int32_t> SelectedGroupCodes(bool ok, const std::vector<std::int32_t>& selected)
{
    // An empty result means either cancelled or nothing selected; callers cannot tell the two
    // apart.
    return ok ? selected : std::vector<std::int32_t>{};
}

std::string GroupSelectorCaption(const std::string& callerCaption)
{
    return callerCaption.empty() ? kGroupSelectorCaption : callerCaption;
}

std::vector<TWareGroupRow> ParentsFirst(const std::vector<TWareGroupRow>& groups)
{
    // The maps and lists below keep pointers into this copy, so it must not be resized or
    // reordered once it is sorted.
    std::vector<TWareGroupRow> sorted = groups;
    std::stable_sort(sorted.begin(), sorted.end(), [](const TWareGroupRow& a, const TWareGroupRow& b) {
        return rtl::text::CompareText(a.name, b.name) < 0;
    });
    std::map<std::int32_t, std::vector<const TWareGroupRow*>> children;
    std::set<std::int32_t> known;
    for (const TWareGroupRow& g : sorted)
        known.insert(g.code);
    std::vector<const TWareGroupRow*> roots;
    for (const TWareGroupRow& g : sorted) {
        // A group that is its own parent is a root. Listing it among its own children would add
        // nothing to the walk.
        if (g.code == g.parentCode)
            roots.push_back(&g);
        else
            children[g.parentCode].push_back(&g);
    }
    // The root group 0 before other groups that are their own parent.
    std::stable_partition(roots.begin(), roots.end(), [](const TWareGroupRow* g) { return g->code == 0; });
    std::vector<TWareGroupRow> out;
    std::set<std::int32_t> placed;
    // Filled in reverse so that the first root is popped first. With roots A and B and a child A1
    // of A, the output is A, A1, B: each branch is finished before the next one starts.
    std::vector<const TWareGroupRow*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const TWareGroupRow* g = stack.back();
        stack.pop_back();
        // A code that occurs twice is placed once, and its children are not pushed again.
        if (!placed.insert(g->code).second)
            continue;
        out.push_back(*g);
        const auto it = children.find(g->code);
        if (it != children.end())
            for (auto c = it->second.rbegin(); c != it->second.rend(); ++c)
                stack.push_back(*c);
    }
    // What no walk from a root reached: a missing parent or a loop of
    // parents. Such groups go under the root so that none is lost.
    for (const TWareGroupRow& g : sorted)
        if (!placed.count(g.code)) {
            // Each unreached group goes directly under 0, its own descendants too: if 5 has the
            // missing parent 9 and 6 has the parent 5, both end up with parent 0.
            TWareGroupRow orphan = g;
            orphan.parentCode = 0;
            out.push_back(orphan);
            placed.insert(g.code);
        }
    return out;
}

// ---- ware multi-selector ----

TWaresSelectLogic::TWaresSelectLogic(data::TWarehouseDbm& dbm) : dbm_(dbm) {}

void TWaresSelectLogic::Load(std::int32_t groupCode, std::int32_t selectedCode, bool showWares, bool showServices)
{
    // Everything from the previous group is dropped first, ticks included, so pointers obtained
    // from VisibleRows() are invalid after this call.
    rows_.clear();
    currentRow_ = -1;
    groupCode_ = groupCode;
    showWares_ = showWares;
    showServices_ = showServices;
    // -1 stands for no group: the list stays empty and no query runs.
    if (groupCode == -1)
        return;
    dbm_.WithReadTransaction([&] {
        // The left join keeps wares whose unit is not in the dictionary. The subquery counts the
        // ware's bundle rows, which tells a bundle from a plain service.
        const db::TDeskRows wares = dbm_.SelectRowsFb(
            "SELECT w.Code, w.Name, w.Price, w.Units, w.IsService, u.Name, "
            "(SELECT COUNT(*) FROM Wares_Bundling b WHERE b.Service_Code = w.Code) "
            "FROM Wares w LEFT JOIN UnitDict u ON u.Code = w.Units WHERE w.GroupCode = ? ORDER BY w.Name",
            {Variant(groupCode)});
        for (const auto& r : wares.Rows) {
            TWareSelectRow row;
            row.code = Int(r[0]);
            row.name = Text(r[1]);
            row.units = Int(r[3]);
            row.groupCode = groupCode;
            row.isService = Int(r[4]) == 1;
            row.unitsName = Text(r[5]);
            // A ware that is not a service is "товар" whatever its bundle count; a service with
            // two bundle rows is "комплект", and with none "услуга".
            row.isServiceName = !row.isService ? "товар" : Int(r[6]) > 0 ? "комплект" : "услуга";
            row.isSelected = row.code == selectedCode;
            rows_.push_back(std::move(row));
        }
    });
    // currentRow_ indexes the visible rows, not rows_. It stays -1 when the selected ware is
    // hidden by the flags or is not in the group.
    const std::vector<TWareSelectRow*> visible = VisibleRows();
    for (std::size_t i = 0; i < visible.size(); ++i)
        if (visible[i]->code == selectedCode)
            currentRow_ = static_cast<int>(i);
}

bool TWaresSelectLogic::Visible(const TWareSelectRow& row) const
{
    // Only one flag set alone filters the rows; both set or both clear show everything.
    if (showWares_ && !showServices_)
        return !row.isService;
    if (showServices_ && !showWares_)
        return row.isService;
    return true;
}

std::vector<TWareSelectRow*> TWaresSelectLogic::VisibleRows()
{
    // The pointers lead into rows_, so changing a tick through them changes the stored row.
    std::vector<TWareSelectRow*> out;
    for (TWareSelectRow& row : rows_)
        if (Visible(row))
            out.push_back(&row);
    return out;
}

TWaresSelectTexts TWaresSelectLogic::Texts() const
{
    // Tests the flags in the same way as Visible(), so the captions agree with the rows shown;
    // change the two together.
    if (showWares_ && !showServices_)
        return {"Товары группы", "Выбор товаров"};
    if (showServices_ && !showWares_)
        return {"Услуги группы", "Выбор услуг"};
    return {"Товары и услуги группы:", "Выбор товаров и услуг"};
}

std::string TWaresSelectLogic::GroupLabel() const
{
    if (groupCode_ == -1)
        return {};
    // The path is queried on each call, and a group that the procedure does not return gives an
    // empty label.
    const db::TDeskRows rows = dbm_.SelectRowsFb(
        "SELECT GroupPath FROM GET_WARES_BRANCH_REMS(0, 0, 1) WHERE GroupCode = ?", {Variant(groupCode_)}, 1);
    return rows.Rows.empty() ? std::string() : Text(rows.Rows[0][0]);
}

bool TWaresSelectLogic::DoubleClicked(int visibleRow)
{
    std::vector<TWareSelectRow*> visible = VisibleRows();
    // visibleRow counts visible rows only, so it is checked against that list and not against
    // rows_.
    if (visibleRow < 0 || visibleRow >= static_cast<int>(visible.size()))
        return false;
    // A double click outside the tick column changes nothing; true is returned only when a tick
    // was flipped.
    if (!checkColumnClicked_)
        return false;
    visible[static_cast<std::size_t>(visibleRow)]->isSelected = !visible[static_cast<std::size_t>(visibleRow)]->isSelected;
    return true;
}

void TWaresSelectLogic::SelectAll(bool selected)
{
    // Hidden rows keep the tick they had.
    for (TWareSelectRow* row : VisibleRows())
        row->isSelected = selected;
}

std::vector<std::int32_t> TWaresSelectLogic::CheckedCodes()
{
    std::vector<std::int32_t> codes;
    // A ticked but hidden row is left out: a service passed to Load as selectedCode while only
    // wares are shown is ticked, yet it is not returned.
    for (TWareSelectRow* row : VisibleRows())
        if (row->isSelected)
            codes.push_back(row->code);
    return codes;
}

// ---- product selector ----

TProductSelectLogic::TProductSelectLogic(data::TWarehouseDbm& dbm, TObjectSelectTree& tree,
                                         std::vector<TComponent>& components, std::int32_t editedWareCode)
    : dbm_(dbm), tree_(tree), components_(components), editedWareCode_(editedWareCode)
{
    // Groups are filled when the tree asks for them through OnLoadGroup. The callbacks capture
    // this, so the object must stay alive at the same address for as long as the tree may call
    // them.
    tree_.SetLazyMode(true);
    tree_.OnLoadGroup = [this](std::int32_t code) { LoadGroup(code); };
    tree_.IsObjectChecked = [this](std::int32_t code, std::string& suffix) { return CheckObjectSelect(code, suffix); };
    tree_.OnObjectChecked = [this](std::int32_t code, const std::string& name) { AddProduct(code, name); };
    tree_.OnGroupChecked = [this](std::int32_t code) { AddGroup(code); };
    // Choices are stored as they are made, so nothing has to be collected before unloading.
    tree_.OnBeforeUnload = [] {};
}

std::vector<TComponent> TProductSelectLogic::GroupWares(std::int32_t groupCode) const
{
    // Leaves out the edited ware, so the tree never offers a ware as a component of itself. Only
    // wares directly in the group are returned, not those of its subgroups.
    const db::TDeskRows rows =
        dbm_.SelectRowsFb("SELECT Code, Name FROM Wares WHERE GroupCode = ? AND Code <> ? ORDER BY Name",
                          {Variant(groupCode), Variant(editedWareCode_)});
    std::vector<TComponent> wares;
    for (const auto& r : rows.Rows)
        wares.push_back({Int(r[0]), Text(r[1])});
    return wares;
}

void TProductSelectLogic::LoadProduce()
{
    tree_.SetRoot(kRootCaption);
    tree_.SetObjImageIndex(kObjectImage);
    const db::TDeskRows rows = dbm_.SelectRowsFb("SELECT GroupCode, GroupName, ParentGroupCode FROM WareGroups", {});
    std::vector<TWareGroupRow> groups;
    // A group without a parent code becomes its own parent, which ParentsFirst treats as a root.
    for (const auto& r : rows.Rows)
        groups.push_back({Int(r[0]), Text(r[1]), Absent(r[2]) ? Int(r[0]) : Int(r[2])});
    // The order matters: a group's parent node is added before the group that hangs under it.
    for (const TWareGroupRow& g : ParentsFirst(groups)) {
        // Group 0 is already represented by the node made in SetRoot.
        if (g.code == 0)
            continue;
        // A top group is its own parent: it hangs under the root.
        tree_.AddTreeNode(g.code, g.parentCode == g.code ? 0 : g.parentCode, false, g.name);
    }
    // The root's own wares are loaded at once; those of other groups wait for LoadGroup.
    for (const TComponent& w : GroupWares(0))
        tree_.AddObject(w.code, w.name);
}

void TProductSelectLogic::LoadGroup(std::int32_t groupCode)
{
    for (const TComponent& w : GroupWares(groupCode))
        tree_.AddObject(w.code, w.name);
}

bool TProductSelectLogic::CheckObjectSelect(std::int32_t code, std::string&) const
{
    // Compares codes only and leaves the suffix as the caller passed it.
    return std::any_of(components_.begin(), components_.end(), [code](const TComponent& c) { return c.code == code; });
}

void TProductSelectLogic::AddProduct(std::int32_t code, const std::string& name)
{
    std::string suffix;
    // Choosing a ware that is already a component changes nothing, so its first entry and name
    // stay.
    if (!CheckObjectSelect(code, suffix))
        components_.push_back({code, name});
}

void TProductSelectLogic::AddGroup(std::int32_t groupCode)
{
    // Reads the group from the database, not from the tree, so it also works for a group that has
    // not been expanded.
    for (const TComponent& w : GroupWares(groupCode))
        components_.push_back(w);
}

// ---- ware information ----

std::vector<std::string> WareInfoLines(const TWareInfo& info)
{
    std::vector<std::string> lines;
    // An empty section still prints its heading, and a blank line follows each section but the
    // last. With no data at all the result is seven lines: four headings and three blanks.
    auto section = [&lines](const char* heading, const std::vector<std::string>& items, bool last) {
        lines.emplace_back(heading);
        lines.insert(lines.end(), items.begin(), items.end());
        if (!last)
            lines.emplace_back();
    };
    section("ВАРИАНТЫ НАИМЕНОВАНИЯ ТОВАРА:", info.names, false);
    section("ВАРИАНТЫ ОПИСАНИЯ ТОВАРА:", info.descriptions, false);
    section("СТРАНА ПРОИЗВОДСТВА:", info.countries, false);
    section("ПРОИЗВОДИТЕЛЬ:", info.producers, true);
    return lines;
}

}  // namespace warehouse
