// The journal's rows on a current trade database: which kinds load in
// which order, their partner texts, filters, sums and income basis, the
// closed shifts in both forms, the current shift split between documents,
// sorting, the ware report's sums and the receipts' search and totals.
#include <gtest/gtest.h>

#include <cmath>

#include "warehouse/documents/tests/journal_fixture.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse::testing {
namespace {

// One stored document of every kind the journal selects, all at 10:00 of
// the 5th, each with one line of ware 101.
class EveryKindJournal : public JournalTest {
public:
    void SetUp() override
    {
        JournalTest::SetUp();
        // With one moment for all, the order of the loaded rows can come only from the load
        // itself, not from the time.
        const std::string t = SqlAt(5, 10);
        Coming(1, t, 0, 0, 3);  // 4
        // Amount 2 with prices 28, 30 and 50 gives the sums checked below: 56 by the income price,
        // 60 by cost and 100 by retail.
        ComingLine(1, 1, 101, 2, 28, 30, 50);
        Coming(2, t, 1, 0, 4);  // 6
        ComingLine(2, 2, 101, 1, 30, 30, 50);
        Coming(3, t, 1, 1, 4, "9");  // 10
        Moving(4, t, 0, 4);  // 7
        MovingLine(4, 4, 101, 1, 30, 50);
        // Points at receipt 1 by its id. The cost is taken from that receipt's line, 30, and not
        // from the return's own price of 28.
        Moving(5, t, 1, 3, DocId(1));  // 5
        MovingLine(5, 5, 101, 1, 28, 50);
        Op(6, 1, t, "И-6");  // 0
        // The count went from 10 to 12, so the retail sum is (12 - 10) x 50 = 100.
        OpLine(6, 6, 101, 10, 12, 50, 0, 30);
        Op(7, 3, t, "О-7");  // 1
        OpLine(7, 7, 101, 0, 2, 50, 0, 30);
        Op(8, 4, t, "С-8");  // 2
        OpLine(8, 8, 101, 0, 1, 50, 0, 30);
        Op(9, 2, t, "П-9");  // 3
        // Ten pieces go from 50 to 55, so the retail sum is 10 x 5 = 50.
        OpLine(9, 9, 101, 10, 10, 50, 55, 0);
        // Ends at the common moment, because a closed shift is placed in the journal at its end.
        Shift(10, 3, SqlAt(4, 8), t);  // 8
        Interval(11, 10, SqlAt(4, 8), t);
        Detail(11, 101, 50, 30, 5);
        Sql("insert into WareCashlessExpenditure (code, dateTime, docNo, SupplierCode, ClientCode, retSum, SelfSum, "
            "NDSSum, isComplete) values (12, " +
            t + ", 'Б-12', 0, 0, 50, 30, 8, 1)");  // 11
        // Codes 13, 14 and 15 with flags 5, 6 and 7, without lines, so any sums they show must be
        // the header's.
        for (int k = 0; k < 3; ++k) Coming(13 + k, t, 1, 5 + k, 0);  // 12..14
    }
};

TEST_F(EveryKindJournal, AnEmptySetLoadsEveryKindInTheFixedOrder)
{
    Load();
    // Fourteen rows, in an order that is not numeric. Kind 9 is absent because no shift is in
    // progress.
    EXPECT_EQ(Kinds(), (std::vector<int>{4, 6, 10, 7, 5, 0, 1, 2, 3, 8, 11, 12, 13, 14}));
}

TEST_F(EveryKindJournal, ASetLoadsOnlyItsKinds)
{
    struct Case {
        std::vector<int> set;
        std::vector<int> loaded;
    };
    // The last case gives its kinds out of order and still loads 0, 8, 14: the set chooses the
    // kinds, and the load decides the order.
    const std::vector<Case> cases = {
        {{4}, {4}},
        {{2, 4}, {4, 2}},
        {{15}, {}},
        {{16}, {}},
        {{15, 16}, {}},
        {{9}, {}},  // no shift in progress
        {{14, 0, 8}, {0, 8, 14}},
    };
    for (const auto& c : cases) {
        // The same collection is loaded again each time, so a load that added to the old rows
        // would fail at the second case.
        Load(KindSetOf(c.set));
        EXPECT_EQ(Kinds(), c.loaded) << "set of " << c.set.size();
    }
}

TEST_F(EveryKindJournal, RowsCarryTheirSumsNumbersAndBehaviour)
{
    Load();
    struct Case {
        int kind, code;
        double retail, self, nds;
        const char* number;
        bool editable, deletable;
    };
    // The 7 of VAT is the receipt header's; the internal kinds have the same 7 stored and show 0.
    // Kinds 12 and 14 have no lines and take 120 from the header, and of the two only kind 12 also
    // shows its cost of 80.
    const std::vector<Case> cases = {
        {4, 1, 100, 60, 7, "П-1", true, true},
        {6, 2, 50, 30, 0, "П-2", false, true},
        {7, 4, 50, 30, 0, "М-4", false, true},
        {5, 5, 50, 30, 0, "М-5", true, true},  // the cost of the receipt line it returns
        {0, 6, 100, -300, 0, "И-6", true, true},
        {1, 7, 100, 60, 0, "О-7", true, true},
        {2, 8, 50, 30, 0, "С-8", true, true},
        {3, 9, 50, 0, 0, "П-9", false, true},
        {8, 10, 50, 30, 5, "смена 3", true, true},
        {11, 12, 50, 30, 8, "Б-12", true, true},
        {12, 13, 120, 80, 0, "П-13", true, true},
        {14, 15, 120, 0, 0, "П-15", true, true},
    };
    for (const auto& c : cases) {
        const TJDoc* d = Find(c.kind, c.code);
        // Stops the test here, since the lines below would read through a null pointer.
        ASSERT_NE(d, nullptr) << c.kind;
        EXPECT_DOUBLE_EQ(d->retailSum, c.retail) << c.kind;
        EXPECT_DOUBLE_EQ(d->selfSum, c.self) << c.kind;
        EXPECT_DOUBLE_EQ(d->NDSSum, c.nds) << c.kind;
        EXPECT_EQ(d->textualNumber, c.number) << c.kind;
        EXPECT_EQ(d->Editable(), c.editable) << c.kind;
        EXPECT_EQ(d->Deletable(), c.deletable) << c.kind;
        EXPECT_DOUBLE_EQ(d->wasAt.Value(), At(5, 10).Value()) << c.kind;
    }
    const auto* income = dynamic_cast<const TExternalIncomeJDoc*>(Find(4, 1));
    ASSERT_NE(income, nullptr);
    EXPECT_DOUBLE_EQ(income->incSum, 56);
    EXPECT_DOUBLE_EQ(income->retSumByNewPrice, 100);
    EXPECT_EQ(Find(1, 7)->reason, "порча");
    EXPECT_EQ(Find(2, 8)->reason, "порча");
    // Op stores the same reason for every operation, yet a stock count does not show it.
    EXPECT_EQ(Find(0, 6)->reason, "");
    const auto* request = dynamic_cast<const TRequestJDoc*>(Find(10, 3));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->SupplierName, "АО Девятый");
    EXPECT_EQ(request->Notes, "срочно");
    EXPECT_FALSE(request->HasRetailSum());
    const auto* reval = dynamic_cast<const TRevaluationJDoc*>(Find(3, 9));
    ASSERT_NE(reval, nullptr);
    EXPECT_FALSE(reval->hasSource);
    EXPECT_FALSE(reval->HasSelfSum());
}

