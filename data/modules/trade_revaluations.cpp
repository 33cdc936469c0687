#include "data/modules/trade_revaluations.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/xml/xml_document.h"
#include "data/events/catalogue_records.h"
#include "data/events/shop_event_log.h"
#include "data/firebird/fb_local_server.h"
#include "data/firebird/fb_settings.h"
#include "data/firebird/ib_database.h"
#include "data/firebird/ib_statement.h"
#include "data/firebird/ib_transaction.h"
#include "data/modules/workstation_dbm.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

// ---- the document file ----

[[noreturn]] void Bad(const std::string& what)
{
    throw ERevaluationDocError("Документ переоценки не прочитан: " + what);
}

// ---- the trade database ----

// One transaction: committed by Commit, rolled back when left without.
class TTran {
public:
    explicit TTran(TibcDatabase& db) : db_(db)
    {
        tr_.SetDatabase(&db);
        tr_.Start();
    }
    ~TTran()
    {
        if (tr_.Active()) {
            try {
                tr_.Rollback();
            } catch (...) {
            }
        }
    }
    void Commit() { tr_.Commit(); }
    rtl::Variant Value(const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        TibcStatement st;
        st.SetDatabase(&db_);
        st.SetTransaction(&tr_);
        return st.ExecuteSQLWith(sql, values);
    }
    std::vector<std::vector<rtl::Variant>> Rows(const std::string& sql, const std::vector<rtl::Variant>& values = {})
    {
        TibcStatement st;
        st.SetDatabase(&db_);
        st.SetTransaction(&tr_);
        st.SetSQL(sql);
        st.Open(values);
        std::vector<std::vector<rtl::Variant>> rows;
        while (st.FetchNext()) {
            std::vector<rtl::Variant> row;
            for (int i = 0; i < st.FieldCount(); ++i)
                row.push_back(st.GetFieldValue(i));
            rows.push_back(std::move(row));
        }
        st.Close(false);
        return rows;
    }

private:
    TibcDatabase& db_;
    TibcTransaction tr_;
};

bool IsNull(const rtl::Variant& v) { return v.IsNull() || v.IsEmpty(); }
std::int32_t IntOf(const rtl::Variant& v) { return IsNull(v) ? 0 : rtl::VarToInt(v); }
double DoubleOf(const rtl::Variant& v) { return IsNull(v) ? 0.0 : rtl::VarToDouble(v); }
rtl::Currency MoneyOf(const rtl::Variant& v)
{
    return IsNull(v) ? rtl::Currency() : rtl::Currency::FromRaw(std::llround(rtl::VarToDouble(v) * 10000.0));
}
rtl::TDateTime MomentOf(const rtl::Variant& v) { return IsNull(v) ? rtl::TDateTime(-1.0) : rtl::VarToDateTime(v); }
rtl::Variant MomentValue(rtl::TDateTime t) { return t.Value() > 0 ? rtl::Variant(t) : rtl::Variant::Null(); }

// The next code of the revaluations' sequence: the counter of tradeConfig,
// past any code already taken, written back.
std::int32_t NextOpCode(TTran& tr)
{
    std::int32_t code = IntOf(tr.Value("select lastOpCode from tradeConfig")) + 1;
    while (IntOf(tr.Value("select count(*) from wareOps where code = ?", {code})) > 0)
        ++code;
    tr.Value("update tradeConfig set lastOpCode = ?", {code});
    return code;
}

std::int32_t NextLineCode(TTran& tr)
{
    if (IntOf(tr.Value("select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME = ?",
                       {std::string("GEN_WARESINOPS_CODE")})) > 0)
        return IntOf(tr.Value("select gen_id(Gen_WaresInOps_Code, 1) from RDB$DATABASE"));
    return IntOf(tr.Value("select coalesce(max(code), 0) + 1 from waresInOps"));
}

// The document kind of a revaluation in the received-document record.
constexpr std::int32_t kRevaluationDocType = 2;

std::vector<std::int32_t> Codes(TTran& tr, const char* sql)
{
    std::vector<std::int32_t> codes;
    for (const auto& row : tr.Rows(sql))
        codes.push_back(IntOf(row[0]));
    return codes;
}

}  // namespace

