// The templates loader on test folders: which files count, in which order
// they are announced, the stop flag and the next round, the withdrawals,
// and the thread that hands each notice to the main thread.
#include "warehouse/documents/templates_loader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/os/folders.h"
#include "platform/rtl/headless_dispatcher.h"
#include "warehouse/documents/tests/document_files.h"

namespace warehouse {
namespace {

using testing::RequestFile;
using testing::TemplateFile;
using testing::TransferFile;
using testing::WithdrawalFile;
using os::testing::WriteFileBytes;

// The object every round runs for. It appears twice in a file meant for it: as the receiver inside
// and as the extension .5 of the name.
constexpr std::int32_t kOwn = 5;

struct TSeen {
    std::int32_t kind;
    std::string file;
    std::string docId;
    // Member-by-member equality lets a test compare whole lists of notices, order included.
    bool operator==(const TSeen&) const = default;
};

// Lets a failed comparison print the notices in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TSeen& seen)
{
    return out << "{" << seen.kind << ", " << seen.file << ", " << seen.docId << "}";
}

// Runs the scan directly on the test's own thread, without a loader. The set-up builds a drafts
// folder and two exchange folders and describes them in a snapshot; a test writes files into them
// and Round returns what was announced. No round changes the snapshot's folders, so one test can
// run several rounds over the same files.
class TemplatesScanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder takes the name of the running test, so tests do not see each other's files.
        root_ = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folder names end in a slash because file names are joined to them directly, and the
        // expected notices contain exactly these joined names.
        drafts_ = root_ + "/drafts/";
        exchange_ = root_ + "/exchange/";
        second_ = root_ + "/from3/";
        for (const std::string& folder : {drafts_, exchange_, second_})
            os::ForceFolders(folder);
        snapshot_.draftsFolder = drafts_;
        snapshot_.ownObject = kOwn;
        snapshot_.folders = {exchange_, second_};
    }

    // Every notice of one round; stopAfter notices set the stop flag.
    std::vector<TSeen> Round(int stopAfter = -1)
    {
        std::vector<TSeen> seen;
        ScanDocumentFiles(snapshot_, readers_, [&](TTemplateNotice& notice) {
            seen.push_back({notice.kind, notice.fileName, notice.docId});
            // Returning true ends the round. The default -1 never equals a count, so such a round
            // runs to its end. Because the test is for equality, a notice that came after the stop
            // would still be recorded and show up in the list.
            return static_cast<int>(seen.size()) == stopAfter;
        });
        return seen;
    }

    std::string root_, drafts_, exchange_, second_;
    TLoaderSnapshot snapshot_;
    TLoaderReaders readers_ = DocumentReaders();
};

