// Serial ports over termios2 ioctls. <termios.h> is deliberately not
// included: its struct termios clashes with the kernel's from
// <asm/termbits.h>, and only the kernel's termios2 carries arbitrary baud
// rates (BOTHER). tcflush and tcdrain are therefore their ioctls, TCFLSH
// and TCSBRK. Rules the callers rely on are in serial_port.h.
#include "platform/os/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <unordered_map>

#include "platform/os/clock.h"
#include "platform/os/last_error.h"
#include "platform/os/registry.h"
#include "platform/os/serial_termios_p.h"

namespace os {

namespace {

constexpr const char* kComTableKey = "Software\\Nirtek Systems\\SerialPorts";

// What the kernel does not keep for us, per open descriptor.
struct PortRecord {
    SerialTimeouts timeouts;
    bool dtrOn = false;
    bool rtsOn = false;
};

std::mutex g_recordsLock;
std::unordered_map<int, PortRecord> g_records;

PortRecord RecordOf(int fd)
{
    std::lock_guard<std::mutex> lock(g_recordsLock);
    auto it = g_records.find(fd);
    return it != g_records.end() ? it->second : PortRecord{};
}

void StoreRecord(int fd, const PortRecord& record)
{
    std::lock_guard<std::mutex> lock(g_recordsLock);
    g_records[fd] = record;
}

bool Fail(int code)
{
    SetLastError(code);
    return false;
}

bool FailErrno()
{
    CaptureErrno();
    return false;
}

class IoctlModemLines : public ModemLines {
public:
    bool Escape(int fd, SerialEscape function) override
    {
        int bits = 0;
        unsigned long request = TIOCMBIS;
        switch (function) {
        case SerialEscape::SetRts: bits = TIOCM_RTS; break;
        case SerialEscape::ClrRts: bits = TIOCM_RTS; request = TIOCMBIC; break;
        case SerialEscape::SetDtr: bits = TIOCM_DTR; break;
        case SerialEscape::ClrDtr: bits = TIOCM_DTR; request = TIOCMBIC; break;
        // tcsendbreak(fd, 0), without <termios.h>.
        case SerialEscape::SendBreak: return ::ioctl(fd, TCSBRK, 0) == 0 || FailErrno();
        default: return Fail(EINVAL);
        }
        return ::ioctl(fd, request, &bits) == 0 || FailErrno();
    }

    bool GetStatus(int fd, std::uint32_t& status) override
    {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) != 0)
            return FailErrno();
        status = ((bits & TIOCM_CTS) ? kModemCtsOn : 0) | ((bits & TIOCM_DSR) ? kModemDsrOn : 0) |
                 ((bits & TIOCM_RNG) ? kModemRingOn : 0) | ((bits & TIOCM_CAR) ? kModemRlsdOn : 0);
        return true;
    }
};

std::mutex g_linesLock;
std::shared_ptr<ModemLines> g_lines;

std::shared_ptr<ModemLines> CurrentModemLines()
{
    std::lock_guard<std::mutex> lock(g_linesLock);
    if (!g_lines)
        g_lines = std::make_shared<IoctlModemLines>();
    return g_lines;
}

// Milliseconds to hand poll for a deadline in nanoseconds; -1 for none.
int PollMillis(std::int64_t deadline)
{
    if (deadline < 0)
        return -1;
    const std::int64_t left = deadline - MonotonicNanos();
    if (left <= 0)
        return 0;
    const std::int64_t ms = (left + 999999) / 1000000;
    return ms > 2147483647 ? 2147483647 : static_cast<int>(ms);
}

std::int64_t DeadlineAfter(std::uint64_t millis)
{
    return MonotonicNanos() + static_cast<std::int64_t>(millis) * 1000000;
}

// Waits for the descriptor to become ready; 1 ready, 0 time-out, -1 error
// (last error set). A hung-up line is an error: pseudo-terminals report
// their master going away this way, serial adapters their removal.
int WaitReady(int fd, short events, std::int64_t deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, PollMillis(deadline));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            CaptureErrno();
            return -1;
        }
        if (r == 0)
            return 0;
        if (p.revents & POLLNVAL) {
            SetLastError(EBADF);
            return -1;
        }
        if (p.revents & events)
            return 1;
        SetLastError(EIO);
        return -1;
    }
}

