#include "warehouse/stock/slice_maker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/base/money/tax_util.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/tradedb/trade_statements.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/stock/qty_tolerance.h"
#include "warehouse/stock/sql_values_p.h"

namespace warehouse::stock {

namespace {

using data::tradedb::ITradeStatements;
using rtl::Variant;

std::string MomentText(rtl::TDateTime t) { return rtl::FormatDateTime("dd.mm.yyyy hh:nn:ss", t); }

using detail::Flag;
using detail::InTransaction;
using detail::Missing;
using detail::Num;
using detail::When;

// The replay order of documents of one moment.
int KindRank(std::uint8_t kind)
{
    static constexpr std::uint8_t order[] = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9, 11, 12, 13, 14};
    for (int i = 0; i < static_cast<int>(std::size(order)); ++i)
        if (order[i] == kind)
            return i;
    return static_cast<int>(std::size(order)) + kind;
}

// A money value taken to 1/10000, as the documents keep it.
double ToCurrencyUnits(double v) { return rtl::Currency::FromDouble(v).ToDouble(); }

// The document list's queries: kind, select, the number it takes (-1 none).
struct TListQuery {
    std::uint8_t Kind;
    const char* Sql;
    int Number;
};

constexpr const char* kWareOps =
    "SELECT code, dateTime, isReversed, ReverseDate FROM wareOps WHERE opType = ? AND dateTime > ? AND "
    "dateTime < ? AND isComplete = 1";
constexpr const char* kComings =
    "SELECT code, dateTime, isReversed, ReverseDate FROM wareComings WHERE isInternal = ? AND flags = 0 AND "
    "dateTime > ? AND dateTime < ? AND isComplete = 1";
constexpr const char* kMovings =
    "SELECT code, dateTime, isReversed, ReverseDate FROM wareMovings WHERE flags = ? AND dateTime > ? AND "
    "dateTime < ? AND isComplete = 1";
constexpr const char* kAssembly =
    "SELECT code, dateTime, isReversed, ReverseDate FROM wareComings WHERE isInternal = 1 AND flags = ? AND "
    "dateTime > ? AND dateTime < ? AND isComplete = 1";

const TListQuery kListQueries[] = {
    {data::kDocInventory, kWareOps, 1},
    {data::kDocReception, kWareOps, 3},
    {data::kDocWriteOff, kWareOps, 4},
    {data::kDocRevaluation, kWareOps, 2},
    {data::kDocExtIncome, kComings, 0},
    {data::kDocIntIncome, kComings, 1},
    {data::kDocProviderReturn, kMovings, 1},
    {data::kDocMove, kMovings, 0},
    {data::kDocSales,
     "SELECT code, end_dt AS dateTime, 0 AS isReversed, NULL AS ReverseDate FROM relay_sell_intervals WHERE "
     "end_dt > ? AND end_dt <= ?",
     -1},
    {data::kDocCashlessExpenditure,
     "SELECT code, dateTime, isReversed, ReverseDate FROM WareCashlessExpenditure WHERE dateTime > ? AND "
     "dateTime < ? AND isComplete = 1",
     -1},
    {data::kDocCooking, kAssembly, 5},
    {data::kDocPromoSetProduction, kAssembly, 6},
    {data::kDocPromoSetDissolution, kAssembly, 7},
};
constexpr const char* kCurrentChecks =
    "SELECT checkID AS code, checkTime AS dateTime, 0 AS isReversed, NULL AS ReverseDate FROM wareChecks WHERE "
    "checkTime > ? AND checkTime < ?";

void AppendList(ITradeStatements& db, std::vector<TDocInfo>& list, std::uint8_t kind, const char* sql, int number,
                rtl::TDateTime start, rtl::TDateTime end)
{
    std::vector<Variant> params;
    if (number >= 0)
        params.emplace_back(number);
    params.emplace_back(start);
    params.emplace_back(end);
    for (const auto& row : db.OpenRecordSet(sql, params).Rows) {
        TDocInfo info;
        info.Kind = kind;
        info.Code = rtl::VarToInt(row[0]);
        info.DateTime = When(row[1]);
        info.IsReversed = Flag(row[2]);
        info.ReverseDate = When(row[3]);
        list.push_back(info);
    }
}

}  // namespace

void SortReplayList(std::vector<TDocInfo>& list)
{
    std::stable_sort(list.begin(), list.end(), [](const TDocInfo& a, const TDocInfo& b) {
        if (a.DateTime != b.DateTime)
            return a.DateTime < b.DateTime;
        if (KindRank(a.Kind) != KindRank(b.Kind))
            return KindRank(a.Kind) < KindRank(b.Kind);
        return a.Code < b.Code;
    });
}

bool IsNotEqualSelfPrice(double a, double b) { return std::fabs(a - b) > 0.00001; }

bool IsNotEqualCurr(double a, double b)
{
    return core::utils::CurrToUnits(rtl::Currency::FromDouble(a)) !=
           core::utils::CurrToUnits(rtl::Currency::FromDouble(b));
}

