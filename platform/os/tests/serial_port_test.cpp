// Serial ports on pseudo-terminals: the slave side is opened as the port,
// the test plays the device on the master side. Line settings are read
// back with TCGETS2; modem lines, which pseudo-terminals lack, go through
// a recording ModemLines. A pseudo-terminal forces CS8 and drops PARENB
// whatever is asked, so the size and parity bits are checked on the
// composed termios words as well.
#include "platform/os/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/last_error.h"
#include "platform/os/registry.h"
#include "platform/os/serial_termios_p.h"
#include "platform/os/tests/pty.h"
#include "platform/os/tests/test_folder.h"

namespace os {
namespace {

using testing::Pty;

// Waits (bounded) until the slave sees count bytes in its input queue: the
// pseudo-terminal hands bytes over through a work queue, not at once.
bool WaitQueued(int fd, std::uint32_t count)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::uint32_t queued = 0;
    while (std::chrono::steady_clock::now() < until) {
        // At least count is enough. A failed count is tried again until the deadline, and false
        // then tells the caller that the bytes did not come.
        if (SerialInputQueueCount(fd, queued) && queued >= count)
            return true;
        // Just paces the loop, by 10 ms at most while nothing is waiting; the decision rests on
        // the queue count above.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    return false;
}

// Keeps each line change in order together with its descriptor, and answers a status query with
// whatever the test put in status. Both calls succeed, so a port on a pseudo-terminal behaves as
// if it had modem lines.
class RecordingLines : public ModemLines {
public:
    bool Escape(int fd, SerialEscape function) override
    {
        calls.push_back({fd, function});
        return true;
    }
    bool GetStatus(int /*fd*/, std::uint32_t& value) override
    {
        value = status;
        return true;
    }
    std::vector<std::pair<int, SerialEscape>> calls;
    std::uint32_t status = 0;
};

// ReplaceModemLines hands back the implementation it displaces, which is held here and put back at
// the end of the scope. The replacement is global, so without this later tests would go on using
// the recorder.
class LinesScope {
public:
    explicit LinesScope(std::shared_ptr<ModemLines> lines) : previous_(ReplaceModemLines(std::move(lines))) {}
    ~LinesScope() { ReplaceModemLines(previous_); }

private:
    std::shared_ptr<ModemLines> previous_;
};

// Sends the registry to a fresh folder for tests that change the table of COM ports, and returns
// to the default folders at the end. An object of this class must outlive the table calls of its
// test.
class RegistryScope {
public:
    explicit RegistryScope(const std::string& name)
    {
        const std::string dir = testing::FreshTestFolder(name);
        SetRegistryFolders(dir + "/user", dir + "/machine");
    }
    ~RegistryScope() { SetRegistryFolders({}, {}); }
};

// Takes the size as an int so that rows can ask for sizes a port must refuse, such as 4 or 9.
// Fields not named here, DTR and RTS among them, keep their defaults.
SerialState State(std::uint32_t baud, int size, SerialParity parity, SerialStopBits stop, bool check = false,
                  bool cts = false)
{
    SerialState s;
    s.baudRate = baud;
    s.byteSize = static_cast<std::uint8_t>(size);
    s.parity = parity;
    s.stopBits = stop;
    s.parityCheck = check;
    s.ctsOutFlow = cts;
    return s;
}

TEST(SerialPort, ComposedTermiosWords)
{
    struct Case {
        const char* name;
        SerialState state;
        tcflag_t size;
        bool parenb, parodd, cmspar, cstopb, crtscts, inpck;
        // Kept apart from the requested stop bits because termios has one bit for them, CSTOPB,
        // meaning two. One and a half is sent as two and so reads back as Two.
        SerialStopBits readBackStop;
    };
    using P = SerialParity;
    using S = SerialStopBits;
    // Mark and space parity share PARENB and CMSPAR and differ in PARODD: set, the parity bit is
    // held at 1; clear, at 0. INPCK needs both the check and a parity, so asking for a check with
    // parity None leaves it off.
    const Case cases[] = {
        {"9600 8N1", State(9600, 8, P::None, S::One), CS8, false, false, false, false, false, false, S::One},
        {"2400 7E1 with check", State(2400, 7, P::Even, S::One, true), CS7, true, false, false, false, false, true,
         S::One},
        {"4800 8O2", State(4800, 8, P::Odd, S::Two), CS8, true, true, false, true, false, false, S::Two},
        {"mark parity", State(19200, 8, P::Mark, S::One), CS8, true, true, true, false, false, false, S::One},
        {"space parity", State(19200, 8, P::Space, S::One), CS8, true, false, true, false, false, false, S::One},
        {"5 bits, one and a half stop bits as two", State(1200, 5, P::None, S::OnePointFive), CS5, false, false,
         false, true, false, false, S::Two},
        {"6 bits", State(1200, 6, P::None, S::One), CS6, false, false, false, false, false, false, S::One},
        {"check without parity is no check", State(9600, 8, P::None, S::One, true), CS8, false, false, false, false,
         false, false, S::One},
        {"custom 250000 with CTS flow", State(250000, 8, P::None, S::One, false, true), CS8, false, false, false,
         false, true, false, S::One},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios2 tio{};
        // Starts from the settings of a cooked terminal with the wrong size, parity, stop bits and
        // speed. Code that merely added bits would pass from a zeroed record but fails here: for
        // 8N1 it has to clear PARENB and CSTOPB and replace CS7.
        tio.c_iflag = ICRNL | IXON | IGNPAR;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_lflag = ICANON | ECHO | ISIG;
        tio.c_cflag = CS7 | PARENB | CSTOPB | B9600;
        ASSERT_TRUE(serial_detail::ApplyLineSettings(c.state, tio));
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ((tio.c_cflag & PARENB) != 0, c.parenb);
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((tio.c_cflag & CMSPAR) != 0, c.cmspar);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts);
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.inpck);
        // BOTHER makes the kernel take the speed as a number from c_ospeed. Standard and custom
        // rates go the same way, so 250000 needs no constant of its own.
        EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
        EXPECT_EQ(tio.c_ospeed, c.state.baudRate);
        // Each of these would alter or swallow bytes of a binary protocol: ICRNL turns a carriage
        // return into a line feed, and IXON takes two byte values as flow control.
        EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | IGNPAR), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
        // CREAD turns the receiver on, and CLOCAL makes the port ignore the carrier line, so a
        // device that does not drive it can still be used.
        EXPECT_NE(tio.c_cflag & CREAD, 0u);
        EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
        SerialState back = serial_detail::ReadLineSettings(tio);
        EXPECT_EQ(back.baudRate, c.state.baudRate);
        EXPECT_EQ(back.byteSize, c.state.byteSize);
        EXPECT_EQ(back.parity, c.state.parity);
        EXPECT_EQ(back.stopBits, c.readBackStop);
        EXPECT_EQ(back.ctsOutFlow, c.state.ctsOutFlow);
    }
}

