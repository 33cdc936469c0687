/*
 * Holds the editing state of a cashless sale document: header fields, ware lines, the current row
 * and the flags that limit editing. A session starts from a blank, stored or reservation-based
 * document, and the editing methods then change the fields and lines in memory. OkAction runs the
 * checks, compares an existing document with its stored copy, asks the user and hands over to
 * DoSaveDoc. That method undoes the old posting, rewrites the document and posts it again in one
 * transaction, and signals the slice service after the commit. Environment hooks supply the clock,
 * shift state and barcode lookup, and most are tested for presence before use. Free functions
 * compute VAT amounts, format requisites and delete a stored document.
 */
#include "warehouse/editors/cashless_editor.h"

#include <algorithm>
#include <cmath>

#include "data/shop/shop_storage.h"
#include "data/shop/ware_record.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

using rtl::Currency;
using rtl::TDateTime;
using rtl::Variant;

namespace {

data::TShopStorage& CashlessStorage() { return data::ParaStorage(); }

double CashlessNum(const std::string& sql, std::int32_t ware)
{
    return data::DoubleOf(CashlessStorage().SelectValue(sql, {Variant(ware)}));
}

// The ware's own VAT rate (0 without one).
double CashlessWareVat(std::int32_t ware) { return CashlessNum("select nds from wares where code = ?", ware); }

// One tolerance serves quantities, prices and the VAT rate: 1.0004 against a stored 1 is no
// change, 1.001 is one.
constexpr double kCashlessEps = 0.0005;

// An empty field compares as 0, matching DoSaveDoc, which stores empty quantities and prices as 0.
bool CashlessDiffers(const std::optional<double>& a, double b) { return std::fabs(a.value_or(0) - b) > kCashlessEps; }

}  // namespace

// The trade price includes VAT, so the net price is taken out of it. At price 120, quantity 3 and
// a header rate of 20, net is 120 * 100 / 120 = 100, which gives 300 without VAT, 60 VAT and 360
// with it.
TCashlessLineSums CashlessLineAmounts(const TCashlessLine& line, double headerNds, bool perWareVat)
{
    const Currency p = Currency::FromDouble(line.tradePrice.value_or(0));
    const double q = line.quantity.value_or(0);
    Currency net = p;
    // Rounding only decides whether there is a header rate; the division uses the unrounded one.
    // The line's own rate is reached only when the header rate counts as zero.
    if (rtl::RoundFloat(headerNds, rtl::Rounding::HalfEven) != 0)
        net = Currency::FromDouble(p.ToDouble() * 100 / (headerNds + 100));
    else if (perWareVat)
        net = Currency::FromDouble(p.ToDouble() * 100 / (line.nds + 100));
    TCashlessLineSums s;
    // The net price is already rounded to money units here. At price 100 and 20 % it is 83.3333,
    // so three pieces give 249.9999 rather than 250, while withVat is still exactly 300 because it
    // comes from the price itself.
    s.withoutVat = Currency::FromDouble(q * net.ToDouble());
    s.withVat = Currency::FromDouble(q * p.ToDouble());
    s.vat = Currency::FromDouble(s.withoutVat.ToDouble() * (perWareVat ? line.nds : headerNds) / 100);
    return s;
}

// An absent rate and a zero rate read the same. The format drops trailing zeros, so 20 becomes
// "20%".
std::string CashlessVatText(std::optional<double> nds)
{
    if (!nds || *nds == 0) return "нет";
    return rtl::FormatFloat("0.##", *nds) + "%";
}

