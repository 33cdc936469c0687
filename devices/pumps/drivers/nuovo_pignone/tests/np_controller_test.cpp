// The classic Nuovo Pignone controller on a scripted port: the old
// firmware's shifted answers, the preset bytes, the nozzles a driver
// accepts, the connections a driver frees, and the status query the
// poller's passes make for a fuelling left unasked.
#include "devices/pumps/drivers/nuovo_pignone/np_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "devices/pumps/drivers/nuovo_pignone/np_new_controller.h"
#include "devices/pumps/pump_poller.h"
#include "devices/pumps/testing/line_seams.h"
#include "devices/pumps/tests/pump_test_support.h"

namespace pumps::nuovo_pignone {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using pumps::testing::ScriptPort;

// The last constructor argument is the dispenser's address, and the command byte carries it above
// three command bits: address 3 with status command 1 gives 3 * 8 + 1 = 0x19. The answer repeats
// that byte, then gives the status and its complement, 0x02 and 0xFD. With OldProtocol set, a
// two-byte lead is skipped but not required, so both old rows must give the same Status.
TEST(NpControllerTest, OldFirmwareAnswersAreShiftedByTwoBytes)
{
    const struct {
        const char* name;
        bool old;
        std::string reply;
        bool accepted;
    } cases[] = {
        {"old: 00 xx before the answer", true, Bytes({0x00, 0x55, 0x19, 0x02, 0xFD}), true},
        {"old: an answer without the lead", true, Bytes({0x19, 0x02, 0xFD}), true},
        {"new: 00 xx is a bad answer", false, Bytes({0x00, 0x55, 0x19, 0x02, 0xFD}), false},
    };
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TNPConnection connection(&port, 2, false, 3);
        connection.OldProtocol = c.old;
        port.replies.push_back(c.reply);
        if (c.accepted) {
            connection.QueryStatus();
            EXPECT_EQ(connection.Status, 0x02) << c.name;
        } else {
            EXPECT_THROW(connection.QueryStatus(), core::EDriverError) << c.name;
        }
        // Checked for the refused answer too: a bad answer ends the call with an exception, and no
        // second query goes out.
        EXPECT_EQ(port.Written(), Bytes({0x00, 0x19})) << c.name;
    }
}

// A block is a two-step exchange: the command is echoed, then an acknowledge is sent and answered.
// For address 2 the command byte is 2 * 8 + 4 = 0x14 and the acknowledge is 0x15 followed by its
// complement 0xEA. In the shifted answer the byte that counts is the last one, 0x15.
TEST(NpControllerTest, OldFirmwareShiftsAOneByteAnswer)
{
    FakeLineTiming timing;
    ScriptPort port;
    TNPConnection connection(&port, 2, false, 2);
    connection.OldProtocol = true;
    // Block: echo, then the acknowledge answered 00 xx yy C.
    port.replies.push_back(Bytes({0x14, 0xD2}));
    port.replies.push_back(Bytes({0x00, 0x77, 0x33, 0x15}));
    connection.Block();
    // The acknowledge goes out only after the echo is accepted, so finding it as the last write
    // shows that the first step passed.
    EXPECT_EQ(port.writes.back(), Bytes({0x00, 0x15, 0xEA}));
}

// The amount travels as six decimal digits in three bytes, after 0x0F for a volume or 0x78 for
// money. 2500 ml is 250 units of 10 ml, sent as 00 02 50; 45.50 is 4550 hundredths, sent as 00 45
// 50. Each row also passes an amount of the other kind that would give different digits, so a
// mix-up shows: 125.0 sent as money would read 01 25 00.
TEST(NpControllerTest, PresetsAndPricesOnTheLine)
{
    const struct {
        const char* name;
        bool byMoney;
        double money;
        std::int32_t volumeMl;
        std::string request;
    } cases[] = {
        {"open preset by volume", false, 9999.99, 999990, Bytes({0x00, 0x0C, 0x0F, 0x09, 0x99, 0x99})},
        {"money 45.50", true, 45.50, 1000, Bytes({0x00, 0x0C, 0x78, 0x00, 0x45, 0x50})},
        {"volume 2.5 L", false, 125.0, 2500, Bytes({0x00, 0x0C, 0x0F, 0x00, 0x02, 0x50})},
    };
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TNPConnection connection(&port, 2, false, 1);
        connection.NozzleCount = 2;
        // StartDose sends a preset here because the nozzle ordered is the one lifted; with another
        // nozzle up it writes nothing.
        connection.LiftedNozzle = 1;
        connection.Status = kNpNozzleUp;
        // The dispenser echoes the request without its leading 0x00, hence the substr(1). The 0x0D
        // queued next answers the acknowledge, 1 * 8 + 5 for address 1.
        port.replies.push_back(c.request.substr(1));
        port.replies.push_back(Bytes({0x0D}));
        connection.StartDose(1, c.byMoney, Currency::FromDouble(c.money), c.volumeMl);
        // Two writes are the preset and its acknowledge. Stage 2 is reached once both are
        // answered.
        ASSERT_EQ(port.writes.size(), 2u) << c.name;
        EXPECT_EQ(port.writes[0], c.request) << c.name;
        EXPECT_EQ(connection.DoseStage, 2) << c.name;
        EXPECT_EQ(connection.DoseNozzle, 1) << c.name;
    }
}

