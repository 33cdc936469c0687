// The demo register driven as the register worker drives it: receipts with
// their rounding, sections, cash movements, reports, failures and the
// totals that survive the driver.
#include "devices/station/fiscal/demo_ecr_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

#include "core/base/system/base_paths.h"
#include "core/base/convert/utils_text.h"
#include "devices/station/fiscal/tests/fiscal_test_support.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace devices {
namespace {

using rtl::Currency;
using testing::FakeTime;

// Amounts are compared both as Currency and as raw block cells. A cell holds ten-thousandths, so
// Amount(10) stands for the same money as a cell of 100000, and 0.0001 is the smallest step a
// price can have.
Currency Amount(double value)
{
    return Currency::FromDouble(value);
}

// Builds an expected tape line with the left text at one edge and the right text at the other. The
// default of 40 matches the driver's width when no mps parameter is given; for a driver made with
// another width, pass that width or the line will not match.
std::string Pair(std::string_view left, std::string_view right, int width = 40)
{
    return core::utils::JustifyPair(left, right, width);
}

// The quantity is split in two: whole units plus thousandths, so (10, 500) is 10.5 and prints as
// 10,500. The fixed values make a plain item: VAT 20%, the subject line "Товар" and the method
// line "Полный расчет". Tests that need something else change the returned copy.
TEcrItem Item(std::int32_t section, const char* text, double price, std::int32_t whole, std::int32_t thousandths = 0)
{
    TEcrItem item;
    item.Section = section;
    item.Text = text;
    item.Price = Amount(price);
    item.Whole = whole;
    item.Thousandths = thousandths;
    item.VatFlag = true;
    item.VatRate = 20;
    item.ItemType = 1;
    item.PaymentMethod = 4;
    return item;
}

TOpenCheckParams ReturnReceipt()
{
    TOpenCheckParams p;
    p.IsReturn = true;
    return p;
}

// A paid amount of 0 stands for "not given". The driver takes anything below the payable sum as
// exact payment, so tests that do not look at the tender can pass 0.
TCloseCheckParams Close(std::uint8_t kind, double paid)
{
    TCloseCheckParams p;
    p.PaymentKind = kind;
    p.Paid = Amount(paid);
    return p;
}

// Matches whole lines exactly and ignores their position, so a passing check says nothing about
// the order of the lines. Tests that care about order compare the whole vector.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A store that can be told to fail its next save, as a full disk would.
class FlakyStore final : public TDemoEcrTotalsStore {
public:
    // The flag belongs to the test and is read at each Save, so the test can switch failures on
    // and off after the driver has taken the store. It must outlive the driver.
    explicit FlakyStore(bool* failNext) : failNext_(failNext) {}
    TDemoEcrTotals Load() override { return saved; }
    // The throw comes before the assignment, so after a failed save the store still holds the last
    // totals that were written. AFailedSaveLeavesTheTotals relies on this when it compares the
    // store with the driver.
    void Save(const TDemoEcrTotals& totals) override
    {
        if (*failNext_)
            throw rtl::EWriteError("disk full");
        saved = totals;
    }
    TDemoEcrTotals saved;

private:
    bool* failNext_;
};

// Gives each test its own totals folder and a fake clock. Tests create drivers through Make, which
// reads dir at the time of the call; table tests therefore put a fresh folder into dir for each
// case, so that totals and document numbers start from nothing.
class DemoEcrDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the folder name, so tests of this fixture do not find each
        // other's totals files.
        dir = testing::FreshFolder(std::string("driver_") + info->name());
    }

    // The extra text is appended directly after the folder, so it has to begin with a semicolon;
    // otherwise it would become part of the path. With wsid 0 and ecrid 1 the totals file is
    // demoecr_1.fm2, the name CreationFailures writes to beforehand.
    std::string Params(const std::string& extra = "") const { return "wsid:0;ecrid:1;dir:" + dir + extra; }
    // Opens the totals file in dir and holds it for the driver's lifetime. A second call for the
    // same folder throws EFOpenError while the first driver lives, so a test that reopens the
    // totals must destroy the first driver beforehand.
    std::unique_ptr<TDemoEcrDriver> Make(const std::string& extra = "")
    {
        return std::make_unique<TDemoEcrDriver>(Params(extra), time.Hooks());
    }
    static std::vector<std::string> Lines(const TDemoEcrDriver& d) { return d.Tape()->TapeLines(); }
    // Printed entries with the cuts to the line width joined up again.
    static std::vector<std::string> Entries(const TDemoEcrDriver& d)
    {
        // A ring entry keeps a text longer than the line as one string with line breaks at the
        // cuts. Removing them gives back the text as it was before cutting, so long lines can be
        // compared without knowing the width.
        std::vector<std::string> entries = d.Tape()->RingEntries();
        for (std::string& e : entries)
            e = rtl::text::ReplaceAll(e, "\r\n", "");
        return entries;
    }

    std::string dir;
    FakeTime time;
};

TEST_F(DemoEcrDriverTest, ThreeTimesThreeThirtyThreeRoundsToTenRoubles)
{
    auto d = Make();
    d->OpenCheck(TOpenCheckParams{});
    d->RegSale(Item(1, "АИ-95", 3.333, 3));
    EXPECT_EQ(d->Rounding(), Amount(0.02));
    d->CloseCheck(Close(kPayKindCash, 10));
    const auto lines = Lines(*d);
    const std::vector<std::string> expected{
        "ЧЕК №1                  31.01.2024 09:15",
        "КАССИР 1",
        "КАССОВЫЙ ЧЕК/ПРИХОД",
        "АИ-95",
        "                            3,000 X 3.34",
        "#1                                =10.02",
        "НДС 20%",
        "Предмет расчета: Товар",
        "Способ расчета: Полный расчет",
        "Округление:                        -0.02",
        "ИТОГО (НАЛИЧНЫМИ)                 =10.00",
        "УПЛАЧЕНО                           10.00",
        "QR:",
    };
    // Has to be an ASSERT: the next checks build an iterator range of expected.size() lines and
    // index the line after it, which would run past the end of a shorter tape.
    ASSERT_GE(lines.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
    // The QR text is longer than a line: one entry cut into pieces.
    const auto entries = Entries(*d);
    // The QR entry is read as the last but one, since the cut line comes after it. The fp digits
    // are matched by pattern and not by value.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_TRUE(std::regex_match(entries[entries.size() - 2],
                                 std::regex("t=20240131Т0915&s=10\\.00&fn=123412343124&i=1&fp=[0-9]+&n=1")))
        << entries[entries.size() - 2];
    // The first piece of the QR text ends after 40 characters, at the line width, and follows
    // directly after the "QR:" line.
    EXPECT_EQ(lines[expected.size()], "t=20240131Т0915&s=10.00&fn=123412343124&");
    EXPECT_EQ(lines.back(), "------------- отрезка чека -------------");

    // The section and the total both receive the payable 10.00, not the printed 10.02. The three
    // registers agree here because the shift holds nothing but this one cash receipt;
    // DrawerAfterRebuildAndACashReceipt shows where they part.
    EXPECT_EQ(d->Totals().Cash[1], 100000);
    EXPECT_EQ(d->Totals().Cash[kDemoEcrCellTotal], 100000);
    EXPECT_EQ(d->DocCounter(), 1);
    EXPECT_EQ(d->Register(0), Amount(10));
    EXPECT_EQ(d->Register(-1), Amount(10));
    EXPECT_EQ(d->Register(1), Amount(10));
    EXPECT_FALSE(d->DocumentOpen());
}

