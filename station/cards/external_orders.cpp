// The order services of the host table (see external_orders.h).
#include "station/cards/external_orders.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/base/runtime/log.h"
#include "data/events/event_values.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/card_driver_manager.h"
#include "devices/terminals/shared/order_records.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "station/cards/card_debit_record.h"
#include "station/cards/card_operation.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/host_callbacks_p.h"

namespace station {

namespace {

// Carries a terminal's fuel order from opening to refund. OpenOrder chooses, sizes and reserves a
// pump and files it under a new order id; StartOrder records the card's debit, repeats the checks
// and starts that pump; StopOrder and OrderCancelled find the pump by the id and drop the entry.
// The debit is kept apart from that entry, under the same id, and the refund services work from
// it. The services do their work inside FencedInMain and reach the pumps only through the
// registered forecourt, or through a default one that refuses orders.
IExternalOrderForecourt& NoForecourt()
{
    static IExternalOrderForecourt none;
    return none;
}

// Atomic, so it can be replaced while another thread reads it. This covers the pointer alone: a
// registered forecourt must live until another one or null takes its place.
std::atomic<IExternalOrderForecourt*> gForecourt{nullptr};

// These share one number range with the codes ChoosePump and CheckTankDose return, since all of
// them reach the terminal through *refusal; 34, for one, is a held pump both here and in
// ChoosePump.
constexpr std::int32_t kRefusalClosing = 37;
constexpr std::int32_t kRefusalNoPaymentType = 17;
constexpr std::int32_t kRefusalTooSmall = 3;
constexpr std::int32_t kRefusalTooLarge = 4;
constexpr std::int32_t kRefusalHeld = 34;
constexpr std::int32_t kRefusalNotReserved = 38;
constexpr std::int32_t kRefusalStartFailed = 39;
constexpr std::int32_t kDriverTakesCardPanel = 0x200;

// A terminal that is not found still gets a label, so its messages can be logged: id 5 gives
// "ВТ5", and a known terminal has its name added after a space.
std::string TerminalText(std::int32_t termId)
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    terminals::TCardTermDescriptor* d = m ? m->FindTerminal(termId) : nullptr;
    if (!d) return "ВТ" + std::to_string(termId);
    return "ВТ" + std::to_string(termId) + " " + d->termName;
}

// An order step: the event log's information record and, at the detail
// asked, the program log.
void OrderMessage(std::int32_t termId, const std::string& text, int level)
{
    const std::string line = "[" + TerminalText(termId) + "]: " + text;
    if (data::TShopEventLog* log = host::Binding().eventLog) {
        // A failed write to the event log must not break off the order step, so it is only
        // reported and the program log still gets the line.
        try {
            log->LogInfo(line);
        } catch (const std::exception& e) {
            host::LogApp(std::string("Ошибка записи сообщения терминала: ") + e.what());
        }
    }
    core::Log(level, "APP", line);
}

// No manager or no driver counts as false. The answer goes into the pump choice and also switches
// the receipt mode off in StartOrder.
bool DriverTakesCardPanel(std::int32_t termId)
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    terminals::TCardDriverDescriptor* d = m ? m->DriverOfTerminal(termId) : nullptr;
    return d && (d->flags & kDriverTakesCardPanel) != 0;
}

// The terminal's payment type for the card's payment flags; 0x80000001
// when none.
std::int32_t PaymentTypeOfCard(std::int32_t termId, std::int32_t flags)
{
    terminals::TCardReaderDriverManager* m = terminals::CardDriverManager();
    terminals::TCardTermDescriptor* d = m ? m->FindTerminal(termId) : nullptr;
    if (!d) return terminals::kInvalidPaymentId;
    // The first bit set, in this order, decides: flags 0x05 take the terminal's payment 1, not 3.
    // Bit 0x20 is not looked at, so 0x20 alone ends as invalid, just like 0.
    if (flags & 0x01) return m->GetTermPaymentId(termId, 1);
    if (flags & 0x02) return terminals::kLnrPaymentId;
    if (flags & 0x04) return m->GetTermPaymentId(termId, 3);
    if (flags & 0x08) return terminals::kLnrPaymentId;
    if (flags & 0x10) return d->cashCardPaymentID + terminals::kTermPaymentBase;
    if (flags & 0x40) return d->cashCardDscPaymentID + terminals::kTermPaymentBase;
    return terminals::kInvalidPaymentId;
}

