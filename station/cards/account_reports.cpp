// Account report figures (see account_reports.h).
#include "station/cards/account_reports.h"

#include <algorithm>
#include <cmath>

#include "data/events/event_values.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Currency;
using rtl::Variant;

// The three null readers keep a missing value from reaching the converters. A null can come from
// an empty column or from an SQL sum over nothing but nulls.
std::int32_t IntOr(const Variant& v) { return v.IsNull() ? 0 : rtl::VarToInt(v); }
double FloatOr(const Variant& v) { return v.IsNull() ? 0.0 : rtl::VarToDouble(v); }
Currency MoneyOr(const Variant& v) { return v.IsNull() ? Currency() : Currency::FromDouble(rtl::VarToDouble(v)); }

// Period bounds are bound in the same stored form that StoredDateTime gives, so the statements
// compare like with like.
Variant Stamp(rtl::TDateTime t) { return Variant(db::StoredDateTime(t)); }

// The statement must return the client code first and the sum second, grouped by client. With one
// row per client a plain assignment is enough; an ungrouped statement would keep just the last row
// of each client.
std::map<std::int32_t, Currency> SumsByClient(db::IDeskConnection& db, const std::string& sql,
                                              const std::vector<Variant>& params)
{
    std::map<std::int32_t, Currency> sums;
    for (const auto& r : db.Query(sql, params).Rows) sums[IntOr(r[0])] = MoneyOr(r[1]);
    return sums;
}

// A client without a row in the grouped query had no movement, so its sum is zero. The lookup uses
// find because the map is const and must not grow.
Currency Of(const std::map<std::int32_t, Currency>& sums, std::int32_t client)
{
    auto it = sums.find(client);
    return it == sums.end() ? Currency() : it->second;
}

std::string ProductName(db::IDeskConnection& db, std::int32_t code)
{
    const auto rows = db.Query("SELECT ProductName FROM products WHERE ProductCode = ?", {Variant(code)});
    return rows.Rows.empty() ? std::string() : rtl::text::Trim(rtl::VarToStr(rows.Rows[0][0]));
}

}  // namespace

// Walks the client's accounts one after another and merges their fuelings into one table, so a row
// may span several accounts. Two fuelings of one product, 10 for 250.00 and 20 for 500.00, both
// give a unit price of 25.00 and end as a single row of 30 and 750.00.
std::vector<TClientSummaryRow> TAccountReports::ClientSummary(std::int32_t clientCode, const TAccountsPeriod& period)
{
    std::vector<TClientSummaryRow> table;
    std::map<std::int32_t, std::string> names;
    for (const auto& a :
         db_.Query("SELECT DISTINCT AccountNumber FROM accounts WHERE ClientCode = ?", {Variant(clientCode)}).Rows) {
        for (const auto& r : db_.Query("SELECT ProductCode, Amount, Cost FROM AllAccTrans WHERE TransTime >= ? AND "
                                       "TransTime <= ? AND AccountNumber = ? ORDER BY TransTime",
                                       {Stamp(period.Begin), Stamp(period.End), a[0]})
                                 .Rows) {
            const std::int32_t product = IntOr(r[0]);
            const double amount = FloatOr(r[1]);
            const Currency cost = MoneyOr(r[2]);
            // A fueling without volume has no unit price; it still counts.
            const Currency unit =
                amount == 0 ? Currency() : data::RoundCurr(Currency::FromDouble(cost.ToDouble() / amount));
            // The key is the product together with the rounded unit price. Comparing prices for
            // equality works because both sides were rounded the same way; unrounded quotients
            // would split one price into many rows.
            auto it = std::find_if(table.begin(), table.end(), [&](const TClientSummaryRow& row) {
                return row.productcode == product && row.productprice == unit;
            });
            if (it != table.end()) {
                it->amtsum += amount;
                it->costsum += cost;
                continue;
            }
            // The name is read once per product. An empty name is remembered too, so an unknown
            // product isn't queried again.
            if (!names.count(product)) names[product] = ProductName(db_, product);
            // The values follow the field order of TClientSummaryRow; reordering the struct means
            // reordering them here.
            table.push_back({product, unit, amount, cost, names[product]});
        }
    }
    // Being stable, the sort leaves rows of equal price in the order their fuelings were first
    // met.
    std::stable_sort(table.begin(), table.end(),
                     [](const TClientSummaryRow& a, const TClientSummaryRow& b) { return a.productprice < b.productprice; });
    return table;
}

