// The write-off and surplus posting editors on a current trade database:
// the document time and both save paths, the norms, the history check
// before a ware changes in a stored document, the ways a ware gets in,
// the checks in their order, and the edited posting's single transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"
#include "warehouse/editors/revaluation_editor.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/editors/tests/editor_fakes.h"
#include "warehouse/editors/ware_op_editor.h"
#include "warehouse/shell/drafts.h"

namespace warehouse::editors {
namespace {

using testing::TFakePrompts;
using testing::TFakeSlices;

// Every time in these tests is an offset from this fixed moment, so none depends on the machine's
// clock. The first write-off test also writes it into its SQL as the literal 09:30:10, which has
// to move along if this value is changed.
const rtl::TDateTime kOpNow = rtl::EncodeDateTime(2026, 12, 20, 9, 30, 0, 0);
// A TDateTime counts in days, so one second is 1/86400 of a day. The tolerance kOpSecond / 10 used
// below therefore means a tenth of a second.
constexpr double kOpSecond = 1.0 / 86400;

// Counts from kOpNow and not from the fixture's clock, so offsets do not add up when the clock is
// moved twice: Plus(1.0 / 24) is 10:30 and Plus(2.0 / 24) is 11:30 whatever the clock shows.
rtl::TDateTime Plus(double days) { return rtl::TDateTime(kOpNow.Value() + days); }

class WareOpEditors : public warehouse::testing::KindsTest {
protected:
    // Builds a new environment on each call, so a test may change its own copy without touching
    // other editors. The callbacks capture the fixture and read its fields when called: moving
    // clock or sold101 later still reaches an editor that is already open. An editor must not
    // outlive the fixture.
    TWareOpEnv Env()
    {
        TWareOpEnv env;
        env.now = [this] { return clock; };
        env.historyDatabase = db.get();
        env.log = [this](const std::string& tag, const std::string& line) { logLines.push_back(tag + ": " + line); };
        // Notes the period it was asked for, so a test can check what the editor passes on. Ware
        // 101 has sales; any other ware has sold 0.
        env.soldQuantity = [this](std::int32_t ware, rtl::TDateTime start, rtl::TDateTime end) {
            periods.emplace_back(start, end);
            return ware == 101 ? sold101 : 0.0;
        };
        // Only counts the offer and reposts nothing, so a stock figure checked after OkAction is
        // what the save itself left.
        env.reorganizeOnConfirm = [this] { ++reorganizeOffers; };
        return env;
    }
    // A stored document of the kind: ware and quantity, at the time given
    // (the clock when 0); its code.
    int Stored(TWareOpKind kind, int ware, double quantity, rtl::TDateTime at = rtl::TDateTime(0.0))
    {
        // The editor lives only for this call; what remains is the document in the database. The
        // checks here do not stop the helper, so after a failed save it still returns a code, a
        // negative one for a document that was not stored. That is why some callers assert that
        // the code is at least 0.
        TWareOpEditor e(kind, prompts, Env());
        e.NewDocument();
        // Passing the present clock as the time gives the same value NewDocument has just set, so
        // it counts as untouched and the document takes the path that moves stock. A time a second
        // or more away takes the back-dating path.
        if (at.Value() != 0) e.createdAt = at;
        EXPECT_TRUE(e.InsertPicked(ware));
        EXPECT_TRUE(e.SetQuantity(quantity));
        EXPECT_TRUE(e.SaveDoc()) << ::testing::PrintToString(prompts.shown);
        return e.DocCode();
    }
    // In wareOps a write-off has opType 4 and a surplus posting 3. The journal numbers the same
    // documents differently, 2 and 1, so the two sets of numbers must not be mixed.
    int OpCount(int opType) { return Int("select count(*) from wareOps where opType = ?", {opType}); }
    // Sums over the rows of the ware, so it cannot tell one row of 3.5 from rows of 2 and 1.5. A
    // test that cares about the merging counts the rows as well.
    double LineQty(int code, int ware)
    {
        return Num("select sum(newAmount) from waresInOps where wareOpCode = ? and wareCode = ?", {code, ware});
    }
    // The three figures are compared as one vector, exactly and without a tolerance: equal means
    // that a failed edit changed none of them, unequal that at least one of them moved.
    std::vector<double> ReportColumns(int ware)
    {
        return {Num("select Income from Wares where Code = ?", {ware}),
                Num("select Discard from Wares where Code = ?", {ware}),
                Num("select InitialRemainder from Wares where Code = ?", {ware})};
    }

    // What the editors take for the present time. Tests move it forward to play an operator at
    // work or a document made later in the day.
    rtl::TDateTime clock = kOpNow;
    double sold101 = 8;
    // Grows through the whole test and is not reset between editors, so an expected 1 means one
    // offer in the entire test.
    int reorganizeOffers = 0;
    std::vector<std::pair<rtl::TDateTime, rtl::TDateTime>> periods;
    // Shared by all editors of a test. A confirmation with no answer planted in answers is taken
    // as yes, which the plain saves rely on. Messages pile up in shown, so a test clears it before
    // it looks at the last one or expects none.
    TFakePrompts prompts;
    // Collects the marks for reposting as pairs whose second member is the time to repost from. An
    // empty list means that the save left nothing to repost.
    TFakeSlices slices;
    std::vector<std::string> logLines;
};

// ---- the write-off ----

TEST_F(WareOpEditors, WriteOffWithUntouchedTimeIsSavedNowAndPosted)
{
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    EXPECT_EQ(e.Title(), "Списание товара [создание]");
    e.reason = "  бой  ";
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(3));
    // createdAt still holds 09:30:00, the time the document was opened with, so the time counts as
    // untouched and the save takes the clock instead: the stored time must be 09:30:10.
    clock = Plus(10 * kOpSecond);  // the operator took ten seconds
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(prompts.Shown("confirm: Сохранить документ?"));
    // The ware starts with 10 in stock, and 10 - 3 leaves 7 at once, without reposting.
    EXPECT_DOUBLE_EQ(Stock(101), 7);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {e.DocCode()}), 1);
    EXPECT_EQ(rtl::VarToStr(Value("select reason from wareOps where code = ?", {e.DocCode()})), "бой");
    // The database gives the difference of two timestamps in days, so the tolerance is in days
    // too. Without the ten seconds the difference would be a hundred times the tolerance.
    EXPECT_NEAR(Num("select dateTime - cast('2026-12-20 09:30:10' as timestamp) from wareOps where code = ?",
                    {e.DocCode()}),
                0, kOpSecond / 10);
    EXPECT_TRUE(slices.marks.empty());
    EXPECT_EQ(reorganizeOffers, 0);
}

