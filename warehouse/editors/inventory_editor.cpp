/*
 * Edits a stock count held in memory as a list of ware lines, from a new, stored, drafted or
 * imported document through to its posting. Lines arrive by picking, bulk queries, files, terminal
 * data or barcode scans, and each starts with a copy of the ware's current stock and prices as its
 * old values. ForceOk drives saving: CollectLines turns the list into document details, then
 * either a new document is stored and activated, or a stored one is rewritten. Scans go through a
 * pending list that AddPendingWares works off, with at most one quantity dialog open at a time.
 * The list, the current row, the set of automatically added wares and the read-only flag are
 * shared by nearly all of this. User questions go through the prompts object, and most optional
 * services are callbacks in env_ that may be unset.
 */
#include "warehouse/editors/inventory_editor.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unordered_set>

#include "core/base/convert/utils.h"
#include "core/base/runtime/main_thread_calls.h"
#include "core/base/money/marking_codes.h"
#include "core/office/rud_guid.h"
#include "core/xml/xml_document.h"
#include "data/shop/shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/editors/inventory_import.h"
#include "warehouse/shell/slice_service.h"

namespace warehouse::editors {

using rtl::TDateTime;
using rtl::Variant;

namespace {

// TDateTime counts in days, so one second is 1/86400 of a unit.
constexpr double kInvSecond = 1.0 / 86400;
constexpr char kInvCaptionInfo[] = "Информация";

data::TShopStorage& InvStorage() { return data::ParaStorage(); }

std::string InvQuoted(const std::string& name) { return "\"" + name + "\""; }

// The small factor lets a difference that floating-point rounding leaves a hair under one second
// still count as a whole second. Smaller gaps count as the same moment, which is how
// FinishCreatingDoc tells a date the user changed from an untouched one.
bool InvWholeSecondApart(TDateTime a, TDateTime b)
{
    return std::fabs(a.Value() - b.Value()) >= kInvSecond * (1 - 1e-6);
}

// A price in whole minor currency units, as the format settings count them.
std::int64_t InvCurrToUnits(double value)
{
    // Rounding to the nearest unit hides binary fractions: with two decimals 19.99 * 100 may come
    // out as 1998.9999..., and llround still gives 1999. Prices are compared in these units, not
    // as doubles.
    const int decimals = rtl::DefaultFormatSettings().currencyDecimals;
    return static_cast<std::int64_t>(std::llround(value * std::pow(10.0, decimals)));
}

// At most three decimals and no trailing zeros: 2.5 gives "2.5", 3 gives "3". QtyChanged depends
// on this precision.
std::string InvQty(double value) { return rtl::FormatFloat("0.###", value); }

}  // namespace

// Empty unless both the new price and the new count are entered, so a missing value is not
// mistaken for a sum of zero.
std::optional<double> TInventoryLine::NewRetailSum() const
{
    if (!newRetailPrice || !newQuantity) return std::nullopt;
    return *newRetailPrice * *newQuantity;
}

std::vector<TInventoryLabelRow> InventoryLabelRows(const std::vector<TInventoryLine>& lines)
{
    std::vector<TInventoryLabelRow> out;
    for (const TInventoryLine& l : lines) {
        // A negative code means the line has no ware yet, so there is nothing to label.
        if (l.wareCode < 0) continue;
        // A label per whole unit counted; an empty count prints none.
        const auto count = static_cast<std::int32_t>(l.newQuantity.value_or(0));
        // The count was cut towards zero, so 2.7 gives two labels; a negative count is raised to
        // zero.
        out.push_back({l.wareCode, l.wareName, l.retailPrice, count < 0 ? 0 : count});
    }
    return out;
}

// ---- the quantity dialog's arithmetic ----

void TQtyEntryLogic::Start(std::int32_t ware, const std::string& code, double qty)
{
    // scanQty keeps what the first scan brought, while total grows with each IncQty. The text
    // starts equal to total, so QtyChanged is false until somebody types.
    wareCode = ware;
    barcode = code;
    scanQty = qty;
    total = qty;
    text_ = InvQty(total);
}

void TQtyEntryLogic::IncQty(double x)
{
    // The text is rewritten from total, which would wipe out a typed value. InputBarcode therefore
    // asks QtyChanged first and refuses the scan if the text was edited.
    total += x;
    text_ = InvQty(total);
}

bool TQtyEntryLogic::QtyChanged() const
{
    // Text that does not parse counts as -1, which differs from any non-negative total and so
    // reads as an edit. Both sides are compared in thousandths because the text shows only three
    // decimals: a total of 1/3 is shown as 0.333, and both round to 333, so it is not taken for a
    // change.
    double typed = -1;
    if (!rtl::TryStrToFloat(rtl::text::Trim(text_), typed)) typed = -1;
    return std::llround(typed * 1000) != std::llround(total * 1000);
}

std::string TQtyEntryLogic::ExistingText(double existingQty)
{
    // An amount this close to zero means nothing has been counted yet, so no hint is shown.
    if (existingQty < 0.00001) return {};
    return "Уже добавлено: " + InvQty(existingQty);
}

std::optional<double> TQtyEntryLogic::Result(std::string& error) const
{
    // The error text is set only when the input does not parse; on success the caller's string is
    // left as it was.
    double value = 0;
    const std::string text = rtl::text::Trim(text_);
    if (!rtl::TryStrToFloat(text, value)) {
        error = "Неправильное количество: " + text;
        return std::nullopt;
    }
    return value;
}

// ---- the editor ----

TInventoryEditor::TInventoryEditor(IExtIncomePrompts& prompts, TInventoryEnv env)
    : prompts_(prompts), env_(std::move(env))
{
}

// The clock can be replaced through env_; without a replacement the system time is used.
TDateTime TInventoryEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

bool TInventoryEditor::Fail(const std::string& text, const std::string& caption)
{
    // The result is false in every case, so a check can show its message and refuse in one return
    // statement.
    prompts_.Error(text, caption);
    return false;
}

void TInventoryEditor::Log(const std::string& tag, const std::string& line) const
{
    if (env_.log) env_.log(tag, line);
}

void TInventoryEditor::NewDocument()
{
    lines_.clear();
    automatic_.clear();
    current_ = -1;
    // A negative code marks a document that is not stored yet. Title, ForceOk, CancelQuery and
    // ImportFromFile all branch on it.
    docCode_ = -1;
    warehouse::TInventoryParaDoc numbering;
    docNo = numbering.GenerateDocNo();
    // opening_ and createdAt start equal. If they still agree when the document is saved, the user
    // left the date alone, and the moment of saving is used instead.
    opening_ = Now();
    createdAt = opening_;
    readOnly_ = false;
    reversed_ = false;
    reorganize_ = false;
    draftFile_.clear();
    sortSpec_ = "wareName";
}

namespace {

std::string InvCurrentSelect()
{
    // The column order is a contract: InvFillFromRow reads columns 0 to 7 by index, and AddRows
    // and AddCodes read the ware code from column 8. The left join keeps wares whose unit is
    // missing from the dictionary.
    return "select w.name, w.units, u.name, w.groupCode, w." + data::WareQuantityField() +
           ", w.avgSelfPrice, w.price, w.ExtIdentifier, w.code from wares w left join UnitDict u on u.code = w.units";
}

// Fills only the ware's names, unit, group and current values. The ware code and the old values
// are left to the caller, since they depend on where the line comes from.
void InvFillFromRow(TInventoryLine& line, const std::vector<Variant>& r)
{
    line.wareName = data::TextOf(r[0]);
    line.measureCode = data::IntOf(r[1]);
    line.measureName = data::TextOf(r[2]);
    // A ware without a group gets -1, so when sorting by group it comes ahead of groups with codes
    // from zero up.
    line.wareGroupCode = r[3].IsNull() ? -1 : data::IntOf(r[3]);
    line.curQuantity = data::DoubleOf(r[4]);
    line.curSelfPrice = data::DoubleOf(r[5]);
    line.curRetailPrice = data::DoubleOf(r[6]);
    line.extIdentifier = data::TextOf(r[7]);
}

// Past this many wares one select of every ware beats a select per ware.
constexpr std::size_t kInvBatchFill = 64;

}  // namespace

void TInventoryEditor::FillCurrent(TInventoryLine& line, std::int32_t ware) const
{
    // The code is set before the lookup, so a ware no longer in the catalogue still gives a line
    // with its code, and the other fields keep their initial values.
    line.wareCode = ware;
    const db::TDeskRows rows = InvStorage().OpenRecordSet(InvCurrentSelect() + " where w.code = ?", {Variant(ware)});
    if (rows.Rows.empty()) return;
    InvFillFromRow(line, rows.Rows[0]);
}

void TInventoryEditor::LoadFromDB(std::int32_t code)
{
    warehouse::TInventoryParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    docCode_ = doc.code;
    docNo = doc.docNo;
    opening_ = doc.createdAt;
    createdAt = doc.createdAt;
    reversed_ = doc.reversed != 0;
    reversalTime_ = doc.reverseDate;
    lines_.clear();
    automatic_.clear();
    const auto& details = doc.GetDetails();
    for (std::int32_t i = 0; i < details.GetCount(); ++i) {
        const data::TInventoryDetail& l = details.Get(i);
        // The filter works only in view mode, because saving an edited document writes back just
        // the lines in the list, and hidden ones would be lost. A line with old quantity 5 and new
        // quantity 5 is skipped; 5 against 4 is shown.
        if (readOnly_ && mismatchOnly && std::fabs(l.quantity - l.oldQuantity) < 1e-9) continue;
        TInventoryLine line;
        // Names and current values come from today's catalogue, while the old and new values below
        // come from the stored document.
        FillCurrent(line, l.wareCode);
        line.code = l.key;
        line.oldQuantity = l.oldQuantity;
        line.newQuantity = l.quantity;
        line.oldSelfPrice = l.selfPrice;
        // Left empty when no new cost was recorded, so that the stored marker value does not
        // appear as a price.
        if (l.WasSetNewPrice()) line.newSelfPrice = l.newSelfPrice;
        line.retailPrice = l.retailPrice;
        lines_.push_back(std::move(line));
    }
    current_ = lines_.empty() ? -1 : 0;
}

void TInventoryEditor::ToggleMismatchOnly(bool checked)
{
    mismatchOnly = checked;
    // Filtered lines are not kept in memory, so showing or hiding them takes a reload. A document
    // being edited is not reloaded, which would discard its unsaved changes.
    if (readOnly_ && docCode_ >= 0) LoadFromDB(docCode_);
}

// A reversed document stays read-only whatever the caller asks for. LoadFromDB must have run
// first, since it sets reversed_.
void TInventoryEditor::SetReadOnly(bool readOnly) { readOnly_ = readOnly || reversed_; }

std::string TInventoryEditor::Title() const
{
    const std::string base = kInventoryCaption;
    if (readOnly_) {
        if (reversed_) return base + " [сторнировано " + rtl::DateTimeToStr(reversalTime_) + "]";
        return base + " [просмотр]";
    }
    return base + (docCode_ < 0 ? " [создание нового документа]" : " [редактирование]");
}

TDateTime TInventoryEditor::GetDocDateTime() const
{
    if (createdAt.Value() <= 0 || !std::isfinite(createdAt.Value())) {
        // The message is shown here and EAbort is thrown after it. ForceOk catches EAbort
        // silently, so the user sees one message, not two.
        prompts_.Error("Неправильно указана дата документа", kCaptionError);
        throw rtl::EAbort();
    }
    return createdAt;
}

// ---- lines ----

std::int32_t TInventoryEditor::Find(std::int32_t ware) const
{
    // A linear search that returns the first match, or -1. Row numbers go stale as soon as lines
    // are sorted or deleted, so callers look the ware up again instead of keeping an index.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].wareCode == ware) return static_cast<std::int32_t>(i);
    return -1;
}

std::optional<std::uint32_t> TInventoryEditor::RowColour(std::int32_t row) const
{
    // Colours exactly the lines that DeleteRow would refuse to remove for lack of the right.
    // Nothing is coloured in view mode or when the right is granted.
    if (readOnly_ || env_.mayDeleteAutomaticLines || row < 0 || row >= static_cast<std::int32_t>(lines_.size()))
        return std::nullopt;
    if (!IsAutomatic(lines_[static_cast<std::size_t>(row)].wareCode)) return std::nullopt;
    return kInventoryProtectedColour;
}

std::int32_t TInventoryEditor::AddWareIntoDetails(std::int32_t ware, bool automatic)
{
    // Keeps one line per ware: a ware already listed becomes the current row and its values stay
    // untouched. An automatic add still marks it as automatic, even if it was first added by hand.
    const std::int32_t listed = Find(ware);
    if (listed >= 0) {
        current_ = listed;
        if (automatic) automatic_.insert(ware);
        return listed;
    }
    TInventoryLine line;
    FillCurrent(line, ware);
    // The old values are a snapshot of the catalogue at the moment of adding; they are what the
    // count will be compared with.
    line.oldQuantity = line.curQuantity;
    line.oldSelfPrice = line.curSelfPrice;
    line.retailPrice = line.curRetailPrice;
    lines_.push_back(std::move(line));
    if (automatic) automatic_.insert(ware);
    current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return current_;
}

bool TInventoryEditor::InsertPicked(std::int32_t ware)
{
    // Returns true only when a line was added; a ware already listed just becomes current. The
    // line is not marked automatic, so DeleteRow lets it go without the special right. Dropping
    // the remembered cost keeps an unfinished edit of another row from leaking into the new one.
    if (readOnly_ || ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    rememberedSelfPrice_.reset();
    AddWareIntoDetails(ware, false);
    return true;
}

bool TInventoryEditor::AddPicked(std::int32_t ware)
{
    if (readOnly_ || ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    // Unlike InsertPicked, this marks the line as automatic, so removing it later may need the
    // operator's right.
    AddWareIntoDetails(ware, true);
    return true;
}

bool TInventoryEditor::TakeFromCatalogue(std::int32_t ware)
{
    if (ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0 || readOnly_) {
        // In view mode nothing is added, but choosing a ware that is listed still moves to its
        // row.
        if (row >= 0) current_ = row;
        return false;
    }
    AddWareIntoDetails(ware, true);
    return true;
}

// A ware whose disabled flag was never set is an active ware, as in the
// catalogue: a bare "IS_DISABLED = 0" left such wares out of every bulk add.
std::string TInventoryEditor::BulkQuery(TInventoryBulk kind, std::int32_t group)
{
    // Returns ware codes only, in column 0. The filters must stay equal to those in
    // InvBulkCondition, or the same command would name different wares depending on the path.
    // Services and disabled wares are left out of each kind.
    const std::string q = data::WareQuantityField();
    switch (kind) {
    case TInventoryBulk::GroupWithSubgroups:
        return "SELECT code FROM wares w, get_wares_branch(" + std::to_string(group) +
               ") wb WHERE w.isService = 0 AND (w.IS_DISABLED IS NULL OR w.IS_DISABLED = 0) AND w.groupCode = "
               "wb.groupCode ";
    case TInventoryBulk::Group:
        return "SELECT code FROM wares WHERE isService = 0 AND (IS_DISABLED IS NULL OR IS_DISABLED = 0) AND "
               "groupCode = " +
               std::to_string(group);
    case TInventoryBulk::ZeroQuantity:
        // A quantity that was never set is NULL and counts as zero, so both are tested; "= 0"
        // alone does not match NULL in SQL.
        return "SELECT code FROM wares  WHERE (isService = 0) AND (" + q + " = 0 OR " + q +
               " IS NULL) AND (IS_DISABLED IS NULL OR IS_DISABLED = 0)";
    case TInventoryBulk::NonzeroQuantity:
        return "SELECT code FROM wares  WHERE (isService = 0) AND (" + q + " IS NOT NULL) AND (" + q +
               " <> 0) AND (IS_DISABLED IS NULL OR IS_DISABLED = 0)";
    case TInventoryBulk::All:
        break;
    }
    return "SELECT code FROM wares WHERE (isService = 0) AND (IS_DISABLED IS NULL OR IS_DISABLED = 0)";
}

// The bulk kinds that filter wares alone, as the joined select's condition
// on the same rows the ware query returns (empty for a group with its
// subgroups, whose query joins the branch procedure).
static std::string InvBulkCondition(TInventoryBulk kind, std::int32_t group)
{
    // Columns carry the "w." prefix because the condition is appended to InvCurrentSelect, where
    // wares is joined with the unit dictionary and a bare name could be ambiguous.
    const std::string q = "w." + data::WareQuantityField();
    const std::string active = "w.isService = 0 AND (w.IS_DISABLED IS NULL OR w.IS_DISABLED = 0)";
    switch (kind) {
    case TInventoryBulk::GroupWithSubgroups:
        // The empty string tells AddToDoc to take the longer path through BulkQuery and AddCodes.
        return {};
    case TInventoryBulk::Group:
        return active + " AND w.groupCode = " + std::to_string(group);
    case TInventoryBulk::ZeroQuantity:
        return active + " AND (" + q + " = 0 OR " + q + " IS NULL)";
    case TInventoryBulk::NonzeroQuantity:
        return active + " AND " + q + " IS NOT NULL AND " + q + " <> 0";
    case TInventoryBulk::All:
        break;
    }
    return active;
}

std::size_t TInventoryEditor::AddRows(const db::TDeskRows& rows)
{
    // The set holds the listed wares first, then each added one, so both listed wares and repeats
    // in the rows are skipped. With ware 5 listed and rows 5, 7, 7, one line is added and the
    // result is 1. It also spares a linear Find for every row.
    std::unordered_set<std::int32_t> seen;
    seen.reserve(lines_.size() + rows.Rows.size());
    for (const TInventoryLine& l : lines_) seen.insert(l.wareCode);
    lines_.reserve(lines_.size() + rows.Rows.size());
    std::size_t added = 0;
    for (const auto& r : rows.Rows) {
        const std::int32_t code = data::IntOf(r[8]);
        if (!seen.insert(code).second) continue;
        TInventoryLine line;
        line.wareCode = code;
        InvFillFromRow(line, r);
        line.oldQuantity = line.curQuantity;
        line.oldSelfPrice = line.curSelfPrice;
        line.retailPrice = line.curRetailPrice;
        lines_.push_back(std::move(line));
        automatic_.insert(code);
        ++added;
    }
    // If nothing was added, the current row stays where it was.
    if (added > 0) current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return added;
}

std::size_t TInventoryEditor::AddCodes(const std::vector<std::int32_t>& codes)
{
    // Codes already listed or repeated are dropped before the size is judged, so the choice
    // between the two ways of loading rests on the number of lines really added.
    std::vector<std::int32_t> fresh;
    std::set<std::int32_t> seen;
    for (const TInventoryLine& l : lines_) seen.insert(l.wareCode);
    for (const std::int32_t code : codes)
        if (seen.insert(code).second) fresh.push_back(code);
    // With 63 new codes each ware gets its own select; with 64 the whole catalogue is read once
    // and indexed by code. An empty list also ends here, so the code below can count on at least
    // one new line.
    if (fresh.size() < kInvBatchFill) {
        for (const std::int32_t code : fresh) AddWareIntoDetails(code, true);
        return fresh.size();
    }
    std::map<std::int32_t, std::size_t> rowOf;
    const db::TDeskRows all = InvStorage().OpenRecordSet(InvCurrentSelect());
    for (std::size_t i = 0; i < all.Rows.size(); ++i) rowOf.emplace(data::IntOf(all.Rows[i][8]), i);
    lines_.reserve(lines_.size() + fresh.size());
    for (const std::int32_t code : fresh) {
        TInventoryLine line;
        line.wareCode = code;
        const auto found = rowOf.find(code);
        // A code with no catalogue row still gets a line holding just the code, the same result
        // FillCurrent gives.
        if (found != rowOf.end()) InvFillFromRow(line, all.Rows[found->second]);
        line.oldQuantity = line.curQuantity;
        line.oldSelfPrice = line.curSelfPrice;
        line.retailPrice = line.curRetailPrice;
        lines_.push_back(std::move(line));
        automatic_.insert(code);
    }
    current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return fresh.size();
}

bool TInventoryEditor::AddToDoc(TInventoryBulk kind)
{
    if (readOnly_) return false;
    std::int32_t group = -1;
    std::string question;
    if (kind == TInventoryBulk::GroupWithSubgroups || kind == TInventoryBulk::Group) {
        // No group chooser, or a cancelled choice, gives a negative group and ends the command
        // before any question is asked.
        group = env_.selectGroup ? env_.selectGroup() : -1;
        if (group < 0) return false;
        const std::string name = data::TextOf(
            InvStorage().SelectValue("SELECT groupName FROM wareGroups WHERE groupCode = ?", {Variant(group)}));
        question = "Добавить товары группы " + InvQuoted(name) +
                   (kind == TInventoryBulk::GroupWithSubgroups ? ", включая товары подгрупп?" : "?");
    } else if (kind == TInventoryBulk::ZeroQuantity) {
        question = "Добавить в документ все товары с нулевым количеством?";
    } else if (kind == TInventoryBulk::NonzeroQuantity) {
        question = "Добавить в документ все товары с НЕнулевым количеством?";
    } else {
        question = "Добавить в документ все товары?";
    }
    // Nothing is queried for wares until the user agrees. After that the result is true even when
    // every ware was already listed, so it means the command ran, not that lines were added.
    if (!prompts_.Confirm(question, kCaptionConfirm)) return false;
    // One select of the wares the command names with their current values,
    // in the ware query's order, instead of the codes and then every ware.
    const std::string condition = InvBulkCondition(kind, group);
    if (!condition.empty()) {
        AddRows(InvStorage().OpenRecordSet(InvCurrentSelect() + " where " + condition));
        return true;
    }
    const db::TDeskRows rows = InvStorage().OpenRecordSet(BulkQuery(kind, group));
    std::vector<std::int32_t> codes;
    codes.reserve(rows.Rows.size());
    for (const auto& r : rows.Rows) codes.push_back(data::IntOf(r[0]));
    AddCodes(codes);
    return true;
}

bool TInventoryEditor::IsPieceUnit(std::int32_t measureCode) const
{
    return data::BoolOf(InvStorage().SelectValue("select ISPIECE from UNITDICT where CODE = ?", {measureCode}));
}

void TInventoryEditor::BeginEdit(std::int32_t row)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return;
    // Keeps the cost as it was before the edit, so that CheckData can put it back. Call it before
    // changing a row and finish with PostRow, which clears it.
    rememberedSelfPrice_ = lines_[static_cast<std::size_t>(row)].newSelfPrice;
}

bool TInventoryEditor::SetNewQuantity(std::int32_t row, std::optional<double> value)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    TInventoryLine& line = lines_[static_cast<std::size_t>(row)];
    // The tests run from cheap to costly: the unit dictionary is queried only for a fractional
    // count with a known unit. The tolerance forgives rounding, so 3.0000001 pieces pass and 2.5
    // pieces are refused.
    if (value && line.measureCode != 0 && *value - std::trunc(*value) > 0.000001 && IsPieceUnit(line.measureCode)) {
        // A refused count leaves the cell empty and does not bring back the earlier value; a
        // caller that needs it, such as AddToQuantity, must save it first.
        line.newQuantity.reset();
        return Fail("Колличество товара " + InvQuoted(line.wareName) + " не может быть дробным");
    }
    line.newQuantity = value;
    return true;
}

void TInventoryEditor::SetNewSelfPrice(std::int32_t row, std::optional<double> value)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return;
    lines_[static_cast<std::size_t>(row)].newSelfPrice = value;
}

