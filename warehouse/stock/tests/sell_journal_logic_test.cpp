// The current shift's sales journal: the receipts' texts, the place kept
// across refreshes, a refresh that reads only the new receipts (and the
// whole list only when receipts went away or came in behind the newest),
// and the same on a trade database that a second connection writes
// receipts into, as the cash desks do.
#include "warehouse/stock/sell_journal_logic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/shop/shop_storage.h"
#include "data/tradedb/tests/trade_db_fixture.h"
#include "platform/rtl/format_settings.h"

namespace warehouse {
namespace {

using rtl::Variant;

// Minutes count within one hour, so they must stay between 0 and 59; a larger minute means a newer
// receipt.
rtl::TDateTime At(int minute) { return rtl::EncodeDateTime(2024, 3, 5, 10, minute, 0, 0); }

// By default the receipt is a sale paid exactly, which shows no change. Passing std::nullopt
// stands for a sum the table does not hold, which is different from zero.
TSellCheck Check(std::int32_t id, int minute, std::optional<double> total = 100.0, std::optional<double> paid = 100.0)
{
    TSellCheck c;
    c.checkId = id;
    c.checkTime = At(minute);
    c.checkTotal = total;
    c.paidSum = paid;
    return c;
}

// The receipts as the trade table holds them, in any order; what each
// read asked for is recorded.
class TScriptedJournal final : public ISellJournalSource {
public:
    std::vector<TSellCheck> Checks() override
    {
        calls.push_back("all");
        return Sorted(table);
    }
    std::vector<TSellCheck> ChecksFrom(rtl::TDateTime since) override
    {
        calls.push_back("from");
        std::vector<TSellCheck> fresh;
        // The bound is inclusive, so a receipt that shares the newest known time is still found.
        // The read therefore also returns receipts the journal already holds, and the journal has
        // to recognise them by more than their time.
        for (const TSellCheck& c : table)
            if (c.checkTime >= since) fresh.push_back(c);
        return Sorted(fresh);
    }
    // This call is not recorded, so the expected call lists below leave out the count even though
    // a refresh may ask for it.
    std::int64_t CheckCount() override { return static_cast<std::int64_t>(table.size()); }
    // One line carrying the asked id is enough for a test to tell whose lines the journal holds.
    std::vector<TSellLine> Lines(std::int32_t checkId) override
    {
        calls.push_back("lines " + std::to_string(checkId));
        TSellLine l;
        l.checkId = checkId;
        return {l};
    }
    static std::vector<TSellCheck> Sorted(std::vector<TSellCheck> v)
    {
        // Newest first, and a stable sort keeps receipts of equal time in table order. For
        // receipts 3 and 4, both at minute 3, the source gives 3 before 4; the journal's expected
        // 4, 3 is therefore its own placing of the new receipt on top.
        std::stable_sort(v.begin(), v.end(),
                         [](const TSellCheck& a, const TSellCheck& b) { return a.checkTime > b.checkTime; });
        return v;
    }
    std::vector<TSellCheck> table;
    std::vector<std::string> calls;
};

// The ids come in display order, so comparing them checks the sorting as well as the contents.
std::vector<std::int32_t> Ids(const TWareSellJournalLogic& j)
{
    std::vector<std::int32_t> ids;
    for (const TSellCheck& c : j.Checks()) ids.push_back(c.checkId);
    return ids;
}

class SellJournal : public ::testing::Test {
protected:
    // The texts expected below have a decimal comma and a no-break space between thousands, and
    // they are formatted through these global settings. Without this line the results would depend
    // on the machine or on an earlier test.
    void SetUp() override { rtl::DefaultFormatSettings() = rtl::RussianFormatSettings(); }
};

TEST_F(SellJournal, ReceiptTexts)
{
    // Paid 500 against a total of 100 would show change of 400 on a sale, so this receipt proves
    // that the return flag is what suppresses it.
    TSellCheck ret = Check(1, 1, 100.0, 500.0);
    ret.isReturn = true;
    struct TCase {
        const char* name;
        TSellCheck check;
        std::string info, returnText;
    };
    // The change is paid less total: 1500 - 1234.50 = 265.50. The fourth receipt differs by 0.001,
    // less than half a kopeck, and must not show a change of 0,00.
    const TCase cases[] = {
        {"a return shows no paid sum or change even when they differ", ret, "Итого: 100,00 р.", "возвр."},
        {"a sale paid exactly shows the total only", Check(2, 1, 100.0, 100.0), "Итого: 100,00 р.", ""},
        {"a sale paid more shows the paid sum and the change", Check(3, 1, 1234.5, 1500.0),
         "Итого: 1\u00A0234,50 р.  Уплачено: 1\u00A0500,00 р.  Сдача: 265,50 р.", ""},
        {"a paid sum that differs below a kopeck is paid exactly", Check(4, 1, 10.0, 10.001), "Итого: 10,00 р.", ""},
        {"no paid sum", Check(5, 1, 10.0, std::nullopt), "Итого: 10,00 р.", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TWareSellJournalLogic::MoneyInfo(c.check), c.info);
        EXPECT_EQ(TWareSellJournalLogic::IsReturnText(c.check), c.returnText);
    }
    EXPECT_EQ(TWareSellJournalLogic::WsidName(3), "доп. №3");
    EXPECT_EQ(TWareSellJournalLogic::WsidName(0), "основное");
    EXPECT_EQ(TWareSellJournalLogic::WsidName(12), "доп. №12");

    // A missing sum gives an empty text while zero is printed. Unlike MoneyInfo, this text has no
    // thousands separator: 1234.567 is rounded to "1234,57".
    const std::pair<std::optional<double>, std::string> money[] = {
        {std::nullopt, ""}, {0.0, "0,00"}, {1234.567, "1234,57"}, {-5.5, "-5,50"}};
    for (const auto& [value, text] : money) EXPECT_EQ(TWareSellJournalLogic::CurrencyText(value), text);
    // A discount of zero is blank just like a missing one, which is where this text differs from
    // CurrencyText.
    const std::pair<std::optional<double>, std::string> discounts[] = {
        {std::nullopt, ""}, {0.0, ""}, {12.3, "12,30"}};
    for (const auto& [value, text] : discounts) EXPECT_EQ(TWareSellJournalLogic::DiscountText(value), text);

    TScriptedJournal source;
    // Payment names come from this callback, so the journal can be tested without a table of
    // payments. The id in the answer shows that the receipt's own paymentId was passed on.
    TWareSellJournalLogic journal(source, [](std::int32_t id) { return "оплата " + std::to_string(id); });
    TSellCheck card = Check(6, 1);
    card.paymentId = 2;
    EXPECT_EQ(journal.PayType(card), "оплата 2");
}

TEST_F(SellJournal, OpensOnTheReceiptAndKeepsItAcrossRefreshes)
{
    TScriptedJournal source;
    // Ids and times rise together, from 1510 at minute 0 to 1529 at minute 19, so the newest
    // receipt is also the one with the highest id.
    for (int i = 0; i < 20; ++i) source.table.push_back(Check(1510 + i, i));
    // No payment name callback is given, which is fine here because this test does not call
    // PayType.
    TWareSellJournalLogic journal(source, {});

    struct TCase {
        const char* name;
        std::int32_t asked, shown;
    };
    const TCase cases[] = {
        {"the motion window's receipt", 1520, 1520},
        {"none: the newest", -1, 1529},
        {"an unknown one: the newest", 4444, 1529},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The same journal is shown again for each case, so a place left from the case before must
        // not win over the receipt asked for. Each showing also adds one to FullReads.
        journal.Show(c.asked);
        EXPECT_EQ(journal.CurrentCheckId(), c.shown);
        ASSERT_EQ(journal.Lines().size(), 1u);
        EXPECT_EQ(journal.Lines()[0].checkId, c.shown) << "the current receipt's lines";
    }

    // The last case left the journal on the newest receipt. Going back to 1520 puts the place in
    // the middle of the list, where rows added on top would shift it if the journal kept a row
    // number instead of the receipt.
    journal.Show(1520);
    source.table.push_back(Check(1530, 30));
    source.table.push_back(Check(1531, 31));
    // Clearing drops the reads made by the showings, so the comparison below sees the refresh
    // alone.
    source.calls.clear();
    journal.RefreshData();
    EXPECT_EQ(journal.CurrentCheckId(), 1520) << "the user's place is kept";
    EXPECT_EQ(Ids(journal).front(), 1531) << "the new receipts on top";
    EXPECT_EQ(journal.Checks().size(), 22u);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"from", "lines 1520"}))
        << "only the new receipts and the current receipt's lines are read";

    // The user moves; the next refresh keeps that place.
    journal.SetCurrent(0);
    // SetCurrent took a row number, not an id: row 0 was 1531, and no receipt has arrived since,
    // so the refresh must stay on it.
    journal.RefreshData();
    EXPECT_EQ(journal.CurrentCheckId(), 1531);
    // The count is made up of the three cases in the loop and the later Show(1520); the two
    // refreshes add nothing.
    EXPECT_EQ(journal.FullReads(), 4) << "three showings, no refresh read the list whole";

    // Hiding drops the list as well as the place, and -1 is what the journal reports when it has
    // no current receipt.
    journal.Hide();
    EXPECT_TRUE(journal.Checks().empty());
    EXPECT_EQ(journal.CurrentCheckId(), -1);
}

