// The tree a data-aware tree view shows, built from records that carry an
// id, a parent id and a text, without a window: TDBTreeView reads the
// records, this decides which node goes where.
//
// Rules, in the order the build applies them:
//  1. The record whose id is the root id is the root record; the records
//     whose parent id is the root id are the top-level records, in record
//     order. A second record with an id already seen is left out.
//  2. Every record, in id order, becomes a child of the record of its
//     parent id when that record exists and is not the record itself.
//     Records whose parent is absent and not the root id appear nowhere.
//  3. With a root record: it is the one top node when includeRoot, its
//     children follow under it (or at the top without includeRoot).
//     Without one: every top-level record is a top node.
//  4. Children follow depth first in the order they were attached. A record
//     met a second time on the way (the root record's parent being one of
//     its own descendants) is cut there: the walk never repeats a record.
//  5. With sortByText, every level is sorted by text (stable).
// Chains that never reach the root id (a cycle beside the root) are not
// shown: they hang from no shown record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

struct TTreeRecord {
    std::int64_t id = 0;
    std::int64_t parentId = 0;
    std::string text;
};

struct TTreeNodeSpec {
    std::int64_t id = 0;
    std::string text;
    std::vector<TTreeNodeSpec> children;
};

struct TTreeBuildOptions {
    std::int64_t rootId = 0;
    bool includeRoot = true;
    bool sortByText = false;
};

std::vector<TTreeNodeSpec> BuildTree(const std::vector<TTreeRecord>& records, const TTreeBuildOptions& options);

// The id a new record gets when the id field is not filled by the data set:
// 1 in an empty tree, else one more than the largest id shown.
std::int64_t NextTreeId(const std::vector<TTreeNodeSpec>& nodes);
// Every node, depth first.
std::size_t CountTreeNodes(const std::vector<TTreeNodeSpec>& nodes);

}  // namespace ui
