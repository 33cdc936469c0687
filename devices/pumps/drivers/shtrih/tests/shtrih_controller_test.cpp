// The Shtrih controller on a scripted port: the commands of each status,
// the dose kinds, the ends of a fuelling, overflow, the reset modes,
// answers too short for their fields, and the failure count of a side.
#include "devices/pumps/drivers/shtrih/shtrih_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::shtrih {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

std::string StatusAnswer(int status, std::uint32_t volume = 0, bool up = false, std::uint32_t param = 0x563412)
{
    // One byte more than the 33 the driver needs. The last one stands where the XOR would be and
    // stays zero, as do the header bytes after the 02.
    std::string a(34, '\0');
    a[0] = 0x02;
    a.replace(7, 4, LittleEndian(volume, 4));
    a.replace(25, 3, LittleEndian(param, 3));
    a[31] = static_cast<char>(status);
    a[32] = static_cast<char>(up ? 0x08 : 0);
    return a;
}

std::string Ack()
{
    // The explicit size is needed because the literal holds zero bytes; without it the string
    // would end after the 02.
    return std::string("\x02\x00\x01\x02\x00\x01\x00", 7);
}

std::string CounterAnswer(std::uint32_t ml)
{
    std::string a(12, '\0');
    a[0] = 0x02;
    a.replace(7, 4, LittleEndian(ml, 4));
    return a;
}

// The part of a request the tests compare. Counter, address and XOR are left out, so an expected
// list does not depend on how many exchanges came before.
struct Sent {
    int command;
    int nozzle;
    std::string data;
    bool operator==(const Sent&) const = default;
};

// Used by GoogleTest when a comparison fails, so that the data appears as hex text and not as raw
// bytes.
std::ostream& operator<<(std::ostream& o, const Sent& s)
{
    return o << std::hex << s.command << "/" << s.nozzle << " " << Hex(s.data);
}

using SentList = std::vector<Sent>;

// One side of a dispenser on a scripted port, with a controller for each listed nozzle. All
// controllers get the same address and fuelling point and therefore share one connection. The
// controller pointers are not deleted here.
struct Side {
    explicit Side(const std::string& params = "", std::vector<int> nozzles = {1}, int address = 1) : driver(&port, params)
    {
        // Pump numbers run from 1 in list order, whatever the nozzle numbers are.
        int number = 1;
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = number++;
            desc.fuelingPoint = 1;
            desc.address = address;
            desc.nozzle = n;
            desc.price = Currency::FromDouble(50.00);
            controllers.push_back(static_cast<TShtrihPumpController*>(driver.CreateController(desc)));
        }
        // With zero timeouts a poll without a reply fails at once instead of waiting in real time.
        for (auto* c : controllers) c->Connection()->FirstByteTimeoutMs = c->Connection()->ByteTimeoutMs = 0;
    }
    // One poll of controller i with the replies; the requests it sent.
    SentList Poll(std::vector<std::string> replies, size_t i = 0)
    {
        // Old writes go first, so the result holds the requests of this poll alone.
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        controllers.at(i)->Poll();
        // Replies the controller did not ask for are dropped. A test may therefore offer a spare
        // Ack without it being taken for the answer to a request of the next poll.
        port.replies.clear();
        SentList out;
        // Command and nozzle stand at 4 and 5; the data is what remains after six leading bytes
        // and the closing XOR, hence size - 7. The cast through uint8_t keeps 0x9F at 159 where
        // char is signed.
        for (const auto& w : port.writes)
            out.push_back({static_cast<std::uint8_t>(w[4]), static_cast<std::uint8_t>(w[5]), w.substr(6, w.size() - 7)});
        return out;
    }
    TShtrihPumpController& C(size_t i = 0) { return *controllers.at(i); }
    TShtrihPumpConnection& Conn() { return *controllers.at(0)->Connection(); }
    // Activated and idle (the first status 1 resets the nozzles).
    void Idle()
    {
        // Each new controller resets every nozzle of the side, so each gets one status and as many
        // Acks as there are controllers. With two nozzles that makes two polls of three replies. A
        // failed ASSERT leaves only this helper, not the test that called it.
        for (size_t i = 0; i < controllers.size(); ++i) {
            controllers[i]->PostActivate(Currency::FromDouble(50.00));
            std::vector<std::string> replies{StatusAnswer(1)};
            for (size_t k = 0; k < controllers.size(); ++k) replies.push_back(Ack());
            Poll(replies, i);
            ASSERT_EQ(controllers[i]->State, psIdle);
        }
    }

    // The order of these members matters: the fake timing is in place before the port and driver
    // exist, and the port before the driver that takes its address.
    FakeLineTiming timing;
    pumps::testing::ScriptPort port;
    TShtihPumpDriver driver;
    std::vector<TShtrihPumpController*> controllers;
};

