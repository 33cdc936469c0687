// Finishing a shop sale or return: the chain of steps the sale window
// builds when the operator accepts (stock, statement account, receipts),
// how Accept and Decline drive it forward and back, and the recording of
// the finished operation (FinishShopOp).
//
// The finisher holds no widget. The window gives it the lines and the
// payment, forwards Accept, Decline, the register's events and its
// watchdog's timeout, and shows what View() says (total text, state label,
// button captions and whether they are enabled).
//
// Recording after payment and receipt must not lose the sale: when the
// storage refuses the rows, the operation is kept as a file in the pending
// folder and written again at the next start or sale until it is in, and
// the operator is told (TShopPendingRecords).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/shop/shop_storage.h"
#include "station/shop/shop_state_handlers.h"

namespace data {
class TShopEventLog;
}

namespace station {

class TCashState;

// A line of the sale window: the ware with its line fields and the line's
// flags (bit 0 paid fully by bonuses, bit 1 full bonus section, bit 2 the
// price was entered by the operator, bit 3 the price came from a marking
// code).
struct TShopCardResult;

struct TSaleLine : data::TWareRecord {
    std::uint32_t Flags = 0;
    bool OrderLine = false;
};
using TSaleLines = std::vector<TSaleLine>;

// The sale receipt a return refers to, with the quantities returned now.
struct TReturnSource {
    std::int32_t checkId = -1;
    // The operator chose the return outside a receipt of the shift (only
    // offered under "Разрешить возврат товаров вне смены").
    bool outsideShift = false;
    // The sale's card transactions a card return refunds (-1: none).
    std::int32_t cardTransId = -1;
    std::int32_t lnrTermId = -1, lnrTransId = -1;
    std::int32_t bonusTermId = -1, bonusTransId = -1;
};

// The storage rows of one finished operation, as they go into the shop
// storage in one transaction; also the form kept while the storage refuses
// them.
struct TShopOpRows {
    data::TCheckRecord check;
    std::vector<data::TSellRecord> sells;
    std::int32_t returnCheckId = -1;  // a return: the sale receipt whose returned quantities grow
    struct TReturned {
        std::int32_t ware = 0;
        double quantity = 0;
        std::string mark;
    };
    std::vector<TReturned> returned;
    // A sale made with a discount card: the card's text and the discount
    // it gave; no text, no row.
    std::string discountCard;
    double cardDiscount = 0;
};

// A row of a bundle's component (it names the bundle it was sold in).
bool IsBundleComponent(const data::TSellRecord& row);

// Writes the rows in one storage transaction; the check id of the sell
// rows is the one RecordCheck gives, and the answer. Raises on failure
// after rolling back.
std::int32_t WriteShopOpRows(data::TShopStorage& storage, const TShopOpRows& rows);

// The text form of kept rows, and its reader: false with the reason on a
// damaged text.
std::string ShopOpRowsToText(const TShopOpRows& rows);
bool ShopOpRowsFromText(const std::string& text, TShopOpRows& rows, std::string& error);

// Operations whose rows the storage refused, kept one file each in a
// folder of the data folder until they are written.
class TShopPendingRecords {
public:
    explicit TShopPendingRecords(std::string folder) : folder_(std::move(folder)) {}

