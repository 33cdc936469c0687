// Card discount and bonus requests (see card_requests.h).
#include "station/cards/card_requests.h"

#include <cmath>
#include <thread>

#include "core/base/runtime/log.h"
#include "data/db/db_adapter.h"
#include "data/events/account_records.h"
#include "data/events/payment_types.h"
#include "data/events/shop_event_log.h"
#include "devices/terminals/maker/nr_term_host_port.h"
#include "devices/terminals/shared/card_transaction.h"
#include "devices/terminals/shared/card_transaction_context.h"
#include "core/office/topup_codes.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "station/cards/card_reader_manager.h"
#include "station/cards/card_reader_wrapper.h"
#include "station/cards/host_callbacks_p.h"

namespace station {

namespace {

// Looks for the database in a fixed order: the context's own adapter, then the host binding's
// station database, then the global adapter. With none of them it throws, so callers may use the
// reference without a test.
data::TDbAdapter& Db(TCardRequestContext& c)
{
    data::TDbAdapter* db = c.db ? c.db : host::Binding().stationDb;
    if (!db) db = data::GlobalDbAdapter();
    if (!db) throw rtl::Exception("Нет базы данных станции");
    return *db;
}

rtl::TDateTime Now(const TCardRequestContext& c) { return c.now ? c.now() : rtl::Now(); }

// The running card operation's data, when this thread runs one.
terminals::TOpData* CurrentOp()
{
    // A null result means that no card operation runs on this thread. Callers then keep the
    // payment type and wares they were given.
    auto* tran = CurrentCardTransaction();
    return tran ? tran->GetOpData() : nullptr;
}

// Copies the operation's wares into request form, with the ware's kind in discountKind and 0 as
// the discount value. Later changes to the copy do not reach the operation, which is why
// CalcCardDiscount writes the kind back itself. An operation without a ware list gives an empty
// vector.
std::vector<TRequestWare> WaresOf(const terminals::TOpData& op)
{
    std::vector<TRequestWare> wares;
    if (!op.AccountWares) return wares;
    for (int i = 0; i < op.AccountWares->Count(); ++i) {
        const data::TAccountWare& w = op.AccountWares->Items(i);
        wares.push_back({w.code, w.amount, w.price, w.kind, 0});
    }
    return wares;
}

// Strips trailing blanks; leading blanks, tabs and line ends stay.
std::string Trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// Builds the query text with :dn and :dt left as parameters. A DateBegin or DateEnd equal to :dn
// passes whatever :dt is, so it acts as an open end. purseText goes into the "in (...)" list as it
// stands and has to be a comma-separated list of codes such as "255, 0". SaleType 2 matches both
// kinds of payment, 0 just cash and 1 just the rest. Because of the join, a schema with several
// matching CalcDiscountTable rows comes back once per row.
std::vector<std::string> DiscountCandidateQuery(const std::string& purseText, bool cashPayment, bool checkOnly,
                                                std::uint8_t category, bool bonusPaymentSchemasAllowed)
{
    std::vector<std::string> q = {
        "select sh.* ",
        "from   CalcDiscountSchema sh",
        "     , CalcDiscountTable cdt",
        "where  ((sh.DateBegin = :dn) or (:dt >= sh.DateBegin))",
        "  and  ((sh.DateEnd   = :dn) or (:dt <= sh.DateEnd))",
        "  and  (sh.SchemaId = cdt.SchemaId)",
        "  and  (cdt.PurseCode in (" + purseText + ") or cdt.PurseCode is null)",
        cashPayment ? "  and  (sh.SaleType in (0, 2)) " : "  and  (sh.SaleType in (1, 2)) ",
    };
    // A check leaves out the category and the bonus-payment filter. It can therefore find a schema
    // that the full calculation for a particular card filters out.
    if (!checkOnly) {
        q.push_back("  and  ((sh.CardCategory is NULL) or (sh.CardCategory = " + std::to_string(category) + "))");
        if (!bonusPaymentSchemasAllowed)
            q.push_back("  and (sh.IsBonusDiscount is null or sh.IsBonusDiscount = false)");
    }
    return q;
}

// Follows the date and SaleType rules of DiscountCandidateQuery but has no purse condition, so the
// purse plays no part in choosing these candidates. Here too the category filter falls away in
// check mode.
std::vector<std::string> BonusCandidateQuery(bool cashPayment, bool checkOnly, std::uint8_t category)
{
    std::vector<std::string> q = {
        "select * from BonusAddSchema",
        " where ((DateBegin = :dn) or (:dt >= DateBegin)) and ((DateEnd = :dn) or (:dt <= DateEnd))",
        cashPayment ? " and (SaleType in (0, 2))" : " and (SaleType in (1, 2))",
    };
    if (!checkOnly) q.push_back(" and ((CardCategory is NULL) or (CardCategory = " + std::to_string(category) + "))");
    return q;
}

// ---- TBonusesIntf ----

void TBonusesIntf::Add(std::intptr_t saleKey, std::int32_t account, bool add, std::int32_t schemaId,
                       std::int32_t points)
{
    std::lock_guard lock(lock_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& e) { return e.saleKey == saleKey; });
    if (it == entries_.end()) {
        entries_.push_back({saleKey, account, 0, schemaId, false});
        // push_back may move the vector's storage, so the iterator has to be taken again before it
        // is used.
        it = entries_.end() - 1;
    }
    if (add) {
        it->change += points;
    } else {
        it->change -= points;
        it->settled = true;
    }
    it->schemaId = schemaId;
}

// Takes lock_ itself, and lock_ is not recursive. It must not be called while the lock is held,
// and the same goes for Delete and Entries.
std::int32_t TBonusesIntf::IndexOf(std::intptr_t saleKey)
{
    std::lock_guard lock(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].saleKey == saleKey) return static_cast<std::int32_t>(i);
    return -1;
}

