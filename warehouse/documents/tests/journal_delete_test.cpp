// Deleting from the journal: each kind's steps, its log lines and what it
// asks of the slices, the history refusals, a failure that rolls back, the
// transfer's waybill files and the kinds whose editor deletes them; and a
// row's view through the registry of viewers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "data/tradedocs/transfer_doc.h"
#include "warehouse/documents/tests/journal_fixture.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse::testing {
namespace {

// Both recorders are members, so each installs itself when the test object is built, before SetUp,
// and puts the previous service back when it is destroyed after TearDown.
class JournalDeleteTest : public JournalTest {
public:
    // Matches by substring, so text around a message does not matter. For the same reason a short
    // number can match a longer one: "Qty:2" is also found in "Qty:25".
    bool Logged(const std::string& text) const
    {
        return std::any_of(logLines.begin(), logLines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    int Rows(const std::string& table, int code)
    {
        return Int("select count(*) from " + table + " where code = ?", {code});
    }
    // Formats the value the way TRecordingSlices does, so whole call strings can be compared.
    std::string Moment(rtl::TDateTime t) { return std::to_string(t.Value()); }
    TRecordingSlices slices;
    TJournalBoxes boxes;
};

TEST_F(JournalDeleteTest, AWriteOffIsUnpostedByHackDeletedLoggedAndMarksReposting)
{
    Op(8, 4, SqlAt(5, 10), "С-8");
    OpLine(80, 8, 101, 0, 2, 50, 0, 30);
    Load();
    ASSERT_EQ(jdocs.Count(), 1);
    EXPECT_TRUE(jdocs.Get(0)->Delete());
    EXPECT_EQ(Rows("wareOps", 8), 0);
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = 8"), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);  // the stock is the re-posting's to correct
    // The order counts: the confirmation can refuse by throwing, so it has to come before anything
    // is changed or marked.
    EXPECT_EQ(slices.calls, (std::vector<std::string>{"confirm " + Moment(At(5, 10)), "reorganize " + Moment(At(5, 10))}));
    // Comparing the whole list also proves that the host's "note" callback was not used.
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"banner", "offer"}));
    EXPECT_TRUE(Logged("--- Удален документ списания, №: С-8"));
    EXPECT_TRUE(Logged("----- товар:101 Qty:2 SelfPrice:30"));
}

TEST_F(JournalDeleteTest, DeletionTextsAndLineValuesPerKind)
{
    // `kind` is the journal's kind, not the opType given to Op: the stock count stored with opType
    // 1 is kind 0, the posting with opType 3 is kind 1.
    struct Case {
        int kind;
        const char* deleted;
        const char* line;  // "" when the kind logs no lines
        bool marksReposting;
        bool offers;
    };
    // One moment for the deleted documents lets a single "reorganize" string serve the check of
    // all cases.
    const std::string t = SqlAt(5, 10);
    Op(6, 1, t, "И-6");
    OpLine(60, 6, 101, 10, 12, 50, 55, 30);
    Op(7, 3, t, "О-7");
    OpLine(70, 7, 101, 0, 2, 50, 0, 30);
    Coming(2, t, 1, 0, 4);
    // The OldRetPrice:45 expected below is the constant ComingLine writes into oldRetPrice.
    ComingLine(20, 2, 101, 1, 30, 30, 50);
    // The receipt the return below refers to through DocId(1). It stands a day before the posting,
    // so it does not count as later history when the posting is deleted.
    Coming(1, SqlAt(4, 10), 0, 0, 3);
    ComingLine(10, 1, 101, 2, 28, 28, 50);
    Moving(5, t, 1, 3, DocId(1));
    MovingLine(50, 5, 101, 1, 28, 50);
    const std::vector<Case> cases = {
        {0, "--- Удален документ инвентаризации, №: И-6", "----- товар:101 oldQty:10 QtyDelta:2", true, true},
        {6, "--- Удалён внутренний прием, №: П-2", "----- товар:101 Qty:1 SelfPrice:30 retPrice:50 OldRetPrice:45",
         true, true},
        {5, "--- Удален документ возврата поставщику, №: М-5", "", true, true},
        // Last: nothing else of ware 101 is left after it then.
        {1, "--- Удален документ оприходования, №: О-7", "----- товар:101 Qty:2 SelfPrice:30", false, false},
    };
    // The cases share one database and each deletes its own document, so their order is part of
    // the test. The recorders are emptied each time to keep one case's calls out of the next one's
    // checks.
    for (const auto& c : cases) {
        slices.calls.clear();
        hostCalls.clear();
        logLines.clear();
        // Loading a single kind makes row 0 the document under test.
        Load(KindSetOf({c.kind}));
        ASSERT_EQ(jdocs.Count(), 1) << c.kind;
        EXPECT_TRUE(jdocs.Get(0)->Delete()) << c.kind;
        EXPECT_TRUE(Logged(c.deleted)) << c.kind;
        if (*c.line) {
            EXPECT_TRUE(Logged(c.line)) << c.kind;
        } else {
            // The common start of the ware lines is searched here, so a line with any quantities
            // would fail the check.
            EXPECT_FALSE(Logged("----- товар:")) << c.kind;
        }
        const bool marked = std::find(slices.calls.begin(), slices.calls.end(), "reorganize " + Moment(At(5, 10))) !=
                            slices.calls.end();
        EXPECT_EQ(marked, c.marksReposting) << c.kind;
        const bool offered = std::find(hostCalls.begin(), hostCalls.end(), "offer") != hostCalls.end();
        EXPECT_EQ(offered, c.offers) << c.kind;
        // A fresh load shows that the row is gone from the database and not just from the list in
        // memory.
        Load(KindSetOf({c.kind}));
        EXPECT_EQ(jdocs.Count(), 0) << c.kind;
    }
}

