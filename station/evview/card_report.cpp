// The card operations report: what each fuel output and shop sale paid by
// card adds to the card type, card and product rows, the built-in layout
// and the report operation.
#include "station/evview/card_report.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>

#include "data/events/event_visitor.h"
#include "data/events/payment_types.h"
#include "data/events/pump_records.h"
#include "data/events/ware_sale_records.h"
#include "data/report/prepared_report.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace station::ev {

namespace {

// Turns the card-paid fuel outputs and shop sales of a period into a printable report.
// MakeCardsReport runs a TCardDataBuilder over the period's shifts; its visitor hands both kinds
// of sale to AddOperation, which grows five tables in memory. Once the collector has finished,
// RegisterCardsSources sorts copies of these tables and publishes them under the names in the
// layout's source attributes. The bracketed fields and master-fields below have to match the
// column names given there. CardTrans is linked by CardID alone, which works because card ids are
// unique across the card types.
constexpr char kLayout[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frCards" title="Статистика по операциям с картами">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="190">
    <text left="0" top="0" width="2770" height="60" align="center" text="[rudName] [orgName]"/>
    <text left="0" top="60" width="2770" height="70" size="14" bold="1" align="center" text="Статистика по операциям с картами"/>
    <text left="0" top="130" width="2770" height="60" align="center" text="за [reportPeriod]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="2270" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="CardTypes" source="frdsCardTypes" height="70">
    <text left="0" top="10" width="2770" height="60" size="12" bold="1" text="[TypeName]"/>
    <data name="Cards" source="frdsCards" master-fields="TypeID=TypeID" height="50">
      <header height="110">
        <text left="0" top="0" width="450" height="110" frame="ltrb" text="№ Карты"/>
        <text left="450" top="0" width="400" height="110" frame="ltrb" text="Операций по карте"/>
        <text left="850" top="0" width="1920" height="55" frame="ltrb" align="center" text="Реализация"/>
        <text left="850" top="55" width="400" height="55" frame="ltrb" text="НП"/>
        <text left="1250" top="55" width="1520" height="55" frame="ltrb" text="Отпущено / продано на сумму"/>
      </header>
      <text left="0" top="0" width="450" height="50" frame="ltrb" text="[CardNo]"/>
      <text left="450" top="0" width="400" height="50" frame="ltrb" align="right" text="[TransCount]">
        <highlight condition="TransCount &gt; 2" bold="1"/>
      </text>
      <data name="CardTrans" source="frdsCardTrans" master-fields="CardID=CardID" height="50">
        <text left="850" top="0" width="400" height="50" frame="ltrb" text="[ProductName]"/>
        <text left="1250" top="0" width="650" height="50" frame="ltrb" text="[Caption]"/>
        <text left="1900" top="0" width="200" height="50" frame="ltrb" align="right" text="[TransCount]"/>
        <text left="2100" top="0" width="300" height="50" frame="ltrb" align="right" text="[AmountText]"/>
        <text left="2400" top="0" width="370" height="50" frame="ltrb" align="right" format="0.00" text="[TotalCost]р"/>
        <footer height="50">
          <text left="850" top="0" width="1050" height="50" frame="ltrb" text="Всего операций по карте"/>
          <text left="1900" top="0" width="200" height="50" frame="ltrb" align="right" text="[SUM(TransCount)]"/>
        </footer>
      </data>
    </data>
    <data name="CardTypeTotals" source="frdsCardTypeTotals" master-fields="TypeID=TypeID" height="50">
      <header height="50">
        <text left="0" top="0" width="2770" height="50" bold="1" text="Итого:"/>
      </header>
      <text left="850" top="0" width="400" height="50" frame="ltrb" text="[ProductName]"/>
      <text left="1250" top="0" width="650" height="50" frame="ltrb" text="[Caption]"/>
      <text left="2100" top="0" width="300" height="50" frame="ltrb" align="right" text="[AmountText]"/>
      <text left="2400" top="0" width="370" height="50" frame="ltrb" align="right" format="0.00" text="[TotalCost]р"/>
    </data>
  </data>
</nr-report>
)xml";

// The card payments the report counts.
bool CountsAsCardPayment(std::int32_t type)
{
    // Cash with a discount card counts too, although no card pays: the card number is still what
    // the report groups by.
    return type == data::kCashWithDiscountPayment || data::IsSmartCardPaymentType(type) ||
           data::IsCardPaymentType(type) || data::IsLnrPaymentType(type);
}

std::shared_ptr<report::TRowsReportData> Source(std::vector<std::string> names)
{
    // Starts without rows. AddRow fills the cells by position, so each row must list its values in
    // the order of these names.
    return std::make_shared<report::TRowsReportData>(std::move(names), std::vector<std::vector<rtl::Variant>>{});
}

// Keeps a missing amount apart from a measured 0 litres: the former becomes a null cell, the
// latter a number.
rtl::Variant V(const std::optional<double>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }

// "12,50л", empty for the shop.
rtl::Variant AmountText(const std::optional<double>& v)
{
    // A missing amount gives an empty text here, not a null as in V, so the layout's [AmountText]
    // cell prints blank for shop rows.
    return v ? rtl::Variant(rtl::FormatFloat("0.00", *v) + "л") : rtl::Variant(std::string());
}

const char* Caption(std::int32_t productCode)
{
    return productCode == 0 ? "Продано на сумму" : "Отпущено литров на сумму";
}

}  // namespace

