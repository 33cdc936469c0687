#include "warehouse/documents/para_ops.h"

#include <map>

#include "core/office/rud_guid.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/para_common.h"

namespace warehouse {

using rtl::Variant;

namespace {

// The stored text of a source document id: the number of its hexadecimal
// digits, 0 for none or for a text that is no such number.
std::int64_t SourceIdOf(const Variant& value)
{
    const std::string text = data::TextOf(value);
    if (text.empty()) return 0;
    try {
        return static_cast<std::int64_t>(core::StringToRudGuid(text));
    } catch (const std::exception&) {
        return 0;
    }
}

Variant SourceIdValue(std::int64_t id)
{
    return id == 0 ? Variant::Null() : Variant(core::RudGuidToString(static_cast<core::TRudGuid>(id)));
}

// Sums of quantity x retail price and quantity x cost price, rounded per line.
template <class Lines>
void TypicalSums(const Lines& lines, double& docSumm, double& selfSumm)
{
    docSumm = 0;
    selfSumm = 0;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        docSumm += RoundedProduct(lines.Get(i).quantity, lines.Get(i).retailPrice);
        selfSumm += RoundedProduct(lines.Get(i).quantity, lines.Get(i).selfPrice);
    }
}

template <class Lines>
void AddTypicalLines(data::TWareOp& op, const Lines& lines, double sign)
{
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareForOp& w = op.Add();
        w.code = lines.Get(i).wareCode;
        w.quantity = sign * lines.Get(i).quantity;
        w.cost = lines.Get(i).selfPrice;
        w.price = -1;
    }
}

}  // namespace

// ---- the header step ----

template <class Model>
void TOpParaDoc<Model>::SaveHatToDB()
{
    this->ComputeSums();
    if (this->docID.empty()) this->docID = data::NewDocID();
    const std::int32_t codeBefore = this->code;
    const std::string numberBefore = this->docNo;
    try {
        data::TParaTransaction tr;
        if (this->code < 0) {
            this->code = data::GetNextDocCode(this->Kind().codeSequence);
            if (data::IsGeneratedDocNo(this->docNo) && data::IsDocNoTaken(this->docNo, this->Kind().numberSequence))
                this->docNo = data::GenerateDocNo(this->Kind().numberSequence);
            WriteHat(true);
        } else {
            UpdateHat();
        }
        tr.Commit();
    } catch (...) {
        this->code = codeBefore;
        this->docNo = numberBefore;
        throw;
    }
}

template <class Model>
void TOpParaDoc<Model>::UpdateHat()
{
    const Variant opType = data::ParaStorage().SelectValue("select opType from wareOps where code = ?", {this->code});
    if (opType.IsNull() || opType.IsEmpty()) {
        WriteHat(true);
        return;
    }
    if (data::IntOf(opType) != this->Kind().filterValue)
        throw data::EDocError(rtl::Format(kOtherKindWithCode, {this->code}));
    WriteHat(false);
}

template class TOpParaDoc<data::TInventoryTradeDoc>;
template class TOpParaDoc<data::TReceptionTradeDoc>;
template class TOpParaDoc<data::TWriteOffTradeDoc>;

// ---- stock count ----

const data::TParaDocKind& TInventoryParaDoc::Kind() const
{
    static const data::TParaDocKind kind{
        "TInventoryParaDoc", data::kSeqOps, data::kSeqOps, "wareOps", "waresInOps", "wareOpCode", "opType", 1, "", 0,
        data::daWareOps,     true};
    return kind;
}

bool TInventoryParaDoc::LoadHat()
{
    const auto row = SelectHatRow("docNo, dateTime, docID, isComplete");
    if (!row) return false;
    docNo = data::TextOf((*row)[0]);
    createdAt = data::MomentOf((*row)[1]);
    docID = data::TextOf((*row)[2]);
    complete = data::BoolOf((*row)[3]);
    return true;
}

void TInventoryParaDoc::LoadLines()
{
    for (const auto& r :
         SelectLineRows("code, wareCode, oldAmount, newAmount, incSelfPrice, OldPrice, newPrice").Rows) {
        data::TInventoryDetail& line = GetDetails().AddDetail();
        line.key = data::IntOf(r[0]);
        line.wareCode = data::IntOf(r[1]);
        line.oldQuantity = data::DoubleOf(r[2]);
        line.quantity = data::DoubleOf(r[3]);
        line.selfPrice = data::DoubleOf(r[4]);
        line.retailPrice = data::DoubleOf(r[5]);
        line.newSelfPrice = r[6].IsNull() ? -1.0 : data::DoubleOf(r[6]);
    }
}

