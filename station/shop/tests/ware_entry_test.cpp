// The ware entry of the sale window on the shop storage fixture's
// catalogue (10 "Чай" piece, stock 2, price 50; 11 "Кофе" weighed, stock
// 10, price 80; 12 "Мойка" service; 13 "Соль"; 14 "Сахар" without price
// where a test adds it): lookups by
// code, weight barcode and name, the quantity checks; the recorded lines'
// pricing; and the kept form of a refused recording.
#include "station/shop/ware_entry.h"

#include <gtest/gtest.h>

#include <map>

#include "data/shop/tests/shop_storage_fixture.h"

namespace station {
namespace {

class WareEntryTest : public data::testing::ShopStorageTest {
protected:
    // The base set-up runs first because the entry is built on *storage. The callbacks capture the
    // fixture, so a test can change yes or clear the lists at any time and the next call sees it.
    void SetUp() override
    {
        ShopStorageTest::SetUp();
        TWareEntryServices s;
        s.beep = [this](const std::string& t) { beeps.push_back(t); };
        s.showError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
        s.confirm = [this](const std::string&, const std::string&) { return yes; };
        entry = std::make_unique<TWareEntry>(*storage, s);
    }
    // The zero price is what makes this ware unsellable. It is added by the tests that need it,
    // after set-up, so the others keep the plain catalogue.
    void AddWareWithoutPrice()
    {
        Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) VALUES "
             "(14, 'Сахар', 2, 1, 0, 0, 5)");
    }
    std::unique_ptr<TWareEntry> entry;
    std::vector<std::string> beeps, errors;
    // The answer the confirm callback gives, read at the moment of the question.
    bool yes = true;
};

