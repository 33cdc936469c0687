// The steps of finishing a shop sale or return. Each step touches the
// outside world once (the stock, a statement account, the fiscal register)
// and can be undone; the finisher (shop_sale_finisher.h) runs them forward
// one after the other and, when the operator gives a sale up, rolls the
// finished ones back in reverse order.
//
// A step's state: 0 not run, 1 proceeding, 2 rolling back, 4 proceeded,
// 5 rolled back, 6 cancelled; Ok tells whether 4 or 5 came from success.
// Synchronous steps go from 1 straight to 4; the receipt step stays in 1
// until the register's event for its transaction arrives. Steps never
// return to 0: a retry calls Proceed or Rollback again.
//
// Everything here runs on the main thread; register events reach it there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/shop/shop_storage.h"
#include "data/shop/ware_messages.h"
#include "data/shop/ware_record.h"
#include "devices/station/fiscal/ecr_events.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "platform/rtl/currency.h"
#include "station/data/device_results.h"
#include "station/shop/bill_info.h"

namespace data {
class TEventLog;
}

namespace devices {
class TEcr;
}

namespace station {

class TShopOpenSales;

// The ware operations of the main computer as an auxiliary workstation
// reaches them over the station link. The link's request waits up to five
// minutes for the answer, so an implementation must keep the main thread's
// events flowing while it waits. Absent by default: an auxiliary
// workstation then refuses the stock step.
class IMainWareOperations {
public:
    virtual ~IMainWareOperations() = default;
    // False when the main computer could not be asked; result then holds
    // the reason in its error text.
    virtual bool PerformOnMain(const data::TWareOp& op, data::TWareOpResult& result) = 0;
};

// A client's statement account as the statement step debits it.
class IShopAccount {
public:
    virtual ~IShopAccount() = default;
    // Whether sum (negative: a refund) can be debited now.
    virtual bool CanDebitWares(const std::vector<data::TWareRecord>& lines, rtl::Currency sum) = 0;
    // Set by a refused CanDebitWares when the credit is what was exceeded.
    virtual bool CreditExceeded() const { return false; }
    virtual void DebitWares(const std::vector<data::TWareRecord>& lines, const std::string& waybill,
                            rtl::Currency sum) = 0;
    virtual rtl::Currency AvailableSum() = 0;
    virtual std::string ClientName() const { return {}; }
    virtual std::string ClientInn() const { return {}; }
    virtual std::int32_t Number() const { return 0; }
    virtual std::string Name() const { return {}; }
    virtual std::string CarNumber() const { return {}; }
};

class IShopCards;

// What the steps need of the workstation. Dialogs default to the core's
// boxes; the rest is absent unless given.
struct TShopSaleContext {
    data::TShopStorage* storage = nullptr;  // the storage of the main computer
    bool mainComputer = true;
    IMainWareOperations* mainWareOps = nullptr;  // an auxiliary workstation's link
    std::uint8_t wsid = 0;
    devices::TEcr* ecr = nullptr;
    // Error box (text, caption).
    std::function<void(const std::string& text, const std::string& caption)> showError;
    // A yes/no question (text, caption); true on yes.
    std::function<bool(const std::string& text, const std::string& caption)> confirm;
    // The window's register watchdog: started for an awaited transaction,
    // stopped when its event arrives.
    std::function<void(std::int32_t tid)> startWatchdog;
    std::function<void()> stopWatchdog;
    // A payment type that prints no fiscal receipt; none by default.
    std::function<bool(std::int32_t paymentType)> isNonFiscalPaymentType;
    // The station's receipt advertising texts (already trimmed).
    std::vector<std::string> advertisingTexts;
    // A receipt's lines as the plug-ins see them before it is printed.
    struct TPluginReceiptLine {
        std::int32_t wareCode = 0;
        double quantity = 0;
        double unitPrice = 0;  // before the discount
        double amount = 0;     // after it
    };
    // The plug-ins' word on a receipt about to be printed (return or sale,
    // its payment, the cash given and its lines): their text, lines joined
    // by CR LF, goes among the receipt's extra lines; absent: none.
    std::function<std::string(bool isReturn, std::int32_t paymentType, double cashGiven,
                              const std::vector<TPluginReceiptLine>& lines)>
        receiptPlugins;
    // The statement account of a statement sale; null otherwise.
    IShopAccount* account = nullptr;
    // The card manager of the card, payment card and bonus steps; absent:
    // the chain has no card steps.
    IShopCards* cards = nullptr;
    // The shop order being processed by the window (-1: none) and the total
    // its processed mark carries.
    std::int32_t shopOrderId = -1;
    rtl::Currency orderTotal;
    // Where the sale stays open from its stock step to its recording, so
    // that a start after a kill settles it; none: nowhere.
    TShopOpenSales* openSales = nullptr;
    // The agent's principal of a receipt (table Contractors) by id; absent
    // or false: none, the receipt carries no principal.
    std::function<bool(std::int32_t id, TContractor& contractor)> contractor;
    // Where the receipt step notes a principal's data it could not print;
    // none: the notes go to the program log only.
    data::TEventLog* eventLog = nullptr;

