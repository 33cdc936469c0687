/*
 * Stores a revaluation document, turns it into price-setting operations and reports it to the
 * office. Header and lines are kept in wareOps and waresInOps, where opType 2 marks this kind.
 * Posting sets the new prices after a check of the validity period; unposting sets the old prices
 * from the same lines. After either one the document is sent to the event log, when there is one.
 */
#include "data/tradedocs/storage/revaluation_para_doc.h"

#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/rounding.h"

namespace data {

// The 2 after "opType" is also written out in the SQL statements of this file, so a change must be
// made in both places.
const TParaDocKind& TRevaluationParaDoc::KindRow()
{
    static const TParaDocKind kind{"TRevaluationParaDoc",
                                   kSeqOps,
                                   kSeqOps,
                                   "wareOps",
                                   "waresInOps",
                                   "wareOpCode",
                                   "opType",
                                   2,
                                   "",
                                   0,
                                   daWareOps,
                                   true};
    return kind;
}

// The total is the price change times the quantity, summed over the lines, and is negative when
// prices fall. Each line is rounded by itself: a raw change of 5 for a quantity of 0.5 is 2.5 and
// counts as 3, so two such lines give 6, not 5.
rtl::Currency TRevaluationParaDoc::DocSumm() const
{
    std::int64_t sum = 0;
    const TRevaluationDetails& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const TRevaluationDetail& line = lines.Get(i);
        const long double change =
            (static_cast<long double>(line.newPrice.Raw()) - line.oldPrice.Raw()) * line.quantity;
        sum += rtl::RoundToInt64(change, rtl::Rounding::HalfAwayFromZero);
    }
    return rtl::Currency::FromRaw(sum);
}

bool TRevaluationParaDoc::LoadHat()
{
    // The fields below are read by position, so the column list and the indexes must change
    // together.
    const auto row =
        SelectHatRow("docNo, dateTime, docID, isComplete, sourceDocID, date_of_commencement, expiry_date, Flags");
    if (!row) return false;
    const auto& r = *row;
    docNo = TextOf(r[0]);
    createdAt = MomentOf(r[1], rtl::TDateTime(-1.0));
    docID = TextOf(r[2]);
    complete = BoolOf(r[3]);
    sourceDocID = TextOf(r[4]);
    // A moment of -1.0 stands for no limit, since CheckValidity tests only values above zero.
    dateOfCommencement = MomentOf(r[5], rtl::TDateTime(-1.0));
    expiryDate = MomentOf(r[6], rtl::TDateTime(-1.0));
    // Only the lowest bit matters: 3 reads as temporary, 2 does not.
    temporaryFlag = (IntOf(r[7]) & 1) != 0;
    return true;
}

void TRevaluationParaDoc::LoadLines()
{
    // Lines are appended to those already held, so loading into a filled document would double
    // them.
    for (const auto& r : SelectLineRows("code, wareCode, oldAmount, oldPrice, newPrice").Rows) {
        TRevaluationDetail& line = GetDetails().AddDetail();
        line.key = IntOf(r[0]);
        line.wareCode = IntOf(r[1]);
        line.quantity = DoubleOf(r[2]);
        line.oldPrice = MoneyOf(r[3]);
        line.newPrice = MoneyOf(r[4]);
    }
}

// An empty source id is stored as NULL, which the equality test in FindDocBySourceDocID never
// matches. The values follow the question marks in order; opType and selfSumm are constants in the
// text and take none.
void TRevaluationParaDoc::InsertHatUnder(std::int32_t newCode)
{
    ParaStorage().ExecSQL(
        "insert into wareOps (code, docNo, dateTime, docID, sourceDocID, isComplete, opType, fMainStore, selfSumm, "
        "docSumm, date_of_commencement, expiry_date, Flags) values (?, ?, ?, ?, ?, ?, 2, ?, 0, ?, ?, ?, ?)",
        {newCode, docNo, MomentValue(createdAt), docID,
         sourceDocID.empty() ? rtl::Variant::Null() : rtl::Variant(sourceDocID), BoolValue(complete),
         BoolValue(MainStore()), DocSumm(), MomentValue(dateOfCommencement), MomentValue(expiryDate),
         temporaryFlag ? 1 : 0});
}

