/*
 * Holds the open shift's ware sales of one workstation as journal rows, prints them, copies a
 * receipt and moves a stored receipt to another payment type. Load turns storage rows into all_,
 * Reshow copies those that pass the ware filter into shown_, and current_ is an index into shown_.
 * ChangePayment checks the request, corrects the shop and station databases together, and then
 * updates the register's cash, prints receipts, writes the event log and reloads. Error shows a
 * refusal and throws EAbort, which ends the change quietly. The adapters at the end connect it to
 * the station's accounts and register.
 */
#include "station/shop/ware_sell_journal.h"

#include <algorithm>
#include <cctype>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/events/account_records.h"
#include "data/events/payment_types.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_sale_records.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/terminals/shared/payment_order.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_payment_types.h"
#include "station/data/payment_rules.h"
#include "station/data/accounts.h"
#include "station/data/cash_state.h"
#include "station/data/payment_type_change.h"
#include "station/data/station_data.h"
#include "station/shop/goods_receipts.h"

namespace station {
namespace {

using rtl::Variant;

constexpr std::uint32_t kOptWaybill = 0x50000020;      // "Вводить номер путевого листа"
// Paying for wares by list account needs this option and kOptListWares together; coupons need
// their own pair in the same way.
constexpr std::uint32_t kOptListSales = 0x00000200;    // "Разрешить отпуск по ведомостям"
constexpr std::uint32_t kOptListWares = 0x30004000;    // "Разрешить оплату по ведомости"
constexpr std::uint32_t kOptCouponSales = 0x00000080;  // "Разрешить отпуск по талонам"
constexpr std::uint32_t kOptCouponWares = 0x40000004;  // "Разрешить оплату по талонам"
constexpr std::uint32_t kOptChangeByAdmin = 0x00000400;  // "Разрешить изменение типа оплаты только администратору"
constexpr std::uint32_t kOptCorrectionReceipts = 0x20000002;  // "Печатать чеки при коррекции типа оплаты"
constexpr std::uint32_t kOptCashlessReceipts = 0x10000001;  // "Печатать безналичные чеки"

// Apart from the page counters, the bracketed names are the columns PrepareJournal registers under
// frdsSales and the variables it sets, so a rename has to be made in both places. The total sums
// SignedCost rather than Cost, which lets returns reduce it.
constexpr char kJournal[] = R"xml(<nr-report version="1" name="rud.WareSellJournal" title="Журнал продаж товаров">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="160">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" text="Журнал продаж товаров"/>
    <text left="0" top="70" width="1900" height="50" align="center" text="[ShopName], смена № [RelayOrder]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Sales" source="frdsSales" height="50">
    <header height="60">
      <text left="0" top="0" width="150" height="60" frame="ltrb" align="center" text="Время"/>
      <text left="150" top="0" width="120" height="60" frame="ltrb" align="center" text="Секция"/>
      <text left="270" top="0" width="100" height="60" frame="ltrb" align="center" text="Возв."/>
      <text left="370" top="0" width="150" height="60" frame="ltrb" align="center" text="Код"/>
      <text left="520" top="0" width="600" height="60" frame="ltrb" align="center" text="Наименование"/>
      <text left="1120" top="0" width="180" height="60" frame="ltrb" align="center" text="Кол-во"/>
      <text left="1300" top="0" width="120" height="60" frame="ltrb" align="center" text="Ед. изм."/>
      <text left="1420" top="0" width="200" height="60" frame="ltrb" align="center" text="Сумма"/>
      <text left="1620" top="0" width="280" height="60" frame="ltrb" align="center" text="Тип оплаты"/>
    </header>
    <text left="0" top="0" width="150" height="50" frame="ltrb" text="[TimeText]"/>
    <text left="150" top="0" width="120" height="50" frame="ltrb" align="right" text="[EcrSection]"/>
    <text left="270" top="0" width="100" height="50" frame="ltrb" align="center" text="[ReturnMark]"/>
    <text left="370" top="0" width="150" height="50" frame="ltrb" align="right" text="[WareCode]"/>
    <text left="520" top="0" width="600" height="50" frame="ltrb" text="[WareName]"/>
    <text left="1120" top="0" width="180" height="50" frame="ltrb" align="right" format="0.###" text="[Amount]"/>
    <text left="1300" top="0" width="120" height="50" frame="ltrb" text="[UnitsName]"/>
    <text left="1420" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[Cost]"/>
    <text left="1620" top="0" width="280" height="50" frame="ltrb" text="[PaymentName]"/>
    <footer height="60">
      <text left="1120" top="0" width="300" height="60" bold="1" text="Итого:"/>
      <text left="1420" top="0" width="200" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(SignedCost)]"/>
    </footer>
  </data>
</nr-report>)xml";

