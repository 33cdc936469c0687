#include "core/base/system/registry_paths.h"

#include <gtest/gtest.h>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

using os::RegRoot;

TEST(RegistryPaths, CrackRegPath)
{
    struct Row {
        const char* name;
        const char* path;
        RegRoot root;
        const char* key;
        const char* value;
    } rows[] = {
        {"short root", "HKCU\\Software\\Nirtek Systems\\Port", RegRoot::CurrentUser, "Software\\Nirtek Systems", "Port"},
        {"leading backslash is the current user", "\\Software\\Nirtek Systems\\Port", RegRoot::CurrentUser,
         "Software\\Nirtek Systems", "Port"},
        {"long root", "HKEY_LOCAL_MACHINE\\SOFTWARE\\X\\V", RegRoot::LocalMachine, "SOFTWARE\\X", "V"},
        {"root in lower case", "hklm\\a\\b", RegRoot::LocalMachine, "a", "b"},
        {"classes root", "HKCR\\a\\b", RegRoot::ClassesRoot, "a", "b"},
        {"users", "HKEY_USERS\\a\\b", RegRoot::Users, "a", "b"},
        {"current config", "HKCC\\a\\b", RegRoot::CurrentConfig, "a", "b"},
        {"value of the root key itself", "HKCU\\\\Name", RegRoot::CurrentUser, "", "Name"},
        {"empty value name", "HKCU\\Key\\", RegRoot::CurrentUser, "Key", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        RegRoot root = RegRoot::Users;
        std::string key = "?", value = "?";
        core::CrackRegPath(r.path, root, key, value);
        EXPECT_EQ(root, r.root);
        EXPECT_EQ(key, r.key);
        EXPECT_EQ(value, r.value);
    }
}

TEST(RegistryPaths, CrackRegPathErrors)
{
    struct Row {
        const char* name;
        const char* path;
        const char* message;
    } rows[] = {
        {"unknown root", "HKEY_LOCAL\\a\\b", "Invalid root key in registry path: HKEY_LOCAL\\a\\b"},
        {"root with a blank", "HK CU\\a\\b", "Invalid root key in registry path: HK CU\\a\\b"},
        {"empty path", "", "Invalid root key in registry path: "},
        {"root and one name", "HKCU\\Name", "Invalid registry path (no value name provided): HKCU\\Name"},
        {"root alone", "HKLM", "Invalid registry path (no value name provided): HKLM"},
        {"backslash and one name", "\\Name", "Invalid registry path (no value name provided): \\Name"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        RegRoot root;
        std::string key, value;
        try {
            core::CrackRegPath(r.path, root, key, value);
            ADD_FAILURE() << "no error";
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
    }
}

class RegistryPathValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = os::testing::FreshTestFolder("registry_paths");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
    }
    void TearDown() override { os::SetRegistryFolders("", ""); }
};

TEST_F(RegistryPathValues, MissingKeysAndValuesGiveTheDefault)
{
    std::int32_t i = 0;
    EXPECT_FALSE(core::RegReadInt("HKCU\\Software\\None\\Port", i, 77));
    EXPECT_EQ(i, 77);
    EXPECT_FALSE(core::RegReadIntChecked("HKCU\\Software\\None\\Port", i, 78));
    EXPECT_EQ(i, 78);
    EXPECT_EQ(core::RegReadIntDef("HKCU\\Software\\None\\Port", 5), 5);
    EXPECT_EQ(core::RegGetInt("HKCU\\Software\\None\\Port", 6), 6);
    std::string s;
    EXPECT_FALSE(core::RegReadStr("HKLM\\Software\\None\\Path", s, "def"));
    EXPECT_EQ(s, "def");
    EXPECT_EQ(core::RegReadStrDef("HKLM\\Software\\None\\Path", "d2"), "d2");
    double d = 0;
    EXPECT_FALSE(core::RegReadDouble("HKCU\\Software\\None\\Rate", d, 1.25));
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(core::RegReadDoubleDef("HKCU\\Software\\None\\Rate", 2.5), 2.5);
    // Reading never creates the key.
    os::TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("Software\\None"));
    // A present key without the value still gives the default.
    ASSERT_TRUE(core::RegWriteInt("HKCU\\Software\\Some\\Other", 1));
    EXPECT_EQ(core::RegReadIntDef("HKCU\\Software\\Some\\Port", 9), 9);
}

TEST_F(RegistryPathValues, WrittenValuesReadBack)
{
    ASSERT_TRUE(core::RegWriteInt("HKCU\\Software\\Nirtek Systems\\Forecourt\\Port", 3050));
    ASSERT_TRUE(core::RegWriteDouble("\\Software\\Nirtek Systems\\Forecourt\\Rate", -0.125));
    std::int32_t port = 0;
    EXPECT_TRUE(core::RegReadInt("HKEY_CURRENT_USER\\software\\nirtek systems\\forecourt\\port", port, 0));
    EXPECT_EQ(port, 3050);
    double rate = 0;
    EXPECT_TRUE(core::RegReadDouble("HKCU\\Software\\Nirtek Systems\\Forecourt\\Rate", rate, 0));
    EXPECT_EQ(rate, -0.125);
    // The float is eight bytes of binary data.
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Nirtek Systems\\Forecourt"));
    EXPECT_EQ(reg.GetDataType("Rate"), os::RegDataType::Binary);
    EXPECT_EQ(reg.ReadBinary("Rate").size(), 8u);
}

TEST_F(RegistryPathValues, ValueOfAnotherTypeRaises)
{
    ASSERT_TRUE(core::RegWriteInt("HKCU\\Software\\T\\Number", 1));
    std::string s;
    EXPECT_THROW(core::RegReadStr("HKCU\\Software\\T\\Number", s, ""), os::ERegistryException);
    double d;
    EXPECT_THROW(core::RegReadDouble("HKCU\\Software\\T\\Number", d, 0), os::ERegistryException);
    os::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\T", false));
    reg.WriteString("Text", "x");
    std::int32_t i;
    EXPECT_THROW(core::RegReadInt("HKCU\\Software\\T\\Text", i, 0), os::ERegistryException);
}

TEST_F(RegistryPathValues, OpenRegReadOnlyOrCreating)
{
    std::string name;
    EXPECT_EQ(core::OpenReg("HKLM\\Software\\New\\Value", name, true), nullptr);
    auto reg = core::OpenReg("HKLM\\Software\\New\\Value", name, false);
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(name, "Value");
    EXPECT_EQ(reg->CurrentPath(), "Software\\New");
    EXPECT_THROW(core::OpenReg("XX\\a\\b", name, true), rtl::Exception);
}

TEST_F(RegistryPathValues, CommonDocumentsFolder)
{
    EXPECT_EQ(core::GetCommonDocumentsFolder(), "");
    os::TRegistry reg(RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", true));
    reg.WriteString("Common Documents", "/srv/documents");
    EXPECT_EQ(core::GetCommonDocumentsFolder(), "/srv/documents");
}

}  // namespace
