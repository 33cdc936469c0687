// The sums of the window "Кредитование бензинового кошелька" (fuel sold
// onto a card's fuel purse through a terminal) and the rows of the refund
// display "Возврат на смарт-карту". The windows show these values and pass
// the operator's typing in; the arithmetic and the choices are here.
//
// Entry modes: 0 nothing entered, 1 by quantity, 2 by sum. The quantity is
// in litres, counted in whole millilitres; money in Currency.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"

namespace station {

enum class TPurseCreditOp { ByQuantity, ByMoney };

class TFuelPurseCredit {
public:
    explicit TFuelPurseCredit(rtl::Currency price = {}) : price_(price) {}

    // Moving to another product recalculates by the mode.
    void SetProductPrice(rtl::Currency price);
    void QuantityTyped(std::optional<std::int64_t> ml);
    void SumTyped(std::optional<rtl::Currency> sum);
    void EnterQuantityEdit();
    void EnterSumEdit();

    int Mode() const { return mode_; }
    std::optional<std::int64_t> Quantity() const { return quantity_; }
    std::optional<rtl::Currency> Sum() const { return sum_; }
    std::optional<rtl::Currency> Change() const { return change_; }

    // "" or the error of the first field that fails.
    std::string Validate() const;
    // The operation by what the terminal offers; "" or the refusal in error.
    // Crediting by quantity raises the sum to the quantity's cost.
    std::optional<TPurseCreditOp> ChooseOperation(bool offersByQuantity, bool offersByMoney, std::string& error);
    // The confirmation text for the product.
    std::string ConfirmText(const std::string& productName) const;
    // The money to credit by money: the sum in mode 2, else the quantity's cost.
    rtl::Currency MoneyToCredit() const;

    // A successful credit at the transaction's price and volume.
    void ApplyResult(rtl::Currency tranPrice, std::int64_t tranMl);
    bool Discounted() const { return discounted_; }
    rtl::Currency DiscountedPrice() const { return discountedPrice_; }
    void Reset();

private:
    rtl::Currency Cost(std::int64_t ml) const;
    void FromQuantity();
    void FromSum();
    void UpdateChange();

    rtl::Currency price_;
    int mode_ = 0;
    bool quantityTyped_ = false;
    bool sumTyped_ = false;
    std::optional<std::int64_t> quantity_;
    std::optional<rtl::Currency> sum_;
    std::optional<rtl::Currency> change_;
    bool discounted_ = false;
    rtl::Currency discountedPrice_;
};

// What the cash desk registers after a successful credit: the sale on the
// fiscal register (payment "К/карты" with the card number when known, the
// terminal's receipt lines, the volume at the discounted price) and the
// card credit sum of the shift (the discounted cost).
struct TPurseCreditSale {
    std::string paymentText;
    std::vector<std::string> lines;
    std::int64_t ml = 0;
    rtl::Currency price;
    rtl::Currency cost;
    std::int32_t taxSystem = 0;  // the window's choice, remembered for the next window
};
TPurseCreditSale MakePurseCreditSale(const TFuelPurseCredit& sums, const std::string& cardNumber,
                                     const std::string& checkText, std::int64_t ml);

struct TCardRefundRow {
    std::int32_t tranID = 0;
    std::string userTermName;
    std::string cardNo;
    std::string refundType;
    double quantity = 0;
    rtl::Currency price;
    rtl::Currency sum;
    std::string state;
};

// "на карту", "на ЛНР-карту", "учётный", "учётный ЛНР" or "?".
std::string CardRefundTypeName(std::int32_t type);

class TCardRefundList {
public:
    void AddRefund(const std::string& termName, std::int32_t tranId, std::int32_t refundType, rtl::Currency price,
                   std::int32_t ml, const std::string& cardNumber);
    // False when the row is not there.
    bool UpdateRefund(std::int32_t tranId, bool succeeded, rtl::Currency price);
    int Running() const { return running_; }
    const std::vector<TCardRefundRow>& Rows() const { return rows_; }

private:
    std::vector<TCardRefundRow> rows_;
    std::vector<std::int32_t> ml_;
    int running_ = 0;
};

}  // namespace station