TSliceMaker::TSliceMaker(ITradeStatements& db, IReplayDocuments& documents, TSliceHost host, int progressMax,
                         TSliceCallbacks callbacks)
    : db_(db), documents_(documents), host_(std::move(host)), callbacks_(std::move(callbacks))
{
    if (!host_.LockWareSells)
        host_.LockWareSells = [](const std::string&, std::string&) { return true; };
    if (!host_.UnlockWareSells)
        host_.UnlockWareSells = [] {};
    if (!host_.RelayInProgress)
        host_.RelayInProgress = [] { return false; };
    if (!host_.IsMainStore)
        host_.IsMainStore = [] { return false; };
    if (!host_.AllowIncorrectWaresDuringInitDocs)
        host_.AllowIncorrectWaresDuringInitDocs = [] { return false; };
    if (!host_.Now)
        host_.Now = [] { return rtl::Now(); };
    if (!host_.Pause)
        host_.Pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    if (callbacks_.OnRegisterStop)
        callbacks_.OnRegisterStop([this] { Stop(); });
    SetProgressMax(progressMax);
}

void TSliceMaker::CheckStopped() const
{
    if (stopped_)
        throw TStopException("");
}

void TSliceMaker::Log(const std::string& text)
{
    core::Log(kSliceLogTag, text);
    if (callbacks_.OnLog)
        callbacks_.OnLog(text);
}

void TSliceMaker::SetProgressMax(int n)
{
    progressMax_ = n;
    if (callbacks_.OnProgress)
        callbacks_.OnProgress(0, n);
}

void TSliceMaker::SetProgress(int step)
{
    if (callbacks_.OnProgress)
        callbacks_.OnProgress(step, progressMax_);
}

int TSliceMaker::Run(std::int32_t code, bool initDocs, rtl::TDateTime moment)
{
    int result = -2;
    bool failed = false;
    // The build reads every document of the interval a select at a time:
    // its selects stay prepared in one reading transaction, while each
    // document it corrects is still saved and committed on its own.
    struct TReadRun {
        ITradeStatements& db;
        explicit TReadRun(ITradeStatements& statements) : db(statements) { db.BeginReadRun(); }
        ~TReadRun() { db.EndReadRun(); }
    } readRun(db_);
    try {
        Log("Запуск создания среза данных");
        moment_ = moment;
        laterSlicesDisabled_ = false;
        TSlice slice;
        const TSliceRef nearest = GetNearestSlice(db_, moment);
        if (nearest.Code >= 0) {
            Log("Загрузка ближайшего среза данных " + MomentText(nearest.Moment));
            LoadSliceItems(db_, nearest.Code, slice);
        }
        std::vector<TDocInfo> list = LoadDocuments(false, nearest.Moment, moment);
        Log("Загрузка документов из интервала (" + MomentText(nearest.Moment) + ", " + MomentText(moment) + ")");
        Change(slice, list);
        if (initDocs)
            InitializationDocs(slice, moment);
        result = SaveSlice(slice, code, moment);
        if (reorganizing_ && changeCurrentRests_) {
            std::string refusal;
            bool locked = false;
            for (int attempt = 0; attempt < 10 && !locked; ++attempt) {
                locked = host_.LockWareSells("Перепроводятся документы продаж", refusal);
                if (!locked)
                    host_.Pause(1000);
            }
            if (!locked) {
                Log("Не удалось заблокировать продажи: " + refusal);
                throw TStopException("");
            }
            try {
                std::vector<TDocInfo> checks = LoadDocuments(true, moment, host_.Now());
                Change(slice, checks);
                Write([&] { ApplySliceToCurrentRems(db_, slice, host_.IsMainStore() ? "mainQty" : "amount"); });
            } catch (...) {
                host_.UnlockWareSells();
                throw;
            }
            host_.UnlockWareSells();
        }
    } catch (const TStopException&) {
        failed = true;
        result = -2;
    } catch (const rtl::EAbort&) {
        failed = true;
        result = -2;
    } catch (const std::exception& e) {
        failed = true;
        result = -2;
        Log(std::string("Ошибка: ") + e.what());
    }
    Log(failed ? "Создание среза данных прервано" : "Создание среза данных завершено");
    return result;
}

std::vector<TDocInfo> TSliceMaker::LoadDocuments(bool currentSellsOnly, rtl::TDateTime start, rtl::TDateTime end)
{
    std::vector<TDocInfo> list;
    if (!currentSellsOnly) {
        for (const TListQuery& q : kListQueries) {
            AppendList(db_, list, q.Kind, q.Sql, q.Number, start, end);
            CheckStopped();
        }
    }
    if (host_.RelayInProgress()) {
        AppendList(db_, list, data::kDocSalesCurrentShift, kCurrentChecks, -1, start, end);
        CheckStopped();
    }
    SortReplayList(list);
    return list;
}

void TSliceMaker::Change(TSlice& slice, std::vector<TDocInfo>& list)
{
    if (progressMax_ == 0)
        SetProgressMax(static_cast<int>(list.size()));
    Log("Анализ документов");
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (static_cast<int>(list.size()) != progressMax_)
            SetProgressMax(static_cast<int>(list.size()));
        SetProgress(1);
        const TDocInfo info = list[i];
        if (info.Replayed) {
            // a receipt's revaluation, replayed when it was made
        } else if (info.IsReversed) {
            Log("Документ " + data::DocKindName(info.Kind) + " с кодом " + std::to_string(info.Code) +
                " исключен из анализа, т.к. он сторнирован.");
        } else {
            Organize(slice, list, i);
        }
        CheckStopped();
    }
}

