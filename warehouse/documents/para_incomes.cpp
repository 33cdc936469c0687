/*
 * Stores, posts and reverses three kinds of incoming document: supplier receipts, receipts from
 * another trade object, and requests. All three share the wareComings tables and are told apart by
 * the isInternal and flags values. Each kind describes its columns in a static table; the two
 * receipts also compute their sums and build the stock operation for posting and unposting. The
 * storage's answer is kept in before_ by WareOpDone, and the steps after posting or unposting read
 * it to tell the office what the stock and price were. Office records are written only when an
 * event log is set.
 */
#include "warehouse/documents/para_incomes.h"

#include <cmath>

#include "core/base/money/tax_util.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "warehouse/documents/para_common.h"
#include "warehouse/documents/para_movings.h"

namespace warehouse {

using rtl::Variant;

namespace {

// The fallback given to MomentOr for the supplier's and the source document's dates, which a
// document may lack.
const rtl::TDateTime kUnset{-1.0};

// Stock that a line's quantity was the whole of, within the storage's
// rounding.
bool WasWholeStock(double stockBefore, double quantity) { return std::fabs(stockBefore - quantity) <= 0.0005; }

// The price change events of the wares whose stock an unposting emptied:
// the storage set their previous retail price back.
template <class Lines>
void LogRestoredPrices(const Lines& lines, const std::map<std::int32_t, TWareBefore>& before, const TWareFilter& filter)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const auto& line = lines.Get(i);
        // Only a line that changed the retail price has one to restore, and only wares this call
        // handled are reported.
        if (!filter.Handles(line.wareCode) || line.retailPrice == line.oldRetPrice) continue;
        const auto it = before.find(line.wareCode);
        // With 5 received and a stock of 5 before the unposting the ware is reported; with a stock
        // of 8 three remain, so no price change is written. A stock of 5.0004 still counts as
        // whole.
        if (it == before.end() || !WasWholeStock(it->second.stock, line.quantity)) continue;
        data::TWarePriceChangeRec rec;
        rec.wc = line.wareCode;
        // The direction is the reverse of the receipt's: a receipt that moved the price from 100
        // to 120 is reported here as 120 going back to 100.
        rec.oprc = rtl::Currency::FromDouble(line.retailPrice);
        rec.nprc = rtl::Currency::FromDouble(line.oldRetPrice);
        rec.qty = it->second.stock;
        log->LogWarePriceChange(rec);
    }
}

}  // namespace

// Finds the completed revaluation made from the given document, the one with the lowest code if
// there are several, or -1 if there is none.
std::int32_t LinkedRevaluationCode(const std::string& docId)
{
    const auto codes = SelectCodes(
        "select code from wareOps where sourceDocID = ? and opType = 2 and isComplete = 1 order by code", {docId});
    return codes.empty() ? -1 : codes.front();
}

// ---- supplier receipt ----

