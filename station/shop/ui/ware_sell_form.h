// The shop sale and return window, and the quantity and price entry it
// asks with. The window is thin: ware entry is TWareEntry, finishing is
// TShopSaleFinisher and the keys are decided by ShopWindowKey.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/shop/return_source.h"
#include "station/shop/shop_discount_groups.h"
#include "station/shop/shop_open_sales.h"
#include "station/shop/shop_sale_finisher.h"
#include "station/shop/shop_statement_account.h"
#include "station/shop/ware_entry.h"
#include "station/shop/ware_sell_window_logic.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace station {
class TShopPorts;
class TWareDiscount;
class TWareDiscounts;
}  // namespace station

namespace data {
class TShopEventLog;
}
namespace devices {
class TEcrEvents;
}

namespace station {

class TCashState;

namespace ui {

// What the window reaches of the workstation.
struct TWareSellFormParts {
    data::TShopStorage* storage = nullptr;
    devices::TEcr* ecr = nullptr;
    data::TShopEventLog* eventLog = nullptr;
    TCashState* cash = nullptr;
    std::uint8_t wsid = 0;
    bool mainComputer = true;
    IMainWareOperations* mainWareOps = nullptr;
    // Where a sale the storage refused waits to be written.
    std::string pendingFolder;
    std::function<bool(std::uint8_t kind, const std::string& text, std::string& reason)> requestShopOperation;
    std::function<void()> releaseShopOperation;
    std::function<void()> refreshInfo;
    // The goods receipt of the last sale when a chain ends (the options and
    // the print); absent: none.
    std::function<bool()> goodsReceiptOnPrinter;
    std::function<bool()> goodsReceiptAutoPrint;
    std::function<void()> printLastGoodsReceipt;
    bool dontControlRemainders = false;
    bool allowNegativeRemainders = false;
    bool allowNegativeComponentRemainders = false;
    bool allowReturnOutsideShift = false;
    // The return's sale receipt: the payment names of its list and the
    // terminals that take the refund of a card sale (absent: none known).
    TReturnReceiptNames receiptNames;
    std::function<std::optional<TReturnTerminal>(std::int32_t termId)> returnTerminal;
    // The payment types the keypad's choice offers (coupon kinds and card
    // payments in the station's order); absent: no choice.
    std::function<std::vector<TPaymentTypeRec>()> paymentOffer;
    // The same offer with the coupons first, whatever the station's order
    // (the choice while a discount on one ware or a card's discount is
    // chosen); absent: paymentOffer.
    std::function<std::vector<TPaymentTypeRec>()> paymentOfferCouponsFirst;
    // A coupon kind by id: its name and the discount of its series; absent
    // or none: no such kind.
    struct TCouponKind {
        std::string name;
        bool hasDiscount = false;
        data::TDiscount discount;
    };
    std::function<std::optional<TCouponKind>(std::int32_t id)> couponKind;
    // Shop discounts ("Поддержка скидок"): the ware discount groups, their
    // barcodes and the plug-ins' discount codes.
    bool shopDiscounts = false;
    // The station's discount card stop list ("DscCardStopList"); absent:
    // none listed.
    TDiscountStopList discountStopList;
    // The name of a discount group (station table WareDiscountGroups);
    // absent or empty: "Групповая скидка " and its code.
    std::function<std::string(std::int32_t code)> discountGroupName;
    // The plug-ins' part of a scanned code or a strip (true: a plug-in
    // took it, with its answer); absent: no plug-ins.
    std::function<bool(const std::string& text, TShopPluginAnswer& answer)> pluginBarcode;
    std::function<bool(const std::string& text, TShopPluginAnswer& answer)> pluginStrip;
    // The payments of the rest after an LNR card or bonuses (card coupons
    // and the payment cards of the terminals but the given one); absent:
    // none.
    std::function<std::vector<TPaymentTypeRec>(std::int32_t terminal)> restPaymentOffer;
    // The card manager of the card, payment card and bonus steps; absent:
    // a sale finishes without them.
    IShopCards* cards = nullptr;
    // The station account of a statement payment id, checked (the refusal
    // otherwise); absent: a statement sale debits no account.
    std::function<TStatementAccountChoice(std::int32_t paymentId)> chooseStatementAccount;
    // The plug-ins' word on a new line of a ware (true: forbidden, with
    // their text or none); absent: no plug-ins.
    std::function<bool(std::int32_t wareCode, std::string& message)> wareVeto;
    // The plug-ins' text for a receipt about to be printed (the sale's
    // context carries it to the receipt step).
    decltype(TShopSaleContext::receiptPlugins) receiptPlugins;
    // The station's receipt advertising text as it stands (the station's
    // settings may be reloaded while the window is open), read when a sale
    // is accepted; absent: none.
    std::function<std::string()> advertisingText;
    // The agent's principal of a receipt (table Contractors) by id; absent:
    // receipts carry no principal.
    std::function<bool(std::int32_t id, TContractor& contractor)> contractor;
    // A payment type the station registers at zero price (no discount, no
    // cash given on its receipt); absent: none.
    std::function<bool(std::int32_t paymentType)> isNonFiscalPaymentType;
    // The buyer on the receipts of a sale, asked when it is accepted (the
    // station's current one, the buyer's dialog under the operator's
    // "Вводить данные покупателя"); false: the operator cancelled it and
    // the sale does not start. Absent: nobody named.
    std::function<bool(devices::TCustomerInfo& customer)> buyerData;
    // A touch workstation: the window grows its touch panel (in the
    // colour of the workstation's touch settings, 0xBBGGRR; none: the
    // window's own) with the on-screen keyboard the program makes for it.
    bool touchMode = false;
    std::optional<std::uint32_t> touchPanelColour;
    std::function<QWidget*(QWidget* parent)> makeTouchKeyboard;
};

// The barcode entry ("Введите штрих-код или код товара:"): digits only;
// false on Esc or an empty field.
bool EnterBarcode(QWidget* parent, std::string& digits);

// A quantity ("Ввод количества") or a price ("Ввод цены") of one ware:
// non-negative, at most 3 decimals; below the minimum becomes the minimum.
// False on cancel or an empty field.
bool EnterQuantity(QWidget* parent, const std::string& wareName, const std::string& title, bool zeroAllowed,
                   double& value);
bool EnterPrice(QWidget* parent, const std::string& wareName, const std::string& title, double& value);

class TWareSellOrRetForm : public QDialog {
public:
    explicit TWareSellOrRetForm(TWareSellFormParts parts, QWidget* parent = nullptr);
    ~TWareSellOrRetForm() override;