// Moving the time sends the save down its other path. The document is marked complete, but stock
// stays at 10; in its place comes one reposting mark at 08:30 and one offer to repost.
TEST_F(WareOpEditors, BackDatedWriteOffIsStoredPostedWithoutMovingStockAndOffersReposting)
{
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    const rtl::TDateTime past = Plus(-(1.0 / 24));
    e.createdAt = past;
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(4));
    // Only growth is checked afterwards, so the test does not depend on how many records a
    // creation writes.
    const auto eventsBefore = RecordTypes().size();
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    EXPECT_DOUBLE_EQ(Stock(101), 10);  // the re-posting moves it
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {e.DocCode()}), 1);
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_TRUE(slices.marks[0].first);
    EXPECT_NEAR(slices.marks[0].second.Value(), past.Value(), kOpSecond / 10);
    EXPECT_EQ(reorganizeOffers, 1);
    // The office hears of the creation all the same.
    EXPECT_GT(RecordTypes().size(), eventsBefore);
}

TEST_F(WareOpEditors, DocumentTimeCountsAsChangedFromOneWholeSecond)
{
    struct TCase {
        double offsetSeconds;
        bool changed;
    };
    // The case of -1 shows that the size of the shift counts and not its direction, and 0.4 that a
    // part of a second does not count.
    for (const TCase c : {TCase{0, false}, TCase{0.4, false}, TCase{1, true}, TCase{-1, true}, TCase{3600, true}}) {
        TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
        e.NewDocument();
        e.createdAt = Plus(c.offsetSeconds * kOpSecond);
        // The clock moves away from every time used in the cases, so the two possible results of
        // GetDT differ: for an offset of 1 it must give 09:30:01, for 0.4 it must give 09:30:05.
        clock = Plus(5 * kOpSecond);
        bool changed = false;
        const rtl::TDateTime dt = e.GetDT(changed);
        EXPECT_EQ(changed, c.changed) << c.offsetSeconds;
        EXPECT_NEAR(dt.Value(), (c.changed ? e.createdAt : clock).Value(), 1e-9) << c.offsetSeconds;
        // The next editor must open at 09:30:00 again. Were the clock left at 09:30:05, the offset
        // of 0.4 would lie 4.6 seconds from the opening time and count as changed.
        clock = kOpNow;
    }
}

TEST_F(WareOpEditors, TwoRowsOfOneWareInANewWriteOffAreOneSummedLine)
{
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(2));
    // The second row is put straight into the lines, because InsertPicked goes to a ware already
    // listed instead of adding it again. The save must join the rows: 2 + 1.5 = 3.5 in one line,
    // which leaves 10 - 3.5 = 6.5 in stock.
    e.Lines().push_back(e.Lines().back());
    e.Lines().back().quantity = 1.5;
    ASSERT_TRUE(e.SaveDoc()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = ?", {e.DocCode()}), 1);
    EXPECT_DOUBLE_EQ(LineQty(e.DocCode(), 101), 3.5);
    EXPECT_DOUBLE_EQ(Stock(101), 6.5);
}

TEST_F(WareOpEditors, AFailedPostingOfANewWriteOffStoresNothing)
{
    // The storage's stock control refuses taking more than there is: the
    // line saw 30 when it came in, which others have taken since, so the
    // editor's own check lets it through.
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    ASSERT_TRUE(e.InsertPicked(101));
    // The editor compares the quantity with this figure: 25 is less than 30, so its own check
    // passes, and the refusal comes from the storage, which holds only 10.
    e.Lines()[0].currentQuantity = 30;
    ASSERT_TRUE(e.SetQuantity(25));
    EXPECT_FALSE(e.SaveDoc());
    // The heading ends in a line break and the storage's own text follows it. That text is not
    // checked here, so its wording may change freely.
    EXPECT_TRUE(prompts.Shown("error: Ошибка при сохранении списания:\r\n"));
    ASSERT_FALSE(logLines.empty());
    // A result of 0 from rfind with position 0 means that the line starts with this text. The
    // cause of the failure comes after it.
    EXPECT_EQ(logLines.back().rfind("APP: Исключение при сохранении списания: ", 0), 0u);
    EXPECT_EQ(OpCount(4), 0);
    EXPECT_DOUBLE_EQ(Stock(101), 10);
    // The code stays negative, so the editor still treats its document as a new one and does not
    // point at a row that was rolled back.
    EXPECT_LT(e.DocCode(), 0);
}

// An edited write-off differs from an edited posting: the lines are rewritten, but stock stays at
// 7 though the quantity goes from 3 to 5, and a reposting mark is left to bring it up to date.
TEST_F(WareOpEditors, EditedWriteOffIsRewrittenPostedAndMarksRepostingFromTheEarlierTime)
{
    const int code = Stored(TWareOpKind::WriteOff, 101, 3);
    ASSERT_GE(code, 0);
    ASSERT_DOUBLE_EQ(Stock(101), 7);
    const auto reportBefore = ReportColumns(101);
    slices.marks.clear();

    // At 11:30 the present time lies two hours after the document's own, so the check of the mark
    // can tell which of the two was used.
    clock = Plus(2.0 / 24);
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    EXPECT_EQ(e.Title(), "Списание товара [редактирование]");
    ASSERT_EQ(e.Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 3);
    // The figure is the stock as it is now, 7, with the document's own 3 already taken off;
    // loading does not add them back.
    EXPECT_DOUBLE_EQ(e.Lines()[0].currentQuantity, 7);
    e.SetCurrent(0);
    ASSERT_TRUE(e.SetQuantity(5));
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(e.DocCode(), code);
    EXPECT_EQ(OpCount(4), 1);
    EXPECT_DOUBLE_EQ(LineQty(code, 101), 5);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {code}), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 7);  // stock follows on re-posting
    ASSERT_EQ(slices.marks.size(), 1u);
    EXPECT_NEAR(slices.marks[0].second.Value(), kOpNow.Value(), kOpSecond);  // the earlier of the two
    EXPECT_EQ(reorganizeOffers, 1);
    EXPECT_NE(ReportColumns(101), reportBefore);
}

