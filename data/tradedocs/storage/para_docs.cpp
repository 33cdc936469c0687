/*
 * Keeps the process-wide settings of the trade documents and runs their load, save, delete,
 * posting, unposting and reversal. A storage has to be set first, since the database work goes
 * through ParaStorage, which throws without one. The Common methods of TParaDocOps fix the order
 * of steps and leave the differences to the kind's TParaDocTable, whose column lists are parsed
 * into SQL and bound values. Posting is framed by a note in the pending journal: TPostingAhead
 * writes it before the first save, CommonActivate seals the event records into it and then drops
 * it. Reversal events are held in the shared state until the outermost step has committed.
 */
#include "data/tradedocs/storage/para_docs.h"

#include <strings.h>
#include <stdexcept>

#include "core/office/rud_guid.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// The unit's one copy of its state.
struct TUnitState {
    // The raw pointers in this struct are borrowed: nothing in this unit deletes them, so whoever
    // sets one must keep it alive until it is replaced or ResetParaDocs is called.
    TShopStorage* storage = nullptr;
    bool mainStore = false;
    TShopEventLog* eventLog = nullptr;
    std::int32_t tradeObject = -1;
    std::string numPrefix;
    bool prefixSet = false;
    std::string numSeparator;
    bool hacks = false;
    // Counts nested EnableHacks calls, so that an inner DisableHacks does not switch off what an
    // outer caller still relies on.
    std::int32_t hacksDepth = 0;
    IWareOpRoute* route = nullptr;
    std::uint8_t workstation = 0;
    std::function<void(const std::string&)> debugMessage;
    // Empty means the system clock; see ParaDocsNow.
    std::function<rtl::TDateTime()> clock;
    IPendingPostings* pending = nullptr;
    // The storno steps running and the reversal events they hold.
    std::int32_t reversalDepth = 0;
    std::vector<TDocReverseRec> heldReversals;
};

// The state is built on first use, so a setter called from another unit's static initialiser still
// finds it constructed.
TUnitState& State()
{
    static TUnitState state;
    return state;
}

// Indexed directly by TDocSequence, so the rows must stay in the order of its values. A last
// member of -1 means the header table is not filtered by flags; the two wareMovings rows share one
// table and are told apart by flags 0 and 1. The row with an empty line table numbers documents
// only, and GetNextDetailCodes refuses it.
constexpr TDocSequenceDef kSequences[kSeqCount] = {
    {"wareComings", "lastComingCode", "waresInComings", "Gen_WaresInComings_Code", -1},
    {"wareMovings", "lastMovingCode", "waresInMovings", "Gen_WaresInMovings_Code", 0},
    {"wareOps", "lastOpCode", "waresInOps", "Gen_WaresInOps_Code", -1},
    {"wareMovings", "lastProviderRetDocCode", "", "", 1},
    {"WareCashlessExpenditure", "lastCashlessExpenditureCode", "WareCashlessExpenditureDetails",
     "Gen_WareCashlessExpDetails_Code", -1},
    {"ReservingWares", "lastReservingWaresCode", "ReservingWaresDetails", "Gen_ReservingWaresDetails_Code", -1},
};

const TDocSequenceDef& SequenceOrRaise(TDocSequence sequence)
{
    const TDocSequenceDef* def = DocSequenceDef(sequence);
    if (!def) throw EDocError(rtl::Format("Неизвестная последовательность номеров документов %d", {sequence}));
    return *def;
}

