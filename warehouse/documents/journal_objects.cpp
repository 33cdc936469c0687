/*
 * Builds the warehouse journal: it reads documents of many kinds from the database into one list
 * of TJDoc objects, sorts that list, and computes sales and receipt sums for reports. LoadDocs
 * goes kind by kind: GetSQLQuery gives the select, FilterValues the values for its extra
 * conditions, NewJournalDoc the object, and LoadDocByKind fills it from the row. Sales of the
 * shift in progress come last, because they are cut into pieces at the times of documents already
 * loaded. The host hooks, the deleters by kind and the sort settings are process-wide statics,
 * while the documents belong to their collection. Names should be loaded with LoadNames before
 * LoadDocs, since partner texts are fixed while rows are read.
 */
#include "warehouse/documents/journal_objects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <strings.h>

#include "core/base/money/tax_util.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/db/sql_builder.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/stock_windows_seam.h"

namespace warehouse {

namespace {

// The journal's kinds are the documents' kinds: their names are the
// documents' own.
const std::array<std::string, kJDocKindCount>& JournalKindNames()
{
    // Built once on first use and then shared, so JDocKindName can hand out references into it.
    // The static_assert stops the build if the two kind counts differ, since the loop casts each
    // journal number straight to a TDocKind.
    static const std::array<std::string, kJDocKindCount> names = [] {
        static_assert(kJDocKindCount == data::kDocKindCount);
        std::array<std::string, kJDocKindCount> all;
        for (int kind = 0; kind < kJDocKindCount; ++kind)
            all[static_cast<std::size_t>(kind)] = data::DocKindName(static_cast<data::TDocKind>(kind));
        return all;
    }();
    return names;
}

// The single host of the process, created on first use so that it does not depend on the start-up
// order of other statics. No lock guards it.
TJournalHost& JournalHostSlot()
{
    static TJournalHost host;
    return host;
}

// Deletion callbacks by document kind. An entry here means the kind can be deleted, so an empty
// callback must not be left in the map: HasJournalDeleter only looks for the key.
std::map<int, TJournalDeleter>& JournalDeleters()
{
    static std::map<int, TJournalDeleter> deleters;
    return deleters;
}

// Text of only spaces, tabs and line ends counts as empty, so GetWareInfo does not show a blank
// ware name.
bool JournalTextIsEmpty(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// Numbers outside 0..kJDocKindCount-1 are skipped and repeats fall on the same bit: {2, 2, -1}
// gives a set holding only kind 2.
TJDocKindSet KindSetOf(const std::vector<int>& kinds)
{
    TJDocKindSet set;
    for (int kind : kinds) {
        if (kind >= 0 && kind < kJDocKindCount) set.set(static_cast<std::size_t>(kind));
    }
    return set;
}

const std::string& JDocKindName(int kind)
{
    // The function returns a reference, so an unknown kind needs a string that outlives the call.
    static const std::string none;
    return kind >= 0 && kind < kJDocKindCount ? JournalKindNames()[static_cast<std::size_t>(kind)] : none;
}

// The order in which LoadDocs reads the kinds, and so the order of documents before Sort is
// called. A kind listed here needs a case in both GetSQLQuery and NewJournalDoc: without the first
// an empty statement would be opened, without the second LoadDocByKind would write through a null
// pointer. Sales of the current shift have no such query and are loaded separately.
const std::vector<int>& JournalLoadOrder()
{
    static const std::vector<int> order = {4, 6, 10, 7, 5, 0, 1, 2, 3, 8, 11, 12, 13, 14};
    return order;
}

// Installs a new host and hands back the old one, so a caller can put it back later. References
// from JournalHost() stay valid, because the slot itself stays and only its contents change.
TJournalHost SetJournalHost(TJournalHost host)
{
    TJournalHost previous = std::move(JournalHostSlot());
    JournalHostSlot() = std::move(host);
    return previous;
}

const TJournalHost& JournalHost() { return JournalHostSlot(); }

void CheckMainReorganizingNeeded()
{
    // The hook is optional; without it the call does nothing.
    if (JournalHostSlot().CheckReorganizingNeeded) JournalHostSlot().CheckReorganizingNeeded();
}

// Replaces the deleter of a kind and returns the earlier one, or an empty one if there was none.
// Passing an empty deleter unregisters the kind, and passing the returned value back restores the
// former state.
TJournalDeleter RegisterJournalDeleter(int kind, TJournalDeleter deleter)
{
    auto& all = JournalDeleters();
    TJournalDeleter previous;
    auto it = all.find(kind);
    if (it != all.end()) {
        previous = std::move(it->second);
        // The moved-from entry has to go: if the new deleter is empty, a leftover key would make
        // HasJournalDeleter answer true and DeleteThroughEditor call a callback that is no longer
        // there.
        all.erase(it);
    }
    if (deleter) all[kind] = std::move(deleter);
    return previous;
}

bool HasJournalDeleter(int kind) { return JournalDeleters().count(kind) != 0; }

namespace journal_detail {

// Tells whether a shift is open, which decides if sales still held as checks are added to the
// journal and the sums. The host's hook wins when set; otherwise the data services are asked, and
// with no services the answer is false.
bool RelayInProgressNow()
{
    if (JournalHost().RelayInProgress) return JournalHost().RelayInProgress();
    TDataServices* services = TDataServices::Instance();
    return services != nullptr && services->RelayInProgress();
}

// The kind's registered deletion, else the base refusal.
bool DeleteThroughEditor(int kind, std::int32_t code)
{
    auto& all = JournalDeleters();
    auto it = all.find(kind);
    if (it == all.end()) {
        // The message is shown before the throw because the EAbort carries no text of its own. The
        // exception then unwinds the caller, so a refused deletion does not come back as a plain
        // false.
        core::ShowError(kNotImplemented, "Ошибка");
        throw rtl::EAbort("");
    }
    return it->second(code);
}

}  // namespace journal_detail

// ---- TJDoc ----

void TJDoc::View() { ViewByRegistry(); }

// The base class refuses editing by message and EAbort. Kinds that can be edited must override
// this; EditByRegistry is there for them to call.
bool TJDoc::Edit()
{
    core::ShowError(kNotImplemented, "Ошибка");
    throw rtl::EAbort("");
}

// Refuses like Edit. The kinds that can be deleted override it and go through DeleteThroughEditor.
bool TJDoc::Delete()
{
    core::ShowError(kNotImplemented, "Ошибка");
    throw rtl::EAbort("");
}

// Opens the stored document by kind and code. It is kept apart from the virtual View so that an
// override can still reach the common way of opening.
void TJDoc::ViewByRegistry() const { ViewStoredDocument(GetKind(), code); }

bool TJDoc::EditByRegistry() const { return EditStoredDocument(GetKind(), code); }

// Gives a ware's label for messages: "Name (код: 15)" when a name is found, "<код: 15>" when the
// ware is missing, its name is NULL or blank, or the document has no owner or database. It reads
// in a short transaction of its own.
std::string TJDoc::GetWareInfo(std::int32_t wareCode) const
{
    std::string name;
    if (owner_ != nullptr && owner_->ReadDatabase() != nullptr) {
        data::TibcTransaction tr;
        tr.SetDatabase(owner_->ReadDatabase());
        tr.SetReadOnly(true);
        tr.SetIsolationLevel(data::TTransactionIsolationLevel::ReadCommitted);
        tr.Start();
        try {
            // The statement lives inside the try block, so it is destroyed before the handler
            // rolls back the transaction it uses.
            data::TibcStatement st;
            st.SetDatabase(owner_->ReadDatabase());
            st.SetTransaction(&tr);
            st.SetSQL("SELECT name FROM Wares WHERE code = ?");
            st.Open({rtl::Variant(wareCode)});
            if (st.FetchNext() && !st.FieldIsNull(0)) name = rtl::VarToStr(st.GetFieldValue(0));
            st.Close();
        } catch (...) {
            tr.Rollback();
            throw;
        }
        // Nothing was written, so a rollback is enough to end the transaction on the normal path
        // too.
        tr.Rollback();
    }
    const std::string codeText = std::to_string(wareCode);
    if (!JournalTextIsEmpty(name)) return name + " (код: " + codeText + ")";
    return "<код: " + codeText + ">";
}

// What code means depends on how the row was loaded. With singleInterval it is the interval's code
// and relay_code names its shift; for an aggregated row both hold the shift's code.
void TClosedRelaySellsJDoc::View()
{
    // A shift row is the registry's kind 8; one interval of it is asked of
    // the report directly, the registry knows only one code.
    if (singleInterval)
        StockWindows().ShowClosedRelaySellsReport(relay_code, code, rtl::TDateTime(0.0), rtl::TDateTime(0.0));
    else
        ViewStoredDocument(jdClosedRelaySells, relay_code);
}

bool TExternalIncomeJDoc::Delete() { return journal_detail::DeleteThroughEditor(jdExternalIncome, code); }
bool TCashlessExpenditureJDoc::Delete() { return journal_detail::DeleteThroughEditor(jdCashlessExpenditure, code); }
// One class serves three kinds, so the deleter is looked up by the object's own kind, and each of
// the three needs its own registration.
bool TAssembleWareSetJDoc::Delete() { return journal_detail::DeleteThroughEditor(GetKind(), code); }

// Creates an empty document of the right class; the caller owns it and fills in the row's data. An
// unknown kind gives nullptr. The hasSource argument matters only for revaluations.
std::unique_ptr<TJDoc> NewJournalDoc(int kind, TJDocsCollection* owner, bool hasSource)
{
    std::unique_ptr<TJDoc> doc;
    switch (kind) {
    case jdInventory: doc = std::make_unique<TInventoryJDoc>(owner); break;
    case jdReception: doc = std::make_unique<TReceptionJDoc>(owner); break;
    case jdWriteOff: doc = std::make_unique<TWriteOffJDoc>(owner); break;
    // A revaluation's behaviour depends on whether it came from another document: the second flag
    // is true only when there is no source. It returns at once so that InitDefaultBehavior does
    // not overwrite this choice.
    case jdRevaluation: {
        auto reval = std::make_unique<TRevaluationJDoc>(owner);
        reval->hasSource = hasSource;
        reval->InitBehavior(false, !hasSource);
        return reval;
    }
    case jdExternalIncome: doc = std::make_unique<TExternalIncomeJDoc>(owner); break;
    case jdProviderReturn: doc = std::make_unique<TProviderReturnJDoc>(owner); break;
    case jdInternalIncome: doc = std::make_unique<TInternalIncomeJDoc>(owner); break;
    case jdMovement: doc = std::make_unique<TMovementJDoc>(owner); break;
    case jdClosedRelaySells: doc = std::make_unique<TClosedRelaySellsJDoc>(owner); break;
    case jdCurrentRelaySells: doc = std::make_unique<TCurrentRelaySellsJDoc>(owner); break;
    case jdRequest: doc = std::make_unique<TRequestJDoc>(owner); break;
    case jdCashlessExpenditure: doc = std::make_unique<TCashlessExpenditureJDoc>(owner); break;
    case jdCooking:
    case jdPromoAssemble:
    // The class takes the offset from jdCooking, so the three kinds must keep their relative
    // numbers. GetSQLQuery counts on the same offset.
    case jdPromoDisassemble: doc = std::make_unique<TAssembleWareSetJDoc>(owner, kind - jdCooking); break;
    default: return nullptr;
    }
    doc->InitDefaultBehavior();
    return doc;
}

// Sort settings shared by all journals of the process. A change shows only after the next Sort,
// which reads them afresh.
TJournalSort& JournalSort()
{
    static TJournalSort sort;
    return sort;
}

// ---- reading ----

// One row of an open select, its columns by name; NULL reads as 0 or empty.
class TJournalRow {
public:
    explicit TJournalRow(data::TibcStatement& st) : st_(st) {}
    // Tells whether the select has such a column at all, whatever its value. LoadDocByKind needs
    // this because hasSource comes only with revaluations.
    bool Has(const char* name) const { return st_.FieldIndex(name) >= 0; }
    // A column missing from the select reads as NULL, the same as a stored NULL. That lets
    // LoadDocByKind ask for objName on every kind though only some queries select it; the price is
    // that a misspelt name gives 0 or empty text and no error.
    rtl::Variant Value(const char* name) const
    {
        const int i = st_.FieldIndex(name);
        if (i < 0 || st_.FieldIsNull(i)) return rtl::Variant::Null();
        return st_.GetFieldValue(i);
    }
    bool IsNull(const char* name) const { return Value(name).IsNull(); }
    double Num(const char* name) const { return data::DoubleOf(Value(name)); }
    std::int32_t Int(const char* name) const { return data::IntOf(Value(name)); }
    std::string Text(const char* name) const { return data::TextOf(Value(name)); }
    rtl::TDateTime Moment(const char* name) const { return data::MomentOf(Value(name)); }

private:
    data::TibcStatement& st_;
};

// The read transaction of one load: read-only, rolled back at the end
// whatever happened.
struct TJDocsCollection::TReader {
    explicit TReader(data::TibcDatabase& database) : db(database)
    {
        tr.SetDatabase(&db);
        tr.SetReadOnly(true);
        tr.SetIsolationLevel(data::TTransactionIsolationLevel::ReadCommitted);
        tr.Start();
    }
    // The rollback may throw, and an exception leaving a destructor during unwinding would end the
    // program, so it is swallowed. The Active check leaves alone a transaction that a method has
    // already committed.
    ~TReader()
    {
        try {
            if (tr.Active()) tr.Rollback();
        } catch (...) {
        }
    }
    TReader(const TReader&) = delete;
    TReader& operator=(const TReader&) = delete;

    // Runs a select and calls back once per row. The row object is a view of the open statement
    // and moves with each fetch, so a callback must copy what it needs. A callback may run another
    // select through the same reader, as SelectProvider does, because each call has its own
    // statement.
    void Rows(const std::string& sql, const std::vector<rtl::Variant>& values,
              const std::function<void(const TJournalRow&)>& each)
    {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open(values);
        TJournalRow row(st);
        while (st.FetchNext()) each(row);
        st.Close();
    }
    // Returns the first column of the first row. No row and a NULL value both come back as NULL,
    // so callers cannot tell them apart.
    rtl::Variant Value(const std::string& sql, const std::vector<rtl::Variant>& values)
    {
        data::TibcStatement st;
        st.SetDatabase(&db);
        st.SetTransaction(&tr);
        st.SetSQL(sql);
        st.Open(values);
        rtl::Variant v = rtl::Variant::Null();
        if (st.FetchNext() && !st.FieldIsNull(0)) v = st.GetFieldValue(0);
        st.Close();
        return v;
    }

    data::TibcDatabase& db;
    data::TibcTransaction tr;
};

// ---- TJDocsCollection ----

TJDocsCollection::TJDocsCollection() { docs_.reserve(1024); }

TJDocsCollection::~TJDocsCollection() = default;

namespace {

// The aliases are the names LoadDocByKind reads, so renaming one here would silently empty that
// field. The document table must be aliased h in any query using this text.
constexpr const char* kCommonColumns =
    "h.code AS code, h.dateTime AS wasAt, h.docNo AS txtNumber, h.IsReversed AS IsReversed, "
    "h.ReverseDate AS ReverseDate";
// Must list each column of kCommonColumns, since a query with SUM may not select a plain column it
// does not group by. Queries add their own plain columns after it.
constexpr const char* kCommonGroup = " GROUP BY h.code, h.dateTime, h.docNo, h.IsReversed, h.ReverseDate";

// The period includes its start and excludes its end, so a document at the boundary of two
// adjoining periods falls into the later one only. These two placeholders must stay first in the
// query, because LoadDocByKind binds start and end before the filter values.
std::string PeriodAndCompleteness(bool includeIncomplete)
{
    return std::string(" h.dateTime >= ? AND h.dateTime < ?") + (includeIncomplete ? "" : " AND h.isComplete = 1");
}

// Builds the select for documents kept in wareOps, one row per document with its lines summed. The
// outer join keeps a document that has no lines yet; with alcoholOnly the inner joins drop it,
// along with any document without an alcohol line, and only alcohol lines are summed.
std::string OpsQuery(int opType, const char* retSum, const char* selfSum, const char* extra, bool includeIncomplete,
                     bool alcoholOnly)
{
    std::string sql = std::string("SELECT ") + kCommonColumns +
                      ", CAST(NULL AS INTEGER) AS partnerCode, " + retSum + " AS retSum, " + selfSum +
                      " AS selfSum, CAST(NULL AS DOUBLE PRECISION) AS NDSSum" + extra + " FROM wareOps h " +
                      (alcoholOnly ? "JOIN" : "LEFT JOIN") + " waresInOps l ON l.wareOpCode = h.code";
    if (alcoholOnly && opType != 2) sql += " JOIN Wares w ON w.Code = l.wareCode AND w.IsAlco = 1";
    sql += " WHERE h.opType = " + std::to_string(opType) + " AND" + PeriodAndCompleteness(includeIncomplete);
    sql += kCommonGroup;
    // The columns that the extra argument selects outside a SUM must be grouped too: Reason for
    // types 3 and 4, sourceDocID for type 2. A new extra column needs its own line here.
    if (opType == 3 || opType == 4) sql += ", h.Reason";
    if (opType == 2) sql += ", h.sourceDocID";
    return sql;
}

}  // namespace

// Returns the select for one kind. Columns a kind has no value for are cast NULLs under the same
// aliases, so one reader serves all of them. Each filter condition added here needs its value in
// FilterValues, in the same order, because placeholders are matched by position.
std::string TJDocsCollection::GetSQLQuery(int kind, bool includeIncomplete, bool alcoholOnly) const
{
    const std::string alco = alcoholOnly ? " JOIN Wares w ON w.Code = l.wareCode AND w.IsAlco = 1" : "";
    const char* lineJoin = alcoholOnly ? " JOIN " : " LEFT JOIN ";
    std::string sql;
    switch (kind) {
    case jdInventory:
        // The sums are the change found by the count. Going from 10 to 8 at an old price of 50
        // gives retSum (8 - 10) * 50 = -100. With incSelfPrice 30 and no newPrice, selfSum is 30 *
        // 8 - 30 * 10 = -60; with newPrice 35 it is 280 - 300 = -20.
        return OpsQuery(1, "SUM((l.newAmount - l.oldAmount) * l.oldPrice)",
                        "SUM(COALESCE(l.newPrice, l.incSelfPrice) * l.newAmount - l.incSelfPrice * l.oldAmount)", "",
                        includeIncomplete, alcoholOnly);
    case jdReception:
        return OpsQuery(3, "SUM(l.newAmount * l.oldPrice)", "SUM(l.newAmount * l.incSelfPrice)",
                        ", h.Reason AS reason", includeIncomplete, alcoholOnly);
    case jdWriteOff:
        return OpsQuery(4, "SUM(l.newAmount * l.oldPrice)", "SUM(l.newAmount * l.incSelfPrice)",
                        ", h.Reason AS reason", includeIncomplete, alcoholOnly);
    case jdRevaluation:
        // Revaluations are never narrowed to alcohol.
        return OpsQuery(2, "SUM(l.oldAmount * (l.newPrice - l.oldPrice))", "CAST(NULL AS DOUBLE PRECISION)",
                        ", CASE WHEN h.sourceDocID IS NULL THEN 0 ELSE 1 END AS hasSource", includeIncomplete,
                        false);
    case jdExternalIncome:
        sql = std::string("SELECT ") + kCommonColumns +
              ", h.providerCode AS partnerCode, SUM(l.incAmount * l.retPrice) AS retSum, "
              "SUM(l.incAmount * l.selfPrice) AS selfSum, h.NdsSumm AS NDSSum, "
              "SUM(l.incAmount * l.retPrice) AS retSumByNewPrice, SUM(l.incAmount * l.incPrice) AS incSum "
              "FROM wareComings h" +
              lineJoin + "waresInComings l ON l.wareComingCode = h.code" + alco +
              " WHERE h.isInternal = 0 AND h.flags = 0 AND" + PeriodAndCompleteness(includeIncomplete);
        if (providerFilter != -1) sql += " AND h.providerCode = ?";
        return sql + kCommonGroup + ", h.providerCode, h.NdsSumm";
    // A return's lines take their cost from the receipt it refers to, found by sourceDocID and
    // matched by ware. A ware not found in that receipt counts at cost 0, and a return whose
    // receipt does not exist is not listed, since that join is an inner one.
    case jdProviderReturn:
        sql = std::string("SELECT ") + kCommonColumns +
              ", h.destCode AS partnerCode, SUM(l.incAmount * l.retPrice) AS retSum, "
              "SUM(l.incAmount * COALESCE(cl.selfPrice, 0)) AS selfSum, CAST(NULL AS DOUBLE PRECISION) AS NDSSum "
              "FROM wareMovings h" +
              lineJoin + "waresInMovings l ON l.wareMovingCode = h.code" + alco +
              " JOIN wareComings c ON c.docID = h.sourceDocID"
              " LEFT JOIN waresInComings cl ON cl.wareComingCode = c.code AND cl.wareCode = l.wareCode"
              " WHERE h.flags = 1 AND" +
              PeriodAndCompleteness(includeIncomplete);
        if (providerFilter != -1) sql += " AND h.destCode = ?";
        return sql + kCommonGroup + ", h.destCode";
    case jdInternalIncome:
        sql = std::string("SELECT ") + kCommonColumns +
              ", h.providerCode AS partnerCode, SUM(l.incAmount * l.retPrice) AS retSum, "
              "SUM(l.incAmount * l.selfPrice) AS selfSum, CAST(NULL AS DOUBLE PRECISION) AS NDSSum "
              "FROM wareComings h" +
              lineJoin + "waresInComings l ON l.wareComingCode = h.code" + alco +
              " WHERE h.isInternal = 1 AND h.flags = 0 AND" + PeriodAndCompleteness(includeIncomplete);
        if (tradeObjectFilter != -1) sql += " AND h.providerCode = ?";
        return sql + kCommonGroup + ", h.providerCode";
    // The outer join to tradeObjs keeps a movement whose destination has no record; SelectProvider
    // then shows its code. With a trade object filter the condition on t.Code drops such rows.
    case jdMovement:
        sql = std::string("SELECT ") + kCommonColumns +
              ", h.destCode AS partnerCode, SUM(l.incAmount * l.retPrice) AS retSum, "
              "SUM(l.incAmount * l.incPrice) AS selfSum, CAST(NULL AS DOUBLE PRECISION) AS NDSSum, t.name AS objName "
              "FROM wareMovings h" +
              lineJoin + "waresInMovings l ON l.wareMovingCode = h.code" + alco +
              " LEFT JOIN tradeObjs t ON t.code = h.destCode"
              " WHERE h.flags = 0 AND" +
              PeriodAndCompleteness(includeIncomplete);
        if (tradeObjectFilter != -1) sql += " AND t.Code = ?";
        return sql + kCommonGroup + ", h.destCode, t.name";
    // With aggregate there is one row per shift, chosen by the shift's end; otherwise one row per
    // interval, which must start and end within the period. Here the end of the period is
    // included, unlike in the other queries. relay_code is selected in both forms because View
    // needs the shift even when code is an interval's.
    case jdClosedRelaySells: {
        const std::string number = data::SqlStringLiteral("смена ", false) + " || r.relay_order";
        const std::string sums = ", CAST(NULL AS INTEGER) AS partnerCode, SUM(d.cost) AS retSum, "
                                 "SUM(d.self_sum) AS selfSum, SUM(d.nds_sum) AS NDSSum, 0 AS IsReversed, "
                                 "CAST(NULL AS TIMESTAMP) AS ReverseDate, r.code AS relay_code";
        const std::string from = " FROM relays r JOIN relay_sell_intervals i ON i.relay_code = r.code"
                                 " JOIN relay_sell_details d ON d.interval_code = i.code" +
                                 std::string(alcoholOnly ? " JOIN Wares w ON w.Code = d.ware_code AND w.IsAlco = 1"
                                                         : "");
        if (aggregate)
            return "SELECT r.code AS code, r.end_dt AS wasAt, " + number + " AS txtNumber" + sums + from +
                   " WHERE r.end_dt >= ? AND r.end_dt <= ? GROUP BY r.relay_order, r.code, r.end_dt";
        return "SELECT i.code AS code, i.end_dt AS wasAt, " + number + " AS txtNumber" + sums + from +
               " WHERE i.start_dt >= ? AND i.end_dt <= ? GROUP BY r.relay_order, i.code, i.end_dt, r.code";
    }
    // A request has no sums, so the select needs no lines and no grouping, and the NULL sums read
    // as 0. The filters must keep this order, trade object before supplier, to match FilterValues.
    case jdRequest:
        sql = std::string("SELECT ") + kCommonColumns +
              ", h.providerCode AS partnerCode, CAST(NULL AS DOUBLE PRECISION) AS retSum, "
              "CAST(NULL AS DOUBLE PRECISION) AS selfSum, CAST(NULL AS DOUBLE PRECISION) AS NDSSum, "
              "t.name AS objName, h.SupplierCode AS Supplier, h.Notes AS Notes "
              "FROM wareComings h LEFT JOIN tradeObjs t ON t.code = h.providerCode"
              " WHERE h.isInternal = 1 AND h.flags = 1 AND" +
              PeriodAndCompleteness(includeIncomplete);
        if (tradeObjectFilter != -1) sql += " AND h.providerCode = ?";
        if (providerFilter != -1) sql += " AND h.SupplierCode = ?";
        return sql;
    case jdCashlessExpenditure:
        sql = std::string("SELECT ") + kCommonColumns +
              ", h.ClientCode AS partnerCode, h.retSum AS retSum, h.SelfSum AS selfSum, h.NDSSum AS NDSSum "
              "FROM WareCashlessExpenditure h WHERE h.dateTime >= ? AND h.dateTime < ?";
        // EXISTS is used instead of a join, so a document with several alcohol lines still gives
        // one row. The sums come from the header and stay those of the whole document.
        if (alcoholOnly)
            sql += " AND EXISTS (SELECT 1 FROM WareCashlessExpenditureDetails l JOIN Wares w ON w.Code = l.WareCode"
                   " AND w.IsAlco = 1 WHERE l.WareCashlessExpenditureCode = h.Code)";
        return sql;
    case jdCooking:
    case jdPromoAssemble:
    case jdPromoDisassemble:
        // The flags value follows from the kind's offset: jdCooking gives 5, a kind numbered one
        // above it gives 6. Sums come from the header, so no lines are joined, and alcoholOnly
        // does not narrow these kinds.
        return std::string("SELECT ") + kCommonColumns +
               ", 0 AS partnerCode, h.docSumm AS retSum, " +
               (kind == jdPromoDisassemble ? "0" : "h.SelfSumm") +
               " AS selfSum, 0 AS NDSSum, 0 AS incSum FROM wareComings h WHERE h.isInternal = 1 AND h.flags = " +
               std::to_string(5 + kind - jdCooking) + " AND" + PeriodAndCompleteness(includeIncomplete);
    default: return {};
    }
}

// Values for the placeholders that follow the period, under the same conditions as in GetSQLQuery;
// -1 means no filter. For a request with trade object 7 and provider 3 the full list becomes
// start, end, 7, 3. If the two methods disagree, the number or meaning of the values no longer
// fits the query.
std::vector<rtl::Variant> TJDocsCollection::FilterValues(int kind) const
{
    std::vector<rtl::Variant> v;
    switch (kind) {
    case jdExternalIncome:
    case jdProviderReturn:
        if (providerFilter != -1) v.emplace_back(providerFilter);
        break;
    case jdInternalIncome:
    case jdMovement:
        if (tradeObjectFilter != -1) v.emplace_back(tradeObjectFilter);
        break;
    case jdRequest:
        if (tradeObjectFilter != -1) v.emplace_back(tradeObjectFilter);
        if (providerFilter != -1) v.emplace_back(providerFilter);
        break;
    default: break;
    }
    return v;
}

// Replaces the whole contents of the journal, so TJDoc pointers from an earlier load become
// invalid. Without a database the journal is left empty. The result stands in load order, with
// current sales at the end, until Sort is called.
void TJDocsCollection::LoadDocs(bool includeIncomplete, const TJDocKindSet& kinds, rtl::TDateTime start,
                                rtl::TDateTime end, bool alcoholOnly)
{
    docs_.clear();
    // clear() keeps the capacity, so this asks for the memory of a large earlier load to be given
    // back before the usual room is reserved again.
    docs_.shrink_to_fit();
    docs_.reserve(1024);
    afterFirstSell_.clear();
    // -1 means no check was found; it switches off the collecting of documents in LoadDocByKind.
    firstSell_ = -1.0;
    tradeObjectsRead_ = false;
    if (database_ == nullptr) return;

    TReader reader(*database_);
    // The first sale at or after the start. A document before it cannot lie between two sales of
    // the period, so it need not be remembered for splitting them.
    const rtl::Variant first = reader.Value("SELECT MIN(checkTime) FROM wareChecks WHERE checkTime >= ?", {start});
    if (!first.IsNull()) firstSell_ = rtl::VarToDateTime(first).Value();

    for (int kind : JournalLoadOrder()) {
        if (KindWanted(kinds, kind)) LoadDocByKind(reader, kind, includeIncomplete, alcoholOnly, start, end);
    }
    // Must come after the loop, which fills afterFirstSell_. Only documents of the kinds wanted
    // are in that list, so kinds left out of the journal do not split the sales.
    if (journal_detail::RelayInProgressNow() && KindWanted(kinds, jdCurrentRelaySells))
        LoadCurrentRelaySells(reader, start, end);
}

void TJDocsCollection::LoadDocByKind(TReader& reader, int kind, bool includeIncomplete, bool alcoholOnly,
                                     rtl::TDateTime start, rtl::TDateTime end)
{
    // The order is fixed by the queries: start and end first, then the filters.
    std::vector<rtl::Variant> values = {start, end};
    for (auto& v : FilterValues(kind)) values.push_back(v);
    reader.Rows(GetSQLQuery(kind, includeIncomplete, alcoholOnly), values, [&](const TJournalRow& row) {
        auto doc = NewJournalDoc(kind, this, row.Has("hasSource") && row.Int("hasSource") == 1);
        // The raw pointer stays good after the move, as the document is on the heap: neither
        // growth of docs_ nor sorting it moves the object itself. afterFirstSell_ relies on this
        // too.
        TJDoc* d = doc.get();
        docs_.push_back(std::move(doc));
        d->code = row.Int("code");
        d->wasAt = row.Moment("wasAt");
        d->partner = SelectProvider(reader, kind, row.Int("partnerCode"), row.Value("objName"));
        d->textualNumber = row.Text("txtNumber");
        d->retailSum = row.Num("retSum");
        d->selfSum = row.Num("selfSum");
        d->NDSSum = row.Num("NDSSum");
        d->IsReversed = data::BoolOf(row.Value("IsReversed"));
        d->ReverseDate = row.Moment("ReverseDate");
        switch (kind) {
        case jdReception:
        case jdWriteOff: d->reason = row.Text("reason"); break;
        case jdRequest: {
            auto* request = static_cast<TRequestJDoc*>(d);
            const std::int32_t supplier = row.Int("Supplier");
            // A negative supplier code leaves SupplierName as it was constructed; a code without a
            // known name is shown in angle brackets.
            if (supplier >= 0) {
                request->SupplierName = HasProviderName(supplier) ? ProviderName(supplier)
                                                                  : "<поставщик " + std::to_string(supplier) + ">";
            }
            const std::string notes = row.Text("Notes");
            if (!notes.empty()) request->Notes = notes;
            break;
        }
        case jdClosedRelaySells: {
            auto* sells = static_cast<TClosedRelaySellsJDoc*>(d);
            // View uses this flag to decide whether code is an interval or a shift, so it must
            // match the aggregate setting the query was built with.
            sells->singleInterval = !aggregate;
            sells->relay_code = row.Int("relay_code");
            break;
        }
        case jdExternalIncome: {
            auto* income = static_cast<TExternalIncomeJDoc*>(d);
            income->incSum = row.Num("incSum");
            income->retSumByNewPrice = row.Num("retSumByNewPrice");
            break;
        }
        default: break;
        }
        // Remembers, unsorted, the documents later than the first sale, since only these can split
        // the current sales. The test for -1 is needed, as otherwise every document would be taken
        // when there are no checks.
        if (firstSell_ >= 0 && d->wasAt.Value() > firstSell_) afterFirstSell_.push_back(d);
    });
}

// Gives the text of the other party, and its code in angle brackets when no name is known.
// Provider names come from LoadNames, trade object names from a table read on demand or from the
// row's objName. Kinds outside the switch get an empty text.
std::string TJDocsCollection::SelectProvider(TReader& reader, int kind, std::int32_t partnerCode,
                                             const rtl::Variant& objName)
{
    const std::string codeText = std::to_string(partnerCode);
    switch (kind) {
    case jdExternalIncome:
    case jdProviderReturn:
        return HasProviderName(partnerCode) ? ProviderName(partnerCode) : "<поставщик " + codeText + ">";
    case jdInternalIncome: {
        // The trade objects are read once per load, not once per row.
        if (!tradeObjectsRead_) {
            tradeObjects_.clear();
            // This select runs while the journal's own select is still open, on the same
            // transaction. Objects with a NULL name are left out, so they are shown by code like
            // unknown ones.
            reader.Rows("SELECT code AS code, name AS name FROM tradeObjs", {}, [this](const TJournalRow& row) {
                if (!row.IsNull("name")) tradeObjects_[row.Int("code")] = row.Text("name");
            });
            tradeObjectsRead_ = true;
        }
        auto it = tradeObjects_.find(partnerCode);
        return it == tradeObjects_.end() ? "<объект " + codeText + ">" : it->second;
    }
    case jdMovement:
    case jdRequest: return objName.IsNull() ? "<объект " + codeText + ">" : rtl::VarToStr(objName);
    default: return {};
    }
}

// Turns the checks of the open shift into journal rows. Sales without a document between them
// merge into one piece, whose time is that of its last check. Suppose checks at 10:00, 10:05,
// 10:30 and 11:00, and documents at 10:10 and 10:20: the first piece ends at 10:05 and the second
// covers 10:30 and 11:00.
void TJDocsCollection::LoadCurrentRelaySells(TReader& reader, rtl::TDateTime start, rtl::TDateTime end)
{
    // The documents were gathered kind by kind, so they must be put in time order before the
    // cursor can walk them alongside the checks, which the query orders by checkTime.
    std::stable_sort(afterFirstSell_.begin(), afterFirstSell_.end(),
                     [](const TJDoc* a, const TJDoc* b) { return a->wasAt.Value() < b->wasAt.Value(); });
    std::size_t cursor = 0;
    TJDoc* piece = nullptr;
    auto newPiece = [&] {
        auto doc = NewJournalDoc(jdCurrentRelaySells, this);
        doc->MakeReadOnly();
        piece = doc.get();
        docs_.push_back(std::move(doc));
    };
    // Rows are grouped by tax rate as well as time, because the tax is worked out per rate; one
    // check time may therefore give several rows. Returned goods are subtracted from both sums.
    reader.Rows(
        "SELECT c.checkTime AS checkTime, "
        "SUM(CASE WHEN COALESCE(s.isReturn, 0) <> 0 THEN -s.cost ELSE s.cost END) AS retSum, "
        "SUM(CASE WHEN COALESCE(s.isReturn, 0) <> 0 THEN -(s.amount * s.selfPrice) ELSE s.amount * s.selfPrice END) "
        "AS selfSum, w.NDS AS NDS "
        "FROM wareChecks c JOIN wareSell s ON s.checkID = c.checkID JOIN wares w ON w.Code = s.WareCode "
        "WHERE c.checkTime >= ? AND c.checkTime < ? GROUP BY c.checkTime, w.NDS ORDER BY c.checkTime",
        {start, end}, [&](const TJournalRow& row) {
            const rtl::TDateTime t = row.Moment("checkTime");
            // Every document passed since the last check closes the piece
            // before it, so the journal shows sales and documents in their
            // true order however many documents lie between two checks.
            if (cursor < afterFirstSell_.size() && afterFirstSell_[cursor]->wasAt.Value() <= t.Value()) {
                // The cursor only moves forward. A document at the very time of a check counts as
                // before it, and further rows of that same time find the cursor already past and
                // stay in the same piece.
                while (cursor < afterFirstSell_.size() && afterFirstSell_[cursor]->wasAt.Value() <= t.Value())
                    ++cursor;
                newPiece();
            }
            // The first check usually has no document before it, so the first piece is made here.
            // Pieces are made only when a row arrives, so no empty piece appears when there are no
            // checks.
            if (piece == nullptr) newPiece();
            piece->wasAt = t;
            const double ret = row.Num("retSum");
            piece->retailSum += ret;
            piece->selfSum += row.Num("selfSum");
            // Adds the part of the amount that SubtractPercent takes off at the row's rate; for
            // returns ret is negative.
            piece->NDSSum += ret - core::tax::SubtractPercent(row.Num("NDS"), ret);
        });
}

// ---- sorting ----

namespace {

int CompareJournalMoments(const TJDoc& a, const TJDoc& b)
{
    const double x = a.wasAt.Value();
    const double y = b.wasAt.Value();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Three-way comparison that needs only operator<. Strings are ordered by their bytes, not by the
// rules of a language.
template <class T>
int CompareJournalValues(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Sorts by the named column, ignoring case, and by time where values are equal. Any other key
// leaves field empty and gives plain time order. Kinds are ordered by their names, not their
// numbers.
void TJDocsCollection::Sort(const std::string& key)
{
    auto same = [&](const char* name) { return strcasecmp(key.c_str(), name) == 0; };
    std::function<int(const TJDoc&, const TJDoc&)> field;
    if (same("kind"))
        field = [](const TJDoc& a, const TJDoc& b) {
            return CompareJournalValues(JDocKindName(a.GetKind()), JDocKindName(b.GetKind()));
        };
    else if (same("retailSum"))
        field = [](const TJDoc& a, const TJDoc& b) { return CompareJournalValues(a.retailSum, b.retailSum); };
    else if (same("selfSum"))
        field = [](const TJDoc& a, const TJDoc& b) { return CompareJournalValues(a.selfSum, b.selfSum); };
    else if (same("textualNumber"))
        field = [](const TJDoc& a, const TJDoc& b) { return CompareJournalValues(a.textualNumber, b.textualNumber); };
    else if (same("partner"))
        field = [](const TJDoc& a, const TJDoc& b) { return CompareJournalValues(a.partner, b.partner); };
    const bool descending = JournalSort().descending;
    std::stable_sort(docs_.begin(), docs_.end(), [&](const auto& a, const auto& b) {
        int c = field ? field(*a, *b) : 0;
        if (c == 0) c = CompareJournalMoments(*a, *b);
        // The sign is turned after the tie-break, so a descending sort also puts the later of two
        // equal documents first. Complete ties stay 0 and keep their former order, as the sort is
        // stable.
        if (descending) c = -c;
        return c < 0;
    });
}

// ---- names ----

void TJDocsCollection::LoadNames()
{
    names_.clear();
    // The same -1 that means no provider filter, so a choice list can offer it as an ordinary
    // entry. It is there even when no source of names is set.
    names_[-1] = "<все>";
    if (!namesSource_) return;
    for (auto& [code, name] : namesSource_()) names_[code] = name;
}

std::string TJDocsCollection::ProviderName(std::int32_t code) const
{
    auto it = names_.find(code);
    // An unknown code gives the word "null", not an empty text. SelectProvider asks
    // HasProviderName first and shows the code instead.
    return it == names_.end() ? std::string("null") : it->second;
}

// ---- the ware report's sums ----

double TJDocsCollection::SalesSum(const std::string& closedExpr, const std::string& closedCondition,
                                  const std::string& currentExpr, const std::string& currentCondition,
                                  rtl::TDateTime start, rtl::TDateTime end)
{
    // The sum is made of two parts: stored details of shift intervals and, while a shift is open,
    // its checks. The expressions and conditions are pasted into the SQL, so they must be fixed
    // text from the code. Those for the closed part may use the aliases d, i and w, those for the
    // current part s, c and w.
    if (database_ == nullptr) return 0;
    TReader reader(*database_);
    const bool fromEarliest = start.Value() == kEarliestMoment;
    std::string closed = "SELECT SUM(" + closedExpr +
                         ") FROM relay_sell_details d JOIN relay_sell_intervals i ON d.interval_code = i.code"
                         " JOIN Wares w ON w.Code = d.ware_code WHERE " +
                         (closedCondition.empty() ? std::string("1 = 1") : closedCondition);
    std::vector<rtl::Variant> closedValues;
    // The earliest moment stands for no lower bound, so an interval only has to start before end.
    // For a real period it must both start and finish inside it.
    if (fromEarliest) {
        closed += " AND i.start_dt < ?";
        closedValues = {end};
    } else {
        closed += " AND i.start_dt >= ? AND i.end_dt < ?";
        closedValues = {start, end};
    }
    double sum = data::DoubleOf(reader.Value(closed, closedValues));
    if (journal_detail::RelayInProgressNow()) {
        // Checks hold returns as positive amounts with a flag, so the sign is turned here. The
        // closed part sums its stored values as they are.
        const std::string current =
            "SELECT SUM(CASE WHEN COALESCE(s.isReturn, 0) <> 0 THEN -(" + currentExpr + ") ELSE " + currentExpr +
            " END) FROM wareSell s JOIN wareChecks c ON c.checkID = s.checkID JOIN Wares w ON w.Code = s.wareCode"
            " WHERE c.checkTime >= ? AND c.checkTime < ?" +
            (currentCondition.empty() ? std::string() : " AND " + currentCondition);
        sum += data::DoubleOf(reader.Value(current, {start, end}));
    }
    // Ends the transaction on the normal path; if a query throws, the reader's destructor rolls it
    // back.
    reader.tr.Commit();
    return sum;
}

namespace {
// Services that are not tied to a bundle, so that bundle services stay out of this sum. It refers
// only to the alias w, which both halves of SalesSum define, so one text serves both.
constexpr const char* kPlainServices =
    "w.isService = 1 AND NOT EXISTS (SELECT 1 FROM Wares_Bundling b WHERE b.SERVICE_CODE = w.Code)";
}

double TJDocsCollection::GetServiceSellsSum(bool retailBasis, rtl::TDateTime start, rtl::TDateTime end)
{
    // The basis chooses retail amounts or cost. Details store ready totals per row, while checks
    // store cost per unit, hence the multiplication by amount.
    return retailBasis ? SalesSum("d.cost", kPlainServices, "s.cost", kPlainServices, start, end)
                       : SalesSum("d.self_sum", kPlainServices, "s.selfPrice * s.amount", kPlainServices, start, end);
}

double TJDocsCollection::GetServiceSellsSumBeforePeriod(bool retailBasis, rtl::TDateTime moment)
{
    // The earliest moment as start makes SalesSum drop its lower bound for closed intervals. The
    // other methods for the time before a period work the same way.
    return GetServiceSellsSum(retailBasis, rtl::TDateTime(kEarliestMoment), moment);
}

double TJDocsCollection::GetDiscountSum(bool wanted, rtl::TDateTime start, rtl::TDateTime end)
{
    if (!wanted) return 0;
    // The discount given: in checks, an original price of 100 sold at 90 for 3 units adds (100 -
    // 90) * 3 = 30. The empty conditions let all wares in.
    return SalesSum("d.orig_cost - d.cost", "", "(s.origPrice - s.price) * s.amount", "", start, end);
}

double TJDocsCollection::GetDiscountSumBeforePeriod(bool wanted, rtl::TDateTime moment)
{
    return GetDiscountSum(wanted, rtl::TDateTime(kEarliestMoment), moment);
}

double TJDocsCollection::GetSliceDifferenceSum(bool wanted, rtl::TDateTime start, rtl::TDateTime end)
{
    if (!wanted) return 0;
    // COALESCE keeps details without a PAYMENT_ID: NULL <> 65538 is not true in SQL, so those rows
    // would otherwise drop out of the sum.
    return SalesSum("d.orig_cost - d.ORIG_COST_BY_DOCUMENT", "COALESCE(d.PAYMENT_ID, 0) <> 65538",
                    "(s.origPrice - s.discountedPrice) * s.amount", "s.BUNDLINGCODE IS NULL", start, end);
}

double TJDocsCollection::GetSliceDifferenceSumBeforePeriod(bool wanted, rtl::TDateTime moment)
{
    return GetSliceDifferenceSum(wanted, rtl::TDateTime(kEarliestMoment), moment);
}

double TJDocsCollection::GetBundlingSum(bool wanted, double& serviceSum, double& componentSum, rtl::TDateTime start,
                                        rtl::TDateTime end)
{
    // When the sum is not wanted, serviceSum and componentSum are left untouched, so the caller
    // must have set them beforehand.
    if (!wanted) return 0;
    const TBundlingSums sums = StockWindows().GetBundlingSums(start, end);
    serviceSum = sums.serviceSum;
    componentSum = sums.componentSum;
    // For components worth 120 sold as services worth 100 the result is 20; it is negative when
    // the services bring in more.
    return componentSum - serviceSum;
}

double TJDocsCollection::GetBundlingSumBeforePeriod(bool wanted, rtl::TDateTime moment)
{
    double service = 0;
    double component = 0;
    return GetBundlingSum(wanted, service, component, rtl::TDateTime(kEarliestMoment), moment);
}

// ---- receipts ----

std::vector<std::int32_t> TJDocsCollection::FindDocsByPrimary(const std::string& primaryNo, std::int32_t providerCode,
                                                              rtl::TDateTime start, rtl::TDateTime end)
{
    // Several receipts of one provider may bear the same primary number, so all their codes are
    // returned, oldest first. The list is empty when nothing matches or there is no database.
    std::vector<std::int32_t> codes;
    if (database_ == nullptr) return codes;
    TReader reader(*database_);
    reader.Rows("SELECT code FROM WARECOMINGS WHERE PRIMARYDOCNO = ? AND ProviderCode = ? AND dateTime >= ? "
                "AND dateTime < ? ORDER BY dateTime, code",
                {rtl::Variant(primaryNo), rtl::Variant(providerCode), start, end},
                [&](const TJournalRow& row) { codes.push_back(row.Int("code")); });
    reader.tr.Commit();
    return codes;
}

// Works out a receipt's tax and its total with tax from its lines. The header must be read first,
// as its rate and its flag for tax included in the price steer the work on each line. An unknown
// code leaves the totals as constructed.
TReceiptTotals TJDocsCollection::CalcSumToReport(std::int32_t receiptCode)
{
    TReceiptTotals totals;
    if (database_ == nullptr) return totals;
    TReader reader(*database_);
    reader.Rows("SELECT nds AS nds, includeNds AS includeNds FROM WARECOMINGS WHERE code = ?", {receiptCode},
                [&](const TJournalRow& row) {
                    totals.ndsRate = row.Num("nds");
                    totals.ndsIncluded = data::BoolOf(row.Value("includeNds"));
                });
    reader.Rows("SELECT incPrice AS incPrice, incAmount AS incAmount FROM WARESINCOMINGS WHERE WareComingCode = ? "
                "ORDER BY code",
                {receiptCode}, [&](const TJournalRow& row) {
                    const double price = row.Num("incPrice");
                    const double amount = row.Num("incAmount");
                    // These starting values are the answer for a rate of 0: a price of 12.5 and an
                    // amount of 4 add 0 to the tax and 50 to the total. With a positive rate
                    // GetWarePriceAndTaxes splits the price into net and tax.
                    double net = price;
                    double vat = 0;
                    if (totals.ndsRate > 0) {
                        double salesTax = 0;
                        core::tax::GetWarePriceAndTaxes(totals.ndsIncluded, false, net, price, totals.ndsRate, 0,
                                                        vat, salesTax, false);
                    }
                    totals.ndsSum += amount * vat;
                    // Each line is rounded to currency before it is added, so the total equals the
                    // sum of the rounded lines. Rounding only at the end could give a different
                    // figure.
                    totals.sumWithNds +=
                        core::utils::RoundCurr(rtl::Currency::FromDouble((net + vat) * amount)).ToDouble();
                });
    return totals;
}

}  // namespace warehouse
