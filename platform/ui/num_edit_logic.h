// What the numeric touch edit decides, without a window: the number built key
// by key (digits, one decimal separator, a sign), Backspace taking the last
// character back and Delete clearing, the limits of integer and fraction
// digits, and which change notifications fire. TNumEdit shows this state;
// tests drive it directly.
//
// Invariants (checked by CheckInvariants in debug builds):
//  1. The text is empty, "-", or an optional "-" followed by digits with at
//     most one separator.
//  2. DecimalPos is the 1-based position of that separator, 0 without one.
//  3. Value is the text read as a number (0 for "" and "-"), except right
//     after SetValue, when the text is the formatted Value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ui {

class TNumEditLogic {
public:
    // The separator is the regional one unless the owner gives another.
    explicit TNumEditLogic(char separator = 0);

    // ---- settings ----
    bool ReadOnly = false;
    bool PositiveOnly = false;
    int FractionDigits = 2;
    int IntegerDigits = 18;
    bool TruncateTrailingZeros = false;
    char Separator() const { return separator_; }
    void SetSeparator(char separator);

    // ---- notifications ----
    std::function<void()> OnChange;       // the text changed
    std::function<void()> OnValueChange;  // the value changed
    // Before a typed digit changes the value; an exception refuses the digit
    // and reaches the caller of KeyPress.
    std::function<void(long double)> OnValueValidate;
    // A refused digit beyond the integer limit (660 Hz for 100 ms).
    std::function<void()> OnBeep;

    // ---- state ----
    const std::string& Text() const { return text_; }
    long double Value() const { return value_; }
    std::int64_t IntegerValue() const;
    int DecimalPos() const { return decimalPos_; }
    bool IsEmpty() const { return text_.empty(); }

    void Clear();
    void SetValue(long double value);
    // Takes a text the window was given some other way (pasted, set by its
    // owner); a text that breaks invariant 1 empties the field.
    void Adopt(const std::string& text);

    // ---- keys ----
    // Backspace and Delete without shift keys; false for other keys.
    enum class Key { Backspace, Delete };
    bool KeyDown(Key key, bool shiftHeld);
    // A typed character: digits, "-", "." or the separator; false for a
    // character that is not one of the edit's keys.
    bool KeyPress(char c);

    // "12.5" with FractionDigits decimals (fixed, the separator given).
    static std::string FormatFixed(long double value, int fractionDigits, char separator);
    // The text as a number: "" and "-" are 0.
    static long double ReadNumber(const std::string& text, char separator);

    void CheckInvariants() const;

private:
    void Backspace();
    void AppendDigit(char d);
    void AddSeparator();
    void Sign();
    void Fire(const std::function<void()>& f) const
    {
        if (f) f();
    }

    char separator_;
    std::string text_;
    long double value_ = 0;
    int decimalPos_ = 0;
};

}  // namespace ui