// Null and empty variants are treated alike, so the readers IntOf, DoubleOf, BoolOf and TextOf
// turn both into 0, false or an empty text instead of attempting a conversion.
bool Null(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Firebird stores unquoted names in upper case, so a lookup in its system tables has to ask for
// WARECOMINGS, not wareComings. Only the letters a to z are changed.
std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

// ---- sequences ----

const TDocSequenceDef* DocSequenceDef(TDocSequence sequence)
{
    // The range is checked before the table is indexed. Callers that cannot go on without a
    // definition use SequenceOrRaise, which turns the nullptr into an exception.
    if (sequence < 0 || sequence >= kSeqCount) return nullptr;
    return &kSequences[sequence];
}

// ---- unit state ----

void SetShopStorage(TShopStorage* storage) { State().storage = storage; }
TShopStorage* ShopStorageOrNull() { return State().storage; }
TShopStorage& ParaStorage()
{
    // Callers get a reference and need no null check of their own; ShopStorageOrNull is the
    // variant for code that can do without a storage.
    if (!State().storage) throw EDocError(kNoShopStorage);
    return *State().storage;
}

void SetMainStore(bool mainStore) { State().mainStore = mainStore; }
bool MainStore() { return State().mainStore; }
void SetEventLog(TShopEventLog* log) { State().eventLog = log; }
TShopEventLog* EventLog() { return State().eventLog; }
void SetTradeObjectID(std::int32_t code) { State().tradeObject = code; }
std::int32_t TradeObjectID() { return State().tradeObject; }

void SetNumPrefix(const std::string& prefix)
{
    State().numPrefix = prefix;
    State().prefixSet = prefix.empty();
}

void SetNumSeparator(const std::string& separator) { State().numSeparator = separator; }
const std::string& NumPrefix() { return State().numPrefix; }
const std::string& NumSeparator() { return State().numSeparator; }
bool NumPrefixSet() { return State().prefixSet; }
std::string WareQuantityField() { return State().mainStore ? "mainQty" : "amount"; }

void EnableHacks()
{
    State().hacks = true;
    ++State().hacksDepth;
}

void DisableHacks()
{
    // After two EnableHacks calls the first DisableHacks leaves depth 1 and the hacks on, the
    // second turns them off. A surplus call is pulled back to 0, so that the next EnableHacks
    // starts from a clean count.
    if (--State().hacksDepth <= 0) {
        State().hacksDepth = 0;
        State().hacks = false;
    }
}

void CheckHacksEnabled()
{
    if (!State().hacks) throw rtl::Exception(kHacksDisabled);
}

bool HacksEnabled() { return State().hacks; }
std::int32_t HacksDepth() { return State().hacksDepth; }

void SetWareOpRoute(IWareOpRoute* route) { State().route = route; }
IWareOpRoute* WareOpRoute() { return State().route; }
void SetWareOpWorkstation(std::uint8_t wsid) { State().workstation = wsid; }
void SetDebugMessage(std::function<void(const std::string&)> show) { State().debugMessage = std::move(show); }
std::function<rtl::TDateTime()> SetParaDocsClock(std::function<rtl::TDateTime()> now)
{
    // The swap leaves the previous clock in the parameter, which is returned so that the caller
    // can put it back afterwards.
    std::swap(State().clock, now);
    return now;
}
rtl::TDateTime ParaDocsNow() { return State().clock ? State().clock() : rtl::Now(); }

void SetStationParaDocs(TShopStorage* storage, TShopEventLog* stationLog)
{
    // The reset comes first and clears everything, including number prefix, trade object, route,
    // clock and pending journal. Whatever a station needs besides storage and log must be set
    // after this call.
    ResetParaDocs();
    State().storage = storage;
    State().eventLog = stationLog;
}

// The held reversals and their depth are wiped too, so this must not run while a
// TReversalEventsHeld is alive: its destructor or Release would count down from 0.
void ResetParaDocs() { State() = TUnitState(); }

// ---- postings pending on this computer ----

void SetPendingPostings(IPendingPostings* journal) { State().pending = journal; }
IPendingPostings* PendingPostings() { return State().pending; }

namespace {

// A note is addressed by the kind's class name together with the document's id, so a document
// without an id can have none.
void ForgetPending(const TParaDocOps& doc)
{
    IPendingPostings* journal = State().pending;
    if (!journal || doc.Doc().docID.empty()) return;
    try {
        journal->Forget(doc.Kind().className, doc.Doc().docID);
    } catch (const std::exception&) {
        // A note left behind only makes the next start look once more.
    }
}

// The records about to go out, kept in the document's note; a note that
// cannot keep them only leaves the next start to write them once more.
void SealPending(const TParaDocOps& doc, const std::string& records)
{
    IPendingPostings* journal = State().pending;
    // An empty run of records is not sealed, which leaves the note as it was.
    if (!journal || doc.Doc().docID.empty() || records.empty()) return;
    try {
        journal->Seal(doc.Kind().className, doc.Doc().docID, records);
    } catch (const std::exception&) {
    }
}

}  // namespace

// Meant to live around the first save and the posting of a new document. It does nothing for a
// document already stored or posted, or when no journal is set.
TPostingAhead::TPostingAhead(TParaDocOps& doc) : doc_(doc)
{
    IPendingPostings* journal = State().pending;
    TTypicalTradeDoc& d = doc.Doc();
    if (!journal || d.code >= 0 || d.IsActive()) return;
    // The id is fixed here because the note needs it. CommonSaveToDB makes one only when it is
    // empty, so the stored row carries the same id as the note.
    if (d.docID.empty() && doc.MakesDocID()) d.docID = NewDocID();
    if (d.docID.empty()) return;
    // Before the store: a note that cannot be written stops the save, so no
    // document is ever stored unposted without one.
    journal->Note(doc.Kind().className, d.docID);
    // Reached only when the journal accepted the note. If Note throws, the constructor fails and
    // the destructor never runs.
    noted_ = true;
}

// A code still below 0 means the document was not stored, since a failed CommonSaveToDB puts the
// old code back; its note then has nothing to point to and is withdrawn.
TPostingAhead::~TPostingAhead()
{
    // A posted document's note went with its office records; one whose
    // records could not be written keeps it for the next start.
    if (noted_ && doc_.Doc().code < 0) ForgetPending(doc_);
}

// ---- numbering ----

std::string RenderDocNo(std::int64_t code)
{
    // Shorter codes are padded to six digits and longer ones are kept whole. With prefix "A" and
    // separator "-", code 42 gives "A-000042" and code 1234567 gives "A-1234567".
    std::string digits = std::to_string(code);
    if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
    return State().numPrefix + State().numSeparator + digits;
}

bool IsGeneratedDocNo(const std::string& number)
{
    // A program that never set its numbering generates no numbers.
    if (State().numPrefix.empty() && !State().prefixSet) return false;
    // The mirror of RenderDocNo: the exact head, then at least six characters, all digits. With
    // head "A-", "A-000042" passes while "A-42" and "A-00004x" do not. CommonSaveToDB uses this to
    // replace only generated numbers and leave other forms alone.
    const std::string head = State().numPrefix + State().numSeparator;
    if (number.size() < head.size() + 6 || number.compare(0, head.size(), head) != 0) return false;
    for (std::size_t i = head.size(); i < number.size(); ++i)
        if (number[i] < '0' || number[i] > '9') return false;
    return true;
}

// Counts stored documents, so the number of a document not yet inserted does not collide with
// itself. For the two movement sequences the flags condition keeps their numbers apart although
// they share a table.
bool IsDocNoTaken(const std::string& number, TDocSequence sequence)
{
    const TDocSequenceDef& def = SequenceOrRaise(sequence);
    std::string sql = std::string("select count(*) from ") + def.headerTable + " where docNo = ?";
    std::vector<rtl::Variant> values{number};
    if (def.movingFlags >= 0) {
        sql += " and flags = ?";
        values.emplace_back(def.movingFlags);
    }
    return IntOf(ParaStorage().SelectValue(sql, values)) > 0;
}

std::string GenerateDocNo(TDocSequence sequence)
{
    // An empty prefix is accepted only after SetNumPrefix was called with an empty text, which
    // sets prefixSet; a non-empty prefix needs no flag.
    if (State().numPrefix.empty() && !State().prefixSet) throw rtl::Exception(kEmptyNumPrefix);
    // The search starts at the counter's own value and does not move the counter. With the counter
    // at 41 and number 000041 taken, the result is 000042. Nothing is reserved, so two editors can
    // receive the same number; CommonSaveToDB checks again when it stores.
    std::int64_t code = GetNextDocCodeWithoutIncrement(sequence);
    std::string candidate = RenderDocNo(code);
    while (IsDocNoTaken(candidate, sequence)) candidate = RenderDocNo(++code);
    return candidate;
}

std::int32_t GetNextDocCodeWithoutIncrement(TDocSequence sequence)
{
    const TDocSequenceDef& def = SequenceOrRaise(sequence);
    return IntOf(ParaStorage().SelectValue(std::string("select ") + def.counterColumn + " from tradeConfig"));
}

bool IsCodeOpExists(std::int32_t code, TDocSequence sequence)
{
    const TDocSequenceDef* def = DocSequenceDef(sequence);
    // An unknown sequence answers false here, while the numbering functions around it throw.
    if (!def) return false;
    return IntOf(ParaStorage().SelectValue(std::string("select count(*) from ") + def->headerTable + " where code = ?",
                                           {code})) > 0;
}

// Takes the next code and moves the counter to it, passing over codes already in use: with the
// counter at 41 and document 42 present, it returns 43 and stores 43. Called inside the save's
// transaction, so a failed save also undoes the counter.
std::int32_t GetNextDocCode(TDocSequence sequence)
{
    const TDocSequenceDef& def = SequenceOrRaise(sequence);
    std::int32_t code = GetNextDocCodeWithoutIncrement(sequence) + 1;
    while (IsCodeOpExists(code, sequence)) ++code;
    ParaStorage().ExecSQL(std::string("update tradeConfig set ") + def.counterColumn + " = ?", {code});
    return code;
}

std::int32_t GetNextDetailCode(TDocSequence sequence) { return GetNextDetailCodes(sequence, 1); }

// Returns the first of count consecutive codes; the caller adds 0, 1, 2 and so on for its lines.
std::int32_t GetNextDetailCodes(TDocSequence sequence, std::int32_t count)
{
    const TDocSequenceDef& def = SequenceOrRaise(sequence);
    // Tests for an empty text: such a sequence has a header table only.
    if (!*def.lineTable)
        throw EDocError(rtl::Format("Последовательность %d не нумерует строки документов", {sequence}));
    if (count < 1) throw std::invalid_argument("no line codes asked for");
    TShopStorage& storage = ParaStorage();
    const std::string generator = Upper(def.lineGenerator);
    // The generator's name is part of the statement because an identifier cannot be bound; it
    // comes from kSequences. gen_id returns the last code of the block, so at 40 with count 3 it
    // gives 43 and the function returns 41. A generator is not rolled back, so a failed save
    // leaves a gap.
    if (IntOf(storage.SelectValue("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = ?", {generator})) > 0)
        return IntOf(storage.SelectValue("select gen_id(" + generator + ", " + std::to_string(count) +
                                         ") from RDB$DATABASE")) -
               (count - 1);
    // Without the generator the block starts after the highest stored code, or at 1 in an empty
    // table.
    return IntOf(storage.SelectValue(std::string("select coalesce(max(code), 0) + 1 from ") + def.lineTable));
}

std::string NewDocID()
{
    // Only the low 16 bits of the trade object go into the id. Object 5 stays 5, and the unset
    // value -1 becomes 65535. The step through an unsigned type makes masking a negative code well
    // defined.
    const auto object = static_cast<std::uint16_t>(static_cast<std::uint32_t>(State().tradeObject) & 0xFFFFu);
    return core::RudGuidToString(core::GenRudGuid(object));
}

// ---- ware operations ----

TWareOpResult PerformWareOp(const TWareOp& op)
{
    // A route, when set, takes every operation and the local storage is not touched. The
    // workstation number is passed on only when the operation runs locally.
    if (State().route) return State().route->PerformWareOp(op);
    return ParaStorage().Perform(op, State().workstation);
}

TWareOpResult PerformWareOpOnServer(const TWareOp& op)
{
    // For operations that must not fall back to the local storage: with no route this throws,
    // where PerformWareOp would carry on.
    if (!State().route) throw rtl::Exception(kNoMainComputerRoute);
    return State().route->PerformWareOp(op);
}

void RaiseIfFailed(const TWareOpResult& result)
{
    if (result.ok) return;
    std::string text = result.errorText;
    // The storage is asked for a message only when the result brings no text of its own. Without a
    // storage the error is raised with an empty text, so the failure itself is never lost.
    if (text.empty() && State().storage) text = State().storage->GetErrorMsg(result);
    throw EDocError(rtl::Format(kWareOpFailed, {text}));
}

void UpdateWaresForReports(const TTradeDocDetails& lines, bool currentShift, bool remove)
{
    // In main store mode nothing is sent and no transaction is opened.
    if (State().mainStore) return;
    TWareOpFlags flags = WareOpFlag(wofQuantity);
    // The income and discard figures are included only for a change that belongs to the current
    // shift.
    if (currentShift) flags |= WareOpFlag(wofIncomeDiscard);
    TWareOp op(remove ? wokStatChangeReversed : wokStatChange, flags);
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const TTradeDocDetail& line = lines.GetDetail(i);
        TWareForOp& w = op.Add();
        w.code = line.wareCode;
        // The signed change of the line is sent, not its plain quantity.
        w.quantity = line.QuantityDelta();
    }
    TParaTransaction tr;
    RaiseIfFailed(PerformWareOp(op));
    tr.Commit();
}

