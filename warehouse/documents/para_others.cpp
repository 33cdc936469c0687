/*
 * Stores three kinds of warehouse document by describing their tables and supplying the steps that
 * the shared storage base calls. A Table method gives the column lists and accessors, ComputeSums
 * fills the totals those accessors read, and PostingOp and UnpostingOp build opposite stock
 * movements. After posting, SaveToOffice turns the lines in memory into event records, or does
 * nothing when no event log is open. The ware set also depends on setKind, which selects its
 * database filter and the direction of its stock movement, so it has to be set first. Undoing a
 * reversal additionally restores the linked operation and the report figures in one transaction.
 */
#include "warehouse/documents/para_others.h"

#include <cmath>

#include "core/base/money/tax_util.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "warehouse/documents/para_common.h"
#include "warehouse/documents/para_ops.h"

namespace warehouse {

using rtl::Variant;

// ---- cashless expenditure ----

// The client is written again on update too: the editor lets it change, and
// the posting takes the wares off that client's reservations.
const data::TParaDocTable* TCashlessExpenditureParaDoc::Table() const
{
    using D = TCashlessExpenditureParaDoc;
    using L = data::TCashlessExpenditureDetail;
    // Names in the column lists are tied to members by the accessors below, so a new column needs
    // both. SupplierCode and fMainstore stand only in the list that includes code, so updating a
    // header leaves them as first written. The table is static and shared by all instances, which
    // is why the accessors are member pointers or take the document as an argument.
    static const data::TParaDocTable table{
        {"TCashlessExpenditureParaDoc", data::kSeqCashless, data::kSeqCashless, "WareCashlessExpenditure",
         "WareCashlessExpenditureDetails", "WareCashlessExpenditureCode", "", 0, "", 0, data::daWareCashlessExpenditure,
         true, true},
        "docNo, dateTime, DocId, isComplete, DocNDS, ClientCode, ConsDocNo, ConsDocDT, InvoiceDocNo, InvoiceDocDT",
        "code, dateTime, docNo, docNDS, ConsDocDT, ConsDocNo, InvoiceDocDT, InvoiceDocNo, NDSSum, selfSum, retSum, "
        "DocId, fMainstore, ClientCode, SupplierCode, isComplete, Notes = ''",
        "docNo, dateTime, docID, DocNDS, NDSSum, selfSum, retSum, ConsDocDT, ConsDocNo, InvoiceDocDT, InvoiceDocNo, "
        "isComplete, ClientCode",
        "Code, WareCode, WareQuantity, WareSelfPrice, WareRetailPrice",
        "Code, WareCashlessExpenditureCode, WareCode, WareQuantity, WareSelfPrice, WareRetailPrice",
        {data::Column("DocNDS", &D::docNDS), data::Column("ClientCode", &D::clientCode),
         data::Column("ConsDocNo", &D::consDocNo), data::Column("ConsDocDT", &D::consDocDT),
         data::Column("InvoiceDocNo", &D::invoiceDocNo), data::Column("InvoiceDocDT", &D::invoiceDocDT),
         data::Column("NDSSum", &D::ndsSum_), data::Column("selfSum", &D::selfSum_),
         data::Column("retSum", &D::retSum_),
         data::Computed<D>("SupplierCode", [](const D&) { return data::TradeObjectID(); })},
        {data::Column("WareSelfPrice", &L::selfPrice), data::Column("WareRetailPrice", &L::retailPrice)}};
    return &table;
}

// Has to run before the header is written, because the NDSSum, selfSum and retSum columns read
// these fields.
void TCashlessExpenditureParaDoc::ComputeSums()
{
    // The totals start from zero so that a repeated call does not add the lines twice.
    selfSum_ = 0;
    ndsSum_ = 0;
    retSum_ = 0;
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& l = lines.Get(i);
        selfSum_ += l.quantity * l.selfPrice;
        // VAT is taken per unit out of the retail price at the document's rate, then multiplied by
        // the quantity.
        ndsSum_ += l.quantity * core::tax::GetNDSvalueByIncPrice(true, false, l.retailPrice, docNDS);
        // Until the loop ends the sum includes VAT. Two units at 60 give 120, which becomes 120 *
        // 100 / 120 = 100 at a rate of 20; at a rate of 0.5 the whole part is 0 and 120 stays.
        retSum_ += l.quantity * l.retailPrice;
    }
    // The retail sum without VAT, unless the rate's whole part is 0.
    if (std::trunc(docNDS) != 0) retSum_ = retSum_ * 100 / (docNDS + 100);
}

// Only the insert is overridden, so saving an existing expenditure again leaves the counter alone.
void TCashlessExpenditureParaDoc::InsertHat()
{
    InsertTableHat();
    RaiseCounter("lastCashlessExpenditureCode", "lastCashlessExpenditureCode");
}

