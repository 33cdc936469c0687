// The database archive's container: its byte layout, the round trip, the
// refusals of the writer and of the reader on damaged archives, names that
// would leave the target folder and files already in the way.
#include "data/archive/zip_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

using os::testing::ReadFileBytes;
using os::testing::WriteFileBytes;

// Assembles four bytes, lowest first. Each char goes through unsigned char because a plain char
// may be signed and would smear its sign over the higher bytes, and the top byte is widened to 32
// unsigned bits before the shift by 24. Nothing checks the range, so at + 3 must lie inside the
// string.
std::uint32_t U32(const std::string& s, std::size_t at)
{
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8) |
           (static_cast<unsigned char>(s[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24);
}
std::uint16_t U16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}
// Overwrites two bytes in place, low byte first: Put16(s, 8, 12) leaves 0x0C at 8 and 0x00 at 9.
// The string never grows.
void Put16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

// Turns an expected EZipError into its text and gives an empty string when nothing was thrown.
// Other exception types pass through and fail the test, so a refusal must arrive as EZipError to
// be counted.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EZipError& e) {
        return e.what();
    }
    return {};
}

// a.db and b.px packed with their folder as the base.
std::string PackTwo(const std::string& folder)
{
    // 5000 letters plus the 8 of "end of a" make 5008 bytes, the unpacked size that the Layout
    // test looks for in both headers. The second file is empty to cover an entry of zero length.
    WriteFileBytes(folder + "/a.db", std::string(5000, 'a') + "end of a");
    WriteFileBytes(folder + "/b.px", "");
    const std::string archive = folder + "/lastbkp.packed";
    TZipFileWriter w(archive);
    w.AddFile(folder + "/a.db", folder);
    w.AddFile(folder + "/b.px", folder);
    // Closing explicitly lets a write error reach the test; the destructor would swallow it.
    w.Close();
    return archive;
}