void BeforeActivate(const std::string& className)
{
    // Only a message for debugging: an open transaction does not stop the posting.
    // BeforeDeactivate does the same for unposting.
    if (State().debugMessage && State().storage && State().storage->InTransaction())
        State().debugMessage("! Проведение документа " + className + " в рамках открытой транзакции");
}

void BeforeDeactivate(const std::string& className)
{
    if (State().debugMessage && State().storage && State().storage->InTransaction())
        State().debugMessage("! Депроведение документа " + className + " в рамках открытой транзакции");
}

bool HasTableColumn(const std::string& table, const std::string& column)
{
    return IntOf(ParaStorage().SelectValue("select count(*) from RDB$RELATION_FIELDS where "
                                           "RDB$RELATION_NAME = ? and RDB$FIELD_NAME = ?",
                                           {Upper(table), Upper(column)})) > 0;
}

bool GetIncomeSourceDocHatData(const std::string& docId, std::int32_t code, TIncomeSourceHat& hat)
{
    // Databases made by older upgrades lack some of the tax columns; those
    // read as 0 and false.
    std::string columns = "select DocNo, DateTime, DocID, Flags";
    const char* optional[] = {"NDS", "NP", "includeNDS", "includeNP"};
    bool present[4] = {};
    // An optional column is named in the select only when the table has it, since naming a missing
    // one would make the whole query fail. present remembers which were added for the reading
    // below.
    for (int i = 0; i < 4; ++i)
        if ((present[i] = HasTableColumn("wareComings", optional[i]))) columns += std::string(", ") + optional[i];
    columns += " from wareComings";
    // The document id wins; the code is used only when no id is given.
    const db::TDeskRows rows = docId.empty() ? ParaStorage().OpenRecordSet(columns + " where CODE = ?", {code})
                                             : ParaStorage().OpenRecordSet(columns + " where DocID = ?", {docId});
    if (rows.Rows.empty()) return false;
    const auto& r = rows.Rows[0];
    // A row without an id counts as not found. hat is cleared only after this test, so on false
    // the caller's values are untouched.
    if (TextOf(r[2]).empty()) return false;
    hat = TIncomeSourceHat();
    hat.docNo = TextOf(r[0]);
    hat.dateTime = MomentOf(r[1]);
    hat.docID = TextOf(r[2]);
    hat.request = IntOf(r[3]) == 1;
    std::size_t next = 4;
    // next advances only for columns that were selected, so the calls below must keep the order of
    // optional. With just NDS and includeNDS present, value(0) reads r[4], value(1) gives null
    // without moving, and value(2) reads r[5].
    const auto value = [&](int i) { return present[i] ? r[next++] : rtl::Variant::Null(); };
    hat.vatRate = DoubleOf(value(0));
    hat.salesTaxRate = DoubleOf(value(1));
    hat.vatIncluded = BoolOf(value(2));
    hat.salesTaxIncluded = BoolOf(value(3));
    return true;
}