// Each text is looked up on the same entry, so a row also shows that nothing of the previous find
// is left over: a failed one must bring the code back to -1.
TEST_F(WareEntryTest, LookupOfTypedAndScannedTexts)
{
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('4600000000015', 10, 1, 1, 0)");
    AddWareWithoutPrice();
    // In "250001101234" the prefix 25 is followed by 00011, the ware code, and 01234, the weight
    // in grams, which gives 1.234 kg. The exactly flag tells codes that name one ware, such as
    // barcodes, from typed text that only led to one.
    struct Row {
        const char* text;
        bool found;
        bool exactly;
        std::int32_t code;
        double quantity;
        const char* display;
    } rows[] = {
        {"4600000000015", true, true, 10, 1, "Напитки - Чай"},
        {"~4600000000015", true, true, 10, 1, "Напитки - Чай"},
        {"0107", true, true, 10, 1, "Напитки - Чай"},         // "0", the code, a check digit
        {"0117", true, true, 11, 0.001, "Напитки - Кофе"},    // the same of a weighed ware
        {"250001101234", true, true, 11, 1.234, "Напитки - Кофе"},  // weight barcode, prefix 25
        {"250001100000", true, true, 11, 1, "Напитки - Кофе"},      // weight 0: one
        {"11", true, false, 11, 1, "Напитки - Кофе"},               // a bare code
        {"кОф", true, false, 11, 1, "Напитки - Кофе"},              // a part of the name
        {"соль", true, false, 13, 1, "Напитки - Соль"},
        {"сахар", true, false, 14, 1, "Напитки - Сахар (НЕТ ЦЕНЫ)"},
        {"x' OR '1'='1", false, false, -1, 1, "ТОВАР НЕ НАЙДЕН"},  // a bound value, not SQL
        {"9800000000012", false, false, -1, 1, "ТОВАР НЕ НАЙДЕН"},  // "98", wrong check digit: a code
        {"", false, false, -1, 1, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        bool isWare = false;
        EXPECT_EQ(entry->FindWare(r.text, isWare), r.found);
        // A text that finds nothing still counts as ware text. The flag turns false only for texts
        // of another kind, such as shop orders and discount cards.
        EXPECT_TRUE(isWare);
        EXPECT_EQ(entry->FoundExactly(), r.exactly);
        EXPECT_EQ(entry->Current().Code, r.code);
        // The quantity is compared for found wares only; in the other rows the table's value is a
        // filler.
        if (r.found) {
            EXPECT_DOUBLE_EQ(entry->Current().Quantity, r.quantity);
        }
        EXPECT_EQ(entry->Display(), r.display);
    }
    bool isWare = true;
    // The check digit decides: 9 + 8*3 + 1*3 is 36, so 4 completes the EAN-13 and makes this an
    // order code, while the same digits ending in 2 went through as an ordinary ware text.
    EXPECT_FALSE(entry->FindWare("9800000000014", isWare));
    EXPECT_FALSE(isWare) << "a valid \"98\" EAN is a shop order";
    EXPECT_DOUBLE_EQ(Amount(10), 2) << "lookups change nothing";
}

// Enter in the search field: a found ware joins the lines, a text that found
// nothing beeps, and with nothing typed an empty sale starts a new line while
// one with lines asks before it is finished (it went to the paid sum
// unasked).
TEST_F(WareEntryTest, EnterInTheSearchField)
{
    using E = TWareEntry::TSearchEnter;
    // Collects the questions, so that the test can tell which presses of Enter asked and which
    // went through in silence.
    std::vector<std::string> asked;
    TWareEntryServices s;
    // Without this the return pass could not add its line, since nothing has been sold in these
    // tests.
    s.allowReturnOutsideShift = true;  // a return of what this shift did not sell
    s.beep = [this](const std::string& t) { beeps.push_back(t); };
    s.showError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
    s.confirm = [&](const std::string& text, const std::string&) {
        asked.push_back(text);
        return yes;
    };
    // Both modes must take the same path through the search field; only the wording of the final
    // question differs.
    for (const bool isReturn : {false, true}) {
        SCOPED_TRACE(isReturn ? "a return" : "a sale");
        TWareEntry e(*storage, s);
        e.isReturn = isReturn;
        asked.clear();
        EXPECT_EQ(e.EnterInSearch(""), E::NewLine) << "no lines yet";
        bool isWare = false;
        EXPECT_FALSE(e.FindWare("нет такого", isWare));
        // The lookup is done before the list is emptied, so the one beep counted below belongs to
        // Enter itself.
        beeps.clear();
        EXPECT_EQ(e.EnterInSearch("нет такого"), E::Refused);
        ASSERT_EQ(beeps.size(), 1u);
        EXPECT_EQ(beeps[0], "Товар не найден");
        ASSERT_TRUE(e.FindWare("12", isWare));
        // Enter takes the ware found by the preceding FindWare, so the lookup has to come first.
        EXPECT_EQ(e.EnterInSearch("12"), E::Accepted);
        ASSERT_EQ(e.Lines().size(), 1u);
        yes = false;
        // Blanks count as nothing typed. With a line present that raises the question, and the
        // answer no leaves the sale open.
        EXPECT_EQ(e.EnterInSearch("  "), E::Stay);
        yes = true;
        EXPECT_EQ(e.EnterInSearch(""), E::Finish);
        // Only the two presses with a line present and nothing typed may ask; the new line, the
        // refusal and the accepted ware add no question.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1], isReturn ? "Произвести возврат товара?" : "Произвести продажу товара?");
    }
}

TEST_F(WareEntryTest, QuantityChecksOfTheLines)
{
    bool isWare = false;
    // A new line asking more than the stock takes the stock.
    ASSERT_TRUE(entry->FindWare("10", isWare));
    // The quantity is written straight into the found ware, in place of the operator typing it,
    // before the ware is accepted.
    TSaleLine& current = const_cast<TSaleLine&>(entry->Current());
    current.Quantity = 5;
    ASSERT_TRUE(entry->AcceptFoundWare());
    ASSERT_EQ(entry->Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(entry->Lines()[0].Amount, 2);
    // Cutting 5 down to the stock of 2 is silent for a new line, unlike the refusals in the rows
    // below, which concern a line already there.
    EXPECT_TRUE(errors.empty());

    // The order of the rows matters: the first three are refused and leave the line at 2, and the
    // last one lowers it to 1, the value the steps after the loop start from.
    struct Row {
        const char* name;
        int line;
        double quantity;
        bool passes;
        const char* error;
    } rows[] = {
        {"raising an edited line above the stock", 0, 3, false,
         "Невозможно продать товар в количестве 3.\n\rТовара 'Чай' на складе осталось 2 шт"},
        {"a piece ware in fractions", 0, 1.5, false, "Товар \"Чай\" не может продаваться с дробным количеством"},
        {"below nothing", 0, -1, false, "Неправильное количество"},
        {"within the stock", 0, 1, true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        errors.clear();
        EXPECT_EQ(entry->SetQuantity(r.line, r.quantity), r.passes);
        // An empty list is compared as an empty text, so the row that passes also proves that no
        // error was shown.
        EXPECT_EQ(errors.empty() ? std::string() : errors.back(), r.error);
    }
    EXPECT_DOUBLE_EQ(entry->Lines()[0].Amount, 1);
    // Going from 1 to 2 reaches the stock exactly and is allowed; the next step would pass it and
    // must be refused with an error.
    EXPECT_TRUE(entry->IncQuantity(0));
    errors.clear();
    EXPECT_FALSE(entry->IncQuantity(0)) << "3 of a stock of 2";
    EXPECT_FALSE(errors.empty());

    // A ware without price is refused with a beep; a service needs no stock.
    AddWareWithoutPrice();
    ASSERT_TRUE(entry->FindWare("14", isWare));
    EXPECT_FALSE(entry->AcceptFoundWare());
    // The lookup of a ware without price succeeds; it is the accepting that refuses it.
    EXPECT_EQ(beeps.back(), "Не задана цена на товар");
    ASSERT_TRUE(entry->FindWare("12", isWare));
    // All 7 must stay, where a ware with stock would have been cut down.
    const_cast<TSaleLine&>(entry->Current()).Quantity = 7;
    EXPECT_TRUE(entry->AcceptFoundWare());
    EXPECT_DOUBLE_EQ(entry->Lines().back().Amount, 7);

    // -1 at one asks, and deletes on yes.
    ASSERT_TRUE(entry->SetQuantity(0, 1));
    yes = true;
    // Confirmed deletion counts as success. Of the two lines, the tea and the service, the service
    // remains.
    EXPECT_TRUE(entry->DecQuantity(0));
    EXPECT_EQ(entry->Lines().size(), 1u);

    // A return takes what was sold, no more.
    TWareEntry returns(*storage, {});
    returns.isReturn = true;
    // The lookup itself works with no callbacks set at all.
    ASSERT_TRUE(returns.FindWare("11", isWare));
    double maximum = 0;
    std::vector<std::string> shown;
    TWareEntryServices s;
    // This entry gets its own list, so the text checked below cannot come from the earlier steps
    // on the fixture's entry.
    s.showError = [&](const std::string& t, const std::string&) { shown.push_back(t); };
    TWareEntry ret(*storage, s);
    ret.isReturn = true;
    ASSERT_TRUE(ret.FindWare("11", isWare));
    // Index -1 asks about the found ware, which has no line yet. Nothing of it was sold, so even a
    // quantity of 1 is too much to return.
    EXPECT_FALSE(ret.CheckLineQuantity(-1, 1, maximum));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "По товару \"Кофе\" не было реализации");
}

TEST_F(WareEntryTest, GroupSaleKeysAndTheCataloguePicker)
{
    // The configurator stores the Cyrillic capital of the key; the typed
    // letter may come in either layout and either case.
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, HotKeyOnSale) VALUES (3, 'Масла', 0, 'М')");
    // The second group has a Latin key, so the table can check the match in the other direction
    // too.
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, HotKeyOnSale) VALUES (4, 'Прочее', 0, 'Q')");
    // The groups were inserted by SQL, past the storage, so anything it has cached must be dropped
    // before the keys are looked up.
    storage->FlushCaches();
    // On the Russian layout "м" sits on the V key and "й" on the Q key, which is why those letters
    // lead to groups 3 and 4. A letter of no group, a digit and a zero character all give -1.
    struct Row {
        char32_t typed;
        std::int32_t group;
    } rows[] = {
        {U'М', 3}, {U'м', 3}, {U'v', 3}, {U'V', 3},  // "м" and "v" share a key
        {U'Q', 4}, {U'й', 4},                      // a Latin key matched from the Cyrillic layout
        {U'н', -1}, {U'1', -1}, {0, -1},
    };
    for (const Row& r : rows) {
        // The character is traced as its code number, because the typed value is a char32_t.
        SCOPED_TRACE(static_cast<int>(r.typed));
        EXPECT_EQ(entry->HotKeyGroupOf(r.typed), r.group);
    }

    EXPECT_FALSE(entry->CanPick());
    EXPECT_FALSE(entry->PickNewLine(3)) << "no picker: nothing happens";
    std::vector<std::string> asked;
    // The picker reads this by reference, so each later assignment scripts what the next opening
    // of the catalogue returns: a ware code, or -1 for a cancelled choice.
    std::int32_t answer = 11;
    storage->SetWarePicker([&](const std::string& arguments) {
        asked.push_back(arguments);
        return answer;
    });
    ASSERT_TRUE(entry->CanPick());
    // The picked ware becomes a line with quantity 1 without passing through the search field.
    EXPECT_TRUE(entry->PickNewLine(3));
    ASSERT_EQ(entry->Lines().size(), 1u);
    EXPECT_EQ(entry->Lines()[0].Code, 11);
    EXPECT_DOUBLE_EQ(entry->Lines()[0].Amount, 1);
    EXPECT_FALSE(entry->PickNewLine(-1)) << "the ware already has a line";
    answer = -1;
    EXPECT_FALSE(entry->PickNewLine(-1)) << "cancelled";
    answer = 14;
    // The ware only has to exist by the time the picker returns its code, so it can be added after
    // the answer is set.
    AddWareWithoutPrice();
    EXPECT_FALSE(entry->PickNewLine(-1));
    EXPECT_EQ(beeps.back(), "Не задана цена товара");
    // The group goes to the picker as "2;3", and no group, -1, goes as "0". Refused and cancelled
    // picks are listed as well, because the refusal comes after the choice; the attempt made
    // before a picker was set is not.
    EXPECT_EQ(asked, (std::vector<std::string>{"2;3", "0", "0", "0"}));
    // The repeated, cancelled and unpriced picks must leave the single line alone.
    EXPECT_EQ(entry->Lines().size(), 1u);
}

