/*
 * Books receipts of goods, movings to another object and corrections of remainders on the counters
 * of the wares table. Open starts a document and resets the state, the row methods collect wares
 * and typed quantities in lines_, and Ok writes them in one transaction and tells the event log
 * after the commit. CheckWareOpAmount judges a quantity twice, when it is typed and again when it
 * is written. A moving takes its number in Open, so closing it without Ok has to go through
 * CloseWithoutOk to hand the number back.
 */
#include "station/shop/ware_op_logic.h"

#include <algorithm>

#include "core/base/convert/utils.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace station {

namespace {

using rtl::Variant;

double NumberOr0(const Variant& v) { return v.IsNull() ? 0.0 : rtl::VarToDouble(v); }

std::string Amount3(double value) { return rtl::FormatFloat("0.###", value); }

std::int32_t IntValue(db::IDeskConnection& c, const std::string& sql)
{
    const db::TDeskRows r = c.Query(sql);
    if (r.Rows.empty() || r.Rows[0].empty() || r.Rows[0][0].IsNull())
        return 0;
    return rtl::VarToInt(r.Rows[0][0]);
}

}  // namespace

std::optional<TWareCounters> LoadWareCounters(db::IDeskConnection& connection, std::int32_t code)
{
    const db::TDeskRows r =
        connection.Query("SELECT amount, income, discard, initialRemainder FROM wares WHERE code = ?", {Variant(code)});
    if (r.Rows.empty())
        return std::nullopt;
    const auto& v = r.Rows[0];
    return TWareCounters{code, NumberOr0(v[0]), NumberOr0(v[1]), NumberOr0(v[2]), NumberOr0(v[3])};
}

// Writes absolute values, not differences, so the counters must have been read in the same
// transaction, as Ok does; otherwise a change made in between would be overwritten.
void StoreWareCounters(db::IDeskConnection& connection, const TWareCounters& w)
{
    connection.Exec("UPDATE wares SET amount = ?, income = ?, discard = ?, initialRemainder = ? WHERE code = ?",
                    {Variant(w.amount), Variant(w.income), Variant(w.discard), Variant(w.initialRemainder),
                     Variant(w.code)});
}

// An empty result accepts the quantity, otherwise it is the refusal's text. A negative quantity
// takes back part of earlier receipts or movings. For a moving with amount 10 and discard 3, 10
// passes and 11 is refused, -3 passes and -4 is refused with the limit 3.
std::string CheckWareOpAmount(TWareOpMode mode, const std::string& typed, const std::optional<TWareCounters>& ware)
{
    const std::string text = rtl::text::Trim(typed);
    if (text.empty())
        return "Не введено количество";
    double q = 0;
    // q != q holds for NaN alone, which would slip through the comparisons below because they are
    // false for it.
    if (!core::utils::Str2Dbl(text, q) || q != q)
        return "Неправильное количество";
    // A correction types the new remainder itself, so zero is valid here and the counters are not
    // consulted.
    if (mode == TWareOpMode::Correction)
        return q < 0 ? "Неправильное количество" : "";
    if (q == 0)
        return "Неправильное количество";
    if (!ware)
        return {};
    const TWareCounters& w = *ware;
    if (mode == TWareOpMode::Moving) {
        if (q > 0 && q > w.amount)
            return "Количество к перемещению превышает количество на складе";
        if (q < 0 && -q > w.discard)
            return w.discard == 0 ? "Скорректировать перемещение товара нельзя"
                                  : "Скорректировать перемещение товара можно не более чем на " + Amount3(w.discard);
        return {};
    }
    // Taking back a receipt is bounded by what is still in stock and by what was received. With
    // amount 5 and income 8, -6 is refused with the limit 5; with amount 8 and income 5 the second
    // test refuses it, also with 5.
    if (q < 0) {
        if (-q > w.amount) {
            const double limit = std::min(w.amount, w.income);
            return limit == 0 ? "Корректировать прием товара нельзя -- весь принятый товар реализован"
                              : "Скорректировать прием товара можно не более чем на " + Amount3(limit);
        }
        if (-q > w.income)
            return w.income == 0 ? "Скорректировать прием товара нельзя"
                                 : "Скорректировать прием товара можно не более чем на " + Amount3(w.income);
    }
    return {};
}

