// The cases of each record family that decide a line: a condition that
// adds or drops a piece, a name table's edge, a version's different
// counters. Each row prints one record read back from the writer's bytes
// (or, for older versions, the record object) and names the pieces that
// must and must not appear.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "data/events/account_records.h"
#include "data/events/application_records.h"
#include "data/events/catalogue_records.h"
#include "data/events/event_values.h"
#include "data/events/fiscal_records.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "data/events/station_state_records.h"
#include "data/events/tank_records.h"
#include "data/events/ware_movement_records.h"
#include "data/events/ware_sale_records.h"
#include "record_samples.h"

namespace station::ev::testing {
namespace {

using namespace data;

// `absent` has a default so that a row which only requires pieces can leave it out.
struct TCase {
    TSample sample;
    std::vector<std::string> present;
    std::vector<std::string> absent = {};
};

// One printer serves all the rows, so anything a record left behind in it could reach the text of
// the next row. The pieces are searched for anywhere in the text: a trailing CR LF in a piece is
// what pins the end of a line, and leading spaces are what pin an indent.
void Check(const std::vector<TCase>& cases)
{
    TNamesPrinter printer;
    for (const auto& c : cases) {
        auto rec = c.sample.make();
        // A failed ASSERT leaves only this function. The remaining rows are skipped, but the
        // calling test goes on with the checks that follow its table.
        ASSERT_NE(rec, nullptr) << c.sample.name;
        const std::string text = PrintText(printer, *rec);
        for (const auto& piece : c.present)
            EXPECT_NE(text.find(piece), std::string::npos) << c.sample.name << ": no \"" << piece << "\" in\n" << text;
        for (const auto& piece : c.absent)
            EXPECT_EQ(text.find(piece), std::string::npos) << c.sample.name << ": \"" << piece << "\" in\n" << text;
    }
}

rtl::Currency Money(double v) { return rtl::Currency::FromDouble(v); }

// Only CR LF pairs are counted, so a bare LF adds nothing and neither does text after the last
// pair: "a\r\nb" gives 1. The search resumes two characters on, past the pair just found.
int Lines(const std::string& text)
{
    int n = 0;
    for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2)) ++n;
    return n;
}