TEST_F(WareEntryTest, ReservedStockAndThePriceRefreshBeforeFinishing)
{
    storage->ReserveQuantity(3, 11, 4);  // another workstation's sale holds 4 of 10
    bool isWare = false;
    ASSERT_TRUE(entry->FindWare("11", isWare));
    // 8 is within the stock of 10 but above the 6 left after the reservation, so the result shows
    // whether reservations are counted.
    const_cast<TSaleLine&>(entry->Current()).Quantity = 8;
    ASSERT_TRUE(entry->AcceptFoundWare());
    EXPECT_DOUBLE_EQ(entry->Lines()[0].Amount, 8) << "reservations count only while the warehouse reserves";
    // The line is brought down before reserving is switched on, so that 7 is a rise that has to be
    // checked against the 6 still free.
    ASSERT_TRUE(entry->SetQuantity(0, 2));
    // The option takes effect on the entry that already exists; it need not be built again.
    options.reserving = true;
    errors.clear();
    EXPECT_FALSE(entry->SetQuantity(0, 7));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(),
              "Невозможно продать товар.\n\rТовара \"Кофе\" на складе осталось 10 кг,\n\r из них 4 кг - зарезервированы");
    // 6 is exactly the stock of 10 less the 4 held, so the limit itself is allowed.
    EXPECT_TRUE(entry->SetQuantity(0, 6));
    entry->Clear();
    ASSERT_TRUE(entry->FindWare("11", isWare));
    // The same limit treats the two cases differently: an edit above 6 was refused with an error,
    // whereas a new line asking for 9 is cut to 6.
    const_cast<TSaleLine&>(entry->Current()).Quantity = 9;
    ASSERT_TRUE(entry->AcceptFoundWare());
    EXPECT_DOUBLE_EQ(entry->Lines()[0].Amount, 6) << "a new line takes what is not held for others";

    // The catalogue price changed while the sale was typed: lines priced
    // from it follow, a price set by hand stays.
    ASSERT_TRUE(entry->FindWare("10", isWare));
    ASSERT_TRUE(entry->AcceptFoundWare());
    // Flag bit 4 marks the price as set by hand. It is put on the tea line only, so the two lines
    // must part ways at the refresh.
    entry->Lines()[1].Flags |= 4u;
    EXPECT_FALSE(entry->RefreshPrices()) << "nothing changed";
    // Both wares get the same new price, so the line that keeps 50 does so because of its flag and
    // not because its catalogue price stood still.
    Exec("UPDATE Wares SET Price = 95 WHERE Code IN (10, 11)");
    EXPECT_TRUE(entry->RefreshPrices());
    EXPECT_EQ(entry->Lines()[0].Price, rtl::Currency::FromInt(95));
    EXPECT_EQ(entry->Lines()[0].OrigPrice, rtl::Currency::FromInt(95));
    // The cost has to follow the price: 6 kg at 95 is 570.
    EXPECT_DOUBLE_EQ(entry->Lines()[0].Cost, 570);
    EXPECT_EQ(entry->Lines()[1].Price, rtl::Currency::FromInt(50)) << "set by hand";
    // The result reports a change and not the mere presence of lines: a second call with the same
    // catalogue finds the prices already taken.
    EXPECT_FALSE(entry->RefreshPrices()) << "once taken, no second warning";
    entry->isReturn = true;
    // This changes the line that followed the catalogue a moment ago, so only the return mode can
    // hold it back.
    Exec("UPDATE Wares SET Price = 70 WHERE Code = 11");
    EXPECT_FALSE(entry->RefreshPrices()) << "a return keeps its prices";
}