TEST_F(JournalTest, PartnerTextsFallBackToTheCode)
{
    const std::string t = SqlAt(5, 10);
    // The names source knows 3 and 9, so 17 has to come out as a placeholder holding the code.
    Coming(1, t, 0, 0, 17);  // a provider the names lack
    Coming(2, t, 0, 0, 3);
    Coming(3, t, 1, 0, 4);   // from object 4, which tradeObjs holds
    Coming(4, t, 1, 0, 6);   // from object 6, which it lacks
    Moving(5, t, 0, 5);      // to object 5, which it lacks
    Moving(6, t, 0, 4);
    // A request has two parties: its partner is object 4, which is known, while supplier 17 goes
    // to a field of its own and gets the placeholder.
    Coming(7, t, 1, 1, 4, "17");  // a request naming a supplier the names lack
    Load();
    struct Case {
        int kind, code;
        const char* partner;
    };
    for (const Case& c : std::vector<Case>{{4, 1, "<поставщик 17>"},
                                           {4, 2, "ООО Поставщик"},
                                           {6, 3, "АЗС 4"},
                                           {6, 4, "<объект 6>"},
                                           {7, 5, "<объект 5>"},
                                           {7, 6, "АЗС 4"},
                                           {10, 7, "АЗС 4"}}) {
        ASSERT_NE(Find(c.kind, c.code), nullptr) << c.code;
        EXPECT_EQ(Find(c.kind, c.code)->partner, c.partner) << c.code;
    }
    EXPECT_EQ(dynamic_cast<TRequestJDoc*>(Find(10, 7))->SupplierName, "<поставщик 17>");
    // The lookup itself answers "null" for an unknown code, where a row shows "<поставщик 17>".
    // The code -1 is the choice of all providers, the value the filters take for no restriction.
    EXPECT_EQ(jdocs.ProviderName(17), "null");
    EXPECT_EQ(jdocs.ProviderName(-1), "<все>");
}