// ---- values ----

rtl::Variant BoolValue(bool value) { return rtl::Variant(value ? 1 : 0); }
rtl::Variant MomentValue(rtl::TDateTime value)
{
    // A zero moment means no date and is stored as null; MomentOf turns that null back into the
    // caller's default.
    return value.Value() > 0 ? rtl::Variant(value) : rtl::Variant::Null();
}
std::int32_t IntOf(const rtl::Variant& value) { return Null(value) ? 0 : rtl::VarToInt(value); }
double DoubleOf(const rtl::Variant& value) { return Null(value) ? 0.0 : rtl::VarToDouble(value); }
bool BoolOf(const rtl::Variant& value) { return Null(value) ? false : rtl::VarToInt(value) != 0; }
std::string TextOf(const rtl::Variant& value) { return Null(value) ? std::string() : rtl::VarToStr(value); }
rtl::TDateTime MomentOf(const rtl::Variant& value, rtl::TDateTime ifNull)
{
    return Null(value) ? ifNull : rtl::VarToDateTime(value);
}
rtl::Currency MoneyOf(const rtl::Variant& value)
{
    // Currency counts ten-thousandths, so the number is scaled by 10000 and rounded half away from
    // zero: 0.03125 becomes 312.5, then 313, which is 0.0313.
    return Null(value) ? rtl::Currency()
                       : rtl::Currency::FromRaw(
                             rtl::RoundToInt64(rtl::VarToDouble(value) * 10000.0L, rtl::Rounding::HalfAwayFromZero));
}

// ---- transactions ----

TParaTransaction::TParaTransaction() { ParaStorage().StartTransaction(); }

// Runs on every exit without Commit, often while an exception is already on its way. An error from
// the rollback is swallowed, because one leaving the destructor would end the program.
TParaTransaction::~TParaTransaction()
{
    if (!open_) return;
    try {
        ParaStorage().RollbackTransaction();
    } catch (...) {
    }
}

void TParaTransaction::Commit()
{
    // Cleared before the commit, so once Commit has been called the destructor no longer attempts
    // a rollback, even if the commit throws.
    open_ = false;
    ParaStorage().CommitTransaction();
}

// Each nested reversal step adds one level. While the depth is above 0, LogDocReversal collects
// events instead of writing them.
TReversalEventsHeld::TReversalEventsHeld() { ++State().reversalDepth; }

TReversalEventsHeld::~TReversalEventsHeld()
{
    if (!open_) return;
    // Left without Release: the step failed, and so does every step around
    // it; nothing it held is written.
    if (--State().reversalDepth == 0) State().heldReversals.clear();
}

void TReversalEventsHeld::Release()
{
    open_ = false;
    // An inner step only gives up its level; its events stay held, because the outer step may
    // still fail. Only the release that brings the depth to 0 writes them.
    if (--State().reversalDepth > 0) return;
    std::vector<TDocReverseRec> held;
    // The list is emptied before logging starts, so an exception from the log leaves no old events
    // for the next reversal. With no event log the events are dropped.
    held.swap(State().heldReversals);
    if (TShopEventLog* log = State().eventLog)
        for (const TDocReverseRec& rec : held) log->LogDocReverse(rec);
}

