/*
 * Holds the decisions behind the operator dialogs and leaves windows, card reader and messages to
 * hook functions passed in by the caller. The card check, cashier buttons, operator swap and
 * collection check work on their arguments alone. Only the two classes keep state: TKeyWaiter the
 * key given to an open lock window, TEmployeeKeys the key of the current operator. A presented key
 * goes first to a waiting window and otherwise may change the operator or lock the workstation.
 */
#include "station/app/operator_dialogs.h"

#include "core/base/money/utils_money.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"

namespace station {

namespace {

// Changes only a to z; other bytes, such as Cyrillic in UTF-8, pass as they are, whatever the
// locale.
std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    // Without this return substr would throw on a blank text. "  12 " has b = 2 and its last
    // character at 3, so 2 characters are taken.
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

}  // namespace

bool TKeyWaiter::Present(std::uint64_t id)
{
    if (!shown_)
        return false;
    // A second key before End replaces the first.
    id_ = id;
    return true;
}

std::uint64_t TKeyWaiter::End(bool ok)
{
    shown_ = false;
    return ok ? id_ : 0;
}

bool AdminCardRequired(const std::string& storedHash, const std::string& emptyHash)
{
    return !storedHash.empty() && Upper(storedHash) != Upper(emptyHash);
}

bool CheckAdminCard(const std::string& storedHash, const TAdminCardHooks& h)
{
    for (;;) {
        if (h.info)
            h.info("Поднесите карту администратора к считывателю карт и нажмите \"ОК\"");
        std::string uid, error;
        // A missing readUid counts as a failed read with an empty error text. When readUid is set,
        // hash must be set too, as it is called untested.
        if (h.readUid && h.readUid(uid, error)) {
            if (Upper(h.hash(uid)) == Upper(storedHash))
                return true;
            error = "Предъявленная карта не является картой администратора";
        }
        if (h.error)
            h.error(error);
        // Without a retry hook the first failure ends the check.
        if (!h.retry || !h.retry("Желаете попробовать еще раз?"))
            return false;
    }
}

std::vector<TCashierButton> CashierButtons(const std::vector<TCashier>& cashiers)
{
    // Always three buttons: with two cashiers the third keeps this caption and stays disabled.
    std::vector<TCashierButton> out(3, {"Оператор не задан", "", false});
    for (std::size_t i = 0; i < 3 && i < cashiers.size(); ++i) {
        out[i].caption = std::to_string(i + 1) + ". " + cashiers[i].name;
        out[i].id = cashiers[i].id;
    }
    out[0].enabled = !cashiers.empty();
    out[1].enabled = cashiers.size() > 1;
    out[2].enabled = cashiers.size() == 3;
    return out;
}

bool ChooseFirstOperator(TShiftOperators& ops, std::int32_t chosen)
{
    if (chosen == ops.first)
        return false;
    const std::int32_t previous = ops.first;
    // From 5, 7, 9 choosing 9 gives 9, 7, 5. Choosing 4, who holds no place, gives 4, 7, 9, and 5
    // drops out.
    if (ops.second == chosen)
        ops.second = previous;
    else if (ops.third == chosen)
        ops.third = previous;
    ops.first = chosen;
    return true;
}

std::optional<TCollectionEntry> CheckCollection(const std::string& amountText, bool toFirm,
                                                const std::string& bagNumber, rtl::Currency cash,
                                                rtl::Currency firmTotal, rtl::Currency bankTotal,
                                                std::string& error)
{
    using core::utils::CurrStr;
    using core::utils::CurrToUnits;
    error.clear();
    rtl::Currency amount;
    // The numeric pad's point counts as the decimal separator too.
    std::string text = Trim(amountText);
    const std::string& separator = rtl::DefaultFormatSettings().decimalSeparator;
    // With "," as separator "12.50" becomes "12,50". When the separator is itself a point the loop
    // must not run: it would find the same point for ever.
    for (std::size_t at = text.find('.'); at != std::string::npos && separator != "."; at = text.find('.', at))
        text.replace(at, 1, separator);
    if (!rtl::TryStrToCurr(text, amount) || CurrToUnits(amount) == 0) {
        error = "Введена неправильная сумма инкассации";
        return std::nullopt;
    }
    const std::int64_t units = CurrToUnits(amount);
    // A positive sum is taken out of the cash; a negative one corrects earlier collections.
    if (units > 0) {
        if (units > CurrToUnits(cash)) {
            error = "Инкассировать можно не более " + CurrStr(cash, true);
            return std::nullopt;
        }
        // Equal in units may still differ by a fraction below one unit, so the exact cash is taken
        // and no remainder is left.
        if (units == CurrToUnits(cash))
            amount = cash;
    } else {
        const rtl::Currency total = toFirm ? firmTotal : bankTotal;
        // With a total of 300 units, -300 passes and -301 is refused.
        if (-units > CurrToUnits(total)) {
            error = (toFirm ? "Исправить сумму инкассации фирмы можно не более чем на "
                            : "Исправить сумму инкассации в банк можно не более чем на ") +
                    CurrStr(total, true);
            return std::nullopt;
        }
        if (-units == CurrToUnits(total))
            amount = -total;
    }
    return TCollectionEntry{toFirm, amount, toFirm ? std::string() : Trim(bagNumber)};
}

void TEmployeeKeys::MakeCurrent(std::uint64_t id, bool tell)
{
    // Set before the hooks run, so a hook that asks Current gets the new key.
    current_ = id;
    if (hooks_.logIdEntry)
        hooks_.logIdEntry(id);
    if (tell && hooks_.info)
        hooks_.info("Произведена смена оператора");
}

void TEmployeeKeys::Presented(std::uint64_t id)
{
    // A key given to a waiting window changes neither the current operator nor the log.
    if (hooks_.keyWanted && hooks_.keyWanted()) {
        if (hooks_.giveToWaiter)
            hooks_.giveToWaiter(id);
        return;
    }
    if (!hooks_.accessControl)
        return;
    // The current operator's own key locks the workstation. With 5 current, 5 locks; unlocking
    // with 8 makes 8 current, while unlocking with 5 changes nothing. Presenting 8 without a lock
    // changes the operator at once.
    if (id == current_) {
        const std::uint64_t key = hooks_.lockUntilKey ? hooks_.lockUntilKey() : 0;
        if (key != 0 && key != current_)
            MakeCurrent(key, true);
    } else {
        MakeCurrent(id, true);
    }
}

void TEmployeeKeys::RecordCurrent()
{
    const std::uint64_t key = hooks_.lockUntilKey ? hooks_.lockUntilKey() : 0;
    // Zero means the lock gave no key, and the current one stays. accessControl is not tested
    // here, so the caller decides whether to lock at start.
    if (key != 0)
        MakeCurrent(key, false);
}

}  // namespace station
