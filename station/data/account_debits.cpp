// What a debit, a refund or a credit of an account writes: the balance, the
// transaction rows, the client balance under local account keeping, the
// event record and the line of "ltrans.csv".
//
// The database writes of one operation are one transaction, and the event
// record follows only after it committed: a failure half-way leaves
// neither a balance without its transaction row nor a record of a debit
// that was never booked. Texts typed by the operator (the waybill) travel
// as bound values, never as part of a statement.
#include <cmath>
#include <cstdlib>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/account_records.h"
#include "data/events/event_values.h"
#include "data/events/rud_event_log.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "station/data/accounts.h"
#include "station/data/exclusive_file.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// One millisecond as a fraction of a day, the unit of TDateTime; InsertAccTrans moves a taken time
// stamp on by this step.
constexpr double kOneMs = 1.0 / 86400000.0;

// Both options must be on before a debit also writes AllAccTrans and the client's balance.
bool LocalAccountKeeping() { return core::LocalAccounts() && core::EnableAccountOutput(); }

// The whole part of a TDateTime is the day and the fraction the time of day, so equal floors mean
// the same calendar day.
bool SameDay(rtl::TDateTime a, rtl::TDateTime b) { return std::floor(a.Value()) == std::floor(b.Value()); }

// Rounds instead of cutting, so a binary fraction just below the true value does not lose a unit:
// 12.345 gives 12345. The result must fit 32 bits, which holds up to about 2.1 million units.
std::int32_t Thousandths(double value) { return static_cast<std::int32_t>(std::llround(value * 1000.0)); }

// An empty waybill is stored as NULL, so queries can tell "none entered" from a text.
rtl::Variant Waybill(const std::string& waybill)
{
    return waybill.empty() ? rtl::Variant::Null() : rtl::Variant(waybill);
}

// The balance in memory follows the table again when a write failed.
template <class Work>
void Booked(TListAccount& account, Work work)
{
    try {
        work();
    } catch (...) {
        account.Refresh();
        throw;
    }
}

// One row per ware line of a ware sale.
void InsertWareRows(db::IDeskConnection& connection, const char* table, const std::string& time,
                    std::int32_t clientCode, const data::TAccountWares& wares)
{
    // The table name is joined into the statement and must be a constant of the program; the
    // values are bound. All lines of one sale share the time and client code, which tie them to
    // their transaction row.
    for (int i = 0; i < wares.Count(); ++i)
        connection.Exec(std::string("INSERT INTO ") + table +
                            " (transTime, clientCode, wareCode, price, amount) VALUES (?, ?, ?, ?, ?)",
                        {time, clientCode, wares.Items(i).code, wares.Items(i).price, wares.Items(i).amount});
}

// The account debit record of a fuel sale.
void LogFuelDebit(TData& data, std::int32_t number, std::int32_t clientCode, std::int32_t accountProduct,
                  std::int32_t previous, const TAccountDiscount& discount, const TFuelDebit& sale, Currency cost)
{
    // The event log is optional; without it the debit stays booked and only the record is left
    // out.
    data::TRudEventLog* log = data.Forecourt().services.eventLog;
    if (!log)
        return;
    data::TAccountDebitRec rec;
    rec.an = number;
    rec.cc = clientCode;
    rec.wb = sale.waybill;
    // The product of the account, 0 for a money account, as opposed to purseCode below, which is
    // the product actually sold. It is narrowed to one byte.
    rec.pc = static_cast<std::uint8_t>(accountProduct);
    rec.purseCode = sale.productCode;
    rec.ar = previous;
    rec.dv = discount.value;
    rec.dt = discount.type;
    rec.tn = static_cast<std::uint8_t>(sale.tankNo);
    rec.pn = static_cast<std::uint8_t>(sale.pumpNo);
    rec.cst = cost;
    rec.prc = sale.price;
    // Litres become thousandths: 20.5 is recorded as 20500.
    rec.qty = static_cast<std::int32_t>(std::llround(sale.volume * 1000.0));
    log->LogAccountDebit(rec, nullptr, false, sale.jobId);
}

}  // namespace

// Gives a number a decimal point and at least one decimal, since the comma already separates the
// fields of the line: "20,5" becomes "20.5" and "50" becomes "50.0".
std::string TransactionLogNumber(double value)
{
    std::string text = rtl::FloatToStr(value);
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos)
        text[comma] = '.';
    else
        text += ".0";
    return text;
}