// The order is for nozzle 1 while nozzle 2 is up. That is no error: StartDose returns quietly,
// sends nothing and leaves DoseStage at 0, so the order can still go out later.
TEST(NpControllerTest, PresetWaitsForItsNozzle)
{
    FakeLineTiming timing;
    ScriptPort port;
    TNPConnection connection(&port, 2, false, 1);
    connection.NozzleCount = 2;
    connection.LiftedNozzle = 2;
    connection.Status = kNpNozzleUp;
    connection.StartDose(1, false, Currency::FromDouble(10.0), 1000);
    EXPECT_TRUE(port.writes.empty());
    EXPECT_EQ(connection.DoseStage, 0);
}

// When the acknowledge gets no answer, the driver cannot tell whether the dispenser took the
// preset. StartDose therefore throws and also leaves BlockPending set, unless NoBlock forbids
// blocking. The params text never reaches a driver here; it only chooses the value of NoBlock.
TEST(NpControllerTest, UnansweredPresetAcknowledgeAsksForABlock)
{
    const struct {
        const char* params;
        bool pending;
    } cases[] = {{"", true}, {"nb", false}};
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TNPConnection connection(&port, 2, false, 1);
        connection.NoBlock = std::string(c.params) == "nb";
        connection.NozzleCount = 1;
        connection.LiftedNozzle = 1;
        connection.Status = kNpNozzleUp;
        // Only the echo is queued, 1000 ml as 00 01 00, so the exchange gets through its first
        // step and fails on the second.
        port.replies.push_back(Bytes({0x0C, 0x0F, 0x00, 0x01, 0x00}));
        EXPECT_THROW(connection.StartDose(1, false, Currency::FromDouble(5.0), 1000), core::EDriverError) << c.params;
        EXPECT_EQ(connection.BlockPending, c.pending) << c.params;
    }
}

// The limit depends on the controller the params choose: 5 nozzles for the classic one, 6 for the
// newer. Nozzle 0 is accepted by CreateController although the message names 1 as the lowest
// number; -1 is refused. The most field matters only in refused rows, where it ends the message.
TEST(NpControllerTest, NozzlesBeyondTheTablesAreRefused)
{
    const struct {
        const char* params;
        int nozzle;
        bool accepted;
        int most;
    } cases[] = {
        {"", 0, true, 5},   {"", 1, true, 5},     {"", 5, true, 5},      {"", 6, false, 5},   {"", -1, false, 5},
        {"new", 6, true, 6}, {"new", 7, false, 6}, {"new", 12, false, 6},
    };
    for (const auto& c : cases) {
        FakeLineTiming timing;
        ScriptPort port;
        TNPPumpDriver driver(&port, c.params);
        PumpControllerDesc desc;
        desc.address = 1;
        desc.nozzle = c.nozzle;
        if (c.accepted) {
            EXPECT_NE(driver.CreateController(desc), nullptr) << c.params << " " << c.nozzle;
            continue;
        }
        // Caught by hand instead of with EXPECT_THROW, since the whole text is compared, with the
        // refused number and the limit in it.
        try {
            driver.CreateController(desc);
            ADD_FAILURE() << c.params << " " << c.nozzle << " accepted";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(std::string(e.what()), "Номер пистолета " + std::to_string(c.nozzle) +
                                                 " недопустим для ТРК Nuovo Pignone: допустимы номера от 1 до " +
                                                 std::to_string(c.most));
        }
        // A refusal must leave no half-made controller in the driver's list.
        EXPECT_TRUE(driver.Controllers().empty());
    }
}

// Controllers of one address on one port share a connection. Three controllers are made here,
// nozzles 1 and 2 on the first port and nozzle 1 on the second, yet the count grows by two.
// Destroying the first driver may free one connection only, even though the other has the same
// address.
TEST(NpControllerTest, ADriverFreesOnlyItsOwnPortsConnections)
{
    // The classic and the newer controller keep registries of their own.
    const struct {
        const char* params;
        int (*count)();
    } cases[] = {{"", NPConnectionCount}, {"new", np3::NPNewConnectionCount}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        FakeLineTiming timing;
        ScriptPort first;
        first.SetComNumber(10);
        ScriptPort second;
        second.SetComNumber(11);
        // The registry outlives a single test, so the counts are compared with the value found
        // here, not with zero.
        const int before = c.count();
        auto a = std::make_unique<TNPPumpDriver>(&first, c.params);
        auto b = std::make_unique<TNPPumpDriver>(&second, c.params);
        PumpControllerDesc desc;
        desc.address = 1;
        desc.nozzle = 1;
        a->CreateController(desc);
        desc.nozzle = 2;
        a->CreateController(desc);
        desc.nozzle = 1;
        b->CreateController(desc);
        EXPECT_EQ(c.count(), before + 2);
        a.reset();
        EXPECT_EQ(c.count(), before + 1);
        if (c.params[0] == 0) {
            // The other line's connection still serves its controller.
            ASSERT_NE(b->Connection(1), nullptr);
            EXPECT_EQ(b->Connection(1)->Port(), &second);
        }
        b.reset();
        EXPECT_EQ(c.count(), before);
    }
}

