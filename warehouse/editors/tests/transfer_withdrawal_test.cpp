// A transfer made here and deleted from the journal: the transfer file the
// receiver has not taken yet is carried to it, the journal's deletion
// removes the file from the sender's folder and writes the withdrawal into
// the carrying folder, and the receiver's loader, finding the withdrawal
// beside its copy of the transfer file, deletes that copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/folders.h"
#include "platform/os/tests/test_folder.h"
#include "warehouse/documents/templates_loader.h"
#include "warehouse/documents/tests/journal_fixture.h"
#include "warehouse/editors/inter_object.h"

namespace warehouse::editors {
namespace {

class TransferWithdrawal : public warehouse::testing::JournalTest {
protected:
    warehouse::testing::TRecordingSlices slices;
    warehouse::testing::TJournalBoxes boxes;
};

TEST_F(TransferWithdrawal, DeletingTheTransferMakesTheReceiverDropItsFile)
{
    Sql("insert into UnitDict (Code, Name) values (1, 'шт')");
    Sql("insert into WareGroups (GroupCode, ParentGroupCode, GroupName) values (2, 0, 'Напитки')");
    Sql("update Wares set Units = 1, GroupCode = 2 where Code = 101");
    const std::string out = folder_ + "/out/", carry = folder_ + "/carry/", inbox = folder_ + "/inbox/";
    std::filesystem::create_directories(carry);
    std::filesystem::create_directories(inbox);
    TExchangeSettings settings;
    settings.ioLongPath = out;
    TTransferInput in;
    in.number = "П-7";
    in.receiver = 4;
    in.now = warehouse::testing::At(20, 10);
    in.lines = {{101, 2, 30, 50}};
    const TTransferCreated t = CreateTransfer(in, settings, 7, {});
    ASSERT_FALSE(t.fileName.empty()) << t.secondText;
    // The receiver's copy, carried before the deletion.
    std::filesystem::copy_file(out + t.fileName, inbox + t.fileName);

    transferFolders = {out, carry};
    Load();
    ASSERT_EQ(jdocs.Count(), 1);
    ASSERT_TRUE(jdocs.Get(0)->Delete()) << ::testing::PrintToString(boxes.shown);
    EXPECT_EQ(Int("select count(*) from wareMovings where code = ?", {t.code}), 0);
    EXPECT_FALSE(os::FileExists(out + t.fileName));
    ASSERT_TRUE(os::FileExists(carry + "Delete" + t.fileName));

    // The withdrawal reaches the receiver.
    std::filesystem::copy_file(carry + "Delete" + t.fileName, inbox + "Delete" + t.fileName);
    TLoaderSnapshot snapshot;
    snapshot.ownObject = 4;
    snapshot.folders = {inbox};
    std::vector<std::string> withdrawn;
    ScanDocumentFiles(snapshot, DocumentReaders(), [&withdrawn](TTemplateNotice& n) {
        if (n.kind == kNoticeWithdrawal) withdrawn.push_back(n.docId);
        return false;
    });
    EXPECT_FALSE(os::FileExists(inbox + t.fileName));
    EXPECT_EQ(withdrawn, (std::vector<std::string>{t.docId}));
}

// The shift's report columns: what the creation adds the journal's
// deletion takes off again, for a ware with some of each already.
TEST_F(TransferWithdrawal, CreatingAndDeletingATransferLeavesTheReportQuantities)
{
    Sql("update Wares set Income = 4, Discard = 1, InitialRemainder = 7 where Code = 101");
    const auto columns = [this] {
        return std::vector<double>{Num("select Income from Wares where Code = 101"),
                                   Num("select Discard from Wares where Code = 101"),
                                   Num("select InitialRemainder from Wares where Code = 101")};
    };
    const std::vector<double> before = columns();
    TExchangeSettings settings;
    settings.ioLongPath = folder_ + "/out/";
    TTransferInput in;
    in.number = "П-8";
    in.receiver = 4;
    in.now = warehouse::testing::At(20, 10);
    in.lines = {{101, 5, 30, 50}};
    const TTransferCreated t = CreateTransfer(in, settings, 7, {});
    ASSERT_GE(t.code, 0);
    EXPECT_EQ(columns(), (std::vector<double>{4, 6, 7})) << "the transfer is the shift's expense of 5";
    EXPECT_DOUBLE_EQ(Stock(101), 5);

    transferFolders = {settings.ioLongPath};
    Load();
    ASSERT_EQ(jdocs.Count(), 1);
    ASSERT_TRUE(jdocs.Get(0)->Delete()) << ::testing::PrintToString(boxes.shown);
    EXPECT_EQ(columns(), before);
    // The stock itself comes back with the slices' rebuild the deletion asks for.
    EXPECT_NE(std::find_if(slices.calls.begin(), slices.calls.end(),
                           [](const std::string& c) { return c.rfind("reorganize ", 0) == 0; }),
              slices.calls.end());
}

}  // namespace
}  // namespace warehouse::editors