void TInventoryParaDoc::ComputeSums()
{
    docSumm_ = 0;
    selfSumm_ = 0;
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TInventoryDetail& l = lines.Get(i);
        docSumm_ += RoundedProduct(l.quantity - l.oldQuantity, l.retailPrice);
        if (l.WasSetNewPrice() && l.newSelfPrice != 0)
            selfSumm_ += RoundedProduct(l.quantity, l.newSelfPrice) - RoundedProduct(l.oldQuantity, l.selfPrice);
        else
            selfSumm_ += RoundedProduct(l.quantity - l.oldQuantity, l.selfPrice);
    }
}

void TInventoryParaDoc::WriteHat(bool insert)
{
    if (insert) {
        data::ParaStorage().ExecSQL(
            "insert into wareOps (code, docNo, dateTime, docID, isComplete, opType, fMainStore, docSumm, selfSumm) "
            "values (?, ?, ?, ?, ?, 1, ?, ?, ?)",
            {code, docNo, data::MomentValue(createdAt), docID, data::BoolValue(complete),
             data::BoolValue(data::MainStore()), docSumm_, selfSumm_});
    } else {
        data::ParaStorage().ExecSQL(
            "update wareOps set docNo = ?, dateTime = ?, docID = ?, selfSumm = ?, docSumm = ?, isComplete = ? "
            "where code = ? and opType = 1",
            {docNo, data::MomentValue(createdAt), docID, selfSumm_, docSumm_, data::BoolValue(complete), code});
    }
}

void TInventoryParaDoc::InsertLine(const data::TTradeDocDetail& base, std::int32_t lineCode)
{
    const auto& l = static_cast<const data::TInventoryDetail&>(base);
    data::ParaStorage().ExecSQL(
        "insert into waresInOps (code, wareOpCode, wareCode, oldAmount, newAmount, incSelfPrice, OldPrice, newPrice) "
        "values (?, ?, ?, ?, ?, ?, ?, ?)",
        {lineCode, code, l.wareCode, l.oldQuantity, l.quantity, l.selfPrice, l.retailPrice,
         l.WasSetNewPrice() ? Variant(l.newSelfPrice) : Variant::Null()});
}

std::optional<data::TWareOp> TInventoryParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantitySet, 21, true);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TInventoryDetail& l = lines.Get(i);
        data::TWareForOp& w = op.Add();
        w.code = l.wareCode;
        w.quantity = l.quantity;
        w.cost = l.WasSetNewPrice() ? l.newSelfPrice : l.selfPrice;
        w.price = -1;
    }
    return op;
}

std::optional<data::TWareOp> TInventoryParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, false);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TInventoryDetail& l = lines.Get(i);
        data::TWareForOp& w = op.Add();
        w.code = l.wareCode;
        w.quantity = l.oldQuantity - l.quantity;
        w.cost = l.selfPrice;
        w.price = -1;
    }
    return op;
}

void TInventoryParaDoc::SaveToOffice(bool correction)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin;
    begin.ischg = correction;
    begin.doc = docNo;
    begin.rsc = -1;
    begin.sdid = 0;
    begin.note = "Инвентаризация";
    begin.osc = -1000;
    begin.isinc = true;
    begin.docdt = createdAt;
    begin.did = IdNumber(docID);
    log->LogBeginWareInOut(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TInventoryDetail& l = lines.Get(i);
        data::TWareInOutRec rec;
        rec.wc = l.wareCode;
        rec.isinc = true;
        rec.orm = l.oldQuantity;
        rec.qty = l.quantity;
        rec.sprc = l.WasSetNewPrice() ? l.newSelfPrice : l.selfPrice;
        rec.sprc2 = l.retailPrice;
        log->LogWareInOut(rec);
    }
    log->LogEndWareInOut();
}

std::int32_t TInventoryParaDoc::GetLinkedRevalDocCode() const
{
    const auto codes = SelectCodes(
        "select code from wareOps where sourceDocID = ? and opType = 2 and isComplete = 1 order by code", {docID});
    return codes.empty() ? -1 : codes.front();
}

void TInventoryParaDoc::ReverseLinked(bool reverse)
{
    // The first revaluation: loading another kind of operation as one would
    // fail the whole storno.
    std::vector<std::int32_t> codes =
        SelectCodes("select code from WareOps where SourceDocID = ? and optype = 2 order by code", {docID});
    if (codes.size() > 1) codes.resize(1);
    ReverseRevaluations(codes, reverse, reverseDate);
}

// ---- posting of surplus wares ----

