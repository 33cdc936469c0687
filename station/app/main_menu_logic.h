// Which items of the main menu show, and the few commands whose rules are
// their own (price change, pump on/off, lottery ticket number, cashier
// change by hot key). The updates only write wanted states into the menu
// registry: an item some subsystem has not registered stays hidden anyway.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "station/app/menu_registry.h"

namespace station {

// Item ids: the captions the operator sees, apart from items whose caption
// changes or repeats.
namespace menu {
inline constexpr const char* kShift = "miRelay";  // "&Начать смену" / "&Закончить смену"
inline constexpr const char* kShiftReport = "Сменный &отчет";
inline constexpr const char* kAdminMode = "miSwitchAdminMode";
inline constexpr const char* kExit = "miExit";
inline constexpr const char* kCashIncome = "Внесение денег";
inline constexpr const char* kStation = "&АЗС";
inline constexpr const char* kDensityFactors = "Факторы плотности ГНК";
inline constexpr const char* kEmergencyStop = "АВАРИЙНЫЙ ОСТАНОВ ВСЕХ ТРК";
inline constexpr const char* kPrices = "&Цены";
inline constexpr const char* kShopSale = "&Продажа товара";
inline constexpr const char* kInventoryReport = "Инвентарный отчет";
inline constexpr const char* kWareMovingReport = "Отчет по движению товара";
inline constexpr const char* kCreditAccount = "Кредитование счета";
}  // namespace menu

// The facts the updates read (options by their program names).
struct TMenuFacts {
    bool mainComputer = true;
    bool admin = false;
    std::int32_t workplaceType = 0;  // 8: tank-farm loading point
    // Shift: 0 closed, 1 open, 2 opening, 3 closing.
    std::uint8_t relayState = 0;
    bool reservoir = false;
    bool shopSaleAllowed = false;
    // The station shift (the main computer's) runs, and this workstation
    // may open or close its own now (TData::CanChangeRelayState).
    bool stationShiftInProgress = true;
    bool canChangeRelayState = true;
    // This workstation's current shift is the station's (the shop reports
    // of an auxiliary workstation read the station's shift).
    bool ownShiftIsStations = true;
    bool PriceChangeByAdminOnly = false;
    bool LocalAccounts = false;
    bool EnableAccountOutput = false;
    bool EnableOperatorAccountAdmin = false;
    bool DisableTankFuelChange = false;
    bool DisableDebitAccountCredit = false;
    bool LocalEventView = false;
    bool EnableOperatorEventView = false;
    bool EnableOperatorPeriodRelayReport = false;
    bool KeepTankAccumulationSheet = false;
    bool EnableLngDensityFactorChange = false;
};

// The facts of this workstation with the program options as they are now.
TMenuFacts CurrentMenuFacts(bool mainComputer, bool admin, std::uint8_t relayState);

void ApplyAccessMode(TMenuRegistry& menu, const TMenuFacts& f);
// Skipped while the shift opens or closes (states 2 and 3). On an
// auxiliary workstation the shift item follows the shift permission.
void ApplyShiftState(TMenuRegistry& menu, const TMenuFacts& f);
// The station shift changed (auxiliary workstations; nothing on the main
// computer): the shift item is disabled while the station shift is closed,
// else it follows the shift permission.
void ApplyMainShiftState(TMenuRegistry& menu, const TMenuFacts& f);
// Tank-farm loading point: cash, shop and register items hidden.
void ApplyLoadingPoint(TMenuRegistry& menu);

// The fiscal register's items of "&ККМ" its capability bits allow, in the
// menu's order (ids; the drawer with at least one cash drawer, the service
// submenu's deposit and withdrawal always, with a register that has
// capabilities at all). Empty: "&ККМ" stays hidden.
inline constexpr const char* kOpenDrawerItem = "Открыть &денежный ящик";
inline constexpr const char* kEcrServiceGroup = "Сервис";
std::vector<std::string> EcrMenuItems(std::uint32_t capabilities, bool disableReceiptRepeat, std::int32_t drawers);
// The items of "&ККМ" that sit in its submenu "Сервис".
bool IsEcrServiceItem(const std::string& id);

// The price dialog's mode: 1 (under the data lock "Изменение цен") when the
// administrator, a closed shift or EnableFuelPriceChangeInRelay allows it,
// else 0 (view, no lock).
int PriceDialogMode(bool admin, bool shiftOpen, bool enableFuelPriceChangeInRelay);

// Pump on/off: the pumps as they are and the set the operator chose.
struct TPumpOnOffState {
    std::int32_t id = 0;
    bool enabled = false;
    bool outOfService = false;  // permanently: always kept in the set, not offered
    std::int32_t pointNumber = 0;
    std::string productName{};
};
struct TPumpSwitch {
    std::int32_t id = 0;
    bool enable = false;
    bool operator==(const TPumpSwitch&) const = default;
};
// The pumps whose enabled state changes; empty when the choice equals the
// current state.
std::vector<TPumpSwitch> PlanPumpOnOff(const std::vector<TPumpOnOffState>& pumps, std::set<std::int32_t> chosen);

// The lottery ticket answer: nullopt with no error for an empty answer,
// nullopt with the error text for anything but a positive integer.
std::optional<std::int64_t> ParseLotteryNumber(const std::string& answer, std::string& error);

// Cashier change by hot key (tag 0..2): the cashier to set, or nullopt when
// nothing changes (shift closed, no such entry, empty id, already current).
using TCashier = pumps::TRegisterCashier;
std::optional<TCashier> CashierOfHotKey(bool shiftOpen, const std::vector<TCashier>& list, std::int32_t tag,
                                        const std::string& currentId);

}  // namespace station
