// A document killed between its store and its posting, on a current trade
// database: a real process saving a write-off through its editor dies by
// SIGKILL at the moment its posting starts, leaving the write-off stored
// unposted and its note; the next start's check finds it and puts it to
// the user, who posts it, deletes it, or leaves it for the next start. A
// transfer to another object created as its editor creates it is killed
// the same way and found the same way. The notes of documents that were
// posted or never stored come to nothing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/events/event_enumeration.h"
#include "data/events/event_record.h"
#include "data/events/external_event_log.h"
#include "data/events/record_type_codes.h"
#include "data/tradedocs/storage/pending_postings.h"
#include "platform/rtl/stream.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/pending_postings_check.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/inter_object.h"
#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ware_op_editor.h"

extern char** environ;

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

const rtl::TDateTime kPendingNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);

// The posting process dies here, between the store and the stock change.
class TKillAtPosting final : public data::IWareOpRoute {
public:
    data::TWareOpResult PerformWareOp(const data::TWareOp&) override
    {
        ::raise(SIGKILL);
        return {};
    }
};

// The warehouse's event file whose writer dies as it takes the record
// numbered killAt (1: the first) of the process; killAt 0 with a run's end:
// before the run's records go into the file, or just after they went.
class TKillingEventLog final : public data::TExternalEventLog {
public:
    enum class TRunEnd { Live, BeforeItGoesIn, AfterItWentIn };
    TKillingEventLog(std::string file, int killAt, TRunEnd runEnd = TRunEnd::Live)
        : TExternalEventLog(0, std::move(file), true), killAt_(killAt), runEnd_(runEnd)
    {
    }
    void StoreDataRec(const void* record, std::size_t size) override
    {
        if (++taken_ == killAt_) ::raise(SIGKILL);
        TExternalEventLog::StoreDataRec(record, size);
    }
    void BeginRecordRun() override
    {
        ++depth_;
        TExternalEventLog::BeginRecordRun();
    }
    void EndRecordRun() override
    {
        const bool outermost = --depth_ == 0;
        if (outermost && runEnd_ == TRunEnd::BeforeItGoesIn) ::raise(SIGKILL);
        TExternalEventLog::EndRecordRun();
        if (outermost && runEnd_ == TRunEnd::AfterItWentIn) ::raise(SIGKILL);
    }

private:
    int killAt_;
    TRunEnd runEnd_;
    int taken_ = 0;
    int depth_ = 0;
};

std::string EventFileOf(const std::string& notes) { return notes + "/../events.str"; }

TWareOpEnv PendingWriteOffEnv()
{
    TWareOpEnv env;
    env.now = [] { return kPendingNow; };
    return env;
}

