// The order services of the host table: an outdoor terminal sells fuel on
// its own: it reads the fuelling points, opens an order, starts the pump once
// the card has paid, follows the fuelling, stops or cancels it and settles
// the refund of an order left unfinished. The host keeps the orders (order
// id -> pump), checks and sizes them, writes every step to the event log,
// and leaves the pumps themselves to the forecourt behind
// IExternalOrderForecourt.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/abi/host_callbacks_abi.h"

namespace station {

// The pump an order may run on, as the forecourt's checks chose it.
struct TOrderPump {
    std::int32_t pumpId = 0;
    double price = 0;         // money units per litre
    std::int32_t minDoseMl = 0;
    std::int32_t maxDoseMl = 0;  // 0: no maximum
    std::int32_t section = 0;    // fiscal section of the payment
};

// A start of a pump for an order.
struct TOrderStart {
    std::int32_t orderId = 0;
    std::int32_t doseMl = 0;
    double sum = 0;
    bool byMoney = false;
    std::int32_t paymentType = 0;
    std::int32_t receiptMode = 0;  // 0 none, 1 at once, 2 by the output
    std::string cardNumber;
    std::int32_t cardValue1 = 0;
    std::int32_t cardValue2 = 0;
};

// What the order slots need of the forecourt model and the pump panels;
// every call in the main thread. Absent (the default): no fuelling points.
class IExternalOrderForecourt {
public:
    virtual ~IExternalOrderForecourt() = default;
    // The checks of the pump choice for an order: shift (2), product (49),
    // fuelling point (35), product on a pump (36), the point held (34),
    // disabled (37), busy (33), delivery (50), state (32), a panel waiting
    // for a card unless the driver takes it (54). 0 with the pump chosen.
    virtual std::int32_t ChoosePump(std::int32_t /*termId*/, std::int32_t /*fuelingPoint*/,
                                    std::int32_t /*productCode*/, bool /*driverTakesCardPanel*/,
                                    TOrderPump& /*pump*/)
    {
        return 35;
    }
    // The tank's own check of a dose (0 or a refusal code).
    virtual std::int32_t CheckTankDose(std::int32_t /*pumpId*/, std::int32_t /*doseMl*/) { return 0; }
    // The pump's state for a refusal line: " (%d/%d/%d/%d/%d" and the rest.
    virtual std::string PumpStateText(std::int32_t /*pumpId*/) { return {}; }
    virtual std::string ProductName(std::int32_t /*productCode*/) { return {}; }
    // Reserves the pump for the terminal; false when it did not take it.
    virtual bool ReservePump(std::int32_t /*termId*/, std::int32_t /*pumpId*/) { return false; }
    virtual void ReleasePump(std::int32_t /*termId*/, std::int32_t /*pumpId*/) {}
    // Another workstation holds the pump.
    virtual bool HeldElsewhere(std::int32_t /*pumpId*/) { return false; }
    // Starts the pump; an exception is the start's failure.
    virtual void StartPump(std::int32_t /*termId*/, std::int32_t /*pumpId*/, const TOrderStart& /*start*/) {}
    // The pump still runs this order.
    virtual bool PumpRunsOrder(std::int32_t /*pumpId*/, std::int32_t /*orderId*/) { return false; }
    virtual void StopPump(std::int32_t /*termId*/, std::int32_t /*pumpId*/) {}
    // The order's state; false when the forecourt knows nothing of it.
    virtual bool OrderState(std::int32_t /*pumpId*/, std::int32_t /*orderId*/, NrOrderState& /*state*/)
    {
        return false;
    }
    // Describes the fuelling point (by id, or by number writing the id back).
    virtual void DescribeFuelingPoint(bool /*byNumber*/, NrFuelingPointInfo& info) { info.value2 = 0; }
};

// The registered forecourt, or the absent one. Not owned.
IExternalOrderForecourt& ExternalOrderForecourt();
void SetExternalOrderForecourt(IExternalOrderForecourt* forecourt);

// The order's dose for a sum at a price, in whole millilitres (rounded
// down: the customer never gets more than was paid for).
std::int32_t DoseForSum(double sum, double price);
// "Тип: по сумме; Карта: …; Доза: 2.00л; Сумма: 100.00р; ТРК3; НП: Аи-95"
std::string OrderDescription(const NrOrder& order, const char* cardNumber, const std::string& productName);

// The orders the host keeps: order id -> pump.
class TExternalOrders {
public:
    void Add(std::int32_t orderId, std::int32_t pumpId);
    // 0 when the order is not kept.
    std::int32_t PumpOf(std::int32_t orderId);
    void Drop(std::int32_t orderId);
    std::size_t Count();

private:
    std::mutex lock_;
    std::map<std::int32_t, std::int32_t> pumps_;
};
TExternalOrders& ExternalOrders();

namespace host {
int32_t OpenOrder(int32_t termId, NrOrder* order, const NrOrderCard* card, int32_t* refusal, int32_t* orderId);
int32_t StartOrder(int32_t termId, int32_t orderId, NrOrder* order, const NrOrderCard* card,
                   const NrCardTranParams* params, int32_t* refusal);
int32_t OrderCancelled(int32_t termId, int32_t orderId);
int32_t StopOrder(int32_t termId, int32_t orderId);
int32_t GetOrderState(int32_t termId, int32_t orderId, NrOrderState* state);
int32_t QueryCardRefund(int32_t termId, const NrCardRefundQuery* query, const NrCardTranResult* card, int32_t a,
                        int32_t b, int32_t c, int32_t d);
int32_t RefundPerformed(int32_t termId, const NrRefundRecord* refund, const NrRefundResult* result, int32_t c,
                        int32_t d);
int32_t FindCardTranParams(int32_t tranId, NrDebitCardParams* card, NrDebitTranParams* params);
int32_t GetFuelingPointInfo(NrCardInterface* r, NrFuelingPointInfo* info);
int32_t GetFuelingPointInfoByNumber(int32_t number, NrFuelingPointInfo* info);
}  // namespace host

}  // namespace station