// Builds one line without its line end, which LogOperation adds. For account 1001, client 12,
// product 3, 20.5 litres at 50 and pump 2 with tag 0, the part after the time reads " 1001, 12, 3,
// 20.5, 50.0, 1025.0, 2, 0".
std::string TransactionLogLine(rtl::TDateTime time, std::int32_t accountNumber, std::int32_t clientCode,
                               std::int32_t productCode, double volume, double price, double cost,
                               std::int32_t pumpNo, std::int32_t tag, const std::string* waybill)
{
    std::string line = rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", time) + ",";
    line += " " + std::to_string(accountNumber) + ", " + std::to_string(clientCode) + ", " +
            std::to_string(productCode) + ",";
    for (double v : {volume, price, cost})
        line += " " + TransactionLogNumber(v) + ",";
    line += " " + std::to_string(pumpNo) + ", " + std::to_string(tag);
    // A null pointer leaves the field out altogether, while an empty waybill still adds its
    // separator, so the number of fields depends on the option and not on what was typed.
    if (waybill)
        line += ", " + *waybill;
    return line;
}

void TAccount::LogOperation(std::int32_t pumpNo, std::int32_t productCode, const std::string& waybill,
                            const std::optional<TAccountDiscount>& saleDiscount, Currency price, double volume)
{
    // Volumes under 0.01 write nothing, and that includes the negative volume of a refund.
    if (volume < 0.01 || !core::ExportAccountOutputs() || !data::IsListPaymentType(GetPaymentId()))
        return;
    try {
        const std::int64_t ml = std::llround(volume * 1000.0);
        // A discount handed in with the sale replaces the one the account would give; the two are
        // never added.
        const Currency cost =
            saleDiscount ? saleDiscount->Cost(ml, price) : CostWithDiscount(productCode, price, volume);
        const bool withWaybill = core::EnterWaybillNumber();
        const std::string line =
            TransactionLogLine(data_.ShiftServices().Clock().Now(), number_, GetClientCode(), productCode, volume,
                               price.ToDouble(), cost.ToDouble(), pumpNo, GetTag(), withWaybill ? &waybill : nullptr) +
            "\r\n";
        std::string error;
        const std::string path = data_.ShiftServices().DataFolder() + "ltrans.csv";
        // A failed append goes to the program log only. The export must not stop the debit that
        // DebitAccountFuel makes right after this call.
        if (!AppendExclusive(path, line, TExclusiveRetry{6, 10}, &error))
            core::Log("APP", "Не удалось записать строку в ltrans.csv: " + error);
    } catch (const std::exception& e) {
        core::Log("APP", std::string("Ошибка записи ltrans.csv: ") + e.what());
    }
}

// Writes the members as absolute values, not as differences, so they must be up to date when this
// is called. Account number 0 has no row to update.
void TListAccount::SaveBalance()
{
    if (number_ == 0)
        return;
    data_.Connection().Exec(
        "UPDATE accounts SET Debit = ?, Credit = ?, DailyDebit = ?, DailyDebitUpdateTime = ? WHERE AccountNumber = ?",
        {debit_, credit_, dailyDebit_, db::StoredDateTime(dailyDebitTime_), number_});
}

// Keeps the counter that GetDailyRemainder compares with the daily limit. A sale of another day is
// not counted. The first sale of a new day starts from zero: with 80 left from yesterday, a sale
// of 20 gives 20, not 100. A negative quantity lowers the counter.
void TListAccount::AddDailyDebit(double quantity, rtl::TDateTime saleTime)
{
    const rtl::TDateTime today = data_.ShiftServices().Clock().Now();
    if (!SameDay(saleTime, today))
        return;
    if (!SameDay(dailyDebitTime_, today))
        dailyDebit_ = 0;
    dailyDebit_ += quantity;
    dailyDebitTime_ = saleTime;
}

