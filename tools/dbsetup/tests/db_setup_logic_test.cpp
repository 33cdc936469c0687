// The window's decisions: the settings file chosen, the fields after
// loading, the path field's state, the checks and the save of "OK", and
// the connection test against a Firebird server on the loopback.
#include "tools/dbsetup/db_setup_logic.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/system/install_folders.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "platform/db/sqlite_desk_connection.h"
#include "platform/os/folders.h"
#include "platform/os/tests/free_ports.h"
#include "platform/os/tests/test_folder.h"

namespace tools::dbsetup {
namespace {

// The mode is set explicitly because the umask, or a file already there, would otherwise decide
// it, and the reader of the login refuses a password file that is open to others.
void WriteText(const std::string& file, const std::string& text, unsigned mode = 0600)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // mode changes.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    ::chmod(file.c_str(), mode);
}

// Read as bytes, so a carriage return left in the file would show up in a comparison. A missing
// file reads as an empty text.
std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program folder is "prog" inside the test folder, which makes the test folder its parent. The
// names given after -ini are not created, since the choice takes them without looking for the
// file.
TEST(DbSetupLogic, SettingsFileChoice)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool inProgramFolder;
        bool inParent;
        std::string expected;  // relative to the test folder; "=" + text for an argument
    };
    const Case cases[] = {
        {"-ini names the file", {"-ini", " /etc/other.ini "}, true, true, "=/etc/other.ini"},
        {"-INI ignores case", {"-INI", "x.ini"}, true, false, "=x.ini"},
        {"-ini as the last argument is ignored", {"-ini"}, true, false, "prog/trade.ini"},
        {"an empty -ini name is ignored", {"-ini", "  "}, false, true, "trade.ini"},
        {"the program folder's file", {}, true, true, "prog/trade.ini"},
        {"the parent folder's file", {}, false, true, "trade.ini"},
        {"neither: the program folder's, to be made", {}, false, false, "prog/trade.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its folder anew; a trade.ini left by the row before would change which
        // file is found.
        const std::string dir = os::testing::FreshTestFolder("dbsetup_choice");
        ASSERT_TRUE(os::ForceFolders(dir + "/prog"));
        if (c.inProgramFolder)
            WriteText(dir + "/prog/trade.ini", "");
        if (c.inParent)
            WriteText(dir + "/trade.ini", "");
        // "=x.ini" stands for the literal "x.ini", while "prog/trade.ini" gets the test folder in
        // front.
        const std::string expected = c.expected[0] == '=' ? c.expected.substr(1) : dir + "/" + c.expected;
        EXPECT_EQ(ChooseSettingsFile(c.args, dir + "/prog"), expected);
    }
}

