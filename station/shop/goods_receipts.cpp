/*
 * Turns fuellings and stored shop checks into printed or previewed goods receipts, each a report
 * with one data table whose source and field names must match those in the template. Fuel data
 * reaches TryPrint as TFuelCheckData, filled by the caller or converted from a pump's receipt, and
 * waits there while another receipt or a modal window is in the way. A shop check goes through
 * ReceiptCopyOf into a TCheckCopy, and from there into table rows and a page. The station's
 * options, names and template files come through the callbacks of TGoodsReceiptServices, each
 * tested for being set before it is called.
 */
#include "station/shop/goods_receipts.h"

#include <cctype>
#include <cmath>

#include "core/base/convert/utils.h"
#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "data/events/event_values.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "data/reports/report_manager.h"
#include "data/shop/shop_storage.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/variant_convert.h"

namespace station {
namespace {

using rtl::Variant;

// Delay in milliseconds before a postponed fuel receipt tries again.
constexpr std::int32_t kRetryMs = 1000;

// Receipt paper, 80 mm wide: the station's names, the fuelling, the sums.
constexpr char kFuelCheck[] = R"xml(<nr-report version="1" name="fuelSaleCheckReport" title="Товарный чек">
  <page width="800" height="1200" left="40" top="40" right="40" bottom="40"/>
  <band kind="title" height="300">
    <text left="0" top="0" width="720" height="50" align="center" bold="1" text="[OrgName]"/>
    <text left="0" top="50" width="720" height="50" align="center" text="ИНН [OwnerINN]"/>
    <text left="0" top="100" width="720" height="50" align="center" text="[ShopName]"/>
    <text left="0" top="160" width="720" height="60" align="center" bold="1" text="ТОВАРНЫЙ ЧЕК № [CheckNumber]"/>
    <text left="0" top="230" width="720" height="50" align="center" text="[CheckDate] [CheckTime]"/>
  </band>
  <data name="FuelSell" source="frdsFuelSell" height="300">
    <text left="0" top="0" width="720" height="50" text="[ProductName]"/>
    <text left="0" top="50" width="360" height="50" text="ТРК [SideNumber]"/>
    <text left="360" top="50" width="360" height="50" align="right" text="[PaymentName]"/>
    <text left="0" top="100" width="360" height="50" text="Объем, л"/>
    <text left="360" top="100" width="360" height="50" align="right" format="0.00" text="[Amount]"/>
    <text left="0" top="150" width="360" height="50" text="Цена"/>
    <text left="360" top="150" width="360" height="50" align="right" format="0.00" text="[Price]"/>
    <text left="0" top="200" width="360" height="60" bold="1" text="ИТОГО"/>
    <text left="360" top="200" width="360" height="60" align="right" bold="1" format="0.00" text="[Cost]"/>
  </data>
</nr-report>)xml";

// A shop receipt's copy on a page: one line per position and the total.
constexpr char kCheckCopy[] = R"xml(<nr-report version="1" name="shop.checkcopy" title="Товарный чек">
  <page width="2100" height="2970" left="150" top="100" right="100" bottom="100"/>
  <band kind="title" height="200">
    <text left="0" top="0" width="1850" height="60" align="center" bold="1" text="[ShopName]"/>
    <text left="0" top="80" width="1850" height="60" align="center" bold="1" text="Товарный чек от [CheckDate]"/>
  </band>
  <data name="Lines" source="frDSCheck" height="50">
    <header height="60">
      <text left="0" top="0" width="200" height="60" frame="ltrb" align="center" text="Код"/>
      <text left="200" top="0" width="850" height="60" frame="ltrb" align="center" text="Наименование"/>
      <text left="1050" top="0" width="200" height="60" frame="ltrb" align="center" text="Кол-во"/>
      <text left="1250" top="0" width="150" height="60" frame="ltrb" align="center" text="Ед."/>
      <text left="1400" top="0" width="225" height="60" frame="ltrb" align="center" text="Цена"/>
      <text left="1625" top="0" width="225" height="60" frame="ltrb" align="center" text="Сумма"/>
    </header>
    <text left="0" top="0" width="200" height="50" frame="ltrb" text="[WareCode]"/>
    <text left="200" top="0" width="850" height="50" frame="ltrb" text="[WareName]"/>
    <text left="1050" top="0" width="200" height="50" frame="ltrb" align="right" format="0.###" text="[quantity]"/>
    <text left="1250" top="0" width="150" height="50" frame="ltrb" text="[UnitName]"/>
    <text left="1400" top="0" width="225" height="50" frame="ltrb" align="right" format="0.00" text="[Price]"/>
    <text left="1625" top="0" width="225" height="50" frame="ltrb" align="right" format="0.00" text="[sum]"/>
    <footer height="60">
      <text left="1250" top="0" width="375" height="60" bold="1" text="Итого:"/>
      <text left="1625" top="0" width="225" height="60" frame="ltrb" align="right" bold="1" format="0.00" text="[SUM(sum)]"/>
    </footer>
  </data>
</nr-report>)xml";

