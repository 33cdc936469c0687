// Loading accounts and clients, their limits, checks and display texts.
#include "station/data/accounts.h"

#include <climits>
#include <cmath>

#include "core/base/runtime/log.h"
#include "core/base/runtime/program_options.h"
#include "data/db/desk_db_adapter.h"
#include "data/events/account_records.h"
#include "data/events/event_values.h"
#include "data/events/rud_event_log.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "station/cards/act_limits.h"
#include "data/db/client_discounts.h"
#include "station/data/desk_row.h"
#include "station/data/station_data.h"

namespace station {

namespace {

// The date without the time of day, taken from the shift services' clock like the other times
// here, so one clock decides where a day ends.
rtl::TDateTime Today(TData& data) { return rtl::DateOf(data.ShiftServices().Clock().Now()); }

bool SameDay(rtl::TDateTime a, rtl::TDateTime b) { return std::floor(a.Value()) == std::floor(b.Value()); }

std::int32_t Thousandths(double value) { return static_cast<std::int32_t>(std::llround(value * 1000.0)); }

// Client and account names go into the rich text of GetDisplayText, where an angle bracket would
// start a tag and swallow part of the name.
std::string Markup(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

bool TAccountDiscount::IsZero() const { return data::IsZeroDiscount(type, value); }

// The volume is in thousandths of a litre; callers multiply litres by 1000 and round before the
// call.
Currency TAccountDiscount::Cost(std::int64_t ml, Currency price) const
{
    return data::mlDozeCost(ml, type, value, price);
}

// ---- clients ----

TAccountDiscount TClient::GetDiscount(TData& data, std::int32_t productCode, const TAccountDiscount& accountDiscount,
                                      rtl::TDateTime date) const
{
    data::TDeskDbAdapter adapter(data.Connection());
    std::int32_t type = 1;
    double value = 0;
    // A discount found for this client, product and date replaces the account's discount
    // completely. They are not added up, so a smaller client discount also wins.
    if (!FindClientDiscount(adapter, code, productCode, date, type, value))
        return accountDiscount;
    return TAccountDiscount{static_cast<std::uint8_t>(type), value};
}

// Tells whether the client, as opposed to the account, can bear the sale. Under local keeping the
// clients table answers in money, whatever the product. Otherwise the station data answers: in
// money for product 0, which stands for wares, and in volume against both balance and limit for
// fuel.
bool TClient::CheckCredit(TData& data, std::int32_t productCode, double volume, Currency cost) const
{
    if (core::EnableAccountOutput() && core::LocalAccounts()) {
        const db::TDeskRows rows =
            data.Connection().Query("SELECT CurrentBalance, CreditDepth FROM clients WHERE ClientCode = ?", {code});
        // A missing client row or an empty CreditDepth means no limit, not a refusal.
        if (rows.Rows.empty())
            return true;
        const TRowView row(rows, 0);
        if (row.IsNull("CreditDepth"))
            return true;
        const double balance = row.FloatOr("CurrentBalance", 0) - cost.ToDouble();
        // The balance may fall below zero by CreditDepth: 200 minus a cost of 500 is -300, allowed
        // with a depth of 300 and refused with 299. The small term absorbs rounding of the
        // doubles, so an exact hit passes.
        return balance >= 0 || -balance <= row.FloatOr("CreditDepth", 0) + 1e-9;
    }
    if (productCode == 0)
        return data.CheckClientBalance(code, 0, cost.ToDouble());
    return data.CheckClientBalance(code, productCode, volume) && data.CheckClientLimit(code, productCode, volume);
}

// ---- every account ----

bool TAccount::CheckWareDebit(bool&, Currency) { throw rtl::Exception("The account is not checkable for ware debit"); }

// The default for accounts that do not sell wares; TListAccount overrides it together with
// CheckWareDebit and Credit.
void TAccount::DebitWares(const data::TAccountWares&, const std::string&, Currency, rtl::TDateTime)
{
    throw rtl::Exception("The account cannot be debitted for ware");
}

double TAccount::Credit(bool, Currency, double) { throw rtl::Exception(kNotCreditableError); }

// Type 7 pays for wares only when the option allows it; a free account never does.
bool TAccount::CanPayForWares() const
{
    const std::uint8_t type = GetAccountType();
    return !IsFree() && (IsMoneyAccountType(type) || (type == 7 && core::EnableUnlimitedAccountPayment()));
}

Currency TAccount::CostWithDiscount(std::int32_t productCode, Currency price, double volume) const
{
    const std::int64_t ml = std::llround(volume * 1000.0);
    // The discount is the one valid now by the clock, not at the time of some earlier sale.
    return GetDiscount(productCode, data_.ShiftServices().Clock().Now()).Cost(ml, price);
}

void TAccount::CheckStopList()
{
    // 0 is not listed, 1 is blocked, 2 is blocked and to be withdrawn. Only state 2 writes an
    // event record, one for each call.
    const int state = data_.GetStopListState(number_);
    blocked_ = state != 0;
    mustBeArrested_ = state == 2;
    if (state == 2)
        if (data::TRudEventLog* log = data_.Forecourt().services.eventLog) {
            data::TCardFromStopListInsertedRec rec;
            rec.cn = number_;
            log->LogCardFromStopListInserted(rec);
        }
}

// ---- list accounts ----

bool TListAccount::Load()
{
    // Reads the whole row, the client and the balance, then grants the monthly addition if it is
    // due. False means there is no such account, and LoadListAccount then discards the object.
    const db::TDeskRows rows = data_.Connection().Query("SELECT * FROM accounts WHERE AccountNumber = ?", {number_});
    if (rows.Rows.empty())
        return false;
    const TRowView row(rows, 0);
    type_ = static_cast<std::uint8_t>(row.IntOr("AccountType", 0));
    discount_ = TAccountDiscount{0, row.FloatOr("Discount", 0)};
    number_ = row.IntOr("AccountNumber", 0);
    name_ = row.Text("AccountName");
    productCode_ = row.IntOr("ProductCode", 0);
    carNumber_ = row.Text("CarNumber");
    vehicle_ = row.Bool("IsVehicleAccount");
    externalId_ = row.Text("ExternalID");
    const std::int32_t code = row.IntOr("ClientCode", 0);
    client_ = data_.Accounts().GetClient(code);
    // An account whose client is missing falls back to client 0, and clientCode_ follows it, so
    // later rows are booked on that client. If client 0 is missing as well, client_ stays null and
    // the account counts as blocked.
    if (!client_)
        client_ = data_.Accounts().GetClient(0);
    clientCode_ = client_ ? client_->code : code;
    blocked_ = row.Bool("IsBlocked");
    // -1 stands for "no daily limit", since 0 is a real limit that allows nothing.
    dailyLimit_ = row.IsNull("DailyLimit") ? -1 : row.FloatOr("DailyLimit", -1);
    ReadBalance(rows);
    // A blocked account gets no monthly addition. Its balance has been read by now, so it can
    // still be shown.
    if (blocked_)
        return true;
    const auto last = row.Moment("LastAdditionDate", db::TFieldType::ftDate);
    ApplyMonthlyLimit(row.FloatOr("MonthlyLimit", 0), last.value_or(rtl::TDateTime()));
    return true;
}

void TListAccount::ReadBalance(const db::TDeskRows& rows)
{
    const TRowView row(rows, 0);
    credit_ = row.FloatOr("Credit", 0);
    debit_ = row.FloatOr("Debit", 0);
    dailyDebit_ = row.FloatOr("DailyDebit", 0);
    // An empty time becomes the zero date, which is never today, so the daily counter then counts
    // as nothing.
    dailyDebitTime_ = row.Moment("DailyDebitUpdateTime", db::TFieldType::ftDateTime).value_or(rtl::TDateTime());
}

void TListAccount::Refresh()
{
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT Credit, Debit, DailyDebit, DailyDebitUpdateTime FROM accounts WHERE AccountNumber = ?", {number_});
    // When the row is gone, the last known figures stay.
    if (!rows.Rows.empty())
        ReadBalance(rows);
}

// Checks for the monthly addition again without loading the rest of the account, for instance when
// a month began while the object was in use.
void TListAccount::LoadLimits()
{
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT LastAdditionDate, MonthlyLimit FROM accounts WHERE AccountNumber = ?", {number_});
    if (rows.Rows.empty())
        return;
    const TRowView row(rows, 0);
    ApplyMonthlyLimit(row.FloatOr("MonthlyLimit", 0),
                      row.Moment("LastAdditionDate", db::TFieldType::ftDate).value_or(rtl::TDateTime()));
}

// Fills accounts of types 4 and 5 up to their monthly limit, once a month. The addition is due
// when the last one lies before the first day of this month; an empty date always does. With an
// unknown product nothing is written, so a later call tries again.
void TListAccount::ApplyMonthlyLimit(double monthlyLimit, rtl::TDateTime lastAddition)
{
    if (IsUnlimited())
        return;
    Refresh();
    const rtl::DateParts today = rtl::DecodeDate(Today(data_));
    const rtl::TDateTime firstDay = rtl::EncodeDate(today.year, today.month, 1);
    pumps::TProductState* product =
        productCode_ != 0 ? data_.Forecourt().products.Find(productCode_) : nullptr;
    if ((type_ != 4 && type_ != 5) || !(firstDay.Value() > std::floor(lastAddition.Value())) ||
        (productCode_ != 0 && !product))
        return;
    const std::int32_t previous = Thousandths(credit_ - debit_);
    // Fills up, does not add: a limit of 500 with 120 left gives 380. With 600 left the addition
    // is 0, but the date is still stored and the month counts as done.
    const double topUp = std::max(0.0, monthlyLimit - (credit_ - debit_));
    credit_ += topUp;
    Currency price = Currency::FromInt(1);
    Currency cost = Currency::FromDouble(topUp);
    // For type 5 the addition is in litres and its cost comes from the current price, or is zero
    // without a product. Otherwise the addition is itself the sum of money, at a price of 1.
    if (type_ == 5) {
        price = product ? product->GetPrice() : Currency();
        cost = data::mlDozeCost(std::llround(topUp * 1000.0), 1, 0, price);
    }
    // Date and balance go in together: the date alone would lose the month's addition, the balance
    // alone would grant it twice.
    db::TDeskTransaction write(data_.Connection());
    data_.Connection().Exec("UPDATE accounts SET LastAdditionDate = ? WHERE AccountNumber = ?",
                            {db::StoredDate(firstDay), number_});
    SaveBalance();
    write.Commit();
    if (data::TRudEventLog* log = data_.Forecourt().services.eventLog) {
        data::TAccountAdditionRec rec;
        rec.an = number_;
        rec.pc = static_cast<std::uint8_t>(productCode_);
        rec.aqty = topUp;
        rec.prc = price;
        rec.cst = cost;
        rec.ar = previous;
        log->LogAccountAddition(rec);
    }
}

// Picks one daily limit from the rows valid today. The first daily row sets the start day; among
// rows with that day the earliest end wins, as the narrower rule. Say 100 without an end and 60
// ending on day 15, both from day 10: the result is 60. Without a row it returns false and leaves
// the limit untouched.
bool TListAccount::FindActiveDailyLimit(double& limit)
{
    data::TDeskDbAdapter adapter(data_.Connection());
    const std::vector<TActLimitRow> rows = TActLimitsLoader::ReadRows(adapter, number_, Today(data_));
    bool found = false;
    double startDay = 0;
    std::int64_t endDay = 0;
    for (const TActLimitRow& r : rows) {
        if (r.limitType != kActLimitDaily)
            continue;
        const double day = std::floor(r.startTime.Value());
        // A missing or zero end counts as endless, so a row with a real end goes before it.
        const std::int64_t end =
            r.hasEnd && r.endTime.Value() != 0 ? static_cast<std::int64_t>(std::floor(r.endTime.Value())) : INT64_MAX;
        if (!found) {
            found = true;
            startDay = day;
            endDay = end;
            limit = r.limitValue;
        } else if (day != startDay) {
            // The search stops at the first other start day, so it relies on the reader delivering
            // the rows grouped by start, the preferred one first.
            break;
        } else if (end < endDay) {
            endDay = end;
            limit = r.limitValue;
        }
    }
    return found;
}

// False means that no daily limit applies, and rest is then not set. A limit from the rows goes
// before the account's own.
bool TListAccount::GetDailyRemainder(double& rest)
{
    double limit = 0;
    if (!FindActiveDailyLimit(limit)) {
        if (dailyLimit_ < 0)
            return false;
        limit = dailyLimit_;
    }
    // A counter of an earlier day is ignored here and reset only by the next debit. With a limit
    // of 100, 30 used today leave 70 and 130 leave 0.
    const double todayDebit = SameDay(dailyDebitTime_, Today(data_)) ? dailyDebit_ : 0;
    rest = std::max(0.0, limit - todayDebit);
    return true;
}

// The smaller of balance and daily rest, never negative: 500 on the account with 70 left for today
// gives 70.
double TListAccount::GetRemainder()
{
    double result = IsUnlimited() ? kUnlimitedRemainder : credit_ - debit_;
    double daily = 0;
    if (GetDailyRemainder(daily) && daily < result)
        result = daily;
    return std::max(0.0, result);
}

TAccountDiscount TListAccount::GetDiscount(std::int32_t productCode, rtl::TDateTime date) const
{
    return client_ ? client_->GetDiscount(data_, productCode, discount_, date) : discount_;
}

bool TListAccount::IsBlocked() const { return !client_ || client_->inStopList || blocked_; }

void TListAccount::RequireClient() const
{
    if (!client_)
        throw rtl::Exception(kNoClientError + std::to_string(number_));
}

// Tells whether the account can pay for the fuel; it books nothing. clientChecked reports whether
// the client was asked too, so a refusal can be put down to the account or the client.
bool TListAccount::CheckFuelDebit(std::int32_t productCode, bool& clientChecked, Currency price, double volume,
                                  rtl::TDateTime saleTime)
{
    Refresh();
    clientChecked = false;
    if (!client_)
        return false;
    double rest = 0;
    bool applies = true;
    // An unlimited account is held only by a daily limit, and only for a sale of today; otherwise
    // the account sets no bound and the client check alone decides.
    if (IsUnlimited())
        applies = SameDay(saleTime, Today(data_)) && GetDailyRemainder(rest);
    else
        rest = GetRemainder();
    bool allowed = true;
    if (applies) {
        // Money is compared in whole ten-thousandths, so rounding of doubles cannot refuse an
        // exact hit: a rest of 1000.00 becomes 10000000. Litres are compared directly.
        if (IsMoneyAccount())
            allowed = CostWithDiscount(productCode, price, volume).Raw() <= std::llround(rest * 10000.0);
        else
            allowed = rest >= volume;
    }
    // Types 0 and 1 answer for themselves; from type 2 on the client must agree as well.
    if (allowed && type_ >= 2) {
        clientChecked = true;
        allowed = client_->CheckCredit(data_, productCode, volume, CostWithDiscount(productCode, price, volume));
    }
    return allowed;
}

bool TListAccount::CheckWareDebit(bool& clientChecked, Currency amount)
{
    if (!CanPayForWares())
        throw rtl::Exception(kNoWaresError);
    Refresh();
    clientChecked = false;
    if (!client_)
        return false;
    // The same comparison in ten-thousandths as for fuel, but always against GetRemainder(), which
    // for an unlimited account starts from kUnlimitedRemainder.
    bool allowed = amount.Raw() <= std::llround(GetRemainder() * 10000.0);
    if (allowed && type_ != 0) {
        clientChecked = true;
        allowed = client_->CheckCredit(data_, 0, 0, amount);
    }
    return allowed;
}

std::string TListAccount::GetDisplayText(std::int32_t productCode, const std::string& waybill)
{
    std::string text = "[" + Markup(client_ ? client_->name : std::string("???")) + ": " + Markup(name_) +
                       "] [Счет №" + std::to_string(number_) + "]";
    if (core::EnterWaybillNumber())
        text += waybill.empty() ? " [Путевой лист: <b>(не указан)</b> ]" : " [Путевой лист №" + waybill + "]";
    pumps::TProductState* product = data_.Forecourt().products.Find(productCode);
    double daily = 0;
    // The order decides what is shown: a block hides the balance, and an unlimited account with a
    // daily limit goes on to the branches below, which show what is left for today.
    if (IsBlocked()) {
        text += std::string(" <font color=\"red\"><b>") +
                (mustBeArrested_ ? "[КАРТА ДОЛЖНА БЫТЬ ИЗЪЯТА!]" : "[Счет временно не обслуживается]") +
                "</b></font>";
    } else if (IsUnlimited() && !GetDailyRemainder(daily)) {
        text += " [Тип: Безлимитный <b>(нет суточного ограничения)</b>]";
        bool money = true;
        const double most = data_.GetClientBalance(clientCode_, productCode, money);
        // The largest 32-bit value stands for "no maximum" and is not shown. GetClientBalance sets
        // the flag that picks roubles or litres; the fraction is cut off.
        if (most != 2147483647.0)
            text += "[Максимум " + std::to_string(static_cast<std::int64_t>(most)) + (money ? "р.]" : "л.]");
    } else if (IsMoneyAccount()) {
        const double rest = GetRemainder();
        text += " [Остаток: <b><font color=\"green\">" + rtl::FormatFloat("0.00", rest) + " р.</font>";
        if (product) {
            const Currency amount = Currency::FromDouble(rest);
            const TAccountDiscount d = GetDiscount(productCode, data_.ShiftServices().Clock().Now());
            // Estimates how much fuel the rest buys with the discount valid now: 1000.00 at 50.00
            // without a discount is 20000 ml, shown as 20.
            const std::int32_t ml = data::DozeFromCost(d.type, data_.GetDozeRoundType(), d.value,
                                                       product->GetPrice(), amount);
            text += " (<font color=\"blue\">~" + rtl::FormatFloat("0.##", ml / 1000.0) + product->GetUnitName() +
                    "</font>)</b>]";
        } else {
            text += "</b>]";
        }
    } else {
        const std::string unit = product ? product->GetUnitName() : std::string();
        // Rounded to whole units for display only; CheckFuelDebit compares the exact rest.
        text += " [Остаток: <b><font color=\"blue\">" + std::to_string(std::llround(GetRemainder())) + unit +
                "</font></b>]";
    }
    return text;
}

// ---- identification cards ----

TFreeListAccount::TFreeListAccount(TData& data, std::int32_t number) : TAccount(data, number) { CheckStopList(); }

std::string TFreeListAccount::GetDisplayText(std::int32_t, const std::string&)
{
    return "[Идентификационная карта №" + std::to_string(number_) + "]";
}

// ---- the book ----

std::shared_ptr<TClient> TAccountBook::LoadClient(std::int32_t code)
{
    const db::TDeskRows rows = data_.Connection().Query(
        "SELECT ClientName, InStopList, INN, UseCreditRPT FROM clients WHERE ClientCode = ?", {code});
    if (rows.Rows.empty())
        return nullptr;
    const TRowView row(rows, 0);
    auto client = std::make_shared<TClient>();
    client->code = code;
    client->name = row.IsNull("ClientName") ? std::string("???") : row.Text("ClientName");
    client->inStopList = row.Bool("InStopList");
    client->inn = row.Text("INN");
    client->useCreditRpt = row.Bool("UseCreditRPT");
    return client;
}

std::shared_ptr<TAccount> TAccountBook::LoadListAccount(std::int32_t number)
{
    auto account = std::make_shared<TListAccount>(data_, number);
    if (!account->Load())
        return nullptr;
    // Such an account is still returned and kept, so it can be shown, but IsBlocked() is true for
    // it and RequireClient() throws on a debit.
    if (!account->GetClient())
        core::Log("APP", "Не найден клиент счета №" + std::to_string(number) + ": счет не используется для оплаты");
    return account;
}

std::shared_ptr<TClient> TAccountBook::GetClient(std::int32_t code)
{
    if (auto it = clients_.find(code); it != clients_.end())
        return it->second;
    std::shared_ptr<TClient> client = LoadClient(code);
    // A missing client is not remembered, so the next request asks the database again and finds
    // one added since.
    if (client)
        clients_[code] = client;
    return client;
}

std::shared_ptr<TAccount> TAccountBook::GetAccount(std::int32_t number)
{
    // A cached account has only its balance and daily counter read again. Name, block, client and
    // limits stay as loaded until Clear().
    if (auto it = accounts_.find(number); it != accounts_.end()) {
        it->second->Refresh();
        return it->second;
    }
    std::shared_ptr<TAccount> account = LoadListAccount(number);
    if (account)
        accounts_[number] = account;
    return account;
}

// Looks only into the map and does not touch the database, unlike GetAccount.
std::shared_ptr<TAccount> TAccountBook::Cached(std::int32_t number) const
{
    auto it = accounts_.find(number);
    return it == accounts_.end() ? nullptr : it->second;
}

// Accounts and clients go together, since an account holds its client. Objects still held
// elsewhere live on through their shared pointers, but are no longer the ones the book returns.
void TAccountBook::Clear()
{
    accounts_.clear();
    clients_.clear();
}

// ---- the data module ----

std::shared_ptr<TAccount> TData::FindListAccount(std::int32_t id)
{
    // Null covers both a payment of another kind and a list account that does not exist;
    // DebitAccountFuel reports either as not found.
    if (!data::IsListPaymentType(id))
        return nullptr;
    return accounts_.GetAccount(id & 0x0FFFFFFF);
}

void TData::ClearAccountMaps() { accounts_.Clear(); }

int TData::GetStopListState(std::int32_t cardNumber)
{
    const db::TDeskRows rows =
        connection_.Query("SELECT ShouldBeArrested FROM stoplist WHERE CardNumber = ?", {cardNumber});
    if (rows.Rows.empty())
        return 0;
    // Being on the list is enough for 1; the flag in the row raises it to 2.
    return TRowView(rows, 0).Bool("ShouldBeArrested") ? 2 : 1;
}

pumps::TListAccountInfo TData::ListAccount(std::int32_t accountNo)
{
    pumps::TListAccountInfo info;
    auto account = std::dynamic_pointer_cast<TListAccount>(accounts_.GetAccount(accountNo));
    if (!account)
        return info;
    info.found = true;
    info.accountName = account->GetAccountName();
    info.carNumber = account->GetCarNumber();
    // An account can lack a client, and its own data is still returned then, with the client
    // fields left at their defaults.
    if (account->GetClient()) {
        info.clientName = account->GetClient()->name;
        info.clientTaxNumber = account->GetClient()->inn;
    }
    return info;
}

}  // namespace station