    // Opens for a sale or a return (the mode changes only while idle);
    // soldFuel is the pump view's dose sum counted in the change.
    void ShowWareSellOrRet(bool isReturn, rtl::Currency soldFuel = {});
    void AddBarcode(const std::string& text);
    bool AddHotKeyWare(int key);
    // Opens for a sale and starts a new line with the catalogue's picker
    // limited to the ware group (the touch keyboard's shortcut buttons).
    void AddWareToSale(std::int32_t groupCode);
    // A number typed while this is the active window: the current line's
    // quantity. False when the window is not there to take it.
    bool TakeQuantity(std::int32_t quantity);
    bool IsBusy() const { return finisher_->Busy(); }
    // A card manager's result for the running chain: the step that waits
    // for it takes it and the window shows where the chain stands; false
    // when no step took it.
    bool HandleCardEvent(const TShopCardResult& result);
    bool IsReturn() const { return isReturn_; }

    // Runs what a key asks for (the key handler and the tests).
    void RunKey(const TShopKey& key);
    TShopWindowState State() const;

    TWareEntry& Entry() { return *entry_; }
    TShopSaleFinisher& Finisher() { return *finisher_; }
    QLineEdit* SearchField() const { return search_; }
    QLineEdit* PaidField() const { return paid_; }
    QTableWidget* Grid() const { return grid_; }
    QLabel* TotalLabel() const { return total_; }
    QLabel* StateLabel() const { return state_; }
    QLabel* FoundLabel() const { return found_; }
    QLabel* SoldFuelLabel() const { return soldFuelLabel_; }
    QLabel* PaymentLabel() const { return payment_; }
    QLabel* ChangeLabel() const { return change_; }
    // The payment label blinks a while after a payment was taken without
    // asking because it was the only one offered: the timer's tick, the
    // clock it is measured by (milliseconds, wrapping; absent: the
    // system's) and whether it still blinks.
    void AttractionTick();
    std::function<std::uint32_t()> attractionClock;
    bool Attracting() const { return attracting_; }
    QTimer* AttractionTimer() const { return attraction_; }
    QPushButton* AcceptButton() const { return ok_; }
    QPushButton* DeclineButton() const { return cancel_; }
    // The touch panel, made at the first show on a touch workstation.
    QWidget* TouchPanel() const { return touchPanel_; }
    // The help panel, its button and its rows in ShopHelpRows' order; a
    // row's click runs its key's command.
    QPushButton* HelpButton() const { return helpButton_; }
    QWidget* HelpPanel() const { return helpPanel_; }
    const std::vector<QPushButton*>& HelpRows() const { return helpRows_; }
    // Opens the barcode entry and adds what it names (the grave accent key,
    // a touch on the prompt).
    void BarcodeEntry();
    // The barcode entry's window; absent: EnterBarcode.
    std::function<bool(std::string& digits)> askBarcode;
    // Questions are asked through this; absent: the core's boxes.
    std::function<bool(const std::string& text, const std::string& caption)> confirm;
    std::function<void(const std::string& text, const std::string& caption)> showError;

