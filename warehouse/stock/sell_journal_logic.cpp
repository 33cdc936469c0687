/*
 * Keeps the list of receipts, the current row and that row's lines in step, and reads them by SQL
 * through the trade statements. Showing and refreshing settle the list first, then locate the row,
 * then read its lines; the order matters because current_ is an index into checks_ and is stale
 * once the list changes. Database rows are read by column name, and a null or absent value becomes
 * 0, an empty text, a default time or no amount.
 */
#include "warehouse/stock/sell_journal_logic.h"

#include <unordered_set>
#include <utility>

#include "core/base/money/utils_money.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

constexpr const char* kJournalCheckColumns =
    "select CheckID, WSID, CheckTime, IsReturn, CheckTotal, PaidSum, sumDiscount, paymentID from warechecks";

bool JournalGiven(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

// A view of one row that holds a reference to the row set, so the set has to outlive it. Columns
// are searched by name without regard to case, and an unknown column gives an empty Variant, which
// the typed getters treat like Null.
class TJournalRow {
public:
    TJournalRow(const db::TDeskRows& rows, std::size_t row) : rows_(rows), row_(row) {}
    Variant operator[](const char* column) const
    {
        for (std::size_t i = 0; i < rows_.Columns.size(); ++i)
            if (rtl::text::SameText(rows_.Columns[i], column)) return rows_.Rows[row_][i];
        return {};
    }
    std::int32_t Int(const char* column) const
    {
        const Variant v = (*this)[column];
        return JournalGiven(v) ? rtl::VarToInt(v) : 0;
    }
    std::optional<double> Money(const char* column) const
    {
        const Variant v = (*this)[column];
        if (!JournalGiven(v)) return std::nullopt;
        return rtl::VarToDouble(v);
    }
    rtl::TDateTime Time(const char* column) const
    {
        const Variant v = (*this)[column];
        return JournalGiven(v) ? rtl::VarToDateTime(v) : rtl::TDateTime();
    }
    std::string Text(const char* column) const
    {
        const Variant v = (*this)[column];
        return JournalGiven(v) ? rtl::VarToStr(v) : std::string();
    }

private:
    const db::TDeskRows& rows_;
    std::size_t row_;
};

std::vector<TSellCheck> JournalChecks(const db::TDeskRows& rows)
{
    std::vector<TSellCheck> checks;
    checks.reserve(rows.Rows.size());
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TJournalRow r(rows, i);
        TSellCheck c;
        c.checkId = r.Int("CheckID");
        c.wsid = r.Int("WSID");
        c.checkTime = r.Time("CheckTime");
        c.isReturn = r.Int("IsReturn") != 0;
        c.checkTotal = r.Money("CheckTotal");
        c.paidSum = r.Money("PaidSum");
        c.sumDiscount = r.Money("sumDiscount");
        c.paymentId = r.Int("paymentID");
        checks.push_back(std::move(c));
    }
    return checks;
}

std::string JournalCurr(double value, bool withSign)
{
    return core::utils::CurrStr(rtl::Currency::FromDouble(value), withSign);
}

}  // namespace

TWareSellJournalLogic::TWareSellJournalLogic(ISellJournalSource& source, TPaymentName paymentName)
    : source_(source), paymentName_(std::move(paymentName))
{
}

void TWareSellJournalLogic::Show(std::int32_t checkId)
{
    ReadAll();
    LocateCheck(checkId);
    ReadLines();
}

void TWareSellJournalLogic::ReadAll()
{
    checks_ = source_.Checks();
    ++fullReads_;
}

void TWareSellJournalLogic::RefreshData()
{
    // Three or four selects every five seconds: one reading transaction
    // for them instead of one started and committed for each.
    struct TReads {
        // The guard's destructor ends the read run on leaving RefreshData, also when one of the
        // reads throws.
        ISellJournalSource& source;
        explicit TReads(ISellJournalSource& s) : source(s) { source.BeginReads(); }
        ~TReads() { source.EndReads(); }
    } reads(source_);
    // Taken before the list changes: new receipts go in at the front and shift the indexes, so the
    // place can be found again by number but not by row.
    const std::int32_t noted = CurrentCheckId();
    if (checks_.empty()) {
        ReadAll();
    } else {
        std::vector<TSellCheck> fresh = source_.ChecksFrom(checks_.front().checkTime);
        // Only the receipts at the newest shown time can be shown already.
        std::unordered_set<std::int32_t> newestShown;
        for (const TSellCheck& c : checks_) {
            if (c.checkTime != checks_.front().checkTime) break;
            newestShown.insert(c.checkId);
        }
        // Example: shown are 7 and 6, both at 10:05, and 5 at 10:01. Reading from 10:05 on gives
        // 8, 7 and 6; 7 and 6 are dropped here, 8 stays, and the expected count is 3 + 1 = 4. A
        // count of 4 puts 8 in front, any other count reads the whole list.
        std::erase_if(fresh, [&newestShown](const TSellCheck& c) { return newestShown.contains(c.checkId); });
        const auto expected = static_cast<std::int64_t>(checks_.size() + fresh.size());
        if (source_.CheckCount() != expected)
            ReadAll();
        else
            checks_.insert(checks_.begin(), fresh.begin(), fresh.end());
    }
    LocateCheck(noted);
    ReadLines();
}