TEST_F(WareOpEditors, TheLaterOfTwoEditsOfOneDocumentIsRefusedNotSavedOverTheOther)
{
    // Both kinds are run because they save an edit in different ways, yet the check for another's
    // change must hold in each.
    for (const TWareOpKind kind : {TWareOpKind::WriteOff, TWareOpKind::Reception}) {
        SCOPED_TRACE(kind == TWareOpKind::WriteOff ? "write-off" : "surplus posting");
        const int code = Stored(kind, 101, 3);
        ASSERT_GE(code, 0);
        // Two programs open the same stored document.
        TWareOpEditor first(kind, prompts, Env());
        first.NewDocument();
        first.LoadFromDB(code);
        // Loaded before the first editor saves, so it holds the document as it was with quantity
        // 3. That stale view is what its own save must notice.
        TWareOpEditor second(kind, prompts, Env());
        second.NewDocument();
        second.LoadFromDB(code);
        first.SetCurrent(0);
        ASSERT_TRUE(first.SetQuantity(4));
        ASSERT_TRUE(first.SaveDoc()) << ::testing::PrintToString(prompts.shown);
        // Read after the first save and not computed, since an edited posting moves stock at once
        // and an edited write-off does not. The refused save must leave either figure alone.
        const double stock = Stock(101);
        second.SetCurrent(0);
        ASSERT_TRUE(second.SetQuantity(1));
        prompts.shown.clear();
        EXPECT_FALSE(second.SaveDoc());
        ASSERT_FALSE(prompts.shown.empty());
        // Looks for the text anywhere in the message, as the refusal comes wrapped in the kind's
        // own error heading.
        EXPECT_NE(prompts.shown.back().find(kWareOpChangedElsewhere), std::string::npos) << prompts.shown.back();
        EXPECT_DOUBLE_EQ(LineQty(code, 101), 4) << "the first save stands";
        EXPECT_DOUBLE_EQ(Stock(101), stock);
        EXPECT_EQ(second.DocCode(), code) << "the editor keeps its document";
        // Opened again, it sees the first save and may save its own.
        TWareOpEditor again(kind, prompts, Env());
        again.NewDocument();
        again.LoadFromDB(code);
        again.SetCurrent(0);
        ASSERT_TRUE(again.SetQuantity(1));
        ASSERT_TRUE(again.SaveDoc()) << ::testing::PrintToString(prompts.shown);
        EXPECT_DOUBLE_EQ(LineQty(code, 101), 1);
        // And saved twice from one window: its own first save is no change
        // by another.
        again.SetCurrent(0);
        ASSERT_TRUE(again.SetQuantity(2));
        EXPECT_TRUE(again.SaveDoc()) << ::testing::PrintToString(prompts.shown);
    }
}

// Each case plants a single obstacle in a document that could otherwise be saved, then expects its
// exact message last, no stored document and, at the end, untouched stock.
TEST_F(WareOpEditors, WriteOffChecksStopTheSaveInOrderAndWriteNothing)
{
    struct TCase {
        const char* name;
        // A case may change the editor, the environment or both. What it changes in the editor
        // reaches the checked one only if the loop below copies it: number, norms flag and lines.
        // A case that plants another field needs another copy there.
        std::function<void(TWareOpEditor&, TWareOpEnv&)> plant;
        const char* message;
    };
    const std::vector<TCase> cases{
        {"shift closed", [](TWareOpEditor&, TWareOpEnv& env) { env.relayInProgress = [] { return false; }; },
         "Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену."},
        {"no number", [](TWareOpEditor& e, TWareOpEnv&) { e.docNo = "   "; }, "Укажите номер документа"},
        {"closed period", [](TWareOpEditor&, TWareOpEnv& env) { env.inClosedPeriod = [](rtl::TDateTime) { return true; }; },
         "Нельзя создавать документ в закрытом периоде"},
        {"no lines", [](TWareOpEditor& e, TWareOpEnv&) { e.Lines().clear(); }, "Введите детали документа"},
        {"zero quantity", [](TWareOpEditor& e, TWareOpEnv&) { e.Lines()[0].quantity = 0.0; },
         "Количество должно быть больше нуля"},
        {"empty quantity", [](TWareOpEditor& e, TWareOpEnv&) { e.Lines()[0].quantity.reset(); },
         "Количество должно быть больше нуля"},
        {"norms without a period", [](TWareOpEditor& e, TWareOpEnv&) { e.useWriteOffNorms = true; },
         "Необходимо выбрать период списания, для рассчета кол-во списываемого по нормам товара"},
    };
    for (const TCase& c : cases) {
        TWareOpEnv env = Env();
        TWareOpEditor probe(TWareOpKind::WriteOff, prompts, env);
        probe.NewDocument();
        ASSERT_TRUE(probe.InsertPicked(101));
        ASSERT_TRUE(probe.SetQuantity(1));
        // The editor under test is built after the planting, because a changed environment has to
        // be in place when the editor receives it. The probe only carries the editor's part of the
        // change. It also lets the norms flag be raised after the ware came in, since with the
        // flag on the insertion checks the ware's coefficient.
        c.plant(probe, env);
        TWareOpEditor e(TWareOpKind::WriteOff, prompts, env);
        e.NewDocument();
        e.docNo = probe.docNo;
        e.useWriteOffNorms = probe.useWriteOffNorms;
        e.Lines() = probe.Lines();
        prompts.shown.clear();
        EXPECT_FALSE(e.SaveDoc()) << c.name;
        ASSERT_FALSE(prompts.shown.empty()) << c.name;
        EXPECT_EQ(prompts.shown.back(), std::string("error: ") + c.message) << c.name;
        EXPECT_EQ(OpCount(4), 0) << c.name;
    }
    EXPECT_DOUBLE_EQ(Stock(101), 10);
}

