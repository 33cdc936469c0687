/*
 * Builds the ware motion tables in memory and serves them to the window without touching a widget.
 * A load takes the period and the ware's header, runs a motion sequence under the wait runner to
 * fill mtMotions_, and then derives the problem tables, footers and totals from the result. Row
 * styles, the sales filter and the jumps from a problem row to its motion row work on those tables
 * afterwards, with the cursor of mtMotions_ as shared state. The frame and the window are reached
 * through optional hooks. The database is read in the last two methods, for the ware's header and
 * the date that an analysis period starts from.
 */
#include "warehouse/stock/ware_motion_logic.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "data/tradedb/trade_statements.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/shell/document_viewers.h"
#include "warehouse/shell/period_prompter.h"
#include "warehouse/shell/wait_window_logic.h"
#include "warehouse/stock/motion_remainder.h"

namespace warehouse {

namespace {

using db::TFieldType;
using rtl::Variant;

// The six totals of a motion row and the delta column each one foots.
const char* const kMotionTotalFields[] = {"StatTotalInQuantity", "StatTotalOutQuantity", "StatTotalInSelfSum",
                                          "StatTotalOutSelfSum", "StatTotalInRetSum",    "StatTotalOutRetSum"};

// Maps a total to the column it is shown under: "StatTotalInQuantity" gives "StatDeltaInQuantity".
// The name must contain "Total"; otherwise find returns npos and replace throws std::out_of_range.
std::string MotionDeltaOf(const std::string& totalField)
{
    std::string delta = totalField;
    delta.replace(delta.find("Total"), 5, "Delta");
    return delta;
}

// A null label or format leaves the field's own setting untouched, so columns without a label here
// get no title from this code.
void MotionField(data::TMemTable& t, const char* name, TFieldType type, const char* label = nullptr,
                 const char* format = nullptr, int size = 0, bool visible = true)
{
    db::TField& f = t.AddField(name, type, size);
    if (label) f.SetDisplayLabel(label);
    if (format) f.DisplayFormat = format;
    f.Visible = visible;
}

bool MotionIsSale(int kind) { return kind == data::kDocSales || kind == data::kDocSalesCurrentShift; }

// Takes the result of FindField directly, so a missing column and a null value are treated alike.
bool MotionGiven(db::TField* f) { return f && !f->IsNull(); }

}  // namespace

// Both callables may be empty; LoadDocs then ends as a cancelled load. The tables get their
// columns here, before the first load.
TframeWareMotionLogic::TframeWareMotionLogic(TMotionSequenceFactory sequenceClass, TMotionWaitRunner wait)
    : sequenceClass_(std::move(sequenceClass)), wait_(std::move(wait))
{
    CreateTables();
}

void TframeWareMotionLogic::CreateTables()
{
    data::TMemTable& m = mtMotions_;
    m.Name = "mtMotions";
    MotionField(m, "DocDate", TFieldType::ftDateTime, "Дата/время");
    MotionField(m, "JournalDocKindName", TFieldType::ftString, "Тип", nullptr, 32);
    MotionField(m, "JournalDocKind", TFieldType::ftInteger);
    MotionField(m, "DocNo", TFieldType::ftString, "Номер документа", nullptr, 32);
    MotionField(m, "StatDeltaInQuantity", TFieldType::ftFloat, nullptr, "0.###");
    MotionField(m, "StatDeltaOutQuantity", TFieldType::ftFloat, nullptr, "0.###");
    for (const char* f : {"StatDeltaInSelfSum", "StatDeltaInRetSum", "StatDeltaOutSelfSum", "StatDeltaOutRetSum"})
        MotionField(m, f, TFieldType::ftCurrency, nullptr, "#,##0.##");
    MotionField(m, "RemainderQuantity", TFieldType::ftFloat, "Остаток, кол-во", "0.###");
    MotionField(m, "RemainderSelfSum", TFieldType::ftCurrency, nullptr, "#,##0.##");
    MotionField(m, "RemainderRetSum", TFieldType::ftCurrency, nullptr, "#,##0.##");
    MotionField(m, "SelfPrice", TFieldType::ftCurrency);
    MotionField(m, "RetPrice", TFieldType::ftCurrency);
    MotionField(m, "OpID", TFieldType::ftInteger);
    MotionField(m, "Remark", TFieldType::ftString, "Комментарии", nullptr, 128);
    MotionField(m, "IsInvalid", TFieldType::ftBoolean);
    for (const char* f : kMotionTotalFields) MotionField(m, f, TFieldType::ftFloat, nullptr, "#,##0.##");
    MotionField(m, "IsReversed", TFieldType::ftBoolean);
    MotionField(m, "IsSellInBundling", TFieldType::ftBoolean);
    // Rejects rows of the two sale kinds; a row without a kind stays visible. This installs the
    // rule only, and ApplySellFilter switches it on.
    m.SetOnFilterRecord([](db::TDataSet& ds, bool& accept) {
        db::TField* kind = ds.FindField("JournalDocKind");
        accept = !(MotionGiven(kind) && MotionIsSale(kind->AsInteger()));
    });

    mtTotal_.Name = "mtTotal";
    // FillTotalTable looks the column up by this same spelling, so change both together.
    MotionField(mtTotal_, "TatalNAme", TFieldType::ftString, nullptr, nullptr, 64);
    MotionField(mtTotal_, "TotalValue", TFieldType::ftFloat, nullptr, "0.##");

    data::TMemTable& inv = mtInvalidInventory_;
    inv.Name = "mtInvalidInventory";
    MotionField(inv, "DocDate", TFieldType::ftDateTime, "Дата/время");
    MotionField(inv, "DocNo", TFieldType::ftString, "Номер документа", nullptr, 32);
    MotionField(inv, "OldCalcQuantity", TFieldType::ftFloat, "Количество|Старое расчетное", "0.##");
    MotionField(inv, "OldQuantity", TFieldType::ftFloat, "Количество|Старое по документу", "0.##");
    MotionField(inv, "Quantity", TFieldType::ftFloat, "Количество|Новое", "0.##");
    MotionField(inv, "QuantityDelta", TFieldType::ftFloat, "Количество|Дельта", "0.##");
    MotionField(inv, "OldCalcSelfPrice", TFieldType::ftFloat, "Себестоимость|Старая расчетная", "0.##");
    MotionField(inv, "OldSelfPrice", TFieldType::ftFloat, "Себестоимость|Старая по документу", "0.##");
    MotionField(inv, "SelfPrice", TFieldType::ftFloat, "Себестоимость|Новая", "0.##");
    // The kind and OpID are hidden from the user but needed in the row: OpenDocFromGrid and
    // GoToDoc identify the document by them.
    MotionField(inv, "JournalDocKind", TFieldType::ftInteger, nullptr, nullptr, 0, false);
    MotionField(inv, "OpID", TFieldType::ftInteger, nullptr, nullptr, 0, false);

    // The sales rows carry their kind hidden, so that both commands of the
    // tab can find the sale's motion row.
    data::TMemTable& ret = mtInvalidRetPrices_;
    ret.Name = "mtInvalidRetPrices";
    MotionField(ret, "DocDate", TFieldType::ftDateTime, "Дата/время");
    MotionField(ret, "RetailPrice", TFieldType::ftCurrency, "Цена без скидки на момент продажи");
    MotionField(ret, "CalcPrice", TFieldType::ftCurrency, "Цена по документу");
    MotionField(ret, "JournalDocKind", TFieldType::ftInteger, nullptr, nullptr, 0, false);
    MotionField(ret, "OpID", TFieldType::ftInteger, nullptr, nullptr, 0, false);

    data::TMemTable& rev = mtInvalidRevaluation_;
    rev.Name = "mtInvalidRevaluation";
    MotionField(rev, "DocDAte", TFieldType::ftDateTime, "Дата/Время");
    MotionField(rev, "DocNo", TFieldType::ftString, "Номер документа", nullptr, 32);
    MotionField(rev, "CalcQuantity", TFieldType::ftFloat, "Количество к переоценке|Расчетное", "0.##");
    MotionField(rev, "Quantity", TFieldType::ftFloat, "Количество к переоценке|По документу", "0.##");
    MotionField(rev, "CalcOldRetPrice", TFieldType::ftFloat, "Цена|Расчетная", "0.##");
    MotionField(rev, "OldRetPrice", TFieldType::ftFloat, "Цена|Старая по документу", "0.##");
    MotionField(rev, "JournalDocKind", TFieldType::ftInteger, nullptr, nullptr, 0, false);
    MotionField(rev, "OpID", TFieldType::ftInteger, nullptr, nullptr, 0, false);

    data::TMemTable& minus = mtMinusRemainders_;
    minus.Name = "mtMinusRemainders";
    MotionField(minus, "DocDate", TFieldType::ftDateTime, "Дата/время");
    MotionField(minus, "JournalDocKindName", TFieldType::ftString, "Тип документа", nullptr, 32);
    MotionField(minus, "DocNo", TFieldType::ftString, "Номер документа", nullptr, 32);
    MotionField(minus, "Quantity", TFieldType::ftFloat, "Количество|Расход");
    MotionField(minus, "CalcQuantity", TFieldType::ftFloat, "Количество|Расч. остаток до проведения док-та");
    MotionField(minus, "JournalDocKind", TFieldType::ftSmallint, nullptr, nullptr, 0, false);
    MotionField(minus, "OpID", TFieldType::ftInteger, nullptr, nullptr, 0, false);

    // mtMotions_ is not opened here; LoadDocs does that. The Active() checks further down cover
    // the time before the first load and after a failed one.
    for (data::TMemTable* t : {&mtTotal_, &mtInvalidInventory_, &mtInvalidRetPrices_, &mtInvalidRevaluation_,
                               &mtMinusRemainders_})
        t->Open();
}

// Both bounds belong to the highlighted range and are compared with their time of day: with an end
// of 31 January 00:00, a document of 31 January 10:00 is outside it. Nothing in this code switches
// the mode off again.
void TframeWareMotionLogic::SetAnalysis(rtl::TDateTime begin, rtl::TDateTime end)
{
    analysisMode_ = true;
    analysisBegin_ = begin;
    analysisEnd_ = end;
}

// Returns true only when the wait ended with OK and no error was caught; otherwise rowCount stays
// 0 and mtMotions_ is closed. A cancel is silent, while a caught error also goes to OnError.
bool TframeWareMotionLogic::LoadDocs(const TMotionWare& ware, const std::string& wareName, int& rowCount,
                                     rtl::TDateTime start, rtl::TDateTime end, std::int32_t tradeObject)
{
    ware_ = ware;
    start_ = start;
    end_ = end;
    tradeObject_ = tradeObject;
    rowCount = 0;
    if (OnSuspendControls) OnSuspendControls(true);
    // Resumes the controls and then reports the end of the load on each way out, early return and
    // exception included. The hooks run inside a destructor, which is noexcept by default, so an
    // exception escaping from them would terminate the program.
    struct TResume {
        TframeWareMotionLogic& f;
        ~TResume()
        {
            if (f.OnSuspendControls) f.OnSuspendControls(false);
            if (f.OnLoadDone) f.OnLoadDone();
        }
    } resume{*this};

    // The filter left from an earlier load goes off first, so that the row count and the footers
    // below see the sales too.
    mtMotions_.SetFiltered(false);
    mtMotions_.OpenEmpty();
    std::shared_ptr<TMotionSequence> sequence =
        sequenceClass_ ? sequenceClass_(ware, tradeObject, start, end, &mtMotions_) : nullptr;
    // A failing query must still close the wait window: the job reports
    // the error and finishes instead of leaving the window up.
    std::string failure;
    // Starting from cancel makes a missing sequence or wait runner end as a failed load without an
    // error text.
    int result = kWaitResultCancel;
    if (sequence && wait_) {
        // The job captures local variables by reference, so the runner must have finished with it
        // by the time it returns.
        result = wait_("Товар: <b>" + wareName + "</b>", kMotionWaitText, [&](IMotionNotices& notices) {
            try {
                sequence->ExecuteWithoutThreading(notices);
            } catch (const std::exception& e) {
                failure = e.what();
                notices.Text(failure, kWaitTextError);
                notices.Text("", kWaitTextFinished);
            }
        });
    }
    // The result alone is not enough: the job swallows the exception and finishes normally, so the
    // saved text is what marks the failure.
    const bool ok = result == kWaitResultOk && failure.empty();
    // Must come before the reset below, because the problem rows are read out of the remainder
    // that the sequence hands out.
    if (ok) FillTroubleTables(*sequence);
    sequence.reset();
    loaded_ = true;
    if (!ok) {
        mtMotions_.Close();
        footers_.clear();
        // The wait runner has returned by now, but the controls are still suspended: the guard
        // resumes them after this call.
        if (!failure.empty() && OnError) OnError(failure);
        return false;
    }
    // The order matters from here on. The count and the footers are taken over the unfiltered
    // rows, then the sales may be hidden, and the cursor goes to the last remaining row, from
    // which FillTotalTable reads.
    mtMotions_.First();
    rowCount = mtMotions_.RecordCount();
    FillFooter();
    ApplySellFilter();
    mtMotions_.Last();
    FillTotalTable();
    return true;
}

// Empties the four problem tables first, then copies the documents that the remainder has
// collected during the run.
void TframeWareMotionLogic::FillTroubleTables(const TMotionSequence& sequence)
{
    for (data::TMemTable* t : {&mtInvalidInventory_, &mtInvalidRetPrices_, &mtInvalidRevaluation_,
                               &mtMinusRemainders_})
        t->OpenEmpty();
    // The cast gives null both for a missing remainder and for one of another class; the problem
    // tabs then stay empty.
    const auto* stockRemainder = dynamic_cast<const TStockMotionRemainder*>(sequence.Remainder());
    if (!stockRemainder) return;
    const stock::TWareRemainder& r = stockRemainder->Remainder();
    auto set = [](data::TMemTable& t, const char* field, const Variant& v) { t.FieldByName(field).SetAsVariant(v); };
    // Starts a row and fills the columns the tables share; the caller sets the rest and must call
    // Post. The date column is a parameter because the revaluation table spells it differently.
    auto head = [&set](data::TMemTable& t, const stock::TDocWareRemainder& d, const char* dateField) {
        t.Append();
        set(t, dateField, Variant(d.DateTime));
        set(t, "JournalDocKind", Variant(static_cast<int>(d.Kind)));
        // The retail price table has no DocNo column, so this one is looked up with FindField and
        // skipped when absent.
        if (db::TField* no = t.FindField("DocNo")) no->SetAsString(d.DocNo);
        set(t, "OpID", Variant(d.DocCode));
    };
    // The document's kind decides where its quantity goes. With kDocInventoryABS a 12 is the new
    // quantity and lands in Quantity; with another kind it is a difference and lands in
    // QuantityDelta. The other of the two columns is left unset.
    for (const stock::TDocWareRemainder* d : r.InvalidInventoryDocs()) {
        data::TMemTable& t = mtInvalidInventory_;
        head(t, *d, "DocDate");
        set(t, d->Kind == data::kDocInventoryABS ? "Quantity" : "QuantityDelta", Variant(d->Quantity));
        set(t, "OldQuantity", Variant(d->OldQuantity));
        set(t, "OldCalcQuantity", Variant(d->QuantityBefore));
        set(t, "OldSelfPrice", Variant(d->OldSelfPrice));
        set(t, "OldCalcSelfPrice", Variant(d->SelfPriceBefore));
        set(t, "SelfPrice", Variant(d->SelfPrice));
        t.Post();
    }
    for (const stock::TDocWareRemainder* d : r.MinusRemainderDocs()) {
        data::TMemTable& t = mtMinusRemainders_;
        head(t, *d, "DocDate");
        set(t, "JournalDocKindName", Variant(MotionKindName(d->Kind)));
        set(t, "Quantity", Variant(d->Quantity));
        set(t, "CalcQuantity", Variant(d->QuantityBefore));
        t.Post();
    }
    for (const stock::TDocWareRemainder* d : r.InvalidRetPriceDocs()) {
        data::TMemTable& t = mtInvalidRetPrices_;
        head(t, *d, "DocDate");
        set(t, "RetailPrice", Variant(d->RetPrice));
        set(t, "CalcPrice", Variant(d->RetPriceBefore));
        t.Post();
    }
    for (const stock::TDocWareRemainder* d : r.InvalidRevaluationDocs()) {
        data::TMemTable& t = mtInvalidRevaluation_;
        head(t, *d, "DocDAte");
        set(t, "Quantity", Variant(d->Quantity));
        set(t, "CalcQuantity", Variant(d->QuantityBefore));
        set(t, "OldRetPrice", Variant(d->OldRetPrice));
        set(t, "CalcOldRetPrice", Variant(d->RetPriceBefore));
        t.Post();
    }
    // Appending leaves the cursor on the newest row, so each table is put back to its start for
    // display.
    for (data::TMemTable* t : {&mtInvalidInventory_, &mtInvalidRetPrices_, &mtInvalidRevaluation_,
                               &mtMinusRemainders_})
        t->First();
}

// Turns the six totals of one motion row into six name and value rows. It reads the row under the
// cursor and does not move it, so the caller has to position mtMotions_ beforehand. Without motion
// rows the table is left empty.
void TframeWareMotionLogic::FillTotalTable()
{
    if (!loaded_) return;
    mtTotal_.OpenEmpty();
    if (!mtMotions_.Active() || mtMotions_.IsEmpty()) return;
    static const std::pair<const char*, const char*> rows[] = {
        {" Приход кол-во", "StatTotalInQuantity"},         {" Приход, по рознице", "StatTotalInRetSum"},
        {" Приход по себестоимости", "StatTotalInSelfSum"}, {" Расход кол-во", "StatTotalOutQuantity"},
        {" Расход, по рознице", "StatTotalOutRetSum"},      {" Расход по себестоимости", "StatTotalOutSelfSum"},
    };
    for (const auto& [name, field] : rows) {
        mtTotal_.Append();
        mtTotal_.FieldByName("TatalNAme").SetAsString(name);
        mtTotal_.FieldByName("TotalValue").SetAsVariant(mtMotions_.FieldByName(field).AsVariant());
        mtTotal_.Post();
    }
    mtTotal_.First();
}

// Stores the footers by delta column: StatTotalOutRetSum of the last row becomes the text for
// StatDeltaOutRetSum, with two decimals, so 12.5 gives 12.50. It leaves the cursor on the last row
// and must run with the sales filter off to foot all rows. An empty table gives blank texts,
// whereas a failed load removes the entries altogether.
void TframeWareMotionLogic::FillFooter()
{
    footers_.clear();
    const bool empty = mtMotions_.IsEmpty();
    if (!empty) mtMotions_.Last();
    for (const char* total : kMotionTotalFields)
        footers_[MotionDeltaOf(total)] =
            empty ? std::string() : rtl::FormatFloat("0.00", mtMotions_.FieldByName(total).AsFloat());
}

TMotionRowStyle TframeWareMotionLogic::RowStyle() { return RowStyle(mtMotions_); }

// Styles the current row of the given table; a closed or empty one gets the default style.
TMotionRowStyle TframeWareMotionLogic::RowStyle(db::TDataSet& ds) const
{
    TMotionRowStyle style;
    if (!ds.Active() || ds.IsEmpty()) return style;
    // Analysis mode replaces the other colouring: invalid, reversed and stock count marks are not
    // shown in it, even outside the period.
    if (analysisMode_) {
        const rtl::TDateTime date = ds.FieldByName("DocDate").AsDateTime();
        if (date >= analysisBegin_ && date <= analysisEnd_) {
            style.background = kMotionAnalysisBack;
            style.foreground = kMotionAnalysisText;
        }
        return style;
    }
    // The background is independent of the text colour chosen below. A reversed stock count on an
    // invalid row gets the invalid background with the reversed, struck-out text, because reversal
    // is tested before the kind.
    if (ds.FieldByName("IsInvalid").AsBoolean()) style.background = kMotionInvalidBack;
    const int kind = ds.FieldByName("JournalDocKind").AsInteger();
    if (ds.FieldByName("IsReversed").AsBoolean()) {
        style.foreground = kMotionReversedText;
        style.strikeOut = true;
    } else if (kind == data::kDocInventory || kind == data::kDocInventoryABS) {
        style.foreground = kMotionStockCountText;
    }
    return style;
}

// The choice is remembered and applied again by later loads. Footers and totals are not
// recalculated here.
void TframeWareMotionLogic::SetHideSell(bool hide)
{
    hideSell_ = hide;
    ApplySellFilter();
}

void TframeWareMotionLogic::ApplySellFilter()
{
    if (!mtMotions_.Active()) return;
    // Off and on again, so the filter is applied anew.
    mtMotions_.SetFiltered(false);
    if (hideSell_) mtMotions_.SetFiltered(true);
}

// Gives 0 when the column is missing or null, so 0 means that there is no document code.
std::int32_t TframeWareMotionLogic::GetOpID(db::TDataSet& table)
{
    db::TField* f = table.FindField("OpID");
    return MotionGiven(f) ? f->AsInteger() : 0;
}

void TframeWareMotionLogic::OpenDocFromGrid(db::TDataSet& table)
{
    if (!table.Active() || table.IsEmpty()) return;
    // A price problem is opened through its motion row. LocateSale moves the cursor of mtMotions_,
    // and the nested call then opens that row; it passes another table, so it cannot come back
    // into this branch. When the sale is not found, nothing opens.
    if (&table == &mtInvalidRetPrices_) {
        if (LocateSale(table)) OpenDocFromGrid(mtMotions_);
        return;
    }
    db::TField* kind = table.FindField("JournalDocKind");
    if (!MotionGiven(kind)) return;
    OpenDoc(kind->AsInteger(), GetOpID(table));
}

void TframeWareMotionLogic::OpenDoc(int kind, std::int32_t code)
{
    if (OnOpenDoc) OnOpenDoc(kind, code);
}

// Finds a sale by kind and exact date and time, not by OpID, and moves the motion cursor to it. A
// row with a kind is tried once with that kind; without one, the current shift's sales are tried
// before kDocSales.
bool TframeWareMotionLogic::LocateSale(db::TDataSet& problemTable)
{
    const Variant date = problemTable.FieldByName("DocDate").AsVariant();
    db::TField* kind = problemTable.FindField("JournalDocKind");
    if (MotionGiven(kind))
        return mtMotions_.Locate("JournalDocKind;DocDate", rtl::VarArrayOf({Variant(kind->AsInteger()), date}), {});
    for (int k : {data::kDocSalesCurrentShift, data::kDocSales})
        if (mtMotions_.Locate("JournalDocKind;DocDate", rtl::VarArrayOf({Variant(k), date}), {})) return true;
    return false;
}

// Only moves the motion cursor and opens nothing. Sales and rows without a kind go by date through
// LocateSale; other documents need kind and OpID to match together.
bool TframeWareMotionLogic::GoToDoc(db::TDataSet& problemTable)
{
    if (!problemTable.Active() || problemTable.IsEmpty() || !mtMotions_.Active()) return false;
    db::TField* kind = problemTable.FindField("JournalDocKind");
    if (!MotionGiven(kind) || MotionIsSale(kind->AsInteger())) return LocateSale(problemTable);
    return mtMotions_.Locate("JournalDocKind;OpID",
                             rtl::VarArrayOf({Variant(kind->AsInteger()), Variant(GetOpID(problemTable))}), {});
}

// Chooses between three outcomes: the current shift's sale has its own opener, kinds with a
// registered viewer open in it, and the rest get the message. An opener that is not set is skipped
// silently.
void OpenMotionDocument(int kind, std::int32_t code, const TMotionDocOpeners& openers)
{
    if (kind == data::kDocSalesCurrentShift) {
        if (openers.showCurrentRelaySell) openers.showCurrentRelaySell(code);
        return;
    }
    // These three kinds get the message even if a viewer is registered for them.
    const bool viewable = kind != data::kDocSales && kind != data::kDocRequest && kind != data::kDocReserving;
    if (viewable && HasDocumentViewer(kind)) {
        ViewStoredDocument(kind, code);
        return;
    }
    if (openers.message) openers.message(kViewImpossible);
}

// Steps back two calendar months and drops the time of day. 15 January 2024 gives month -1, which
// becomes 11 of 2023, so 15 November 2023.
rtl::TDateTime TwoMonthsBefore(rtl::TDateTime moment)
{
    const rtl::DateParts d = rtl::DecodeDate(moment);
    int year = d.year, month = d.month - 2;
    if (month < 1) {
        month += 12;
        --year;
    }
    // The day is cut to the length of the target month, since 30 April 2023 would otherwise ask
    // for 30 February; it gives 28 February. The year must already be corrected here, because
    // February's length depends on it.
    return rtl::EncodeDate(year, month, std::min(d.day, rtl::DaysInMonth(year, month)));
}

// A change of period posts the load instead of running it inside the prompter's notification.
// post_ is called without a check, so it must be set, and a posted load uses this object, which
// must still exist when it runs.
TWareMotionFormLogic::TWareMotionFormLogic(IWareMotionData& data, TframeWareMotionLogic& frame,
                                           TPeriodPrompterLogic& period, TPost post)
    : data_(data), frame_(frame), period_(period), post_(std::move(post))
{
    period_.Subscribe(this, [this] {
        post_([this] { LoadDocs(); });
    });
}

// The subscription holds this pointer, so it has to go before the object does; the prompter must
// therefore outlive it.
TWareMotionFormLogic::~TWareMotionFormLogic() { period_.Unsubscribe(this); }

bool TWareMotionFormLogic::ChoosePeriod() { return period_.Execute("", true, true); }

// Keeps a copy of the period, so the printed title still names the loaded one after the prompter
// has moved on to another.
void TWareMotionFormLogic::SetPeriod()
{
    start_ = period_.PeriodBegin();
    end_ = period_.PeriodEnd();
    periodText_ = period_.PeriodStrWithTimeShort();
}

// Blank means that no header was read; a ware whose amount is null shows 0 instead.
std::string TWareMotionFormLogic::RemainderText() const
{
    return header_ ? rtl::FloatToStr(header_->currentRemainder) : std::string();
}

// The header is read first because the ware's type and name go into the frame's load. An unknown
// ware does not stop it: the load goes on with type 0 and an empty name. OnLoaded is called after
// a failed load too, with false.
bool TWareMotionFormLogic::LoadDocs()
{
    SetPeriod();
    header_ = data_.ReadWare(WareCode);
    const TMotionWare ware{WareCode, header_ ? header_->wareType : std::uint8_t{0}};
    int rows = 0;
    const bool loaded = frame_.LoadDocs(ware, header_ ? header_->name : std::string(), rows, start_, end_, -1);
    if (OnLoaded) OnLoaded(loaded);
    return loaded;
}

// Widens the loaded period to begin at a stock count well before the analysis. For an analysis
// from 15 March 2024 the limit is 15 January, so a count on 10 January becomes the start. Without
// such a count the start is a default TDateTime. The colouring bounds are set separately, by
// SetAnalysis.
void TWareMotionFormLogic::StartAnalysis(rtl::TDateTime analysisBegin, rtl::TDateTime analysisEnd)
{
    const std::optional<rtl::TDateTime> count =
        data_.LatestStockCountOnOrBefore(WareCode, TwoMonthsBefore(analysisBegin));
    period_.SetPeriod(count ? *count : rtl::TDateTime(), analysisEnd);
}

// Describes the last load. Before the first one both the name and the period are blank, but the
// two-line form remains.
std::string TWareMotionFormLogic::PrintTitle() const
{
    return "Движение товара " + (header_ ? header_->name : std::string()) + "\n" + periodText_;
}

std::optional<TWareMotionHeader> TTradeWareMotionData::ReadWare(std::int32_t wareCode)
{
    // A ware without a unit still shows its name.
    const db::TDeskRows rows = db_.OpenRecordSet(
        "select W.Name as Name, u.name as UnitName, u.Code as UnitCode, W.amount as CurrentRemainder,  W.WareType as "
        "WareType, W.IsService\nfrom wares W left join unitdict U on U.code = W.units\nwhere W.Code = ?",
        {Variant(wareCode)});
    // No row means an unknown code, which LoadDocs handles as a missing header.
    if (rows.Rows.empty()) return std::nullopt;
    // Looks a column up in the first row without regard to letter case, so the case in which the
    // database returns the names does not matter. A missing column yields an empty Variant, which
    // falls back to the defaults below.
    auto value = [&rows](const char* column) {
        for (std::size_t i = 0; i < rows.Columns.size(); ++i)
            if (rtl::text::SameText(rows.Columns[i], column)) return rows.Rows.front()[i];
        return Variant();
    };
    auto given = [](const Variant& v) { return !v.IsNull() && !v.IsEmpty(); };
    TWareMotionHeader h;
    h.name = given(value("Name")) ? rtl::VarToStr(value("Name")) : std::string();
    h.unitName = given(value("UnitName")) ? rtl::VarToStr(value("UnitName")) : std::string();
    // The left join leaves the unit's columns null for a ware without a unit, which gives code 0
    // and an empty unit name.
    h.unitCode = given(value("UnitCode")) ? rtl::VarToInt(value("UnitCode")) : 0;
    h.currentRemainder = given(value("CurrentRemainder")) ? rtl::VarToDouble(value("CurrentRemainder")) : 0;
    // The type is narrowed to eight bits, so the column must hold values from 0 to 255.
    h.wareType = given(value("WareType")) ? static_cast<std::uint8_t>(rtl::VarToInt(value("WareType"))) : 0;
    h.isService = given(value("IsService")) && rtl::VarToInt(value("IsService")) != 0;
    return h;
}

// Sorting by date downwards and taking the first row gives the latest match. The comparison counts
// whole days, so a count at 18:00 on the given day has a difference of 0 and is included. The
// returned moment keeps its time of day.
std::optional<rtl::TDateTime> TTradeWareMotionData::LatestStockCountOnOrBefore(std::int32_t wareCode,
                                                                              rtl::TDateTime day)
{
    // The day travels as a bound date, not as text in the locale's format.
    const Variant v = db_.SelectValue(
        "SELECT FIRST 1 WO.Datetime FROM WaresInOps WIO JOIN WareOps WO ON WO.Code = WIO.WareOpCode WHERE "
        "WIO.WareCode = ? AND WO.Optype = 1 AND DATEDIFF(DAY, WO.Datetime, CAST(? AS DATE)) >= 0 ORDER BY "
        "WO.Datetime DESC",
        {Variant(wareCode), Variant(rtl::DateOf(day))});
    // An empty result is reported as nullopt, which StartAnalysis turns into its default start.
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    return rtl::VarToDateTime(v);
}

}  // namespace warehouse
