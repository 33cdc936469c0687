// The pty far end: framing by silence and as a byte stream, line settings
// read through the master (bytes at other settings ignored), the RS-485
// echo and the faults on demand.
#include "devices/pumps/testing/line_far_end.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/os/serial_port.h"

namespace pumps::testing {
namespace {

// Answers every request with "<" + request + ">"; records the chunks.
class EchoDevice : public TLineFarEnd::Device {
public:
    std::string Answer(const std::string& received) override
    {
        std::lock_guard<std::mutex> l(lock);
        chunks.push_back(received);
        return "<" + received + ">";
    }
    std::string Corrupt(LineFault fault, const std::string& answer) override
    {
        return fault == LineFault::BadCheck ? answer + "!" : answer.substr(0, 1);
    }
    void Break() override
    {
        std::lock_guard<std::mutex> l(lock);
        chunks.push_back("<break>");
    }
    std::mutex lock;
    std::vector<std::string> chunks;
};

// The program's side: the slave opened as a serial port.
class Slave {
public:
    Slave(const std::string& path, const os::SerialState& state)
    {
        fd_ = os::SerialOpen(path);
        if (fd_ >= 0) os::SerialSetState(fd_, state);
    }
    ~Slave()
    {
        if (fd_ >= 0) os::SerialClose(fd_);
    }
    bool IsOpen() const { return fd_ >= 0; }
    void Send(const std::string& bytes)
    {
        std::uint32_t written = 0;
        os::SerialWrite(fd_, bytes.data(), static_cast<std::uint32_t>(bytes.size()), written);
    }
    // Reads until count bytes came or the line stayed silent for quietMs.
    std::string Receive(size_t count, int quietMs = 300)
    {
        std::string got;
        while (got.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, quietMs) <= 0) break;
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }

private:
    int fd_ = -1;
};

os::SerialState State(std::uint32_t baud, os::SerialParity parity, os::SerialStopBits stop = os::SerialStopBits::One,
                      std::uint8_t bits = 8)
{
    os::SerialState s;
    s.baudRate = baud;
    s.parity = parity;
    s.stopBits = stop;
    s.byteSize = bits;
    return s;
}

TEST(LineFarEndTest, LineSettingsDecideWhetherTheDeviceHears)
{
    struct Case {
        const char* name;
        os::SerialState port;
        bool heard;
    };
    const LineSettings device{9600, 8, os::SerialParity::Odd, os::SerialStopBits::One};
    const Case cases[] = {
        {"same settings", State(9600, os::SerialParity::Odd), true},
        {"other rate", State(19200, os::SerialParity::Odd), false},
        {"even parity", State(9600, os::SerialParity::Even), false},
        {"mark parity", State(9600, os::SerialParity::Mark), false},
        {"space parity", State(9600, os::SerialParity::Space), false},
        {"two stop bits", State(9600, os::SerialParity::Odd, os::SerialStopBits::Two), false},
        {"no parity", State(9600, os::SerialParity::None), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EchoDevice dev;
        TLineFarEnd end(dev, device, TLineFarEnd::Framing::Silence);
        end.Start();
        Slave slave(end.SlavePath(), c.port);
        ASSERT_TRUE(slave.IsOpen());
        slave.Send("ab");
        const std::string answer = slave.Receive(4, c.heard ? 2000 : 300);
        EXPECT_EQ(answer, c.heard ? "<ab>" : "");
        EXPECT_EQ(end.IgnoredChunks() > 0, !c.heard);
        end.Stop();
    }
}

TEST(LineFarEndTest, MarkAndSpaceParityAreReadThroughTheMaster)
{
    for (auto parity : {os::SerialParity::Mark, os::SerialParity::Space}) {
        EchoDevice dev;
        TLineFarEnd end(dev, LineSettings{4800, 8, parity, os::SerialStopBits::One}, TLineFarEnd::Framing::Silence);
        end.Start();
        Slave slave(end.SlavePath(), State(4800, parity));
        slave.Send("x");
        EXPECT_EQ(slave.Receive(3, 2000), "<x>");
        end.Stop();
    }
}

TEST(LineFarEndTest, EchoComesBeforeTheAnswerAndFaultsApplyToTheNextAnswers)
{
    struct Case {
        const char* name;
        LineFault fault;
        std::string expected;  // after the echo
        bool echoChanged;
    };
    const Case cases[] = {
        {"no fault", LineFault::None, "<q>", false},
        {"silence", LineFault::Silence, "", false},
        {"late answer still comes", LineFault::LateAnswer, "<q>", false},
        {"garbage", LineFault::Garbage, std::string("\x00\x13\x77\xE5", 4), false},
        {"bad check byte made by the device", LineFault::BadCheck, "<q>!", false},
        {"short frame made by the device", LineFault::ShortFrame, "<", false},
        {"foreign address made by the device", LineFault::ForeignAddress, "<", false},
        {"changed echo, answer intact", LineFault::ChangedEcho, "<q>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EchoDevice dev;
        TLineFarEnd end(dev, LineSettings{}, TLineFarEnd::Framing::Silence);
        end.SetEcho(true);
        end.InjectFault(c.fault, 1, 20);
        end.Start();
        Slave slave(end.SlavePath(), State(9600, os::SerialParity::None));
        slave.Send("q");
        const std::string got = slave.Receive(1 + c.expected.size(), 500);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0] != 'q', c.echoChanged);
        EXPECT_EQ(got.substr(1), c.expected);
        // The fault was spent: the next answer is clean.
        slave.Send("r");
        EXPECT_EQ(slave.Receive(4, 2000), "r<r>");
        end.Stop();
    }
}

// A test that sets the next fault while a late answer is on its way gets
// that fault on the next answer: the late one spends only its own.
TEST(LineFarEndTest, AFaultSetWhileAnAnswerIsLateIsLeftForTheNextAnswer)
{
    EchoDevice dev;
    TLineFarEnd end(dev, LineSettings{}, TLineFarEnd::Framing::Silence);
    end.InjectFault(LineFault::LateAnswer, 1, 300);
    end.Start();
    Slave slave(end.SlavePath(), State(9600, os::SerialParity::None));
    slave.Send("q");
    // The device has the request, so the late fault is taken: set the next.
    for (int i = 0; i < 400; ++i) {
        {
            std::lock_guard<std::mutex> l(dev.lock);
            if (!dev.chunks.empty()) break;
        }
        ::usleep(5000);
    }
    end.InjectFault(LineFault::Garbage, 1);
    EXPECT_EQ(slave.Receive(3, 2000), "<q>");
    slave.Send("r");
    EXPECT_EQ(slave.Receive(4, 2000), std::string("\x00\x13\x77\xE5", 4));
    slave.Send("s");
    EXPECT_EQ(slave.Receive(3, 2000), "<s>");
    end.Stop();
}

TEST(LineFarEndTest, ByteStreamHandsOnChunksWithoutWaitingForSilence)
{
    EchoDevice dev;
    TLineFarEnd end(dev, LineSettings{}, TLineFarEnd::Framing::ByteStream);
    end.Start();
    Slave slave(end.SlavePath(), State(9600, os::SerialParity::None));
    // Each byte gets its answer before the next goes out: a device that
    // waited for a silence would still be collecting.
    for (char ch : std::string("xyz")) {
        slave.Send(std::string(1, ch));
        EXPECT_EQ(slave.Receive(3, 2000), std::string("<") + ch + ">");
    }
    end.Stop();
    EXPECT_EQ(dev.chunks.size(), 3u);
}

// A pseudo-terminal has no break: the program's break, through the
// modem-line seam, reaches the device in its place among the chunks.
TEST(LineFarEndTest, BreakReachesTheDevice)
{
    EchoDevice dev;
    TLineFarEnd end(dev, LineSettings{}, TLineFarEnd::Framing::ByteStream);
    end.Start();
    {
        FarEndModemLinesScope lines(end);
        Slave slave(end.SlavePath(), State(9600, os::SerialParity::None));
        slave.Send("a");
        EXPECT_EQ(slave.Receive(3, 2000), "<a>");
        EXPECT_TRUE(os::SerialEscapeFunction(0, os::SerialEscape::SendBreak));
        EXPECT_TRUE(os::SerialEscapeFunction(0, os::SerialEscape::SetRts));
        slave.Send("b");
        EXPECT_EQ(slave.Receive(3, 2000), "<b>");
    }
    end.Stop();
    EXPECT_EQ(end.Breaks(), 1);
    EXPECT_EQ(dev.chunks, (std::vector<std::string>{"a", "<break>", "b"}));
}

}  // namespace
}  // namespace pumps::testing