TEST_F(JournalDeleteTest, APostingWithoutLaterHistoryAsksNothingAboutSlices)
{
    Op(7, 3, SqlAt(5, 10), "О-7");
    OpLine(70, 7, 101, 0, 2, 50, 0, 30);
    // The stock as it stands with the posting applied: 10 + 2 = 12. Deleting the posting takes the
    // 2 off again, which gives the 10 checked below.
    Sql("update Wares set Amount = 12 where Code = 101");
    Load();
    ASSERT_TRUE(jdocs.Get(0)->Delete());
    EXPECT_TRUE(slices.calls.empty());
    EXPECT_DOUBLE_EQ(Stock(101), 10);  // unposted for real
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"banner"}));
}

TEST_F(JournalDeleteTest, APostingWithLaterHistoryAsksAndMarksReposting)
{
    Op(7, 3, SqlAt(5, 10), "О-7");
    OpLine(70, 7, 101, 0, 2, 50, 0, 30);
    Op(8, 4, SqlAt(6, 10), "С-8");  // a later write-off of the same ware
    OpLine(80, 8, 101, 0, 1, 50, 0, 30);
    // Both documents are in this stock: 10 + 2 posted - 1 written off = 11.
    Sql("update Wares set Amount = 11 where Code = 101");
    // Leaves the write-off out of the list, so row 0 is the posting.
    Load(KindSetOf({1}));
    ASSERT_TRUE(jdocs.Get(0)->Delete());
    EXPECT_EQ(slices.calls, (std::vector<std::string>{"confirm " + Moment(At(5, 10)), "reorganize " + Moment(At(5, 10))}));
}

TEST_F(JournalDeleteTest, RevaluationsTiedToAnotherDocumentOrToLaterOnesStay)
{
    // A sourceDocID that is not NULL ties the revaluation to another document. The text equals
    // DocId(1), but this test stores no document with that id.
    Op(9, 2, SqlAt(5, 10), "П-9", "0000000000000001");
    OpLine(90, 9, 101, 10, 10, 50, 55, 0);
    // Not tied to anything, but its ware 101 is used again by the write-off of the 6th, which is
    // what blocks it.
    Op(10, 2, SqlAt(5, 11), "П-10");
    OpLine(100, 10, 101, 10, 10, 55, 60, 0);
    Op(11, 4, SqlAt(6, 10), "С-11");  // uses ware 101 later
    OpLine(110, 11, 101, 0, 1, 60, 0, 30);
    // Ware 102 appears in no later document here, so this is the one revaluation that can go.
    Op(12, 2, SqlAt(5, 12), "П-12");
    OpLine(120, 12, 102, 0, 0, 20, 25, 0);
    Load(KindSetOf({3}));
    ASSERT_EQ(jdocs.Count(), 3);

    auto* sourced = Find(3, 9);
    EXPECT_FALSE(sourced->Deletable());
    // A refusal by the history rules is a warning box and a false result, not an exception, unlike
    // the kinds that throw EAbort.
    EXPECT_FALSE(sourced->Delete());
    auto* later = Find(3, 10);
    EXPECT_FALSE(later->Delete());
    EXPECT_EQ(boxes.shown,
              (std::vector<std::string>{
                  "Предупреждение: Нельзя удалить переоценку, так как она связана с другим документом прихода или "
                  "инвентаризации.",
                  "Предупреждение: Удаление документа невозможно, товар Товар 101 (код: 101) участвует в более "
                  "поздних документах."}));
    EXPECT_EQ(Rows("wareOps", 9), 1);
    EXPECT_EQ(Rows("wareOps", 10), 1);

    // Drops whatever the two refused attempts recorded, so the lists below belong to the
    // successful deletion.
    slices.calls.clear();
    hostCalls.clear();
    EXPECT_TRUE(Find(3, 12)->Delete());
    EXPECT_EQ(Rows("wareOps", 12), 0);
    // A revaluation ends in "disable" where the write-off and the posting end in "reorganize": the
    // slices after its moment are switched off, with no re-posting marked.
    EXPECT_EQ(slices.calls, (std::vector<std::string>{"confirm " + Moment(At(5, 12)), "disable " + Moment(At(5, 12))}));
    EXPECT_TRUE(hostCalls.empty());  // neither the banner nor the offer
    EXPECT_TRUE(Logged("--- Удален документ переоценки, №: П-12"));
    EXPECT_TRUE(Logged("----- товар:102 Qty:0 OldPrice:20 NewPrice:25"));
}

