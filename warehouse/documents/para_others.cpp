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

namespace {

void RaiseCounter(const char* column)
{
    data::ParaStorage().ExecSQL(std::string("update tradeConfig set ") + column + " = COALESCE(" + column + ", 0) + 1");
}

// The frame's checks of a delete, then the header alone.
void DeleteHeaderOnly(data::TParaDocOps& ops)
{
    data::TTypicalTradeDoc& doc = ops.Doc();
    if (!doc.IsDefined()) throw data::EInvalidDocState(data::kDocNotDefined);
    if (doc.IsActive()) throw data::EInvalidDocState(data::kCannotDeletePosted);
    {
        data::TParaTransaction tr;
        data::ParaStorage().ExecSQL(std::string("delete from ") + ops.Kind().headerTable + " where code = ?",
                                    {doc.code});
        tr.Commit();
    }
    doc.code = -1;
    data::TTradeDocDetails& lines = doc.GetDetailsBase();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) data::SetDetailKey(lines.GetDetail(i), -1);
}

}  // namespace

// ---- cashless expenditure ----

const data::TParaDocKind& TCashlessExpenditureParaDoc::Kind() const
{
    static const data::TParaDocKind kind{"TCashlessExpenditureParaDoc",
                                         data::kSeqCashless,
                                         data::kSeqCashless,
                                         "WareCashlessExpenditure",
                                         "WareCashlessExpenditureDetails",
                                         "WareCashlessExpenditureCode",
                                         "",
                                         0,
                                         "",
                                         0,
                                         data::daWareCashlessExpenditure,
                                         true};
    return kind;
}

bool TCashlessExpenditureParaDoc::LoadHat()
{
    const auto row = SelectHatRow(
        "docNo, dateTime, DocId, isComplete, DocNDS, ClientCode, ConsDocNo, ConsDocDT, InvoiceDocNo, InvoiceDocDT");
    if (!row) return false;
    const auto& r = *row;
    docNo = data::TextOf(r[0]);
    createdAt = data::MomentOf(r[1]);
    docID = data::TextOf(r[2]);
    complete = data::BoolOf(r[3]);
    docNDS = data::DoubleOf(r[4]);
    clientCode = data::IntOf(r[5]);
    consDocNo = data::TextOf(r[6]);
    consDocDT = data::MomentOf(r[7]);
    invoiceDocNo = data::TextOf(r[8]);
    invoiceDocDT = data::MomentOf(r[9]);
    return true;
}

void TCashlessExpenditureParaDoc::LoadLines()
{
    for (const auto& r : SelectLineRows("Code, WareCode, WareQuantity, WareSelfPrice, WareRetailPrice").Rows) {
        data::TCashlessExpenditureDetail& line = GetDetails().AddDetail();
        line.key = data::IntOf(r[0]);
        line.wareCode = data::IntOf(r[1]);
        line.quantity = data::DoubleOf(r[2]);
        line.selfPrice = data::DoubleOf(r[3]);
        line.retailPrice = data::DoubleOf(r[4]);
    }
}

void TCashlessExpenditureParaDoc::ComputeSums()
{
    selfSum_ = 0;
    ndsSum_ = 0;
    retSum_ = 0;
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& l = lines.Get(i);
        selfSum_ += l.quantity * l.selfPrice;
        ndsSum_ += l.quantity * core::tax::GetNDSvalueByIncPrice(true, false, l.retailPrice, docNDS);
        retSum_ += l.quantity * l.retailPrice;
    }
    // The retail sum without VAT, unless the rate's whole part is 0.
    if (std::trunc(docNDS) != 0) retSum_ = retSum_ * 100 / (docNDS + 100);
}

