/*
 * Folds the shop's sale lines into the in-memory tables that the shift report reads.
 * GetWareSaleTotals first rebuilds the movement table, then nets sales and returns into one row
 * per payment type and ware. The taxes are split on those rows, and the group, payment,
 * first-level, VAT-rate and display tables are summed from them, so the tables agree with each
 * other. The public vectors are cleared and refilled on a run, and rows are written to the station
 * database only at the end, once the sums are complete.
 */
#include "station/reports/ware_stat.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "core/base/runtime/program_options.h"
#include "data/db/record_set.h"
#include "data/events/payment_types.h"
#include "data/shop/shop_store.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/cards/card_payment_types.h"
#include "station/cards/discount_helpers.h"

namespace station::reports {

namespace {

using rtl::Currency;
using rtl::Variant;

// GetWareSaleTotals replaces any account-list payment type with this one value, so a group gets a
// single statement row however many accounts bought from it.
constexpr std::int32_t kListPayment = 0x20000000;

// A statement's rows through the port, read by column position. A statement
// that fails names itself in the error: the shift close logs and shows it.
class TRows {
public:
    TRows(IShopStore& shop, std::string_view sql)
    {
        try {
            set_ = shop.OpenRecordSet(sql);
        } catch (const std::exception& e) {
            throw rtl::Exception(std::string("Запрос к базе данных магазина не выполнен: ") + e.what() + " (" +
                                 std::string(sql) + ")");
        }
    }
    // A missing record set counts as no rows. At does not check the pointer itself, so callers
    // must stay below Count.
    std::int32_t Count() const { return set_ ? set_->GetRowCount() : 0; }
    Variant At(std::int32_t row, std::int32_t column) const
    {
        return set_->GetRowFieldByIndexOrName(row, Variant(column));
    }
    // NULL reads as 0 here, and the sale statement relies on it: a line whose check is not found
    // by the outer join has a NULL paymentID and is counted under payment type 0.
    std::int32_t Int(std::int32_t row, std::int32_t column) const
    {
        const Variant v = At(row, column);
        return v.IsNull() ? 0 : rtl::VarToInt(v);
    }
    double Float(std::int32_t row, std::int32_t column) const
    {
        const Variant v = At(row, column);
        return v.IsNull() ? 0.0 : rtl::VarToDouble(v);
    }
    std::string Text(std::int32_t row, std::int32_t column) const
    {
        const Variant v = At(row, column);
        return v.IsNull() ? std::string() : rtl::VarToStr(v);
    }
    bool Flag(std::int32_t row, std::int32_t column) const
    {
        const Variant v = At(row, column);
        return !v.IsNull() && rtl::VarToBool(v);
    }

private:
    std::unique_ptr<data::TArrayRecordSet> set_;
};

// What the sale loop needs to know of a ware, looked up by code. It is filled by position from the
// SELECT, so the order of the fields must match the order of the values given there.
struct TWare {
    std::int32_t groupCode = 0;
    std::string name;
    std::int32_t units = 0;
    double nds = 0;
    double np = 0;
};

// A strict "less than" in Russian collation, as the sorts require: equal names compare false both
// ways and keep their earlier order.
bool ByName(const std::string& a, const std::string& b) { return rtl::text::CollateRu(a, b) < 0; }

// The rate rounded to 0.001 in its shortest form ("20", "18,5").
std::string RateText(double rate) { return rtl::FormatFloat("0.###", std::round(rate * 1000) / 1000); }

// Searches from the front, so a code has one row and new rows stand in order of first use. The
// name is taken only when the row is created. The reference points into the vector and is good
// only until the next append.
template <class Row>
Row& FindOrAppendGroup(std::vector<Row>& rows, std::int32_t code, const std::string& name)
{
    for (Row& r : rows)
        if (r.groupCode == code) return r;
    Row& r = rows.emplace_back();
    r.groupCode = code;
    r.groupName = name;
    return r;
}

}  // namespace

void TGroupFamily::Add(std::int32_t code, std::int32_t parent)
{
    // A group 0 whose parent is also 0 would look like a first-level group, since parent 0 marks
    // the top. It is stored with parent -1, which makes FirstLevelGroup answer -1 for it.
    parents_[code] = code == 0 && parent == 0 ? -1 : parent;
}

std::int32_t TGroupFamily::FirstLevelGroup(std::int32_t code) const
{
    std::set<std::int32_t> seen;
    // Climbs until a group's parent is 0. With 7 under 3 and 3 under 0, both 7 and 3 give 3.
    for (;;) {
        const auto it = parents_.find(code);
        if (it == parents_.end()) return -1;
        if (it->second == 0) return code;
        // A second visit to the same code means the parents form a ring. Without this test the
        // climb would not end.
        if (it->second < 0 || !seen.insert(code).second) return -1;
        code = it->second;
    }
}

// Builds the movement table in two passes. Wares with net sales take their realization from the
// sale lines; the remaining wares that have any figures take it from the stock balance.
void TDmWareStat::ComputeMoving()
{
    IShopStore& shop = *s_.shop;
    shopMoving.clear();
    // The flags of the trade database are numbers (0 and 1), not booleans:
    // compared with FALSE, Firebird refused every sale line.
    const TRows sold(shop,
                     "Select t1.WareCode, Sum(t1.Amount - t1.RETURNEDAMOUNT) as Realization  From WareSell t1 Where "
                     "(t1.ISRETURN = 0) AND ((t1.Amount - t1.RETURNEDAMOUNT) > 0) Group By t1.WareCode");
    const TRows wares(shop, "Select GroupCode, Name, InitialRemainder, Income, Discard, Amount, Code from wares");
    const TRows groups(shop, "Select GroupCode, GroupName from WareGroups");
    auto groupName = [&groups](std::int32_t code) {
        for (std::int32_t g = 0; g < groups.Count(); ++g)
            if (groups.Int(g, 0) == code) return groups.Text(g, 1);
        return std::string();
    };
    // Codes written by the first pass. The second statement returns sold wares too, and this set
    // keeps them from getting a second row.
    std::set<std::int32_t> listed;
    for (std::int32_t r = 0; r < sold.Count(); ++r) {
        // Int would turn a NULL code into 0 and could match a ware with that code.
        if (sold.At(r, 0).IsNull()) continue;
        const std::int32_t code = sold.Int(r, 0);
        for (std::int32_t w = 0; w < wares.Count(); ++w) {
            // A sold code without a ware record gets no row, and it is not put into the listed set
            // either.
            if (wares.Int(w, 6) != code) continue;
            TShopMovingRow& m = shopMoving.emplace_back();
            m.code = code;
            m.groupCode = wares.Int(w, 0);
            m.name = wares.Text(w, 1);
            m.initialRemainder = wares.Float(w, 2);
            m.income = wares.Float(w, 3);
            m.discard = wares.Float(w, 4);
            m.amount = wares.Float(w, 5);
            // The quantity sold less the returned part, summed over the sale lines: 3 sold with 1
            // returned adds 2.
            m.realization = sold.Float(r, 1);
            m.groupName = groupName(m.groupCode);
            listed.insert(code);
            break;
        }
    }
    const TRows rest(shop,
                     "Select  GroupCode, Code, Name, InitialRemainder, Income, Discard, Amount, (InitialRemainder + "
                     "Income - Discard) - Amount as Realization from wares where (InitialRemainder + Amount + Income + "
                     "Discard) > 0 order by GroupCode, Code");
    // Here realization is what the stock figures leave unexplained: 10 at the start, 5 received, 1
    // written off and 8 remaining give 6.
    for (std::int32_t w = 0; w < rest.Count(); ++w) {
        const std::int32_t code = rest.Int(w, 1);
        if (listed.count(code)) continue;
        TShopMovingRow& m = shopMoving.emplace_back();
        m.groupCode = rest.Int(w, 0);
        m.code = code;
        m.name = rest.Text(w, 2);
        m.initialRemainder = rest.Float(w, 3);
        m.income = rest.Float(w, 4);
        m.discard = rest.Float(w, 5);
        m.amount = rest.Float(w, 6);
        m.realization = rest.Float(w, 7);
        // Regression: a group whose wares sold nothing printed its row
        // without a name.
        m.groupName = groupName(m.groupCode);
    }
}

TWareSaleTotals TDmWareStat::GetWareSaleTotals(bool allWorkstations, bool store)
{
    IShopStore& shop = *s_.shop;
    // These statements have no workstation condition, so the movement table covers the whole shop
    // even when the statistics below are for one workstation.
    ComputeMoving();

    std::map<std::int32_t, TWare> wares;
    {
        const TRows rows(shop, "SELECT groupCode, name, units, nds, np, code FROM wares");
        for (std::int32_t r = 0; r < rows.Count(); ++r)
            wares[rows.Int(r, 5)] = TWare{rows.Int(r, 0), rows.Text(r, 1), rows.Int(r, 2), rows.Float(r, 3),
                                          rows.Float(r, 4)};
    }
    std::map<std::int32_t, std::string> groups;
    {
        const TRows rows(shop, "SELECT groupCode, groupName FROM wareGroups");
        for (std::int32_t r = 0; r < rows.Count(); ++r) groups[rows.Int(r, 0)] = rows.Text(r, 1);
    }
    std::map<std::int32_t, std::string> units;
    {
        const TRows rows(shop, "SELECT code, name FROM unitDict");
        for (std::int32_t r = 0; r < rows.Count(); ++r) units[rows.Int(r, 0)] = rows.Text(r, 1);
    }

    // Per (payment type, ware), in key order.
    std::map<std::pair<std::int32_t, std::int32_t>, TWareStatRow> stats;
    // The outer join keeps sale lines that have no check; an inner join would drop their money
    // from the totals.
    std::string sql =
        "SELECT t1.warecode, t1.amount, t1.cost, t1.selfprice, t1.isreturn, t2.paymentID, t1.origPrice FROM waresell "
        "t1 LEFT OUTER JOIN wareChecks t2 ON t1.checkID = t2.checkID";
    if (!allWorkstations) sql += " WHERE t1.wsid=" + std::to_string(s_.wsid);
    const TRows sales(shop, sql);
    for (std::int32_t r = 0; r < sales.Count(); ++r) {
        const std::int32_t code = sales.Int(r, 0);
        const auto ware = wares.find(code);
        // A line whose ware is no longer in the table is left out of the rows and of the returned
        // totals, because its group and tax rates are unknown.
        if (ware == wares.end()) continue;
        const std::int32_t payment = sales.Int(r, 5);
        // The descriptive fields are set once, when the pair of payment type and ware first
        // appears; later lines only add to the sums.
        const auto [it, created] = stats.try_emplace({payment, code});
        TWareStatRow& st = it->second;
        if (created) {
            st.wareCode = code;
            st.groupCode = ware->second.groupCode;
            const auto g = groups.find(st.groupCode);
            // A group missing from wareGroups still gets a readable name made from its code, for
            // example "УдаленнаяГруппа7".
            st.groupName = g != groups.end() ? g->second : "УдаленнаяГруппа" + std::to_string(st.groupCode);
            const auto u = units.find(ware->second.units);
            st.unitsName = u != units.end() ? u->second : std::string();
            st.wareName = ware->second.name;
            // This text is also the key of the VAT-rate table. Rounding first makes 18.5004 and
            // 18.5 the same rate.
            st.ndsSet = RateText(ware->second.nds);
            st.paymentId = payment;
        }
        const double amount = sales.Float(r, 1);
        const Currency cost = Currency::FromDouble(sales.Float(r, 2));
        // The cost column is already the sum of the line, while selfprice and origPrice are per
        // unit and must be multiplied. For 3 pieces at an original price of 10.00 sold for 27.00,
        // origCost grows by 30.00 and the discount comes out as 3.00.
        const Currency self = Currency::FromDouble(sales.Float(r, 3) * amount);
        const Currency orig = Currency::FromDouble(sales.Float(r, 6) * amount);
        // Returns are subtracted from the same row, so a row with more returned than sold goes
        // negative.
        if (sales.Flag(r, 4)) {
            st.amount -= amount;
            st.cost -= cost;
            st.selfCost -= self;
            st.origCost -= orig;
        } else {
            st.amount += amount;
            st.cost += cost;
            st.selfCost += self;
            st.origCost += orig;
        }
    }

    TWareSaleTotals totals;
    Currency cashTotal, cashlessTotal;
    byGroup.clear();
    groupPayment.clear();
    for (auto& [key, st] : stats) {
        // The lookup cannot insert an empty ware: a statistics row exists only if its ware was
        // found above.
        const TWare& ware = wares[st.wareCode];
        Currency np, nds;
        // The taxes come from the net sum of the row, not from single lines, which avoids adding
        // up a rounding difference per line.
        SplitTaxFromSums(st.cost, ware.np, ware.nds, np, nds);
        st.npSum = np;
        st.ndsSum = nds;
        TGroupStatRow& g = FindOrAppendGroup(byGroup, st.groupCode, st.groupName);
        // Taken after sales and returns are netted, so a returned line gives its discount back as
        // well.
        const Currency discount = st.origCost - st.cost;
        if (TPaymentDesc::IsCashKind(st.paymentId)) {
            g.cash += st.cost;
            g.ndsSum += nds;
            g.npSum += np;
            g.cashDiscount += discount;
            cashTotal += st.cost;
        } else {
            g.cashlessSum += st.cost;
            g.ndsCashlessSum += nds;
            g.cashlessDiscount += discount;
            cashlessTotal += st.cost;
        }
        g.discountSum += discount;
        const std::int32_t type = data::IsListPaymentType(st.paymentId) ? kListPayment : st.paymentId;
        // The pointer is used before the next append to groupPayment, which could move the rows.
        TGroupPaymentRow* gp = nullptr;
        for (TGroupPaymentRow& row : groupPayment)
            if (row.groupCode == st.groupCode && row.paymentType == type) gp = &row;
        if (!gp) {
            gp = &groupPayment.emplace_back();
            gp->groupCode = st.groupCode;
            gp->groupName = st.groupName;
            gp->paymentType = type;
            // The name is asked for the folded type, so a statement row is named as a whole and
            // not after one account.
            gp->paymentName = s_.paymentName ? s_.paymentName(type) : std::string();
        }
        gp->cost += st.cost;
    }
    // Within one payment type the stable sort keeps the groups in the order they were first met.
    std::stable_sort(groupPayment.begin(), groupPayment.end(),
                     [](const TGroupPaymentRow& a, const TGroupPaymentRow& b) { return a.paymentType < b.paymentType; });

    TGroupFamily family;
    {
        const TRows rows(shop, "SELECT groupCode, parentGroupCode FROM wareGroups");
        for (std::int32_t r = 0; r < rows.Count(); ++r) family.Add(rows.Int(r, 0), rows.Int(r, 1));
    }
    firstLevelGroups.clear();
    for (const TGroupStatRow& g : byGroup) {
        const std::int32_t top = family.FirstLevelGroup(g.groupCode);
        // Skips groups with an unknown or looping chain (-1) and group 0; they stay in byGroup but
        // have no first-level row.
        if (top <= 0) continue;
        const auto name = groups.find(top);
        // A first-level group without a name is shown by its code, for example "<Группа 3>".
        TGroupStatRow& f = FindOrAppendGroup(firstLevelGroups, top,
                                             name != groups.end() && !name->second.empty()
                                                 ? name->second
                                                 : "<Группа " + std::to_string(top) + ">");
        f.cash += g.cash;
        f.ndsSum += g.ndsSum;
        f.npSum += g.npSum;
        f.cashlessSum += g.cashlessSum;
        f.ndsCashlessSum += g.ndsCashlessSum;
    }

    wareStat.clear();
    ndsSets.clear();
    toShow.clear();
    const bool byRate = core::ShowWaresByNDSInReport();
    for (const auto& [key, st] : stats) {
        wareStat.push_back(st);
        const bool cash = TPaymentDesc::IsCashKind(st.paymentId);
        if (byRate) {
            TNdsSetRow* n = nullptr;
            for (TNdsSetRow& row : ndsSets)
                if (row.ndsSet == st.ndsSet) n = &row;
            if (!n) {
                n = &ndsSets.emplace_back();
                n->ndsSet = st.ndsSet;
            }
            n->cost += st.cost;
            n->ndsSum += st.ndsSum;
            n->npSum += st.npSum;
            n->selfCost += st.selfCost;
            n->origCost += st.origCost;
            n->paymentId = st.paymentId;
            // The general sums hold both halves and these hold the cash part, so the cashless part
            // of a rate is the difference.
            if (cash) {
                n->cashNdsSumm += st.ndsSum;
                n->cashCost += st.cost;
                n->cashOrigCost += st.origCost;
            }
        }
        // Rows of the same ware under different payment types meet here in one row, each adding to
        // its cash or cashless half. The table is not sorted afterwards and keeps the order of
        // first appearance.
        TWareShowRow* w = nullptr;
        for (TWareShowRow& row : toShow)
            if (row.wareCode == st.wareCode) w = &row;
        if (!w) {
            w = &toShow.emplace_back();
            w->wareCode = st.wareCode;
            w->groupCode = st.groupCode;
            w->groupName = st.groupName;
            w->wareName = st.wareName;
            w->unitsName = st.unitsName;
        }
        const Currency discount = st.origCost - st.cost;
        if (cash) {
            w->amount += st.amount;
            w->cost += st.cost;
            w->ndsSum += st.ndsSum;
            w->selfCost += st.selfCost;
            w->discountCost += discount;
        } else {
            w->cashlessAmount += st.amount;
            w->cashlessCost += st.cost;
            w->cashlessNdsSum += st.ndsSum;
            w->cashlessSelfCost += st.selfCost;
            w->cashlessDiscountCost += discount;
        }
    }
    // The rows arrive in payment type order, and the stable sort keeps it among rows with equal
    // group and ware names.
    std::stable_sort(wareStat.begin(), wareStat.end(), [](const TWareStatRow& a, const TWareStatRow& b) {
        const int g = rtl::text::CollateRu(a.groupName, b.groupName);
        return g != 0 ? g < 0 : ByName(a.wareName, b.wareName);
    });
    auto byGroupName = [](const TGroupStatRow& a, const TGroupStatRow& b) { return ByName(a.groupName, b.groupName); };
    std::stable_sort(byGroup.begin(), byGroup.end(), byGroupName);
    std::stable_sort(firstLevelGroups.begin(), firstLevelGroups.end(), byGroupName);

    // Only a whole-station result may be stored: the table is emptied first, and the rows of one
    // workstation would replace those of the others.
    if (allWorkstations && store && s_.stationDb) {
        // The delete and the inserts share one transaction, so a failed insert does not leave the
        // table half filled.
        db::TDeskTransaction tx(*s_.stationDb);
        s_.stationDb->Exec("DELETE FROM WareStat");
        for (const TWareStatRow& w : wareStat)
            s_.stationDb->Exec(
                "INSERT INTO WareStat (WareCode, Amount, Cost, GroupCode, SelfCost, PaymentID, OrigCost) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {Variant(w.wareCode), Variant(w.amount), Variant(w.cost.ToDouble()), Variant(w.groupCode),
                 Variant(w.selfCost.ToDouble()), Variant(w.paymentId), Variant(w.origCost.ToDouble())});
        tx.Commit();
    }
    // Raw units avoid a conversion to double: 12.50 is returned as 125000.
    totals.cash = cashTotal.Raw();
    totals.cashless = cashlessTotal.Raw();
    return totals;
}

}  // namespace station::reports
