/*
 * Carries a receipt, a moving or a stock correction from the entry of its rows to the stored ware
 * counters. Open comes first: it resets the rows and the document's state, which the later calls
 * share. Rows then come by hand or barcode through AddRow, with amounts from SetAmount, or all at
 * once from LoadWaybill. Ok writes the counters, and a waybill's registration, in one transaction
 * and tells the event log only after the commit. CheckWareOpAmount judges an amount on entry and
 * again in Ok. A moving takes its document number in Open, and CloseWithoutOk returns it if the
 * moving was not stored.
 */
#include "data/shop/ware_op_logic.h"

#include <algorithm>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "platform/db/desk_connection.h"
#include "platform/os/folders.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

// A NULL counter counts as 0, so wares whose counters were never filled can still take part in
// sums and comparisons.
double NumberOr0(const Variant& v) { return v.IsNull() ? 0.0 : rtl::VarToDouble(v); }

std::string Amount3(double value) { return rtl::FormatFloat("0.###", value); }

// Gives 0 for no row as well as for NULL. The code counters rely on it: MAX(code) of an empty
// table is NULL, and 0 + 1 makes the first code 1.
std::int32_t IntValue(db::IDeskConnection& c, const std::string& sql)
{
    const db::TDeskRows r = c.Query(sql);
    if (r.Rows.empty() || r.Rows[0].empty() || r.Rows[0][0].IsNull())
        return 0;
    return rtl::VarToInt(r.Rows[0][0]);
}

}  // namespace

// An empty result means the ware does not exist, which Ok must tell apart from a ware whose
// counters are all 0. The selected columns and the values in the braces below have to stay in the
// same order.
std::optional<TWareCounters> LoadWareCounters(db::IDeskConnection& connection, std::int32_t code)
{
    const db::TDeskRows r =
        connection.Query("SELECT amount, income, discard, initialRemainder FROM wares WHERE code = ?", {Variant(code)});
    if (r.Rows.empty())
        return std::nullopt;
    const auto& v = r.Rows[0];
    return TWareCounters{code, NumberOr0(v[0]), NumberOr0(v[1]), NumberOr0(v[2]), NumberOr0(v[3])};
}

// Writes absolute values, not differences. A change made by someone else between LoadWareCounters
// and this call would be overwritten, so both belong in one transaction, as in Ok.
void StoreWareCounters(db::IDeskConnection& connection, const TWareCounters& w)
{
    connection.Exec("UPDATE wares SET amount = ?, income = ?, discard = ?, initialRemainder = ? WHERE code = ?",
                    {Variant(w.amount), Variant(w.income), Variant(w.discard), Variant(w.initialRemainder),
                     Variant(w.code)});
}

// Returns an empty text when the amount is acceptable, otherwise the message to show. Without
// counters only the form of the number is checked, not the stock limits.
std::string CheckWareOpAmount(TWareOpMode mode, const std::string& typed, const std::optional<TWareCounters>& ware)
{
    const std::string text = rtl::text::Trim(typed);
    if (text.empty())
        return "Не введено количество";
    double q = 0;
    // `q != q` holds only for NaN, which would slip through the limits below because its
    // comparisons with < and > are false.
    if (!core::utils::Str2Dbl(text, q) || q != q)
        return "Неправильное количество";
    // A correction states the new remainder itself, so 0 is valid and the present stock sets no
    // limit.
    if (mode == TWareOpMode::Correction)
        return q < 0 ? "Неправильное количество" : "";
    if (q == 0)
        return "Неправильное количество";
    if (!ware)
        return {};
    const TWareCounters& w = *ware;
    // A positive amount leaves the stock; a negative one takes back earlier movings and is limited
    // by `discard`. With amount 10 and discard 3, 11 is refused, -3 passes and -4 is refused with
    // the limit 3.
    if (mode == TWareOpMode::Moving) {
        if (q > 0 && q > w.amount)
            return "Количество к перемещению превышает количество на складе";
        if (q < 0 && -q > w.discard)
            return w.discard == 0 ? "Скорректировать перемещение товара нельзя"
                                  : "Скорректировать перемещение товара можно не более чем на " + Amount3(w.discard);
        return {};
    }
    if (q < 0) {
        if (-q > w.amount) {
            // Taking back a receipt is limited by both the stock and the income, so the smaller is
            // offered. With amount 4 and income 10, -6 exceeds the stock and the message names 4;
            // with amount 0 nothing can be taken back.
            const double limit = std::min(w.amount, w.income);
            return limit == 0 ? "Корректировать прием товара нельзя -- весь принятый товар реализован"
                              : "Скорректировать прием товара можно не более чем на " + Amount3(limit);
        }
        // Here the stock would suffice but less was received: with amount 10 and income 2, -5 is
        // refused with the limit 2. A positive receipt has no upper limit.
        if (-q > w.income)
            return w.income == 0 ? "Скорректировать прием товара нельзя"
                                 : "Скорректировать прием товара можно не более чем на " + Amount3(w.income);
    }
    return {};
}

