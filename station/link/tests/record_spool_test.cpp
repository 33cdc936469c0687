// The record spool: its file bytes, the damaged files it opens, and what
// survives a restart.
#include "station/link/record_spool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/tests/test_folder.h"

namespace {

using namespace station;

// The counter gives every call in this process a folder of its own, so no test opens files left by
// another.
std::string TempDir()
{
    static int n = 0;
    return os::testing::FreshTestFolder("record_spool_" + std::to_string(++n));
}

// Reads in binary mode, so the bytes arrive unchanged; a file that cannot be opened reads as
// empty.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TEST(RecordSpool, EntryBytes)
{
    // 14 bytes are 4 of sequence, 4 of length, the 2 of "ab" and a 4-byte check at the end.
    const std::string e = EncodeSpoolEntry({1, "ab"});
    ASSERT_EQ(e.size(), 14u);
    // The explicit count of 10 keeps the zero bytes of the literal, and "ab" stands apart because
    // \x00ab would be read as one hex escape.
    EXPECT_EQ(e.substr(0, 10), std::string("\x01\x00\x00\x00\x02\x00\x00\x00" "ab", 10));
}

TEST(RecordSpool, MalformedFiles)
{
    const std::string a = EncodeSpoolEntry({1, "first"});
    const std::string b = EncodeSpoolEntry({2, "second"});
    std::string badCrc = b;
    // Flips one bit of the closing check, so the length and the record are intact and only the
    // check can refuse the entry.
    badCrc.back() ^= 1;
    std::string huge = EncodeSpoolEntry({2, "x"});
    // Byte 7 is the top byte of the little-endian length, so a length of 1 becomes 0x40000001.
    huge[7] = 0x40;  // length 1 GiB
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t entries;
        // The bytes taken up by the accepted entries, counted from the start: a has 17 and b has
        // 18, so two whole entries give 35.
        std::size_t whole;
    } cases[] = {
        {"empty", "", 0, 0},
        {"two whole entries", a + b, 2, a.size() + b.size()},
        {"torn second entry", a + b.substr(0, 9), 1, a.size()},
        {"torn head", a + b.substr(0, 5), 1, a.size()},
        {"damaged second entry", a + badCrc, 1, a.size()},
        {"claimed length beyond any record", a + huge, 1, a.size()},
        {"sequence going back", b + a, 1, b.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value no case expects, which shows that ParseSpool sets it even for empty
        // input.
        std::size_t whole = 99;
        EXPECT_EQ(ParseSpool(c.bytes, whole).size(), c.entries);
        EXPECT_EQ(whole, c.whole);
    }
}

TEST(RecordSpool, SurvivesARestart)
{
    const std::string path = TempDir() + "/records.spool";
    std::uint64_t id = 0;
    {
        TRecordSpool spool(path);
        id = spool.SpoolId();
        EXPECT_EQ(spool.Append("one"), 1u);
        EXPECT_EQ(spool.Append("two"), 2u);
        EXPECT_EQ(spool.Append("three"), 3u);
        spool.Acknowledge(1);
    }
    // A torn entry left by a process killed while writing is cut off.
    WriteBytes(path, FileBytes(path) + "\x04\x00\x00");
    TRecordSpool spool(path);
    EXPECT_EQ(spool.SpoolId(), id);
    EXPECT_EQ(spool.Pending(), 2u);
    EXPECT_EQ(spool.Next()->Record, "two");
    // Numbering goes on after "three"; the torn tail has used up no number.
    EXPECT_EQ(spool.Append("four"), 4u);
    // An acknowledgement covers everything up to its number, so 4 also settles 2 and 3, and the
    // emptied file follows.
    spool.Acknowledge(4);
    EXPECT_EQ(spool.Pending(), 0u);
    EXPECT_TRUE(FileBytes(path).empty());
    // The record file is empty by now, so the next number has to come from what is kept outside
    // it.
    TRecordSpool again(path);
    EXPECT_EQ(again.Append("five"), 5u);
}

TEST(RecordSpool, DamagedAcknowledgementStartsANewSpool)
{
    const std::string path = TempDir() + "/records.spool";
    std::uint64_t id = 0;
    {
        TRecordSpool spool(path);
        id = spool.SpoolId();
        spool.Append("one");
    }
    // The acknowledgement lives beside the records in a file of its own, so damaging it leaves
    // "one" readable.
    WriteBytes(path + ".ack", "garbage");
    TRecordSpool spool(path);
    EXPECT_NE(spool.SpoolId(), id);
    // Nothing counts as delivered under the new id.
    EXPECT_EQ(spool.Pending(), 1u);
}

// The main's marks of what each spool delivered outlive its process, so a
// record it stored before a crash is refused when the secondary sends it
// again; a damaged file counts as none.
TEST(SpoolMarks, SurviveARestartAndADamagedFileCountsAsNone)
{
    const std::string path = TempDir() + "/link-spools.dat";
    {
        TSpoolMarks marks(path);
        EXPECT_FALSE(marks.Stored(1, 77, 1));
        marks.Note(1, 77, 1);
        marks.Note(1, 77, 2);
        marks.Note(2, 99, 5);
        marks.Note(1, 77, 1);  // an older one never moves the mark back
    }
    {
        TSpoolMarks marks(path);
        // A mark belongs to a workstation and a spool together: spool 99 of workstation 1 and
        // spool 77 of workstation 3 have none, though both numbers occur elsewhere.
        struct {
            std::uint8_t wsid;
            std::uint64_t spool;
            std::uint32_t sequence;
            bool stored;
        } rows[] = {{1, 77, 1, true}, {1, 77, 2, true}, {1, 77, 3, false}, {2, 99, 5, true},
                    {2, 99, 6, false}, {1, 99, 1, false}, {3, 77, 1, false}};
        for (const auto& r : rows)
            EXPECT_EQ(marks.Stored(r.wsid, r.spool, r.sequence), r.stored)
                << int(r.wsid) << "/" << r.spool << "/" << r.sequence;
    }
    // A mark takes 13 bytes (1 workstation, 8 spool id, 4 sequence), and 4 check bytes close the
    // file: 30 for two marks.
    EXPECT_EQ(FileBytes(path).size(), 2 * 13 + 4u);
    // The whole list is built before the loop body first runs, so both FileBytes calls still read
    // the good file. The cut at 20 falls inside the second mark, yet the whole first one is
    // dropped as well.
    for (const std::string& damaged : {std::string("garbage"), FileBytes(path).substr(0, 20),
                                       FileBytes(path).substr(0, 26) + std::string(4, '\0')}) {
        WriteBytes(path, damaged);
        TSpoolMarks marks(path);
        EXPECT_FALSE(marks.Stored(1, 77, 1));
    }
    TSpoolMarks memoryOnly;
    memoryOnly.Note(1, 5, 3);
    EXPECT_TRUE(memoryOnly.Stored(1, 5, 3));
}

}  // namespace
