// Discount (LNR) cards of the terminal object against the simulated
// terminal: debits by money and by quantity, the discount report by level
// and kind, whole and partial returns, the "Магистраль+МТС" account, the
// stored block in both forms, money purses, and a card that is not the
// host's.
#include <gtest/gtest.h>

#include <cstring>

#include "drivers/proccard/proccard_blocks.h"
#include "drivers/proccard/proccard_term.h"
#include "drivers/proccard/tests/proccard_station_p.h"

namespace proccard::lnr_test {
namespace {

using testing::ProccardStation;
using testing::PurseLine;
using Steps = std::vector<std::string>;

constexpr int kDiesel = 95;
// A fuel row: station code 95, purse 3, terminal product code 7. Purse and product differ on
// purpose, so a test can see which of them a request or a stored block carries. The closing 1
// marks the row as one for discount cards.
const std::string kLnrPurse = PurseLine(kDiesel, 3, 7, "ДТ ЛНР", 0, 0, 0, 0, 0, 1);

// A terminal object set up from the configuration that the simulated station wrote to its
// directory, so the station must be created first and outlive it. The level is the interface
// version of the host; tests lower it to see what older hosts are given.
struct LnrTerm {
    TTermRecord term{5};
    explicit LnrTerm(ProccardStation& st, std::uint32_t level = NR_CARD_INTERFACE_VERSION)
    {
        core::TIniSections ini;
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(core::TIniSections::LoadFile(st.dir + "/proccard.cfg", ini));
        term.ReadConfig(ini);
        term.OpenDriver(nullptr);
        term.commandDriver->Sleep = [](std::int32_t) {};
        term.hostLevel = level;
    }
};

// "N" requests as mode and operation ("N1M", "N2-"), others by letter and mode.
Steps LnrSteps(const ProccardStation& st)
{
    Steps out;
    for (const std::string& r : st.sim.Requests()) {
        // Shorter requests are left out of the list; from seven characters on, both the mode and
        // the operation are there to be cut out.
        if (r.size() < 7) continue;
        if (r[0] == 'N') out.push_back(r.substr(0, 1) + r.substr(5, 2));
        else if (r[0] == 'K' || r[0] == 'X') out.push_back(r.substr(0, 1) + r.substr(5, 1));
        else out.push_back(r.substr(0, 1));
    }
    return out;
}

// Gives the outcome as one number: 0 for success, the code of a terminal error, or -6 for an error
// of the card exchange. Other exceptions pass through and fail the test.
std::int32_t CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ETermError& e) {
        return e.Code;
    } catch (const EProccardCardError&) {
        return -6;
    }
    return 0;
}

NrCardTranResult HostRecord()
{
    NrCardTranResult r;
    NrInitCardTranResult(&r);
    r.purseValue = -1;  // as the host leaves it before a debit
    return r;
}

// The report is a double laid down in the raw bytes of purseData. Copying it out avoids reading
// through a pointer of the wrong type or alignment.
double DiscountValue(const NrCardTranResult& r)
{
    double v = 0;
    std::memcpy(&v, r.purseData, sizeof v);
    return v;
}

TEST(ProccardLnr, DebitByMoneySendsTheSumAndHandsBackTheLitresItBought)
{
    ProccardStation st("proccard_lnr_money", 5, "", {kLnrPurse});
    LnrTerm t(st);
    NrCardTranResult r = HostRecord();
    double price = 50.0, sum = 500.0;
    int q = 0;
    // Quantity, price and sum go in as the station's figures and come back as the terminal's, so
    // the checks below read the same variables.
    t.term.DebitFuelLnr(11, kDiesel, q, price, sum, true, &r);
    EXPECT_EQ(LnrSteps(st), (Steps{"N1V", "N2*"}));
    const std::string debit = st.sim.Requests().back();
    // In an "N" request the amount fills ten places from index 7, the quantity eight from 17, the
    // product two from 25, and emitter and card number follow from 27. The other tests cut at the
    // same places.
    EXPECT_EQ(debit.substr(7, 10), "0000050000");
    EXPECT_EQ(debit.substr(17, 8), "00000000");
    EXPECT_EQ(debit.substr(25, 2), "07");  // the purse's terminal product code
    // 500.00 at 48.00 would be 10.4167 litres; the terminal counts 1041 whole centilitres, while
    // the sum stays as asked.
    EXPECT_EQ(q, 10410);                    // 1041 cl at 48.00 as the terminal reported
    EXPECT_DOUBLE_EQ(sum, 500.0);
    EXPECT_DOUBLE_EQ(price, 48.0);
    ASSERT_EQ(r.dataLength, 54);
    const TLnrStored b = DecodeLnrData(r.data, r.dataLength);
    EXPECT_EQ(b.form, 1);
    EXPECT_EQ(b.emitter, 42);
    EXPECT_EQ(b.cardNumber, "7788000012345678");
    EXPECT_EQ(b.stationCode, kDiesel);
    EXPECT_EQ(b.quantity, 10410);
    // For a fuel debit this field holds the terminal product code and field34 the purse. The money
    // debit further down is checked with the two the other way round.
    EXPECT_EQ(b.field30, 7);
    EXPECT_EQ(b.field34, 3);
    // The host gets the last eight of the sixteen digits.
    EXPECT_STREQ(r.cardNumber, "12345678");
}