void TCashlessExpenditureParaDoc::InsertHat()
{
    data::ParaStorage().ExecSQL(
        "insert into WareCashlessExpenditure (code, dateTime, docNo, docNDS, ConsDocDT, ConsDocNo, InvoiceDocDT, "
        "InvoiceDocNo, NDSSum, selfSum, retSum, DocId, fMainstore, ClientCode, SupplierCode, isComplete, Notes) "
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')",
        {code, data::MomentValue(createdAt), docNo, docNDS, data::MomentValue(consDocDT), consDocNo,
         data::MomentValue(invoiceDocDT), invoiceDocNo, ndsSum_, selfSum_, retSum_, docID,
         data::BoolValue(data::MainStore()), clientCode, data::TradeObjectID(), data::BoolValue(complete)});
    RaiseCounter("lastCashlessExpenditureCode");
}

// The client is written again too: the editor lets it change, and the
// posting takes the wares off that client's reservations.
void TCashlessExpenditureParaDoc::UpdateHat()
{
    data::ParaStorage().ExecSQL(
        "update WareCashlessExpenditure set docNo = ?, dateTime = ?, docID = ?, DocNDS = ?, NDSSum = ?, selfSum = ?, "
        "retSum = ?, ConsDocDT = ?, ConsDocNo = ?, InvoiceDocDT = ?, InvoiceDocNo = ?, isComplete = ?, ClientCode = ? "
        "where code = ?",
        {docNo, data::MomentValue(createdAt), docID, docNDS, ndsSum_, selfSum_, retSum_, data::MomentValue(consDocDT),
         consDocNo, data::MomentValue(invoiceDocDT), invoiceDocNo, data::BoolValue(complete), clientCode, code});
}

void TCashlessExpenditureParaDoc::InsertLine(const data::TTradeDocDetail& base, std::int32_t lineCode)
{
    const auto& l = static_cast<const data::TCashlessExpenditureDetail&>(base);
    data::ParaStorage().ExecSQL(
        "insert into WareCashlessExpenditureDetails (Code, WareCashlessExpenditureCode, WareCode, WareQuantity, "
        "WareSelfPrice, WareRetailPrice) values (?, ?, ?, ?, ?, ?)",
        {lineCode, code, l.wareCode, l.quantity, l.selfPrice, l.retailPrice});
}

std::optional<data::TWareOp> TCashlessExpenditureParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareForOp& w = op.Add();
        w.code = lines.Get(i).wareCode;
        w.quantity = -lines.Get(i).quantity;
        w.cost = lines.Get(i).selfPrice;
        w.price = -1;
    }
    op.clientCode = clientCode;
    return op;
}

std::optional<data::TWareOp> TCashlessExpenditureParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, false);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareForOp& w = op.Add();
        w.code = lines.Get(i).wareCode;
        w.quantity = lines.Get(i).quantity;
        w.cost = lines.Get(i).selfPrice;
        w.price = -1;
    }
    op.clientCode = clientCode;
    return op;
}

void TCashlessExpenditureParaDoc::DeleteFromDB() { DeleteHeaderOnly(*this); }

void TCashlessExpenditureParaDoc::SaveToOffice(bool correction)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin;
    begin.ischg = correction;
    begin.doc = docNo;
    begin.osc = clientCode;
    begin.docdt = createdAt;
    begin.did = IdNumber(docID);
    log->LogBeginCashlessExpenditure(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareInOutRec rec;
        rec.wc = lines.Get(i).wareCode;
        rec.isinc = false;
        rec.orm = 0;
        rec.qty = lines.Get(i).quantity;
        rec.sprc = lines.Get(i).selfPrice;
        rec.sprc2 = -1;
        log->LogWareInOut(rec);
    }
    log->LogEndWareInOut();
}

// ---- reservation ----

const data::TParaDocKind& TReservingWaresParaDoc::Kind() const
{
    static const data::TParaDocKind kind{"TReservingWaresParaDoc",
                                         data::kSeqReserving,
                                         data::kSeqReserving,
                                         "ReservingWares",
                                         "ReservingWaresDetails",
                                         "ReservingWaresCode",
                                         "",
                                         0,
                                         "",
                                         0,
                                         data::daNone,
                                         false};
    return kind;
}

