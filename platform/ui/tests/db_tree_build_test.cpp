// The tree a tree view shows from its records: where each record goes with
// and without a root record, records that hang from nothing, cycles beside
// and through the root, order, sorting and the next free id.
#include "platform/ui/db_tree_build.h"

#include <gtest/gtest.h>

namespace ui {
namespace {

// "A(B,C) D": texts, children in brackets.
std::string Shape(const std::vector<TTreeNodeSpec>& nodes)
{
    // Siblings are joined with a space at this level and with a comma inside brackets, so a node A
    // with leaf children B and C gives A(B,C). An empty list gives an empty text, which the "no
    // records" case relies on.
    std::string out;
    for (const TTreeNodeSpec& n : nodes) {
        if (!out.empty())
            out += " ";
        out += n.text;
        if (!n.children.empty()) {
            std::string inner;
            // A child goes through Shape as a list of one, so the inner call adds no space and
            // returns just that child with its own brackets.
            for (const TTreeNodeSpec& c : n.children)
                inner += (inner.empty() ? "" : ",") + Shape({c});
            out += "(" + inner + ")";
        }
    }
    return out;
}

TEST(TreeBuild, WhereEachRecordGoes)
{
    // The three values in the options braces are the root id, whether the root's own node is
    // shown, and whether siblings are sorted by text. In the cycle case, record 1 hangs from 4, 4
    // from 2 and 2 from 1. The walk goes 1, 2, 4 and stops where 1 would come again, which leaves
    // root(two(four),three).
    const struct {
        const char* name;
        std::vector<TTreeRecord> records;
        TTreeBuildOptions options;
        const char* shape;
    } cases[] = {
        {"no root record: top-level records at the top", {{1, 0, "A"}, {2, 1, "B"}, {3, 1, "C"}, {4, 0, "D"}}, {}, "A(B,C) D"},
        {"root record included", {{1, 0, "Все"}, {2, 1, "X"}, {3, 1, "Y"}, {4, 2, "Z"}}, {1, true, false}, "Все(X(Z),Y)"},
        {"root record left out: its children at the top", {{1, 0, "Все"}, {2, 1, "X"}, {3, 1, "Y"}, {4, 2, "Z"}},
         {1, false, false}, "X(Z) Y"},
        {"a parent that is missing hides the record", {{1, 0, "A"}, {5, 99, "lost"}, {6, 5, "lost child"}}, {}, "A"},
        {"a cycle beside the root is not shown", {{1, 0, "A"}, {6, 7, "c1"}, {7, 6, "c2"}}, {}, "A"},
        {"a record that is its own parent is not shown", {{1, 0, "A"}, {8, 8, "self"}}, {}, "A"},
        {"a cycle through the root is cut at the first repeat",
         {{1, 4, "root"}, {2, 1, "two"}, {4, 2, "four"}, {3, 1, "three"}}, {1, true, false}, "root(two(four),three)"},
        {"the same cycle without the root node", {{1, 4, "root"}, {2, 1, "two"}, {4, 2, "four"}}, {1, false, false},
         "two(four)"},
        {"top level in record order, children in id order",
         {{9, 0, "Я"}, {3, 0, "Б"}, {20, 9, "z"}, {10, 9, "y"}}, {}, "Я(y,z) Б"},
        {"a second record with the same id is left out", {{1, 0, "first"}, {1, 0, "second"}}, {}, "first"},
        {"sorted by text at every level", {{9, 0, "Я"}, {3, 0, "Б"}, {20, 9, "a"}, {10, 9, "b"}}, {0, true, true},
         "Б Я(a,b)"},
        {"no records", {}, {}, ""},
    };
    // The shapes are compared as texts, so a failure prints the whole expected and actual tree
    // beside the case name.
    for (const auto& c : cases)
        EXPECT_EQ(Shape(BuildTree(c.records, c.options)), c.shape) << c.name;
}

TEST(TreeBuild, IdsAndCounts)
{
    // The largest id, 7, belongs to a child and not to the last top node. A NextTreeId that read
    // just the top level would return 4 here instead of 8.
    const auto tree = BuildTree({{1, 0, "A"}, {7, 1, "B"}, {3, 0, "C"}}, {});
    EXPECT_EQ(tree[0].id, 1);
    EXPECT_EQ(tree[0].children[0].id, 7);
    EXPECT_EQ(NextTreeId(tree), 8) << "one more than the largest id, at any depth";
    EXPECT_EQ(NextTreeId({}), 1) << "an empty tree starts at 1";
    EXPECT_EQ(CountTreeNodes(tree), 3u);
}

}  // namespace
}  // namespace ui
