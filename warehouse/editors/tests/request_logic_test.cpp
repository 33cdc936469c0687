// The request editor's rules: proposals by minimum remainders (the norm,
// groups and subgroups, the count), moving proposals in, the restricted
// operator, the sales analysis' walk (the worked example, two zero
// stretches, a stock count, rows without an amount) on movements and on a
// trade database's receipts, sales and transfers, and the save: stored,
// posted and reported together, the request file after the commit, a
// failed file retried without storing the request twice.
#include "warehouse/editors/request_logic.h"

#include <gtest/gtest.h>

#include "data/events/ware_movement_records.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"

namespace warehouse::editors {
namespace {

// Seconds and milliseconds are zero and the hour defaults to midnight, so a date without a time
// means the start of that day. Several boundary cases below depend on that.
rtl::TDateTime At(int y, int mo, int d, int h = 0, int mi = 0)
{
    return rtl::EncodeDateTime(y, mo, d, h, mi, 0, 0);
}

TEST(RequestProposals, NormMinusRemainder)
{
    // The expected values follow the larger of the two norms less the remainder: {5, 3, 1} gives 5
    // - 1 = 4 and {2, 8, 1} gives 8 - 1 = 7. A remainder equal to or above the norm yields nullopt
    // rather than zero or a negative number, and a fraction survives: 5 - 4.5 = 0.5.
    const struct {
        double minRem, optimal, remainder;
        std::optional<double> expected;
    } cases[] = {
        {5, 3, 1, 4}, {5, 3, 5, std::nullopt}, {5, 3, 7, std::nullopt}, {2, 8, 1, 7}, {0, 0, 0, std::nullopt},
        {5, 3, 4.5, 0.5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProposedRequestQuantity(c.minRem, c.optimal, c.remainder), c.expected)
            << c.minRem << " " << c.optimal << " " << c.remainder;
}

TEST(RequestProposals, GroupsSubgroupsAndCount)
{
    // 1 <- 2 <- 3; 9 is its own parent; 7 <-> 8 a loop.
    const std::map<std::int32_t, std::int32_t> parents{{1, 0}, {2, 1}, {3, 2}, {9, 9}, {7, 8}, {8, 7}};
    // Membership climbs from the ware's group through its parents, so 3 reaches 1 by way of 2, but
    // 1 never reaches 3. A group also lies within itself.
    EXPECT_TRUE(GroupWithin(3, 1, parents));
    EXPECT_TRUE(GroupWithin(3, 3, parents));
    EXPECT_FALSE(GroupWithin(1, 3, parents));
    // Group 0 stands for no limit: even 42, which is missing from the map, is accepted.
    EXPECT_TRUE(GroupWithin(42, 0, parents));
    // A group that is its own parent has to end the climb with false; following parents without a
    // stop would hang here.
    EXPECT_FALSE(GroupWithin(9, 1, parents));
    EXPECT_FALSE(GroupWithin(7, 1, parents)) << "a loop ends";
    const std::vector<TRequestCandidate> candidates{
        {10, 3, 5, 3, 1}, {11, 9, 5, 0, 0}, {12, 2, 2, 0, 5}, {13, 1, 4, 0, 1}, {14, 2, 6, 0, 0}};
    // Group 1 takes in groups 2 and 3 as well: ware 10 needs 5 - 1 = 4, ware 13 needs 4 - 1 = 3
    // and ware 14 needs 6 - 0 = 6. Ware 11 falls out through its group 9, and ware 12 because its
    // 5 in stock exceed its norm of 2.
    EXPECT_EQ(ProposeByMinRemainders(candidates, 1, parents, 20),
              (std::vector<TRequestLine>{{10, 4}, {13, 3}, {14, 6}}));
    // With no group limit ware 11 qualifies too, and the count of 2 ends the list after the first
    // two proposals, before 13 and 14.
    EXPECT_EQ(ProposeByMinRemainders(candidates, 0, parents, 2), (std::vector<TRequestLine>{{10, 4}, {11, 5}}));
}

TEST(RequestProposals, MovingKeepsTheLargerInCodeOrder)
{
    const std::vector<TRequestLine> lines{{30, 5}, {10, 1}};
    // Each proposal tries one outcome: 20 is new, 30 keeps its requested 5 against 3, 10 rises
    // from 1 to 4, and 40 is new with a zero quantity. The result is sorted by code although
    // neither input is.
    const std::vector<TRequestLine> proposals{{20, 2}, {30, 3}, {10, 4}, {40, 0}};
    EXPECT_EQ(MoveProposals(lines, proposals), (std::vector<TRequestLine>{{10, 4}, {20, 2}, {30, 5}, {40, 0}}))
        << "a ware not requested counts as -1, so even 0 comes in";
    // Dropping a single proposal also keeps the larger quantity, 7 over both 5 and 2, but works on
    // the list in place and appends a new ware at the end: 11 stays behind 30, where MoveProposals
    // would sort it first.
    std::vector<TRequestLine> dropped{{30, 5}};
    DropProposal(dropped, {30, 7});
    DropProposal(dropped, {30, 2});
    DropProposal(dropped, {11, 1});
    EXPECT_EQ(dropped, (std::vector<TRequestLine>{{30, 7}, {11, 1}}));
}

TEST(RequestRestriction, LoweringRefusedOnlyWhereItApplies)
{
    // A stored request is measured against its stored quantities and a newly created one against
    // the analysis result, so each context fills just the map its rule reads.
    TRestrictionContext stored;
    stored.restricted = true;
    stored.stored = {{10, 5}};
    TRestrictionContext fresh;
    fresh.restricted = true;
    fresh.createdNew = true;
    fresh.analysis = {{10, 16}};
    // The copies are taken after the maps are filled, so freshInsert differs from fresh by one
    // flag and free differs from stored by one flag. Moving a copy up would leave its map empty
    // and make its case pass for the wrong reason.
    TRestrictionContext freshInsert = fresh;
    freshInsert.inserting = true;
    TRestrictionContext free = stored;
    free.restricted = false;
    // Refusal and editability are separate answers. Raising ware 10 from 5 to 6 passes the
    // quantity check, yet its line is not editable, because editability depends on the ware being
    // covered by the restriction and not on the quantity tried.
    const struct {
        const char* name;
        const TRestrictionContext* c;
        std::optional<std::int32_t> ware;
        double qty;
        bool refused;
        bool editable;
    } cases[] = {
        {"stored ware lowered", &stored, 10, 4, true, false},
        {"stored ware raised", &stored, 10, 6, false, false},
        {"ware added since opening lowered", &stored, 11, 1, false, true},
        {"line without a ware", &stored, std::nullopt, -1, true, false},
        {"new request below the analysis", &fresh, 10, 15, true, false},
        {"new request at the analysis", &fresh, 10, 16, false, false},
        {"new request, ware not analysed", &fresh, 11, 1, false, true},
        {"new request while inserting", &freshInsert, 10, 1, false, true},
        {"operator not restricted", &free, 10, 1, false, true},
    };
    for (const auto& c : cases) {
        const auto r = CheckRequestQuantity(*c.c, c.ware, c.qty);
        EXPECT_EQ(r.has_value(), c.refused) << c.name;
        if (r) {
            EXPECT_EQ(*r, kRequestLoweringRefused);
        }
        EXPECT_EQ(RequestLineEditable(*c.c, c.ware), c.editable) << c.name;
    }
}

TEST(RequestSave, ChecksInOrder)
{
    // Early rows break several rules at once to fix the order: the first also lacks a number and a
    // receiver, yet the missing lines are reported, and the second lacks a receiver, yet the
    // number comes first. A number of one space counts as blank. A new request may omit it, since
    // saving generates one.
    const struct {
        const char* name;
        std::vector<TRequestLine> lines;
        bool stored;
        const char* docNo;
        std::int32_t receiver;
        std::optional<std::string> error;
    } cases[] = {
        {"no lines", {}, true, "", -1, "В заявке нет товаров"},
        {"stored without a number", {{1, 1}}, true, " ", -1, "Укажите номер документа"},
        {"new without a number is fine", {{1, 1}}, false, "", 4, std::nullopt},
        {"no receiver", {{1, 1}}, false, "З-1", -1, "Укажите получателя заявки"},
        {"a zero quantity", {{1, 1}, {2, 0}}, false, "З-1", 4,
         "Укажите запрашиваемое количество (положительное число)"},
        {"sound", {{1, 0.5}}, true, "З-1", 4, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RequestSaveError(c.lines, c.stored, c.docNo, c.receiver), c.error) << c.name;
}

// The worked example: 30 in stock the day before, three sold a day from
// the 2nd to the 11th, nothing until 5 arrive on the 21st.
std::vector<TWareMovement> WorkedExample()
{
    // Amounts are positive in every row and the type gives the direction: 100 adds and 300
    // subtracts as a sale. The receipt on 30 November precedes the analysed period, so it has to
    // enter as the opening balance.
    std::vector<TWareMovement> m;
    m.push_back({100, At(2026, 11, 30, 12), 30});
    for (int d = 2; d <= 11; ++d)
        m.push_back({300, At(2026, 12, d, 12), 3});
    m.push_back({100, At(2026, 12, 21, 12), 5});
    return m;
}

TAnalysisSettings Settings(bool growth)
{
    // The period from 1 to 31 December counts as 30 days, the total from which the zero days are
    // taken. The growth percentage is set even when growth is off, so the flag alone decides
    // whether it applies.
    TAnalysisSettings s;
    s.planningDays = 14;
    s.begin = At(2026, 12, 1);
    s.end = At(2026, 12, 31);
    s.growthOn = growth;
    s.growthPercent = 10;
    return s;
}

TEST(SalesAnalysis, WorkedExample)
{
    const auto s = Settings(false);
    const TSalesWalk w = WalkMovements(MovementsForAnalysis(WorkedExample(), s.begin, s.end), s.begin, s.end);
    // Ten sales of 3 make 30 and empty the stock on the 11th. It stays empty until the 21st, which
    // gives 10 zero days, and the receipt then leaves a balance of 5.
    EXPECT_EQ(w.sales, 30);
    EXPECT_EQ(w.zeroDays, 10);
    EXPECT_EQ(w.balance, 5);
    const auto row = AnalyseWare(s, 10, "Чай", 5, w);
    ASSERT_TRUE(row);
    // Of 30 days 10 were at zero, leaving 20 available. The speed is 30 / 20 = 1.5 a day, 14
    // planned days need 21, and less the 5 in stock 16 are requested.
    EXPECT_EQ(row->availableDays, 20);
    EXPECT_DOUBLE_EQ(row->salesSpeed, 1.5);
    EXPECT_EQ(row->optimalAmount, 21);
    EXPECT_EQ(row->requestedAmount, 16);
    const auto grown = AnalyseWare(Settings(true), 10, "Чай", 5, w);
    ASSERT_TRUE(grown);
    // Growth acts on the amount to request and not on the optimal amount: 16 raised by 10 percent
    // is 17.6, and the fraction is dropped. Raising 21 first would give 23.1 - 5 = 18.1 and so a
    // different result.
    EXPECT_EQ(grown->requestedAmount, 17);
}

TEST(SalesAnalysis, WalkCases)
{
    const auto b = At(2026, 12, 1), e = At(2026, 12, 31);
    // The two zero stretches follow an empty start: days 1 to 4, 6 to 10 and 12 to 20 give 3 + 4 +
    // 8 = 15. In the rounding case each amount is rounded by itself, 2.6 to 3 and 1.4 to 1,
    // leaving 2; rounding the difference of 1.2 would leave 1. Types 400 and 500 empty the stock
    // on the 5th, which makes 26 zero days, but they add nothing to sales.
    const struct {
        const char* name;
        std::vector<TWareMovement> moves;
        std::int64_t sales, zeroDays, balance;
    } cases[] = {
        {"nothing at all: the whole period at zero", {}, 0, 30, 0},
        {"two zero stretches",
         {{100, At(2026, 12, 4), 2},
          {300, At(2026, 12, 6), 2},
          {100, At(2026, 12, 10), 1},
          {300, At(2026, 12, 12), 1},
          {100, At(2026, 12, 20), 9}},
         3, 3 + 4 + 8, 9},
        {"a row without an amount is skipped", {{100, At(2026, 12, 4), std::nullopt}}, 0, 30, 0},
        {"a stock count sets the balance", {{100, At(2026, 11, 1), 1}, {1, At(2026, 12, 5), 7}}, 0, 0, 7},
        {"amounts rounded to whole numbers", {{100, At(2026, 11, 1), 2.6}, {300, At(2026, 12, 3), 1.4}}, 1, 0, 2},
        {"other types change nothing", {{100, At(2026, 11, 1), 2}, {2, At(2026, 12, 3), 50}}, 0, 0, 2},
        {"transfers and expenditures subtract",
         {{100, At(2026, 11, 1), 4}, {400, At(2026, 12, 3), 2}, {500, At(2026, 12, 5), 2}},
         0, 26, 0},
    };
    for (const auto& c : cases) {
        // The selection runs before the walk, as in real use, so these cases cover both functions
        // together.
        const TSalesWalk w = WalkMovements(MovementsForAnalysis(c.moves, b, e), b, e);
        EXPECT_EQ(w.sales, c.sales) << c.name;
        EXPECT_EQ(w.zeroDays, c.zeroDays) << c.name;
        EXPECT_EQ(w.balance, c.balance) << c.name;
    }
}

TEST(SalesAnalysis, ReadFromTheLatestStockCountAndUpToTheStartOfE)
{
    // E carries a time of 18:00 on purpose: the sale at 9:00 that day lies before E but after its
    // midnight, so it shows that the cut falls at the start of the day.
    const auto b = At(2026, 12, 10), e = At(2026, 12, 31, 18);
    const std::vector<TWareMovement> all{{100, At(2026, 11, 1), 50},
                                         {1, At(2026, 11, 20), 3},
                                         {1, At(2026, 12, 10, 15), 4},
                                         {1, At(2026, 12, 12), 9},
                                         {300, At(2026, 12, 31, 9), 1}};
    const auto chosen = MovementsForAnalysis(all, b, e);
    // Reading starts at the latest count dated no later than B's day, here the one at 15:00
    // although B itself is midnight. The count of the 12th comes after B, so it is read as an
    // ordinary movement and does not become the start.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].time.Value(), At(2026, 12, 10, 15).Value()) << "the count on B's day itself";
    EXPECT_EQ(chosen[1].amount, 9) << "the sale on E's day is not read";
    // Without a count on or before B everything up to E is read.
    EXPECT_EQ(MovementsForAnalysis({{100, At(2026, 11, 1), 1}, {1, At(2026, 12, 12), 9}}, b, e).size(), 2u);
}

// Rows are inserted by plain SQL on top of the inherited database fixture, so a test can set up
// states without going through the code it checks.
class RequestOnDatabase : public warehouse::testing::KindsTest {
protected:
    // Writes a completed, non-internal document with a single line. The line's code is the
    // document's code times ten, so distinct document codes keep the line codes distinct too.
    // Passing flags 1 makes a row that the readers must not take for a receipt.
    void Receipt(int code, rtl::TDateTime at, int provider, int ware, double amount, int flags = 0)
    {
        Sql("insert into wareComings (code, docNo, dateTime, providerCode, isInternal, flags, isComplete, "
            "fMainStore) values (" +
            std::to_string(code) + ", 'П', '" + Stamp(at) + "', " + std::to_string(provider) + ", 0, " +
            std::to_string(flags) + ", 1, 0)");
        Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice) values (" +
            std::to_string(code * 10) + ", " + std::to_string(code) + ", " + std::to_string(ware) + ", " +
            std::to_string(amount) + ", 10)");
    }
    void Sale(int n, rtl::TDateTime at, int ware, double amount)
    {
        // WsID is fixed at 1, so n is what tells the sales of one test apart. TIMESTAMP is quoted
        // because it is also an SQL type name.
        Sql("insert into WareSell (WsID, CheckID, \"TIMESTAMP\", WareCode, Amount) values (1, " + std::to_string(n) +
            ", '" + Stamp(at) + "', " + std::to_string(ware) + ", " + std::to_string(amount) + ")");
    }
    static std::string Stamp(rtl::TDateTime t)
    {
        const auto d = rtl::DecodeDate(t);
        const auto h = rtl::DecodeTime(t);
        char buf[32];
        // Seconds are written as 00, which loses nothing for times built by At. The text takes 19
        // characters and a terminator, well within the buffer.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:00", d.year, d.month, d.day, h.hour, h.minute);
        return buf;
    }
    // Counts by the flag alone, so a row added through Receipt with flags 1 would be counted as
    // well.
    int Requests() { return Int("select count(*) from wareComings where flags = 1"); }
};

TEST_F(RequestOnDatabase, SalesAnalysisFromStoredMovements)
{
    // Ware 102 from provider 3: the worked example as receipts and sales;
    // a request's line (flags 1) is no receipt and a transfer takes none.
    Sql("update Wares set Amount = 5 where Code = 102");
    Receipt(1, At(2026, 11, 30, 12), 3, 102, 30);
    for (int d = 2; d <= 11; ++d)
        Sale(d, At(2026, 12, d, 12), 102, 3);
    Receipt(2, At(2026, 12, 21, 12), 3, 102, 5);
    // Were this row taken for a receipt, the stretch at zero would end on the 15th instead of the
    // 21st, and the 20 available days below would become 26.
    Receipt(3, At(2026, 12, 15, 12), 3, 102, 100, 1);
    // Another provider's ware is not analysed.
    Receipt(4, At(2026, 12, 1, 12), 5, 101, 1);
    std::vector<TRequestLine> request{{102, 1}, {101, 2}};
    // The request is passed by pointer and changed in place: the line for 102 rises from 1 to 16,
    // while 101, which belongs to another provider, keeps its 2. A null pointer runs the analysis
    // without touching a request.
    const auto rows = RunSalesAnalysis(Settings(false), 3, &request);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].code, 102);
    EXPECT_EQ(rows[0].salesCount, 30);
    EXPECT_EQ(rows[0].availableDays, 20);
    EXPECT_EQ(rows[0].optimalAmount, 21);
    EXPECT_EQ(rows[0].requestedAmount, 16);
    EXPECT_EQ(request, (std::vector<TRequestLine>{{102, 16}, {101, 2}})) << "the request's line follows";
    EXPECT_TRUE(RunSalesAnalysis(Settings(false), 42, nullptr).empty());
}

TEST_F(RequestOnDatabase, SaveStoresPostsAndReportsThenWritesTheFileAndRetriesWithoutASecondRequest)
{
    int writes = 0;
    bool failFile = true;
    std::vector<std::int32_t> writtenCodes;
    TRequestSaver::TEnv env;
    // A fixed clock keeps the document's date independent of the day the test runs.
    env.now = [] { return At(2026, 12, 29, 10); };
    // The receiver below is 4, so the request is not for the own object and a file is due.
    env.ownObject = 7;
    env.autocreateFile = true;
    env.writeFile = [&](const TRequestParaDoc& doc) -> std::string {
        // The call is counted and its code recorded before the possible throw, so failed attempts
        // appear in both.
        ++writes;
        writtenCodes.push_back(doc.code);
        if (failFile)
            throw rtl::Exception("Ошибка ввода/вывода: нет места");
        return doc.docID + "." + std::to_string(doc.providerCode);
    };
    TRequestSaver saver(env);
    // Minus one starts a new request; after the first save Code() returns the stored code instead.
    saver.Reset(-1);
    TRequestHeader header;
    header.receiverCode = 4;
    header.notes = "к пятнице";
    const std::vector<TRequestLine> lines{{101, 3}, {102, 1.5}};
    // Save throws, so the assignment never happens and header.docNo stays empty. That is why the
    // number is read back from the database further down; without it the retry would carry a
    // header that differs from the stored request.
    EXPECT_THROW(header.docNo = saver.Save(header, lines), rtl::Exception);
    // Stored, posted and reported although the file failed.
    EXPECT_EQ(Requests(), 1);
    EXPECT_EQ(Int("select count(*) from wareComings where flags = 1 and isComplete = 1"), 1);
    EXPECT_EQ(Int("select count(*) from waresInComings i inner join wareComings c on c.code = i.wareComingCode "
                  "where c.flags = 1"),
              2);
    EXPECT_FALSE(Records().empty()) << "reported to the office";
    // The saver has to remember the code even though Save ended in an exception, or the next call
    // would insert a second request.
    ASSERT_GE(saver.Code(), 0);
    EXPECT_TRUE(saver.FilePending());
    header.docNo = rtl::VarToStr(Value("select docNo from wareComings where flags = 1"));
    EXPECT_FALSE(header.docNo.empty()) << "a blank number is generated";
    // OK again: the file for that request, no second request.
    failFile = false;
    // Header and lines are unchanged and the file is still pending, so this call has just the file
    // left to write.
    saver.Save(header, lines);
    EXPECT_EQ(Requests(), 1);
    EXPECT_FALSE(saver.FilePending());
    ASSERT_EQ(writtenCodes.size(), 2u);
    EXPECT_EQ(writtenCodes[0], writtenCodes[1]);
    // Changed content updates the stored request.
    saver.Save(header, {{101, 4}});
    EXPECT_EQ(Requests(), 1);
    // The query expects one row: the two earlier lines have been replaced by the single new one,
    // not added to.
    EXPECT_DOUBLE_EQ(Num("select i.incAmount from waresInComings i inner join wareComings c on "
                         "c.code = i.wareComingCode where c.flags = 1"),
                     4);
    // One failed attempt, one retry and one file for the changed content.
    EXPECT_EQ(writes, 3);
}

TEST_F(RequestOnDatabase, NoFileForTheOwnObjectOrWithTheOptionOff)
{
    int writes = 0;
    // Each pair removes one condition: receiver 7 is the own object while the option is on, and
    // receiver 4 is another object while the option is off. Both requests are still stored, as the
    // count of 2 shows.
    for (const auto& [receiver, autocreate] : {std::pair{7, true}, std::pair{4, false}}) {
        TRequestSaver::TEnv env;
        env.now = [] { return At(2026, 12, 29, 10); };
        env.ownObject = 7;
        env.autocreateFile = autocreate;
        env.writeFile = [&writes](const TRequestParaDoc&) -> std::string {
            ++writes;
            return "x";
        };
        TRequestSaver saver(env);
        saver.Reset(-1);
        TRequestHeader header;
        header.receiverCode = receiver;
        saver.Save(header, {{101, 1}});
    }
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(Requests(), 2);
}

}  // namespace
}  // namespace warehouse::editors