void TSliceMaker::Organize(TSlice& slice, std::vector<TDocInfo>& list, std::size_t index)
{
    const TDocInfo info = list[index];
    switch (info.Kind) {
    case data::kDocInventory:
        OrganizeInventory(slice, documents_.Load(info.Kind, info.Code));
        break;
    case data::kDocReception:
        OrganizeReception(slice, documents_.Load(info.Kind, info.Code));
        break;
    case data::kDocWriteOff:
        OrganizeWriteOff(slice, documents_.Load(info.Kind, info.Code));
        break;
    case data::kDocRevaluation:
        OrganizeRevaluation(slice, info.Code, false);
        break;
    case data::kDocExtIncome:
    case data::kDocIntIncome:
        OrganizeIncome(slice, documents_.Load(info.Kind, info.Code), list, index);
        break;
    case data::kDocProviderReturn:
        OrganizeProviderReturn(slice, documents_.Load(info.Kind, info.Code));
        break;
    case data::kDocMove:
        OrganizeMovement(slice, documents_.Load(info.Kind, info.Code));
        break;
    case data::kDocSales:
        OrganizeClosedRelaySells(slice, info.Code);
        break;
    case data::kDocSalesCurrentShift:
        OrganizeCurrentRelaySells(slice, info);
        break;
    case data::kDocCashlessExpenditure:
        OrganizeCashlessExpenditure(slice, documents_.Load(info.Kind, info.Code));
        break;
    case data::kDocCooking:
    case data::kDocPromoSetProduction:
    case data::kDocPromoSetDissolution:
        OrganizeAssembleWareSet(slice, documents_.Load(info.Kind, info.Code));
        break;
    default:
        break;
    }
}

void TSliceMaker::LogDoc(const TReplayDoc& doc)
{
    Log("<" + MomentText(doc.DateTime) + "> Анализируется документ: " + data::DocKindName(doc.Kind) + " " + doc.DocNo);
}

void TSliceMaker::Feed(TSliceItem& item, const TReplayDoc& doc, std::uint8_t kind, const TDetailValues& values,
                       const TDetailOldValues& old)
{
    item.AddProcessedDocument(doc.Code, doc.DocNo, doc.DateTime, kind, doc.IsReversed, values, old, false);
}

void TSliceMaker::DisableLaterSlices()
{
    if (!reorganizing_ || laterSlicesDisabled_)
        return;
    Log("Деактивация срезов на момент времени " + MomentText(moment_));
    DisableSlicesAfter(db_, moment_);
    laterSlicesDisabled_ = true;
}

template <typename Body>
void TSliceMaker::Write(Body body)
{
    if (!reorganizing_ || laterSlicesDisabled_) {
        body();
        return;
    }
    try {
        InTransaction(db_, [&] {
            DisableLaterSlices();
            body();
        });
    } catch (...) {
        // Rolled back with the write: the slices are as they were.
        laterSlicesDisabled_ = false;
        throw;
    }
}

void TSliceMaker::Resave(const TReplayDoc& doc, TOfficeSend how)
{
    Write([&] { documents_.Save(doc); });
    documents_.SendToOffice(doc, how);
}

void TSliceMaker::OrganizeInventory(TSlice& slice, TReplayDoc doc)
{
    LogDoc(doc);
    bool corrected = false;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (IsNotEqualSelfPrice(line.SelfPrice, item.SelfPrice())) {
            line.SelfPrice = item.SelfPrice();
            corrected = true;
        }
        if (IsQtyNotEqual(line.OldQuantity, item.Quantity())) {
            line.OldQuantity = item.Quantity();
            corrected = true;
        }
        if (IsNotEqualCurr(line.RetPrice, TSlice::SlicePrice(item))) {
            line.RetPrice = TSlice::SlicePrice(item);
            corrected = true;
        }
        Feed(item, doc, data::kDocInventoryABS,
             {line.Quantity, line.WasSetNewSelfPrice ? line.NewSelfPrice : line.SelfPrice, line.NewRetPrice, -1},
             {line.OldQuantity, line.SelfPrice, line.RetPrice});
    }
    if (reorganizing_ && corrected)
        Resave(doc, TOfficeSend::CorrectInOffice);
}

void TSliceMaker::OrganizeReception(TSlice& slice, TReplayDoc doc)
{
    LogDoc(doc);
    bool corrected = false;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (IsNotEqualCurr(line.RetPrice, TSlice::SlicePrice(item))) {
            line.RetPrice = TSlice::SlicePrice(item);
            corrected = true;
        }
        // A posting brings its own self price; a differing one only asks
        // for the document to be sent again.
        if (IsNotEqualCurr(line.SelfPrice, item.SelfPrice()))
            corrected = true;
        Feed(item, doc, data::kDocReception, {line.Quantity, line.SelfPrice, line.RetPrice, -1});
    }
    if (reorganizing_ && corrected)
        Resave(doc, TOfficeSend::SaveToOffice);
}

