// The СА-XXX controller on a scripted port: the poll's commands by
// dispenser state, the presets, the dose +/- 10 ml rules of state 4, the
// dispenser's error codes, the answer checks, the echo, the lifted nozzle
// kept per driver, and the link limits.
#include "devices/pumps/drivers/sa3x/sa3x_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"
#include "platform/rtl/format.h"

namespace pumps::sa3x {
namespace {

using pumps::testing::Bytes;
using pumps::testing::FakeLineTiming;

// Drives a real controller through its public calls while a scripted port supplies the dispenser's
// answers. Each test builds a Line, usually primes it so that the price is already sent, sets the
// state and dose by hand, and gives Poll the replies in the order the controller is expected to
// ask for them. The commands written, the resulting state and the error text are then compared.
// Replies are built with the driver's own EncodeFrame, so the first test also pins a request to
// literal bytes.
class SaPort : public pumps::testing::ScriptPort {
public:
    void PurgeComm() override { ++purges; }
    int purges = 0;
};

// Answers of address 3, nozzle 2.
std::string Reply(int command, const std::string& data = {}, int result = 0, int address = 3)
{
    // The head 0x12 is nozzle 2 without bit 7, as an answer carries it. The check is computed over
    // whatever is passed, so a wrong address or result still arrives as a well-formed frame.
    return EncodeFrame(0x12, address, command, result, data);
}
std::string Status(int st)
{
    return Reply(kStatus, std::string(1, static_cast<char>(st)));
}
std::string Volume(int command, std::uint32_t tens)
{
    // Takes the volume in tens of millilitres, as on the line: 50 stands for 500 ml.
    return Reply(command, BigEndian32(tens));
}

struct Line {
    explicit Line(const std::string& params = "nm") : driver(kSa3xPumpDriverClass.create(&port, params))
    {
        PumpControllerDesc desc;
        desc.number = 1;
        // Address and nozzle must agree with the defaults in Reply, or the answers would be
        // rejected as belonging to another request.
        desc.address = 3;
        desc.nozzle = 2;
        desc.price = Currency::FromDouble(45.67);
        c = static_cast<TSa3xPumpController*>(driver->CreateController(desc));
        c->SetState(psIdle);
    }
    // One poll with the replies in order; the commands written. A driver
    // error is kept in error.
    std::vector<int> Poll(std::vector<std::string> replies)
    {
        // Only the writes of this poll are kept, so the command list starts at its first request.
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        error.clear();
        try {
            c->PollDevice();
        } catch (const core::EDriverError& e) {
            error = e.what();
        }
        // Replies the controller did not ask for are dropped, so they cannot be taken for answers
        // in the next poll.
        port.replies.clear();
        std::vector<int> commands;
        // Byte 4 is the command: two sync bytes, head, address, command. Head 0x92 and address 3
        // are not A5, so no escape shifts it. A shorter write shows as -1 and fails the
        // comparison.
        for (const auto& w : port.writes) commands.push_back(w.size() > 4 ? static_cast<std::uint8_t>(w[4]) : -1);
        return commands;
    }
    // The price sent.
    void Prime()
    {
        // Later polls then begin without a price request, which would otherwise appear in their
        // command lists.
        Poll({Status(0), Volume(kCurrentVolume, 0), Reply(kSetPrice)});
    }

