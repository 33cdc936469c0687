// The numeric touch edit's rules (see num_edit_logic.h).
#include "platform/ui/num_edit_logic.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/rtl/format_settings.h"

namespace ui {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char RegionalSeparator()
{
    const std::string& s = rtl::DefaultFormatSettings().decimalSeparator;
    // The separator is kept in a single char, so an empty or multi-byte setting falls back to a
    // point.
    return s.size() == 1 ? s[0] : '.';
}

// Invariant 1, with either "." or "," taken as the separator; the position
// of the separator (1-based, 0 none) comes back in pos.
bool WellFormed(const std::string& text, int& pos)
{
    pos = 0;
    std::size_t i = 0;
    // A minus counts only in front. "", "-" and "5," pass; ",5" and "1,2,3" fail, because a
    // separator needs a digit before it and may occur once. "-12,5" gives pos 4.
    if (!text.empty() && text[0] == '-') i = 1;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            digits = true;
        } else if ((c == '.' || c == ',') && pos == 0 && digits) {
            pos = static_cast<int>(i) + 1;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// A zero char asks for the regional separator.
TNumEditLogic::TNumEditLogic(char separator) : separator_(separator ? separator : RegionalSeparator()) {}

void TNumEditLogic::SetSeparator(char separator)
{
    separator_ = separator;
    // decimalPos_ counts from 1, hence the - 1. The number stays the same, so no event fires.
    if (decimalPos_ > 0) text_[decimalPos_ - 1] = separator;
}

std::int64_t TNumEditLogic::IntegerValue() const
{
    const long double t = std::trunc(value_);
    // The limits lie just inside the 64-bit range, because converting a value beyond it would be
    // undefined behaviour. Fractions are cut toward zero: -2.7 gives -2.
    if (t >= 9.2e18L) return INT64_MAX;
    if (t <= -9.2e18L) return INT64_MIN;
    return static_cast<std::int64_t>(t);
}

std::string TNumEditLogic::FormatFixed(long double value, int fractionDigits, char separator)
{
    // Infinity and NaN have no digits to show and are written as zero.
    if (!std::isfinite(value)) value = 0;
    if (fractionDigits < 0) fractionDigits = 0;
    if (fractionDigits > 18) fractionDigits = 18;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*Lf", fractionDigits, value);
    std::string s(buf);
    // The C library writes the locale's point: whatever it is, ours goes in.
    bool nonZero = false;
    for (char& c : s) {
        if (!IsDigit(c) && c != '-') c = separator;
        if (c >= '1' && c <= '9') nonZero = true;
    }
    // -0.001 with two digits prints as "-0,00"; with no digit from 1 to 9 seen, the minus goes.
    if (!nonZero && !s.empty() && s[0] == '-') s.erase(0, 1);  // no "-0,00"
    return s;
}

long double TNumEditLogic::ReadNumber(const std::string& text, char separator)
{
    std::string t = text;
    for (char& c : t)
        if (c == separator || c == ',') c = '.';
    if (t.empty() || t == "-") return 0;
    long double v = 0;
    const char* first = t.data();
    if (*first == '-' && t.size() > 1 && t[1] == '.') return 0;
    const auto r = std::from_chars(first, t.data() + t.size(), v, std::chars_format::fixed);
    // A number too large for long double reads as 0. An unfinished "12." is no error and reads as
    // 12.
    if (r.ec != std::errc()) return 0;
    return v;
}

void TNumEditLogic::Clear()
{
    if (text_.empty()) return;
    const long double old = value_;
    value_ = 0;
    decimalPos_ = 0;
    text_.clear();
    // Events fire after all three fields are set, so a handler sees a consistent state.
    Fire(OnChange);
    if (old != 0) Fire(OnValueChange);
}

void TNumEditLogic::SetValue(long double value)
{
    // The value is rounded to FractionDigits first, and value_ is read back from that text, so it
    // matches what is shown. With two digits 12.5 becomes "12,50".
    const std::string formatted = FormatFixed(value, FractionDigits, separator_);
    const auto sep = formatted.find(separator_);
    decimalPos_ = sep == std::string::npos ? 0 : static_cast<int>(sep) + 1;
    std::string shown = formatted;
    // The separator check protects whole numbers: "100" must keep its zeros. "12,50" becomes
    // "12,5", and "12,00" loses its separator as well and becomes "12".
    if (decimalPos_ != 0 && TruncateTrailingZeros) {
        while (!shown.empty() && shown.back() == '0') shown.pop_back();
        if (!shown.empty() && shown.back() == separator_) {
            shown.pop_back();
            decimalPos_ = 0;
        }
    }
    text_ = shown;
    const long double read = ReadNumber(formatted, separator_);
    if (read != value_) {
        value_ = read;
        Fire(OnChange);
        Fire(OnValueChange);
    }
}

void TNumEditLogic::Adopt(const std::string& text)
{
    if (text == text_) return;
    int pos = 0;
    // Malformed text empties the edit instead of being kept in part. Adopt fires no events in any
    // case and does not apply the digit limits.
    if (!WellFormed(text, pos)) {
        text_.clear();
        decimalPos_ = 0;
        value_ = 0;
        return;
    }
    text_ = text;
    decimalPos_ = pos;
    if (pos) text_[pos - 1] = separator_;
    value_ = ReadNumber(text_, separator_);
}

bool TNumEditLogic::KeyDown(Key key, bool shiftHeld)
{
    if (ReadOnly || shiftHeld) return false;
    // Every key other than Backspace clears the whole edit.
    if (key == Key::Backspace)
        Backspace();
    else
        Clear();
    CheckInvariants();
    return true;
}

bool TNumEditLogic::KeyPress(char c)
{
    if (ReadOnly) return false;
    if (IsDigit(c))
        AppendDigit(c);
    else if (c == '-')
        Sign();
    else if (c == '.' || c == ',' || c == separator_)
        AddSeparator();
    else
        return false;
    // True is returned even when a limit refused the character; false is for read-only and for
    // characters the edit does not use.
    CheckInvariants();
    return true;
}

void TNumEditLogic::Backspace()
{
    if (text_.empty()) return;
    const long double old = value_;
    const int oldLength = static_cast<int>(text_.size());
    text_.pop_back();
    if (oldLength == 1) {
        value_ = 0;
    } else if (decimalPos_ == oldLength) {
        decimalPos_ = 0;
    } else if (text_ == "-") {
        value_ = 0;
    } else {
        value_ = ReadNumber(text_, separator_);
    }
    if (oldLength == 1) decimalPos_ = 0;
    Fire(OnChange);
    if (value_ != old) Fire(OnValueChange);
}

void TNumEditLogic::AppendDigit(char d)
{
    const int length = static_cast<int>(text_.size());
    if (decimalPos_ != 0) {
        // A full fraction ignores the digit silently, while a full integer part beeps. "1,25" has
        // length 4 and separator position 2, so two digits are already there.
        if (length - decimalPos_ >= FractionDigits) return;
    } else {
        const int digits = length - (!text_.empty() && text_[0] == '-' ? 1 : 0);
        if (digits >= IntegerDigits) {
            Fire(OnBeep);
            return;
        }
    }
    // A lone zero is replaced, so 0 then 5 gives "5" and not "05".
    const std::string next = text_ == "0" ? std::string(1, d) : text_ + d;
    const long double n = ReadNumber(next, separator_);
    if (n != value_) {
        // Runs before anything is stored, so an exception thrown by the handler leaves text and
        // value as they were.
        if (OnValueValidate) OnValueValidate(n);
        text_ = next;
        value_ = n;
        Fire(OnValueChange);
    } else {
        // Typing 0 after "1," changes the text but not the number, so only OnChange fires.
        text_ = next;
    }
    Fire(OnChange);
}

void TNumEditLogic::AddSeparator()
{
    // Refusing a separator without a digit before it keeps the text well formed.
    if (FractionDigits == 0 || decimalPos_ != 0 || text_.empty() || text_ == "-") return;
    decimalPos_ = static_cast<int>(text_.size()) + 1;
    text_ += separator_;
    Fire(OnChange);
}

void TNumEditLogic::Sign()
{
    if (PositiveOnly) return;
    if (text_.empty()) {
        // A first minus is only text; the value stays 0 until a digit follows.
        text_ = "-";
        Fire(OnChange);
        return;
    }
    // SetValue formats the text anew, so "12,5" with two digits becomes "-12,50" unless trailing
    // zeros are cut.
    SetValue(-value_);
}

void TNumEditLogic::CheckInvariants() const
{
#ifndef NDEBUG
    int pos = 0;
    assert(WellFormed(text_, pos));
    // decimalPos_ must match the separator's place in the text, since SetSeparator, Backspace and
    // AppendDigit rely on it without searching.
    assert(pos == decimalPos_);
#endif
}

}  // namespace ui