TEST(PumpRecordCases, Table)
{
    Check({
        {Sample<TOutputRec>("fixed-price discount: its value is the price, no discount text",
                            [](TOutputRec& r) {
                                // With a fixed-price discount the 57.10 must not appear at all.
                                // The discount value 55.5 takes its place as the printed price,
                                // 55,50, and no discount description follows it.
                                r.price = Money(57.1);
                                r.discountType = kDiscountFixedPrice;
                                r.discountValue = 55.5;
                                r.cp = true;
                            }),
         {" цена: 55,50 р. стоим."},
         {"57,10", "фикс"}},
        {Sample<TOutputRec>("percent discount: the price then the description",
                            [](TOutputRec& r) {
                                // A percent discount leaves the printed price at the undiscounted
                                // 57,10. The expected description comes from DiscountDescription
                                // itself, so this row pins where the text stands and not how it is
                                // worded.
                                r.price = Money(57.1);
                                r.discountType = kDiscountPercent;
                                r.discountValue = 3;
                                r.cp = true;
                            }),
         {" цена: 57,10 р. " + DiscountDescription(kDiscountPercent, 3) + " стоим."}},
        {Sample<TOutputRec>("order 12 in a tanker section: the section right after the number",
                            [](TOutputRec& r) {
                                // The number and the section are joined without a space,
                                // "№12секция". The expected piece fixes that exact spelling, so
                                // tidying the separator in the printer would break the row.
                                r.nr = 12;
                                r.secn = 3;
                                r.cp = true;
                            }),
         {" наряд №12секция бензовоза №3\r\n"}},
        {Sample<TOutputRec>("output temperature of -80 is not printed", [](TOutputRec& r) { r.temperature = -80; }),
         {" б/ч"},
         {"температура отпуска"}},
        {Sample<TOutputRec>("output temperature of 80 is not printed", [](TOutputRec& r) { r.temperature = 80; }),
         {},
         {"температура отпуска"}},
        {Sample<TOutputRec>("output temperature of 79.5 is printed", [](TOutputRec& r) { r.temperature = 79.5; }),
         {" температура отпуска: 79,50\r\n"}},
        {Sample<TPumpStopRec>("stop by a pump error without text: no quotes",
                              [](TPumpStopRec& r) { r.who = TPumpStopRec::kError; }),
         {"остановлена ввиду ошибки ТРК\r\n"},
         {"\""}},
        {Sample<TPumpStopRec>("stop by a reason beyond the table: nothing after the word",
                              [](TPumpStopRec& r) { r.who = 9; }),
         {" остановлена \r\n"}},
        {Sample<TPumpStartRec>("start moved from another pump with a bonus card: run together",
                               [](TPumpStartRec& r) {
                                   // The source pump and the bonus card share one line with
                                   // nothing between them, so the pump's 4 runs straight into the
                                   // card's number sign. The next row shows that -1 stands for no
                                   // source pump and drops the phrase.
                                   r.sfp = 4;
                                   r.bcn = "B-1";
                               }),
         {"Доза переведена с ТРК 4№ Бонусной карты: B-1"},
         {"ЛНР"}},
        {Sample<TPumpStartRec>("start without a source pump", [](TPumpStartRec& r) { r.sfp = -1; }),
         {},
         {"Доза переведена"}},
        {Sample<TPumpCountersRec>("counters: a negative pump counter and a difference below a thousandth stay empty",
                                  [](TPumpCountersRec& r) {
                                      // Counters are kept in thousandths and printed as whole
                                      // units: 5'000 gives 5. The negative counter leaves its own
                                      // cell empty, and the difference cell stays empty too, as
                                      // there is nothing to compare with.
                                      auto a = std::make_unique<TPumpCounterEntryRec>(r);
                                      a->pn = 1;
                                      a->ctr = 5'000;
                                      a->hwc = -1;
                                      r.entries.push_back(std::move(a));
                                      auto b = std::make_unique<TPumpCounterEntryRec>(r);
                                      // 999'999 thousandths round to 1000 in print, the same
                                      // figure as the 1'000'000 beside it. The two differ by 1,
                                      // that is 0.001 of a unit, and a difference that small
                                      // leaves its cell empty instead of showing a zero.
                                      b->pn = 2;
                                      b->ctr = 1'000'000;
                                      b->hwc = 999'999;
                                      b->ccr = 0;
                                      r.entries.push_back(std::move(b));
                                  }),
         {"1|      5|         |         |           \r\n", "2|   1000|     1000|         |           \r\n"}},
        {Sample<TTankStateChangedRec>("tank state 7 in square brackets", [](TTankStateChangedRec& r) { r.ts = 7; }),
         {"Состояние: [7]\r\n"}},
        {Sample<TPumpCancelRequestRec>("states beyond the name tables print their number",
                                       [](TPumpCancelRequestRec& r) {
                                           // Values past the end of a name table fall back to the
                                           // number in place of the name, with the number repeated
                                           // in brackets: 21 becomes "21 (#21)". Extending either
                                           // table past these values would change what this row
                                           // must expect.
                                           r.ps = 21;
                                           r.pvs = 64;
                                       }),
         {"Статус ТРК: 21 (#21)", "Состояние:  64 (#64)"}},
        {Sample<TStartPumpJobRec>("start kind above 8 has an empty name", [](TStartPumpJobRec& r) { r.st = 9; }),
         {"Тип запуска: \r\n"}},
        {Sample<TStartPumpJobRec>("full tank without limit has no limit line", [](TStartPumpJobRec& r) { r.st = 3; }),
         {"Тип запуска: до полного бака без лимита\r\nТип оплаты"},
         {"Лимит"}},
    });

    // Without card, bonus card, loyalty data, relative error, valid
    // temperature or density: three lines, plus the level meter's.
    TNamesPrinter printer;
    // The piece checks above cannot notice an optional line that appears with no data behind it.
    // Counting lines does: three for the plain record, and exactly one more once the level meter
    // has something to show.
    auto plain = Sample<TOutputRec>("plain", [](TOutputRec& r) { r.cp = true; }).make();
    EXPECT_EQ(Lines(PrintText(printer, *plain)), 3);
    auto withLm = Sample<TOutputRec>("with level meter", [](TOutputRec& r) {
                      r.cp = true;
                      r.lmData = std::make_unique<TLmDataRec>(r);
                      // The flags tell the printer which level-meter values are present, and here
                      // only the level is. Even that single value is enough to add the meter's
                      // line.
                      r.lmData->flags = TLmDataRec::kHaveLevel;
                  }).make();
    EXPECT_EQ(Lines(PrintText(printer, *withLm)), 4);
}

// Builds a shift closing with two tanks and one pump for the shift tests. A negative
// `registerRevenue` makes the printer drop the register line, while zero still prints it as 0,00.
// `withLmTank` gives level-meter data to the second tank only, so the meter table must list tank 2
// and pass over tank 1.
TRecPtr RelayEnd(rtl::Currency registerRevenue, bool withLmTank)
{
    return Sample<TRelayEndRec>("closing",
                                [=](TRelayEndRec& r) {
                                    r.zrs = registerRevenue;
                                    auto t = std::make_unique<TTankEndRec>(r);
                                    t->tankNo = 1;
                                    r.tanks.push_back(std::move(t));
                                    auto t2 = std::make_unique<TTankEndRec>(r);
                                    t2->tankNo = 2;
                                    if (withLmTank) {
                                        t2->lmData = std::make_unique<TLmDataRec>(r);
                                        // Only the level is flagged as present. The expected row
                                        // therefore shows 777 and leaves the other cells of the
                                        // meter table blank instead of filling them with zeros.
                                        t2->lmData->flags = TLmDataRec::kHaveLevel;
                                        t2->lmData->level = 777;
                                    }
                                    r.tanks.push_back(std::move(t2));
                                    auto p = std::make_unique<TPumpEndRec>(r);
                                    p->pumpNo = 4;
                                    // The zero here and the negative counter on the next line both
                                    // print as empty cells, which the end of the shift table test
                                    // looks for. Changing either value would take that coverage
                                    // away.
                                    p->sn = 0;
                                    p->hwc = -5;
                                    r.pumps.push_back(std::move(p));
                                })
        .make();
}

