// The fuel sale lists; see fuel_sale_report.h.
#include "station/evview/fuel_sale_report.h"

#include <algorithm>
#include <cmath>

#include "data/db/mem_table.h"
#include "data/events/event_enumeration.h"
#include "data/events/payment_types.h"
#include "data/events/pump_correction_records.h"
#include "data/events/pump_records.h"
#include "data/events/shift_records.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/db/desk_connection.h"
#include "platform/db/field.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant_convert.h"
#include "station/evview/ev_index.h"

namespace station::ev {

namespace {

// One layout text for the four lists: title, and the card number column.
std::string Layout(const std::string& name, const std::string& title, bool byCard)
{
    // The columns before this one fill 0 to 1500 and the card column takes 1500 to 1850, which is
    // the page width of 2100 less the margins of 150 and 100. Without cards the cell is an empty
    // string and the table ends at 1500.
    const std::string card =
        byCard ? R"(<text left="1500" top="0" width="350" height="50" frame="ltrb" text="[frdsFuelSell.CardNumber]"/>)"
               : "";
    // The heading cell must keep the same left edge and width as the data cell above, or the
    // frames of the heading and the rows no longer line up.
    const std::string cardHead =
        byCard ? R"(<text left="1500" top="0" width="350" height="60" frame="ltrb" bold="1" align="center" text="№ Карты"/>)"
               : "";
    // The name and title are pasted into XML attributes as they are, so neither may hold a double
    // quote, an ampersand or an angle bracket. The title appears twice, as the report's own title
    // and as the printed heading, and its bracketed names are filled from the variables that Show
    // sets on the engine. The data band reads the source frdsFuelSell, the name under which Show
    // registers its table.
    return R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name=")xml" + name + R"xml(" title=")xml" + title + R"xml(">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="100">
    <text left="0" top="0" width="1850" height="80" size="12" bold="1" align="center" wrap="1" text=")xml" +
           title + R"xml("/>
  </band>
  <data name="Sales" source="frdsFuelSell" height="50">
    <header height="60">
      <text left="0" top="0" width="250" height="60" frame="ltrb" bold="1" align="center" text="Дата/время"/>
      <text left="250" top="0" width="400" height="60" frame="ltrb" bold="1" align="center" text="Оплата"/>
      <text left="650" top="0" width="100" height="60" frame="ltrb" bold="1" align="center" text="ТРК"/>
      <text left="750" top="0" width="250" height="60" frame="ltrb" bold="1" align="center" text="НП"/>
      <text left="1000" top="0" width="150" height="60" frame="ltrb" bold="1" align="center" text="Цена"/>
      <text left="1150" top="0" width="150" height="60" frame="ltrb" bold="1" align="center" text="Доза"/>
      <text left="1300" top="0" width="200" height="60" frame="ltrb" bold="1" align="center" text="Сумма"/>
      )xml" + cardHead + R"xml(
    </header>
    <text left="0" top="0" width="250" height="50" frame="ltrb" format="dd/mm/yy hh:nn" text="[frdsFuelSell.SellTime]"/>
    <text left="250" top="0" width="400" height="50" frame="ltrb" text="[frdsFuelSell.PaymentName]"/>
    <text left="650" top="0" width="100" height="50" frame="ltrb" align="right" text="[frdsFuelSell.PumpSideNumber]"/>
    <text left="750" top="0" width="250" height="50" frame="ltrb" text="[frdsFuelSell.ProductName]"/>
    <text left="1000" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[frdsFuelSell.Price]"/>
    <text left="1150" top="0" width="150" height="50" frame="ltrb" align="right" format="0.00" text="[frdsFuelSell.Qty]"/>
    <text left="1300" top="0" width="200" height="50" frame="ltrb" align="right" format="0.00" text="[frdsFuelSell.Cost]"/>
    )xml" + card + R"xml(
    <footer height="60">
      <text left="0" top="0" width="1150" height="60" frame="ltrb" bold="1" text="ИТОГО"/>
      <text left="1150" top="0" width="150" height="60" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(Qty)]"/>
      <text left="1300" top="0" width="200" height="60" frame="ltrb" bold="1" align="right" format="0.00" text="[SUM(Cost)]"/>
    </footer>
  </data>
  <band kind="page-footer" height="60">
    <text left="1500" top="10" width="350" height="50" size="8" align="right" text="стр. [PAGE]"/>
  </band>
</nr-report>
)xml";
}

