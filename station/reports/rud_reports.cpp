/*
 * Turns the current shift into printable pages, from templates on disk or built in and from tables
 * gathered out of the station database, the shop storage and the event stream. The template-based
 * makers share one path: take the running flag, prepare data_, add shop tables where needed,
 * register the tables as sources, give an engine its variables and hooks, and return its pages.
 * The shift report does this with one engine for each part and joins them into one composite. The
 * makers share data_ and the last-report lists, so a call that finds the flag set gives up. The
 * Show methods preview what a maker returned and do nothing on null.
 */
#include "station/reports/rud_reports.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>

#include "core/base/money/utils_money.h"
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/install_folders.h"
#include "data/events/account_records.h"
#include "data/events/event_enumeration.h"
#include "data/events/payment_types.h"
#include "data/events/rud_event_log.h"
#include "data/report/page_model.h"
#include "data/report/prepared_report.h"
#include "data/report/report_engine.h"
#include "data/report/report_expr.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "data/report/report_xml.h"
#include "data/reports/client_report.h"
#include "data/reports/report_manager.h"
#include "data/shop/shop_storage.h"
#include "data/shop/shop_store.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/forecourt_services.h"
#include "devices/pumps/pump.h"
#include "platform/os/folders.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "station/plugins/plugin_host.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/app_mode.h"
#include "station/data/cash_state.h"
#include "station/data/desk_row.h"
#include "station/data/shift_rows.h"
#include "station/data/station_data.h"
#include "data/reports/shift_report_layouts.h"
#include "station/reports/ware_stat.h"