TEST_F(WareOpEditors, ANewWriteOffAtItsOpeningTimeTakesNoMoreThanTheStock)
{
    // Each case takes the ware's stock at its start plus the excess. Within
    // the check's tolerance the storage's own stock control has the word.
    enum TOutcome { Saved, EditorRefuses, StorageRefuses };
    struct TCase {
        const char* name;
        TWareOpKind kind;
        double excess;
        double backDays;  // the time moved back by this much
        TOutcome outcome;
    };
    // The cases run on one database, so their order matters. The first two save nothing and stock
    // stays 10; the posting brings in 10 + 50 = 60 and makes it 70; the next writes off all 70.
    // The last asks for 0 + 2 = 2 and is stored, because a back-dated write-off is not measured
    // against the present stock.
    const std::vector<TCase> cases{
        {"more than there is", TWareOpKind::WriteOff, 0.001, 0, EditorRefuses},
        {"within the tolerance", TWareOpKind::WriteOff, 0.00000005, 0, StorageRefuses},
        {"a posting brings stock in", TWareOpKind::Reception, 50, 0, Saved},
        {"all of it", TWareOpKind::WriteOff, 0, 0, Saved},
        {"back-dated: the stock then is not the stock now", TWareOpKind::WriteOff, 2, 1.0 / 24, Saved},
    };
    for (const TCase& c : cases) {
        // Read anew for each case, as earlier ones have moved it. For the first case this gives
        // 10.001, which the editor refuses; for the second 10.00000005, which the editor lets pass
        // and the storage refuses.
        const double quantity = Stock(101) + c.excess;
        const int before = OpCount(c.kind == TWareOpKind::WriteOff ? 4 : 3);
        TWareOpEditor e(c.kind, prompts, Env());
        e.NewDocument();
        if (c.backDays > 0) e.createdAt = Plus(-c.backDays);
        ASSERT_TRUE(e.InsertPicked(101)) << c.name;
        ASSERT_TRUE(e.SetQuantity(quantity)) << c.name;
        prompts.shown.clear();
        EXPECT_EQ(e.SaveDoc(), c.outcome == Saved) << c.name << ": " << ::testing::PrintToString(prompts.shown);
        if (c.outcome == EditorRefuses) {
            ASSERT_FALSE(prompts.shown.empty()) << c.name;
            EXPECT_EQ(prompts.shown.back(), "error: Нельзя списать больше текущего количества") << c.name;
        }
        if (c.outcome == StorageRefuses) {
            EXPECT_TRUE(prompts.Shown("error: Ошибка при сохранении списания:\r\n")) << c.name;
        }
        EXPECT_EQ(OpCount(c.kind == TWareOpKind::WriteOff ? 4 : 3), before + (c.outcome == Saved ? 1 : 0)) << c.name;
    }
}

TEST_F(WareOpEditors, TheCatalogueOpensOnTheCurrentWareAndItsChoiceComesInOnce)
{
    struct TOpened {
        std::int32_t on;
        bool readOnly;
    };
    std::vector<TOpened> opened;
    // What the operator will choose, in order. The fake catalogue takes them from the front and
    // answers -1, a cancelled choice, when none are left.
    std::vector<std::int32_t> answers;
    TWareOpEnv env = Env();
    env.pickFromCatalogue = [&](std::int32_t on, bool readOnly) {
        opened.push_back({on, readOnly});
        const std::int32_t ware = answers.empty() ? -1 : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return ware;
    };
    for (const TWareOpKind kind : {TWareOpKind::WriteOff, TWareOpKind::Reception}) {
        opened.clear();
        answers = {101, 102, 101, -1};
        TWareOpEditor e(kind, prompts, env);
        e.NewDocument();
        EXPECT_TRUE(e.ShowCatalogue());   // 101 into an empty table
        EXPECT_TRUE(e.ShowCatalogue());   // 102 after it
        // False does not mean that nothing happened: no line came in, but the current row moved to
        // the ware that was already there.
        EXPECT_FALSE(e.ShowCatalogue());  // 101 again: located
        EXPECT_EQ(e.Current(), 0);
        EXPECT_FALSE(e.ShowCatalogue());  // cancelled
        ASSERT_EQ(e.Lines().size(), 2u);
        EXPECT_EQ(e.Lines()[1].wareCode, 102);
        EXPECT_FALSE(e.Lines()[1].quantity.has_value()) << "a ware comes in without a quantity";
        ASSERT_EQ(opened.size(), 4u);
        EXPECT_EQ(opened[0].on, -1);
        EXPECT_EQ(opened[1].on, 101);
        EXPECT_EQ(opened[2].on, 102);
        // The third call moved the current row back to 101, so the fourth opens there and not on
        // 102, the last ware added.
        EXPECT_EQ(opened[3].on, 101);
        for (const TOpened& o : opened) EXPECT_FALSE(o.readOnly);

        // Read-only: the catalogue opens as a viewer and nothing comes in.
        answers = {103};
        e.SetReadOnly(true);
        EXPECT_FALSE(e.ShowCatalogue());
        EXPECT_TRUE(opened.back().readOnly);
        EXPECT_EQ(e.Lines().size(), 2u);
    }
    // A stored write-off refuses a ware moved after it, naming it.
    const int code = Stored(TWareOpKind::WriteOff, 101, 1);
    clock = Plus(1.0 / 24);
    // Posted an hour after the write-off, which makes 102 a ware with a later movement and so one
    // that the older document may not take in.
    Stored(TWareOpKind::Reception, 102, 2, clock);
    TWareOpEditor stored(TWareOpKind::WriteOff, prompts, env);
    stored.NewDocument();
    stored.LoadFromDB(code);
    answers = {102};
    EXPECT_FALSE(stored.ShowCatalogue());
    EXPECT_TRUE(prompts.Shown("info: Товар \"Товар 102\" участвует в дальнейших документах и не может быть добавлен"));
    // Without a catalogue in the program nothing opens.
    TWareOpEditor none(TWareOpKind::WriteOff, prompts, Env());
    none.NewDocument();
    EXPECT_FALSE(none.ShowCatalogue());
}

