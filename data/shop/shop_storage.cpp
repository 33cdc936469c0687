/*
 * Keeps a shop's wares, stock, reservations and sales in one of two databases, reached through an
 * adapter that Init creates; until Init succeeds, Adapter() throws. A stock operation enters
 * through Perform, which takes the guard, opens a transaction, hands over to the routine for its
 * kind, then switches the trade document's state and commits. Workstation reservations live in
 * memory, so Perform puts them back itself when the transaction fails. Catalogue reads build ware
 * records with one joined select and climb the group tree for attributes the ware's own group
 * leaves unset. Change listeners run after the commit, and the cached group tree is dropped
 * whenever wares or groups may have changed.
 */
#include "data/shop/shop_storage.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/base/runtime/log.h"
#include "core/base/runtime/log_file.h"
#include "core/base/runtime/program_options.h"
#include "data/events/catalogue_records.h"
#include "data/events/event_record.h"
#include "data/events/payment_types.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

using rtl::Variant;

// Quantities are doubles, so two of them closer than half a thousandth count as equal. Comparing
// with 0 exactly would leave crumbs such as 0.0000001 behind as stock or reservations.
constexpr double kQtyEpsilon = 0.0005;

// Database null and a never-assigned variant are treated alike, so the converters below give a
// neutral value for both instead of passing them to the rtl conversions.
bool Null(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
double Dbl(const Variant& v) { return Null(v) ? 0.0 : rtl::VarToDouble(v); }
std::int32_t Int(const Variant& v) { return Null(v) ? 0 : rtl::VarToInt(v); }
bool Bool(const Variant& v) { return Null(v) ? false : rtl::VarToBool(v); }
std::string Str(const Variant& v) { return Null(v) ? std::string() : rtl::VarToStr(v); }
// Rebuilds a currency from its raw count of ten-thousandths: 12.5 becomes raw 125000. The rounding
// absorbs the binary error of the double, which plain truncation could turn into one
// ten-thousandth too little.
rtl::Currency Money(const Variant& v)
{
    return rtl::Currency::FromRaw(rtl::RoundToInt64(static_cast<long double>(Dbl(v)) * 10000,
                                                    rtl::Rounding::HalfAwayFromZero));
}
Variant MoneyValue(rtl::Currency c) { return Variant(c.ToDouble()); }

// Marked noreturn because callers dereference their optional right after the check that leads
// here.
[[noreturn]] void WareNotFound(std::int32_t code)
{
    throw EInvalidStorageState("Товар с кодом " + std::to_string(code) + " не найден");
}

// The first value of the first row, empty when there is none.
Variant First(const db::TDeskRows& rows)
{
    // A query without rows and a row holding null both come out as something Null() accepts, so
    // callers that must tell them apart look at the rows themselves.
    if (rows.Rows.empty() || rows.Rows[0].empty())
        return Variant();
    return rows.Rows[0][0];
}

// The table name is pasted into SQL text, so it comes from this fixed list and nowhere else. An
// action outside the list gives nullptr, which PerformDocAction turns into an exception before any
// statement is built.
const char* DocTable(std::uint8_t action)
{
    switch (action) {
    case daWareComings: return "WareComings";
    case daWareMovings: return "WareMovings";
    case daWareOps: return "WareOps";
    case daWareCashlessExpenditure: return "WareCashlessExpenditure";
    default: return nullptr;
    }
}

}  // namespace

namespace {

// The mutex covers both the open file and the folder, so a change of folder cannot slip between
// choosing the path and opening the file.
struct TWareSellLogState {
    std::mutex mutex;
    std::unique_ptr<core::TLogFile> file;
    std::string folder;
};

TWareSellLogState& WareSellLogState()
{
    // A function-local static is built on first use, under the language's own lock, so logging
    // works even from code that runs before this unit's globals would be ready.
    static TWareSellLogState state;
    return state;
}

}  // namespace

void SetWareSellLogFolder(const std::string& folder)
{
    TWareSellLogState& st = WareSellLogState();
    std::lock_guard<std::mutex> lock(st.mutex);
    // Dropping the open file makes the next WareSellLog call open a new one in the new folder;
    // otherwise the old file would go on being written.
    st.file.reset();
    st.folder = folder;
}

// Opens the log on the first entry and keeps it open. An exception from opening or writing goes to
// the general log and stops here, so a log that cannot be written does not break the sale being
// logged.
void WareSellLog(const std::string& tag, const std::string& text)
{
    TWareSellLogState& st = WareSellLogState();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto& file = st.file;
    try {
        // When opening throws, the pointer stays empty and the next entry tries again.
        if (!file)
            file = core::TLogFile::Open(st.folder.empty() ? std::string("waresell.log") : st.folder + "/waresell.log",
                                        0x0FFFFFFF, true, true, false);
        file->Log(tag, text);
    } catch (const std::exception& e) {
        core::Log("ShopStorage", std::string("Журнал продаж магазина недоступен: ") + e.what());
    }
}

// ---- Adapters ----

std::string TShopStorageAdapter::FirstRows(const std::string& select, int n) const
{
    return select + " LIMIT " + std::to_string(n);
}

// The column and the pattern both go into the SQL text as they are, so the pattern must already be
// a placeholder or a quoted literal. With "Name" and "?" the result is UPPER(Name) LIKE ?.
std::string TShopStorageAdapter::UpperLike(const std::string& column, const std::string& pattern, bool escaped) const
{
    return "UPPER(" + column + ") LIKE " + pattern + (escaped ? " ESCAPE '\\'" : "");
}

// Uses a function call in place of LIKE, with the escape character as an optional third argument:
// NR_UPPER_LIKE(Name, ?) or the same call with a quoted backslash added.
std::string TDeskShopStorageAdapter::UpperLike(const std::string& column, const std::string& pattern,
                                               bool escaped) const
{
    return "NR_UPPER_LIKE(" + column + ", " + pattern + (escaped ? ", '\\')" : ")");
}

std::int32_t TShopStorageAdapter::NextPropValueCode()
{
    // MAX over an empty table is null, which Int reads as 0, so the first code is 1. The number is
    // not set aside: the same one comes back until a row carrying it has been inserted.
    return Int(First(Query("SELECT MAX(Code) FROM WARE_PROP_VALUES"))) + 1;
}

db::TDeskRows TDeskShopStorageAdapter::Query(const std::string& sql, const std::vector<Variant>& params)
{
    return connection_.Query(sql, params);
}

db::TDeskExecResult TDeskShopStorageAdapter::Exec(const std::string& sql, const std::vector<Variant>& params)
{
    return connection_.Exec(sql, params);
}

std::string TDeskShopStorageAdapter::DateTimeToSQL(rtl::TDateTime value) const
{
    // The quotes make this a literal for pasting into SQL text. DateTimeValue gives the same text
    // unquoted for binding; a bound value with quotes in it would be stored with them.
    return "'" + db::StoredDateTime(value) + "'";
}

Variant TDeskShopStorageAdapter::DateTimeValue(rtl::TDateTime value) const
{
    return Variant(db::StoredDateTime(value));
}

bool TDeskShopStorageAdapter::HasTable(const std::string& name)
{
    // Both sides are lowered because SQLite keeps a table's name in the case it was created with,
    // while callers may spell it differently.
    return !connection_.Query("SELECT name FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)",
                              {Variant(name)})
                .Rows.empty();
}

// ---- Locker ----

bool TOperationLocker::IsLockedForFamily(std::int8_t family, std::string& holder) const
{
    // A request for family 0 is blocked by an entry of whatever family, another request by an
    // entry of the same family. The asking workstation is not known here, so its own earlier lock
    // blocks it as well.
    for (const auto& [wsid, f] : families_)
        if (family == 0 || f == family) {
            auto it = holders_.find(wsid);
            // The holder text is what the refused caller gets to see; it is cleared below when
            // nothing blocks, so a stale name cannot survive from an earlier call.
            holder = it == holders_.end() ? std::string() : it->second;
            return true;
        }
    holder.clear();
    return false;
}

void TOperationLocker::Lock(std::int32_t wsid, std::int8_t family, const std::string& holder)
{
    // One entry per workstation: locking again replaces its family and holder. Nothing is checked
    // here, so the caller must have asked IsLockedForFamily first, under the same guard.
    families_[wsid] = family;
    holders_[wsid] = holder;
}

void TOperationLocker::Unlock(std::int32_t wsid)
{
    // Both maps share the workstation as key and must change together, since IsLockedForFamily
    // finds the entry in one and its holder in the other. Erasing an absent key does nothing.
    families_.erase(wsid);
    holders_.erase(wsid);
}

bool TWareCheck::HasReturnedPositions() const
{
    return std::any_of(positions.begin(), positions.end(), [](const TWareCheckPos& p) { return p.returnedAmount != 0; });
}

// ---- Storage: life ----

struct TShopStorage::TWareRow {
    // A snapshot of one Wares row. Changing a field here writes nothing, and after an UPDATE the
    // row has to be read again to show the new stock.
    std::int32_t code = 0;
    double stock = 0, price = 0, avgSelfPrice = 0;  // stock: the store's quantity column
    bool isService = false;
    // Running counters that StatChange moves; they are separate from the stock column and take no
    // part in availability checks.
    double initialRemainder = 0, income = 0, discard = 0;
};

TShopStorage::TShopStorage(AdapterFactory desktop, AdapterFactory firebird, TShopServices services)
    : desktopFactory_(std::move(desktop)), firebirdFactory_(std::move(firebird)), services_(std::move(services))
{
    // RemainderControl calls these two without testing them, so an unset one must get a default
    // here. The optional services that stay unset are tested at their place of use.
    if (!services_.dontControlWareRemainders)
        services_.dontControlWareRemainders = [] { return core::DontControlWareRemainders(); };
    if (!services_.enableNegativeWareRemainders)
        services_.enableNegativeWareRemainders = [] { return core::EnableNegativeWareRemainders(); };
    // "Разрешить отрицательные остатки комплектующих" was never read: a
    // bundle's components were always held to their stock.
    if (!services_.enableNegativeIngredientRemainders)
        services_.enableNegativeIngredientRemainders = [] { return core::EnableNegativeIngridientRemainders(); };
}

TShopStorage::~TShopStorage() = default;

// May be called again to switch databases. The old adapter is dropped before the new one is made,
// so after a failure the storage is left uninitialised, with both backend flags off and the reason
// in errorText.
bool TShopStorage::Init(bool useDesktopTables, std::string& errorText)
{
    TGuard lock(*this);
    errorText.clear();
    initialized_ = false;
    adapter_.reset();
    try {
        const AdapterFactory& factory = useDesktopTables ? desktopFactory_ : firebirdFactory_;
        if (!factory)
            throw EShopStorageError(useDesktopTables ? "нет базы данных станции" : "нет базы данных Firebird");
        adapter_ = factory();
        // A factory can also return nothing without throwing; that has to end in the same failure
        // path, because the next line already uses the adapter.
        if (!adapter_)
            throw EShopStorageError("нет адаптера хранилища");
        usesFB_ = adapter_->IsFirebird();
        usesBDE_ = !usesFB_;
        initialized_ = true;
    } catch (const std::exception& e) {
        core::Logf("ShopStorage", "Исключительная ситуация при инициализации модуля работы с магазином: (%s) %s",
                   {dynamic_cast<const rtl::Exception*>(&e) ? "Exception" : "std::exception", e.what()});
        errorText = std::string("Не удалось проинициализировать модуль работы с магазином\r\n") + e.what();
        // The adapter may have been created before the exception, for example when IsFirebird
        // threw. Leaving it would let Adapter() hand out a half-started backend.
        adapter_.reset();
        usesFB_ = usesBDE_ = false;
    }
    if (initialized_) {
        std::string line = "Модуль работы с магазином проинициализирован для работы с " + adapter_->BackEndName();
        if (usesFB_)
            line += " " + adapter_->ServerVersion();
        core::Log("ShopStorage", line);
    } else {
        core::Log("ShopStorage", "Модуль работы с магазином не проинициализирован");
    }
    // Cached groups belong to the database that was open before, so they go whether or not the new
    // one came up.
    FlushCaches();
    return initialized_;
}

void TShopStorage::SetQtyFieldSource(std::function<std::string()> source) { qtyFieldSource_ = std::move(source); }

std::string TShopStorage::QtyFieldName() const
{
    // Without a source the stock is read from Amount. The source is asked on each call, so a
    // changed setting takes effect with the next statement.
    if (!qtyFieldSource_)
        return "Amount";
    std::string name = qtyFieldSource_();
    // The name becomes part of the statements: only the two stock columns
    // of Wares pass.
    if (!rtl::text::SameText(name, "Amount") && !rtl::text::SameText(name, "MainQty"))
        throw EInvalidOp("Неверное поле количества товара: " + name);
    return name;
}

TShopStorageAdapter& TShopStorage::Adapter()
{
    // Statements reach the database through this check, so using the storage before Init, or after
    // a failed one, ends in an exception and not in a null dereference.
    if (!adapter_)
        throw EInvalidStorageState("Неверное состояние хранилища при вызове %s: модуль не проинициализирован");
    return *adapter_;
}

// ---- Listeners ----

void TShopStorage::AddChangeListener(Listener listener)
{
    TGuard lock(*this);
    listeners_.push_back(std::move(listener));
}

void TShopStorage::FireChanged()
{
    // Works on a copy of the list, so a listener may register another one while it runs without
    // upsetting the loop. The newcomer is called from the next change on.
    std::vector<Listener> listeners;
    {
        TGuard lock(*this);
        listeners = listeners_;
    }
    // Called outside the guard: a listener that waits for another thread
    // using the storage must not hold it.
    for (const Listener& l : listeners)
        l(*this);
}

// The same thread may nest guards, as ReleaseWorkstationLocks does around the two unlock calls.
// Only the step from depth 0 to 1 records the owner; deeper levels just count.
TShopStorage::TGuard::TGuard(TShopStorage& storage) : storage_(storage)
{
    storage_.guard_.lock();
    if (storage_.guardDepth_++ == 0)
        storage_.guardOwner_ = std::this_thread::get_id();
}

TShopStorage::TGuard::~TGuard()
{
    // The owner is cleared while the mutex is still held. Done after the unlock, it could wipe the
    // id that the next thread has just written.
    if (--storage_.guardDepth_ == 0)
        storage_.guardOwner_ = std::thread::id();
    storage_.guard_.unlock();
}