void RegisterLayout()
{
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kWareSellJournalTemplate, kJournal);
        return true;
    }();
    (void)once;
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The position of a column by its name in any case; -1 when absent.
int ColumnIndex(const db::TDeskRows& rows, const char* name)
{
    const std::string want = Lower(name);
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (Lower(rows.Columns[i]) == want) return static_cast<int>(i);
    return -1;
}

// A column the query does not return has index -1 and reads as an empty value, which Int, Dbl and
// Str turn into 0 or an empty string. The shared static lets the function return a reference for
// that case.
const Variant& At(const std::vector<Variant>& row, int index)
{
    static const Variant none;
    return index >= 0 && static_cast<std::size_t>(index) < row.size() ? row[static_cast<std::size_t>(index)] : none;
}

std::int32_t Int(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }
double Dbl(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToDouble(v); }
std::string Str(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }
rtl::TDateTime Time(const Variant& v)
{
    if (v.IsNull() || v.IsEmpty()) return {};
    // A date held as text is tried in the database's stored format first; other values and text
    // that does not parse go to the general conversion.
    rtl::TDateTime t;
    if (v.VType() == rtl::varString && db::ParseStoredDateTime(rtl::VarToStr(v), t)) return t;
    return rtl::VarToDateTime(v);
}

// Keeps the low 28 bits and drops the kind bits above them: 0x2000000F gives account 15.
// TStationJournalAccounts puts 0x20000000 back.
std::int32_t AccountNumber(std::int32_t code) { return code & 0x0FFFFFFF; }

// Sums of the journal's money: kept to the ten-thousandth.
rtl::Currency Money(double v) { return rtl::Currency::FromDouble(v); }

}  // namespace

TWareSellJournalLogic::TWareSellJournalLogic(data::TShopStorage& storage, db::IDeskConnection& station,
                                             std::int32_t wsid, TWareJournalServices services)
    : storage_(storage), station_(station), wsid_(wsid), services_(std::move(services)), names_(storage)
{
    RegisterLayout();
    if (services_.singlePaymentType) hiddenColumns_.push_back("PaymentName");
    // The waybill, client and car columns appear only with the three options together. Hiding
    // ClientName also spares Calculate the account lookups.
    const bool waybill = Option(kOptListSales) && Option(kOptListWares) && Option(kOptWaybill);
    if (!waybill)
        for (const char* f : {"WaybillNumber", "ClientName", "CarNumber"}) hiddenColumns_.push_back(f);
}

TWareSellJournalLogic::~TWareSellJournalLogic() = default;

bool TWareSellJournalLogic::Option(std::uint32_t code) const
{
    return services_.option ? services_.option(code) : core::IsOpt(code);
}

bool TWareSellJournalLogic::ColumnVisible(const std::string& field) const
{
    return std::find(hiddenColumns_.begin(), hiddenColumns_.end(), field) == hiddenColumns_.end();
}

