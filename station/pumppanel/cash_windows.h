// The cash deposit ("Внесение денег"), the money box to safe transfer
// ("Перенос денег в сейф") and the work-time table ("Заполнение табеля
// рабочего времени"): the checks of the entered amounts and times and what
// they book through the station data module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "station/pumppanel/entry_error.h"

namespace station {
class TData;
}

namespace pumppanel {

// ---- deposits ----
struct TDepositKind {
    std::int32_t id = 0;
    std::string name;
    rtl::Currency totalSum;  // deposited under this kind in the shift
    std::string amount;      // as typed; empty: nothing for this kind
};

// Checks every row (the error names the row and the field "amount"), then
// the total against the drawer. On success the amounts read and the total.
TEntryCheck CheckDeposits(const std::vector<TDepositKind>& kinds, rtl::Currency cashInDrawer,
                          std::vector<std::optional<rtl::Currency>>& amounts, rtl::Currency& total);

class TCashIncome {
public:
    explicit TCashIncome(station::TData& data) : data_(data) {}
    void Load();
    std::vector<TDepositKind>& Kinds() { return kinds_; }
    // Apply: false with the error when refused; the kinds' totals are
    // written only after every row passed, then the total is booked.
    TEntryCheck Apply();

private:
    station::TData& data_;
    std::vector<TDepositKind> kinds_;
};

// ---- money box to safe ----
struct TSafeTransfer {
    rtl::Currency moneyInSafe, cashInDrawer;
    rtl::Currency BoxAmount() const { return cashInDrawer - moneyInSafe; }
};
// The typed amount checked; on success the amount to book.
TEntryCheck CheckSafeTransfer(const TSafeTransfer& t, const std::string& typed, rtl::Currency& amount);

// ---- work time ----
// "hh:mm" as typed (blanks read as 0, minutes not limited to 59).
std::int32_t WorkTimeMinutes(const std::string& typed);
std::string WorkTimeText(std::int32_t minutes);

struct TWorkTimeRecord {
    std::int32_t persId = 0;
    std::int32_t minutes = 0;
};

class TWorkTimeTable {
public:
    explicit TWorkTimeTable(station::TData& data) : data_(data) {}
    station::TData& Data() const { return data_; }
    std::vector<TWorkTimeRecord> Records() const;
    // The employees to choose from, by name: (id, name).
    std::vector<std::pair<std::int32_t, std::string>> Operators() const;
    // The record window's apply: editing names the record's own person
    // (-1 for a new record).
    TEntryCheck CheckRecord(std::int32_t persId, const std::string& typed, std::int32_t editedPersId,
                            std::int32_t& minutes) const;
    TEntryCheck Add(std::int32_t persId, const std::string& typed);
    TEntryCheck Change(std::int32_t oldPersId, std::int32_t persId, const std::string& typed);
    // After "Удалить запись?" was confirmed.
    void Remove(std::int32_t persId);

private:
    station::TData& data_;
};

}  // namespace pumppanel
