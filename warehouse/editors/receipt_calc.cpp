/*
 * Computes the figures and texts of a receipt line: the net price and VAT split, line sums, typed
 * price and sum reconciliation, expiry date typing, retail rounding, markups and row colours. The
 * functions are free and pass everything through arguments and results. UnitPriceAndVat is the
 * single split that both LineTotal and ComputeLineSums build on, and OnSetDetailFieldText uses
 * LineTotal to bring the sum in line with the price. ExpiryDateKey shapes the date text one key at
 * a time, and ParseExpiryDate turns the finished text into a date.
 */
#include "warehouse/editors/receipt_calc.h"

#include <cmath>

#include "core/base/money/tax_util.h"
#include "core/base/money/utils_money.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format.h"

namespace warehouse::editors {

namespace {

// Absorbs binary fraction noise when a price is compared with a rounding step, so 0.3 stored
// slightly high doesn't climb another step.
constexpr double kRoundMargin = 0.00001;

bool IsDigitKey(char c) { return c >= '0' && c <= '9'; }
bool IsSeparatorKey(char c) { return c == '.' || c == ','; }

}  // namespace

// Half of the smallest currency unit: 0.005 for two decimals.
double SumTolerance(int currencyDecimals) { return 0.5 * std::pow(10.0, -currencyDecimals); }
double SumTolerance() { return SumTolerance(rtl::DefaultFormatSettings().currencyDecimals); }

double RoundMoney2(double amount) { return core::utils::RoundCurr(rtl::Currency::FromDouble(amount)).ToDouble(); }

// With VAT off the price passes through as the net price with zero VAT, so callers can add the two
// parts in either case.
void UnitPriceAndVat(const TReceiptVat& vat, double rate, double price, double& clearPrice, double& unitVat)
{
    clearPrice = price;
    unitVat = 0;
    if (!vat.vatUsage) return;
    double salesTax = 0;
    core::tax::GetWarePriceAndTaxes(vat.includeNDS, false, clearPrice, price, rate, 0, unitVat, salesTax,
                                    vat.ndsRoundByItem);
}

double LineTotal(const TReceiptVat& vat, double rate, double price, double quantity)
{
    double clear = 0, unitVat = 0;
    UnitPriceAndVat(vat, rate, price, clear, unitVat);
    return RoundMoney2((clear + unitVat) * quantity);
}

TLineSums ComputeLineSums(const TReceiptVat& vat, const TLineInput& line)
{
    TLineSums out;
    double clear = 0;
    if (line.price) {
        UnitPriceAndVat(vat, line.wareNDS, *line.price, clear, out.unitVat);
        out.clearPrice = clear;
        out.priceWithNDS = clear + out.unitVat;
    }
    // Without both quantity and price nothing can be multiplied, so the line's own sum stands as
    // the total.
    if (!line.quantity || !line.price) {
        out.calcIncomeSum = line.sum;
    } else {
        const double q = *line.quantity;
        out.incomeSumWithoutTaxes = q * clear;
        out.incomeNDSSum = RoundMoney2(q * out.unitVat);
        // The total is rounded once from unrounded parts. It can therefore differ by a cent from
        // the net sum plus the separately rounded VAT.
        out.calcIncomeSum = RoundMoney2(q * out.unitVat + *out.incomeSumWithoutTaxes);
        out.calcSumByOldPrice = RoundMoney2(line.oldRetailPrice * q);
    }
    if (line.quantity && line.retailPrice) out.retailSum = *line.quantity * *line.retailPrice;
    return out;
}

// Keeps price and sum consistent after an edit. An empty or zero quantity, or a line with neither
// price nor sum, is returned unchanged. A typed sum replaces the price only when the derived price
// differs by more than the tolerance; otherwise the price stays and the sum is recomputed. At rate
// 0, quantity 3, price 3.33 and tolerance 0.005, a typed 10.00 derives 3.3333, so the price stays
// and the sum becomes 9.99.
TTypedResult OnSetDetailFieldText(const TReceiptVat& vat, const TLineInput& line, TTypedField typed,
                                  double tolerance)
{
    TTypedResult out{line.price, line.sum};
    const double q = line.quantity.value_or(0);
    if (q == 0 || (!line.price && !line.sum)) return out;
    if (line.sum && (!line.price || typed == TTypedField::Sum)) {
        const double s = *line.sum;
        const double r = line.wareNDS;
        // The sum contains VAT, so a net price needs it taken out first: 120 at 20% for 2 units
        // gives (120 - 20) / 2 = 50.
        const double derived = vat.includeNDS ? s / q : (s - s * r / (r + 100)) / q;
        if (!line.price || std::fabs(*line.price - derived) > tolerance) {
            out.price = derived;
            return out;
        }
    }
    // The price is set by now: an empty one either left at the first check or was derived from the
    // sum above.
    out.sum = LineTotal(vat, line.wareNDS, *out.price, q);
    return out;
}

std::string VatText(bool vatUsage, bool perWareVat, std::optional<double> nds, bool includeNDS)
{
    if (!vatUsage) return " НДС не используется";
    std::string text;
    if (perWareVat)
        text = " НДС товаров";
    else if (!nds || *nds == 0)
        text = " нет";
    else
        text = rtl::FormatFloat("0.##", *nds) + "%";
    if (includeNDS) text += ", включён в приходную цену";
    return text;
}

// Answers the text after the key, or nullopt when the key is refused. The cases go by the length
// before the key and keep the dd.mm.yyyy shape, adding leading zeros and dots.
std::optional<std::string> ExpiryDateKey(const std::string& text, char ch)
{
    const std::size_t n = text.size();
    if (ch == '\b') {
        if (n == 0) return text;
        // A dot is erased together with its neighbouring digit: "03.1" becomes "03", "03.12."
        // becomes "03.1".
        const std::size_t drop = (n == 4 || n == 6 || n == 7) ? 2 : 1;
        return text.substr(0, n - drop);
    }
    const bool digit = IsDigitKey(ch), sep = IsSeparatorKey(ch);
    if (!digit && !sep) return std::nullopt;
    const std::string key(1, ch);
    switch (n) {
    case 0:
        if (digit) return key;
        return std::nullopt;
    case 1: {
        const char d = text[0];
        if (d == '0') {
            if (digit && ch != '0') return text + key;
            return std::nullopt;
        }
        if (d == '1' || d == '2') {
            if (digit) return text + key;
            return "0" + text + ".";
        }
        if (d == '3') {
            if (ch == '0' || ch == '1') return text + key;
            if (sep) return std::string("03.");
            return std::nullopt;
        }
        // 4 to 9: a one-digit day.
        if (sep) return "0" + text + ".";
        if (ch == '0' || ch == '1') return "0" + text + "." + key;
        return "0" + text + ".0" + key;
    }
    case 2:
        if (sep) return text + ".";
        // A 0 or 1 may start a two-digit month, while 2 to 9 is already a whole month: "15" and 7
        // give "15.07".
        if (ch == '0' || ch == '1') return text + "." + key;
        return text + ".0" + key;
    case 3:
        if (!digit) return std::nullopt;
        if (ch == '0' || ch == '1') return text + key;
        return text + "0" + key;
    case 4:
        if (text[3] == '0') {
            if (digit && ch != '0') return text + key;
            return std::nullopt;
        }
        if (ch == '0' || ch == '1' || ch == '2') return text + key;
        // A separator after a lone 1 ends the month as January: "15.1" becomes "15.01.".
        if (sep) return text.substr(0, 3) + "01.";
        return std::nullopt;
    case 5:
        if (sep) return text + ".";
        return text + "." + key;
    default:
        if (n >= 10 || !digit) return std::nullopt;
        return text + key;
    }
}

std::optional<double> ParseExpiryDate(const std::string& text)
{
    // The length test must come first, as it makes the fixed positions below valid.
    if ((text.size() != 8 && text.size() != 10) || text[2] != '.' || text[5] != '.') return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != 2 && i != 5 && !IsDigitKey(text[i])) return std::nullopt;
    const int day = std::stoi(text.substr(0, 2)), month = std::stoi(text.substr(3, 2));
    int year = std::stoi(text.substr(6));
    if (text.size() == 8) year += 2000;
    rtl::TDateTime out;
    // Refuses impossible dates that the key rules let through, such as 31.02.
    if (!rtl::TryEncodeDate(year, month, day, out)) return std::nullopt;
    return out.Value();
}

