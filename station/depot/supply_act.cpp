/*
 * Builds the printable acceptance act for one stored supply, given its ID. The supply is loaded
 * with its tank car details, each detail becomes one table row, and the shortage or surplus of
 * that row is worked out afresh from the stored masses. The rows go to the report engine as a
 * named data source, while the header texts go in as variables looked up in the database and the
 * report context. A built-in layout ties the two together by name, so the layout, the column list
 * and the variable names have to change together. The layout must be registered before it is
 * resolved, and the sources and variables must be set before the report is prepared.
 */
#include "station/depot/supply_act.h"

#include "data/db/db_adapter.h"
#include "data/db/sql_builder.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_templates.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/rounding.h"
#include "platform/rtl/variant_convert.h"
#include "station/depot/rail_supply.h"
#include "station/depot/tank_car_calibration.h"

namespace depot {

namespace {

using rtl::Variant;

// Names in square brackets are filled at run time: in the title and page header from the engine's
// variables, in the data band from the columns of the source named in its source attribute.
// Renaming one here needs the same change in PrepareSupplyAct. The text is XML inside a raw
// string, hence the escaped quotes and the escaped "greater than" in the visible condition. The
// usable width is 2970 less two margins of 100, that is 2770, and the last table column ends
// exactly there (2660 + 110). Header and data cells repeat the same left and width values, so move
// them in pairs.
constexpr char kLayout[] = R"(<nr-report version="1" name="RailSupplyAct" title="Акт приемки нефтепродуктов">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100"/>
  <band kind="title" height="1480">
    <text left="2000" top="0" width="770" height="45" text="Утверждаю"/>
    <text left="2000" top="45" width="770" height="45" text="Директор нефтебазы"/>
    <text left="2000" top="90" width="770" height="45" text="____________ /____________/"/>
    <text left="2000" top="135" width="770" height="45" text="&quot;___&quot; ____________ 20__ г."/>
    <text left="0" top="190" width="2770" height="45" align="center" bold="1" text="[ORGANIZATIONNAME] [STATIONNAME]"/>
    <text left="0" top="240" width="2770" height="50" align="center" bold="1" text="АКТ № [ID]"/>
    <text left="0" top="290" width="2770" height="45" align="center" bold="1" text="приемки нефтепродуктов по количеству"/>
    <text left="0" top="335" width="2770" height="45" align="center" text="от [SUPPLYDATE]"/>
    <text left="0" top="390" width="2770" height="90" wrap="1"
          text="Комиссия в составе: [COMMISSION]; представителя заказчика [CUSTOMERREP], удостоверение № [CUSTREPLICENSENUM] от [CUSTREPLICENSEDATE]; представителя общественности [PUBLICREP], удостоверение № [PUBLICREPLICENSENUM] от [PUBLICREPLICENSEDATE], выданное по документу № [PUBREPCOMMITEEDOCNUM] от [PUBREPCOMMITEEDOCDATE], составила настоящий акт о приемке нефтепродукта [PRODUCTNAME] (код [PRODUCTCODE]), отгруженного со станции [LOADINGPOINT]."/>
    <text left="0" top="490" width="2770" height="45" text="1. Грузоотправитель: [SENDERNAME], [SENDERADDRESS]"/>
    <text left="0" top="535" width="2770" height="45" text="2. Поставщик: [PROVIDERNAME], [PROVIDERADDRESS]"/>
    <text left="0" top="580" width="2770" height="45" text="3. Место приемки: станция [UNLOADINGPOINT]"/>
    <text left="0" top="625" width="2770" height="45" text="4. Договор поставки № ____________ от ____________"/>
    <text left="0" top="670" width="2770" height="45" text="5. Транспортные документы: см. таблицу"/>
    <text left="0" top="715" width="2770" height="45" text="6. Техническое состояние цистерн: исправны"/>
    <text left="0" top="760" width="2770" height="45" text="7. Пломбы отправителя: не нарушены"/>
    <text left="0" top="805" width="2770" height="90" wrap="1"
          text="8. Наличие и состояние прокладок: удовлетворительное, состояние прокладок: исправны; масса нефтепродукта определена замером; оттиски пломб: см. таблицу"/>
    <text left="0" top="895" width="2770" height="45" text="9. Способ измерения: ____________"/>
    <text left="0" top="940" width="2770" height="45" text="10. Приборы измерения: ____________"/>
    <text left="0" top="985" width="2770" height="45" text="11. Приемка начата [STARTTIME], окончена [ENDTIME]"/>
    <text left="0" top="1030" width="2770" height="45" text="12. Недостача могло произойти в пути следования: могло"/>
    <text left="0" top="1075" width="2770" height="45" text="13. Документы, по которым производилась приемка: накладные и паспорт"/>
    <text left="0" top="1120" width="2770" height="45" text="14. Заключение комиссии: ____________"/>
    <text left="0" top="1180" width="2770" height="45" text="Председатель комиссии ____________   Члены комиссии ____________   ____________"/>
    <text left="0" top="1225" width="2770" height="45" text="Представитель заказчика ____________   Представитель общественности ____________"/>
    <text left="0" top="1300" width="2770" height="45" bold="1" text="При вскрытии цистерн и проверке массы оказалось следующее:"/>
  </band>
  <band kind="page-header" height="50" visible="PAGE &gt; 1">
    <text left="0" top="0" width="2770" height="45" text="Продолжение акта № [ID]"/>
  </band>
  <band kind="column-header" height="150">
    <text size="7" left="0" top="0" width="180" height="150" frame="ltrb" wrap="1" text="Дата отправления"/>
    <text size="7" left="180" top="0" width="180" height="150" frame="ltrb" wrap="1" text="№ вагона, цистерны"/>
    <text size="7" left="360" top="0" width="160" height="150" frame="ltrb" wrap="1" text="№ накладной"/>
    <text size="7" left="520" top="0" width="240" height="50" frame="ltrb" align="center" text="Пломбы"/>
    <text size="7" left="520" top="50" width="120" height="100" frame="ltrb" wrap="1" text="с одной стороны"/>
    <text size="7" left="640" top="50" width="120" height="100" frame="ltrb" wrap="1" text="с другой стороны"/>
    <text size="7" left="760" top="0" width="840" height="50" frame="ltrb" align="center" text="Показатели по отгрузочным документам"/>
    <text size="7" left="760" top="50" width="180" height="100" frame="ltrb" text="Тип"/>
    <text size="7" left="940" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Уровень, мм"/>
    <text size="7" left="1050" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Плотн., кг/м3"/>
    <text size="7" left="1160" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Темп., С"/>
    <text size="7" left="1270" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Брутто, кг"/>
    <text size="7" left="1380" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Вода, кг"/>
    <text size="7" left="1490" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Нетто, кг"/>
    <text size="7" left="1600" top="0" width="840" height="50" frame="ltrb" align="center" text="Фактически оказалось"/>
    <text size="7" left="1600" top="50" width="180" height="100" frame="ltrb" text="Тип"/>
    <text size="7" left="1780" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Уровень, мм"/>
    <text size="7" left="1890" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Плотн., кг/м3"/>
    <text size="7" left="2000" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Темп., С"/>
    <text size="7" left="2110" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Брутто, кг"/>
    <text size="7" left="2220" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Вода, кг"/>
    <text size="7" left="2330" top="50" width="110" height="100" frame="ltrb" wrap="1" text="Нетто, кг"/>
    <text size="7" left="2440" top="0" width="330" height="50" frame="ltrb" align="center" text="Результат"/>
    <text size="7" left="2440" top="50" width="110" height="100" frame="ltrb" wrap="1" text="недостача всего"/>
    <text size="7" left="2550" top="50" width="110" height="100" frame="ltrb" wrap="1" text="в т.ч в пределах нормы"/>
    <text size="7" left="2660" top="50" width="110" height="100" frame="ltrb" wrap="1" text="излишки"/>
  </band>
  <data name="Cars" source="mtFuelSupplyDetails" height="50">
    <text size="7" left="0" top="0" width="180" height="50" frame="ltrb" text="[SendDate]"/>
    <text size="7" left="180" top="0" width="180" height="50" frame="ltrb" text="[SourceInfoCode]"/>
    <text size="7" left="360" top="0" width="160" height="50" frame="ltrb" text="[DocNumber]"/>
    <text size="7" left="520" top="0" width="120" height="50" frame="ltrb" text="[FirstLead]"/>
    <text size="7" left="640" top="0" width="120" height="50" frame="ltrb" text="[SecondLead]"/>
    <text size="7" left="760" top="0" width="180" height="50" frame="ltrb" text="[DocTcTypeName]"/>
    <text size="7" left="940" top="0" width="110" height="50" frame="ltrb" align="right" text="[DocFillingLevel]"/>
    <text size="7" left="1050" top="0" width="110" height="50" frame="ltrb" align="right" text="[DocDensityKg]"/>
    <text size="7" left="1160" top="0" width="110" height="50" frame="ltrb" align="right" text="[DocTemperatureText]"/>
    <text size="7" left="1270" top="0" width="110" height="50" frame="ltrb" align="right" text="[DocGross]"/>
    <text size="7" left="1380" top="0" width="110" height="50" frame="ltrb" align="right" text="[DocWaterQty]"/>
    <text size="7" left="1490" top="0" width="110" height="50" frame="ltrb" align="right" text="[DocQty]"/>
    <text size="7" left="1600" top="0" width="180" height="50" frame="ltrb" text="[TcTypeName]"/>
    <text size="7" left="1780" top="0" width="110" height="50" frame="ltrb" align="right" text="[FillingLevel]"/>
    <text size="7" left="1890" top="0" width="110" height="50" frame="ltrb" align="right" text="[DensityKg]"/>
    <text size="7" left="2000" top="0" width="110" height="50" frame="ltrb" align="right" text="[Temperature]"/>
    <text size="7" left="2110" top="0" width="110" height="50" frame="ltrb" align="right" text="[FactGross]"/>
    <text size="7" left="2220" top="0" width="110" height="50" frame="ltrb" align="right" text="[WaterQty]"/>
    <text size="7" left="2330" top="0" width="110" height="50" frame="ltrb" align="right" text="[FactQty]"/>
    <text size="7" left="2440" top="0" width="110" height="50" frame="ltrb" align="right" text="[TotalDeficit]"/>
    <text size="7" left="2550" top="0" width="110" height="50" frame="ltrb" align="right" text="[AllowedDeficit]"/>
    <text size="7" left="2660" top="0" width="110" height="50" frame="ltrb" align="right" text="[Excess]"/>
  </data>
</nr-report>)";

void RegisterLayout()
{
    // The initializer of a local static runs once per process, so preparing many acts registers
    // the layout a single time. If the registration throws, the static stays uninitialized and the
    // next call tries again.
    static const bool once = [] {
        report::RegisterBuiltinTemplate(kRailSupplyActLayout, kLayout);
        return true;
    }();
    (void)once;
}

// Covers both states of a variant without a value, and is tested before the conversions below so
// that they get a real value. A variant holding a blank string is a different matter, which is why
// Pick also looks at the resulting text.
bool Empty(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// A date that was not entered gives a blank string instead of reaching the date conversion, so the
// act shows a gap there.
std::string DateText(const Variant& v, const char* format)
{
    return Empty(v) ? std::string() : rtl::FormatDateTime(format, rtl::VarToDateTime(v));
}

// The first of the columns the table has, as text, for one row.
std::string Pick(const std::string& table, const std::string& where, std::initializer_list<const char*> fields)
{
    // The order of the fields is their priority. A column the table lacks is skipped before any
    // query names it, since selecting it would be an SQL error; a column that exists but holds
    // nothing also passes the turn to the next one. Table, field and condition are pasted into the
    // statement as they are, so callers pass fixed names and conditions formatted from integers.
    for (const char* f : fields) {
        if (!data::dbx::FieldExists(table, f)) continue;
        // Declared inside the loop, so a value read from an earlier column cannot be taken for
        // this one's.
        Variant v;
        data::dbx::SelectValue("select " + std::string(f) + " from " + table + " where " + where, v);
        const std::string text = Empty(v) ? std::string() : rtl::VarToStr(v);
        if (!text.empty()) return text;
    }
    // Reached when no column exists or none has text; the act then prints a blank, not an error.
    return {};
}

// With a single candidate column there is no fallback: a station without a NameAndAddress text
// prints blank.
std::string StationName(std::int32_t id)
{
    return Pick("LoadingPoints", data::FormatSQL("ID = %d", {id}), {"NameAndAddress"});
}

std::string ClientWhere(std::int32_t code) { return data::FormatSQL("ClientCode = %d", {code}); }

// Gives one of three texts: blank for a type that was not given, the calibration's name when it
// has one, otherwise the number itself. Without a calibration, type 7 prints as "7".
std::string TypeName(const TTankCarCalibration* calibration, const Variant& type)
{
    if (Empty(type)) return {};
    const std::int32_t id = rtl::VarToInt(type);
    if (calibration) {
        // The lookup may throw, and a missing name must not cost the user the whole act, so the
        // exception ends here and control falls through to the number.
        try {
            return calibration->GetTypeName(id);
        } catch (const std::exception&) {
            // An unknown type prints its number.
        }
    }
    return std::to_string(id);
}

// Keeps "does not apply" apart from a figure of 0: an unset result goes to the report as Null, not
// as a zero.
Variant Cell(const std::optional<std::int32_t>& v) { return v ? Variant(*v) : Variant::Null(); }

}  // namespace

// At most one side is filled: a surplus sets only Excess, a shortage sets both deficit fields, and
// equal masses leave all three unset. For 60000 kg by waybill and 59500 kg measured, TotalDeficit
// is 500, and the 0.65 % allowance on 59500 is 386.75, rounded to 387. If the natural loss comes
// to 6, AllowedDeficit is 393.
TActCarResult ActCarResult(const TFuelSupplyDetail& car)
{
    TActCarResult r;
    if (car.FactQty > car.DocQty) {
        r.Excess = car.FactQty - car.DocQty;
    } else if (car.FactQty < car.DocQty) {
        r.TotalDeficit = car.DocQty - car.FactQty;
        // This allowance is taken from the measured mass, whereas the natural loss below is taken
        // from the waybill mass. Each is rounded to whole kilograms before they are added, so
        // merging them into one formula could shift the result by a kilogram.
        std::int32_t allowed = rtl::RoundToInt32(static_cast<long double>(car.FactQty) * 0.0065L, rtl::Rounding::HalfEven);
        // A supply line without a stored rate gets only the first allowance; the test also keeps
        // an empty variant away from the conversion to a number.
        if (!Empty(car.NaturalLossRate)) allowed += NaturalLoss(car.DocQty, rtl::VarToDouble(car.NaturalLossRate));
        // The allowed part can never exceed the shortage itself: with 59800 kg measured out of
        // 60000, the allowance of 389 is cut to 200. The dereference relies on TotalDeficit having
        // been set at the top of this branch.
        r.AllowedDeficit = std::min(allowed, *r.TotalDeficit);
    }
    return r;
}

std::unique_ptr<TFuelSupply> TPsdReports::LoadSupply(std::int32_t id, std::int32_t& productCode) const
{
    // Checked ahead of Load so that an unknown ID ends in a message the user can read.
    if (!data::dbx::ExistsSQL(data::FormatSQL("select ID from FuelSupplies where ID = %d", {id})))
        throw rtl::Exception("Поставка не найдена");
    auto supply = data::TSimplePersistent::New<TFuelSupply>();
    supply->Load(id);
    productCode = supply->Details().Count() > 0 ? supply->Details().Line(0)->ProductCode : 0;
    return supply;
}

std::unique_ptr<report::TPreparedReport> TPsdReports::PrepareSupplyAct(std::int32_t id) const
{
    // Has to come before ResolveTemplate, which asks for the layout by the name registered here.
    RegisterLayout();
    std::int32_t product = 0;
    const std::unique_ptr<TFuelSupply> s = LoadSupply(id, product);
    const report::TResolvedTemplate layout = report::ResolveTemplate({}, kRailSupplyActLayout);

    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < s->Details().Count(); ++i) {
        // The cast is unchecked: it holds only as long as the supply's detail lines really are
        // TFuelSupplyDetail objects.
        const auto& c = static_cast<const TFuelSupplyDetail&>(*s->Details().Line(i));
        const TActCarResult r = ActCarResult(c);
        // The 22 values are matched by position with the column names registered below, so insert
        // or move a value in both places. Densities are multiplied by 1000 and kept to one
        // decimal: 0.74567 becomes 7456.7, rounds to 7457 and prints as 745.7. A document
        // temperature at or below kNoDocTemperature means "not given" and prints blank. The stored
        // masses are net, so gross is net plus water, for instance 60000 + 50 = 60050.
        rows.push_back({Variant(DateText(c.SendDate, "dd.mm.yyyy")), Variant(c.SourceInfoCode),
                        Variant(Empty(c.DocNumber) ? std::string() : rtl::VarToStr(c.DocNumber)),
                        Variant(Empty(c.FirstLead) ? std::string() : rtl::VarToStr(c.FirstLead)),
                        Variant(Empty(c.SecondLead) ? std::string() : rtl::VarToStr(c.SecondLead)),
                        Variant(TypeName(context_.calibration, c.DocTcTypeID)), Variant(c.DocFillingLevel),
                        Variant(rtl::RoundFloat(c.DocDensity * 1000 * 10, rtl::Rounding::HalfAwayFromZero) / 10),
                        Variant(c.DocTemperature <= kNoDocTemperature ? std::string() : rtl::VarToStr(Variant(c.DocTemperature))),
                        Variant(c.DocQty + c.DocWaterQty), Variant(c.DocWaterQty), Variant(c.DocQty),
                        Variant(TypeName(context_.calibration, c.TcTypeID)), Variant(c.FillingLevel),
                        Variant(rtl::RoundFloat(c.Density * 1000 * 10, rtl::Rounding::HalfAwayFromZero) / 10),
                        Variant(c.Temperature), Variant(c.FactQty + c.WaterQty), Variant(c.WaterQty),
                        Variant(c.FactQty), Cell(r.TotalDeficit), Cell(r.AllowedDeficit), Cell(r.Excess)});
    }
    report::TReportDataSources sources;
    // The source name must equal the source attribute of the layout's data band, and the column
    // names must equal its bracketed names. The rows are moved out here and must not be used
    // afterwards.
    sources.Register("mtFuelSupplyDetails",
                     std::make_shared<report::TRowsReportData>(
                         std::vector<std::string>{"SendDate", "SourceInfoCode", "DocNumber", "FirstLead", "SecondLead",
                                                  "DocTcTypeName", "DocFillingLevel", "DocDensityKg",
                                                  "DocTemperatureText", "DocGross", "DocWaterQty", "DocQty",
                                                  "TcTypeName", "FillingLevel", "DensityKg", "Temperature",
                                                  "FactGross", "WaterQty", "FactQty", "TotalDeficit",
                                                  "AllowedDeficit", "Excess"},
                         std::move(rows)));
    report::TReportEngine engine(layout.tmpl, sources);
    // These three turn a header field into a variable's value, with a blank string for a missing
    // one. In the time format "nn" stands for minutes, as "mm" is the month.
    const auto text = [](const Variant& v) { return Variant(Empty(v) ? std::string() : rtl::VarToStr(v)); };
    const auto date = [](const Variant& v) { return Variant(DateText(v, "dd.mm.yyyy")); };
    const auto time = [](const Variant& v) { return Variant(DateText(v, "dd.mm.yyyy hh:nn")); };
    // A code of 0 means no separate consignor, and the supplier takes its place: with sender 0 and
    // provider 12, items 1 and 2 of the act both describe client 12.
    const std::int32_t sender = s->CargoSenderCode != 0 ? s->CargoSenderCode : s->ProviderClientCode;
    const std::string productWhere = data::FormatSQL("ProductCode = %d", {product});
    engine.SetVariable("ORGANIZATIONNAME", Variant(context_.organizationName));
    engine.SetVariable("STATIONNAME", Variant(context_.stationName));
    engine.SetVariable("ID", Variant(s->ID()));
    engine.SetVariable("SUPPLYDATE", date(s->SupplyDate));
    engine.SetVariable("COMMISSION", Variant(OwnCommissionNames(*s)));
    engine.SetVariable("CUSTOMERREP", text(s->CustomerRepresentative));
    engine.SetVariable("CUSTREPLICENSENUM", text(s->CustRepLicenseNum));
    engine.SetVariable("CUSTREPLICENSEDATE", date(s->CustRepLicenseDate));
    engine.SetVariable("PUBLICREP", text(s->PublicRepresentative));
    engine.SetVariable("PUBLICREPLICENSENUM", text(s->PublicRepLicenseNum));
    engine.SetVariable("PUBLICREPLICENSEDATE", date(s->PublicRepLicenseDate));
    engine.SetVariable("PUBREPCOMMITEEDOCNUM", text(s->PubRepCommiteeDocNum));
    engine.SetVariable("PUBREPCOMMITEEDOCDATE", date(s->PubRepCommiteeDocDate));
    // The full name is preferred, and the short one serves when the full one is blank or the
    // column is absent. The client names and addresses below follow the same pattern.
    engine.SetVariable("PRODUCTNAME", Variant(Pick("Products", productWhere, {"FullName", "ProductName"})));
    engine.SetVariable("PRODUCTCODE", Variant(product));
    engine.SetVariable("LOADINGPOINT", Variant(StationName(s->LoadingPointID)));
    engine.SetVariable("UNLOADINGPOINT", Variant(StationName(s->UnloadingPointID)));
    engine.SetVariable("SENDERNAME", Variant(Pick("Clients", ClientWhere(sender), {"FullName", "ClientName"})));
    engine.SetVariable("SENDERADDRESS", Variant(Pick("Clients", ClientWhere(sender), {"LegalAddress", "Address"})));
    engine.SetVariable("PROVIDERNAME",
                       Variant(Pick("Clients", ClientWhere(s->ProviderClientCode), {"FullName", "ClientName"})));
    engine.SetVariable("PROVIDERADDRESS",
                       Variant(Pick("Clients", ClientWhere(s->ProviderClientCode), {"LegalAddress", "Address"})));
    // Start and end carry their dates as well, so an acceptance that runs past midnight still
    // reads correctly.
    engine.SetVariable("STARTTIME", time(s->StartTime));
    engine.SetVariable("ENDTIME", time(s->EndTime));
    // Comes last because the texts are filled from the variables set above. The caller owns the
    // prepared report; the supply, layout and sources held here end with this call.
    return engine.Prepare();
}

}  // namespace depot