TEST_F(TemplatesScanTest, TemplatesCountByTheirCreator)
{
    struct Case {
        const char* name;
        const char* signature;
        std::int32_t creator;
        // The creator alone does not decide: the own object 5 is passed over, while 3, -1 and -2
        // all count as foreign. The signature then picks the kind, and two signatures are not
        // announced even from object 3.
        std::int32_t kind;  // -1: not announced
    } cases[] = {
        {"own draft", "Reval", kOwn, -1},
        {"revaluation from object 3", "Reval", 3, kNoticeRevaluation},
        {"revaluation without a mark", "Reval", -1, kNoticeRevaluation},
        {"stock count template (creator -2)", "Invent", -2, kNoticeInventory},
        {"supplier receipt from object 3", "ExtIncome", 3, kNoticeExtIncome},
        {"own supplier receipt", "ExtIncome", kOwn, -1},
        {"write-off template: not announced", "WriteOff", 3, -1},
        {"transfer tradeDoc: unknown to templates", "Move", 3, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that the one template in the folder is the case's own.
        os::RemoveTree(drafts_);
        os::ForceFolders(drafts_);
        WriteFileBytes(drafts_ + "a.tpl", TemplateFile(c.signature, c.creator));
        const std::vector<TSeen> seen = Round();
        if (c.kind == -1) {
            EXPECT_TRUE(seen.empty());
        } else {
            // Stops the test here when the list is empty, since the next line reads its first
            // element.
            ASSERT_EQ(seen.size(), 1u);
            // A template notice carries no document id, unlike the transfer and request notices.
            EXPECT_EQ(seen[0], (TSeen{c.kind, drafts_ + "a.tpl", ""}));
        }
    }
}

TEST_F(TemplatesScanTest, TransfersAndRequestsCountOnlyFromAnotherObjectToThisOne)
{
    // The only transfer that passes. Each of the next three differs from it in one respect besides
    // its id: the sender is the own object, the receiver is 7, or the name ends in .7 although the
    // receiver inside is 5.
    WriteFileBytes(exchange_ + "0003000000000001.5", TransferFile("0003000000000001", 3, kOwn));
    WriteFileBytes(exchange_ + "0005000000000002.5", TransferFile("0005000000000002", kOwn, kOwn));
    WriteFileBytes(exchange_ + "0003000000000003.5", TransferFile("0003000000000003", 3, 7));
    WriteFileBytes(exchange_ + "0003000000000004.7", TransferFile("0003000000000004", 3, kOwn));
    WriteFileBytes(second_ + "0003000000000005.5", RequestFile("0003000000000005", 3, kOwn, {2020, 1, 3}));
    // Requests follow the same sender rule: this one comes from object 5 itself and is passed
    // over.
    WriteFileBytes(second_ + "0005000000000006.5", RequestFile("0005000000000006", kOwn, kOwn, {2020, 1, 3}));
    EXPECT_EQ(Round(), (std::vector<TSeen>{
                           {kNoticeTransfer, exchange_ + "0003000000000001.5", "0003000000000001"},
                           {kNoticeRequest, second_ + "0003000000000005.5", "0003000000000005"},
                       }))
        << "own sender, other receiver, other extension: passed over";
}

TEST_F(TemplatesScanTest, FilesAreAnnouncedInTheOrderTheyWereMade)
{
    // The dates go into the contents of the files. Name order and writing order are both a, b, c,
    // d, and the folders are mixed, so the expected c, b, a, d can come only from one sort by date
    // over all folders together.
    WriteFileBytes(exchange_ + "a.5", TransferFile("000300000000000A", 3, kOwn, {2020, 2, 1}));
    WriteFileBytes(exchange_ + "b.5", TransferFile("000300000000000B", 3, kOwn, {2020, 1, 2}));
    WriteFileBytes(drafts_ + "c.tpl", TemplateFile("Reval", 3, {2019, 12, 31}));
    WriteFileBytes(second_ + "d.5", RequestFile("000300000000000D", 3, kOwn, {2021, 1, 1}));
    const std::vector<TSeen> seen = Round();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].file, drafts_ + "c.tpl");
    EXPECT_EQ(seen[1].file, exchange_ + "b.5") << "2 January before 1 February";
    EXPECT_EQ(seen[2].file, exchange_ + "a.5");
    EXPECT_EQ(seen[3].file, second_ + "d.5");
}

TEST_F(TemplatesScanTest, TheStopFlagEndsTheRoundAndTheNextRoundStartsAgain)
{
    WriteFileBytes(exchange_ + "a.5", TransferFile("000300000000000A", 3, kOwn, {2020, 1, 1}));
    WriteFileBytes(exchange_ + "b.5", TransferFile("000300000000000B", 3, kOwn, {2020, 1, 2}));
    // Stops at the first notice, so b.5 is not announced in this round.
    const std::vector<TSeen> first = Round(1);
    ASSERT_EQ(first.size(), 1u) << "nothing after the stop flag";
    EXPECT_EQ(first[0].file, exchange_ + "a.5");
    // The scan keeps no position between rounds: a.5 is announced a second time, and b.5 now
    // follows it.
    const std::vector<TSeen> next = Round();
    ASSERT_EQ(next.size(), 2u);
    EXPECT_EQ(next[0].file, exchange_ + "a.5") << "from the beginning";
}

