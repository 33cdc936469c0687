// The mixed report's built-in layout, the column groups generated into it
// per product, the sources it reads and the report operation.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

#include "data/report/prepared_report.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_model.h"
#include "data/report/report_output_service.h"
#include "data/report/report_templates.h"
#include "platform/rtl/format.h"
#include "station/evview/mixed_report.h"
#include "station/evview/period_report_rows.h"

namespace station::ev {

namespace {

// The layout is one XML document cut into pieces: this one opens nr-report and kLayoutTail closes
// it, so neither parses alone. The page is 2970 wide with margins of 100 on both sides, which
// leaves 2770 for the bands; the tank table uses all of it, its last column ending at 2510 + 260.
// Names in square brackets must match the fields that RegisterMixedSources gives to the source
// named in the band.
constexpr char kLayoutHead[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="frMixedReport" title="Сводный отчёт">
  <page width="2970" height="2100" left="100" top="100" right="100" bottom="100" orientation="landscape"/>
  <band kind="title" height="80">
    <text left="0" top="0" width="2770" height="70" size="14" bold="1" align="center" text="Отчёт по [rudName] [orgName] за [reportPeriod]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="2270" top="5" width="500" height="50" align="right" text="стр. [PAGE]"/>
  </band>
  <data name="Tanks" source="frdsMixTanks" height="100">
    <header height="230">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Резервуары:"/>
      <text left="0" top="60" width="200" height="170" frame="ltrb" wrap="1" text="Резервуар"/>
      <text left="200" top="60" width="250" height="170" frame="ltrb" text="НП"/>
      <text left="450" top="60" width="600" height="60" frame="ltrb" align="center" text="Остаток на начало"/>
      <text left="450" top="120" width="300" height="110" frame="ltrb" wrap="1" text="Книжный, л/кг"/>
      <text left="750" top="120" width="300" height="110" frame="ltrb" wrap="1" text="Фактический, л/кг"/>
      <text left="1050" top="60" width="300" height="170" frame="ltrb" wrap="1" text="Приход, л/кг"/>
      <text left="1350" top="60" width="300" height="170" frame="ltrb" wrap="1" text="Расход, л/кг"/>
      <text left="1650" top="60" width="600" height="60" frame="ltrb" align="center" text="Остаток на конец"/>
      <text left="1650" top="120" width="300" height="110" frame="ltrb" wrap="1" text="Книжный, л/кг"/>
      <text left="1950" top="120" width="300" height="110" frame="ltrb" wrap="1" text="Фактический, л/кг"/>
      <text left="2250" top="60" width="260" height="170" frame="ltrb" wrap="1" text="Излишек, л/кг"/>
      <text left="2510" top="60" width="260" height="170" frame="ltrb" wrap="1" text="Недостача, л/кг"/>
    </header>
    <text left="0" top="0" width="200" height="100" frame="ltrb" align="right" text="[tankNo]"/>
    <text left="200" top="0" width="250" height="100" frame="ltrb" text="[productName]"/>
    <text left="450" top="0" width="300" height="50" frame="ltr" align="right" format="0.00" text="[initialBookRemainder]"/>
    <text left="450" top="50" width="300" height="50" frame="lrb" align="right" format="0.###" text="[initialWeightBookRemainder]"/>
    <text left="750" top="0" width="300" height="50" frame="ltr" align="right" format="0.00" text="[initialVolumeRemainder]"/>
    <text left="750" top="50" width="300" height="50" frame="lrb" align="right" format="0.###" text="[initialWeightRemainder]"/>
    <text left="1050" top="0" width="300" height="50" frame="ltr" align="right" format="0.00" text="[inputVolume]"/>
    <text left="1050" top="50" width="300" height="50" frame="lrb" align="right" format="0.###" text="[inputWeight]"/>
    <text left="1350" top="0" width="300" height="50" frame="ltr" align="right" format="0.00" text="[outputVolume]"/>
    <text left="1350" top="50" width="300" height="50" frame="lrb" align="right" format="0.###" text="[outputWeight]"/>
    <text left="1650" top="0" width="300" height="50" frame="ltr" align="right" format="0.00" text="[finalBookRemainder]"/>
    <text left="1650" top="50" width="300" height="50" frame="lrb" align="right" format="0.###" text="[finalWeightBookRemainder]"/>
    <text left="1950" top="0" width="300" height="50" frame="ltr" align="right" format="0.00" text="[finalVolumeRemainder]"/>
    <text left="1950" top="50" width="300" height="50" frame="lrb" align="right" format="0.###" text="[finalWeightRemainder]"/>
    <text left="2250" top="0" width="260" height="50" frame="ltr" align="right" format="0.00" text="[excess]"/>
    <text left="2250" top="50" width="260" height="50" frame="lrb" align="right" format="0.###" text="[weightExcess]"/>
    <text left="2510" top="0" width="260" height="50" frame="ltr" align="right" format="0.00" text="[lack]"/>
    <text left="2510" top="50" width="260" height="50" frame="lrb" align="right" format="0.###" text="[weightLack]"/>
  </data>
  <data name="Pumps" source="frdsPumps" height="50">
    <header height="180" new-page="1">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Колонки:"/>
      <text left="0" top="60" width="200" height="120" frame="ltrb" text="ТРК"/>
      <text left="200" top="60" width="300" height="120" frame="ltrb" text="НП"/>
      <text left="500" top="60" width="400" height="120" frame="ltrb" wrap="1" text="Счётчик на начало периода"/>
      <text left="900" top="60" width="400" height="120" frame="ltrb" wrap="1" text="Счётчик на конец периода"/>
      <text left="1300" top="60" width="400" height="120" frame="ltrb" wrap="1" text="Отпущено за период"/>
      <text left="1700" top="60" width="400" height="60" frame="ltr" text="В том числе на мерник,"/>
      <text left="1700" top="120" width="400" height="60" frame="lrb" text="л"/>
    </header>
    <text left="0" top="0" width="200" height="50" frame="ltrb" align="right" text="[pumpNo]"/>
    <text left="200" top="0" width="300" height="50" frame="ltrb" text="[productName]"/>
    <text left="500" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[initialCounter]"/>
    <text left="900" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[finalCounter]"/>
    <text left="1300" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[output]"/>
    <text left="1700" top="0" width="400" height="50" frame="ltrb" align="right" format="0.00" text="[measurerOutput]"/>
  </data>
)xml";

// Between the fuel documents and the collections.
constexpr char kLayoutMiddle[] = R"xml(  <data name="ProductOutput" source="frdsProductOutput" height="170">
    <header height="70" new-page="1">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Реализации:"/>
    </header>
    <text left="0" top="0" width="2770" height="60" bold="1" text="[periodTitle]"/>
    <text left="0" top="60" width="400" height="110" frame="ltrb" text="Тип оплаты"/>
    <text name="ProductName0" left="400" top="60" width="360" height="55" frame="ltrb" align="center" text="[productName0]"/>
    <text name="ProductPrice0" left="400" top="115" width="360" height="55" frame="ltrb" align="center" format="0.00" text="[productPrice0]"/>
    <text name="ProductOutputTotal" left="760" top="60" width="360" height="110" frame="ltrb" align="center" text="Всего по оплате"/>
    <data name="PaymentOutput" source="frdsPaymentOutput" master-fields="periodNo=periodNo" height="50">
      <text left="0" top="0" width="400" height="50" frame="ltrb" text="[PAYNAME(paymentType)]"/>
      <text name="Quantity0" left="400" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[quantity0]"/>
      <text name="Sum0" left="580" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[sum0]"/>
      <text name="TotalPaymentQuantity" left="760" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[totalQuantity]"/>
      <text name="TotalPaymentSum" left="940" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[totalSum]"/>
      <footer height="100">
        <text left="0" top="0" width="400" height="50" frame="ltrb" bold="1" text="Всего по НП"/>
        <text name="TotalProductQuantity0" left="400" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(quantity0)]"/>
        <text name="TotalProductSum0" left="580" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(sum0)]"/>
        <text name="TotalQuantity" left="760" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(totalQuantity)]"/>
        <text name="TotalSum" left="940" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(totalSum)]"/>
        <text left="0" top="50" width="400" height="50" frame="ltrb" bold="1" text="Всего за нал"/>
        <text name="TotalProductCashQuantity0" left="400" top="50" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(cashQuantity0)]"/>
        <text name="TotalProductCashSum0" left="580" top="50" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(cashSum0)]"/>
        <text name="TotalCashQuantity" left="760" top="50" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(totalCashQuantity)]"/>
        <text name="TotalCashSum" left="940" top="50" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(totalCashSum)]"/>
      </footer>
    </data>
  </data>
)xml";