std::string RequisitesText(const TClientRow& c)
{
    std::string out;
    // A blank value drops its prefix and separator too, so no bare "р/с " is left in the text.
    const auto part = [&out](const std::string& prefix, const std::string& value) {
        if (!rtl::text::Trim(value).empty()) out += prefix + value + ", ";
    };
    part("", c.name);
    part("", c.address);
    part("т/ф ", c.phones);
    part("р/с ", c.bankAccount);
    part("в ", c.bank);
    part("кор/с ", c.corrAccount);
    // The last part gets no separator. When it is empty, the text still ends in the ", " of the
    // part before it, and the next two lines remove that: "A, т/ф 1, " becomes "A, т/ф 1".
    out += c.corrBank;
    out = rtl::text::TrimRight(out);
    if (!out.empty() && out.back() == ',') out.pop_back();
    return out;
}

TCashlessEditor::TCashlessEditor(IExtIncomePrompts& prompts, TCashlessEnv env) : prompts_(prompts), env_(std::move(env))
{
}

TDateTime TCashlessEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

// Returns false so that a check can show its message and refuse in a single return statement.
bool TCashlessEditor::Fail(const std::string& text)
{
    prompts_.Error(text, kCaptionError);
    return false;
}

// A moment equal to the shift start belongs to the shift. Without the hook the start is 0, so
// ordinary dates all count as current.
bool TCashlessEditor::InCurrentShift(TDateTime moment) const
{
    const TDateTime start = env_.shiftStart ? env_.shiftStart() : TDateTime(0.0);
    return moment.Value() >= start.Value();
}

// Resets the header, lines and flags together, so callers must set a client, lines or the bill
// flag after it, not before. A docCode_ of -1 marks a document not yet saved.
void TCashlessEditor::NewDocument()
{
    createdAt = Now();
    opening_ = earliest_ = createdAt;
    warehouse::TCashlessExpenditureParaDoc doc;
    docNo = doc.GenerateDocNo();
    nds = env_.useNDS ? env_.defNDS : 0.0;
    clientId = -1;
    consDocDT = invoiceDocDT = TDateTime(0.0);
    consDocNo.clear();
    invoiceDocNo.clear();
    inn = env_.ownFirm.empty() ? std::string() : env_.ownFirm.front().inn;
    kpp = env_.ownFirm.empty() ? std::string() : env_.ownFirm.front().kpp;
    lines_.clear();
    current_ = -1;
    docCode_ = -1;
    readOnly_ = billOnly_ = reversed_ = reorganize_ = false;
}

// Rebuilds the lines from the stored details. The trade price is the one saved with the document,
// while name, unit, shop price, VAT rate and amount come from the ware as it is now.
void TCashlessEditor::LoadFromDB(std::int32_t code)
{
    warehouse::TCashlessExpenditureParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    docCode_ = code;
    reversed_ = doc.reversed != 0;
    reverseDate_ = doc.reverseDate;
    docNo = doc.docNo;
    createdAt = earliest_ = doc.createdAt;
    nds = doc.docNDS;
    clientId = doc.clientCode;
    // Dates at or below 0 become exactly 0, meaning no date. WasChanged normalizes the stored side
    // the same way; otherwise an untouched document could look changed.
    consDocDT = doc.consDocDT.Value() > 0 ? doc.consDocDT : TDateTime(0.0);
    invoiceDocDT = doc.invoiceDocDT.Value() > 0 ? doc.invoiceDocDT : TDateTime(0.0);
    consDocNo = doc.consDocNo;
    invoiceDocNo = doc.invoiceDocNo;
    lines_.clear();
    for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i) {
        const auto& s = doc.GetDetails().Get(i);
        data::TWareRecord rec;
        CashlessStorage().LoadWare(s.wareCode, rec, 0, true);
        TCashlessLine line;
        line.wareCode = s.wareCode;
        line.wareName = rec.Name;
        line.unitCode = rec.UnitsCode;
        line.unitName = rec.UnitsName;
        line.price = rec.Price.ToDouble();
        line.rowNumber = i + 1;
        line.nds = CashlessWareVat(s.wareCode);
        line.quantity = s.quantity;
        line.tradePrice = s.retailPrice;
        line.amount = CashlessNum("select amount from wares where code = ?", s.wareCode);
        lines_.push_back(std::move(line));
    }
    current_ = lines_.empty() ? -1 : 0;
    // A reversed document can only be viewed. The flag is only ever raised here, so a read-only
    // state set earlier survives loading.
    if (reversed_) readOnly_ = true;
}