TEST_F(JournalDeleteTest, AFailureRollsBackLogsTwoLinesAndPassesOn)
{
    Op(8, 4, SqlAt(5, 10), "С-8");
    OpLine(80, 8, 101, 0, 2, 50, 0, 30);
    Load();
    failOn = "delete from wareOps";
    // The exception must reach the caller after the rollback and the logging; swallowing it would
    // make a failed deletion look finished.
    EXPECT_THROW(jdocs.Get(0)->Delete(), rtl::Exception);
    // Lifted before the checks, so that their own statements cannot be hit by the simulated
    // failure.
    failOn.clear();
    EXPECT_EQ(Rows("wareOps", 8), 1);
    // The line is checked as well as the document, so a deletion undone halfway would be noticed.
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = 8"), 1);
    EXPECT_TRUE(Logged("--- Исключение при удалении документа: отказ базы данных"));
    EXPECT_TRUE(Logged("--- Не удалось удалить документ списания, №: С-8"));
    EXPECT_FALSE(Logged("--- Удален документ списания"));
    EXPECT_EQ(std::count(hostCalls.begin(), hostCalls.end(), "offer"), 0);
}

TEST_F(JournalDeleteTest, RefusingToDisableSlicesDeletesNothing)
{
    Op(8, 4, SqlAt(5, 10), "С-8");
    OpLine(80, 8, 101, 0, 2, 50, 0, 30);
    Load();
    // The recorder now throws EAbort from the confirmation, which has to leave Delete before the
    // first row is removed.
    slices.refuse = true;
    EXPECT_THROW(jdocs.Get(0)->Delete(), rtl::EAbort);
    EXPECT_EQ(Rows("wareOps", 8), 1);
}

TEST_F(JournalDeleteTest, ARequestIsWithdrawnAndDeletedWithoutSlicesOrLog)
{
    // isInternal 1 together with flags 1 is what makes this receipt row a request, kind 10.
    Coming(3, SqlAt(5, 10), 1, 1, 4, "9");
    Load();
    ASSERT_EQ(jdocs.Count(), 1);
    EXPECT_TRUE(jdocs.Get(0)->Delete());
    EXPECT_EQ(Rows("wareComings", 3), 0);
    EXPECT_TRUE(slices.calls.empty());
    EXPECT_TRUE(hostCalls.empty());
    // The stem covers both spellings used in the log, "Удален" and "Удалён", so a success line of
    // any kind would be caught.
    EXPECT_FALSE(Logged("--- Удал"));
}

// Adds a transfer and two real folders to the deletion tests. Delete has to keep three things in
// step: the rows, the waybill file and the withdrawal files named "Delete" plus the waybill's
// name.
class TransferDeleteTest : public JournalDeleteTest {
public:
    void SetUp() override
    {
        JournalDeleteTest::SetUp();
        Moving(4, SqlAt(5, 10), 0, 4);
        MovingLine(40, 4, 101, 1, 30, 50);
        out = folder_ + "/out/";
        extra = folder_ + "/extra/";
        std::filesystem::create_directories(out);
        std::filesystem::create_directories(extra);
        // Three forms of folder entry at once: with a closing slash, empty, and without a slash.
        // The files are looked for under extra + "Delete...", so the separator must be added where
        // it is absent.
        transferFolders = {out, "", extra.substr(0, extra.size() - 1)};
        // Gives "0000000000000004.4". The code and the destination of this transfer are both 4.
        file = DocId(4) + ".4";
    }
    // The folder must end in a slash because the name is appended directly. The temporary stream
    // closes at the end of the statement, so the file is complete before Delete looks for it.
    void Waybill(const std::string& dir) { std::ofstream(dir + file) << "<exportDoc/>"; }
    bool Exists(const std::string& path) { return std::filesystem::exists(path); }
    std::string out, extra, file;
};

