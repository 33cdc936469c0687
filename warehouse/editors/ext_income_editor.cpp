/*
 * Holds the logic of the supplier receipt editor: one header row and a table of lines in memory,
 * filled from a new document, a stored receipt, a request, a terminal or a draft. Typed values go
 * through TypeValue, and calculated columns follow from the header's tax settings. OkButtonClick
 * runs the checks, chooses SaveNewDoc or SaveExistingDoc, and those store the receipt with a
 * revaluation for changed retail prices. Snapshots taken after opening and saving tell whether
 * anything changed. NewDocument or LoadFromDB must run first, because the other methods expect an
 * open header row.
 */
#include "warehouse/editors/ext_income_editor.h"

#include <cmath>
#include <optional>
#include <sstream>
#include <utility>

#include "core/base/money/utils_money.h"
#include "core/drivers/nirt_driver.h"
#include "core/xml/xml_document.h"
#include "data/shop/shop_storage.h"
#include "data/shop/ware_record.h"
#include "data/tradedocs/storage/para_docs.h"
#include "data/tradedocs/storage/revaluation_para_doc.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/para_incomes.h"
#include "warehouse/shell/receipt_links_seam.h"
#include "warehouse/shell/slice_service.h"
#include "warehouse/shell/stock_windows_seam.h"
#include "warehouse/shell/drafts.h"

