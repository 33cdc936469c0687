/*
 * Holds one write-off or reception as lines in memory, checks it and writes it to the shop
 * database together with its effect on stock and reports. NewDocument or LoadFromDB has to come
 * first; the line methods then work on the row current_, and OkAction leads through SaveDoc and
 * CheckDataValid to one of four save methods, chosen by kind and by whether the document is
 * stored. A negative docCode_ means not stored yet. storedStamp_ remembers the document as last
 * read, so that an edit doesn't overwrite another program's save. reorganize_ gathers whether
 * documents after this one must be recalculated, and env_ supplies optional hooks for dialogs,
 * clock and shift.
 */
#include "warehouse/editors/ware_op_editor.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/xml/xml_document.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedocs/storage/para_docs.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/para_ops.h"
#include "warehouse/documents/ware_history.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/drafts.h"

namespace warehouse::editors {

using rtl::TDateTime;
using rtl::Variant;

namespace {

// What a stored document looked like when an editor read it: number, time,
// posted and reversed marks, and each line's key, ware and quantity. Every
// save writes its lines under new keys, so another program's save since
// shows here even when it changed nothing else.
std::string StoredStamp(const data::TTypicalTradeDoc& doc)
{
    // std::to_string writes six decimals; for a time in days that is a step of about 0.09 second,
    // so smaller differences don't show in the stamp.
    std::string stamp = doc.docNo + "|" + std::to_string(doc.createdAt.Value()) + "|" +
                        std::to_string(doc.IsActive()) + "|" + std::to_string(doc.reversed);
    const data::TTradeDocDetails& lines = doc.GetDetailsBase();
    // Lines go in by position, so the same lines in another order give another stamp.
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TTradeDocDetail& l = lines.GetDetail(i);
        stamp += "|" + std::to_string(data::DetailKey(l)) + ":" + std::to_string(l.wareCode) + ":" +
                 std::to_string(l.quantity);
    }
    return stamp;
}


// Date values count days, so one second is 1/86400.
constexpr double kWareOpSecond = 1.0 / 86400;
// Quantities and prices are doubles; differences up to this size count as rounding, not as an edit
// or a shortage.
constexpr double kWareOpTolerance = 0.0000001;

data::TShopStorage& WareOpStorage() { return data::ParaStorage(); }

std::string WareOpQuoted(const std::string& name) { return "\"" + name + "\""; }

// Whole seconds apart, as the time box shows them.
bool WholeSecondApart(TDateTime a, TDateTime b)
{
    // The limit lies slightly under one second, as the subtraction of two day counts can come out
    // a little short: times exactly a second apart still count, 0.6 second doesn't.
    return std::fabs(a.Value() - b.Value()) >= kWareOpSecond * (1 - 1e-6);
}

struct TWareOpSnapshot {
    double quantity = 0, price = 0, avgSelfPrice = 0;
};

// Reads the ware's present stock and prices. An unknown ware gives zeros rather than an error.
TWareOpSnapshot ReadWareOpSnapshot(std::int32_t ware)
{
    TWareOpSnapshot s;
    const db::TDeskRows rows = WareOpStorage().OpenRecordSet(
        "select " + data::WareQuantityField() + ", price, avgSelfPrice from wares where code = ?", {Variant(ware)});
    if (rows.Rows.empty()) return s;
    s.quantity = data::DoubleOf(rows.Rows[0][0]);
    s.price = data::DoubleOf(rows.Rows[0][1]);
    s.avgSelfPrice = data::DoubleOf(rows.Rows[0][2]);
    return s;
}

// Both results are cleared before the row test, so an unknown ware yields empty strings, not the
// caller's old ones. The left join keeps a ware that has no unit.
void ReadWareOpInfo(std::int32_t ware, std::string& name, std::string& unitName)
{
    const db::TDeskRows rows = WareOpStorage().OpenRecordSet(
        "select w.name, u.name from wares w left join UnitDict u on u.code = w.units where w.code = ?",
        {Variant(ware)});
    name.clear();
    unitName.clear();
    if (rows.Rows.empty()) return;
    name = data::TextOf(rows.Rows[0][0]);
    unitName = data::TextOf(rows.Rows[0][1]);
}

// Looks the unit up by its name, because a line keeps the unit's name and not its code.
bool WareOpUnitIsPiece(const std::string& unitName)
{
    return data::BoolOf(WareOpStorage().SelectValue("select ISPIECE from UNITDICT where name = ?", {unitName}));
}

double ReadWriteOffNorm(std::int32_t ware)
{
    return data::DoubleOf(WareOpStorage().SelectValue("select WriteOffNorm from Wares where code = ?", {ware}));
}

// Adapts the snapshot to the type the documents expect, where the average cost comes before the
// retail price. The ware is read anew on each call, so the prices are those at saving time.
data::TWareSnapshotFn WareOpSnapshotFn()
{
    return [](std::int32_t ware) {
        const TWareOpSnapshot s = ReadWareOpSnapshot(ware);
        return data::TWareSnapshot{s.avgSelfPrice, s.price};
    };
}

}  // namespace