TRevaluationDoc ParseRevaluationDoc(std::string_view text)
{
    core::TXMLDocument xml;
    if (!xml.LoadFromString(text) || !xml.GetRoot())
        Bad("файл не является XML-документом");
    // The warehouse's own reader of the file; only the kind is checked
    // first, since that reader takes any signature.
    const core::TXMLNode* signature = xml.GetNodeByPath("tradeDoc/hat/signature");
    if (xml.GetRoot()->GetName() == "tradeDoc" && signature && signature->GetValue() != kSigRevaluation)
        Bad("это не переоценка");
    TRevaluationTradeDoc file;
    try {
        file.ImportFromXML(xml);
    } catch (const EDocError& e) {
        Bad(e.what());
    }
    if (!signature)
        Bad("это не переоценка");
    TRevaluationDoc doc;
    doc.code = file.code;
    doc.createdAt = file.createdAt;
    doc.docNo = file.docNo;
    if (doc.docNo.size() > 32)
        Bad("номер документа длиннее 32 знаков");
    doc.docId = file.docID;
    // The id is the document's key in wareOps (16 characters).
    if (doc.docId.empty() || doc.docId.size() > 16 ||
        doc.docId.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
        Bad("неправильный идентификатор документа \"" + doc.docId + "\"");
    doc.commencement = file.dateOfCommencement;
    doc.expiry = file.expiryDate;
    doc.setAtOnce = file.setAtOnce;
    const TRevaluationDetails& lines = file.GetDetails();
    for (std::int32_t i = 0; i < lines.GetCount(); ++i) {
        const TRevaluationDetail& d = lines.Get(i);
        TRevaluationLine line;
        line.wareCode = d.wareCode;
        line.quantity = d.quantity;
        line.oldPrice = d.oldPrice;
        line.newPrice = d.newPrice;
        line.charge = d.charge;
        doc.lines.push_back(line);
    }
    return doc;
}

TRevaluationDoc LoadRevaluationDoc(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw rtl::Exception("Не удалось открыть файл " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseRevaluationDoc(text.str());
}

std::int64_t RevaluationDocNumber(std::string_view docId)
{
    try {
        return DocIDtoInt64(docId);
    } catch (const EDocError&) {
        return 0;
    }
}

rtl::Currency RevaluationNewPrice(const TRevaluationLine& line, rtl::Currency basePrice)
{
    TRevaluationDetail detail;
    detail.newPrice = line.newPrice;
    detail.charge = line.charge;
    return detail.GetNewPrice(basePrice);
}

TTradeRevaluations::TTradeRevaluations(TibcDatabase& db, TRevaluationEvents events)
    : db_(db), events_(std::move(events))
{
}

bool TTradeRevaluations::HasDocument(const std::string& docId)
{
    TTran tr(db_);
    return IntOf(tr.Value(kWareOpsHasDocument, {docId})) > 0;
}

std::int32_t TTradeRevaluations::Store(TRevaluationDoc doc, rtl::TDateTime stamp)
{
    TTran tr(db_);
    // The prices and stock of the station, not the office's.
    rtl::Currency sum;
    for (TRevaluationLine& line : doc.lines) {
        const auto rows = tr.Rows("select Amount, Price from Wares where Code = ?", {line.wareCode});
        line.quantity = rows.empty() ? 0.0 : DoubleOf(rows[0][0]);
        line.oldPrice = rows.empty() ? rtl::Currency() : MoneyOf(rows[0][1]);
        line.newPrice = RevaluationNewPrice(line, line.oldPrice);
        const double change = (line.newPrice.ToDouble() - line.oldPrice.ToDouble()) * line.quantity;
        sum = rtl::Currency::FromRaw(sum.Raw() + std::llround(change * 10000.0));
    }
    doc.createdAt = stamp;
    doc.code = NextOpCode(tr);
    tr.Value("insert into wareOps (code, docNo, dateTime, docID, sourceDocID, isComplete, opType, fMainStore, "
             "selfSumm, docSumm, date_of_commencement, expiry_date, Flags) "
             "values (?, ?, ?, ?, null, 0, 2, 0, 0, ?, ?, ?, 0)",
             {doc.code, doc.docNo, doc.createdAt, doc.docId, sum, MomentValue(doc.commencement),
              MomentValue(doc.expiry)});
    for (const TRevaluationLine& line : doc.lines)
        tr.Value("insert into waresInOps (code, wareOpCode, wareCode, oldAmount, oldPrice, newPrice) "
                 "values (?, ?, ?, ?, ?, ?)",
                 {NextLineCode(tr), doc.code, line.wareCode, line.quantity, line.oldPrice, line.newPrice});
    tr.Commit();
    if (events_.received)
        events_.received(RevaluationDocNumber(doc.docId));
    return doc.code;
}

TRevaluationDoc TTradeRevaluations::Load(std::int32_t code)
{
    TTran tr(db_);
    const auto hat = tr.Rows("select docNo, dateTime, docID, date_of_commencement, expiry_date from wareOps "
                             "where code = ? and opType = 2",
                             {code});
    if (hat.empty())
        throw ERevaluationDocError("Переоценка с кодом " + std::to_string(code) + " не найдена");
    TRevaluationDoc doc;
    doc.code = code;
    doc.docNo = rtl::VarToStr(hat[0][0]);
    doc.createdAt = MomentOf(hat[0][1]);
    doc.docId = rtl::VarToStr(hat[0][2]);
    doc.commencement = MomentOf(hat[0][3]);
    doc.expiry = MomentOf(hat[0][4]);
    for (const auto& row : tr.Rows("select wareCode, oldAmount, oldPrice, newPrice from waresInOps "
                                   "where wareOpCode = ? order by code",
                                   {code})) {
        TRevaluationLine line;
        line.wareCode = IntOf(row[0]);
        line.quantity = DoubleOf(row[1]);
        line.oldPrice = MoneyOf(row[2]);
        line.newPrice = MoneyOf(row[3]);
        doc.lines.push_back(line);
    }
    return doc;
}

bool TTradeRevaluations::IsPosted(std::int32_t code)
{
    TTran tr(db_);
    return IntOf(tr.Value("select isComplete from wareOps where code = ? and opType = 2", {code})) == 1;
}

void TTradeRevaluations::SetPosted(std::int32_t code, bool posted)
{
    const TRevaluationDoc doc = Load(code);
    {
        TTran tr(db_);
        // The state is changed once: a document already in it is left alone.
        if ((IntOf(tr.Value("select isComplete from wareOps where code = ? and opType = 2", {code})) == 1) == posted)
            return;
        tr.Value("update wareOps set isComplete = ? where code = ? and opType = 2", {posted ? 1 : 0, code});
        for (const TRevaluationLine& line : doc.lines)
            tr.Value("update Wares set Price = ? where Code = ?",
                     {posted ? line.newPrice : line.oldPrice, line.wareCode});
        tr.Commit();
    }
    if (events_.priceChange)
        events_.priceChange(doc);
}

bool TTradeRevaluations::InstallDue()
{
    std::vector<std::int32_t> expired, due;
    {
        TTran tr(db_);
        expired = Codes(tr, "select code from wareOps where opType = 2 and isComplete = 1 and "
                            "(expiry_date is not null and expiry_date < current_timestamp)");
        due = Codes(tr, "select code from wareOps where opType = 2 and isComplete <> 1 and "
                        "(date_of_commencement is not null and date_of_commencement < current_timestamp) and "
                        "(expiry_date is null or expiry_date > current_timestamp)");
    }
    for (std::int32_t code : expired)
        SetPosted(code, false);
    for (std::int32_t code : due)
        SetPosted(code, true);
    return !expired.empty() || !due.empty();
}

std::string TTradeRevaluationStore::ReadDocument(const std::string& path)
{
    read_.reset();
    read_ = LoadRevaluationDoc(path);
    return read_->docId;
}

void TTradeRevaluationStore::StoreDocument(const std::string& docId)
{
    if (!read_ || read_->docId != docId)
        throw rtl::Exception("Документ переоценки " + docId + " не был прочитан");
    TRevaluationDoc doc = std::move(*read_);
    read_.reset();
    trade_.Store(std::move(doc), stamp_ ? stamp_() : rtl::Now());
}

TRevaluationEvents RevaluationEventsOf(TShopEventLog* log)
{
    if (!log)
        return {};
    TRevaluationEvents events;
    events.received = [log](std::int64_t number) { log->LogDocReceived(number, kRevaluationDocType); };
    events.priceChange = [log](const TRevaluationDoc& doc) {
        const std::int64_t number = RevaluationDocNumber(doc.docId);
        TBeginWarePriceChangeRec begin;
        begin.did = number;
        begin.dt = doc.createdAt;
        begin.dno = doc.docNo;
        log->LogBeginWarePriceChange(begin);
        for (const TRevaluationLine& line : doc.lines) {
            TWarePriceChangeRec rec;
            rec.wc = line.wareCode;
            rec.oprc = line.oldPrice;
            rec.nprc = line.newPrice;
            rec.qty = line.quantity;
            log->LogWarePriceChange(rec);
        }
        log->LogEndWarePriceChange(number);
    };
    return events;
}

std::unique_ptr<TibcDatabase> OpenTradeDatabase(const std::string& path)
{
    const std::string file = rtl::text::Trim(path);
    if (IsNetworkDatabasePath(file))
        throw rtl::Exception("Сетевые пути к БД не поддерживаются. Укажите локальный для сервера БД путь к файлу. "
                             "Неправильный путь: " + file);
    auto db = std::make_unique<TibcDatabase>();
    db->ConnectParams().SetPath(SharedDatabasePath(file));
    db->ConnectParams().SetCharacterSet("WIN1251");
    ApplyFirebirdLogin(*db, ReadInstallationFirebirdSettings());
    db->Open();
    return db;
}

}  // namespace data