// Closes the nr-report element opened in kLayoutHead, so it has to be the last piece joined.
// CProductName0 has an empty text because the client source carries no product names;
// GenerateColumns writes the name into the view itself. The views numbered 0 are the prototypes
// for the further columns, and the total views start where column 0 ends, at 600 + 360 = 960.
constexpr char kLayoutTail[] = R"xml(  <data name="Money" source="frdsMoney" height="250">
    <header height="80">
      <text left="0" top="10" width="2770" height="60" size="12" bold="1" text="Движение денег:"/>
    </header>
    <text left="0" top="0" width="800" height="50" text="Принято по смене"/>
    <text left="800" top="0" width="400" height="50" align="right" format="0.00" text="[initialCashRemainder]"/>
    <text left="0" top="50" width="800" height="50" text="Выручка"/>
    <text left="800" top="50" width="400" height="50" align="right" format="0.00" text="[cash]"/>
    <text left="0" top="100" width="800" height="50" text="Инкассация"/>
    <text left="800" top="100" width="400" height="50" align="right" format="0.00" text="[bankCollection]"/>
    <text left="0" top="150" width="800" height="50" text="Сдано в фирму"/>
    <text left="800" top="150" width="400" height="50" align="right" format="0.00" text="[internalCollection]"/>
    <text left="0" top="200" width="800" height="50" text="Передано по смене"/>
    <text left="800" top="200" width="400" height="50" align="right" format="0.00" text="[finalCashRemainder]"/>
  </data>
  <data name="Clients" source="frdsClients" height="50">
    <header height="170" new-page="1">
      <text left="0" top="0" width="2770" height="60" size="12" bold="1" text="Ведомости:"/>
      <text left="0" top="60" width="600" height="110" frame="ltrb" text="Клиенты"/>
      <text name="CProductName0" left="600" top="60" width="360" height="110" frame="ltrb" align="center" text=""/>
      <text name="CTotals" left="960" top="60" width="360" height="55" frame="ltr" align="center" text="Итого"/>
      <text name="CTotalsSub" left="960" top="115" width="360" height="55" frame="lrb" align="center" text="по клиенту"/>
    </header>
    <text left="0" top="0" width="600" height="50" frame="ltrb" text="[name]"/>
    <text name="CQuantity0" left="600" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[quantity0]"/>
    <text name="CSum0" left="780" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[sum0]"/>
    <text name="CTotalClientQuantity" left="960" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[totalQuantity]"/>
    <text name="CTotalClientSum" left="1140" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[totalSum]"/>
    <footer height="50">
      <text left="0" top="0" width="600" height="50" frame="ltrb" bold="1" text="Итого"/>
      <text name="CTotalProductQuantity0" left="600" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(quantity0)]"/>
      <text name="CTotalProductSum0" left="780" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(sum0)]"/>
      <text name="CTotalQuantity" left="960" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(totalQuantity)]"/>
      <text name="CTotalSum" left="1140" top="0" width="180" height="50" frame="ltrb" align="right" format="0.00" text="[SUM(totalSum)]"/>
    </footer>
  </data>
