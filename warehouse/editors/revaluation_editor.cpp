/*
 * Runs a price revaluation from an empty document to a stored and activated one. Rows come from a
 * stored document, a template, a draft file or the operator's choices, and each is filled from the
 * ware's current record before other prices are laid over it. Ticked rows can then be priced by a
 * markup. OkButtonClick checks and asks, and SaveAndClose builds a separate document from the
 * rows, stores and activates it, then deals with transfer files and drafts. CreateRevaluation
 * strings these steps together for a new document. The methods share the row list, the current row
 * and the document code, which is -1 until stored.
 */
#include "warehouse/editors/revaluation_editor.h"

#include <algorithm>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/base/money/utils_money.h"
#include "core/xml/xml_document.h"
#include "data/shop/warehouse_shop_storage.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "platform/os/folders.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/editors/receipt_calc.h"
#include "warehouse/shell/data_services.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/drafts.h"

namespace warehouse::editors {

using rtl::TDateTime;
using rtl::Variant;

namespace {

data::TShopStorage& RevalStorage() { return data::ParaStorage(); }

// The same rounding serves the test for an unchanged price, the stored price and the draft, so a
// price that passes as changed is also stored as changed.
double RevalMoney(double value) { return core::utils::RoundCurr(rtl::Currency::FromDouble(value)).ToDouble(); }

// A document identifier names files: only letters, digits, "-" and "_",
// so that no identifier read from a template can point elsewhere.
bool IsSafeFileStem(const std::string& id)
{
    // An empty identifier is refused because the file name would be left with the object code
    // alone. The cast below matters: isalnum is undefined for negative char values, which the
    // bytes of Cyrillic text can be.
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}


std::vector<std::int32_t> RevalCodes(const std::string& sql, const std::vector<Variant>& values = {})
{
    std::vector<std::int32_t> codes;
    for (const auto& r : RevalStorage().OpenRecordSet(sql, values).Rows) codes.push_back(data::IntOf(r[0]));
    return codes;
}

// The number as typed, a comma or a point as its separator; 0 for text
// that is no number.
double RevalTypedNumber(const std::string& text)
{
    // The whole text has to be a number, otherwise the result is 0: "12,5" gives 12.5, while
    // "12,5%" gives 0 because strtod stops before the percent sign. Trimming first keeps a
    // trailing space from failing that test.
    std::string t = rtl::text::Trim(text);
    for (char& c : t)
        if (c == ',') c = '.';
    if (t.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    return end != nullptr && *end == '\0' ? v : 0;
}

}  // namespace

std::optional<double> TRevalLine::DetailSum() const
{
    // No new price gives no sum rather than 0, so an unpriced row can be told from one whose price
    // stays. From 100 to 120 with an amount of 5 the sum is 100; a lowered price gives a negative
    // sum.
    if (!newPrice) return std::nullopt;
    return (*newPrice - oldPrice) * amount;
}

// ---- transfers ----

std::vector<std::string> SaveRevaluationForTransfer(const data::TRevaluationTradeDoc* doc,
                                                    const std::set<std::int32_t>* selection,
                                                    const TRevalTransferEnv& env)
{
    // Writes one file per receiving trade object and returns the paths. A null selection means
    // every object but the own one, whereas an empty set means none, so SaveAndClose with nothing
    // selected writes no files.
    std::vector<std::string> files;
    if (!env.mainStore || doc == nullptr) return files;
    if (!IsSafeFileStem(doc->docID))
        throw rtl::Exception("Недопустимый идентификатор документа переоценки: " + doc->docID);
    const std::string folder =
        PathWithSeparator(env.useOfficeForDocExchange ? env.outboxSubfolder : env.ioLongPath);
    if (!folder.empty() && !os::DirExists(folder) && !os::ForceFolders(folder))
        throw rtl::Exception("Не удалось создать папку " + folder);
    const auto objects = RevalStorage().OpenRecordSet("SELECT code FROM TradeObjs WHERE code <> ? ORDER BY code",
                                                      {Variant(env.ownTradeObject)});
    for (const auto& row : objects.Rows) {
        const std::int32_t object = data::IntOf(row[0]);
        if (selection != nullptr && selection->count(object) == 0) continue;
        // The XML is exported anew for each object because draftDestObjectCode is added to its
        // header; one shared tree would collect a further code with every file.
        auto xml = doc->ExportTemplateToXML(env.ownTradeObject);
        core::TXMLNode* hat = xml->GetNodeByPath("tradeDoc/hat");
        if (hat == nullptr) throw rtl::Exception("Шаблон переоценки без заголовка");
        hat->AddChild("draftDestObjectCode", std::to_string(object));
        // Document R17 for object 3 goes to R17.3, replacing a file of that name. A failure throws
        // out of the loop, and files already written for earlier objects stay.
        const std::string file = folder + doc->docID + "." + std::to_string(object);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << data::TradeDocBytes(*xml);
        if (!out) throw rtl::Exception("Не удалось записать файл " + file);
        files.push_back(file);
    }
    return files;
}

// ---- the editor ----

TRevaluationEditor::TRevaluationEditor(IExtIncomePrompts& prompts, TRevalEnv env)
    : prompts_(prompts), env_(std::move(env))
{
}

TDateTime TRevaluationEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

bool TRevaluationEditor::Fail(const std::string& text)
{
    prompts_.Error(text, kCaptionError);
    return false;
}

// Dates of -1 mean not set; the other methods test for a value above 0. This has to run before a
// template is loaded, since it wipes the template's identifier, file name and dates. The read-only
// flag and the selected trade objects are not touched.
void TRevaluationEditor::NewDocument()
{
    lines_.clear();
    current_ = -1;
    docCode_ = -1;
    fromTemplate_ = false;
    pricing_ = false;
    draftFile_.clear();
    templateId_.clear();
    commencement = TDateTime(-1.0);
    expiry = TDateTime(-1.0);
    docNo = data::TRevaluationParaDoc::GenerateNumber();
}

std::string TRevaluationEditor::Title() const
{
    if (pricing_) return "Ценообразование";
    return readOnly_ ? "Переоценка [просмотр]" : "Переоценка [создание]";
}

// A ware that is not found still gets its code into the row, but name, amount and current price
// stay as they were. The old price starts equal to the current one, and LoadFromDB puts the stored
// price over it.
void TRevaluationEditor::FillLine(TRevalLine& line, std::int32_t ware)
{
    line.wareCode = ware;
    const auto rows = RevalStorage().OpenRecordSet(
        "select name, " + data::WareQuantityField() + ", price from wares where code = ?", {Variant(ware)});
    if (!rows.Rows.empty()) {
        line.wareName = data::TextOf(rows.Rows[0][0]);
        line.amount = data::DoubleOf(rows.Rows[0][1]);
        line.currentPrice = data::DoubleOf(rows.Rows[0][2]);
    }
    line.oldPrice = line.currentPrice;
    // The functions in env_ go before the storage. With neither a function nor a
    // TWarehouseShopStorage, the two fields keep their defaults.
    auto* storage = dynamic_cast<data::TWarehouseShopStorage*>(&RevalStorage());
    if (env_.lastExtIncomePrice)
        line.lastExtIncomePrice = env_.lastExtIncomePrice(ware);
    else if (storage != nullptr)
        line.lastExtIncomePrice = storage->GetLastExternalIncomeWarePrice(ware);
    if (env_.notAutoChangePrice)
        line.notAutoChangePrice = env_.notAutoChangePrice(ware);
    else if (storage != nullptr)
        line.notAutoChangePrice = storage->GetNotAutoChangePriceStatusOfWare(ware) > 0;
}

void TRevaluationEditor::LoadFromDB(std::int32_t code)
{
    data::TRevaluationParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    lines_.clear();
    for (std::int32_t i = 0; i < doc.GetDetails().GetCount(); ++i) {
        const data::TRevaluationDetail& d = doc.GetDetails().Get(i);
        TRevalLine line;
        // Filled first, overwritten after: the name and the current price are today's, while the
        // old price and the amount are those the document was saved with.
        FillLine(line, d.wareCode);
        line.oldPrice = d.oldPrice.ToDouble();
        line.newPrice = d.GetNewPrice(rtl::Currency::FromDouble(line.currentPrice)).ToDouble();
        line.amount = d.quantity;
        lines_.push_back(std::move(line));
    }
    docNo = doc.docNo;
    commencement = doc.dateOfCommencement;
    expiry = doc.expiryDate;
    docCode_ = doc.code;
    storedTime_ = doc.createdAt;
    current_ = lines_.empty() ? -1 : 0;
}

void TRevaluationEditor::LoadFromTemplate(const std::string& fileName)
{
    // Switches off the raise-only rule in OkButtonClick and RowColours, so a template may lower
    // prices.
    fromTemplate_ = true;
    core::TXMLDocument xml;
    if (!xml.LoadFromFile(fileName)) throw rtl::Exception("Не удалось загрузить файл " + fileName);
    std::unique_ptr<data::TTradeDoc> loaded;
    try {
        loaded = data::LoadFromTemplate(xml, fileName);
    } catch (const data::EDocError&) {
        // A document error and a document of another type end in the same message, because
        // dynamic_cast of a null pointer gives null too.
        loaded.reset();
    }
    auto* templ = dynamic_cast<data::TRevaluationTradeDoc*>(loaded.get());
    if (templ == nullptr) throw rtl::Exception("Шаблон " + fileName + " не является шаблоном переоценки");
    // SaveAndClose gives this identifier to the stored document, and CreateRevaluation looks for
    // it among the stored operations to recognise a template already applied.
    templateId_ = xml.GetNodeValueByPathDef("tradeDoc/hat/docID", "");
    lines_.clear();
    for (std::int32_t i = 0; i < templ->GetDetails().GetCount(); ++i) {
        const data::TRevaluationDetail& d = templ->GetDetails().Get(i);
        TRevalLine line;
        FillLine(line, d.wareCode);  // the current stock and price
        line.newPrice = d.GetNewPrice(rtl::Currency::FromDouble(line.currentPrice)).ToDouble();
        lines_.push_back(std::move(line));
    }
    if (templ->dateOfCommencement.Value() > 0) commencement = templ->dateOfCommencement;
    if (templ->expiryDate.Value() > 0) expiry = templ->expiryDate;
    docCode_ = -1;
    // The template is treated as a draft from here on: after saving, the operator is asked whether
    // to delete this file, and neither transfer files nor an automatic draft are written.
    draftFile_ = fileName;
    current_ = lines_.empty() ? -1 : 0;
}

// Adds the file's rows to those already in the document; a ware present keeps its row and price.
// Wares missing from the catalogue are left out and reported once at the end. Unlike
// LoadFromTemplate it leaves fromTemplate_ alone, so the raise-only rule is not lifted. On an
// exception it returns false, and rows added until then remain.
bool TRevaluationEditor::LoadFromDraftFile(const std::string& fileName)
{
    try {
        core::TXMLDocument xml;
        if (!xml.LoadFromFile(fileName)) throw rtl::Exception("Не удалось загрузить XML-документ из файла " + fileName);
        auto loaded = data::LoadFromTemplate(xml, fileName);
        auto* draft = dynamic_cast<data::TRevaluationTradeDoc*>(loaded.get());
        if (draft == nullptr)
            throw rtl::Exception("Файл \"" + fileName + "\" не является шаблоном документа переоценки");
        bool skipped = false;
        for (std::int32_t i = 0; i < draft->GetDetails().GetCount(); ++i) {
            const data::TRevaluationDetail& d = draft->GetDetails().Get(i);
            if (RevalStorage().OpenRecordSet("select code from wares where code = ?", {Variant(d.wareCode)}).Rows.empty()) {
                skipped = true;
                continue;
            }
            if (Find(d.wareCode) >= 0) continue;
            AppendWareByUser(d.wareCode);
            // This is the row just appended, because the Find above has excluded the case where
            // AppendWareByUser only moves the current row.
            TRevalLine& line = lines_.back();
            line.newPrice = d.GetNewPrice(rtl::Currency::FromDouble(line.oldPrice)).ToDouble();
        }
        if (skipped)
            prompts_.Info("Шаблон загружен не полностью. Некоторые товары не были найдены в справочнике", "Информация");
        draftFile_ = fileName;
        return true;
    } catch (const std::exception& e) {
        if (env_.log) env_.log("APP", "не удалось загрузить шаблон переоценки \"" + fileName + "\": " + e.what());
        prompts_.Error(std::string("Не удалось загрузить шаблон переоценки.\r\n") + e.what(), kCaptionError);
        return false;
    }
}

// ---- lines ----

std::int32_t TRevaluationEditor::Find(std::int32_t ware) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].wareCode == ware) return static_cast<std::int32_t>(i);
    return -1;
}