TEST_F(JournalTest, FiltersRestrictTheirColumnsOnly)
{
    const std::string t = SqlAt(5, 10);
    Coming(1, t, 0, 0, 3);
    Coming(2, t, 0, 0, 9);
    Coming(3, t, 1, 1, 4, "3");  // request from object 4 for supplier 3
    Coming(4, t, 1, 1, 8, "9");  // request from object 8 for supplier 9
    Coming(5, t, 1, 0, 4);
    Coming(6, t, 1, 0, 8);
    struct Case {
        int provider, tradeObject;
        std::vector<int> codes;
    };
    // Codes come in load order: receipts, internal receipts, requests. In the last case receipt 1
    // passes by provider 3 and internal receipt 6 by object 8. Request 3 has the supplier but
    // object 4, and request 4 has the object but supplier 9, so both drop out.
    const std::vector<Case> cases = {
        {-1, -1, {1, 2, 5, 6, 3, 4}},
        {3, -1, {1, 5, 6, 3}},  // the request's supplier, not its object
        {9, -1, {2, 5, 6, 4}},
        {-1, 4, {1, 2, 5, 3}},  // the request's object, not its supplier
        {-1, 8, {1, 2, 6, 4}},
        {3, 8, {1, 6}},
    };
    for (const auto& c : cases) {
        // Both filters stay on the collection between loads, so each case sets both, with -1 to
        // lift one.
        jdocs.providerFilter = c.provider;
        jdocs.tradeObjectFilter = c.tradeObject;
        Load();
        std::vector<int> codes;
        for (int i = 0; i < jdocs.Count(); ++i) codes.push_back(jdocs.Get(i)->code);
        EXPECT_EQ(codes, c.codes) << c.provider << "/" << c.tradeObject;
    }
}

TEST_F(JournalTest, PeriodIncludesTheStartAndLeavesOutTheEnd)
{
    // One write-off exactly at the start, one exactly at the end and one in between, which is made
    // incomplete below.
    Op(1, 4, SqlAt(5, 10), "a");
    Op(2, 4, SqlAt(5, 12), "b");
    Op(3, 4, SqlAt(5, 11), "c");
    Sql("update wareOps set isComplete = 0 where code = 3");
    jdocs.LoadDocs(false, {}, At(5, 10), At(5, 12), false);
    EXPECT_EQ(Kinds(), (std::vector<int>{2}));
    EXPECT_EQ(jdocs.Get(0)->code, 1);
    jdocs.LoadDocs(true, {}, At(5, 10), At(5, 12), false);  // the incomplete one too
    // Codes 1 and 3. The one at 12:00 stays out here as well, because the end is not part of the
    // period.
    EXPECT_EQ(jdocs.Count(), 2);
}