void TInventoryEditor::SetNewRetailPrice(std::int32_t row, std::optional<double> value)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return;
    lines_[static_cast<std::size_t>(row)].newRetailPrice = value;
}

bool TInventoryEditor::CheckData(TInventoryLine& line)
{
    if (line.newQuantity && *line.newQuantity < 0) return Fail("Новое количество должно быть неотрицательным");
    if (line.newRetailPrice && *line.newRetailPrice < 0) return Fail("Новая цена должна быть неотрицательной");
    // The cost may be set only where the old quantity or the old cost is zero. With 10 units at an
    // old cost of 5, entering 6 shows the notice and restores the remembered cost, and the row
    // still passes. This test comes before the one for a negative cost, so on such a line a
    // negative entry is undone rather than refused.
    if (line.oldQuantity != 0 && line.oldSelfPrice != 0 && line.newSelfPrice && *line.newSelfPrice != 0) {
        prompts_.Info("Изменять себестоимость можно только у товаров имеющих нулевую себестоимость или нулевое "
                      "количество. Данные изменения будут отменены.",
                      kInvCaptionInfo);
        line.newSelfPrice = rememberedSelfPrice_;
        return true;
    }
    if (line.newSelfPrice && *line.newSelfPrice < 0) return Fail("Новая себестоимость должна быть неотрицательной");
    return true;
}