TWareOpLogic::TWareOpLogic(db::IDeskConnection& connection, TWareOpMode mode, TWareOpServices services)
    : connection_(connection), mode_(mode), services_(std::move(services))
{
    // Ok calls `now` without testing it, so a caller that supplies no clock gets the system one
    // here.
    if (!services_.now)
        services_.now = [] { return rtl::Now(); };
}

// Clears what an earlier document left, so the object can be opened again. The station number is
// read first because the object list, the document id and the moving's number depend on it.
void TWareOpLogic::Open()
{
    station_ = static_cast<std::uint16_t>(IntValue(connection_, "SELECT RudID FROM afscfg"));
    lines_.clear();
    note.clear();
    docNo.clear();
    done_ = false;
    objects_.clear();
    otherSide = -1;
    waybill_.reset();
    // A correction has no other side: its object list stays empty, and OtherSideCode then gives 0.
    if (mode_ != TWareOpMode::Correction) {
        const db::TDeskRows r = connection_.Query("SELECT Code, ObjType, Name FROM TradeObjs WHERE Code <> ? ORDER BY Code",
                                                  {Variant(static_cast<std::int32_t>(station_))});
        for (const auto& v : r.Rows)
            objects_.push_back({rtl::VarToInt(v[0]), v[1].IsNull() ? 0 : rtl::VarToInt(v[1]),
                                v[2].IsNull() ? std::string() : rtl::text::Trim(rtl::VarToStr(v[2]))});
        if (!objects_.empty())
            otherSide = 0;
    }
    docId_ = core::GenRudGuid(station_);
    if (mode_ == TWareOpMode::Moving) {
        // Read and step in one transaction: two workstations opening a
        // moving at once queue here and get two numbers.
        db::TDeskTransaction t(connection_);
        reserved_ = IntValue(connection_, "SELECT NextOutDocNo FROM afscfg");
        // The number is taken at once, while the document is still being entered, so another
        // workstation gets the next one. With station 5 and a counter of 17, the counter becomes
        // 18 and the document is "Нкл5-17".
        connection_.Exec("UPDATE afscfg SET NextOutDocNo = ?", {Variant(reserved_ + 1)});
        t.Commit();
        docNo = rtl::Format("Нкл%d-%d", {static_cast<int>(station_), reserved_});
    }
}

void TWareOpLogic::CloseWithoutOk()
{
    // Nothing is returned for the other modes, for a number not held, or after a successful Ok,
    // whose document keeps the number.
    if (mode_ != TWareOpMode::Moving || reserved_ < 0 || done_)
        return;
    // Only when the next number is still ours to give back; a number taken
    // since stays taken.
    connection_.Exec("UPDATE afscfg SET NextOutDocNo = ? WHERE NextOutDocNo = ?",
                     {Variant(reserved_), Variant(reserved_ + 1)});
    // Forgetting the number makes a second call do nothing. If 17 was reserved, a counter of 18
    // has just gone back to 17, while a counter of 19 matched no row and stayed.
    reserved_ = -1;
}