void TListAccount::DebitFuel(const TFuelDebit& sale)
{
    // The account object is cached, so the stored balance is read again before anything is added
    // to it and written back.
    Refresh();
    RequireClient();
    const std::int64_t ml = std::llround(sale.volume * 1000.0);
    Currency cost;
    TAccountDiscount discount;
    if (sale.saleDiscount) {
        discount = *sale.saleDiscount;
        cost = discount.Cost(ml, sale.price);
    } else {
        cost = CostWithDiscount(sale.productCode, sale.price, sale.volume);
    }
    // Taken before Booked changes debit_, since the event record carries the balance as it was
    // before this sale.
    const std::int32_t previous = Thousandths(credit_ - debit_);
    // A money account is charged the discounted cost, any other account the litres: 20 litres for
    // 950.00 add either 950 or 20 to debit_.
    const double quantity = IsMoneyAccount() ? cost.ToDouble() : sale.volume;
    Booked(*this, [&] {
        db::TDeskTransaction write(data_.Connection());
        debit_ += quantity;
        AddDailyDebit(quantity, sale.saleTime);
        SaveBalance();
        // The returned time can be later than the one passed in, because InsertAccTrans makes it
        // unique. AllAccTrans below uses the returned one, so both rows carry the same stamp.
        const rtl::TDateTime at = data_.InsertAccTrans(clientCode_, number_, sale.waybill, nullptr, cost, sale.volume,
                                                       sale.price, sale.productCode,
                                                       data_.ShiftServices().Clock().Now());
        if (LocalAccountKeeping()) {
            const double perLitre = data::AccountDiscountPerLitre(!discount.IsZero(), sale.price, cost, sale.volume);
            data_.Connection().Exec(
                "INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, PumpNo, ProductCode, ProductPrice, "
                "Discount, Amount, Cost, wayBillNumber) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {db::StoredDateTime(at), clientCode_, number_, sale.pumpNo, sale.productCode, sale.price.ToDouble(),
                 perLitre, sale.volume, cost.ToDouble(), Waybill(sale.waybill)});
            // The balance is changed inside the statement, not read and written back, so sales on
            // several accounts of one client add up.
            data_.Connection().Exec("UPDATE clients SET CurrentBalance = CurrentBalance - ? WHERE ClientCode = ?",
                                    {cost.ToDouble(), clientCode_});
        }
        write.Commit();
    });
    // Reached only after Booked returned, thus after the commit; a throw above skips both the
    // record and the view.
    LogFuelDebit(data_, number_, clientCode_, IsMoneyAccount() ? 0 : productCode_, previous, discount, sale, cost);
    data_.RefreshAccountViews(number_);
}

// An identification card has no balance, so nothing is refreshed or booked on the account: the
// sale leaves one acctrans row and one event record. The row has -1 for the client and the record
// INT32_MIN. Without a discount from the sale the default one is used; client discounts are not
// looked up.
void TFreeListAccount::DebitFuel(const TFuelDebit& sale)
{
    const std::int64_t ml = std::llround(sale.volume * 1000.0);
    TAccountDiscount discount = sale.saleDiscount.value_or(TAccountDiscount{});
    const Currency cost = discount.Cost(ml, sale.price);
    data_.InsertAccTrans(-1, number_, sale.waybill, nullptr, cost, sale.volume, sale.price, sale.productCode,
                         data_.ShiftServices().Clock().Now());
    LogFuelDebit(data_, number_, INT32_MIN, 0, 0, discount, sale, cost);
}

void TListAccount::DebitWares(const data::TAccountWares& wares, const std::string& waybill, Currency amount,
                              rtl::TDateTime saleTime)
{
    if (!CanPayForWares())
        throw rtl::Exception(kNoWaresError);
    Refresh();
    RequireClient();
    // The discount held by the account itself blocks the sale; the discounts kept per client are
    // not consulted here.
    if (!discount_.IsZero())
        throw rtl::Exception(kNoWareDiscountsError);
    Booked(*this, [&] {
        db::TDeskTransaction write(data_.Connection());
        // An account that got past CanPayForWares only as type 7 is not charged: its balance stays
        // and the transaction rows alone record the sale.
        if (IsMoneyAccount()) {
            debit_ += amount.ToDouble();
            AddDailyDebit(amount.ToDouble(), saleTime);
        }
        SaveBalance();
        // A ware sale is booked as one unit of product 0 whose price is the whole amount; the
        // single wares go into the separate ware rows.
        const rtl::TDateTime at = data_.InsertAccTrans(clientCode_, number_, waybill, &wares, amount, 1, amount, 0,
                                                       data_.ShiftServices().Clock().Now());
        if (LocalAccountKeeping()) {
            const std::string time = db::StoredDateTime(at);
            data_.Connection().Exec(
                "INSERT INTO AllAccTrans (TransTime, ClientCode, AccountNumber, PumpNo, ProductCode, ProductPrice, "
                "Discount, Amount, Cost) VALUES (?, ?, ?, 0, 0, ?, 0, 1, ?)",
                {time, clientCode_, number_, amount.ToDouble(), amount.ToDouble()});
            data_.Connection().Exec("UPDATE clients SET CurrentBalance = CurrentBalance - ? WHERE ClientCode = ?",
                                    {amount.ToDouble(), clientCode_});
            InsertWareRows(data_.Connection(), "AllAccTransWares", time, clientCode_, wares);
        }
        write.Commit();
    });
    if (data::TRudEventLog* log = data_.Forecourt().services.eventLog) {
        data::TAccountDebitRec rec;
        rec.an = number_;
        rec.cc = clientCode_;
        rec.wb = waybill;
        rec.ar = Thousandths(credit_ - debit_);
        rec.dv = discount_.value;
        rec.dt = discount_.type;
        rec.cst = amount;
        rec.prc = amount;
        // The one unit of the transaction row again, in thousandths.
        rec.qty = 1000;
        log->LogAccountDebit(rec, &wares, false, 0);
    }
    data_.RefreshAccountViews(number_);
}

