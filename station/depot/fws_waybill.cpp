/*
 * Collects what the printed note of a wholesale order shows into named values and a list of loaded
 * sections, then hands both to the report engine. FwsWaybillOf does the station database lookups
 * and adds up the totals; PrepareFwsWaybill works from that result and never sees the order. Field
 * names tie the two together, since a bracketed name in the layout must match a name stored here.
 * Missing values travel as null or empty and become "-" while the report rows are built, except
 * dates and a few display texts, which are settled earlier. WaybillShiftOf has to run first,
 * because its result is copied into the fields.
 */
#include "station/depot/fws_waybill.h"

#include <cmath>
#include <set>

#include "data/db/db_adapter.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "data/reports/report_functions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/fws_records.h"

namespace depot {

namespace {

using rtl::Variant;

// Page 1 is the goods section, page 2 the transport section, each with
// one detail band over the printed sections. An order from storage has no
// seller: its owner stands where the payer does and the sale's basis and
// terms are left out.
constexpr char kWaybill[] = R"xml(<nr-report version="1" name="fwsttn" title="Товарно-транспортная накладная">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <data name="GoodsHead" source="Order" height="460">
    <text left="2200" top="0" width="570" height="40" align="right" text="Типовая межотраслевая форма № 1-Т"/>
    <text left="2200" top="40" width="570" height="40" align="right" text="Код формы по ОКУД 0345009"/>
    <text left="0" top="60" width="2770" height="60" align="center" bold="1" text="ТОВАРНО-ТРАНСПОРТНАЯ НАКЛАДНАЯ № [ID]"/>
    <text left="0" top="120" width="2770" height="40" align="center" text="Дата составления [CompletedAtText]"/>
    <text left="0" top="170" width="2770" height="50" align="center" bold="1" text="I. ТОВАРНЫЙ РАЗДЕЛ"/>
    <text left="0" top="230" width="400" height="50" text="Грузоотправитель"/>
    <text left="400" top="230" width="1900" height="50" frame="b" text="[CargoSenderFullName], [CargoSenderLegalAddr]"/>
    <text left="2300" top="230" width="470" height="50" frame="ltrb" text="ОКПО [CargoSenderOKPO]"/>
    <text left="0" top="290" width="400" height="50" text="Грузополучатель"/>
    <text left="400" top="290" width="1900" height="50" frame="b" text="[CargoReceiverFullName], [CargoReceiverLegalAddr]"/>
    <text left="2300" top="290" width="470" height="50" frame="ltrb" text="ОКПО [CargoReceiverOKPO]"/>
  </data>
  <data name="Payer" source="Order" height="110" visible="FROMHOLD = 0">
    <text left="0" top="0" width="400" height="50" text="Плательщик"/>
    <text left="0" top="40" width="400" height="40" text="(покупатель)"/>
    <text left="400" top="0" width="1900" height="50" frame="b" text="[ClientFullName], [ClientLegalAddr]"/>
    <text left="2300" top="0" width="470" height="50" frame="ltrb" text="ОКПО [ClientOKPO]"/>
    <child height="170">
      <text left="0" top="0" width="400" height="50" text="Продавец"/>
      <text left="400" top="0" width="1900" height="50" frame="b" text="[ProviderFullName], [ProviderLegalAddr]"/>
      <text left="2300" top="0" width="470" height="50" frame="ltrb" text="ОКПО [ProviderOKPO]"/>
      <text left="0" top="60" width="400" height="50" text="Основание"/>
      <text left="400" top="60" width="1900" height="50" frame="b" text=" "/>
      <text left="0" top="120" width="400" height="50" text="Условия поставки"/>
      <text left="400" top="120" width="1900" height="50" frame="b" text=" "/>
    </child>
  </data>
  <data name="Owner" source="Order" height="110" visible="FROMHOLD = 1">
    <text left="0" top="0" width="400" height="50" text="Собственник"/>
    <text left="0" top="40" width="400" height="40" text="нефтепродуктов"/>
    <text left="400" top="0" width="1900" height="50" frame="b" text="[ClientFullName], [ClientLegalAddr]"/>
    <text left="2300" top="0" width="470" height="50" frame="ltrb" text="ОКПО [ClientOKPO]"/>
  </data>
  <data name="GoodsSections" source="Sections" height="50">
    <header height="80">
      <text left="0" top="0" width="300" height="80" frame="ltrb" align="center" text="Код продукции"/>
      <text left="300" top="0" width="1000" height="80" frame="ltrb" align="center" text="Наименование продукции"/>
      <text left="1300" top="0" width="350" height="80" frame="ltrb" align="center" text="Количество, л."/>
      <text left="1650" top="0" width="350" height="80" frame="ltrb" align="center" text="Температура"/>
      <text left="2000" top="0" width="350" height="80" frame="ltrb" align="center" text="Плотность"/>
      <text left="2350" top="0" width="420" height="80" frame="ltrb" align="center" text="Масса, т"/>
    </header>
    <text left="0" top="0" width="300" height="50" frame="ltrb" text="[ProductCode]"/>
    <text left="300" top="0" width="1000" height="50" frame="ltrb" text="[ProductFullName]"/>
    <text left="1300" top="0" width="350" height="50" frame="ltrb" align="right" text="[Volume]"/>
    <text left="1650" top="0" width="350" height="50" frame="ltrb" align="right" text="[Temperature]"/>
    <text left="2000" top="0" width="350" height="50" frame="ltrb" align="right" text="[Density]"/>
    <text left="2350" top="0" width="420" height="50" frame="ltrb" align="right" format="0.000" text="[Tons]"/>
  </data>
  <data name="GoodsTotals" source="Order" height="360">
    <text left="0" top="0" width="1300" height="50" text="Количество наименований: [QTYSTR(ProductCount)]"/>
    <text left="1300" top="0" width="1050" height="50" text="Секций: [QTYSTR(FilledSectionCount)]"/>
    <text left="2350" top="0" width="420" height="50" frame="ltrb" align="right" format="0.000" text="[TotalTons]"/>
    <text left="0" top="60" width="2770" height="50" text="Масса груза: [QTYSTR(TotalQty)] кг"/>
    <text left="0" top="120" width="2770" height="50" text="По доверенности № [WarrantyNumber] от [WarrantyDate] выданной [WarrantyIssuer]"/>
    <text left="0" top="180" width="2770" height="50" text="Груз к перевозке принял водитель [FuelDriverName]"/>
    <text left="0" top="240" width="2770" height="50" text="Отпуск разрешил [FirstOpJobTitle] [OperatorName]"/>
    <text left="0" top="300" width="2770" height="50" text="Отпуск груза произвел [FirstOpJobTitle] [OperatorName]"/>
  </data>
  <data name="TransportHead" source="Order" height="500" new-page="1">
    <text left="0" top="0" width="2770" height="50" align="center" bold="1" text="II. ТРАНСПОРТНЫЙ  РАЗДЕЛ"/>
    <text left="0" top="60" width="1300" height="50" text="Товарно-транспортная накладная № [ID]"/>
    <text left="1300" top="60" width="1470" height="50" text="Путевой лист № [Waybill]"/>
    <text left="0" top="120" width="1300" height="50" text="Автомобиль [TruckModel] [TruckNumber]"/>
    <text left="1300" top="120" width="1470" height="50" text="Прицеп [TrailerModel] [TrailerNumber]"/>
    <text left="0" top="180" width="2770" height="50" text="Водитель [FuelDriverName]"/>
    <text left="0" top="240" width="2770" height="50" text="Организация - владелец автотранспорта [TransporterDisplayText]"/>
    <text left="0" top="300" width="2770" height="50" text="Заказчик (плательщик) [CargoRequesterDisplayText]"/>
    <text left="0" top="360" width="2770" height="50" text="Срок доставки груза [DeliveryDate]"/>
    <text left="0" top="420" width="1380" height="50" text="Пункт погрузки [LoadingPointNameAndAddr]"/>
    <text left="1390" top="420" width="1380" height="50" text="Пункт разгрузки [UnloadingPointNameAndAddr]"/>
  </data>
  <data name="TransportSections" source="Sections2" height="50">
    <header height="80">
      <text left="0" top="0" width="200" height="80" frame="ltrb" align="center" text="Секция"/>
      <text left="200" top="0" width="800" height="80" frame="ltrb" align="center" text="Наименование продукции"/>
      <text left="1000" top="0" width="250" height="80" frame="ltrb" align="center" text="Код продукции"/>
      <text left="1250" top="0" width="500" height="80" frame="ltrb" align="center" text="Сопроводительные документы"/>
      <text left="1750" top="0" width="300" height="80" frame="ltrb" align="center" text="Масса брутто, т"/>
      <text left="2050" top="0" width="420" height="80" frame="ltrb" align="center" text="Способ определения массы"/>
      <text left="2470" top="0" width="300" height="80" frame="ltrb" align="center" text="Вид упаковки"/>
    </header>
    <text left="0" top="0" width="200" height="50" frame="ltrb" align="center" text="[SectionNumber]"/>
    <text left="200" top="0" width="800" height="50" frame="ltrb" text="[ProductFullName]"/>
    <text left="1000" top="0" width="250" height="50" frame="ltrb" text="[ProductCode]"/>
    <text left="1250" top="0" width="500" height="50" frame="ltrb" text="№[QualityPassportNumber] от [QualityPassportDate]"/>
    <text left="1750" top="0" width="300" height="50" frame="ltrb" align="right" format="0.000" text="[Tons]"/>
    <text left="2050" top="0" width="420" height="50" frame="ltrb" text="счетчиком измерения объема"/>
    <text left="2470" top="0" width="300" height="50" frame="ltrb" text="автоцистерна"/>
  </data>
  <data name="TransportTotals" source="Order" height="360">
    <text left="0" top="0" width="1750" height="50" text="Количество наименований: [QTYSTR(ProductCount)], секций: [QTYSTR(FilledSectionCount)]"/>
    <text left="1750" top="0" width="300" height="50" frame="ltrb" align="right" format="0.000" text="[TotalTons]"/>
    <text left="0" top="60" width="2770" height="50" text="Масса груза: [QTYSTR(TotalQty)] кг"/>
    <text left="0" top="120" width="2770" height="50" bold="1" text="ПОГРУЗОЧНО-РАЗГРУЗОЧНЫЕ ОПЕРАЦИИ"/>
    <text left="0" top="180" width="2770" height="50" text="Погрузка: [CargoSenderFullName] / [CargoReceiverFullName], прибытие [StartedAtText], убытие [CompletedAtText]"/>
    <text left="0" top="240" width="1380" height="50" text="Сдал [OperatorName]"/>
    <text left="1390" top="240" width="1380" height="50" text="Принял водитель [FuelDriverName]"/>
  </data>
</nr-report>)xml";

// The function-local static runs its initializer on the first call only, so preparing many notes
// registers the layout a single time. Doing it on first use also keeps the registration
// independent of the order in which other static objects are constructed.
void RegisterLayout()
{
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kFwsWaybillTemplate, kWaybill);
        return true;
    }();
    (void)once;
}

