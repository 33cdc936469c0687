// The maker's own card terminal: a card reader at the cash desk that reads
// and writes the maker's client cards (purses of fuel, money and goods,
// limits, bonus points, delayed top-ups). TNrTerm carries out the host's
// requests on the card and reports them through the callback client; how
// the card is reached is left to CreateCardInterface (mifare_term.h).
//
// What a reader must know before changing this:
//   1. Every operation that changes a card runs inside one deferred update
//      (BeginCardUpdate .. CommitCardUpdate / RollbackCardUpdate): UpdateCard
//      only counts while it is open, the card is written once at the commit,
//      and the host's journal records are held in the callback client's
//      store mode until that write has succeeded. A failure anywhere drops
//      them, so the host never hears of what the card does not hold.
//   2. A card object lives for one request; every operation loads it and
//      frees it, also when it fails. Loading runs the load hook
//      (PostLoadClientCard), which has a deferred update of its own.
//   3. Requests arrive one at a time on the terminal's worker thread; the
//      terminal holds no locks. Waits read the terminal's clock (Clock,
//      Sleep), which tests replace.
//   4. Money is in currency units as doubles at the request and the card,
//      quantities in millilitres at the request and litres at the card.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/terminals/base/nr_term_callback_client.h"
#include "devices/terminals/base/term.h"
#include "devices/terminals/base/term_options.h"
#include "devices/terminals/maker/nr_refund_data.h"
#include "devices/terminals/maker/nr_term_host_port.h"
#include "devices/terminals/shared/card_interface.h"
#include "devices/terminals/shared/client_card.h"
#include "devices/serial/param_string.h"

namespace terminals {

class TMifareInterface;
class TNrTerm;

// The last discount and bonus decision of a money pre-debit, which the
// debit that follows it takes instead of calculating again.
class TCalculateDiscountResult {
public:
    void Init(const std::string& cardNo, std::uint8_t discountType, std::int32_t resultCode,
              std::int32_t lastTranNumber, std::int32_t totalBonuses, std::int32_t points,
              std::int32_t discountSchemaId, std::int32_t bonusSchemaId, double discountValue, double amount);
    bool Matches(const std::string& cardNo, std::int32_t lastTranNumber, std::int32_t totalBonuses,
                 double amount) const;
    // Hands the values out once: the stored answer becomes -8 (taken).
    void Take(std::uint8_t& discountType, double& discountValue, std::int32_t& resultCode, std::int32_t& points,
              std::int32_t& discountSchemaId, std::int32_t& bonusSchemaId);

private:
    std::string cardNo_;
    double amount_ = 0;
    std::uint8_t discountType_ = 1;
    double discountValue_ = 0;
    std::int32_t discountSchemaId_ = -1, bonusSchemaId_ = -1, points_ = 0;
    std::int32_t totalBonuses_ = 0, lastTranNumber_ = 0;
    std::int32_t resultCode_ = -8;
};

// How the card interface prompts and waits through the host's messages.
class TnrTermUserFeedbackHandler : public TUserFeedbackHandler {
public:
    explicit TnrTermUserFeedbackHandler(TNrTerm& term) : term_(term) {}
    bool ContinueWaiting() override;
    bool WaitForCondition(std::string_view prompt, bool cancellable, std::int32_t timeoutMs, std::int32_t pollMs,
                          const std::function<bool()>& condition) override;
    void RunWithPrompt(std::string_view prompt, const std::function<void()>& procedure) override;

private:
    TNrTerm& term_;
    bool cancellable_ = false;
};

// Bits of the check-line options (term_options.h).
enum TNrCheckLineBit : int {
    clVolume = 0, clVolumeDiscount, clVolumeTotal, clSum, clMoneyDiscount, clMoneyTotal, clCashIn, clCredited,
    clCreditTotal, clCardDailyLimit, clCardDailyRest, clBonusAwarded, clBonusPaid, clPrevMonthBonuses,
    clCurMonthBonuses, clBonusRest, clPurseType, clPurseGoods, clPurseDailyLimit, clPurseDailyExcess,
    clPurseDailyRest, clPurseMonthlyLimit, clPurseMonthlyExcess, clPurseMonthlyRest, clPurseRest, clHostBonusHeader,
};

// What the check lines of an operation are built from.
struct TCheckLinesInput {
    const TClientCard* Card = nullptr;
    std::int32_t BonusPaid = 0;
    bool CreditedByHost = false;
    std::int32_t BonusAwarded = 0;
    std::int32_t BonusCreditedByHost = 0;
    std::int32_t BonusChange = 0;
    double AmountDue = 0;
    double QuantitySold = 0;  // litres
    double RequestedAmount = 0;
    std::int32_t ProductCode = 0;
    const TCardPurse* Purse = nullptr;
};

// The product line of a check: "Товар:  " for wares, "НП:     " for a
// product, "Валюта: " for code 0, then the host's name, else "№" and the
// code, or the currency for code 0. Without a client only the fallbacks.
std::string FuelOrWareCheckLine(TRudTermCallbackClient* client, const std::string& cardNo, bool isWare,
                                std::int32_t code);

class TNrTerm : public TTerm {
public:
    static constexpr std::int32_t kWriteAttempts = 4;
    static constexpr std::int32_t kSameCardWaitMs = 30000;
    static constexpr std::int32_t kSameCardPollMs = 250;