bool TInventoryEditor::PostRow(std::int32_t row)
{
    if (row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    TInventoryLine& line = lines_[static_cast<std::size_t>(row)];
    // A line whose catalogue lookup found nothing may still lack a name, so it is looked up once
    // more before the row is accepted.
    if (line.wareName.empty()) line.wareName = InvStorage().GetWareName(line.wareCode);
    const bool ok = CheckData(line);
    // Cleared only after CheckData, which may need it to restore the cost, and cleared on failure
    // too, so that the next edit does not inherit it.
    rememberedSelfPrice_.reset();
    return ok;
}

bool TInventoryEditor::AddToQuantity(std::int32_t row, double amount)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    TInventoryLine& line = lines_[static_cast<std::size_t>(row)];
    // Saved because SetNewQuantity may clear the count and CheckData may refuse the new one. With
    // 3 counted and -5 added, the result -2 is refused and the line goes back to 3. An empty count
    // is treated as zero for the sum, but is restored as empty.
    const std::optional<double> before = line.newQuantity;
    BeginEdit(row);
    if (!SetNewQuantity(row, line.newQuantity.value_or(0) + amount) || !PostRow(row)) {
        line.newQuantity = before;  // the edit is cancelled
        return false;
    }
    return true;
}

bool TInventoryEditor::DeleteRow(std::int32_t row)
{
    if (row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    const std::int32_t ware = lines_[static_cast<std::size_t>(row)].wareCode;
    // The right is checked before view mode, so a protected line gets the explanation even when
    // the document is only being viewed.
    if (!env_.mayDeleteAutomaticLines && IsAutomatic(ware))
        return Fail("Администратор запретил удалять позиции товаров, добавленные автоматически, для возможности "
                    "удаления поменяйте права для группы операторов в режиме администратора");
    if (readOnly_) return false;
    if (!prompts_.Confirm("Удалить позицию?", kCaptionConfirm)) return false;
    lines_.erase(lines_.begin() + row);
    // Without this, the same ware added again by hand would still count as automatic and stay
    // protected.
    automatic_.erase(ware);
    // Deleting the last row moves the current row up by one; deleting the only line gives -1,
    // which stands for no current row.
    if (current_ >= static_cast<std::int32_t>(lines_.size())) current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

bool TInventoryEditor::Search(const std::string& text, bool byCode, bool fromNext)
{
    const std::string wanted = rtl::text::Upper(text);
    const auto n = static_cast<std::int32_t>(lines_.size());
    // A list of fewer than two lines has nowhere to move to, so the search reports nothing found.
    if (n < 2 || wanted.empty()) return false;
    auto matches = [&](std::int32_t row) {
        const TInventoryLine& l = lines_[static_cast<std::size_t>(row)];
        // Codes are matched as text, so "12" also finds ware 312. Names are compared in upper case
        // on both sides, which makes case irrelevant.
        const std::string hay = byCode ? std::to_string(l.wareCode) : rtl::text::Upper(l.wareName);
        return hay.find(wanted) != std::string::npos;
    };
    const std::int32_t start = current_ < 0 ? 0 : current_;
    if (!fromNext) {
        for (std::int32_t row = 0; row < n; ++row)
            if (matches(row)) {
                current_ = row;
                return true;
            }
        current_ = start;
        return false;
    }
    // Starts after the current row and wraps round without testing that row again: with 4 rows and
    // row 2 current, the order is 3, 0, 1.
    for (std::int32_t step = 1; step < n; ++step) {
        const std::int32_t row = (start + step) % n;
        if (matches(row)) {
            current_ = row;
            return true;
        }
    }
    current_ = start;
    return false;
}

void TInventoryEditor::Sort(const std::string& spec, bool byGroup)
{
    sortSpec_ = spec;
    sortByGroup_ = byGroup;
    // A descending order is marked by the five-character suffix " desc", as in "wareCode desc".
    // Any field other than wareCode sorts by name.
    const bool desc = spec.size() > 5 && spec.compare(spec.size() - 5, 5, " desc") == 0;
    const bool byCode = spec.rfind("wareCode", 0) == 0;
    // The ware is remembered rather than the row number, since sorting moves the rows; it is found
    // again afterwards, so the user stays on the same ware.
    const std::int32_t ware = current_ >= 0 ? lines_[static_cast<std::size_t>(current_)].wareCode : -1;
    std::stable_sort(lines_.begin(), lines_.end(), [&](const TInventoryLine& a, const TInventoryLine& b) {
        // Groups go in ascending order even when the sort is descending; the direction applies
        // only within a group.
        if (byGroup && a.wareGroupCode != b.wareGroupCode) return a.wareGroupCode < b.wareGroupCode;
        if (byCode) return desc ? a.wareCode > b.wareCode : a.wareCode < b.wareCode;
        const std::string na = rtl::text::Upper(a.wareName), nb = rtl::text::Upper(b.wareName);
        // Descending order swaps the operands instead of negating the result. Equal names must
        // compare false both ways, or std::stable_sort would get an invalid ordering.
        return desc ? nb < na : na < nb;
    });
    current_ = ware >= 0 ? Find(ware) : (lines_.empty() ? -1 : 0);
}

bool TInventoryEditor::NewQtyToOldQty()
{
    if (readOnly_) return false;
    if (!prompts_.Confirm("Вы уверены, что хотите установить новое количество равное старому количеству для всех "
                          "позиций документа?",
                          kCaptionConfirm))
        return false;
    // Overwrites the counts already entered as well, which is why the user is asked first.
    for (TInventoryLine& l : lines_) l.newQuantity = l.oldQuantity;
    current_ = lines_.empty() ? -1 : 0;
    return true;
}

bool TInventoryEditor::SetEmptyQtyToZero()
{
    if (readOnly_) return false;
    if (!prompts_.Confirm("Вы уверены, что хотите установить нулевое количество для всех незаполненых позиций "
                          "документа?",
                          kCaptionConfirm))
        return false;
    for (TInventoryLine& l : lines_)
        if (!l.newQuantity) l.newQuantity = 0.0;
    current_ = lines_.empty() ? -1 : 0;
    return true;
}

// ---- drafts ----

std::vector<std::string> TInventoryEditor::DraftLines() const
{
    // Builds a trade document just to reuse its XML template format, with two markers: -1 for a
    // value the user has not entered, and -2 for an old value left out on purpose. LoadFromFile
    // replaces -2 with the current catalogue value, so a draft opened later compares with the
    // stock of that day.
    data::TInventoryTradeDoc draft;
    draft.createdAt = Now();
    for (const TInventoryLine& line : lines_) {
        data::TInventoryDetail& l = draft.GetDetails().AddDetail();
        l.wareCode = line.wareCode < 0 ? 0 : line.wareCode;
        l.quantity = line.newQuantity.value_or(-1);
        l.oldQuantity = -2;
        l.selfPrice = -2;
        l.retailPrice = -2;
        l.newSelfPrice = line.newSelfPrice.value_or(-1);
        l.newPrice = line.newRetailPrice.value_or(-1);
    }
    std::vector<std::string> out;
    std::istringstream in(draft.ExportTemplateToXML(env_.ownTradeObject)->AsString());
    for (std::string text; std::getline(in, text);) {
        // getline splits at the line feed only, so a carriage return from a Windows line end is
        // removed here.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        out.push_back(text);
    }
    return out;
}

std::string TInventoryEditor::SaveDraft(bool silent, bool autoSave)
{
    if (!env_.saveDraftFile) return {};
    // An empty list is not worth a draft when the user asks for one, but an automatic save still
    // writes it.
    if (lines_.empty() && !autoSave) return {};
    try {
        bool currentFolder = false;
        const std::string file = env_.saveDraftFile(DraftLines(), autoSave, currentFolder);
        if (!silent)
            prompts_.Info((currentFolder ? "Черновик сохранён в текущий каталог в файл " : "Черновик сохранён в файл ") +
                              file,
                          kInvCaptionInfo);
        return file;
    } catch (const std::exception& e) {
        // A failure is shown even for a silent save; silent suppresses only the success message.
        // The empty result tells the caller that there is no draft file.
        prompts_.Error(e.what(), "Ошибка сохранения черновика");
        return {};
    }
}

bool TInventoryEditor::LoadFromFile(const std::string& fileName, bool ask)
{
    if (ask && !lines_.empty() &&
        !prompts_.Confirm("В таблице уже есть товары. Добавить к ним товары черновика?", kCaptionConfirm))
        return false;
    core::TXMLDocument xml;
    data::TInventoryTradeDoc draft;
    try {
        // Reading and parsing finish before any line is touched, so a file that cannot be read
        // leaves the list as it was.
        if (!xml.LoadFromFile(fileName)) throw rtl::Exception("no xml");
        draft.ImportFromXML(xml);
    } catch (const std::exception&) {
        return Fail("Невозможно загрузить черновик инвентаризации");
    }
    const auto& details = draft.GetDetails();
    for (std::int32_t i = 0; i < details.GetCount(); ++i) {
        const data::TInventoryDetail& l = details.Get(i);
        const std::int32_t listed = Find(l.wareCode);
        if (listed >= 0) {
            // One line per ware: the draft's count is added to the listed one.
            TInventoryLine& line = lines_[static_cast<std::size_t>(listed)];
            // With 3 counted in the list and 2 in the draft, the line ends at 5; a draft value of
            // -1 means not counted and changes nothing. The prices of the listed line win over
            // those in the draft.
            if (l.quantity != -1) line.newQuantity = line.newQuantity.value_or(0) + l.quantity;
            continue;
        }
        TInventoryLine line;
        FillCurrent(line, l.wareCode);
        // Each old value comes from the file if recorded there, and otherwise from today's
        // catalogue.
        line.oldQuantity = l.oldQuantity != -2 ? l.oldQuantity : line.curQuantity;
        if (l.quantity != -1) line.newQuantity = l.quantity;
        line.oldSelfPrice = l.selfPrice != -2 ? l.selfPrice : line.curSelfPrice;
        if (l.WasSetNewPrice()) line.newSelfPrice = l.newSelfPrice;
        line.retailPrice = l.retailPrice != -2 ? l.retailPrice : line.curRetailPrice;
        if (l.newPrice >= 0) line.newRetailPrice = l.newPrice;
        lines_.push_back(std::move(line));
    }
    current_ = lines_.empty() ? -1 : 0;
    // Remembered so that FinishCreatingDoc can delete the draft once the document has been posted.
    draftFile_ = fileName;
    SetReadOnly(false);
    return true;
}

bool TInventoryEditor::LoadDraft()
{
    if (readOnly_) return false;
    if (!lines_.empty() &&
        !prompts_.Confirm("В таблице уже есть товары. Добавить к ним товары черновика?", kCaptionConfirm))
        return false;
    const std::string file = env_.selectDraft ? env_.selectDraft() : std::string();
    if (file.empty()) return false;
    // The question about existing lines was already asked above, so LoadFromFile is told not to
    // repeat it.
    return LoadFromFile(file, false);
}

// ---- import ----

bool TInventoryEditor::ImportFromCustFile(const std::string& question, bool isText)
{
    if (readOnly_) return false;
    const std::string file = env_.chooseImportFile ? env_.chooseImportFile(isText) : std::string();
    if (file.empty()) return false;
    // Asked before the reader is created, because the import replaces the list rather than adding
    // to it.
    if (!lines_.empty() && !prompts_.Confirm(question, kCaptionConfirm)) return false;
    std::unique_ptr<TInventoryImport> reader;
    try {
        if (env_.makeImportReader)
            reader = env_.makeImportReader(file, isText);
        else if (isText)
            reader = std::make_unique<TInventoryImportFromTXT>(file);
        else
            reader = std::make_unique<TInventoryImportFromExcel>(file);
    } catch (const rtl::EAbort&) {
        // An abort means the user has cancelled or has already been told, so no further message is
        // shown.
        return false;
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
    return ImportFromFile(*reader);
}

bool TInventoryEditor::ImportFromFile(TInventoryImport& reader)
{
    // Replaces the whole list with the file's rows, read from row 1 until the reader returns a
    // negative ware code. If a row fails, the rows read before it stay in the list and the result
    // is false.
    const bool summing = prompts_.Confirm("Cуммировать импортируемое количество с имеющимся?", kCaptionConfirm);
    // For a stored document, the old quantities it was saved with are collected first.
    // AddWareIntoDetails would fill in today's stock, which may already include the effect of this
    // very count.
    std::map<std::int32_t, double> storedOld;
    if (docCode_ >= 0) {
        warehouse::TInventoryParaDoc stored;
        stored.code = docCode_;
        stored.LoadFromDB();
        for (std::int32_t i = 0; i < stored.GetDetails().GetCount(); ++i) {
            const data::TInventoryDetail& l = stored.GetDetails().Get(i);
            storedOld.emplace(l.wareCode, l.oldQuantity);  // the first line of a ware
        }
    }
    lines_.clear();
    automatic_.clear();
    current_ = -1;
    try {
        for (reader.row = 1;; ++reader.row) {
            const std::int32_t ware = reader.GetWareCode();
            if (ware < 0) break;
            const std::optional<double> counted = reader.GetNewQuantity();
            const double selfPrice = reader.GetSelfPrice();
            // A price below zero, or none, leaves the line's price alone.
            const double newPrice = env_.revalDuringInventory ? reader.GetNewPrice().value_or(-1) : -1;
            // Must be found out before AddWareIntoDetails, after which every ware is listed. It
            // decides whether the row starts a line or adds to one.
            const bool listed = Find(ware) >= 0;
            if (!listed && data::IntOf(InvStorage().SelectValue("select count(*) from Wares where code = ?",
                                                                {Variant(ware)})) == 0)
                throw rtl::Exception(rtl::Format("Товар с кодом %d не найден", {ware}));
            const std::int32_t row = AddWareIntoDetails(ware, true);
            // Taken only after the add, since a growing vector may move its lines and leave an
            // earlier reference dangling.
            TInventoryLine& line = lines_[static_cast<std::size_t>(row)];
            if (counted) {
                // A ware on a second row adds its count to its one line.
                if (listed)
                    line.newQuantity = line.newQuantity.value_or(summing ? line.curQuantity : 0) + *counted;
                else
                    line.newQuantity = summing ? line.curQuantity + *counted : *counted;
            }
            // A cost of zero or less in the file means none was given, and the line's cost stays
            // as it is.
            if (selfPrice > 0) line.newSelfPrice = selfPrice;
            if (!listed) {
                const auto old = storedOld.find(ware);
                if (old != storedOld.end()) line.oldQuantity = old->second;
            }
            if (newPrice >= 0) line.newRetailPrice = newPrice;
        }
    } catch (const rtl::EAbort&) {
        current_ = lines_.empty() ? -1 : 0;
        return false;
    } catch (const std::exception& e) {
        current_ = lines_.empty() ? -1 : 0;
        return Fail(e.what());
    }
    current_ = lines_.empty() ? -1 : 0;
    return true;
}

// ---- scanning ----

void TInventoryEditor::InputBarcode(const std::string& text)
{
    std::string barcode;
    if (!core::GetBarCodeOrGTIN(text, barcode)) {
        prompts_.Error("неизвестный штрих-код", kCaptionError);
        return;
    }
    TInventoryScanWare found = env_.findWareByBarcode ? env_.findWareByBarcode(barcode) : TInventoryScanWare{};
    if (found.several) {
        // A barcode shared by several wares normally asks the user to choose. If the open dialog
        // was started by the same barcode, its ware and scan quantity are reused, so repeated
        // scans do not ask again.
        if (qtyEntry_ != nullptr && qtyEntry_->Barcode() == barcode) {
            found.code = qtyEntry_->WareCode();
            found.quantity = qtyEntry_->ScanQty();
        } else {
            double qty = found.quantity;
            found.code = env_.pickMultiBarcodeWare ? env_.pickMultiBarcodeWare(barcode, qty) : -1;
            if (found.code < 0) return;
            found.quantity = qty;
        }
    }
    if (found.code < 0) {
        prompts_.Info(rtl::Format("Товар со штрих-кодом (или GTIN) %s не найден", {barcode}), kInvCaptionInfo);
        return;
    }
    auto queueRefusal = [this] {
        // The message is deferred to the UI queue, so that this scan finishes first. While one
        // refusal is on screen, further ones are not queued.
        if (!notifying_) core::DeferInUI(target_, 0, [this] { NotifyBarcodeDiscarded(); });
    };
    // A repeat scan of the ware in the open dialog raises its quantity in place. If the user has
    // typed something, the scan is refused instead, as it would overwrite the typed text.
    if (qtyEntry_ != nullptr && qtyEntry_->WareCode() == found.code) {
        if (qtyEntry_->QtyChanged())
            queueRefusal();
        else
            qtyEntry_->IncQty(found.quantity);
        return;
    }
    auto entry = std::find_if(pending_.begin(), pending_.end(),
                              [&](const TPendingWare& p) { return p.wareCode == found.code; });
    if (entry == pending_.end()) {
        // A different ware would confirm the open dialog, and with a half-typed quantity in it
        // that might accept a wrong number, so the scan is refused. The test applies only to wares
        // not yet waiting.
        if (qtyEntry_ != nullptr && qtyEntry_->QtyChanged()) {
            queueRefusal();
            return;
        }
        pending_.push_back({found.code, 0, barcode});
        entry = pending_.end() - 1;
    }
    // Scans of one ware that arrive before the list is worked off are merged: two scans of 1 make
    // one entry of 2, and so one dialog.
    entry->quantity += found.quantity;
    if (qtyEntry_ == nullptr) {
        core::DeferInUI(target_, 0, [this] { AddPendingWares(); });
    } else {
        // The dialog may close, or another may open, before the deferred call runs. The saved
        // pointer is therefore compared with the current one before use. Confirming the dialog
        // returns control to the loop in AddPendingWares, which then takes the new entry.
        IInventoryQtyEntry* open = qtyEntry_;
        core::DeferInUI(target_, 0, [this, open] {
            if (qtyEntry_ == open) open->Confirm();
        });
    }
}

void TInventoryEditor::NotifyBarcodeDiscarded()
{
    // Several refusals can be queued before the first is shown, so the flag is tested here again
    // and the extra ones end quietly.
    if (notifying_) return;
    notifying_ = true;
    try {
        prompts_.Error(kInventoryBarcodeRefused, kCaptionError);
    } catch (...) {
        // If the flag stayed set after an exception, later refusals would never be shown.
        notifying_ = false;
        throw;
    }
    notifying_ = false;
}

void TInventoryEditor::AddPendingWares()
{
    const bool scanning = !readOnly_ && scanMode;
    while (!pending_.empty()) {
        if (qtyEntry_ != nullptr) return;  // the open dialog's pass works the list off
        // Copied and removed before any dialog opens, since scans made during the dialog change
        // pending_ and would invalidate a reference into it.
        TPendingWare entry = pending_.front();
        pending_.erase(pending_.begin());
        std::int32_t row = Find(entry.wareCode);
        const double existing = row >= 0 ? lines_[static_cast<std::size_t>(row)].newQuantity.value_or(0) : 0;
        if (row >= 0) {
            current_ = row;
        } else if (readOnly_) {
            const std::string name = data::TextOf(
                InvStorage().SelectValue("select name from Wares where code = ?", {Variant(entry.wareCode)}));
            prompts_.Info("В позициях нет товара " + InvQuoted(name), kInvCaptionInfo);
            return;
        }
        double qty = entry.quantity;
        // Without scan mode the entry only finds or adds the line, and the count is not changed.
        // With scan mode but no dialog, the scanned quantity is added directly.
        if (scanning && askQtyDuringScan && env_.makeQtyEntry) {
            std::unique_ptr<IInventoryQtyEntry> dialog = env_.makeQtyEntry();
            // Published for the time of Exec, so that InputBarcode can add to the dialog or
            // confirm it while it is open.
            qtyEntry_ = dialog.get();
            std::string name = row >= 0 ? lines_[static_cast<std::size_t>(row)].wareName
                                        : InvStorage().GetWareName(entry.wareCode);
            bool confirmed = false;
            try {
                confirmed = dialog->Exec(entry.wareCode, entry.barcode, existing, qty, name);
            } catch (...) {
                // The dialog is destroyed as the exception leaves, so the pointer must be cleared
                // or the next scan would use a dead object.
                qtyEntry_ = nullptr;
                throw;
            }
            qtyEntry_ = nullptr;
            // Cancelling drops this ware only; the loop goes on with the next one waiting.
            if (!confirmed) continue;
            row = Find(entry.wareCode);  // a re-entrant scan may have moved rows
        }
        if (row < 0) row = AddWareIntoDetails(entry.wareCode, true);
        current_ = row;
        if (scanning) {
            TInventoryLine& line = lines_[static_cast<std::size_t>(row)];
            line.newQuantity = line.newQuantity.value_or(0) + qty;
        }
    }
}

bool TInventoryEditor::TakeTerminalData(const std::map<std::int32_t, double>& wares,
                                        const std::vector<std::string>& unknown,
                                        const std::function<void()>& printUnknown)
{
    if (readOnly_) return false;
    for (const auto& entry : wares) {
        std::int32_t row = Find(entry.first);
        if (row < 0) row = AddWareIntoDetails(entry.first, false);
        TInventoryLine& line = lines_[static_cast<std::size_t>(row)];
        // Kept so that a row refused by PostRow gets its earlier count back; the remaining wares
        // are still taken.
        const std::optional<double> before = line.newQuantity;
        BeginEdit(row);
        line.newQuantity = line.newQuantity.value_or(0) + entry.second;
        if (!PostRow(row)) line.newQuantity = before;
        current_ = row;
    }
    if (!unknown.empty()) {
        prompts_.Warning("С ТСД принято неизвестных штрих-кодов: " + std::to_string(unknown.size()) + "\r\n" +
                             "Они проигнорированы",
                         "Предупреждение");
        if (printUnknown) printUnknown();
    }
    // The answer says whether the caller may erase the terminal's data. It does not report whether
    // wares were taken.
    return prompts_.Confirm("Данные успешно считаны. Удалить данные из ТСД?", kCaptionConfirm);
}

// ---- saving ----

bool TInventoryEditor::InCurrentShift(TDateTime moment) const
{
    // With no shift known the start is zero, so any date from there on counts as inside the
    // current shift.
    const TDateTime start = env_.shiftStart ? env_.shiftStart() : TDateTime(0.0);
    return moment.Value() >= start.Value();
}

bool TInventoryEditor::CollectLines(data::TInventoryTradeDoc& doc, data::TRevaluationTradeDoc* reval)
{
    for (const TInventoryLine& row : lines_) {
        if (!row.newQuantity) {
            // The question is asked at the first line without a count, and the answer then holds
            // for the rest of this save. Both callers reset the flag first, so the next save asks
            // again. A refusal stops the save.
            if (!ignoreEmpty_) {
                if (!prompts_.Confirm("Не указано новое количество. Игнорировать все позиции с неуказанным "
                                      "количеством?",
                                      kCaptionConfirm))
                    return false;
                ignoreEmpty_ = true;
            }
            continue;
        }
        data::TInventoryDetail& l = doc.GetDetails().AddDetail();
        l.wareCode = row.wareCode;
        l.selfPrice = row.oldSelfPrice;
        // -1 stands for a cost that was not entered.
        l.newSelfPrice = row.newSelfPrice.value_or(-1);
        l.retailPrice = row.retailPrice;
        l.quantity = *row.newQuantity;
        l.oldQuantity = row.oldQuantity;
        if (reval != nullptr && env_.revalDuringInventory && row.newRetailPrice &&
            InvCurrToUnits(*row.newRetailPrice) != InvCurrToUnits(row.curRetailPrice)) {
            data::TRevaluationDetail& r = reval->GetDetails().AddDetail();
            r.wareCode = row.wareCode;
            r.oldPrice = rtl::Currency::FromDouble(row.curRetailPrice);
            r.newPrice = rtl::Currency::FromDouble(*row.newRetailPrice);
        }
    }
    return true;
}

bool TInventoryEditor::FinishCreatingDoc()
{
    if (lines_.empty()) return Fail("В документе нет позиций");
    ignoreEmpty_ = false;
    warehouse::TInventoryParaDoc doc;
    doc.docNo = docNo;
    data::TRevaluationParaDoc reval;
    if (!CollectLines(doc, &reval)) return false;
    if (doc.GetDetails().GetCount() == 0) return Fail(kInventoryNoLines);
    const TDateTime box = GetDocDateTime();
    // An untouched date becomes the time of saving: a document opened at 10:00 and saved at 10:40
    // is dated 10:40. A date set by the user is kept, and since it may lie among documents already
    // posted, reorganizing is requested.
    if (InvWholeSecondApart(box, opening_)) {
        doc.createdAt = box;
        reorganize_ = true;
    } else {
        doc.createdAt = Now();
    }
    if (env_.inClosedPeriod && env_.inClosedPeriod(doc.createdAt))
        return Fail("Нельзя создавать документ в закрытом периоде");
    if (!env_.mainStore) SliceService().CheckDTInRelay(doc.createdAt);
    // Noted from before the store until the posting: a kill between them
    // is found at the next start.
    data::TPostingAhead ahead(doc);
    {
        data::TParaTransaction tr;
        doc.SaveToDB();
        doc.SaveHatToDB();
        tr.Commit();
    }
    try {
        // The document is committed before it is activated, so a failed activation cannot simply
        // be rolled back; it is deleted again and the error goes on to ForceOk.
        doc.Activate(false);
    } catch (const std::exception& e) {
        Log("APP", std::string("Ошибка при создании инвентаризации: ") + e.what());
        doc.DeleteFromDB();
        throw;
    }
    data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), false);
    // From here the editor holds a stored document, so another save would take the editing path.
    docCode_ = doc.code;
    docNo = doc.docNo;
    createdAt = doc.createdAt;
    // The draft is deleted only now, after posting; a failure earlier leaves it available to load
    // again.
    if (!draftFile_.empty()) {
        if (env_.deleteFile)
            env_.deleteFile(draftFile_);
        else
            os::DeleteFile(draftFile_);
        draftFile_.clear();
    }
    if (reorganize_) SliceService().SetReorganizingNeeded(true, doc.createdAt);
    revalCode_ = -1;
    // Runs after the count is posted, because it reads the quantities the count has just set.
    if (env_.revalDuringInventory) SaveRevaluationByCount(reval, doc.createdAt, doc.docID);
    Log("APP", rtl::Format("Создан документ инвентаризации с кодом = %d, № = %s", {docCode_, docNo}));
    return true;
}

void TInventoryEditor::SaveRevaluationByCount(data::TRevaluationParaDoc& reval, TDateTime countTime,
                                              const std::string& countDocId)
{
    try {
        // No changed prices means no revaluation document at all.
        if (reval.GetDetails().GetCount() == 0) return;
        for (std::int32_t i = 0; i < reval.GetDetails().GetCount(); ++i) {
            data::TRevaluationDetail& l = reval.GetDetails().Get(i);
            l.quantity = data::DoubleOf(InvStorage().SelectValue(
                "select " + data::WareQuantityField() + " from Wares where code = ?", {Variant(l.wareCode)}));
        }
        SaveRevalDoc(reval, countTime, countDocId);
    } catch (const std::exception& e) {
        // The count is already posted at this point, so the error is logged and shown but not
        // passed on; otherwise ForceOk would report the whole save as refused.
        Log("InventoryFrm", std::string("Exception occured while saving revaluation for inventory: ") + e.what());
        prompts_.Error(std::string("Инвентаризация сохранена,\r\nно во время сохранения переоценки произошла ошибка: ") +
                           e.what() + "\r\nПроверьте цены",
                       kCaptionError);
    }
}

bool TInventoryEditor::SaveRevalDoc(data::TRevaluationParaDoc& reval, TDateTime countTime,
                                    const std::string& countDocId)
{
    // The id also names the template file written by SaveRevalTemplate.
    reval.docID = core::RudGuidToString(core::GenRudGuid(static_cast<std::uint16_t>(env_.ownTradeObject)));
    data::TPostingAhead ahead(reval);
    try {
        data::TParaTransaction tr;
        // The count's id links the revaluation to it: reversing the count
        // reverses its revaluation too.
        reval.sourceDocID = countDocId;
        // Dated one second before the count, so that by date the new prices come ahead of it.
        reval.createdAt = TDateTime(countTime.Value() - kInvSecond);
        reval.docNo = data::TRevaluationParaDoc::GenerateNumber();
        reval.SaveToDB();
        tr.Commit();
    } catch (const std::exception& e) {
        Log("InventoryForm", std::string("Error saving revaluation: ") + e.what());
        prompts_.Error(std::string("При сохранении переоценки произошла ошибка:\r\n") + e.what(), kCaptionError);
        return false;
    }
    try {
        reval.Activate(false);
    } catch (const std::exception& e) {
        Log("InventoryForm", std::string("Error activating revaluation: ") + e.what());
        // As with the count itself, the document was committed before activation and must be
        // deleted when activation fails.
        reval.DeleteFromDB();
        prompts_.Error(std::string("При сохранении переоценки произошла ошибка:\r\n") + e.what(), kCaptionError);
        return false;
    }
    revalCode_ = reval.code;
    try {
        // The main store prepares the revaluation for transfer, while other stores write a
        // template file. A failure here is reported, but the revaluation is already active, so the
        // result is still true.
        if (env_.mainStore)
            SaveRevaluationForTransfer(&reval, nullptr, env_.transfer);
        else
            SaveRevalTemplate(reval);
    } catch (const std::exception& e) {
        Log("InventoryForm", std::string("Error saving revaluation template: ") + e.what());
        prompts_.Error(std::string("При сохранении шаблона переоценки произошла ошибка:\r\n") + e.what(),
                       kCaptionError);
    }
    return true;
}

void TInventoryEditor::SaveRevalTemplate(const data::TRevaluationTradeDoc& reval)
{
    std::string folder = env_.draftsPath ? env_.draftsPath() : std::string();
    // With no drafts folder configured, the template is skipped without an error.
    if (folder.empty()) return;
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    if (!os::DirExists(folder) && !os::ForceFolders(folder))
        throw rtl::Exception("Не удалось создать папку " + folder);
    reval.ExportTemplateToXML(env_.ownTradeObject)->SaveToFile(folder + reval.docID + ".tpl");
}

bool TInventoryEditor::FinishEditingDoc()
{
    if (lines_.empty()) return Fail("В документе нет позиций");
    ignoreEmpty_ = false;
    warehouse::TInventoryParaDoc doc;
    doc.code = docCode_;
    doc.LoadFromDB();
    // The stored document is loaded twice: doc is overwritten with the edited lines, while old
    // keeps the lines as they were, so that their effect on the reports can be taken back.
    warehouse::TInventoryParaDoc old;
    old.code = docCode_;
    old.LoadFromDB();
    doc.docNo = docNo;
    doc.createdAt = createdAt;
    if (env_.inClosedPeriod && env_.inClosedPeriod(doc.createdAt))
        return Fail("Нельзя редактировать документ в закрытом периоде");
    if (!env_.mainStore) SliceService().CheckDTInRelay(doc.createdAt);
    try {
        std::map<std::int32_t, double> oldQuantities;
        for (std::int32_t i = 0; i < old.GetDetails().GetCount(); ++i) {
            const data::TInventoryDetail& l = old.GetDetails().Get(i);
            // If a ware occurs twice, emplace keeps the first line's quantity.
            oldQuantities.emplace(l.wareCode, l.oldQuantity);
        }
        doc.GetDetails().Clear();
        // No revaluation is collected when editing, hence the null. A refusal here returns before
        // anything has been written.
        if (!CollectLines(doc, nullptr)) return false;
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i) {
            data::TInventoryDetail& l = doc.GetDetails().Get(i);
            const auto kept = oldQuantities.find(l.wareCode);
            // A ware deleted and added again during editing carries today's stock as its old
            // quantity; the stored one is put back, so the difference is still measured from the
            // original count.
            if (kept != oldQuantities.end()) l.oldQuantity = kept->second;
        }
        if (doc.GetDetails().GetCount() == 0) return Fail(kInventoryNoLines);
        {
            data::THacksEnabled hacks;
            data::TParaTransaction tr;
            // The old lines are taken out of the report figures before the save and the new ones
            // put in after it, all in one transaction. Each call uses its own document's date,
            // since the edit may have moved it into or out of the current shift.
            data::UpdateWaresForReports(old.GetDetails(), InCurrentShift(old.createdAt), true);
            doc.SaveToDB();
            data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), false);
            tr.Commit();
        }
        doc.CorrectInOffice();
        // An edited count always asks for reorganizing, even if its date did not change.
        reorganize_ = true;
        SliceService().SetReorganizingNeeded(true, doc.createdAt);
    } catch (const rtl::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        Log("APP", std::string("Ошибка при сохранении отредактированной инвентаризации: ") + e.what());
        throw;
    }
    Log("APP",
        rtl::Format("Отредактирован документ инвентаризации с кодом = %d, № = %s", {docCode_, docNo}));
    return true;
}