// An empty text means there is nothing to ask, since no rows would be lost.
std::string TWareOpLogic::CancelQuestion() const
{
    if (lines_.empty())
        return {};
    // Indexed by the mode's number, so the order of the texts must follow the order of
    // TWareOpMode.
    static const char* const what[] = {"прием", "перемещение", "коррекцию остатков"};
    return std::string("Отменить ") + what[static_cast<int>(mode_)] + " товара?";
}

std::string TWareOpLogic::Caption() const
{
    switch (mode_) {
    case TWareOpMode::Receipt:
        return "Прием товаров";
    case TWareOpMode::Moving:
        return "Перемещение товаров";
    case TWareOpMode::Correction:
        break;
    }
    return "Коррекция остатков";
}

std::int32_t TWareOpLogic::PickKind() const
{
    // Also indexed by the mode's number. AddRow passes the value to the ware picker.
    static const std::int32_t kinds[] = {2, 3, 5};
    return kinds[static_cast<int>(mode_)];
}

// Takes the given ware or asks the picker, with the typed text as its starting point. An empty
// result means no error, not that a row was added: a fixed document or a negative code also ends
// here quietly.
std::string TWareOpLogic::AddRow(std::optional<std::int32_t> ware, const std::string& typed)
{
    if (Fixed())
        return {};
    std::int32_t code = -1;
    if (ware)
        code = *ware;
    else if (services_.pickWare)
        code = services_.pickWare(PickKind(), typed);
    if (code < 0)
        return {};
    // Rows entered by hand are unique per ware, so Ok checks and applies one amount for each of
    // them.
    for (const TWareOpLine& l : lines_)
        if (l.wareCode == code)
            return "Такой товар уже введен";
    TWareOpLine line;
    line.wareCode = code;
    // A ware that the table lacks still gets a row, without a name; Ok later skips it with a
    // notice. The row has no amount yet, and Ok refuses the document until SetAmount supplies one.
    const db::TDeskRows r = connection_.Query("SELECT Name, Amount FROM Wares WHERE Code = ?", {Variant(code)});
    if (!r.Rows.empty()) {
        line.wareName = r.Rows[0][0].IsNull() ? std::string() : rtl::text::Trim(rtl::VarToStr(r.Rows[0][0]));
        line.present = NumberOr0(r.Rows[0][1]);
    }
    lines_.push_back(std::move(line));
    return {};
}

// Uses the first ware found for the barcode and hands it to AddRow, so the duplicate check applies
// here too.
std::string TWareOpLogic::AddByBarcode(const std::string& barcode)
{
    const db::TDeskRows r = connection_.Query("SELECT WareCode FROM BarCodes WHERE BarCode = ?", {Variant(barcode)});
    if (r.Rows.empty() || r.Rows[0][0].IsNull())
        return "Товар не найден";
    return AddRow(rtl::VarToInt(r.Rows[0][0]));
}

// On an error the row keeps its former amount. The counters are read afresh, not taken from the
// `present` value that AddRow stored for the row.
std::string TWareOpLogic::SetAmount(std::size_t row, const std::string& typed)
{
    if (row >= lines_.size() || Fixed())
        return {};
    std::optional<TWareCounters> counters;
    if (mode_ != TWareOpMode::Correction)
        counters = LoadWareCounters(connection_, lines_[row].wareCode);
    std::string error = CheckWareOpAmount(mode_, typed, counters);
    if (error.empty()) {
        lines_[row].amount = rtl::text::Trim(typed);
        // The check has already converted the same trimmed text, so the result is not tested
        // again. The text is kept beside the number because Ok checks it once more.
        core::utils::Str2Dbl(lines_[row].amount, lines_[row].quantity);
    }
    return error;
}

