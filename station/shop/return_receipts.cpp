/*
 * Finds the sale receipts a return can refer to and checks the return lines against the receipt
 * under the cursor. The constructor reads only the wares' names, so the caller starts with Load,
 * which runs the statement from ReceiptsQuery, adds the card data and ends in SetCurrent; that
 * refreshes the cover marks through MatchLines and then reads the receipt's lines. A changed bound
 * leads back into Load, so list, cursor, lines and marks move together. Choose comes last and
 * writes the receipt's prices into the caller's ware list, which is held by reference and must
 * outlive the selection.
 */
#include "station/shop/return_receipts.h"

#include <cmath>
#include <map>

#include "data/shop/shop_storage.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

// Quantities in thousandths, halves away from zero.
std::int64_t Qty1000(double quantity) { return std::llround(quantity * 1000.0); }
// Four decimals, halves away from zero: 12.34567 becomes 12.3457.
double Money4(double v) { return std::round(v * 10000.0) / 10000.0; }

// Both unset states count as missing, so the readers below give a default instead of converting
// them.
bool Null(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
// The caller picks the value for a missing number: ids of terminals and transactions pass -1,
// because 0 could be taken for a real id.
std::int32_t Int(const Variant& v, std::int32_t none = 0) { return Null(v) ? none : rtl::VarToInt(v); }
double Dbl(const Variant& v) { return Null(v) ? 0 : rtl::VarToDouble(v); }
std::string Str(const Variant& v) { return Null(v) ? std::string() : rtl::VarToStr(v); }

// The position is looked up by name, ignoring case, because "t1.*" leaves the column order to the
// table. A column that is not there gives -1, which At turns into a null value, so the field ends
// as 0 or an empty string.
int Column(const db::TDeskRows& rows, const char* name)
{
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], name)) return static_cast<int>(i);
    return -1;
}
const Variant& At(const std::vector<Variant>& row, int column)
{
    // Static because a reference to it is returned and has to stay valid after the call.
    static const Variant kNull;
    return column >= 0 && column < static_cast<int>(row.size()) ? row[static_cast<std::size_t>(column)] : kNull;
}

constexpr std::int32_t kLnrCode = -2;

}  // namespace

// ---- the list ----

const TRetWare* TRetWareList::FindByCode(std::int32_t code) const
{
    // The result points into the list's own vector: a later Add may move the items and leave the
    // pointer dangling. With duplicates of a ware the first entry wins.
    for (const TRetWare& w : items_)
        if (w.wareCode == code) return &w;
    return nullptr;
}

const TRetWare* TRetWareList::FindByCodeAndMark(std::int32_t code, const std::string& mark) const
{
    // Marks are compared exactly, so an empty mark finds only an unmarked entry, not a marked one
    // of the same ware.
    for (const TRetWare& w : items_)
        if (w.wareCode == code && w.mark == mark) return &w;
    return nullptr;
}

bool TRetWareList::SameWares(const TRetWareList& other) const
{
    if (Count() != other.Count()) return false;
    // Each entry of the other list can be used up once. Without this, {ware 5 x 1, ware 5 x 1}
    // would equal {ware 5 x 1, ware 5 x 2}, as both left entries would pair with the same right
    // one.
    std::vector<bool> used(other.items_.size(), false);
    for (const TRetWare& w : items_) {
        bool paired = false;
        // Taking the first free match is enough: candidates for an entry are equal in code and
        // amount, so the choice between them cannot spoil a later pairing.
        for (std::size_t i = 0; i < other.items_.size() && !paired; ++i)
            if (!used[i] && other.items_[i].wareCode == w.wareCode && other.items_[i].amount == w.amount)
                used[i] = paired = true;
        if (!paired) return false;
    }
    return true;
}

