// The older Tokheim controller on a scripted port: the initialisation and
// its pauses, failure counting that only a good initialisation clears, the
// states of the status byte, the shared address record and its nozzle
// prices, the totaliser and the refusal of a bad counter multiplier.
#include "devices/pumps/drivers/tokheim/tokheim_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/drivers/tokheim/tokheim_frame.h"
#include "devices/pumps/testing/line_seams.h"

namespace pumps::tokheim {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

class TokheimPort : public pumps::testing::ScriptPort {
public:
    // Does nothing, so a purge by the controller cannot touch replies queued before the poll.
    void PurgeComm() override {}
};

// An answer as the dispenser sends it: every byte with its complement.
std::string P(std::initializer_list<int> bytes)
{
    return Paired(Bytes(bytes));
}

// The volume answer (F A1) of ml in 10 ml units, status byte last.
std::string VolumeAnswer(std::int64_t ml, int status)
{
    // Nine plain bytes, 18 once paired. 990 ml is passed as 99, so volumes in these tests are
    // multiples of 10 ml.
    return Paired(Bcd(5000, 2) + Bcd(0, 3) + Bcd(ml / 10, 3) + static_cast<char>(status));
}

// A driver on a scripted port with one controller per given nozzle, all at address 2 and therefore
// sharing one Record. The list must not be empty, since c is its first entry.
struct Line {
    explicit Line(const std::string& params = "", std::vector<int> nozzles = {1}) : driver(&port, params)
    {
        for (int n : nozzles) {
            PumpControllerDesc desc;
            desc.number = n;
            // On the line the address is sent less one, hence the heads F1 and C1 in the expected
            // requests.
            desc.address = 2;
            desc.nozzle = n;
            desc.price = Currency::FromDouble(n == 1 ? 48.50 : 50.00);
            controllers.push_back(static_cast<TTokheimPumpController*>(driver.CreateController(desc)));
        }
        c = controllers.front();
    }
    // One poll with the replies in order; what the controller wrote.
    std::string Poll(std::vector<std::string> replies, TTokheimPumpController* who = nullptr)
    {
        // Only this poll's requests may appear in the returned string.
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        (who != nullptr ? who : c)->PollDevice();
        // Replies the controller did not take are dropped, so they cannot answer a request of the
        // next poll.
        port.replies.clear();
        return port.Written();
    }
    // Skips the initialisation, so that the next poll begins with the status request. Initialized
    // lies in the Record, so this holds for every controller of the address.
    void Ready(std::uint8_t state)
    {
        c->Record->Initialized = true;
        c->SetState(state);
    }

    // Declared ahead of the port and the driver, so it is constructed before them and destroyed
    // after them.
    FakeLineTiming timing;
    TokheimPort port;
    TTokheimPumpDriver driver;
    std::vector<TTokheimPumpController*> controllers;
    TTokheimPumpController* c = nullptr;
};

// Each request is a head and a command, each followed by its complement: F1 0E, A0 5F. Head F1
// carries initialisation, status, volume and stop; C1 carries the nozzle query and the release.
const std::string kInit = Bytes({0xF1, 0x0E, 0xA0, 0x5F});
const std::string kStatus = Bytes({0xF1, 0x0E, 0xA2, 0x5D});
const std::string kNozzle = Bytes({0xC1, 0x3E, 0xA1, 0x5E});
const std::string kRelease = Bytes({0xC1, 0x3E, 0xA2, 0x5D});
const std::string kVolume = Bytes({0xF1, 0x0E, 0xA1, 0x5E});
const std::string kStop = Bytes({0xF1, 0x0E, 0xA3, 0x5C});

TEST(TokheimControllerTest, InitialisationTriesFiveTimesWithPauses)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        int writes;
        // Pauses expected between tries. None follows the last one, so five tries make four
        // entries.
        std::vector<std::int32_t> sleeps;
        bool initialised;
        int failures;
    };
    const Case cases[] = {
        {"never answered: five tries, four pauses, one failure", {"", "", "", "", ""}, 5, {1500, 1500, 1500, 1500}, false, 1},
        {"answered at the third", {"", "", P({0x33})}, 3, {1500, 1500}, true, 0},
        {"answered at once", {P({0x33, 0x01})}, 1, {}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.c->SetState(psIdle);
        // A start value other than zero tells the outcomes apart: five silent tries raise 3 to 4
        // as a single failure, while an answer sets it to 0.
        line.c->Record->Failures = 3;
        const std::string sent = line.Poll(c.replies);
        std::string expected;
        for (int i = 0; i < c.writes; ++i) expected += kInit;
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(line.timing.sleeps, c.sleeps);
        EXPECT_EQ(line.c->Record->Initialized, c.initialised);
        EXPECT_EQ(line.c->Record->Failures, c.initialised ? 0 : 3 + c.failures);
        if (c.initialised) {
            // The id is the first byte of the answer; a second byte, as in 33 01, does not alter
            // it.
            EXPECT_EQ(line.c->LineId, 0x33);
        }
    }
}

