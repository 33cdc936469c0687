/*
 * Turns flat records linked by parent id into nested nodes, and offers a count and the next free
 * id over such nodes. The builder first indexes records by id, then links children to parents,
 * then copies what can be reached from the root into the result. Records that cannot be reached
 * from there are left out.
 */
#include "platform/ui/db_tree_build.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace ui {

namespace {

// Points into the caller's records, which must outlive the builder.
struct Entry {
    const TTreeRecord* record = nullptr;
    std::vector<const Entry*> children;
};

class Builder {
public:
    Builder(const std::vector<TTreeRecord>& records, const TTreeBuildOptions& options) : options_(options)
    {
        for (const TTreeRecord& r : records) {
            auto [it, added] = entries_.try_emplace(r.id);
            // The first record with an id wins; later duplicates are ignored.
            if (!added)
                continue;
            it->second.record = &r;
            if (r.id == options.rootId)
                root_ = &it->second;
            else if (r.parentId == options.rootId)
                topLevel_.push_back(&it->second);
        }
        // A second pass, because a parent may come after its child in the records. Children are
        // gathered in ascending id order, while topLevel_ keeps the record order.
        for (auto& [id, entry] : entries_) {
            auto parent = entries_.find(entry.record->parentId);
            // A record naming itself as parent is not linked, so it is not its own child.
            if (parent != entries_.end() && &parent->second != &entry)
                parent->second.children.push_back(&entry);
        }
    }

    std::vector<TTreeNodeSpec> Build()
    {
        std::vector<TTreeNodeSpec> top;
        if (root_) {
            if (options_.includeRoot) {
                top.push_back(Node(*root_));
            } else {
                // Marks the hidden root as used, so a descendant that the root names as its parent
                // cannot bring it back into the tree.
                seen_.insert(root_);
                for (const Entry* child : root_->children)
                    if (seen_.insert(child).second)
                        top.push_back(Node(*child));
            }
        } else {
            for (const Entry* e : topLevel_)
                if (seen_.insert(e).second)
                    top.push_back(Node(*e));
        }
        if (options_.sortByText)
            Sort(top);
        return top;
    }

private:
    // The entry is already marked seen by the caller (or is the root).
    TTreeNodeSpec Node(const Entry& e)
    {
        seen_.insert(&e);
        TTreeNodeSpec node{e.record->id, e.record->text, {}};
        // The seen set ends loops: if root 1 names 2 as parent and 2 names 1, then 2 appears under
        // 1 and the descent stops there.
        for (const Entry* child : e.children)
            if (seen_.insert(child).second)
                node.children.push_back(Node(*child));
        return node;
    }

    static void Sort(std::vector<TTreeNodeSpec>& nodes)
    {
        // Stable, so nodes with equal texts keep the order they were built in.
        std::stable_sort(nodes.begin(), nodes.end(),
                         [](const TTreeNodeSpec& a, const TTreeNodeSpec& b) { return a.text < b.text; });
        for (TTreeNodeSpec& n : nodes)
            Sort(n.children);
    }

    const TTreeBuildOptions& options_;
    // A map keeps its elements in place as it grows, so the Entry pointers taken during filling
    // stay valid.
    std::map<std::int64_t, Entry> entries_;
    const Entry* root_ = nullptr;
    std::vector<const Entry*> topLevel_;
    std::unordered_set<const Entry*> seen_;
};

void MaxId(const std::vector<TTreeNodeSpec>& nodes, bool& any, std::int64_t& max)
{
    for (const TTreeNodeSpec& n : nodes) {
        // The first id is taken as it is, not compared with the initial 0, so negative ids work:
        // -5 and -9 give -5, and NextTreeId returns -4.
        max = any ? std::max(max, n.id) : n.id;
        any = true;
        MaxId(n.children, any, max);
    }
}

}  // namespace

std::vector<TTreeNodeSpec> BuildTree(const std::vector<TTreeRecord>& records, const TTreeBuildOptions& options)
{
    return Builder(records, options).Build();
}

std::int64_t NextTreeId(const std::vector<TTreeNodeSpec>& nodes)
{
    bool any = false;
    std::int64_t max = 0;
    MaxId(nodes, any, max);
    // An empty tree starts at 1.
    return any ? max + 1 : 1;
}

std::size_t CountTreeNodes(const std::vector<TTreeNodeSpec>& nodes)
{
    std::size_t n = 0;
    // Each node counts itself plus its whole subtree; an empty list ends the recursion with 0.
    for (const TTreeNodeSpec& node : nodes)
        n += 1 + CountTreeNodes(node.children);
    return n;
}

}  // namespace ui
