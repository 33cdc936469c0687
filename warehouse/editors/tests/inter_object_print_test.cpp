// The prints of the request (plain and by providers, the analysis' line
// only after an analysis on its page), the transfer (internal, with VAT,
// TORG-13 at cost or retail prices) and the receipt from another object:
// their tables, variables and prepared pages.
#include "warehouse/editors/inter_object_print.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/report/report_templates.h"
#include "platform/rtl/variant_convert.h"
#include "warehouse/documents/tests/para_kinds_fixture.h"

namespace warehouse::editors {
namespace {

// Checks the print code on two levels: first the table rows and variables built from a print
// structure, then the text of the report prepared from the same structure. The fixture fills a
// trade database with units, names and a VAT rate, and registers the layouts before each test. The
// request test adds receipts, from which the last provider of a ware is found, while the transfer
// test needs only the catalogue. Both tests change one structure step by step, so later checks
// depend on the fields set earlier.
class InterObjectPrint : public warehouse::testing::KindsTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the statements below need its database and its
        // wares.
        KindsTest::SetUp();
        RegisterInterObjectReportLayouts();
        // The description, 796, is what the transfer table later gives in its okei column.
        Sql("insert into UnitDict (Code, Name, Description) values (1, 'шт', '796')");
        // There is no where clause, so each ware gets unit 1 and the 20 % rate on which the VAT
        // sums below rest.
        Sql("update Wares set Units = 1, NDS = 20");
        // The three names run against the codes: by name the order is 103, 102, 101, so sorting by
        // name can be told from the order of the lines.
        Sql("update Wares set Name = 'Яблоки' where Code = 101");
        Sql("update Wares set Name = 'Груши' where Code = 102");
        Sql("update Wares set Name = 'Абрикосы' where Code = 103");
    }
    void Receipt(int code, const char* at, int provider, int ware, int flags = 0)
    {
        Sql("insert into wareComings (code, docNo, dateTime, providerCode, isInternal, flags, isComplete, fMainStore) "
            "values (" +
            std::to_string(code) + ", 'П', '" + at + "', " + std::to_string(provider) + ", 0, " +
            std::to_string(flags) + ", 1, 0)");
        Sql("insert into waresInComings (code, wareComingCode, wareCode, incAmount, incPrice) values (" +
            std::to_string(code * 10) + ", " + std::to_string(code) + ", " + std::to_string(ware) + ", 1, 10)");
    }
    // Knows two codes only: 3 with full details and 6 with a name that is just a space. Any other
    // code, such as 5, gives nullopt.
    static TProviderLookup Providers()
    {
        return [](std::int32_t code) -> std::optional<TProviderContractor> {
            if (code == 3) return TProviderContractor{"Ромашка", "ООО \"Ромашка\"", "г. Тула, ул. Садовая, 3"};
            if (code == 6) return TProviderContractor{" ", "", ""};
            return std::nullopt;
        };
    }
    static bool Has(const report::TPreparedReport& r, const std::string& text) { return !r.FindText(text, false).empty(); }
};