TEST_F(TemplatesScanTest, AWithdrawalDeletesOnlyItsOwnTransferFiles)
{
    const std::string id = "0003000000000009";
    // The three copies hold only an x, which no reader could take for a transfer, so they are
    // found for deletion by their names: the id plus the extension of the own object.
    WriteFileBytes(drafts_ + id + ".5", "x");
    WriteFileBytes(exchange_ + id + ".5", "x");
    WriteFileBytes(second_ + id + ".5", "x");
    // This file and the next each miss one half of the name, the extension or the id, and so both
    // must survive.
    WriteFileBytes(exchange_ + id + ".7", "for another object");
    WriteFileBytes(exchange_ + "0003000000000008.5", "another transfer");
    WriteFileBytes(exchange_ + "Delete" + id + ".5", WithdrawalFile(id, 3, kOwn));
    const std::vector<TSeen> seen = Round();
    ASSERT_EQ(seen.size(), 1u);
    // The withdrawal is still announced after its deletions, with the id of the withdrawn transfer
    // rather than its own file name as docId.
    EXPECT_EQ(seen[0], (TSeen{kNoticeWithdrawal, exchange_ + "Delete" + id + ".5", id}));
    EXPECT_FALSE(os::FileExists(drafts_ + id + ".5"));
    EXPECT_FALSE(os::FileExists(exchange_ + id + ".5"));
    EXPECT_FALSE(os::FileExists(second_ + id + ".5"));
    EXPECT_TRUE(os::FileExists(exchange_ + id + ".7"));
    EXPECT_TRUE(os::FileExists(exchange_ + "0003000000000008.5"));
    EXPECT_TRUE(os::FileExists(exchange_ + "Delete" + id + ".5")) << "the window deletes the withdrawal itself";
}

TEST_F(TemplatesScanTest, AWithdrawalNotForThisObjectOrNotOfATransferDeletesNothing)
{
    struct Case {
        const char* name;
        std::string id;
        std::int32_t receiver;
        std::string docType;
    } cases[] = {
        {"another receiver", "0003000000000009", 7, "1"},
        {"a document type other than a transfer", "0003000000000009", kOwn, "2"},
        {"an id that climbs out of the folder", "../outside/0003000000000009", kOwn, "1"},
    };
    os::ForceFolders(root_ + "/outside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both target files are written again for each case, so a case does not depend on what the
        // one before left. Their content is no document, so a notice in this round could come only
        // from the withdrawal.
        WriteFileBytes(exchange_ + "0003000000000009.5", "x");
        WriteFileBytes(root_ + "/outside/0003000000000009.5", "x");
        WriteFileBytes(second_ + "Delete.5", WithdrawalFile(c.id, 3, c.receiver, c.docType));
        const std::vector<TSeen> seen = Round();
        EXPECT_TRUE(os::FileExists(exchange_ + "0003000000000009.5"));
        EXPECT_TRUE(os::FileExists(root_ + "/outside/0003000000000009.5"));
        EXPECT_TRUE(seen.empty()) << "not announced either";
    }
}

TEST_F(TemplatesScanTest, BrokenAndForeignFilesArePassedOverAndTheRestStillAnnounced)
{
    // These files fail at successive depths: no XML, XML with another root, and the root of an
    // export document with a signature but nothing more.
    WriteFileBytes(exchange_ + "a.5", "not xml at all");
    WriteFileBytes(exchange_ + "b.5", "<?xml version=\"1.0\"?><other/>");
    WriteFileBytes(exchange_ + "c.5", "<exportDoc><signature>RUD Ware Move Invoice</signature></exportDoc>");
    // A well-formed template with an unknown signature. Its early date brings it up before the
    // transfer, so the round has to go on after the refusal to reach e.5.
    WriteFileBytes(drafts_ + "d.tpl", TemplateFile("Bogus", 3, {2019, 1, 1}));
    WriteFileBytes(exchange_ + "e.5", TransferFile("000300000000000E", 3, kOwn));
    // A folder whose name ends like a document's; it must not be opened as a file.
    os::ForceFolders(exchange_ + "folder.5");
    const std::vector<TSeen> seen = Round();
    EXPECT_EQ(seen, (std::vector<TSeen>{{kNoticeTransfer, exchange_ + "e.5", "000300000000000E"}}))
        << "a template its reader refuses does not hold back the files after it";
}