// Readable without the guard: a thread's own id can be stored only by that thread, so another
// thread's locking or unlocking cannot change the answer for the caller.
bool TShopStorage::GuardHeldByThisThread() const { return guardOwner_.load() == std::this_thread::get_id(); }

// ---- Ware operations ----

std::optional<TShopStorage::TWareRow> TShopStorage::FindWare(std::int32_t code)
{
    // The fields below are read by position, so the select list and the indexes 0 to 7 must change
    // together. The stock column varies, hence the name taken from QtyFieldName.
    const db::TDeskRows r = Adapter().Query(
        "SELECT Code, " + QtyFieldName() + ", Price, AvgSelfPrice, IsService, InitialRemainder, Income, Discard "
        "FROM Wares WHERE Code = ?",
        {Variant(code)});
    // A missing ware is not an error at this level: QuantityChange turns it into an exception,
    // while QuantitySet and PriceSet pass over the line.
    if (r.Rows.empty())
        return std::nullopt;
    const auto& v = r.Rows[0];
    TWareRow row;
    row.code = code;
    row.stock = Dbl(v[1]);
    row.price = Dbl(v[2]);
    row.avgSelfPrice = Dbl(v[3]);
    row.isService = Bool(v[4]);
    row.initialRemainder = Dbl(v[5]);
    row.income = Dbl(v[6]);
    row.discard = Dbl(v[7]);
    return row;
}

// Decides two things: check, whether too little stock refuses the operation, and write, whether
// the new stock is stored. Without remainder control stock is written unchecked. With it, the
// "don't control" setting turns off both, and otherwise the negative remainder setting turns off
// just the check.
void TShopStorage::RemainderControl(const TWareOp& op, bool& check, bool& write) const
{
    check = false;
    write = true;
    bool controlled = op.Has(wofControlRemainders);
    // The opt-out flag counts for quantity changes on Firebird alone; a reservation carrying it is
    // still controlled.
    if (op.kind == wokQuantityChange && usesFB_)
        controlled = controlled && !op.Has(wofNoRemainderControl);
    if (controlled) {
        const bool dont = services_.dontControlWareRemainders();
        write = !dont;
        check = dont ? false : !services_.enableNegativeWareRemainders();
    }
}

bool TShopStorage::ClientReservations() const
{
    // An unset service means client reservations are off. The desktop tables do not use them in
    // any case.
    return usesFB_ && services_.reservingWareEnabled && services_.reservingWareEnabled();
}

bool TShopStorage::SkipsComponent(const TWareForOp& line) const
{
    // On Firebird a bundle's component may go below zero when the ingredient setting allows it,
    // even where an ordinary line of the same ware would be refused.
    return usesFB_ && line.component && services_.enableNegativeIngredientRemainders &&
           services_.enableNegativeIngredientRemainders();
}

// Returns a refusal for insufficient stock as a result with ok false, and throws for other
// failures. Listeners are told only after success, once the guard has been released.
TWareOpResult TShopStorage::Perform(const TWareOp& op, std::uint8_t workstation)
{
    std::optional<TWareOpResult> result;
    {
        TGuard lock(*this);
        TShopStorageAdapter& a = Adapter();
        // The kind and its document action are one piece of work: when the
        // action fails, neither the stock nor the reservations may keep the
        // kind's changes.
        const auto reservations = reservations_;
        // Opened after the snapshot of the reservations, so whatever happens from here on can be
        // undone on both sides, in the database and in memory.
        a.StartTransaction();
        try {
            switch (op.kind) {
            case wokQuantityChange: result = QuantityChange(op, workstation); break;
            case wokQuantitySet: QuantitySet(op); break;
            case wokPriceSet: PriceSet(op); break;
            case wokStatChange: StatChange(op, 1); break;
            case wokStatChangeReversed: StatChange(op, -1); break;
            case wokQuantityReserve: result = QuantityReserve(op, workstation); break;
            case wokQuantityRelease: QuantityRelease(op, workstation); break;
            default: throw EInvalidOp("Неизвестная операция: код = " + std::to_string(op.kind));
            }
            // A refused operation must not complete its document. The commit below still runs
            // then, but a refusal comes from the checking pass, before any stock has been written.
            if (!result || result->ok)
                PerformDocAction(op);
            a.CommitTransaction();
        } catch (...) {
            // A rollback that fails as well, say on a lost connection, is swallowed so that the
            // caller sees the first exception, which names the real cause.
            try {
                a.RollbackTransaction();
            } catch (...) {
            }
            // The database rollback knows nothing of the in-memory map; without this line a failed
            // document action would leave quantities reserved or released.
            reservations_ = reservations;
            throw;
        }
    }
    // The kinds that return nothing report failure by throwing, so getting here means they
    // succeeded.
    if (!result) {
        result.emplace();
        result->ok = true;
    }
    if (result->ok)
        FireChanged();
    return std::move(*result);
}

// For operations that must not pass over an unknown ware: it throws, and Perform rolls the whole
// operation back.
TShopStorage::TWareRow TShopStorage::WareOfLine(const TWareForOp& line)
{
    auto row = FindWare(line.code);
    if (!row)
        WareNotFound(line.code);
    return *row;
}

// What of a line's ware is free for the operation: its stock less what the
// workstations and (with client reservations) other clients hold. None for
// a service or a component the operation skips: their stock is not checked.
std::optional<double> TShopStorage::FreeQuantity(const TWareOp& op, const TWareForOp& line, const TWareRow& row)
{
    // No value means "do not check", which differs from 0, meaning "nothing left". Callers skip
    // the line on the first and compare on the second.
    if (row.isService || SkipsComponent(line))
        return std::nullopt;
    // With stock 10, 3 held by workstations and 2 by other clients, 5 are free. The client's own
    // reservation is not subtracted, since this operation is what it was made for.
    double available = row.stock - ReservedLocked(line.code);
    if (ClientReservations())
        available -= GetReservedQtyExceptCln(line.code, op.clientCode);
    return available;
}

// Works in three passes: check the lines, give back the workstation's reservations, then post
// stock, cost, price and client reservations. A refusal can only come from the first pass, so it
// leaves nothing half done. Quantities are signed: a sale of 2 arrives as -2, a receipt as 2.
TWareOpResult TShopStorage::QuantityChange(const TWareOp& op, std::uint8_t ws)
{
    TWareOpResult result;
    bool check = false, write = true;
    RemainderControl(op, check, write);
    // The rows the check reads serve the lines below as well: nothing writes
    // a ware's row before its first line is posted. A ware that an earlier
    // line of this operation changed is read again.
    std::unordered_map<std::int32_t, TWareRow> read;
    if (check)
        for (const TWareForOp& line : op.lines) {
            // Each ware is read once during the check, even when several lines name it.
            auto known = read.find(line.code);
            if (known == read.end())
                known = read.emplace(line.code, WareOfLine(line)).first;
            const auto free = FreeQuantity(op, line, known->second);
            if (!free)
                continue;
            double available = *free;
            // The workstation's own hold was subtracted as reserved, but the next pass releases it
            // for this sale, so it is added back. Stock 10 with 4 held here and 5 elsewhere leaves
            // 1, plus 4 makes 5: selling 5 passes, selling 6 is refused.
            if (op.Has(wofReleaseReserved))
                available += GetReservedQuantity(ws, line.code);
            // The warehouse variant forgives a shortage of up to a ten-thousandth, which sums of
            // fractional quantities can produce by rounding alone.
            if (available + line.quantity < (warehouseVariant_ ? -0.0001 : 0.0)) {
                result.ok = false;
                result.insufficient = true;
                // The line carries what is available, not what was asked for, and -1 in place of
                // the prices. GetErrorMsg takes its quantity from here.
                result.AddWare(line.code, available, -1, -1);
                return result;
            }
        }
    if (op.Has(wofReleaseReserved)) {
        std::vector<const TWareForOp*> released;
        for (const TWareForOp& line : op.lines) {
            // A line that brings stock in has no reservation behind it.
            if (line.quantity >= 0)
                continue;
            const auto known = read.find(line.code);
            // Reservations are not kept for services, so trying to release one would fail the
            // operation. The row from the check is reused, and a query runs only when the check
            // was off.
            if (known != read.end() ? known->second.isService : IsService(line.code))
                continue;
            if (!ReleaseQuantity(ws, line.code, -line.quantity)) {
                // Undoes the releases made so far, newest first. The quantities are negative, so
                // the minus sign turns each back into a positive reservation.
                for (auto it = released.rbegin(); it != released.rend(); ++it)
                    ReserveQuantity(ws, (*it)->code, -(*it)->quantity);
                throw EShopStorageError("Не удалось освободить зарезервированное количество " +
                                        rtl::FloatToStr(-line.quantity) + " товара с кодом " +
                                        std::to_string(line.code));
            }
            // The pointers stay valid because op.lines is const and is not touched during the
            // loop.
            released.push_back(&line);
        }
    }
    // Asked once, so the lines of one operation go to the same column even if the setting changes
    // meanwhile.
    const std::string stockColumn = QtyFieldName();
    for (const TWareForOp& line : op.lines) {
        std::optional<TWareRow> row;
        if (const auto known = read.find(line.code); known != read.end()) {
            row = known->second;
            // A row from the check serves one line only. For two lines of -2 with stock 10, the
            // first posts 8 from the kept row; the second must read 8 again, or it would post 8
            // once more and lose a sale.
            read.erase(known);
        } else {
            row = FindWare(line.code);
        }
        if (!row)
            WareNotFound(line.code);
        if (row->isService)
            continue;
        // Recorded before the update, so the result shows stock, price and cost as they were ahead
        // of this line.
        result.AddWare(line.code, row->stock, row->price, row->avgSelfPrice);
        double newAmount = row->stock + line.quantity;
        // In the warehouse variant a remainder below a thousandth is taken as rounding dust and
        // stored as exactly 0.
        if (warehouseVariant_ && std::fabs(newAmount) < 0.001)
            newAmount = 0;
        double newCost = row->avgSelfPrice;
        if (op.Has(wofCostPrice)) {
            // The moving average needs stock that is not negative and a divisor that is not about
            // zero. Ware in stock 10 at 5 with a receipt of 10 at 7 gives (50 + 70) / 20 = 6.
            if (row->stock >= 0 && std::fabs(newAmount) >= kQtyEpsilon) {
                newCost = (row->stock * row->avgSelfPrice + line.quantity * line.cost) / newAmount;
                // Taking goods off at a cost above the average can push it below zero: 10 at 5
                // less 8 at 7 gives (50 - 56) / 2 = -3. The line's own cost is used then.
                if (newCost < 0)
                    newCost = line.cost;
            } else {
                // With negative stock before, or nothing left after, there is no meaningful
                // average, so the line's cost becomes the ware's.
                newCost = line.cost;
            }
        }
        // With remainders not controlled the stock and cost stay as stored, yet the price and the
        // client reservations below are still handled.
        if (write) {
            if (op.Has(wofCostPrice))
                Adapter().Exec("UPDATE Wares SET " + stockColumn + " = ?, AvgSelfPrice = ? WHERE Code = ?",
                               {Variant(newAmount), Variant(newCost), Variant(line.code)});
            else
                Adapter().Exec("UPDATE Wares SET " + stockColumn + " = ? WHERE Code = ?",
                               {Variant(newAmount), Variant(line.code)});
        }
        // A negative price on the line means that it brings none.
        if (usesFB_ && line.price >= 0) {
            // The price changes in either of two cases: the stock has just run out and
            // wofPriceWhenRunOut is set, or it was empty before and wofPriceWhenWasEmpty is set.
            // So 5 pieces received into stock 0 bring their new price under the second flag, while
            // 5 added to a stock of 3 leave the old one.
            const bool set = op.Has(wofPriceWhenRunOut) && std::fabs(newAmount) < kQtyEpsilon
                                 ? true
                                 : (!(op.Has(wofPriceWhenRunOut) && std::fabs(newAmount) < kQtyEpsilon) &&
                                    op.Has(wofPriceWhenWasEmpty) && std::fabs(row->stock) < kQtyEpsilon);
            if (set)
                Adapter().Exec("UPDATE Wares SET Price = ? WHERE Code = ?", {Variant(line.price), Variant(line.code)});
        }
        // The client -1 means a sale without a client. It is tested first because
        // GetReservedQtyForCln reads -1 as the total of all clients.
        if (ClientReservations() && op.clientCode != -1 &&
            GetReservedQtyForCln(line.code, op.clientCode) > kQtyEpsilon) {
            // The line's quantity is negative for a sale, so adding it shrinks the reservation.
            // The order of the three calls matters: the details row can go only once its quantity
            // is down, and the reservation itself only once it has no details.
            ChangeReservedQtyForCln(line.code, op.clientCode, line.quantity);
            ChkDeleteReservingWaresDetails(line.code, op.clientCode);
            ChkDeleteReservingWares(op.clientCode);
        }
    }
    result.ok = true;
    return result;
}

// Stores the given quantity as the new stock instead of adding to it, without looking at
// reservations. A line with an unknown ware is passed over, so one deleted ware does not stop the
// rest.
void TShopStorage::QuantitySet(const TWareOp& op)
{
    const std::string stockColumn = QtyFieldName();
    for (const TWareForOp& line : op.lines) {
        const auto row = FindWare(line.code);
        if (!row)
            continue;
        // A service has no stock to set, but its cost and price below are still written.
        if (!row->isService)
            Adapter().Exec("UPDATE Wares SET " + stockColumn + " = ? WHERE Code = ?",
                           {Variant(line.quantity), Variant(line.code)});
        if (op.Has(wofCostPrice))
            Adapter().Exec("UPDATE Wares SET AvgSelfPrice = ? WHERE Code = ?", {Variant(line.cost), Variant(line.code)});
        // The price is stored to four decimals, the same step as the currency type: 1.23456
        // becomes 1.2346.
        if (op.Has(wofRetailPrice))
            Adapter().Exec("UPDATE Wares SET Price = ? WHERE Code = ?",
                           {Variant(rtl::RoundFloat(line.price * 10000, rtl::Rounding::HalfAwayFromZero) / 10000),
                            Variant(line.code)});
    }
}

void TShopStorage::PriceSet(const TWareOp& op)
{
    for (const TWareForOp& line : op.lines) {
        // The row itself is not needed, only the knowledge that the ware exists; unknown codes are
        // passed over.
        if (!FindWare(line.code))
            continue;
        if (op.Has(wofCostPrice))
            Adapter().Exec("UPDATE Wares SET AvgSelfPrice = ? WHERE Code = ?", {Variant(line.cost), Variant(line.code)});
        if (op.Has(wofRetailPrice))
            Adapter().Exec("UPDATE Wares SET Price = ? WHERE Code = ?", {Variant(line.price), Variant(line.code)});
    }
}