void TSliceMaker::OrganizeWriteOff(TSlice& slice, TReplayDoc doc)
{
    LogDoc(doc);
    bool corrected = false;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (IsNotEqualCurr(line.SelfPrice, item.SelfPrice())) {
            line.SelfPrice = item.SelfPrice();
            corrected = true;
        }
        if (IsNotEqualCurr(line.RetPrice, TSlice::SlicePrice(item))) {
            line.RetPrice = TSlice::SlicePrice(item);
            corrected = true;
        }
        Feed(item, doc, data::kDocWriteOff, {line.Quantity, line.SelfPrice, line.RetPrice, -1});
    }
    if (reorganizing_ && corrected)
        Resave(doc, TOfficeSend::CorrectInOffice);
}

void TSliceMaker::OrganizeRevaluation(TSlice& slice, std::int32_t code, bool madeInRun)
{
    if (deletedRevaluations_.count(code))
        return;
    TReplayDoc doc = documents_.Load(data::kDocRevaluation, code);
    // Its receipt deletes and rebuilds it further on.
    if (reorganizing_ && !doc.SourceDocId.empty() && !madeInRun)
        return;
    LogDoc(doc);
    bool corrected = false;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (!madeInRun) {
            if (IsNotEqualCurr(line.OldRetPrice, TSlice::SlicePrice(item))) {
                line.OldRetPrice = ToCurrencyUnits(TSlice::SlicePrice(item));
                corrected = true;
            }
            if (IsQtyNotEqual(line.Quantity, item.Quantity())) {
                line.Quantity = item.Quantity();
                corrected = true;
            }
        }
        Feed(item, doc, data::kDocRevaluation, {line.Quantity, -1, line.RetPrice, -1}, {-1, -1, line.OldRetPrice});
    }
    if (reorganizing_ && corrected && !madeInRun)
        Resave(doc, TOfficeSend::SaveToOffice);
}

void TSliceMaker::OrganizeIncome(TSlice& slice, TReplayDoc doc, std::vector<TDocInfo>& list, std::size_t index)
{
    LogDoc(doc);
    const bool external = doc.Kind == data::kDocExtIncome;
    bool vatAccounted = false;
    if (external) {
        const db::TDeskRows cfg = db_.OpenRecordSet("SELECT fAllowTaxes, fAllowNDS FROM tradeConfig");
        vatAccounted = !cfg.Rows.empty() && Flag(cfg.Rows[0][0]) && Flag(cfg.Rows[0][1]);
    }
    bool corrected = false;
    std::vector<TReplayLine> revaluation;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (IsNotEqualCurr(line.OldRetPrice, TSlice::SlicePrice(item))) {
            line.OldRetPrice = TSlice::SlicePrice(item);
            corrected = true;
        }
        if (external) {
            double self = line.IncPrice;
            if (doc.VatRate != 0) {
                double net = 0, vat = 0, salesTax = 0;
                core::tax::GetWarePriceAndTaxes(doc.VatIncluded, false, net, line.IncPrice, doc.VatRate, 0, vat,
                                                salesTax, true);
                self = net;
                const double wareVat = Num(db_.SelectValue("SELECT nds FROM wares WHERE code = ?",
                                                           {Variant(line.WareCode)}));
                if (!(vatAccounted && wareVat != 0))
                    self += vat;
            }
            if (IsNotEqualSelfPrice(line.SelfPrice, self)) {
                line.SelfPrice = self;
                corrected = true;
            }
        }
        if (IsNotEqualCurr(line.RetPrice, line.OldRetPrice)) {
            TReplayLine entry;
            entry.WareCode = line.WareCode;
            entry.OldRetPrice = line.OldRetPrice;
            entry.RetPrice = line.RetPrice;
            entry.Quantity = item.Quantity();
            revaluation.push_back(entry);
        }
    }
    if (external && !corrected) {
        double sum = 0;
        for (const TReplayLine& line : doc.Lines)
            sum += line.Quantity * line.RetPrice;
        corrected = IsNotEqualCurr(doc.DocSumm, sum);
    }
    if (reorganizing_) {
        if (corrected)
            Resave(doc, external ? TOfficeSend::CorrectInOffice : TOfficeSend::DeleteAndCreateInOffice);
        FindAndDeleteRevaluationForIncome(doc);
        if (!revaluation.empty()) {
            const std::int32_t code = CreateRevaluationForIncome(doc, revaluation);
            createdRevaluations_.insert(code);
            TDocInfo info;
            info.Kind = data::kDocRevaluation;
            info.Code = code;
            info.DateTime = doc.DateTime - 1.0 / rtl::kSecsPerDay;
            info.Replayed = true;
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(index) + 1, info);
            OrganizeRevaluation(slice, code, true);
        }
    }
    for (const TReplayLine& line : doc.Lines)
        Feed(slice.GetRestSliceItem(line.WareCode), doc, doc.Kind, {line.Quantity, line.SelfPrice, line.RetPrice, -1},
             {-1, -1, line.OldRetPrice});
}

void TSliceMaker::FindAndDeleteRevaluationForIncome(const TReplayDoc& receipt)
{
    const std::optional<std::int32_t> code = documents_.FindRevaluationBySourceDocId(receipt.DocId);
    if (!code)
        return;
    const TReplayDoc revaluation = documents_.Load(data::kDocRevaluation, *code);
    Write([&] { documents_.Delete(revaluation); });
    deletedRevaluations_.insert(*code);
}