TEST_F(TemplatesScanTest, APlainTextRequestBesideARequestFileIsPassedOverOnce)
{
    // The plain-text request of the old form ("Заявка " + its id), in the
    // code page the request window writes, beside a request file.
    const std::string plain = second_ + "Заявка 0003000000000007.5";
    WriteFileBytes(plain, "0003000000000007;3;5;\xc7\xe0\xff\xe2\xea\xe0 7\r\n10;\xc2\xee\xe4\xe0;2\r\n");
    WriteFileBytes(second_ + "0003000000000008.5", RequestFile("0003000000000008", 3, kOwn, {2020, 1, 3}));
    const std::vector<TSeen> expected{{kNoticeRequest, second_ + "0003000000000008.5", "0003000000000008"}};
    // Declared outside the rounds because it carries the memory of refused files from one to the
    // next. Round() passes no such list, so this test calls the scan itself.
    TRefusedFiles refused;
    const auto round = [&] {
        std::vector<TSeen> seen;
        ScanDocumentFiles(
            snapshot_, readers_,
            [&](TTemplateNotice& notice) {
                seen.push_back({notice.kind, notice.fileName, notice.docId});
                // Never asks for a stop, so each round goes through all the files.
                return false;
            },
            &refused);
        return seen;
    };
    // Run before the count is read, as the list of refused files is filled by the scan.
    EXPECT_EQ(round(), expected);
    EXPECT_EQ(refused.Count(), 1u) << "the plain-text file, read once";
    EXPECT_EQ(round(), expected) << "the next round the same";
    // A refused file that changes is read again: now a request file.
    WriteFileBytes(plain, RequestFile("0003000000000009", 3, kOwn, {2020, 1, 4}));
    const std::vector<TSeen> both = round();
    ASSERT_EQ(both.size(), 2u);
    // The rewritten file is dated 4 January and the other request 3 January, so it comes second.
    EXPECT_EQ(both[1], (TSeen{kNoticeRequest, plain, "0003000000000009"}));
}

TEST_F(TemplatesScanTest, ATransferItsReaderRefusesIsPassedOver)
{
    // Addressed right but without its consignments: the first pass keeps
    // it, the reader refuses it.
    std::string bad = TransferFile("000300000000000F", 3, kOwn, {2020, 1, 1});
    // Cuts from the start of the opening tag to the end of the closing one; 15 is the length of
    // the closing tag, which find leaves out because it gives only where that tag begins.
    bad.replace(bad.find("<consignments>"), bad.find("</consignments>") + 15 - bad.find("<consignments>"), "");
    WriteFileBytes(exchange_ + "a.5", bad);
    WriteFileBytes(exchange_ + "b.5", TransferFile("000300000000000B", 3, kOwn, {2020, 1, 2}));
    // The refused a.5 is the older of the two and comes up first; b.5 must still be announced
    // after it.
    const std::vector<TSeen> seen = Round();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].file, exchange_ + "b.5");
}

// ---- the thread ----

class TemplatesLoaderThreadTest : public TemplatesScanTest {
protected:
    void SetUp() override
    {
        TemplatesScanTest::SetUp();
        // Installed before a test builds its loader, since the loader's thread hands its notices
        // to whichever dispatcher is set.
        previous_ = rtl::SetUiDispatcher(&dispatcher_);
    }
    // The dispatcher setting is global and dispatcher_ ends with the test, so the previous one is
    // put back to leave no pointer to a destroyed object.
    void TearDown() override { rtl::SetUiDispatcher(previous_); }

    rtl::HeadlessDispatcher dispatcher_;
    rtl::UiDispatcher* previous_ = nullptr;
};

TEST_F(TemplatesLoaderThreadTest, NoticesRunOnTheMainThreadAndWakeStartsTheNextRound)
{
    WriteFileBytes(exchange_ + "a.5", TransferFile("000300000000000A", 3, kOwn));
    // Declared before the loader because the handler refers to it: locals are destroyed in reverse
    // order, so the loader goes first.
    std::vector<TSeen> seen;
    bool onMainThread = true;
    TTemplatesLoader loader([&](std::int32_t) { return TSearchPathArr{{exchange_, kRankLocal}}; });
    TTemplatesLoaderSetup setup;
    setup.draftsPath = root_ + "/drafts";
    setup.tradeObject = kOwn;
    setup.notify = [&](TTemplateNotice& notice) {
        // Joined with its earlier value, so one call on another thread leaves it false to the end.
        onMainThread = onMainThread && dispatcher_.InMainThread();
        seen.push_back({notice.kind, notice.fileName, notice.docId});
        // In the loader a handler ends the round through this field, where the direct scan uses
        // the callback's return value.
        notice.stop = true;
    };
    loader.Setup(setup);
    loader.Wake();
    // The thread runs from construction: when its first round already had
    // the setup, this wake is still pending after it and a second round
    // follows at once, so the first wait may see two notices (the main
    // thread serves both in one pass). Wanting exactly one hung the test.
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return !seen.empty(); }, 60000));
    // Taken after the first wait, so the second wait asks for growth beyond one or two notices
    // alike.
    const std::size_t before = seen.size();
    loader.Wake();
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return seen.size() > before; }, 60000)) << "woken, it scans again";
    // Ends the thread before the results are checked, so no further notice can join the list.
    loader.Terminate();
    EXPECT_TRUE(onMainThread);
    for (const TSeen& notice : seen)
        EXPECT_EQ(notice, (TSeen{kNoticeTransfer, exchange_ + "a.5", "000300000000000A"}));
}

