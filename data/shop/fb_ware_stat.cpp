/*
 * Builds the sales statistics of a shop shift from the receipt tables and keeps them in a single
 * module object. One path, started by AppendFbWareStatByRelay, cuts the shift into sale intervals,
 * stores their rows and receipt sums in one transaction, then compares the sold quantity with the
 * event file. The other path, Calculate, sums the sale lines by payment id and ware, then makes
 * three passes over those sums to fill the in-memory tables. The Shown methods filter these tables
 * by statCash_, so Calculate has to run before them. Sale lines with a bundling code are filed
 * under kBundlePaymentId on both paths.
 */
#include "data/shop/fb_ware_stat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <set>
#include <tuple>

#include "core/base/money/utils_money.h"
#include "data/events/event_enumeration.h"
#include "data/events/payment_types.h"
#include "data/events/record_type_codes.h"
#include "data/events/ware_sale_records.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

using rtl::Variant;

// A tenth of a second, expressed in days because date values here are day counts with a fraction.
constexpr double kCutTolerance = 0.1 / rtl::kSecsPerDay;

// A null reads as zero, here and in the helpers below, because outer joins and a SUM over no rows
// both deliver nulls that the sums must survive.
std::int32_t Int(const Variant& v) { return v.IsNull() ? 0 : rtl::VarToInt(v); }
double Dbl(const Variant& v) { return v.IsNull() ? 0 : rtl::VarToDouble(v); }
std::string Str(const Variant& v) { return v.IsNull() ? std::string() : rtl::VarToStr(v); }
double Days(const Variant& v) { return v.IsNull() ? 0 : rtl::VarToDateTime(v).Value(); }

// Goes through Currency so that taxes and totals are rounded by the shared money rule of RoundCurr
// and not by plain double rounding.
double RoundMoney(double x) { return core::utils::RoundCurr(rtl::Currency::FromDouble(x)).ToDouble(); }

// Tells whether a quantity vanishes at three decimals. With 0.0004 the product 0.4 rounds to 0, so
// the answer is true; with 0.0006 it rounds to 1 and the answer is false. This catches the tiny
// remainders doubles leave when sales and returns cancel out.
bool IsZeroInThousandths(double amount)
{
    return rtl::RoundToInt64(amount * 1000, rtl::Rounding::HalfAwayFromZero) == 0;
}

// The tax included in an amount at a percent rate.
double IncludedTax(double amount, double rate) { return amount - (amount - rate * amount / (rate + 100)); }

// The cast truncates, so a rate below one hundredth of a percent counts as no tax: 0.005 gives
// 0.5, cut to 0, while 20 gives 2000.
bool RateCounts(double rate) { return static_cast<std::int64_t>(rate * 100) != 0; }

// Rounds to three decimals before making text. Calculate uses the text as the key of the VAT rate
// table, so rates that differ only by floating-point noise must give the same string.
std::string RateText(double rate)
{
    return rtl::FloatToStr(rtl::RoundFloat(rate * 1000, rtl::Rounding::HalfAwayFromZero) / 1000);
}

// The sums of one ware under one payment id (or of one interval's line).
struct TSums {
    // cost sums the line costs as they are stored; self, orig and discounted sum unit prices
    // multiplied by quantity.
    double amount = 0, cost = 0, self = 0, orig = 0, discounted = 0;
    // sign is 1 for a sale and -1 for a return. Two pieces sold for 90 with a selfPrice of 30 and
    // an origPrice of 50 give amount 2, cost 90, self 60 and orig 100; returning one of them for
    // 45 leaves 1, 45, 30 and 50. lineCost already covers the whole line, so it must not be
    // multiplied by qty.
    void Add(double sign, double qty, double lineCost, double selfPrice, double origPrice, double discountedPrice)
    {
        amount += sign * qty;
        cost += sign * lineCost;
        self += sign * selfPrice * qty;
        orig += sign * origPrice * qty;
        discounted += sign * discountedPrice * qty;
    }
};

// The columns of one wares row that Calculate needs, kept so that each ware is queried once per
// run.
struct TWare {
    std::int32_t groupCode = 0;
    std::string name;
    std::int32_t units = 0;
    double nds = 0, np = 0;
};

// Working record of Calculate for one ware under one payment id. The descriptive fields are filled
// when the record is created, sums grows with each sale line, and ndsSum and npSum are valid only
// after the first pass has computed them from the finished cost.
struct TWareStatic {
    std::int32_t wareCode = 0, paymentId = 0, groupCode = 0;
    std::string groupName, wareName, unitsName, ndsText;
    double nds = 0, np = 0;
    TSums sums;
    double ndsSum = 0, npSum = 0;
};

// Orders rows by the fields of an index text ("GroupName;WareName").
template <class Row>
void SortByIndex(std::vector<Row>& rows, const std::string& index,
                 const std::function<Variant(const Row&, const std::string&)>& field)
{
    // Names are trimmed and lowered because the field callbacks compare them with lower-case
    // literals.
    std::vector<std::string> names;
    std::string cur;
    // The added semicolon closes the last name, so the loop needs no extra step after it. Empty
    // pieces, as in "a;;b", are dropped.
    for (char c : index + ";") {
        if (c == ';') {
            if (!cur.empty()) names.push_back(rtl::text::Lower(rtl::text::Trim(cur)));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Without a usable name the rows keep the order they were built in.
    if (names.empty()) return;
    // Stable, so rows equal in every named field keep their earlier order, which for mtWareStat is
    // payment id, then ware code.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        for (const std::string& n : names) {
            const Variant va = field(a, n), vb = field(b, n);
            // A field name the callback does not know yields null for every row, so it is passed
            // over and the next name decides.
            if (va.IsNull() || vb.IsNull()) continue;
            int c = 0;
            if (va.VType() == rtl::varString)
                c = rtl::text::CollateRu(rtl::VarToStr(va), rtl::VarToStr(vb));
            else
                c = rtl::VarToDouble(va) < rtl::VarToDouble(vb) ? -1 : rtl::VarToDouble(va) > rtl::VarToDouble(vb);
            // The first field that differs settles the order; later names only break ties.
            if (c != 0) return c < 0;
        }
        return false;
    });
}