TEST_F(JournalTest, IncomeByPriceBasis)
{
    struct Case {
        int kind;
        double retail, self;
        bool retailIncome, costIncome;
    };
    // In the first case the retail sum is 0 and counts as income, while the cost sum of -3.5 does
    // not: zero falls on the income side. The revaluations repeat this with 5, -5 and 0.
    const std::vector<Case> cases = {
        {0, 0, -3.5, true, false},  // a stock count: the sign of the basis' sum
        {0, -1, 2, false, true},
        {3, 5, 0, true, true},
        {3, -5, 0, false, true},
        {1, -9, -9, true, true},  // a posting always adds
        {2, 9, 9, false, false},  // a write-off never
        {4, 0, 0, true, true},
        {5, 1, 1, false, false},
        {6, 1, 1, true, true},
        {7, 1, 1, false, false},
        {8, 1, 1, false, false},
        {10, 0, 0, false, false},
        {11, 1, 1, false, false},
        {12, 1, 1, true, true},
        {14, 1, 1, true, true},
    };
    for (const auto& c : cases) {
        // No collection is given: the answer depends on the kind and the two sums alone.
        auto doc = NewJournalDoc(c.kind, nullptr);
        ASSERT_NE(doc, nullptr);
        doc->retailSum = c.retail;
        doc->selfSum = c.self;
        EXPECT_EQ(doc->IsIncome(true), c.retailIncome) << c.kind;
        EXPECT_EQ(doc->IsIncome(false), c.costIncome) << c.kind;
    }
    // Kinds 15 and 16 have no row of their own, so callers must be ready for null.
    EXPECT_EQ(NewJournalDoc(15, nullptr), nullptr);
    EXPECT_EQ(NewJournalDoc(16, nullptr), nullptr);
    // The third argument makes a revaluation that has a source document, which may be neither
    // deleted nor edited.
    auto sourced = NewJournalDoc(3, nullptr, true);
    EXPECT_FALSE(sourced->Deletable());
    EXPECT_FALSE(sourced->Editable());
}

TEST_F(JournalTest, ClosedShiftsAggregatedOrPerInterval)
{
    // Shift 1 ends exactly at the period end; its first interval starts
    // before the period.
    Shift(1, 7, SqlAt(4, 20), SqlAt(6, 0));
    Interval(11, 1, SqlAt(4, 20), SqlAt(5, 8));
    Interval(12, 1, SqlAt(5, 8), SqlAt(6, 0));
    Detail(11, 101, 10, 6, 1);
    Detail(12, 101, 20, 12, 2);
    Detail(12, 102, 5, 3, 1);

    jdocs.aggregate = true;
    // The shift ends exactly at the period's end and is still included, unlike a document standing
    // at that moment.
    Load(KindSetOf({8}), At(5, 0), At(6, 0));
    ASSERT_EQ(jdocs.Count(), 1);
    auto* shift = dynamic_cast<TClosedRelaySellsJDoc*>(jdocs.Get(0));
    ASSERT_NE(shift, nullptr);
    EXPECT_EQ(shift->code, 1);
    EXPECT_EQ(shift->relay_code, 1);
    EXPECT_FALSE(shift->singleInterval);
    // All three details count, the one from before the period too: 10 + 20 + 5 = 35, cost 6 + 12 +
    // 3 = 21, VAT 1 + 2 + 1 = 4.
    EXPECT_DOUBLE_EQ(shift->retailSum, 35);
    EXPECT_DOUBLE_EQ(shift->selfSum, 21);
    EXPECT_DOUBLE_EQ(shift->NDSSum, 4);
    EXPECT_EQ(shift->textualNumber, "смена 7");
    EXPECT_DOUBLE_EQ(shift->wasAt.Value(), At(6, 0).Value());

    jdocs.aggregate = false;
    Load(KindSetOf({8}), At(5, 0), At(6, 0));
    ASSERT_EQ(jdocs.Count(), 1);  // interval 11 starts before the period
    // Taken again after the reload, since the earlier pointer belongs to the previous list.
    shift = dynamic_cast<TClosedRelaySellsJDoc*>(jdocs.Get(0));
    EXPECT_EQ(shift->code, 12);
    EXPECT_EQ(shift->relay_code, 1);
    EXPECT_TRUE(shift->singleInterval);
    // Interval 12 alone: 20 + 5 = 25.
    EXPECT_DOUBLE_EQ(shift->retailSum, 25);
}