    TNrTerm(NrCardInterface* pci, std::int32_t termId);
    ~TNrTerm() override;

    void SetParams(const std::string& text) { Params.Text = text; }
    virtual void ApplyParams();

    bool SupportsOperation(TTermOperation op) const override;
    bool SupportsCashCardTransaction(std::int32_t, std::int32_t) const override { return false; }

    // "%.4d-%.6d" of issuer and number.
    static std::string CardNoStr(std::int64_t issuer, std::int64_t number);
    std::string CardNoStr(const TClientCard& card) const;
    static std::int32_t CardErrorToTermResult(std::int32_t cardError);
    static bool IsCardOperation(TTermOperation op);

    std::unique_ptr<TClientCard> LoadClientCard(bool requirePin, bool closeSession, bool ignoreExpiry);
    std::uint32_t InputPin(const std::string& prompt, int digits);
    void UpdateCard(TClientCard& card);
    void BeginCardUpdate();
    void CommitCardUpdate(TClientCard* card);
    void RollbackCardUpdate();
    // Runs the work inside a deferred update of the card.
    void WithCardUpdate(TClientCard* card, const std::function<void()>& work);
    [[noreturn]] void SignalCardRefusal(const TClientCard& card, std::uint8_t refusal);
    void Beep();
    void ErrBeep();

    TRudNrTermCallbackClient& Client() const;
    TNrCardInterface* CardInterface() const { return CardInterface_.get(); }
    TMifareInterface* MifareInterface() const;
    bool Flag(const char* key) const { return Params.HasParam(key); }
    bool CheckLineFlag(int bit) const { return CheckLineFlags[static_cast<std::size_t>(bit)]; }

    // The check lines of a card operation (never raises).
    std::string CardOperationCheckLines(const TCheckLinesInput& in) const;
    std::string FuelOrWareCheckLine(const std::string& cardNo, bool isWare, std::int32_t code) const;
    std::string ProductText(const std::string& cardNo, bool isWare, std::int32_t code) const;
    std::string PurseGoodsText(const TCardPurse& purse) const;
    std::string RefundWithoutCardCheckLines(std::int32_t issuer, std::int32_t displayNumber, double amount,
                                            double quantity, std::int32_t contentCode,
                                            std::int32_t productCode) const;

    // The card's id number as the journal and the refund data keep it.
    static std::int32_t CardIdNumber(const TClientCard& card);

    // The terminal's clock: monotonic milliseconds and a sleep.
    std::function<std::int64_t()> Clock;
    std::function<void(std::int32_t)> Sleep;

