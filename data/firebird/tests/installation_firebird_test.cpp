/*
 * Checks how the settings file decides whether databases are opened through a local server, and
 * with which root folder and port. Parsing is tested on plain text; the start-up tests then run
 * the real steps, which change the process's environment, its choice of server and its installed
 * hooks. Since these are shared by the whole test program, a guard object saves the first two and
 * puts them back when the test ends.
 */
#include "data/firebird/installation_firebird.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/base/runtime/db_services.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_dataset.h"
#include "fb_fixture.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

TEST(InstallationFirebird, LocalServerOfTheSettings)
{
    // A relative root is resolved against the folder of the settings file, not the current folder:
    // data/srv beside /st/trade.ini becomes /st/data/srv. A key that is absent or empty gives the
    // default.
    const struct {
        const char* name;
        std::string text;
        std::string settingsFile;
        std::string root;
        std::uint16_t port;
    } rows[] = {
        {"no keys: fbserver beside the file on the station's port", "DBPath=/st/data/db/trade.fdb\n",
         "/st/trade.ini", "/st/fbserver", kLocalFirebirdPort},
        {"an absolute root and a port", "ServerRoot=/var/nr/fb\r\nServerPort=3157\r\n", "/st/trade.ini",
         "/var/nr/fb", 3157},
        {"a relative root is the settings file's", "serverroot = data/srv \n", "/st/trade.ini", "/st/data/srv",
         kLocalFirebirdPort},
        {"names ignore case, blanks trimmed", " SERVERPORT =  4000 \n", "/st/trade.ini", "/st/fbserver", 4000},
        {"the last line wins", "ServerPort=4000\nServerPort=4001\n", "/st/trade.ini", "/st/fbserver", 4001},
        {"an empty root is the default", "ServerRoot=\n", "/st/trade.ini", "/st/fbserver", kLocalFirebirdPort},
        {"an empty port is the default", "ServerPort=\r\n", "/st/trade.ini", "/st/fbserver", kLocalFirebirdPort},
        {"the highest port", "ServerPort=65535", "/st/trade.ini", "/st/fbserver", 65535},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const LocalFirebirdServer server = ParseLocalServerSettings(row.text, row.settingsFile);
        EXPECT_EQ(server.root, row.root);
        EXPECT_EQ(server.port, row.port);
    }
}

TEST(InstallationFirebird, MalformedPortsAreRefusedWithTheirValue)
{
    // The port must be plain decimal digits in range: 65536 is one too many for 16 bits, and
    // signs, a hex prefix or an inner blank are refused. 3050, Firebird's standard port, is in
    // range and refused all the same.
    for (const char* value : {"0", "3050", "65536", "99999", "123456", "-1", "+80", "80x", "0x50", "8 0", "порт"}) {
        SCOPED_TRACE(value);
        try {
            ParseLocalServerSettings(std::string("ServerPort=") + value + "\n", "/st/trade.ini");
            // Unlike FAIL, this does not leave the function, so the remaining values are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const EFirebirdSettingsError& e) {
            EXPECT_NE(e.Message().find("/st/trade.ini"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("неправильный порт локального сервера Firebird"), std::string::npos)
                << e.Message();
        }
    }
}

// The process's Firebird environment and choice of server, put back after
// a case that shares.
class SharedStateKept {
public:
    // Takes the current choice of server when built, so it has to be declared before the test
    // changes anything.
    SharedStateKept() : server_(SharedDatabaseServer())
    {
        for (const char* name : {"FIREBIRD", "FIREBIRD_LOCK"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    // Runs on every way out of the test, a failed ASSERT included. An empty server_ means nothing
    // was shared before, so sharing is stopped again.
    ~SharedStateKept()
    {
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
        if (server_) ShareDatabasesThroughLocalServer(*server_);
        else StopSharingDatabases();
    }

private:
    std::optional<LocalFirebirdServer> server_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The program's Firebird start-up step plugs the binding in before any
// database opens, with or without the installation's folders and settings.
// (Run alone, no other test has installed them first.)
TEST(InstallationFirebird, TheStartUpStepInstallsTheDataSetHooksAndTheBackupService)
{
    SharedStateKept kept;
    try {
        ShareInstallationFirebird();
    } catch (const std::exception&) {
        // Without the installation's folders it raises after the binding.
    }
    EXPECT_NE(DataSetHooks().createField, nullptr);
    EXPECT_NE(DataSetHooks().createBlobStream, nullptr);
    EXPECT_NE(DataSetHooks().compileLocalFilter, nullptr);
    EXPECT_NE(DataSetHooks().fieldsBound, nullptr);
    // The setter returns the service it replaces, so setting null is a way to read the current
    // one; it is put back two lines below.
    core::FirebirdBackupService* service = core::SetFirebirdBackupService(nullptr);
    EXPECT_NE(service, nullptr);
    core::SetFirebirdBackupService(service);
}

TEST(InstallationFirebird, SharesOnlyWithTheSettingsFile)
{
    // The client library keeps the root it loaded with; the cases below
    // only change the environment, which is put back.
    testing::EnsureFirebirdRoot();
    SharedStateKept kept;
    const std::string dir = os::testing::FreshTestFolder("installation_firebird");
    // Begins with nothing shared, so the result does not depend on tests that ran earlier.
    StopSharingDatabases();

    EXPECT_FALSE(ShareFirebirdOfSettings(dir + "/trade.ini", dir + "/root"));
    EXPECT_FALSE(SharedDatabaseServer()) << "no settings file: the embedded engine stays";
    EXPECT_FALSE(std::filesystem::exists(dir + "/root")) << "and no root is written";
    EXPECT_EQ(SharedDatabasePath(dir + "/trade.fdb"), dir + "/trade.fdb");

    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the next line reads it.
    std::ofstream(dir + "/trade.ini") << "DBPath=" << dir << "/trade.fdb\nServerPort=3999\n";
    EXPECT_TRUE(ShareFirebirdOfSettings(dir + "/trade.ini", dir + "/root"));
    EXPECT_TRUE(std::filesystem::exists(dir + "/root/firebird.conf"));
    EXPECT_EQ(std::string(std::getenv("FIREBIRD")), dir + "/root");
    const auto server = SharedDatabaseServer();
    // Stops the test here if there is no server, since the lines below dereference it.
    ASSERT_TRUE(server);
    // Two roots are in play: the server's defaults to fbserver beside the settings file, while the
    // folder passed in receives firebird.conf and becomes FIREBIRD.
    EXPECT_EQ(server->root, dir + "/fbserver");
    EXPECT_EQ(server->port, 3999);
    // A local path gets the host and port in front; one that already names a server is passed
    // through.
    EXPECT_EQ(SharedDatabasePath(dir + "/trade.fdb"), "localhost/3999:" + dir + "/trade.fdb");
    EXPECT_EQ(SharedDatabasePath("office:/db/trade.fdb"), "office:/db/trade.fdb") << "a server's path stays";

    // A malformed port stops the start before anything is shared.
    StopSharingDatabases();
    std::ofstream(dir + "/trade.ini", std::ios::trunc) << "ServerPort=3050\n";
    // The port is checked before anything takes effect: after the exception no server is shared
    // and the new root folder does not exist.
    EXPECT_THROW(ShareFirebirdOfSettings(dir + "/trade.ini", dir + "/root2"), EFirebirdSettingsError);
    EXPECT_FALSE(SharedDatabaseServer());
    EXPECT_FALSE(std::filesystem::exists(dir + "/root2"));
}

}  // namespace
}  // namespace data