std::int32_t TSliceMaker::CreateRevaluationForIncome(const TReplayDoc& receipt, const std::vector<TReplayLine>& lines)
{
    TReplayDoc doc;
    doc.Kind = data::kDocRevaluation;
    doc.DateTime = receipt.DateTime - 1.0 / rtl::kSecsPerDay;
    doc.DocNo = rtl::text::Left("На осн. приёма " + receipt.DocNo,
                                static_cast<std::size_t>(std::max(0, documents_.MaxRevaluationNoLength())));
    doc.SourceDocId = receipt.DocId;
    for (const TReplayLine& entry : lines) {
        TReplayLine line;
        line.WareCode = entry.WareCode;
        line.OldRetPrice = ToCurrencyUnits(entry.OldRetPrice);
        line.RetPrice = ToCurrencyUnits(entry.RetPrice);
        line.Quantity = entry.Quantity;
        doc.Lines.push_back(line);
    }
    std::int32_t code = -1;
    Write([&] { code = documents_.CreateAndActivate(doc, true); });
    return code;
}

void TSliceMaker::OrganizeProviderReturn(TSlice& slice, TReplayDoc doc)
{
    LogDoc(doc);
    const Variant source =
        db_.SelectValue("SELECT code FROM WareComings WHERE docID = ?", {Variant(doc.SourceDocId)});
    if (Missing(source) || rtl::VarToStr(source).empty()) {
        // A return whose receipt is gone cannot be priced: it goes too.
        Write([&] { documents_.Delete(doc); });
        return;
    }
    bool corrected = false;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (IsNotEqualCurr(line.SelfPrice, item.SelfPrice())) {
            line.SelfPrice = item.SelfPrice();
            corrected = true;
        }
        if (IsNotEqualCurr(line.RetPrice, TSlice::SlicePrice(item))) {
            line.RetPrice = TSlice::SlicePrice(item);
            corrected = true;
        }
        Feed(item, doc, data::kDocProviderReturn, {line.Quantity, line.SelfPrice, line.RetPrice, -1});
    }
    if (reorganizing_ && corrected)
        Resave(doc, TOfficeSend::DeleteAndCreateInOffice);
}

void TSliceMaker::OrganizeMovement(TSlice& slice, TReplayDoc doc)
{
    LogDoc(doc);
    bool corrected = false;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (IsNotEqualSelfPrice(line.SelfPrice, item.SelfPrice())) {
            line.SelfPrice = item.SelfPrice();
            corrected = true;
        }
        if (IsNotEqualCurr(line.RetPrice, TSlice::SlicePrice(item))) {
            line.RetPrice = TSlice::SlicePrice(item);
            corrected = true;
        }
        Feed(item, doc, data::kDocMove, {line.Quantity, line.SelfPrice, line.RetPrice, -1});
    }
    if (reorganizing_ && corrected)
        Resave(doc, TOfficeSend::SaveToOffice);
}

void TSliceMaker::OrganizeCashlessExpenditure(TSlice& slice, TReplayDoc doc)
{
    LogDoc(doc);
    bool corrected = false;
    for (TReplayLine& line : doc.Lines) {
        TSliceItem& item = slice.GetRestSliceItem(line.WareCode);
        if (IsNotEqualSelfPrice(line.SelfPrice, item.SelfPrice())) {
            line.SelfPrice = item.SelfPrice();
            corrected = true;
        }
        Feed(item, doc, data::kDocCashlessExpenditure, {line.Quantity, line.SelfPrice, line.RetPrice, -1});
    }
    if (reorganizing_ && corrected)
        Resave(doc, TOfficeSend::SaveToOffice);
}

void TSliceMaker::OrganizeAssembleWareSet(TSlice& slice, TReplayDoc doc)
{
    LogDoc(doc);
    for (TReplayLine& line : doc.Lines) {
        const db::TDeskRows components = db_.OpenRecordSet(
            "SELECT wb.ware_code AS WareCode, wb.amount FROM Wares_Bundling wb INNER JOIN wares w ON "
            "(w.code = wb.ware_code) WHERE wb.service_code = ?",
            {Variant(line.WareCode)});
        double selfSum = 0;
        line.Components.clear();
        for (const auto& row : components.Rows) {
            TReplayComponent component;
            component.WareCode = rtl::VarToInt(row[0]);
            component.Amount = Num(row[1]);
            component.SelfPrice = slice.GetRestSliceItem(component.WareCode).SelfPrice();
            selfSum += component.Amount * component.SelfPrice;
            line.Components.push_back(component);
        }
        line.SelfPrice = selfSum;
        // Every assembly replays as an income of the set; a break-up as a
        // negative one.
        const double quantity = doc.AssembleType == 2 ? -line.Quantity : line.Quantity;
        Feed(slice.GetRestSliceItem(line.WareCode), doc, data::kDocCooking, {quantity, selfSum, line.RetPrice, -1});
    }
    if (reorganizing_)
        Resave(doc, TOfficeSend::SaveToOffice);
}