// The child's side: the station's store as start-up sets it, over the
// parent's database, and a write-off of three of ware 101 saved through
// its editor, or (NR_PENDING_CHILD_KIND "transfer") a transfer of four of
// ware 101 to object 4 created as the transfer editor creates it. It runs
// only as the process the tests below start.
TEST(PendingPostingsChild, SavesAWriteOffAndDiesAtItsPosting)
{
    const char* path = std::getenv("NR_PENDING_CHILD_DB");
    const char* notes = std::getenv("NR_PENDING_CHILD_NOTES");
    if (!path || !notes) GTEST_SKIP() << "runs only as the posting process of the kill test";
    data::testing::EnsureFirebirdRoot();
    auto db = std::make_unique<data::TibcDatabase>();
    db->ConnectParams().SetPath(path);
    db->ConnectParams().SetCharacterSet("WIN1251");
    db->Open();
    const std::string failOn;
    data::TShopServices services;
    services.dontControlWareRemainders = [] { return false; };
    services.enableNegativeWareRemainders = [] { return false; };
    data::TShopStorage storage(
        nullptr, [&] { return std::make_unique<data::testing::TFaultyTradeAdapter>(*db, failOn); }, services);
    std::string error;
    ASSERT_TRUE(storage.Init(false, error)) << error;
    data::ResetParaDocs();
    data::SetShopStorage(&storage);
    data::SetMainStore(false);
    data::SetTradeObjectID(7);
    data::SetNumPrefix("A");
    data::SetNumSeparator("-");
    data::TPendingPostingsFolder journal(notes);
    data::SetPendingPostings(&journal);
    TKillAtPosting killer;
    TFakeSlices slices;
    TFakePrompts prompts;
    const char* kind = std::getenv("NR_PENDING_CHILD_KIND");
    // Killed as the posted document's office records go out: at the first
    // record of the write-off, at the end record of a revaluation of one
    // line (after its begin and its line).
    // A transfer killed after its posting, as its office records go out:
    // before its receiver's waybill is written.
    if (kind && std::string(kind) == "transfer-waybill") {
        TKillingEventLog log(EventFileOf(notes), 1);
        data::SetEventLog(&log);
        TTransferInput in;
        in.number = "П-2";
        in.receiver = 4;
        in.now = kPendingNow;
        in.lines = {{101, 4, 30, 50}};
        TExchangeSettings folders;
        folders.ioLongPath = std::string(notes) + "/../exchange";
        CreateTransfer(in, folders, 7, {});
        ADD_FAILURE() << "the transfer's office records were written";
        return;
    }
    const std::string what = kind ? kind : "";
    if (what == "writeoff-office" || what == "revaluation-office" || what == "writeoff-run-sealed" ||
        what == "writeoff-run-written" || what == "revaluation-run-written") {
        const bool revaluation = what.rfind("revaluation", 0) == 0;
        using TRunEnd = TKillingEventLog::TRunEnd;
        const TRunEnd runEnd = what.find("-run-written") != std::string::npos ? TRunEnd::AfterItWentIn
                               : what == "writeoff-run-sealed"                 ? TRunEnd::BeforeItGoesIn
                                                                               : TRunEnd::Live;
        TKillingEventLog log(EventFileOf(notes), runEnd != TRunEnd::Live ? 0 : revaluation ? 3 : 1, runEnd);
        data::SetEventLog(&log);
        if (revaluation) {
            TRevalEnv env;
            env.now = [] { return kPendingNow; };
            env.notAutoChangePrice = [](std::int32_t) { return false; };
            env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
            TRevaluationEditor e(prompts, env);
            e.NewDocument();
            ASSERT_TRUE(e.AppendWareByUser(102));
            e.SetNewPrice(0, 25.0);
            e.OkButtonClick();
        } else {
            TWareOpEditor e(TWareOpKind::WriteOff, prompts, PendingWriteOffEnv());
            e.NewDocument();
            ASSERT_TRUE(e.InsertPicked(101));
            ASSERT_TRUE(e.SetQuantity(3));
            e.SaveDoc();
        }
        ADD_FAILURE() << "the office records were written: " << ::testing::PrintToString(prompts.shown);
        return;
    }
    data::SetWareOpRoute(&killer);
    if (kind && std::string(kind) == "transfer") {
        TTransferInput in;
        in.number = "П-1";
        in.receiver = 4;
        in.now = kPendingNow;
        in.lines = {{101, 4, 30, 50}};
        TExchangeSettings folders;
        folders.ioLongPath = std::string(notes) + "/../exchange";
        CreateTransfer(in, folders, 7, {});
        ADD_FAILURE() << "the transfer's posting returned";
        return;
    }
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, PendingWriteOffEnv());
    e.NewDocument();
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(3));
    e.SaveDoc();
    ADD_FAILURE() << "the posting returned: " << ::testing::PrintToString(prompts.shown);
}

class PendingPostings : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        KindsTest::SetUp();
        notesDir = folder_ + "/pending";
        journal = std::make_unique<data::TPendingPostingsFolder>(notesDir);
    }
    void TearDown() override
    {
        data::SetEventLog(nullptr);
        data::SetPendingPostings(nullptr);
        journal.reset();
        KindsTest::TearDown();
    }
    // Starts this test program as the posting process; the signal that
    // ended it (0: it ended by itself).
    int KilledWriteOff() { return KilledChild("writeoff"); }
    int KilledTransfer() { return KilledChild("transfer"); }
    int KilledChild(const std::string& kind)
    {
        const std::string self = "/proc/self/exe";
        std::string filter = "--gtest_filter=PendingPostingsChild.SavesAWriteOffAndDiesAtItsPosting";
        char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back("NR_FB_CHILD=1");
        env.push_back("NR_PENDING_CHILD_DB=" + path_);
        env.push_back("NR_PENDING_CHILD_NOTES=" + notesDir);
        env.push_back("NR_PENDING_CHILD_KIND=" + kind);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Detached while the child runs: its engine and ours share one lock
        // table, and the locks a killed engine holds stay in it until an
        // engine waiting on them finds its process gone (a probe after the
        // deadlock time-out, by process id, which a busy machine may have
        // given to another process meanwhile). With nobody attached when it
        // dies, the next attach starts on a table without them.
        db->Close();
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data());
        int status = 0;
        const bool ended = spawned == 0 && waitpid(pid, &status, 0) == pid;
        db->Open();
        if (!ended) return -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    std::vector<double> ReportColumns(int ware)
    {
        return {Num("select Income from Wares where Code = ?", {ware}),
                Num("select Discard from Wares where Code = ?", {ware}),
                Num("select InitialRemainder from Wares where Code = ?", {ware})};
    }
    int WriteOffs(bool posted)
    {
        return Int("select count(*) from wareOps where opType = 4 and isComplete = ?", {posted ? 1 : 0});
    }
    // The check as the start-up runs it, answering each question so.
    std::size_t Check(TUnpostedAnswer answer)
    {
        TUnpostedCheckHooks hooks;
        hooks.ask = [this, answer](const std::string& question) {
            questions.push_back(question);
            return answer;
        };
        hooks.error = [this](const std::string& text) { errors.push_back(text); };
        hooks.log = [this](const std::string& line) { logged.push_back(line); };
        hooks.shiftStart = [] { return rtl::TDateTime(kPendingNow.Value() - 1); };
        hooks.posted = posted;
        return CheckUnpostedDocuments(*journal, hooks);
    }

    std::string notesDir;
    std::unique_ptr<data::TPendingPostingsFolder> journal;
    std::vector<std::string> questions, errors, logged;
    std::function<void(const TUnpostedDocument&)> posted;
};