    // Declared in order of need: the driver is given a pointer to the port, so timing and port are
    // built before it and destroyed after it.
    FakeLineTiming timing;
    SaPort port;
    std::unique_ptr<TPumpDriver> driver;
    TSa3xPumpController* c = nullptr;
    std::string error;
};

using Cmds = std::vector<int>;

TEST(Sa3xControllerTest, FirstPollSendsThePrice)
{
    Line line;
    EXPECT_EQ(line.c->Capabilities, 0x23Du);
    EXPECT_EQ(line.Poll({Status(0), Volume(kCurrentVolume, 0), Reply(kSetPrice)}), (Cmds{kStatus, kCurrentVolume, kSetPrice}));
    EXPECT_EQ(line.port.writes[0], Bytes({0xA5, 0xA5, 0x92, 0x03, 0x01, 0x00, 0x00, 0x12, 0x78, 0x00}));
    // The data starts at offset 7, after two sync and five header bytes. The price 45.67 travels
    // as 4567 hundredths.
    EXPECT_EQ(line.port.writes[2].substr(7, 4), BigEndian32(4567));
    // RTS around every frame, the frame's own time on the line before it
    // drops (no echo to wait for).
    EXPECT_EQ(line.port.rtsRaised, 3);
    EXPECT_EQ(line.timing.busyWaits[0], 1500);
    EXPECT_EQ(line.timing.busyWaits[2], 3000);
    // With the price accepted, the same idle state brings only the two reads.
    EXPECT_EQ(line.Poll({Status(0), Volume(kCurrentVolume, 0)}), (Cmds{kStatus, kCurrentVolume}));
}

TEST(Sa3xControllerTest, PresetsGoWithTheStart)
{
    struct Case {
        const char* what;
        bool limited, byMoney;
        std::int32_t dose;
        double money;
        int command;
        std::uint32_t value;
    };
    // 2000 ml goes out as 200 tens, and 100.00 in money as 10000 hundredths. Without a limit the
    // volume preset is 99999 tens, the 999990 ml of GetMaxDose. The money row also has a volume
    // dose set, which must not be the one sent.
    const Case cases[] = {
        {"volume", true, false, 2000, 0, kVolumeDose, 200},
        {"money", true, true, 2000, 100.0, kMoneyDose, 10000},
        {"full tank", false, false, 0, 0, kVolumeDose, 99999},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line;
        line.Prime();
        line.c->SetState(psStarting);
        line.c->Limited = k.limited;
        line.c->ByMoney = k.byMoney;
        line.c->Dose = k.dose;
        line.c->DoseAmount = Currency::FromDouble(k.money);
        // The preset has to come before the start, and both go out within one poll.
        EXPECT_EQ(line.Poll({Status(1), Volume(kCurrentVolume, 0), Reply(k.command), Reply(kStart)}),
                  (Cmds{kStatus, kCurrentVolume, k.command, kStart}));
        EXPECT_EQ(line.port.writes[2].substr(7, 4), BigEndian32(k.value));
        // State 1 in the same poll marks nozzle 2 as lifted.
        EXPECT_EQ(line.c->GetLiftedNozzle(), 2);
    }
}

TEST(Sa3xControllerTest, StateTable)
{
    // tens is the volume on the line; volume and overflow are the millilitres expected afterwards.
    // extra lists the commands expected after the two reads.
    struct Case {
        const char* what;
        std::uint8_t from;
        int st;
        std::uint32_t tens;
        std::uint8_t to;
        Cmds extra;
        std::int32_t volume, overflow;
    };
    // A limited dose of 10000 ml.
    const Case cases[] = {
        {"idle after a reset", psResetting, 0, 0, psIdle, {}, 0, 0},
        {"idle while stopping", psStopping, 0, 0, psStopped, {}, 0, 0},
        {"idle during output", psOutput, 1, 0, psStopped, {}, 0, 0},
        {"waiting, stopping", psStopping, 2, 0, psStopping, {kStop}, 0, 0},
        {"waiting, starting", psStarting, 2, 0, psStarting, {}, 0, 0},
        {"confirm, starting", psStarting, 6, 0, psStarting, {kConfirm}, 0, 0},
        {"delivering starts output", psStarting, 3, 50, psOutput, {}, 500, 0},
        {"delivering while stopping keeps the volume", psStopping, 3, 50, psStopping, {kStop}, 500, 0},
        {"delivering while pausing keeps the volume", psPausing, 3, 60, psPausing, {kStop}, 600, 0},
        {"delivering past the dose", psOutput, 3, 1002, psPendingOverflow, {kStop}, 10000, 20},
        {"delivering at dose + 10", psOutput, 3, 1001, psOutput, {}, 10010, 0},
        {"done short of the dose pauses", psOutput, 4, 998, psPaused, {}, 9980, 0},
        {"done at the dose - 10", psOutput, 4, 999, psOutputComplete, {}, 9990, 0},
        {"done past the dose", psOutput, 4, 1002, psPendingOverflow, {}, 10000, 20},
        {"done while resuming resumes", psResuming, 4, 500, psResuming, {kResume}, 0, 0},
    };
    // The limits around 10000 ml: 1001 tens is 10010 and still tolerated, while 1002 is 10020, so
    // the volume is held at the dose and 20 goes to the overflow. At the end of a delivery 999
    // tens (9990) counts as complete and 998 (9980) as a pause.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line;
        line.Prime();
        line.c->SetState(k.from);
        line.c->Limited = true;
        line.c->Dose = 10000;
        // State 4 is the one state in which the finished volume is read instead of the current
        // one.
        const int volumeCommand = k.st == 4 ? kFinalVolume : kCurrentVolume;
        Cmds expected{kStatus, volumeCommand};
        expected.insert(expected.end(), k.extra.begin(), k.extra.end());
        std::vector<std::string> replies{Status(k.st), Volume(volumeCommand, k.tens)};
        // Each extra command needs its own answer, or the poll would end in an error for want of
        // one.
        for (int e : k.extra) replies.push_back(Reply(e));
        EXPECT_EQ(line.Poll(replies), expected);
        EXPECT_EQ(line.c->State, k.to);
        EXPECT_EQ(line.c->Dispensed, k.volume);
        EXPECT_EQ(line.c->OverflowVolume, k.overflow);
        EXPECT_EQ(line.error, "");
    }
}

TEST(Sa3xControllerTest, StateFourAfterAResetIsAcknowledgedAndPolledAgain)
{
    Line line;
    line.Prime();
    line.c->SetState(psResetting);
    // The second status and volume belong to the same PollDevice call: after the acknowledgement
    // the controller asks again at once, and state 0 then completes the reset.
    EXPECT_EQ(line.Poll({Status(4), Volume(kFinalVolume, 200), Reply(kAcknowledge), Status(0), Volume(kCurrentVolume, 0)}),
              (Cmds{kStatus, kFinalVolume, kAcknowledge, kStatus, kCurrentVolume}));
    EXPECT_EQ(line.c->State, psIdle);
    // Once a poll: still 4 after the acknowledgement waits for the next.
    line.c->SetState(psResetting);
    // The second acknowledgement is the last request of the poll, so a dispenser that stays in
    // state 4 cannot hold the controller in a loop.
    EXPECT_EQ(line.Poll({Status(4), Volume(kFinalVolume, 200), Reply(kAcknowledge), Status(4), Volume(kFinalVolume, 200),
                         Reply(kAcknowledge)}),
              (Cmds{kStatus, kFinalVolume, kAcknowledge, kStatus, kFinalVolume, kAcknowledge}));
    EXPECT_EQ(line.c->State, psResetting);
}

TEST(Sa3xControllerTest, DispenserErrors)
{
    struct Case {
        std::uint8_t from;
        int st;
        std::uint8_t to;
        const char* text;
    };
    // The low four bits are state 5 and the high four the code, shown in hexadecimal: 0x35 gives
    // SA-3 and 0xA5 gives SA-A. The 0xA5 row also sends an escaped data byte. The resulting state
    // depends on the one before, and a pending overflow is kept.
    const Case cases[] = {{psOutput, 0x35, psStoppedDueError, "SA-3"}, {psIdle, 0xA5, psError, "SA-A"},
                          {psPendingOverflow, 0x25, psPendingOverflow, "SA-2"}};
    for (const Case& k : cases) {
        Line line;
        line.Prime();
        line.c->SetState(k.from);
        // The volume is still read when the status carries an error code.
        EXPECT_EQ(line.Poll({Status(k.st), Volume(kCurrentVolume, 10)}), (Cmds{kStatus, kCurrentVolume}));
        EXPECT_EQ(line.c->State, k.to);
        EXPECT_EQ(line.c->GetErrorText(), k.text);
    }
    // 0x05 names no fault: logged, nothing read.
    Line plain;
    plain.Prime();
    plain.c->SetState(psOutput);
    EXPECT_EQ(plain.Poll({Status(0x05)}), (Cmds{kStatus}));
    EXPECT_EQ(plain.c->State, psOutput);
}

TEST(Sa3xControllerTest, AnswerFaults)
{
    std::string badCheck = Status(0);
    // Offset 8 is the high byte of the check, after the sync, five header bytes and one of data.
    // For this answer it turns from 04 to 05, so no new A5 appears and only the check is wrong.
    badCheck[8] = static_cast<char>(badCheck[8] ^ 0x01);
    struct Case {
        const char* what;
        std::string reply;
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {"silence", "", 264, ""},
        {"single sync", Bytes({0xA5, 0x00}), 3, "нет SYNC"},
        {"wrong check", badCheck, 1, "ошибка CRC"},
        {"another address", Reply(kStatus, "\x01", 0, 4), 3, "неправильный ответ"},
        {"another command", Reply(kCurrentVolume, "\x01"), 3, "неправильный ответ"},
        {"another nozzle", EncodeFrame(0x13, 3, kStatus, 0, "\x01"), 3, "неправильный ответ"},
        {"result not OK", Reply(kStatus, "\x01", 7), 3, "код ответа не ОК (7)"},
        {"above 59 data bytes", Reply(kStatus, std::string(60, '\x01')), 3, "больше 59"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Line line;
        line.Prime();
        line.port.replies.push_back(k.reply);
        try {
            // Exchange is called directly, so the code and text are seen as thrown, without the
            // poll's handling of failures.
            line.c->Exchange(kStatus);
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), k.code);
            EXPECT_NE(std::string(e.what()).find(k.text), std::string::npos) << e.what();
        }
    }
}

