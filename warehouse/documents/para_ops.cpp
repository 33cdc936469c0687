/*
 * Saves, posts and reports to the office three kinds of operation that share wareOps and
 * waresInOps and are told apart by opType: the stock count (1), the posting of surplus wares (3)
 * and the write-off (4). TOpParaDoc writes the header in a transaction, while each kind supplies
 * its table, sums and ware operations. A count sets the stock when posted and is undone by a
 * difference; the other two add or subtract the line quantities both ways. The write-off passes
 * the stock found by WareOpDone to AfterPosting through stockBefore_, so they have to run in that
 * order.
 */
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
        // An unreadable id does not stop the document from loading; it reads as 0, which
        // SourceIdValue turns into Null at the next save.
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
    // Starting from zero keeps repeated saves from piling up. Lines of 2 at 10.50 and 1 at 4 give
    // a docSumm of 25; a document without lines gives 0.
    docSumm = 0;
    selfSumm = 0;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        docSumm += RoundedProduct(lines.Get(i).quantity, lines.Get(i).retailPrice);
        selfSumm += RoundedProduct(lines.Get(i).quantity, lines.Get(i).selfPrice);
    }
}

// The source document id column of a posting or write-off.
template <class Doc>
data::THatColumn SourceIdColumn()
{
    return data::Computed<Doc>(
        "SourceDocId", [](const Doc& d) { return SourceIdValue(d.sourceDocId); },
        [](Doc& d, const Variant& v) { d.sourceDocId = SourceIdOf(v); });
}

}  // namespace

// ---- the header step ----

template <class Model>
void TOpParaDoc<Model>::SaveHatToDB()
{
    // Must precede WriteHat, since the sum columns of Table() read the members it fills.
    this->ComputeSums();
    // The id is made before the try and is not taken back on failure, so a repeated save uses the
    // same one.
    if (this->docID.empty()) this->docID = data::NewDocID();
    const std::int32_t codeBefore = this->code;
    const std::string numberBefore = this->docNo;
    try {
        data::TParaTransaction tr;
        if (this->code < 0) {
            this->code = data::GetNextDocCode(this->Kind().codeSequence);
            // The number may have been taken by another document since it was generated; only then
            // is a new one drawn. A number that does not count as generated is kept even if it is
            // taken.
            if (data::IsGeneratedDocNo(this->docNo) && data::IsDocNoTaken(this->docNo, this->Kind().numberSequence))
                this->docNo = data::GenerateDocNo(this->Kind().numberSequence);
            WriteHat(true);
        } else {
            UpdateHat();
        }
        tr.Commit();
    } catch (...) {
        // The code and number drawn in the failed attempt belong to no stored row. Putting back a
        // negative code makes the next save take the insert branch and draw a new code.
        this->code = codeBefore;
        this->docNo = numberBefore;
        throw;
    }
}

template <class Model>
void TOpParaDoc<Model>::UpdateHat()
{
    const Variant opType = data::ParaStorage().SelectValue("select opType from wareOps where code = ?", {this->code});
    // No row has this code, so the header is inserted under the code and number the document
    // already has, without drawing new ones.
    if (opType.IsNull() || opType.IsEmpty()) {
        WriteHat(true);
        return;
    }
    // The kinds share one table and one code sequence. If a count holds code 40 but row 40 has
    // opType 4, the save throws here instead of overwriting a write-off.
    if (data::IntOf(opType) != this->Kind().filterValue)
        throw data::EDocError(rtl::Format(kOtherKindWithCode, {this->code}));
    WriteHat(false);
}

// The member bodies are defined in this source file, so a further model needs its own line here or
// its users will not link.
template class TOpParaDoc<data::TInventoryTradeDoc>;
template class TOpParaDoc<data::TReceptionTradeDoc>;
template class TOpParaDoc<data::TWriteOffTradeDoc>;

// ---- stock count ----

