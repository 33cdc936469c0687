/*
 * Gathers set wares with quantities, checks them against the stock and stores the set document
 * together with the document that moves its components. AppendWare and SetQuantity fill lines_ and
 * the map toMake_, which must stay in step by ware code. CheckDetails multiplies each ware's
 * bundle by its quantity and sums it per component into totals_. SaveDoc writes the write-off or
 * the reception from those totals, so the check has to come right before the save, as Ok does it.
 * Opening a stored document sets docCode_, which turns the next save into a correction.
 */
#include "warehouse/editors/ware_set_editor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_common.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/para_others.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

using rtl::TDateTime;
using rtl::Variant;

namespace {

// Quantities are sums and products of doubles, so a difference below this counts as rounding
// noise, both when testing for zero and when comparing with the stock.
constexpr double kWareSetTolerance = 1e-9;

const char* WareSetTitle(int kind)
{
    if (kind == 1) return "Производство промо набора";
    if (kind == 2) return "Расформирование промо набора";
    return "Приготовление блюда";
}

// The returned function reads the ware's average cost and price when it is called, not when it is
// made, so a line gets the values of that moment; an unknown ware gets a default snapshot.
data::TWareSnapshotFn WareSetSnapshot()
{
    return [](std::int32_t ware) {
        const db::TDeskRows rows =
            data::ParaStorage().OpenRecordSet("select avgSelfPrice, price from wares where code = ?", {Variant(ware)});
        if (rows.Rows.empty()) return data::TWareSnapshot{};
        return data::TWareSnapshot{data::DoubleOf(rows.Rows[0][0]), data::DoubleOf(rows.Rows[0][1])};
    };
}

double WareSetStock(std::int32_t ware)
{
    return data::DoubleOf(data::ParaStorage().SelectValue(
        "select " + data::WareQuantityField() + " from wares where code = ?", {Variant(ware)}));
}

// The set's lines with the quantities the set adds to the report figures.
std::unique_ptr<data::TAssembleWareSetDetails> WareSetReportLines(const data::TAssembleWareSetDetails& lines, bool adds)
{
    auto out = std::make_unique<data::TAssembleWareSetDetails>();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        auto& line = out->AddDetail();
        line.wareCode = lines.Get(i).wareCode;
        // Breaking up takes sets out of stock, so 3 sets broken up go into the report figures as
        // -3, while 3 sets made go in as 3.
        line.quantity = adds ? lines.Get(i).quantity : -lines.Get(i).quantity;
    }
    return out;
}

// Unposts and deletes the components' document made for the set of the
// id (inside the caller's transaction); nothing when there is none.
void WithdrawComponentsDocument(const std::string& setDocId)
{
    if (setDocId.empty()) return;
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select code, opType from WareOps where SourceDocID = ? and opType in (3, 4) order by code",
        {Variant(setDocId)});
    for (const auto& r : rows.Rows) {
        const std::int32_t code = data::IntOf(r[0]);
        // A generic lambda, since the write-off and the reception are separate classes with the
        // same calls. The details must be loaded before the report figures are taken back, and the
        // posting is undone before the document itself is deleted.
        auto withdraw = [code](auto& doc) {
            doc.code = code;
            doc.LoadFromDB();
            if (doc.IsActive()) {
                data::UpdateWaresForReports(doc.GetDetails(), true, true);
                doc.Deactivate(true);
            }
            doc.DeleteFromDB();
        };
        if (data::IntOf(r[1]) == 4) {
            TWriteOffParaDoc doc;
            withdraw(doc);
        } else {
            TReceptionParaDoc doc;
            withdraw(doc);
        }
    }
}

}  // namespace

TWareSetEditor::TWareSetEditor(IExtIncomePrompts& prompts, TWareSetEnv env, int setKind)
    : prompts_(prompts), env_(std::move(env)), setKind_(setKind)
{
    createdAt = Now();
    // Without the callback the number starts empty, and SaveDoc generates one for a blank number.
    docNo = env_.addComplimentDocNo ? env_.addComplimentDocNo("") : std::string();
}

TDateTime TWareSetEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

bool TWareSetEditor::Fail(const std::string& text)
{
    prompts_.Error(text, kCaptionError);
    return false;
}