TEST_F(JournalTest, TheCurrentShiftIsSplitAroundTheDocumentsBetweenItsChecks)
{
    relayInProgress = true;
    Check(1, SqlAt(5, 10));
    Sell(1, 101, 1, 50, 30);
    Sell(1, 102, 1, 20, 0);
    // Stands between the checks of 10:00 and 12:00 and so divides the shift's sales into two
    // pieces.
    Moving(2, SqlAt(5, 11), 0, 4);
    MovingLine(2, 2, 101, 1, 30, 50);
    Check(3, SqlAt(5, 12));
    // 100 is the whole line for two units, while 30 is the cost of one, so the line costs 60.
    Sell(3, 101, 2, 100, 30);
    Check(4, SqlAt(5, 12, 30));
    Sell(4, 101, 1, 50, 30, true);  // a return
    Load();
    // The transfer first (the list is in load order), then the two pieces.
    ASSERT_EQ(Kinds(), (std::vector<int>{7, 9, 9}));
    jdocs.Sort("wasAt");
    ASSERT_EQ(Kinds(), (std::vector<int>{9, 7, 9}));
    const TJDoc* first = jdocs.Get(0);
    const TJDoc* second = jdocs.Get(2);
    EXPECT_DOUBLE_EQ(first->wasAt.Value(), At(5, 10).Value());
    // Both lines of the first check: 50 + 20 = 70 retail and 30 + 0 = 30 cost.
    EXPECT_DOUBLE_EQ(first->retailSum, 70);
    EXPECT_DOUBLE_EQ(first->selfSum, 30);
    // A piece stands at the moment of its last check, here the return at 12:30.
    EXPECT_DOUBLE_EQ(second->wasAt.Value(), At(5, 12, 30).Value());
    EXPECT_DOUBLE_EQ(second->retailSum, 50);  // 100 sold, 50 returned
    // Two units sold at a cost of 30 less one returned: 60 - 30 = 30.
    EXPECT_DOUBLE_EQ(second->selfSum, 30);
    EXPECT_FALSE(first->Editable());
    EXPECT_FALSE(first->Deletable());

    relayInProgress = false;  // no shift: no pieces
    Load();
    EXPECT_EQ(Kinds(), (std::vector<int>{7}));
}

TEST_F(JournalTest, EveryDocumentBetweenTwoChecksStartsItsOwnPiece)
{
    relayInProgress = true;
    Check(1, SqlAt(5, 10));
    Sell(1, 101, 1, 50, 30);
    Op(2, 4, SqlAt(5, 11), "a");
    Check(3, SqlAt(5, 12));
    Sell(3, 101, 1, 50, 30);
    Op(4, 4, SqlAt(5, 13), "b");
    // No check falls between 13:00 and 14:00, so this write-off follows the previous one directly
    // and no empty piece is put between them.
    Op(5, 4, SqlAt(5, 14), "c");
    Check(6, SqlAt(5, 15));
    Sell(6, 101, 1, 50, 30);
    Op(7, 4, SqlAt(5, 16), "d");
    Check(8, SqlAt(5, 17));
    Sell(8, 101, 1, 50, 30);
    Load();
    jdocs.Sort("wasAt");
    // Each check stands after every document before it.
    EXPECT_EQ(Kinds(), (std::vector<int>{9, 2, 9, 2, 2, 9, 2, 9}));
}

