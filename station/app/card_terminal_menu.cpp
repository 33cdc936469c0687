/*
 * Turns what each terminal can do and the state of the shift into a menu tree, and holds the
 * pointer through which the rest of the program finds the card manager. Building is a pure
 * function of its arguments: each terminal's items are laid out in a fixed order with separators
 * between groups, then reduced, and terminals left without items drop out. The checks at the end
 * are separate from the menu and are meant to be made before a command runs.
 */
#include "station/app/card_terminal_menu.h"

#include <atomic>

namespace station {

namespace {

// The fallback has no state; its inherited methods report no terminals and ignore commands, so
// callers need no null check.
ICardTerminalMenu g_none;
// Not owned: whoever registers a menu must unregister it before destroying it. The atomic covers
// the pointer, not the object's lifetime.
std::atomic<ICardTerminalMenu*> g_menu{nullptr};

void Add(std::vector<TCardMenuItem>& items, const std::string& caption, std::int32_t tag, bool enabled)
{
    items.push_back({caption, tag, enabled, {}});
}

// No separator at either end, none after another.
void ReduceSeparators(std::vector<TCardMenuItem>& items)
{
    std::vector<TCardMenuItem> out;
    for (TCardMenuItem& i : items) {
        // Dropping a separator at the start or after another leaves the first of each run: "-", A,
        // "-", "-", B, "-" becomes A, "-", B, "-" here, and the loop below removes the last.
        if (i.IsSeparator() && (out.empty() || out.back().IsSeparator()))
            continue;
        out.push_back(std::move(i));
    }
    while (!out.empty() && out.back().IsSeparator())
        out.pop_back();
    items = std::move(out);
}

std::vector<TCardMenuItem> TerminalItems(const TCardTerminalInfo& t, const TCardMenuFacts& f)
{
    using namespace cardcmd;
    const bool open = f.shiftOpen;
    // Either setting alone hides both credit items, whatever the terminal supports.
    const bool credits = !f.DisableCashPayments && !f.DisableSmartCardCredit;
    std::vector<TCardMenuItem> items;
    if (t.cardInfo)
        Add(items, "Информация о карте", kCardInfo, true);
    // Separators are added without checking whether their group has items; the reduction at the
    // end removes the surplus.
    Add(items, "-", 0, true);
    if (credits && t.fuelPurseCredit)
        Add(items, "Кредитование топливного кошелька", kFuelPurseCredit, open);
    if (credits && t.moneyPurseCredit)
        Add(items, "Кредитование денежного кошелька", kMoneyPurseCredit, open);
    if (t.cardNumber && t.fuelRefund && !t.readsUid)
        Add(items, "Возврат на карту", kRefundToCard, open);
    if (t.refundWithoutCard && !t.bonusCard && !t.readsUid)
        Add(items, "Учётный возврат (без карты)", kRefundWithoutCard, open);
    Add(items, "-", 0, true);
    if (t.pendingOperations)
        Add(items, "Отложенные операции по платежным картам", kPendingOperations, open);
    if (t.manualRefund)
        Add(items, "Возврат на карту (ручной)", kManualRefund, open);
    Add(items, "-", 0, true);
    if (t.openShift)
        Add(items, "Открыть смену", kOpenShift, open);
    if (t.closeShift)
        Add(items, "Закрыть смену", kCloseShift, open);
    if (t.collection)
        Add(items, "Инкассировать", kCollection, open);
    Add(items, "-", 0, true);
    if (t.prices && !t.bonusCard && !t.readsUid) {
        // The submenu itself stays enabled with the shift closed; only the price items inside
        // follow the shift.
        TCardMenuItem prices{"Установка цен", 0, true, {}};
        // The shift rule on the price items compares the tag's low byte.
        Add(prices.items, "Все НП", 0, open);
        Add(prices.items, "-", 0, true);
        for (const auto& [name, code] : f.products)
            Add(prices.items, name, code, open);
        items.push_back(std::move(prices));
    }
    Add(items, "-", 0, true);
    if (t.terminalInfo)
        Add(items, "Информация об устройстве", kDeviceInfo, true);
    Add(items, "-", 0, true);
    if (t.service)
        Add(items, "Сервис", kService, open);
    if (t.readsUid) {
        Add(items, "-", 0, true);
        for (std::size_t i = 0; i < t.driverEntries.size(); ++i) {
            Add(items, t.driverEntries[i].first, t.driverEntries[i].second, true);
            // The index is the place in the driver's full list and is set before the reduction, so
            // a dropped separator does not shift it: in A, "-", "-", B the last keeps index 3.
            items.back().entryIndex = static_cast<std::int32_t>(i);
        }
    }
    ReduceSeparators(items);
    return items;
}

}  // namespace

ICardTerminalMenu& CardTerminalMenu()
{
    // Loaded once, so the null test and the dereference see the same pointer even if another
    // thread swaps it.
    ICardTerminalMenu* m = g_menu.load();
    return m ? *m : g_none;
}

// Returns the previous registration, which lets the caller put it back.
ICardTerminalMenu* SetCardTerminalMenu(ICardTerminalMenu* menu) { return g_menu.exchange(menu); }

TCardMenu BuildCardTerminalMenu(const std::vector<TCardTerminalInfo>& terminals, const TCardMenuFacts& facts)
{
    TCardMenu menu;
    // Holds pointers into the caller's vector, valid because it is not changed during the call.
    std::vector<std::pair<const TCardTerminalInfo*, std::vector<TCardMenuItem>>> built;
    for (const TCardTerminalInfo& t : terminals) {
        std::vector<TCardMenuItem> items = TerminalItems(t, facts);
        if (!items.empty())
            built.emplace_back(&t, std::move(items));
    }
    // Counts terminals with items, not all terminals: of two, one of which offers nothing, the
    // other's commands go directly into the menu under its name and code.
    if (built.size() == 1) {
        menu.caption = "Терминал " + built[0].first->name;
        menu.tag = built[0].first->code;
        menu.items = std::move(built[0].second);
    } else {
        for (auto& [t, items] : built)
            menu.items.push_back({t->name, t->code, true, std::move(items)});
    }
    menu.visible = !menu.items.empty();
    return menu;
}

std::string CardCommandRefusal(int code, bool shiftOpen)
{
    if (shiftOpen)
        return {};
    switch (code) {
    case cardcmd::kRefundToCard:
    case cardcmd::kRefundWithoutCard: return "Нельзя выполнить возврат при закрытой смене";
    case cardcmd::kOpenShift: return "Нельзя открыть смену на терминале, так как в программе не открыта смена";
    case cardcmd::kService: return "Смена не открыта!";
    // Commands such as the card information, which the menu enables with the shift closed, pass
    // here with an empty text.
    default: return {};
    }
}

bool CheckCreditAmount(rtl::Currency amount, std::string& error)
{
    // Cleared first so that a zero amount, which returns false without an error, cannot show a
    // text left from an earlier call.
    error.clear();
    if (amount.Raw() < 0)
        error = "Неправильная сумма к кредитованию";
    return amount.Raw() > 0;
}

}  // namespace station