// RefreshData passes 0 for the whole shift, AppendNewSales the last receipt it has seen, to get
// what was added since.
std::vector<TWareJournalRow> TWareSellJournalLogic::Load(std::int32_t afterCheck)
{
    const db::TDeskRows rows = storage_.OpenWorkstationSales(wsid_, afterCheck);
    // The columns found once for the whole shift, not once a row.
    const int timeStamp = ColumnIndex(rows, "TimeStamp"), isReturn = ColumnIndex(rows, "IsReturn"),
              wareCode = ColumnIndex(rows, "WareCode"), amount = ColumnIndex(rows, "Amount"),
              units = ColumnIndex(rows, "MeasuringUnits"), price = ColumnIndex(rows, "Price"),
              cost = ColumnIndex(rows, "Cost"), section = ColumnIndex(rows, "EcrSection"),
              wsid = ColumnIndex(rows, "WSID"), checkId = ColumnIndex(rows, "CheckID"),
              paymentId = ColumnIndex(rows, "PaymentID"), waybill = ColumnIndex(rows, "WaybillNumber");
    std::vector<TWareJournalRow> out;
    out.reserve(rows.Rows.size());
    for (const auto& r : rows.Rows) {
        TWareJournalRow row;
        row.timeStamp = Time(At(r, timeStamp));
        row.isReturn = Int(At(r, isReturn)) != 0;
        row.wareCode = Int(At(r, wareCode));
        row.amount = Dbl(At(r, amount));
        row.measuringUnits = Int(At(r, units));
        row.price = Dbl(At(r, price));
        row.cost = Dbl(At(r, cost));
        row.ecrSection = Int(At(r, section));
        row.wsid = Int(At(r, wsid));
        row.checkId = Int(At(r, checkId));
        row.paymentId = Int(At(r, paymentId));
        row.waybillNumber = Str(At(r, waybill));
        // Comes after the stored fields, since the names are derived from paymentId, wareCode and
        // measuringUnits.
        Calculate(row);
        out.push_back(std::move(row));
    }
    return out;
}

void TWareSellJournalLogic::Calculate(TWareJournalRow& row)
{
    const std::int32_t c = row.paymentId;
    if (data::IsListPaymentType(c))
        row.paymentName = rtl::Format("Счёт №%d", {AccountNumber(c)});
    else if (c == -2)
        row.paymentName = "ЛНР";
    else if (terminals::IsCardTermPaymentId(c)) {
        const auto it = services_.cardPaymentNames.find(c);
        row.paymentName = it != services_.cardPaymentNames.end() ? it->second : "<" + std::to_string(c) + ">(терминал)";
    } else
        row.paymentName = services_.paymentDisplayName ? services_.paymentDisplayName(c) : std::to_string(c);
    // Asks the accounts only when the client columns are shown; otherwise both fields stay as they
    // were.
    if (data::IsListPaymentType(c) && ColumnVisible("ClientName") && services_.accounts) {
        row.carNumber = services_.accounts->CarNumber(AccountNumber(c));
        row.clientName = services_.accounts->ClientName(AccountNumber(c));
    }
    const data::TWareInfo& info = names_.Get(row.wareCode);
    row.wareName = info.name;
    // The unit recorded with the sale wins over the catalogue's, which is used when the sale has
    // none.
    row.unitsName = row.measuringUnits > 0 ? storage_.GetUnitName(row.measuringUnits) : info.unitName;
}

void TWareSellJournalLogic::Reshow()
{
    // shown_ holds copies, so a change made in all_ is visible only after this rebuild. A negative
    // filter lets each row through.
    shown_.clear();
    for (const TWareJournalRow& row : all_)
        if (wareFilter_ < 0 || row.wareCode == wareFilter_) shown_.push_back(row);
    // With 3 rows left an index of 7 becomes 2, and with none it becomes -1, the value for no
    // current row.
    if (current_ >= static_cast<int>(shown_.size())) current_ = static_cast<int>(shown_.size()) - 1;
}

void TWareSellJournalLogic::RefreshData()
{
    all_ = Load(0);
    Reshow();
    current_ = shown_.empty() ? -1 : static_cast<int>(shown_.size()) - 1;
    // AppendNewSales continues from the receipt of the last row, which relies on storage returning
    // receipts in rising order.
    lastCheckId_ = all_.empty() ? 0 : all_.back().checkId;
}

void TWareSellJournalLogic::AppendNewSales()
{
    std::vector<TWareJournalRow> added = Load(lastCheckId_);
    for (TWareJournalRow& row : added) all_.push_back(std::move(row));
    // max keeps the mark from going back when nothing was added or the last row has a lower
    // number.
    if (!all_.empty()) lastCheckId_ = std::max(lastCheckId_, all_.back().checkId);
    Reshow();
    current_ = shown_.empty() ? -1 : static_cast<int>(shown_.size()) - 1;
}

void TWareSellJournalLogic::ClearWareNames()
{
    // The cache must be emptied before the recalculation, or Calculate would read the old names
    // back from it.
    names_.Clear();
    for (TWareJournalRow& row : all_) Calculate(row);
    Reshow();
}