</nr-report>
)xml";

// A generated family: its views are named Family0, Family1, ... and show
// the field of their column.
struct TFamily {
    // The view's name in the layout without its number; the prototype is this name followed by 0.
    const char* name;
    // Column 0 keeps the text it has in the layout, except where this is null; the format is used
    // from column 1 on.
    const char* text;  // with %d for the column; null: the product's name
};

// ProductName must stay first: GenerateColumns takes the column step and the number of groups
// already present from the first family. Its view is 360 wide, the same as Quantity0 and Sum0
// together (180 + 180). With Quantity first the step would be 180 and each new quantity would land
// on the sum of the column before.
const TFamily kRealizationFamilies[] = {
    {"ProductName", "[productName%d]"},
    {"ProductPrice", "[productPrice%d]"},
    {"Quantity", "[quantity%d]"},
    {"Sum", "[sum%d]"},
    {"TotalProductCashQuantity", "[SUM(cashQuantity%d)]"},
    {"TotalProductCashSum", "[SUM(cashSum%d)]"},
    {"TotalProductQuantity", "[SUM(quantity%d)]"},
    {"TotalProductSum", "[SUM(sum%d)]"},
};
// The views right of the product columns, matched by their whole name. A total view added to the
// layout but not listed here would stay where it is and be covered by the second product's column.
const char* const kRealizationTotals[] = {"ProductOutputTotal", "TotalPaymentQuantity", "TotalPaymentSum",
                                          "TotalCashQuantity",  "TotalCashSum",         "TotalQuantity",
                                          "TotalSum"};
