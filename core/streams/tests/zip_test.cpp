// Zip archives: a hand-made archive any tool would write, what we write read
// back by zlib itself, and damaged archives refused without reading outside
// them.
#include "core/streams/zip.h"
#include "core/streams/compression_streams.h"
#include "core/streams/zip_streams.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>

#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"

// Declared outside the namespace so that it names the C library's variable; RunProgram hands it to
// the programs it starts. Inside core it would be another variable.
extern char** environ;

namespace core {
namespace {

// Writes low byte first by shifting, as the zip format wants, whatever the byte order of the
// machine.
void Put16(std::string& out, std::uint16_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Uses memcpy because the offsets need not be aligned. The value is taken in the machine's byte
// order, so the tests expect a little-endian one, and the caller must make sure that four bytes
// exist at the offset.
std::uint32_t Get32(const std::string& s, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
std::uint16_t Get16(const std::string& s, std::size_t at)
{
    std::uint16_t v;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}

// crc and size are what the archive claims, not computed from data, so a test can state wrong
// ones. The compressed size is taken from data itself.
struct HandEntry {
    std::string name;
    std::string data;  // stored as is
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

// A stored (method 0) archive laid out field by field from the format.
std::string HandArchive(const std::vector<HandEntry>& entries)
{
    std::string out, dir;
    for (const HandEntry& e : entries) {
        // Taken before the local header is written, because the central entry must point at that
        // header's first byte.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // Both records hold the same fields in the same order, so one pass writes each entry
        // twice: into the local header followed by its data, and into the directory. The central
        // one adds the version made by in front and five fields at the end, 46 fixed bytes against
        // 30.
        for (std::string* part : {&out, &dir}) {
            const bool central = part == &dir;
            Put32(*part, central ? 0x02014B50 : 0x04034B50);
            if (central)
                Put16(*part, 20);
            Put16(*part, 20);
            Put16(*part, e.flags);
            Put16(*part, e.method);
            Put16(*part, 0x6000);  // 12:00:00
            Put16(*part, 0x5265);  // 2021-03-05
            Put32(*part, e.crc);
            Put32(*part, static_cast<std::uint32_t>(e.data.size()));
            Put32(*part, e.size);
            Put16(*part, static_cast<std::uint16_t>(e.name.size()));
            // Length of the extra field, none here.
            Put16(*part, 0);
            if (central) {
                // Comment length, disk number, internal and external attributes, all zero, then
                // the place of the local header.
                Put16(*part, 0);
                Put16(*part, 0);
                Put16(*part, 0);
                Put32(*part, 0);
                Put32(*part, offset);
            }
            *part += e.name;
            if (!central)
                *part += e.data;
        }
    }
    // The directory starts where the local entries end, so the size is read before dir is
    // appended.
    const auto dirOffset = static_cast<std::uint32_t>(out.size());
    out += dir;
    Put32(out, 0x06054B50);
    // The rest of the 22-byte end record: two disk numbers, the entry count twice (this disk and
    // total), the size and offset of the directory, and an empty comment. The damage tests count
    // their offsets back from its end.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put16(out, static_cast<std::uint16_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(dir.size()));
    Put32(out, dirOffset);
    Put16(out, 0);
    return out;
}

HandEntry Hello()
{
    // 0x3610A686 is the CRC-32 of "hello", and 5 its length.
    return {"logs/hello.txt", "hello", 0, 0, 0x3610A686, 5};
}

// Turns the outcome into text, so a table can compare success, "(no error)", and failures in the
// same way.
std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(Zip, ReadsAHandMadeStoredArchive)
{
    const std::string bytes = "PREFIX" + HandArchive({Hello(), {"b.txt", "", 0, 0, 0, 0}});
    rtl::TMemoryStream s(bytes);
    // The archive begins at the stream's position, here after the six bytes of PREFIX. The offsets
    // inside it count from its own start, so the reader has to add 6 to reach the data.
    s.SetPosition(6);
    TZip zip;
    zip.OpenOn(s);
    ASSERT_EQ(zip.Count(), 2);
    EXPECT_EQ(zip.Entry(0).name, "logs/hello.txt");
    EXPECT_EQ(zip.Entry(0).crc32, 0x3610A686u);
    // The second argument asks to ignore letter case; without it the name in capitals is not found
    // and the result is -1.
    EXPECT_EQ(zip.IndexOf("LOGS/HELLO.TXT", true), 0);
    EXPECT_EQ(zip.IndexOf("LOGS/HELLO.TXT", false), -1);
    rtl::TMemoryStream out;
    zip.Extract(0, out);
    EXPECT_EQ(std::string(out.Memory(), static_cast<std::size_t>(out.Size())), "hello");
    rtl::TMemoryStream empty;
    zip.Extract(1, empty);
    EXPECT_EQ(empty.Size(), 0);
}

TEST(Zip, WhatWeWriteIsPlainZipThatZlibInflates)
{
    rtl::TMemoryStream archive;
    std::string content;
    for (int i = 0; i < 100000; ++i)
        content += static_cast<char>('a' + i % 7 + (i / 1000) % 3);
    {
        TZip zip;
        zip.CreateOn(archive);
        rtl::TMemoryStream source(content);
        // The backslash must be stored as a slash, which is checked below in the raw name.
        zip.AddStream(source, "logs\\Журнал.log", rtl::EncodeDateTime(2021, 3, 5, 14, 7, 10, 0));
        rtl::TMemoryStream none;
        zip.AddStream(none, "empty.log", rtl::EncodeDateTime(2021, 3, 5, 14, 7, 10, 0));
        zip.Close();
    }
    const std::string bytes(archive.Memory(), static_cast<std::size_t>(archive.Size()));
    ASSERT_EQ(Get32(bytes, 0), 0x04034B50u);
    // 0x0800 marks a UTF-8 name and 0x0002 maximum compression. Bit 3 is clear, so the CRC and
    // sizes stand in the local header itself, where they are read below.
    EXPECT_EQ(Get16(bytes, 6), 0x0802) << "UTF-8 names, maximum compression";
    EXPECT_EQ(Get16(bytes, 8), 8) << "deflate";
    // DOS time keeps hours, minutes and half seconds in 5, 6 and 5 bits, so 10 seconds are stored
    // as 5. The date counts years from 1980.
    EXPECT_EQ(Get16(bytes, 10), (14 << 11) | (7 << 5) | 5);
    EXPECT_EQ(Get16(bytes, 12), ((2021 - 1980) << 9) | (3 << 5) | 5);
    const std::uint32_t crc = Get32(bytes, 14);
    const std::uint32_t packed = Get32(bytes, 18);
    EXPECT_EQ(Get32(bytes, 22), content.size());
    const std::uint16_t nameLen = Get16(bytes, 26);
    EXPECT_EQ(bytes.substr(30, nameLen), "logs/Журнал.log");
    EXPECT_EQ(crc, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                                  static_cast<uInt>(content.size()))));
    // zlib's raw inflate, independent of our reader.
    z_stream zs{};
    // Negative window bits tell zlib to expect raw deflate, without the zlib header and checksum,
    // which is how zip stores it.
    ASSERT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
    // Ten spare bytes let output that is too long show up in total_out instead of just filling the
    // buffer.
    std::string plain(content.size() + 10, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 30 + nameLen));
    zs.avail_in = packed;
    zs.next_out = reinterpret_cast<Bytef*>(plain.data());
    zs.avail_out = static_cast<uInt>(plain.size());
    // With the whole input and enough room given at once, Z_FINISH must reach the end in one call;
    // another result means that the stored data is cut or damaged.
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    plain.resize(zs.total_out);
    inflateEnd(&zs);
    EXPECT_EQ(plain, content);
    // And our reader.
    archive.SetPosition(0);
    TZip reader;
    reader.OpenOn(archive);
    ASSERT_EQ(reader.Count(), 2);
    rtl::TMemoryStream back;
    reader.Extract(0, back);
    EXPECT_EQ(std::string(back.Memory(), static_cast<std::size_t>(back.Size())), content);
    // Without an archive comment the end record is the last 22 bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("PK\x05\x06", 4));
}

TEST(Zip, DamagedArchivesAreRefused)
{
    const std::string good = HandArchive({Hello()});
    // The directory offset stands at byte 16 of the 22-byte end record, six bytes before the end
    // of the archive.
    const std::size_t dirAt = Get32(good, good.size() - 6);
    struct Row {
        const char* name;
        std::function<std::string()> bytes;
        std::string errorStart;  // "" for an error at extraction
        bool atExtract = false;
    };
    // Copies the good archive and overwrites the low width bytes of v at one place, so each
    // patched row has a single damaged field and the copy stays independent of the others.
    auto patched = [&](std::size_t at, std::uint32_t v, int width) {
        std::string b = good;
        std::memcpy(b.data() + at, &v, static_cast<std::size_t>(width));
        return b;
    };
    // Offsets from dirAt are fields of the central entry: 8 flags, 10 method, 16 CRC, 20
    // compressed size, 24 size, 28 name length. Those counted from the end are in the end record:
    // 18 bytes back the disk number, 12 the total count, 6 the directory offset, 2 the comment
    // length.
    const std::vector<Row> rows = {
        {"empty", [] { return std::string(); }, "Архив zip повреждён: нет записи конца каталога"},
        {"no end record", [&] { return good.substr(0, good.size() - 22); }, "Архив zip повреждён: нет записи конца каталога"},
        {"end record with a comment beyond the data", [&] { return patched(good.size() - 2, 5, 2); },
         "Архив zip повреждён: нет записи конца каталога"},
        {"directory beyond the archive", [&] { return patched(good.size() - 6, 0x7FFFFFF0, 4); },
         "Архив zip повреждён: каталог выходит за пределы архива"},
        {"more entries than the directory holds", [&] { return patched(good.size() - 12, 3, 2); },
         "Архив zip повреждён: неверная запись каталога"},
        {"central entry with a bad signature", [&] { return patched(dirAt, 0x12345678, 4); },
         "Архив zip повреждён: неверная запись каталога"},
        {"name longer than the directory", [&] { return patched(dirAt + 28, 0xFFFF, 2); },
         "Архив zip повреждён: неверная запись каталога"},
        {"entry data beyond the directory", [&] { return patched(dirAt + 20, 0x7FFFFFFF, 4); },
         "Архив zip повреждён: элемент logs/hello.txt выходит за пределы архива"},
        {"multi-volume", [&] { return patched(good.size() - 18, 1, 2); }, "Многотомные архивы zip не поддерживаются"},
        {"zip64 marker", [&] { return patched(good.size() - 6, 0xFFFFFFFF, 4); }, "Архивы zip64 не поддерживаются"},
        {"bad local header", [&] { return patched(0, 0x11111111, 4); },
         "Архив zip повреждён: неверный локальный заголовок элемента logs/hello.txt", true},
        {"wrong CRC", [&] { return patched(dirAt + 16, 0x1, 4); }, "CRC Error in \"logs/hello.txt\".", true},
        {"wrong size", [&] { return patched(dirAt + 24, 4, 4); },
         "Архив zip повреждён: размер элемента logs/hello.txt не совпадает с записанным", true},
        {"unknown method", [&] { return patched(dirAt + 10, 12, 2); }, "Неподдерживаемый метод упаковки файла 12", true},
        {"encrypted", [&] { return patched(dirAt + 8, 1, 2); },
         "Зашифрованные элементы архива zip не поддерживаются: logs/hello.txt", true},
        {"stored data that is no deflate stream", [&] { return patched(dirAt + 10, 8, 2); },
         "Архив zip повреждён: ", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream s(row.bytes());
        TZip zip;
        const std::string opened = Message([&] { zip.OpenOn(s); });
        // Damage to the structure must already be refused on opening, with the exact message. The
        // other rows must open without error and fail only when the entry is read.
        if (!row.atExtract) {
            EXPECT_EQ(opened, row.errorStart);
            continue;
        }
        ASSERT_EQ(opened, "(no error)");
        rtl::TMemoryStream out;
        const std::string extracted = Message([&] { zip.Extract(0, out); });
        // Only the start is compared, because a deflate failure adds its own details after the
        // common words.
        EXPECT_EQ(extracted.substr(0, row.errorStart.size()), row.errorStart) << extracted;
    }
}

TEST(Zip, TruncatedDeflateDataIsReported)
{
    rtl::TMemoryStream archive;
    {
        // Close is not called: the directory is written when the writer goes out of scope, so the
        // block must end before the bytes are taken.
        TZip zip;
        zip.CreateOn(archive);
        std::string content(50000, 'x');
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 7919 % 251);
        rtl::TMemoryStream source(content);
        zip.AddStream(source, "dstream", rtl::TDateTime(44000));
    }
    std::string bytes(archive.Memory(), static_cast<std::size_t>(archive.Size()));
    // The only entry starts at 0, so the compressed size is at byte 18 of its local header.
    const std::uint32_t packed = Get32(bytes, 18);
    // Claim half the compressed size in the directory: the data ends early.
    const std::size_t dirAt = Get32(bytes, bytes.size() - 6);
    const std::uint32_t half = packed / 2;
    // Only the directory's copy is halved and the local header still holds the full size. The
    // expected error therefore also shows that the reader goes by the directory.
    std::memcpy(bytes.data() + dirAt + 20, &half, 4);
    rtl::TMemoryStream s(bytes);
    TZip zip;
    zip.OpenOn(s);
    rtl::TMemoryStream out;
    EXPECT_EQ(Message([&] { zip.Extract(0, out); }), "Архив zip повреждён: сжатые данные элемента dstream обрываются");
}

// The reader inflates in 64 KB blocks: an entry that ends exactly on a block
// must not be taken for one whose compressed data ends early.
TEST(Zip, EntriesEndingOnABlockBoundaryAreRead)
{
    struct Row {
        const char* name;
        std::size_t size;
        bool zeros;
    };
    // The sizes lie on, one below and one above a multiple of 65536. Zeros pack into very little
    // data, so the input is used up while output is still to come; the text gives more input for
    // the same size.
    const Row rows[] = {
        {"64 KB of zeros", 65536, true},
        {"128 KB of zeros", 131072, true},
        {"64 KB of text", 65536, false},
        {"one byte short of 64 KB", 65535, true},
        {"one byte past 64 KB", 65537, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string content(row.size, '\0');
        if (!row.zeros)
            for (std::size_t i = 0; i < content.size(); ++i)
                content[i] = static_cast<char>('a' + i % 7 + (i / 1000) % 3);
        rtl::TMemoryStream archive;
        {
            // The writer has to be destroyed before the archive is read, as that is what completes
            // it here.
            TZip zip;
            zip.CreateOn(archive);
            rtl::TMemoryStream source(content);
            zip.AddStream(source, "dstream", rtl::TDateTime(44000));
        }
        archive.SetPosition(0);
        TZip reader;
        reader.OpenOn(archive);
        rtl::TMemoryStream back;
        EXPECT_NO_THROW(reader.Extract(0, back));
        // Compared inside EXPECT_TRUE, so a mismatch does not print up to 128 KB of data.
        EXPECT_TRUE(std::string(back.Memory(), static_cast<std::size_t>(back.Size())) == content);
    }
}

TEST(Zip, DosTimeOfDatesOutsideItsRange)
{
    std::uint16_t date = 0, time = 0;
    // DOS dates start in 1980, so 1970 is raised to 1 January 1980 at midnight: year 0, month 1,
    // day 1.
    DateTimeToDos(rtl::EncodeDateTime(1970, 1, 1, 0, 0, 0, 0), date, time);
    EXPECT_EQ(date, (1 << 5) | 1);
    EXPECT_EQ(time, 0);
    // 2107 is the last year that fits the seven year bits, 1980 + 127. The 58 seconds are stored
    // as 29.
    DateTimeToDos(rtl::EncodeDateTime(2107, 12, 31, 23, 59, 58, 0), date, time);
    EXPECT_EQ(date, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(time, (23 << 11) | (59 << 5) | 29);
}

// Runs a program by its argument list (no shell), output discarded; its
// exit status, -1 when it could not start.
int RunProgram(std::vector<std::string> args)
{
    // The pointers refer to the strings in args, which is a copy of its own and lives until the
    // call returns. The list must end with a null pointer.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 are redirected in the child only; the output of the test itself is
    // untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Looks the program up in PATH. The error is the return value, not errno, and the actions are
    // freed before it is checked so that both ways out release them.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    // Waits for the program to end, which also keeps it from staying behind as a zombie. A program
    // ended by a signal has no exit status and gives -1 as well.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Takes the size first and reads that many bytes at once, so the file must not change in between.
std::string FileBytes(const std::string& path)
{
    os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyNone);
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), f.Size());
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The folder is what precedes the last slash, so the path must contain one: without it substr
    // would return the whole path and a folder would be made under the file's name.
    os::ForceFolders(path.substr(0, path.rfind('/')));
    os::TFileStream f(path, os::fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Extracts into memory and copies the bytes out, so entries can be compared as strings, zero bytes
// included.
std::string Extracted(TZip& zip, int index)
{
    rtl::TMemoryStream out;
    zip.Extract(index, out);
    return std::string(out.Memory(), static_cast<std::size_t>(out.Size()));
}

// The seconds are even because DOS time has steps of two seconds; an odd value would not come back
// equal after extraction.
const rtl::TDateTime kWhen = rtl::EncodeDateTime(2021, 3, 5, 14, 7, 10, 0);

// The level codes callers pass, each with the method and flags it stores;
// every one reads back, and empty sources give sizes and CRC of nothing.
TEST(Zip, LevelsGiveTheirMethodAndFlags)
{
    const std::string text(20000, 'x');
    // Flag bits 1 and 2 record how hard deflate worked: 2 for maximum, 4 for fast, 0 for normal.
    // Stored entries use method 0 and set neither; level 7 stands for a code that is not one of
    // the known ones.
    const struct {
        const char* name;
        int level;
        std::uint16_t method, flags;
    } rows[] = {
        {"stored", zlStored, 0, 0}, {"fastest", zlFastest, 8, 4}, {"maximum", zlMaximum, 8, 2},
        {"default", zlDefault, 8, 0}, {"any other code is the default", 7, 8, 0},
    };
    for (const auto& row : rows) {
        for (const TZipNames names : {TZipNames::Utf8, TZipNames::Cp1251}) {
            SCOPED_TRACE(std::string(row.name) + (names == TZipNames::Utf8 ? ", UTF-8" : ", 1251"));
            rtl::TMemoryStream archive;
            {
                TZip zip(names);
                zip.CreateOn(archive);
                rtl::TMemoryStream source(text), none;
                zip.AddStream(source, "a.txt", kWhen, row.level, "");
                zip.AddStream(none, "empty.txt", kWhen, row.level, "");
                zip.Close();
            }
            const std::string bytes(archive.Memory(), static_cast<std::size_t>(archive.Size()));
            // Bit 11 is set only when names are in UTF-8 and is added to the flags of the level.
            const std::uint16_t utf8 = names == TZipNames::Utf8 ? 0x0800 : 0;
            EXPECT_EQ(Get16(bytes, 6), row.flags | utf8);
            EXPECT_EQ(Get16(bytes, 8), row.method);
            archive.SetPosition(0);
            TZip back(names);
            back.OpenOn(archive);
            ASSERT_EQ(back.Count(), 2);
            EXPECT_EQ(Extracted(back, 0), text);
            EXPECT_EQ(Extracted(back, 1), "");
            EXPECT_EQ(back.Entry(1).crc32, 0u);
            EXPECT_EQ(back.Entry(1).size, 0u);
            // Checked for stored entries only: deflate needs a few bytes even for empty input, so
            // there the compressed size is not 0.
            if (row.method == 0) {
                EXPECT_EQ(back.Entry(1).compressedSize, 0u);
            }
        }
    }
}

TEST(Zip, EntryNamesAreChecked)
{
    const struct {
        const char* name;
        std::string entry;
        std::string error;
    } rows[] = {
        {"empty", "", "Не указано имя файла!"},
        {"blanks only", "   ", "Не указано имя файла!"},
        {"asterisk", "a*b.txt", "Запрещенный символ \"*\" в имени файла!"},
        {"question mark", "a?b.txt", "Запрещенный символ \"?\" в имени файла!"},
        {"double quote", "a\"b.txt", "Запрещенный символ \"\"\" в имени файла!"},
        {"less than", "a<b.txt", "Запрещенный символ \"<\" в имени файла!"},
        {"greater than", "a>b.txt", "Запрещенный символ \">\" в имени файла!"},
        {"bar", "a|b.txt", "Запрещенный символ \"|\" в имени файла!"},
        {"the same name", "logs/Сообщение.txt", "Папка уже содержит файл 'logs/Сообщение.txt'"},
        {"another letter case and backslash", "LOGS\\сообщение.TXT", "Папка уже содержит файл 'LOGS/сообщение.TXT'"},
        {"a new name", " logs/other.txt ", "(no error)"},
    };
    // All rows work on one archive, so the names added earlier count for the duplicate check,
    // which ignores letter case for Cyrillic too and sees the name after backslashes have become
    // slashes.
    rtl::TMemoryStream archive;
    TZip zip;
    zip.CreateOn(archive);
    rtl::TMemoryStream first("x");
    zip.AddStream(first, "logs/Сообщение.txt", kWhen, zlStored, "");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rtl::TMemoryStream source("y");
        EXPECT_EQ(Message([&] { zip.AddStream(source, row.entry, kWhen, zlDefault, ""); }), row.error);
    }
    // Index 1 comes right after the first entry, so the refused names above added nothing.
    EXPECT_EQ(zip.IndexOf("logs/other.txt", false), 1) << "the name is trimmed";
}

// The office reads message archives with names in code page 1251 and
// version 14; a UTF-8 name would reach it garbled.
TEST(Zip, MessageArchivesStoreNamesIn1251)
{
    rtl::TMemoryStream archive;
    {
        TZip zip(TZipNames::Cp1251);
        zip.CreateOn(archive);
        zip.SetComment("Сообщение от АЗС");
        rtl::TMemoryStream source("текст");
        zip.AddStream(source, "Вложения\\Письмо.txt", kWhen, zlDefault, "примечание");
        zip.Close();
    }
    const std::string bytes(archive.Memory(), static_cast<std::size_t>(archive.Size()));
    // One byte per letter in this code page, so the raw name is shorter than its UTF-8 form and
    // its length has to come from the converted text.
    const std::string name1251 = rtl::codec::FromUtf8("Вложения/Письмо.txt");
    EXPECT_EQ(Get16(bytes, 4), 14) << "version needed";
    EXPECT_EQ(Get16(bytes, 6), 0) << "no UTF-8 flag";
    EXPECT_EQ(bytes.substr(30, name1251.size()), name1251);
    // The archive comment follows the end record, so the record is not simply the last 22 bytes
    // and is searched from the back.
    const std::size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(bytes.substr(end + 22), rtl::codec::FromUtf8("Сообщение от АЗС")) << "the comment in 1251 too";
    // Byte 16 of the end record is the directory offset. In the central entry found there, byte 4
    // is the version made by and byte 38 the external attributes.
    const std::size_t dir = Get32(bytes, end + 16);
    EXPECT_EQ(Get32(bytes, dir), 0x02014B50u);
    EXPECT_EQ(Get16(bytes, dir + 4), 14) << "version made by";
    EXPECT_EQ(Get32(bytes, dir + 38), 0u) << "no attributes";

    archive.SetPosition(0);
    TZip back(TZipNames::Cp1251);
    back.OpenOn(archive);
    ASSERT_EQ(back.Count(), 1);
    // Names and comments come back in UTF-8. Without the flag in the archive nothing tells the
    // reader their code page, so it is opened with the same name form as the writer.
    EXPECT_EQ(back.Entry(0).name, "Вложения/Письмо.txt");
    EXPECT_EQ(back.Entry(0).comment, "примечание");
    EXPECT_EQ(back.Comment(), "Сообщение от АЗС");
    EXPECT_EQ(Extracted(back, 0), "текст");
}

// What is written here, appended to or new, is plain zip to Info-ZIP; what
// zip writes (extra fields, comments) opens here, and appending keeps it.
TEST(Zip, InfoZipReadsOursAndOursKeepsItsRecords)
{
    const std::string dir = os::testing::FreshTestFolder("zip_infozip");
    WriteFile(dir + "/src/first.txt", std::string(5000, 'a') + "first");
    WriteFile(dir + "/src/second.txt", "second");
    const std::string theirs = dir + "/theirs.zip";
    // -j drops the folders, so the entry is called just first.txt, the name the next command uses
    // to give it a comment.
    ASSERT_EQ(RunProgram({"zip", "-q", "-j", theirs, dir + "/src/first.txt"}), 0) << "Info-ZIP's zip is needed";
    // An entry comment and an archive comment, as zip -c and -z read them.
    ASSERT_EQ(RunProgram({"sh", "-c", "printf 'the first file\\n' | zip -q -c '" + theirs + "' first.txt && printf 'archive note\\n' | zip -q -z '" + theirs + "'"}), 0);

    std::string centralBefore;
    {
        TZip zip;
        zip.OpenRead(theirs);
        ASSERT_EQ(zip.Count(), 1);
        EXPECT_EQ(Extracted(zip, 0), std::string(5000, 'a') + "first");
        EXPECT_EQ(zip.Entry(0).comment, "the first file");
        EXPECT_EQ(zip.Comment(), "archive note");
        // central is the raw directory record. Byte 30 is the length of its extra field, and
        // requiring one makes the later comparison cover data that we do not write ourselves.
        centralBefore = zip.Entry(0).central;
        ASSERT_GT(Get16(centralBefore, 30), 0) << "zip writes extra fields";
    }
    {
        TZip zip;
        // With false a missing file is an error, as the end of this test shows. The new entry is
        // appended to the existing archive.
        zip.OpenReadWrite(theirs, false);
        zip.AddFile(dir + "/src/second.txt", "added/second.txt", zlMaximum, "ours");
        zip.Close();
    }
    // unzip -t reads the entries through and checks their CRC, so exit status 0 vouches for the
    // data as well as the directory.
    EXPECT_EQ(RunProgram({"unzip", "-tq", theirs}), 0);
    {
        TZip zip;
        zip.OpenRead(theirs);
        ASSERT_EQ(zip.Count(), 2);
        // The record also holds the place of the local header, so equality shows that the first
        // entry has not moved either.
        EXPECT_EQ(zip.Entry(0).central, centralBefore) << "their record written back unchanged";
        EXPECT_EQ(zip.Comment(), "archive note");
        EXPECT_EQ(Extracted(zip, 0), std::string(5000, 'a') + "first");
        EXPECT_EQ(Extracted(zip, 1), "second");
        EXPECT_EQ(zip.Entry(1).comment, "ours");
    }

    // A new archive of ours at every level, both name forms.
    for (const TZipNames names : {TZipNames::Utf8, TZipNames::Cp1251}) {
        const std::string ours = dir + (names == TZipNames::Utf8 ? "/ours-utf8.zip" : "/ours-1251.zip");
        TZip zip(names);
        zip.OpenEmpty(ours);
        // The counter gives each level a folder of its own, since a second entry with the same
        // name would be refused.
        int n = 0;
        for (const int level : {zlStored, zlFastest, zlMaximum, zlDefault})
            zip.AddFile(dir + "/src/first.txt", "lvl" + std::to_string(n++) + "/Файл.txt", level, "c");
        zip.Close();
        EXPECT_EQ(RunProgram({"unzip", "-tq", ours}), 0) << ours;
    }
    EXPECT_EQ(Message([&] {
                  TZip zip;
                  zip.OpenReadWrite(dir + "/missing.zip", false);
              }),
              "Файл не существует");
}

TEST(Zip, ExtractAllKeepsToItsFolder)
{
    const std::string dir = os::testing::FreshTestFolder("zip_extract_all");
    const std::string archive = dir + "/a.zip";
    {
        TZip zip;
        zip.OpenEmpty(archive);
        rtl::TMemoryStream a("one"), b("two"), folder;
        zip.AddStream(a, "docs/inner/one.txt", kWhen, zlDefault, "");
        zip.AddStream(b, "two.txt", kWhen, zlStored, "");
        // The slash at the end makes this a folder entry; it has no data.
        zip.AddStream(folder, "docs/empty/", kWhen, zlStored, "");
        zip.Close();
    }
    {
        TZip zip;
        zip.OpenRead(archive);
        zip.ExtractAllToDirectory(dir + "/out", false);
        // With true the folders in the names are dropped, so docs/inner/one.txt lands directly in
        // flat.
        zip.ExtractAllToDirectory(dir + "/flat", true);
    }
    EXPECT_EQ(FileBytes(dir + "/out/docs/inner/one.txt"), "one");
    EXPECT_EQ(FileBytes(dir + "/out/two.txt"), "two");
    EXPECT_FALSE(os::FileExists(dir + "/out/docs/empty")) << "folder entries are skipped";
    EXPECT_EQ(FileBytes(dir + "/flat/one.txt"), "one");
    os::FileInfo info;
    ASSERT_TRUE(os::GetFileInfo(dir + "/out/two.txt", info));
    // Equal to the second because kWhen survives the two-second steps of DOS time.
    EXPECT_EQ(rtl::LocalFromTimeT(static_cast<std::time_t>(info.lastWriteUnix)), kWhen) << "the entry's time";

    // Names that would leave the folder: refused before anything is written.
    const struct {
        const char* name;
        std::string entry;
    } hostile[] = {
        {"parent", "../evil.txt"},
        {"parent inside", "docs/../../evil.txt"},
        {"parent with backslashes", "docs\\..\\..\\evil.txt"},
        {"absolute", "/tmp/evil.txt"},
        {"drive", "C:evil.txt"},
    };
    for (const auto& row : hostile) {
        SCOPED_TRACE(row.name);
        // The harmless entry comes first: if names were checked only as their turn came, fine.txt
        // would already be on disk when the second one is refused.
        const std::string bytes = HandArchive({{"fine.txt", "ok", 0, 0, 0x47DD6A7C, 2}, {row.entry, "evil", 0, 0, 0, 4}});
        rtl::TMemoryStream s(bytes);
        TZip zip;
        zip.OpenOn(s);
        // Extraction goes one level down, into in, so a name that climbs out of it would land in
        // target. A missing target thus proves both that nothing escaped and that the harmless
        // file was not written.
        const std::string target = dir + "/hostile/" + row.name;
        EXPECT_EQ(Message([&] { zip.ExtractAllToDirectory(target + "/in", false); }),
                  "Недопустимое имя файла в архиве: \"" + row.entry + "\"");
        EXPECT_FALSE(os::DirExists(target)) << "nothing written";
        EXPECT_FALSE(os::FileExists(dir + "/hostile/evil.txt"));
        EXPECT_FALSE(os::FileExists(dir + "/evil.txt"));
    }
}

// A wrong CRC is its own error; testing reads the entry through for it, and
// a file that failed is not left half written.
TEST(Zip, CrcErrorsAndProgress)
{
    const std::string dir = os::testing::FreshTestFolder("zip_crc");
    // Both entries have the same name, which opening accepts although adding would refuse it; they
    // are told apart by index.
    HandEntry bad = Hello();
    bad.crc = 0x1234;
    rtl::TMemoryStream s(HandArchive({Hello(), bad}));
    TZip zip;
    zip.OpenOn(s);
    std::vector<std::string> stages;
    // Each report is kept as "stage name total done". The stages seen are 0 for the start, 1 for
    // progress, 2 for success and 3 for failure.
    const TZipProgress progress = [&](int stage, const std::string& name, std::int64_t total, std::int64_t done) {
        stages.push_back(std::to_string(stage) + " " + name + " " + std::to_string(total) + " " + std::to_string(done));
    };
    EXPECT_NO_THROW(zip.Test(0, progress));
    EXPECT_EQ(stages, (std::vector<std::string>{"0 logs/hello.txt 5 0", "1 logs/hello.txt 5 5", "2 logs/hello.txt 5 5"}));
    stages.clear();
    EXPECT_THROW(zip.Test(1, progress), EZipFileCRCError);
    // Failure is reported with all 5 bytes done, because the CRC can be judged only after the last
    // one.
    EXPECT_EQ(stages.back(), "3 logs/hello.txt 5 5");
    EXPECT_THROW(zip.ExtractToFile(1, dir + "/sub/hello.txt"), EZipFileCRCError);
    EXPECT_FALSE(os::FileExists(dir + "/sub/hello.txt"));
    // The good entry goes to the same path, so the failed attempt must not have left anything that
    // blocks it.
    zip.ExtractToFile(0, dir + "/sub/hello.txt");
    EXPECT_EQ(FileBytes(dir + "/sub/hello.txt"), "hello");

    // Adding reports its stages too, failed when the source cannot be read.
    struct TFailing : rtl::TStream {
        std::int64_t Read(void*, std::int64_t) override { throw rtl::Exception("read failed"); }
        std::int64_t Write(const void*, std::int64_t) override { return 0; }
        std::int64_t Seek(std::int64_t, rtl::SeekOrigin) override { return 0; }
    } failing;
    rtl::TMemoryStream archive;
    TZip writer;
    writer.CreateOn(archive);
    stages.clear();
    rtl::TMemoryStream source("abc");
    writer.AddStream(source, "x.txt", kWhen, zlStored, "", progress);
    EXPECT_EQ(stages, (std::vector<std::string>{"0 x.txt 3 0", "1 x.txt 3 3", "2 x.txt 3 3"}));
    stages.clear();
    EXPECT_THROW(writer.AddStream(failing, "y.txt", kWhen, zlDefault, "", progress), rtl::Exception);
    EXPECT_EQ(stages.back(), "3 y.txt 0 0");
}

TEST(Zip, EnumerationWalksTheEntries)
{
    const std::string dir = os::testing::FreshTestFolder("zip_enum");
    rtl::TMemoryStream archive;
    {
        TZip writer;
        writer.CreateOn(archive);
        rtl::TMemoryStream a("первый"), b("");
        writer.AddStream(a, "a.txt", kWhen, zlDefault, "о файле");
        writer.AddStream(b, "sub/b.txt", kWhen, zlStored, "");
        writer.Close();
    }
    archive.SetPosition(0);
    TZip zip;
    zip.OpenOn(archive);
    auto e = zip.Enumeration();
    EXPECT_FALSE(e->IsEmpty());
    EXPECT_TRUE(e->AtBegin());
    // A question before the first FetchNext takes the first entry.
    EXPECT_EQ(e->CurFileName(), "a.txt");
    // The size is in bytes: six Cyrillic letters take 12 in UTF-8, the same 12 that are passed to
    // crc32 below.
    EXPECT_EQ(e->CurFileOriginalSize(), static_cast<std::int64_t>(std::string("первый").size()));
    EXPECT_EQ(e->CurFileComment(), "о файле");
    EXPECT_EQ(e->CurFileZipCRC32(), ::crc32(0, reinterpret_cast<const Bytef*>("первый"), 12));
    // The added times are zero in both forms; only the last write time carries a value.
    EXPECT_EQ(e->CurFileAddTimeUTC(), 0);
    EXPECT_EQ(e->CurFileAddTime(), rtl::TDateTime(0.0));
    EXPECT_EQ(e->CurFileLastWriteTime(), DosToDateTime(zip.Entry(0).dosDate, zip.Entry(0).dosTime));
    // A FILETIME counts units of 100 nanoseconds from its own epoch, so the Unix seconds are first
    // shifted by the difference and then multiplied by 10000000.
    EXPECT_EQ(
        e->CurFileLastWriteFiletimeUTC(),
        (static_cast<std::int64_t>(rtl::LocalToTimeT(e->CurFileLastWriteTime())) + os::kFileTimeUnixOffset) * 10000000);
    rtl::TMemoryStream out;
    e->ExtractToStream(out);
    EXPECT_EQ(out.Data(), "первый");
    // Moves on to the second entry, because the questions above already took the first.
    ASSERT_TRUE(e->FetchNext());
    EXPECT_FALSE(e->AtBegin());
    EXPECT_EQ(e->CurFileName(), "sub/b.txt");
    EXPECT_EQ(e->CurFileCompressedSize(), 0);
    EXPECT_EQ(e->CurFileZipCRC32(), 0u);
    e->TestCurrentFile();
    e->ExtractToFileNamed(dir + "/x/b.txt");
    EXPECT_TRUE(os::FileExists(dir + "/x/b.txt"));
    EXPECT_FALSE(e->FetchNext());
    EXPECT_TRUE(e->AtEnd());
    // Past the last entry there is nothing to answer from, so a question raises an error until
    // Reset starts the walk again.
    EXPECT_THROW(e->CurFileName(), EZipError);
    // Goes back before the first entry, so the next FetchNext returns a.txt and not the one after
    // it.
    e->Reset();
    ASSERT_TRUE(e->FetchNext());
    EXPECT_EQ(e->CurFileName(), "a.txt");

    rtl::TMemoryStream none;
    {
        TZip writer;
        writer.CreateOn(none);
        writer.Close();
    }
    none.SetPosition(0);
    TZip empty;
    empty.OpenOn(none);
    auto n = empty.Enumeration();
    EXPECT_TRUE(n->IsEmpty());
    // The message is compared as well, since the type alone would not tell an empty archive from a
    // finished walk.
    try {
        n->CurFileName();
        ADD_FAILURE() << "no entries";
    } catch (const EZipError& err) {
        EXPECT_EQ(err.Message(), "No entries");
    }
    EXPECT_STREQ(TZip::ArchiveFileExtention(), ".zip");
}

TEST(ZipStreams, TheAdapterCarriesZlibStreamsAsTheArchivesRawDeflate)
{
    std::string plain;
    for (int i = 0; i < 20000; ++i) plain += "строка " + std::to_string(i * 7919 % 1000) + "\n";
    // What the archive stores for the entry at the default level.
    rtl::TMemoryStream archive;
    {
        TZip writer;
        writer.CreateOn(archive);
        rtl::TMemoryStream source(plain);
        writer.AddStream(source, "p.txt", kWhen, zlDefault, "");
        writer.Close();
    }
    archive.SetPosition(0);
    TZip zip;
    zip.OpenOn(archive);
    const TZipEntry& entry = zip.Entry(0);
    const std::string& bytes = archive.Data();
    // The data follows the 30 fixed bytes of the local header, the name and the extra field. Their
    // lengths are read from bytes 26 and 28 of that header, not from the directory, whose extra
    // field may differ.
    const std::size_t dataAt = entry.localHeaderOffset + 30 +
                               rtl::GetU16LE(bytes.data() + entry.localHeaderOffset + 26) +
                               rtl::GetU16LE(bytes.data() + entry.localHeaderOffset + 28);
    const std::string raw = bytes.substr(dataAt, entry.compressedSize);

    // The zlib stream through the adapter, its Adler-32 trailer cut off,
    // gives the same raw deflate.
    rtl::TMemoryStream packed;
    {
        TCompressedDataStream adapter(packed, 0);
        TCompressionStream deflate(TCompressionLevel::clDefault, adapter);
        deflate.WriteBuffer(plain.data(), static_cast<std::int64_t>(plain.size()));
        // Must come before packed is looked at: it writes the last compressed data and the
        // trailer.
        deflate.Finish();
    }
    // Guards the subtraction below, which is unsigned and would wrap round for fewer than four
    // bytes.
    ASSERT_GT(packed.Size(), 4);
    // Comparing from the first byte shows that the adapter dropped the two-byte zlib header on the
    // way. The trailer is still there and is cut off here.
    EXPECT_EQ(packed.Data().substr(0, packed.Data().size() - 4), raw);

    // And the raw data read through it inflates with the zlib stream.
    rtl::TMemoryStream rawStream(raw);
    TCompressedDataStream adapter(rawStream, static_cast<std::int64_t>(raw.size()));
    // When reading, the adapter puts a two-byte zlib header in front of the raw data, and its size
    // counts that header.
    EXPECT_EQ(adapter.Size(), static_cast<std::int64_t>(raw.size()) + 2);
    TDecompressionStream inflate(adapter);
    std::string back(plain.size(), '\0');
    std::uint32_t seen = 0;
    // The callback receives the bytes handled by each step, so their sum must be the full length
    // even if the read is done in parts.
    TStreamWithCRC32 checked(inflate, [&](std::int64_t n) { seen += static_cast<std::uint32_t>(n); });
    checked.ReadBuffer(back.data(), static_cast<std::int64_t>(back.size()));
    EXPECT_EQ(back, plain);
    EXPECT_EQ(seen, plain.size());
    EXPECT_EQ(checked.FinalCRC32(), entry.crc32);
}

TEST(ZipStreams, CrcStreamRefusesAMovedInnerStreamAndTheDummyKeepsNothing)
{
    rtl::TMemoryStream inner;
    TStreamWithCRC32 crc(inner);
    crc.WriteBuffer("123456789", 9);
    EXPECT_EQ(crc.FinalCRC32(), 0xCBF43926u);  // the CRC-32 check value
    // Moves the inner stream behind the wrapper's back. The CRC would no longer match the bytes in
    // order, so the next write must fail.
    inner.SetPosition(0);
    EXPECT_THROW(crc.WriteBuffer("x", 1), rtl::EStreamError);
    // Seeking through the wrapper brings the two positions back together, and reading works again.
    crc.Seek(0, rtl::SeekOrigin::Begin);
    char buf[9];
    crc.ReadBuffer(buf, 9);
    EXPECT_EQ(std::string(buf, 9), "123456789");

    TDummyWriteStream dummy;
    dummy.WriteBuffer("abc", 3);
    dummy.Seek(1, rtl::SeekOrigin::Begin);
    // Overwrites one byte at position 1: the position becomes 2 while the size stays 3. Only these
    // numbers are kept, so a read returns 0 bytes although one lies ahead.
    dummy.WriteBuffer("z", 1);
    EXPECT_EQ(dummy.Size(), 3);
    EXPECT_EQ(dummy.Position(), 2);
    EXPECT_EQ(dummy.Read(buf, 3), 0);
}

}  // namespace
}  // namespace core
