// Fuel purse credit sums and the refund rows (see fuel_purse_credit.h).
#include "station/cards/fuel_purse_credit.h"

#include "data/events/event_values.h"
#include "station/cards/card_ops_keypad.h"
#include "station/cards/card_ops_receipt.h"

namespace station {

using rtl::Currency;

// Prices every volume with a zero discount amount, at price_ until ApplyResult sets discounted_
// and at discountedPrice_ from then on. All later sums and change comparisons go through here, so
// they switch price together.
Currency TFuelPurseCredit::Cost(std::int64_t ml) const
{
    return data::mlDozeCost(ml, data::kDiscountAmount, 0, discounted_ ? discountedPrice_ : price_);
}

// Mode 1 keeps the quantity and recomputes the sum, mode 2 keeps the sum and recomputes the
// quantity. In mode 0 just the change is refreshed.
void TFuelPurseCredit::SetProductPrice(Currency price)
{
    price_ = price;
    if (mode_ == 1) FromQuantity();
    if (mode_ == 2) FromSum();
    UpdateChange();
}

void TFuelPurseCredit::QuantityTyped(std::optional<std::int64_t> ml)
{
    quantity_ = ml;
    quantityTyped_ = true;
    // In mode 2 the sum leads, so a typed quantity is stored without touching the sum. In modes 0
    // and 1 the quantity takes the lead, and clearing it returns to mode 0 and empties the sum.
    if (mode_ < 2) {
        mode_ = ml ? 1 : 0;
        FromQuantity();
    }
    UpdateChange();
}

void TFuelPurseCredit::SumTyped(std::optional<Currency> sum)
{
    sum_ = sum;
    sumTyped_ = true;
    // In mode 1 a typed sum counts as money handed over: it is stored beside the quantity, and
    // UpdateChange shows the difference.
    if (mode_ == 0 || mode_ == 2) {
        mode_ = sum ? 2 : 0;
        FromSum();
    }
    UpdateChange();
}

void TFuelPurseCredit::EnterQuantityEdit()
{
    if (mode_ != 1) return;
    // Dropping the mark lets FromQuantity overwrite the sum with the cost instead of keeping the
    // typed one.
    sumTyped_ = false;
    FromQuantity();
}

void TFuelPurseCredit::EnterSumEdit()
{
    if (mode_ != 2) return;
    quantityTyped_ = false;
    FromSum();
}

void TFuelPurseCredit::FromQuantity()
{
    if (!quantity_) {
        sum_.reset();
        change_.reset();
        return;
    }
    const Currency cost = Cost(*quantity_);
    if (sumTyped_ && sum_) {
        // A typed sum survives while it exceeds the cost. With 500 typed, a cost of 480 leaves 20
        // of change; a cost of 520 raises the sum to 520 and it stops counting as typed.
        if (cost >= *sum_) {
            sum_ = cost;
            sumTyped_ = false;
            change_.reset();
        } else {
            change_ = *sum_ - cost;
        }
    } else {
        sum_ = cost;
    }
}

void TFuelPurseCredit::FromSum()
{
    if (!sum_) {
        quantity_.reset();
        change_.reset();
        return;
    }
    const std::int64_t volume = data::DozeFromCostByStep(10, discounted_ ? discountedPrice_ : price_, *sum_);
    const Currency rest = *sum_ - Cost(volume);
    // Without a typed quantity the volume is taken from the sum. A typed quantity stays if the sum
    // covers it and is cut to the affordable volume if not.
    if (!quantityTyped_ || !quantity_) {
        quantity_ = volume;
        if (rest.Raw() > 0) change_ = rest;
    } else if (volume < *quantity_) {
        quantity_ = volume;
        quantityTyped_ = false;
        change_.reset();
    } else if (rest.Raw() > 0) {
        change_ = rest;
    }
}

void TFuelPurseCredit::UpdateChange()
{
    // The difference is signed: a sum of 450 against a cost of 480 gives -30. Change is empty when
    // either value is missing or both agree.
    if (quantity_ && sum_ && Cost(*quantity_) != *sum_)
        change_ = *sum_ - Cost(*quantity_);
    else
        change_.reset();
}

std::string TFuelPurseCredit::Validate() const
{
    if (!quantity_) return "Не введено количество";
    if (*quantity_ <= 0) return "Неправильное количество";
    if (!sum_) return "Не введена сумма";
    if (sum_->Raw() <= 0) return "Неправильная сумма";
    return "";
}

std::optional<TPurseCreditOp> TFuelPurseCredit::ChooseOperation(bool offersByQuantity, bool offersByMoney,
                                                                std::string& error)
{
    error.clear();
    std::optional<TPurseCreditOp> op;
    // Mode 2 prefers crediting by money, the other modes by quantity; each falls back to the other
    // operation if the terminal lacks the preferred one.
    if (mode_ == 2)
        op = offersByMoney ? TPurseCreditOp::ByMoney : (offersByQuantity ? std::optional(TPurseCreditOp::ByQuantity) : std::nullopt);
    else
        op = offersByQuantity ? TPurseCreditOp::ByQuantity : (offersByMoney ? std::optional(TPurseCreditOp::ByMoney) : std::nullopt);
    if (!op) {
        error = "Терминал не поддерживает операцию кредитования топливного кошелька";
        return op;
    }
    if (*op == TPurseCreditOp::ByQuantity && quantity_ && sum_ && Cost(*quantity_) > *sum_) sum_ = Cost(*quantity_);
    return op;
}

Currency TFuelPurseCredit::MoneyToCredit() const
{
    if (mode_ == 2 && sum_) return *sum_;
    return quantity_ ? Cost(*quantity_) : Currency();
}

std::string TFuelPurseCredit::ConfirmText(const std::string& productName) const
{
    const std::string value = mode_ == 1 ? FormatTwoDecimals(quantity_.value_or(0) / 1000.0, ',')
                                         : data::CurrStr(true, sum_.value_or(Currency()));
    return std::string(mode_ == 1 ? "Кредитование ПО ОБЪЕМУ" : "Кредитование ДЕНЬГАМИ") + "\r\nКредитовать кошелёк " +
           productName + " на " + value + " ?";
}

void TFuelPurseCredit::ApplyResult(Currency tranPrice, std::int64_t tranMl)
{
    // A sum entered by the operator is kept, and its difference from the new cost becomes change.
    // A computed sum is replaced by the transaction's cost. discounted_ must be set before that
    // Cost call, or the old price would be used.
    const bool sumEntered = mode_ == 2 || sumTyped_;
    discountedPrice_ = tranPrice;
    if (data::CurrToUnits(tranPrice) != data::CurrToUnits(price_)) {
        discounted_ = true;
        if (!sumEntered) sum_ = Cost(tranMl);
    }
    if (!quantity_ || *quantity_ != tranMl) quantity_ = tranMl;
    UpdateChange();
}

// Clearing discounted_ returns Cost to price_, which keeps its value for the next entry.
void TFuelPurseCredit::Reset()
{
    mode_ = 0;
    quantityTyped_ = sumTyped_ = false;
    quantity_.reset();
    sum_.reset();
    change_.reset();
    discounted_ = false;
}

// Takes the price from DiscountedPrice(), which ApplyResult fills, so that call has to come first.
TPurseCreditSale MakePurseCreditSale(const TFuelPurseCredit& sums, const std::string& cardNumber,
                                     const std::string& checkText, std::int64_t ml)
{
    TPurseCreditSale sale;
    sale.paymentText = cardNumber.empty() ? "К/карты" : "К/карты " + cardNumber;
    sale.lines = CheckTextLines(checkText);
    sale.ml = ml;
    sale.price = sums.DiscountedPrice();
    sale.cost = data::mlDozeCost(ml, data::kDiscountAmount, 0, sale.price);
    return sale;
}

std::string CardRefundTypeName(std::int32_t type)
{
    switch (type) {
    case 0: return "на карту";
    case 1: return "на ЛНР-карту";
    case 2: return "учётный";
    case 3: return "учётный ЛНР";
    default: return "?";
    }
}

void TCardRefundList::AddRefund(const std::string& termName, std::int32_t tranId, std::int32_t refundType,
                                Currency price, std::int32_t ml, const std::string& cardNumber)
{
    rows_.push_back({tranId, termName, cardNumber, CardRefundTypeName(refundType), ml / 1000.0, price,
                     data::mlDozeCost(ml, data::kDiscountAmount, 0, price), "идёт..."});
    // ml_ runs parallel to rows_: the same index holds the exact millilitres, which UpdateRefund
    // needs to recompute the sum because the row stores litres as a double.
    ml_.push_back(ml);
    ++running_;
}

bool TCardRefundList::UpdateRefund(std::int32_t tranId, bool succeeded, Currency price)
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].tranID != tranId) continue;
        if (succeeded) {
            rows_[i].state = "Ок";
            rows_[i].price = price;
            rows_[i].sum = data::mlDozeCost(ml_[i], data::kDiscountAmount, 0, price);
        } else {
            rows_[i].state = "Ошибка";
        }
        // Both outcomes end the refund, so report one result per row. A failed one keeps the price
        // and sum it started with.
        --running_;
        return true;
    }
    return false;
}

}  // namespace station
