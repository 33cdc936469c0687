#include "core/base/system/file_capture.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/os/folders.h"
#include "platform/os/last_error.h"
#include "platform/os/tests/test_folder.h"

namespace {

namespace su = core::sysutil;

void WriteFile(const std::string& path, const std::string& bytes)
{
    os::TFileStream f(path, os::fmCreate);
    f.WriteBytes(bytes);
}

std::string ReadFile(const std::string& path)
{
    os::TFileStream f(path, os::fmOpenRead | os::fmShareDenyNone);
    return f.ReadBytes(f.Size());
}

// Replaces the pause between tries for one test; counts the pauses and runs
// an action on the first one.
class PauseSeam {
public:
    PauseSeam()
    {
        previous_ = su::SetRetryPause([this](int ms) {
            ++pauses;
            lastMs = ms;
            if (onFirstPause && pauses == 1)
                onFirstPause();
        });
    }
    ~PauseSeam() { su::SetRetryPause(previous_); }
    int pauses = 0;
    int lastMs = 0;
    std::function<void()> onFirstPause;

private:
    su::RetryPause previous_;
};

TEST(FileCapture, OpenExclusivelyMissingFileForReadingGivesUpAtOnce)
{
    const std::string dir = os::testing::FreshTestFolder("capture_missing_read");
    PauseSeam seam;
    EXPECT_EQ(su::OpenFileExclusively(dir + "/none.pkg", os::fmOpenRead, 60), nullptr);
    EXPECT_EQ(seam.pauses, 0);
    EXPECT_FALSE(os::FileExists(dir + "/none.pkg"));
}

TEST(FileCapture, OpenExclusivelyCreatesAMissingFileForWriting)
{
    const std::string dir = os::testing::FreshTestFolder("capture_create");
    PauseSeam seam;
    auto f = su::OpenFileExclusively(dir + "/new.pkg", os::fmOpenReadWrite, 1);
    ASSERT_NE(f, nullptr);
    f->WriteBytes("abc");
    EXPECT_LT(os::OpenFileShared(dir + "/new.pkg", os::fmOpenRead | os::fmShareDenyNone), 0);
    EXPECT_TRUE(os::IsSharingViolation(os::GetLastError()));
    f.reset();
    EXPECT_EQ(ReadFile(dir + "/new.pkg"), "abc");
    EXPECT_EQ(seam.pauses, 0);
}

TEST(FileCapture, OpenExclusivelyWaitsForTheHolder)
{
    const std::string path = os::testing::FreshTestFolder("capture_wait") + "/held.pkg";
    WriteFile(path, "data");
    auto holder = std::make_unique<os::TFileStream>(path, os::fmOpenRead | os::fmShareDenyNone);
    PauseSeam seam;
    seam.onFirstPause = [&] { holder.reset(); };
    auto f = su::OpenFileExclusively(path, os::fmOpenRead, 5);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(seam.pauses, 1);
    EXPECT_EQ(seam.lastMs, 50);
    EXPECT_EQ(f->ReadBytes(4), "data");
    // Existing files are not emptied.
}

TEST(FileCapture, OpenExclusivelyTriesOnceWithZeroSeconds)
{
    const std::string path = os::testing::FreshTestFolder("capture_zero") + "/f.pkg";
    WriteFile(path, "x");
    PauseSeam seam;
    EXPECT_NE(su::OpenFileExclusively(path, os::fmOpenReadWrite, 0), nullptr);
    os::TFileStream holder(path, os::fmOpenRead | os::fmShareDenyNone);
    EXPECT_EQ(su::OpenFileExclusively(path, os::fmOpenReadWrite, 0), nullptr);
    EXPECT_EQ(seam.pauses, 0);
}

TEST(FileCapture, CaptureAppendsAtThePositionAndEmptiesOnRequest)
{
    const std::string path = os::testing::FreshTestFolder("capture_append") + "/in.pkg";
    WriteFile(path, "PACKAGE");
    rtl::TMemoryStream stream("head:");
    stream.Seek(0, rtl::SeekOrigin::End);
    ASSERT_TRUE(su::CaptureFileContentsInto(path, stream, false));
    EXPECT_EQ(stream.Data(), "head:PACKAGE");
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(ReadFile(path), "PACKAGE");

    ASSERT_TRUE(su::CaptureFileContentsInto(path, stream, true));
    EXPECT_EQ(stream.Data(), "head:PACKAGEPACKAGE");
    EXPECT_TRUE(os::FileExists(path));
    EXPECT_EQ(os::FileSize(path), 0);
}

TEST(FileCapture, CaptureOfAnEmptyFileLeavesTheStreamAlone)
{
    const std::string path = os::testing::FreshTestFolder("capture_empty") + "/empty.pkg";
    WriteFile(path, "");
    rtl::TMemoryStream stream("abc");
    stream.SetPosition(1);
    EXPECT_TRUE(su::CaptureFileContentsInto(path, stream, true));
    EXPECT_EQ(stream.Data(), "abc");
    EXPECT_EQ(stream.Position(), 1);
}

TEST(FileCapture, CaptureOfAMissingFileFails)
{
    const std::string dir = os::testing::FreshTestFolder("capture_none");
    rtl::TMemoryStream stream;
    EXPECT_FALSE(su::CaptureFileContentsInto(dir + "/none.pkg", stream, false));
    EXPECT_EQ(su::CaptureFileContents(dir + "/none.pkg", false), nullptr);
}

TEST(FileCapture, CaptureShareRules)
{
    const std::string path = os::testing::FreshTestFolder("capture_share") + "/f.pkg";
    WriteFile(path, "xyz");
    auto reader = std::make_unique<os::TFileStream>(path, os::fmOpenRead | os::fmShareDenyWrite);
    PauseSeam seam;
    // Reading alongside another reader that denies writers works at once.
    rtl::TMemoryStream a;
    EXPECT_TRUE(su::CaptureFileContentsInto(path, a, false));
    EXPECT_EQ(seam.pauses, 0);
    // Emptying needs the file alone: it waits until the reader is gone.
    seam.onFirstPause = [&] { reader.reset(); };
    rtl::TMemoryStream b;
    EXPECT_TRUE(su::CaptureFileContentsInto(path, b, true));
    EXPECT_EQ(seam.pauses, 1);
    EXPECT_EQ(b.Data(), "xyz");
    EXPECT_EQ(os::FileSize(path), 0);
}

TEST(FileCapture, CaptureGivesUpOnAFileHeldTooLong)
{
    const std::string path = os::testing::FreshTestFolder("capture_bound") + "/f.pkg";
    WriteFile(path, "x");
    os::TFileStream holder(path, os::fmOpenReadWrite | os::fmShareExclusive);
    PauseSeam seam;
    rtl::TMemoryStream stream;
    EXPECT_FALSE(su::CaptureFileContentsInto(path, stream, false, 0));
    EXPECT_EQ(stream.Size(), 0);
}

TEST(FileCapture, CaptureFileContentsStartsAtZero)
{
    const std::string path = os::testing::FreshTestFolder("capture_new") + "/f.pkg";
    WriteFile(path, "Данные");
    auto stream = su::CaptureFileContents(path, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(stream->Data(), "Данные");
}

}  // namespace
