// The texts the active pump view hands to the main window: the
// information line (who pays, what was ordered, paid and dispensed, in the
// main window's markup) and the large active-pump panel (an enlarged copy
// of the view with labels and hints that follow the state). An inactive
// view builds its text but never writes either.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/currency.h"
#include "station/pumppanel/pump_view_ports.h"

namespace station {
class TData;
}

namespace pumppanel {

class TPumpViewLogic;

// The markup of the information line: a colour name and/or a size wrap
// the text in "<font ...>", flag bit 0 bold, bit 1 italic.
std::string MarkupText(const std::string& text, const std::string& colour, int flags, const std::string& size);
std::string MarkupBold(const std::string& text, const std::string& colour = {}, const std::string& size = {});
std::string MoneyInfoText(rtl::Currency money);
// Litres "0.##" followed by the unit name.
std::string VolumeInfoText(std::int64_t ml, const std::string& unit);

// The names the texts use; an empty answer where nobody knows.
class IPumpViewNames {
public:
    virtual ~IPumpViewNames() = default;
    virtual std::string CardPaymentName(std::int32_t paymentType) = 0;
    virtual std::string CouponPaymentName(std::int32_t paymentType) = 0;
    virtual bool CouponKindIsCard(std::int32_t paymentType) = 0;
    // The money payment of an LNR sub-id (the terminal of the discount
    // card).
    virtual std::string MoneyPaymentName(std::int32_t subId) = 0;
    // The display name of any other payment type; by default the event
    // records' own name.
    virtual std::string PaymentTypeName(std::int32_t paymentType);
    virtual std::string ClientName(std::int32_t clientCode) = 0;
};

// The names of a view that the window has not given the station's yet:
// nobody knows any but the payment types' own.
class TNoViewNames final : public IPumpViewNames {
public:
    std::string CardPaymentName(std::int32_t) override { return {}; }
    std::string CouponPaymentName(std::int32_t) override { return {}; }
    bool CouponKindIsCard(std::int32_t) override { return false; }
    std::string MoneyPaymentName(std::int32_t) override { return {}; }
    std::string ClientName(std::int32_t) override { return {}; }
};

class TDataViewNames : public IPumpViewNames {
public:
    explicit TDataViewNames(station::TData& data) : data_(data) {}
    std::string CardPaymentName(std::int32_t paymentType) override;
    std::string CouponPaymentName(std::int32_t paymentType) override;
    bool CouponKindIsCard(std::int32_t paymentType) override;
    // The card terminal's name for its money discount cards; empty when
    // there is no such terminal or it takes none.
    std::string MoneyPaymentName(std::int32_t subId) override;
    std::string PaymentTypeName(std::int32_t paymentType) override;
    std::string ClientName(std::int32_t clientCode) override;

private:
    station::TData& data_;
};

// What the view's widgets show that the large panel copies.
struct TBigPanelInput {
    std::string doseText, sumText, changeText;
    // The view's sold and remaining volumes as it shows them (empty: the
    // panel formats them itself).
    std::string soldText, remainingText;
    bool doseEntryVisible = true;
    // The controller reports live figures.
    bool figuresCurrent = true;
};

struct TBigPanelLook {
    bool blocked = false;
    std::string info, fuelName, counter;
    std::string price;
    bool priceWithDiscount = false;
    std::string doseLabel, doseText, doseHint;
    std::string costLabel, costText, costHint;
    std::string remainderLabel, remainderText, remainderHint;
    bool doseShown = false, costShown = false, remainderShown = false;
    bool requestPane = false;
    std::string totalsLabel, totalDose, totalCost, totalRemDose, totalRemSum, paidSumCharge;
    bool totalRemDoseShown = false, totalRemSumShown = false, paidSumChargeShown = false;
    bool progressShown = false;
    std::int32_t progressMax = 1, progress = 0;  // ml
    std::string lottery;
    bool lotteryShown = false;
    std::string pressure, flowRate;
    bool pressureShown = false, flowRateShown = false;
};

// Echo of typing on the large panel: the display's new text.
std::string SyncEntryText(const std::string& entry, const std::string& display, char decimalSeparator = '.');

class TPumpViewInfo {
public:
    TPumpViewInfo(TPumpViewLogic& logic, IPumpViewStation& station, IPumpViewNames& names);

    // The view is the active one: only then are the texts handed on.
    bool active = false;
    // The main window's information line.
    std::function<void(const std::string& markup)> showInfo;

    std::string DiscountText() const;
    std::string PayerText() const;
    std::string OutputInfoText(std::int32_t ml) const;
    // Rebuilds the information text and hands it on when the view is
    // active and not updating.
    const std::string& UpdateDisplays(bool refreshLastSale);
    const std::string& InfoText() const { return info_; }
    // The view's pump ends its job (its figures still there): the last
    // sale's text from the job's final volume, and the line redrawn.
    void JobCompleted();
    // Nothing (false) unless the view has a pump, is active, not updating
    // and its state is not 0.
    bool BigPanel(const TBigPanelInput& in, TBigPanelLook& look) const;
    int updateDepth = 0;

private:
    std::string Unit() const;
    std::string PriceText() const;

    TPumpViewLogic& logic_;
    IPumpViewStation& station_;
    IPumpViewNames& names_;
    std::string info_, lastSale_;
};

}  // namespace pumppanel