void LogDocReversal(std::int32_t flag, rtl::TDateTime moment, const std::string& docId)
{
    TShopEventLog* log = State().eventLog;
    if (!log) return;
    TDocReverseRec rec;
    rec.rev = flag != 0;
    rec.id = DocIDtoInt64(docId);
    rec.rd = moment;
    rec.dt = 0;
    // Inside a held step the event waits for Release; outside one it is written at once.
    if (State().reversalDepth > 0)
        State().heldReversals.push_back(rec);
    else
        log->LogDocReverse(rec);
}

// ---- the kinds ----

std::string KindFilterSql(const TParaDocKind& kind)
{
    // An empty column name means that this filter is not used. Each condition added here has one
    // placeholder, and KindFilterValues must supply its values by the same tests in the same
    // order.
    std::string sql;
    if (*kind.filterColumn) sql += std::string(" and ") + kind.filterColumn + " = ?";
    if (*kind.filterColumn2) sql += std::string(" and ") + kind.filterColumn2 + " = ?";
    return sql;
}

std::vector<rtl::Variant> KindFilterValues(const TParaDocKind& kind)
{
    std::vector<rtl::Variant> values;
    if (*kind.filterColumn) values.emplace_back(kind.filterValue);
    if (*kind.filterColumn2) values.emplace_back(kind.filterValue2);
    return values;
}

// The key is a member of each concrete line type and not of the base, hence the casts. A line of
// another type has no key and answers -1, and SetDetailKey passes over such a line silently.
std::int32_t DetailKey(const TTradeDocDetail& line)
{
    if (auto* t = dynamic_cast<const TTypicalDetail*>(&line)) return t->key;
    if (auto* r = dynamic_cast<const TRevaluationDetail*>(&line)) return r->key;
    if (auto* q = dynamic_cast<const TRequestDetail*>(&line)) return q->key;
    if (auto* w = dynamic_cast<const TReservingWaresDetail*>(&line)) return w->key;
    return -1;
}

void SetDetailKey(TTradeDocDetail& line, std::int32_t key)
{
    if (auto* t = dynamic_cast<TTypicalDetail*>(&line))
        t->key = key;
    else if (auto* r = dynamic_cast<TRevaluationDetail*>(&line))
        r->key = key;
    else if (auto* q = dynamic_cast<TRequestDetail*>(&line))
        q->key = key;
    else if (auto* w = dynamic_cast<TReservingWaresDetail*>(&line))
        w->key = key;
}

// ---- the tables of the kinds ----

namespace {

// One item of a table's column list: a name, or a name with a fixed text.
struct TColumnItem {
    std::string name;
    std::string fixed;
    bool isFixed = false;
};

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits a column list into items: "code, isComplete = 0, docNo" gives code, isComplete with the
// fixed text 0, and docNo. A fixed text goes into the SQL as written and takes no bound value.
// Commas always separate, so it cannot contain one.
std::vector<TColumnItem> ColumnItems(const char* list)
{
    std::vector<TColumnItem> items;
    const std::string text(list);
    std::size_t start = 0;
    // The comparison includes the end of the text, so an empty list or a trailing comma yields an
    // item with an empty name. The lists must therefore avoid both.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = Trimmed(text.substr(start, end - start));
        const auto eq = item.find('=');
        if (eq == std::string::npos)
            items.push_back({item, "", false});
        else
            items.push_back({Trimmed(item.substr(0, eq)), Trimmed(item.substr(eq + 1)), true});
        start = end + 1;
    }
    return items;
}

// Letter case is ignored, as it is for unquoted SQL names, so a list may spell a column
// differently from its definition.
bool SameName(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// The pointer refers into the vector passed in, so it is valid only as long as that vector is
// alive and unchanged.
template <class Column>
const Column* FindColumn(const std::vector<Column>& columns, const std::string& name)
{
    for (const Column& column : columns)
        if (SameName(name, column.name)) return &column;
    return nullptr;
}

// Columns that kinds can name without defining them. fMainStore and IsReversed have no reader, so
// they belong in insert and update lists and not in a select list; LoadReversal reads the reversal
// instead.
const std::vector<THatColumn>& SharedHatColumns()
{
    static const std::vector<THatColumn> columns{
        Column("code", &TTypicalTradeDoc::code),
        Column("docNo", &TTypicalTradeDoc::docNo),
        Column("dateTime", &TTypicalTradeDoc::createdAt),
        Column("CreatedAt", &TTypicalTradeDoc::createdAt),
        Column("docID", &TTypicalTradeDoc::docID),
        Column("isComplete", &TTypicalTradeDoc::complete),
        {"fMainStore", [](const TTypicalTradeDoc&) { return BoolValue(MainStore()); }, {}},
        {"IsReversed", [](const TTypicalTradeDoc& d) { return BoolValue(d.reversed != 0); }, {}},
        Column("ReverseDate", &TTypicalTradeDoc::reverseDate),
    };
    return columns;
}

const THatColumn& HatColumn(const TParaDocTable& table, const std::string& name)
{
    // The kind's own columns are searched first, so a kind can give a shared name another meaning.
    // A name found in neither place is a mistake in the table and raises a logic error.
    if (const THatColumn* own = FindColumn(table.hat, name)) return *own;
    if (const THatColumn* shared = FindColumn(SharedHatColumns(), name)) return *shared;
    throw std::logic_error("no header column " + name);
}

const TLineColumn& LineColumn(const TParaDocTable& table, const std::string& name)
{
    // Three column names map to the one quantity member, because the line tables name their
    // quantity differently.
    static const std::vector<TLineColumn> shared{
        Column("wareCode", &TTradeDocDetail::wareCode), Column("incAmount", &TTradeDocDetail::quantity),
        Column("newAmount", &TTradeDocDetail::quantity), Column("WareQuantity", &TTradeDocDetail::quantity)};
    if (const TLineColumn* own = FindColumn(table.lines, name)) return *own;
    if (const TLineColumn* common = FindColumn(shared, name)) return *common;
    throw std::logic_error("no line column " + name);
}

// The names of the list joined, and the values part of an insert or the
// set part of an update.
struct TWriteSql {
    std::string names, values, sets;
};

// From code and isComplete = 0 this builds names "code, isComplete", values "?, 0" and sets "code
// = ?, isComplete = 0". The placeholders follow the order of the items, and the bound values must
// be gathered in that order.
TWriteSql WriteSql(const std::vector<TColumnItem>& items)
{
    TWriteSql sql;
    for (const TColumnItem& item : items) {
        const std::string value = item.isFixed ? item.fixed : "?";
        const char* sep = sql.names.empty() ? "" : ", ";
        sql.names += sep + item.name;
        sql.values += sep + value;
        sql.sets += sep + item.name + " = " + value;
    }
    return sql;
}

std::string SelectList(const std::vector<TColumnItem>& items)
{
    std::string list;
    for (const TColumnItem& item : items) list += (list.empty() ? "" : ", ") + item.name;
    return list;
}

// Fixed items are skipped because they have no placeholder. Taking a value for one would shift all
// the values after it.
std::vector<rtl::Variant> HatValues(const TParaDocTable& table, const std::vector<TColumnItem>& items,
                                    const TTypicalTradeDoc& doc)
{
    std::vector<rtl::Variant> values;
    for (const TColumnItem& item : items)
        if (!item.isFixed) values.push_back(HatColumn(table, item.name).write(doc));
    return values;
}

const TParaDocTable& RequireTable(const TParaDocOps& ops)
{
    const TParaDocTable* table = ops.Table();
    if (table == nullptr) throw std::logic_error(std::string("no column table for ") + ops.Kind().className);
    return *table;
}

}  // namespace

