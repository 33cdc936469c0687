// The logic of one pump view: the view state of its current pump, the order
// the operator composes while the pump is free (dose, sum, change, payment
// type, discounts), the start of a fuelling from that order, the payment of
// a post-paid output and the smart-card limit query. No widgets here: the
// Qt view (station/pumppanel/ui) mirrors this object and forwards the operator's
// input to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/pumps/forecourt_services.h"
#include "devices/terminals/shared/coupons.h"
#include "devices/terminals/shared/discount.h"
#include "station/pumppanel/pump_view_ports.h"
#include "station/pumppanel/pump_view_state.h"

namespace pumps {
class TPump;
class TFuelingPoint;
}
namespace station {
class TAccount;
}

namespace pumppanel {

class IPumpViewCards;
class IPumpViewCardDialogs;

// A numeric entry: empty, or a value (litres or money).
struct TEntry {
    bool empty = true;
    double value = 0;
    bool readOnly = false;
    void Clear() { empty = true, value = 0; }
    void Set(double v) { empty = false, value = v; }
};

// The four values of a wholesale loading order passed through to the job.
struct TLoadingOrder {
    std::int32_t orderId = 0, data = 0;
    std::uint8_t trailer = 0;
    std::int32_t section = 0;
};

class IPaymentSelectors;

// What a start hands to the pump's job.
struct TStartValues {
    std::int32_t dose = 0;  // ml
    bool amountMode = false;
    std::string accountText;
    std::int32_t cardNumber = 0;
    std::string discountCardNumber;
    std::int32_t discountCardKind = -1;
    rtl::IntfPtr<terminals::IDiscountList> discounts;
    rtl::Currency sum;
    std::int32_t couponCount = 0;
    bool receiptLater = false;
    std::uint8_t receiptMode = 0;    // 0 none, 1 before the output, 2 after it
    std::uint8_t byFactReceipt = 0;  // 0/1 prepaid, 2 post-paid
    bool prepaid = true;
    std::int32_t paymentSubId = -1;
    std::int32_t paymentType = 0;
    bool sumEntered = false;
    rtl::Currency enteredSum;
    std::int32_t lotteryTicket = -1;
    pumps::TBuyer customer;
};

// The arguments of SetPayment beyond the payment type.
struct TPaymentArgs {
    std::int32_t paymentType = 0;
    std::int32_t subId = -1;
    std::string discountCardNumber;
    std::int32_t discountCardKind = -1;
    std::string accountText;
    std::int32_t cardNumber = 0;
    rtl::IntfPtr<terminals::IDiscount> discount;  // nil: none
    bool fromCard = false;
    std::string couponSeries;
};

// Decimals of the dose entry: none in integer-volume mode while the view is
// free, else as fine as the pump's dose quantum (ml) needs.
int DoseDecimalsOf(std::int32_t quantumMl, bool integerVolume, bool free);

class TPumpViewLogic {
public:
    TPumpViewLogic(pumps::TFuelingPoint& point, IPumpViewStation& station, IPumpViewUi& ui);

    pumps::TFuelingPoint& Point() const { return point_; }
    pumps::TPump* Pump() const { return pump_; }
    std::int32_t PointNo() const;
    // Chooses the current pump: the point's first one in service, else its
    // first pump.
    void Setup();
    void SetPump(pumps::TPump* pump);

    // ---- State ----
    std::uint8_t State() const { return state_; }
    std::uint8_t SubState() const { return subState_; }
    TStateInputs StateInputsOfPump() const;
    std::uint8_t ComputeState() const { return ComputeViewState(StateInputsOfPump()); }
    // Re-derives the state; true when the view changed (a redraw is due).
    // A state the derivation refuses keeps the previous one and is shown.
    bool UpdateState();
    void SetState(std::uint8_t state, bool keepEntries);
    TStateLook Look() const;
    // The state line's colours are swapped in the blinking phase.
    bool BlinkPhase() const { return blinkPhase_; }
    // The 300 ms tick: blinking, the lifted-nozzle beep and switch.
    void Blink(bool soundEnabled);
    bool IsFree() const { return state_ == 8 && cardReadPhase_ == 0; }
    bool CanChangeOrder() const;
    std::string Caption() const;
    // Output figures while a job runs.
    std::int32_t SoldMl() const { return soldMl_; }
    // The remaining (or last entered) dose of "Остаток дозы": the dose
    // entry's figure as the output figures last wrote it; kept when a pump
    // that reports its amounts only at the end empties the entries.
    const TEntry& RemainDose() const { return remainDose_; }
    // The figure under the entries, one of two in one place: "Остаток дозы"
    // while a prepaid job runs (its figures reported, or its dose moved
    // there by a pump that reports them only at the end), the volume sold
    // while a post-paid one runs; neither outside a job (a free view showed
    // the last job's 0.00).
    bool RemainDoseShown() const;
    bool SoldDoseShown() const;
    bool SwitchToLiftedNozzle() const { return switchToLifted_; }