bool IsFractionalQuantity(double quantity)
{
    const double whole = std::trunc(quantity);
    return std::fabs(quantity - whole) > 0.000001;
}

// Compares within a 3% band: at a price of 100, a last price above 103 or below 97 gets a colour.
// The alcohol colour overrides either.
std::optional<std::uint32_t> ReceiptRowColour(std::optional<double> lastIncomePrice, std::optional<double> price,
                                              bool isAlco)
{
    if (!lastIncomePrice || !price) return std::nullopt;
    std::optional<std::uint32_t> colour;
    if (*lastIncomePrice > *price * 1.03)
        colour = kLastPriceHigher;
    else if (*lastIncomePrice < *price * 0.97)
        colour = kLastPriceLower;
    if (isAlco) colour = kAlcoRow;
    return colour;
}

bool RetailBelowOld(std::optional<double> retailPrice, double oldRetailPrice, std::optional<bool> notAutoChangePrice)
{
    return retailPrice && *retailPrice < oldRetailPrice && notAutoChangePrice.has_value() && !*notAutoChangePrice;
}

double RetailRound(bool wholePrices, double step, double price)
{
    if (step <= kRoundMargin) return price;
    if (step >= 1 + kRoundMargin) {
        const double q = price / step;
        // Larger steps round up to the next multiple: 101 with step 5 becomes 105, and 100 stays.
        if (q - std::trunc(q) > kRoundMargin) return std::trunc(q) * step + step;
        return price;
    }
    const double whole = std::trunc(price);
    const double frac = price - whole;
    double f = 0;
    if (frac <= kRoundMargin) {
        f = frac;
    } else if (frac < step - kRoundMargin) {
        f = step;
    } else if (step > 0.5) {
        f = 1 + step;
    } else {
        const double q = frac / step;
        const double qWhole = std::trunc(q);
        f = (q - qWhole <= kRoundMargin ? qWhole : qWhole + 1) * step;
    }
    // A whole price is lifted by one step on request: 12.00 with step 0.5 becomes 12.50.
    if (wholePrices && frac < kRoundMargin && step != 1) f = step;
    return whole + f;
}