TEST_F(TransferDeleteTest, TheFoundWaybillIsDeletedAndTheOtherFolderGetsAWithdrawal)
{
    Waybill(out);
    Load();
    EXPECT_TRUE(jdocs.Get(0)->Delete());
    EXPECT_TRUE(boxes.shown.empty());  // found: no question
    EXPECT_EQ(Rows("wareMovings", 4), 0);
    EXPECT_FALSE(Exists(out + file));
    // The name with ".deleting" must be left behind by neither outcome; the failing case below
    // checks the same.
    EXPECT_FALSE(Exists(out + file + ".deleting"));
    EXPECT_FALSE(Exists(out + "Delete" + file));
    ASSERT_TRUE(Exists(extra + "Delete" + file));
    const data::TDelDocReadable withdrawal = data::ReadDelDoc(extra + "Delete" + file);
    EXPECT_EQ(withdrawal.id, DocId(4));
    EXPECT_EQ(withdrawal.receiverCode, 4);
    // The sender is the host's OwnTradeObject, 7, and the receiver is the transfer's destination,
    // 4.
    EXPECT_EQ(withdrawal.senderCode, 7);
    EXPECT_EQ(withdrawal.docType, "1");
    EXPECT_TRUE(Logged("--- Удалён документ перемещения, №: М-4"));
    EXPECT_TRUE(Logged("----- товар:101 Qty:1 SelfPrice:30 retPrice:50"));
}

TEST_F(TransferDeleteTest, AFailedDatabasePartPutsTheWaybillBackAndWritesNoWithdrawal)
{
    Waybill(out);
    Load();
    failOn = "delete from wareMovings";
    EXPECT_THROW(jdocs.Get(0)->Delete(), rtl::Exception);
    failOn.clear();
    EXPECT_EQ(Rows("wareMovings", 4), 1);
    EXPECT_TRUE(Exists(out + file));
    EXPECT_FALSE(Exists(out + file + ".deleting"));
    // A withdrawal written here would cancel, at the receiver, a transfer the database still
    // holds.
    EXPECT_FALSE(Exists(extra + "Delete" + file));
    EXPECT_TRUE(Logged("--- Не удалось удалить документ перемещения, №: М-4"));
}

TEST_F(TransferDeleteTest, AWaybillFoundNowhereIsDeletedOnlyWhenTheUserAgrees)
{
    Load();
    // The box takes this answer off the queue and returns "no". Delete then reports false without
    // throwing and touches neither rows nor folders.
    boxes.answers = {false};
    EXPECT_FALSE(jdocs.Get(0)->Delete());
    EXPECT_EQ(Rows("wareMovings", 4), 1);
    EXPECT_FALSE(Exists(out + "Delete" + file));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], "Подтвердите: Накладная не найдена. Возможно файл накладной уже доставлен получателю. "
                              "Удалить документ из БД?");
    // Has to be given again, because the first answer was used up by the first question.
    boxes.answers = {true};
    EXPECT_TRUE(jdocs.Get(0)->Delete());
    EXPECT_EQ(Rows("wareMovings", 4), 0);
    // With no waybill found, both folders get a withdrawal. When it was found in one folder, just
    // the other one got it.
    EXPECT_TRUE(Exists(out + "Delete" + file));
    EXPECT_TRUE(Exists(extra + "Delete" + file));
}

TEST_F(JournalDeleteTest, TheEditorsOwnDeletionsGoThroughTheirRegistration)
{
    Coming(1, SqlAt(5, 10), 0, 0, 3);
    // isInternal 1 with flags 5 loads as kind 12, while the receipt above is kind 4.
    Coming(13, SqlAt(5, 10), 1, 5, 0);
    Load();
    ASSERT_EQ(jdocs.Count(), 2);
    // None registered: the base refusal.
    EXPECT_THROW(Find(4, 1)->Delete(), rtl::EAbort);
    EXPECT_EQ(boxes.shown, (std::vector<std::string>{"Ошибка: Не реализовано."}));
    std::vector<std::string> asked;
    // The registered functions hold a reference to the local `asked`, so they must be removed
    // before the test ends.
    RegisterJournalDeleter(4, [&](std::int32_t code) {
        asked.push_back("4:" + std::to_string(code));
        return true;
    });
    RegisterJournalDeleter(12, [&](std::int32_t code) {
        asked.push_back("12:" + std::to_string(code));
        return false;
    });
    EXPECT_TRUE(HasJournalDeleter(4));
    EXPECT_TRUE(Find(4, 1)->Delete());
    // What the registered function returns becomes the result of Delete: true for kind 4, false
    // for kind 12.
    EXPECT_FALSE(Find(12, 13)->Delete());
    EXPECT_EQ(asked, (std::vector<std::string>{"4:1", "12:13"}));
    // Registering an empty function removes the entry, as HasJournalDeleter shows below.
    RegisterJournalDeleter(4, {});
    RegisterJournalDeleter(12, {});
    EXPECT_FALSE(HasJournalDeleter(4));
}