TRetWareList LoadReceiptWares(data::TShopStorage& storage, std::int32_t checkId)
{
    std::string sql = "SELECT wareCode, amount, price, origPrice, mark FROM wareSell WHERE (checkID = ?)";
    // The bundling condition is added only when the storage reports FB; otherwise all lines of the
    // receipt are returned.
    if (storage.UsesFB()) sql += " and (BUNDLINGCODE is NULL)";
    TRetWareList list;
    // The values fill TRetWare by position, so the SELECT list and the order of the struct's
    // fields must change together.
    for (const auto& r : storage.OpenRecordSet(sql, {Variant(checkId)}).Rows)
        if (r.size() >= 5) list.Add({Int(r[0]), Dbl(r[1]), Dbl(r[2]), Dbl(r[3]), Str(r[4])});
    return list;
}

bool ReceiptHasReturns(data::TShopStorage& storage, std::int32_t checkId)
{
    // SUM over no rows gives NULL, which Dbl reads as 0, so a receipt without returned lines
    // answers false.
    const Variant v = storage.SelectValue(
        "SELECT SUM(returnedAmount) FROM wareSell WHERE returnedAmount IS NOT NULL AND checkID = ?", {Variant(checkId)});
    return Dbl(v) > 0;
}

std::string ReturnReceiptPaymentName(std::int32_t code, std::int32_t term, const TReturnReceiptNames& names)
{
    // A negative terminal id means that no terminal took part, and the general display name is
    // used.
    if (term < 0) return names.displayName ? names.displayName(code) : std::string();
    std::string termName;
    // With the terminal unknown, only the raw code can be shown, marked with "(?)".
    if (!names.terminal || !names.terminal(term, termName))
        return (code == kLnrCode ? std::string("ЛНР") : "<" + std::to_string(code) + ">") + "(?)";
    if (code == kLnrCode) return "ЛНР(" + termName + ")";
    const std::string configured = names.configuredName ? names.configuredName(term, code) : std::string();
    if (!configured.empty()) return configured;
    // Numbering starts at 0 for 0x50000001: code 0x50000003 on terminal "T" gives "<2>(T)". The
    // 64-bit step keeps the subtraction from overflowing on a large negative code.
    return "<" + std::to_string(static_cast<std::int64_t>(code) - 0x50000001) + ">(" + termName + ")";
}

// ---- the selection ----

TReturnReceiptSelection::TReturnReceiptSelection(data::TShopStorage& storage, std::int32_t wsid,
                                                 TRetWareList& wares,
                                                 std::optional<std::set<std::int32_t>> allowedIds,
                                                 TReturnReceiptNames names)
    : storage_(storage), wsid_(wsid), wares_(wares), allowed_(std::move(allowedIds)), names_(std::move(names))
{
    // Receipts are searched by the first return line's ware alone; the other lines are tested
    // later, in MatchLines. With an empty list the code stays 0.
    if (wares_.Count() > 0) wareCode_ = wares_.Get(0).wareCode;
    found_.assign(static_cast<std::size_t>(wares_.Count()), false);
    std::map<std::int32_t, std::pair<std::string, std::string>> known;
    for (int i = 0; i < wares_.Count(); ++i) {
        const std::int32_t code = wares_.Get(i).wareCode;
        // A ware returned in several lines, for example under different marks, is read once, yet
        // retNames_ still gets one entry per line and keeps the indexes of wares_.
        if (!known.count(code)) {
            const auto rows = storage_.OpenRecordSet(
                "SELECT t1.name, t2.name FROM wares t1 LEFT OUTER JOIN unitDict t2 ON t1.units = t2.code WHERE "
                "t1.code = ?",
                {Variant(code)});
            known[code] = rows.Rows.empty() || rows.Rows[0].size() < 2
                              ? std::pair<std::string, std::string>()
                              : std::make_pair(Str(rows.Rows[0][0]), Str(rows.Rows[0][1]));
        }
        retNames_.push_back(known[code]);
    }
}

