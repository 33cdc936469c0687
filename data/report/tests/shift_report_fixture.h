// A shift-report-like layout over in-memory tables, shared by the engine,
// template and prepared-report tests: products grouped by kind (master),
// their sales (detail), sums per product, per kind and for the report, and
// "стр. N из M" in the page header.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/db/mem_table.h"
#include "data/report/report_data.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "platform/rtl/format.h"

namespace report::testing {

// The XML declaration follows the opening parenthesis directly, since nothing may precede it in a
// document. Columns add up to the printable width: 600 + 600 + 700 = 1900 = 2100 - 100 - 100. The
// group footer and the summary stand outside the Sales band and so name 'Sales' in their sums,
// while the detail's own footer does not need to. Tests index bands and objects by position, so
// adding or reordering them here changes what those tests look at.
inline constexpr char kShiftLayout[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<nr-report version="1" name="ShiftDemo" title="Сменный отчет">
  <page width="2100" height="2970" left="100" top="100" right="100" bottom="100"/>
  <variable name="Caption" category="Отчет" expr="'Сменный отчет ' || Station"/>
  <band kind="title" height="100">
    <text left="0" top="0" width="1900" height="80" size="14" bold="1" align="center" text="[Caption]"/>
  </band>
  <band kind="page-header" height="60">
    <text left="1400" top="0" width="500" height="50" align="right" text="стр. [PAGE] из [TOTALPAGES]"/>
  </band>
  <band kind="column-header" height="60">
    <text left="0" top="0" width="600" height="50" frame="ltrb" text="ТРК"/>
    <text left="600" top="0" width="600" height="50" frame="ltrb" text="Объем, л"/>
    <text left="1200" top="0" width="700" height="50" frame="ltrb" text="Сумма"/>
  </band>
  <data name="Products" source="Products" height="60">
    <group condition="Kind">
      <header height="60"><text left="0" top="0" width="1900" height="50" bold="1" text="Вид: [Kind]"/></header>
      <footer height="60"><text left="0" top="0" width="1900" height="50" bold="1"
        text="Итого [Kind]: [SUM(Amount, 'Sales')]" format="0.00"/></footer>
    </group>
    <text left="0" top="0" width="1900" height="50" text="[ProductName]"/>
    <data name="Sales" source="Sales" master-fields="ProductId=ProductId" height="50">
      <text left="0" top="0" width="600" height="45" text="ТРК [Pump] #[LINE]"/>
      <text left="600" top="0" width="600" height="45" align="right" format="0.00" text="[Volume]"/>
      <text left="1200" top="0" width="700" height="45" align="right" format="0.00" text="[Amount]"/>
      <footer height="60"><text left="0" top="0" width="1900" height="50"
        text="Итого по [ProductName]: [SUM(Amount)]" format="0.00"/></footer>
    </data>
  </data>
  <band kind="summary" height="120">
    <text left="0" top="0" width="1900" height="50" format="0.00" text="Всего: [SUM(Amount, 'Sales')]"/>
    <text left="0" top="60" width="1900" height="50" text="Продаж: [COUNT(Amount, 'Sales')]"/>
  </band>
  <band kind="page-footer" height="60">
    <text left="0" top="0" width="1900" height="50" text="Станция [Station]"/>
  </band>
</nr-report>
)";

// One row of the product table; price is not stored there, it only turns a sale's volume into its
// amount.
struct TProduct {
    int id;
    const char* name;
    const char* kind;
    double price;
};

// Sorted by kind, as the layout's group expects.
inline const std::vector<TProduct>& Products()
{
    // TShiftTables picks a product by i % 3, so this list must keep at least three rows. A fourth
    // would never be sold, and KindTotal for its kind would throw. Rows of one kind must stay
    // adjacent, or the group would split.
    static const std::vector<TProduct> p = {
        {1, "АИ-92", "Бензин", 50.5}, {2, "АИ-95", "Бензин", 55.25}, {3, "ДТ", "Дизель", 60.0}};
    return p;
}

// Sale i: product 1 + i % 3, pump 1 + i % 6, volume 10 + i % 7.
struct TShiftTables {
    // The tables belong to this object, so it has to stay alive while a report is being prepared
    // from them.
    data::TMemTable products;
    data::TMemTable sales;
    // Expected sums by product id, computed beside the table.
    std::map<int, double> amountByProduct;
    // Like amountByProduct, holds an entry only for products with at least one sale, because
    // entries appear on first use in the constructor.
    std::map<int, int> countByProduct;