// Moves the statistics columns, not the stock. The sign is 1 to apply a document and -1 to take it
// back.
void TShopStorage::StatChange(const TWareOp& op, int sign)
{
    for (const TWareForOp& line : op.lines) {
        if (line.quantity == 0)
            continue;
        const auto row = FindWare(line.code);
        if (!row || row->isService)
            continue;
        // Without the income and discard flag the quantity goes to the initial remainder. With it,
        // the column follows from the line's own sign and not from the sign argument, so a
        // reversal reaches the column the first pass used. A line of -3 adds 3 to Discard, and its
        // reversal takes 3 off.
        if (!op.Has(wofIncomeDiscard))
            Adapter().Exec("UPDATE Wares SET InitialRemainder = ? WHERE Code = ?",
                           {Variant(row->initialRemainder + line.quantity * sign), Variant(line.code)});
        else if (line.quantity > 0)
            Adapter().Exec("UPDATE Wares SET Income = ? WHERE Code = ?",
                           {Variant(row->income + line.quantity * sign), Variant(line.code)});
        else
            Adapter().Exec("UPDATE Wares SET Discard = ? WHERE Code = ?",
                           {Variant(row->discard - line.quantity * sign), Variant(line.code)});
    }
}

// Holds quantities for the workstation in memory; no ware row is written. Unlike in a quantity
// change, a positive quantity here means goods to be taken out.
TWareOpResult TShopStorage::QuantityReserve(const TWareOp& op, std::uint8_t ws)
{
    TWareOpResult result;
    bool check = false, write = true;
    RemainderControl(op, check, write);
    if (check)
        for (const TWareForOp& line : op.lines) {
            const auto free = FreeQuantity(op, line, WareOfLine(line));
            if (!free)
                continue;
            const double available = *free;
            // Compared without a tolerance: with 5 free, reserving 5 passes and 5.01 is refused.
            if (available - line.quantity < 0) {
                result.insufficient = true;
                result.AddWare(line.code, available, -1, -1);
                return result;
            }
        }
    // A separate pass, begun after each line has been checked, so a refusal cannot leave the first
    // lines reserved and the rest not.
    for (const TWareForOp& line : op.lines) {
        const auto row = FindWare(line.code);
        if (!row)
            WareNotFound(line.code);
        if (row->isService)
            continue;
        // Shows what was free just before this line's own hold: stock less what the workstations
        // hold, including what earlier lines of this operation reserved.
        result.AddWare(line.code, row->stock - ReservedLocked(line.code), row->price, row->avgSelfPrice);
        ReserveQuantity(ws, line.code, line.quantity);
    }
    result.ok = true;
    return result;
}

void TShopStorage::QuantityRelease(const TWareOp& op, std::uint8_t ws)
{
    for (const TWareForOp& line : op.lines) {
        if (IsService(line.code))
            continue;
        // Asking for more than the workstation holds is an error. The releases already made for
        // earlier lines are undone by Perform, which restores its copy of the map.
        if (!ReleaseQuantity(ws, line.code, line.quantity))
            throw EShopStorageError("Не удалось освободить товар с кодом " + std::to_string(line.code) +
                                    " в количестве " + rtl::FloatToStr(line.quantity));
    }
}

// Marks the trade document complete or incomplete inside Perform's transaction, so the document's
// state and the stock it moved cannot drift apart.
void TShopStorage::PerformDocAction(const TWareOp& op)
{
    if (op.docAction == daNone)
        return;
    const char* table = DocTable(op.docAction);
    if (!table)
        throw EInvalidOp("Неверная товарная операция: неизвестный вид действия над торговым документом");
    const std::string code = std::to_string(op.docCode);
    const Variant state = First(
        Adapter().Query(std::string("SELECT IsComplete FROM ") + table + " WHERE Code = ?", {Variant(op.docCode)}));
    const std::string where = "Неверное состояние хранилища при вызове PerformDocAction (документ с кодом " + code;
    // A missing document and one whose state is null are both reported as not found.
    if (Null(state))
        throw EInvalidStorageState(where + " не найден)");
    // Refusing a change to the state already stored keeps a document from being applied to the
    // stock twice; the exception rolls back the movement made just before.
    if (rtl::VarToBool(state) == op.docComplete)
        throw EInvalidStorageState(where + " уже в запрашиваемом состоянии)");
    Adapter().Exec(std::string("UPDATE ") + table + " SET IsComplete = ? WHERE Code = ?",
                   {Adapter().BoolValue(op.docComplete), Variant(op.docCode)});
}

// Picks the most exact message available: the operation's own text first, then a sentence naming
// the single short ware, then a general one. A result without a shortage gives an empty string.
std::string TShopStorage::GetErrorMsg(const TWareOpResult& r)
{
    if (!r.errorText.empty())
        return r.errorText;
    if (!r.insufficient)
        return {};
    if (r.lines.size() != 1)
        return "Некоторые товары недоступны в нужном количестве";
    const TWareForOp& line = r.lines[0];
    const db::TDeskRows rows = Adapter().Query(
        "SELECT w.Name, u.Name FROM Wares w LEFT OUTER JOIN UnitDict u ON w.Units = u.Code WHERE w.Code = ?",
        {Variant(line.code)});
    // Stands in when the ware row is gone, so the message still says which code was meant.
    std::string name = rtl::Format("<товар с кодом %d>", {line.code});
    std::string unit;
    if (!rows.Rows.empty()) {
        name = Str(rows.Rows[0][0]);
        unit = Str(rows.Rows[0][1]);
    }
    if (!unit.empty())
        unit = " " + unit;
    // A positive quantity is quoted with at most three decimals and its unit. At zero or below,
    // "only so much available" would make no sense, hence the other wording.
    if (line.quantity > 0)
        return rtl::Format("Доступно лишь %s%s товара %s", {rtl::FormatFloat("0.###", line.quantity), unit, name});
    return "Товар " + name + " недоступен в нужном количестве";
}

// Edits the alternative ware groups and their mapping, which are kept on Firebird only; elsewhere
// nothing happens and the answer is false. Listeners are called after each call that did not
// throw, even if nothing was changed.
bool TShopStorage::PerformAltGroupsOp(const TAltGroupsOp& op)
{
    bool done = false;
    {
        TGuard lock(*this);
        TShopStorageAdapter& a = Adapter();
        if (a.IsFirebird()) {
            a.StartTransaction();
            try {
                switch (op.kind) {
                case 0: {
                    // A code that is taken is replaced by the highest one plus 1: with 1, 2 and 5
                    // present, a request for 2 is stored as 6. On an empty table the requested
                    // code is used as it is.
                    std::int32_t code = op.groupCode;
                    if (!a.Query("SELECT code FROM alt_groups WHERE code = ?", {Variant(code)}).Rows.empty())
                        code = Int(First(a.Query("SELECT MAX(code) FROM alt_groups"))) + 1;
                    a.Exec("INSERT INTO alt_groups (code, name, parent_code) VALUES (?, ?, ?)",
                           {Variant(code), Variant(op.name), Variant(op.parentCode)});
                    done = true;
                    break;
                }
                case 1:
                    // The existence test is what decides the answer; an UPDATE that matches no row
                    // would pass silently.
                    if (!a.Query("SELECT code FROM alt_groups WHERE code = ?", {Variant(op.groupCode)}).Rows.empty()) {
                        a.Exec("UPDATE alt_groups SET name = ?, parent_code = ? WHERE code = ?",
                               {Variant(op.name), Variant(op.parentCode), Variant(op.groupCode)});
                        done = true;
                    }
                    break;
                case 2:
                    // Group 0 and groups that a base group still points to are not deleted.
                    // Otherwise the mapped wares are detached first, then child groups move to
                    // op.parentCode, and the group's row goes last, so no child is left with a
                    // parent that is gone.
                    if (op.groupCode != 0 &&
                        a.Query("SELECT alt_group_code FROM alt_groups_mapping WHERE alt_group_code = ? AND "
                                "base_group_code IS NOT NULL",
                                {Variant(op.groupCode)})
                            .Rows.empty()) {
                        a.Exec("DELETE FROM alt_groups_mapping WHERE alt_group_code = ?", {Variant(op.groupCode)});
                        a.Exec("UPDATE alt_groups SET parent_code = ? WHERE parent_code = ?",
                               {Variant(op.parentCode), Variant(op.groupCode)});
                        a.Exec("DELETE FROM alt_groups WHERE code = ?", {Variant(op.groupCode)});
                        done = true;
                    }
                    break;
                case 3:
                    // A base group points to one alternative group at a time, so the old link goes
                    // before the new one is inserted.
                    a.Exec("DELETE FROM alt_groups_mapping WHERE base_group_code = ?", {Variant(op.baseGroupCode)});
                    a.Exec("INSERT INTO alt_groups_mapping (base_group_code, alt_group_code) VALUES (?, ?)",
                           {Variant(op.baseGroupCode), Variant(op.groupCode)});
                    done = true;
                    break;
                case 4:
                    a.Exec("DELETE FROM alt_groups_mapping WHERE base_group_code = ?", {Variant(op.baseGroupCode)});
                    done = true;
                    break;
                case 5:
                    // Adding a ware twice keeps one mapping row and still counts as done.
                    if (a.Query("SELECT alt_group_code FROM alt_groups_mapping WHERE alt_group_code = ? AND "
                                "WareCode = ?",
                                {Variant(op.groupCode), Variant(op.wareCode)})
                            .Rows.empty())
                        a.Exec("INSERT INTO alt_groups_mapping (alt_group_code, WareCode) VALUES (?, ?)",
                               {Variant(op.groupCode), Variant(op.wareCode)});
                    done = true;
                    break;
                case 6:
                    a.Exec("DELETE FROM alt_groups_mapping WHERE alt_group_code = ? AND WareCode = ?",
                           {Variant(op.groupCode), Variant(op.wareCode)});
                    done = true;
                    break;
                // An unknown kind changes nothing and leaves the answer false.
                default: break;
                }
                a.CommitTransaction();
            } catch (...) {
                try {
                    a.RollbackTransaction();
                } catch (...) {
                }
                throw;
            }
        }
    }
    FireChanged();
    return done;
}

// ---- Ware descriptions ----

TWareOpResult TShopStorage::SyncWare(const TWareDesc& desc)
{
    {
        // The block ends before FireChanged, so this guard is released by the time listeners run.
        TGuard lock(*this);
        TShopStorageAdapter& a = Adapter();
        a.StartTransaction();
        try {
            SyncWareLocked(desc);
            a.CommitTransaction();
        } catch (...) {
            try {
                a.RollbackTransaction();
            } catch (...) {
            }
            throw;
        }
    }
    // A failure leaves through the exception above, so a returned result is always a success.
    TWareOpResult result;
    result.ok = true;
    FireChanged();
    return result;
}

void TShopStorage::WriteBarcode(std::int32_t ware, const TBarcodeDesc& b)
{
    // Deleting first makes this a replace: a code listed twice, or one kept from the earlier set,
    // ends up as a single row with the newest unit and multiplier.
    Adapter().Exec("DELETE FROM barCodes WHERE WareCode = ? AND BarCode = ?", {Variant(ware), Variant(b.barcode)});
    Adapter().Exec("INSERT INTO barCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES (?, ?, ?, ?, ?)",
                   {Variant(b.barcode), Variant(ware), Variant(b.unitCode), Variant(b.multiplier),
                    Adapter().BoolValue(false)});
}

