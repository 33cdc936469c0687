// The serial frame layers wait through the installed line waits: the
// Modbus master's inter-frame gap on their clock, the RS-485 turn-arounds
// and the pause while a frame leaves the line as their busy waits and
// sleeps, so that a fuzz target or a test runs the exchanges without the
// line's real time.
#include "devices/serial/line_waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/channels/fuzz/byte_fed_port.h"
#include "devices/serial/modbus_connection.h"
#include "devices/serial/nirt_frame.h"
#include "devices/serial/tests/frame_test_support.h"

namespace serial {
namespace {

// Waits that take no time and note what was asked; the clock moves by
// what is waited, or by hand.
class RecordedWaits : public LineWaits {
public:
    RecordedWaits() : previous_(SetLineWaits(this)) {}
    ~RecordedWaits() override { SetLineWaits(previous_); }
    std::int64_t Millis() override { return micros / 1000; }
    void BusyWaitMicros(std::int64_t us) override
    {
        busy.push_back(us);
        micros += us;
    }
    void SleepMs(std::int64_t ms) override
    {
        sleeps.push_back(ms);
        micros += ms * 1000;
    }

    // As the real clock: far from its zero point.
    std::int64_t micros = std::int64_t{3600} * 1000 * 1000;
    std::vector<std::int64_t> busy;
    std::vector<std::int64_t> sleeps;

private:
    LineWaits* previous_;
};

// The scripted answers with the line silent after each, as a slave
// answers one request at a time.
class Answers : public testing::ScriptChannel {
public:
    Answers(const std::string& answer, int count) : ScriptChannel(), size_(answer.size())
    {
        for (int i = 0; i < count; ++i) input += answer;
    }
    std::int32_t Read(void* buffer, std::int32_t count, std::int32_t timeout) override
    {
        if (pos > 0 && pos % size_ == 0 && pos != silentAt_) {
            silentAt_ = pos;
            return 0;
        }
        return ScriptChannel::Read(buffer, std::min<std::int32_t>(count, std::int32_t(size_ - pos % size_)), timeout);
    }

private:
    std::size_t size_;
    std::size_t silentAt_ = 0;
};

TEST(LineWaits, TheModbusGapIsWaitedOnTheInstalledClock)
{
    struct Case {
        const char* name;
        std::int64_t quietMs;  // between the first answer and the second request
        std::int64_t sleptMs;
    };
    const Case cases[] = {
        {"the next request at once", 0, 7},
        {"3 ms later", 3, 4},
        {"after the gap", 10, 0},
    };
    // One input register at 0, twice.
    const std::string answer = testing::Bytes({0x01, 0x04, 0x02, 0x12, 0x34, 0xB4, 0x47});
    for (const Case& c : cases) {
        RecordedWaits waits;
        Answers line(answer, 2);
        TModbusSerialConnection connection(&line, 1);
        connection.InterFrameGap = 7;
        TModbusRegSet set;
        set.SetFirstReg(0);
        set.SetCount(1);
        connection.ReadInputRegisters(set);
        EXPECT_TRUE(waits.sleeps.empty()) << c.name << ": the first request waited";
        waits.micros += c.quietMs * 1000;
        connection.ReadInputRegisters(set);
        std::int64_t slept = 0;
        for (const std::int64_t ms : waits.sleeps) slept += ms;
        EXPECT_EQ(slept, c.sleptMs) << c.name;
        EXPECT_EQ(set.GetValue(0), 0x1234) << c.name;
        EXPECT_EQ(line.written.size(), 16u) << c.name;
    }
}

TEST(LineWaits, TheFrameExchangeTurnsTheLineThroughTheInstalledWaits)
{
    RecordedWaits waits;
    TSimpleFrame request(0x01);
    request.SetAddress(5);
    request.SetCRC();
    // No echo line and no answer: the request still leaves, RTS around it.
    core::fuzzing::ByteFedPort port(nullptr, 0);
    port.SetBaudRate(9600);
    TNirtFrame answer;
    EXPECT_THROW(SendFrameAndReceive(port, request, answer, 50), core::EDriverError);
    EXPECT_EQ(waits.busy, (std::vector<std::int64_t>{1500, 3000}));
    // The five bytes leave the line before its direction turns.
    ASSERT_EQ(waits.sleeps.size(), 1u);
    EXPECT_EQ(waits.sleeps[0], port.CalcTransmitTime(5) / 1000 + 1);
}

}  // namespace
}  // namespace serial