void TBonusesIntf::Delete(std::int32_t index)
{
    std::lock_guard lock(lock_);
    // An index outside the list, including the -1 from IndexOf, is ignored. That lets callers
    // write Delete(IndexOf(key)) without checking whether the key is still there.
    if (index >= 0 && static_cast<std::size_t>(index) < entries_.size()) entries_.erase(entries_.begin() + index);
}

std::vector<TBonusesIntf::TEntry> TBonusesIntf::Entries()
{
    std::lock_guard lock(lock_);
    return entries_;
}

// The entry is copied under the lock and the database work is done with the lock free, so other
// sales need not wait through the retries. The entry is dropped after the insert has succeeded; if
// the insert throws, it stays in the list and the points are not lost. An entry whose change is 0
// is dropped without a row.
void TBonusesIntf::StoreDelayed(std::intptr_t saleKey)
{
    const std::int32_t index = IndexOf(saleKey);
    if (index < 0) return;
    TEntry entry;
    {
        std::lock_guard lock(lock_);
        entry = entries_[static_cast<std::size_t>(index)];
    }
    if (entry.change != 0) {
        const std::string code = core::EncodeDelayedBonusAdd(entry.change);
        data::TDbAdapter& db = Db(context_);
        // The next RecID is read and used in two separate statements, so another writer can take
        // the same number in between. A key violation therefore reads MAX again and retries after
        // 300 ms. There are at most six tries (attempts 0 to 5) with five pauses, 1.5 seconds of
        // waiting in all.
        for (int attempt = 0;; ++attempt) {
            try {
                rtl::Variant max;
                db.SelectValue("Select MAX(RecID) from DelayedBonusAdds", max);
                // MAX over an empty table is null, which makes the first RecID 1.
                const std::int32_t recId = 1 + (max.IsNull() || max.IsEmpty() ? 0 : rtl::VarToInt(max));
                db.ExecSQL("insert into DelayedBonusAdds(RecID, GlobalID, AccountNumber, AddData, AddTime) values (" +
                           std::to_string(recId) + ", -1, " + std::to_string(entry.account) + ", '" + code + "', " +
                           db.DateTimeToSQL(Now(context_), false) + ")");
                break;
            } catch (const std::exception& e) {
                // Errors other than a key violation are passed on at once, since a new number
                // would not cure them.
                if (attempt >= 5 || !db.IsKeyViolation(e)) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        if (data::TShopEventLog* log = host::Binding().eventLog)
            log->LogInfo("Для счета №" + std::to_string(entry.account) + " создано отложенное " +
                         (entry.change < 0 ? "списание" : "пополнение") + " бонусных баллов. Количество: " +
                         std::to_string(std::abs(entry.change)));
    }
    // The index is looked up afresh because entries may have been added or deleted while the lock
    // was free.
    Delete(IndexOf(saleKey));
}

// Works in one of two ways. With perWare and a non-empty ware list it finds a schema for each
// ware, groups the wares by schema and adds up the groups' points; otherwise it treats the sale as
// a whole. schemaId is both input and output for the whole sale: a positive value fixes the
// schema, anything else starts a search. The result is -1 when no schema applies and
// kMixedBonusSchemas when wares fall under several.
std::int32_t TBonusesIntf::Calculate(bool checkOnly, const std::vector<TRequestWare>* wares, std::string* groupsText,
                                     const TCardStatistics& statistics, bool perWare, double price, double sum,
                                     double quantity, std::int32_t purseCode, std::int32_t paymentType,
                                     std::uint8_t category, std::int32_t cardNumber, std::int32_t& schemaId,
                                     std::int32_t& points)
{
    points = 0;
    terminals::TOpData* op = CurrentOp();
    // The running operation's payment type replaces the argument unless it is -2. This has to come
    // before the query is built, because the type decides the SaleType filter.
    if (op && op->PaymentType != -2) paymentType = op->PaymentType;
    TSchemaAnalyser analyser;
    TBonusSchemaDBInformation source(Db(context_), context_.shop);
    // A check is asked without a particular card, whatever number the caller passed.
    if (checkOnly) cardNumber = -1;
    const bool cash = data::IsCashPaymentType(paymentType);
    analyser.SetQuery(BonusCandidateQuery(cash, checkOnly, category), "DateBegin", "SchemaId");
    std::vector<TRequestWare> own;
    // The operation's wares replace the caller's list. CalculateBonuses passes no list at all, so
    // without a running operation its per-ware request ends up in the whole-sale calculation
    // below.
    if (perWare && !checkOnly && op) {
        own = WaresOf(*op);
        wares = &own;
    }
    const rtl::TDateTime now = Now(context_);
    std::int32_t code = 0;
    if (perWare && wares && !wares->empty()) {
        TWaresGroupedBySchemaIDGroups groups(context_.settings.currencyDecimals);
        // Each ware is asked about alone, so the wares and schema of the previous question are
        // cleared first. A ware for which no schema is found joins no group and earns nothing.
        for (const TRequestWare& w : *wares) {
            analyser.ClearWares();
            analyser.SetParams(cardNumber, purseCode, now, true, paymentType, w.quantity, w.price,
                               w.quantity * w.price, statistics, false);
            analyser.AddWare(w.code);
            analyser.SetSchemaId(-1);
            const std::int32_t id = analyser.FindSchema(source, code);
            if (id > 0) groups.AddWare(w.code, id, 0, w.quantity, w.price);
        }
        const std::int32_t dec = context_.settings.currencyDecimals;
        // sum is what the caller says the sale costs, and it may differ from the groups' total.
        // The difference is split equally between the groups, not in proportion to their size.
        // With groups of 200 and 100 and a sum of 280, the difference is 20 and the share 10, so
        // points are counted on 190 and 90.
        const double difference = RoundMoney(groups.Total() - sum, dec);
        // The Count() test keeps the division from running with no groups.
        const double share = groups.Count() && difference != 0 ? difference / groups.Count() : 0;
        std::int32_t total = 0;
        for (std::size_t i = 0; i < groups.Count(); ++i) {
            TWaresGroupedBySchemaID& g = groups.GetGroup(i);
            const double cost = g.sum - share;
            analyser.ClearWares();
            for (std::int32_t ware : g.wares) analyser.AddWare(ware);
            // A group can mix wares with different prices, so it is put to the schema as money:
            // the cost is the quantity and the price is 1.0.
            analyser.SetParams(cardNumber, purseCode, now, false, paymentType, cost, 1.0, cost, statistics, false);
            analyser.SetSchemaId(checkOnly ? -1 : g.schemaId);
            if (!checkOnly) {
                std::int32_t c = 0;
                source.perWare = true;
                if (auto vars = analyser.Calculate(source, c)) {
                    rtl::Variant r;
                    vars->GetResult(r);
                    // The cast cuts off the fraction for each group before the sum is made: two
                    // groups worth 1.6 points each give 2, not 3. A null or empty result counts as
                    // 0.
                    g.bonuses = r.IsNull() || r.IsEmpty() ? 0 : static_cast<std::int32_t>(rtl::VarToDouble(r));
                }
            }
            total += g.bonuses;
        }
        points = total;
        // With two or more groups no single schema can be named, so schemaId becomes -2 and the
        // split is handed over in groupsText. Callers that test schemaId > 0 have to test for this
        // code as well.
        if (groups.Count() >= 2) {
            if (groupsText) *groupsText = groups.SaveToText();
            schemaId = -2;
            return kMixedBonusSchemas;
        }
        if (groups.Count() == 1) {
            if (groupsText) *groupsText = groups.SaveToText();
            schemaId = groups.GetGroup(0).schemaId;
            return 0;
        }
        schemaId = -1;
        return -1;
    }
    analyser.SetParams(cardNumber, purseCode, now, false, paymentType, quantity, price, sum, statistics, false);
    analyser.SetSchemaId(schemaId > 0 ? schemaId : -1);
    // A check stops once a schema is found and leaves points at 0.
    if (checkOnly) {
        schemaId = analyser.FindSchema(source, code);
        return schemaId > 0 ? code : -1;
    }
    auto vars = analyser.Calculate(source, code);
    schemaId = analyser.GetSchemaId();
    // A known schema that yields no variables is a valid answer of 0 points; without a schema the
    // answer is -1.
    if (!vars) return schemaId > 0 ? 0 : -1;
    rtl::Variant r;
    vars->GetResult(r);
    points = r.IsNull() || r.IsEmpty() ? 0 : static_cast<std::int32_t>(rtl::VarToDouble(r));
    return 0;
}

// Recalculates a sale's pending points from what was really sold and replaces the estimate stored
// by Add. It returns -1 when the sale has no entry and 0 when the entry is already settled. Any
// other code from Calculate is passed on and leaves the entry unsettled. The new points stay in
// the list for StoreDelayed.
std::int32_t TBonusesIntf::Settle(std::intptr_t saleKey, double price, double sum, std::int32_t volumeMl,
                                  std::int32_t doseMl, std::int32_t product)
{
    const std::int32_t index = IndexOf(saleKey);
    if (index < 0) return -1;
    TEntry entry;
    {
        std::lock_guard lock(lock_);
        entry = entries_[static_cast<std::size_t>(index)];
    }
    if (entry.settled) return 0;
    // Passing the stored schema keeps the sale on the schema chosen at its start when that id is
    // positive; otherwise a new search is made.
    std::int32_t schema = entry.schemaId, points = 0;
    // The dose stands in when no volume is given: a volume of 0 and a dose of 20000 give 20
    // litres.
    const double litres = (volumeMl > 0 ? volumeMl : doseMl) / 1000.0;
    const std::int32_t code = Calculate(false, nullptr, nullptr, {}, false, price, sum, litres, product, 0, 0,
                                        entry.account, schema, points);
    if (code != 0) return code;
    // With 50 points stored and 42 recalculated the difference is -8. It is taken from the copy
    // made earlier, since the loop below overwrites the stored change.
    const std::int32_t difference = points - entry.change;
    {
        std::lock_guard lock(lock_);
        // The entry is found again by key because the lock was free during the calculation and its
        // index may have shifted.
        for (TEntry& e : entries_)
            if (e.saleKey == saleKey) {
                e.settled = true;
                e.change = points;
            }
    }
    // CalculateBonuses has already logged the points it stored, so just the correction is logged
    // here.
    if (difference != 0)
        if (data::TShopEventLog* log = host::Binding().eventLog) {
            data::TAccountBonusChargeRec rec;
            rec.cid = -1;
            rec.an = entry.account;
            rec.bn = difference;
            rec.sid = schema;
            rec.pcc = product;
            rec.qty = litres;
            rec.ct = sum;
            rec.rp = price;
            log->LogAccountBonusCharge(rec);
        }
    // With no points left there is nothing to store later, so the entry goes.
    if (points == 0) Delete(IndexOf(saleKey));
    return 0;
}

// ---- TCardRequests ----

TCardRequests::TCardRequests() = default;

// Puts the sale to the schema engine and writes the answer into the request. Code 2 means that the
// customer may pay with bonuses and that bonusesToDebit is filled. Other codes come from the
// engine, except NR_CT_REJECTED, which is returned while the card host is closing. Callers must
// look at both the code and schemaId, because code 0 alone does not say that a schema was found.
std::int32_t TCardRequests::CalcCardDiscount(bool checkOnly, std::int32_t paymentType,
                                             std::vector<TRequestWare>* wares, TDiscountRequest& request)
{
    if (CardHostClosing()) return NR_CT_REJECTED;
    TDiscountSchemaDBInformation source(Db(context_), context_.shop, context_.dialogs, context_.settings);
    TSchemaAnalyser analyser;
    // A basket of different wares has no common price, so it is described in money: a sum of 500
    // becomes a quantity of 500 at a price of 1.0.
    if (request.perWare) {
        source.quantity = request.sum;
        source.sum = request.sum;
        source.price = 1.0;
    } else {
        source.quantity = request.quantity;
        source.sum = request.sum;
        source.price = request.price;
    }
    // The field is unsigned, so a negative balance is raised to 0 first; -5 would otherwise turn
    // into more than four billion points.
    source.bonuses = static_cast<std::uint32_t>(std::max(0, request.statistics.totalBonuses));
    source.bonusPaymentBarred = request.bonusPaymentBarred;
    const std::string purseText = request.perWare
                                      ? (request.warePurse ? "255, 0" : std::to_string(request.warePurseCode))
                                      : std::to_string(request.purseCode);
    terminals::TOpData* op = CurrentOp();
    std::vector<TRequestWare> opWares;
    // The operation's data has to be in place before SetParams, AddWare and SetQuery below, which
    // all depend on it. For a per-ware request wares now points to a local copy, and the caller's
    // vector is left untouched.
    if (op) {
        paymentType = op->PaymentType;
        if (request.perWare) {
            opWares = WaresOf(*op);
            wares = &opWares;
        }
    }
    // The engine takes a single purse while the query takes the whole list, so the first code is
    // used: "255, 0" gives 255. Text without a comma is converted whole.
    const std::int32_t purse = std::stoi(purseText.substr(0, purseText.find(',')));
    analyser.SetParams(request.cardNumber, purse, Now(context_), request.perWare, paymentType, source.quantity,
                       source.price, source.sum, request.statistics, request.freeAmount);
    if (wares)
        for (const TRequestWare& w : *wares) analyser.AddWare(w.code);
    analyser.SetQuery(DiscountCandidateQuery(purseText, data::IsCashPaymentType(paymentType), checkOnly,
                                             request.cardCategory, request.bonusPaymentSchemasAllowed),
                      "DateBegin", "SchemaId");
    std::int32_t code = 0;
    // A check sets schemaId and leaves the discount fields as the caller filled them.
    if (checkOnly) {
        request.schemaId = analyser.FindSchema(source, code);
        return code;
    }
    auto vars = analyser.Calculate(source, code);
    // When the calculation fails or gives no variables, discountKind and discountValue keep their
    // incoming values.
    if (code == 0 && vars) {
        request.discountKind = static_cast<std::uint8_t>(vars->GetInt("DISCOUNT_TYPE"));
        request.discountValue = vars->GetFloat("DISCOUNT_VALUE");
        // The value is a floating-point number, so anything within 1e-9 of zero counts as no
        // discount.
        const bool effect = std::abs(request.discountValue) > 1e-9;
        // Kinds 0 to 2 describe a discount per ware: a percentage, an amount off the unit price,
        // or a new unit price. They are turned into one amount for the whole basket, reported as
        // kind 4. For wares of 2 x 50 and 1 x 100 with a sum of 200, 10 percent gives v = 90 + 90
        // = 180 and a discount of 20. Kind 1 with a value of 5 gives 90 + 95 = 185 and a discount
        // of 15.
        if (effect && request.perWare && request.discountKind < 3 && wares && !wares->empty()) {
            double v = 0;
            for (TRequestWare& w : *wares) {
                switch (request.discountKind) {
                    case 0: v += w.quantity * w.price * (100 - request.discountValue) / 100; break;
                    case 1: v += (w.price - request.discountValue) * w.quantity; break;
                    // The condition above lets kinds below 3 through, so this branch handles kind
                    // 2: the value is itself the price of a unit.
                    default: v += request.discountValue * w.quantity; break;
                }
                w.discountKind = request.discountKind;
                w.discountValue = request.discountValue;
            }
            // The wares in use are a copy, so the kind is written back into the operation's own
            // list. This must happen before discountKind is changed to 4.
            if (op && op->AccountWares)
                for (int i = 0; i < op->AccountWares->Count(); ++i) op->AccountWares->Items(i).kind = request.discountKind;
            request.discountKind = 4;
            request.discountValue = RoundMoney(request.sum - v, context_.settings.currencyDecimals);
        }
        request.bonusesToDebit = 0;
        // Points are debited when the bonus payment was accepted and the discount is not zero. In
        // other cases bonusesToDebit stays 0 and the code is unchanged.
        if (source.bonusPaymentAccepted && effect) {
            request.bonusesToDebit = static_cast<std::int32_t>(source.bonuses);
            code = 2;
        }
    }
    request.schemaId = analyser.GetSchemaId();
    request.thresholdTableId = source.thresholdTableId;
    return code;
}

// An incoming schemaId of -1 asks for a search and means that points are earned; any other value
// means that points are to be debited under that schema. Code 3 tells the caller that the points
// were put into the pending list, to be settled when the sale ends.
std::int32_t TCardRequests::CalculateBonuses(TBonusRequest& r)
{
    if (CardHostClosing()) return NR_CT_REJECTED;
    const bool calculateOnly = r.version >= 4 && r.calculateOnly;
    std::int32_t code = 0;
    // This has to be remembered now, because Calculate overwrites r.schemaId and the direction is
    // needed again for the list and the log.
    const bool searched = r.schemaId == -1;
    if (searched) {
        std::string text;
        code = bonuses_.Calculate(false, nullptr, &text, r.statistics, r.perWare, r.price, r.sum, r.quantity,
                                  r.productCode, 0, r.cardCategory, r.cardNumber, r.schemaId, r.points);
        if (r.version > 1) r.groupsText = text;
        r.outSum = r.sum;
    } else {
        // The schema is passed as a copy, so the caller's schemaId comes back unchanged.
        std::int32_t schema = r.schemaId;
        code = bonuses_.Calculate(false, nullptr, nullptr, r.statistics, false, r.price, r.sum, r.quantity,
                                  r.productCode, 0, r.cardCategory, r.cardNumber, schema, r.points);
        r.outSum = 0;
    }
    if (code == 0) {
        // The pumps live on the main thread; the request comes on the
        // terminal's worker.
        bool waitsForCard = false;
        // waitsForCard is a local captured by reference and read right after, so the call relies
        // on InMainThread returning after the function has run.
        if (context_.pumpWaitsForCard)
            host::InMainThread([&] { waitsForCard = context_.pumpWaitsForCard(r.fuelingPoint); });
        // Points wait in the list for a whole sale with none of these conditions in force. A
        // per-ware sale, bonuses given before output, a card terminal workplace, a pump waiting
        // for a card or a pure calculation all leave the code at 0 and the points with the caller.
        if (!r.perWare && !context_.enableBonusBeforeOutput && !context_.cardTerminalWorkplace && !waitsForCard &&
            !calculateOnly) {
            bonuses_.Add(r.saleKey, r.cardNumber, searched, r.schemaId, r.points);
            code = 3;
        }
    }
    // The log depends on the points and not on the code, so a per-ware sale under several schemas
    // is logged too.
    if (r.points != 0 && !calculateOnly)
        if (data::TShopEventLog* log = host::Binding().eventLog) {
            data::TAccountBonusChargeRec rec;
            rec.cid = r.manual ? -2 : 0x50000001;
            rec.an = r.cardNumber;
            // Earned points are logged as positive and debited ones as negative, matching the
            // direction given to Add.
            rec.bn = searched ? r.points : -r.points;
            rec.tb = r.statistics.totalBonuses;
            rec.lmb = r.statistics.lastMonthBonuses;
            rec.tmb = r.statistics.curMonthBonuses;
            rec.sid = r.schemaId;
            rec.pcc = r.productCode;
            rec.qty = r.quantity;
            rec.ct = r.sum;
            rec.rp = r.price;
            rec.pc = r.fuelingPoint;
            rec.tn = -1;
            // Without the tankOfProduct callback the record keeps -1, the same value the callback
            // gives for no tank or several.
            if (context_.tankOfProduct)
                host::InMainThread([&] { rec.tn = context_.tankOfProduct(r.productCode); });
            log->LogAccountBonusCharge(rec);
        }
    return code;
}

bool TCardRequests::CanEarnBonus(const std::vector<TRequestWare>& wares, std::int32_t paymentType, double price,
                                 double sum, double quantity, std::int32_t purseCode)
{
    std::int32_t schema = -1, points = 0;
    const std::int32_t code = bonuses_.Calculate(true, &wares, nullptr, {}, !wares.empty(), price, sum, quantity,
                                                 purseCode, paymentType, 0, -1, schema, points);
    // Several schemas at once also count as earning, and they need their own test because schemaId
    // is then -2.
    return (code == 0 && schema > 0) || code == kMixedBonusSchemas;
}

bool TCardRequests::CanGetDiscount(std::int32_t paymentType, std::int32_t purseCode, std::int32_t warePurseCode,
                                   double quantity, double sum, double price)
{
    TDiscountRequest r;
    r.callerWord = -1;
    r.cardNumber = -1;
    r.purseCode = purseCode;
    r.warePurseCode = warePurseCode;
    r.quantity = quantity;
    r.sum = sum;
    r.price = price;
    r.bonusPaymentSchemasAllowed = true;
    // A check with no wares: the answer rests on the purse, the payment type and the figures of
    // the sale.
    const std::int32_t code = CalcCardDiscount(true, paymentType, nullptr, r);
    return (code == 0 || code == kMixedDiscountSchemas) && r.schemaId > 0;
}

// Asks the two questions one after the other and sets both flags. With bonusOption off the bonus
// schemas are not queried. A non-empty ware list switches both checks to per-ware mode.
bool TCardRequests::CalcBonusAndDiscount(bool bonusOption, std::int32_t paymentType,
                                         const std::vector<TRequestWare>& wares, std::int32_t purseCode,
                                         double quantity, double sum, double price, bool& discount, bool& bonus)
{
    bonus = bonusOption && CanEarnBonus(wares, paymentType, price, sum, quantity, purseCode);
    TDiscountRequest r;
    r.purseCode = purseCode;
    r.quantity = quantity;
    r.sum = sum;
    r.price = price;
    r.perWare = !wares.empty();
    r.warePurse = r.perWare;
    // CalcCardDiscount takes a list it may write to, so it is given a copy of the caller's
    // constant one.
    std::vector<TRequestWare> copy = wares;
    const std::int32_t code = CalcCardDiscount(true, paymentType, r.perWare ? &copy : nullptr, r);
    discount = (code == 0 || code == kMixedDiscountSchemas) && r.schemaId > 0;
    return discount || bonus;
}

TCardRequests& CardRequests()
{
    // Created at the first call, which C++ guarantees to happen once even with several threads,
    // and kept until the program ends.
    static TCardRequests requests;
    return requests;
}

// ---- the host slots ----

namespace host {

int32_t CalculateFuelDiscountForVimo(NrCardInterface*, NrFuelDiscountRequest* q)
{
    return Fenced("CalculateFuelDiscountForVimo", NR_CT_REJECTED, NR_CT_REJECTED, [&]() -> std::int32_t {
        if (!q) return -34;
        TDiscountRequest r;
        r.callerWord = q->callerWord;
        r.cardNumber = 0;
        r.statistics.totalBonuses = q->totalBonuses;
        r.statistics.lastMonthBonuses = q->lastMonthBonuses;
        r.statistics.curMonthBonuses = q->curMonthBonuses;
        r.cardCategory = q->cardCategory;
        r.purseCode = q->purseCode;
        r.quantity = q->quantity;
        r.sum = q->sum;
        r.price = q->price;
        r.warePurseCode = q->warePurseCode;
        r.warePurse = q->warePurse != 0;
        // The discount fields go in as well as out, so the record gets its own values back when no
        // discount is calculated.
        r.discountKind = q->discountType;
        r.discountValue = q->discountValue;
        // The payment type 0 holds just when no card operation is running on this thread;
        // otherwise the operation's type is used.
        const std::int32_t code = CardRequests().CalcCardDiscount(false, 0, nullptr, r);
        q->discountType = r.discountKind;
        q->discountValue = r.discountValue;
        q->schemaId = r.schemaId;
        q->thresholdTable = r.thresholdTableId;
        q->bonusesToDebit = r.bonusesToDebit;
        return code;
    });
}

namespace {

std::int32_t Bonuses(NrBonusCalculation* q, std::int32_t version)
{
    if (!q) return -34;
    TBonusRequest r;
    r.version = version;
    r.schemaId = q->schemeRef;
    r.cardNumber = q->accountNumber;
    r.cardCategory = static_cast<std::uint8_t>(q->category);
    r.productCode = q->productCode;
    // The record counts thousandths while the schemas work in whole units: 25500 becomes 25.5.
    r.quantity = q->quantity / 1000.0;
    r.sum = q->amount;
    r.price = q->price;
    auto* tran = CurrentCardTransaction();
    // The transaction id is the key under which points are kept, and TRequestsSettlement later
    // looks for the sale by the same id. Without a running transaction the key is 0.
    r.saleKey = tran ? tran->GetTranID() : 0;
    if (tran && tran->GetOpData()) r.fuelingPoint = tran->GetOpData()->FuelingPointID;
    const std::int32_t code = CardRequests().CalculateBonuses(r);
    q->bonusPoints = r.points;
    q->schemeRef = r.schemaId;
    q->result = r.outSum;
    // The text fields are touched from level 16 on, and then if the caller supplied a buffer.
    if (q->header.level >= 16 && q->text) CopyOut(r.groupsText, q->text, q->textCapacity);
    return code;
}

}  // namespace

int32_t CalculateBonusesOld(NrCardInterface*, NrBonusCalculation* q)
{
    // Version 1 means that no group text is filled in and that calculateOnly has no effect.
    return Fenced("CalculateBonuses", NR_CT_REJECTED, NR_CT_REJECTED, [&] { return Bonuses(q, 1); });
}

int32_t CalculateBonusesRec(NrCardInterface*, NrBonusCalculation* q)
{
    // The record's level serves as the version. A null record is given version 1 here so that the
    // level is not read, and Bonuses then answers -34.
    return Fenced("CalculateBonusesRec", NR_CT_REJECTED, NR_CT_REJECTED,
                  [&] { return Bonuses(q, q ? static_cast<std::int32_t>(q->header.level) : 1); });
}

}  // namespace host

// ---- the ports ----

namespace {

// The maker terminal's schema calculation.
class TRequestsHostPort final : public terminals::INrTermHostPort {
public:
    // Translates the terminal's question into a discount request and the code into one of three
    // outcomes. Code 2 is a bonus payment, and code 0 with a positive schema is a discount.
    // Everything else, including a rejection, is "nothing". The answer's fields are filled in all
    // three cases, so the returned value decides whether they count.
    std::int32_t MakeCardTranParams(const terminals::TCardTranParamsRequest& q,
                                    terminals::TCardTranParamsAnswer& a) override
    {
        TDiscountRequest r;
        r.freeAmount = q.ByMoney;
        // The schemas' card ranges are ranges of card numbers.
        r.cardNumber = q.CardId;
        r.bonusPaymentSchemasAllowed = q.BonusDiscountsAllowed;
        r.statistics.totalBonusPayments = static_cast<std::uint32_t>(q.TotalBonusPayments);
        r.statistics.lastMonthBonusPayments = static_cast<std::uint32_t>(q.PrevMonthBonusPayments);
        r.statistics.curMonthBonusPayments = static_cast<std::uint32_t>(q.CurMonthBonusPayments);
        r.statistics.totalBonuses = q.TotalBonuses;
        r.statistics.lastMonthBonuses = q.PrevMonthBonuses;
        r.statistics.curMonthBonuses = q.CurMonthBonuses;
        r.warePurse = q.SaleKind == terminals::TCardSaleKind::Loyalty;
        // The special goods code marks a sale of wares. For such a sale warePurse decides between
        // the purse list "255, 0" and the goods code alone.
        r.perWare = q.GoodsCode == kWarePurseCode;
        r.warePurseCode = q.GoodsCode;
        r.purseCode = q.ProductCode;
        r.price = q.Price;
        r.sum = q.Amount;
        r.quantity = q.Quantity;
        r.cardCategory = q.BonusCategory;
        const std::int32_t code = CardRequests().CalcCardDiscount(false, 0, nullptr, r);
        a.DiscountType = r.discountKind;
        a.DiscountValue = r.discountValue;
        a.BonusPoints = r.bonusesToDebit;
        a.DiscountSchemaId = r.schemaId;
        if (code == 2) return terminals::kTranParamsBonusPayment;
        if (code == 0 && r.schemaId > 0) return terminals::kTranParamsDiscount;
        return terminals::kTranParamsNothing;
    }
    terminals::IntfPtr<terminals::IPaymentList> GetInputPaymentList(void* context) override
    {
        return terminals::ContextInputPaymentList(context);
    }
    void SetResultPaymentList(void* context, const terminals::IntfPtr<terminals::IPaymentList>& list) override
    {
        terminals::SetContextResultPaymentList(context, list);
    }
    void LogEventText(const std::string& text) override
    {
        if (data::TShopEventLog* log = host::Binding().eventLog) log->LogInfo(text);
    }
    std::string AccountValue(const std::string& column, std::int32_t accountNumber) override
    {
        // The column name becomes part of the query text, so these three names are accepted and
        // any other gives an empty string.
        if (column != "CarName" && column != "CarNumber" && column != "OwnerName") return {};
        std::string value;
        host::InMainThread([&] {
            // Unlike Db(), a missing database is no error here: the value stays empty, as it does
            // for an account that is not found.
            data::TDbAdapter* db = host::Binding().stationDb ? host::Binding().stationDb : data::GlobalDbAdapter();
            if (!db) return;
            auto rows = db->OpenRecordSet("select " + column + " from Accounts where AccountNumber = " +
                                          std::to_string(accountNumber));
            if (rows) {
                rows->Rewind();
                if (rows->FetchNext()) value = Trimmed(rtl::VarToStr(rows->GetFieldValue(rtl::Variant(column))));
            }
        });
        return value;
    }
};

// The card manager's settlement of a sale's pending points.
class TRequestsSettlement final : public ICardBonusSettlement {
public:
    // Turns the dispensed millilitres into money: 25500 at a price of 2 gives 51. quantity is
    // passed as the dose, which stands in when nothing was dispensed. It has to run before
    // StoreDelayed for the same sale, since that drops the entry. Exceptions end here and are
    // logged, leaving the entry as it was.
    void Settle(std::int32_t tranId, std::int32_t dispensed, std::int32_t product, double price,
                std::int32_t quantity) override
    {
        // With this option on, CalculateBonuses puts nothing into the pending list, so there is
        // nothing to settle.
        if (CardRequests().Context().enableBonusBeforeOutput) return;
        try {
            CardRequests().Bonuses().Settle(tranId, price, price * dispensed / 1000.0, dispensed, quantity, product);
        } catch (const std::exception& e) {
            host::LogApp(std::string("Ошибка расчета бонусов продажи: ") + e.what());
        }
    }
    void StoreDelayed(std::int32_t tranId) override
    {
        try {
            CardRequests().Bonuses().StoreDelayed(tranId);
        } catch (const std::exception& e) {
            host::LogApp(std::string("Ошибка записи отложенных бонусов: ") + e.what());
        }
    }
    // The schemas in check mode over the fuel sale (purse: the product);
    // the pump asks it as one of its questions, which never raise, so a
    // schema that cannot be read answers "neither".
    bool PreCheckSale(const TSaleCheck& sale, bool& discount, bool& bonus) override
    {
        discount = bonus = false;
        try {
            TCardRequests& requests = CardRequests();
            const auto& option = requests.Context().fuelBonusOption;
            // Calling an empty std::function would throw, so its presence is tested first and an
            // absent option counts as off.
            return requests.CalcBonusAndDiscount(option && option(), sale.paymentKind, {}, sale.productCode,
                                                 sale.litres, sale.amount, sale.price, discount, bonus);
        } catch (const std::exception& e) {
            host::LogApp(std::string("Ошибка проверки бонусов и скидок продажи: ") + e.what());
        }
        // The bonus flag may already be true when the discount check throws, so both are cleared
        // again.
        discount = bonus = false;
        return false;
    }
};

}  // namespace

void InstallCardRequestPorts()
{
    // The setters receive plain pointers, so the objects are static and stay alive for as long as
    // the ports may be called. A second call registers the same two objects again.
    static TRequestsHostPort port;
    static TRequestsSettlement settlement;
    terminals::SetNrTermHostPort(&port);
    SetCardBonusSettlement(&settlement);
}

}  // namespace station