// Adds the ware when its code is new and otherwise updates just the elements the descriptor marks
// as present. It opens no transaction of its own: SyncWare holds both the guard and the
// transaction around it, and they make its many statements one change.
void TShopStorage::SyncWareLocked(const TWareDesc& d)
{
    TShopStorageAdapter& a = Adapter();
    const Variant code(d.code);
    const auto row = FindWare(d.code);
    const bool fb = a.IsFirebird();
    // Ties a descriptor flag to its column and ready value, so the insert and the update share one
    // list and cannot disagree on the columns.
    struct Column {
        TWareDescElement element;
        const char* name;
        Variant value;
    };
    // Stays empty on the desktop tables, where the two loops over it then add nothing.
    std::vector<Column> fbColumns;
    if (fb)
        fbColumns = {
            {wdDisabled, "is_disabled", a.BoolValue(d.disabled)},
            {wdHotKey, "HotKey", Variant(d.hotKey)},
            {wdSaleOnlyInBundling, "Sale_Only_In_Bundling", a.BoolValue(d.saleOnlyInBundling)},
            {wdEnableFreePrice, "EnableFreePrice", a.BoolValue(d.enableFreePrice)},
            {wdAnalogGroup, "AnalogGroupCode", Variant(d.analogGroupCode)},
            {wdManufacturer, "ManufacturerCode", Variant(d.manufacturerCode)},
            {wdIsAlco, "IsAlco", a.BoolValue(d.isAlco)},
            {wdAlcoWareType, "AlcoWareTypeCode", Variant(d.alcoWareTypeCode)},
            {wdAlcoVolume, "AlcoVolume", Variant(d.alcoVolume)},
            {wdAlcoImporter, "AlcoImporterCode", Variant(d.alcoImporterCode)},
            {wdExtIdentifier, "ExtIdentifier", Variant(d.extIdentifier)},
            {wdOriginId, "OriginId", Variant(d.originId)},
            {wdWareType, "WareType", Variant(d.wareType)},
            {wdWriteOffNorm, "WriteOffNorm", Variant(d.writeOffNorm)},
            {wdForbidIncome, "ForbidIncome", a.BoolValue(d.forbidIncome)},
            {wdEcrItemType, "EcrItemType", Variant(d.ecrItemType)},
        };
    if (!row) {
        // A new ware needs these five. An update may leave them out, because the stored values
        // remain.
        for (TWareDescElement e : {wdName, wdUnit, wdGroup, wdIsService, wdVat})
            if (!d.Has(e))
                throw EInvalidOp("Недостаточно полей в описателе товара для добавления товара");
        // Both stores' stock columns start at 0: a null one reads as no
        // stock here but escapes the pickers' and reports' comparisons.
        std::string names = "Code, Name, Units, GroupCode, NDS, IsService, Amount, MainQty, Income, Discard, "
                            "InitialRemainder, AvgSelfPrice";
        // The values are matched to the names by position, so each name appended below needs its
        // value pushed in the same step.
        std::vector<Variant> values = {code,
                                       Variant(d.name),
                                       Variant(d.unitCode),
                                       Variant(d.groupCode),
                                       d.VNDS(),
                                       a.BoolValue(d.isService),
                                       Variant(0.0),
                                       Variant(0.0),
                                       Variant(0.0),
                                       Variant(0.0),
                                       Variant(0.0),
                                       Variant(d.Has(wdCostPrice) ? d.costPrice : 0.0)};
        if (d.Has(wdMinRemainder)) {
            names += ", MinRemainder";
            values.push_back(Variant(d.minRemainder));
        }
        if (d.Has(wdDescription)) {
            names += ", Description";
            values.push_back(Variant(d.description));
        }
        // A new ware starts enabled when the descriptor says nothing. The test also keeps
        // is_disabled from being named twice, as the loop below adds it when the descriptor has
        // it.
        if (fb && !d.Has(wdDisabled)) {
            names += ", is_disabled";
            values.push_back(a.BoolValue(false));
        }
        for (const Column& c : fbColumns)
            if (d.Has(c.element)) {
                names += std::string(", ") + c.name;
                values.push_back(c.value);
            }
        std::string marks;
        // Builds one placeholder per value: three values give "?, ?, ?".
        for (std::size_t i = 0; i < values.size(); ++i)
            marks += i ? ", ?" : "?";
        a.Exec("INSERT INTO Wares (" + names + ") VALUES (" + marks + ")", values);
        // Barcodes and properties can be left over from an earlier ware with the same code;
        // without the deletes the new ware would inherit them.
        a.Exec("DELETE FROM barCodes WHERE WareCode = ?", {code});
        for (const TBarcodeDesc& b : d.barcodes)
            WriteBarcode(d.code, b);
        a.Exec("DELETE FROM WareProps WHERE WareCode = ?", {code});
        for (const TWarePropDesc& p : d.props)
            AddWareProp(d.code, p.propCode, p.value);
    } else {
        // Starts from the stored kind and follows the descriptor if that changes it, so the cost
        // price rule below judges the ware as it will be after the update.
        bool isService = row->isService;
        std::vector<std::pair<std::string, Variant>> set;
        if (d.Has(wdIsService)) {
            isService = d.isService;
            set.push_back({"IsService", a.BoolValue(d.isService)});
        }
        if (d.Has(wdName))
            set.push_back({"Name", Variant(d.name)});
        if (d.Has(wdUnit))
            set.push_back({"Units", Variant(d.unitCode)});
        if (d.Has(wdGroup))
            set.push_back({"GroupCode", Variant(d.groupCode)});
        if (d.Has(wdVat))
            set.push_back({"NDS", d.VNDS()});
        if (d.Has(wdMinRemainder))
            set.push_back({"MinRemainder", Variant(d.minRemainder)});
        if (d.Has(wdDescription))
            set.push_back({"Description", Variant(d.description)});
        // A stocked ware's cost price follows its receipts, not the card.
        if (d.Has(wdCostPrice) && isService)
            set.push_back({"AvgSelfPrice", Variant(d.costPrice)});
        for (const Column& c : fbColumns)
            if (d.Has(c.element))
                set.push_back({c.name, c.value});
        // A descriptor may carry nothing but barcodes or properties; an UPDATE with an empty SET
        // list would be a syntax error.
        if (!set.empty()) {
            std::string sql = "UPDATE Wares SET ";
            std::vector<Variant> values;
            for (std::size_t i = 0; i < set.size(); ++i) {
                // Builds "Name = ?, Units = ?" from the list. The code is pushed last because its
                // placeholder comes last, in the WHERE part.
                sql += (i ? ", " : "") + set[i].first + " = ?";
                values.push_back(set[i].second);
            }
            values.push_back(code);
            a.Exec(sql + " WHERE Code = ?", values);
        }
        // The descriptor's list replaces the stored one, so an empty list that is marked present
        // removes the barcodes.
        if (d.Has(wdBarcodes)) {
            // A null IsInternal counts as not internal, so such rows are replaced as well and only
            // rows marked internal survive.
            if (d.keepInternalBarcodes)
                a.Exec("DELETE FROM barCodes WHERE WareCode = ? AND (IsInternal IS NULL OR IsInternal = ?)",
                       {code, a.BoolValue(false)});
            else
                a.Exec("DELETE FROM barCodes WHERE WareCode = ?", {code});
            for (const TBarcodeDesc& b : d.barcodes)
                WriteBarcode(d.code, b);
        }
        // As with barcodes, the set is replaced as a whole; properties absent from the descriptor
        // disappear.
        if (d.Has(wdProps)) {
            a.Exec("DELETE FROM WareProps WHERE WareCode = ?", {code});
            for (const TWarePropDesc& p : d.props)
                AddWareProp(d.code, p.propCode, p.value);
        }
    }
    // The optimal quantity lives in its own table, whose row is created on first need for the
    // UPDATE to find. Zero or a negative number is stored as null, meaning none is set.
    if (d.Has(wdOptimalQty)) {
        if (a.Query("SELECT WareCode FROM WareAttrs WHERE WareCode = ?", {code}).Rows.empty())
            a.Exec("INSERT INTO WareAttrs (WareCode) VALUES (?)", {code});
        a.Exec("UPDATE WareAttrs SET OptimalQty = ? WHERE WareCode = ?",
               {d.optimalQty > 0 ? Variant(d.optimalQty) : Variant::Null(), code});
    }
}

// ---- Catalogue lookups ----

bool TShopStorage::LoadWare(std::int32_t code, TWareRecord& rec, std::int32_t paymentType, bool raise)
{
    // Limited to one row. With raise off, a missing ware gives false and leaves rec cleared, not
    // holding the ware loaded before.
    if (LoadWareRow("FROM Wares w", "w.Code = ?", {Variant(code)}, 1, rec, paymentType, nullptr))
        return true;
    if (raise)
        throw rtl::Exception("Товар с кодом " + std::to_string(code) + " не найден");
    return false;
}

bool TShopStorage::LoadWareByBarCode(const std::string& barcode, TWareRecord& rec, std::int32_t paymentType,
                                     double& multiplier)
{
    // The barcode and its ware in one select, as a scan needs them; a
    // barcode whose ware is gone finds nothing.
    return LoadWareRow("FROM barCodes b JOIN Wares w ON w.Code = b.WareCode", "b.BarCode = ?", {Variant(barcode)}, 1,
                       rec, paymentType, &multiplier);
}

bool TShopStorage::LoadWareRow(const std::string& from, const std::string& where, const std::vector<Variant>& params,
                               int limit, TWareRecord& rec, std::int32_t paymentType, double* multiplier)
{
    // Clearing comes first because rec then serves as the template for the row read: fields that
    // ClearLoaded leaves alone carry over into the loaded record.
    rec.ClearLoaded();
    std::vector<TWareRecord> found = ReadWareRows(from, where, params, limit, rec, paymentType, multiplier);
    if (found.empty())
        return false;
    rec = std::move(found.front());
    return true;
}

std::map<std::int32_t, TWareRecord> TShopStorage::LoadWaresFrom(const std::string& from, const std::string& where,
                                                                const std::vector<Variant>& params,
                                                                std::int32_t paymentType)
{
    // Here a cleared blank is the template, as there is no earlier record to carry anything over
    // from.
    TWareRecord blank;
    blank.ClearLoaded();
    std::map<std::int32_t, TWareRecord> wares;
    // The limit -1 stands for no limit. If the join yields a ware more than once, emplace keeps
    // its first row.
    for (TWareRecord& r : ReadWareRows(from, where, params, -1, blank, paymentType, nullptr))
        wares.emplace(r.Code, std::move(r));
    return wares;
}

std::vector<TWareRecord> TShopStorage::ReadWareRows(const std::string& from, const std::string& where,
                                                    const std::vector<Variant>& params, int limit,
                                                    const TWareRecord& base, std::int32_t paymentType,
                                                    double* multiplier)
{
    // The from and where texts are SQL written by the callers. They must name the Wares table w,
    // and the barcode table b as well when a multiplier is asked for.
    TShopStorageAdapter& a = Adapter();
    const bool fb = a.IsFirebird();
    // Cash and cashless sales print to different register sections, so the payment type picks the
    // column, both for the ware itself and for its groups.
    const bool inCash = InCashPaymentDomain(paymentType);
    const char* sectionColumn = inCash ? "EcrSection" : "CashlessEcrSection";
    // The group attributes a ware inherits; the section joins them below
    // only for a ware without its own.
    std::vector<TTreeField> fields = {{"MarkTypeCode", Variant()}, {"TaxSystem", Variant(0)}, {sectionColumn, Variant()}};
    // The order of this list fixes the indexes into tree below: 0 mark type, 1 tax system, 2
    // section, and on Firebird 3 agent attribute, 4 agent owner, 5 mark date setting.
    if (fb) {
        fields.push_back({"AgentAttribute", Variant()});
        fields.push_back({"AGENTOWNERCONTRACTORID", Variant()});
        fields.push_back({"WithOutEnteringMarkDate", Variant()});
    }
    // One select for the ware, its unit, its own section and its own
    // group's row; the walk up the tree runs only for what that row leaves
    // unset. A sale line is loaded on every scan, so every round trip saved
    // here is felt at the register.
    std::string sql = "SELECT w.Code, w.Name, w.GroupCode, w.Units, w.NDS, w.IsService, w.Price, w.AvgSelfPrice, "
                      "w.EcrItemType, u.Name, u.IsPiece, u.Code, w.";
    sql += sectionColumn;
    if (fb)
        sql += ", w.EnableFreePrice, w.IS_DISABLED, w.Sale_Only_In_Bundling, w.AnalogGroupCode, w.ManufacturerCode, "
               "w.IsAlco, w.AlcoWareTypeCode, w.AlcoVolume, w.AlcoImporterCode, w.ExtIdentifier, w.OriginId, "
               "w.WareType, w.WriteOffNorm, w.ForbidIncome";
    // The position of the first group column: 13 columns come before it, or 27 with the 14 extra
    // ones of Firebird. Adding a column to the select above means changing this number and the
    // indexes after it.
    const std::size_t groupAt = fb ? 27 : 13;
    for (const TTreeField& f : fields)
        sql += std::string(", g.") + f.field;
    // These follow the inherited fields. On Firebird, with six of them, the parent is column 33,
    // the group code 34 and the name 35; the multiplier, if asked for, comes last.
    sql += ", g.ParentGroupCode, g.GroupCode, g.GroupName";
    if (multiplier)
        sql += ", b.Multiplier";
    sql += " " + from +
           " LEFT JOIN UnitDict u ON u.Code = w.Units LEFT JOIN WareGroups g ON g.GroupCode = w.GroupCode WHERE " +
           where;
    // Zero or a negative limit reads the whole result.
    const db::TDeskRows rows = a.Query(limit > 0 ? a.FirstRows(sql, limit) : sql, params);
    std::vector<TWareRecord> records;
    records.reserve(rows.Rows.size());
    for (const auto& v : rows.Rows) {
        // Taken from the first row only, and from the last column, whatever the backend. A null
        // multiplier becomes -1, so that it can be told from a stored number.
        if (multiplier && records.empty())
            *multiplier = Null(v.back()) ? -1.0 : Dbl(v.back());
        TWareRecord& rec = records.emplace_back(base);
        const std::int32_t code = Int(v[0]);
        rec.Code = code;
        rec.Name = Str(v[1]);
        rec.GroupCode = Int(v[2]);
        TGroupLevel own;
        // The outer join fills the group columns with nulls when the group does not exist; its
        // code coming back null is the sign of that.
        own.found = !Null(v[groupAt + fields.size() + 1]);
        own.values.assign(v.begin() + static_cast<std::ptrdiff_t>(groupAt),
                          v.begin() + static_cast<std::ptrdiff_t>(groupAt + fields.size()));
        own.parent = v[groupAt + fields.size()];
        rec.GroupName = Str(v[groupAt + fields.size() + 2]);
        // The row just read is passed as the first level, so the walk queries the database only
        // for attributes still unset there.
        const std::vector<Variant> tree = WalkGroupTree(fields, rec.GroupCode, &own);
        // The ware's own section wins if it is at least 1; null and 0 both fall back to the group
        // tree and its defaults.
        rec.EcrSection = Int(v[12]) >= 1 ? Int(v[12]) : EcrSectionFromTree(tree[2], paymentType);
        rec.UnitsCode = Int(v[3]);
        // A null rate means the ware has no VAT, which differs from a rate of 0, although both
        // give VatRate 0.
        rec.HasVat = !Null(v[4]);
        rec.VatRate = Dbl(v[4]);
        // The unit's columns are null both for a ware without a unit and for
        // one whose unit is gone from the dictionary: either way the record
        // keeps its unit defaults.
        if (!Null(v[3]) && !Null(v[11])) {
            rec.UnitsName = Str(v[9]);
            rec.UnitIsPiece = Int(v[10]) != 0;
        }
        rec.IsService = Bool(v[5]);
        rec.Price = Money(v[6]);
        rec.SelfPrice = Dbl(v[7]);
        // Nothing is discounted yet, so the original price starts equal to the price.
        rec.OrigPrice = rec.Price;
        rec.TaxSystem = static_cast<std::uint8_t>(Int(tree[1]));
        rec.EcrItemType = Int(v[8]);
        rec.MarkTypeCode = Int(tree[0]);
        if (fb) {
            rec.EnableFreePrice = Bool(v[13]);
            rec.IsDisabled = Bool(v[14]);
            rec.SaleOnlyInBundling = Bool(v[15]);
            rec.AnalogGroupCode = Int(v[16]);
            rec.ManufacturerCode = Int(v[17]);
            rec.IsAlco = Bool(v[18]);
            rec.AlcoWareTypeCode = Int(v[19]);
            rec.AlcoVolume = Dbl(v[20]);
            rec.AlcoImporterCode = Int(v[21]);
            rec.ExtIdentifier = Str(v[22]);
            rec.OriginId = Int(v[23]);
            rec.WareType = Int(v[24]);
            rec.WriteOffNorm = Dbl(v[25]);
            rec.ForbidIncome = Bool(v[26]);
            rec.AgentAttribute = Int(tree[3]);
            const Variant& owner = tree[4];
            // The owner matters only for an agent ware. -1000 marks that there is none, whether
            // the attribute is below 1 or the owner is null.
            rec.AgentOwnerContractorID = rec.AgentAttribute >= 1 && !Null(owner) ? Int(owner) : -1000;
            rec.WithOutEnteringMarkDate = Dbl(tree[5]);
            rec.PaidFullyByBonuses = false;
            rec.FullBonusSection = false;
        }
    }
    return records;
}