TEST_F(PendingPostings, AWriteOffKilledBetweenStoringAndPostingIsFoundAndPostedAtTheNextStart)
{
    ASSERT_EQ(KilledWriteOff(), SIGKILL) << "the posting process was killed";
    // What the kill left: stored, unposted, stock untouched, and its note.
    ASSERT_EQ(WriteOffs(false), 1);
    EXPECT_EQ(WriteOffs(true), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    ASSERT_EQ(journal->List().size(), 1u);
    EXPECT_EQ(journal->List()[0].kind, "TWriteOffParaDoc");

    // Asked at the next start and left for later: still there, asked again.
    EXPECT_EQ(Check(TUnpostedAnswer::Later), 1u);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Документ «Списание товаров» № A-", 0), 0u) << questions[0];
    EXPECT_NE(questions[0].find("был сохранён, но не проведён"), std::string::npos);
    EXPECT_NE(questions[0].find("«Провести»"), std::string::npos);
    EXPECT_EQ(WriteOffs(false), 1);
    EXPECT_EQ(journal->List().size(), 1u);

    // Posted: the stock moves now, the report quantities with it.
    const std::vector<double> reportsBefore = ReportColumns(101);
    EXPECT_EQ(Check(TUnpostedAnswer::Post), 1u);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_EQ(WriteOffs(true), 1);
    EXPECT_EQ(WriteOffs(false), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 7);
    const std::vector<double> recovered = ReportColumns(101);
    EXPECT_NE(recovered, reportsBefore) << "the report quantities follow the posting";
    EXPECT_TRUE(journal->List().empty());
    EXPECT_EQ(Check(TUnpostedAnswer::Post), 0u) << "nothing left to ask";

    // Just as the editor itself would have posted it: the same write-off
    // saved whole changes the report quantities by as much again.
    data::SetPendingPostings(journal.get());
    TFakeSlices slices;
    TFakePrompts prompts;
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, PendingWriteOffEnv());
    e.NewDocument();
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(3));
    ASSERT_TRUE(e.SaveDoc()) << ::testing::PrintToString(prompts.shown);
    const std::vector<double> whole = ReportColumns(101);
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_DOUBLE_EQ(whole[i] - recovered[i], recovered[i] - reportsBefore[i]) << "column " << i;
    EXPECT_DOUBLE_EQ(Stock(101), 4);
}