void TRevaluationParaDoc::InsertHat() { InsertHatUnder(code); }

void TRevaluationParaDoc::UpdateHat()
{
    // A document can carry a code whose row is not in the table; it is then inserted under that
    // same code instead of an update that would touch nothing.
    if (!IsCodeOpExists(code, kSeqOps)) {
        InsertHatUnder(code);
        return;
    }
    // The stored flags stay as they were inserted.
    ParaStorage().ExecSQL(
        "update wareOps set docNo = ?, dateTime = ?, docID = ?, sourceDocID = ?, selfSumm = 0, docSumm = ?, "
        "isComplete = ?, date_of_commencement = ?, expiry_date = ? where code = ? and opType = 2",
        {docNo, MomentValue(createdAt), docID, sourceDocID.empty() ? rtl::Variant::Null() : rtl::Variant(sourceDocID),
         DocSumm(), BoolValue(complete), MomentValue(dateOfCommencement), MomentValue(expiryDate), code});
}

void TRevaluationParaDoc::InsertLine(const TTradeDocDetail& l, std::int32_t lineCode)
{
    // The cast is unchecked, so the caller must pass a line of this document's own type.
    const auto& line = static_cast<const TRevaluationDetail&>(l);
    ParaStorage().ExecSQL(
        "insert into waresInOps (code, wareOpCode, wareCode, oldAmount, oldPrice, newPrice) values (?, ?, ?, ?, ?, ?)",
        {lineCode, code, line.wareCode, line.quantity, line.oldPrice, line.newPrice});
}

// A code of zero or more means the document was stored before and is updated; a negative one means
// it is new and gets the next code. The id is assigned ahead of the try block and is kept after a
// failure, so a second attempt uses the same id.
void TRevaluationParaDoc::SaveHatToDB()
{
    if (docID.empty()) docID = NewDocID();
    // Kept for the catch block: if the insert fails, the code must become negative again, or the
    // next save would take the document for a stored one.
    const std::int32_t codeBefore = code;
    const std::string numberBefore = docNo;
    try {
        TParaTransaction tr;
        if (code >= 0) {
            UpdateHat();
        } else {
            code = GetNextDocCode(kSeqOps);
            // Only a generated number is replaced when it is already taken; one entered by other
            // means is stored as it is.
            if (IsGeneratedDocNo(docNo) && IsDocNoTaken(docNo, kSeqOps)) docNo = data::GenerateDocNo(kSeqOps);
            InsertHatUnder(code);
        }
        tr.Commit();
    } catch (...) {
        code = codeBefore;
        docNo = numberBefore;
        throw;
    }
}