// Both constructors call this, so the built-in layouts are known before a Prepare method resolves
// a template by name.
void RegisterLayouts()
{
    // A static local's initialiser runs once even when several threads arrive together, so
    // creating more printers does not register the layouts again. If a registration throws, the
    // next call retries it.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kFuelCheckTemplate, kFuelCheck);
        report::RegisterBuiltinTemplate(kCheckCopyTemplate, kCheckCopy);
        return true;
    }();
    (void)once;
}

// Without the callback the list is empty, which leaves ResolveTemplate with no station file to
// choose from, just the template name.
std::vector<std::string> Files(const TGoodsReceiptServices& services, const std::string& name)
{
    return services.templateFiles ? services.templateFiles(name) : std::vector<std::string>{};
}

// Genitive forms, as Russian needs after a day number; January is at index 0.
constexpr const char* kGenitiveMonths[12] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                             "июля",   "августа", "сентября", "октября", "ноября", "декабря"};

}  // namespace

// Gives a date such as "7 марта 2024 г.", with no leading zero on the day.
std::string ReceiptCopyDate(rtl::TDateTime date)
{
    const rtl::DateParts d = rtl::DecodeDate(date);
    // Adding 11 modulo 12 maps months 1 to 12 onto indexes 0 to 11: March gives 14 % 12 = 2,
    // December 23 % 12 = 11. Unlike month - 1, it stays inside the table for month 0 as well.
    return rtl::Format("%d %s %d г.", {d.day, kGenitiveMonths[(d.month + 11) % 12], d.year});
}

// ---- Fuel receipts ----

TFuelCheckPrinter::TFuelCheckPrinter(TGoodsReceiptServices services)
    : services_(std::move(services)), alive_(std::make_shared<bool>(true))
{
    RegisterLayouts();
}

// The token is released together with the members, so a retry still waiting in the dispatcher
// finds it expired and does not touch the destroyed printer.
TFuelCheckPrinter::~TFuelCheckPrinter() { *alive_ = false; }