// Shared by the three sorted tables, whose row types spell their fields differently. The name must
// arrive in lower case; an unknown one returns null, which SortByIndex ignores.
Variant CommonField(std::int32_t ware, std::int32_t group, const std::string& groupName, const std::string& wareName,
                    const std::string& name)
{
    if (name == "warecode") return Variant(ware);
    if (name == "groupcode") return Variant(group);
    if (name == "groupname") return Variant(groupName);
    if (name == "warename") return Variant(wareName);
    return Variant();
}

// The only owner of the module. Pointers and references handed out by the functions at the end
// become invalid when it is replaced or reset.
std::unique_ptr<TDmFbWareStat> g_module;

// The detail rows of the sale intervals, written through one prepared
// insert a block of rows at a time: a shift writes thousands of them, and a
// statement prepared again for each row spent most of the shift's time.
class TDetailRows {
public:
    // Number of rows collected before they are written, which also bounds how many the buffer
    // holds.
    static constexpr std::size_t kBlock = 512;

    explicit TDetailRows(data::TShopStorage& storage) : storage_(storage) {}
    // The values must follow the column order of the INSERT in Flush, as they are bound by
    // position.
    void Add(std::vector<Variant> row)
    {
        rows_.push_back(std::move(row));
        if (rows_.size() == kBlock) Flush();
    }
    // Has to be called once after the last Add: the destructor writes nothing, so a final block of
    // fewer than kBlock rows would otherwise be lost.
    void Flush()
    {
        if (rows_.empty()) return;
        storage_.ExecSQLEach(
            "INSERT INTO relay_sell_details (interval_code, ws_id, ware_code, payment_id, amount, cost, orig_cost, "
            "nds_sum, self_sum, ORIG_COST_BY_DOCUMENT) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            rows_);
        rows_.clear();
    }

private:
    // Held by reference, so the storage must outlive this object.
    data::TShopStorage& storage_;
    std::vector<std::vector<Variant>> rows_;
};

// A storage transaction rolled back unless committed.
class TStorageTransaction {
public:
    // The copy operations are deleted because two guards over one transaction would both try to
    // end it.
    explicit TStorageTransaction(data::TShopStorage& storage) : storage_(storage) { storage_.StartTransaction(); }
    TStorageTransaction(const TStorageTransaction&) = delete;
    TStorageTransaction& operator=(const TStorageTransaction&) = delete;
    ~TStorageTransaction()
    {
        // The state is asked first because code inside the scope, such as the table store in
        // Calculate, may already have rolled back. Errors of the rollback are swallowed: the
        // destructor can run while another exception is unwinding, and a second one escaping would
        // end the program.
        if (open_ && storage_.InTransaction()) {
            try {
                storage_.RollbackTransaction();
            } catch (...) {
            }
        }
    }
    void Commit()
    {
        open_ = false;
        storage_.CommitTransaction();
    }

private:
    data::TShopStorage& storage_;
    bool open_ = true;
};

}  // namespace

TDmFbWareStat::TDmFbWareStat(data::TShopStorage& storage, TFbWareStatServices services)
    : storage_(storage), services_(std::move(services))
{
}

// Stores the shift and then checks it against the event file. The check comes after the commit, so
// a mismatch is only logged and shown and does not undo the stored rows. A failure in StoreShift
// is rolled back, logged and passed on to the caller.
void TDmFbWareStat::AppendWareStatByRelay()
{
    if (!storage_.IsInitialized()) return;
    // Without a shift callback the default-constructed shift is used.
    const TWareStatShift shift = services_.shift ? services_.shift() : TWareStatShift{};
    data::WareSellLog("AWS", rtl::Format("Сохранение статистики продаж смены %d", {shift.relayId}));
    storage_.StartTransaction();
    try {
        StoreShift(shift);
        storage_.CommitTransaction();
    } catch (const std::exception& e) {
        // The transaction may already be closed when the error arrives, so it is rolled back only
        // while still open.
        if (storage_.InTransaction()) storage_.RollbackTransaction();
        data::WareSellLog("AWS", std::string("Статистика продаж не сохранена, транзакция отменена: ") + e.what());
        throw;
    } catch (...) {
        if (storage_.InTransaction()) storage_.RollbackTransaction();
        data::WareSellLog("AWS", "Статистика продаж не сохранена: транзакция отменена");
        throw;
    }
    data::WareSellLog("AWS", "Статистика продаж сохранена");

    // Without an event source there is nothing to compare with, and the work is finished.
    if (!services_.events) return;
    bool started = false;
    const double fromEvents = EventFileSoldQuantity(shift.start, &started);
    // Without the shift's start in the event file (a shift opened before
    // the file began) nothing was counted there: no comparison to make.
    if (!started) {
        data::WareSellLog("AWS", "Начало смены в файле событий не найдено: количество продаж не сверяется");
        return;
    }
    const double fromTables =
        Dbl(storage_.SelectValue("select Sum(case when isreturn = 1 then -1 else 1 end * Amount) from waresell"));
    // Quantities can be fractional and are summed as doubles in two different orders, so
    // differences up to 0.001 are taken as equal.
    if (std::fabs(fromEvents - fromTables) > 0.001) {
        data::WareSellLog("AWS",
                          rtl::Format("Количество в файле событий %g, в базе данных %g", {fromEvents, fromTables}));
        if (services_.showError)
            services_.showError(
                "Внимание! Количество операций с товарами в файле событий и в базе данных не "
                "совпадает. Обратитесь к разработчикам.",
                "Ошибка");
    }
}

