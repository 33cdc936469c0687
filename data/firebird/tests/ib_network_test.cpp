// Connections, losses and services through a Firebird server process on
// loopback (fb_server_fixture.h). Skipped with the reason when the machine
// has no server binary.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <typeinfo>

#include "core/base/runtime/db_services.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_event_alerter.h"
#include "data/firebird/ib_service.h"
#include "fb_server_fixture.h"

namespace data {
namespace {

using testing::FirebirdServer;

// A started transaction and a statement on it, kept across a loss.
struct Session {
    // Starts the transaction at once, so the database must already be open, and it has to outlive
    // the session.
    explicit Session(TibcDatabase& db)
    {
        tr.SetDatabase(&db);
        tr.Start();
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
    }
    // Declared before the statement so that it is destroyed after it.
    TibcTransaction tr;
    TibcStatement st;
};

class IbNetwork : public testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // The skip also leaves SetUp, so neither the folder nor the test body is reached without a
        // server.
        if (!server_.Start())
            GTEST_SKIP() << server_.Problem();
        net_ = os::testing::FreshTestFolder("net");
    }

    // The settings file as an installation keeps it: owner-only.
    FirebirdLogin Settings(const std::string& text)
    {
        const std::string file = folder_ + "/trade.ini";
        {
            // The inner block closes the stream, so the text is on disk before the rights are set
            // and the file is read. A later call overwrites the same file, while logins already
            // returned keep their values.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << text;
        }
        ::chmod(file.c_str(), 0600);
        return ReadFirebirdSettings(file);
    }
    // Names no user and so relies on the default, SYSDBA.
    FirebirdLogin SysdbaLogin() { return Settings("Password=" + FirebirdServer::SysdbaPassword() + "\n"); }

    // A new database on the server (made as SYSDBA) with one table.
    std::string CreateOnServer(const std::string& name)
    {
        const std::string url = server_.Url(net_ + "/" + name);
        CreateFirebirdDatabase(url, "WIN1251", "SYSDBA", FirebirdServer::SysdbaPassword());
        auto db = NetDatabase(url, SysdbaLogin());
        db->Open();
        Exec(*db, "CREATE TABLE WARE (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40))");
        Exec(*db, "INSERT INTO WARE VALUES (1, 'Бензин АИ-95')");
        // The table belongs to SYSDBA, so the second user could not read it without this grant.
        Exec(*db, "GRANT SELECT ON WARE TO " + std::string(FirebirdServer::kOtherUser));
        return url;
    }
    // Returns the database still closed. The settings are applied but not tried, which lets tests
    // with a wrong password fail at a point they choose.
    std::unique_ptr<TibcDatabase> NetDatabase(const std::string& url, const FirebirdLogin& login)
    {
        auto db = std::make_unique<TibcDatabase>();
        db->ConnectParams().SetPath(url);
        db->ConnectParams().SetCharacterSet("WIN1251");
        ApplyFirebirdLogin(*db, login);
        return db;
    }

    FirebirdServer server_;
    std::string net_;
};

