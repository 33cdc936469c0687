// Station key file checks and the HMAC-SHA256 proof (RFC 4231 vectors).
#include "core/base/system/station_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/checksums/sha.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

// The digits come out in upper case, so the expected digests below are written that way too.
std::string Hex(const std::string& bytes) { return core::TSHA::ToHEX(bytes); }

// The old entry is removed first, so a link left at the path is replaced and not written through.
// The mode is set by chmod because the one given at creation would be cut by the umask.
void WriteFile(const std::string& path, const std::string& bytes, mode_t mode)
{
    ::unlink(path.c_str());
    // The temporary stream closes at the end of this statement, so all the bytes are in the file
    // before its mode changes.
    std::ofstream(path, std::ios::binary) << bytes;
    ::chmod(path.c_str(), mode);
}

// Fixed digests tie the code to the standard, and the same messages cut into parts check that the
// pieces are joined without a trace.
TEST(HmacSha256, MatchesPublishedVectors)
{
    struct Row {
        const char* name;
        std::string key;
        std::string message;
        const char* digest;
    };
    // The SHA-256 block is 64 bytes. Keys of 20 and 4 bytes are padded with zeros to that length,
    // while the 131-byte key is first hashed to 32 bytes, so both branches of the key setup are
    // covered.
    const Row rows[] = {
        {"RFC 4231 case 1", std::string(20, '\x0b'), "Hi There",
         "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7"},
        {"RFC 4231 case 2", "Jefe", "what do ya want for nothing?",
         "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843"},
        {"RFC 4231 case 6, key longer than a block", std::string(131, '\xaa'),
         "Test Using Larger Than Block-Size Key - Hash Key First",
         "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Hex(core::HmacSha256(row.key, row.message)), row.digest);
        // Split anywhere, the parts give the same digest as the whole.
        const std::string_view m(row.message);
        // For the 8-byte "Hi There" the cuts fall at 0, 1, 4 and 8. The first and last leave an
        // empty part at one end, and an empty part always sits in the middle; none may alter the
        // digest.
        for (std::size_t cut : {std::size_t{0}, std::size_t{1}, m.size() / 2, m.size()})
            EXPECT_EQ(Hex(core::HmacSha256(row.key, {m.substr(0, cut), std::string_view(), m.substr(cut)})), row.digest);
    }
}

// The key is absorbed once and each message starts from a copy of that state. Finishing a copy
// must leave the keyed original untouched, or the second and third messages would give wrong
// digests.
TEST(HmacSha256, KeyedCopyServesManyMessages)
{
    const core::THmacSha256 keyed("Jefe");
    const char* messages[] = {"what do ya want for nothing?", "", "Hi There"};
    for (const char* m : messages) {
        SCOPED_TRACE(m);
        core::THmacSha256 h(keyed);
        h.Update(m);
        EXPECT_EQ(Hex(h.Final()), Hex(core::HmacSha256("Jefe", m)));
    }
    // The loop compares two routes that could be wrong in the same way, so one known digest
    // anchors them.
    EXPECT_EQ(Hex(core::HmacSha256("Jefe", "what do ya want for nothing?")),
              "5BDCC146BF60754E6A042426089575C75A003F089D2739839DEC58B964EC3843");
}

// A shorter string that is a prefix of the other is unequal, and two empty strings are equal.
TEST(ConstantTimeEqual, ComparesWholeStrings)
{
    EXPECT_TRUE(core::ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(core::ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(core::ConstantTimeEqual("abc", "ab"));
    EXPECT_TRUE(core::ConstantTimeEqual("", ""));
}

// A key loads when its size is from 16 to 4096 bytes and others have no permission bits at all.
// Sizes 15 and 4097 sit just outside that range.
TEST(StationKey, LoadsOwnerAndGroupFilesAndRefusesOthers)
{
    const std::string dir = os::testing::FreshTestFolder("station_key_load");
    const std::string path = dir + "/station.key";
    const std::string key16(16, 'k');
    struct Row {
        const char* name;
        std::string bytes;
        mode_t mode;
        bool loads;
        // Part of the refusal's text: a refused mode reads as chmod writes it.
        const char* refusal;
    };
    // Every mode here lets the owner read, so a refusal comes from the mode or size check and not
    // from a failed open. The last row passes its length of 16 explicitly, since the literal
    // starts with a NUL and would otherwise give an empty string; its line ends must not be
    // trimmed either.
    const Row rows[] = {
        {"owner only", key16, 0600, true, ""},
        {"owner and group", std::string(32, 'x'), 0640, true, ""},
        {"world readable", key16, 0644, false, "(права 0644)"},
        {"world writable", key16, 0602, false, "(права 0602)"},
        {"world runnable", key16, 0751, false, "(права 0751)"},
        {"too short", std::string(15, 'k'), 0600, false, "неверный размер 15"},
        {"too long", std::string(4097, 'k'), 0600, false, "неверный размер 4097"},
        {"largest size", std::string(4096, 'k'), 0600, true, ""},
        {"empty file", std::string(), 0600, false, "неверный размер 0"},
        {"NUL and high bytes are key bytes", std::string("\0\xFF\x98\xC0\x80\0\0\n\r\x01\xFE\0abc\0", 16), 0600, true, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WriteFile(path, row.bytes, row.mode);
        if (row.loads) {
            EXPECT_EQ(core::LoadStationKey(dir), row.bytes);
        } else {
            // Caught by hand because EXPECT_THROW would not let the message be examined.
            try {
                core::LoadStationKey(dir);
                ADD_FAILURE() << "loaded";
            } catch (const rtl::Exception& e) {
                EXPECT_NE(std::string(e.what()).find(row.refusal), std::string::npos) << e.what();
            }
        }
    }
}

TEST(StationKey, MissingFileAndLinkAreRefused)
{
    const std::string dir = os::testing::FreshTestFolder("station_key_missing");
    EXPECT_THROW(core::LoadStationKey(dir), rtl::Exception);
    // The link's target is a valid key with an accepted mode, so the link itself is the only
    // reason to refuse it.
    WriteFile(dir + "/real.key", std::string(16, 'k'), 0600);
    ASSERT_EQ(::symlink((dir + "/real.key").c_str(), (dir + "/station.key").c_str()), 0);
    EXPECT_THROW(core::LoadStationKey(dir), rtl::Exception);
}

TEST(StationKey, PipeInPlaceOfTheFileIsRefusedWithoutWaiting)
{
    // Opening a pipe for reading would wait for a writer for ever.
    const std::string dir = os::testing::FreshTestFolder("station_key_pipe");
    // The pipe has an accepted mode, so its type is what must be noticed. If the open waited, this
    // test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir + "/station.key").c_str(), 0600), 0);
    EXPECT_THROW(core::LoadStationKey(dir), rtl::Exception);
}

// Creation must not replace a key that is already there: the second call in the same folder
// raises, after the first key has been read back unchanged.
TEST(StationKey, CreateWritesGroupReadableKeyOnce)
{
    const std::string dir = os::testing::FreshTestFolder("station_key_create");
    // The trailing slash is deliberate: the folder is accepted with or without it and leads to the
    // same file.
    const std::string key = core::CreateStationKey(dir + "/");
    EXPECT_EQ(key.size(), 32u);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/station.key").c_str(), &st), 0);
    // The mask drops the file type bits that stat returns along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(core::LoadStationKey(dir), key);
    EXPECT_THROW(core::CreateStationKey(dir), rtl::Exception);
    // A fresh folder yields a different key, so the key is neither fixed nor repeated between
    // calls.
    EXPECT_NE(core::CreateStationKey(os::testing::FreshTestFolder("station_key_create2")), key);
}

// The key is held for the whole process, and setting an empty one clears it again for later tests.
TEST(StationKey, ProcessKeyIsWhatWasSet)
{
    core::SetStationKey("0123456789abcdef");
    EXPECT_EQ(core::CurrentStationKey(), "0123456789abcdef");
    core::SetStationKey({});
    EXPECT_EQ(core::CurrentStationKey(), "");
}

}  // namespace
