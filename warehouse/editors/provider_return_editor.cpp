/*
 * Holds a return to a provider while it is being made or edited, and stores, posts or deletes it.
 * A new return is filled from a receipt, an existing one comes from LoadFromDB; both fill the
 * header, the lines and the receipt code, and Recalc refreshes the derived prices after a change.
 * Save runs CheckInput first, then takes one of two routes: ordinary posting, or the hack route
 * for back-dated returns and accepted negative stock, which also requests a reorganization. Dates
 * matter throughout: a creation time still equal to the one set at opening means the return is
 * dated now.
 */
#include "warehouse/editors/provider_return_editor.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "core/base/money/tax_util.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/documents/para_movings.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

using rtl::TDateTime;
using rtl::Variant;

namespace {

// TDateTime counts in days, so one second is 1/86400.
constexpr double kReturnSecond = 1.0 / 86400;

// Moments less than a second apart count as the same. The factor just below 1 is for rounding: two
// moments exactly one second apart may subtract to slightly less than kReturnSecond and must still
// differ.
bool ReturnMomentsDiffer(TDateTime a, TDateTime b)
{
    return std::fabs(a.Value() - b.Value()) >= kReturnSecond * (1 - 1e-6);
}

std::string ReturnMoment(TDateTime t) { return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", t); }

std::string ReturnQty(double q) { return rtl::FloatToStr(q); }

// Passes the value through Currency, so prices are held at that type's precision and not with the
// tail of a double.
double ReturnMoney(double v) { return rtl::Currency::FromDouble(v).ToDouble(); }

}  // namespace

std::string TProviderReturnHat::PrimaryDocInfo() const
{
    // A date of 0 or less means that none was entered. The fallback text needs both parts to be
    // missing; a number alone is shown without a date.
    if (primaryDocNo.empty() && primaryDocDT.Value() <= 0) return "нет данных";
    std::string s = primaryDocNo;
    if (primaryDocDT.Value() > 0) s += " от " + rtl::FormatDateTime("dd.mm.yyyy", primaryDocDT);
    return s;
}

// created_ and the header's date start out equal. ReturnDate, CheckInput and Save later compare
// them to tell whether the user has changed the date, so both must come from the same reading of
// the clock.
TProviderReturnEditor::TProviderReturnEditor(IExtIncomePrompts& prompts, TProviderReturnEnv env)
    : prompts_(prompts), env_(std::move(env))
{
    created_ = Now();
    hat_.createdAt = created_;
}

TDateTime TProviderReturnEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

// Shows the message and returns false, so that a check can report and refuse in one statement.
bool TProviderReturnEditor::Fail(const std::string& text)
{
    prompts_.Error(text, kCaptionError);
    return false;
}

bool TProviderReturnEditor::InCurrentShift(TDateTime moment) const
{
    // Without a shiftStart callback the start is 0, and any moment from 0 on counts as belonging
    // to the current shift.
    const TDateTime start = env_.shiftStart ? env_.shiftStart() : TDateTime(0.0);
    return moment.Value() >= start.Value();
}

// Refreshes a line from the ware card: name, stock, average cost price, unit. It overwrites
// selfPrice, so a caller that wants a stored cost price must set it afterwards. The left join
// keeps wares whose unit is not in the dictionary.
void TProviderReturnEditor::LoadWareInfo(TProviderReturnLine& line) const
{
    const db::TDeskRows rows =
        data::ParaStorage().OpenRecordSet("select w.name, w." + data::WareQuantityField() +
                                              ", w.AvgSelfPrice, u.name, u.IsPiece, w.extIdentifier from wares w left "
                                              "join UnitDict u on u.code = w.units "
                                              "where w.code = ?",
                                          {Variant(line.wareCode)});
    line.wareKnown = !rows.Rows.empty();
    // An unknown ware keeps the line's earlier values and gets its code as a name if it has none.
    // CheckInput refuses the document later on the strength of wareKnown.
    if (!line.wareKnown) {
        if (line.wareName.empty()) line.wareName = std::to_string(line.wareCode);
        return;
    }
    const auto& r = rows.Rows[0];
    line.wareName = data::TextOf(r[0]);
    line.currentQuantity = data::DoubleOf(r[1]);
    line.selfPrice = data::DoubleOf(r[2]);
    line.unitName = data::TextOf(r[3]);
    line.pieceUnit = data::BoolOf(r[4]);
    line.extIdentifier = data::TextOf(r[5]);
}

// Saying no to the question takes the whole receipt. Saying yes without a selectWares callback, or
// without ticking anything, gives an empty document, since the map is then present but empty.
void TProviderReturnEditor::CreateNewReturnByComing(std::int32_t receiptCode, std::int32_t wareFilter)
{
    wareFilter_ = wareFilter;
    std::map<std::int32_t, double> ticked;
    bool picking = false;
    if (prompts_.Confirm("Выбрать только определенные позиции из приходной накладной?", kCaptionConfirm)) {
        picking = true;
        if (env_.selectWares) ticked = env_.selectWares(receiptCode);
    }
    FillByExtComing(receiptCode, picking ? &ticked : nullptr);
}

// A null ticked means each receipt line is taken; an empty map means none. Just the keys of the
// map are used here: the quantity comes from the receipt, not from the map.
void TProviderReturnEditor::FillByExtComing(std::int32_t receiptCode, const std::map<std::int32_t, double>* ticked)
{
    TExtIncomeParaDoc receipt;
    receipt.code = receiptCode;
    receipt.LoadFromDB();
    sourceReceipt_ = receiptCode;
    hat_.destProviderCode = receipt.providerCode;
    hat_.sourceDocID = receipt.docID;
    hat_.sourceDocNo = receipt.docNo;
    hat_.sourceCreatedAt = receipt.createdAt;
    hat_.sourceNDS = receipt.nds;
    hat_.sourceNP = receipt.np;
    hat_.sourceIncludeNDS = receipt.includeNDS;
    hat_.sourceIncludeNP = receipt.includeNP;
    hat_.primaryDocNo = receipt.providerDocNo;
    hat_.primaryDocDT = receipt.providerDocDT.Value() > 0 ? receipt.providerDocDT : TDateTime(0.0);
    hat_.sourceDocUseWareVAT = receipt.useWareVAT;
    lines_.clear();
    const auto& details = receipt.GetDetails();
    for (std::int32_t i = 0; i < details.GetCount(); ++i) {
        const data::TExtIncomeDetail& d = details.Get(i);
        if (ticked && ticked->count(d.wareCode) == 0) continue;
        TProviderReturnLine line;
        line.wareCode = d.wareCode;
        line.quantity = d.quantity;
        // The received quantity is both the suggestion and the ceiling VerifyLine checks. Earlier
        // returns are not deducted at this point; CheckInput does that through ReturnableQuantity.
        line.maxRetQty = d.quantity;
        line.incPrice = ReturnMoney(d.incPrice);
        // The rate comes from the line when the receipt was kept with per-ware VAT, otherwise from
        // the receipt's header.
        line.vatValue = receipt.useWareVAT ? d.vatValue : receipt.nds;
        LoadWareInfo(line);
        lines_.push_back(std::move(line));
    }
    // Shown when wares were ticked and no line came of it. An empty selection passes without a
    // message.
    if (ticked && !ticked->empty() && lines_.empty())
        prompts_.Info("Не удалось заполнить документ на основании выбранного (ни одного товара нет в наличии)",
                      "Информация");
    hat_.number = TProviderReturnParaDoc().GenerateDocNo();
    editable_ = true;
    changed_ = true;
    Recalc();
}

// The two documents are linked by docid, not by code, hence the join. Returns -1 when no receipt
// is found, the value AppendFromReceipt treats as having no source.
std::int32_t TProviderReturnEditor::SourceReceiptOf(std::int32_t returnCode)
{
    const Variant v = data::ParaStorage().SelectValue(
        "SELECT WC.code FROM warecomings WC INNER JOIN waremovings WM ON WC.docid = WM.sourcedocid WHERE WM.code = ?",
        {Variant(returnCode)});
    if (v.IsNull() || v.IsEmpty()) return -1;
    return data::IntOf(v);
}

// Loads a stored return for viewing or editing. The header is reset first, and a negative provider
// or date in the document leaves the header's default in place. The document counts as unchanged
// afterwards, which lets Save skip writing.
void TProviderReturnEditor::LoadFromDB(std::int32_t code, bool editMode)
{
    TProviderReturnParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    doc.LoadExtIncomeDetailsFromDB();
    const TReturnSource& src = doc.Source();
    hat_ = TProviderReturnHat{};
    hat_.number = doc.docNo;
    if (doc.destCode >= 0) hat_.destProviderCode = doc.destCode;
    if (doc.createdAt.Value() >= 0) hat_.createdAt = doc.createdAt;
    hat_.sourceDocID = doc.sourceDocID;
    if (doc.sourceCreatedAt.Value() >= 0) hat_.sourceCreatedAt = doc.sourceCreatedAt;
    hat_.sourceDocNo = src.docNo;
    hat_.sourceNDS = src.vatRate;
    hat_.sourceNP = src.salesTaxRate;
    hat_.sourceIncludeNDS = src.vatIncluded;
    hat_.sourceIncludeNP = src.salesTaxIncluded;
    hat_.primaryDocNo = src.providerDocNo;
    hat_.primaryDocDT = src.providerDocDT.IsNull() ? TDateTime(0.0) : data::MomentOf(src.providerDocDT);
    hat_.sourceDocUseWareVAT = doc.sourceUsesWareVAT;
    hat_.docCode = doc.code;
    sourceReceipt_ = src.code;
    lines_.clear();
    const auto& details = doc.GetDetails();
    for (std::int32_t i = 0; i < details.GetCount(); ++i) {
        const data::TProviderReturnDetail& d = details.Get(i);
        TProviderReturnLine line;
        line.wareCode = d.wareCode;
        line.quantity = d.quantity;
        // Kept so that TypeQuantity can tell a retyped stored value from a real change.
        line.loadedQuantity = d.quantity;
        line.retailPrice = d.retailPrice;
        line.incPrice = d.returnPrice.ToDouble();
        line.vatValue = d.vatValue;
        LoadWareInfo(line);
        // Must follow LoadWareInfo, which has just put the card's current average into the field.
        // The view shows the cost price the return was stored with.
        line.selfPrice = d.selfPrice;
        lines_.push_back(std::move(line));
    }
    std::stable_sort(lines_.begin(), lines_.end(), [](const TProviderReturnLine& a, const TProviderReturnLine& b) {
        return a.wareName < b.wareName;
    });
    editMode_ = editMode;
    // The ceilings come from the source receipt and are looked up for editing alone, because a
    // viewed document's quantities can't be changed.
    if (editMode) {
        TExtIncomeParaDoc receipt;
        receipt.code = sourceReceipt_;
        receipt.LoadFromDB();
        const auto& rl = receipt.GetDetails();
        for (TProviderReturnLine& line : lines_)
            for (std::int32_t i = 0; i < rl.GetCount(); ++i)
                if (rl.Get(i).wareCode == line.wareCode) line.maxRetQty = rl.Get(i).quantity;
    }
    // The stored date stays separate from the header's, which the user may change. Save compares
    // the two to detect a moved document and to find where recalculation has to start.
    storedDate_ = doc.createdAt;
    reversed_ = doc.reversed != 0;
    reverseDate_ = doc.reverseDate;
    editable_ = editMode;
    changed_ = false;
    Recalc();
}

std::string TProviderReturnEditor::Title() const
{
    const std::string base = "Возврат товара поставщику";
    // Editing is tested first, so a reversed document opened for editing shows the plain title.
    if (editable_) return base;
    if (reversed_) return base + " (сторнировано " + ReturnMoment(reverseDate_) + ")";
    return base + " (просмотр документа)";
}

std::string TProviderReturnEditor::ComingDocInfo() const
{
    return "№: " + hat_.sourceDocNo + " от " + ReturnMoment(hat_.sourceCreatedAt);
}

std::string TProviderReturnEditor::VatInfo() const
{
    if (!env_.vatUsage) return "НДС не поддерживается";
    std::string s = env_.perWareVat ? std::string("Используется НДС товаров") : ReturnQty(hat_.sourceNDS) + "%";
    s += hat_.sourceIncludeNDS ? " (включен в цену)" : " (не включен в цену)";
    return s;
}

// Refreshes what depends on quantity, price or rate. The cost total is selfPrice times quantity,
// so 12.5 times 4 gives 50 and an empty quantity gives 0. Net price and VAT are for one unit, as
// no quantity enters that call, and sales tax is passed as off.
void TProviderReturnEditor::Recalc()
{
    for (TProviderReturnLine& line : lines_) {
        const double q = line.quantity.value_or(0);
        line.selfSumm = line.selfPrice * q;
        double net = 0, vat = 0, np = 0;
        core::tax::GetWarePriceAndTaxes(hat_.sourceIncludeNDS, false, net, line.incPrice, line.vatValue, 0, vat, np,
                                        false);
        line.selfPriceByIncoming = ReturnMoney(net);
        line.ndsValue = ReturnMoney(vat);
    }
}

// Ignores rows out of range and documents not open for editing. A fraction for a piece ware, such
// as 2.5, is reported and the quantity becomes empty; the old value is not restored.
void TProviderReturnEditor::TypeQuantity(std::size_t row, std::optional<double> value)
{
    if (row >= lines_.size() || !editable_) return;
    TProviderReturnLine& line = lines_[row];
    if (value && line.pieceUnit && std::fabs(*value - std::round(*value)) > 1e-9) {
        prompts_.Error("Колличество товара \"" + line.wareName + "\" не может быть дробным", kCaptionError);
        value.reset();
    }
    line.quantity = value;
    // The comparison is with the loaded quantity, so retyping a stored 5 as 5 changes nothing. The
    // flag is only raised here: going back to the loaded value does not clear an earlier change.
    if (!value || std::fabs(*value - line.loadedQuantity) > 1e-9) changed_ = true;
    Recalc();
}

// Returns the first problem of a line, or an empty text for none. The missing quantity is tested
// first because the later comparisons read the value. The small tolerance lets a quantity equal to
// the ceiling pass despite rounding.
std::string TProviderReturnEditor::VerifyLine(std::size_t row) const
{
    if (row >= lines_.size()) return {};
    const TProviderReturnLine& line = lines_[row];
    if (!line.quantity) return "Не введено количество";
    if (*line.quantity <= 0) return "Неправильное количество";
    if (line.selfPrice <= 0) return "Неправильная себестоимость";
    if (*line.quantity > line.maxRetQty + 1e-9) return kReturnOverReceived;
    return {};
}

// Adds ticked receipt wares that are not in the return yet and gives back how many. Wares already
// present are skipped, so quantities typed for them survive.
int TProviderReturnEditor::AppendFromReceipt()
{
    if (!editable_ || sourceReceipt_ < 0 || !env_.selectWares) return 0;
    // Raised before the choice is made, so an edited return counts as changed even if nothing gets
    // ticked.
    changed_ = true;
    const std::map<std::int32_t, double> ticked = env_.selectWares(sourceReceipt_);
    if (ticked.empty()) return 0;
    TExtIncomeParaDoc receipt;
    receipt.code = sourceReceipt_;
    receipt.LoadFromDB();
    int added = 0;
    const auto& details = receipt.GetDetails();
    for (std::int32_t i = 0; i < details.GetCount(); ++i) {
        const data::TExtIncomeDetail& d = details.Get(i);
        if (ticked.count(d.wareCode) == 0) continue;
        if (std::any_of(lines_.begin(), lines_.end(),
                        [&d](const TProviderReturnLine& l) { return l.wareCode == d.wareCode; }))
            continue;
        TProviderReturnLine line;
        line.wareCode = d.wareCode;
        line.quantity = d.quantity;
        line.maxRetQty = d.quantity;
        line.incPrice = ReturnMoney(d.incPrice);
        line.vatValue = receipt.useWareVAT ? d.vatValue : receipt.nds;
        line.retailPrice = d.retailPrice;
        LoadWareInfo(line);
        lines_.push_back(std::move(line));
        ++added;
    }
    Recalc();
    return added;
}

// The lines after the deleted one move up, so row numbers held by the caller are no longer valid.
bool TProviderReturnEditor::DeleteLine(std::size_t row)
{
    if (!editable_ || row >= lines_.size()) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(row));
    changed_ = true;
    Recalc();
    return true;
}

