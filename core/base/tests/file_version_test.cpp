#include "core/base/system/file_version.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/os/last_error.h"
#include "platform/os/process.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/stream.h"

// This test program's own version record.
NR_FILE_VERSION(3, 1, 0, 7);

namespace {

namespace su = core::sysutil;

TEST(FileVersion, FormatFileVersion)
{
    struct Row {
        const char* name;
        su::FileVersion v;
        const char* text;
    } rows[] = {
        {"release and build zero: two numbers", {3, 1, 0, 0}, "3.1"},
        {"build set: all four", {3, 1, 0, 7}, "3.1.0.7"},
        {"release set, build zero: three", {3, 1, 2, 0}, "3.1.2"},
        {"all set", {3, 1, 2, 7}, "3.1.2.7"},
        {"all zero", {0, 0, 0, 0}, "0.0"},
        {"largest numbers", {65535, 65535, 65535, 65535}, "65535.65535.65535.65535"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(su::FormatFileVersion(r.v), r.text);
    }
}

TEST(FileVersion, ReadsTheRecordOfThisProgram)
{
    // This test program carries version records (ours above, and possibly
    // the full record of other tests linked into it, which wins); the exact
    // numbers are pinned by the image tests below.
    su::FileVersion v;
    EXPECT_TRUE(su::ReadFileVersion(os::ExecutablePath(), v));
    EXPECT_NE(su::FileVersionText(os::ExecutablePath()), "????");
    // A library without a record.
    const std::string lib = os::ModulePathOf(reinterpret_cast<const void*>(&su::FileVersionText));
    ASSERT_FALSE(lib.empty());
    EXPECT_EQ(su::FileVersionText(lib), "????");
}

// A minimal 64-bit little-endian ELF file: header, the section-name table,
// an optional version section and the section headers.
struct ElfImage {
    std::string bytes;

    static std::string Header(std::uint64_t shoff, std::uint16_t shentsize, std::uint16_t shnum,
                              std::uint16_t shstrndx)
    {
        std::string h(64, '\0');
        h[0] = 0x7f;
        h[1] = 'E';
        h[2] = 'L';
        h[3] = 'F';
        h[4] = 2;  // 64-bit
        h[5] = 1;  // little-endian
        h[6] = 1;  // version
        rtl::PutU64LE(&h[0x28], shoff);
        rtl::PutU16LE(&h[0x3A], shentsize);
        rtl::PutU16LE(&h[0x3C], shnum);
        rtl::PutU16LE(&h[0x3E], shstrndx);
        return h;
    }

    static std::string Section(std::uint32_t name, std::uint64_t offset, std::uint64_t size)
    {
        std::string s(64, '\0');
        rtl::PutU32LE(&s[0], name);
        rtl::PutU64LE(&s[24], offset);
        rtl::PutU64LE(&s[32], size);
        return s;
    }

    // names at 64, record at 96, section headers at 128.
    static ElfImage Good(const std::string& record)
    {
        const std::string names("\0.shstrtab\0.nr_version\0", 23);
        ElfImage e;
        e.bytes = Header(128, 64, 3, 1);
        e.bytes += names;
        e.bytes.resize(96, '\0');
        e.bytes += record;
        e.bytes.resize(128, '\0');
        e.bytes += Section(0, 0, 0);
        e.bytes += Section(1, 64, names.size());
        e.bytes += Section(11, 96, record.size());
        return e;
    }
};

std::string Record(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d)
{
    std::string r("NRVER\0\0\0", 8);
    r.resize(16, '\0');
    rtl::PutU16LE(&r[8], a);
    rtl::PutU16LE(&r[10], b);
    rtl::PutU16LE(&r[12], c);
    rtl::PutU16LE(&r[14], d);
    return r;
}

TEST(FileVersion, MacroLaysOutTheRecord)
{
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(nr_file_version_record), 16), Record(3, 1, 0, 7));
}

