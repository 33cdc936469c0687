// The card terminals' submenu "Картридер&ы": one submenu per terminal of the
// card-reader manager (or the commands of the only one directly), each
// command enabled by the shift, separators never doubled or at an end.
// Without terminals the submenu is hidden.
//
// The card-reader manager is reached through ICardTerminalMenu, absent by
// default ("no terminals"); the card subsystem registers its manager.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/currency.h"

namespace station {

// Command codes.
namespace cardcmd {
inline constexpr int kCardInfo = 7, kFuelPurseCredit = 29, kMoneyPurseCredit = 30, kRefundToCard = 20,
                     kRefundWithoutCard = 21, kPendingOperations = 41, kManualRefund = 48, kOpenShift = 4,
                     kCloseShift = 5, kCollection = 36, kDeviceInfo = 42, kService = 52;
// The items of the price submenu (their tag is the product's code, 0 all).
inline constexpr int kPrices = 40;
// The items of the driver's own menu (their tag is the item's code).
inline constexpr int kDriverEntry = 47;
}

struct TCardTerminalInfo {
    std::int32_t code = 0;
    std::string name;
    // What the terminal can do.
    bool cardInfo = false;
    bool fuelPurseCredit = false;   // fuel by quantity or purse by money
    bool moneyPurseCredit = false;  // fuel card credit by money
    bool cardNumber = false;
    bool fuelRefund = false;
    bool refundWithoutCard = false;
    bool bonusCard = false;
    bool readsUid = false;
    bool pendingOperations = false;  // allows the operation for the payment kinds 1, 4, 2, 5
    bool manualRefund = false;
    bool openShift = false, closeShift = false, collection = false;
    bool prices = false;
    bool terminalInfo = false;
    bool service = false;
    std::vector<std::pair<std::string, std::int32_t>> driverEntries;  // card-UID readers
};

// What a menu command hands the manager.
struct TCardCommand {
    std::int32_t terminal = 0;
    int code = 0;              // a command code; 40 for prices, 47 for a driver entry
    rtl::Currency amount;      // codes 30 and 48
    std::int32_t product = 0;  // prices: 0 for all products
    std::int32_t entryIndex = 0, entryCode = 0;
};

class ICardTerminalMenu {
public:
    virtual ~ICardTerminalMenu() = default;
    virtual std::vector<TCardTerminalInfo> Terminals() { return {}; }
    // The terminal holds payment-card transactions still to be completed
    // (the terminal submenu enables "Отложенные операции..." by it when it
    // opens).
    virtual bool HasPendingRefunds(std::int32_t /*terminal*/) { return false; }
    // Runs the command (the manager shows its result).
    virtual void Run(const TCardCommand& /*command*/) {}
};
// The registered manager, else the empty one.
ICardTerminalMenu& CardTerminalMenu();
ICardTerminalMenu* SetCardTerminalMenu(ICardTerminalMenu* menu);

struct TCardMenuItem {
    std::string caption;  // "-" for a separator
    std::int32_t tag = 0;
    bool enabled = true;
    std::vector<TCardMenuItem> items;
    std::int32_t entryIndex = -1;  // a driver item's position in the driver's list
    bool IsSeparator() const { return caption == "-"; }
    bool IsDriverEntry() const { return entryIndex >= 0; }
};
struct TCardMenu {
    std::string caption = "Терминалы";
    std::int32_t tag = -1;  // the terminal's code when it holds one terminal's commands
    bool visible = false;
    std::vector<TCardMenuItem> items;
};

struct TCardMenuFacts {
    bool shiftOpen = false;
    bool DisableCashPayments = false;
    bool DisableSmartCardCredit = false;
    std::vector<std::pair<std::string, std::int32_t>> products;  // name, code
};
TCardMenu BuildCardTerminalMenu(const std::vector<TCardTerminalInfo>& terminals, const TCardMenuFacts& facts);

// The checks a command makes before it asks the manager: the error text, ""
// to go on.
std::string CardCommandRefusal(int code, bool shiftOpen);
// A money credit's amount: false for 0 (nothing happens); the error for a
// negative one.
bool CheckCreditAmount(rtl::Currency amount, std::string& error);

}  // namespace station