    // Fills both tables and the expected sums in one pass, with no randomness, so the same
    // saleCount gives the same rows. Sale i = 4, for example, is product 2, pump 5, volume 14 and
    // amount 14 x 55.25 = 773.5. A count of 0 leaves the sales table open but without rows, and
    // both maps empty.
    explicit TShiftTables(int saleCount)
    {
        products.AddField("ProductId", db::TFieldType::ftInteger);
        products.AddField("ProductName", db::TFieldType::ftString, 20);
        products.AddField("Kind", db::TFieldType::ftString, 20);
        products.Open();
        for (const TProduct& p : Products()) {
            products.Append();
            products.FieldByName("ProductId").SetAsInteger(p.id);
            products.FieldByName("ProductName").SetAsString(p.name);
            products.FieldByName("Kind").SetAsString(p.kind);
            products.Post();
        }
        sales.AddField("ProductId", db::TFieldType::ftInteger);
        sales.AddField("Pump", db::TFieldType::ftInteger);
        sales.AddField("Volume", db::TFieldType::ftFloat);
        sales.AddField("Amount", db::TFieldType::ftFloat);
        sales.Open();
        for (int i = 0; i < saleCount; ++i) {
            // Sales cycle through the products instead of being sorted by them; the report has to
            // collect each product's rows through the layout's master-fields link.
            const TProduct& p = Products()[static_cast<std::size_t>(i % 3)];
            const double volume = 10 + i % 7;
            sales.Append();
            sales.FieldByName("ProductId").SetAsInteger(p.id);
            sales.FieldByName("Pump").SetAsInteger(1 + i % 6);
            sales.FieldByName("Volume").SetAsFloat(volume);
            sales.FieldByName("Amount").SetAsFloat(volume * p.price);
            sales.Post();
            // Repeats the expression stored in Amount, so the expected sum is built from exactly
            // the same doubles as the rows.
            amountByProduct[p.id] += volume * p.price;
            ++countByProduct[p.id];
        }
    }

    // The names must match the source attributes in kShiftLayout and the 'Sales' argument of its
    // sums.
    void Register(TReportDataSources& sources)
    {
        sources.RegisterDataSet("Products", products);
        sources.RegisterDataSet("Sales", sales);
    }

    // Expected value of a group footer. It uses at(), which throws std::out_of_range when a
    // product of that kind has no sale, so three sales are the least that serves both kinds. With
    // three, "Бензин" gives 10 x 50.5 + 11 x 55.25 = 1112.75. An unknown kind gives 0.
    double KindTotal(const std::string& kind) const
    {
        double sum = 0;
        for (const TProduct& p : Products()) {
            if (kind == p.kind) sum += amountByProduct.at(p.id);
        }
        return sum;
    }

    double Total() const
    {
        double sum = 0;
        for (const auto& [id, amount] : amountByProduct) sum += amount;
        return sum;
    }
};

// Uses the same "0.00" pattern as the layout's amounts, so an expected number can be compared with
// printed text.
inline std::string Money(double v) { return rtl::FormatFloat("0.00", v); }

// The shift layout laid out over that many sales for the station.
inline std::unique_ptr<TPreparedReport> PrepareShiftReport(int sales, const std::string& station)
{
    // The locals are declared in the order they build on each other and are destroyed in reverse:
    // the engine goes first and the tables last.
    TShiftTables tables(sales);
    TReportDataSources sources;
    tables.Register(sources);
    const TReportTemplate tmpl = ReadTemplateXml(kShiftLayout).tmpl;
    TReportEngine engine(tmpl, sources);
    // Both the Caption variable's expression and the page footer read Station, so it is set before
    // Prepare.
    engine.SetVariable("Station", station);
    return engine.Prepare();
}

}  // namespace report::testing