void TSliceMaker::OrganizeClosedRelaySells(TSlice& slice, std::int32_t code)
{
    const rtl::TDateTime end =
        When(db_.SelectValue("SELECT end_dt FROM relay_sell_intervals WHERE code = ?", {Variant(code)}));
    Log("<" + MomentText(end) + "> Анализируется документ: Продажи с кодом " + std::to_string(code));
    const db::TDeskRows lines = db_.OpenRecordSet(
        "SELECT ware_code, amount, self_sum, ORIG_COST_BY_DOCUMENT, WS_ID, PAYMENT_ID FROM relay_sell_details "
        "WHERE interval_code = ?",
        {Variant(code)});
    if (reorganizing_) {
        InTransaction(db_, [&] {
            for (const auto& row : lines.Rows) {
                const std::int32_t ware = rtl::VarToInt(row[0]);
                const TSliceItem& item = slice.GetRestSliceItem(ware);
                const double amount = Num(row[1]);
                const double selfSum = item.SelfPrice() * amount;
                const double retailCost = TSlice::SlicePrice(item) * amount;
                if (IsNotEqualSelfPrice(selfSum, Num(row[2])) || IsNotEqualCurr(retailCost, Num(row[3]))) {
                    DisableLaterSlices();
                    db_.ExecSQL("UPDATE relay_sell_details SET self_sum = ?, ORIG_COST_BY_DOCUMENT = ? WHERE "
                                "ware_code = ? AND interval_code = ? AND WS_ID = ? AND PAYMENT_ID = ?",
                                {Variant(selfSum), Variant(retailCost), Variant(ware), Variant(code), row[4], row[5]});
                }
            }
        });
    }
    TReplayDoc sales;
    sales.Kind = data::kDocSales;
    sales.DateTime = end;
    for (const auto& row : lines.Rows) {
        TSliceItem& item = slice.GetRestSliceItem(rtl::VarToInt(row[0]));
        Feed(item, sales, data::kDocSales, {Num(row[1]), item.SelfPrice(), item.RetPrice(), 0});
    }
}

void TSliceMaker::OrganizeCurrentRelaySells(TSlice& slice, const TDocInfo& info)
{
    Log("Анализируются продажи за текущую смену по чеку с кодом " + std::to_string(info.Code));
    const db::TDeskRows lines = db_.OpenRecordSet(
        "SELECT wareCode, amount, selfPrice, isReturn, discountedPrice FROM wareSell WHERE checkID = ?",
        {Variant(info.Code)});
    if (reorganizing_) {
        InTransaction(db_, [&] {
            for (const auto& row : lines.Rows) {
                const std::int32_t ware = rtl::VarToInt(row[0]);
                const double self = slice.GetRestSliceItem(ware).SelfPrice();
                if (Flag(row[3]) && IsNotEqualSelfPrice(Num(row[2]), self)) {
                    DisableLaterSlices();
                    db_.ExecSQL("UPDATE wareSell SET selfPrice = ? WHERE wareCode = ? AND checkID = ?",
                                {Variant(self), Variant(ware), Variant(info.Code)});
                }
            }
        });
    }
    TReplayDoc sales;
    sales.Kind = data::kDocSales;
    sales.DateTime = info.DateTime;
    for (const auto& row : lines.Rows) {
        TSliceItem& item = slice.GetRestSliceItem(rtl::VarToInt(row[0]));
        // A returned line adds its stock back.
        const double amount = Flag(row[3]) ? -Num(row[1]) : Num(row[1]);
        Feed(item, sales, data::kDocSales, {amount, Num(row[2]), item.RetPrice(), Num(row[4])});
    }
}

int TSliceMaker::SaveSlice(const TSlice& slice, std::int32_t code, rtl::TDateTime moment)
{
    if (slice.Empty()) {
        Log("Срез данных пуст и не будет сохранён");
        return -1;
    }
    Log("Сохранение среза данных на момент " + MomentText(moment));
    if (code == -1)
        code = NewSliceCode(db_);
    Write([&] { WriteSlice(db_, slice, code, moment); });
    return code;
}

