// The exchange folders: what the list is built from and in which order,
// one folder for two spellings, and the ranks the mount table gives.
#include "warehouse/documents/search_paths.h"

#include <gtest/gtest.h>

#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"

namespace warehouse {
namespace {

std::vector<std::string> Folders(const TSearchPathArr& paths)
{
    std::vector<std::string> folders;
    for (const TSearchPath& p : paths)
        folders.push_back(p.folder);
    return folders;
}

// With one rank for all folders the ordering by rank has nothing to move, so tests that pass this
// see the order in which the list was built.
std::int32_t AllLocal(std::string_view) { return kRankLocal; }

TEST(SearchPathsTest, TheListIsBuiltInItsOrder)
{
    TSearchPathSources sources;
    sources.otherObjects = {3, 7, 9};
    // " /mnt/obmen3 " loses its blanks and gains a closing slash. The path of 7 is empty once
    // trimmed, so it adds no folder, yet 7 still gets /srv/exchange/7/ below the base.
    sources.exchangePathForObj = {{3, " /mnt/obmen3 "}, {7, "  "}, {9, "/mnt/obmen9/"}};
    sources.useOfficeForDocExchange = true;
    sources.officeInbound = "/var/office/in";
    TSearchPathArr paths;
    ASSERT_TRUE(PrepareSearchPaths("/srv/exchange", sources, AllLocal, paths));
    EXPECT_EQ(Folders(paths), (std::vector<std::string>{"/mnt/obmen3/", "/mnt/obmen9/", "/srv/exchange/3/",
                                                        "/srv/exchange/7/", "/srv/exchange/9/", "/srv/exchange/",
                                                        "/var/office/in/"}));
}

TEST(SearchPathsTest, TheInputFolderBecomesTheBaseOfTheObjectFolders)
{
    TSearchPathSources sources;
    sources.otherObjects = {3};
    // Once trimmed, the input folder comes first and carries 3/ below it; /srv/exchange stays as a
    // plain last entry without a 3/ of its own.
    sources.inputPath = " /srv/input ";
    sources.officeInbound = "/var/office/in";  // not used for exchange
    TSearchPathArr paths;
    ASSERT_TRUE(PrepareSearchPaths("/srv/exchange", sources, AllLocal, paths));
    EXPECT_EQ(Folders(paths), (std::vector<std::string>{"/srv/input/", "/srv/input/3/", "/srv/exchange/"}));
}

TEST(SearchPathsTest, NothingToSearchGivesFalse)
{
    // The leftover entry shows that the output list is cleared even when the call returns false.
    TSearchPathArr paths{{"/old/", 0}};
    EXPECT_FALSE(PrepareSearchPaths("", {}, AllLocal, paths));
    EXPECT_TRUE(paths.empty());
}

TEST(SearchPathsTest, TwoSpellingsOfOneFolderGiveOneFolder)
{
    TSearchPathSources sources;
    sources.otherObjects = {3, 4};
    // The second spelling differs in case, in the closing backslash and in a trailing blank. The
    // two still count as one folder, and the spelling met first is kept.
    sources.exchangePathForObj = {{3, "D:\\Exchange"}, {4, "d:\\exchange\\ "}};
    TSearchPathArr paths;
    ASSERT_TRUE(PrepareSearchPaths("", sources, AllLocal, paths));
    ASSERT_EQ(paths.size(), 3u) << "the folder once, then the object folders 3/ and 4/ of the empty base";
    EXPECT_EQ(paths[0].folder, "D:\\Exchange/");
}

TEST(SearchPathsTest, FoldersAreOrderedByRankKeepingTheirOrderWithinOne)
{
    TSearchPathSources sources;
    sources.otherObjects = {1, 2, 3, 4};
    // The list is built as /cd/a, /net/b, /local/c, the share, then the /x folders, with ranks 2,
    // 1, 0, 1 and 0. An unstable sort could swap folders of equal rank, such as /net/b and the
    // share, and fail here.
    sources.exchangePathForObj = {{1, "/cd/a"}, {2, "/net/b"}, {3, "/local/c"}, {4, "\\\\server\\share"}};
    const auto ranker = [](std::string_view folder) -> std::int32_t {
        if (folder.rfind("/cd", 0) == 0)
            return kRankRemovable;
        if (folder.rfind("/net", 0) == 0)
            return kRankNetwork;
        return kRankLocal;
    };
    TSearchPathArr paths;
    ASSERT_TRUE(PrepareSearchPaths("/x", sources, ranker, paths));
    std::vector<std::pair<std::string, std::int32_t>> got;
    for (const TSearchPath& p : paths)
        got.emplace_back(p.folder, p.rank);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int32_t>>{{"/local/c/", 0},
                                                                       {"/x/1/", 0},
                                                                       {"/x/2/", 0},
                                                                       {"/x/3/", 0},
                                                                       {"/x/4/", 0},
                                                                       {"/x/", 0},
                                                                       {"/net/b/", 1},
                                                                       {"\\\\server\\share/", 1},
                                                                       {"/cd/a/", 2}}))
        << "a UNC name is a network folder whatever the ranker says";
}