void TWareOpLogic::DeleteRow(std::size_t row)
{
    if (row < lines_.size() && !Fixed())
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(row));
}

bool TWareOpLogic::NeedsNumberQuestion() const
{
    return mode_ != TWareOpMode::Correction && rtl::text::Trim(docNo).empty();
}

// A waybill's sender comes before the selection and need not be in the list. Without a waybill, a
// receipt gives the first object, and so does a moving whose selection lies outside the list.
std::int32_t TWareOpLogic::OtherSideCode() const
{
    if (objects_.empty())
        return 0;
    if (waybill_)
        return waybill_->doc.senderCode;
    if (mode_ == TWareOpMode::Receipt || otherSide < 0 || otherSide >= static_cast<int>(objects_.size()))
        return objects_.front().code;
    return objects_[static_cast<std::size_t>(otherSide)].code;
}

bool TWareOpLogic::LoadOffered() const
{
    return mode_ == TWareOpMode::Receipt && !objects_.empty() && !Fixed();
}

// Replaces the rows entered so far with the sender's consignments, one row for each, so a ware may
// occur more than once here. The caller's waybill is kept for Ok.
void TWareOpLogic::LoadWaybill(TWaybillFile waybill)
{
    lines_.clear();
    for (const data::TConsignment& c : waybill.doc.consignments) {
        // A consignment whose ware is not described in the waybill itself is left out, because the
        // row takes its name from there.
        const int index = waybill.doc.WareIndex(c.wareCode);
        if (index < 0)
            continue;
        TWareOpLine line;
        line.wareCode = c.wareCode;
        line.wareName = waybill.doc.wares[static_cast<std::size_t>(index)].name;
        // A ware new to this station has no counters yet, and `present` keeps its default. Ok puts
        // the waybill's dictionaries into the database before it looks for the counters.
        if (std::optional<TWareCounters> w = LoadWareCounters(connection_, c.wareCode))
            line.present = w->amount;
        line.quantity = c.amount;
        line.amount = rtl::FormatFloat("0.###", c.amount);
        lines_.push_back(std::move(line));
    }
    docNo = waybill.doc.number;
    note.clear();
    // Stays -1 when the sender is not among the objects; OtherSideCode still finds it through the
    // waybill.
    otherSide = -1;
    for (std::size_t i = 0; i < objects_.size(); ++i)
        if (objects_[i].code == waybill.doc.senderCode)
            otherSide = static_cast<int>(i);
    // Moved only at the end, since the loops above still read the document.
    waybill_ = std::move(waybill);
}