TEST(Sa3xControllerTest, EchoIsCheckedAndACollisionPurges)
{
    Line line("hm");
    line.port.mirror = true;
    line.Prime();
    EXPECT_EQ(line.error, "");
    EXPECT_EQ(line.c->Failures, 0);
    line.port.echoOverridden = true;
    // Differs from the true request only in the last check byte, 0x79 for 0x78, so the comparison
    // has to reach the end of the frame.
    line.port.echo = Bytes({0xA5, 0xA5, 0x92, 0x03, 0x01, 0x00, 0x00, 0x12, 0x79, 0x00});
    line.Poll({Status(0)});
    EXPECT_NE(line.error.find("несовпадение зеркала"), std::string::npos) << line.error;
    EXPECT_EQ(line.port.purges, 1);
    EXPECT_EQ(line.c->Failures, 1);
    // RTS drops before the pause of a collision, and again as after every
    // frame.
    EXPECT_EQ(line.port.rtsDropped, line.port.rtsRaised + 1);
    // Each frame's echo is read on an input cleared of the last answer's
    // closing byte.
    line.Poll({Status(0), Volume(kCurrentVolume, 0)});
    EXPECT_EQ(line.error, "");
}

TEST(Sa3xControllerTest, ReopenAtTheFifthFailureLinkLostFromTheTenth)
{
    Line line;
    line.Prime();
    line.c->SetState(psOutput);
    line.c->Dose = 5000;
    // Each empty poll is one failure in a row. The count of reopens stays at 1 up to the twelfth,
    // so the tenth does not reopen the port again. Output is kept through the ninth failure.
    for (int i = 1; i <= 12; ++i) {
        line.Poll({});
        EXPECT_FALSE(line.error.empty());
        EXPECT_EQ(line.port.reopens, i >= 5 ? 1 : 0) << i;
        EXPECT_EQ(line.c->State, i >= 10 ? psLinkLoss : psOutput) << i;
    }
    // One good poll clears the count and returns from the lost link to output, with 30 tens read
    // as 300 ml.
    line.Poll({Status(3), Volume(kCurrentVolume, 30)});
    EXPECT_EQ(line.c->State, psOutput);
    EXPECT_EQ(line.c->Dispensed, 300);
    EXPECT_EQ(line.c->Failures, 0);
}