void TWareSellJournalLogic::SetCurrent(int index)
{
    if (index >= 0 && index < static_cast<int>(shown_.size())) current_ = index;
}

const TWareJournalRow* TWareSellJournalLogic::CurrentRow() const
{
    // The pointer leads into shown_ and dies with the next Reshow, which is why ChangePayment
    // copies the receipt number and payment code first.
    return current_ >= 0 && current_ < static_cast<int>(shown_.size()) ? &shown_[current_] : nullptr;
}

bool TWareSellJournalLogic::PaymentEnabled() const
{
    const TWareJournalRow* row = CurrentRow();
    return row && !row->isReturn;
}

void TWareSellJournalLogic::SetWareFilter(std::int32_t wareCode)
{
    if (wareCode == wareFilter_) return;
    // Negative codes are folded into -1, which means no filter.
    wareFilter_ = wareCode < 0 ? -1 : wareCode;
    if (wareFilter_ < 0) {
        wareFilterText_ = "<нет>";
    } else {
        const std::string name = storage_.GetWareName(wareFilter_);
        wareFilterText_ = name.empty() ? "Товар с кодом " + std::to_string(wareFilter_) : name;
    }
    Reshow();
    current_ = shown_.empty() ? -1 : static_cast<int>(shown_.size()) - 1;
}

// Does not return: EAbort unwinds to ChangePayment, which ends without a second message. Code
// after a call may rely on that, as the use of loaded does.
void TWareSellJournalLogic::Error(const std::string& text)
{
    if (services_.showError) services_.showError(text, "Ошибка");
    throw rtl::EAbort();
}

// True for an account in order. A missing account or one barred from wares ends in Error; a
// blocked one returns false and leaves the decision to the caller. With no account service the
// account counts as missing.
bool TWareSellJournalLogic::ChecksOfAccount(std::int32_t code)
{
    const std::int32_t number = AccountNumber(code);
    const IJournalAccounts::TState state =
        services_.accounts ? services_.accounts->State(number) : IJournalAccounts::TState::Missing;
    switch (state) {
        case IJournalAccounts::TState::Missing:
            Error(rtl::Format("Счёт %d не найден в базе", {number}));
        case IJournalAccounts::TState::NoWares:
            Error(rtl::Format("По счету %d продавать товары нельзя.", {number}));
        default:
            break;
    }
    return state == IJournalAccounts::TState::Ok;
}

// Turns a receipt into a debit of the account, or with negate into its reversal. checkOnly stops
// after the test of the account, so the same rules can be tried before a transaction is opened.
void TWareSellJournalLogic::BookReceiptOnAccount(std::int32_t code, const data::TWareCheck& check, bool negate,
                                                 bool checkOnly)
{
    const std::int32_t number = AccountNumber(code);
    // Two factors make the sign: a sale of 2 for 100 is booked as 2 and 100, its reversal as -2
    // and -100, and the reversal of a return is positive again.
    const double sign = (check.isReturn ? -1.0 : 1.0) * (negate ? -1.0 : 1.0);
    data::TAccountWares wares;
    for (const data::TWareCheckPos& p : check.positions)
        wares.Add(p.wareCode, names_.Get(p.wareCode).name, p.price, sign * p.amount, 0, 0, 0, 0);
    const rtl::Currency total = rtl::Currency::FromRaw(static_cast<std::int64_t>(sign) * check.checkTotal.Raw());
    // When this fails inside ChangePayment's transactions, the exception from Error rolls them
    // back.
    if (!services_.accounts || !services_.accounts->CanDebit(number, total))
        Error(rtl::Format("Невозможно дебетовать счёт %d", {number}));
    if (!checkOnly) services_.accounts->Debit(number, wares, check.waybillNumber, total, rtl::Now());
}