// The rounding collected over a receipt has to stay below one rouble. An item that would bring it
// to 1.00 is still sold at its printed amount, but its own rounding is dropped, so the buyer pays
// that difference.
TEST_F(DemoEcrDriverTest, RoundingStopsBelowOneRouble)
{
    auto d = Make();
    d->OpenCheck(TOpenCheckParams{});
    // 99 at 0.0001: exact 0.01, printed at 0.01 each = 0.99, rounding 0.98.
    d->RegSale(Item(1, "Скрепка", 0.0001, 99));
    EXPECT_EQ(d->Rounding(), Amount(0.98));
    // Another 0.02 would reach 1.00: not accumulated.
    d->RegSale(Item(1, "АИ-95", 3.333, 3));
    EXPECT_EQ(d->Rounding(), Amount(0.98));
    d->CloseCheck(Close(kPayKindCash, 0));
    // Receipt 0.99 + 10.02 = 11.01, payable 11.01 - 0.98.
    EXPECT_EQ(d->Totals().Cash[kDemoEcrCellTotal], 100300);
    EXPECT_EQ(d->Totals().Cash[1], 100300);
}

// Checks how a receipt is spread over the section cells. With one section the cell takes the
// payable sum, 10.00. With two, each takes its printed amount, 10.02 and 5.00, while cell 33 takes
// the payable 15.00, so the sections may add up to more than the total.
TEST_F(DemoEcrDriverTest, SectionsOfAReceipt)
{
    struct Case {
        const char* name;
        std::vector<TEcrItem> items;
        std::uint8_t kind;
        // Pairs of cell number and raw amount. Cells 1 to 32 are the sections and 33 is the total.
        std::vector<std::pair<int, std::int64_t>> cells;  // block cells after closing
        bool cash;
    };
    const Case cases[] = {
        {"one section takes the payable", {Item(1, "a", 3.333, 3)}, kPayKindCash, {{1, 100000}, {33, 100000}}, true},
        {"several sections take their own amounts",
         {Item(1, "a", 3.333, 3), Item(2, "b", 5, 1)},
         kPayKindCash,
         {{1, 100200}, {2, 50000}, {33, 150000}},
         true},
        {"two items of one section are one section",
         {Item(4, "a", 3.333, 3), Item(4, "b", 5, 1)},
         kPayKindCash,
         {{4, 150000}, {33, 150000}},
         true},
        {"section 32 alone", {Item(32, "a", 7.5, 2)}, kPayKindCash, {{32, 150000}, {33, 150000}}, true},
        {"card goes to the non-cash block", {Item(5, "a", 12, 1)}, kPayKindCard, {{5, 120000}, {33, 120000}}, false},
        {"prepaid goes to the non-cash block", {Item(6, "a", 1, 2)}, kPayKindPrepaid, {{6, 20000}, {33, 20000}}, false},
    };
    for (const Case& c : cases) {
        // Without a new folder the next driver would load the previous case's totals, and both the
        // cell values and the document counter of 1 would be off.
        dir = testing::FreshFolder("driver_sections");
        auto d = Make();
        d->OpenCheck(TOpenCheckParams{});
        for (const TEcrItem& item : c.items)
            d->RegSale(item);
        d->CloseCheck(Close(c.kind, 0));
        TDemoEcrBlock expected;
        for (auto [cell, v] : c.cells)
            expected[cell] = v;
        // The payment kind picks the block: cash goes to Cash, while card and prepaid go to
        // NonCash. The other block is checked below to have received no money.
        const TDemoEcrBlock& got = c.cash ? d->Totals().Cash : d->Totals().NonCash;
        // The document counter is stored in a cell of the cash block, so it is cleared in a copy
        // before the amounts are compared. For a non-cash receipt the cell is left as it is, and a
        // counter turning up in that block would fail the comparison.
        TDemoEcrBlock gotWithoutCounter = got;
        if (c.cash)
            gotWithoutCounter[kDemoEcrCellCounter] = 0;
        EXPECT_EQ(gotWithoutCounter, expected) << c.name;
        const TDemoEcrBlock& other = c.cash ? d->Totals().NonCash : d->Totals().Cash;
        TDemoEcrBlock otherWithoutCounter = other;
        otherWithoutCounter[kDemoEcrCellCounter] = 0;
        EXPECT_EQ(otherWithoutCounter, TDemoEcrBlock{}) << c.name;
        // The number advances for non-cash receipts too.
        EXPECT_EQ(d->DocCounter(), 1) << c.name;
    }
}

// A text of 45 characters at width 20 becomes pieces of 20, 20 and 5. The ring keeps them as one
// entry with line breaks, while the tape shows three lines. RingEntries is read directly because
// Entries would join the pieces again.
TEST_F(DemoEcrDriverTest, LongItemTextIsCutToTheWidthInOneEntry)
{
    auto d = Make(";mps:20");
    d->OpenCheck(TOpenCheckParams{});
    const std::string text(45, 'x');
    d->RegSale(Item(1, text.c_str(), 1, 1));
    const auto entries = d->Tape()->RingEntries();
    EXPECT_TRUE(Contains(entries, std::string(20, 'x') + "\r\n" + std::string(20, 'x') + "\r\n" + std::string(5, 'x')));
    const auto lines = Lines(*d);
    EXPECT_TRUE(Contains(lines, std::string(5, 'x')));
    EXPECT_EQ(d->LineWidth(), 20);
}

// The label with its two spaces is 14 characters, and dashes fill both sides: 13 + 14 + 13 = 40,
// or 3 + 14 + 3 = 20. At width 13 there is no room for dashes and the label loses its last space.
// A width that is not a number, or is 0, falls back to 40.
TEST_F(DemoEcrDriverTest, CutLineAtTheWidth)
{
    struct Case {
        const char* params;
        const char* line;
    };
    const Case cases[] = {
        {"", "------------- отрезка чека -------------"},
        {";mps:20", "--- отрезка чека ---"},
        {";mps:13", " отрезка чека"},
        {";mps:abc", "------------- отрезка чека -------------"},
        {";mps:0", "------------- отрезка чека -------------"},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_cut");
        auto d = Make(c.params);
        // A cash deposit is a short way to get a document that ends with the cut line.
        d->CashIn(Amount(1));
        EXPECT_EQ(Lines(*d).back(), c.line) << c.params;
    }
}