    // ---- Order entry ----
    const TEntry& Dose() const { return dose_; }
    const TEntry& Sum() const { return sum_; }
    const TEntry& Change() const { return change_; }
    std::uint8_t EntryMode() const { return entryMode_; }
    int DoseDecimals() const;
    int MoneyDecimals() const { return station_.CurrencyDecimals(); }
    bool IntegerVolumeMode() const;
    // The operator typed a value (litres / money); false when the limits
    // refuse it (error bell, the entry keeps its value).
    bool EnterDose(std::optional<double> litres);
    bool EnterSum(std::optional<double> money);
    // Focus moves between the entries.
    void FocusDose();
    void FocusSum();
    void LeaveDose();
    void LeaveSum();
    bool SumFocused() const { return sumFocused_; }
    // Which entry the view hands the focus to when it takes it itself (a
    // click on the view, the pump chosen from the keyboard): the sum after
    // the dose was left or on a finished post-payment fuelling, else the dose.
    bool ViewFocusGoesToSum() const { return focusSumNext_ || state_ == 31; }
    // A blank typed in the sum entry: keep the dose, type the money paid.
    void FixDoseForChange();
    void DoseChanged();
    void SumChanged();
    void UpdateChange();
    rtl::Currency PostpayAmount(double litres);
    bool ResetEntry(bool ask);
    void ResetOrder();
    void ResetDiscountList();

    // ---- Payment ----
    std::int32_t PaymentType() const { return paymentType_; }
    std::int32_t PaymentSubId() const { return subId_; }
    std::int32_t CardNumber() const { return cardNumber_; }
    const rtl::IntfPtr<terminals::IDiscountList>& Discounts() const { return discounts_; }
    bool HoldsManualDiscount() const;
    void SetPayment(const TPaymentArgs& args);
    // Raises EAbort after the error when the payment may not change now.
    void CheckPaymentResetAllowed();

    // ---- Payment choices (pump_view_payment.cpp) ----
    // The operator's payment type choice, general or among account
    // payments; only while the order may change.
    void ChangePaymentType(IPaymentSelectors& selectors, bool accounts);
    // The operator's manual discount from the product's discounts.
    void SetManualDiscount(IPaymentSelectors& selectors);
    // The discount-card payment after a card debit: -2 with the terminal
    // the pump keeps for its deferred card operation.
    void SetLnrPayment();

    // ---- Orders moved, resumed, cancelled; wholesale (pump_view_orders.cpp) ----
    // Starts a wholesale loading order for the product (loading values as
    // the loading sections window gives them; a price of 0 or more fixes
    // the unit price). False with the operator told why.
    bool StartOrder(std::int32_t productCode, std::int32_t doseMl, const TLoadingOrder& loading, double price);
    void ResumeJob();
    void CancelJob();
    // Moves the stopped order to another free point offering the product,
    // chosen by the operator among views.
    bool TransferDose(const std::vector<TPumpViewLogic*>& views, IPaymentSelectors& selectors);
    // This view takes the stopped order of the source view.
    void TakeOrderFrom(TPumpViewLogic& source);

    // ---- Start and finish ----
    // True when the pump took the job.
    bool Start(const TKeys& keys, bool byFactReceipt = false);
    const TStartValues& LastStart() const { return lastStart_; }
    bool FinishPostpay(const TKeys& keys);
    bool NeedsMaxDebitQuery();
    void QueryMaxDebit();
    std::uint8_t CardReadPhase() const { return cardReadPhase_; }
    void SetCardReadPhase(std::uint8_t phase);
    std::int32_t MaxDebitTransaction() const { return maxDebitTran_; }
    // The manager's answer; false for another transaction.
    bool ApplyCardDebitResult(std::int32_t tranId, bool success, const pumps::TMaxDebitAnswer& answer,
                              const TKeys& keys = {});

    // ---- Order extras (pump_view_order.cpp) ----
    // A new price: a free view recomputes its entries from the fixed one.
    // True when an entry changed.
    bool ApplyPriceChange();
    // The ticket of the running sale, -1 none.
    std::int32_t LotteryTicket() const { return lotteryTicket_; }

