// Card access of the maker's terminal: read-only mode, card number text,
// the card write with its retries and the wait for the same card, a card
// pulled during the write, expiry, the host's PIN text, terminal
// information, and the operator's access card.
#include <gtest/gtest.h>

#include <algorithm>

#include "devices/terminals/maker/tests/maker_station.h"

namespace terminals {
namespace {

using namespace makertest;
using Op = TTermOperation;

// Fills the request that the debit tests share. A successful debit takes the purse from 100 to 90,
// so Quantity 10000 stands for 10 purse units and Price does not enter into that figure.
void Debit10Litres(TTermRequestData& r)
{
    r.TranId = 11;
    r.Product = kFuel;
    r.Price = 50;
    r.Quantity = 10000;
}

// Counts the texts that contain part, not its occurrences: a text holding it twice still counts
// once.
int Count(const std::vector<std::string>& texts, const std::string& part)
{
    return static_cast<int>(
        std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; }));
}

TEST(MakerAccess, ReadOnlyModeRefusesDebitsButGivesCardInformation)
{
    TMakerStation st("maker_rom", "dpp;rom");
    st.Ready();
    EXPECT_FALSE(st.term->SupportsOperation(Op::opDebitFuelByQty));
    EXPECT_TRUE(st.term->SupportsOperation(Op::opQueryCardInfo));
    // The refusal must come back as a result code from Run as well, not just from
    // SupportsOperation. The purse check at the end shows that neither operation took anything
    // from the card.
    EXPECT_EQ(st.Run(Op::opDebitFuelByQty, Debit10Litres), NR_CT_NOT_SUPPORTED);
    ASSERT_EQ(st.Run(Op::opQueryCardInfo), 0) << st.term->Result.ErrorMsg;
    EXPECT_EQ(st.term->Result.CardNo, "0007-000042");
    EXPECT_FALSE(st.term->Result.CardInfo.empty());
    EXPECT_DOUBLE_EQ(st.PurseValue(), 100);
}

TEST(MakerAccess, CardInformationShowsTheHostsRefusal)
{
    TMakerStation st("maker_card_info", "sbci");
    st.Ready();
    Host().cardStatus = -10;
    // The query itself still succeeds: a refusal by the host goes into the information text, not
    // into the result code.
    ASSERT_EQ(st.Run(Op::opQueryCardInfo), 0) << st.term->Result.ErrorMsg;
    const std::string& info = st.term->Result.CardInfo;
    EXPECT_TRUE(st.term->Result.InfoIsHtml);
    // rfind with position 0 can match only at the start of the string, so a result of 0 is a
    // prefix test. The same idiom is used further down.
    EXPECT_EQ(info.rfind("<font color=\"red\"><b>", 0), 0u) << info;
    EXPECT_NE(info.find(" (Код ошибки: -10)</b></font>"), std::string::npos) << info;
    EXPECT_EQ(info.substr(0, info.find("\r\n")),
              "<font color=\"red\"><b>КАРТА В СТОП-ЛИСТЕ (Код ошибки: -10)</b></font>");
    // Querying again on the same terminal shows that the red heading follows the current answer
    // and is not left over from the previous run.
    Host().cardStatus = 0;
    ASSERT_EQ(st.Run(Op::opQueryCardInfo), 0);
    EXPECT_EQ(st.term->Result.CardInfo.find("red"), std::string::npos);
}

TEST(MakerAccess, CardErrorsAsTerminalResults)
{
    struct Case {
        const char* name;
        std::vector<std::int32_t> cardErrors;
        std::int32_t result;
    };
    // The rows together cover every code from 0 to 33, plus 255. A code moved to another group
    // must move here too, or its old row fails.
    const Case cases[] = {
        {"none", {0}, 0},
        {"bad or damaged card", {1, 4, 5, 6, 7, 8, 13}, -3},
        {"card not presented", {2}, -18},
        {"wrong card type", {3}, -7},
        {"wrong PIN", {12}, -2},
        {"cancelled", {14}, -8},
        {"not supported", {23}, -15},
        {"newer card or upgrade needed", {28, 30}, -33},
        {"terminal's own error", {15, 29, 32, 33, 255}, -21},
        {"rejected by the terminal", {9, 10, 11, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 27, 31}, -6},
    };
    for (const auto& c : cases)
        for (std::int32_t e : c.cardErrors) EXPECT_EQ(TNrTerm::CardErrorToTermResult(e), c.result) << c.name << " " << e;
}