// True means that a row was added. A ware already present only becomes current, which keeps one
// row per ware for whatever is added by hand, by barcode or by group.
bool TRevaluationEditor::AppendWareByUser(std::int32_t ware)
{
    if (ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    TRevalLine line;
    FillLine(line, ware);
    lines_.push_back(std::move(line));
    current_ = static_cast<std::int32_t>(lines_.size()) - 1;
    return true;
}

bool TRevaluationEditor::ShowCatalogue()
{
    if (!env_.showWareCatalog) return false;
    const bool onLine = current_ >= 0 && current_ < static_cast<std::int32_t>(lines_.size());
    std::int32_t ware = onLine ? lines_[static_cast<std::size_t>(current_)].wareCode : -1;
    std::int32_t group = -1;
    // In view mode the catalogue can be opened, but its answer is dropped. Otherwise a chosen
    // group wins over a ware and is added with its subgroups and without a question.
    if (!env_.showWareCatalog(ware, readOnly_, ware, group) || readOnly_) return false;
    if (group >= 0) return AddGroup(group, true, false);
    return AppendWareByUser(ware);
}

bool TRevaluationEditor::SetNewPrice(std::int32_t row, std::optional<double> price)
{
    if (readOnly_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    // The value is not checked here: a missing or negative price can stand in the row during
    // editing and is refused by SaveAndClose.
    lines_[static_cast<std::size_t>(row)].newPrice = price;
    return true;
}

bool TRevaluationEditor::InputBarcode(const std::string& barcode)
{
    if (!env_.findWareByBarcode) return false;
    auto found = env_.findWareByBarcode(barcode);
    std::int32_t ware = found.first;
    if (found.second) ware = env_.pickMultiBarcodeWare ? env_.pickMultiBarcodeWare(barcode) : -1;
    if (ware < 0) return false;
    const std::int32_t row = Find(ware);
    if (row >= 0) {
        current_ = row;
        return false;
    }
    if (readOnly_) {
        const std::string name = rtl::VarToStrDef(
            RevalStorage().SelectValue("select name from wares where code = ?", {ware}), "");
        return Fail("Товар " + name + " отсутствует в переоценке");
    }
    return AppendWareByUser(ware);
}

int TRevaluationEditor::AddCollected(const std::vector<std::int32_t>& wares)
{
    if (readOnly_) return 0;
    int added = 0;
    for (const std::int32_t ware : wares)
        if (Find(ware) < 0 && AppendWareByUser(ware)) ++added;
    return added;
}

bool TRevaluationEditor::DeleteLine(std::int32_t row)
{
    if (readOnly_ || pricing_ || row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    lines_.erase(lines_.begin() + row);
    // The row that moves up becomes current, or else the new last one: deleting row 4 of rows 0 to
    // 4 gives min(4, 3) = 3, and deleting the only row gives -1.
    current_ = std::min(row, static_cast<std::int32_t>(lines_.size()) - 1);
    return true;
}

TRevalRowColours TRevaluationEditor::RowColours(std::int32_t row) const
{
    TRevalRowColours c;
    if (row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return c;
    const TRevalLine& l = lines_[static_cast<std::size_t>(row)];
    if (l.notAutoChangePrice) c.row = kRevalSilver;
    // The colours foretell the refusal in OkButtonClick: a row with no new price or a lower one is
    // red unless notAutoChangePrice is set. Both conditions have to be changed together.
    if (env_.changingPriceOnlyBigWay && !fromTemplate_) {
        if ((l.newPrice && *l.newPrice >= l.oldPrice) || l.notAutoChangePrice) {
            c.newPrice = kRevalLightGreen;
        } else {
            c.oldPrice = kRevalYellow;
            c.newPrice = kRevalRed;
        }
    }
    return c;
}

void TRevaluationEditor::AddCodes(const std::vector<std::int32_t>& codes)
{
    // The set starts with the codes already in the document and grows with each insert, so a code
    // repeated in the list is added once and rows already present do not become current in
    // passing.
    std::set<std::int32_t> cache;
    for (const TRevalLine& l : lines_) cache.insert(l.wareCode);
    for (const std::int32_t code : codes)
        if (cache.insert(code).second) AppendWareByUser(code);
}

bool TRevaluationEditor::AddWaresWithoutPrices()
{
    if (readOnly_) return false;
    AddCodes(RevalCodes("SELECT code FROM wares WHERE (price IS NULL) OR (price = 0)"));
    return true;
}

bool TRevaluationEditor::AddAllWares()
{
    if (readOnly_ || !prompts_.Confirm("Добавить в документ все товары?", kCaptionConfirm)) return false;
    AddCodes(RevalCodes("SELECT code FROM wares"));
    return true;
}

void TRevaluationEditor::CollectGroup(std::int32_t group, std::vector<std::int32_t>& codes,
                                      std::set<std::int32_t>& seenGroups)
{
    // A group tree that loops back is walked once.
    if (!seenGroups.insert(group).second) return;
    // Wares of the group come before those of its subgroups, and by name within one group. The
    // query for subgroups leaves out a group that is its own parent.
    for (const std::int32_t c : RevalCodes("SELECT code FROM wares WHERE groupCode = ? ORDER BY name", {group}))
        codes.push_back(c);
    for (const std::int32_t child : RevalCodes(
             "SELECT groupCode FROM wareGroups WHERE parentGroupCode = ? AND groupCode <> parentGroupCode", {group}))
        CollectGroup(child, codes, seenGroups);
}

bool TRevaluationEditor::AddGroup(std::int32_t groupCode, bool withSubgroups, bool confirm)
{
    if (readOnly_ || groupCode < 0) return false;
    if (confirm) {
        const std::string name = rtl::VarToStrDef(
            RevalStorage().SelectValue("SELECT groupName FROM wareGroups WHERE groupCode = ?", {groupCode}), "");
        const std::string question = "Добавить товары/услуги группы \"" + name + "\"" +
                                     (withSubgroups ? ", включая товары/услуги подгрупп?" : "?");
        if (!prompts_.Confirm(question, kCaptionConfirm)) return false;
    }
    std::vector<std::int32_t> codes;
    if (withSubgroups) {
        std::set<std::int32_t> seen;
        CollectGroup(groupCode, codes, seen);
    } else {
        codes = RevalCodes("SELECT code FROM wares WHERE groupCode = ? ORDER BY name", {groupCode});
    }
    AddCodes(codes);
    return true;
}

// ---- pricing ----

bool TRevaluationEditor::StartPricing()
{
    if (lines_.empty()) return Fail("Нет товаров для ценообразования");
    // Only a mode flag: while it is set DeleteLine refuses, and CloseQuery ends the pricing
    // instead of closing.
    pricing_ = true;
    return true;
}

std::string TRevaluationEditor::MarkupText() const { return std::to_string(static_cast<long long>(env_.defExtra)); }
std::string TRevaluationEditor::RoundText() const
{
    return std::to_string(static_cast<long long>(env_.defRoundValue));
}

void TRevaluationEditor::TickAll(bool tick)
{
    // Rows with notAutoChangePrice are passed over in both directions, so their tick is neither
    // set nor cleared.
    for (TRevalLine& l : lines_)
        if (!l.notAutoChangePrice) l.doPricing = tick;
}

bool TRevaluationEditor::ToggleTick(std::int32_t row)
{
    if (row < 0 || row >= static_cast<std::int32_t>(lines_.size())) return false;
    TRevalLine& l = lines_[static_cast<std::size_t>(row)];
    if (l.notAutoChangePrice) return false;
    l.doPricing = !l.doPricing;
    return true;
}

void TRevaluationEditor::DoPricing(const std::string& markupText, const std::string& roundText, bool roundIntegers)
{
    // The sign of the number typed gives the direction: 0.5 raises and
    // -0.5 lowers, as the box reads to the operator.
    const double markup = RevalTypedNumber(markupText);
    const double step = RevalTypedNumber(roundText);
    for (TRevalLine& l : lines_) {
        // A row whose current price is 0 is skipped and keeps its tick, since a percentage of 0
        // stays 0; its price has to be typed in.
        if (!l.doPricing || l.currentPrice == 0) continue;
        double price = l.currentPrice;
        // The base is the current price, not an earlier new price, so pricing a row twice does not
        // add up. A markup of 15 turns 200 into 230 and -10 turns it into 180, before RetailRound
        // applies the step.
        price += price * markup / 100;
        l.newPrice = RetailRound(roundIntegers, step, price);
        l.doPricing = false;
    }
}

// ---- saving ----

bool TRevaluationEditor::OkButtonClick()
{
    if (readOnly_) return true;
    // A row without a new price counts as lowered. The first offending row becomes current, so the
    // operator lands on it after the message.
    if (env_.changingPriceOnlyBigWay && !fromTemplate_) {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const TRevalLine& l = lines_[i];
            const bool lowered = !l.newPrice || *l.newPrice < l.oldPrice;
            if (lowered && !l.notAutoChangePrice) {
                current_ = static_cast<std::int32_t>(i);
                return Fail("Не допускается снижение цены при переоценке товаров\r\nДля позиции № " +
                            std::to_string(i + 1) + ", товара '" + l.wareName +
                            "' новая цена изменена в меньшую сторону чем текущая цена.\r\nОткорректируйте данную "
                            "позицию.");
            }
        }
    }
    if (env_.relayInProgress && !env_.relayInProgress())
        return Fail("Смена была закрыта. Сохранить документ невозможно.");
    const TDateTime now = Now();
    // Only a start that is set and already past is moved to now; a value of -1 stays as not set.
    if (commencement.Value() > 0 && commencement < now) {
        prompts_.Warning("Дата начала действия документа меньше текущей даты и будет изменена.", "Предупреждение");
        commencement = now;
    }
    if (!prompts_.Confirm("Создать переоценку?", kCaptionConfirm)) return false;
    return SaveAndClose();
}

bool TRevaluationEditor::SaveAndClose()
{
    // Asked again after OkButtonClick, because the shift can close while the confirmation is open.
    if (env_.relayInProgress && !env_.relayInProgress())
        return Fail("Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену.");
    if (lines_.empty()) return Fail("Нет товаров для переоценки");
    if (env_.transfer.mainStore && selectedTradeObjects.empty() &&
        !prompts_.WConfirm("Не указаны торговые объекты, на которые передавать документ переоценки. Продолжить?",
                           kCaptionConfirm, true))
        return false;
    // Until SaveToDB the work is done on this local document, so a refused row leaves nothing
    // stored and current_ on the row to correct.
    data::TRevaluationParaDoc doc;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const TRevalLine& l = lines_[i];
        // A new price equal to the old one changes nothing: it counts as
        // no new price at all (a cell left at 0,00 over a price of 0).
        const bool unchanged = l.newPrice && rtl::Currency::FromDouble(RevalMoney(*l.newPrice)) ==
                                                 rtl::Currency::FromDouble(l.oldPrice);
        // With an old price of 100, a new price that rounds to 100 is refused like an empty cell.
        // Rows with notAutoChangePrice are not exempt here, unlike in the raise-only check.
        if (!l.newPrice || unchanged) {
            current_ = static_cast<std::int32_t>(i);
            return Fail("Укажите новую цену для товара " + l.wareName);
        }
        if (*l.newPrice < 0) {
            current_ = static_cast<std::int32_t>(i);
            return Fail("Укажите цену, которая больше либо равна нулю, для товара " + l.wareName);
        }
        data::TRevaluationDetail& d = doc.GetDetails().AddDetail();
        d.wareCode = l.wareCode;
        d.quantity = l.amount;
        d.oldPrice = rtl::Currency::FromDouble(l.oldPrice);
        d.newPrice = rtl::Currency::FromDouble(RevalMoney(*l.newPrice));
    }
    doc.docNo = docNo;
    // The closed-period test and the shift test below both use this one moment, the same that is
    // stored with the document.
    doc.createdAt = Now();
    if (env_.inClosedPeriod && env_.inClosedPeriod(doc.createdAt))
        return Fail("Период закрыт. Не возможно сохранить документ");
    try {
        SliceService().CheckDTInRelay(doc.createdAt);
    } catch (const rtl::EAbort&) {
        return false;
    }
    if (commencement.Value() > 0) doc.dateOfCommencement = commencement;
    if (expiry.Value() > 0) doc.expiryDate = expiry;
    if (!templateId_.empty()) doc.docID = templateId_;
    try {
        data::TPostingAhead ahead(doc);
        doc.SaveToDB();
        docCode_ = doc.code;
        storedTime_ = doc.createdAt;
        try {
            // Storing and activating are separate steps. If activation fails, the stored document
            // is deleted and the code goes back to -1 before the exception moves on, so the editor
            // does not take the failed document for a stored one.
            doc.Activate(false);
        } catch (...) {
            doc.DeleteFromDB();
            docCode_ = -1;
            throw;
        }
    } catch (const rtl::EAbort&) {
        // An abort passes up to the caller instead of being shown as a save error.
        throw;
    } catch (const std::exception& e) {
        if (env_.log) env_.log("APP", std::string("Ошибка при сохранении переоценки: ") + e.what());
        return Fail(std::string("Ошибка при сохранении переоценки:\r\n") + e.what());
    }
    // The revaluation is stored and active from here on, so a failed transfer, draft or file
    // deletion is only reported and no longer turns the result into false.
    transferFiles_.clear();
    if (draftFile_.empty()) {
        if (env_.transfer.mainStore) {
            try {
                transferFiles_ = SaveRevaluationForTransfer(&doc, &selectedTradeObjects, env_.transfer);
            } catch (const std::exception& e) {
                prompts_.Error(std::string("Не удалось записать шаблоны переоценки: ") + e.what(), kCaptionError);
            }
        } else if (env_.autocreateRevalTemp) {
            SaveDraft(true, false);
        }
    } else if (prompts_.Confirm("Переоценка создана. Удалить черновик?", kCaptionConfirm)) {
        if (os::DeleteFile(draftFile_))
            draftFile_.clear();
        else
            prompts_.Error("Не удалось удалить черновик", kCaptionError);
    }
    if (prompts_.Confirm("Печатать документ?", kCaptionConfirm) && env_.print) env_.print();
    return true;
}

bool TRevaluationEditor::CloseQuery()
{
    // During pricing a request to close only leaves that mode, and false keeps the window open. A
    // second request then reaches the checks below.
    if (pricing_) {
        pricing_ = false;
        return false;
    }
    if (readOnly_) return true;
    return prompts_.Confirm("Отменить переоценку?", kCaptionConfirm);
}

std::vector<std::string> TRevaluationEditor::DraftLines() const
{
    data::TRevaluationTradeDoc draft;
    // A document not yet stored gets the present moment, a stored one the moment it was saved
    // with.
    draft.createdAt = docCode_ < 0 ? Now() : storedTime_;
    for (const TRevalLine& l : lines_) {
        data::TRevaluationDetail& d = draft.GetDetails().AddDetail();
        d.wareCode = l.wareCode < 0 ? 0 : l.wareCode;
        d.quantity = l.amount;
        d.oldPrice = rtl::Currency::FromDouble(l.oldPrice);
        // A row without a new price is kept in the draft with a negative amount in place of the
        // price, so the list of wares stays whole.
        d.newPrice = l.newPrice ? rtl::Currency::FromDouble(RevalMoney(*l.newPrice)) : rtl::Currency::FromRaw(-10000);
    }
    return DraftXmlLines(*draft.ExportTemplateToXML(env_.transfer.ownTradeObject));
}

std::string TRevaluationEditor::SaveDraft(bool silent, bool autoSave)
{
    // An empty result means that no file was written, either for want of a saver or after an
    // error. The silent flag drops only the success message; errors are shown in any case.
    if (!env_.saveDraftFile) return {};
    try {
        const std::string file = env_.saveDraftFile(DraftLines(), autoSave);
        if (!silent) prompts_.Info("Черновик сохранён в файл " + file, "Информация");
        return file;
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), "Ошибка сохранения черновика");
        return {};
    }
}

