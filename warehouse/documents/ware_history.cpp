/*
 * Rebuilds the course of one ware's stock in one trade object: quantity, cost and retail price
 * after each document or sale. The walker opens one query per source in a shared read-only
 * transaction and merges them by moment, handing each record to a TWareHistory handler. A handler
 * takes the last state from GetActualInfo, changes it and appends the result, so the figures are
 * right only if records come in order of time. The whole work is done in the TWareHistory
 * constructor, which links revaluations to receipts last, while the walker's transaction is still
 * open.
 */
#include "warehouse/documents/ware_history.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

// Quantities are sums of doubles and seldom return to an exact zero: 0.1 + 0.2 - 0.3 leaves about
// 5.6e-17. The callers use this to avoid dividing by such a remainder.
bool NearZero(double value) { return std::fabs(value) < 0.00001; }

}  // namespace

// ---- THistoryRow ----

bool THistoryRow::IsNull(int column) const { return statement_.FieldIsNull(column); }

double THistoryRow::Float(int column) const
{
    return IsNull(column) ? 0.0 : rtl::VarToDouble(statement_.GetFieldValue(column));
}

// NULL reads as 0 here and as an empty value in the other getters. A receipt without flags thus
// counts as an ordinary one, in line with the COALESCE in the receipts' query.
std::int64_t THistoryRow::Int(int column) const
{
    return IsNull(column) ? 0 : rtl::VarToInt64(statement_.GetFieldValue(column));
}

rtl::Currency THistoryRow::Money(int column) const
{
    return IsNull(column) ? rtl::Currency() : rtl::VarToCurrency(statement_.GetFieldValue(column));
}

rtl::TDateTime THistoryRow::Moment(int column) const
{
    return IsNull(column) ? rtl::TDateTime(0.0) : rtl::VarToDateTime(statement_.GetFieldValue(column));
}

std::string THistoryRow::Text(int column) const
{
    return IsNull(column) ? std::string() : rtl::VarToStr(statement_.GetFieldValue(column));
}

// ---- THistoryWalker ----

struct THistoryWalker::TStream {
    // One open query with the handler for its records and the moment of the record it stands on.
    data::TibcStatement statement;
    THandler handler;
    rtl::TDateTime moment{0.0};

    // Column 0 has to be the moment in every query given to AddHandler, as the merge compares
    // nothing else.
    void ReadMoment() { moment = THistoryRow(statement).Moment(0); }
};

THistoryWalker::THistoryWalker(data::TibcDatabase& database, std::int32_t progressIntervalMs, TProgress progress,
                               TClock clock)
    : transaction_(std::make_unique<data::TibcTransaction>()),
      database_(database),
      progressIntervalMs_(progressIntervalMs),
      progress_(std::move(progress)),
      clock_(std::move(clock))
{
    if (!clock_) {
        clock_ = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        };
    }
    transaction_->SetDatabase(&database_);
    // A snapshot: all queries, the later Select included, see the database as it was at the start,
    // so a document posted meanwhile cannot appear in one source and be missing in another.
    transaction_->SetIsolationLevel(data::TTransactionIsolationLevel::Concurrency);
    transaction_->SetReadOnly(true);
    transaction_->Start();
}

THistoryWalker::~THistoryWalker()
{
    // Nothing may escape a destructor: a stream or a transaction that
    // cannot be closed any more (a lost connection) is left to the server.
    for (auto& stream : streams_) {
        // Caught for each stream separately, so one that fails does not keep the others from being
        // closed.
        try {
            stream->statement.Close(false);
        } catch (...) {
        }
    }
    // The statements use the transaction, so they go before it is ended.
    streams_.clear();
    try {
        if (transaction_->Active()) transaction_->Rollback();
    } catch (...) {
    }
}

