// Cards, discounts, coupons and client accounts on a pump view: what the
// station needs to answer (accounts, the stop lists, fuellings per card,
// coupon kinds, the plug-ins' reading of strips and barcodes) and the
// dialogs the view opens, both as ports that answer "nothing there" by
// default; and the station's own discount card codes. The view's side is
// TPumpViewLogic's card section (pump_view_cards.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/currency.h"
#include "station/pumppanel/pump_view_ports.h"

namespace station {
class TAccount;
class TData;
}
namespace terminals {
class TCouponRec;
class TCouponNumbersRecord;
}

namespace pumppanel {

class TPumpViewLogic;

// A station discount card code: 13 characters, "99", a valid EAN-13 check
// digit; the card type at position 12.
struct TStationCardCode {
    int type = 0;
    std::int64_t number = 0;
    std::int32_t value = 0;  // type 2: hundredths of a percent; 4: minor units; 3: price level
};
// False for a text that is not such a code.
bool ParseStationCardCode(const std::string& code, TStationCardCode& card);
// The card's code text of the output rows: the type digit and the number
// left-padded with zeros to 9 digits.
std::string CardCodeText(int type, std::int64_t number);

// What a plug-in made of a strip or a barcode.
struct TPluginCardAnswer {
    std::int32_t paymentType = 0;
    std::string cardNumber;
    std::uint8_t discountType = 1;
    double discountValue = 0;
    std::int32_t priceLevel = -1;  // >= 0: the product's price rule of that level
};

// What the plug-ins' extended cumulative discount is asked with.
struct TCumulativeRequest {
    std::int32_t kind = 0;
    std::int32_t cardNumber = 0;  // -1: the card's number is no number
    std::int32_t pointNo = 0, pumpId = 0, productCode = 0;
    std::int32_t ml = 0;
    rtl::Currency price;
};

// The station behind the cards of a view.
class IPumpViewCards {
public:
    virtual ~IPumpViewCards() = default;
    // The account of a number, nullptr when there is none.
    virtual std::shared_ptr<station::TAccount> FindAccount(std::int32_t number) { return nullptr; }
    // An account object for an identification card listed nowhere.
    virtual std::shared_ptr<station::TAccount> NewFreeAccount(std::int32_t number) { return nullptr; }
    // The station's card stop list: 0 not listed, 1 listed, 2 to be withdrawn.
    virtual int StopListState(std::int32_t cardNumber) { return 0; }
    // "DscCardStopList": a range of the card type holds the number.
    virtual bool InDiscountStopList(int cardType, std::int64_t number) { return false; }
    // "MaxBcCardTranCount" (0: no limit) and the "Output" rows of a card.
    virtual std::int32_t MaxCardFuellings() { return 0; }
    virtual std::int32_t CountCardFuellings(std::int32_t paymentType, const std::string& cardCode) { return 0; }
    virtual const terminals::TCouponRec* CouponKind(std::int32_t paymentType) { return nullptr; }
    // The payment type reads a card (its discount card keeps it).
    virtual bool ReadsCard(std::int32_t paymentType, std::int32_t subId) { return false; }
    // The payment type may be used now (the proportional discount).
    virtual bool PaymentUsableNow(std::int32_t paymentType, std::int32_t subId) { return true; }
    // Plug-ins; false: none took it.
    virtual bool HandleMagneticStrip(const std::string& text, std::int32_t productCode, TPluginCardAnswer& answer)
    {
        return false;
    }
    virtual bool HandleBarcode(const std::string& code, std::int32_t productCode, TPluginCardAnswer& answer)
    {
        return false;
    }
    virtual bool CumulativeDiscount(const std::string& cardNumber, std::int32_t productCode, rtl::Currency price,
                                    std::int32_t pumpNo, std::int32_t pointNo, std::uint8_t& type, double& value)
    {
        return false;
    }
    // The plug-ins' extended cumulative discount request (a started order
    // asks with kind 1); false: no plug-in answered.
    virtual bool CumulativeDiscount2(const TCumulativeRequest& request, std::uint8_t& type, double& value)
    {
        return false;
    }
    // The plug-ins' cumulative discount information of a card (Page Up);
    // false: no plug-in showed it.
    virtual bool ShowCumulativeInfo(const std::string& cardNumber) { return false; }
    // Every other view clears an order paid from an account reached by ID
    // card.
    virtual void ClearIdCardOrders(TPumpViewLogic& except) {}
};

// The dialogs of the cards.
class IPumpViewCardDialogs {
public:
    virtual ~IPumpViewCardDialogs() = default;
    // The identification card: the card id, or -1.
    virtual std::int64_t AskIdCard(const std::string& code) { return -1; }
    // The coupon numbers of a kind that demands them; false: cancelled.
    // No dialog: a numbered coupon cannot be taken.
    virtual bool AskCouponNumbers(const terminals::TCouponRec& kind, std::int32_t productCode, std::int32_t pointNo,
                                  const std::string& series, terminals::TCouponNumbersRecord& numbers, double& amount)
    {
        return false;
    }
    // The large boxes ("ВНИМАНИЕ!", "Ошибка").
    virtual void LargeWarning(const std::string& text) {}
    virtual void LargeError(const std::string& text) {}
};

// The data module behind a view's cards.
class TDataViewCards : public IPumpViewCards {
public:
    explicit TDataViewCards(station::TData& data) : data_(data) {}
    std::shared_ptr<station::TAccount> FindAccount(std::int32_t number) override;
    std::shared_ptr<station::TAccount> NewFreeAccount(std::int32_t number) override;
    int StopListState(std::int32_t cardNumber) override;
    bool InDiscountStopList(int cardType, std::int64_t number) override;
    std::int32_t MaxCardFuellings() override;
    std::int32_t CountCardFuellings(std::int32_t paymentType, const std::string& cardCode) override;
    const terminals::TCouponRec* CouponKind(std::int32_t paymentType) override;
    bool ReadsCard(std::int32_t paymentType, std::int32_t subId) override;
    // The station's payment rules: cash kinds and accounts always, a coupon
    // payment with its kind, a card payment with a terminal that takes it.
    bool PaymentUsableNow(std::int32_t paymentType, std::int32_t subId) override;
    // The program's plug-in manager answers (none loaded: no discount).
    bool CumulativeDiscount(const std::string& cardNumber, std::int32_t productCode, rtl::Currency price,
                            std::int32_t pumpNo, std::int32_t pointNo, std::uint8_t& type, double& value) override;
    bool CumulativeDiscount2(const TCumulativeRequest& request, std::uint8_t& type, double& value) override;
    // A card number that is not a whole 32-bit number reaches no plug-in.
    bool ShowCumulativeInfo(const std::string& cardNumber) override;
    // The program's plug-in manager: the first plug-in that takes the strip
    // or the code gives the order's payment and discount.
    bool HandleMagneticStrip(const std::string& text, std::int32_t productCode, TPluginCardAnswer& answer) override;
    bool HandleBarcode(const std::string& code, std::int32_t productCode, TPluginCardAnswer& answer) override;

private:
    station::TData& data_;
};

}  // namespace pumppanel