// The norm caps what may be written off at coefficient times sold quantity. It applies while
// useWriteOffNorms is on, which is a state of the editor; the mark stored with the document is
// separate and outlives it.
TEST_F(WareOpEditors, NormsSetQuantitiesFromSoldQuantityAndCutTypedOnes)
{
    // Only 101 gets a coefficient. Ware 102 goes without, for the refusal below.
    Sql("update Wares set WriteOffNorm = 0.5 where Code = 101");
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    e.useWriteOffNorms = true;
    // A ware without its natural-loss coefficient is refused.
    EXPECT_FALSE(e.InsertPicked(102));
    EXPECT_TRUE(prompts.Shown("error: У товара \"Товар 102\" не установлен коэффициент естественной убыли"));
    EXPECT_TRUE(e.Lines().empty());

    const rtl::TDateTime start = Plus(-(7.0)), end = kOpNow;
    e.SetNormPeriod(start, end);
    ASSERT_TRUE(e.InsertPicked(101));
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 4);  // 0.5 x 8 sold
    ASSERT_FALSE(periods.empty());
    EXPECT_EQ(periods.back().first, start);
    EXPECT_EQ(periods.back().second, end);
    // A quantity above the norm is accepted but cut, so the call still returns true: 6 becomes 4,
    // while the 2.5 that follows is under the norm and stays as typed.
    ASSERT_TRUE(e.SetQuantity(6));
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 4);
    ASSERT_TRUE(e.SetQuantity(2.5));
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 2.5);
    // A new period recomputes every line.
    sold101 = 2;
    // Setting the period again, even the same one, asks for the sales anew and overwrites typed
    // quantities: 2.5 becomes 0.5 x 2 = 1.
    e.SetNormPeriod(start, end);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 1);
    ASSERT_TRUE(e.SaveDoc()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(Int("select ByWriteOffNorm from wareOps where code = ?", {e.DocCode()}), 1);
    EXPECT_DOUBLE_EQ(Stock(101), 9);

    // Edited, it keeps its stored mark and saves without a norm period.
    TWareOpEditor edited(TWareOpKind::WriteOff, prompts, Env());
    edited.NewDocument();
    edited.LoadFromDB(e.DocCode());
    // The flag stays off after loading though the stored mark is 1. So the 3 typed next is not cut
    // to the norm of 1, and the save asks for no period but keeps the mark.
    EXPECT_FALSE(edited.useWriteOffNorms);
    edited.SetCurrent(0);
    ASSERT_TRUE(edited.SetQuantity(3));
    EXPECT_DOUBLE_EQ(*edited.Lines()[0].quantity, 3);
    ASSERT_TRUE(edited.SaveDoc()) << ::testing::PrintToString(prompts.shown);
    EXPECT_EQ(Int("select ByWriteOffNorm from wareOps where code = ?", {e.DocCode()}), 1);
    EXPECT_DOUBLE_EQ(LineQty(e.DocCode(), 101), 3);
}

TEST_F(WareOpEditors, AWareMovedAfterAStoredWriteOffCannotJoinIt)
{
    const int code = Stored(TWareOpKind::WriteOff, 101, 1);
    // A later posting of 102 and of 101; 103 never moved.
    clock = Plus(1.0 / 24);
    Stored(TWareOpKind::Reception, 102, 2, clock);
    // Leaves room for a second later document: the posting of 101 below is made at 11:30, after
    // that of 102 at 10:30.
    clock = Plus(2.0 / 24);
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    struct TCase {
        int ware;
        bool allowed;
    };
    // The document's own movement does not count against it, so 101 is still allowed here although
    // this very write-off moved it.
    for (const TCase c : {TCase{101, true}, TCase{102, false}, TCase{103, true}})
        EXPECT_EQ(e.IsModificationAllowed(c.ware), c.allowed) << c.ware;
    Stored(TWareOpKind::Reception, 101, 1, clock);
    // The editor was loaded before that posting was made, so the check must ask the database each
    // time and not rely on what it read on opening.
    EXPECT_FALSE(e.IsModificationAllowed(101));

    // The catalogue and the scanner refuse 102 naming it; the grid's picker
    // locates a listed ware instead of adding it.
    EXPECT_FALSE(e.AddFromCatalogue(102));
    EXPECT_TRUE(prompts.Shown("info: Товар \"Товар 102\" участвует в дальнейших документах и не может быть добавлен"));
    TWareOpEnv env = Env();
    env.findWareByBarcode = [](const std::string& barcode) {
        return std::make_pair(barcode == "4600000000102" ? 102 : -1, false);
    };
    TWareOpEditor scan(TWareOpKind::WriteOff, prompts, env);
    scan.NewDocument();
    scan.LoadFromDB(code);
    EXPECT_FALSE(scan.InputBarcode("4600000000102"));
    EXPECT_TRUE(prompts.Shown("info: Товар \"Товар 102\" (штрих-код или GTIN 4600000000102) участвует в дальнейших "
                              "документах и не может быть добавлен"));
    EXPECT_FALSE(scan.InputBarcode("999"));
    EXPECT_TRUE(prompts.Shown("info: Товар со штрих-кодом (или GTIN) 999 не найден"));
    // The picker finds 101 in the table and goes to its row before any question of later
    // documents, so no refusal is due even though 101 has moved since.
    EXPECT_FALSE(scan.InsertPicked(101));
    EXPECT_EQ(scan.Current(), 0);
    EXPECT_EQ(scan.Lines().size(), 1u);
    // In a new document every ware may come in, from every way.
    TWareOpEditor fresh(TWareOpKind::WriteOff, prompts, env);
    fresh.NewDocument();
    EXPECT_TRUE(fresh.AddFromCatalogue(102));
    // The ware came in from the catalogue a line earlier, so the scan adds nothing and only makes
    // its row current.
    EXPECT_TRUE(fresh.InputBarcode("4600000000102") == false && fresh.Current() == 0);
    EXPECT_TRUE(fresh.AddFromTerminal(101, 2));
    // False again means that no new line was made. The quantity is still added to the existing
    // one, 2 + 1.5 = 3.5.
    EXPECT_FALSE(fresh.AddFromTerminal(101, 1.5));
    EXPECT_DOUBLE_EQ(*fresh.Lines()[1].quantity, 3.5);
}