// Two parameters change the mask independently. An ffd below 120 clears bit 0x200000 (119 does,
// 120 does not), and a missing or unreadable ffd counts as 120 or above. The wpd key needs no
// value and sets bit 0x4000.
TEST_F(DemoEcrDriverTest, Capabilities)
{
    struct Case {
        const char* params;
        std::uint32_t caps;
    };
    const Case cases[] = {
        {"", 0x2E855B},           {";ffd:105", 0xE855B},  {";ffd:105;wpd", 0xEC55B},
        {";wpd", 0x2EC55B},       {";ffd:abc", 0x2E855B}, {";ffd:120", 0x2E855B},
        {";ffd:119", 0xE855B},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_caps");
        EXPECT_EQ(Make(c.params)->Capabilities(), c.caps) << c.params;
    }
}

// Receipts and Z reports share one row of numbers, and the Z report clears the money but not the
// counter. The sale is 1, the report 2 and the next receipt 3.
TEST_F(DemoEcrDriverTest, DocumentNumbersAfterAFreshFileAndAfterZ)
{
    auto d = Make();
    d->OpenCheck(TOpenCheckParams{});
    EXPECT_EQ(Lines(*d).front(), "ЧЕК №1                  31.01.2024 09:15");
    d->RegSale(Item(1, "a", 10, 1));
    d->CloseCheck(Close(kPayKindCash, 10));
    // Time is counted in days, so 1/24 moves the clock one hour, from 09:15 to 10:15. This shows
    // that the report takes its own time and that LastZTime is the moment of the report.
    time.now = time.now + 1.0 / 24;
    // With the tape emptied, the next document's header becomes the front line.
    d->Tape()->ClearTape();
    d->ZReport("");
    EXPECT_EQ(Lines(*d).front(), "ЧЕК №2                  31.01.2024 10:15");
    EXPECT_EQ(d->DocCounter(), 2) << "the report is the second document";
    EXPECT_EQ(d->Totals().Cash[1], 0);
    EXPECT_EQ(d->Totals().Cash[kDemoEcrCellTotal], 0);
    EXPECT_EQ(d->LastZTime(), time.now);
    // Regression: the totals' reset started the numbers again, and the
    // receipt after the report printed its number a second time.
    d->Tape()->ClearTape();
    d->OpenCheck(TOpenCheckParams{});
    EXPECT_EQ(Lines(*d).front(), "ЧЕК №3                  31.01.2024 10:15");
}

// The drawer is checked after the document has been opened and its header printed. A refused
// withdrawal therefore leaves an open document on the tape with the totals unchanged, and the next
// OpenCheck first annuls it.
TEST_F(DemoEcrDriverTest, CashOutOverdrawIsAnnulledByTheNextReceipt)
{
    auto d = Make();
    // Puts 30 into the drawer. This is itself a save and takes number 1, which is why the refused
    // withdrawal is headed №2.
    d->ResetShiftTotals(Amount(30));
    const TDemoEcrTotals before = d->Totals();
    try {
        d->CashOut(Amount(30.01));
        ADD_FAILURE() << "paid out more than the drawer holds";
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_STREQ(e.what(), "Драйвер ККМ: недостаточно денег для выплаты");
    }
    EXPECT_EQ(d->Totals(), before);
    EXPECT_TRUE(d->DocumentOpen());
    EXPECT_EQ(Lines(*d).back(), "ЧЕК №2                  31.01.2024 09:15");
    d->OpenCheck(TOpenCheckParams{});
    const auto lines = Lines(*d);
    EXPECT_TRUE(Contains(lines, "*** ЧЕК АННУЛИРОВАН ***"));
    EXPECT_EQ(d->Totals(), before);

    // The whole drawer may go.
    d->CancelCheck();
    // Equality is allowed: 30 of 30 may be paid out, while 30.01 was refused. The receipt opened
    // above had to be cancelled first, so that the withdrawal starts with no document open.
    d->CashOut(Amount(30));
    EXPECT_EQ(d->CashInDrawer(), Currency());
    EXPECT_EQ(d->Totals().Cash[kDemoEcrCellWithdrawals], 300000);
}

// Shows what the register numbers return. 0 is the drawer, 1000 + 50; -1 leaves out the opening
// cash, giving 50; a section number gives that section's sum. An unused number such as 40 reads
// zero, and numbers outside the range, such as 65 and -2, read -1 instead of throwing.
TEST_F(DemoEcrDriverTest, DrawerAfterRebuildAndACashReceipt)
{
    auto d = Make();
    d->ResetShiftTotals(Amount(1000));
    d->OpenCheck(TOpenCheckParams{});
    d->RegSale(Item(2, "Кофе", 50, 1));
    d->CloseCheck(Close(kPayKindCash, 50));
    EXPECT_EQ(d->Register(0), Amount(1050));
    EXPECT_EQ(d->Register(-1), Amount(50));
    EXPECT_EQ(d->Register(2), Amount(50));
    EXPECT_EQ(d->Register(3), Currency());
    EXPECT_EQ(d->Register(40), Currency());
    EXPECT_EQ(d->Register(65), Currency::FromInt(-1));
    EXPECT_EQ(d->Register(-2), Currency::FromInt(-1));
    // Every save counts: the reset and the receipt.
    EXPECT_EQ(d->DocCounter(), 2);
}

// The tender lines belong to cash. Paying 20 for 10 prints both the tender and a change of 10.00;
// exact payment prints no change line; 5 for 10 is printed as 10.00. The payment kind also picks
// the word in the total line.
TEST_F(DemoEcrDriverTest, TenderedAndChange)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        double paid;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"change", kPayKindCash, 20, {Pair("УПЛАЧЕНО", "20.00"), Pair("СДАЧА", "10.00")}, {}},
        {"exact", kPayKindCash, 10, {Pair("УПЛАЧЕНО", "10.00")}, {Pair("СДАЧА", "0.00")}},
        {"less is taken as the total", kPayKindCash, 5, {Pair("УПЛАЧЕНО", "10.00")}, {Pair("УПЛАЧЕНО", "5.00")}},
        {"card prints no tender", kPayKindCard, 10, {Pair("ИТОГО (ЭЛЕКТРОННЫМИ)", "=10.00")}, {Pair("УПЛАЧЕНО", "10.00")}},
        {"credit", kPayKindCredit, 0, {Pair("ИТОГО (КРЕДИТОМ)", "=10.00")}, {}},
        {"prepaid", kPayKindPrepaid, 0, {Pair("ИТОГО (АВАНСОМ)", "=10.00")}, {}},
        {"counter-provision reads cash", kPayKindCounter, 0, {Pair("ИТОГО (НАЛИЧНЫМИ)", "=10.00")}, {}},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_tender");
        auto d = Make();
        d->OpenCheck(TOpenCheckParams{});
        d->RegSale(Item(1, "a", 10, 1));
        d->CloseCheck(Close(c.kind, c.paid));
        const auto lines = Lines(*d);
        for (const std::string& line : c.present)
            EXPECT_TRUE(Contains(lines, line)) << c.name << ": " << line;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(Contains(lines, line)) << c.name << ": " << line;
    }
}