// The stored DocSumm is the retail sum of the lines; reading it gives the
// model's figure as stored.
const data::TParaDocTable* TExtIncomeParaDoc::Table() const
{
    using D = TExtIncomeParaDoc;
    using L = data::TExtIncomeDetail;
    // Built once on the first call and shared by all objects, so it holds member pointers and
    // captureless functions, never values of one document. SourceDocId is in the first two header
    // lists but not in the third. The np columns are read from the database, yet the other lists
    // give them the constant 0. DocSumm is written from docSummStored_ but read into docSumm, so
    // the two members may differ.
    static const data::TParaDocTable table{
        {"TExtIncomeParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings", "wareComingCode",
         "isInternal", 0, "", 0, data::daWareComings, true},
        "providerCode, docNo, nds, includeNDS, np, includeNP, dateTime, docID, isComplete, primaryDocNo, "
        "primaryDocDT, primaryInvoiceDocNo, primaryInvoiceDocDT, SourceDocId, Notes, useWareVAT, NdsRoundByItem, "
        "DocSumm",
        "code, providerCode, docNo, nds, includeNDS, dateTime, docID, isComplete, primaryDocNo, primaryDocDT, "
        "primaryInvoiceDocNo, primaryInvoiceDocDT, Notes, useWareVAT, NdsRoundByItem, DocSumm, selfSumm, incSumm, "
        "ndsSumm, fMainStore, SourceDocId, np = 0, includeNP = 0, retExtra = 0, RoundValue = 0, npSumm = 0, "
        "isInternal = 0, flags = 0, NewExtIncome = 0",
        "providerCode, docNo, nds, includeNDS, dateTime, docID, isComplete, primaryDocNo, primaryDocDT, "
        "primaryInvoiceDocNo, primaryInvoiceDocDT, Notes, useWareVAT, NdsRoundByItem, DocSumm, selfSumm, incSumm, "
        "ndsSumm, fMainStore, np = 0, includeNP = 0, retExtra = 0, RoundValue = 0, npSumm = 0, isInternal = 0, "
        "flags = 0, NewExtIncome = 0",
        "code, wareCode, incAmount, incPrice, retPrice, selfPrice, OldRetPrice, VatValue, ExpiryDate",
        "code, wareComingCode, wareCode, incAmount, incPrice, retPrice, selfPrice, OldRetPrice, VatValue, ExpiryDate",
        {data::Column("providerCode", &D::providerCode), data::Column("nds", &D::nds),
         data::Column("includeNDS", &D::includeNDS), data::Column("np", &D::np),
         data::Column("includeNP", &D::includeNP), data::Column("primaryDocNo", &D::providerDocNo),
         data::MomentOr("primaryDocDT", &D::providerDocDT, kUnset),
         data::Column("primaryInvoiceDocNo", &D::providerInvoiceDocNo),
         data::MomentOr("primaryInvoiceDocDT", &D::providerInvoiceDocDT, kUnset),
         data::NullIfEmpty("SourceDocId", &D::sourceDocId), data::Column("Notes", &D::notes),
         data::Column("useWareVAT", &D::useWareVAT), data::Column("NdsRoundByItem", &D::ndsRoundByItem),
         data::Computed<D>(
             "DocSumm", [](const D& d) { return d.docSummStored_; },
             [](D& d, const Variant& v) { d.docSumm = data::DoubleOf(v); }),
         data::Column("selfSumm", &D::selfSumm_), data::Column("incSumm", &D::incSumm_),
         data::Column("ndsSumm", &D::ndsSumm_)},
        {data::Column("incPrice", &L::incPrice), data::Column("retPrice", &L::retailPrice),
         data::Column("selfPrice", &L::selfPrice), data::Column("OldRetPrice", &L::oldRetPrice),
         data::Column("VatValue", &L::vatValue), data::Column("ExpiryDate", &L::expiryDate)}};
    return &table;
}

// Adds up the VAT and the cost of the lines. The VAT rate comes from each line and not from the
// header's nds, while includeNDS of the header says how the purchase price is to be read. Cost
// products are added unrounded. ComputeSums and the office record both use it, so the stored and
// the reported figures agree.
void TExtIncomeParaDoc::CalcDocSums(double& vatSum, double& costSum) const
{
    vatSum = 0;
    costSum = 0;
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TExtIncomeDetail& line = lines.Get(i);
        double perUnit = core::tax::GetNDSvalueByIncPrice(includeNDS, false, line.incPrice, line.vatValue);
        // Rounding the unit first changes the line total. With a money unit of 0.01, VAT of 1.6667
        // per unit and a quantity of 3, it gives 1.67 x 3 = 5.01; without it the line gives 5.00.
        if (ndsRoundByItem) perUnit = RoundMoney(perUnit);
        vatSum += RoundMoney(line.quantity * perUnit);
        costSum += line.quantity * line.selfPrice;
    }
}