// A line's new cost price is Null in the database while none was set.
const data::TParaDocTable* TInventoryParaDoc::Table() const
{
    using D = TInventoryParaDoc;
    using L = data::TInventoryDetail;
    // The kind's value 1 stands in the table's first group, in the list that names code and in the
    // closing condition; these have to agree. In newPrice, Null in the database and -1 in the line
    // stand for each other.
    static const data::TParaDocTable table{
        {"TInventoryParaDoc", data::kSeqOps, data::kSeqOps, "wareOps", "waresInOps", "wareOpCode", "opType", 1, "", 0,
         data::daWareOps, true},
        "docNo, dateTime, docID, isComplete",
        "code, docNo, dateTime, docID, isComplete, opType = 1, fMainStore, docSumm, selfSumm",
        "docNo, dateTime, docID, selfSumm, docSumm, isComplete",
        "code, wareCode, oldAmount, newAmount, incSelfPrice, OldPrice, newPrice",
        "code, wareOpCode, wareCode, oldAmount, newAmount, incSelfPrice, OldPrice, newPrice",
        {data::Column("docSumm", &D::docSumm_), data::Column("selfSumm", &D::selfSumm_)},
        {data::Column("oldAmount", &L::oldQuantity), data::Column("incSelfPrice", &L::selfPrice),
         data::Column("OldPrice", &L::retailPrice),
         data::Computed<L>(
             "newPrice", [](const L& l) { return l.WasSetNewPrice() ? Variant(l.newSelfPrice) : Variant::Null(); },
             [](L& l, const Variant& v) { l.newSelfPrice = v.IsNull() ? -1.0 : data::DoubleOf(v); })},
        " and opType = 1"};
    return &table;
}

void TInventoryParaDoc::ComputeSums()
{
    docSumm_ = 0;
    selfSumm_ = 0;
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TInventoryDetail& l = lines.Get(i);
        docSumm_ += RoundedProduct(l.quantity - l.oldQuantity, l.retailPrice);
        // With a new cost the whole stock is valued anew: 10 before at 25 and 8 counted at 30 give
        // 240 - 250 = -10. Without one, or with a new cost of 0, only the difference counts: -2 x
        // 25 = -50.
        if (l.WasSetNewPrice() && l.newSelfPrice != 0)
            selfSumm_ += RoundedProduct(l.quantity, l.newSelfPrice) - RoundedProduct(l.oldQuantity, l.selfPrice);
        else
            selfSumm_ += RoundedProduct(l.quantity - l.oldQuantity, l.selfPrice);
    }
}

std::optional<data::TWareOp> TInventoryParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantitySet, 21, true);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TInventoryDetail& l = lines.Get(i);
        data::TWareForOp& w = op.Add();
        w.code = l.wareCode;
        // The counted quantity itself, not a difference: wokQuantitySet replaces whatever stock
        // there is.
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
        // A change, not a set, so that later movements survive. If 10 were on stock, 8 were
        // counted and 3 sold since, the stock is 5; adding 10 - 8 = 2 gives 7, which is 10 less
        // the 3 sold.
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
    data::TBeginWareInOutRec begin = BeginRecord(*this, correction);
    begin.rsc = -1;
    begin.sdid = 0;
    begin.note = "Инвентаризация";
    begin.osc = -1000;
    begin.isinc = true;
    log->LogBeginWareInOut(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TInventoryDetail& l = lines.Get(i);
        data::TWareInOutRec rec;
        rec.wc = l.wareCode;
        rec.isinc = true;
        // Both quantities are logged as they are: 8 counted against 10 gives orm 10 and qty 8,
        // with isinc true even for a shortage.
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
    // Only posted revaluations count; of several, the one with the lowest code is returned.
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
    // The query is ordered by code, so the lowest one stays. It does not ask for isComplete, so an
    // unposted revaluation counts too.
    if (codes.size() > 1) codes.resize(1);
    ReverseRevaluations(codes, reverse, reverseDate);
}

// ---- posting of surplus wares ----

const data::TParaDocTable* TReceptionParaDoc::Table() const
{
    using D = TReceptionParaDoc;
    using L = data::TReceptionDetail;
    static const data::TParaDocTable table{
        {"TReceptionParaDoc", data::kSeqOps, data::kSeqOps, "wareOps", "waresInOps", "wareOpCode", "opType", 3, "", 0,
         data::daWareOps, true},
        "docNo, dateTime, docID, isComplete, reason, SourceDocId",
        "code, docNo, dateTime, docID, isComplete, opType = 3, fMainStore, docSumm, selfSumm, reason, SourceDocId",
        "docNo, dateTime, docID, selfSumm, docSumm, isComplete, reason, SourceDocId",
        "code, wareCode, newAmount, incSelfPrice, OldPrice, ExpiryDate",
        "code, wareOpCode, wareCode, newAmount, incSelfPrice, OldPrice, ExpiryDate",
        {data::Column("reason", &D::reason), SourceIdColumn<D>(), data::Column("docSumm", &D::docSumm_),
         data::Column("selfSumm", &D::selfSumm_)},
        {data::Column("incSelfPrice", &L::selfPrice), data::Column("OldPrice", &L::retailPrice),
         data::Column("ExpiryDate", &L::expiryDate)},
        " and opType = 3"};
    return &table;
}