// Refuses a ware that already has a line. Whether it belongs to the source receipt is not tested
// here; CheckInput refuses it if the receipt has no such ware.
bool TProviderReturnEditor::AppendPickedWare(std::int32_t wareCode)
{
    if (!editable_ || wareCode < 0) return false;
    if (std::any_of(lines_.begin(), lines_.end(),
                    [wareCode](const TProviderReturnLine& l) { return l.wareCode == wareCode; }))
        return false;
    TProviderReturnLine line;
    line.wareCode = wareCode;
    LoadWareInfo(line);
    lines_.push_back(std::move(line));
    changed_ = true;
    Recalc();
    return true;
}

// An unset or untouched date means the current moment, read anew at each call. A date the user
// changed, or one loaded from a stored return, is used as it stands.
TDateTime TProviderReturnEditor::ReturnDate() const
{
    if (hat_.createdAt.Value() <= 0 || !ReturnMomentsDiffer(hat_.createdAt, created_)) return Now();
    return hat_.createdAt;
}

// Received quantity less what other completed returns of the same receipt took. With 10 received
// and 4 returned elsewhere the answer is 6. The document's own code is excluded, otherwise an
// edited return would be counted against itself. found is false when the receipt does not contain
// the ware.
double TProviderReturnEditor::ReturnableQuantity(std::int32_t wareCode, bool& found) const
{
    const Variant received = data::ParaStorage().SelectValue(
        "SELECT incAmount FROM waresInComings WHERE wareComingCode = ? AND wareCode = ?",
        {Variant(sourceReceipt_), Variant(wareCode)});
    found = !(received.IsNull() || received.IsEmpty());
    if (!found) return 0;
    const Variant returned = data::ParaStorage().SelectValue(
        "SELECT SUM(t1.incAmount) FROM waresInMovings t1 INNER JOIN wareMovings t2 ON t2.code = t1.wareMovingCode "
        "WHERE t1.wareCode = ? AND t2.sourceDocID = ? AND t2.flags = 1 AND t2.isComplete = ? AND t2.code <> ?",
        {Variant(wareCode), Variant(hat_.sourceDocID), data::BoolValue(true), Variant(hat_.docCode)});
    return data::DoubleOf(received) - data::DoubleOf(returned);
}