// The key shared by RegisterLayouts, which files a layout under it, and by Show, which resolves it
// again. The same four names are repeated as literals in the Layout calls, so a renamed template
// has to change in both places.
const char* TemplateName(bool period, bool byCard)
{
    if (period)
        return byCard ? "frFuelSellByCardPeriod" : "frFuelSellPeriod";
    return byCard ? "frFuelSellByCard" : "frFuelSell";
}

// Called on every Show, but the layouts are built and registered on the first call only.
void RegisterLayouts()
{
    // The initializer of a function-local static runs once, even with several threads entering.
    // The bool exists just to carry that guarantee, and the cast below keeps the compiler quiet
    // about a variable nobody reads.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(TemplateName(false, false),
                                        Layout("frFuelSell", "Отпуск НП на [rudName] за смену №[RelayNumber] от [RelayOpenTime]", false));
        report::RegisterBuiltinTemplate(
            TemplateName(false, true),
            Layout("frFuelSellByCard",
                   "Отчёт по отпуску НП по картам на [rudName] за смену №[RelayNumber] от [RelayOpenTime]", true));
        report::RegisterBuiltinTemplate(TemplateName(true, false),
                                        Layout("frFuelSellPeriod", "Отпуск НП на [rudName] за [reportPeriod]", false));
        report::RegisterBuiltinTemplate(
            TemplateName(true, true),
            Layout("frFuelSellByCardPeriod", "Отчёт по отпуску НП по картам на [rudName] за [reportPeriod]", true));
        return true;
    }();
    (void)once;
}

// The column names are a contract with the layout text, which refers to them as
// frdsFuelSell.SellTime and so on, and with the FieldByName calls in Show. SellRecNo, PaymentType
// and ProductCode are carried in the table without being printed.
void DefineFields(data::TMemTable& t)
{
    t.AddField("SellRecNo", db::TFieldType::ftLargeint);
    t.AddField("SellTime", db::TFieldType::ftDateTime);
    t.AddField("PumpSideNumber", db::TFieldType::ftInteger);
    t.AddField("PaymentType", db::TFieldType::ftInteger);
    t.AddField("CardNumber", db::TFieldType::ftString, 40);
    t.AddField("ProductCode", db::TFieldType::ftInteger);
    t.AddField("ProductName", db::TFieldType::ftString, 60);
    t.AddField("Qty", db::TFieldType::ftFloat);
    t.AddField("Price", db::TFieldType::ftCurrency);
    t.AddField("Cost", db::TFieldType::ftCurrency);
    t.AddField("PaymentName", db::TFieldType::ftString, 120);
}

