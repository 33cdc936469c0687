// The DBPath reader: both forms, and texts a hand-edited file may hold.
#include "tools/dbsetup/db_path.h"

#include <gtest/gtest.h>

#include <string>

namespace tools::dbsetup {
namespace {

// Each row is checked both ways: the text gives the parts, and the parts give the same text. The
// row with the Windows path needs the split at the first colon; the last one would make the server
// "srv:C".
TEST(DbPath, BothForms)
{
    struct Case {
        const char* name;
        std::string text;
        DbPathParts expected;
    };
    const Case cases[] = {
        {"TCP/IP: server, colon, local path", "kassa1:/var/lib/nirtek/trade.fdb",
         {"kassa1", "/var/lib/nirtek/trade.fdb", false}},
        {"NetBEUI: two backslashes, server, backslash, path", "\\\\kassa1\\/var/lib/nirtek/trade.fdb",
         {"kassa1", "/var/lib/nirtek/trade.fdb", true}},
        {"a Windows path keeps its drive colon", "srv:C:\\Nirt\\trade.fdb", {"srv", "C:\\Nirt\\trade.fdb", false}},
        {"NetBEUI with a Windows path", "\\\\srv\\C:\\Nirt\\trade.fdb", {"srv", "C:\\Nirt\\trade.fdb", true}},
        {"server with a port", "localhost/3056:/db/trade.fdb", {"localhost/3056", "/db/trade.fdb", false}},
    };
    for (const Case& c : cases) {
        // The rows run inside one test, so the row's name is added to each failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseDbPath(c.text), c.expected);
        EXPECT_EQ(BuildDbPath(c.expected.server, c.expected.path, c.expected.netBeui), c.text) << "written back";
    }
}

// These texts are only read, not written back, because several would come out different: "\\srv"
// has an empty path and would be built as "\\srv\", and a bare "/db/trade.fdb" would gain a colon
// in front.
TEST(DbPath, MalformedTexts)
{
    struct Case {
        const char* name;
        // A std::string with a given length, as the row with the zero byte has six bytes and a
        // plain C string would end after the first.
        std::string text;
        DbPathParts expected;
    };
    const Case cases[] = {
        {"empty", "", {"", "", false}},
        {"no colon: all of it is the path", "/db/trade.fdb", {"", "/db/trade.fdb", false}},
        {"only a colon", ":", {"", "", false}},
        {"colon first", ":/db.fdb", {"", "/db.fdb", false}},
        {"colon last", "srv:", {"srv", "", false}},
        {"two backslashes only", "\\\\", {"", "", true}},
        {"NetBEUI without the path's backslash", "\\\\srv", {"srv", "", true}},
        {"NetBEUI, empty server", "\\\\\\/db.fdb", {"", "/db.fdb", true}},
        {"one backslash is no NetBEUI", "\\srv\\db.fdb", {"", "\\srv\\db.fdb", false}},
        {"one backslash and a colon", "\\srv:db", {"\\srv", "db", false}},
        {"zero byte kept in the text", std::string("s\0v:/d", 6), {std::string("s\0v", 3), "/d", false}},
        {"bytes that are not UTF-8", "\xff\xfe:\x80", {"\xff\xfe", "\x80", false}},
        {"blanks are kept (trimmed by the window)", " srv : /d ", {" srv ", " /d ", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseDbPath(c.text), c.expected);
    }
}

// The bare path is the row that shows why only the NetBEUI form is rebuilt: joining its empty
// server and path would give ":/db/trade.fdb".
TEST(DbPath, ConnectionPathOfEachForm)
{
    struct Case {
        const char* name;
        const char* dbPath;
        const char* expected;
    };
    const Case cases[] = {
        {"TCP/IP as it is", "srv:/db/trade.fdb", "srv:/db/trade.fdb"},
        {"NetBEUI over TCP to the same server and path", "\\\\srv\\/db/trade.fdb", "srv:/db/trade.fdb"},
        {"a local file as it is", "/db/trade.fdb", "/db/trade.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConnectionPath(c.dbPath), c.expected);
    }
}

}  // namespace
}  // namespace tools::dbsetup