std::string CardReportProductName(std::int32_t code)
{
    // Code 0 is answered here because it marks the shop and is no fuel product to look up.
    return code == 0 ? std::string("Магазин") : ProductNameOf(code);
}

std::string CardTypeTitle(const TCardReportNames& names, std::int32_t paymentType, std::int32_t terminalId)
{
    if (data::IsSmartCardPaymentType(paymentType)) {
        // The driver's name depends on the terminal as well as on the type. An unset callback and
        // an empty answer both end in the numbered title below, whose number is the distance from
        // kPetrolPlusPayment: that type itself shows 0, the next one 1.
        std::string name = names.smartCardTypeName ? names.smartCardTypeName(paymentType, terminalId) : std::string();
        if (name.empty())
            name = rtl::Format("Смарт-карта (Код %d)", {paymentType - data::kPetrolPlusPayment});
        return name;
    }
    // An unset callback falls back to the general payment name, so a default TCardReportNames is
    // enough to build the report.
    return names.paymentName ? names.paymentName(paymentType) : data::PaymentName(paymentType);
}

std::string ShopSaleCardNumber(const std::string& more)
{
    // Both searches take the first occurrence. A closing tag that stands ahead of the first
    // opening tag makes the result empty, even if a complete pair follows later.
    const std::size_t open = more.find("<cn>");
    const std::size_t close = more.find("</cn>");
    if (open == std::string::npos || close == std::string::npos || open >= close)
        return {};
    // The tags cannot overlap, so close is at least open + 4 and the length never goes below zero.
    // For "<cn> 123 </cn>" open is 0 and close is 9: five characters from position 4 are taken and
    // trimmed to "123".
    return rtl::text::Trim(std::string_view(more).substr(open + 4, close - open - 4));
}

TCardDataBuilder::TCardDataBuilder(TCollectorNotify notify, std::uint32_t streamVersion, rtl::TStream& stream,
                                   TCardReportNames names)
    : TAbstractCollector(std::move(notify), streamVersion, stream), names_(std::move(names))
{
}

// The thread reads the members below: it is stopped before they go.
TCardDataBuilder::~TCardDataBuilder()
{
    // The stop is requested before the wait; in the other order the destructor would sit through
    // the rest of the replay.
    Terminate();
    WaitFor();
}

