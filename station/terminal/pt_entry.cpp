/*
 * Turns key presses on the terminal's pads into display texts, and those texts into money,
 * volumes, numbers and PINs. In the order entry the active text is the input: an accepted key
 * changes it, Recalculate reads it back through DisplayValue, passes it to the injected
 * calculation and writes the other display from the answer. CalcOrderAmounts produces an answer of
 * that shape. The order entry and the number pad both filter typed keys through AppendKey, so
 * typing yields one separator at most.
 */
#include "station/terminal/pt_entry.h"

#include <cmath>
#include <cstdio>

#include "core/base/money/utils_money.h"
#include "data/events/event_values.h"
#include "platform/rtl/exceptions.h"

namespace station::terminal {

// With money given, the volume is found first and its cost recomputed from it, because a rounded
// volume can cost slightly more or less than the money; the order still keeps the customer's
// amount. With volume given, the amount is that volume's cost. A zero input returns the default
// order, without a unit price.
TOrderAmounts CalcOrderAmounts(bool byMoney, std::int32_t volumeMl, rtl::Currency amount, rtl::Currency price,
                               std::uint8_t kind, double value, std::uint8_t roundType)
{
    TOrderAmounts o;
    if ((byMoney && amount.Raw() == 0) || (!byMoney && volumeMl == 0)) return o;
    rtl::Currency cost;
    if (byMoney) {
        o.volumeMl = data::DozeFromCost(kind, roundType, value, price, amount);
        cost = core::utils::RoundCurr(data::mlDozeCost(o.volumeMl, kind, value, price));
        o.amount = amount;
    } else {
        o.volumeMl = volumeMl;
        cost = rtl::Currency::FromDouble(data::CalcDozeCostF(kind, value, price.ToDouble(), volumeMl / 1000.0));
        o.amount = cost;
    }
    // A fixed price is itself the unit price. Below one litre, or below the price of one, a 1000
    // ml calculation is used, since dividing a rounded cost by a small volume magnifies the
    // rounding. A volume of 0 also ends there, so the division has at least 1000 ml under it.
    if (kind == data::kDiscountFixedPrice)
        o.unitPrice = core::utils::RoundCurr(rtl::Currency::FromDouble(value));
    else if (o.volumeMl < 1000 || o.amount < price)
        o.unitPrice = data::mlDozeCost(1000, kind, value, price);
    else
        o.unitPrice = core::utils::RoundCurr(rtl::Currency::FromDouble(cost.ToDouble() * 1000.0 / o.volumeMl));
    return o;
}

// Integer arithmetic keeps binary fractions out of the result. "12,5" at scale 1000 gives whole
// 12, frac 5, fracScale 10: 12000 + (10000 + 10) / 20 = 12500. Halves round up: "0,0005" gives
// (10000 + 10000) / 20000 = 1. Characters are not checked here, so the text must hold only digits
// and separators.
std::int64_t DisplayValue(const std::string& text, std::int64_t scale)
{
    std::string t = text;
    if (!t.empty() && t.back() == kDecimalSeparator) t.pop_back();
    if (t.empty()) return 0;
    std::int64_t whole = 0, frac = 0, fracScale = 1;
    bool afterSep = false;
    for (char c : t) {
        if (c == kDecimalSeparator) {
            afterSep = true;
            continue;
        }
        if (afterSep) {
            frac = frac * 10 + (c - '0');
            fracScale *= 10;
        } else {
            whole = whole * 10 + (c - '0');
        }
    }
    return whole * scale + (frac * scale * 2 + fracScale) / (2 * fracScale);
}

namespace {

// Digits, separator and decimals a display accepts next.
bool AppendKey(std::string& text, char c, int decimals)
{
    if (c == '.' || c == ',') {
        if (decimals <= 0 || text.empty() || text.find(kDecimalSeparator) != std::string::npos) return false;
        text += kDecimalSeparator;
        return true;
    }
    if (c < '0' || c > '9') return false;
    const std::size_t sep = text.find(kDecimalSeparator);
    // Counts the decimals already typed: "12,34" has 5 - 2 - 1 = 2, so with two allowed a third is
    // refused.
    if (sep != std::string::npos && static_cast<int>(text.size() - sep - 1) >= decimals) return false;
    text += c;
    return true;
}

std::string Fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = kDecimalSeparator;
    return s;
}

}  // namespace