// As in the realization list, the first family sets the step, here CProductName with a width of
// 360. Its text is null because the heading is the fixed product name and not a field of the
// client source.
const TFamily kClientFamilies[] = {
    {"CProductName", nullptr},
    {"CQuantity", "[quantity%d]"},
    {"CSum", "[sum%d]"},
    {"CTotalProductQuantity", "[SUM(quantity%d)]"},
    {"CTotalProductSum", "[SUM(sum%d)]"},
};
// CTotals and CTotalsSub are the two halves of one heading cell, so both have to move together
// with the figures below them.
const char* const kClientTotals[] = {"CTotalClientQuantity", "CTotalClientSum", "CTotalQuantity", "CTotalSum",
                                     "CTotals", "CTotalsSub"};

// Every band of a data band's tree, the band itself first.
void ForEachBand(report::TDataBand& data, const std::function<void(report::TBand&)>& f)
{
    // The lambda calls itself through the std::function it is stored in, which it captures by
    // reference, so it can be used only inside this call. The callback may change a band's
    // objects, as GenerateColumns does, but must not add or remove bands, since the walk holds
    // references into the tree.
    const std::function<void(report::TBand&)> band = [&](report::TBand& b) {
        f(b);
        // A child band is walked like a full band, with its own child and subreports.
        if (b.child)
            band(*b.child);
        // A subreport is a whole data band, so it restarts the outer function and gets its header,
        // footer and groups visited too.
        for (report::TDataBand& sub : b.subreports)
            ForEachBand(sub, f);
    };
    // The band itself, then the optional header and footer. The footers matter here: the SUM views
    // of both pages stand in them.
    band(data.band);
    if (data.header)
        band(*data.header);
    if (data.footer)
        band(*data.footer);
    // A group has a header in every case, but its footer is optional.
    for (report::TGroup& g : data.groups) {
        band(g.header);
        if (g.footer)
            band(*g.footer);
    }
    // Nested data bands are reached here. PaymentOutput is a detail of ProductOutput, so this step
    // lets one call on the ProductOutput page find Quantity0 and Sum0 as well as ProductName0.
    for (report::TDataBand& d : data.details)
        ForEachBand(d, f);
}