// Checks the whole document against the database before Save writes anything. It also refreshes
// the lines from the ware cards, so the cost price Save stores for each line is the card's average
// at this moment.
bool TProviderReturnEditor::CheckInput()
{
    // Reset at each attempt: consent to negative stock given in an earlier one must not send this
    // one down the hack route.
    negativeAccepted_ = false;
    const TDateTime date = ReturnDate();
    if (env_.inClosedPeriod && env_.inClosedPeriod(date)) return Fail("Нельзя создавать документ в закрытом периоде");
    const db::TDeskRows receipt = data::ParaStorage().OpenRecordSet("select dateTime from wareComings where docID = ?",
                                                                    {Variant(hat_.sourceDocID)});
    // Half a second of slack keeps a return made in the same second as its receipt from being
    // refused over rounding.
    if (!receipt.Rows.empty() && data::MomentOf(receipt.Rows[0][0]).Value() > date.Value() + kReturnSecond / 2)
        return Fail(kReturnBeforeReceipt);
    // The result is not used, so just an exception from this call can stop the check.
    SliceService().CheckDTInRelay(date);
    const std::string number = rtl::text::Trim(hat_.number);
    if (number.empty()) return Fail("Укажите номер документа");
    // Skipped for an edited return, whose own stored number would be found and refused.
    if (!editMode_ && data::IntOf(data::ParaStorage().SelectValue(
                          "select count(*) from wareMovings where docNo = ? and flags = 1", {Variant(number)})) > 0)
        return Fail("Документ с номером " + number + " уже существует");
    if (hat_.destProviderCode < 0) return Fail("Укажите поставщика");
    if (lines_.empty()) return Fail(kReturnEmptyDocument);
    bool asked = false;
    // Only a return dated now is weighed against today's stock.
    const bool dateUnset = hat_.createdAt.Value() <= 0 || !ReturnMomentsDiffer(hat_.createdAt, created_);
    for (TProviderReturnLine& line : lines_) {
        LoadWareInfo(line);
        if (!line.wareKnown)
            return Fail("Товар с кодом " + std::to_string(line.wareCode) + " не найден в справочнике товаров");
        const double q = line.quantity.value_or(0);
        // The question is asked once, for the first line that exceeds the stock; a yes covers the
        // remaining lines too. Declining returns false without a further error message.
        if (dateUnset && q > line.currentQuantity + 1e-9 && !negativeAccepted_ && !asked) {
            asked = true;
            const std::string text = line.wareName + ": количество к возврату превышает текущий остаток.\r\n" +
                                     "Возвращается: " + ReturnQty(q) + " " + line.unitName +
                                     "; остаток: " + ReturnQty(line.currentQuantity) + " " + line.unitName +
                                     "\r\n\r\nОстатки уйдут в минус. Продолжить?";
            if (!prompts_.WConfirm(text, "Остатки уйдут в минус", true)) return false;
            negativeAccepted_ = true;
        }
        bool found = false;
        const double returnable = ReturnableQuantity(line.wareCode, found);
        if (!found) return Fail("Товар с кодом " + std::to_string(line.wareCode) + " не найден в приходном документе");
        if (q > returnable + 1e-9)
            return Fail(line.wareName + ": суммарные возвраты товара превысят количество в приходном документе.\r\n" +
                        "Возвращается: " + ReturnQty(q) + " " + line.unitName +
                        "; можно вернуть: " + ReturnQty(returnable) + " " + line.unitName);
    }
    Recalc();
    return true;
}

