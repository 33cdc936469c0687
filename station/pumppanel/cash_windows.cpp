/*
 * Checks the amounts and times an operator types and writes the accepted ones to the station
 * database. A check returns an empty TEntryCheck when the input passes and a refusal otherwise, so
 * a result that tests true means "stop". For deposits, Load reads the kinds, the caller fills in
 * their typed amounts through Kinds, and Apply checks all rows before it books them. The transfer
 * to the safe is only checked here; booking it is left to the caller. Work-time records go through
 * CheckRecord before Add or Change writes them.
 */
#include "station/pumppanel/cash_windows.h"

#include <cstdio>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "platform/rtl/text.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace pumppanel {

using core::utils::CurrToUnits;
using rtl::Currency;

// The amounts run parallel to kinds, and a blank row stays nullopt, which differs from a typed 0.
// A refusal part way leaves amounts and total partly filled, so use them only when the result is
// empty.
TEntryCheck CheckDeposits(const std::vector<TDepositKind>& kinds, Currency cashInDrawer,
                          std::vector<std::optional<Currency>>& amounts, Currency& total)
{
    amounts.assign(kinds.size(), std::nullopt);
    total = Currency();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const std::string typed = rtl::text::Trim(kinds[i].amount);
        if (typed.empty())
            continue;
        Currency amount;
        if (!core::utils::TryStr2Curr(typed, amount))
            return Refuse("Неправильная сумма", "amount", static_cast<int>(i));
        // A negative amount corrects earlier deposits and may take back no more than this kind
        // holds: with 100 deposited, -100 passes and -150 is refused.
        if (amount < Currency() && CurrToUnits(-amount) > CurrToUnits(kinds[i].totalSum)) {
            // With less than 0.01 deposited there is nothing to take back, so the message names no
            // limit.
            if (kinds[i].totalSum < Currency::FromDouble(0.01))
                return Refuse("Исправить сумму нельзя", "amount", static_cast<int>(i));
            return Refuse("Исправить сумму можно не более чем на " + core::utils::CurrStr(kinds[i].totalSum, true),
                          "amount", static_cast<int>(i));
        }
        amounts[i] = amount;
        total += amount;
    }
    // The drawer is compared with the sum of the rows, not with each one: with 100 in it, -300 and
    // +250 pass as -50, while -300 and +150 are refused as -150. No row is named, since no single
    // one is at fault.
    if (total < Currency() && CurrToUnits(-total) > CurrToUnits(cashInDrawer))
        return Refuse("Проведение коррекции невозможно ввиду нехватки денег в кассе", "amount");
    return std::nullopt;
}

// Reading again also drops whatever was typed. The order by ID fixes the row numbers that a
// refusal refers to.
void TCashIncome::Load()
{
    kinds_.clear();
    const db::TDeskRows rows =
        data_.Connection().Query("SELECT \"ID\", \"Name\", \"TotalSum\" FROM \"cashincom\" ORDER BY \"ID\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        kinds_.push_back({r.IntOr("ID", 0), r.Text("Name"), Currency::FromDouble(r.FloatOr("TotalSum", 0)), {}});
    }
}

TEntryCheck TCashIncome::Apply()
{
    std::vector<std::optional<Currency>> amounts;
    Currency total;
    if (TEntryCheck e = CheckDeposits(kinds_, data_.GetCashInDrawer(), amounts, total))
        return e;
    if (total == Currency())
        return std::nullopt;
    {
        // The new totals of the kinds and the booking of their sum belong together, so Commit
        // comes only after both.
        db::TDeskTransaction transaction(data_.Connection());
        for (std::size_t i = 0; i < kinds_.size(); ++i) {
            // Blank rows are skipped, so their database rows are not touched.
            if (!amounts[i])
                continue;
            kinds_[i].totalSum += *amounts[i];
            station::UpdateFields(data_.Connection(), "cashincom", {{"TotalSum", station::MoneyValue(kinds_[i].totalSum)}},
                                  "\"ID\" = ?", {rtl::Variant(kinds_[i].id)});
        }
        data_.RegisterCashIncome(total);
        transaction.Commit();
    }
    // Once booked, the typed texts are emptied. A second Apply then finds only blank rows, gets a
    // total of zero and books nothing twice.
    for (TDepositKind& k : kinds_)
        k.amount.clear();
    return std::nullopt;
}

TEntryCheck CheckSafeTransfer(const TSafeTransfer& t, const std::string& typed, Currency& amount)
{
    Currency entered;
    // Text that cannot be read is turned into zero, so it meets the same refusal as a typed 0.
    if (!core::utils::TryStr2Curr(rtl::text::Trim(typed), entered))
        entered = Currency();
    if (CurrToUnits(entered) == 0)
        return Refuse("Введена неправильная сумма", "amount");
    // The two limits differ by direction. With 1000 in the drawer and 400 of it in the safe, the
    // box holds 600: up to 600 can be moved in, and a correction can go down to -400.
    const Currency box = t.BoxAmount();
    if (entered > Currency() && CurrToUnits(entered) > CurrToUnits(box))
        return Refuse("Перенести в сейф можно не более " + core::utils::CurrStr(box, true), "amount");
    if (entered < Currency() && CurrToUnits(-entered) > CurrToUnits(t.moneyInSafe))
        return Refuse("Исправить сумму переноса в сейф можно не более чем на " +
                          core::utils::CurrStr(t.moneyInSafe, true),
                      "amount");
    // Written only here, so a refusal leaves the caller's amount unchanged.
    amount = entered;
    return std::nullopt;
}

