// The database form of the goods documents: what every storage class of a
// document kind shares. A storage class derives from TParaDoc<Model> (Model
// being the kind's class of trade_doc.h), gives its tables, sequences and
// columns in a TParaDocTable and fills the hooks of what is its own (the
// ware operations, the office events); loading, saving, deleting, posting,
// unposting, the storno and the numbering are written once here.
//
// The unit state (main store, office event log, own trade object, number
// prefix and separator, hack switch, the shop storage and the ware
// operation route) is one copy per process, set once at start-up before any
// document is touched; ResetParaDocs puts it back as it was at start.
//
// Before changing anything, know that:
//   1. All SQL runs through the shop storage set with SetShopStorage, inside
//      its nestable transaction (TParaTransaction): every begin is matched
//      by exactly one commit or rollback, a call nested in a caller's
//      transaction commits nothing by itself, and a rollback at any depth
//      dooms the whole.
//   2. Stock, prices and cost prices are never written here: every change
//      of them is a ware operation handed to PerformWareOp, which goes to
//      the route a local store registered (SetWareOpRoute) or to the shop
//      storage's own Perform. The storage writes the document's isComplete
//      in the same transaction as the stock change.
//   3. Every value taken from a document is a bound parameter; table and
//      column names come from the kinds' fixed rows only.
//   4. A storno (the model's Reverse/UnReverse) is one transaction with the
//      flag and the moment: a failing step rolls everything back, leaves the
//      document in memory as it was, raises, and records no reversal event.
//      The reversal events of linked documents reversed on the way are held
//      back until the outermost storno step commits.
//   5. A new document whose number has the generated form is checked again
//      inside its save, after the sequence counter was taken (so a second
//      save of the same sequence waits for this one): a number stored
//      meanwhile by another editor is replaced by the next free one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/shop/ware_messages.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace data {

class TShopStorage;
class TShopEventLog;

// ---- texts ----

inline constexpr char kDocNotDefined[] = "Документ не определён";
inline constexpr char kDocNotFound[] = "Документ с кодом %d не найден";
inline constexpr char kCannotDeletePosted[] = "Нельзя удалить проведённый документ";
inline constexpr char kDocAlreadyPosted[] = "Документ уже проведён";
inline constexpr char kDocAlreadyUnposted[] = "Проведение документа уже отменено";
inline constexpr char kWareOpFailed[] = "Не удалось выполнить операцию над товарами на сервере: %s";
inline constexpr char kEmptyNumPrefix[] = "Пустой префикс номера документа. Перезагрузите программу управления складом";
inline constexpr char kHacksDisabled[] = "Hacks disabled";
inline constexpr char kNoShopStorage[] = "Хранилище магазина для документов не подключено";
inline constexpr char kNoMainComputerRoute[] = "Нет связи с главным компьютером для операций над товарами";

// ---- sequences ----

// The six sequences of document codes, line codes and numbers.
using TDocSequence = std::int32_t;
inline constexpr TDocSequence kSeqComings = 0;          // wareComings, lastComingCode
inline constexpr TDocSequence kSeqMovings = 1;          // wareMovings (flags 0), lastMovingCode
inline constexpr TDocSequence kSeqOps = 2;              // wareOps, lastOpCode
inline constexpr TDocSequence kSeqProviderReturns = 3;  // wareMovings (flags 1), lastProviderRetDocCode
inline constexpr TDocSequence kSeqCashless = 4;         // WareCashlessExpenditure
inline constexpr TDocSequence kSeqReserving = 5;        // ReservingWares
inline constexpr TDocSequence kSeqCount = 6;

// The fixed names of a sequence; nullptr for a number outside 0..5.
struct TDocSequenceDef {
    const char* headerTable;
    const char* counterColumn;  // in tradeConfig
    const char* lineTable;      // "" where the sequence numbers no lines
    const char* lineGenerator;  // "" likewise
    std::int32_t movingFlags;   // the flags condition of the number test, -1 none
};
const TDocSequenceDef* DocSequenceDef(TDocSequence sequence);

// ---- the ware operation route ----