TEST_F(JournalTest, SortingByColumnsWithTheTimeAsTieBreak)
{
    Op(1, 4, SqlAt(5, 12), "b");
    Op(2, 4, SqlAt(5, 10), "a");
    Op(3, 4, SqlAt(5, 11), "c");
    Coming(4, SqlAt(5, 9), 0, 0, 3);
    auto codes = [&] {
        std::vector<int> out;
        for (int i = 0; i < jdocs.Count(); ++i) out.push_back(jdocs.Get(i)->code);
        return out;
    };
    struct Case {
        const char* key;
        bool descending;
        std::vector<int> order;
    };
    // The write-offs have no partner and tie, so the time decides among them: 2, 3, 1. Descending
    // order turns the tie-break round as well, giving 4, 1, 3, 2. The column name is matched
    // without regard to case.
    const std::vector<Case> cases = {
        {"wasAt", false, {4, 2, 3, 1}},
        {"wasAt", true, {1, 3, 2, 4}},
        {"NDSSum", false, {4, 2, 3, 1}},  // no comparison of its own: time
        {"textualNumber", false, {2, 1, 3, 4}},
        {"partner", false, {2, 3, 1, 4}},  // three empty partners by time, then the provider
        {"partner", true, {4, 1, 3, 2}},
        {"PARTNER", false, {2, 3, 1, 4}},
        {"kind", false, {4, 2, 3, 1}},  // "Приход..." before "Списание"
        {"selfSum", false, {4, 2, 3, 1}},
    };
    for (const auto& c : cases) {
        // Each case starts from the load order again, so it cannot profit from the sort before it.
        Load();
        // Shared state that must be set before Sort is called.
        JournalSort().descending = c.descending;
        jdocs.Sort(c.key);
        EXPECT_EQ(codes(), c.order) << c.key << (c.descending ? " desc" : "");
    }
}

// The bundling sums as the report room gives them.
class TBundling final : public IStockWindows {
public:
    TBundlingSums GetBundlingSums(rtl::TDateTime, rtl::TDateTime) override
    {
        ++asked;
        // The service sum comes first, then the component sum. The bundling sum expected below is
        // their difference, 42 - 30 = 12.
        return {30, 42};
    }
    int asked = 0;
};

