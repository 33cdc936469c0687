// The Iron Systems frames; see the header.
#include "devices/pumps/drivers/iron/iron_frame.h"

#include "core/channels/com_channel.h"
#include "core/drivers/nirt_driver.h"
#include "platform/rtl/format.h"

namespace pumps::iron {

// Builds and reads the Iron board's frames. A request carries a head, address and position packed
// into two bytes (address 0x12, position 3 gives 01 23), the command, a one-byte data length, the
// data and an XOR check over all but the head, so data must not exceed 255 bytes. ReadAnswer takes
// the reply apart and returns its data alone; the caller then passes the result byte to
// CheckResult and picks numbers out with ReadBigEndian.
std::string Request(int address, int position, std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    std::string frame;
    frame += static_cast<char>(kRequestHead);
    frame += static_cast<char>((address >> 4) & 0xFF);
    frame += static_cast<char>(((address & 0x0F) << 4) + (position & 0x0F));
    frame += static_cast<char>(command);
    frame += static_cast<char>(data.size() & 0xFF);
    for (std::uint8_t b : data) frame += static_cast<char>(b);
    std::uint8_t check = 0;
    for (size_t i = 1; i < frame.size(); ++i) check ^= static_cast<std::uint8_t>(frame[i]);
    return frame + static_cast<char>(check);
}

std::vector<std::uint8_t> BigEndian32(std::uint32_t value)
{
    // The largest dose, 9999990, becomes 00 98 96 76.
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

std::vector<std::uint8_t> LittleEndian32(std::uint32_t value)
{
    // Money of 97000 hundredths becomes E8 7A 01 00.
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

std::uint32_t ReadBigEndian(const std::vector<std::uint8_t>& data, size_t at, int bytes)
{
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const size_t k = at + static_cast<size_t>(i);
        // Bytes past the end count as zero and raise nothing: three bytes read from 01 86 alone
        // give 0x018600. Callers therefore check the length first. More than four bytes would push
        // the first ones out of the value.
        value = (value << 8) | (k < data.size() ? data[k] : 0);
    }
    return value;
}

std::vector<std::uint8_t> ReadAnswer(core::TComChannel& port, std::int32_t byteTimeoutMs)
{
    const auto next = [&]() -> std::uint8_t {
        std::uint8_t b = 0;
        // The time-out applies to each byte, so an answer with n data bytes may take up to n + 5
        // waits.
        if (port.Read(&b, 1, byteTimeoutMs) < 1)
            core::Raise(core::EDriverError("нет ответа от платы ТРК", core::kDrvErrNoAnswer));
        return b;
    };
    // There is no search for a later head; the rest of a misaligned answer is left for the next
    // Exchange to clear from a serial port.
    if (next() != kAnswerHead)
        core::Raise(core::EDriverError("ошибка: неверный заголовок ответного сообщения", kIronError));
    const std::uint8_t b1 = next();
    const std::uint8_t b2 = next();
    const std::uint8_t n = next();
    std::uint8_t check = static_cast<std::uint8_t>(b1 ^ b2 ^ n);
    std::vector<std::uint8_t> data;
    data.reserve(n);
    for (int i = 0; i < n; ++i) {
        data.push_back(next());
        check ^= data.back();
    }
    // The check covers the length byte as well, and data that fails it never reaches the caller.
    if (next() != check)
        core::Raise(core::EDriverError("ошибка: неверная контрольная сумма ответного сообщения", kIronError));
    return data;
}

std::string ResultText(std::uint8_t code)
{
    switch (code) {
        case 1:
            return "ошибка платы ТРК (в данном состоянии ТРК невозможно выполнить данную команду)";
        case 2:
            return "ошибка платы ТРК (невозможно получить/установить дату/время т.к. часы не отвечают)";
        case 3:
            return "ошибка платы ТРК (ошибка записи в энергонезависимую память)";
        case 4:
            return "ошибка платы ТРК (ошибка чтения из энергонезависимой памяти)";
        case 5:
            return "ошибка платы ТРК (ошибка SPI)";
        case 6:
            return "ошибка платы ТРК (ошибка запуска дозы)";
        case 8:
            return "ошибка платы ТРК (нет доступа к установке даты/времени)";
        default:
            // Code 7 has no text of its own and ends up here as 0x07.
            return rtl::Format("ошибка платы ТРК (неизвестная ошибка, код ошибки - 0x%.2X)", {int(code)});
    }
}

void CheckResult(std::uint8_t code)
{
    // Two codes mean success; the price step in PollStatus tests the same pair, but without
    // raising.
    if (code == 0 || code == 0x20) return;
    core::Raise(core::EDriverError(ResultText(code), kIronError));
}

}  // namespace pumps::iron