// Adds to the account, or takes off with a negative quantity or price, and returns the amount in
// money. The order matters: limits first, then the cash register, then the database, then the
// event record. A refusal in the first two ends in EAbort before anything is written.
double TListAccount::Credit(bool registerSale, Currency price, double quantity)
{
    RequireClient();
    // Raw() counts ten-thousandths: a price of 50.00 is 500000, times 10.5 gives 5250000, which is
    // 525.00.
    const Currency cost = Currency::FromRaw(std::llround(double(price.Raw()) * quantity));
    const double amount = cost.ToDouble();
    if (cost.Raw() < 0) {
        // Type 0 is compared in money and type 1 in quantity. With 100.00 credited, taking off
        // 150.00 gives 1000000 - 1500000, below zero, and is refused; taking off exactly 100.00
        // passes. Other types are not limited here.
        const bool over = (type_ == 0 && std::llround(credit_ * 10000.0) + cost.Raw() < 0) ||
                          (type_ == 1 && Thousandths(credit_ + quantity) < 0);
        if (over) {
            core::ShowError("Превышение величины кредита при списании", "Ошибка");
            // EAbort carries no text, so the reason has to be shown before it is thrown.
            throw rtl::EAbort();
        }
    }
    // Stays -1 in the event record when no sale was registered at the cash register.
    std::int32_t section = -1;
    if (registerSale && cost.Raw() > 0) {
        pumps::TCreditSale sale;
        // The section is at least 1, even when the setting is zero or negative.
        sale.section = std::max<std::int32_t>(1, data_.Settings().defaultCreditEcrSection);
        sale.vatRate = data_.Settings().cardCreditVat;
        sale.buyer.name = client_->name;
        sale.buyer.taxNumber = client_->inn;
        sale.sum = cost;
        // The quantity is split for the cash register: 12.345 becomes 12345, then 12 units and 345
        // thousandths. Only positive costs get here.
        std::int64_t thousandths = std::llround(quantity * 1000.0);
        sale.units = static_cast<std::int32_t>(thousandths / 1000);
        sale.thousandths = static_cast<std::int32_t>(thousandths % 1000);
        sale.price = price;
        sale.itemName = "Кредит счета " + std::to_string(number_);
        if (!pumps::FiscalOf(data_.Forecourt().services).RegisterCreditSale(sale)) {
            core::ShowError("Кредитование не зарегистрировано в кассе: счет не пополнен", "Ошибка");
            throw rtl::EAbort();
        }
        section = sale.section;
    }
    Booked(*this, [&] {
        db::TDeskTransaction write(data_.Connection());
        if (core::LocalAccounts()) {
            data_.Connection().Exec(
                "INSERT INTO AccPays (PaymentTime, ClientCode, PaymentSum, Description) VALUES (?, ?, ?, ?)",
                {db::StoredDateTime(data_.ShiftServices().Clock().Now()), clientCode_, amount,
                 "Кредитование счета №" + std::to_string(number_)});
            data_.Connection().Exec("UPDATE clients SET CurrentBalance = CurrentBalance + ? WHERE ClientCode = ?",
                                    {amount, clientCode_});
        }
        // Type 0 holds money and gets the amount; the other types get the quantity.
        credit_ += type_ == 0 ? amount : quantity;
        SaveBalance();
        write.Commit();
    });
    if (data::TRudEventLog* log = data_.Forecourt().services.eventLog) {
        data::TAccountCreditRec rec;
        rec.an = number_;
        rec.cc = clientCode_;
        rec.pcc = productCode_;
        rec.ar = Thousandths(credit_ - debit_);
        rec.sum = cost;
        rec.qty = quantity;
        rec.nr = section;
        log->LogAccountCredit(rec);
    }
    if (registerSale)
        data_.AddCardCreditSum(cost);
    return amount;
}

