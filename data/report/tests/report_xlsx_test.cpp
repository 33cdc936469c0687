/*
 * Checks that the spreadsheet, plain text and CSV exports agree with the rows ReportRows gives for
 * the same report. The workbook is written to memory, opened as a zip, parsed and turned back into
 * rows of strings. The text exports are compared character by character on small hand-placed
 * reports, and the CSV line count is checked on a full one.
 */
#include "data/report/report_xlsx.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/streams/zip.h"
#include "core/xml/xml_document.h"
#include "data/report/report_engine.h"
#include "data/report/report_text_export.h"
#include "platform/os/tests/test_folder.h"
#include "data/report/report_xml.h"
#include "data/report/tests/shift_report_fixture.h"

namespace report {
namespace {

// A missing entry gives an empty string, the same as an entry without content, so presence is
// checked separately through IndexOf.
std::string Entry(core::TZip& zip, const char* name)
{
    const int index = zip.IndexOf(name, false);
    if (index < 0) return std::string();
    rtl::TMemoryStream out;
    zip.Extract(index, out);
    return out.Data();
}

TEST(XlsxExport, WorkbookIsAZipWhoseSheetHoldsTheReportRows)
{
    const auto report = testing::PrepareShiftReport(60, "АЗС");

    rtl::TMemoryStream file;
    ExportXlsx(*report, file);
    // Writing moved the stream's position, so it goes back to the start before the zip is opened
    // on it.
    file.SetPosition(0);
    core::TZip zip;
    zip.OpenOn(file);
    for (const char* part : {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
                             "xl/worksheets/sheet1.xml"}) {
        EXPECT_GE(zip.IndexOf(part, false), 0) << part;
    }
    core::TXMLDocument workbook;
    ASSERT_TRUE(workbook.LoadFromString(Entry(zip, "xl/workbook.xml")));
    EXPECT_EQ(workbook.GetNodeByPath("workbook/sheets/sheet")->AttrByName("name")->GetValue(), "Сменный отчет");

    core::TXMLDocument sheet;
    ASSERT_TRUE(sheet.LoadFromString(Entry(zip, "xl/worksheets/sheet1.xml")));
    const core::TXMLNode* data = sheet.GetNodeByPath("worksheet/sheetData");
    ASSERT_NE(data, nullptr);
    // Read the sheet back: cell reference -> text or number.
    std::vector<std::vector<std::string>> rows;
    for (std::int32_t r = 0; r < data->GetChildCount(); ++r) {
        const core::TXMLNode* row = data->GetChild(r);
        // Row numbers start at 1 and must have no gaps, so child 0 carries "1".
        EXPECT_EQ(row->AttrByName("r")->GetValue(), std::to_string(r + 1));
        std::vector<std::string> cells;
        for (std::int32_t c = 0; c < row->GetChildCount(); ++c) {
            const core::TXMLNode* cell = row->GetChild(c);
            const core::TXMLNode* v = cell->ChildByName("v");
            if (v) {
                // The "#" marks a cell stored as a number, so 10.00 as a number cannot pass for
                // the text "10.00".
                cells.push_back("#" + v->GetValue());
                continue;
            }
            const core::TXMLNode* is = cell->ChildByName("is");
            // Any cell without a number must hold its text inline; the asserts stop the test
            // before a null node is used.
            ASSERT_NE(is, nullptr);
            ASSERT_NE(is->ChildByName("t"), nullptr);
            cells.push_back(is->ChildByName("t")->GetValue());
        }
        rows.push_back(cells);
    }
    const auto expected = ReportRows(*report);
    ASSERT_EQ(rows.size(), expected.size());
    // The title row, the column header once per page, the first product and
    // its first sale with numbers as numbers; no page header or footer.
    EXPECT_EQ(rows[0], std::vector<std::string>{"Сменный отчет АЗС"});
    EXPECT_EQ(rows[1], (std::vector<std::string>{"ТРК", "Объем, л", "Сумма"}));
    EXPECT_EQ(rows[2], std::vector<std::string>{"Вид: Бензин"});
    EXPECT_EQ(rows[3], std::vector<std::string>{"АИ-92"});
    EXPECT_EQ(rows[4], (std::vector<std::string>{"ТРК 1 #1", "#10.00", "#505.00"}));
    int sales = 0;
    for (const auto& row : rows) {
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row[0].find("стр. "), std::string::npos);
        EXPECT_EQ(row[0].find("Станция"), std::string::npos);
        // Matches only at the start of the cell. The blank after ТРК matters: the column header is
        // exactly "ТРК" and must not count as a sale.
        if (row[0].rfind("ТРК ", 0) == 0) ++sales;
    }
    EXPECT_EQ(sales, 60);
}

TEST(XlsxExport, ColumnNames)
{
    // Columns count from 0 and the letters have no zero digit: A to Z cover 0 to 25, the 676
    // two-letter names cover 26 to 701, and 702 starts the three-letter ones.
    const std::pair<int, const char*> cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [column, name] : cases) EXPECT_EQ(ColumnName(column), name) << column;
}

}  // namespace
}  // namespace report