// Returns -1 for text that is not a time. Blanks and underscores become 0 where they stand, so
// "_8:3_" reads as 08:30 and gives 510. Without a colon the whole text is hours: "8" gives 480. An
// empty text gives 0, and a sign or a second colon gives -1.
std::int32_t WorkTimeMinutes(const std::string& typed)
{
    std::string text = typed;
    for (char& c : text)
        if (c == ' ' || c == '_')
            c = '0';
    const std::size_t colon = text.find(':');
    const std::string hours = colon == std::string::npos ? text : text.substr(0, colon);
    const std::string minutes = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    auto number = [](const std::string& s) -> std::int64_t {
        std::int64_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return -1;
            v = v * 10 + (c - '0');
            // Stopping here keeps the sum in range: at most 100000 * 60 + 100000 = 6100000, which
            // fits the 32-bit result.
            if (v > 100000)
                return -1;
        }
        return v;
    };
    const std::int64_t h = number(hours), m = number(minutes);
    if (h < 0 || m < 0)
        return -1;
    return static_cast<std::int32_t>(h * 60 + m);
}

// Pads both parts to two digits: 510 gives "08:30" and 1440 gives "24:00".
std::string WorkTimeText(std::int32_t minutes)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.02d:%.02d", minutes / 60, minutes % 60);
    return buf;
}

namespace {

// The station database keeps the table keyed by the person, as the upgrade
// makes it; a database without it gets it in that form.
void EnsureWorkTimeTable(db::IDeskConnection& c)
{
    // An existing table is left as it is. The primary key allows one record for each person, the
    // rule CheckRecord tests beforehand to give a readable refusal.
    c.Exec("CREATE TABLE IF NOT EXISTS \"WorkTime\" (\"PersID\" INTEGER, \"WorkTimeMinutes\" INTEGER, "
           "PRIMARY KEY (\"PersID\")) WITHOUT ROWID");
}

}  // namespace

// Although const, this may create the table in the database, so that reading works on a station
// that has none yet.
std::vector<TWorkTimeRecord> TWorkTimeTable::Records() const
{
    EnsureWorkTimeTable(data_.Connection());
    std::vector<TWorkTimeRecord> out;
    const db::TDeskRows rows =
        data_.Connection().Query("SELECT \"PersID\", \"WorkTimeMinutes\" FROM \"WorkTime\" ORDER BY \"PersID\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        out.push_back({r.IntOr("PersID", 0), r.IntOr("WorkTimeMinutes", 0)});
    }
    return out;
}

std::vector<std::pair<std::int32_t, std::string>> TWorkTimeTable::Operators() const
{
    std::vector<std::pair<std::int32_t, std::string>> out;
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT \"OperatorID\", \"OperatorName\" FROM \"Operators\" ORDER BY \"OperatorName\"");
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const station::TRowView r(rows, i);
        out.emplace_back(r.IntOr("OperatorID", 0), r.Text("OperatorName"));
    }
    return out;
}

TEntryCheck TWorkTimeTable::CheckRecord(std::int32_t persId, const std::string& typed, std::int32_t editedPersId,
                                        std::int32_t& minutes) const
{
    const std::int32_t m = WorkTimeMinutes(typed);
    // Catches both the -1 of unreadable text and a time of zero. The upper limit below lets 1440,
    // a full day, through.
    if (m <= 0)
        return Refuse("Не введено время работы", "time");
    if (m > 1440)
        return Refuse("Время работы не может превышать двадцать четыре часа", "time");
    // A record that keeps its person is not searched for, as it would find itself and be refused.
    // A new record passes -1, which differs from a real person's id, so it is compared with every
    // row.
    if (editedPersId != persId)
        for (const TWorkTimeRecord& r : Records())
            if (r.persId == persId)
                return Refuse("Запись для данного сотрудника уже введена", "person");
    minutes = m;
    return std::nullopt;
}

// The INSERT can count on the table, because the duplicate search in CheckRecord has read Records,
// which creates it if needed.
TEntryCheck TWorkTimeTable::Add(std::int32_t persId, const std::string& typed)
{
    std::int32_t minutes = 0;
    if (TEntryCheck e = CheckRecord(persId, typed, -1, minutes))
        return e;
    data_.Connection().Exec("INSERT INTO \"WorkTime\" (\"PersID\", \"WorkTimeMinutes\") VALUES (?, ?)",
                            {rtl::Variant(persId), rtl::Variant(minutes)});
    return std::nullopt;
}

TEntryCheck TWorkTimeTable::Change(std::int32_t oldPersId, std::int32_t persId, const std::string& typed)
{
    std::int32_t minutes = 0;
    if (TEntryCheck e = CheckRecord(persId, typed, oldPersId, minutes))
        return e;
    // The row is found by the old person and may move to another: changing 5 to 7 is refused
    // earlier if 7 already has a record. If the old person has no row, nothing is updated and the
    // result is still empty.
    data_.Connection().Exec("UPDATE \"WorkTime\" SET \"PersID\" = ?, \"WorkTimeMinutes\" = ? WHERE \"PersID\" = ?",
                            {rtl::Variant(persId), rtl::Variant(minutes), rtl::Variant(oldPersId)});
    return std::nullopt;
}

// Removing a person who has no record deletes nothing and is not reported.
void TWorkTimeTable::Remove(std::int32_t persId)
{
    EnsureWorkTimeTable(data_.Connection());
    data_.Connection().Exec("DELETE FROM \"WorkTime\" WHERE \"PersID\" = ?", {rtl::Variant(persId)});
}

}  // namespace pumppanel
