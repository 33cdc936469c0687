// A terminal driver's view of the host services behind the terminal record
// (platform/abi/host_callbacks_abi.h). Each method tests the table's level
// and its slot before calling; a service the host lacks becomes a fixed
// answer, so a driver runs against older hosts. Host codes pass through as
// they come; the client itself raises only "invalid timeout" for a message
// style and the missing-context text.
//
// Texts are UTF-8 here and 1251 at the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/terminals/shared/payment.h"
#include "platform/abi/host_callbacks_abi.h"

namespace terminals {

// A product of GetProductInfo: the caller sets Code; the host fills the rest.
struct TTermProductInfo {
    std::int32_t Code = 0;
    std::string Name;
    double Price = 0;
};

// The style word of a user-feedback message: kind 0 normal, 1 yellow,
// 2 red with a Cancel button; flags bit 0 adds Cancel; timeout in seconds
// (negative counts as 0, above 255 raises "invalid timeout").
std::int32_t MakeMessageStyle(std::int32_t kind, std::int32_t timeoutSeconds, std::int32_t flags);

// What a card is owed of a debit, as the host's refund query names it.
struct TPendingCardRefund {
    std::int32_t OrderId = 0;   // the debit's order
    std::int32_t RefundId = 0;  // the refund's own transaction
    std::int32_t Product = 0;
    bool ByMoney = false;
    double Price = 0;  // of one litre
    std::int32_t VolumeMl = 0;
    double Sum = 0;
    std::vector<std::uint8_t> Data;  // the debit's data block
};

class TRudTermCallbackClient {
public:
    explicit TRudTermCallbackClient(NrCardInterface* pci) : Pci(pci) {}
    virtual ~TRudTermCallbackClient() = default;

    // The table's version, -1 without a table.
    std::int32_t Version() const;
    std::int32_t GetTermID() const;
    bool GetRudTermInterface(const NrHostInterface*& intf) const;
    bool GetRudTermCallback(const NrHostCallbacks*& table, std::int32_t minVersion) const;

    virtual std::int32_t QueryCardStatus(std::int32_t kind, const std::string& cardNo);
    virtual std::int32_t GetFuelOrWareName(const std::string& text, bool isWare, std::int32_t code,
                                           std::string& name);
    virtual std::int32_t GetBonusCardCategoryName(std::int32_t category, std::string& name);
    std::int32_t UserFeedback(std::int32_t code, void* data, std::int32_t size);
    // The host writes the refusal code, the order id, the price and the
    // completed dose or sum; -15 without the service.
    virtual std::int32_t OpenOrder(NrOrder* order, const NrOrderCard* card, std::int32_t& refusal,
                                   std::int32_t& orderId);
    virtual std::int32_t StartOrder(std::int32_t orderId, NrOrder* order, const NrOrderCard* card,
                                    const NrCardTranParams* params, std::int32_t& refusal);
    virtual std::int32_t OrderCancelled(std::int32_t a);
    // True when the host answers 0; false without the service.
    virtual bool QueryCardRefund(std::uint8_t flag, std::int32_t value, const NrCardTranResult* refund,
                                 std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d);
    // The same query naming the card (text in UTF-8): true with the refund
    // filled when the host holds one. A table older than 34 cannot name the
    // refund, so it is not asked and the answer is false.
    bool QueryPendingCardRefund(std::uint8_t flag, std::int32_t cardId, const std::string& cardNumber,
                                TPendingCardRefund& refund);
    // Passed through to the host as they come; 0 without the service.
    virtual std::int32_t RefundPerformed(const NrRefundRecord* refund, const NrRefundResult* result, std::int32_t c,
                                         std::int32_t d);
    std::int32_t GetProductList(void*& items, std::int32_t& count);
    std::int32_t GetProductInfo(std::int32_t count, std::vector<TTermProductInfo>& list);
    std::int32_t PrintTermReceipt(const std::string& text);
    std::int32_t PrintTermReceiptWait(const std::string& text);
    bool IsUnattendedMode();
    std::int32_t GetApplicationMode();
    // The running transaction's context object; raises when the host lacks
    // the service.
    void* GetCurrentTransactionContext();
    // The payment list the sale came with (nil when the transaction has no
    // context or no list), and the list the driver leaves with its result
    // (a nil list sets nothing); both raise as GetCurrentTransactionContext.
    IntfPtr<IPaymentList> GetInputPaymentList();
    void SetResultPaymentList(const IntfPtr<IPaymentList>& list);
    // The shop's wares asked by code (each item's header and code set):
    // the host fills what it finds; without the service every item is not
    // found.
    void GetWareInfo(std::vector<NrWareInfo>& items);

    std::int32_t ShowMessage(const std::string& text, std::int32_t kind, std::int32_t timeout, std::int32_t flags);
    std::int32_t ShowOrUpdateMessage(const std::string& text, std::int32_t kind, std::int32_t timeout,
                                     std::int32_t flags);
    std::int32_t HideMessage();
    bool UserCancelled();
    std::int32_t InputLine(const std::string& prompt, std::string& text);
    std::int32_t AskUser(const std::string& caption, const std::string& text, std::int32_t flags,
                         std::int32_t& answer);
    std::int32_t InputText(const std::string& caption, const std::string& prompt, std::uint8_t mode1,
                           std::int32_t maxLen, std::uint8_t mode2, const std::string& initial, std::string& text,
                           NrUfCheckText check, void* checkData);
    std::int32_t InputNumber(const std::string& caption, const std::string& prompt, std::int32_t a, double& value,
                             const std::int32_t (&args)[6]);

    // The product's name, "<Не найден>" when the host does not know it,
    // "<Код N>" when the host cannot tell. Safe from several terminals at once.
    std::string GetProductName(std::int32_t code);

    NrCardInterface* Pci;
    bool MessageShown = false;
};

}  // namespace terminals
