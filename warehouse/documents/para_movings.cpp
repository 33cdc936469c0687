/*
 * Builds the storage tables, ware operations and office events of two kinds of outgoing movement.
 * Both fill their sum members in ComputeSums for the columns bound in Table(), take stock out in
 * PostingOp and put the same quantities back in UnpostingOp. A return carries more state: LoadHat
 * empties source_, LoadExtIncomeDetailsFromDB fills it together with each line's returnPrice, and
 * PostingOp, VatSum and CreateInOffice read them, so that load has to come between LoadFromDB and
 * posting. Without an event log the office methods return at once.
 */
#include "warehouse/documents/para_movings.h"

#include "core/base/money/tax_util.h"
#include "data/events/shop_event_log.h"
#include "data/events/ware_movement_records.h"
#include "data/shop/shop_storage.h"
#include "platform/rtl/format.h"
#include "warehouse/documents/para_common.h"

namespace warehouse {

using rtl::Variant;

namespace {

// The sums both kinds store: each product rounded to 1/10000.
template <class Lines>
void MovingSums(const Lines& lines, double& docSumm, double& selfSumm)
{
    // The targets are members of the document, so without this reset a second save would add to
    // the first one's sums. Rounding per line matters: two lines of 0.333 at 1.01 give 0.3363 +
    // 0.3363 = 0.6726, while their exact total is 0.67266.
    docSumm = 0;
    selfSumm = 0;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        docSumm += RoundedProduct(lines.Get(i).quantity, lines.Get(i).retailPrice);
        selfSumm += RoundedProduct(lines.Get(i).quantity, lines.Get(i).selfPrice);
    }
}

}  // namespace

// ---- transfer ----

const data::TParaDocTable* TMoveParaDoc::Table() const
{
    using D = TMoveParaDoc;
    using L = data::TMovementDetail;
    // Only the list that also names code sets flags = 0, the mark that separates a transfer from a
    // return in the shared table. Columns particular to this kind, such as destCode, are bound
    // below to members; docNo, dateTime, docID and isComplete are listed without a binding here.
    static const data::TParaDocTable table{
        {"TMoveParaDoc", data::kSeqMovings, data::kSeqMovings, "wareMovings", "waresInMovings", "wareMovingCode", "", 0,
         "", 0, data::daWareMovings, true},
        "destCode, docNo, dateTime, docID, isComplete, sourceDocDT, sourceDocID",
        "code, destCode, docNo, dateTime, docID, sourceDocDT, sourceDocID, isComplete, fMainStore, docSumm, selfSumm, "
        "flags = 0",
        "destCode, docNo, dateTime, docID, sourceDocDT, sourceDocID, docSumm, selfSumm, isComplete",
        "code, wareCode, incAmount, incPrice, retPrice",
        "code, wareMovingCode, wareCode, incAmount, incPrice, retPrice",
        {data::Column("destCode", &D::destObjectCode),
         data::MomentOr("sourceDocDT", &D::sourceCreatedAt, rtl::TDateTime(-1.0)),
         data::NullIfEmpty("sourceDocID", &D::sourceDocID), data::Column("docSumm", &D::docSumm_),
         data::Column("selfSumm", &D::selfSumm_)},
        {data::Column("incPrice", &L::selfPrice), data::Column("retPrice", &L::retailPrice)}};
    return &table;
}

void TMoveParaDoc::ComputeSums() { MovingSums(GetDetails(), docSumm_, selfSumm_); }

void TMoveParaDoc::InsertHat()
{
    // The insert goes first: if it throws, the counter is not raised.
    InsertTableHat();
    RaiseCounter("LastMovingDocCode", "lastMovingCode");
}

std::optional<data::TWareOp> TMoveParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    // The sign turns a line of 5 into a change of -5; UnpostingOp passes 1 for the same line and
    // so gives back exactly what was taken.
    AddWareLines(op, GetDetails(), -1);
    return op;
}

std::optional<data::TWareOp> TMoveParaDoc::UnpostingOp()
{
    // The returning quantity is averaged into the cost at the line's price.
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, false);
    AddWareLines(op, GetDetails(), 1);
    return op;
}

void TMoveParaDoc::SaveToOffice(bool correction)
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    data::TBeginWareInOutRec begin = BeginRecord(*this, correction);
    begin.rsc = -1;
    begin.sdid = IdNumber(sourceDocID);
    begin.note = "Перемещение товара";
    begin.osc = destObjectCode;
    begin.isinc = false;
    log->LogBeginWareInOut(begin);
    // The false has to agree with begin.isinc above; the lambda makes the line's cost price the
    // price of its event.
    LogWareLines(*log, GetDetails(), false, [](const auto& l) { return l.selfPrice; });
}

// ---- return to supplier ----

