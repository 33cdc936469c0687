// The shop database's re-creation with the Firebird steps replaced by
// recorded ones: the local file of DBPath, the aside name, the refusals,
// a failed backup or restore giving the file its name back.
#include "tools/tablemender/shop_recreation.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_query.h"
#include "data/firebird/ib_transaction.h"
#include "data/firebird/tests/fb_server_fixture.h"
#include "platform/db/field.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace tools::tablemender {
namespace {

TEST(ShopRecreation, LocalFile)
{
    struct Case {
        const char* dbPath;
        const char* file;
    };
    // With "kassa1" as this computer's name, a host counts as local when it is absent, the
    // loopback or that name in either case; another host gives "".
    const Case cases[] = {
        {"/db/trade.fdb", "/db/trade.fdb"},
        {"localhost:/db/trade.fdb", "/db/trade.fdb"},
        {"127.0.0.1/3056:/db/trade.fdb", "/db/trade.fdb"},
        {"KASSA1:/db/trade.fdb", "/db/trade.fdb"},
        {"\\\\kassa1\\/db/trade.fdb", "/db/trade.fdb"},
        {"office:/db/trade.fdb", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShopLocalFile(c.dbPath, "kassa1"), c.file) << c.dbPath;
}

// One shop in a fresh folder. The flags choose the outcome of each fake step and are set before
// Run.
struct Shop {
    std::string dir;
    std::string file;
    std::string ini;
    std::vector<std::string> log;
    std::vector<std::string> calls;
    bool held = false, backupOk = true, restoreOk = true;

    explicit Shop(const std::string& name) : dir(os::testing::FreshTestFolder(name))
    {
        file = dir + "/trade.fdb";
        ini = dir + "/trade.ini";
        std::ofstream(file) << "старая база";
        // No ServerPort here, so the expected connections carry the default port 3056.
        std::ofstream(ini) << "DBPath=localhost:" << file << "\nUser=SYSDBA\nPassword=секрет\n";
        ::chmod(ini.c_str(), 0600);
    }
    // The fakes capture this, so the Shop must stay in place while they are in use.
    TShopServices Services()
    {
        TShopServices s;
        s.StartServer = [this](const std::string& path, const std::string&) { calls.push_back("start " + path); };
        s.HeldOpen = [this](const std::string& path, const data::FirebirdLogin&) {
            calls.push_back("held " + path);
            return held;
        };
        // A failed backup writes no archive, so whatever lies at the archive's path afterwards
        // comes from somewhere else.
        s.Backup = [this](const std::string& db, const data::FirebirdLogin& login, const std::string& backup,
                          std::string&) {
            calls.push_back("backup " + db + " as " + login.user);
            if (backupOk)
                std::ofstream(backup) << "архив";
            return backupOk;
        };
        // Writes to the member file because db is a connection text (localhost/3056:...), not a
        // path. A failed restore writes nothing, so a file found there later can only be the old
        // one renamed back.
        s.Restore = [this](const std::string& backup, const std::string& db, const data::FirebirdLogin&,
                           std::string&) {
            calls.push_back("restore " + db);
            if (restoreOk)
                std::ofstream(file) << "новая база из " << os::FileExists(backup);
            return restoreOk;
        };
        return s;
    }
    std::string Run() { return RecreateShopDatabase(ini, "kassa1", [this](const std::string& l) { log.push_back(l); }, Services()); }
    // Matches whole lines, not parts of them.
    bool Logged(const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }
};

TEST(ShopRecreation, BackupAndRestoreThroughTheServer)
{
    Shop s("shop_ok");
    // Occupies the first aside name, so the old file has to go to "_2".
    std::ofstream(s.file + "_1") << "от прошлого раза";
    EXPECT_EQ(s.Run(), "");
    // The file of this computer through the station's local server on the
    // settings' port (the default here), as the programs reach it.
    ASSERT_EQ(s.calls.size(), 4u);
    EXPECT_EQ(s.calls[0], "start localhost/3056:" + s.file);
    EXPECT_EQ(s.calls[1], "held localhost/3056:" + s.file);
    // The backup reads the aside name: the rename happens after the check for other holders and
    // before the backup.
    EXPECT_EQ(s.calls[2], "backup localhost/3056:" + s.file + "_2 as SYSDBA") << "the first free aside number";
    EXPECT_EQ(s.calls[3], "restore localhost/3056:" + s.file);
    EXPECT_TRUE(s.Logged("БД магазина восстановлена!"));
    EXPECT_TRUE(os::FileExists(s.file + "_2")) << "the old file stays as a safety copy";
    EXPECT_FALSE(os::FileExists(s.dir + "/repair.backup"));
    // The password of the settings file must not show up in any log line.
    for (const std::string& l : s.log)
        EXPECT_EQ(l.find("секрет"), std::string::npos) << l;
}

// Every form dbsetup saves reaches the file the programs reach: after a
// save in the NetBEUI form the repair once connected to the text as written
// (no server on its port) and said the file was held by another program.
TEST(ShopRecreation, EveryFormDbsetupSavesGoesThroughTheStationsServer)
{
    struct Case {
        const char* name;
        std::string dbPath;  // after the file's path
        std::string connection;
    };
    const Case cases[] = {
        {"the bare path", "", "localhost/3056:"},
        {"this computer's name", "kassa1:", "localhost/3056:"},
        {"the loopback address", "127.0.0.1:", "localhost/3056:"},
        {"the NetBEUI form", "\\\\localhost\\", "localhost/3056:"},
        {"a port of its own", "localhost/3070:", "localhost/3070:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index in the array gives each case a folder of its own; it works because c is a
        // reference into cases.
        Shop s(std::string("shop_form_") + std::to_string(&c - cases));
        // Replaces the settings written by the constructor.
        std::ofstream(s.ini) << "DBPath=" << c.dbPath << s.file << "\nServerPort=3056\nPassword=секрет\n";
        EXPECT_EQ(s.Run(), "");
        ASSERT_GE(s.calls.size(), 2u);
        EXPECT_EQ(s.calls[0], "start " + c.connection + s.file);
        EXPECT_EQ(s.calls[1], "held " + c.connection + s.file);
        EXPECT_TRUE(s.Logged("БД магазина восстановлена!"));
    }
}

TEST(ShopRecreation, Refusals)
{
    Shop held("shop_held");
    held.held = true;
    EXPECT_EQ(held.Run(), "Другим приложением занят файл базы данных " + held.file);
    EXPECT_TRUE(os::FileExists(held.file)) << "an attached database is not renamed";

    Shop missing("shop_missing");
    // With the file gone the run stops before its first step, so not even the server is started.
    std::remove(missing.file.c_str());
    EXPECT_EQ(missing.Run(), "Не найден файл базы данных " + missing.file);
    EXPECT_TRUE(missing.calls.empty());
}

TEST(ShopRecreation, AFailedBackupGivesTheFileItsNameBack)
{
    Shop s("shop_backup_fails");
    // An archive left by an earlier run must not pass for the result of this one: restoring it
    // would bring back old data.
    std::ofstream(s.dir + "/repair.backup") << "архив прошлого запуска";
    s.backupOk = false;
    EXPECT_EQ(s.Run(), "");
    EXPECT_TRUE(s.Logged("Восстановление БД магазина не было произведено"));
    // Start, held and backup; no restore follows.
    EXPECT_EQ(s.calls.size(), 3u) << "the earlier archive is not restored";
    EXPECT_TRUE(os::FileExists(s.file));
    EXPECT_FALSE(os::FileExists(s.file + "_1"));
}

TEST(ShopRecreation, AFailedRestoreGivesTheFileItsNameBack)
{
    Shop s("shop_restore_fails");
    s.restoreOk = false;
    EXPECT_EQ(s.Run(), "");
    EXPECT_TRUE(s.Logged("БД магазина не восстановлена!"));
    // The fake restore wrote nothing, so this is the old file under its own name again.
    EXPECT_TRUE(os::FileExists(s.file));
    EXPECT_FALSE(os::FileExists(s.file + "_1"));
}

}  // namespace
}  // namespace tools::tablemender

namespace tools::tablemender {
namespace {

// Runs one statement over a connection of its own and closes it, so that no attachment is left to
// make the re-creation refuse the file. With select, count must not be null: it receives the first
// column of the first row.
void RunSql(const std::string& url, const std::string& sql, bool select, int* count = nullptr)
{
    data::TibcDatabase database;
    database.ConnectParams().SetPath(url);
    database.ConnectParams().SetDialect(3);
    data::ApplyFirebirdLogin(database, {"SYSDBA", data::testing::FirebirdServer::SysdbaPassword()});
    database.Open();
    data::TibcTransaction transaction;
    transaction.SetDatabase(&database);
    transaction.Start();
    data::TibcQuery query;
    query.SetDatabase(&database);
    query.SetTransaction(&transaction);
    query.SetSelectSQL(sql);
    if (select) {
        query.Open();
        *count = rtl::VarToInt(query.Fields(0).AsVariant());
        query.Close();
    } else {
        query.ExecSQL();
    }
    // Committed before closing, so that the next call, on another connection, sees the change.
    transaction.Commit();
    database.Close();
}

// Tests against a real server; file_, dbPath_ and ini_ describe the shop made last.
class ShopServer : public data::testing::FirebirdTest {
protected:
    void SetUp() override
    {
        FirebirdTest::SetUp();
        // GTEST_SKIP returns from SetUp, so no shop is made and the test body does not run when
        // the server cannot start.
        if (!server_.Start())
            GTEST_SKIP() << server_.Problem();
        // Short: the path reaches the server only up to 127 bytes.
        dir_ = os::testing::FreshTestFolder("shs");
        MakeShop("t");
    }
    // A shop database <name>.fdb with one ware and its trade<name>.ini.
    void MakeShop(const std::string& name)
    {
        file_ = dir_ + "/" + name + ".fdb";
        dbPath_ = "localhost/" + std::to_string(server_.Port()) + ":" + file_;
        data::CreateFirebirdDatabase(server_.Url(file_), "WIN1251", "SYSDBA",
                                     data::testing::FirebirdServer::SysdbaPassword());
        // Two calls, hence two transactions: Firebird lets the insert use the new table only once
        // its creation is committed.
        RunSql(dbPath_, "CREATE TABLE WARES (CODE INTEGER)", false);
        RunSql(dbPath_, "INSERT INTO WARES VALUES (7)", false);
        ini_ = dir_ + "/trade" + name + ".ini";
        std::ofstream(ini_) << "DBPath=" << dbPath_ << "\nPassword=" << data::testing::FirebirdServer::SysdbaPassword()
                            << "\n";
        ::chmod(ini_.c_str(), 0600);
    }