void TCardDataBuilder::ProcessRecord(data::TDataRec& rec)
{
    // Sorts records by their class through double dispatch. The two overrides are the sole way
    // from the journal into AddOperation; a new kind of card sale needs its own override here.
    class TDispatch : public data::TSimpleEventRecVisitor {
    public:
        explicit TDispatch(TCardDataBuilder& b) : b_(b) {}
        void VisitOutputRec(data::TOutputRec& r) override
        {
            // An overflow reads back under its own type and is no sale.
            if (r.RecType() != data::TypeCode(data::RecordType::Output))
                return;
            // The quantity is divided by 1000 to get litres, so 12500 arrives as 12.5. The api
            // value serves as the terminal id, which matters solely for the title of a smart-card
            // type.
            b_.AddOperation(r.paymentType, static_cast<std::int32_t>(r.api), r.productCode, r.cn,
                            r.quantity / 1000.0, r.cost);
        }
        void VisitWareSellRec(data::TWareSellRec& r) override
        {
            // A shop sale has no terminal (-1), product code 0 and no litres. Its card number has
            // to be cut out of the extra text; without one AddOperation drops the sale.
            b_.AddOperation(r.pid, -1, 0, ShopSaleCardNumber(r.more), std::nullopt,
                            rtl::Currency::FromDouble(r.sum));
        }

    private:
        TCardDataBuilder& b_;
    };
    TDispatch dispatch(*this);
    rec.Visit(dispatch);
}

void TCardDataBuilder::AddOperation(std::int32_t paymentType, std::int32_t terminalId, std::int32_t productCode,
                                    const std::string& cardNo, std::optional<double> amount, rtl::Currency cost)
{
    // Tested before any table is touched, so a rejected operation leaves no type, product or card
    // row behind. MakeCardsReport relies on this when it takes an empty type table to mean no
    // data.
    if (cardNo.empty() || !CountsAsCardPayment(paymentType))
        return;
    // Keeps the rule that product 0 has no litres, whatever amount the caller passed.
    if (productCode == 0)
        amount.reset();
    // The payment type doubles as the key of the card type, so the terminal does not split types.
    // The title is set by the first operation of a type: if the same type comes later from another
    // terminal, the first terminal's name stays.
    const std::int32_t typeId = paymentType;
    auto& types = tables_.cardTypes;
    if (std::none_of(types.begin(), types.end(), [&](const TCardTypeRow& t) { return t.typeId == typeId; }))
        types.push_back({typeId, paymentType, CardTypeTitle(names_, paymentType, terminalId)});

    auto& products = tables_.products;
    // A product is named once, when it first occurs. RegisterCardsSources takes the names from
    // this table.
    if (std::none_of(products.begin(), products.end(),
                     [&](const TCardProductRow& p) { return p.productCode == productCode; }))
        products.push_back({productCode, CardReportProductName(productCode)});

    auto& cards = tables_.cards;
    // A card is identified by type and number together. The same number used with two payment
    // types gives two rows with different ids.
    auto card = std::find_if(cards.begin(), cards.end(),
                             [&](const TCardRow& c) { return c.typeId == typeId && c.cardNo == cardNo; });
    std::int32_t cardId = 0;
    if (card != cards.end()) {
        ++card->transCount;
        cardId = card->cardId;
    } else {
        // Incremented before use, so the first card gets 1. The counter runs on across card types,
        // which keeps the id unique in the whole report.
        cardId = ++lastCardId_;
        cards.push_back({typeId, cardId, cardNo, 1});
    }

    auto& trans = tables_.cardTrans;
    // The card id already implies the type, so type is not compared. A card that bought two
    // products has two rows here but one row in cards, whose count covers both.
    auto t = std::find_if(trans.begin(), trans.end(), [&](const TCardTransRow& r) {
        return r.cardId == cardId && r.productCode == productCode;
    });
    if (t != trans.end()) {
        ++t->transCount;
        // A missing amount leaves the sum as it is and never turns it into 0. Outputs of 10.5 and
        // 20 litres of one product end as count 2 and 30.5 litres.
        if (amount)
            t->totalAmount = t->totalAmount.value_or(0) + *amount;
        t->totalCost += cost;
    } else {
        trans.push_back({typeId, cardId, productCode, 1, amount, cost});
    }

    auto& totals = tables_.cardTypeTotals;
    // The same sums once more per type and product, over the cards of that type. They are kept
    // alongside instead of being derived from cardTrans later, so a change to the summing above
    // has to be repeated here.
    auto total = std::find_if(totals.begin(), totals.end(), [&](const TCardTypeTotalRow& r) {
        return r.typeId == typeId && r.productCode == productCode;
    });
    if (total != totals.end()) {
        if (amount)
            total->totalAmount = total->totalAmount.value_or(0) + *amount;
        total->totalCost += cost;
    } else {
        totals.push_back({typeId, productCode, amount, cost});
    }
}