void TRevaluationParaDoc::CheckValidity(rtl::TDateTime now) const
{
    // Both limits are inclusive, and a value of zero or less sets none. With commencement 45000.5,
    // a now of 45000.25 is early, while 45000.5 itself passes.
    const bool early = dateOfCommencement.Value() > 0 && now.Value() < dateOfCommencement.Value();
    const bool late = expiryDate.Value() > 0 && now.Value() > expiryDate.Value();
    if (early || late)
        throw EInvalidDocState(rtl::Format(kOutOfValidity, {rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", now)}));
}

// The same lines serve both directions: for a line from 100 to 80, posting sets 80 and unposting
// sets 100. The quantity is not part of the operation.
TWareOp TRevaluationParaDoc::PriceOp(bool posted) const
{
    TWareOp op = NewWareOp(wokPriceSet, WareOpFlag(wofRetailPrice), posted);
    const TRevaluationDetails& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const TRevaluationDetail& line = lines.Get(i);
        TWareForOp& w = op.Add();
        w.code = line.wareCode;
        w.price = (posted ? line.newPrice : line.oldPrice).ToDouble();
    }
    return op;
}

std::optional<TWareOp> TRevaluationParaDoc::PostingOp()
{
    // Before any price changes.
    CheckValidity(ParaDocsNow());
    return PriceOp(true);
}

// There is no validity check here, because an expired revaluation must still be able to end.
std::optional<TWareOp> TRevaluationParaDoc::UnpostingOp() { return PriceOp(false); }

void TRevaluationParaDoc::Activate(bool correction) { CommonActivate(correction); }

void TRevaluationParaDoc::PostedInDB()
{
    // Saves the header again for a temporary price only; other revaluations are left as they are.
    if (temporaryFlag) SaveHatToDB();
}

void TRevaluationParaDoc::AfterPosting(bool /*correction*/) { SaveToOffice(); }

void TRevaluationParaDoc::Deactivate(bool withdraw)
{
    // This comes first, so if unposting throws, nothing is sent to the office.
    CommonDeactivate(withdraw);
    // The office receives the document once more, unchanged.
    SaveToOffice();
}

void TRevaluationParaDoc::SaveToOffice()
{
    TShopEventLog* log = EventLog();
    if (!log) return;
    // Begin, lines and end go out as one run: a document the office reads
    // is whole, never a begin without its end.
    TEventRecordRun run(log);
    // Only the begin and end records carry this id. The line records have none and belong to the
    // document by standing between the two.
    const std::int64_t id = DocIDNumber();
    TBeginWarePriceChangeRec begin;
    begin.did = id;
    begin.dt = createdAt;
    begin.dno = docNo;
    log->LogBeginWarePriceChange(begin);
    const TRevaluationDetails& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const TRevaluationDetail& line = lines.Get(i);
        TWarePriceChangeRec rec;
        rec.wc = line.wareCode;
        rec.oprc = line.oldPrice;
        rec.nprc = line.newPrice;
        rec.qty = line.quantity;
        log->LogWarePriceChange(rec);
    }
    log->LogEndWarePriceChange(id);
    // Reached only after the end record is logged; an exception above leaves the function without
    // this call.
    run.End();
}

void TRevaluationParaDoc::DeleteInOffice()
{
    if (TShopEventLog* log = EventLog()) log->LogDeleteWarePriceChange(DocIDNumber());
}

// Refreshes each line from the ware's current row, replacing the quantity and both prices held
// before.
void TRevaluationParaDoc::FillFromWares()
{
    TRevaluationDetails& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        TRevaluationDetail& line = lines.Get(i);
        const db::TDeskRows rows =
            ParaStorage().OpenRecordSet("select Amount, Price from Wares where Code = ?", {line.wareCode});
        // A ware that is not found gets a zero quantity and a default old price; the line itself
        // stays.
        line.quantity = rows.Rows.empty() ? 0.0 : DoubleOf(rows.Rows[0][0]);
        line.oldPrice = rows.Rows.empty() ? rtl::Currency() : MoneyOf(rows.Rows[0][1]);
        // Must follow the old price, from which the new one is worked out.
        line.newPrice = line.GetNewPrice(line.oldPrice);
    }
}

bool TRevaluationParaDoc::FindDocBySourceDocID(const std::string& sourceDocId, std::int32_t& found)
{
    const db::TDeskRows rows = ParaStorage().OpenRecordSet(
        "select code from wareOps where opType = 2 and sourceDocID = ? order by code", {sourceDocId});
    // When several documents share the source id, the one with the lowest code is returned. With
    // no match found is set to -1, a negative code like that of an unsaved document.
    found = rows.Rows.empty() ? -1 : IntOf(rows.Rows[0][0]);
    return !rows.Rows.empty();
}

}  // namespace data