TWareOpLogic::TWareOpLogic(db::IDeskConnection& connection, TWareOpMode mode, TWareOpServices services)
    : connection_(connection), mode_(mode), services_(std::move(services))
{
    if (!services_.now)
        services_.now = [] { return rtl::Now(); };
}

void TWareOpLogic::Open()
{
    station_ = static_cast<std::uint16_t>(IntValue(connection_, "SELECT RudID FROM afscfg"));
    lines_.clear();
    note.clear();
    docNo.clear();
    done_ = false;
    objects_.clear();
    otherSide = -1;
    // A correction has no other side. otherSide is an index into objects_, not an object code, and
    // stays -1 when the list is empty; the station itself is left out of the list.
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
        connection_.Exec("UPDATE afscfg SET NextOutDocNo = ?", {Variant(reserved_ + 1)});
        t.Commit();
        docNo = rtl::Format("Нкл%d-%d", {static_cast<int>(station_), reserved_});
    }
}

// Does nothing after a successful Ok or in the other modes. With 17 reserved, a stored 18 goes
// back to 17; if another workstation has taken 18 and the store holds 19, the condition matches no
// row and 17 remains a gap.
void TWareOpLogic::CloseWithoutOk()
{
    if (mode_ != TWareOpMode::Moving || reserved_ < 0 || done_)
        return;
    // Only when the next number is still ours to give back; a number taken
    // since stays taken.
    connection_.Exec("UPDATE afscfg SET NextOutDocNo = ? WHERE NextOutDocNo = ?",
                     {Variant(reserved_), Variant(reserved_ + 1)});
    reserved_ = -1;
}

std::string TWareOpLogic::CancelQuestion() const
{
    if (lines_.empty())
        return {};
    // Indexed by the mode's number, as is the table in PickKind, so the order of the words must
    // follow the enumerators.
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
    static const std::int32_t kinds[] = {2, 3, 5};
    return kinds[static_cast<int>(mode_)];
}

// Empty text comes back both for an added row and for a pick that gave no ware, so success shows
// in lines_ and not in the result.
std::string TWareOpLogic::AddRow(std::optional<std::int32_t> ware, const std::string& typed)
{
    std::int32_t code = -1;
    if (ware)
        code = *ware;
    else if (services_.pickWare)
        code = services_.pickWare(PickKind(), typed);
    if (code < 0)
        return {};
    // One line per ware keeps SetAmount's check whole: with 10 in stock, two lines of 6 would each
    // pass it on their own.
    for (const TWareOpLine& l : lines_)
        if (l.wareCode == code)
            return "Такой товар уже введен";
    TWareOpLine line;
    line.wareCode = code;
    const db::TDeskRows r = connection_.Query("SELECT Name, Amount FROM Wares WHERE Code = ?", {Variant(code)});
    if (!r.Rows.empty()) {
        line.wareName = r.Rows[0][0].IsNull() ? std::string() : rtl::text::Trim(rtl::VarToStr(r.Rows[0][0]));
        line.present = NumberOr0(r.Rows[0][1]);
    }
    lines_.push_back(std::move(line));
    return {};
}

std::string TWareOpLogic::AddByBarcode(const std::string& barcode)
{
    const db::TDeskRows r = connection_.Query("SELECT WareCode FROM BarCodes WHERE BarCode = ?", {Variant(barcode)});
    if (r.Rows.empty() || r.Rows[0][0].IsNull())
        return "Товар не найден";
    return AddRow(rtl::VarToInt(r.Rows[0][0]));
}