// Every poll opens with a status request. This one is for nozzle 1, so it fits only sides polled
// through that nozzle.
const Sent kStatus{kCmdStatus, 1, ""};

TEST(ShtrihControllerTest, VolumeFuellingFromDoseToComplete)
{
    Side side;
    side.C().PostActivate(Currency::FromDouble(50.00));
    // A new controller resets its nozzle before it is idle.
    EXPECT_EQ(side.Poll({StatusAnswer(1), Ack()}), (SentList{kStatus, {kCmdReset, 1, ""}}));
    // The reset and the idle state come from the same poll, and ResetNeeded is cleared with it, so
    // the next status 1 can go straight to the dose.
    EXPECT_EQ(side.C().State, psIdle);
    EXPECT_FALSE(side.C().ResetNeeded);
    side.C().PostStart(1, PumpDose::OfVolume(Millilitres(10000)));
    // Status 1: the parameters with the price, then the dose.
    EXPECT_EQ(side.Poll({StatusAnswer(1), Ack(), Ack()}),
              (SentList{kStatus, {kCmdParams, 1, ParamsData(0x563412, 5000)}, {kCmdVolumeDose, 1, VolumeDoseData(10000, false)}}));
    EXPECT_EQ(side.C().State, psStarting);
    // Status 2: the start command.
    EXPECT_EQ(side.Poll({StatusAnswer(2), Ack()}), (SentList{kStatus, {kCmdStart, 1, ""}}));
    EXPECT_EQ(side.C().State, psStarting);
    // Status 3 means the dispenser is authorised and waits for the nozzle, so the status request
    // is the only one sent.
    EXPECT_EQ(side.Poll({StatusAnswer(3)}), (SentList{kStatus}));
    EXPECT_EQ(side.Poll({StatusAnswer(7, 1500, true)}), (SentList{kStatus}));
    EXPECT_EQ(side.C().State, psOutput);
    EXPECT_EQ(side.C().Dispensed, 1500);
    EXPECT_EQ(side.C().NozzlePosition, nsUp);
    // 9990 is exactly 10 ml short of the dose of 10000, which still counts as complete.
    EXPECT_EQ(side.Poll({StatusAnswer(9, 9990, true)}), (SentList{kStatus}));
    EXPECT_EQ(side.C().State, psOutputComplete);
    EXPECT_EQ(side.C().Dispensed, 9990);
    // The finished transaction is reset on the dispenser at the next poll.
    EXPECT_EQ(side.Poll({StatusAnswer(9, 9990), Ack()}), (SentList{kStatus, {kCmdReset, 1, ""}}));
    EXPECT_EQ(side.C().State, psOutputComplete);
}