TEST(ShiftRecordCases, Table)
{
    Check({
        {Sample<TRudStateRec>("state without data", [](TRudStateRec& r) { r.hasRelayData = false; }),
         {"Нет данных\r\n"},
         {"смены"}},
        {{"closing with a negative register revenue", [] { return RelayEnd(Money(-1), false); }},
         {"выручка: "},
         {"выручка по ККМ", "уровнемер"}},
        {{"closing with one level-meter tank", [] { return RelayEnd(Money(0), true); }},
         {"выручка по ККМ: 0,00 р.", "= уровнемер =", " 2 |    777|     |    |       |     \r\n"}},
        {Sample<TShopRelayEndRec>("shop closing always has the register revenue",
                                  [](TShopRelayEndRec& r) { r.zrs = Money(-1); }),
         {"выручка по ККМ: -1,00 р.\r\n"}},
        {Sample<TRelayStartRec>("opening: density 0.00005 and temperature 85 leave their cells empty",
                                [](TRelayStartRec& r) {
                                    auto t = std::make_unique<TTankStartRec>(r);
                                    t->tankNo = 1;
                                    // Both values lie outside what the printer shows: a density
                                    // this close to zero and a temperature of 85 leave blanks
                                    // instead of numbers. The cells around them are filled, so the
                                    // expected row also proves that the blanks keep their column
                                    // width.
                                    t->initialDensity = 0.00005;
                                    t->initialTemperature = 85;
                                    t->ilv = 1;
                                    r.tanks.push_back(std::move(t));
                                }),
         {"|      1|      0|   0|     |      |     0|"}},
        {Sample<TAuxRelayEndRec>("workstation closing without a register revenue",
                                 [](TAuxRelayEndRec& r) { r.zrs = -1; }),
         {"выручка: 0,00 р.\r\nвнесения"},
         {"ККМ"}},
    });

    // The closing money reads one way in every closing record: each figure
    // under its own line.
    const TShiftMoney money{Money(1), Money(2), Money(3), Money(4), Money(5), Money(6), Money(7)};
    // The seven amounts all differ, so a figure printed under the wrong label cannot pass. The
    // order of the members is not the order of print: the second amount, 2, belongs to the card
    // credit, while the third, 3, is the revenue that is printed before it.
    const std::vector<std::string> lines = {
        "остаток в кассе на начало смены: 1,00 р.\r\n", "выручка: 3,00 р.\r\n", "за кредит карт: 2,00 р.\r\n",
        "внесения: 4,00 р.\r\n", "инкассация: 5,00 р.\r\n", "инкассация фирмы: 6,00 р.\r\n",
        "передано по смене: 7,00 р.\r\n"};
    TNamesPrinter one;
    auto station = RelayEnd(Money(-1), false);
    // RelayEnd returns a pointer to the base record. The cast holds because that helper always
    // builds a TRelayEndRec; if it ever returned another type, this and the cast further down
    // would be invalid.
    SetShiftMoney(static_cast<TRelayEndRec&>(*station), money);
    TAuxRelayEndRec own;
    SetShiftMoney(own, money);
    own.zrs = -1;
    // Both closing records must carry all seven lines with the same wording. Each line is searched
    // for on its own, so the order and whatever is printed between the lines are left open.
    for (const std::string& text : {PrintText(one, *station), PrintText(one, own)})
        for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // Reading the money back checks the opposite direction of SetShiftMoney: the card credit
    // returns as the 2 that was put in.
    EXPECT_EQ(ShiftMoneyOf(static_cast<TRelayEndRec&>(*station)).cardCredit, Money(2));

    // A pump with side 0 and a negative own counter leaves both cells empty.
    TNamesPrinter printer;
    const std::string closing = PrintText(printer, *RelayEnd(Money(0), false));
    // The blank cell between the pump number and the next column comes from the zero side that
    // RelayEnd sets. The following check finds the blank left by the counter of -5, next to a last
    // cell that does print its 0.
    EXPECT_NE(closing.find("4|  | 0 |"), std::string::npos) << closing;
    EXPECT_NE(closing.find("|         |        0\r\n"), std::string::npos) << closing;
}

TEST(ShiftRecordCases, TablesFollowThePrintersIndent)
{
    // A data-loss record deepens the indent until Reset; a shift closing
    // printed after it without Reset indents its tables, and the line after
    // the last table starts at the indent.
    TNamesPrinter printer;
    auto loss = Sample<TDataLossageRec>("loss", [](TDataLossageRec& r) { r.lt = 1; }).make();
    // Reset is called once, before the first record, and must not be repeated between the two. The
    // indent left by the data-loss record is exactly what the closing's tables are expected to
    // inherit.
    printer.Reset();
    printer.PrintRecord(*loss);
    printer.PrintRecord(*RelayEnd(Money(0), false));
    const std::string text = printer.GetText();
    EXPECT_NE(text.find("\r\n ===="), std::string::npos) << text;
    EXPECT_NE(text.find("\r\n -|--|---|"), std::string::npos) << text;
    // The text ends with a line break and one space: the indent is written as soon as a new line
    // begins, before anything else is put on it.
    EXPECT_EQ(text.substr(text.size() - 3), "\r\n ");
    // The line start lies before the indent, not after it. With one space of indent the stream
    // therefore stands one position past it.
    EXPECT_EQ(printer.LineStart(), printer.Stream().Position() - 1);
}

