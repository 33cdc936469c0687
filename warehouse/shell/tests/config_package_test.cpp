#include <gtest/gtest.h>

#include <stdexcept>

#include "core/office/exchange_files.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/shell/config_package.h"

namespace warehouse {
namespace {

class ConfigPackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders_.InitBoxPaths(os::testing::FreshTestFolder("wh-config-package"));
        inbox_ = folders_.InboundDirName();
        if (!inbox_.empty() && inbox_.back() != '/')
            inbox_ += '/';
    }

    TConfigPackageOutcome Look()
    {
        return InstallWaitingConfigPackage(
            folders_, 200,
            [this](const std::string& package) {
                installed_.push_back(package);
                if (package.rfind("bad", 0) == 0)
                    throw std::runtime_error("Поврежденный пакет конфигурации");
            },
            [this](const std::string& line) { logged_.push_back(line); });
    }

    core::TExchangeFolders folders_;
    std::string inbox_;
    std::vector<std::string> installed_, logged_;
};

TEST_F(ConfigPackageTest, AnInstalledPackageLeavesTheInbox)
{
    os::testing::WriteFileBytes(inbox_ + "config.new", "good package");
    const TConfigPackageOutcome outcome = Look();
    EXPECT_EQ(outcome.kind, TConfigPackageOutcome::Kind::Installed);
    EXPECT_EQ(installed_, std::vector<std::string>{"good package"});
    EXPECT_FALSE(os::FileExists(inbox_ + "config.new"));
    EXPECT_TRUE(logged_.empty());
}

TEST_F(ConfigPackageTest, TheStationsOwnPackageComesFirst)
{
    os::testing::WriteFileBytes(inbox_ + "config.new", "common");
    os::testing::WriteFileBytes(inbox_ + "200-config.new", "own");
    Look();
    EXPECT_EQ(installed_, std::vector<std::string>{"own"});
    EXPECT_TRUE(os::FileExists(inbox_ + "config.new"));
}

// Regression: a package that failed stayed in the inbox and was installed
// and logged again every five seconds.
TEST_F(ConfigPackageTest, AFailedPackageIsSetAsideAndLoggedOnce)
{
    os::testing::WriteFileBytes(inbox_ + "config.new", "bad bytes");
    const TConfigPackageOutcome outcome = Look();
    EXPECT_EQ(outcome.kind, TConfigPackageOutcome::Kind::Failed);
    EXPECT_EQ(outcome.error, "Поврежденный пакет конфигурации");
    EXPECT_EQ(outcome.setAside, inbox_ + "config.new.failed");
    EXPECT_EQ(logged_, std::vector<std::string>{"Ошибка установки конфигурации: Поврежденный пакет конфигурации"});
    EXPECT_FALSE(os::FileExists(inbox_ + "config.new"));
    EXPECT_EQ(os::testing::ReadFileBytes(inbox_ + "config.new.failed"), "bad bytes") << "kept for a look";

    for (int tick = 0; tick < 3; ++tick)
        EXPECT_EQ(Look().kind, TConfigPackageOutcome::Kind::None);
    EXPECT_EQ(installed_.size(), 1u) << "not tried again";
    EXPECT_EQ(logged_.size(), 1u) << "logged once";

    // The office's next package installs beside the one set aside.
    os::testing::WriteFileBytes(inbox_ + "config.new", "good again");
    EXPECT_EQ(Look().kind, TConfigPackageOutcome::Kind::Installed);
    EXPECT_TRUE(os::FileExists(inbox_ + "config.new.failed"));
}

TEST_F(ConfigPackageTest, ASecondFailureReplacesTheOneSetAside)
{
    os::testing::WriteFileBytes(inbox_ + "200-config.new", "bad first");
    Look();
    os::testing::WriteFileBytes(inbox_ + "200-config.new", "bad second");
    Look();
    EXPECT_EQ(os::testing::ReadFileBytes(inbox_ + "200-config.new.failed"), "bad second");
    EXPECT_EQ(logged_.size(), 2u);
}

TEST_F(ConfigPackageTest, AnEmptyInboxDoesNothing)
{
    EXPECT_EQ(Look().kind, TConfigPackageOutcome::Kind::None);
    EXPECT_TRUE(installed_.empty());
    EXPECT_TRUE(logged_.empty());
}

}  // namespace
}  // namespace warehouse