// Writes one record per position and then the closing record with the total. ChangePayment calls
// it twice, as a return under the old payment type and a sale under the new one.
void TWareSellJournalLogic::LogReceipt(const data::TWareCheck& check, std::int32_t paymentId, bool isReturn)
{
    if (!services_.eventLog) return;
    for (const data::TWareCheckPos& p : check.positions) {
        const double stock = storage_.IsService(p.wareCode) ? 0.0 : storage_.GetCurrentQuantity(p.wareCode);
        const auto fill = [&](data::TWareRec& r) {
            r.wc = p.wareCode;
            r.qty = static_cast<float>(p.amount);
            r.prc = p.price;
            r.sum = core::utils::RoundCurr(Money(p.price * p.amount)).ToDouble();
            r.cp = true;
            r.sprc = p.selfPrice;
            r.pid = paymentId;
            r.op = p.priceBeforeDiscount.ToDouble();
            r.oqk = true;
            // The receipt's own amount is added to the present stock, for returns as for sales: 7
            // in stock and 3 on the receipt give 10.
            r.oq = stock + p.amount;
        };
        if (isReturn) {
            data::TWareRetRec r;
            fill(r);
            r.nr = p.ecrSection;
            services_.eventLog->LogWareRet(r);
        } else {
            data::TWareSellRec r;
            fill(r);
            r.nr = p.ecrSection;
            services_.eventLog->LogWareSell(r);
        }
    }
    data::TEndWareSellOrRetRec end;
    end.isret = isReturn;
    end.cst = check.checkTotal;
    services_.eventLog->LogEndWareSellOrRet(end);
}