// Where ware operations go. A local store registers the main computer's
// route (warehouse/exchange); without one the shop storage performs them.
class IWareOpRoute {
public:
    virtual ~IWareOpRoute() = default;
    // The answer of the operation; a refused operation answers ok false
    // with its text and has changed nothing. An operation that could not
    // be delivered answers ok false too, or raises.
    virtual TWareOpResult PerformWareOp(const TWareOp& op) = 0;
};

// ---- unit state ----

// The storage all documents run on (not owned); none: every database call
// raises kNoShopStorage.
void SetShopStorage(TShopStorage* storage);
TShopStorage* ShopStorageOrNull();
TShopStorage& ParaStorage();

void SetMainStore(bool mainStore);
bool MainStore();
// The office event log (not owned); none: no office events.
void SetEventLog(TShopEventLog* log);
TShopEventLog* EventLog();
void SetTradeObjectID(std::int32_t code);
std::int32_t TradeObjectID();
// Also sets the prefix-set flag to (prefix is empty).
void SetNumPrefix(const std::string& prefix);
void SetNumSeparator(const std::string& separator);
const std::string& NumPrefix();
const std::string& NumSeparator();
bool NumPrefixSet();
// "mainQty" in main-store mode, else "amount".
std::string WareQuantityField();

void EnableHacks();
// At depth 0 or below: depth 0 and the permission off.
void DisableHacks();
// rtl::Exception kHacksDisabled unless the permission is on.
void CheckHacksEnabled();
bool HacksEnabled();
std::int32_t HacksDepth();
// EnableHacks for the scope.
class THacksEnabled {
public:
    THacksEnabled() { EnableHacks(); }
    ~THacksEnabled() { DisableHacks(); }
    THacksEnabled(const THacksEnabled&) = delete;
    THacksEnabled& operator=(const THacksEnabled&) = delete;
};

// The route of a local store (not owned); none: the shop storage.
void SetWareOpRoute(IWareOpRoute* route);
IWareOpRoute* WareOpRoute();
// The workstation number the shop storage performs operations for (0).
void SetWareOpWorkstation(std::uint8_t wsid);
// The debug window's line; none: the posting-inside-a-transaction notes
// are not shown.
void SetDebugMessage(std::function<void(const std::string&)> show);
// The clock of the checks that compare with "now" (a revaluation's
// validity); none: the computer's clock. Returns the one before.
std::function<rtl::TDateTime()> SetParaDocsClock(std::function<rtl::TDateTime()> now);
rtl::TDateTime ParaDocsNow();

// The station program's settings: its shop storage, its station event log,
// ware operations always in that storage, no debug notes, never the main
// store, no own trade object (new ids are made for -1).
void SetStationParaDocs(TShopStorage* storage, TShopEventLog* stationLog);
// Back to the state at start (the prefix and separator cleared too).
void ResetParaDocs();

// ---- postings pending on this computer ----

// Where a document stored by one step and posted by the next is noted
// between the two: noted before its store, forgotten once it is posted or
// deleted, so that a process killed in between leaves a note the next
// start finds. None (the default): nothing is noted.
class IPendingPostings {
public:
    virtual ~IPendingPostings() = default;
    // kind: the storage class name of the kind (TParaDocKind::className).
    virtual void Note(const std::string& kind, const std::string& docID) = 0;
    virtual void Forget(const std::string& kind, const std::string& docID) = 0;
    // A posted document's office records, kept in its note just before they
    // go out: a process killed after they went and before the note is
    // forgotten leaves a note by which the next start sees them there
    // (TEventLog::HoldsRecords) and does not write them again. Raises when
    // they cannot be kept.
    virtual void Seal(const std::string& kind, const std::string& docID, const std::string& records) = 0;
};
void SetPendingPostings(IPendingPostings* journal);
IPendingPostings* PendingPostings();

// ---- numbering ----