TEST(ServiceRecordCases, Table)
{
    // Two pieces at 50 cost 100. Paying exactly 100 prints neither the paid sum nor the change,
    // while paying 150 prints both, with 50,00 as the change. The table borrows only the `make`
    // part of the returned sample, so each row can carry a name of its own.
    auto ecrSale = [](double paid) {
        return Sample<TEcrOperationRec>("sale", [paid](TEcrOperationRec& r) {
            r.oper = 1;
            r.warepr = 50;
            r.wqty = 2;
            r.paidsum = paid;
        });
    };
    // Builds a receipt with the given number of items, their codes counting up from 1000. It
    // serves both ends of the separator rule: one item prints no dashes, and three items print two
    // separators.
    auto multi = [](int items) {
        return Sample<TEcrOperationRec>("multi", [items](TEcrOperationRec& r) {
            r.oper = 3;
            for (int i = 0; i < items; ++i) {
                TWareListForEcr w;
                w.code = 1000 + i;
                w.price = 10;
                w.qty = 1;
                r.wareList.push_back(w);
            }
        });
    };
    Check({
        {Sample<TProgQuitRec>("exit without a key prints nothing", [](TProgQuitRec& r) { r.quitValue = 0; }),
         {},
         {"I-Button"}},
        {Sample<TDataLossageRec>("loss of flags 5", [](TDataLossageRec& r) { r.lt = 5; }),
         {"потеряны данные\r\n по расшифровке реализации\r\n СТАТИСТИЧЕСКИЕ\r\n "},
         {"по приему НП"}},
        {Sample<TApplicationInfoRec>("LF line ends become CR LF", [](TApplicationInfoRec& r) { r.msg = "a\nb\nc"; }),
         {"a\r\nb\r\nc"}},
        {Sample<TApplicationInfoRec>("a text with CR LF keeps its bare LF",
                                     [](TApplicationInfoRec& r) { r.msg = "a\r\nb\nc"; }),
         {"a\r\nb\nc"}},
        {{"sale paid exactly", ecrSale(100).make}, {"Стоимость: 100,00 р.\r\n"}, {"Уплаченная сумма", "Сдача"}},
        {{"sale paid with more", ecrSale(150).make}, {"Уплаченная сумма: 150,00 р.\r\nСдача: 50,00 р.\r\n"}},
        {{"receipt of one item", multi(1).make}, {"Товары по чеку:"}, {"---"}},
        {Sample<TEcrOperationRec>("result code 14", [](TEcrOperationRec& r) { r.opresult = 14; }),
         {"Результат: неизвестный код (14)\r\n"}},
        {Sample<TEcrOperationRec>("result code -1", [](TEcrOperationRec& r) { r.opresult = -1; }),
         {"Результат: неизвестный код (-1)\r\n"}},
        {Sample<TFuelAdvanceOperationRec>("advance created", [](TFuelAdvanceOperationRec& r) { r.kind = 0; }),
         {"Операция: Создание аванса", "Причина создания: недолив"},
         {"Оставшаяся сумма"}},
        {Sample<TFuelAdvanceOperationRec>("advance changed", [](TFuelAdvanceOperationRec& r) { r.kind = 1; }),
         {"Оставшаяся сумма до операции", "Оставшаяся сумма после операции"}},
        {Sample<TPowerStateChangeRec>("power states beyond the table have no name",
                                      [](TPowerStateChangeRec& r) { r.nps = 9; }),
         {"Новое состояние: \"\"\r\n"}},
        {Sample<TAuditLogMessageRec>("security message of an unknown level",
                                     [](TAuditLogMessageRec& r) {
                                         // No level name fits 7, so the message must appear
                                         // without either of the known prefixes and without an
                                         // error.
                                         r.mt = 7;
                                         r.msg = "текст";
                                     }),
         {"текст"},
         {"Информация", "Ошибка:"}},
    });

    TNamesPrinter printer;
    const std::string three = PrintText(printer, *multi(3).make());
    std::size_t separators = 0;
    // The searched text includes the empty line after the dashes, so a separator without that gap
    // is not counted. Two matches for three items mean that separators stand between items and
    // none follows the last.
    for (std::size_t p = three.find("    ---------------\r\n\r\n"); p != std::string::npos;
         p = three.find("    ---------------\r\n\r\n", p + 1))
        ++separators;
    EXPECT_EQ(separators, 2u) << three;
}

TEST(ServiceRecordCases, DataLossIndentLastsUntilReset)
{
    TNamesPrinter printer;
    // Flag 4 alone prints only the statistics line. The value 5 in the table above is 4 + 1 and
    // adds the sales line before it, so the value is read as a set of bits and not as a number in
    // a list.
    auto loss = Sample<TDataLossageRec>("loss", [](TDataLossageRec& r) { r.lt = 4; }).make();
    printer.Reset();
    printer.PrintRecord(*loss);
    printer.WriteLine("дальше");
    EXPECT_EQ(printer.Indent(), 1);
    // The full text shows where the indent begins: the first line has none, the detail line after
    // it has one space, and an unrelated line written later still has it. The closing space is the
    // indent of a line that is not yet written.
    EXPECT_EQ(printer.GetText(), "потеряны данные\r\n СТАТИСТИЧЕСКИЕ\r\n дальше\r\n ");
    printer.Reset();
    EXPECT_EQ(printer.Indent(), 0);
}