TEST_F(WareOpEditors, ATerminalsReadingAddsItsQuantitiesAndWarnsOfUnknownBarcodes)
{
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(1));
    prompts.answers = {false};
    // The result says whether the terminal may be cleared, not whether the data came in. The
    // operator answers no, yet 101 goes from 1 to 3 and 102 gets a line with 0.5.
    EXPECT_FALSE(e.TakeTerminalData({{101, 2}, {102, 0.5}}, 3));
    ASSERT_EQ(e.Lines().size(), 2u);
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 3);
    EXPECT_DOUBLE_EQ(*e.Lines()[1].quantity, 0.5);
    EXPECT_TRUE(prompts.Shown("warning: С ТСД принято неизвестных штрих-кодов: 3\r\nОни проигнорированы"));
    EXPECT_TRUE(prompts.Shown("confirm: Данные успешно считаны. Удалить данные из ТСД?"));
    prompts.shown.clear();
    // The planted answer is used up, so the question is now answered yes. With no unknown barcodes
    // there is no warning.
    EXPECT_TRUE(e.TakeTerminalData({{101, 1}}, 0));
    EXPECT_FALSE(prompts.Shown("warning: "));
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 4);
    prompts.shown.clear();
    // The last argument turns the question off for a caller that asks by itself; the result is
    // then true and the reading is added all the same.
    EXPECT_TRUE(e.TakeTerminalData({{101, 1}}, 0, false));
    EXPECT_TRUE(prompts.shown.empty()) << "the clearing asks itself";
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 5);
    e.SetReadOnly(true);
    EXPECT_FALSE(e.TakeTerminalData({{101, 1}}, 0));
    EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, 5);
}

TEST_F(WareOpEditors, SearchWrapsAndBeepsWithoutAMatch)
{
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, Env());
    e.NewDocument();
    for (int w : {101, 102, 103}) ASSERT_TRUE(e.InsertPicked(w));
    e.SetCurrent(2);
    // The search starts after the current row, here the last, and so has to wrap to find 101 in
    // the first. The spaces around the text are ignored.
    EXPECT_TRUE(e.Search(" 101 "));
    EXPECT_EQ(e.Current(), 0);
    // Letter case is ignored, as the names begin with a capital. All rows match, but the search
    // begins after row 0 and so stops at row 1; repeating it walks through the matches.
    EXPECT_TRUE(e.Search("товар"));
    EXPECT_EQ(e.Current(), 1);
    EXPECT_FALSE(e.Search("нет такого"));
    EXPECT_EQ(e.Current(), 1);
    EXPECT_TRUE(prompts.Shown("bell: "));
}

TEST_F(WareOpEditors, APieceUnitRefusesAFractionalQuantityInBothKinds)
{
    Sql("insert into UnitDict (Code, Name, IsPiece) values (1, 'шт', 1)");
    Sql("insert into UnitDict (Code, Name, IsPiece) values (2, 'кг', 0)");
    Sql("update Wares set Units = 1 where Code = 101");
    Sql("update Wares set Units = 2 where Code = 102");
    struct TCase {
        TWareOpKind kind;
        int ware;
        double quantity;
        bool accepted;
        const char* message;
    };
    // The rule follows the unit of the ware and not the kind of document; the kinds differ only in
    // the message. A tiny remainder such as 2.0000001 passes for a whole number and is kept as
    // typed, without rounding.
    const std::vector<TCase> cases{
        {TWareOpKind::WriteOff, 101, 2.5, false, "error: Колличество товара \"Товар 101\" не может быть дробным"},
        {TWareOpKind::Reception, 101, 2.5, false,
         "error: Товар \"Товар 101\" не может быть оприходован с дробным количеством"},
        {TWareOpKind::WriteOff, 101, 3, true, ""},
        {TWareOpKind::Reception, 101, 2.0000001, true, ""},
        {TWareOpKind::WriteOff, 102, 2.5, true, ""},
        {TWareOpKind::Reception, 102, 0.125, true, ""},
    };
    for (const TCase& c : cases) {
        TWareOpEditor e(c.kind, prompts, Env());
        e.NewDocument();
        ASSERT_TRUE(e.InsertPicked(c.ware));
        prompts.shown.clear();
        EXPECT_EQ(e.SetQuantity(c.quantity), c.accepted) << c.ware << " " << c.quantity;
        if (c.accepted) {
            ASSERT_TRUE(e.Lines()[0].quantity.has_value());
            EXPECT_DOUBLE_EQ(*e.Lines()[0].quantity, c.quantity);
            EXPECT_TRUE(prompts.shown.empty());
        } else {
            EXPECT_FALSE(e.Lines()[0].quantity.has_value()) << "the cell is emptied";
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0], c.message);
        }
    }
}

TEST_F(WareOpEditors, AWriteOffDraftComesBackAfterTheLinesThere)
{
    std::vector<std::string> files;
    TWareOpEnv env = Env();
    env.ownTradeObject = 7;
    // Written as the data module writes drafts (code page 1251, CR LF).
    env.saveDraftFile = [&](const std::vector<std::string>& lines) {
        // The count of files so far makes the name, wo0 for the first, so a further draft would
        // not overwrite an earlier one.
        const std::string file = WriteDraftFile(folder_ + "/", "wo" + std::to_string(files.size()), false, lines);
        files.push_back(file);
        return file;
    };
    TWareOpEditor e(TWareOpKind::WriteOff, prompts, env);
    e.NewDocument();
    e.reason = " порча ";
    ASSERT_TRUE(e.InsertPicked(101));
    ASSERT_TRUE(e.SetQuantity(1.5));
    const std::string file = e.SaveDraft();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(prompts.Shown("info: Черновик сохранён в файл " + file));

    TWareOpEditor back(TWareOpKind::WriteOff, prompts, env);
    back.NewDocument();
    ASSERT_TRUE(back.InsertPicked(102));
    // The first answer is no, and the load must then leave the table as it was. The second load
    // has no planted answer and goes through as yes.
    prompts.answers = {false};
    EXPECT_FALSE(back.LoadFromDraft(file));
    EXPECT_TRUE(prompts.Shown("confirm: В таблице уже есть товары. Добавить к ним товары черновика?"));
    EXPECT_EQ(back.Lines().size(), 1u);
    ASSERT_TRUE(back.LoadFromDraft(file));
    ASSERT_EQ(back.Lines().size(), 2u);
    // The line of the draft comes after the one already there, so 102 keeps row 0.
    EXPECT_EQ(back.Lines()[1].wareCode, 101);
    EXPECT_DOUBLE_EQ(*back.Lines()[1].quantity, 1.5);
    EXPECT_EQ(back.reason, "порча");
    EXPECT_EQ(back.docNo, e.docNo);

    const std::string broken = folder_ + "/broken.xml";
    // The stream is a temporary and closes at the end of this statement, so the cut-off text is on
    // disk before the load reads it.
    std::ofstream(broken) << "<tradeDoc";
    EXPECT_FALSE(back.LoadFromDraft(broken));
    EXPECT_EQ(prompts.shown.back(), "error: Невозможно загрузить черновик списания");
    EXPECT_EQ(back.Lines().size(), 2u);
}