// Builds the receipt without printing it and without checking that there is anything to print;
// TryPrint makes that check first. The organisation's details and the printer option are asked for
// anew on each call.
std::unique_ptr<report::TPreparedReport> TFuelCheckPrinter::PrepareFuelCheck(const TFuelCheckData& data) const
{
    // With the printer option off even an existing template stays unread.
    const bool onPrinter = services_.printOnPrinter && services_.printOnPrinter();
    const report::TReportTemplate tmpl =
        report::ResolveTemplate(onPrinter ? Files(services_, kFuelCheckTemplate) : std::vector<std::string>{},
                                kFuelCheckTemplate)
            .tmpl;
    // The price after discount, found by costing a dose of 1000 ml. A list price of 50.00 with a
    // discount worth 2.00 a litre prints as 48.00. The total is not derived from this figure: Cost
    // is the amount given in the data.
    const double price = data::mlDozeCost(1000, data.discountKind, data.discountValue, data.price).ToDouble();
    // Names and values are paired by position, so a field added here needs its value at the same
    // place in row. The built-in layout shows only some of these fields; the others are there for
    // station templates, which refer to them by name, so renaming one breaks such a template.
    const std::vector<std::string> fields{
        "TimeStamp",   "PaymentName", "PumpNo",        "Amount",        "Cost",
        "Price",       "ProductCode", "PaymentType",   "PaymentInfo",   "AdditionalPaymentInfo",
        "ProductName", "SideNumber",  "DiscountType",  "DiscountValue", "CheckPrinted",
        "WSID",        "EcrSection",  "WayBillNumber", "ClientName",    "CarNumber",
        "FuelClass"};
    const std::vector<Variant> row{Variant(data.time),
                                   Variant(data.paymentName),
                                   Variant(data.pumpNo),
                                   Variant(data.amount),
                                   Variant(data.cost.ToDouble()),
                                   Variant(price),
                                   Variant(data.productCode),
                                   Variant(data.paymentType),
                                   Variant(data.paymentInfo),
                                   Variant(data.additionalPaymentInfo),
                                   Variant(data.productName),
                                   Variant(data.sideNumber),
                                   Variant(static_cast<std::int32_t>(data.discountKind)),
                                   Variant(data.discountValue),
                                   Variant(data.checkPrinted),
                                   Variant(data.wsid),
                                   Variant(data.ecrSection),
                                   Variant(data.waybillNumber),
                                   Variant(data.clientName),
                                   Variant(data.carNumber),
                                   Variant(data.fuelClass)};
    report::TReportDataSources sources;
    sources.Register("frdsFuelSell",
                     std::make_shared<report::TRowsReportData>(fields, std::vector<std::vector<Variant>>{row}));
    report::TReportEngine engine(tmpl, sources);
    // Without the callback the receipt is still built, with the names and INN left blank.
    const TReceiptOrgInfo org = services_.org ? services_.org() : TReceiptOrgInfo{};
    engine.SetVariable("CheckDate", Variant(rtl::FormatDateTime("dd mmmm yyyy", data.time)));
    engine.SetVariable("CheckTime", Variant(rtl::FormatDateTime("hh:nn", data.time)));
    // The receipt number is the sale's time in seconds, not a counter, so printing the same
    // fuelling again gives the same number.
    engine.SetVariable("CheckNumber", Variant(static_cast<std::int64_t>(core::utils::DateTimeAsSeconds(data.time))));
    engine.SetVariable("ShopName", Variant(org.name));
    engine.SetVariable("OwnerINN", Variant(org.inn));
    engine.SetVariable("OrgName", Variant(org.organizationName));
    auto prepared = engine.Prepare();
    prepared->title = "Товарный чек";
    return prepared;
}

// May return before anything is printed: a postponed receipt is copied and printed later from the
// dispatcher.
void TFuelCheckPrinter::PrintFuelCheck(const TFuelCheckData& data) { TryPrint(data); }

void TFuelCheckPrinter::TryPrint(const TFuelCheckData& data)
{
    // printing_ covers a receipt whose output is still in progress, for instance when a retry
    // fires while a preview is open. The modal window test is skipped when its callback is not
    // set.
    if (printing_ || (services_.modalWindowActive && services_.modalWindowActive())) {
        // Counts receipts put off. A retry takes itself off before trying again, so one that is
        // postponed repeatedly still counts once.
        ++waiting_;
        // The weak pointer lets the callback find out that the printer is gone without keeping
        // anything alive. It has to be tested before any member is used, as this may be dangling
        // by then.
        std::weak_ptr<bool> alive = alive_;
        rtl::CurrentUiDispatcher().Post(
            [this, alive, data] {
                if (alive.expired()) return;
                --waiting_;
                TryPrint(data);
            },
            kRetryMs);
        return;
    }
    // Set before the empty check too, so that a retry firing while the error message is shown
    // waits its turn.
    printing_ = true;
    // Clears the flag on every way out, including the early return and an exception from preparing
    // or printing. A flag left set would postpone all later receipts without end.
    struct TClear {
        bool& flag;
        ~TClear() { flag = false; }
    } clear{printing_};
    // All three must be empty for a refusal: a row with no product name and zero litres but a cost
    // of 100.00 is still printed.
    if (data.productName.empty() && data.amount == 0 && data.cost.Raw() == 0) {
        if (services_.showError) services_.showError("Нет данных для чека", "Ошибка");
        return;
    }
    const auto prepared = PrepareFuelCheck(data);
    const auto output = report::ReportOutput();
    // With automatic printing a failure is only logged and no preview opens, unlike
    // PrintReceiptCopy. Without the option or its callback the receipt is previewed.
    if (services_.autoPrint && services_.autoPrint()) {
        report::TPrintRequest request;
        request.copies = 1;
        request.showDialog = false;
        if (!output->Print(*prepared, request)) core::Log("APP", "Товарный чек не напечатан: принтер недоступен");
    } else {
        output->Preview(*prepared, {});
    }
}

