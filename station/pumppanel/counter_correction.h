// The pump counter correction ("Счетчики ТРК"): the computer counters set
// to new values, the difference booked as a sale, as an output to a
// measuring can or as a change of the shift's starting counters, within
// the limits per correction and per shift; the hardware counters kept in
// line afterwards.
//
// Every check (the cash that must cover a negative sale correction
// included) runs before the first booking; the bookings go into one
// transaction, and the hardware counters are set only after it commits,
// so a refusal or failure leaves no pump, tank or table changed.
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

struct TCounterRow {
    std::int32_t pumpNo = 0;
    std::int32_t sideNumber = 0;
    std::string productName;
    rtl::Currency price;                  // per litre
    std::int64_t computerCounterMl = 0;   // the pump's own counter
    double initialCounter = 0;            // litres, the shift's start
    double rawCounter = 0;                // litres: start + full realization
    std::int64_t rangeMl = 0;             // 10 to the power of the digits, in ml
    double cumulativeChange = 0;          // litres corrected in the shift
    std::optional<std::int64_t> receivedHwMl;  // reduced into the range
    bool settable = false;                // the controller takes a new totaliser
    double counter = 0;                   // entered, litres

    std::optional<double> HardwareCounter() const;
    std::optional<double> CounterDiff() const;
    // The correction in litres; empty when the counter is unchanged.
    std::optional<double> Delta() const;
    std::optional<rtl::Currency> DeltaCost() const;
    // The counter continuous across one wrap of the range, litres.
    std::optional<double> UnwrappedHardwareCounter() const;
};

struct TCounterLimits {
    double displayLimit = 100;      // litres
    std::int64_t positiveMl = 0;    // per shift
    std::int64_t negativeMl = 0;
};
TCounterLimits CounterLimitsOf(std::int32_t maxCounterChange, std::optional<std::int32_t> maxNegativeCounterChange);

enum class TCorrectionKind { Realization, MeasuringCan, InitialCounters };

struct TCorrectionContext {
    bool adminMode = false;
    bool shiftInProgress = true;
    bool keepMaxCounterCorrection = false;
    bool askKind = false;  // the operator is asked the kind
};

// The outcome of the checks of "О&К".
struct TCorrectionCheck {
    bool any = false, negative = false;
    std::optional<std::size_t> overLimitRow;       // first row over the display limit
    std::optional<std::size_t> overShiftLimitRow;  // first row over the shift limit (operator)
};
TCorrectionCheck CheckCorrections(const std::vector<TCounterRow>& rows, const TCounterLimits& limits,
                                  const TCorrectionContext& context);
// The refusal of the check in operator mode, or of the kind chosen.
TEntryCheck RefusalOf(const TCorrectionCheck& check, const TCounterLimits& limits, const TCorrectionContext& context,
                      TCorrectionKind kind);
// The hardware counter target once the correction is booked (the pump's
// computer counter then given), ml; empty when it stays as received.
std::optional<std::int64_t> HardwareTarget(const TCounterRow& row, std::int64_t computerCounterAfterMl);

// The question the window asks: the kind of the correction (empty when the
// operator closed the dialog), and the administrator's yes to a correction
// over the limit.
class ICorrectionQuestions {
public:
    virtual ~ICorrectionQuestions() = default;
    virtual std::optional<TCorrectionKind> AskKind(bool adminMode) = 0;
    virtual bool AllowOverLimit(double displayLimit) = 0;
};

class TCounterCorrection {
public:
    TCounterCorrection(station::TData& data, TCorrectionContext context) : data_(data), context_(context) {}
    // On show: a row per pump, the limits; the warning on a wrong number of
    // counter digits.
    void Load();
    std::vector<TCounterRow>& Rows() { return rows_; }
    const TCounterLimits& Limits() const { return limits_; }
    bool Editable() const;
    // The pumps' own counters and their difference: in administrator mode,
    // or for everyone unless the station shows them to the administrator
    // only.
    bool HardwareShown() const;
    std::string Caption() const { return Editable() ? "Счетчики ТРК" : "Счетчики ТРК - Просмотр"; }
    bool DigitsProblem() const { return digitsProblem_; }
    // "&Установить компьютерные счетчики по ТРК".
    void CountersFromHardware();
    // "&Сброс" after its question.
    void Reset();
    // "О&К": false with the refusal (nothing written) or when cancelled.
    TEntryCheck Ok(ICorrectionQuestions& questions);

private:
    station::TData& data_;
    TCorrectionContext context_;
    std::vector<TCounterRow> rows_;
    TCounterLimits limits_;
    bool digitsProblem_ = false;
};

}  // namespace pumppanel
