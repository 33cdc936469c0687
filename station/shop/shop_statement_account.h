// The sale window's statement account: the account a statement payment id
// names, refused with the operator's reason when it may not pay wares now,
// and the account the statement step debits while it is held.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/shop/shop_state_handlers.h"

namespace station {

class TAccount;
class TData;

// Why an account was refused: the text, its box's caption, and whether the
// box is the large one.
struct TStatementRefusal {
    std::string text;
    std::string caption = "Ошибка";
    bool large = false;
};

// What the checks need to know of an account.
struct TStatementAccountState {
    bool found = false;
    bool cardArrested = false;  // the stop list holds the number as a card
    bool canPayWares = true;
    bool outOfService = false;
    bool mustWithdrawCard = false;
};

// The payment label's info of a statement payment: "Счёт № " and the
// number, then the account's name, the car number and the waybill, each
// only when not empty.
std::string StatementPaymentInfo(std::int32_t number, const std::string& name, const std::string& car,
                                 const std::string& waybill);

// The refusal for an account in that state; nothing when it may pay.
std::optional<TStatementRefusal> StatementAccountRefusal(const TStatementAccountState& state);

// A station account as the statement step debits it.
class TShopListAccount final : public IShopAccount {
public:
    TShopListAccount(TData& data, std::shared_ptr<TAccount> account);
    bool CanDebitWares(const std::vector<data::TWareRecord>& lines, rtl::Currency sum) override;
    bool CreditExceeded() const override { return creditExceeded_; }
    void DebitWares(const std::vector<data::TWareRecord>& lines, const std::string& waybill,
                    rtl::Currency sum) override;
    rtl::Currency AvailableSum() override;
    std::string ClientName() const override;
    std::string ClientInn() const override;
    std::int32_t Number() const override;
    std::string Name() const override;
    std::string CarNumber() const override;
    TAccount& Account() const { return *account_; }

private:
    TData& data_;
    std::shared_ptr<TAccount> account_;
    bool creditExceeded_ = false;
};

// The statement payment id's account (its low 28 bits) from the station's
// account map, checked; on refusal the reason and no account.
struct TStatementAccountChoice {
    std::unique_ptr<IShopAccount> account;
    std::optional<TStatementRefusal> refusal;
    // The client's discount on wares valid now (table Discounts), if any.
    bool hasClientDiscount = false;
    std::int32_t discountKind = 1;
    double discountValue = 0;
};

// The total after a client discount on the receipt sum (kind 3, a
// percentage of it), rounded to the money unit; other kinds leave the
// total to the lines.
rtl::Currency ReceiptDiscountedTotal(std::int32_t kind, double value, rtl::Currency total);
TStatementAccountChoice ChooseStatementAccount(TData& data, std::int32_t paymentId);

}  // namespace station