// Recomputes the four stored sums from the lines, so they are right only after the lines are
// final.
void TExtIncomeParaDoc::ComputeSums()
{
    incSumm_ = 0;
    const auto& lines = GetDetails();
    double sum = 0;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        sum += lines.Get(i).quantity * lines.Get(i).retailPrice;
        incSumm_ += lines.Get(i).quantity * lines.Get(i).incPrice;
    }
    // The order of the arguments matters: the VAT sum comes first, the cost sum second, and both
    // are doubles, so a swap would compile.
    CalcDocSums(ndsSumm_, selfSumm_);
    // docSumm, the figure read from the database, is left alone; the new retail sum goes to the
    // member that the table writes.
    docSummStored_ = sum;
}

// Adds the quantities of the handled lines to the stock. The price of each stays -1, so posting a
// supplier receipt does not itself ask for a new retail price. If the filter handles no line, the
// operation is still returned, without lines.
std::optional<data::TWareOp> TExtIncomeParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 149, true);
    AddWareLines(op, GetDetails(), 1,
                 [this](const data::TExtIncomeDetail& l, data::TWareForOp&) { return filter_.Handles(l.wareCode); });
    return op;
}

std::optional<data::TWareOp> TExtIncomeParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 85, false);
    AddWareLines(op, GetDetails(), -1, [this](const data::TExtIncomeDetail& l, data::TWareForOp& w) {
        // Asks for the former price only where the receipt changed it. A line of 5 units with an
        // old price of 100 and a new one of 120 gives quantity -5 and price 100; with both at 120
        // the price is -1.
        w.price = l.retailPrice != l.oldRetPrice ? l.oldRetPrice : -1;
        return filter_.Handles(l.wareCode);
    });
    return op;
}

namespace {

// The filter for one posting call, cleared however it ends.
class TFilterScope {
public:
    // Scopes over the same slot must not nest: the inner one's end would leave the slot at its
    // default and not at the outer filter.
    TFilterScope(TWareFilter& slot, TWareFilter filter) : slot_(slot) { slot_ = filter; }
    ~TFilterScope() { slot_ = {}; }
    // A copy would clear the slot at its own end, while the posting still needs the filter.
    TFilterScope(const TFilterScope&) = delete;
    TFilterScope& operator=(const TFilterScope&) = delete;

private:
    TWareFilter& slot_;
};

}  // namespace

// Posts the lines the filter handles. The overrides below take no filter argument and read
// filter_, so it has to be set before the base call and stay set until that call returns or
// throws.
void TExtIncomeParaDoc::Activate(bool correction, TWareFilter filter)
{
    TFilterScope scope(filter_, filter);
    TParaDoc::Activate(correction);
}

void TExtIncomeParaDoc::Deactivate(bool withdraw, TWareFilter filter)
{
    // UnpostingOp and AfterUnposting must see the same filter, or price events would be written
    // for wares that were not taken off the stock.
    TFilterScope scope(filter_, filter);
    TParaDoc::Deactivate(withdraw);
}

void TExtIncomeParaDoc::WareOpDone(const data::TWareOpResult& result, bool /*posting*/)
{
    // Replaces the state kept from any earlier operation. AfterPosting and AfterUnposting rely on
    // it, so it has to run before them.
    before_ = BeforeByWare(result);
}

void TExtIncomeParaDoc::AfterPosting(bool correction)
{
    // Lines outside the filter were not posted now: they report no stock.
    std::map<std::int32_t, TWareBefore> before = before_;
    // The copy is trimmed and before_ stays as the storage answered.
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        if (!filter_.Handles(lines.Get(i).wareCode)) before.erase(lines.Get(i).wareCode);
    }
    // The office gets every line of the document, including those outside the filter; for these it
    // falls back to stock 0 and the line's own old price.
    WriteOfficeEvents(correction, &before);
}

void TExtIncomeParaDoc::AfterUnposting(bool withdraw)
{
    // Price events are written for any unposting, while the document is deleted in the office only
    // when it is withdrawn. The helper checks for a missing log itself.
    LogRestoredPrices(GetDetails(), before_, filter_);
    if (withdraw && data::EventLog()) DeleteInOffice();
}