std::optional<data::TWareOp> TCashlessExpenditureParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    AddWareLines(op, GetDetails(), -1);
    op.clientCode = clientCode;
    return op;
}

// Mirrors PostingOp: a line of 3 goes out as -3 and comes back as 3. The client is passed both
// ways, so a change to one method needs its counterpart in the other.
std::optional<data::TWareOp> TCashlessExpenditureParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, false);
    AddWareLines(op, GetDetails(), 1);
    op.clientCode = clientCode;
    return op;
}

void TCashlessExpenditureParaDoc::SaveToOffice(bool correction)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    // The begin record carries the client and has to precede the ware lines that belong to it.
    data::TBeginWareInOutRec begin = BeginRecord(*this, correction);
    begin.osc = clientCode;
    log->LogBeginCashlessExpenditure(begin);
    LogWareLines(*log, GetDetails(), false, [](const auto& l) { return l.selfPrice; });
}

// ---- reservation ----

const data::TParaDocTable* TReservingWaresParaDoc::Table() const
{
    // The creation moment is kept in CreatedAt here, not in dateTime as in the other two tables.
    // No line accessors are needed, since a line holds nothing beyond the ware and its quantity.
    static const data::TParaDocTable table{
        {"TReservingWaresParaDoc", data::kSeqReserving, data::kSeqReserving, "ReservingWares", "ReservingWaresDetails",
         "ReservingWaresCode", "", 0, "", 0, data::daNone, false, true},
        "docNo, CreatedAt, DocId, isComplete, ClientCode",
        "code, docNo, CreatedAt, DocId, isComplete, ClientCode",
        "ClientCode, docNo, CreatedAt, docID, isComplete",
        "Code, WareCode, WareQuantity",
        "Code, ReservingWaresCode, WareCode, WareQuantity",
        {data::Column("ClientCode", &TReservingWaresParaDoc::clientCode)},
        {}};
    return &table;
}

void TReservingWaresParaDoc::InsertHat()
{
    InsertTableHat();
    RaiseCounter("lastReservingWaresCode", "lastReservingWaresCode");
}

// ---- ware set ----

void TAssembleWareSetParaDoc::SetAssembleWareSetType(std::int32_t kind)
{
    // Kind, Adds and the flags column read this field anew at each call, so changing it on a
    // filled document changes both its database filter and its stock direction.
    setKind = kind;
    SetDocumentType();
}

const data::TParaDocKind& TAssembleWareSetParaDoc::Kind() const
{
    // The rows differ only in the flags value, which is the set type plus 5: breaking up, type 2,
    // is found under flags 7.
    static const data::TParaDocKind kinds[3] = {
        {"TAssembleWareSetParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings",
         "wareComingCode", "isInternal", 1, "flags", 5, data::daWareComings, true},
        {"TAssembleWareSetParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings",
         "wareComingCode", "isInternal", 1, "flags", 6, data::daWareComings, true},
        {"TAssembleWareSetParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings",
         "wareComingCode", "isInternal", 1, "flags", 7, data::daWareComings, true},
    };
    // A type outside 0 to 2 falls back to the first row, which keeps the index inside the array.
    const std::int32_t k = setKind >= 0 && setKind <= 2 ? setKind : 0;
    return kinds[k];
}

// The kind is the set type's row (Kind).
const data::TParaDocTable* TAssembleWareSetParaDoc::Table() const
{
    using D = TAssembleWareSetParaDoc;
    // The kind is left empty because one static table serves all three set types. The flags column
    // takes its value from Kind, so a stored header matches the filter for its own type.
    static const data::TParaDocTable table{
        {},
        "docNo, dateTime, docID, isComplete",
        "code, docNo, dateTime, docID, isComplete, IsReversed, ReverseDate, notes, fMainStore, isInternal = 1, flags, "
        "docSumm, selfSumm",
        "docNo, dateTime, docID, isComplete, IsReversed, ReverseDate, notes, fMainStore, isInternal = 1, flags, "
        "docSumm, selfSumm",
        "code, wareCode, incAmount, selfPrice",
        "code, wareComingCode, wareCode, incAmount, selfPrice",
        {data::Column("notes", &D::text), data::Column("docSumm", &D::docSumm_),
         data::Column("selfSumm", &D::selfSumm_),
         data::Computed<D>("flags", [](const D& d) { return d.Kind().filterValue2; })},
        {data::Column("selfPrice", &data::TAssembleWareSetDetail::selfPrice)}};
    return &table;
}