// ---- the posting ----

TEST_F(WareOpEditors, NewPostingMovesStockWithExpiryOnlyUnderExpiryControl)
{
    for (const bool control : {true, false}) {
        TWareOpEnv env = Env();
        env.controlExpirationDates = control;
        TWareOpEditor e(TWareOpKind::Reception, prompts, env);
        e.NewDocument();
        EXPECT_EQ(e.ExpiryColumnVisible(), control);
        // Read on each pass, since the first one adds 5 to stock and receives them at a cost of 0,
        // which may change the average cost the second pass starts from.
        const double stock = Stock(101), cost = Cost(101);
        ASSERT_TRUE(e.InsertPicked(101));
        EXPECT_DOUBLE_EQ(*e.Lines()[0].selfPrice, cost);  // the average cost price
        ASSERT_TRUE(e.SetQuantity(5));
        ASSERT_TRUE(e.SetSelfPrice(0.0));  // a cost price of 0 is accepted
        // Set on both passes, also where the column is hidden. The empty ExpiryDate on the second
        // pass thus shows that the save leaves the date out when expiry control is off.
        e.SetExpiryDate(rtl::EncodeDateTime(2027, 3, 1, 0, 0, 0, 0));
        ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
        EXPECT_DOUBLE_EQ(Stock(101), stock + 5);
        EXPECT_EQ(Value("select ExpiryDate from waresInOps where wareOpCode = ?", {e.DocCode()}).IsNull(), !control);
    }
}

TEST_F(WareOpEditors, PostingChecksRefuseZeroQuantityAndNegativeCost)
{
    struct TCase {
        std::optional<double> quantity, selfPrice;
        const char* message;
    };
    for (const TCase& c : {TCase{0.0, 1.0, "Количество должно быть больше нуля"},
                           TCase{std::nullopt, 1.0, "Количество должно быть больше нуля"},
                           TCase{1.0, -0.01, "Себестоимость должна быть неотрицательной"}}) {
        TWareOpEditor e(TWareOpKind::Reception, prompts, Env());
        e.NewDocument();
        ASSERT_TRUE(e.InsertPicked(101));
        // Written straight into the line, past SetQuantity and SetSelfPrice, so that the checks of
        // SaveDoc itself meet these values.
        e.Lines()[0].quantity = c.quantity;
        e.Lines()[0].selfPrice = c.selfPrice;
        EXPECT_FALSE(e.SaveDoc());
        EXPECT_EQ(prompts.shown.back(), std::string("error: ") + c.message);
    }
    EXPECT_EQ(OpCount(3), 0);
}

TEST_F(WareOpEditors, EditedPostingIsOneTransactionAndAFailureLeavesItAsItWas)
{
    const int code = Stored(TWareOpKind::Reception, 101, 5);
    ASSERT_DOUBLE_EQ(Stock(101), 15);
    const auto reportBefore = ReportColumns(101);
    // Kept beside the sum, because a rollback that left extra or missing rows could still give the
    // right total.
    const int linesBefore = Int("select count(*) from waresInOps where wareOpCode = ?", {code});

    // The rewritten lines cannot be written: nothing of the edit stays.
    TWareOpEditor e(TWareOpKind::Reception, prompts, Env());
    e.NewDocument();
    e.LoadFromDB(code);
    e.SetCurrent(0);
    ASSERT_TRUE(e.SetQuantity(2));
    // Makes the insertion of lines fail in the middle of the save, once the edit is under way.
    // Stock, lines, completion mark and report figures must then all read as before, which holds
    // only if they share one transaction.
    failOn = "insert into waresInOps";
    EXPECT_FALSE(e.SaveDoc());
    failOn.clear();
    EXPECT_TRUE(prompts.Shown("error: Ошибка при сохранении оприходования:\r\n"));
    EXPECT_DOUBLE_EQ(Stock(101), 15);
    EXPECT_DOUBLE_EQ(LineQty(code, 101), 5);
    EXPECT_EQ(Int("select count(*) from waresInOps where wareOpCode = ?", {code}), linesBefore);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {code}), 1);
    EXPECT_EQ(ReportColumns(101), reportBefore);

    // The same edit without the fault: stock follows at once.
    ASSERT_TRUE(e.SaveDoc()) << ::testing::PrintToString(prompts.shown);
    // The old line is taken back and the new one posted: 15 - 5 + 2 = 12. Nothing moved the ware
    // after this document, so no reposting is needed.
    EXPECT_DOUBLE_EQ(Stock(101), 12);
    EXPECT_DOUBLE_EQ(LineQty(code, 101), 2);
    EXPECT_EQ(Int("select isComplete from wareOps where code = ?", {code}), 1);
    EXPECT_FALSE(e.ReorganizeNeeded());
}