void TWareSetEditor::LoadFromDB(std::int32_t code)
{
    TAssembleWareSetParaDoc doc;
    // The kind comes from the editor and is not read back from the document, so the editor has to
    // be made with the kind of the document it opens.
    doc.SetAssembleWareSetType(setKind_);
    doc.code = code;
    doc.LoadFromDB();
    createdAt = doc.createdAt;
    docNo = doc.docNo;
    docCode_ = doc.code;
    docId_ = doc.docID;
    reversed_ = doc.reversed != 0;
    reverseDate_ = doc.reverseDate;
    readOnly_ = readOnly_ || reversed_;
    lines_.clear();
    toMake_.clear();
    const auto& details = doc.GetDetails();
    for (std::int32_t i = 0; i < details.GetCount(); ++i) {
        const bool wasReadOnly = readOnly_;
        readOnly_ = false;
        AppendWare(details.Get(i).wareCode);
        readOnly_ = wasReadOnly;
        for (std::size_t row = 0; row < lines_.size(); ++row)
            if (lines_[row].code == details.Get(i).wareCode) SetQuantity(row, details.Get(i).quantity);
    }
}

std::string TWareSetEditor::Caption() const
{
    const std::string base = WareSetTitle(setKind_);
    if (readOnly_) {
        // In this format nn is the minutes, as mm is the month. A reversed document is read-only
        // as well, so it has to be tested before the plain view mark.
        if (reversed_) return base + " [сторнировано " + rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", reverseDate_) + "]";
        return base + " [просмотр]";
    }
    return base + (docCode_ == -1 ? " [создание]" : " [редактирование]");
}

std::string TWareSetEditor::QuantityColumnTitle() const
{
    if (setKind_ == 1) return "Кол-во к производству";
    if (setKind_ == 2) return "Кол-во к расформированию";
    return "Кол-во к приготовлению";
}

std::string TWareSetEditor::ComponentQuantityTitle() const
{
    return setKind_ == 2 ? "Возвращаемое кол-во" : "Требуемое кол-во";
}

bool TWareSetEditor::AppendWare(std::int32_t wareCode)
{
    if (wareCode == -1 || readOnly_) return false;
    // toMake_ is keyed by the ware code, so a second line of the same ware would share its
    // quantity with the first.
    if (std::any_of(lines_.begin(), lines_.end(), [wareCode](const TWareSetLine& l) { return l.code == wareCode; }))
        return false;
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "select w.name, w.extIdentifier, u.name, w." + data::WareQuantityField() +
            ", w.price, w.avgSelfPrice from wares w left join UnitDict u on u.code = w.units where w.code = ?",
        {Variant(wareCode)});
    if (rows.Rows.empty()) return false;
    const auto& r = rows.Rows[0];
    TWareSetLine line;
    line.code = wareCode;
    line.name = data::TextOf(r[0]);
    line.extIdentifier = data::TextOf(r[1]);
    line.unitName = data::TextOf(r[2]);
    line.quantity = data::DoubleOf(r[3]);
    line.retPrice = data::DoubleOf(r[4]);
    line.selfPrice = data::DoubleOf(r[5]);
    lines_.push_back(std::move(line));
    toMake_[wareCode] = 0;
    return true;
}

// The quantity is kept twice: CheckDetails tests the line's copy, while Components and SaveDoc use
// the map. Lines() hands out the lines for writing, so a quantity changed there directly would not
// reach the document.
void TWareSetEditor::SetQuantity(std::size_t row, double quantity)
{
    if (row >= lines_.size() || readOnly_) return;
    lines_[row].requireQuantity = quantity;
    toMake_[lines_[row].code] = quantity;
}

void TWareSetEditor::DeleteLine(std::size_t row)
{
    if (row >= lines_.size() || readOnly_) return;
    toMake_.erase(lines_[row].code);
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(row));
}

double TWareSetEditor::MapQuantity(std::int32_t ware) const
{
    const auto it = toMake_.find(ware);
    return it == toMake_.end() ? 0 : it->second;
}

std::vector<TWareSetComponent> TWareSetEditor::Components(std::size_t row) const
{
    std::vector<TWareSetComponent> out;
    if (row >= lines_.size()) return out;
    const std::int32_t setWare = lines_[row].code;
    const db::TDeskRows rows = data::ParaStorage().OpenRecordSet(
        "SELECT wb.service_code as code, w.extIdentifier, wb.ware_code, w.name, wb.amount FROM Wares_Bundling wb "
        "INNER JOIN wares w ON (w.code = wb.ware_code) WHERE wb.service_code = ?",
        {Variant(setWare)});
    for (const auto& r : rows.Rows) {
        TWareSetComponent c;
        c.setWare = setWare;
        c.extIdentifier = data::TextOf(r[1]);
        c.wareCode = data::IntOf(r[2]);
        c.name = data::TextOf(r[3]);
        c.amount = data::DoubleOf(r[4]);
        c.curQuantity = WareSetStock(c.wareCode);
        // A bundle amount of 0.2 and 5 sets to make give a required quantity of 1.
        c.requireQuantity = c.amount * MapQuantity(setWare);
        out.push_back(std::move(c));
    }
    return out;
}