    serial::TParametersString Params;
    TTermOptions CheckLineFlags{};
    // Printouts the load hook made, printed after its card write.
    std::vector<std::string> TopUpPrintouts, BonusPrintouts;
    TCalculateDiscountResult DiscountCache;
    std::vector<std::uint8_t> RefundDataStream;
    std::int32_t DeferredWrites = 0;
    bool Deferred = false;
    struct TProductPrice {
        std::int32_t Code = 0;
        double Price = 0;
    };
    std::vector<TProductPrice> ProductPrices;
    const TProductPrice* FindProductPrice(std::int32_t code) const;

protected:
    virtual std::unique_ptr<TNrCardInterface> CreateCardInterface() = 0;
    std::unique_ptr<TRudTermCallbackClient> CreateRudTermCallbackClient(NrCardInterface* pci) override;
    void BeforeRequest() override;
    void AfterRequest() override;
    void RequestProcessed() override;
    bool DoPerformRequest() override;
    void DoHandleException(const std::exception& e) override;

    virtual void DoStart() {}
    virtual void DoOpenShift() {}
    virtual void DoCloseShift() {}
    void DoSetProductPrices();
    void DoQueryTermInfo();
    void DoQueryCardInfo();
    void DoQueryCardInfoCheckLines();
    void DoQueryCardNumber();
    void DoQueryMaxDebit();
    void DoQueryMaxDebitFuelLnr();
    // The client information form; false when the operator declines.
    bool ShowClientInfo(const TClientCard& card);
    void DebitFuel(bool byMoney, bool loyalty, bool bonusSale, bool preDebit);
    void DebitMoney(bool loyalty, bool bonusSale, bool preDebit);
    void RefundFuel(bool loyalty, bool bonusRefund, bool withoutCard);
    void RefundFuelWithoutCard();
    void RefundMoney(bool loyalty, bool bonusRefund);
    void RefundMoneyWithoutCard();
    void DoCredit();
    void DoCreditFuelCard(bool byMoney);

    // The card load hook: prices, recharges, overrides, delayed top-ups and
    // bonus additions, written once before the operation sees the card.
    void PostLoadClientCard(TClientCard& card);
    void PerformFuelRefund(TClientCard* card, bool bonusRefund, bool loyalty);
    void PerformPendingRefund(TClientCard& card);
    void PerformPendingLoyaltyRefund(TClientCard& card);

    std::unique_ptr<TNrCardInterface> CardInterface_;
    std::string RefundCardNo_;

private:
    void WaitSameCard(TClientCard& card);
    // Writes the card's loaded records back after a write that failed for good.
    void RestoreCard(TClientCard& card, const std::exception& cause);
    void AdmissionChecks(const TClientCard& card, std::int32_t statusKind, std::int32_t role, bool purseDebit);
    std::int32_t MakeCardTranParams(const TClientCard& card, TCardSaleKind kind, bool byMoney, bool bonusDiscounts,
                                    std::int32_t goodsCode, double price, double amount, double quantity,
                                    std::int32_t product, TCardTranParamsAnswer& answer) const;
    void LogCardRefusal(const std::string& text) const;
    // The host's bonus award for the kept part of a refund, put on the card.
    struct TKeptAward {
        std::int32_t Code = -1;
        std::int32_t Points = 0;
        std::int32_t SchemaId = -1;
    };
    TKeptAward AwardKeptPart(TClientCard& card, std::int32_t product, double litres, double price, double amount,
                             bool changeWithoutPoints);
    // A completed debit's refund data into the result; the check lines
    // stored when given.
    void CompleteSale(std::int32_t bonusSchemaId, const TCheckLinesInput* lines);
    // The figures of a sale's result every debit sets alike.
    void SetSaleResult(const TClientCard& card, const std::string& cardNo, double amountDue, std::int32_t bonusPaid,
                       std::int32_t awarded, bool creditedNow);
};

}  // namespace terminals