TEST_F(TemplatesLoaderThreadTest, AFailingHandlerEndsOnlyItsRound)
{
    WriteFileBytes(exchange_ + "a.5", TransferFile("000300000000000A", 3, kOwn, {2020, 1, 1}));
    WriteFileBytes(exchange_ + "b.5", TransferFile("000300000000000B", 3, kOwn, {2020, 1, 2}));
    std::vector<std::string> seen;
    // Created held: the thread runs only from Start, so its first round already has the folders
    // and the handler set below.
    TTemplatesLoader loader({}, DocumentReaders(), true);
    loader.Setup(drafts_, kOwn, {{exchange_, kRankLocal}}, [&](TTemplateNotice& notice) {
        // Recorded before the throw. The first call makes the size 1 and fails at a.5, so b.5 is
        // not reached; the second call makes it 2 and stops the round normally.
        seen.push_back(notice.fileName);
        if (seen.size() == 1)
            throw std::runtime_error("the window failed");
        notice.stop = true;
    });
    loader.Start();
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return !seen.empty(); }, 60000));
    // The failure must leave the thread alive, or this wake would start nothing and the wait below
    // would run out.
    loader.Wake();
    // A round the pause starts beside the wake may add a notice of its own.
    ASSERT_TRUE(dispatcher_.WaitUntil([&] { return seen.size() >= 2; }, 60000));
    loader.Terminate();
    // Only the first two are compared, because a further round may already have added a third.
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 2),
              (std::vector<std::string>{exchange_ + "a.5", exchange_ + "a.5"}))
        << "the round ended at the failure; the next one starts from the first file";
}

TEST_F(TemplatesLoaderThreadTest, TerminateReleasesALoaderWaitingForTheMainThread)
{
    WriteFileBytes(exchange_ + "a.5", TransferFile("000300000000000A", 3, kOwn));
    int notices = 0;
    TTemplatesLoader loader({}, DocumentReaders(), true);
    loader.Setup(drafts_, kOwn, {{exchange_, kRankLocal}}, [&](TTemplateNotice&) { ++notices; });
    loader.Start();
    // The loader is held in its announcement until the main thread serves it.
    while (dispatcher_.WaitingCount() == 0)
        std::this_thread::yield();
    // Terminate is called on the very thread the loader is waiting for. It has to release that
    // wait before it can wait for the loader's end, or each would wait for the other.
    loader.Terminate();
    EXPECT_EQ(notices, 0) << "a loader being ended announces nothing";
    // A second call on a loader already ended must return without trouble.
    loader.Terminate();
}

TEST_F(TemplatesLoaderThreadTest, SetupTakesTheFoldersOfTheSourceForTheOwnObject)
{
    // Starts at a value other than the own object, so a source that was not asked is noticed.
    std::int32_t askedFor = -1;
    TTemplatesLoader loader(
        [&](std::int32_t own) {
            askedFor = own;
            return TSearchPathArr{};
        },
        DocumentReaders(), true);
    TTemplatesLoaderSetup setup;
    setup.tradeObject = kOwn;
    // Start is not called in this test, so the source must be asked inside Setup, on the caller's
    // thread, for the value to be there on the next line.
    loader.Setup(setup);
    EXPECT_EQ(askedFor, kOwn);
}

}  // namespace
}  // namespace warehouse