// An order without a type counts as one by volume.
bool BySum(const NrOrder& order) { return order.type && order.type->bySum != 0; }

// Sizes the order on the pump: the dose of an order by sum, the sum of an
// order by volume; 0 or the refusal.
std::int32_t SizeOrder(NrOrder& order, const TOrderPump& pump)
{
    std::int32_t dose = order.doseMl;
    double sum = order.sum;
    // The side the customer ordered by is kept and the other is worked out from the pump's price.
    // By sum, 100.00 at 50 gives 2000 ml; by volume, 1111 ml at 45.50 gives 50.5505, rounded to
    // 50.55.
    if (BySum(order)) {
        dose = DoseForSum(order.sum, pump.price);
    } else {
        sum = std::round(dose / 1000.0 * pump.price * 100) / 100;
    }
    // The limits apply to the final dose, so an order by sum is held to them too. A dose equal to
    // a limit passes.
    if (dose < pump.minDoseMl) return kRefusalTooSmall;
    if (pump.maxDoseMl > 0 && dose > pump.maxDoseMl) return kRefusalTooLarge;
    if (std::int32_t r = ExternalOrderForecourt().CheckTankDose(pump.pumpId, dose)) return r;
    // Written only after every check has passed: a refused order keeps its own price, dose and
    // sum.
    order.price = pump.price;
    order.doseMl = dose;
    order.sum = sum;
    return 0;
}

void Refused(std::int32_t termId, std::int32_t code, std::int32_t pumpId)
{
    std::string text = "Заказ не принят: " + terminals::RejectOrderReasonNameRu(code, true);
    // Without a chosen pump there is no state to add. The state text brings its own opening
    // bracket, and the closing one is added here.
    if (pumpId > 0) {
        const std::string state = ExternalOrderForecourt().PumpStateText(pumpId);
        if (!state.empty()) text += state + ")";
    }
    OrderMessage(termId, text, 1);
}

std::int32_t NewOrderId()
{
    // The order id later serves as the debit's TranID, so it is drawn from the manager's
    // transaction numbers. Without a manager StartOrder records no debit, and a plain counter from
    // 1 is enough to tell the orders of this run apart.
    if (TCardReaderManager* m = host::Binding().manager) return m->NewTranId();
    static std::atomic<std::int32_t> next{1};
    return next++;
}

}  // namespace

// The pointer is loaded once, so the one tested is also the one used, even if the registration
// changes in between.
IExternalOrderForecourt& ExternalOrderForecourt()
{
    IExternalOrderForecourt* f = gForecourt.load();
    return f ? *f : NoForecourt();
}

// Null brings the absent forecourt back.
void SetExternalOrderForecourt(IExternalOrderForecourt* forecourt) { gForecourt = forecourt; }

std::int32_t DoseForSum(double sum, double price)
{
    // Keeps the division below from a zero price; the dose of 0 then fails any minimum above zero.
    if (price <= 0) return 0;
    // The small addition makes up for a quotient that binary arithmetic leaves just under a whole
    // millilitre, which floor would otherwise cut by one. 100.00 at 45.55 is 2195.39 ml and gives
    // 2195.
    return static_cast<std::int32_t>(std::floor(sum / price * 1000 + 1e-6));
}

std::string OrderDescription(const NrOrder& order, const char* cardNumber, const std::string& productName)
{
    std::string text = BySum(order) ? "Тип: по сумме" : "Тип: по объему";
    if (order.type && order.type->byOutput) text += " по факту";
    text += "; Карта: " + host::FromDriver(cardNumber);
    // A dose of 0 is still shown and only a negative one is left out, while a sum below 0.0001 is
    // not shown.
    if (order.doseMl >= 0) text += "; " + rtl::Format("Доза: %.2fл", {order.doseMl / 1000.0});
    if (order.sum >= 0.0001) text += "; " + rtl::Format("Сумма: %.2fр", {order.sum});
    text += "; ТРК" + std::to_string(order.fuelingPointId);
    text += "; " + (productName.empty() ? "НП: " + std::to_string(order.productCode) : "НП: " + productName);
    return text;
}

