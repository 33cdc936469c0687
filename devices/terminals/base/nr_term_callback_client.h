// The host services of the maker's own card terminal, beside those of every
// terminal: the card journal (debits, credits, recharges), card and client
// status, purse limit overrides, overdraft permission, delayed top-ups,
// bonus calculation and bonus logging, client discounts, fuelling point
// information and bonus-card operations.
//
// Store mode: that terminal writes the card itself, and a journal record
// must not reach the host before the card write has succeeded. While
// StoreOperations is on, every recording call is kept (with copies of its
// arguments, texts and data blocks included) instead of sent and returns 0;
// ApplyStoredOperations sends them in the order they were made once the
// write is committed, ClearStoredOperations drops them when it failed. A
// call to a service the host lacks is neither kept nor sent: the table's
// level and slot are tested before anything is stored.
//
// Only the terminal's worker thread uses a client; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/base/term_callback_client.h"

namespace terminals {

class TClientCard;
class TCardPurse;
class TRudNrTermCallbackClient;

class TStoredOperation {
public:
    virtual ~TStoredOperation() = default;
    // Repeats the recorded call on the client (store mode off).
    virtual std::int32_t Execute(TRudNrTermCallbackClient& client) = 0;
};

// The fuelling point as the host describes it (UTF-8 names).
struct TFuelingPointInfo {
    std::int32_t FuelingPoint = 0;
    std::int32_t Value2 = 0;
    std::uint8_t NozzleCount = 0;
    struct TNozzle {
        std::uint8_t ProductCode = 0;
        std::string ProductName;
        double Price = 0;
        double MinVolume = 0;
        double Value3 = 0;
    };
    TNozzle Nozzles[NR_FP_NOZZLES];
};
void ClearFuelingPointInfo(TFuelingPointInfo& info);

// "%.4d-%.6d": how older hosts name a card.
std::string LegacyCardText(std::int32_t issuerCode, std::int32_t number);
// The identification of a card as the host's journal takes it.
NrCardIdent MakeCardIdent(const TClientCard& card);

class TRudNrTermCallbackClient : public TRudTermCallbackClient {
public:
    using TRudTermCallbackClient::TRudTermCallbackClient;

    std::int32_t RefundPerformed(const NrRefundRecord* refund, const NrRefundResult* result, std::int32_t c,
                                 std::int32_t d) override;
    virtual std::int32_t RecordNrCardRecharge(const std::string& cardText, std::int32_t tranId, std::int32_t product,
                                              std::int32_t quantity, double price, double amount);
    virtual std::int32_t RecordNrCardDebit(const std::string& cardText, std::int32_t tranId, std::int32_t product,
                                           std::int32_t quantity, double price, double amount);
    virtual std::int32_t RecordNrCardCredit(const std::string& cardText, std::int32_t tranId, std::int32_t product,
                                            std::int32_t quantity, double price, double amount);
    virtual std::int32_t QueryNrCardStatus(const NrCardIdent& card, std::int32_t kind);
    virtual std::int32_t GetNrCardPurseOverrides(const NrCardIdent& card, std::vector<NrPurseOverrides>& overrides);
    virtual std::int32_t RecordNrCardDebit2(const NrCardIdent& card, const NrCardOperation& op);
    virtual std::int32_t RecordNrCardCredit2(const NrCardIdent& card, const NrCardOperation& op);
    virtual std::int32_t QueryOverdraftPossibility(const NrOverdraftQuery& query);
    virtual std::int32_t QueryDelayedCardAdditions(const NrCardIdent& card, std::int32_t lastAppliedId,
                                                   std::vector<NrDelayedAddition>& items);
    virtual std::int32_t RecordNrCardRecharge2(const NrCardIdent& card, const NrCardOperation& op);
    virtual std::int32_t QueryDelayedCardAdditions2(const NrCardIdent& card, std::int32_t lastAppliedId,
                                                    std::vector<NrDelayedAddition>& items);
    // -1 without either form of the service; text is empty before level 16.
    virtual std::int32_t CalculateBonuses(NrBonusCalculation& request, std::string& text);
    // The discount and the bonus points paid of a fuel sale through a pump
    // terminal; not supported before table level 6.
    virtual std::int32_t CalculateFuelDiscountForVimo(NrFuelDiscountRequest& request);
    virtual std::int32_t LogVestedDiscount(const NrBonusEvent& event);
    virtual std::int32_t LogCardBonusCharge(const NrBonusEvent& event);
    virtual std::int32_t QueryDelayedBonusAdditions(const NrCardIdent& card, std::int32_t lastAppliedId,
                                                    std::vector<NrDelayedAddition>& items);
    virtual std::int32_t LogAndDelDelayedBonusAdd(std::int32_t id, std::int32_t points, std::int32_t accountNumber);
    virtual std::int32_t GetClientInfo(std::int32_t clientCode, std::int32_t accountNumber, std::string& clientName,
                                       std::string& accountName);
    virtual std::int32_t GetClientDiscount(const NrCardIdent& card, std::int32_t& discountType, double& discountValue);
    virtual std::int32_t GetFuelingPointInfo(std::int32_t fuelingPoint, TFuelingPointInfo& info);
    virtual std::int32_t RecordNrBonusCardOperation(const NrBonusCardOperation& op);

    std::int32_t CheckClientForProduct(std::int32_t clientCode, std::int32_t data, std::int32_t a, std::int32_t b,
                                       std::int32_t c);
    // 2147483647 with flag 0 when the host cannot tell.
    double GetClientBalance(std::int32_t a, std::int32_t b, std::int32_t& flag);

    // Card-level forms: the card's identification read from the card.
    std::int32_t QueryNrCardStatus(const TClientCard& card, std::int32_t kind);
    std::int32_t RecordNrCardDebit2(const TClientCard& card, NrCardOperation op);
    std::int32_t RecordNrCardCredit2(const TClientCard& card, const TCardPurse& purse, NrCardOperation op);
    // The purse's negative limit remainders become the overdraft amounts.
    std::int32_t QueryOverdraftPossibility(const TClientCard& card, const TCardPurse& purse, double amount,
                                           std::int32_t tranId);
    std::int32_t QueryDelayedCardAdditions2(const TClientCard& card, std::vector<NrDelayedAddition>& items);

    void ApplyStoredOperations();
    void ClearStoredOperations() { StoredOperations.clear(); }

    bool StoreOperations = false;
    std::vector<std::unique_ptr<TStoredOperation>> StoredOperations;

private:
    const NrHostCallbacks* Table(std::int32_t minLevel) const;
};

}  // namespace terminals
