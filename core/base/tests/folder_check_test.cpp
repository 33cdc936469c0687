/*
 * Checks folder detection and creation on a real directory tree: a missing nested path is created
 * in one call, while a plain file counts neither as a folder nor as a parent.
 */
#include "core/base/system/folder_check.h"

#include <gtest/gtest.h>

#include "platform/os/file_stream.h"
#include "platform/os/tests/test_folder.h"

namespace {

TEST(FolderCheck, ExistsAndForce)
{
    const std::string dir = os::testing::FreshTestFolder("folder_check");
    EXPECT_TRUE(core::FolderExists(dir));
    EXPECT_FALSE(core::FolderExists(dir + "/x/y"));
    EXPECT_TRUE(core::ForceFolder(dir + "/x/y"));
    EXPECT_TRUE(core::FolderExists(dir + "/x/y"));
    { os::TFileStream f(dir + "/file", os::fmCreate); }
    EXPECT_FALSE(core::FolderExists(dir + "/file"));
    EXPECT_FALSE(core::ForceFolder(dir + "/file/z"));
}

}  // namespace