// An id that is already kept is moved to the new pump.
void TExternalOrders::Add(std::int32_t orderId, std::int32_t pumpId)
{
    std::lock_guard lock(lock_);
    pumps_[orderId] = pumpId;
}

// As 0 stands for an order that is not kept, a real pump must never have the id 0.
std::int32_t TExternalOrders::PumpOf(std::int32_t orderId)
{
    std::lock_guard lock(lock_);
    auto it = pumps_.find(orderId);
    return it == pumps_.end() ? 0 : it->second;
}

// Dropping an id that is not kept does nothing.
void TExternalOrders::Drop(std::int32_t orderId)
{
    std::lock_guard lock(lock_);
    pumps_.erase(orderId);
}

std::size_t TExternalOrders::Count()
{
    std::lock_guard lock(lock_);
    return pumps_.size();
}

TExternalOrders& ExternalOrders()
{
    static TExternalOrders orders;
    return orders;
}

namespace host {

int32_t OpenOrder(int32_t termId, NrOrder* order, const NrOrderCard* card, int32_t* refusal, int32_t* orderId)
{
    // Answered before entering FencedInMain. The pointers have not been checked yet at this point,
    // hence the test of refusal.
    if (CardHostClosing()) {
        if (refusal) *refusal = kRefusalClosing;
        return NR_CT_REJECTED;
    }
    return FencedInMain("OpenOrder", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!order || !refusal || !orderId) return -34;
        IExternalOrderForecourt& fc = ExternalOrderForecourt();
        OrderMessage(termId,
                     "Поступил заказ " + OrderDescription(*order, card ? card->cardNumber : nullptr,
                                                          fc.ProductName(order->productCode)),
                     2);
        TOrderPump pump;
        // Each check below runs only while code is 0, and the reservation comes last, so a refused
        // order has no reservation to give back. A missing card has payment flags 0 and is refused
        // for want of a payment type.
        std::int32_t code = fc.ChoosePump(termId, order->fuelingPointId, order->productCode,
                                          DriverTakesCardPanel(termId), pump);
        if (code == 0 && PaymentTypeOfCard(termId, card ? card->paymentFlags : 0) == terminals::kInvalidPaymentId)
            code = kRefusalNoPaymentType;
        // Sizing works on a copy; the caller's order is overwritten only when the order is
        // accepted.
        NrOrder sized = *order;
        if (code == 0) code = SizeOrder(sized, pump);
        if (code == 0 && !fc.ReservePump(termId, pump.pumpId)) code = kRefusalNotReserved;
        if (code != 0) {
            Refused(termId, code, pump.pumpId);
            *refusal = code;
            return NR_CT_REJECTED;
        }
        const std::int32_t id = NewOrderId();
        // Filed before the id is handed out, because StartOrder refuses an id whose pump it cannot
        // find.
        ExternalOrders().Add(id, pump.pumpId);
        *order = sized;
        *refusal = 0;
        *orderId = id;
        return 0;
    });
}

