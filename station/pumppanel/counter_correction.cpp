/*
 * Books entered pump counters as corrections against what the pumps have counted. Load builds a
 * row per pump with the entered counter equal to the computer counter, so a fresh row holds no
 * correction until it is edited or filled from the hardware. Ok then checks the rows, settles the
 * kind of correction, tests the cash, books everything in one transaction and only then addresses
 * the controllers. The limits read by Load and the context given at construction steer both the
 * checks and the kind. Counters are entered in litres, but whether one has changed is decided in
 * whole millilitres.
 */
#include "station/pumppanel/counter_correction.h"

#include <algorithm>
#include <cmath>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace pumppanel {

namespace {

std::int64_t Ml(double litres) { return std::llround(litres * 1000); }

// Brings ml into 0 to range - 1; a range of zero or less means no wrapping. With a range of
// 1000000, 1000250 becomes 250 and -250 becomes 999750, the added range being needed because the
// C++ remainder keeps the sign of ml.
std::int64_t Reduce(std::int64_t ml, std::int64_t range)
{
    if (range <= 0)
        return ml;
    ml %= range;
    return ml < 0 ? ml + range : ml;
}

}  // namespace

// Empty means no counter was received from the pump; a received zero is a real reading and gives
// 0.0.
std::optional<double> TCounterRow::HardwareCounter() const
{
    if (!receivedHwMl)
        return std::nullopt;
    return *receivedHwMl / 1000.0;
}

// Empty both when nothing was received and when the two counters agree to the millilitre.
// HardwareTarget rules out the first case beforehand, so there empty means agreement.
std::optional<double> TCounterRow::CounterDiff() const
{
    const auto hw = HardwareCounter();
    if (!hw || Ml(*hw) == Ml(counter))
        return std::nullopt;
    return *hw - counter;
}

std::optional<double> TCounterRow::Delta() const
{
    // Whether the row was touched is judged against the computer counter, while the amount
    // returned below is measured from rawCounter, which runs on past the range.
    if (Ml(counter) == computerCounterMl)
        return std::nullopt;
    double c = counter;
    // With a start of 999900, a range of 1000000 litres and a rawCounter of 1000050, an entered 60
    // is below the start, becomes 1000060 and gives a correction of 10 litres.
    if (initialCounter > c)
        c += rangeMl / 1000.0;  // the counter has wrapped
    return c - rawCounter;
}

std::optional<rtl::Currency> TCounterRow::DeltaCost() const
{
    const auto d = Delta();
    if (!d)
        return std::nullopt;
    return rtl::Currency::FromDouble(price.ToDouble() * *d);
}

// Applies the wrap rule of Delta to the received reading: below the shift's start it is taken to
// be one range further on.
std::optional<double> TCounterRow::UnwrappedHardwareCounter() const
{
    const auto hw = HardwareCounter();
    if (!hw)
        return std::nullopt;
    return *hw >= initialCounter ? *hw : *hw + rangeMl / 1000.0;
}

TCounterLimits CounterLimitsOf(std::int32_t maxCounterChange, std::optional<std::int32_t> maxNegativeCounterChange)
{
    TCounterLimits l;
    // The limit per correction is at least 100 litres: a setting of 0 or 50 still gives 100, while
    // the shift limit below follows the setting as it is.
    l.displayLimit = std::max<double>(maxCounterChange, 100);
    l.positiveMl = static_cast<std::int64_t>(maxCounterChange) * 1000;
    // The negative limit can only be tighter than the positive one: settings of 200 and 300 give
    // 200000 ml for both. Without a setting the positive limit serves both directions.
    l.negativeMl = maxNegativeCounterChange
                       ? std::min<std::int64_t>(static_cast<std::int64_t>(*maxNegativeCounterChange) * 1000, l.positiveMl)
                       : l.positiveMl;
    return l;
}

