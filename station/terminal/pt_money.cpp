/*
 * Keeps the terminal's fuelling jobs, advances, inserted cash and banknote counts in the database
 * and settles the money between them. A started pump job becomes an open row; when its sale ends
 * the row is completed, and money the customer did not use goes onto an advance found by receipt
 * code. Job, advance, cash and banknote writes that fail wait in memory, and Flush repeats them in
 * a fixed order. Scanning, starting and completing share the loaded advance in current_. Recover
 * belongs at program start with the database open: it takes back open jobs and turns leftover cash
 * into an advance.
 */
#include "station/terminal/pt_money.h"
#include "station/terminal/pt_screens.h"

#include <cmath>

#include "core/base/money/ucy.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/time/monotime.h"
#include "data/events/account_records.h"
#include "data/events/event_values.h"
#include "data/sqlite/sq_connection.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/pump_controller.h"
#include "devices/pumps/product_state.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"

namespace station::terminal {

namespace {

using data::Variant;
using data::VariantArray;

// Matched by position with JobValues, so a column added or moved here needs the same change there.
// rec_id is left out: Insert obtains it from the database and Update uses it as the key.
const std::vector<std::string>& JobColumns()
{
    static const std::vector<std::string> c = {
        "wsid",         "created_at",     "completed_at",  "state",      "receipt_id",         "fueling_point",
        "fuel_code",    "retail_price",   "pump_id",       "payment_method", "payment_code",   "advance_receipt_id",
        "req_sum",      "req_vol",        "req_by_sum",    "actual_sum", "actual_vol", "cash_received"};
    return c;
}

// Matched by position with AdvanceValues. Flush uses this list both for inserting and for
// updating, so an update rewrites the whole row and not just the remaining sum.
const std::vector<std::string>& AdvanceColumns()
{
    static const std::vector<std::string> c = {"receipt_id", "kind",     "created",  "initial_sum",
                                               "expires",    "remains",  "modified", "office_repaiddate"};
    return c;
}

Variant TextOrNull(const std::string& s) { return s.empty() ? Variant::Null() : Variant(s); }
// A value of exactly 0 stands for a date that is not set and is stored as null, for example the
// completion time of a job that is still open.
Variant DateOrNull(rtl::TDateTime t) { return t.Value() == 0 ? Variant::Null() : Variant(t); }

VariantArray JobValues(const TPtJobRecord& j)
{
    return {Variant(j.wsid),           DateOrNull(j.created_at),      DateOrNull(j.completed_at),
            Variant(int(j.state)),     TextOrNull(j.receipt_id),      Variant(j.fueling_point),
            Variant(j.fuel_code),      Variant(j.retail_price),       Variant(j.pump_id),
            Variant(int(j.payment_method)), Variant(j.payment_code),  TextOrNull(j.advance_receipt_id),
            Variant(j.req_sum),        Variant(j.req_vol),            Variant(j.req_by_sum),
            Variant(j.actual_sum),     Variant(j.actual_vol),         Variant(j.cash_received)};
}

// LoadAdvance takes any non-null office_repaiddate as proof that the office has repaid the
// advance, so a date that is not set must be stored as null. TDateTime counts days: a value below
// 1, such as 0 or 0.5, goes out as null.
VariantArray AdvanceValues(const TPtAdvanceRecord& a)
{
    return {TextOrNull(a.receipt_id), Variant(int(a.kind)),  DateOrNull(a.created), Variant(a.initial_sum),
            DateOrNull(a.expires),    Variant(a.remains),    DateOrNull(a.modified),
            a.office_repaiddate.Value() >= 1 ? Variant(a.office_repaiddate) : Variant::Null()};
}

// Str, Dbl and Int turn a null or empty value into an empty string or zero before any conversion
// is tried, so columns that were never filled load as defaults.
std::string Str(const Variant& v) { return v.IsNull() || v.IsEmpty() ? std::string() : rtl::VarToStr(v); }
double Dbl(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0.0 : rtl::VarToDouble(v); }
std::int32_t Int(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : rtl::VarToInt(v); }
rtl::TDateTime Date(const Variant& v) { return data::VariantToDateTime(v); }

// An index past the end of the row gives null instead of reading out of bounds. The null is static
// because a reference to it is returned.
const Variant& At(const VariantArray& row, std::size_t i)
{
    static const Variant none = Variant::Null();
    return i < row.size() ? row[i] : none;
}

std::string Money(double units) { return core::utils::CurrStr(rtl::Currency::FromDouble(units), true); }
std::string ShortDateTime(rtl::TDateTime t) { return rtl::FormatDateTime("ddddd t", t); }

std::string Describe(const std::exception& e) { return e.what(); }

}  // namespace

// ---- rows ----

void TPtJobRecord::Insert(data::TSqConnection& db)
{
    // Keeping the new key matters for retries: WriteJob inserts only while rec_id is 0, so once
    // the insert has succeeded a repeated write updates the same row and makes no second one.
    rec_id = static_cast<std::int32_t>(db.Insert("pt_jobs", JobColumns(), JobValues(*this)));
}

void TPtJobRecord::Update(data::TSqConnection& db)
{
    db.UpdateRow("pt_jobs", JobColumns(), JobValues(*this), "rec_id", Variant(rec_id));
}

void TPtJobRecord::Load(data::TSqConnection& db, std::int32_t recId)
{
    // The fields below are read by their position in this select, which differs from JobColumns:
    // receipt_id is at index 2 here and at index 4 there. Change the select and the indexes
    // together.
    const std::string sql = "select rec_id, wsid, receipt_id, created_at, completed_at, state, fueling_point, "
                            "fuel_code, retail_price, pump_id, payment_method, payment_code, advance_receipt_id, "
                            "req_sum, req_vol, req_by_sum, actual_sum, actual_vol, cash_received from pt_jobs where rec_id = " +
                            std::to_string(recId);
    const VariantArray row = db.SelectRow(sql);
    if (row.empty() || At(row, 0).IsNull() || At(row, 0).IsEmpty()) throw rtl::Exception("pt_job record not found");
    rec_id = Int(At(row, 0));
    wsid = Int(At(row, 1));
    receipt_id = Str(At(row, 2));
    created_at = Date(At(row, 3));
    completed_at = Date(At(row, 4));
    state = static_cast<std::uint8_t>(Int(At(row, 5)));
    fueling_point = Int(At(row, 6));
    fuel_code = Int(At(row, 7));
    retail_price = Dbl(At(row, 8));
    pump_id = Int(At(row, 9));
    payment_method = static_cast<std::uint8_t>(Int(At(row, 10)));
    payment_code = Int(At(row, 11));
    advance_receipt_id = Str(At(row, 12));
    req_sum = Dbl(At(row, 13));
    req_vol = Dbl(At(row, 14));
    req_by_sum = Int(At(row, 15)) != 0;
    actual_sum = Dbl(At(row, 16));
    actual_vol = Dbl(At(row, 17));
    cash_received = Dbl(At(row, 18));
}

// Searches the stored rows only. A job whose first write still waits is not found here, which is
// why the callers also look through open_.
std::optional<TPtJobRecord> FindJobByCode(data::TSqConnection& db, const std::string& code)
{
    const Variant id = db.SelectValue("select rec_id from pt_jobs where receipt_id = ?", VariantArray{Variant(code)});
    if (id.IsNull() || id.IsEmpty()) return std::nullopt;
    TPtJobRecord job;
    job.Load(db, rtl::VarToInt(id));
    return job;
}

void LoadAdvance(data::TSqConnection& db, TPtAdvanceRecord& a, std::int32_t recId)
{
    const VariantArray row = db.SelectRow(
        "select created, expires, remains, receipt_id, kind, initial_sum, modified, office_repaiddate from "
        "pt_advances where rec_id = " +
        std::to_string(recId));
    // A row without a receipt code is still accepted when it has a remaining sum. The check comes
    // before the record is touched, so a failed load leaves the caller's advance as it was.
    if (row.empty() || At(row, 3).IsEmpty() || (At(row, 3).IsNull() && At(row, 2).IsNull()))
        throw rtl::Exception("advance " + std::to_string(recId) + " is not found");
    a = TPtAdvanceRecord();
    a.rec_id = recId;
    a.created = Date(At(row, 0));
    a.expires = Date(At(row, 1));
    a.remains = Dbl(At(row, 2));
    a.receipt_id = Str(At(row, 3));
    a.kind = static_cast<std::uint8_t>(Int(At(row, 4)));
    a.initial_sum = Dbl(At(row, 5));
    a.modified = Date(At(row, 6));
    a.inoffice_repaid = !At(row, 7).IsNull() && !At(row, 7).IsEmpty();
    a.office_repaiddate = a.inoffice_repaid ? Date(At(row, 7)) : rtl::TDateTime{};
    // The loaded sum is the baseline for the journal: WriteAdvance reports the difference from it.
    // An advance loaded with 500.00 and then reduced to 200.00 is journalled as -300.00.
    a.loggedRemains = a.remains;
}

std::optional<TPtAdvanceRecord> FindAdvanceByCode(data::TSqConnection& db, const std::string& code)
{
    const Variant id =
        db.SelectValue("select rec_id from pt_advances where receipt_id = ?", VariantArray{Variant(code)});
    if (id.IsNull() || id.IsEmpty()) return std::nullopt;
    TPtAdvanceRecord a;
    LoadAdvance(db, a, rtl::VarToInt(id));
    return a;
}

// ---- the money path ----

TPtMoney::TPtMoney(TPtMoneyParts parts) : p_(std::move(parts)), key_(kBuiltInReceiptCodeKey)
{
    // Receipt codes are computed with this key and are what jobs and advances are stored and
    // looked up by. With a different key the same receipt gives a different code, and rows written
    // earlier are no longer found.
    if (p_.receiptKey) key_ = *p_.receiptKey;
    else
        core::Log("PT", "Ключ кода чека не задан (ReceiptCodeKey в nrpt.ini): используется встроенный ключ. "
                        "Задайте один и тот же ключ на всех терминалах сети.");
}

TPtMoney::~TPtMoney() = default;

// A clock supplied in the parts replaces the system clock for creation times, expiry checks and
// receipt identities alike, so these stay consistent with each other.
rtl::TDateTime TPtMoney::Now() const { return p_.now ? p_.now() : rtl::Now(); }

// Throws when there is no database. WriteJob catches this like any failed write, so a job started
// without a database is still kept in memory and marked as unwritten.
data::TSqConnection& TPtMoney::Db() const
{
    if (!p_.store) throw rtl::Exception("База данных терминала не открыта");
    return *p_.store;
}

// Logs first, then shows an error if there are screens to show it on. Notice differs only in
// showing an information frame, so both also work without an application or its screens.
void TPtMoney::Warn(const std::string& text)
{
    core::Log("PT", text);
    if (p_.app && p_.app->Screens()) p_.app->Screens()->Error(text, "ВНИМАНИЕ!");
}

void TPtMoney::Notice(const std::string& text)
{
    core::Log("PT", text);
    if (p_.app && p_.app->Screens()) p_.app->Screens()->Info(text, "ВНИМАНИЕ!");
}

void TPtMoney::Bell()
{
    if (p_.ringBell) p_.ringBell();
}

std::string TPtMoney::ReceiptCode(const TReceiptIdentity& id) const { return terminal::ReceiptCode(id, key_); }

TReceiptIdentity TPtMoney::NewReceiptIdentity() const
{
    return terminal::NewReceiptIdentity(p_.stationNumber, p_.installation, Now(),
                                        p_.micros ? p_.micros() : core::monotime::Micros());
}

std::string TPtMoney::NewTicketText() { return TicketText(NewReceiptIdentity()); }

// An empty result means the address is accepted; otherwise it is the text to show.
std::string TPtMoney::EmailError(const std::string& text)
{
    return IsValidReceiptEmail(text) ? std::string() : std::string("Некорректный E-mail");
}

// Remembers one identity per fuelling point, a later receipt replacing an earlier one. JobStarted
// takes it out again when the job of that point begins, so this has to be called before the start.
void TPtMoney::ReceiptPrinted(std::int32_t fuelingPoint, const TReceiptIdentity& id) { printed_[fuelingPoint] = id; }

// ---- pending writes ----

bool TPtMoney::WriteJob(TPtJobRecord& job)
{
    // Reports failure through the result and the unwritten mark, not by an exception. The message
    // is logged on the first failure only; repeated attempts would otherwise fill the log while
    // the database is unavailable. The next success clears the mark.
    try {
        if (job.rec_id == 0) job.Insert(Db());
        job.Update(Db());
        job.unwritten = false;
        return true;
    } catch (const std::exception& e) {
        if (!job.unwritten)
            core::Log("PT", "Задание терминала не записано, запись повторится: " + Describe(e));
        job.unwritten = true;
        return false;
    }
}

// Writes what waits: open jobs, completed jobs, advances, banknote counts, then the cash. It stops
// at the first failure and returns false, leaving that entry and all later ones for the next call.
// Each entry leaves its queue only after its write succeeded. True means nothing is left waiting.
bool TPtMoney::Flush()
{
    // Without a database nothing can be written, so the answer is simply whether anything waits.
    if (!p_.store) return PendingWrites() == 0;
    for (TPtJobRecord& job : open_)
        if (job.unwritten && !WriteJob(job)) return false;
    while (!unwrittenJobs_.empty()) {
        if (!WriteJob(unwrittenJobs_.front())) return false;
        unwrittenJobs_.erase(unwrittenJobs_.begin());
    }
    while (!unwrittenAdvances_.empty()) {
        TPendingAdvance& pa = unwrittenAdvances_.front();
        try {
            if (pa.isNew) {
                pa.advance.rec_id = static_cast<std::int32_t>(Db().Insert("pt_advances", AdvanceColumns(),
                                                                          AdvanceValues(pa.advance)));
            } else {
                Db().UpdateRow("pt_advances", AdvanceColumns(), AdvanceValues(pa.advance), "rec_id",
                               Variant(pa.advance.rec_id));
            }
        } catch (const std::exception& e) {
            core::Log("PT", "Аванс " + pa.advance.receipt_id + " не записан, запись повторится: " + Describe(e));
            return false;
        }
        // The caller's copy of the advance does not see the key given to the queued copy. It is
        // noted by receipt code so that WriteAdvance can hand it over.
        advanceIds_[pa.advance.receipt_id] = pa.advance.rec_id;
        // Journalled only after the row is stored. LogAdvance catches its own failures, so a
        // journal error does not put the row back in the queue or write it twice.
        LogAdvance(pa.advance, pa.isNew ? 0 : 1, pa.logAmount);
        // The advance in use may be the one just stored. It needs the new key for later updates,
        // and its journal baseline moves to the sum just reported.
        if (current_.receipt_id == pa.advance.receipt_id) {
            current_.rec_id = pa.advance.rec_id;
            current_.loggedRemains = pa.advance.remains;
        }
        unwrittenAdvances_.erase(unwrittenAdvances_.begin());
    }
    while (!unwrittenBills_.empty()) {
        auto it = unwrittenBills_.begin();
        try {
            // The count goes down only after its increment succeeded. If three notes wait and the
            // second write fails, two remain for the next attempt, and the first is not counted
            // twice.
            for (; it->second > 0; --it->second) IncrementBillCounter(it->first);
        } catch (const std::exception&) {
            return false;
        }
        unwrittenBills_.erase(it);
    }
    if (cashUnwritten_) {
        try {
            WriteCash();
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// Counts entries, not banknotes: three waiting notes of 100 and one of 500 add 2, one for each
// denomination. The sum is 0 exactly when Flush has nothing to do.
std::size_t TPtMoney::PendingWrites() const
{
    std::size_t n = unwrittenJobs_.size() + unwrittenAdvances_.size() + unwrittenBills_.size() + (cashUnwritten_ ? 1 : 0);
    for (const TPtJobRecord& j : open_) n += j.unwritten ? 1 : 0;
    return n;
}

// ---- jobs ----

void TPtMoney::JobStarted(pumps::TPump& pump)
{
    // Finds the code the job will be known by, registers the job, then clears the cash and charges
    // the advance. The order matters: RegisterJob reads the inserted cash, so ClearCash must come
    // after it. A failed registration is logged and does not stop the clearing or the charge.
    TPtApp& app = *p_.app;
    std::string code;
    if (app.PaymentMethod() == pmReceipt) {
        code = NewReceiptCode();
    } else if (pump.Job.ReceiptMode == 3) {
        // The code is taken from the ticket text the application holds. Text that cannot be parsed
        // leaves the code empty, and only a cash job then gets a replacement below.
        TReceiptIdentity id;
        if (ParseReceiptText(app.TicketText(), id)) code = ReceiptCode(id);
    } else if (pump.Job.ReceiptMode == 1) {
        auto it = printed_.find(pump.FpID());
        if (it != printed_.end()) {
            code = ReceiptCode(it->second);
            // Each printed identity serves one job. If it stayed, the next job on this fuelling
            // point could be registered under the previous customer's receipt.
            printed_.erase(it);
        }
    }
    if (code.empty() && app.PaymentMethod() == pmCash) {
        // A cash job must stay recoverable even when no receipt code reached
        // the terminal: it gets one of the terminal's own, so its row and any
        // remainder exist for the office.
        code = NewReceiptCode();
        core::Log("PT", "Код чека задания не получен от ККМ, заданию присвоен код терминала " + code);
    }
    if (!code.empty()) {
        try {
            RegisterJob(pump, code);
        } catch (const std::exception& e) {
            core::Log("PT", "Задание терминала не зарегистрировано: " + Describe(e));
        }
    }
    ClearCash();
    if (app.PaymentMethod() == pmReceipt && !current_.receipt_id.empty()) {
        // The whole ordered amount is charged at the start, and CompleteJob gives an underfill
        // back. From an advance of 500.00 an order for 300.00 leaves 200.00; if fuel for only
        // 120.00 is dispensed, 180.00 returns and the advance stands at 380.00.
        current_.remains -= pump.GetOrderedAmount();
        UpdateAdvance(current_);
    }
}

void TPtMoney::RegisterJob(pumps::TPump& pump, const std::string& code)
{
    TPtApp& app = *p_.app;
    TPtJobRecord job;
    job.created_at = Now();
    job.wsid = p_.wsid;
    job.fueling_point = pump.FpID();
    job.fuel_code = pump.ProductCode();
    job.retail_price = pump.GetPrice().ToDouble();
    job.pump_id = pump.ID();
    job.payment_method = app.PaymentMethod();
    job.payment_code = pump.Job.PaymentKind;
    if (app.PaymentMethod() == pmReceipt) job.advance_receipt_id = current_.receipt_id;
    // The pump gives its dose in millilitres while the row keeps litres, so a dose of 1560 is
    // stored as 1.56.
    job.req_vol = data::ml2l(pump.Job.Dose);
    job.req_sum = pump.GetOrderedAmount();
    job.req_by_sum = pump.Job.BySum || pump.Job.MoneyDose;
    // Taken before the job clears the inserted cash.
    if (app.PaymentMethod() == pmCash) job.cash_received = app.InsertedCash().ToDouble();
    job.receipt_id = code;
    job.state = 0;
    // The transaction number ties the job to this sale. FuelTransactionComplete compares it, so
    // the end of another sale on the same pump does not complete this job.
    job.transaction = pump.GetCtlTransaction();
    // The job is kept whatever the store answers: a row that could not be
    // written now is written later, and its completion still settles the
    // money.
    open_.push_back(job);
    // Older waiting writes are tried first. The new job is then written whatever Flush returned,
    // and if that fails too it stays in open_ marked as unwritten.
    Flush();
    WriteJob(open_.back());
}

// Completes the first open job that matches the pump and the transaction. A negative transaction,
// set by Recover, matches any sale of that pump. A sale without an open job, such as one not
// started from this terminal, is passed over.
void TPtMoney::FuelTransactionComplete(pumps::TPump& pump)
{
    for (std::size_t k = 0; k < open_.size(); ++k) {
        TPtJobRecord& job = open_[k];
        if (job.pump_id != pump.ID()) continue;
        if (job.transaction >= 0 && job.transaction != pump.GetCtlTransaction()) continue;
        // The job is copied and taken out of open_ before it is settled. The reference would
        // dangle after the erase, and a repeated report of the same sale finds no job and cannot
        // settle the money twice.
        TPtJobRecord done = job;
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
        CompleteJob(done, pump);
        return;
    }
}

rtl::Currency TPtJobRecord::Remainder() const
{
    // An open job has no final sum yet, so nothing is owed on it. Both sums are rounded before the
    // subtraction, and a sale above the order gives zero rather than a negative remainder: 1000.00
    // ordered and 640.25 sold leave 359.75.
    if (state == 0) return {};
    const rtl::Currency rest = core::ucy::RoundCurrency(rtl::Currency::FromDouble(req_sum)) -
                               core::ucy::RoundCurrency(rtl::Currency::FromDouble(actual_sum));
    return rest > rtl::Currency() ? rest : rtl::Currency();
}

void TPtMoney::CompleteJob(TPtJobRecord& job, pumps::TPump& pump)
{
    // Guards against settling twice: the state becomes 1 below, so a job that was already
    // completed is refused before any money is booked.
    if (job.state != 0) throw rtl::Exception("invalid job state on completion: " + std::to_string(job.state));
    job.completed_at = Now();
    job.actual_sum = pump.GetPaidAmount().ToDouble();
    job.actual_vol = data::ml2l(pump.GetPaidDose());
    job.state = 1;
    Flush();
    // The job has already left open_, so a failed write must be queued here or the completion
    // would be lost. The settling below goes on either way.
    if (!WriteJob(job)) unwrittenJobs_.push_back(job);
    // A small shortfall is not treated as an underfill. With a minimum of 100 ml, 100 ml short
    // returns nothing and 101 ml short returns the difference in money.
    const std::int32_t shortfall = data::l2ml(job.req_vol - job.actual_vol);
    const bool underfilled = shortfall > p_.minReturnDoseMl;
    if (job.payment_method == pmCash) {
        // The terminal gives no change: cash the dose did not use (100.00 of
        // diesel buys 1.56 l for 99.53, and the receipt says the 0.47 stays
        // on it) is the customer's on the receipt's code like an underfill,
        // instead of being kept by the station. The cash is the job's own
        // record of it: a job taken back after a restart knows only the
        // dose's money from the pump, and booked the 0.47 to nobody.
        rtl::Currency rest = underfilled ? job.Remainder() : rtl::Currency();
        const rtl::Currency paid = core::ucy::RoundCurrency(
            job.cash_received > 0 ? rtl::Currency::FromDouble(job.cash_received) : pump.Job.PaidSum);
        const rtl::Currency ordered = core::ucy::RoundCurrency(rtl::Currency::FromDouble(job.req_sum));
        // Both parts can apply together. With 100.00 inserted, 99.53 ordered and fuel for 60.00
        // dispensed, the underfill of 39.53 plus the unused 0.47 makes an advance of 40.00, which
        // is the cash less the fuel.
        if (paid > ordered) rest += paid - ordered;
        if (rest <= rtl::Currency()) return;
        TPtAdvanceRecord a;
        a.created = Now();
        // The remainder gets the same code as the job, so the customer's one receipt leads to
        // both. This is why JobInfoByCode looks for a job before it looks for an advance.
        a.receipt_id = job.receipt_id;
        a.kind = faJobRemainder;
        a.expires = AdvanceExpiryDate(Now(), PtParams().AdvanceExpirationDays);
        a.initial_sum = a.remains = rest.ToDouble();
        InsertAdvance(a);
    } else if (job.payment_method == pmReceipt && underfilled) {
        const double rest = job.Remainder().ToDouble();
        TPtAdvanceRecord a;
        bool found = false;
        // The advance in memory is preferred, as it is the copy already charged by JobStarted. The
        // database is asked when another receipt has been loaded since, or after a restart.
        if (current_.receipt_id == job.advance_receipt_id && !job.advance_receipt_id.empty()) {
            a = current_;
            found = true;
        } else {
            try {
                if (auto stored = FindAdvanceByCode(Db(), job.advance_receipt_id)) {
                    a = *stored;
                    found = true;
                }
            } catch (const std::exception& e) {
                core::Log("PT", "Аванс " + job.advance_receipt_id + " не прочитан: " + Describe(e));
            }
        }
        if (!found) {
            core::Log("PT", "Аванс " + job.advance_receipt_id + " задания " + job.receipt_id +
                                " не найден, недолив " + Money(rest) + " не возвращен на аванс");
            return;
        }
        a.remains += rest;
        UpdateAdvance(a);
        // Keeps the loaded advance in step with the refund. Without this its next update would
        // start from the old sum and overwrite the returned money.
        if (current_.receipt_id == a.receipt_id) current_ = a;
    }
}

// ---- advances ----

void TPtMoney::LogAdvance(const TPtAdvanceRecord& a, std::uint8_t operation, double amount)
{
    // The journal is optional. The amount is the initial sum for a new advance and otherwise the
    // signed change, negative when money was spent; the operation is 0 for an insert and 1 for an
    // update.
    if (!p_.logAdvance) return;
    data::TFuelAdvanceOperationRec r;
    r.reason = operation;
    r.identifier = a.receipt_id;
    r.amount = amount;
    r.expires = a.expires;
    r.remainingAmount = a.remains;
    r.initialAmount = a.initial_sum;
    r.kind = a.kind;
    r.created = a.created;
    try {
        p_.logAdvance(r);
    } catch (const std::exception& e) {
        core::Log("PT", "Операция аванса " + a.receipt_id + " не записана в журнал: " + Describe(e));
    }
}

// Queues the advance and tries to write it at once. True means no advance is waiting any more;
// false means the write is kept for a later Flush, so the caller need not repeat it.
bool TPtMoney::WriteAdvance(TPtAdvanceRecord& a, bool isNew)
{
    const double amount = isNew ? a.initial_sum : a.remains - a.loggedRemains;
    // An update of an advance whose earlier write waits joins that write.
    for (TPendingAdvance& pa : unwrittenAdvances_)
        if (pa.advance.receipt_id == a.receipt_id && !a.receipt_id.empty()) {
            const double logged = pa.advance.loggedRemains;
            pa.advance = a;
            pa.advance.loggedRemains = logged;
            pa.logAmount += isNew ? 0 : amount;
            a.loggedRemains = a.remains;
            return false;
        }
    TPendingAdvance pa{a, isNew, amount};
    unwrittenAdvances_.push_back(pa);
    a.loggedRemains = a.remains;
    Flush();
    // Flush stored a copy, so the key of a newly inserted row is fetched here. With rec_id still
    // 0, a later update of this record would address no row.
    if (unwrittenAdvances_.empty() && a.rec_id == 0) {
        auto it = advanceIds_.find(a.receipt_id);
        if (it != advanceIds_.end()) a.rec_id = it->second;
    }
    return unwrittenAdvances_.empty();
}

void TPtMoney::InsertAdvance(TPtAdvanceRecord& a)
{
    a.modified = Now();
    WriteAdvance(a, true);
}

void TPtMoney::UpdateAdvance(TPtAdvanceRecord& a)
{
    a.modified = Now();
    WriteAdvance(a, false);
}

bool TPtMoney::LoadCurrentAdvance(const std::string& code)
{
    // Waiting advances are searched first, because their sums are newer than the stored row or
    // they have no row yet. When nothing is found current_ stays unchanged, and UseReceipt empties
    // it itself.
    for (const TPendingAdvance& pa : unwrittenAdvances_)
        if (pa.advance.receipt_id == code) {
            current_ = pa.advance;
            return true;
        }
    std::optional<TPtAdvanceRecord> a = FindAdvanceByCode(Db(), code);
    if (!a) return false;
    current_ = *a;
    return true;
}

rtl::Currency TPtMoney::AdvanceRemaining() { return rtl::Currency::FromDouble(current_.remains); }

bool TPtMoney::AdvanceIsJobRemainder() { return current_.kind == faJobRemainder; }

rtl::TDateTime TPtMoney::AdvanceExpiry() { return AdvanceExpiryDate(Now(), PtParams().AdvanceExpirationDays); }

// The same scan means different things by state: on the receipt screen it selects an advance to
// pay with, on the home and message screens it only shows information. In other states it is
// ignored.
void TPtMoney::Barcode(const std::string& code, std::uint8_t state)
{
    if (state == ptsScanReceipt) UseReceipt(code);
    else if (state == ptsFpSelection || state == ptsMessage) JobInfoByCode(code);
}

void TPtMoney::UseReceipt(const std::string& text)
{
    TReceiptIdentity id;
    if (!ParseReceiptText(text, id)) {
        Bell();
        Notice("ШТРИХ-КОД НЕ РАСПОЗНАН");
        return;
    }
    const std::string code = ReceiptCode(id);
    Flush();
    if (!LoadCurrentAdvance(code)) {
        // Nothing can be paid with this receipt, so the advance loaded earlier is dropped. The job
        // is looked up just to tell the customer why there is no money on it.
        current_ = TPtAdvanceRecord();
        std::optional<TPtJobRecord> job = FindJobByCode(Db(), code);
        if (!job)
            for (const TPtJobRecord& j : open_)
                if (j.receipt_id == code) job = j;
        if (job)
            Notice(job->state != 0 ? "По этому чеку не было недолива" : "Заправка по этому чеку еще не окончена");
        else
            Notice("По этому чеку нет данных");
        return;
    }
    // This refers to current_ itself, and the messages below still read it, so it is emptied only
    // after them. The one path that keeps it is the confirmation, where the advance is about to be
    // used.
    const TPtAdvanceRecord& a = current_;
    // Sums are stored as floating point, so anything below one kopeck counts as spent instead of
    // comparing with zero.
    if (a.remains < 0.01) {
        Notice("Остаток по этому чеку израсходован");
    } else if (Now().Value() > a.expires.Value() && !a.inoffice_repaid) {
        Notice("Этот чек просрочен. \r\nОстаток " + Money(a.remains) + " можно получить в офисе организации");
    } else if (a.inoffice_repaid) {
        Notice("По этому чеку уже был осуществлён возврат в офисе организации. \r\nСумма возврата " + Money(a.remains) +
             "\r\nДата возврата " + rtl::FormatDateTime("dd.mm.yy hh:nn", a.office_repaiddate));
    } else {
        p_.app->SetState(ptsConfirmAdvancePayment);
        return;
    }
    current_ = TPtAdvanceRecord();
}

void TPtMoney::JobInfoByCode(const std::string& text)
{
    TReceiptIdentity id;
    if (!ParseReceiptText(text, id)) {
        Bell();
        Warn("ШТРИХ-КОД НЕ РАСПОЗНАН");
        return;
    }
    const std::string code = ReceiptCode(id);
    Flush();
    std::optional<TPtJobRecord> job = FindJobByCode(Db(), code);
    // An open job whose row could not be written is known only in memory, so open_ is searched
    // after the database.
    if (!job)
        for (const TPtJobRecord& j : open_)
            if (j.receipt_id == code) job = j;
    if (job) {
        managed_ = job;
        p_.app->SetState(ptsJobInfo);
        return;
    }
    std::optional<TPtAdvanceRecord> a = FindAdvanceByCode(Db(), code);
    if (!a) {
        Bell();
        Warn("По этому коду не найдено данных");
        return;
    }
    std::string body = "Чек выдан " + ShortDateTime(a->created) + " на сумму " + Money(a->initial_sum) + "\r\n";
    if (a->remains < 0.01) {
        body += "Остаток суммы полностью погашен";
    } else {
        body += "Остаток: " + Money(a->remains) + "\r\n";
        if (Now().Value() > a->expires.Value())
            body += "Чек просрочен. Остаток суммы можно получить в офисе организации.";
        else
            body += "Чек может быть использован для заправки до " + rtl::DateToStr(a->expires) + "\r\n\r\n" +
                    PtStrs().RemainsCanBeUsedByAdvancePaymentSelection;
    }
    p_.app->ShowMessage("Информация по чеку", "", kTimeoutLong, body);
}

// Lines are appended to what the caller already has. False means there is no advance under this
// code; a fully spent one still gives a line and true.
bool TPtMoney::AdvanceInfoLines(const std::string& code, std::vector<std::string>& lines)
{
    std::optional<TPtAdvanceRecord> a = FindAdvanceByCode(Db(), code);
    if (!a) return false;
    if (a->remains < 0.01) {
        lines.push_back(a->modified.Value() != 0 ? "Остаток суммы полностью погашен " + ShortDateTime(a->modified)
                                                 : "Остаток суммы полностью погашен");
        return true;
    }
    for (std::string& l : AdvanceRemainsLines(rtl::Currency::FromDouble(a->remains), a->expires,
                                              Now().Value() > a->expires.Value()))
        lines.push_back(std::move(l));
    return true;
}

// Shows the job chosen by JobInfoByCode and returns false when none was chosen. Advance lines are
// added only for a completed job, as a remainder is booked on completion. If the advance cannot be
// read, the job is still shown without them.
bool TPtMoney::ManagedJobScreen(std::string& subCaption, std::vector<std::string>& lines)
{
    if (!managed_ || !p_.app) return false;
    std::vector<std::string> advance;
    if (managed_->state != 0 && !managed_->receipt_id.empty()) {
        try {
            AdvanceInfoLines(managed_->receipt_id, advance);
        } catch (const std::exception& e) {
            core::Log("PT", "Аванс " + managed_->receipt_id + " не прочитан: " + Describe(e));
        }
    }
    const TPtJobScreen screen = JobScreen(*p_.app, *managed_, advance);
    subCaption = screen.subCaption;
    lines = screen.lines;
    return true;
}

void TPtMoney::RefuseFuelling()
{
    TPtApp& app = *p_.app;
    if (!app.Screens() ||
        !app.Screens()->Confirm("Вы действительно хотите отказаться от заправки и получить авансовый чек?",
                                "Подтвердите"))
        return;
    app.SetState(ptsAdvancePrinting);
    // The sum is set aside before the cash register is asked, because OnAdvanceRegistered works
    // from it. A register that is absent or refuses at once is handled as a failed print, so the
    // customer still gets a code.
    advanceCash_ = app.InsertedCash();
    if (!p_.ecr || !p_.ecr->RegisterAdvance(advanceCash_)) OnAdvanceRegistered(false, {});
}

void TPtMoney::OnAdvanceRegistered(bool success, const TReceiptIdentity& printed)
{
    // A zero sum means no advance is being registered. The sum is cleared below, so a second
    // answer for the same receipt creates no second advance.
    if (advanceCash_.Raw() == 0) return;
    TPtAdvanceRecord a;
    a.initial_sum = a.remains = advanceCash_.ToDouble();
    a.created = Now();
    if (success) {
        a.receipt_id = ReceiptCode(printed);
        a.expires = AdvanceExpiryDate(Now(), PtParams().AdvanceExpirationDays);
        a.kind = faAbortedCash;
    } else {
        a.receipt_id = NewReceiptCode();
        a.kind = faAbortedWithoutEcrCash;
        // Today's date without the time is already past: registered at 14:30, the advance expired
        // at 00:00 of that day. UseReceipt therefore refuses it for fuelling and sends the
        // customer to the office.
        a.expires = rtl::DateOf(Now());
    }
    // The advance goes in before the cash is cleared. If the program ends between the two steps
    // both records exist, and Recover looks for that pair; the other order could lose the money.
    InsertAdvance(a);
    advanceCash_ = rtl::Currency();
    ClearCash();
    if (success)
        p_.app->ShowMessage("Авансовый чек", "", kTimeoutLong,
                            "Возьмите чек аванса.\r\nЭтот чек можно использовать для заправки на этом терминале до "
                            "\r\n" +
                                rtl::DateToStr(a.expires) + "\r\n" +
                                "После этой даты остаток аванса можно получить в офисе организации.");
    else
        p_.app->ShowMessage("ОШИБКА", "", kTimeoutLong,
                            "Не удалось распечатать авансовый чек.\r\nДля получения денег в офисе потребуется дата, "
                            "время и место инцидента.\r\nСфотографируйте код или запишите пять-шесть символов с "
                            "начала кода\r\nЭтот код понадобится для подвтерждения в офисе\r\nКод:\r\n" +
                                a.receipt_id);
}

// ---- cash ----

void TPtMoney::WriteCash()
{
    // The amount is stored as the currency's raw integer, which avoids rounding; Recover reads it
    // back the same way. Each terminal has one row that is overwritten, and its time shows when
    // the cash last changed.
    const std::int64_t cash = p_.app ? p_.app->InsertedCash().Raw() : 0;
    try {
        Db().ExecSQLParams("insert into pt_inserted_cash(wsid, cash, modified) values (?, ?, ?) on conflict (wsid) "
                           "do update set cash = excluded.cash, modified = excluded.modified",
                           VariantArray{Variant(p_.wsid), Variant(static_cast<long long>(cash)), Variant(Now())});
        cashUnwritten_ = false;
    } catch (...) {
        cashUnwritten_ = true;
        // Passed on so that Flush stops and returns false; the flag set above makes the next Flush
        // try again.
        throw;
    }
}

void TPtMoney::ClearCash()
{
    // The amount in memory is cleared first, since WriteCash stores whatever the application holds
    // at that moment. If the write fails now, a later one still stores the current amount.
    if (p_.app) p_.app->SetInsertedCash(rtl::Currency());
    cashUnwritten_ = true;
    Flush();
}

// Changes only the amount in memory and tells the listeners. Storing it is left to the caller, as
// OnBanknote does by marking the cash as unwritten.
void TPtMoney::AddCash(rtl::Currency amount)
{
    core::Log(core::kLogLevelLog, "", "Получена купюра " + core::utils::CurrStr(amount, true));
    p_.app->SetInsertedCash(p_.app->InsertedCash() + amount);
    MoneyAcceptedEvent.Notify();
    // The home and cash screens show the money: the window shows them anew
    // (the cash screen's count starts again with it).
    if (p_.app->State() == ptsFpSelection || p_.app->State() == ptsCashInput) p_.app->StateChanged.Notify();
}

// Adds one banknote, creating the row with a count of 1 for the first of its denomination. It
// throws on failure, and Flush relies on this to keep the note waiting.
void TPtMoney::IncrementBillCounter(std::int32_t denomination)
{
    Db().ExecSQL("insert into pt_bill_counters values (" + std::to_string(p_.wsid) + ", " +
                 std::to_string(denomination) + ", 1) " +
                 "on conflict (wsid, bill_denomination) do update set counter = counter + 1");
}

void TPtMoney::OnBanknote(std::int32_t denomination)
{
    AddCash(rtl::Currency::FromInt(denomination));
    // The banknote is in the cash box whatever the store says: a count or
    // a cash write that fails waits and is made by the next write.
    ++unwrittenBills_[denomination];
    cashUnwritten_ = true;
    if (!Flush()) core::Log("PT", "Купюра " + std::to_string(denomination) + " не учтена в базе терминала, запись повторится");
    try {
        UpdateBillCountState();
    } catch (const std::exception& e) {
        core::Log("PT", "Количество купюр не прочитано: " + Describe(e));
    }
    TPtApp& app = *p_.app;
    pumps::TFuelingPoint* fp = app.SelectedFuelingPoint();
    if (!fp) return;
    // The dose is worked out for all the cash inserted so far. Once it reaches the largest dose
    // allowed, the acceptor is stopped so that the customer does not insert money that buys no
    // fuel. A maximum of 0 or less sets no limit.
    const std::int32_t dose = fp->AmountToDose(app.SelectedProductCode(), app.StationDoseRoundType(), app.InsertedCash());
    const std::int32_t max = app.MaxDoseMl();
    if (max > 0 && dose >= max && app.BillAcceptor()) app.BillAcceptor()->StopAndWait();
}

void TPtMoney::OnStateInfo(std::uint8_t code, const std::string& text, std::uint8_t device1, std::uint8_t device2,
                           bool accepting)
{
    TPtApp& app = *p_.app;
    // These codes end the acceptance if it was running; others are only logged. The terminal is
    // reset only when no cash is in, so a customer who has already paid keeps the current screen
    // and the money.
    const bool stops = code == 1 || code == 2 || code == 3 || (code >= 8 && code <= 12);
    if (accepting && stops) {
        if (app.BillAcceptor()) app.BillAcceptor()->StopAndWait();
        if (app.InsertedCash().Raw() == 0) app.SetState(ptsReset);
    }
    core::Log(core::kLogLevelLog, "",
              rtl::Format("BillAcceptor: Error: %s; with code: %d; and device error codes: %.2X, %.2X",
                          {text, int(code), int(device1), int(device2)}));
}

void TPtMoney::OnCassette(bool removed, rtl::TDateTime removalTime)
{
    const std::string text = removed ? "BillAcceptor: Кассета купюроприемника отсутствует, время снятия: " +
                                           rtl::DateTimeToStr(removalTime)
                                     : std::string("BillAcceptor: Кассета купюроприемника присутствует");
    core::Log(core::kLogLevelLog, "", text);
    if (p_.auditLog) p_.auditLog(text);
}

// Gives the number of banknotes and whether it is below the warning threshold. A sum over no rows
// is null in SQL, which is read as an empty box. With a threshold of 500, 499 is below and 500 is
// not.
std::pair<std::int32_t, bool> TPtMoney::ReadBillCount()
{
    const Variant v = Db().SelectValue("select sum(counter) from pt_bill_counters where wsid = " + std::to_string(p_.wsid));
    if (v.IsNull() || v.IsEmpty()) return {0, true};
    const std::int32_t count = rtl::VarToInt(v);
    return {count, count < PtParams().BillsThresholdToWarning};
}

void TPtMoney::UpdateBillCountState()
{
    const auto [count, below] = ReadBillCount();
    if (p_.acceptor) p_.acceptor->SetCashCount(count, !below);
}

void TPtMoney::PrintBillReport(bool withCollection)
{
    std::vector<std::string> lines = {"", withCollection ? "Отчет с инкассацией" : "Отчет без инкассации"};
    // Denominations with a zero count, as left by ResetBillCounters, are skipped. Three notes of
    // 100 and two of 500 give two lines and a total of 1300.
    auto rows = Db().OpenPackedRowset("select bill_denomination, counter from pt_bill_counters where wsid=" +
                                      std::to_string(p_.wsid) + " and counter<>0");
    std::int64_t total = 0;
    bool any = false;
    while (rows && rows->Next()) {
        const std::int64_t d = rows->AsInt64(0), c = rows->AsInt64(1);
        lines.push_back("");
        lines.push_back("Банкнот по " + std::to_string(d) + " руб.: " + std::to_string(c) + " шт.");
        total += d * c;
        any = true;
    }
    if (any) {
        lines.push_back("");
        lines.push_back("Общая сумма: " + std::to_string(total) + " руб.");
    } else {
        lines.push_back("");
        lines.push_back("Банкноты в денежном ящике отсутствуют.");
    }
    if (p_.ecr) p_.ecr->PrintNonFiscalDoc("Покупюрный отчет", lines);
}

void TPtMoney::ResetBillCounters()
{
    Db().ExecSQL("update pt_bill_counters set counter = 0 where wsid = " + std::to_string(p_.wsid));
}

void TPtMoney::CollectCash()
{
    if (p_.collectCash) p_.collectCash();
    // The report reads the counters, so it must be printed before they are set to zero. The
    // acceptor's count is refreshed last to show the emptied box.
    PrintBillReport(true);
    ResetBillCounters();
    UpdateBillCountState();
}

void TPtMoney::CashServiceItem(std::uint8_t code)
{
    // Waiting banknote counts are written first, because the report reads only the database.
    Flush();
    if (code == 2) PrintBillReport(false);
    else if (code == 3) CollectCash();
}

// ---- the start ----

void TPtMoney::Recover()
{
    // First the open jobs, then the cash. A job whose pump still holds its sale is put back into
    // open_ and completes through FuelTransactionComplete; one whose pump has nothing to report
    // stays open in the database and is only logged.
    data::TSqConnection& db = Db();
    std::vector<std::int32_t> ids;
    {
        // The keys are collected first and the rowset is closed at the end of this block, before
        // the loop runs its own queries on the same connection.
        auto rows = db.OpenPackedRowset("select rec_id from pt_jobs where state = 0 and wsid = " +
                                        std::to_string(p_.wsid) + " order by rec_id");
        while (rows && rows->Next()) ids.push_back(rows->AsInteger(0));
    }
    pumps::TForecourt* fc = p_.app ? p_.app->Forecourt() : nullptr;
    for (const std::int32_t id : ids) {
        TPtJobRecord job;
        job.Load(db, id);
        pumps::TPump* pump = fc ? fc->pumps.Find(job.pump_id) : nullptr;
        const bool settles = pump && (pump->AwaitsSettling() || pump->HasJob());
        if (!settles) {
            core::Log("PT", rtl::Format("Незавершенное задание терминала %d (чек %s, ТРК %d): ТРК не сообщает "
                                        "итог отпуска, задание оставлено открытым",
                                        {job.rec_id, job.receipt_id, job.fueling_point}));
            continue;
        }
        core::Log("PT", rtl::Format("Незавершенное задание терминала %d (чек %s, ТРК %d) будет завершено по "
                                    "итогу отпуска ТРК",
                                    {job.rec_id, job.receipt_id, job.fueling_point}));
        // The transaction number is not stored with the job, so after a restart any sale reported
        // by this pump is accepted as the job's.
        job.transaction = -1;
        open_.push_back(job);
        // The pump tells the sale it kept only once it is active. The
        // terminal activates a pump when a customer picks it, and that
        // customer found it still on the old sale ("Топливо недоступно"):
        // it is activated now, and the job settles as soon as its
        // controller answers.
        if (pump->AwaitsSettling() && pump->GetCtlState() == pumps::psInactive && pump->Controller())
            pump->Controller()->PostActivate(pump->GetPrice());
    }
    const Variant cash = db.SelectValue("select cash from pt_inserted_cash where wsid = " + std::to_string(p_.wsid));
    const std::int64_t raw = cash.IsNull() || cash.IsEmpty() ? 0 : rtl::VarToInt64(cash);
    if (raw > 0 && p_.app) {
        const rtl::Currency money = rtl::Currency::FromRaw(raw);
        // A run ended between the advance made of this cash and the reset
        // of the cash: the advance was created after the last banknote, for
        // the same sum. Only the reset is left, or the cash would come back
        // twice.
        const Variant made = db.SelectValue(
            "select count(*) from pt_advances a, pt_inserted_cash c where c.wsid = ? and a.kind in (?, ?) and "
            "abs(a.initial_sum * 10000 - c.cash) < 0.5 and a.created >= c.modified",
            VariantArray{Variant(p_.wsid), Variant(static_cast<int>(faAbortedCash)),
                         Variant(static_cast<int>(faAbortedWithoutEcrCash))});
        if (!made.IsNull() && !made.IsEmpty() && rtl::VarToInt(made) > 0) {
            core::Log("PT", "Внесенные наличные " + core::utils::CurrStr(money, true) +
                                " уже оформлены авансом до остановки программы");
            ClearCash();
            return;
        }
        core::Log("PT", "Внесенные наличные " + core::utils::CurrStr(money, true) +
                            " не были израсходованы до остановки программы: оформляется авансовый чек");
        // Restores the state RefuseFuelling would have left, so the rest runs as for a refused
        // fuelling: OnAdvanceRegistered creates the advance from advanceCash_ and then clears the
        // cash.
        p_.app->SetInsertedCash(money);
        advanceCash_ = money;
        if (!p_.ecr || !p_.ecr->RegisterAdvance(money)) OnAdvanceRegistered(false, {});
    }
}

}  // namespace station::terminal
