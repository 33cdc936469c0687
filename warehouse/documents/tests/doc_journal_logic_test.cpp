// The journal window's logic: kind filters, footer sums, colours, the
// refusals of editing and deleting in their order, actions, reversal, the
// sort markers, the print texts and the ware report's numbers.
#include <gtest/gtest.h>

#include "data/report/report_templates.h"
#include "warehouse/documents/doc_journal_logic.h"
#include "warehouse/documents/journal_reports.h"
#include "warehouse/documents/tests/journal_fixture.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse::testing {
namespace {

// Runs the journal's decision functions on hand-made documents and checks their verdicts, sums,
// colours and texts, then checks the report figures on rows loaded from a test database. Row makes
// a document in memory, dated 10:00 on the 5th, so the early tests need no database. TChecksState
// answers the questions that the edit and delete checks ask of the program around them. The
// JournalTest cases write documents first, load them into a collection next, and build the reports
// from that collection last.
std::unique_ptr<TJDoc> Row(int kind, double retail, double self, bool reversed = false, int code = 1)
{
    auto doc = NewJournalDoc(kind, nullptr);
    doc->retailSum = retail;
    doc->selfSum = self;
    doc->IsReversed = reversed;
    doc->code = code;
    doc->textualNumber = "Н-" + std::to_string(code);
    doc->wasAt = At(5, 10);
    return doc;
}

// The two flags take kinds out of the list: the first drops 8 and 9, the second, tried together
// with it, also drops 6 and 7. The entry -1 means no filter and stays in front in all three lists.
TEST(JournalFilters, TheListsOfferTheKindsNotExcluded)
{
    auto captions = [](const std::vector<TKindFilterItem>& items) {
        std::vector<int> kinds;
        for (const auto& i : items) kinds.push_back(i.kind);
        return kinds;
    };
    auto all = FillFilterBox(ExcludedJournalKinds(false, false));
    EXPECT_EQ(captions(all), (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(all[0].caption, "Все");
    EXPECT_EQ(all[16].caption, "Резервирование");
    EXPECT_EQ(all[17].caption, "Инвентаризация");
    EXPECT_EQ(captions(FillFilterBox(ExcludedJournalKinds(true, false))),
              (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(captions(FillFilterBox(ExcludedJournalKinds(true, true))),
              (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(JournalFilters, TicksGiveTheSetAndTheSetGivesTheControls)
{
    const auto items = FillFilterBox({});
    // Builds the state of the tick boxes: position 0 is "Все" and kind k sits at k + 1, which
    // holds because the list was filled with nothing excluded.
    auto ticks = [&](std::vector<int> kinds, bool all) {
        std::vector<bool> t(items.size(), false);
        t[0] = all;
        for (int k : kinds) t[static_cast<std::size_t>(k + 1)] = true;
        return t;
    };
    struct Case {
        std::vector<int> current;
        std::vector<int> ticked;
        bool allTicked;
        std::vector<int> result;
    };
    // The set in force before the click tells which tick is new. A kind and "Все" ticked together
    // give the kind when the set was empty, but an empty set when it was {4}, since then "Все" is
    // the tick just added.
    const std::vector<Case> cases = {
        {{}, {4}, true, {4}},         // from "Все" a kind is ticked
        {{4}, {4, 2}, true, {}},      // "Все" ticked again: every kind
        {{4}, {}, false, {}},         // the last kind unticked
        {{4}, {4, 2}, false, {2, 4}},
        {{2, 4}, {2}, false, {2}},
    };
    for (const auto& c : cases) {
        const TJDocKindSet set = GatherCheckedItems(KindSetOf(c.current), items, ticks(c.ticked, c.allTicked));
        EXPECT_EQ(set, KindSetOf(c.result));
    }

    // One kind selects its own combo entry, here 4 + 1 = 5, and an empty set selects entry 0.
    // Several kinds have no entry in common, so the index becomes -1.
    const TFilterUi receipts = AdjustFiltersUI(KindSetOf({4}), items);
    EXPECT_EQ(receipts.ticked, ticks({4}, false));
    EXPECT_EQ(receipts.comboIndex, 5);
    EXPECT_TRUE(receipts.primarySearchVisible);
    EXPECT_FALSE(receipts.reasonVisible);
    EXPECT_FALSE(receipts.supplierVisible);
    const TFilterUi every = AdjustFiltersUI({}, items);
    EXPECT_EQ(every.ticked, ticks({}, true));
    EXPECT_EQ(every.comboIndex, 0);
    EXPECT_TRUE(every.primarySearchVisible && every.reasonVisible && every.supplierVisible);
    const TFilterUi two = AdjustFiltersUI(KindSetOf({1, 2}), items);
    EXPECT_EQ(two.comboIndex, -1);
    EXPECT_FALSE(two.primarySearchVisible);
    EXPECT_TRUE(two.reasonVisible);
    EXPECT_FALSE(two.supplierVisible);
    const TFilterUi requests = AdjustFiltersUI(KindSetOf({10, 0}), items);
    EXPECT_TRUE(requests.reasonVisible && requests.supplierVisible);
    EXPECT_EQ(ComboFilterSet(items, 0), TJDocKindSet{});
    EXPECT_EQ(ComboFilterSet(items, 5), KindSetOf({4}));
    // A position past the end of the list falls back to the empty set, which means no filter, and
    // does not fail.
    EXPECT_EQ(ComboFilterSet(items, 99), TJDocKindSet{});
}

// The kind decides the sign: kind 4 counts as plus, kinds 2 and 8 as minus, while kinds 0 and 3
// bring their own sign, so -5 stays -5. Retail comes to 22 and self to -3.5.
TEST(JournalRows, FooterSumsLeaveOutReversedRowsAndSignByIncome)
{
    std::vector<std::unique_ptr<TJDoc>> rows;
    rows.push_back(Row(4, 100, 60));        // +100 / +60
    rows.push_back(Row(2, 30, 20));         // -30 / -20
    rows.push_back(Row(0, -5, -3.5));       // as it is
    rows.push_back(Row(3, 7, 0));           // as it is
    rows.push_back(Row(4, 1000, 1000, true));  // reversed: not counted
    rows.push_back(Row(8, 50, 40));         // -50 / -40
    std::vector<const TJDoc*> view;
    for (auto& r : rows) view.push_back(r.get());
    const TFooterSums sums = JournalFooterSums(view);
    EXPECT_DOUBLE_EQ(sums.retail, 100 - 30 - 5 + 7 - 50);
    EXPECT_DOUBLE_EQ(sums.self, 60 - 20 - 3.5 - 40);
    EXPECT_DOUBLE_EQ(JournalFooterSums({}).retail, 0);
}

// The colour comes from the kind, or for kind 0 from the sums, where a self sum of -1 beside a
// retail sum of 0 is enough for the expense colour. Record 1 is darkened by 0.01 and record 2 is
// not. Reversal wins over this: the last case is record 1, yet it gets the plain reversed colour.
TEST(JournalRows, Colours)
{
    struct Case {
        int kind;
        double retail, self;
        bool reversed;
        int recordNo;
        TColor background;
        bool strike;
    };
    const std::vector<Case> cases = {
        {4, 10, 10, false, 2, kIncomeRowColour, false},
        {7, 10, 10, false, 2, kExpenseRowColour, false},
        {0, 0, 0, false, 2, kWhiteRowColour, false},
        {0, 0, -1, false, 2, kExpenseRowColour, false},  // income by retail only
        {10, 0, 0, false, 2, kWhiteRowColour, false},
        {4, 10, 10, false, 1, Darker(kIncomeRowColour, 0.01), false},
        {4, 10, 10, true, 1, kReversedRowColour, true},
    };
    for (const auto& c : cases) {
        auto doc = Row(c.kind, c.retail, c.self, c.reversed);
        const TRowLook look = JournalRowLook(*doc, c.recordNo);
        EXPECT_EQ(look.background, c.background) << c.kind << "/" << c.recordNo;
        EXPECT_EQ(look.strikeOut, c.strike);
        EXPECT_EQ(look.greyText, c.strike);
    }
    EXPECT_EQ(kIncomeRowColour, RgbToColor(254, 244, 235));
    EXPECT_EQ(kExpenseRowColour, RgbToColor(255, 255, 240));
}

// Holds the answers the checks will get, with defaults that put nothing in the way. The callbacks
// capture this and read the fields when called, so a field may still change after Checks(), but
// the object must outlive the TJournalChecks it gave out.
struct TChecksState {
    bool relay = true;
    bool closed = false;
    double closingDate = 0;
    std::string source;
    std::string sourceNo;
    bool editDocs = true, editRequests = true, deleteDocs = true;
    std::vector<std::string> asked;

    TJournalChecks Checks()
    {
        TJournalChecks c;
        c.RelayInProgress = [this] { return relay; };
        // Ignores the date it is given. The flag alone decides, so a case can set it apart from
        // closingDate and show which of the two is heeded first.
        c.IsDateTimeInClosedPeriod = [this](rtl::TDateTime) { return closed; };
        c.ClosePeriodDate = [this] { return rtl::TDateTime(closingDate); };
        // Notes the lookup before answering, which lets a test prove that some kinds never reach
        // this question.
        c.WareOpSourceDocId = [this](std::int32_t code) {
            asked.push_back("source " + std::to_string(code));
            return source;
        };
        c.WareOpNumberOfDocId = [this](const std::string&) { return sourceNo; };
        c.IsAllowedToEditDocs = [this] { return editDocs; };
        c.IsAllowedToEditRequests = [this] { return editRequests; };
        c.IsAllowedToDeleteDocs = [this] { return deleteDocs; };
        return c;
    }
};

// Some cases set several obstacles at once, and the message shows which check comes first. A
// source document stops kinds 1 and 2, and the kind itself stops 7, both ahead of the closed
// period. The closing date comes before the closed shift. A missing open shift does not refuse but
// turns editing into viewing.
TEST(JournalActions, EditRefusalsInTheirOrder)
{
    const double docTime = At(5, 10).Value();
    struct Case {
        int kind;
        std::string source, sourceNo;
        bool closed;
        double closingDate;
        bool relay;
        TJournalVerdict verdict;
        std::string message;
    };
    const std::vector<Case> cases = {
        {2, "00000000000000AB", "С-5", true, 0, false, TJournalVerdict::Refuse,
         "Документ нельзя редактировать, поскольку он был создан на основании другого документа 'С-5'"},
        {1, "00000000000000AB", "", false, 0, true, TJournalVerdict::Refuse,
         "Документ нельзя редактировать, поскольку он был создан на основании другого документа"},
        {1, "0000000000000000", "", false, 0, true, TJournalVerdict::Go, ""},
        {4, "00000000000000AB", "С-5", false, 0, true, TJournalVerdict::Go, ""},  // no source check for receipts
        {7, "", "", true, 0, true, TJournalVerdict::Refuse, "Документ нельзя редактировать"},
        {4, "", "", true, docTime + 1, true, TJournalVerdict::Refuse,
         "Нельзя редактировать документы, созданные ранее даты закрытия периода"},
        {4, "", "", true, 0, true, TJournalVerdict::Refuse, "Нельзя редактировать документы из закрытых смен"},
        {4, "", "", false, 0, false, TJournalVerdict::ViewInstead,
         "Смена закрыта. Документ будет открыт в режиме просмотра"},
        {10, "", "", false, 0, false, TJournalVerdict::Go, ""},  // a request needs no shift
        {10, "", "", true, docTime + 1, false, TJournalVerdict::Refuse,
         "Нельзя редактировать документы, созданные ранее даты закрытия периода"},
    };
    for (const auto& c : cases) {
        TChecksState s;
        s.source = c.source;
        s.sourceNo = c.sourceNo;
        s.closed = c.closed;
        s.closingDate = c.closingDate;
        s.relay = c.relay;
        auto doc = Row(c.kind, 1, 1, false, 12);
        const TJournalDecision d = CheckEditDoc(*doc, s.Checks());
        EXPECT_EQ(d.verdict, c.verdict) << c.kind << " " << c.message;
        EXPECT_EQ(d.message, c.message) << c.kind;
        // The lookup has to happen for kinds 1 and 2 even when the verdict is Go, and not at all
        // for the others.
        const bool sourceAsked = !s.asked.empty();
        EXPECT_EQ(sourceAsked, c.kind == 1 || c.kind == 2) << c.kind;
    }
}

// Unlike editing, a missing open shift refuses outright, as there is no viewing to fall back on; a
// request still passes. The first case has the closing date, the closed period and the missing
// shift against it, and the date's message wins.
TEST(JournalActions, DeleteRefusalsInTheirOrder)
{
    const double docTime = At(5, 10).Value();
    struct Case {
        int kind;
        bool closed;
        double closingDate;
        bool relay;
        TJournalVerdict verdict;
        std::string message;
    };
    const std::vector<Case> cases = {
        {4, true, docTime + 1, false, TJournalVerdict::Refuse,
         "Нельзя удалить документы, созданные ранее даты закрытия периода"},
        {4, true, 0, true, TJournalVerdict::Refuse, "Нельзя удалять документы из закрытых смен"},
        {9, false, 0, true, TJournalVerdict::Refuse, "Документ нельзя удалять"},
        {4, false, 0, false, TJournalVerdict::Refuse, "Смена закрыта. Документ нельзя удалить"},
        {10, false, 0, false, TJournalVerdict::Go, ""},
        {4, false, 0, true, TJournalVerdict::Go, ""},
    };
    for (const auto& c : cases) {
        TChecksState s;
        s.closed = c.closed;
        s.closingDate = c.closingDate;
        s.relay = c.relay;
        auto doc = Row(c.kind, 1, 1);
        if (c.kind == 9) doc->MakeReadOnly();
        const TJournalDecision d = CheckDeleteDoc(*doc, s.Checks());
        EXPECT_EQ(d.verdict, c.verdict) << c.message;
        EXPECT_EQ(d.message, c.message);
    }
    auto doc = Row(5, 1, 1, false, 3);
    EXPECT_EQ(DeleteQuestion(*doc), "Удалить документ: Возврат поставщику Н-3?");
}

// Editing follows the requests' right for kind 10 and the documents' right for kind 4. Rights do
// not outweigh the document's own behaviour: with all of them given, kind 7 can be deleted but not
// edited, and the read-only kind 9 allows neither. Viewing stays available in all five cases.
TEST(JournalActions, AvailabilityByRightsAndBehaviour)
{
    struct Case {
        int kind;
        bool editDocs, editRequests, deleteDocs;
        bool edit, remove;
    };
    const std::vector<Case> cases = {
        {4, true, false, true, true, true},
        {4, false, true, false, false, false},
        {10, false, true, false, true, false},  // a request by its own right
        {7, true, true, true, false, true},      // a transfer is not editable
        {9, true, true, true, false, false},
    };
    for (const auto& c : cases) {
        TChecksState s;
        s.editDocs = c.editDocs;
        s.editRequests = c.editRequests;
        s.deleteDocs = c.deleteDocs;
        auto doc = Row(c.kind, 1, 1);
        if (c.kind == 9) doc->MakeReadOnly();
        const TActionsState a = JournalActions(doc.get(), {}, s.Checks());
        EXPECT_TRUE(a.view);
        EXPECT_EQ(a.edit, c.edit) << c.kind;
        EXPECT_EQ(a.remove, c.remove) << c.kind;
    }
    TChecksState s;
    // With no current document, providerIncomes depends on the filter alone: it is on when the set
    // is empty or contains 4, and off for {2}.
    EXPECT_TRUE(JournalActions(nullptr, {}, s.Checks()).providerIncomes);
    EXPECT_TRUE(JournalActions(nullptr, KindSetOf({4, 2}), s.Checks()).providerIncomes);
    EXPECT_FALSE(JournalActions(nullptr, KindSetOf({2}), s.Checks()).providerIncomes);
    EXPECT_FALSE(JournalActions(nullptr, {}, s.Checks()).edit);
}

// A row offers either reversal or its undoing, and without an open shift reversal is off. An
// operation made from another document cannot be reversed, yet one already reversed can be
// restored, as the two kind 2 cases show. Kinds 6 to 10 offer neither, for 7 even with the flag
// set.
TEST(JournalActions, ReversalAvailability)
{
    struct Case {
        int kind;
        bool reversed, relay;
        std::string source;
        bool reverse, unReverse;
    };
    const std::vector<Case> cases = {
        {4, false, true, "", true, false},
        {4, true, true, "", false, true},
        {4, false, false, "", false, false},
        {2, false, true, "00000000000000AB", false, false},
        {2, true, true, "00000000000000AB", false, true},
        {3, false, true, "", true, false},
        {4, false, true, "00000000000000AB", true, false},  // only operations look at their source
        {6, false, true, "", false, false},
        {7, true, true, "", false, false},
        {8, false, true, "", false, false},
        {9, false, true, "", false, false},
        {10, false, true, "", false, false},
        {11, false, true, "", true, false},
    };
    for (const auto& c : cases) {
        auto doc = Row(c.kind, 1, 1, c.reversed);
        const TReversalMenu m = ReversalAvailability(*doc, c.relay, c.source);
        EXPECT_EQ(m.reverse, c.reverse) << c.kind;
        EXPECT_EQ(m.unReverse, c.unReverse) << c.kind;
    }
}

// The direction is one variable passed from click to click. Clicking a column that has a marker
// flips it, while a column without one takes it over as it stands: after Up turned to Down, a
// fresh column also starts with Down.
TEST(JournalActions, SortMarkersFlipTheDirection)
{
    bool descending = false;
    EXPECT_EQ(ClickSortMarker(TSortMarker::None, descending), TSortMarker::Up);
    EXPECT_FALSE(descending);
    EXPECT_EQ(ClickSortMarker(TSortMarker::Up, descending), TSortMarker::Down);
    EXPECT_TRUE(descending);
    EXPECT_EQ(ClickSortMarker(TSortMarker::None, descending), TSortMarker::Down);
    EXPECT_EQ(ClickSortMarker(TSortMarker::Down, descending), TSortMarker::Up);
    EXPECT_FALSE(descending);
}

TEST(JournalPrinting, FilterTexts)
{
    EXPECT_EQ(DocFilterText({}), "все документы");
    EXPECT_EQ(DocFilterText(KindSetOf({4, 2})), "Списание, Приход от поставщика");
    // Provider -1 means all and prints nothing, whatever its caption. A chosen provider brings its
    // own "; ", so the text can follow the document filter directly.
    EXPECT_EQ(ProviderFilterText(-1, "<все>"), "");
    EXPECT_EQ(ProviderFilterText(3, "ООО Поставщик"), "; поставщик ООО Поставщик");
    EXPECT_EQ(JournalPeriodText(At(5, 10), At(6, 0, 0, 5)), "05.12.26 10:00:00 - 06.12.26 00:00:05");
    EXPECT_EQ(WareReportPriceType(true), "'по розничным ценам'");
    EXPECT_EQ(WareReportPriceType(false), "'по учетным ценам'");
}

// The collection with the sales' sums fixed, each by its basis.
class TFixedSums final : public TJDocsCollection {
public:
    // Fixed amounts let the report's arithmetic be checked by hand. Those before the period differ
    // from those within it, so mixing up the two would show in the sums.
    double GetServiceSellsSum(bool retail, rtl::TDateTime, rtl::TDateTime) override { return retail ? 20 : 15; }
    double GetServiceSellsSumBeforePeriod(bool retail, rtl::TDateTime) override { return retail ? 10 : 8; }
    double GetDiscountSum(bool wanted, rtl::TDateTime, rtl::TDateTime) override { return wanted ? 5 : 0; }
    double GetDiscountSumBeforePeriod(bool wanted, rtl::TDateTime) override { return wanted ? 4 : 0; }
    double GetSliceDifferenceSum(bool wanted, rtl::TDateTime, rtl::TDateTime) override { return wanted ? 2 : 0; }
    double GetSliceDifferenceSumBeforePeriod(bool wanted, rtl::TDateTime) override { return wanted ? 3 : 0; }
};

class TFixedBundling final : public IStockWindows {
public:
    // The report works with the difference, 42 - 30 = 12, and passes the first sum on as
    // bundlingSum. The dates are ignored, so the start and the end each take off the same 12.
    TBundlingSums GetBundlingSums(rtl::TDateTime, rtl::TDateTime) override { return {30, 42}; }
};

// Start and end come from one collection that reaches back before the period. At retail prices,
// earlier documents, services and slice differences are added, discounts and bundling taken off:
// 100 - 50 + 10 - 4 + 3 - 12 = 47. The end is 47 + 200 - (0 + 5 - 20 - 2 + 12) = 252, as the
// bracket is -5 and so adds.
TEST_F(JournalTest, TheWareReportsStartAndEndSums)
{
    Coming(1, SqlAt(3, 10), 0, 0, 3);  // before the period: +100 / +60
    ComingLine(10, 1, 101, 2, 28, 30, 50);
    Op(2, 4, SqlAt(4, 10), "С-2");  // before: -50 / -30
    OpLine(20, 2, 101, 0, 1, 50, 0, 30);
    Coming(3, SqlAt(4, 11), 1, 1, 4);  // a request before: not counted
    Coming(4, SqlAt(5, 10), 0, 0, 3);  // in the period: 200 / 120
    ComingLine(40, 4, 101, 4, 28, 30, 50);
    Op(5, 1, SqlAt(5, 11), "И-5");  // a stock count with both sums 0
    Coming(6, SqlAt(5, 12), 1, 1, 4);  // a request in the period

    TFixedBundling bundling;
    // The previous pointer is kept and put back at the end, because bundling is a local object
    // that must not stay registered after the test.
    IStockWindows* previous = SetStockWindows(&bundling);
    TFixedSums docs;
    docs.SetReadQuery(db.get());
    docs.SetNamesSource([] { return std::vector<std::pair<std::int32_t, std::string>>{{3, "ООО Поставщик"}}; });
    docs.LoadNames();
    // The range starts at 0 and not at the period's first day, since the start sum needs the
    // documents from before it.
    docs.LoadDocs(false, {}, rtl::TDateTime(0.0), At(6, 0), false);
    docs.Sort("");

    const TWareReportData retail = CopyDataForReport(docs, true, At(5, 0), At(6, 0), "ООО Склад", "АЗС 1");
    EXPECT_DOUBLE_EQ(retail.startSum, 100 - 50 + 10 - 4 + 3 - 12);
    EXPECT_DOUBLE_EQ(retail.endSum, 47 + 200 - (0 + 5 - 20 - 2 + 12));
    // Documents dated before the period enter the start sum but are not listed. The stock count
    // stays in the list although its retail sum is 0.
    ASSERT_EQ(retail.docs.size(), 3u);
    EXPECT_EQ(retail.docs[0].group, 1);
    EXPECT_DOUBLE_EQ(retail.docs[0].docSum, 200);
    EXPECT_EQ(retail.docs[0].partner, "ООО Поставщик");
    ASSERT_TRUE(retail.docs[0].ndsSum.has_value());
    EXPECT_EQ(retail.docs[1].kind, "Инвентаризация");
    EXPECT_EQ(retail.docs[1].group, 1);
    EXPECT_EQ(retail.docs[2].kind, "Заявка");  // a request: "Расход" with 0
    EXPECT_EQ(retail.docs[2].group, 2);
    EXPECT_DOUBLE_EQ(retail.docs[2].docSum, 0);
    EXPECT_FALSE(retail.docs[2].ndsSum.has_value());
    ASSERT_EQ(retail.groups.size(), 2u);
    EXPECT_EQ(retail.groups[0].name, "Приход");
    EXPECT_DOUBLE_EQ(retail.groups[0].groupSum, 200);
    EXPECT_DOUBLE_EQ(retail.groups[0].ndsSum, 7);
    EXPECT_EQ(retail.groups[1].name, "Расход");
    EXPECT_DOUBLE_EQ(retail.groups[1].groupSum, 0);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(retail.variables.at("bundlingDifSum")), 12);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(retail.variables.at("bundlingSum")), 30);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(retail.variables.at("endSum")), 252);
    EXPECT_EQ(rtl::VarToStr(retail.variables.at("PerBegin")), "05.12.26 00:00:00");
    EXPECT_EQ(rtl::VarToStr(retail.variables.at("orgName")), "ООО Склад");

    // The accounting basis: no discounts, slice differences or bundling,
    // and documents whose cost sum is 0 are left out.
    const TWareReportData cost = CopyDataForReport(docs, false, At(5, 0), At(6, 0), "", "");
    EXPECT_DOUBLE_EQ(cost.startSum, 60 - 30 + 8);
    EXPECT_DOUBLE_EQ(cost.endSum, 38 + 120 + 15);
    ASSERT_EQ(cost.docs.size(), 1u);
    EXPECT_DOUBLE_EQ(cost.docs[0].docSum, 120);
    SetStockWindows(previous);
}

// The second argument picks the direction: 1 reverses and 2 takes the reversal back. Reposting
// starts at the document's time, 10:00 on the 5th, and not at the time passed with the call, which
// is on the 7th.
TEST_F(JournalTest, AReversalMarksRepostingFromTheDocumentsOwnTime)
{
    TRecordingSlices slices;
    Op(8, 4, SqlAt(5, 10), "С-8");
    OpLine(80, 8, 101, 0, 2, 50, 0, 30);
    relayInProgress = true;
    Load();
    ASSERT_EQ(jdocs.Count(), 1);
    EXPECT_TRUE(ReverseJournalDoc(*jdocs.Get(0), 1, At(7, 9)));
    EXPECT_EQ(Int("select IsReversed from wareOps where code = 8"), 1);
    EXPECT_EQ(slices.calls, (std::vector<std::string>{"reorganize " + std::to_string(At(5, 10).Value())}));
    EXPECT_EQ(hostCalls, (std::vector<std::string>{"note"}));
    // The flag was checked in the table above; loading again shows that it also comes back into
    // the collection's document.
    Load();
    EXPECT_TRUE(jdocs.Get(0)->IsReversed);
    EXPECT_TRUE(ReverseJournalDoc(*jdocs.Get(0), 2, At(7, 10)));
    EXPECT_EQ(Int("select IsReversed from wareOps where code = 8"), 0);

    Moving(4, SqlAt(5, 10), 0, 4);
    Load(KindSetOf({7}));
    // Drops the calls left by the operation, so that the empty list below speaks for the transfer
    // alone.
    slices.calls.clear();
    EXPECT_FALSE(ReverseJournalDoc(*jdocs.Get(0), 1, At(7, 9)));  // no reversal for transfers
    EXPECT_TRUE(slices.calls.empty());
}

}  // namespace
}  // namespace warehouse::testing

namespace warehouse::testing {
namespace {

// One hit is enough: the result does not tell where in the report the text stands or how often it
// occurs.
bool PageHas(const report::TPreparedReport& r, const std::string& text)
{
    return !r.FindText(text, false).empty();
}

TEST_F(JournalTest, TheWareReportAndTheJournalListPrintTheirNumbers)
{
    RegisterJournalReportLayouts();
    Coming(1, SqlAt(3, 10), 0, 0, 3);
    ComingLine(10, 1, 101, 2, 28, 30, 50);
    Coming(4, SqlAt(5, 10), 0, 0, 3);
    ComingLine(40, 4, 101, 4, 28, 30, 50);
    Op(2, 4, SqlAt(5, 11), "С-2");
    OpLine(20, 2, 101, 0, 1, 50, 0, 30);
    jdocs.LoadDocs(false, {}, rtl::TDateTime(0.0), At(6, 0), false);
    jdocs.Sort("");
    TWareReportData data = CopyDataForReport(jdocs, true, At(5, 0), At(6, 0), "ООО Склад", "АЗС 1");
    // CopyDataForReport does not get the price type text or the form style, so the caller adds
    // both to its variables before printing.
    data.variables["RP_PRICE_TYPE"] = rtl::Variant(WareReportPriceType(true));
    for (int torg : {0, 1}) {
        data.variables["isTorg29ReportStyle"] = rtl::Variant(torg);
        auto prepared = PrepareJournalReport(report::ResolveTemplate({}, kWareReportLayout).tmpl,
                                             WareReportTables(data), data.variables);
        ASSERT_NE(prepared, nullptr);
        EXPECT_TRUE(PageHas(*prepared, "Товарный отчет 'по розничным ценам'"));
        EXPECT_TRUE(PageHas(*prepared, "100,00"));  // the start: the receipt before the period
        EXPECT_TRUE(PageHas(*prepared, "200,00"));  // the receipt in it
        EXPECT_TRUE(PageHas(*prepared, "С-2"));
        EXPECT_TRUE(PageHas(*prepared, "250,00"));  // 100 + 200 - 50
        EXPECT_EQ(PageHas(*prepared, "Унифицированная форма № ТОРГ-29"), torg == 1);
    }

    std::vector<const TJDoc*> rows;
    // These pointers come from jdocs, so the collection must not be loaded again before the tables
    // are built from them.
    for (int i = 0; i < jdocs.Count(); ++i) rows.push_back(jdocs.Get(i));
    auto list = PrepareJournalReport(report::ResolveTemplate({}, kJournalReportLayout).tmpl, {JournalDocsTable(rows)},
                                     {{"period", rtl::Variant(JournalPeriodText(At(5, 0), At(6, 0)))},
                                      {"docFilter", rtl::Variant(DocFilterText({}))},
                                      {"providerFilter", rtl::Variant(std::string())},
                                      {"orgName", rtl::Variant(std::string("ООО Склад"))},
                                      {"TradeObjName", rtl::Variant(std::string("АЗС 1"))}});
    EXPECT_TRUE(PageHas(*list, "все документы"));
    EXPECT_TRUE(PageHas(*list, "ООО Поставщик"));
    EXPECT_TRUE(PageHas(*list, "С-2"));

    const TReportTable incomes = ProviderIncomesTable(rows);
    EXPECT_EQ(incomes.rows.size(), 2u);  // the write-off is no receipt
    // The period is handed over just as two variables and filters nothing here: the receipt of the
    // 3rd lies before it and still counts, 2 * 28 + 4 * 28 = 168.
    auto reg = PrepareJournalReport(report::ResolveTemplate({}, kProviderIncomesLayout).tmpl, {incomes},
                                    {{"BeginPeriod", rtl::Variant(At(5, 0))}, {"EndPeriod", rtl::Variant(At(6, 0))}});
    EXPECT_TRUE(PageHas(*reg, "Итого по поставщику"));
    EXPECT_TRUE(PageHas(*reg, "168,00"));  // 56 + 112 at the purchase prices
}

}  // namespace
}  // namespace warehouse::testing