const TParaDocKind& TParaDocOps::Kind() const
{
    const TParaDocTable* table = Table();
    if (table == nullptr) throw std::logic_error("a storage class without its kind");
    return table->kind;
}

bool TParaDocOps::LoadHat()
{
    const TParaDocTable& table = RequireTable(*this);
    const auto items = ColumnItems(table.hatSelect);
    // SelectHatRow has already removed its own leading code column, so row element i belongs to
    // items[i].
    const auto row = SelectHatRow(SelectList(items));
    if (!row) return false;
    for (std::size_t i = 0; i < items.size(); ++i) HatColumn(table, items[i].name).read(Doc(), (*row)[i]);
    return true;
}

void TParaDocOps::LoadLines()
{
    const TParaDocTable& table = RequireTable(*this);
    const auto items = ColumnItems(table.lineSelect);
    for (const auto& row : SelectLineRows(SelectList(items)).Rows) {
        TTradeDocDetail& line = Doc().GetDetailsBase().AddDetail();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // The line's code is kept as its key through SetDetailKey, since the base line type
            // offers no such column; every other name goes through the column definitions.
            if (SameName(items[i].name, "code"))
                SetDetailKey(line, IntOf(row[i]));
            else
                LineColumn(table, items[i].name).read(line, row[i]);
        }
    }
}

void TParaDocOps::InsertTableHat()
{
    const TParaDocTable& table = RequireTable(*this);
    const auto items = ColumnItems(table.hatInsert);
    const TWriteSql sql = WriteSql(items);
    ParaStorage().ExecSQL(
        std::string("insert into ") + Kind().headerTable + " (" + sql.names + ") values (" + sql.values + ")",
        HatValues(table, items, Doc()));
}

void TParaDocOps::UpdateTableHat()
{
    const TParaDocTable& table = RequireTable(*this);
    const auto items = ColumnItems(table.hatUpdate);
    std::vector<rtl::Variant> values = HatValues(table, items, Doc());
    // The code is bound last because its placeholder stands in the where clause, after those of
    // the set part. updateCondition is appended as plain text, and no value is bound for it.
    values.push_back(Doc().code);
    ParaStorage().ExecSQL(std::string("update ") + Kind().headerTable + " set " + WriteSql(items).sets +
                              " where code = ?" + table.updateCondition,
                          values);
}

void TParaDocOps::InsertLine(const TTradeDocDetail& line, std::int32_t lineCode)
{
    const TParaDocTable& table = RequireTable(*this);
    const auto items = ColumnItems(table.lineInsert);
    std::vector<rtl::Variant> values;
    // The line's own code and the document's code do not come from the line object and are handled
    // by name before the column lookup. Values are gathered in item order to match the
    // placeholders of WriteSql.
    for (const TColumnItem& item : items) {
        if (item.isFixed) continue;
        if (SameName(item.name, "code"))
            values.emplace_back(lineCode);
        else if (SameName(item.name, Kind().lineParentColumn))
            values.emplace_back(Doc().code);
        else
            values.push_back(LineColumn(table, item.name).write(line));
    }
    const TWriteSql sql = WriteSql(items);
    ParaStorage().ExecSQL(
        std::string("insert into ") + Kind().lineTable + " (" + sql.names + ") values (" + sql.values + ")", values);
}

// ---- the common algorithms ----

void TParaDocOps::AfterUnposting(bool withdraw)
{
    // The office is told only when the caller asks for a withdrawal and an event log is set.
    if (withdraw && EventLog()) DeleteInOffice();
}

void TParaDocOps::DeleteInOffice()
{
    if (TShopEventLog* log = EventLog()) log->LogDeleteWareInOut(Doc().DocIDNumber());
}