// ---- creating ----

bool CreateRevaluation(const std::string& fileName, std::int32_t& code, bool priceOrder, IExtIncomePrompts& prompts,
                       const TRevalEnv& env, const std::function<bool(TRevaluationEditor&)>& run)
{
    // Set before anything can fail, so each early return leaves the caller with -1.
    code = -1;
    if (!fileName.empty() && !os::FileExists(fileName)) {
        prompts.Error(std::string(priceOrder ? "Файл приказа о переоценки " : "Файл шаблона переоценки ") + fileName +
                          " не найден",
                      kCaptionError);
        return false;
    }
    TRevaluationEditor editor(prompts, env);
    editor.NewDocument();
    if (!fileName.empty()) {
        try {
            editor.LoadFromTemplate(fileName);
        } catch (const std::exception& e) {
            prompts.Error(e.what(), kCaptionError);
            return false;
        }
    }
    // Only a template with an identifier can have been applied: every stored
    // operation without one would otherwise block new revaluations.
    if (!editor.TemplateId().empty() &&
        data::IntOf(RevalStorage().SelectValue("select count(*) from WareOps where docID = ?",
                                               {editor.TemplateId()})) > 0) {
        // Either answer ends without a new revaluation; the question decides only whether the
        // template file is deleted.
        if (prompts.Confirm("Данный шаблон переоценки уже применён. Удалить шаблон переоценки?", kCaptionConfirm))
            os::DeleteFile(fileName);
        return false;
    }
    editor.docNo = data::TRevaluationParaDoc::GenerateNumber();
    editor.SetReadOnly(false);
    // The callback shows the editor and reports whether it was accepted. The document code is
    // tested as well, because it stays -1 until SaveAndClose has stored the document.
    if (!run || !run(editor)) return false;
    code = editor.DocCode();
    return code >= 0;
}

}  // namespace warehouse::editors