TWareOpEditor::TWareOpEditor(TWareOpKind kind, IExtIncomePrompts& prompts, TWareOpEnv env)
    : kind_(kind), prompts_(prompts), env_(std::move(env))
{
}

// The environment's clock wins over the system one when it is set.
TDateTime TWareOpEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

// The constant false lets a check show its message and refuse in one statement.
bool TWareOpEditor::Fail(const std::string& text, const std::string& caption)
{
    prompts_.Error(text, caption);
    return false;
}

std::string TWareOpEditor::Noun() const { return kind_ == TWareOpKind::WriteOff ? "списания" : "оприходования"; }

void TWareOpEditor::NewDocument()
{
    lines_.clear();
    current_ = -1;
    docCode_ = -1;
    storedTime_ = TDateTime(kind_ == TWareOpKind::WriteOff ? -1.0 : 0.0);
    opening_ = Now();
    // Both times must start equal: GetDT finds out whether the user changed the time by comparing
    // them.
    createdAt = opening_;
    docNo = data::GenerateDocNo(data::kSeqOps);
    reason.clear();
    useWriteOffNorms = false;
    storedNorms_ = false;
    reorganize_ = false;
}

void TWareOpEditor::LoadFromDB(std::int32_t code)
{
    // One filler for both kinds. It sees the document through the base type, so the reason is
    // handed in separately.
    auto fill = [this](const data::TTypicalTradeDoc& doc, const std::string& why) {
        docCode_ = doc.code;
        storedTime_ = doc.createdAt;
        createdAt = doc.createdAt;
        docNo = doc.docNo;
        reason = why;
    };
    lines_.clear();
    if (kind_ == TWareOpKind::WriteOff) {
        TWriteOffParaDoc doc;
        doc.code = code;
        doc.LoadFromDB();
        fill(doc, doc.reason);
        // Taken from the same read that fills the lines, so the stamp describes exactly what the
        // user is shown.
        storedStamp_ = StoredStamp(doc);
        // The stored norms mark is kept on a re-save; the editor's norms stay
        // off, so that an edited line is never cut to a period nobody chose.
        storedNorms_ = data::BoolOf(
            WareOpStorage().SelectValue("select ByWriteOffNorm from wareOps where code = ? and opType = 4", {code}));
        useWriteOffNorms = false;
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i)
            AppendStoredLine(doc.GetDetails().Get(i), TDateTime(0.0));
    } else {
        TReceptionParaDoc doc;
        doc.code = code;
        doc.LoadFromDB();
        fill(doc, doc.reason);
        storedStamp_ = StoredStamp(doc);
        // Reception lines bring their own expiry date; the write-off branch above passes zero for
        // it.
        for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i) {
            const data::TReceptionDetail& l = doc.GetDetails().Get(i);
            AppendStoredLine(l, l.expiryDate);
        }
    }
    current_ = lines_.empty() ? -1 : 0;
}

// Joins two sources: quantity and prices as the document stored them, and the ware's name, stock
// and retail price as they are now. The orig fields keep the stored figures, by which
// CheckDataValid later recognises an edited line.
void TWareOpEditor::AppendStoredLine(const data::TTypicalDetail& l, TDateTime expiry)
{
    TWareOpLine line;
    line.wareCode = l.wareCode;
    ReadWareOpInfo(l.wareCode, line.name, line.unitName);
    const TWareOpSnapshot s = ReadWareOpSnapshot(l.wareCode);
    line.currentQuantity = s.quantity;
    line.currentRetailPrice = s.price;
    line.retailPrice = l.retailPrice;
    line.quantity = l.quantity;
    line.origQuantity = l.quantity;
    line.selfPrice = l.selfPrice;
    line.origSelfPrice = l.selfPrice;
    line.expiryDate = expiry;
    if (kind_ == TWareOpKind::WriteOff) line.writeOffNorm = ReadWriteOffNorm(l.wareCode);
    lines_.push_back(std::move(line));
}

// Builds a throwaway write-off for export and leaves the editor as it is. The draft carries the
// present time rather than the one in the editor, and empty quantities or costs are written as 0.
std::vector<std::string> TWareOpEditor::DraftLines() const
{
    TWriteOffParaDoc draft;
    draft.createdAt = Now();
    draft.docNo = DisplayedDocNo();
    draft.reason = rtl::text::Trim(reason);
    for (const TWareOpLine& line : lines_) {
        data::TTypicalDetail& l = draft.GetDetails().AddDetail();
        l.wareCode = line.wareCode;
        l.quantity = line.quantity.value_or(0);
        l.selfPrice = line.selfPrice.value_or(0);
        l.retailPrice = line.retailPrice;
    }
    return DraftXmlLines(*draft.ExportTemplateToXML(env_.ownTradeObject));
}