TInventoryOkResult TInventoryEditor::ForceOk()
{
    // A viewed document has nothing to save, so confirming simply closes the editor.
    if (readOnly_) return TInventoryOkResult::Closed;
    if (env_.relayInProgress && !env_.relayInProgress()) {
        Fail("Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену.");
        return TInventoryOkResult::Refused;
    }
    // Reset for each attempt, so that a request left by an earlier failed save does not trigger
    // reorganizing now.
    reorganize_ = false;
    const bool isNew = docCode_ < 0;
    try {
        if (isNew) {
            if (!prompts_.Confirm("Завершить создание документа?", kCaptionConfirm)) return TInventoryOkResult::Refused;
            if (!FinishCreatingDoc()) return TInventoryOkResult::Refused;
        } else {
            if (!prompts_.Confirm("Завершить редактирование документа?", kCaptionConfirm))
                return TInventoryOkResult::Refused;
            if (!FinishEditingDoc()) return TInventoryOkResult::Refused;
        }
    } catch (const rtl::EAbort&) {
        // The reason has already been shown by whoever raised the abort, so the editor just stays
        // open.
        return TInventoryOkResult::Refused;
    } catch (const std::exception& e) {
        // The caller's error display: the editor stays open as it was.
        prompts_.Error(e.what(), kCaptionError);
        return TInventoryOkResult::Refused;
    }
    if (env_.checkReorganizingNeeded) env_.checkReorganizingNeeded();
    if (reorganize_ && env_.reorganizeOnConfirm) env_.reorganizeOnConfirm();
    if (prompts_.Confirm("Продолжить работу с документом в режиме просмотра?", kCaptionConfirm)) {
        // Set before loading, because LoadFromDB applies the mismatch filter only in view mode.
        // SetReadOnly afterwards takes the freshly loaded reversal state into account.
        readOnly_ = true;
        LoadFromDB(docCode_);
        SetReadOnly(true);
        return TInventoryOkResult::ViewMode;
    }
    return TInventoryOkResult::Closed;
}

bool TInventoryEditor::CancelQuery()
{
    // True means the editor may close. A viewed or empty document has nothing to lose, so no
    // question is asked.
    if (readOnly_ || lines_.empty()) return true;
    return prompts_.Confirm(docCode_ < 0 ? "Отменить создание документа?" : "Отменить редактирование документа?",
                            kCaptionConfirm);
}

}  // namespace warehouse::editors
