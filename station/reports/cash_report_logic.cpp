/*
 * Compares the cash the station expects in the drawer with what the fiscal register reports, in
 * total and by section, and prepares the texts, colours and visibility of the report window.
 * Refresh gathers the figures through callbacks and replaces the whole state. Correct and
 * CashInOut act on the state and sums of the last Refresh, so it has to run before them. When the
 * register accepts their operation, they refresh again with new register values, so the window
 * shows the outcome.
 */
#include "station/reports/cash_report_logic.h"

#include <cmath>

#include "data/events/event_values.h"

namespace station::reports {

namespace {

using rtl::Currency;

// The colours keep red in the low byte, so 0x0000FF is red and not blue.
constexpr std::uint32_t kRed = 0x0000FF;
constexpr std::uint32_t kMaroon = 0x000080;

std::int64_t Units(Currency c) { return data::CurrToUnits(c); }

// Callbacks may be left unset. The fallback then stands for the answer, so a missing source reads
// as no register, no money or a closed shift.
template <class T>
T Call(const std::function<T()>& f, T fallback)
{
    return f ? f() : fallback;
}

}  // namespace

void TCashReportLogic::Refresh(bool requestRegisterValues)
{
    TCashReportState st;
    expected_ = data::RoundCurr(Call(s_.cashInDrawer, Currency()));
    const bool hasRegister = Call(s_.registerPresent, false);
    // New values are requested before the cash is read below, or the report would compare against
    // the previous reading.
    if (requestRegisterValues && hasRegister && s_.requestRegisters) s_.requestRegisters();
    // -1 marks a sum that could not be had. The captions tell an absent register from a present
    // one that failed, and both take the branch without a difference.
    const double cashValue = hasRegister ? Call(s_.registerCash, -1.0) : -1.0;

    st.caption = "Отчет по кассе";
    if (hasRegister && cashValue == -1) st.caption += " (ОШИБКА ККМ)";
    if (!hasRegister) st.caption += " (ККМ НЕДОСТУПНА)";
    if (!correctionAllowed_) st.caption += " (КОРРЕКЦИЯ ЗАПРЕЩЕНА)";

    std::map<std::int32_t, Currency> all, cash;
    // Sales are gathered for the current shift alone. Otherwise both maps stay empty and the
    // report has totals but no section rows.
    if (Call(s_.shiftIsCurrent, false)) {
        auto onRegister = [this](std::int32_t p) { return s_.countsOnRegister && s_.countsOnRegister(p); };
        if (s_.fuelSales) {
            for (const TCashFuelRow& r : s_.fuelSales()) {
                const std::int32_t section = r.section == 0 ? 1 : r.section;
                // Cash sales go into both maps, other sales counted on the register into the first
                // one alone, and the rest into neither. Fuel without a section is booked to
                // section 1.
                if (s_.isCashDomain && s_.isCashDomain(r.paymentType)) {
                    all[section] += r.cost;
                    cash[section] += r.cost;
                } else if (onRegister(r.paymentType)) {
                    all[section] += r.cost;
                }
            }
        }
        if (s_.wareSales) {
            for (const TCashWareRow& r : s_.wareSales()) {
                if (!onRegister(r.paymentId)) continue;
                const std::int32_t section = r.section < 1 ? 1 : r.section;
                // A return takes its cost off the section, so a section can drop below zero until
                // the sums are clamped.
                const Currency cost = r.isReturn ? -r.cost : r.cost;
                all[section] += cost;
                if (s_.isShopCashKind && s_.isShopCashKind(r.paymentId)) cash[section] += cost;
            }
        }
        if (s_.credits) {
            for (const TCashCreditRow& r : s_.credits()) {
                // Credits to an account without a valid section are left out. Other credits keep
                // their section number as it is.
                if (r.accountCredit && r.section <= 0) continue;
                all[r.section] += r.sum;
                cash[r.section] += r.sum;
            }
        }
    }
    registered_ = Currency::FromDouble(cashValue);
    // A shop return larger than the section's sales leaves nothing to take,
    // not a negative sum.
    for (auto& [section, sum] : all) sum = data::RoundCurr(sum < Currency() ? Currency() : sum);
    // Cash sums keep their sign here, unlike the full sums above. The total below counts a
    // negative one as zero.
    for (auto& [section, sum] : cash) sum = data::RoundCurr(sum);

    if (!all.empty() && !cash.empty()) {
        Currency cashTotal;
        for (const auto& [section, sum] : cash) cashTotal += sum < Currency() ? Currency() : sum;
        cashTotal = data::RoundCurr(cashTotal);
        const Currency income = Call(s_.cashIncome, Currency());
        if (Units(cashTotal) != Units(income)) {
            const Currency delta = data::UnitsToCurr(Units(income) - Units(cashTotal));
            // The whole gap between cash income and cash sales goes to the first section, in
            // rising number, that stays at zero or above. With cash-only sections of 100 and 300
            // and an income of 250 the gap is -150: the first would fall to -50 and is passed
            // over, the second becomes 150. If no section can take it, the sums stay as they are.
            for (const auto& [section, sum] : cash) {
                Currency& target = all[section];
                if (target + delta >= Currency()) {
                    target += delta;
                    break;
                }
            }
        }
    }

    bool someRegistered = false;
    bool someDiff = false;
    for (const auto& [section, expected] : all) {
        TCashReportRow row;
        row.sectionNo = section;
        row.totalSum = expected;
        std::optional<Currency> reg;
        // Sections outside 1 to 64 are not asked of the register, so their rows have no registered
        // sum and no difference.
        if (hasRegister && section >= 1 && section <= 64 && s_.registerSection) reg = s_.registerSection(section);
        if (reg) {
            someRegistered = true;
            row.registeredSum = *reg;
            // Registered minus expected: 950 against 1000 gives -50. Equal sums leave sumDiff
            // empty, and Correct looks for rows where it is set.
            const std::int64_t diff = Units(*reg) - Units(expected);
            if (diff != 0) {
                row.sumDiff = data::UnitsToCurr(diff);
                someDiff = true;
            }
        }
        st.rows.push_back(row);
    }

    st.totalSumText = data::CurrStr(true, expected_);
    if (hasRegister && cashValue != -1) {
        st.registeredVisible = true;
        st.registeredSumText = data::CurrStr(true, registered_);
        // Kept without a sign, as diffKind tells the direction. With 5000 expected and 4800
        // registered it is 200 and a shortage, for which a deposit is offered.
        difference_ = data::RoundCurr(registered_ >= expected_ ? registered_ - expected_ : expected_ - registered_);
        st.diffText = data::CurrStr(true, difference_);
        const bool shiftOpen = Call(s_.shiftOpen, false);
        // Correction needs an open shift and either a differing section or a register that gave no
        // section figures at all.
        st.correctVisible = correctionAllowed_ && shiftOpen && (someDiff || !someRegistered);
        const std::int64_t direction = Units(registered_) - Units(expected_);
        if (direction != 0) {
            const bool shortage = direction < 0;
            st.diffKind = shortage ? TDiffKind::Shortage : TDiffKind::Surplus;
            st.diffLabel = shortage ? "Недостача:" : "Излишек:";
            st.cashInOutCaption = shortage ? "Внесение" : "Выплата";
            st.diffColor = shortage ? kRed : kMaroon;
            // While sections can be corrected from register figures, paying in or out is held
            // back, so that one gap is not settled by both. Admin mode allows it on a closed
            // shift.
            st.cashInOutVisible = correctionAllowed_ && !(st.correctVisible && someRegistered) &&
                                  (Call(s_.adminMode, false) || shiftOpen);
            st.diffPaneVisible = true;
        }
    } else {
        // Clears the difference of an earlier reading, which no longer holds without a register
        // sum.
        difference_ = Currency();
    }
    st.registeredColumnVisible = someRegistered;
    st.diffColumnVisible = someDiff;
    state_ = std::move(st);
}

// One call settles one section, the first that differs, with the opposite of its difference: -50
// is corrected by +50. Without a differing row, the gap in the total goes to section 1. The
// refresh afterwards brings up the next differing section.
void TCashReportLogic::Correct()
{
    if (!s_.correctRegister) return;
    bool made = false;
    // Points into the rows of state_, so it must not be used after Refresh, which replaces them.
    const TCashReportRow* differing = nullptr;
    for (const TCashReportRow& row : state_.rows)
        if (row.sumDiff && Units(*row.sumDiff) != 0) {
            differing = &row;
            break;
        }
    if (differing)
        made = s_.correctRegister(differing->sectionNo, -*differing->sumDiff);
    else
        made = s_.correctRegister(1, expected_ - registered_);
    if (made) Refresh(true);
}

void TCashReportLogic::CashInOut()
{
    if (state_.diffKind == TDiffKind::None || !s_.askSum || !s_.cashInOut) return;
    const bool surplus = state_.diffKind == TDiffKind::Surplus;
    const Currency proposal = data::RoundCurr(difference_);
    Currency sum = proposal;
    const bool confirmed = surplus ? s_.askSum("Выплата из ККМ", "Введите сумму к выплате", sum)
                                   : s_.askSum("Внесение в ККМ", "Введите сумму к внесению", sum);
    // A cancelled entry leaves the register and the report untouched.
    if (!confirmed) return;
    if (sum == proposal) sum = difference_;
    // The flag is true for paying in, which settles a shortage, and false for paying out a
    // surplus.
    if (s_.cashInOut(!surplus, sum)) Refresh(true);
}

}  // namespace station::reports
