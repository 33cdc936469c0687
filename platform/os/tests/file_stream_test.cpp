/*
 * Drives TFileStream through real files: failed opens and their message texts, reading, writing,
 * seeking and resizing, and paths in Windows form. A constructor that cannot open or create its
 * file raises, naming the file and the reason. The two helpers below prepare and check contents,
 * and each closes its stream before returning, so the next open meets no leftover hold.
 */
#include "platform/os/file_stream.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace os;

void WriteFile(const std::string& path, const std::string& bytes)
{
    TFileStream f(path, fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Shares everything, so it can also read a file whose writer is still open, as the write-only test
// does.
std::string ReadFile(const std::string& path)
{
    TFileStream f(path, fmOpenRead | fmShareDenyNone);
    return f.ReadBytes(f.Size());
}

TEST(FileStream, OpenErrorsNameTheFileAndTheReason)
{
    const std::string dir = os::testing::FreshTestFolder("stream_errors");
    const std::string missing = dir + "/нет файла.txt";
    try {
        TFileStream f(missing, fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". " + SysErrorMessage(ENOENT));
    }
    // The code has to survive the throw and the building of the message.
    EXPECT_EQ(GetLastError(), ENOENT);
    const std::string inMissingFolder = dir + "/no/such/folder.txt";
    try {
        TFileStream f(inMissingFolder, fmCreate);
        FAIL() << "created in a missing folder";
    } catch (const rtl::EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file \"" + inMissingFolder + "\". " + SysErrorMessage(ENOENT));
    }
    try {
        // On Linux open() accepts a folder for reading, so the stream has to detect this case
        // itself.
        TFileStream f(dir, fmOpenRead);
        FAIL() << "opened a folder as a file";
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + dir + "\". " + SysErrorMessage(EISDIR));
    }
}

TEST(FileStream, SharingViolationHasItsOwnText)
{
    const std::string path = os::testing::FreshTestFolder("stream_violation") + "/f.dat";
    WriteFile(path, "x");
    TFileStream holder(path, fmOpenRead | fmShareExclusive);
    try {
        TFileStream f(path, fmOpenRead | fmShareDenyNone);
        FAIL();
    } catch (const rtl::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"" + path + "\". The file is in use by another process");
    }
}

TEST(FileStream, ReadWriteSeekAndResize)
{
    const std::string path = os::testing::FreshTestFolder("stream_rw") + "/файл с данными.bin";
    {
        TFileStream f(path, fmCreate);
        // Stored low byte first as 44 33 22 11, so the two bytes from offset 2, 22 11, read back
        // as 0x1122.
        f.WriteU32(0x11223344);
        f.WriteBytes("abcdef");
        EXPECT_EQ(f.Size(), 10);
        EXPECT_EQ(f.Position(), 10);
        f.SetPosition(2);
        EXPECT_EQ(f.ReadU16(), 0x1122);
        f.SetSize(6);
        EXPECT_EQ(f.Size(), 6);
        EXPECT_EQ(f.Seek(0, rtl::SeekOrigin::End), 6);
        f.Flush();
    }
    // The literal is split because \x11 directly followed by "ab" would be read as one longer hex
    // escape.
    EXPECT_EQ(ReadFile(path), std::string("\x44\x33\x22\x11" "ab", 6));
    TFileStream r(path, fmOpenRead | fmShareDenyWrite);
    char buffer[16];
    // Read may come back short, here 6 of 16; ReadBuffer must deliver the full count or raise.
    EXPECT_EQ(r.Read(buffer, sizeof buffer), 6);
    EXPECT_THROW(r.ReadBuffer(buffer, 1), rtl::EReadError);
    EXPECT_THROW(r.WriteBuffer("x", 1), rtl::EWriteError);
}

TEST(FileStream, WriteOnlyStreamRefusesReads)
{
    const std::string path = os::testing::FreshTestFolder("stream_wo") + "/w.dat";
    WriteFile(path, "data");
    TFileStream w(path, fmOpenWrite | fmShareDenyNone);
    char c;
    // Read reports the refusal as 0 bytes, just as at the end of a file, so only the last error
    // tells the two apart.
    EXPECT_EQ(w.Read(&c, 1), 0);
    EXPECT_EQ(GetLastError(), EBADF);
    w.WriteBuffer("DA", 2);
    EXPECT_EQ(ReadFile(path), "DAta");
}

TEST(FileStream, CreateEmptiesAnExistingFile)
{
    const std::string path = os::testing::FreshTestFolder("stream_trunc") + "/t.dat";
    WriteFile(path, "long old contents");
    // Shorter than the old text, so any bytes left from it would show.
    WriteFile(path, "new");
    EXPECT_EQ(ReadFile(path), "new");
}

TEST(FileStream, BackslashPathsReachTheFile)
{
    const std::string dir = os::testing::FreshTestFolder("stream_backslash");
    WriteFile(dir + "/sub.txt", "via slash");
    // A backslash is an ordinary name character on Linux; unconverted, this would name a
    // different, missing file.
    std::string windowsStyle = dir + "\\sub.txt";
    EXPECT_EQ(ReadFile(windowsStyle), "via slash");
}

}  // namespace
