// Event value rules; see event_values.h.
#include "data/events/event_values.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/base/time/timeutil.h"
#include "core/base/money/ucy.h"
#include "core/checksums/chacha20.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// Money results round to the fourth decimal, halves to even.
rtl::Currency MoneyOf(long double value) { return rtl::Currency::FromDouble(static_cast<double>(value)); }

long double AsFloat(rtl::Currency c) { return static_cast<long double>(c.Raw()) / rtl::Currency::kScale; }

[[noreturn]] void CannotCalcPrice() { throw rtl::Exception("Can not calc price with this discount"); }

std::atomic<std::uint32_t> pinMultiplier{kDefaultAccountPinMultiplier};

}  // namespace

// ---- Time ----

std::int64_t LongDuration(rtl::TDateTime from, rtl::TDateTime to)
{
    return core::timeutil::LongDuration(to, from);
}

rtl::TDateTime RTimeBaseDate()
{
    static const rtl::TDateTime base = rtl::EncodeDate(2009, 1, 1);
    return base;
}

rtl::TDateTime RTimeToDateTime(std::int64_t rtime)
{
    const std::int64_t millis = core::timeutil::MillisAD(RTimeBaseDate()) + rtime / 10 * 1000;
    return core::timeutil::DateTimeFromMillisAD(millis);
}

std::int64_t DateTimeToRTime(rtl::TDateTime t)
{
    static const rtl::TDateTime lowest = RTimeToDateTime(kMinRTime);
    static const rtl::TDateTime highest = RTimeToDateTime(kMaxRTime);
    if (!(t.Value() >= lowest.Value()))  // NaN too
        return kMinRTime;
    if (t.Value() > highest.Value())
        return kMaxRTime;
    const std::int64_t millis =
        core::timeutil::MillisAD(t) - core::timeutil::MillisAD(RTimeBaseDate());
    const std::int64_t result = millis / 1000 * 10;
    const int tenths = rtl::DecodeTime(t).msec / 100;
    const std::int64_t r = result < 0 ? result - tenths : result + tenths;
    return std::clamp(r, kMinRTime, kMaxRTime);
}

// ---- Money and volume ----

std::int64_t CalcCurrMult()
{
    std::int64_t m = 1;
    for (int i = core::ucy::CurrencyDecimals(); i > 0; --i)
        m *= 10;
    return m;
}

std::int64_t CurrToUnits(rtl::Currency money) { return core::ucy::CurrencyToUnits(money); }
rtl::Currency UnitsToCurr(std::int64_t units) { return core::ucy::UnitsToCurrency(units); }
rtl::Currency RoundCurr(rtl::Currency money) { return core::ucy::RoundCurrency(money); }

std::string CurrStr(bool withSign, rtl::Currency money)
{
    return rtl::Format(withSign ? "%.*m" : "%.*f",
                       {core::ucy::CurrencyDecimals(), RoundCurr(money)});
}

std::int32_t l2ml(double litres)
{
    return rtl::RoundToInt32(static_cast<long double>(litres) * 1000, rtl::Rounding::HalfAwayFromZero);
}

std::int64_t l2bml(double litres)
{
    return rtl::RoundToInt64(static_cast<long double>(litres) * 1000, rtl::Rounding::HalfAwayFromZero);
}

double ml2l(std::int32_t ml) { return ml / 1000.0; }
double bml2l(std::int64_t ml) { return static_cast<double>(ml) / 1000.0; }
double Int64ThousandthsToFloat(std::int64_t thousandths) { return bml2l(thousandths); }

std::int64_t RoundToThousands(std::int64_t thousandths, int mode)
{
    return rtl::RoundToMultiple(thousandths, 1000, rtl::MoneyRoundingFromCode(mode));
}

