// The maker's pump controller command set; see the header.
#include "devices/pumps/drivers/nirt/nirt_frames.h"

#include <array>
#include <cstring>

#include "core/base/money/ucy.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::nirt {

namespace {

// Builds the pump controller's request frames, reads its answers and runs one request and its
// answer over the port. A setter checks a value against its field, converts it to the unit used on
// the line and stores it as BCD or binary; the getters reverse that. ExchangeFrame sends a built
// frame and fills an answer frame, ResponseFrameFor checks that frame's length and wraps it in the
// class its command calls for, and StatusResult turns the wrapped answer and a status byte into a
// result code. The wrapper refers to the answer frame without copying it, so the frame must
// outlive it.
constexpr std::int64_t kRtsLeadMicros = 1500;
constexpr std::int64_t kRtsTailMicros = 3000;
constexpr std::int32_t kEchoTimeoutMs = 100;
constexpr std::int32_t kCollisionPauseMs = 100;
constexpr std::int32_t kAnswerTimeoutMs = 50;

[[noreturn]] void OutOfRange(const char* what, std::int64_t value)
{
    core::Raise(core::EDriverError(rtl::Format("%s вне допустимых пределов: %d", {what, value}), core::kDrvErrBadData));
}

// Compares in 64 bits and returns the value, so a setter can wrap it around the expression it then
// narrows. With a maximum of 9999, 9999 passes while 10000 and -1 raise; after the cast alone, -1
// would have looked like a large positive number.
std::int64_t Checked(const char* what, std::int64_t value, std::int64_t max)
{
    if (value < 0 || value > max) OutOfRange(what, value);
    return value;
}

}  // namespace

// The money setters go through this before their range check, so the limits count minor units: at
// two decimals 45.67 becomes 4567.
std::int64_t MoneyToUnits(Currency money)
{
    return core::ucy::CurrencyToUnits(money);
}

Currency UnitsToMoney(std::int64_t units)
{
    return core::ucy::UnitsToCurrency(units);
}

// ---- Requests ----

void TStartRequestFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    SetCommand(kCmdStart);
    SetDataLength(5);
}

void TStartRequestFrame::SetDose(std::int64_t ml)
{
    // The check is on ml, before the division: the maximum of 9999990 gives 999999, the six digits
    // that three BCD bytes hold.
    SetDataBCD(0, 3, static_cast<std::uint32_t>(Checked("Доза", ml, kMaxShortVolumeMl) / 10));
}

std::int64_t TStartRequestFrame::GetDose() const
{
    return static_cast<std::int64_t>(GetDataBCD(0, 3)) * 10;
}

void TStartRequestFrame::SetPrice(Currency price)
{
    SetDataBCD(3, 2, static_cast<std::uint32_t>(Checked("Цена", MoneyToUnits(price), kMaxShortPriceUnits)));
}

Currency TStartRequestFrame::GetPrice() const
{
    return UnitsToMoney(GetDataBCD(3, 2));
}

// The base constructor has already laid out the short frame, because a virtual call made in a
// constructor stays in the class being constructed. The derived constructor then calls this
// version, which replaces the command and the length.
void TSetLongDozeRequestFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    SetCommand(kCmdLongStart);
    SetDataLength(6);
}

void TSetLongDozeRequestFrame::SetDose(std::int64_t ml)
{
    // Whole ml with no division, so the last digit survives: 12,345 ml reads back as 12,345, where
    // the short frame gives 12,340.
    SetDataDWordAt(0, static_cast<std::uint32_t>(Checked("Доза", ml, UINT32_MAX)));
}

std::int64_t TSetLongDozeRequestFrame::GetDose() const
{
    return GetDataDWordAt(0);
}

void TSetLongDozeRequestFrame::SetPrice(Currency price)
{
    // Two binary bytes reach 65535 units, where the two BCD bytes of the short frame end at 9999.
    SetDataWordAt(4, static_cast<std::uint16_t>(Checked("Цена", MoneyToUnits(price), UINT16_MAX)));
}

Currency TSetLongDozeRequestFrame::GetPrice() const
{
    return UnitsToMoney(GetDataWordAt(4));
}

void TStartByCostRequestFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    SetCommand(kCmdStartByCost);
    SetDataLength(5);
}

void TStartByCostRequestFrame::SetAmount(Currency amount)
{
    // Six BCD digits of minor units: at two decimals the largest amount is 9999.99.
    SetDataBCD(0, 3, static_cast<std::uint32_t>(Checked("Сумма", MoneyToUnits(amount), kMaxShortAmountUnits)));
}

Currency TStartByCostRequestFrame::GetAmount() const
{
    return UnitsToMoney(GetDataBCD(0, 3));
}