// Opens the query and reads its first record at once. The SQL must be ordered by column 0, since
// the merge looks only at the current record of each stream.
void THistoryWalker::AddHandler(const std::string& sql, const std::vector<rtl::Variant>& values, THandler handler)
{
    auto stream = std::make_unique<TStream>();
    stream->handler = std::move(handler);
    stream->statement.SetDatabase(&database_);
    stream->statement.SetTransaction(transaction_.get());
    stream->statement.SetSQL(sql);
    stream->statement.Open(values);
    // A query without records is dropped here, so each stream in the list stands on a valid
    // record, which Go relies on.
    if (!stream->statement.FetchNext()) {
        stream->statement.Close();
        return;
    }
    stream->ReadMoment();
    streams_.push_back(std::move(stream));
}

// Merges the ordered streams: with moments 10:00 and 12:00 in one and 11:00 in another, the
// handlers are called for 10:00, 11:00 and 12:00. It ends when every stream has been read out.
void THistoryWalker::Go()
{
    auto lastReport = clock_();
    std::int64_t handled = 0;
    while (!streams_.empty()) {
        // The earliest moment; on a tie the stream added first.
        std::size_t next = 0;
        for (std::size_t i = 1; i < streams_.size(); ++i) {
            // The strict comparison keeps the earlier stream on equal moments, so the order of the
            // AddHandler calls decides ties.
            if (streams_[i]->moment.Value() < streams_[next]->moment.Value()) next = i;
        }
        TStream& stream = *streams_[next];
        // The handler has to run before the next fetch, which moves the statement on to another
        // record.
        stream.handler(THistoryRow(stream.statement));
        if (stream.statement.FetchNext()) {
            stream.ReadMoment();
        } else {
            stream.statement.Close();
            // Erasing keeps the order of the remaining streams and with it the rule for ties. The
            // reference stream is dangling from here on and must not be used.
            streams_.erase(streams_.begin() + static_cast<std::ptrdiff_t>(next));
        }
        ++handled;
        const auto now = clock_();
        // Time is checked after each record, so a report comes with the first record finished
        // after the interval: at 2000 ms, records ending at 500 and 2100 ms give one report, at
        // 2100.
        if ((now - lastReport).count() >= progressIntervalMs_) {
            if (progress_) progress_(handled);
            lastReport = now;
        }
    }
}

// Reads a query outside the merge, in its own order but in the same transaction and so from the
// same snapshot.
void THistoryWalker::Select(const std::string& sql, const std::vector<rtl::Variant>& values, const THandler& row)
{
    data::TibcStatement statement;
    statement.SetDatabase(&database_);
    statement.SetTransaction(transaction_.get());
    statement.SetSQL(sql);
    statement.Open(values);
    while (statement.FetchNext()) row(THistoryRow(statement));
    statement.Close();
}

// ---- TWareHistory ----