TEST(SerialPort, RefusedSettings)
{
    struct Case {
        const char* name;
        SerialState state;
    };
    const Case cases[] = {
        {"baud 0", State(0, 8, SerialParity::None, SerialStopBits::One)},
        {"4 data bits", State(9600, 4, SerialParity::None, SerialStopBits::One)},
        {"9 data bits", State(9600, 9, SerialParity::None, SerialStopBits::One)},
        {"parity 5", State(9600, 8, static_cast<SerialParity>(5), SerialStopBits::One)},
        {"stop bits 3", State(9600, 8, SerialParity::None, static_cast<SerialStopBits>(3))},
    };
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios2 tio{};
        // Asked twice, of the composing function alone and through an open port, to show that the
        // port call passes the refusal on and sets EINVAL.
        EXPECT_FALSE(serial_detail::ApplyLineSettings(c.state, tio));
        SetLastError(0);
        EXPECT_FALSE(SerialSetState(fd, c.state));
        EXPECT_EQ(GetLastError(), EINVAL);
    }
    SerialClose(fd);
}

TEST(SerialPort, SettingsAppliedToAPseudoTerminal)
{
    auto lines = std::make_shared<RecordingLines>();
    LinesScope scope(lines);
    struct Case {
        const char* name;
        SerialState state;
        bool parodd, cmspar, cstopb, crtscts, inpck;
    };
    // The rows share one descriptor, so each must also undo the one before: the second sets CSTOPB
    // and CRTSCTS, and the third expects both cleared.
    const Case cases[] = {
        {"9600 8N1", State(9600, 8, SerialParity::None, SerialStopBits::One), false, false, false, false, false},
        {"custom 250000, odd, two stop bits, CTS", State(250000, 8, SerialParity::Odd, SerialStopBits::Two, true, true),
         true, false, true, true, true},
        {"1200 mark parity", State(1200, 7, SerialParity::Mark, SerialStopBits::One), true, true, false, false, false},
        {"31250 space parity, one and a half", State(31250, 8, SerialParity::Space, SerialStopBits::OnePointFive),
         false, true, true, false, false},
    };
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0) << SysErrorMessage(GetLastError());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SerialSetState(fd, c.state)) << SysErrorMessage(GetLastError());
        termios2 tio{};
        // Asks the kernel directly instead of trusting SerialGetState, which could repeat a
        // remembered request.
        ASSERT_EQ(::ioctl(fd, TCGETS2, &tio), 0);
        EXPECT_EQ(tio.c_ospeed, c.state.baudRate);
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((tio.c_cflag & CMSPAR) != 0, c.cmspar);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.crtscts);
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.inpck);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        SerialState back;
        ASSERT_TRUE(SerialGetState(fd, back));
        // The speed alone is compared, because the pseudo-terminal changes size and parity and
        // would make a correct read-back differ.
        EXPECT_EQ(back.baudRate, c.state.baudRate);
    }
    SerialClose(fd);
}

