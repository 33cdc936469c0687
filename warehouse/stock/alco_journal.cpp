/*
 * Builds a journal of alcohol movements from two streams, trade documents and shift sales, and
 * registers its rows and layout for the report. AlcoJournalDocumentsOf returns a function that
 * lists and loads the documents of a period. GatherAlcoJournal calls such a function, keeps the
 * alcoholic lines, adds the sales of each shift and sorts everything by date. RegisterAlcoJournal
 * then splits rows into income and outgo by opCode: 0 is income, 1 a sale, 2 another outgo. The
 * ware's attributes are read at the time of the run, so a later change to a ware alters past
 * periods too.
 */
#include "warehouse/stock/alco_journal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "data/report/report_templates.h"
#include "data/tradedb/trade_statements.h"
#include "data/tradedocs/trade_doc.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/journal_objects.h"
#include "warehouse/stock/replay_documents.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Tells a usable value from Null or Empty; the conversions in this code are guarded by it so that
// blank database fields become 0 or an empty string.
bool AjPresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

// The defaults match what TAlcoWares puts in for blank fields. The volume is litres in one unit of
// the ware, as AjDecalitres and the journal's headings take it.
struct TAlcoWareInfo {
    std::int32_t typeCode = 0;
    std::string typeName;
    double volume = 0;
};

// The ware's alcohol attributes as they are now; none when it is no alcohol.
class TAlcoWares {
public:
    explicit TAlcoWares(data::tradedb::ITradeStatements& db) : db_(db) {}
    // Returns null when the ware does not exist or is not alcoholic. Otherwise the pointer stays
    // valid as long as this object does: entries are never erased or changed, and a std::map does
    // not move its elements when it grows.
    const TAlcoWareInfo* Of(std::int32_t code)
    {
        auto it = cache_.find(code);
        if (it == cache_.end()) {
            // The LEFT JOIN keeps an alcoholic ware whose type is not set; it comes back with type
            // 0 and a blank name instead of dropping out of the journal.
            const db::TDeskRows r = db_.OpenRecordSet(
                "SELECT w.AlcoWareTypeCode, t.Name, w.AlcoVolume FROM Wares w LEFT JOIN AlcoWareType t "
                "ON t.Code = w.AlcoWareTypeCode WHERE w.Code = ? AND w.IsAlco = 1",
                {Variant(code)});
            // Stays empty when no row is found, and that answer is cached as well. A non-alcoholic
            // ware on a hundred lines therefore costs one query, not a hundred.
            std::optional<TAlcoWareInfo> info;
            if (!r.Rows.empty()) {
                const auto& x = r.Rows.front();
                info = TAlcoWareInfo{AjPresent(x[0]) ? rtl::VarToInt(x[0]) : 0, AjPresent(x[1]) ? rtl::VarToStr(x[1]) : "",
                                     AjPresent(x[2]) ? rtl::VarToDouble(x[2]) : 0.0};
            }
            it = cache_.emplace(code, info).first;
        }
        return it->second ? &*it->second : nullptr;
    }

private:
    // Held by reference, so the statements object must outlive this cache.
    data::tradedb::ITradeStatements& db_;
    // A key that is missing has not been asked for yet; a key with an empty value is known not to
    // be alcohol.
    std::map<std::int32_t, std::optional<TAlcoWareInfo>> cache_;
};

// Ten litres make a decalitre: 20 bottles of 0.5 l give 20 * 0.5 / 10 = 1 dal. The sign of the
// quantity carries through.
double AjDecalitres(double quantity, double volume) { return quantity * volume / 10; }

// Looks the table up in Firebird's system catalogue, where names created without quotes are stored
// in upper case; hence the conversion before comparing.
bool AjTableExists(data::tradedb::ITradeStatements& db, const char* table)
{
    return AjPresent(
        db.SelectValue("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?", {Variant(rtl::text::Upper(table))}));
}

}  // namespace