TEST_F(InterObjectPrint, RequestLinesByNameOrByProviderAndTheirHeader)
{
    // 101: last received from 3 (an older receipt from 5 and a later
    // request do not count); 102: never; 103: from 6 whose name is blank.
    Receipt(1, "2026-11-01 10:00:00", 5, 101);
    Receipt(2, "2026-12-01 10:00:00", 3, 101);
    // The latest date for ware 101, but with flags 1; if it counted, provider 5 would take the
    // place of 3.
    Receipt(3, "2026-12-20 10:00:00", 5, 101, 1);
    Receipt(4, "2026-12-02 10:00:00", 6, 103);
    EXPECT_EQ(LastProviderOf(101, Providers()), "Ромашка");
    EXPECT_EQ(LastProviderOf(102, Providers()), "<неизвестен>");
    EXPECT_EQ(LastProviderOf(103, Providers()), "<6>");
    // With no lookup at all the code in angle brackets still stands in for the name, as it does
    // for a blank one.
    EXPECT_EQ(LastProviderOf(103, {}), "<6>");

    TRequestPrint r;
    r.docNo = "З-5";
    r.receiverCode = 4;
    r.supplierCode = 3;
    r.lines = {{101, 3}, {102, 2}, {103, 1}};
    r.provider = Providers();
    const TReportTable plain = RequestReportWares(r, false);
    ASSERT_EQ(plain.rows.size(), 3u);
    // Finds a column's index by its field name. A name not in the table would give the number of
    // fields, one past the last column, so the names used must exist.
    const auto col = [&plain](const std::string& f) {
        return static_cast<std::size_t>(std::find(plain.fields.begin(), plain.fields.end(), f) - plain.fields.begin());
    };
    EXPECT_EQ(rtl::VarToStr(plain.rows[0][col("name")]), "Абрикосы") << "ordered by name";
    EXPECT_EQ(rtl::VarToStr(plain.rows[2][col("unitsName")]), "шт");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(plain.rows[2][col("requestedQuantity")]), 3);
    // The request line holds only the ware and the quantity 3; the price of 50 is the ware's own
    // from the base fixture.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(plain.rows[2][col("price")]), 50);
    const TReportTable byProvider = RequestReportWares(r, true);
    std::vector<std::string> order;
    // The column indexes come from the plain table, so both tables must have the same fields in
    // the same order.
    for (const auto& row : byProvider.rows)
        order.push_back(rtl::VarToStr(row[col("providerName")]) + " " + rtl::VarToStr(row[col("name")]));
    EXPECT_EQ(order, (std::vector<std::string>{"<6> Абрикосы", "<неизвестен> Груши", "Ромашка Яблоки"}));

    TReportVariables v = RequestReportVariables(r);
    EXPECT_EQ(rtl::VarToStr(v["DT"]), "<не поведен>");
    EXPECT_EQ(rtl::VarToStr(v["receiverName"]), "АЗС 4");
    EXPECT_EQ(rtl::VarToStr(v["SupplierFullName"]), "ООО \"Ромашка\"");
    EXPECT_EQ(rtl::VarToStr(v["SupplierAddress"]), "г. Тула, ул. Садовая, 3");

    // The analysis' line: only on the analysis page after an analysis ran.
    struct TCase {
        bool page;
        int days;
        bool dates;
        bool shown;
    };
    // Each of the first three cases lacks one condition: the page, the planning days or the dates.
    // Only the last has all three and shows the line.
    for (const TCase c : {TCase{false, 14, true, false}, TCase{true, 0, true, false}, TCase{true, 14, false, false},
                          TCase{true, 14, true, true}}) {
        // A copy for each case, so the dates of one don't carry over to the next.
        TRequestPrint a = r;
        a.analysisPage = c.page;
        a.planningDays = c.days;
        if (c.dates) {
            a.analysisBegin = rtl::EncodeDate(2026, 12, 16);
            a.analysisEnd = rtl::EncodeDate(2026, 12, 30);
        }
        EXPECT_EQ(rtl::VarToBool(RequestReportVariables(a)["BySalesAnalysis"]), c.shown);
        auto prepared = PrepareRequestReport(report::ResolveTemplate({}, kRequestReportLayout).tmpl, a, false);
        ASSERT_TRUE(prepared);
        EXPECT_TRUE(Has(*prepared, "Заявка № З-5 от <не поведен>"));
        EXPECT_TRUE(Has(*prepared, "Груши"));
        EXPECT_EQ(Has(*prepared, "По анализу продаж с 16.12.2026 по 30.12.2026, период планирования 14 дн."), c.shown)
            << c.page << c.days << c.dates;
    }
    // Setting the creation time is enough to replace the placeholder in DT.
    r.createdAt = rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0);
    EXPECT_NE(rtl::VarToStr(RequestReportVariables(r)["DT"]), "<не поведен>");
    auto grouped = PrepareRequestReport(report::ResolveTemplate({}, kRequestByProvidersLayout).tmpl, r, true);
    ASSERT_TRUE(grouped);
    const auto texts = grouped->PageTexts(0);
    // Gives the position of a whole text on the page; an absent one gets texts.size(), after all
    // those found.
    const auto at = [&texts](const std::string& t) {
        return std::find(texts.begin(), texts.end(), t) - texts.begin();
    };
    // Checked first, since the comparisons below mean something only if this heading is on the
    // page.
    ASSERT_LT(at("Поставщик: Ромашка"), static_cast<long>(texts.size()));
    EXPECT_LT(at("Поставщик: <неизвестен>"), at("Груши"));
    EXPECT_LT(at("Груши"), at("Поставщик: Ромашка"));
    EXPECT_LT(at("Поставщик: Ромашка"), at("Яблоки"));
}