TEST(ProccardLnr, DiscountReportFollowsTheLevelAndTheCardsDiscountKind)
{
    struct Case {
        const char* what;
        std::uint32_t level;
        const char* params;
        int cardKind;
        double stationPrice;
        bool byMoney;
        std::int32_t kind;  // -1: no report
        double value;
    };
    // The terminal sells at 48.00, so a station price of 50.00 gives a difference of 2.00 and
    // 52.00 gives 4.00. With "dfs" the difference is taken on the sum: 20 litres at 2.00 make
    // 40.00. By money, 10.41 litres at 50.00 are worth 520.50 against 500.00 paid, which leaves
    // 20.50.
    const Case cases[] = {
        {"level 265", 265, "", 1, 50.0, false, -1, 0},
        {"level 266", 266, "", 1, 50.0, false, 1, 2.0},
        {"card's own discount", 304, "", 0, 50.0, false, 0, 20.0},
        {"price changed", 304, "", 0, 52.0, false, 1, 4.0},
        {"from sum, no card kind", 304, "dfs", 0, 50.0, false, 3, 20.0},
        {"from sum by quantity", 304, "dfs", 1, 50.0, false, 4, 40.0},
        {"from sum by money", 304, "dfs", 1, 50.0, true, 4, 20.5},
    };
    for (const Case& c : cases) {
        ProccardStation st("proccard_lnr_report", 5, c.params, {kLnrPurse});
        sim::TSimLnrCard card;
        card.discountKind = c.cardKind;
        card.discountValue = 200;  // kind 0 reads it /10: 20.0
        st.sim.SetLnrCard(card);
        LnrTerm t(st, c.level);
        NrCardTranResult r = HostRecord();
        double price = c.stationPrice, sum = c.byMoney ? 500.0 : 0;
        // Only one of sum and quantity is given; the other is zero and comes back from the debit.
        int q = c.byMoney ? 0 : 20000;
        t.term.DebitFuelLnr(1, kDiesel, q, price, sum, c.byMoney, &r);
        // The record starts with -1, so finding -1 again shows that no report was written. The
        // value is then not looked at.
        EXPECT_EQ(r.purseValue, c.kind) << c.what;
        if (c.kind >= 0) {
            EXPECT_NEAR(DiscountValue(r), c.value, 1e-9) << c.what;
        }
    }
}

TEST(ProccardLnr, ReturnsGiveBackTheWholeDebitAndDebitWhatStays)
{
    struct Case {
        int back;
        Steps steps;
        std::int64_t taken;
    };
    // After a debit of 20 litres, returning 5 takes two steps: the whole 2000 centilitres go back,
    // then 1500 are debited anew. Returning all 20 needs a single request, which carries mode 3
    // instead of the pair 1 and 2.
    for (const Case& c : {Case{5000, {"N1+", "N2-"}, 1500}, Case{20000, {"N3+"}, 0}}) {
        ProccardStation st("proccard_lnr_refund", 5, "", {kLnrPurse});
        LnrTerm t(st);
        NrCardTranResult r = HostRecord();
        double price = 50.0, sum = 0;
        int q = 20000;
        t.term.DebitFuelLnr(1, kDiesel, q, price, sum, false, &r);
        EXPECT_EQ(st.sim.LnrTaken(), 2000);
        EXPECT_DOUBLE_EQ(sum, 960.0);
        st.sim.ClearRequests();
        NrCardTranResult debit = HostRecord();
        // The refund record points at the block written by the debit and makes no copy, so that
        // block has to stay valid until the refund is done.
        debit.data = r.data;
        debit.dataLength = r.dataLength;
        double back = 50.0;
        t.term.RefundFuelLnr(2, c.back, &debit, back);
        EXPECT_EQ(LnrSteps(st), c.steps) << c.back;
        const std::string whole = st.sim.Requests().front();
        EXPECT_EQ(whole.substr(17, 8), "00002000") << "the whole debit goes back";
        EXPECT_EQ(whole.substr(25, 2), "03") << "for the block's purse";
        EXPECT_EQ(whole.substr(27, 20), "0042" "7788000012345678");
        if (c.steps.size() == 2) {
            EXPECT_EQ(st.sim.Requests().back().substr(17, 8), "00001500");
        }
        EXPECT_EQ(st.sim.LnrTaken(), c.taken);
        EXPECT_DOUBLE_EQ(back, 48.0);
        EXPECT_EQ(debit.purseValue, 1);
        if (c.back == 20000) {
            EXPECT_DOUBLE_EQ(DiscountValue(debit), 0.0) << "a whole return leaves no difference";
        }
    }
}