// Records the first offending row of each sort instead of refusing, because the kind of
// correction, on which RefusalOf depends, is not yet known when this runs.
TCorrectionCheck CheckCorrections(const std::vector<TCounterRow>& rows, const TCounterLimits& limits,
                                  const TCorrectionContext& context)
{
    TCorrectionCheck c;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TCounterRow& r = rows[i];
        const auto delta = r.Delta();
        if (!delta)
            continue;
        // Both flags are set before the exemptions below, so a row that matches the hardware still
        // leads to the question of the kind and still rules out the measuring can.
        c.any = true;
        if (*delta < 0)
            c.negative = true;
        const auto hw = r.HardwareCounter();
        // Less than one litre between entered and received counter counts as following the
        // hardware.
        const bool sameAsHardware = hw && std::fabs(*hw - r.counter) < 1;
        if (context.adminMode) {
            // An administrator gets 9 ml of slack: at a limit of 100 litres, 100.009 passes and
            // 100.010 is marked. The shift limit is not examined in this mode, so
            // overShiftLimitRow stays empty.
            if (!sameAsHardware && std::llabs(Ml(*delta)) - 9 > Ml(limits.displayLimit) && !c.overLimitRow)
                c.overLimitRow = i;
            continue;
        }
        // For an operator, a row that follows the hardware escapes both limits unless the context
        // keeps them in force.
        if (sameAsHardware && !context.keepMaxCounterCorrection)
            continue;
        if (std::llabs(Ml(*delta)) > Ml(limits.displayLimit) && !c.overLimitRow)
            c.overLimitRow = i;
        // The shift limit applies to this correction plus those already made in the shift. With a
        // negative limit of 50 litres, 30 corrected earlier and -90 now give -60, which is over.
        const std::int64_t w = Ml(*delta) + Ml(r.cumulativeChange);
        if ((std::llabs(w) > limits.positiveMl || (w < 0 && std::llabs(w) > limits.negativeMl)) &&
            !c.overShiftLimitRow)
            c.overShiftLimitRow = i;
    }
    return c;
}

// The order decides which message appears when several apply. The limit per correction holds for
// every kind in operator mode; an administrator has already been asked about it in Ok.
TEntryCheck RefusalOf(const TCorrectionCheck& check, const TCounterLimits& limits, const TCorrectionContext& context,
                      TCorrectionKind kind)
{
    const std::string limit = std::to_string(static_cast<std::int64_t>(limits.displayLimit));
    if (check.overLimitRow && !context.adminMode)
        return Refuse("Проведение коррекции невозможно: величина коррекции превышает " + limit, "Counter",
                      static_cast<int>(*check.overLimitRow));
    if (kind == TCorrectionKind::MeasuringCan && check.negative)
        return Refuse("Проведение коррекции как отпуск в мерник возможно только при отсутствии отрицательных "
                      "величин коррекции",
                      "Counter");
    // Only a sale is held to the shift limit; the measuring can and the starting counters pass it.
    if (kind == TCorrectionKind::Realization && !context.adminMode && check.overShiftLimitRow)
        return Refuse("Превышение максимальной величины коррекции счетчика за смену. Проведение этой коррекции "
                      "возможно только в администраторском режиме",
                      "Counter", static_cast<int>(*check.overShiftLimitRow));
    return std::nullopt;
}

std::optional<std::int64_t> HardwareTarget(const TCounterRow& row, std::int64_t computerCounterAfterMl)
{
    if (!row.receivedHwMl)
        return std::nullopt;
    // If the hardware differs from the entry, the entry is the target; if they agree, the target
    // is the pump's counter after booking. For 500000 received, an entry of 510 litres gives
    // 510000, while an entry of 500 with 500000 after booking needs no command.
    const std::int64_t target = row.CounterDiff() ? std::llround(row.counter * 1000) : computerCounterAfterMl;
    if (target == *row.receivedHwMl)
        return std::nullopt;
    return target;
}

