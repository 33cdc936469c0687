// The Tenzo controller on a scripted port: a filling through the scale's
// phases with the log drained at its end, the weight rules, the scale's
// error answers, a full log, the price and the failure counts.
#include "devices/pumps/drivers/tenzo/tenzo_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/testing/line_seams.h"

namespace pumps::tenzo {
namespace {

using pumps::testing::FakeLineTiming;

// Drives the controller poll by poll against scripted answers and checks the commands sent, the
// pump state and the quantities. Small builders make whole answers of scale 1, CRC included. Scale
// ties a port, a driver and one controller together; its Poll queues answers, runs one poll and
// returns the command bytes written, so a test can compare the exact order of requests. Idle
// brings a new controller to the settled state from which several tests go on.
std::string Frame(Bytes f)
{
    const std::uint16_t c = Crc(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(c & 0xFF));
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    return std::string(f.begin(), f.end());
}
std::string Status(std::uint8_t s, std::uint8_t e = 0, std::uint8_t v = 1)
{
    return Frame({1, kCmdStatus, s, e, v});
}
std::string Scales(std::uint16_t w, bool valid = true, bool stable = true, std::uint8_t unit = 4)
{
    // Unit code 4 is 20 grams a step, so w = 750 stands for 15 kg. The zeros at the end fill up
    // the ten data bytes that AnswerDataLength gives for this command.
    return Frame({1, kCmdScales, unit, 0, static_cast<std::uint8_t>(valid ? 1 : 0), static_cast<std::uint8_t>(stable ? 1 : 0),
                  static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w & 0xFF), 0, 0, 0, 0});
}
std::string LogRecord(std::uint16_t result)
{
    Bytes f{1, kCmdReadLog};
    // The full 25 bytes are needed for the decoder to find the CRC; ReadLogResult uses just bytes
    // 12 and 13.
    Bytes d(25, 0);
    d[12] = static_cast<std::uint8_t>(result >> 8);
    d[13] = static_cast<std::uint8_t>(result & 0xFF);
    f.insert(f.end(), d.begin(), d.end());
    return Frame(f);
}
std::string Done(std::uint8_t command)
{
    return Frame({1, command});
}
std::string Refused(std::uint8_t command, std::uint8_t code)
{
    // A log read refused with code 7 is 01 9E 07 and the CRC; the connection reports it as 512 + 7
    // = 519, no data.
    return Frame({1, static_cast<std::uint8_t>(command | 0x80), code});
}

struct Scale {
    // The port is declared before the driver, so it exists when the driver gets its address and is
    // destroyed after it.
    explicit Scale(const std::string& params = "nrv") : driver(&port, params)
    {
        PumpControllerDesc desc;
        desc.number = 1;
        desc.address = 1;
        desc.nozzle = 1;
        desc.price = Currency::FromDouble(48.50);
        controller = static_cast<TTenzoWeigherController*>(driver.CreateController(desc));
        Conn().FirstByteMs = Conn().ByteMs = Conn().CrcMs = 0;
    }
    // One poll; the commands it sent.
    std::vector<int> Poll(std::vector<std::string> replies)
    {
        port.writes.clear();
        for (auto& r : replies) port.replies.push_back(r);
        controller->Poll();
        // Answers the poll did not take are dropped, or the next poll would read them as its own.
        port.replies.clear();
        std::vector<int> commands;
        for (const auto& w : port.writes) commands.push_back(static_cast<std::uint8_t>(w[1]));
        return commands;
    }
    // A failed ASSERT in here ends just Idle, not the calling test. The poll list has no version
    // answer, so the parameters must include nrv.
    void Idle()
    {
        controller->PostActivate(Currency::FromDouble(48.50));
        Poll({Status(0, 0, 0), Refused(kCmdReadLog, 7)});
        ASSERT_EQ(controller->State, psIdle);
        ASSERT_TRUE(Conn().Ready);
        // The empty log's answer counted as an error; a status ends the run.
        ASSERT_EQ(Conn().ErrorCount, 1);
        Poll({Status(0, 0, 0)});
        ASSERT_EQ(Conn().ErrorCount, 0);
    }
    TTenzoWeigherMasterConnection& Conn() { return controller->Connection(); }

