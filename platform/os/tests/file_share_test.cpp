/*
 * Runs share-mode opens against real files: the permission bits a new file gets, which second open
 * is let through while a first is held, and what a refused open leaves behind. One side is usually
 * held by a TFileStream while the other tries OpenFileShared, which reports failure by a negative
 * descriptor plus the last error. A descriptor that was obtained belongs to the test and must be
 * closed, or it would go on holding the file.
 */
#include "platform/os/file_share.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace os;

// The stream closes on return, which matters because plain fmCreate holds the file exclusively: a
// lingering handle would make the opens that follow fail.
void WriteFile(const std::string& path, const std::string& bytes)
{
    TFileStream f(path, fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}


// Files created here hold card numbers and logs: never for other users,
// whatever the umask.
TEST(FileShare, CreatedFilesAreForOwnerAndGroupOnly)
{
    const std::string dir = os::testing::FreshTestFolder("share_modes");
    struct Row {
        const char* name;
        mode_t umask;
        bool createNew;
        // The expected bits are 0660 with the umask taken out: 0660 & ~022 = 0640. Umask 000 shows
        // that others get nothing even when the umask would allow it.
        int bits;
    } rows[] = {
        {"create, umask 000", 0, false, 0660},
        {"create, umask 022", 022, false, 0640},
        {"create new, umask 000", 0, true, 0660},
        {"create new, umask 022", 022, true, 0640},
    };
    // Runs on through both loops so that each case creates a file of its own; an existing file
    // would keep its old permission bits.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        os::testing::ScopedUmask mask(row.umask);
        const std::string path = dir + "/file" + std::to_string(++n);
        const int fd = row.createNew ? CreateNewFileShared(path, fmShareDenyWrite) : OpenFileShared(path, fmCreate);
        ASSERT_GE(fd, 0);
        close(fd);
        EXPECT_EQ(os::testing::PermissionBits(path), row.bits);
    }
    for (const auto& row : os::testing::kStationFileModeCases) {
        SCOPED_TRACE(std::string("for another library, ") + row.name);
        os::testing::ScopedUmask mask(row.umask);
        const std::string path = dir + "/other" + std::to_string(++n);
        EXPECT_TRUE(CreateStationFileIfMissing(path));
        EXPECT_EQ(os::testing::PermissionBits(path), row.bits);
        EXPECT_FALSE(CreateStationFileIfMissing(path)) << "an existing file is left as it is";
    }
}

TEST(FileShare, SecondOpenFollowsWindowsShareRules)
{
    const std::string dir = os::testing::FreshTestFolder("share_matrix");
    const std::string path = dir + "/shared.dat";
    WriteFile(path, "0123456789");
    // Two opens fit only if each one's access is allowed by the other's share mode, so the check
    // runs both ways. A reader that denies reading lets in a writer that shares all, yet refuses
    // another reader; a reader that denies writing is itself refused when a writer came first.
    // Compatibility mode and fmCreate without share bits count as exclusive.
    struct Row {
        const char* name;
        std::uint32_t first;
        std::uint32_t second;
        bool secondOpens;
    } rows[] = {
        {"two readers sharing all", fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareDenyNone, true},
        {"two readers denying writers", fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {"writer after a reader that denies writing", fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
        {"denying writers while a writer is open", fmOpenWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
        {"reader after an exclusive reader", fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {"exclusive after a sharing reader", fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareExclusive, false},
        {"two read-writers sharing all", fmOpenReadWrite | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
        {"writer after a reader that denies reading", fmOpenRead | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
        {"reader after a reader that denies reading", fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
        {"two writers denying reading", fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyRead, true},
        {"compatibility mode is exclusive", fmOpenRead | fmShareCompat, fmOpenRead | fmShareDenyNone, false},
        {"reader after create", fmCreate, fmOpenRead | fmShareDenyNone, false},
        {"reader after create sharing reads", fmCreate | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
        {"writer after create sharing reads", fmCreate | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WriteFile(path, "0123456789");
        // Held by pointer so that the first open outlives the assertion and is closed at the end
        // of the round, before the next WriteFile needs the file.
        std::unique_ptr<TFileStream> first;
        ASSERT_NO_THROW(first = std::make_unique<TFileStream>(path, r.first));
        // Both opens come from this one process, so conflicts have to be found per open;
        // traditional fcntl record locks, owned by the process, would not show them.
        int fd = OpenFileShared(path, r.second);
        // Taken at once, before close or an assertion can change it.
        const int error = GetLastError();
        EXPECT_EQ(fd >= 0, r.secondOpens);
        if (fd >= 0)
            close(fd);
        else
            EXPECT_TRUE(IsSharingViolation(error)) << error;
    }
}

TEST(FileShare, ClosingReleasesTheFile)
{
    const std::string path = os::testing::FreshTestFolder("share_release") + "/f.dat";
    WriteFile(path, "x");
    {
        // Lives only in this inner block: the same open fails inside it and succeeds after it.
        TFileStream holder(path, fmOpenReadWrite | fmShareExclusive);
        EXPECT_LT(OpenFileShared(path, fmOpenRead | fmShareDenyNone), 0);
    }
    int fd = OpenFileShared(path, fmOpenRead | fmShareDenyNone);
    EXPECT_GE(fd, 0);
    close(fd);
}

TEST(FileShare, CreateOverAHeldFileKeepsItsContents)
{
    const std::string path = os::testing::FreshTestFolder("share_create") + "/held.dat";
    WriteFile(path, "precious");
    TFileStream holder(path, fmOpenRead | fmShareDenyWrite);
    // The refusal has to come before the file is truncated; opening with O_TRUNC first would
    // already have lost the 8 bytes checked below.
    EXPECT_THROW(TFileStream(path, fmCreate), rtl::EFCreateError);
    EXPECT_EQ(holder.Size(), 8);
    EXPECT_EQ(holder.ReadBytes(8), "precious");
}

TEST(FileShare, CreateNewRefusesAnExistingFile)
{
    const std::string path = os::testing::FreshTestFolder("share_new") + "/n.dat";
    int fd = CreateNewFileShared(path, fmShareExclusive);
    ASSERT_GE(fd, 0);
    close(fd);
    SetLastError(0);
    EXPECT_LT(CreateNewFileShared(path, fmShareExclusive), 0);
    EXPECT_EQ(GetLastError(), EEXIST);
}

TEST(FileShare, InvalidModesAreRefused)
{
    const std::string path = os::testing::FreshTestFolder("share_invalid") + "/f.dat";
    WriteFile(path, "x");
    // The file exists and nobody holds it, so the refusal can only be about the mode value.
    const std::uint32_t modes[] = {0x3, 0x50, 0x0100};
    for (std::uint32_t m : modes) {
        SCOPED_TRACE(m);
        SetLastError(0);
        EXPECT_LT(OpenFileShared(path, m), 0);
        EXPECT_EQ(GetLastError(), EINVAL);
    }
}

}  // namespace