// Copies the rows into a memory table, binds it to the named layout and previews the result. With
// no rows the table is still opened, so an empty list goes through the same path.
void Show(TevReports& reports, const std::vector<TFuelSaleRow>& rows, const char* name,
          const std::vector<std::pair<std::string, std::string>>& variables)
{
    data::TMemTable table;
    DefineFields(table);
    table.OpenEmpty();
    for (const TFuelSaleRow& r : rows) {
        table.Append();
        table.FieldByName("SellRecNo").SetAsVariant(rtl::Variant(r.sellRecNo));
        table.FieldByName("SellTime").SetAsDateTime(r.sellTime);
        // A negative side number means the pump is not known, and the field is left unset so that
        // no made-up number is printed.
        if (r.pumpSideNumber >= 0)
            table.FieldByName("PumpSideNumber").SetAsInteger(r.pumpSideNumber);
        table.FieldByName("PaymentType").SetAsInteger(r.paymentType);
        table.FieldByName("CardNumber").SetAsString(r.cardNumber);
        table.FieldByName("ProductCode").SetAsInteger(r.productCode);
        table.FieldByName("ProductName").SetAsString(r.productName);
        table.FieldByName("Qty").SetAsFloat(r.qty);
        table.FieldByName("Price").SetAsVariant(rtl::Variant(r.price));
        table.FieldByName("Cost").SetAsVariant(rtl::Variant(r.cost));
        table.FieldByName("PaymentName").SetAsString(r.paymentName);
        table.Post();
    }
    // Appending leaves the cursor on the last row, so it is put back to the start before the table
    // is handed to the report.
    table.First();
    // Has to precede the resolving below, which looks for the layout by its name.
    RegisterLayouts();
    const report::TResolvedTemplate tmpl = report::ResolveTemplate({}, name);
    report::TReportDataSources sources;
    sources.RegisterDataSet("frdsFuelSell", table);
    report::TReportEngine engine(tmpl.tmpl, sources);
    reports.SetReportVariables(engine, "");
    // The caller's variables go in before Prepare, since the headings that use them are laid out
    // there.
    for (const auto& [k, v] : variables)
        engine.SetVariable(k, rtl::Variant(v));
    const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    report::ReportOutput()->Preview(*prepared, {});
}

// Runs after the scan is complete, because a payment change later in the shift can still replace
// the type a row was first read with.
void SetPaymentNames(db::IDeskConnection& db, std::vector<TFuelSaleRow>& rows,
                     const std::function<std::string(std::int32_t)>& stationPaymentName)
{
    for (TFuelSaleRow& r : rows)
        r.paymentName = FuelSalePaymentName(db, r.paymentType, stationPaymentName);
}

}  // namespace

// Builds two arrays indexed directly by pump number and product code, so the scan finds a side
// number or a name without a query for each sale. If a number occurs twice, the later row wins.
TFuelSaleLookups LoadFuelSaleLookups(db::IDeskConnection& db)
{
    TFuelSaleLookups l;
    // Numbers outside a sane range are left out rather than grow the
    // arrays to them.
    constexpr std::int32_t kMaxIndex = 0xFFFF;
    for (const auto& r : db.Query("select PumpNo, SideNumber from pumps").Rows) {
        const std::int32_t pump = rtl::VarToInt(r.at(0));
        if (pump < 0 || pump > kMaxIndex)
            continue;
        // The array grows to the highest number seen and the gaps hold 0. With pumps 1 and 4 it
        // has five elements, and 0, 2 and 3 give side 0, while pump 5 lies outside it and
        // ScanFuelSales leaves the row's default in place.
        if (l.sideNumbers.size() <= static_cast<std::size_t>(pump))
            l.sideNumbers.resize(static_cast<std::size_t>(pump) + 1, 0);
        l.sideNumbers[static_cast<std::size_t>(pump)] = r.at(1).IsNull() ? 0 : rtl::VarToInt(r.at(1));
    }
    for (const auto& r : db.Query("select ProductCode, ProductName from Products").Rows) {
        const std::int32_t code = rtl::VarToInt(r.at(0));
        if (code < 0 || code > kMaxIndex)
            continue;
        if (l.productNames.size() <= static_cast<std::size_t>(code))
            l.productNames.resize(static_cast<std::size_t>(code) + 1);
        l.productNames[static_cast<std::size_t>(code)] = r.at(1).IsNull() ? std::string() : rtl::VarToStr(r.at(1));
    }
    return l;
}