void TWareSellJournalLogic::Hide()
{
    checks_.clear();
    lines_.clear();
    current_ = -1;
}

void TWareSellJournalLogic::LocateCheck(std::int32_t checkId)
{
    // Row 0 is the fallback for an unknown number, the newest receipt as the list is sorted by
    // time descending; -1 stands for an empty list.
    current_ = checks_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < checks_.size(); ++i) {
        if (checks_[i].checkId == checkId) {
            current_ = static_cast<int>(i);
            break;
        }
    }
}

void TWareSellJournalLogic::ReadLines()
{
    lines_.clear();
    if (current_ >= 0) lines_ = source_.Lines(checks_[static_cast<std::size_t>(current_)].checkId);
}

void TWareSellJournalLogic::SetCurrent(int row)
{
    // Choosing the row already current reads nothing, and a row outside the list leaves the
    // journal where it was.
    if (row < 0 || row >= static_cast<int>(checks_.size()) || row == current_) return;
    current_ = row;
    ReadLines();
}

std::int32_t TWareSellJournalLogic::CurrentCheckId() const
{
    return current_ >= 0 ? checks_[static_cast<std::size_t>(current_)].checkId : -1;
}

std::string TWareSellJournalLogic::PayType(const TSellCheck& c) const
{
    return paymentName_ ? paymentName_(c.paymentId) : std::string();
}

std::string TWareSellJournalLogic::WsidName(std::int32_t wsid)
{
    return wsid == 0 ? "основное" : "доп. №" + std::to_string(wsid);
}

std::string TWareSellJournalLogic::IsReturnText(const TSellCheck& c) { return c.isReturn ? "возвр." : ""; }

std::string TWareSellJournalLogic::MoneyInfo(const TSellCheck& c)
{
    const double total = c.checkTotal.value_or(0);
    std::string info = "Итого: " + JournalCurr(total, true);
    // The sums are compared as formatted text, so a difference too small to show does not bring up
    // the payment part. With a total of 95 and 100 paid, the text adds 100 paid and 5 change; a
    // return or a Null paid sum gives the total alone.
    if (!c.isReturn && c.paidSum && JournalCurr(*c.paidSum, false) != JournalCurr(total, false))
        info += "  Уплачено: " + JournalCurr(*c.paidSum, true) + "  Сдача: " + JournalCurr(*c.paidSum - total, true);
    return info;
}

std::string TWareSellJournalLogic::CurrencyText(const std::optional<double>& value)
{
    return value ? JournalCurr(*value, false) : std::string();
}

std::string TWareSellJournalLogic::DiscountText(const std::optional<double>& value)
{
    return value && *value != 0 ? JournalCurr(*value, false) : std::string();
}

std::vector<TSellCheck> TTradeSellJournalSource::Checks()
{
    // The descending order is relied on by RefreshData, which takes the first receipt as the
    // newest.
    return JournalChecks(db_.OpenRecordSet(std::string(kJournalCheckColumns) + " order by checktime desc"));
}

std::vector<TSellCheck> TTradeSellJournalSource::ChecksFrom(rtl::TDateTime since)
{
    return JournalChecks(db_.OpenRecordSet(std::string(kJournalCheckColumns) +
                                               " where checktime >= ? order by checktime desc",
                                           {Variant(since)}));
}

void TTradeSellJournalSource::BeginReads() { db_.BeginReadRun(); }

void TTradeSellJournalSource::EndReads() { db_.EndReadRun(); }

std::int64_t TTradeSellJournalSource::CheckCount()
{
    const Variant v = db_.SelectValue("select count(*) from warechecks");
    return JournalGiven(v) ? static_cast<std::int64_t>(rtl::VarToDouble(v)) : 0;
}

std::vector<TSellLine> TTradeSellJournalSource::Lines(std::int32_t checkId)
{
    // The inner join drops a line whose ware code is not in wares. Both tables can hold columns of
    // one name, so the ware's name gets the alias WareName that the loop below asks for.
    const db::TDeskRows rows = db_.OpenRecordSet(
        "select ws.*, w.name as WareName, w.ExtIdentifier from waresell ws\nJOIN wares w\nON ws.wareCode = "
        "w.code\nwhere checkid=? AND ((BundlingCode is NULL) or (BundlingCode = 0))",
        {Variant(checkId)});
    std::vector<TSellLine> lines;
    for (std::size_t i = 0; i < rows.Rows.size(); ++i) {
        const TJournalRow r(rows, i);
        TSellLine l;
        l.checkId = r.Int("CheckID");
        l.timeStamp = r.Time("TimeStamp");
        l.isReturn = r.Int("IsReturn") != 0;
        l.wareCode = r.Int("WareCode");
        l.wareName = r.Text("WareName");
        l.extIdentifier = r.Text("ExtIdentifier");
        const std::optional<double> amount = r.Money("Amount");
        l.amount = amount.value_or(0);
        l.price = r.Money("Price");
        l.cost = r.Money("Cost");
        l.ecrSection = r.Int("EcrSection");
        l.wsid = r.Int("WSID");
        lines.push_back(std::move(l));
    }
    return lines;
}

}  // namespace warehouse