TEST(SearchPathsTest, TheLoaderLeavesRemovableFoldersToTheScanner)
{
    TSearchPathSources sources;
    sources.otherObjects = {3};
    sources.exchangePathForObj = {{3, "/media/cdrom"}};
    const auto ranker = [](std::string_view folder) -> std::int32_t {
        if (folder.rfind("/media/cdrom", 0) == 0)
            return kRankRemovable;
        if (folder.rfind("/gone", 0) == 0)
            return kRankOther;
        return kRankLocal;
    };
    TSearchPathArr all;
    // /gone/3/ matches the /gone prefix too, so both base folders rank as kRankOther and fall
    // behind the removable one.
    ASSERT_TRUE(PrepareSearchPaths("/gone", sources, ranker, all));
    EXPECT_EQ(Folders(all), (std::vector<std::string>{"/media/cdrom/", "/gone/3/", "/gone/"}))
        << "a folder no mount holds comes last";
    EXPECT_EQ(all[0].rank, kRankRemovable);
    // The result is read back through DocScanPaths(), so it outlives the call. Object 3 loses its
    // /media/cdrom entry but keeps /srv/exchange/3/.
    PrepareDocScanPaths("/srv/exchange", sources, ranker);
    EXPECT_EQ(Folders(DocScanPaths()), (std::vector<std::string>{"/srv/exchange/3/", "/srv/exchange/"}));
}

TEST(MountRanksTest, TheMountHoldingAFolderRanksIt)
{
    // An entry gives the mount point, the file system type and the source. /mnt/office/local lies
    // in /mnt/office, which lies in /, so several mounts hold one folder and the deepest must win.
    const std::vector<os::MountEntry> mounts = {
        {"/", "ext4", "/dev/sda1"},
        {"/mnt/office", "cifs", "//server/share"},
        {"/mnt/nfs", "nfs4", "server:/export"},
        {"/media/cdrom", "iso9660", "/dev/sr0"},
        {"/media/stick", "vfat", "/dev/sdb1"},
        {"/dev/shm", "tmpfs", "tmpfs"},
        {"/mnt/office/local", "ext4", "/dev/sda2"},
    };
    // The callback marks a source as removable, which is what tells the vfat stick from a fixed
    // disk. /dev/sr0 gets false from it and must still rank as removable.
    const TMountRanks ranks(mounts, [](const std::string& source) { return source == "/dev/sdb1"; });
    struct Case {
        const char* folder;
        std::int32_t rank;
    } cases[] = {
        {"/srv/exchange/", kRankLocal},
        {"/mnt/office/in/", kRankNetwork},
        {"/mnt/nfs", kRankNetwork},
        {"/mnt/nfsother/", kRankLocal},
        {"/media/cdrom/docs", kRankRemovable},
        {"/media/stick/", kRankRemovable},
        {"/dev/shm/x/", kRankLocal},
        {"/mnt/office/local/x", kRankLocal},
    };
    // /mnt/nfsother/ begins with the text /mnt/nfs but is another folder, so a match has to end at
    // a path separator; this one falls back to / and is local.
    for (const Case& c : cases)
        EXPECT_EQ(ranks.RankOf(c.folder), c.rank) << c.folder;
    // The expected rank depends on /srv/x not existing on the machine that runs the test.
    EXPECT_EQ(TMountRanks({{"/data", "ext4", "/dev/sda1"}}).RankOf("/srv/x"), kRankOther) << "no mount holds it";
    // A root that is no mount of its own (a chroot, a container) leaves the
    // folders below it with no mount in the table: a folder that is there
    // is local all the same. The templates loader dropped every exchange
    // folder there and announced nothing.
    const std::string there = os::testing::FreshTestFolder("mount_ranks_unlisted");
    EXPECT_EQ(TMountRanks({{"/data", "ext4", "/dev/sda1"}}).RankOf(there + "/"), kRankLocal);
    EXPECT_EQ(TMountRanks({}).RankOf(there), kRankLocal);
}

TEST(MountRanksTest, ALinkCountsWhereItLeads)
{
    const std::string root = os::testing::FreshTestFolder("mount_ranks_link");
    os::ForceFolders(root + "/target");
    // By its name the link lies under / and would be local; the nfs mount applies only once the
    // link is resolved. The root has to be fresh, as symlink fails on a name already taken.
    ASSERT_EQ(::symlink((root + "/target").c_str(), (root + "/link").c_str()), 0);
    const TMountRanks ranks({{"/", "ext4", "/dev/sda1"}, {root + "/target", "nfs", "server:/x"}});
    EXPECT_EQ(ranks.RankOf(root + "/link/"), kRankNetwork);
}

}  // namespace
}  // namespace warehouse