// Runs inside Ok's transaction and before the counters change, so the stock seen here is the one
// before this receipt. The price changes are returned, not logged, because a rollback could still
// undo them.
std::vector<TWareOpLogic::TRevaluation> TWareOpLogic::RegisterWaybill(rtl::TDateTime now)
{
    const data::TIntComingDoc& doc = waybill_->doc;
    db::TDeskRows config = connection_.Query("SELECT defRoundValue, lastComingCode, lastOpCode FROM tradeConfig");
    if (config.Rows.empty()) {
        // The updates of the counters below need a row to change; without one they would do
        // nothing and the codes would not be remembered.
        connection_.Exec("INSERT INTO tradeConfig (lastComingCode) VALUES (NULL)");
        config = connection_.Query("SELECT defRoundValue, lastComingCode, lastOpCode FROM tradeConfig");
    }
    const double roundValue = NumberOr0(config.Rows[0][0]);
    // The counter, unless rows written past it (by the office or an older
    // program) already hold its next code: a key taken twice would refuse
    // the whole waybill.
    const std::int32_t comingCode =
        std::max(config.Rows[0][1].IsNull() ? 1 : rtl::VarToInt(config.Rows[0][1]) + 1,
                 IntValue(connection_, "SELECT MAX(code) FROM wareComings") + 1);
    // With a counter of 41 and rows up to code 45, the new code is 46, and storing it brings the
    // counter level with the table again.
    connection_.Exec("UPDATE tradeConfig SET lastComingCode = ?", {Variant(comingCode)});
    std::int32_t opCode = -1;
    if (!config.Rows[0][2].IsNull())
        opCode = rtl::VarToInt(config.Rows[0][2]);

    // Asks the table anew on each call, so rows inserted earlier in this transaction are counted
    // and the codes run on without a clash.
    auto nextCode = [this](const char* table) {
        return IntValue(connection_, std::string("SELECT MAX(code) FROM ") + table) + 1;
    };
    rtl::Currency costSum, retailSum, revaluationSum;
    std::vector<TRevaluation> revaluations;
    std::int32_t revaluationCode = -1;
    for (const data::TConsignment& c : doc.consignments) {
        const db::TDeskRows ware =
            connection_.Query("SELECT Price, Amount FROM Wares WHERE Code = ?", {Variant(c.wareCode)});
        // A consignment without a ware in the table adds neither a row nor anything to the sums.
        if (ware.Rows.empty())
            continue;
        const rtl::Currency oldPrice =
            ware.Rows[0][0].IsNull() ? rtl::Currency() : rtl::Currency::FromDouble(rtl::VarToDouble(ware.Rows[0][0]));
        const double stock = NumberOr0(ware.Rows[0][1]);
        connection_.Exec("INSERT INTO waresInComings (code, wareComingCode, wareCode, incPrice, incAmount, selfPrice, "
                         "retPrice, oldRetPrice) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         {Variant(nextCode("waresInComings")), Variant(comingCode), Variant(c.wareCode),
                          Variant(c.selfPrice.ToDouble()), Variant(c.amount), Variant(c.selfPrice.ToDouble()),
                          Variant(c.currentPrice.ToDouble()),
                          ware.Rows[0][0].IsNull() ? Variant::Null() : Variant(oldPrice.ToDouble())});
        costSum = costSum + rtl::Currency::FromDouble(c.amount * c.selfPrice.ToDouble());
        retailSum = retailSum + rtl::Currency::FromDouble(c.amount * c.currentPrice.ToDouble());
        // A revaluation needs both a changed price and stock on hand; otherwise the consignment
        // ends with its receipt row.
        if (core::utils::CurrToUnits(oldPrice) == core::utils::CurrToUnits(c.currentPrice) || stock <= 0)
            continue;
        // One revaluation operation serves the whole waybill. Its code is taken at the first ware
        // that needs it, so a waybill without price changes leaves lastOpCode alone.
        if (revaluationCode < 0) {
            revaluationCode = std::max(opCode < 0 ? 1 : opCode + 1, IntValue(connection_, "SELECT MAX(code) FROM wareOps") + 1);
            connection_.Exec("UPDATE tradeConfig SET lastOpCode = ?", {Variant(revaluationCode)});
        }
        connection_.Exec("INSERT INTO waresInOps (code, wareOpCode, wareCode, oldPrice, newPrice) VALUES (?, ?, ?, ?, ?)",
                         {Variant(nextCode("waresInOps")), Variant(revaluationCode), Variant(c.wareCode),
                          Variant(oldPrice.ToDouble()), Variant(c.currentPrice.ToDouble())});
        // With 10 in stock and a price going from 50 to 55 this adds 50; a falling price adds a
        // negative sum.
        revaluationSum = revaluationSum + rtl::Currency::FromDouble((c.currentPrice - oldPrice).ToDouble() * stock);
        // If the same ware comes again in a later consignment, its old price is read from here, so
        // an equal price is not revalued twice.
        connection_.Exec("UPDATE Wares SET Price = ? WHERE Code = ?",
                         {Variant(c.currentPrice.ToDouble()), Variant(c.wareCode)});
        revaluations.push_back({c.wareCode, stock, oldPrice, c.currentPrice});
    }
    // The head of the receipt is written after its rows because it needs their sums. Its docID is
    // the id made in Open, while sourceDocID keeps the sender's own.
    connection_.Exec(
        "INSERT INTO wareComings (code, providerCode, docNo, NDSSumm, NPSumm, retExtra, retNDS, retNP, roundValue, "
        "dateTime, NDS, NP, includeNDS, includeNP, docID, isInternal, sourceDocID, sourceDocDT, fMainStore, "
        "isComplete, flags, description, selfSumm, incSumm, docSumm) "
        "VALUES (?, ?, ?, 0, 0, 0, 0, 0, ?, ?, 0, 0, 0, 0, ?, 1, ?, ?, 0, 1, 0, '', ?, ?, ?)",
        {Variant(comingCode), Variant(doc.senderCode), Variant(doc.number), Variant(roundValue),
         Variant(db::StoredDateTime(now)), Variant(core::RudGuidToString(docId_)), Variant(doc.id),
         Variant(db::StoredDateTime(doc.createdAt)), Variant(costSum.ToDouble()), Variant(retailSum.ToDouble()),
         Variant(retailSum.ToDouble())});
    // Written only when some ware was revalued, with an id of its own. The time is one second
    // (1/86400 of a day) after the receipt, which puts the revaluation behind it in time order.
    if (revaluationCode >= 0)
        connection_.Exec(
            "INSERT INTO wareOps (code, opType, docNo, docID, fMainStore, dateTime, docSumm, isComplete) "
            "VALUES (?, 2, ?, ?, 0, ?, ?, 1)",
            {Variant(revaluationCode), Variant("На осн. приёма: " + doc.number),
             Variant(core::RudGuidToString(core::GenRudGuid(station_))),
             Variant(db::StoredDateTime(rtl::TDateTime(now.Value() + 1.0 / 86400))),
             Variant(revaluationSum.ToDouble())});
    return revaluations;
}

