// The mount table reader over the lines the kernel writes, well formed and
// not.
#include "core/base/mount_table_p.h"

#include <gtest/gtest.h>

#include <sstream>

namespace core::detail {
namespace {

// Every row goes through the parser as an in-memory stream, and its entries are split into three
// parallel lists. Comparing whole lists checks the number of entries, their order and the decoded
// text at once.
TEST(MountTable, LinesWellFormedAndNot)
{
    // The folder is the fifth blank-separated field; type and source follow the lone dash. Blanks
    // inside a folder arrive as octal escapes: 040 is 32, so "usb\040stick" must read back as "usb
    // stick".
    struct Row {
        const char* name;
        const char* text;
        std::vector<std::string> folders;
        std::vector<std::string> types;
        std::vector<std::string> sources;
    } rows[] = {
        {"root and a USB stick with a blank in its folder",
         "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
         "35 22 8:17 / /media/usb\\040stick rw,nosuid - vfat /dev/sdb1 rw,uid=1000\n",
         {"/", "/media/usb stick"}, {"ext4", "vfat"}, {"/dev/sda1", "/dev/sdb1"}},
        {"tab, newline and backslash escapes", "1 1 0:1 / /a\\011b\\012c\\134d rw - tmpfs tmpfs rw\n",
         {"/a\tb\nc\\d"}, {"tmpfs"}, {"tmpfs"}},
        {"an escape cut at the end stays as written", "1 1 0:1 / /a\\04 rw - t s\n", {"/a\\04"}, {"t"}, {"s"}},
        {"no separator: skipped", "22 1 8:1 / / rw ext4 /dev/sda1\n", {}, {}, {}},
        {"too few fields: skipped", "22 1 8:1\n - ext4 x\n", {}, {}, {}},
        {"separator without type or source", "1 1 0:1 / /m rw - \n", {"/m"}, {""}, {""}},
        {"empty text", "", {}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::istringstream in(row.text);
        std::vector<std::string> folders, types, sources;
        // A skipped line adds nothing to the lists, while a line with a separator and nothing
        // after it still adds one entry with empty type and source.
        for (const MountEntry& e : ParseMountTable(in)) {
            folders.push_back(e.folder);
            types.push_back(e.type);
            sources.push_back(e.source);
        }
        EXPECT_EQ(folders, row.folders);
        EXPECT_EQ(types, row.types);
        EXPECT_EQ(sources, row.sources);
    }
}

}  // namespace
}  // namespace core::detail