TEST_F(InterObjectPrint, TransferFormsAndTheReceiptFromAnotherObject)
{
    TMovedPrint m;
    m.docNo = "П-7";
    m.senderCode = 4;
    m.receiverCode = 4;
    // The numbers used below are quantity, cost and retail price: 2 at 30 and 50, then 1.5 at 12
    // and 20.
    m.lines = {{101, "", 2, 30, 50, 0}, {102, "Груши свои", 1.5, 12, 20, 0}};
    const TReportTable t = MovedLinesTable(m);
    ASSERT_EQ(t.rows.size(), 2u);
    const auto col = [&t](const std::string& f) {
        return static_cast<std::size_t>(std::find(t.fields.begin(), t.fields.end(), f) - t.fields.begin());
    };
    EXPECT_EQ(rtl::VarToInt(t.rows[1][col("RN")]), 2);
    EXPECT_EQ(rtl::VarToStr(t.rows[0][col("wareName")]), "Яблоки") << "the catalogue's name when none is given";
    EXPECT_EQ(rtl::VarToStr(t.rows[1][col("wareName")]), "Груши свои");
    EXPECT_EQ(rtl::VarToStr(t.rows[0][col("okei")]), "796");
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][col("selfSumm")]), 60);
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][col("retailSumm")]), 100);
    // The VAT is contained in the cost sum, not added to it: 60 x 20 / 120 = 10.
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[0][col("ndsSumm")]), 10) << "20 % within 60";
    EXPECT_DOUBLE_EQ(rtl::VarToDouble(t.rows[1][col("torgPrice")]), 20) << "retail unless at cost";
    EXPECT_EQ(rtl::VarToStr(MovedVariables(m)["createdAt"]), "документ не проведён");

    // The lambda returns a value, so it can't use ASSERT_TRUE; a failure is recorded with the
    // layout's name.
    const auto prepare = [](const char* layout, const TMovedPrint& p) {
        auto r = PrepareMovedReport(report::ResolveTemplate({}, layout).tmpl, p);
        EXPECT_TRUE(r) << layout;
        return r;
    };
    auto internal = prepare(kMovementReportLayout, m);
    EXPECT_TRUE(Has(*internal, "Перемещение товара № П-7 от документ не проведён"));
    EXPECT_TRUE(Has(*internal, "Получатель: АЗС 4"));
    EXPECT_TRUE(Has(*internal, "Итого по учетным ценам:"));
    EXPECT_TRUE(Has(*internal, "78,00")) << "60 + 18";
    EXPECT_FALSE(Has(*internal, "В том числе НДС:"));
    // The same transfer with only this switch changed: the VAT is 10 from the first line and 18 x
    // 20 / 120 = 3 from the second.
    m.printNDS = true;
    auto withVat = prepare(kMovementReportLayout, m);
    EXPECT_TRUE(Has(*withVat, "В том числе НДС:"));
    EXPECT_TRUE(Has(*withVat, "13,00")) << "10 + 3";

    m.createdAt = rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0);
    auto torgRetail = prepare(kMovementTorg13Layout, m);
    EXPECT_TRUE(Has(*torgRetail, "Унифицированная форма № ТОРГ-13"));
    EXPECT_TRUE(Has(*torgRetail, "130,00")) << "2 x 50 + 1.5 x 20";
    EXPECT_TRUE(Has(*torgRetail, "Дата составления: 29.12.2026 10:00:00"));
    // Moves the form from retail to cost prices, so the total goes from 130 to 60 + 18 = 78 and
    // the retail one must be gone.
    m.torgSelfPrice = true;
    auto torgCost = prepare(kMovementTorg13Layout, m);
    EXPECT_TRUE(Has(*torgCost, "78,00"));
    EXPECT_FALSE(Has(*torgCost, "130,00"));

    TMovedPrint c;
    c.docNo = "П-7";
    c.senderCode = 4;
    // Sending and receiving times differ by a day, so the print shows which one goes into the
    // title and which into the sent line.
    c.sentAt = rtl::EncodeDateTime(2026, 12, 28, 9, 0, 0, 0);
    c.createdAt = rtl::EncodeDateTime(2026, 12, 29, 10, 0, 0, 0);
    c.lines = {{101, "Яблоки", 2, 30, 55, 50}};
    auto coming = prepare(kIntComingReportLayout, c);
    EXPECT_TRUE(Has(*coming, "Внутренний приём товара № П-7 от 29.12.2026 10:00:00"));
    EXPECT_TRUE(Has(*coming, "Отправлено: 28.12.2026 09:00:00"));
    // The sum uses 55; the last value of the line, 50, would give 100, and the cost of 30 would
    // give 60.
    EXPECT_TRUE(Has(*coming, "110,00")) << "2 x 55 at the new price";
}

}  // namespace
}  // namespace warehouse::editors
