// CCNET frames and state texts; see ccnet_frame.h.
#include "devices/station/cash/ccnet_frame.h"

#include <cstdio>

namespace devices {

std::uint16_t CcnetCrc(const std::uint8_t* bytes, std::size_t length)
{
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408) : crc >> 1;
    }
    return crc;
}

namespace {

std::vector<std::uint8_t> Seal(std::vector<std::uint8_t> frame)
{
    frame[2] = static_cast<std::uint8_t>(frame.size() + 2);
    const std::uint16_t crc = CcnetCrc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

TCcnetDecode Check(const std::uint8_t* bytes, std::size_t length)
{
    if (length < 6) return TCcnetDecode::Short;
    if (length > kCcnetMaxFrame) return TCcnetDecode::TooLong;
    const std::uint16_t sent = static_cast<std::uint16_t>(bytes[length - 2] | bytes[length - 1] << 8);
    return sent == CcnetCrc(bytes, length - 2) ? TCcnetDecode::Ok : TCcnetDecode::BadCrc;
}

}  // namespace

std::vector<std::uint8_t> EncodeCcnetRequest(std::uint8_t command, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> frame{kCcnetSync, kCcnetBillValidator, 0, command};
    frame.insert(frame.end(), data.begin(), data.end());
    return Seal(std::move(frame));
}

std::vector<std::uint8_t> EncodeCcnetAnswer(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> frame{kCcnetSync, kCcnetBillValidator, 0};
    frame.insert(frame.end(), data.begin(), data.end());
    return Seal(std::move(frame));
}

TCcnetDecode DecodeCcnetAnswer(const std::uint8_t* bytes, std::size_t length, std::vector<std::uint8_t>& data)
{
    const TCcnetDecode result = Check(bytes, length);
    if (result == TCcnetDecode::Ok) data.assign(bytes + 3, bytes + length - 2);
    return result;
}

TCcnetDecode DecodeCcnetRequest(const std::uint8_t* bytes, std::size_t length, std::uint8_t& command,
                                std::vector<std::uint8_t>& data)
{
    const TCcnetDecode result = Check(bytes, length);
    if (result == TCcnetDecode::Ok) {
        command = bytes[3];
        data.assign(bytes + 4, bytes + length - 2);
    }
    return result;
}

std::string CcnetUnknownText(std::uint8_t code)
{
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", code);
    return std::string("Неизвестная ошибка с кодом: ") + hex;
}

TCcnetStateText CcnetRejectionText(std::uint8_t subCode)
{
    switch (subCode) {
    case 0x60: return {"Ошибка ввода купюры", bskRejected};
    case 0x61: return {"Диэлектрическая ошибка", bskRejected};
    case 0x62: return {"Ошибка: предыдущая купюра еще на входе купюроприеника", bskRejected};
    case 0x63: return {"Ошибка компенсации / ошибка множителя", bskRejected};
    case 0x64: return {"Ошибка перемещения купюры", bskRejected};
    case 0x65: return {"Ошибка определения купюры", bskNotRecognised};
    case 0x66: return {"Ошибка проверки купюры", bskVerificationFailed};
    case 0x67: return {"Ошибка оптического сенсора", bskRejected};
    case 0x68: return {"Ошибка запрещенного номинала купюры", bskDenominationNotAllowed};
    case 0x69: return {"Ошибка емкости", bskRejected};
    case 0x6A: return {"Ошибка операции", bskRejected};
    case 0x6C: return {"Ошибка размера купюры", bskRejected};
    case 0x6D: return {"Ошибка УФ-свойств купюры", bskRejected};
    case 0x92:
    case 0x93:
    case 0x94:
    case 0x95: return {"Ошибка приема штрих-кода " + std::to_string(subCode - 0x91), bskRejected};
    default: return {CcnetUnknownText(subCode), bskUnknown};
    }
}

TCcnetStateText CcnetFailureText(std::uint8_t subCode)
{
    switch (subCode) {
    case 0x50: return {"Ошибка: сбой мотора денежного ящика", bskFailure};
    case 0x51: return {"Ошибка скорости транспортного мотора", bskFailure};
    case 0x52: return {"Ошибка: сбой транспортного мотора", bskFailure};
    case 0x53: return {"Ошибка: сбой выравнивающего мотора", bskFailure};
    case 0x54: return {"Ошибка: сбой статуса кассеты", bskFailure};
    case 0x55: return {"Ошибка: один из оптических датчиков не смог дать ответ", bskFailure};
    case 0x56: return {"Ошибка: индуктивный датчик не отвечает", bskFailure};
    case 0x5F: return {"Ошибка: датчик емкости не отвечает", bskFailure};
    default: return {CcnetUnknownText(subCode), bskUnknown};
    }
}

}  // namespace devices
