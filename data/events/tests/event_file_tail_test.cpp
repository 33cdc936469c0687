// The end of an event file after a killed writer: which tails are cut back
// to the last whole record and which are left for the readers.
#include "data/events/event_file_tail.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/events/event_file_header.h"
#include "event_test_support.h"
#include "platform/os/file_stream.h"
#include "platform/os/tests/test_folder.h"
#include "record_fields.h"

namespace data {
namespace {

using testing::Fields;

std::string Head() { return NewEventFileHeader(kEventsFileResetCount, -1, rtl::TDateTime(testing::kTestTime)).ToBytes(); }

std::string Info(std::string_view text) { return testing::Frame(42, Fields().Str(text).data, 0, 1); }

// A record whose data holds a whole frame of its own (internal data).
std::string Holder(const std::string& inner) { return testing::Frame(67, Fields().Byte(0).Data(inner).data, 0, 1); }

// What a writer leaves behind when it is stopped after keep bytes of the frame.
std::string Cut(const std::string& frame, std::size_t keep) { return frame.substr(0, keep); }

// The expected values are offsets in the file, head included. A torn last record moves the end
// back to where that record began; a tail that is damaged or is no frame at all counts as kept, so
// its end is the end of the file, as in wholeEnd + 8 for the eight bytes of "garbage!".
TEST(EventFileTail, WholeRecordsEndOverTheWholeFile)
{
    const std::string a = Info("первая");
    const std::string b = Info("вторая");
    const std::string big = Info(std::string(40000, 'x'));  // four-byte Length
    // The inner frame is complete even when its holder is torn, but it must not pass for the last
    // whole record: the expected end lies before the holder, not inside it.
    const std::string inner = Info("вложенная");
    const std::string holder = Holder(inner);
    const auto head = static_cast<std::int64_t>(Head().size());
    const auto wholeEnd = head + static_cast<std::int64_t>(a.size() + b.size());
    std::string badCrc = b;
    // Changes one byte near the end and leaves the length alone, so the record is damaged but not
    // torn.
    badCrc[badCrc.size() - 2] ^= 0x55;
    struct Row {
        const char* name;
        std::string records;  // after the head
        std::int64_t expected;
    } rows[] = {
        {"only the head", "", head},
        {"ends with a whole record", a + b, wholeEnd},
        {"torn in the time", a + b + Cut(a, 3), wholeEnd},
        {"torn after the type and version", a + b + Cut(a, 10), wholeEnd},
        {"torn in a four-byte Length", a + b + Cut(big, 12), wholeEnd},
        {"torn in the data", a + b + Cut(big, 2000), wholeEnd},
        {"torn in the trailer", a + b + Cut(a, a.size() - 1), wholeEnd},
        {"first record torn", Cut(a, a.size() - 5), head},
        {"first record torn in its time", Cut(a, 2), head},
        {"torn after a whole frame inside its data", a + b + Cut(holder, holder.size() - 4), wholeEnd},
        {"a whole record holding a frame", a + holder, head + static_cast<std::int64_t>(a.size() + holder.size())},
        {"damaged last record of full length stays", a + badCrc, head + static_cast<std::int64_t>(a.size() + b.size())},
        {"bytes that are no frame stay", a + b + "garbage!", wholeEnd + 8},
        {"time no record has stays", a + b + std::string(9, '\0'), wholeEnd + 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = Head() + row.records;
        // Window offset 0 means that the text starts with the first byte of the file.
        EXPECT_EQ(WholeRecordsEnd(file, 0, head), row.expected);
        // The window may start anywhere before the first record too.
        EXPECT_EQ(WholeRecordsEnd(file.substr(10), 10, head), row.expected);
        // What was cut back is whole: a second look cuts nothing.
        const std::string trimmed = file.substr(0, static_cast<std::size_t>(row.expected));
        EXPECT_EQ(WholeRecordsEnd(trimmed, 0, head), row.expected);
    }
}

// Here the window may begin in the middle of a record, and the search has to find a whole one by
// itself. The answer is still an offset in the file. -1 says that the window holds no whole record
// to cut back to, even when it starts exactly where the torn one begins.
TEST(EventFileTail, WindowsThatStartInsideTheRecords)
{
    const std::string a = Info("первая");
    const std::string b = Info("вторая");
    const std::string file = Head() + a + b + a + b;
    const auto size = static_cast<std::int64_t>(file.size());
    const auto lastStart = size - static_cast<std::int64_t>(b.size());
    struct Row {
        const char* name;
        std::string content;
        std::int64_t windowStart;
        std::int64_t expected;
    } rows[] = {
        {"whole end seen from the last record", file, lastStart, size},
        {"whole end seen from inside a record", file, lastStart - 3, size},
        {"torn end after a whole record in the window", file + Cut(a, 7), lastStart - 3, size},
        {"torn end, no whole record in the window", file + Cut(a, 20), size + 2, -1},
        {"nothing but a torn record in the window", file + Cut(a, 20), size, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The text and the offset passed with it must start at the same byte, or the answer would
        // be shifted.
        const auto start = static_cast<std::size_t>(row.windowStart);
        EXPECT_EQ(WholeRecordsEnd(std::string_view(row.content).substr(start), row.windowStart, 40), row.expected);
    }
}

// Checks the cut on a real file: the result is the number of bytes removed, 0 for a whole file. In
// the last row 69000 torn bytes hide the whole record from the first window, so a larger part has
// to be searched.
TEST(EventFileTail, TrimTornTailCutsTheFile)
{
    const std::string dir = os::testing::FreshTestFolder("event_file_tail");
    const std::string a = Info("первая");
    struct Row {
        const char* name;
        std::string content;
        std::int64_t cut;
    } rows[] = {
        {"whole file", Head() + a + a, 0},
        {"torn record", Head() + a + Cut(a, 11), 11},
        // Beyond the first window the second one finds the last whole record.
        {"torn record longer than the first window", Head() + a + Cut(Info(std::string(70000, 'y')), 69000), 69000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir + "/events";
        {
            // The inner block closes the stream, which writes out its buffer, before the file is
            // opened again. Truncating lets all rows share one path.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << row.content;
        }
        os::TFileStream file(path, os::fmOpenReadWrite);
        EXPECT_EQ(TrimTornTail(file, 40), row.cut);
        EXPECT_EQ(file.Size(), static_cast<std::int64_t>(row.content.size()) - row.cut);
        // The file is left at its new end, so the next write follows the last whole record.
        EXPECT_EQ(file.Position(), file.Size());
    }
}

}  // namespace
}  // namespace data