// The next free number of the sequence, without changing its counter
// (rtl::Exception kEmptyNumPrefix when start-up never set a prefix).
std::string GenerateDocNo(TDocSequence sequence);
// prefix + separator + the code padded with zeros to 6 digits.
std::string RenderDocNo(std::int64_t code);
// Whether the number has the form GenerateDocNo gives with this unit's
// prefix and separator.
bool IsGeneratedDocNo(const std::string& number);
// Whether the number is taken in the sequence's header table.
bool IsDocNoTaken(const std::string& number, TDocSequence sequence);
// The counter past every taken code, written back (inside the caller's
// save transaction).
std::int32_t GetNextDocCode(TDocSequence sequence);
std::int32_t GetNextDocCodeWithoutIncrement(TDocSequence sequence);
bool IsCodeOpExists(std::int32_t code, TDocSequence sequence);
std::int32_t GetNextDetailCode(TDocSequence sequence);
// The first of count consecutive new line codes (count >= 1); without the
// lines' generator, the one past the table's greatest code.
std::int32_t GetNextDetailCodes(TDocSequence sequence, std::int32_t count);
// A new document id for the own trade object: 16 hexadecimal digits.
std::string NewDocID();

// ---- ware operations ----

TWareOpResult PerformWareOp(const TWareOp& op);
// Through the registered route only; rtl::Exception kNoMainComputerRoute
// without one.
TWareOpResult PerformWareOpOnServer(const TWareOp& op);
// EDocError kWareOpFailed with the result's text when it failed.
void RaiseIfFailed(const TWareOpResult& result);
// The report quantities of the lines (QuantityDelta of each), added or
// removed, in the current shift's columns or the initial remainders;
// nothing in main-store mode.
void UpdateWaresForReports(const TTradeDocDetails& lines, bool currentShift, bool remove);
// The debug notes before posting and unposting inside an open transaction.
void BeforeActivate(const std::string& className);
void BeforeDeactivate(const std::string& className);

// Whether the trade database's table has the column (names as written in
// SQL, any case).
bool HasTableColumn(const std::string& table, const std::string& column);

// The header values of a receipt read for its source.
struct TIncomeSourceHat {
    double vatRate = 0;
    double salesTaxRate = 0;
    bool vatIncluded = false;
    bool salesTaxIncluded = false;
    std::string docNo;
    rtl::TDateTime dateTime{0.0};
    std::string docID;
    bool request = false;
};
// The wareComings row with the id (or, when the id is empty, the code);
// found only when the row exists and has an id.
bool GetIncomeSourceDocHatData(const std::string& docId, std::int32_t code, TIncomeSourceHat& hat);

// ---- values ----

// A boolean as the trade database stores it.
rtl::Variant BoolValue(bool value);
// A moment, Null at or below zero.
rtl::Variant MomentValue(rtl::TDateTime value);
// Row values read back: Null gives 0, "" or the fallback.
std::int32_t IntOf(const rtl::Variant& value);
double DoubleOf(const rtl::Variant& value);
bool BoolOf(const rtl::Variant& value);
std::string TextOf(const rtl::Variant& value);
rtl::TDateTime MomentOf(const rtl::Variant& value, rtl::TDateTime ifNull = rtl::TDateTime(0.0));
// A money column rounded to 1/10000.
rtl::Currency MoneyOf(const rtl::Variant& value);

// ---- transactions ----

// One block of the shop storage's nestable transaction: Commit ends it,
// leaving it without rolls back.
class TParaTransaction {
public:
    TParaTransaction();
    ~TParaTransaction();
    TParaTransaction(const TParaTransaction&) = delete;
    TParaTransaction& operator=(const TParaTransaction&) = delete;
    void Commit();

private:
    bool open_ = true;
};

// The reversal events of a storno step: held while the step runs, written
// when the outermost step calls Release, dropped when it is left without.
class TReversalEventsHeld {
public:
    TReversalEventsHeld();
    ~TReversalEventsHeld();
    TReversalEventsHeld(const TReversalEventsHeld&) = delete;
    TReversalEventsHeld& operator=(const TReversalEventsHeld&) = delete;
    void Release();

private:
    bool open_ = true;
};
// Writes the document-reversal record now, or holds it while a storno step
// runs; nothing without an office event log.
void LogDocReversal(std::int32_t flag, rtl::TDateTime moment, const std::string& docId);

// ---- the kinds ----

