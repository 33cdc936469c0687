// Purse debits and refunds of the terminal object against the simulated
// terminal: purse chains, the question before an alternative purse, fast
// debits, refunds by "H" and by "R" from the stored block (both forms),
// receipt lines, card checks, and a terminal that dies mid-exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/drivers/nirt_driver.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/tests/proccard_station_p.h"

namespace proccard {
namespace {

using testing::kSimCard;
using testing::ProccardStation;
using testing::PurseLine;

constexpr int kDiesel = 95;

// A terminal object opened on a station's configuration, with the operator's answer under the
// test's control. Its number 5 has to match the [term_5] section, so the stations in these tests
// are built with 5.
struct Term {
    TTermRecord term{5};
    int questions = 0;
    bool answer = true;

    // The order matters: the configuration is read before the driver is opened, and commandDriver
    // is touched only after that. The confirm callback holds this object's address, so a Term must
    // not be moved.
    explicit Term(ProccardStation& st)
    {
        core::TIniSections ini;
        EXPECT_TRUE(core::TIniSections::LoadFile(st.dir + "/proccard.cfg", ini));
        term.ReadConfig(ini);
        term.OpenDriver(nullptr);
        term.commandDriver->Sleep = [](std::int32_t) {};
        // Counts the questions as well as answering them, so a test can tell a silent pass to
        // another purse from one the operator agreed to.
        term.host.confirm = [this](const std::string& caption, const std::string& text) {
            ++questions;
            EXPECT_EQ(caption, "Подтвердите");
            EXPECT_NE(text.find("Будет произведено дебетование дополнительного кошелька карты \""), std::string::npos);
            return answer;
        };
    }
};

// Turns the outcome of a call into one number: 0 when nothing is thrown, the exception's own Code
// for ETermError, and numbers fixed here for the others, -1 for a driver error, -25 for an abort
// and -6 for a card error. Other exceptions pass through to the caller.
std::int32_t CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ETermError& e) {
        return e.Code;
    } catch (const core::EDriverError&) {
        return -1;
    } catch (const EAbortedError&) {
        return -25;
    } catch (const EProccardCardError&) {
        return -6;
    }
    return 0;
}

using Steps = std::vector<std::string>;