// Covers what is printed when a receipt opens, before any item. Optional data gives no line when
// it is unusable: an 11-digit cashier tax number, a name made of spaces, or a sender address with
// no buyer contact to send to.
TEST_F(DemoEcrDriverTest, ReceiptHeaderLines)
{
    struct Case {
        const char* name;
        TOpenCheckParams params;
        core::TCashierRec cashier;
        std::vector<std::string> lines;  // after the document header
    };
    TOpenCheckParams plain;
    TOpenCheckParams ret;
    ret.IsReturn = true;
    TOpenCheckParams buyer;
    buyer.Customer = TCustomerInfo{"+79001234567", "a@b.ru", "  Петров  ", "7707083893", "shop@b.ru"};
    TOpenCheckParams senderOnly;
    // The sender's address alone prints nothing, whereas in the buyer case, with mail and phone
    // given, the same address gets its line.
    senderOnly.Customer.SenderEmail = "shop@b.ru";
    senderOnly.Customer.Name = "   ";
    TOpenCheckParams taxed;
    // The tax system leaves no trace at opening, so the table expects just the two default lines.
    // The second half of the test closes a receipt with the same parameters and finds the line
    // there.
    taxed.TaxSystem = 2;
    const Case cases[] = {
        {"default cashier", plain, {}, {"КАССИР 1", "КАССОВЫЙ ЧЕК/ПРИХОД"}},
        {"return with a cashier and tax number",
         ret,
         {1, "770708389301", "Иванов Иван"},
         {"Иванов Иван", "КАССОВЫЙ ЧЕК/ВОЗВРАТ ПРИХОДА", "ИНН кассира: 770708389301"}},
        {"cashier tax number of 11 digits is left out",
         plain,
         {1, "77070838930", "Иванов"},
         {"Иванов", "КАССОВЫЙ ЧЕК/ПРИХОД"}},
        {"buyer",
         buyer,
         {},
         {"КАССИР 1", "КАССОВЫЙ ЧЕК/ПРИХОД", "Почта покупателя: a@b.ru", "Телефон покупателя: +79001234567",
          "Почта отправителя: shop@b.ru", "Покупатель:   Петров  ", "ИНН покупателя: 7707083893"}},
        {"sender without buyer contact and a blank name", senderOnly, {}, {"КАССИР 1", "КАССОВЫЙ ЧЕК/ПРИХОД"}},
        {"tax system shows at closing", taxed, {}, {"КАССИР 1", "КАССОВЫЙ ЧЕК/ПРИХОД"}},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_header");
        auto d = Make();
        d->SetCashier(c.cashier);
        d->OpenCheck(c.params);
        auto lines = Lines(*d);
        // Drops the line with the number and time, which other tests check, so that the rest can
        // be compared as a whole and in order.
        lines.erase(lines.begin());
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    dir = testing::FreshFolder("driver_header_tax");
    auto d = Make();
    d->OpenCheck(taxed);
    d->RegSale(Item(1, "a", 10, 1));
    d->CloseCheck(Close(kPayKindCash, 10));
    EXPECT_TRUE(Contains(Lines(*d), Pair("СНО", "УСН Доход")));
}

// Checks the lines a single item prints, without closing the receipt. The expected lines are
// looked up one by one, so a case names the lines it is about and leaves the others open.
TEST_F(DemoEcrDriverTest, ItemLines)
{
    struct Case {
        const char* name;
        TEcrItem item;
        std::vector<std::string> present;
    };
    TEcrItem noVat = Item(3, "Хлеб", 25.5, 2);
    // The rate stays at 20 here, so the case shows that the flag alone is enough to print "БЕЗ
    // НДС".
    noVat.VatFlag = false;
    TEcrItem negativeRate = Item(3, "Хлеб", 25.5, 2);
    // The opposite case: the flag is still set, and the negative rate alone means no VAT.
    negativeRate.VatRate = -1;
    TEcrItem marked = Item(1, "Сигареты", 150, 1);
    marked.MarkCode = "0104606203098910";
    marked.MarkCodeType = 5;
    marked.ItemType = 33;
    marked.PaymentMethod = 1;
    TEcrItem agent = Item(1, "Услуга", 100, 1);
    agent.AgentSign = 0x02;
    agent.SupplierName = "ООО Поставщик";
    agent.SupplierInn = "7707083893";
    agent.SupplierPhone = "+74950000000";
    // A quantity of 10.5 at 50.10 gives 526.05, a sum that is exact in kopecks, so no rounding
    // takes part in this case.
    TEcrItem fraction = Item(2, "АИ-92", 50.1, 10, 500);
    // A line break inside the text makes separate ring entries, unlike the cuts at the line width.
    // That is why the two lines are still apart after Entries has joined the cuts.
    TEcrItem multiLine = Item(1, "ТРК 2: АИ-95\r\nкарта 1234", 50, 1);
    // What RegSaleSimple sells: an advance at the calculated rate 20/120.
    TEcrItem advance = Item(1, "Аванс", 500, 1);
    // A rate of 120 is not printed as a percentage but as the fraction 20/120.
    advance.VatRate = 120;
    TEcrItem reduced = Item(1, "Хлеб", 40, 1);
    reduced.VatRate = 10;
    const Case cases[] = {
        // Regression: the terminal's advance receipt read "НДС 120%".
        {"the calculated rate of an advance", advance, {"НДС 20/120"}},
        {"a reduced rate", reduced, {"НДС 10%"}},
        {"without VAT", noVat, {"БЕЗ НДС", Pair("#3", "=51.00")}},
        {"negative rate is without VAT", negativeRate, {"БЕЗ НДС"}},
        {"marking code",
         marked,
         {"Маркировка: 0104606203098910 (код 5)", "Предмет расчета: Товар, имеющий КМ, за исключением подакцизного",
          "Способ расчета: Предоплата 100%", "НДС 20%"}},
        {"agent", agent,
         {"Агент: " + core::GetSelectedAgentAttribute(0x02), "Поставщик агента: ", "  наименование: ООО Поставщик",
          "  ИНН: 7707083893", "  телефон: +74950000000"}},
        {"fractional quantity", fraction, {Pair("", "10,500 X 50.10"), Pair("#2", "=526.05")}},
        {"each text line printed", multiLine, {"ТРК 2: АИ-95", "карта 1234"}},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_items");
        auto d = Make();
        d->OpenCheck(TOpenCheckParams{});
        d->RegSale(c.item);
        // Joined entries are needed here because the subject line of the marked item is longer
        // than 40 characters and would be found on the tape just in pieces.
        const auto lines = Entries(*d);
        for (const std::string& line : c.present)
            EXPECT_TRUE(Contains(lines, line)) << c.name << ": " << line;
    }
}

// Each condition of the failure table, and the totals it leaves.
TEST_F(DemoEcrDriverTest, Failures)
{
    struct Case {
        const char* name;
        std::function<void(TDemoEcrDriver&)> prepare;
        std::function<void(TDemoEcrDriver&)> call;
        // The exception types are told apart through this field: a driver error must carry the
        // given code, and any other failure must be marked kPlain.
        int code;  // EDriverError code, or kPlain for a plain exception
        std::string message;
        bool receiptStaysOpen;
    };
    // Has to differ from the driver codes in play, so that a driver error raised where a plain
    // exception is expected fails the code comparison.
    constexpr int kPlain = 1000;
    auto sale = [](TDemoEcrDriver& d) {
        d.OpenCheck(TOpenCheckParams{});
        d.RegSale(Item(1, "a", 10, 1));
    };
    auto nothing = [](TDemoEcrDriver&) {};
    TEcrReturnItem bigReturn;
    // The cast assigns the item part of the return and leaves the return's own fields alone; the
    // payment kind is then set separately. Its amount of 150 is more than any drawer in this table
    // holds.
    static_cast<TEcrItem&>(bigReturn) = Item(1, "a", 150, 1);
    bigReturn.PaymentKind = kPayKindCash;
    const Case cases[] = {
        {"closing with no open document", nothing, [](TDemoEcrDriver& d) { d.CloseCheck(Close(kPayKindCash, 0)); }, 48,
         "Драйвер ККМ: Неприемлимая операция", false},
        {"cancelling with no open document", nothing, [](TDemoEcrDriver& d) { d.CancelCheck(); }, -1,
         "Драйвер ККМ: Чек не открыт", false},
        {"return item on a sale receipt", sale,
         [](TDemoEcrDriver& d) {
             TEcrReturnItem r;
             static_cast<TEcrItem&>(r) = Item(1, "b", 5, 1);
             d.RegReturn(r);
         },
         kPlain, "Неправильный тип операции в чеке", true},
        {"sale item on a return receipt",
         [bigReturn](TDemoEcrDriver& d) {
             // A refused cash return leaves its receipt open with a return item.
             d.OpenCheck(ReturnReceipt());
             // The drawer is empty, so the cash return of 150 is refused, yet the item stays on
             // the receipt. That makes it a return receipt for the sale that the case then tries.
             EXPECT_THROW(d.RegReturn(bigReturn), core::EDriverError);
         },
         [](TDemoEcrDriver& d) { d.RegSale(Item(1, "b", 5, 1)); }, kPlain, "Неправильный тип операции в чеке", true},
        {"return item outside the sections", nothing,
         [](TDemoEcrDriver& d) {
             TEcrReturnItem r;
             static_cast<TEcrItem&>(r) = Item(40, "b", 5, 1);
             // A card return is not paid from the drawer, so the empty drawer cannot be the reason
             // for the refusal and the section is what gets reported.
             r.PaymentKind = kPayKindCard;
             d.OpenCheck(ReturnReceipt());
             d.RegReturn(r);
         },
         kPlain, "Неправильное значение секции ККМ : 40", true},
        {"section 0", sale, [](TDemoEcrDriver& d) { d.RegSale(Item(0, "b", 5, 1)); }, kPlain,
         "Неправильное значение секции ККМ : 0", true},
        {"section 33", sale, [](TDemoEcrDriver& d) { d.RegSale(Item(33, "b", 5, 1)); }, kPlain,
         "Неправильное значение секции ККМ : 33", true},
        {"negative quantity", sale, [](TDemoEcrDriver& d) { d.RegSale(Item(1, "b", 5, -1)); }, kEcrErrBadValue,
         "Драйвер ККМ: Неправильное значение.", true},
        {"withdrawal above the drawer", nothing, [](TDemoEcrDriver& d) { d.CashOut(Amount(0.01)); }, -1,
         "Драйвер ККМ: недостаточно денег для выплаты", true},
        {"cash return above the drawer", [](TDemoEcrDriver& d) { d.ResetShiftTotals(Amount(100)); },
         [bigReturn](TDemoEcrDriver& d) {
             d.OpenCheck(ReturnReceipt());
             d.RegReturn(bigReturn);
         },
         -1, "Драйвер ККМ: возврат невозможен ввиду несоответствия денег в кассе", true},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_failures");
        auto d = Make();
        c.prepare(*d);
        // Taken after the preparation, because some cases fill the drawer there. From here on the
        // failing call must not change any total or the document counter.
        const TDemoEcrTotals before = d->Totals();
        try {
            c.call(*d);
            // Reached when the call returns normally. Without this line, a case whose failure no
            // longer happens would pass.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << c.name;
            EXPECT_EQ(e.what(), c.message) << c.name;
        } catch (const rtl::Exception& e) {
            EXPECT_EQ(kPlain, c.code) << c.name;
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(d->Totals(), before) << c.name;
        // A refused item or payout leaves its document open for the caller to cancel or continue.
        // The two cases that never opened one must not end up with one.
        EXPECT_EQ(d->DocumentOpen(), c.receiptStaysOpen) << c.name;
    }
}

// With the fault switched on, each listed call must wait the configured delay once, throw the same
// driver error, print nothing and change no totals. The receipt opened beforehand must outlive the
// failure, whichever call it was, CancelCheck and CloseCheck included.
TEST_F(DemoEcrDriverTest, MalfunctionFailsEveryGuardedOperationAfterTheDelay)
{
    struct Case {
        const char* name;
        std::function<void(TDemoEcrDriver&)> call;
    };
    Currency out;
    const Case cases[] = {
        {"OpenCheck", [](TDemoEcrDriver& d) { d.OpenCheck(TOpenCheckParams{}); }},
        {"RegSale", [](TDemoEcrDriver& d) { d.RegSale(Item(1, "a", 10, 1)); }},
        {"CloseCheck", [](TDemoEcrDriver& d) { d.CloseCheck(Close(kPayKindCash, 10)); }},
        {"CashIn", [](TDemoEcrDriver& d) { d.CashIn(Amount(5)); }},
        {"CashOut", [](TDemoEcrDriver& d) { d.CashOut(Amount(1)); }},
        {"XReport", [](TDemoEcrDriver& d) { d.XReport(""); }},
        {"ZReport", [](TDemoEcrDriver& d) { d.ZReport(""); }},
        {"ZToBuffer", [](TDemoEcrDriver& d) { d.ZToBuffer(); }},
        {"Register", [&out](TDemoEcrDriver& d) { out = d.Register(0); }},
        {"SectionsReport", [](TDemoEcrDriver& d) { d.SectionsReport(); }},
        {"NonFiscalDoc", [](TDemoEcrDriver& d) { d.NonFiscalDoc(TNonFiscalDoc{}); }},
        {"PrintLines", [](TDemoEcrDriver& d) { d.PrintLines({"x"}); }},
        {"GetTime", [](TDemoEcrDriver& d) { d.GetTime(); }},
        {"SetTime", [](TDemoEcrDriver& d) { d.SetTime(rtl::TDateTime(45000)); }},
        {"OpenShift", [](TDemoEcrDriver& d) { d.OpenShift(core::TCashierRec{}); }},
        {"CancelCheck", [](TDemoEcrDriver& d) { d.CancelCheck(); }},
        {"OpenDrawer", [](TDemoEcrDriver& d) { d.OpenDrawer(0); }},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_malfunction");
        auto d = Make(";delay:250");
        // Leaves cash in the drawer so that CashOut has money to pay from; the fault is then the
        // one thing that can stop it.
        d->ResetShiftTotals(Amount(100));
        d->OpenCheck(TOpenCheckParams{});
        d->RegSale(Item(1, "a", 10, 1));
        const TDemoEcrTotals before = d->Totals();
        const std::size_t linesBefore = Lines(*d).size();
        // The preparation ran with the same delay setting, so its waits are forgotten here. What
        // is recorded afterwards belongs to the call under test, and exactly one wait of 250 is
        // expected.
        time.sleeps.clear();
        d->Tape()->SetMalfunction(true);
        try {
            c.call(*d);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), -1) << c.name;
            EXPECT_STREQ(e.what(), "Драйвер ККМ: Неисправность ККМ") << c.name;
        }
        EXPECT_EQ(time.sleeps, std::vector<std::int32_t>{250}) << c.name;
        EXPECT_EQ(d->Totals(), before) << c.name;
        EXPECT_EQ(Lines(*d).size(), linesBefore) << c.name;
        // The receipt is still there once the register works again.
        d->Tape()->SetMalfunction(false);
        // Closing with 10.00 in section 1 shows more than that the receipt is still open: a failed
        // RegSale added no second item and a failed CashIn or report did not annul it.
        d->CloseCheck(Close(kPayKindCash, 10));
        EXPECT_EQ(d->Totals().Cash[1], 100000) << c.name;
    }
}