    FakeLineTiming timing;
    pumps::testing::ScriptPort port;
    TTenzoWeigherDriver driver;
    TTenzoWeigherController* controller;
};

using Commands = std::vector<int>;

TEST(TenzoControllerTest, FillingThroughItsPhases)
{
    Scale scale("");
    scale.controller->PostActivate(Currency::FromDouble(48.50));
    // The version, then the old records drained one a poll while idle.
    EXPECT_EQ(scale.Poll({Status(0, 0, 0), Frame({1, kCmdVersion, 'v', '1', 0}), LogRecord(7), Done(kCmdDeleteLog)}),
              (Commands{kCmdStatus, kCmdVersion, kCmdReadLog, kCmdDeleteLog}));
    EXPECT_EQ(scale.Conn().Version, "v1");
    EXPECT_EQ(scale.controller->State, psIdle);
    EXPECT_EQ(scale.controller->SubState, 4);
    // Code 7 means an empty log and ends the drain; after that an idle poll asks for the status
    // alone.
    EXPECT_EQ(scale.Poll({Status(0, 0, 0), Refused(kCmdReadLog, 7)}), (Commands{kCmdStatus, kCmdReadLog}));
    EXPECT_TRUE(scale.Conn().Ready);
    EXPECT_EQ(scale.Poll({Status(0, 0, 0)}), (Commands{kCmdStatus}));
    const std::int32_t transaction = scale.controller->TransactionNo;
    // Started at the scale: the cylinder's 15 kg is the start.
    EXPECT_EQ(scale.Poll({Status(7), Scales(750)}), (Commands{kCmdStatus, kCmdScales}));
    EXPECT_EQ(scale.controller->State, psStarting);
    EXPECT_EQ(scale.controller->StartQuantity, 15000);
    EXPECT_FALSE(scale.controller->Limited);
    EXPECT_NE(scale.controller->TransactionNo, transaction);
    EXPECT_EQ(scale.controller->GetLiftedNozzle(), 1);
    // 825 steps are 16500 grams, less the start of 15000.
    scale.Poll({Status(11), Scales(825)});
    EXPECT_EQ(scale.controller->State, psOutput);
    EXPECT_EQ(scale.controller->Dispensed, 1500);
    // The end: an unstable weight is not taken.
    scale.Poll({Status(13), Scales(900, true, false)});
    EXPECT_EQ(scale.controller->SubState, 3);
    EXPECT_EQ(scale.controller->Dispensed, 1500);
    // The same weight, now stable, counts: 18000 less 15000 is 3000.
    scale.Poll({Status(13), Scales(900)});
    EXPECT_EQ(scale.controller->Dispensed, 3000);
    // Back to idle: the log's result is the final quantity.
    EXPECT_EQ(scale.Poll({Status(0), LogRecord(152), Done(kCmdDeleteLog), Refused(kCmdReadLog, 7)}),
              (Commands{kCmdStatus, kCmdReadLog, kCmdDeleteLog, kCmdReadLog}));
    EXPECT_EQ(scale.controller->State, psOutputComplete);
    // 152 steps of 20 grams replace the 3000 weighed. Here the log was emptied within one poll,
    // unlike the one record a poll in idle.
    EXPECT_EQ(scale.controller->Dispensed, 3040);
    // -1 stands for no start known, so the next filling cannot count from this one's weight.
    EXPECT_EQ(scale.controller->StartQuantity, -1);
}

TEST(TenzoControllerTest, WeightRules)
{
    // Not valid at the start: the filling's volume stays.
    Scale invalid;
    invalid.Idle();
    invalid.Poll({Status(7), Scales(750, false)});
    EXPECT_EQ(invalid.controller->StartQuantity, -1);
    // The weight is valid now, but without a start quantity there is nothing to subtract it from.
    invalid.Poll({Status(11), Scales(900)});
    EXPECT_EQ(invalid.controller->Dispensed, 0);
    // A start of exactly 0 is replaced by the first valid quantity.
    Scale zero;
    zero.Idle();
    zero.Poll({Status(7), Scales(0)});
    EXPECT_EQ(zero.controller->StartQuantity, 0);
    // 50 steps, 1000 grams, become the new start, so the filling counts from here.
    zero.Poll({Status(11), Scales(50)});
    EXPECT_EQ(zero.controller->StartQuantity, 1000);
    EXPECT_EQ(zero.controller->Dispensed, 0);
    // 1500 less 1000 is 500; the 60 steps that follow would give 200 and are passed over.
    zero.Poll({Status(11), Scales(75)});
    EXPECT_EQ(zero.controller->Dispensed, 500);
    // The volume never falls.
    zero.Poll({Status(11), Scales(60)});
    EXPECT_EQ(zero.controller->Dispensed, 500);
    // dens multiplies the grams, halves to even.
    Scale dens("nrv;dens:0,5");
    dens.Idle();
    // Unit code 0 is 1 gram a step: 0.5 rounds to 0 here and 1.5 to 2 in the next poll, where the
    // start of 0 is replaced as above.
    dens.Poll({Status(7), Scales(1, true, true, 0)});
    EXPECT_EQ(dens.controller->StartQuantity, 0);
    dens.Poll({Status(11), Scales(3, true, true, 0)});
    EXPECT_EQ(dens.controller->StartQuantity, 2);
}

TEST(TenzoControllerTest, ErrorAnswersOfTheScale)
{
    Scale scale;
    scale.Idle();
    scale.port.replies.push_back(Refused(kCmdStatus, 6));
    try {
        scale.Conn().QueryStatus();
        ADD_FAILURE();
    } catch (const core::EDriverError& e) {
        EXPECT_EQ(e.ErrorCode(), 518);
        EXPECT_EQ(std::string(e.what()), "Драйвер весов ВП-60: Устройство занято");
    }
    EXPECT_EQ(scale.Conn().ErrorCount, 1);
    // An answer to another command is refused.
    scale.port.replies.push_back(Done(kCmdDeleteLog));
    // Address and CRC of this answer are right; its command, 31 where 32 was asked, is what makes
    // it fail.
    EXPECT_THROW(scale.Conn().QueryStatus(), core::EDriverError);
    EXPECT_EQ(scale.Conn().ErrorCount, 2);
    scale.Poll({Status(0)});
    EXPECT_EQ(scale.Conn().ErrorCount, 0);
}

TEST(TenzoControllerTest, FullLogDeletesOneRecordAPoll)
{
    Scale scale;
    scale.controller->PostActivate(Currency::FromDouble(48.50));
    // Error 10 is the full log: a record is deleted without being read, and the connection does
    // not become ready while the scale reports it.
    EXPECT_EQ(scale.Poll({Status(0, 10), Done(kCmdDeleteLog)}), (Commands{kCmdStatus, kCmdDeleteLog}));
    EXPECT_FALSE(scale.Conn().Ready);
    EXPECT_EQ(scale.Poll({Status(0, 10), Done(kCmdDeleteLog)}), (Commands{kCmdStatus, kCmdDeleteLog}));
    EXPECT_EQ(scale.Conn().LogReads, 0);
}

TEST(TenzoControllerTest, WithNfdTheTrackedQuantityStays)
{
    Scale scale("nrv;nfd");
    scale.Idle();
    scale.Poll({Status(7), Scales(750)});
    scale.Poll({Status(11), Scales(900)});
    // The log is read and emptied as without nfd, but its 3040 does not replace the 150 steps
    // weighed, 3000.
    EXPECT_EQ(scale.Poll({Status(0), LogRecord(152), Done(kCmdDeleteLog), Refused(kCmdReadLog, 7)}),
              (Commands{kCmdStatus, kCmdReadLog, kCmdDeleteLog, kCmdReadLog}));
    EXPECT_EQ(scale.controller->State, psOutputComplete);
    EXPECT_EQ(scale.controller->Dispensed, 3000);
}

// The price command has 16 bits: 655.35 at most; a higher price is
// refused with a text instead of going cut.
TEST(TenzoControllerTest, PricesGoInSixteenBits)
{
    Scale scale("nrv;sp");
    scale.controller->PostActivate(Currency::FromDouble(48.50));
    // The price follows the log read in the same poll. 48.50 is 4850 in minor units, 0x12F2, sent
    // high byte first.
    EXPECT_EQ(scale.Poll({Status(0, 0, 0), Refused(kCmdReadLog, 7), Done(kCmdPrice)}), (Commands{kCmdStatus, kCmdReadLog, kCmdPrice}));
    EXPECT_EQ(scale.port.writes.back(), Frame({1, kCmdPrice, 0x12, 0xF2}));
    scale.controller->PostSetPrice(Currency::FromDouble(700.00));
    // 700.00 is 70000, above 65535, so no price command goes out in this poll or the next.
    EXPECT_EQ(scale.Poll({Status(0, 0, 0)}), (Commands{kCmdStatus}));
    EXPECT_EQ(scale.controller->GetErrorText(), "Цена 700,00 не может быть передана весам: наибольшая цена 655,35");
    EXPECT_EQ(scale.Poll({Status(0, 0, 0)}), (Commands{kCmdStatus}));
    scale.controller->PostSetPrice(Currency::FromDouble(655.35));
    EXPECT_EQ(scale.Poll({Status(0, 0, 0), Done(kCmdPrice)}), (Commands{kCmdStatus, kCmdPrice}));
    EXPECT_EQ(scale.port.writes.back(), Frame({1, kCmdPrice, 0xFF, 0xFF}));
    // The log is still read with FF FF after a price went.
    scale.Poll({Status(7), Scales(750)});
    scale.Poll({Status(11), Scales(800)});
    scale.Poll({Status(0), Refused(kCmdReadLog, 7)});
    const Bytes logRead = LogReadRequest(1);
    EXPECT_EQ(scale.port.writes.at(1), std::string(logRead.begin(), logRead.end()));
}

TEST(TenzoControllerTest, FailuresReopenAtTheFifthAndLoseTheLinkAfterTheTenth)
{
    Scale scale;
    scale.Idle();
    for (int i = 1; i <= 12; ++i) {
        // No answer is queued, so the count rises by one a poll.
        scale.Poll({});
        EXPECT_EQ(scale.Conn().ErrorCount, i);
        // One reopen over twelve failures: the tenth does not bring a second one.
        EXPECT_EQ(scale.port.reopens, i >= 5 ? 1 : 0) << i;
        EXPECT_EQ(scale.controller->State, i > 10 ? psNoLink : psIdle) << i;
    }
    // One good status is enough to leave psNoLink.
    scale.Poll({Status(0)});
    EXPECT_EQ(scale.controller->State, psIdle);
}

}  // namespace
}  // namespace pumps::tenzo