    const std::string& Folder() const { return folder_; }
    // Keeps the rows; false when even the file could not be written.
    bool Keep(const TShopOpRows& rows, std::string& error);
    // Writes every kept operation, oldest first, and removes its file once
    // written. Answers how many are still waiting; a damaged file is set
    // aside as ".bad" and counted in damaged.
    int RetryAll(data::TShopStorage& storage, int* damaged = nullptr);
    int Count() const;

private:
    std::string folder_;
};

// Whether a sale or return goes through the bonus card, and whether
// after its payment. A return follows its sale: the bonus card when the
// sale had one, after the payment when the sale's card paid before the
// bonuses. A sale asks the schemes only when its payment carries no bonuses
// of its own, a ware option asks for bonuses (accrual, or payment by
// bonuses of a cash-domain sale) and a bonus terminal exists; the card
// comes first when it gives a discount the payment must see, except for an
// LNR or discounted payment card, which pay before it.
struct TBonusCardInput {
    bool isReturn = false;
    std::int32_t saleBonusTran = -1, saleCardTran = -1;  // a return's sale
    bool paymentCarriesBonuses = false;
    bool accrueOption = false, payOption = false;
    bool cashDomain = false;
    bool lnrOrDiscountCard = false;
    std::int32_t bonusTerminal = -1;
    bool applies = false, bonus = false, discount = false;  // the schemes' answer
};
struct TBonusCardDecision {
    bool use = false;
    bool afterPayment = false;
};
TBonusCardDecision DecideBonusCard(const TBonusCardInput& in);

// The steps of a chain before its receipts, in order.
enum class TFinishStep {
    Stock,
    BonusBefore,
    LnrPartRefund,  // a return gives the sale's LNR part back first
    BankCard,
    CardPreDebit,
    Card,
    Statement,
    RestByCard,  // the rest after LNR or bonuses, by a payment card the operator picks
    BonusAfter,
};
struct TFinishChainInput {
    bool isReturn = false;
    std::int32_t payment = 0;
    bool cards = false;  // a card manager exists
    bool useBonus = false, bonusAfterPayment = false;
    std::int32_t saleLnrTerminal = -1;  // a return's sale
    bool bankPayment = false;           // the payment is the terminal's payment card
    bool preDebit = false;              // an LNR sale whose terminal pre-debits
    bool restByCard = false;            // a rest payment belongs to a card terminal
    bool account = false;               // a statement account is held
};
std::vector<TFinishStep> PlanFinishChain(const TFinishChainInput& in);

// What recording needs besides the steps' context.
struct TShopRecordServices {
    data::TShopEventLog* eventLog = nullptr;
    TCashState* cash = nullptr;
    TShopPendingRecords* pending = nullptr;
    // The operator is told (text, caption) when a recording is kept.
    std::function<void(const std::string& text, const std::string& caption)> tell;
    // The main information pane and the journals refresh.
    std::function<void()> refreshInfo;
    // The cashier of the register for the end record.
    std::int32_t cashierId = -1;
};

// What the window shows while finishing.
struct TFinishView {
    std::string totalText;
    std::string stateText;
    bool stateGreen = true;
    std::string acceptCaption = "ОК";
    std::string declineCaption = "Отмена";
    bool acceptEnabled = true;
    bool declineEnabled = true;
};

class TShopSaleFinisher {
public:
    TShopSaleFinisher(TShopSaleContext& context, TShopRecordServices record);
    ~TShopSaleFinisher();
    TShopSaleFinisher(const TShopSaleFinisher&) = delete;
    TShopSaleFinisher& operator=(const TShopSaleFinisher&) = delete;

    // ---- Set by the window before Accept ----
    bool isReturn = false;
    std::int32_t paymentType = 0;
    std::int32_t terminal = -1;
    // The paid-sum field; empty: not entered.
    std::optional<rtl::Currency> paidSumField;
    std::string waybillNumber;
    TReturnSource returnSource;
    // The chosen ware discount group's card text (the bill's card number).
    std::string discountCardText;
    // A coupon or statement payment's client discount on the receipt sum:
    // the total after it; absent: no such discount.
    std::function<rtl::Currency(rtl::Currency total)> clientDiscountedTotal;
    // The payments that may pay the rest after an LNR card or bonuses in a
    // sale on the window's terminal (card coupons and the payment cards of
    // the other terminals); absent: none.
    std::function<TPaymentTypeRecs(std::int32_t terminal)> restPaymentTypes;
    // The finisher changed the window's payment (paymentType, terminal):
    // bonuses made a cash sale LNR, a rollback took it back to cash, or the
    // rest went back to LNR; the window refreshes its labels.
    std::function<void()> onPaymentChanged;
    // Checks before finishing besides the lines' presence (the quantity
    // checks and the price refresh of the window); absent: none.
    std::function<bool()> checkBeforeFinish;
    // The ware sale lock of the main computer for a non-desktop storage
    // (kind, text, refusal out); absent: no lock can be had.
    std::function<bool(std::uint8_t kind, const std::string& text, std::string& reason)> requestShopOperation;
    std::function<void()> releaseShopOperation;
    // The window closes after a recorded operation.
    std::function<void()> onRecorded;
    // Every step rolled back or skipped: the window keeps its lines and
    // takes a new paid sum.
    std::function<void()> onRolledBack;
    // The buyer on the sale's receipts, asked when finishing starts: the
    // station's current one, or the buyer's dialog when the operator wants
    // buyer data entered; false when the operator cancels it, and the sale
    // does not start. Absent: nobody named.
    std::function<bool(devices::TCustomerInfo& customer)> customerData;
    // The goods receipt of this workstation's last sale, offered when the
    // chain ends with the printer option set (printed without asking with
    // the auto-print option); absent: none.
    std::function<bool()> goodsReceiptOnPrinter;
    std::function<bool()> goodsReceiptAutoPrint;
    std::function<void()> printLastGoodsReceipt;

