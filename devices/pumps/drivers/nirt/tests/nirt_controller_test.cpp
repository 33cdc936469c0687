// The one-side controller's rules on a scripted port: completion within the
// smallest shortfall, the version and quantum reading, the large-dose mode,
// repeated overflow reports, failure counting, and failures that must stay
// inside the poll.
#include "devices/pumps/drivers/nirt/nirt_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nirt_test_support.h"

namespace pumps::nirt {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;
using testing::AnswerBytes;
using testing::NirtScriptPort;

// Drives the controller against reply bytes queued in advance and checks its state, its fields and
// the exact bytes it wrote. Each test builds a Line, usually calls Ready, forces the state and
// order it needs, then polls. Replies are used up in the order of the requests: version, then
// quantum, then status until the controller is initialised, afterwards status first, followed by
// an answer to any command the poll sends. Requests that block their caller go through Serve, or a
// like pattern, with a second thread waiting while the test thread polls.
const std::string kVersion = AnswerBytes(1, kAnsParam, {0, 0x20});
// Parameter 3 with code 0, a quantum of 10 ml; the cases of VersionAndQuantum show code 1 as 20
// and code 2 as 50.
const std::string kQuantum10 = AnswerBytes(1, kAnsParam, {3, 0});
// No state code, no nozzle bit and no volume. It also serves as the neutral answer to a stop,
// confirm or start.
const std::string kIdle = AnswerBytes(1, kAnsStatus, {0x00});

// A driver on a scripted port with one controller at address 1.
struct Line {
    explicit Line(const std::string& params = "nm") : driver(&port, params)
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.fuelingPoint = 1;
        // Becomes device address 1, the address used in the prepared answers.
        desc.address = 101;
        desc.nozzle = 1;
        // 5000 minor units, seen as the bytes 00 50 at the end of the start frames below.
        desc.price = Currency::FromDouble(50.00);
        controller = static_cast<TNirtPumpController*>(driver.CreateController(desc));
    }
    // One poll with the replies queued; the bytes the poll wrote.
    std::string Poll(std::vector<std::string> replies)
    {
        // Only the writes are cleared. Replies an earlier poll left unused stay queued and would
        // be read before the new ones.
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        // Calls the device poll directly. Posted work, such as a price, a totaliser or a custom
        // request, is exercised through controller->Poll() instead.
        controller->PollDevice();
        return port.Written();
    }
    // The controller initialised (version and quantum read, idle).
    void Ready()
    {
        controller->SetState(psIdle);
        Poll({kVersion, kQuantum10, kIdle});
        // Drops whatever the poll did not use, so that the test's own replies come first.
        port.replies.clear();
    }

    FakeLineTiming timing;
    NirtScriptPort port;
    // Declared after port because it is built with the port's address; it is also destroyed before
    // the port.
    TNirtPumpDriver driver;
    TNirtPumpController* controller;
};

// A short dose answer with six BCD digits, lowest pair first: Dose(7, 999, 0) carries 07 99 09 00
// 00. The number is raw; the keys psd and dm change what one unit of it is worth.
std::string Dose(int transaction, int tensOfMl, int status)
{
    return AnswerBytes(1, kAnsDose, {transaction, (tensOfMl % 10) | ((tensOfMl / 10 % 10) << 4),
                                     (tensOfMl / 100 % 10) | ((tensOfMl / 1000 % 10) << 4),
                                     (tensOfMl / 10000 % 10) | ((tensOfMl / 100000 % 10) << 4), status});
}

TEST(NirtControllerTest, AddressTakenModulo100)
{
    Line line;
    EXPECT_EQ(line.controller->Address(), 1);
    EXPECT_EQ(line.controller->AddressByte, 1);
}

// The shortfall is the ordered 10,000 ml less the reported volume. With mu 20 a shortfall of 10
// completes and 30 does not; with the default of 10, a shortfall of 20 already counts as stopped.
TEST(NirtControllerTest, FixedDoseEndWithinTheSmallestShortfall)
{
    struct Case {
        const char* name;
        std::string params;
        int endTens;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"mu 20: 9,990 of 10,000 ml completes", "nm;mu:20", 999, psOutputComplete},
        {"mu 20: 9,970 of 10,000 ml stops short", "nm;mu:20", 997, psStopped},
        {"default mu 10: 9,980 ml stops short", "nm", 998, psStopped},
        {"exact dose completes", "nm", 1000, psOutputComplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.Ready();
        // Set after Ready, which leaves the controller idle.
        line.controller->SetState(psOutput);
        line.controller->Limited = true;
        line.controller->Dose = 10000;
        // The second reply answers the confirm that the finished report brings about.
        const std::string written = line.Poll({Dose(7, c.endTens, 0x00), kIdle});
        EXPECT_EQ(line.controller->State, c.expected);
        EXPECT_EQ(line.controller->Dispensed, c.endTens * 10);
        // The status request, then the confirm of transaction 7.
        EXPECT_EQ(written, Bytes({0x11, 0x01, 0x01, 0x05, 0x85, 0x11, 0x01, 0x02, 0x0E, 0x07, 0xA2}));
    }
}

TEST(NirtControllerTest, SmallestShortfallBelongsToItsDriver)
{
    // Two lines with their own keys: the one created last must not change
    // the first one's completion rule.
    Line first("nm;mu:20");
    Line second("nm;mu:10");
    first.Ready();
    first.controller->SetState(psOutput);
    first.controller->Limited = true;
    first.controller->Dose = 10000;
    // 9,980 ml leaves a shortfall of exactly 20: complete under the first line's key, since the
    // limit itself is included, but stopped under the second's. The result therefore shows whose
    // key was used.
    first.Poll({Dose(3, 998, 0x00), kIdle});
    EXPECT_EQ(first.controller->State, psOutputComplete);
    EXPECT_EQ(first.driver.MinShortfall, 20);
    EXPECT_EQ(second.driver.MinShortfall, 10);
}

