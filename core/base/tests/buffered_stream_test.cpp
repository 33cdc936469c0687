/*
 * Checks a buffered stream over another stream, and its file form, by comparing what callers see
 * with what reaches the source. A recording memory stream logs the writes and counts the reads,
 * which shows when data is held back, merged into one block or passed around the buffer. The file
 * tests look at the disk through a separate reader, so the buffered stream has to be flushed or
 * destroyed first. The last test runs random operations against a plain memory stream as the
 * model.
 */
#include "core/base/buffered_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/file_share.h"
#include "platform/rtl/exceptions.h"

namespace core {
namespace {

// A memory stream that records every write (position, length) and can be
// told to refuse writes, like a full disk.
class RecordingStream : public rtl::TMemoryStream {
public:
    using rtl::TMemoryStream::TMemoryStream;
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        // Logged before the refusal and before the base call moves the position, so the entry
        // holds the place where the write began, and a refused write is counted too.
        writes.emplace_back(Position(), count);
        // Zero bytes written, with no exception from here: it is up to the buffered stream to
        // notice the short write and raise.
        if (failWrites) return 0;
        return rtl::TMemoryStream::Write(buffer, count);
    }
    std::int64_t Read(void* buffer, std::int64_t count) override {
        ++reads;
        return rtl::TMemoryStream::Read(buffer, count);
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> writes;
    int reads = 0;
    bool failWrites = false;
};

// The folder is shared by the file tests and is not emptied, so each test uses its own file name
// and creates the file anew.
std::filesystem::path TempDir() {
    const char* base = std::getenv("NR_TEST_TMP");
    std::filesystem::path dir = std::filesystem::path(base ? base : "/tmp") / "buffered_stream";
    std::filesystem::create_directories(dir);
    return dir;
}

// Reads through an independent stream, so bytes still waiting in a buffer do not show up here.
std::string FileContents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The constructor takes the asked size as it is, but at least 512, and -1 selects 32768.
// SetBufSize also rounds up to a multiple of 512: 1000 becomes 1024 there but stays 1000 in the
// constructor, and 1025 becomes 1536.
TEST(TBufferedStreamTest, BufferSizes) {
    struct Case {
        std::int32_t asked;
        std::int32_t used;
    };
    const Case cases[] = {{100, 512}, {1000, 1000}, {-1, 32768}, {0, 512}, {511, 512}, {512, 512}};
    rtl::TMemoryStream m;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        TBufferedStream s(&m, 0, c.asked, false);
        EXPECT_EQ(s.BufSize(), c.used);
    }
    TBufferedStream s(&m, 0, 512, false);
    s.SetBufSize(1000);
    EXPECT_EQ(s.BufSize(), 1024);
    s.SetBufSize(1024);  // equal: nothing changes
    EXPECT_EQ(s.BufSize(), 1024);
    s.SetBufSize(0);
    EXPECT_EQ(s.BufSize(), 512);
    s.SetBufSize(1025);
    EXPECT_EQ(s.BufSize(), 1536);
}

TEST(TBufferedStreamTest, ChangesAreSavedAsOneBlock) {
    RecordingStream m;
    TBufferedStream s(&m, 0, 512, false);
    s.WriteBuffer("0123456789", 10);
    s.Seek(5, rtl::SeekOrigin::Begin);
    // Overwrites bytes 5 and 6, which are still unsaved, so the flush has one range from 0 to 10
    // to write and not two pieces.
    s.WriteBuffer("ab", 2);
    EXPECT_TRUE(m.writes.empty());
    s.Flush();
    ASSERT_EQ(m.writes.size(), 1u);
    EXPECT_EQ(m.writes[0], (std::pair<std::int64_t, std::int64_t>{0, 10}));
    EXPECT_EQ(m.Data(), "01234ab789");
    s.Flush();
    EXPECT_EQ(m.writes.size(), 1u);  // clean: nothing more
}

TEST(TBufferedStreamTest, OnlyTheDirtyRangeIsWritten) {
    RecordingStream m(std::string(2000, '.'));
    TBufferedStream s(&m, 0, 1024, false);
    std::string head(100, '\0');
    s.ReadBuffer(head.data(), 100);
    s.Seek(40, rtl::SeekOrigin::Begin);
    s.WriteBuffer("XY", 2);
    s.Seek(70, rtl::SeekOrigin::Begin);
    // The changes at 40 to 41 and at 70 are joined into one range of 31 bytes. The 28 bytes
    // between them are written back as well, so the buffer must hold their real content, or the
    // save would spoil them.
    s.WriteBuffer("Z", 1);
    s.Flush();
    ASSERT_EQ(m.writes.size(), 1u);
    EXPECT_EQ(m.writes[0], (std::pair<std::int64_t, std::int64_t>{40, 31}));
    EXPECT_EQ(m.Data().substr(38, 35), std::string("..XY") + std::string(28, '.') + "Z..");
}

TEST(TBufferedStreamTest, SeekPastTheEndWithinTheBufferLeavesZeros) {
    RecordingStream m(std::string("0123456789"));
    {
        TBufferedStream s(&m, 0, 512, false);
        // Seeking alone does not lengthen the stream. Position 20 lies 10 past the end, and only
        // the byte written there later makes the size 21 and fills the gap with zeros.
        EXPECT_EQ(s.Seek(10, rtl::SeekOrigin::End), 20);
        s.Seek(0, rtl::SeekOrigin::Begin);
        EXPECT_EQ(s.ReadBytes(10), "0123456789");  // the gap never hides real bytes
        EXPECT_EQ(s.Seek(10, rtl::SeekOrigin::End), 20);
        s.WriteBuffer("!", 1);
        EXPECT_EQ(s.Size(), 21);  // unsaved bytes count
        s.Flush();
        EXPECT_EQ(m.Size(), 21);
        EXPECT_EQ(s.Size(), 21);
    }
    // Looked at after the inner block, so the destructor of the buffered stream has run and must
    // not have changed what the flush saved.
    EXPECT_EQ(m.Data(), std::string("0123456789") + std::string(10, '\0') + "!");
}

TEST(TBufFileStreamTest, SeekPastTheEndOfAFile) {
    const auto path = TempDir() / "gap.bin";
    {
        TBufFileStream f(path.string(), 4096, TBufFileStream::kCreateMode);
        f.WriteBuffer("0123456789", 10);
    }
    {
        // The file is closed and opened again, so the size of 10 comes from the file and not from
        // bytes left in the first stream's buffer.
        TBufFileStream f(path.string(), 4096, os::fmOpenReadWrite | os::fmShareExclusive);
        EXPECT_EQ(f.Size(), 10);
        f.Seek(10, rtl::SeekOrigin::End);
        f.WriteBuffer("!", 1);
        f.Flush();
        EXPECT_EQ(f.Size(), 21);
    }
    EXPECT_EQ(FileContents(path), std::string("0123456789") + std::string(10, '\0') + "!");
}

TEST(TBufFileStreamTest, OpenErrorsAndModes) {
    // The parent folder is missing too, so creating fails as well as opening: create mode makes
    // the file but not its folder.
    const auto missing = TempDir() / "no" / "such.file";
    try {
        TBufFileStream f(missing.string(), 512, os::fmOpenRead);
        FAIL();
    } catch (const rtl::EFOpenError& e) {
        // rfind with start 0 finds a match only at the very beginning, so this compares the start
        // of the message and leaves the rest open.
        EXPECT_EQ(std::string(e.what()).rfind("Не удалось открыть файл " + missing.string() + ". ", 0), 0u)
            << e.what();
    }
    try {
        TBufFileStream f(missing.string(), 512, TBufFileStream::kCreateMode);
        FAIL();
    } catch (const rtl::EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Не удалось создать файл " + missing.string() + ". ", 0), 0u)
            << e.what();
    }
    const auto path = TempDir() / "modes.txt";
    {
        TBufFileStream f(path.string(), 512, TBufFileStream::kCreateMode);
        f.WriteLine("first");
        EXPECT_GE(f.Handle(), 0);
    }
    {
        // Creating again truncates.
        TBufFileStream f(path.string(), 512, TBufFileStream::kCreateMode);
        f.WriteLine("second");
    }
    TBufFileStream f(path.string(), 512, os::fmOpenRead | os::fmShareDenyWrite);
    std::string line;
    EXPECT_TRUE(f.NextLine(line));
    EXPECT_EQ(line, "second");
    // The line end written by WriteLine closes "second", so the first call returns true; nothing
    // is left after it and the second returns false.
    EXPECT_FALSE(f.NextLine(line));
    EXPECT_TRUE(f.AtEnd());
}

TEST(TBufFileStreamTest, SetSizeAndTruncate) {
    const auto path = TempDir() / "sizes.bin";
    TBufFileStream f(path.string(), 512, TBufFileStream::kCreateMode);
    f.WriteBuffer("abcdefghij", 10);
    // The size falls below the position of 10, so the position is pulled back to the new end at 4.
    f.SetSize(4);
    EXPECT_EQ(f.Size(), 4);
    EXPECT_EQ(f.Position(), 4);
    f.Seek(2, rtl::SeekOrigin::Begin);
    // Bytes 0 and 1 lie before the position and stay; "cd" is cut off.
    f.TruncateToCurrentPosition();
    EXPECT_EQ(f.Size(), 2);
    f.Rewind();
    EXPECT_EQ(f.ReadBytes(2), "ab");
    try {
        f.SetSize(-1);
        FAIL();
    } catch (const rtl::EStreamError& e) {
        EXPECT_STREQ(e.what(), "Неправильный размер файла: -1");
    }
    // The stream is still open here, so the flush is what brings its state to the file before the
    // other reader looks.
    f.Flush();
    EXPECT_EQ(FileContents(path), "ab");
}

// The flag beside each line is the return value of NextLine: true when a line end was found. A
// last line without one comes back with false but with its text, as "b" in "a\r\nb", so a caller
// that stops at false without looking at the text loses it.
struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::string, bool>> lines;
};