// A register that checks marking codes, scripted: what it answers to the
// check and to the accept or reject, and what it was asked.
struct TScriptedMarkingCheck final : IMarkingCheck {
    // The result is handed out even when the check is scripted to fail, so the caller has to go by
    // the returned flag. The log records whether the line was announced as the first marked one.
    bool Validate(const std::string& mark, bool firstMarked, std::int32_t& checkResult) override
    {
        calls.push_back(std::string("check ") + (firstMarked ? "first" : "next"));
        checkResult = result;
        return validates;
    }
    // Only the decision is logged. The result argument is left as the caller passed it.
    bool AcceptOrReject(const std::string&, bool accept, std::int32_t&) override
    {
        calls.push_back(accept ? "accept" : "reject");
        return answers;
    }
    // The tests use 15 as a positive result and 5 as a negative one that makes the entry ask the
    // operator.
    std::int32_t result = 15;
    bool validates = true, answers = true;
    std::vector<std::string> calls;
};

TEST_F(WareEntryTest, PluginVetoesAndTheRegistersMarkingCheck)
{
    Exec("INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode, MarkTypeCode) VALUES (3, 'Табак', 0, 5)");
    Exec("INSERT INTO Wares (Code, Name, GroupCode, Units, IsService, Price, Amount) VALUES "
         "(15, 'Сигареты', 3, 1, 0, 200, 50)");
    // The barcode is stored with 14 digits, the form in which the marking code below carries it
    // after its leading 01.
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('04600000000015', 15, 1, 1, 0)");
    storage->FlushCaches();
    TScriptedMarkingCheck mark;
    // Two forms of veto: one with its own text and one with an empty text, for which the entry
    // must supply the general message with the ware's code.
    std::map<std::int32_t, std::string> vetoes{{10, "Чай по акции не продается"}, {11, ""}};
    TWareEntryServices s;
    s.beep = [this](const std::string& t) { beeps.push_back(t); };
    s.showError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
    // Questions go into the same list as errors, so the wording of the question about a negative
    // check can be read from it below.
    s.confirm = [this](const std::string& t, const std::string&) {
        errors.push_back(t);
        return yes;
    };
    // A ware missing from the map is let through, so the cigarettes reach the marking check.
    s.wareVeto = [&](std::int32_t code, std::string& message) {
        const auto it = vetoes.find(code);
        if (it == vetoes.end())
            return false;
        message = it->second;
        return true;
    };
    // The entry works with a pointer to the scripted register, which therefore has to live as long
    // as the entry does.
    s.markingCheck = &mark;
    TWareEntry e(*storage, s);

    // Vetoes with the plug-in's text or the general one.
    bool isWare = false;
    ASSERT_TRUE(e.FindWare("0107", isWare));
    EXPECT_FALSE(e.AcceptFoundWare());
    EXPECT_EQ(errors.back(), "Чай по акции не продается");
    EXPECT_FALSE(e.HasCurrent()) << "a vetoed ware is dropped";
    ASSERT_TRUE(e.FindWare("11", isWare));
    EXPECT_FALSE(e.AcceptFoundWare());
    EXPECT_EQ(errors.back(), "Внешний модуль запрещает продажу товара с кодом 11");
    EXPECT_TRUE(e.Lines().empty());

    // The parts follow the GS1 layout: 01 and the 14-digit GTIN that finds the ware, then 21 and
    // the serial number of the single pack. The compiler joins the literals into one string.
    const std::string code = "0104600000000015" "21" "abc123XYZ";
    // The calls column gives the exact conversation with the register. A failed check ends it at
    // once, while a line joins the sale only if the check, the operator's answer where one is
    // needed, and the accept all succeed.
    struct Row {
        const char* name;
        std::int32_t result;
        bool validates, answers, yes;
        bool added;
        std::vector<std::string> calls;
    } rows[] = {
        {"positive: accepted", 15, true, true, true, true, {"check first", "accept"}},
        {"negative, the operator says no: rejected", 5, true, true, false, false, {"check first", "reject"}},
        {"negative, the operator takes it", 5, true, true, true, true, {"check first", "accept"}},
        {"the check fails", 15, false, true, true, false, {"check first"}},
        {"the accept fails", 15, true, false, true, false, {"check first", "accept"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clearing the lines makes every row begin with no marked line, which is why each of them
        // expects "check first".
        e.Clear();
        errors.clear();
        mark.calls.clear();
        mark.result = r.result;
        mark.validates = r.validates;
        mark.answers = r.answers;
        yes = r.yes;
        ASSERT_TRUE(e.FindWare(code, isWare));
        // The whole scanned text is kept as the mark, not just the part that identifies the ware.
        EXPECT_EQ(e.Current().Mark, code);
        EXPECT_EQ(e.AcceptFoundWare(), r.added);
        EXPECT_EQ(mark.calls, r.calls);
        ASSERT_EQ(e.Lines().size(), r.added ? 1u : 0u);
        // The line carries the register's result unchanged, so a negative one the operator took is
        // recorded as 5.
        if (r.added) {
            EXPECT_EQ(e.Lines()[0].Tag2106Value, r.result);
        }
        if (r.result == 5) {
            // A search from position 0 that must return 0 tests how the text begins; the
            // description of the result that follows is left open.
            EXPECT_EQ(errors.at(0).rfind("Результат проверки КМ товара Сигареты: отрицательный. Описание результата "
                                         "проверки: ",
                                         0),
                      0u);
        }
    }
    // A second marked line is no longer the first; a return checks nothing.
    mark.calls.clear();
    mark.result = 15;
    // The chain also sets the operator's answer, left over from the last row of the table.
    mark.validates = mark.answers = yes = true;
    ASSERT_TRUE(e.FindWare(code, isWare));
    ASSERT_TRUE(e.AcceptFoundWare());
    // The last row added nothing, so the line just accepted was the first marked one; its calls
    // are dropped to leave only those of the second.
    mark.calls.clear();
    // The same GTIN with another serial finds the same ware as a different pack.
    ASSERT_TRUE(e.FindWare("0104600000000015" "21" "second", isWare));
    EXPECT_TRUE(e.AcceptFoundWare());
    EXPECT_EQ(mark.calls, (std::vector<std::string>{"check next", "accept"}));
    mark.calls.clear();
    TWareEntry ret(*storage, s);
    ret.isReturn = true;
    ASSERT_TRUE(ret.FindWare(code, isWare));
    // Whether the return is accepted does not matter here; the test is only about the register not
    // being called.
    ret.AcceptFoundWare();
    EXPECT_TRUE(mark.calls.empty());
}

TEST_F(WareEntryTest, ShopOrdersLoadWholeAndStayAsOrdered)
{
    // 9800000000014 and 9800000000021 are valid EAN-13 order codes.
    Exec("INSERT INTO ShopOrders (ID, BarCode) VALUES (7, '9800000000014')");
    // The processed time alone makes this order count as finished, and the refusal names it by its
    // ID, 8, not by its barcode.
    Exec("INSERT INTO ShopOrders (ID, BarCode, ProcessedTime) VALUES (8, '9800000000021', '2026-12-18 10:00:00')");
    Exec("INSERT INTO ShopOrders (ID, BarCode) VALUES (9, '9800000000038')");
    // Order 7 fits the stock of both wares, 2 pieces and 1.5 kg. Order 9 asks for 5 of a ware with
    // 2 in stock.
    Exec("INSERT INTO ShopOrderItems (ID, WareCode, Amount) VALUES (7, 10, 2), (7, 11, 1.5), (9, 10, 5)");
    struct Row {
        const char* name;
        const char* code;
        bool isReturn;
        const char* beep;
    } refusals[] = {
        {"not 13 digits", "98000007", false, "Неверный штрих-код"},
        {"in a return", "9800000000014", true, "В режиме возврата заказы не разрешены"},
        {"unknown", "9800000000045", false, "Заказ не найден"},
        {"processed before", "9800000000021", false, "Заказ №8 уже обработан"},
        // 5 of a stock of 2: refused, not cut to the stock.
        {"more than the stock", "9800000000038", false, "Не возможно обработать заказ №9"},
    };
    for (const Row& r : refusals) {
        SCOPED_TRACE(r.name);
        beeps.clear();
        // The mode is set for each row, because the entry is shared and the row for a return would
        // otherwise spoil the ones after it.
        entry->isReturn = r.isReturn;
        EXPECT_FALSE(entry->LoadOrder(r.code));
        ASSERT_FALSE(beeps.empty());
        EXPECT_EQ(beeps.back(), r.beep);
        // A refused order must leave nothing behind, neither lines nor the order itself; the next
        // row relies on that.
        EXPECT_TRUE(entry->Lines().empty());
        EXPECT_FALSE(entry->OrderInProgress());
    }
    entry->isReturn = false;
    bool isWare = true;
    // Looking up an order code is enough to load the order. The lookup still reports no ware and
    // turns the flag false, so success shows only in the order being in progress.
    EXPECT_FALSE(entry->FindWare("9800000000014", isWare));
    EXPECT_FALSE(isWare);
    ASSERT_TRUE(entry->OrderInProgress());
    EXPECT_EQ(entry->OrderId(), 7);
    ASSERT_EQ(entry->Lines().size(), 2u);
    EXPECT_TRUE(entry->Lines()[0].OrderLine);
    EXPECT_DOUBLE_EQ(entry->Lines()[1].Amount, 1.5);

    const std::string locked = "Обрабатывается заказ №7, запрещено редактировать товары";
    // The list is emptied so that the comparison below sees the four refusals and nothing else.
    errors.clear();
    EXPECT_FALSE(entry->IncQuantity(0));
    // Even lowering the quantity, here from 1.5 to 1, is refused while the order is open.
    EXPECT_FALSE(entry->SetQuantity(1, 1));
    EXPECT_FALSE(entry->DeleteLine(0));
    // The lookup of an ordered ware is allowed; accepting it is refused, as it would change the
    // ordered quantity.
    ASSERT_TRUE(entry->FindWare("11", isWare));
    EXPECT_FALSE(entry->AcceptFoundWare());
    EXPECT_EQ(errors, (std::vector<std::string>{locked, locked, locked, locked}));
    ASSERT_TRUE(entry->FindWare("12", isWare));
    EXPECT_TRUE(entry->AcceptFoundWare()) << "another ware may join";
    ASSERT_EQ(entry->Lines().size(), 3u);
    // The lock goes by this flag, line by line, so the added service can be deleted although the
    // order is still in progress.
    EXPECT_FALSE(entry->Lines()[2].OrderLine);
    EXPECT_TRUE(entry->DeleteLine(2)) << "and leave again";
    beeps.clear();
    // The code of the very order in progress is refused too, before anything is added a second
    // time.
    EXPECT_FALSE(entry->LoadOrder("9800000000014"));
    EXPECT_EQ(beeps.back(), "Обрабатывается заказ №7");
    // Clearing the lines is what ends the order; no separate step is needed.
    entry->Clear();
    EXPECT_FALSE(entry->OrderInProgress()) << "given up with the lines";
}

// The window's hooks: a discount card is taken before any ware lookup, even
// where the text is also a ware's barcode, and is no ware text; a posted
// line, a re-post and the price refresh take the window's price.
TEST_F(WareEntryTest, DiscountCardsAndTheWindowsPrice)
{
    // The ware's barcode is the same text as the card, so the lookup would find tea if the hook
    // were not asked first.
    Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES "
         "('9900050000360', 10, 1, 1, 0)");
    std::vector<std::string> cards;
    // True means the window has taken the text as a card. Anything that is not 13 characters
    // beginning with 99 goes on to the ware lookup.
    entry->discountBarcode = [&](const std::string& text) {
        if (text.size() != 13 || text.compare(0, 2, "99") != 0) return false;
        cards.push_back(text);
        return true;
    };
    // The flag starts true, so false afterwards must have been set by the call.
    bool isWare = true;
    EXPECT_FALSE(entry->FindWare("9900050000360", isWare));
    EXPECT_FALSE(isWare);
    EXPECT_FALSE(entry->HasCurrent());
    entry->AddBarcode("9900050000360");
    EXPECT_TRUE(entry->Lines().empty()) << "a card adds no line";
    EXPECT_TRUE(beeps.empty()) << "nor beeps as a ware not found";
    // One card from FindWare and one from AddBarcode: both ways in ask the hook, each once.
    EXPECT_EQ(cards.size(), 2u);
    ASSERT_TRUE(entry->FindWare("11", isWare));
    EXPECT_TRUE(isWare);

    rtl::Currency off = rtl::Currency::FromInt(5);
    // The reduction is captured by reference, so changing it later changes the price the hook
    // returns for lines already posted. It starts from OrigPrice, which keeps repeated calls from
    // taking the reduction twice.
    entry->linePrice = [&](const TSaleLine& line) { return line.OrigPrice - off; };
    // Looks the code up and adds the line in one step: 50 less 5 gives 45, while OrigPrice stays
    // at the catalogue's 50.
    ASSERT_TRUE(entry->AddEnteredCode("10"));
    ASSERT_EQ(entry->Lines().size(), 1u);
    EXPECT_EQ(entry->Lines()[0].Price, rtl::Currency::FromInt(45));
    EXPECT_EQ(entry->Lines()[0].OrigPrice, rtl::Currency::FromInt(50));
    off = rtl::Currency::FromInt(10);
    // The lines do not follow the hook by themselves; this call applies the new reduction to price
    // and cost, 50 less 10.
    entry->RepostLines();
    EXPECT_EQ(entry->Lines()[0].Price, rtl::Currency::FromInt(40));
    EXPECT_DOUBLE_EQ(entry->Lines()[0].Cost, 40);
    Exec("UPDATE Wares SET Price = 60 WHERE Code = 10");
    storage->FlushCaches();
    EXPECT_TRUE(entry->RefreshPrices());
    EXPECT_EQ(entry->Lines()[0].OrigPrice, rtl::Currency::FromInt(60));
    // The refresh takes 60 from the catalogue first and then asks the hook, which gives 50.
    // Without the second step the customer's reduction would be lost.
    EXPECT_EQ(entry->Lines()[0].Price, rtl::Currency::FromInt(50)) << "the new price, repriced";
}

TEST(ShopRecording, DiscountSpreadAndRounding)
{
    // Only price and amount matter to the spreading, so the other fields keep their defaults.
    auto line = [](double price, double amount) {
        TSaleLine l;
        l.Price = rtl::Currency::FromDouble(price);
        l.Amount = amount;
        return l;
    };
    // In the second row 180 of 200 is to be paid, a factor of 0.9, so both costs of 100 become 90.
    // In the third 33.33 * 0.9 is 29.997, rounded to 30.00, and the last line has to bring the sum
    // to 90.
    struct Row {
        const char* name;
        TSaleLines lines;
        double total, discount;
        std::vector<double> costs;
    } rows[] = {
        {"no discount", {line(45, 1), line(1200, 0.5)}, 645, 0, {45, 600}},
        {"a tenth off by the factor", {line(100, 1), line(50, 2)}, 200, 20, {90, 90}},
        // 10 / 3 off 3 x 33.33: each rounds to 30.00, the cent of rounding
        // goes onto the last line whose cost is its unit price.
        {"rounding left on one line", {line(33.33, 1), line(33.33, 1), line(33.34, 1)}, 100, 10, {30, 30, 30}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto priced = PriceRecordedLines(r.lines, rtl::Currency::FromDouble(r.total),
                                               rtl::Currency::FromDouble(r.discount));
        ASSERT_EQ(priced.size(), r.costs.size());
        rtl::Currency sum;
        for (std::size_t i = 0; i < priced.size(); ++i) {
            sum += priced[i].cost;
            // A kopeck is 100 raw units, so a remainder would be a fraction that no receipt can
            // show.
            EXPECT_EQ(priced[i].cost.Raw() % 100, 0) << "whole kopecks";
            // The last line is left out because it may carry the rounding; the sum below fixes its
            // value.
            if (i + 1 < priced.size()) {
                EXPECT_DOUBLE_EQ(priced[i].cost.ToDouble(), r.costs[i]) << i;
            }
        }
        EXPECT_EQ(sum, rtl::Currency::FromDouble(r.total - r.discount)) << "the costs add up to what was paid";
    }
    const auto shares = DistributeDiscount({rtl::Currency::FromInt(100), rtl::Currency::FromInt(200)},
                                           rtl::Currency::FromInt(10));
    // A third of 10 cannot be split evenly into kopecks: the first share is 3.33, so the second
    // must be 6.67 for the whole discount to be given.
    EXPECT_EQ(shares[0] + shares[1], rtl::Currency::FromInt(10));
    EXPECT_EQ(shares[0], rtl::Currency::FromDouble(3.33));
}

// A line the operator takes out of the sale is kept as a cancelled receipt
// position (code, quantity, price, cost price); a quantity changed, or a
// deletion answered no, keeps nothing.
TEST_F(WareEntryTest, LinesTakenOutAreKeptAsCancelledPositions)
{
    std::vector<TSaleLine> cancelled;
    TWareEntryServices s;
    s.showError = [this](const std::string& t, const std::string&) { errors.push_back(t); };
    s.confirm = [this](const std::string&, const std::string&) { return yes; };
    // Stores a copy of each line reported, since the line itself is gone from the sale by the time
    // it is examined.
    s.positionCancelled = [&](const TSaleLine& line) { cancelled.push_back(line); };
    // The quantity is what the line holds before the last step. Only a step that would bring it to
    // nothing asks the question, so in the last case the answer yes is never used.
    const struct {
        const char* name;
        double quantity;
        bool byZero;  // the quantity entered as 0, else -1
        bool answer;
        bool kept;
    } cases[] = {{"-1 at one, yes", 1, false, true, true},
                 {"-1 at one, no", 1, false, false, false},
                 {"0 entered, yes", 2, true, true, true},
                 {"0 entered, no", 2, true, false, false},
                 {"-1 at three", 3, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cancelled.clear();
        // A fresh entry for each case, so a line left by an answer of no does not reach the next
        // one.
        TWareEntry e(*storage, s);
        bool isWare = false;
        ASSERT_TRUE(e.FindWare("11", isWare));
        ASSERT_TRUE(e.AcceptFoundWare());
        ASSERT_TRUE(e.SetQuantity(0, c.quantity));
        yes = c.answer;
        if (c.byZero)
            e.SetQuantity(0, 0);
        else
            e.DecQuantity(0);
        // Kept positions and remaining lines are opposites here: the line is either reported and
        // removed, or stays unreported.
        ASSERT_EQ(cancelled.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(e.Lines().size(), c.kept ? 0u : 1u);
        if (c.kept) {
            EXPECT_EQ(cancelled[0].Code, 11);
            // The position is reported with the quantity it had, 2 in the case where 0 was
            // entered, and not with the zero.
            EXPECT_DOUBLE_EQ(cancelled[0].Amount, c.quantity);
            EXPECT_EQ(cancelled[0].Price, rtl::Currency::FromInt(80));
        }
    }
    yes = true;
}

TEST(ShopRecording, KeptRowsRoundTripAndDamageIsRefused)
{
    TShopOpRows rows;
    rows.check.wsid = 2;
    rows.check.checkTime = rtl::TDateTime(46000.5);
    rows.check.checkTotal = rtl::Currency::FromInt(134);
    // Fields are separated by tabs and rows by line breaks, so tabs, backslashes and the line
    // break in the mark below would tear the text apart unless they are escaped.
    rows.check.waybillNumber = "ПЛ\t1\\2";
    data::TSellRecord s;
    s.wareCode = 101;
    s.amount = 1.5;
    s.mark = "01\n21";
    rows.sells.push_back(s);
    data::TSellRecord component;
    component.wareCode = 20;
    component.amount = 2;
    // The code of the set is what makes this row a component; the first row leaves it unset and
    // must be read back as a plain sale.
    component.bundlingCode = rtl::Variant(30);
    rows.sells.push_back(component);
    rows.returnCheckId = 7;
    rows.returned.push_back({101, 1.0, ""});
    rows.discountCard = "DC\t77";
    rows.cardDiscount = 9;
    const std::string text = ShopOpRowsToText(rows);
    TShopOpRows back;
    std::string error;
    ASSERT_TRUE(ShopOpRowsFromText(text, back, error)) << error;
    EXPECT_EQ(back.check.waybillNumber, "ПЛ\t1\\2");
    EXPECT_EQ(back.sells.at(0).mark, "01\n21");
    EXPECT_DOUBLE_EQ(back.sells.at(0).amount, 1.5);
    EXPECT_FALSE(IsBundleComponent(back.sells.at(0)));
    ASSERT_EQ(back.sells.size(), 2u);
    EXPECT_TRUE(IsBundleComponent(back.sells.at(1)));
    EXPECT_EQ(rtl::VarToInt(back.sells.at(1).bundlingCode), 30) << "a component names its set";
    EXPECT_EQ(back.returnCheckId, 7);
    EXPECT_EQ(back.discountCard, "DC\t77");
    EXPECT_DOUBLE_EQ(back.cardDiscount, 9);
    // Writing the rows that were read must give the same text, which also covers the written
    // fields not compared one by one above.
    EXPECT_EQ(ShopOpRowsToText(back), text);

    const std::string header = "shopop 1\n";
    // Cuts out the second line of the text, its line break included, to be a valid check row from
    // which the cases below are built.
    const std::string check = text.substr(header.size(), text.find('\n', header.size()) - header.size() + 1);
    // A row kept before the rows named their set reads as a plain sale.
    const std::string oldSell = "sell\t0\t0\t0\t1\t1\t0\t0\t0\t0\t0\t0\t0\t\t0\n";
    ASSERT_TRUE(ShopOpRowsFromText(header + check + oldSell + "end\n", back, error)) << error;
    // The target still held two sells from the first reading, so one here shows that reading
    // replaces the rows and does not add to them.
    ASSERT_EQ(back.sells.size(), 1u);
    EXPECT_FALSE(IsBundleComponent(back.sells.at(0)));
    // Each text is built to differ from a good one in a single respect. "check" and its tab take 6
    // characters, so the search from 6 finds the end of the first field, and the search from 8 the
    // end of the second, as the first is the single digit 2.
    struct Bad {
        const char* name;
        std::string text;
    } bad[] = {
        {"empty", ""},
        {"another header", "shopop 2\n" + check + "end\n"},
        {"cut before its end", header + check},
        {"a sell before the check", header + "sell\t0\t0\t0\t1\t1\t0\t0\t0\t0\t0\t0\t0\t\t0\n" + check + "end\n"},
        {"a field too few", header + check.substr(0, check.rfind('\t')) + "\nend\n"},
        {"a number that is none", header + "check\tx" + check.substr(check.find('\t', 6)) + "end\n"},
        {"a bad escape", header + check.substr(0, check.size() - 1) + "\\q\nend\n"},
        {"a flag outside 0/1", header + "check\t2\t5" + check.substr(check.find('\t', 8)) + "end\n"},
        {"lines after the end", header + check + "end\nend\n"},
        {"an infinite quantity", header + check + "returned\t1\tinf\t\nend\n"},
        {"a discount card without its text", header + check + "dsccard\t\t9\nend\n"},
        {"a discount card twice", header + check + "dsccard\tA\t1\ndsccard\tB\t1\nend\n"},
        {"a discount that is no number", header + check + "dsccard\tA\tx\nend\n"},
        {"a set that is no number", header + check + oldSell.substr(0, oldSell.size() - 1) + "\tx\nend\n"},
        {"a set of code 0", header + check + oldSell.substr(0, oldSell.size() - 1) + "\t0\nend\n"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        // Each kind of damage must be refused with a reason, so that a damaged record is not taken
        // for a smaller but valid one.
        EXPECT_FALSE(ShopOpRowsFromText(b.text, back, error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace station