// Rows stay separate per line: a component used by two sets appears twice here, while totals_
// holds it once.
std::vector<TWareSetComponent> TWareSetEditor::PrintComponents() const
{
    std::vector<TWareSetComponent> out;
    for (std::size_t row = 0; row < lines_.size(); ++row) {
        std::vector<TWareSetComponent> part = Components(row);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// The return value alone tells whether saving may go on: totals_ is left empty when a line fails,
// but stays filled after a shortage.
bool TWareSetEditor::CheckDetails()
{
    totals_.clear();
    if (lines_.empty()) return Fail(kWareSetEmpty);
    for (const TWareSetLine& line : lines_) {
        if (std::fabs(line.requireQuantity) < kWareSetTolerance)
            return Fail("Не указано количество для товара \"" + line.name + "\" с кодом " + std::to_string(line.code));
        if (setKind_ == 2 && line.requireQuantity > WareSetStock(line.code) + kWareSetTolerance)
            return Fail("Недостаточно товара \"" + line.name + "\" с кодом " + std::to_string(line.code) +
                        " на остатке, для расформирования");
    }
    // Components are summed over the lines before the stock test. With 0.8 in stock, two sets
    // needing 0.4 and 0.5 would each fit alone, yet their total of 0.9 is refused.
    for (std::size_t row = 0; row < lines_.size(); ++row) {
        for (const TWareSetComponent& c : Components(row)) {
            auto it = std::find_if(totals_.begin(), totals_.end(),
                                   [&c](const TWareSetComponent& t) { return t.wareCode == c.wareCode; });
            if (it == totals_.end()) {
                TWareSetComponent total = c;
                total.setWare = -1;
                total.requireQuantity = 0;
                totals_.push_back(total);
                // push_back can move the vector's storage, so the iterator is taken anew.
                it = totals_.end() - 1;
            }
            it->requireQuantity += c.requireQuantity;
        }
    }
    // Breaking up returns components to stock, so a shortage is possible only for the other kinds.
    if (setKind_ != 2)
        for (const TWareSetComponent& t : totals_)
            if (t.curQuantity + kWareSetTolerance < t.requireQuantity) return Fail(kWareSetShortage);
    return true;
}

void TWareSetEditor::SaveDoc()
{
    const bool correction = docCode_ >= 0;
    TAssembleWareSetParaDoc doc;
    doc.SetAssembleWareSetType(setKind_);
    const std::string number = rtl::text::Trim(docNo);
    doc.docNo = number.empty() ? doc.GenerateDocNo() : number;
    doc.createdAt = createdAt;
    // A corrected set gets a new id as well; the components' document of the earlier saving is
    // therefore looked up by the stored id below.
    doc.docID = data::NewDocID();
    for (const TWareSetLine& line : lines_) {
        data::TAssembleWareSetDetail& d = doc.GetDetails().AddDetail();
        d.wareCode = line.code;
        d.quantity = MapQuantity(line.code);
        d.retailPrice = line.retPrice;
    }
    // totals_ comes from CheckDetails; with no components there is no second document to make, and
    // the save stops before the transaction starts.
    if (totals_.empty()) throw rtl::Exception("Не удалось сохранить документ");
    const bool adds = setKind_ != 2;

    data::TParaTransaction tr;
    if (correction) {
        // The earlier saving is withdrawn first: its posting and its
        // components' document, so that nothing counts twice.
        TAssembleWareSetParaDoc stored;
        stored.SetAssembleWareSetType(setKind_);
        stored.code = docCode_;
        stored.LoadFromDB();
        if (stored.IsActive()) {
            // The figures are taken back from the stored lines, since those were posted, not the
            // lines now in the editor.
            data::UpdateWaresForReports(*WareSetReportLines(stored.GetDetails(), adds), true, true);
            stored.Deactivate(false);
        }
        WithdrawComponentsDocument(stored.docID);
        doc.code = docCode_;
    }
    const std::string reasonNo = doc.docNo;
    // For cooking and making up, the components are written off before the set is posted; for
    // breaking up, the set is posted first and the components are received after it.
    if (adds) {
        TWriteOffParaDoc off;
        off.docNo = off.GenerateDocNo();
        off.byWriteOffNorm = false;
        off.reason = setKind_ == 0
                         ? "Списание ингредиентов на основании документа приготовления блюда №" + reasonNo
                         : "Списание компонентов на основании документа Производства промо набора №" + reasonNo;
        off.createdAt = Now();
        off.sourceDocId = IdNumber(doc.docID);
        for (const TWareSetComponent& t : totals_)
            off.AppendNewDetail(t.wareCode, t.requireQuantity, WareSetSnapshot());
        off.SaveToDB();
        off.Activate(correction);
        data::UpdateWaresForReports(off.GetDetails(), true, false);
    }
    doc.SaveToDB();
    doc.Activate(correction);
    data::UpdateWaresForReports(*WareSetReportLines(doc.GetDetails(), adds), true, false);
    if (!adds) {
        TReceptionParaDoc rec;
        rec.docNo = rec.GenerateDocNo();
        rec.reason = "Оприходование компонентов на основании документа Расформирования промо набора №" + reasonNo;
        rec.createdAt = Now();
        rec.sourceDocId = IdNumber(doc.docID);
        const data::TWareSnapshotFn snapshot = WareSetSnapshot();
        // Components come back at their present average cost, not at the cost they had when the
        // set was made up.
        for (const TWareSetComponent& t : totals_)
            rec.AppendNewDetail(t.wareCode, t.requireQuantity, snapshot(t.wareCode).avgSelfPrice, TDateTime(0.0),
                                snapshot);
        rec.SaveToDB();
        rec.Activate(correction);
        data::UpdateWaresForReports(rec.GetDetails(), true, false);
    }
    tr.Commit();
    // The editor takes the new code, id and number only after the commit, so a save that fails
    // keeps them pointing at the earlier state.
    docCode_ = doc.code;
    docId_ = doc.docID;
    docNo = doc.docNo;
}

bool TWareSetEditor::Ok(const std::function<void()>& print)
{
    if (readOnly_) return true;
    if (env_.relayInProgress && !env_.relayInProgress())
        return Fail(
            "Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену или сохраните документ в черновик.");
    if (!CheckDetails()) return false;
    if (!prompts_.Confirm("Сохранить документ?", kCaptionConfirm)) return false;
    // Wares with quantities but no bundle pass CheckDetails with empty totals; they are turned
    // down here with a message rather than by the exception in SaveDoc.
    if (totals_.empty()) return Fail("Не удалось сохранить документ");
    SaveDoc();
    if (prompts_.Confirm("Печатать документ?", kCaptionConfirm) && print) print();
    return true;
}

bool TWareSetEditor::ConfirmCancel()
{
    if (readOnly_) return true;
    if (setKind_ == 1) return prompts_.Confirm("Отменить производство промо набора?", kCaptionConfirm);
    if (setKind_ == 2) return prompts_.Confirm("Отменить расформирование промо набора?", kCaptionConfirm);
    return prompts_.Confirm("Отменить приготовление блюда?", kCaptionConfirm);
}

bool DeleteAssembleWareSet(std::int32_t code, int setKind, const TWareSetEnv& env)
{
    TAssembleWareSetParaDoc doc;
    doc.SetAssembleWareSetType(setKind);
    doc.code = code;
    doc.LoadFromDB();
    // Asked before the transaction opens, so a refusal leaves the document untouched and no
    // transaction waits for the user's answer.
    SliceService().ConfirmSlicesDisablingOnDocDeleting(doc.createdAt);
    {
        data::TParaTransaction tr;
        if (doc.IsActive()) {
            data::UpdateWaresForReports(*WareSetReportLines(doc.GetDetails(), setKind != 2), true, true);
            doc.Deactivate(true);
        }
        WithdrawComponentsDocument(doc.docID);
        doc.DeleteFromDB();
        SliceService().SetReorganizingNeeded(true, doc.createdAt);
        tr.Commit();
    }
    if (env.checkReorganizingNeeded) env.checkReorganizingNeeded();
    // The deletion is confirmed by looking for the row again; the result is true when it is no
    // longer there.
    const bool gone = data::IntOf(data::ParaStorage().SelectValue("select count(*) from wareComings where code = ?",
                                                                  {Variant(code)})) == 0;
    if (gone) doc.code = -1;
    return doc.code < 0;
}

}  // namespace warehouse::editors