// Nothing is read until the returned function is called. It holds the three arguments by
// reference, so all of them must live at least as long as the function does.
TAlcoJournalSource AlcoJournalDocumentsOf(data::TibcDatabase& trade, data::tradedb::ITradeStatements& db,
                                          stock::IReplayDocuments& documents)
{
    return [&trade, &db, &documents](rtl::TDateTime start, rtl::TDateTime end) {
        // The journal's own collection lists them, narrowed to documents
        // with an alcoholic line, of every trade object. Kinds without
        // journal rows are not asked for.
        TJDocsCollection journal;
        journal.SetReadQuery(&trade);
        journal.LoadDocs(false,
                         KindSetOf({jdInventory, jdWriteOff, jdExternalIncome, jdProviderReturn, jdCashlessExpenditure}),
                         start, end, true);
        // Just enough to sort the list and load each document afterwards; at is the listed time as
        // a plain number.
        struct TListed {
            std::uint8_t kind;
            std::int32_t code;
            double at;
        };
        std::vector<TListed> listed;
        for (int i = 0; i < journal.Count(); ++i) {
            const TJDoc* j = journal.Get(i);
            // A reversed document moved nothing: it is no journal entry.
            if (j->IsReversed) continue;
            // The collection lists cashless expenditures whatever their
            // state; one never completed moved nothing either.
            if (j->GetKind() == jdCashlessExpenditure) {
                // Costs one query for each cashless expenditure that is listed.
                const Variant complete =
                    db.SelectValue("SELECT isComplete FROM WareCashlessExpenditure WHERE Code = ?", {Variant(j->code)});
                // A missing record or a blank flag counts as not completed. Presence is tested
                // first so that VarToBool gets a real value.
                if (!AjPresent(complete) || !rtl::VarToBool(complete)) continue;
            }
            listed.push_back({j->GetKind(), j->code, j->wasAt.Value()});
        }
        // Being stable, the sort leaves documents with the same time in the order the collection
        // gave them.
        std::stable_sort(listed.begin(), listed.end(),
                         [](const TListed& a, const TListed& b) { return a.at < b.at; });
        std::vector<TAlcoJournalDoc> docs;
        for (const TListed& info : listed) {
            // The journal's date and number come from the loaded document, not from the listing;
            // the listed time serves for sorting alone.
            const stock::TReplayDoc d = documents.Load(info.kind, info.code);
            TAlcoJournalDoc doc;
            doc.kind = info.kind;
            doc.date = d.DateTime;
            doc.docNo = d.DocNo;
            // Only external incomes need a provider. ProviderCode wins, SupplierCode stands in
            // when it is NULL, and 0 is left when both are.
            if (info.kind == data::kDocExtIncome) {
                const Variant p = db.SelectValue("SELECT COALESCE(ProviderCode, SupplierCode) FROM WareComings WHERE Code = ?",
                                                 {Variant(info.code)});
                doc.providerCode = AjPresent(p) ? rtl::VarToInt(p) : 0;
            }
            // For a stock count the line becomes the change against the old quantity: 7 counted
            // where 10 were recorded gives -3. Other kinds pass their quantity unchanged.
            for (const stock::TReplayLine& l : d.Lines)
                doc.lines.push_back(
                    {l.WareCode, info.kind == data::kDocInventory ? l.Quantity - l.OldQuantity : l.Quantity});
            docs.push_back(std::move(doc));
        }
        return docs;
    };
}