    // A statement payment: the account is looked up and checked, the
    // previous one let go; false (nothing changed) when it is refused.
    bool SetStatementAccount(std::int32_t code, const std::string& waybill);

    // A scanned code or a strip offered to the plug-ins; an answer of kind
    // -3 with a group applies that ware discount group with the answer's
    // text as its card. HandleBarcode: whether a plug-in took the code.
    bool HandleBarcode(const std::string& text);
    void HandleMagneticStrip(const std::string& text);
    // The ware discount group of the code becomes the chosen discount,
    // with the card it came with; false (refused) when there is none.
    bool ApplyDiscountGroup(std::int32_t code, const std::string& cardText);
    // A discount card's barcode: true when the text is one (applied or
    // refused with its reason), false for any other text.
    bool TryDiscountBarcode(const std::string& text);
    // Ctrl+S: the ware discounts window; Ctrl+Shift+S: the discount given
    // up.
    void ChooseWareDiscount();
    void DropWareDiscount();
    // The chosen ware discount (a group or a single discount; none: null),
    // its card, and the labels.
    const TWareDiscount* ChosenDiscount() const { return group_; }
    const std::string& DiscountCardText() const { return groupCard_; }
    const TShopClientDiscount& ClientDiscount() const { return clientDiscount_; }
    QLabel* PaymentInfoLabel() const { return paymentInfo_; }
    QLabel* DiscountLabel() const { return discount_; }
    // The discounts window; absent: TWareDiscountsForm. It gets the
    // current discount's id and gives the chosen id (-1: none); false on
    // cancel.
    std::function<bool(TWareDiscounts& discounts, std::int32_t current, std::int32_t& chosen)> askWareDiscount;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    // Hidden while idle, the window starts the next operation afresh (a
    // minimised window keeps its lines).
    void hideEvent(QHideEvent* event) override;

private:
    void Prepare();
    void MakeTouchLayout();
    void Accept();
    // A return's sale receipt, chosen before the chain starts; false when
    // the return does not go on.
    bool ChooseSaleCheck();
    // The keypad's payment choice, and the payment it sets.
    void ChoosePaymentType();
    // The keypad's statement choice: the account of the sale.
    void ChooseStatement();
    void StartAttraction();
    void StopAttraction();
    std::uint32_t AttractionNow() const;
    // While the chain waits with an LNR bill: the payment of the rest.
    void ChooseRestPaymentType();
    void SetPayment(std::int32_t code, std::int32_t terminal, const std::string& waybill, const std::string& name);
    // The payment and every discount given up; refresh: the labels and
    // the lines' prices follow.
    void ResetPaymentType(bool refresh);
    // The discount set, loaded on first use; null without shop discounts.
    TWareDiscounts* Discounts();
    void SetChosenDiscount(TWareDiscount* discount, const std::string& cardText);
    void RefreshPaymentLabels();
    void RefreshDiscountLabel();
    void ShowHelp(bool shown);
    // The group discount's row follows the payment and the discounts.
    void RefreshHelp();
    // Every line priced again (the discount or the payment changed).
    void RepostLines();
    void Error(const std::string& text, const std::string& caption = "Ошибка");
    void Decline();
    void RefreshLines();
    // The selected row's colour: grey on a shop order's line, light blue
    // on the others.
    void RefreshSelectionColour();
    void RefreshState();
    // The picker for a new line (limited to the group unless -1); without
    // a picker the search field takes the entry.
    void NewLine(std::int32_t hotKeyGroup = -1);
    bool CheckBeforeFinish();
    bool Ask(const std::string& text, const std::string& caption);
    TShopFocus Focus() const;
    bool HandleKey(QKeyEvent* event);

