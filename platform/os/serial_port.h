// Serial ports over termios: the handful of calls the station's port class
// makes (open, line settings, time-outs, read, write, purge, modem lines),
// with the meanings the port class was written against, so that the layer
// above keeps one model of a serial line.
//
// What a reader must know before changing this:
//  1. Handles are file descriptors opened non-blocking; reads and writes
//     wait with poll. Every call returns false with the last error set
//     (os::GetLastError) on failure.
//  2. Time-outs are the five-word record of the port class (read interval,
//     read multiplier, read constant, write multiplier, write constant, all
//     milliseconds). The kernel keeps nothing like it, so this layer keeps
//     the record per descriptor: SerialOpen starts it at zero, SerialClose
//     drops it, SerialDuplicate copies it. Read rules:
//       - interval all ones, multiplier and constant 0: return at once with
//         what is buffered;
//       - interval and multiplier all ones, constant between: wait up to the
//         constant for the first byte, then return what is there;
//       - otherwise a total limit of multiplier x count + constant (none when
//         both are 0) and, once a byte has come, an interval limit between
//         bytes (none when 0). All zero waits until count bytes came.
//     Writes: a total limit of multiplier x count + constant, none when 0.
//  3. Line settings: any baud rate (termios2 with BOTHER), 5 to 8 data bits,
//     none/odd/even/mark/space parity (mark and space by CMSPAR), one or two
//     stop bits. One and a half stop bits is asked for as two: termios has
//     no such setting, and a UART given two stop bits at 5 data bits sends
//     one and a half.
//  4. Modem lines (RTS, DTR, CTS, DSR, RI, DCD) go through ModemLines, which
//     tests and pseudo-terminals (which have no modem lines) replace. A
//     failure to set DTR or RTS while applying line settings is ignored, as
//     a port without those lines still carries data.
//  5. COM numbers (COM1 is 1) name device paths through the workstation's
//     table in the registry store: HKLM "Software\Nirtek Systems\SerialPorts",
//     string value "COM<n>" holding the path. Without a value the path is
//     /dev/ttyS<n-1>.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace os {

struct SerialTimeouts {
    std::uint32_t readInterval = 0;
    std::uint32_t readMultiplier = 0;
    std::uint32_t readConstant = 0;
    std::uint32_t writeMultiplier = 0;
    std::uint32_t writeConstant = 0;
    bool operator==(const SerialTimeouts&) const = default;
};

// "All ones" in a time-out word.
constexpr std::uint32_t kSerialMaxWord = 0xFFFFFFFFu;

// Parity and stop-bit values of the line settings record.
enum class SerialParity : std::uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class SerialStopBits : std::uint8_t { One = 0, OnePointFive = 1, Two = 2 };

// The line settings record.
struct SerialState {
    std::uint32_t baudRate = 9600;
    std::uint8_t byteSize = 8;
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    bool parityCheck = false;  // check received parity when a parity is set
    bool ctsOutFlow = false;   // output waits for CTS (hardware flow control)
    bool dtrOn = false;        // DTR raised and held while the port is open
    bool rtsOn = false;        // RTS raised and held while the port is open
};

// Purge flags.
constexpr std::uint32_t kPurgeTxAbort = 0x1;
constexpr std::uint32_t kPurgeRxAbort = 0x2;
constexpr std::uint32_t kPurgeTxClear = 0x4;
constexpr std::uint32_t kPurgeRxClear = 0x8;

// Modem-line functions. SendBreak holds the line in the break condition for
// 0.25 to 0.5 s (tcsendbreak) and returns when it is over; a
// pseudo-terminal has no break.
enum class SerialEscape : std::uint32_t { SetRts = 3, ClrRts = 4, SetDtr = 5, ClrDtr = 6, SendBreak = 8 };

// Modem status bits.
constexpr std::uint32_t kModemCtsOn = 0x10;
constexpr std::uint32_t kModemDsrOn = 0x20;
constexpr std::uint32_t kModemRingOn = 0x40;
constexpr std::uint32_t kModemRlsdOn = 0x80;  // DCD, the receive-line signal

// The modem-line seam. The default drives the lines with TIOCMBIS/TIOCMBIC,
// breaks the line with tcsendbreak and reads the lines with TIOCMGET.
class ModemLines {
public:
    virtual ~ModemLines() = default;
    virtual bool Escape(int fd, SerialEscape function) = 0;
    virtual bool GetStatus(int fd, std::uint32_t& status) = 0;
};

// Replaces the process-wide modem-line implementation (nullptr restores the
// default) and returns the previous one. A start-up or test step.
std::shared_ptr<ModemLines> ReplaceModemLines(std::shared_ptr<ModemLines> lines);

// The device path of COM<comNumber> (see rule 5); empty for numbers below 1.
std::string ComPortDevicePath(int comNumber);
// The workstation table entry; an empty path removes it. False when the
// registry store cannot be written.
bool SetComPortDevicePath(int comNumber, std::string_view path);
// The device of COM<comNumber> exists at this moment.
bool ComPortExists(int comNumber);

// Opens a serial device for reading and writing, exclusively (TIOCEXCL;
// a port another process holds open fails with EBUSY); -1 on failure.
int SerialOpen(std::string_view path);
bool SerialClose(int fd);
// A second descriptor for the same open port with the same time-outs.
int SerialDuplicate(int fd);

bool SerialGetState(int fd, SerialState& state);
bool SerialSetState(int fd, const SerialState& state);
bool SerialGetTimeouts(int fd, SerialTimeouts& timeouts);
bool SerialSetTimeouts(int fd, const SerialTimeouts& timeouts);

bool SerialRead(int fd, void* buffer, std::uint32_t count, std::uint32_t& bytesRead);
bool SerialWrite(int fd, const void* buffer, std::uint32_t count, std::uint32_t& bytesWritten);
bool SerialPurge(int fd, std::uint32_t flags);
// Waits until the output queue has been sent.
bool SerialFlush(int fd);
// Bytes waiting in the input queue.
bool SerialInputQueueCount(int fd, std::uint32_t& count);
// Event masks have no meaning here (nothing waits for serial events); the
// call is accepted for any open descriptor.
bool SerialSetMask(int fd, std::uint32_t mask);

bool SerialEscapeFunction(int fd, SerialEscape function);
bool SerialGetModemStatus(int fd, std::uint32_t& status);

}  // namespace os