int32_t StartOrder(int32_t termId, int32_t orderId, NrOrder* order, const NrOrderCard* card,
                   const NrCardTranParams* params, int32_t* refusal)
{
    if (CardHostClosing()) {
        if (refusal) *refusal = kRefusalClosing;
        return NR_CT_REJECTED;
    }
    return FencedInMain("StartOrder", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!order || !refusal) return -34;
        IExternalOrderForecourt& fc = ExternalOrderForecourt();
        OrderMessage(termId, "Заказ оплачен, запуск ТРК", 2);
        const bool byMoney = BySum(*order);
        // 0 when the order was never opened or has been dropped; the start is then refused below,
        // after the debit has been recorded.
        const std::int32_t pumpId = ExternalOrders().PumpOf(orderId);
        TOrderPump pump;
        // The choice is made again because the forecourt may have changed since the order was
        // opened. A refusal here waits in code until the debit has been recorded.
        std::int32_t code = fc.ChoosePump(termId, order->fuelingPointId, order->productCode,
                                          DriverTakesCardPanel(termId), pump);
        TCardReaderManager* m = Binding().manager;
        // The debit is registered first: whatever happens to the start, the
        // card's money can be given back.
        if (m) {
            auto debit = std::make_unique<TDebitAndRefundData>();
            debit->TermID = termId;
            debit->TranID = orderId;
            debit->FuelingPointID = order->fuelingPointId;
            debit->ProductCode = order->productCode;
            // The flag tells a purse charged by quantity from one charged by money; the refund
            // services read it back to fill paidByMoney.
            debit->Flags = byMoney ? 0 : kPurseByQuantity;
            debit->Quantity = order->doseMl;
            debit->Sum = rtl::Currency::FromDouble(order->sum);
            debit->RequestedValue = debit->Sum;
            // The litre's price: a refund of the undelivered part is valued
            // at it, so without it the card would be owed nothing.
            double price = order->price;
            // The chosen pump's price comes first, then the order's own. If neither is known it is
            // worked out: 100.00 for 2000 ml gives 50 a litre.
            if (code == 0 && pump.price > 0)
                price = pump.price;
            else if (price <= 0 && order->doseMl > 0)
                price = order->sum / (order->doseMl / 1000.0);
            // For these debits GrantedValue holds the price of a litre, not a sum; QueryCardRefund
            // and RefundPerformed read it as such.
            debit->GrantedValue = rtl::Currency::FromDouble(price);
            NrCardTranResult data{};
            data.header.size = sizeof data;
            // A local copy gives the record a buffer that can be written to; it has to live until
            // SetCardData has run.
            std::string number = card && card->cardNumber ? card->cardNumber : "";
            data.cardNumber = number.data();
            if (params && params->receiptData && params->receiptDataLength > 0) {
                data.data = const_cast<void*>(params->receiptData);
                data.dataLength = params->receiptDataLength;
            }
            debit->SetCardData(data);
            std::string error;
            if (!m->Debits().Record(std::move(debit), error))
                OrderMessage(termId, "Дебет заказа не сохранен: " + error, 1);
        }
        // The order must start on the very pump it was filed with. If it holds pump 3 and the
        // choice now falls on 4, it is refused and not moved.
        if (code == 0 && (pumpId == 0 || pump.pumpId != pumpId)) code = kRefusalStartFailed;
        if (code == 0 && fc.HeldElsewhere(pumpId)) {
            code = kRefusalHeld;
            OrderMessage(termId, "Сбой запуска заказа: ТРК заблокирована другим рабочим местом или внешним терминалом",
                         1);
        }
        // If an earlier check has failed, the copy is never sized and keeps the caller's dose,
        // which is then the quantity refunded below.
        NrOrder sized = *order;
        // Sized afresh at the current price: after a price change an order by sum gets another
        // dose, and an order by volume another sum.
        if (code == 0) code = SizeOrder(sized, pump);
        const std::int32_t paymentType = PaymentTypeOfCard(termId, card ? card->paymentFlags : 0);
        if (code == 0 && paymentType == terminals::kInvalidPaymentId) code = kRefusalNoPaymentType;
        if (code == 0) {
            TOrderStart start;
            start.orderId = orderId;
            start.doseMl = sized.doseMl;
            start.sum = sized.sum;
            start.byMoney = byMoney;
            start.paymentType = paymentType;
            start.receiptMode = DriverTakesCardPanel(termId) ? 0 : (order->type && order->type->byOutput ? 2 : 1);
            start.cardNumber = FromDriver(card ? card->cardNumber : nullptr);
            // The two card values are read only from structures of level 3 and level 4 upwards, as
            // a lower level does not announce them.
            if (card && card->header.level > 2) start.cardValue1 = card->value1;
            if (card && card->header.level > 3) start.cardValue2 = card->value2;
            try {
                // The terminal's reservation is given up just before the start. If StartPump then
                // throws, the refusal branch releases the pump once more, so ReleasePump has to
                // accept a pump that is already released.
                fc.ReleasePump(termId, pumpId);
                fc.StartPump(termId, pumpId, start);
            } catch (const std::exception& e) {
                code = kRefusalStartFailed;
                OrderMessage(termId, std::string("Сбой запуска заказа: ") + e.what(), 1);
            }
        }
        // The common end of every refusal after the debit: the reservation goes back, the order is
        // forgotten, and the whole dose is set for refund because nothing was delivered. On
        // success the entry stays, so that StopOrder and GetOrderState can find the pump.
        if (code != 0) {
            if (pumpId) fc.ReleasePump(termId, pumpId);
            ExternalOrders().Drop(orderId);
            if (m) m->SetDebitRefundQty(orderId, sized.doseMl);
            Refused(termId, code, pumpId);
            *refusal = code;
            return NR_CT_REJECTED;
        }
        *order = sized;
        *refusal = 0;
        return 0;
    });
}