// No stock operation took place here, so there is no state before it to report.
void TExtIncomeParaDoc::SaveToOffice(bool correction) { WriteOfficeEvents(correction, nullptr); }

std::string TExtIncomeParaDoc::ProviderName() const
{
    const Variant name =
        data::ParaStorage().SelectValue("select ProviderName from Providers where ProviderCode = ?", {providerCode});
    const std::string text = data::TextOf(name);
    // A provider without a name is shown by its code, for example №7 for code 7.
    return text.empty() ? "№" + std::to_string(providerCode) : text;
}

// Writes one begin record, a record per line and one end record, in that order. before may be
// null; it then reports stock 0 and the old price from each line.
void TExtIncomeParaDoc::WriteOfficeEvents(bool correction, const std::map<std::int32_t, TWareBefore>* before)
{
    data::TShopEventLog* log = data::EventLog();
    // Leaving here also spares the sums and the provider query when nothing is to be logged.
    if (log == nullptr) return;
    double vatSum = 0, costSum = 0;
    CalcDocSums(vatSum, costSum);
    data::TBeginExternalWareInOutRec begin;
    begin.isinc = true;
    begin.doc = docNo;
    begin.ischg = correction;
    begin.did = IdNumber(docID);
    begin.osc = providerCode;
    begin.note = "Прием товара от поставщика " + ProviderName() + "\n\r" + notes;
    begin.ndssumm = rtl::Currency::FromDouble(vatSum);
    begin.npsumm = rtl::Currency();
    // The office's document sum is the cost of the goods, not the retail sum that the DocSumm
    // column holds.
    begin.docsumm = rtl::Currency::FromDouble(costSum);
    begin.retext = 0;
    begin.retnds = 0;
    begin.retnp = 0;
    begin.nds = nds;
    begin.np = np;
    begin.incnds = includeNDS;
    begin.incnp = includeNP;
    begin.primdn = providerDocNo;
    begin.primdt = providerDocDT;
    begin.srcdid = 0;
    begin.docdt = createdAt;
    begin.priminvdn = providerInvoiceDocNo;
    begin.priminvdt = providerInvoiceDocDT;
    begin.ndsround = ndsRoundByItem;
    log->LogBeginExternalWareInOut(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TExtIncomeDetail& line = lines.Get(i);
        data::TExternalWareInOutRec rec;
        rec.wc = line.wareCode;
        rec.isinc = true;
        rec.orm = 0;
        rec.orpr = rtl::Currency::FromDouble(line.oldRetPrice);
        if (before != nullptr) {
            const auto it = before->find(line.wareCode);
            if (it != before->end()) {
                rec.orm = it->second.stock;
                // A retail price below zero, as in a default TWareBefore, means it is unknown,
                // while 0 is a real price. If the line says 100 and the storage answered 95, the
                // office gets 95; if it answered -1, the 100 set above stays.
                if (it->second.retail >= 0) rec.orpr = rtl::Currency::FromDouble(it->second.retail);
            }
        }
        rec.qty = line.quantity;
        rec.ipr = rtl::Currency::FromDouble(line.incPrice);
        rec.rpr = rtl::Currency::FromDouble(line.retailPrice);
        rec.selfpdef = false;
        rec.vv = line.vatValue;
        log->LogExternalWareInOut(rec);
    }
    log->LogEndExternalWareInOut();
}

// Carries the receipt's storno, or its undoing, over to what was made from it: first the
// revaluations, then the returns to the provider, all at the receipt's own reverseDate. Unlike
// LinkedRevaluationCode, neither select asks whether the document is complete.
void TExtIncomeParaDoc::ReverseLinked(bool reverse)
{
    ReverseRevaluations(
        SelectCodes("select code from WareOps where SourceDocID = ? and optype = 2 order by code", {docID}), reverse,
        reverseDate);
    ReverseEach<TProviderReturnParaDoc>(
        SelectCodes("select code from WareMovings where SourceDocID = ? order by code", {docID}), reverse, reverseDate);
}

// ---- receipt from another trade object ----

