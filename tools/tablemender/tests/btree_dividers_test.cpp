// The rows of a key tree's inner pages, read from the file: a real table's
// tree gives its dividers in key order, each one of its rows; a file whose
// header, pages, cells or records do not fit gives what still fits and
// never reads past what it has.
#include "tools/tablemender/btree_dividers.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/tests/test_folder.h"
#include "platform/rtl/variant_convert.h"

namespace tools::tablemender {
namespace {

// Checks InnerPageRows against two sources: a tiny SQLite file put together byte by byte, and a
// large table written by SQLite itself. Varint, PutBe and Record produce the encoded pieces that
// SmallTree lays out, and Keys turns the returned rows into short texts to compare. The damage
// cases patch fixed offsets in SmallTree's pages, so a change to that layout must be carried over
// to the case table. The second test takes its expectations from SQLite's own statistics and
// queries.
std::string Varint(std::uint64_t v)
{
    if (v < 0x80)
        return std::string(1, static_cast<char>(v));
    std::string out;
    std::string rev;
    // Splits off seven bits at a time, lowest group first: 300 gives 0x2C, then 0x02.
    while (v > 0) {
        rev += static_cast<char>(v & 0x7F);
        v >>= 7;
    }
    // Writes the groups highest first, with the top bit on all but the last byte to say that more
    // follows: 300 becomes 82 2C.
    for (std::size_t i = rev.size(); i-- > 0;)
        out += static_cast<char>(rev[i] | (i ? 0x80 : 0));
    return out;
}

// Fills from the last byte backwards, which gives the big-endian order of SQLite's fields: 512 in
// two bytes is 02 00. The string must already reach at + bytes, and higher bits of v are dropped.
void PutBe(std::string& b, std::size_t at, std::uint32_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i, v >>= 8)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
}

// A record of an integer and a text.
std::string Record(int number, const std::string& text)
{
    // Serial type 1 is a one-byte signed integer, so number must lie in -128..127; a text of n
    // bytes has type 13 + 2n, 0x11 for "bc".
    const std::string types = Varint(1) + Varint(13 + 2 * text.size());
    // The header length counts its own byte, here 1 + 2 = 3, so Record(1, "a") is 03 01 0F 01 61.
    return Varint(1 + types.size()) + types + std::string(1, static_cast<char>(number)) + text;
}

constexpr std::uint32_t kPage = 512;

// Page 1 (the header), an inner page 2 with two cells over the leaves 3,
// 4 and 5.
std::string SmallTree()
{
    std::string f(5 * kPage, '\0');
    const char magic[] = "SQLite format 3";
    // Sixteen bytes, since the terminating zero belongs to the magic.
    std::copy(magic, magic + 16, f.begin());
    PutBe(f, 16, kPage, 2);
    f[18] = f[19] = 1;
    PutBe(f, 56, 1, 4);  // UTF-8
    std::string& p = f;
    const std::size_t base = kPage;  // page 2
    // 0x02 marks an inner index page. Its cell count stands at byte 3 and its right-most child at
    // byte 8; that child has no cell, which is why two cells serve three leaves.
    p[base] = 0x02;
    PutBe(p, base + 3, 2, 2);
    PutBe(p, base + 8, 5, 4);
    // Four bytes kept for the left child's page number (filled in below), the payload length, then
    // the record.
    const std::string cells[] = {std::string(4, '\0') + Varint(Record(1, "a").size()) + Record(1, "a"),
                                 std::string(4, '\0') + Varint(Record(2, "bc").size()) + Record(2, "bc")};
    // The cells start at 400 and 440 within the page. In the first one the child is at 400, the
    // payload length at 404, the record header length at 405, the two serial types at 406 and 407,
    // and the values from 408.
    std::size_t at = 400;
    for (int i = 0; i < 2; ++i) {
        std::string cell = cells[i];
        PutBe(cell, 0, static_cast<std::uint32_t>(3 + i), 4);
        std::copy(cell.begin(), cell.end(), p.begin() + static_cast<std::ptrdiff_t>(base + at));
        // The pointer array follows the 12-byte header of an inner page; its offsets count from
        // the start of the page, not of the file.
        PutBe(p, base + 12 + 2 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(at), 2);
        at += 40;
    }
    // Index leaves; the zero fill already gives them a cell count of 0.
    for (int leaf = 3; leaf <= 5; ++leaf)
        p[static_cast<std::size_t>(leaf - 1) * kPage] = 0x0A;
    return f;
}

std::vector<std::string> Keys(const std::vector<TInnerRow>& rows)
{
    std::vector<std::string> out;
    for (const TInnerRow& r : rows) {
        std::string k;
        for (const rtl::Variant& v : r.Values)
            k += (k.empty() ? "" : "|") + (v.IsNull() ? std::string("NULL") : rtl::VarToStr(v));
        out.push_back(k);
    }
    return out;
}

TEST(InnerPageRows, ASmallTreeAndItsDamagedForms)
{
    struct Case {
        const char* name;
        void (*damage)(std::string& file);
        std::uint32_t root;
        std::vector<std::string> (*expected)();
    };
    // Functions rather than lists, because a constexpr table can hold function pointers but not
    // filled vectors.
    static constexpr auto both = [] { return std::vector<std::string>{"1|a", "2|bc"}; };
    static constexpr auto none = [] { return std::vector<std::string>{}; };
    static constexpr auto second = [] { return std::vector<std::string>{"2|bc"}; };
    // Damage to the header or to the root page as a whole costs every row, damage inside the first
    // cell costs that cell alone, and a wrong child number costs nothing, as the page's own cells
    // still read. For the blob case, type 14 is a one-byte blob, so the record keeps its length
    // and only the type differs.
    static constexpr Case cases[] = {
        {"sound", [](std::string&) {}, 2, both},
        {"another magic", [](std::string& f) { f[0] = 'X'; }, 2, none},
        {"a page size that is no power of two", [](std::string& f) { PutBe(f, 16, 1000, 2); }, 2, none},
        {"a page size below 512", [](std::string& f) { PutBe(f, 16, 256, 2); }, 2, none},
        {"text in UTF-16", [](std::string& f) { PutBe(f, 56, 2, 4); }, 2, none},
        {"the header alone", [](std::string& f) { f.resize(100); }, 2, none},
        {"the file cut inside the inner page", [](std::string& f) { f.resize(kPage + 300); }, 2, none},
        {"a root past the file", [](std::string&) {}, 99, none},
        {"a root on page 1", [](std::string&) {}, 1, none},
        {"a leaf as the root", [](std::string&) {}, 3, none},
        {"a table page as the root", [](std::string& f) { f[kPage] = 0x05; }, 2, none},
        {"more cells than the page holds", [](std::string& f) { PutBe(f, kPage + 3, 0xFFFF, 2); }, 2, none},
        {"a cell pointer into the pointers", [](std::string& f) { PutBe(f, kPage + 12, 4, 2); }, 2, second},
        {"a cell pointer past the page", [](std::string& f) { PutBe(f, kPage + 12, 0xFFF0, 2); }, 2, second},
        {"a payload length past the page", [](std::string& f) { f[kPage + 400 + 4] = '\x7F'; }, 2, second},
        {"a record header longer than the record",
         [](std::string& f) { f[kPage + 400 + 5] = '\x30'; }, 2, second},
        {"a blob in the key", [](std::string& f) { f[kPage + 400 + 7] = 12 + 2; }, 2, second},
        {"a reserved serial type", [](std::string& f) { f[kPage + 400 + 6] = 10; }, 2, second},
        {"a child pointing back at its parent",
         [](std::string& f) { PutBe(f, kPage + 400, 2, 4); }, 2, both},
        {"a child past the file", [](std::string& f) { PutBe(f, kPage + 440, 0xFFFFFF, 4); }, 2, both},
        {"a right-most child that is the page itself", [](std::string& f) { PutBe(f, kPage + 8, 2, 4); }, 2, both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = SmallTree();
        c.damage(file);
        TMemoryBytes bytes(file);
        EXPECT_EQ(Keys(InnerPageRows(bytes, c.root, 2)), c.expected());
    }
    TMemoryBytes bytes(SmallTree());
    EXPECT_TRUE(InnerPageRows(bytes, 2, 3).empty()) << "fewer values than the key has";
    EXPECT_EQ(InnerPageRows(bytes, 2, 2, 1).size(), 1u) << "the limit";
}

// A table of three levels whose keys hold long texts (each payload goes on
// overflow pages): every inner row, in key order, is a row of the table
// with all its values, negative numbers and Cyrillic included.
TEST(InnerPageRows, TheDividersOfARealTable)
{
    const std::string file = os::testing::FreshTestFolder("inner_page_rows") + "/t.db";
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
    // A WITHOUT ROWID table is stored as an index tree, so its inner cells carry whole rows. Each
    // key text has 15 + 300 bytes, more than the 230 bytes of payload that an index cell may keep
    // on a 1024-byte page, which forces overflow pages.
    ASSERT_EQ(sqlite3_exec(h,
                           "PRAGMA page_size = 1024; CREATE TABLE t (a INTEGER, b TEXT, v REAL, w TEXT, "
                           "PRIMARY KEY (a, b)) WITHOUT ROWID; "
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO t SELECT i % 50 - 25, printf('ключ %05d ', i) || hex(zeroblob(150)), "
                           "i / 4.0, 'x' FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    // An inner page gives one row per cell, so the sum of ncell over the inner pages is the exact
    // number of rows to expect. This needs an SQLite built with the dbstat table.
    ASSERT_EQ(sqlite3_prepare_v2(h,
                                 "SELECT (SELECT rootpage FROM sqlite_master WHERE name = 't'), "
                                 "(SELECT sum(ncell) FROM dbstat WHERE name = 't' AND pagetype = 'internal'), "
                                 "(SELECT max(length(path)) FROM dbstat WHERE name = 't' AND pagetype = 'leaf')",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    const auto root = static_cast<std::uint32_t>(sqlite3_column_int(st, 0));
    const int inner = sqlite3_column_int(st, 1);
    const int depth = sqlite3_column_int(st, 2);
    sqlite3_finalize(st);
    EXPECT_GE(depth, 9) << "three levels: the paths of the leaves are /000/000/";
    // The insert has committed by itself, so the file holds the rows although the connection is
    // still open.
    TFileBytes bytes(file);
    const std::vector<TInnerRow> rows = InnerPageRows(bytes, root, 2);
    ASSERT_EQ(static_cast<int>(rows.size()), inner);
    ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT count(*) FROM t WHERE a = ? AND b = ? AND v = ? AND w = ?", -1, &st, nullptr),
              SQLITE_OK);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& v = rows[i].Values;
        ASSERT_TRUE(rows[i].Whole);
        ASSERT_EQ(v.size(), 4u);
        sqlite3_bind_int64(st, 1, rtl::VarToInt64(v[0]));
        const std::string b = rtl::VarToStr(v[1]);
        EXPECT_GT(b.size(), 300u) << "the payload read on from its overflow pages";
        sqlite3_bind_text(st, 2, b.c_str(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        // SQLite stores a REAL without a fraction, such as 4 / 4.0, as an integer in the record,
        // hence the conversion before binding.
        sqlite3_bind_double(st, 3, rtl::VarToDouble(v[2]));
        const std::string w = rtl::VarToStr(v[3]);
        sqlite3_bind_text(st, 4, w.c_str(), static_cast<int>(w.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(st, 0), 1) << i;
        sqlite3_reset(st);
        if (i > 0) {
            const auto& p = rows[i - 1].Values;
            // Order by a, then by b. Comparing the strings bytewise matches the column's default
            // BINARY collation.
            const bool ascending = rtl::VarToInt64(p[0]) < rtl::VarToInt64(v[0]) ||
                                   (rtl::VarToInt64(p[0]) == rtl::VarToInt64(v[0]) && rtl::VarToStr(p[1]) < b);
            EXPECT_TRUE(ascending) << i;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
}

}  // namespace
}  // namespace tools::tablemender
