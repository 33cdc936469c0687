/*
 * Works out what the workstation's menu shows, enables and calls its items, writing the result
 * into a TMenuRegistry from the conditions gathered in TMenuFacts. ApplyAccessMode covers the
 * operator or administrator mode, ApplyShiftState the workstation's own shift, and
 * ApplyMainShiftState the station's shift as an auxiliary workstation sees it. The last two both
 * set the shift item there, so the later call wins. The other functions are small decisions behind
 * single menu items and change nothing but their results.
 */
#include "station/app/main_menu_logic.h"

#include <cctype>

#include "core/base/runtime/program_options.h"

namespace station {

namespace {

// Visible V, enabled by the open shift and V and the visibility before.
void ShiftRule(TMenuRegistry& m, const std::string& id, bool v, bool shiftOpen)
{
    // Must be read before SetVisible overwrites it. An item that was hidden until now becomes
    // visible but stays disabled in this call, even with the shift open; a later call that finds
    // it visible can enable it.
    const bool before = m.WantedVisible(id);
    m.SetVisible(id, v);
    m.SetEnabled(id, shiftOpen && v && before);
}

// The shop reports of an auxiliary workstation, when shown, only while its
// own shift is the station's.
void ShopReportUpdate(TMenuRegistry& m, const TMenuFacts& f)
{
    for (const char* id : {menu::kInventoryReport, menu::kWareMovingReport})
        if (m.WantedVisible(id))
            m.SetEnabled(id, f.ownShiftIsStations);
}

}  // namespace

std::vector<std::string> EcrMenuItems(std::uint32_t capabilities, bool disableReceiptRepeat, std::int32_t drawers)
{
    // Without capabilities even the items with bit 0 are left out. With capabilities 0x1 and no
    // drawer the list is the X report, cash in, cash out and closing the shift.
    if (capabilities == 0)
        return {};
    struct TItem {
        const char* id;
        std::uint32_t bit;  // 0: always
    };
    // In the menu's order; the service submenu's items last.
    static const TItem kItems[] = {
        {"Напечатать копию последнего чека", 0x800},
        {"Открыть смену ККМ", 0x2},
        {"X-&Отчет", 0x1},
        {"Отчет по &секциям", 0x400},
        {"Аннулирование чека", 0x100},
        {kOpenDrawerItem, 0},
        {"ККМ: Внесение денег", 0},
        {"ККМ: Выплата денег", 0},
        {"Продолжить печать чека", 0x80},
        {"Закрыть смену ККМ", 0x1},
        {"Установить дату/время", 0x8},
    };
    std::vector<std::string> ids;
    for (const TItem& item : kItems) {
        if (item.bit != 0 && (capabilities & item.bit) == 0)
            continue;
        if (item.bit == 0x800 && disableReceiptRepeat)
            continue;
        // Compared as text, since comparing two char pointers would compare addresses.
        if (item.id == std::string(kOpenDrawerItem) && drawers < 1)
            continue;
        ids.emplace_back(item.id);
    }
    return ids;
}

bool IsEcrServiceItem(const std::string& id)
{
    // These texts must match the last five entries of kItems exactly; an id changed in only one of
    // the two places is no longer recognised as a service item.
    return id == "ККМ: Внесение денег" || id == "ККМ: Выплата денег" || id == "Продолжить печать чека" ||
           id == "Закрыть смену ККМ" || id == "Установить дату/время";
}

TMenuFacts CurrentMenuFacts(bool mainComputer, bool admin, std::uint8_t relayState)
{
    // Reservoir, workplaceType, canChangeRelayState, ownShiftIsStations and stationShiftInProgress
    // are not filled here and keep the defaults of TMenuFacts, so the caller has to set them
    // before the shift functions read them.
    TMenuFacts f;
    f.mainComputer = mainComputer;
    f.admin = admin;
    f.relayState = relayState;
    f.PriceChangeByAdminOnly = core::PriceChangeByAdminOnly();
    f.LocalAccounts = core::LocalAccounts();
    f.EnableAccountOutput = core::EnableAccountOutput();
    f.EnableOperatorAccountAdmin = core::EnableOperatorAccountAdmin();
    f.DisableTankFuelChange = core::DisableTankFuelChange();
    f.DisableDebitAccountCredit = core::DisableDebitAccountCredit();
    f.LocalEventView = core::LocalEventView();
    f.EnableOperatorEventView = core::EnableOperatorEventView();
    f.EnableOperatorPeriodRelayReport = core::EnableOperatorPeriodRelayReport();
    f.KeepTankAccumulationSheet = core::KeepTankAccumulationSheet();
    f.EnableLngDensityFactorChange = core::EnableLngDensityFactorChange();
    f.shopSaleAllowed = core::ShopSupport();
    return f;
}

void ApplyAccessMode(TMenuRegistry& m, const TMenuFacts& f)
{
    const bool op = !f.admin;
    m.SetShown(menu::kAdminMode, f.mainComputer);
    m.SetCaption(menu::kAdminMode, f.admin ? "Перейти в режим оператора" : "Перейти в режим администратора");
    m.SetShown("&Цены", !((op && f.PriceChangeByAdminOnly) || f.workplaceType == 8));
    m.SetShown("Безналичный учет",
               f.LocalAccounts && f.EnableAccountOutput && (f.admin || f.EnableOperatorAccountAdmin));
    m.SetShown("Классы топлива", f.mainComputer && (f.admin || !f.DisableTankFuelChange));
    if (!f.EnableAccountOutput || (op && f.DisableDebitAccountCredit))
        m.SetShown("Кредитование счета", false);
    m.SetShown("События", f.LocalEventView && (f.admin || f.EnableOperatorEventView));
    // Shared by both reports, so the accumulation sheet can't be shown to someone who is refused
    // the period report.
    const bool periodReport = f.LocalEventView && (f.admin || f.EnableOperatorPeriodRelayReport);
    m.SetShown("Отчёт по сменам за период", periodReport);
    m.SetShown("Накопительная ведомость", periodReport && f.KeepTankAccumulationSheet);
    m.SetShown("Анализ событий на предмет НДП", f.admin && f.LocalEventView);
    // Registered only where a pump takes a density factor.
    m.SetShown(menu::kDensityFactors, f.admin || f.EnableLngDensityFactorChange);
}

void ApplyShiftState(TMenuRegistry& m, const TMenuFacts& f)
{
    // In states 2 and 3 the menu stays as the previous call left it, caption included.
    if (f.relayState == 2 || f.relayState == 3)
        return;
    const bool open = f.relayState == 1;
    m.SetCaption(menu::kShift, open ? "&Закончить смену" : "&Начать смену");
    for (const char* id : {"И&нкассация", menu::kCashIncome, "Перенос денег в сейф",
                           "Следующий номер лотерейного билета", "Заполнение табеля рабочего времени",
                           "Сменить кассира"})
        ShiftRule(m, id, true, open);
    for (const char* id : {"&Прием нефтепродукта", "Возврат нефтепродукта",
                           "Ввод результата ручного замера в резервуарах"})
        ShiftRule(m, id, f.reservoir, open);
    for (const char* id : {"&Продажа товара", "&Возврат товара"})
        ShiftRule(m, id, f.shopSaleAllowed, open);
    // Passing the item's own wanted visibility leaves that as it is, so only the enabling follows
    // the shift.
    for (const char* id : {"Прием товара", "Перемещение товара"})
        ShiftRule(m, id, m.WantedVisible(id), open);
    if (!f.mainComputer) {
        m.SetEnabled(menu::kShift, f.canChangeRelayState);
        ShopReportUpdate(m, f);
    }
    for (const char* id : {"&Резервные остатки", "Результаты ручных замеров в резервуарах", "&Резервуары"})
        m.SetVisible(id, f.reservoir);
    m.SetVisible("Пункты приема/отгрузки", f.workplaceType == 8);
    if (f.workplaceType == 8) {
        // Comes after the shift rules above, which set the cash items and the cashier change
        // visible again; ApplyLoadingPoint then hides them.
        ApplyLoadingPoint(m);
        ShiftRule(m, "Прием топлива по ЖД", true, open);
    }
}

void ApplyMainShiftState(TMenuRegistry& m, const TMenuFacts& f)
{
    if (f.mainComputer)
        return;
    // Without a station shift an auxiliary workstation can't start or end its own, whatever
    // canChangeRelayState says. The shop reports are left as they were.
    if (!f.stationShiftInProgress) {
        m.SetEnabled(menu::kShift, false);
        return;
    }
    m.SetEnabled(menu::kShift, f.canChangeRelayState);
    ShopReportUpdate(m, f);
}

// One way only: nothing here brings the hidden items or the station caption back, so it is meant
// for a workplace of type 8, the one case in which ApplyShiftState calls it.
void ApplyLoadingPoint(TMenuRegistry& m)
{
    m.SetCaption(menu::kStation, "Нефтебаза");
    for (const char* id : {"Перенос денег в сейф", "И&нкассация", menu::kCashIncome,
                           "Следующий номер лотерейного билета", "Безналичный учет", "Кредитование счета", "&Цены",
                           "Отчет по &кассе", "Активировать автоматический режим работы", "&ККМ", "&Магазин",
                           "Ввод погрешности ТРК", "Сменить кассира"})
        m.SetShown(id, false);
    for (const char* id : {"Тарировка бензовозов", "Сменить оператора в смене", "Прием топлива по ЖД",
                           "Печать последнего акта приема по ЖД"})
        m.SetShown(id, true);
}

int PriceDialogMode(bool admin, bool shiftOpen, bool enableFuelPriceChangeInRelay)
{
    // Gives 0 only to an operator during an open shift when price changes within the shift are not
    // enabled.
    return admin || !shiftOpen || enableFuelPriceChangeInRelay ? 1 : 0;
}

std::vector<TPumpSwitch> PlanPumpOnOff(const std::vector<TPumpOnOffState>& pumps, std::set<std::int32_t> chosen)
{
    std::vector<TPumpSwitch> out;
    for (const TPumpOnOffState& p : pumps) {
        // An out-of-service pump counts as chosen, so it is never planned for switching off. The
        // set is a copy, so the caller's choice stays unchanged.
        if (p.outOfService)
            chosen.insert(p.id);
        const bool wanted = chosen.count(p.id) != 0;
        // Only differences are planned: with pump 1 enabled, pump 2 disabled and 2 chosen, the
        // result is 1 off and 2 on.
        if (wanted != p.enabled)
            out.push_back({p.id, wanted});
    }
    return out;
}

std::optional<std::int64_t> ParseLotteryNumber(const std::string& answer, std::string& error)
{
    error.clear();
    std::size_t b = 0, e = answer.size();
    while (b < e && std::isspace(static_cast<unsigned char>(answer[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(answer[e - 1])))
        --e;
    // A blank answer gives no number and leaves the error empty, which is how the caller tells it
    // from a wrong one.
    if (b == e)
        return std::nullopt;
    std::int64_t value = 0;
    bool ok = true;
    for (std::size_t i = b; i < e && ok; ++i) {
        const char c = answer[i];
        // Tests for overflow before multiplying: after 214748364 a 7 still fits and gives
        // 2147483647, while an 8 is refused. A sign or an inner space is refused as a non-digit.
        if (c < '0' || c > '9' || value > (INT32_MAX - (c - '0')) / 10)
            ok = false;
        else
            value = value * 10 + (c - '0');
    }
    if (!ok || value <= 0) {
        error = "Введен неправильный номер следующего лотерейного билета";
        return std::nullopt;
    }
    return value;
}

std::optional<TCashier> CashierOfHotKey(bool shiftOpen, const std::vector<TCashier>& list, std::int32_t tag,
                                        const std::string& currentId)
{
    // The tag is a zero-based index into the list; testing for a negative one first keeps the cast
    // to size_t from turning it into a huge number.
    if (!shiftOpen || tag < 0 || static_cast<std::size_t>(tag) >= list.size())
        return std::nullopt;
    const TCashier& c = list[static_cast<std::size_t>(tag)];
    // Choosing the cashier who is already on duty gives nothing, so no change is made for it.
    if (c.id.empty() || c.id == currentId)
        return std::nullopt;
    return c;
}

}  // namespace station