TEST(SerialPort, DtrAndRtsFollowTheSettings)
{
    auto lines = std::make_shared<RecordingLines>();
    LinesScope scope(lines);
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0);
    SerialState s = State(9600, 8, SerialParity::None, SerialStopBits::One);
    s.dtrOn = true;
    s.rtsOn = false;
    ASSERT_TRUE(SerialSetState(fd, s));
    s.dtrOn = false;
    s.rtsOn = true;
    ASSERT_TRUE(SerialSetState(fd, s));
    ASSERT_TRUE(SerialEscapeFunction(fd, SerialEscape::ClrRts));
    using E = SerialEscape;
    // Each SerialSetState gives two calls, DTR before RTS, whether or not the line changes; the
    // fifth comes from the direct escape.
    const std::vector<std::pair<int, SerialEscape>> expected = {
        {fd, E::SetDtr}, {fd, E::ClrRts}, {fd, E::ClrDtr}, {fd, E::SetRts}, {fd, E::ClrRts}};
    EXPECT_EQ(lines->calls, expected);
    SerialState back;
    ASSERT_TRUE(SerialGetState(fd, back));
    // The state tells what the last SerialSetState asked for. The ClrRts sent afterwards does not
    // show in it, so rtsOn is still true.
    EXPECT_FALSE(back.dtrOn);
    EXPECT_TRUE(back.rtsOn);
    // Set on the recorder and read through the port, which shows that the status word passes
    // unchanged.
    lines->status = kModemCtsOn | kModemRlsdOn;
    std::uint32_t status = 0;
    ASSERT_TRUE(SerialGetModemStatus(fd, status));
    EXPECT_EQ(status, kModemCtsOn | kModemRlsdOn);
    SerialClose(fd);
}

TEST(SerialPort, PseudoTerminalHasNoModemLinesWithoutTheSeam)
{
    LinesScope scope(nullptr);  // the ioctl implementation
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0);
    // The ioctl reaches a terminal that has no such lines, and its error must come through as the
    // last error.
    EXPECT_FALSE(SerialEscapeFunction(fd, SerialEscape::SetDtr));
    EXPECT_EQ(GetLastError(), ENOTTY);
    // Line settings still apply: a port without modem lines carries data.
    EXPECT_TRUE(SerialSetState(fd, State(9600, 8, SerialParity::None, SerialStopBits::One)));
    SerialClose(fd);
}