bool HungUp(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

std::shared_ptr<ModemLines> ReplaceModemLines(std::shared_ptr<ModemLines> lines)
{
    std::lock_guard<std::mutex> lock(g_linesLock);
    std::shared_ptr<ModemLines> previous = std::move(g_lines);
    g_lines = std::move(lines);
    return previous;
}

std::string ComPortDevicePath(int comNumber)
{
    if (comNumber < 1)
        return {};
    const std::string name = "COM" + std::to_string(comNumber);
    try {
        TRegistry reg(RegRoot::LocalMachine);
        if (reg.OpenKeyReadOnly(kComTableKey) && reg.ValueExists(name)) {
            std::string path = reg.ReadString(name);
            if (!path.empty())
                return path;
        }
    } catch (const rtl::Exception&) {
        // A value of another type is no entry.
    }
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

bool SetComPortDevicePath(int comNumber, std::string_view path)
{
    if (comNumber < 1)
        return Fail(EINVAL);
    const std::string name = "COM" + std::to_string(comNumber);
    try {
        TRegistry reg(RegRoot::LocalMachine);
        if (!reg.OpenKey(kComTableKey, true))
            return false;
        if (path.empty()) {
            reg.DeleteValue(name);
            return true;
        }
        reg.WriteString(name, path);
        return true;
    } catch (const rtl::Exception&) {
        return Fail(EACCES);
    }
}

bool ComPortExists(int comNumber)
{
    const std::string path = ComPortDevicePath(comNumber);
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

int SerialOpen(std::string_view path)
{
    const std::string p(path);
    const int fd = ::open(p.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        CaptureErrno();
        return -1;
    }
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        CaptureErrno();
        ::close(fd);
        return -1;
    }
    // Exclusive use: TIOCEXCL stops other opens of the device (root
    // excepted), the lock stops our own programs, root included.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        SetLastError(code);
        return -1;
    }
    ::ioctl(fd, TIOCEXCL);
    StoreRecord(fd, PortRecord{});
    return fd;
}

bool SerialClose(int fd)
{
    {
        std::lock_guard<std::mutex> lock(g_recordsLock);
        g_records.erase(fd);
    }
    return ::close(fd) == 0 || FailErrno();
}

int SerialDuplicate(int fd)
{
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        CaptureErrno();
        return -1;
    }
    StoreRecord(copy, RecordOf(fd));
    return copy;
}

bool SerialGetState(int fd, SerialState& state)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return FailErrno();
    SerialState s = serial_detail::ReadLineSettings(tio);
    const PortRecord record = RecordOf(fd);
    s.dtrOn = record.dtrOn;
    s.rtsOn = record.rtsOn;
    state = s;
    return true;
}

bool SerialSetState(int fd, const SerialState& state)
{
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return FailErrno();
    if (!serial_detail::ApplyLineSettings(state, tio))
        return Fail(EINVAL);
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return FailErrno();
    const std::shared_ptr<ModemLines> lines = CurrentModemLines();
    const int savedError = GetLastError();
    lines->Escape(fd, state.dtrOn ? SerialEscape::SetDtr : SerialEscape::ClrDtr);
    lines->Escape(fd, state.rtsOn ? SerialEscape::SetRts : SerialEscape::ClrRts);
    SetLastError(savedError);
    PortRecord record = RecordOf(fd);
    record.dtrOn = state.dtrOn;
    record.rtsOn = state.rtsOn;
    StoreRecord(fd, record);
    return true;
}

bool SerialGetTimeouts(int fd, SerialTimeouts& timeouts)
{
    if (::fcntl(fd, F_GETFD) < 0)
        return FailErrno();
    timeouts = RecordOf(fd).timeouts;
    return true;
}

bool SerialSetTimeouts(int fd, const SerialTimeouts& timeouts)
{
    if (::fcntl(fd, F_GETFD) < 0)
        return FailErrno();
    PortRecord record = RecordOf(fd);
    record.timeouts = timeouts;
    StoreRecord(fd, record);
    return true;
}