const data::TParaDocTable* TProviderReturnParaDoc::Table() const
{
    using D = TProviderReturnParaDoc;
    using L = data::TProviderReturnDetail;
    // Codes come from the transfers' sequence but numbers from kSeqProviderReturns. No column
    // holds returnPrice, so loading the lines leaves it unfilled.
    static const data::TParaDocTable table{
        {"TProviderReturnParaDoc", data::kSeqMovings, data::kSeqProviderReturns, "wareMovings", "waresInMovings",
         "wareMovingCode", "", 0, "", 0, data::daWareMovings, true},
        "destCode, docNo, dateTime, docID, isComplete, sourceDocDT, sourceDocID, sourceDocUseWareVAT",
        "code, destCode, docNo, dateTime, docID, sourceDocDT, sourceDocID, isComplete, fMainStore, docSumm, selfSumm, "
        "sourceDocUseWareVAT, flags = 1",
        "destCode, docNo, dateTime, docID, sourceDocDT, sourceDocID, docSumm, selfSumm, isComplete, "
        "sourceDocUseWareVAT",
        "code, wareCode, incAmount, incPrice, retPrice, VatValue",
        "code, wareMovingCode, wareCode, incAmount, incPrice, retPrice, VatValue",
        {data::Column("destCode", &D::destCode), data::Column("sourceDocDT", &D::sourceCreatedAt),
         data::Column("sourceDocID", &D::sourceDocID), data::Column("sourceDocUseWareVAT", &D::sourceUsesWareVAT),
         data::Column("docSumm", &D::docSumm_), data::Column("selfSumm", &D::selfSumm_)},
        {data::Column("incPrice", &L::selfPrice), data::Column("retPrice", &L::retailPrice),
         data::Column("VatValue", &L::vatValue)}};
    return &table;
}

bool TProviderReturnParaDoc::LoadHat()
{
    if (!TParaDocOps::LoadHat()) return false;
    // Drops the receipt values of the document loaded before; until LoadExtIncomeDetailsFromDB
    // runs, the VAT rate is 0 and the code is -1. A failed load returns earlier and keeps them.
    source_ = TReturnSource{};
    return true;
}

void TProviderReturnParaDoc::LoadExtIncomeDetailsFromDB()
{
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select NDS, NP, IncludeNDS, IncludeNP, Code, DocNo, PrimaryDocNo, PrimaryDocDT, IsReversed, ReverseDate "
        "from WareComings where docID = ?",
        {sourceDocID});
    // A row with a Null code counts as no receipt, because the code is the key by which the line
    // prices are looked up below.
    if (rows.Rows.empty() || rows.Rows[0][4].IsNull())
        throw data::EDocNotFound(rtl::Format(kReturnSourceNotFound, {sourceDocID}));
    const auto& r = rows.Rows[0];
    TReturnSource source;
    source.vatRate = data::DoubleOf(r[0]);
    source.salesTaxRate = data::DoubleOf(r[1]);
    source.vatIncluded = data::BoolOf(r[2]);
    source.salesTaxIncluded = data::BoolOf(r[3]);
    source.code = data::IntOf(r[4]);
    source.docNo = data::TextOf(r[5]);
    source.providerDocNo = data::TextOf(r[6]);
    source.providerDocDT = r[7].IsNull() ? Variant::Null() : Variant(data::MomentOf(r[7]));
    // Every price first: a missing one changes nothing in the return.
    const auto& lines = GetDetails();
    std::vector<rtl::Currency> prices;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const Variant price = data::ParaStorage().SelectValue(
            "select first 1 incPrice from waresInComings where wareComingCode = ? and wareCode = ?",
            {source.code, lines.Get(i).wareCode});
        if (price.IsNull() || price.IsEmpty())
            throw data::EDocError(
                rtl::Format(kReturnLineNotFound, {std::to_string(lines.Get(i).wareCode), std::to_string(source.code)}));
        prices.push_back(rtl::Currency::FromDouble(data::DoubleOf(price)));
    }
    // All queries are done by now, so the receipt's values and the prices change together.
    // prices[i] belongs to line i, as the loop above pushed one price for each line in the same
    // order.
    source_ = source;
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) lines.Get(i).returnPrice = prices[static_cast<std::size_t>(i)];
    // A return of a reversed receipt reads as reversed; one reversed by
    // itself stays so (taking the receipt's state alone would lose it).
    if (data::IntOf(r[8]) != 0 || reversed == 0) {
        // Receipt 1 and return 0 give 1 with the receipt's date; receipt 0 and return 1 skip this
        // block and keep the return's own state and date. When both are reversed, the receipt's
        // date replaces the return's.
        reversed = data::IntOf(r[8]);
        reverseDate = data::MomentOf(r[9]);
    }
}

