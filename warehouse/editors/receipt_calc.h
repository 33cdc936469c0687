// The arithmetic of a supplier receipt's lines and the rules its windows
// apply to typed input: line sums and VAT, a price derived from a typed
// sum, the header's VAT text, the keys of the expiry date column, row
// colours, retail rounding (within 1 and within 10), the purchase price
// history's markups and the request comparison's colours.
//
// Everything here is pure: the editor reads its memory tables, calls these
// and writes the answers back, so the rules are tested without a window or
// a database. Money is rounded half away from zero to the currency
// decimals of the regional settings (core::utils::RoundCurr).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace warehouse::editors {

// Half the smallest money unit: 0.005 with two currency decimals.
double SumTolerance();
double SumTolerance(int currencyDecimals);
// The amount rounded to money.
double RoundMoney2(double amount);

// The VAT regime of a receipt's header.
struct TReceiptVat {
    bool vatUsage = false;      // the organisation accounts VAT
    bool includeNDS = false;    // VAT is included in the purchase price
    bool ndsRoundByItem = false;  // VAT of one unit rounded before multiplying
};

// One line's entered values; nullopt stands for an empty cell.
struct TLineInput {
    std::optional<double> price;     // incomePrice
    std::optional<double> quantity;  // incomeQuantity
    std::optional<double> sum;       // incomeSum as typed or stored
    std::optional<double> retailPrice;
    double oldRetailPrice = 0;
    double wareNDS = 0;  // the rate applied to the line
};

// The calculated columns of a line; nullopt: the cell is cleared.
struct TLineSums {
    std::optional<double> clearPrice, priceWithNDS;
    double unitVat = 0;
    std::optional<double> incomeSumWithoutTaxes, incomeNDSSum, calcIncomeSum, calcSumByOldPrice;
    std::optional<double> retailSum;
};

// The clear price and the VAT of one unit at the rate (no sales tax).
void UnitPriceAndVat(const TReceiptVat& vat, double rate, double price, double& clearPrice, double& unitVat);
TLineSums ComputeLineSums(const TReceiptVat& vat, const TLineInput& line);
// RoundCurr((clear price + VAT of a unit) x quantity): the stored line's sum.
double LineTotal(const TReceiptVat& vat, double rate, double price, double quantity);

enum class TTypedField { Quantity, Price, Sum };
// The price and sum after a quantity, price or sum was typed (its value
// already in the line).
struct TTypedResult {
    std::optional<double> price, sum;
};
TTypedResult OnSetDetailFieldText(const TReceiptVat& vat, const TLineInput& line, TTypedField typed,
                                  double tolerance);

// The header's VAT text.
std::string VatText(bool vatUsage, bool perWareVat, std::optional<double> nds, bool includeNDS);

// The expiry date column's keys. ch is the typed character ('\b' for
// Backspace); the answer is the new text, or nullopt when the key is
// refused. Digits, full stop and comma only; the stored separator is
// always a full stop.
std::optional<std::string> ExpiryDateKey(const std::string& text, char ch);

// The date of a finished expiry text (dd.mm.yy or dd.mm.yyyy; a two-digit
// year is in 2000..2099); nullopt for an unfinished or impossible date.
std::optional<double> ParseExpiryDate(const std::string& text);

// A quantity with a fractional part (more than 0.000001 over its whole
// part), refused for a piece unit.
bool IsFractionalQuantity(double quantity);

// Row colours of the line grid (0xRRGGBB; nullopt: the grid's own).
inline constexpr std::uint32_t kLastPriceHigher = 0x8FEC82;  // light green
inline constexpr std::uint32_t kLastPriceLower = 0xFD7D5E;   // coral
inline constexpr std::uint32_t kAlcoRow = 0xAAD5FF;          // light blue
std::optional<std::uint32_t> ReceiptRowColour(std::optional<double> lastIncomePrice, std::optional<double> price,
                                              bool isAlco);
// The retail price below the old one marks the retail cell red and the
// old price cell yellow (ChangingPriceOnlyBigWay): whether that applies.
bool RetailBelowOld(std::optional<double> retailPrice, double oldRetailPrice, std::optional<bool> notAutoChangePrice);

// Rounding within 1: the retail price P to the step S.
double RetailRound(bool wholePrices, double step, double price);

// Rounding within 10 of one line.
struct TWithinTen {
    double price = 0;    // the new price
    std::string action;  // "-" or "+" and the shift as money
};
// target T (0..9), lowerRange R (nullopt: no limit), the retail price and
// the line's clear purchase price.
TWithinTen RoundRetailPriceWithinTen(int target, std::optional<int> lowerRange, double retailPrice,
                                     double clearIncomePrice);

// The purchase price history's markups of one line.
struct THistoryMarkups {
    double retailWithoutTaxes = 0;
    std::optional<double> selfPercent, incomePercent;
};
THistoryMarkups HistoryMarkups(double retailPrice, double vatRate, double selfPrice, double incomePrice);

// The comparison row's colour by its received - requested difference.
inline constexpr std::uint32_t kCompareMore = 0xAEFFAE;  // light green
inline constexpr std::uint32_t kCompareLess = 0xFDB9BF;  // pink
std::optional<std::uint32_t> CompareRowColour(double quantityDifference);

}  // namespace warehouse::editors