// Returns the file name, or an empty string when there is no save hook or the saving failed; a
// failure is shown here and not passed on.
std::string TWareOpEditor::SaveDraft()
{
    if (!env_.saveDraftFile) return {};
    try {
        const std::string file = env_.saveDraftFile(DraftLines());
        prompts_.Info("Черновик сохранён в файл " + file, "Информация");
        return file;
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), "Ошибка сохранения черновика");
        return {};
    }
}

// The draft's lines are added after the existing ones, hence the question when the table isn't
// empty.
bool TWareOpEditor::LoadFromDraft(const std::string& fileName)
{
    if (readOnly_ || kind_ != TWareOpKind::WriteOff) return false;
    if (!lines_.empty() &&
        !prompts_.Confirm("В таблице уже есть товары. Добавить к ним товары черновика?", kCaptionConfirm))
        return false;
    return LoadDraftFile(fileName);
}

bool TWareOpEditor::LoadDraftFromBrowser()
{
    if (readOnly_ || kind_ != TWareOpKind::WriteOff || !env_.selectTemplate) return false;
    if (!lines_.empty() &&
        !prompts_.Confirm("В таблице уже есть товары. Добавить к ним товары черновика?", kCaptionConfirm))
        return false;
    // Refusing the question or cancelling the choice leaves the document untouched, since loading
    // starts only with a file name in hand.
    std::string file;
    if (!env_.selectTemplate(file) || file.empty()) return false;
    return LoadDraftFile(file);
}

bool TWareOpEditor::LoadDraftFile(const std::string& fileName)
{
    core::TXMLDocument xml;
    // Parsed into a document of its own, so that a broken file fails before anything in the editor
    // has changed.
    data::TWriteOffTradeDoc draft;
    try {
        // Thrown only to reach the handler below, which gives one message for an unreadable file
        // and for bad contents.
        if (!xml.LoadFromFile(fileName)) throw rtl::Exception("no xml");
        draft.ImportFromXML(xml);
    } catch (const std::exception&) {
        return Fail("Невозможно загрузить черновик списания");
    }
    // A draft without a time keeps the editor's time, whereas its number and reason replace the
    // editor's in either case.
    if (draft.createdAt.Value() > 0) createdAt = draft.createdAt;
    docNo = draft.docNo;
    reason = draft.reason;
    for (std::int32_t i = 0; i < draft.GetDetails().GetCount(); ++i)
        AppendStoredLine(draft.GetDetails().Get(i), TDateTime(0.0));
    current_ = lines_.empty() ? -1 : 0;
    return true;
}

std::string TWareOpEditor::Title() const
{
    const std::string base = kind_ == TWareOpKind::WriteOff ? "Списание товара " : "Оприходование товара ";
    if (readOnly_) return base + "[просмотр]";
    return base + (docCode_ < 0 ? "[создание]" : "[редактирование]");
}

bool TWareOpEditor::ComplimentDocNoShown() const
{
    return kind_ == TWareOpKind::WriteOff && env_.complimentDocNoCaption && docCode_ < 0 && !readOnly_;
}

std::string TWareOpEditor::DisplayedDocNo() const
{
    // docNo itself stays without the addition. It is applied on each call, so repeated saves or
    // drafts don't pile it up.
    if (!complimentDocNo || !env_.addComplimentDocNo) return docNo;
    return env_.addComplimentDocNo(docNo);
}

// ---- norms ----

double TWareOpEditor::Sold(std::int32_t ware) const
{
    // The hook takes precedence. Without it the sales come from the shop storage, which must be of
    // the warehouse type; another storage can't tell them and the call throws. The hook gets the
    // start before the end, the storage call the end before the start.
    if (env_.soldQuantity) return env_.soldQuantity(ware, normStart_, normEnd_);
    auto* storage = dynamic_cast<data::TWarehouseShopStorage*>(&WareOpStorage());
    if (storage == nullptr) throw rtl::Exception("Продажи товара за период недоступны");
    return storage->GetSoldWareQuantity(ware, normEnd_, normStart_);
}

// The norm is a share of the sales in the period: a norm of 0.02 with 150 sold allows 3.
double TWareOpEditor::NormAmount(const TWareOpLine& line) const { return line.writeOffNorm * Sold(line.wareCode); }

// Recalculates every line, typed quantities included. A ware with a zero norm gets 0, which
// CheckDataValid will refuse on saving.
void TWareOpEditor::SetNormPeriod(TDateTime start, TDateTime end)
{
    normStart_ = start;
    normEnd_ = end;
    for (TWareOpLine& line : lines_) line.quantity = NormAmount(line);
    current_ = lines_.empty() ? -1 : 0;
}

bool TWareOpEditor::SelectNormPeriod()
{
    // The dialog works on copies, so cancelling it keeps both the old period and the quantities.
    TDateTime start = normStart_, end = normEnd_;
    if (!env_.selectPeriodByRelay || !env_.selectPeriodByRelay(start, end)) return false;
    SetNormPeriod(start, end);
    return true;
}