    void ShowError(const std::string& text, const std::string& caption = "Ошибка") const;
    bool Confirm(const std::string& text, const std::string& caption) const;
};

// Payment types of the cash domain (cash, cash with discount, LNR).
bool IsCashDomainPayment(std::int32_t paymentType);

class TShopStateHandler {
public:
    enum : std::uint8_t { NotRun = 0, Proceeding = 1, RollingBack = 2, Proceeded = 4, RolledBack = 5, Cancelled = 6 };

    // Links prev's Next to this step.
    TShopStateHandler(TBillInfo& bill, const TShopSaleContext& context, TShopStateHandler* prev);
    virtual ~TShopStateHandler() = default;
    TShopStateHandler(const TShopStateHandler&) = delete;
    TShopStateHandler& operator=(const TShopStateHandler&) = delete;

    virtual void Proceed(const data::TWareRecords& lines) = 0;
    virtual void Rollback() = 0;
    virtual bool IsRolledBack() const { return State == RolledBack; }
    virtual void Cancel() = 0;
    virtual bool IsActive() const { return State == Proceeding || State == RollingBack; }
    virtual bool Succeeded() const { return Ok; }
    virtual std::string GetErrorText() const = 0;
    virtual std::string GetRetryText() const = 0;
    virtual std::string GetRetryRollbackText() const = 0;
    virtual std::string GetSkipText() const = 0;
    virtual std::string GetOkText() const { return "Ок"; }
    // True when the event was this step's transaction.
    virtual bool HandleEcrEvent(const devices::TEcrEvent& event) { return false; }
    virtual bool CanCancel() const { return false; }
    virtual void Finish() {}
    // The class name the log texts use.
    virtual const char* LogName() const = 0;

    TBillInfo& Bill;
    TShopStateHandler* Prev = nullptr;
    TShopStateHandler* Next = nullptr;
    std::uint8_t State = NotRun;
    bool Ok = false;

protected:
    // "Ошибка в магазине: <message>" in the log and an error box.
    void ReportError(const std::exception* error) const;
    // A step's work between its running and its finished state: Ok is what
    // the work answers, false when it throws (reported).
    void RunStep(std::uint8_t running, std::uint8_t finished, const std::function<bool()>& work);
    void LogCalled(const std::string& name) const;
    void LogInfo(const std::string& text) const;

    const TShopSaleContext& context_;
};

// Moves the sold or returned quantities out of or into the shop stock.
class TQuantityChangerStateHandler final : public TShopStateHandler {
public:
    using TShopStateHandler::TShopStateHandler;

    void Proceed(const data::TWareRecords& lines) override;
    void Rollback() override;
    void Cancel() override;
    std::string GetErrorText() const override;
    std::string GetRetryText() const override { return "Повторить обновление остатков"; }
    std::string GetRetryRollbackText() const override { return "Повторить восстановление остатков"; }
    std::string GetSkipText() const override { return "Пропустить восстановление остатков"; }
    const char* LogName() const override { return "TQuantityChangerStateHandler"; }

    // The work of both directions; true on success.
    bool ChangeQuantities(bool rollback);

private:
    data::TWareRecords lines_;
};

// Debits or refunds the client's statement account.
class TListPaymentStateHandler final : public TShopStateHandler {
public:
    TListPaymentStateHandler(TBillInfo& bill, const TShopSaleContext& context, IShopAccount& account,
                             TShopStateHandler* prev)
        : TShopStateHandler(bill, context, prev), account_(account)
    {
    }

