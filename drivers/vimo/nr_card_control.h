// Client card control: the business layer between a client card read
// through the Vimo terminal and the host program. It puts the host's prices
// and purse overrides on a freshly read card, writes the host's delayed
// top-ups and bonus additions onto it, debits fuel with the host's discount
// and bonus services, refunds fuel (with the card or to the account), tells
// the host of every card change and builds the check lines the host prints.
// The purse arithmetic is the card model's; the host services are calls of
// the host callback client, each taken only from the host table version
// that has it.
//
// What a reader must know before changing this:
//  1. Refund data are the one stored format of the maker's cards
//     (TNrRefundData: version 12 written, every version read), because a
//     refund owed at the pump may be paid at the cash desk and the reverse.
//     The terminal's own older layout is never written: its version 4 would
//     be read as the maker's version 4, which holds other fields.
//  2. A refund after a debit that bonus points helped pay gives back no
//     more, money and points together, than the refunded fuel is worth: the
//     points first, as many as the refunded value covers (all of them at
//     most), and the purse only what the value leaves over. Points are worth
//     what they took off the debit.
//  3. A host service that answers with an error leaves the card as the card
//     model made it; a debit the card model refuses raises its card error
//     before anything is written.
//  4. Building check lines never fails: any error gives "Карта: <number>".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/terminals/base/nr_term_callback_client.h"
#include "devices/terminals/maker/nr_refund_data.h"
#include "devices/terminals/shared/client_card.h"

namespace vimo {

// Check operations of the card control's lines.
enum : std::int32_t {
    kOpDebitFuelByVolume = 33,
    kOpDebitFuelByMoney = 34,
    kOpRefundFuel = 35,
};

class TNrCardControl {
public:
    using TStoreEvent = std::function<void(terminals::TClientCard& card)>;

    struct TProductPrice {
        std::int32_t Code = 0;
        double Price = 0;
    };
    // A delayed addition written during the current card update.
    struct TDelayedAdditionInfo {
        std::int32_t Id = 0;
        double Quantity = 0;
        std::int16_t GoodsCode = 0;
        std::int64_t RestBefore = 0;
    };
    // What a debit did, for the caller's answer to the host.
    struct TDebitResult {
        std::vector<std::uint8_t> RefundData;
        std::int64_t PurseId = -1;
        double Volume = 0;  // litres
        double Amount = 0;
        std::int32_t BonusesPaid = 0;
        std::int32_t BonusesAccrued = -1;
    };

    explicit TNrCardControl(terminals::TRudNrTermCallbackClient* client = nullptr) : Client(client) {}

    // 20-byte host records: the product code in the second 32-bit word, the
    // price in ten-thousandths as a 64-bit count in the fourth and fifth.
    void SetProductPrices(std::int32_t count, const void* records);
    bool FindProductInfo(std::int32_t code, TProductPrice& out) const;
    // 0 for a product without a host price.
    double ProdPrice(std::int32_t code) const;

    // The card interface's post-load hook.
    void PostLoadClientCard(terminals::TClientCard& card);
    // Writes the card and tells the host of its recharges and of the
    // delayed additions written; the additions are forgotten, also on
    // failure.
    void UpdateClientCard(terminals::TClientCard& card);
    void StoreClientCard(terminals::TClientCard& card);

    // A check-only call (either flag) writes nothing and tells the host of
    // no change; it may take the host's leave for an overdraft. The card
    // object keeps the debit it tried, so a debit that follows loads the
    // card afresh.
    TDebitResult DebitFuel(bool checkOnly, bool checkOnlyToo, bool byMoney, std::int32_t volumeMl, double amount,
                           double price, std::int32_t productCode, std::int32_t pump, terminals::TClientCard& card,
                           std::int32_t orderId);
    // The price of the refunded fuel (refunded money per litre).
    double RefundFuel(terminals::TClientCard& card, std::int32_t volumeMl, const void* refundData,
                      std::size_t refundSize, double price);
    // A refund without the card, to the card's account at the host.
    void RefundFuelToAccount(std::int32_t volumeMl, const void* refundData, std::size_t refundSize, double price);

    std::string CardOperationCheckLines(const terminals::TClientCard& card, std::int32_t operation, double amount,
                                        double volume, std::int32_t product, const terminals::TCardPurse* purse) const;
    std::string AccountOperationCheckLines(const terminals::TNrRefundData& data, double amount, double litres) const;
    std::string AppendUnderflowInfoToDebitCheckLines(const std::string& lines, std::int32_t orderedMl,
                                                     std::int32_t filledMl, double price) const;
    std::string FuelOrWareCheckLine(const std::string& cardNumber, bool isWare, std::int32_t code) const;
    std::string PurseCheckLine(const terminals::TCardPurse& purse) const;
    // "%.4d-%.6d" with the issuer and the display number.
    static std::string CardNoStr(const terminals::TClientCard& card);

    terminals::TRudNrTermCallbackClient* Client;
    std::vector<TProductPrice> ProductPrices;
    std::vector<TDelayedAdditionInfo> DelayedAdditionInfos;
    TStoreEvent OnStoreClientCard;
    std::function<void(int level, std::string_view tag, const std::string& text)> Log;
    double LastPrice = 0, LastVolume = 0, LastAmount = 0;
    std::uint8_t CheckMode = 1;
    std::vector<std::string> DelayedAddChecks;
    std::string DebitCheckLines, RefundCheckLines;
    double LastRefundPrice = 0;
    // Bonus points the last refund with the card gave back.
    std::int32_t LastRefundPoints = 0;
    std::string CardNumberText;

private:
    std::int32_t HostVersion() const { return Client ? Client->Version() : -1; }
    void Note(const std::string& text) const
    {
        if (Log) Log(2, "NCC", text);
    }
    std::string DelayedAdditionCheck(const terminals::TClientCard& card, const terminals::TCardPurse& purse,
                                     const NrDelayedAddition& addition) const;
    void PerformDelayedBonusAdditions(terminals::TClientCard& card);
    void ApplyOverrides(terminals::TClientCard& card);
    // The accrued points of the debit or refund, -1 when the host gave none.
    std::int32_t CalculateBonuses(const terminals::TClientCard& card, std::int32_t productCode, std::int32_t ml,
                                  double price, double amount, double& paymentsChange) const;

    // The card object whose recharges the host has heard of: a card updated
    // more than once after one load reports them once.
    const terminals::TClientCard* rechargesReported_ = nullptr;
};

}  // namespace vimo