TEST(MakerAccess, CardNumberText)
{
    // The widths 4 and 6 are minimums filled with zeros, not limits: 42 becomes 000042, while the
    // seven digits of 1234567 are kept whole.
    EXPECT_EQ(TNrTerm::CardNoStr(7, 42), "0007-000042");
    EXPECT_EQ(TNrTerm::CardNoStr(1234, 1234567), "1234-1234567");
    EXPECT_EQ(TNrTerm::CardNoStr(0, 0), "0000-000000");
}

TEST(MakerAccess, WriteRetries)
{
    // The reader driver itself repeats a card command three times, so a
    // status forced four times fails one write attempt of the terminal. A
    // write that fails for good is followed by one more wait for the card,
    // to put its loaded records back.
    struct Case {
        const char* name;
        std::uint8_t status;
        int forced;
        bool ok;
        int attempts;  // writes shown to the operator, the undo included
        int waits;
    };
    // Four forced statuses use up one attempt. Row one: the first write fails, one wait, the
    // second write succeeds, so 2 writes and 1 wait. Row two: the write fails without a retry,
    // then one wait and the undo. Row three: 16 statuses fail four writes with three waits between
    // them; a fourth wait and the undo make 5 writes and 4 waits.
    const Case cases[] = {
        {"a lost answer (reader error 8) is written again", 8, 4, true, 2, 1},
        {"another reader error fails at once", 3, 4, false, 2, 1},
        {"four attempts at most", 8, 16, false, 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMakerStation st("maker_retries");
        st.Ready();
        // Forced after Ready, so that the statuses are spent on the writes of the debit and not on
        // the preparation of the card.
        st.sim.ForceStatus(kRfrWrite, c.status, c.forced);
        const std::int32_t r = st.Run(Op::opDebitFuelByQty, Debit10Litres);
        EXPECT_EQ(r == 0, c.ok) << st.term->Result.ErrorMsg;
        EXPECT_EQ(Count(Host().messages, "ЗАПИСЬ НА КАРТУ"), c.attempts);
        EXPECT_EQ(Count(Host().messages, "ВНИМАНИЕ! Произошел сбой записи на карту"), c.waits);
        EXPECT_DOUBLE_EQ(st.PurseValue(), c.ok ? 90 : 100);
        EXPECT_EQ(Host().journal.empty(), !c.ok) << "the host hears only of what the card holds";
        if (!c.ok) {
            // The transaction number must be back at its old value too; a restored purse alone
            // would not prove that the undo was complete.
            EXPECT_EQ(st.Reload()->GetLastTranNumber(), 1);
        }
    }
}

TEST(MakerAccess, AnotherCardKeepsTheWaitGoingUntilMinus18)
{
    TMakerStation st("maker_other_card");
    st.Ready();
    TMifareSimCard other = TMifareSimCard::Blank(0x0D0D0D0D);
    // The swap happens when the terminal shows its warning, that is, after the failed write. The
    // debit therefore begins with the right card and only the wait meets the other one.
    Host().onMessage = [&](const std::string& text) {
        if (text.find("ВНИМАНИЕ!") != std::string::npos) st.sim.PresentCard(other);
    };
    st.sim.ForceStatus(kRfrWrite, 8, 4);
    const std::int64_t start = st.now;
    EXPECT_EQ(st.Run(Op::opDebitFuelByQty, Debit10Litres), -18);
    // The other card must neither end the wait early nor extend it: the whole wait has to pass,
    // with at most two poll intervals on top.
    EXPECT_GT(st.now - start, TNrTerm::kSameCardWaitMs);
    EXPECT_LE(st.now - start, TNrTerm::kSameCardWaitMs + 2 * TNrTerm::kSameCardPollMs);
    EXPECT_TRUE(Host().journal.empty());
    // The hook holds references to st and other, so it has to be cleared before they go out of
    // scope.
    Host().onMessage = nullptr;
    st.sim.PresentCard(st.sim.Card());
}

TEST(MakerAccess, CardPulledDuringTheWriteIsNeverHalfBooked)
{
    // The card leaves the field after some block writes and is presented
    // again when the terminal asks for it: the operation either completes
    // (card and host both hold it) or fails with the card as it was and the
    // host told nothing.
    for (int allowed : {0, 1, 2, 3, 5, 8, 13}) {
        SCOPED_TRACE("pulled after " + std::to_string(allowed) + " block writes");
        TMakerStation st("maker_pulled");
        st.Ready();
        // The card is put back only if it is really gone, since the warning can also appear while
        // it is still in the field.
        Host().onMessage = [&](const std::string& text) {
            if (text.find("ВНИМАНИЕ!") != std::string::npos && !st.sim.CardPresent()) st.sim.PresentCard(st.sim.Card());
        };
        // Armed after Ready, so the count starts with the block writes of the debit. With 0 the
        // card is lost before any block is written.
        st.sim.PullAfterWrites(allowed);
        const std::int32_t r = st.Run(Op::opDebitFuelByQty, Debit10Litres);
        Host().onMessage = nullptr;
        // The operation may end with the card still out of the field, and Reload needs it there to
        // read what it holds.
        if (!st.sim.CardPresent()) st.sim.PresentCard(st.sim.Card());
        auto loaded = st.Reload();
        const double rest = loaded->GetPurseAtIndex(0)->PurseRest();
        // Either outcome is accepted for any pull point. What is tested is that the result code,
        // the purse and the host's journal agree: 90 with an entry, or 100 without one.
        if (r == 0) {
            EXPECT_DOUBLE_EQ(rest, 90);
            EXPECT_FALSE(Host().journal.empty());
        } else {
            EXPECT_DOUBLE_EQ(rest, 100) << st.term->Result.ErrorMsg;
            EXPECT_TRUE(Host().journal.empty());
            EXPECT_EQ(loaded->GetLastTranNumber(), 1);
        }
    }
}

TEST(MakerAccess, Expiry)
{
    struct Case {
        const char* name;
        const char* params;
        Op op;
        std::int32_t code;
    };
    // Each option lifts the expiry check for its own kind of debit only: dcfet lets the fuel debit
    // through but leaves the loyalty debit at -46, which needs dcbet.
    const Case cases[] = {
        {"fuel debit of an expired card", "dpp", Op::opDebitFuelByQty, -46},
        {"fuel debit with dcfet", "dpp;dcfet", Op::opDebitFuelByQty, 0},
        {"loyalty debit with dcfet only", "dpp;dcfet", Op::opDebitFuelLnrByQty, -46},
        {"loyalty debit with dcbet", "dpp;dcbet", Op::opDebitFuelLnrByQty, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMakerStation st("maker_expiry", c.params);
        TCardSetup setup;
        setup.expireDay = 3;
        // Set for all rows so that the loyalty debits have a purse to draw on; otherwise their
        // result would not depend on expiry alone.
        setup.bonusPurse = true;
        st.Ready(setup);
        EXPECT_EQ(st.Run(c.op, Debit10Litres), c.code) << st.term->Result.ErrorMsg;
    }
}

TEST(MakerAccess, PinFromTheHost)
{
    struct Case {
        const char* name;
        std::string line;
        std::int32_t answer;
        std::int64_t pin;  // -1: terminal error -2
    };
    // Blank text and a refusal by the host both give PIN 0 without an exception, even when the
    // refused line holds digits. Only text that is no valid number throws: 99999999999 is above
    // 4294967295, the largest 32-bit value.
    const Case cases[] = {
        {"digits between blanks", "  1234  ", 0, 1234},
        {"a letter among the digits", "12a4", 0, -1},
        {"empty text", "   ", 0, 0},
        {"beyond 32 bits", "99999999999", 0, -1},
        {"the host refuses", "1234", -8, 0},
    };
    TMakerStation st("maker_pin", "dpp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host().pinLine = c.line;
        Host().pinLineAnswer = c.answer;
        // Stays -1 if InputPin throws, which is how the table marks an expected error. A row that
        // should throw but returns a number fails on the comparison below.
        std::int64_t got = -1;
        try {
            got = st.term->InputPin("PIN", 4);
        } catch (const ETermError& e) {
            EXPECT_EQ(e.ErrorCode, -2);
            EXPECT_STREQ(e.what(), "Ошибка при вводе PIN-кода");
        }
        EXPECT_EQ(got, c.pin);
    }
}

// The PIN typed on the reader's keypad: a cancel on the pad and a wait
// that runs out are told apart.
TEST(MakerAccess, PinFromTheReadersKeypad)
{
    struct Case {
        const char* name;
        const char* keys;
        std::int64_t pin;     // -1: terminal error -6
        const char* message;  // of that error
    };
    // Cancel and timeout share the error code -6, so the message is the only thing that separates
    // them.
    const Case cases[] = {
        {"four digits and #", "1234#", 1234, ""},
        {"* cancels", "*", -1, "Ввод PIN-кода отменен"},
        {"nothing typed within the minute", "", -1, "Таймаут ввода PIN-кода"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMakerStation st("maker_pin_pad", "", true);
        st.RegisterOperator();  // the reader answered: its keypad is known
        ASSERT_TRUE(st.Intf().HavePinPad());
        bool typed = false;
        // The keys are pressed at the first sleep, when InputPin is already waiting for them. The
        // flag keeps later sleeps from typing them again.
        st.onSleep = [&] {
            if (typed) return;
            typed = true;
            st.sim.SetClock(100000);
            // Each key gets its own rising time just behind the reader's clock: the five keys of
            // 1234# are stamped 99000 to 99004 against 100000. An empty string presses nothing and
            // lets the wait run out.
            for (std::uint32_t i = 0; c.keys[i] != 0; ++i) st.sim.PressKey(c.keys[i], 99000 + i);
        };
        std::int64_t got = -1;
        try {
            got = st.term->InputPin("", 4);
        } catch (const ETermError& e) {
            EXPECT_EQ(e.ErrorCode, -6);
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(got, c.pin);
    }
}

TEST(MakerAccess, TerminalInformationStartsWithTheVersion)
{
    TMakerStation st("maker_info", "dpp");
    ASSERT_EQ(st.Run(Op::opQueryTermInfo), 0);
    const std::string head = "<font face=\"Courier New\">Версия драйвера:   3.5<br>";
    EXPECT_EQ(st.term->Result.TermInfo.rfind(head, 0), 0u) << st.term->Result.TermInfo;
    // Without the reader the query must still succeed and begin with the same version line. Only
    // the beginning is compared, so the rest may differ.
    st.sim.Unplug();
    ASSERT_EQ(st.Run(Op::opQueryTermInfo), 0);
    EXPECT_EQ(st.term->Result.TermInfo.rfind(head, 0), 0u) << st.term->Result.TermInfo;
}

TEST(MakerAccess, OperatorAccessCard)
{
    const std::string ask = "Предъявите КАРТУ ДОСТУПА ОПЕРАТОРА";
    {
        SCOPED_TRACE("neither uro nor urs: start and shift refused, the first card operation asks");
        TMakerStation st("maker_ac_plain", "dpp");
        EXPECT_FALSE(st.term->SupportsOperation(Op::opStart));
        EXPECT_FALSE(st.term->SupportsOperation(Op::opOpenShift));
        EXPECT_EQ(st.Run(Op::opOpenShift), NR_CT_NOT_SUPPORTED);
        Host().pinLine = std::to_string(kOperatorPin);
        bool presented = false;
        // The first sleep presents the access card and every later one takes the card away, so
        // registration succeeds but the query then finds no client card.
        st.onSleep = [&] {
            if (!presented) st.sim.PresentCard(OperatorCard());
            else st.sim.RemoveCard();
            presented = true;
        };
        EXPECT_NE(st.Run(Op::opQueryCardNumber), 0);  // no client card after the access card
        EXPECT_EQ(Count(Host().messages, ask), 1);
        // The registration outlasts the failed query, which is why the next query does not ask
        // again.
        EXPECT_TRUE(st.Intf().HasCode(3));
        // Left in place, the hook would remove the client card at the next sleep.
        st.onSleep = nullptr;
        st.Issue({});
        ASSERT_EQ(st.Run(Op::opQueryCardNumber), 0) << st.term->Result.ErrorMsg;
        EXPECT_EQ(Count(Host().messages, ask), 0) << "a registered card is not asked for again";
    }
    struct Case {
        const char* params;
        std::int32_t waitMs;
    };
    // The value of wct is in seconds: 30 gives 30000 ms. A missing, empty or non-numeric value
    // falls back to 15000 ms.
    for (const Case& c : {Case{"dpp;wct:30", 30000}, Case{"dpp;wct:", 15000}, Case{"dpp;wct:abc", 15000},
                          Case{"dpp", 15000}}) {
        SCOPED_TRACE(c.params);
        TMakerStation st("maker_ac_wct", c.params);
        const std::int64_t start = st.now;
        // No card is ever presented, so the elapsed time is the registration wait itself, with
        // less than 200 ms allowed on top.
        EXPECT_EQ(st.Run(Op::opQueryCardNumber), NR_CT_CANCELLED);
        EXPECT_GE(st.now - start, c.waitMs);
        EXPECT_LT(st.now - start, c.waitMs + 200);
    }
    {
        SCOPED_TRACE("a failed registration at start shows a box and the terminal starts");
        TMakerStation st("maker_ac_start", "dpp;urs;wct:1");
        EXPECT_TRUE(st.term->SupportsOperation(Op::opStart));
        // The start reports success although registration failed; the failure shows only in the
        // box. With wct:1 the wait for the card is cut to one second.
        EXPECT_EQ(st.Run(Op::opStart), 0);
        // Fatal on purpose: the checks below index the first box.
        ASSERT_EQ(Host().askUser.size(), 1u);
        EXPECT_EQ(Host().askUser[0].rfind("Ошибка|Не удалось зарегистрировать карту доступа оператора: ", 0), 0u)
            << Host().askUser[0];
        EXPECT_EQ(Host().askUser[0].substr(Host().askUser[0].size() - 3), "|16");
    }
}

}  // namespace
}  // namespace terminals