// Maps a pump's receipt onto the fuel receipt's fields. The product code and paymentInfo are not
// filled and keep their defaults.
void TPumpGoodsReceipts::Print(const pumps::TGoodsReceipt& receipt)
{
    TFuelCheckData d;
    d.paymentName = receipt.paymentName;
    d.pumpNo = receipt.fpNo;
    // The pump number serves as the side number too, and it is the side number that the built-in
    // layout prints.
    d.sideNumber = receipt.fpNo;
    // Class 0 becomes an empty text, so that no "0" appears on the receipt.
    d.fuelClass = receipt.fuelClass ? std::to_string(receipt.fuelClass) : std::string();
    d.carNumber = receipt.accountName;
    d.clientName = receipt.clientName;
    d.waybillNumber = receipt.waybill;
    d.ecrSection = receipt.ecrSection;
    d.wsid = receipt.wsid;
    d.checkPrinted = true;
    d.discountValue = receipt.discountValue;
    d.discountKind = receipt.discountKind;
    d.productName = receipt.productName;
    d.additionalPaymentInfo = receipt.accountId;
    d.paymentType = receipt.paymentKind;
    d.price = rtl::Currency::FromDouble(receipt.price);
    // The pump receipt's amount is money, while TFuelCheckData's amount is litres; the two must
    // not be swapped.
    d.cost = rtl::Currency::FromDouble(receipt.amount);
    d.amount = receipt.litres;
    d.time = receipt.time;
    printer_.PrintFuelCheck(d);
}

// The callbacks hold the connection by reference, so it must outlive the returned services and
// their copies. modalWindowActive is not set here; a caller that wants receipts held back behind a
// modal window sets it itself.
TGoodsReceiptServices StationGoodsReceiptServices(db::IDeskConnection& station)
{
    TGoodsReceiptServices s;
    // The options are read when a receipt is made, not when the services are built.
    s.printOnPrinter = [] { return core::IsOpt(0x60001000); };
    s.autoPrint = [] { return core::IsOpt(0x60002000); };
    s.org = [&station] {
        TReceiptOrgInfo org;
        const db::TDeskRows rows =
            station.Query("SELECT Name, INN, OrganizationName, ShopOrganizationName FROM afscfg LIMIT 1");
        // With no configuration row the details stay empty, and a NULL column becomes an empty
        // text, so the receipt can be printed either way.
        if (!rows.Rows.empty()) {
            const auto text = [&](int i) {
                const Variant& v = rows.Rows[0][i];
                return v.IsNull() ? std::string() : rtl::VarToStr(v);
            };
            // Filled by position: the order of the columns in the query must follow the order of
            // the members of TReceiptOrgInfo.
            org = {text(0), text(1), text(2), text(3)};
        }
        return org;
    };
    s.templateFiles = [](const std::string& name) { return reports::GetReportManager().TemplateFiles(name); };
    s.showError = [](const std::string& text, const std::string& caption) { core::ShowError(text, caption); };
    return s;
}

// ---- Shop receipt copies ----

TCommonShopReports::TCommonShopReports(TGoodsReceiptServices services) : services_(std::move(services))
{
    RegisterLayouts();
}

// Station template files are looked up whatever the printOnPrinter option says, unlike for fuel
// receipts. The shop name has to be set beforehand with SetShopName.
std::unique_ptr<report::TPreparedReport> TCommonShopReports::PrepareReceiptCopy(const devices::TCheckCopy& copy,
                                                                                rtl::TDateTime date) const
{
    const report::TReportTemplate tmpl =
        report::ResolveTemplate(Files(services_, kCheckCopyTemplate), kCheckCopyTemplate).tmpl;
    std::vector<std::vector<Variant>> rows;
    for (std::size_t i = 0; i < copy.Count(); ++i) {
        const devices::TCheckCopyDetail& d = copy.GetDetail(i);
        // The detail holds the price as a raw currency value, as ReceiptCopyOf stores it, so it is
        // read back with FromRaw; FromDouble would scale it a second time.
        const rtl::Currency price = rtl::Currency::FromRaw(d.Price);
        // The line's sum is worked out again from quantity and price, 3 at 12.50 giving 37.50, and
        // not taken from the detail's Amount. It is rounded per line, and the built-in footer adds
        // up these rounded sums, so the total agrees with the lines above it.
        const rtl::Currency sum = core::utils::RoundCurr(rtl::Currency::FromDouble(d.Quantity * price.ToDouble()));
        // The values follow the order of the field names registered below, with the price before
        // the quantity, although the built-in layout prints them the other way round.
        rows.push_back({Variant(d.WareCode), Variant(d.WareName), Variant(d.UnitName), Variant(price.ToDouble()),
                        Variant(d.Quantity), Variant(sum.ToDouble())});
    }
    report::TReportDataSources sources;
    sources.Register(
        "frDSCheck",
        std::make_shared<report::TRowsReportData>(
            std::vector<std::string>{"WareCode", "WareName", "UnitName", "Price", "quantity", "sum"}, std::move(rows)));
    report::TReportEngine engine(tmpl, sources);
    engine.SetVariable("CheckDate", Variant(ReceiptCopyDate(date)));
    engine.SetVariable("ShopName", Variant(shopName_));
    auto prepared = engine.Prepare();
    prepared->title = "Товарный чек";
    return prepared;
}

