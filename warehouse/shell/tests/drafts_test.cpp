// Drafts and auto-saves: the drafts folder, the files written into it and
// into the extra folders of draft_paths, the one auto-save folder the
// recovery finds them in, and their deletion after a clean exit.
#include "warehouse/shell/drafts.h"

#include <gtest/gtest.h>

#include "platform/os/file_share.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/shell/tests/services_fixture.h"

namespace warehouse {
namespace {

// Reads the file raw, without decoding or line-end conversion, so that a comparison covers the
// code page and the line breaks byte for byte.
std::string FileBytes(const std::string& path)
{
    os::TFileStream file(path, os::fmOpenRead);
    std::string bytes(static_cast<size_t>(file.Size()), '\0');
    file.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return bytes;
}

const std::vector<std::string> kLines = {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<tradeDoc>Ц</tradeDoc>"};
// What kLines must become on disk: the two-byte UTF-8 letter turns into the single byte D6, and
// the last line gets its CR LF too. The hex escape ends at the following angle bracket, which is
// not a hex digit.
const std::string kBytes = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<tradeDoc>\xD6</tradeDoc>\r\n";

using DraftsTest = testing::ServicesTest;

TEST_F(DraftsTest, TheDraftsFolder)
{
    EXPECT_EQ(services_->GetDraftsPath(), dataFolder_ + "drafts/") << "the data folder's drafts by default";
    EXPECT_TRUE(os::DirExists(dataFolder_ + "drafts")) << "created when missing";
    const std::string own = station_->root + "/own drafts";
    // The setting changes behind the live services object, so the next call must read it again.
    // The stored path has no final slash; the answer has one.
    Sql("update TradeConfig set draftsPath = '" + own + "'");
    EXPECT_EQ(services_->GetDraftsPath(), own + "/");
    EXPECT_TRUE(os::DirExists(own));
}

TEST_F(DraftsTest, ADraftGoesToEveryDraftsFolder)
{
    const std::string extra = station_->root + "/extra";
    Sql("insert into draft_paths (path) values ('" + extra + "')");
    // A row with an empty path must not disturb saving to the other folders.
    Sql("insert into draft_paths (path) values ('')");
    std::string file;
    services_->SaveDraftToFile(kLines, "Мой черновик", false, file);
    EXPECT_EQ(file, dataFolder_ + "drafts/Мой черновик.tpl");
    EXPECT_EQ(FileBytes(file), kBytes) << "code page 1251, CR LF after each line";
    EXPECT_EQ(FileBytes(extra + "/Мой черновик.tpl"), kBytes);

    // With a kind instead of a name and no auto-save, the file name is generated: 16 characters
    // plus the 4 of .tpl.
    services_->SaveDraftToFile(kLines, 3, false, file);
    const std::string name = os::ExtractFileName(file);
    EXPECT_EQ(name.size(), 16u + 4u) << "a new identifier of this object: " << name;
    EXPECT_TRUE(os::FileExists(extra + "/" + name));
}

TEST_F(DraftsTest, ANameMayNotLeadOutOfTheFolder)
{
    // Both kinds of slash are refused, as are the parent folder and the empty name.
    for (const char* name : {"../outside", "a/b", "..", "", "a\\b"}) {
        SCOPED_TRACE(name);
        std::string file;
        EXPECT_THROW(services_->SaveDraftToFile(kLines, std::string(name), false, file), rtl::Exception);
    }
    // The drafts folder lies directly below the data folder, so "../outside" would have ended up
    // exactly here.
    EXPECT_FALSE(os::FileExists(dataFolder_ + "outside.tpl"));
    std::string file;
    EXPECT_THROW(services_->SaveDraftToFile(kLines, 10, true, file), rtl::Exception) << "no such kind";
}

TEST_F(DraftsTest, AutoSavesAreWrittenFoundAndDeletedInOneFolder)
{
    const std::string extra = station_->root + "/extra";
    Sql("insert into draft_paths (path) values ('" + extra + "')");
    EXPECT_TRUE(services_->FindAutoSavedDocuments().empty());
    struct Case {
        int kind;
        const char* file;
    } cases[] = {{0, "Инвентаризация.tpl"}, {3, "Переоценка.tpl"}, {4, "Приход от поставщика.tpl"}};
    // The table is in ascending order of kind, because the found documents are compared with it by
    // index further down. Each kind has its own constant file name.
    for (const Case& c : cases) {
        std::string file;
        services_->SaveDraftToFile(kLines, c.kind, true, file);
        EXPECT_EQ(file, services_->AutoSaveFolder() + c.file);
        EXPECT_TRUE(os::FileExists(extra + "/AutoSave/" + c.file));
    }
    EXPECT_EQ(services_->AutoSaveFolder(), dataFolder_ + "drafts/AutoSave/");
    std::string other;
    // Kind 1 is written to the auto-save folder as well, yet it must be neither reported by the
    // search nor removed by the deletion.
    services_->SaveDraftToFile(kLines, 1, true, other);  // a kind without recovery
    services_->SaveDraftToFile(kLines, "Черновик", false, other);

    const std::vector<TAutoSavedDocument> found = services_->FindAutoSavedDocuments();
    // Stops the test on a wrong count, since the loop indexes cases with the same i.
    ASSERT_EQ(found.size(), 3u);
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].Kind, cases[i].kind);
        EXPECT_EQ(found[i].Path, services_->AutoSaveFolder() + cases[i].file);
    }

    // Has to clear the copies in the extra folders too, not just the folder the search looks in.
    services_->DeleteAutoSaves();
    EXPECT_TRUE(services_->FindAutoSavedDocuments().empty());
    for (const Case& c : cases)
        EXPECT_FALSE(os::FileExists(extra + "/AutoSave/" + c.file)) << c.file;
    EXPECT_TRUE(os::FileExists(services_->AutoSaveFolder() + "Оприходование.tpl")) << "other kinds stay";
    EXPECT_TRUE(os::FileExists(dataFolder_ + "drafts/Черновик.tpl")) << "drafts stay";
}

}  // namespace
}  // namespace warehouse