// ---- money and volume ----

TAmountAndVolumeEntry::TAmountAndVolumeEntry(TCalc calc, TDoseOf doseOf, int currencyDecimals)
    : calc_(std::move(calc)), doseOf_(std::move(doseOf)), currencyDecimals_(currencyDecimals)
{
}

void TAmountAndVolumeEntry::SetMode(std::uint8_t mode)
{
    mode_ = mode;
    if (OnModeChange) OnModeChange();
}

void TAmountAndVolumeEntry::AddChar(char c)
{
    if (mode_ == 0) throw rtl::Exception("invalid input mode");
    // The key is tried on a copy, so a refused one leaves the display and the order untouched.
    std::string text = Active();
    // A leading zero adds nothing.
    if (c == '0' && text.empty()) return;
    if (!AppendKey(text, c, Decimals())) return;
    if (limitMl_ > 0) {
        // The limit is in ml, so money is first turned into the volume it buys; without doseOf_
        // money entry is not limited.
        if (mode_ == 1) {
            const rtl::Currency money = rtl::Currency::FromRaw(DisplayValue(text, 10000));
            if (doseOf_ && doseOf_(money) > limitMl_) return;
        } else if (DisplayValue(text, 1000) > limitMl_) {
            return;
        }
    }
    Active() = text;
    Recalculate();
}

void TAmountAndVolumeEntry::Backspace()
{
    if (mode_ == 0) throw rtl::Exception("invalid input mode");
    if (!Active().empty()) Active().pop_back();
    Recalculate();
}

rtl::Currency TAmountAndVolumeEntry::Amount() const { return rtl::Currency::FromRaw(DisplayValue(moneyText_, 10000)); }
std::int32_t TAmountAndVolumeEntry::VolumeMl() const { return static_cast<std::int32_t>(DisplayValue(volumeText_, 1000)); }

// Writes the display only; amount_ follows in Recalculate, and only money mode reads it from this
// text.
void TAmountAndVolumeEntry::SetAmount(rtl::Currency amount)
{
    if (amount.Raw() == 0) {
        moneyText_.clear();
    } else {
        const std::int64_t mult = core::utils::CurrMult();
        const std::int64_t units = core::utils::CurrToUnits(amount);
        if (currencyDecimals_ == 0 || units % mult == 0) moneyText_ = std::to_string(units / mult);
        else moneyText_ = Fixed(amount.ToDouble(), currencyDecimals_);
    }
    Recalculate();
}

// The display keeps two decimals while volume_ keeps the full ml: a calculated 12344 ml shows as
// "12,34", for which VolumeMl gives 12340 and OrderVolumeMl 12344.
void TAmountAndVolumeEntry::SetVolume(std::int32_t ml)
{
    if (ml == 0) {
        volumeText_.clear();
    } else {
        // "0.##": at most two decimals, none trailing.
        std::string s = Fixed(ml / 1000.0, 2);
        while (s.back() == '0') s.pop_back();
        // The loop above stops at the separator at the latest, so 12000 ml goes from "12,00"
        // through "12," to "12".
        if (s.back() == kDecimalSeparator) s.pop_back();
        volumeText_ = s;
    }
    if (mode_ != 0) Recalculate();
}

// Mode 0 leaves the current mode as it is. The displays are emptied before SetMode, so
// OnModeChange already sees the cleared entry; OnChange is not raised.
void TAmountAndVolumeEntry::Reset(std::uint8_t mode, rtl::Currency productPrice)
{
    amount_ = {};
    volume_ = 0;
    unitPrice_ = productPrice;
    moneyText_.clear();
    volumeText_.clear();
    if (mode != 0) SetMode(mode);
}