// Each case is the first poll of a fresh controller, so Ready is not called. A case that fails
// early queues fewer replies, because the poll goes no further.
TEST(NirtControllerTest, VersionAndQuantum)
{
    struct Case {
        const char* name;
        std::string params;
        std::vector<std::string> replies;
        // Stays false after a failed reading, and in the large-dose mode even after a good one.
        bool initialised;
        // The code's quantum times dm, so code 1 with dm 2 gives 40. A failed reading leaves the
        // 10 it started with.
        int quantum;
        int failures;
        std::uint32_t mlCounters;  // capability 0x200
    };
    const Case cases[] = {
        {"version 0x20 and quantum code 0", "nm", {kVersion, kQuantum10, kIdle}, true, 10, 0, 0},
        {"no version (F3) counts as 0, quantum read next", "nm",
         {AnswerBytes(1, kAnsError, {0xF3, 0}), AnswerBytes(1, kAnsParam, {3, 2}), kIdle}, true, 50, 0, 0},
        {"version 0xC0 switches to ml totalisers", "nm", {AnswerBytes(1, kAnsParam, {0, 0xC0}), kQuantum10, kIdle}, true,
         10, 0, kCapMoneyDose},
        {"dm 2 doubles the quantum", "nm;dm:2", {kVersion, AnswerBytes(1, kAnsParam, {3, 1}), kIdle}, true, 40, 0, 0},
        {"large-dose mode reads the version at every poll", "nm;psd", {kVersion, kIdle}, false, 10000, 0, 0},
        {"refused version is a failed poll", "nm", {AnswerBytes(1, kAnsError, {0x10, 0})}, false, 10, 1, 0},
        {"version answered with a status is a failed poll", "nm", {kIdle}, false, 10, 1, 0},
        {"refused quantum is a failed poll", "nm", {kVersion, AnswerBytes(1, kAnsError, {0x11, 0})}, false, 10, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.controller->SetState(psIdle);
        // A refused or unexpected answer has to end as a counted failure, not as an exception
        // leaving the poll.
        EXPECT_NO_THROW(line.Poll(c.replies));
        EXPECT_EQ(line.controller->Initialised, c.initialised);
        EXPECT_EQ(line.controller->DoseQuantum, c.quantum);
        EXPECT_EQ(line.controller->ErrorCount, c.failures);
        EXPECT_EQ(line.controller->Capabilities & kCapMoneyDose, c.mlCounters);
    }
}

TEST(NirtControllerTest, LargeDoseModeCorrection)
{
    // cc 5, dose 1,000,000 ml: (1,000,000 - 5,000) / 10,000 x 10,000 =
    // 990,000 ml, sent as 99 tens of litres once the nozzle is up.
    Line line("nm;psd;cc:5");
    // Ready is left out: in this mode the version is asked at each poll and the quantum is not, so
    // Ready's three replies would not match the requests.
    line.controller->SetState(psStarting);
    line.controller->Limited = true;
    line.controller->Dose = 1000000;
    // Nozzle down: nothing sent beyond the version and the status.
    std::string written = line.Poll({kVersion, kIdle});
    // The version request has 6 bytes, as it names its parameter, and the status request 5. The
    // next check skips these 11 to reach the start frame.
    EXPECT_EQ(written.size(), 6u + 5u);
    written = line.Poll({kVersion, AnswerBytes(1, kAnsStatus, {0x10}), kIdle});
    EXPECT_EQ(written.substr(11), Bytes({0x11, 0x01, 0x06, 0x01, 0x99, 0x00, 0x00, 0x00, 0x50, 0x01}));
    // A report of 99 tens of litres reads as the dose: 990,000 + 4,950 rounds
    // to 990,000, one quantum below 1,000,000.
    line.controller->SetState(psOutput);
    line.Poll({kVersion, Dose(1, 99, 0x13)});
    // The full order is reported, not the 990,000 ml that the device's figure amounts to.
    EXPECT_EQ(line.controller->Dispensed, 1000000);
}

TEST(NirtControllerTest, VolumeBeyondTheControllersFieldsIsBadData)
{
    // A dose answer reporting more than the controller's millilitre fields
    // hold with an order added is bad data in the dose, as a bad digit is:
    // the delivery stopped with NR-ID, the volume never taken.
    const std::string stop = Bytes({0x11, 0x01, 0x01, 0x03, 0x21});
    struct Case {
        const char* name;
        const char* params;
        // The raw number in the answer. In the large-dose mode 999,999 x 10,000 is 9,999,990,000
        // ml, and dm 1000 reaches the same figure; both are past the 2,147,483,647 a 32-bit field
        // holds. With dm 100 it is 999,999,000 and fits.
        int tensOfMl;
        bool taken;
        std::int32_t dispensed;
    };
    const Case cases[] = {
        {"large-dose mode: 999,999 tens of litres", "nm;psd", 999999, false, 77},
        {"dm 1000: 9,999,990 ml in units of 10 l", "nm;dm:1000", 999999, false, 77},
        {"large-dose mode: 99 tens of litres", "nm;psd", 99, true, 990000},
        {"dm 100: 999,999,000 ml", "nm;dm:100", 999999, true, 999999000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        const bool largeDose = std::string(c.params).find("psd") != std::string::npos;
        // The large-dose mode gets its version reply in the poll below instead.
        if (!largeDose) line.Ready();
        line.controller->SetState(psOutput);
        line.controller->Limited = false;
        // A value no answer here produces, so finding it again proves the volume was not taken.
        line.controller->Dispensed = 77;
        std::vector<std::string> replies;
        if (largeDose) replies.push_back(kVersion);
        replies.push_back(Dose(1, c.tensOfMl, 0x13));
        // Answers the stop in the refused cases; in the others it stays unused.
        replies.push_back(kIdle);
        const std::string written = line.Poll(replies);
        EXPECT_EQ(line.controller->Dispensed, c.dispensed);
        if (c.taken) {
            EXPECT_EQ(line.controller->State, psOutput);
            continue;
        }
        EXPECT_EQ(line.controller->State, psStoppedDueError);
        EXPECT_EQ(line.controller->GetErrorText(), "NR-ID");
        // Must hold before the tail is cut out, as the subtraction below would wrap around on a
        // shorter string.
        ASSERT_GE(written.size(), stop.size());
        EXPECT_EQ(written.substr(written.size() - stop.size()), stop);
    }
}

// The first report, 2,500 ml against an order of 2,000, opens the overflow. The second has the
// same transaction number 9, which marks it as a repeat although its volume has grown.
TEST(NirtControllerTest, RepeatedOverflowAfterLinkLossConfirmedOnce)
{
    Line line;
    line.Ready();
    line.controller->SetState(psOutput);
    line.controller->Limited = true;
    line.controller->Dose = 2000;
    line.Poll({Dose(9, 250, 0x08)});
    EXPECT_EQ(line.controller->State, psPendingOverflow);
    EXPECT_EQ(line.controller->OverflowVolume, 2500);
    EXPECT_EQ(line.controller->LastOverflowTransaction, 9);
    // Kept for comparison: the repeat must not use up another number.
    const int transaction = line.controller->TransactionNo;
    // After a link loss the controller resets; the device repeats the same
    // report: confirmed, no second overflow transaction.
    line.controller->SetState(psResetting);
    const std::string written = line.Poll({Dose(9, 260, 0x08), kIdle});
    // What follows the 5 bytes of the status request is the confirm of transaction 9.
    EXPECT_EQ(written.substr(5), Bytes({0x11, 0x01, 0x02, 0x0E, 0x09, 0xB8}));
    EXPECT_EQ(line.controller->State, psResetting);
    EXPECT_EQ(line.controller->TransactionNo, transaction);
    // The repeat still brings the stored overflow volume up to date.
    EXPECT_EQ(line.controller->OverflowVolume, 2600);
}

// One poll for each pairing of controller state and device report. In the status byte the low
// three bits are the state code, 0x08 marks delivery beyond the order, 0x10 a lifted nozzle and
// 0x20 a fault end, so 0x13 is delivering with the nozzle up.
TEST(NirtControllerTest, ResultActions)
{
    const std::string stop = Bytes({0x11, 0x01, 0x01, 0x03, 0x21});
    const std::string confirm1 = Bytes({0x11, 0x01, 0x02, 0x0E, 0x01, 0x06});
    struct Case {
        const char* name;
        const char* params;
        // The controller's state before the report. The same report can ask for different actions:
        // a paused one is resumed, completed or just confirmed depending on this and on limited.
        std::uint8_t state;
        bool limited;
        std::string answer;
        std::uint8_t expected;
        // Separates device codes that share one controller state, such as 3 and 7 in output or 1
        // and 4 when paused.
        int subState;
        std::int32_t dispensed;  // -1: unchanged from 77
        std::string written;     // after the status request
    };
    const Case cases[] = {
        {"idle report ends a reset", "nm", psResetting, true, kIdle, psIdle, 0, -1, ""},
        {"idle report while stopping: stopped", "nm", psStopping, true, kIdle, psStopped, 0, -1, ""},
        {"idle report in output without a dose: complete", "nm", psOutput, false, kIdle, psOutputComplete, 0, -1, ""},
        {"delivering moves starting to output", "nm", psStarting, true, Dose(1, 12, 0x13), psOutput, 0, 120, ""},
        {"state code 7: output, sub-state 1", "nm", psStarting, true, Dose(1, 12, 0x17), psOutput, 1, 120, ""},
        {"state code 6: starting, sub-state 2", "nm", psStarting, true, Dose(1, 0, 0x16), psStarting, 2, 0, ""},
        {"a status answer carries no volume", "nm", psOutput, true, AnswerBytes(1, kAnsStatus, {0x13}), psOutput, 0, -1,
         ""},
        {"delivering while stopping sends the stop", "nm", psStopping, true, Dose(1, 12, 0x13), psStopping, 0, 120, stop},
        {"paused report", "nm", psOutput, true, Dose(1, 12, 0x01), psPaused, 0, 120, ""},
        {"paused with code 4: sub-state 1", "nm", psOutput, true, Dose(1, 12, 0x04), psPaused, 1, 120, ""},
        {"paused report while resuming sends the resume", "nm", psResuming, true, Dose(1, 12, 0x05), psResuming, 0, 120,
         Bytes({0x11, 0x01, 0x02, 0x04, 0x01, 0xF6})},
        {"paused without a dose completes and confirms", "nm", psOutput, false, Dose(1, 12, 0x01), psOutputComplete, 0,
         120, confirm1},
        {"paused report after a reset is confirmed", "nm", psResetting, true, Dose(1, 12, 0x01), psResetting, 0, -1,
         confirm1},
        {"finished report after a reset is confirmed", "nm", psResetting, true, Dose(1, 12, 0x00), psResetting, 0, 120,
         confirm1},
        {"lifted waiting while resetting is stopped", "nm", psResetting, true, AnswerBytes(1, kAnsStatus, {0x12}),
         psResetting, 0, -1, stop},
        {"lifted waiting: nothing without afo", "nm", psStarting, true, AnswerBytes(1, kAnsStatus, {0x12}), psStarting, 0,
         -1, ""},
        {"lifted waiting with afo: go-ahead", "nm;afo", psStarting, true, AnswerBytes(1, kAnsStatus, {0x12}), psStarting,
         0, -1, Bytes({0x11, 0x01, 0x01, 0x02, 0x88})},
        {"order keyed on the dispenser is refused", "nm", psIdle, true, AnswerBytes(1, kAnsOrderVolume, {0, 0, 0x02, 0, 0}),
         psIdle, 0, -1, Bytes({0x11, 0x01, 0x01, 0x27, 0x7D})},
        {"fault end stops due to error", "nm", psOutput, true, Dose(1, 12, 0x20), psStoppedDueError, 0, 120, confirm1},
        {"beyond the order while idle opens an overflow", "nm", psIdle, false, Dose(1, 12, 0x08), psOverflow, 0, -1, ""},
        {"error answer while delivering", "nm", psOutput, true, AnswerBytes(1, kAnsError, {0x44, 0x03}),
         psStoppedDueError, 0, -1, ""},
        {"error answer while idle", "nm", psIdle, true, AnswerBytes(1, kAnsError, {0x44, 0x00}), psError, 0, -1, ""},
        {"bad BCD volume while delivering stops", "nm", psOutput, true, AnswerBytes(1, kAnsDose, {1, 0x0A, 0, 0, 0x03}),
         psStoppedDueError, 0, -1, stop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        // Must come before the fields are set, because its poll runs through the state handling
        // itself.
        line.Ready();
        line.controller->SetState(c.state);
        line.controller->Limited = c.limited;
        // Well above the 120 ml of the reports, so a limited delivery cannot pass as complete.
        line.controller->Dose = 5000;
        line.controller->Dispensed = 77;
        // The idle answer is for the command the report may call for. Where none is sent it stays
        // in the queue.
        const std::string written = line.Poll({c.answer, kIdle});
        EXPECT_EQ(line.controller->State, c.expected);
        EXPECT_EQ(line.controller->SubState, c.subState);
        EXPECT_EQ(line.controller->Dispensed, c.dispensed < 0 ? 77 : c.dispensed);
        // Cuts off the status request; an empty expectation thus also proves that no command was
        // sent.
        EXPECT_EQ(written.substr(5), c.written);
        // Even an error answer or a bad digit came in a well-formed frame, so it does not count
        // towards losing the link.
        EXPECT_EQ(line.controller->ErrorCount, 0);
    }
}

TEST(NirtControllerTest, FailuresReopenAtTheFifthAndLoseTheLinkFromTheTenth)
{
    struct Case {
        const char* name;
        // An empty string leaves the request unanswered, as a time-out does.
        std::string reply;  // every poll's answer
    };
    std::string badCrc = kIdle;
    // One flipped bit in the last byte, the CRC, spoils an otherwise good idle answer.
    badCrc.back() = static_cast<char>(badCrc.back() ^ 0x01);
    const Case cases[] = {
        {"silence", ""},
        {"bad CRC", badCrc},
        {"another address", AnswerBytes(2, kAnsStatus, {0x00})},
        {"answer outside the command set", AnswerBytes(1, 0x53, {0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.Ready();
        line.controller->SetState(psOutput);
        // Goes one past the tenth, to show that the port is not reopened again and the link stays
        // lost.
        for (int poll = 1; poll <= 11; ++poll) {
            SCOPED_TRACE(poll);
            // Once failed, every poll asks for the version first.
            EXPECT_NO_THROW(line.Poll({c.reply}));
            EXPECT_EQ(line.controller->ErrorCount, poll);
            // The port is opened again once, at the fifth failure; the count stays at 1 from then
            // on.
            EXPECT_EQ(line.port.reopens, poll >= 5 ? 1 : 0);
            EXPECT_EQ(line.controller->State, poll >= 10 ? psLinkLoss : psOutput);
        }
        // The next good answer restores the filling.
        line.Poll({kVersion, kQuantum10, Dose(1, 30, 0x13)});
        // The one good poll had to bring version and quantum again before the dose. It clears the
        // whole count, and 30 tens of ml give the 300 below.
        EXPECT_EQ(line.controller->ErrorCount, 0);
        EXPECT_EQ(line.controller->State, psOutput);
        EXPECT_EQ(line.controller->Dispensed, 300);
    }
}

// Without a limit the start still has to name a dose, so the largest one is sent: md in litres, or
// 999 when the key is absent. 99,900 tens of ml travel as 00 99 09, and 3,000 ml as 00 03 00.
TEST(NirtControllerTest, FillUpStartsAtTheLargestDose)
{
    struct Case {
        const char* name;
        std::string params;
        // With Limited off this is no order but an upper limit; 0 means there is none.
        std::int32_t dose;
        std::string frame;
    };
    const Case cases[] = {
        {"no dose: 999,000 ml as 99,900 tens", "nm", 0,
         Bytes({0x11, 0x01, 0x06, 0x01, 0x00, 0x99, 0x09, 0x00, 0x50, 0x5D})},
        {"md 500: 500,000 ml", "nm;md:500", 0, Bytes({0x11, 0x01, 0x06, 0x01, 0x00, 0x00, 0x05, 0x00, 0x50, 0x7B})},
        {"a limit below the largest dose", "nm", 3000, Bytes({0x11, 0x01, 0x06, 0x01, 0x00, 0x03, 0x00, 0x00, 0x50, 0x87})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.Ready();
        line.controller->SetState(psStarting);
        line.controller->Limited = false;
        line.controller->Dose = c.dose;
        // The first reply has the nozzle down and the start goes out all the same, unlike in the
        // large-dose mode. The second answers the start.
        const std::string written = line.Poll({kIdle, kIdle});
        EXPECT_EQ(written.substr(5), c.frame);
    }
}

// The frame has two BCD bytes for the price, at most 9999 minor units. 99.99 fills them, while
// 100.00 would need a fifth digit.
TEST(NirtControllerTest, PriceTheStartFrameCannotCarryStopsTheStart)
{
    struct Case {
        const char* name;
        double price;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"99.99 fits the two BCD bytes", 99.99, psStarting},
        // Sent with the frame's previous price the device would deliver at
        // 50.00.
        {"100.00 does not", 100.00, psStoppedDueError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.Ready();
        // Only posted here; the Poll() that follows takes it over, and this has to happen before
        // the start is built.
        line.controller->PostSetPrice(Currency::FromDouble(c.price));
        line.port.replies.push_back(kIdle);
        line.controller->Poll();
        line.controller->SetState(psStarting);
        line.controller->Limited = true;
        line.controller->Dose = 2000;
        const std::string written = line.Poll({kIdle, kIdle});
        // The start is refused in the controller, before anything reaches the device.
        EXPECT_EQ(line.controller->State, c.expected);
        // The status request, then the start only when the price fits.
        EXPECT_EQ(written.size(), c.expected == psStarting ? 5u + 10u : 5u);
    }
}

// The same posted value is scaled to what the device counts: 1,234,567,890 ml is 123,456,789 tens
// of ml, and 123,456,789 ml is 123,456 litres or 12,345 tens of litres. The digits go lowest pair
// first.
TEST(NirtControllerTest, SetTotaliser)
{
    struct Case {
        const char* name;
        const char* params;
        std::int64_t value;
        int failures;  // sends without an answer before the one answered
        std::string frame;
    };
    const Case cases[] = {
        {"ml totalisers count tens of ml", "nm;g4", 1234567890, 0,
         Bytes({0x11, 0x01, 0x06, 0x06, 0x89, 0x67, 0x45, 0x23, 0x01, 0xEA})},
        {"litres", "nm", 123456789, 0, Bytes({0x11, 0x01, 0x04, 0x06, 0x56, 0x34, 0x12, 0x98})},
        {"large-dose mode counts tens of litres", "nm;psd", 123456789, 0,
         Bytes({0x11, 0x01, 0x04, 0x06, 0x45, 0x23, 0x01, 0xD7})},
        {"two failed sends, the third answered", "nm", 123456789, 2,
         Bytes({0x11, 0x01, 0x04, 0x06, 0x56, 0x34, 0x12, 0x98})},
        {"three failed sends give up", "nm", 123456789, 3, Bytes({0x11, 0x01, 0x04, 0x06, 0x56, 0x34, 0x12, 0x98})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.controller->SetState(psIdle);
        // Set by hand in place of Ready's version and quantum exchange.
        line.controller->Initialised = true;
        line.controller->PostSetCounter(Millilitres(c.value));
        line.port.writes.clear();
        // An empty reply leaves the send unanswered (a time-out).
        for (int i = 0; i < c.failures; ++i) line.port.replies.push_back("");
        // Answers the send that succeeds. After three failures there is no further send to answer,
        // so only the status reply is queued.
        if (c.failures < 3) line.port.replies.push_back(kIdle);
        line.port.replies.push_back(kIdle);
        line.controller->Poll();
        // No more than three sends: 0 failures give 1, 2 give 3, and 3 still give 3.
        const int sends = std::min(c.failures + 1, 3);
        std::string expected;
        for (int i = 0; i < sends; ++i) expected += c.frame;
        // Only the beginning is compared, as the poll goes on to its own requests afterwards.
        EXPECT_EQ(line.port.Written().substr(0, expected.size()), expected);
        // The pauses lie between sends, so three failures give two of them, with none after the
        // last.
        EXPECT_EQ(line.timing.sleeps, std::vector<std::int32_t>(static_cast<size_t>(std::min(c.failures, 2)), 100));
    }
}

// The digits 123456 are worth 1,000 ml each in litres, 2,000 with dm 2 and 10,000 in the
// large-dose mode. The five-byte form counts 123,456,789 tens of ml. The last byte of each answer
// is the status, not a digit.
TEST(NirtControllerTest, ReadTotaliser)
{
    struct Case {
        const char* name;
        const char* params;
        std::string answer;
        std::uint8_t counterState;
        std::int64_t totaliser;
    };
    const Case cases[] = {
        {"litres", "nm", AnswerBytes(1, kAnsCounter, {0x56, 0x34, 0x12, 0}), pcsReady, 123456000},
        {"litres times dm", "nm;dm:2", AnswerBytes(1, kAnsCounter, {0x56, 0x34, 0x12, 0}), pcsReady, 246912000},
        {"tens of litres in the large-dose mode", "nm;psd", AnswerBytes(1, kAnsCounter, {0x56, 0x34, 0x12, 0}), pcsReady,
         1234560000},
        {"tens of ml", "nm;g4", AnswerBytes(1, kAnsCounter, {0x89, 0x67, 0x45, 0x23, 0x01, 0}), pcsReady, 1234567890},
        {"another answer", "nm", kIdle, pcsUnavailable, 0},
        {"bad BCD digit", "nm", AnswerBytes(1, kAnsCounter, {0x5A, 0x34, 0x12, 0}), pcsUnavailable, 0},
        {"no totaliser (nc)", "nm;nc", AnswerBytes(1, kAnsCounter, {0x56, 0x34, 0x12, 0}), pcsUnavailable, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.controller->SetState(psIdle);
        // The state of a reading under way, so both outcomes, ready and unavailable, show as a
        // change.
        line.controller->CounterState = pcsAcquiring;
        line.port.replies.push_back(c.answer);
        line.controller->CounterRead();
        EXPECT_EQ(line.controller->CounterState, c.counterState);
        // An unavailable totaliser has no value to compare.
        if (c.counterState == pcsReady) {
            EXPECT_EQ(line.controller->Totaliser, c.totaliser);
        }
    }
}

// Serves one custom request the way the poller does: the caller waits on its
// own thread while one poll takes the request and then polls the device.
std::int32_t Serve(Line& line, std::int32_t kind, TCustomRequestData* record, std::vector<std::string> replies,
                   std::string* written = nullptr, const std::string& status = kIdle)
{
    // A value no case expects, so a request that was not served cannot pass for a result.
    std::int32_t result = 99;
    // CustomRequest blocks until a poll has served it, hence the thread of its own. The wait below
    // matters: a poll run before the request is posted would miss it and leave the caller waiting.
    std::thread caller([&] { result = line.controller->CustomRequest(kind, record); });
    while (!line.controller->HasRequest()) std::this_thread::yield();
    line.port.writes.clear();
    for (auto& r : replies) line.port.replies.push_back(r);
    // Goes in after the request's own replies, since the request is served before the status is
    // asked.
    line.port.replies.push_back(status);  // the poll's own status query
    line.controller->Poll();
    // Joined before result is read, because the other thread writes it.
    caller.join();
    if (written != nullptr) *written = line.port.Written();
    return result;
}

// Results seen here: 0 for success, the device's own code where a start or parameter read is
// refused, -2 for an unfitting answer, -3 for another parameter's answer, and -1 when the request
// cannot be carried out or the line fails.
TEST(NirtControllerTest, CustomRequestsAndTheirResults)
{
    // AnswerBytes seals requests as well as answers. Where a case expects this as the first frame,
    // the rejected request itself put nothing on the line.
    const std::string kStatusRequest = AnswerBytes(1, kCmdStatus, {});
    struct Case {
        const char* name;
        std::int32_t kind;
        // A factory, so that each case gets a fresh record: the requests write their results into
        // it, and a unique_ptr could not be copied out of the constant table.
        std::function<std::unique_ptr<TCustomRequestData>()> record;
        std::vector<std::string> replies;
        std::int32_t result;
        std::string firstFrame;  // what the request put on the line first
    };
    const auto start = [] {
        auto r = std::make_unique<TNirtStartWithParams>();
        r->VolumeMl = 12345;
        r->Number4 = 1234;
        r->Number6 = 567890;
        return r;
    };
    // 12,345 ml goes as 1234 tens, bytes 34 12 00, losing the last 5 ml. Number4 follows as 34 12
    // and Number6 as 90 78 56.
    const std::string startFrame = AnswerBytes(1, kCmdStartWithParams, {0x34, 0x12, 0x00, 0x34, 0x12, 0x90, 0x78, 0x56});
    const auto param = [](int number, std::string value) {
        auto r = std::make_unique<TNirtParam>();
        r->Number = number;
        r->Value = std::move(value);
        return r;
    };
    const auto temperature = [] { return std::make_unique<TNirtTemperature>(); };
    const Case cases[] = {
        {"start accepted", kCustomStartWithParams, start, {Dose(3, 0, 0x00)}, 0, startFrame},
        {"start refused with the device's code", kCustomStartWithParams, start, {AnswerBytes(1, kAnsError, {0x21, 0})},
         0x21, startFrame},
        {"start answered otherwise", kCustomStartWithParams, start, {kIdle}, -2, startFrame},
        {"read parameter 7", kCustomReadParam, [&] { return param(7, ""); }, {AnswerBytes(1, kAnsParam, {7, 1, 2})}, 0,
         AnswerBytes(1, kCmdGetParam, {7})},
        {"parameter answer for another number", kCustomReadParam, [&] { return param(7, ""); },
         {AnswerBytes(1, kAnsParam, {8, 1, 2})}, -3, AnswerBytes(1, kCmdGetParam, {7})},
        {"parameter number's low byte is sent", kCustomReadParam, [&] { return param(0x107, ""); },
         {AnswerBytes(1, kAnsError, {0x33, 0})}, 0x33, AnswerBytes(1, kCmdGetParam, {7})},
        {"write parameter", kCustomWriteParam, [&] { return param(9, std::string("\x01\x02", 2)); },
         {AnswerBytes(1, kAnsParam, {9})}, 0, AnswerBytes(1, kCmdSetParam, {9, 1, 2})},
        {"write parameter answered otherwise", kCustomWriteParam, [&] { return param(9, "\x01"); }, {kIdle}, -2,
         AnswerBytes(1, kCmdSetParam, {9, 1})},
        {"temperature", kCustomReadTemperature, temperature, {AnswerBytes(1, kAnsTemperature, {0x29, 0x00, 0})}, 0,
         AnswerBytes(1, kCmdTemperature, {})},
        {"temperature refused", kCustomReadTemperature, temperature, {AnswerBytes(1, kAnsError, {0x10, 0})}, -2,
         AnswerBytes(1, kCmdTemperature, {})},
        {"a record of another kind is not read", kCustomStartWithParams, temperature, {}, -1, kStatusRequest},
        {"no record where one is needed", kCustomReadParam, [] { return nullptr; }, {}, -1, kStatusRequest},
        {"unknown kind", 6, temperature, {}, -1, kStatusRequest},
        {"a line that fails", kCustomReadTemperature, temperature, {""}, -1, AnswerBytes(1, kCmdTemperature, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key ts declares the temperature sensor, which the temperature cases need.
        Line line("nm;ts");
        line.Ready();
        auto record = c.record();
        std::string written;
        EXPECT_EQ(Serve(line, c.kind, record.get(), c.replies, &written), c.result);
        EXPECT_EQ(written.substr(0, c.firstFrame.size()), c.firstFrame);
        if (c.kind == kCustomStartWithParams && c.result == 0) {
            // An accepted start moves the controller to starting at once, and the idle status read
            // in the same poll does not undo it.
            EXPECT_EQ(line.controller->State, psStarting);
            EXPECT_TRUE(line.controller->ParamJob);
            EXPECT_FALSE(line.controller->Limited);
        } else {
            EXPECT_FALSE(line.controller->ParamJob);
        }
        // dynamic_cast gives null for a null record as well, so the case without one needs no
        // check of its own.
        if (auto* p = dynamic_cast<TNirtParam*>(record.get()); p != nullptr && c.kind == kCustomReadParam && c.result == 0) {
            // The parameter number at the head of the answer is not part of the value.
            EXPECT_EQ(p->Value, std::string("\x01\x02", 2));
        }
        if (auto* t = dynamic_cast<TNirtTemperature*>(record.get()); t != nullptr && c.result == 0) {
            // 0x29 is 41 half degrees, and the half is cut off.
            EXPECT_EQ(t->Value, 20.0);
        }
    }
}

// The request first asks for the status to learn the open transaction, here 7, and then confirms
// it. The stamped form is used only when there is a record with a volume other than 0.
TEST(NirtControllerTest, ConfirmWithAndWithoutStamp)
{
    struct Case {
        const char* name;
        bool withRecord;
        std::int32_t volume;
        std::string status;
        std::string confirmAnswer;
        std::int32_t result;
        std::string confirm;
    };
    const std::string plain = AnswerBytes(1, kCmdConfirm, {7});
    // 20,000 ml as 2000 tens is 00 20 00, then transaction 07. The time 13:45:30 follows as
    // seconds, minutes and hours: 1E 2D 0D. The date 2024-03-15 is 0x306F, that is 24 x 512 + 3 x
    // 32 + 15, low byte first.
    const std::string stamped = AnswerBytes(1, kCmdConfirmStamp, {0x00, 0x20, 0x00, 0x07, 0x1E, 0x2D, 0x0D, 0x6F, 0x30, 0x00});
    const Case cases[] = {
        {"no record: the plain confirm", false, 0, Dose(7, 2000, 0), kIdle, 0, plain},
        {"volume 0: the plain confirm", true, 0, Dose(7, 2000, 0), kIdle, 0, plain},
        {"volume and stamp", true, 20000, Dose(7, 2000, 0), kIdle, 0, stamped},
        {"refused", true, 20000, Dose(7, 2000, 0), AnswerBytes(1, kAnsError, {0x44, 0}), 0x44, stamped},
        {"no transaction to confirm", true, 20000, kIdle, "", -2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.Ready();
        TNirtConfirmWithStamp record;
        record.VolumeMl = c.volume;
        record.DateTime = rtl::EncodeDateTime(2024, 3, 15, 13, 45, 30, 0);
        std::vector<std::string> replies{c.status};
        // An empty entry means no confirm is expected, so no reply is queued that the poll's own
        // status request would take.
        if (!c.confirmAnswer.empty()) replies.push_back(c.confirmAnswer);
        std::string written;
        EXPECT_EQ(Serve(line, kCustomConfirmWithStamp, c.withRecord ? &record : nullptr, replies, &written), c.result);
        const std::string status = AnswerBytes(1, kCmdStatus, {});
        // Without a transaction c.confirm is empty, and just the leading status request is
        // compared.
        EXPECT_EQ(written.substr(0, status.size() + c.confirm.size()), status + c.confirm);
    }
}

TEST(NirtControllerTest, SetTotaliserAndCheckIt)
{
    // 123,456,780 ml is 12345678 tens, five BCD bytes 78 56 34 12 00; Word follows in binary, low
    // byte first.
    const std::string request = AnswerBytes(1, kCmdSetAndReportCounter, {0x78, 0x56, 0x34, 0x12, 0x00, 0x04, 0x03, 0x02, 0x01});
    struct Case {
        const char* name;
        std::string answer;
        std::int32_t result;
        std::string error;
        std::string older;  // the older command that follows
    };
    // The messages show the last six digits of each value, so 12345679 against 12345678 appears as
    // 345679 and 345678. Codes in them are hexadecimal: NR-21 is the device's 0x21, and 50 is the
    // status answer.
    const Case cases[] = {
        {"reported back", AnswerBytes(1, kAnsCounter, {0x78, 0x56, 0x34, 0x12, 0x00, 0}), 0, "", ""},
        {"reported otherwise", AnswerBytes(1, kAnsCounter, {0x79, 0x56, 0x34, 0x12, 0x00, 0}), 1,
         "Считанное значение (345679) не совпадает с записанным (345678)", ""},
        {"an older device: the plain command", AnswerBytes(1, kAnsError, {0xFE, 0}), 0, "",
         AnswerBytes(1, kCmdSetCounter, {0x56, 0x34, 0x12})},
        {"refused", AnswerBytes(1, kAnsError, {0x21, 0}), 1, "Ошибка NR-21", ""},
        {"answered otherwise", kIdle, 1, "Неправильный код отклика (50)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.Ready();
        TNirtSetTotaliser record;
        record.TotaliserMl = 123456780;
        record.Word = 0x01020304;
        std::vector<std::string> replies{c.answer};
        // The older command, sent after code 0xFE, needs an answer of its own. It counts litres,
        // here 123456, because Ready reported version 0x20.
        if (!c.older.empty()) replies.push_back(kIdle);
        std::string written;
        EXPECT_EQ(Serve(line, kCustomSetTotaliser, &record, replies, &written), c.result);
        EXPECT_EQ(record.Error, c.error);
        EXPECT_EQ(written.substr(0, request.size() + c.older.size()), request + c.older);
    }
}

TEST(NirtControllerTest, JobWithParametersReadsTemperatureAndFlow)
{
    Line line("nm;ts");
    line.Ready();
    TNirtStartWithParams start;
    start.VolumeMl = 10000;
    // The device takes the job and waits for the nozzle (state 6).
    ASSERT_EQ(Serve(line, kCustomStartWithParams, &start, {Dose(3, 0, 0x00)}, nullptr,
                    AnswerBytes(1, kAnsStatus, {0x06})),
              0);
    EXPECT_EQ(line.controller->State, psStarting);
    std::string data;
    // Nothing has been read yet: the device is still waiting in state 6, and the readings begin
    // with the delivery.
    EXPECT_EQ(line.controller->QueryData(1, data), -1);

    // Delivering: the poll reads the temperature (41 half degrees) and the
    // flow (parameter 101, 0x00000BB8) after the status.
    const std::string written = line.Poll({Dose(3, 250, 0x03), AnswerBytes(1, kAnsTemperature, {0x29, 0x00, 0}),
                                           AnswerBytes(1, kAnsParam, {0x65, 0xB8, 0x0B, 0x00, 0x00, 0})});
    // The order matters for the queued replies: status, temperature, flow. 0x65 is parameter 101.
    EXPECT_EQ(written, AnswerBytes(1, kCmdStatus, {}) + AnswerBytes(1, kCmdTemperature, {}) +
                           AnswerBytes(1, kCmdGetParam, {0x65}));
    EXPECT_EQ(line.controller->Dispensed, 2500);
    // Asserted, since decoding makes no sense without the data.
    ASSERT_EQ(line.controller->QueryData(1, data), 0);
    TNirtTemperatureAndFlow reading;
    ASSERT_TRUE(TNirtTemperatureAndFlow::Decode(data, reading));
    EXPECT_EQ(reading.TemperatureResult, 0);
    EXPECT_EQ(reading.Temperature, 20.0);
    EXPECT_EQ(reading.FlowResult, 0);
    // B8 0B 00 00, low byte first, is 0x0BB8.
    EXPECT_EQ(reading.Flow, 3000u);
    EXPECT_EQ(data.size(), 28u);
    EXPECT_EQ(data.substr(0, 8), std::string(8, '\0'));

    // Refusals are kept as the device's codes.
    line.Poll({Dose(3, 300, 0x03), AnswerBytes(1, kAnsError, {0x10, 0}), AnswerBytes(1, kAnsError, {0x11, 0})});
    ASSERT_EQ(line.controller->QueryData(1, data), 0);
    ASSERT_TRUE(TNirtTemperatureAndFlow::Decode(data, reading));
    // A refused reading still yields a record; its result field then holds the code, and the two
    // readings fail independently.
    EXPECT_EQ(reading.TemperatureResult, 0x10);
    EXPECT_EQ(reading.FlowResult, 0x11);

    // Finished: read once more, and the transaction is left to the caller's
    // confirm; the next idle status ends the job and forgets the reading.
    const std::string finished = line.Poll({Dose(3, 1000, 0x00), AnswerBytes(1, kAnsTemperature, {0x2A, 0x00, 0}),
                                            AnswerBytes(1, kAnsParam, {0x65, 0, 0, 0, 0, 0})});
    // An ordinary delivery would be confirmed in this poll, which would close the transaction
    // before the caller could confirm it with its own data.
    EXPECT_EQ(finished.find(AnswerBytes(1, kCmdConfirm, {3})), std::string::npos);
    EXPECT_EQ(line.controller->State, psOutputComplete);
    line.Poll({kIdle});
    EXPECT_EQ(line.controller->State, psIdle);
    EXPECT_FALSE(line.controller->ParamJob);
    EXPECT_EQ(line.controller->QueryData(1, data), -1);
    EXPECT_EQ(line.controller->QueryData(2, data), -1);
}

TEST(NirtControllerTest, TemperatureOnlyWithASensor)
{
    {
        // Without ts nothing is asked of the line.
        Line line;
        line.Ready();
        // Ready's own requests are still recorded and would spoil the check for an empty line.
        line.port.writes.clear();
        double value = 0;
        // Called without a second thread: it has to return at once, as no poll is running that
        // could serve a request.
        EXPECT_FALSE(line.controller->GetTemperature(value));
        EXPECT_TRUE(line.port.writes.empty());
    }
    Line line("nm;ts");
    line.Ready();
    // The same pattern as Serve: wait until the request is posted, queue its answer and then the
    // status, poll once, and join before reading the outcome.
    const auto ask = [&](std::string answer, double& value) {
        bool ok = false;
        std::thread caller([&] { ok = line.controller->GetTemperature(value); });
        while (!line.controller->HasRequest()) std::this_thread::yield();
        line.port.replies.push_back(answer);
        line.port.replies.push_back(kIdle);
        line.controller->Poll();
        caller.join();
        return ok;
    };
    double value = 0;
    EXPECT_TRUE(ask(AnswerBytes(1, kAnsTemperature, {0xD7, 0xFF, 0}), value));
    // 0xFFD7 is -41 as a signed 16-bit number; half of it, cut towards zero, is -20.
    EXPECT_EQ(value, -20.0);
    // The device says it has no sensor: not asked again.
    EXPECT_FALSE(ask(AnswerBytes(1, kAnsError, {0xFE, 0}), value));
    // The refusal with 0xFE is remembered, so the call below returns without a poll to serve it.
    EXPECT_TRUE(line.controller->NoTemperature);
    line.port.writes.clear();
    EXPECT_FALSE(line.controller->GetTemperature(value));
    EXPECT_TRUE(line.port.writes.empty());
}

// Pins the byte layout handed to callers: 20.0 as an eight-byte double ends in 34 40 at bytes 18
// and 19, the flow's result code starts at byte 20 and the flow at byte 24, low byte first.
TEST(NirtControllerTest, TemperatureAndFlowRecordBytes)
{
    TNirtTemperatureAndFlow r;
    r.TemperatureResult = 0;
    r.Temperature = 20;
    r.FlowResult = 0x21;
    r.Flow = 0x01020304;
    const std::string bytes = r.Encode();
    EXPECT_EQ(bytes, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x40, 0x21, 0, 0, 0, 4, 3, 2, 1}));
    TNirtTemperatureAndFlow back;
    ASSERT_TRUE(TNirtTemperatureAndFlow::Decode(bytes, back));
    EXPECT_EQ(back.Temperature, 20.0);
    EXPECT_EQ(back.Flow, 0x01020304u);
    // One byte short of the 28, so it is rejected rather than read in part.
    EXPECT_FALSE(TNirtTemperatureAndFlow::Decode(bytes.substr(1), back));
}

TEST(NirtControllerTest, KeysThatDoNotConvertFailTheDriverOrController)
{
    // Besides text where a number belongs, this has a fraction for a whole-number key and a zero
    // for pd, which is a number but is not accepted.
    const char* const bad[] = {"nm;md:x", "nm;mu:1.5", "nm;mo:abc", "nm;cc:q", "nm;dm:two", "nm;pd:0", "nm;pm:x"};
    for (const char* params : bad) {
        SCOPED_TRACE(params);
        // Building the Line runs both the driver's constructor and CreateController, so the error
        // may come from either.
        EXPECT_ANY_THROW(Line line(params));
    }
}

}  // namespace
}  // namespace pumps::nirt