void TSliceMaker::InitializationDocs(TSlice& slice, rtl::TDateTime moment)
{
    if (slice.IsValid()) {
        if (!core::WarnConfirm("ВНИМАНИЕ!!! Все документы по товарам созданные ранее даты закрытия периода будут "
                               "удалены. Данная операция необратима! Вы уверены что хотите произвести "
                               "инициализацию торговой части БД?",
                               "Подтвердите"))
            return;
    } else if (host_.AllowIncorrectWaresDuringInitDocs()) {
        if (!core::WarnConfirm("ВНИМАНИЕ!!! В срезе присутствуют некорректные товары! Вы уверены что хотите "
                               "произвести инициализацию торговой части БД?",
                               "Подтвердите"))
            return;
    } else {
        Log("В срезе присутствуют некорректные товары. Инициализация не была проведена");
        return;
    }
    // Cancelling raises the silent abort, which ends the whole build.
    if (core::InputStr("Введите ДА для подтверждения", "ПОДТВЕРЖДЕНИЕ", "НЕТ") != "ДА") {
        Log("ИНИЦИАЛИЗАЦИЯ ДОКУМЕНТОВ НЕ ПРОВЕДЕНА");
        return;
    }
    const rtl::TDateTime docTime = moment - 2.0 / rtl::kSecsPerDay;
    Log("Создание документа инвентаризации");
    TReplayDoc inventory;
    inventory.Kind = data::kDocInventory;
    inventory.DocNo = "Инвентаризация";
    inventory.DateTime = docTime;
    Log("Создание документа переоценки");
    TReplayDoc revaluation;
    revaluation.Kind = data::kDocRevaluation;
    revaluation.DocNo = "Назначение розн. цен";
    revaluation.DateTime = docTime;
    for (const auto& [ware, item] : slice.Items()) {
        TReplayLine count;
        count.WareCode = ware;
        count.Quantity = item.Quantity();
        count.SelfPrice = item.SelfPrice();
        count.RetPrice = 0;
        count.OldQuantity = 0;
        inventory.Lines.push_back(count);
        TReplayLine price;
        price.WareCode = ware;
        price.OldRetPrice = 0;
        price.RetPrice = ToCurrencyUnits(TSlice::SlicePrice(item));
        price.Quantity = item.Quantity();
        revaluation.Lines.push_back(price);
    }
    static const char* const kDeletes[] = {
        "DELETE FROM waremovings WHERE dateTime < ?",
        "DELETE FROM wareops WHERE dateTime < ?",
        "DELETE FROM waresinmovings WHERE wareMovingCode NOT IN (SELECT code FROM waremovings)",
        "DELETE FROM waresinops WHERE wareOPCode NOT IN (SELECT code FROM wareops)",
        "DELETE FROM warecomings WHERE (dateTime < ?) AND (docID NOT IN (SELECT sourceDocID FROM waremovings "
        "WHERE flags = 1 AND sourceDocID IS NOT NULL))",
        "DELETE FROM waresincomings WHERE wareComingCode NOT IN (SELECT code FROM warecomings)",
        "DELETE FROM relay_sell_details WHERE interval_Code IN (SELECT code FROM relay_sell_intervals WHERE "
        "Relay_Code IN (SELECT code FROM relays WHERE end_dt < ?))",
        "DELETE FROM relay_sell_intervals WHERE Relay_Code IN (SELECT code FROM relays WHERE end_dt < ?)",
        "DELETE FROM relays WHERE end_dt < ?",
        "DELETE FROM warestatbyrelay WHERE relayID NOT IN (SELECT relay_id FROM relays)",
        "DELETE FROM warechecks WHERE CheckTime < ?",
        "DELETE FROM waresell WHERE CheckID NOT IN (SELECT CheckID FROM warechecks)",
        "DELETE FROM WareCashlessExpenditure WHERE datetime < ?",
        "DELETE FROM WareCashlessExpenditureDetails WHERE WareCashlessExpenditureCode NOT IN (SELECT Code FROM "
        "WareCashlessExpenditure)",
        "DELETE FROM RESERVINGWARES WHERE CREATEDAT < ?",
        "DELETE FROM RESERVINGWARESDETAILS WHERE RESERVINGWARESCODE NOT IN (SELECT CODE FROM RESERVINGWARES)",
    };
    Log("Удаление документов из торговой части БД");
    const bool disabledBefore = laterSlicesDisabled_;
    db_.StartTransaction();
    bool deleting = true;
    try {
        DisableLaterSlices();
        for (const char* sql : kDeletes) {
            const std::string text(sql);
            std::vector<Variant> params;
            if (text.find('?') != std::string::npos)
                params.emplace_back(moment);
            db_.ExecSQL(text, params);
        }
        deleting = false;
        Log("Активация документов инветаризации и переоценки");
        if (!inventory.Lines.empty()) {
            Log("Сохранение документа инвентаризации");
            documents_.CreateAndActivate(inventory, false);
        }
        if (!revaluation.Lines.empty()) {
            Log("Сохранение документа переоценки");
            documents_.CreateAndActivate(revaluation, false);
        }
        db_.CommitTransaction();
    } catch (const std::exception& e) {
        if (db_.InTransaction())
            db_.RollbackTransaction();
        laterSlicesDisabled_ = disabledBefore;
        if (deleting) {
            Log("Ошибка при удалении документов из базы. Все изменения будут отменены");
        } else {
            Log("Активация документов не была проведена");
        }
        Log("Инициализация товародвижений не была проведена.");
        core::ShowError(std::string("Инициализация товародвижений не была проведена: ") + e.what(), "Ошибка");
        return;
    }
    Log("Инициализация товародвижений проведена успешно.");
}

int CalcDocCount(ITradeStatements& db, rtl::TDateTime start, rtl::TDateTime end)
{
    static const char* const kCounts[] = {
        "SELECT COUNT(*) FROM wareOps WHERE dateTime > ? AND dateTime < ? AND isComplete = 1",
        "SELECT COUNT(*) FROM wareComings WHERE flags = 0 AND dateTime > ? AND dateTime < ? AND isComplete = 1",
        "SELECT COUNT(*) FROM wareMovings WHERE dateTime > ? AND dateTime < ? AND isComplete = 1",
        "SELECT COUNT(*) FROM WareCashlessExpenditure WHERE dateTime > ? AND dateTime < ? AND isComplete = 1",
        "SELECT COUNT(*) FROM relay_sell_intervals WHERE end_dt > ? AND end_dt <= ?",
        "SELECT COUNT(*) FROM wareChecks WHERE checkTime > ? AND checkTime < ?",
    };
    int count = 0;
    for (const char* sql : kCounts)
        count += rtl::VarToInt(db.SelectValue(sql, {Variant(start), Variant(end)}));
    return count;
}

