// The alcohol journal of a quarter: the alcoholic lines of the documents
// the journal's collection gives (incoming with its supplier, outgoing,
// a stock count's surplus as a negative outgo), the closed shifts' sales
// in decalitres, wares that are no longer alcohol left out, all by date,
// which stored documents count, and the quarter dialog's cancel.
#include "warehouse/stock/alco_journal.h"

#include <gtest/gtest.h>

#include "data/tradedocs/trade_doc.h"
#include "warehouse/stock/slice_maker.h"
#include "platform/rtl/format.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

rtl::TDateTime Day(int m, int d) { return rtl::EncodeDate(2024, m, d); }

class AlcoJournal : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        // Firebird keeps unquoted names in upper case, so the system table is asked for
        // CONTRACTORS. The table is created only when the lookup finds nothing, because a second
        // CREATE TABLE would fail.
        const rtl::Variant hasContractors = Value("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'CONTRACTORS'");
        if (hasContractors.IsNull() || hasContractors.IsEmpty())
            Sql().ExecSQL("CREATE TABLE Contractors (ID INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(100), INN VARCHAR(20))");
        // Ware 10 holds 0.75 litre, so one bottle counts as 0.075 decalitres. Wares 11 and 12 have
        // a type and a volume but IsAlco 0, so the flag alone has to keep them out.
        for (const char* sql : {
                 "INSERT INTO AlcoWareType (Code, Name) VALUES (901, 'Вино для журнала')",
                 "UPDATE Wares SET IsAlco = 1, AlcoWareTypeCode = 901, AlcoVolume = 0.75 WHERE Code = 10",
                 // Water was alcohol when it came in; it is no longer.
                 "UPDATE Wares SET IsAlco = 0, AlcoWareTypeCode = 901, AlcoVolume = 1 WHERE Code IN (11, 12)",
                 "INSERT INTO Contractors (ID, Name, INN) VALUES (30, 'ООО Винторг', '7701000000')",
                 "INSERT INTO Providers (ProviderCode, ProviderName, ContractorID) VALUES (3, 'Винторг', 30)",
             })
            Sql().ExecSQL(sql);
    }
    // A fixed collection that ignores the period asked for. The reception is included although the
    // journal expects no row for it, so the gathering itself must leave that kind out even when a
    // source hands it over.
    static std::vector<TAlcoJournalDoc> Documents(rtl::TDateTime, rtl::TDateTime)
    {
        return {
            {data::kDocExtIncome, Day(1, 20), "ТТН-5", 3, {{10, 12}, {11, 5}}},
            {data::kDocInventory, Day(2, 10), "И-1", 0, {{10, 2}}},
            {data::kDocWriteOff, Day(2, 15), "С-1", 0, {{10, 1}}},
            {data::kDocReception, Day(2, 16), "П-1", 0, {{10, 4}}},
            {data::kDocCashlessExpenditure, Day(2, 17), "Б-1", 0, {{10, 3}}},
        };
    }
};