void TAmountAndVolumeEntry::Recalculate()
{
    // SetAmount and SetVolume below call back into this method; the flag ends that recursion, and
    // the guard clears it on every exit, exceptions included.
    if (recalculating_) return;
    recalculating_ = true;
    struct TGuard {
        bool& flag;
        ~TGuard() { flag = false; }
    } guard{recalculating_};
    if (mode_ == 0) {
        if (amount_.Raw() != 0 && volume_ != 0)
            unitPrice_ = core::utils::RoundCurr(rtl::Currency::FromDouble(amount_.ToDouble() * 1000.0 / volume_));
        return;
    }
    // Only the side being entered is read from its display; the other is a result.
    if (mode_ == 1) amount_ = Amount();
    else volume_ = VolumeMl();
    if (calc_) {
        const TOrderAmounts o = calc_(mode_ == 1, volume_, amount_);
        volume_ = o.volumeMl;
        unitPrice_ = o.unitPrice;
        amount_ = o.amount;
    }
    // The typed display is not rewritten, otherwise an unfinished "12," would lose its separator
    // before the next digit.
    if (mode_ == 1) SetVolume(volume_);
    else SetAmount(amount_);
    // The flag is still set here, so a handler that sets a display does not start another
    // calculation.
    if (OnChange) OnChange();
}

// ---- number pad ----

TNumEntry::TNumEntry(int decimals, double initial) : decimals_(decimals)
{
    // An initial 0 leaves the pad empty. With two decimals 5 becomes "5,00", which takes no more
    // digits until some are deleted.
    if (initial != 0) text_ = decimals > 0 ? Fixed(initial, decimals) : std::to_string(static_cast<long long>(std::trunc(initial)));
}

void TNumEntry::Key(char c)
{
    if (c == '<') {
        if (!text_.empty()) text_.pop_back();
        return;
    }
    if (c == '0' && text_ == "0") return;
    AppendKey(text_, c, decimals_);
}

double TNumEntry::Value() const
{
    std::string t = text_;
    if (!t.empty() && t.back() == kDecimalSeparator) t.pop_back();
    if (t.empty()) return 0;
    for (char& c : t)
        if (c == kDecimalSeparator) c = '.';
    return std::strtod(t.c_str(), nullptr);
}

std::string TNumEntry::Refusal(std::optional<double> minimum, std::optional<double> maximum) const
{
    const double v = Value();
    // Both limits are themselves accepted. An empty pad counts as 0, so a minimum above 0 refuses
    // it.
    if (minimum && v < *minimum) return "Значение меньше минимально допустимого";
    if (maximum && v > *maximum) return "Значение больше максимально допустимого";
    return "";
}

// ---- text keyboard ----

const std::vector<std::string>& TextEntryLetterKeys()
{
    static const std::vector<std::string> keys = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "A",
                                                  "S", "D", "F", "G", "H", "J", "K", "L", "/", "Z", "X",
                                                  "C", "V", "B", "N", "M", "-", ".", ",", "@", "_", " "};
    return keys;
}

const std::vector<std::string>& TextEntrySymbolKeys()
{
    static const std::vector<std::string> keys = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
                                                  "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*",
                                                  "+", "-", "/", ":", ";", "<", "=", ">", "?", "@",
                                                  "[", "\\", "]", "^", "_", "`", "{", "|", "}", "~"};
    return keys;
}

std::string TrimmedEntry(const std::string& text)
{
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    const std::size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

std::optional<std::int32_t> PinOfEntry(const std::string& text)
{
    const std::string t = TrimmedEntry(text);
    if (t.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : t) {
        // The check before multiplying keeps the 64-bit value small however long the text is.
        // 214748364 still passes, and a following 9 makes 2147483649, which the check after the
        // loop refuses. Leading zeros are lost: "0012" is 12.
        if (c < '0' || c > '9' || v > INT32_MAX / 10) throw rtl::Exception("Неправильное значение ПИН-кода");
        v = v * 10 + (c - '0');
    }
    if (v > INT32_MAX) throw rtl::Exception("Неправильное значение ПИН-кода");
    return static_cast<std::int32_t>(v);
}

bool TPinEntry::Key(char c)
{
    if (c == '<') {
        if (!digits_.empty()) digits_.pop_back();
        return true;
    }
    if (c == 'C') {
        digits_.clear();
        return true;
    }
    // Unknown keys are ignored and still answer true, since false is kept for a digit beyond the
    // maximum.
    if (c < '0' || c > '9') return true;
    if (digits_.size() >= max_) return false;
    digits_ += c;
    return true;
}

}  // namespace station::terminal