namespace {

// The receipts' stream leaves out requests (flags 1): a posted request is
// marked complete but moves no stock.
constexpr const char* kIncomes =
    "SELECT c.dateTime, c.isInternal, l.incAmount, l.selfPrice, l.retPrice, l.wareComingCode, c.flags "
    "FROM wareComings c JOIN waresInComings l ON l.wareComingCode = c.code "
    "WHERE c.isComplete = 1 AND COALESCE(c.flags, 0) <> 1 AND l.wareCode = ? AND c.fMainStore = ?";
// Kept apart from the query so that the condition on the start moment can go between them. The
// moment comes first for the merge; the codes give documents of one moment a fixed order.
constexpr const char* kIncomesOrder = " ORDER BY c.dateTime, c.code, l.code";

constexpr const char* kMoves =
    "SELECT m.dateTime, l.incAmount, l.wareMovingCode "
    "FROM wareMovings m JOIN waresInMovings l ON l.wareMovingCode = m.code "
    "WHERE m.isComplete = 1 AND l.wareCode = ? AND m.fMainStore = ?";
constexpr const char* kMovesOrder = " ORDER BY m.dateTime, m.code, l.code";

constexpr const char* kOperations =
    "SELECT o.dateTime, o.opType, o.sourceDocID, l.newAmount, l.incSelfPrice, l.newPrice, l.wareOpCode "
    "FROM wareOps o JOIN waresInOps l ON l.wareOpCode = o.code "
    "WHERE o.isComplete = 1 AND l.wareCode = ? AND o.fMainStore = ?";
constexpr const char* kOperationsOrder = " ORDER BY o.dateTime, o.code, l.code";

constexpr const char* kClosedShifts =
    "SELECT i.end_dt, i.code, SUM(d.amount) "
    "FROM relay_sell_intervals i JOIN relay_sell_details d ON d.interval_code = i.code "
    "WHERE d.ware_code = ?";
// The grouping belongs to this part, since a condition added after GROUP BY would not be valid
// SQL.
constexpr const char* kClosedShiftsOrder = " GROUP BY i.end_dt, i.code ORDER BY i.end_dt, i.code";

constexpr const char* kOpenShift = "SELECT s.\"TIMESTAMP\", s.amount, s.isReturn FROM wareSell s WHERE s.wareCode = ?";
constexpr const char* kOpenShiftOrder = " ORDER BY s.\"TIMESTAMP\"";

// Old stock at its cost mixed with the income at its own, in money units.
rtl::Currency MixedCost(double income, double incomeCost, double oldQuantity, rtl::Currency oldCost, double newQuantity)
{
    // 10 pieces at 30 and 5 more at 36 give (36 * 5 + 10 * 30) / 15 = 32. The divisor must not be
    // zero, which the callers check beforehand.
    return rtl::Currency::FromDouble((incomeCost * income + oldQuantity * oldCost.ToDouble()) / newQuantity);
}

}  // namespace

TWareHistory::TWareHistory(const TTradeObjectInfo& tradeObject, rtl::TDateTime start, std::int32_t wareCode)
    : tradeObject_(tradeObject), start_(start), wareCode_(wareCode)
{
    // Local to the constructor: the transaction and the open queries end with it, also when a
    // handler throws.
    THistoryWalker walker(*tradeObject_.database, 2000);
    // A zero start means the whole history. With a later start the earlier documents are not read,
    // and the running figures begin from the default state.
    const bool fromStart = start_.Value() > 0;
    const rtl::Variant ware(wareCode_);
    const rtl::Variant mainStore(tradeObject_.mainStore ? 1 : 0);
    const rtl::Variant startValue(start_);
    auto values = [&](std::vector<rtl::Variant> v) {
        // The start goes last because its placeholder is added behind the others. This and the
        // condition in sql must stay in step, or the values would not match the placeholders.
        if (fromStart) v.push_back(startValue);
        return v;
    };
    auto sql = [&](const char* body, const char* moment, const char* order) {
        return std::string(body) + (fromStart ? std::string(" AND ") + moment + " >= ?" : std::string()) + order;
    };

    // Receipts are added first, so at equal moments goods come in before they are moved, written
    // off or sold.
    walker.AddHandler(sql(kIncomes, "c.dateTime", kIncomesOrder), values({ware, mainStore}),
                      [this](const THistoryRow& r) { OnIncome(r); });
    walker.AddHandler(sql(kMoves, "m.dateTime", kMovesOrder), values({ware, mainStore}),
                      [this](const THistoryRow& r) { OnMove(r); });
    walker.AddHandler(sql(kOperations, "o.dateTime", kOperationsOrder), values({ware, mainStore}),
                      [this](const THistoryRow& r) { OnOperation(r); });
    // Sales enter the history only for a trade object that is not the main store, and single sales
    // only while its shift is open.
    if (!tradeObject_.mainStore) {
        walker.AddHandler(sql(kClosedShifts, "i.end_dt", kClosedShiftsOrder), values({ware}),
                          [this](const THistoryRow& r) { OnClosedShift(r); });
        if (tradeObject_.shiftOpen) {
            walker.AddHandler(sql(kOpenShift, "s.\"TIMESTAMP\"", kOpenShiftOrder), values({ware}),
                              [this](const THistoryRow& r) { OnOpenShiftSale(r); });
        }
    }
    walker.Go();
    // Must follow Go, which fills the list of pending links through OnOperation.
    ResolveLinkedIncomes(walker);
}

