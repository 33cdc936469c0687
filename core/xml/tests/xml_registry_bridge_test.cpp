// A tree stored in and loaded from the registry store.
#include <gtest/gtest.h>

#include <string>

#include "core/xml/xml_document.h"
#include "platform/os/registry.h"
#include "platform/os/tests/test_folder.h"

namespace core {
namespace {

constexpr const char* kKey = "Software\\Nirtek Systems\\XmlTest";
constexpr os::RegRoot kUser = os::RegRoot::CurrentUser;

class XmlRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string dir = os::testing::FreshTestFolder("xml_registry");
        os::SetRegistryFolders(dir + "/user", dir + "/machine");
    }
    void TearDown() override { os::SetRegistryFolders("", ""); }
};

TEST_F(XmlRegistry, RoundTripKeepsOrderValuesAndAttributes)
{
    TXMLDocument document;
    document.Indented = false;
    TXMLNode* root = document.CreateNewRoot("order");
    root->SetValue("корень");
    root->AddAttribute("id", 7);
    for (int i = 0; i < 12; ++i) root->AddAttribute("a" + std::to_string(i), std::to_string(i));
    for (int i = 0; i < 12; ++i) root->AddChild("line", "Бензин " + std::to_string(i))->AddAttribute("n", i);
    root->GetChild(3)->AddChild("deep", "x");
    ASSERT_TRUE(document.SaveToRegistry(kUser, kKey));

    TXMLDocument back;
    back.Indented = false;
    ASSERT_TRUE(back.LoadFromRegistry(kUser, kKey));
    EXPECT_EQ(back.AsString(), document.AsString());
}

TEST_F(XmlRegistry, LayoutOfKeys)
{
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("cfg");
    root->AddAttribute("v", "1");
    root->AddChild("port", "COM1");
    ASSERT_TRUE(document.SaveToRegistry(kUser, kKey));

    os::TRegistry registry(kUser);
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string(kKey) + "\\node0"));
    EXPECT_EQ(registry.ReadString("name"), "cfg");
    EXPECT_EQ(registry.ReadString("value"), "");
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string("\\") + kKey + "\\node0\\attr0"));
    EXPECT_EQ(registry.ReadString("name"), "v");
    EXPECT_EQ(registry.ReadString("value"), "1");
    ASSERT_TRUE(registry.OpenKeyReadOnly(std::string("\\") + kKey + "\\node0\\node0"));
    EXPECT_EQ(registry.ReadString("name"), "port");
    EXPECT_EQ(registry.ReadString("value"), "COM1");
}

TEST_F(XmlRegistry, SavingAgainReplacesTheTree)
{
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("r");
    for (int i = 0; i < 3; ++i) root->AddChild("c");
    ASSERT_TRUE(document.SaveToRegistry(kUser, kKey));
    root->RemoveChild(2);
    ASSERT_TRUE(document.SaveToRegistry(kUser, kKey));

    // Keys that are neither nodes nor attributes are left alone.
    os::TRegistry registry(kUser);
    ASSERT_TRUE(registry.OpenKey(std::string(kKey) + "\\other", true));
    registry.WriteString("x", "1");

    TXMLDocument back;
    ASSERT_TRUE(back.LoadFromRegistry(kUser, kKey));
    EXPECT_EQ(back.GetRoot()->GetChildCount(), 2);
    EXPECT_TRUE(registry.KeyExists(std::string("\\") + kKey + "\\other"));
}

TEST_F(XmlRegistry, MissingKeyOrEmptyDocument)
{
    TXMLDocument document;
    document.CreateNewRoot("old");
    EXPECT_FALSE(document.LoadFromRegistry(kUser, "Software\\Nirtek Systems\\None"));
    EXPECT_EQ(document.GetRoot(), nullptr);

    document.CreateNewRoot("r");
    ASSERT_TRUE(document.SaveToRegistry(kUser, kKey));
    TXMLDocument empty;
    ASSERT_TRUE(empty.SaveToRegistry(kUser, kKey));
    EXPECT_FALSE(document.LoadFromRegistry(kUser, kKey));
    EXPECT_EQ(document.GetRoot(), nullptr);
}

TEST_F(XmlRegistry, StoredBadNameRaisesAndKeepsWhatWasLoaded)
{
    TXMLDocument document;
    TXMLNode* root = document.CreateNewRoot("r");
    root->AddChild("good");
    root->AddChild("bad");
    ASSERT_TRUE(document.SaveToRegistry(kUser, kKey));
    os::TRegistry registry(kUser);
    ASSERT_TRUE(registry.OpenKey(std::string(kKey) + "\\node0\\node1", false));
    registry.WriteString("name", "bad name");

    TXMLDocument back;
    EXPECT_THROW(back.LoadFromRegistry(kUser, kKey), EXMLError);
    ASSERT_NE(back.GetRoot(), nullptr);
    EXPECT_EQ(back.GetRoot()->GetChildCount(), 1);
    EXPECT_EQ(back.GetRoot()->GetChild(0)->GetName(), "good");
}

TEST_F(XmlRegistry, TopLevelKeysAfterTheRoot)
{
    // Written by hand: a second top-level node becomes a child of the root;
    // a top-level attribute listed before any node has no root to go to.
    os::TRegistry registry(kUser);
    auto put = [&registry](const std::string& key, const char* name, const char* value) {
        ASSERT_TRUE(registry.OpenKey(std::string("\\") + kKey + "\\" + key, true));
        registry.WriteString("name", name);
        registry.WriteString("value", value);
    };
    put("node0", "r", "v");
    put("node1", "c", "x");
    put("attr0", "a", "1");
    TXMLDocument document;
    document.Indented = false;
    ASSERT_TRUE(document.LoadFromRegistry(kUser, kKey));
    EXPECT_EQ(document.AsString(), "<r><c>x</c>v</r>");
}

}  // namespace
}  // namespace core