int32_t OrderCancelled(int32_t termId, int32_t orderId)
{
    return FencedInMain("OrderCancelled", NR_CT_REJECTED, NR_CT_REJECTED, [&] {
        OrderMessage(termId, rtl::Format("Заказ отменен клиентом (tid: %d)", {orderId}), 2);
        // An id that is not kept releases nothing and still answers 0, so cancelling twice does no
        // more than log twice. The debits are not touched here.
        if (const std::int32_t pumpId = ExternalOrders().PumpOf(orderId)) {
            ExternalOrders().Drop(orderId);
            ExternalOrderForecourt().ReleasePump(termId, pumpId);
        }
        return 0;
    });
}

int32_t StopOrder(int32_t termId, int32_t orderId)
{
    return FencedInMain("StopOrder", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        IExternalOrderForecourt& fc = ExternalOrderForecourt();
        OrderMessage(termId, "Отпуск остановлен клиентом", 2);
        const std::int32_t pumpId = ExternalOrders().PumpOf(orderId);
        // StopPump is given a pump and not an order, so this check keeps a late request from
        // stopping the fuelling of the next customer on the same pump.
        if (pumpId == 0 || !fc.PumpRunsOrder(pumpId, orderId)) {
            OrderMessage(termId, rtl::Format("Остановка отпуска отклонена: ТРК не выполняет заказ (tid: %d)", {orderId}),
                         1);
            return NR_CT_REJECTED;
        }
        // Once dropped, the id has no pump, and a repeated stop is refused above.
        ExternalOrders().Drop(orderId);
        fc.StopPump(termId, pumpId);
        OrderMessage(termId, "Остановка отпуска завершена успешно", 2);
        return 0;
    });
}

int32_t GetOrderState(int32_t, int32_t orderId, NrOrderState* state)
{
    return FencedInMain("GetOrderState", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!state) return -34;
        const std::int32_t pumpId = ExternalOrders().PumpOf(orderId);
        // For an order already dropped the pump id is 0, and the forecourt is asked all the same;
        // it has the order id to go by.
        if (!ExternalOrderForecourt().OrderState(pumpId, orderId, *state)) return -32;
        // Stamped with the host's clock, after the forecourt has filled in the rest.
        state->answerTime = rtl::Now().Value();
        return 0;
    });
}

