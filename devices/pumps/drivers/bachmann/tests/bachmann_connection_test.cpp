// The connection's packet exchange against the simulated adapter and
// dispenser: sequence numbers, the RR, repetitions, the link's loss after
// 30 s of silence, re-identification, counters, output data and the start
// request's fields.
#include <gtest/gtest.h>

#include <algorithm>

#include "bachmann_test_support.h"
#include "devices/pumps/drivers/bachmann/bachmann_controller.h"

namespace pumps::bachmann {
namespace {

using pumps::testing::LogCapture;
using testing::BachmannStation;
using testing::Point;

// The cast to a reference throws if the controller is of another type, so a wrong driver fails the
// test at once. The result refers into the station and must not outlive it.
TBachmannPumpConnection& Conn(BachmannStation& st)
{
    return *dynamic_cast<TBachmannPumpController&>(st.Controller()).Connection;
}

// Activated, with the dispenser's totals read and no request pending.
bool Settled(BachmannStation& st)
{
    // Activation alone is not enough: the totals and the status come with later exchanges, and a
    // request still pending would disturb the counts the tests take. The check precedes each
    // cycle, so what the thirtieth cycle brings is no longer looked at.
    if (!st.Activate()) return false;
    auto& c = Conn(st);
    for (int i = 0; i < 30; ++i) {
        if (c.LinkUp() && c.TotalsKnown && c.StatusValid && !c.Pending) return true;
        st.Runner().Cycle();
    }
    return false;
}

// Messages of the station with the type (characters 4-7) or the text.
int CountSent(const std::vector<std::string>& texts, const std::string& type)
{
    return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
        // A four-digit type is compared only in numbered messages, whose third character is N(S),
        // 0 or 1: "01000000ZD0100" counts for "0000". An RR such as "0181" is also four characters
        // but is too short for this branch and is compared as a whole text.
        if (type.size() == 4 && t.size() >= 8 && t.substr(4, 4) == type && t[2] >= '0' && t[2] <= '1') return true;
        return t == type;
    }));
}

TEST(BachmannConnectionTest, UnansweredStatusRequestIsRepeatedTwiceThenDropped)
{
    BachmannStation st("bhm_repeat", 7, "", {Point(1, 1)});
    ASSERT_TRUE(Settled(st));
    auto& c = Conn(st);
    LogCapture log(core::kLogLevelLog);
    // Polls now bring only EOT, while the simulator still takes and records the station's
    // messages, so the repetitions can be counted.
    st.Sim().SetEotOnly(true);
    const int before = CountSent(st.Sim().Received(), "0000");
    // An invalid status makes the next exchange send a status request.
    c.StatusValid = false;
    std::vector<std::int64_t> sendTicks;
    // The loop ends with the exchange that logs the cancellation. The new request must go out in
    // that same exchange, or the fourth tick checked below would be missing.
    for (int i = 0; i < 20 && log.Count("3 повтора - отмена пакета") == 0; ++i) {
        const std::int64_t tick = st.Timing().TickMs();
        c.Exchange();
        const int sent = CountSent(st.Sim().Received(), "0000") - before;
        while (static_cast<int>(sendTicks.size()) < sent) sendTicks.push_back(tick);
        st.Timing().AdvanceMs(400);
    }
    EXPECT_EQ(log.Count("Повтор 1 (нет ответа)"), 1);
    EXPECT_EQ(log.Count("Повтор 2 (нет ответа)"), 1);
    EXPECT_EQ(log.Count("3 повтора - отмена пакета"), 1);
    // Three sends of the first request a second apart, then a new one.
    ASSERT_EQ(sendTicks.size(), 4u);
    // Only the two gaps between sends of the first request are checked. With steps of 400 ms a
    // repetition due after 1000 ms goes out at 1200, hence the bound of 1500.
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_GE(sendTicks[i] - sendTicks[i - 1], 1000);
        EXPECT_LT(sendTicks[i] - sendTicks[i - 1], 1500);
    }
}