// A kind's place in the trade database. Names are fixed texts of the kind.
struct TParaDocKind {
    const char* className;        // "TExtIncomeParaDoc", for the debug notes
    TDocSequence codeSequence;    // document and line codes
    TDocSequence numberSequence;  // numbers
    const char* headerTable;
    const char* lineTable;
    const char* lineParentColumn;  // the line table's column holding the header code
    // The header's kind condition: column = value, each bound ("" none).
    const char* filterColumn = "";
    std::int32_t filterValue = 0;
    const char* filterColumn2 = "";
    std::int32_t filterValue2 = 0;
    std::uint8_t docAction = daNone;  // the document reference of its ware operations
    bool storno = true;               // IsReversed and ReverseDate on the header
    // The lines follow the header by the foreign key's cascade: a delete
    // removes the header alone.
    bool linesByCascade = false;
};

// " and col = ?" for each filter column (leading space), and its values.
std::string KindFilterSql(const TParaDocKind& kind);
std::vector<rtl::Variant> KindFilterValues(const TParaDocKind& kind);

// The key of a stored line, whichever line class holds it (-1 where a
// class has none); SetDetailKey sets it.
std::int32_t DetailKey(const TTradeDocDetail& line);
void SetDetailKey(TTradeDocDetail& line, std::int32_t key);

// ---- the columns of a kind ----

// One column of a kind's header (Subject TTypicalTradeDoc) or line table
// (TTradeDocDetail) and the value it maps to: read takes a selected value
// into the document or line, write gives the bound parameter. A column only
// read or only written leaves the other empty.
template <class Subject>
struct TColumnOf {
    const char* name;
    std::function<rtl::Variant(const Subject&)> write;
    std::function<void(Subject&, const rtl::Variant&)> read;
};
using THatColumn = TColumnOf<TTypicalTradeDoc>;
using TLineColumn = TColumnOf<TTradeDocDetail>;

// The table that drives a kind's load, insert and update. The statements
// name their columns in these lists, in the order the database sees them;
// an item "name = text" writes that fixed text instead of a parameter.
// Names are matched without regard to case: first the kind's own columns,
// then the ones every kind shares (header: code, docNo, dateTime and
// CreatedAt, docID, isComplete, fMainStore, IsReversed, ReverseDate; line:
// code, the parent column, wareCode, and the quantity as incAmount,
// newAmount or WareQuantity).
struct TParaDocTable {
    TParaDocKind kind;
    const char* hatSelect;
    const char* hatInsert;
    const char* hatUpdate;
    const char* lineSelect;
    const char* lineInsert;
    std::vector<THatColumn> hat;
    std::vector<TLineColumn> lines;
    // After the update's "where code = ?", with its leading space.
    const char* updateCondition = "";
};

template <class Owner>
using TColumnSubject = std::conditional_t<std::is_base_of_v<TTradeDocDetail, Owner>, TTradeDocDetail, TTypicalTradeDoc>;

// A member's value as the trade database stores it, and back.
template <class T>
rtl::Variant ColumnValue(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return BoolValue(value);
    else if constexpr (std::is_same_v<T, rtl::TDateTime>)
        return MomentValue(value);
    else
        return rtl::Variant(value);
}
template <class T>
void ReadColumn(T& out, const rtl::Variant& value)
{
    if constexpr (std::is_same_v<T, bool>)
        out = BoolOf(value);
    else if constexpr (std::is_same_v<T, rtl::TDateTime>)
        out = MomentOf(value);
    else if constexpr (std::is_same_v<T, std::string>)
        out = TextOf(value);
    else if constexpr (std::is_same_v<T, double>)
        out = DoubleOf(value);
    else {
        static_assert(std::is_same_v<T, std::int32_t>, "a column of this type is mapped by Computed");
        out = IntOf(value);
    }
}