TEST(ShtrihControllerTest, DoseKinds)
{
    struct Case {
        const char* what;
        PumpDose dose;
        Sent sent;
    };
    // The raw value has four decimals: 1234560 is 123.456. In hundredths it rounds to 12346 =
    // 0x303A, sent as 3A 30 00 00 00.
    PumpDose money = PumpDose::OfMoney(Currency::FromRaw(1234560));
    // At 50.00 a litre the money buys 2469 ml. The controller must still send the money command,
    // although a volume is present too.
    money.volume = Millilitres(2469);
    PumpDose full = PumpDose::OfVolume(Millilitres(0));
    // With limited off the zero volume is not a dose of nothing but a full tank, sent as four FF
    // bytes.
    full.limited = false;
    const Case cases[] = {
        {"volume", PumpDose::OfVolume(Millilitres(2000)), {kCmdVolumeDose, 1, Bytes({0xD0, 0x07, 0, 0})}},
        {"money 123.456", money, {kCmdMoneyDose, 1, Bytes({0x3A, 0x30, 0, 0, 0})}},
        {"full tank", full, {kCmdVolumeDose, 1, Bytes({0xFF, 0xFF, 0xFF, 0xFF})}},
    };
    for (const Case& c : cases) {
        Side side;
        side.Idle();
        side.C().PostStart(1, c.dose);
        const SentList sent = side.Poll({StatusAnswer(1), Ack(), Ack()});
        // Status, parameters, dose: the size must be certain before sent[2] is read.
        ASSERT_EQ(sent.size(), 3u) << c.what;
        EXPECT_EQ(sent[2], c.sent) << c.what;
    }
}

TEST(ShtrihControllerTest, EndsOfAFuelling)
{
    struct Case {
        const char* what;
        int status;
        std::uint32_t volume;
        std::uint8_t state;
        std::uint8_t subState;
        std::int32_t dispensed;
        std::int32_t overflow;
    };
    // The rows pin both edges of the 10 ml tolerance around a dose of 10000: 9989 is stopped
    // short, 9990 and 10010 are complete. Past the upper edge the overflow counts from the dose
    // itself, not from the tolerance: 10012 becomes 10000 dispensed and 12 over.
    const Case cases[] = {
        {"short of the dose", 9, 9989, psStopped, 0, 9989, 0},
        {"within 10 ml", 9, 9990, psOutputComplete, 0, 9990, 0},
        {"impulse timeout", 10, 5000, psStopped, 1, 5000, 0},
        {"dispenser error", 13, 5000, psStoppedDueError, 0, 5000, 0},
        {"10 ml over is no overflow", 11, 10010, psOutputComplete, 0, 10010, 0},
        {"12 ml over", 9, 10012, psPendingOverflow, 0, 10000, 12},
    };
    for (const Case& c : cases) {
        Side side;
        side.Idle();
        side.C().PostStart(1, PumpDose::OfVolume(Millilitres(10000)));
        side.Poll({StatusAnswer(1), Ack(), Ack()});
        side.Poll({StatusAnswer(2), Ack()});
        // Delivery has to be seen first, so that the final status is taken as the end of a
        // fuelling in progress.
        side.Poll({StatusAnswer(7, 100, true)});
        ASSERT_EQ(side.C().State, psOutput) << c.what;
        side.Poll({StatusAnswer(c.status, c.volume, true)});
        EXPECT_EQ(side.C().State, c.state) << c.what;
        EXPECT_EQ(side.C().SubState, c.subState) << c.what;
        EXPECT_EQ(side.C().Dispensed, c.dispensed) << c.what;
        EXPECT_EQ(side.C().OverflowVolume, c.overflow) << c.what;
        if (c.state == psStoppedDueError) {
            EXPECT_EQ(side.C().GetErrorText(), "ШТР-00");
        }
    }
}

