/*
 * Holds the checked tree: root_ owns the nodes through each node's children, while groups_ and
 * current_ are plain pointers into it and are dropped together with it. Nodes come in through
 * Attach, which links, indexes and announces them. Ticks then run down a branch in SetBranch and
 * up to the root in CheckParentState. Expanded fills groups on demand by pointing current_ at each
 * one while the owner's callback adds members, and Ok walks the finished tree to report it.
 * SetRoot has to come first, since both ways of adding a node need a parent.
 */
#include "warehouse/catalog/object_select_tree.h"

namespace warehouse {

void TObjectSelectTree::Clear()
{
    root_.reset();
    groups_.clear();
    current_ = nullptr;
    // Runs last, when the nodes are already destroyed and Root() is nullptr: a listener may drop
    // its node pointers here but not follow them.
    if (Cleared)
        Cleared();
}

TObjectNode& TObjectSelectTree::SetRoot(const std::string& caption)
{
    Clear();
    root_ = std::make_unique<TObjectNode>();
    root_->name = caption;
    root_->code = 0;
    root_->isObject = false;
    // Counted as loaded so that in lazy mode Ok does not hand code 0 to OnGroupChecked when the
    // root is ticked.
    root_->loaded = true;
    groups_[0] = root_.get();
    current_ = root_.get();
    if (NodeAdded)
        NodeAdded(*root_);
    return *root_;
}

TObjectNode* TObjectSelectTree::GroupNode(std::int32_t code) const
{
    const auto it = groups_.find(code);
    return it == groups_.end() ? nullptr : it->second;
}

TObjectNode& TObjectSelectTree::Attach(TObjectNode& parent, std::unique_ptr<TObjectNode> node)
{
    node->parent = &parent;
    // Taken before the move; the node itself stays at the same address, even when the children
    // vector grows.
    TObjectNode& added = *node;
    parent.children.push_back(std::move(node));
    // Objects are not indexed, so an object may share its code with a group. A second group under
    // the same code takes over the entry, and later members go to it.
    if (!added.isObject)
        groups_[added.code] = &added;
    if (NodeAdded)
        NodeAdded(added);
    return added;
}

bool TObjectSelectTree::AddTreeNode(std::int32_t code, std::int32_t parentCode, bool isObject, const std::string& name)
{
    TObjectNode* parent = GroupNode(parentCode);
    if (!parent)
        return false;
    auto node = std::make_unique<TObjectNode>();
    node->code = code;
    node->isObject = isObject;
    node->name = name;
    // Lazy nodes do not ask IsObjectChecked. No climb is needed either: the child matches a ticked
    // or unticked parent, and an unticked child leaves a mixed parent mixed.
    if (lazy_) {
        node->loaded = false;
        node->state = parent->state == TCheckState::Checked ? TCheckState::Checked : TCheckState::Unchecked;
        Attach(*parent, std::move(node));
        return true;
    }
    if (isObject && IsObjectChecked) {
        std::string suffix;
        if (IsObjectChecked(code, suffix))
            node->state = TCheckState::Checked;
        node->suffix = suffix;
    }
    Attach(*parent, std::move(node));
    // Recomputed after each addition, so states may pass through mixed while the tree is filled: a
    // root with one ticked object turns mixed when an empty group is added, and ticked again once
    // that group gets a ticked member.
    CheckParentState(parent);
    return true;
}

TObjectNode& TObjectSelectTree::AddObject(std::int32_t code, const std::string& name)
{
    TObjectNode* parent = current_ ? current_ : root_.get();
    auto node = std::make_unique<TObjectNode>();
    node->code = code;
    node->isObject = true;
    node->name = name;
    // A member loaded into a ticked group keeps the group's tick: the
    // operator chose the whole group, and a group once loaded is no longer
    // reported as a group.
    if (parent->state == TCheckState::Checked)
        node->state = TCheckState::Checked;
    TObjectNode& added = Attach(*parent, std::move(node));
    CheckParentState(parent);
    return added;
}

void TObjectSelectTree::SetBranch(TObjectNode& node, TCheckState state)
{
    // Only a real change is announced, but the walk goes on below a node that already has the
    // state.
    if (node.state != state) {
        node.state = state;
        if (NodeChanged)
            NodeChanged(node);
    }
    for (auto& child : node.children)
        SetBranch(*child, state);
}

void TObjectSelectTree::CheckParentState(TObjectNode* node)
{
    for (; node; node = node->parent) {
        if (node->children.empty())
            return;
        bool ticked = false, unticked = false, mixed = false;
        for (const auto& child : node->children) {
            ticked = ticked || child->state == TCheckState::Checked;
            unticked = unticked || child->state == TCheckState::Unchecked;
            mixed = mixed || child->state == TCheckState::Mixed;
        }
        const TCheckState state = mixed || (ticked && unticked) ? TCheckState::Mixed
                                  : ticked                      ? TCheckState::Checked
                                                                : TCheckState::Unchecked;
        // An unchanged node gives its parent nothing new to compute, so the climb can end here.
        if (state == node->state)
            return;
        node->state = state;
        if (NodeChanged)
            NodeChanged(*node);
    }
}

void TObjectSelectTree::SetChecked(TObjectNode& node, bool checked)
{
    SetBranch(node, checked ? TCheckState::Checked : TCheckState::Unchecked);
    CheckParentState(node.parent);
}

void TObjectSelectTree::Expanded(TObjectNode& node)
{
    node.expanded = true;
    if (NodeChanged)
        NodeChanged(node);
    if (!lazy_)
        return;
    // Loading may add nodes to node.children's groups, never to node itself.
    std::vector<TObjectNode*> pending;
    for (auto& child : node.children)
        if (!child->isObject && !child->loaded)
            pending.push_back(child.get());
    TObjectNode* const saved = current_;
    for (TObjectNode* group : pending) {
        current_ = group;
        if (OnLoadGroup)
            OnLoadGroup(group->code);
        // Set even when the load brought nothing, so the group is not asked for again.
        group->loaded = true;
    }
    current_ = saved;
}

void TObjectSelectTree::Collapsed(TObjectNode& node)
{
    node.expanded = false;
    if (NodeChanged)
        NodeChanged(node);
}

int TObjectSelectTree::ImageIndex(const TObjectNode& node) const
{
    if (node.isObject)
        return objectImage_;
    return node.expanded ? kGroupImageExpanded : kGroupImageCollapsed;
}

void TObjectSelectTree::ForEach(const std::function<void(TObjectNode&)>& visit) const
{
    if (!root_)
        return;
    std::vector<TObjectNode*> stack{root_.get()};
    while (!stack.empty()) {
        TObjectNode* node = stack.back();
        stack.pop_back();
        visit(*node);
        // Pushed in reverse so that the first child is popped first: a root with A (holding a) and
        // B is visited as root, A, a, B.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

void TObjectSelectTree::Ok()
{
    if (OnBeforeUnload)
        OnBeforeUnload();
    ForEach([this](TObjectNode& node) {
        // A mixed group is passed over, but its ticked members still get their own visit.
        if (node.state != TCheckState::Checked)
            return;
        if (node.isObject) {
            if (OnObjectChecked)
                OnObjectChecked(node.code, node.name);
        } else if (lazy_ && !node.loaded && OnGroupChecked) {
            OnGroupChecked(node.code);
        }
    });
}

}  // namespace warehouse