// Lets the database add up the fuelings per client and product, then spreads the rows over the
// product list, the client list and the cells. A pair without fuelings gets no cell, so a reader
// of the cells must expect gaps.
TFuelSummary TAccountReports::FuelSummary(const TAccountsPeriod& period, bool integerAmounts)
{
    TFuelSummary s;
    std::map<std::int32_t, std::string> clientNames;
    for (const auto& r : db_.Query("SELECT ClientCode, ClientName FROM clients ORDER BY ClientCode").Rows)
        clientNames[IntOr(r[0])] = rtl::text::Trim(rtl::VarToStr(r[1]));
    for (const auto& r : db_.Query("SELECT ClientCode, ProductCode, sum(Amount) amtsum, sum(Cost) costsum "
                                   "FROM AllAccTrans WHERE TransTime >= ? AND TransTime <= ? "
                                   "GROUP BY ClientCode, ProductCode ORDER BY ClientCode, ProductCode",
                                   {Stamp(period.Begin), Stamp(period.End)})
                             .Rows) {
        // Fuelings without a product go into neither the cells nor the totals, and a client who
        // has nothing else isn't listed.
        if (r[1].IsNull()) continue;
        const std::int32_t client = IntOr(r[0]);
        const std::int32_t product = IntOr(r[1]);
        TFuelSummaryCell cell;
        cell.amount = FloatOr(r[2]);
        // Rounding comes before the totals, so a total equals the sum of the cells shown: two
        // cells of 10.4 become 10 and 10 with a total of 20, where rounding 20.8 at the end would
        // print 21. Halves go away from zero, 10.5 to 11.
        if (integerAmounts) cell.amount = std::round(cell.amount);
        cell.cost = data::RoundCurr(MoneyOr(r[3]));
        s.totalAmount += cell.amount;
        s.totalCost += cell.cost;
        if (!s.productNames.count(product)) {
            s.products.push_back(product);
            s.productNames[product] = ProductName(db_, product);
        }
        // Comparing with the last client alone is enough because the rows arrive ordered by client
        // code; without that order a client would be listed twice. A code missing from the clients
        // table gets an empty name.
        if (s.clients.empty() || s.clients.back().first != client) s.clients.emplace_back(client, clientNames[client]);
        s.cells[{client, product}] = cell;
    }
    // Products are empty exactly when no row passed the product check above, so the caller never
    // receives an empty summary.
    if (s.products.empty()) throw TAccountsError(kNoFuelingsInPeriod);
    return s;
}

// Builds each balance from four grouped sums: payments and fuelings before the period, and the
// same two within it. With 1000 paid and 700 fueled before, then 200 paid and 450 fueled within,
// the balance opens at 300 and closes at 50.
std::vector<TBalanceRow> TAccountReports::SummaryBalance(const TAccountsPeriod& period)
{
    // The first pair of queries takes times strictly before Begin and the second starts at Begin
    // itself, so a movement at that very moment is counted once. Changing one comparison without
    // the other would lose or double it.
    const std::vector<Variant> before = {Stamp(period.Begin)};
    const std::vector<Variant> within = {Stamp(period.Begin), Stamp(period.End)};
    const auto paidBefore = SumsByClient(
        db_, "SELECT ClientCode, sum(PaymentSum) s FROM AccPays WHERE PaymentTime < ? GROUP BY ClientCode", before);
    const auto gotBefore = SumsByClient(
        db_, "SELECT ClientCode, sum(Cost) s FROM AllAccTrans WHERE TransTime < ? GROUP BY ClientCode", before);
    const auto paid = SumsByClient(db_,
                                   "SELECT ClientCode, sum(PaymentSum) s FROM AccPays WHERE PaymentTime >= ? AND "
                                   "PaymentTime <= ? GROUP BY ClientCode",
                                   within);
    const auto got = SumsByClient(
        db_, "SELECT ClientCode, sum(Cost) s FROM AllAccTrans WHERE TransTime >= ? AND TransTime <= ? GROUP BY ClientCode",
        within);
    std::vector<TBalanceRow> rows;
    // The client list drives the rows, so a client without any movement still appears, with zeros.
    // Code 0 is left out.
    for (const auto& r : db_.Query("SELECT ClientCode, ClientName FROM clients WHERE ClientCode <> 0 ORDER BY ClientName")
                             .Rows) {
        TBalanceRow b;
        b.ClientCode = IntOr(r[0]);
        b.ClientName = rtl::text::Trim(rtl::VarToStr(r[1]));
        b.InitialBalance = Of(paidBefore, b.ClientCode) - Of(gotBefore, b.ClientCode);
        b.Paid = Of(paid, b.ClientCode);
        b.Getted = Of(got, b.ClientCode);
        b.FinalBalance = b.InitialBalance + b.Paid - b.Getted;
        rows.push_back(b);
    }
    return rows;
}