// ---- lines ----

std::int32_t TWareOpEditor::Find(std::int32_t ware) const
{
    // Gives the first row holding the ware, or -1, which callers use to avoid a second line for
    // it.
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].wareCode == ware) return static_cast<std::int32_t>(i);
    return -1;
}

// Tells whether the ware can still be changed in this document. An unsaved document may take it.
// For a stored one the ware's history from the document's time must be empty or hold just this
// document's own entry: two entries refuse, as does a single one of another document. Without a
// history database the answer is no.
bool TWareOpEditor::IsModificationAllowed(std::int32_t ware)
{
    if (docCode_ < 0) return true;
    if (env_.historyDatabase == nullptr) return false;
    TTradeObjectInfo info;
    info.database = env_.historyDatabase;
    info.mainStore = env_.mainStore;
    info.shiftOpen = env_.shiftOpen;
    // Searches from the stored time, not createdAt, which the user may have moved in the meantime.
    const TWareHistory history(info, storedTime_, ware);
    if (history.GetHistorySize() == 0) return true;
    if (history.GetHistorySize() > 1) return false;
    const THistoryEntry& only = history.GetHistoryInfo(0);
    const THistoryKind own = kind_ == TWareOpKind::WriteOff ? THistoryKind::WriteOff : THistoryKind::Reception;
    return only.kind == own && only.docCode == docCode_;
}

