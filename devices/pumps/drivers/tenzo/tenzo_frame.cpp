// The Tenzo frame; see the header.
#include "devices/pumps/drivers/tenzo/tenzo_frame.h"

#include "core/checksums/crc16.h"
#include "platform/rtl/format.h"

namespace pumps::tenzo {

// Builds the scale's requests, checks its answers and turns their data into records, phases and
// texts. A request takes its data length from the command and is closed with the CRC. An answer
// goes through DecodeAnswer first; the Read functions then pick fields out of its data by fixed
// offset. The functions keep no state, so the caller carries the unit code and the current phase
// from one call to the next.
std::uint16_t Crc(const std::uint8_t* bytes, std::size_t count)
{
    return core::UpdateCRC16Arc(bytes, static_cast<std::int64_t>(count), 0xFFFF);
}

int RequestDataLength(std::uint8_t command)
{
    switch (command) {
    case 30:
    case 36: return 2;
    case 68: return 6;
    default: return 0;
    }
}

int AnswerDataLength(std::uint8_t command)
{
    // The error bit is tested first: 0x81 refuses a version request with a one-byte code and must
    // not be read as a text.
    if (command & 0x80) return 1;
    switch (command) {
    case 1: return -1;
    case 30: return 25;
    case 31:
    case 34:
    case 36:
    case 68: return 0;
    case 32: return 3;
    case 33: return 18;
    case 35: return 2;
    case 65: return 37;
    case 66: return 10;
    case 67: return 6;
    default: return 1;
    }
}

Bytes EncodeRequest(std::uint8_t address, std::uint8_t command, const Bytes& data)
{
    Bytes out{address, command};
    const int n = RequestDataLength(command);
    for (int i = 0; i < n; ++i) out.push_back(i < static_cast<int>(data.size()) ? data[static_cast<size_t>(i)] : 0xFF);
    // The CRC covers the padding too, so it is taken once the data is complete and before its own
    // bytes are added: 01 20 gives 0xF801, sent as 01 F8.
    const std::uint16_t crc = Crc(out.data(), out.size());
    out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    out.push_back(static_cast<std::uint8_t>(crc >> 8));
    return out;
}

Bytes LogReadRequest(std::uint8_t address)
{
    return EncodeRequest(address, kCmdReadLog, {0xFF, 0xFF});
}

bool PriceRequest(std::uint8_t address, std::int64_t priceMinor, Bytes& out)
{
    // The range is checked before the casts, which keep just the low 16 bits: 70000 is 0x11170 and
    // would go as 0x1170, a price of 4464. On refusal out stays as it was.
    if (priceMinor < 0 || priceMinor > kMaxPriceMinor) return false;
    out = EncodeRequest(address, kCmdPrice, {static_cast<std::uint8_t>(priceMinor >> 8), static_cast<std::uint8_t>(priceMinor & 0xFF)});
    return true;
}

TAnswerResult DecodeAnswer(const std::uint8_t* bytes, int count, std::uint8_t address, std::uint8_t requestCommand,
                           TTenzoAnswer& out)
{
    // Emptied first, so a failed decode leaves no bytes of an earlier answer in out.
    out = TTenzoAnswer{};
    if (bytes == nullptr || count < 2) return TAnswerResult::Short;
    if (bytes[0] != address) return TAnswerResult::ForeignAddress;
    const std::uint8_t command = bytes[1];
    int n = AnswerDataLength(command);
    if (n < 0) {
        // The version's text, up to and including its zero.
        n = 0;
        while (2 + n < count && 2 + n < kMaxFrame && bytes[2 + n] != 0) ++n;
        // The loop also stops at the end of the received bytes; the count is tested before the
        // byte so that nothing past them is read.
        if (2 + n >= count || bytes[2 + n] != 0) return TAnswerResult::NoTextEnd;
        ++n;
    }
    (void)requestCommand;
    // Two bytes of header, n of data and two of CRC: the text v1 has n = 3 with its zero and needs
    // 7 bytes. Bytes after the CRC are ignored.
    if (count < 2 + n + 2) return TAnswerResult::Short;
    const std::uint16_t crc = Crc(bytes, static_cast<std::size_t>(2 + n));
    if (bytes[2 + n] != (crc & 0xFF) || bytes[3 + n] != (crc >> 8)) return TAnswerResult::BadCrc;
    out.address = bytes[0];
    out.command = command;
    out.data.assign(bytes + 2, bytes + 2 + n);
    return TAnswerResult::Ok;
}

std::int64_t UnitStep(int unit)
{
    if (unit < 0 || unit > 20) return 0;
    static const int kMantissa[] = {1, 2, 5};
    // The remainder picks the mantissa and the quotient the power of ten: code 4 gives 2 times 10,
    // 20 grams a step; code 20 gives 5,000,000.
    std::int64_t step = kMantissa[unit % 3];
    for (int i = 0; i < unit / 3; ++i) step *= 10;
    return step;
}

bool ReadStatus(const Bytes& data, TStatusRecord& out)
{
    if (data.size() < 3) return false;
    out = {data[0], data[1], data[2]};
    return true;
}

bool ReadScales(const Bytes& data, TScalesRecord& out)
{
    if (data.size() < 8) return false;
    out.unit = data[0];
    // Valid needs exactly 1, while stable accepts a byte of another nonzero value.
    out.valid = data[2] == 1;
    out.stable = data[3] != 0;
    out.weight = static_cast<std::uint16_t>(data[4] << 8 | data[5]);
    out.abc = static_cast<std::uint16_t>(data[6] << 8 | data[7]);
    return true;
}

bool ReadLogResult(const Bytes& data, std::uint16_t& result)
{
    if (data.size() < 14) return false;
    result = static_cast<std::uint16_t>(data[12] << 8 | data[13]);
    return true;
}

int Phase(std::uint8_t s, int current)
{
    // Indexed by the status, so the limit of 14 below must match the last entry. Status 13 gives
    // phase 5 and 14 gives phase 4: the phases do not rise with the status.
    static const int kPhases[] = {1, 1, 1, 1, 1, 1, 1, 2, 1, 3, 3, 3, 3, 5, 4};
    return s <= 14 ? kPhases[s] : current;
}

std::string StatusText(std::uint8_t s)
{
    static const char* const kTexts[] = {"Бездействие",
                                         "Запр. кода опер.",
                                         "Запр. пароля",
                                         "Запр. кода клиента",
                                         "Бездействие",
                                         "Ожидание удаления",
                                         "Ожидание ввода данных опер.",
                                         "Анализ сост. заслонки",
                                         "Начало налива",
                                         "Проверка хода налива",
                                         "Скачок веса",
                                         "Налив",
                                         "Дрожание веса",
                                         "Окончание налива",
                                         "Стоп"};
    return s <= 14 ? kTexts[s] : "статус ?, код " + std::to_string(s);
}

std::string ErrorText(std::uint8_t e)
{
    static const char* const kTexts[] = {"нет ошибок",
                                         "скорость мала",
                                         "перелив",
                                         "отмена оператором",
                                         "внутренняя ошибка",
                                         "большие колебания веса",
                                         "превышение веса струбцины",
                                         "сбой АЦП",
                                         "сбой питания",
                                         "неверный тип баллона",
                                         "переполнение журнала"};
    return e <= 10 ? kTexts[e] : rtl::Format("Ошибка %d", {static_cast<int>(e)});
}

std::string ErrorAnswerText(std::int32_t code)
{
    switch (code) {
    case 513: return "Неверная команда";
    case 518: return "Устройство занято";
    case 519: return "Нет данных";
    // The base is taken off so that the text shows the scale's own code: 515 reads as "Ошибка 3".
    default: return "Ошибка " + std::to_string(code - kErrorAnswerBase);
    }
}

std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ' ';
        // Two lower-case digits a byte: the status request of scale 1 prints as 01 20 01 f8.
        out += rtl::Format("%.2x", {static_cast<int>(bytes[i])});
    }
    return out;
}

}  // namespace pumps::tenzo
