// The card information text: what a terminal driver shows the operator
// about a card, as plain lines or, with markup on, as text for the card
// information window's renderer (bold values, colours, italic headings).
// Without markup every tag is left out and the texts stay. Damaged parts of
// a card (records that failed their check) are shown as red lines in place
// of their section, so a half-readable card still tells what it can.
#include <cmath>
#include <functional>

#include "core/base/money/utils_money.h"
#include "devices/terminals/shared/card_interface.h"
#include "devices/terminals/shared/client_card.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"

namespace terminals {

namespace {

// Collects fields in line_ until something ends the line, so Field calls with no EndLine between
// them share one line. Heading, Damage, Italic and Line each close the pending line first and then
// add a line of their own, which keeps the output in call order.
class TInfoWriter {
public:
    TInfoWriter(rtl::TStringList& lines, bool markup) : lines_(lines), markup_(markup) {}
    // Flushes a last field that nobody ended. The list is held by reference and must outlive the
    // writer.
    ~TInfoWriter() { EndLine(); }

    void Field(std::string_view caption, const std::string& value, std::string_view colour = {})
    {
        // The caption goes in as it is, so it may carry its own tags from Bold; only the value is
        // wrapped by Value.
        line_ += caption;
        line_ += ": ";
        line_ += Value(value, colour);
    }
    // A balance below 0 shows as 0 and the excess in red on the same line.
    void Balance(std::string_view caption, double balance, const std::function<std::string(double)>& format,
                 std::string_view colour)
    {
        // With LitresText, a balance of -3 under the caption "Остаток" reads "Остаток: 0,
        // превышение: 3". The second caption begins with a comma because it continues the same
        // line.
        if (balance < 0) {
            Field(caption, format(0), colour);
            Field(", превышение", format(-balance), "red");
        } else {
            Field(caption, format(balance), colour);
        }
    }
    void Damage(std::string_view text)
    {
        EndLine();
        Line(markup_ ? "<b><font color=\"red\">" + std::string(text) + "</font></b>" : std::string(text));
    }
    void Heading(std::string_view text)
    {
        EndLine();
        Line(markup_ ? "<b><i>" + std::string(text) + "</i></b>" : std::string(text));
    }
    void Italic(std::string_view text)
    {
        EndLine();
        Line(markup_ ? "<i>" + std::string(text) + "</i>" : std::string(text));
    }
    void Line(std::string text)
    {
        EndLine();
        // Unlike EndLine, this adds a line even when the text is empty.
        lines_.Add(std::move(text));
    }
    std::string Bold(std::string_view text) const
    {
        return markup_ ? "<b>" + std::string(text) + "</b>" : std::string(text);
    }
    void EndLine()
    {
        // Does nothing when no field is pending, so calling it after Line or twice in a row adds
        // no blank lines. The clear is needed because a moved-from string has no guaranteed
        // content.
        if (!line_.empty()) lines_.Add(std::move(line_));
        line_.clear();
    }

private:
    std::string Value(const std::string& value, std::string_view colour) const
    {
        // With markup off the colour is dropped along with the tags. With markup on, an empty
        // colour gives bold alone, which is how ware amounts are shown.
        if (!markup_) return value;
        if (colour.empty()) return "<b>" + value + "</b>";
        return "<b><font color=\"" + std::string(colour) + "\">" + value + "</font></b>";
    }