// The rate written with the line: 0 when VAT is not in use, otherwise the ware's own or the
// receipt's single rate, according to the settings.
double TProviderReturnEditor::VatRateForStore(const TProviderReturnLine& line) const
{
    if (!env_.vatUsage) return 0;
    return env_.perWareVat ? line.vatValue : hat_.sourceNDS;
}

// Returns false when a check refuses and throws when storing or posting fails. An edited return is
// deleted and written anew inside one transaction; a new one is stored first and posted
// afterwards.
bool TProviderReturnEditor::Save()
{
    if (env_.relayInProgress && !env_.relayInProgress())
        return Fail("Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену.");
    if (!CheckInput()) return false;
    const TDateTime date = ReturnDate();
    // A new return is back-dated only when the user changed its date: one
    // left as it was is dated now, however long the window stayed open.
    const bool dateChanged = hat_.createdAt.Value() > 0 && ReturnMomentsDiffer(hat_.createdAt, created_);
    // An edited return counts as back-dated when its date moved away from the stored one, in
    // either direction.
    const bool backDated = editMode_ ? ReturnMomentsDiffer(date, storedDate_) : dateChanged;
    if (editMode_ && backDated) changed_ = true;
    // An edited return without changes reports success without touching the database. The date
    // test has to come first, since a moved date is itself a change.
    if (editMode_ && !changed_) return true;
    const bool hack = negativeAccepted_ || backDated;

    TProviderReturnParaDoc doc;
    doc.createdAt = date;
    doc.docNo = rtl::text::Trim(hat_.number);
    doc.destCode = hat_.destProviderCode;
    doc.sourceCreatedAt = hat_.sourceCreatedAt;
    doc.sourceDocID = hat_.sourceDocID;
    doc.sourceUsesWareVAT = hat_.sourceDocUseWareVAT;
    for (const TProviderReturnLine& line : lines_) {
        data::TProviderReturnDetail& d = doc.GetDetails().AddDetail();
        d.wareCode = line.wareCode;
        d.quantity = line.quantity.value_or(0);
        d.selfPrice = line.selfPrice;
        d.retailPrice = line.retailPrice;
        d.vatValue = VatRateForStore(line);
    }
    if (hack) {
        // An edited return changed the stock from the earlier of its two dates.
        const TDateTime from =
            editMode_ && storedDate_.Value() > 0 && storedDate_.Value() < date.Value() ? storedDate_ : date;
        // The hack mode stays on beyond this block, so each way out below has to switch it off:
        // the catch of the transaction and the branch after the commit.
        SliceService().SetReorganizingNeeded(true, from);
        data::EnableHacks();
    }
    // A new return is stored, then posted: noted in between, so a kill
    // between the two is found at the next start.
    std::optional<data::TPostingAhead> ahead;
    if (!editMode_ && !hack) ahead.emplace(doc);
    try {
        data::TParaTransaction tr;
        if (editMode_) {
            // The stored return gives way to its replacement in this one
            // transaction, its report figures with it.
            TProviderReturnParaDoc stored;
            stored.code = hat_.docCode;
            stored.LoadFromDB();
            // Takes the old figures out of the reports while the stored details are still
            // available, that is, before the deletion. The matching call near the end adds the new
            // document's figures.
            data::UpdateWaresForReports(stored.GetDetails(), InCurrentShift(stored.createdAt), true);
            if (stored.IsActive()) {
                if (data::HacksEnabled())
                    stored.HackSetActive(false);
                else
                    stored.Deactivate(true);
            }
            stored.DeleteFromDB();
        }
        doc.LoadExtIncomeDetailsFromDB();
        // On the hack route the document is marked active before it is saved and Activate is never
        // called. On the ordinary route posting follows the saving.
        if (hack) doc.HackSetActive(true);
        doc.SaveToDB();
        // An edited return is posted inside the transaction: a failing
        // posting keeps the stored one instead of losing both.
        if (editMode_ && !hack) doc.Activate(false);
        tr.Commit();
    } catch (...) {
        if (hack) data::DisableHacks();
        throw;
    }
    if (hack) {
        data::DisableHacks();
        doc.CreateInOffice();
    } else if (!editMode_) {
        // A new return is already committed here, so a failed posting can't be rolled back with
        // it. The stored document is deleted in a transaction of its own and the posting error
        // goes on to the caller.
        try {
            doc.Activate(false);
        } catch (...) {
            try {
                data::TParaTransaction tr;
                doc.DeleteFromDB();
                tr.Commit();
            } catch (const std::exception& e) {
                // A failure to clean up is logged and swallowed. The throw that follows therefore
                // passes on the posting error, the one the user needs to see.
                if (env_.log) env_.log(kProviderReturnLogTag, e.what());
            }
            throw;
        }
    }
    data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(date), false);
    // The editor takes over the stored code and date once everything has succeeded;
    // ReturnableQuantity will then leave this document out of its sum.
    hat_.docCode = doc.code;
    hat_.createdAt = date;
    if (env_.notifyCreated) {
        if (editMode_)
            env_.notifyCreated("Возврат поставщику отредактирован", "Возврат поставщику успешно отредактирован");
        else
            env_.notifyCreated("Возврат поставщику создан", "Возврат поставщику успешно создан");
    }
    // Comes last, when the hack mode is off and the document is committed.
    if (hack && env_.reorganizeOnConfirm) env_.reorganizeOnConfirm();
    changed_ = false;
    return true;
}