namespace {

int MakeWareSliceWithoutReorganize(ITradeStatements& db, IReplayDocuments& documents, const TSliceHost& host,
                                   bool applyToCurrent, bool initDocs, rtl::TDateTime moment,
                                   const TSliceCallbacks& callbacks)
{
    if (HaveDisabledSlicesUpTo(db, moment))
        core::ErrAbort("Требуется перепроведение", "Ошибка");
    TSliceMaker maker(db, documents, host, 0, callbacks);
    maker.SetReorganizing(false);
    maker.SetChangeCurrentRests(applyToCurrent);
    const int result = maker.Run(-1, initDocs, moment);
    return maker.Stopped() ? -3 : result;
}

int MakeWareSliceAndReorganize(ITradeStatements& db, IReplayDocuments& documents, const TSliceHost& host,
                               bool applyToCurrent, bool initDocs, rtl::TDateTime moment,
                               const TSliceCallbacks& callbacks)
{
    std::vector<TSliceRef> slices;
    for (const auto& row :
         db.OpenRecordSet("SELECT s.Code, s.Created_At FROM Wslices s WHERE (s.Is_Active <> 1) AND s.Created_At <= ? "
                          "ORDER BY s.Created_At",
                          {Variant(moment)})
             .Rows)
        slices.push_back({rtl::VarToInt(row[0]), rtl::VarToDateTime(row[1])});
    // The new slice comes last among slices of its moment: rebuilding one
    // of them would disable it again.
    slices.push_back({-1, moment});
    std::stable_sort(slices.begin(), slices.end(), [](const TSliceRef& a, const TSliceRef& b) {
        if (a.Moment != b.Moment)
            return a.Moment < b.Moment;
        return a.Code != -1 && b.Code == -1;
    });
    const int progressMax = CalcDocCount(db, slices.front().Moment, moment);
    const bool neededBefore = IsReorganizingNeeded(db);
    int result = -1;
    bool failed = false;
    documents.EnableHacks();
    try {
        for (const TSliceRef& entry : slices) {
            const bool isNew = entry.Code == -1;
            TSliceMaker maker(db, documents, host, progressMax, callbacks);
            maker.SetReorganizing(true);
            maker.SetChangeCurrentRests(isNew && applyToCurrent);
            const int built = maker.Run(entry.Code, isNew && initDocs, entry.Moment);
            if (isNew)
                result = built;
            if (maker.Stopped() || built == -2) {
                failed = true;
                break;
            }
        }
    } catch (...) {
        documents.DisableHacks();
        throw;
    }
    documents.DisableHacks();
    if (failed)
        return -2;
    if (result >= 0) {
        // Only a run that rewrote the current remainders brings them in
        // line with the documents a back-dated change re-posted; a run up
        // to a moment leaves them, and the need to re-post them, as they
        // were.
        if (applyToCurrent) {
            SetReorganizingNeeded(db, false, moment);
        } else if (neededBefore) {
            const std::string text =
                "Оперативные остатки и цены товаров не пересчитаны: для их расчёта перепроведите документы с "
                "расчётом оперативных остатков на текущий момент";
            core::Log(kSliceLogTag, text);
            if (callbacks.OnLog)
                callbacks.OnLog(text);
        }
    }
    return result;
}

}  // namespace

int MakeWareSlice(ITradeStatements& db, IReplayDocuments& documents, const TSliceHost& host, bool reorganize,
                  bool applyToCurrent, bool initDocs, rtl::TDateTime moment, const TSliceCallbacks& callbacks)
{
    std::string refusal;
    if (host.LockWareOperations && !host.LockWareOperations("Идёт перепроведение данных", refusal)) {
        core::ShowError("Не удалось заблокировать выполнение товарных операций: " + refusal, "Ошибка");
        return -1;
    }
    const auto unlock = [&host] {
        if (host.UnlockWareOperations)
            host.UnlockWareOperations();
    };
    int result = -1;
    try {
        result = reorganize ? MakeWareSliceAndReorganize(db, documents, host, applyToCurrent, initDocs, moment, callbacks)
                            : MakeWareSliceWithoutReorganize(db, documents, host, applyToCurrent, initDocs, moment,
                                                             callbacks);
    } catch (...) {
        unlock();
        throw;
    }
    unlock();
    return result;
}

bool IsReorganizingNeeded(ITradeStatements& db)
{
    return Flag(db.SelectValue("SELECT is_data_invalid FROM tradeConfig"));
}

void SetReorganizingNeeded(ITradeStatements& db, bool needed, rtl::TDateTime moment)
{
    db.ExecSQL(std::string("UPDATE tradeConfig SET is_data_invalid = ") + (needed ? "1" : "0"));
    if (needed) {
        core::Log(kSliceLogTag, "Деактивация срезов на момент времени " + MomentText(moment));
        DisableSlicesAfter(db, moment);
    }
}

}  // namespace warehouse::stock