    rtl::TStringList& lines_;
    bool markup_;
    std::string line_;
};

std::string MoneyText(double money) { return core::utils::CurrStr(rtl::Currency::FromDouble(money), false); }
// Up to two decimals with trailing zeros dropped: 12.50 shows as 12.5 and 40 as 40. Wares get up
// to three.
std::string LitresText(double litres) { return rtl::FormatFloat("0.##", litres); }
std::string WareText(double quantity) { return rtl::FormatFloat("0.###", quantity); }

// The purse's amounts in its own format and colour.
struct TPurseFormat {
    std::function<std::string(double)> text;
    const char* colour;
};

// Whatever is neither a money nor a fuel purse is formatted as wares, without a colour.
TPurseFormat FormatOf(const TCardPurse& purse)
{
    if (purse.IsMoneyPurse()) return {MoneyText, "green"};
    if (purse.IsFuelPurse()) return {LitresText, "blue"};
    return {WareText, ""};
}

// The number is the position the operator sees, counted from 1, and appears only when the card has
// several purses.
void FillPurse(TInfoWriter& w, const TClientCard& card, const TCardPurse& purse, int number, bool several)
{
    if (several) w.Italic("Кошелек №" + std::to_string(number));
    w.Field("  Тип кошелька", PurseTypeName(purse.GetPurseType()));
    w.EndLine();

    const std::int32_t code = purse.GetGoodsCode();
    std::string name;
    // The name comes from an optional handler on the card's interface. With no interface or no
    // handler it stays empty, and the lines below show the bare code instead.
    if (TNrCardInterface* intf = card.Interface(); intf && intf->OnGetGoodsName) {
        intf->OnGetGoodsName(purse.IsWarePurse(), card.GetEmitentCode(), name, code);
        // A name found for code 5 gets " (код: 5)" after it; for 255 the name stands alone.
        if (!name.empty() && code != 255) name += " (код: " + std::to_string(code) + ")";
    }
    // The two money kinds print fixed words and ignore the name looked up above. The last branch
    // takes every remaining purse and labels its code as a fuel code.
    if (purse.IsUniversalMoneyPurse()) {
        w.Field("  Отпускается", "Все", "navy");
    } else if (purse.IsMoneyPurseForWares()) {
        w.Field("  Отпускается", "товары", "navy");
    } else if (purse.IsWarePurse()) {
        if (!name.empty())
            w.Field("  Отпускается товар", name, "navy");
        else
            w.Field("  Код товара", std::to_string(code));
    } else {
        if (!name.empty())
            w.Field("  Отпускается", name, "navy");
        else
            w.Field("  Код топлива", std::to_string(code));
    }
    w.EndLine();

    const TPurseFormat f = FormatOf(purse);
    if (purse.HasDailyLimit()) {
        // Bold is applied inside the caption, so with markup on the word for the period stands out
        // while the rest of the caption stays plain.
        w.Field("  Лимит на " + w.Bold("сутки"), f.text(purse.GetDailyLimit()), f.colour);
        w.EndLine();
        w.Balance("  Остаток лимита на " + w.Bold("сутки"), purse.DailyLimitBalance(), f.text, f.colour);
        w.EndLine();
    }
    // The daily limit is shown for any purse that has one, the monthly limit only for a limit
    // purse, and the remainder further down only for a debit purse.
    if (purse.IsLimitPurse() && purse.HasMonthlyLimit()) {
        w.Field("  Лимит на " + w.Bold("месяц"), f.text(purse.GetMonthlyLimit()), f.colour);
        w.EndLine();
        w.Balance("  Остаток лимита на " + w.Bold("месяц"), purse.MonthlyLimitBalance(), f.text, f.colour);
        w.EndLine();
    }
    if (purse.IsDebitPurse()) {
        w.Balance("  Остаток", purse.PurseRest(), f.text, f.colour);
        w.EndLine();
    }
}

void FillBonus(TInfoWriter& w, const TClientCard& card)
{
    w.Heading("Информация по бонусам");
    std::string category = std::to_string(card.GetBonusCardCategory());
    // The number is always shown; the name is added only when the interface has a handler for it.
    if (TNrCardInterface* intf = card.Interface(); intf && intf->OnGetBonusCategoryName) {
        std::string name;
        intf->OnGetBonusCategoryName(card.GetBonusCardCategory(), name);
        category += " - " + name;
    }
    w.Field("  Категория карты", category);
    w.Line("  Начислено бонусов");
    w.Field("   Всего", std::to_string(card.GetTotalBonuses()));
    w.EndLine();
    w.Field("   В прошлом месяце", std::to_string(card.GetPrevMonthBonuses()));
    w.EndLine();
    // Left pending on purpose of order: the Line call that follows ends it before adding the next
    // subheading.
    w.Field("   В этом месяце", std::to_string(card.GetCurMonthBonuses()));
    w.Line("  Суммы, по которым начислялись бонусы");
    w.Field("   Всего", std::to_string(card.GetTotalBonusPayments()));
    w.EndLine();
    w.Field("   В прошлом месяце", std::to_string(card.GetPrevMonthBonusPayments()));
    w.EndLine();
    w.Field("   В этом месяце", std::to_string(card.GetCurMonthBonusPayments()));
    w.EndLine();
}

void FillCommon(TInfoWriter& w, const TNrCard& card)
{
    // The GUID and the factory serial are joined only when both exist and differ: A and B give
    // A-B, A and A give A. With no GUID the serial stands alone, and with neither the value is
    // empty.
    std::string id = card.GetCardGUID();
    const std::string& serial = card.GetFactorySerialNumber();
    if (id.empty())
        id = serial;
    else if (!serial.empty() && serial != id)
        id += "-" + serial;
    w.Field("Уникальный идентификатор карты", id);
    w.EndLine();
    w.Field("Версия карты", std::to_string(card.GetCardVersion()));
    w.EndLine();
    w.Field("Код эмитента", std::to_string(card.GetEmitentCode()));
    w.EndLine();
    w.Field("Тип карты", CardTypeName(card.GetCardType()));
    w.EndLine();
}

}  // namespace

// A card with no client data shows just the common lines; the client card's version starts with
// the same ones and goes on from there.
void TNrCard::FillInfo(rtl::TStringList& lines, bool markup) const
{
    TInfoWriter w(lines, markup);
    FillCommon(w, *this);
}

void TClientCard::FillInfo(rtl::TStringList& lines, bool markup, bool showPin) const
{
    TInfoWriter w(lines, markup);
    FillCommon(w, *this);
    // A bit mask with one bit per damaged area. A damaged client header ends the text after the
    // common lines, purses and bonuses included; the other bits tested below replace only their
    // own section.
    const std::uint16_t damaged = DamagedAreas();
    if (damaged & kAreaClientHeader) {
        w.Damage("Заголовок клиентской карты разрушен");
        return;
    }
    if (GetGraphNumber() != 0) {
        w.Field("Графический номер карты", std::to_string(GetGraphNumber()));
        w.EndLine();
    }
    w.Field("Код клиента", std::to_string(GetClientCode()));
    w.EndLine();
    if (!ClientName().empty()) {
        w.Field("Имя клиента", ClientName());
        w.EndLine();
    }
    w.Field("Номер счета", std::to_string(GetAccountNumber()));
    w.EndLine();
    w.Field("Дата вступления в действие", rtl::DateToStr(GetInitDate()), "purple");
    w.EndLine();
    // The stored value is tested, not the converted date: zero means no expiry was set and must
    // not be printed as a date.
    if (ClientHeader().GetExpireDate() == 0)
        w.Field("Дата окончания действия", "Не задано");
    else
        w.Field("Дата окончания действия", rtl::DateToStr(GetExpireDate()), "purple");
    w.EndLine();

    // The PIN is only compared with zero. Its digits are not printed, and the mask has a fixed
    // width, so it doesn't show how long the PIN is.
    if (showPin) {
        if (GetClientPin() == 0)
            w.Line("Пин-код не запрашивается");
        else
            w.Field("Пин-код", "****");
        w.EndLine();
    }
    if (ClientHeader().GetMinimalMoneyRestInUnits() > 0) {
        w.Field("Минимальный остаток на карте", MoneyText(GetMinimalMoneyRest()), "green");
        w.EndLine();
    }
    if (ClientHeader().GetDailyMoneyLimitInUnits() != 0) {
        w.Field("Суточое ограничение по карте", MoneyText(GetDailyMoneyLimit()), "green");
        // There is no EndLine before this, so the limit and what is left of it share a line, and
        // the caption starts with a space to part them. With a limit of 1000 and 1200 spent, the
        // remainder shows 0 and an excess of 200 in red.
        w.Balance(" Остаток суточного ограничения по карте", GetDailyMoneyLimit() - GetDailyDebit(), MoneyText,
                  "green");
        w.EndLine();
    }
    if (ClientHeader().GetDiscount() != 0) {
        w.Field("Скидка", rtl::FormatFloat("0.##", GetDiscount()) + "%");
        w.EndLine();
    }
    if (damaged & kAreaVolatileData) {
        w.Damage("Информация по последней транзакции разрушена");
    } else {
        w.Field("Время последнего обновления", rtl::DateTimeToStr(GetLastUpdateTime()), "purple");
        w.EndLine();
        // The cast prints the counter as unsigned, so 0xFFFFFFFF reads as 4294967295 and not as
        // -1.
        w.Field("Количество обновлений", std::to_string(static_cast<std::uint32_t>(GetLastTranNumber())));
        w.EndLine();
    }
    // Damage to the bonus area is reported only for a card that has a bonus purse; otherwise the
    // section and its red line are both left out.
    if (GetHasBonusPurse()) {
        if (damaged & kAreaBonusData)
            w.Damage("Информация по бонусным накоплениям разрушена");
        else
            FillBonus(w, *this);
    }
    // Damage to either the purse headers or the purse data hides all purses behind one red line.
    // An undamaged card without purses gets no heading.
    if (damaged & (kAreaPurseHeader | kAreaPurseData)) {
        w.Damage("Информация по кошелькам разрушена");
    } else if (PurseCount() > 0) {
        const bool several = PurseCount() > 1;
        w.Heading(several ? "Информация по кошелькам" : "Информация по кошельку");
        for (std::int32_t i = 0; i < PurseCount(); ++i) FillPurse(w, *this, *GetPurseAtIndex(i), i + 1, several);
    }
}

}  // namespace terminals