// Adds up sold minus returned quantities from the first shift-start record at or after start up to
// the end of the events. Sales of 3 and 1.5 and a return of 1 give 3.5. started, which may be
// null, tells a real zero from a start that was not found.
double TDmFbWareStat::EventFileSoldQuantity(rtl::TDateTime start, bool* started)
{
    if (started) *started = false;
    auto events = services_.events ? services_.events() : nullptr;
    // The factory itself may deliver no reader; the result is then 0 with started left false.
    if (!events) return 0;
    double quantity = 0;
    bool counting = false;
    std::unique_ptr<data::TDataRec> rec;
    while (events->Next(rec)) {
        const int type = rec->RecType();
        if (!counting) {
            // An earlier shift's start record fails the time test, so sales of previous shifts are
            // skipped. The start record only switches counting on and is not examined as a sale.
            counting = type == data::TypeCode(data::RecordType::RelayStart) && rec->Time() >= start;
            if (counting && started) *started = true;
            continue;
        }
        if (type == data::TypeCode(data::RecordType::WareSell) || type == data::TypeCode(data::RecordType::WareRet)) {
            const auto* line = dynamic_cast<const data::TWareRec*>(rec.get());
            // A record with a sale code but another class carries no quantity to read and is
            // skipped.
            if (!line) continue;
            quantity += type == data::TypeCode(data::RecordType::WareSell) ? line->qty : -line->qty;
        }
    }
    return quantity;
}