std::optional<std::vector<rtl::Variant>> TParaDocOps::SelectHatRow(const std::string& columns)
{
    const TParaDocKind& kind = Kind();
    // The document's code fills the first placeholder and the filter values follow, in the order
    // KindFilterSql adds its conditions. The filter keeps a document of another kind in the same
    // table from being loaded by its code.
    std::vector<rtl::Variant> values{Doc().code};
    for (auto& v : KindFilterValues(kind)) values.push_back(v);
    const db::TDeskRows rows = ParaStorage().OpenRecordSet(
        "select code, " + columns + " from " + kind.headerTable + " where code = ?" + KindFilterSql(kind), values);
    if (rows.Rows.empty() || Null(rows.Rows[0][0])) return std::nullopt;
    // The code was selected only to recognise a real row, so it is cut off and callers see just
    // the columns they asked for.
    std::vector<rtl::Variant> row(rows.Rows[0].begin() + 1, rows.Rows[0].end());
    return row;
}

db::TDeskRows TParaDocOps::SelectLineRows(const std::string& columns, const std::string& orderBy)
{
    const TParaDocKind& kind = Kind();
    std::string sql = "select " + columns + " from " + kind.lineTable + " where " + kind.lineParentColumn + " = ?";
    if (!orderBy.empty()) sql += " order by " + orderBy;
    return ParaStorage().OpenRecordSet(sql, {Doc().code});
}

// Fills in what ties a ware operation to this document: its kind's action, its code and the posted
// state it should end in.
TWareOp TParaDocOps::NewWareOp(std::uint8_t kind, TWareOpFlags flags, bool posted) const
{
    TWareOp op(kind, flags);
    op.docAction = Kind().docAction;
    op.docCode = Doc().code;
    op.docComplete = posted;
    return op;
}

void TParaDocOps::DeleteStoredLines()
{
    const TParaDocKind& kind = Kind();
    ParaStorage().ExecSQL(std::string("delete from ") + kind.lineTable + " where " + kind.lineParentColumn + " = ?",
                          {Doc().code});
}

void TParaDocOps::LoadReversal()
{
    const TParaDocKind& kind = Kind();
    TTypicalTradeDoc& doc = Doc();
    // A kind without storno is set to not reversed, and the two reversal columns are not asked for
    // in its table.
    if (!kind.storno) {
        doc.reversed = 0;
        doc.reverseDate = rtl::TDateTime(0.0);
        return;
    }
    const db::TDeskRows rows = ParaStorage().OpenRecordSet(
        std::string("select IsReversed, ReverseDate from ") + kind.headerTable + " where code = ?", {doc.code});
    doc.reversed = rows.Rows.empty() ? 0 : IntOf(rows.Rows[0][0]);
    doc.reverseDate = rows.Rows.empty() ? rtl::TDateTime(0.0) : MomentOf(rows.Rows[0][1]);
}

void TParaDocOps::CommonLoadFromDB()
{
    TTypicalTradeDoc& doc = Doc();
    if (!doc.IsDefined()) throw EInvalidDocState(kDocNotDefined);
    // Kept aside because reading the header or clearing the document can change it, and the error
    // message needs it too.
    const std::int32_t code = doc.code;
    // Cleared before loading, so that loading the same document again does not double its lines.
    doc.GetDetailsBase().Clear();
    try {
        if (!LoadHat()) throw EDocNotFound(rtl::Format(kDocNotFound, {code}));
        doc.code = code;
        LoadReversal();
        LoadLines();
    } catch (...) {
        // A partly read document is emptied but keeps its code, so the caller can still tell which
        // one failed and try again.
        doc.Clear();
        doc.code = code;
        throw;
    }
}

void TParaDocOps::CommonSaveToDB()
{
    TTypicalTradeDoc& doc = Doc();
    const TParaDocKind& kind = Kind();
    ComputeSums();
    // The id is not taken back if the save fails, so a second attempt stores the document under
    // the same id and any note already written still fits.
    if (doc.docID.empty() && MakesDocID()) doc.docID = NewDocID();
    const std::int32_t codeBefore = doc.code;
    const std::string numberBefore = doc.docNo;
    TTradeDocDetails& lines = doc.GetDetailsBase();
    std::vector<std::int32_t> keysBefore;
    // The keys are remembered because the loop below gives each line a new one before it is
    // certain that the transaction commits.
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) keysBefore.push_back(DetailKey(lines.GetDetail(i)));
    try {
        TParaTransaction tr;
        if (doc.code < 0) {
            doc.code = GetNextDocCode(kind.codeSequence);
            // The counter row is ours now: a number another editor stored
            // since this one was generated is seen here, and the next free
            // one is taken instead.
            if (IsGeneratedDocNo(doc.docNo) && IsDocNoTaken(doc.docNo, kind.numberSequence))
                doc.docNo = data::GenerateDocNo(kind.numberSequence);
            InsertHat();
        } else {
            // The stored lines are deleted and inserted afresh, so each save of an existing
            // document gives its lines new codes.
            UpdateHat();
            DeleteStoredLines();
        }
        // The lines' codes taken at once, in the lines' order: the generator
        // moves once for the document instead of once a line.
        const std::int32_t firstCode = lines.GetCount() > 0 ? GetNextDetailCodes(kind.codeSequence, lines.GetCount()) : 0;
        for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
            TTradeDocDetail& line = lines.GetDetail(i);
            // With three lines and a first code of 41 the lines become 41, 42 and 43.
            const std::int32_t lineCode = firstCode + i;
            SetDetailKey(line, lineCode);
            InsertLine(line, lineCode);
        }
        tr.Commit();
    } catch (...) {
        // Nothing was stored: the document keeps the code, number and line
        // keys it had.
        doc.code = codeBefore;
        doc.docNo = numberBefore;
        for (std::int32_t i = 0; i < lines.GetCount() && i < static_cast<std::int32_t>(keysBefore.size()); ++i)
            SetDetailKey(lines.GetDetail(i), keysBefore[static_cast<std::size_t>(i)]);
        throw;
    }
}