// The completed receipts of the revaluations' source ids in one join over
// the distinct ids: nothing indexes wareComings by docID, and a lookup per
// revaluation would scan the receipts each time.
void TWareHistory::ResolveLinkedIncomes(THistoryWalker& walker)
{
    if (pendingLinks_.empty()) return;
    // The inner query repeats the conditions of the operations' query for type 2, so it covers the
    // source ids collected during the walk.
    std::string sql =
        "SELECT s.src, MIN(c.code) FROM (SELECT DISTINCT o.sourceDocID AS src FROM wareOps o JOIN waresInOps l ON "
        "l.wareOpCode = o.code WHERE o.opType = 2 AND o.isComplete = 1 AND o.sourceDocID IS NOT NULL AND "
        "l.wareCode = ? AND o.fMainStore = ?";
    std::vector<rtl::Variant> values{rtl::Variant(wareCode_), rtl::Variant(tradeObject_.mainStore ? 1 : 0)};
    if (start_.Value() > 0) {
        sql += " AND o.dateTime >= ?";
        values.emplace_back(start_);
    }
    // If several completed receipts share a source id, the smallest code is taken: of 12 and 15
    // the link gets 12.
    sql += ") s JOIN wareComings c ON c.docID = s.src WHERE c.isComplete = 1 GROUP BY s.src";
    std::map<std::string, std::int32_t> codes;
    walker.Select(sql, values,
                  [&codes](const THistoryRow& r) { codes[r.Text(0)] = static_cast<std::int32_t>(r.Int(1)); });
    // Links are held as indexes, since the vector may move its entries while it grows. An id
    // without a completed receipt leaves the entry as it was.
    for (const auto& [entry, source] : pendingLinks_) {
        const auto it = codes.find(source);
        if (it != codes.end()) history_[entry].linkedIncomeCode = it->second;
    }
    pendingLinks_.clear();
}

// Gives the first entry not earlier than the moment, or -1 if there is none. With entries at
// 10:00, 12:00 and 12:00, asking for 11:00 or 12:00 gives 1, and 13:00 gives -1.
std::int32_t TWareHistory::GetHistoryIndex(rtl::TDateTime moment) const
{
    for (std::size_t i = 0; i < history_.size(); ++i) {
        if (history_[i].moment.Value() >= moment.Value()) return static_cast<std::int32_t>(i);
    }
    return -1;
}

// The state after the last entry, from which each handler goes on; before the first entry it is
// the default one.
TActualInfo TWareHistory::GetActualInfo() const
{
    if (history_.empty()) return {};
    const THistoryEntry& last = history_.back();
    return {last.quantity, last.selfPrice, last.retailPrice};
}

void TWareHistory::Append(THistoryKind kind, rtl::TDateTime moment, std::int32_t docCode, const TActualInfo& state,
                          std::int32_t linkedIncomeCode)
{
    THistoryEntry e;
    e.kind = kind;
    e.moment = moment;
    e.docCode = docCode;
    e.linkedIncomeCode = linkedIncomeCode;
    e.quantity = state.quantity;
    e.selfPrice = state.selfPrice;
    e.retailPrice = state.retailPrice;
    history_.push_back(e);
}

