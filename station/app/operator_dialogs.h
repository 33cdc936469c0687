// The small operator dialogs' rules: the workstation lock that waits for an
// employee key, the administrator card check, the cashier choice, the change
// of the shift's first operator, the cash collection entry, the employee key
// handling of the application object. The widgets (station/ui) show them;
// the database backup window's log is data/archive/backup_log.h.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "station/app/main_menu_logic.h"

namespace station {

inline constexpr const char* kWorkstationLockedText =
    "Рабочее место заблокировано.\r\nПредъявите ключ оператора или администратора для снятия блокировки.";

// The lock window's waiting: a key presented while it is not shown is not
// its business.
class TKeyWaiter {
public:
    void Begin() { shown_ = true, id_ = 0; }
    // True when the key closes the window (with OK).
    bool Present(std::uint64_t id);
    // The key when the window closed with OK, else 0.
    std::uint64_t End(bool ok);
    bool Shown() const { return shown_; }

private:
    bool shown_ = false;
    std::uint64_t id_ = 0;
};

// The administrator card is required when its stored hash is set and is not
// the hash of an empty text (letter case ignored).
bool AdminCardRequired(const std::string& storedHash, const std::string& emptyHash);

struct TAdminCardHooks {
    std::function<void(const std::string& text)> info;   // "Информация"
    std::function<void(const std::string& text)> error;  // "Ошибка"
    std::function<bool(const std::string& question)> retry;  // default No
    // Reads the card's UID under the wait message "Чтение карты"; false with
    // the reader's error text.
    std::function<bool(std::string& uid, std::string& error)> readUid;
    std::function<std::string(const std::string& uid)> hash;
};
bool CheckAdminCard(const std::string& storedHash, const TAdminCardHooks& hooks);

// The cashier dialog's three buttons.
struct TCashierButton {
    std::string caption;
    std::string id;
    bool enabled = false;
};
std::vector<TCashierButton> CashierButtons(const std::vector<TCashier>& cashiers);

// The shift's operators; choosing another first operator swaps him with the
// place he held.
struct TShiftOperators {
    std::int32_t first = 0, second = 0, third = 0;
    bool operator==(const TShiftOperators&) const = default;
};
// Whether anything changed (the relay row is posted then).
bool ChooseFirstOperator(TShiftOperators& ops, std::int32_t chosen);

// The collection entry's check on OK. Amounts compared in whole money units.
struct TCollectionEntry {
    bool toFirm = false;
    rtl::Currency amount;
    std::string bagNumber;  // trimmed; empty for the firm
};
std::optional<TCollectionEntry> CheckCollection(const std::string& amountText, bool toFirm,
                                                const std::string& bagNumber, rtl::Currency cash,
                                                rtl::Currency firmTotal, rtl::Currency bankTotal,
                                                std::string& error);

// The employee key at the workstation (IButtonAccessControl).
struct TEmployeeKeyHooks {
    std::function<bool()> keyWanted;                 // a window waits for a key
    std::function<void(std::uint64_t)> giveToWaiter;
    bool accessControl = false;
    std::function<std::uint64_t()> lockUntilKey;     // the lock window; its key
    std::function<void(std::uint64_t)> logIdEntry;
    std::function<void(const std::string&)> info;
};
class TEmployeeKeys {
public:
    explicit TEmployeeKeys(TEmployeeKeyHooks hooks) : hooks_(std::move(hooks)) {}
    void Presented(std::uint64_t id);
    // At start with access control: lock until a key makes itself current.
    void RecordCurrent();
    std::uint64_t Current() const { return current_; }

private:
    void MakeCurrent(std::uint64_t id, bool tell);
    TEmployeeKeyHooks hooks_;
    std::uint64_t current_ = 0;
};

}  // namespace station