TEST(CardRecordCases, Table)
{
    Check({
        {Sample<TAccountDebitRec>("client -1 still prints a client line", [](TAccountDebitRec& r) { r.cc = -1; }),
         {"Клиент: Клиент -1\r\n"}},
        {Sample<TAccountDebitRec>("client -2 prints none", [](TAccountDebitRec& r) { r.cc = -2; }), {}, {"Клиент"}},
        {Sample<TAccountDebitRec>("fuel from its own purse: no purse line",
                                  [](TAccountDebitRec& r) {
                                      // The product and the purse share the code 95, so naming the
                                      // purse would add nothing and the line is dropped. The
                                      // balance of 2'000 prints as 2, as a fuel amount is kept in
                                      // thousandths.
                                      r.pc = 95;
                                      r.purseCode = 95;
                                      r.ar = 2'000;
                                  }),
         {"Остаток счета до дебетования: 2"},
         {"Кошелек"}},
        {Sample<TAccountDebitRec>("fuel from the universal purse: the purse on a new line",
                                  [](TAccountDebitRec& r) {
                                      // A purse code of 0 is the universal money purse. It differs
                                      // from the product's code, so the purse line is printed, on
                                      // a line of its own after the balance.
                                      r.pc = 95;
                                      r.purseCode = 0;
                                  }),
         {"Остаток счета до дебетования: 0\r\nКошелек: универсальный денежный"}},
        {Sample<TAccountDebitRec>("maximum-price discount above the price: no discount line",
                                  [](TAccountDebitRec& r) {
                                      r.pc = 95;
                                      // A maximum price of 55 does not lower a price of 50, so no
                                      // discount took effect and its line is left out. The sum is
                                      // still printed.
                                      r.prc = Money(50);
                                      r.dt = kDiscountMaxPrice;
                                      r.dv = 55;
                                  }),
         {"Сумма: "},
         {"Тип скидки"}},
        {Sample<TCardOperationRec>("return of a partial delivery: volume lines without indent",
                                   [](TCardOperationRec& r) {
                                       // Of 20,00 ordered, 15,00 was delivered and the remaining
                                       // 5,00 is shown as the discount. For a return these stand
                                       // as three plain lines, without the heading and indent that
                                       // a debit uses.
                                       r.op = 5;
                                       r.lnrcti = 3;
                                       r.productCode = 95;
                                       r.qty = 15'000;
                                       r.orderedQty = 20'000;
                                   }),
         {"Объем: 20,00\r\nСкидка: 5,00\r\nИтого: 15,00\r\n", "Код типа карты ЛНР: 3\r\nКод транзакции"},
         {"  Заказ"}},
        {Sample<TCardOperationRec>("debit of a partial delivery: indented order lines",
                                   [](TCardOperationRec& r) {
                                       // The same volumes as in the return row above, but kind 2
                                       // puts them under a heading with two spaces before each
                                       // line. The order's share is labelled differently as well,
                                       // so the two layouts cannot be merged without changing one
                                       // of the texts.
                                       r.op = 2;
                                       r.productCode = 95;
                                       r.qty = 15'000;
                                       r.orderedQty = 20'000;
                                   }),
         {"Объем:\r\n  Заказ: 20,00\r\n  Скидка: 5,00\r\n  Итого: 15,00\r\n"}},
        {Sample<TCardOperationRec>("no loyalty card type: an empty line before the transaction",
                                   [](TCardOperationRec& r) { r.cno = "7"; }),
         {"№ карты: 7\r\n\r\nКод транзакции"}},
        {Sample<TCardOperationRec>("card type beyond the table", [](TCardOperationRec& r) { r.ctyp = 9; }),
         {"Тип карты: неизвестный тип карты (9)\r\n"}},
        {Direct<TCardBonusChargeRec>("bonus charge of version 129: counters before the operation", 129,
                                     [](TCardBonusChargeRec& r) {
                                         // In version 129 the stored counters already include the
                                         // operation, so the printer takes it off again to show
                                         // the state before: 300 - 50 = 250 for the month and 1000
                                         // - 50 = 950 in all.
                                         r.bn = 50;
                                         r.tmb = 300;
                                         r.tb = 1000;
                                     }),
         {"    за этот мес.:  250\r\n", "    всего:         950\r\n"}},
        {Direct<TCardBonusChargeRec>("bonus charge of version 130: the stored counters", 130,
                                     [](TCardBonusChargeRec& r) {
                                         // The same numbers one version later print unchanged, 300
                                         // and 1000. The boundary lies exactly between 129 and
                                         // 130, and subtracting here as well would take the
                                         // operation off twice.
                                         r.bn = 50;
                                         r.tmb = 300;
                                         r.tb = 1000;
                                     }),
         {"    за этот мес.:  300\r\n", "    всего:         1000\r\n"}},
        {Sample<TCardBonusChargeRec>("bonus charge of an unknown kind", [](TCardBonusChargeRec& r) { r.bcr = 9; }),
         {"Операция: ??? 9 ???\r\n"}},
        {Sample<TCardBonusChargeRec>("recalculation write-off on return",
                                     [](TCardBonusChargeRec& r) {
                                         // The amount is stored as -5 and printed as a write-off
                                         // of 5: the sign chooses the wording and is then left out
                                         // of the number.
                                         r.bcr = 5;
                                         r.bn = -5;
                                     }),
         {"Операция: Списание при возврате (пересчет)\r\nСписано: 5\r\n"}},
        {Sample<TNrBonusCardOperationRec>("own-brand operation with ware groups",
                                          [](TNrBonusCardOperationRec& r) {
                                              // A filled groups text replaces the single scheme
                                              // number with a list. The 5 set on the next line
                                              // must therefore not be printed here, while the
                                              // following row, without groups, does print it. The
                                              // last number, 7, appears padded to seven digits
                                              // together with the ware's name.
                                              r.bawgbsid = "0,3,1000:7";
                                              r.basi = 5;
                                          }),
         {"Коды схем:\r\n   начисления бонусов: <нет>\r\n    схема:  <нет>\r\n", "      [0000007] изделие 7\r\n"},
         {"начисления бонусов: 5"}},
        {Sample<TNrBonusCardOperationRec>("own-brand operation without ware groups",
                                          [](TNrBonusCardOperationRec& r) { r.basi = 5; }),
         {"  начисления бонусов: 5\r\n"}},
        {Sample<TNrBonusCardOperationRec>("return without a card",
                                          [](TNrBonusCardOperationRec& r) {
                                              r.ot = 2;
                                              r.wc = true;
                                          }),
         {"ВОЗВРАТ БЕЗ КАРТЫ (ПЕРЕСЧЕТ)\r\n"}},
    });
}

