// The ware sale journal's logic ("Журнал продаж товаров"): this
// workstation's shop sale lines of the shift with their receipt's payment,
// the ware filter, which buttons a row enables, the journal's print, the
// goods receipt of a sale and the change of a receipt's payment type.
//
// A payment change is a correction of the sale, and it must not be left
// half done: the old account is credited back, the new one debited and the
// receipt rewritten in one transaction of the station database (and of the
// trade database when the shop lives there), so a refusal or a failure of
// any of them leaves none made. The register's return and sale receipts are
// device work and run after the commit; one the register does not take is
// shown and logged with what is left to print by hand, never passed over.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/shop/shop_storage.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace db {
class IDeskConnection;
}
namespace data {
class TShopEventLog;
class TAccountWares;
}  // namespace data
namespace report {
struct TPreparedReport;
}
namespace devices {
class TCheckCopy;
class TEcr;
}  // namespace devices

namespace station {

class TCashState;
class IPaymentTypeChanger;

inline constexpr char kWareSellJournalTemplate[] = "rud.WareSellJournal";

struct TWareJournalRow {
    rtl::TDateTime timeStamp;
    bool isReturn = false;
    std::int32_t wareCode = 0;
    double amount = 0;
    std::int32_t measuringUnits = 0;
    double price = 0, cost = 0;
    std::int32_t ecrSection = 0, wsid = 0, checkId = 0, paymentId = 0;
    std::string waybillNumber;
    // Calculated.
    std::string unitsName, wareName, paymentName, clientName, carNumber;
};

// The statement accounts as the journal checks and books them.
class IJournalAccounts {
public:
    enum class TState { Missing, NoWares, NotServed, MustBeArrested, Ok };
    virtual ~IJournalAccounts() = default;
    virtual TState State(std::int32_t accountNumber) = 0;
    virtual bool CanDebit(std::int32_t accountNumber, rtl::Currency amount) = 0;
    virtual void Debit(std::int32_t accountNumber, const data::TAccountWares& wares, const std::string& waybill,
                       rtl::Currency amount, rtl::TDateTime time) = 0;
    virtual std::string CarNumber(std::int32_t accountNumber) { return {}; }
    virtual std::string ClientName(std::int32_t accountNumber) { return {}; }
};

struct TWareJournalServices {
    std::function<bool(std::uint32_t option)> option;  // absent: core::IsOpt
    std::function<bool()> shiftOpen;
    std::function<bool()> adminMode;
    bool singlePaymentType = false;
    // The card payment names of the terminals by code.
    std::map<std::int32_t, std::string> cardPaymentNames;
    std::function<std::string(std::int32_t code)> paymentDisplayName;
    // The payment change and the payment type display; absent: the one the
    // main window registered (station::PaymentTypeChanger()).
    IPaymentTypeChanger* changer = nullptr;
    IJournalAccounts* accounts = nullptr;
    TCashState* cash = nullptr;
    data::TShopEventLog* eventLog = nullptr;
    // The register's receipt of the check with the payment (a return of the
    // old payment or a sale of the new one); false with the reason when the
    // register did not take it.
    std::function<bool(const data::TWareCheck& check, std::int32_t paymentId, bool isReturn, std::string& error)>
        registerReceipt;
    // Whether a payment keeps its receipt's prices off the register: the
    // new sale receipt of a payment correction then has no paid sum and no
    // discount. Absent: none does.
    std::function<bool(std::int32_t paymentId)> isNonCashKeptOffEcr;
    std::function<void(const std::string& text, const std::string& caption)> showError;
    std::function<void(const std::string& text, const std::string& caption)> showBigError;
    std::function<void()> refreshInfo;
    std::function<void()> journalChanged;
};

class TWareSellJournalLogic {
public:
    // station: the station database (statement accounts live there).
    TWareSellJournalLogic(data::TShopStorage& storage, db::IDeskConnection& station, std::int32_t wsid,
                          TWareJournalServices services);
    ~TWareSellJournalLogic();

    // ---- Rows ----
    void RefreshData();
    void AppendNewSales();
    const std::vector<TWareJournalRow>& Rows() const { return shown_; }
    int Current() const { return current_; }
    void SetCurrent(int index);
    const TWareJournalRow* CurrentRow() const;
    std::int32_t LastCheckId() const { return lastCheckId_; }
    // Dropped on ConfigInstalled.
    void ClearWareNames();

    bool ColumnVisible(const std::string& field) const;
    // btnPayment: a sale row only.
    bool PaymentEnabled() const;

    // ---- Ware filter ----
    void SetWareFilter(std::int32_t wareCode);
    void ResetWareFilter() { SetWareFilter(-1); }
    std::int32_t WareFilter() const { return wareFilter_; }
    const std::string& WareFilterText() const { return wareFilterText_; }

    // ---- Payment ----
    // The payment button: shows the type or changes it; true when changed.
    bool ChangePayment();

    // ---- Printing ----
    std::unique_ptr<report::TPreparedReport> PrepareJournal(const std::string& shopName, std::int32_t relayOrder,
                                                            const std::vector<std::string>& templateFiles);
    // The goods receipt of the current row's receipt: null for a return; an
    // error raised when it cannot be loaded.
    std::unique_ptr<devices::TCheckCopy> CurrentReceiptCopy(rtl::TDateTime& time);

private:
    bool Option(std::uint32_t code) const;
    std::vector<TWareJournalRow> Load(std::int32_t afterCheck);
    void Calculate(TWareJournalRow& row);
    void Reshow();
    bool ChecksOfAccount(std::int32_t account);
    void BookReceiptOnAccount(std::int32_t account, const data::TWareCheck& check, bool negate, bool checkOnly);
    void LogReceipt(const data::TWareCheck& check, std::int32_t paymentId, bool isReturn);
    [[noreturn]] void Error(const std::string& text);

    data::TShopStorage& storage_;
    db::IDeskConnection& station_;
    std::int32_t wsid_;
    TWareJournalServices services_;
    data::TWareInfoCache names_;
    std::vector<TWareJournalRow> all_, shown_;
    int current_ = -1;
    std::int32_t lastCheckId_ = 0;
    std::int32_t wareFilter_ = -1;
    std::string wareFilterText_ = "<нет>";
    std::vector<std::string> hiddenColumns_;
};

// The workstation's isNonCashKeptOffEcr: a non-cash sale kind that the
// station's payment rules keep off the fiscal register.
class TPaymentRules;
bool NonCashKeptOffEcr(const TPaymentRules& rules, std::int32_t paymentId);

// The statement accounts of the station data module.
class TData;
std::unique_ptr<IJournalAccounts> StationJournalAccounts(TData& data);

// The register's receipt of a stored check (TEcr::RegisterWareSale or
// RegisterWareReturn with the check's lines, priced unless the payment keeps
// them off the register): the registerReceipt of the workstation.
bool RegisterCheckOnEcr(devices::TEcr& ecr, data::TShopStorage& storage, const data::TWareCheck& check,
                        std::int32_t paymentId, bool isReturn, bool withPrices, std::string& error);

}  // namespace station