namespace station::reports {

using rtl::Variant;

namespace {

// The workstation's binding: the program folder, the station database
// folder and the plug-ins' host table; created on first use.
TClientReportLibrary& GetClientReportLibrary()
{
    // The program folder is worked out once, when the library object is built; the database folder
    // and the callback table are passed as functions, so they are asked for at the time the
    // library needs them.
    static TClientReportLibrary library(TClientReportHost{
        os::ExtractFilePath(core::ExeFileName()), [] { return core::RudDbDir(); },
        [] { return GetPluginCallbackTable(); }});
    return library;
}

// The shop's cash takings of the shift by workstation, returns taken off:
// what the cash state counts as shop income.
std::map<std::int32_t, rtl::Currency> ShopCashIncomeByWorkstation(IShopStore& shop)
{
    std::map<std::int32_t, rtl::Currency> income;
    // The inner join leaves out a sale line whose check is missing, since without the check there
    // is no payment type to tell cash from cashless.
    const std::unique_ptr<data::TArrayRecordSet> set = shop.OpenRecordSet(
        "select s.WSID, s.Cost, s.IsReturn, c.PaymentID from WareSell s inner join WareChecks c on c.CheckID = s.CheckID");
    if (!set)
        return income;
    for (std::int32_t i = 0; i < set->GetRowCount(); ++i) {
        auto field = [&](int c) { return set->GetRowFieldByIndexOrName(i, Variant(c)); };
        const Variant wsid = field(0), cost = field(1), isReturn = field(2), payment = field(3);
        // A missing payment type is tested as type 0; a line without a workstation or a cost
        // cannot be assigned to anyone and is passed over.
        if (wsid.IsNull() || cost.IsNull() || !data::IsCashPaymentType(payment.IsNull() ? 0 : rtl::VarToInt(payment)))
            continue;
        const rtl::Currency c = rtl::VarToCurrency(cost);
        rtl::Currency& sum = income[rtl::VarToInt(wsid)];
        // Sales of 100 and 40 and a return of 30 on one workstation leave 110. A return with no
        // matching sale in the set takes the sum below zero.
        sum = !isReturn.IsNull() && rtl::VarToBool(isReturn) ? sum - c : sum + c;
    }
    return income;
}

// The shop checks paid with a payment subtype, for the subtype report's
// goods column.
std::vector<TSubtypeSale> ShopSubtypeSales(IShopStore& shop)
{
    std::vector<TSubtypeSale> sales;
    const std::unique_ptr<data::TArrayRecordSet> set = shop.OpenRecordSet(
        "select PaymentID, PaymentSubType, CheckTotal, SumDiscount from WareChecks where PaymentSubType <> 0");
    if (!set)
        return sales;
    for (std::int32_t i = 0; i < set->GetRowCount(); ++i) {
        auto field = [&](int c) { return set->GetRowFieldByIndexOrName(i, Variant(c)); };
        // Each amount is rounded on its own as it is read, and a missing one counts as zero.
        auto money = [&](int c) {
            const Variant v = field(c);
            return v.IsNull() ? rtl::Currency() : core::utils::RoundCurr(rtl::VarToCurrency(v));
        };
        const Variant payment = field(0), subtype = field(1);
        TSubtypeSale sale;
        sale.paymentType = payment.IsNull() ? 0 : rtl::VarToInt(payment);
        sale.subtype = subtype.IsNull() ? 0 : rtl::VarToInt(subtype);
        sale.amount = money(2);
        sale.discount = money(3);
        sales.push_back(sale);
    }
    return sales;
}

// The module's flag for the life of one operation; a second operation
// meanwhile is refused by the caller seeing it set.
class TRunning {
public:
    // The constructor sets the flag without looking at it, so the caller must test it first: a
    // second guard on the same flag would clear it on leaving while the outer operation still
    // runs.
    explicit TRunning(bool& flag) : flag_(flag) { flag_ = true; }
    // Runs when an exception leaves the operation too; otherwise one failed report would block
    // every later one.
    ~TRunning() { flag_ = false; }
    TRunning(const TRunning&) = delete;
    TRunning& operator=(const TRunning&) = delete;

private:
    bool& flag_;
};

// The prepared tables go on every path, a failed report's too.
class TPreparedData {
public:
    explicit TPreparedData(TShiftReportData& data) : data_(data) {}
    // The makers declare this guard before their sources and engine. Locals are destroyed in
    // reverse order, so whatever reads the tables is gone before they are closed.
    ~TPreparedData() { data_.Close(); }
    TPreparedData(const TPreparedData&) = delete;
    TPreparedData& operator=(const TPreparedData&) = delete;

private:
    TShiftReportData& data_;
};

// No row and a NULL in the first column give the same NULL, so a caller that must tell them apart
// needs Exists instead.
Variant FirstValue(db::IDeskConnection& db, const std::string& sql)
{
    const db::TDeskRows r = db.Query(sql);
    return r.Rows.empty() || r.Rows[0].empty() ? Variant::Null() : r.Rows[0][0];
}

// Looks only at whether a row came back, not at what is in it. An aggregate such as COUNT(*)
// returns a row even for an empty table and would make this true at all times.
bool Exists(db::IDeskConnection& db, const std::string& sql)
{
    return !db.Query(sql).Rows.empty();
}

// The default branch also serves TShiftLayout::File: when the station's own template file cannot
// be read, the shift report falls back to the standard layout through here.
const char* BuiltinOf(TShiftLayout layout)
{
    switch (layout) {
    case TShiftLayout::Detailed: return kBigRelayReport;
    case TShiftLayout::DetailedWithMass: return kBigRelayReportWithMass;
    case TShiftLayout::LoadingPoint: return kStdPsdRelayReport;
    default: return kStdRelayReport;
    }
}

// A template file of ours, or none (foreign and broken files are logged).
std::optional<report::TReportTemplate> ReadFile(const std::string& file)
{
    // A file that cannot be used is not an error at this level. The empty result lets the caller
    // go on to a built-in template, and the log line keeps the reason.
    report::TTemplateReadResult read = report::ReadTemplateFile(file);
    if (read.status == report::TTemplateReadStatus::Ok)
        return std::move(read.tmpl);
    core::Log("REP", "Шаблон отчета \"" + file + "\" не используется: " + read.message);
    return std::nullopt;
}

// An unknown name gives an empty result, which each caller handles in its own way; a built-in text
// that is found but cannot be read throws, since no further fallback exists for it.
std::optional<report::TReportTemplate> Builtin(const std::string& name)
{
    const std::optional<std::string> xml = report::BuiltinTemplateXml(name);
    if (!xml)
        return std::nullopt;
    report::TTemplateReadResult read = report::ReadTemplateXml(*xml);
    if (read.status != report::TTemplateReadStatus::Ok)
        throw report::EReportError("Встроенный шаблон \"" + name + "\" не читается: " + read.message);
    return std::move(read.tmpl);
}

// The own smart cards' debits, cancelled returns and credits of the
// current shift's event stream.
// The shift's own smart-card events and its cash collections, in one pass
// over the event stream.
std::vector<TCardEvent> CardEventsOf(TData& data, std::vector<TCollectionEvent>* collections = nullptr)
{
    // Events keep the order of the stream. Without an event log or an enumeration the list is
    // empty and the collections are left as the caller passed them.
    std::vector<TCardEvent> events;
    data::TRudEventLog* log = data.Forecourt().services.eventLog;
    if (!log)
        return events;
    std::unique_ptr<data::TEventStreamEnumeration> records = log->Enumeration();
    if (!records)
        return events;
    std::unique_ptr<data::TDataRec> rec;
    while (records->Next(rec)) {
        // The enumeration may step on without handing over a record; such a step is skipped and
        // does not end the pass.
        if (!rec)
            continue;
        if (const auto* collection = dynamic_cast<const data::TCollectionRec*>(rec.get())) {
            // Collections are gathered only for a caller that passed a list for them; the terminal
            // report passes none.
            if (collections)
                collections->push_back({collection->WSID(), collection->Time(), collection->isint, collection->sum});
        } else if (const auto* debit = dynamic_cast<const data::TAccountDebitRec*>(rec.get())) {
            TCardEvent e;
            e.type = static_cast<std::uint8_t>(debit->RecType());
            e.time = debit->Time();
            e.issuer = debit->ec;
            e.cardNumber = debit->cgn;
            // INT32_MIN marks a record without a client code. The field then stays as it was
            // initialised, and the marker does not get into the report as a number.
            if (debit->cc != INT32_MIN)
                e.clientCode = debit->cc;
            e.accountNumber = std::to_string(debit->an);
            e.sideNumber = debit->pn;
            e.productCode = debit->pc;
            // A debit carries its quantity in thousandths, so 12500 becomes 12.5 litres; the
            // credit branch below takes its quantity as it stands.
            e.litres = debit->qty / 1000.0;
            e.price = debit->prc;
            e.cost = debit->cst;
            events.push_back(std::move(e));
        } else if (const auto* credit = dynamic_cast<const data::TAccountCreditRec*>(rec.get())) {
            TCardEvent e;
            // Credits get one fixed type, while debits keep the type of their record. The terminal
            // report selects by this value and so leaves credits out.
            e.type = 34;
            e.time = credit->Time();
            e.issuer = credit->ec;
            e.cardNumber = credit->cgn;
            if (credit->cc != INT32_MIN)
                e.clientCode = credit->cc;
            e.accountNumber = std::to_string(credit->an);
            e.productCode = credit->pcc;
            e.litres = credit->qty;
            e.cost = credit->sum;
            events.push_back(std::move(e));
        }
    }
    return events;
}

}  // namespace

TRudReports::TRudReports(TRudReportsServices services) : services_(std::move(services))
{
    // Done in the constructor, so the layouts are registered before any report of this object can
    // ask for a built-in template by name.
    RegisterShiftReportLayouts();
}

TRudReports::~TRudReports() = default;

// Collects what can be had from the station data alone; what depends on the services is added by
// OwnInputsOf. The function members hold references to data and its connection, so the result must
// not be used after either is gone.
TShiftReportInputs TRudReports::InputsOf(TData& data)
{
    db::IDeskConnection& db = data.Connection();
    TShiftReportInputs in;
    in.wsid = data.Wsid();
    // BuildShiftReport makes the same test when it picks the template. The two must stay alike, or
    // the tables would be prepared for one kind of station and laid out for the other.
    in.loadingPoint = rtl::VarToInt(FirstValue(db, "SELECT COALESCE(MainWorkplaceType, 0) FROM afscfg")) == 8;
    in.cash.shopSupport = core::ShopSupport();
    in.cash.depositsShown = core::CashPaymentsAllowed() && Exists(db, "SELECT 1 FROM cashincom LIMIT 1");
    in.cash.currencySign = rtl::DefaultFormatSettings().currencyString;
    // The station-wide cash state is preferred; where there is none, this workstation's own cash
    // fills the station money figures.
    const TCashState* cash = data.StationCash() ? data.StationCash() : &data.OwnCash();
    in.stationMoney.startRemainder = cash->startRemainder;
    in.stationMoney.cardCredit = cash->cardCredit;
    in.stationMoney.takings = cash->income;
    in.stationMoney.deposits = cash->otherIncome;
    in.stationMoney.toBank = cash->toBank;
    in.stationMoney.internalCollection = cash->collections;
    in.stationMoney.finalCash = cash->GetCashInDrawer();
    in.stationShopIncome = cash->shopCashSales;
    in.cardDebits = core::PrintSmartCardDebitInReport();
    in.cardDebitsByClient = core::PrintSmartCardDebitByClient();
    in.cardCredits = core::PrintSmartCardCreditInReport();
    in.paymentSubtypes = core::SalesByPaymentSubtypeInReport();
    {
        // The stream is read even with every card option off, because the cash collections come
        // out of the same pass. The card events are handed on only when one of the three options
        // wants them.
        std::vector<TCardEvent> cards = CardEventsOf(data, &in.collections);
        if (in.cardDebits || in.cardDebitsByClient || in.cardCredits)
            in.cardEvents = std::move(cards);
    }
    // Queries the database on each call; an unknown product or one without a name gives an empty
    // string.
    in.productName = [&db](std::int32_t code) {
        const Variant v = FirstValue(db, "SELECT ProductName FROM products WHERE ProductCode = " + std::to_string(code));
        return v.IsNull() ? std::string() : rtl::VarToStr(v);
    };
    // A name from the station data comes first and the general payment name is the fallback, so a
    // code unknown to the station is still given to PaymentName.
    in.paymentTypeName = [&data](std::int32_t code) {
        std::string text;
        if (!data.GetPaymentTypeName(code, false, text))
            text = data::PaymentName(code);
        return text;
    };
    // Differs from paymentTypeName in asking for the report form of the name and in adding the
    // extra information after a space, when there is any.
    in.paymentReportName = [&data](std::int32_t code, const std::string& info) {
        std::string text;
        if (!data.GetPaymentTypeName(code, true, text))
            text = data::PaymentName(code);
        return info.empty() ? text : text + " " + info;
    };
    in.subtypeName = [](std::int32_t subtype) {
        return data::BankCardPaymentDescr(data::kPetrolPlusPayment, static_cast<std::uint32_t>(subtype));
    };
    // An unknown tank number gives no facts at all, which keeps a missing tank apart from one
    // whose figures are zero.
    in.tank = [&data](std::int32_t tankNo, double finalWaterLevel) -> std::optional<TTankFacts> {
        pumps::TTank* tank = data.Forecourt().tanks.Find(tankNo);
        if (!tank)
            return std::nullopt;
        TTankFacts f;
        f.bookIncomingWeight = tank->BookIncomingWeight();
        f.bookIncomingVolume = tank->BookIncomingVolume();
        f.realizationMass = tank->RealizationWeight;
        f.weightedAverageDensity = tank->WeightedAverageDensity;
        f.averageMeasuredTemperature = tank->AverageMeasuredTemperature;
        // A level can be turned into a volume only through the tank's graduation table. Without
        // one finalWaterVolume keeps its initial value and no figure is worked out.
        if (tank->HasGradTable())
            f.finalWaterVolume = tank->LevelToVolume(finalWaterLevel);
        return f;
    };
    in.pump = [&data](std::int32_t pumpNo) -> std::optional<TPumpFacts> {
        pumps::TPump* pump = data.Forecourt().pumps.Find(pumpNo);
        if (!pump)
            return std::nullopt;
        TPumpFacts f;
        f.sideNumber = pump->FpID();
        f.productName = pump->GetProductName();
        // The volume the counter ran in the shift, which is the pump's whole
        // realization (its counter is the start counter plus that).
        f.outputByCounter = pump->GetFullRealization();
        f.measurerOutput = pump->MeasurerOutput;
        f.overflow = pump->OverflowAmount;
        f.overflowCost = pump->OverflowCost;
        f.relativeError = pump->RelativeError;
        return f;
    };
    return in;
}

TShiftReportInputs TRudReports::OwnInputsOf(TData& data) const
{
    TShiftReportInputs in = InputsOf(data);
    in.tankCarTypeName = services_.tankCarTypeName;
    // The function is tested before the call because calling an empty std::function throws. With
    // no function, or with a null storage, the shop sums stay empty and the fuel part of the
    // report can still be made.
    if (IShopStore* shop = services_.shopStorage ? services_.shopStorage() : nullptr)
    {
        in.workstationShopIncome = ShopCashIncomeByWorkstation(*shop);
        if (in.paymentSubtypes)
            in.shopSubtypeSales = ShopSubtypeSales(*shop);
    }
    return in;
}

// Gives one engine the values its template reads by name. It is called for every part of a
// composite, as each engine has variables of its own.
void TRudReports::SetShiftVariables(TData& data, report::TReportEngine& engine, const std::string& layout)
{
    SetRelayVariables(data.Connection(), data.Wsid(), engine);
    // The clock is read once, so that the engine's own time and the printed RepTime cannot differ
    // within one part.
    const rtl::TDateTime now = data.ShiftServices().Clock().Now();
    engine.SetNow(now);
    engine.SetVariable("OperatorName", Variant(data.GetRelayOperatorNames()));
    engine.SetVariable("RepTime", Variant(rtl::FormatDateTime("dd/mm/yyyy hh:nn:ss", now)));
    engine.SetVariable("ClosingRelay", Variant(data.Shift().closing));
    engine.SetVariable("WSID", Variant(data.Wsid()));
    // The flag tells the layout whether this workstation took any shop cash. It compares whole
    // money units with zero, so a net negative sum counts as well.
    SetLayoutVariables(engine, layout, core::utils::CurrToUnits(data.OwnCash().shopCashSales) != 0);
}

// The hooks keep this object and the sources by reference, so the sources must outlive the engine;
// the makers declare them in that order. The part name is put before each expression error to show
// which template it came from.
void TRudReports::AddHooks(report::TReportEngine& engine, report::TReportDataSources& sources,
                           const std::string& part)
{
    AddShiftReportFunctions(engine);
    // The log has each failure once a run of the program; this list has
    // every one of the last report.
    engine.Hooks().onExpressionError = [this, part](std::int32_t, const std::string& text, const std::string& why) {
        lastExpressionErrors_.push_back(part + ": " + text + ": " + why);
    };
    // Values a template asks for by name: the payment subtype report's
    // cells, and fields of the current fuel incoming.
    engine.Hooks().getValue = [this, &sources](std::string_view name, Variant& value) {
        // Reads the key of the row a source now stands on. It takes the first column whatever its
        // name, so the key has to stay first in the subtype and product tables used here.
        auto current = [&sources](const char* source) -> std::optional<std::int32_t> {
            report::IReportData* s = sources.Find(source);
            if (!s || s->Eof() || s->FieldCount() == 0)
                return std::nullopt;
            return rtl::VarToInt(s->Value(0));
        };
        // The total row of the subtype cross table: a product's values
        // over every subtype.
        for (const char* total : {"SptTotalQty", "SptTotalAmount", "SptTotalDiscountAmount"}) {
            // Each name listed is compared without regard to case, and a match is answered at
            // once, even when the value is NULL.
            if (!rtl::text::SameText(name, total))
                continue;
            const auto product = current("frdsPstProducts");
            // The first eight characters, "SptTotal", are cut off and "Spt" put in their place:
            // "SptTotalQty" asks for the column total of "SptQty", and "SptTotalDiscountAmount"
            // for that of "SptDiscountAmount".
            value = product ? data_.SubtypeColumnTotal("Spt" + std::string(total + 8), *product) : Variant::Null();
            return true;
        }
        const bool cell = rtl::text::SameText(name, "SptCell");
        if (cell || rtl::text::SameText(name, "SptQty") || rtl::text::SameText(name, "SptAmount") ||
            rtl::text::SameText(name, "SptDiscountAmount")) {
            const auto subtype = current("frdsPaymentSubtypes");
            const auto product = current("frdsPstProducts");
            // Outside the cross table's rows there is no cell to look up. SptCell still answers
            // with a plain false, while the figures answer NULL.
            if (!subtype || !product) {
                value = cell ? Variant(false) : Variant::Null();
                return true;
            }
            // A cell exists when its amount is not NULL. An amount of zero is therefore still a
            // cell.
            value = cell ? Variant(!data_.SubtypeValue("SptAmount", *subtype, *product).IsNull())
                         : data_.SubtypeValue(std::string(name), *subtype, *product);
            return true;
        }
        if (rtl::text::SameText(name, "CurFwsVolume") || rtl::text::SameText(name, "CurFwsQty")) {
            report::IReportData* orders = sources.Find("frdsFwsList");
            const int id = orders ? orders->FieldIndex("ID") : -1;
            const auto product = current("frdsFwsProducts");
            // The index is tested first: it is -1 when the source is missing, so the pointer is
            // not touched in that case.
            value = id >= 0 && !orders->Eof() && product
                        ? data_.FwsValue(std::string(name), rtl::VarToInt(orders->Value(id)), *product)
                        : Variant::Null();
            return true;
        }
        const std::string_view prefix = "Data.tblInput.";
        if (name.size() > prefix.size() && rtl::text::SameText(name.substr(0, prefix.size()), prefix)) {
            // Both Data.tblInput.Amount and Data.tblInput."Amount" end up as the field Amount. The
            // length test keeps a lone quotation mark from being taken for an opening and a
            // closing one.
            std::string field = rtl::text::Trim(std::string(name.substr(prefix.size())));
            if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
                field = field.substr(1, field.size() - 2);
            report::IReportData* inputs = sources.Find("frdsInputs");
            const int index = inputs ? inputs->FieldIndex(field) : -1;
            // An unknown field or an exhausted source is answered with NULL, and the name still
            // counts as handled.
            value = index >= 0 && !inputs->Eof() ? inputs->Value(index) : Variant::Null();
            return true;
        }
        // False tells the engine that the name is not one of ours; every branch above returns
        // true, whatever value it found.
        return false;
    };
}

// Works out which parts the shift report gets. data_ must be prepared before the call, because the
// pump and card facts are read from it, and the sources must be registered after it, because it
// may add the ware movement tables.
TSubReportFacts TRudReports::SubReportFacts(TData& data)
{
    db::IDeskConnection& db = data.Connection();
    TSubReportFacts f;
    f.shopSupport = core::ShopSupport();
    f.noWareRemainderControl = core::DontControlWareRemainders();
    f.noWareMovementInReport = core::NoWareMovingReport();
    IShopStore* shop = services_.shopStorage ? services_.shopStorage() : nullptr;
    f.shopReady = shop != nullptr;
    // LoadWareMovement stands last on purpose: it fills tables as well as giving the answer, and
    // the && chain spares the shop storage that work when an option is off or there is no shop.
    f.wareMovementRows = f.shopSupport && !f.noWareRemainderControl && !f.noWareMovementInReport && shop &&
                         LoadWareMovement(data, *shop);
    if (const TReportTable* pumps = data_.Table("frdsPumpStat")) {
        for (std::size_t i = 0; i < pumps->rows.size(); ++i) {
            const Variant& over = pumps->At(i, "Overflow");
            const Variant& measured = pumps->At(i, "MeasurerOutput");
            // Volumes are compared in whole thousandths, so the remains of floating-point
            // arithmetic do not call up a part: 0.0004 rounds to 0 and is ignored, 0.0006 rounds
            // to 1 and counts.
            f.someOverflow = f.someOverflow || (!over.IsNull() && std::llround(rtl::VarToDouble(over) * 1000) != 0);
            f.someTechOutput =
                f.someTechOutput || (!measured.IsNull() && std::llround(rtl::VarToDouble(measured) * 1000) != 0);
        }
    }
    f.overflowsOption = core::PrintOverflowReport();
    f.techOutOption = core::PrintTechOutputActInReport();
    f.listOutAllowed = core::EnableAccountOutput();
    f.listOutOption = core::PrintClientSummaryInReport();
    f.cashDiscountOption = core::PrintCashDiscountDetailInReport();
    // The query runs only with the option on. A sale counts when its price times amount exceeds
    // its cost by more than 1: 10 at 50 sold for 499.50 does not count, for 495 it does.
    f.cashDiscountRows = f.cashDiscountOption &&
                         Exists(db, "SELECT 1 FROM output WHERE (PaymentType = -3 OR PaymentType = -2) AND "
                                    "((Amount * Price - Cost) > 1) LIMIT 1");
    f.allDiscountOption = core::PrintAllDiscountDetailInReport();
    // The same limit of 1 as for the cash discounts, applied to sales of every payment type.
    f.allDiscountRows =
        f.allDiscountOption && Exists(db, "SELECT 1 FROM output WHERE (Amount * Price - Cost) > 1 LIMIT 1");
    f.cardDebitOption = core::PrintSmartCardDebitInReport();
    f.cardDebitByClientOption = core::PrintSmartCardDebitByClient();
    f.cardCreditOption = core::PrintSmartCardCreditInReport();
    f.cardCreditRows = data_.HasCardCredits();
    f.returnChecksOption = core::ReturnReceiptLogInReport();
    // The count itself has to be compared, because the query returns a row even when the table is
    // empty.
    f.returnChecks = rtl::VarToInt(FirstValue(db, "SELECT COUNT(*) FROM RetChecks")) > 0;
    f.paymentSubtypesOption = core::SalesByPaymentSubtypeInReport();
    return f;
}

// Needs neither templates nor data_: it adds up the card events by product and writes plain lines.
// Making the report also prints it, so each call with a fiscal register present puts out another
// copy.
std::unique_ptr<report::TPreparedReport> TRudReports::MakeTerminalReport(TData& data)
{
    db::IDeskConnection& db = data.Connection();
    std::vector<TTerminalProduct> products;
    // Every product is listed in its sort order with zero totals, so one that was not sold is
    // still passed on to the report text.
    for (const auto& r : db.Query("SELECT ProductCode, ProductName FROM products ORDER BY SortOrder").Rows)
        products.push_back({rtl::VarToInt(r[0]), r[1].IsNull() ? std::string() : rtl::VarToStr(r[1]), 0, 0});
    for (const TCardEvent& e : CardEventsOf(data)) {
        // Only these two types are added up. An event whose product code is not in the products
        // table changes no total.
        if (e.type != 33 && e.type != 35)
            continue;
        for (TTerminalProduct& p : products)
            if (p.code == e.productCode) {
                p.litres += e.litres;
                p.cost += e.cost.ToDouble();
            }
    }
    const db::TDeskRows relay = db.Query("SELECT * FROM Relay WHERE WSID = ?", {Variant(data.Wsid())});
    // Without a shift row the report runs up to now and counts as open. With a row, a missing end
    // time likewise leaves the end at now.
    rtl::TDateTime start, end = data.ShiftServices().Clock().Now();
    bool open = true;
    if (!relay.Rows.empty()) {
        const TRowView r(relay, 0);
        start = StampOf(r, "StartTime").value_or(start);
        end = StampOf(r, "EndTime").value_or(end);
        open = r.Bool("InProgress");
    }
    const TTerminalReport text = MakeTerminalShiftReport(products, start, end, open);
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(data.Forecourt().services);
    if (ecr.Present())
        ecr.PrintNonFiscalDoc(text.title, 0, text.lines);
    // The lines as a page of their own, for the shift's report image.
    auto prepared = std::make_unique<report::TPreparedReport>();
    prepared->title = text.title;
    prepared->pages.emplace_back();
    // The title is placed at 100 and the first text line at 150. The step equals the item height,
    // so the lines neither overlap nor leave gaps; all of them go on the one page.
    std::int32_t y = 100;
    std::vector<std::string> lines{text.title};
    lines.insert(lines.end(), text.lines.begin(), text.lines.end());
    for (const std::string& line : lines) {
        report::TPageItem item;
        item.x = 100;
        item.y = y;
        item.width = 1900;
        item.height = 50;
        item.text = line;
        prepared->pages.back().items.push_back(std::move(item));
        y += 50;
    }
    return prepared;
}

// Null means that another report is being made and nothing was done; failures come out as
// exceptions. The flag is held until the pages are ready, as BuildShiftReport relies on data_
// staying as it was prepared here.
std::unique_ptr<report::TPreparedReport> TRudReports::MakeShiftReport(TData& data)
{
    if (running_)
        return nullptr;
    const TRunning running(running_);
    // The card-terminal application prints its short text report instead.
    if (GetAppMode() == kAppModeCardTerminal)
        return MakeTerminalReport(data);
    data_.Prepare(data.Connection(), OwnInputsOf(data));
    const TPreparedData dropped(data_);
    // The ware statistics are loaded after Prepare and before the build, which registers the
    // tables. Without shop support or storage they are left out, and the report is made all the
    // same.
    if (core::ShopSupport())
        if (IShopStore* shop = services_.shopStorage ? services_.shopStorage() : nullptr)
            LoadWareStatistics(data, *shop);
    return BuildShiftReport(data);
}

// The name must match exactly; a missing configuration row or a NULL name means that the report is
// made here.
bool TRudReports::MakesOwnShiftReport(TData& data)
{
    const Variant name = FirstValue(data.Connection(), "SELECT ReportName FROM afscfg");
    return !name.IsNull() && rtl::VarToStr(name) == kClientReportName;
}

void TRudReports::MakeOwnShiftReport(TData& data, const std::string& file)
{
    (void)data;
    // Throws where the page makers return null: this method has no result, so a quiet return would
    // look to the caller as if the file had been written.
    if (running_)
        throw rtl::Exception("Сменный отчет уже формируется: отчет смены не записан");
    const TRunning running(running_);
    TClientReportLibrary& library = services_.clientReport ? *services_.clientReport : GetClientReportLibrary();
    // The library leaves its prepared report in the file; the shift close
    // reads it back for the report image.
    library.ShowClientReport(file, nullptr);
}

// Only binds the library and makes no report, so it neither tests nor takes the running flag.
void TRudReports::CheckOwnShiftReport(TData& data)
{
    (void)data;
    (services_.clientReport ? *services_.clientReport : GetClientReportLibrary()).Bind();
}

void TRudReports::PrintOwnShiftReport(TData& data)
{
    (void)data;
    // A busy module drops the request without a message; nothing is queued for later.
    if (running_)
        return;
    const TRunning running(running_);
    TClientReportLibrary& library = services_.clientReport ? *services_.clientReport : GetClientReportLibrary();
    // The entry's answer means nothing to the host.
    (void)library.PrintClientReport();
}

// Expects the caller to hold the running flag and to have prepared data_. The steps depend on each
// other: the main template, the extra parts chosen from the facts, the registered sources, and
// last one engine for each template.
std::unique_ptr<report::TPreparedReport> TRudReports::BuildShiftReport(TData& data)
{
    db::IDeskConnection& db = data.Connection();
    const Variant name = FirstValue(db, "SELECT ReportName FROM afscfg");
    // A missing row, a NULL and an empty name all mean the standard report.
    std::string reportName =
        name.IsNull() || rtl::VarToStr(name).empty() ? std::string(kStandardReportName) : rtl::VarToStr(name);
    if (reportName == kClientReportName) {
        // Pages are asked for where the library has no say (a closed
        // shift's report): it only shows, prints or writes its own file, so
        // the standard layout stands in there, without the missing-template
        // warning, which would be untrue.
        core::Log("REP", "Сменный отчет клиентской библиотеки показан стандартным");
        reportName = kStandardReportName;
    }
    const bool loadingPoint = rtl::VarToInt(FirstValue(db, "SELECT COALESCE(MainWorkplaceType, 0) FROM afscfg")) == 8;
    const TMainTemplate main =
        ChooseMainTemplate(reportName, loadingPoint, core::DensityAndMassRequired(), services_.findTemplate);
    // The warning, the parts and the expression errors describe the last report only, so they are
    // replaced before anything new is added.
    lastWarning_ = main.warning;
    lastParts_.clear();
    lastExpressionErrors_.clear();
    if (!main.warning.empty())
        core::ShowWarning(main.warning, "Предупреждение");

    // Templates stay where they are while the engines that read them run.
    std::deque<report::TReportTemplate> templates;
    if (main.layout == TShiftLayout::File) {
        // An unreadable file leaves the list empty, and the block below then fills in a built-in
        // layout. lastParts_ gets a name only when its template was really taken.
        if (std::optional<report::TReportTemplate> t = ReadFile(main.file)) {
            templates.push_back(std::move(*t));
            lastParts_.push_back(main.file);
        }
    }
    if (templates.empty()) {
        std::string builtin = BuiltinOf(main.layout);
        std::optional<report::TReportTemplate> t = Builtin(builtin);
        // The main template is the one part the report cannot do without, so its absence is an
        // error; a missing extra part further down is only logged.
        if (!t)
            throw report::EReportError("Встроенного шаблона \"" + builtin + "\" нет");
        templates.push_back(std::move(*t));
        lastParts_.push_back(builtin);
    }

    const std::string dataFolder = services_.dataFolder ? services_.dataFolder() : std::string();
    // Without a data folder there is no list to read, and only the parts the program knows of
    // itself are considered.
    const std::vector<std::string> extra =
        dataFolder.empty() ? std::vector<std::string>() : LoadAddReportList(dataFolder, services_.findTemplate);
    // The slots live as long as this object, so each report starts them anew before adding its
    // first part.
    slots_.StartReport();
    for (const TSubReport& sub : ShiftSubReports(SubReportFacts(data), extra)) {
        const TSubReportSlots::TUse use = slots_.Add(sub, services_.findTemplate);
        // A part without a slot, or one whose file cannot be read, falls through to its built-in
        // template. The continue is reached only when the file was taken, so no part gets in
        // twice.
        if (use.slot >= 0) {
            if (std::optional<report::TReportTemplate> t = ReadFile(use.file)) {
                templates.push_back(std::move(*t));
                lastParts_.push_back(use.file);
                continue;
            }
        }
        // An extra part with neither a usable file nor a built-in layout is left out without
        // stopping the report.
        if (sub.builtIn.empty())
            continue;
        if (std::optional<report::TReportTemplate> t = Builtin(sub.builtIn)) {
            templates.push_back(std::move(*t));
            lastParts_.push_back(sub.builtIn);
        } else {
            core::Log("REP", "Встроенного шаблона \"" + sub.builtIn + "\" нет, часть отчета пропущена");
        }
    }

    // Registered only now because SubReportFacts may have set the ware movement tables. Declared
    // before the engines, the sources are also destroyed after them.
    report::TReportDataSources sources;
    data_.Register(sources);
    std::vector<std::unique_ptr<report::TReportEngine>> engines;
    std::vector<report::TReportEngine*> parts;
    for (const report::TReportTemplate& t : templates) {
        // All engines read the same sources and keep the order of the templates, so the main
        // report comes first. The raw pointers in parts stay valid while the engines list owns the
        // objects.
        engines.push_back(std::make_unique<report::TReportEngine>(t, sources));
        SetShiftVariables(data, *engines.back(), t.name);
        AddHooks(*engines.back(), sources, t.name);
        parts.push_back(engines.back().get());
    }
    std::unique_ptr<report::TPreparedReport> prepared = report::TReportEngine::PrepareComposite(parts);
    // Set after the composite is made, so the title does not depend on which template was used.
    prepared->title = "Сменный отчет";
    return prepared;
}

void TRudReports::ShowSavedReport(const std::string& fileName)
{
    if (running_)
        return;
    // Declared outside the block so that the pages outlive the guard: the flag covers only the
    // reading of the file and is free again before the preview opens.
    std::unique_ptr<report::TPreparedReport> loaded;
    {
        const TRunning running(running_);
        loaded = std::make_unique<report::TPreparedReport>(report::LoadPreparedFile(fileName));
    }
    // The preview shows pages of its own, so a shift close meanwhile is
    // not held up by it.
    report::ReportOutput()->Preview(*loaded, {});
}

std::unique_ptr<report::TPreparedReport> TRudReports::MakeUserReport(TData& data, const std::string& fileName)
{
    if (running_)
        return nullptr;
    const TRunning running(running_);
    report::TTemplateReadResult read = report::ReadTemplateFile(fileName);
    // There is no fallback here: the user asked for this very template, and another layout in its
    // place would mislead. The check comes before Prepare, so a bad file costs no data gathering.
    if (read.status != report::TTemplateReadStatus::Ok)
        throw report::EReportError("Шаблон отчета \"" + fileName + "\" не читается: " + read.message);
    data_.Prepare(data.Connection(), OwnInputsOf(data));
    const TPreparedData dropped(data_);
    report::TReportDataSources sources;
    data_.Register(sources);
    report::TReportEngine engine(read.tmpl, sources);
    SetShiftVariables(data, engine, read.tmpl.name);
    // Cleared before the hooks are set, since from then on the engine may add errors of its own.
    lastExpressionErrors_.clear();
    AddHooks(engine, sources, read.tmpl.name);
    return engine.Prepare();
}

std::unique_ptr<report::TPreparedReport> TRudReports::MakeOverflowReport(TData& data, const std::string& title)
{
    if (running_)
        return nullptr;
    const TRunning running(running_);
    std::optional<report::TReportTemplate> t;
    // A station's own overflow template wins over the built-in one. The optional stays empty both
    // when no file is found and when the file cannot be read, so one test below covers both.
    if (services_.findTemplate)
        if (const std::optional<std::string> file = services_.findTemplate("ReportTemplates\\overflows"))
            t = ReadFile(*file);
    if (!t)
        t = Builtin(kOverflowReport);
    // The title goes on the template before the engine runs and on the finished pages afterwards,
    // so both carry the caller's text with its shift period.
    t->title = title;
    data_.Prepare(data.Connection(), OwnInputsOf(data));
    const TPreparedData dropped(data_);
    report::TReportDataSources sources;
    data_.Register(sources);
    report::TReportEngine engine(*t, sources);
    SetShiftVariables(data, engine, t->name);
    lastExpressionErrors_.clear();
    AddHooks(engine, sources, t->name);
    std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    prepared->title = title;
    return prepared;
}

void TRudReports::ShowOverflowReport(TData& data, const std::string& title)
{
    // By the time the preview opens, the running flag and the prepared tables have been released,
    // so an open preview does not hold up other reports.
    if (const std::unique_ptr<report::TPreparedReport> prepared = MakeOverflowReport(data, title))
        report::ReportOutput()->Preview(*prepared, {});
}

// Sets the two movement tables even when they are empty and tells whether any ware was listed;
// groups alone do not make it true.
bool TRudReports::LoadWareMovement(TData& /*data*/, IShopStore& shop)
{
    std::vector<data::TSoldGroupRow> soldGroups;
    std::vector<data::TSoldWareRow> soldWares;
    shop.LoadSoldWares(soldGroups, soldWares);
    // Values are matched to these names by position only. A column added or moved here must be
    // added or moved in the rows below in the same way.
    TReportTable wares{{"code", "groupCode", "name", "InitialRemainder", "Income", "Discard", "CashQty", "CashlessQty",
                        "CashSum", "CashlessSum", "SaleQty", "SaleSum", "Price", "amount"},
                       {}};
    for (const data::TSoldWareRow& w : soldWares) {
        // A service keeps no stock: its remainder columns stay empty.
        const auto stock = [&w](double v) { return w.isService ? Variant() : Variant(v); };
        // The sale columns are sums of both ways of paying: 3 pieces for cash and 2 cashless give
        // a SaleQty of 5.
        wares.rows.push_back({Variant(w.code), Variant(w.groupCode), Variant(w.name), stock(w.initialRemainder),
                              stock(w.income), stock(w.discard), Variant(w.cashSellQuantity),
                              Variant(w.cashlessSellQuantity), Variant(w.cashSellSum), Variant(w.cashlessSellSum),
                              Variant(w.cashSellQuantity + w.cashlessSellQuantity),
                              Variant(w.cashSellSum + w.cashlessSellSum), Variant(w.price), stock(w.amount)});
    }
    TReportTable groups{{"code", "name", "CashSum", "CashlessSum", "SaleSum"}, {}};
    for (const data::TSoldGroupRow& g : soldGroups)
        groups.rows.push_back({Variant(g.code), Variant(g.name), Variant(g.cashSellSum), Variant(g.cashlessSellSum),
                               Variant(g.cashSellSum + g.cashlessSellSum)});
    // Taken before the table is moved into data_, after which the rows can no longer be relied on.
    const bool any = !wares.rows.empty();
    data_.SetTable("frdsMovementShop", std::move(wares));
    data_.SetTable("frdsMovementShopGroups", std::move(groups));
    return any;
}

// Runs the shop statistics once and reshapes the result into the tables the layouts read. It
// belongs between Prepare and the registering of the sources.
void TRudReports::LoadWareStatistics(TData& data, IShopStore& shop)
{
    TDmWareStat stat({&shop, &data.Connection(), data.Wsid(), [&data](std::int32_t code) {
                          std::string text;
                          if (!data.GetPaymentTypeName(code, false, text))
                              text = data::PaymentName(code);
                          return text;
                      }});
    // Must come before the lists of stat are read, as they hold the results of this call.
    stat.GetWareSaleTotals(true, false);
    // Kind 0 is cash and 1 is cashless. The ware and group tables below use the same numbers, so
    // the layouts can match their rows to these names.
    data_.SetTable("frdsWareStatTypes", {{"Kind", "KindName"}, {{Variant(0), Variant("нал")}, {Variant(1), Variant("б/н")}}});
    TReportTable wares{{"Kind", "WareCode", "WareName", "statAmount", "UnitsName", "statCost", "statDiscount"}, {}};
    // A ware becomes up to two rows, one for each kind. With 3 sold for cash and none cashless,
    // only the row of kind 0 is listed.
    for (int kind = 0; kind < 2; ++kind)
        for (const TWareShowRow& r : stat.toShow) {
            const double amount = kind == 0 ? r.amount : r.cashlessAmount;
            const rtl::Currency cost = kind == 0 ? r.cost : r.cashlessCost;
            // A row is dropped only when amount and cost are both zero; sales and returns that
            // cancel out in quantity but leave money over stay visible.
            if (amount == 0 && cost == rtl::Currency())
                continue;
            wares.rows.push_back({Variant(kind), Variant(r.wareCode), Variant(r.wareName), Variant(amount),
                                  Variant(r.unitsName), Variant(cost),
                                  Variant(kind == 0 ? r.discountCost : r.cashlessDiscountCost)});
        }
    rtl::Currency wareSum, wareDiscount, groupSum, groupDiscount;
    for (const auto& r : wares.rows) {
        // Columns 5 and 6 are statCost and statDiscount of the table above, so its column order
        // matters here. Only listed rows are added up: a discount on a dropped row does not get
        // into the total.
        wareSum += rtl::VarToCurrency(r[5]);
        wareDiscount += rtl::VarToCurrency(r[6]);
    }
    // The second pair of totals comes from the group rows and is worked out apart from the ware
    // rows, with cash and cashless taken together.
    for (const TGroupStatRow& r : stat.byGroup) {
        groupSum += r.cash + r.cashlessSum;
        groupDiscount += r.cashDiscount + r.cashlessDiscount;
    }
    data_.SetTable("frdsWareTotals", {{"WareSum", "WareDiscount", "GroupSum", "GroupDiscount"},
                                      {{Variant(wareSum), Variant(wareDiscount), Variant(groupSum),
                                        Variant(groupDiscount)}}});
    // Moved only after the totals have been read from its rows.
    data_.SetTable("frdsWareStatToShow", std::move(wares));
    // Every ware with its cash, cashless and total sales on one row, by
    // group (the detailed layouts' ware statistics page).
    TReportTable all{{"groupCode", "groupName", "wareCode", "wareName", "unitsName", "amount", "cost",
                      "cashlessAmount", "cashlessCost", "totalAmount", "DiscountCost", "totalCost"},
                     {}};
    // Pointers spare a copy of every row, but stat.toShow must not change while they are in use.
    std::vector<const TWareShowRow*> byGroup;
    for (const TWareShowRow& r : stat.toShow)
        byGroup.push_back(&r);
    // The stable sort keeps the wares of one group in the order the statistics gave them; a plain
    // sort could mix them.
    std::stable_sort(byGroup.begin(), byGroup.end(),
                     [](const TWareShowRow* a, const TWareShowRow* b) { return a->groupCode < b->groupCode; });
    for (const TWareShowRow* r : byGroup)
        all.rows.push_back({Variant(r->groupCode), Variant(r->groupName), Variant(r->wareCode), Variant(r->wareName),
                            Variant(r->unitsName), Variant(r->amount), Variant(r->cost), Variant(r->cashlessAmount),
                            Variant(r->cashlessCost), Variant(r->TotalAmount()), Variant(r->discountCost),
                            Variant(r->TotalCost())});
    data_.SetTable("frdsWareStatAll", std::move(all));
    // Splits group rows by kind in the same way as the wares, but looks at the sum alone: a group
    // with a zero sum is dropped for that kind, even if it has a discount.
    auto groupsOf = [](const std::vector<TGroupStatRow>& rows) {
        TReportTable t{{"Kind", "GroupCode", "GroupName", "statSum", "statDiscount"}, {}};
        for (int kind = 0; kind < 2; ++kind)
            for (const TGroupStatRow& r : rows) {
                const rtl::Currency sum = kind == 0 ? r.cash : r.cashlessSum;
                if (sum == rtl::Currency())
                    continue;
                t.rows.push_back({Variant(kind), Variant(r.groupCode), Variant(r.groupName), Variant(sum),
                                  Variant(kind == 0 ? r.cashDiscount : r.cashlessDiscount)});
            }
        return t;
    };
    data_.SetTable("frdsWareStatByGroup", groupsOf(stat.byGroup));
    data_.SetTable("frds1stLevelGroupsStat", groupsOf(stat.firstLevelGroups));
    // By payment name, as the standard layout groups them.
    std::map<std::string, rtl::Currency> byPayment;
    // Payment types that share a name fall together: 100 and 50 under one name give a single row
    // of 150. The map also puts the rows in order of name.
    for (const TGroupPaymentRow& r : stat.groupPayment)
        byPayment[r.paymentName] += r.cost;
    TReportTable payments{{"PaymentName", "Cost"}, {}};
    for (const auto& [name, cost] : byPayment)
        payments.rows.push_back({Variant(name), Variant(cost)});
    data_.SetTable("frdsWareStatGroupPayment", std::move(payments));
    TReportTable vat{{"NDSset", "CashCost", "CashlessCost", "Cost", "NdsSum", "Discount"}, {}};
    // Two columns are worked out by subtraction. With a cost of 900, of it 600 in cash, and an
    // original cost of 1000, the cashless part is 300 and the discount 100.
    for (const TNdsSetRow& r : stat.ndsSets)
        vat.rows.push_back({Variant(r.ndsSet), Variant(r.cashCost), Variant(r.cost - r.cashCost), Variant(r.cost),
                            Variant(r.ndsSum), Variant(r.origCost - r.cost)});
    data_.SetTable("frdsNDSstat", std::move(vat));
}

// The last step of the two shop reports. The caller must hold the running flag and have set its
// tables in data_, for they are registered here and tables set later would be missed.
std::unique_ptr<report::TPreparedReport> TRudReports::RunOne(TData& data, const report::TReportTemplate& t)
{
    report::TReportDataSources sources;
    data_.Register(sources);
    report::TReportEngine engine(t, sources);
    SetShiftVariables(data, engine, t.name);
    lastExpressionErrors_.clear();
    AddHooks(engine, sources, t.name);
    std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    // A template without a title leaves the one the engine gave.
    if (!t.title.empty())
        prepared->title = t.title;
    return prepared;
}

// Null has two meanings: no shop storage, which the operator has been told, or another report
// being made, which passes without a message.
std::unique_ptr<report::TPreparedReport> TRudReports::MakeWareMovingReport(TData& data)
{
    IShopStore* shop = services_.shopStorage ? services_.shopStorage() : nullptr;
    if (!shop) {
        core::ShowError(kShopNotReady, "Ошибка");
        return nullptr;
    }
    if (running_)
        return nullptr;
    const TRunning running(running_);
    std::optional<report::TReportTemplate> t;
    if (services_.findTemplate)
        if (const std::optional<std::string> file = services_.findTemplate("ReportTemplates\\shop.wareMoving"))
            t = ReadFile(*file);
    if (!t)
        t = Builtin(kShopReport);
    // Overrides whatever title the template carries; RunOne then copies it to the finished pages.
    t->title = "Отчёт по движению товаров";
    data_.Prepare(data.Connection(), OwnInputsOf(data));
    const TPreparedData dropped(data_);
    // Comes after Prepare and before RunOne registers the tables. The answer is not used: with no
    // ware movement the report is still made, with empty tables.
    LoadWareMovement(data, *shop);
    return RunOne(data, *t);
}

// Bypasses the ready-made shop tables and reads the storage directly. The shop is checked before
// the running flag, so the message about it appears even while another report is being made.
std::unique_ptr<report::TPreparedReport> TRudReports::MakeWareInventoryReport(TData& data)
{
    IShopStore* shop = services_.shopStorage ? services_.shopStorage() : nullptr;
    if (!shop) {
        core::ShowError(kShopNotReady, "Ошибка");
        return nullptr;
    }
    if (running_)
        return nullptr;
    const TRunning running(running_);
    data_.Prepare(data.Connection(), OwnInputsOf(data));
    const TPreparedData dropped(data_);
    // Turns any query into a report table, taking the field names from the record set. The column
    // names and aliases in the statements are thus the names a template has to use. A query
    // without a record set gives a table with no fields and no rows.
    auto tableOf = [&shop](const char* sql) {
        TReportTable t;
        std::unique_ptr<data::TArrayRecordSet> set = shop->OpenRecordSet(sql);
        if (!set)
            return t;
        for (std::int32_t c = 0; c < set->GetFieldCount(); ++c)
            t.fields.push_back(set->GetFieldName(c));
        for (std::int32_t i = 0; i < set->GetRowCount(); ++i) {
            std::vector<Variant> row;
            for (std::int32_t c = 0; c < set->GetFieldCount(); ++c)
                row.push_back(set->GetRowFieldByIndexOrName(i, Variant(c)));
            t.rows.push_back(std::move(row));
        }
        return t;
    };
    // Groups of wares with a remainder, and those wares with their value.
    data_.SetTable("frdsShopInvGroups",
                   tableOf("select g.GroupCode, g.GroupName from WareGroups g where exists (select 1 from wares w "
                           "where w.GroupCode = g.GroupCode and w.Amount <> 0) order by g.GroupName"));
    // A negative remainder is listed too, as the test is for not zero. Total is the value of the
    // remainder: 12 pieces at 3.5 give 42.
    data_.SetTable("frdsShopInv", tableOf("select Code, Name, Amount, Price, Price * Amount as Total, GroupCode from "
                                          "wares where Amount <> 0 order by Name"));
    // Unlike the movement report, this one looks for no template file. The temporary template
    // lives until the whole statement ends, so RunOne may take it by reference.
    return RunOne(data, *Builtin(kInvShopReport));
}

void TRudReports::ShowWareMovingReport(TData& data)
{
    if (const auto prepared = MakeWareMovingReport(data))
        report::ReportOutput()->Preview(*prepared, {});
}

void TRudReports::ShowWareInventoryReport(TData& data)
{
    if (const auto prepared = MakeWareInventoryReport(data))
        report::ReportOutput()->Preview(*prepared, {});
}

// Returns only the paths that were written; a file that could not be exported is missing from the
// list and does not stop the others.
std::vector<std::string> TRudReports::SaveStdReportTemplates()
{
    const std::string folder = services_.stationFolder ? services_.stationFolder() : std::string();
    std::vector<std::string> written;
    const std::pair<const char*, const char*> files[] = {
        {kStdRelayReport, "std.frf"}, {kBigRelayReport, "big.frf"}, {kBigRelayReportWithMass, "big_with_mass.frf"}};
    for (const auto& [layout, file] : files) {
        const std::string path = os::JoinPath(folder, file);
        // The detailed layouts are the standard one until they are built in.
        if (report::ExportBuiltinTemplate(layout, path) || report::ExportBuiltinTemplate(kStdRelayReport, path))
            written.push_back(path);
    }
    return written;
}

// One object for all who come through here, created on the first call. Sharing it is what makes
// the running flag hold across different windows and the shift close.
TRudReports& GetRudReports()
{
    static TRudReports reports(StationReportsServices());
    return reports;
}

TRudReportsServices StationReportsServices()
{
    TRudReportsServices s;
    // The folders are asked for at each use and not stored, so the object may be created before
    // they are settled. Services not set here keep their defaults, which is why the methods test
    // them before calling.
    s.stationFolder = [] { return core::RudPath(); };
    s.dataFolder = [] { return core::RudDataDir(); };
    s.findTemplate = [](const std::string& name) { return FindReportTemplateFile(StationTemplateFolders(), name); };
    return s;
}

}  // namespace station::reports
