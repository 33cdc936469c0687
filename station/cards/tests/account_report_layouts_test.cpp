// The account reports on the page model: the summary balance with its
// negative final balance highlighted, the fuel summary's groups and totals,
// the protocol with and without its fuelings, and a template file of the
// original engine counting as absent.
#include "station/cards/account_report_layouts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "platform/db/sqlite_desk_connection.h"
#include "platform/rtl/variant_convert.h"
#include "platform/os/tests/test_folder.h"

namespace station {
namespace {

using rtl::Currency;

// Prepares account reports from hand-built figures and checks the text they print. All joins the
// texts of every page, each followed by "|", so one expected substring fixes the values, their
// order and that nothing stands between them. Context supplies the names and the period printed in
// the headings, plus the folder where a template is looked for; the last two tests put a file
// there, the others leave the folder empty.
std::string All(const report::TPreparedReport& r)
{
    std::string s;
    for (std::size_t p = 0; p < r.pages.size(); ++p)
        for (const auto& t : r.PageTexts(p)) s += t + "|";
    return s;
}

// The values go by position: template folder, organisation, station, period, client. The heading
// and template checks below depend on this order.
TAccountReportContext Context(const std::string& folder = "")
{
    return {folder, "ООО Нефть", "АЗС 7", "01.03.2026 - 31.03.2026", "ООО Ромашка"};
}

TEST(AccountReportLayouts, SummaryBalanceListsTheClientsWithTheirTotals)
{
    // The figures are initial balance, paid, received and final balance: 200 + 200 - 450 = -50.
    // The second client has 100 and no movements, so it stays at 100.
    TBalanceRow a{1, "Альфа", Currency::FromInt(200), Currency::FromInt(200), Currency::FromInt(450),
                  Currency::FromInt(-50)};
    TBalanceRow b{2, "Бета", Currency::FromInt(100), Currency(), Currency(), Currency::FromInt(100)};
    const auto report = PrepareSummaryBalance(Context(), {a, b});
    const std::string all = All(*report);
    EXPECT_NE(all.find("ООО Нефть АЗС 7|Сводный баланс за 01.03.2026 - 31.03.2026|"), std::string::npos) << all;
    EXPECT_NE(all.find("Альфа|200,00|200,00|450,00|-50,00|"), std::string::npos) << all;
    // Each total is the sum of its column; the final balances give -50 + 100 = 50.
    EXPECT_NE(all.find("Итого|300,00|200,00|450,00|50,00|"), std::string::npos) << all;
    // The flag stays false when no item carries the text, so a missing figure fails as well as an
    // uncoloured one. Either byte order of pure red is accepted.
    bool red = false;
    for (const auto& item : report->pages[0].items)
        if (item.text == "-50,00") red = item.color == 0xFF0000 || item.color == 0x0000FF;
    EXPECT_TRUE(red) << "a negative final balance is highlighted";
}

TEST(AccountReportLayouts, FuelSummaryGroupsByClient)
{
    TFuelSummary s;
    s.products = {92, 95};
    s.productNames = {{92, "АИ-92"}, {95, "АИ-95"}};
    s.clients = {{1, "Альфа"}, {2, "Бета"}};
    // Client 1 has no cell for product 95, and the expected text for that client shows no line for
    // it rather than a zero line.
    s.cells[{1, 92}] = {10, Currency::FromInt(500)};
    s.cells[{2, 92}] = {2, Currency::FromInt(100)};
    s.cells[{2, 95}] = {1, Currency::FromInt(60)};
    // The grand totals are set by hand to match the cells: 10 + 2 + 1 = 13 and 500 + 100 + 60 =
    // 660.
    s.totalAmount = 13;
    s.totalCost = Currency::FromInt(660);
    const std::string all = All(*PrepareFuelSummary(Context(), s));
    EXPECT_NE(all.find("Альфа|АИ-92|10|500,00|Итого по клиенту|10|500,00|"), std::string::npos) << all;
    // The client subtotal is not in the input, so the report has to add it up: 2 + 1 = 3 and 100 +
    // 60 = 160.
    EXPECT_NE(all.find("Бета|АИ-92|2|100,00|АИ-95|1|60,00|Итого по клиенту|3|160,00|"), std::string::npos) << all;
    EXPECT_NE(all.find("Итого|13|660,00|"), std::string::npos) << all;
}

TEST(AccountReportLayouts, TheProtocolHidesItsFuelingsInSummaryOnlyMode)
{
    const std::vector<TProtocolAccount> accounts = {{5, "Иванов", "А123ВС"}};
    // Half a day added to the date makes the time 12:00, which the checks below look for.
    const std::vector<TProtocolFueling> fuelings = {
        {5, rtl::EncodeDate(2026, 3, 5) + rtl::TDateTime(0.5).Value(), 2, "АИ-92", 10, Currency::FromInt(500)}};
    const std::vector<TClientSummaryRow> summary = {{92, Currency::FromInt(50), 10, Currency::FromInt(500), "АИ-92"}};
    // With both flags false the fuelings are printed and the client totals are not; with both true
    // it is the other way round.
    const std::string full = All(*PrepareFuelingsProtocol(Context(), accounts, fuelings, summary, false, false));
    EXPECT_NE(full.find("Ведомость клиента ООО Ромашка за 01.03.2026 - 31.03.2026|"), std::string::npos) << full;
    EXPECT_NE(full.find("Счет  5|Водитель: Иванов|А/М: А123ВС|"), std::string::npos) << full;
    EXPECT_NE(full.find("05.03.26 12:00|2|АИ-92|50,00|10|500,00|"), std::string::npos) << full;
    EXPECT_EQ(full.find("Итоги по клиенту"), std::string::npos);
    const std::string brief = All(*PrepareFuelingsProtocol(Context(), accounts, fuelings, summary, true, true));
    EXPECT_EQ(brief.find("05.03.26 12:00"), std::string::npos) << brief;
    EXPECT_NE(brief.find("Итоги по клиенту|АИ-92|50,00|10|500,00|"), std::string::npos) << brief;
}

TEST(AccountReportLayouts, AnOriginalTemplateFileCountsAsAbsent)
{
    const std::string folder = os::testing::FreshTestFolder("AccountReportLayouts_Original");
    std::filesystem::create_directories(std::filesystem::path(folder) / "aureps");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the report looks for it. The name must be the one the summary balance uses for its
    // template.
    std::ofstream(std::filesystem::path(folder) / "aureps" / "sumBalRep.frf") << "FRF2\x01\x02garbage";
    const std::string all = All(*PrepareSummaryBalance(Context(folder), {}));
    // The heading can only come from the built-in layout, since the file holds no such text.
    EXPECT_NE(all.find("Сводный баланс за"), std::string::npos) << all;
}

// The account library as a template of the installation calls it: the
// flags of the report being printed, the context's names and AUSQL, which
// only reads.
TEST(AccountReportLayouts, TheAccountLibraryInATemplate)
{
    // All cases share one folder and one in-memory database, so damage done by one statement would
    // show in the cases after it and in the final count.
    const std::string folder = os::testing::FreshTestFolder("AccountReportLayouts_Library");
    std::filesystem::create_directories(std::filesystem::path(folder) / "aureps");
    db::TSqliteDeskConnection database{":memory:"};
    database.Exec("CREATE TABLE Clients (Code INTEGER, Name CHAR(40))");
    database.Exec("INSERT INTO Clients VALUES (1, 'ООО Ромашка'), (2, 'ИП Петров')");
    struct TCase {
        const char* name;
        std::string expression;
        bool withDatabase;
        std::string expected;
    };
    const std::vector<TCase> cases = {
        {"flags of a one-account report", "[SUMMARYONLY]/[SHOWSUMMARY]", true, "0/0"},
        {"names of the context", "[ORGANIZATIONNAME]; [AFSNAME]; [CURCLIENTNAME]", true,
         "ООО Нефть; АЗС 7; ООО Ромашка"},
        {"names read as variables too", "[PERIODSTR]", true, "01.03.2026 - 31.03.2026"},
        {"a query", "[AUSQL('select count(*) from Clients')]", true, "2"},
        {"a query without rows gives null", "[AUSQL('select Name from Clients where Code = 9')]", true, ""},
        {"no database", "[AUSQL('select count(*) from Clients')]", false, ""},
        {"a writing statement is refused", "[AUSQL('delete from Clients')]", true, ""},
        {"a second statement is refused", "[AUSQL('select 1; drop table Clients')]", true, ""},
    };
    for (const TCase& c : cases) {
        // Each pass truncates and rewrites the same template. The expression goes unescaped into
        // an attribute in double quotes, so a case may use single quotes but not double ones.
        std::ofstream(std::filesystem::path(folder) / "aureps" / "sumBalRep.frf", std::ios::trunc)
            << R"(<nr-report version="1" name="sumBalRep"><band kind="title" height="60">)"
            << R"(<text left="0" top="0" width="1900" height="50" text="{)" << c.expression
            << R"(}"/></band></nr-report>)";
        // A fresh context per case keeps the database pointer of an earlier case from leaking into
        // the one without a database.
        TAccountReportContext context = Context(folder);
        if (c.withDatabase) context.database = &database;
        const std::string all = All(*PrepareSummaryBalance(context, {}));
        // The braces are plain text around the expression, so an empty answer still prints "{}"
        // and differs from a text that was not printed at all.
        EXPECT_EQ(all, "{" + c.expected + "}|") << c.name;
    }
    // Checked after the loop: the delete would leave 0 rows, and the drop would leave no table to
    // query.
    EXPECT_EQ(rtl::VarToInt(database.Query("select count(*) from Clients").Rows.at(0).at(0)), 2)
        << "nothing deleted or dropped";
    // The comparison covers the order of the names too, so a new function has to be added here at
    // its place.
    EXPECT_EQ(TAuFrFunctionLibrary::FunctionNames(),
              (std::vector<std::string>{"SUMMARYONLY", "SHOWSUMMARY", "ORGANIZATIONNAME", "AFSNAME", "PERIODSTR",
                                        "CURCLIENTNAME", "AUSQL"}));
}

}  // namespace
}  // namespace station