// Null, unassigned and empty text all count as blank. Zero does not, because its text is "0": a
// temperature of 0 prints as 0 and not as "-".
bool Blank(const Variant& v) { return v.IsNull() || v.IsEmpty() || rtl::VarToStr(v).empty(); }

// An empty value prints as "-".
Variant Printed(const Variant& v) { return Blank(v) ? Variant("-") : v; }

// In this format nn stands for minutes, since mm already means the month. The blank test comes
// first so that only a real value reaches the date conversion.
std::string DateTimeText(const Variant& v)
{
    return Blank(v) ? "-" : rtl::FormatDateTime("dd/mm/yy hh:nn", rtl::VarToDateTime(v));
}

// A missing date gives "-" here already, so Printed later finds a non-blank text and passes it on
// unchanged.
std::string DateText(const Variant& v)
{
    return Blank(v) ? "-" : rtl::FormatDateTime("dd/mm/yyyy", rtl::VarToDateTime(v));
}

// A row variable that no select has filled is not an array, and its columns then read as null.
// Callers can therefore skip a lookup for a blank code and still store all of their fields without
// a separate branch.
Variant Cell(const Variant& row, int index) { return row.IsArray() ? rtl::VarArrayGet(row, index) : Variant::Null(); }

// The blank test guards the conversion: an unset volume or mass counts as not positive and never
// reaches VarToDouble.
bool Positive(const Variant& v) { return !Blank(v) && rtl::VarToDouble(v) > 0; }

}  // namespace

