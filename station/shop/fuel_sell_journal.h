// The fuel sale journal's logic ("Журнал реализации"): this workstation's
// fuel outputs of the station table "output", their payment names, the
// filter, which columns and buttons show, whether a row's payment may be
// changed, the deletion of an overflow and the goods receipt of a row. The
// window (station/shop/ui) only shows what this says.
//
// An overflow's deletion books its statistics back and deletes the row in
// one transaction of the station database; its event record is written
// after the commit, so a failed deletion leaves neither the row gone nor a
// record that a replay would book back a second time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "station/shop/goods_receipts.h"

namespace db {
class IDeskConnection;
}
namespace data {
class TOverflowDeletionRec;
class TPaymentTypeChangeRec;
}  // namespace data
namespace pumps {
struct TFuelReceipt;
}
namespace terminals {
class TCouponNumbersRecord;
}

namespace station {

class IPaymentTypeChanger;

// One row of "output".
struct TFuelJournalRow {
    std::int64_t rowId = 0;
    rtl::TDateTime timeStamp;
    std::int32_t pumpNo = 0, tankNo = 0, productCode = 0;
    double amount = 0;
    rtl::Currency price, cost;
    std::int32_t paymentType = 0, paymentInfo = 0, additionalPaymentInfo = 0;
    std::uint8_t discountType = 0;
    double discountValue = 0;
    bool checkPrinted = false;
    double density = 0;
    std::int32_t wsid = 0, ecrSection = 0;
    double temperature = 0, normalizedDensity = 0, normalizedVolume = 0;
    std::string wayBillNumber;
    std::int32_t fuelClass = 0, wholesaleId = 0;
    bool isTrailer = false;
    std::int32_t sectionNumber = 0;
    std::int64_t eventGroupId = 0;
    // Calculated.
    std::string paymentName, productName, clientName, carNumber, isTrailerText;
    std::int32_t sideNumber = 0;
};

// The statement accounts as the fuel journal checks and books them.
class IFuelJournalAccounts {
public:
    enum class TState { Missing, NotServed, WrongProduct, Ok };
    enum class TLimit { Ok, CreditExceeded, LimitExceeded };
    virtual ~IFuelJournalAccounts() = default;
    virtual TState State(std::int32_t paymentType, std::int32_t productCode) = 0;
    virtual TLimit CheckLimit(std::int32_t paymentType, std::int32_t productCode, rtl::Currency price, double amount,
                              rtl::TDateTime time) = 0;
    // The sale booked on the account at the cost the row books, so that a
    // money account is debited, or credited back, exactly what the journal
    // shows; a negative amount and cost credit it back.
    virtual void Book(std::int32_t paymentType, const TFuelJournalRow& row, double amount, rtl::Currency cost,
                      const std::string& waybill) = 0;
    // The account's own discount for the product now; false when it gives none.
    virtual bool Discount(std::int32_t paymentType, std::int32_t productCode, std::uint8_t& type, double& value)
    {
        return false;
    }
};

// A coupon kind as a payment change to it needs it.
struct TFuelCouponKind {
    bool inLiters = false;
    bool byMask = false;
    // The kind's payable limit of the row's amount (litre kinds) or cost
    // (money kinds).
    double limit = 0;
    // The kind's discount for the row's product; neutral when none.
    std::uint8_t discountType = 1;
    double discountValue = 0;
};

// The filter choices of cbFilter, in their order.
enum class TFuelJournalFilter { All, ByPump, ByPayment, ByProduct, ByPumpAndPayment, ByProductAndPayment };
const std::vector<std::string>& FuelJournalFilterNames();

struct TFuelJournalSettings {
    bool singlePaymentType = false;
    std::int32_t defaultPaymentType = 0;
    std::int32_t workplaceType = 0;  // 8: a wholesale loading point
    bool touchScreen = false;
    int pumpCount = 0;
    std::uint32_t ecrCapabilities = 0;
};

struct TFuelJournalServices {
    // A program option by its code; absent: core::IsOpt.
    std::function<bool(std::uint32_t option)> option;
    std::function<bool()> shiftOpen;
    std::function<bool()> adminMode;
    std::function<std::string(std::int32_t coupon)> couponPaymentName;
    // The card-reader driver manager's name of a card payment on a terminal; empty: none.
    std::function<std::string(std::int32_t code, std::int32_t terminal)> cardPaymentName;
    // The pump's side number and product name; false for an unknown pump.
    std::function<bool(std::int32_t pumpNo, std::int32_t& side, std::string& product)> pump;
    std::function<std::string(std::int32_t accountId)> accountCarNumber;
    std::function<std::string(std::int32_t accountId)> accountClientName;
    // Whether the coupon kind's numbers are entered by mask.
    std::function<bool(std::int32_t coupon)> numberedCoupon;
    // The statistics of the overflow booked back (TData::RecordOverflowDeletion).
    std::function<void(const data::TOverflowDeletionRec& overflow)> bookOverflowBack;
    // The overflow's event record, written after the commit.
    std::function<void(const data::TOverflowDeletionRec& overflow)> logOverflowDeletion;
    // The plug-ins told of a dose (negated for a deletion).
    std::function<void(const TFuelJournalRow& row, double amount)> recordDoze;
    std::function<void(const std::string& text, const std::string& caption)> showError;
    std::function<void(const std::string& text, const std::string& caption)> showInfo;
    std::function<bool(const std::string& text, const std::string& caption)> confirm;
    // FuelSellJournalChanged.
    std::function<void()> journalChanged;