namespace report {
namespace {

// Builds a one-page report from x, y and text; the remaining item fields keep their defaults.
TPreparedReport Lines(std::initializer_list<std::tuple<int, int, const char*>> items)
{
    TPreparedReport r;
    r.title = "Отчет";
    r.pages.emplace_back();
    for (const auto& [x, y, text] : items) {
        TPageItem item;
        item.x = x;
        item.y = y;
        item.text = text;
        r.pages.back().items.push_back(item);
    }
    return r;
}

// The plain-text and CSV exports hold the spreadsheet's rows: text columns
// padded by characters, CSV cells quoted when they must be.
TEST(TextExports, PlainTextAndCsvHoldTheRowsOfTheSheet)
{
    // Items with the same y form a row, and the distinct x values 0, 300 and 600 form the columns.
    const TPreparedReport r = Lines({{0, 0, "Нефтепродукт"}, {300, 0, "Литры"}, {0, 20, "АИ-95"}, {300, 20, "1 250,5"},
                                     {0, 40, "Итого; \"все\""}, {300, 40, "строка\nвторая"}, {600, 60, "x"}});
    // Each column is as wide as its longest cell plus one blank: 12 + 1 and 13 + 1 put the lone x
    // after 27 blanks. A line feed inside a cell becomes a blank, so a row stays on one line.
    EXPECT_EQ(ReportText(r),
              "Нефтепродукт Литры\r\n"
              "АИ-95        1 250,5\r\n"
              "Итого; \"все\" строка вторая\r\n"
              "                           x\r\n");
    // A cell holding a semicolon, quote or line feed is quoted, with inner quotes doubled and the
    // line feed kept. The last row has nothing in its first two columns, hence two leading
    // semicolons.
    EXPECT_EQ(ReportCsv(r),
              "Нефтепродукт;Литры\r\n"
              "АИ-95;1 250,5\r\n"
              "\"Итого; \"\"все\"\"\";\"строка\nвторая\"\r\n"
              ";;x\r\n");
    // The shift report: one CSV line per sheet row, cell for cell.
    const auto shift = testing::PrepareShiftReport(60, "АЗС");
    const std::vector<std::vector<std::string>> rows = ReportRows(*shift);
    const std::string csv = ReportCsv(*shift);
    std::size_t lines = 0;
    // Counts only CR LF pairs, so a bare line feed inside a quoted cell would not add a line.
    for (std::size_t p = csv.find("\r\n"); p != std::string::npos; p = csv.find("\r\n", p + 2)) ++lines;
    EXPECT_EQ(lines, rows.size());
    // A report without pages gives no output at all, not even a line end.
    EXPECT_TRUE(ReportCsv(TPreparedReport{}).empty());
    EXPECT_TRUE(ReportText(TPreparedReport{}).empty());
}

TEST(TextExports, TheOutputServiceWritesThemByExtension)
{
    const std::string folder = os::testing::FreshTestFolder("text_exports");
    const TPreparedReport r = Lines({{0, 0, "А"}, {100, 0, "Б"}});
    ExportCsvFile(r, folder + "/r.csv");
    ExportTextFile(r, folder + "/r.txt");
    // The comparison is by bytes, so a byte order mark ahead of the first letter would fail it.
    EXPECT_EQ(os::testing::ReadFileBytes(folder + "/r.csv"), "А;Б\r\n");
    EXPECT_EQ(os::testing::ReadFileBytes(folder + "/r.txt"), "А Б\r\n");
}

}  // namespace
}  // namespace report