// Writes the acctrans row and its ware rows and returns the time they were stored under. The
// debits of list accounts call it inside their own transaction, while TFreeListAccount::DebitFuel
// relies on the one opened here.
rtl::TDateTime TData::InsertAccTrans(std::int32_t clientCode, std::int32_t accountNumber, const std::string& waybill,
                                     const data::TAccountWares* wares, Currency cost, double volume, Currency price,
                                     std::int32_t productCode, rtl::TDateTime time)
{
    db::TDeskTransaction write(connection_);
    std::string stamp = db::StoredDateTime(time);
    // TransTime has to identify the row, as the ware rows refer to it by time and client. While
    // the stamp is taken, the time moves on by one millisecond: with .100 and .101 taken, the row
    // gets .102.
    while (!connection_.Query("SELECT 1 FROM acctrans WHERE TransTime = ?", {stamp}).Rows.empty()) {
        time = time + kOneMs;
        stamp = db::StoredDateTime(time);
    }
    connection_.Exec("INSERT INTO acctrans (TransTime, ClientCode, AccountNumber, ProductCode, ProductPrice, Amount, "
                     "Cost, WSID, wayBillNumber) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     {stamp, clientCode, accountNumber, productCode, price.ToDouble(), volume, cost.ToDouble(), Wsid(),
                      Waybill(waybill)});
    if (wares)
        InsertWareRows(connection_, "AccTransWares", stamp, clientCode, *wares);
    write.Commit();
    return time;
}

void TData::RefreshAccountViews(std::int32_t number)
{
    if (number == 0)
        return;
    // Cached() does not load anything, so an account nobody has used yet is neither read nor
    // shown.
    std::shared_ptr<TAccount> account = accounts_.Cached(number);
    if (!account)
        return;
    // Called for its side effect: for an account already in the book it reads the balance again
    // before the view draws it.
    accounts_.GetAccount(number);
    if (accountViews)
        accountViews->RefreshAccountShown(number);
}

void TData::RefreshListPaymentViews()
{
    // The maps are emptied first, so the view loads accounts and clients anew instead of showing
    // the old ones.
    ClearAccountMaps();
    if (accountViews)
        accountViews->RefreshListPayment();
}

// Turns a finished fuelling into a debit. The account number is the low 28 bits of the payment
// kind, and an unknown account is an error the caller has to handle.
void TData::DebitAccountFuel(const pumps::TAccountFuelling& f)
{
    const std::shared_ptr<TAccount> account = FindListAccount(f.paymentKind);
    if (!account)
        throw rtl::Exception("Счет №" + std::to_string(f.paymentKind & 0x0FFFFFFF) + " не найден");
    // The account pays what the output row booked: the job's discounts are
    // carried as the amount taken off the full price.
    const Currency full = data::mlDozeCost(f.ml, 1, 0, f.price);
    std::optional<TAccountDiscount> saleDiscount;
    // 20 litres at 50.00 make 1000.00; if the row booked 950.00, the sale carries a discount of
    // 50.00 as a sum. Equal amounts leave it empty, and DebitFuel then asks for the account's own
    // discount.
    if (full != f.amount) {
        // Absolute values keep the discount positive for a refund as well: -1000.00 against
        // -950.00 also gives 50.00.
        const double off = (Currency::FromRaw(std::llabs(full.Raw())) - Currency::FromRaw(std::llabs(f.amount.Raw())))
                               .ToDouble();
        saleDiscount = TAccountDiscount{data::kDiscountSumAmount, off};
    }
    const double volume = f.ml / 1000.0;
    // The line is appended before the debit and does not depend on its outcome.
    account->LogOperation(f.pumpNo, f.productCode, f.waybill, saleDiscount, f.price, volume);
    TFuelDebit sale;
    sale.pumpNo = f.pumpNo;
    sale.tankNo = f.tankNo;
    sale.waybill = f.waybill;
    sale.saleDiscount = saleDiscount;
    sale.price = f.price;
    sale.productCode = f.productCode;
    sale.jobId = f.jobId;
    sale.volume = volume;
    sale.saleTime = shiftServices_.Clock().Now();
    account->DebitFuel(sale);
}

}  // namespace station