TEST_F(IbNetwork, LoginWithTheConfiguredUser)
{
    const std::string url = CreateOnServer("login.fdb");
    struct Row {
        const char* name;
        std::string settings;
        const char* user;
    } rows[] = {
        {"user and password of the settings",
         "User=" + std::string(FirebirdServer::kOtherUser) + "\nPassword=" + FirebirdServer::OtherPassword() + "\n",
         FirebirdServer::kOtherUser},
        {"no User line: the configured default SYSDBA", "Password=" + FirebirdServer::SysdbaPassword() + "\n",
         "SYSDBA"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto db = NetDatabase(url, Settings(r.settings));
        db->Open();
        EXPECT_TRUE(db->Connected());
        // Asks the server who is logged in; the client's own parameters would only repeat the
        // settings.
        EXPECT_EQ(rtl::Variant(std::string(r.user)), Query(*db, "SELECT TRIM(CURRENT_USER) FROM RDB$DATABASE"));
        // Reads the row as either user, so it checks the grant as well as the Cyrillic text under
        // WIN1251.
        EXPECT_EQ(rtl::Variant(std::string("Бензин АИ-95")), Query(*db, "SELECT NAME FROM WARE WHERE ID = 1"));
        EXPECT_NE(std::string::npos, db->GetServerVersion().find("3.0"));
        db->Close();
    }
}

TEST_F(IbNetwork, RefusedLoginIsAPlainErrorAndNoLoss)
{
    const std::string url = CreateOnServer("refused.fdb");
    struct Row {
        const char* name;
        std::string settings;
    } rows[] = {
        {"wrong password", "Password=not-" + FirebirdServer::SysdbaPassword() + "\n"},
        {"no password configured", "User=SYSDBA\n"},
        {"unknown user", "User=NOBODY\nPassword=" + FirebirdServer::SysdbaPassword() + "\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto db = NetDatabase(url, Settings(r.settings));
        int lost = 0;
        db->OnConnectionLost = [&](TibcDatabase&) { ++lost; };
        try {
            db->Open();
            ADD_FAILURE() << "the server let us in";
        } catch (const EInterbaseError& e) {
            // The handler would catch a subclass too, so the exact type is compared. A subclass
            // here would let callers take a wrong password for something else.
            EXPECT_EQ(typeid(EInterbaseError), typeid(e)) << "no subclass for a refused login";
            EXPECT_TRUE(e.HasErrorCode(kIscLogin, kIscLogin)) << e.what();
        }
        EXPECT_FALSE(db->Connected());
        // A refused attempt must leave no connection id behind.
        EXPECT_EQ(0, db->GetConnectionID());
        EXPECT_EQ(0, lost) << "a refused login is not a lost connection";
    }
}

TEST_F(IbNetwork, LostServerClosesTheDatabaseAndReconnectsOnDemand)
{
    // Both rows use one database, so the second also shows that the file survived the kill and the
    // restart of the first.
    const std::string url = CreateOnServer("lost.fdb");
    struct Row {
        const char* name;
        bool kill;  // SIGKILL, else an orderly stop
    } rows[] = {{"server killed", true}, {"server stopped", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto db = NetDatabase(url, SysdbaLogin());
        int lost = 0, afterDisconnect = 0;
        db->OnConnectionLost = [&](TibcDatabase& d) {
            ++lost;
            EXPECT_FALSE(d.Connected()) << "closed before the listeners hear of it";
        };
        db->AfterDisconnect = [&](TibcDatabase&) { ++afterDisconnect; };
        db->Open();
        const std::int32_t firstId = db->GetConnectionID();
        // The session and the alerter are declared after the database and so are destroyed before
        // it, also when an ASSERT leaves the test early.
        Session session(*db);
        TibcTransaction& tr = session.tr;
        TibcStatement& st = session.st;
        st.SetSQL("SELECT COUNT(*) FROM WARE");
        // Prepared and run once before the loss, so that a live handle exists which must not be
        // used again later.
        st.Prepare();
        EXPECT_EQ(rtl::Variant(1LL), st.Execute());
        TibcEventAlerter alerter;
        alerter.SetEventName("WARE_CHANGED");
        // With AutoQueue the alerter registers itself again after a reconnect; the test relies on
        // that below.
        alerter.AutoQueue = true;
        alerter.SetDatabase(db.get());
        alerter.SetQueued(true);
        // Waits out the first delivery, so that the loss hits a finished registration and not one
        // still being set up.
        ASSERT_TRUE(dispatcher_.WaitUntil([&] { return !alerter.AwaitingFirstDelivery(); }, 10000));

        r.kill ? server_.Kill() : server_.Stop();
        try {
            // The client notices the loss only on its next call to the server, so this Execute is
            // what starts the clean-up checked below.
            st.Execute();
            ADD_FAILURE() << "a dead server answered";
        } catch (const EInterbaseError& e) {
            // Needed before front() is called on the list.
            ASSERT_FALSE(e.ErrorCodes().empty());
            EXPECT_TRUE(IsConnectionLossCode(e.ErrorCodes().front())) << e.what();
        }
        EXPECT_FALSE(db->Connected());
        EXPECT_EQ(0, db->GetConnectionID()) << "loss mode drops the id";
        EXPECT_EQ(1, lost);
        // AfterDisconnect belongs to an orderly Close; OnConnectionLost takes its place here. The
        // counter reaches 1 only with the Close at the end of the loop.
        EXPECT_EQ(0, afterDisconnect) << "no detach in loss mode";
        EXPECT_FALSE(tr.Active()) << "the transaction let go of its handle without a server call";
        EXPECT_FALSE(st.GetPrepared()) << "the statement's handle belongs to the dead attachment";
        EXPECT_THROW(st.Execute(), EDatabaseError) << "no use of a closed database";
        EXPECT_FALSE(alerter.Queued()) << "the dead registration is forgotten, not cancelled";
        // Work queued by the loss runs now, before a new attachment exists that it could touch.
        dispatcher_.ProcessPending();

        // Back again: a new attachment, new handles, the old ones never sent.
        ASSERT_TRUE(server_.Start(true)) << server_.Problem();
        // The path was set before the loss, so the server has to be back at the same address for
        // this to work.
        db->Open();
        EXPECT_GT(db->GetConnectionID(), firstId);
        EXPECT_TRUE(alerter.Queued()) << "queued again on the new attachment";
        // The transaction does not restart by itself. The statement does prepare itself again on
        // Execute, which is why no Prepare follows.
        tr.Start();
        EXPECT_EQ(rtl::Variant(1LL), st.Execute()) << "prepared again under the new attachment";
        tr.Commit();
        // Cancelled while the attachment is still alive, before the database closes.
        alerter.SetQueued(false);
        db->Close();
        EXPECT_EQ(1, afterDisconnect);
    }
}

TEST_F(IbNetwork, BackupAndRestoreThroughTheServersServiceManager)
{
    const std::string url = CreateOnServer("source.fdb");
    const std::string backupFile = folder_ + "/source.fbk";
    auto source = NetDatabase(url, SysdbaLogin());
    TibcBackup backup;
    // The source database is never opened here; the backup takes only its path and login and makes
    // its own connection to the service manager.
    backup.DataBase = source.get();
    backup.BackupFiles = {backupFile};
    std::vector<std::string> backupLines;
    backup.OnLogWriteEvent = [&](TibcService&, const std::string& line) { backupLines.push_back(line); };
    // Host and port come from the database's URL, and the service manager's name takes the place
    // of the file path.
    EXPECT_EQ("localhost/" + std::to_string(server_.Port()) + ":service_mgr", backup.ServiceName());
    backup.Execute();
    EXPECT_FALSE(backupLines.empty()) << "the verbose run reports its lines";
    struct stat st {};
    ASSERT_EQ(0, ::stat(backupFile.c_str(), &st));
    EXPECT_GT(st.st_size, 0);

    const std::string restoredUrl = server_.Url(net_ + "/restored.fdb");
    // Names a file that does not exist yet. The restore creates it, so Open must wait until
    // Execute has returned.
    auto restored = NetDatabase(restoredUrl, SysdbaLogin());
    TibcRestore restore;
    restore.DataBase = restored.get();
    restore.BackupFiles = {backupFile};
    std::vector<std::string> restoreLines;
    restore.OnLogWriteEvent = [&](TibcService&, const std::string& line) { restoreLines.push_back(line); };
    restore.Execute();
    EXPECT_FALSE(restoreLines.empty());
    restored->Open();
    EXPECT_EQ(rtl::Variant(std::string("Бензин АИ-95")), Query(*restored, "SELECT NAME FROM WARE WHERE ID = 1"));
    restored->Close();

    // The workstation's backup call through core's service hook.
    RegisterFirebirdServices();
    std::string log;
    EXPECT_TRUE(core::BackupFirebirdDatabase(*source, folder_ + "/hook.fbk", log)) << log;
    EXPECT_FALSE(log.empty());
}

TEST_F(IbNetwork, ServiceLoginIsCheckedByTheServer)
{
    const std::string url = CreateOnServer("svc.fdb");
    // The database is not opened, so the wrong password is first seen by the service manager and
    // not by an attachment.
    auto source = NetDatabase(url, Settings("Password=wrong\n"));
    TibcBackup backup;
    backup.DataBase = source.get();
    backup.BackupFiles = {folder_ + "/never.fbk"};
    try {
        backup.Execute();
        ADD_FAILURE() << "the service manager let us in";
    } catch (const EInterbaseError& e) {
        EXPECT_EQ(typeid(EInterbaseError), typeid(e));
        EXPECT_TRUE(e.HasErrorCode(kIscLogin, kIscLogin)) << e.what();
    }
    std::string log;
    // The same failure through the hook does not raise: it returns false and puts the error text
    // into the log.
    EXPECT_FALSE(core::BackupFirebirdDatabase(*source, folder_ + "/never.fbk", log));
    EXPECT_NE(std::string::npos, log.find("Исключительная ситуация")) << log;
    // "wrong" is the password from the settings above.
    EXPECT_EQ(std::string::npos, log.find("wrong")) << "the password is not in the log";
}

TEST_F(IbNetwork, PasswordNeverReachesTheTraceOrErrors)
{
    std::vector<std::string> trace;
    // The sink may be called from threads other than the test's, so the list is filled under a
    // lock.
    std::mutex traceMutex;
    auto previous = SetSqlTraceSink([&](const std::string& line) {
        std::lock_guard lock(traceMutex);
        trace.push_back(line);
    });
    const std::string& password = FirebirdServer::SysdbaPassword();
    // Collects error messages and backup lines. The block that follows destroys the databases and
    // the session while the sink is still installed, so what they do on the way out is traced too.
    std::vector<std::string> texts;
    {
        const std::string url = CreateOnServer("trace.fdb");
        auto db = NetDatabase(url, SysdbaLogin());
        db->Open();
        Query(*db, "SELECT COUNT(*) FROM WARE");
        // A statement that carries the password in its text.
        Session session(*db);
        session.st.ExecuteSQL("CREATE USER TRACE_PROBE PASSWORD '" + password + "'");
        // Both statements run in one transaction, so the commit leaves no probe user on the
        // server.
        session.st.ExecuteSQL("DROP USER TRACE_PROBE");
        session.st.UnPrepare();
        session.tr.Commit();
        db->Close();
        // The wrong password is the real one with an "x" added, so a message quoting it would
        // contain the real one and be found by the search.
        auto wrong = NetDatabase(url, Settings("Password=" + password + "x\n"));
        try {
            wrong->Open();
        } catch (const std::exception& e) {
            texts.emplace_back(e.what());
        }
        TibcBackup backup;
        backup.DataBase = db.get();
        backup.BackupFiles = {folder_ + "/trace.fbk"};
        backup.OnLogWriteEvent = [&](TibcService&, const std::string& line) { texts.push_back(line); };
        backup.Execute();
    }
    // Put back before the trace is read: the lambda refers to locals, and the loop below reads the
    // list without the lock.
    SetSqlTraceSink(previous);
    ASSERT_FALSE(trace.empty()) << "the trace saw the statements";
    bool sawMasked = false;
    for (const auto& line : trace) {
        // Searches for the password without its first character, so a copy that lost or masked
        // only that character is found as well.
        EXPECT_EQ(std::string::npos, line.find(password.substr(1))) << line;
        sawMasked = sawMasked || line.find("PASSWORD '***'") != std::string::npos;
    }
    EXPECT_TRUE(sawMasked) << "the CREATE USER line is traced with its literal masked";
    // Without any texts the loop below would pass without checking anything.
    ASSERT_FALSE(texts.empty());
    for (const auto& text : texts)
        EXPECT_EQ(std::string::npos, text.find(password.substr(1))) << text;
}

}  // namespace
}  // namespace data
