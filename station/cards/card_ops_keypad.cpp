// Menu and keypad of the card-operations terminal (see card_ops_keypad.h).
#include "station/cards/card_ops_keypad.h"

#include <cmath>
#include <cstdio>

namespace station {

// The position of an item is what the menu screen hands back, and the caller turns it into a code
// through the same vector, so filtering must not leave gaps. Without a shift, loyalty or an office
// link, only codes 8 and 11 remain.
std::vector<TTermMenuItem> MainMenuItems(bool shiftOpen, bool loyalty, bool officeLink)
{
    static const TTermMenuItem table[] = {
        {"Оплата", 2, 0x00C26D},
        {"Бонус", 3, 0x00C26D},
        {"Установка\r\nцен", 7, 0xB07500},
        {"Информация\r\nпо карте", 8, 0xB07500},
        {"Отмена операции\r\nпо карте", 5, 0x0066FF},
    };
    std::vector<TTermMenuItem> items;
    for (const auto& item : table) {
        // Code 8 is missing from this list on purpose of the result: card information stays
        // available while the shift is closed.
        const bool needsShift = item.code == 2 || item.code == 3 || item.code == 5 || item.code == 7;
        if (needsShift && !shiftOpen) continue;
        if (item.code == 3 && !loyalty) continue;
        items.push_back(item);
    }
    if (shiftOpen) {
        items.push_back({"Промежуточный\r\nотчет", 16, 0xB07500});
        items.push_back({"Закрыть\r\nсмену", 10, 0x0066FF});
    } else {
        items.push_back({"Открыть\r\nсмену", 11, 0xB07500});
    }
    if (officeLink) items.push_back({"Связь\r\nс офисом", 15, 0xB07500});
    return items;
}

// Four 12 px gaps across make the 48 and five down make the 60. A pane of 648 by 660 gives cells
// of 200 by 150, and item 4 lands in column 1, row 1, at left 224, top 174.
std::vector<TTermRect> MenuLayout(int paneWidth, int paneHeight, int itemCount, bool withBack, int slots)
{
    const int total = itemCount + (withBack ? 1 : 0);
    if (total > slots) throw rtl::Exception("too many items");
    const int w = (paneWidth - 48) / 3;
    const int h = (paneHeight - 60) / 4;
    auto at = [&](int i) { return TTermRect{i % 3 * (w + 12) + 12, i / 3 * (h + 12) + 12, w, h}; };
    std::vector<TTermRect> out;
    for (int i = 0; i < itemCount; ++i) out.push_back(at(i));
    if (withBack) out.push_back(at(9));
    return out;
}

// With a button of 150, column 1 of row 3 starts at left 174 and top 498.
TTermRect TKeypadGeometry::Key(int column, int row) const
{
    return {12 + column * (button + 12), 12 + row * (button + 12), button, button};
}

// The height decides the key size, since the keys are square and four rows must fit under the
// prompt. A client height of 760 with a prompt of 100 leaves 600 for the keys, so the side is 150
// and the pane 498 wide.
TKeypadGeometry KeypadLayout(int clientHeight, int promptHeight)
{
    TKeypadGeometry g;
    g.button = (clientHeight - promptHeight - 60) / 4;
    g.paneWidth = 3 * g.button + 48;
    return g;
}

// Trailing zeros go first and then a bare point, so 20.50 gives "20.5" and 100.00 stops at "100."
// and ends as "100". The zeros of "100" survive because the point shields them.
std::string FormatTwoDecimals(double value, char separator)
{
    const double rounded = std::round(value * 100.0) / 100.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rounded);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    for (char& c : s)
        if (c == '.') c = separator;
    // A tiny negative value rounds to "-0.00" and would otherwise be shown as "-0".
    return s == "-0" ? "0" : s;
}

TTermKeypad::TTermKeypad(TKeypadMode mode, rtl::Currency price, char separator)
    : mode_(mode), price_(price), separator_(separator)
{
}

// Only mode Pin uses the caller's text, and only when it is not empty.
std::string TTermKeypad::Prompt(const std::string& callerPrompt) const
{
    switch (mode_) {
    case TKeypadMode::Litres: return money_ ? "Введите сумму" : "Введите литры";
    case TKeypadMode::Sum: return "Введите сумму";
    case TKeypadMode::Price: return "Введите цену";
    case TKeypadMode::Pin: return callerPrompt.empty() ? "Введите PIN-код" : callerPrompt;
    }
    return "";
}

// After the separator two digits are taken and further ones are ignored: with "12,34" the next key
// changes nothing.
void TTermKeypad::Digit(char digit)
{
    if (digit < '0' || digit > '9') return;
    const std::size_t sep = value_.find(separator_);
    if (sep != std::string::npos && value_.size() - sep - 1 >= 2) return;
    value_ += digit;
}

// A separator needs a digit before it, may occur once, and is refused for a PIN.
void TTermKeypad::Separator()
{
    if (mode_ == TKeypadMode::Pin || value_.empty() || value_.find(separator_) != std::string::npos) return;
    value_ += separator_;
}

void TTermKeypad::Backspace()
{
    if (!value_.empty()) value_.pop_back();
}

bool TTermKeypad::Ok() { return !value_.empty(); }

namespace {
// strtod expects a point, so the shown separator is exchanged first. An empty text counts as 0.
double Number(const std::string& text, char separator)
{
    std::string s = text;
    for (char& c : s)
        if (c == separator) c = '.';
    return s.empty() ? 0.0 : std::strtod(s.c_str(), nullptr);
}
}  // namespace

// Raw prices are in ten-thousandths, hence the factor 10000. At a price of 50.00 (raw 500000), 20
// litres give 1000 and a sum of 1000 gives 20. CanSwitch keeps a zero price out of the division.
std::string TTermKeypad::Counterpart() const
{
    if (!CanSwitch() || value_.empty()) return "";
    const double v = Number(value_, separator_);
    const double price = static_cast<double>(price_.Raw());
    return FormatTwoDecimals(money_ ? v / price * 10000.0 : v * price / 10000.0, separator_);
}

void TTermKeypad::Switch()
{
    if (!CanSwitch()) return;
    // Taken before money_ flips, because Counterpart reads that flag to choose the direction. The
    // result is rounded to two decimals, so switching twice can alter the entry: 100 at a price of
    // 30 becomes 3,33 litres and then 99,9.
    const std::string other = Counterpart();
    money_ = !money_;
    value_ = other;
}

// Names the unit the switch leads to, not the one being typed.
std::string TTermKeypad::SwitchCaption(const std::string& currencySymbol) const
{
    return money_ ? "Л" : currencySymbol;
}

TTermValue TTermKeypad::Result() const
{
    TTermValue r;
    r.text = value_;
    if (!r.text.empty() && r.text.back() == separator_) r.text.pop_back();
    if (mode_ == TKeypadMode::Litres) {
        r.byMoney = money_;
        // Entered as money, the typed text moves to moneyText and text becomes the litres. At a
        // price of 50.00 an entry of "1000" gives moneyText "1000", text "20" and litres 20.
        if (money_) {
            r.moneyText = r.text;
            r.text = Counterpart();
        }
        r.litres = Number(r.text, separator_);
    }
    return r;
}

}  // namespace station