TEST(BachmannConnectionTest, InformationAnswerMovesTheSequenceAndSchedulesTheRR)
{
    BachmannStation st("bhm_rr", 7, "", {Point(1, 1)});
    ASSERT_TRUE(Settled(st));
    auto& c = Conn(st);
    // More than the 5 s between two RRs, so that one left over from settling cannot be mistaken
    // for the one under test.
    st.Timing().AdvanceMs(6000);
    c.Exchange();  // any RR due goes now
    st.Sim().ReportStatusOnce(0);
    // False goes with a poll that brought a message; a poll answered by EOT gives true.
    EXPECT_FALSE(c.Exchange());
    ASSERT_TRUE(c.Ack);
    EXPECT_EQ(c.Ack->NR(), c.VR);
    // kNever marks an RR that has not been sent yet, which makes it due at the very next exchange
    // whatever the clock says.
    EXPECT_EQ(c.AckTime, kNever);
    // Channel 01, the RR's 8 and the next number expected: with VR 1 the text is "0181".
    const std::string rr = std::string("018") + static_cast<char>('0' + c.VR);
    const int before = CountSent(st.Sim().Received(), rr);
    c.Exchange();
    EXPECT_EQ(CountSent(st.Sim().Received(), rr), before + 1);
    // Not again within 5 s.
    for (int i = 0; i < 4; ++i) {
        st.Timing().AdvanceMs(1000);
        c.Exchange();
    }
    EXPECT_EQ(CountSent(st.Sim().Received(), rr), before + 1);
    // The four steps above made 4000 ms; these bring it to 5500, past the 5 s.
    st.Timing().AdvanceMs(1500);
    c.Exchange();
    EXPECT_EQ(CountSent(st.Sim().Received(), rr), before + 2);
}

TEST(BachmannConnectionTest, ThirtySecondsOfEotTakeTheLinkDownOnce)
{
    BachmannStation st("bhm_silence30", 7, "", {Point(1, 1)});
    ASSERT_TRUE(Settled(st));
    auto& c = Conn(st);
    st.Sim().SetEotOnly(true);
    ASSERT_TRUE(c.LinkUp());
    // One millisecond past the limit of 30 s.
    st.Timing().AdvanceMs(30001);
    for (int i = 0; i < 4 && c.LinkUp(); ++i) c.Exchange();
    EXPECT_FALSE(c.LinkUp());
    c.Exchange();
    c.Exchange();
    // The lost link is answered by one reset request. The two further exchanges at the same clock
    // time must not add another.
    EXPECT_EQ(CountSent(st.Sim().Received(), "01?<00"), 1);
}

TEST(BachmannConnectionTest, Status9DropsTheStartAndIdentifiesAgain)
{
    BachmannStation st("bhm_status9", 7, "", {Point(1, 1)});
    ASSERT_TRUE(Settled(st));
    auto& c = Conn(st);
    // The start is put in place by hand. With its send time set to now and 5 s to wait it counts
    // as sent and unanswered, so the exchange does not repeat it and only status 9 can remove it.
    c.Pending = MakeStartOutput(false, 1, 5000, 200, 1, 0, 0);
    c.SendTime = st.Timing().TickMs();
    c.PendingTimeout = 5000;
    // The total must be set before the identification, because the ident answer is what carries it
    // to the connection.
    st.Sim().SetTotaliser(1, 123450);
    st.Sim().ReportStatusOnce(9);
    EXPECT_FALSE(c.Exchange());
    EXPECT_FALSE(c.LinkUp());
    ASSERT_TRUE(c.Pending);
    EXPECT_EQ(c.Pending->Kind(), pkIdentRequest);
    EXPECT_EQ(c.Pending->Channel(), 1);
    EXPECT_EQ(CountSent(st.Sim().Received(), "9999"), 1);
    // The ident answer (channel 0) brings the totals and the master init.
    for (int i = 0; i < 3; ++i) c.Exchange();
    EXPECT_EQ(c.DispenserTotals[1], 123450);
    EXPECT_EQ(CountSent(st.Sim().Received(), "9997"), 1);
}