TEST(PackedArchive, Layout)
{
    const std::string folder = os::testing::FreshTestFolder("packed_layout");
    const std::string bytes = ReadFileBytes(PackTwo(folder));
    // Without this stop the subtraction below would wrap around on a short file and the reads
    // would go out of range.
    ASSERT_GE(bytes.size(), 22u);
    const std::size_t end = bytes.size() - 22;
    EXPECT_EQ(U32(bytes, end), 0x06054B50u);
    EXPECT_EQ(U16(bytes, end + 8), 2);
    EXPECT_EQ(U16(bytes, end + 10), 2);
    // Each directory record has 46 fixed bytes and a four-letter name, so two records take 2 * 46
    // + 8 = 100 bytes.
    EXPECT_EQ(U32(bytes, end + 12), 46u * 2 + 8);
    EXPECT_EQ(U16(bytes, end + 20), 0);
    const std::uint32_t dir = U32(bytes, end + 16);
    EXPECT_EQ(dir + 100, end) << "the directory ends where the end record starts";

    // The local headers: version 20, flags 2, method 8, no time, and a zlib
    // stream after the name.
    struct Field {
        std::size_t at;
        int width;
        std::uint32_t value;
    } local[] = {{0, 4, 0x04034B50u}, {4, 2, 20}, {6, 2, 2}, {8, 2, 8}, {10, 2, 0}, {12, 2, 0},
                 {22, 4, 5008}, {26, 2, 4}, {28, 2, 0}};
    // The width picks the reader for each field, since U32 on a two-byte field would pull in its
    // neighbour.
    for (const Field& f : local)
        EXPECT_EQ(f.width == 4 ? U32(bytes, f.at) : U16(bytes, f.at), f.value) << "local header offset " << f.at;
    // The fixed part of a local header is 30 bytes, so the name fills 30 to 33 and the packed data
    // starts at 34.
    EXPECT_EQ(bytes.substr(30, 4), "a.db");
    EXPECT_EQ(static_cast<unsigned char>(bytes[34]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(bytes[35]), 0x9C);
    // The packed size sits at offset 18. With no extra field and nothing between the entries, the
    // second local header must start at 34 plus that size, which the signature check below
    // confirms.
    const std::uint32_t packedA = U32(bytes, 18);
    const std::size_t second = 34 + packedA;
    EXPECT_EQ(U32(bytes, second), 0x04034B50u);
    EXPECT_EQ(U32(bytes, second + 22), 0u) << "an empty file has size 0";

    Field central[] = {{0, 4, 0x02014B50u}, {4, 2, 20}, {6, 2, 20}, {8, 2, 2}, {10, 2, 8}, {12, 4, 0},
                       {24, 4, 5008}, {28, 2, 4}, {30, 2, 0}, {32, 2, 0}, {34, 2, 0}, {36, 2, 0},
                       {38, 4, 0}, {42, 4, 0}};
    for (const Field& f : central)
        EXPECT_EQ(f.width == 4 ? U32(bytes, dir + f.at) : U16(bytes, dir + f.at), f.value) << "directory offset " << f.at;
    EXPECT_EQ(U32(bytes, dir + 16), U32(bytes, 14)) << "the same CRC in both records";
    EXPECT_EQ(bytes.substr(dir + 46, 4), "a.db");
    // The second directory record starts 46 + 4 = 50 bytes after the first, and its field at 42
    // holds the offset of its own local header.
    EXPECT_EQ(U32(bytes, dir + 50 + 42), second);
}

TEST(PackedArchive, RoundTripInOrder)
{
    const std::string folder = os::testing::FreshTestFolder("packed_round_trip");
    const std::string archive = PackTwo(folder);
    TZipFileReader r(archive);
    r.Open();
    std::string name;
    // Neither level of this folder exists yet, so the extraction has to create both.
    const std::string target = folder + "/restore/deeper";
    ASSERT_TRUE(r.ExtractNext(target, name));
    EXPECT_EQ(name, "a.db");
    ASSERT_TRUE(r.ExtractNext(target, name));
    EXPECT_EQ(name, "b.px");
    // The end of the archive is a false return with the name cleared, not an exception, which is
    // what lets callers loop on ExtractNext.
    EXPECT_FALSE(r.ExtractNext(target, name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(ReadFileBytes(target + "/a.db"), ReadFileBytes(folder + "/a.db"));
    EXPECT_TRUE(std::filesystem::exists(target + "/b.px"));
    EXPECT_EQ(std::filesystem::file_size(target + "/b.px"), 0u);
    EXPECT_FALSE(std::filesystem::exists(target + "/a.db.temp"));
}

TEST(PackedArchive, WriterRefusals)
{
    const std::string folder = os::testing::FreshTestFolder("packed_writer");
    {
        // The file is created by the first AddFile, so the destructor's Close finds no stream and
        // returns at once.
        TZipFileWriter nothing(folder + "/none.packed");
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.packed")) << "nothing added, no file";

    WriteFileBytes(folder + "/a.db", "a");
    WriteFileBytes(folder + "/there.packed", "old");
    TZipFileWriter w(folder + "/there.packed");
    EXPECT_EQ(ErrorOf([&] { w.AddFile(folder + "/a.db", folder); }),
              "Failed to create file " + folder + "/there.packed for writing.");
    EXPECT_EQ(ReadFileBytes(folder + "/there.packed"), "old");

    // A name outside the base folder is the whole path.
    TZipFileWriter other(folder + "/other.packed");
    // The base does not match the start of the path, so the entry keeps the full path as its name.
    // Writing it succeeds; it is the reader that refuses it.
    other.AddFile(folder + "/a.db", "/elsewhere");
    other.Close();
    TZipFileReader r(folder + "/other.packed");
    r.Open();
    EXPECT_EQ(ErrorOf([&] {
                  std::string name;
                  r.ExtractNext(folder + "/x", name);
              }).find("вне папки") != std::string::npos,
              true)
        << "an absolute entry name is refused";
}

// Damaged archives: each refused with its text, and no renamed file.
TEST(PackedArchive, MalformedArchives)
{
    const std::string folder = os::testing::FreshTestFolder("packed_malformed");
    const std::string good = ReadFileBytes(PackTwo(folder));
    const std::size_t end = good.size() - 22;
    const std::uint32_t dir = U32(good, end + 16);
    // The offsets come from the intact archive. Adding "comment" shifts the last 22 bytes by 7, so
    // the signature is no longer where the reader looks. Setting end + 19, the top byte of the
    // directory offset, puts the directory far past the file. Method and packed size are changed
    // in the local header and the directory record alike, so the two still agree. The cut keeps
    // the final 122 bytes: 100 of directory and 22 of end record.
    struct Case {
        const char* name;
        std::function<std::string(std::string)> damage;
        const char* error;  // part of the text, at open or at the first entry
    } cases[] = {
        {"empty file", [](std::string) { return std::string(); }, "Failed to read directory end"},
        {"shorter than an end record", [](std::string s) { return s.substr(0, 10); }, "Failed to read directory end"},
        {"no end signature", [](std::string s) { s[s.size() - 22] = 'X'; return s; }, "Invalid directory end signature"},
        {"end record with a comment after it", [](std::string s) { return s + "comment"; }, "Invalid directory end signature"},
        {"directory beyond the file", [end](std::string s) { s[end + 19] = 0x7F; return s; }, "каталог"},
        {"bad directory signature", [dir](std::string s) { s[dir] = 'Q'; return s; }, "каталог"},
        {"corrupted data byte", [](std::string s) { return s.replace(40, 1, 1, static_cast<char>(s.at(40) ^ 0x55)); }, "a.db"},
        {"cut data", [](std::string s) { return s.substr(0, 60) + s.substr(s.size() - 122); }, ""},
        {"method 12", [dir](std::string s) { Put16(s, 8, 12); Put16(s, dir + 10, 12); return s; },
         "Неподдерживаемый метод упаковки файла 12"},
        {"entry size beyond the file", [dir](std::string s) { s[21] = 0x40; s[dir + 23] = 0x40; return s; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/damaged.packed";
        std::filesystem::remove(path);
        WriteFileBytes(path, c.damage(good));
        const std::string target = folder + "/out";
        // Output of an earlier case must not survive, or the check for a.db at the end of the loop
        // would say nothing about this one.
        std::filesystem::remove_all(target);
        const std::string error = ErrorOf([&] {
            TZipFileReader r(path);
            r.Open();
            std::string name;
            // The error may come from Open or from any extraction, so the loop runs until one
            // throws or the entries run out.
            while (r.ExtractNext(target, name)) {
            }
        });
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(target + "/a.db"));
    }
    EXPECT_EQ(ErrorOf([&] { TZipFileReader(folder + "/missing.packed").Open(); }),
              "Failed to open file " + folder + "/missing.packed for reading.");
    // The archive exists and is intact; the refusal comes purely from calling ExtractNext before
    // Open.
    TZipFileReader closed(folder + "/lastbkp.packed");
    std::string name;
    EXPECT_EQ(ErrorOf([&] { closed.ExtractNext(folder, name); }),
              "File " + folder + "/lastbkp.packed is not opened. Open it before inflate.");
}

TEST(PackedArchive, CrcErrorNamesTheEntry)
{
    const std::string folder = os::testing::FreshTestFolder("packed_crc");
    std::string bytes = ReadFileBytes(PackTwo(folder));
    bytes[14] = static_cast<char>(bytes[14] ^ 1);  // the local CRC
    // The directory offset lies 16 bytes into the 22-byte end record, that is 6 bytes before the
    // end of the file.
    const std::size_t dir = U32(bytes, bytes.size() - 6);
    // The same bit is flipped in the directory's copy, so both records agree with each other and
    // only the unpacked data contradicts them.
    bytes[dir + 16] = static_cast<char>(bytes[dir + 16] ^ 1);
    WriteFileBytes(folder + "/crc.packed", bytes);
    TZipFileReader r(folder + "/crc.packed");
    r.Open();
    std::string name;
    EXPECT_EQ(ErrorOf([&] { r.ExtractNext(folder + "/out", name); }), "CRC Error in \"a.db\".");
    EXPECT_FALSE(std::filesystem::exists(folder + "/out/a.db"));
    // The reader stays open: the next entry follows.
    ASSERT_TRUE(r.ExtractNext(folder + "/out", name));
    EXPECT_EQ(name, "b.px");
}

TEST(PackedArchive, FileInTheWayIsAnErrorAndKept)
{
    const std::string folder = os::testing::FreshTestFolder("packed_in_the_way");
    const std::string archive = PackTwo(folder);
    std::filesystem::create_directories(folder + "/out");
    WriteFileBytes(folder + "/out/a.db", "mine");
    TZipFileReader r(archive);
    r.Open();
    std::string name;
    EXPECT_NE(ErrorOf([&] { r.ExtractNext(folder + "/out", name); }).find("Не удалось переименовать"),
              std::string::npos);
    EXPECT_EQ(ReadFileBytes(folder + "/out/a.db"), "mine");
    // The data was fully unpacked before the final name was refused, and the temporary file stays
    // behind with it.
    EXPECT_EQ(ReadFileBytes(folder + "/out/a.db.temp"), ReadFileBytes(folder + "/a.db"));
    ASSERT_TRUE(r.ExtractNext(folder + "/out", name));
    EXPECT_EQ(name, "b.px");
}

TEST(PackedArchive, NamesLeavingTheFolderAreRefused)
{
    const std::string folder = os::testing::FreshTestFolder("packed_names");
    WriteFileBytes(folder + "/x", "x");
    // The entries climb out directly, climb out after going down one level (down one, up two),
    // start at the root, or name a drive with and without a slash.
    for (const char* entry : {"../escaped", "sub/../../escaped", "/abs/escaped", "C:/escaped", "C:escaped"}) {
        SCOPED_TRACE(entry);
        const std::string archive = folder + "/evil.packed";
        std::filesystem::remove(archive);
        {
            // The entries are written through core::TZip directly because AddFile derives names
            // from paths of real files, while here the name must be free to choose.
            core::TZip zip(core::TZipNames::Packed);
            zip.OpenEmpty(archive);
            rtl::TMemoryStream source(std::string_view("payload"));
            zip.AddStream(source, entry, rtl::Now());
            zip.Close();
        }
        TZipFileReader r(archive);
        r.Open();
        std::string name;
        EXPECT_NE(ErrorOf([&] { r.ExtractNext(folder + "/out/in", name); }), "");
        // The target is out/in, so one step up would land in out, and the second check covers a
        // step further.
        EXPECT_FALSE(std::filesystem::exists(folder + "/out/escaped"));
        EXPECT_FALSE(std::filesystem::exists(folder + "/escaped"));
    }
}

}  // namespace
}  // namespace data