TEST_F(JournalTest, TheWareReportSumsHonourTheWantedFlagAndThePeriod)
{
    AddWare(201, 0, 100, 0);
    // Ware 201 becomes a service and 101 stays a good, so the service sums must pick 201 alone.
    Sql("update Wares set IsService = 1 where Code = 201");
    Shift(1, 1, SqlAt(2, 8), SqlAt(2, 20));
    Interval(11, 1, SqlAt(2, 8), SqlAt(2, 20));  // before the period
    // The last two figures are the original cost and the original cost by document. Discount is
    // original less paid, (110 - 100) + (55 - 50) = 15; slice difference is original less by
    // document, 5 + 5 = 10.
    Detail(11, 201, 100, 60, 0, 110, 105);
    Detail(11, 101, 50, 30, 0, 55, 50);
    Shift(2, 2, SqlAt(5, 8), SqlAt(5, 20));
    Interval(21, 2, SqlAt(5, 8), SqlAt(5, 20));  // inside it
    Detail(21, 201, 200, 120, 0, 230, 210);
    Detail(21, 101, 50, 30, 0, 50, 50, 65538);  // paid so that its slice difference does not count
    const rtl::TDateTime start = At(5, 0);
    const rtl::TDateTime end = At(6, 0);

    EXPECT_DOUBLE_EQ(jdocs.GetServiceSellsSum(true, start, end), 200);
    // For services the flag picks the basis, retail or cost. For discounts and slice differences
    // false gives 0.
    EXPECT_DOUBLE_EQ(jdocs.GetServiceSellsSum(false, start, end), 120);
    EXPECT_DOUBLE_EQ(jdocs.GetServiceSellsSumBeforePeriod(true, start), 100);
    // Ware 201 gives 230 - 200 = 30 and ware 101, sold at its original cost, adds nothing.
    EXPECT_DOUBLE_EQ(jdocs.GetDiscountSum(true, start, end), 30);
    EXPECT_DOUBLE_EQ(jdocs.GetDiscountSum(false, start, end), 0);
    EXPECT_DOUBLE_EQ(jdocs.GetDiscountSumBeforePeriod(true, start), 15);
    EXPECT_DOUBLE_EQ(jdocs.GetSliceDifferenceSum(true, start, end), 20);
    EXPECT_DOUBLE_EQ(jdocs.GetSliceDifferenceSum(false, start, end), 0);
    EXPECT_DOUBLE_EQ(jdocs.GetSliceDifferenceSumBeforePeriod(true, start), 10);

    // The current shift's sales count only while it is in progress; a
    // return counts negative.
    Check(1, SqlAt(5, 21));
    // Adds 40 retail, 25 cost, a discount of 45 - 40 = 5 and a slice difference of 45 - 44 = 1.
    Sell(1, 201, 1, 40, 25, false, 45, 40, 44);
    Check(2, SqlAt(5, 22));
    // As a return it takes off 10 retail, 5 cost, a discount of 12 - 10 = 2 and a slice difference
    // of 12 - 11 = 1.
    Sell(2, 201, 1, 10, 5, true, 12, 10, 11);
    EXPECT_DOUBLE_EQ(jdocs.GetServiceSellsSum(true, start, end), 200);
    relayInProgress = true;
    // 200 + 40 - 10 = 230, and by cost below 120 + 25 - 5 = 140.
    EXPECT_DOUBLE_EQ(jdocs.GetServiceSellsSum(true, start, end), 230);
    EXPECT_DOUBLE_EQ(jdocs.GetServiceSellsSum(false, start, end), 140);
    // 30 from the closed interval, 5 from the sale and -2 from the return make 33.
    EXPECT_DOUBLE_EQ(jdocs.GetDiscountSum(true, start, end), 33);
    EXPECT_DOUBLE_EQ(jdocs.GetSliceDifferenceSum(true, start, end), 20);  // 1 - 1

    TBundling bundling;
    IStockWindows* previous = SetStockWindows(&bundling);
    // Values no real sum would give, so an unwanted write shows.
    double service = -1;
    double component = -1;
    EXPECT_DOUBLE_EQ(jdocs.GetBundlingSum(false, service, component, start, end), 0);
    EXPECT_EQ(bundling.asked, 0);
    EXPECT_DOUBLE_EQ(service, -1);  // left as they were
    EXPECT_DOUBLE_EQ(jdocs.GetBundlingSum(true, service, component, start, end), 12);
    EXPECT_DOUBLE_EQ(service, 30);
    EXPECT_DOUBLE_EQ(component, 42);
    // Takes the local service out before it dies and leaves the last check without a report room.
    SetStockWindows(previous);
    // Without the report room the sums are none.
    EXPECT_DOUBLE_EQ(jdocs.GetBundlingSum(true, service, component, start, end), 0);
}