// A column written from and read into a member of the document or line.
template <class Owner, class T>
TColumnOf<TColumnSubject<Owner>> Column(const char* name, T Owner::*member)
{
    using S = TColumnSubject<Owner>;
    return {name, [member](const S& s) { return ColumnValue(static_cast<const Owner&>(s).*member); },
            [member](S& s, const rtl::Variant& v) { ReadColumn(static_cast<Owner&>(s).*member, v); }};
}
// A text written as Null when it is empty.
template <class Owner>
TColumnOf<TColumnSubject<Owner>> NullIfEmpty(const char* name, std::string Owner::*member)
{
    using S = TColumnSubject<Owner>;
    return {name,
            [member](const S& s) {
                const std::string& text = static_cast<const Owner&>(s).*member;
                return text.empty() ? rtl::Variant::Null() : rtl::Variant(text);
            },
            [member](S& s, const rtl::Variant& v) { static_cast<Owner&>(s).*member = TextOf(v); }};
}
// A moment read as ifNull where the database holds Null.
template <class Owner>
TColumnOf<TColumnSubject<Owner>> MomentOr(const char* name, rtl::TDateTime Owner::*member, rtl::TDateTime ifNull)
{
    using S = TColumnSubject<Owner>;
    return {name, [member](const S& s) { return MomentValue(static_cast<const Owner&>(s).*member); },
            [member, ifNull](S& s, const rtl::Variant& v) { static_cast<Owner&>(s).*member = MomentOf(v, ifNull); }};
}
// A column the kind computes on writing and maps its own way on reading
// (none: never read).
template <class Owner, class Write>
TColumnOf<TColumnSubject<Owner>> Computed(const char* name, Write write)
{
    using S = TColumnSubject<Owner>;
    return {name, [write](const S& s) { return ColumnValue(write(static_cast<const Owner&>(s))); }, {}};
}
template <class Owner, class Write, class Read>
TColumnOf<TColumnSubject<Owner>> Computed(const char* name, Write write, Read read)
{
    using S = TColumnSubject<Owner>;
    return {name, [write](const S& s) { return ColumnValue(write(static_cast<const Owner&>(s))); },
            [read](S& s, const rtl::Variant& v) { read(static_cast<Owner&>(s), v); }};
}

// The common algorithms over the model's header; the template below calls
// them with its hooks.
class TParaDocOps {
public:
    virtual ~TParaDocOps() = default;

    // The kind's row; by default the one of its table.
    virtual const TParaDocKind& Kind() const;
    virtual TTypicalTradeDoc& Doc() = 0;
    virtual const TTypicalTradeDoc& Doc() const = 0;

    // The kind's columns; none: the kind fills the hooks below itself.
    virtual const TParaDocTable* Table() const { return nullptr; }

    // The start's repair of a posting whose process died between storing
    // it and writing its office records: the loaded, posted document's
    // records are written now and its note goes.
    void WriteMissingPostingRecords();

    // Hooks a kind fills (by default from its table).
    // Reads the header columns of the selected row into the model (the
    // code is set); false when there is no row.
    virtual bool LoadHat();
    // Appends one model line per stored line.
    virtual void LoadLines();
    // Header sums from the lines, before a save.
    virtual void ComputeSums() {}
    // The document id of a new document (an empty one gets NewDocID).
    virtual bool MakesDocID() const { return true; }
    virtual void InsertHat() { InsertTableHat(); }
    virtual void UpdateHat() { UpdateTableHat(); }
    virtual void InsertLine(const TTradeDocDetail& line, std::int32_t lineCode);
    // The ware operation of posting / unposting; none: no stock effect,
    // only the header's isComplete.
    virtual std::optional<TWareOp> PostingOp() = 0;
    virtual std::optional<TWareOp> UnpostingOp() = 0;
    // The storage's answer to the posting's (posting true) or unposting's
    // ware operation, after it succeeded and before the posted flag
    // changes: the stock and prices the operation found, per ware.
    virtual void WareOpDone(const TWareOpResult& /*result*/, bool /*posting*/) {}
    // After the posting is stored and the posted flag set, before the
    // office events: what the kind keeps of its posting besides.
    virtual void PostedInDB() {}
    // After the posted flag changed and with an office event log set: the
    // kind's office events.
    virtual void AfterPosting(bool /*correction*/) {}
    // After the posted flag was cleared (with or without a log): by
    // default the office's delete event when withdrawn and a log is set.
    virtual void AfterUnposting(bool withdraw);
    // The office's delete event of the document (LogDeleteWareInOut).
    virtual void DeleteInOffice();
    // Reverses (or un-reverses) the documents linked to this one.
    virtual void ReverseLinked(bool /*reverse*/) {}
    // A list of the kind's line class holding the same wares with negated
    // quantities (and nothing else).
    virtual std::unique_ptr<TTradeDocDetails> NegatedLines() = 0;