const data::TParaDocKind& TReceptionParaDoc::Kind() const
{
    static const data::TParaDocKind kind{
        "TReceptionParaDoc", data::kSeqOps, data::kSeqOps, "wareOps", "waresInOps", "wareOpCode", "opType", 3, "", 0,
        data::daWareOps,     true};
    return kind;
}

bool TReceptionParaDoc::LoadHat()
{
    const auto row = SelectHatRow("docNo, dateTime, docID, isComplete, reason, SourceDocId");
    if (!row) return false;
    const auto& r = *row;
    docNo = data::TextOf(r[0]);
    createdAt = data::MomentOf(r[1]);
    docID = data::TextOf(r[2]);
    complete = data::BoolOf(r[3]);
    reason = data::TextOf(r[4]);
    sourceDocId = SourceIdOf(r[5]);
    return true;
}

void TReceptionParaDoc::LoadLines()
{
    for (const auto& r : SelectLineRows("code, wareCode, newAmount, incSelfPrice, OldPrice, ExpiryDate").Rows) {
        data::TReceptionDetail& line = GetDetails().AddDetail();
        line.key = data::IntOf(r[0]);
        line.wareCode = data::IntOf(r[1]);
        line.quantity = data::DoubleOf(r[2]);
        line.selfPrice = data::DoubleOf(r[3]);
        line.retailPrice = data::DoubleOf(r[4]);
        line.expiryDate = data::MomentOf(r[5]);
    }
}

void TReceptionParaDoc::ComputeSums() { TypicalSums(GetDetails(), docSumm_, selfSumm_); }

void TReceptionParaDoc::WriteHat(bool insert)
{
    if (insert) {
        data::ParaStorage().ExecSQL(
            "insert into wareOps (code, docNo, dateTime, docID, isComplete, opType, fMainStore, docSumm, selfSumm, "
            "reason, SourceDocId) values (?, ?, ?, ?, ?, 3, ?, ?, ?, ?, ?)",
            {code, docNo, data::MomentValue(createdAt), docID, data::BoolValue(complete),
             data::BoolValue(data::MainStore()), docSumm_, selfSumm_, reason, SourceIdValue(sourceDocId)});
    } else {
        data::ParaStorage().ExecSQL(
            "update wareOps set docNo = ?, dateTime = ?, docID = ?, selfSumm = ?, docSumm = ?, isComplete = ?, "
            "reason = ?, SourceDocId = ? where code = ? and opType = 3",
            {docNo, data::MomentValue(createdAt), docID, selfSumm_, docSumm_, data::BoolValue(complete), reason,
             SourceIdValue(sourceDocId), code});
    }
}

void TReceptionParaDoc::InsertLine(const data::TTradeDocDetail& base, std::int32_t lineCode)
{
    const auto& l = static_cast<const data::TReceptionDetail&>(base);
    data::ParaStorage().ExecSQL(
        "insert into waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, OldPrice, ExpiryDate) values "
        "(?, ?, ?, ?, ?, ?, ?)",
        {lineCode, code, l.wareCode, l.quantity, l.selfPrice, l.retailPrice, data::MomentValue(l.expiryDate)});
}

std::optional<data::TWareOp> TReceptionParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 277, true);
    AddTypicalLines(op, GetDetails(), 1);
    return op;
}

std::optional<data::TWareOp> TReceptionParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 277, false);
    AddTypicalLines(op, GetDetails(), -1);
    return op;
}

void TReceptionParaDoc::SaveToOffice(bool correction)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin;
    begin.ischg = correction;
    begin.doc = docNo;
    begin.sdid = sourceDocId;
    begin.reservedFlag = false;
    begin.reason = reason;
    begin.isinc = true;
    begin.docdt = createdAt;
    begin.did = IdNumber(docID);
    log->LogBeginInternalWareInOut(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareInOutRec rec;
        rec.wc = lines.Get(i).wareCode;
        rec.isinc = true;
        rec.orm = 0;
        rec.qty = lines.Get(i).quantity;
        rec.sprc = lines.Get(i).selfPrice;
        rec.sprc2 = -1;
        log->LogWareInOut(rec);
    }
    log->LogEndWareInOut();
}

// ---- write-off ----

const data::TParaDocKind& TWriteOffParaDoc::Kind() const
{
    static const data::TParaDocKind kind{
        "TWriteOffParaDoc", data::kSeqOps, data::kSeqOps, "wareOps", "waresInOps", "wareOpCode", "opType", 4, "", 0,
        data::daWareOps,    true};
    return kind;
}