std::string TReturnReceiptSelection::ReceiptsQuery(std::vector<Variant>& params) const
{
    // DISTINCT is needed because the join yields a row per matching sale line: a receipt with the
    // ware in two lines would otherwise be listed twice.
    std::string sql =
        "SELECT DISTINCT t1.checkID, t1.checkTime, t1.checkTotal, t1.sumDiscount, t1.paymentID, t1.WaybillNumber, "
        "t1.LnrCardTermID, t1.LnrCardDebitTranID FROM wareChecks t1 INNER JOIN wareSell t2 ON t1.checkID = "
        "t2.checkID WHERE t1.wsid = ? AND t1.isReturn = " +
        storage_.ConvertBooleanForSQL(false) + " AND t2.wareCode = ?";
    params = {Variant(wsid_), Variant(wareCode_)};
    if (storage_.UsesFB()) sql += " AND ((t2.BundlingCode is NULL) or (t2.BundlingCode = 0))";
    // The bounds go into the statement's text, not into the parameters. Load relies on that to
    // notice a change by comparing texts.
    if (lower_) sql += " AND (t1.checkTime > " + storage_.DateTimeToSQL(*lower_) + ")";
    if (upper_) sql += " AND (t1.checkTime < " + storage_.DateTimeToSQL(*upper_) + ")";
    // Oldest first, so the newest receipt is the last one, where Load puts the cursor.
    return sql + " ORDER BY t1.checkTime";
}

void TReturnReceiptSelection::Load()
{
    std::vector<Variant> params;
    const std::string sql = ReceiptsQuery(params);
    // The parameters need no comparison, since workstation and ware are fixed at construction. An
    // unchanged statement leaves the list and the cursor as they are, so calling Load again does
    // not refresh the data.
    if (sql == lastQuery_) return;
    lastQuery_ = sql;
    receipts_.clear();
    for (const auto& r : storage_.OpenRecordSet(sql, params).Rows) {
        if (r.size() < 8) continue;
        TReturnReceipt rec;
        rec.id = Int(r[0]);
        // No set means no restriction, while an empty set lets no receipt through.
        if (allowed_ && !allowed_->count(rec.id)) continue;
        // The time may arrive as stored text or as a date value; text that ParseStoredDateTime
        // refuses still goes through the general conversion.
        rtl::TDateTime t;
        if (rtl::VarIsStr(r[1]) && db::ParseStoredDateTime(rtl::VarToStr(r[1]), t))
            rec.time = t;
        else if (!Null(r[1]))
            rec.time = rtl::VarToDateTime(r[1]);
        rec.sum = Money4(Dbl(r[2]));
        rec.discount = Money4(Dbl(r[3]));
        rec.paymentId = Int(r[4]);
        rec.waybill = Str(r[5]);
        rec.lnrTermId = Int(r[6], -1);
        rec.lnrTransId = Int(r[7], -1);
        receipts_.push_back(std::move(rec));
    }
    // The card payments of the listed receipts, in one read.
    if (!receipts_.empty()) {
        const auto cards = storage_.OpenRecordSet(
            "SELECT c.checkID, c.termID, c.transID, c.bonusTransTermID, c.bonusCardTransID FROM CardPayedWareChecks c "
            "INNER JOIN wareChecks t1 ON t1.checkID = c.checkID WHERE t1.wsid = ? AND t1.isReturn = " +
                storage_.ConvertBooleanForSQL(false),
            {Variant(wsid_)});
        // Holds pointers into the rows of cards, which therefore must stay alive and unchanged
        // until the loop below is done. The first row of a receipt wins.
        std::map<std::int32_t, const std::vector<Variant>*> byCheck;
        for (const auto& row : cards.Rows)
            if (row.size() >= 5 && !byCheck.count(Int(row[0]))) byCheck[Int(row[0])] = &row;
        for (TReturnReceipt& rec : receipts_) {
            const auto found = byCheck.find(rec.id);
            if (found != byCheck.end()) {
                const auto& row = *found->second;
                rec.termId = Int(row[1], -1);
                rec.cardTransId = Int(row[2], -1);
                rec.bonusTransTermId = Int(row[3], -1);
                rec.bonusCardTransId = Int(row[4], -1);
            }
            // Has to follow the card data, because termId decides which form of the name is built;
            // a receipt without a card row keeps -1.
            rec.paymentName = ReturnReceiptPaymentName(rec.paymentId, rec.termId, names_);
        }
    }
    // For an empty list this passes -1, which clears the cursor, the lines and the marks.
    SetCurrent(static_cast<int>(receipts_.size()) - 1);
}