bool TShopStorage::HasWare(std::int32_t code)
{
    return !Adapter().Query("SELECT Code FROM Wares WHERE Code = ?", {Variant(code)}).Rows.empty();
}

bool TShopStorage::IsWareAService(std::int32_t code)
{
    // Loads the full record so that an unknown code throws; IsService answers false for one
    // instead.
    TWareRecord r;
    LoadWare(code, r, 0, true);
    return r.IsService;
}

bool TShopStorage::IsService(std::int32_t code)
{
    // Reads a single column, for loops over operation lines. An unknown ware counts as not a
    // service, so callers that care must check its existence themselves.
    return Bool(First(Adapter().Query("SELECT IsService FROM Wares WHERE Code = ?", {Variant(code)})));
}

std::int32_t TShopStorage::GetWareCount() { return Int(First(Adapter().Query("SELECT COUNT(*) FROM Wares"))); }

std::optional<double> TShopStorage::FindCurrentQuantity(std::int32_t code)
{
    const db::TDeskRows r = Adapter().Query("SELECT " + QtyFieldName() + " FROM Wares WHERE Code = ?", {Variant(code)});
    // Keeps an unknown ware apart from one with stock 0; GetCurrentQuantity gives 0 for both.
    if (r.Rows.empty())
        return std::nullopt;
    return Dbl(r.Rows[0][0]);
}

double TShopStorage::GetCurrentQuantity(std::int32_t code)
{
    return Dbl(First(Adapter().Query("SELECT " + QtyFieldName() + " FROM Wares WHERE Code = ?", {Variant(code)})));
}

rtl::Currency TShopStorage::GetWarePrice(std::int32_t code)
{
    return Money(First(Adapter().Query("SELECT Price FROM Wares WHERE Code = ?", {Variant(code)})));
}

std::string TShopStorage::GetWareName(std::int32_t code)
{
    TWareRecord r;
    return LoadWare(code, r, 0, false) ? r.Name : std::string();
}

std::int32_t TShopStorage::GetWareGroupCode(std::int32_t code)
{
    const db::TDeskRows r = Adapter().Query("SELECT GroupCode FROM Wares WHERE Code = ?", {Variant(code)});
    // Throws because 0 is a real group, the root, and could not serve as a "not found" answer.
    if (r.Rows.empty())
        throw rtl::Exception("Товар с кодом " + std::to_string(code) + " не найден");
    return Int(r.Rows[0][0]);
}

std::string TShopStorage::GetWareGroupName(std::int32_t groupCode)
{
    return Str(First(Adapter().Query("SELECT GroupName FROM WareGroups WHERE GroupCode = ?", {Variant(groupCode)})));
}

std::string TShopStorage::GetUnitName(std::int32_t unitCode)
{
    return Str(First(Adapter().Query("SELECT Name FROM UnitDict WHERE Code = ?", {Variant(unitCode)})));
}

void TShopStorage::GetWareVAT(std::int32_t code, bool& hasVat, double& rate)
{
    const Variant v = First(Adapter().Query("SELECT NDS FROM Wares WHERE Code = ?", {Variant(code)}));
    // No VAT may be stored as null or as an empty text; an unknown ware comes out the same way.
    hasVat = !Null(v) && !(rtl::VarIsStr(v) && rtl::VarToStr(v).empty());
    rate = hasVat ? rtl::VarToDouble(v) : 0.0;
}

// Group 0 is the root of the tree, and its section is the default for wares that have none. A
// null, zero or negative value there gives section 1.
std::int32_t TShopStorage::GetDefaultWareSection()
{
    const Variant v = First(Adapter().Query("SELECT EcrSection FROM WareGroups WHERE GroupCode = 0"));
    const std::int32_t s = Int(v);
    return s > 0 ? s : 1;
}

rtl::Variant TShopStorage::GetWareGroupTreeValue(const std::string& field, std::int32_t groupCode,
                                                  const rtl::Variant& skip)
{
    // The field keeps a bare pointer into the string, which is valid for the length of this call
    // because the caller's string outlives it.
    return GetWareGroupTreeValues({{field.c_str(), skip}}, groupCode)[0];
}

std::vector<rtl::Variant> TShopStorage::GetWareGroupTreeValues(const std::vector<TTreeField>& fields,
                                                               std::int32_t groupCode)
{
    return WalkGroupTree(fields, groupCode, nullptr);
}

std::vector<rtl::Variant> TShopStorage::WalkGroupTree(const std::vector<TTreeField>& fields, std::int32_t groupCode,
                                                      const TGroupLevel* first)
{
    // Columns are names of this unit's own choosing, never outside text.
    std::string sql = "SELECT ";
    // Climbs from groupCode towards the root until each field has a value, and reads the open
    // fields of one level with one query. A value equal to the field's skip value counts as unset:
    // for a tax system with skip 0, group 5 holding 0 under parent 2 holding 3 gives 3.
    for (const TTreeField& f : fields)
        sql += std::string(f.field) + ", ";
    sql += "ParentGroupCode FROM WareGroups WHERE GroupCode = ?";
    std::vector<Variant> values(fields.size());
    std::vector<bool> resolved(fields.size(), false);
    std::size_t open = fields.size();
    std::int32_t group = groupCode;
    TGroupLevel level;
    // A damaged tree with a cycle must not hang the lookup.
    for (int depth = 0; depth < 1000 && open > 0; ++depth) {
        // ReadWareRows already has this level from its join, so the first query is saved.
        if (depth == 0 && first) {
            level = *first;
        } else {
            const db::TDeskRows r = Adapter().Query(sql, {Variant(group)});
            level.found = !r.Rows.empty();
            // Emptied on each step, so a missing group cannot pass on values left from the level
            // below.
            level.values.assign(fields.size(), Variant());
            level.parent = Variant();
            if (level.found) {
                level.values.assign(r.Rows[0].begin(), r.Rows[0].begin() + static_cast<std::ptrdiff_t>(fields.size()));
                level.parent = r.Rows[0][fields.size()];
            }
        }
        // The climb ends at the root or at a parent that does not exist, and what is found there
        // is final: null, or the skip value, is then the answer.
        const bool last = !level.found || group == 0;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (resolved[i])
                continue;
            // Written for open fields only, so a value found lower down is not overwritten by an
            // ancestor's.
            values[i] = level.found ? level.values[i] : Variant();
            const bool useSkip = !Null(fields[i].skip);
            const bool skipThis =
                Null(values[i]) ||
                (useSkip && rtl::VarCompareValue(values[i], fields[i].skip) == rtl::TVariantRelationship::vrEqual);
            if (!skipThis || last) {
                resolved[i] = true;
                --open;
            }
        }
        if (last)
            break;
        // A null parent reads as 0, so a group without a parent goes on to the root instead of
        // ending the walk.
        group = Int(level.parent);
    }
    return values;
}

// Follows the same rule as ReadWareRows for a single ware: its own section if at least 1, else the
// tree. An unknown ware starts at group 0 and so gets the shop's default.
std::int32_t TShopStorage::WareEcrSection(std::int32_t code, std::int32_t paymentType)
{
    const char* column = InCashPaymentDomain(paymentType) ? "EcrSection" : "CashlessEcrSection";
    const db::TDeskRows r = Adapter().Query(std::string("SELECT ") + column + ", GroupCode FROM Wares WHERE Code = ?",
                                            {Variant(code)});
    if (!r.Rows.empty() && Int(r.Rows[0][0]) >= 1)
        return Int(r.Rows[0][0]);
    return EcrSectionFromTree(GetWareGroupTreeValue(column, r.Rows.empty() ? 0 : Int(r.Rows[0][1])), paymentType);
}

// Turns an inherited section into the final one. A value from the tree comes first, then on
// Firebird the section set for a coupon payment, then the default section. The answer is never 0,
// since a 0 from either source becomes 1.
std::int32_t TShopStorage::EcrSectionFromTree(const rtl::Variant& tree, std::int32_t paymentType)
{
    std::int32_t section = 0;
    if (!Null(tree)) {
        section = Int(tree);
    } else if (usesFB_ && IsCouponPaymentType(paymentType)) {
        const Variant coupon = services_.couponEcrSection ? services_.couponEcrSection(paymentType) : Variant();
        section = Null(coupon) ? GetDefaultWareSection() : Int(coupon);
    } else {
        section = GetDefaultWareSection();
    }
    return section == 0 ? 1 : section;
}

std::uint8_t TShopStorage::GetTaxSystem(std::int32_t code)
{
    const std::int32_t group =
        Int(First(Adapter().Query("SELECT GroupCode FROM Wares WHERE Code = ?", {Variant(code)})));
    // The skip value 0 makes a group with tax system 0 defer to its parents, as ReadWareRows also
    // does. The result is 0 only if no ancestor says otherwise.
    return static_cast<std::uint8_t>(Int(GetWareGroupTreeValue("TaxSystem", group, Variant(0))));
}

bool TShopStorage::GroupAllowsSmartCardPayment(std::int32_t code)
{
    const std::int32_t group =
        Int(First(Adapter().Query("SELECT GroupCode FROM Wares WHERE Code = ?", {Variant(code)})));
    const Variant v = GetWareGroupTreeValue("AllowSmartCardPayment", group);
    // If no group up to the root says anything, payment by smart card is allowed.
    return Null(v) ? true : rtl::VarToBool(v);
}

// The group gives the answer and a ware property may overturn it. An allowing group is overruled
// by a word of refusal, a forbidding one by a word of consent; other text changes nothing. The
// text is lowered first, so "Нет" matches too.
bool TShopStorage::AllowSmartCardPayment(std::int32_t code)
{
    const bool allows = GroupAllowsSmartCardPayment(code);
    // Gives -1 when the shop has no such property; no text is then found for the ware and the
    // group's answer stands.
    const std::int32_t prop = GetPropCodeByName("Оплата С/К");
    const std::string value = rtl::text::Lower(GetPropValue(code, prop));
    auto oneOf = [&](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (value == w)
                return true;
        return false;
    };
    if (allows)
        return !oneOf({"0", "нет", "false", "-", "запрещена"});
    return oneOf({"1", "да", "true", "+", "разрешена"});
}

bool TShopStorage::FindWareByBarCode(const std::string& barcode, std::int32_t& wareCode, std::int32_t& unitCode,
                                     double& multiplier, bool& ambiguous)
{
    // The outputs are set before the query, so a barcode that is not found leaves -1 in them and
    // not the result of an earlier scan.
    wareCode = -1;
    unitCode = -1;
    multiplier = -1.0;
    ambiguous = false;
    // Two rows are enough to tell a unique barcode from a shared one. For a shared one the first
    // row is returned with ambiguous set, and the caller decides.
    const db::TDeskRows r = Adapter().Query(
        Adapter().FirstRows("SELECT WareCode, UnitCode, Multiplier FROM barCodes WHERE BarCode = ?", 2),
        {Variant(barcode)});
    if (r.Rows.empty())
        return false;
    wareCode = Int(r.Rows[0][0]);
    unitCode = Null(r.Rows[0][1]) ? -1 : Int(r.Rows[0][1]);
    multiplier = Null(r.Rows[0][2]) ? -1.0 : Dbl(r.Rows[0][2]);
    ambiguous = r.Rows.size() > 1;
    return true;
}

std::int32_t TShopStorage::FindWareByExtIdentifier(const std::string& text)
{
    // The desktop tables are not searched for external identifiers; -1 means not found in either
    // case.
    if (!Adapter().IsFirebird())
        return -1;
    const db::TDeskRows r =
        Adapter().Query("SELECT Code FROM Wares WHERE UPPER(ExtIdentifier) = ?", {Variant(rtl::text::Upper(text))});
    return r.Rows.empty() ? -1 : Int(r.Rows[0][0]);
}

const TWareGroups& TShopStorage::WareGroups()
{
    // Builds the tree on the first call and keeps it until FlushCaches. The returned reference
    // points into the cache, so callers must not hold it across a flush. The mutex stays locked
    // during the build, so two threads cannot build at once.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    if (groups_)
        return *groups_;
    TWareGroups groups;
    const db::TDeskRows r = Adapter().Query(
        "SELECT GroupCode, ParentGroupCode, GroupName, EcrSection, CashlessEcrSection, AllowSmartCardPayment, "
        "IsMarkable, TaxSystem, HotKeyOnSale FROM WareGroups");
    std::map<std::int32_t, std::vector<Variant>> rows;
    for (const auto& v : r.Rows) {
        TWareGroup g;
        g.code = Int(v[0]);
        g.name = Str(v[2]);
        // The root gets the parent -1 whatever its row says, so it cannot hang beneath another
        // group.
        g.parentCode = g.code == 0 ? -1 : Int(v[1]);
        groups[g.code] = g;
        rows[g.code] = v;
    }
    // A group whose parent is absent, or that names itself as parent, is not attached. It stays in
    // the map but the walk from the root does not reach it.
    for (auto& [code, g] : groups)
        if (code != 0 && groups.count(g.parentCode) && g.parentCode != code)
            groups[g.parentCode].children.push_back(code);
    // Attributes inherit from the parent, from group 0 down; a group off
    // the tree keeps the root's defaults.
    std::vector<std::int32_t> stack;
    if (groups.count(0))
        stack.push_back(0);
    std::map<std::int32_t, bool> seen;
    while (!stack.empty()) {
        const std::int32_t code = stack.back();
        stack.pop_back();
        // Guards the walk against visiting a group twice, so damaged parent links cannot keep it
        // going.
        if (seen[code])
            continue;
        seen[code] = true;
        TWareGroup& g = groups[code];
        const auto& v = rows[code];
        // The parent's attributes are already final here, because a group gets onto the stack only
        // after its parent has been processed.
        const TWareGroup* parent = code == 0 ? nullptr : &groups[g.parentCode];
        // In the sections and the tax system 0 means unset just like null. The two flags below
        // inherit on null only, so a stored false stays false under a parent with true.
        g.ecrSection = Int(v[3]) != 0 ? Int(v[3]) : (parent ? parent->ecrSection : 1);
        g.cashlessEcrSection = Int(v[4]) != 0 ? Int(v[4]) : (parent ? parent->cashlessEcrSection : 1);
        g.allowsSmartCardPayment = !Null(v[5]) ? Bool(v[5]) : (parent ? parent->allowsSmartCardPayment : false);
        g.isMarkable = !Null(v[6]) ? Bool(v[6]) : (parent ? parent->isMarkable : false);
        g.taxSystem = static_cast<std::uint8_t>(Int(v[7]) != 0 ? Int(v[7]) : (parent ? parent->taxSystem : 0));
        const std::string hotKey = Str(v[8]);
        // A Cyrillic key is two bytes: the whole first character counts.
        if (!hotKey.empty()) {
            std::size_t pos = 0;
            rtl::codec::DecodeUtf8(hotKey, pos);
            g.hotKeyOnSale = hotKey.substr(0, pos);
        }
        // Pushed in reverse, so the stack hands the children back in their listed order.
        for (auto it = g.children.rbegin(); it != g.children.rend(); ++it)
            stack.push_back(*it);
    }
    // Stored only once complete: if a query throws before this, the cache stays empty and the next
    // call starts afresh.
    groups_ = std::move(groups);
    return *groups_;
}