// Whether a name is Family followed by a number of at least 1.
bool IsGenerated(const std::string& name, const std::string& family)
{
    // The name must be longer than the family, so the digits below are never an empty string. The
    // prefix has to stand at the very start: TotalProductSum1 is not taken for a member of the
    // family Sum.
    if (name.size() <= family.size() || name.compare(0, family.size(), family) != 0)
        return false;
    // At most six digits are accepted, which keeps std::stoul from throwing on a non-number or on
    // overflow. A name such as QuantityTotal fails the digit test and is left alone.
    const std::string number = name.substr(family.size());
    if (number.size() > 6 || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Number 0 is the prototype and does not count as generated. Sum0 gives false and so survives
    // the removal in GenerateColumns, while Sum1 gives true.
    return std::stoul(number) >= 1;
}

// The generated column groups of one page: the views numbered 1 and up of
// every family, each from the one before, one column width to its right
// (the width of the first family's view 0), and the totals moved right.
void GenerateColumns(report::TDataBand& page, const TFamily* families, std::size_t familyCount,
                     const char* const* totals, std::size_t totalCount, const std::vector<TMixProductColumn>& columns)
{
    // The columns a previous generation left: the totals stand right of
    // the last of them.
    std::size_t present = 1;
    // This has to run before the views are erased, as their numbers are the only trace of the
    // earlier column count. With ProductName1 and ProductName2 in the layout the result is 3; with
    // view 0 alone it stays 1.
    ForEachBand(page, [&](report::TBand& b) {
        for (const report::TReportObject& o : b.objects)
            if (IsGenerated(o.name, families[0].name))
                present = std::max<std::size_t>(present, std::stoul(o.name.substr(std::strlen(families[0].name))) + 1);
    });
    // Old generated views go first in every band, otherwise a second generation would put views of
    // the same name on top of each other. Only the numbers from 1 up are erased, so each family's
    // prototype remains to copy from.
    ForEachBand(page, [&](report::TBand& b) {
        auto& objects = b.objects;
        // remove_if moves the kept views forward in their old order and erase cuts off the rest.
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [&](const report::TReportObject& o) {
                                         // Each view is tested against all families of the page,
                                         // since one band can hold several, such as Quantity and
                                         // Sum.
                                         for (std::size_t f = 0; f < familyCount; ++f)
                                             if (IsGenerated(o.name, families[f].name))
                                                 return true;
                                         return false;
                                     }),
                      objects.end());
    });
    // Found in a pass of its own because the first family's view stands in one band, while the
    // step is needed in all of them. It stays 0 if the layout has no such view, and then neither
    // the copies nor the totals move.
    std::int32_t step = 0;
    ForEachBand(page, [&](report::TBand& b) {
        for (const report::TReportObject& o : b.objects)
            if (o.name == std::string(families[0].name) + "0")
                step = o.width;
    });
    // Column 0 stays in the layout even without products, so the count is never below 1. The shift
    // of the totals then comes out as 0 on a fresh layout instead of pulling them left over column
    // 0.
    const std::size_t n = std::max<std::size_t>(columns.size(), 1);
    ForEachBand(page, [&](report::TBand& b) {
        // New views are gathered apart from the band's own vector and appended after the family
        // loop, so the vector is not changed while it is being searched.
        std::vector<report::TReportObject> added;
        for (std::size_t f = 0; f < familyCount; ++f) {
            const std::string first = std::string(families[f].name) + "0";
            const auto view = std::find_if(b.objects.begin(), b.objects.end(),
                                           [&](const report::TReportObject& o) { return o.name == first; });
            // A band normally holds only part of the families: the ProductOutput band has
            // ProductName0 and ProductPrice0, its detail band has Quantity0 and Sum0. A family
            // without a prototype in this band is passed over.
            if (view == b.objects.end())
                continue;
            // Only a family without a text needs column 0 filled in here; the others already name
            // field 0 in the layout. The check for an empty list guards the access to columns[0].
            if (!families[f].text && !columns.empty())
                view->text = columns[0].name;
            // A copy, so that frame, font, format, height and top carry over from the prototype to
            // every column.
            report::TReportObject previous = *view;
            // Each view is placed one step right of the one before. With a step of 360, Quantity0
            // at 400 gives Quantity1 at 760 and Quantity2 at 1120, while Sum0 at 580 gives Sum1 at
            // 940, so quantity and sum stay side by side within each group.
            for (std::size_t i = 1; i < n; ++i) {
                report::TReportObject next = previous;
                next.name = families[f].name + std::to_string(i);
                next.left = previous.left + step;
                // For column 2 the format [SUM(quantity%d)] becomes [SUM(quantity2)], a field that
                // RegisterMixedSources creates under the same number. A null format takes the
                // product's name as plain text, and the index is in range because n exceeds 1 only
                // when columns has n entries.
                next.text = families[f].text ? rtl::Format(families[f].text, {static_cast<int>(i)}) : columns[i].name;
                added.push_back(next);
                previous = next;
            }
        }
        b.objects.insert(b.objects.end(), added.begin(), added.end());
        // The totals move by the change in the number of groups, not by the number itself, because
        // they may already stand right of earlier ones. Three products on a fresh layout give (3 -
        // 1) * 360 = 720, so a total at 760 goes to 1480, just where the third group ends. Going
        // back from three to one gives -720; the casts to signed keep that difference from
        // wrapping.
        for (report::TReportObject& o : b.objects)
            for (std::size_t t = 0; t < totalCount; ++t)
                if (o.name == totals[t])
                    o.left += (static_cast<std::int32_t>(n) - static_cast<std::int32_t>(present)) * step;
    });
}