// Does all the writing for one shift and relies on AppendWareStatByRelay for the surrounding
// transaction. The order matters: the relay row supplies the code for the intervals, and the
// intervals must be stored before the receipt query joins on them.
void TDmFbWareStat::StoreShift(const TWareStatShift& shift)
{
    data::TShopStorageAdapter& adapter = storage_.Adapter();
    const Variant S = adapter.DateTimeValue(shift.start), E = adapter.DateTimeValue(shift.end);
    // Draws the next number from a Firebird generator; RDB$DATABASE is used because it holds
    // exactly one row. Generators stand outside transactions, so a rolled-back run leaves gaps in
    // the codes.
    const auto genId = [this](const char* generator) {
        return Int(storage_.SelectValue(std::string("SELECT GEN_ID(") + generator + ", 1) FROM RDB$DATABASE"));
    };

    // The shift's row: reused while its start is the same to the millisecond.
    std::int32_t relayCode = 0;
    bool found = false;
    const db::TDeskRows relay =
        storage_.OpenRecordSet("SELECT code FROM relays WHERE relay_id = ?", {Variant(shift.relayId)});
    if (!relay.Rows.empty()) {
        relayCode = Int(relay.Rows.front()[0]);
        const double storedStart =
            Days(storage_.SelectValue("SELECT start_dt FROM relays WHERE code = ?", {Variant(relayCode)}));
        // The same relay_id is not enough to reuse the row: a start differing by a millisecond or
        // more means another shift, which gets its own row and code.
        found = std::fabs(storedStart - shift.start.Value()) * rtl::kMsecsPerDay < 1;
    }
    if (!found) {
        relayCode = genId("GEN_RELAYS_ID");
        storage_.ExecSQL(
            "INSERT INTO relays (code, relay_id, start_dt, end_dt, relay_order, firstOperatorId, "
            "secondOperatorId, thirdOperatorId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {Variant(relayCode), Variant(shift.relayId), S, E, Variant(shift.relayOrder), Variant(shift.operatorIds[0]),
             Variant(shift.operatorIds[1]), Variant(shift.operatorIds[2])});
        data::WareSellLog("AWS", rtl::Format("Смена %d записана под кодом %d", {shift.relayId, relayCode}));
    }

    // Cut times: goods documents, the shift's bounds, the midnights between.
    std::set<double> cuts;
    // Adds a time unless a neighbour on either side lies closer than the tolerance. With
    // 10:00:00.00 in the set, 10:00:00.05 is dropped and 10:00:00.20 is kept. The time added first
    // wins, so a document time stands in for a shift bound that nearly coincides with it.
    const auto addCut = [&cuts](double t) {
        auto it = cuts.lower_bound(t);
        if (it != cuts.end() && *it - t < kCutTolerance) return;
        if (it != cuts.begin() && t - *std::prev(it) < kCutTolerance) return;
        cuts.insert(t);
    };
    // Goods documents split the shift, so that sales before and after a document fall into
    // different intervals.
    for (const char* table : {"wareComings", "wareMovings", "wareOps"}) {
        const db::TDeskRows docs = storage_.OpenRecordSet(
            std::string("SELECT dateTime FROM ") + table + " WHERE dateTime >= ? AND dateTime < ?", {S, E});
        for (const auto& row : docs.Rows) addCut(Days(row[0]));
    }
    addCut(shift.start.Value());
    addCut(shift.end.Value());
    // floor + 1 is the first midnight after the start. A shift from 100.5 to 102.25 gets cuts at
    // 101 and 102.
    for (double day = std::floor(shift.start.Value()) + 1; day < shift.end.Value(); day += 1) addCut(day);
    // The set yields the times in ascending order, and adding the shift's start guarantees at
    // least one, so times.size() - 1 below cannot wrap around.
    const std::vector<double> times(cuts.begin(), cuts.end());

    // The sales into intervals.
    std::map<std::int32_t, std::pair<double, double>> taxes;  // ware -> (nds, np)
    for (const auto& row : storage_.OpenRecordSet("SELECT code, nds, np FROM wares").Rows)
        taxes[Int(row[0])] = {Dbl(row[1]), Dbl(row[2])};

    // Collects the rows of all intervals together, so one block may span several of them.
    TDetailRows details(storage_);
    using TKey = std::pair<std::int32_t, std::int32_t>;  // payment id, ware
    // Holds the sums of the current interval only; writeOut empties it before the next one begins.
    std::map<std::int32_t, std::map<TKey, TSums>> acc;   // by workstation
    double intervalStart = 0, intervalEnd = 0;
    bool any = false;
    // Sales may lie outside the shift's bounds, but the stored interval is kept within them.
    const auto clip = [&shift](double t) { return std::clamp(t, shift.start.Value(), shift.end.Value()); };
    // Stores the collected interval and resets the state for the next one.
    const auto writeOut = [&] {
        std::int32_t intervalCode = 0;
        bool written = false;
        for (const auto& [ws, sums] : acc) {
            for (const auto& [key, s] : sums) {
                // Wares whose sales and returns cancel out get no detail row. If this holds for
                // all of them, the interval row is not created either.
                if (IsZeroInThousandths(s.amount)) continue;
                // The interval row is written on the first row that counts and goes to the
                // database at once, while the details wait in the buffer, so its code exists
                // before any detail refers to it.
                if (!written) {
                    intervalCode = genId("GEN_RELAY_SELL_INTERVALS_ID");
                    storage_.ExecSQL(
                        "INSERT INTO relay_sell_intervals (code, relay_code, start_dt, end_dt) VALUES (?, ?, ?, ?)",
                        {Variant(intervalCode), Variant(relayCode),
                         adapter.DateTimeValue(rtl::TDateTime(clip(intervalStart))),
                         adapter.DateTimeValue(rtl::TDateTime(clip(intervalEnd)))});
                    written = true;
                }
                const auto tax = taxes.find(key.second);
                // A ware no longer listed in wares is kept, with a tax rate of 0.
                const double rate = tax == taxes.end() ? 0 : tax->second.first;
                // Order as in the INSERT of TDetailRows, with the ware before the payment id
                // although the key holds them the other way round. The tax is left unrounded: a
                // cost of 120 at rate 20 contains 20.
                details.Add({Variant(intervalCode), Variant(ws), Variant(key.second), Variant(key.first),
                             Variant(s.amount), Variant(s.cost), Variant(s.orig), Variant(IncludedTax(s.cost, rate)),
                             Variant(s.self), Variant(s.discounted)});
            }
        }
        acc.clear();
        any = false;
        intervalStart = intervalEnd = 0;
    };

    // Index of the cut that ends the interval being collected; 0 stands for the time before the
    // first cut.
    std::size_t current = 0;
    const db::TDeskRows lines = storage_.OpenRecordSet(
        "SELECT t1.warecode, t1.amount, t1.cost, t1.selfprice, t1.isreturn, t2.paymentID, t1.origPrice, "
        "t2.checkTime, t2.wsid, t1.BundlingCode, t1.discountedPrice FROM wareSell t1 INNER JOIN wareChecks t2 ON "
        "t1.checkID = t2.checkID ORDER BY t2.checkTime ASC");
    // Depends on the query's order by checkTime: the search for a cut only moves forward, and an
    // interval is finished as soon as a later one begins.
    for (const auto& row : lines.Rows) {
        const double checkTime = Days(row[7]);
        // Finds the first cut later than the receipt. With cuts at 8:00, 12:00 and 20:00, a
        // receipt at 9:00 gives 1, and one at exactly 12:00 gives 2 and so opens the next
        // interval.
        std::size_t i = current;
        while (i < times.size() && checkTime >= times[i]) ++i;
        // A receipt at or after the last cut stays in the last interval instead of running past
        // the end of the list.
        if (i >= times.size()) i = times.size() - 1;
        // Leaving index 0 writes nothing, so receipts earlier than the first cut are carried into
        // the interval that follows.
        if (i != current && current > 0) writeOut();
        current = i;
        // A line with a bundling code is filed under kBundlePaymentId, whatever the payment of its
        // receipt.
        const bool bundle = Int(row[9]) != 0;
        const TKey key{bundle ? kBundlePaymentId : Int(row[5]), Int(row[0])};
        acc[Int(row[8])][key].Add(Int(row[4]) == 1 ? -1 : 1, Dbl(row[1]), Dbl(row[2]), Dbl(row[3]), Dbl(row[6]),
                                  Dbl(row[10]));
        // An interval is stored from its first to its last receipt and not from cut to cut. The
        // receipt query below depends on these bounds being inclusive.
        if (!any) {
            intervalStart = checkTime;
            intervalEnd = checkTime;
            any = true;
        }
        intervalEnd = std::max(intervalEnd, checkTime);
    }
    // The loop writes an interval only when the next one starts, so the last one is still pending
    // here.
    if (any) writeOut();
    // Writes the incomplete last block.
    details.Flush();

    // Receipt counts and sums per interval.
    const db::TDeskRows groups = storage_.OpenRecordSet(
        " SELECT   relay_sell_intervals.code   as relayinterval,   warechecks.wsid             as wsid,   "
        "warechecks.isreturn         as isreturn,   warechecks.paymentid        as paymentID,   "
        "SUM(warechecks.checktotal)  as summ,   SUM(warechecks.sumdiscount) as discountsumm,   "
        "COUNT(warechecks.checkid)   as amount  FROM warechecks left outer JOIN relay_sell_intervals   on "
        "((warechecks.checktime >= relay_sell_intervals.start_dt) and       (warechecks.checktime <= "
        "relay_sell_intervals.end_dt))  GROUP BY relay_sell_intervals.code,           warechecks.wsid, "
        "warechecks.isreturn, warechecks.paymentid  ORDER BY relay_sell_intervals.code");
    // The rows stored for those intervals by an earlier run are read at
    // once; each group then adds to its stored row or makes a new one, and
    // the new and the changed rows go out through one prepared statement
    // each (a select and a write per group made the shift close wait on a
    // statement preparation per row).
    using TStatKey = std::array<std::int32_t, 4>;  // interval, workstation, return flag, payment
    // stored marks a row read from the table, which must be updated and not inserted; listed marks
    // a key already placed in order, so that it is written once.
    struct TStat {
        std::int32_t count = 0;
        double sum = 0, discount = 0;
        bool stored = false, listed = false;
    };
    std::map<TStatKey, TStat> stats;
    std::vector<TStatKey> order;
    {
        std::set<std::int32_t> intervals;
        // A receipt that fits no interval comes with a null code from the outer join; it reads as
        // 0 and is grouped under that number.
        for (const auto& row : groups.Rows) intervals.insert(Int(row[0]));
        std::vector<Variant> codes(intervals.begin(), intervals.end());
        // Limits the placeholders in one statement: 1200 codes are read in blocks of 500, 500 and
        // 200.
        constexpr std::size_t kInList = 500;
        for (std::size_t from = 0; from < codes.size(); from += kInList) {
            const std::vector<Variant> chunk(
                codes.begin() + static_cast<std::ptrdiff_t>(from),
                codes.begin() + static_cast<std::ptrdiff_t>(std::min(codes.size(), from + kInList)));
            std::string marks;
            // Builds one placeholder per code, so three codes give "?, ?, ?".
            for (std::size_t i = 0; i < chunk.size(); ++i) marks += i == 0 ? "?" : ", ?";
            for (const auto& r : storage_
                                     .OpenRecordSet("SELECT relay_interval_code, wsid, isreturn, paymentid, "
                                                    "checkamount, checksum, checkdiscountsum "
                                                    "FROM warecheck_stat WHERE relay_interval_code IN (" +
                                                        marks + ")",
                                                    chunk)
                                     .Rows) {
                const TStatKey key{Int(r[0]), Int(r[1]), Int(r[2]), Int(r[3])};
                // Of two stored rows with one key the first found is the
                // one added to, as a select of the key would give it.
                stats.try_emplace(key, TStat{Int(r[4]), Dbl(r[5]), Dbl(r[6]), true, false});
            }
        }
    }
    for (const auto& row : groups.Rows) {
        const TStatKey key{Int(row[0]), Int(row[1]), Int(row[2]), Int(row[3])};
        // A key with no stored row starts from zero with stored false, which sends it to the
        // inserts.
        TStat& stat = stats[key];
        if (!stat.listed) order.push_back(key);
        stat.listed = true;
        // Added to what was read: a stored count of 5 and a group of 3 are written back as 8.
        stat.count += Int(row[6]);
        stat.sum += Dbl(row[4]);
        stat.discount += Dbl(row[5]);
    }
    std::vector<std::vector<Variant>> inserts, updates;
    // Walks order and not stats, so stored rows that no group touched are not rewritten.
    for (const TStatKey& key : order) {
        const TStat& s = stats.at(key);
        // The two statements bind by position in different orders: the update takes the values
        // first and the key last, the insert the key first.
        if (s.stored)
            updates.push_back({Variant(s.count), Variant(s.sum), Variant(s.discount), Variant(key[0]), Variant(key[1]),
                               Variant(key[2]), Variant(key[3])});
        else
            inserts.push_back({Variant(key[0]), Variant(key[1]), Variant(key[2]), Variant(key[3]), Variant(s.count),
                               Variant(s.sum), Variant(s.discount)});
    }
    if (!inserts.empty())
        storage_.ExecSQLEach(
            " INSERT INTO warecheck_stat (relay_interval_code, wsid, isreturn, paymentid,   "
            "checkamount, checksum, checkdiscountsum)  VALUES (?, ?, ?, ?, ?, ?, ?) ",
            inserts);
    if (!updates.empty())
        storage_.ExecSQLEach(
            "UPDATE warecheck_stat SET checkamount = ?, checksum = ?, checkdiscountsum = ? WHERE "
            "relay_interval_code = ? AND wsid = ? AND isreturn = ? AND paymentid = ?",
            updates);
}