TEST(ProccardLnr, MtsAccountOfTenDigitsIsAppendedAndOfNineIsNot)
{
    struct Case {
        const char* name;
        const char* text;
    };
    // The account is the run of digits after the 'A' and needs at least ten. Eleven are taken
    // whole, and a letter after the tenth ends the run without spoiling it.
    for (const Case& c : {Case{"A1234567890", "12345678/MTS:1234567890"}, Case{"A123456789", "12345678"},
                          Case{"A12345678901", "12345678/MTS:12345678901"}, Case{"A1234567890X", "12345678/MTS:1234567890"}}) {
        ProccardStation st("proccard_lnr_mts", 5, "mts", {kLnrPurse});
        st.sim.SetClientName(c.name);
        LnrTerm t(st);
        double price = 50.0, sum = 0;
        int q = 10000;
        std::string text;
        t.term.PreDebitFuelLnr(kDiesel, q, price, sum, false, nullptr, text);
        EXPECT_EQ(text, c.text) << c.name;
        // The client name has to be read before the text can be built, so the card information
        // request opens the series and the "N" requests take modes 0 and 2 after it.
        EXPECT_EQ(LnrSteps(st), (Steps{"X1", "N0M", "N2M"})) << c.name;
        // The field mask asks for the name alone.
        EXPECT_EQ(st.sim.Requests().front().substr(6, 4), "0001");
    }
}

TEST(ProccardLnr, AnotherCardThanTheHostsEndsTheSeriesWith26)
{
    ProccardStation st("proccard_lnr_other", 5, "", {kLnrPurse});
    LnrTerm t(st);
    NrCardTranResult r = HostRecord();
    // An array and not a literal, since the record takes a pointer to writable characters. It must
    // live until the call returns.
    char other[] = "99999999";
    r.cardNumber = other;
    double price = 50.0, sum = 0;
    int q = 10000;
    EXPECT_EQ(CodeOf([&] { t.term.DebitFuelLnr(1, kDiesel, q, price, sum, false, &r); }), -26);
    // The card is read first and compared with the host's number. On a mismatch no debit is sent;
    // the "K" request with mode 2 ends the series that "N1M" opened.
    EXPECT_EQ(LnrSteps(st), (Steps{"N1M", "K2"}));
    EXPECT_EQ(st.sim.LnrTaken(), 0);
}

TEST(ProccardLnr, OlderBlockReadsAsTheNewFormAndOtherLengthsAreRefused)
{
    // The older form is 36 bytes, numbers with the low byte first: 0xD0 + 0x07 * 256 = 2000.
    std::uint8_t old[36] = {};
    old[0] = 42;  // emitter
    std::memcpy(old + 4, "7788000012345678", 16);
    old[24] = 0xD0;  // 2000 ml
    old[25] = 0x07;
    old[28] = 7;  // terminal product code
    old[32] = 3;  // purse
    const TLnrStored b = DecodeLnrData(old, 36);
    EXPECT_EQ(b.form, 0);
    EXPECT_EQ(b.emitter, 42);
    EXPECT_EQ(b.cardNumber, "7788000012345678");
    // The older block has no station code, which the decoder shows as -1.
    EXPECT_EQ(b.stationCode, -1);
    EXPECT_EQ(b.quantity, 2000);
    EXPECT_EQ(b.field30, 7);
    EXPECT_EQ(b.field34, 3);
    // Encoding writes the 54-byte form even for a block read from the older one, and the quantity
    // survives the change.
    const auto again = EncodeLnrData(b);
    EXPECT_EQ(DecodeLnrData(again.data(), 54).quantity, 2000);
    std::uint8_t any[60] = {};
    // Only 36 and 54 are accepted. The buffer is as large as the longest length tried, so no
    // length points past its end.
    for (const std::int32_t length : {0, 12, 35, 37, 53, 55, 60})
        EXPECT_EQ(CodeOf([&] { DecodeLnrData(any, length); }), -21) << length;
    EXPECT_EQ(CodeOf([&] { DecodeLnrData(nullptr, 54); }), -21);

    // A refund from the older block returns by its fields.
    ProccardStation st("proccard_lnr_old", 5, "", {kLnrPurse});
    LnrTerm t(st);
    NrCardTranResult debit = HostRecord();
    debit.data = old;
    debit.dataLength = 36;
    double price = 50.0;
    // 2000 ml is all that the block records, so this is a whole return in a single request of 200
    // centilitres.
    t.term.RefundFuelLnr(2, 2000, &debit, price);
    ASSERT_EQ(LnrSteps(st), (Steps{"N3+"}));
    EXPECT_EQ(st.sim.Requests().front().substr(17, 30), "00000200" "03" "0042" "7788000012345678");
}