namespace warehouse::editors {

namespace {
// The terminal library's answer for a call it does not have.
constexpr std::int32_t kDctFunctionUnsupported = -10;
}  // namespace

using db::TFieldType;
using rtl::TDateTime;
using rtl::Variant;

namespace {

// Date values count days, so one second is a day divided by its seconds, 1/86400.
constexpr double kOneSecond = 1.0 / rtl::kSecsPerDay;

// Whole seconds apart (a date changed by less than a second is the same).
bool SameToTheSecond(TDateTime a, TDateTime b) { return std::fabs(a - b) < kOneSecond; }

// Keeps "not filled" apart from zero, which the sum calculations need: a missing price is not a
// price of 0. SetOpt is the way back.
std::optional<double> OptFloat(const db::TField& f)
{
    if (f.IsNull()) return std::nullopt;
    return f.AsFloat();
}

void SetOpt(db::TField& f, std::optional<double> v)
{
    if (v)
        f.SetAsFloat(*v);
    else
        f.Clear();
}

// Prices are compared as whole currency units, because two doubles that show the same amount may
// differ in their last bits and would then count as a price change.
std::int64_t MoneyUnits(double amount) { return core::utils::CurrToUnits(rtl::Currency::FromDouble(amount)); }

std::string MoneyText(double amount) { return rtl::Format("%m", {rtl::Currency::FromDouble(amount)}); }

data::TShopStorage& Storage() { return data::ParaStorage(); }

// Reads the stock at the moment of the call. The column comes from WareQuantityField, so the name
// must not be written into the select by hand.
double WareStock(std::int32_t ware)
{
    return data::DoubleOf(
        Storage().SelectValue("select " + data::WareQuantityField() + " from Wares where Code = ?", {ware}));
}

// The last purchase price of the ware on any income document.
double LastIncomePrice(std::int32_t ware)
{
    data::TShopStorage& s = Storage();
    // Newest document first and limited to one row by the adapter, which puts the limit into the
    // form its database understands.
    const db::TDeskRows rows = s.OpenRecordSet(
        s.Adapter().FirstRows("select wic.incPrice from wareComings wc join waresInComings wic on wc.code = "
                              "wic.wareComingCode where wic.wareCode = ? order by wc.dateTime desc",
                              1),
        {ware});
    // A ware that was never bought gives 0, not an error.
    return rows.Rows.empty() ? 0.0 : data::DoubleOf(rows.Rows[0][0]);
}

// The unpost and delete of a stored revaluation inside the caller's
// transaction (hack mode on).
void DropRevaluation(data::TRevaluationParaDoc& reval)
{
    // The posting is undone before the rows are deleted. The caller must already have hack mode
    // and a transaction open, as SaveExistingDoc and DeleteExternalIncome do, so that a failure
    // rolls back together with the receipt's own changes.
    reval.HackSetActive(false);
    reval.DeleteInOffice();
    reval.DeleteFromDB();
}

}  // namespace

// The tables are only described here; they hold no rows until NewDocument or LoadFromDB opens
// them. The tolerance is read once and used for every typed value afterwards.
TExtIncomeEditor::TExtIncomeEditor(IExtIncomePrompts& prompts, TExtIncomeEnv env)
    : prompts_(prompts), env_(std::move(env))
{
    tolerance_ = SumTolerance();
    DefineTables();
}

TExtIncomeEditor::~TExtIncomeEditor() = default;

// Plain fields are stored in the row, while fkCalculated ones are filled by CalcHat and
// CalcDetails. Both handlers capture this, so the tables must not outlive the editor or be used
// from a copy of it.
void TExtIncomeEditor::DefineTables()
{
    data::TMemTable& h = mtHat_;
    h.AddField("createdAt", TFieldType::ftDateTime);
    h.AddField("docNo", TFieldType::ftString, 32);
    h.AddField("providerCode", TFieldType::ftInteger);
    h.AddField("providerDocNo", TFieldType::ftString, 32);
    h.AddField("providerDocDT", TFieldType::ftDateTime);
    h.AddField("providerInvoiceDocNo", TFieldType::ftString, 32);
    h.AddField("providerInvoiceDocDT", TFieldType::ftDateTime);
    h.AddField("nds", TFieldType::ftFloat);
    h.AddField("includeNDS", TFieldType::ftBoolean);
    h.AddField("ndsRoundByItem", TFieldType::ftBoolean);
    h.AddField("Notes", TFieldType::ftString, 250);
    h.AddField("UseWareVAT", TFieldType::ftBoolean);
    h.AddField("OrgName", TFieldType::ftString, 32);
    h.AddField("SourceDocNo", TFieldType::ftString, 32);
    h.AddField("SourceDocDT", TFieldType::ftDateTime);
    h.CreateField("ndsTax", TFieldType::ftString, 50, db::TFieldKind::fkCalculated);
    h.OnCalcFields = [this](db::TDataSet& ds) { CalcHat(ds); };

    data::TMemTable& d = mtDetails_;
    d.AddField("wareCode", TFieldType::ftInteger);
    d.AddField("wareName", TFieldType::ftString, 128);
    d.AddField("ExtIdentifier", TFieldType::ftString, 50);
    d.AddField("unitCode", TFieldType::ftInteger);
    d.AddField("unitName", TFieldType::ftString, 32);
    d.AddField("unitIsPiece", TFieldType::ftBoolean);
    d.AddField("wareNDS", TFieldType::ftFloat);
    d.AddField("curQuantity", TFieldType::ftFloat);
    d.AddField("retailPrice", TFieldType::ftFloat);
    d.AddField("lastIncomePrice", TFieldType::ftFloat);
    d.AddField("incomeQuantity", TFieldType::ftFloat);
    d.AddField("incomePrice", TFieldType::ftFloat);
    d.AddField("incomeSum", TFieldType::ftFloat);
    d.AddField("AlcoVolume", TFieldType::ftFloat);
    d.AddField("AlcoImporterCode", TFieldType::ftInteger);
    d.AddField("AlcoWareTypeCode", TFieldType::ftInteger);
    d.AddField("IsAlco", TFieldType::ftBoolean);
    d.AddField("ManufacturerCode", TFieldType::ftInteger);
    d.AddField("OldRetailPrice", TFieldType::ftFloat);
    d.AddField("LocalGroupExtra", TFieldType::ftFloat);
    d.AddField("ExpiryDate", TFieldType::ftDateTime);
    d.AddField("NotAutoChangePrice", TFieldType::ftBoolean);
    // These names are repeated as string literals in CalcDetails, including the spelling
    // "AcloDecalitres"; a change here must be made there too.
    for (const char* name : {"clearPrice", "priceWithNDS", "incomeSumWithoutTaxes", "incomeNDS", "incomeNDSSum",
                             "calcIncomeSum", "calcSumByOldPrice", "retailSum", "AcloDecalitres"})
        d.CreateField(name, TFieldType::ftFloat, 0, db::TFieldKind::fkCalculated);
    d.CreateField("AlcoImporterName", TFieldType::ftString, 250, db::TFieldKind::fkCalculated);
    d.OnCalcFields = [this](db::TDataSet& ds) { CalcDetails(ds); };
}

// Gathers the tax switches for the sum calculations. VAT usage comes from the environment, the
// other two flags from the header row. While the header has no row yet, they keep the defaults of
// TReceiptVat, so a calculation started early does not read a missing row.
TReceiptVat TExtIncomeEditor::Vat() const
{
    TReceiptVat v;
    v.vatUsage = env_.vatUsage;
    auto& hat = const_cast<data::TMemTable&>(mtHat_);
    if (hat.Active() && hat.RecordCount() > 0) {
        v.includeNDS = mtHat_.FieldByName("includeNDS").AsBoolean();
        v.ndsRoundByItem = mtHat_.FieldByName("ndsRoundByItem").AsBoolean();
    }
    return v;
}

void TExtIncomeEditor::CalcHat(db::TDataSet& ds)
{
    ds.FieldByName("ndsTax").SetAsString(editors::VatText(env_.vatUsage, env_.vatUsage && env_.perWareVat,
                                                          OptFloat(ds.FieldByName("nds")),
                                                          ds.FieldByName("includeNDS").AsBoolean()));
}

// Feeds the line's stored fields to ComputeLineSums and writes the results back as calculated
// columns. Empty input stays empty through OptFloat, and an empty result clears its column. Since
// Vat() reads the header, a changed tax setting reaches a line only when that line is calculated
// again, which is why TaxesChanged posts every line.
void TExtIncomeEditor::CalcDetails(db::TDataSet& ds)
{
    TLineInput in;
    in.price = OptFloat(Field(ds, "incomePrice"));
    in.quantity = OptFloat(Field(ds, "incomeQuantity"));
    in.sum = OptFloat(Field(ds, "incomeSum"));
    in.retailPrice = OptFloat(Field(ds, "retailPrice"));
    in.oldRetailPrice = Field(ds, "OldRetailPrice").AsFloat();
    in.wareNDS = Field(ds, "wareNDS").AsFloat();
    const TLineSums s = ComputeLineSums(Vat(), in);
    SetOpt(Field(ds, "clearPrice"), s.clearPrice);
    SetOpt(Field(ds, "priceWithNDS"), s.priceWithNDS);
    SetOpt(Field(ds, "incomeSumWithoutTaxes"), s.incomeSumWithoutTaxes);
    SetOpt(Field(ds, "incomeNDSSum"), s.incomeNDSSum);
    SetOpt(Field(ds, "calcIncomeSum"), s.calcIncomeSum);
    SetOpt(Field(ds, "calcSumByOldPrice"), s.calcSumByOldPrice);
    SetOpt(Field(ds, "retailSum"), s.retailSum);
    if (env_.allowAlcoWares && Field(ds, "IsAlco").AsBoolean()) {
        // The importer's name depends on two codes, so both form the cache key. An empty
        // manufacturer gets the key value -1000, which is also what the importerName callback
        // receives.
        const db::TField& m = Field(ds, "ManufacturerCode");
        if (env_.importerName) {
            // The names do not change while the window is open: each is
            // read once.
            const std::pair<std::int32_t, std::int32_t> key{Field(ds, "AlcoImporterCode").AsInteger(),
                                                            m.IsNull() ? -1000 : m.AsInteger()};
            auto it = importerNames_.find(key);
            if (it == importerNames_.end())
                it = importerNames_.emplace(key, env_.importerName(key.first, key.second)).first;
            Field(ds, "AlcoImporterName").SetAsString(it->second);
        }
        // Ten litres make a decalitre: 20 bottles with a volume of 0.5 give 20 * 0.5 / 10 = 1. An
        // empty quantity leaves the column unset.
        if (in.quantity)
            Field(ds, "AcloDecalitres").SetAsFloat(*in.quantity * Field(ds, "AlcoVolume").AsFloat() / 10);
    }
}

// Remembers the field pointers of the lines table, because CalcDetails and FillWare ask for the
// same names again for each line. The address test matters: another dataset passed to a handler
// must get its own fields, not pointers into mtDetails_.
db::TField& TExtIncomeEditor::Field(db::TDataSet& ds, const char* name)
{
    if (&ds != &mtDetails_) return ds.FieldByName(name);
    db::TField*& f = detailFields_[name];
    if (!f) f = &ds.FieldByName(name);
    return *f;
}

TDateTime TExtIncomeEditor::Now() const { return env_.now ? env_.now() : rtl::Now(); }

// Copies both tables as the state to compare with. It has to be called after loading and after
// each successful save; otherwise IsDataSetsModified would report the load or the saved changes as
// edits.
void TExtIncomeEditor::TakeSnapshots()
{
    hatSnapshot_ = mtHat_.Clone();
    detailsSnapshot_ = mtDetails_.Clone();
}

// Ends an edit still open in either table, so that code which moves through the lines or compares
// them sees the values just typed. A table that is only being browsed is left alone.
void TExtIncomeEditor::PostAll()
{
    for (data::TMemTable* t : {&mtHat_, &mtDetails_})
        if (t->State() == db::TDataSetState::dsEdit || t->State() == db::TDataSetState::dsInsert) t->Post();
}

// Resets the document's identity, opens both tables empty and fills one header row. The code -1
// marks a document not stored yet, and many methods branch on docCode_ < 0. The snapshot comes
// last, so the prepared defaults do not count as changes.
void TExtIncomeEditor::NewDocument()
{
    docCode_ = -1;
    newDocument_ = true;
    storedDate_ = TDateTime(-1.0);
    linkedReval_ = -1;
    source_ = TLineSource::None;
    pricingDone_ = false;
    mtHat_.OpenEmpty();
    mtDetails_.OpenEmpty();
    mtHat_.Append();
    mtHat_.FieldByName("OrgName").SetAsString(env_.orgName);
    // Provider 0 is preset only when the database marks it as a supplier of wares; otherwise the
    // field stays empty for the user to choose.
    if (data::BoolOf(Storage().SelectValue("select isWareProvider from providers where providerCode = 0")))
        mtHat_.FieldByName("providerCode").SetAsInteger(0);
    mtHat_.FieldByName("docNo").SetAsString(data::GenerateDocNo(data::kSeqComings));
    // With a rate for each ware the header's rate stays empty, since the lines bring their own.
    // With one rate for the document it is the default rate, or 0 when useNDS is off.
    if (env_.vatUsage && !env_.perWareVat) mtHat_.FieldByName("nds").SetAsFloat(env_.useNDS ? env_.defNDS : 0);
    // The same moment goes into created_ and into the header. DocumentDate and IsBackDated later
    // compare the two to learn whether the user changed the date.
    created_ = Now();
    mtHat_.FieldByName("createdAt").SetAsDateTime(created_);
    mtHat_.FieldByName("UseWareVAT").SetAsBoolean(env_.vatUsage && env_.perWareVat);
    mtHat_.Post();
    TakeSnapshots();
}

// Fills the current line from the catalogue; the row must already be in insert or edit state.
// While LoadFromDB reads a stored receipt, the ware, unit, stock and last price come from maps it
// filled in advance; at other times each is selected on its own. Quantity and purchase price are
// left to the caller.
void TExtIncomeEditor::FillWare(std::int32_t wareCode)
{
    data::TWareRecord w;
    // Outside a stored load the iterator is set to end() on purpose, so the map is ignored and the
    // ware is read from the database.
    const auto loaded = readingStored_ ? loadedWares_.find(wareCode) : loadedWares_.end();
    if (loaded != loadedWares_.end())
        w = loaded->second;
    else
        Storage().LoadWare(wareCode, w, 0, true);
    db::TDataSet& d = mtDetails_;
    Field(d, "wareCode").SetAsInteger(w.Code);
    Field(d, "wareName").SetAsString(w.Name);
    Field(d, "unitCode").SetAsInteger(w.UnitsCode);
    Field(d, "unitName").SetAsString(w.UnitsName);
    // The warehouse's catalogue leaves the unit's piece flag unset: the
    // unit dictionary says it.
    const auto unitIsPiece = [&w] {
        return data::BoolOf(
            Storage().SelectValue("select ISPIECE from UNITDICT where CODE = ?", {Variant(w.UnitsCode)}));
    };
    if (readingStored_) {
        // A stored receipt's lines share a few units: each is read once.
        auto unit = loadedUnitPieces_.find(w.UnitsCode);
        if (unit == loadedUnitPieces_.end()) unit = loadedUnitPieces_.emplace(w.UnitsCode, unitIsPiece()).first;
        Field(d, "unitIsPiece").SetAsBoolean(unit->second);
    } else {
        Field(d, "unitIsPiece").SetAsBoolean(unitIsPiece());
    }
    double nds = 0;
    // The rate is 0 with VAT off, the ware's own with a rate for each ware, and otherwise the
    // header's. The header must therefore be filled before the first line is added.
    if (env_.vatUsage) nds = env_.perWareVat ? w.VatRate : mtHat_.FieldByName("nds").AsFloat();
    Field(d, "wareNDS").SetAsFloat(nds);
    // The pair holds the stock first and the last purchase price second. A ware not found in the
    // map costs two selects instead.
    const auto known = prefetched_.find(wareCode);
    const bool have = known != prefetched_.end();
    Field(d, "curQuantity").SetAsFloat(have ? known->second.first : WareStock(wareCode));
    Field(d, "AlcoVolume").SetAsFloat(w.AlcoVolume);
    Field(d, "AlcoImporterCode").SetAsInteger(w.AlcoImporterCode);
    Field(d, "AlcoWareTypeCode").SetAsInteger(w.AlcoWareTypeCode);
    Field(d, "IsAlco").SetAsBoolean(w.IsAlco);
    Field(d, "ManufacturerCode").SetAsInteger(w.ManufacturerCode);
    Field(d, "retailPrice").SetAsFloat(w.Price.ToDouble());
    // Both retail columns start at the catalogue price. retailPrice is then open to change, while
    // OldRetailPrice stays as the value that OkButtonClick compares with when lowering prices is
    // not allowed.
    Field(d, "OldRetailPrice").SetAsFloat(w.Price.ToDouble());
    Field(d, "lastIncomePrice").SetAsFloat(have ? known->second.second : LastIncomePrice(wareCode));
    Field(d, "ExtIdentifier").SetAsString(w.ExtIdentifier);
    Field(d, "LocalGroupExtra").SetAsFloat(env_.localGroupExtra ? env_.localGroupExtra(wareCode) : 0);
    Field(d, "NotAutoChangePrice").SetAsBoolean(env_.notAutoChangePrice && env_.notAutoChangePrice(wareCode));
}

void TExtIncomeEditor::LoadFromDB(std::int32_t code)
{
    // A stored receipt is read a select a line (the ware, its unit, its
    // group): one reading transaction for them all, each kept prepared,
    // instead of a transaction started and committed for every one.
    const data::TShopReadRun reads(&Storage().Adapter());
    // Reads the stored receipt, fills the header, prefetches ware data, then builds the lines. The
    // order matters: FillWare and Vat() read the header, so it is posted before the first line,
    // and the maps must be full before FillWare looks into them.
    TExtIncomeParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    docCode_ = doc.code;
    docId_ = doc.docID;
    storedDate_ = doc.createdAt;
    linkedReval_ = doc.GetLinkedRevalDocCode();
    reversed_ = doc.reversed != 0;
    reverseDate_ = doc.reverseDate;
    // A reversed receipt can only be viewed, whatever mode the editor was opened in.
    if (reversed_) readOnly_ = true;
    newDocument_ = false;
    sourceDocId_ = doc.sourceDocId;
    loading_ = true;
    // Lowers the flag on every way out, an exception included, so a failed load does not leave the
    // editor in its loading state.
    struct TLoadingOff {
        bool& flag;
        ~TLoadingOff() { flag = false; }
    } loadingOff{loading_};
    mtHat_.OpenEmpty();
    mtDetails_.OpenEmpty();
    mtHat_.Append();
    // The source id may belong to a document that is no longer stored; then the two source fields
    // simply stay empty.
    if (!sourceDocId_.empty()) {
        const db::TDeskRows rows =
            Storage().OpenRecordSet("select DocNo, DateTime from WareComings where DocID = ?", {sourceDocId_});
        if (!rows.Rows.empty()) {
            mtHat_.FieldByName("SourceDocNo").SetAsString(data::TextOf(rows.Rows[0][0]));
            mtHat_.FieldByName("SourceDocDT").SetAsDateTime(data::MomentOf(rows.Rows[0][1]));
        }
    }
    mtHat_.FieldByName("OrgName").SetAsString(env_.orgName);
    mtHat_.FieldByName("createdAt").SetAsDateTime(doc.createdAt);
    mtHat_.FieldByName("docNo").SetAsString(doc.docNo);
    mtHat_.FieldByName("providerCode").SetAsInteger(doc.providerCode);
    mtHat_.FieldByName("providerDocNo").SetAsString(doc.providerDocNo);
    // Dates not above 0 stand for "none", as FillDoc stores -1 for an empty field. Leaving the
    // field empty here keeps that value from appearing as a real date.
    if (doc.providerDocDT.Value() > 0) mtHat_.FieldByName("providerDocDT").SetAsDateTime(doc.providerDocDT);
    if (doc.providerInvoiceDocDT.Value() > 0)
        mtHat_.FieldByName("providerInvoiceDocDT").SetAsDateTime(doc.providerInvoiceDocDT);
    mtHat_.FieldByName("providerInvoiceDocNo").SetAsString(doc.providerInvoiceDocNo);
    const bool perWare = env_.vatUsage && env_.perWareVat;
    mtHat_.FieldByName("UseWareVAT").SetAsBoolean(perWare);
    // With a rate for each ware the header's stored rate is hidden as 0; the real rates are in the
    // lines.
    mtHat_.FieldByName("nds").SetAsFloat(perWare ? 0 : doc.nds);
    mtHat_.FieldByName("includeNDS").SetAsBoolean(doc.includeNDS);
    mtHat_.FieldByName("Notes").SetAsString(doc.notes);
    mtHat_.FieldByName("ndsRoundByItem").SetAsBoolean(doc.ndsRoundByItem);
    mtHat_.Post();
    const TReceiptVat vat = Vat();
    const auto& lines = doc.GetDetails();
    PrefetchWares(doc.code);
    // Empties the maps and ends the stored mode on every way out. The maps hold one moment's data,
    // so a later FillWare that used them would show old stock and prices.
    struct TPrefetchBack {
        std::map<std::int32_t, std::pair<double, double>>& m;
        std::map<std::int32_t, bool>& units;
        std::map<std::int32_t, data::TWareRecord>& wares;
        bool& reading;
        ~TPrefetchBack()
        {
            m.clear();
            units.clear();
            wares.clear();
            reading = false;
        }
    } prefetchBack{prefetched_, loadedUnitPieces_, loadedWares_, readingStored_};
    readingStored_ = true;
    // Every line's ware as LoadWare gives it, in one select.
    loadedWares_ = Storage().LoadWaresFrom("FROM waresInComings l JOIN Wares w ON w.Code = l.wareCode",
                                           "l.wareComingCode = ?", {Variant(doc.code)}, 0);
    mtDetails_.DisableControls();
    // Each line is worked out once when it is read, not on every field
    // filled.
    mtDetails_.AutoCalcFields = false;
    struct TCalcBack {
        data::TMemTable& t;
        ~TCalcBack() { t.AutoCalcFields = true; }
    } calcBack{mtDetails_};
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TExtIncomeDetail& l = lines.Get(i);
        mtDetails_.Append();
        FillWare(l.wareCode);
        Field(mtDetails_, "incomeQuantity").SetAsFloat(l.quantity);
        Field(mtDetails_, "incomePrice").SetAsFloat(l.incPrice);
        Field(mtDetails_, "retailPrice").SetAsFloat(l.retailPrice);
        // FillWare has just written today's catalogue price into both retail columns; the
        // receipt's own stored prices replace it, so the line shows what was valid when the
        // receipt was made.
        Field(mtDetails_, "OldRetailPrice").SetAsFloat(l.oldRetPrice);
        if (l.expiryDate.Value() != 0) Field(mtDetails_, "ExpiryDate").SetAsDateTime(l.expiryDate);
        Field(mtDetails_, "wareNDS").SetAsFloat(env_.vatUsage ? l.vatValue : 0);
        // The sum is worked out again from price, quantity and rate. A line without VAT is a
        // rounded product, so 2.5 at 4.10 gives 10.25; a line with VAT goes through LineTotal,
        // which also takes the header's tax flags.
        Field(mtDetails_, "incomeSum").SetAsFloat(
            l.vatValue == 0 ? RoundMoney2(l.incPrice * l.quantity) : LineTotal(vat, l.vatValue, l.incPrice, l.quantity));
        mtDetails_.Post();
    }
    mtDetails_.EnableControls();
    mtDetails_.First();
    TakeSnapshots();
}