TEST_F(AlcoJournal, DocumentsAndSalesOfTheQuarter)
{
    const std::vector<TAlcoJournalRow> rows =
        GatherAlcoJournal(Sql(), Documents, Day(1, 1), rtl::EncodeDateTime(2024, 3, 31, 23, 59, 59, 0));
    struct TExpected {
        int op;
        rtl::TDateTime date;
        double inQty, outQty;
    };
    // The rows stand by date. The receipt keeps its 12 bottles of wine and loses its water line,
    // the count's surplus of 2 becomes an outgo of -2, and the reception of 16 February gives
    // nothing. The shift's sales form one row dated at 08:00 on 1 March.
    const TExpected expected[] = {
        {0, Day(1, 20), 12, 0},
        {2, Day(2, 10), 0, -2},  // the stock count's surplus
        {2, Day(2, 15), 0, 1},
        {2, Day(2, 17), 0, 3},
        // Shifts 1 and 2 lie in the quarter, shift 3 ends after it: juice
        // 2 + 1 sold in shift 1.
        {1, rtl::EncodeDateTime(2024, 3, 1, 8, 0, 0, 0), 0, 3},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const TAlcoJournalRow& r = rows[i];
        EXPECT_EQ(r.opCode, expected[i].op);
        EXPECT_EQ(r.wareCode, 10);
        EXPECT_DOUBLE_EQ(r.sortingDate.Value(), expected[i].date.Value());
        EXPECT_DOUBLE_EQ(r.incomeQuantity, expected[i].inQty);
        EXPECT_DOUBLE_EQ(r.outcomeQuantity, expected[i].outQty);
        // One side of each expected row is zero, so a single formula covers both columns: 12 x
        // 0.75 / 10 = 0.9 for the receipt and -2 x 0.75 / 10 = -0.15 for the surplus.
        EXPECT_DOUBLE_EQ(r.incomeDecalitres + r.outcomeDecalitres, (expected[i].inQty + expected[i].outQty) * 0.75 / 10);
    }
    // The supplier's name and INN come from the contractor that ContractorID points to, not from
    // the provider's own shorter name.
    EXPECT_EQ(rows[0].ttnNumber, "ТТН-5");
    EXPECT_EQ(rows[0].providerName, "ООО Винторг");
    EXPECT_EQ(rows[0].providerINN, "7701000000");
    EXPECT_EQ(rows[0].incomeTypeName, "Вино для журнала");
    EXPECT_EQ(rows[1].opName, kAlcoLossName);
    EXPECT_EQ(rows[4].opName, kAlcoSoldName);
}

TEST_F(AlcoJournal, TheStoredDocumentsThroughTheirStorage)
{
    docs_->writeLines = true;
    // The counted quantity is 7 and the book's is set to 5 below, so the journal line must carry 7
    // - 5 = 2.
    TReplayLine counted = L(10, 7, 6, 10);
    counted.OldQuantity = 5;  // two bottles more than the book
    docs_->Add(Doc(data::kDocExtIncome, 1, Day(1, 20), {L(10, 12, 6, 10), L(11, 5, 6, 10)}, "ТТН-5"));
    docs_->Add(Doc(data::kDocInventory, 2, Day(2, 10), {counted}));
    docs_->Add(Doc(data::kDocWriteOff, 3, Day(2, 15), {L(10, 1, 6, 10)}));
    // The reversal is all that should keep this write-off out: its kind, ware and date fit the
    // journal.
    TReplayDoc reversed = Doc(data::kDocWriteOff, 4, Day(2, 16), {L(10, 9, 6, 10)});
    reversed.IsReversed = true;
    docs_->Add(reversed);
    docs_->Add(Doc(data::kDocReception, 5, Day(2, 17), {L(10, 4, 6, 10)}));
    // The provider code is written straight to the stored receipt, so finding it in the listed
    // document shows that it is read from the database.
    Sql().ExecSQL("UPDATE WareComings SET ProviderCode = 3 WHERE Code = 1");

    const TAlcoJournalSource source = AlcoJournalDocumentsOf(*db_, Sql(), *docs_);
    const std::vector<TAlcoJournalDoc> listed = source(Day(1, 1), Day(4, 1));
    std::vector<int> kinds;
    for (const TAlcoJournalDoc& d : listed) kinds.push_back(d.kind);
    EXPECT_EQ(kinds, (std::vector<int>{data::kDocExtIncome, data::kDocInventory, data::kDocWriteOff}))
        << "the reversed write-off and the reception are no journal documents";
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].providerCode, 3);
    EXPECT_EQ(listed[0].docNo, "ТТН-5");
    EXPECT_DOUBLE_EQ(listed[1].lines.at(0).quantity, 2) << "fact minus book";

    const std::vector<TAlcoJournalRow> rows = GatherAlcoJournal(Sql(), source, Day(1, 1), Day(4, 1));
    // At least three rows, not exactly three: the same gathering adds the shifts' sales of the
    // period, which come after the February documents.
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0].providerName, "ООО Винторг");
    EXPECT_DOUBLE_EQ(rows[0].incomeQuantity, 12) << "water is no longer alcohol";
    EXPECT_DOUBLE_EQ(rows[1].outcomeQuantity, -2);
    EXPECT_DOUBLE_EQ(rows[2].outcomeQuantity, 1);
}