TEST_F(JournalTest, PrimaryNumberSearchBindsItsValues)
{
    Coming(1, SqlAt(5, 10), 0, 0, 3, nullptr, "Н-77");
    Coming(2, SqlAt(6, 10), 0, 0, 3, nullptr, "Н-77");
    Coming(3, SqlAt(5, 10), 0, 0, 9, nullptr, "Н-77");
    Coming(4, SqlAt(5, 10), 0, 0, 3, nullptr, "Н-78");
    Coming(5, SqlAt(5, 10), 0, 0, 3, nullptr, "' OR 1=1 --");
    struct Case {
        std::string number;
        int provider;
        std::vector<std::int32_t> codes;
    };
    // Provider 3 has "Н-77" on two days and provider 9 has it once, so both conditions must hold.
    // An empty number finds nothing instead of everything.
    const std::vector<Case> cases = {
        {"Н-77", 3, {1, 2}},
        {"Н-77", 9, {3}},
        {"Н-79", 3, {}},
        {"' OR 1=1 --", 3, {5}},  // a number is a value, never SQL
        {"", 3, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jdocs.FindDocsByPrimary(c.number, c.provider, At(5, 0), At(7, 0)), c.codes) << c.number;
    // Receipt 2 stands exactly at the end of this period and is left out.
    EXPECT_EQ(jdocs.FindDocsByPrimary("Н-77", 3, At(5, 0), At(6, 10)), (std::vector<std::int32_t>{1}));
}

TEST_F(JournalTest, ReceiptTotalsSplitTheIncomePriceByTheRate)
{
    Coming(1, SqlAt(5, 10), 0, 0, 3);
    // 2 x 10.005 = 20.01, and the next line adds 3 x 20 = 60, which makes the 80.01 of the first
    // case.
    ComingLine(1, 1, 101, 2, 10.005, 10, 50);
    ComingLine(2, 1, 102, 3, 20, 20, 30);
    struct Case {
        double rate;
        int included;
        double withNds, nds;
    };
    // With the tax on top, 80.01 x 20 / 100 = 16.002 and the total is 96.012, close to 96.01. With
    // the tax included, the total stays 80.01 and the share is 80.01 x 20 / 120 = 13.335.
    const std::vector<Case> cases = {
        {0, 0, 80.01, 0},  // rate 0: income price x amount, no VAT
        {20, 0, 96.01, 16.002},
        {20, 1, 80.01, 13.335},
    };
    for (const auto& c : cases) {
        Sql("update wareComings set nds = " + N(c.rate) + ", includeNDS = " + std::to_string(c.included) +
            " where code = 1");
        const TReceiptTotals t = jdocs.CalcSumToReport(1);
        EXPECT_DOUBLE_EQ(t.ndsRate, c.rate);
        EXPECT_EQ(t.ndsIncluded, c.included == 1);
        // The tolerance accepts a total rounded to two decimals or not rounded. The VAT check is
        // tighter: 16.00 in place of 16.002 would fail.
        EXPECT_NEAR(t.sumWithNds, c.withNds, 0.0051) << c.rate;
        EXPECT_NEAR(t.ndsSum, c.nds, 0.001) << c.rate;
    }
    // An unknown receipt gives empty totals instead of an exception.
    const TReceiptTotals none = jdocs.CalcSumToReport(99);
    EXPECT_DOUBLE_EQ(none.sumWithNds, 0);
    EXPECT_FALSE(none.ndsIncluded);
}

TEST(JournalKinds, NamesAndSets)
{
    EXPECT_EQ(JDocKindName(0), "Инвентаризация");
    // Kind 16 shares the name of kind 0, so a name does not identify a kind.
    EXPECT_EQ(JDocKindName(16), JDocKindName(0));
    EXPECT_EQ(JDocKindName(9), "Продажи(текущая смена)");
    EXPECT_EQ(JDocKindName(17), "");
    EXPECT_EQ(JDocKindName(-1), "");
    const TJDocKindSet none;
    for (int k = 0; k < kJDocKindCount; ++k) EXPECT_TRUE(KindWanted(none, k));
    // An empty set wants every kind that exists; a number outside the range is still refused.
    EXPECT_FALSE(KindWanted(none, 17));
    // The numbers 99 and -2 are outside the range and are dropped without an error, which leaves
    // one kind in the set.
    const TJDocKindSet four = KindSetOf({4, 99, -2});
    EXPECT_TRUE(KindWanted(four, 4));
    EXPECT_FALSE(KindWanted(four, 5));
    EXPECT_EQ(four.count(), 1u);
}

}  // namespace
}  // namespace warehouse::testing