// Fills prefetched_ for the wares of one stored receipt. The first select creates an entry for
// each ware with its stock and a price of 0; the second only completes entries that exist, so the
// two must stay in this order.
void TExtIncomeEditor::PrefetchWares(std::int32_t receiptCode)
{
    // The stock and the last purchase price of every ware of the stored
    // lines in two selects, not two a line. Both start from the receipt's
    // own lines: Firebird reads "in (select ...)" as a look-up for every
    // row of the outer table, so that form read the whole catalogue and
    // every supply line ever stored to open one receipt.
    data::TShopStorage& s = Storage();
    for (const auto& r : s.OpenRecordSet("select w.Code, w." + data::WareQuantityField() +
                                             " from waresInComings l join Wares w on w.Code = l.wareCode "
                                             "where l.wareComingCode = ?",
                                         {receiptCode})
                             .Rows)
        prefetched_[data::IntOf(r[0])] = {data::DoubleOf(r[1]), 0.0};
    std::set<std::int32_t> priced;
    for (const auto& r : s.OpenRecordSet("select wic.wareCode, wic.incPrice from (select distinct wareCode from "
                                         "waresInComings where wareComingCode = ?) l join waresInComings wic on "
                                         "wic.wareCode = l.wareCode join wareComings wc on wc.code = "
                                         "wic.wareComingCode order by wc.dateTime desc",
                                         {receiptCode})
                             .Rows) {
        const std::int32_t ware = data::IntOf(r[0]);
        // Rows come newest first, so the first one met for a ware holds its last price and the
        // older ones are skipped. For a ware with rows 120, 110 and 95 the map gets 120.
        if (!priced.insert(ware).second) continue;
        auto it = prefetched_.find(ware);
        if (it != prefetched_.end()) it->second.second = data::DoubleOf(r[1]);
    }
}

// Turns a supplier request into lines of the new receipt. It edits an existing header row, so
// NewDocument has to come first. The request's id is kept in sourceDocId_, which FillDoc later
// stores as the receipt's source.
void TExtIncomeEditor::LoadFromRequest(std::int32_t requestCode)
{
    TRequestParaDoc request;
    request.code = requestCode;
    request.LoadFromDB();
    sourceDocId_ = request.docID;
    source_ = TLineSource::Request;
    loading_ = true;
    struct TLoadingOff {
        bool& flag;
        ~TLoadingOff() { flag = false; }
    } loadingOff{loading_};
    mtHat_.Edit();
    mtHat_.FieldByName("providerCode").SetAsInteger(request.supplierCode);
    const db::TDeskRows rows =
        Storage().OpenRecordSet("select DocNo, DateTime from WareComings where DocID = ?", {sourceDocId_});
    if (!rows.Rows.empty()) {
        mtHat_.FieldByName("SourceDocNo").SetAsString(data::TextOf(rows.Rows[0][0]));
        mtHat_.FieldByName("SourceDocDT").SetAsDateTime(data::MomentOf(rows.Rows[0][1]));
    }
    mtHat_.Post();
    const auto& lines = request.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        // A ware occurs once in a receipt. If the request names it again, the first line and its
        // quantity stay and the later one is passed over.
        if (mtDetails_.Locate("wareCode", Variant(lines.Get(i).wareCode), {})) continue;
        mtDetails_.Append();
        FillWare(lines.Get(i).wareCode);
        // The price stays empty, because the request contributes only wares and quantities; the
        // user enters what the supplier charged.
        mtDetails_.FieldByName("incomeQuantity").SetAsFloat(lines.Get(i).quantity);
        mtDetails_.Post();
    }
    mtDetails_.First();
}

std::string TExtIncomeEditor::Title() const
{
    const std::string base = "Прием товара от поставщика ";
    // Tested before read-only, because a reversed receipt is read-only as well and would otherwise
    // show just the viewing mark.
    if (reversed_) return base + "[сторнировано " + rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", reverseDate_) + "]";
    if (readOnly_) return base + "[просмотр]";
    return base + (docCode_ < 0 ? "[создание]" : "[редактирование]");
}

// Adds a ware with no quantity or price and returns true, or returns false when the ware already
// has a line. In that case Locate has made the existing line current, so the user lands on it.
bool TExtIncomeEditor::AppendWare(std::int32_t wareCode)
{
    PostAll();
    if (mtDetails_.Locate("wareCode", Variant(wareCode), {})) return false;
    mtDetails_.Append();
    try {
        FillWare(wareCode);
        mtDetails_.Post();
    } catch (...) {
        // Removes the half-filled row before passing the error on. Left in insert state, it would
        // be posted by the next PostAll.
        mtDetails_.Cancel();
        throw;
    }
    return true;
}

bool TExtIncomeEditor::AppendPickedWare(std::int32_t wareCode)
{
    data::TWareRecord w;
    Storage().LoadWare(wareCode, w, 0, true);
    // For these two types the user may take the components instead of the ware itself. Declining
    // falls through to the end, where the composite ware is added like any other.
    if (w.WareType == 3 || w.WareType == 4) {
        if (prompts_.Confirm("Выбраный товар является составным товаром.\n\rДобавить ингредиенты в документ прихода "
                             "товара от поставщика?",
                             kCaptionConfirm)) {
            const auto components = Storage().SelectBundlingItem(wareCode);
            if (components.empty()) {
                prompts_.Error("В выбраном блюде нет ингредиентов.", kCaptionError);
                return false;
            }
            loading_ = true;
            struct TLoadingOff {
                bool& flag;
                ~TLoadingOff() { flag = false; }
            } loadingOff{loading_};
            bool any = false;
            // AppendWare stands on the left of || so that it runs for each component; with any
            // first, the short circuit would stop adding after the first success. The result is
            // true when at least one component was new.
            for (const auto& c : components) any = AppendWare(c.first) || any;
            return any;
        }
    }
    return AppendWare(wareCode);
}