// True means the databases were corrected, even when the register then failed to print. False
// covers a cancelled dialog, an unchanged choice, a refusal and a failure.
bool TWareSellJournalLogic::ChangePayment()
{
    const TWareJournalRow* row = CurrentRow();
    if (!row) return false;
    const std::int32_t checkId = row->checkId;
    const std::int32_t oldCode = row->paymentId;
    IPaymentTypeChanger* changer = services_.changer ? services_.changer : PaymentTypeChanger();
    const bool shiftOpen = services_.shiftOpen && services_.shiftOpen();
    const bool adminOnly = Option(kOptChangeByAdmin) && !(services_.adminMode && services_.adminMode());
    // Code 0, list accounts and coupons can be changed; for other kinds the present type is just
    // displayed.
    const bool changeable = oldCode == 0 || data::IsListPaymentType(oldCode) || data::IsCouponPaymentType(oldCode);
    if (!shiftOpen || adminOnly || row->isReturn || (services_.singlePaymentType && !Option(kOptListSales)) ||
        !changeable) {
        if (changer) changer->ShowPaymentTypeDisplay(oldCode, false, true);
        return false;
    }
    try {
        std::optional<data::TWareCheck> loaded = storage_.LoadWareCheck(checkId);
        if (!loaded) Error("Не удалось загрузить информацию по чеку");
        // The reversal below takes back the whole receipt, so one with returned positions would
        // give back those goods twice.
        if (loaded->HasReturnedPositions()) Error("Нельзя изменить тип оплаты, так как по чеку были возвраты");
        const data::TWareCheck old = *loaded;
        // A ware sale is changed without a discount.
        TPaymentChangeArgs args;
        args.code = oldCode;
        args.discountType = 1;
        args.discountValue = 0;
        args.wareSale = true;
        args.waybill = old.waybillNumber;
        // args carries both ways: the changer receives the present choice and leaves the new code
        // and waybill in it.
        if (!changer || !changer->ChangePaymentType(args)) return false;
        const std::int32_t newCode = args.code;
        // The same type with another waybill still counts as a change and goes through the full
        // correction.
        if (newCode == oldCode && args.waybill == old.waybillNumber) return false;
        if (data::IsListPaymentType(newCode) && !(Option(kOptListSales) && Option(kOptListWares)))
            Error("Оплата товаров по ведомости запрещена");
        if (data::IsCouponPaymentType(newCode) && !(Option(kOptCouponSales) && Option(kOptCouponWares)))
            Error("Оплата товаров по талонам запрещена");
        data::TWareCheck changed = old;
        changed.paymentId = newCode;
        changed.waybillNumber = args.waybill;
        const bool newList = data::IsListPaymentType(newCode), oldList = data::IsListPaymentType(oldCode);
        if (newList) {
            if (!ChecksOfAccount(newCode)) {
                // accounts is set here, since without it ChecksOfAccount has already thrown for a
                // missing account.
                if (services_.accounts->State(AccountNumber(newCode)) == IJournalAccounts::TState::MustBeArrested) {
                    if (services_.showBigError) services_.showBigError("Карта должна быть изъята", "Внимание");
                    throw rtl::EAbort();
                }
                Error("Счёт временно не обслуживается");
            }
            // A trial run, so that an account unable to bear the sum is refused before anything is
            // written.
            BookReceiptOnAccount(newCode, changed, false, true);
        }
        // The result is not used: a blocked old account may still get its money back, while a
        // missing one or one barred from wares stops the change.
        if (oldList) ChecksOfAccount(oldCode);

        // The corrections of the databases, all or none.
        data::WareSellLog("SHOP", rtl::Format("Смена типа оплаты чека %d: %d -> %d", {checkId, oldCode, newCode}));
        {
            // Encloses the shop storage's own transaction. An exception from a booking or from the
            // update leaves both uncommitted, the storage through the handler below and this one
            // when it goes out of scope.
            db::TDeskTransaction stationTransaction(station_);
            storage_.StartTransaction();
            try {
                // When only the waybill changes, both bookings hit the same account: it is
                // credited under the old waybill and debited under the new one, so the sum cancels
                // out.
                if (oldList) BookReceiptOnAccount(oldCode, old, true, false);
                storage_.UpdateWareCheckPayment(changed);
                if (newList) BookReceiptOnAccount(newCode, changed, false, false);
                storage_.CommitTransaction();
            } catch (...) {
                // A commit that fails may have closed the transaction already, and rolling back
                // then could hide the first error behind a second.
                if (storage_.InTransaction()) storage_.RollbackTransaction();
                throw;
            }
            stationTransaction.Commit();
        }

        // Committed: the cash of the register follows, then the register's
        // receipts, whose failure cannot take the correction back.
        if (services_.cash) {
            // A cash receipt of 500 moved to an account lowers the shop's cash by 500, the
            // opposite move raises it, and from cash to cash the two calls cancel out.
            if (TPaymentDesc::IsCashKind(oldCode))
                services_.cash->AddShopCashSale(rtl::Currency::FromRaw(-old.checkTotal.Raw()));
            if (TPaymentDesc::IsCashKind(newCode)) services_.cash->AddShopCashSale(old.checkTotal);
        }
        // Without a register the receipts are as missing as refused ones.
        const auto receipt = [this](const data::TWareCheck& c, std::int32_t payment, bool isReturn,
                                    std::string& error) {
            if (services_.registerReceipt) return services_.registerReceipt(c, payment, isReturn, error);
            error = "ККМ не подключена";
            return false;
        };
        if (Option(kOptCorrectionReceipts)) {
            const bool cashless = Option(kOptCashlessReceipts);
            std::vector<std::string> missing;
            std::string error;
            // The receipt is requested just when the type is cash or cashless receipts are on; a
            // type that needs none is not missing. A refusal here does not stop the sale receipt
            // below.
            if ((TPaymentDesc::IsCashKind(oldCode) || cashless) && !receipt(old, oldCode, true, error))
                missing.push_back("чек возврата по прежнему типу оплаты (" + error + ")");
            // Otherwise a second refusal without text would repeat the first one's.
            error.clear();
            // A non-cash kind kept off the register sells with no paid sum
            // and no discount on its receipt.
            data::TWareCheck sale = changed;
            if (services_.isNonCashKeptOffEcr && services_.isNonCashKeptOffEcr(newCode)) {
                sale.paidSum = rtl::Currency();
                sale.sumDiscount = rtl::Currency();
            }
            if ((TPaymentDesc::IsCashKind(newCode) || cashless) && !receipt(sale, newCode, false, error))
                missing.push_back("чек продажи по новому типу оплаты (" + error + ")");
            if (!missing.empty()) {
                std::string text = rtl::Format("Тип оплаты чека %d изменен, но ККМ не напечатала ", {checkId});
                for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? " и " : "") + missing[i];
                text += ". Напечатайте его вручную.";
                core::Log("APP", text);
                data::WareSellLog("SHOP", text);
                if (services_.showError) services_.showError(text, "Ошибка");
            }
        }
        // Logged even when a receipt was not printed, because the correction itself stands.
        LogReceipt(old, oldCode, true);
        LogReceipt(changed, newCode, false);

        // The reload puts the cursor on the last row; the loop brings it back to the first shown
        // row of the changed receipt.
        RefreshData();
        for (std::size_t i = 0; i < shown_.size(); ++i)
            if (shown_[i].checkId == checkId) {
                current_ = static_cast<int>(i);
                break;
            }
        if (services_.refreshInfo) services_.refreshInfo();
        if (services_.journalChanged) services_.journalChanged();
        return true;
    } catch (const rtl::EAbort&) {
        // The operator has cancelled or has seen the reason already, so nothing is shown. This
        // handler stands before the general one, which would show a message.
        return false;
    } catch (const std::exception& e) {
        data::WareSellLog("SHOP", std::string("Тип оплаты чека не изменен: ") + e.what());
        if (services_.showError) services_.showError(e.what(), "Ошибка");
        return false;
    }
}