TEST(ShtrihControllerTest, OverflowWhileDelivering)
{
    Side side;
    side.Idle();
    side.C().PostStart(1, PumpDose::OfVolume(Millilitres(10000)));
    side.Poll({StatusAnswer(1), Ack(), Ack()});
    side.Poll({StatusAnswer(2), Ack()});
    // 10 ml over the dose is still within the tolerance, so delivery goes on and no stop is sent.
    side.Poll({StatusAnswer(7, 10010, true)});
    EXPECT_EQ(side.C().State, psOutput);
    // Beyond the dose the pump is stopped as pending overflow.
    EXPECT_EQ(side.Poll({StatusAnswer(7, 10012, true), Ack()}), (SentList{kStatus, {kCmdStop, 1, ""}}));
    EXPECT_EQ(side.C().State, psPendingOverflow);
    // The amount dispensed is capped at the dose, and the surplus of 12 ml is kept apart in
    // OverflowVolume.
    EXPECT_EQ(side.C().Dispensed, 10000);
    EXPECT_EQ(side.C().OverflowVolume, 12);
}

TEST(ShtrihControllerTest, StartingStatuses)
{
    Side side;
    side.Idle();
    side.C().PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    side.Poll({StatusAnswer(1), Ack(), Ack()});
    // Status 4 means the dose was set with the nozzle up. Nothing is sent; the controller waits
    // for a status 2, and the start then follows without a second dose.
    EXPECT_EQ(side.Poll({StatusAnswer(4, 0, true)}), (SentList{kStatus}));
    EXPECT_EQ(side.C().State, psCantStart);
    EXPECT_EQ(side.Poll({StatusAnswer(2), Ack()}), (SentList{kStatus, {kCmdStart, 1, ""}}));
    EXPECT_EQ(side.C().State, psStarting);
    // A dose the station did not ask for is stopped.
    Side idle;
    idle.Idle();
    EXPECT_EQ(idle.Poll({StatusAnswer(3), Ack()}), (SentList{kStatus, {kCmdStop, 1, ""}}));
    // Once fuel flows that was never requested, no further stop goes out and the idle state stays;
    // the Ack offered here is left unused.
    EXPECT_EQ(idle.Poll({StatusAnswer(7, 100, true), Ack()}), (SentList{kStatus}));
    EXPECT_EQ(idle.C().State, psIdle);
    // A stop request during output sends the stop at the next status.
    side.Poll({StatusAnswer(7, 300, true)});
    // PostStop only leaves a request; the command goes out in the next poll, after its status has
    // been read.
    side.C().PostStop();
    EXPECT_EQ(side.Poll({StatusAnswer(7, 400, true), Ack()}), (SentList{kStatus, {kCmdStop, 1, ""}}));
    EXPECT_EQ(side.C().State, psStopping);
    // 450 ml of the 5000 asked for is well short of the dose, so the end is a stop and not a
    // completion.
    side.Poll({StatusAnswer(9, 450)});
    EXPECT_EQ(side.C().State, psStopped);
    EXPECT_EQ(side.C().Dispensed, 450);
}

TEST(ShtrihControllerTest, ResetModes)
{
    const struct {
        const char* params;
        SentList resets;
    } cases[] = {
        {"", {{kCmdReset, 1, ""}, {kCmdReset, 2, ""}, {kCmdReset, 3, ""}}},
        {"fr:1", {{kCmdReset, 2, ""}}},
    };
    for (const auto& c : cases) {
        Side side(c.params, {1, 2, 3});
        side.C(1).PostActivate(Currency::FromDouble(50.00));
        // Nozzle 2 of three is polled, so the two modes differ: by default nozzles 1, 2 and 3 are
        // reset in that order, with fr:1 only nozzle 2. The Acks left over in the second case are
        // dropped by Poll.
        SentList sent = side.Poll({StatusAnswer(1), Ack(), Ack(), Ack()}, 1);
        // Reading sent[0] and erasing the first element are both undefined on an empty list, so
        // this has to be an ASSERT.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], (Sent{kCmdStatus, 2, ""})) << c.params;
        sent.erase(sent.begin());
        EXPECT_EQ(sent, c.resets) << c.params;
    }
}