// The closed-shift report as the report room gives it.
class TShiftReports final : public IStockWindows {
public:
    void ShowClosedRelaySellsReport(std::int32_t shift, std::int32_t interval, rtl::TDateTime start,
                                    rtl::TDateTime end) override
    {
        // Written as "shift/interval/start/end", with the two moments as plain numbers.
        asked.push_back(std::to_string(shift) + "/" + std::to_string(interval) + "/" +
                        std::to_string(start.Value()) + "/" + std::to_string(end.Value()));
    }
    std::vector<std::string> asked;
};

TEST_F(JournalTest, ARowIsViewedAndEditedThroughTheRegistryOfItsKind)
{
    Op(8, 4, SqlAt(5, 10), "С-8");
    Shift(1, 7, SqlAt(4, 20), SqlAt(6, 0));
    Interval(12, 1, SqlAt(5, 8), SqlAt(6, 0));
    Detail(12, 101, 20, 12, 2);
    std::vector<std::string> asked;
    for (int kind : {2, 5, 8}) {
        // The first function serves View and the second Edit. `kind` is copied because it changes
        // with every turn of the loop, while `asked` is shared by reference, hence the clearing at
        // the end.
        RegisterDocumentViewer(kind, {[&, kind](std::int32_t code) {
                                          asked.push_back("view " + std::to_string(kind) + ":" + std::to_string(code));
                                          return true;
                                      },
                                      [&, kind](std::int32_t code) {
                                          asked.push_back("edit " + std::to_string(kind) + ":" + std::to_string(code));
                                          return false;
                                      }});
    }
    TShiftReports reports;
    IStockWindows* previous = SetStockWindows(&reports);
    Load(KindSetOf({2, 8}), At(5, 0), At(6, 0));
    Find(2, 8)->View();
    // Here the editor's false comes back unchanged; the provider return below answers true
    // although its editor also says false.
    EXPECT_FALSE(Find(2, 8)->Edit());
    // Built without a stored document: the code alone is enough to find the editor.
    auto providerReturn = NewJournalDoc(5, &jdocs);
    providerReturn->code = 31;
    EXPECT_TRUE(providerReturn->Edit());  // the journal reloads whatever the editor says
    Find(8, 1)->View();  // the whole shift: its kind's viewer
    // From here a closed shift's row stands for one interval and carries the interval's code, 12
    // instead of 1.
    jdocs.aggregate = false;
    Load(KindSetOf({8}), At(5, 0), At(6, 0));
    Find(8, 12)->View();  // one interval: the report itself
    EXPECT_EQ(asked, (std::vector<std::string>{"view 2:8", "edit 2:8", "edit 5:31", "view 8:1"}));
    // Shift 1 and interval 12 identify the report; both moments arrive as zero although the
    // interval has real bounds.
    EXPECT_EQ(reports.asked, (std::vector<std::string>{"1/12/0.000000/0.000000"}));
    // `reports` is a local object, so the previous service must be back before it goes out of
    // scope.
    SetStockWindows(previous);
    ClearDocumentViewers();
}

TEST_F(JournalTest, KindsWithoutAnEditOfTheirOwnRefuseIt)
{
    TJournalBoxes boxes;
    for (int kind : {3, 6, 7, 8, 9}) {
        auto doc = NewJournalDoc(kind, &jdocs);
        EXPECT_THROW(doc->Edit(), rtl::EAbort) << kind;
    }
    for (int kind : {8, 9}) {
        auto doc = NewJournalDoc(kind, &jdocs);
        EXPECT_THROW(doc->Delete(), rtl::EAbort) << kind;
    }
    // Five refused edits and two refused deletions, one box each: 5 + 2 = 7.
    EXPECT_EQ(boxes.shown.size(), 7u);
    EXPECT_EQ(boxes.shown[0], "Ошибка: Не реализовано.");
}

}  // namespace
}  // namespace warehouse::testing