// Refusals return before the commit and leave the rows as they are, so the user can correct them
// and call again. The file and the event log are touched only once the database has accepted
// everything.
TWareOpLogic::TOkResult TWareOpLogic::Ok()
{
    TOkResult result;
    if (lines_.empty()) {
        result.error = "Не введено ни одного товара";
        return result;
    }
    for (const TWareOpLine& l : lines_)
        if (l.amount.empty()) {
            result.error = "Не введено количество";
            return result;
        }

    // What the event log is told once the counters are committed.
    struct TRecordLine {
        std::int32_t code;
        double before, quantity;
    };
    std::vector<TRecordLine> records;
    std::vector<TRevaluation> revaluations;
    // Taken once, so the registered receipt and the event log carry the same time.
    const rtl::TDateTime now = services_.now();
    {
        // The waybill's dictionaries, its registration and codes, and the
        // counters of every line: all or nothing.
        db::TDeskTransaction t(connection_);
        if (waybill_) {
            // Must precede the registration and the loop below, as both look the wares up in the
            // table and skip those they do not find.
            data::PutEntitiesIntoDB(connection_, waybill_->doc);
            revaluations = RegisterWaybill(now);
        }
        for (const TWareOpLine& l : lines_) {
            std::optional<TWareCounters> w = LoadWareCounters(connection_, l.wareCode);
            // A ware deleted meanwhile costs only its own row: the user gets a notice and the
            // other rows are still stored.
            if (!w) {
                result.notices.push_back("Товар удален из офиса");
                continue;
            }
            // The counters may have moved since the row was entered (a sale,
            // another workstation): the row is checked again on what is
            // written, so a moving never takes more than is in stock. A
            // waybill's rows are the sender's and take no checks.
            if (!waybill_) {
                if (std::string error = CheckWareOpAmount(mode_, l.amount, w); !error.empty()) {
                    result.error = l.wareName + ": " + error;
                    // Notices gathered for earlier rows are dropped, as they would speak of a
                    // document that was not stored.
                    result.notices.clear();
                    return result;  // rolled back
                }
            }
            const double q = l.quantity;
            // Each branch leaves initialRemainder + income - discard - amount unchanged, so
            // counters that balanced before still balance. The record is made first, while
            // `amount` is still the old stock.
            switch (mode_) {
            case TWareOpMode::Receipt:
                records.push_back({w->code, w->amount, q});
                w->amount += q;
                w->income += q;
                break;
            case TWareOpMode::Moving:
                records.push_back({w->code, w->amount, q});
                // A negative quantity reverses a moving: amount 10 and discard 3 with -2 become 12
                // and 1.
                w->amount -= q;
                w->discard += q;
                break;
            case TWareOpMode::Correction:
                // The difference goes to the initial remainder: amount 10, initial remainder 4 and
                // a new remainder of 7 give 7 and 1. An unchanged amount makes no record, so
                // nothing is logged for it.
                if (q != w->amount) {
                    records.push_back({w->code, w->amount, q});
                    w->initialRemainder += q - w->amount;
                    w->amount = q;
                }
                break;
            }
            StoreWareCounters(connection_, *w);
        }
        t.Commit();
    }
    // Set only after the commit. Together with the cleared reservation it keeps a later
    // CloseWithoutOk from giving the used number back.
    done_ = true;
    reserved_ = -1;  // consumed
    // The file goes after the commit, so a rolled-back registration still has its waybill to load
    // again. A failed deletion is only a notice, since the receipt already stands.
    if (waybill_) {
        // Registered: a file left behind is recognised as loaded next time.
        if (!os::DeleteFile(waybill_->path))
            result.notices.push_back("Не могу удалить файл " + waybill_->path);
    }

    // The log is optional; without it the operation is complete at this point. Price changes are
    // logged before the wares that came in.
    if (data::TShopEventLog* log = services_.eventLog) {
        for (const TRevaluation& r : revaluations) {
            data::TWarePriceChangeRec rec;
            rec.wc = r.code;
            rec.qty = r.amount;
            rec.nprc = r.newPrice;
            rec.oprc = r.oldPrice;
            log->LogWarePriceChange(rec);
        }
        // Corrections are logged as single records of old and new remainder, while a receipt or
        // moving is framed by a begin and an end record.
        if (mode_ == TWareOpMode::Correction) {
            for (const TRecordLine& r : records) {
                data::TWareRemainderCorrectionRec rec;
                rec.wc = r.code;
                rec.orm = r.before;
                rec.nrm = r.quantity;
                log->LogWareRemainderCorrection(rec);
            }
        } else {
            const bool incoming = mode_ == TWareOpMode::Receipt;
            data::TBeginWareInOutRec begin;
            begin.isinc = incoming;
            begin.doc = rtl::text::Trim(docNo);
            begin.note = note;
            // Depends on the waybill, if there is one, and so has to be asked before it is dropped
            // at the end.
            begin.osc = OtherSideCode();
            begin.did = static_cast<std::int64_t>(docId_);
            begin.docdt = now;
            log->LogBeginWareInOut(begin);
            for (const TRecordLine& r : records) {
                data::TWareInOutRec line;
                line.wc = r.code;
                line.isinc = incoming;
                // The stock before the operation; the quantity beside it keeps its sign, so a
                // record with a negative one takes back part of an earlier receipt or moving.
                line.orm = r.before;
                line.qty = r.quantity;
                line.sprc = -1;
                line.sprc2 = -1;
                log->LogWareInOut(line);
            }
            log->LogEndWareInOut();
        }
    }
    // Dropped last, after the file path and the sender have been used; from here on OtherSideCode
    // no longer answers with the sender.
    waybill_.reset();
    return result;
}

}  // namespace station