// Documents give one row for each alcoholic line, sales one row for each ware in each shift. The
// result is ordered by sortingDate, which is the document's date or the end of the shift.
std::vector<TAlcoJournalRow> GatherAlcoJournal(data::tradedb::ITradeStatements& db, const TAlcoJournalSource& documents,
                                               rtl::TDateTime start, rtl::TDateTime end)
{
    std::vector<TAlcoJournalRow> rows;
    // One cache serves both loops, so a ware that was received and later sold is looked up once.
    TAlcoWares wares(db);
    // Asked once, before the documents. In a database without this table the join below would
    // fail, so the provider's name and INN stay blank instead.
    const bool contractors = AjTableExists(db, "Contractors");
    // An unset source is accepted; the journal then holds sales only.
    if (documents)
        for (const TAlcoJournalDoc& d : documents(start, end)) {
            const bool outgoing = d.kind == data::kDocInventory || d.kind == data::kDocWriteOff ||
                                  d.kind == data::kDocProviderReturn || d.kind == data::kDocCashlessExpenditure;
            const bool incoming = d.kind == data::kDocExtIncome;
            // A kind that is neither income nor outgo is passed over whole, before any query is
            // spent on it.
            if (!outgoing && !incoming) continue;
            std::string providerName, providerInn;
            // Read once per document and copied to each of its rows. A provider without a linked
            // contractor yields no row here, so name and INN stay blank while the provider code is
            // still kept.
            if (incoming && contractors) {
                const db::TDeskRows p = db.OpenRecordSet(
                    "SELECT c.Name, c.INN FROM Providers p JOIN Contractors c ON c.ID = p.ContractorID "
                    "WHERE p.ProviderCode = ?",
                    {Variant(d.providerCode)});
                if (!p.Rows.empty()) {
                    providerName = AjPresent(p.Rows[0][0]) ? rtl::VarToStr(p.Rows[0][0]) : "";
                    providerInn = AjPresent(p.Rows[0][1]) ? rtl::VarToStr(p.Rows[0][1]) : "";
                }
            }
            for (const TAlcoJournalLine& l : d.lines) {
                const TAlcoWareInfo* a = wares.Of(l.wareCode);
                // A document may mix alcohol with other goods; only its alcoholic lines enter the
                // journal.
                if (!a) continue;
                TAlcoJournalRow r;
                r.wareCode = l.wareCode;
                r.sortingDate = d.date;
                if (outgoing) {
                    // All four outgoing kinds share this code and name, provider returns and
                    // cashless expenditures included.
                    r.opCode = 2;
                    r.opName = kAlcoLossName;
                    r.outcomeTypeName = a->typeName;
                    r.outcomeVolume = a->volume;
                    // A stock count's change is fact minus book: a shortage
                    // goes out, a surplus comes back as a negative outgo.
                    const double out = d.kind == data::kDocInventory ? -l.quantity : l.quantity;
                    // A shortage of 3 arrives as -3 and becomes 3 out, at 0.5 l each 0.15 dal. A
                    // surplus of 2 becomes -2 and lowers the outgo total.
                    r.outcomeQuantity = out;
                    r.outcomeDecalitres = AjDecalitres(out, a->volume);
                } else {
                    // This branch sets no opCode, because RegisterAlcoJournal tells an income row
                    // by the value 0 there.
                    r.alcoWareTypeCode = a->typeCode;
                    r.incomeTypeName = a->typeName;
                    r.incomeVolume = a->volume;
                    r.incomeQuantity = l.quantity;
                    r.incomeDecalitres = AjDecalitres(l.quantity, a->volume);
                    r.createdDate = d.date;
                    r.ttnNumber = d.docNo;
                    r.providerCode = d.providerCode;
                    r.providerName = providerName;
                    r.providerINN = providerInn;
                }
                rows.push_back(std::move(r));
            }
        }
    // Takes shifts lying wholly inside the period. One that runs from 22:00 to 06:00 across the
    // period's start or end is left out with all its sales, and so is a shift without an end time,
    // since a comparison with NULL does not hold in SQL.
    const db::TDeskRows shifts = db.OpenRecordSet(
        "SELECT Code, End_DT FROM relays WHERE Start_DT >= ? AND End_DT <= ? ORDER BY End_DT",
        {Variant(start), Variant(end)});
    for (const std::vector<Variant>& s : shifts.Rows) {
        const rtl::TDateTime shiftEnd = AjPresent(s[1]) ? rtl::VarToDateTime(s[1]) : rtl::TDateTime();
        // Sales are summed over all intervals of the shift, so a ware sold many times gives one
        // row. The rows come in order of ware code, which the final sort preserves within a shift.
        for (const std::vector<Variant>& x :
             db.OpenRecordSet("SELECT rsd.Ware_Code, SUM(rsd.Amount) FROM relay_sell_details rsd "
                              "JOIN relay_sell_intervals rsi ON rsi.Code = rsd.Interval_Code "
                              "JOIN Wares w ON w.Code = rsd.Ware_Code "
                              "WHERE rsi.Relay_Code = ? AND w.IsAlco = 1 GROUP BY rsd.Ware_Code ORDER BY 1",
                              {s[0]})
                 .Rows) {
            const std::int32_t code = AjPresent(x[0]) ? rtl::VarToInt(x[0]) : 0;
            const TAlcoWareInfo* a = wares.Of(code);
            // The query has already filtered on IsAlco; the test keeps a null pointer from being
            // used below.
            if (!a) continue;
            TAlcoJournalRow r;
            r.opCode = 1;
            r.opName = kAlcoSoldName;
            r.wareCode = code;
            r.outcomeTypeName = a->typeName;
            r.outcomeVolume = a->volume;
            r.outcomeQuantity = AjPresent(x[1]) ? rtl::VarToDouble(x[1]) : 0;
            r.outcomeDecalitres = AjDecalitres(r.outcomeQuantity, a->volume);
            // The whole shift's sales carry its closing time. A bottle sold at 10:00 in a shift
            // that ended at 22:00 is listed after a document from 15:00.
            r.sortingDate = shiftEnd;
            rows.push_back(std::move(r));
        }
    }
    // Rows with equal dates keep the order they were built in: documents before sales. A sort that
    // is not stable could shuffle the wares of one shift, which all share a date.
    std::stable_sort(rows.begin(), rows.end(), [](const TAlcoJournalRow& a, const TAlcoJournalRow& b) {
        return a.sortingDate.Value() < b.sortingDate.Value();
    });
    return rows;
}