    TWareSellFormParts parts_;
    TShopSaleContext context_;
    // The statement account held while a statement payment is chosen.
    std::unique_ptr<IShopAccount> account_;
    std::unique_ptr<TShopPendingRecords> pending_;
    // The sale between its stock step and its recording, beside the kept
    // ones.
    std::unique_ptr<TShopOpenSales> openSales_;
    std::unique_ptr<IMarkingCheck> markingCheck_;
    std::unique_ptr<TWareEntry> entry_;
    std::unique_ptr<TShopSaleFinisher> finisher_;
    std::unique_ptr<TShopPorts> shopPorts_;
    std::unique_ptr<TWareDiscounts> discounts_;
    TWareDiscount* group_ = nullptr;  // owned by discounts_
    std::string groupCard_;
    bool discountsUnavailable_ = false;
    TShopClientDiscount clientDiscount_;
    std::string paymentName_;  // the payment type record's name
    std::string statementInfo_;
    bool isReturn_ = false;
    bool prepared_ = false;
    bool driving_ = false;  // Accept is driving the chain
    rtl::Currency soldFuel_;
    QLabel* found_ = nullptr;
    QLabel* soldFuelLabel_ = nullptr;
    QLabel* payment_ = nullptr;
    QLabel* paymentInfo_ = nullptr;
    QLabel* discount_ = nullptr;
    QWidget* touchPanel_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QWidget* helpPanel_ = nullptr;
    std::vector<QPushButton*> helpRows_;
    QLineEdit* search_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLabel* total_ = nullptr;
    QLineEdit* paid_ = nullptr;
    QLabel* change_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTimer* watchdog_ = nullptr;
    QTimer* attraction_ = nullptr;
    bool attracting_ = false;
    bool attractionLime_ = false;
    std::uint32_t attractionStart_ = 0;
    // The chain stood waiting for the customer's cash at the last refresh.
    bool awaitingCash_ = false;
    // The window was placed once (a saved placement, else the screen's
    // centre).
    bool placed_ = false;
    // The catalogue's picker is open for a new line; codes scanned
    // meanwhile close it and wait here.
    bool picking_ = false;
    std::vector<std::string> scannedWhilePicking_;
    devices::TEcrEvents* events_ = nullptr;
    bool eventsAreProgram_ = false;
};

}  // namespace ui
}  // namespace station