// Takes the lines' own prices, not returnPrice, so the sums do not depend on the source receipt
// having been loaded.
void TProviderReturnParaDoc::ComputeSums() { MovingSums(GetDetails(), docSumm_, selfSumm_); }

void TProviderReturnParaDoc::InsertHat()
{
    InsertTableHat();
    RaiseCounter("LASTPROVIDERRETDOCCODE", "LASTPROVIDERRETDOCCODE");
}

std::optional<data::TWareOp> TProviderReturnParaDoc::PostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, true);
    AddWareLines(op, GetDetails(), -1, [](const data::TProviderReturnDetail& l, data::TWareForOp& w) {
        // The wares leave at the receipt's price instead of the line's selfPrice.
        w.cost = l.returnPrice.ToDouble();
        return true;
    });
    return op;
}

std::optional<data::TWareOp> TProviderReturnParaDoc::UnpostingOp()
{
    data::TWareOp op = NewWareOp(data::wokQuantityChange, 21, false);
    // No returnPrice is used here, so unposting does not need the source receipt.
    AddWareLines(op, GetDetails(), 1);
    return op;
}

double TProviderReturnParaDoc::PurchaseSum() const
{
    double sum = 0;
    const auto& lines = GetDetails();
    // The products are not rounded, so the result can differ from selfSumm_: the two lines of
    // 0.333 at 1.01 give 0.67266 here.
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) sum += lines.Get(i).quantity * lines.Get(i).selfPrice;
    return sum;
}

double TProviderReturnParaDoc::VatSum() const
{
    double sum = 0;
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const double amount = lines.Get(i).quantity * lines.Get(i).returnPrice.ToDouble();
        // VAT is rounded for each line before it is added, so the total is a sum of rounded
        // amounts. The receipt's sales tax rate and flag play no part.
        sum += RoundMoney(core::tax::GetNDSvalueByIncPrice(source_.vatIncluded, false, amount, source_.vatRate));
    }
    return sum;
}

void TProviderReturnParaDoc::CreateInOffice()
{
    data::TShopEventLog* log = data::EventLog();
    if (log == nullptr) return;
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select PrimaryDocNo, PrimaryDocDT, RetExtra, PrimaryInvoiceDocNo, PrimaryInvoiceDocDT from WareComings "
        "where DocID = ?",
        {sourceDocID});
    // A receipt whose PrimaryDocNo is Null is handled like a missing one: all five values then
    // come from none, which needs as many elements as the query has columns so that r[0] to r[4]
    // stay valid.
    const bool found = !rows.Rows.empty() && !rows.Rows[0][0].IsNull();
    const std::vector<Variant> none(5, Variant::Null());
    const std::vector<Variant>& r = found ? rows.Rows[0] : none;
    data::TBeginExternalWareInOutRec begin;
    begin.isinc = false;
    begin.doc = docNo;
    begin.ischg = false;
    begin.did = IdNumber(docID);
    begin.osc = destCode;
    begin.note = "Возврат товара";
    begin.ndssumm = rtl::Currency::FromDouble(VatSum());
    begin.npsumm = rtl::Currency();
    begin.docsumm = rtl::Currency::FromDouble(PurchaseSum());
    begin.retext = data::DoubleOf(r[2]);
    begin.retnds = 0;
    begin.retnp = 0;
    begin.nds = source_.vatRate;
    begin.np = source_.salesTaxRate;
    begin.incnds = source_.vatIncluded;
    begin.incnp = source_.salesTaxIncluded;
    begin.primdn = data::TextOf(r[0]);
    begin.primdt = data::MomentOf(r[1]);
    begin.srcdid = IdNumber(sourceDocID);
    begin.docdt = createdAt;
    begin.priminvdn = data::TextOf(r[3]);
    begin.priminvdt = data::MomentOf(r[4]);
    begin.ndsround = false;
    log->LogBeginExternalWareInOut(begin);
    const auto& lines = GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TProviderReturnDetail& line = lines.Get(i);
        data::TExternalWareInOutRec rec;
        rec.wc = line.wareCode;
        rec.isinc = false;
        rec.orm = 0;
        // Outgoing quantity is logged as negative: a line of 2 gives -2.
        rec.qty = -line.quantity;
        rec.ipr = line.returnPrice;
        rec.rpr = rtl::Currency::FromDouble(line.retailPrice);
        // The line knows one retail price, so both retail fields carry it.
        rec.orpr = rtl::Currency::FromDouble(line.retailPrice);
        rec.selfpdef = false;
        rec.vv = line.vatValue;
        log->LogExternalWareInOut(rec);
    }
    // Closes the event opened by LogBeginExternalWareInOut, also when the return has no lines.
    log->LogEndExternalWareInOut();
}

}  // namespace warehouse