TEST(TBufferedStreamTest, NextLineTable) {
    const LineCase cases[] = {
        {"CR LF then a last line", "a\r\nb", {{"a", true}, {"b", false}}},
        {"LF only", "x\ny\n", {{"x", true}, {"y", true}, {"", false}}},
        {"empty lines", "\r\n\n", {{"", true}, {"", true}, {"", false}}},
        {"lone CR stays inside", "a\rb\n", {{"a\rb", true}}},
        {"UTF-8 text passes unchanged", "Смена\r\n", {{"Смена", true}}},
        {"empty stream", "", {{"", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream m(c.bytes);
        TBufferedStream s(&m, 0, 512, false);
        for (const auto& [text, found] : c.lines) {
            // The old text must be replaced in every case, also when the stream is at its end and
            // the result is empty.
            std::string line = "junk";
            EXPECT_EQ(s.NextLine(line), found);
            EXPECT_EQ(line, text);
        }
    }
}

// The 5000 characters are almost ten times the buffer, so the line has to be collected from many
// fills, and reading must go on correctly right after its line end.
TEST(TBufferedStreamTest, LongLinesSpanManyBufferFills) {
    const std::string longLine(5000, 'L');
    rtl::TMemoryStream m(longLine + "\r\nshort\r\n");
    TBufferedStream s(&m, 0, 512, false);
    std::string line;
    EXPECT_TRUE(s.NextLine(line));
    EXPECT_EQ(line, longLine);
    EXPECT_TRUE(s.NextLine(line));
    EXPECT_EQ(line, "short");
}

TEST(TBufferedStreamTest, TwoByteDelimiterStraddlingBufferFills) {
    // The CR is the last byte of the first buffer fill, the LF the first of
    // the next.
    std::string data(511, 'a');
    data += "\r\nrest";
    for (bool drop : {true, false}) {
        SCOPED_TRACE(drop);
        rtl::TMemoryStream m(data);
        TBufferedStream s(&m, 0, 512, false);
        std::string got;
        EXPECT_TRUE(s.UpTo(std::string_view("\r\n"), got, drop));
        EXPECT_EQ(got, std::string(511, 'a') + (drop ? "" : "\r\n"));
        // 511 characters and two delimiter bytes give 513. Dropping the delimiter changes only the
        // returned text; it is consumed either way.
        EXPECT_EQ(s.Position(), 513);
        std::string rest;
        s.UpToEnd(rest);
        EXPECT_EQ(rest, "rest");
    }
}

// When the delimiter is missing, all the rest is returned with false and the position goes to the
// end. The single "-" in "a-b--c" must not count as a match, so the text is "a-b" and the position
// 5, after both delimiter bytes. An empty delimiter reads to the end and still reports true.
TEST(TBufferedStreamTest, UpToTable) {
    struct Case {
        const char* name;
        std::string data;
        std::string delimiter;
        bool drop;
        bool found;
        std::string result;
        std::int64_t position;
    };
    const Case cases[] = {
        {"byte found, dropped", "key=value", "=", true, true, "key", 4},
        {"byte found, kept", "key=value", "=", false, true, "key=", 4},
        {"byte missing", "keyvalue", "=", true, false, "keyvalue", 8},
        {"false start of a delimiter", "a-b--c", "--", true, true, "a-b", 5},
        {"delimiter at the very end", "abc--", "--", false, true, "abc--", 5},
        {"delimiter cut by the end", "abc-", "--", true, false, "abc-", 4},
        {"empty delimiter reads to the end", "all of it", "", true, true, "all of it", 9},
        {"three-byte delimiter", "x<->y", "<->", true, true, "x", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream m(c.data);
        TBufferedStream s(&m, 0, 512, false);
        std::string got = "junk";
        EXPECT_EQ(s.UpTo(std::string_view(c.delimiter), got, c.drop), c.found);
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(s.Position(), c.position);
    }
}

// A skip that would leave the stream stops at its start or end and returns false; true means the
// full count was moved. From 10, a skip of -20 stops at 0.
TEST(TBufferedStreamTest, SkipTable) {
    struct Case {
        const char* name;
        std::int64_t start;
        std::int64_t count;
        bool result;
        std::int64_t position;
    };
    const Case cases[] = {
        {"within the buffer", 10, 20, true, 30},
        {"beyond the end is clipped", 10, 5000, false, 1000},
        {"to the end exactly", 0, 1000, true, 1000},
        {"before the start is clipped", 10, -20, false, 0},
        {"back inside", 900, -800, true, 100},
        {"beyond the buffer within the stream", 0, 700, true, 700},
    };
    std::string data(1000, '\0');
    // The pattern repeats every 251 bytes, which does not divide 512. A byte taken one buffer too
    // early or too late therefore has another value: 512 bytes further on, the pattern is shifted
    // by 10.
    for (int i = 0; i < 1000; ++i) data[i] = static_cast<char>(i % 251);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rtl::TMemoryStream m(data);
        TBufferedStream s(&m, 0, 512, false);
        s.Seek(c.start, rtl::SeekOrigin::Begin);
        char b;
        // Reading one byte and seeking back loads the buffer without moving the start, so the skip
        // is tried with data already buffered.
        s.Read(&b, 1);
        s.Seek(c.start, rtl::SeekOrigin::Begin);
        EXPECT_EQ(s.Skip(c.count), c.result);
        EXPECT_EQ(s.Position(), c.position);
        if (c.position < 1000) {
            s.ReadBuffer(&b, 1);
            EXPECT_EQ(b, data[static_cast<size_t>(c.position)]);
        } else {
            EXPECT_TRUE(s.AtEnd());
        }
    }
}

TEST(TBufferedStreamTest, PeekAndReadBytes) {
    std::string data;
    for (int i = 0; i < 3000; ++i) data.push_back(static_cast<char>('A' + i % 26));
    rtl::TMemoryStream m(data);
    TBufferedStream s(&m, 0, 512, false);
    std::string got;
    s.Peek(5, got);
    EXPECT_EQ(got, "ABCDE");
    EXPECT_EQ(s.Position(), 0);
    s.Peek(2000, got);  // larger than the buffer: the rest comes directly
    EXPECT_EQ(got, data.substr(0, 2000));
    EXPECT_EQ(s.Position(), 0);
    s.ReadBytes(3, got);
    EXPECT_EQ(got, "ABC");
    // Starts at byte 3 and ends at 1003, so the result joins bytes already buffered with bytes
    // still to be fetched.
    s.ReadBytes(1000, got);
    EXPECT_EQ(got, data.substr(3, 1000));
    EXPECT_EQ(s.Position(), 1003);
    s.Seek(2990, rtl::SeekOrigin::Begin);
    // Only 10 of the 50 bytes exist. Peek and ReadBytes then return what there is and do not
    // raise.
    s.Peek(50, got);
    EXPECT_EQ(got, data.substr(2990));
    s.ReadBytes(50, got);
    EXPECT_EQ(got, data.substr(2990));
    EXPECT_TRUE(s.AtEnd());
    s.ReadBytes(0, got);
    EXPECT_TRUE(got.empty());
    s.Seek(2995, rtl::SeekOrigin::Begin);
    try {
        // Five bytes are left and ten are asked for. Unlike ReadBytes, this call insists on the
        // full count and raises.
        s.ReadByteBuffer(10, got);
        FAIL();
    } catch (const rtl::EReadError& e) {
        EXPECT_STREQ(e.what(), "can not read byte buffer");
    }
}

TEST(TBufferedStreamTest, LargeReadsAndWritesBypassTheBuffer) {
    RecordingStream m;
    TBufferedStream s(&m, 0, 512, false);
    const std::string big(5000, 'b');
    // Larger than the buffer, so the bytes go to the source in one write instead of in portions of
    // 512, and without waiting for a flush.
    EXPECT_EQ(s.WriteBytes(big), 5000);
    ASSERT_EQ(m.writes.size(), 1u);
    EXPECT_EQ(m.writes[0].second, 5000);
    EXPECT_EQ(s.WriteBytes(""), 0);
    s.Rewind();
    // Reset so that only the reads caused by the next call are counted; going through the buffer
    // would take about ten.
    m.reads = 0;
    std::string back(5000, '\0');
    s.ReadBuffer(back.data(), 5000);
    EXPECT_EQ(back, big);
    EXPECT_EQ(m.reads, 1);
}

TEST(TBufferedStreamTest, OriginOffsetsTheSource) {
    rtl::TMemoryStream m(std::string("HEADERpayload"));
    m.SetPosition(6);
    // An origin of -1 takes the source's current position, here 6, as the start. From then on
    // sizes and positions leave out the six header bytes: 13 - 6 = 7, and SetSize(3) makes the
    // source 9 bytes long.
    TBufferedStream s(&m, -1, 512, false);
    EXPECT_EQ(s.Size(), 7);
    std::string all;
    s.UpToEnd(all);
    EXPECT_EQ(all, "payload");
    s.SetSize(3);
    EXPECT_EQ(m.Size(), 9);
    s.Rewind();
    s.WriteByteBuffer("PAY");
    s.Flush();
    EXPECT_EQ(m.Data(), "HEADERPAY");
}

TEST(TBufferedStreamTest, FailedSaveRaisesAndEmptiesTheBuffer) {
    RecordingStream m(std::string("0123456789"));
    TBufferedStream s(&m, 0, 512, false);
    s.WriteBuffer("ab", 2);
    m.failWrites = true;
    try {
        s.Flush();
        FAIL();
    } catch (const rtl::EWriteError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Ошибка записи: ", 0), 0u) << e.what();
    }
    m.failWrites = false;
    s.Flush();  // clean now: the lost bytes are not written later
    // The one entry is the refused attempt. The second flush added none, because the failed save
    // had already emptied the buffer.
    EXPECT_EQ(m.writes.size(), 1u);
    s.Rewind();
    std::string all;
    s.UpToEnd(all);
    EXPECT_EQ(all, "0123456789");
}

TEST(TBufferedStreamTest, SetSourceStreamSavesAndReleases) {
    rtl::TMemoryStream first;
    auto* second = new rtl::TMemoryStream(std::string("second"));
    TBufferedStream s(&first, 0, 512, false);
    s.WriteByteBuffer("to first");
    // The unsaved text must go to the old source before the switch. Passing true hands over
    // ownership of the new one, while the first was passed with false and lives on the stack.
    s.SetSourceStream(second, true, 0);
    EXPECT_EQ(first.Data(), "to first");
    std::string all;
    s.UpToEnd(all);
    EXPECT_EQ(all, "second");
    // `second` is owned: freed on destruction (the leak checker watches).
}

TEST(TBufferedStreamTest, SmallerBufferKeepsUnreadBytes) {
    std::string data(3000, 'q');
    data[600] = 'X';
    rtl::TMemoryStream m(data);
    TBufferedStream s(&m, 0, 2048, false);
    char b;
    s.ReadBuffer(&b, 1);  // buffer holds 2048 bytes
    // Byte 600 was inside the old 2048-byte buffer but lies beyond the new 512, so it must be kept
    // or fetched again, not lost with the cut.
    s.SetBufSize(512);
    s.Seek(600, rtl::SeekOrigin::Begin);
    s.ReadBuffer(&b, 1);
    EXPECT_EQ(b, 'X');
}

// Random operations on a buffered stream and a plain memory stream must
// leave both with the same bytes and positions.
TEST(TBufferedStreamTest, RandomizedAgainstMemoryStream) {
    // The fixed seed repeats the same sequence in each run, so a failing step can be reproduced.
    std::mt19937 rng(8086);
    rtl::TMemoryStream backing;
    rtl::TMemoryStream ref;
    TBufferedStream s(&backing, 0, 512, false);
    for (int step = 0; step < 4000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        if (op < 4) {
            // Most lengths are at most 60, but about one in four may reach 1500, so both the
            // buffered path and the one for blocks larger than 512 are used.
            std::string bytes(1 + rng() % (rng() % 4 == 0 ? 1500 : 60), '\0');
            for (auto& ch : bytes) ch = static_cast<char>(rng());
            ASSERT_EQ(s.Write(bytes.data(), static_cast<std::int64_t>(bytes.size())),
                      ref.Write(bytes.data(), static_cast<std::int64_t>(bytes.size())));
        } else if (op < 7) {
            const std::int64_t n = 1 + rng() % (rng() % 4 == 0 ? 1500 : 60);
            std::string a(static_cast<size_t>(n), '\0'), b(static_cast<size_t>(n), '\0');
            const std::int64_t ra = s.Read(a.data(), n);
            const std::int64_t rb = ref.Read(b.data(), n);
            // Near the end both streams may return fewer bytes than asked. The counts must agree
            // first, then only the bytes really read are compared.
            ASSERT_EQ(ra, rb) << "step " << step;
            ASSERT_EQ(a.substr(0, static_cast<size_t>(ra)), b.substr(0, static_cast<size_t>(rb)));
        } else if (op < 9) {
            const std::int64_t size = ref.Size();
            // Targets run from 0 to the size itself, never past the end; the gap after such a seek
            // has its own tests above.
            const std::int64_t target = size == 0 ? 0 : static_cast<std::int64_t>(rng() % (size + 1));
            ASSERT_EQ(s.Seek(target, rtl::SeekOrigin::Begin), ref.Seek(target, rtl::SeekOrigin::Begin));
        } else {
            s.Flush();
            // The source may lag behind while changes wait in the buffer, so the contents are
            // compared only right after a flush. Position and size must agree after every step.
            ASSERT_EQ(backing.Data(), ref.Data()) << "step " << step;
        }
        ASSERT_EQ(s.Position(), ref.Position());
        ASSERT_EQ(s.Size(), ref.Size()) << "step " << step;
    }
    s.Flush();
    EXPECT_EQ(backing.Data(), ref.Data());
}

}  // namespace
}  // namespace core