// The answer is 0 when the card has a refund waiting, as every driver's
// client reads it, and a refusal otherwise; a host that is closing or
// failed has none to give. A level-2 query gets the refund itself.
int32_t QueryCardRefund(int32_t termId, const NrCardRefundQuery* query, const NrCardTranResult* card, int32_t,
                        int32_t, int32_t, int32_t)
{
    return FencedInMain("QueryCardRefund", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        TCardReaderManager* m = Binding().manager;
        if (!m) return NR_CT_REJECTED;
        // The query's own card number, kind and refund are read only from this level up; below it
        // the number comes from the card record.
        const bool named = query && query->header.level >= NR_REFUND_QUERY_LEVEL;
        const char* number = named ? query->cardNumber : card ? card->cardNumber : nullptr;
        if (!number || !*number) return NR_CT_REJECTED;
        // A named query asks about one kind (1 fuel, 2 loyalty).
        const std::int32_t kinds = named && (query->flag == 1 || query->flag == 2) ? query->flag : 3;
        // Held to the end of the call: debit and its data block are used in place until they have
        // been copied out.
        auto lock = m->Debits().Lock();
        std::int32_t reg = -1;
        if (!m->HasRefundForCard(termId, kinds, reg, FromDriver(number)) || reg < 0) return NR_CT_REJECTED;
        // A caller that gave no room for the refund only wants to know whether there is one.
        if (!named || !query->refund) return 0;
        const TDebitAndRefundData* debit = m->Debits().Find(reg);
        if (!debit) return NR_CT_REJECTED;
        NrPendingCardRefund& out = *query->refund;
        const std::string& data = debit->DataBlock();
        const auto needed = static_cast<std::int32_t>(data.size());
        // The caller is told the size and asks again: a block of 300 bytes against a capacity of
        // 100 answers -36 with dataCapacity set to 300. An empty block needs no buffer.
        if (needed > 0 && (!out.data || out.dataCapacity < needed)) {
            out.dataCapacity = needed;
            return -36;
        }
        out.orderId = debit->TranID;
        // Drawn after the size check, so a call that only learns the size uses up no number. Each
        // full answer gets a new refund id.
        out.refundId = m->NewTranId();
        out.productCode = debit->ProductCode;
        out.paidByMoney = (debit->Flags & kPurseByQuantity) ? 0 : 1;
        out.price = debit->GrantedValue.ToDouble();
        // RefundState is taken as the volume to refund in millilitres, and the sum below is priced
        // from the same figure.
        out.volumeMl = debit->RefundState;
        out.sum = data::mlDozeCost(debit->RefundState, 0, 0, debit->GrantedValue).ToDouble();
        if (needed > 0) std::memcpy(out.data, data.data(), data.size());
        out.dataCapacity = needed;
        return 0;
    });
}

// The terminal refunded an order's debit to its card: a receipt text the
// terminal gives is printed as the refund's slip (a card operation of kind
// 20 over the debit, the refund's volume and price), then the debit is
// closed.
int32_t RefundPerformed(int32_t termId, const NrRefundRecord* refund, const NrRefundResult* result, int32_t, int32_t)
{
    return FencedInMain("RefundPerformed", NR_CT_REJECTED, 0, [&] {
        TCardReaderManager* m = Binding().manager;
        if (!m || !refund) return 0;
        const std::int32_t orderId = refund->value1;
        // Filled in under the lock but printed after it, so the debits are not locked while the
        // printer works.
        std::shared_ptr<TCardOperation> slip;
        {
            auto lock = m->Debits().Lock();
            const TDebitAndRefundData* debit = m->Debits().Find(orderId);
            // A debit that is not found, for example after a repeated report, answers 0 and prints
            // nothing.
            if (!debit) return 0;
            if (result && result->checkLines && *result->checkLines) {
                slip = m->NewCardOperation(termId, terminals::kTranRefundFuel);
                terminals::TOpData& p = slip->Params();
                p.TermID = termId;
                p.TranID = orderId;
                p.FuelingPointID = debit->FuelingPointID;
                p.ProductCode = debit->ProductCode;
                p.ByQuantity = (debit->Flags & kPurseByQuantity) != 0;
                // Volume, price and sum are what the terminal reports as refunded; only BasePrice
                // comes from the price stored with the debit.
                p.Quantity = result->value2;
                p.Price = result->price;
                p.BasePrice = debit->GrantedValue.ToDouble();
                p.Sum = data::mlDozeCost(result->value2, 0, 0, rtl::Currency::FromDouble(result->price)).ToDouble();
                // The terminal's card number is preferred. The debit keeps its own in code page
                // 1251, so that one is converted.
                p.CardNumber = refund->text1 && *refund->text1 ? FromDriver(refund->text1)
                                                                : rtl::codec::ToUtf8(debit->CardNumber1251());
                p.CheckLines = FromDriver(result->checkLines);
            }
        }
        OrderMessage(termId, rtl::Format("Возврат по заказу выполнен (tid: %d)", {orderId}), 2);
        // Printed before the debit is removed, so an exception from printing would leave the debit
        // in place.
        if (slip) m->PrintCardReaderSummary(*slip, true);
        m->RemoveDebit(orderId);
        return 0;
    });
}