TEST_F(WareOpEditors, EditingAPostingLineOfALaterUsedWareOffersRepostingAndItsDeletionIsRefused)
{
    TWareOpEnv env = Env();
    env.controlExpirationDates = true;
    TWareOpEditor first(TWareOpKind::Reception, prompts, env);
    first.NewDocument();
    ASSERT_TRUE(first.InsertPicked(101));
    ASSERT_TRUE(first.SetQuantity(5));
    first.SetExpiryDate(rtl::EncodeDate(2027, 3, 1));
    ASSERT_TRUE(first.SaveDoc());
    const int code = first.DocCode();
    clock = Plus(1.0 / 24);
    // Writes off 101 an hour after the posting. From here on the posting's line has a later use,
    // which rules out deleting it but not changing its quantity.
    Stored(TWareOpKind::WriteOff, 101, 1, clock);

    TWareOpEditor e(TWareOpKind::Reception, prompts, env);
    e.NewDocument();
    e.LoadFromDB(code);
    EXPECT_EQ(e.Lines()[0].expiryDate, rtl::EncodeDate(2027, 3, 1));
    e.SetCurrent(0);
    EXPECT_FALSE(e.DeleteCurrent());
    EXPECT_TRUE(prompts.Shown("error: Товар 101: \"Товар 101\" Участвует в дальнейших документах.\r\nИзменять его в "
                              "этом документе нельзя."));
    ASSERT_EQ(e.Lines().size(), 1u);
    ASSERT_TRUE(e.SetQuantity(6));
    // Drops marks left by the earlier saves, so the one expected below belongs to this edit.
    slices.marks.clear();
    ASSERT_TRUE(e.OkAction()) << ::testing::PrintToString(prompts.shown);
    EXPECT_TRUE(e.ReorganizeNeeded());
    EXPECT_EQ(reorganizeOffers, 1);
    ASSERT_EQ(slices.marks.size(), 1u);
    // The edit rewrites the lines, so this shows that the expiry date loaded with the document is
    // written back and not lost.
    EXPECT_NEAR(Num("select ExpiryDate - cast('2027-03-01' as timestamp) from waresInOps where wareOpCode = ?", {code}),
                0, 1e-9);
}

TEST_F(WareOpEditors, EachKindIsListedByTheJournalReopenedReadOnlyAndHeardByTheOffice)
{
    const int writeOff = Stored(TWareOpKind::WriteOff, 101, 2);
    const int posting = Stored(TWareOpKind::Reception, 102, 4);
    TRevalEnv revalEnv;
    revalEnv.now = [] { return kOpNow; };
    revalEnv.notAutoChangePrice = [](std::int32_t) { return false; };
    revalEnv.lastExtIncomePrice = [](std::int32_t) { return 0.0; };
    TRevaluationEditor reval(prompts, revalEnv);
    reval.NewDocument();
    ASSERT_TRUE(reval.AppendWareByUser(101));
    reval.SetNewPrice(0, 52.0);
    // Two questions are expected on this save; the first is answered yes and the second no.
    prompts.answers = {true, false};
    ASSERT_TRUE(reval.OkButtonClick()) << ::testing::PrintToString(prompts.shown);
    // Stock and retail prices as the storage keeps them.
    EXPECT_DOUBLE_EQ(Stock(101), 8);
    EXPECT_DOUBLE_EQ(Stock(102), 4);
    EXPECT_DOUBLE_EQ(Price(101), 52);
    // The office heard a write-off (outgoing), a posting (incoming) and a
    // price change.
    int outgoing = 0, incoming = 0, priceChanges = 0;
    for (const auto& rec : Records()) {
        // Write-offs and postings are heard through the same record type, and its isinc flag alone
        // tells them apart.
        if (const auto* b = dynamic_cast<const data::TBeginWareInOutRec*>(rec.get())) ++(b->isinc ? incoming : outgoing);
        if (dynamic_cast<const data::TBeginWarePriceChangeRec*>(rec.get()) != nullptr) ++priceChanges;
    }
    EXPECT_EQ(outgoing, 1);
    EXPECT_EQ(incoming, 1);
    EXPECT_EQ(priceChanges, 1);

    // The journal lists all three; its View reopens each through the
    // viewer of its kind, read-only.
    std::vector<std::string> reopened;
    auto viewer = [&](TWareOpKind kind) {
        // The kind is captured by value, because it is a parameter that is gone once this outer
        // lambda returns, long before the journal calls the viewer. The rest is captured by
        // reference and has to live until the viewers are cleared.
        return TDocumentViewer{[&, kind](std::int32_t code) {
                                   TWareOpEditor e(kind, prompts, Env());
                                   e.NewDocument();
                                   e.LoadFromDB(code);
                                   e.SetReadOnly(true);
                                   reopened.push_back(e.Title() + " " + std::to_string(e.Lines().size()));
                                   return true;
                               },
                               {}};
    };
    RegisterDocumentViewer(1, viewer(TWareOpKind::Reception));
    RegisterDocumentViewer(2, viewer(TWareOpKind::WriteOff));
    RegisterDocumentViewer(3, {[&](std::int32_t code) {
                                  TRevaluationEditor e(prompts, revalEnv);
                                  e.LoadFromDB(code);
                                  e.SetReadOnly(true);
                                  reopened.push_back(e.Title() + " " + std::to_string(e.Lines().size()));
                                  return true;
                              },
                               {}});
    TJDocsCollection journal;
    journal.SetReadQuery(db.get());
    // The range runs a day to each side of kOpNow, and all three documents lie inside it at 09:30.
    journal.LoadDocs(false, KindSetOf({1, 2, 3}), Plus(-1), Plus(1), false);
    // Keyed by kind, so a second document of one kind would replace the first here. It would still
    // show below, where each entry that is opened adds its own title.
    std::map<int, std::int32_t> listed;
    for (int i = 0; i < journal.Count(); ++i) listed[journal.Get(i)->GetKind()] = journal.Get(i)->code;
    EXPECT_EQ(listed, (std::map<int, std::int32_t>{{1, posting}, {2, writeOff}, {3, reval.DocCode()}}));
    for (int i = 0; i < journal.Count(); ++i) journal.Get(i)->View();
    // The registry outlives this test, while the viewers hold references to its local variables.
    // Left registered, they would point at variables that no longer exist.
    ClearDocumentViewers();
    // Sorted so that the order in which the journal lists documents made at the same time does not
    // matter. The number after each title is the count of lines loaded.
    std::sort(reopened.begin(), reopened.end());
    EXPECT_EQ(reopened, (std::vector<std::string>{"Оприходование товара [просмотр] 1", "Переоценка [просмотр] 1",
                                                  "Списание товара [просмотр] 1"}));
}

}  // namespace
}  // namespace warehouse::editors
