// The touch screens of the card-operations terminal without their widgets:
// the main menu's items, where the menu's buttons and the keypad's keys go
// on the screen, and the keypad's value entry (litres, sums, prices, PINs).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"

namespace station {

// ---- menu ----

struct TTermMenuItem {
    std::string caption;      // "\r\n" between the lines of two-line captions
    std::uint8_t code = 0;
    std::uint32_t color = 0;  // 0x00BBGGRR; 0: the default 0xB07500
};

inline constexpr std::uint32_t kMenuDefaultColor = 0xB07500;
inline constexpr std::uint32_t kMenuBackColor = 0x0066FF;
inline constexpr int kMenuSlots = 12;

// The main menu: the fixed rows (without an open shift codes 2, 3, 5 and 7
// are left out; 3 only with a loyalty terminal), then the shift items and
// the office link item when the link allows a manual exchange.
std::vector<TTermMenuItem> MainMenuItems(bool shiftOpen, bool loyalty, bool officeLink);

struct TTermRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const TTermRect&) const = default;
};
// The places of the items on a pane (3 columns, 4 rows, 12 px gaps); the
// back item, when there is one, comes last and always sits in slot 9 (the
// first column of the fourth row). More items than slots raise
// rtl::Exception "too many items".
std::vector<TTermRect> MenuLayout(int paneWidth, int paneHeight, int itemCount, bool withBack,
                                  int slots = kMenuSlots);

// ---- keypad ----

enum class TKeypadMode { Litres = 0, Sum = 1, Price = 2, Pin = 3 };

struct TKeypadGeometry {
    int button = 0;     // the side of a key
    int paneWidth = 0;  // 3 keys and their gaps
    // The key at column c (0..2), row r (0..3): 1-9, separator, 0, OK.
    TTermRect Key(int column, int row) const;
};
TKeypadGeometry KeypadLayout(int clientHeight, int promptHeight);

// What the keypad hands back.
struct TTermValue {
    std::string text;        // without a trailing separator
    double litres = 0;       // mode Litres: the litres (from the money when entered as money)
    bool byMoney = false;    // mode Litres: the value was entered as money
    std::string moneyText;   // mode Litres by money: the money typed
};

class TTermKeypad {
public:
    // price: the product price (0 unknown); separator: the decimal separator shown.
    TTermKeypad(TKeypadMode mode, rtl::Currency price, char separator = ',');

    std::string Prompt(const std::string& callerPrompt) const;
    void Digit(char digit);
    void Separator();
    void Backspace();
    // OK: false while the value is empty.
    bool Ok();
    // The currency/litre switch of mode Litres with a known price.
    bool CanSwitch() const { return mode_ == TKeypadMode::Litres && price_.Raw() != 0; }
    void Switch();
    std::string SwitchCaption(const std::string& currencySymbol) const;

    const std::string& Value() const { return value_; }
    // The counterpart shown in the second display ("" when there is none).
    std::string Counterpart() const;
    bool EnteringMoney() const { return money_; }
    bool SeparatorVisible() const { return mode_ != TKeypadMode::Pin; }
    TTermValue Result() const;

private:
    TKeypadMode mode_;
    rtl::Currency price_;
    char separator_;
    bool money_ = false;
    std::string value_;
};

// "0.##" with the given separator.
std::string FormatTwoDecimals(double value, char separator);

}  // namespace station