void TAssembleWareSetParaDoc::GetComponents(data::TAssembleWareSetDetail& line)
{
    // Components already on the line are kept, so they are not read twice or replaced by the
    // bundle's.
    if (line.Components().GetCount() > 0) return;
    // The left join keeps a component even when its ware has no row in wares.
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select b.ware_code, b.amount, w.AvgSelfPrice from Wares_Bundling b left join wares w on w.code = b.ware_code "
        "where b.service_code = ? order by b.ware_code",
        {line.wareCode});
    for (const auto& r : rows.Rows) {
        data::TTypicalDetail& c = line.Components().AddDetail();
        c.wareCode = data::IntOf(r[0]);
        c.quantity = data::DoubleOf(r[1]);
        c.selfPrice = data::DoubleOf(r[2]);
    }
}

void TAssembleWareSetParaDoc::ComputeSums()
{
    docSumm_ = 0;
    selfSumm_ = 0;
    auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TAssembleWareSetDetail& line = lines.Get(i);
        // Components come first, since the line's cost is summed from them.
        GetComponents(line);
        // Overwrites whatever cost the line had. With components of 2 at 10 and 1 at 5, one set
        // costs 25, and a line of 3 sets adds 75 to selfSumm_.
        line.selfPrice = line.GetComponentsSelfSum();
        docSumm_ += line.quantity * line.retailPrice;
        selfSumm_ += line.quantity * line.selfPrice;
    }
}

std::optional<data::TWareOp> TAssembleWareSetParaDoc::PostingOp()
{
    // The cost of one set goes with each line: the storage would otherwise
    // take the "none" of -1 for the ware's average cost.
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    // Cooking and making up put the sets into stock; breaking up 3 sets moves -3.
    AddWareLines(op, GetDetails(), Adds() ? 1 : -1);
    return op;
}

std::optional<data::TWareOp> TAssembleWareSetParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 85, false);
    // The signs are those of PostingOp reversed and must stay so, or unposting would not restore
    // the stock.
    AddWareLines(op, GetDetails(), Adds() ? -1 : 1);
    return op;
}

void TAssembleWareSetParaDoc::SaveToOffice()
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginAssembleWareSetInOutRec begin;
    begin.doc = docNo;
    begin.note = "";
    begin.reserved = setKind;
    begin.docdt = createdAt;
    begin.did = IdNumber(docID);
    log->LogBeginAssembleWareSet(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TAssembleWareSetInOutRec rec;
        rec.wc = lines.Get(i).wareCode;
        // The direction travels in this flag, while the quantity below is written as it stands in
        // the document, without a sign.
        rec.isinc = Adds();
        rec.orm = 0;
        rec.qty = lines.Get(i).quantity;
        rec.sprc = lines.Get(i).selfPrice;
        log->LogAssembleWareSetInOut(rec);
    }
    log->LogEndAssembleWareSet();
}

namespace {

// Lines of the same wares whose quantities are the document's times sign.
std::unique_ptr<data::TTradeDocDetails> SignedLines(const data::TAssembleWareSetDetails& lines, double sign)
{
    // Only the ware and the signed quantity are copied; prices are not. The document's own lines
    // stay unchanged and the caller owns the new list.
    auto out = std::make_unique<data::TAssembleWareSetDetails>();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        auto& line = out->AddDetail();
        line.wareCode = lines.Get(i).wareCode;
        line.quantity = sign * lines.Get(i).quantity;
    }
    return out;
}

}  // namespace

std::unique_ptr<data::TTradeDocDetails> TAssembleWareSetParaDoc::NegatedLines()
{
    // What posting added to the report figures is taken off again.
    return SignedLines(GetDetails(), Adds() ? -1 : 1);
}

void TAssembleWareSetParaDoc::DoDBUnReverse()
{
    // Events are held for the whole operation and released only after the commit, so they do not
    // go out ahead of the database changes.
    data::TReversalEventsHeld held;
    data::TParaTransaction tr;
    data::ParaStorage().ExecSQL("update wareComings set IsReversed = 0, ReverseDate = NULL where code = ?", {code});
    ReverseLinked(false);
    // Uses the opposite sign to NegatedLines: 3 sets made up count as 3 again, and 3 broken up as
    // -3.
    data::UpdateWaresForReports(*SignedLines(GetDetails(), Adds() ? 1 : -1), true, false);
    tr.Commit();
    held.Release();
}

void TAssembleWareSetParaDoc::ReverseLinked(bool reverse)
{
    // The link is this document's docID stored as the operation's source. Only the operation with
    // the lowest code is taken.
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select first 1 code, optype from WareOps where SourceDocID = ? order by code", {docID});
    if (rows.Rows.empty()) return;
    const std::vector<std::int32_t> codes{data::IntOf(rows.Rows[0][0])};
    // The operation type decides which class does the work: 4 is a write-off and 3 a posting of
    // surplus. Another type is left untouched.
    const std::int32_t opType = data::IntOf(rows.Rows[0][1]);
    if (opType == 4)
        ReverseEach<TWriteOffParaDoc>(codes, reverse, reverseDate);
    else if (opType == 3)
        ReverseEach<TReceptionParaDoc>(codes, reverse, reverseDate);
}

}  // namespace warehouse