void TStartByCostRequestFrame::SetPrice(Currency price)
{
    SetDataBCD(3, 2, static_cast<std::uint32_t>(Checked("Цена", MoneyToUnits(price), kMaxShortPriceUnits)));
}

Currency TStartByCostRequestFrame::GetPrice() const
{
    return UnitsToMoney(GetDataBCD(3, 2));
}

void TSetLongCostRequestFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    SetCommand(kCmdLongStartByCost);
    SetDataLength(6);
}

void TSetLongCostRequestFrame::SetAmount(Currency amount)
{
    SetDataDWordAt(0, static_cast<std::uint32_t>(Checked("Сумма", MoneyToUnits(amount), UINT32_MAX)));
}

Currency TSetLongCostRequestFrame::GetAmount() const
{
    return UnitsToMoney(GetDataDWordAt(0));
}

void TSetLongCostRequestFrame::SetPrice(Currency price)
{
    SetDataWordAt(4, static_cast<std::uint16_t>(Checked("Цена", MoneyToUnits(price), UINT16_MAX)));
}

Currency TSetLongCostRequestFrame::GetPrice() const
{
    return UnitsToMoney(GetDataWordAt(4));
}

void TGetParamFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    SetCommand(kCmdGetParam);
    SetDataLength(1);
}

void TSetCounterFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    SetCommand(kCmdSetCounter);
    SetDataLength(3);
}

void TSetCounterFrame::SetCounter(std::int64_t ml)
{
    // The division drops the part of a litre, so 1,234,567 ml is sent as 1234. The limit applies
    // to litres.
    SetDataBCD(0, 3, static_cast<std::uint32_t>(Checked("Счетчик", ml / 1000, 999999)));
}

void TSetMlCounterFrame::InitFrame()
{
    TNirtFrame::InitFrame();
    // The command is the same as in the litre form; the two frames differ in unit and in length, 5
    // data bytes against 3.
    SetCommand(kCmdSetCounter);
    SetDataLength(5);
}

void TSetMlCounterFrame::SetCounter(std::int64_t ml)
{
    // Ten digits do not fit 32 bits, hence the 64-bit BCD writer.
    SetDataBCD64(0, 5, static_cast<std::uint64_t>(Checked("Счетчик", ml / 10, 9999999999LL)));
}

void TFrameWithTransNo::InitFrame()
{
    TNirtFrame::InitFrame();
    SetDataLength(1);
    // Zero stands until SetTransNo is called; the constructor sets the command after this method
    // returns.
    SetDataByteAt(0, 0);
}

TNirtFrame StartWithParamsFrame(bool longFrames, std::int64_t doseMl, std::int64_t number4, std::int64_t number6)
{
    TNirtFrame frame;
    // The dose takes four binary bytes in the long form and three BCD bytes in the short one. The
    // later fields shift with it, giving 9 or 8 data bytes.
    const int at = longFrames ? 4 : 3;
    frame.SetCommand(longFrames ? kCmdLongStartWithParams : kCmdStartWithParams);
    frame.SetDataLength(at + 5);
    if (longFrames) frame.SetDataDWordAt(0, static_cast<std::uint32_t>(Checked("Доза", doseMl, UINT32_MAX)));
    else frame.SetDataBCD(0, 3, static_cast<std::uint32_t>(Checked("Доза", doseMl, kMaxShortVolumeMl) / 10));
    frame.SetDataBCD(at, 2, static_cast<std::uint32_t>(Checked("Параметр", number4, 9999)));
    frame.SetDataBCD(at + 2, 3, static_cast<std::uint32_t>(Checked("Параметр", number6, 999999)));
    return frame;
}

TNirtFrame ConfirmWithStampFrame(bool longFrames, std::int64_t volumeMl, std::uint8_t transNo, std::uint64_t stamp)
{
    TNirtFrame frame;
    const int at = longFrames ? 4 : 3;
    frame.SetCommand(longFrames ? kCmdLongConfirmStamp : kCmdConfirmStamp);
    // One byte of transaction number and six of stamp follow the volume: 11 data bytes in the long
    // form, 10 in the short.
    frame.SetDataLength(at + 7);
    if (longFrames) frame.SetDataDWordAt(0, static_cast<std::uint32_t>(Checked("Объем", volumeMl, UINT32_MAX)));
    else frame.SetDataBCD(0, 3, static_cast<std::uint32_t>(Checked("Объем", volumeMl, kMaxShortVolumeMl) / 10));
    frame.SetDataByteAt(at, transNo);
    // Lowest byte first: the stamp 0x30650E0709 goes out as 09 07 0E 65 30 00.
    for (int i = 0; i < 6; ++i) frame.SetDataByteAt(at + 1 + i, static_cast<std::uint8_t>(stamp >> (8 * i)));
    return frame;
}

