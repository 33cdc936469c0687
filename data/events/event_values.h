// The value rules the event records and their writers share: the record time
// code RTime, money in the station's smallest unit, fuel in millilitres, the
// discount types with their price and dose arithmetic, display names of a
// few codes, the account PIN and the event group ids that tie the records of
// one sale together.
//
// Money is rtl::Currency (the GetCurr encoding); conversions to the smallest
// money unit use the currency decimals of the process settings (core::ucy,
// halves away from zero), fixed at start-up by the "-cd0" switch. Results
// that are money round to the fourth decimal halves to even, as the
// processor's store did. Seconds since the date-time origin, date-time sums
// and durations are core::utils' and core::timeutil's; they are named here
// as the record code calls them.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/convert/utils.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace data {

// ---- Time ----

using core::utils::DateTimeAsSeconds;
using core::utils::IncDateTime;
using core::utils::SecondsAsDateTime;
// Whole seconds from `from` to `to`.
std::int64_t LongDuration(rtl::TDateTime from, rtl::TDateTime to);

// Tenths of a second since 2009-01-01 00:00:00 (local time), clamped to
// -2147483647 .. 9999999999.
inline constexpr std::int64_t kMinRTime = -2147483647;
inline constexpr std::int64_t kMaxRTime = 9999999999;
rtl::TDateTime RTimeBaseDate();
std::int64_t DateTimeToRTime(rtl::TDateTime t);
// Tenths are dropped.
rtl::TDateTime RTimeToDateTime(std::int64_t rtime);

// ---- Money and volume ----

// 10 to the power of the currency decimals.
std::int64_t CalcCurrMult();
std::int64_t CurrToUnits(rtl::Currency money);
rtl::Currency UnitsToCurr(std::int64_t units);
rtl::Currency RoundCurr(rtl::Currency money);
// RoundCurr(money) with the currency decimals: the regional currency format
// when withSign, else plain fixed point.
std::string CurrStr(bool withSign, rtl::Currency money);

std::int32_t l2ml(double litres);
std::int64_t l2bml(double litres);
double ml2l(std::int32_t ml);
double bml2l(std::int64_t ml);
double Int64ThousandthsToFloat(std::int64_t thousandths);
// Rounded to whole thousands on its magnitude, sign kept: mode 0 halves up,
// 1 halves to even, 3 up, others down.
std::int64_t RoundToThousands(std::int64_t thousandths, int mode);
std::int64_t MakeInt64(std::uint32_t low, std::uint32_t high);

// ---- Discounts and prices ----

enum DiscountType : std::uint8_t {
    kDiscountPercent = 0,
    kDiscountAmount = 1,
    kDiscountFixedPrice = 2,
    kDiscountSumPercent = 3,
    kDiscountSumAmount = 4,
    kDiscountMaxPrice = 5,
    kDiscountNotSet = 255,
};

struct TDiscount {
    std::uint8_t type = kDiscountAmount;
    double value = 0;
};
inline TDiscount ClearDiscount() { return {}; }

bool IsZeroDiscount(std::uint8_t type, double value);
rtl::Currency MaxPrice(rtl::Currency a, rtl::Currency b);
// Raise rtl::Exception "Can not calc price with this discount" for types
// they cannot compute.
rtl::Currency CalcUnroundedPrice(std::uint8_t type, double value, rtl::Currency price);
rtl::Currency CalcQtyUnroundedPrice(std::uint8_t type, double value, double quantity,
                                    rtl::Currency price);
double CalcRoundedPrice(std::uint8_t type, double value, rtl::Currency price);
double CalcRoundedDiscountPrice(std::uint8_t type, double value, double quantity,
                                rtl::Currency price);
rtl::Currency mlDozeCost(std::int64_t ml, std::uint8_t type, double value, rtl::Currency price);
rtl::Currency RoundedMlDozeCost(std::int64_t ml, std::uint8_t type, double value,
                                rtl::Currency price);
double CalcDozeCostF(std::uint8_t type, double value, double price, double quantity);
// What a litre of an account fuelling cost less than its price: the
// `Discount` column of `AllAccTrans`, written by the debit and rewritten by a
// discount recalculation in the same unit. 0 without a discount or volume.
double AccountDiscountPerLitre(bool discounted, rtl::Currency price, rtl::Currency cost, double litres);
double DiscountedPrice(std::uint8_t type, double quantity, double value, double cost);
std::int32_t AdjustCashPaymentForDiscount(std::int32_t paymentType, std::uint8_t type, double value);
// Millilitres the cost buys, in 10 ml steps by the rounding mode; 0 for a
// zero discounted price.
std::int32_t DozeFromCost(std::uint8_t type, int roundingMode, double value, rtl::Currency price,
                          rtl::Currency cost);
// The largest multiple of stepMl whose cost does not exceed |cost|.
std::int32_t DozeFromCostByStep(std::int32_t stepMl, rtl::Currency price, rtl::Currency cost);

// ---- Display names ----

std::string WorkplaceTypeName(int code);
// Whether a station of that main workplace type may have an additional
// workplace of the other type: returns when it may, raises with the
// reason otherwise (an invalid main type, a card terminal that has none,
// a self-service terminal or a depot loading point of other kinds).
void CheckWorkplaceTypes(int mainType, int additionalType);
std::string DiscountTypeName(int type);
std::string AccountTypeName(int type);
bool IsMoneyAccountType(int type);
std::string ObjTypeName(std::int32_t key);
std::string DiscountDisplayString(std::uint8_t type, double value);
std::string DiscountDescription(std::uint8_t type, double value);
std::string CardNoStr(int issuer, std::int64_t number);
std::string IdToHexStr(std::uint32_t value, bool hexOnly);
std::string NumToStr(double value);

// Invalid at or beyond +-80 degrees; -200 marks a missing temperature.
inline constexpr double kNoTemperature = -200.0;
bool IsInvalidTemperatureValue(double t);
bool IsValidTemperatureValue(double t);

// ---- Client account PIN ----

// The 4-digit PIN of an account card. The multiplier is the station's: set
// once at start-up from the settings (every program must use the same one).
inline constexpr std::uint32_t kDefaultAccountPinMultiplier = 0x9E3779B1;
void SetAccountPinMultiplier(std::uint32_t multiplier);
std::uint32_t ElfHash(std::string_view bytes, std::uint32_t h = 0);
int AccountPinCode(std::int64_t accountNumber, std::int64_t secondNumber);

// ---- Event group ids ----

// A positive random 64-bit id; any thread may call it.
std::int64_t NewEventGroupID();

// ---- Nullable flags ----

// A flag that may be null as the records carry it: 0 null (or empty),
// 1 false, 2 true; a number counts as true when it is not 0.
std::uint8_t VarToNullableBoolean(const rtl::Variant& value);

}  // namespace data