int32_t FindCardTranParams(int32_t tranId, NrDebitCardParams* card, NrDebitTranParams* params)
{
    return FencedInMain("FindCardTranParams", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        TCardReaderManager* m = Binding().manager;
        if (!m) return -32;
        auto lock = m->Debits().Lock();
        TDebitAndRefundData* debit = m->Debits().FindAny(tranId);
        if (!debit) return -32;
        if (card) {
            card->productCode = 0;
            card->flags = 0;
            const std::string& number = debit->CardNumber1251();
            // One more for the closing zero: a number of 16 characters needs 17. If the buffer is
            // too small the call ends here and params is not filled.
            const auto needed = static_cast<std::int32_t>(number.size() + 1);
            if (!card->cardNumber || card->cardNumberCapacity < needed) {
                card->cardNumberCapacity = needed;
                return -35;
            }
            std::memcpy(card->cardNumber, number.c_str(), number.size() + 1);
        }
        if (params) {
            params->productCode = debit->ProductCode;
            params->paidByMoney = (debit->Flags & kPurseByQuantity) ? 0 : 1;
            // The price is worked out from the debit's sum and volume: 100.00 for 2000 ml gives
            // 50. A debit without a volume gets 0, which avoids a division by zero.
            params->price = debit->Quantity > 0 ? debit->Sum.ToDouble() / (debit->Quantity / 1000.0) : 0;
            params->doseMl = debit->Quantity;
            params->sum = debit->Sum.ToDouble();
            params->reserved = 0;
            // Without a buffer the receipt data is passed over and is no error.
            if (params->receiptData) {
                const std::string& data = debit->DataBlock();
                const auto needed = static_cast<std::int32_t>(data.size());
                // The fields above are already filled when -36 is answered; on success
                // receiptCapacity becomes the length copied.
                if (params->receiptCapacity < needed) {
                    params->receiptCapacity = needed;
                    return -36;
                }
                std::memcpy(params->receiptData, data.data(), data.size());
                params->receiptCapacity = needed;
            }
            // paymentType is written only from level 2 up, as a level-1 caller has not announced
            // the field. Payment 3 stands for a purse in money, 1 for one by quantity.
            if (params->header.level > 1) {
                terminals::TCardReaderDriverManager* drivers = terminals::CardDriverManager();
                params->paymentType = drivers ? drivers->GetTermPaymentId(debit->TermID, params->paidByMoney ? 3 : 1)
                                              : terminals::kInvalidPaymentId;
            }
        }
        return 0;
    });
}

int32_t GetFuelingPointInfo(NrCardInterface*, NrFuelingPointInfo* info)
{
    return FencedInMain("GetFuelingPointInfo", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!info) return -34;
        // Looks up by the id the caller put into info. An unknown point still answers 0 here, so
        // the caller has to look at value2.
        ExternalOrderForecourt().DescribeFuelingPoint(false, *info);
        // Holds the count to the interface's limit, so that a reader looping over the nozzles
        // stops there.
        if (info->nozzleCount > NR_FP_NOZZLES) info->nozzleCount = NR_FP_NOZZLES;
        return 0;
    });
}

int32_t GetFuelingPointInfoByNumber(int32_t number, NrFuelingPointInfo* info)
{
    return FencedInMain("GetFuelingPointInfoByNumber", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!info) return -34;
        // The number goes in through the field that carries the id on return; the forecourt
        // replaces it.
        info->fuelingPoint = number;
        ExternalOrderForecourt().DescribeFuelingPoint(true, *info);
        // value2 left at 0 means that no such point was found, which is also what the absent
        // forecourt answers.
        if (info->value2 == 0) return NR_CT_REJECTED;
        if (info->nozzleCount > NR_FP_NOZZLES) info->nozzleCount = NR_FP_NOZZLES;
        return 0;
    });
}

}  // namespace host

}  // namespace station
