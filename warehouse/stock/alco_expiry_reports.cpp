/*
 * Turns alcohol remainders and expiry dates into report data: rows become lists of values under
 * named columns, registered under the source names that the XML layouts near the end refer to. For
 * remainders, OpenAlcoRemTable defines the table, and once it is filled RegisterAlcoRemainders
 * copies it out. For expiry dates, GatherExpiryRows reads a statement into typed rows and
 * RegisterExpiryRows passes them on. A saved copy takes its folder from ExpiryExportFolder first,
 * then its name from ExpiryExportFileName. Column and source names tie these steps together, so a
 * rename has to be made in the code and the layout at once.
 */
#include "warehouse/stock/alco_expiry_reports.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "data/db/mem_table.h"
#include "data/report/report_templates.h"
#include "data/tradedb/trade_statements.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace warehouse {

namespace {

using rtl::Variant;

// Null and Empty both count as absent. The conversions below run only on values that pass this
// test, so an absent value falls back to a default instead of reaching VarToInt and its kin.
bool AePresent(const Variant& v) { return !v.IsNull() && !v.IsEmpty(); }

}  // namespace

// Defines the fields first and opens the table last. RegisterAlcoRemainders reads the same eight
// fields by name, so one renamed or dropped here must change there too.
void OpenAlcoRemTable(data::TCustomMemTable& t)
{
    for (const char* f : {"Code", "AlcoImporterCode", "AlcoWareTypeCode"}) t.AddField(f, db::TFieldType::ftInteger);
    t.AddField("VolOnEndPeriod", db::TFieldType::ftFloat);
    for (const char* f : {"AlcoWareTypeName", "AlcoImporterName", "INN", "KPP"})
        t.AddField(f, db::TFieldType::ftString, 250);
    t.Open();
}

// Copies the table's values into vectors owned by the registered report data, so the table has to
// be filled before this call; rows added later do not reach the report.
void RegisterAlcoRemainders(report::TReportDataSources& sources, data::TCustomMemTable& t)
{
    // Sets both the column names and the order of values in each row. It differs from the order in
    // OpenAlcoRemTable without harm, since fields are fetched by name.
    const std::vector<std::string> names{"Code",         "VolOnEndPeriod",   "AlcoImporterCode", "AlcoWareTypeCode",
                                         "AlcoWareTypeName", "AlcoImporterName", "INN",          "KPP"};
    std::vector<std::vector<Variant>> rows;
    // Table rows count from 1: three rows are read as 1, 2, 3. An empty table still registers the
    // source, with its columns and no rows.
    for (int i = 1; i <= t.GetRowCount(); ++i) {
        std::vector<Variant> row;
        for (const std::string& n : names) row.push_back(t.GetRowField(i, n));
        rows.push_back(std::move(row));
    }
    sources.Register("frxdxAlcoWareRemByPeriod", std::make_shared<report::TRowsReportData>(names, std::move(rows)));
}

// Finds columns by name, so the statement may list them in any order, and a column it lacks gives
// default values instead of an error.
std::vector<TExpiryRow> GatherExpiryRows(data::tradedb::ITradeStatements& db, const std::string& select,
                                         const std::vector<Variant>& params)
{
    const db::TDeskRows rows = db.OpenRecordSet(select, params);
    // Gives the position of the first column with that name, or -1 when there is none. Positions
    // are looked up once, before the row loop, rather than for each row.
    auto col = [&rows](std::string_view name) {
        for (std::size_t i = 0; i < rows.Columns.size(); ++i)
            if (rtl::text::SameText(rows.Columns[i], name)) return static_cast<int>(i);
        return -1;
    };
    const int wareCode = col("WareCode"), name = col("Name"), created = col("CreationDate"), docNo = col("DocNo"),
              expiry = col("ExpiryDate"), incoming = col("WareIncomingCode"), self = col("SelfPrice"),
              currentSelf = col("CurrentSelfPrice"), ret = col("RetPrice"), opType = col("OpType");
    // Covers both a column that was not found (-1) and a row shorter than the column list. Either
    // way the result is a blank value that AePresent rejects: without a SelfPrice column,
    // selfPrice becomes 0.0.
    auto at = [](const std::vector<Variant>& r, int i) -> Variant {
        return i >= 0 && static_cast<std::size_t>(i) < r.size() ? r[static_cast<std::size_t>(i)] : Variant();
    };
    std::vector<TExpiryRow> out;
    for (const std::vector<Variant>& r : rows.Rows) {
        TExpiryRow e;
        // An absent price turns into 0.0, so from here on it can't be told from a real price of
        // zero.
        auto num = [&](int i) { return AePresent(at(r, i)) ? rtl::VarToDouble(at(r, i)) : 0.0; };
        auto integer = [&](int i) { return AePresent(at(r, i)) ? rtl::VarToInt(at(r, i)) : 0; };
        // A line without a date keeps none (Null), as the window shows it.
        auto when = [&](int i) { return AePresent(at(r, i)) ? Variant(rtl::VarToDateTime(at(r, i))) : Variant(); };
        e.wareCode = integer(wareCode);
        e.name = AePresent(at(r, name)) ? rtl::VarToStr(at(r, name)) : "";
        e.creationDate = when(created);
        e.docNo = AePresent(at(r, docNo)) ? rtl::VarToStr(at(r, docNo)) : "";
        e.expiryDate = when(expiry);
        e.wareIncomingCode = integer(incoming);
        e.selfPrice = num(self);
        e.currentSelfPrice = num(currentSelf);
        e.retPrice = num(ret);
        e.opType = integer(opType);
        // Just 0 and 3 have a name; a value such as 5 leaves the text blank. An absent OpType has
        // already become 0 above and takes the name for 0.
        e.opTypeName = e.opType == 0 ? "От поставщика" : e.opType == 3 ? "Оприходование" : "";
        out.push_back(std::move(e));
    }
    return out;
}