// Fills the goods movement table in two steps. Wares with sales take their realization from the
// sale lines, net of returned amounts; the other wares that have any stock figures take it from
// the stock balance.
void TDmFbWareStat::BuildShopMoving()
{
    mtShopMoving.clear();
    // Codes already added from the sales, so the second step does not list them again.
    std::set<std::int32_t> listed;
    const db::TDeskRows sold = storage_.OpenRecordSet(
        "Select t1.WareCode, Sum(t1.Amount - t1.RETURNEDAMOUNT) as Realization  From WareSell t1 Where (t1.ISRETURN = "
        "0) AND ((t1.Amount - t1.RETURNEDAMOUNT) > 0) Group By t1.WareCode");
    for (const auto& row : sold.Rows) {
        const std::int32_t code = Int(row[0]);
        const db::TDeskRows ware = storage_.OpenRecordSet(
            "Select  wares.GroupCode, Name, InitialRemainder, Income, Discard, Amount, GroupName from wares left outer "
            "join waregroups on wares.groupcode=waregroups.groupcode where code = ?",
            {Variant(code)});
        TShopMovingRow r;
        r.Code = code;
        // A sold ware missing from wares is still listed with its code and realization; its other
        // fields keep their defaults.
        if (!ware.Rows.empty()) {
            const auto& w = ware.Rows.front();
            r.GroupCode = Int(w[0]);
            r.Name = Str(w[1]);
            r.InitialRemainder = Dbl(w[2]);
            r.Income = Dbl(w[3]);
            r.Discard = Dbl(w[4]);
            r.Amount = Dbl(w[5]);
            r.GroupName = Str(w[6]);
        }
        r.Realization = Dbl(row[1]);
        mtShopMoving.push_back(r);
        listed.insert(code);
    }
    // Here realization is whatever the balance does not explain: an initial 10, an income of 5, a
    // discard of 2 and a present amount of 9 give 4.
    const db::TDeskRows moved = storage_.OpenRecordSet(
        "Select  wares.GroupCode, Code, Name, InitialRemainder, Income, Discard, Amount,  (InitialRemainder + Income - "
        "Discard) - Amount as Realization, GroupName  from wares left outer join waregroups on "
        "wares.groupcode=waregroups.groupcode where (InitialRemainder + Amount + Income + Discard) > 0  order by 1, 2");
    for (const auto& w : moved.Rows) {
        if (listed.count(Int(w[1]))) continue;
        TShopMovingRow r;
        r.GroupCode = Int(w[0]);
        r.Code = Int(w[1]);
        r.Name = Str(w[2]);
        r.InitialRemainder = Dbl(w[3]);
        r.Income = Dbl(w[4]);
        r.Discard = Dbl(w[5]);
        r.Amount = Dbl(w[6]);
        r.Realization = Dbl(w[7]);
        r.GroupName = Str(w[8]);
        mtShopMoving.push_back(r);
    }
}