TEST_F(SellJournal, ARefreshReadsTheListWholeOnlyWhenTheCountDisagrees)
{
    struct TCase {
        const char* name;
        std::function<void(std::vector<TSellCheck>&)> change;
        std::vector<std::int32_t> ids;
        int fullReads;
    };
    // Each case starts with receipts 1, 2 and 3 at minutes 1 to 3, and the opening read counts as
    // one. Receipt 4 at minute 3 is found by reading from the newest time, and the four rows agree
    // with the table. Receipt 9 at minute 1 is not: the journal would hold three rows against a
    // count of four, so it reads the list whole. In that read 9 follows 1, because both have the
    // same time and keep their table order.
    const TCase cases[] = {
        {"nothing new", [](std::vector<TSellCheck>&) {}, {3, 2, 1}, 1},
        {"a receipt at the newest time", [](std::vector<TSellCheck>& t) { t.push_back(Check(4, 3)); }, {4, 3, 2, 1}, 1},
        {"a receipt behind the newest (a desk that was offline)",
         [](std::vector<TSellCheck>& t) { t.push_back(Check(9, 1)); }, {3, 2, 1, 9}, 2},
        {"the shift closed: the receipts went away", [](std::vector<TSellCheck>& t) { t.clear(); }, {}, 2},
        {"a receipt went away", [](std::vector<TSellCheck>& t) { t.erase(t.begin()); }, {3, 2}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedJournal source;
        source.table = {Check(1, 1), Check(2, 2), Check(3, 3)};
        TWareSellJournalLogic journal(source, {});
        journal.Show(2);
        // The change is made between the showing and the refresh, directly in the source's table,
        // so the journal can learn of it only by reading.
        c.change(source.table);
        journal.RefreshData();
        EXPECT_EQ(Ids(journal), c.ids);
        EXPECT_EQ(journal.FullReads(), c.fullReads);
        // The place follows receipt 2 while it is still listed. Otherwise the newest receipt takes
        // over, or -1 when the list is empty, as after the closed shift.
        const bool kept = std::find(c.ids.begin(), c.ids.end(), 2) != c.ids.end();
        EXPECT_EQ(journal.CurrentCheckId(), kept ? 2 : (c.ids.empty() ? -1 : c.ids.front()));
    }
    // An empty journal reads the list whole at each refresh.
    TScriptedJournal empty;
    // With no rows there is no newest time to read from. The receipt that arrives also becomes the
    // current one, since there was no place to keep.
    TWareSellJournalLogic journal(empty, {});
    journal.Show(-1);
    empty.table.push_back(Check(7, 1));
    journal.RefreshData();
    EXPECT_EQ(Ids(journal), std::vector<std::int32_t>{7});
    EXPECT_EQ(journal.CurrentCheckId(), 7);
}

// On the trade database, with a second connection writing as a cash desk.
class SellJournalDb : public data::tradedb::testing::TradeDbTest {
protected:
    // The base class prepares the database first. Two receipts are then written: 1519, older and
    // paid exactly, and 1520, which has the lines that the listing rules are checked on.
    void SetUp() override
    {
        TradeDbTest::SetUp();
        // A skip in the base set-up returns from that function alone, so it has to be checked
        // here. Without the check the statements below would run with no database prepared.
        if (IsSkipped()) return;
        // The schema upgrade has to succeed before the inserts, which name columns of the trade
        // tables; a failure ends the set-up here.
        ASSERT_TRUE(Upgrade());
        Reopen();
        rtl::DefaultFormatSettings() = rtl::RussianFormatSettings();
        Exec("INSERT INTO WareGroups (GroupCode, ParentGroupCode, GroupName) VALUES (0, 0, 'Все')");
        for (const char* sql : {
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS, ExtIdentifier) VALUES (10, 'Сок', 0, 0, "
                 "20, 'EXT-10')",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (11, 'Набор', 0, 0, 20)",
                 "INSERT INTO Wares (Code, Name, GroupCode, IsService, NDS) VALUES (12, 'Часть набора', 0, 0, 20)",
             })
            Exec(sql);
        WriteReceipt(*statements, 1519, 9, 0, 50, 50);
        // The total of 120 matches the lines added below: 100 for the set, 0 for its component and
        // 2 * 10 = 20 for the juice. With 200 paid, the change is 80.
        WriteReceipt(*statements, 1520, 10, 3, 120, 200);
        // The set's own line and its component's line; a line whose set
        // code is 0 stands alone.
        Exec("INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, Price, Cost, "
             "EcrSection, BundlingCode) VALUES (3, 1520, ?, 0, 11, 1, 100, 100, 2, NULL)",
             {Variant(At(10))});
        // BundlingCode 11 names ware 11, the set, as the owner of this line, and that is what
        // keeps it out of the journal. Its cost is 0, because the set's own line already carries
        // the price. TIMESTAMP is quoted because it is also an SQL type name.
        Exec("INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, Price, Cost, "
             "EcrSection, BundlingCode) VALUES (3, 1520, ?, 0, 12, 1, 0, 0, 2, 11)",
             {Variant(At(10))});
        // Here the code is 0 where the set's line has NULL. Both must be listed, so a test for
        // NULL alone would lose this line.
        Exec("INSERT INTO WareSell (WsID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, Price, Cost, "
             "EcrSection, BundlingCode) VALUES (3, 1520, ?, 0, 10, 2, 10, 20, 1, 0)",
             {Variant(At(10))});
    }
    // The connection is a parameter, so a receipt can be written through another one than the
    // fixture's. Values are bound by position and their order must match the column list: the id,
    // the workstation, then the time, although the function takes the minute before the
    // workstation.
    static void WriteReceipt(data::tradedb::ITradeStatements& db, std::int32_t id, int minute, int wsid, double total,
                             double paid)
    {
        db.ExecSQL("INSERT INTO WareChecks (CheckID, WsID, CheckTime, IsReturn, CheckTotal, PaidSum, SumDiscount, "
                   "PaymentID) VALUES (?, ?, ?, 0, ?, ?, 0, 0)",
                   {Variant(id), Variant(wsid), Variant(At(minute)), Variant(total), Variant(paid)});
    }
};

TEST_F(SellJournalDb, AReceiptWrittenByADeskAppearsAtTheNextRefresh)
{
    TTradeSellJournalSource source(*statements);
    TWareSellJournalLogic journal(source, {});
    journal.Show(1520);
    // This check must stop the test on failure, because row 0 is read right after it.
    ASSERT_EQ(Ids(journal), (std::vector<std::int32_t>{1520, 1519}));
    EXPECT_EQ(journal.CurrentCheckId(), 1520);
    // The reference points into the journal's list, so it is read only before the refresh further
    // down, which may rebuild that list.
    const TSellCheck& shown = journal.Checks()[0];
    EXPECT_EQ(shown.wsid, 3);
    EXPECT_EQ(TWareSellJournalLogic::MoneyInfo(shown), "Итого: 120,00 р.  Уплачено: 200,00 р.  Сдача: 80,00 р.");
    EXPECT_EQ(TWareSellJournalLogic::DiscountText(shown.sumDiscount), "");
    std::vector<std::int32_t> wares;
    for (const TSellLine& l : journal.Lines()) wares.push_back(l.wareCode);
    // The lines are sorted for the comparison, so the test does not depend on the order in which
    // the journal lists them.
    std::sort(wares.begin(), wares.end());
    EXPECT_EQ(wares, (std::vector<std::int32_t>{10, 11})) << "the set's component is not listed";
    for (const TSellLine& l : journal.Lines()) {
        if (l.wareCode != 10) continue;
        EXPECT_EQ(l.wareName, "Сок");
        EXPECT_EQ(l.extIdentifier, "EXT-10");
        EXPECT_DOUBLE_EQ(l.amount, 2);
        EXPECT_EQ(TWareSellJournalLogic::CurrencyText(l.cost), "20,00");
        EXPECT_EQ(l.ecrSection, 1);
    }

    // A cash desk on its own connection records a sale through the shop
    // storage, as the sale side writes it.
    auto deskDb = data::testing::StationServer::Get().OpenShared(File());
    // The storage works on deskDb and is declared after it, so it is destroyed first, while the
    // connection still exists.
    auto deskStorage = data::tradedb::TradeShopStorage(*deskDb);
    data::TCheckRecord check;
    check.wsid = 2;
    check.checkTime = At(11);
    check.checkTotal = rtl::Currency::FromInt(30);
    check.paidSum = rtl::Currency::FromInt(50);
    // The receipt goes first because its number comes from the storage, and the sold line needs
    // that number to belong to it.
    const std::int32_t sold = deskStorage->RecordCheck(check);
    data::TSellRecord line;
    line.wsid = 2;
    line.checkId = sold;
    line.timeStamp = At(11);
    line.wareCode = 10;
    line.amount = 3;
    line.price = 10;
    line.cost = 30;
    deskStorage->RecordSell(line);
    // The new receipt is at minute 11, later than the newest at minute 10, and brings the count
    // from two to three. Reading from the newest time is enough, so FullReads stays at the one
    // read of the showing.
    journal.RefreshData();
    ASSERT_EQ(journal.Checks().size(), 3u);
    EXPECT_EQ(journal.Checks().front().checkId, sold) << "the new receipt on top";
    EXPECT_EQ(TWareSellJournalLogic::WsidName(journal.Checks().front().wsid), "доп. №2");
    EXPECT_EQ(TWareSellJournalLogic::MoneyInfo(journal.Checks().front()),
              "Итого: 30,00 р.  Уплачено: 50,00 р.  Сдача: 20,00 р.");
    EXPECT_EQ(journal.CurrentCheckId(), 1520) << "the user's place kept";
    EXPECT_EQ(journal.Lines().size(), 2u);
    EXPECT_EQ(journal.FullReads(), 1) << "the refresh read only the new receipt";
    // Moving to another row loads that receipt's lines at once: the count drops from the two lines
    // of 1520 to the single line just sold, 3 * 10 = 30.
    journal.SetCurrent(0);
    ASSERT_EQ(journal.Lines().size(), 1u);
    EXPECT_EQ(TWareSellJournalLogic::CurrencyText(journal.Lines()[0].cost), "30,00");
    data::tradedb::TShopStorageStatements desk(*deskStorage);

    // The shift closes: the receipts leave the table; the journal follows.
    desk.ExecSQL("DELETE FROM WareChecks");
    journal.RefreshData();
    EXPECT_TRUE(journal.Checks().empty());
    EXPECT_TRUE(journal.Lines().empty());
    EXPECT_EQ(journal.CurrentCheckId(), -1);
}

}  // namespace
}  // namespace warehouse