bool TWriteOffParaDoc::LoadHat()
{
    const auto row = SelectHatRow("docNo, dateTime, docID, isComplete, reason, SourceDocId");
    if (!row) return false;
    const auto& r = *row;
    docNo = data::TextOf(r[0]);
    createdAt = data::MomentOf(r[1]);
    docID = data::TextOf(r[2]);
    complete = data::BoolOf(r[3]);
    reason = data::TextOf(r[4]);
    sourceDocId = SourceIdOf(r[5]);
    byWriteOffNorm = false;
    return true;
}

void TWriteOffParaDoc::LoadLines()
{
    for (const auto& r : SelectLineRows("code, wareCode, newAmount, incSelfPrice, OldPrice").Rows) {
        data::TTypicalDetail& line = GetDetails().AddDetail();
        line.key = data::IntOf(r[0]);
        line.wareCode = data::IntOf(r[1]);
        line.quantity = data::DoubleOf(r[2]);
        line.selfPrice = data::DoubleOf(r[3]);
        line.retailPrice = data::DoubleOf(r[4]);
    }
}

void TWriteOffParaDoc::ComputeSums() { TypicalSums(GetDetails(), docSumm_, selfSumm_); }

void TWriteOffParaDoc::WriteHat(bool insert)
{
    if (insert) {
        data::ParaStorage().ExecSQL(
            "insert into wareOps (code, docNo, dateTime, docID, isComplete, opType, fMainStore, docSumm, selfSumm, "
            "ByWriteOffNorm, SourceDocId, reason) values (?, ?, ?, ?, ?, 4, ?, ?, ?, ?, ?, ?)",
            {code, docNo, data::MomentValue(createdAt), docID, data::BoolValue(complete),
             data::BoolValue(data::MainStore()), docSumm_, selfSumm_, data::BoolValue(byWriteOffNorm),
             SourceIdValue(sourceDocId), reason});
    } else {
        data::ParaStorage().ExecSQL(
            "update wareOps set docNo = ?, dateTime = ?, docID = ?, selfSumm = ?, docSumm = ?, isComplete = ?, "
            "ByWriteOffNorm = ?, SourceDocId = ?, reason = ? where code = ? and opType = 4",
            {docNo, data::MomentValue(createdAt), docID, selfSumm_, docSumm_, data::BoolValue(complete),
             data::BoolValue(byWriteOffNorm), SourceIdValue(sourceDocId), reason, code});
    }
}

void TWriteOffParaDoc::InsertLine(const data::TTradeDocDetail& base, std::int32_t lineCode)
{
    const auto& l = static_cast<const data::TTypicalDetail&>(base);
    data::ParaStorage().ExecSQL(
        "insert into waresInOps (code, wareOpCode, wareCode, newAmount, incSelfPrice, OldPrice) values (?, ?, ?, ?, "
        "?, ?)",
        {lineCode, code, l.wareCode, l.quantity, l.selfPrice, l.retailPrice});
}

std::optional<data::TWareOp> TWriteOffParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    AddTypicalLines(op, GetDetails(), -1);
    return op;
}

std::optional<data::TWareOp> TWriteOffParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, false);
    AddTypicalLines(op, GetDetails(), 1);
    return op;
}

void TWriteOffParaDoc::WareOpDone(const data::TWareOpResult& result, bool /*posting*/)
{
    stockBefore_.clear();
    for (const auto& [ware, before] : BeforeByWare(result)) stockBefore_[ware] = before.stock;
}

void TWriteOffParaDoc::AfterPosting(bool correction) { WriteOfficeEvents(correction, &stockBefore_); }

void TWriteOffParaDoc::WriteOfficeEvents(bool correction, const std::map<std::int32_t, double>* stockBefore)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin;
    begin.ischg = correction;
    begin.doc = docNo;
    begin.sdid = sourceDocId;
    begin.reservedFlag = byWriteOffNorm;
    begin.reason = reason;
    begin.isinc = false;
    begin.docdt = createdAt;
    begin.did = IdNumber(docID);
    log->LogBeginInternalWareInOut(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        data::TWareInOutRec rec;
        rec.wc = lines.Get(i).wareCode;
        rec.isinc = false;
        rec.orm = 0;
        if (stockBefore != nullptr) {
            const auto it = stockBefore->find(rec.wc);
            if (it != stockBefore->end()) rec.orm = it->second;
        }
        rec.qty = lines.Get(i).quantity;
        rec.sprc = lines.Get(i).selfPrice;
        rec.sprc2 = -1;
        log->LogWareInOut(rec);
    }
    log->LogEndWareInOut();
}

}  // namespace warehouse