TNirtFrame SetParamFrame(std::uint8_t number, const std::string& value)
{
    // A frame holds 251 bytes after its command; the number takes one.
    if (value.size() > 250) OutOfRange("Длина параметра", static_cast<std::int64_t>(value.size()));
    TNirtFrame frame;
    frame.SetCommand(kCmdSetParam);
    // An empty value still sends the parameter number, as the single data byte.
    frame.SetDataLength(static_cast<std::int32_t>(value.size()) + 1);
    frame.SetDataByteAt(0, number);
    for (std::size_t i = 0; i < value.size(); ++i)
        frame.SetDataByteAt(static_cast<std::int32_t>(i) + 1, static_cast<std::uint8_t>(value[i]));
    return frame;
}

TNirtFrame SetAndReportCounterFrame(std::int64_t ml, std::uint32_t word)
{
    TNirtFrame frame;
    frame.SetCommand(kCmdSetAndReportCounter);
    frame.SetDataLength(9);
    frame.SetDataBCD64(0, 5, static_cast<std::uint64_t>(Checked("Счетчик", ml / 10, 9999999999LL)));
    frame.SetDataDWordAt(5, word);
    return frame;
}

int TemperatureFromAnswer(const TNirtFrame& answer)
{
    // Both tests come before the word is read. The cast below restores the sign: 0xFFF9 is -7 half
    // degrees and gives -3, while unsigned it would give 32764.
    if (answer.GetCommand() != kAnsTemperature || answer.GetDataLength() < 2)
        core::Raise(core::EDriverError(rtl::Format("short response %.2x: %d data bytes",
                                                   {static_cast<int>(answer.GetCommand()), answer.GetDataLength()}),
                                       core::kDrvErrBadData));
    // C++ division truncates toward zero, as the device counts.
    return static_cast<std::int16_t>(answer.GetDataWordAt(0)) / 2;
}

// ---- Answers ----

std::uint8_t TResponseFrame::StatusByte() const
{
    const int length = frame_.GetDataLength();
    // A frame with nothing after its header gives 0, the same as a status with no bits set.
    // ResponseFrameFor rules that case out when it is called with its default of one status byte.
    return length > HeaderSize() ? frame_.GetDataByteAt(length - 1) : 0;
}

bool TResponseFrame::HasSideStatus(int n) const
{
    // With a header of 4, the status of nozzle 2 sits at position 5 and needs at least 6 data
    // bytes.
    return n >= 1 && frame_.GetDataLength() >= HeaderSize() + n;
}

std::uint8_t TResponseFrame::SideStatus(int n) const
{
    return HasSideStatus(n) ? frame_.GetDataByteAt(HeaderSize() + n - 1) : 0;
}

std::int64_t TDozeResponseFrame::GetDose() const
{
    return static_cast<std::int64_t>(frame_.GetDataBCD(1, 3)) * 10;
}

std::int64_t TLongDozeResponseFrame::GetDose() const
{
    return static_cast<std::int64_t>(frame_.GetDataDWordAt(1)) / 10 * 10;
}

std::int64_t TRequestDoseResponseFrame::Ordered() const
{
    const std::int64_t value = frame_.GetDataBCD(1, 3);
    return ByAmount() ? value : value * 10;
}

// Raises instead of returning null, so callers may dereference the result at once. The answer
// keeps a reference to frame, so a temporary must not be passed.
std::unique_ptr<TResponseFrame> ResponseFrameFor(const TNirtFrame& frame, int statusBytes)
{
    std::unique_ptr<TResponseFrame> answer;
    switch (frame.GetCommand()) {
    case kAnsStatus: answer = std::make_unique<TResponseFrame>(frame); break;
    case kAnsDose: answer = std::make_unique<TDozeResponseFrame>(frame); break;
    case kAnsLongDose: answer = std::make_unique<TLongDozeResponseFrame>(frame); break;
    case kAnsCounter: answer = std::make_unique<TCounterResponseFrame>(frame); break;
    case kAnsError: answer = std::make_unique<TErrorResponseFrame>(frame); break;
    case kAnsOrderVolume:
    case kAnsOrderAmount: answer = std::make_unique<TRequestDoseResponseFrame>(frame); break;
    default:
        core::Raise(core::EDriverError(
            rtl::Format("unexpected response %.2x", {static_cast<int>(frame.GetCommand())}), core::kDrvErrBadData));
    }
    // The header size comes from the class just created: a dose answer with one status byte needs
    // 5 data bytes. A caller that passes 0 has to test for the status itself, with HasSideStatus.
    if (frame.GetDataLength() < answer->HeaderSize() + statusBytes)
        core::Raise(core::EDriverError(rtl::Format("short response %.2x: %d data bytes",
                                                   {static_cast<int>(frame.GetCommand()), frame.GetDataLength()}),
                                       core::kDrvErrBadData));
    return answer;
}