// Values are matched to column names by position alone: eleven values, eleven names, same order.
// Inserting a field in one list but not the other shifts the later columns under wrong headings.
void RegisterExpiryRows(report::TReportDataSources& sources, const std::vector<TExpiryRow>& rows)
{
    std::vector<std::vector<Variant>> out;
    for (const TExpiryRow& e : rows)
        out.push_back({Variant(e.wareCode), Variant(e.name), e.creationDate, Variant(e.docNo),
                       e.expiryDate, Variant(e.selfPrice), Variant(e.currentSelfPrice), Variant(e.retPrice),
                       Variant(e.wareIncomingCode), Variant(e.opType), Variant(e.opTypeName)});
    // kExpiryLayout finds the rows by this source name. WareIncomingCode and OpType are supplied
    // as well, though the built-in layout prints neither.
    sources.Register("frxdsExpiryDateReport",
                     std::make_shared<report::TRowsReportData>(
                         std::vector<std::string>{"WareCode", "Name", "CreationDate", "DocNo", "ExpiryDate",
                                                  "SelfPrice", "CurrentSelfPrice", "RetPrice", "WareIncomingCode",
                                                  "OpType", "OpTypeName"},
                         std::move(out)));
}

std::string ExpiryExportFolder(const std::string& outboundFolder)
{
    namespace fs = std::filesystem;
    if (outboundFolder.empty()) throw rtl::Exception(kExpiryNoOutboundFolder);
    // The overloads taking an error code store the failure instead of throwing, so failures of
    // these steps leave through the one rtl::Exception below, with the system's message attached.
    std::error_code ec;
    const fs::path folder = fs::absolute(fs::path(outboundFolder), ec);
    // Missing parent folders are made too, and a folder that already exists is no error. If the
    // full path could not be worked out, this step is skipped, so ec keeps the first cause; the
    // folder is then an empty path and fails the directory test.
    if (!ec) fs::create_directories(folder, ec);
    // Whether it was made now or was there, it must be a folder by now.
    if (std::error_code isDir; !fs::is_directory(folder, isDir))
        throw rtl::Exception("Не удалось создать папку \"" + outboundFolder + "\"" + (ec ? ": " + ec.message() : ""));
    return folder.string();
}

// Only picks a name and creates nothing. The extension is appended as given, so it must bring its
// own dot: folder "out" and ".pdf" at 14:07 on 5 March 2024 give
// "out/ExpiryDateControl__2024_03_05__14_07.pdf".
std::string ExpiryExportFileName(const std::string& folder, rtl::TDateTime now, const std::string& extension)
{
    namespace fs = std::filesystem;
    std::string base = folder;
    // Adds a separator only where none is present: "out" becomes "out/", while "out/" stays. An
    // empty folder gets none, as a leading slash would point at the root.
    if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
    base += "ExpiryDateControl__" + rtl::FormatDateTime("yyyy_mm_dd__hh_nn", now);
    std::string name = base + extension;
    std::error_code ec;
    // The stamp stops at minutes ("nn"), so two saves within one minute meet here. Each try starts
    // again from base, giving "_3" after "_2" and not "_2_3". If the existence check itself fails,
    // exists returns false and the loop ends with the current name.
    for (int n = 2; fs::exists(name, ec); ++n) name = base + "_" + std::to_string(n) + extension;
    return name;
}

