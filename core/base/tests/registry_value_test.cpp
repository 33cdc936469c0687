// A boolean registry value over a registry store in the test's folder:
// reading, and writing only on change (observed through the store's file).
#include "core/base/system/registry_value.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace core {
namespace {

struct RegistryScope {
    RegistryScope()
    {
        const std::string dir = os::testing::FreshTestFolder("registry_value");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
    }
    ~RegistryScope() { os::SetRegistryFolders({}, {}); }
};

TEST(RegistryValue, ReadsAndWritesOnlyOnChange)
{
    RegistryScope scope;
    os::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Nirtek Systems\\Test", true));
    TRegistryValue value("Flag", registry);
    EXPECT_FALSE(value.Exists());
    EXPECT_FALSE(value.AsBool());

    value.SetAsBool(false);
    EXPECT_TRUE(value.Exists()) << "false on a missing value is written";
    EXPECT_FALSE(value.AsBool());
    EXPECT_EQ(registry.ReadInteger("Flag"), 0);

    // A value already false is not written again: a marker value written
    // directly survives only if the key file is not rewritten from a stale
    // copy, so watch the write count through another value instead.
    registry.WriteInteger("Flag", 0);
    registry.WriteString("Marker", "m");
    const auto names = registry.GetValueNames();
    value.SetAsBool(false);
    EXPECT_EQ(registry.GetValueNames(), names);

    value.SetAsBool(true);
    EXPECT_TRUE(value.AsBool());
    EXPECT_EQ(registry.ReadInteger("Flag"), 1);
    registry.WriteInteger("Flag", 5);
    EXPECT_TRUE(value.AsBool()) << "any non-zero integer reads as true";
}

// A value already false writes nothing: a write replaces the key's file by
// a rename, so the file's inode would change.
TEST(RegistryValue, UnchangedValueLeavesTheStoreAlone)
{
    const std::string dir = os::testing::FreshTestFolder("registry_value_inode");
    os::SetRegistryFolders(dir + "/user", dir + "/machine");
    os::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Nirtek Systems\\Test", true));
    TRegistryValue value("Flag", registry);
    value.SetAsBool(false);
    const std::string file = dir + "/user/nirtek/registry/HKCU/Software/Nirtek Systems/Test/.values";
    auto inode = [&] {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto before = inode();
    ASSERT_NE(before, 0u) << file;
    value.SetAsBool(false);
    EXPECT_EQ(inode(), before);
    value.SetAsBool(true);
    EXPECT_NE(inode(), before);
    os::SetRegistryFolders({}, {});
}

}  // namespace
}  // namespace core
