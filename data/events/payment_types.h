// Payment type codes: one signed 32-bit code carries the kind of payment of
// every sale, output and account operation, so the kind is read from the
// code alone. The ranges are stored in event records and settings.
//
//   0 cash   -1, 65537 overflow   -2 LNR   -3 cash with discount
//   1..0xFFFE coupon   0xFFFF wholesale   0x10000 measurer
//   0x10000..0x1FFFF technological   0x20000000..0x3FFFFFFF account list
//   0x40000000..0x7FFFFFFE card   0x50000001..0x7FFFFFFE smart card
//   (0x50000001 itself is the "Petrol+" card system)
#pragma once

#include <cstdint>
#include <string>

namespace data {

inline constexpr std::int32_t kCashPayment = 0;
inline constexpr std::int32_t kOverflowPayment = -1;
inline constexpr std::int32_t kOverflowPaymentAlt = 0x10001;
inline constexpr std::int32_t kLnrPayment = -2;
inline constexpr std::int32_t kCashWithDiscountPayment = -3;
inline constexpr std::int32_t kWholesalePayment = 0xFFFF;
inline constexpr std::int32_t kMeasurerPayment = 0x10000;
inline constexpr std::int32_t kPetrolPlusPayment = 0x50000001;

bool IsCashPaymentType(std::int32_t c);
bool IsNonCashPaymentType(std::int32_t c);
bool InCashPaymentDomain(std::int32_t c);
bool IsLnrPaymentType(std::int32_t c);
bool IsSpecialCashPaymentType(std::int32_t c);
bool IsCouponPaymentType(std::int32_t c);
bool IsTechPaymentType(std::int32_t c);
bool IsNotTechPaymentType(std::int32_t c);
bool IsNonCashSalePaymentType(std::int32_t c);
bool IsListPaymentType(std::int32_t c);
bool IsCardPaymentType(std::int32_t c);
bool IsSmartCardPaymentType(std::int32_t c);
bool IsLnrOrSmartCardPaymentType(std::int32_t c);
bool IsFlaggedSmartCardPayment(std::int32_t c, std::uint32_t flag);

std::string PaymentName(std::int32_t c);
// The bank card text of a smart-card code with flags 0x1000000..0x1FFFFFF.
std::string BankCardPaymentDescr(std::int32_t c, std::uint32_t flags);

}  // namespace data