bool SerialRead(int fd, void* buffer, std::uint32_t count, std::uint32_t& bytesRead)
{
    bytesRead = 0;
    const SerialTimeouts t = RecordOf(fd).timeouts;
    const bool immediate = t.readInterval == kSerialMaxWord && t.readMultiplier == 0 && t.readConstant == 0;
    const bool firstByteOnly = t.readInterval == kSerialMaxWord && t.readMultiplier == kSerialMaxWord &&
                               t.readConstant > 0 && t.readConstant < kSerialMaxWord;
    std::int64_t totalDeadline = -1;
    std::int64_t intervalNanos = 0;
    if (immediate) {
        totalDeadline = MonotonicNanos();
    } else if (firstByteOnly) {
        totalDeadline = DeadlineAfter(t.readConstant);
    } else {
        const std::uint64_t total = static_cast<std::uint64_t>(t.readMultiplier) * count + t.readConstant;
        if (total != 0)
            totalDeadline = DeadlineAfter(total);
        if (t.readInterval != 0 && t.readInterval != kSerialMaxWord)
            intervalNanos = static_cast<std::int64_t>(t.readInterval) * 1000000;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t lastByte = 0;
    while (bytesRead < count) {
        const ssize_t n = ::read(fd, out + bytesRead, count - bytesRead);
        if (n > 0) {
            bytesRead += static_cast<std::uint32_t>(n);
            lastByte = MonotonicNanos();
            if (firstByteOnly)
                break;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return FailErrno();
        // A terminal reads 0 bytes both when nothing is there (VMIN 0) and
        // when the other side hung up; only the hang-up is an error.
        if (n == 0 && HungUp(fd))
            return Fail(EIO);
        if (immediate)
            break;
        std::int64_t deadline = totalDeadline;
        if (bytesRead > 0 && intervalNanos > 0) {
            const std::int64_t intervalDeadline = lastByte + intervalNanos;
            if (deadline < 0 || intervalDeadline < deadline)
                deadline = intervalDeadline;
        }
        const int ready = WaitReady(fd, POLLIN, deadline);
        if (ready < 0)
            return false;
        if (ready == 0)
            break;
    }
    return true;
}

bool SerialWrite(int fd, const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten)
{
    bytesWritten = 0;
    const SerialTimeouts t = RecordOf(fd).timeouts;
    const std::uint64_t total = static_cast<std::uint64_t>(t.writeMultiplier) * count + t.writeConstant;
    const std::int64_t deadline = total != 0 ? DeadlineAfter(total) : -1;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (bytesWritten < count) {
        const ssize_t n = ::write(fd, in + bytesWritten, count - bytesWritten);
        if (n > 0) {
            bytesWritten += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return FailErrno();
        const int ready = WaitReady(fd, POLLOUT, deadline);
        if (ready < 0)
            return false;
        if (ready == 0)
            break;
    }
    return true;
}

namespace {

// The slave side of a pseudo-terminal (Unix 98 numbering, majors 136-143).
bool IsPtySlave(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

}  // namespace

bool SerialPurge(int fd, std::uint32_t flags)
{
    const bool input = (flags & (kPurgeRxAbort | kPurgeRxClear)) != 0;
    // A real port's output purge drops what has not gone out yet, which
    // after a drained write is nothing. A pseudo-terminal has nothing
    // waiting to go out: its output purge drops what was written and its
    // far end has not read yet, bytes a real line would have delivered (the
    // simulated devices of the tests and the demo station lost orders sent
    // without an answer when the driver's next exchange purged before the
    // device read them). There the output half is left out.
    const bool output = (flags & (kPurgeTxAbort | kPurgeTxClear)) != 0 && !IsPtySlave(fd);
    if (!input && !output)
        return ::fcntl(fd, F_GETFD) >= 0 || FailErrno();
    const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
    return ::ioctl(fd, TCFLSH, which) == 0 || FailErrno();
}

bool SerialFlush(int fd)
{
    // TCSBRK with a non-zero argument is tcdrain.
    return ::ioctl(fd, TCSBRK, 1) == 0 || FailErrno();
}

bool SerialInputQueueCount(int fd, std::uint32_t& count)
{
    int waiting = 0;
    if (::ioctl(fd, FIONREAD, &waiting) != 0)
        return FailErrno();
    count = waiting > 0 ? static_cast<std::uint32_t>(waiting) : 0;
    return true;
}

bool SerialSetMask(int fd, std::uint32_t /*mask*/)
{
    return ::fcntl(fd, F_GETFD) >= 0 || FailErrno();
}

bool SerialEscapeFunction(int fd, SerialEscape function)
{
    return CurrentModemLines()->Escape(fd, function);
}

bool SerialGetModemStatus(int fd, std::uint32_t& status)
{
    return CurrentModemLines()->GetStatus(fd, status);
}

namespace serial_detail {

bool ApplyLineSettings(const SerialState& state, termios2& tio)
{
    if (state.baudRate == 0 || state.byteSize < 5 || state.byteSize > 8 ||
        static_cast<unsigned>(state.parity) > 4 || static_cast<unsigned>(state.stopBits) > 2)
        return false;
    // Raw binary line: no echo, no line editing, no character translation,
    // no software flow control.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK | IGNPAR);
    if (state.parity != SerialParity::None && state.parityCheck)
        tio.c_iflag |= INPCK;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = state.baudRate;
    tio.c_ospeed = state.baudRate;
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kSizes[state.byteSize - 5];
    switch (state.parity) {
    case SerialParity::None: break;
    case SerialParity::Odd: tio.c_cflag |= PARENB | PARODD; break;
    case SerialParity::Even: tio.c_cflag |= PARENB; break;
    case SerialParity::Mark: tio.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SerialParity::Space: tio.c_cflag |= PARENB | CMSPAR; break;
    }
    if (state.stopBits != SerialStopBits::One)
        tio.c_cflag |= CSTOPB;
    if (state.ctsOutFlow)
        tio.c_cflag |= CRTSCTS;
    // A blocking read would wait for one byte; ours never block (poll).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return true;
}

SerialState ReadLineSettings(const termios2& tio)
{
    SerialState s;
    s.baudRate = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
    case CS5: s.byteSize = 5; break;
    case CS6: s.byteSize = 6; break;
    case CS7: s.byteSize = 7; break;
    default: s.byteSize = 8; break;
    }
    if (!(tio.c_cflag & PARENB))
        s.parity = SerialParity::None;
    else if (tio.c_cflag & CMSPAR)
        s.parity = (tio.c_cflag & PARODD) ? SerialParity::Mark : SerialParity::Space;
    else
        s.parity = (tio.c_cflag & PARODD) ? SerialParity::Odd : SerialParity::Even;
    s.stopBits = (tio.c_cflag & CSTOPB) ? SerialStopBits::Two : SerialStopBits::One;
    s.parityCheck = (tio.c_iflag & INPCK) != 0;
    s.ctsOutFlow = (tio.c_cflag & CRTSCTS) != 0;
    return s;
}

}  // namespace serial_detail

}  // namespace os
