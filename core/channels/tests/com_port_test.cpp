// The serial port channel on a pseudo-terminal: opening and its errors,
// settings applied at Init (read back from termios), read time-outs and
// their restoring, purging, the device vanishing and coming back, modem
// lines through the recording seam, and the transmit-time arithmetic.
#include "core/channels/com_port.h"

#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

#include "core/channels/tests/serial_test_support.h"
#include "platform/os/serial_termios_p.h"

namespace core {
namespace {

using testing::CountingCalls;
using testing::LinesScope;
using testing::PtyDevice;
using testing::RegistryScope;
using testing::WaitQueued;

constexpr std::int32_t kCom = 4;  // COM5

// The callable is taken by value, so a std::function from a table of steps works as well as a
// lambda. With no exception the test is marked failed and an error with code -1 is returned.
template <class F>
EDriverError Caught(F raise)
{
    try {
        raise();
    } catch (const EDriverError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return EDriverError("", -1);
}

// TCGETS2 is used because termios2 carries the speed as a plain number in c_ospeed, so a custom
// rate such as 250000 can be compared directly.
termios2 ReadBack(int fd)
{
    termios2 tio{};
    EXPECT_EQ(::ioctl(fd, TCGETS2, &tio), 0);
    return tio;
}

// Members are built in the order declared and destroyed in reverse, so the device goes before the
// lines and the registry. Tests declare the fixture ahead of the port, so the port is destroyed
// while the device and the seams still exist.
struct Fixture {
    explicit Fixture(const char* name) : registry(name), device(kCom, testing::FreshTestFolder(std::string(name) + "_dev")) {}
    RegistryScope registry;
    LinesScope lines;
    PtyDevice device;
    // Shared with the port: the test keeps its own pointer to switch failures on and to read the
    // open and close counts.
    std::shared_ptr<CountingCalls> calls = std::make_shared<CountingCalls>();
};

// Needs no fixture: the settings, the name and the computed time-outs are available on a port that
// was not opened.
TEST(ComPort, Defaults)
{
    TComPort port;
    EXPECT_EQ(port.BaudRate(), 2400);
    EXPECT_EQ(port.Parity(), kParityNone);
    EXPECT_EQ(port.StopBits(), kStopBitsOne);
    EXPECT_EQ(port.DataBits(), 8);
    EXPECT_EQ(port.ReadTotalTimeout(), 0);
    EXPECT_EQ(port.WriteTotalTimeout(), 0);
    EXPECT_TRUE(port.CheckParityErrors());
    EXPECT_TRUE(port.EnableDtrControl());
    EXPECT_FALSE(port.EnableRtsControl());
    EXPECT_FALSE(port.CtsOutFlowControl());
    EXPECT_EQ(port.ComNumber(), 0);
    EXPECT_FALSE(port.IsOpened());
    EXPECT_FALSE(port.WasOpened());
    EXPECT_TRUE(port.IsComPort());
    EXPECT_EQ(port.ChannelType(), kChannelPlain);
    EXPECT_EQ(port.DriverName(), "Драйвер COM-порта");
    EXPECT_EQ(port.HardwareVersion(), -1);
    EXPECT_EQ(port.GetChannelNumber(), 0);
    // Numbers count from 0, the displayed name from 1: number 2 is COM3.
    port.SetComNumber(2);
    EXPECT_EQ(port.Endpoint(), "COM3");
    EXPECT_FALSE(port.GetHasMirror());
    port.SetHasMirror(true);
    EXPECT_TRUE(port.GetHasMirror());
    // Read time-out 0 reads what is buffered: interval all ones.
    EXPECT_EQ(port.Timeouts(), (os::SerialTimeouts{os::kSerialMaxWord, 0, 0, 0, 0}));
}

TEST(ComPort, OpenErrors)
{
    Fixture f("com_port_open_errors");
    // Keeps the device open during the whole table, which is what makes the "in use" row fail.
    TComPort holder(f.calls);
    holder.Open(kCom);
    struct Case {
        const char* name;
        std::int32_t comNumber;
        std::int32_t code;
        const char* message;
    };
    // 0 to 255 is the accepted range. A number outside it gives 257 before a device is looked for,
    // hence no LastError in the text. 200 is in range but has no device, so it gets as far as
    // opening and ends in 259.
    const Case cases[] = {
        {"below 0", -1, 257, "Драйвер COM-порта: Неправильный номер COM-порта."},
        {"above 255", 256, 257, "Драйвер COM-порта: Неправильный номер COM-порта."},
        {"in use", kCom, 259, "Драйвер COM-порта: Ошибка открытия СОМ-порта (LastError=16)"},
        {"no device", 200, 259, "Драйвер COM-порта: Ошибка открытия СОМ-порта (LastError=2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows run one after another, and a last error left by one would be added to the
        // message of the next.
        os::SetLastError(0);
        TComPort port(f.calls);
        const EDriverError e = Caught([&] { port.Open(c.comNumber); });
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_EQ(e.Message(), c.message);
        EXPECT_FALSE(port.IsOpened());
        // A port that failed its first opening does not count as opened. WasOpened is true for a
        // port that lost its handle later and is reopened by its next call.
        EXPECT_FALSE(port.WasOpened());
    }
}

TEST(ComPort, SettingsAppliedAtOpen)
{
    // The last four flags are the expected termios bits. cts, dtr and rts serve both as the
    // setting made and as the result expected.
    struct Case {
        const char* name;
        std::int32_t baud;
        std::uint8_t parity;
        std::uint8_t stopBits;
        bool cts;
        bool dtr;
        bool rts;
        bool parodd, cmspar, cstopb, inpck;
    };
    // CMSPAR turns the parity bit into a fixed one: with PARODD it is mark, without it space. Odd
    // is PARODD alone, and even sets neither, so INPCK is what tells even from no parity. One and
    // a half stop bits share CSTOPB with two.
    const Case cases[] = {
        {"defaults 2400 8N1", 2400, kParityNone, kStopBitsOne, false, true, false, false, false, false, false},
        {"odd, two stop bits, custom speed", 250000, kParityOdd, kStopBitsTwo, false, true, false, true, false, true,
         true},
        {"mark, one and a half", 9600, kParityMark, kStopBitsOnePointFive, true, false, true, true, true, true, true},
        {"space", 19200, kParitySpace, kStopBitsOne, false, false, false, false, true, false, true},
        {"even", 4800, kParityEven, kStopBitsOne, false, true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f("com_port_settings");
        TComPort port(f.calls);
        // The settings are made before the port has a handle, so they are stored first and reach
        // the device in Open.
        port.SetBaudRate(c.baud);
        port.SetParity(c.parity);
        port.SetStopBits(c.stopBits);
        port.SetCtsOutFlowControl(c.cts);
        port.SetEnableDtrControl(c.dtr);
        port.SetEnableRtsControl(c.rts);
        port.Open(kCom);
        ASSERT_TRUE(port.IsOpened());
        EXPECT_TRUE(port.WasOpened());
        // Read from the descriptor, not from the port's getters, which would return the stored
        // values even if they had not been applied.
        const termios2 tio = ReadBack(port.GetHandle());
        EXPECT_EQ(tio.c_ospeed, static_cast<std::uint32_t>(c.baud));
        EXPECT_EQ((tio.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((tio.c_cflag & CMSPAR) != 0, c.cmspar);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.cts);
        // CheckParityErrors is left at its default of true in every row, yet INPCK stays off
        // without parity: both are needed to switch the check on.
        EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.inpck);
        // The pseudo-terminal has no modem lines, so their state comes from the recording seam.
        EXPECT_EQ(f.lines.lines->dtr, c.dtr);
        EXPECT_EQ(f.lines.lines->rts, c.rts);
        os::SerialTimeouts t;
        ASSERT_TRUE(os::SerialGetTimeouts(port.GetHandle(), t));
        EXPECT_EQ(t, port.Timeouts());
    }
}

TEST(ComPort, InitFailureClosesTheHandleAtOpen)
{
    Fixture f("com_port_init_failure");
    // The device opens normally and fails only when its settings are applied, so Open holds a
    // handle at the moment of the error and must release it.
    f.calls->failSetState = true;
    TComPort port(f.calls);
    const EDriverError e = Caught([&] { port.Open(kCom); });
    EXPECT_EQ(e.ErrorCode(), 260);
    EXPECT_EQ(e.Message(), "Драйвер COM-порта: Не удалаcь проинициализировать СOM-порт. (LastError=5)");
    EXPECT_FALSE(port.IsOpened());
    // Exactly one close: none would leave the device held, and a second could hit a descriptor
    // number already in use elsewhere.
    EXPECT_EQ(f.calls->closes.load(), 1);
    // Nothing holds the device any more.
    const int fd = os::SerialOpen(f.device.SlavePath());
    EXPECT_GE(fd, 0);
    os::SerialClose(fd);
}

TEST(ComPort, ReadTimeoutsAndTheirRestoring)
{
    Fixture f("com_port_reads");
    TComPort port(f.calls);
    port.Open(kCom);
    // The time-outs that belong to the default of 0; each row must leave the port with exactly
    // these.
    const os::SerialTimeouts atOnce{os::kSerialMaxWord, 0, 0, 0, 0};
    // A timeout of -1 takes the port's default; another value holds for that one call. atLeastMs
    // is the shortest time the call may take.
    struct Case {
        const char* name;
        std::string waiting;
        std::int32_t count;
        std::int32_t timeout;
        std::string expected;
        int atLeastMs;
    };
    const Case cases[] = {
        {"default 0 returns what is buffered", "ab", 5, -1, "ab", 0},
        {"default 0 with nothing buffered", "", 5, -1, "", 0},
        {"own time-out runs out", "", 3, 60, "", 60},
        {"own time-out, complete answer", "xyz", 3, 2000, "xyz", 0},
        {"same as the default", "q", 4, 0, "q", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.waiting.empty()) {
            f.device.Send(c.waiting);
            // Bytes sent by the other end need a moment to arrive. With a time-out of 0 the read
            // does not wait for them, so without this it could return too few.
            ASSERT_TRUE(WaitQueued(port.GetHandle(), static_cast<std::uint32_t>(c.waiting.size())));
        }
        std::string buffer(static_cast<size_t>(c.count), '\0');
        const auto start = std::chrono::steady_clock::now();
        const std::int32_t got = port.Read(buffer.data(), c.count, c.timeout);
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(buffer.substr(0, static_cast<size_t>(got)), c.expected);
        // A lower bound alone, as a loaded machine may take longer. In the 60 ms row it proves
        // that the call's own time-out was used, since the default of 0 would return at once.
        EXPECT_GE(waited, c.atLeastMs);
        // A call with its own time-out changes the one on the handle for its duration. The stored
        // value, the computed set and the set on the handle must be back afterwards, or the next
        // read with -1 would wait too long.
        EXPECT_EQ(port.ReadTotalTimeout(), 0);
        EXPECT_EQ(port.Timeouts(), atOnce);
        os::SerialTimeouts t;
        ASSERT_TRUE(os::SerialGetTimeouts(port.GetHandle(), t));
        EXPECT_EQ(t, atOnce);
    }
    // ReadBuffer turns a short answer into 264.
    os::SetLastError(0);
    char byte;
    // Nothing is buffered and -1 takes the default of 0, so Read returns 0 without an error and
    // ReadBuffer raises for the missing byte.
    const EDriverError e = Caught([&] { port.ReadBuffer(&byte, 1, -1); });
    EXPECT_EQ(e.ErrorCode(), 264);
    EXPECT_EQ(e.Message(), "Драйвер COM-порта: Нет ответа от запрашиваемого устройства.");
}

TEST(ComPort, WaitForCountTimeout)
{
    Fixture f("com_port_wait_count");
    TComPort port(f.calls);
    port.SetReadTotalTimeout(kWaitForCount);
    // Easily confused with time-out 0: kWaitForCount makes all five values zero, while 0 sets the
    // interval to all ones and returns at once. An ordinary time-out such as 150 appears twice, as
    // the interval and as the total.
    EXPECT_EQ(port.Timeouts(), (os::SerialTimeouts{0, 0, 0, 0, 0}));
    port.SetReadTotalTimeout(150);
    EXPECT_EQ(port.Timeouts(), (os::SerialTimeouts{150, 0, 150, 0, 0}));
    port.Open(kCom);
    f.device.Send("1234");
    // With all four bytes queued first, the read that waits for its full count can finish at once.
    ASSERT_TRUE(WaitQueued(port.GetHandle(), 4));
    char buffer[4];
    EXPECT_EQ(port.Read(buffer, 4, kWaitForCount), 4);
    // The kWaitForCount given to Read was for that call; the port's own 150 is back.
    EXPECT_EQ(port.ReadTotalTimeout(), 150);
}

TEST(ComPort, RefusedTimeoutChangeRestoresAndFails)
{
    Fixture f("com_port_refused_timeouts");
    TComPort port(f.calls);
    port.Open(kCom);
    const os::SerialTimeouts before = port.Timeouts();
    // Set after Open, because opening puts time-outs on the handle too and would fail already.
    f.calls->failSetTimeouts = true;
    // On an open port the new value goes to the handle at once, so the refusal shows up in the
    // setter. The stored value must then go back to 0, or the port would report a time-out that is
    // not in force.
    const EDriverError e = Caught([&] { port.SetReadTotalTimeout(500); });
    EXPECT_EQ(e.ErrorCode(), 260);
    EXPECT_EQ(port.ReadTotalTimeout(), 0);
    EXPECT_EQ(port.Timeouts(), before);
    // Failed closed the handle but the port reopens on the next call.
    EXPECT_FALSE(port.IsOpened());
    EXPECT_TRUE(port.WasOpened());
    // Has to come before the read: the reopening sets the time-outs again and would be refused as
    // well.
    f.calls->failSetTimeouts = false;
    char buffer[2];
    // The read reopens the port without a word to the caller. It returns 0 because nothing is
    // buffered and the restored time-out is 0.
    EXPECT_EQ(port.Read(buffer, 2, -1), 0);
    EXPECT_TRUE(port.IsOpened());
}

TEST(ComPort, WritesAndPurges)
{
    Fixture f("com_port_write_purge");
    TComPort port(f.calls);
    port.Open(kCom);
    port.WriteBuffer("\x02OK\x03", 4, 1000);
    // The control bytes 0x02 and 0x03 must arrive as they were sent, with nothing added or
    // translated by the terminal.
    EXPECT_EQ(f.device.Receive(4), "\x02OK\x03");
    EXPECT_EQ(port.WriteAndStartDirectRead("Z", 1), 1);
    EXPECT_EQ(f.device.Receive(1), "Z");

    struct Case {
        const char* name;
        // A pointer to member lets the three purges share one loop and the same check.
        void (TComPort::*purge)();
        bool inputDropped;
    };
    const Case cases[] = {
        {"PurgeComm", &TComPort::PurgeComm, true},
        {"ClearInputBuffer", &TComPort::ClearInputBuffer, true},
        {"ClearOutputBuffer keeps the input", &TComPort::ClearOutputBuffer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the input first, so the 3 bytes counted below are this row's "old" and nothing
        // from an earlier row.
        port.ClearPendingInput(0);
        f.device.Send("old");
        ASSERT_TRUE(WaitQueued(port.GetHandle(), 3));
        EXPECT_EQ(port.InputQueueCount(), 3u);
        (port.*c.purge)();
        char buffer[8];
        // Asks for 8 bytes but does not wait for them: 0 if the purge dropped the input, 3 if it
        // was kept.
        EXPECT_EQ(port.ReadImmediate(buffer, 8), c.inputDropped ? 0 : 3);
    }
}

TEST(ComPort, ReadImmediateRestoresTheTimeouts)
{
    Fixture f("com_port_read_immediate");
    TComPort port(f.calls);
    // Differs from the time-outs used for an immediate read, so a failure to restore would show in
    // the last check.
    port.SetReadTotalTimeout(300);
    port.Open(kCom);
    f.device.Send("hi");
    ASSERT_TRUE(WaitQueued(port.GetHandle(), 2));
    char buffer[8];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadImmediate(buffer, 8), 2);
    // 8 bytes are asked for and 2 are there, so a read under the port's own time-outs would have
    // waited 300 ms for more. Finishing sooner shows that they were replaced for the call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    os::SerialTimeouts t;
    ASSERT_TRUE(os::SerialGetTimeouts(port.GetHandle(), t));
    EXPECT_EQ(t, (os::SerialTimeouts{300, 0, 300, 0, 0}));
}

TEST(ComPort, DeviceVanishesAndReturns)
{
    Fixture f("com_port_vanish");
    TComPort port(f.calls);
    // Speed, parity and time-out all differ from the defaults of 2400, none and 0, so a reopening
    // that lost the settings would be noticed.
    port.SetBaudRate(250000);
    port.SetParity(kParityEven);
    port.SetReadTotalTimeout(2000);
    port.Open(kCom);
    ASSERT_EQ(f.calls->opens.load(), 1);

    f.device.Unplug();
    char buffer[4];
    os::SetLastError(0);
    // The first call after the loss finds the dead handle, closes it and raises the read error.
    // WasOpened stays true, which is what allows later calls to open the port again.
    EDriverError e = Caught([&] { port.Read(buffer, 4, -1); });
    EXPECT_EQ(e.ErrorCode(), 262);
    EXPECT_EQ(e.Message(), "Драйвер COM-порта: Не удалось прочитать из COM-порта. (LastError=5)");
    EXPECT_FALSE(port.IsOpened());
    EXPECT_TRUE(port.WasOpened());

    // While the device is away each call waits and fails with its own code.
    struct Step {
        const char* name;
        std::function<void()> call;
        std::int32_t code;
    };
    // The code tells which operation failed, not that the reopening did: 262 for a read, 263 for a
    // write, 261 for a purge.
    const Step steps[] = {
        {"read", [&] { port.Read(buffer, 4, -1); }, 262},
        {"write", [&] { port.Write("x", 1, -1); }, 263},
        {"purge", [&] { port.PurgeComm(); }, 261},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Caught(s.call).ErrorCode(), s.code);
        // Each call waits at least 200 ms before it gives up, so a caller that retries in a loop
        // does not spin. The count of opens stays at 1 while the device is away.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
        EXPECT_EQ(f.calls->opens.load(), 1);
    }

    f.device.Plug();
    // The next call reopens the port with all its settings (Init purges, so
    // the device answers only after that).
    port.PurgeComm();
    EXPECT_TRUE(port.IsOpened());
    f.device.Send("back");
    ASSERT_TRUE(WaitQueued(port.GetHandle(), 4));
    EXPECT_EQ(port.Read(buffer, 4, -1), 4);
    EXPECT_EQ(std::string(buffer, 4), "back");
    // One opening at the start and one after the return; the calls made in between added none.
    EXPECT_EQ(f.calls->opens.load(), 2);
    const termios2 tio = ReadBack(port.GetHandle());
    EXPECT_EQ(tio.c_ospeed, 250000u);
    EXPECT_NE(tio.c_iflag & INPCK, 0u);
    EXPECT_EQ(port.Timeouts(), (os::SerialTimeouts{2000, 0, 2000, 0, 0}));
}

TEST(ComPort, CloseThenReadIsNotOpened)
{
    Fixture f("com_port_close");
    TComPort port(f.calls);
    os::SetLastError(0);
    // Even an empty read with a null buffer is refused on a port that was not opened: the check
    // for an open port comes first.
    EXPECT_EQ(Caught([&] { port.Read(nullptr, 0, -1); }).ErrorCode(), 258);
    port.Open(kCom);
    // A deliberate Close clears WasOpened, unlike a lost device. The read below therefore fails
    // with 258 and does not reopen the port, and the open count stays at 1.
    port.Close();
    EXPECT_FALSE(port.WasOpened());
    os::SetLastError(0);
    const EDriverError e = Caught([&] {
        char b;
        port.Read(&b, 1, -1);
    });
    EXPECT_EQ(e.ErrorCode(), 258);
    EXPECT_EQ(e.Message(), "Драйвер COM-порта: COM-порт не открыт.");
    EXPECT_EQ(f.calls->opens.load(), 1);
}

TEST(ComPort, ModemLinesThroughTheSeam)
{
    Fixture f("com_port_modem_lines");
    TComPort port(f.calls);
    port.SetEnableDtrControl(false);
    port.Open(kCom);
    // Open sets the lines itself. Its calls are dropped here so that the list below holds just the
    // four made by the test.
    f.lines.lines->ClearCalls();
    port.SetRTS();
    port.SetDTR();
    port.ClrRTS();
    port.ClrDTR();
    using E = os::SerialEscape;
    EXPECT_EQ(f.lines.lines->Calls(), (std::vector<E>{E::SetRts, E::SetDtr, E::ClrRts, E::ClrDtr}));
    // A break goes through the same seam (a pseudo-terminal has none).
    f.lines.lines->ClearCalls();
    port.BreakLink();
    EXPECT_EQ(f.lines.lines->Calls(), (std::vector<E>{E::SendBreak}));

    // In the last row the status bits are set but reading them fails. The three answers must be
    // false then, so a failed read counts as a low line whatever bits came with it.
    struct Case {
        const char* name;
        std::uint32_t status;
        bool fails;
        bool cts, dcd, dsr;
    };
    const Case cases[] = {
        {"all low", 0, false, false, false, false},
        {"CTS", os::kModemCtsOn, false, true, false, false},
        {"DCD", os::kModemRlsdOn, false, false, true, false},
        {"DSR and ring", os::kModemDsrOn | os::kModemRingOn, false, false, false, true},
        {"status unreadable", os::kModemCtsOn | os::kModemDsrOn | os::kModemRlsdOn, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.lines.lines->status = c.status;
        f.lines.lines->statusFails = c.fails;
        EXPECT_EQ(port.IsCTS(), c.cts);
        EXPECT_EQ(port.IsDCD(), c.dcd);
        EXPECT_EQ(port.IsDSR(), c.dsr);
    }
}

// A pseudo-terminal has no modem lines (ENOTTY): the failure of a line
// change or status read is dropped, and the driver error raised next in the
// exchange must not name it. Regression: every error after an RTS toggle on
// a pty ended in "(LastError=25)".
TEST(ComPort, DroppedModemLineFailuresLeaveNoLastError)
{
    Fixture f("com_port_dropped_line_errors");
    // The real ioctl lines, not the recording seam.
    const std::shared_ptr<os::ModemLines> recording = os::ReplaceModemLines(nullptr);
    TComPort port(f.calls);
    port.SetEnableDtrControl(false);
    port.Open(kCom);
    os::SetLastError(0);
    // Proves the starting point: the request really fails here and sets ENOTTY. If it succeeded,
    // the rows below would pass without a failure to drop.
    ASSERT_FALSE(os::SerialEscapeFunction(port.GetHandle(), os::SerialEscape::SetRts));
    ASSERT_EQ(os::GetLastError(), ENOTTY) << "a pty refuses modem lines";

    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"SetRTS", [&] { port.SetRTS(); }},
        {"ClrRTS", [&] { port.ClrRTS(); }},
        {"SetDTR", [&] { port.SetDTR(); }},
        {"ClrDTR", [&] { port.ClrDTR(); }},
        {"IsCTS", [&] { EXPECT_FALSE(port.IsCTS()); }},
        {"IsDSR", [&] { EXPECT_FALSE(port.IsDSR()); }},
        {"IsDCD", [&] { EXPECT_FALSE(port.IsDCD()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each call runs twice, from 0 and from EIO. The last error must be the same afterwards
        // both times, so the call has to put the earlier value back; clearing it would pass the
        // first round and fail the second.
        os::SetLastError(0);
        c.call();
        EXPECT_EQ(os::GetLastError(), 0);
        // ReadImpulseCounter serves as the next driver error in line: it raises without touching
        // the device, so a leaked ENOTTY would show at the end of its message.
        EXPECT_EQ(Caught([&] { port.ReadImpulseCounter(); }).Message(), "Драйвер COM-порта: Неподдерживаемая команда");
        // An error of a failed call before the line change is still the one
        // reported.
        os::SetLastError(EIO);
        c.call();
        EXPECT_EQ(os::GetLastError(), EIO);
    }
    // The data still flows.
    EXPECT_EQ(port.Write("ab", 2, -1), 2);
    EXPECT_EQ(f.device.Receive(2), "ab");
    // ReplaceModemLines returned the recording lines when null put the real ones in. They go back
    // before the fixture is destroyed.
    os::ReplaceModemLines(recording);
}

TEST(ComPort, UnsupportedCounters)
{
    // Not opened on purpose: the refusal is the unsupported command with code 0, not the 258 of a
    // closed port.
    TComPort port;
    os::SetLastError(0);
    EXPECT_EQ(Caught([&] { port.ReadImpulseCounter(); }).Message(), "Драйвер COM-порта: Неподдерживаемая команда");
    EXPECT_EQ(Caught([&] { port.ClearImpulseCounter(); }).ErrorCode(), 0);
}

TEST(ComPort, CalcTransmitTime)
{
    struct Case {
        const char* name;
        std::int32_t count, baud, dataBits;
        std::uint8_t parity, stopBits;
        std::int64_t expected;
    };
    // Microseconds, from the bits of a frame: start, data, parity if used, and stop. 8N1 has 10
    // bits, so 10 bytes at 9600 take 100 / 9600 s = 10416.67, expected as 10417. 8E2 has 12 bits
    // and gives 12500. The large row is 10,000,000 bits, and scaling that to microseconds needs
    // 64-bit arithmetic.
    const Case cases[] = {
        {"9600 8N1, 10 bytes", 10, 9600, 8, kParityNone, kStopBitsOne, 10417},
        {"9600 8E2, 10 bytes", 10, 9600, 8, kParityEven, kStopBitsTwo, 12500},
        {"one and a half counts as two", 10, 9600, 8, kParityEven, kStopBitsOnePointFive, 12500},
        {"2400 7O1, 1 byte", 1, 2400, 7, kParityOdd, kStopBitsOne, 4167},
        {"no bytes", 0, 9600, 8, kParityNone, kStopBitsOne, 0},
        {"no baud rate is no division by zero", 10, 0, 8, kParityNone, kStopBitsOne, 0},
        {"large count", 1000000, 115200, 8, kParityNone, kStopBitsOne, 86805556},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TComPort port;
        port.SetBaudRate(c.baud);
        port.SetDataBits(c.dataBits);
        port.SetParity(c.parity);
        port.SetStopBits(c.stopBits);
        EXPECT_EQ(port.CalcTransmitTime(c.count), c.expected);
    }
}

TEST(ComPort, InitCloneTakesTheOtherPortsSettings)
{
    TComPort source;
    // The values differ from the defaults, so a setting that is not copied shows up below.
    source.SetBaudRate(19200);
    source.SetParity(kParityOdd);
    source.SetReadTotalTimeout(70);
    source.SetWriteTotalTimeout(90);
    source.SetStopBits(kStopBitsTwo);
    source.SetEventMask(4);
    TComPort copy;
    copy.InitClone(source);
    EXPECT_EQ(copy.BaudRate(), 19200);
    EXPECT_EQ(copy.Parity(), kParityOdd);
    EXPECT_EQ(copy.ReadTotalTimeout(), 70);
    EXPECT_EQ(copy.WriteTotalTimeout(), 90);
    EXPECT_EQ(copy.StopBits(), kStopBitsTwo);
    EXPECT_EQ(copy.EventMask(), 4u);
    // The computed time-outs must follow the copied value, not stay at those of a new port.
    EXPECT_EQ(copy.Timeouts().readConstant, 70u);
    EXPECT_EQ(source.BaudRate(), 19200);
}

}  // namespace
}  // namespace core