// Reads the sale lines once, sums them by payment id and ware, and derives each table from those
// sums. The order of the passes matters: the first computes the taxes the other two copy, and the
// first-level groups are built from the finished group rows. If the storage is not initialized,
// the totals come back as zero.
TWareStatTotals TDmFbWareStat::Calculate(bool allWorkstations, bool store, const std::string& indexFieldNames,
                                         std::int32_t wsid)
{
    TWareStatTotals totals;
    mtWareStat.clear();
    mtWareStatByGroup.clear();
    mt1stLevelGroupsStat.clear();
    if (storage_.IsInitialized()) {
        // Every read in one transaction: one consistent view of the tables,
        // and no transaction started and committed per statement.
        TStorageTransaction reading(storage_);
        mtWareStatGroupPayment.clear();
        mtWareStatToShow.clear();
        mtIngredientsStatToShow.clear();
        mtNdsSetStat.clear();
        BuildShopMoving();

        std::map<std::int32_t, std::string> groupNames, unitNames;
        for (const auto& row : storage_.OpenRecordSet("SELECT groupCode, groupName FROM wareGroups").Rows)
            groupNames[Int(row[0])] = Str(row[1]);
        for (const auto& row : storage_.OpenRecordSet("SELECT code, name FROM unitDict").Rows)
            unitNames[Int(row[0])] = Str(row[1]);

        // The outer join keeps sale lines without a receipt; their payment id is null and reads as
        // 0.
        std::string sql =
            "SELECT t1.warecode, t1.amount, t1.cost, t1.selfprice, t1.isreturn, t2.paymentID, t1.origPrice, "
            "t1.BundlingCode, t1.discountedPrice FROM waresell t1 LEFT OUTER JOIN wareChecks t2 ON t1.checkID = "
            "t2.checkID";
        std::vector<Variant> params;
        if (!allWorkstations) {
            sql += " WHERE t1.wsid=?";
            params.push_back(Variant(wsid));
        }
        // An empty optional remembers that a ware was not found, so that its further lines do not
        // repeat the query.
        std::map<std::int32_t, std::optional<TWare>> wares;
        // Being an ordered map, it also sets the order in which the passes meet the entries: by
        // payment id, then by ware code.
        std::map<std::pair<std::int32_t, std::int32_t>, TWareStatic> statics;  // (payment id, ware)
        for (const auto& row : storage_.OpenRecordSet(sql, params).Rows) {
            const std::int32_t code = Int(row[0]);
            auto found = wares.find(code);
            if (found == wares.end()) {
                const db::TDeskRows w = storage_.OpenRecordSet(
                    "SELECT groupCode, name, units, nds, np FROM wares where code = ?", {Variant(code)});
                std::optional<TWare> ware;
                if (!w.Rows.empty())
                    ware = TWare{Int(w.Rows[0][0]), Str(w.Rows[0][1]), Int(w.Rows[0][2]), Dbl(w.Rows[0][3]),
                                 Dbl(w.Rows[0][4])};
                found = wares.emplace(code, ware).first;
            }
            // Lines of a ware that is not in wares are left out of every table filled from these
            // sums and out of the totals.
            if (!found->second) continue;
            const TWare& ware = *found->second;
            const std::int32_t pid = Int(row[7]) != 0 ? kBundlePaymentId : Int(row[5]);
            auto [it, created] = statics.try_emplace({pid, code});
            TWareStatic& s = it->second;
            // The names and rates are the same for every line of the key, so they are copied only
            // once.
            if (created) {
                s.wareCode = code;
                s.paymentId = pid;
                s.groupCode = ware.groupCode;
                auto g = groupNames.find(ware.groupCode);
                // A group that no longer exists gets a made-up name with its code, stored in the
                // map so that all its wares share it.
                if (g == groupNames.end())
                    g = groupNames.emplace(ware.groupCode, "УдаленнаяГруппа" + std::to_string(ware.groupCode)).first;
                s.groupName = g->second;
                const auto u = unitNames.find(ware.units);
                s.unitsName = u == unitNames.end() ? std::string() : u->second;
                s.wareName = ware.name;
                s.nds = ware.nds;
                s.np = ware.np;
                s.ndsText = RateText(ware.nds);
            }
            s.sums.Add(Int(row[4]) == 1 ? -1 : 1, Dbl(row[1]), Dbl(row[2]), Dbl(row[3]), Dbl(row[6]), Dbl(row[8]));
        }

        // First pass: taxes, the group tables and the totals.
        const auto groupRow = [this](std::int32_t code, const std::string& name) -> TWareStatByGroupRow& {
            // Returns the group's row, creating it at the first ware. The caller finishes with the
            // reference before the next call can append another row.
            for (auto& r : mtWareStatByGroup)
                if (r.GroupCode == code) return r;
            mtWareStatByGroup.emplace_back();
            mtWareStatByGroup.back().GroupCode = code;
            mtWareStatByGroup.back().GroupName = name;
            return mtWareStatByGroup.back();
        };
        // Named, not bound: a lambda below takes it, which clang 14 refuses for a binding.
        for (auto& entry : statics) {
            // This pass includes the bundle entries, which the second pass skips and the third
            // sends to the ingredients.
            auto& s = entry.second;
            const double c = s.sums.cost;
            // The np tax is taken out of the full cost first, and nds is then computed on the
            // rest. A cost of 126 with np 5 and nds 20 gives 6 and then, from 120, 20. Swapping
            // the two lines would change both results.
            s.npSum = RateCounts(s.np) ? RoundMoney(IncludedTax(c, s.np)) : 0;
            s.ndsSum = RateCounts(s.nds) ? RoundMoney(IncludedTax(c - s.npSum, s.nds)) : 0;
            TWareStatByGroupRow& g = groupRow(s.groupCode, s.groupName);
            // The difference between the cost at the original price and the cost actually charged:
            // 100 against 90 gives a discount of 10.
            const double discount = s.sums.orig - c;
            if (data::IsCashPaymentType(s.paymentId)) {
                g.Cash += c;
                g.NdsSum += s.ndsSum;
                g.NpSum += s.npSum;
                g.CashDiscount += discount;
                totals.cash += c;
            } else {
                g.CashlessSum += c;
                g.NdsCashlessSum += s.ndsSum;
                g.CashlessDiscount += discount;
                totals.cashless += c;
            }
            g.DiscountSum += discount;
            // List payment types are folded into one code, so a group has a single row for all of
            // them together.
            const std::int32_t type = data::IsListPaymentType(s.paymentId) ? 0x20000000 : s.paymentId;
            auto p = std::find_if(mtWareStatGroupPayment.begin(), mtWareStatGroupPayment.end(),
                                  [&](const auto& r) { return r.GroupCode == s.groupCode && r.PaymentType == type; });
            if (p == mtWareStatGroupPayment.end()) {
                TWareStatGroupPaymentRow r;
                r.GroupCode = s.groupCode;
                r.GroupName = s.groupName;
                r.PaymentType = type;
                // Without a naming callback the number itself serves as the name.
                r.PaymentName = services_.paymentTypeName ? services_.paymentTypeName(type) : std::to_string(type);
                mtWareStatGroupPayment.push_back(r);
                // push_back may move the rows, so the iterator is taken anew and not reused.
                p = std::prev(mtWareStatGroupPayment.end());
            }
            p->Cost += c;
        }
        // Within one payment type the groups stay in the order in which they were first met.
        std::stable_sort(mtWareStatGroupPayment.begin(), mtWareStatGroupPayment.end(),
                         [](const auto& a, const auto& b) { return a.PaymentType < b.PaymentType; });

        // First-level groups.
        std::map<std::int32_t, std::int32_t> parents;
        for (const auto& row : storage_.OpenRecordSet("SELECT groupCode, parentGroupCode FROM wareGroups").Rows) {
            const std::int32_t code = Int(row[0]), parent = Int(row[1]);
            // A group 0 whose parent is also 0 would look like a child of the root; -1 marks it as
            // the end of the climb.
            parents[code] = code == 0 && parent == 0 ? -1 : parent;
        }
        for (const TWareStatByGroupRow& g : mtWareStatByGroup) {
            std::int32_t code = g.GroupCode;
            std::optional<std::int32_t> first;
            // Climbs to the ancestor whose parent is 0: with 30 under 12, 12 under 5 and 5 under
            // 0, the result is 5. The step limit ends the climb when the parent links form a
            // circle.
            for (std::size_t steps = 0; steps <= parents.size(); ++steps) {
                const auto p = parents.find(code);
                if (p == parents.end() || p->second == -1) break;
                if (p->second == 0) {
                    first = code;
                    break;
                }
                code = p->second;
            }
            // A group whose chain breaks off, for example because it was deleted, has no
            // first-level ancestor and adds to no row of this table.
            if (!first || *first <= 0) continue;
            auto f = std::find_if(mt1stLevelGroupsStat.begin(), mt1stLevelGroupsStat.end(),
                                  [&](const auto& r) { return r.GroupCode == *first; });
            if (f == mt1stLevelGroupsStat.end()) {
                const Variant name =
                    storage_.SelectValue("SELECT groupName FROM wareGroups WHERE groupCode = ?", {Variant(*first)});
                TFirstLevelGroupStatRow r;
                r.GroupCode = *first;
                r.GroupName = name.IsNull() || name.IsEmpty() ? "<Группа " + std::to_string(*first) + ">" : Str(name);
                mt1stLevelGroupsStat.push_back(r);
                f = std::prev(mt1stLevelGroupsStat.end());
            }
            f->Cash += g.Cash;
            f->NdsSum += g.NdsSum;
            f->NpSum += g.NpSum;
            f->CashlessSum += g.CashlessSum;
            f->NdsCashlessSum += g.NdsCashlessSum;
        }

        // Second pass: the per-ware rows and the VAT rates.
        const bool byNds = services_.showWaresByNds && services_.showWaresByNds();
        // Named, not bound: a lambda below takes it, which clang 14 refuses for a binding.
        for (const auto& entry : statics) {
            const auto& s = entry.second;
            // Bundle parts are kept out of the per-ware rows, and so out of the WareStat table and
            // the VAT rates as well.
            if (s.paymentId == kBundlePaymentId) continue;
            // The values are positional and must follow the field order of the row type.
            mtWareStat.push_back({s.wareCode, s.groupCode, s.groupName, s.wareName, s.unitsName, s.sums.amount,
                                  s.sums.cost, s.ndsSum, s.npSum, s.sums.self, s.paymentId, s.sums.orig});
            if (!byNds) continue;
            auto n = std::find_if(mtNdsSetStat.begin(), mtNdsSetStat.end(),
                                  [&](const auto& r) { return r.NDSset == s.ndsText; });
            if (n == mtNdsSetStat.end()) {
                mtNdsSetStat.emplace_back();
                mtNdsSetStat.back().NDSset = s.ndsText;
                n = std::prev(mtNdsSetStat.end());
            }
            n->Cost += s.sums.cost;
            n->NdsSum += s.ndsSum;
            n->NpSum += s.npSum;
            n->SelfCost += s.sums.self;
            n->OrigCost += s.sums.orig;
            // Overwritten by each entry, so it ends as the highest payment id with this rate,
            // since the entries come in ascending order.
            n->PaymentID = s.paymentId;
            // The cash part is kept in addition to the sums above, which cover both kinds of
            // payment.
            if (data::IsCashPaymentType(s.paymentId)) {
                n->CashNdsSumm += s.ndsSum;
                n->CashCost += s.sums.cost;
                n->CashOrigCost += s.sums.orig;
            }
        }

        // Third pass: the display rows and the ingredients.
        // Named, not bound: a lambda below takes it, which clang 14 refuses for a binding.
        for (const auto& entry : statics) {
            const auto& s = entry.second;
            // Bundle parts show only quantity and self cost, and take no part in the sale rows
            // below.
            if (s.paymentId == kBundlePaymentId) {
                auto r = std::find_if(mtIngredientsStatToShow.begin(), mtIngredientsStatToShow.end(),
                                      [&](const auto& x) { return x.WareCode == s.wareCode; });
                if (r == mtIngredientsStatToShow.end()) {
                    TIngredientStatRow row;
                    row.WareCode = s.wareCode;
                    row.GroupCode = s.groupCode;
                    row.GroupName = s.groupName;
                    row.WareName = s.wareName;
                    row.UnitName = s.unitsName;
                    mtIngredientsStatToShow.push_back(row);
                    r = std::prev(mtIngredientsStatToShow.end());
                }
                r->Amount += s.sums.amount;
                r->SelfCost += s.sums.self;
                continue;
            }
            // All payments of a ware share one row: 2 pieces paid in cash and 3 cashless give
            // amount 2 and cashlessAmount 3.
            auto r = std::find_if(mtWareStatToShow.begin(), mtWareStatToShow.end(),
                                  [&](const auto& x) { return x.wareCode == s.wareCode; });
            if (r == mtWareStatToShow.end()) {
                TWareStatToShowRow row;
                row.wareCode = s.wareCode;
                row.groupCode = s.groupCode;
                row.groupName = s.groupName;
                row.wareName = s.wareName;
                row.unitsName = s.unitsName;
                mtWareStatToShow.push_back(row);
                r = std::prev(mtWareStatToShow.end());
            }
            if (data::IsCashPaymentType(s.paymentId)) {
                r->amount += s.sums.amount;
                r->cost += s.sums.cost;
                r->ndsSum += s.ndsSum;
                r->selfCost += s.sums.self;
                r->DiscountCost += s.sums.orig - s.sums.cost;
            } else {
                r->cashlessAmount += s.sums.amount;
                r->cashlessCost += s.sums.cost;
                r->cashlessNdsSum += s.ndsSum;
                r->cashlessSelfCost += s.sums.self;
                r->CashlessDiscountCost += s.sums.orig - s.sums.cost;
            }
        }

        // The WareStat rows carry no workstation, so a result limited to one workstation is never
        // stored.
        if (allWorkstations && store) {
            storage_.StartTransaction();
            try {
                // The table is replaced as a whole, because the fresh sums already cover all sale
                // lines.
                storage_.ExecSQL("DELETE FROM WareStat");
                for (const TWareStatRow& r : mtWareStat)
                    storage_.ExecSQL(
                        "INSERT INTO WareStat (WareCode, Amount, Cost, GroupCode, SelfCost, PaymentID, "
                        "OrigCost) VALUES (?, ?, ?, ?, ?, ?, ?)",
                        {Variant(r.WareCode), Variant(r.Amount), Variant(r.Cost), Variant(r.GroupCode),
                         Variant(r.SelfCost), Variant(r.PaymentID), Variant(r.OrigCost)});
                storage_.CommitTransaction();
            } catch (...) {
                if (storage_.InTransaction()) storage_.RollbackTransaction();
                throw;
            }
        }

        // Spelled out as std::function because SortByIndex deduces its row type from this
        // argument, which a bare lambda would not allow.
        const std::function<Variant(const TWareStatRow&, const std::string&)> wareField = [](const TWareStatRow& r,
                                                                                             const std::string& n) {
            return CommonField(r.WareCode, r.GroupCode, r.GroupName, r.WareName, n);
        };
        SortByIndex(mtWareStat, indexFieldNames, wareField);
        const std::function<Variant(const TWareStatToShowRow&, const std::string&)> showField =
            [](const TWareStatToShowRow& r, const std::string& n) {
                return CommonField(r.wareCode, r.groupCode, r.groupName, r.wareName, n);
            };
        SortByIndex(mtWareStatToShow, indexFieldNames, showField);
        const std::function<Variant(const TIngredientStatRow&, const std::string&)> ingredientField =
            [](const TIngredientStatRow& r, const std::string& n) {
                return CommonField(r.WareCode, r.GroupCode, r.GroupName, r.WareName, n);
            };
        SortByIndex(mtIngredientsStatToShow, indexFieldNames, ingredientField);
        const auto byName = [](const auto& a, const auto& b) {
            return rtl::text::CollateRu(a.GroupName, b.GroupName) < 0;
        };
        std::stable_sort(mtWareStatByGroup.begin(), mtWareStatByGroup.end(), byName);
        std::stable_sort(mt1stLevelGroupsStat.begin(), mt1stLevelGroupsStat.end(), byName);
        // Reached only when everything above succeeded; an exception on the way makes the guard
        // roll back instead.
        reading.Commit();
    }
    mtWareStatTypes = {{true, "нал"}, {false, "б/н"}};
    // Rounded once at the end, so that the rounding of single wares does not add up in the totals.
    totals.cash = RoundMoney(totals.cash);
    totals.cashless = RoundMoney(totals.cashless);
    return totals;
}