TEST(ShopRecordCases, Table)
{
    Check({
        {Sample<TWareSellRec>("price equal to the catalogue price",
                              [](TWareSellRec& r) {
                                  // Equal prices print no catalogue price. The pair of rows fixes
                                  // the comparison: here the difference is zero, and in the next
                                  // row 0.00000002 is already enough.
                                  r.prc = 45;
                                  r.op = 45;
                              }),
         {},
         {"цена по каталогу"}},
        {Sample<TWareSellRec>("price differing in the eighth decimal",
                              [](TWareSellRec& r) {
                                  // Both prices would look the same once rounded to kopecks, yet
                                  // the catalogue line must appear. The comparison is made on the
                                  // unrounded values, so rounding before it would silently drop
                                  // the line.
                                  r.prc = 45;
                                  r.op = 45.00000002;
                              }),
         {"\r\nцена по каталогу: "}},
        {Sample<TWareSellRec>("sold as part of a kit", [](TWareSellRec& r) { r.bc = 2001; }),
         {"Продан в составе комплекта: изделие 2001 (код 2001)\r\n"}},
        {Sample<TWareRetRec>("returned as part of a kit", [](TWareRetRec& r) { r.bc = 2001; }),
         {"Возвращен в составе комплекта: изделие 2001 (код 2001)\r\n"}},
        {Sample<TBeginWareInOutRec>("stock count ends with its reason",
                                    [](TBeginWareInOutRec& r) {
                                        r.idocKind = 1;
                                        r.reason = "плановая";
                                    }),
         {"Основание: плановая"}},
        {Sample<TBeginWareInOutRec>("receipt from another object",
                                    [](TBeginWareInOutRec& r) {
                                        // The number 2 prints as the station's name in the
                                        // operation line. No reason was given for this receipt, so
                                        // the reason line has to be missing, unlike in the stock
                                        // count above.
                                        r.idocKind = 4;
                                        r.osc = 2;
                                    }),
         {"Операция: Приход с другого объекта от АЗС 2\r\n"},
         {"Основание"}},
        {Sample<TBeginWareInOutRec>("kind 2 is spelt with a Latin O", [](TBeginWareInOutRec& r) { r.idocKind = 2; }),
         {"Операция: Oприходование\r\n"}},
        {Sample<TWareChangeRec>("VAT and analogue group run together",
                                [](TWareChangeRec& r) {
                                    // Nothing separates the tax figures from the analogue group,
                                    // so the zero runs into the next label. The expected piece
                                    // keeps this exact byte sequence.
                                    r.nds = 10;
                                    r.agc = 4;
                                }),
         {"НДС: 10  НП: 0Код группы аналогов: 4\r\n"}},
        {Sample<TDeleteItemRec>("deleted item of kind 22", [](TDeleteItemRec& r) { r.it = 22; }),
         {"Тип: Альтернативная группа\r\n"}},
        {Sample<TDeleteItemRec>("deleted item of kind 23", [](TDeleteItemRec& r) { r.it = 23; }),
         {"Тип: <Неизвестный тип 23>\r\n"}},
        {Sample<TDeleteItemRec>("deleted item of kind 200", [](TDeleteItemRec& r) { r.it = 200; }),
         {"Тип: <Неизвестный тип 200>\r\n"}},
        {Sample<TAssembleWareSetInOutRec>("ware set item: always accepted",
                                          [](TAssembleWareSetInOutRec& r) {
                                              r.wc = 5;
                                              // The flag is false, and still the item is reported
                                              // as accepted and never as moved. For this record
                                              // the printer does not let the direction change the
                                              // wording.
                                              r.isinc = false;
                                              r.qty = 2;
                                          }),
         {"Товар: изделие 5 (код 5)\r\n", "Принято: 2"},
         {"Перемещено"}},
        {Sample<TNewWarePropRec>("a property shows its code, not a ware's name", [](TNewWarePropRec& r) { r.pc = 3; }),
         {"Свойство: 3\r\n"},
         {"изделие 3"}},
        {Sample<TWareGroupChangeRec>("group settings beyond 2 print nothing",
                                     [](TWareGroupChangeRec& r) { r.ascp = 5; }),
         {"Оплата по смарт-картам: Маркировка товаров: как у родительской группы"}},
    });

    // An empty result cannot be expressed through the table, where a row with no pieces would pass
    // for any text. This record is therefore compared as a whole.
    TNamesPrinter printer;
    auto end = Sample<TEndAssembleWareSetInOutRec>("end", [](TEndAssembleWareSetInOutRec&) {}).make();
    EXPECT_EQ(PrintText(printer, *end), "");
}

}  // namespace
}  // namespace station::ev::testing