TEST(ProccardLnr, MoneyPurseDebitAndReturnBySum)
{
    ProccardStation st("proccard_lnr_purse", 5, "",
                       {kLnrPurse, PurseLine(-1, 4, 9, "Рубли ЛНР", 1, 0, 0, 0, 0, 1)});
    sim::TSimLnrCard card;
    card.discountedPrice = 100;  // a kopeck per 1/100: the money purse's unit
    st.sim.SetLnrCard(card);
    LnrTerm t(st);
    NrCardTranResult r = HostRecord();
    double sum = 150.0;
    t.term.DebitMoneyLnr(3, &r, sum);
    // The sum goes out in the amount field, as in a fuel debit by money, but as a single request
    // with no reading of the card before it.
    EXPECT_EQ(LnrSteps(st), (Steps{"N3*"}));
    EXPECT_EQ(st.sim.Requests().front().substr(7, 10), "0000015000");
    EXPECT_EQ(st.sim.Requests().front().substr(25, 2), "09");
    EXPECT_DOUBLE_EQ(sum, 150.0);
    const TLnrStored b = DecodeLnrData(r.data, r.dataLength);
    EXPECT_EQ(b.stationCode, -1);
    // At a price of 1.00 the 150.00 buys 15000 hundredths, so the stored quantity and the sum in
    // kopecks are the same number. The refund relies on it to know the whole debit.
    EXPECT_EQ(b.quantity, 15000) << "the kopecks of the debit";
    EXPECT_EQ(b.field30, 4);
    EXPECT_EQ(b.field34, 9);
    st.sim.ClearRequests();
    NrCardTranResult debit = HostRecord();
    debit.data = r.data;
    debit.dataLength = r.dataLength;
    double back = 50.0;
    t.term.RefundMoneyLnr(4, &debit, back);
    EXPECT_EQ(LnrSteps(st), (Steps{"N1+", "N2*"}));
    EXPECT_EQ(st.sim.Requests().front().substr(7, 10), "0000015000") << "the whole debit goes back";
    EXPECT_EQ(st.sim.Requests().back().substr(7, 10), "0000010000") << "what stays is debited again";
    // Of 150.00 the call returned 50.00, and the variable now holds what was debited again, not
    // what was asked back.
    EXPECT_DOUBLE_EQ(back, 100.0);
    // The whole sum back: no debit follows and the sum is the debit's.
    st.sim.ClearRequests();
    double all = 150.0;
    t.term.RefundMoneyLnr(5, &debit, all);
    EXPECT_EQ(LnrSteps(st), (Steps{"N1+"}));
    EXPECT_DOUBLE_EQ(all, 150.0);
}

TEST(ProccardLnr, MoneyPurseChoicePrefersLnrRowsAndMoneyOverGoods)
{
    struct Case {
        std::vector<std::string> purses;
        int purse;  // 0: none
    };
    // Code -1 is a money row and -2 a goods row. The mark for discount cards weighs more than the
    // kind: a marked goods row wins over an unmarked money row. Among equals money comes first,
    // wherever it stands in the list. Unmarked rows still serve when there is no marked one, but a
    // fuel row does not.
    const Case cases[] = {
        {{PurseLine(-2, 1, 1, "Товары ЛНР", 0, 0, 0, 0, 0, 1), PurseLine(-1, 2, 2, "Рубли ЛНР", 1, 0, 0, 0, 0, 1)}, 2},
        {{PurseLine(-1, 1, 1, "Рубли", 1), PurseLine(-2, 2, 2, "Товары ЛНР", 0, 0, 0, 0, 0, 1)}, 2},
        {{PurseLine(-2, 1, 1, "Товары"), PurseLine(-1, 2, 2, "Рубли", 1)}, 2},
        {{PurseLine(-2, 1, 1, "Товары")}, 1},
        {{PurseLine(kDiesel, 1, 1, "ДТ")}, 0},
    };
    for (const Case& c : cases) {
        ProccardStation st("proccard_lnr_choice", 5, "", c.purses);
        LnrTerm t(st);
        if (c.purse == 0) {
            // Having no purse is reported by an exception with code -16.
            EXPECT_EQ(CodeOf([&] { t.term.GetPurseForMoneyLnr(); }), -16);
        } else {
            EXPECT_EQ(t.term.GetPurseForMoneyLnr()->purse, c.purse);
        }
    }
}

}  // namespace
}  // namespace proccard::lnr_test