void TReturnReceiptSelection::SetCurrent(int index)
{
    current_ = index >= 0 && index < static_cast<int>(receipts_.size()) ? index : -1;
    // Runs before the early return so that losing the cursor also resets the marks, which in turn
    // disables OK.
    MatchLines();
    lines_.clear();
    if (current_ < 0) return;
    std::string sql =
        "SELECT t1.*, t2.name, t3.name AS unitName FROM wareSell t1 LEFT OUTER JOIN wares t2 ON t1.wareCode = t2.code "
        "LEFT OUTER JOIN unitDict t3 ON t2.units = t3.code WHERE t1.checkID = ?";
    if (storage_.UsesFB()) sql += " AND ((t1.BundlingCode is NULL) or (t1.BundlingCode = 0))";
    const db::TDeskRows rows =
        storage_.OpenRecordSet(sql, {Variant(receipts_[static_cast<std::size_t>(current_)].id)});
    const int code = Column(rows, "wareCode"), amount = Column(rows, "amount"), price = Column(rows, "price"),
              cost = Column(rows, "cost"), returned = Column(rows, "returnedAmount"),
              orig = Column(rows, "origPrice"), mark = Column(rows, "mark"), unit = Column(rows, "unitName");
    // The ware's name is the first "name" column after the sale line's own.
    int name = -1;
    for (std::size_t i = 0; i < rows.Columns.size(); ++i)
        if (rtl::text::SameText(rows.Columns[i], "name")) name = static_cast<int>(i);
    for (const auto& r : rows.Rows)
        lines_.push_back({Int(At(r, code)), Str(At(r, name)), Str(At(r, unit)), Str(At(r, mark)), Dbl(At(r, amount)),
                          Dbl(At(r, price)), Dbl(At(r, cost)), Dbl(At(r, returned)), Dbl(At(r, orig))});
}

void TReturnReceiptSelection::MatchLines()
{
    found_.assign(static_cast<std::size_t>(wares_.Count()), false);
    if (current_ < 0) return;
    struct TRest {
        std::int32_t code;
        double rest;
        std::string mark;
    };
    std::vector<TRest> rests;
    for (const auto& r : storage_
                             .OpenRecordSet("SELECT wareCode, amount, returnedAmount, mark FROM wareSell WHERE checkID = ?",
                                            {Variant(receipts_[static_cast<std::size_t>(current_)].id)})
                             .Rows)
        if (r.size() >= 4) rests.push_back({Int(r[0]), Dbl(r[1]) - Dbl(r[2]), Str(r[3])});
    for (int i = 0; i < wares_.Count(); ++i) {
        const TRetWare& w = wares_.Get(i);
        for (const TRest& r : rests)
            if (r.code == w.wareCode && r.mark == w.mark) {
                // Whole thousandths hide the noise of binary fractions. Sold 2.5 and returned 1
                // leaves 1500: a return of 1.5 is covered, one of 1.501 is not. The test for more
                // than 0 keeps a line of amount 0 from matching an exhausted one.
                const std::int64_t rest = Qty1000(r.rest);
                found_[static_cast<std::size_t>(i)] = rest > 0 && rest >= Qty1000(w.amount);
                break;
            }
    }
}

