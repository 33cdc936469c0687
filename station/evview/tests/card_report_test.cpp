// The card operations report: the rows a card operation adds, the records
// a replay takes, and the report over a journal the test writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/events/payment_types.h"
#include "data/events/pump_records.h"
#include "data/events/ware_sale_records.h"
#include "data/report/tests/recording_output.h"
#include "platform/rtl/headless_dispatcher.h"
#include "station/evview/card_report.h"
#include "station/evview/ev_windows.h"
#include "station/evview/tests/journal_fixture.h"
#include "station/evview/tests/report_operation_fixture.h"

namespace station::ev::card_test {
namespace {

using rtl::Currency;
using namespace testing;

// The payment types that count as card operations in these tests. This one is 1073741827 in
// decimal, the number seen in the expected titles.
constexpr std::int32_t kCard = 0x40000003;
// Without a driver's name a smart card is titled by a code one less than the last digit here:
// 0x50000006 gives code 5, 0x50000002 gives code 1.
constexpr std::int32_t kSmart = 0x50000006;
// Negative types can be card operations too, so a check for "above zero" would lose this one and
// the next.
constexpr std::int32_t kLnr = -2;
constexpr std::int32_t kCashDiscount = -3;

Currency Money(double v) { return Currency::FromDouble(v); }

// Names the tests can predict: a payment is named by its decimal code, and the smart card lookup
// knows a single pair, type 0x50000002 at terminal 4. Any other pair gets no name, which sends
// CardTypeTitle to its fallback by code.
TCardReportNames Names()
{
    TCardReportNames n;
    n.paymentName = [](std::int32_t pt) { return "Оплата " + std::to_string(pt); };
    n.smartCardTypeName = [](std::int32_t pt, std::int32_t term) {
        return pt == 0x50000002 && term == 4 ? std::string("Топливная карта") : std::string();
    };
    return n;
}

// Keeps a builder together with the stream it is built over and the notices it posts.
struct TBuilt {
    rtl::TMemoryStream stream;
    std::unique_ptr<TCardDataBuilder> builder;
    std::vector<std::pair<int, std::string>> notices;
};

std::unique_ptr<TBuilt> Fresh()
{
    auto b = std::make_unique<TBuilt>();
    // The callback keeps a plain pointer to the TBuilt, so the object has to stay where it is;
    // handing out a unique_ptr moves the ownership and not the object.
    b->builder = std::make_unique<TCardDataBuilder>(
        [p = b.get()](int code, const std::string& text) { p->notices.emplace_back(code, text); },
        kJournalStreamVersion, b->stream, Names());
    return b;
}

TEST(CardTypeTitle, SmartCardsByTheirDriversElseByTheirCode)
{
    struct TCase {
        std::int32_t paymentType;
        std::int32_t terminal;
        const char* title;
    };
    // The second and third cases differ only in the terminal: the same payment type has a driver's
    // name at terminal 4 and falls back to its code at terminal 3.
    const TCase cases[] = {
        {kSmart, 1, "Смарт-карта (Код 5)"},
        {0x50000002, 4, "Топливная карта"},
        {0x50000002, 3, "Смарт-карта (Код 1)"},
        {kCard, 1, "Оплата 1073741827"},
        {kLnr, -1, "Оплата -2"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(CardTypeTitle(Names(), c.paymentType, c.terminal), c.title);
    }
    // With no lookups set at all, the title comes from the common payment names.
    EXPECT_EQ(CardTypeTitle(TCardReportNames{}, kCashDiscount, -1), data::PaymentName(kCashDiscount));
    // Keeps the comparison above from passing on two empty names.
    EXPECT_FALSE(data::PaymentName(kCashDiscount).empty());
}

// The number is the trimmed text between the first opening and the first closing cn tag. If either
// is missing, or the first closing tag stands before the opening one, there is no number; capital
// tags are not recognised.
TEST(ShopSaleCardNumber, MalformedTexts)
{
    struct TCase {
        const char* more;
        const char* number;
    };
    const TCase cases[] = {
        {"<cn> 1234 </cn>", "1234"},
        {"x<cn>77</cn><cn>88</cn>", "77"},
        {"<cn></cn>", ""},
        {"", ""},
        {"<cn>1234", ""},
        {"1234</cn>", ""},
        {"</cn>1234<cn>", ""},
        {"</cn><cn>5</cn>", ""},  // the first close comes before the open
        {"<cn", ""},
        {"<CN>5</CN>", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.more);
        EXPECT_EQ(ShopSaleCardNumber(c.more), c.number);
    }
}

// AddOperation is called directly, without a journal. Each call that counts feeds the card type,
// the card, the card's row for the product and the type's total for the product; a call that does
// not count must leave no trace in any of them.
TEST(CardDataBuilder, OperationsByTypeCardAndProduct)
{
    auto b = Fresh();
    TCardDataBuilder& cb = *b->builder;
    cb.AddOperation(kCard, 1, 92, "1001", 10.0, Money(500));
    cb.AddOperation(kCard, 1, 92, "1001", 5.0, Money(250));
    cb.AddOperation(kCard, 1, 0, "1001", 3.0, Money(99));  // a shop sale: no litres
    cb.AddOperation(kCard, 1, 95, "1002", 2.0, Money(110));
    // The same card number with another payment type is another card.
    cb.AddOperation(kSmart, 2, 92, "1001", 1.5, Money(75));
    // Not counted: no card number, or a payment that is no card.
    cb.AddOperation(kCard, 1, 92, "", 7.0, Money(350));
    cb.AddOperation(0, -1, 92, "1001", 7.0, Money(350));
    cb.AddOperation(5, -1, 92, "1001", 7.0, Money(350));  // a coupon
    cb.AddOperation(kLnr, -1, 92, "L1", 1.0, Money(50));
    cb.AddOperation(kCashDiscount, -1, 95, "D1", 2.0, Money(110));

    const TCardTables& t = cb.Tables();
    // Ten calls leave four types, in the order they were first met; the calls with payments 0 and
    // 5 added none.
    ASSERT_EQ(t.cardTypes.size(), 4u);
    EXPECT_EQ(t.cardTypes[0].typeId, kCard);
    EXPECT_EQ(t.cardTypes[0].paymentType, kCard);
    EXPECT_EQ(t.cardTypes[1].typeName, "Смарт-карта (Код 5)");
    EXPECT_EQ(t.cardTypes[2].typeId, kLnr);
    EXPECT_EQ(t.cardTypes[3].typeId, kCashDiscount);

    struct TCardCase {
        std::int32_t typeId;
        std::int32_t cardId;
        const char* cardNo;
        std::int32_t count;
    };
    // Card ids run from 1 across all types, so number 1001 is card 1 under kCard and card 3 under
    // kSmart. The count of 3 for card 1 is its two fuellings and the shop sale.
    const TCardCase cards[] = {{kCard, 1, "1001", 3}, {kCard, 2, "1002", 1}, {kSmart, 3, "1001", 1},
                               {kLnr, 4, "L1", 1},    {kCashDiscount, 5, "D1", 1}};
    ASSERT_EQ(t.cards.size(), std::size(cards));
    for (std::size_t i = 0; i < std::size(cards); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.cards[i].typeId, cards[i].typeId);
        EXPECT_EQ(t.cards[i].cardId, cards[i].cardId);
        EXPECT_EQ(t.cards[i].cardNo, cards[i].cardNo);
        EXPECT_EQ(t.cards[i].transCount, cards[i].count);
    }

    // One row for each pair of card and product: two for card 1 and one for each of the other four
    // cards.
    ASSERT_EQ(t.cardTrans.size(), 6u);
    EXPECT_EQ(t.cardTrans[0].cardId, 1);
    EXPECT_EQ(t.cardTrans[0].productCode, 92);
    EXPECT_EQ(t.cardTrans[0].transCount, 2);
    // 10 + 5 litres for 500 + 250. The -1 turns a missing amount into a plain mismatch instead of
    // an exception.
    EXPECT_DOUBLE_EQ(t.cardTrans[0].totalAmount.value_or(-1), 15.0);
    EXPECT_EQ(t.cardTrans[0].totalCost, Money(750));
    EXPECT_EQ(t.cardTrans[1].productCode, 0);
    // The 3.0 litres passed with product 0 are dropped: the amount is absent, not zero, while the
    // money is still counted.
    EXPECT_FALSE(t.cardTrans[1].totalAmount.has_value());
    EXPECT_EQ(t.cardTrans[1].totalCost, Money(99));

    // The card type's totals: card 1001's and 1002's together.
    std::vector<std::tuple<std::int32_t, std::int32_t, double, double>> totals;
    // Flattened to tuples so that one comparison checks the order, the number of rows and the
    // values; -1 stands for "no litres".
    for (const TCardTypeTotalRow& r : t.cardTypeTotals)
        totals.emplace_back(r.typeId, r.productCode, r.totalAmount.value_or(-1), r.totalCost.ToDouble());
    const std::vector<std::tuple<std::int32_t, std::int32_t, double, double>> expected = {
        {kCard, 92, 15.0, 750}, {kCard, 0, -1, 99},        {kCard, 95, 2.0, 110},
        {kSmart, 92, 1.5, 75},  {kLnr, 92, 1.0, 50},       {kCashDiscount, 95, 2.0, 110}};
    EXPECT_EQ(totals, expected);

    // Products also keep the order they were first met in: 92, 0, 95. Product 0 stands for the
    // shop.
    ASSERT_EQ(t.products.size(), 3u);
    EXPECT_EQ(t.products[1].productCode, 0);
    EXPECT_EQ(t.products[1].productName, "Магазин");
}

// A shift with card fuellings and a shop sale paid by card.
struct TCardJournal {
    TJournalBuilder b;
    // The index rows of the shifts in b. A replay finds its shifts through them, so they go to
    // SetRelays or into the station's database.
    std::vector<TEvRelayRow> relays;