TEST(TokheimControllerTest, OnlyAGoodInitialisationClearsTheFailures)
{
    Line line;
    line.Ready(psIdle);
    // Each silent poll adds one failure to the address's count.
    const auto silent = [&](int polls) {
        for (int i = 0; i < polls; ++i) line.Poll({""});
    };
    // The count runs 4, stays 4 over two good polls, reaches 5 with a reopening, then 9, and at 10
    // the link is lost.
    silent(4);
    // Good polls do not clear the count.
    line.Poll({P({0x00})});
    line.Poll({P({0x00})});
    EXPECT_EQ(line.c->Record->Failures, 4);
    EXPECT_EQ(line.port.reopens, 0);
    silent(1);
    EXPECT_EQ(line.port.reopens, 1) << "reopened at the fifth failure";
    silent(4);
    // Nine failures still leave the address initialised and the controller idle; both change only
    // with the tenth.
    EXPECT_EQ(line.c->Record->Failures, 9);
    EXPECT_TRUE(line.c->Record->Initialized);
    EXPECT_EQ(line.c->State, psIdle);
    silent(1);
    // The tenth failure does not reopen the port a second time.
    EXPECT_EQ(line.port.reopens, 1);
    EXPECT_FALSE(line.c->Record->Initialized) << "the tenth failure asks for a new initialisation";
    EXPECT_EQ(line.c->State, psNoLink);
    EXPECT_EQ(line.c->LastStatus, 0xFF);
    // The poll after the loss sends the initialisation alone, without a status request, and its
    // answer both clears the count and brings the state back to idle.
    EXPECT_EQ(line.Poll({P({0x31})}), kInit);
    EXPECT_EQ(line.c->Record->Failures, 0);
    EXPECT_EQ(line.c->State, psIdle);
}