// A source with its field names and no rows yet. Rows are matched to the names by position alone,
// so each AddRow below has to list its values in exactly the order given here.
std::shared_ptr<report::TRowsReportData> Source(std::vector<std::string> names)
{
    return std::make_shared<report::TRowsReportData>(std::move(names), std::vector<std::vector<rtl::Variant>>{});
}

// A missing value goes out as Null and not as 0, so a tank without a surplus can be told from one
// with a surplus of zero.
rtl::Variant V(const std::optional<double>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }
rtl::Variant V(const std::optional<rtl::Currency>& v) { return v ? rtl::Variant(*v) : rtl::Variant::Null(); }
// A weight of 0 (no density known) prints empty.
rtl::Variant Kg(double v) { return v != 0 ? rtl::Variant(v) : rtl::Variant::Null(); }

// The result points into the given vector and owns nothing: it is valid only while that vector
// lives and is not resized.
template <class Row>
std::vector<const Row*> AllOf(const std::vector<Row>& rows)
{
    std::vector<const Row*> out;
    for (const Row& r : rows)
        out.push_back(&r);
    return out;
}

// The column number is the outer loop, so the fields come grouped by column: quantity and sum with
// n = 2 give quantity0, sum0, quantity1, sum1. The loops that fill the rows must push their values
// in the same grouping. With n = 0 no field is added.
std::vector<std::string> Indexed(const std::vector<const char*>& names, std::size_t n)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        for (const char* name : names)
            out.push_back(name + std::to_string(i));
    return out;
}

}  // namespace

void RegisterMixedReportLayout()
{
    // The template is registered once per process however often the report is opened, and
    // call_once also covers calls from several threads.
    static std::once_flag once;
    std::call_once(once, [] {
        // The order of the pieces is the order of the bands in the report: tanks and pumps, fuel
        // documents, sales, collections, then money and clients. The head must come first and the
        // tail last for the XML to be well formed.
        report::RegisterBuiltinTemplate(kMixedReportName, std::string(kLayoutHead) + FuelDocumentsBand(false) +
                                                              kLayoutMiddle + kCollectionsBand + kLayoutTail);
    });
}

report::TReportTemplate BuildMixedLayout(const report::TReportTemplate& base, const TMixedTables& tables)
{
    // All changes are made on a copy, so the base template can serve for another period with other
    // products.
    report::TReportTemplate layout = base;
    auto& masters = layout.masters;
    // The iterator moves on only when a band is kept: erase already returns the one after the
    // removed band, and a further increment would skip it or run past the end.
    for (auto it = masters.begin(); it != masters.end();) {
        // Pages are recognised by the band's name, not by its source. The whole master is removed,
        // so its header with the new-page mark goes too and no blank page remains.
        if (it->band.name == "ProductOutput" && !tables.realizationShown) {
            it = masters.erase(it);
            continue;
        }
        if (it->band.name == "Clients" && !tables.clientsShown) {
            it = masters.erase(it);
            continue;
        }
        // The test on realizationShown above has already dropped the page if it has no data, so
        // the columns are generated only for a page that will be printed.
        if (it->band.name == "ProductOutput")
            GenerateColumns(*it, kRealizationFamilies, std::size(kRealizationFamilies), kRealizationTotals,
                            std::size(kRealizationTotals), tables.productColumns);
        if (it->band.name == "Clients")
            GenerateColumns(*it, kClientFamilies, std::size(kClientFamilies), kClientTotals, std::size(kClientTotals),
                            tables.clientColumns);
        ++it;
    }
    return layout;
}