// While a fuelling is under way, a dispenser not heard for more than two
// seconds is asked its status between the poller's passes over the
// requests, with either controller; outside a fuelling, or when it was
// heard lately, nothing goes on the line. A silent dispenser only leaves
// a line in the log.
TEST(NpControllerTest, PollerPassesAskAFuellingLeftUnasked)
{
    const struct {
        const char* params;
        std::uint8_t state;
        std::int64_t silenceMs;
        bool asked;
    } cases[] = {
        {"nm", psOutput, 2500, true},       {"nm", psOutput, 2000, false},     {"nm", psStarting, 2500, true},
        {"nm", psCantStart, 2500, true},    {"nm", psStopping, 2500, true},    {"nm", psIdle, 60000, false},
        {"nm", psPaused, 60000, false},     {"nm", psOutputComplete, 60000, false},
        {"new;nm", psOutput, 2500, true},    {"new;nm", psOutput, 1500, false},  {"new;nm", psStopping, 2500, true},
        {"new;nm", psStopped, 60000, false},
    };
    const std::string status = Bytes({0x00, 0x19});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.params) + " " + std::string(PumpStateName(c.state)) + " " + std::to_string(c.silenceMs));
        pumps::testing::FakeTime time;
        pumps::testing::FakePacing pacing;
        FakeLineTiming timing;
        // A high base keeps the moment last heard well above zero even after the longest silence
        // of the table is subtracted, 1000000 - 60000 = 940000.
        timing.tickBaseMs = 1000000;
        ScriptPort port;
        TNPPumpDriver driver(&port, c.params);
        PumpControllerDesc desc;
        desc.address = 3;
        desc.nozzle = 1;
        TPumpControllerLocal* controller = driver.CreateController(desc);
        // Declared after the driver, so it is destroyed before it, while the controller it was
        // given still exists.
        TPumpPoller poller(PumpPollerKey(1, 0));
        poller.AddController(controller);
        poller.Attach();
        poller.RunOnce();  // the first round: an inactive controller polls nothing
        ASSERT_TRUE(port.writes.empty());

        // The state is set directly, after the first round, so no start or stop sequence puts
        // bytes on the line and the only traffic left to see is the status query.
        controller->SetState(c.state);
        const std::int64_t heard = timing.TickMs() - c.silenceMs;
        std::uint8_t* answered = nullptr;
        // The two controllers keep the time last heard under different names, LastStatusTime and
        // LastReadTime, in connections of different types, so the test has to find out which one
        // it holds.
        if (auto* classic = dynamic_cast<TNPPumpController*>(controller)) {
            classic->Connection()->LastStatusTime = heard;
            answered = &classic->Connection()->Status;
        } else {
            auto* newer = dynamic_cast<np3::TNuovoPignonePumpController*>(controller);
            ASSERT_NE(newer, nullptr);
            newer->Connection()->LastReadTime = heard;
            answered = &newer->Connection()->Status;
        }
        // Queued in every row. Where no query is expected the answer stays unread, which the
        // Status of 0x00 confirms.
        port.replies.push_back(Bytes({0x19, 0x02, 0xFD}));
        poller.RunOnce();
        EXPECT_EQ(port.Written(), c.asked ? status : "");
        EXPECT_EQ(*answered, c.asked ? 0x02 : 0x00);
        // The query refreshes the connection's Status but must not move the controller's state.
        EXPECT_EQ(int(controller->State), int(c.state));

        // Heard now: the next pass leaves it alone.
        port.writes.clear();
        poller.RunOnce();
        if (c.asked) {
            EXPECT_TRUE(port.writes.empty());
        }
        poller.Detach();
    }

    // A dispenser that does not answer is not pressed further in this pass.
    pumps::testing::FakeTime time;
    pumps::testing::FakePacing pacing;
    FakeLineTiming timing;
    timing.tickBaseMs = 1000000;
    ScriptPort port;
    TNPPumpDriver driver(&port, "nm");
    PumpControllerDesc desc;
    desc.address = 3;
    desc.nozzle = 1;
    auto* controller = dynamic_cast<TNPPumpController*>(driver.CreateController(desc));
    ASSERT_NE(controller, nullptr);
    controller->SetState(psOutput);
    // Past the limit by a second, with no reply queued, so the query sent by QuickPoll fails.
    controller->Connection()->LastStatusTime = timing.TickMs() - 3000;
    pumps::testing::LogCapture log(core::kLogLevelLog);
    EXPECT_NO_THROW(controller->QuickPoll());
    // Exactly one query: the failure is neither retried nor thrown to the caller, and the fuelling
    // keeps its state.
    EXPECT_EQ(port.Written(), status);
    EXPECT_EQ(log.Count("3: "), 1);
    EXPECT_EQ(int(controller->State), int(psOutput));
}

}  // namespace
}  // namespace pumps::nuovo_pignone
