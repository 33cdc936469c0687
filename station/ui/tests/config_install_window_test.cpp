// A package installed under the wait window offscreen: the message and
// the rising percentage show while the sections go in, the mask comes
// back, and a failure is reported and raised so the caller keeps the
// package.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <memory>

#include "core/office/config_sections.h"
#include "core/office/exchange_files.h"
#include "core/office/tests/config_package_samples.h"
#include "data/db/station_schema.h"
#include "data/ui/wait_message_form.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"
#include "station/link/office_link.h"
#include "station/ui/config_install_window.h"

namespace {

using core::testing::OperatorsPackage;

// Installs a good package, then a damaged one in both failure modes: with true the error is
// reported and raised, with false the answer is a mask of 0.
TEST(ConfigInstallWindow, InstallsUnderTheWaitWindowAndReportsFailures)
{
    const std::string dir = os::testing::FreshTestFolder("ConfigInstallWindow");
    db::TSqliteDeskConnection station(dir + "/station.db3");
    data::stationdb::CreateStationSchema(station);
    std::vector<std::string> log, errors;
    data::TConfigInstallOptions options;
    options.log = [&](const std::string& l) { log.push_back(l); };

    const std::uint32_t mask = station::ui::InstallConfigWithProgress(station, OperatorsPackage(50), true, options,
                                                                      [&](const std::string& m) { errors.push_back(m); });
    // Only the operators bit is compared, so other bits in the mask would not fail the test.
    EXPECT_EQ(mask & data::kCfgOperators, data::kCfgOperators);
    EXPECT_EQ(rtl::VarToInt(station.Query("SELECT COUNT(*) FROM Operators").Rows[0][0]), 50);
    EXPECT_TRUE(errors.empty());
    // The shared form is gone once the installation is over.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The first 12 bytes only, a package broken off too early to install.
    const std::string cut = OperatorsPackage(3).substr(0, 12);
    EXPECT_THROW(station::ui::InstallConfigWithProgress(station, cut, true, options,
                                                        [&](const std::string& m) { errors.push_back(m); }),
                 std::exception);
    // The list was still empty after the good package, so this one entry belongs to the damaged
    // one: reported once, as well as raised.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(station::ui::InstallConfigWithProgress(station, cut, false, options), 0u) << "answered, not raised";
    // Still the 50 operators of the first package: neither failed attempt removed or replaced
    // them.
    EXPECT_EQ(rtl::VarToInt(station.Query("SELECT COUNT(*) FROM Operators").Rows[0][0]), 50);
}

// Follows a package file from the inbox through the office link to the installer, first damaged
// and then whole, and watches when the file goes away.
TEST(ConfigInstallWindow, APackageFromTheInboxIsInstalledAndLeavesItOnlyThen)
{
    const std::string dir = os::testing::FreshTestFolder("ConfigInstallFromInbox");
    db::TSqliteDeskConnection station(dir + "/station.db3");
    data::stationdb::CreateStationSchema(station);
    core::TExchangeFolders folders;
    folders.InitBoxPaths(dir + "/boxes");
    // The number 7 answered here matches the prefix of the package's file name below.
    station::TOfficeLink link(nullptr, folders, [] { return 7; });
    std::vector<std::string> errors;
    // The installer asks for failures to be raised, so the exception passes out through the link's
    // InstallConfig; a returned 0 would not show there as an exception. The references it captures
    // must live as long as the link may call it.
    link.SetInstaller([&](const std::string& package) -> std::uint64_t {
        data::TConfigInstallOptions options;
        options.log = [](const std::string&) {};
        return station::ui::InstallConfigWithProgress(station, package, true, options,
                                                      [&](const std::string& m) { errors.push_back(m); });
    });
    const std::string inbox = folders.InboundDirName() + "/7-config.new";

    // A damaged package stays for the next try and is reported.
    os::testing::WriteFileBytes(inbox, OperatorsPackage(2).substr(0, 20));
    std::string package;
    // Taking a package reads it but does not use it up: after the failed installation the file
    // must still be in the inbox.
    ASSERT_TRUE(link.TakeNewConfig(package));
    EXPECT_THROW(link.InstallConfig(package), std::exception);
    EXPECT_TRUE(os::FileExists(inbox));
    EXPECT_EQ(errors.size(), 1u);

    // The whole package is written over the damaged one under the same name, so the retry follows
    // the same path and differs only in content.
    os::testing::WriteFileBytes(inbox, OperatorsPackage(2));
    ASSERT_TRUE(link.TakeNewConfig(package));
    EXPECT_EQ(link.InstallConfig(package) & data::kCfgOperators, data::kCfgOperators);
    EXPECT_FALSE(os::FileExists(inbox));
    // The count equals the 2 operators of the good package, so the damaged attempt left no rows
    // behind.
    EXPECT_EQ(rtl::VarToInt(station.Query("SELECT COUNT(*) FROM Operators").Rows[0][0]), 2);
}

}  // namespace