// Undoes and deletes a stored return. With nested set, the confirmation and the final
// reorganization prompt are left to the calling operation. It never returns false: a failure is
// logged and thrown on.
bool DeleteProviderReturn(std::int32_t code, bool nested, const TProviderReturnEnv& env)
{
    TProviderReturnParaDoc doc;
    doc.code = code;
    try {
        doc.LoadFromDB();
        // Placed before the transaction, so none is held open meanwhile. The result is not used;
        // an exception from it ends the deletion.
        if (!nested) SliceService().ConfirmSlicesDisablingOnDocDeleting(doc.createdAt);
        const TDateTime start = env.shiftStart ? env.shiftStart() : TDateTime(0.0);
        {
            // Declared before the transaction and therefore destroyed after it, so the hack mode
            // covers the commit as well as a rollback on an exception.
            data::THacksEnabled hacks;
            data::TParaTransaction tr;
            // The order matters: the report figures and the stock are undone from the document's
            // details before the document itself is deleted.
            data::UpdateWaresForReports(doc.GetDetails(), doc.createdAt.Value() >= start.Value(), true);
            doc.HackSetActive(false);
            doc.DeleteInOffice();
            doc.DeleteFromDB();
            SliceService().SetReorganizingNeeded(true, doc.createdAt);
            tr.Commit();
        }
        if (env.checkReorganizingNeeded) env.checkReorganizingNeeded();
    } catch (const std::exception& e) {
        if (env.log) {
            env.log(kProviderReturnLogTag, std::string("--- Исключение при удалении документа: ") + e.what());
            env.log(kProviderReturnLogTag, "--- Не удалось удалить документ возврата поставщику, №: " + doc.docNo);
        }
        throw;
    }
    // Outside the try block, so an exception from this callback is not logged as a failed
    // deletion; the return is already gone by then.
    if (!nested && env.reorganizeOnConfirm) env.reorganizeOnConfirm();
    return true;
}

}  // namespace warehouse::editors