void RegisterMixedSources(report::TReportDataSources& sources, const TMixedTables& tables)
{
    using rtl::Variant;
    // The weight balances and differences come last in the list, after excess and lack, and the
    // row below follows that order. A value in the wrong place would print under another heading
    // without any error, since most fields are plain numbers.
    auto tanks = Source({"tankNo", "productName", "initialBookRemainder", "initialVolumeRemainder",
                         "initialWeightRemainder", "inputVolume", "inputWeight", "outputVolume", "outputWeight",
                         "finalBookRemainder", "finalVolumeRemainder", "finalWeightRemainder", "excess", "lack",
                         "initialWeightBookRemainder", "finalWeightBookRemainder", "weightExcess", "weightLack"});
    // Volumes are passed as they are, so a zero prints as a number, while the plain weights go
    // through Kg. The weight surplus and shortage are optional and use V, which keeps a present
    // zero.
    for (const TMixTankRow& t : tables.tanks)
        tanks->AddRow({Variant(t.tankNo), Variant(t.productName), Variant(t.initialBookRemainder),
                       Variant(t.initialVolumeRemainder), Kg(t.initialWeightRemainder), Variant(t.inputVolume),
                       Kg(t.inputWeight), Variant(t.outputVolume), Kg(t.outputWeight), Variant(t.finalBookRemainder),
                       Variant(t.finalVolumeRemainder), Kg(t.finalWeightRemainder), V(t.excess), V(t.lack),
                       Kg(t.initialWeightBookRemainder), Kg(t.finalWeightBookRemainder), V(t.weightExcess),
                       V(t.weightLack)});
    sources.Register("frdsMixTanks", tanks);

    auto pumps = Source({"pumpNo", "productName", "initialCounter", "finalCounter", "output", "measurerOutput"});
    for (const TMixPumpRow& p : tables.pumps)
        pumps->AddRow({Variant(p.pumpNo), Variant(p.productName), Variant(p.initialCounter), Variant(p.finalCounter),
                       Variant(p.output), Variant(p.measurerOutput)});
    sources.Register("frdsPumps", pumps);

    RegisterFuelDocumentsSource(sources, AllOf(tables.prodInOut), false);
    RegisterCollectionsSource(sources, AllOf(tables.collections), false);

    // The Money band prints its five lines from a single row, so each row of the table gives one
    // complete block.
    auto money = Source({"initialCashRemainder", "cash", "bankCollection", "internalCollection", "finalCashRemainder"});
    for (const TMixMoneyRow& m : tables.money)
        money->AddRow({Variant(m.initialCashRemainder), Variant(m.cash), Variant(m.bankCollection),
                       Variant(m.internalCollection), Variant(m.finalCashRemainder)});
    sources.Register("frdsMoney", money);

    // The number of column fields comes from the same list that BuildMixedLayout uses for the
    // column groups, so field and view numbers agree. Every row's vectors must hold at least n
    // entries, as at() throws std::out_of_range on a shorter one.
    const std::size_t n = tables.productColumns.size();
    std::vector<std::string> outputNames = {"periodNo", "periodTitle"};
    for (const std::string& name : Indexed({"productName", "productPrice"}, n))
        outputNames.push_back(name);
    auto productOutput = Source(outputNames);
    for (const TMixProductOutputRow& r : tables.productOutput) {
        std::vector<Variant> row = {Variant(r.periodNo), Variant(r.periodTitle)};
        for (std::size_t i = 0; i < n; ++i) {
            row.emplace_back(r.productNames.at(i));
            // The total's row has no prices, so its price cells receive Null.
            row.push_back(V(r.prices.at(i)));
        }
        productOutput->AddRow(std::move(row));
    }
    sources.Register("frdsProductOutput", productOutput);

    // The fixed fields stand before the column fields, and the rows below start with the same
    // seven values. The cash fields have no views in the detail row; the footer sums them for the
    // cash line.
    std::vector<std::string> paymentNames = {"periodNo",     "paymentType",       "paymentTitle", "totalQuantity",
                                             "totalSum",     "totalCashQuantity", "totalCashSum"};
    for (const std::string& name : Indexed({"quantity", "sum", "cashQuantity", "cashSum"}, n))
        paymentNames.push_back(name);
    // Ordered as the table's index on the payment's title.
    std::vector<const TMixPaymentOutputRow*> paymentRows;
    for (const TMixPaymentOutputRow& r : tables.paymentOutput)
        paymentRows.push_back(&r);
    // Rows of all sub-periods are sorted together. That does no harm, because the PaymentOutput
    // band picks its rows by periodNo from the master row, and within one period they still follow
    // the title. Rows with equal titles keep their order from the table. The comparison goes by
    // bytes, not by the rules of a language.
    std::stable_sort(paymentRows.begin(), paymentRows.end(),
                     [](const TMixPaymentOutputRow* a, const TMixPaymentOutputRow* b) {
                         return a->paymentTitle < b->paymentTitle;
                     });
    auto paymentOutput = Source(paymentNames);
    for (const TMixPaymentOutputRow* r : paymentRows) {
        std::vector<Variant> row = {Variant(r->periodNo),      Variant(r->paymentType),
                                    Variant(r->paymentTitle),  Variant(r->totalQuantity),
                                    Variant(r->totalSum),      Variant(r->totalCashQuantity),
                                    Variant(r->totalCashSum)};
        // Four values per column in the order given to Indexed above: quantity, sum, cash
        // quantity, cash sum.
        for (std::size_t i = 0; i < n; ++i) {
            row.push_back(Variant(r->quantity.at(i)));
            row.push_back(Variant(r->sum.at(i)));
            row.push_back(Variant(r->cashQuantity.at(i)));
            row.push_back(Variant(r->cashSum.at(i)));
        }
        paymentOutput->AddRow(std::move(row));
    }
    sources.Register("frdsPaymentOutput", paymentOutput);

    // The client page has its own list of products, which may differ from that of the realization
    // page, so quantity1 here need not be the same product as quantity1 there.
    const std::size_t m = tables.clientColumns.size();
    std::vector<std::string> clientNames = {"name", "totalQuantity", "totalSum"};
    for (const std::string& name : Indexed({"quantity", "sum"}, m))
        clientNames.push_back(name);
    std::vector<const TMixClientRow*> clientRows;
    for (const TMixClientRow& r : tables.clients)
        clientRows.push_back(&r);
    // The page lists clients by name, while the table is in order of code; the stable sort leaves
    // clients of the same name in order of code. Pointers are sorted so that the tables stay
    // unchanged.
    std::stable_sort(clientRows.begin(), clientRows.end(),
                     [](const TMixClientRow* a, const TMixClientRow* b) { return a->name < b->name; });
    auto clients = Source(clientNames);
    for (const TMixClientRow* r : clientRows) {
        std::vector<Variant> row = {Variant(r->name), Variant(r->totalQuantity), Variant(r->totalSum)};
        for (std::size_t i = 0; i < m; ++i) {
            row.push_back(Variant(r->quantity.at(i)));
            row.push_back(Variant(r->sum.at(i)));
        }
        clients->AddRow(std::move(row));
    }
    sources.Register("frdsClients", clients);
}