// In the expected steps an exchange opens with mode 1, continues with 0 and closes with 2, while a
// lone request carries 3. Here K1 meets the closed purse 1, K0 moves on to purse 2, and A2 debits
// it and ends the exchange.
TEST(ProccardPurses, ChainDebitsTheFirstOpenPurseThatPasses)
{
    ProccardStation st("proccard_chain", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ"), PurseLine(kDiesel, 2, 2, "ДТ резерв", 0, 0, 1)});
    // The fields used are purse, terminal code, whether it is open, balance, and, as the last one,
    // what is left of the daily limit.
    st.sim.SetPurse({1, 1, false, 0, 0, 99999999});
    st.sim.SetPurse({2, 2, true, 10000, 0, 99999999});
    Term t(st);
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    double price = 52.4, sum = 1048.0;
    // The quantity is in thousandths of a litre and purses count hundredths: 20000 is 20 l, which
    // takes 2000 from the balance of 10000 and leaves 8000.
    t.term.DebitFuelByQty(1, kDiesel, 20000, &r, price, sum);
    EXPECT_EQ(st.Steps(), (Steps{"K1", "K0", "A2"}));
    EXPECT_EQ(st.sim.Purse(2).balance, 8000);
    EXPECT_EQ(st.sim.Purse(1).balance, 0);
    // The result carries a 36-byte block from which a later refund finds its purse. It keeps all
    // twenty digits of the card, while cardNumber has the leading zeros dropped.
    ASSERT_EQ(r.dataLength, 36);
    const TStoredTran stored = DecodeTranData(r.data, r.dataLength, nullptr);
    EXPECT_EQ(stored.purse, 2);
    EXPECT_EQ(stored.termCode, 2);
    EXPECT_EQ(stored.cardId, kSimCard);
    EXPECT_FALSE(stored.fromMoneyPurse);
    EXPECT_STREQ(r.cardNumber, "1234567890");
    // Purse 2 is marked alternative but not as one to ask about, so it is debited without a
    // question.
    EXPECT_EQ(t.questions, 0);
}

TEST(ProccardPurses, AlternativePurseIsDebitedOnlyWhenTheOperatorAgrees)
{
    struct Case {
        bool answer;
        std::int32_t code;
        Steps steps;
        std::int64_t altBalance;
    };
    // Purse 1 has balance enough but only 15 l of its daily limit left, so 20 l sends the debit on
    // to purse 2, which is marked to be asked about. A refusal gives -8 and closes the exchange
    // with K2 in place of the debit.
    for (const Case& c : {Case{true, 0, {"K1", "K0", "A2"}, 8000}, Case{false, -8, {"K1", "K0", "K2"}, 10000}}) {
        ProccardStation st("proccard_alt", 5, "",
                           {PurseLine(kDiesel, 1, 1, "ДТ"), PurseLine(kDiesel, 2, 2, "ДТ резерв", 0, 0, 1, 1)});
        st.sim.SetPurse({1, 1, true, 50000, 0, 1500});  // 15 l left today
        st.sim.SetPurse({2, 2, true, 10000, 0, 99999999});
        Term t(st);
        t.answer = c.answer;
        NrCardTranResult r;
        NrInitCardTranResult(&r);
        double price = 52.4, sum = 1048.0;
        EXPECT_EQ(CodeOf([&] { t.term.DebitFuelByQty(1, kDiesel, 20000, &r, price, sum); }), c.code);
        // One question per debit, whichever way it is answered.
        EXPECT_EQ(t.questions, 1);
        EXPECT_EQ(st.Steps(), c.steps);
        EXPECT_EQ(st.sim.Purse(2).balance, c.altBalance);
        EXPECT_EQ(st.sim.Purse(1).balance, 50000);
        if (c.code != 0) {
            EXPECT_EQ(r.data, nullptr);  // a failed debit leaves the host record alone
        }
    }
}

TEST(ProccardPurses, FastDebitSendsNoPurseRequest)
{
    // With "fd" the debit goes out alone as A3, with no look at the purse first. 10 l take 1000,
    // so 10000 becomes 9000.
    ProccardStation st("proccard_fast", 5, "fd", {PurseLine(kDiesel, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
    Term t(st);
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    double price = 52.4, sum = 524.0;
    t.term.DebitFuelByQty(1, kDiesel, 10000, &r, price, sum);
    EXPECT_EQ(st.Steps(), (Steps{"A3"}));
    EXPECT_EQ(st.sim.Purse(1).balance, 9000);
}

TEST(ProccardPurses, UnderFillRefundsFromTheStoredBlock)
{
    struct Case {
        const char* params;
        Steps steps;  // after the debit's K1, A2
    };
    // Both parameter sets give the same balances and differ only in the refund request: "rc"
    // replaces the H2 by an R.
    for (const Case& c : {Case{"pcn", {"K1", "H2"}}, Case{"rc;pcn", {"K1", "R"}}}) {
        ProccardStation st("proccard_refund", 5, c.params, {PurseLine(kDiesel, 1, 1, "ДТ")});
        st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
        Term t(st);
        NrCardTranResult r;
        NrInitCardTranResult(&r);
        double price = 52.4, sum = 1048.0;
        // Transaction 7 takes 20 l, which leaves 8000 of 10000. The refund below gives 5.5 l back
        // as 550, hence 8550.
        t.term.DebitFuelByQty(7, kDiesel, 20000, &r, price, sum);
        EXPECT_EQ(st.sim.Purse(1).balance, 8000) << c.params;
        // "pcn" adds the card number line to the receipt. The text comes in the terminal side's
        // encoding, so it is converted before the comparison.
        EXPECT_EQ(rtl::codec::ToUtf8(t.term.CheckLines(7)), "Карта №: 1234567890\r\n");
        // The host keeps its own copy of the block (cardrefs.dat).
        std::vector<std::uint8_t> copy(static_cast<std::uint8_t*>(r.data), static_cast<std::uint8_t*>(r.data) + 36);
        std::string card = r.cardNumber;
        // The refund gets a record built only from the copied bytes and the card number, so
        // nothing in it may depend on the debit's own record. The copy and the string have to
        // outlive the call, since the record just points at them.
        NrCardTranResult stored;
        NrInitCardTranResult(&stored);
        stored.data = copy.data();
        stored.dataLength = 36;
        stored.cardNumber = card.data();
        // Drops the debit's K1 and A2, so that Steps shows the refund alone.
        st.sim.ClearRequests();
        // The first number is the refund's own transaction, the second the debit it belongs to.
        // That is why receipt lines are then found under 8 as well as under 7.
        t.term.RefundFuel(8, 7, 5500, &stored, price, true);
        EXPECT_EQ(st.Steps(), c.steps) << c.params;
        EXPECT_EQ(st.sim.Purse(1).balance, 8550) << c.params;
        EXPECT_EQ(rtl::codec::ToUtf8(t.term.CheckLines(8)), "Карта №: 1234567890\r\n");
        // Receipt lines stay available until their transaction is finalized; after that CheckLines
        // gives null.
        t.term.FinalizeTran(7);
        EXPECT_EQ(t.term.CheckLines(7), nullptr);
    }
}

TEST(ProccardPurses, OlderTwelveByteBlockRefundsWithoutTheMoneyMark)
{
    ProccardStation st("proccard_block12", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 8000, 0, 99999999});
    Term t(st);
    // Twelve bytes have no room for the twenty-digit card number, so the card is named only by
    // cardNumber in the record.
    TTranDataForm1 block{1, 1, 0, {0, 0, 0}};
    char card[] = "1234567890";
    NrCardTranResult stored;
    NrInitCardTranResult(&stored);
    stored.data = &block;
    stored.dataLength = 12;
    stored.cardNumber = card;
    double price = 52.4;
    // 1000 thousandths are 1 l, which is 100 in the purse: 8000 becomes 8100.
    t.term.RefundFuel(2, 1, 1000, &stored, price, true);
    EXPECT_EQ(st.Steps(), (Steps{"K1", "H2"}));
    EXPECT_EQ(st.sim.Purse(1).balance, 8100);
    EXPECT_EQ(t.term.CheckLines(2), nullptr);  // no "pcn"
    // Blocks of any other size are refused before the terminal is asked.
    st.sim.ClearRequests();
    // The block behind the pointer still has only 12 bytes, so the length must be judged before
    // the contents are read. Neither 12 nor 36 gives -21.
    stored.dataLength = 20;
    EXPECT_EQ(CodeOf([&] { t.term.RefundFuel(3, 1, 1000, &stored, price, true); }), -21);
    EXPECT_TRUE(st.Steps().empty());
}

TEST(ProccardPurses, CardChecksRefuseBeforeAnyDebit)
{
    ProccardStation st("proccard_cardcheck", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
    Term t(st);
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    char other[] = "9999999999";
    // A card number already in the record means the debit is meant for that card. The inserted one
    // differs, so the debit ends with -7, and K2 closes the exchange that K1 opened.
    r.cardNumber = other;
    double price = 52.4, sum = 524.0;
    EXPECT_EQ(CodeOf([&] { t.term.DebitFuelByQty(1, kDiesel, 10000, &r, price, sum); }), -7);
    EXPECT_EQ(st.Steps(), (Steps{"K1", "K2"}));
    st.sim.ClearRequests();
    // Resetting the record removes the expected number. Otherwise the first check would refuse
    // again and the host's check would not be reached.
    NrInitCardTranResult(&r);
    int kind = 0;
    // The host sees the number without leading zeros, and a result other than 0 becomes the error
    // code of the debit, here -33.
    t.term.host.checkCard = [&kind](int k, const std::string& id) {
        kind = k;
        return id == "1234567890" ? -33 : 0;
    };
    EXPECT_EQ(CodeOf([&] { t.term.DebitFuelByQty(1, kDiesel, 10000, &r, price, sum); }), -33);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(st.Steps(), (Steps{"K1", "K2"}));
    EXPECT_EQ(st.sim.Purse(1).balance, 10000);
}

// Ten litres need 1000 in the purse. A daily limit or a balance of 500 is too little, and both
// give -12, so only the text tells them apart; its 5,00 is the 500 that was left.
TEST(ProccardPurses, PreDebitChecksLimitAndBalance)
{
    struct Case {
        std::int64_t balance, daily;
        std::int32_t code;
        const char* text;
    };
    for (const Case& c : {Case{10000, 99999999, 0, ""}, Case{10000, 500, -12, "Превышение суточного лимита карты (5,00л.)"},
                          Case{500, 99999999, -12, "Превышение остатка на катре (5,00л.)"}}) {
        ProccardStation st("proccard_predebit", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ")});
        st.sim.SetPurse({1, 1, true, c.balance, 0, c.daily});
        Term t(st);
        double price = 52.4, sum = 524.0;
        std::string card, text;
        try {
            t.term.PreDebitFuelByQty(kDiesel, 1, 10000, price, sum, card);
        } catch (const ETermError& e) {
            EXPECT_EQ(e.Code, c.code);
            text = e.what();
        }
        // Compared outside the catch, so a case that expects an error also fails when nothing is
        // thrown.
        EXPECT_EQ(text, c.text);
        if (c.code == 0) {
            EXPECT_EQ(card, "1234567890");
        }
        // The check is a single request that both opens and closes the exchange, and no debit
        // follows it.
        EXPECT_EQ(st.Steps(), (Steps{"K3"}));
    }
}

TEST(ProccardPurses, PurseChoiceForProductsAndWares)
{
    // The only diesel line has its last flag set to 1, and FindProduct answers -16 instead of
    // returning it. The negative codes are the purses that belong to no fuel: -2 for goods, -3 for
    // services and -1 for the rubles.
    ProccardStation st("proccard_choice", 5, "",
                       {PurseLine(kDiesel, 1, 1, "ДТ", 0, 0, 0, 0, 0, 1), PurseLine(-2, 3, 3, "Товары"),
                        PurseLine(-3, 4, 4, "Услуги"), PurseLine(-1, 5, 5, "Рубли", 1)});
    Term t(st);
    std::string text;
    try {
        t.term.FindProduct(kDiesel);
    } catch (const ETermError& e) {
        EXPECT_EQ(e.Code, -16);
        text = e.what();
    }
    EXPECT_EQ(text, "Не задан кошелек для нефтепродукта");
    // The argument chooses services when true and goods when false.
    EXPECT_EQ(t.term.GetPurseForWare(true)->code, -3);
    EXPECT_EQ(t.term.GetPurseForWare(false)->code, -2);
    EXPECT_TRUE(t.term.config.hasMoneyPurse);
    // The ruble line is found by its money flag and kept in the configuration as a pointer of its
    // own.
    ASSERT_NE(t.term.config.moneyPurse, nullptr);
    EXPECT_EQ(t.term.config.moneyPurse->purse, 5);
}

TEST(ProccardPurses, AnAnswerWithAnOldPacketNumberDebitsNothing)
{
    // The purse answer of an earlier request would pass the balance check
    // for a card it does not describe: the debit must not follow it.
    ProccardStation st("proccard_stale", 5, "", {PurseLine(kDiesel, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
    Term t(st);
    // The fault covers the first exchange only; the second debit below runs without it.
    st.sim.SetFault(sim::Fault::AnswerOldPacket, 1);
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    double price = 52.4, sum = 524.0;
    // The late answer is counted and the debit fails as a card error. What matters most is that no
    // "A" request was sent and the balance did not move.
    EXPECT_EQ(CodeOf([&] { t.term.DebitFuelByQty(1, kDiesel, 10000, &r, price, sum); }), -6);
    EXPECT_EQ(t.term.commandDriver->StaleAnswers, 1);
    const Steps steps = st.Steps();
    // Steps leaves out empty requests, so each entry has a first letter to look at.
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](const std::string& s) { return s[0] == 'A'; }), 0);
    EXPECT_EQ(st.sim.Purse(1).balance, 10000);
    // The next debit meets a terminal that answers in step again.
    NrInitCardTranResult(&r);
    t.term.DebitFuelByQty(1, kDiesel, 10000, &r, price, sum);
    EXPECT_EQ(st.sim.Purse(1).balance, 9000);
    // The count stays at 1, which shows that the second debit met no stale answer.
    EXPECT_EQ(t.term.commandDriver->StaleAnswers, 1);
}

TEST(ProccardPurses, TerminalDyingMidExchangeFailsTheDebitOnce)
{
    ProccardStation st("proccard_dies", 5, "fd", {PurseLine(kDiesel, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
    Term t(st);
    // The terminal takes the request but does not answer, which holds the debit in its wait until
    // the other thread cuts the power.
    st.sim.SetFault(sim::Fault::Silent, 1);
    // Waits for the first request before switching off, so the terminal dies after it was asked
    // and not before.
    std::thread killer([&st] {
        while (st.sim.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        st.sim.PowerOff();
    });
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    double price = 52.4, sum = 524.0;
    EXPECT_EQ(CodeOf([&] { t.term.DebitFuelByQty(1, kDiesel, 10000, &r, price, sum); }), -1);
    killer.join();
    // Exactly one A3: after a lost answer nobody knows whether the card was debited, and a
    // repeated request could take the money twice.
    EXPECT_EQ(st.Steps(), (Steps{"A3"}));
    EXPECT_EQ(r.data, nullptr);
}

TEST(ProccardPurses, AbortEndsTheWaitForTheAnswer)
{
    ProccardStation st("proccard_abort", 5, "fd", {PurseLine(kDiesel, 1, 1, "ДТ")});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
    Term t(st);
    st.sim.SetFault(sim::Fault::Silent, 1);
    // Abort comes from a second thread while the debit is waiting, and only after the request has
    // reached the terminal.
    std::thread aborter([&] {
        while (st.sim.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        t.term.Abort();
    });
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    double price = 52.4, sum = 524.0;
    const auto start = std::chrono::steady_clock::now();
    // The wait ends with EAbortedError, which CodeOf gives as -25, and not with the driver error
    // of a dead terminal.
    EXPECT_EQ(CodeOf([&] { t.term.DebitFuelByQty(1, kDiesel, 10000, &r, price, sum); }), -25);
    aborter.join();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The time is only printed. It also includes the polling for the first request, so no limit is
    // set on it.
    std::printf("abort took %lld ms from the start of the debit\n", static_cast<long long>(ms.count()));
    EXPECT_TRUE(st.Logged("transaction aborted"));
}

// Hosts keep these blocks and hand them back for refunds, so the layout must not shift. It is two
// leading bytes, purse, terminal code and money mark of four bytes each from 2, 6 and 10, the card
// number at 14, a zero at 34 and the last mark at 35: 36 bytes in all.
TEST(ProccardTranData, BlockKeepsItsBytes)
{
    TStoredTran t;
    // Four different bytes make the order visible: the lowest, 04, comes first at offset 2 and the
    // highest, 01, last at offset 5.
    t.purse = 0x01020304;
    t.termCode = 7;
    t.asMoneyPurse = true;
    t.cardId = kSimCard;
    t.fromMoneyPurse = true;
    const auto b = EncodeTranData(t);
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 0x04);
    EXPECT_EQ(b[5], 0x01);
    EXPECT_EQ(b[6], 7);
    EXPECT_EQ(b[10], 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 14), 20), kSimCard);
    EXPECT_EQ(b[34], 0);
    EXPECT_EQ(b[35], 1);
    const TStoredTran back = DecodeTranData(b.data(), 36, nullptr);
    EXPECT_EQ(back.purse, t.purse);
    EXPECT_EQ(back.cardId, kSimCard);
    EXPECT_TRUE(back.fromMoneyPurse);
}

}  // namespace
}  // namespace proccard

namespace proccard {
namespace {

TEST(ProccardTerminal, TermInfoAndPricesOnTheSimulator)
{
    ProccardStation st("proccard_info", 5, "ps", {PurseLine(kDiesel, 1, 1, "ДТ"), PurseLine(kDiesel, 2, 3, "ДТ резерв", 0, 0, 1)});
    st.sim.SetPurse({1, 1, true, 10000, 0, 99999999});
    Term t(st);
    const std::string info = t.term.QueryTermInfo();
    EXPECT_EQ(info.rfind("<font face=\"Courier New\">ИНФОРМАЦИЯ ОБ УСТРОЙСТВЕ\r\n", 0), 0u);
    EXPECT_NE(info.find("Сетевой адрес:   1"), std::string::npos);
    EXPECT_NE(info.find("Статус принтера: 00: OK"), std::string::npos);
    EXPECT_NE(info.find("Версия:          PP-1.7"), std::string::npos);
    EXPECT_NE(info.find("Идентификация:   SIM0001"), std::string::npos);
    EXPECT_NE(info.find("ИНФОРМАЦИЯ О ДРАЙВЕРЕ\r\n\r\nВерсия драйвера: 1.42</font>"), std::string::npos);
    // Both purses of the product get the station's price, in kopecks with
    // the currency's decimals.
    st.sim.ClearRequests();
    // Product 92 has no purse on this station, so its price is passed over without a request.
    const NrProductPrice prices[] = {{1, kDiesel, "ДТ", 524000}, {1, 92, "АИ-92", 480000}};
    t.term.SetProductPrices(prices, 2);
    std::vector<std::string> sent;
    for (const auto& r : st.sim.Requests())
        if (r.rfind("T", 0) == 0) sent.push_back(r.substr(5));
    // After "0111" come the terminal's product code, the number of decimals and the price. The
    // second purse is number 2 but has terminal code 3, so "03" is sent. The price 524000 is
    // divided by 100 to give 5240.
    EXPECT_EQ(sent, (std::vector<std::string>{"0111" "01" "2" "00005240", "0111" "03" "2" "00005240"}));
    EXPECT_EQ(t.term.FindProductByPurseNo(2)->termPrice, 524000);
    // The terminal dead: the information says why and goes on.
    st.sim.PowerOff();
    // A terminal that does not answer must not make the query throw: the error becomes part of the
    // text, and the driver's own section still follows it.
    const std::string dead = t.term.QueryTermInfo();
    EXPECT_NE(dead.find("Не удалсь получить информацию\r\nОшибка: \""), std::string::npos);
    EXPECT_NE(dead.find("Версия драйвера: 1.42"), std::string::npos);
}

TEST(ProccardTerminal, MoneyCardUsesTheGoodsOrServicesPurse)
{
    // The ruble purse 5 is configured but not set up in the simulator, and both debits are
    // expected on the goods and services purses instead.
    ProccardStation st("proccard_money", 5, "",
                       {PurseLine(-2, 3, 3, "Товары"), PurseLine(-3, 4, 4, "Услуги"), PurseLine(-1, 5, 5, "Рубли", 1)});
    st.sim.SetPurse({3, 3, true, 50000, 0, 99999999});
    st.sim.SetPurse({4, 4, true, 50000, 0, 99999999});
    Term t(st);
    struct Case {
        bool services;
        int purse;
    };
    for (const Case& c : {Case{false, 3}, Case{true, 4}}) {
        NrCardTranResult r;
        NrInitCardTranResult(&r);
        double sum = 150.0;
        t.term.DebitMoneyCard(1, &r, sum, c.services);
        // The sum is in rubles and the purse in hundredths, so 150.0 takes 15000. Each case debits
        // its own purse once, which is why both can start from 50000 on one station.
        EXPECT_EQ(st.sim.Purse(c.purse).balance, 50000 - 15000) << c.services;
        EXPECT_EQ(DecodeTranData(r.data, r.dataLength, nullptr).purse, c.purse);
    }
}


TEST(ProccardTerminal, StartSetsTheClockWhenAsked)
{
    // With "sdt" Start sends exactly one request, the clock. Without it the terminal is not asked
    // anything at all.
    for (const char* params : {"sdt;st:0", ""}) {
        ProccardStation st("proccard_clock", 5, params, {PurseLine(kDiesel, 1, 1, "ДТ")});
        Term t(st);
        // A fixed clock makes the request comparable. tm_mon counts from 0 and tm_year from 1900,
        // so 19, 11 and 126 become 191226, and the time becomes 153005.
        t.term.Now = [] {
            std::tm tm{};
            tm.tm_mday = 19;
            tm.tm_mon = 11;
            tm.tm_year = 126;
            tm.tm_hour = 15;
            tm.tm_min = 30;
            tm.tm_sec = 5;
            return tm;
        };
        t.term.Start();
        const auto requests = st.sim.Requests();
        if (std::string(params).empty()) {
            EXPECT_TRUE(requests.empty());
        } else {
            ASSERT_EQ(requests.size(), 1u);
            // Positions 1 to 4 are cut out of the comparison; the letter and everything from
            // position 5 on have to match.
            EXPECT_EQ(requests[0].substr(0, 1) + requests[0].substr(5), "T0212" "191226" "153005");
        }
    }
}

}  // namespace
}  // namespace proccard