// The cost sum is stored as the receipt's sum too.
const data::TParaDocTable* TIntIncomeParaDoc::Table() const
{
    using D = TIntIncomeParaDoc;
    using L = data::TIntIncomeDetail;
    // The same selfPrice member fills both incPrice and selfPrice of a line. The list for reading
    // lines names only incPrice, so the cost comes back from that column; a change to one mapping
    // must keep the other in step.
    static const data::TParaDocTable table{
        {"TIntIncomeParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings", "wareComingCode",
         "isInternal", 1, "flags", 0, data::daWareComings, true},
        "providerCode, docNo, dateTime, docID, sourceDocDT, sourceDocID, isComplete",
        "code, providerCode, docNo, dateTime, docID, sourceDocDT, sourceDocID, isComplete, fMainStore, docSumm, "
        "selfSumm, incSumm, isInternal = 1, ndsSumm = 0, npSumm = 0, nds = 0, np = 0, includeNDS = 0, includeNP = 0, "
        "flags = 0, retExtra = 0",
        "providerCode, docNo, dateTime, docID, sourceDocDT, sourceDocID, isComplete, fMainStore, docSumm, selfSumm, "
        "incSumm",
        "code, wareCode, incAmount, incPrice, retPrice, oldRetPrice",
        "code, wareComingCode, wareCode, incAmount, incPrice, retPrice, selfPrice, OldRetPrice",
        {data::Column("providerCode", &D::sourceObjectCode), data::MomentOr("sourceDocDT", &D::sourceCreatedAt, kUnset),
         data::NullIfEmpty("sourceDocID", &D::sourceDocID), data::Column("docSumm", &D::docSumm_),
         data::Column("selfSumm", &D::selfSumm_), data::Computed<D>("incSumm", [](const D& d) { return d.selfSumm_; })},
        {data::Column("incPrice", &L::selfPrice), data::Column("retPrice", &L::retailPrice),
         data::Column("selfPrice", &L::selfPrice), data::Column("OldRetPrice", &L::oldRetPrice)}};
    return &table;
}

// Each line is rounded to four places before it is added, unlike the supplier receipt's sums:
// 0.333 x 1.111 = 0.369963 adds 0.3700. Both sums start from zero, so repeated calls do not pile
// up.
void TIntIncomeParaDoc::ComputeSums()
{
    docSumm_ = 0;
    selfSumm_ = 0;
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        docSumm_ += RoundedProduct(lines.Get(i).quantity, lines.Get(i).retailPrice);
        selfSumm_ += RoundedProduct(lines.Get(i).quantity, lines.Get(i).selfPrice);
    }
}

std::optional<data::TWareOp> TIntIncomeParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 149, true);
    AddWareLines(op, GetDetails(), 1, [](const data::TIntIncomeDetail& l, data::TWareForOp& w) {
        // Unlike a supplier receipt, this one asks for the new retail price while posting. With 4
        // units, an old price of 50 and a new one of 55, the line carries +4 and 55.
        w.price = l.retailPrice != l.oldRetPrice ? l.retailPrice : -1;
        return true;
    });
    return op;
}

std::optional<data::TWareOp> TIntIncomeParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 85, false);
    AddWareLines(op, GetDetails(), -1, [](const data::TIntIncomeDetail& l, data::TWareForOp& w) {
        // The mirror of the posting: the same line gives -4 and the old price of 50. Where the
        // prices are equal, both operations pass -1.
        w.price = l.retailPrice != l.oldRetPrice ? l.oldRetPrice : -1;
        return true;
    });
    return op;
}

// The correction flag is dropped, so the office receives the document as a new one each time it is
// posted.
void TIntIncomeParaDoc::AfterPosting(bool /*correction*/) { CreateInOffice(); }

void TIntIncomeParaDoc::WareOpDone(const data::TWareOpResult& result, bool /*posting*/)
{
    // Kept for LogRestoredPrices after an unposting; the office record of the posting does not use
    // it.
    before_ = BeforeByWare(result);
}