// ---- Ware properties ----

std::int32_t TShopStorage::InternPropValue(const std::string& text)
{
    // Property texts are kept once each and wares refer to them by code. An existing text gives
    // its code; a new one is inserted at once, because NextPropValueCode would otherwise give the
    // same number again.
    TShopStorageAdapter& a = Adapter();
    const db::TDeskRows r = a.Query("SELECT Code FROM WARE_PROP_VALUES WHERE Prop_Value = ?", {Variant(text)});
    if (!r.Rows.empty())
        return Int(r.Rows[0][0]);
    const std::int32_t code = a.NextPropValueCode();
    a.Exec("INSERT INTO WARE_PROP_VALUES (Code, Prop_Value) VALUES (?, ?)", {Variant(code), Variant(text)});
    return code;
}

void TShopStorage::AddWareProp(std::int32_t ware, std::int32_t prop, const std::string& text)
{
    // The value must be interned first, as the property row stores its code and not the text.
    const std::int32_t value = InternPropValue(text);
    Adapter().Exec("INSERT INTO WareProps (WareCode, PropCode, Prop_Value_Code) VALUES (?, ?, ?)",
                   {Variant(ware), Variant(prop), Variant(value)});
}

void TShopStorage::UpdatePropValue(std::int32_t ware, std::int32_t prop, const std::string& text)
{
    const std::int32_t value = InternPropValue(text);
    // Changes an existing property only; if the ware does not have it, no row matches and nothing
    // is added. The previous text stays in the dictionary, where other wares may still use it.
    Adapter().Exec("UPDATE WareProps SET Prop_Value_Code = ? WHERE WareCode = ? AND PropCode = ?",
                   {Variant(value), Variant(ware), Variant(prop)});
}

std::string TShopStorage::GetPropValue(std::int32_t ware, std::int32_t prop)
{
    return Str(First(Adapter().Query(
        "SELECT v.Prop_Value FROM WareProps p INNER JOIN WARE_PROP_VALUES v ON v.Code = p.Prop_Value_Code "
        "WHERE p.WareCode = ? AND p.PropCode = ?",
        {Variant(ware), Variant(prop)})));
}

std::int32_t TShopStorage::GetPropCodeByName(const std::string& name)
{
    // Compared in our own upper case: the engine's UPPER does not know
    // Cyrillic on every back end.
    const db::TDeskRows r = Adapter().Query("SELECT Code, Name FROM PropsForWares");
    const std::string wanted = rtl::text::Upper(name);
    for (const auto& v : r.Rows)
        if (rtl::text::Upper(Str(v[1])) == wanted)
            return Int(v[0]);
    return -1;
}

// ---- Reservations and locks ----

double TShopStorage::ReservedLocked(std::int32_t ware) const
{
    // Takes no lock of its own, so the caller must hold the guard while the map is read. Sums the
    // holds of every workstation on the ware.
    double sum = 0;
    for (const auto& [ws, wares] : reservations_) {
        auto it = wares.find(ware);
        if (it != wares.end())
            sum += it->second;
    }
    return sum;
}

double TShopStorage::GetReservedQuantity(std::int32_t ware)
{
    TGuard lock(*this);
    return ReservedLocked(ware);
}

double TShopStorage::GetReservedQuantity(std::uint8_t workstation, std::int32_t ware)
{
    TGuard lock(*this);
    auto ws = reservations_.find(workstation);
    if (ws == reservations_.end())
        return 0;
    auto it = ws->second.find(ware);
    return it == ws->second.end() ? 0 : it->second;
}

void TShopStorage::ReserveQuantity(std::uint8_t workstation, std::int32_t ware, double quantity)
{
    TGuard lock(*this);
    // Creates the workstation and ware entries on first use and adds to what is already held:
    // reserving 2 and then 3 holds 5.
    reservations_[workstation][ware] += quantity;
}

// Gives back a hold, or part of it, and answers false without changing anything if the workstation
// holds too little. With 5 held, releasing 2 leaves 3, releasing 5 drops the entry and releasing 7
// fails.
bool TShopStorage::ReleaseQuantity(std::uint8_t workstation, std::int32_t ware, double quantity)
{
    TGuard lock(*this);
    auto ws = reservations_.find(workstation);
    if (ws == reservations_.end())
        return false;
    auto it = ws->second.find(ware);
    if (it == ws->second.end())
        return false;
    const double held = it->second;
    // Tested before the plain comparison, so a hold that is short of the quantity by rounding dust
    // is still released, and no tiny rest stays behind.
    if (std::fabs(held - quantity) < kQtyEpsilon) {
        ws->second.erase(it);
        return true;
    }
    if (held >= quantity) {
        it->second = held - quantity;
        return true;
    }
    return false;
}

// Reservations live only as long as the workstation's connection. In the warehouse variant its
// locks go too, or they would block the others for good.
void TShopStorage::HandleWorkstationDisconnected(std::uint8_t workstation)
{
    TGuard lock(*this);
    reservations_.erase(workstation);
    if (warehouseVariant_) {
        wareOpsLocker_.Unlock(workstation);
        wareSellsLocker_.Unlock(workstation);
    }
}

bool TShopStorage::LockWareOperations(std::int32_t wsid, std::int8_t family, std::string& holder,
                                      const std::string& text)
{
    TGuard lock(*this);
    holder.clear();
    // The test and the lock happen under one guard, so two workstations cannot both find the
    // family free. On refusal holder names who has it.
    if (wareOpsLocker_.IsLockedForFamily(family, holder))
        return false;
    wareOpsLocker_.Lock(wsid, family, text);
    return true;
}

bool TShopStorage::UnlockWareOperations(std::int32_t wsid)
{
    TGuard lock(*this);
    // Only the workstation that took the lock can release it; for another one the answer is false
    // and nothing changes.
    if (!wareOpsLocker_.IsLockedByWsid(wsid))
        return false;
    wareOpsLocker_.Unlock(wsid);
    return true;
}

// Works like LockWareOperations on a locker of its own, so locking sales does not block ware
// operations, nor the other way round.
bool TShopStorage::LockWareSells(std::int32_t wsid, std::int8_t family, std::string& holder, const std::string& text)
{
    TGuard lock(*this);
    holder.clear();
    if (wareSellsLocker_.IsLockedForFamily(family, holder))
        return false;
    wareSellsLocker_.Lock(wsid, family, text);
    return true;
}

bool TShopStorage::UnlockWareSells(std::int32_t wsid)
{
    TGuard lock(*this);
    if (!wareSellsLocker_.IsLockedByWsid(wsid))
        return false;
    wareSellsLocker_.Unlock(wsid);
    return true;
}

void TShopStorage::ReleaseWorkstationLocks(std::int32_t wsid)
{
    // The two calls below lock the guard again; holding it here lets no other thread in between
    // them. Their answers are ignored, as the workstation may hold neither lock.
    TGuard lock(*this);
    UnlockWareOperations(wsid);
    UnlockWareSells(wsid);
}

// ---- Client reservations ----

namespace {

// Starts with a space and ends inside the WHERE part, so callers put a select list in front and
// may append further AND conditions. The ware is always the first parameter.
const char* kClientDetails = " FROM ReservingWaresDetails d INNER JOIN ReservingWares r ON r.Code = d.ReservingWaresCode "
                             "WHERE d.WareCode = ?";

}  // namespace

double TShopStorage::GetReservedQtyForCln(std::int32_t ware, std::int32_t client)
{
    if (!Adapter().IsFirebird())
        return 0;
    std::string sql = std::string("SELECT SUM(d.WareQuantity)") + kClientDetails;
    std::vector<Variant> params = {Variant(ware)};
    // The client -1 drops the condition and gives the total of all clients.
    if (client != -1) {
        sql += " AND r.ClientCode = ?";
        params.push_back(Variant(client));
    }
    return Dbl(First(Adapter().Query(sql, params)));
}

double TShopStorage::GetReservedQtyExceptCln(std::int32_t ware, std::int32_t client)
{
    if (!Adapter().IsFirebird())
        return 0;
    std::string sql = std::string("SELECT SUM(d.WareQuantity)") + kClientDetails;
    std::vector<Variant> params = {Variant(ware)};
    // With client -1 nobody is excluded, so the sum covers every client's reservation, which is
    // right for a sale without a client. SUM over no rows is null and reads as 0.
    if (client != -1) {
        sql += " AND r.ClientCode <> ?";
        params.push_back(Variant(client));
    }
    return Dbl(First(Adapter().Query(sql, params)));
}

void TShopStorage::ChangeReservedQtyForCln(std::int32_t ware, std::int32_t client, double quantity)
{
    // Numbers from 0 down are no real client, so there is nothing to change for them.
    if (!Adapter().IsFirebird() || client <= 0)
        return;
    Adapter().Exec("UPDATE ReservingWaresDetails SET WareQuantity = WareQuantity + ? WHERE WareCode = ? AND "
                   "ReservingWaresCode IN (SELECT Code FROM ReservingWares WHERE ClientCode = ?)",
                   {Variant(quantity), Variant(ware), Variant(client)});
}

void TShopStorage::ChkDeleteReservingWaresDetails(std::int32_t ware, std::int32_t client)
{
    // What is left is deleted once it is down to 0.005, so a reservation sold out by fractions
    // does not linger as a tiny rest.
    if (!Adapter().IsFirebird() || GetReservedQtyForCln(ware, client) > 0.005)
        return;
    Adapter().Exec("DELETE FROM ReservingWaresDetails WHERE WareCode = ? AND ReservingWaresCode IN (SELECT Code FROM "
                   "ReservingWares WHERE ClientCode = ?)",
                   {Variant(ware), Variant(client)});
}

void TShopStorage::ChkDeleteReservingWares(std::int32_t client)
{
    if (!Adapter().IsFirebird() || client <= 0)
        return;
    const Variant left = First(Adapter().Query(
        "SELECT COUNT(*) FROM ReservingWaresDetails d INNER JOIN ReservingWares r ON r.Code = d.ReservingWaresCode "
        "WHERE r.ClientCode = ?",
        {Variant(client)}));
    // Deletes the client's reservation only when no ware is left in it, so this has to run after
    // the details have been cleaned up.
    if (Int(left) == 0)
        Adapter().Exec("DELETE FROM ReservingWares WHERE ClientCode = ?", {Variant(client)});
}

// ---- Sales ----

std::int32_t TShopStorage::RecordCheck(const TCheckRecord& c)
{
    TShopStorageAdapter& a = Adapter();
    // A negative id means the adapter leaves numbering to the database: the column is then omitted
    // from the insert and the number is read back from the insert's result.
    std::int32_t id = a.NextCheckId();
    std::vector<std::pair<const char*, Variant>> cols;
    if (id >= 0)
        cols.push_back({"CheckID", Variant(id)});
    cols.push_back({"CheckTime", a.DateTimeValue(c.checkTime)});
    cols.push_back({"WSID", Variant(c.wsid)});
    cols.push_back({"IsReturn", a.BoolValue(c.isReturn)});
    cols.push_back({"CheckTotal", MoneyValue(c.checkTotal)});
    cols.push_back({"PaidSum", MoneyValue(c.paidSum)});
    cols.push_back({"SumDiscount", MoneyValue(c.sumDiscount)});
    cols.push_back({"PaymentID", Variant(c.paymentId)});
    cols.push_back({"PaymentSubType", Variant(c.paymentSubType)});
    const bool fb = a.IsFirebird();
    // On Firebird the column is always named and an absent number goes in as null. On the desktop
    // tables it is named only when there is a value. The card columns below follow the same
    // pattern.
    if (fb || !c.waybillNumber.empty())
        cols.push_back({"WaybillNumber", c.waybillNumber.empty() ? Variant::Null() : Variant(c.waybillNumber)});
    if (fb || !c.cardNumber.empty())
        cols.push_back({"CardNumber", c.cardNumber.empty() ? Variant::Null() : Variant(c.cardNumber)});
    if (fb || c.lnrCardTermId != -1) {
        cols.push_back({"LnrCardTermID", Variant(c.lnrCardTermId)});
        cols.push_back({"LnrCardTypeID", Variant(c.lnrCardTypeId)});
        cols.push_back({"LnrCardNumber", Variant(c.lnrCardNumber)});
        // One transaction number, two columns: a return stores it as a refund, a sale as a debit.
        cols.push_back({c.isReturn ? "LnrCardRefundTranID" : "LnrCardDebitTranID", Variant(c.lnrCardTransId)});
    }
    std::string names, marks;
    std::vector<Variant> values;
    for (const auto& [n, v] : cols) {
        names += names.empty() ? n : std::string(", ") + n;
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(v);
    }
    const db::TDeskExecResult r = a.Exec("INSERT INTO WareChecks (" + names + ") VALUES (" + marks + ")", values);
    if (id < 0)
        id = static_cast<std::int32_t>(r.LastInsertId);
    // Written after the check, because the row needs its id. A payment by card always gets a row
    // here; other sales get one only if a bonus transaction goes with them.
    if (IsLnrOrSmartCardPaymentType(c.paymentId)) {
        // Returns, and sales without a bonus transaction, leave the two bonus columns out of the
        // insert.
        if (c.isReturn || c.bonusCardTransId < 1)
            a.Exec("INSERT INTO CardPayedWareChecks (CheckID, TermID, TransID) VALUES (?, ?, ?)",
                   {Variant(id), Variant(c.cardTermId), Variant(c.cardTransId)});
        else
            a.Exec("INSERT INTO CardPayedWareChecks (CheckID, TermID, TransID, BonusTransTermID, BonusCardTransID) "
                   "VALUES (?, ?, ?, ?, ?)",
                   {Variant(id), Variant(c.cardTermId), Variant(c.cardTransId), Variant(c.bonusTermId),
                    Variant(c.bonusCardTransId)});
    } else if (!c.isReturn && c.bonusCardTransId > 0) {
        a.Exec("INSERT INTO CardPayedWareChecks (CheckID, BonusTransTermID, BonusCardTransID) VALUES (?, ?, ?)",
               {Variant(id), Variant(c.bonusTermId), Variant(c.bonusCardTransId)});
    }
    return id;
}