// Runs the whole operation in a fixed order: choose the shifts, replay, build layout and sources
// from the finished tables, then prepare and preview. If the choice or the replay returns false it
// ends there and no report appears.
void MakeMixedReport(TevReports& reports, const TEvReportPeriod& period, const std::string& periodText)
{
    TEvReportsHost& host = reports.Host();
    LoadProductInfo(*host.db);
    // A copy, because ChooseRelays may narrow the period and the caller's one is const. Everything
    // after it, the titles included, has to use the chosen period.
    TEvReportPeriod chosen = period;
    if (!reports.ChooseRelays(chosen, periodText))
        return;
    // The builder stays alive to the end of the function, which the reference to its tables below
    // depends on.
    TMixedDataBuilder builder(nullptr, chosen, *host.db);
    const std::string chosenText = PeriodText(chosen.begin, chosen.end);
    // The tables are read only past this check, since after a false result they may be incomplete.
    if (!reports.RunCollector(builder, "Отчет по сменам за <b>" + chosenText + "</b>", "Обрабатываются события..."))
        return;
    const TMixedTables& tables = builder.Tables();

    // The column groups go into the layout here, on the main thread, now
    // that the collector has finished.
    RegisterMixedReportLayout();
    // Registration comes first so that the built-in layout can be found under this name.
    const report::TResolvedTemplate base = report::ResolveTemplate({}, kMixedReportName);
    // Layout and sources are built from the same tables. With three products the layout refers to
    // quantity0 to quantity2, and the source has exactly these fields; mixing tables of two runs
    // would break that match.
    const report::TReportTemplate layout = BuildMixedLayout(base.tmpl, tables);
    report::TReportDataSources sources;
    RegisterMixedSources(sources, tables);
    report::TReportEngine engine(layout, sources);
    // The variables used in the texts, such as reportPeriod in the title, must be set before
    // Prepare, which produces the finished pages. The text of the narrowed period is passed, not
    // the periodText the user started from.
    reports.SetReportVariables(engine, chosenText);
    SetFuelDocumentsVariables(engine);
    const std::unique_ptr<report::TPreparedReport> prepared = engine.Prepare();
    report::ReportOutput()->Preview(*prepared, report::TPreviewRequest{});
}

}  // namespace station::ev
