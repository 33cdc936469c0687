/*
 * Replays a ware's documents in date order to show how its remainder moved over a period. The
 * start is the later of the last slice and the last stock count before the period; a query for
 * each kind of document that applies then fetches what came after it, up to the period's end. The
 * open row sets are merged by date: the earliest row goes to the remainder object and, if it lies
 * in the period, its outcome becomes a row of the motion table. The start must be found before the
 * queries are built, because its date is their lower bound.
 */
#include "warehouse/stock/motion_sequence.h"

#include <cmath>
#include <utility>

#include "data/db/mem_table.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/wait_window_logic.h"

namespace warehouse {

namespace {

using rtl::Variant;

// The Payment_ID of a sale made as part of a bundle. The query of kind 9 spells the same number
// out in its SQL text, so the two must change together.
constexpr std::int32_t kSoldInBundlePayment = 65538;

// One SELECT in pieces, which Queries() joins in a fixed order. The kind also drives WareCondition
// and DocHandling, so a new entry has to be checked against their switches.
struct TQuerySpec {
    int kind;
    const char* from;        // tables and join conditions
    const char* conditions;  // besides the common ones
    const char* columns;     // the kind's value columns
    const char* dateColumn;
    bool common;  // completed documents of the store kind
};

// The kinds in merge tie order. The closed shifts' prices divide by the
// amount: a line of amount 0 gives prices 0 instead of a division by zero.
const TQuerySpec kQueries[] = {
    {4, "wareComings wc INNER JOIN waresInComings wic ON wic.wareComingCode = wc.code",
     "wc.flags <> 1 AND wc.isInternal = 0",
     "wc.providerCode AS ProviderCode, wic.incAmount AS Quantity, wic.selfPrice AS SelfPrice, "
     "wic.retPrice AS RetPrice",
     "wc.dateTime", true},
    {6, "wareComings wc INNER JOIN waresInComings wic ON wic.wareComingCode = wc.code",
     "wc.flags <> 1 AND NOT wc.flags IN (5, 6, 7) AND wc.isInternal = 1",
     "wc.providerCode AS ProviderCode, wic.incAmount AS Quantity, wic.selfPrice AS SelfPrice, "
     "wic.retPrice AS RetPrice",
     "wc.dateTime", true},
    {5,
     "wareMovings wm INNER JOIN waresInMovings wim ON wim.wareMovingCode = wm.code "
     "LEFT JOIN wareComings wc ON wc.docID = wm.sourceDocID "
     "LEFT JOIN waresInComings wic ON wic.wareComingCode = wc.code AND wic.wareCode = wim.wareCode",
     "wm.flags = 1",
     "wc.IsReversed AS IsReversed, wm.destCode AS destCode, wim.incAmount AS Quantity, wic.incPrice AS SelfPrice, "
     "wim.retPrice AS RetPrice",
     "wm.dateTime", true},
    {7, "wareMovings wm INNER JOIN waresInMovings wim ON wim.wareMovingCode = wm.code", "wm.flags = 0",
     "wm.destCode AS destCode, wim.incAmount AS Quantity, wim.incPrice AS SelfPrice, wim.retPrice AS RetPrice",
     "wm.dateTime", true},
    {1, "wareOps wo INNER JOIN waresInOps wio ON wio.wareOpCode = wo.code", "wo.opType = 3",
     "wio.newAmount AS Quantity, wio.incSelfPrice AS SelfPrice, wio.oldPrice AS RetPrice", "wo.dateTime", true},
    {2, "wareOps wo INNER JOIN waresInOps wio ON wio.wareOpCode = wo.code", "wo.opType = 4",
     "wio.newAmount AS Quantity, wio.incSelfPrice AS SelfPrice, wio.oldPrice AS RetPrice", "wo.dateTime", true},
    {16, "wareOps wo INNER JOIN waresInOps wio ON wio.wareOpCode = wo.code", "wo.opType = 1",
     "wio.newAmount AS Quantity, wio.oldAmount AS OldQuantity, COALESCE(wio.newPrice, wio.incSelfPrice) AS SelfPrice, "
     "wio.incSelfPrice AS OldSelfPrice",
     "wo.dateTime", true},
    {3, "wareOps wo INNER JOIN waresInOps wio ON wio.wareOpCode = wo.code", "wo.opType = 2",
     "wio.oldAmount AS Quantity, wio.oldPrice AS OldRetPrice, wio.newPrice AS RetPrice", "wo.dateTime", true},
    {13, "wareComings wc INNER JOIN waresInComings wic ON wic.wareComingCode = wc.code",
     "wc.flags = 6 AND wc.isInternal = 1",
     "wic.incAmount AS Quantity, wic.selfPrice AS SelfPrice, wic.retPrice AS RetPrice", "wc.dateTime", true},
    {14, "wareComings wc INNER JOIN waresInComings wic ON wic.wareComingCode = wc.code",
     "wc.flags = 7 AND wc.isInternal = 1",
     "wic.incAmount AS Quantity, wic.selfPrice AS SelfPrice, wic.retPrice AS RetPrice", "wc.dateTime", true},
    {11,
     "WareCashlessExpenditure wce INNER JOIN WareCashlessExpenditureDetails wced "
     "ON wce.code = wced.WareCashlessExpenditureCode",
     "",
     "wced.WareQuantity AS Quantity, wced.WareSelfPrice AS SelfPrice, wced.WareRetailPrice AS RetPrice, "
     "wce.ClientCode AS destCode",
     "wce.dateTime", true},
    {12, "wareComings wc INNER JOIN waresInComings wic ON wic.wareComingCode = wc.code",
     "wc.flags = 5 AND wc.isInternal = 1",
     "wic.incAmount AS Quantity, wic.selfPrice AS SelfPrice, wic.retPrice AS RetPrice", "wc.dateTime", true},
    {8, "relay_sell_intervals rsi INNER JOIN relay_sell_details rsd ON rsi.code = rsd.interval_code", "",
     "0 AS OPID, '' AS DocNo, 0 AS IsReversed, rsd.amount AS Quantity, "
     "CASE WHEN rsd.amount = 0 THEN 0 ELSE rsd.self_sum / rsd.amount END AS SelfPrice, "
     "CASE WHEN rsd.amount = 0 THEN 0 ELSE rsd.cost / rsd.amount END AS Price, "
     "CASE WHEN rsd.amount = 0 THEN 0 ELSE rsd.orig_cost / rsd.amount END AS RetPrice, rsd.Payment_Id AS Payment_ID",
     "rsi.end_dt", false},
    {9, "wareSell", "",
     "CHECKID AS OPID, '' AS DocNo, 0 AS IsReversed, "
     "CASE WHEN isReturn = 1 THEN -amount ELSE amount END AS Quantity, selfprice AS SelfPrice, "
     "CASE WHEN amount = 0 THEN 0 ELSE cost / amount END AS Price, origprice AS RetPrice, "
     "CASE WHEN BundlingCode IS NULL THEN 0 ELSE 65538 END AS Payment_ID",
     "wareSell.\"TIMESTAMP\"", false},
};

// The common columns of a document query, by the table its head is in.
std::string HeadColumns(const TQuerySpec& q)
{
    // The kinds that are not common list OPID, DocNo and IsReversed among their own columns, so
    // adding them here would select them twice. For the others the alias is what stands before the
    // dot: "wc.dateTime" gives "wc.code AS OPID".
    if (!q.common) return {};
    const std::string alias = std::string(q.dateColumn).substr(0, std::string(q.dateColumn).find('.'));
    std::string cols = alias + ".code AS OPID, " + alias + ".DocNo AS DocNo, ";
    // The return to a supplier takes its reversal from the source receipt.
    if (q.kind != 5) cols += alias + ".IsReversed AS IsReversed, ";
    return cols;
}

// The column belongs to the detail table joined in the kind's from text, so the aliases here must
// match those in kQueries.
std::string WareCondition(const TQuerySpec& q, std::int32_t ware)
{
    const std::string code = std::to_string(ware);
    switch (q.kind) {
        case 4:
        case 6:
        case 13:
        case 14:
        case 12:
            return "wic.wareCode = " + code;
        case 5:
        case 7:
            return "wim.wareCode = " + code;
        case 1:
        case 2:
        case 16:
        case 3:
            return "wio.wareCode = " + code;
        case 11:
            return "wced.WareCode = " + code;
        case 8:
            return "rsd.ware_code = " + code;
        // Kind 9 lands here: it reads the single table wareSell, so the column needs no alias.
        default:
            return "wareCode = " + code;
    }
}

bool Given(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

// A null or empty value gives def, so the caller decides what a missing number means: 0 for
// amounts, -1 for the old prices.
double Number(IMotionRows& rows, std::string_view column, double def)
{
    const Variant v = rows.Value(column);
    return Given(v) ? rtl::VarToDouble(v) : def;
}

// The caller's table may have just some of the motion's columns; a column it lacks is skipped
// silently, so a misspelt name shows up as an unfilled column and not as an error.
void SetIfThere(data::TCustomMemTable& table, const char* column, const Variant& value)
{
    if (db::TField* f = table.FindField(column)) f->SetAsVariant(value);
}

}  // namespace

// One open query of the merge, standing on its next unhandled row. rowCount is taken when the
// query is opened and serves the progress total.
struct TMotionSequence::TExtractor {
    int kind;
    std::unique_ptr<IMotionRows> rows;
    int rowCount;