// Reads the terminal's counts and merges them into the lines. It first asks for quantities with
// sums and falls back to quantities alone. Counts are added to what a line already holds, and only
// after that is the user offered to clear the terminal. False means the lines were not filled from
// the terminal.
bool TExtIncomeEditor::ReadTerminal()
{
    if (readOnly_) return false;
    PostAll();
    if (mtDetails_.RecordCount() > 0) {
        const auto keep = prompts_.ConfirmWithCancel(
            "В документе уже есть товары. Добавить к ним товары из ТСД?\r\n\r\nДа - добавить товары\r\nНет - очистить "
            "документы\r\nОтмена - оставить все без изменений",
            kCaptionConfirm);
        // Three answers: no value means cancel and nothing changes, true adds to the lines, false
        // empties the table first.
        if (!keep) return false;
        if (!*keep) mtDetails_.EmptyTable();
    }
    loading_ = true;
    struct TLoadingOff {
        bool& flag;
        ~TLoadingOff() { flag = false; }
    } loadingOff{loading_};
    // Per ware the counted quantity and, when the terminal keeps them, its
    // sum (below 0: none).
    struct TTerminalWare {
        double quantity = 0;
        double sum = -1;
    };
    std::map<std::int32_t, TTerminalWare> wares;
    std::vector<std::string> unknownBarcodes;
    bool extended = false;
    try {
        std::map<std::int32_t, TDctQtySum> totals;
        extended = StockWindows().ReadDctDataEx(totals, unknownBarcodes);
        // A sum below 0 means that the terminal has none for this ware, and the loop below then
        // leaves the line's sum untouched.
        for (const auto& t : totals) wares[t.first] = {t.second.quantity, t.second.sum};
    } catch (const core::EDriverError& e) {
        // A terminal that keeps no sums: its quantities alone.
        if (e.ErrorCode() != kDctFunctionUnsupported) throw;
        extended = false;
    }
    if (!extended) {
        // The extended read may have left part of its results before it gave up, so both
        // containers are emptied; otherwise wares or unknown barcodes could be counted twice.
        wares.clear();
        unknownBarcodes.clear();
        std::map<std::int32_t, double> quantities;
        if (!StockWindows().ReadDctData(quantities, unknownBarcodes)) return false;
        for (const auto& q : quantities) wares[q.first].quantity = q.second;
    }
    for (const auto& entry : wares) {
        const std::int32_t ware = entry.first;
        if (!mtDetails_.Locate("wareCode", Variant(ware), {})) {
            mtDetails_.Append();
            FillWare(ware);
            mtDetails_.Post();
        }
        mtDetails_.Edit();
        db::TField& qty = mtDetails_.FieldByName("incomeQuantity");
        // A line with 2 pieces and a terminal count of 3 ends up with 5. A line just added starts
        // from its empty quantity.
        qty.SetAsFloat(qty.AsFloat() + entry.second.quantity);
        // With sums available the old price no longer fits the new quantity, so it is cleared
        // before the sum is entered below.
        if (extended) mtDetails_.FieldByName("incomePrice").Clear();
        mtDetails_.FieldByName("retailPrice").SetAsFloat(Storage().GetWarePrice(ware).ToDouble());
        mtDetails_.FieldByName("lastIncomePrice").SetAsFloat(LastIncomePrice(ware));
        mtDetails_.Post();
        // The quantity is posted first because TypeValue works out the line from the stored
        // fields. The terminal's sum is added to the sum already on the line and then goes through
        // the same path as a typed one, range check included.
        if (extended && entry.second.sum >= 0) {
            const double sum = mtDetails_.FieldByName("incomeSum").AsFloat() + entry.second.sum;
            TypeValue(TTypedField::Sum, sum);
        }
    }
    if (!unknownBarcodes.empty())
        prompts_.Warning("С ТСД принято неизвестных штрих-кодов: " + std::to_string(unknownBarcodes.size()) +
                             "\r\n" + "Они проигнорированы",
                         "Предупреждение");
    if (prompts_.Confirm("Данные успешно считаны. Удалить данные из ТСД?", kCaptionConfirm))
        StockWindows().ClearDctData();
    source_ = TLineSource::Terminal;
    mtDetails_.First();
    return true;
}

// Finds the ware of a scanned barcode and makes its line current, adding a line when there is
// none. Scanning a ware already in the document only moves to it and does not raise its quantity.
// An unknown barcode is ignored without a message.
void TExtIncomeEditor::InputBarcode(const std::string& barcode)
{
    // The pair holds the ware code, -1 for none, and whether several wares share the barcode. In
    // the second case the user must pick one; without a picker the scan is dropped.
    std::pair<std::int32_t, bool> found{-1, false};
    if (env_.findWareByBarcode) {
        found = env_.findWareByBarcode(barcode);
    } else {
        std::int32_t ware = -1, unit = -1;
        double multiplier = 1;
        bool several = false;
        if (Storage().FindWareByBarCode(barcode, ware, unit, multiplier, several)) found = {ware, several};
    }
    if (found.first < 0) return;
    if (found.second) {
        found.first = env_.pickMultiBarcodeWare ? env_.pickMultiBarcodeWare(barcode) : -1;
        if (found.first < 0) return;
    }
    PostAll();
    if (mtDetails_.Locate("wareCode", Variant(found.first), {})) return;
    // In viewing mode a scan can find a line but not add one, so a ware outside the document gives
    // a message. This test must stay after Locate, or viewing would lose the search.
    if (readOnly_) {
        prompts_.Error("Товар " + Storage().GetWareName(found.first) + " отсутствует в документе", kCaptionError);
        return;
    }
    AppendWare(found.first);
}

bool TExtIncomeEditor::IsWareIncomeForbidden(std::int32_t wareCode)
{
    return data::BoolOf(Storage().SelectValue("select ForbidIncome from Wares where Code = ?", {wareCode}));
}

// Collects the same inputs as CalcDetails, but from the current row and on demand, so that a value
// just typed can be worked out before the row is posted.
TLineInput TExtIncomeEditor::CurrentLine() const
{
    TLineInput in;
    in.price = OptFloat(mtDetails_.FieldByName("incomePrice"));
    in.quantity = OptFloat(mtDetails_.FieldByName("incomeQuantity"));
    in.sum = OptFloat(mtDetails_.FieldByName("incomeSum"));
    in.retailPrice = OptFloat(mtDetails_.FieldByName("retailPrice"));
    in.oldRetailPrice = mtDetails_.FieldByName("OldRetailPrice").AsFloat();
    in.wareNDS = mtDetails_.FieldByName("wareNDS").AsFloat();
    return in;
}

// Entry point for a typed quantity, price or sum of the current line. It refuses numbers outside
// the currency range, opens the row for editing and leaves the calculation to TypeValueInEdit.
// True also covers read-only mode, where the value is ignored; false means the user has already
// seen a message.
bool TExtIncomeEditor::TypeValue(TTypedField field, std::optional<double> value)
{
    if (readOnly_) return true;
    // A number no money field holds is refused, the line keeps its values.
    if (value && !core::utils::FitsCurrency(*value)) {
        prompts_.Error(core::utils::kTypedNumberOutOfRange, kCaptionError);
        return false;
    }
    if (mtDetails_.State() == db::TDataSetState::dsBrowse) mtDetails_.Edit();
    try {
        return TypeValueInEdit(field, value);
    } catch (const rtl::EIntOverflow&) {
        // Each number fits, their product (the line's sum) does not.
        if (mtDetails_.State() != db::TDataSetState::dsBrowse) mtDetails_.Cancel();
        prompts_.Error(core::utils::kTypedNumberOutOfRange, kCaptionError);
        return false;
    }
}

// Expects the row in edit state. It writes the typed field, lets OnSetDetailFieldText work out
// price and sum, stores both and posts. The typed value must be written first, because CurrentLine
// reads it back from the row.
bool TExtIncomeEditor::TypeValueInEdit(TTypedField field, std::optional<double> value)
{
    const char* name = field == TTypedField::Quantity ? "incomeQuantity"
                       : field == TTypedField::Price  ? "incomePrice"
                                                      : "incomeSum";
    // A ware counted in pieces cannot have 1.5 of them. Here the quantity is cleared and posted,
    // so the old value is lost, unlike a number out of range, which leaves the line as it was.
    if (field == TTypedField::Quantity && value && mtDetails_.FieldByName("unitIsPiece").AsBoolean() &&
        IsFractionalQuantity(*value)) {
        mtDetails_.FieldByName(name).Clear();
        mtDetails_.Post();
        prompts_.Error("Колличество товара \"" + mtDetails_.FieldByName("wareName").AsString() +
                           "\" не может быть дробным",
                       kCaptionError);
        return false;
    }
    SetOpt(mtDetails_.FieldByName(name), value);
    // Price and sum are both written back, whichever field was typed, so the two stay matched with
    // the quantity. The tolerance is the one read in the constructor.
    const TTypedResult r = OnSetDetailFieldText(Vat(), CurrentLine(), field, tolerance_);
    SetOpt(mtDetails_.FieldByName("incomePrice"), r.price);
    SetOpt(mtDetails_.FieldByName("incomeSum"), r.sum);
    mtDetails_.Post();
    return true;
}

// The retail price does not touch the purchase price or the line's sum; posting the row refreshes
// the calculated columns that depend on it.
bool TExtIncomeEditor::SetRetailPrice(std::optional<double> value)
{
    if (readOnly_) return true;
    if (value && !core::utils::FitsCurrency(*value)) {
        prompts_.Error(core::utils::kTypedNumberOutOfRange, kCaptionError);
        return false;
    }
    if (mtDetails_.State() == db::TDataSetState::dsBrowse) mtDetails_.Edit();
    SetOpt(mtDetails_.FieldByName("retailPrice"), value);
    mtDetails_.Post();
    return true;
}

void TExtIncomeEditor::SetExpiryDate(std::optional<TDateTime> value)
{
    if (readOnly_) return;
    if (mtDetails_.State() == db::TDataSetState::dsBrowse) mtDetails_.Edit();
    if (value)
        mtDetails_.FieldByName("ExpiryDate").SetAsDateTime(*value);
    else
        mtDetails_.FieldByName("ExpiryDate").Clear();
    mtDetails_.Post();
}

// Writes the new tax settings to the header and carries them into each line. The header is posted
// first, because the recalculation of a line reads its flags through Vat(). The cursor returns to
// its former line at the end if that line can still be found.
void TExtIncomeEditor::TaxesChanged(double rate, bool included, bool roundByItem)
{
    PostAll();
    mtHat_.Edit();
    // With VAT off, or with a rate for each ware, the header keeps this 0 and the rate passed in
    // is not used.
    mtHat_.FieldByName("nds").SetAsFloat(0);
    if (env_.vatUsage) {
        if (!env_.perWareVat) mtHat_.FieldByName("nds").SetAsFloat(rate);
        mtHat_.FieldByName("includeNDS").SetAsBoolean(included);
        mtHat_.FieldByName("ndsRoundByItem").SetAsBoolean(roundByItem);
    }
    mtHat_.Post();
    const db::TBookmark mark = mtDetails_.GetBookmark();
    mtDetails_.DisableControls();
    for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
        mtDetails_.Edit();
        double nds = mtHat_.FieldByName("nds").AsFloat();
        // In this mode the rate is read again from the catalogue for each ware instead of being
        // taken from the header.
        if (env_.vatUsage && env_.perWareVat) {
            bool hasVat = false;
            Storage().GetWareVAT(mtDetails_.FieldByName("wareCode").AsInteger(), hasVat, nds);
        }
        mtDetails_.FieldByName("wareNDS").SetAsFloat(nds);
        mtDetails_.Post();
        // The first Post has recalculated calcIncomeSum with the new rate. Only then can it be
        // copied into the stored sum, hence a second edit. Lines without a calculated sum keep
        // theirs, and equal values spare the extra edit.
        const db::TField& calc = mtDetails_.FieldByName("calcIncomeSum");
        if (!calc.IsNull() && calc.AsFloat() != mtDetails_.FieldByName("incomeSum").AsFloat()) {
            const double v = calc.AsFloat();
            mtDetails_.Edit();
            mtDetails_.FieldByName("incomeSum").SetAsFloat(v);
            mtDetails_.Post();
        }
    }
    if (mtDetails_.BookmarkValid(mark)) mtDetails_.GotoBookmark(mark);
    mtDetails_.EnableControls();
}

bool TExtIncomeEditor::ClearLines()
{
    if (readOnly_) return false;
    if (!prompts_.Confirm("Вы действительно хотите удалить все товары из документа?", kCaptionConfirm)) return false;
    PostAll();
    mtDetails_.EmptyTable();
    return true;
}