    // ---- The window's calls ----
    // Busy exactly while a step is current.
    bool Busy() const { return current_ != nullptr; }
    void Accept(const TSaleLines& lines);
    void Decline();
    // While the chain runs with an LNR bill: the rest is paid by rec (one
    // of the bill's rest payments); the window's previous payment record is
    // kept in the bill.
    void SetRestPayment(const TPaymentTypeRec& rec, const TPaymentTypeRec& previous);
    // The paid-sum field while the chain runs. Only a bill that waits for
    // the customer's cash takes it: its paid sum becomes the field's
    // value, never less than what is left to pay (an empty field: that
    // sum). False when the bill does not wait for cash.
    bool TakePaidSumField(std::optional<rtl::Currency> field);
    // The change shown while the chain runs: the bill's paid sum less what
    // is to pay, or for an LNR bill the field's value less it; nothing
    // when idle or when that is negative.
    std::optional<rtl::Currency> BusyChange(std::optional<rtl::Currency> field) const;
    // A register event; true when the current step took it.
    // A card manager's result, taken on the main thread by the card step
    // that waits for its transaction; false when no step took it.
    bool HandleCardEvent(const TShopCardResult& result);
    bool HandleEcrEvent(const devices::TEcrEvent& event);
    void WatchdogFired();
    const TFinishView& View() const { return view_; }
    // The window's total (sum of the lines' costs).
    static rtl::Currency LinesTotal(const TSaleLines& lines);

    // Tests and the window: the running chain.
    TShopStateHandler* Current() const { return current_; }
    TShopStateHandler* First() const { return first_.empty() ? nullptr : first_.front().get(); }
    const TBillInfo* Bill() const { return bill_.get(); }
    // The last recording: the check id written (-1: kept or failed).
    std::int32_t LastCheckId() const { return lastCheckId_; }
    std::int32_t WatchdogTid() const { return watchdogTid_; }

private:
    bool CheckBeforeFinish();
    void BuildFinishChain();
    void TakeBillPayment();
    // The card payment's terminal registers the receipts of its sales.
    bool TerminalRegistersReceipts(std::int32_t payment, std::int32_t term) const;
    // A receipt step about to run after the chain stood waiting takes the
    // cash the customer gave then.
    void RefreshCashGiven();
    void InvokeStateHandler();
    void AnalyzeStoppedHandler();
    void AdjustUIToCurrentHandler();
    void CancelStateHandler();
    void DoOnStatesFinished();
    void FinishShopOp();
    std::string TotalText(bool withDiscount) const;

    TShopSaleContext& context_;
    TShopRecordServices record_;
    std::unique_ptr<TBillInfo> bill_;
    std::vector<std::unique_ptr<TShopStateHandler>> first_;
    TShopStateHandler* current_ = nullptr;
    bool forward_ = true;
    TSaleLines lines_;
    data::TWareRecords records_;
    rtl::Currency total_;
    devices::TCustomerInfo customer_;
    bool locked_ = false;
    TFinishView view_;
    std::int32_t lastCheckId_ = -1;
    std::int32_t watchdogTid_ = -1;
    std::function<void(std::int32_t)> prevStart_;
    std::function<void()> prevStop_;
};

// The rounding of FinishShopOp, alone for its tests: each line's
// discounted unit price and cost for the bill's receipt discount, the
// difference above 10 minor units put on the last line whose cost equals
// its unit price (else on the last line's cost).
struct TRecordedLine {
    rtl::Currency unitPrice;
    rtl::Currency cost;
    rtl::Currency discount;
};
std::vector<TRecordedLine> PriceRecordedLines(const TSaleLines& lines, rtl::Currency total, rtl::Currency discountSum);

// The discount a discount card gave on the lines: each line's original
// price less its price, times its quantity, rounded to the money unit;
// none when the sale goes to the full-bonus section or its payment keeps
// it off the fiscal register.
double DiscountCardSaleSum(const TSaleLines& lines, bool fullBonusSection, bool offEcr);

}  // namespace station
