/*
 * Tests the database component in two halves. The first works on a closed TibcDatabase: settings
 * become lines in Params(), BuildParameterBlock turns such lines into bytes, and the path, text
 * and name helpers are checked on plain strings. The second opens a real database through the
 * fixture and checks connection ids, disconnect events and generators. Generator calls share the
 * database's internal transaction, which stays open until the dispatcher has processed its pending
 * calls.
 */
#include <gtest/gtest.h>

#include "data/firebird/ib_event_alerter.h"
#include "fb_fixture.h"

namespace data {
namespace {

using testing::Hex;

TEST(IbDatabaseParams, ParameterBlockBytes)
{
    struct Row {
        const char* name;
        std::vector<std::string> params;
        bool scope;
        // An item is its code, a length byte and the value. num_buffers=75 gives 05 01 4B, where
        // 4B is 75 in one byte; 2048 does not fit one byte and gives length 4 with the lowest byte
        // first, 00 08 00 00.
        const char* hex;
    } rows[] = {
        {"dialect and dbkey scope only", {}, true, "01 3F 01 03 0D 01 01"},
        {"no scope", {}, false, "01 3F 01 03"},
        {"num_buffers with prefix is numeric", {"isc_dpb_num_buffers=75"}, false, "01 3F 01 03 05 01 4B"},
        {"lc_ctype is text", {"lc_ctype=WIN1251"}, false, "01 3F 01 03 30 07 57 49 4E 31 32 35 31"},
        {"digits-only password stays text", {"password=1234"}, false, "01 3F 01 03 1D 04 31 32 33 34"},
        {"name and value trimmed, name lower-cased", {" USER_NAME = sysdba "}, false,
         "01 3F 01 03 1C 06 73 79 73 64 62 61"},
        {"dbkey_scope line ends the scan", {"dbkey_scope=1", "lc_ctype=WIN1251"}, false, "01 3F 01 03"},
        {"unknown names are skipped", {"no_such_item=5", "num_buffers=2"}, false, "01 3F 01 03 05 01 02"},
        {"line without = is the name with 0", {"force_write"}, false, "01 3F 01 03 18 01 00"},
        {"numbers above 255 take four bytes", {"num_buffers=2048"}, false, "01 3F 01 03 05 04 00 08 00 00"},
        {"ten digits are text", {"num_buffers=1234567890"}, false,
         "01 3F 01 03 05 0A 31 32 33 34 35 36 37 38 39 30"},
        {"empty value sends nothing", {"sql_role_name="}, false, "01 3F 01 03"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new object per row, so neither the scope flag nor the lines of one row reach the next.
        TibcDatabase db;
        db.SetDBKeySessionScope(r.scope);
        db.SetParams(r.params);
        EXPECT_EQ(r.hex, Hex(db.BuildParameterBlock()));
    }
}

TEST(IbDatabaseParams, OverlongBlockAndValueAreRefused)
{
    TibcDatabase db;
    // The length of a value is sent in one byte, so 300 bytes, above 255, cannot be expressed.
    db.SetParams({"user_name=" + std::string(300, 'u')});
    EXPECT_THROW(db.BuildParameterBlock(), EDatabaseError);
    // A value of 200 bytes fits its length byte, but ten items of 1 + 1 + 200 bytes make 2020,
    // over the limit of 1024 for the whole block.
    std::vector<std::string> many(10, "sql_role_name=" + std::string(200, 'r'));
    db.SetParams(many);
    try {
        db.BuildParameterBlock();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ("Блок параметров подключения длиннее 1024 байт", e.what());
    }
    db.SetParams({});
    // 1 + 4096 + 4 = 4101 bytes, over the limit of 4095.
    const std::string overlong = "/" + std::string(4096, 'p') + ".fdb";
    db.ConnectParams().SetPath(overlong);
    try {
        db.Open();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ("Путь к базе данных длиннее 4095 байт: " + overlong, e.what());
    }
}

TEST(IbDatabaseParams, ConnectParamsLiveInParams)
{
    TibcDatabase db;
    // The setters keep no copy beside the list: what they are given shows up as lines of Params(),
    // in the order of the calls.
    db.ConnectParams().SetUsername("SYSDBA");
    db.ConnectParams().SetPassword("secret");
    db.ConnectParams().SetCharacterSet("WIN1251");
    db.ConnectParams().SetRoleName("R");
    EXPECT_EQ((std::vector<std::string>{"user_name=SYSDBA", "password=secret", "lc_ctype=WIN1251", "sql_role_name=R"}),
              db.Params());
    // 29 is 1D in hex, the item code that carries the password in the block test above.
    EXPECT_EQ("secret", db.ConnectParams().GetStrParam(29));
    EXPECT_THROW(db.SetDialect(0), EDatabaseError);
    EXPECT_THROW(db.SetDialect(4), EDatabaseError);
    db.SetDialect(1);
    EXPECT_EQ(1, db.Dialect());
    EXPECT_EQ(5, DpbItemCode("num_buffers"));
    EXPECT_EQ(66, DpbItemCode("gfix_attach"));
    EXPECT_EQ(0, DpbItemCode("nope"));
}

TEST(IbDatabaseParams, ServerAndFileFromPath)
{
    struct Row {
        const char* name;
        const char* path;
        const char* server;
        // Keeps the separators that server drops, so this text followed by the file gives the
        // whole path back: "main:" and then the drive path. A single letter before a colon is a
        // drive, not a server.
        const char* withProtocol;
        const char* file;
    } rows[] = {
        {"local Unix path", "/var/lib/db/trade.fdb", "", "", "/var/lib/db/trade.fdb"},
        {"drive path is local", "C:\\db\\trade.fdb", "", "", "C:\\db\\trade.fdb"},
        {"server and drive path", "main:C:\\db\\trade.fdb", "main", "main:", "C:\\db\\trade.fdb"},
        {"server and Unix path", "127.0.0.1:/srv/trade.fdb", "127.0.0.1", "127.0.0.1:", "/srv/trade.fdb"},
        {"named pipe form", "\\\\main\\d:\\trade.fdb", "main", "\\\\main\\", "d:\\trade.fdb"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TibcDatabase db;
        db.ConnectParams().SetPath(r.path);
        const auto parts = db.ConnectParams().ExtractServerNameAndFileName();
        EXPECT_EQ(r.server, parts.server);
        EXPECT_EQ(r.withProtocol, parts.serverWithProtocol);
        EXPECT_EQ(r.file, parts.fileName);
    }
    TibcDatabase bad;
    bad.ConnectParams().SetPath("\\\\main");
    try {
        bad.ConnectParams().ExtractServerNameAndFileName();
        FAIL();
    } catch (const rtl::Exception& e) {
        EXPECT_STREQ("invalid database path", e.what());
    }
}

TEST(IbDatabaseParams, TextCodePageOfTheConnection)
{
    TibcDatabase db;
    db.ConnectParams().SetCharacterSet("WIN1251");
    EXPECT_EQ("\xC6", db.ToServerText("Ж"));
    EXPECT_EQ("Ж", db.FromServerText("\xC6"));
    db.SetOEMConvert(true);
    EXPECT_EQ("\x86", db.ToServerText("Ж")) << "OEM text is code page 866";
    EXPECT_EQ("Ж", db.FromServerText("\x86"));
    // OEM conversion is still on at this point, yet with UTF8 as the character set the text passes
    // unchanged.
    db.ConnectParams().SetCharacterSet("UTF8");
    EXPECT_EQ("Ж", db.ToServerText("Ж"));
}

TEST(IbDatabaseParams, GeneratorNamesAreQuoted)
{
    EXPECT_EQ("\"GEN_WARE\"", GeneratorSqlName("gen_ware"));
    EXPECT_EQ("\"Mixed\"", GeneratorSqlName("\"Mixed\""));
    // Quoting the whole text makes its comma, bracket and semicolon part of one identifier instead
    // of SQL.
    EXPECT_EQ("\"G, 1) FROM X; --\"", GeneratorSqlName("G, 1) FROM X; --"));
}

class IbDatabase : public testing::FirebirdTest {};

TEST_F(IbDatabase, CreateOpenCloseAndConnectionIds)
{
    auto db = CreateAndOpen();
    EXPECT_TRUE(db->Connected());
    const auto first = db->GetConnectionID();
    EXPECT_GT(first, 0);
    // Path and read-only mode belong to the open connection, so both setters throw while it is
    // open.
    EXPECT_THROW(db->ConnectParams().SetPath("/other.fdb"), EDatabaseError);
    EXPECT_THROW(db->SetReadOnly(true), EDatabaseError);
    EXPECT_NE(std::string::npos, db->GetServerVersion().find("Firebird"));
    std::vector<std::string> events;
    db->BeforeDisconnect = [&](TibcDatabase&) { events.push_back("before"); };
    db->AfterDisconnect = [&](TibcDatabase&) { events.push_back("after"); };
    db->Close();
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(first, db->GetConnectionID()) << "the id stays after a normal close";
    EXPECT_EQ((std::vector<std::string>{"before", "after"}), events);
    EXPECT_THROW(db->EnsureActive(), EDatabaseError);
    db->Open();
    EXPECT_GT(db->GetConnectionID(), first);
    // Creating over an existing file fails as a server error.
    EXPECT_THROW(CreateFirebirdDatabase(path_), EInterbaseError);
}

TEST_F(IbDatabase, DestroyedDatabaseHasNoConnectionId)
{
    TibcDatabase* raw = nullptr;
    {
        auto db = CreateAndOpen();
        // Only the address is kept. The object is gone at the end of the block, so raw may then
        // serve as a lookup key but must not be dereferenced.
        raw = db.get();
        EXPECT_GT(raw->GetConnectionID(), 0);
    }
    // The registry lookup answers for a stale reference without touching it.
    EXPECT_EQ(0, TibcDatabase::ConnectionIDOf(raw));
}

TEST_F(IbDatabase, GeneratorsShareOneInternalTransaction)
{
    auto db = CreateAndOpen();
    Exec(*db, "CREATE SEQUENCE GEN_WARE");
    // The current value becomes 5, so the call with Step 10 returns 15 and the following one with
    // step 1 returns 16.
    Exec(*db, "ALTER SEQUENCE GEN_WARE RESTART WITH 5");
    TibcGenerator gen;
    EXPECT_THROW(gen.NextValue(), EDatabaseError);
    gen.SetDatabase(db.get());
    // A database alone is not enough, the generator name has not been set yet.
    EXPECT_THROW(gen.NextValue(), EDatabaseError);
    gen.GeneratorName = "gen_ware";
    gen.Step = 10;
    EXPECT_EQ(15, gen.NextValue());
    EXPECT_TRUE(db->InternalTransaction().Active());
    EXPECT_EQ(16, db->GenID("GEN_WARE", 1));
    EXPECT_TRUE(db->InternalTransaction().Active()) << "still open until the main thread gets back to its loop";
    dispatcher_.ProcessPending();
    EXPECT_FALSE(db->InternalTransaction().Active());
    // A step of 0 reads the value without changing it.
    EXPECT_EQ(rtl::Variant(16LL), Query(*db, "SELECT GEN_ID(GEN_WARE, 0) FROM RDB$DATABASE"));
    EXPECT_THROW(db->GenID("NO_SUCH_GEN", 1), EInterbaseError);
}

}  // namespace
}  // namespace data