TEST(SerialPort, ReadsFollowTheTimeouts)
{
    constexpr std::uint32_t kMax = kSerialMaxWord;
    struct Case {
        const char* name;
        // In order: interval, multiplier per byte, constant, then the two for writing. The total
        // limit of a read is multiplier times count plus constant: {0, 10, 40} with a count of 4
        // gives 10 * 4 + 40 = 80 ms, the wait expected in that row.
        SerialTimeouts timeouts;
        std::string waiting;  // bytes the device sent before the read
        std::uint32_t count;
        std::string expected;
        int atLeastMs;  // the read must have waited this long
    };
    // The largest word changes the meaning of the interval. With multiplier and constant zero, a
    // read returns at once with what is buffered; with the multiplier at the largest word too, it
    // waits up to the constant for a first byte. An ordinary interval, such as 30, ends the read
    // once no byte has followed the last for that long.
    const Case cases[] = {
        {"at once: what is buffered", {kMax, 0, 0, 0, 0}, "abc", 10, "abc", 0},
        {"at once: nothing buffered", {kMax, 0, 0, 0, 0}, "", 10, "", 0},
        {"total limit runs out with nothing", {0, 0, 60, 0, 0}, "", 4, "", 60},
        {"total limit with a partial answer", {0, 10, 40, 0, 0}, "xy", 4, "xy", 80},
        {"all zero: complete count returns", {0, 0, 0, 0, 0}, "1234", 4, "1234", 0},
        {"count reached before the limit", {0, 0, 5000, 0, 0}, "12345", 3, "123", 0},
        {"interval ends a partial answer", {30, 0, 0, 0, 0}, "pq", 8, "pq", 30},
        {"first byte only", {kMax, kMax, 3000, 0, 0}, "zz", 8, "zz", 0},
        {"first byte wait runs out", {kMax, kMax, 50, 0, 0}, "", 8, "", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pseudo-terminal per row, since some rows leave bytes unread: "count reached" takes
        // 3 of 5.
        Pty pty;
        const int fd = SerialOpen(pty.SlavePath());
        ASSERT_GE(fd, 0);
        // Also turns off line mode, in which the terminal would hold back bytes such as "abc"
        // until a line break came.
        ASSERT_TRUE(SerialSetState(fd, State(9600, 8, SerialParity::None, SerialStopBits::One)));
        ASSERT_TRUE(SerialSetTimeouts(fd, c.timeouts));
        if (!c.waiting.empty()) {
            pty.Send(c.waiting);
            // The read must find the bytes already there. Without this wait an "at once" row could
            // run ahead of the delivery and get nothing.
            ASSERT_TRUE(WaitQueued(fd, static_cast<std::uint32_t>(c.waiting.size())));
        }
        std::string buffer(c.count, '\0');
        std::uint32_t got = 99;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SerialRead(fd, buffer.data(), c.count, got)) << SysErrorMessage(GetLastError());
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(buffer.substr(0, got), c.expected);
        // A lower bound alone, as a busy machine can stretch a wait by any amount.
        EXPECT_GE(waited, c.atLeastMs);
        SerialClose(fd);
    }
}

TEST(SerialPort, WritesReachTheDeviceUntranslated)
{
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SerialSetState(fd, State(9600, 8, SerialParity::None, SerialStopBits::One)));
    // Holds bytes a terminal likes to change: with output processing on, the line feed would go
    // out as two bytes. The length is given because of the NUL in the middle.
    const std::string frame("\x02\n\r\x00\xff\x03", 6);
    std::uint32_t written = 0;
    ASSERT_TRUE(SerialWrite(fd, frame.data(), static_cast<std::uint32_t>(frame.size()), written));
    EXPECT_EQ(written, frame.size());
    EXPECT_TRUE(SerialFlush(fd));
    EXPECT_EQ(pty.Receive(frame.size()), frame);
    SerialClose(fd);
}

TEST(SerialPort, PurgeDropsTheQueuesAsked)
{
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool inputCleared;
    };
    // Either input flag alone empties the input queue; the output flags must leave it as it is.
    const Case cases[] = {
        {"input clear", kPurgeRxClear, true},
        {"input abort", kPurgeRxAbort, true},
        {"output only keeps the input", kPurgeTxAbort | kPurgeTxClear, false},
        {"both directions", kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear, true},
        {"no flags", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        const int fd = SerialOpen(pty.SlavePath());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SerialSetState(fd, State(9600, 8, SerialParity::None, SerialStopBits::One)));
        pty.Send("stale");
        ASSERT_TRUE(WaitQueued(fd, 5));
        ASSERT_TRUE(SerialPurge(fd, c.flags));
        // Starts at a value neither outcome gives, so a count that was not stored shows up.
        std::uint32_t queued = 99;
        ASSERT_TRUE(SerialInputQueueCount(fd, queued));
        EXPECT_EQ(queued, c.inputCleared ? 0u : 5u);
        // A second look, by reading. The read has to return at once, because after a purge there
        // may be nothing left to end a waiting one.
        SerialTimeouts atOnce;
        atOnce.readInterval = kSerialMaxWord;
        ASSERT_TRUE(SerialSetTimeouts(fd, atOnce));
        char buffer[8];
        std::uint32_t got = 0;
        ASSERT_TRUE(SerialRead(fd, buffer, sizeof buffer, got));
        EXPECT_EQ(got, c.inputCleared ? 0u : 5u);
        SerialClose(fd);
    }
}