    // ---- The payment change ----
    // The payment change and the payment type display; absent: the one the
    // main window registered (station::PaymentTypeChanger()).
    IPaymentTypeChanger* changer = nullptr;
    IFuelJournalAccounts* accounts = nullptr;
    // The pump, tank and product statistics of the sale (a negative amount
    // and cost take it out).
    std::function<void(const TFuelJournalRow& row, std::int32_t paymentType, double amount, rtl::Currency cost)>
        bookSale;
    // What bookSale keeps in memory (the pumps', tanks' and products' running
    // totals) taken back, with the same arguments, when the change does not
    // commit: the tables roll back by themselves, the totals do not.
    std::function<void(const TFuelJournalRow& row, std::int32_t paymentType, double amount, rtl::Currency cost)>
        unbookSale;
    // The pump's register section for a payment.
    std::function<std::int32_t(const TFuelJournalRow& row, std::int32_t paymentType)> ecrSection;
    // The payment category and whether a payment is fiscal.
    std::function<int(std::int32_t paymentType)> paymentCategory;
    std::function<bool(std::int32_t paymentType)> isFiscal;
    // The register's return or sale receipt of the row; false with the reason.
    std::function<bool(const TFuelJournalRow& row, bool isReturn, std::string& error)> registerFuelReceipt;
    // The change's event record: the row before and after.
    std::function<void(const TFuelJournalRow& before, const TFuelJournalRow& after)> logPaymentTypeChange;