TEST(TokheimControllerTest, CommandsAreRetriedAndTheLastFailureCounts)
{
    struct Case {
        const char* name;
        std::string params;
        std::vector<std::string> replies;  // after the status byte 0x80
        int nozzleRequests;
        int failures;
        std::int32_t lifted;
    };
    // The complement of 01 is FE, so this pair has the right length but must be rejected.
    const std::string badComplement = Bytes({0x01, 0xFF});
    const Case cases[] = {
        {"answered at once", "", {P({1})}, 1, 0, 1},
        {"bad complement, then silence, then the answer", "", {badComplement, "", P({1})}, 3, 0, 1},
        {"three failures use up the default attempts", "", {"", badComplement, ""}, 3, 1, 0},
        {"rc:1 makes one attempt", "rc:1", {"", P({1})}, 1, 1, 0},
        {"rc:5 makes five", "rc:5", {"", "", "", "", P({1})}, 5, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        line.Ready(psIdle);
        // 0x80 reports a lifted nozzle, which makes the controller ask for its number; that query
        // is the command being retried.
        std::vector<std::string> replies{P({0x80})};
        replies.insert(replies.end(), c.replies.begin(), c.replies.end());
        // A retry repeats the nozzle query only; the status request is sent once.
        std::string expected = kStatus;
        for (int i = 0; i < c.nozzleRequests; ++i) expected += kNozzle;
        EXPECT_EQ(line.Poll(replies), expected);
        // A command that succeeds on a later attempt adds no failure, and one that uses up its
        // attempts adds one, not one per attempt. With rc:1 the valid second reply is left unused
        // and the lifted nozzle stays 0.
        EXPECT_EQ(line.c->Record->Failures, c.failures);
        EXPECT_EQ(line.c->GetLiftedNozzle(), c.lifted);
    }
}

TEST(TokheimControllerTest, StatesFromTheStatusByte)
{
    struct Case {
        const char* name;
        std::uint8_t state;
        bool limited;
        std::int32_t dose;
        std::int32_t lifted;  // the record's nozzle before the poll
        std::vector<std::string> replies;
        std::string sent;
        std::uint8_t expected;
        std::int32_t dispensed;
        std::int32_t overflow;
        std::int32_t liftedAfter;
    };
    // The single-price command carries 48.50 low byte first, 50 48, followed by six zero bytes.
    const std::string price5000 = Bytes({0xF1, 0x0E, 0xA6, 0x59}) + P({0x50, 0x48, 0, 0, 0, 0, 0, 0});
    // At the end of a delivery the volume is split at the dose: 1010 ml against 1000 gives
    // Dispensed 1000 and OverflowVolume 10. While still delivering, 1010 stays in Dispensed and a
    // stop is sent instead. The controller serves nozzle 1, so with nozzle 2 lifted it neither
    // reads the volume nor stops.
    const Case cases[] = {
        {"0x2F: the price and nothing else", psIdle, true, 0, 0, {P({0x2F}), P({0x2F})}, kStatus + price5000, psIdle, 0, 0, 0},
        {"ended below the dose: stopped", psOutput, true, 1000, 1, {P({0x88}), P({1}), VolumeAnswer(990, 0x88)},
         kStatus + kNozzle + kVolume, psStopped, 990, 0, 1},
        {"ended at the dose: complete", psOutput, true, 1000, 1, {P({0x88}), P({1}), VolumeAnswer(1000, 0x88)},
         kStatus + kNozzle + kVolume, psOutputComplete, 1000, 0, 1},
        {"ended 10 ml beyond: pending overflow", psOutput, true, 1000, 1, {P({0x88}), P({1}), VolumeAnswer(1010, 0x88)},
         kStatus + kNozzle + kVolume, psPendingOverflow, 1000, 10, 1},
        {"fill-up ended: complete at its volume", psOutput, false, 9999990, 1, {P({0x88}), P({1}), VolumeAnswer(3450, 0x88)},
         kStatus + kNozzle + kVolume, psOutputComplete, 3450, 0, 1},
        {"delivering within the dose", psOutput, true, 1000, 1, {P({0xD0}), P({1}), VolumeAnswer(500, 0xD0)},
         kStatus + kNozzle + kVolume, psOutput, 500, 0, 1},
        {"delivering 10 ml beyond the dose: stop", psOutput, true, 1000, 1,
         {P({0xD0}), P({1}), VolumeAnswer(1010, 0xD0), P({0x98})}, kStatus + kNozzle + kVolume + kStop, psOutput, 1010, 0, 1},
        {"starting, delivery seen: output", psStarting, true, 1000, 1, {P({0xD0}), P({1}), VolumeAnswer(20, 0xD0)},
         kStatus + kNozzle + kVolume, psOutput, 20, 0, 1},
        {"delivery while idle: stop", psIdle, true, 0, 1, {P({0xD0}), P({1}), P({0x98})}, kStatus + kNozzle + kStop, psIdle, 0, 0, 1},
        {"neighbour's delivery while idle: no stop", psIdle, true, 0, 2, {P({0xD0}), P({2})}, kStatus + kNozzle, psIdle, 0, 0, 2},
        {"neighbour's delivery while starting: waits", psStarting, true, 1000, 2, {P({0xD0}), P({2})}, kStatus + kNozzle, psStarting, 0, 0, 2},
        {"nozzle hung up during output: release and finish", psOutput, true, 2000, 1,
         {P({0x08}), P({0x08}), VolumeAnswer(1500, 0x08)}, kStatus + kRelease + kVolume, psStopped, 1500, 0, 0},
        {"nozzle changed from 1 to 2: release", psIdle, true, 0, 1, {P({0x80}), P({2}), P({0x80})},
         kStatus + kNozzle + kRelease, psIdle, 0, 0, 2},
        {"no link, dispenser idle: idle", psNoLink, true, 0, 0, {P({0x00})}, kStatus, psIdle, 0, 0, 0},
        {"starting, nozzle down: waits", psStarting, true, 1000, 0, {P({0x00})}, kStatus, psStarting, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line;
        line.Ready(c.state);
        line.c->Limited = c.limited;
        line.c->Dose = c.dose;
        // An output starts at 10 ml, a value no row expects, so the result must come from the
        // volume answer.
        line.c->Dispensed = c.state == psOutput ? 10 : 0;
        // The release depends on what the record held before: nozzle 1 followed by 2, or by a
        // hang-up, causes one, while 0 followed by a status of 0x00 does not.
        line.c->Record->LiftedNozzle = c.lifted;
        // Comparing the whole string also proves that no further request went out, such as a stop
        // for a neighbour's delivery.
        EXPECT_EQ(line.Poll(c.replies), c.sent);
        EXPECT_EQ(int(line.c->State), int(c.expected));
        EXPECT_EQ(line.c->Dispensed, c.dispensed);
        EXPECT_EQ(line.c->OverflowVolume, c.overflow);
        EXPECT_EQ(line.c->GetLiftedNozzle(), c.liftedAfter);
    }
}

TEST(TokheimControllerTest, PresetCarriesPricesOfTheAddressAndTheDose)
{
    struct Case {
        const char* name;
        std::string params;
        bool limited;
        std::int32_t dose;
        std::string presetData;  // after the command byte, pairs removed
    };
    // The dose is the last three bytes in 10 ml units, low byte first: 5000 ml is 500, sent as 00
    // 05 00, and 2500 ml is 250, sent as 50 02 00. The price before it is low byte first as well;
    // 48.50 times 0.1 is 4.85, sent as 85 04.
    const Case cases[] = {
        {"5000 ml at 48.50", "", true, 5000, Bytes({0x0A, 0x50, 0x48, 0, 0, 0, 0x00, 0x05, 0x00})},
        {"fill-up carries the largest dose", "", false, 0, Bytes({0x0A, 0x50, 0x48, 0, 0, 0, 0x99, 0x99, 0x99})},
        {"slow flow at 1000 ml, price times 0.1", "sfo:1000;pm:0,1", true, 2500, Bytes({0x14, 0x85, 0x04, 0, 0, 0, 0x50, 0x02, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two controllers at one address, so the price command has to gather the prices of both.
        Line line(c.params, {1, 3});
        line.Ready(psIdle);
        // Started without a limit first; the dose is then set over what DoStart left.
        line.c->DoStart();
        if (c.limited) {
            line.c->Limited = true;
            line.c->Dose = c.dose;
        }
        // 9999990 ml is 999999 units of 10 ml, the most that three BCD bytes can carry.
        EXPECT_EQ(line.c->Dose, c.limited ? c.dose : 9999990);
        // Matches the nozzle the poll will report, so no nozzle change is seen and no release is
        // mixed into the expected requests.
        line.c->Record->LiftedNozzle = 1;
        // Nozzles 2 and 4 have no controller: 99.99.
        const int mul = c.params.empty() ? 1 : 10;
        // Four bytes per nozzle, 1 to 4: the price high byte first, then 99 99. Nozzle 3 is at
        // 50.00, or 5.00 with the multiplier, giving 50 00 or 05 00.
        const std::string prices = Bytes({0xC1, 0x3E, 0xA3, 0x5C}) +
                                   Paired((mul == 1 ? Bytes({0x48, 0x50}) : Bytes({0x04, 0x85})) + Bytes({0x99, 0x99, 0x99, 0x99, 0x99, 0x99}) +
                                          (mul == 1 ? Bytes({0x50, 0x00}) : Bytes({0x05, 0x00})) + Bytes({0x99, 0x99, 0x99, 0x99, 0x99, 0x99}));
        // The replies answer, in turn, status, nozzle, prices, nozzle again and preset. The nozzle
        // is asked for a second time between the prices and the preset.
        const std::string sent = line.Poll({P({0x80}), P({1}), P({0x80}), P({1}), P({0x90})});
        EXPECT_EQ(sent, kStatus + kNozzle + prices + kNozzle + Paired(Bytes({0xF1, 0xA5}) + c.presetData));
        EXPECT_EQ(line.c->State, psStarting);
        // The controllers of the address share the lifted nozzle.
        EXPECT_EQ(line.controllers[1]->GetLiftedNozzle(), 1);
        EXPECT_EQ(line.controllers[1]->Record, line.c->Record);
    }
}

TEST(TokheimControllerTest, TotaliserReadsWholeAnswersOnly)
{
    struct Case {
        const char* name;
        std::string params;
        std::string answer;
        std::uint8_t counterState;
        std::int64_t totaliser;
    };
    // Eleven plain bytes, low digits first: 45 23 01 reads as 12345. With the multiplier 0.01 the
    // result is 123, the fraction being dropped.
    const std::string whole = P({0x45, 0x23, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0});
    // The cut answer has 20 of 22 bytes, ten intact pairs, so only its length can get it refused.
    const Case cases[] = {
        {"running totals", "pc:1", whole, pcsReady, 12345},
        {"multiplier 100", "pc:1;ctm:100", whole, pcsReady, 1234500},
        {"multiplier 0.01", "pc;ctm:0.01", whole, pcsReady, 123},
        {"ten bytes of eleven", "pc:1", whole.substr(0, 20), pcsUnavailable, -1},
        {"nothing", "pc:1", "", pcsUnavailable, -1},
        {"not asked for", "", whole, pcsUnavailable, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Line line(c.params);
        // A mark that a reading would overwrite; where no reading is accepted it must still be
        // there.
        line.c->Totaliser = -1;
        // CounterRead is called directly, without a poll. In the last row a whole answer is
        // waiting, yet the totaliser stays unavailable because pc is not given.
        line.port.replies.push_back(c.answer);
        line.c->CounterRead();
        EXPECT_EQ(line.c->CounterState.load(), c.counterState);
        EXPECT_EQ(line.c->Totaliser, c.totaliser);
        EXPECT_EQ((line.c->Capabilities & 0x20) != 0, !c.params.empty());
    }
}

TEST(TokheimControllerTest, CounterMultiplierThatIsNoPositiveNumberIsRefused)
{
    for (const char* params : {"ctm:0", "ctm:-10", "ctm:abc", "ctm:"}) {
        SCOPED_TRACE(params);
        FakeLineTiming timing;
        TokheimPort port;
        // Built outside the try block: the driver accepts the text, and the refusal is expected
        // from CreateController.
        TTokheimPumpDriver driver(&port, params);
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        try {
            driver.CreateController(desc);
            // Reached only if no exception was thrown, so a multiplier that is silently accepted
            // fails the test.
            ADD_FAILURE() << "created";
        } catch (const core::EDriverError& e) {
            EXPECT_NE(std::string(e.what()).find("Множитель счетчика"), std::string::npos) << e.what();
        }
    }
    FakeLineTiming timing;
    TokheimPort port;
    // A decimal comma is accepted as well as the point used above. The multiplier 0.1 is kept as a
    // divisor of 10.
    TTokheimPumpDriver driver(&port, "ctm:0,1");
    PumpControllerDesc desc;
    desc.number = 1;
    desc.address = 1;
    desc.nozzle = 1;
    auto* c = static_cast<TTokheimPumpController*>(driver.CreateController(desc));
    EXPECT_EQ(c->CounterDivisor, 10);
    EXPECT_TRUE(c->NeedsHighPriority());
}

}  // namespace
}  // namespace pumps::tokheim
