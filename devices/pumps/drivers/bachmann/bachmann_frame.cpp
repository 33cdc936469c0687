// Adapter frames and parity; see the header.
#include "devices/pumps/drivers/bachmann/bachmann_frame.h"

#include <bit>
#include <exception>
#include <string>

#include "core/base/runtime/log.h"
#include "core/channels/com_port.h"
#include "devices/pumps/line_timing.h"
#include "platform/rtl/format.h"

namespace pumps::bachmann {

namespace {

// Builds, sends and checks the frames of the protocol adapter on a line whose parity bits are made
// in software. AdapterExchange runs one transaction: it takes the line, sends the image that
// WireImage makes, reads back the echo if the line returns one, releases the line and only then
// lets Receive collect the answer. Receive leaves the header and data in Buffer as plain 7-bit
// values, and AdapterCount relies on that step having passed. Failures leave as exceptions, after
// RTS has been dropped.
constexpr std::int32_t kAdapterReadMs = 100;
constexpr std::int32_t kAdapterSettleMs = 50;
constexpr std::int32_t kAdapterAnswerMs = 50;
constexpr std::int64_t kRtsRaiseMicros = 1500;
constexpr std::int64_t kRtsDropMicros = 3000;

int Ones7(std::uint8_t b)
{
    return std::popcount(static_cast<unsigned>(b & 0x7F));
}

}  // namespace

// Bit 7 of the argument is ignored and rebuilt, so a byte that already carries parity gives the
// same result. 0x03 has two ones and becomes 0x83; 0x02 has one and stays 0x02.
std::uint8_t OddParity(std::uint8_t b)
{
    const std::uint8_t low = b & 0x7F;
    return Ones7(b) % 2 == 0 ? low | 0x80 : low;
}

std::uint8_t EvenParity(std::uint8_t b)
{
    const std::uint8_t low = b & 0x7F;
    return Ones7(b) % 2 == 1 ? low | 0x80 : low;
}

bool HasEvenParity(std::uint8_t b)
{
    return EvenParity(b) == b;
}

// Works on a copy, so Buffer keeps its plain values and the same image can be built again to
// compare with the echo. Parity must be set before the CRC is taken, because the CRC covers bytes
// 1..L+2 as sent; the CRC byte then gets its own parity bit.
std::string TBFrame::WireImage() const
{
    const int l = GetLength() & 0x7F;
    std::string image(static_cast<size_t>(l + 4), '\0');
    for (int i = 0; i < l + 3; ++i) image[static_cast<size_t>(i)] = static_cast<char>(Buffer[static_cast<size_t>(i)]);
    // Data bytes go as they are; only the header carries parity.
    for (int i = 0; i < 4; ++i) image[static_cast<size_t>(i)] = static_cast<char>(OddParity(static_cast<std::uint8_t>(image[static_cast<size_t>(i)])));
    const std::uint8_t crc = serial::CalcCRC8(image.data() + 1, l + 2);
    image[static_cast<size_t>(l + 3)] = static_cast<char>(OddParity(crc));
    return image;
}

std::int32_t TBFrame::send(core::TComChannel& channel)
{
    const std::string image = WireImage();
    channel.WriteBuffer(image.data(), static_cast<std::int32_t>(image.size()), -1);
    return static_cast<std::int32_t>(image.size());
}

void TBFrame::Receive(core::TComChannel& channel, std::int32_t)
{
    // A failed read waits 50 ms before the exception goes on, which keeps the next request from
    // following the broken answer at once.
    const auto read = [&](int at, int count) {
        try {
            channel.ReadBuffer(Buffer.data() + at, count, kAdapterReadMs);
        } catch (const std::exception&) {
            CurrentLineTiming().SleepMs(kAdapterSettleMs);
            throw;
        }
    };
    ReceivedCount = 0;
    read(0, 3);
    ReceivedCount = 3;
    if ((Buffer[0] & 0x7F) != serial::kNirtSyncByte) {
        core::Logf(core::kLogLevelLog, "BHM", "bad sync: %x", {int(Buffer[0])});
        channel.RaiseException(kErrBadData, "bad sync");
    }
    const int l = Buffer[2] & 0x7F;
    if (l > kAdapterMaxLength) {
        core::Logf(core::kLogLevelLog, "BHM", "bad len: %x", {l});
        channel.RaiseException(kErrBadData, "bad len");
    }
    // The length is bounded above before it serves as a read count. L + 1 bytes remain: the L - 1
    // data bytes after the command, the command itself and the check.
    read(3, l + 1);
    ReceivedCount = l + 4;
    // The check runs over the bytes as they came, parity bits included.
    const std::uint8_t crc = serial::CalcCRC8(Buffer.data() + 1, l + 2);
    if ((crc & 0x7F) != (Buffer[static_cast<size_t>(l + 3)] & 0x7F)) channel.RaiseException(kErrCheck, "CRC");
    for (int i = 0; i < l + 3; ++i) Buffer[static_cast<size_t>(i)] &= 0x7F;
}

TBCommandFrame::TBCommandFrame(std::uint8_t command, std::uint8_t address)
{
    InitFrame();
    SetAddress(address);
    SetCommand(command);
}

void TBCommandFrame::InitFrame()
{
    TBFrame::InitFrame();
    SetLength(1);
}

std::int32_t AdapterCount(const TBFrame& answer, core::TComChannel& channel)
{
    // Bytes 5..9 must have arrived: a shorter answer would hand out the
    // digits of an earlier frame.
    if ((answer.GetLength() & 0x7F) < 7) channel.RaiseException(kErrBadData, "short pulse count");
    // The digits lie least significant first, so the loop runs downwards from byte 9. Low nibbles
    // 5, 4, 3, 2, 1 in bytes 5..9 give 12345, returned as 123450 ml.
    std::int32_t n = 0;
    for (int i = 9; i >= 5; --i) n = n * 10 + (answer.Buffer[static_cast<size_t>(i)] & 0x0F);
    return n * 10;
}

void AdapterExchange(core::TComChannel& port, TBFrame& request, TBFrame* answer, bool mirror)
{
    LineTiming& timing = CurrentLineTiming();
    const bool driveRts = !port.AutoRS485();
    auto* com = dynamic_cast<core::TComPort*>(&port);
    // Shared by the success and the failure path; on a port that switches direction itself it does
    // nothing, not even wait.
    const auto dropRts = [&] {
        if (!driveRts) return;
        if (com != nullptr) com->ClrRTS();
        timing.BusyWaitMicros(kRtsDropMicros);
    };
    try {
        if (driveRts) {
            if (com != nullptr) com->SetRTS();
            timing.BusyWaitMicros(kRtsRaiseMicros);
        }
        const std::int32_t count = request.send(port);
        if (mirror) {
            std::string echo(static_cast<size_t>(count), '\0');
            const std::int32_t got = port.Read(echo.data(), count, kAdapterReadMs);
            if (got < count)
                port.RaiseException(kErrCheck,
                                    "ОШИБКА E1: ОШИБКА НА ЛИНИИ (ОТСУТСВИЕ ЗЕРАКАЛА ПРИ ОБРАЩЕНИИ К ПРОТОКОЛЕРУ, принято %d из %d байт)",
                                    {got, count});
            // Other bytes in place of the echo are a late answer or a
            // collision: what follows them is no answer to this request.
            if (echo != request.WireImage()) {
                if (com != nullptr) com->ClearInputBuffer();
                port.RaiseException(kErrCheck, "ОШИБКА E1: ЗЕРКАЛО НЕ СОВПАДАЕТ С ЗАПРОСОМ");
            }
        }
        if (driveRts) {
            if (com != nullptr) {
                com->ClrRTS();
                // Without an echo to read, whatever has arrived so far is dropped here. With
                // mirror the echo has already been taken out, and clearing could lose the start of
                // the answer.
                if (!mirror) com->ClearInputBuffer();
            }
            timing.BusyWaitMicros(kRtsDropMicros);
        }
        if (answer != nullptr) {
            answer->Receive(port, kAdapterAnswerMs);
            // Another adapter's answer is not this one's (identify asks
            // address 0 and learns the address from the answer).
            if (request.GetAddress() != 0 && answer->GetAddress() != (request.GetAddress() & 0x7F))
                port.RaiseException(kErrBadData, "ответ другого протоколера (%d)", {int(answer->GetAddress())});
        }
    } catch (...) {
        // RTS must fall on an error too, or this side would go on holding the line while the
        // caller handles the exception.
        dropRts();
        throw;
    }
    dropRts();
}

}  // namespace pumps::bachmann