void TShopStorage::RecordSell(const TSellRecord& s)
{
    TShopStorageAdapter& a = Adapter();
    // TIMESTAMP is quoted because it is also a type name in SQL. The names and the values below
    // are matched by position and must be kept in the same order.
    std::string names = "WSID, CheckID, \"TIMESTAMP\", IsReturn, WareCode, Amount, MeasuringUnits, OrigPrice, Price, "
                        "DiscountedPrice, Cost, SelfPrice, EcrSection, ReturnedAmount, Flags, Tag2106Value";
    std::vector<Variant> values = {Variant(s.wsid),         Variant(s.checkId),        a.DateTimeValue(s.timeStamp),
                                   a.BoolValue(s.isReturn), Variant(s.wareCode),       Variant(s.amount),
                                   Variant(s.measuringUnits), MoneyValue(s.origPrice), Variant(s.price),
                                   Variant(s.price),        Variant(s.cost),           Variant(s.selfPrice),
                                   Variant(s.ecrSection),   Variant(0.0),              Variant(s.flags),
                                   Variant(s.tag2106Value)};
    // Firebird gets both extra columns on every line, with null for no mark. The desktop tables
    // get Mark only when there is one, and no bundling code.
    if (a.IsFirebird()) {
        names += ", BundlingCode, Mark";
        values.push_back(s.bundlingCode);
        values.push_back(s.mark.empty() ? Variant::Null() : Variant(s.mark));
    } else if (!s.mark.empty()) {
        names += ", Mark";
        values.push_back(Variant(s.mark));
    }
    std::string marks;
    for (std::size_t i = 0; i < values.size(); ++i)
        marks += i ? ", ?" : "?";
    a.Exec("INSERT INTO WareSell (" + names + ") VALUES (" + marks + ")", values);
}

void TShopStorage::RecordReturnedAmount(std::int32_t checkId, std::int32_t ware, double quantity,
                                        const std::string& mark)
{
    // COALESCE is needed because null plus a number is null, which would lose the first return on
    // a line whose amount was never set.
    std::string sql =
        "UPDATE WareSell SET ReturnedAmount = COALESCE(ReturnedAmount, 0) + ? WHERE CheckID = ? AND WareCode = ?";
    std::vector<Variant> values = {Variant(quantity), Variant(checkId), Variant(ware)};
    // With a mark, only the line that sold that very item is changed; without one, the ware's
    // lines in the check are chosen by code alone.
    if (!mark.empty()) {
        sql += " AND Mark = ?";
        values.push_back(Variant(mark));
    }
    Adapter().Exec(sql, values);
}

void TShopStorage::RecordDiscountCardSale(rtl::TDateTime time, const std::string& card, double discount)
{
    TShopStorageAdapter& a = Adapter();
    a.Exec("INSERT INTO dsc_Ware_Sell (check_Time, dsc_CardNum, sum_Discount) VALUES (?, ?, ?)",
           {a.DateTimeValue(time), Variant(card), Variant(discount)});
}

std::optional<TWareCheck> TShopStorage::LoadWareCheck(std::int32_t checkId)
{
    TShopStorageAdapter& a = Adapter();
    const db::TDeskRows r = a.Query(
        "SELECT CheckID, WSID, CheckTime, IsReturn, CheckTotal, PaidSum, SumDiscount, PaymentID, WaybillNumber "
        "FROM WareChecks WHERE CheckID = ?",
        {Variant(checkId)});
    if (r.Rows.empty())
        return std::nullopt;
    const auto& v = r.Rows[0];
    TWareCheck c;
    c.checkId = Int(v[0]);
    c.wsid = Int(v[1]);
    rtl::TDateTime t;
    // The time may come back as stored text or as a date value, depending on the backend. Text
    // that parses is taken as it is; other values that are not null go through the general
    // conversion.
    if (rtl::VarIsStr(v[2]) && db::ParseStoredDateTime(rtl::VarToStr(v[2]), t))
        c.checkTime = t;
    else if (!Null(v[2]))
        c.checkTime = rtl::VarToDateTime(v[2]);
    c.isReturn = Bool(v[3]);
    c.checkTotal = Money(v[4]);
    c.paidSum = Money(v[5]);
    c.sumDiscount = Money(v[6]);
    c.paymentId = Int(v[7]);
    c.waybillNumber = Str(v[8]);
    std::string sql = "SELECT WareCode, Amount, Price, OrigPrice, SelfPrice, EcrSection, ReturnedAmount, "
                      "MeasuringUnits FROM WareSell WHERE CheckID = ?";
    // Components of a bundle are left out, so the check lists what was sold and not what it was
    // made of.
    if (a.IsFirebird())
        sql += " AND (BundlingCode IS NULL OR BundlingCode = 0)";
    for (const auto& p : a.Query(sql, {Variant(checkId)}).Rows) {
        TWareCheckPos pos;
        pos.wareCode = Int(p[0]);
        pos.amount = Dbl(p[1]);
        pos.price = Dbl(p[2]);
        pos.priceBeforeDiscount = Money(p[3]);
        pos.selfPrice = Dbl(p[4]);
        pos.ecrSection = Int(p[5]);
        pos.returnedAmount = Dbl(p[6]);
        pos.measuringUnits = Int(p[7]);
        c.positions.push_back(pos);
    }
    return c;
}

// Rewrites the payment type and the waybill number only; totals and positions in the record passed
// in are not saved. An empty number is stored as null.
void TShopStorage::UpdateWareCheckPayment(const TWareCheck& check)
{
    Adapter().Exec("UPDATE WareChecks SET PaymentID = ?, WaybillNumber = ? WHERE CheckID = ?",
                   {Variant(check.paymentId),
                    check.waybillNumber.empty() ? Variant::Null() : Variant(check.waybillNumber),
                    Variant(check.checkId)});
}

// Sums what stayed sold: amount less returns, over the lines that are not returns themselves. A
// null IsReturn counts as a sale.
double TShopStorage::GetSoldWareQuantity(std::int32_t ware, bool includeBundleComponents)
{
    std::string sql = "SELECT Amount, ReturnedAmount FROM WareSell WHERE WareCode = ? AND (IsReturn IS NULL OR "
                      "IsReturn = ?)";
    if (Adapter().IsFirebird() && !includeBundleComponents)
        sql += " AND (BundlingCode IS NULL OR BundlingCode = 0)";
    double sum = 0;
    for (const auto& v : Adapter().Query(sql, {Variant(ware), Adapter().BoolValue(false)}).Rows) {
        const double amount = Dbl(v[0]);
        // Returns are capped at the amount sold: 5 sold with 2 returned counts 3, and 5 sold with
        // 7 recorded as returned counts 0 instead of taking 2 off other sales.
        sum += amount - std::min(Dbl(v[1]), amount);
    }
    return sum;
}

bool TShopStorage::HasWareSell()
{
    return !Adapter().Query(Adapter().FirstRows("SELECT WareCode FROM WareSell", 1)).Rows.empty();
}

void TShopStorage::ClearSales()
{
    TShopStorageAdapter& a = Adapter();
    // The sales tables and the counters must change together; a stop halfway would leave counters
    // without the sales that explain them.
    a.StartTransaction();
    try {
        a.Exec("DELETE FROM WareChecks");
        a.Exec("DELETE FROM CardPayedWareChecks");
        a.Exec("DELETE FROM WareSell");
        // Starts a new period: what is in stock now becomes the initial remainder, and the
        // movements since then are reset.
        a.Exec("UPDATE Wares SET InitialRemainder = Amount, Income = 0, Discard = 0");
        a.CommitTransaction();
    } catch (...) {
        try {
            a.RollbackTransaction();
        } catch (...) {
        }
        throw;
    }
}

db::TDeskRows TShopStorage::OpenOwnWareSales(std::int32_t wsid)
{
    return Adapter().Query("SELECT s.EcrSection, s.Cost, s.IsReturn, s.Amount, c.PaymentID FROM WareSell s INNER JOIN "
                           "WareChecks c ON c.CheckID = s.CheckID WHERE s.WSID = ?",
                           {Variant(wsid)});
}

db::TDeskRows TShopStorage::OpenOtherWareSales(std::int32_t wsid)
{
    return Adapter().Query("SELECT s.EcrSection, s.Cost, s.IsReturn, s.Amount, c.PaymentID FROM WareSell s INNER JOIN "
                           "WareChecks c ON c.CheckID = s.CheckID WHERE s.WSID <> ?",
                           {Variant(wsid)});
}

// With afterCheck above 0, only later checks are read, so a caller can fetch just what is new. The
// payment columns come ahead of the sale's own, and bundle components are left out on Firebird.
db::TDeskRows TShopStorage::OpenWorkstationSales(std::int32_t wsid, std::int32_t afterCheck)
{
    std::string sql = "SELECT c.PaymentID, c.WaybillNumber, s.* FROM WareSell s INNER JOIN WareChecks c ON "
                      "c.CheckID = s.CheckID WHERE s.WSID = ?";
    std::vector<Variant> params = {Variant(wsid)};
    if (afterCheck > 0) {
        sql += " AND s.CheckID > ?";
        params.push_back(Variant(afterCheck));
    }
    if (Adapter().IsFirebird())
        sql += " AND (s.BundlingCode IS NULL OR s.BundlingCode = 0)";
    return Adapter().Query(sql + " ORDER BY s.CheckID, s.\"TIMESTAMP\"", params);
}

// Gives the components of a service by ware code, with the amount per bundle and the present stock
// and cost. The inner join drops components whose ware no longer exists; on the desktop tables the
// map is empty.
std::map<std::int32_t, TShopStorage::TBundlingItem> TShopStorage::SelectBundlingItem(std::int32_t serviceCode)
{
    std::map<std::int32_t, TBundlingItem> items;
    if (!Adapter().IsFirebird())
        return items;
    for (const auto& r : Adapter()
                             .Query("SELECT b.Ware_Code, b.Amount, w." + QtyFieldName() +
                                        ", w.AvgSelfPrice FROM Wares_Bundling b "
                                        "INNER JOIN Wares w ON w.Code = b.Ware_Code WHERE b.Service_Code = ?",
                                    {Variant(serviceCode)})
                             .Rows) {
        TBundlingItem item;
        item.amountInBundling = Dbl(r[1]);
        item.stock = Dbl(r[2]);
        item.selfPrice = Dbl(r[3]);
        items[Int(r[0])] = item;
    }
    return items;
}

std::vector<std::int32_t> TShopStorage::GetGroupEcrSections()
{
    std::vector<std::int32_t> out;
    for (const auto& v :
         Adapter().Query("SELECT DISTINCT EcrSection FROM WareGroups WHERE EcrSection IS NOT NULL ORDER BY 1").Rows)
        out.push_back(Int(v[0]));
    return out;
}

std::vector<std::int32_t> TShopStorage::GetSoldEcrSections()
{
    std::vector<std::int32_t> out;
    for (const auto& v : Adapter().Query("SELECT DISTINCT EcrSection FROM WareSell ORDER BY 1").Rows)
        out.push_back(Int(v[0]));
    return out;
}

std::vector<TCheckEcrLine> TShopStorage::BuildEcrWareList(const TWareCheck& check)
{
    // A non-cash sale that does not go to the register is listed with zero prices. With the
    // service unset, such payments count as not going there.
    const bool noPrices = IsNonCashSalePaymentType(check.paymentId) &&
                          !(services_.nonCashSaleGoesToEcr && services_.nonCashSaleGoesToEcr(check.paymentId));
    std::vector<TCheckEcrLine> out;
    out.reserve(check.positions.size());
    for (const TWareCheckPos& pos : check.positions) {
        TWareRecord rec;
        // Names, units, VAT and tax system come from the ware as it is now, so a ware deleted
        // since the sale makes the whole list fail with an exception.
        LoadWare(pos.wareCode, rec, 0, true);
        TCheckEcrLine line;
        line.item.code = pos.wareCode;
        line.item.name = rec.Name;
        line.item.unitname = rec.UnitsName;
        // The section is the one recorded at the sale, not the one the ware would get today.
        line.item.sect = pos.ecrSection;
        line.item.qty = pos.amount;
        line.item.price = noPrices ? 0 : pos.price;
        // The discount is given as an amount per unit: a price of 100 sold at 90 gives 10.
        line.item.pricedsc = noPrices ? 0 : pos.priceBeforeDiscount.ToDouble() - pos.price;
        line.item.havevat = rec.HasVat;
        line.item.vat = rec.VatRate;
        line.item.waretype = static_cast<std::uint8_t>(rec.WareType);
        line.taxSystem = rec.TaxSystem;
        line.ecrItemType = rec.EcrItemType;
        line.markTypeCode = rec.MarkTypeCode;
        out.push_back(std::move(line));
    }
    return out;
}