// Protects lines whose ware has already been returned to the supplier on the strength of this
// receipt, found through the receipt's id as the source of a movement. A document not stored yet
// cannot have returns, so it is not queried.
bool TExtIncomeEditor::CanDeleteCurrentLine()
{
    if (docCode_ < 0 || mtDetails_.RecordCount() == 0) return true;
    const Variant n = Storage().SelectValue(
        "select count(*) from Waresinmovings wim join Waremovings wm on wm.code = wim.WareMovingCode "
        "where wim.Warecode = ? and wm.Sourcedocid = ?",
        {mtDetails_.FieldByName("wareCode").AsInteger(), docId_});
    if (data::IntOf(n) > 0) {
        prompts_.Error("Существует возврат товара по данной накладной", "Товар нельзя удалить");
        return false;
    }
    return true;
}

std::optional<std::uint32_t> TExtIncomeEditor::CurrentRowColour()
{
    return ReceiptRowColour(OptFloat(mtDetails_.FieldByName("lastIncomePrice")),
                            OptFloat(mtDetails_.FieldByName("incomePrice")),
                            mtDetails_.FieldByName("IsAlco").AsBoolean());
}

std::string TExtIncomeEditor::VatText() { return mtHat_.FieldByName("ndsTax").AsString(); }

// Adds up the calculated sums of all lines: 100 and 20.5 give 120.5, shown with two decimals. If
// no line has a sum the text is empty, not zero. The bookmark puts the cursor back, as the walk
// moves the user's current line.
std::string TExtIncomeEditor::IncomeSumFooter()
{
    double sum = 0;
    bool any = false;
    const db::TBookmark mark = mtDetails_.GetBookmark();
    for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
        const db::TField& f = mtDetails_.FieldByName("calcIncomeSum");
        if (!f.IsNull()) {
            sum += f.AsFloat();
            any = true;
        }
    }
    if (mtDetails_.BookmarkValid(mark)) mtDetails_.GotoBookmark(mark);
    return any ? rtl::FormatFloat(",0.00", sum) : std::string();
}

// ---- saving ----

bool TExtIncomeEditor::CanCompareWithRequest()
{
    // A comparison needs a stored document, so a new or a changed one is refused until it is
    // saved.
    if (docCode_ < 0 || IsDataSetsModified()) {
        prompts_.Info("Документ был изменен, сохраните документ", "Информация");
        return false;
    }
    return true;
}

// Compares both tables with the snapshots. When there is no snapshot, or the comparison gives no
// answer, the document counts as modified, so that in doubt the user's work is saved and not
// dropped.
bool TExtIncomeEditor::IsDataSetsModified()
{
    if (readOnly_) return false;
    PostAll();
    if (!hatSnapshot_ || !detailsSnapshot_) return true;
    auto hat = mtHat_.GetColumnNamesWithDifferentData(*hatSnapshot_);
    auto lines = mtDetails_.GetColumnNamesWithDifferentData(*detailsSnapshot_);
    if (!hat || !lines) return true;
    // A date moved by less than a second is the same date.
    std::erase_if(*hat, [this](const std::string& name) {
        return name == "createdAt" && SameToTheSecond(mtHat_.FieldByName("createdAt").AsDateTime(),
                                                       data::MomentOf(hatSnapshot_->GetRowField(1, "createdAt")));
    });
    return !hat->empty() || !lines->empty();
}

// Tells whether a re-save makes later documents be posted again. Any change in the lines does; in
// the header, only columns outside the list do. A new document number alone gives false, a new tax
// rate true. SaveExistingDoc must ask before it moves storedDate_, or a changed date would look
// unchanged.
bool TExtIncomeEditor::RequiredReorganizing()
{
    PostAll();
    if (!hatSnapshot_ || !detailsSnapshot_) return true;
    auto lines = mtDetails_.GetColumnNamesWithDifferentData(*detailsSnapshot_);
    if (!lines || !lines->empty()) return true;
    auto hat = mtHat_.GetColumnNamesWithDifferentData(*hatSnapshot_);
    if (!hat) return true;
    static const std::set<std::string> kNoEffect = {"docNo",         "providerCode",         "providerDocNo",
                                                    "providerDocDT", "providerInvoiceDocNo", "providerInvoiceDocDT"};
    for (const std::string& name : *hat) {
        if (kNoEffect.count(name)) continue;
        if (name == "createdAt" && SameToTheSecond(mtHat_.FieldByName("createdAt").AsDateTime(), storedDate_)) continue;
        return true;
    }
    return false;
}

// The date the receipt will be stored with. A new document whose date was not touched takes the
// current time: opened at 10:00 and saved at 10:20, it gets 10:20. A date the user set is kept. A
// stored document keeps its exact stored moment unless the change is a second or more.
TDateTime TExtIncomeEditor::DocumentDate() const
{
    const db::TField& f = mtHat_.FieldByName("createdAt");
    if (docCode_ < 0) {
        if (f.IsNull() || SameToTheSecond(f.AsDateTime(), created_)) return Now();
        return f.AsDateTime();
    }
    if (!f.IsNull() && !SameToTheSecond(f.AsDateTime(), storedDate_)) return f.AsDateTime();
    return storedDate_;
}

// Meant for new documents, as created_ is set by NewDocument. A date changed by a second or more
// in either direction counts, so a later date takes the same saving path as an earlier one.
bool TExtIncomeEditor::IsBackDated() const
{
    const db::TField& f = mtHat_.FieldByName("createdAt");
    return !f.IsNull() && !SameToTheSecond(f.AsDateTime(), created_);
}

// Checks the number, the closed period and the shift, in that order, and may change the number on
// the way. False means that the save must stop.
bool TExtIncomeEditor::CheckHat()
{
    const std::string number = mtHat_.FieldByName("docNo").AsString();
    std::string sql = "SELECT COUNT(code) FROM wareComings WHERE isComplete = ? AND isInternal = ? AND docNo = ?";
    std::vector<Variant> values{data::BoolValue(true), data::BoolValue(false), number};
    // A stored receipt must not find itself when its number is looked up.
    if (docCode_ >= 0) {
        sql += " AND code <> ?";
        values.emplace_back(docCode_);
    }
    if (data::IntOf(Storage().SelectValue(sql, values)) > 0) {
        // A stored document may not take a number in use. A new one is offered a fresh number
        // instead, and refusing that offer ends the save.
        if (docCode_ >= 0) {
            prompts_.Error("Документ с таким номером уже существует", kCaptionError);
            return false;
        }
        if (source_ != TLineSource::None) {
            mtHat_.Edit();
            mtHat_.FieldByName("Notes").SetAsString(source_ == TLineSource::Terminal ? "Данные получены из ТСД"
                                                                                     : "Данные получены из заявки");
            mtHat_.Post();
        }
        if (!prompts_.WConfirm("Документ с таким номером уже есть. Сгенерировать новый номер?", kCaptionConfirm,
                               false)) {
            prompts_.Error("Этот номер документа использовать нельзя: документ с таким номером уже существует",
                           kCaptionError);
            return false;
        }
        mtHat_.Edit();
        mtHat_.FieldByName("docNo").SetAsString(data::GenerateDocNo(data::kSeqComings));
        mtHat_.Post();
    }
    // The date is worked out once, so the closed period and the shift are tested against the same
    // moment even when it is the current time.
    const TDateTime date = DocumentDate();
    if (env_.inClosedPeriod && env_.inClosedPeriod(date)) {
        prompts_.Error("Нельзя создавать документ в закрытом периоде", kCaptionError);
        return false;
    }
    try {
        SliceService().CheckDTInRelay(date);
    } catch (const rtl::EAbort&) {
        return false;
    }
    return true;
}

// Goes through the lines in separate passes: differing tax rates, then quantities, then prices.
// Missing lines or quantities stop the save, while the other findings are questions the user may
// accept. The guard returns the cursor on each way out.
bool TExtIncomeEditor::CheckDetailsBeforeSave()
{
    if (mtDetails_.RecordCount() == 0) {
        prompts_.Error("Введите детали документа", kCaptionError);
        return false;
    }
    const db::TBookmark mark = mtDetails_.GetBookmark();
    struct TBack {
        data::TMemTable& t;
        const db::TBookmark& m;
        ~TBack()
        {
            if (t.BookmarkValid(m)) t.GotoBookmark(m);
        }
    } back{mtDetails_, mark};
    if (env_.vatUsage && !env_.perWareVat) {
        const double rate = mtHat_.FieldByName("nds").AsFloat();
        std::string list = "\t";
        int count = 0;
        for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
            if (std::fabs(mtDetails_.FieldByName("wareNDS").AsFloat() - rate) <= 0.00001) continue;
            list += mtDetails_.FieldByName("wareCode").AsString() + ", ";
            // Starts a new row after each eighth code, so that a long list stays readable in the
            // message.
            if (++count % 8 == 0) list += "\n\r";
        }
        if (count > 0) {
            const auto comma = list.rfind(", ");
            // Removes only the comma after the last code and leaves the space: "5, 7, " becomes
            // "5, 7 ".
            if (comma != std::string::npos) list.erase(comma, 1);
            if (!prompts_.WConfirm("Имеются товары, ставки НДС которых отличаются от заданной в документе ставкой НДС = " +
                                       rtl::FormatFloat("0.##", rate) + "\n\rКоды товаров: \n\r" + list,
                                   kCaptionConfirm, true))
                return false;
        }
    }
    for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
        // Written as "not above 0" so that a value that is not a number is refused too, along with
        // zero and negative quantities.
        if (!(mtDetails_.FieldByName("incomeQuantity").AsFloat() > 0)) {
            prompts_.Error("Укажите оприходуемое количество", kCaptionError);
            return false;
        }
    }
    bool allPrices = false, allRetail = false;
    for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
        const std::string name = mtDetails_.FieldByName("wareName").AsString();
        const double price = mtDetails_.FieldByName("incomePrice").AsFloat();
        if (!allPrices && (mtDetails_.FieldByName("incomePrice").IsNull() || price <= 0)) {
            const TYesAllNo a = prompts_.YesYesForAllNo("У товара \"" + name + "\" с кодом " +
                                                            mtDetails_.FieldByName("wareCode").AsString() +
                                                            " не задана цена. Продолжить?",
                                                        "Выберите");
            if (a == TYesAllNo::No) return false;
            if (a == TYesAllNo::YesForAll) allPrices = true;
        }
        const double retail = mtDetails_.FieldByName("retailPrice").AsFloat();
        // Equal prices are questioned as well: a purchase price of 100.00 against a retail price
        // of 100.00 asks, 99.99 does not. "Yes for all" is remembered apart from the answer about
        // missing prices, so one does not silence the other.
        if (!allRetail && MoneyUnits(price) >= MoneyUnits(retail)) {
            const TYesAllNo a = prompts_.YesYesForAllNo(
                rtl::Format("%s:\r\nрозничная цена (%s) не превышает приходную цену (%s).\r\nИгнорировать и "
                            "продолжить сохранение?",
                            {name, MoneyText(retail), MoneyText(price)}),
                "Выберите");
            if (a == TYesAllNo::No) return false;
            if (a == TYesAllNo::YesForAll) allRetail = true;
        }
    }
    return true;
}