    // ---- Cards, accounts and coupons (pump_view_cards.cpp) ----
    // The station and dialogs behind them; none: no accounts, no coupons,
    // no plug-ins, every dialog declined.
    void SetCards(IPumpViewCards* cards, IPumpViewCardDialogs* dialogs);
    const std::shared_ptr<station::TAccount>& Account() const { return account_; }
    const std::string& AccountText() const { return accountText_; }
    const std::string& DiscountCardNumber() const { return discountCardNumber_; }
    std::int32_t DiscountCardKind() const { return discountCardKind_; }
    const terminals::TCouponNumbersRecord& CouponNumbers() const { return couponNumbers_; }
    bool CouponsFixAmount() const { return couponFixed_; }
    void SetSwitchToLiftedNozzle(bool on) { switchToLifted_ = on; }
    // The next digit typed into an entry first clears it.
    bool OverwriteOnDigit() const { return overwriteOnDigit_; }
    void SetOverwriteOnDigit(bool on) { overwriteOnDigit_ = on; }
    // Asks before entered coupon numbers are lost; false: the operation ends.
    bool ConfirmCouponLoss(const std::string& question);
    // An identification card (code: read by the reader, or empty).
    bool ApplyCardNumber(const std::string& code);
    // A station discount card code (types 2, 3, 4, 5, 7).
    bool ApplyDiscountCardCode(const std::string& code);
    // A magnetic strip and a barcode the plug-ins interpret; the barcode
    // answer says whether it was taken.
    bool ApplyDiscountCard(const std::string& strip);
    bool ApplyDiscountBarcode(const std::string& code);
    bool StartCouponSale(const std::string& series, std::int32_t couponKind, std::int32_t productCode);
    bool HasCouponOrder(std::int32_t paymentType, std::int32_t number, std::uint32_t tag) const;
    // The order uses the account (any account for 0).
    bool ShowsAccount(std::int32_t accountNumber) const;
    void ClearIdCardOrder();
    // False after the refusal ("Карта не обслуживается").
    bool CheckStopList(int cardType, std::int64_t number);
    bool CheckMaxFuellings(int cardType, std::int64_t number);
    rtl::IntfPtr<terminals::IDiscount> BuildCardDiscount(std::uint8_t type, double value,
                                                         const std::string& number, const std::string& code);
    // The account payment by number (states 8 and 31).
    std::shared_ptr<station::TAccount> SetListPayment(std::int32_t number, bool fromCard);
    // The account payment applied again (changed account data take effect).
    void RefreshListPayment();
    // The order's coupons at the start: the dose fitted to a volume kind's
    // nominals, the sum to a money kind's; false when the start is off.
    bool AdjustCouponDose(std::int32_t& ml, const terminals::TCouponRec& kind, std::int32_t& count);
    bool AdjustCouponSum(const terminals::TCouponRec& kind, rtl::Currency& outSum, rtl::Currency sum,
                         std::int32_t& ml, std::int32_t& count);

private:
    IPumpViewCards& Cards() const;
    IPumpViewCardDialogs& CardDialogs() const;
    // The account and coupon paths of SetPayment: the checks before the
    // order changes (false: refused, the order as it was), what they apply
    // and the coupon amount after the recalculation.
    bool PreparePaymentPath(const TPaymentArgs& a, std::shared_ptr<station::TAccount>& account);
    bool ApplyPaymentPath(const TPaymentArgs& a, const std::shared_ptr<station::TAccount>& account);
    void FinishPaymentPath();
    // The start's coupons: the dose or sum fitted to the kind's nominals
    // and the coupon count; false when the start is off.
    bool FitCouponOrder(TStartValues& v, std::int32_t& ml);
    // The order's account must be open and allow the dose at the price now.
    bool CheckAccountAtStart(std::int32_t ml);
    IPumpViewCards* cards_ = nullptr;
    IPumpViewCardDialogs* cardDialogs_ = nullptr;
    std::shared_ptr<station::TAccount> account_;
    terminals::TCouponNumbersRecord couponNumbers_;
    bool couponFixed_ = false;
    double couponAmount_ = 0;

    bool StartChecked(const TKeys& keys, bool byFact);
    // The start's lottery ticket and the plug-ins' cumulative discount of a
    // discount card order; then the buyer data (false: the operator
    // cancelled the dialog, the start is off).
    void IssueTicketAndCumulativeDiscount(TStartValues& v);
    bool TakeBuyerData(std::int32_t paymentType, pumps::TBuyer& buyer);
    rtl::Currency CostOf(std::int64_t ml);
    std::int32_t DoseOf(rtl::Currency money);
    std::int32_t EntryDoseMl() const;
    void ShowState(bool keepEntries);
    void UpdateOutputFigures();
    std::uint8_t RoundType() const { return station_.DoseRoundType(); }
    rtl::Currency MinStep() const;
    bool Fail(const std::string& text);

    pumps::TFuelingPoint& point_;
    IPumpViewStation& station_;
    IPumpViewUi& ui_;
    pumps::TPump* pump_ = nullptr;
    std::uint8_t state_ = 0, subState_ = 0;
    // The pump's nozzle state at the last UpdateState.
    std::uint8_t nozzleState_ = 0;
    std::uint8_t entryMode_ = 0;
    bool focusSumNext_ = false, sumFocused_ = false, overwriteOnDigit_ = false;
    TEntry dose_, sum_, change_;
    std::int32_t paymentType_ = 0, subId_ = -1, cardNumber_ = 0;
    std::string accountText_, discountCardNumber_;
    std::int32_t discountCardKind_ = -1;
    bool proportionalDiscount_ = true;
    rtl::IntfPtr<terminals::IDiscountList> discounts_;
    std::uint8_t cardReadPhase_ = 0;
    std::int32_t maxDebitTran_ = -1;
    std::int32_t lotteryTicket_ = -1;
    bool switchToLifted_ = false, beeped_ = false, blinkPhase_ = false;
    std::int32_t soldMl_ = 0;
    TEntry remainDose_;
    int updateDepth_ = 0;
    TStartValues lastStart_;
};

}  // namespace pumppanel