bool TReturnReceiptSelection::OkEnabled() const
{
    // The check for an empty list matters: the loop alone would answer true when there is nothing
    // to return.
    if (current_ < 0 || found_.empty()) return false;
    for (bool f : found_)
        if (!f) return false;
    return true;
}

void TReturnReceiptSelection::SetLowerText(const std::string& text, rtl::TDateTime now)
{
    if (rtl::text::Trim(text).empty()) {
        lower_.reset();
    } else if (const auto t = ParseReceiptBound(text, now)) {
        // The query compares strictly, so the bound moves back a second: entering 10:00 gives
        // 09:59:59 and keeps a receipt made at exactly 10:00:00. SetUpperText does the same in the
        // other direction.
        lower_ = *t - 1.0 / rtl::kSecsPerDay;
    } else {
        return;
    }
    Load();
}

void TReturnReceiptSelection::SetUpperText(const std::string& text, rtl::TDateTime now)
{
    if (rtl::text::Trim(text).empty()) {
        upper_.reset();
    } else if (const auto t = ParseReceiptBound(text, now)) {
        upper_ = *t + 1.0 / rtl::kSecsPerDay;
    } else {
        return;
    }
    Load();
}

void TReturnReceiptSelection::TakePrices()
{
    if (current_ < 0) return;
    // The first return line without a line in the receipt ends it.
    for (int i = 0; i < wares_.Count(); ++i) {
        TRetWare& w = wares_.Get(i);
        const TReturnReceiptLine* line = nullptr;
        // The first receipt line with the ware's code gives the prices; marks are not compared
        // here. Return lines handled before an unmatched one keep their new prices.
        for (const TReturnReceiptLine& l : lines_)
            if (l.wareCode == w.wareCode) {
                line = &l;
                break;
            }
        if (!line) return;
        w.price = line->price;
        w.origPrice = line->origPrice;
    }
}

TReturnReceiptChoice TReturnReceiptSelection::Choose(bool outsideShift)
{
    TReturnReceiptChoice c;
    // Comes before both early exits, so a return outside the shift also takes the prices of the
    // receipt under the cursor, if there is one.
    TakePrices();
    if (outsideShift) {
        c.outsideShift = true;
        return c;
    }
    // Without a cursor the defaults go back, and receiptId -1 tells the caller that no receipt was
    // chosen.
    if (current_ < 0) return c;
    const TReturnReceipt& r = receipts_[static_cast<std::size_t>(current_)];
    c.receiptId = r.id;
    c.paymentId = r.paymentId;
    c.waybill = r.waybill;
    c.lnrTransId = r.lnrTransId;
    c.lnrTermId = r.lnrTermId;
    c.bonusCardTransId = r.bonusCardTransId;
    c.bonusTermId = r.bonusTransTermId;
    c.cardTransId = r.cardTransId;
    c.cardTermId = r.termId;
    return c;
}

std::optional<rtl::TDateTime> ParseReceiptBound(const std::string& raw, rtl::TDateTime now)
{
    const std::string text = rtl::text::Trim(raw);
    rtl::TDateTime value;
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        rtl::TDateTime date, time;
        if (!rtl::TryStrToDate(text.substr(0, blank), date) ||
            !rtl::TryStrToTime(rtl::text::Trim(text.substr(blank + 1)), time))
            return std::nullopt;
        // A date is a whole number of days and a time a fraction of one, so the sum is the moment:
        // 18:00 adds 0.75.
        return rtl::TDateTime(date.Value() + time.Value());
    }
    if (text.find('.') == std::string::npos) {
        if (!rtl::TryStrToTime(text, value)) return std::nullopt;
        return rtl::TDateTime(rtl::DateOf(now).Value() + value.Value());
    }
    if (!rtl::TryStrToDate(text, value)) return std::nullopt;
    return rtl::DateOf(value);
}

}  // namespace station
