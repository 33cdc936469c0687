// The tree behind the object selection frame (TObjectSelectFrm): objects
// (trade objects, wares) under groups, every node with a tri-state check
// box, handed back to the frame's owner through callbacks when "Ok" is
// pressed. The frame's widget only mirrors this tree.
//
// Before changing this, know:
//  1. A group is registered under its code when it is added, so a group
//     must be added before its members; adding under a code with no group
//     node fails and adds nothing.
//  2. Parent state: mixed when any child is mixed or when ticked and
//     unticked children meet, ticked when every child is ticked, unticked
//     otherwise; a change climbs to the root. A group without children
//     keeps the state it was given.
//  3. Ticking or unticking a node gives its whole branch that state.
//  4. Lazy mode: expanding a node loads each of its child groups that is
//     not loaded yet (OnLoadGroup with the group as the current parent),
//     so the members of a group are there before it is opened. A member
//     loaded into a group the operator ticked starts ticked, so the tick
//     still stands for the whole group.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace warehouse {

enum class TCheckState { Unchecked, Checked, Mixed };

struct TObjectNode {
    std::string name;
    std::string suffix;  // shown after the name
    std::int32_t code = 0;
    bool isObject = false;
    bool loaded = false;
    bool expanded = false;
    TCheckState state = TCheckState::Unchecked;
    TObjectNode* parent = nullptr;
    std::vector<std::unique_ptr<TObjectNode>> children;

    // The text shown: the name, and the suffix after it when there is one.
    std::string Caption() const { return suffix.empty() ? name : name + " " + suffix; }
};

inline constexpr int kGroupImageCollapsed = 12;
inline constexpr int kGroupImageExpanded = 13;

class TObjectSelectTree {
public:
    // ---- the owner's callbacks ----
    // Whether an object starts ticked, and the suffix to show after it.
    std::function<bool(std::int32_t code, std::string& suffix)> IsObjectChecked;
    std::function<void(std::int32_t code, const std::string& name)> OnObjectChecked;
    std::function<void()> OnBeforeUnload;
    std::function<void(std::int32_t groupCode)> OnLoadGroup;
    std::function<void(std::int32_t groupCode)> OnGroupChecked;

    // ---- the widget's notifications ----
    std::function<void(TObjectNode&)> NodeAdded;
    std::function<void(TObjectNode&)> NodeChanged;  // its state or image
    std::function<void()> Cleared;

    // Removes every node and the map of groups.
    void Clear();
    // The root (code 0, a loaded group) under its caption, registered under
    // code 0 and made the current parent.
    TObjectNode& SetRoot(const std::string& caption);
    TObjectNode* Root() const { return root_.get(); }
    void SetObjImageIndex(int index) { objectImage_ = index; }
    int ObjImageIndex() const { return objectImage_; }
    void SetLazyMode(bool lazy) { lazy_ = lazy; }
    bool LazyMode() const { return lazy_; }

    // A node under the group of parentCode; false (nothing added) when no
    // such group was added.
    bool AddTreeNode(std::int32_t code, std::int32_t parentCode, bool isObject, const std::string& name);
    // An object under the current parent, unticked, without asking
    // IsObjectChecked (unless its group is ticked, see above).
    TObjectNode& AddObject(std::int32_t code, const std::string& name);
    // The group node of a code; nullptr when absent.
    TObjectNode* GroupNode(std::int32_t code) const;
    TObjectNode* CurrentParent() const { return current_; }

    // The operator ticks or unticks a node (a mixed node becomes ticked).
    void SetChecked(TObjectNode& node, bool checked);
    void Toggle(TObjectNode& node) { SetChecked(node, node.state != TCheckState::Checked); }
    // The node was expanded or collapsed (lazy loading on expanding).
    void Expanded(TObjectNode& node);
    void Collapsed(TObjectNode& node);
    int ImageIndex(const TObjectNode& node) const;

    // "Ok": OnBeforeUnload, then every node in tree order: ticked objects
    // to OnObjectChecked; in lazy mode ticked groups never loaded to
    // OnGroupChecked.
    void Ok();

    // Every node in tree order (the root first).
    void ForEach(const std::function<void(TObjectNode&)>& visit) const;

private:
    TObjectNode& Attach(TObjectNode& parent, std::unique_ptr<TObjectNode> node);
    void SetBranch(TObjectNode& node, TCheckState state);
    void CheckParentState(TObjectNode* node);

    std::unique_ptr<TObjectNode> root_;
    std::map<std::int32_t, TObjectNode*> groups_;
    TObjectNode* current_ = nullptr;
    int objectImage_ = 0;
    bool lazy_ = false;
};

}  // namespace warehouse
