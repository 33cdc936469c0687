// The rules of the terminal's entry pads, without widgets: the linked money
// and volume entry of an order, the number pad with its limits, the text
// keyboard's keys, and the order arithmetic both share. The decimal
// separator of the displays is the comma of the station's locale.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace station::terminal {

inline constexpr char kDecimalSeparator = ',';

// An order's volume, effective unit price and money. price is the
// product's full price; discountKind/discountValue the terminal's discount
// (kind 0 value 0: none); roundType the dose rounding of the payment.
struct TOrderAmounts {
    std::int32_t volumeMl = 0;
    rtl::Currency unitPrice;
    rtl::Currency amount;
};
TOrderAmounts CalcOrderAmounts(bool byMoney, std::int32_t volumeMl, rtl::Currency amount, rtl::Currency price,
                               std::uint8_t discountKind, double discountValue, std::uint8_t roundType);

// The money and volume displays of an order. Mode 0 none, 1 money entry, 2
// volume entry. The calculation gets (byMoney, volume, amount) and gives the
// order back; the dose check (limit) gets money and answers the ml it buys.
class TAmountAndVolumeEntry {
public:
    using TCalc = std::function<TOrderAmounts(bool byMoney, std::int32_t volumeMl, rtl::Currency amount)>;
    using TDoseOf = std::function<std::int32_t(rtl::Currency amount)>;

    TAmountAndVolumeEntry(TCalc calc, TDoseOf doseOf, int currencyDecimals = 2);

    std::uint8_t Mode() const { return mode_; }
    void SetMode(std::uint8_t mode);
    // "invalid input mode" in mode 0.
    void AddChar(char c);
    void Backspace();
    const std::string& MoneyText() const { return moneyText_; }
    const std::string& VolumeText() const { return volumeText_; }
    // The displays' values: ten-thousandths and ml; 0 when empty.
    rtl::Currency Amount() const;
    std::int32_t VolumeMl() const;
    void SetAmount(rtl::Currency amount);
    void SetVolume(std::int32_t ml);
    // Amount and volume 0, the unit price the product's, both displays empty.
    void Reset(std::uint8_t mode, rtl::Currency productPrice);
    void Recalculate();
    // Largest volume accepted, ml; 0 none.
    void SetLimit(std::int32_t ml) { limitMl_ = ml; }

    rtl::Currency OrderAmount() const { return amount_; }
    std::int32_t OrderVolumeMl() const { return volume_; }
    rtl::Currency UnitPrice() const { return unitPrice_; }
    std::function<void()> OnChange;
    std::function<void()> OnModeChange;

private:
    std::string& Active() { return mode_ == 1 ? moneyText_ : volumeText_; }
    int Decimals() const { return mode_ == 1 ? currencyDecimals_ : 2; }
    TCalc calc_;
    TDoseOf doseOf_;
    int currencyDecimals_;
    std::uint8_t mode_ = 0;
    std::string moneyText_, volumeText_;
    rtl::Currency amount_, unitPrice_;
    std::int32_t volume_ = 0;
    std::int32_t limitMl_ = 0;
    bool recalculating_ = false;
};

// A display's text as ten-thousandths (money) or thousandths (volume):
// the text without a trailing separator, scaled and rounded.
std::int64_t DisplayValue(const std::string& text, std::int64_t scale);

// The number pad: digits, "," when decimals are allowed, "<".
class TNumEntry {
public:
    TNumEntry(int decimals, double initial);
    // "0".."9", ',' and '<'.
    void Key(char c);
    const std::string& Text() const { return text_; }
    double Value() const;
    // The text that blocks acceptance; empty when the value is within.
    std::string Refusal(std::optional<double> minimum, std::optional<double> maximum) const;

private:
    int decimals_;
    std::string text_;
};

// The text keyboard's keys: letters (33, the last the space) and symbols.
const std::vector<std::string>& TextEntryLetterKeys();
const std::vector<std::string>& TextEntrySymbolKeys();
// The text with leading and trailing blanks removed.
std::string TrimmedEntry(const std::string& text);

// The PIN pad's digits: at most the maximum (0 means 10); "<" takes the
// last one back, "C" all of them. The display shows a "*" for each.
class TPinEntry {
public:
    explicit TPinEntry(std::size_t maxLength = 0) : max_(maxLength == 0 ? 10 : maxLength) {}
    // False when a digit did not fit (the pad rings the bell).
    bool Key(char c);
    const std::string& Digits() const { return digits_; }
    std::string Masked() const { return std::string(digits_.size(), '*'); }

private:
    std::size_t max_;
    std::string digits_;
};

// The customer's PIN from the pad's text: an empty entry gives nothing (it
// is not the PIN 0); a text that is not a number raises
// "Неправильное значение ПИН-кода".
std::optional<std::int32_t> PinOfEntry(const std::string& text);

}  // namespace station::terminal
