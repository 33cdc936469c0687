// One exchange on the shelf line through a scripted port: sequence numbers
// per position, malformed answers with their codes and messages, the echo
// check, counting failures to the reopen and the lost link, handlers; and
// on the simulator's pseudo-terminal the RTS sequence recorded through the
// modem-line seam.
#include "devices/pumps/drivers/shelf/shelf_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/pumps/drivers/shelf/simulator/shelf_simulator.h"
#include "shelf_test_support.h"

namespace pumps::shelf {
namespace {

using testing::AnswerBytes;
using testing::Bytes;
using testing::FakeLineTiming;
using testing::ScriptPort;

class ConnectionTest : public ::testing::Test {
protected:
    FakeLineTiming timing;
    ScriptPort port;
    TShelfPumpConnection connection{&port, 2, 1};

    // The status answer the device at the position would give to the next
    // request there.
    std::string StatusAnswer(int position)
    {
        return AnswerBytes(AddressByte(2, 1, position), connection.SequenceNumbers[position - 1], kAnsStatusFirst,
                           {0, kStatusIdle, 0, 0, 0, 0, 0});
    }
};

TEST_F(ConnectionTest, SequenceNumbersRunPerPosition)
{
    std::vector<int> seen2;
    for (int i = 0; i < 258; ++i) {
        port.replies.push_back(StatusAnswer(2));
        connection.StatusRequest(2);
        seen2.push_back(static_cast<std::uint8_t>(port.writes.back()[2]));
        EXPECT_EQ(static_cast<std::uint8_t>(port.writes.back()[1]), 21) << "address byte of position 2";
    }
    EXPECT_EQ(seen2[0], 0);
    EXPECT_EQ(seen2[1], 1);
    EXPECT_EQ(seen2[255], 255);
    EXPECT_EQ(seen2[256], 0) << "wraps after 255";
    EXPECT_EQ(seen2[257], 1);
    // Position 4 starts at its own 0.
    port.replies.push_back(StatusAnswer(4));
    connection.StatusRequest(4);
    EXPECT_EQ(port.writes.back(), Bytes({0x2D, 0x17, 0x00, 0x07, 0x01, 0xF2, 0xEA}));
}

TEST_F(ConnectionTest, MalformedAnswers)
{
    struct Case {
        const char* name;
        std::string reply;
        std::int32_t code;
        std::string message;
    };
    const std::string good = AnswerBytes(20, 0, kAnsStatusFirst, {0, kStatusIdle, 0, 0, 0, 0, 0});
    std::string badCrc = good;
    badCrc[7] ^= 0x01;
    const Case cases[] = {
        {"no answer", "", kErrNoAnswer, "Нет ответа от устройства"},
        {"wrong start byte", Bytes({0x2E, 0x14, 0x00, 0x07}), kErrBadData, "Вместо 0x2D принято 0x2E"},
        {"header cut after the address", Bytes({0x2D, 0x14}), kErrNoAnswer, "Таймаут приема 2-го байта заголовка"},
        {"start byte only", Bytes({0x2D}), kErrNoAnswer, "Таймаут приема 1-го байта заголовка"},
        {"frame cut before the CRC", good.substr(0, 10), kErrNoAnswer, "Таймаут приема 11-го байта пакета"},
        {"length byte below 7", Bytes({0x2D, 0x14, 0x00, 0x03, 0x80}), kErrBadData, "Неверная длина пакета: 3"},
        {"bad CRC", badCrc, kErrCrc, "Ошибка CRC"},
        {"answer from another address", AnswerBytes(21, 0, kAnsStatusFirst, {0, kStatusIdle, 0, 0, 0, 0, 0}),
         kErrBadData, "На запрос по адресу 14 получен ответ с адресом 15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShelfPumpConnection fresh(&port, 2, 1);
        port.replies.push_back(c.reply);
        try {
            fresh.StatusRequest(1);
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("Драйвер ТРК \"Шельф\": ", 0), 0u) << e.what();
        }
    }
}

TEST_F(ConnectionTest, EchoCheck)
{
    port.mirror = true;
    struct Case {
        const char* name;
        bool overridden;
        std::string echo;
        std::string message;
    };
    const Case cases[] = {
        {"6-byte echo for a 7-byte frame", true, Bytes({0x2D, 0x14, 0x00, 0x07, 0x01, 0x00}),
         "Принято 6 байт зеркала вместо 7"},
        {"echo with a changed byte", true, Bytes({0x2D, 0x14, 0x00, 0x07, 0x02, 0x00, 0x00}), "Несовпадение зеркала"},
        {"no echo at all", true, "", "Принято 0 байт зеркала вместо 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TShelfPumpConnection fresh(&port, 2, 1);
        port.echoOverridden = c.overridden;
        port.echo = c.echo;
        try {
            fresh.StatusRequest(1);
            ADD_FAILURE() << "no error";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrEcho);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_TRUE(fresh.EchoError);
        }
    }
    // A faithful echo followed by the answer: the answer is read after it.
    TShelfPumpConnection fresh(&port, 2, 1);
    port.replies.push_back(AnswerBytes(20, 0, kAnsStatusFirst, {0x04, kStatusIdle, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fresh.StatusRequest(1), kAnsStatusFirst);
    EXPECT_FALSE(fresh.EchoError);
    EXPECT_EQ(fresh.Answer.PayloadByte(0), 0x04);
}

TEST_F(ConnectionTest, FailuresReopenAtTheFifthAndLoseTheLinkAtTheEleventh)
{
    int lost = 0;
    connection.AddLinkLostHandler(this, [&] { ++lost; });
    connection.AddLinkLostHandler(this, [&] { lost += 100; });  // same owner: ignored
    struct Step {
        int failure;
        int reopens;
        bool linkLost;
        int lostCalls;
    };
    const Step steps[] = {
        {1, 0, false, 0}, {4, 0, false, 0}, {5, 1, false, 0},  {9, 1, false, 0},
        {10, 1, false, 0}, {11, 1, true, 1}, {12, 1, true, 2},
    };
    int failures = 0;
    for (const Step& s : steps) {
        while (failures < s.failure) {
            EXPECT_THROW(connection.StatusRequest(1), core::EDriverError);
            ++failures;
        }
        SCOPED_TRACE(s.failure);
        EXPECT_EQ(port.reopens, s.reopens);
        EXPECT_EQ(connection.LinkLost, s.linkLost);
        EXPECT_EQ(lost, s.lostCalls);
    }
    // One success starts the count again: reopen again only at the next
    // fifth failure.
    port.replies.push_back(StatusAnswer(1));
    connection.StatusRequest(1);
    EXPECT_FALSE(connection.LinkLost);
    EXPECT_EQ(connection.ErrorCount, 0);
    for (int i = 0; i < 4; ++i) EXPECT_THROW(connection.StatusRequest(1), core::EDriverError);
    EXPECT_EQ(port.reopens, 1);
    EXPECT_THROW(connection.StatusRequest(1), core::EDriverError);
    EXPECT_EQ(port.reopens, 2);
}

TEST_F(ConnectionTest, SuccessBetweenFailuresStartsTheCountAgain)
{
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 4; ++i) EXPECT_THROW(connection.StatusRequest(1), core::EDriverError);
        port.replies.push_back(StatusAnswer(1));
        connection.StatusRequest(1);
    }
    EXPECT_EQ(port.reopens, 0) << "never five in a row";
    EXPECT_FALSE(connection.LinkLost);
}

TEST_F(ConnectionTest, AnswerHandlersOncePerOwner)
{
    std::vector<int> calls;
    int a = 0;
    int b = 0;
    connection.AddAnswerHandler(&a, [&](const TShelfFrame& request, const TShelfFrame& answer) {
        calls.push_back(request.Code() * 1000 + answer.Code());
    });
    connection.AddAnswerHandler(&a, [&](const TShelfFrame&, const TShelfFrame&) { calls.push_back(-1); });
    connection.AddAnswerHandler(&b, [&](const TShelfFrame&, const TShelfFrame&) { calls.push_back(2); });
    port.replies.push_back(StatusAnswer(1));
    connection.StatusRequest(1);
    EXPECT_EQ(calls, (std::vector<int>{1000 + kAnsStatusFirst, 2}));
    connection.RemoveAnswerHandler(&a);
    calls.clear();
    port.replies.push_back(StatusAnswer(1));
    connection.StatusRequest(1);
    EXPECT_EQ(calls, (std::vector<int>{2}));
}

TEST_F(ConnectionTest, PresetsRefuseValuesTheFieldsCannotCarry)
{
    struct Case {
        const char* name;
        std::int64_t price;
        std::int64_t quantity;
        bool byMoney;
    };
    const Case cases[] = {
        {"price above 16 bits", 70000, 100, false},
        {"negative price", -1, 100, true},
        {"volume above 24 bits", 100, 0x1000000, false},
        {"amount above 24 bits", 100, 0x1000000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t writes = port.writes.size();
        try {
            if (c.byMoney) connection.PresetMoney(1, c.price, c.quantity);
            else connection.PresetVolume(1, c.price, c.quantity);
            ADD_FAILURE() << "sent";
        } catch (const core::EDriverError& e) {
            EXPECT_EQ(e.ErrorCode(), kErrBadData);
        }
        EXPECT_EQ(port.writes.size(), writes) << "nothing went to the dispenser";
    }
}

TEST_F(ConnectionTest, RtsOnAPortThatDoesNotSwitchItself)
{
    port.replies.push_back(StatusAnswer(1));
    connection.StatusRequest(1);
    EXPECT_EQ(port.rtsRaised, 1);
    EXPECT_EQ(port.rtsDropped, 1);
    EXPECT_EQ(timing.busyWaits, (std::vector<std::int64_t>{1500, 3000}));
    // A failed write still drops RTS.
    EXPECT_THROW(connection.StatusRequest(1), core::EDriverError);
    EXPECT_EQ(port.rtsRaised, 2);
    EXPECT_EQ(port.rtsDropped, 2);
}

TEST(ConnectionRegistryTest, OnePerPortModuleAndSide)
{
    ScriptPort a;
    ScriptPort b;
    int s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    const int before = ShelfConnectionCount();
    TShelfPumpConnection* c1 = GetShelfConnection(&s1, &a, 20);
    TShelfPumpConnection* c2 = GetShelfConnection(&s2, &a, 23);  // same side, other position
    TShelfPumpConnection* c3 = GetShelfConnection(&s3, &a, 25);  // other side
    TShelfPumpConnection* c4 = GetShelfConnection(&s4, &b, 20);  // other port
    EXPECT_EQ(c1, c2);
    EXPECT_NE(c1, c3);
    EXPECT_NE(c1, c4);
    EXPECT_EQ(c3->Side, 2);
    EXPECT_EQ(ShelfConnectionCount(), before + 3);
    ReleaseShelfConnection(&s1);
    EXPECT_EQ(ShelfConnectionCount(), before + 3) << "still used by the second side";
    ReleaseShelfConnection(&s2);
    ReleaseShelfConnection(&s3);
    ReleaseShelfConnection(&s4);
    EXPECT_EQ(ShelfConnectionCount(), before);
}

TEST(ShelfLineTimingTest, RtsSequenceThroughTheModemLines)
{
    FakeLineTiming timing;
    auto lines = std::make_shared<testing::RecordingModemLines>(timing);
    auto previous = os::ReplaceModemLines(lines);
    TShelfSimulator sim(2);
    {
        testing::ComTable table("shelf_rts", 40, sim.SlavePath());
        core::TComPort port;
        port.SetBaudRate(19200);
        port.Open(40);
        struct Case {
            const char* name;
            std::int32_t pauseBeforeSend;
            std::int64_t rtsDownAt;
        };
        const Case cases[] = {
            {"no pause", 0, 1500},
            {"default pause of 20 ms, polled every 2 ms", 20, 21500},
            {"pause of 5 ms", 5, 7500},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            TShelfPumpConnection connection(&port, 2, 1);
            connection.PauseBeforeSend = c.pauseBeforeSend;
            connection.AnswerTimeout = 2000;
            connection.ByteTimeout = 500;
            timing.nowMicros = 0;
            lines->Clear();
            EXPECT_EQ(connection.StatusRequest(1), kAnsStatusFirst);
            const auto events = lines->Events();
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0].function, os::SerialEscape::SetRts);
            EXPECT_EQ(events[0].micros, 0);
            EXPECT_EQ(events[1].function, os::SerialEscape::ClrRts);
            EXPECT_EQ(events[1].micros, c.rtsDownAt);
            EXPECT_EQ(timing.nowMicros, c.rtsDownAt + 3000) << "3 ms after RTS drops";
            EXPECT_EQ(connection.LastExchangeTime, c.rtsDownAt / 1000);
        }
        port.Close();
    }
    os::ReplaceModemLines(previous);
    EXPECT_EQ(sim.RequestCount(), 3);
}

}  // namespace
}  // namespace pumps::shelf