// Adds a line with the present prices and makes it current. It doesn't look for the ware among the
// lines; the callers call Find first.
bool TWareOpEditor::AppendWare(std::int32_t ware)
{
    TWareOpLine line;
    line.wareCode = ware;
    ReadWareOpInfo(ware, line.name, line.unitName);
    const TWareOpSnapshot s = ReadWareOpSnapshot(ware);
    line.currentQuantity = s.quantity;
    line.currentRetailPrice = s.price;
    line.selfPrice = s.avgSelfPrice;
    line.retailPrice = s.price;
    line.origSelfPrice = s.avgSelfPrice;
    if (kind_ == TWareOpKind::WriteOff) {
        line.writeOffNorm = ReadWriteOffNorm(ware);
        if (useWriteOffNorms) {
            // Refused before the line is added, so the list and the current row stay as they were.
            if (line.writeOffNorm == 0)
                return Fail("У товара " + WareOpQuoted(line.name) + " не установлен коэффициент естественной убыли");
            line.quantity = NormAmount(line);
        }
    }
    // Outside norm mode the quantity is still empty here and its original is 0, so a line added to
    // a stored document counts as edited once a quantity is entered.
    line.origQuantity = line.quantity.value_or(0);
    lines_.push_back(std::move(line));
    current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

// False doesn't have to mean an error: a ware already listed just becomes the current line, and a
// negative code is a cancelled pick.
bool TWareOpEditor::InsertPicked(std::int32_t ware)
{
    if (readOnly_ || ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    return AppendWare(ware);
}

bool TWareOpEditor::AddFromCatalogue(std::int32_t ware)
{
    if (readOnly_ || ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    if (!IsModificationAllowed(ware)) {
        std::string name, unit;
        ReadWareOpInfo(ware, name, unit);
        // A ware without a name is shown by its code, for instance <125>.
        const std::string shown = name.empty() ? "<" + std::to_string(ware) + ">" : WareOpQuoted(name);
        prompts_.Info("Товар " + shown + " участвует в дальнейших документах и не может быть добавлен", "Информация");
        return false;
    }
    return AppendWare(ware);
}

bool TWareOpEditor::ShowCatalogue()
{
    if (!env_.pickFromCatalogue) return false;
    const bool onLine = current_ >= 0 && current_ < static_cast<std::int32_t>(lines_.size());
    // With no current line the catalogue gets -1. Whatever it returns passes through
    // AddFromCatalogue, which drops negative codes and read-only documents.
    const std::int32_t currentWare = onLine ? lines_[static_cast<std::size_t>(current_)].wareCode : -1;
    return AddFromCatalogue(env_.pickFromCatalogue(currentWare, readOnly_));
}

bool TWareOpEditor::InputBarcode(const std::string& barcode)
{
    if (!env_.findWareByBarcode) return false;
    auto [ware, several] = env_.findWareByBarcode(barcode);
    // A barcode shared by several wares needs the user's choice. Cancelling that choice ends
    // quietly, while an unknown barcode gets a message.
    if (several) ware = env_.pickMultiBarcodeWare ? env_.pickMultiBarcodeWare(barcode) : -1;
    if (several && ware < 0) return false;
    if (ware < 0) {
        prompts_.Info(rtl::Format("Товар со штрих-кодом (или GTIN) %s не найден", {barcode}), "Информация");
        return false;
    }
    // Looked up before the read-only test, so scanning also serves to find a line in a document
    // opened for viewing.
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    std::string name, unit;
    ReadWareOpInfo(ware, name, unit);
    if (readOnly_) {
        prompts_.Info("В позициях нет товара " + WareOpQuoted(name), "Информация");
        return false;
    }
    if (!IsModificationAllowed(ware)) {
        prompts_.Info("Товар " + WareOpQuoted(name) + " (штрих-код или GTIN " + barcode +
                          ") участвует в дальнейших документах и не может быть добавлен",
                      "Информация");
        return false;
    }
    return AppendWare(ware);
}

// Adds to the line's quantity rather than replacing it: an existing 2 and a received 3 make 5, and
// an empty quantity counts as 0. The result is true only if a new line was made.
bool TWareOpEditor::AddFromTerminal(std::int32_t ware, double quantity)
{
    if (readOnly_) return false;
    std::int32_t row = Find(ware);
    bool added = false;
    if (row < 0) {
        if (!AppendWare(ware)) return false;
        // AppendWare has just made the new line current, so current_ is its row.
        row = current_;
        added = true;
    }
    TWareOpLine& line = lines_[static_cast<std::size_t>(row)];
    line.quantity = line.quantity.value_or(0) + quantity;
    current_ = row;
    return added;
}

bool TWareOpEditor::TakeTerminalData(const std::map<std::int32_t, double>& wares, std::size_t unknownBarcodes,
                                     bool askClear)
{
    if (readOnly_) return false;
    // The map is sorted by ware code, so new lines appear in ascending code order. An abort on one
    // ware skips that ware and the rest are still taken.
    for (const auto& entry : wares) {
        try {
            AddFromTerminal(entry.first, entry.second);
        } catch (const rtl::EAbort&) {
        }
    }
    if (unknownBarcodes > 0)
        prompts_.Warning("С ТСД принято неизвестных штрих-кодов: " + std::to_string(unknownBarcodes) + "\r\n" +
                             "Они проигнорированы",
                         "Предупреждение");
    // The result answers whether the terminal's data may be deleted; without the question it is
    // true.
    if (!askClear) return true;
    return prompts_.Confirm("Данные успешно считаны. Удалить данные из ТСД?", kCaptionConfirm);
}

bool TWareOpEditor::SetQuantity(std::optional<double> value)
{
    if (readOnly_ || current_ < 0) return false;
    TWareOpLine& line = lines_[static_cast<std::size_t>(current_)];
    // Piece goods take whole numbers, with a little room for rounding: 2.5 is refused and empties
    // the quantity, 2.0000001 passes.
    if (value && WareOpUnitIsPiece(line.unitName) && *value - std::trunc(*value) > 0.000001) {
        line.quantity.reset();
        return Fail(kind_ == TWareOpKind::WriteOff
                        ? "Колличество товара " + WareOpQuoted(line.name) + " не может быть дробным"
                        : "Товар " + WareOpQuoted(line.name) + " не может быть оприходован с дробным количеством");
    }
    line.quantity = value;
    if (kind_ == TWareOpKind::WriteOff && useWriteOffNorms && value) {
        const double limit = NormAmount(line);
        // In norm mode a larger figure is cut without a message: with a limit of 3, typing 5
        // stores 3, and typing 2 stays 2.
        if (*value > limit) line.quantity = limit;
    }
    return true;
}

// Cost can be entered only for receptions; a write-off line keeps the one it was given when the
// line was made.
bool TWareOpEditor::SetSelfPrice(std::optional<double> value)
{
    if (readOnly_ || current_ < 0 || kind_ != TWareOpKind::Reception) return false;
    lines_[static_cast<std::size_t>(current_)].selfPrice = value;
    return true;
}

void TWareOpEditor::SetExpiryDate(TDateTime value)
{
    if (readOnly_ || current_ < 0 || kind_ != TWareOpKind::Reception) return;
    lines_[static_cast<std::size_t>(current_)].expiryDate = value;
}

bool TWareOpEditor::DeleteCurrent()
{
    if (readOnly_ || current_ < 0) return false;
    const TWareOpLine& line = lines_[static_cast<std::size_t>(current_)];
    // In a stored reception a ware that later documents use can't be taken out, since they may
    // rest on the stock it brought in.
    if (docCode_ >= 0 && kind_ == TWareOpKind::Reception && !IsModificationAllowed(line.wareCode))
        return Fail("Товар " + std::to_string(line.wareCode) + ": " + WareOpQuoted(line.name) +
                    " Участвует в дальнейших документах.\r\nИзменять его в этом документе нельзя.");
    lines_.erase(lines_.begin() + current_);
    // The next line moves up into the current row. Deleting row 2 of rows 0 to 2 steps back to 1,
    // and deleting the only line leaves -1, meaning no current line.
    if (current_ >= static_cast<std::int32_t>(lines_.size())) current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

bool TWareOpEditor::Search(const std::string& text)
{
    const std::string wanted = rtl::text::Upper(rtl::text::Trim(text));
    if (lines_.empty() || wanted.empty()) return false;
    const auto n = static_cast<std::int32_t>(lines_.size());
    const std::int32_t start = current_ < 0 ? 0 : current_;
    for (std::int32_t step = 1; step <= n; ++step) {
        // Starts after the current row, wraps round and tries the current row last: with 4 lines
        // and row 2 current the order is 3, 0, 1, 2. Repeating a search therefore walks through
        // the matches.
        const std::int32_t row = (start + step) % n;
        const TWareOpLine& line = lines_[static_cast<std::size_t>(row)];
        // A code has to match in full, a name in any part and any case, so 12 doesn't find ware
        // 125 by its code.
        if (std::to_string(line.wareCode) == wanted || rtl::text::Upper(line.name).find(wanted) != std::string::npos) {
            current_ = row;
            return true;
        }
    }
    current_ = start;
    prompts_.RingBell("");
    return false;
}

double TWareOpEditor::PrintPrice(const TWareOpLine& line) const
{
    // An empty cost prints as 0.
    return env_.printCostPrices ? line.selfPrice.value_or(0) : line.retailPrice;
}

// ---- time and checks ----

TDateTime TWareOpEditor::GetDT(bool& changed) const
{
    // A time of zero, or one less than a second from the opening time, counts as not chosen by the
    // user.
    changed = createdAt.Value() != 0 && WholeSecondApart(createdAt, opening_);
    // An untouched document gets the moment of saving: opened at 10:00 and saved at 10:20, it is
    // dated 10:20.
    return changed ? createdAt : Now();
}

bool TWareOpEditor::InCurrentShift(TDateTime moment) const
{
    // Without a shift hook the start is zero, so ordinary dates count as belonging to the current
    // shift.
    const TDateTime start = env_.shiftStart ? env_.shiftStart() : TDateTime(0.0);
    return moment.Value() >= start.Value();
}

// Runs the checks in order and stops at the first that fails. It also sets reorganize_, so it must
// run before the save methods, which may still change that flag.
bool TWareOpEditor::CheckDataValid(bool isNew)
{
    bool changed = false;
    const TDateTime dt = GetDT(changed);
    // A back-dated or edited write-off can alter the basis of later documents; a new one at the
    // present time has none after it.
    if (kind_ == TWareOpKind::WriteOff) reorganize_ = changed || !isNew;
    if (rtl::text::Trim(docNo).empty()) return Fail("Укажите номер документа");
    if (env_.inClosedPeriod && env_.inClosedPeriod(dt))
        return Fail(isNew ? "Нельзя создавать документ в закрытом периоде"
                          : "Нельзя редактировать документ в закрытом периоде");
    try {
        SliceService().CheckDTInRelay(dt);
    } catch (const rtl::EAbort&) {
        // The abort is turned into a plain refusal, so SaveDoc ends as after any other failed
        // check.
        return false;
    }
    if (lines_.empty())
        return Fail(kind_ == TWareOpKind::WriteOff || isNew ? "Введите детали документа"
                                                             : "Документ не содержит данных по товарам");
    for (const TWareOpLine& line : lines_) {
        // An empty quantity counts as 0 and is refused here.
        if (line.quantity.value_or(0) <= 0) return Fail("Количество должно быть больше нуля");
        if (kind_ == TWareOpKind::Reception && line.selfPrice.value_or(0) < 0)
            return Fail("Себестоимость должна быть неотрицательной");
    }
    // A new write-off at the opening time takes stock as it is now, so no
    // line may take more than there is; a back-dated one moves no stock.
    if (kind_ == TWareOpKind::WriteOff && isNew && !changed)
        for (const TWareOpLine& line : lines_)
            if (line.quantity.value_or(0) > line.currentQuantity + kWareOpTolerance)
                return Fail("Нельзя списать больше текущего количества");
    if (kind_ == TWareOpKind::Reception) {
        reorganize_ = false;
        if (!isNew) {
            for (const TWareOpLine& line : lines_) {
                // A line added since loading has an original quantity of 0 and so counts as edited
                // too.
                const bool edited = std::fabs(line.quantity.value_or(0) - line.origQuantity) > kWareOpTolerance ||
                                    std::fabs(line.selfPrice.value_or(0) - line.origSelfPrice) > kWareOpTolerance;
                // For a reception, edited figures matter to later documents only if some of them
                // use the ware.
                if (edited && !IsModificationAllowed(line.wareCode)) reorganize_ = true;
            }
        }
    }
    return true;
}

// ---- saving ----

void TWareOpEditor::SaveNewWriteOff()
{
    // Saves in one of two ways: a back-dated write-off is stored already marked as posted and left
    // to the reorganisation, one dated now is stored and then posted by Activate.
    TWriteOffParaDoc doc;
    doc.byWriteOffNorm = useWriteOffNorms;
    doc.docNo = DisplayedDocNo();
    doc.reason = rtl::text::Trim(reason);
    const auto snapshot = WareOpSnapshotFn();
    for (const TWareOpLine& line : lines_) doc.AppendNewDetail(line.wareCode, line.quantity.value_or(0), snapshot);
    bool changed = false;
    doc.createdAt = GetDT(changed);
    if (changed) {
        SliceService().SetReorganizingNeeded(true, doc.createdAt);
        {
            // The inner block ends the permission for hacks right after the save, before
            // CreateInOffice runs.
            data::THacksEnabled hacks;
            doc.HackSetActive(true);
            doc.SaveToDB();
        }
        doc.CreateInOffice();
    } else {
        // Noted until posted: a kill between the two steps is found at the
        // next start.
        data::TPostingAhead ahead(doc);
        doc.SaveToDB();
        try {
            doc.Activate(false);
        } catch (...) {
            // A document that couldn't be posted must not stay stored, so it is deleted and the
            // error goes on to SaveDoc.
            doc.DeleteFromDB();
            throw;
        }
    }
    // Set only once the document has been stored, so after an earlier failure the editor still
    // treats it as new.
    docCode_ = doc.code;
    data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), false);
}

template <class Doc>
void TWareOpEditor::CheckStoredUnchanged(Doc& stored, bool locked) const
{
    // The header row taken first: a save by another program after this
    // check waits for this transaction, or fails, and never slips between.
    if (locked)
        WareOpStorage().ExecSQL("update wareOps set docNo = docNo where code = ?", {Variant(docCode_)});
    stored.code = docCode_;
    // The document is loaded into the caller's object, which serves afterwards as the old state
    // whose report quantities are to be undone.
    stored.LoadFromDB();
    if (StoredStamp(stored) != storedStamp_) throw rtl::Exception(kWareOpChangedElsewhere);
}

void TWareOpEditor::SaveEditedWriteOff()
{
    TWriteOffParaDoc old;
    // A first look without the lock, so that a stale document is refused before reorganising is
    // asked for. The check is repeated under the lock inside the transaction.
    CheckStoredUnchanged(old, false);
    TWriteOffParaDoc doc;
    doc.code = docCode_;
    doc.docNo = DisplayedDocNo();
    doc.reason = rtl::text::Trim(reason);
    // The new object is built from the editor's lines, so identifiers the editor doesn't hold are
    // carried over from the stored document.
    doc.docID = old.docID;
    // Keeps the stored mark, as the editor turns its own norm mode off when loading a write-off.
    doc.byWriteOffNorm = storedNorms_;
    doc.sourceDocId = old.sourceDocId;
    bool changed = false;
    doc.createdAt = GetDT(changed);
    for (const TWareOpLine& line : lines_) {
        data::TTypicalDetail& l = doc.GetDetails().AddDetail();
        l.wareCode = line.wareCode;
        l.quantity = line.quantity.value_or(0);
        l.selfPrice = line.selfPrice.value_or(0);
        l.retailPrice = line.retailPrice;
    }
    // Starts from the earlier of the two times, because stock changes from there on: moving a
    // document from 12:00 to 09:00 means 09:00, and so does moving it back.
    SliceService().SetReorganizingNeeded(true, std::min(old.createdAt, doc.createdAt));
    data::THacksEnabled hacks;
    data::TParaTransaction tr;
    CheckStoredUnchanged(old, true);
    // Takes the old quantities out of the reports; the call after saving puts the new ones in.
    // Each uses its own document's time, as the edit may move it into another shift.
    data::UpdateWaresForReports(old.GetDetails(), InCurrentShift(old.createdAt), true);
    doc.HackSetActive(true);
    doc.SaveToDB();
    doc.CorrectInOffice();
    data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), false);
    tr.Commit();
}