void TCounterCorrection::Load()
{
    const db::TDeskRows cfg =
        data_.Connection().Query("SELECT \"MaxCounterChange\", \"MaxNegativeCounterChange\" FROM \"afscfg\"");
    // Without a configuration row the limit stays zero, which makes the counters read-only for an
    // operator.
    std::int32_t maxChange = 0;
    std::optional<std::int32_t> maxNegative;
    if (!cfg.Rows.empty()) {
        const station::TRowView r(cfg, 0);
        maxChange = r.IntOr("MaxCounterChange", 0);
        maxNegative = r.Int("MaxNegativeCounterChange");
    }
    limits_ = CounterLimitsOf(maxChange, maxNegative);
    rows_.clear();
    digitsProblem_ = false;
    const db::TDeskRows stats =
        data_.Connection().Query("SELECT \"PumpNo\", \"CumulativeCounterChange\" FROM \"pumpstat\"");
    for (pumps::TPump* pump : data_.Forecourt().pumps.Items()) {
        TCounterRow r;
        r.pumpNo = pump->ID();
        r.sideNumber = pump->FpID();
        // The sort by name below sees only these first ten characters; names equal up to there
        // keep the forecourt's order because the sort is stable.
        r.productName = pump->GetProductName().substr(0, 10);
        r.price = pump->GetPrice();
        r.computerCounterMl = pump->GetCounterMl();
        r.initialCounter = pump->InitialCounter;
        r.rawCounter = pump->GetRawCounter();
        r.rangeMl = pump->CounterModulus;
        r.settable = pump->CanSetTotaliser();
        std::int64_t hw = 0;
        if (pump->GetPendingCounter(hw, true)) {
            // Reduce changes a reading only if it lies outside the pump's range, which shows that
            // the number of digits does not fit. The row is still loaded, and one warning after
            // the loop covers all pumps.
            if (Reduce(hw, r.rangeMl) != hw)
                digitsProblem_ = true;
            r.receivedHwMl = hw;
        }
        // A pump without a statistics row keeps a cumulative change of zero.
        for (std::size_t i = 0; i < stats.Rows.size(); ++i)
            if (station::TRowView(stats, i).IntOr("PumpNo", -1) == r.pumpNo)
                r.cumulativeChange = station::TRowView(stats, i).FloatOr("CumulativeCounterChange", 0);
        r.counter = r.computerCounterMl / 1000.0;
        rows_.push_back(r);
    }
    const bool byNozzle = core::SortCountersByNozzle();
    std::stable_sort(rows_.begin(), rows_.end(), [byNozzle](const TCounterRow& a, const TCounterRow& b) {
        if (a.sideNumber != b.sideNumber)
            return a.sideNumber < b.sideNumber;
        return byNozzle ? a.pumpNo < b.pumpNo : a.productName < b.productName;
    });
    if (digitsProblem_)
        core::ShowWarning("У НЕКОТОРЫХ ТРК НЕПРАВИЛЬНО УСТАНОВЛЕНА РАЗРЯДНОСТЬ СЧЕТЧИКА!", "Предупреждение");
}

bool TCounterCorrection::Editable() const
{
    // Tests the shift limit and not displayLimit, which is at least 100 and so could not express
    // that corrections are turned off.
    return context_.adminMode || (context_.shiftInProgress && limits_.positiveMl > 0);
}

bool TCounterCorrection::HardwareShown() const { return context_.adminMode || !core::PumpCountersForAdminOnly(); }

// Rows without a received reading keep what was entered. Nothing is booked until Ok.
void TCounterCorrection::CountersFromHardware()
{
    for (TCounterRow& r : rows_)
        if (const auto hw = r.HardwareCounter())
            r.counter = *hw;
}

// Goes back to the counters as Load read them, without asking the pumps again, so Delta is empty
// for each row afterwards.
void TCounterCorrection::Reset()
{
    for (TCounterRow& r : rows_)
        r.counter = r.computerCounterMl / 1000.0;
}