TEST(ShtrihControllerTest, FinishedTransactionResetOnlyBeforeTheNextStartWithFrbs)
{
    Side side("frbs");
    side.Idle();
    // With frbs an idle controller leaves a finished transaction on the dispenser alone. Once a
    // start is waiting, the reset goes out first, and the dose has to wait for a later poll.
    EXPECT_EQ(side.Poll({StatusAnswer(9, 500)}), (SentList{kStatus}));
    EXPECT_EQ(side.C().State, psIdle);
    side.C().PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    EXPECT_EQ(side.Poll({StatusAnswer(9, 500), Ack()}), (SentList{kStatus, {kCmdReset, 1, ""}}));
    Side plain;
    plain.Idle();
    EXPECT_EQ(plain.Poll({StatusAnswer(9, 500), Ack()}), (SentList{kStatus, {kCmdReset, 1, ""}}));
}

TEST(ShtrihControllerTest, StatusZeroIsNoLink)
{
    Side side;
    side.Idle();
    // The dispenser did answer here, but status 0 is treated as a lost link; SubState 4 goes with
    // it.
    side.Poll({StatusAnswer(0)});
    EXPECT_EQ(side.C().State, psNoLink);
    EXPECT_EQ(side.C().SubState, 4);
    side.Poll({StatusAnswer(1)});
    EXPECT_EQ(side.C().State, psIdle);
    side.C().PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
    side.Poll({StatusAnswer(1), Ack(), Ack()});
    side.Poll({StatusAnswer(2), Ack()});
    side.Poll({StatusAnswer(7, 800, true)});
    // The same status during delivery gives psLinkLoss instead of psNoLink, and the nozzles must
    // be reset again.
    side.Poll({StatusAnswer(0)});
    EXPECT_EQ(side.C().State, psLinkLoss);
    EXPECT_TRUE(side.C().ResetNeeded);
}

// The answer has no check of its own: a short one is counted as bad data
// and fails the poll, nothing read past its end.
TEST(ShtrihControllerTest, ShortAnswersAreBadData)
{
    const std::string full = StatusAnswer(7, 2000, true);
    // The status byte is at 31 and the flags at 32, so 31 bytes lack both and 32 lack the flags.
    // All four rows are failures, but silence is not counted as a rejected answer because nothing
    // arrived.
    const struct {
        const char* what;
        std::string reply;
        int rejected;
    } cases[] = {
        {"silence", "", 0},
        {"one byte", "\x02", 1},
        {"cut before the status byte", full.substr(0, 31), 1},
        {"cut before the flags", full.substr(0, 32), 1},
    };
    for (const auto& c : cases) {
        Side side;
        side.Idle();
        side.C().PostStart(1, PumpDose::OfVolume(Millilitres(5000)));
        side.Poll({StatusAnswer(1), Ack(), Ack()});
        side.Poll({StatusAnswer(2), Ack()});
        side.Poll({StatusAnswer(7, 800, true)});
        // The cut answers carry 2000 ml in bytes that did arrive; Dispensed must still keep the
        // 800 of the last good poll.
        side.Poll({c.reply});
        EXPECT_EQ(side.Conn().FailCount, 1) << c.what;
        EXPECT_EQ(side.Conn().RejectedAnswers, c.rejected) << c.what;
        EXPECT_EQ(side.C().Dispensed, 800) << c.what;
        EXPECT_EQ(side.C().State, psOutput) << c.what;
    }
    Side side;
    side.Idle();
    side.C().AcquireCounter();
    // Ten bytes are one too few for the totaliser in bytes 7 to 10. The reply to the counter
    // request is listed before the status.
    side.Poll({CounterAnswer(1234567).substr(0, 10), StatusAnswer(1)});
    EXPECT_EQ(side.C().CounterState, pcsUnavailable);
    EXPECT_EQ(side.Conn().RejectedAnswers, 1);
    side.C().AcquireCounter();
    side.Poll({CounterAnswer(1234567), StatusAnswer(1)});
    EXPECT_EQ(side.C().CounterState, pcsReady);
    EXPECT_EQ(side.C().Totaliser, 1234567);
}

