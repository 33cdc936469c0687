// What every module that talks to a card terminal agrees on beside the
// terminal record (platform/abi/card_terminal_abi.h): the interface version
// rule, the texts of the terminal error codes and the names of the receipt
// operations of payment-card terminals. The workstation and every driver
// library compile this unit, so the texts below are the ones an operator
// sees whichever module reports the error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace terminals {

// major * 256 + minor; (1, 48) is 304, the host's own version.
constexpr std::int32_t MakeCrInterfaceVersion(std::int32_t major, std::int32_t minor)
{
    return major * 256 + minor;
}

// "1.048": major, a point and the minor in three digits.
std::string CrVersionText(std::int32_t version);

// The Russian text of a terminal error code; "ДЛЯ КОДА <code> НЕТ
// РАСШИФРОВКИ ОШИБКИ" for the two codes of the range without a text,
// "Неизвестный код <code>" outside -50 ... 0.
std::string CrTermStrError(std::int32_t code);
// A card number as logs may show it: all but the last four characters
// starred ("************3333"); a number of four or fewer all starred.
std::string MaskedCardNumber(std::string_view card);

// The name of a receipt operation of a payment-card terminal; "Операция
// №<op>" for numbers without a name.
std::string CrOperationName(std::int32_t op);

}  // namespace terminals