std::int64_t MakeInt64(std::uint32_t low, std::uint32_t high)
{
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

// ---- Discounts and prices ----

bool IsZeroDiscount(std::uint8_t type, double value)
{
    switch (type) {
    case kDiscountPercent:
    case kDiscountSumPercent:
        return std::trunc(value * 100000 + 0.000001) == 0;
    case kDiscountAmount:
    case kDiscountSumAmount:
        return CurrToUnits(rtl::Currency::FromDouble(value)) == 0;
    case kDiscountFixedPrice:
    case kDiscountMaxPrice:
        return false;
    default:
        return true;
    }
}

rtl::Currency MaxPrice(rtl::Currency a, rtl::Currency b) { return a < b ? a : b; }

rtl::Currency CalcUnroundedPrice(std::uint8_t type, double value, rtl::Currency price)
{
    if (std::fabs(value) <= 0.001 && type != kDiscountFixedPrice)
        return price;
    const long double p = AsFloat(price);
    switch (type) {
    case kDiscountPercent:
    case kDiscountSumPercent:
        return MoneyOf(p * (100 - static_cast<long double>(value)) / 100);
    case kDiscountAmount:
        return MoneyOf(p - value);
    case kDiscountFixedPrice:
        return MoneyOf(value);
    case kDiscountMaxPrice:
        return MoneyOf(std::min<long double>(value, p));
    default:
        CannotCalcPrice();
    }
}

rtl::Currency CalcQtyUnroundedPrice(std::uint8_t type, double value, double quantity,
                                    rtl::Currency price)
{
    const long double p = AsFloat(price);
    const long double q = std::fabs(static_cast<long double>(quantity));
    switch (type) {
    case kDiscountSumPercent: {
        if (quantity == 0)
            return price;
        const double cost = static_cast<double>(p * q);
        return MoneyOf((cost * (100 - static_cast<long double>(value)) / 100) / q);
    }
    case kDiscountSumAmount: {
        if (quantity == 0)
            return price;
        const long double r = (p * q - value) / q;
        return r < 0 ? rtl::Currency() : MoneyOf(r);
    }
    default:
        if (type > kDiscountMaxPrice)
            CannotCalcPrice();
        return CalcUnroundedPrice(type, value, price);
    }
}

double CalcRoundedPrice(std::uint8_t type, double value, rtl::Currency price)
{
    return RoundCurr(CalcUnroundedPrice(type, value, price)).ToDouble();
}

double CalcRoundedDiscountPrice(std::uint8_t type, double value, double quantity, rtl::Currency price)
{
    return RoundCurr(CalcQtyUnroundedPrice(type, value, quantity, price)).ToDouble();
}

double AccountDiscountPerLitre(bool discounted, rtl::Currency price, rtl::Currency cost, double litres)
{
    if (!discounted || litres == 0) return 0.0;
    return price.ToDouble() - cost.ToDouble() / litres;
}

rtl::Currency mlDozeCost(std::int64_t ml, std::uint8_t type, double value, rtl::Currency price)
{
    const long double a = static_cast<long double>(ml < 0 ? -ml : ml);
    const long double p = AsFloat(price);
    long double cost;
    if (type == kDiscountSumPercent) {
        const long double c = p * a / 1000;
        cost = c - c * value / 100;
    } else if (type == kDiscountSumAmount) {
        cost = p * a / 1000 - value;
        if (cost < 0)
            cost = 0;
    } else if (IsZeroDiscount(type, value)) {
        cost = p * a / 1000;
    } else {
        cost = static_cast<long double>(CalcRoundedPrice(type, value, price)) * a / 1000;
    }
    return MoneyOf(ml < 0 ? -cost : cost);
}

rtl::Currency RoundedMlDozeCost(std::int64_t ml, std::uint8_t type, double value, rtl::Currency price)
{
    return RoundCurr(mlDozeCost(ml, type, value, price));
}

double CalcDozeCostF(std::uint8_t type, double value, double price, double quantity)
{
    const double q = std::fabs(quantity);
    double cost;
    if (type == kDiscountSumPercent) {
        const double c = price * q;
        cost = c - c * value / 100;
    } else if (type == kDiscountSumAmount) {
        cost = price * q - value;
        if (cost < 0)
            cost = 0;
    } else if (IsZeroDiscount(type, value)) {
        cost = price * q;
    } else {
        cost = CalcRoundedPrice(type, value, rtl::Currency::FromDouble(price)) * q;
    }
    return quantity < 0 ? -cost : cost;
}

double DiscountedPrice(std::uint8_t type, double quantity, double value, double cost)
{
    switch (type) {
    case kDiscountPercent:
    case kDiscountSumPercent:
        return cost - cost * value / 100;
    case kDiscountAmount:
    case kDiscountSumAmount:
        return cost - value;
    case kDiscountFixedPrice:
        return quantity * value;
    case kDiscountMaxPrice: {
        const double unit = quantity < 0.001 ? cost : cost / quantity;
        return quantity * std::min(value, unit);
    }
    default:
        return cost;
    }
}

std::int32_t AdjustCashPaymentForDiscount(std::int32_t paymentType, std::uint8_t type, double value)
{
    const bool zero = IsZeroDiscount(type, value);
    if (zero && paymentType == -3)
        return 0;
    if (!zero && paymentType == 0)
        return -3;
    return paymentType;
}

std::int32_t DozeFromCost(std::uint8_t type, int roundingMode, double value, rtl::Currency price,
                          rtl::Currency cost)
{
    const long double c = std::fabs(AsFloat(cost));
    long double exact;
    if (type == kDiscountSumPercent || type == kDiscountSumAmount) {
        const long double p = AsFloat(price);
        if (p == 0)
            return 0;
        const long double full = type == kDiscountSumPercent ? c + value * c / (100 - value) : c + value;
        exact = full * 1000 / p;
    } else {
        const long double p = CalcRoundedPrice(type, value, price);
        if (p == 0)
            return 0;
        exact = c * 1000 / p;
    }
    const std::int64_t m = static_cast<std::int64_t>(exact + 0.000001L);
    const long double tenth = static_cast<long double>(m) / 10;
    std::int64_t steps;
    switch (roundingMode) {
    case 0:
        steps = static_cast<std::int64_t>(tenth + 0.5L + 0.000001L);
        break;
    case 1:
        steps = rtl::RoundToInt64(tenth, rtl::Rounding::HalfEven);
        break;
    case 3:
        steps = static_cast<std::int64_t>(tenth + 0.000001L);
        if (exact - static_cast<long double>(steps * 10) >= 0.00001L)
            ++steps;
        break;
    default:
        steps = static_cast<std::int64_t>(tenth + 0.000001L);
        break;
    }
    const std::int64_t ml = steps * 10;
    return static_cast<std::int32_t>(cost.Raw() < 0 ? -ml : ml);
}

std::int32_t DozeFromCostByStep(std::int32_t stepMl, rtl::Currency price, rtl::Currency cost)
{
    const long double p = AsFloat(price);
    if (p <= 0 || stepMl <= 0)
        return 0;
    const long double c = std::fabs(AsFloat(cost));
    std::int64_t ml = rtl::RoundToInt64(c * 1000 / p, rtl::Rounding::HalfAwayFromZero);
    ml -= ml % stepMl;
    while (ml > 0 && MoneyOf(p * ml / 1000) > MoneyOf(c))
        ml -= stepMl;
    return static_cast<std::int32_t>(ml);
}

// ---- Display names ----

std::string WorkplaceTypeName(int code)
{
    switch (code) {
    case 0: return "АЗС";
    case 1: return "АЗС+Магазин";
    case 2: return "Склад";
    case 3: return "Магазин";
    case 4: return "ТСА";
    case 5: return "<не задано>";
    case 7: return "Терминал карт";
    case 8: return "Пункт налива нефтебазы";
    case 20: return "Монитор резервуаров";
    case 21: return "Менеджер АЗС";
    default: throw rtl::Exception("invalid workplace type: " + std::to_string(code));
    }
}

void CheckWorkplaceTypes(int mainType, int additionalType)
{
    if (mainType == 2 || mainType == 5 || mainType == 6 || mainType >= 9)
        throw rtl::Exception("Неправильный тип основного рабочего места: " + WorkplaceTypeName(mainType));
    if (mainType == 7)
        throw rtl::Exception("Для основного рабочего места \"" + WorkplaceTypeName(mainType) +
                             "\" дополнительные рабочие места не поддерживаются");
    const bool admitted = mainType == 8   ? additionalType == 8
                          : mainType == 4 ? additionalType == 4 || additionalType == 2
                                          : true;
    if (!admitted)
        throw rtl::Exception("Для основного рабочего места \"" + WorkplaceTypeName(mainType) +
                             "\" поддерживаются только дополнительные рабочие места \"" + WorkplaceTypeName(mainType) +
                             "\"");
}

std::string DiscountTypeName(int type)
{
    switch (type) {
    case 0: return "Процентная";
    case 1: return "Фиксированная";
    case 2: return "Фиксированная цена";
    case 3: return "Процентная на сумму";
    case 4: return "Фиксированная на сумму";
    case 5: return "Максимальная цена";
    case 255: return "ТИП СКИДКИ НЕ ЗАДАН";
    default: return "НЕИЗВЕСТНЫЙ ТИП СКИДКИ " + std::to_string(type);
    }
}

std::string AccountTypeName(int type)
{
    switch (type) {
    case 0: return "дебетовый денежный";
    case 1: return "дебетовый топливный";
    case 4: return "лимитный денежный";
    case 5: return "лимитный топливный";
    case 6: return "безлимитный денежный";
    case 7: return "безлимитный топливный";
    case 8: return "дебетовый товарный";
    case 9: return "лимитный товарный";
    case 10: return "безлимитный товарный";
    default: return "неправильный/устаревший тип (" + std::to_string(type) + ")";
    }
}

bool IsMoneyAccountType(int type) { return type == 0 || type == 2 || type == 4 || type == 6; }

std::string ObjTypeName(std::int32_t key)
{
    const int number = key & 0xFF;
    switch ((key >> 16) & 0xFF) {
    case 0: return "ТРК " + std::to_string(number);
    case 1: return "Рез " + std::to_string(number);
    case 2: return "НП " + std::to_string(number);
    case 3: return "Товар";
    case 4: return "АЗС";
    case 5: return "Сервер";
    case 7: return "Счет";
    default: return {};
    }
}

namespace {

std::string PercentText(double value) { return rtl::FormatFloat("0.##%", value); }

}  // namespace

std::string DiscountDisplayString(std::uint8_t type, double value)
{
    const std::string sign = value < 0 ? "+" : "";
    switch (type) {
    case kDiscountPercent:
        return sign + PercentText(-value);
    case kDiscountSumPercent:
        return "C" + sign + PercentText(-value);
    case kDiscountAmount:
        return sign + CurrStr(true, rtl::Currency::FromDouble(-value));
    case kDiscountSumAmount:
        return "С" + sign + CurrStr(true, rtl::Currency::FromDouble(-value));
    default:
        return "=" + CurrStr(true, rtl::Currency::FromDouble(value));
    }
}

std::string DiscountDescription(std::uint8_t type, double value)
{
    const bool surcharge = value < 0;
    const double magnitude = std::fabs(value);
    std::string text = surcharge ? "надбавка: " : "скидка: ";
    switch (type) {
    case kDiscountPercent:
    case kDiscountSumPercent:
        text += PercentText(magnitude);
        break;
    case kDiscountAmount:
    case kDiscountSumAmount:
        text += CurrStr(true, rtl::Currency::FromDouble(magnitude));
        break;
    default:
        text += "=" + CurrStr(true, rtl::Currency::FromDouble(magnitude));
        break;
    }
    if (type == kDiscountSumPercent || type == kDiscountSumAmount)
        text += surcharge ? " на сумму" : " c суммы";
    return text;
}

std::string CardNoStr(int issuer, std::int64_t number)
{
    return rtl::Format("%.4d-%.6d", {issuer, static_cast<long long>(number)});
}

std::string IdToHexStr(std::uint32_t value, bool hexOnly)
{
    std::string text = rtl::IntToHex(value, 8);
    if (!hexOnly)
        text += " (" + std::to_string(value) + ")";
    return text;
}

std::string NumToStr(double value)
{
    std::string text = rtl::Format("%.15f", {value});
    const auto sep = text.find_first_of(",.");
    if (sep == std::string::npos)
        return text;
    std::size_t end = text.size();
    while (end > sep + 2 && text[end - 1] == '0')
        --end;
    text.resize(end);
    return text;
}

bool IsInvalidTemperatureValue(double t) { return !(t > -80 && t < 80); }
bool IsValidTemperatureValue(double t) { return !IsInvalidTemperatureValue(t); }

// ---- Client account PIN ----

void SetAccountPinMultiplier(std::uint32_t multiplier) { pinMultiplier = multiplier; }

std::uint32_t ElfHash(std::string_view bytes, std::uint32_t h)
{
    for (unsigned char c : bytes) {
        h = (h << 4) + c;
        const std::uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

int AccountPinCode(std::int64_t accountNumber, std::int64_t secondNumber)
{
    const std::string text = std::to_string(secondNumber) + std::to_string(accountNumber);
    std::uint32_t h = ElfHash(text);
    h = ElfHash(std::string_view("\0", 1), h);
    const std::uint32_t product = h * pinMultiplier.load();
    const int pin = static_cast<int>(((product >> 16) ^ (product & 0xFFFF)) % 10000);
    return pin < 1000 ? pin + 1000 : pin;
}

// ---- Event group ids ----

std::int64_t NewEventGroupID()
{
    static std::mutex lock;
    static std::unique_ptr<core::TChacha20> generator;
    std::lock_guard<std::mutex> hold(lock);
    if (!generator)
        generator = std::make_unique<core::TChacha20>();
    std::uint64_t id = 0;
    while (id == 0) {
        std::uint8_t bytes[8];
        generator->GetBytes(bytes, sizeof bytes);
        id = rtl::GetU64LE(bytes) & 0x7FFFFFFFFFFFFFFFull;
    }
    return static_cast<std::int64_t>(id);
}

std::uint8_t VarToNullableBoolean(const rtl::Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        return 0;
    return rtl::VarToBool(value) ? 2 : 1;
}

}  // namespace data