bool TReservingWaresParaDoc::LoadHat()
{
    const auto row = SelectHatRow("docNo, CreatedAt, DocId, isComplete, ClientCode");
    if (!row) return false;
    const auto& r = *row;
    docNo = data::TextOf(r[0]);
    createdAt = data::MomentOf(r[1]);
    docID = data::TextOf(r[2]);
    complete = data::BoolOf(r[3]);
    clientCode = data::IntOf(r[4]);
    return true;
}

void TReservingWaresParaDoc::LoadLines()
{
    for (const auto& r : SelectLineRows("Code, WareCode, WareQuantity").Rows) {
        data::TReservingWaresDetail& line = GetDetails().AddDetail();
        line.key = data::IntOf(r[0]);
        line.wareCode = data::IntOf(r[1]);
        line.quantity = data::DoubleOf(r[2]);
    }
}

void TReservingWaresParaDoc::InsertHat()
{
    data::ParaStorage().ExecSQL(
        "insert into ReservingWares (code, docNo, CreatedAt, DocId, isComplete, ClientCode) values (?, ?, ?, ?, ?, ?)",
        {code, docNo, data::MomentValue(createdAt), docID, data::BoolValue(complete), clientCode});
    RaiseCounter("lastReservingWaresCode");
}

void TReservingWaresParaDoc::UpdateHat()
{
    data::ParaStorage().ExecSQL(
        "update ReservingWares set ClientCode = ?, docNo = ?, CreatedAt = ?, docID = ?, isComplete = ? where code = ?",
        {clientCode, docNo, data::MomentValue(createdAt), docID, data::BoolValue(complete), code});
}

void TReservingWaresParaDoc::InsertLine(const data::TTradeDocDetail& line, std::int32_t lineCode)
{
    data::ParaStorage().ExecSQL(
        "insert into ReservingWaresDetails (Code, ReservingWaresCode, WareCode, WareQuantity) values (?, ?, ?, ?)",
        {lineCode, code, line.wareCode, line.quantity});
}

void TReservingWaresParaDoc::DeleteFromDB() { DeleteHeaderOnly(*this); }

// ---- ware set ----

void TAssembleWareSetParaDoc::SetAssembleWareSetType(std::int32_t kind)
{
    setKind = kind;
    SetDocumentType();
}

const data::TParaDocKind& TAssembleWareSetParaDoc::Kind() const
{
    static const data::TParaDocKind kinds[3] = {
        {"TAssembleWareSetParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings",
         "wareComingCode", "isInternal", 1, "flags", 5, data::daWareComings, true},
        {"TAssembleWareSetParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings",
         "wareComingCode", "isInternal", 1, "flags", 6, data::daWareComings, true},
        {"TAssembleWareSetParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings",
         "wareComingCode", "isInternal", 1, "flags", 7, data::daWareComings, true},
    };
    const std::int32_t k = setKind >= 0 && setKind <= 2 ? setKind : 0;
    return kinds[k];
}

bool TAssembleWareSetParaDoc::LoadHat()
{
    const auto row = SelectHatRow("docNo, dateTime, docID, isComplete");
    if (!row) return false;
    const auto& r = *row;
    docNo = data::TextOf(r[0]);
    createdAt = data::MomentOf(r[1]);
    docID = data::TextOf(r[2]);
    complete = data::BoolOf(r[3]);
    return true;
}

void TAssembleWareSetParaDoc::LoadLines()
{
    for (const auto& r : SelectLineRows("code, wareCode, incAmount, selfPrice").Rows) {
        data::TAssembleWareSetDetail& line = GetDetails().AddDetail();
        line.key = data::IntOf(r[0]);
        line.wareCode = data::IntOf(r[1]);
        line.quantity = data::DoubleOf(r[2]);
        line.selfPrice = data::DoubleOf(r[3]);
    }
}