// Offers to repair negative stock before a new receipt is posted: first a reorganization, then a
// stock count for the wares still below 0. Both are optional and the result is always true, so
// this step never stops a save.
bool TExtIncomeEditor::CheckNegativeRemainders()
{
    auto collect = [this] {
        std::vector<std::int32_t> wares;
        for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
            const std::int32_t ware = mtDetails_.FieldByName("wareCode").AsInteger();
            if (WareStock(ware) < 0) wares.push_back(ware);
        }
        return wares;
    };
    std::vector<std::int32_t> wares = collect();
    if (wares.empty()) return true;
    if (prompts_.WConfirm("ВНИМАНИЕ! в документе присутствуют товары с отрицательными остатками, возможно необходимо "
                          "выполнить перепроведение. Выполнить перепроведение документов?",
                          kCaptionConfirm, false)) {
        SliceService().ReorganizeAndChangeRests();
        // The reorganization may have corrected some stocks, so the list is made again and the
        // second question concerns only what remains.
        wares = collect();
    }
    if (!wares.empty() &&
        prompts_.WConfirm("ВНИМАНИЕ! в документе присутствуют товары с отрицательными остатками, для корректной работы "
                          "с данными товарами необходимо выполнить инвентаризацию данных товаров. Выполнить "
                          "инвентаризацию сейчас?",
                          kCaptionConfirm, false))
        ReceiptLinks().CountNegativeStock(wares);
    return true;
}

std::string TExtIncomeEditor::DisplayedDocNo() const
{
    const std::string number = mtHat_.FieldByName("docNo").AsString();
    return complimentDocNo_ && env_.addComplimentDocNo ? env_.addComplimentDocNo(number) : number;
}

// Copies the header and the lines into the document to be stored. With stored given, code and
// docID are taken over, so records that refer to the receipt by its id, such as returns, still
// match after a re-save.
void TExtIncomeEditor::FillDoc(TExtIncomeParaDoc& doc, const TExtIncomeParaDoc* stored)
{
    const db::TDataSet& h = mtHat_;
    doc.createdAt = DocumentDate();
    doc.docNo = DisplayedDocNo();
    doc.providerCode = h.FieldByName("providerCode").IsNull() ? -1 : h.FieldByName("providerCode").AsInteger();
    doc.providerDocNo = h.FieldByName("providerDocNo").AsString();
    doc.providerInvoiceDocNo = h.FieldByName("providerInvoiceDocNo").AsString();
    // An empty date is stored as -1, which LoadFromDB reads back as empty. The expiry date of a
    // line uses 0 for the same purpose.
    doc.providerDocDT =
        h.FieldByName("providerDocDT").IsNull() ? TDateTime(-1.0) : h.FieldByName("providerDocDT").AsDateTime();
    doc.providerInvoiceDocDT = h.FieldByName("providerInvoiceDocDT").IsNull()
                                   ? TDateTime(-1.0)
                                   : h.FieldByName("providerInvoiceDocDT").AsDateTime();
    const TReceiptVat vat = Vat();
    doc.nds = env_.vatUsage ? h.FieldByName("nds").AsFloat() : 0;
    doc.includeNDS = env_.vatUsage && vat.includeNDS;
    doc.np = 0;
    doc.includeNP = false;
    doc.useWareVAT = h.FieldByName("UseWareVAT").AsBoolean();
    doc.ndsRoundByItem = vat.ndsRoundByItem;
    doc.sourceDocId = sourceDocId_;
    doc.notes = h.FieldByName("Notes").AsString();
    if (stored) {
        doc.code = stored->code;
        doc.docID = stored->docID;
    }
    auto& lines = doc.GetDetails();
    for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
        data::TExtIncomeDetail& l = lines.AddDetail();
        l.wareCode = mtDetails_.FieldByName("wareCode").AsInteger();
        l.quantity = mtDetails_.FieldByName("incomeQuantity").AsFloat();
        l.incPrice = mtDetails_.FieldByName("incomePrice").AsFloat();
        const double rate = mtDetails_.FieldByName("wareNDS").AsFloat();
        // The self price is the purchase price without VAT. A line with a rate of practically 0
        // needs no split. For the others VAT usage is forced on, so the line's own rate counts
        // whatever the general switch says.
        if (std::fabs(rate) < 0.0001) {
            l.selfPrice = l.incPrice;
        } else {
            double clear = 0, unitVat = 0;
            TReceiptVat withVat = vat;
            withVat.vatUsage = true;
            UnitPriceAndVat(withVat, rate, l.incPrice, clear, unitVat);
            l.selfPrice = clear;
        }
        l.retailPrice = RoundMoney2(mtDetails_.FieldByName("retailPrice").AsFloat());
        l.oldRetPrice = Storage().GetWarePrice(l.wareCode).ToDouble();
        // A line known from the stored receipt keeps its old retail price. The catalogue may
        // already show the price this receipt set, and comparing with that would make the change
        // disappear from the revaluation.
        if (stored) {
            if (const auto* old = stored->GetDetails().GetDetailByWareCode(l.wareCode)) l.oldRetPrice = old->oldRetPrice;
        }
        l.vatValue = env_.vatUsage ? (env_.perWareVat ? rate : doc.nds) : 0;
        l.expiryDate = mtDetails_.FieldByName("ExpiryDate").IsNull() ? TDateTime(0.0)
                                                                     : mtDetails_.FieldByName("ExpiryDate").AsDateTime();
    }
}

// Adds a revaluation line for each ware whose retail price differs from its old one: 100.00 to
// 120.00 gives a line, equal prices none. Without such lines the document stays empty, and callers
// test the count before storing it.
void TExtIncomeEditor::FillRevaluation(data::TRevaluationParaDoc& reval, const TExtIncomeParaDoc& doc,
                                       const data::TRevaluationParaDoc* previous)
{
    const auto& lines = doc.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const data::TExtIncomeDetail& l = lines.Get(i);
        if (MoneyUnits(l.oldRetPrice) == MoneyUnits(l.retailPrice)) continue;
        data::TRevaluationDetail& r = reval.GetDetails().AddDetail();
        r.wareCode = l.wareCode;
        const data::TRevaluationDetail* before =
            previous ? previous->GetDetails().GetDetailByWareCode(l.wareCode) : nullptr;
        // When a receipt is saved again, the quantity is taken from its earlier revaluation if
        // that had the ware; only otherwise is the current stock read.
        r.quantity = before ? before->quantity : WareStock(l.wareCode);
        r.oldPrice = rtl::Currency::FromDouble(l.oldRetPrice);
        r.newPrice = rtl::Currency::FromDouble(l.retailPrice);
    }
    if (reval.GetDetails().GetCount() > 0) {
        // Dated a second before the receipt, so the new price is in force when the goods come in:
        // a receipt at 12:00:00 has its revaluation at 11:59:59.
        reval.createdAt = doc.createdAt - kOneSecond;
        // Cut in characters: a cut inside a letter would store a broken text.
        reval.docNo = rtl::text::Left(std::string(kRevalNumberPrefix) + doc.docNo,
                                      static_cast<std::size_t>(data::TRevaluationParaDoc::GetMaxDocNoLength()));
    }
}

// Checks, stores and posts a new receipt with its revaluation. With an unchanged date both are
// stored and then activated at once. With a changed date they are stored as already active and a
// reorganization is requested from that date on. False means the user or a check stopped the save
// and the receipt was not stored.
bool TExtIncomeEditor::SaveNewDoc(bool& reorganize)
{
    PostAll();
    if (!CheckHat() || !CheckDetailsBeforeSave()) return false;
    const bool backDated = IsBackDated();
    if (!backDated) {
        CheckNegativeRemainders();
    } else if (!prompts_.WConfirm("ВНИМАНИЕ! Документ создаётся задним числом. Сохранить документ?", kCaptionConfirm,
                                  true)) {
        return false;
    }
    data::TRevaluationParaDoc reval;
    TExtIncomeParaDoc doc;
    // Both documents are filled before anything is written, so the revaluation takes its
    // quantities from the stock as it was before this receipt.
    FillDoc(doc, nullptr);
    FillRevaluation(reval, doc, nullptr);
    const bool hasReval = reval.GetDetails().GetCount() > 0;
    if (backDated) {
        // The need for reorganizing is noted before the receipt is stored, so an interruption in
        // between leaves a needless note at worst, not a back-dated receipt that nobody knows
        // about.
        SliceService().SetReorganizingNeeded(true, doc.createdAt);
        data::THacksEnabled hacks;
        data::TParaTransaction tr;
        doc.HackSetActive(true);
        doc.SaveToDB();
        if (hasReval) {
            reval.sourceDocID = doc.docID;
            reval.SaveToDB();
        }
        tr.Commit();
    }
    // The receipt and its revaluation are stored, then posted: both noted
    // in between, so a kill between the steps is found at the next start.
    std::optional<data::TPostingAhead> receiptAhead, revaluationAhead;
    // The notes are optional objects at function level because they have to last beyond the
    // transaction and cover the activation further down; a back-dated save makes none.
    if (!backDated) {
        receiptAhead.emplace(doc);
        if (hasReval) revaluationAhead.emplace(reval);
        data::TParaTransaction tr;
        doc.SaveToDB();
        if (hasReval) {
            // The id ties the revaluation to its receipt. Both go into one transaction, so neither
            // is stored without the other.
            reval.sourceDocID = doc.docID;
            reval.SaveToDB();
        }
        tr.Commit();
    }
    if (backDated) {
        doc.CreateInOffice();
    } else {
        try {
            doc.Activate(false);
            if (hasReval) {
                try {
                    reval.Activate(false);
                } catch (...) {
                    // The receipt is already posted at this point, so it is unposted before the
                    // outer handler deletes it; deleting alone would leave its effect on the
                    // stock.
                    doc.Deactivate(true);
                    throw;
                }
            }
        } catch (...) {
            // Activation failed after the documents were committed, so a second transaction takes
            // both out again. The error then goes on to the user, and the editor still holds a new
            // document that can be saved once more.
            data::TParaTransaction tr;
            if (hasReval) reval.DeleteFromDB();
            doc.DeleteFromDB();
            tr.Commit();
            throw;
        }
    }
    // The last argument is false for lines put in and true for lines taken out; the one before
    // tells whether the document belongs to the current shift.
    data::UpdateWaresForReports(doc.GetDetails(), doc.createdAt >= ShiftStart(), false);
    // From here on the editor works on a stored document: the next save goes to SaveExistingDoc
    // and compares dates with storedDate_.
    docCode_ = doc.code;
    docId_ = doc.docID;
    storedDate_ = doc.createdAt;
    linkedReval_ = hasReval ? reval.code : -1;
    savedNew_ = true;
    if (env_.checkReorganizingNeeded) env_.checkReorganizingNeeded();
    reorganize = backDated;
    return true;
}