// Values pair with the column names below by position, eighteen of each, so both lists must change
// together. Numbers of the side a row does not belong to are Null, not 0, which keeps "not
// applicable" apart from a real zero.
void RegisterAlcoJournal(report::TReportDataSources& sources, const std::vector<TAlcoJournalRow>& rows)
{
    std::vector<std::vector<Variant>> out;
    for (const TAlcoJournalRow& r : rows) {
        // Decides which half of the row is filled. A new operation code other than 0 would count
        // as outgo without further change.
        const bool in = r.opCode == 0;
        out.push_back({r.opCode ? Variant(r.opCode) : Variant::Null(), Variant(r.opName), Variant(r.wareCode),
                       in ? Variant(r.providerCode) : Variant::Null(), Variant(r.providerName),
                       Variant(r.providerINN), in ? Variant(r.createdDate) : Variant::Null(), Variant(r.ttnNumber),
                       Variant(r.incomeTypeName), Variant(r.outcomeTypeName),
                       in ? Variant(r.incomeVolume) : Variant::Null(), in ? Variant::Null() : Variant(r.outcomeVolume),
                       in ? Variant(r.incomeQuantity) : Variant::Null(),
                       in ? Variant::Null() : Variant(r.outcomeQuantity),
                       in ? Variant(r.incomeDecalitres) : Variant::Null(),
                       in ? Variant::Null() : Variant(r.outcomeDecalitres), Variant(r.sortingDate),
                       in ? Variant(r.alcoWareTypeCode) : Variant::Null()});
    }
    // The layout refers to this source and these columns by exact spelling,
    // InclomeAlcoWareTypeName included; altering a name on one side alone breaks the link.
    sources.Register(
        "frdxAlcoRep",
        std::make_shared<report::TRowsReportData>(
            std::vector<std::string>{"OpCode", "OpName", "wareCode", "ProviderCode", "ProviderName", "ProviderINN",
                                     "createdDate", "TTNNumber", "InclomeAlcoWareTypeName", "OutcomeAlcoWareTypeName",
                                     "IncomeAlcoWareVolume", "OutcomeAlcoWareVolume", "IncomeAlcoQuantity",
                                     "OutcomeAlcoQuantity", "IncomeAlcoWareDecalitres", "OutcomeAlcoWareDecalitres",
                                     "SortingDate", "AlcoWareTypeCode"},
            std::move(out)));
}