void TReceptionParaDoc::ComputeSums() { TypicalSums(GetDetails(), docSumm_, selfSumm_); }

std::optional<data::TWareOp> TReceptionParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 277, true);
    // Surplus enters the stock: a line of 4 adds 4, and UnpostingOp takes the same 4 away.
    AddWareLines(op, GetDetails(), 1);
    return op;
}

std::optional<data::TWareOp> TReceptionParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 277, false);
    AddWareLines(op, GetDetails(), -1);
    return op;
}

void TReceptionParaDoc::SaveToOffice(bool correction)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin = BeginRecord(*this, correction);
    // sourceDocId is already a number, 0 for none, so it needs no IdNumber conversion.
    begin.sdid = sourceDocId;
    begin.reservedFlag = false;
    begin.reason = reason;
    begin.isinc = true;
    log->LogBeginInternalWareInOut(begin);
    LogWareLines(*log, GetDetails(), true, [](const auto& l) { return l.selfPrice; });
}

// ---- write-off ----

const data::TParaDocTable* TWriteOffParaDoc::Table() const
{
    using D = TWriteOffParaDoc;
    using L = data::TTypicalDetail;
    static const data::TParaDocTable table{
        {"TWriteOffParaDoc", data::kSeqOps, data::kSeqOps, "wareOps", "waresInOps", "wareOpCode", "opType", 4, "", 0,
         data::daWareOps, true},
        "docNo, dateTime, docID, isComplete, reason, SourceDocId",
        "code, docNo, dateTime, docID, isComplete, opType = 4, fMainStore, docSumm, selfSumm, ByWriteOffNorm, "
        "SourceDocId, reason",
        "docNo, dateTime, docID, selfSumm, docSumm, isComplete, ByWriteOffNorm, SourceDocId, reason",
        "code, wareCode, newAmount, incSelfPrice, OldPrice",
        "code, wareOpCode, wareCode, newAmount, incSelfPrice, OldPrice",
        {data::Column("reason", &D::reason), SourceIdColumn<D>(), data::Column("ByWriteOffNorm", &D::byWriteOffNorm),
         data::Column("docSumm", &D::docSumm_), data::Column("selfSumm", &D::selfSumm_)},
        {data::Column("incSelfPrice", &L::selfPrice), data::Column("OldPrice", &L::retailPrice)},
        " and opType = 4"};
    return &table;
}

bool TWriteOffParaDoc::LoadHat()
{
    if (!TParaDocOps::LoadHat()) return false;
    // The list the header is read with has no ByWriteOffNorm, so without this line the flag of a
    // document held earlier in the same object would remain.
    byWriteOffNorm = false;
    return true;
}

void TWriteOffParaDoc::ComputeSums() { TypicalSums(GetDetails(), docSumm_, selfSumm_); }

std::optional<data::TWareOp> TWriteOffParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    // The minus sign takes the written-off quantity out of stock; UnpostingOp returns it with a
    // plus.
    AddWareLines(op, GetDetails(), -1);
    return op;
}

std::optional<data::TWareOp> TWriteOffParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, false);
    AddWareLines(op, GetDetails(), 1);
    return op;
}

void TWriteOffParaDoc::WareOpDone(const data::TWareOpResult& result, bool /*posting*/)
{
    // Clearing removes wares of an earlier operation. The stock has to be kept from the result
    // because it has already changed by the time the events are written: with 10 on stock and 3
    // written off, the map holds 10 while the stock is 7. Unposting refills the map as well.
    stockBefore_.clear();
    for (const auto& [ware, before] : BeforeByWare(result)) stockBefore_[ware] = before.stock;
}

void TWriteOffParaDoc::AfterPosting(bool correction) { WriteOfficeEvents(correction, &stockBefore_); }

void TWriteOffParaDoc::WriteOfficeEvents(bool correction, const std::map<std::int32_t, double>* stockBefore)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin = BeginRecord(*this, correction);
    begin.sdid = sourceDocId;
    // This field carries the write-off norm flag here, while a posting of surplus wares sends
    // false in it.
    begin.reservedFlag = byWriteOffNorm;
    begin.reason = reason;
    begin.isinc = false;
    log->LogBeginInternalWareInOut(begin);
    // Unlike the surplus posting, this passes the earlier stock along, so the line events need not
    // rely on the stock left after the operation.
    LogWareLines(
        *log, GetDetails(), false, [](const auto& l) { return l.selfPrice; }, stockBefore);
}

}  // namespace warehouse