void TParaDocOps::CommonDeleteFromDB()
{
    TTypicalTradeDoc& doc = Doc();
    const TParaDocKind& kind = Kind();
    // Only a stored, unposted document may be deleted; a posted one has to be unposted first,
    // which takes back its ware operation.
    if (!doc.IsDefined()) throw EInvalidDocState(kDocNotDefined);
    if (doc.IsActive()) throw EInvalidDocState(kCannotDeletePosted);
    {
        TParaTransaction tr;
        // The lines go before the header they refer to. Where the kind says that the database
        // cascades, deleting the header is enough.
        if (!kind.linesByCascade) DeleteStoredLines();
        std::vector<rtl::Variant> values{doc.code};
        for (auto& v : KindFilterValues(kind)) values.push_back(v);
        ParaStorage().ExecSQL(std::string("delete from ") + kind.headerTable + " where code = ?" + KindFilterSql(kind),
                              values);
        tr.Commit();
    }
    // Done only after the commit, so a failed delete leaves the document in memory unchanged. With
    // code and line keys at -1 it counts as new, and the next save would insert it again.
    doc.code = -1;
    TTradeDocDetails& lines = doc.GetDetailsBase();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) SetDetailKey(lines.GetDetail(i), -1);
    ForgetPending(*this);
}

void TParaDocOps::CommonActivate(bool correction)
{
    TTypicalTradeDoc& doc = Doc();
    const TParaDocKind& kind = Kind();
    BeforeActivate(kind.className);
    if (!doc.IsDefined()) throw EInvalidDocState(kDocNotDefined);
    if (doc.IsActive()) throw EInvalidDocState(kDocAlreadyPosted);
    // A kind that moves stock supplies an operation, and this method then writes no isComplete
    // itself. A kind without one is posted by setting the flag alone.
    if (std::optional<TWareOp> op = PostingOp()) {
        const TWareOpResult result = PerformWareOp(*op);
        // A failed operation throws here, before complete is set, so the document in memory still
        // shows as unposted.
        RaiseIfFailed(result);
        WareOpDone(result, true);
    } else {
        TParaTransaction tr;
        ParaStorage().ExecSQL(std::string("update ") + kind.headerTable + " set isComplete = 1 where code = ?",
                              {doc.code});
        tr.Commit();
    }
    doc.complete = true;
    PostedInDB();
    // The note goes only once the office has the document's records: a
    // process that dies before they are written leaves it, and the next
    // start writes them (WriteMissingPostingRecords); one that dies after
    // they went leaves them sealed in the note, by which the next start
    // sees them there.
    if (TShopEventLog* log = EventLog()) {
        // The document's records go to the event file as one run.
        TEventRecordRun run(log);
        // The document is already posted at this point. If writing its records throws, the posting
        // stands and the note stays, because ForgetPending below is not reached.
        AfterPosting(correction);
        // Sealed before End sends the run, so that a stop between the two can be told from one
        // before any record was made.
        SealPending(*this, run.Records());
        run.End();
    }
    ForgetPending(*this);
}

// The last part of CommonActivate on its own, for a posted document whose note survived: the
// records are made again with correction false, and neither stock nor the isComplete flag is
// touched.
void TParaDocOps::WriteMissingPostingRecords()
{
    TTypicalTradeDoc& doc = Doc();
    if (!doc.IsDefined()) throw EInvalidDocState(kDocNotDefined);
    if (!doc.IsActive()) throw EInvalidDocState(kDocAlreadyUnposted);
    if (TShopEventLog* log = EventLog()) {
        TEventRecordRun run(log);
        AfterPosting(false);
        SealPending(*this, run.Records());
        run.End();
    }
    ForgetPending(*this);
}

void TParaDocOps::CommonDeactivate(bool withdraw)
{
    TTypicalTradeDoc& doc = Doc();
    const TParaDocKind& kind = Kind();
    BeforeDeactivate(kind.className);
    if (!doc.IsDefined()) throw EInvalidDocState(kDocNotDefined);
    if (!doc.IsActive()) throw EInvalidDocState(kDocAlreadyUnposted);
    // The reverse of the choice in CommonActivate: the kind's operation takes the stock movement
    // back, or the flag alone is cleared.
    if (std::optional<TWareOp> op = UnpostingOp()) {
        const TWareOpResult result = PerformWareOp(*op);
        RaiseIfFailed(result);
        WareOpDone(result, false);
    } else {
        TParaTransaction tr;
        ParaStorage().ExecSQL(std::string("update ") + kind.headerTable + " set isComplete = 0 where code = ?",
                              {doc.code});
        tr.Commit();
    }
    // Changed only once the database has accepted the unposting, and before AfterUnposting, which
    // then sees the document as unposted.
    doc.complete = false;
    TEventRecordRun run(EventLog());
    AfterUnposting(withdraw);
    run.End();
}

void TParaDocOps::CommonDoDBReverse(bool reverse)
{
    TTypicalTradeDoc& doc = Doc();
    const TParaDocKind& kind = Kind();
    // Declared before the transaction and so destroyed after it: on failure the database is rolled
    // back first, and then the held events are dropped.
    TReversalEventsHeld held;
    TParaTransaction tr;
    // Taking a reversal back clears the date to null, whatever reverseDate the document holds.
    ParaStorage().ExecSQL(
        std::string("update ") + kind.headerTable + " set IsReversed = ?, ReverseDate = ? where code = ?",
        {BoolValue(reverse), reverse ? MomentValue(doc.reverseDate) : rtl::Variant::Null(), doc.code});
    // Linked documents change inside the same transaction, so they are reversed together with this
    // one or not at all. Events logged meanwhile are held as well.
    ReverseLinked(reverse);
    // Last: on a local store the report quantities change on the main
    // computer, which no rollback here undoes.
    if (reverse)
        UpdateWaresForReports(*NegatedLines(), true, false);
    else
        UpdateWaresForReports(doc.GetDetailsBase(), true, false);
    tr.Commit();
    // Comes after the commit, so no reversal event is written for a change that was rolled back.
    // Inside an outer reversal the events go on waiting for that one.
    held.Release();
}

}  // namespace data