// A hang is not an error: the driver sleeps in steps of 100, looks at the box after each one, and
// goes on with the deposit as soon as it is cleared.
TEST_F(DemoEcrDriverTest, HangUpWaitsUntilTheBoxIsCleared)
{
    auto d = Make();
    d->Tape()->SetHangUp(true);
    int looks = 0;
    // The fake sleep calls this in place of waiting, so the test can clear the box from within the
    // driver's own loop. Clearing it at the third sleep gives exactly three entries; if it were
    // not cleared, CashIn would not return.
    time.onSleep = [&] {
        if (++looks == 3)
            d->Tape()->SetHangUp(false);
    };
    d->CashIn(Amount(5));
    EXPECT_EQ(time.sleeps, (std::vector<std::int32_t>{100, 100, 100}));
    EXPECT_EQ(d->Totals().Cash[kDemoEcrCellDeposits], 50000);
}

// An item is printed in several steps, and a failure between them must not leave half an item
// behind. Neither its amount nor its rounding may reach the receipt, although some of its lines
// may already be on the tape.
TEST_F(DemoEcrDriverTest, AFailedItemLeavesTheReceiptAsItWas)
{
    auto d = Make(";mps:40");
    d->OpenCheck(TOpenCheckParams{});
    d->RegSale(Item(1, "a", 10, 1));
    // The malfunction comes on while the second item prints its lines.
    int printed = 0;
    // Called for each append to the tape. The count starts after the first item, so the third
    // append falls in the middle of the second item's lines.
    d->Tape()->SetOnAppended([&](const std::vector<std::string>&) {
        if (++printed == 3)
            d->Tape()->SetMalfunction(true);
    });
    EXPECT_THROW(d->RegSale(Item(2, "b", 3.333, 3)), core::EDriverError);
    // The callback refers to the counter, a local declared after the driver and so destroyed
    // before it. Taking it off here keeps it from being called with a dead reference.
    d->Tape()->SetOnAppended({});
    d->Tape()->SetMalfunction(false);
    // The failed item would have brought 0.02, as 3.333 x 3 prints as 10.02 against 10.00. Zero
    // means that its rounding was not kept.
    EXPECT_EQ(d->Rounding(), Currency());
    d->CloseCheck(Close(kPayKindCash, 10));
    EXPECT_EQ(d->Totals().Cash[1], 100000);
    EXPECT_EQ(d->Totals().Cash[2], 0);
    EXPECT_EQ(d->Totals().Cash[kDemoEcrCellTotal], 100000);
}