// Columns: moment, isInternal, incAmount, selfPrice, retPrice, document,
// flags.
void TWareHistory::OnIncome(const THistoryRow& row)
{
    TActualInfo s = GetActualInfo();
    const double income = row.Float(2);
    // Kept before the income is added, because the mixing needs the old quantity beside the new
    // one.
    const double oldQuantity = s.quantity;
    const std::int64_t flags = row.Int(6);
    // A ware set document (flags 5 to 7) moves the set ware at the cost of
    // one set and leaves its retail price; breaking a set up takes it away.
    const bool wareSet = flags >= 5 && flags <= 7;
    if (wareSet && flags == 7) {
        // Taking goods away leaves cost and retail price as they are.
        s.quantity -= income;
    } else {
        s.quantity += income;
        // When the income only brings a negative stock back to zero, say -5 + 5, there is nothing
        // to divide by and the former cost stays.
        if (!NearZero(s.quantity)) s.selfPrice = MixedCost(income, row.Float(3), oldQuantity, s.selfPrice, s.quantity);
        if (!wareSet) s.retailPrice = rtl::Currency::FromDouble(row.Float(4));
    }
    Append(row.Int(1) != 0 ? THistoryKind::IntIncome : THistoryKind::ExtIncome, row.Moment(0),
           static_cast<std::int32_t>(row.Int(5)), s);
}

// Columns: moment, incAmount, document.
void TWareHistory::OnMove(const THistoryRow& row)
{
    TActualInfo s = GetActualInfo();
    s.quantity -= row.Float(1);
    Append(THistoryKind::Move, row.Moment(0), static_cast<std::int32_t>(row.Int(2)), s);
}

// Columns: moment, opType, sourceDocID, newAmount, incSelfPrice, newPrice,
// document.
void TWareHistory::OnOperation(const THistoryRow& row)
{
    TActualInfo s = GetActualInfo();
    const std::int64_t opType = row.Int(1);
    const double amount = row.Float(3);
    const double cost = row.Float(4);
    const auto doc = static_cast<std::int32_t>(row.Int(6));
    switch (opType) {
        // A count sets the quantity outright. Only a surplus changes the cost: 10 at 30 counted as
        // 12, with 36 given for the surplus, make (2 * 36 + 10 * 30) / 12 = 31. A shortage keeps
        // the old cost.
        case 1:
            if (amount > s.quantity && !NearZero(amount))
                s.selfPrice = MixedCost(amount - s.quantity, cost, s.quantity, s.selfPrice, amount);
            s.quantity = amount;
            Append(THistoryKind::Inventory, row.Moment(0), doc, s);
            break;
        case 2: {
            s.retailPrice = row.Money(5);
            Append(THistoryKind::Revaluation, row.Moment(0), doc, s);
            // Comes after Append, so that size() - 1 is the index of this very entry. The
            // receipt's code is looked up later for all such entries together.
            if (!row.IsNull(2)) pendingLinks_.emplace_back(history_.size() - 1, row.Text(2));
            break;
        }
        case 3: {
            const double oldQuantity = s.quantity;
            s.quantity += amount;
            if (!NearZero(s.quantity)) s.selfPrice = MixedCost(amount, cost, oldQuantity, s.selfPrice, s.quantity);
            Append(THistoryKind::Reception, row.Moment(0), doc, s);
            break;
        }
        case 4:
            s.quantity -= amount;
            Append(THistoryKind::WriteOff, row.Moment(0), doc, s);
            break;
        default:
            // Thrown out of the constructor, so an unknown type yields no history at all and not
            // one with a gap.
            throw EWareHistoryError("Неизвестный тип операции: " + std::to_string(opType));
    }
}

// Columns: end of the interval, interval code, amount sold.
void TWareHistory::OnClosedShift(const THistoryRow& row)
{
    TActualInfo s = GetActualInfo();
    s.quantity -= row.Float(2);
    // The document code here is the interval's code, and the amount is the interval's total for
    // the ware, placed at its end.
    Append(THistoryKind::ClosedShiftSales, row.Moment(0), static_cast<std::int32_t>(row.Int(1)), s);
}

// Columns: moment, amount, isReturn.
void TWareHistory::OnOpenShiftSale(const THistoryRow& row)
{
    TActualInfo s = GetActualInfo();
    // A return puts the goods back: after a sale of 3 and a return of 1 the stock is down by 2.
    s.quantity += row.Int(2) != 0 ? row.Float(1) : -row.Float(1);
    // Each record becomes an entry of its own; -1 stands for no document code.
    Append(THistoryKind::OpenShiftSale, row.Moment(0), -1, s);
}

}  // namespace warehouse