void TIntIncomeParaDoc::AfterUnposting(bool withdraw)
{
    // This kind posts whole documents and keeps no filter, so a default one is passed.
    LogRestoredPrices(GetDetails(), before_, TWareFilter{});
    if (withdraw && data::EventLog()) DeleteInOffice();
}

void TIntIncomeParaDoc::CreateInOffice()
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    const std::string name =
        data::TextOf(data::ParaStorage().SelectValue("select Name from TradeObjs where Code = ?", {sourceObjectCode}));
    data::TBeginWareInOutRec begin = BeginRecord(*this, false);
    // A source id that is empty or cannot be read is sent as 0 and does not stop the event, since
    // the stock has already moved.
    begin.sdid = IdNumber(sourceDocID);
    begin.note = "Внутренний прием товара от " + name;
    begin.osc = sourceObjectCode;
    begin.isinc = true;
    begin.rsc = -1;
    log->LogBeginWareInOut(begin);
    // The lines go out at cost price. No stock map is passed, so the stock before is reported as
    // 0; the call also writes the end record that closes the begin above.
    LogWareLines(*log, GetDetails(), true, [](const auto& l) { return l.selfPrice; });
}

void TIntIncomeParaDoc::ReverseLinked(bool reverse)
{
    // The first revaluation: loading another kind of operation as one would
    // fail the whole storno.
    std::vector<std::int32_t> codes =
        SelectCodes("select code from WareOps where SourceDocID = ? and optype = 2 order by code", {docID});
    // The order by code makes the kept one the lowest, so a storno and its undoing pick the same
    // revaluation as long as the linked set is unchanged.
    if (codes.size() > 1) codes.resize(1);
    ReverseRevaluations(codes, reverse, reverseDate);
}

// ---- request ----

// A request has no prices: its sums and its lines' prices are stored as 0.
const data::TParaDocTable* TRequestParaDoc::Table() const
{
    using D = TRequestParaDoc;
    // Requests lie in the same tables as receipts; isInternal = 1 with flags = 1 marks them, where
    // a receipt from another trade object has flags = 0. The last list is empty because a
    // request's lines map no columns of their own, and the price columns are filled with
    // constants.
    static const data::TParaDocTable table{
        {"TRequestParaDoc", data::kSeqComings, data::kSeqComings, "wareComings", "waresInComings", "wareComingCode",
         "isInternal", 1, "flags", 1, data::daWareComings, false},
        "docNo, dateTime, docID, isComplete, providerCode, SupplierCode, Notes",
        "code, docNo, dateTime, docID, isComplete, providerCode, SupplierCode, Notes, sourceDocDT = NULL, "
        "sourceDocID = NULL, fMainStore, docSumm = 0, selfSumm = 0, incSumm = 0, ndsSumm = 0, npSumm = 0, nds = 0, "
        "np = 0, includeNDS = 0, includeNP = 0, retExtra = 0, isInternal = 1, flags = 1",
        "docNo, dateTime, docID, isComplete, providerCode, SupplierCode, Notes",
        "code, wareCode, incAmount",
        "code, wareComingCode, wareCode, incAmount, incPrice = 0, retPrice = 0, selfPrice = 0, OldRetPrice = 0",
        {data::NullIfEmpty("docID", &D::docID), data::Column("providerCode", &D::providerCode),
         data::Column("SupplierCode", &D::supplierCode), data::Column("Notes", &D::notes)},
        {}};
    return &table;
}

// Sends the request with its begin record marked as a correction or not. The supplier goes into
// rsc and the provider code into osc.
void TRequestParaDoc::SaveToOffice(bool correction)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin = BeginRecord(*this, correction);
    begin.rsc = supplierCode;
    begin.note = notes;
    begin.osc = providerCode;
    log->LogBeginWareRequest(begin);
    // A request has no cost, so each line reports 0. The lines and the end record take the same
    // form as those of a goods movement; only the begin record differs.
    LogWareLines(*log, GetDetails(), true, [](const auto&) { return 0.0; });
}

}  // namespace warehouse