    data::testing::FirebirdServer server_;
    std::string dir_, file_, dbPath_, ini_;
    std::vector<std::string> log_;
};

TEST_F(ShopServer, RecreatedThroughTheLocalServer)
{
    auto log = [this](const std::string& l) { log_.push_back(l); };
    {
        // Someone attached: the file keeps its name.
        data::TibcDatabase other;
        other.ConnectParams().SetPath(dbPath_);
        data::ApplyFirebirdLogin(other, {"SYSDBA", data::testing::FirebirdServer::SysdbaPassword()});
        // This attachment lasts to the end of the block; the second run below needs it gone, or it
        // would be refused as well.
        other.Open();
        EXPECT_EQ(RecreateShopDatabase(ini_, "kassa1", log), "Другим приложением занят файл базы данных " + file_);
        EXPECT_TRUE(os::FileExists(file_));
    }
    // Drops the refused run's lines, so that the checks below see the second run alone.
    log_.clear();
    EXPECT_EQ(RecreateShopDatabase(ini_, "kassa1", log), "");
    std::string all;
    for (const std::string& l : log_)
        all += l + "\n";
    EXPECT_NE(all.find("БД магазина восстановлена!"), std::string::npos) << all;
    EXPECT_EQ(all.find(data::testing::FirebirdServer::SysdbaPassword()), std::string::npos);
    EXPECT_TRUE(os::FileExists(file_ + "_1"));
    EXPECT_FALSE(os::FileExists(dir_ + "/repair.backup"));
    int count = 0;
    // Reads through the original path, so the row must come from the restored file and not from
    // the "_1" copy.
    RunSql(dbPath_, "SELECT COUNT(*) FROM WARES WHERE CODE = 7", true, &count);
    EXPECT_EQ(count, 1) << "the rows came back with the restore";
}

// A damaged file is said to be damaged, with what to do, not taken for a
// file another program holds: its header page, or every page after it.
TEST_F(ShopServer, ADamagedFileIsToldAsDamaged)
{
    struct Case {
        const char* name;
        std::size_t from;
        std::size_t bytes;
    };
    // The second case leaves the first 16384 bytes intact and writes 1048576 bytes after them,
    // growing the file when it is shorter than 1064960 bytes.
    static constexpr Case cases[] = {{"the header page", 0, 1024}, {"the pages after the header", 16384, 1 << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new database for each case, as the previous one stays damaged.
        MakeShop(std::to_string(&c - cases));
        {
            // Opened for reading and writing, so the bytes outside the junk stay; the block closes
            // the stream and flushes it before the file is read back.
            std::fstream f(file_, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(static_cast<std::streamoff>(c.from));
            const std::string junk(c.bytes, '\xA5');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        }
        std::ifstream in(file_, std::ios::binary);
        // Taken after the damage and before the run, to prove below that the run changed no byte.
        const std::string damaged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        log_.clear();
        const std::string box = RecreateShopDatabase(ini_, "kassa1", [this](const std::string& l) { log_.push_back(l); });
        // rfind from position 0 tests the beginning only, since the error text that follows
        // varies.
        EXPECT_EQ(box.rfind("Файл базы данных " + file_ + " повреждён и не открывается: ", 0), 0u) << box;
        EXPECT_NE(box.find("Восстановите базу магазина из архива станции"), std::string::npos) << box;
        EXPECT_EQ(box.find("Другим приложением"), std::string::npos) << box;
        ASSERT_EQ(log_.size(), 3u);
        // The log's third line repeats the box's first line; the advice about the archive comes
        // after the line break.
        EXPECT_EQ(log_[2], box.substr(0, box.find('\n')));
        std::ifstream again(file_, std::ios::binary);
        // Compared inside EXPECT_TRUE so that a failure does not print the contents of both files.
        EXPECT_TRUE(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()) == damaged)
            << "the file left as it was";
        EXPECT_FALSE(os::FileExists(file_ + "_1"));
    }
}

}  // namespace
}  // namespace tools::tablemender