// A frame written (and drained) before a purge is on the line: a real
// port's purge finds nothing of it left to drop. A pseudo-terminal's output
// purge dropped whatever its far end had not read yet, so a driver that
// sends an order without an answer and purges before its next exchange
// lost the order whenever it ran faster than the far end's reader (the
// optimised build, every time).
TEST(SerialPort, APurgeAfterAWriteKeepsWhatWasWritten)
{
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SerialSetState(fd, State(9600, 8, SerialParity::None, SerialStopBits::One)));
    std::string sent;
    // Nothing is read on the far side until the loop ends, so each purge runs with the earlier
    // frames still unread there. The frames add up to 10 * 8 + 90 * 9 + 100 * 10 = 1890 bytes.
    for (int i = 0; i < 200; ++i) {
        const std::string frame = "frame " + std::to_string(i) + ";";
        std::uint32_t written = 0;
        ASSERT_TRUE(SerialWrite(fd, frame.data(), static_cast<std::uint32_t>(frame.size()), written));
        ASSERT_EQ(written, frame.size());
        ASSERT_TRUE(SerialFlush(fd));
        ASSERT_TRUE(SerialPurge(fd, kPurgeTxAbort | kPurgeRxAbort | kPurgeTxClear | kPurgeRxClear));
        sent += frame;
    }
    const std::string got = pty.Receive(sent.size());
    // Compares with EXPECT_TRUE so that a failure prints two sizes, not two long strings.
    EXPECT_TRUE(got == sent) << "the far end got " << got.size() << " of " << sent.size() << " bytes";
    SerialClose(fd);
}

TEST(SerialPort, DeviceVanishesAndReturns)
{
    RegistryScope registry("serial_port_vanish");
    // The table names a link that goes with the device (Pty::LinkAs).
    const std::string link = testing::FreshTestFolder("serial_port_vanish_dev") + "/ttyCOM7";
    // The table keeps the link's path, not the device behind it, so the same entry serves both
    // pseudo-terminals of this test.
    ASSERT_TRUE(SetComPortDevicePath(7, link));
    auto pty = std::make_unique<Pty>();
    pty->LinkAs(link);
    ASSERT_TRUE(ComPortExists(7));
    const int fd = SerialOpen(ComPortDevicePath(7));
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(SerialSetState(fd, State(9600, 8, SerialParity::None, SerialStopBits::One)));
    SerialTimeouts waitLong;
    // Long enough to tell the two endings apart: a read that noticed nothing would last the full 5
    // seconds and fail the check on the elapsed time.
    waitLong.readConstant = 5000;
    ASSERT_TRUE(SerialSetTimeouts(fd, waitLong));

    pty->CloseMaster();  // the adapter is pulled out
    char buffer[4];
    std::uint32_t got = 0;
    SetLastError(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SerialRead(fd, buffer, sizeof buffer, got));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // not the time-out
    EXPECT_EQ(GetLastError(), EIO);
    // The link went away with the device, so the path in the table leads nowhere although the
    // entry is still there.
    EXPECT_FALSE(ComPortExists(7));
    // The descriptor stays valid after the device is gone and still has to be closed.
    EXPECT_TRUE(SerialClose(fd));

    // The old object is destroyed here, after the new one is made. Its link_ is already empty, so
    // its destructor removes nothing, and the link made next stays.
    pty = std::make_unique<Pty>();  // plugged in again
    pty->LinkAs(link);
    EXPECT_TRUE(ComPortExists(7));
    const int again = SerialOpen(ComPortDevicePath(7));
    ASSERT_GE(again, 0);
    // The new terminal starts with its own defaults, so settings made on the old descriptor must
    // be applied again.
    ASSERT_TRUE(SerialSetState(again, State(9600, 8, SerialParity::None, SerialStopBits::One)));
    pty->Send("ok");
    ASSERT_TRUE(WaitQueued(again, 2));
    SerialTimeouts atOnce;
    atOnce.readInterval = kSerialMaxWord;
    ASSERT_TRUE(SerialSetTimeouts(again, atOnce));
    ASSERT_TRUE(SerialRead(again, buffer, sizeof buffer, got));
    EXPECT_EQ(std::string(buffer, got), "ok");
    SerialClose(again);
}