    void Proceed(const data::TWareRecords& lines) override;
    void Rollback() override;
    void Cancel() override;
    std::string GetErrorText() const override;
    std::string GetRetryText() const override { return "Повторить дебетование счёта"; }
    std::string GetRetryRollbackText() const override { return "Повторить восстановление счёта"; }
    std::string GetSkipText() const override { return "Пропустить восстановление счёта"; }
    const char* LogName() const override { return "TListPaymentStateHandler"; }

    bool DebitAccount(bool rollback);

private:
    IShopAccount& account_;
    data::TWareRecords lines_;
};

// One fiscal receipt of the sale (all lines, one group of lines on a
// register that splits receipts, or one line of a return).
class TReceiptStateHandler final : public TShopStateHandler {
public:
    TReceiptStateHandler(TBillInfo& bill, const TShopSaleContext& context, std::int32_t principalId,
                         std::uint8_t agentAttribute, std::int32_t index, TShopStateHandler* prev,
                         rtl::Currency cashGiven, std::uint8_t taxSystem);

    void Proceed(const data::TWareRecords& lines) override;
    void Rollback() override;
    void Cancel() override;
    std::string GetErrorText() const override;
    std::string GetRetryText() const override { return "Повторить печать чека"; }
    std::string GetRetryRollbackText() const override { return "Повторить аннулирование чека"; }
    std::string GetSkipText() const override { return "Пропустить аннулирование чека"; }
    bool HandleEcrEvent(const devices::TEcrEvent& event) override;
    const char* LogName() const override { return "TEcrCheckStateHandler"; }

    std::int32_t Index() const { return index_; }
    // The receipt of this step was printed and not yet annulled.
    bool Printed() const { return printed_; }
    std::int32_t EcrTranId() const { return ecrTranId_; }
    bool SkipPrinting() const { return skipPrinting_; }
    void SetCashGiven(rtl::Currency cash) { cashGiven_ = cash; }
    rtl::Currency CashGiven() const { return cashGiven_; }
    const data::TWareRecords& Lines() const { return receiptLines_; }

private:
    data::TWareRecords receiptLines_;
    std::vector<devices::TEcrWare> printedWares_;
    std::uint8_t printedPaymentKind_ = 0;
    bool printed_ = false;
    std::int32_t ecrTranId_ = -1;
    bool skipPrinting_ = false;
    std::uint8_t taxSystem_ = 0;
    rtl::Currency cashGiven_;
    std::int32_t index_ = 1;
    std::uint8_t agentAttribute_ = 0;
    std::int32_t principalId_ = -1;
    TContractor principal_;
};

// What a terminal that registers receipts gets of a printed one: a
// position per printed line (ware or product code, quantity, price, sum,
// VAT rate, section, item type), the receipt's total and numbers, the
// step's agent attribute, kind 1 for a sale and 2 for a return.
rtl::IntfPtr<terminals::IReceiptData> TerminalReceiptOf(const devices::TEcrEvent& event,
                                                        const devices::TEtnCheckPrinted& printed,
                                                        std::uint8_t agentAttribute);

// A line's sum after its own (a card terminal's) discount, in money units.
rtl::Currency DiscountedLineCost(const data::TWareRecord& line);

// A receipt line's element of the register's ware list. With prices, the
// price is the unit price after the line's discounts (its discounted cost
// over its quantity) and the discount the original price less that, per
// unit; without them both are 0.
devices::TEcrWare ReceiptEcrWare(const data::TWareRecord& line, rtl::Currency discountedCost, bool withPrices);

// The receipt discount spread over the lines in proportion to their sums,
// in money units; the shares add up to discount exactly (the last line
// takes what rounding leaves).
std::vector<rtl::Currency> DistributeDiscount(const std::vector<rtl::Currency>& sums, rtl::Currency discount);

// x rounded to the money unit (hundredths), half away from zero.
rtl::Currency RoundMoney(double x);

// Quantities compared in thousandths.
std::int64_t Qty1000(double quantity);

}  // namespace station