TEST(BachmannConnectionTest, CounterAnswerSetsBothTotalsAndAsksForTheStatus)
{
    BachmannStation st("bhm_counters", 7, "", {Point(1, 1)});
    ASSERT_TRUE(Settled(st));
    auto& c = Conn(st);
    // Indexed by nozzle from 1, so entry 0 is a filler. The values are multiples of 10 ml, the
    // step in which the protocol sends totals.
    const std::int64_t totals[] = {0, 10000, 20020, 3000000};
    for (int n = 1; n <= 3; ++n) st.Sim().SetTotaliser(n, totals[n]);
    c.CountersValid = false;
    // The request flag makes the exchange ask; the valid flag, cleared above, shows when the
    // answer has arrived.
    c.CountersRequested = true;
    for (int i = 0; i < 4 && !c.CountersValid; ++i) c.Exchange();
    ASSERT_TRUE(c.CountersValid);
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(c.DispenserTotals[static_cast<size_t>(n)], totals[n]);
        EXPECT_EQ(c.LocalTotals[static_cast<size_t>(n)], totals[n]);
    }
    const auto sent = st.Sim().Received();
    // Guards the index size() - 2 below, which would wrap around with fewer than two messages.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.back().substr(4, 4), "0000");
    EXPECT_EQ(sent[sent.size() - 2].substr(4, 4), "0003");
}

TEST(BachmannConnectionTest, OutputDataOfAnotherNozzleLeavesTheVolumeUnknown)
{
    BachmannStation st("bhm_output_other", 7, "", {Point(1, 1)});
    ASSERT_TRUE(Settled(st));
    auto& c = Conn(st);
    // Makes nozzle 2 the one whose output is awaited, while the simulated dispenser has nothing
    // started on it and names another.
    c.PrepareStart(0, 2);
    c.OutputDataReceived = false;
    bool opened = false;
    // The dispenser hears the station only through an open adapter channel, so a request sent by
    // hand needs the open before it and the close after it.
    c.OpenChannel(opened);
    ASSERT_TRUE(opened);
    c.Pending = std::make_unique<TIPacket>(pkOutputDataRequest, false);
    c.SendPending(5000);
    c.CloseChannel();
    EXPECT_FALSE(c.Exchange());
    EXPECT_TRUE(c.OutputDataReceived);
    // The answer counts as received, yet a volume of another nozzle is not taken over: -1 stays as
    // the mark for unknown.
    EXPECT_EQ(c.OutputVolume, -1);
}

TEST(BachmannConnectionTest, StartRequestFields)
{
    struct Case {
        const char* name;
        std::string params;
        bool byMoney;
        std::int32_t volume;
        double money;
        std::string expected;  // characters 15-26
    };
    // The twelve characters are price (4), preset (6), K and the preset kind, 2 for money and 1
    // for volume. Volumes go in steps of 10 ml: 2000 ml gives 000200, and 2000000 ml would give
    // 200000 and is held at 099999. Divisor 2 halves both price and money: 50.00 goes as 2500 and
    // 12.34 as 000617.
    const Case cases[] = {
        {"money 12.34", "", true, 0, 12.34, "5000001234K2"},
        {"volume 2 l", "", false, 2000, 0, "5000000200K1"},
        {"volume above the largest", "", false, 2000000, 0, "5000099999K1"},
        {"money, divisor 2", "pd:2", true, 0, 12.34, "2500000617K2"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        BachmannStation st(std::string("bhm_start_") + std::to_string(&k - cases), 7, k.params, {Point(1, 1)});
        ASSERT_TRUE(Settled(st));
        auto& c = Conn(st);
        c.StartOutput(1, k.volume, 0, false, k.byMoney, rtl::Currency::FromDouble(k.money), rtl::Currency::FromDouble(50.0));
        const auto sent = st.Sim().Received();
        ASSERT_FALSE(sent.empty());
        ASSERT_GE(sent.back().size(), 31u);
        EXPECT_EQ(sent.back().substr(15, 12), k.expected);
        // A second start within 10 s is not sent.
        c.Pending.reset();
        // Pending was emptied just before, so a request still waiting cannot be what holds this
        // start back.
        c.StartOutput(1, k.volume, 0, false, k.byMoney, rtl::Currency::FromDouble(k.money), rtl::Currency::FromDouble(50.0));
        EXPECT_EQ(st.Sim().Received().size(), sent.size());
    }
}

}  // namespace
}  // namespace pumps::bachmann
