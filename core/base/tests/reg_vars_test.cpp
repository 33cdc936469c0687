#include "core/base/system/reg_vars.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/os/folders.h"
#include "platform/os/registry.h"

namespace core {
namespace {

class RegVarsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* base = std::getenv("NR_TEST_TMP");
        dir_ = std::string(base ? base : "/tmp") + "/reg_vars";
        Reset();
    }
    void TearDown() override
    {
        os::RemoveTree(dir_);
        os::SetRegistryFolders("", "");
    }
    void Reset()
    {
        os::RemoveTree(dir_);
        os::ForceFolders(dir_);
        os::SetRegistryFolders(dir_ + "/user", dir_ + "/machine");
    }
    static void Put(os::RegRoot root, const std::string& key, const std::string& name, const std::string& value)
    {
        os::TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(name, value);
    }
    static void PutNumber(os::RegRoot root, const std::string& key, const std::string& name, int value)
    {
        os::TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger(name, value);
    }

    std::string dir_;
};

constexpr const char* kKey = "Software\\Nirtek Systems";
// Keys below it, whole: g++ 12 at -O2 takes a string built by + from a
// literal inside these lambdas for a write past the string object.
constexpr const char* kSubKey = "Software\\Nirtek Systems\\Sub";
constexpr const char* kAKey = "Software\\Nirtek Systems\\A";
constexpr os::RegRoot kUser = os::RegRoot::CurrentUser;
constexpr os::RegRoot kMachine = os::RegRoot::LocalMachine;

TEST_F(RegVarsTest, UserFirstThenMachine)
{
    struct Row {
        const char* name;
        std::function<void()> setUp;
        const char* variable;
        const char* expected;
    } rows[] = {
        {"set only machine-wide", [] { Put(kMachine, kKey, "TraceDir", "/var/machine"); }, "TraceDir", "/var/machine"},
        {"set for the user too",
         [] {
             Put(kMachine, kKey, "TraceDir", "/var/machine");
             Put(kUser, kKey, "TraceDir", "/home/user");
         },
         "TraceDir", "/home/user"},
        {"empty for the user",
         [] {
             Put(kMachine, kKey, "TraceDir", "/var/machine");
             Put(kUser, kKey, "TraceDir", "");
         },
         "TraceDir", "/var/machine"},
        {"set nowhere", [] {}, "TraceDir", "dflt"},
        {"names match ignoring case", [] { Put(kMachine, kKey, "tracedir", "/x"); }, "TRACEDIR", "/x"},
        {"sub-key and value", [] { Put(kMachine, kSubKey, "Value", "v1"); }, "Sub\\Value", "v1"},
        {"a second backslash stays in the value name", [] { Put(kUser, kAKey, "B\\C", "v2"); }, "A\\B\\C", "v2"},
        {"stored as a number", [] { PutNumber(kUser, kKey, "TraceDir", 5); }, "TraceDir", "dflt"},
        {"a number for the user, text machine-wide",
         [] {
             PutNumber(kUser, kKey, "TraceDir", 5);
             Put(kMachine, kKey, "TraceDir", "/m");
         },
         "TraceDir", "/m"},
        {"value of another key is not seen", [] { Put(kUser, "Software\\Other", "TraceDir", "/o"); }, "TraceDir",
         "dflt"},
        {"longest value that fits", [] { Put(kUser, kKey, "Long", std::string(4095, 'x')); }, "Long", nullptr},
        {"value beyond the 4096-byte buffer", [] { Put(kUser, kKey, "Long", std::string(4096, 'x')); }, "Long", "dflt"},
        {"a value name is cut to 1000 characters", [] { Put(kUser, kKey, std::string(1000, 'n'), "cut"); }, nullptr,
         "cut"},
        {"Cyrillic counts characters",
         [] {
             std::string text;
             for (int i = 0; i < 4095; ++i)
                 text += "ж";
             Put(kUser, kKey, "Long", text);
         },
         "Long", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Reset();
        r.setUp();
        const std::string variable = r.variable ? r.variable : std::string(1001, 'n');
        const std::string got = ReadNrRegVar(variable, "dflt");
        if (r.expected) {
            EXPECT_EQ(got, r.expected);
        } else {
            // The stored text comes back whole.
            os::TRegistry reg(kUser);
            ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
            EXPECT_EQ(got, reg.ReadString(variable));
        }
    }
}

TEST_F(RegVarsTest, OneRootOnly)
{
    Put(kUser, kKey, "OnlyUser", "u");
    Put(kMachine, kKey, "OnlyMachine", "m");
    EXPECT_EQ(ReadLocalNrRegVar("OnlyUser", "d"), "u");
    EXPECT_EQ(ReadLocalNrRegVar("OnlyMachine", "d"), "d");
    EXPECT_EQ(ReadGlobalNrRegVar("OnlyMachine", "d"), "m");
    EXPECT_EQ(ReadGlobalNrRegVar("OnlyUser", "d"), "d");
    EXPECT_EQ(ReadRegVar(kMachine, "OnlyMachine", "d"), "m");
    // The caller's default applies to the machine-wide step only.
    EXPECT_EQ(ReadNrRegVar("Missing"), "");
}

}  // namespace
}  // namespace core