// Moves the price to a whole number ending in the target digit. For 123 and target 9 the
// candidates are 119 and 129. The lower one wins only if it is strictly nearer, not negative, not
// below the purchase price and within the optional range.
TWithinTen RoundRetailPriceWithinTen(int target, std::optional<int> lowerRange, double retailPrice,
                                     double clearIncomePrice)
{
    const double n = std::nearbyint(retailPrice);  // halves to even
    const auto whole = static_cast<long long>(n);
    const int last = static_cast<int>(((whole % 10) + 10) % 10);
    int down = 0, up = 0;
    if (last >= target) {
        down = last - target;
        up = target + 10 - last;
    } else {
        down = last + 10 - target;
        up = target - last;
    }
    TWithinTen out;
    const double lower = n - down;
    const bool goDown =
        up > down && lower >= 0 && lower >= clearIncomePrice && (!lowerRange || down <= *lowerRange);
    out.price = goDown ? lower : n + up;
    // Measured from the unrounded price: 122.60 moved to 119 shows 3.60.
    const double shift = std::fabs(out.price - retailPrice);
    out.action = rtl::Format(goDown ? "-%m" : "+%m",
                             {rtl::Currency::FromDouble(shift)});
    return out;
}

// Markups are taken on the retail price without VAT: 120 at 20% is 100, which over a cost of 80
// gives 25%. A cost of zero or less leaves its percentage unassigned, avoiding the division.
THistoryMarkups HistoryMarkups(double retailPrice, double vatRate, double selfPrice, double incomePrice)
{
    THistoryMarkups out;
    out.retailWithoutTaxes = retailPrice / (vatRate + 100) * 100;
    if (selfPrice > 0) out.selfPercent = (out.retailWithoutTaxes - selfPrice) * 100 / selfPrice;
    if (incomePrice > 0) out.incomePercent = (out.retailWithoutTaxes - incomePrice) * 100 / incomePrice;
    return out;
}

std::optional<std::uint32_t> CompareRowColour(double quantityDifference)
{
    if (quantityDifference > 0) return kCompareMore;
    if (quantityDifference < 0) return kCompareLess;
    return std::nullopt;
}

}  // namespace warehouse::editors