// True for exactly the two commands that ResponseFrameFor maps to TDozeResponseFrame or its
// subclass, so callers cast on the strength of it. Keep the two in step when a dose command is
// added.
bool IsDoseAnswer(const TResponseFrame& answer)
{
    return answer.Command() == kAnsDose || answer.Command() == kAnsLongDose;
}

bool IsOrderAnswer(const TResponseFrame& answer)
{
    return answer.Command() == kAnsOrderVolume || answer.Command() == kAnsOrderAmount;
}

int StatusResult(const TResponseFrame& answer, std::uint8_t status, bool overflowCounts)
{
    if (IsOrderAnswer(answer)) return kResultOrder;
    const int code = status & kStateMask;
    // A state code other than 0 is passed on even from a dose answer; the finished, overflow and
    // fault results need a dose answer at code 0.
    if (!IsDoseAnswer(answer) || code != 0) return code;
    // Tested before the fault bit: status 0x28 gives 1001 with overflowCounts and 1002 without it.
    if (overflowCounts && (status & kStatusBeyondOrder)) return kResultOverflow;
    if (status & kStatusFault) return kResultFault;
    return kResultFinished;
}

std::uint64_t PackDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const auto field = [](int value, int mask) { return static_cast<std::uint64_t>(value) & static_cast<std::uint64_t>(mask); };
    // Year 24, month 3, day 5 and 14:07:09 pack to 0x30650E0709. The masks keep an oversized value
    // out of the neighbouring field, and the highest field ends at bit 39, so the sixth byte is
    // zero.
    return field(year % 100, 0x7F) << 33 | field(month, 0x0F) << 29 | field(day, 0x1F) << 24 | field(hour, 0xFF) << 16 |
           field(minute, 0xFF) << 8 | field(second, 0xFF);
}

void ExchangeFrame(core::TComPort& port, bool echo, TNirtFrame& request, TNirtFrame& answer, int deviceAddress)
{
    LineTiming& timing = CurrentLineTiming();
    const bool driveRts = !port.AutoRS485();
    // Used on both the normal and the failing path: while RTS stays up, this side holds the line
    // and the device cannot answer.
    const auto release = [&] {
        if (!driveRts) return;
        port.ClrRTS();
        timing.BusyWaitMicros(kRtsTailMicros);
    };
    if (driveRts) {
        port.SetRTS();
        timing.BusyWaitMicros(kRtsLeadMicros);
    }
    try {
        request.send(port);
        // The length counts command and data; three bytes go before them and one follows. A start
        // by volume has length 6 and so takes 10 bytes on the line.
        const std::int32_t frameSize = request.GetLength() + 4;
        if (echo) {
            std::array<std::uint8_t, serial::kFrameBufferSize> mirror{};
            std::int32_t got = 0;
            const std::int64_t deadline = timing.TickMs() + kEchoTimeoutMs;
            while (got < frameSize) {
                // The first read gets the full 100 ms. Once some bytes are in, a later read gets
                // what is left until the deadline, so a trickling echo cannot stretch the wait.
                const std::int64_t left = got == 0 ? kEchoTimeoutMs : deadline - timing.TickMs();
                if (left <= 0) break;
                const std::int32_t n = port.Read(mirror.data() + got, frameSize - got, static_cast<std::int32_t>(left));
                if (n <= 0) break;
                got += n;
            }
            if (got < frameSize) core::Raise(core::EDriverError("ошибка чтения зеркала", serial::kFrameErrNoEcho));
            if (std::memcmp(mirror.data(), request.Buffer.data(), static_cast<std::size_t>(frameSize)) != 0) {
                // RTS drops before the pause, so the line is not held through it. The purge
                // follows the pause to discard what arrived meanwhile.
                if (driveRts) port.ClrRTS();
                timing.SleepMs(kCollisionPauseMs);
                port.PurgeComm();
                core::Raise(core::EDriverError("несовпадение зеркала (коллизия на линии)", core::kDrvErrCollision));
            }
        } else if (driveRts) {
            // The last byte must leave before the direction turns.
            timing.BusyWaitMicros(port.CalcTransmitTime(frameSize));
        }
    } catch (...) {
        release();
        throw;
    }
    release();
    answer.Receive(port, kAnswerTimeoutMs);
    const int from = answer.GetAddress();
    // With a request to address 69 and device address 5, answers from 69 and from 5 pass, and one
    // from 37 raises.
    if (from != request.GetAddress() && from != deviceAddress)
        core::Raise(core::EDriverError(
            rtl::Format("Несоответствие адреса запроса (%d) и ответа (%d)", {int(request.GetAddress()), from}),
            core::kDrvErrBadData));
}

}  // namespace pumps::nirt