namespace warehouse::editors {
namespace {

TEST(RequestProposals, AnalysisRowsMergeIntoTheRequest)
{
    // Unlike MoveProposals, this merge keeps the existing order, appends new wares at the end and
    // skips a zero amount. Ware 10 keeps its 20 against 16, 30 rises from 5 to 7, 20 is left out
    // and 40 is added.
    std::vector<TRequestLine> lines{{30, 5}, {10, 20}};
    std::vector<TAnalysisRow> rows(4);
    rows[0].code = 10, rows[0].requestedAmount = 16;
    rows[1].code = 20, rows[1].requestedAmount = 0;
    rows[2].code = 30, rows[2].requestedAmount = 7;
    rows[3].code = 40, rows[3].requestedAmount = 2;
    MoveAnalysisRows(lines, rows);
    EXPECT_EQ(lines, (std::vector<TRequestLine>{{30, 7}, {10, 20}, {40, 2}}))
        << "one line per ware, a requested ware rises only, a row without an amount stays out";
}

TEST(SalesAnalysis, StartChecksInOrder)
{
    const auto b = At(2026, 12, 1), e = At(2026, 12, 31);
    // The row with reversed dates and zero days fixes the order: the dates are reported before the
    // planning days. Equal dates are accepted, so a period may begin and end on the same day.
    const struct {
        std::optional<std::int32_t> provider;
        int days;
        std::optional<rtl::TDateTime> begin, end;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, 0, std::nullopt, std::nullopt, "Не выбран поставщик товаров"},
        {3, 14, e, b, "Дата начала периода анализа не может быть меньше "},
        {3, 0, e, b, "Дата начала периода анализа не может быть меньше "},
        {3, 0, b, e, "Укажите период планирования в днях"},
        {3, 14, std::nullopt, e, "Укажите дату начала периода анализа"},
        {3, 14, b, std::nullopt, "Укажите дату окончания периода анализа"},
        {3, 14, b, e, std::nullopt},
        {3, 14, b, b, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisStartError(c.provider, c.days, c.begin, c.end), c.expected) << c.days;
    // The time of day is dropped, then the 14 days are counted both ways from 30 December:
    // planning runs to 13 January and the analysis starts on 16 December. The two periods meet at
    // midnight of the current day.
    const TAnalysisDates d = CalculatePlanningAndAnalizeDates(14, At(2026, 12, 30, 15, 20));
    EXPECT_EQ(d.planningBegin.Value(), At(2026, 12, 30).Value());
    EXPECT_EQ(d.planningEnd.Value(), At(2027, 1, 13).Value());
    EXPECT_EQ(d.analysisBegin.Value(), At(2026, 12, 16).Value());
    EXPECT_EQ(d.analysisEnd.Value(), At(2026, 12, 30).Value());
}

TEST(RequestTerminal, OptimalMinusRemainderElseOne)
{
    // When the difference is zero or negative the quantity falls back to 1, so a scanned ware
    // always gets a positive amount in these cases. A positive fraction is kept as it is: 2.5 - 1
    // = 1.5.
    const struct {
        double optimal, remainder, expected;
    } cases[] = {{10, 4, 6}, {4, 4, 1}, {3, 5, 1}, {0, 0, 1}, {2.5, 1, 1.5}};
    for (const auto& c : cases)
        EXPECT_EQ(TerminalRequestQuantity(c.optimal, c.remainder), c.expected) << c.optimal << " " << c.remainder;
    EXPECT_EQ(UnknownBarcodesWarning(3), "С ТСД принято неизвестных штрих-кодов: 3\r\nОни проигнорированы");
}

TEST_F(RequestOnDatabase, CandidatesFromTheCatalogueAndTheProvidersReceipts)
{
    // 101: 10 in stock, minimum 12 (proposed); 102: none, minimum 3,
    // optimal 8 (proposed); 103: none but disabled; 104: above its minimum.
    Sql("update Wares set MinRemainder = 12, GroupCode = 2 where Code = 101");
    Sql("update Wares set MinRemainder = 3, GroupCode = 1 where Code = 102");
    Sql("update Wares set MinRemainder = 3, Is_Disabled = 1 where Code = 103");
    AddWare(104, 9, 10);
    Sql("update Wares set MinRemainder = 3 where Code = 104");
    Sql("insert into WareAttrs (WareCode, OptimalQty) values (102, 8)");
    Sql("insert into wareGroups (groupCode, parentGroupCode, groupName) values (1, 0, 'Напитки')");
    Sql("insert into wareGroups (groupCode, parentGroupCode, groupName) values (2, 1, 'Соки')");
    // Minus one means no provider filter, so wares qualify here before any receipt exists.
    const auto all = ReadRequestCandidates(-1, 45, At(2026, 12, 30));
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].code, 101);
    EXPECT_EQ(all[0].groupCode, 2);
    EXPECT_EQ(all[0].remainder, 10);
    EXPECT_EQ(all[1].optimalQty, 8);
    const auto parents = ReadWareGroupParents();
    // Ware 101 needs 12 - 10 = 2. Ware 102 has none in stock and takes its optimal 8 over its
    // minimum of 3.
    EXPECT_EQ(ProposeByMinRemainders(all, 1, parents, 20), (std::vector<TRequestLine>{{101, 2}, {102, 8}}))
        << "a ware of a subgroup counts for its parent group";
    EXPECT_EQ(ProposeByMinRemainders(all, 2, parents, 20), (std::vector<TRequestLine>{{101, 2}}));
    // By provider: only a completed supplier receipt within the depth counts.
    Receipt(1, At(2026, 12, 20), 3, 101, 5);
    // A depth of 45 days from 30 December reaches back to 15 November, so this receipt is too old
    // at first. A depth of 100 days reaches 21 September and takes it in.
    Receipt(2, At(2026, 10, 1), 3, 102, 5);
    Receipt(3, At(2026, 12, 20), 5, 102, 5);
    Receipt(4, At(2026, 12, 21), 3, 102, 5, 1);
    const auto byProvider = ReadRequestCandidates(3, 45, At(2026, 12, 30));
    ASSERT_EQ(byProvider.size(), 1u);
    EXPECT_EQ(byProvider[0].code, 101);
    EXPECT_EQ(ReadRequestCandidates(3, 100, At(2026, 12, 30)).size(), 2u) << "a deeper look finds the October one";
}