TEST(Sa3xControllerTest, TotalsAndTheirFailures)
{
    Line line;
    line.Prime();
    line.port.replies.push_back(Volume(kTotaliser, 123456));
    line.c->CounterRead();
    // The totaliser also travels in tens of millilitres: 123456 becomes 1234560.
    EXPECT_EQ(line.c->Totaliser, 1234560);
    EXPECT_EQ(line.c->CounterState, pcsReady);
    line.c->CounterState = pcsAcquiring;
    // Total reads count towards the same link limit as polls. Starting from idle the lost link
    // shows as psNoLink, where a controller in output goes to psLinkLoss.
    for (int i = 1; i <= 11; ++i) EXPECT_THROW(line.c->CounterRead(), core::EDriverError);
    EXPECT_EQ(line.c->CounterState, pcsUnavailable);
    EXPECT_EQ(line.c->State, psNoLink);
    line.c->CounterState = pcsAcquiring;
    // With the link already lost the read does not throw; it only marks the total unavailable
    // again, so whoever waits for it is not left in pcsAcquiring.
    line.c->CounterRead();
    EXPECT_EQ(line.c->CounterState, pcsUnavailable);
}

TEST(Sa3xControllerTest, LiftedNozzleIsKeptPerDriver)
{
    // Two lines, each with its own port and driver, both with a dispenser at address 3.
    Line first;
    Line second;
    first.Prime();
    second.Prime();
    first.Poll({Status(1), Volume(kCurrentVolume, 0)});
    EXPECT_EQ(first.c->GetLiftedNozzle(), 2);
    // The same address on another line says nothing of this one.
    EXPECT_EQ(second.c->GetLiftedNozzle(), 0);
    // State 0 from the same nozzle clears the entry again.
    first.Poll({Status(0), Volume(kCurrentVolume, 0)});
    EXPECT_EQ(first.c->GetLiftedNozzle(), 0);
}

}  // namespace
}  // namespace pumps::sa3x
