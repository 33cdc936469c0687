/*
 * Brings the fiscal register's clock and drawer, and the pump counters, into agreement with the
 * computer at a shift change. Free functions hold the arithmetic and touch no device; the TData
 * methods read the devices, apply those rules and act on the result. CheckEcrClock and
 * AlignEcrCash share shift_.writeEcrClock: the first decides whether the register takes the
 * computer's time and the second writes it, so the check has to run first. Counter differences are
 * worked out in whole millilitres.
 */
#include "station/data/register_alignment.h"

#include <cmath>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/rud_event_log.h"
#include "platform/rtl/format_datetime.h"
#include "station/data/app_mode.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"

namespace station {

bool EcrClockDiffers(rtl::TDateTime computer, rtl::TDateTime ecr)
{
    // Date-times count in days, so the difference is multiplied by 86400 to get seconds, then
    // rounded: 59.4 s counts as 59 and agrees, 59.6 s counts as 60 and differs. The absolute value
    // makes it immaterial which clock is ahead.
    return std::llround(std::fabs(computer - ecr) * 86400.0) > 59;
}

// The whole part is the day number and the fraction the time of day, so 0.5, noon without a date,
// is still a zero date.
bool IsZeroEcrDate(rtl::TDateTime ecr) { return std::floor(ecr.Value()) == 0; }

std::optional<rtl::Currency> EcrCashDifference(rtl::Currency startRemainder, std::int64_t ecrCashUnits)
{
    if (startRemainder < rtl::Currency() || ecrCashUnits == -1)
        return std::nullopt;
    const std::int64_t own = core::utils::CurrToUnits(startRemainder);
    if (own == ecrCashUnits)
        return std::nullopt;
    // Taken in whole minor units, so no rounding enters. A remainder of 50000 units against 30000
    // in the register gives 20000 to take in; the other way round gives -20000 to pay out.
    return core::utils::UnitsToCurr(own - ecrCashUnits);
}

std::optional<std::int64_t> CounterCorrectionMl(std::int64_t initialMl, std::int64_t totaliserMl,
                                                std::int64_t computerMl, std::int64_t modulusMl)
{
    // With a modulus of 1000000, an initial counter of 999000 and a totaliser of 500, the
    // totaliser becomes 1000500. Against a computer counter of 1000400 the difference is then 100.
    if (totaliserMl < initialMl)
        totaliserMl += modulusMl;
    const std::int64_t diff = totaliserMl - computerMl;
    // Doubling the difference avoids halving an odd modulus. With a modulus of 1000000, 499999
    // passes and 500000 does not; a modulus of 0 rejects every difference.
    if (2 * diff <= -modulusMl || 2 * diff >= modulusMl)
        return std::nullopt;
    return diff;
}

void TData::CheckEcrClock()
{
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    IComputerClock& clock = shiftServices_.Clock();
    IShiftDialogs& dialogs = shiftServices_.Dialogs();
    for (;;) {
        rtl::TDateTime ecrTime;
        // Reset on every pass, so that an unreadable register clock, or clocks that agree after a
        // correction, leave no order to write from an earlier pass.
        shift_.writeEcrClock = false;
        if (!ecr.ReadClock(ecrTime))
            return;
        const rtl::TDateTime now = clock.Now();
        if (!EcrClockDiffers(now, ecrTime))
            return;
        shift_.writeEcrClock = true;
        // No choice is offered here, since the register has no date to take over. The flag stays
        // set, so AlignEcrCash writes the computer's time; the operator gets the chance to correct
        // that time first.
        if (IsZeroEcrDate(ecrTime)) {
            if (IsAttendedMode()) {
                core::ShowError("В ККМ установлено неправильное время. Время ККМ будет установлено по компьютеру",
                                "Ошибка");
                try {
                    dialogs.EditComputerClock();
                } catch (const std::exception& e) {
                    core::ShowErrorF("Не удалось установить время(%s)", {e.what()}, "Ошибка");
                }
            }
            return;
        }
        // Without a dialog the answer is 3: the flag stays set and the register later takes the
        // computer's time.
        int choice = 3;
        if (!IsUnattendedMode() && !core::NoConfirmEcrClockCorrection())
            choice = dialogs.EcrClockChoice("Время компьютера (" + rtl::FormatDateTime("ddddd tt", now) +
                                                ") отличается от времени ККМ (" +
                                                rtl::FormatDateTime("ddddd tt", ecrTime) +
                                                ") более чем на одну минуту.\r\nЧто следует сделать с временем "
                                                "компьютера?",
                                            shift_.clockChangeAllowed);
        switch (choice) {
        case 1:
            try {
                dialogs.EditComputerClock();
            } catch (const std::exception& e) {
                core::ShowError(e.what(), "Ошибка");
                shift_.clockChangeAllowed = false;
            }
            // Goes round the loop to read and compare both clocks again. After a failed edit the
            // next dialog is told that changing the clock is not allowed.
            continue;
        case 2:
            try {
                rtl::TDateTime again;
                // The register is read again because the time shown in the dialog has aged while
                // the operator was deciding.
                if (ecr.ReadClock(again)) {
                    try {
                        const rtl::TDateTime before = clock.Now();
                        clock.Set(again);
                        if (data::TRudEventLog* log = forecourt_->services.eventLog)
                            log->LogTimeChange(again, before, "установлено по ККМ");
                    } catch (const rtl::EOSError& e) {
                        // A refusal by Windows is logged and shown, then the check ends below with
                        // neither clock to be written. Other exceptions reach the outer catch,
                        // which asks again.
                        const std::string text =
                            "Не удалось установить время компьютера. Код ошибки Windows: " + std::to_string(e.Code());
                        if (data::TRudEventLog* log = forecourt_->services.eventLog)
                            log->LogInfo("ОШИБКА: " + text);
                        core::ShowError(text, "Ошибка");
                    }
                }
            } catch (const std::exception& e) {
                core::ShowError(e.what(), "Ошибка");
                shift_.clockChangeAllowed = false;
                continue;
            }
            shift_.writeEcrClock = false;
            return;
        case 3:
            return;
        case 4:
            shift_.writeEcrClock = false;
            return;
        default:
            continue;
        }
    }
}

void TData::AlignEcrCash()
{
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(forecourt_->services);
    if (!ecr.Present())
        return;
    // The time is taken now, not from CheckEcrClock, so minutes spent in its dialogs do not end up
    // in the register.
    if (shift_.writeEcrClock && ecr.Capability(3))
        ecr.SetClock(shiftServices_.Clock().Now());
    ecr.OpenShift();
    const std::optional<Currency> diff = EcrCashDifference(shift_.ownCash->startRemainder, ecr.CashSum());
    if (!diff)
        return;
    // The difference is never zero here, so the else branch means a negative one; it is negated
    // because the amount paid out is passed as a positive sum.
    if (*diff > Currency())
        ecr.CashIn(*diff, "");
    else
        ecr.CashOut(-*diff, "");
}

void TData::AlignPumpCounters(bool atStart)
{
    if (atStart ? !core::AlignCountersAtRelayStart() : !core::AlignCountersAtRelayEnd())
        return;
    pumps::TForecourt& fc = *forecourt_;
    fc.RequestPumpCounters(false);
    std::map<std::int32_t, std::int64_t> computer;
    // Rounded rather than truncated, because a decimal such as 1234.567 times 1000 may land just
    // below the whole millilitre.
    for (pumps::TPump* pump : fc.pumps.Items())
        computer[pump->ID()] = std::llround(pump->GetRawCounter() * 1000);
    for (pumps::TPump* pump : fc.pumps.Items()) {
        std::int64_t totaliser = 0;
        // A pump without a pending totaliser is left alone: neither its initial counter nor a
        // correction is touched.
        if (!pump->GetPendingCounter(totaliser, true))
            continue;
        if (atStart) {
            // Sales written while no shift was open stay as sales of the new
            // shift: the counter starts below them, so that they are counted
            // once, not again as a correction at the shift's end.
            const double kept = KeptSalesVolume(pump->ID());
            // A totaliser of 1000000 ml with 25.5 litres kept gives an initial counter of 974.5.
            pump->InitialCounter = totaliser / 1000.0 - kept;
            if (tblPumpStat.Active() && tblPumpStat.Locate("PumpNo", rtl::Variant(pump->ID()), {})) {
                tblPumpStat.Edit();
                tblPumpStat.FieldByName("InitialCounter").SetAsFloat(pump->InitialCounter);
                tblPumpStat.Post();
            }
            continue;
        }
        const std::optional<std::int64_t> diff =
            CounterCorrectionMl(pump->GetInitialCounter(), totaliser, computer[pump->ID()], pump->CounterModulus);
        // Skips both a counter that agrees and a difference too large to be booked.
        if (!diff || *diff == 0)
            continue;
        if (core::BookCounterCorrectionAsTechOutput())
            pump->CorrectCounterNoCash(*diff);
        else
            pump->CorrectCounter(true, *diff);
    }
}

}  // namespace station