    // The common algorithms.
    void CommonLoadFromDB();
    void CommonSaveToDB();
    void CommonDeleteFromDB();
    void CommonActivate(bool correction);
    void CommonDeactivate(bool withdraw);
    void CommonDoDBReverse(bool reverse);

    // Helpers for the kinds.
    // The header row with the columns (a select list) of the document's
    // code and the kind's filter; empty when there is none.
    std::optional<std::vector<rtl::Variant>> SelectHatRow(const std::string& columns);
    // The line rows of the header code in the database's order.
    // The order is an expression: ordered by the bare code, the engine walks
    // the whole line table's primary key for the few lines of one document.
    db::TDeskRows SelectLineRows(const std::string& columns, const std::string& orderBy = "code + 0");
    // A ware operation with the document reference of the kind.
    TWareOp NewWareOp(std::uint8_t kind, TWareOpFlags flags, bool posted) const;
    // Deletes the stored lines of the document.
    void DeleteStoredLines();
    // Reads IsReversed and ReverseDate into the model.
    void LoadReversal();
    // The header's insert and update as the table names them.
    void InsertTableHat();
    void UpdateTableHat();
};

// The scope of a new document's store that its posting follows: the
// document gets its id now (where the kind makes one) and is noted as
// pending; posting it (once its office records are written) or deleting
// it forgets the note. Left while the document was never stored, the scope
// forgets the note itself; left with it stored and unposted (the posting
// failed and so did its deletion), or posted without its office records,
// the note stays for the next start.
class TPostingAhead {
public:
    explicit TPostingAhead(TParaDocOps& doc);
    ~TPostingAhead();
    TPostingAhead(const TPostingAhead&) = delete;
    TPostingAhead& operator=(const TPostingAhead&) = delete;

private:
    TParaDocOps& doc_;
    bool noted_ = false;
};

// The storage frame of a kind whose model class is Model.
template <class Model>
class TParaDoc : public Model, public TParaDocOps {
public:
    using Lines = std::remove_cvref_t<decltype(std::declval<const Model&>().GetDetails())>;

    TTypicalTradeDoc& Doc() override { return *this; }
    const TTypicalTradeDoc& Doc() const override { return *this; }

    virtual void LoadFromDB() { CommonLoadFromDB(); }
    virtual void SaveToDB() { CommonSaveToDB(); }
    virtual void DeleteFromDB() { CommonDeleteFromDB(); }
    virtual void Activate(bool correction) { CommonActivate(correction); }
    virtual void Deactivate(bool withdraw) { CommonDeactivate(withdraw); }
    // The posted flag without any stock effect and without the database.
    void HackSetActive(bool active)
    {
        CheckHacksEnabled();
        this->complete = active;
    }
    // The next free number of the kind's sequence.
    std::string GenerateDocNo() const { return data::GenerateDocNo(Kind().numberSequence); }

    std::unique_ptr<TTradeDocDetails> NegatedLines() override
    {
        auto negated = std::make_unique<Lines>();
        const Lines& lines = this->GetDetails();
        for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
            auto& line = negated->AddDetail();
            line.wareCode = lines.GetDetail(i).wareCode;
            line.quantity = -lines.GetDetail(i).quantity;
        }
        return negated;
    }

protected:
    void DoDBReverse() override
    {
        if (!Kind().storno)
            Model::DoDBReverse();
        else
            CommonDoDBReverse(true);
    }
    void DoDBUnReverse() override
    {
        if (!Kind().storno)
            Model::DoDBUnReverse();
        else
            CommonDoDBReverse(false);
    }
    void LogReverse(std::int32_t flag, rtl::TDateTime moment) override { LogDocReversal(flag, moment, this->docID); }
};

}  // namespace data