// Builds the sales report in three steps: wares with stock or movement, then sale lines added to
// cash or cashless totals, then wares gathered by group.
void TShopStorage::LoadSoldWares(std::vector<TSoldGroupRow>& groups, std::vector<TSoldWareRow>& wares)
{
    TShopStorageAdapter& a = Adapter();
    // Ends with a space so that a WHERE part can follow directly. Both queries below share it
    // because the lambda reads its columns by position.
    static const std::string kColumns =
        "SELECT Code, GroupCode, Name, Price, InitialRemainder, Amount, Income, Discard, IsService FROM Wares ";
    std::map<std::int32_t, TSoldWareRow> map;
    auto take = [&map](const std::vector<Variant>& v) {
        TSoldWareRow w;
        w.code = Int(v[0]);
        w.groupCode = Int(v[1]);
        w.name = Str(v[2]);
        w.price = Money(v[3]);
        w.initialRemainder = Dbl(v[4]);
        w.amount = Dbl(v[5]);
        w.income = Dbl(v[6]);
        w.discard = Dbl(v[7]);
        w.isService = Bool(v[8]);
        // A service has no stock, so whatever its quantity columns hold is kept out of the report.
        if (w.isService)
            w.initialRemainder = w.amount = w.income = w.discard = 0;
        return map.emplace(w.code, w).first;
    };
    // A service is listed only if it occurs in some sale; the quantity conditions also let in
    // services with leftover numbers, which are then zeroed.
    for (const auto& v : a.Query(kColumns + "WHERE InitialRemainder <> 0 OR Amount <> 0 OR Income <> 0 OR "
                                            "Discard <> 0 OR (IsService = ? AND EXISTS (SELECT WareCode FROM "
                                            "WareSell s WHERE s.WareCode = Wares.Code))",
                                 {a.BoolValue(true)})
                             .Rows)
        take(v);
    for (const auto& v : a.Query("SELECT s.WareCode, s.Amount, s.Cost, c.IsReturn, c.PaymentID FROM WareSell s "
                                 "INNER JOIN WareChecks c ON c.CheckID = s.CheckID")
                             .Rows) {
        const std::int32_t code = Int(v[0]);
        auto it = map.find(code);
        // A ware sold down to nothing, with no other movement, was not picked up above and is
        // fetched when its first sale line turns up.
        if (it == map.end()) {
            const auto row = a.Query(kColumns + "WHERE Code = ?", {Variant(code)});
            if (row.Rows.empty())
                continue;  // a line of a ware that is gone
            it = take(row.Rows[0]);
        }
        // A return counts against the sales: a returned line of 2 at a cost of 50 lowers the
        // quantity by 2 and the sum by 50.
        const int sign = Bool(v[3]) ? -1 : 1;
        const double qty = sign * Dbl(v[1]);
        const rtl::Currency sum = Money(Variant(sign * Dbl(v[2])));
        if (IsCashPaymentType(Int(v[4]))) {
            it->second.cashSellQuantity += qty;
            it->second.cashSellSum += sum;
        } else {
            it->second.cashlessSellQuantity += qty;
            it->second.cashlessSellSum += sum;
        }
    }
    std::vector<TSoldGroupRow> g;
    std::vector<TSoldWareRow> w;
    for (const auto& [code, ware] : map) {
        const auto group = ware.groupCode;  // clang 14 cannot capture a structured binding
        // Groups appear in the order in which their first ware comes up, and wares are ordered by
        // code, as the map is.
        auto it = std::find_if(g.begin(), g.end(), [group](const TSoldGroupRow& r) { return r.code == group; });
        if (it == g.end()) {
            TSoldGroupRow row;
            row.code = ware.groupCode;
            row.name = GetWareGroupName(ware.groupCode);
            g.push_back(row);
            it = g.end() - 1;
        }
        it->cashSellSum += ware.cashSellSum;
        it->cashlessSellSum += ware.cashlessSellSum;
        w.push_back(ware);
    }
    // The caller's lists are replaced only at the end, so an exception on the way leaves them as
    // they were.
    groups = std::move(g);
    wares = std::move(w);
}

// Loads each ware once and answers later requests from memory, so a change to the ware afterwards
// does not show up here.
const TWareInfo& TWareInfoCache::Get(std::int32_t code)
{
    auto it = items_.find(code);
    if (it != items_.end())
        return it->second;
    TWareInfo info;
    info.code = code;
    TWareRecord rec;
    // A deleted ware is cached as well, under a name made from its code and with the root group's
    // name, so old sales can still be listed and the lookup is not repeated.
    if (!storage_.LoadWare(code, rec, 0, false)) {
        info.name = "<удаленный товар " + std::to_string(code) + ">";
        info.groupName = storage_.GetWareGroupName(0);
    } else {
        info.name = rec.Name;
        info.groupCode = rec.GroupCode;
        info.unitCode = rec.UnitsCode;
        info.unitName = rec.UnitsName;
        info.isService = rec.IsService;
    }
    return items_.emplace(code, std::move(info)).first->second;
}

// ---- Pass-through ----

void TShopStorage::ExecSQL(const std::vector<std::string>& lines, const std::vector<Variant>& params)
{
    std::string sql;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The separator goes between lines only, so the text neither begins nor ends with a line
        // break.
        if (i)
            sql += "\r\n";
        sql += lines[i];
    }
    Adapter().Exec(sql, params);
}

// Turns a printf-like format into a statement with bound parameters: "A = %d AND B = %s" becomes
// "A = ? AND B = ?". The values themselves never enter the SQL text, so they need no quoting.
void TShopStorage::ExecSQLFmt(const std::string& format, const std::vector<Variant>& args)
{
    std::string sql;
    std::size_t used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            sql += format[i];
            continue;
        }
        // A percent sign at the very end gives a zero character here, which is none of the known
        // letters and ends in the exception below.
        const char d = i + 1 < format.size() ? format[i + 1] : '\0';
        ++i;
        // A doubled percent sign stands for a literal one, as LIKE patterns need, and uses up no
        // argument.
        if (d == '%') {
            sql += '%';
        } else if (d == 's' || d == 'd' || d == 'g') {
            sql += '?';
            ++used;
        } else {
            throw EInvalidOp("Неверный формат запроса: " + format);
        }
    }
    // The number of placeholders must match the arguments exactly, and this is found out before
    // anything is sent to the database.
    if (used != args.size())
        throw EInvalidOp("Неверный формат запроса: " + format);
    Adapter().Exec(sql, args);
}

// The table name is ignored: the one cache is dropped whichever table has changed.
void TShopStorage::RefreshTable(const std::string&) { FlushCaches(); }

void TShopStorage::SyncTable(const std::string&) { FlushCaches(); }


void TShopStorage::ExecSQL(const std::string& sql, const std::vector<Variant>& params) { Adapter().Exec(sql, params); }

std::int64_t TShopStorageAdapter::ExecEach(const std::string& sql, const std::vector<std::vector<Variant>>& rows)
{
    // Runs the statement once per row and adds up the affected rows. It opens no transaction, so
    // the rows before a failing one stay unless the caller has opened one.
    std::int64_t affected = 0;
    for (const std::vector<Variant>& row : rows)
        affected += Exec(sql, row).RowsAffected;
    return affected;
}

Variant TShopStorage::SelectValue(const std::string& sql, const std::vector<Variant>& params)
{
    return First(Adapter().Query(sql, params));
}

db::TDeskRows TShopStorage::OpenRecordSet(const std::string& sql, const std::vector<Variant>& params)
{
    return Adapter().Query(sql, params);
}

std::string TShopStorage::DateTimeToSQL(rtl::TDateTime value)
{
    // A date value counts in days, so 1e-5 is a little under a second: anything at or below it is
    // taken as "no date" and written as NULL.
    if (value.Value() <= 1e-5)
        return "NULL";
    return Adapter().DateTimeToSQL(value);
}

// ---- Configuration install ----

void TShopStorage::BeforeInstallConfig(TConfigInstallLog log, bool resynchronise)
{
    // First step of an install; InstallConfigSection follows for each section, then
    // AfterInstallConfig or AbortInstallConfig. State left from an earlier run is dropped here.
    installer_.reset();
    installLog_ = std::move(log);
    resyncFlag_ = false;
    // Without an installer the run still goes through: the sections are accepted and none is
    // written.
    if (!Adapter().IsFirebird() || !services_.fireConfigInstaller)
        return;
    installer_ = services_.fireConfigInstaller(installLog_);
    // Opened here and committed in AfterInstallConfig, so the sections of one install take effect
    // together.
    installer_->StartTransaction();
    if (resynchronise)
        installer_->ClearWares(false);
}

// Finds the section's kind in the table and calls the matching installer method. It answers true
// for unknown sections and on the desktop tables as well, so a configuration with unfamiliar parts
// does not stop the install.
bool TShopStorage::InstallConfigSection(const TRawConfigSection& section)
{
    if (!Adapter().IsFirebird())
        return true;
    // Adding a kind of section takes one row: its code, the words and version column for the log,
    // and the installer method.
    struct Kind {
        std::uint32_t code;
        const char* description;
        const char* column;
        void (IFireConfigInstaller::*install)(const TRawConfigSection&);
    };
    static const Kind kKinds[] = {
        {0x0C000404, "таблицы торговых объектов", "TrobjsVer", &IFireConfigInstaller::InstallTradeObjects},
        {0x0C000604, "справочника свойств товаров", "WareTableVer", &IFireConfigInstaller::InstallPropsForWares},
        {0x0C444402, "товаров", "WareTableVer", &IFireConfigInstaller::InstallWares},
        {0x0C888802, "единиц измерений товаров", "WareTableVer", &IFireConfigInstaller::InstallWareUnits},
        {0x0CCCCC03, "групп товаров", "WareTableVer", &IFireConfigInstaller::InstallWareGroups},
        {0x0CDDDD03, "удаленных параметров конфигурации", "DeletedItemsVer", &IFireConfigInstaller::DeleteItems},
        {0x0D000011, "справочника кодов алкогольной продукции", "WareTableVer",
         &IFireConfigInstaller::InstallAlcoWareTypes},
        {0x0D000014, "альтернативных рупп товаров", "WareTableVer", &IFireConfigInstaller::InstallAltWareGroups},
    };
    if (section.typeCode == 0x0D000006) {
        // This section carries nothing to install. It makes the wares sections after it start from
        // a cleared table, so it has to arrive before them.
        resyncFlag_ = true;
        return true;
    }
    for (const Kind& k : kKinds) {
        if (k.code != section.typeCode)
            continue;
        if (installLog_) {
            // The version serves the log line only; whether to install does not depend on it.
            const std::int32_t old = services_.stationVersion ? services_.stationVersion(k.column) : 0;
            installLog_("CI", rtl::Format("Установка %s, старая версия: %d, новая версия: %d%s",
                                          {k.description, old, section.newVersion,
                                           section.resync ? " (пересинхронизация)" : ""}));
        }
        if (!installer_)
            return true;
        // Clearing has to come before the install below, or the new wares would be wiped again.
        if (section.typeCode == 0x0C444402 && (section.resync || resyncFlag_)) {
            if (!resyncFlag_ && installLog_)
                installLog_("CI", "Очистка таблицы товаров ввиду пересинхронизации");
            installer_->ClearWares(true);
        }
        // On a resynchronisation the list of deleted items is not applied, and the section counts
        // as handled.
        if (section.typeCode == 0x0CDDDD03 && section.resync)
            return true;
        ((*installer_).*(k.install))(section);
        return true;
    }
    return true;
}

void TShopStorage::AfterInstallConfig()
{
    FlushCaches();
    if (installer_)
        installer_->CommitTransaction();
    // The log callback is released too, so nothing the caller tied to it is used after the install
    // has ended.
    installer_.reset();
    installLog_ = nullptr;
}

void TShopStorage::AbortInstallConfig()
{
    // Lets the installer go without committing.
    installer_.reset();
    installLog_ = nullptr;
}

void TShopStorage::PostEvent(const std::string& name)
{
    // Quietly does nothing before Init or on the desktop tables, so callers need not ask which
    // backend is open.
    if (!initialized_ || !Adapter().IsFirebird())
        return;
    // Firebird keeps unquoted names in upper case in its system tables, hence POSTEVENT. Asking
    // first gives a readable message in place of an SQL error from a database without the
    // procedure.
    if (Adapter()
            .Query("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'POSTEVENT'")
            .Rows.empty()) {
        const std::string text = "Процедура \"PostEvent\" не найдена";
        if (services_.showError)
            services_.showError(text, "Ошибка");
        else
            core::Log("ShopStorage", text);
        return;
    }
    Adapter().Exec("EXECUTE PROCEDURE POSTEVENT(?)", {Variant(name)});
}

std::function<void(bool locked)> TShopStorage::BackupLockAnnouncer(TShopStorage* storage)
{
    // An empty function comes back when there is nobody to notify, so the caller has to test it
    // before the call.
    if (!storage || !storage->IsInitialized() || !storage->Adapter().IsFirebird())
        return {};
    // Captures the bare pointer, so the storage must outlive the returned function.
    return [storage](bool locked) {
        // A notice that cannot be sent is logged and goes no further, so it does not abort the
        // work of the caller announcing the lock.
        try {
            if (locked)
                storage->PostDbLockedEvent();
            else
                storage->PostDbUnlockedEvent();
        } catch (const std::exception& e) {
            core::Log("ShopStorage", std::string("Событие архивирования БД Firebird не отправлено: ") + e.what());
        }
    };
}

std::int32_t TShopStorage::PickWareOrService(const std::string& arguments)
{
    // Without a picker the answer is -1, the same value the lookups above use for "no ware".
    return services_.pickWare ? services_.pickWare(arguments) : -1;
}

// ---- Caches ----

void TShopStorage::FlushCaches()
{
    // WareGroups holds this same plain mutex while it builds, so a flush from within the build
    // would lock up. The counter grows with each flush, even if nothing was cached.
    std::lock_guard<std::mutex> lock(cacheMutex_);
    groups_.reset();
    ++flushCount_;
}

void TShopStorage::UpdateVatRate()
{
    // Moves wares at 18 percent to 20. Wares with another rate, or with null for no VAT, are left
    // alone, and running it again finds nothing to change.
    Adapter().Exec("UPDATE Wares SET NDS = 20 WHERE NDS IS NOT NULL AND NDS = 18");
    FlushCaches();
}

// Drops the cached groups when an incoming event record shows that wares or groups have changed;
// other records pass without effect.
void TShopStorage::HandleDataRec(const void* record, std::size_t size)
{
    // The type byte follows the 8-byte time.
    if (record == nullptr || size < 9)
        return;
    // Read only after the size test above, since this byte lies just past the time and a shorter
    // buffer would not hold it.
    const std::uint8_t type = TDataRec::RecTypeOfBuffer(record);
    if (type == TypeCode(RecordType::WareChange) || type == TypeCode(RecordType::WareGroupChange)) {
        FlushCaches();
        return;
    }
    // Decoding the whole record is left to this one type, because only here does the answer depend
    // on its contents.
    if (type != TypeCode(RecordType::DeleteItem))
        return;
    std::unique_ptr<TDataRec> rec;
    try {
        rec = TDataRec::EmitCompleteRecordFromMem(record, static_cast<std::int64_t>(size));
    } catch (const rtl::Exception&) {
        return;  // a damaged record changes nothing
    }
    const auto* deleted = dynamic_cast<const TDeleteItemRec*>(rec.get());
    // The cast gives null if the decoded record is of another class, and then nothing is flushed.
    // Deletions of item kinds not listed here leave the cache in place.
    if (deleted && (deleted->it == 5 || deleted->it == 6 || deleted->it == 7 || deleted->it == 12 || deleted->it == 19))
        FlushCaches();
}

}  // namespace data