namespace {

// Rows are grouped by ware type, with a decalitre total, and within that by importer. Cell widths
// fill the page between its margins: 2100 - 100 - 100 = 1900 = 300 + 1200 + 400. BeginPeriod and
// EndPeriod are not columns of the registered source and have to be supplied separately.
constexpr const char* kAlcoRemLayout = R"xml(<nr-report version="1" name="frxAlcoWaresRemByPeriod" title="Отчёт по остаткам алкоголя за период">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="130">
    <text left="0" top="0" width="1900" height="60" align="center" bold="1" size="12" text="Отчёт по остаткам алкоголя за период"/>
    <text left="0" top="65" width="1900" height="50" align="center" format="dd.mm.yyyy hh:nn:ss" text="c [BeginPeriod] по [EndPeriod]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="1900" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Rems" source="frxdxAlcoWareRemByPeriod" height="50">
    <group condition="AlcoWareTypeCode">
      <header height="55"><text left="0" top="0" width="1900" height="55" bold="1" text="[AlcoWareTypeName]"/></header>
      <footer height="55">
        <text left="0" top="0" width="1500" height="55" frame="ltrb" bold="1" text="Итого по виду продукции, дал:"/>
        <text left="1500" top="0" width="400" height="55" frame="ltrb" align="right" bold="1" format="0.0000" text="[SUM(VolOnEndPeriod)]"/>
      </footer>
    </group>
    <group condition="AlcoImporterCode">
      <header height="55"><text left="0" top="0" width="1900" height="55" text="[AlcoImporterName] ИНН [INN] КПП [KPP]"/></header>
    </group>
    <text left="0" top="0" width="300" height="50" frame="ltrb" align="right" text="[Code]"/>
    <text left="300" top="0" width="1200" height="50" frame="ltrb" text="[AlcoWareTypeName]"/>
    <text left="1500" top="0" width="400" height="50" frame="ltrb" align="right" format="0.0000" text="[VolOnEndPeriod]"/>
  </data>
</nr-report>)xml";

// Header and data cells repeat the same left and width values, so a column must be resized in
// both. The nine widths add up to 2770, which is 2970 less the two margins of 100.
constexpr const char* kExpiryLayout = R"xml(<nr-report version="1" name="frxExpiryDateControl" title="Контроль сроков годности">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="180">
    <text left="0" top="0" width="2770" height="60" align="center" bold="1" size="12" text="Контроль сроков годности"/>
    <text left="0" top="65" width="2770" height="50" align="center" text="До окончания срока годности осталось дней: [ExpiryDaysLast]"/>
    <text left="0" top="115" width="1385" height="50" text="Группа товаров: [WareGroupName]"/>
    <text left="1385" top="115" width="1385" height="50" text="Поставщик: [ProviderName]"/>
  </band>
  <band kind="page-footer" height="50">
    <text left="0" top="0" width="2770" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <data name="Rows" source="frxdsExpiryDateReport" height="50">
    <header height="70">
      <text left="0" top="0" width="150" height="70" frame="ltrb" align="center" size="8" text="Код"/>
      <text left="150" top="0" width="800" height="70" frame="ltrb" align="center" size="8" text="Наименование"/>
      <text left="950" top="0" width="250" height="70" frame="ltrb" align="center" size="8" text="Дата документа"/>
      <text left="1200" top="0" width="250" height="70" frame="ltrb" align="center" size="8" text="Номер документа"/>
      <text left="1450" top="0" width="300" height="70" frame="ltrb" align="center" size="8" text="Вид документа"/>
      <text left="1750" top="0" width="250" height="70" frame="ltrb" align="center" size="8" text="Годен до"/>
      <text left="2000" top="0" width="250" height="70" frame="ltrb" align="center" size="8" text="Себестоимость"/>
      <text left="2250" top="0" width="260" height="70" frame="ltrb" align="center" size="8" text="Текущая себестоимость"/>
      <text left="2510" top="0" width="260" height="70" frame="ltrb" align="center" size="8" text="Розничная цена"/>
    </header>
    <text left="0" top="0" width="150" height="50" frame="ltrb" align="right" text="[WareCode]"/>
    <text left="150" top="0" width="800" height="50" frame="ltrb" text="[Name]"/>
    <text left="950" top="0" width="250" height="50" frame="ltrb" format="dd.mm.yyyy" text="[CreationDate]"/>
    <text left="1200" top="0" width="250" height="50" frame="ltrb" text="[DocNo]"/>
    <text left="1450" top="0" width="300" height="50" frame="ltrb" text="[OpTypeName]"/>
    <text left="1750" top="0" width="250" height="50" frame="ltrb" format="dd.mm.yyyy" text="[ExpiryDate]"/>
    <text left="2000" top="0" width="250" height="50" frame="ltrb" align="right" format="0.00" text="[SelfPrice]"/>
    <text left="2250" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[CurrentSelfPrice]"/>
    <text left="2510" top="0" width="260" height="50" frame="ltrb" align="right" format="0.00" text="[RetPrice]"/>
  </data>
</nr-report>)xml";

}  // namespace

void RegisterAlcoExpiryLayouts()
{
    // The initialiser of a local static runs once, even with concurrent callers, so repeated calls
    // register nothing twice. Should a registration throw, the static stays uninitialised and the
    // next call tries again.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kAlcoRemBuiltin, kAlcoRemLayout);
        report::RegisterBuiltinTemplate(kExpiryBuiltin, kExpiryLayout);
        return true;
    }();
    (void)once;
}

}  // namespace warehouse