// Prints shown_, so a ware filter narrows the printed journal and its total too.
std::unique_ptr<report::TPreparedReport> TWareSellJournalLogic::PrepareJournal(
    const std::string& shopName, std::int32_t relayOrder, const std::vector<std::string>& templateFiles)
{
    const report::TReportTemplate tmpl = report::ResolveTemplate(templateFiles, kWareSellJournalTemplate).tmpl;
    std::vector<std::vector<Variant>> rows;
    // Values are matched to the column names below by position, so both lists must change
    // together. SignedCost turns a return of 50 into -50 while Cost stays 50.
    for (const TWareJournalRow& r : shown_)
        rows.push_back({Variant(r.timeStamp), Variant(rtl::FormatDateTime("hh:nn", r.timeStamp)), Variant(r.isReturn),
                        Variant(r.isReturn ? "*" : ""), Variant(r.wareCode), Variant(r.wareName), Variant(r.amount),
                        Variant(r.unitsName), Variant(r.price), Variant(r.cost), Variant(r.isReturn ? -r.cost : r.cost),
                        Variant(r.ecrSection), Variant(r.checkId), Variant(r.paymentId), Variant(r.paymentName),
                        Variant(r.waybillNumber), Variant(r.clientName), Variant(r.carNumber)});
    report::TReportDataSources sources;
    sources.Register("frdsSales", std::make_shared<report::TRowsReportData>(
                                      std::vector<std::string>{
                                          "TimeStamp", "TimeText", "IsReturn", "ReturnMark", "WareCode", "WareName",
                                          "Amount", "UnitsName", "Price", "Cost", "SignedCost", "EcrSection", "CheckID",
                                          "PaymentID", "PaymentName", "WaybillNumber", "ClientName", "CarNumber"},
                                      std::move(rows)));
    report::TReportEngine engine(tmpl, sources);
    engine.SetVariable("ShopName", Variant(shopName));
    engine.SetVariable("RelayOrder", Variant(relayOrder));
    engine.SetVariable("ShowClient", Variant(Option(kOptListSales) && Option(kOptListWares) && Option(kOptWaybill)));
    auto prepared = engine.Prepare();
    prepared->title = "Журнал продаж товаров";
    return prepared;
}

// No row or a return receipt gives null, which is no error; a receipt that cannot be loaded
// throws. time is handed on to ReceiptCopyOf, so the null results for these two cases leave it
// untouched.
std::unique_ptr<devices::TCheckCopy> TWareSellJournalLogic::CurrentReceiptCopy(rtl::TDateTime& time)
{
    const TWareJournalRow* row = CurrentRow();
    if (!row) return nullptr;
    const std::int32_t checkId = row->checkId;
    const std::optional<data::TWareCheck> check = storage_.LoadWareCheck(checkId);
    if (!check) {
        core::Log("APP", "В БД не найдена информация по чеку с checkID = " + std::to_string(checkId));
        throw rtl::Exception("Не удалось загрузить из базы данных информацию по чеку");
    }
    if (check->isReturn) return nullptr;
    auto copy = ReceiptCopyOf(storage_, checkId, &time);
    if (!copy || copy->Count() == 0) throw rtl::Exception("Не удалось загрузить из базы данных информацию по чеку");
    return copy;
}

// ---- The workstation's ports ----