void TCashlessEditor::SetReadOnly() { readOnly_ = true; }

// The reversal date is shown only when the document is also read-only; plain viewing comes next,
// and docCode_ tells creating from editing last.
std::string TCashlessEditor::Title() const
{
    std::string t = kCashlessCaption;
    if (readOnly_ && reversed_) return t + " [сторнировано " + rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", reverseDate_) + "]";
    if (readOnly_) return t + " [просмотр]";
    return t + (docCode_ < 0 ? " [создание]" : " [редактирование]");
}

std::int32_t TCashlessEditor::Find(std::int32_t ware) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].wareCode == ware) return static_cast<std::int32_t>(i);
    return -1;
}

// Keeps one row per ware: a ware already listed only becomes current. False therefore means either
// "already there" or "could not be loaded", and callers that care must ask Find. Quantity and
// trade price are not filled in here, so CheckDetails can still refuse the line.
bool TCashlessEditor::AppendWare(std::int32_t ware)
{
    if (ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    data::TWareRecord rec;
    if (!CashlessStorage().LoadWare(ware, rec, 0, false)) return false;
    TCashlessLine line;
    line.wareCode = ware;
    line.wareName = rec.Name;
    line.unitCode = rec.UnitsCode;
    line.unitName = rec.UnitsName;
    line.price = rec.Price.ToDouble();
    line.amount = CashlessNum("select amount from wares where code = ?", ware);
    line.nds = CashlessWareVat(ware);
    lines_.push_back(std::move(line));
    lines_.back().rowNumber = static_cast<std::int32_t>(lines_.size());
    current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

// Returns true only when a row was added. Finding an existing row comes before the mode checks, so
// scanning also works as a search in a read-only document or a bill.
bool TCashlessEditor::InputBarcode(const std::string& barcode)
{
    if (!env_.findWareByBarcode) return false;
    auto [ware, several] = env_.findWareByBarcode(barcode);
    // With several matching wares the user's pick decides; without a picker the code is -1 and the
    // scan is ignored.
    if (several) ware = env_.pickMultiBarcodeWare ? env_.pickMultiBarcodeWare(barcode) : -1;
    if (ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    if (readOnly_) {
        const std::string name =
            data::TextOf(CashlessStorage().SelectValue("SELECT Name FROM Wares WHERE Code = ?", {Variant(ware)}));
        return Fail("Товар " + name + " отсутствует в документе");
    }
    if (billOnly_) return false;
    return AppendWare(ware);
}

bool TCashlessEditor::SetQuantity(std::int32_t row, std::optional<double> value)
{
    if (readOnly_ || billOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    lines_[static_cast<std::size_t>(row)].quantity = value;
    return true;
}

// Unlike quantity and row deletion, this is allowed in bill-only mode: a bill's wares and
// quantities are fixed, its prices are not.
bool TCashlessEditor::SetTradePrice(std::int32_t row, std::optional<double> value)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    lines_[static_cast<std::size_t>(row)].tradePrice = value;
    return true;
}

bool TCashlessEditor::DeleteRow(std::int32_t row)
{
    if (readOnly_ || billOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    lines_.erase(lines_.begin() + row);
    // Row numbers stay 1..n without gaps after a deletion.
    for (std::size_t i = 0; i < lines_.size(); ++i) lines_[i].rowNumber = static_cast<std::int32_t>(i + 1);
    // Removing the last of three rows while it is current moves current_ from 2 to 1; removing the
    // sole row leaves -1.
    if (current_ >= static_cast<std::int32_t>(lines_.size())) current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

TCashlessLineSums TCashlessEditor::Sums(const TCashlessLine& line) const
{
    return CashlessLineAmounts(line, nds.value_or(0), env_.perWareVat);
}

// Adds up the already rounded line amounts, so the totals agree with the sum of the lines as
// shown.
TCashlessLineSums TCashlessEditor::Totals() const
{
    TCashlessLineSums t;
    for (const TCashlessLine& line : lines_) {
        const TCashlessLineSums s = Sums(line);
        t.withoutVat += s.withoutVat;
        t.vat += s.vat;
        t.withVat += s.withVat;
    }
    return t;
}

// Per-ware mode gives each line its ware's own rate; otherwise the lines copy the header rate.
void TCashlessEditor::ApplyTaxes(bool vatOn, double rate)
{
    if (readOnly_) return;
    // In per-ware mode the header rate must be 0, because CashlessLineAmounts prefers a non-zero
    // header rate when it takes VAT out of the price.
    nds = !env_.vatUsage || env_.perWareVat ? 0.0 : (vatOn ? rate : 0.0);
    for (TCashlessLine& line : lines_) {
        if (env_.perWareVat) {
            bool has = false;
            double r = 0;
            CashlessStorage().GetWareVAT(line.wareCode, has, r);
            line.nds = has ? r : 0.0;
        } else {
            line.nds = nds.value_or(0);
        }
    }
}

void TCashlessEditor::PricesFromRetail()
{
    if (readOnly_) return;
    for (TCashlessLine& line : lines_) line.tradePrice = line.price;
}

// The sign of tag gives the direction: with v = 10, a price of 200 becomes 220 for tag 1 and 180
// for tag -1. Lines without a price stay empty. Each call works on the current price, so a second
// 10 % off gives 162, not 160.
void TCashlessEditor::ApplyDiscountOrMarkup(int tag, double v)
{
    if (readOnly_) return;
    for (TCashlessLine& line : lines_)
        if (line.tradePrice) line.tradePrice = (tag * v / 100 + 1) * *line.tradePrice;
}

void TCashlessEditor::AddReservationLines(const std::vector<TReservationLine>& lines)
{
    for (const TReservationLine& r : lines) {
        // A refusal may just mean the ware is already listed, so only a ware still absent is
        // skipped. A repeated ware has its quantity replaced, not added to.
        if (!AppendWare(r.wareCode)) {
            const std::int32_t row = Find(r.wareCode);
            if (row < 0) continue;
        }
        lines_[static_cast<std::size_t>(Find(r.wareCode))].quantity = r.quantity;
    }
}

void TCashlessEditor::FromReservation(std::int32_t client, const std::vector<TReservationLine>& lines)
{
    NewDocument();
    clientId = client;
    AddReservationLines(lines);
}

void TCashlessEditor::BillOnly(std::int32_t client, const std::vector<TReservationLine>& lines)
{
    NewDocument();
    // Has to follow NewDocument, which clears the flag. The reservation lines still get in because
    // AddReservationLines writes quantities directly instead of through SetQuantity, which refuses
    // in this mode.
    billOnly_ = true;
    clientId = client;
    AddReservationLines(lines);
}

bool TCashlessEditor::CheckHat()
{
    const TDateTime moment = docCode_ < 0 ? Now() : createdAt;
    if (env_.inClosedPeriod && env_.inClosedPeriod(moment)) return Fail("Нельзя редактировать документ в закрытом периоде");
    // The result is not looked at, so a refusal can reach the callers only as an exception; they
    // treat EAbort as a silent no.
    if (!env_.mainStore) SliceService().CheckDTInRelay(moment);
    if (clientId < 1) return Fail("Укажите клиента");
    // A new document may lack a number, since DoSaveDoc generates one; an existing document must
    // keep one.
    if (docCode_ >= 0 && rtl::text::Trim(docNo).empty()) return Fail("Укажите номер документа");
    return true;
}

// Stops at the first bad line. Quantity and price must each be at least 0.005. With allowZeroPrice
// the price is not checked at all, and an empty one is saved as 0.
bool TCashlessEditor::CheckDetails()
{
    if (lines_.empty()) return Fail("Отсутствуют товары");
    for (const TCashlessLine& line : lines_) {
        if (!line.quantity || *line.quantity < 0.005)
            return Fail("Недопустимое значение количества у товара \"" + line.wareName + "\"");
        if (!env_.allowZeroPrice && (!line.tradePrice || *line.tradePrice < 0.005))
            return Fail("Недопустимое значение цены у товара \"" + line.wareName + "\"");
    }
    return true;
}

// Reads the stored document again and compares it with the editor's fields; a new document always
// counts as changed.
bool TCashlessEditor::WasChanged()
{
    if (docCode_ < 0) return true;
    warehouse::TCashlessExpenditureParaDoc s;
    s.code = docCode_;
    s.LoadFromDB();
    // TDateTime counts days, so 1e-9 is about 0.09 milliseconds: enough to absorb floating-point
    // noise without hiding a real edit.
    const auto differs = [](TDateTime a, TDateTime b) { return std::fabs(a.Value() - b.Value()) > 1e-9; };
    if (differs(s.createdAt, createdAt) || s.docNo != docNo || s.clientCode != clientId ||
        differs(s.consDocDT.Value() > 0 ? s.consDocDT : TDateTime(0.0), consDocDT) || s.consDocNo != consDocNo ||
        differs(s.invoiceDocDT.Value() > 0 ? s.invoiceDocDT : TDateTime(0.0), invoiceDocDT) ||
        s.invoiceDocNo != invoiceDocNo || s.GetDetails().GetCount() != static_cast<std::int32_t>(lines_.size()))
        return true;
    // The rate decides the stored sums and what the office hears: a new
    // rate alone is a change.
    if (std::fabs(s.docNDS - nds.value_or(0)) > kCashlessEps) return true;
    // The line counts are known to be equal here, so the index is valid on both sides. Lines are
    // compared by position, so the same wares in another order count as a change.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto& l = s.GetDetails().Get(static_cast<std::int32_t>(i));
        if (l.wareCode != lines_[i].wareCode || CashlessDiffers(lines_[i].tradePrice, l.retailPrice) ||
            CashlessDiffers(lines_[i].quantity, l.quantity))
            return true;
    }
    return false;
}

// True means the editor may close: either the document was saved or it is read-only and there is
// nothing to save. Every refusal returns false, with EAbort staying silent and other exceptions
// shown as an error.
bool TCashlessEditor::OkAction()
{
    if (readOnly_) return true;
    if (billOnly_) return false;
    try {
        if (env_.relayInProgress && !env_.relayInProgress())
            return Fail("Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену.");
        if (!CheckHat() || !CheckDetails()) return false;
        if (docCode_ >= 0 && !WasChanged()) {
            prompts_.RingBell("Данные не изменялись ");
            return false;
        }
        if (!prompts_.Confirm("Сохранить документ?", kCaptionConfirm)) return false;
        reorganize_ = false;
        DoSaveDoc();
    } catch (const rtl::EAbort&) {
        return false;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    // Runs only after a successful save, when DoSaveDoc has set the flag, and outside the try
    // block, so an exception from the hook passes to the caller.
    if (reorganize_ && env_.reorganizeOnConfirm) env_.reorganizeOnConfirm();
    return true;
}

// Works on local copies of the number, earliest moment, flag and code. The members are assigned
// only at the end, so a failed save leaves the editor as it was and a new document is still
// treated as new on the next try.
void TCashlessEditor::DoSaveDoc()
{
    if (billOnly_) return;
    const bool existing = docCode_ >= 0;
    std::string number = docNo;
    bool reorganize = false;
    TDateTime earliest = earliest_;
    std::int32_t saved = -1;
    {
        data::TParaTransaction tr;
        warehouse::TCashlessExpenditureParaDoc doc;
        // The old posting and its report figures must be taken back while doc still holds the
        // stored lines and moment; both are overwritten below.
        if (existing) {
            doc.code = docCode_;
            doc.LoadFromDB();
            doc.Deactivate(false);
            data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), true);
        }
        if (rtl::text::Trim(number).empty() && !existing) number = doc.GenerateDocNo();
        doc.docNo = number;
        doc.consDocDT = consDocDT;
        doc.consDocNo = consDocNo;
        doc.invoiceDocDT = invoiceDocDT;
        doc.invoiceDocNo = invoiceDocNo;
        doc.clientCode = clientId;
        doc.docNDS = nds.value_or(0);
        doc.createdAt = createdAt;
        // Keeps the lowest moment across repeated saves, so moving a document back and then
        // forward again does not lose the earlier date.
        if (createdAt.Value() < earliest.Value()) earliest = createdAt;
        reorganize = earliest.Value() < opening_.Value();
        doc.GetDetails().Clear();
        for (const TCashlessLine& line : lines_) {
            auto& l = doc.GetDetails().AddDetail();
            l.wareCode = line.wareCode;
            l.quantity = line.quantity.value_or(0);
            // The cost price is read from the ware at saving, after an existing document's old
            // posting has been undone, not carried over from the old line.
            l.selfPrice = CashlessNum("select avgSelfPrice from Wares where code = ?", line.wareCode);
            l.retailPrice = line.tradePrice.value_or(0);
        }
        // A new one is noted until posted (on a local store its posting is
        // the main computer's, outside this transaction).
        data::TPostingAhead ahead(doc);
        doc.SaveToDB();
        doc.Activate(existing);
        data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), false);
        tr.Commit();
        saved = doc.code;
    }
    // After the commit: the slice service writes through a connection of
    // its own, which would wait for this transaction's rows.
    if (existing) SliceService().SetReorganizingNeeded(reorganize, earliest);
    docNo = number;
    earliest_ = earliest;
    reorganize_ = reorganize;
    docCode_ = saved;
}

// Asks only when there is something to lose; a bill or a read-only document closes at once.
bool TCashlessEditor::CloseQuery()
{
    if (billOnly_ || readOnly_) return true;
    return prompts_.Confirm("Отменить создание документа?", kCaptionConfirm);
}

// Applies the same checks as saving. EAbort counts as a refusal, while other exceptions pass to
// the caller.
bool TCashlessEditor::CheckPrintable()
{
    try {
        return CheckHat() && CheckDetails();
    } catch (const rtl::EAbort&) {
        return false;
    }
}

// Asks the slice service before the transaction opens; that answer is discarded, so only an
// exception stops the deletion there. Success is judged at the end by the document's code having
// become -1.
bool DeleteCashlessExpenditure(std::int32_t code, IExtIncomePrompts& prompts)
{
    warehouse::TCashlessExpenditureParaDoc doc;
    try {
        doc.code = code;
        doc.LoadFromDB();
        (void)SliceService().ConfirmSlicesDisablingOnDocDeleting(doc.createdAt);
        data::TParaTransaction tr;
        // Only a completed document has a posting to undo, and this must happen before its rows
        // are deleted.
        if (doc.complete) doc.Deactivate(true);
        doc.DeleteFromDB();
        tr.Commit();
        // Comes after the commit for the same reason as in DoSaveDoc. The document's own moment is
        // passed as the point to reorganize from.
        SliceService().SetReorganizingNeeded(true, doc.createdAt);
    } catch (const rtl::EAbort&) {
        return false;
    } catch (const std::exception& e) {
        prompts.Error(e.what(), kCaptionError);
        return false;
    }
    if (JournalHost().CheckReorganizingNeeded) JournalHost().CheckReorganizingNeeded();
    return doc.code == -1;
}

}  // namespace warehouse::editors