// Unlike a write-off, a reception is posted by Activate even when back-dated; the request to
// reorganise follows once that has succeeded.
void TWareOpEditor::SaveNewReception()
{
    TReceptionParaDoc doc;
    doc.docNo = docNo;
    doc.reason = rtl::text::Trim(reason);
    const auto snapshot = WareOpSnapshotFn();
    // Expiry dates are stored only if the environment keeps track of them; otherwise zero is
    // written.
    for (const TWareOpLine& line : lines_)
        doc.AppendNewDetail(line.wareCode, line.quantity.value_or(0), line.selfPrice.value_or(0),
                            env_.controlExpirationDates ? line.expiryDate : TDateTime(0.0), snapshot);
    bool changed = false;
    doc.createdAt = GetDT(changed);
    reorganize_ = changed;
    data::TPostingAhead ahead(doc);
    doc.SaveToDB();
    try {
        doc.Activate(false);
    } catch (...) {
        doc.DeleteFromDB();
        throw;
    }
    docCode_ = doc.code;
    data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), false);
    if (reorganize_) SliceService().SetReorganizingNeeded(true, doc.createdAt);
}

void TWareOpEditor::SaveEditedReception()
{
    // One transaction from the undoing of the old report quantities to the
    // new ones: a failing step rolls every earlier one back with it.
    data::TParaTransaction tr;
    TReceptionParaDoc doc;
    CheckStoredUnchanged(doc, true);
    // Kept aside because createdAt is overwritten below, while the move in time still has to be
    // measured.
    const TDateTime oldTime = doc.createdAt;
    data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(oldTime), true);
    // Undoes the posting while the document still holds its old lines, so it must come before
    // Clear.
    doc.Deactivate(false);
    bool changed = false;
    doc.docNo = docNo;
    doc.createdAt = GetDT(changed);
    // A moved document calls for reorganising even if no figure changed. Half a second is allowed
    // for rounding.
    if (std::fabs(doc.createdAt.Value() - oldTime.Value()) > kWareOpSecond / 2)
        reorganize_ = true;
    doc.reason = rtl::text::Trim(reason);
    doc.GetDetails().Clear();
    for (const TWareOpLine& line : lines_) {
        data::TReceptionDetail& l = doc.GetDetails().AddDetail();
        l.wareCode = line.wareCode;
        l.quantity = line.quantity.value_or(0);
        l.selfPrice = line.selfPrice.value_or(0);
        l.expiryDate = line.expiryDate;
        // The retail price is the ware's present one, not the one the line was loaded with.
        l.retailPrice = ReadWareOpSnapshot(line.wareCode).price;
    }
    doc.SaveToDB();
    doc.Activate(true);
    data::UpdateWaresForReports(doc.GetDetails(), InCurrentShift(doc.createdAt), false);
    tr.Commit();
    // Asked for after the commit, so a save that was rolled back requests nothing.
    if (reorganize_) SliceService().SetReorganizingNeeded(true, doc.createdAt);
}