// A document takes effect only if its totals can be saved. When Save throws, the error reaches the
// caller, the totals in memory equal those in the store, and the receipt stays open so that
// closing can be repeated.
TEST_F(DemoEcrDriverTest, AFailedSaveLeavesTheTotals)
{
    bool failNext = false;
    FlakyStore* store = nullptr;
    TDemoEcrHooks hooks = time.Hooks();
    hooks.OpenStore = [&](const std::string&) {
        auto s = std::make_unique<FlakyStore>(&failNext);
        // The driver owns the store; this plain pointer is for looking at what was saved and is
        // valid as long as d lives.
        store = s.get();
        return s;
    };
    TDemoEcrDriver d(Params(), hooks);
    d.ResetShiftTotals(Amount(100));
    d.OpenCheck(TOpenCheckParams{});
    d.RegSale(Item(1, "a", 10, 1));
    const TDemoEcrTotals before = d.Totals();
    failNext = true;
    EXPECT_THROW(d.CloseCheck(Close(kPayKindCash, 10)), rtl::EWriteError);
    EXPECT_EQ(d.Totals(), before);
    EXPECT_EQ(store->saved, before);
    EXPECT_TRUE(d.DocumentOpen());
    // Tried while the unpaid receipt is still open. The successful CloseCheck below shows that
    // neither this failed deposit nor the failed Z report lost the receipt.
    EXPECT_THROW(d.CashIn(Amount(5)), rtl::EWriteError);
    EXPECT_THROW(d.ZReport(""), rtl::EWriteError);
    EXPECT_EQ(d.Totals(), before);
    failNext = false;
    d.CloseCheck(Close(kPayKindCash, 10));
    EXPECT_EQ(d.Totals().Cash[1], 100000);
    EXPECT_EQ(store->saved, d.Totals());
}

// Fills each section in both blocks, adds cash movements and a receipt, then lets a second driver
// load the same file. Totals, counter and the register values derived from them must all come
// back.
TEST_F(DemoEcrDriverTest, TotalsSurviveTheDriver)
{
    TDemoEcrTotals kept;
    std::int32_t counter = 0;
    {
        auto d = Make();
        d->ResetShiftTotals(Amount(500));
        for (int s = 1; s <= kDemoEcrSections; ++s) {
            d->AddToSection(s, true, Amount(s));
            // The last two arguments are multiplied, quantity by price: for section 32 that is 1.5
            // x 64 = 96, the 960000 expected below.
            d->AddSaleToSection(s, false, 1.5, Amount(s * 2));
        }
        // The first argument is the withdrawals and the second the deposits: 120 goes out and 30
        // comes in, on top of the 500 set at the start.
        d->AddCashMovements(Amount(120), Amount(30));
        d->OpenCheck(TOpenCheckParams{});
        d->RegSale(Item(7, "a", 3.333, 3));
        d->CloseCheck(Close(kPayKindCash, 10));
        kept = d->Totals();
        counter = d->DocCounter();
    }
    // Each save takes a number: one for the reset, two for each of the 32 sections, one for the
    // cash movements and one for the receipt, 67 in all.
    EXPECT_EQ(counter, 1 + 64 + 1 + 1);
    EXPECT_EQ(kept.Cash[kDemoEcrCellDeposits], 5300000);
    EXPECT_EQ(kept.Cash[kDemoEcrCellWithdrawals], 1200000);
    // Section 7 holds 7 from the loop plus the receipt's 10.00, its payable sum.
    EXPECT_EQ(kept.Cash[7], 170000);
    EXPECT_EQ(kept.NonCash[32], 960000);
    // Possible because the block above has ended and the first driver has released the file.
    auto again = Make();
    EXPECT_EQ(again->Totals(), kept);
    EXPECT_EQ(again->DocCounter(), counter);
    // The drawer is the cash total plus deposits minus withdrawals; the non-cash block has no part
    // in it.
    EXPECT_EQ(again->Register(0), Currency::FromRaw(kept.Cash[kDemoEcrCellTotal] + 5300000 - 1200000));
    for (int s = 1; s <= kDemoEcrSections; ++s)
        EXPECT_EQ(again->Register(s), Currency::FromRaw(kept.Cash[s] + kept.NonCash[s])) << s;
}