    // The quantity is in millilitres here, while the tables hold litres: 10'000 and 1'000 add up
    // to 11.0.
    void Fuel(rtl::TDateTime at, std::uint8_t product, std::int32_t ml, double cost, std::int32_t pt,
              const std::string& cn, std::uint32_t terminal = 1)
    {
        data::TOutputRec rec;
        rec.pumpNo = 1;
        rec.tankNo = 1;
        rec.productCode = product;
        rec.quantity = ml;
        rec.price = Money(50);
        rec.paymentType = pt;
        rec.cost = Money(cost);
        rec.cn = cn;
        rec.api = terminal;
        b.Append(at, rec);
    }
    // A shop sale carries its card number only inside the text more, so the payment type alone
    // does not make it a card operation.
    void Shop(rtl::TDateTime at, std::int32_t pt, const std::string& more, double sum)
    {
        data::TWareSellRec rec;
        rec.wc = 7;
        rec.qty = 1;
        rec.pid = pt;
        rec.more = more;
        rec.sum = sum;
        b.Append(at, rec);
    }

    TCardJournal()
    {
        // The records are written while Shift runs, which puts them inside this shift. The builder
        // passed in is not needed, because Fuel and Shop append to the same b.
        relays.push_back(b.Shift(31, At(5, 8), At(5, 20), [this](TJournalBuilder&) {
            Fuel(At(5, 9), 92, 10'000, 500, kCard, "5555");
            Fuel(At(5, 10), 92, 20'000, 1000, 0, "5555");  // cash: not a card operation
            Shop(At(5, 11), kCard, "<cn>5555</cn>", 120);
            // Paid by card, but the text has no cn tags, so this sale is not counted.
            Shop(At(5, 12), kCard, "без карты", 60);
        }));
        relays.push_back(b.Shift(32, At(6, 8), At(6, 20), [this](TJournalBuilder&) {
            Fuel(At(6, 9), 95, 4'000, 220, kCard, "5555");
            Fuel(At(6, 10), 92, 1'000, 50, kCard, "5555");
            // Names() knows no driver for this type, so the title falls back to code 5.
            Fuel(At(6, 11), 92, 2'000, 100, kSmart, "77", 9);
        }));
    }
};

TEST(CardDataBuilder, AReplayTakesFuellingsAndShopSalesPaidByCard)
{
    TCardJournal j;
    std::vector<std::pair<int, std::string>> notices;
    TCardDataBuilder cb([&](int code, const std::string& text) { notices.emplace_back(code, text); },
                        kJournalStreamVersion, j.b.Stream(), Names());
    cb.SetRelays(j.relays);
    cb.Execute();
    // front() and back() below need at least one notice.
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), std::make_pair(kCollectorDone, std::string(kDataPrepared)));
    EXPECT_EQ(notices.front().first, kCollectorProgress);
    // rfind from position 0 tests how the text begins; the number of events after it is left open.
    EXPECT_EQ(notices.front().second.rfind("Обработано событий: ", 0), 0u);
    const TCardTables& t = cb.Tables();
    ASSERT_EQ(t.cards.size(), 2u);
    EXPECT_EQ(t.cards[0].cardNo, "5555");
    // Over both shifts: 10 litres of 92, the shop sale for 120, 4 litres of 95 and 1 litre of 92.
    // The cash fuelling with the same card number is not among them.
    EXPECT_EQ(t.cards[0].transCount, 4);
    EXPECT_EQ(t.cards[1].cardNo, "77");
    ASSERT_EQ(t.cardTrans.size(), 4u);
    EXPECT_EQ(t.cardTrans[0].productCode, 92);
    EXPECT_EQ(t.cardTrans[0].transCount, 2);
    // The two fuellings with product 92 lie in different shifts and still share a row: 10 + 1
    // litres, 500 + 50 in money.
    EXPECT_DOUBLE_EQ(*t.cardTrans[0].totalAmount, 11.0);
    EXPECT_EQ(t.cardTrans[0].totalCost, Money(550));
    EXPECT_EQ(t.cardTrans[1].productCode, 0);
    EXPECT_EQ(t.cardTrans[1].totalCost, Money(120));
    EXPECT_EQ(t.cardTypes[1].typeName, "Смарт-карта (Код 5)");
}

TEST(CardDataBuilder, AShiftWithoutItsEndRecordGoesOnWithTheNext)
{
    // Shift 40 is still open at the journal's end and listed first: it is
    // replayed to the end of the stream, then shifts 31 and 32 each once.
    TCardJournal j;
    // The last argument leaves out the end record. The shift is written after 31 and 32, so
    // nothing follows it in the stream.
    const TEvRelayRow open = j.b.Shift(
        40, At(7, 8), At(7, 20), [&](TJournalBuilder&) { j.Fuel(At(7, 9), 92, 1'000, 50, kCard, "9"); }, false);
    // The builder also runs without a callback; the outcome is then read from ErrorText().
    TCardDataBuilder cb(nullptr, kJournalStreamVersion, j.b.Stream(), Names());
    cb.SetRelays({open, j.relays[0], j.relays[1]});
    cb.Execute();
    EXPECT_TRUE(cb.ErrorText().empty());
    const TCardTables& t = cb.Tables();
    ASSERT_EQ(t.cards.size(), 3u);
    // Cards follow the order in which the shifts are listed, not their place in the journal, so
    // the open shift's card comes first.
    EXPECT_EQ(t.cards[0].cardNo, "9");
    EXPECT_EQ(t.cards[0].transCount, 1);
    EXPECT_EQ(t.cards[1].cardNo, "5555");
    // Still 4 and not 8: replaying the open shift does not bring in the operations of the others.
    EXPECT_EQ(t.cards[1].transCount, 4);
    EXPECT_EQ(t.cards[2].cardNo, "77");
}

// Runs the whole report: shifts are looked up in db_, their records are read from journal_, and
// the base fixture gathers the errors, wait titles and printed output.
class CardReportOperationTest : public testing::TReportOperationTest {
protected:
    void SetUp() override
    {
        // The base is set up first, and Start comes last, once the database is filled and the host
        // points to it.
        TReportOperationTest::SetUp();
        db_.AddProduct(92, "АИ-92");
        db_.AddProduct(95, "АИ-95");
        db_.SetNames("АЗС 7", "ООО Ромашка");
        for (const TEvRelayRow& r : journal_.relays)
            db_.AddRelay(r);
        TEvReportsHost host = ScriptedHost();
        host.db = &db_.Db();
        Start(std::move(host));
    }
    // Joins both lines of the wait window, so the expected titles below have a slash between them.
    std::string WaitTitle(const TWaitFormLogic& wait) const override
    {
        return wait.Title() + " / " + wait.SecondLine();
    }
    // The period picks the shifts by their opening time; "декабрь" is only the text printed in the
    // heading.
    void Run(rtl::TDateTime begin, rtl::TDateTime end)
    {
        MakeCardsReport(*reports_, PeriodOf(journal_.b.Stream(), begin, end), "декабрь", Names());
    }

    TCardJournal journal_;
    TStationDb db_;
};

TEST_F(CardReportOperationTest, NoShiftOrNoCardOperationIsAnError)
{
    struct TCase {
        const char* name;
        rtl::TDateTime begin, end;
        const char* error;
        std::size_t waits;
    };
    // With no shift in the period the report stops before any wait window opens, hence 0 waits.
    TCase cases[] = {{"no shift", At(10, 0), At(11, 0), "Ошибка: Невозможно построить отчет", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        Run(c.begin, c.end);
        EXPECT_EQ(errors_, std::vector<std::string>{c.error});
        EXPECT_EQ(titles_.size(), c.waits);
        EXPECT_TRUE(output_.output->shown.empty());
    }
    // A shift whose only card payment has no card number.
    errors_.clear();
    // Only the index rows go. The journal still holds shifts 31 and 32, and shift 50 is written
    // behind them.
    db_.Db().Exec("DELETE FROM ev_relays");
    TJournalBuilder& b = journal_.b;
    db_.AddRelay(b.Shift(50, At(9, 8), At(9, 20), [&](TJournalBuilder&) {
        journal_.Fuel(At(9, 9), 92, 1'000, 50, kCard, "");
    }));
    Run(At(9, 0), At(10, 0));
    EXPECT_EQ(errors_, std::vector<std::string>{"Ошибка: Нет данных для построения отчета"});
    // titles_ was not cleared between the runs, so the single entry comes from this one. Here a
    // shift was found and replayed before the lack of data was known.
    EXPECT_EQ(titles_, std::vector<std::string>{"Построение отчета по картам / Обарабатываются события..."});
    EXPECT_TRUE(output_.output->shown.empty());
}

TEST_F(CardReportOperationTest, ThePeriodsCardsArePrinted)
{
    // Takes in both shifts, opened on the 5th and the 6th at 8:00.
    Run(At(5, 0), At(7, 0));
    EXPECT_TRUE(errors_.empty());
    ASSERT_EQ(output_.output->shown.size(), 1u);
    const std::vector<std::string> texts = Texts();
    // Products are printed with the shop first, then 92 and 95, although the replay meets 92
    // before the shop. A card's product row has name, label, count, litres and sum; the rows under
    // "Итого:" have no count. The shop's litres stay an empty text in both. Card 5555 has 1 + 2 +
    // 1 = 4 operations.
    const std::vector<std::string> expected = {
        "АЗС 7 ООО Ромашка", "Статистика по операциям с картами", "за декабрь",
        "Оплата 1073741827",
        "№ Карты", "Операций по карте", "Реализация", "НП", "Отпущено / продано на сумму",
        "5555", "4",
        "Магазин", "Продано на сумму", "1", "", "120,00р",
        "АИ-92", "Отпущено литров на сумму", "2", "11,00л", "550,00р",
        "АИ-95", "Отпущено литров на сумму", "1", "4,00л", "220,00р",
        "Всего операций по карте", "4",
        "Итого:",
        "Магазин", "Продано на сумму", "", "120,00р",
        "АИ-92", "Отпущено литров на сумму", "11,00л", "550,00р",
        "АИ-95", "Отпущено литров на сумму", "4,00л", "220,00р",
        "Смарт-карта (Код 5)",
        "№ Карты", "Операций по карте", "Реализация", "НП", "Отпущено / продано на сумму",
        "77", "1",
        "АИ-92", "Отпущено литров на сумму", "1", "2,00л", "100,00р",
        "Всего операций по карте", "1",
        "Итого:",
        "АИ-92", "Отпущено литров на сумму", "2,00л", "100,00р",
        "стр. 1"};
    EXPECT_EQ(texts, expected);
}

}  // namespace
}  // namespace station::ev::card_test