// Which stored documents the journal counts, as the journal's collection
// picks them: from the quarter's very first moment to before its end,
// only those holding an alcoholic line, only completed and not reversed
// ones (a cashless expenditure's completeness is read from its header,
// the collection lists them all).
TEST_F(AlcoJournal, TheJournalsCollectionPicksTheDocuments)
{
    docs_->writeLines = true;
    struct TCase {
        std::uint8_t kind;
        rtl::TDateTime when;
        std::vector<TReplayLine> lines;
        const char* docNo;
        bool complete, reversed, counted;
    };
    // This end is the quarter's last second, and the inventory dated exactly at it is expected
    // out, while the write-off dated at the start is in: the period is start <= time < end.
    const rtl::TDateTime quarterEnd = rtl::EncodeDateTime(2024, 3, 31, 23, 59, 59, 0);
    // The dates rise from case to case, so the numbers of the counted cases, collected in table
    // order, form the expected list as they are. Five cases count: the first write-off, the mixed
    // one, the return, the completed cashless expenditure and the completed receipt.
    const TCase cases[] = {
        {data::kDocWriteOff, Day(1, 1), {L(10, 1, 6, 10)}, "at the first moment", true, false, true},
        {data::kDocWriteOff, Day(1, 5), {L(11, 4, 6, 10)}, "water only", true, false, false},
        {data::kDocWriteOff, Day(1, 6), {L(11, 4, 6, 10), L(10, 2, 6, 10)}, "water and wine", true, false, true},
        {data::kDocWriteOff, Day(1, 7), {L(10, 3, 6, 10)}, "never completed", false, false, false},
        {data::kDocProviderReturn, Day(1, 8), {L(10, 1, 6, 10)}, "return", true, false, true},
        {data::kDocCashlessExpenditure, Day(1, 9), {L(10, 2, 6, 10)}, "cashless", true, false, true},
        {data::kDocCashlessExpenditure, Day(1, 10), {L(10, 2, 6, 10)}, "cashless draft", false, false, false},
        {data::kDocCashlessExpenditure, Day(1, 11), {L(10, 2, 6, 10)}, "cashless reversed", true, true, false},
        {data::kDocExtIncome, Day(1, 12), {L(10, 6, 6, 10)}, "receipt", true, false, true},
        {data::kDocExtIncome, Day(1, 13), {L(10, 6, 6, 10)}, "receipt draft", false, false, false},
        {data::kDocInventory, quarterEnd, {L(10, 1, 6, 10)}, "at the end", true, false, false},
        {data::kDocWriteOff, Day(4, 2), {L(10, 1, 6, 10)}, "next quarter", true, false, false},
    };
    std::int32_t code = 1;
    std::vector<std::string> expected;
    for (const TCase& c : cases) {
        // Codes run from 1 to 12 and are used again in the UPDATE below; the additional receipt
        // takes 90 to stay clear of them.
        TReplayDoc d = Doc(c.kind, code++, c.when, c.lines, c.docNo);
        d.IsReversed = c.reversed;
        // The return names its receipt by document id; the receipt with that id is stored after
        // the loop.
        if (c.kind == data::kDocProviderReturn) d.SourceDocId = "00000000000000AA";
        docs_->Add(d);
        // A document is stored first and then marked incomplete in the table that holds its kind's
        // header: receipts in wareComings, cashless expenditures in their own table, the other
        // kinds used here in wareOps.
        if (!c.complete) {
            const char* table = c.kind == data::kDocExtIncome             ? "wareComings"
                                : c.kind == data::kDocCashlessExpenditure ? "WareCashlessExpenditure"
                                                                          : "wareOps";
            Sql().ExecSQL(std::string("UPDATE ") + table + " SET isComplete = 0 WHERE code = ?", {rtl::Variant(d.Code)});
        }
        if (c.counted) expected.push_back(c.docNo);
    }
    // The receipt the return was made on, outside the quarter.
    docs_->Add(Doc(data::kDocExtIncome, 90, Day(12, 1) - 366, {L(10, 1, 6, 10)}));
    // This id is the one the return's SourceDocId refers to. The receipt is dated 1 December 2024
    // less 366 days, that is 1 December 2023, so it cannot turn up in the list itself.
    Sql().ExecSQL("UPDATE wareComings SET docID = '00000000000000AA' WHERE code = 90");

    const std::vector<TAlcoJournalDoc> listed = AlcoJournalDocumentsOf(*db_, Sql(), *docs_)(Day(1, 1), quarterEnd);
    std::vector<std::string> numbers;
    for (const TAlcoJournalDoc& d : listed) numbers.push_back(d.docNo);
    EXPECT_EQ(numbers, expected);
    ASSERT_EQ(listed.size(), expected.size());
    // Index 1 is the write-off with water and wine, since the water-only one before it is left
    // out.
    EXPECT_EQ(listed[1].lines.size(), 2u) << "a listed document keeps all its lines; the rows drop the water";
    const std::vector<TAlcoJournalRow> rows =
        GatherAlcoJournal(Sql(), AlcoJournalDocumentsOf(*db_, Sql(), *docs_), Day(1, 1), quarterEnd);
    ASSERT_FALSE(rows.empty());
    EXPECT_DOUBLE_EQ(rows[0].sortingDate.Value(), Day(1, 1).Value());
    EXPECT_DOUBLE_EQ(rows[0].outcomeQuantity, 1) << "the write-off of the quarter's first moment";
}

