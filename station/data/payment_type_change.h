// Viewing and changing the payment type of a finished sale, as the fuel and
// ware sale journals do it, without the window: the list the operator
// picks from (cash, the coupon kinds, "По ведомости"), what a ware sale may
// not be changed to, the manual discount of a cash sale, the statement
// account asked after "По ведомости", and what the change hands back.
//
// The list is kept between changes like the window that shows it; the
// coupon kinds a ware sale leaves out are put back before the change
// returns, also when it ends by an exception.
//
// The journals reach the change through IPaymentTypeChanger, which the
// workstation's main window fills (nothing changes without it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace station {

class TData;

inline constexpr std::int32_t kStatementPaymentCode = 0x20000000;

// One line of the change list: its payment code and name.
struct TPaymentChangeItem {
    std::int32_t code = 0;
    std::string name;
    bool operator==(const TPaymentChangeItem&) const = default;
};

// The options the change reads (their names in the station's option list).
struct TPaymentChangeOptions {
    bool cashForbidden = false;      // "Запретить наличные расчеты"
    bool couponOutput = false;       // "Разрешить отпуск по талонам"
    bool couponPayment = false;      // "Разрешить оплату по талонам"
    bool cashToNumbered = false;     // "Разрешить изменять тип оплаты с наличных на номерные талоны"
    bool accountOutput = false;      // "Разрешить отпуск по ведомостям"
    bool manualDiscounts = false;    // "Поддержка скидок" and "Разрешить ручной ввод скидок по НП"
};
TPaymentChangeOptions CurrentPaymentChangeOptions();

// What the change reads of a coupon kind.
struct TCouponKindTraits {
    bool inLiters = false;
    bool inputByMask = false;
};

// What the change asks the station and the operator.
class IPaymentChangePorts {
public:
    virtual ~IPaymentChangePorts() = default;
    // The visible coupon kinds; withMasked false leaves out the kinds whose
    // numbers are entered by mask.
    virtual std::vector<TPaymentChangeItem> CouponKinds(bool withMasked) { return {}; }
    // The coupon kind's record; none when the station has no such kind.
    virtual std::optional<TCouponKindTraits> CouponKind(std::int32_t id) { return std::nullopt; }
    virtual bool ProductHasDiscounts(std::int32_t productCode) { return false; }
    // The product's discount choice (with a row without discount); false
    // when the operator cancelled.
    virtual bool SelectDiscount(std::int32_t productCode, std::uint8_t& type, double& value) { return false; }
    // The statement account for the product; 0x20000000 plus its number
    // and the waybill, or -1 when cancelled.
    virtual std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t current, std::string& waybill)
    {
        return -1;
    }
    // An error box titled "Ошибка".
    virtual void Error(const std::string& text) {}
};

// One change: the sale's payment, discount and waybill on the way in and,
// when Changed, on the way out.
struct TPaymentChangeArgs {
    std::int32_t code = 0;
    std::uint8_t discountType = 1;
    double discountValue = 0;
    bool wareSale = false;
    std::string waybill;
    std::int32_t productCode = 0;  // 0 for a ware sale
};

class TPaymentTypeChange {
public:
    TPaymentTypeChange(IPaymentChangePorts& ports, TPaymentChangeOptions options);

    // Builds the list again (the journals' refresh after a configuration
    // change).
    void Rebuild();
    const std::vector<TPaymentChangeItem>& Items() const { return items_; }

    // Starts a change: the list without the coupon kinds a ware sale may not
    // take, the old code's line selected (-1: none matches).
    void Begin(const TPaymentChangeArgs& args);
    int Selected() const { return selected_; }
    void Select(int index);

    // The discount button: shown for a cash line of a sale that allows a
    // manual discount; "Скидка: нет" or "Скидка: " and the discount.
    bool DiscountShown() const;
    std::string DiscountCaption() const;
    // The button's click: the product's discount choice replaces the
    // working discount when confirmed.
    void ChooseDiscount();

    // OK: false keeps the window open (nothing selected, or the statement
    // account not chosen).
    bool Accept();
    // Ends the change (accepted: OK closed the window); the coupon kinds
    // taken out are back in the list. True when the payment changed: args
    // then hold the new code, discount and waybill.
    bool Finish(bool accepted, TPaymentChangeArgs& args);

    // The whole change with a window that runs between Begin and Finish:
    // runModal returns true for OK.
    template <typename Run>
    bool Change(TPaymentChangeArgs& args, Run&& runModal)
    {
        Begin(args);
        bool accepted = false;
        try {
            accepted = runModal();
        } catch (...) {
            Finish(false, args);
            throw;
        }
        return Finish(accepted, args);
    }

private:
    std::vector<TPaymentChangeItem> CouponLines();
    bool Removable(const TPaymentChangeItem& item);

    IPaymentChangePorts& ports_;
    TPaymentChangeOptions options_;
    std::vector<TPaymentChangeItem> items_;
    int selected_ = -1;
    // The old code of the last change: the coupon kinds entered by mask are
    // offered from cash only.
    std::int32_t rememberedOld_ = 0;
    std::int32_t oldCode_ = 0;
    std::int32_t productCode_ = 0;
    bool wareSale_ = false;
    std::string oldWaybill_;
    std::string waybill_;
    std::uint8_t discountType_ = 1;
    double discountValue_ = 0;
    bool manualDiscount_ = false;
    int removedAt_ = -1;
    std::int32_t chosen_ = 0;
};

// The journals' way to the change and to the payment type display; the
// main window registers the one with windows.
class IPaymentTypeChanger {
public:
    virtual ~IPaymentTypeChanger() = default;
    // True when the payment changed; then args hold the new values.
    virtual bool ChangePaymentType(TPaymentChangeArgs& args) = 0;
    // The display of one sale's payment, placed at the journal's payment
    // button (the ware sale journal's when fromWareJournal).
    virtual void ShowPaymentTypeDisplay(std::int32_t code, bool atMainWindow, bool fromWareJournal) = 0;
    // The statement account choice for the product (0 or less: wares).
    virtual std::int32_t SelectStatementPayment(std::int32_t productCode, std::int32_t current,
                                                std::string& waybill) = 0;
    // The list rebuilt after a configuration change.
    virtual void RefreshPaymentTypeChange() = 0;
};
void SetPaymentTypeChanger(IPaymentTypeChanger* changer);
// nullptr until the main window registered it.
IPaymentTypeChanger* PaymentTypeChanger();

// The station's side of the ports: coupon kinds from its tables, their
// records and the products' discounts from the data module; the operator's
// choices stay with a window.
class TStationPaymentChangePorts : public IPaymentChangePorts {
public:
    explicit TStationPaymentChangePorts(TData& data) : data_(data) {}
    std::vector<TPaymentChangeItem> CouponKinds(bool withMasked) override;
    std::optional<TCouponKindTraits> CouponKind(std::int32_t id) override;
    bool ProductHasDiscounts(std::int32_t productCode) override;

protected:
    TData& data_;
};

}  // namespace station