// Replaces a stored receipt. The old version is loaded first, because its prices, revaluation
// quantities and date are needed for the new one. The old revaluation and the receipt change in
// one transaction; the new revaluation follows on its own.
bool TExtIncomeEditor::SaveExistingDoc(bool& reorganize)
{
    PostAll();
    const bool needed = RequiredReorganizing();
    if (!CheckHat() || !CheckDetailsBeforeSave()) return false;
    TExtIncomeParaDoc stored;
    stored.code = docCode_;
    stored.LoadFromDB();
    std::unique_ptr<data::TRevaluationParaDoc> oldReval;
    const std::int32_t linked = stored.GetLinkedRevalDocCode();
    if (linked != -1) {
        oldReval = std::make_unique<data::TRevaluationParaDoc>();
        oldReval->code = linked;
        oldReval->LoadFromDB();
    }
    data::TRevaluationParaDoc reval;
    TExtIncomeParaDoc doc;
    FillDoc(doc, &stored);
    // Must run while the old revaluation is still loaded and before it is dropped, since its
    // quantities are carried over.
    FillRevaluation(reval, doc, oldReval.get());
    const TDateTime shiftStart = ShiftStart();
    {
        data::THacksEnabled hacks;
        data::TParaTransaction tr;
        if (oldReval) DropRevaluation(*oldReval);
        // The old lines are taken out of the report data with the old date and the new ones put in
        // with the new date, so moving a receipt into or out of the current shift is counted
        // correctly.
        data::UpdateWaresForReports(stored.GetDetails(), stored.createdAt >= shiftStart, true);
        doc.HackSetActive(true);
        doc.SaveToDB();
        doc.CorrectInOffice();
        data::UpdateWaresForReports(doc.GetDetails(), doc.createdAt >= shiftStart, false);
        tr.Commit();
    }
    linkedReval_ = -1;
    if (reval.GetDetails().GetCount() > 0) {
        reval.sourceDocID = doc.docID;
        reval.SaveToDB();
        try {
            reval.Activate(false);
        } catch (...) {
            // The receipt has been committed by now, so only the new revaluation is removed before
            // the error is passed on.
            reval.DeleteFromDB();
            throw;
        }
        linkedReval_ = reval.code;
    }
    // Only a need is reported: a re-save that needs no re-posting must not
    // clear a flag another document set.
    if (needed) SliceService().SetReorganizingNeeded(true, std::min(stored.createdAt, doc.createdAt));
    storedDate_ = doc.createdAt;
    if (env_.checkReorganizingNeeded) env_.checkReorganizingNeeded();
    reorganize = needed;
    return true;
}

// Without a callback the start is 0, the beginning of the date scale, so ordinary documents all
// count as part of the current shift.
TDateTime TExtIncomeEditor::ShiftStart() const { return env_.shiftStart ? env_.shiftStart() : TDateTime(0.0); }

// Collects the lines whose retail price differs from the catalogue into a template for other
// places. OkButtonClick calls it before saving, so the comparison uses the catalogue prices from
// before this receipt. No template remains when the option is off or no price differs.
void TExtIncomeEditor::PrepareRevaluationTemplate()
{
    revalTemplate_.reset();
    if (!env_.autocreateRevalTemp) return;
    auto templ = std::make_unique<data::TRevaluationTradeDoc>();
    templ->docID = data::NewDocID();
    templ->docNo.clear();
    const db::TBookmark mark = mtDetails_.GetBookmark();
    for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
        const std::int32_t ware = mtDetails_.FieldByName("wareCode").AsInteger();
        const double catalogue = Storage().GetWarePrice(ware).ToDouble();
        const double retail = mtDetails_.FieldByName("retailPrice").AsFloat();
        if (MoneyUnits(catalogue) == MoneyUnits(retail)) continue;
        data::TRevaluationDetail& l = templ->GetDetails().AddDetail();
        l.wareCode = ware;
        // The quantity is 0 because the template carries only prices; the stock of the place that
        // will use it is not known here.
        l.quantity = 0;
        l.oldPrice = rtl::Currency::FromDouble(catalogue);
        l.newPrice = rtl::Currency::FromDouble(retail);
    }
    if (mtDetails_.BookmarkValid(mark)) mtDetails_.GotoBookmark(mark);
    if (templ->GetDetails().GetCount() > 0) revalTemplate_ = std::move(templ);
}

// Runs only after a successful save. It offers to delete the draft the receipt came from, then
// hands the price template on, and always drops the template at the end so the next save starts
// without it.
void TExtIncomeEditor::AfterSave(bool reorganize)
{
    if (!draftFile_.empty() && prompts_.Confirm("Документ сохранён. Удалить черновик?", kCaptionConfirm)) {
        if (std::remove(draftFile_.c_str()) != 0)
            prompts_.Error("Не удалось удалить черновик", kCaptionError);
        else
            draftFile_.clear();
    }
    if (env_.mainStore) {
        // The template may be null here, when it is switched off or no price changed.
        ReceiptLinks().SaveRevaluationForTransfer(revalTemplate_.get());
    } else if (!reorganize && env_.autocreateRevalTemp && revalTemplate_ && env_.saveRevalDraftFile) {
        revalTemplate_->createdAt = Now();
        const std::vector<std::string> lines =
            DraftXmlLines(*revalTemplate_->ExportTemplateToXML(env_.ownTradeObject));
        try {
            const std::string file = env_.saveRevalDraftFile(lines, revalTemplate_->docID);
            if (env_.log) env_.log("APP", "Шаблон переоценки сохранён в файл " + file);
        } catch (const rtl::EStreamError& e) {
            if (env_.log) env_.log("APP", std::string("Ошибка сохранения шаблона переоценки: ") + e.what());
            prompts_.Error(e.what(), "Ошибка сохранения шаблона переоценки");
        }
    }
    revalTemplate_.reset();
}

// Runs the whole save. Settings checks come first, then the test for changes, the shift and the
// question to the user; the save itself adds its own checks. True means saved, or nothing to save
// in viewing mode; false keeps the editor open with its data.
bool TExtIncomeEditor::OkButtonClick()
{
    if (readOnly_) return true;
    PostAll();
    if (env_.denyWithoutPricing && !pricingDone_) {
        prompts_.Error("Согласно настройкам системы ценообразования, запрещается создавать приход от поставщика без "
                       "проведения процедуры Ценообразования",
                       kCaptionError);
        return false;
    }
    if (env_.changingPriceOnlyBigWay) {
        int row = 0;
        for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
            ++row;
            const db::TField& nac = mtDetails_.FieldByName("NotAutoChangePrice");
            // Lowering the retail price is refused unless the line is marked NotAutoChangePrice;
            // an empty mark counts as not set. With an old price of 100, a new one of 99 stops
            // here, while 100 passes.
            if (mtDetails_.FieldByName("retailPrice").AsFloat() < mtDetails_.FieldByName("OldRetailPrice").AsFloat() &&
                !(!nac.IsNull() && nac.AsBoolean())) {
                prompts_.Error(rtl::Format("Не допускается снижение розничной цены при переоценке\r\nДля позиции № %d, "
                                           "товара '%s' новая розничная цена изменена в меньшую сторону чем старая "
                                           "розничная цена.\r\nОткорректируйте данную позицию.",
                                           {row, mtDetails_.FieldByName("wareName").AsString()}),
                               kCaptionError);
                return false;
            }
        }
    }
    if (env_.controlExpirationDates && env_.groupDemandsExpiry) {
        int row = 0;
        for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
            ++row;
            // Only wares whose group demands an expiry date are stopped. The row number in the
            // message counts from 1 in table order.
            if (env_.groupDemandsExpiry(mtDetails_.FieldByName("wareCode").AsInteger()) &&
                mtDetails_.FieldByName("ExpiryDate").IsNull()) {
                prompts_.Error(rtl::Format("Для позиции № %d, товара '%s' не указан срок годности.\r\nПоле 'Срок "
                                           "годности' в данном режиме обязательное для заполнения",
                                           {row, mtDetails_.FieldByName("wareName").AsString()}),
                               kCaptionError);
                return false;
            }
        }
    }
    // An unchanged stored document is not saved again, whatever its date.
    // A new one always goes on to the save's checks, which name what it
    // lacks ("Введите детали документа" for one without lines).
    if (docCode_ >= 0 && !IsDataSetsModified()) {
        prompts_.RingBell(kNotChanged);
        return false;
    }
    // The main store works without shifts here, so only other places need an open one. The message
    // points to the draft as a way to keep the work.
    if (!env_.mainStore && env_.relayInProgress && !env_.relayInProgress()) {
        prompts_.Error("Смена была закрыта. Сохранить документ невозможно.\r\nОткройте смену или сохраните документ в "
                       "черновик.",
                       kCaptionError);
        return false;
    }
    if (!prompts_.Confirm("Сохранить документ?", kCaptionConfirm)) return false;
    PrepareRevaluationTemplate();
    bool reorganize = false;
    try {
        // The code is tested here, not a mode flag, so a second click after a first successful
        // save changes the same receipt instead of making another.
        const bool saved = docCode_ < 0 ? SaveNewDoc(reorganize) : SaveExistingDoc(reorganize);
        if (!saved) return false;
    } catch (const rtl::EAbort&) {
        return false;
    } catch (const std::exception& e) {
        prompts_.Error(e.what(), kCaptionError);
        return false;
    }
    AfterSave(reorganize);
    // Called only after the save and the template are finished, so the new receipt is included in
    // the reorganization.
    if (reorganize && env_.reorganizeOnConfirm) env_.reorganizeOnConfirm();
    // Taken last, so a further click finds no changes and gets the "not changed" signal.
    TakeSnapshots();
    return true;
}

// ---- drafts ----