namespace {

// Income fills the left part, up to 1750, and outgo the right. The eleven widths add up to 2770,
// which is 2970 less margins of 100 on each side, and headings, data cells and footer share the
// same edges. The footer totals decalitres alone. OrgName, BeginPeriod and EndPeriod are not
// columns of the source and must be supplied separately.
constexpr const char* kAlcoJournalLayout = R"xml(<nr-report version="1" name="frxAlcoRep" title="Журнал учета объема розничной продажи алкогольной и спиртосодержащей продукции">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="180">
    <text left="0" top="0" width="2770" height="70" align="center" bold="1" size="11" text="Журнал учета объема розничной продажи алкогольной и спиртосодержащей продукции"/>
    <text left="0" top="70" width="2770" height="50" align="center" text="[OrgName]"/>
    <text left="0" top="120" width="2770" height="50" align="center" format="dd.mm.yyyy" text="за период с [BeginPeriod] по [EndPeriod]"/>
  </band>
  <band kind="column-header" height="110">
    <text left="0" top="0" width="200" height="110" frame="ltrb" align="center" size="7" text="Дата"/>
    <text left="200" top="0" width="250" height="110" frame="ltrb" align="center" size="7" text="Номер ТТН"/>
    <text left="450" top="0" width="450" height="110" frame="ltrb" align="center" size="7" text="Поставщик, ИНН"/>
    <text left="900" top="0" width="400" height="110" frame="ltrb" align="center" size="7" text="Поступление: вид продукции"/>
    <text left="1300" top="0" width="150" height="110" frame="ltrb" align="center" size="7" text="Объём, л"/>
    <text left="1450" top="0" width="150" height="110" frame="ltrb" align="center" size="7" text="Кол-во"/>
    <text left="1600" top="0" width="150" height="110" frame="ltrb" align="center" size="7" text="дал"/>
    <text left="1750" top="0" width="420" height="110" frame="ltrb" align="center" size="7" text="Расход: операция, вид продукции"/>
    <text left="2170" top="0" width="200" height="110" frame="ltrb" align="center" size="7" text="Объём, л"/>
    <text left="2370" top="0" width="200" height="110" frame="ltrb" align="center" size="7" text="Кол-во"/>
    <text left="2570" top="0" width="200" height="110" frame="ltrb" align="center" size="7" text="дал"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="2770" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Rows" source="frdxAlcoRep" height="60" stretch="1">
    <text left="0" top="0" width="200" height="60" frame="ltrb" size="8" format="dd.mm.yyyy" text="[SortingDate]"/>
    <text left="200" top="0" width="250" height="60" frame="ltrb" size="8" text="[TTNNumber]"/>
    <text left="450" top="0" width="450" height="60" frame="ltrb" size="8" text="[ProviderName] [ProviderINN]"/>
    <text left="900" top="0" width="400" height="60" frame="ltrb" size="8" text="[InclomeAlcoWareTypeName]"/>
    <text left="1300" top="0" width="150" height="60" frame="ltrb" size="8" align="right" format="0.000" text="[IncomeAlcoWareVolume]"/>
    <text left="1450" top="0" width="150" height="60" frame="ltrb" size="8" align="right" format="0.###" text="[IncomeAlcoQuantity]"/>
    <text left="1600" top="0" width="150" height="60" frame="ltrb" size="8" align="right" format="0.0000" text="[IncomeAlcoWareDecalitres]"/>
    <text left="1750" top="0" width="420" height="60" frame="ltrb" size="7" text="[OpName] [OutcomeAlcoWareTypeName]"/>
    <text left="2170" top="0" width="200" height="60" frame="ltrb" size="8" align="right" format="0.000" text="[OutcomeAlcoWareVolume]"/>
    <text left="2370" top="0" width="200" height="60" frame="ltrb" size="8" align="right" format="0.###" text="[OutcomeAlcoQuantity]"/>
    <text left="2570" top="0" width="200" height="60" frame="ltrb" size="8" align="right" format="0.0000" text="[OutcomeAlcoWareDecalitres]"/>
    <footer height="60">
      <text left="0" top="0" width="1600" height="60" frame="ltrb" bold="1" text="Итого, дал:"/>
      <text left="1600" top="0" width="150" height="60" frame="ltrb" bold="1" align="right" format="0.0000" text="[SUM(IncomeAlcoWareDecalitres)]"/>
      <text left="1750" top="0" width="820" height="60" frame="ltrb" bold="1" text=""/>
      <text left="2570" top="0" width="200" height="60" frame="ltrb" bold="1" align="right" format="0.0000" text="[SUM(OutcomeAlcoWareDecalitres)]"/>
    </footer>
  </data>
</nr-report>)xml";

}  // namespace

// Has to run before a report asks for the built-in template by name.
void RegisterAlcoJournalLayout()
{
    // The static's initialiser does the registration on the first call; later calls find it done
    // and change nothing.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kAlcoJournalBuiltin, kAlcoJournalLayout);
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