// Lists the wares with a positive cost for the payment kind chosen by statCash_; wares whose
// returns equal or outweigh their sales drop out. The pointers lead into mtWareStatToShow, so the
// next Calculate invalidates them.
std::vector<const TWareStatToShowRow*> TDmFbWareStat::ShownWares() const
{
    std::vector<const TWareStatToShowRow*> rows;
    for (const auto& r : mtWareStatToShow)
        if ((statCash_ ? r.cost : r.cashlessCost) > 0) rows.push_back(&r);
    return rows;
}

// The same rule for the groups, with pointers into mtWareStatByGroup.
std::vector<const TWareStatByGroupRow*> TDmFbWareStat::ShownGroups() const
{
    std::vector<const TWareStatByGroupRow*> rows;
    for (const auto& r : mtWareStatByGroup)
        if ((statCash_ ? r.Cash : r.CashlessSum) > 0) rows.push_back(&r);
    return rows;
}

// The same rule for the first-level groups, with pointers into mt1stLevelGroupsStat.
std::vector<const TFirstLevelGroupStatRow*> TDmFbWareStat::ShownFirstLevelGroups() const
{
    std::vector<const TFirstLevelGroupStatRow*> rows;
    for (const auto& r : mt1stLevelGroupsStat)
        if ((statCash_ ? r.Cash : r.CashlessSum) > 0) rows.push_back(&r);
    return rows;
}

// Replaces a module installed before, which is destroyed only after the new one has been
// constructed.
TDmFbWareStat& InstallDmFbWareStat(data::TShopStorage& storage, TFbWareStatServices services)
{
    g_module = std::make_unique<TDmFbWareStat>(storage, std::move(services));
    return *g_module;
}

// Returns null before the first install and after a release, so callers must test the result.
TDmFbWareStat* DmFbWareStat() { return g_module.get(); }

void ReleaseDmFbWareStat() { g_module.reset(); }

// Returns false when the shift is not to be stored from here: no module, a storage that is not
// ready or does not use FB, or a computer that is not the main one. The null test must come first,
// as the others go through the pointer. Errors from storing pass through to the caller.
bool AppendFbWareStatByRelay()
{
    TDmFbWareStat* module = g_module.get();
    if (!module || !module->Storage().IsInitialized() || !module->Storage().UsesFB() || !module->IsMainComputer())
        return false;
    module->AppendWareStatByRelay();
    return true;
}

}  // namespace station