// Link loss at the eleventh failure in a row, again at the 21st; a good
// exchange between failures starts the run again.
TEST(ShtrihControllerTest, FailuresInARowLoseTheLink)
{
    Side side;
    side.Idle();
    std::vector<int> losses;
    for (int i = 1; i <= 31; ++i) {
        // Put back to idle in every round, since psNoLink would otherwise persist and be recorded
        // in the rounds after a loss as well.
        side.C().SetState(psIdle);
        side.Poll({});
        if (side.C().State == psNoLink) losses.push_back(i);
    }
    EXPECT_EQ(losses, (std::vector<int>{11, 21, 31}));
    EXPECT_TRUE(side.C().ResetNeeded);
    Side mixed;
    mixed.Idle();
    for (int i = 0; i < 30; ++i) {
        // Every fifth poll is answered, so 24 of the 30 fail but never more than four in a row,
        // far from the eleven that lose the link.
        mixed.Poll(i % 5 == 4 ? std::vector<std::string>{StatusAnswer(1)} : std::vector<std::string>{});
        EXPECT_EQ(mixed.C().State, psIdle) << i;
    }
    EXPECT_EQ(mixed.port.reopens, 0);
}

TEST(ShtrihControllerTest, RequestCounterCountsAnsweredExchanges)
{
    Side side;
    side.C().PostActivate(Currency::FromDouble(50.00));
    side.Poll({StatusAnswer(1), Ack()});
    EXPECT_EQ(static_cast<std::uint8_t>(side.port.writes.at(0)[1]), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(side.port.writes.at(1)[1]), 2);
    // Two answered exchanges have brought the counter to 3. The silence does not use that number
    // up, so the next poll sends 3 again, and its answer moves the counter to 4.
    side.Poll({});
    side.Poll({StatusAnswer(1)});
    EXPECT_EQ(static_cast<std::uint8_t>(side.port.writes.at(0)[1]), 3);
    EXPECT_EQ(side.Conn().RequestCounter, 4u);
}

// Connections are keyed by port and side: a driver on a second port
// never talks through the first one's port.
TEST(ShtrihControllerTest, SidesOfTwoPortsAreTwoConnections)
{
    // Both sides have address 1 and the same nozzle; only their ports tell them apart.
    Side first;
    Side second;
    EXPECT_NE(first.C().Connection(), second.C().Connection());
    EXPECT_EQ(first.C().Connection()->Port(), &first.port);
    EXPECT_EQ(second.C().Connection()->Port(), &second.port);
    second.C().PostActivate(Currency::FromDouble(50.00));
    second.Poll({StatusAnswer(1), Ack()});
    EXPECT_EQ(second.C().State, psIdle);
    EXPECT_TRUE(first.port.writes.empty());
    EXPECT_EQ(FindShtrihConnection(&first.port, 1), first.C().Connection());
    // Two nozzles of one side share theirs, freed with the last of them.
    auto shared = std::make_unique<Side>("", std::vector<int>{1, 2});
    EXPECT_EQ(shared->C(0).Connection(), shared->C(1).Connection());
    EXPECT_EQ(shared->Conn().Nozzles, (std::vector<int>{1, 2}));
    // Taken while the side still exists, to serve as the lookup key once it is gone.
    const core::TComChannel* port = &shared->port;
    shared.reset();
    EXPECT_EQ(FindShtrihConnection(port, 1), nullptr);
}

TEST(ShtrihControllerTest, DisableAsksForANewReset)
{
    Side side;
    side.Idle();
    side.C().SetRequest(prDisable);
    // The line stays silent, so disabling must not depend on an answer. ResetNeeded is the flag
    // the first reset had cleared.
    side.Poll({});
    EXPECT_EQ(side.C().State, psDisabled);
    EXPECT_TRUE(side.C().ResetNeeded);
}

}  // namespace
}  // namespace pumps::shtrih