// An empty result means success. A refusal with an empty message means that the user cancelled or
// that the error has already been shown.
TEntryCheck TCounterCorrection::Ok(ICorrectionQuestions& questions)
{
    // NaN is not less than zero, so the finite test is needed to stop it before it reaches
    // llround.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].counter < 0 || !std::isfinite(rows_[i].counter))
            return Refuse("Неправильное значение счетчика", "Counter", static_cast<int>(i));
    const TCorrectionCheck check = CheckCorrections(rows_, limits_, context_);
    if (check.overLimitRow && context_.adminMode && !questions.AllowOverLimit(limits_.displayLimit))
        return Refuse("", "Counter", static_cast<int>(*check.overLimitRow));
    TCorrectionKind kind = TCorrectionKind::Realization;
    if (check.any && (context_.adminMode || context_.askKind)) {
        // Outside a shift there is no choice to offer: the correction moves the starting counters.
        if (!context_.shiftInProgress) {
            kind = TCorrectionKind::InitialCounters;
        } else {
            const auto asked = questions.AskKind(context_.adminMode);
            if (!asked)
                return Refuse("", "");
            kind = *asked;
        }
    }
    if (TEntryCheck e = RefusalOf(check, limits_, context_, kind))
        return e;
    // The cash must cover every negative sale correction together, before
    // the first is booked.
    pumps::TForecourt& fc = data_.Forecourt();
    // Negative rows are rounded and added up without netting against positive ones: +10 and -10
    // litres at one price still need the cash for 10 litres.
    if (kind == TCorrectionKind::Realization && !core::DisableCashPayments()) {
        rtl::Currency need;
        for (const TCounterRow& r : rows_)
            if (const auto d = r.Delta(); d && *d < 0)
                need += core::utils::RoundCurr(rtl::Currency::FromDouble(std::fabs(*d * r.price.ToDouble())));
        if (need > rtl::Currency() && data_.ShiftCash() < need)
            return Refuse("Провести коррекцию счетчика ТРК не удалось ввиду недостатка денег в кассе.", "Counter");
    }
    struct TStart {
        pumps::TPump* pump;
        double initialCounter;
    };
    // Keeps the starting counters held in memory, which rolling back the database would not
    // restore.
    std::vector<TStart> starts;
    // A pump whose output row the database refused has shown the error and
    // booked nothing; the corrections booked before it must not stay.
    struct TBookingRefused {
        int row;
    };
    try {
        // Declared inside the try block so that it is destroyed before the handler runs and
        // rebuilds the pumps' figures.
        db::TDeskTransaction transaction(data_.Connection());
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const TCounterRow& r = rows_[i];
            const auto delta = r.Delta();
            pumps::TPump* pump = fc.pumps.Find(r.pumpNo);
            if (!delta || !pump)
                continue;
            const std::int64_t d = Ml(*delta);
            // An unmoved counter is how a refused booking is recognised. A zero amount is left out
            // of that test, since it moves nothing even when it succeeds.
            const std::int64_t counterBefore = pump->GetCounterMl();
            switch (kind) {
            case TCorrectionKind::Realization:
                pump->CorrectCounter(true, d);
                if (d != 0 && pump->GetCounterMl() == counterBefore)
                    throw TBookingRefused{static_cast<int>(i)};
                break;
            case TCorrectionKind::MeasuringCan:
                pump->CorrectCounterNoCash(d);
                if (d != 0 && pump->GetCounterMl() == counterBefore)
                    throw TBookingRefused{static_cast<int>(i)};
                break;
            case TCorrectionKind::InitialCounters: {
                starts.push_back({pump, pump->InitialCounter});
                // The new start may cross either end of the range: 10 litres corrected by -15 in a
                // range of 1000000 litres becomes 999995.
                const std::int64_t start = Reduce(Ml(pump->InitialCounter) + d, r.rangeMl);
                pump->InitialCounter = start / 1000.0;
                station::TFieldValues values{{"InitialCounter", rtl::Variant(start / 1000.0)}};
                // With no shift running the stored final counter moves by the same amount, so
                // start and end stay equally far apart.
                if (!context_.shiftInProgress) {
                    const db::TDeskRows fin = data_.Connection().Query(
                        "SELECT \"FinalCounter\" FROM \"pumpstat\" WHERE \"PumpNo\" = ?", {rtl::Variant(r.pumpNo)});
                    const double final = fin.Rows.empty() ? 0 : station::TRowView(fin, 0).FloatOr("FinalCounter", 0);
                    values.push_back({"FinalCounter", rtl::Variant(Reduce(Ml(final) + d, r.rangeMl) / 1000.0)});
                }
                station::UpdateFields(data_.Connection(), "pumpstat", values, "\"PumpNo\" = ?",
                                      {rtl::Variant(r.pumpNo)});
                if (data::TRudEventLog* log = fc.services.eventLog)
                    log->LogPumpCounterChange(static_cast<std::uint8_t>(r.pumpNo), d);
                break;
            }
            }
        }
        transaction.Commit();
    } catch (...) {
        // The database is as it was; the pumps follow it again.
        for (const TStart& s : starts)
            s.pump->InitialCounter = s.initialCounter;
        data_.RebuildShiftAccumulators();
        // Rethrowing sorts the failures after the common restoring: a refused booking becomes a
        // refusal on its row, and any other exception goes on to the caller.
        try {
            throw;
        } catch (const TBookingRefused& refused) {
            return Refuse("", "Counter", refused.row);
        }
    }
    // Only now do the controllers hear of it.
    for (const TCounterRow& r : rows_) {
        pumps::TPump* pump = fc.pumps.Find(r.pumpNo);
        if (!pump)
            continue;
        // Rows without a correction are visited too, since their hardware counter may still
        // differ. The pump's counter is read afresh because the booking has moved it.
        const auto target = HardwareTarget(r, pump->GetCounterMl());
        if (!target)
            continue;
        // A controller that takes no totaliser keeps its own count; an offset is adjusted instead
        // and stored with the pump, unless the program option keeps the present one.
        if (r.settable) {
            pump->SetCtlCounter(*target);
        } else if (!core::KeepCounterCorrectionParams()) {
            const double offset = pump->AdjustCounterOffset(*target);
            station::UpdateFields(data_.Connection(), "Pumps", {{"MlCounterCorrection", rtl::Variant(offset)}},
                                  "\"PumpNo\" = ?", {rtl::Variant(r.pumpNo)});
        }
    }
    return std::nullopt;
}

}  // namespace pumppanel