// Appends one shift's sales to rows in a single pass, applying corrections to rows already read,
// so the records must come in journal order. The enumeration is used up by the call. The period
// list calls this once for each shift with the same vector.
TFuelSaleShift ScanFuelSales(data::TEventStreamEnumeration& records, const TFuelSaleLookups& lookups, bool byCard,
                             std::int64_t base, std::vector<TFuelSaleRow>& rows)
{
    TFuelSaleShift shift;
    // Rows before this index belong to shifts scanned earlier. Both the lookup by record number
    // and the overflow deletion start here, so a correction cannot touch another shift's sale.
    const std::size_t first = rows.size();
    const auto find = [&](std::int64_t recNo) -> TFuelSaleRow* {
        for (std::size_t i = first; i < rows.size(); ++i)
            if (rows[i].sellRecNo == recNo)
                return &rows[i];
        return nullptr;
    };
    while (std::unique_ptr<data::TDataRec> rec = records.Next()) {
        if (auto* out = dynamic_cast<data::TOutputRec*>(rec.get()); out && rec->RecType() == 1) {
            const std::int32_t pt = out->paymentType;
            // Technical payments are left out of both lists; the card list further keeps only the
            // Lnr and card types.
            if ((byCard && !(data::IsLnrPaymentType(pt) || data::IsCardPaymentType(pt))) || data::IsTechPaymentType(pt))
                continue;
            TFuelSaleRow row;
            // Record numbers count within a shift, and the base turns them into the numbers the
            // rows carry. With base 5000, sale 12 is stored as 5012, and a payment change naming
            // record 12 looks for 5012 too.
            row.sellRecNo = base + static_cast<std::int64_t>(out->nr);
            row.sellTime = rec->Time();
            if (out->pumpNo < lookups.sideNumbers.size())
                row.pumpSideNumber = lookups.sideNumbers[out->pumpNo];
            row.paymentType = pt;
            row.cardNumber = out->cn;
            row.productCode = out->productCode;
            if (out->productCode < lookups.productNames.size())
                row.productName = lookups.productNames[out->productCode];
            // The journal holds quantities in thousandths: 12340 becomes 12.34.
            row.qty = out->quantity / 1000.0;
            row.price = out->price;
            row.cost = out->cost;
            rows.push_back(std::move(row));
        } else if (auto* change = dynamic_cast<data::TPaymentTypeChangeRec*>(rec.get())) {
            // A change whose sale has no row here, for instance one filtered out above, is passed
            // over.
            if (TFuelSaleRow* row = find(base + change->rn)) {
                row->paymentType = change->npt;
                row->qty = change->nqty / 1000.0;
                row->price = change->prc;
            }
        } else if (auto* del = dynamic_cast<data::TOverflowDeletionRec*>(rec.get())) {
            if (data::IsTechPaymentType(del->pt))
                continue;
            // The deletion is matched by payment type and quantity, not by record number. The type
            // compared is the row's present one, with earlier changes already applied.
            for (std::size_t i = first; i < rows.size(); ++i) {
                const TFuelSaleRow& r = rows[i];
                if (r.sellRecNo >= base && r.paymentType == del->pt &&
                    std::llround(r.qty * 1000.0) == static_cast<long long>(del->qty)) {
                    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
                    // One deletion record removes one row, the earliest match, even if several
                    // sales are alike. Leaving the loop at once also matters because erase has
                    // invalidated the reference r.
                    break;
                }
            }
        } else if (auto* start = dynamic_cast<data::TRelayStartRec*>(rec.get())) {
            // Only the single-shift report uses the number and time gathered here, for its
            // heading; the period report ignores the returned value.
            shift.number = start->rn;
            shift.openTime = rec->Time();
        }
    }
    return shift;
}

std::string FuelSalePaymentName(db::IDeskConnection& db, std::int32_t paymentType,
                                const std::function<std::string(std::int32_t)>& stationPaymentName)
{
    // Types that are not list types need no query. The station's own naming is preferred, and an
    // empty function falls back to the common names.
    if (!data::IsListPaymentType(paymentType))
        return stationPaymentName ? stationPaymentName(paymentType) : data::PaymentName(paymentType);
    // A list payment type carries the account number in its low 28 bits, and the mask drops the
    // top four: 0x1000007B gives 0x7B, account 123.
    const std::int32_t account = paymentType & 0x0FFFFFFF;
    std::int32_t client = 0;
    const auto accounts = db.Query("SELECT ClientCode FROM Accounts WHERE AccountNumber = ?", {rtl::Variant(account)});
    if (!accounts.Rows.empty() && !accounts.Rows[0].at(0).IsNull())
        client = rtl::VarToInt(accounts.Rows[0].at(0));
    std::string name;
    const auto clients = db.Query("SELECT ClientName FROM Clients WHERE ClientCode = ?", {rtl::Variant(client)});
    if (!clients.Rows.empty() && !clients.Rows[0].at(0).IsNull())
        name = rtl::VarToStr(clients.Rows[0].at(0));
    // Reached when the client is missing or has no name. An account that is not found leaves
    // client at 0, so unless a client 0 exists the text for account 123 is "Клиент №0, Счет №123".
    if (name.empty())
        name = "Клиент №" + std::to_string(client);
    return name + ", Счет №" + std::to_string(account);
}

