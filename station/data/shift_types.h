// The records of the shift work of the station data module: the sale
// values a pump hands over with a fuel sale, a stored sale handed back to
// the model objects, and what the module keeps of the current shift.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/data/cash_state.h"
#include "station/data/payment_rules.h"
#include "station/data/shift_services.h"

namespace terminals {
class IDiscountList;
}

namespace station {

// Shift states.
inline constexpr std::uint8_t kRelayClosed = 0;
inline constexpr std::uint8_t kRelayOpen = 1;
inline constexpr std::uint8_t kRelayOpening = 2;
inline constexpr std::uint8_t kRelayClosing = 3;

// The values of one fuel sale, in the order of the "output" row they fill.
struct TFuelSaleValues {
    // The workstation the sale is booked for; -1: this one.
    std::int32_t wsid = -1;
    std::int32_t productCode = 0;
    Currency price;
    std::int32_t paymentType = 0;
    double dose = 0;  // litres
    Currency amount;
    std::int32_t paymentInfo = 0;
    bool receiptPrinted = false;
    std::int32_t ecrSection = 0;
    terminals::IDiscountList* discounts = nullptr;  // may be absent
    std::string waybill;
    double density = 0;
    std::int32_t additionalPaymentInfo = 0;
    std::optional<double> temperature;
    double density15 = 0;
    double volume15 = 0;
    std::int32_t wholesaleId = 0;
    bool isTrailer = false;
    std::int32_t sectionNumber = 0;
    std::string cardText;
    std::int32_t cardTranId = -1;
    std::int32_t fuelClass = 0;
    std::int32_t lnrCardTypeId = 0;
    std::string lnrCardNumber;
    std::int32_t lnrDebitTranId = 0;
    std::int32_t lnrRefundTranId = 0;
    std::int32_t addedBonuses = 0;
    bool delayedBonusAdd = false;
    std::int32_t removedBonuses = 0;
    std::int64_t eventGroupId = 0;
};

// One stored sale handed back to the model objects.
struct TStoredSale {
    std::int32_t wsid = 0;
    std::int32_t pumpNo = 0;
    double volume15 = 0, density15 = 0, temperature = 0, density = 0;
    std::int32_t paymentInfo = 0;
    std::int32_t paymentType = 0;
    Currency cost, price;
    double volume = 0;
    std::int32_t productCode = 0;
    std::int32_t tankNo = 0;
};

// What the module keeps of the current shift.
struct TShiftFields {
    std::optional<std::int32_t> relayId;
    std::int32_t relayOrder = 0;
    std::optional<rtl::TDateTime> startTime, endTime;
    std::int32_t stationRelayId = 0;
    bool stationInProgress = false;
    std::int32_t operatorIds[3] = {0, 0, 0};
    Currency moneyInSafe;
    // Program-wide flags of the two operations.
    bool opening = false, closing = false, operation = false;
    int dataLock = 0;
    // The register clock check's answers for the end of the opening.
    bool writeEcrClock = false;
    bool clockChangeAllowed = true;
    // The faulty rows the last replay counted.
    int faultyRows = 0;
    std::unique_ptr<TCashState> stationCash;
    std::unique_ptr<TCashState> ownCash;
};

// The sentence of the faulty-rows warning for the count and shift state.
std::string FaultyRowsWarning(int count, bool shiftInProgress);

}  // namespace station