TEST(SerialPort, OpenIsExclusiveAndRefusesNonTerminals)
{
    const std::string dir = testing::FreshTestFolder("serial_port_open");
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0);
    struct Case {
        const char* name;
        std::string path;
        int error;
    };
    const std::string plainFile = dir + "/not-a-port";
    // Makes an empty file and closes it in one step. Should open fail, close gets -1 and fails
    // too, which stops the test here.
    ASSERT_EQ(::close(::open(plainFile.c_str(), O_CREAT | O_WRONLY, 0600)), 0);
    // The first row depends on fd staying open through the loop, as a port is busy just while
    // someone holds it.
    const Case cases[] = {
        {"port in use", pty.SlavePath(), EBUSY},
        {"missing device", dir + "/ttyS99", ENOENT},
        {"regular file", plainFile, ENOTTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(SerialOpen(c.path), -1);
        EXPECT_EQ(GetLastError(), c.error);
    }
    SerialClose(fd);
    // Closing must give up the exclusive hold, or the port could not be opened again in the same
    // process.
    const int again = SerialOpen(pty.SlavePath());
    EXPECT_GE(again, 0);
    SerialClose(again);
}

TEST(SerialPort, TimeoutRecordPerDescriptor)
{
    Pty pty;
    const int fd = SerialOpen(pty.SlavePath());
    ASSERT_GE(fd, 0);
    SerialTimeouts t;
    ASSERT_TRUE(SerialGetTimeouts(fd, t));
    EXPECT_EQ(t, SerialTimeouts{});
    // Five different numbers, so that two swapped fields would be noticed.
    const SerialTimeouts set{1, 2, 3, 4, 5};
    ASSERT_TRUE(SerialSetTimeouts(fd, set));
    ASSERT_TRUE(SerialGetTimeouts(fd, t));
    EXPECT_EQ(t, set);
    // The duplicate is a descriptor of its own and starts with the time-outs of the one it was
    // made from.
    const int copy = SerialDuplicate(fd);
    ASSERT_GE(copy, 0);
    ASSERT_TRUE(SerialGetTimeouts(copy, t));
    EXPECT_EQ(t, set);
    SerialClose(copy);
    SerialClose(fd);
    // The record ends with its descriptor. Were it left behind, a later port given the same number
    // would inherit old time-outs.
    EXPECT_FALSE(SerialGetTimeouts(fd, t));
    EXPECT_EQ(GetLastError(), EBADF);
}

TEST(SerialPort, ComNumbersToDevicePaths)
{
    RegistryScope registry("serial_port_table");
    ASSERT_TRUE(SetComPortDevicePath(3, "/dev/ttyUSB0"));
    struct Case {
        const char* name;
        int com;
        const char* path;
    };
    // By default COM ports count from 1 and device names from 0, so COM12 is ttyS11. An entry in
    // the table takes precedence, and numbers below 1 give an empty path.
    const Case cases[] = {
        {"COM1 by default", 1, "/dev/ttyS0"},
        {"COM12 by default", 12, "/dev/ttyS11"},
        {"table entry", 3, "/dev/ttyUSB0"},
        {"COM0 is no port", 0, ""},
        {"negative is no port", -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComPortDevicePath(c.com), c.path);
    }
    // An empty path removes the entry, and COM3 falls back to its default, ttyS2.
    ASSERT_TRUE(SetComPortDevicePath(3, ""));
    EXPECT_EQ(ComPortDevicePath(3), "/dev/ttyS2");
    // Refused for its number: /dev/null would pass as a character device.
    EXPECT_FALSE(SetComPortDevicePath(0, "/dev/null"));
    // A table entry naming something that is not a character device is no port.
    const std::string dir = testing::FreshTestFolder("serial_port_table_files");
    // Storing the path succeeds even for a folder; the kind of file is looked at when
    // ComPortExists is asked.
    ASSERT_TRUE(SetComPortDevicePath(4, dir));
    EXPECT_FALSE(ComPortExists(4));
}

}  // namespace
}  // namespace os