TEST(RequestComings, TwoMonthsBeforeKeepsTheDayOrTakesTheMonthsLast)
{
    // The time of day is dropped and the year may change, as from February to December. A day the
    // target month lacks becomes its last: 31 January leads to 30 November, and 30 April to 28
    // February, or to the 29th in a leap year.
    const struct {
        rtl::TDateTime today, expected;
    } cases[] = {
        {At(2026, 12, 30, 15, 20), At(2026, 10, 30)},
        {At(2026, 2, 10), At(2025, 12, 10)},
        {At(2026, 1, 31), At(2025, 11, 30)},
        {At(2026, 4, 30), At(2026, 2, 28)},
        {At(2028, 4, 30), At(2028, 2, 29)},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(TwoMonthsBefore(c.today).Value(), c.expected.Value()) << rtl::DecodeDate(c.today).month;
}

TEST_F(RequestOnDatabase, ComingsJournalStartsAtTheLatestReceiptTwoMonthsBack)
{
    const rtl::TDateTime now = At(2026, 12, 30, 10, 0);
    // None of the provider's receipts is old enough: from the beginning.
    Receipt(1, At(2026, 12, 1), 3, 101, 5);
    // A zero date stands for the beginning. This check has to run before the older receipts are
    // inserted, since they would move the start.
    EXPECT_DOUBLE_EQ(ProviderComingsJournalStart(3, now).Value(), 0.0);
    // The latest on or before 30.10 counts, that day's evening included;
    // another provider's, a deleted one and a request do not.
    Receipt(2, At(2026, 9, 1, 9, 0), 3, 101, 5);
    Receipt(3, At(2026, 10, 30, 18, 0), 3, 101, 5);
    Receipt(4, At(2026, 10, 29), 4, 101, 5);
    Receipt(5, At(2026, 10, 30, 19, 0), 3, 101, 5, 1);
    // This row and the one before it are later on the same day than the receipt at 18:00, so
    // counting either would move the expected start to 19:00 or 20:00.
    Sql("insert into wareComings (code, docNo, dateTime, providerCode, isInternal, flags, isComplete, fMainStore) "
        "values (6, 'З', '2026-10-30 20:00:00', 3, 1, 1, 1, 0)");
    EXPECT_DOUBLE_EQ(ProviderComingsJournalStart(3, now).Value(), At(2026, 10, 30, 18, 0).Value());
    EXPECT_DOUBLE_EQ(ProviderComingsJournalStart(4, now).Value(), At(2026, 10, 29).Value());
    EXPECT_DOUBLE_EQ(ProviderComingsJournalStart(9, now).Value(), 0.0);
}

TEST(RequestScan, ScannedWaresFate)
{
    // The rows fix the order of the decisions: an unknown ware (-1) is refused first, then a
    // service even if it is already in the request. A ware in the request is then moved to, also
    // when the request is read-only, and read-only matters just for a ware that would have to be
    // appended.
    const struct {
        std::int32_t ware;
        bool service, readOnly, inRequest;
        TRequestScanStep step;
        const char* error;
    } cases[] = {
        {-1, false, false, false, TRequestScanStep::Refused, "Товар со штрих-кодом 4600 не найден"},
        {-1, false, true, false, TRequestScanStep::Refused, "Товар со штрих-кодом 4600 не найден"},
        {12, true, false, false, TRequestScanStep::Refused, "Услуга не может участвовать в заявке (код услуги: 12)"},
        {12, true, false, true, TRequestScanStep::Refused, "Услуга не может участвовать в заявке (код услуги: 12)"},
        {12, false, false, true, TRequestScanStep::MoveToLine, ""},
        {12, false, true, true, TRequestScanStep::MoveToLine, ""},
        {12, false, true, false, TRequestScanStep::Refused, "В заявке нет товара \"Сок\" с кодом 12"},
        {12, false, false, false, TRequestScanStep::Append, ""},
    };
    for (const auto& c : cases) {
        const TRequestScan scan = DecideRequestScan("4600", c.ware, c.service, "Сок", c.readOnly, c.inRequest);
        EXPECT_EQ(scan.step, c.step) << c.ware << c.service << c.readOnly << c.inRequest;
        EXPECT_EQ(scan.error, c.error);
    }
}

TEST(RequestKeyboard, DownOrTabTwiceOnTheLastLineAppends)
{
    // Each step: a key (true) or a move (false) at the row of count rows,
    // and whether a line is appended then.
    const struct {
        // The steps share one object, so each result depends on those before it and a step cannot
        // be moved or removed alone. The last line is row count - 1, which also covers the empty
        // grid, where row -1 matches a count of 0.
        bool key;
        int row, count;
        bool appends;
    } steps[] = {
        {true, 0, 3, false},   // not the last line
        {true, 2, 3, false},   // arms
        {true, 2, 3, true},    // appends
        {true, 3, 4, false},   // the new last line arms again
        {false, 1, 4, false},  // a click elsewhere disarms
        {true, 3, 4, false},   // arms anew
        {false, 3, 4, false},  // staying on the last line keeps it armed
        {true, 3, 4, true},
        {true, -1, 0, false},  // an empty grid arms
        {true, -1, 0, true},
    };
    TKeyboardAppend append;
    int i = 0;
    for (const auto& s : steps) {
        // A move returns nothing, so the comma expression supplies false: moving may arm or disarm
        // but never appends.
        const bool appended = s.key ? append.Key(s.row, s.count) : (append.Moved(s.row, s.count), false);
        EXPECT_EQ(appended, s.appends) << "step " << i++;
    }
}

}  // namespace
}  // namespace warehouse::editors