namespace {

// Gives the journal its accounts by bare number and adds the bits that the station's lookups are
// called with. The account is looked up anew in each call, so nothing is kept here between check
// and debit.
class TStationJournalAccounts final : public IJournalAccounts {
public:
    explicit TStationJournalAccounts(TData& data) : data_(data) {}
    TState State(std::int32_t number) override
    {
        const auto account = data_.FindListAccount(0x20000000 | number);
        if (!account) return TState::Missing;
        // The order decides the answer: an account that may not pay for wares is reported so even
        // when it is also blocked.
        if (!account->CanPayForWares()) return TState::NoWares;
        if (account->IsBlocked()) return account->MustBeArrested() ? TState::MustBeArrested : TState::NotServed;
        return TState::Ok;
    }
    bool CanDebit(std::int32_t number, rtl::Currency amount) override
    {
        const auto account = data_.FindListAccount(0x20000000 | number);
        bool clientChecked = false;
        return account && account->CheckWareDebit(clientChecked, amount);
    }
    void Debit(std::int32_t number, const data::TAccountWares& wares, const std::string& waybill, rtl::Currency amount,
               rtl::TDateTime time) override
    {
        const auto account = data_.FindListAccount(0x20000000 | number);
        // Unlike the checks this one throws, because returning quietly would let the receipt
        // change without its debit; ChangePayment then rolls back.
        if (!account) throw rtl::Exception(rtl::Format("Счёт %d не найден в базе", {number}));
        account->DebitWares(wares, waybill, amount, time);
    }
    std::string CarNumber(std::int32_t number) override { return data_.GetListAccountCarNumber(0x20000000 | number); }
    std::string ClientName(std::int32_t number) override { return data_.GetListAccountClientName(0x20000000 | number); }

private:
    TData& data_;
};

}  // namespace

std::unique_ptr<IJournalAccounts> StationJournalAccounts(TData& data)
{
    // The result keeps a reference to data, which must outlive it.
    return std::make_unique<TStationJournalAccounts>(data);
}

bool NonCashKeptOffEcr(const TPaymentRules& rules, std::int32_t paymentId)
{
    return data::IsNonCashSalePaymentType(paymentId) && rules.IsNonFiscalPaymentType(paymentId, -1);
}

// Sends a stored receipt to the register under a payment type of the caller's choice. False comes
// with a text in error, whether the register refused or a standard exception was thrown on the
// way.
bool RegisterCheckOnEcr(devices::TEcr& ecr, data::TShopStorage& storage, const data::TWareCheck& check,
                        std::int32_t paymentId, bool isReturn, bool withPrices, std::string& error)
{
    try {
        data::TWareCheck priced = check;
        // Set before the list is built, since BuildEcrWareList receives this copy; the caller's
        // check is not altered.
        priced.paymentId = paymentId;
        std::vector<devices::TEcrWare> wares;
        for (const data::TCheckEcrLine& line : storage.BuildEcrWareList(priced)) {
            devices::TEcrWare w;
            w.Code = line.item.code;
            w.Text = line.item.name;
            w.UnitName = line.item.unitname;
            w.Section = line.item.sect;
            w.Quantity = line.item.qty;
            w.VatFlag = line.item.havevat;
            w.VatRate = line.item.vat;
            w.TaxSystem = line.taxSystem;
            w.ItemType = static_cast<std::uint8_t>(line.ecrItemType);
            w.PaymentMethod = 4;
            // Without prices the wares keep the default Price and Discount, and a sale passes an
            // empty paid sum.
            if (withPrices) {
                // The stored check gives the price paid and the per-unit
                // discount, which is what the register takes.
                w.Price = rtl::Currency::FromDouble(line.item.price);
                w.Discount = rtl::Currency::FromDouble(line.item.pricedsc);
            }
            wares.push_back(std::move(w));
        }
        const std::uint8_t kind = ecr.GetReceiptPaymentKind(paymentId);
        const std::int32_t tid =
            isReturn ? ecr.RegisterWareReturn(std::move(wares), kind, nullptr, std::nullopt, "", "", nullptr, 4, 0, "",
                                              "", "")
                     : ecr.RegisterWareSale(std::move(wares), kind, withPrices ? check.paidSum : rtl::Currency(),
                                            nullptr, std::nullopt, "", "", nullptr, 4, 0, "", "", "");
        // Zero stands for a refusal; its text comes from the register or, when that has none, from
        // the constant here.
        if (tid == 0) {
            error = ecr.LastError().empty() ? "ККМ не приняла чек" : ecr.LastError();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace station