std::vector<std::string> TExtIncomeEditor::DraftLines()
{
    // Builds the draft from the tables without the checks of a save, so an unfinished document can
    // be kept. A new receipt is dated with the current time, a stored one with its stored date.
    PostAll();
    data::TExtIncomeTradeDoc d;
    const db::TDataSet& h = mtHat_;
    d.createdAt = docCode_ < 0 ? Now() : storedDate_;
    d.docNo = h.FieldByName("docNo").AsString();
    d.providerCode = h.FieldByName("providerCode").IsNull() ? -1 : h.FieldByName("providerCode").AsInteger();
    d.providerDocNo = h.FieldByName("providerDocNo").AsString();
    d.providerInvoiceDocNo = h.FieldByName("providerInvoiceDocNo").AsString();
    d.providerDocDT =
        h.FieldByName("providerDocDT").IsNull() ? TDateTime(-1.0) : h.FieldByName("providerDocDT").AsDateTime();
    d.providerInvoiceDocDT = h.FieldByName("providerInvoiceDocDT").IsNull()
                                 ? TDateTime(-1.0)
                                 : h.FieldByName("providerInvoiceDocDT").AsDateTime();
    d.nds = h.FieldByName("nds").AsFloat();
    d.includeNDS = h.FieldByName("includeNDS").AsBoolean();
    d.ndsRoundByItem = h.FieldByName("ndsRoundByItem").AsBoolean();
    const TReceiptVat vat = Vat();
    const db::TBookmark mark = mtDetails_.GetBookmark();
    for (mtDetails_.First(); !mtDetails_.Eof(); mtDetails_.Next()) {
        data::TExtIncomeDetail& l = d.GetDetails().AddDetail();
        l.wareCode = mtDetails_.FieldByName("wareCode").IsNull() ? 0 : mtDetails_.FieldByName("wareCode").AsInteger();
        l.quantity = mtDetails_.FieldByName("incomeQuantity").AsFloat();
        // Rounded to four decimals: 12.34567 becomes 12.3457. The self price is then worked out
        // from the rounded value, so the two agree in the draft.
        l.incPrice = std::round(mtDetails_.FieldByName("incomePrice").AsFloat() * 10000) / 10000;
        double clear = l.incPrice, unitVat = 0;
        if (env_.vatUsage) UnitPriceAndVat(vat, mtDetails_.FieldByName("wareNDS").AsFloat(), l.incPrice, clear, unitVat);
        l.selfPrice = clear;
        // A line without a ware has code 0 and is not looked up in the catalogue.
        l.oldRetPrice = l.wareCode > 0 ? Storage().GetWarePrice(l.wareCode).ToDouble() : 0;
        l.retailPrice = mtDetails_.FieldByName("retailPrice").AsFloat();
        l.expiryDate = mtDetails_.FieldByName("ExpiryDate").IsNull() ? TDateTime(0.0)
                                                                     : mtDetails_.FieldByName("ExpiryDate").AsDateTime();
    }
    if (mtDetails_.BookmarkValid(mark)) mtDetails_.GotoBookmark(mark);
    return DraftXmlLines(*d.ExportTemplateToXML(env_.ownTradeObject));
}

// Returns the file name, or an empty text when no writer is set or the writing failed. The silent
// flag suppresses only the success message; a failure is shown even then.
std::string TExtIncomeEditor::SaveDraft(bool silent, bool autoSave)
{
    if (!env_.saveDraftFile) return {};
    std::string file;
    try {
        file = env_.saveDraftFile(DraftLines(), autoSave);
    } catch (const rtl::EStreamError& e) {
        prompts_.Error(e.what(), "Ошибка сохранения черновика");
        return {};
    }
    if (!silent) prompts_.Info("Черновик сохранён в файл " + file, "Информация");
    return file;
}

// Reads a draft into the open document and returns false after any failure, which is logged and
// shown. Wares missing from the catalogue are left out with one message at the end, and wares
// already in the document keep their line.
bool TExtIncomeEditor::LoadFromDraftFile(const std::string& fileName)
{
    try {
        core::TXMLDocument xml;
        if (!xml.LoadFromFile(fileName)) throw rtl::Exception("Не удалось загрузить XML-документ из файла " + fileName);
        std::unique_ptr<data::TTradeDoc> any = data::LoadFromTemplate(xml, fileName);
        auto* doc = dynamic_cast<data::TExtIncomeTradeDoc*>(any.get());
        // The loader recognizes several kinds of documents, so the cast makes sure that this one
        // is a supplier receipt before the header is touched.
        if (!doc)
            throw rtl::Exception("Файл \"" + fileName + "\" не является шаблоном документа приёма от поставщика");
        loading_ = true;
        struct TLoadingOff {
            bool& flag;
            ~TLoadingOff() { flag = false; }
        } loadingOff{loading_};
        PostAll();
        mtHat_.Edit();
        mtHat_.FieldByName("docNo").SetAsString(doc->docNo);
        mtHat_.FieldByName("providerCode").SetAsInteger(doc->providerCode);
        mtHat_.FieldByName("providerDocNo").SetAsString(doc->providerDocNo);
        if (doc->providerDocDT.Value() > 0) mtHat_.FieldByName("providerDocDT").SetAsDateTime(doc->providerDocDT);
        mtHat_.FieldByName("providerInvoiceDocNo").SetAsString(doc->providerInvoiceDocNo);
        if (doc->providerInvoiceDocDT.Value() > 0)
            mtHat_.FieldByName("providerInvoiceDocDT").SetAsDateTime(doc->providerInvoiceDocDT);
        mtHat_.FieldByName("nds").SetAsFloat(doc->nds);
        mtHat_.FieldByName("includeNDS").SetAsBoolean(doc->includeNDS);
        mtHat_.FieldByName("ndsRoundByItem").SetAsBoolean(doc->ndsRoundByItem);
        mtHat_.Post();
        // Read after the header has been posted, so the line sums use the tax flags of the draft
        // and not those of the document before it.
        const TReceiptVat vat = Vat();
        bool missing = false;
        const auto& lines = doc->GetDetails();
        for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
            const data::TExtIncomeDetail& l = lines.Get(i);
            if (!Storage().HasWare(l.wareCode)) {
                missing = true;
                continue;
            }
            if (mtDetails_.Locate("wareCode", Variant(l.wareCode), {})) continue;
            mtDetails_.Append();
            FillWare(l.wareCode);
            mtDetails_.FieldByName("incomeQuantity").SetAsFloat(l.quantity);
            mtDetails_.FieldByName("incomePrice").SetAsFloat(l.incPrice);
            if (l.expiryDate.Value() != 0) mtDetails_.FieldByName("ExpiryDate").SetAsDateTime(l.expiryDate);
            // Where the retail price may not be edited, the catalogue price set by FillWare stays,
            // so a draft cannot bring in another one.
            if (env_.retailPriceEditable) mtDetails_.FieldByName("retailPrice").SetAsFloat(l.retailPrice);
            mtDetails_.FieldByName("incomeSum").SetAsFloat(LineTotal(vat, l.vatValue, l.incPrice, l.quantity));
            mtDetails_.Post();
        }
        // Remembered only after the lines are read; AfterSave uses it to offer the draft's
        // deletion.
        draftFile_ = fileName;
        if (missing)
            prompts_.Info("Шаблон загружен не полностью. Некоторые товары не были найдены в справочнике", "Информация");
        return true;
    } catch (const std::exception& e) {
        // Drops the row that was being filled when the error came; rows posted before it stay in
        // the table.
        if (mtDetails_.State() != db::TDataSetState::dsBrowse) mtDetails_.Cancel();
        if (env_.log)
            env_.log("APP", "не удалось загрузить шаблон приёма от поставщика \"" + fileName + "\": " + e.what());
        prompts_.Error(std::string("Не удалось загрузить шаблон приёма от поставщика.\r\n") + e.what(), kCaptionError);
        return false;
    }
}

std::vector<std::pair<std::int32_t, std::string>> WareProviders(bool orderByName)
{
    std::string sql = "SELECT ProviderCode, ProviderName FROM Providers WHERE IsWareProvider = ?";
    if (orderByName) sql += " order by ProviderName";
    std::vector<std::pair<std::int32_t, std::string>> out;
    for (const auto& r : Storage().OpenRecordSet(sql, {data::BoolValue(true)}).Rows)
        out.emplace_back(data::IntOf(r[0]), data::TextOf(r[1]));
    return out;
}

// ---- deletion ----

bool DeleteExternalIncome(std::int32_t code, IExtIncomePrompts& prompts, const TExtIncomeEnv& env)
{
    // The receipt is loaded in full before it is deleted, because its lines and date are still
    // needed afterwards for the report data and the journal.
    TExtIncomeParaDoc doc;
    doc.code = code;
    doc.LoadFromDB();
    (void)SliceService().ConfirmSlicesDisablingOnDocDeleting(doc.createdAt);
    // Returns made from this receipt refer to it by its document id, so they have to go with it.
    // The user is asked, and nothing has been deleted yet if the answer is no or returns cannot be
    // deleted here.
    const std::vector<std::int32_t> returns = SelectCodes(
        "SELECT wm.code FROM waremovings wm WHERE wm.SourceDocID IN (SELECT wc.docID FROM warecomings wc WHERE "
        "wc.code = ?)",
        {code});
    if (!returns.empty()) {
        if (!prompts.Confirm("ВНИМАНИЕ! Будут удалены все связанные документы возврата. Продолжить?", kCaptionConfirm))
            return false;
        if (!ReceiptLinks().CanDeleteProviderReturns()) {
            prompts.Error("Возвраты поставщику по этому приходу удалить нельзя: удаление возвратов недоступно. Приход "
                          "не удалён",
                          kCaptionError);
            return false;
        }
    }
    std::unique_ptr<data::TRevaluationParaDoc> reval;
    const std::int32_t linked = doc.GetLinkedRevalDocCode();
    if (linked != -1) {
        reval = std::make_unique<data::TRevaluationParaDoc>();
        reval->code = linked;
        reval->LoadFromDB();
    }
    {
        data::THacksEnabled hacks;
        data::TParaTransaction tr;
        // The revaluation, the returns and then the receipt are removed in one transaction, so a
        // failure at any of them keeps them all. What depends on the receipt goes before the
        // receipt itself.
        if (reval) DropRevaluation(*reval);
        for (std::int32_t r : returns) ReceiptLinks().DeleteProviderReturn(r, true);
        doc.HackSetActive(false);
        doc.DeleteInOffice();
        doc.DeleteFromDB();
        // Noted before the commit: later documents were calculated with this receipt in place and
        // have to be posted again from its date on.
        SliceService().SetReorganizingNeeded(true, doc.createdAt);
        tr.Commit();
    }
    const TDateTime shiftStart = env.shiftStart ? env.shiftStart() : TDateTime(0.0);
    // The lines come from memory, since the rows are already gone. True takes their amounts out of
    // the report data.
    data::UpdateWaresForReports(doc.GetDetails(), doc.createdAt >= shiftStart, true);
    if (env.log) {
        env.log("DocJournal", "--- Удален документ приема от поставщика, №: " + doc.docNo);
        const auto& lines = doc.GetDetails();
        // Each deleted line is written to the journal with its prices and rate, as the database no
        // longer holds them.
        for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
            const data::TExtIncomeDetail& l = lines.Get(i);
            env.log("DocJournal", "----- товар:" + std::to_string(l.wareCode) + " Qty:" + rtl::FloatToStr(l.quantity) +
                                      " SelfPrice:" + rtl::FloatToStr(l.selfPrice) +
                                      " incPrice:" + rtl::FloatToStr(l.incPrice) +
                                      " retPrice:" + rtl::FloatToStr(l.retailPrice) +
                                      " OldRetPrice:" + rtl::FloatToStr(l.oldRetPrice) +
                                      " VAT:" + rtl::FloatToStr(l.vatValue));
        }
    }
    if (env.checkReorganizingNeeded) env.checkReorganizingNeeded();
    if (env.reorganizeOnConfirm) env.reorganizeOnConfirm();
    return true;
}

}  // namespace warehouse::editors