void TCardDataBuilder::BeginCollect()
{
    // The counter is reset together with the tables: a repeated run then numbers its cards from 1
    // again and keeps nothing of the previous one.
    lastCardId_ = 0;
    tables_ = TCardTables{};
}

// Nothing is left to finish: the tables stay in order of appearance, and the sorting is done when
// they are registered as sources.
void TCardDataBuilder::EndCollect() {}

void TCardDataBuilder::ReportProgress()
{
    PostToWindow("Обработано событий: " + rtl::IntToStr(EventCount()), kCollectorProgress);
}

void RegisterCardsReportLayout()
{
    static std::once_flag once;
    // A report can be requested repeatedly in one process, also from several threads; the template
    // is registered by the first request and the later ones pass through.
    std::call_once(once, [] { report::RegisterBuiltinTemplate(kCardsReportName, kLayout); });
}

void RegisterCardsSources(report::TReportDataSources& sources, const TCardTables& tables)
{
    using rtl::Variant;
    // Prefers the name recorded during the replay and asks the general lookup for a code that the
    // table does not hold.
    const auto nameOf = [&](std::int32_t code) {
        for (const TCardProductRow& p : tables.products)
            if (p.productCode == code)
                return p.productName;
        return CardReportProductName(code);
    };

    // Sorts a copy, since the builder's tables are read-only here. The stable sort leaves equal
    // keys in order of first appearance; the other tables below are treated in the same way.
    std::vector<TCardTypeRow> types = tables.cardTypes;
    std::stable_sort(types.begin(), types.end(),
                     [](const TCardTypeRow& a, const TCardTypeRow& b) { return a.paymentType < b.paymentType; });
    auto typeSource = Source({"TypeID", "PaymentType", "TypeName"});
    for (const TCardTypeRow& t : types)
        typeSource->AddRow({Variant(t.typeId), Variant(t.paymentType), Variant(t.typeName)});
    sources.Register("frdsCardTypes", typeSource);

    std::vector<TCardRow> cards = tables.cards;
    // Card numbers compare as text, so "10" comes before "9". Cards of different types are mixed
    // in this order, and the TypeID link in the layout picks out those of each type.
    std::stable_sort(cards.begin(), cards.end(), [](const TCardRow& a, const TCardRow& b) { return a.cardNo < b.cardNo; });
    auto cardSource = Source({"TypeID", "CardID", "CardNo", "TransCount"});
    for (const TCardRow& c : cards)
        cardSource->AddRow({Variant(c.typeId), Variant(c.cardId), Variant(c.cardNo), Variant(c.transCount)});
    sources.Register("frdsCards", cardSource);

    // The product columns in the order of the product list's index.
    std::vector<TCardTransRow> trans = tables.cardTrans;
    // Sorting by product alone is enough: the CardID link selects a card's rows, and they keep
    // this order. The shop's code 0 comes before positive codes.
    std::stable_sort(trans.begin(), trans.end(),
                     [](const TCardTransRow& a, const TCardTransRow& b) { return a.productCode < b.productCode; });
    // The litres go out twice, as the number TotalAmount and as the finished text AmountText,
    // which the layout prints.
    auto transSource = Source({"TypeID", "CardID", "ProductCode", "ProductName", "Caption", "TransCount",
                               "TotalAmount", "AmountText", "TotalCost"});
    for (const TCardTransRow& t : trans)
        transSource->AddRow({Variant(t.typeId), Variant(t.cardId), Variant(t.productCode),
                             Variant(nameOf(t.productCode)), Variant(Caption(t.productCode)), Variant(t.transCount),
                             V(t.totalAmount), AmountText(t.totalAmount), Variant(t.totalCost)});
    sources.Register("frdsCardTrans", transSource);

    std::vector<TCardTypeTotalRow> totals = tables.cardTypeTotals;
    std::stable_sort(totals.begin(), totals.end(), [](const TCardTypeTotalRow& a, const TCardTypeTotalRow& b) {
        return a.productCode < b.productCode;
    });
    // Has no TransCount column, because operations are not counted per type. A template that wants
    // that number has to sum it from the cards.
    auto totalSource =
        Source({"TypeID", "ProductCode", "ProductName", "Caption", "TotalAmount", "AmountText", "TotalCost"});
    for (const TCardTypeTotalRow& t : totals)
        totalSource->AddRow({Variant(t.typeId), Variant(t.productCode), Variant(nameOf(t.productCode)),
                             Variant(Caption(t.productCode)), V(t.totalAmount), AmountText(t.totalAmount),
                             Variant(t.totalCost)});
    sources.Register("frdsCardTypeTotals", totalSource);

    std::vector<TCardProductRow> products = tables.products;
    std::stable_sort(products.begin(), products.end(),
                     [](const TCardProductRow& a, const TCardProductRow& b) { return a.productCode < b.productCode; });
    auto productSource = Source({"ProductCode", "ProductName"});
    for (const TCardProductRow& p : products)
        productSource->AddRow({Variant(p.productCode), Variant(p.productName)});
    sources.Register("frdsProdList", productSource);
}

void MakeCardsReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText,
                     const TCardReportNames& names)
{
    TEvReportsHost& host = reports.Host();
    // Has to precede the replay: the builder asks for product names while it adds rows, not when
    // the report is laid out.
    LoadProductInfo(*host.db);
    std::vector<TEvRelayRow> relays = SelectRelays(*host.db, period.begin, period.end);
    // Checked ahead of the stream, so a period without shifts ends in a message to the operator
    // even when no journal is open. With no error handler set, the function just returns.
    if (relays.empty()) {
        if (host.error)
            host.error("Невозможно построить отчет", "Ошибка");
        return;
    }
    // The builder takes the stream by reference, so a null pointer has to be stopped before it is
    // dereferenced below.
    if (!period.stream)
        throw rtl::Exception("Журнал событий не открыт");
    TCardDataBuilder builder(nullptr, period.version, *period.stream, names);
    builder.SetRelays(std::move(relays));
    // Returns when RunCollector answers false, without a message of its own. The tables are then
    // not read, as they may hold just a part of the period.
    if (!reports.RunCollector(builder, "Построение отчета по картам", "Обарабатываются события..."))
        return;
    const TCardTables& tables = builder.Tables();
    // Each counted operation makes sure that its type has a row, so an empty type table means that
    // no operation was counted.
    if (tables.cardTypes.empty()) {
        if (host.error)
            host.error("Нет данных для построения отчета", "Ошибка");
        return;
    }
    // Registered before the lookup by name in the next line, which otherwise could not find the
    // built-in layout.
    RegisterCardsReportLayout();
    const report::TResolvedTemplate layout = report::ResolveTemplate({}, kCardsReportName);
    report::TReportDataSources sources;
    RegisterCardsSources(sources, tables);
    report::TReportEngine engine(layout.tmpl, sources);
    // The title band needs the organisation and period texts, so the variables are set before
    // Prepare lays out the pages.
    reports.SetReportVariables(engine, periodText);
    const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
}

}  // namespace station::ev