// A register that cannot trust its totals file or its parameters must not come into being: the
// constructor throws, and the exception type tells a damaged file, a bad parameter and a file in
// use apart.
TEST_F(DemoEcrDriverTest, CreationFailures)
{
    // A damaged totals file: no register on invented totals.
    {
        // The stream lives in its own block so that it is closed, and the 100 bytes are on disk,
        // before the driver reads the file.
        std::ofstream out(dir + "/demoecr_1.fm2", std::ios::binary);
        out << std::string(100, '\x01');
    }
    try {
        Make();
        ADD_FAILURE() << "made on a damaged file";
    } catch (const rtl::EReadError& e) {
        EXPECT_EQ(std::string(e.what()), "Файл итогов демо-ККМ \"" + dir +
                                             "/demoecr_1.fm2\" поврежден: размер 100 байт вместо 576. Итоги "
                                             "смены не прочитаны");
    }
    struct Case {
        const char* name;
        std::string params;
    };
    // The id becomes part of the file name, so path separators in it are refused in the same way
    // as a number that cannot be read.
    const Case cases[] = {
        {"wsid not a number", "wsid:x;dir:" + dir},
        {"delay not a number", "ecrid:2;delay:1s;dir:" + dir},
        {"id leading to another folder", "ecrid:../x;dir:" + dir},
        {"id with a backslash", "ecrid:a\\b;dir:" + dir},
    };
    for (const Case& c : cases)
        EXPECT_THROW(TDemoEcrDriver(c.params, time.Hooks()), rtl::EConvertError) << c.name;

    // The same file held by a living register.
    std::ofstream(dir + "/demoecr_1.fm2", std::ios::trunc).close();
    // The file has just been cut to zero length. An empty file is accepted as a new one, unlike
    // the 100 bytes above, which match neither an empty nor a full file.
    auto first = Make();
    EXPECT_THROW(Make(), rtl::EFOpenError);
}

// The path is built from the folder, a station part and a register part. A non-zero wsid adds
// "-3", an ecrid adds "_2", and what is not given is left out. A missing or blank folder means the
// program's own.
TEST_F(DemoEcrDriverTest, FolderOfTheTotalsFile)
{
    struct Case {
        const char* name;
        std::string params;
        std::string path;
    };
    const std::string program = core::GetApplicationDirectory();
    const Case cases[] = {
        {"no folder is the program's", "ecrid:1", program + "demoecr_1.fm2"},
        {"an empty folder is the program's", "ecrid:1;dir:", program + "demoecr_1.fm2"},
        {"a blank folder is the program's", "ecrid:1;dir:   ", program + "demoecr_1.fm2"},
        {"folder with a trailing backslash", "wsid:3;dir:/var/lib/nr\\", "/var/lib/nr/demoecr-3.fm2"},
        {"folder without a separator", "wsid:3;ecrid:2;dir:/var/lib/nr", "/var/lib/nr/demoecr-3_2.fm2"},
    };
    for (const Case& c : cases) {
        std::string opened;
        TDemoEcrHooks hooks = time.Hooks();
        bool never = false;
        // Catches the path instead of opening it, so the test touches neither the program's folder
        // nor /var/lib/nr, which need not exist.
        hooks.OpenStore = [&](const std::string& path) {
            opened = path;
            return std::make_unique<FlakyStore>(&never);
        };
        TDemoEcrDriver d(c.params, hooks);
        EXPECT_EQ(opened, c.path) << c.name;
        EXPECT_EQ(d.TotalsPath(), c.path) << c.name;
    }
}

// A cash return may take the drawer down to zero but not below. Returns by card skip this check.
TEST_F(DemoEcrDriverTest, CashReturnIsCheckedAgainstTheDrawer)
{
    struct Case {
        const char* name;
        double drawer;
        double returned;
        std::uint8_t kind;
        bool refused;
    };
    const Case cases[] = {
        {"more than the drawer", 5, 10, kPayKindCash, true},
        {"the whole drawer", 10, 10, kPayKindCash, false},
        {"less than the drawer", 100, 10, kPayKindCash, false},
        {"card return is not paid from the drawer", 0, 10, kPayKindCard, false},
    };
    for (const Case& c : cases) {
        dir = testing::FreshFolder("driver_return");
        auto d = Make();
        d->ResetShiftTotals(Amount(c.drawer));
        d->OpenCheck(ReturnReceipt());
        TEcrReturnItem r;
        static_cast<TEcrItem&>(r) = Item(1, "a", c.returned, 1);
        // The return names its own payment kind, because RegReturn also pays out and closes the
        // receipt, with no CloseCheck to pass it in.
        r.PaymentKind = c.kind;
        if (c.refused) {
            EXPECT_THROW(d->RegReturn(r), core::EDriverError) << c.name;
            // After a refusal the receipt is left for the caller to cancel, and the drawer has
            // lost nothing.
            EXPECT_TRUE(d->DocumentOpen()) << c.name;
            EXPECT_EQ(d->CashInDrawer(), Amount(c.drawer)) << c.name;
            continue;
        }
        d->RegReturn(r);
        EXPECT_FALSE(d->DocumentOpen()) << c.name;
        const TDemoEcrBlock& block = c.kind == kPayKindCash ? d->Totals().Cash : d->Totals().NonCash;
        // Returns are booked as negative amounts in the section and the total of the block they
        // were paid from, while the printed total is positive.
        EXPECT_EQ(block[1], -Amount(c.returned).Raw()) << c.name;
        EXPECT_EQ(block[kDemoEcrCellTotal], -Amount(c.returned).Raw()) << c.name;
        EXPECT_TRUE(Contains(Lines(*d), Pair(c.kind == kPayKindCash ? "ИТОГО (НАЛИЧНЫМИ)" : "ИТОГО (ЭЛЕКТРОННЫМИ)",
                                             "=" + FormatMoney(Amount(c.returned)))))
            << c.name;
    }
}