TEST(FileVersion, ElfImages)
{
    const std::string dir = os::testing::FreshTestFolder("file_version_elf");
    const std::string good = ElfImage::Good(Record(2, 5, 1, 300)).bytes;
    // The full record's section name is as long as ours and its first 16
    // bytes have the same shape: patch name and magic.
    std::string verinfo = good;
    verinfo.replace(64 + 11, 11, ".nr_verinfo");
    verinfo.replace(96, 16, std::string("NRVINFO\0\x07\0\x03\0\x02\0\0\0", 16));
    std::string shortVerinfo = verinfo;
    shortVerinfo.replace(128 + 128 + 32, 8, std::string("\x0f\0\0\0\0\0\0\0", 8));
    auto patched = [&](size_t at, std::string with) {
        std::string b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    auto u16 = [](std::uint16_t v) {
        std::string s(2, '\0');
        rtl::PutU16LE(&s[0], v);
        return s;
    };
    auto u64 = [](std::uint64_t v) {
        std::string s(8, '\0');
        rtl::PutU64LE(&s[0], v);
        return s;
    };
    struct Row {
        const char* name;
        std::string bytes;
        const char* text;
    } rows[] = {
        {"well-formed image", good, "2.5.1.300"},
        {"empty file", "", "????"},
        {"text file", "just some text that is long enough to look like a header, really it is", "????"},
        {"truncated header", good.substr(0, 40), "????"},
        {"32-bit class", patched(4, std::string(1, '\1')), "????"},
        {"big-endian data", patched(5, std::string(1, '\2')), "????"},
        {"section table past the end", patched(0x28, u64(1u << 20)), "????"},
        {"section table offset overflowing", patched(0x28, u64(~0ull - 10)), "????"},
        {"entry size too small", patched(0x3A, u16(32)), "????"},
        {"no sections", patched(0x3C, u16(0)), "????"},
        {"name table index out of range", patched(0x3E, u16(3)), "????"},
        {"name table past the end", patched(128 + 64 + 24, u64(5000)), "????"},
        {"record past the end", patched(128 + 128 + 24, u64(5000)), "????"},
        {"record too short", patched(128 + 128 + 32, u64(8)), "????"},
        {"name offset past the names", patched(128 + 128, std::string("\xff\0\0\0", 4)), "????"},
        {"record with another magic", patched(96, "NRVEX"), "????"},
        {"truncated inside the section table", good.substr(0, good.size() - 10), "????"},
        {"full version record", verinfo, "7.3.2"},
        {"full version record shorter than its numbers", shortVerinfo, "????"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = dir + "/image.bin";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(r.bytes.data(), static_cast<std::streamsize>(r.bytes.size()));
        }
        EXPECT_EQ(su::FileVersionText(path), r.text);
    }
    EXPECT_EQ(su::FileVersionText(dir + "/missing.bin"), "????");
    EXPECT_EQ(su::FileVersionText(dir), "????");
}

TEST(FileVersion, FileInfoText)
{
    const char* savedTz = std::getenv("TZ");
    const std::string saved = savedTz ? savedTz : "";
    setenv("TZ", "MSK-3", 1);
    tzset();
    const std::string dir = os::testing::FreshTestFolder("file_version_info");
    const std::string path = dir + "/отчёт.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out << "12345";
    }
    // 2024-03-05 04:04:09 UTC is 07:04:09 in Moscow.
    timespec times[2] = {{1709611449, 0}, {1709611449, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(su::FileInfoText(path, false), "отчёт.bin ver ???? of 05.03.2024 7:04:09 (size 5)");
    EXPECT_EQ(su::FileInfoText(path, true), path + " ver ???? of 05.03.2024 7:04:09 (size 5)");
    EXPECT_EQ(su::FileInfoText(dir + "/none", false),
              "# error getting module info(" + os::SysErrorMessage(ENOENT) + ")");
    if (savedTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

}  // namespace