void TCommonShopReports::PrintReceiptCopy(const devices::TCheckCopy& copy, rtl::TDateTime date, bool printAtOnce)
{
    const auto prepared = PrepareReceiptCopy(copy, date);
    const auto output = report::ReportOutput();
    if (printAtOnce) {
        report::TPrintRequest request;
        request.copies = 1;
        // When printing fails, control falls through to the preview, so the user still gets to see
        // the copy.
        if (output->Print(*prepared, request)) return;
        core::Log("APP", "Копия чека не напечатана: принтер недоступен");
    }
    output->Preview(*prepared, {});
}

// Returns null for an unknown check and then leaves time untouched. A check without positions
// gives an empty copy, not null, so callers test for both. time may be null when it is not wanted.
std::unique_ptr<devices::TCheckCopy> ReceiptCopyOf(data::TShopStorage& storage, std::int32_t checkId,
                                                   rtl::TDateTime* time)
{
    const std::optional<data::TWareCheck> check = storage.LoadWareCheck(checkId);
    if (!check) return nullptr;
    if (time) *time = check->checkTime;
    auto copy = std::make_unique<devices::TCheckCopy>();
    data::TWareInfoCache names(storage);
    for (const data::TWareCheckPos& p : check->positions) {
        const data::TWareInfo& info = names.Get(p.wareCode);
        devices::TCheckCopyDetail d;
        d.WareCode = p.wareCode;
        d.WareName = info.name;
        d.Quantity = p.amount;
        // The unit recorded in the position wins; the ware's own unit is used only when the
        // position has none.
        d.UnitName = p.measuringUnits > 0 ? storage.GetUnitName(p.measuringUnits) : info.unitName;
        d.Price = rtl::Currency::FromDouble(p.price).Raw();
        d.Section = p.ecrSection;
        d.Amount = core::utils::RoundCurr(rtl::Currency::FromDouble(p.amount * p.price)).Raw();
        copy->AddDetail(d);
    }
    return copy;
}

// Returns false when there is no check or it has no positions. True means that the copy was handed
// over for output, even if printing failed and it was previewed instead.
bool PrintLastWareReceiptCopy(data::TShopStorage& storage, std::int32_t wsid, const TGoodsReceiptServices& services)
{
    const db::TDeskRows sales = storage.OpenWorkstationSales(wsid, 0);
    // Stays -1 when there are no sales, no such column or a NULL in it; ReceiptCopyOf is then
    // asked for check -1, and a null from it ends in false.
    std::int32_t checkId = -1;
    if (!sales.Rows.empty()) {
        for (std::size_t c = 0; c < sales.Columns.size(); ++c) {
            std::string name = sales.Columns[c];
            // Column names are compared in lower case, so "CheckID" matches as well. The cast to
            // unsigned char is needed because tolower is undefined for negative char values.
            for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (name == "checkid") {
                // The last row is taken as the latest sale, so this relies on the order in which
                // the storage returns the rows.
                const Variant& v = sales.Rows.back()[c];
                checkId = v.IsNull() ? -1 : rtl::VarToInt(v);
            }
        }
    }
    rtl::TDateTime time;
    const auto copy = ReceiptCopyOf(storage, checkId, &time);
    if (!copy || copy->Count() == 0) return false;
    TCommonShopReports reports(services);
    reports.SetShopName(services.org ? services.org().shopOrganizationName : std::string());
    reports.PrintReceiptCopy(*copy, time, true);
    return true;
}

}  // namespace station