// The search is linear and the name must match exactly, case included. The result points into
// fields, so a later Set that appends an entry may move the storage and leave the pointer
// dangling; use it before changing the note. Null means the name was never set.
const Variant* TFwsWaybill::Field(const std::string& name) const
{
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

// A known name keeps its place and only its value changes, so names stay unique. That matters
// because PrepareFwsWaybill turns each entry into a column of the "Order" source.
void TFwsWaybill::Set(const std::string& name, const Variant& value)
{
    for (auto& [n, v] : fields)
        if (n == name) {
            v = value;
            return;
        }
    fields.emplace_back(name, value);
}

// Fields are set whether or not their lookup finds a row. The template's names therefore exist for
// any order, and what is missing shows as a dash instead of an unknown name.
TFwsWaybill FwsWaybillOf(const TFws& order, const TWaybillShift& shift)
{
    TFwsWaybill w;
    w.fromHold = order.FromHold;
    w.Set("ID", Variant(order.ID()));
    // Stores three fields under one prefix: "Client" gives ClientFullName, ClientLegalAddr and
    // ClientOKPO. The details come from the contractor linked to the client code, so a client
    // without a contractor row is treated like a blank code and gets nulls. The full name is also
    // returned, for the display texts below.
    const auto firm = [&](const std::string& prefix, const Variant& code) {
        Variant row;
        if (!Blank(code))
            data::dbx::SelectRowOrNullFmt(
                "select r.FullName, r.LegalAddress, r.OKPO from clients c, contractors r "
                "where c.contractorid = r.id and c.ClientCode = %d",
                row, {rtl::VarToInt(code)});
        w.Set(prefix + "FullName", Cell(row, 0));
        w.Set(prefix + "LegalAddr", Cell(row, 1));
        w.Set(prefix + "OKPO", Cell(row, 2));
        return Cell(row, 0);
    };
    firm("Provider", Variant(order.ProviderCode));
    firm("Client", Variant(order.ClientCode));
    firm("CargoSender", order.CargoSenderCode);
    firm("CargoReceiver", order.CargoReceiverCode);
    const Variant transporter = firm("Transporter", order.TransporterCode);
    const Variant requester = firm("CargoRequester", order.CargoRequesterCode);
    // A positive code selects the looked-up name, otherwise the text typed into the order is used.
    // With code 0 and the text "Own truck" the note shows "Own truck". With code 15 the text is
    // not consulted, so if no name was found for 15 the result is "-".
    const auto display = [](const Variant& code, const Variant& full, const Variant& text) {
        const Variant v = !Blank(code) && rtl::VarToInt(code) > 0 ? full : text;
        return Blank(v) ? Variant("-") : v;
    };
    w.Set("TransporterDisplayText", display(order.TransporterCode, transporter, order.Transporter));
    w.Set("CargoRequesterDisplayText", display(order.CargoRequesterCode, requester, order.CargoRequester));

    const auto value = [](std::string_view sql, std::int32_t key) {
        Variant v;
        data::dbx::SelectValueFmt(sql, v, {key});
        return v;
    };
    // The statement takes an integer key, so a blank ID must be answered with null before VarToInt
    // is called on it.
    const auto point = [&](const Variant& id) {
        return Blank(id) ? Variant::Null()
                         : value("select NameAndAddress from LoadingPoints where ID = %d", rtl::VarToInt(id));
    };
    w.Set("LoadingPointNameAndAddr", point(order.LoadingPointID));
    w.Set("UnloadingPointNameAndAddr", point(order.UnloadingPointID));
    w.Set("FuelDriverName", value("select Name from FuelDrivers where Code = %d", order.FuelDriverID));
    // Tractor and trailer come from the same table and differ only in the field prefix. An order
    // without a trailer skips the query and gets null TrailerNumber and TrailerModel, which print
    // as dashes.
    const auto truck = [&](const std::string& prefix, const Variant& code) {
        Variant row;
        if (!Blank(code))
            data::dbx::SelectRowOrNullFmt("select CarNumber, Model from TankTrucks where Code = %d", row,
                                          {rtl::VarToInt(code)});
        w.Set(prefix + "Number", Cell(row, 0));
        w.Set(prefix + "Model", Cell(row, 1));
    };
    truck("Truck", Variant(order.TruckID));
    truck("Trailer", order.TrailerID);

    w.Set("Waybill", order.Waybill);
    w.Set("WarrantyNumber", order.WarrantyNumber);
    // The layout places this and the other dates without a format of their own, so their final
    // text has to be made here.
    w.Set("WarrantyDate", Variant(DateText(order.WarrantyDate)));
    w.Set("WarrantyIssuer", order.WarrantyIssuer);
    w.Set("DeliveryDate", Variant(DateText(order.DeliveryDate)));
    w.Set("QualityPassportNumber", order.QualityPassportNumber);
    w.Set("QualityPassportDate", Variant(DateText(order.QualityPassportDate)));
    w.Set("StartedAtText", Variant(DateTimeText(order.StartedAt)));
    w.Set("CompletedAtText", Variant(DateTimeText(order.CompletedAt)));
    w.Set("FirstOpJobTitle", Variant(shift.firstOpJobTitle));
    w.Set("OperatorName", Variant(shift.operatorName));

    // A set, so that a product loaded into several sections counts once. Filled sections 1 and 2
    // with product 5 and section 3 with product 7 give three filled sections and two products.
    std::set<std::int32_t> products;
    for (int i = 0; i < order.Details().Count(); ++i) {
        const TFwsDetail& d = *order.Details().Section(i);
        // The counts go by volume, while the printed rows and the total mass below go by Qty.
        // Product code 0 means no product is assigned: such a section is counted as filled but
        // adds no product.
        if (Positive(d.Volume)) {
            ++w.filledSectionCount;
            if (d.ProductCode != 0) products.insert(d.ProductCode);
        }
        if (!Positive(d.Qty)) continue;  // nothing loaded: not printed
        TWaybillSection s;
        s.sectionNumber = d.SectionNumber();
        s.trailer = d.IsTrailer();
        s.productCode = d.ProductCode;
        Variant row;
        data::dbx::SelectRowOrNullFmt("select FullName, ProductName from products where ProductCode = %d", row,
                                      {d.ProductCode});
        // The short ProductName stands in when the product has no full name.
        const Variant full = Cell(row, 0);
        s.productFullName = rtl::VarToStr(Blank(full) ? Cell(row, 1) : full);
        s.volume = d.Volume;
        s.temperature = d.Temperature;
        s.density = d.Density;
        s.qty = d.Qty;
        // Each section is rounded to whole kilograms before adding, to agree with the printed
        // rows, which show tonnes to three decimals. Two sections of 1000.4 kg print as 1.000 each
        // and total 2000 kg; adding first would give 2000.8, rounded to 2001.
        w.totalQty += std::llround(rtl::VarToDouble(d.Qty));
        w.sections.push_back(std::move(s));
    }
    w.productCount = static_cast<std::int32_t>(products.size());
    return w;
}

// The inner joins go from the shift to its first operator and on to the job type, so one missing
// link yields no title at all. The title then stays an empty string, which the note prints as "-".
// The operator names are taken over as given, without a lookup.
TWaybillShift WaybillShiftOf(std::int32_t wsid, const std::string& operatorName)
{
    TWaybillShift shift;
    shift.operatorName = operatorName;
    Variant title;
    data::dbx::SelectValueFmt(
        "select jt.JobTitle from Relay r join Operators o on o.OperatorID = r.FirstOpID "
        "join JobTypes jt on jt.JobID = o.JobID where r.WSID = %d",
        title, {wsid});
    if (!Blank(title)) shift.firstOpJobTitle = rtl::VarToStr(title);
    return shift;
}

// Builds one row for the order and one row per section, registers them as named data sources and
// runs the engine over the resolved template. An empty templateFiles leaves only the built-in
// layout to resolve.
std::unique_ptr<report::TPreparedReport> PrepareFwsWaybill(const TFwsWaybill& waybill,
                                                           const std::vector<std::string>& templateFiles)
{
    // Must precede ResolveTemplate, which is given the built-in layout's name and can find it only
    // once it is registered.
    RegisterLayout();
    const report::TReportTemplate tmpl = report::ResolveTemplate(templateFiles, kFwsWaybillTemplate).tmpl;

    // Parallel lists: names[i] is the column title of head[i]. Whatever is added to one must be
    // added to the other in the same step, or the values after it shift to the wrong names.
    std::vector<std::string> names;
    std::vector<Variant> head;
    for (const auto& [name, value] : waybill.fields) {
        names.push_back(name);
        head.push_back(Printed(value));
    }
    // Kilograms to tonnes: 12345 becomes 12.345, which the layout's 0.000 format shows in full.
    const double totalTons = static_cast<double>(waybill.totalQty) / 1000.0;
    // These values skip Printed and stay numeric, because QTYSTR converts the counts to integers
    // and the tonnes go through a number format. They are appended after the order's own fields,
    // so FwsWaybillOf should not store a field under one of these names.
    const std::pair<const char*, Variant> counts[] = {{"FromHold", Variant(waybill.fromHold ? 1 : 0)},
                                                      {"ProductCount", Variant(waybill.productCount)},
                                                      {"FilledSectionCount", Variant(waybill.filledSectionCount)},
                                                      {"TotalQty", Variant(waybill.totalQty)},
                                                      {"TotalTons", Variant(totalTons)}};
    for (const auto& [name, value] : counts) {
        names.emplace_back(name);
        head.push_back(value);
    }
    // The quality passport belongs to the order as a whole, so its number and date are repeated on
    // each section row. A note assembled without these fields gives null pointers, which become
    // dashes below.
    const Variant* passport = waybill.Field("QualityPassportNumber");
    const Variant* passportDate = waybill.Field("QualityPassportDate");
    // Qty is converted directly for the Tons column, without a blank test. FwsWaybillOf guarantees
    // this by keeping only sections with a positive Qty; anyone filling sections by another route
    // has to do the same.
    std::vector<std::vector<Variant>> rows;
    for (const TWaybillSection& s : waybill.sections)
        rows.push_back({Variant(s.sectionNumber), Variant(s.trailer ? 1 : 0), Variant(s.productCode),
                        Printed(Variant(s.productFullName)), Printed(s.volume), Printed(s.temperature),
                        Printed(s.density), Variant(rtl::VarToDouble(s.qty) / 1000.0),
                        Printed(passport ? *passport : Variant::Null()),
                        Printed(passportDate ? *passportDate : Variant::Null())});
    // The order of these names must follow the order of the values pushed into rows above. A new
    // column needs its name and its value at the same position.
    const std::vector<std::string> sectionFields{
        "SectionNumber", "IsTrailer", "ProductCode", "ProductFullName",       "Volume",
        "Temperature",   "Density",   "Tons",        "QualityPassportNumber", "QualityPassportDate"};

    report::TReportDataSources sources;
    sources.Register("Order",
                     std::make_shared<report::TRowsReportData>(names, std::vector<std::vector<Variant>>{head}));
    sources.Register("Sections", std::make_shared<report::TRowsReportData>(sectionFields, rows));
    // The same rows under a second name: the goods table on page one reads "Sections" and the
    // transport table on page two reads "Sections2".
    sources.Register("Sections2", std::make_shared<report::TRowsReportData>(sectionFields, rows));
    report::TReportEngine engine(tmpl, sources);
    // The layout's visible conditions test this variable. With 0 the payer band and its seller
    // lines print; with 1 the owner band prints in their place.
    engine.SetVariable("FROMHOLD", Variant(waybill.fromHold ? 1 : 0));
    // Lets the layout write a quantity in words, as in QTYSTR(TotalQty). The arguments arrive as
    // expression text, so the first one has to be evaluated before it is converted; further
    // arguments are ignored and a call without arguments prints nothing.
    engine.AddFunction("QTYSTR", [](report::IReportFunctionContext& context, const std::vector<std::string>& args) {
        if (args.empty()) return Variant("");
        return Variant(station::ev::QuantityInWords(rtl::VarToInt64(context.Evaluate(args[0]))));
    });
    return engine.Prepare();
}

}  // namespace depot
