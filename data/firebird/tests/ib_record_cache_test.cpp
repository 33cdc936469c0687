/*
 * Checks the record cache that keeps fetched rows on linked pages, first without an order and then
 * sorted by key fields. Rows are built as raw bytes, copied into the cache with NewRecord and only
 * then linked in with Add or Insert; a sorted cache gets its key description from AddKeyField
 * before its first record. Most tests compare the walk through the records, the fill of each page
 * and the record numbers with values worked out by hand. CheckInvariants then tests the structure
 * itself, so a change to page handling should satisfy both kinds of check.
 */
#include "data/firebird/ib_record_cache.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/db_error.h"
#include "platform/rtl/codec.h"

namespace data {
namespace {

// Records of these tests: a 16-bit null indicator and an INTEGER value
// (offset 2), the layout a statement gives one INTEGER column.
constexpr int kIntRecord = 8;

// The value starts at offset 2, which is not aligned for a 32-bit integer, so it is written with
// memcpy and not through a pointer. It fills bytes 2 to 5; bytes 6 and 7 stay zero. An indicator
// of -1 marks a null, and the value bytes are written in that case too.
std::vector<std::uint8_t> IntRow(std::int32_t v, bool null = false)
{
    std::vector<std::uint8_t> row(kIntRecord, 0);
    const std::int16_t ind = null ? -1 : 0;
    std::memcpy(row.data(), &ind, 2);
    std::memcpy(row.data() + 2, &v, 4);
    return row;
}

// Reads the value bytes without looking at the indicator, so it suits only records that are not
// null.
std::int32_t IntOf(RecordPtr r)
{
    std::int32_t v;
    std::memcpy(&v, r + 2, 4);
    return v;
}

// NewRecord copies the row, so the record outlives the local buffer; Add then links it in as the
// last record. The reserve is the number of slots a page must keep free: with 2, a page of 1020
// slots takes 1018 records before the next one starts, and with 0 it takes all 1020.
RecordPtr AddInt(TRecordCache& c, std::int32_t v, int reserve)
{
    auto row = IntRow(v);
    RecordPtr r = c.NewRecord(row.data());
    c.Add(r, reserve);
    return r;
}

std::vector<std::int32_t> Forward(const TRecordCache& c)
{
    std::vector<std::int32_t> out;
    for (RecordPtr r = c.First(); r; r = c.Next(r))
        out.push_back(IntOf(r));
    return out;
}

// Walks the Prev links but builds the list in forward order, so a result equal to Forward shows
// that both directions agree. Every insertion at the front shifts what is already there, which is
// why the 300000-record test uses this only after the cache has been cut to 1000 records.
std::vector<std::int32_t> Backward(const TRecordCache& c)
{
    std::vector<std::int32_t> out;
    for (RecordPtr r = c.Last(); r; r = c.Prev(r))
        out.insert(out.begin(), IntOf(r));
    return out;
}

// Gives the fill of each page in list order. Tests compare this list because a wrong split or move
// can still leave the records themselves in the right order.
std::vector<int> PageCounts(const TRecordCache& c)
{
    std::vector<int> out;
    for (CachePage* p = c.FirstPage(); p; p = p->next)
        out.push_back(p->count);
    return out;
}

// Records 0 to 1017 fit on one page with two slots left free. Record 1018 would eat into that
// reserve, so it opens a second page although the first still has room. The free slots let a later
// insert avoid a split.
TEST(RecordCache, FetchedRecordsFillPagesOf1018)
{
    TRecordCache c(kIntRecord);
    for (int i = 0; i < 1018; ++i)
        AddInt(c, i, 2);
    EXPECT_EQ(c.PageCount(), 1);
    AddInt(c, 1018, 2);
    EXPECT_EQ(PageCounts(c), (std::vector<int>{1018, 1}));
    EXPECT_NO_THROW(c.CheckInvariants());
}

struct InsertCase {
    const char* name;
    std::vector<std::pair<int, int>> adds;  // (records, reserve) appended in turn
    // Values are handed out as 0, 1, 2 and so on, so this value is also the zero-based position of
    // the record in the cache.
    int beforeValue;                        // insert before the record with this value
    std::vector<int> pagesAfter;
};

TEST(RecordCache, InsertIntoFullPages)
{
    // Each case fills the target page to 1020 and picks a different way out. In the split case,
    // value 700 lies in the upper half of page 1: the page becomes 510 and 510, and the new record
    // makes the second half 511. Where the next page holds 5 records, the last record of the full
    // page moves over, giving 1020 and 6. In the index 0 case the page boundary itself is the
    // insert position, so the new record may belong to either side and order is what counts.
    const InsertCase cases[] = {
        // page 1 has 1018 (room for 2), page 2 is full: one record moves back
        {"full page, previous has room", {{1018, 2}, {1, 2}, {1019, 0}}, 1018 + 5, {1019, 1020}},
        {"full page, previous has room, at index 0", {{1018, 2}, {1, 2}, {1019, 0}}, 1018, {1019, 1020}},
        {"full page, next full: split 510/510", {{1020, 0}, {1020, 0}}, 700, {510, 511, 1020}},
        {"full page, next has room", {{1020, 0}, {5, 0}}, 3, {1020, 6}},
        {"full last page: new page after it", {{1020, 0}}, 10, {1020, 1}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        TRecordCache c(kIntRecord);
        std::vector<std::int32_t> expected;
        int v = 0;
        for (auto [count, reserve] : row.adds)
            for (int i = 0; i < count; ++i) {
                AddInt(c, v, reserve);
                expected.push_back(v++);
            }
        RecordPtr before = nullptr;
        // Values are unique here, so one record at most matches. The assertion after the loop
        // stops a wrong table row before a null is passed to Insert.
        for (RecordPtr r = c.First(); r; r = c.Next(r))
            if (IntOf(r) == row.beforeValue)
                before = r;
        ASSERT_NE(before, nullptr);
        auto newRow = IntRow(-1);
        RecordPtr n = c.NewRecord(newRow.data());
        c.Insert(n, before);
        // The new record carries -1, a value no other record has, and takes the zero-based place
        // of the one it was put before. Record numbers start at 1, so inserting before value 700
        // must give number 701.
        expected.insert(expected.begin() + row.beforeValue, -1);
        EXPECT_EQ(PageCounts(c), row.pagesAfter);
        EXPECT_EQ(Forward(c), expected);
        EXPECT_EQ(Backward(c), expected);
        EXPECT_EQ(c.RecordNo(n), row.beforeValue + 1);
        EXPECT_NO_THROW(c.CheckInvariants());
    }
}

TEST(RecordCache, DeletingTheOnlyRecordOfAMiddlePageRemovesThePage)
{
    TRecordCache c(kIntRecord);
    for (int i = 0; i < 3; ++i)
        AddInt(c, i, 2);
    RecordPtr middle = AddInt(c, 3, 2000);  // the reserve forces a page of its own
    // Needs the large reserve as well: with a reserve of 2 this record would join value 3 on its
    // page, and that page would not empty when the middle record is deleted.
    AddInt(c, 4, 2000);
    AddInt(c, 5, 2);
    ASSERT_EQ(PageCounts(c), (std::vector<int>{3, 1, 2}));
    // Number 5 is value 4, the first record of the third page. Delete has to return it across the
    // page that disappears, so it is looked up before the deletion changes the numbering.
    RecordPtr after = c.RecordByNo(5);
    EXPECT_EQ(c.Delete(middle), after);
    EXPECT_EQ(PageCounts(c), (std::vector<int>{3, 2}));
    EXPECT_EQ(Forward(c), (std::vector<std::int32_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(Backward(c), (std::vector<std::int32_t>{0, 1, 2, 4, 5}));
    EXPECT_NO_THROW(c.CheckInvariants());
}

TEST(RecordCache, DeleteReturnsTheNeighbour)
{
    TRecordCache c(kIntRecord);
    RecordPtr a = AddInt(c, 1, 0);
    RecordPtr b = AddInt(c, 2, 0);
    EXPECT_EQ(c.Delete(b), a) << "the last record gives the one before it";
    EXPECT_EQ(c.Delete(a), nullptr) << "the only record gives none";
    EXPECT_EQ(c.RecordCount(), 0);
    EXPECT_EQ(c.PageCount(), 0);
    EXPECT_NO_THROW(c.CheckInvariants());
}

TEST(RecordCache, RecordNumbersClampToTheCache)
{
    TRecordCache c(kIntRecord);
    for (int i = 0; i < 2500; ++i)
        AddInt(c, i, 2);
    EXPECT_EQ(IntOf(c.RecordByNo(0)), 0);
    EXPECT_EQ(IntOf(c.RecordByNo(2505)), 2499);
    // With 1018 records on a page, these numbers are the first and last on each of the three
    // pages: 1 to 1018, 1019 to 2036 and 2037 to 2500. Both lookups must agree there, where an
    // error of one would land on the wrong page.
    for (int n : {1, 1018, 1019, 2036, 2037, 2500}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(IntOf(c.RecordByNo(n)), n - 1);
        EXPECT_EQ(c.RecordNo(c.RecordByNo(n)), n);
    }
    EXPECT_EQ(c.RecordNo(nullptr), 0);
}

TEST(RecordCache, ClearKeepsMemoryForTheRefetch)
{
    TRecordCache c(kIntRecord);
    for (int i = 0; i < 3000; ++i)
        AddInt(c, i, 2);
    // These counters count allocations made, and releasing memory does not lower them. Equal
    // numbers after the refetch therefore mean that it ran entirely on memory kept by Clear(-1),
    // which also keeps the record size.
    const int chunks = c.ChunkAllocations(), pages = c.PageAllocations();
    c.Clear(-1);
    EXPECT_EQ(c.RecordCount(), 0);
    for (int i = 0; i < 3000; ++i)
        AddInt(c, i, 2);
    EXPECT_EQ(c.ChunkAllocations(), chunks);
    EXPECT_EQ(c.PageAllocations(), pages);
    EXPECT_EQ(Forward(c).size(), 3000u);
    c.Clear(16);  // another record size: everything released
    EXPECT_EQ(c.RecordSize(), 16);
    std::vector<std::uint8_t> wide(16, 0);
    // The slots of the old size are gone, so this first record of 16 bytes needs a new chunk, and
    // the counter goes up by exactly one.
    c.Add(c.NewRecord(wide.data()), 0);
    EXPECT_EQ(c.ChunkAllocations(), chunks + 1);
}

// Record memory comes in blocks of doubling size, the large ones mapped on
// their own: a long fetch spans many of them, a refetch reuses them, and a
// shorter refetch lets Shrink give back the blocks it no longer needs
// while its records stay where they are.
TEST(RecordCache, LongFetchesSpanBlocksThatShrinkGivesBack)
{
    constexpr int kLong = 300000;  // beyond a 4 MB block of chunks, and 2 MB of pages
    TRecordCache c(kIntRecord);
    for (int i = 0; i < kLong; ++i)
        AddInt(c, i, 2);
    EXPECT_NO_THROW(c.CheckInvariants());
    std::vector<std::int32_t> expected(kLong);
    for (int i = 0; i < kLong; ++i)
        expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(Forward(c), expected);
    const int chunks = c.ChunkAllocations(), pages = c.PageAllocations();
    // Rounds up: each chunk holds kRecordChunkSlots records, and a last chunk that is only partly
    // used still counts as one.
    EXPECT_EQ(chunks, (kLong + kRecordChunkSlots - 1) / kRecordChunkSlots);

    c.Clear(-1);
    for (int i = 0; i < 1000; ++i)
        AddInt(c, i, 2);
    c.Shrink();
    EXPECT_EQ(c.ChunkAllocations(), chunks);
    EXPECT_EQ(c.PageAllocations(), pages);
    // The short refetch added the values 0 to 999, which are the first 1000 entries of the long
    // list.
    expected.resize(1000);
    EXPECT_EQ(Forward(c), expected);
    EXPECT_EQ(Backward(c), expected);
    EXPECT_NO_THROW(c.CheckInvariants());

    // The blocks given back are cut anew; the ones kept are reused first.
    for (int i = 1000; i < kLong; ++i)
        AddInt(c, i, 2);
    // Had Shrink released nothing, the count would have stayed the same; had it released
    // everything, refilling would have doubled it. A number in between shows that some blocks went
    // back while those under the 1000 live records stayed and were used again.
    EXPECT_GT(c.ChunkAllocations(), chunks);
    EXPECT_LT(c.ChunkAllocations(), 2 * chunks);
    EXPECT_EQ(c.RecordCount(), kLong);
    EXPECT_EQ(IntOf(c.RecordByNo(kLong)), kLong - 1);
    EXPECT_NO_THROW(c.CheckInvariants());
    c.DeallocateAll();
    EXPECT_EQ(c.RecordCount(), 0);
    // The cache must still accept records after all its memory has been released.
    AddInt(c, 7, 2);
    EXPECT_EQ(Forward(c), (std::vector<std::int32_t>{7}));
}

TEST(RecordCache, FreedSlotsAreReused)
{
    TRecordCache c(kIntRecord);
    RecordPtr a = AddInt(c, 1, 0);
    c.Delete(a);
    auto row = IntRow(2);
    // The new record gets the address of the deleted one. A record pointer kept after Delete may
    // therefore later point at another row, so callers must drop it.
    EXPECT_EQ(c.NewRecord(row.data()), a);
}

TEST(RecordCache, PlainCacheRefusesKeyOperations)
{
    TRecordCache c(kIntRecord);
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"AddKeyField", [&] { c.AddKeyField(0, SQL_LONG, 4, 2, false); },
         "assertion failure: AddKeyField sent to non-sorted record cache"},
        {"ClearKeyFields", [&] { c.ClearKeyFields(); }, "assertion failure: ClearKeyFields sent to non-sorted record cache"},
        {"Relink", [&] { c.Relink(nullptr); }, "assertion failure: relink in non-sorted cache"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        try {
            row.call();
            ADD_FAILURE() << "no failure";
        } catch (const rtl::Exception& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    // A cache without keys answers the questions about its order instead of failing: it reports
    // the largest 32-bit integer as its main key index, and no record needs relinking.
    EXPECT_EQ(c.GetMainKeyIndex(), 2147483647);
    EXPECT_FALSE(c.IsSorted());
    EXPECT_TRUE(c.RelinkNotRequired(nullptr));
}

TEST(RecordCacheSorted, UnsupportedKeyType)
{
    TRecordCacheSorted c(kIntRecord);
    try {
        c.AddKeyField(0, SQL_BLOB, 8, 2, false);
        ADD_FAILURE() << "no failure";
    } catch (const db::EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Unsupported order field type");
    }
}

// CHAR(3) key: indicator, then 3 bytes of code page 1251.
std::vector<std::uint8_t> CharRow(const std::string& utf8)
{
    std::string bytes = rtl::codec::FromUtf8(utf8);
    // Pads with blanks as a CHAR column does, so a key of two letters comes back as two letters
    // and a blank. Longer text would be cut to 3 bytes.
    bytes.resize(3, ' ');
    std::vector<std::uint8_t> row(2 + 3, 0);
    std::memcpy(row.data() + 2, bytes.data(), 3);
    return row;
}

// VARCHAR(5) key: indicator, 16-bit length, text.
std::vector<std::uint8_t> VarRow(const std::string& utf8)
{
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    std::vector<std::uint8_t> row(2 + 2 + 5, 0);
    const auto len = static_cast<std::uint16_t>(bytes.size());
    std::memcpy(row.data() + 2, &len, 2);
    // The row has room for 5 bytes of text, so callers must not pass more.
    std::memcpy(row.data() + 4, bytes.data(), bytes.size());
    return row;
}

// Takes the length of a VARCHAR from the record, so bytes after the text do not show up. A CHAR
// comes back with its padding, and the expected lists therefore contain blanks.
std::string TextOf(RecordPtr r, bool varying)
{
    if (!varying)
        return rtl::codec::ToUtf8(std::string(reinterpret_cast<const char*>(r + 2), 3));
    std::uint16_t len;
    std::memcpy(&len, r + 2, 2);
    return rtl::codec::ToUtf8(std::string(reinterpret_cast<const char*>(r + 4), len));
}

TEST(RecordCacheSorted, TextKeysInCollationOrder)
{
    // The letter ё tells a collation from a comparison of codes. In code page 1251 it is B8, below
    // а at E0, so by code it would come last in descending order; the collation puts it between я
    // and е.
    const struct {
        const char* name;
        bool varying;
        bool descending;
        std::vector<std::string> input;
        std::vector<std::string> expected;
    } cases[] = {
        {"descending CHAR", false, true, {"б", "аб", "я", "а", "ё", "е"}, {"я  ", "ё  ", "е  ", "б  ", "аб ", "а  "}},
        {"ascending VARCHAR: prefix first", true, false, {"abc", "ab", "b", "a"}, {"a", "ab", "abc", "b"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const int size = row.varying ? 9 : 5;
        TRecordCacheSorted c(size);
        c.AddKeyField(0, row.varying ? SQL_VARYING : SQL_TEXT, row.varying ? 5 : 3, 2, row.descending);
        for (const auto& s : row.input) {
            auto data = row.varying ? VarRow(s) : CharRow(s);
            // A sorted cache finds the place by key, so no neighbour is given.
            c.Insert(c.NewRecord(data.data()), nullptr);
        }
        std::vector<std::string> got;
        for (RecordPtr r = c.First(); r; r = c.Next(r))
            got.push_back(TextOf(r, row.varying));
        EXPECT_EQ(got, row.expected);
        EXPECT_NO_THROW(c.CheckInvariants());
    }
}

// Regression: OCTETS keys (GUIDs among them) were compared as 1251 text by
// the Russian collation, an order the server's ORDER BY does not give them.
TEST(RecordCacheSorted, OctetsKeysInByteOrder)
{
    using Bytes = std::vector<std::uint8_t>;
    // The ascending keys start with 00, 42, 61, 80 and C0. Signed bytes would put 80 and C0 before
    // 00, and a collation would put the letter a before B. In the descending case the empty key
    // counts as all zeros and so comes after 00 01.
    const struct {
        const char* name;
        bool varying;
        bool descending;
        std::vector<Bytes> input;
        std::vector<Bytes> expected;
    } cases[] = {
        {"ascending CHAR(3): unsigned bytes, letters by code", false, false,
         {{0x80, 0x00, 0x01}, {0xC0, 0x00, 0x00}, {'a', 0x00, 0x00}, {0x00, 0xFF, 0x20}, {'B', 0x20, 0x20}},
         {{0x00, 0xFF, 0x20}, {'B', 0x20, 0x20}, {'a', 0x00, 0x00}, {0x80, 0x00, 0x01}, {0xC0, 0x00, 0x00}}},
        {"descending VARCHAR(5): shorter padded with zero bytes", true, true,
         {{0x00, 0x01}, {0x80}, {}, {0x7F, 0xFF}},
         {{0x80}, {0x7F, 0xFF}, {0x00, 0x01}, {}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const int size = row.varying ? 9 : 5;
        TRecordCacheSorted c(size);
        c.AddKeyField(0, row.varying ? SQL_VARYING : SQL_TEXT, row.varying ? 5 : 3, 2,
                      row.descending, true);
        for (const Bytes& key : row.input) {
            std::vector<std::uint8_t> data(static_cast<size_t>(size), 0);
            if (row.varying) {
                const auto len = static_cast<std::uint16_t>(key.size());
                std::memcpy(data.data() + 2, &len, 2);
                std::copy(key.begin(), key.end(), data.begin() + 4);
            } else {
                std::memcpy(data.data() + 2, key.data(), key.size());
            }
            c.Insert(c.NewRecord(data.data()), nullptr);
        }
        std::vector<Bytes> got;
        for (RecordPtr r = c.First(); r; r = c.Next(r)) {
            if (row.varying) {
                std::uint16_t len = 0;
                std::memcpy(&len, r + 2, 2);
                got.emplace_back(r + 4, r + 4 + len);
            } else {
                got.emplace_back(r + 2, r + 5);
            }
        }
        EXPECT_EQ(got, row.expected);
        EXPECT_NO_THROW(c.CheckInvariants());
    }
    // Trailing zero bytes do not order, as at the server.
    TRecordCacheSorted c(9);
    c.AddKeyField(0, SQL_VARYING, 5, 2, false, true);
    // Both keys hold the letters ab, one with length 2 and one with length 4 that counts two zero
    // bytes. They must compare as equal although their lengths differ.
    const std::uint8_t shorter[9] = {0, 0, 2, 0, 'a', 'b'};
    const std::uint8_t padded[9] = {0, 0, 4, 0, 'a', 'b', 0, 0};
    EXPECT_TRUE(c.Equals(shorter, padded));
}

TEST(RecordCacheSorted, NullKeysEqualEachOther)
{
    TRecordCacheSorted c(kIntRecord);
    c.AddKeyField(0, SQL_LONG, 4, 2, false);
    auto null = IntRow(0, true);
    auto five = IntRow(5);
    // The rows are appended in key order, nulls before values, because the key search that follows
    // relies on the records being sorted.
    c.Add(c.NewRecord(null.data()), 0);
    c.Add(c.NewRecord(null.data()), 0);
    c.Add(c.NewRecord(five.data()), 0);
    EXPECT_TRUE(c.Equals(null.data(), null.data()));
    EXPECT_FALSE(c.Equals(null.data(), five.data()));
    EXPECT_FALSE(c.Equals(five.data(), null.data()));
    RecordPtr first = c.FindFirst(null.data());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, c.First());
    EXPECT_EQ(c.FindLast(null.data()), c.RecordByNo(2));
}

TEST(RecordCacheSorted, FindFirstReturnsTheFirstOfARunAcrossPages)
{
    TRecordCacheSorted c(kIntRecord);
    c.AddKeyField(0, SQL_LONG, 4, 2, false);
    // Fetched in key order: 1 ... then a run of 7s that crosses a page.
    std::vector<std::int32_t> keys;
    // The first page takes 1018 records: the 1000 ones and 18 of the sevens. The other 82 sevens
    // start the second page, so the run covers numbers 1001 to 1100. A search that stopped at any
    // match, or at a page start, would not return 1001.
    for (int i = 0; i < 1000; ++i)
        keys.push_back(1);
    for (int i = 0; i < 100; ++i)
        keys.push_back(7);
    for (int i = 0; i < 50; ++i)
        keys.push_back(9);
    for (auto k : keys)
        AddInt(c, k, 2);
    auto key = IntRow(7);
    RecordPtr r = c.FindFirst(key.data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(c.RecordNo(r), 1001);
    EXPECT_NE(TRecordCache::PageOf(r), TRecordCache::PageOf(c.FindLast(key.data()))) << "the run spans two pages";
    EXPECT_EQ(c.RecordNo(c.FindLast(key.data())), 1100);
    // The key 8 falls between the sevens and the nines, so the search ends inside the cache and
    // must still report that nothing matches.
    auto missing = IntRow(8);
    EXPECT_EQ(c.FindFirst(missing.data()), nullptr);
    EXPECT_NO_THROW(c.CheckInvariants());
}

TEST(RecordCacheSorted, InsertsAndRelinksKeepKeyOrder)
{
    TRecordCacheSorted c(kIntRecord);
    c.AddKeyField(0, SQL_LONG, 4, 2, false);
    // Pseudo-random keys, enough for splits and moves between pages.
    std::uint32_t x = 12345;
    std::vector<RecordPtr> records;
    for (int i = 0; i < 5000; ++i) {
        // Unsigned arithmetic wraps by definition, so every run sees the same keys. The shift
        // drops the low bits, which repeat quickly in a generator of this kind. Keys lie between 0
        // and 2999, so 5000 records must include duplicates.
        x = x * 1103515245u + 12345u;
        auto row = IntRow(static_cast<std::int32_t>((x >> 8) % 3000));
        RecordPtr r = c.NewRecord(row.data());
        c.Insert(r, nullptr);
        // The pointers are used after all the inserts, which works because splits and moves
        // between pages leave the records at their addresses.
        records.push_back(r);
    }
    EXPECT_NO_THROW(c.CheckInvariants());
    EXPECT_EQ(c.RecordCount(), 5000);
    // Change some keys and put the records back in place.
    for (int i = 0; i < 5000; i += 7) {
        // Mirrors the key, so low keys move to the far end and the other way round. The key 1500
        // maps to itself, and KeyFieldsChanged must then say no.
        const std::int32_t v = 3000 - IntOf(records[static_cast<size_t>(i)]);
        auto row = IntRow(v);
        // Has to run before the copy below, since it compares the stored key with the new one.
        EXPECT_EQ(c.KeyFieldsChanged(records[static_cast<size_t>(i)], row.data()), IntOf(records[static_cast<size_t>(i)]) != v);
        std::memcpy(records[static_cast<size_t>(i)], row.data(), kIntRecord);
        // The new key is already in the record at this point, and the record may be out of order
        // until Relink has moved it. Finishing each record before changing the next keeps the rest
        // of the cache sorted for the search.
        if (!c.RelinkNotRequired(records[static_cast<size_t>(i)]))
            c.Relink(records[static_cast<size_t>(i)]);
    }
    EXPECT_NO_THROW(c.CheckInvariants());
    auto high = IntRow(99999);
    auto low = IntRow(-5);
    EXPECT_TRUE(c.BeyondLast(high.data()));
    EXPECT_FALSE(c.BeyondLast(low.data()));
    // A key equal to the last one also counts as beyond it, so a new duplicate may go at the end.
    EXPECT_TRUE(c.BeyondLast(c.Last()));
}

}  // namespace
}  // namespace data