void TAssembleWareSetParaDoc::GetComponents(data::TAssembleWareSetDetail& line)
{
    if (line.Components().GetCount() > 0) return;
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
        GetComponents(line);
        line.selfPrice = line.GetComponentsSelfSum();
        docSumm_ += line.quantity * line.retailPrice;
        selfSumm_ += line.quantity * line.selfPrice;
    }
}

void TAssembleWareSetParaDoc::InsertHat()
{
    data::ParaStorage().ExecSQL(
        "insert into wareComings (code, docNo, dateTime, docID, isComplete, IsReversed, ReverseDate, notes, "
        "fMainStore, isInternal, flags, docSumm, selfSumm) values (?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?)",
        {code, docNo, data::MomentValue(createdAt), docID, data::BoolValue(complete), data::BoolValue(reversed != 0),
         data::MomentValue(reverseDate), text, data::BoolValue(data::MainStore()), Kind().filterValue2, docSumm_,
         selfSumm_});
}

void TAssembleWareSetParaDoc::UpdateHat()
{
    data::ParaStorage().ExecSQL(
        "update wareComings set docNo = ?, dateTime = ?, docID = ?, isComplete = ?, IsReversed = ?, "
        "ReverseDate = ?, notes = ?, fMainStore = ?, isInternal = 1, flags = ?, docSumm = ?, selfSumm = ? "
        "where code = ?",
        {docNo, data::MomentValue(createdAt), docID, data::BoolValue(complete), data::BoolValue(reversed != 0),
         data::MomentValue(reverseDate), text, data::BoolValue(data::MainStore()), Kind().filterValue2, docSumm_,
         selfSumm_, code});
}

void TAssembleWareSetParaDoc::InsertLine(const data::TTradeDocDetail& base, std::int32_t lineCode)
{
    const auto& l = static_cast<const data::TAssembleWareSetDetail&>(base);
    data::ParaStorage().ExecSQL(
        "insert into waresInComings (code, wareComingCode, wareCode, incAmount, selfPrice) values (?, ?, ?, ?, ?)",
        {lineCode, code, l.wareCode, l.quantity, l.selfPrice});
}

std::optional<data::TWareOp> TAssembleWareSetParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareForOp& w = op.Add();
        w.code = lines.Get(i).wareCode;
        w.quantity = Adds() ? lines.Get(i).quantity : -lines.Get(i).quantity;
        // The cost of one set: the storage would otherwise take the "none"
        // of -1 for the ware's average cost.
        w.cost = lines.Get(i).selfPrice;
        w.price = -1;
    }
    return op;
}

std::optional<data::TWareOp> TAssembleWareSetParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 85, false);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareForOp& w = op.Add();
        w.code = lines.Get(i).wareCode;
        w.quantity = Adds() ? -lines.Get(i).quantity : lines.Get(i).quantity;
        w.cost = lines.Get(i).selfPrice;
        w.price = -1;
    }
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
    data::TReversalEventsHeld held;
    data::TParaTransaction tr;
    data::ParaStorage().ExecSQL("update wareComings set IsReversed = 0, ReverseDate = NULL where code = ?", {code});
    ReverseLinked(false);
    data::UpdateWaresForReports(*SignedLines(GetDetails(), Adds() ? 1 : -1), true, false);
    tr.Commit();
    held.Release();
}

void TAssembleWareSetParaDoc::ReverseLinked(bool reverse)
{
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select first 1 code, optype from WareOps where SourceDocID = ? order by code", {docID});
    if (rows.Rows.empty()) return;
    const std::vector<std::int32_t> codes{data::IntOf(rows.Rows[0][0])};
    const std::int32_t opType = data::IntOf(rows.Rows[0][1]);
    if (opType == 4)
        ReverseEach<TWriteOffParaDoc>(codes, reverse, reverseDate);
    else if (opType == 3)
        ReverseEach<TReceptionParaDoc>(codes, reverse, reverseDate);
}

}  // namespace warehouse