void MakeFuelSellReport(TevReports& reports, data::TEventStreamEnumeration& records, bool byCard,
                        const std::function<std::string(std::int32_t)>& stationPaymentName)
{
    db::IDeskConnection& db = *reports.Host().db;
    LoadProductInfo(db);
    const TFuelSaleLookups lookups = LoadFuelSaleLookups(db);
    std::vector<TFuelSaleRow> rows;
    // With a single shift there is nothing to keep apart, so the base is 0 and the rows carry the
    // journal's own record numbers.
    const TFuelSaleShift shift = ScanFuelSales(records, lookups, byCard, 0, rows);
    SetPaymentNames(db, rows, stationPaymentName);
    Show(reports, rows, TemplateName(false, byCard),
         {{"RelayNumber", std::to_string(shift.number)},
          {"RelayOpenTime", "'" + rtl::FormatDateTime("dd/mm/yy hh:nn", shift.openTime) + "'"}});
}

void MakeFuelSellPeriodReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText,
                              bool byCard, std::int64_t currentRelayId,
                              const std::function<std::string(std::int32_t)>& stationPaymentName)
{
    db::IDeskConnection& db = *reports.Host().db;
    LoadProductInfo(db);
    const TFuelSaleLookups lookups = LoadFuelSaleLookups(db);
    std::vector<TFuelSaleRow> rows;
    // Both ends of the period are inclusive and are tested against the opening time, so a shift
    // that opened inside the period counts whole even if it closed after it. Shifts without a
    // start position are skipped, and an unclosed one is taken only if it is the current relay.
    // Ordering by position lists the sales in journal order.
    const db::TDeskRows shifts = db.Query(
        "SELECT RelayID, OpenFPos, CloseFPos FROM ev_relays WHERE OpenTime >= ? AND OpenTime <= ?"
        " AND OpenFPos IS NOT NULL AND OpenFPos <> -1 AND (CloseTime IS NOT NULL OR RelayID = ?) ORDER BY OpenFPos",
        {rtl::Variant(period.begin), rtl::Variant(period.end), rtl::Variant(currentRelayId)});
    // Without a stream the report is still shown, with no sales in it.
    if (period.stream)
        for (const auto& r : shifts.Rows) {
            const std::int64_t openFPos = rtl::VarToInt64(r.at(1));
            const std::int64_t closeFPos = r.at(2).IsNull() ? -1 : rtl::VarToInt64(r.at(2));
            const std::int64_t size = period.stream->Size();
            // The current shift reads to the end of the journal; a closed
            // one up to its end record.
            const std::int64_t end = closeFPos > 0 ? std::min(closeFPos, size) : size;
            // Skips a slice that would be empty or negative, such as an index position at or past
            // the end of the journal.
            if (openFPos >= end)
                continue;
            // The enumeration takes a length, not an end position, and reads from where the stream
            // stands. A shift from 2000 to an end record at 5000 seeks to 2000 and reads 3000
            // bytes, leaving the end record out.
            period.stream->SetPosition(openFPos);
            data::TSimpleEventStreamEnumeration records(period.stream, true, end - openFPos, period.version);
            // The start position serves as the base, which differs from shift to shift.
            ScanFuelSales(records, lookups, byCard, openFPos, rows);
        }
    SetPaymentNames(db, rows, stationPaymentName);
    Show(reports, rows, TemplateName(true, byCard), {{"reportPeriod", periodText}});
}

}  // namespace station::ev