TEST_F(PendingPostings, AKilledWriteOffDeletedAtTheNextStartFreesItsNumber)
{
    ASSERT_EQ(KilledWriteOff(), SIGKILL);
    ASSERT_EQ(WriteOffs(false), 1);
    const std::string number = data::TextOf(Value("select docNo from wareOps where opType = 4"));
    EXPECT_EQ(Check(TUnpostedAnswer::Delete), 1u);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_EQ(Int("select count(*) from wareOps where opType = 4"), 0);
    EXPECT_EQ(Int("select count(*) from waresInOps"), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    EXPECT_TRUE(journal->List().empty());
    EXPECT_FALSE(data::IsDocNoTaken(number, data::kSeqOps));
}

TEST_F(PendingPostings, ATransferKilledBetweenStoringAndPostingIsFoundAndPostedOrDeletedAtTheNextStart)
{
    const auto transfers = [this](bool posted) {
        return Int("select count(*) from wareMovings where isComplete = ?", {posted ? 1 : 0});
    };
    ASSERT_EQ(KilledTransfer(), SIGKILL) << "the posting process was killed";
    ASSERT_EQ(transfers(false), 1);
    EXPECT_EQ(transfers(true), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10) << "the stock is untouched";
    // The posting's note, and the note of the waybill owed from the posting on.
    ASSERT_EQ(journal->List().size(), 2u);
    EXPECT_EQ(journal->List()[0].kind, "TMoveParaDoc");
    EXPECT_EQ(journal->List()[0].docID, data::TextOf(Value("select docID from wareMovings")));
    EXPECT_EQ(journal->List()[1].kind, kTransferWaybillNote);
    EXPECT_EQ(journal->List()[1].docID, journal->List()[0].docID);

    EXPECT_EQ(Check(TUnpostedAnswer::Later), 1u);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Документ «Перемещение на другой объект» № П-1 от 20.12.2026 09:30:00", 0), 0u)
        << questions[0];
    EXPECT_EQ(transfers(false), 1);

    // Posted as the program's start posts it: the waybill the kill kept
    // from being written goes to the receiver's folder after the posting.
    const std::string exchange = folder_ + "/exchange";
    posted = [&](const TUnpostedDocument& doc) {
        if (doc.kind != "TMoveParaDoc") return;
        TExchangeSettings folders;
        folders.ioLongPath = exchange;
        WriteStoredTransferFile(doc.code, [&](std::int32_t) { return folders; }, 7, {});
    };
    const std::string waybill =
        exchange + "/" + data::TextOf(Value("select docID from wareMovings")) + ".4";
    EXPECT_FALSE(os::FileExists(waybill)) << "the kill came before the file";
    const std::vector<double> reportsBefore = ReportColumns(101);
    EXPECT_EQ(Check(TUnpostedAnswer::Post), 1u);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_TRUE(os::FileExists(waybill)) << "written after the posting";
    EXPECT_EQ(transfers(true), 1);
    EXPECT_EQ(transfers(false), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 6) << "the four went out at the posting";
    EXPECT_NE(ReportColumns(101), reportsBefore) << "the report quantities follow the posting";
    EXPECT_TRUE(journal->List().empty());

    // A second one killed and deleted: its lines go, its number is free.
    questions.clear();
    ASSERT_EQ(KilledTransfer(), SIGKILL);
    ASSERT_EQ(transfers(false), 1);
    EXPECT_EQ(Check(TUnpostedAnswer::Delete), 1u);
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    EXPECT_EQ(transfers(false), 0);
    EXPECT_EQ(transfers(true), 1);
    EXPECT_EQ(Int("select count(*) from waresInMovings"), 1) << "only the posted transfer's line is left";
    EXPECT_DOUBLE_EQ(Stock(101), 6);
    EXPECT_TRUE(journal->List().empty());
}

TEST_F(PendingPostings, SavesThatEndEitherWayLeaveNoNoteAndStaleNotesComeToNothing)
{
    data::SetPendingPostings(journal.get());
    TFakeSlices slices;
    TFakePrompts prompts;
    // Stored and posted.
    {
        TWareOpEditor e(TWareOpKind::WriteOff, prompts, PendingWriteOffEnv());
        e.NewDocument();
        ASSERT_TRUE(e.InsertPicked(101));
        ASSERT_TRUE(e.SetQuantity(2));
        ASSERT_TRUE(e.SaveDoc()) << ::testing::PrintToString(prompts.shown);
        EXPECT_TRUE(journal->List().empty()) << "posted: forgotten";
    }
    // The posting refused (more than there is): deleted again, forgotten.
    {
        TWareOpEditor e(TWareOpKind::WriteOff, prompts, PendingWriteOffEnv());
        e.NewDocument();
        ASSERT_TRUE(e.InsertPicked(101));
        e.Lines()[0].currentQuantity = 30;
        ASSERT_TRUE(e.SetQuantity(25));
        EXPECT_FALSE(e.SaveDoc());
        EXPECT_TRUE(journal->List().empty()) << "deleted: forgotten";
    }
    // A revaluation stored and posted.
    {
        TRevalEnv env;
        env.now = [] { return kPendingNow; };
        env.notAutoChangePrice = [](std::int32_t) { return false; };
        env.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
        TRevaluationEditor e(prompts, env);
        e.NewDocument();
        ASSERT_TRUE(e.AppendWareByUser(102));
        e.SetNewPrice(0, 25.0);
        ASSERT_TRUE(e.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
        EXPECT_TRUE(journal->List().empty());
    }
    // Notes whose documents are posted, never stored, or of no known kind.
    journal->Note("TWriteOffParaDoc", data::TextOf(Value("select first 1 docID from wareOps where opType = 4")));
    journal->Note("TWriteOffParaDoc", "00000000DEADBEEF");
    journal->Note("TNoSuchParaDoc", "0000000000000001");
    journal->Note("../escape", "0000000000000002");
    EXPECT_EQ(journal->List().size(), 3u) << "a name that is no plain name makes no note";
    EXPECT_EQ(Check(TUnpostedAnswer::Post), 0u);
    EXPECT_TRUE(questions.empty()) << "nothing to ask";
    EXPECT_TRUE(journal->List().empty()) << "the stale notes are gone";
}

// The record types of the warehouse's event file, in order.
std::vector<int> EventTypes(const std::string& file)
{
    std::vector<int> types;
    if (!os::FileExists(file)) return types;
    os::TFileStream f(file, os::fmOpenRead | os::fmShareDenyNone);
    std::string bytes(static_cast<std::size_t>(f.Size()), '\0');
    if (!bytes.empty()) f.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    rtl::TMemoryStream stream(bytes);
    data::TSimpleEventStreamEnumeration walk(&stream, false, stream.Size());
    while (std::unique_ptr<data::TDataRec> rec = walk.Next()) types.push_back(rec->RecType());
    return types;
}

// A posting killed after its stock change and before its office records
// were all out: the document is posted, its note kept, and nothing of its
// records is in the file (a revaluation killed at its end record leaves no
// begin and line without it). The next start writes them whole, once, and
// asks nothing.
TEST_F(PendingPostings, APostingKilledAsItsOfficeRecordsGoOutGetsThemWholeAtTheNextStart)
{
    using data::RecordType;
    using data::TypeCode;
    struct Case {
        const char* kind;
        std::function<bool()> posted;
        std::vector<int> records;
        const char* logged;
    };
    const Case cases[] = {
        {"writeoff-office", [this] { return WriteOffs(true) == 1 && Stock(101) == 7; },
         {TypeCode(RecordType::BeginWareInOut), TypeCode(RecordType::WareInOut), TypeCode(RecordType::EndWareInOut)},
         "Записи для офиса проведённого документа «Списание товаров» № A-"},
        {"revaluation-office",
         [this] { return Int("select count(*) from wareOps where opType = 2 and isComplete = 1") == 1; },
         {TypeCode(RecordType::BeginWarePriceChange), TypeCode(RecordType::WarePriceChange),
          TypeCode(RecordType::EndWarePriceChange)},
         "Записи для офиса проведённого документа «Переоценка» № "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string events = EventFileOf(notesDir);
        os::DeleteFile(events);
        logged.clear();
        ASSERT_EQ(KilledChild(c.kind), SIGKILL) << "the posting process was killed";
        EXPECT_TRUE(c.posted()) << "the posting itself went through";
        ASSERT_EQ(journal->List().size(), 1u) << "the note outlives the posting";
        EXPECT_TRUE(EventTypes(events).empty()) << "no part of the document reached the office's file";

        data::TExternalEventLog log(0, events, true);
        data::SetEventLog(&log);
        EXPECT_EQ(Check(TUnpostedAnswer::Later), 0u);
        EXPECT_TRUE(questions.empty()) << "a posted document is not put to the user";
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        EXPECT_EQ(EventTypes(events), c.records);
        EXPECT_TRUE(journal->List().empty());
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back().rfind(c.logged, 0), 0u) << logged.back();
        // The next start has nothing more to write.
        EXPECT_EQ(Check(TUnpostedAnswer::Later), 0u);
        EXPECT_EQ(EventTypes(events), c.records);
        data::SetEventLog(nullptr);
    }
}

// A posting killed after its office records went into the event file, and
// before its note was removed: the note holds the records, so the next
// start sees them there (in the file, or in what the office's packager took
// from it meanwhile) and writes them no second time; before, every such
// kill sent the office the document twice. Killed with the records sealed
// in the note but not yet in the file, they are written once.
TEST_F(PendingPostings, APostingKilledAfterItsOfficeRecordsWentOutIsNotWrittenAgain)
{
    using data::RecordType;
    using data::TypeCode;
    const std::vector<int> writeOff{TypeCode(RecordType::BeginWareInOut), TypeCode(RecordType::WareInOut),
                                    TypeCode(RecordType::EndWareInOut)};
    const std::vector<int> revaluation{TypeCode(RecordType::BeginWarePriceChange),
                                       TypeCode(RecordType::WarePriceChange),
                                       TypeCode(RecordType::EndWarePriceChange)};
    struct Case {
        const char* name;
        const char* kind;
        bool takenMeanwhile;    // the office's packager took the file before the next start
        std::vector<int> left;  // in the file after the kill
        std::vector<int> after; // in the file after the next start
        const char* logged;
    };
    const Case cases[] = {
        {"a write-off killed just after its records went in", "writeoff-run-written", false, writeOff, writeOff,
         "уже были записаны"},
        {"the same, the file taken by the office's packager meanwhile", "writeoff-run-written", true, writeOff, {},
         "уже были записаны"},
        {"a revaluation, its records a run inside its posting's", "revaluation-run-written", false, revaluation,
         revaluation, "уже были записаны"},
        {"a write-off killed with its records sealed in its note, not yet in the file", "writeoff-run-sealed", false,
         {}, writeOff, "записаны при запуске"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string events = EventFileOf(notesDir);
        os::DeleteFile(events);
        os::DeleteFile(data::TakenEventsName(events));
        logged.clear();
        ASSERT_EQ(KilledChild(c.kind), SIGKILL) << "the posting process was killed";
        ASSERT_EQ(journal->List().size(), 1u) << "the note outlives the posting";
        EXPECT_EQ(EventTypes(events), c.left);
        std::string packed;
        if (c.takenMeanwhile) {
            ASSERT_TRUE(data::TakeWarehouseEvents(events, [&packed](const std::string& r) { packed = r; }));
            EXPECT_TRUE(EventTypes(events).empty());
        }

        data::TExternalEventLog log(0, events, true);
        data::SetEventLog(&log);
        EXPECT_EQ(Check(TUnpostedAnswer::Later), 0u);
        EXPECT_TRUE(questions.empty());
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        EXPECT_EQ(EventTypes(events), c.after) << "the document's records are in the office's file once";
        EXPECT_TRUE(journal->List().empty());
        ASSERT_FALSE(logged.empty());
        EXPECT_NE(logged.back().find(c.logged), std::string::npos) << logged.back();
        EXPECT_EQ(Check(TUnpostedAnswer::Later), 0u);
        EXPECT_EQ(EventTypes(events), c.after);
        data::SetEventLog(nullptr);
    }
}

// A transfer killed after its posting owes its receiver the waybill: the
// next start says so without a question and writes it (as the program's
// start does after a posting), once.
TEST_F(PendingPostings, ATransferKilledAfterItsPostingGetsItsWaybillAtTheNextStart)
{
    ASSERT_EQ(KilledChild("transfer-waybill"), SIGKILL) << "the posting process was killed";
    EXPECT_EQ(Int("select count(*) from wareMovings where isComplete = 1"), 1) << "posted";
    EXPECT_DOUBLE_EQ(Stock(101), 6);
    const std::string docID = data::TextOf(Value("select docID from wareMovings"));
    const std::string exchange = notesDir + "/../exchange";
    const std::string waybill = exchange + "/" + docID + ".4";
    EXPECT_FALSE(os::FileExists(waybill)) << "no waybill yet";
    ASSERT_EQ(journal->List().size(), 2u) << "the posting's note and the waybill's";

    std::vector<std::string> written;
    posted = [&](const TUnpostedDocument& doc) {
        TExchangeSettings folders;
        folders.ioLongPath = exchange;
        written.push_back(WriteStoredTransferFile(
            doc.code, [&folders](std::int32_t) { return folders; }, 7, {}));
    };
    Check(TUnpostedAnswer::Later);
    EXPECT_TRUE(questions.empty()) << "a posted transfer is not put to the user";
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(os::FileExists(waybill));
    const std::string said = ::testing::PrintToString(logged);
    EXPECT_NE(said.find("«Перемещение на другой объект» № П-2"), std::string::npos) << said;
    EXPECT_NE(said.find("был проведён, но накладная для получателя не была записана"), std::string::npos) << said;
    EXPECT_TRUE(journal->List().empty());
    EXPECT_EQ(Check(TUnpostedAnswer::Later), 0u);
    EXPECT_EQ(written.size(), 1u) << "written once";
}

}  // namespace
}  // namespace warehouse::editors