class TQuarterPorts final : public IReportModulePorts {
public:
    std::string AskOpenFile(const std::string&, const std::string&) override { return {}; }
    void ShowPrepared(report::TPreparedReport prepared) override { shown.push_back(std::move(prepared)); }
    void ShowError(const std::string&, const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    int RunWaitWindow(const std::string&, const std::string&, std::function<void(const TWaitWindowHandle&)>) override
    {
        // The work handed over is not run. The journal is still expected to be shown, so forming
        // it cannot depend on this window.
        return kWaitResultCancel;
    }
    bool AskQuarter(const std::string& caption, rtl::TDateTime& start, rtl::TDateTime& end) override
    {
        // Recorded before the refusal, so a cancelled question is counted too and the test expects
        // two captions. On a refusal start and end stay untouched.
        captions.push_back(caption);
        if (!accept) return false;
        start = Day(1, 1);
        end = rtl::EncodeDateTime(2024, 3, 31, 23, 59, 59, 0);
        return true;
    }
    bool accept = true;
    std::vector<std::string> captions;
    std::vector<report::TPreparedReport> shown;
};

TEST_F(AlcoJournal, OnThePageModel)
{
    TQuarterPorts ports;
    TReportModule module("", ports);
    TReportModuleServices s;
    s.db = &Sql();
    s.alcoJournalDocuments = Documents;
    module.SetServices(std::move(s));
    // The refusal is tried first, so the single report found later can come only from the accepted
    // run.
    ports.accept = false;
    module.ShowAlcoJournalReport();
    EXPECT_TRUE(ports.shown.empty());
    ports.accept = true;
    module.ShowAlcoJournalReport();
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_EQ(ports.captions, (std::vector<std::string>{kAlcoJournalCaption, kAlcoJournalCaption}));
    const report::TPreparedReport& r = ports.shown.back();
    EXPECT_FALSE(r.FindText("ООО Винторг 7701000000", false).empty());
    // In: 12 x 0.75 / 10; out: -2 + 1 + 3 + 3 bottles.
    EXPECT_FALSE(r.FindText(rtl::FormatFloat("0.0000", 0.9), false).empty());
    // -2 + 1 + 3 + 3 = 5 bottles at 0.075 decalitres make 0.375.
    EXPECT_FALSE(r.FindText(rtl::FormatFloat("0.0000", 5 * 0.075), false).empty());
}

}  // namespace
}  // namespace warehouse::stock::testing