    // ---- Coupons, discounts and whole litres of a payment change ----
    // The coupon kind of a code for the row; nullopt for an unknown kind.
    std::function<std::optional<TFuelCouponKind>(std::int32_t coupon, const TFuelJournalRow& row)> couponKind;
    // The numbered coupons entered for the row; false when cancelled.
    // total: litres or money units of the entered coupons.
    std::function<bool(std::int32_t coupon, const TFuelJournalRow& row, terminals::TCouponNumbersRecord& numbers,
                       std::int32_t& total)>
        enterCouponNumbers;
    // The entered coupons registered as used, after the commit.
    std::function<void(std::int32_t coupon, const terminals::TCouponNumbersRecord& numbers)> registerUsedCoupons;
    // Whether a payment may be used now.
    std::function<bool(std::int32_t paymentType)> paymentAllowed;
    // The product's own discount for ml of the row paid so; false when none.
    std::function<bool(const TFuelJournalRow& row, std::int32_t paymentType, std::int64_t ml, std::uint8_t& type,
                       double& value)>
        productDiscount;
    // The rounding to whole litres (DozeRoundTypeByLitrCalc) and of a dose
    // bought for money (0 half up, 1 half to even, 3 up, others down).
    std::function<int()> litreRoundType;
    std::function<int()> doseRoundType;
    // The payment type of a rounding output, and the output of the pump
    // that books it (inside the change's transaction).
    std::function<std::int32_t()> roundingPaymentType;
    std::function<void(const TFuelJournalRow& row, std::int32_t paymentType, double amount)> recordRoundingOutput;
};

// The event record of a payment change: the row before and after.
void FillPaymentTypeChangeRecord(const TFuelJournalRow& before, const TFuelJournalRow& after,
                                 data::TPaymentTypeChangeRec& record);
// The register's fuel receipt of a row, in the row's section at its cost.
void FillFuelJournalReceipt(const TFuelJournalRow& row, pumps::TFuelReceipt& receipt);

// The statement accounts of the station data module.
class TData;
std::unique_ptr<IFuelJournalAccounts> StationFuelJournalAccounts(TData& data);
// The data module's side of a payment change: bookSale and unbookSale on
// its pumps', tanks' and products' totals, and the register section of the
// row's pump.
void BindStationFuelJournalModels(TData& data, TFuelJournalServices& services);

class TFuelSellJournalLogic {
public:
    TFuelSellJournalLogic(db::IDeskConnection& station, std::int32_t wsid, TFuelJournalSettings settings,
                          TFuelJournalServices services);

    // ---- Showing ----
    // Columns and panes by the options; the rows loaded, the filter reset,
    // the last row current.
    void Show();
    void Refresh();
    const std::vector<TFuelJournalRow>& Rows() const { return shown_; }
    int Current() const { return current_; }
    void SetCurrent(int index);
    const TFuelJournalRow* CurrentRow() const;
    void GoToLast();

    bool ColumnVisible(const std::string& field) const;
    bool filterPaneVisible = false, navigatorVisible = true, buttonPanelVisible = true;
    bool paymentButtonVisible = true, cassCopyButtonVisible = false;
    bool busy = false;

    // ---- Filter ----
    // False (nothing changed) for a choice other than the first without a row.
    bool SetFilter(TFuelJournalFilter filter);
    TFuelJournalFilter Filter() const { return filter_; }
    // "WSID=1" or "(WSID=1) AND (condition)".
    const std::string& FilterText() const { return filterText_; }

    // ---- Rows ----
    std::string PaymentName(const TFuelJournalRow& row) const;
    // Whether the row's payment may be changed now (else it is only shown).
    bool MayChangePayment(const TFuelJournalRow& row) const;
    // The payment button, a double click or Enter: the row's payment shown,
    // or changed when it may be; true when changed.
    bool ChangePayment();
    // Delete on an overflow row: true when it was deleted.
    bool DeleteOverflow();
    // The goods receipt of the current row; false with "Нет данных для печати" told.
    bool FuelCheckData(TFuelCheckData& data) const;
    // Escape closes the journal with its option.
    bool EscapeCloses() const;

private:
    bool Option(std::uint32_t code) const;
    void Load();
    void Calculate(TFuelJournalRow& row) const;
    bool Matches(const TFuelJournalRow& row) const;
    std::string Condition(const TFuelJournalRow& row) const;
    [[noreturn]] void Error(const std::string& text);
    bool Confirm(const std::string& text) const;

    db::IDeskConnection& station_;
    std::int32_t wsid_;
    TFuelJournalSettings settings_;
    TFuelJournalServices services_;
    std::vector<TFuelJournalRow> all_, shown_;
    int current_ = -1;
    TFuelJournalFilter filter_ = TFuelJournalFilter::All;
    std::optional<TFuelJournalRow> filterRow_;
    std::string filterText_;
    std::vector<std::string> hiddenColumns_;
};

}  // namespace station