// Compares the full tape of each report and service document, and follows which of them take a
// number. X and Z reports do; the sections report, the non-fiscal document and the shift opening
// print without one.
TEST_F(DemoEcrDriverTest, ReportsAndDocuments)
{
    auto d = Make();
    d->ResetShiftTotals(Amount(100));
    d->AddToSection(2, true, Amount(30));
    d->AddToSection(5, false, Amount(12));
    // Withdrawals come first, so this takes 10 out. The drawer in the X report is then 30 + 100 -
    // 10 = 120.
    d->AddCashMovements(Amount(10), Amount(0));
    d->Tape()->ClearTape();

    // The four preparing calls above were saves and took numbers 1 to 4, so the report is №5. The
    // given title prints above the header.
    d->XReport("СМЕНА 3");
    std::vector<std::string> expected{
        "СМЕНА 3",
        Pair("ЧЕК №5", "31.01.2024 09:15"),
        "X-отчет",
        "----- нал -----",
        Pair("секция 2", "30.00"),
        Pair("ИТОГ", "30.00"),
        Pair("ВНЕСЕНИЯ", "100.00"),
        Pair("ВЫПЛАТЫ", "10.00"),
        Pair("НАЛИЧНЫЕ", "120.00"),
        "----- б/н -----",
        Pair("секция5", "12.00"),
        Pair("Б/Н ИТОГ", "12.00"),
        "------------- отрезка чека -------------",
    };
    EXPECT_EQ(Lines(*d), expected);
    EXPECT_FALSE(d->DocumentOpen());
    EXPECT_EQ(d->DocCounter(), 5) << "the report took its number";

    d->Tape()->ClearTape();
    d->SectionsReport();
    expected = {"=== ОТЧЕТ ПО СЕКЦИЯМ ===", "--- НАЛИЧНЫЕ ---", Pair("#2", "30.00"), "--- БЕЗНАЛ ---",
                Pair("#5", "12.00"), "------------- отрезка чека -------------"};
    EXPECT_EQ(Lines(*d), expected);

    d->Tape()->ClearTape();
    TNonFiscalDoc doc;
    doc.Title = "СЛИП";
    doc.Lines = {"строка 1", "строка 2"};
    doc.BarcodeBefore = "123";
    doc.BarcodeAfter = "456";
    doc.QrData = "qr";
    doc.Footer = "конец";
    d->NonFiscalDoc(doc);
    expected = {"НЕФИСКАЛЬНЫЙ ДОКУМЕНТ", "СЛИП", "[штрихкод: 123]", "строка 1", "строка 2", "[штрихкод: 456]",
                "[qr: qr]", "конец", "------------- отрезка чека -------------"};
    EXPECT_EQ(Lines(*d), expected);
    // Still 5: neither the sections report nor the non-fiscal document moved the counter.
    EXPECT_EQ(d->DocCounter(), 5);

    // Regression: the X and the Z report printed the same number, and the
    // Z report started the numbers again.
    d->Tape()->ClearTape();
    // Closes the shift like a Z report, with a number and zeroed totals, but prints a short note
    // and no cut line.
    d->ZToBuffer();
    expected = {Pair("ЧЕК №6", "31.01.2024 09:15"), "Z-отчет", "(в буфер)"};
    EXPECT_EQ(Lines(*d), expected);
    EXPECT_EQ(d->DocCounter(), 6) << "the numbers go on after a Z report";
    EXPECT_EQ(d->CashInDrawer(), Currency());

    d->Tape()->ClearTape();
    d->OpenShift(core::TCashierRec{1, "", "Сидоров С."});
    // Drawers are counted from 0 here and from 1 on the tape, so 1 prints as №2.
    d->OpenDrawer(1);
    d->ZFromBuffer();
    d->SetTime(rtl::EncodeDateTime(2024, 2, 1, 8, 5, 0, 0));
    expected = {Pair("Смена начата", "31.01.2024 09:15"), "------------- отрезка чека -------------",
                "Открыт денежный ящик №2", "печать z-отчетов из буфера", "Дата/время установлены в 01.02.2024 8:05",
                "------------- отрезка чека -------------"};
    EXPECT_EQ(Lines(*d), expected);
    // The surname is the first word of the name given to OpenShift, without the initial.
    EXPECT_EQ(d->CashierSurname, "Сидоров");
}

// Covers what the driver tells about itself. A fault does not make GetState throw; it comes back
// in the record, with the register still present but no longer online.
TEST_F(DemoEcrDriverTest, StateAndIdentity)
{
    auto d = Make();
    TEcrStateRecord state;
    d->GetState(state);
    EXPECT_TRUE(state.Present);
    EXPECT_TRUE(state.Online);
    EXPECT_TRUE(state.PaperPresent);
    EXPECT_FALSE(state.ShiftOver24h);
    EXPECT_FALSE(state.HasError);
    d->Tape()->SetMalfunction(true);
    d->GetState(state);
    EXPECT_TRUE(state.Present);
    EXPECT_FALSE(state.Online);
    EXPECT_FALSE(state.PaperPresent);
    EXPECT_TRUE(state.HasError);
    EXPECT_EQ(state.ErrorNumber, -1);
    EXPECT_EQ(state.ErrorText, "Драйвер ККМ: Неисправность ККМ");
    d->Tape()->SetMalfunction(false);

    EXPECT_TRUE(d->IsDemo());
    EXPECT_TRUE(d->SplitsChecks());
    EXPECT_TRUE(d->RunsInWorker());
    EXPECT_EQ(d->SerialNumber(), "12341234123412431234");
    EXPECT_EQ(d->FnNumber(), 123412343124);
    EXPECT_EQ(d->EcrKind(), 1);
    EXPECT_EQ(d->DrawerCount(), 2);
    EXPECT_EQ(d->GetTime(), time.now);
    std::int32_t check = 42;
    // Marks are refused until the box on the tape window is set. The result variable keeps its 42,
    // so CheckMark reports through its return value here and leaves the argument alone.
    EXPECT_FALSE(d->CheckMark("code", 0, 0, check));
    d->Tape()->SetAcceptAnyMarks(true);
    EXPECT_TRUE(d->CheckMark("code", 0, 0, check));
    EXPECT_EQ(check, 42);
    EXPECT_TRUE(d->AcceptMark(false, check));
    TOfdQueueStatus status;
    EXPECT_TRUE(d->OfdQueueStatus(status));
    EXPECT_TRUE(status.Valid);
    EXPECT_TRUE(status.OfdLinkUp);
    EXPECT_EQ(status.UnsentCount, 3);
    EXPECT_EQ(status.FirstUnsentNumber, 5);
    EXPECT_EQ(status.FirstUnsentTime, time.now);
    TFiscalDocInfo info;
    d->OpenCheck(TOpenCheckParams{});
    EXPECT_TRUE(d->LastFiscalDoc(info));
    EXPECT_EQ(info.Time, time.now);
    // The receipt is open but not closed, and on a fresh file the last document's number is still
    // 0.
    EXPECT_EQ(info.Number, 0);
}

// The caption follows the drawer: it starts with zero and changes as soon as a deposit is made.
// The thousands are separated by a no-break space, so 1234.5 shows as 1 234.50, and a plain space
// in the expected text would not match.
TEST_F(DemoEcrDriverTest, CashInDrawerReachesTheCaption)
{
    auto d = Make();
    EXPECT_EQ(d->Tape()->Caption(), FormatDemoCashText(Currency()));
    d->CashIn(Amount(1234.5));
    EXPECT_EQ(d->Tape()->Caption(), "ККМ [1\u00A0234.50 р.]");
}

}  // namespace
}  // namespace devices