std::string TWareOpLogic::SetAmount(std::size_t row, const std::string& typed)
{
    if (row >= lines_.size())
        return {};
    std::optional<TWareCounters> counters;
    if (mode_ != TWareOpMode::Correction)
        counters = LoadWareCounters(connection_, lines_[row].wareCode);
    // A refused text leaves the line's former amount in place. The accepted one is kept as trimmed
    // text, since an empty amount marks a line not filled in yet and Ok parses it again.
    std::string error = CheckWareOpAmount(mode_, typed, counters);
    if (error.empty())
        lines_[row].amount = rtl::text::Trim(typed);
    return error;
}

void TWareOpLogic::DeleteRow(std::size_t row)
{
    if (row < lines_.size())
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(row));
}

bool TWareOpLogic::NeedsNumberQuestion() const
{
    return mode_ != TWareOpMode::Correction && rtl::text::Trim(docNo).empty();
}

// A receipt takes the first object, which has the lowest code, whatever otherSide holds; a moving
// does so only when the index is out of range. With no objects the code is 0.
std::int32_t TWareOpLogic::OtherSideCode() const
{
    if (objects_.empty())
        return 0;
    if (mode_ == TWareOpMode::Receipt || otherSide < 0 || otherSide >= static_cast<int>(objects_.size()))
        return objects_.front().code;
    return objects_[static_cast<std::size_t>(otherSide)].code;
}

// A filled error means nothing was written. Notices alone mean that the document was committed
// without the wares they stand for.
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
    const rtl::TDateTime now = services_.now();
    {
        db::TDeskTransaction t(connection_);
        for (const TWareOpLine& l : lines_) {
            std::optional<TWareCounters> w = LoadWareCounters(connection_, l.wareCode);
            if (!w) {
                result.notices.push_back("Товар удален из офиса");
                continue;
            }
            // The counters may have moved since the row was entered (a sale,
            // another workstation): the row is checked again on what is
            // written, so a moving never takes more than is in stock.
            if (std::string error = CheckWareOpAmount(mode_, l.amount, w); !error.empty()) {
                // One refused row undoes the whole document, including rows stored earlier in this
                // loop, so the notices of skipped wares no longer apply.
                result.error = l.wareName + ": " + error;
                result.notices.clear();
                return result;  // rolled back
            }
            double q = 0;
            core::utils::Str2Dbl(l.amount, q);
            switch (mode_) {
            case TWareOpMode::Receipt:
                // The record is made before the counters change, because it carries the remainder
                // from before the operation.
                records.push_back({w->code, w->amount, q});
                w->amount += q;
                w->income += q;
                break;
            case TWareOpMode::Moving:
                records.push_back({w->code, w->amount, q});
                w->amount -= q;
                w->discard += q;
                break;
            case TWareOpMode::Correction:
                if (q != w->amount) {
                    records.push_back({w->code, w->amount, q});
                    // The difference has to be taken before amount is overwritten: with amount 7,
                    // initialRemainder 20 and 5 typed, initialRemainder becomes 18 and amount 5.
                    // An unchanged remainder leaves no record.
                    w->initialRemainder += q - w->amount;
                    w->amount = q;
                }
                break;
            }
            StoreWareCounters(connection_, *w);
        }
        t.Commit();
    }
    done_ = true;
    reserved_ = -1;  // consumed

    // Logged after the commit, so a rolled back document leaves no trace in the event log.
    if (data::TShopEventLog* log = services_.eventLog) {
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
            begin.osc = OtherSideCode();
            begin.did = static_cast<std::int64_t>(docId_);
            begin.docdt = now;
            log->LogBeginWareInOut(begin);
            for (const TRecordLine& r : records) {
                data::TWareInOutRec line;
                line.wc = r.code;
                line.isinc = incoming;
                line.orm = r.before;
                line.qty = r.quantity;
                line.sprc = -1;
                line.sprc2 = -1;
                log->LogWareInOut(line);
            }
            log->LogEndWareInOut();
        }
    }
    return result;
}

}  // namespace station