namespace station::ev::testing {
namespace {

// Field values a damaged or hostile journal can hand the printer: each row
// prints (or is refused with the printer's own message) and never crashes.
TEST(HostileRecordFields, PrintOrFailWithTheirMessages)
{
    // Lambdas in the rows capture these two by value, so each maker holds its own copy and does
    // not depend on when it is called.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        TSample sample;
        std::string expected;  // a piece of the text
    };
    // Direct gives the printer the record object itself at the stated version, so a row can hold
    // missing list entries and extreme numbers just as they are set. Most expected pieces are only
    // a label: they prove that printing reached that point, and leave the wording of the
    // impossible value open.
    const std::vector<Row> rows = {
        {Direct<TTimeChangeRec>("clock change to a date the calendar has not", 140,
                                [](TTimeChangeRec& r) {
                                    // A day number of 1e300 has no calendar date, so the printer
                                    // falls back to writing the number itself, 1E300. The second
                                    // time is just as far out on the negative side, but its text
                                    // is not pinned.
                                    r.ot = rtl::TDateTime(1e300);
                                    r.nt = rtl::TDateTime(-1e18);
                                }),
         "Старое время: 1E300\r\n"},
        {Direct<TConfigEntryRec>("configurator entry at not-a-number", 140,
                                 [nan](TConfigEntryRec& r) { r.dt = rtl::TDateTime(nan); }),
         "Время входа: "},
        {Direct<TApplicationInfoRec>("a message of a megabyte", 140,
                                     [](TApplicationInfoRec& r) { r.msg = std::string(1 << 20, 'x'); }),
         "xxxxxxxx"},
        {Direct<TWorkTableRec>("negative working minutes", 140,
                               [](TWorkTableRec& r) {
                                   // Division in C++ truncates toward zero, so -125 minutes give
                                   // -2 hours and a remainder of -5 minutes. Both parts keep their
                                   // sign, which explains the odd look of "-2:-05".
                                   r.entries.push_back({1, -125});
                               }),
         ", время работы: -2:-05"},
        {Direct<TOutputRec>("output with no level meter and infinite sensors", 140,
                            [inf, nan](TOutputRec& r) {
                                r.temperature = nan;
                                r.density = inf;
                                r.ndens = nan;
                                r.auxValue = inf;
                            }),
         "Класс топлива"},
        {Direct<TPumpCountersRec>("counter list with a missing entry", 140,
                                  [](TPumpCountersRec& r) {
                                      // The missing entry comes first, so the row also shows that
                                      // the printer passes over it and goes on: the line of pump
                                      // -7 has to follow.
                                      r.entries.push_back(nullptr);
                                      auto e = std::make_unique<TPumpCounterEntryRec>(r);
                                      e->pn = -7;
                                      // The two counters lie at opposite ends of the 64-bit range,
                                      // so their difference does not fit in 64 bits. Only the
                                      // start of the line is checked, as no sensible figure exists
                                      // for that cell.
                                      e->ctr = INT64_MIN;
                                      e->hwc = INT64_MAX;
                                      r.entries.push_back(std::move(e));
                                  }),
         "-7|"},
        {Direct<TRelayEndRec>("shift closing with missing list entries", 140,
                              [](TRelayEndRec& r) {
                                  // Each of the three lists holds nothing but a missing entry. The
                                  // pump heading comes out all the same, so the lists are walked
                                  // without relying on a valid element.
                                  r.products.push_back(nullptr);
                                  r.tanks.push_back(nullptr);
                                  r.pumps.push_back(nullptr);
                              }),
         "= ТРК ="},
        {Direct<TEcrOperationRec>("register sale of an impossible quantity", 140,
                                  [inf](TEcrOperationRec& r) {
                                      r.oper = 1;
                                      r.wqty = 1e300;
                                      r.warepr = inf;
                                      r.paidsum = -1e300;
                                  }),
         "Количество: "},
        {Direct<TFuelAdvanceOperationRec>("advance of not-a-number amounts", 140,
                                          [nan](TFuelAdvanceOperationRec& r) {
                                              r.kind = 1;
                                              r.amount = nan;
                                              r.remainingAmount = 1e300;
                                          }),
         "Сумма операции: "},
        {Direct<TWareSellRec>("ware sale of infinite prices", 140,
                              [inf, nan](TWareSellRec& r) {
                                  // Infinity and not-a-number meet in one comparison here.
                                  // Not-a-number is unequal to everything, itself included, so
                                  // code that decides by comparing prices must cope with an answer
                                  // that no ordinary price gives.
                                  r.prc = inf;
                                  r.op = nan;
                                  r.qty = -1e30f;
                              }),
         "цена продажи: "},
        {Direct<TWareCheckPositionCancelRec>("cancelled position of a huge cost", 140,
                                             [](TWareCheckPositionCancelRec& r) {
                                                 // The product would be about 1e330, past the largest
                                                 // double of roughly 1.8e308, so a cost worked out in
                                                 // doubles becomes infinite although both factors are
                                                 // finite.
                                                 r.prc = 1e300;
                                                 r.qty = 1e30f;
                                             }),
         "Стоимость отмененных позиций: "},
        {Direct<TCardOperationRec>("card operation of extreme volumes", 140,
                                   [](TCardOperationRec& r) {
                                       r.productCode = 1;
                                       // The undelivered part is INT32_MAX - INT32_MIN =
                                       // 4,294,967,295, which a signed 32-bit number cannot hold.
                                       // The subtraction has to be made in a wider type.
                                       r.qty = INT32_MIN;
                                       r.orderedQty = INT32_MAX;
                                       r.op = 2;
                                   }),
         "Объем:"},
        {Direct<TAccountDebitRec>("account debit of a purse code at the integer minimum", 140,
                                  [](TAccountDebitRec& r) {
                                      // The smallest 32-bit integer has no positive counterpart of
                                      // the same width, so it cannot simply be negated. The check
                                      // stops at the hyphen and leaves the digits after it open.
                                      r.purseCode = INT32_MIN;
                                      r.ar = INT32_MIN;
                                  }),
         "Кошелек: АИ-"},
        {Direct<TNrBonusCardOperationRec>("own-brand operation with a malformed groups text", 140,
                                          [](TNrBonusCardOperationRec& r) { r.bawgbsid = ",,::;;x,y:z"; }),
         "Коды схем:"},
        {Direct<TAuxRelayStartRec>("workstation opening of an infinite sum", 140,
                                   [inf](TAuxRelayStartRec& r) { r.icr = inf; }),
         "принятая сумма: "},
        {Direct<TSstRefundRec>("self-service refund of opposite infinities", 140,
                               [inf](TSstRefundRec& r) {
                                   r.summ = inf;
                                   r.ssumm = inf;
                                   r.sqty = INT32_MIN;
                                   r.qty = INT32_MAX;
                               }),
         "Сумма: "},
        {Direct<TCardOperationRec>("card operation whose discount overflows the currency", 140,
                                   [](TCardOperationRec& r) {
                                       r.op = 2;
                                       // Ordered minus actual sum spans the whole 64-bit range and
                                       // overflows the raw currency value. The two spaces before
                                       // the label are those of the indented debit layout, so the
                                       // row also confirms which branch was taken.
                                       r.orderedSum = rtl::Currency::FromRaw(INT64_MAX);
                                       r.sum = rtl::Currency::FromRaw(INT64_MIN);
                                   }),
         "  Скидка: "},
        {Direct<TCardBonusChargeRec>("old bonus charge of the smallest amount", 129,
                                     [](TCardBonusChargeRec& r) {
                                         // The magnitude of INT64_MIN is 9223372036854775808, one
                                         // more than the type can hold. The expected text ends in
                                         // 807, so the printed write-off is held at the largest
                                         // value. Version 129 also brings in the subtraction from
                                         // the counters.
                                         r.bn = INT64_MIN;
                                         r.bcr = 2;
                                     }),
         "Списано: 9223372036854775807"},
        {Direct<TAccountBonusChargeRec>("account bonus write-off of the smallest amount", 140,
                                        [](TAccountBonusChargeRec& r) { r.bn = INT64_MIN; }),
         "Списано: 9223372036854775807"},
        {Direct<TOverflowDeletionRec>("overflow deletion whose cost overflows", 140,
                                      [](TOverflowDeletionRec& r) {
                                          // Multiplying half the 64-bit range by more than two
                                          // billion leaves the range of the raw currency value by
                                          // a wide margin. Only the label of the sum is checked.
                                          r.qty = INT32_MAX;
                                          r.prc = rtl::Currency::FromRaw(INT64_MAX / 2);
                                      }),
         " сумма: "},
        {Direct<TEcrOperationRec>("register deposit at the end of the currency's range", 140,
                                  [](TEcrOperationRec& r) {
                                      r.oper = 8;
                                      // A 64-bit count of ten-thousandths ends at about 9.2234e14,
                                      // so this sum still lies just inside that limit. A slightly
                                      // larger one would no longer convert.
                                      r.sum = 9.2e14;
                                  }),
         "Сумма: "},
        {Direct<TOutputRec>("output of a version above the newest known", 200,
                            [](TOutputRec& r) { r.quantity = 1'000; }),
         "отпущено: 1,00"},
        {Direct<TApplicationInfoRec>("a message of bare carriage returns and zero bytes", 140,
                                     [](TApplicationInfoRec& r) { r.msg = std::string("a\r\rb\0c", 6); }),
         std::string("a\r\rb\0c", 6)},
        {Direct<TLmMeasurementRec>("level measurement of extreme previous values", 140,
                                   [](TLmMeasurementRec& r) {
                                       // Both previous values are the largest 32-bit integers, so
                                       // adding to them or subtracting a negative number from them
                                       // in that width would overflow.
                                       r.plml = INT32_MAX;
                                       r.plmv = INT32_MAX;
                                   }),
         "Предыдущий объем: "},
    };
    TNamesPrinter printer;
    for (const auto& row : rows) {
        auto rec = row.sample.make();
        std::string text;
        // Any std::exception counts as a failure of its row. It is caught here so that the row's
        // name is reported and the rows after it still run.
        try {
            text = PrintText(printer, *rec);
        } catch (const std::exception& e) {
            ADD_FAILURE() << row.sample.name << ": " << e.what();
            continue;
        }
        // The text is cut to 2000 characters because one row prints a megabyte, which would bury
        // the test log if that row failed.
        EXPECT_NE(text.find(row.expected), std::string::npos) << row.sample.name << ":\n" << text.substr(0, 2000);
    }
}

}  // namespace
}  // namespace station::ev::testing