// Compares sums over all time, not over a period. It starts from the fuelings, so a client who has
// paid but never fueled can't appear.
std::vector<TDebtorRow> TAccountReports::Debtors()
{
    const auto paid = SumsByClient(db_, "SELECT ClientCode, sum(PaymentSum) PaidSum FROM AccPays GROUP BY ClientCode", {});
    std::map<std::int32_t, rtl::TDateTime> lastPayment;
    for (const auto& r :
         db_.Query("SELECT ClientCode, max(PaymentTime) LastPaymentTime FROM AccPays GROUP BY ClientCode").Rows) {
        rtl::TDateTime t;
        // A payment time that is null or can't be parsed leaves no entry, and LastPaymentTime then
        // stays unset.
        if (!r[1].IsNull() && db::ParseStoredDateTime(rtl::VarToStr(r[1]), t)) lastPayment[IntOr(r[0])] = t;
    }
    std::vector<TDebtorRow> rows;
    for (const auto& r :
         db_.Query("SELECT a.ClientCode, sum(a.Cost) GettedSum, c.ClientName, c.InStopList FROM AllAccTrans a "
                   "LEFT JOIN clients c ON c.ClientCode = a.ClientCode GROUP BY a.ClientCode")
             .Rows) {
        if (r[0].IsNull() || IntOr(r[0]) == 0) continue;
        TDebtorRow d;
        d.ClientCode = IntOr(r[0]);
        d.GettedSum = MoneyOr(r[1]);
        d.PaidSum = Of(paid, d.ClientCode);
        // The difference isn't stored; Debt() derives it from these two sums, and this check keeps
        // it from being negative.
        if (d.GettedSum < d.PaidSum) continue;
        d.ClientName = rtl::text::Trim(rtl::VarToStr(r[2]));
        // The mark is null for a client who was never marked and also when the join found no
        // client; both read as not in the list.
        d.InStopList = !r[3].IsNull() && rtl::VarToBool(r[3]);
        if (auto it = lastPayment.find(d.ClientCode); it != lastPayment.end()) d.LastPaymentTime = it->second;
        rows.push_back(d);
    }
    // Names are ordered here by CollateRu, as the statement itself asks for no order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TDebtorRow& a, const TDebtorRow& b) { return rtl::text::CollateRu(a.ClientName, b.ClientName) < 0; });
    return rows;
}

void TAccountReports::PutDebtorInStopList(std::int32_t clientCode)
{
    // NULL needs its own test because in SQL NULL = 0 isn't true. Repeating the call for a marked
    // client changes no row.
    db_.Exec("UPDATE clients SET InStopList = 1 WHERE ClientCode = ? AND (InStopList IS NULL OR InStopList = 0)",
             {Variant(clientCode)});
}

// The left join keeps a fueling whose product is missing from the products table; an inner join
// would drop it from the list.
std::vector<TUnassignedFueling> TAccountReports::UnassignedFuelings(const TAccountsPeriod& period)
{
    std::vector<TUnassignedFueling> out;
    for (const auto& r : db_.Query("SELECT a.TransTime, a.ProductPrice, a.Amount, a.Cost, a.PumpNo, p.ProductName, "
                                   "a.Discount FROM AllAccTrans a LEFT JOIN products p ON p.ProductCode = a.ProductCode "
                                   "WHERE a.AccountNumber = 0 AND a.TransTime >= ? AND a.TransTime <= ? "
                                   "ORDER BY a.TransTime DESC",
                                   {Stamp(period.Begin), Stamp(period.End)})
                             .Rows) {
        TUnassignedFueling f;
        db::ParseStoredDateTime(rtl::VarToStr(r[0]), f.TransTime);
        f.ProductPrice = MoneyOr(r[1]);
        f.Amount = FloatOr(r[2]);
        f.Cost = MoneyOr(r[3]);
        f.PumpNo = IntOr(r[4]);
        f.ProductName = rtl::text::Trim(rtl::VarToStr(r[5]));
        f.Discount = FloatOr(r[6]);
        out.push_back(f);
    }
    return out;
}

}  // namespace station