// Checks the shift, the data and the norm period, then saves, and finally reads the document back
// to renew the stamp. Failures come back as false with a message, except an abort while saving,
// which is passed on to the caller.
bool TWareOpEditor::SaveDoc()
{
    if (env_.relayInProgress && !env_.relayInProgress())
        return Fail("Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену.");
    // Decided once at the start, because a successful save sets docCode_.
    const bool isNew = docCode_ < 0;
    if (!CheckDataValid(isNew)) return false;
    // Norm mode needs a period; with both ends still zero none has been chosen.
    if (kind_ == TWareOpKind::WriteOff && useWriteOffNorms && normStart_.Value() == 0 && normEnd_.Value() == 0)
        return Fail("Необходимо выбрать период списания, для рассчета кол-во списываемого по нормам товара");
    try {
        if (kind_ == TWareOpKind::WriteOff) {
            if (isNew)
                SaveNewWriteOff();
            else
                SaveEditedWriteOff();
        } else if (isNew) {
            SaveNewReception();
        } else {
            SaveEditedReception();
        }
    } catch (const rtl::EAbort&) {
        throw;
    } catch (const std::exception& e) {
        if (isNew) docCode_ = -1;
        if (env_.log) env_.log("APP", "Исключение при сохранении " + Noun() + ": " + e.what());
        return Fail("Ошибка при сохранении " + Noun() + ":\r\n" + e.what());
    }
    // A later save from this window compares with what it stored itself.
    try {
        if (kind_ == TWareOpKind::WriteOff) {
            TWriteOffParaDoc stored;
            stored.code = docCode_;
            stored.LoadFromDB();
            storedStamp_ = StoredStamp(stored);
        } else {
            TReceptionParaDoc stored;
            stored.code = docCode_;
            stored.LoadFromDB();
            storedStamp_ = StoredStamp(stored);
        }
    } catch (const std::exception& e) {
        // The document is saved, so the result stays true. An empty stamp equals no stored
        // document, so another save from this window is refused until it is loaded again.
        storedStamp_.clear();
        if (env_.log) env_.log("APP", "Не удалось перечитать сохранённый документ: " + std::string(e.what()));
    }
    return true;
}

bool TWareOpEditor::OkAction()
{
    // A document opened for viewing has nothing to save, so the window may simply close.
    if (readOnly_) return true;
    if (!prompts_.Confirm(kSaveDocumentQuestion, kCaptionConfirm)) return false;
    if (!SaveDoc()) return false;
    // Only after a successful save, since the flag may also have been set by an attempt that
    // failed.
    if (reorganize_ && env_.reorganizeOnConfirm) env_.reorganizeOnConfirm();
    return true;
}

// Answers whether the window may close; only a document that can be changed asks first.
bool TWareOpEditor::CloseQuery()
{
    if (readOnly_) return true;
    return prompts_.Confirm(docCode_ < 0 ? "Отменить создание документа?" : "Отменить редактирование документа?",
                            kCaptionConfirm);
}

}  // namespace warehouse::editors
