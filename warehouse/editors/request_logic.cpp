/*
 * Builds and stores a ware request: it proposes quantities from stock minimums or from sales
 * history, guards edits to restricted requests, and saves the result together with an optional
 * file. The minimum-based path goes from ReadRequestCandidates through ProposeByMinRemainders to
 * MoveProposals. The sales-based path, driven by RunSalesAnalysis, reads each ware's movements,
 * trims and sorts them, replays them as a running balance and turns the sales speed into a
 * requested amount. Most functions here work on their arguments alone, while the Read functions,
 * ProviderComingsJournalStart and TRequestSaver go to the shop storage. TRequestSaver keeps state
 * between calls, so that a failed file write can be repeated without storing the request again.
 */
#include "warehouse/editors/request_logic.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_incomes.h"

namespace warehouse::editors {

namespace {

data::TShopStorage& ReqStorage() { return data::ParaStorage(); }

// Rounds down to whole days and gives 0 when the moments are equal or reversed. The 1e-9 absorbs
// floating-point error: a difference of 2.9999999999 counts as 3 days, not 2.
std::int64_t ReqWholeDays(rtl::TDateTime from, rtl::TDateTime to)
{
    const double d = to.Value() - from.Value();
    return d <= 0 ? 0 : static_cast<std::int64_t>(std::floor(d + 1e-9));
}

// The change a movement makes to the whole-number balance.
void ReqApply(const TWareMovement& m, std::int64_t amount, std::int64_t& balance)
{
    switch (m.opType) {
    // Type 1 replaces the balance with the counted amount, so whatever came before it no longer
    // matters. The other listed types are relative, and an unlisted type leaves the balance alone.
    case 1: balance = amount; break;
    case 100:
    case 3: balance += amount; break;
    case 4:
    case 300:
    case 400:
    case 500: balance -= amount; break;
    default: break;
    }
}

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int64_t ReqWhole(double v) { return static_cast<std::int64_t>(std::llround(v)); }

}  // namespace

// Fills up to the larger of the two norms. With a minimum of 5, an optimum of 8 and 3 in stock it
// proposes 5; with 8 or more in stock it proposes nothing.
std::optional<double> ProposedRequestQuantity(double minRemainder, double optimalQty, double remainder)
{
    const double norm = minRemainder > optimalQty ? minRemainder : optimalQty;
    const double q = norm - remainder;
    if (q > 0)
        return q;
    return std::nullopt;
}

// Climbs from the ware's group towards the root until it meets the chosen group. A chosen group of
// 0 means no filter, so wares of any group pass.
bool GroupWithin(std::int32_t group, std::int32_t chosen, const std::map<std::int32_t, std::int32_t>& parents)
{
    if (chosen == 0)
        return true;
    std::set<std::int32_t> seen;
    std::int32_t g = group;
    // Remembering the visited groups ends the climb if the parent links form a loop; without it
    // such data would hang the search.
    while (g != 0 && seen.insert(g).second) {
        if (g == chosen)
            return true;
        const auto it = parents.find(g);
        // A group missing from the map or listed as its own parent is treated as a root.
        if (it == parents.end() || it->second == g)
            break;
        g = it->second;
    }
    return false;
}

std::vector<TRequestLine> ProposeByMinRemainders(const std::vector<TRequestCandidate>& candidates,
                                                 std::int32_t chosenGroup,
                                                 const std::map<std::int32_t, std::int32_t>& parents, int count)
{
    std::vector<TRequestLine> out;
    for (const auto& c : candidates) {
        // Checked before each candidate, so a count of zero or less gives an empty result.
        // Candidates that are filtered out or need nothing do not use up the count.
        if (static_cast<int>(out.size()) >= count)
            break;
        if (!GroupWithin(c.groupCode, chosenGroup, parents))
            continue;
        if (const auto q = ProposedRequestQuantity(c.minRemainder, c.optimalQty, c.remainder))
            out.push_back({c.code, *q});
    }
    return out;
}

// Merges by ware and keeps the larger quantity: a line of 4 and a proposal of 6 give 6, a proposal
// of 3 leaves 4. The result comes out in ware code order, not in the order of the lines, and
// repeated lines of one ware collapse to the last one.
std::vector<TRequestLine> MoveProposals(const std::vector<TRequestLine>& lines,
                                        const std::vector<TRequestLine>& proposals)
{
    std::map<std::int32_t, double> byWare;
    for (const auto& l : lines)
        byWare[l.wareCode] = l.quantity;
    for (const auto& p : proposals) {
        const auto it = byWare.find(p.wareCode);
        // With -1 for an absent ware, even a proposal of zero is added as a new line.
        const double have = it == byWare.end() ? -1 : it->second;
        if (p.quantity > have)
            byWare[p.wareCode] = p.quantity;
    }
    std::vector<TRequestLine> out;
    for (const auto& [ware, qty] : byWare)
        out.push_back({ware, qty});
    return out;
}

// Changes the list in place and keeps its order, unlike MoveProposals. The first line of the ware
// is raised if the proposal is larger and is not lowered; an unknown ware goes to the end.
void DropProposal(std::vector<TRequestLine>& lines, const TRequestLine& proposal)
{
    for (auto& l : lines)
        if (l.wareCode == proposal.wareCode) {
            if (proposal.quantity > l.quantity)
                l.quantity = proposal.quantity;
            return;
        }
    lines.push_back(proposal);
}

void MoveAnalysisRows(std::vector<TRequestLine>& lines, const std::vector<TAnalysisRow>& rows)
{
    for (const TAnalysisRow& r : rows)
        if (r.requestedAmount > 0)
            DropProposal(lines, {r.code, static_cast<double>(r.requestedAmount)});
}

// A negative provider code skips the provider filter. Otherwise just wares from that provider's
// completed, non-internal receipts of the last depthDays days qualify; a ware received several
// times would repeat through the joins, hence the distinct.
std::vector<TRequestCandidate> ReadRequestCandidates(std::int32_t providerCode, int depthDays, rtl::TDateTime now)
{
    const std::string qty = data::WareQuantityField();
    std::string sql = "select distinct w.Code, w.GroupCode, w.MinRemainder, a.OptimalQty, w." + qty +
                      " from Wares w left join WareAttrs a on a.WareCode = w.Code ";
    std::vector<rtl::Variant> params;
    if (providerCode >= 0) {
        sql += "inner join WaresInComings i on i.WareCode = w.Code inner join WareComings c on c.Code = "
               "i.WareComingCode and c.IsComplete = 1 and c.IsInternal = 0 and c.Flags = 0 and c.ProviderCode = ? "
               "and c.DateTime > ? ";
        // The order of the parameters must follow the question marks in the SQL text.
        params.push_back(providerCode);
        params.push_back(data::MomentValue(rtl::TDateTime(now.Value() - depthDays)));
    }
    sql += "where (w.Is_Disabled is null or w.Is_Disabled = 0) and w.MinRemainder > w." + qty + " order by w.Code";
    std::vector<TRequestCandidate> out;
    // The left join yields a null optimum for a ware without attributes. Reading it as 0 lets the
    // minimum decide in ProposedRequestQuantity.
    for (const auto& r : ReqStorage().OpenRecordSet(sql, params).Rows)
        out.push_back({data::IntOf(r[0]), data::IntOf(r[1]), data::DoubleOf(r[2]),
                       r[3].IsNull() ? 0.0 : data::DoubleOf(r[3]), data::DoubleOf(r[4])});
    return out;
}

// Maps each group to its parent, the form GroupWithin climbs.
std::map<std::int32_t, std::int32_t> ReadWareGroupParents()
{
    std::map<std::int32_t, std::int32_t> out;
    for (const auto& r : ReqStorage()
                             .OpenRecordSet("SELECT groupCode, parentGroupCode,groupName FROM wareGroups\r\nORDER BY "
                                            "parentGroupCode, groupName")
                             .Rows)
        out[data::IntOf(r[0])] = data::IntOf(r[1]);
    return out;
}

// Falls back to 1 when stock already covers the optimum: optimum 10 with 12 in stock gives 1, with
// 7 in stock gives 3.
double TerminalRequestQuantity(double optimalQty, double remainder)
{
    const double q = optimalQty - remainder;
    return q > 0 ? q : 1;
}

std::string UnknownBarcodesWarning(std::size_t count)
{
    return kUnknownBarcodesText + std::to_string(count) + "\r\nОни проигнорированы";
}

// Returns the refusal text, or nothing when the quantity is allowed. A request that already
// existed is compared with its stored quantities, a newly created one with the analysis results;
// equal or larger quantities pass in both cases.
std::optional<std::string> CheckRequestQuantity(const TRestrictionContext& c, std::optional<std::int32_t> wareCode,
                                                double newQuantity)
{
    if (!c.restricted)
        return std::nullopt;
    if (!c.createdNew) {
        // A line with no ware yet is held against 0, so just a negative quantity is refused. A
        // ware absent from the stored quantities was added in this edit and is free to change.
        double stored = 0;
        if (wareCode) {
            const auto it = c.stored.find(*wareCode);
            if (it == c.stored.end())
                return std::nullopt;
            stored = it->second;
        }
        if (newQuantity < stored)
            return std::string(kRequestLoweringRefused);
        return std::nullopt;
    }
    if (c.inserting || !wareCode)
        return std::nullopt;
    const auto it = c.analysis.find(*wareCode);
    if (it != c.analysis.end() && newQuantity < it->second)
        return std::string(kRequestLoweringRefused);
    return std::nullopt;
}

// Under restriction, lines that came from the stored request or from the analysis are locked, and
// lines the user added stay open. In an existing request a line without a ware is locked too.
bool RequestLineEditable(const TRestrictionContext& c, std::optional<std::int32_t> wareCode)
{
    if (!c.restricted)
        return true;
    if (!c.createdNew)
        return wareCode && c.stored.find(*wareCode) == c.stored.end();
    if (c.inserting || !wareCode)
        return true;
    return c.analysis.find(*wareCode) == c.analysis.end();
}

// Prepares the history for WalkMovements: sorted by time, cut at the start of E's day and, where
// possible, starting from the last stock count made before the end of B's day.
std::vector<TWareMovement> MovementsForAnalysis(std::vector<TWareMovement> all, rtl::TDateTime b, rtl::TDateTime e)
{
    const double endDay = std::floor(e.Value());
    const double afterBDay = std::floor(b.Value()) + 1;
    // The later steps and the walk rely on ascending time. A stable sort keeps movements of the
    // same moment in the order they were read.
    std::stable_sort(all.begin(), all.end(),
                     [](const TWareMovement& x, const TWareMovement& y) { return x.time.Value() < y.time.Value(); });
    std::vector<TWareMovement> upToE;
    for (auto& m : all)
        if (m.time.Value() <= endDay)
            upToE.push_back(m);
    // The list is sorted, so the last assignment is the latest count. With B at 100.4 a count at
    // 100.9 still qualifies, one at 101.0 does not.
    std::optional<double> lastCount;
    for (const auto& m : upToE)
        if (m.opType == 1 && m.time.Value() < afterBDay)
            lastCount = m.time.Value();
    // Without a count the whole history is replayed.
    if (!lastCount)
        return upToE;
    std::vector<TWareMovement> fromCount;
    for (const auto& m : upToE)
        if (m.time.Value() >= *lastCount)
            fromCount.push_back(m);
    return fromCount.empty() ? upToE : fromCount;
}

// Replays movements, which must be in ascending time, in two passes: those up to B build the
// opening balance, those after B up to E add to sales and days without stock. Example: B=10, E=20,
// balance 0, a receipt of 5 at 13.5 and a sale of 5 at 16 give 3 empty days before the receipt and
// 4 after the sale, so zeroDays is 7 and sales is 5.
TSalesWalk WalkMovements(const std::vector<TWareMovement>& movements, rtl::TDateTime b, rtl::TDateTime e)
{
    TSalesWalk w;
    std::size_t i = 0;
    for (; i < movements.size(); ++i) {
        const TWareMovement& m = movements[i];
        if (m.time.Value() > b.Value())
            break;
        if (m.amount)
            ReqApply(m, ReqWhole(*m.amount), w.balance);
    }
    rtl::TDateTime previous = b;
    for (; i < movements.size(); ++i) {
        const TWareMovement& m = movements[i];
        if (m.time.Value() > e.Value())
            break;
        // A movement without an amount does not advance the previous moment either, so the gap
        // around it is measured as one piece.
        if (!m.amount)
            continue;
        // The gap belongs to the balance held before this movement, so it must be counted before
        // the movement is applied. Each gap is rounded down separately: two empty gaps of half a
        // day add nothing.
        if (w.balance < 1)
            w.zeroDays += ReqWholeDays(previous, m.time);
        const std::int64_t amount = ReqWhole(*m.amount);
        ReqApply(m, amount, w.balance);
        // Write-offs of other types lower the balance but do not count as sales.
        if (m.opType == 300)
            w.sales += amount;
        previous = m.time;
    }
    // Closes the last gap, from the final movement (or from B if there was none) to E.
    if (w.balance < 1)
        w.zeroDays += ReqWholeDays(previous, e);
    return w;
}

std::int64_t AnalysisDays(rtl::TDateTime b, rtl::TDateTime e) { return ReqWholeDays(b, e); }

// Continuing the example of 5 sales and 7 empty days in 10: 3 available days give a speed of
// 1.667, and planning for 6 days gives an optimum of 10. With nothing in stock 10 is requested,
// and 25 percent growth makes it 12.5, cut to 12.
std::optional<TAnalysisRow> AnalyseWare(const TAnalysisSettings& s, std::int32_t code, const std::string& name,
                                        double currentAmount, const TSalesWalk& walk)
{
    TAnalysisRow r;
    r.code = code;
    r.name = name;
    r.currentAmount = currentAmount;
    r.salesCount = walk.sales;
    r.availableDays = AnalysisDays(s.begin, s.end) - walk.zeroDays;
    // A ware without a full day in stock gets speed 0, which also avoids dividing by zero.
    r.salesSpeed = r.availableDays < 1 ? 0 : static_cast<double>(walk.sales) / static_cast<double>(r.availableDays);
    // The small addition keeps a product such as 9.9999999999 from being cut to 9.
    r.optimalAmount = static_cast<std::int64_t>(std::trunc(s.planningDays * r.salesSpeed + 1e-9));
    double requested = std::trunc(static_cast<double>(r.optimalAmount) - currentAmount);
    // Growth applies to the shortage, not to the optimum. The rounding nudge follows the sign,
    // since trunc cuts towards zero.
    if (s.growthOn)
        requested = std::trunc(requested + requested * s.growthPercent / 100 + 1e-9 * (requested >= 0 ? 1 : -1));
    if (requested < 0)
        requested = 0;
    r.requestedAmount = static_cast<std::int64_t>(requested);
    // Wares that need nothing are dropped unless all were asked for.
    if (r.requestedAmount > 0 || s.showAll)
        return r;
    return std::nullopt;
}

std::optional<std::string> AnalysisStartError(std::optional<std::int32_t> provider, int planningDays,
                                              std::optional<rtl::TDateTime> begin, std::optional<rtl::TDateTime> end)
{
    if (!provider)
        return std::string("Не выбран поставщик товаров");
    // The dates are compared once both are present; missing ones are reported further down, after
    // the planning period. Equal dates are accepted.
    if (begin && end && begin->Value() > end->Value())
        return std::string("Дата начала периода анализа не может быть меньше ");
    if (planningDays <= 0)
        return std::string("Укажите период планирования в днях");
    if (!begin)
        return std::string("Укажите дату начала периода анализа");
    if (!end)
        return std::string("Укажите дату окончания периода анализа");
    return std::nullopt;
}

// Both ranges meet at the start of today: for day 100 and 14 days the result is 100, 114, 86, 100.
TAnalysisDates CalculatePlanningAndAnalizeDates(int days, rtl::TDateTime today)
{
    const double day = std::floor(today.Value());
    return {rtl::TDateTime(day), rtl::TDateTime(day + days), rtl::TDateTime(day - days), rtl::TDateTime(day)};
}

// January and February roll back into the previous year, and the day is clamped to the target
// month, so 31 August becomes 30 June.
rtl::TDateTime TwoMonthsBefore(rtl::TDateTime today)
{
    const auto d = rtl::DecodeDate(today);
    int year = d.year, month = d.month - 2;
    if (month < 1) {
        month += 12;
        --year;
    }
    return rtl::EncodeDate(year, month, std::min<int>(d.day, rtl::DaysInMonth(year, month)));
}

// Finds the provider's latest receipt up to the day two months back and returns its moment, or the
// zero moment if there is none.
rtl::TDateTime ProviderComingsJournalStart(std::int32_t providerCode, rtl::TDateTime now)
{
    // The whole of that day counts.
    const double until = TwoMonthsBefore(now).Value() + 1;
    const rtl::Variant latest = ReqStorage().SelectValue(
        "select max(DateTime) from WareComings where ProviderCode = ? and IsInternal = 0 and Flags = 0 and "
        "DateTime < ?",
        {providerCode, data::MomentValue(rtl::TDateTime(until))});
    return latest.IsNull() ? rtl::TDateTime(0.0) : data::MomentOf(latest);
}

std::vector<TProviderWare> ReadProviderWares(std::int32_t providerCode, rtl::TDateTime b, rtl::TDateTime e)
{
    // Looks back four period lengths before B, so a ware not received during the period is still
    // found: B=100 and E=110 search from day 60.
    const double since = b.Value() - 4.0 * static_cast<double>(AnalysisDays(b, e));
    const db::TDeskRows rows = ReqStorage().OpenRecordSet(
        "select distinct w.Code, w.Name, w.Amount from WareComings c "
        "inner join WaresInComings i on i.WareComingCode = c.Code "
        "inner join Wares w on w.Code = i.WareCode "
        "where c.ProviderCode = ? and c.DateTime > ? order by w.Code",
        {providerCode, data::MomentValue(rtl::TDateTime(since))});
    std::vector<TProviderWare> out;
    for (const auto& r : rows.Rows)
        out.push_back({data::IntOf(r[0]), data::TextOf(r[1]), data::DoubleOf(r[2])});
    return out;
}

// Gathers one ware's movements from six queries and tags them with the type codes that ReqApply
// understands. The result is grouped by source, not by time, so it must go through
// MovementsForAnalysis before the walk.
std::vector<TWareMovement> ReadWareMovements(std::int32_t wareCode, rtl::TDateTime e)
{
    // Up to the start of E's day; every value a bound parameter.
    const rtl::Variant endDay = data::MomentValue(rtl::TDateTime(std::floor(e.Value())));
    std::vector<TWareMovement> out;
    const auto add = [&out](const db::TDeskRows& rows, std::optional<int> fixedType) {
        for (const auto& r : rows.Rows) {
            TWareMovement m;
            std::size_t col = 0;
            // Rows without a fixed type carry it in their first column, which shifts the moment
            // and the amount one column to the right.
            m.opType = fixedType ? *fixedType : data::IntOf(r[col++]);
            m.time = data::MomentOf(r[col]);
            if (!r[col + 1].IsNull())
                m.amount = data::DoubleOf(r[col + 1]);
            out.push_back(m);
        }
    };
    data::TShopStorage& s = ReqStorage();
    add(s.OpenRecordSet("select c.DateTime, i.IncAmount from WareComings c inner join WaresInComings i "
                        "on i.WareComingCode = c.Code where i.WareCode = ? and c.Flags <> 1 and c.DateTime <= ?",
                        {wareCode, endDay}),
        100);
    // The stock operations bring their own types, including the counts that MovementsForAnalysis
    // looks for.
    add(s.OpenRecordSet("select o.OpType, o.DateTime, i.NewAmount from WareOps o inner join WaresInOps i "
                        "on i.WareOpCode = o.Code where i.WareCode = ? and o.DateTime <= ?",
                        {wareCode, endDay}),
        std::nullopt);
    add(s.OpenRecordSet("select v.End_DT, d.Amount from relay_sell_details d inner join relay_sell_intervals v "
                        "on v.Code = d.Interval_Code where d.Ware_Code = ? and v.End_DT <= ?",
                        {wareCode, endDay}),
        300);
    add(s.OpenRecordSet("select \"TIMESTAMP\", Amount from WareSell where WareCode = ? and \"TIMESTAMP\" <= ?",
                        {wareCode, endDay}),
        300);
    add(s.OpenRecordSet("select m.DateTime, i.IncAmount from WareMovings m inner join WaresInMovings i "
                        "on i.WareMovingCode = m.Code where i.WareCode = ? and m.DateTime <= ?",
                        {wareCode, endDay}),
        400);
    add(s.OpenRecordSet("select x.DateTime, d.WareQuantity from WareCashlessExpenditure x "
                        "inner join WareCashlessExpenditureDetails d on d.WareCashlessExpenditureCode = x.Code "
                        "where d.WareCode = ? and x.DateTime <= ?",
                        {wareCode, endDay}),
        500);
    return out;
}

// Analyses each ware of the provider, with a separate set of movement queries per ware. A planning
// period of zero or less returns an empty result before any query.
std::vector<TAnalysisRow> RunSalesAnalysis(const TAnalysisSettings& s, std::int32_t providerCode,
                                           std::vector<TRequestLine>* requestLines)
{
    std::vector<TAnalysisRow> out;
    if (s.planningDays <= 0)
        return out;
    for (const TProviderWare& w : ReadProviderWares(providerCode, s.begin, s.end)) {
        const auto moves = MovementsForAnalysis(ReadWareMovements(w.code, s.end), s.begin, s.end);
        const auto row = AnalyseWare(s, w.code, w.name, w.amount, WalkMovements(moves, s.begin, s.end));
        if (!row)
            continue;
        // The line list is optional. A matching line is overwritten even if the new amount is
        // lower, unlike in DropProposal, and with showAll it can become 0; wares not in the list
        // are not added.
        if (requestLines)
            for (auto& l : *requestLines)
                if (l.wareCode == row->code) {
                    l.quantity = static_cast<double>(row->requestedAmount);
                    break;
                }
        out.push_back(*row);
    }
    return out;
}

// ---- saving ----

std::optional<std::string> RequestSaveError(const std::vector<TRequestLine>& lines, bool stored,
                                            const std::string& docNo, std::int32_t receiverCode)
{
    if (lines.empty())
        return std::string("В заявке нет товаров");
    // A new request may go without a number because Save generates one.
    if (stored && rtl::text::Trim(docNo).empty())
        return std::string("Укажите номер документа");
    if (receiverCode < 0)
        return std::string("Укажите получателя заявки");
    // Written as a negation so that a NaN quantity is refused as well.
    for (const auto& l : lines)
        if (!(l.quantity > 0))
            return std::string("Укажите запрашиваемое количество (положительное число)");
    return std::nullopt;
}

// Binds the saver to another request and forgets any pending file. A negative code means the
// request is not stored yet.
void TRequestSaver::Reset(std::int32_t code)
{
    code_ = code;
    filePending_ = false;
    storedHeader_.reset();
    storedLines_.clear();
    fileName_.clear();
}

void TRequestSaver::WriteFileFor(std::int32_t code)
{
    TRequestParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    // Raised before the write and lowered after it, so an exception from writeFile leaves it set
    // and the next Save knows the file is still owed.
    filePending_ = true;
    fileName_ = env_.writeFile(doc);
    filePending_ = false;
}

// Stores the request, then writes its file if one is due, and returns the document number. The
// caller needs that number in the header of later calls, because the comparison with the stored
// header includes it.
std::string TRequestSaver::Save(const TRequestHeader& header, const std::vector<TRequestLine>& lines)
{
    // A request stored by this window whose file failed: unchanged content
    // only needs the file.
    if (filePending_ && storedHeader_ && *storedHeader_ == header && storedLines_ == lines) {
        WriteFileFor(code_);
        return header.docNo;
    }
    TRequestParaDoc doc;
    const bool stored = code_ >= 0;
    std::string number = rtl::text::Trim(header.docNo);
    {
        data::TParaTransaction tr;
        if (stored) {
            doc.code = code_;
            doc.LoadFromDB();
            // An existing document is deactivated before its lines are replaced and activated
            // again after saving; the new lines are written from scratch.
            doc.Deactivate(false);
            doc.GetDetails().Clear();
        } else {
            doc.createdAt = env_.now();
            if (number.empty())
                number = doc.GenerateDocNo();
        }
        doc.docNo = number;
        doc.providerCode = header.receiverCode;
        doc.supplierCode = header.supplierCode;
        doc.notes = header.notes;
        for (const auto& l : lines) {
            auto& d = doc.GetDetails().AddDetail();
            d.wareCode = l.wareCode;
            d.quantity = l.quantity;
        }
        doc.SaveToDB();
        doc.Activate(stored);
        doc.SaveToOffice(stored);
        tr.Commit();
    }
    // The saver's own state changes after the commit, so an exception before this point leaves the
    // previous code and content in place.
    code_ = doc.code;
    TRequestHeader saved = header;
    // Keeps the trimmed or generated number rather than the one passed in.
    saved.docNo = number;
    storedHeader_ = saved;
    storedLines_ = lines;
    filePending_ = false;
    // The request is already committed here, so a failing writeFile loses just the file. No file
    // is written when the receiver is the own object, when automatic creation is off or when no
    // writer is set.
    if (header.receiverCode != env_.ownObject && env_.autocreateFile && env_.writeFile) {
        filePending_ = true;
        fileName_ = env_.writeFile(doc);
        filePending_ = false;
    }
    return number;
}

// The order of the checks matters: an unknown ware (negative code) and a service are refused
// first, and a ware already in the request is moved to even when the request is read-only.
TRequestScan DecideRequestScan(const std::string& barcode, std::int32_t ware, bool isService,
                               const std::string& name, bool readOnly, bool inRequest)
{
    if (ware < 0) return {TRequestScanStep::Refused, "Товар со штрих-кодом " + barcode + " не найден"};
    if (isService)
        return {TRequestScanStep::Refused,
                "Услуга не может участвовать в заявке (код услуги: " + std::to_string(ware) + ")"};
    if (inRequest) return {TRequestScanStep::MoveToLine, {}};
    if (readOnly)
        return {TRequestScanStep::Refused,
                "В заявке нет товара \"" + name + "\" с кодом " + std::to_string(ware)};
    return {TRequestScanStep::Append, {}};
}

// Asks for two key presses on the last row before a line is appended. With 3 rows, the first press
// on row 2 arms and returns false, the second returns true and disarms; a press on another row
// starts over.
bool TKeyboardAppend::Key(int row, int count)
{
    if (row != count - 1) {
        armed_ = false;
        return false;
    }
    if (!armed_) {
        armed_ = true;
        return false;
    }
    armed_ = false;
    return true;
}

// Leaving the last row cancels the first press; moving onto it does not count as one.
void TKeyboardAppend::Moved(int row, int count)
{
    if (row != count - 1) armed_ = false;
}

}  // namespace warehouse::editors