    rtl::TDateTime CurrentDocDate() const
    {
        // A row without a date gets the default TDateTime, so it still has a value to compare in
        // the merge.
        const Variant v = rows->Value("DocDate");
        return Given(v) ? rtl::VarToDateTime(v) : rtl::TDateTime();
    }
};

std::string MotionKindName(int kind)
{
    // The range is checked before the cast, so a number outside 0 to 255 gives an empty name and
    // is not turned into a kind.
    if (kind < 0 || kind > 255) return {};
    return data::DocKindName(static_cast<data::TDocKind>(kind));
}

// Returns the literal with its quotes, such as '2027-01-15 09:05:00.000'; in this format nn is
// minutes and mm months. The milliseconds matter because AddDateClause compares strictly with the
// start's date.
std::string MotionSqlDateTime(rtl::TDateTime t)
{
    return "'" + rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t) + "'";
}

// No data is read here. motionTable may be null: the documents are then still replayed through the
// remainder, but no rows are written.
TMotionSequence::TMotionSequence(IMotionSource& source, TMotionRemainderFactory remainders, TMotionWare ware,
                                 bool mainStore, rtl::TDateTime periodStart, rtl::TDateTime periodEnd,
                                 data::TCustomMemTable* motionTable)
    : source_(source),
      remainders_(std::move(remainders)),
      ware_(ware),
      mainStore_(mainStore),
      periodStart_(periodStart),
      periodEnd_(periodEnd),
      table_(motionTable)
{
}

// Defined here because destroying the extractors needs the complete TExtractor, which this file
// alone defines.
TMotionSequence::~TMotionSequence() = default;

TMotionStart TMotionSequence::GetInitialRemainder()
{
    // Both fields are reset first, since AddDateClause reads them and must not see the start of an
    // earlier call.
    initialDate_ = rtl::TDateTime();
    initialSource_ = TMotionStartSource::None;
    TMotionStart start;
    if (const std::optional<TMotionStart> slice = source_.LastSliceBefore(ware_.code, periodStart_)) {
        start = *slice;
        initialDate_ = slice->date;
        initialSource_ = TMotionStartSource::Slice;
    }
    // The count replaces the slice only if it is strictly later: with a slice of 1 March, a count
    // of 5 March wins, while one at the slice's very moment loses. With neither, the source stays
    // None and the start keeps its default values.
    if (const std::optional<TMotionStart> count = source_.LastStockCountBefore(ware_.code, periodStart_, mainStore_);
        count && count->date > initialDate_) {
        start = *count;
        initialDate_ = count->date;
        initialSource_ = TMotionStartSource::StockCount;
    }
    return start;
}

// Documents between the start and the period must still be replayed to bring the remainder up to
// date, so they are fetched and marked 0, and WriteDocData leaves them out. The text begins with a
// comma because it follows the kind's value columns.
std::string TMotionSequence::InPeriodField(const std::string& column) const
{
    return ", CASE WHEN " + column + " >= " + MotionSqlDateTime(periodStart_) + " THEN 1 ELSE 0 END AS InPeriod";
}

std::string TMotionSequence::AddDateClause(const std::string& column) const
{
    std::string clause;
    // The lower bound is strict because the start already stands for the remainder at its date;
    // the upper one includes the period's last moment. Without a start there is no lower bound,
    // and the whole history up to the period's end is replayed.
    if (initialSource_ != TMotionStartSource::None)
        clause = "\n AND " + column + " > " + MotionSqlDateTime(initialDate_) + " AND " + column +
                 " <= " + MotionSqlDateTime(periodEnd_);
    else
        clause = " AND " + column + " <= " + MotionSqlDateTime(periodEnd_);
    // The merge looks only at the current row of each query, so it gives the right order only if
    // every query is sorted by date.
    return clause + "\n ORDER BY DocDate";
}

std::vector<std::pair<int, std::string>> TMotionSequence::Queries() const
{
    std::vector<std::pair<int, std::string>> queries;
    // For the main store the source is not asked about the shift at all.
    const bool relayOpen = !mainStore_ && source_.RelayInProgress();
    for (const TQuerySpec& q : kQueries) {
        // The main store has no sales; the current shift's only while open.
        if (q.kind == 8 && mainStore_) continue;
        if (q.kind == 9 && !relayOpen) continue;
        // The commas depend on this order: HeadColumns ends with one or is empty, the kind's
        // columns have none at either end, and InPeriodField starts with one.
        std::string sql = "SELECT " + std::string(q.dateColumn) + " AS DocDate, " + HeadColumns(q) +
                          std::to_string(q.kind) + " AS JournalDocKindName, " + q.columns +
                          InPeriodField(q.dateColumn) + " FROM " + q.from + " WHERE " + WareCondition(q, ware_.code);
        if (*q.conditions) sql += std::string(" AND ") + q.conditions;
        if (q.common) {
            const std::string head = std::string(q.dateColumn).substr(0, std::string(q.dateColumn).find('.'));
            sql += " AND " + head + ".isComplete = 1 AND " + head + ".fMainStore = " + (mainStore_ ? "1" : "0");
        }
        // This has to come last, since the clause ends with ORDER BY.
        sql += AddDateClause(q.dateColumn);
        queries.emplace_back(q.kind, std::move(sql));
    }
    return queries;
}

void TMotionSequence::PrepareExtractors()
{
    for (auto& [kind, sql] : Queries()) {
        std::unique_ptr<IMotionRows> rows = source_.OpenRows(sql);
        // Queries without rows are dropped at once. The rest keep the order of kQueries, which
        // GetNextExtractor uses to settle equal dates.
        if (!rows || rows->RowCount() == 0 || rows->Eof()) continue;
        // The count is read before the row set is moved into the extractor, as rows is null after
        // that.
        const int count = rows->RowCount();
        extractors_.push_back(std::make_unique<TExtractor>(TExtractor{kind, std::move(rows), count}));
    }
}

// Scans the current row of each extractor and returns the one with the earliest date, or null when
// all are used up. The pointer still belongs to extractors_ and is valid until that entry is
// erased.
TMotionSequence::TExtractor* TMotionSequence::GetNextExtractor()
{
    // Below the bound first; the rows from 2100-01-01 on come after all
    // the others, in the same order, so that the merge ends.
    for (bool belowBound : {true, false}) {
        TExtractor* next = nullptr;
        for (const auto& e : extractors_) {
            if (e->rows->Eof()) continue;
            const rtl::TDateTime d = e->CurrentDocDate();
            if ((d.Value() < kMotionNoMergeDate) != belowBound) continue;
            // The strict comparison keeps the first extractor found on equal dates: a row of kind
            // 4 and one of kind 7 at the same moment come out in that order, as in kQueries.
            if (!next || d < next->CurrentDocDate()) next = e.get();
        }
        if (next) return next;
    }
    return nullptr;
}

// Handles the extractor's current row and moves it on by one, so each call uses up one row.
void TMotionSequence::DocHandling(TExtractor& e)
{
    IMotionRows& r = *e.rows;
    if (r.Eof()) return;
    const bool inBundle = static_cast<std::int32_t>(Number(r, "Payment_ID", 0)) == kSoldInBundlePayment;
    std::string remark;
    bool skip = false;
    auto code = [&](const char* column) { return static_cast<std::int32_t>(Number(r, column, 0)); };
    // The code stands in for a missing name: a supplier code 12 without a name gives "Поставщик не
    // найден. Код: 12" after the prefix.
    auto named = [](const std::string& prefix, const std::string& name, const std::string& missing, std::int32_t c) {
        return prefix + (name.empty() ? missing + std::to_string(c) : name);
    };
    switch (e.kind) {
        case 4:
            remark = "Поставщик: " + source_.ProviderName(code("ProviderCode"));
            break;
        case 6:
            remark = "Поставщик: " + source_.TradeObjName(code("ProviderCode"));
            break;
        case 5:
            remark = named("Поставщик: ", source_.ProviderName(code("destCode")),
                           "Поставщик не найден. Код: ", code("destCode"));
            break;
        case 7:
            remark = named("Получатель: ", source_.TradeObjName(code("destCode")),
                           "Объект не найден. Код: ", code("destCode"));
            break;
        case 11:
            remark = named("Получатель товара: ", source_.ClientName(code("destCode")),
                           "Объект не найден. Код: ", code("destCode"));
            break;
        case 8:
        case 9:
            remark = inBundle ? "в составе комплекта" : "";
            break;
        case 10:
        case 15:
            skip = true;
            break;
        default:
            break;
    }
    if (!skip) {
        IMotionRemainder::TLine line;
        line.docCode = code("OPID");
        const Variant docNo = r.Value("DocNo");
        line.docNo = Given(docNo) ? rtl::VarToStr(docNo) : std::string();
        line.dateTime = e.CurrentDocDate();
        line.kind = static_cast<std::uint8_t>(e.kind);
        line.isReversed = Number(r, "IsReversed", 0) != 0;
        line.soldInBundle = inBundle;
        line.quantity = Number(r, "Quantity", 0);
        line.selfPrice = Number(r, "SelfPrice", 0);
        line.retPrice = Number(r, "RetPrice", 0);
        // Only sales carry a selling price. One made within a bundle takes the retail price in
        // place of the row's own Price.
        if (e.kind == 8 || e.kind == 9) line.sellPrice = inBundle ? line.retPrice : Number(r, "Price", 0);
        line.oldQuantity = Number(r, "OldQuantity", 0);
        // The old prices default to -1, so that a query without them can be told from an old price
        // of 0.
        line.oldSelfPrice = Number(r, "OldSelfPrice", -1);
        line.oldRetPrice = Number(r, "OldRetPrice", -1);
        // The remainder must take the line before the row is written, because WriteDocData reads
        // the deltas, prices and totals that this call leaves behind.
        remainder_->AddProcessedDocument(line);
        WriteDocData(e, remark);
    }
    // A skipped row is passed over too; without this step the merge would pick the same row again
    // and never end.
    r.Next();
}

void TMotionSequence::WriteDocData(TExtractor& e, const std::string& remark)
{
    IMotionRows& r = *e.rows;
    // Rows before the period have already changed the remainder by now; they are just not shown.
    if (!table_ || Number(r, "InPeriod", 0) == 0) return;
    const IMotionRemainder& m = *remainder_;
    data::TCustomMemTable& t = *table_;
    t.Append();
    SetIfThere(t, "IsReversed", Variant(Number(r, "IsReversed", 0) != 0));
    SetIfThere(t, "DocDate", Variant(e.CurrentDocDate()));
    SetIfThere(t, "OPID", Variant(static_cast<std::int32_t>(Number(r, "OPID", 0))));
    const Variant docNo = r.Value("DocNo");
    SetIfThere(t, "DocNo", Variant(Given(docNo) ? rtl::VarToStr(docNo) : std::string()));
    SetIfThere(t, "JournalDocKindName", Variant(MotionKindName(e.kind)));
    SetIfThere(t, "JournalDocKind", Variant(e.kind));
    SetIfThere(t, "Remark", Variant(remark));
    // Wares of types 1 and 2 get no remainder columns, while their deltas and running totals are
    // still written below.
    if (ware_.wareType != 1 && ware_.wareType != 2) {
        SetIfThere(t, "RemainderQuantity", Variant(m.Quantity()));
        SetIfThere(t, "RemainderSelfSum", Variant(m.Quantity() * m.SelfPrice()));
        SetIfThere(t, "RemainderRetSum", Variant(m.Quantity() * m.RetPrice()));
    }
    const double dq = m.DeltaQuantity(), ds = m.DeltaSelfSum(), dr = m.DeltaRetSum();
    std::string prefix;
    double quantity = 0;
    // A document can change the sums and leave the quantity alone, as a change of price does. With
    // dq 0 and both sums up, ds 10 and dr 30, the row gets StatDeltaInQuantity 0,
    // StatDeltaInSelfSum 10 and StatDeltaInRetSum 30.
    if (std::fabs(dq) <= kMotionQtyTolerance) {
        if (ds > kMotionQtyTolerance || dr > kMotionQtyTolerance)
            prefix = "StatDeltaIn";
        else if (ds < -kMotionQtyTolerance || dr < -kMotionQtyTolerance)
            prefix = "StatDeltaOut";
    } else {
        // Once the quantity moves, its sign alone picks the side, and the amount is stored without
        // the sign: dq -2 becomes StatDeltaOutQuantity 2.
        prefix = dq > 0 ? "StatDeltaIn" : "StatDeltaOut";
        quantity = std::fabs(dq);
    }
    // With no change beyond the tolerance the prefix is empty, and neither group of delta columns
    // is set.
    if (!prefix.empty()) {
        SetIfThere(t, (prefix + "Quantity").c_str(), Variant(quantity));
        SetIfThere(t, (prefix + "SelfSum").c_str(), Variant(std::fabs(ds)));
        SetIfThere(t, (prefix + "RetSum").c_str(), Variant(std::fabs(dr)));
    }
    SetIfThere(t, "SelfPrice", Variant(m.SelfPrice()));
    SetIfThere(t, "RetPrice", Variant(m.RetPrice()));
    SetIfThere(t, "IsSellInBundling",
               Variant(static_cast<std::int32_t>(Number(r, "Payment_ID", 0)) == kSoldInBundlePayment));
    SetIfThere(t, "IsInvalid", Variant(m.LastDocIsInvalid()));
    // These are the remainder's totals as they stand after this document, not the figures of the
    // document itself.
    SetIfThere(t, "StatTotalInQuantity", Variant(m.TotalInQuantity()));
    SetIfThere(t, "StatTotalOutQuantity", Variant(m.TotalOutQuantity()));
    SetIfThere(t, "StatTotalInSelfSum", Variant(m.TotalInSelfSum()));
    SetIfThere(t, "StatTotalOutSelfSum", Variant(m.TotalOutSelfSum()));
    SetIfThere(t, "StatTotalInRetSum", Variant(m.TotalInRetSum()));
    SetIfThere(t, "StatTotalOutRetSum", Variant(m.TotalOutRetSum()));
    t.Post();
}

void TMotionSequence::ExecuteWithoutThreading(IMotionNotices& n)
{
    // The order matters: this call sets the date that PrepareExtractors puts into the queries, and
    // the remainder needs the start before it takes its first line.
    const TMotionStart start = GetInitialRemainder();
    remainder_ = remainders_(periodStart_, start);
    n.Text("Открываются документы с товаром...", kWaitTextInfo2);
    n.ProcessMessages();
    PrepareExtractors();
    int total = 0;
    for (const auto& e : extractors_) total += e->rowCount;
    n.Progress(total, true);
    int done = 0;
    if (!extractors_.empty()) n.Text("Обработка документов с товаром...", kWaitTextInfo2);
    // A stop request is looked at between documents, so a document is never left half handled, and
    // rows already posted stay in the table.
    while (!n.Terminated() && !extractors_.empty()) {
        TExtractor* e = GetNextExtractor();
        if (!e) break;
        // The text is built before the row is handled, because DocHandling moves on and the date
        // would then be the next row's.
        const std::string info =
            MotionKindName(e->kind) + " от " + rtl::FormatDateTime("dd.mm.yy", e->CurrentDocDate());
        DocHandling(*e);
        ++done;
        n.Text(std::to_string(done) + ". Обработан документ: " + info, kWaitTextDetail);
        n.Progress(done, false);
        n.ProcessMessages();
        // A used-up extractor is destroyed here, found by its address; e must not be used after
        // this.
        if (e->rows->Eof())
            std::erase_if(extractors_, [e](const std::unique_ptr<TExtractor>& x) { return x.get() == e; });
    }
    // This is sent after a stop as well, and then counts just the documents handled so far.
    n.Text("Всего документов: " + std::to_string(done), kWaitTextFinished);
}

}  // namespace warehouse