// The computer is KASSA1 and the first file says kassa1, so that row also checks that case is
// ignored. The row without a colon has a path but no server, and its path field therefore stays
// disabled.
TEST(DbSetupLogic, LoadingAndThePathFieldsState)
{
    struct Case {
        const char* name;
        std::string fileText;  // empty: no file
        std::string server, path;
        bool netBeui;
        bool pathEditable;
    };
    const Case cases[] = {
        {"TCP/IP form, this computer", "User=SYSDBA\nDBPath=kassa1:/db/trade.fdb\n", "kassa1", "/db/trade.fdb",
         false, true},
        {"NetBEUI form, a remote server", "DBPath=\\\\office\\/db/trade.fdb\r\n", "office", "/db/trade.fdb", true,
         false},
        {"LOCALHOST enables the path", "DBPath=LOCALHOST:/db/t.fdb", "LOCALHOST", "/db/t.fdb", false, true},
        {"127.0.0.1 enables the path", "DBPath=127.0.0.1:/db/t.fdb", "127.0.0.1", "/db/t.fdb", false, true},
        {"localhost with a port enables the path", "DBPath=localhost/3056:/db/t.fdb", "localhost/3056",
         "/db/t.fdb", false, true},
        {"a name that only begins like localhost", "DBPath=localhost2:/db/t.fdb", "localhost2", "/db/t.fdb",
         false, false},
        {"no colon: the whole text is the path", "DBPath=/db/t.fdb", "", "/db/t.fdb", false, false},
        {"no file", "", "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("dbsetup_load");
        // Without a file Load returns early, and the row then sees the fields as they were
        // constructed.
        if (!c.fileText.empty())
            WriteText(dir + "/trade.ini", c.fileText);
        TDbSetupLogic logic(dir + "/trade.ini", "KASSA1");
        logic.Load();
        EXPECT_EQ(logic.Server(), c.server);
        EXPECT_EQ(logic.Path(), c.path);
        EXPECT_EQ(logic.NetBeui(), c.netBeui);
        EXPECT_EQ(logic.CanEditDbPath(), c.pathEditable);
    }
}

// One object goes through all the steps, so each expectation depends on the calls before it.
// Blanks stay in the fields and are dropped only where the text is built.
TEST(DbSetupLogic, ShownDbPathFollowsTheFields)
{
    const std::string dir = os::testing::FreshTestFolder("dbsetup_shown");
    WriteText(dir + "/trade.ini", "DBPath= odd text \n");
    TDbSetupLogic logic(dir + "/trade.ini", "KASSA1");
    logic.Load();
    EXPECT_EQ(logic.ShownDbPath(), " odd text ") << "the file's text until a field changes";
    logic.SetServer(" office ");
    EXPECT_EQ(logic.ShownDbPath(), " odd text ") << "typing in the server field alone changes nothing";
    // Both fields are trimmed at this point: " office " and " odd text " give "office:odd text".
    logic.ServerLeft();
    EXPECT_EQ(logic.ShownDbPath(), "office:odd text");
    EXPECT_FALSE(logic.CanEditDbPath());
    // The switch rebuilds the text at once, with no ServerLeft() in between, as SetPath does
    // below.
    logic.SetNetBeui(true);
    EXPECT_EQ(logic.ShownDbPath(), "\\\\office\\odd text");
    logic.SetPath(" /db/t.fdb ");
    EXPECT_EQ(logic.ShownDbPath(), "\\\\office\\/db/t.fdb");
}

// The row with both fields empty fixes the order of the checks, as either refusal would fit it.
// The network path rows expect no field to be focused, since one message covers both the server
// and the path.
TEST(DbSetupLogic, OkChecksInOrder)
{
    using Field = DbSetupRefusal::Field;
    const std::string network = "Сетевые пути не допускаются. Укажите локальный, для сервера БД, путь к базе данных.";
    struct Case {
        const char* name;
        std::string server, path;
        Field focus;
        std::string message;
    };
    const Case cases[] = {
        {"no server", "  ", "/db/t.fdb", Field::Server, "Укажите имя сервера."},
        {"no server and no path: the server first", "", "", Field::Server, "Укажите имя сервера."},
        {"no path", "kassa1", " ", Field::Path, "Укажите путь к БД FireBird."},
        {"a UNC path", "kassa1", "\\\\office\\share\\t.fdb", Field::None, network},
        {"a UNC server", "\\\\office", "/db/t.fdb", Field::None, network},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("dbsetup_ok");
        // A known text is written first, so that the last comparison can show that a refused save
        // left the file alone.
        WriteText(dir + "/trade.ini", "DBPath=old:/x.fdb\n");
        TDbSetupLogic logic(dir + "/trade.ini", "KASSA1");
        logic.Load();
        logic.SetServer(c.server);
        logic.SetPath(c.path);
        const auto refusal = logic.Save();
        // Asserted and not merely expected, because the next lines dereference the refusal.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->focus, c.focus);
        EXPECT_EQ(refusal->message, c.message);
        EXPECT_EQ(ReadText(dir + "/trade.ini"), "DBPath=old:/x.fdb\n") << "a refusal writes nothing";
    }
}

TEST(DbSetupLogic, WhatTheProgramsWouldRefuseIsNotSaved)
{
    // One rule with the programs and the demo station's maker: the form
    // they would refuse is refused here with their text.
    struct Case {
        const char* name;
        std::string server, path;
        bool netBeui;
        std::string saved;  // "" for a refusal
    };
    // Over TCP a relative path is refused for localhost, but a short name is accepted for another
    // server. The NetBEUI form wants a full path even for another server, so "shop.fdb" on office
    // is refused and "/db/shop.fdb" is saved.
    const Case cases[] = {
        {"a path the programs would take from their current folder", "localhost", "data/db/trade.fdb", false, ""},
        {"another server's alias is its own business", "office", "shop", false, "office:shop"},
        {"this computer's file through localhost", "localhost", "/st/trade.fdb", false, "localhost:/st/trade.fdb"},
        {"with the station's port", "localhost/3066", "/st/trade.fdb", false, "localhost/3066:/st/trade.fdb"},
        {"NetBEUI needs the server's full path", "office", "shop.fdb", true, ""},
        {"NetBEUI with it", "office", "/db/shop.fdb", true, "\\\\office\\/db/shop.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("dbsetup_rule");
        const std::string file = dir + "/trade.ini";
        WriteText(file, "DBPath=/old/trade.fdb\n");
        TDbSetupLogic logic(file, "KASSA1");
        logic.Load();
        logic.SetServer(c.server);
        logic.SetPath(c.path);
        // The last setter rebuilds the shown text from all three fields, so ShownDbPath() below is
        // the same text that Save checks.
        logic.SetNetBeui(c.netBeui);
        const auto refusal = logic.Save();
        if (c.saved.empty()) {
            ASSERT_TRUE(refusal.has_value());
            EXPECT_EQ(refusal->focus, DbSetupRefusal::Field::Path);
            EXPECT_EQ(refusal->message, "В файле настроек " + file +
                                            " путь к БД Firebird должен быть полным путём к файлу этого компьютера: " +
                                            logic.ShownDbPath());
            EXPECT_EQ(ReadText(file), "DBPath=/old/trade.fdb\n");
            // The connector is there to fail the row if it is called. TestConnection asks the same
            // rule before it reads the login or runs the starter, and so returns first.
            const ConnectionResult tested = logic.TestConnection([](const std::string&, const data::FirebirdLogin&) {
                ADD_FAILURE() << "a refused form is not connected";
            });
            EXPECT_FALSE(tested.ok);
            EXPECT_EQ(tested.message, refusal->message);
            continue;
        }
        EXPECT_FALSE(refusal.has_value()) << refusal->message;
        // The whole file is compared, which also shows that the old DBPath line was replaced and
        // not joined by a second one.
        EXPECT_EQ(ReadText(file), "DBPath=" + c.saved + "\n");
    }
}

// The first row puts DBPath between other lines and expects it in the same place afterwards. Its
// line ends change from CR LF to LF, because the file is written anew from its list of lines.
TEST(DbSetupLogic, SavingKeepsEveryOtherLineAndTheMode)
{
    struct Case {
        const char* name;
        std::string before;  // "-": no file
        bool netBeui;
        std::string after;
        unsigned mode;
    };
    const Case cases[] = {
        {"replaces DBPath in place", "User=SYSDBA\r\nDBPath=old:/x.fdb\r\nPassword=s3cret\r\nServerPort=3057\r\n",
         false, "User=SYSDBA\nDBPath=kassa1:/db/t.fdb\nPassword=s3cret\nServerPort=3057\n", 0600},
        {"NetBEUI form", "DBPath=old:/x.fdb\n", true, "DBPath=\\\\kassa1\\/db/t.fdb\n", 0600},
        {"adds DBPath to a file without it", "User=SYSDBA\n", false, "User=SYSDBA\nDBPath=kassa1:/db/t.fdb\n",
         0600},
        {"a missing file is made, for its owner only", "-", false, "DBPath=kassa1:/db/t.fdb\n", 0600},
        {"the file keeps the mode it had", "DBPath=a:b\n", false, "DBPath=kassa1:/db/t.fdb\n", 0640},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = os::testing::FreshTestFolder("dbsetup_save");
        const std::string file = dir + "/trade.ini";
        // For "-" nothing is written, so the 0600 checked at the end is the mode Save gave the new
        // file and not the one set by WriteText.
        if (c.before != "-")
            WriteText(file, c.before, c.mode);
        TDbSetupLogic logic(file, "KASSA1");
        logic.Load();
        // The blanks are deliberate: the saved line must hold the trimmed server and path.
        logic.SetServer(" kassa1 ");
        logic.SetPath(" /db/t.fdb ");
        logic.SetNetBeui(c.netBeui);
        EXPECT_FALSE(logic.Save().has_value());
        EXPECT_EQ(ReadText(file), c.after);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// Covers three states of the station database: missing, readable and damaged. The first and the
// last both leave this computer as the sole choice.
TEST(DbSetupLogic, ServerChoicesFromTheStationsWorkstations)
{
    const std::string dir = os::testing::FreshTestFolder("dbsetup_servers");
    EXPECT_EQ(ServerChoices("KASSA1", dir + "/none.db3"), std::vector<std::string>{"KASSA1"});
    {
        // The inner block closes this connection before ServerChoices opens the same file.
        db::TSqliteDeskConnection station(dir + "/station.db3");
        station.Exec("CREATE TABLE wkst(WSID SMALLINT, ComputerName VARCHAR(64), TradeObjType INTEGER, "
                     "PRIMARY KEY(WSID))");
        // Workstation 2 goes in before 1, so the expected order has to come from the sort by WSID.
        // "kassa1" equals this computer when case is ignored, the empty name is dropped, and SHOP
        // is offered although its TradeObjType differs.
        station.Exec("INSERT INTO wkst VALUES (2, 'POS2', 0), (1, 'kassa1', 0), (3, '', 0), (4, 'SHOP', 2)");
    }
    EXPECT_EQ(ServerChoices("KASSA1", dir + "/station.db3"), (std::vector<std::string>{"KASSA1", "POS2", "SHOP"}))
        << "this computer once, empty names left out, in workstation order";
    // Reading this file throws inside ServerChoices, which catches it and returns the list as it
    // stands.
    WriteText(dir + "/broken.db3", "not a database");
    EXPECT_EQ(ServerChoices("KASSA1", dir + "/broken.db3"), std::vector<std::string>{"KASSA1"});
}

// The connector is replaced by one that records its arguments, so no Firebird server is needed.
// The default starter still runs but returns early, as "srv:/db/t.fdb" does not begin with
// "localhost/" and the port.
TEST(DbSetupLogic, ConnectionTestUsesTheChosenFormAndTheSettingsLogin)
{
    const std::string dir = os::testing::FreshTestFolder("dbsetup_connector");
    struct Case {
        const char* name;
        std::string settings;
        unsigned mode;
        bool netBeui;
        std::string path, user, password;  // what the connector gets; empty path: not called
        bool ok;
    };
    const Case cases[] = {
        {"the file's login", "User=KASSA\nPassword=pw1\n", 0600, false, "srv:/db/t.fdb", "KASSA", "pw1", true},
        {"NetBEUI goes over TCP", "Password=pw1\n", 0600, true, "srv:/db/t.fdb", "SYSDBA", "pw1", true},
        {"no password: the tools' default", "User=SYSDBA\n", 0600, false, "srv:/db/t.fdb", "SYSDBA", "plovnibur",
         true},
        {"a password open to others is refused", "Password=pw1\n", 0644, false, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir + "/trade.ini", c.settings, c.mode);
        // Load is not called: the fields come from the setters, and TestConnection reads the login
        // from the file itself.
        TDbSetupLogic logic(dir + "/trade.ini", "KASSA1");
        logic.SetServer("srv");
        logic.SetPath("/db/t.fdb");
        logic.SetNetBeui(c.netBeui);
        std::string path;
        data::FirebirdLogin login;
        // Path and login are captured by reference and start out empty. In the refused row the
        // login read throws before the connector is reached, so the path is still empty when
        // compared.
        const ConnectionResult result = logic.TestConnection([&](const std::string& p, const data::FirebirdLogin& l) {
            path = p;
            login = l;
        });
        EXPECT_EQ(result.ok, c.ok) << result.message;
        EXPECT_EQ(path, c.path);
        if (c.ok) {
            EXPECT_EQ(result.message, "Подключение прошло успешно!");
            EXPECT_EQ(login.user, c.user);
            EXPECT_EQ(login.password, c.password);
        } else {
            // The refusal has to tell the user how to cure it, so the command for the right mode
            // must be in the message.
            EXPECT_NE(result.message.find("chmod 600"), std::string::npos) << result.message;
        }
    }
}

// Adds nothing to the base fixture; it gives the test below a suite name of its own.
class DbSetupClient : public data::testing::FirebirdTest {};

// A server that takes the connection and never answers: the test gives up
// after its own time-out, not the client's three minutes.
TEST_F(DbSetupClient, ASilentServerIsGivenUpAfterTheTimeOut)
{
    // The socket listens, but nothing here calls accept. The system completes the TCP connection
    // from the listen queue, so the client gets through and then waits for an answer that does not
    // come.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and bind picks a free one; getsockname reads back which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // The port is in network byte order in the structure and has to be turned before it is
    // printed.
    const std::string path = "127.0.0.1/" + std::to_string(ntohs(a.sin_port)) + ":/db/trade.fdb";
    const auto begun = std::chrono::steady_clock::now();
    // Calls the form with an explicit limit, so the test waits about 2 seconds and not the 15 of
    // the window's own test.
    EXPECT_ANY_THROW(ConnectFirebirdWithin(path, {"SYSDBA", "masterkey"}, 2));
    const auto waited = std::chrono::steady_clock::now() - begun;
    // The bound lies well above the 2 seconds asked for, to allow for a slow machine, and well
    // below the client's 180.
    EXPECT_LT(waited, std::chrono::seconds(30)) << "the attach waited for the client's own time-out";
    ::close(listener);
}

// Gives each of its tests a started server and an empty trade database created through it. The
// settings file is left to the test, which writes one for every row.
class DbSetupServer : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // A skip inside SetUp also keeps the test body from running, so a machine where the server
        // cannot start reports a skip and not a failure.
        if (!server_.Start())
            GTEST_SKIP() << server_.Problem();
        // Short: the server's name and port come before the path, which
        // reaches the server only up to 127 bytes.
        net_ = os::testing::FreshTestFolder("dbs");
        database_ = net_ + "/trade.fdb";
        // Created through the server's own address, so the database is made by the same server
        // that later opens it.
        data::CreateFirebirdDatabase(server_.Url(database_), "WIN1251", "SYSDBA",
                                     data::testing::FirebirdServer::SysdbaPassword());
    }

    data::testing::FirebirdServer server_;
    std::string net_;
    std::string database_;
};

// Uses the default connector and starter, so the rows make real attaches. The failing rows check
// only that some message came back, because its words are the engine's.
TEST_F(DbSetupServer, ConnectionTestAgainstTheLoopbackServer)
{
    // With the port in the server field the path is used as it stands and is not sent to the
    // ServerPort of the settings.
    const std::string server = "localhost/" + std::to_string(server_.Port());
    const std::string good = "Password=" + data::testing::FirebirdServer::SysdbaPassword() + "\n";
    struct Case {
        const char* name;
        std::string settings;
        bool netBeui;
        std::string path;
        bool ok;
    };
    const Case cases[] = {
        {"TCP/IP form", good, false, database_, true},
        {"NetBEUI form, over TCP to the same server and path", good, true, database_, true},
        {"another user of the server", "User=KASSA\nPassword=" + data::testing::FirebirdServer::OtherPassword() + "\n",
         false, database_, true},
        {"a file the server does not have", good, false, net_ + "/none.fdb", false},
        {"a wrong password", "Password=wrong\n", false, database_, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(net_ + "/trade.ini", c.settings);
        TDbSetupLogic logic(net_ + "/trade.ini", "KASSA1");
        logic.SetServer(server);
        logic.SetPath(c.path);
        // With NetBEUI on, the field text begins with two backslashes, yet the attach goes to the
        // same "localhost/port:path" as in the first row.
        logic.SetNetBeui(c.netBeui);
        const ConnectionResult result = logic.TestConnection();
        EXPECT_EQ(result.ok, c.ok) << result.message;
        if (c.ok)
            EXPECT_EQ(result.message, "Подключение прошло успешно!");
        else
            EXPECT_FALSE(result.message.empty());
    }
}

// The demo station's way: the trade database of this computer shared by
// the station's local server on the settings' ServerPort.
TEST(DbSetupStationServer, ThePathTheStationUsesTestsGood)
{
    if (!data::testing::ShareThroughStationServer())
        GTEST_SKIP() << data::testing::StationServer::Get().problem;
    const data::testing::StationServer& st = data::testing::StationServer::Get();
    const std::string dir = os::testing::FreshTestFolder("dbst");
    const std::string database = dir + "/trade.fdb";
    st.CreateShared(database)->Close();
    data::StopSharingDatabases();  // the tool itself shares nothing
    const std::string settings = dir + "/trade.ini";
    // The file holds everything the test needs to find the server: a bare DBPath, the login, and
    // the root and port of the station's server.
    WriteText(settings, "DBPath=" + database + "\nUser=" + st.login.user + "\nPassword=" + st.login.password +
                            "\nServerRoot=" + st.server.root + "\nServerPort=" + std::to_string(st.server.port) +
                            "\n");
    const std::string port = std::to_string(st.server.port);
    struct Case {
        const char* name;
        std::string server, path;  // "=": as the file has it
        std::string attached;
        bool ok;
    };
    // The first four rows write the same database in different ways and must all arrive at one
    // address. The fourth names the port itself and so takes the other branch of
    // ProgramsConnectionPath.
    const Case cases[] = {
        {"the demo's own DBPath, a bare path", "=", "=", "localhost/" + port + ":" + database, true},
        {"this computer through localhost", "localhost", database, "localhost/" + port + ":" + database, true},
        {"this computer by its name", "KASSA1", database, "localhost/" + port + ":" + database, true},
        {"the station's port given", "localhost/" + port, database, "localhost/" + port + ":" + database, true},
        {"a file the server does not have", "localhost", dir + "/none.fdb", "localhost/" + port + ":" + dir + "/none.fdb",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDbSetupLogic logic(settings, "KASSA1");
        logic.Load();
        // "=" keeps what Load read from the file; in the first row that is an empty server and the
        // bare path.
        if (c.server != "=")
            logic.SetServer(c.server);
        if (c.path != "=")
            logic.SetPath(c.path);
        logic.ServerLeft();
        // Compared before the attach, so a wrong address shows up separately from a failed
        // connection.
        EXPECT_EQ(logic.TestPath(), c.attached);
        const ConnectionResult result = logic.TestConnection();
        EXPECT_EQ(result.ok, c.ok) << result.message;
        if (c.ok) {
            EXPECT_EQ(result.message, "Подключение прошло успешно!");
            continue;
        }
        // Our text first, the engine's detail after it.
        const std::string ours = "Не удалось подключиться к базе данных " + c.attached + ":\n";
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with our text.
        EXPECT_EQ(result.message.rfind(ours, 0), 0u) << result.message;
        EXPECT_GT(result.message.size(), ours.size()) << "the engine's words follow";
    }
    // What tested good is what the programs open: the same text read back
    // as the installation's DBPath, through the station's server.
    TDbSetupLogic saving(settings, "KASSA1");
    saving.Load();
    // Only the server changes; the path is the one loaded from the bare DBPath, so Save writes
    // "localhost:" and the database file.
    saving.SetServer("localhost");
    saving.ServerLeft();
    ASSERT_FALSE(saving.Save().has_value());
    const auto target = core::ParseFirebirdDbPath("localhost:" + database, "KASSA1");
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->file, database) << "the demo station's maker takes it as its file";
}

// The path carries the port of the settings and nothing is listening there, so StartStationServer
// gets past its first check and stops at the empty password.
TEST(DbSetupLogic, NoServerIsStartedWithoutThePasswordOfTheSettings)
{
    const std::string dir = os::testing::FreshTestFolder("dbsetup_nostart");
    // A free port is taken so that the last check is not answered by some other server already
    // running on the machine.
    const std::uint16_t port = os::testing::FreeLocalPort();
    ASSERT_NE(port, 0);
    // The user is given but no Password line, which leaves the password of the settings login
    // empty.
    WriteText(dir + "/trade.ini", "User=SYSDBA\nServerPort=" + std::to_string(port) + "\n");
    EXPECT_NO_THROW(StartStationServer("localhost/" + std::to_string(port) + ":/x/trade.fdb", dir + "/trade.ini"));
    EXPECT_FALSE(data::LoopbackPortAccepts(port)) << "the tools' default password never seeds a server";
}

}  // namespace
}  // namespace tools::dbsetup
