// Delayed top-up codes: the amount of a pending account or bonus top-up,
// packed with a check value, enciphered with DES (ECB) and kept in the
// station database as upper-case hexadecimal text. The configuration
// installer and the warehouse program encode card top-ups, the station
// encodes bonus top-ups, and the host decodes both when it hands pending
// top-ups to a terminal driver; every one of them uses this unit so that
// codes read back everywhere.
//
// Card top-up block (24 bytes, three DES blocks), little-endian:
//   0   int32    goods code of the purse to top up
//   4   int32    amount, whole-number part
//   8   float64  amount, as a float (the amount is the sum of both)
//   16  uint16   CalcCRC16 from 0xFFFF over bytes 0..15
//   18  6 bytes  zero
// Bonus top-up block (8 bytes): int32 bonuses, uint16 check over bytes
// 0..3, two zero bytes. Text: two hex digits a byte, 48 or 16 digits;
// reading skips anything that is not a hex digit and takes either case.
//
// What the check is worth: a CRC under the cipher finds a code that was
// mistyped, cut or enciphered under another key. It is not a message
// authentication code: whoever knows the key (and every installation has
// it) can make codes for any amount, and a few thousand random codes give
// one that passes. It resists accidents, not a deliberate forger.
//
// The key is a setting of 8 characters shared with the warehouse program;
// until the program sets one, the built-in default is used and the first
// use logs a warning. Short-form card codes (8 bytes: goods code and whole
// amount, from the older column of the station table) carry no check at
// all: they are still accepted because the office issues them, and every
// one decoded is logged as unchecked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/exceptions.h"

namespace core {

inline constexpr std::string_view kBuiltInTopUpKey = "58132074";

// The key for both kinds of code; raises rtl::Exception for a key that is
// not 8 characters long.
void SetTopUpKey(std::string_view key);
std::string TopUpKey();
bool TopUpKeyIsBuiltIn();

enum class TopUpCodeKind { Card, Bonus };

// A code that does not decode: damaged, cut, or under another key. The
// message is the one the operator sees for the kind.
class ETopUpCodeError : public rtl::Exception {
public:
    explicit ETopUpCodeError(TopUpCodeKind kind);
    TopUpCodeKind Kind() const { return kind_; }

private:
    TopUpCodeKind kind_;
};

inline constexpr const char* kBadCardTopUpText = "Неправильные данные пополнения счета";
inline constexpr const char* kBadBonusTopUpText = "Неправильные данные пополнения бонусов";

struct TDelayedCardAdd {
    std::int32_t goodsCode = 0;
    std::int32_t intAmount = 0;
    double floatAmount = 0;
    // False for a short-form code, which carries no check value.
    bool checked = true;

    double Amount() const { return intAmount + floatAmount; }
};

std::string EncodeDelayedCardAdd(std::int32_t goodsCode, std::int32_t intAmount, double floatAmount);
// longForm: the 48-digit code; otherwise the first 16 digits are taken as
// the short form. Raises ETopUpCodeError.
TDelayedCardAdd DecodeDelayedCardAdd(std::string_view text, bool longForm);
std::string EncodeDelayedBonusAdd(std::int32_t bonuses);
// Raises ETopUpCodeError.
std::int32_t DecodeDelayedBonusAdd(std::string_view text);

}  // namespace core
