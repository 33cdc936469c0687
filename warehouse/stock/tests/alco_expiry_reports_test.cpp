// The alcohol remainders in decalitres at the period's end on the page
// model, and the expiry-date control: its rows, the preview with a group
// name holding a quote, the errors before the rows are formed, and the
// silent saves into the outbound folder (XLSX and PDF, a second save in
// the same minute under the next free name).
#include "warehouse/stock/alco_expiry_reports.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/report/report_output_service.h"
#include "data/report/report_xlsx.h"
#include "platform/rtl/format.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

namespace fs = std::filesystem;

// Gives each ware one row with fixed dates and prices, ordered by code so that rows can be checked
// by index. OpType varies with the ware: 10 gives 0, 11 gives 3 and the rest give 4, which covers
// two named operations and one without a name.
constexpr const char* kExpirySelect =
    "SELECT w.Code AS WareCode, w.Name, CAST('2024-03-01' AS DATE) AS CreationDate, 'П-7' AS DocNo, "
    "CAST('2024-04-01' AS DATE) AS ExpiryDate, '5' AS CurrentBalance, 11 AS WareIncomingCode, 6.5 AS SelfPrice, "
    "7 AS CurrentSelfPrice, 10 AS RetPrice, CASE WHEN w.Code = 10 THEN 0 WHEN w.Code = 11 THEN 3 ELSE 4 END AS OpType "
    "FROM Wares w ORDER BY w.Code";

// Writes what it is asked to export, so that the folder sees the file.
class TFileOutput final : public report::IReportOutput {
public:
    bool Print(const report::TPreparedReport&, const report::TPrintRequest&) override { return false; }
    void Preview(const report::TPreparedReport&, const report::TPreviewRequest&) override {}
    void Export(const report::TPreparedReport& r, const std::string& fileName) override
    {
        // The name is recorded before the write, so an empty list proves that no export was asked
        // for. The other branch writes just a few bytes, since the tests look at a PDF's name and
        // presence, not its content.
        files.push_back(fileName);
        if (fileName.ends_with(".xlsx"))
            report::ExportXlsxFile(r, fileName);
        else
            os::testing::WriteFileBytes(fileName, "%PDF-1.4");
    }
    std::vector<std::string> files;
};

class AlcoExpiry : public SalesDbTest {
protected:
    void SetUp() override
    {
        // The base goes first: the services below take Sql() from it.
        SalesDbTest::SetUp();
        folder = os::testing::FreshTestFolder("alco_expiry");
        output = std::make_shared<TFileOutput>();
        report::SetReportOutput(output);
        module = std::make_unique<TReportModule>("", ports);
        TReportModuleServices s;
        s.db = &Sql();
        s.userOutboundFolder = [this] { return folder + "/usr/"; };
        // A fixed clock makes the file names predictable. The 31 seconds must not show in them, as
        // the name stops at the minute.
        s.now = [] { return rtl::EncodeDateTime(2024, 3, 5, 14, 7, 31, 0); };
        module->SetServices(std::move(s));
        fs::create_directories(folder + "/usr");
    }
    void TearDown() override
    {
        // Takes this fixture's output out of the report service, so that a later test does not
        // export into it.
        report::SetReportOutput(nullptr);
        SalesDbTest::TearDown();
    }
    // Looks for an item whose whole text equals the argument on the pages of the last report
    // shown. A substring does not count, and with no report the answer is false.
    bool Has(const std::string& text) const
    {
        if (ports.shown.empty()) return false;
        for (const report::TPreparedPage& p : ports.shown.back().pages)
            for (const report::TPageItem& i : p.items)
                if (i.text == text) return true;
        return false;
    }
    std::string folder;
    std::shared_ptr<TFileOutput> output;
    TSalesPorts ports;
    TSalesWindows windows;
    std::unique_ptr<TReportModule> module;
};

TEST_F(AlcoExpiry, AlcoholRemaindersInDecalitresAtThePeriodsEnd)
{
    // Both slices are active, but only the later one holds items. Ware 10 is made alcohol at half
    // a litre, while ware 11 gets the larger stock of 40 with IsAlco 0, so counting it by mistake
    // would change the result.
    for (const char* sql : {
             "INSERT INTO AlcoWareType (Code, Name) VALUES (900, 'Пиво для отчета')",
             "UPDATE Wares SET IsAlco = 1, IsService = 0, AlcoWareTypeCode = 900, AlcoVolume = 0.5 WHERE Code = 10",
             "UPDATE Wares SET IsAlco = 0 WHERE Code <> 10",
             "INSERT INTO wslices (code, created_at, name, is_active) VALUES (1, '2024-03-01 00:00:00', 'март', 1)",
             "INSERT INTO wslices (code, created_at, name, is_active) VALUES (2, '2024-03-03 00:00:00', 'март 2', 1)",
             "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 10, 12, 6)",
             "INSERT INTO wslice_items (slice_code, ware_code, quantity, self_price) VALUES (2, 11, 40, 6)",
         })
        Sql().ExecSQL(sql);
    module->ShowAlcoWaresRemByPeriod();
    ASSERT_EQ(ports.shown.size(), 1u) << (ports.messages.empty() ? "" : ports.messages[0]);
    EXPECT_EQ(ports.waitLines, std::vector<std::string>{std::string("Обработка документов|") + kAlcoRemText});
    EXPECT_TRUE(Has("Отчёт по остаткам алкоголя за период"));
    EXPECT_TRUE(Has("Пиво для отчета"));
    // 12 bottles of half a litre: 0.6 decalitres; water is no alcohol.
    EXPECT_TRUE(Has(rtl::FormatFloat("0.0000", 0.6)));
    EXPECT_FALSE(Has("11"));

    ports.shown.clear();
    windows.periodOk = false;
    module->ShowAlcoWaresRemByPeriod();
    EXPECT_TRUE(ports.shown.empty()) << "a cancelled period shows nothing";
}

TEST_F(AlcoExpiry, ExpiryRowsAndTheirPreview)
{
    // No rows are formed yet, so both calls must only report an error. The print comes first and
    // the save second, which is the order of the expected list.
    module->PrintExpiryDateReport(5, "x", "y");
    module->SaveExcelExpiryDateReport(5, "x", "y");
    EXPECT_EQ(ports.errors, (std::vector<std::string>{std::string("Ошибка: ") + kExpiryPrintError,
                                                      std::string("Ошибка: ") + kExpirySaveError}));
    EXPECT_TRUE(output->files.empty()) << "nothing written before the rows are formed";

    module->ShowExpiryDateReport(kExpirySelect);
    ASSERT_TRUE(module->ExpiryRowsFormed());
    // The same select is gathered directly, to check the row values apart from the preview: OpType
    // 0, 3 and 4 turn into two names and an empty one.
    const std::vector<TExpiryRow> rows = GatherExpiryRows(Sql(), kExpirySelect);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].opTypeName, "От поставщика");
    EXPECT_EQ(rows[1].opTypeName, "Оприходование");
    EXPECT_EQ(rows[2].opTypeName, "");
    EXPECT_DOUBLE_EQ(rows[0].selfPrice, 6.5);
    EXPECT_EQ(rows[0].docNo, "П-7");

    module->PrintExpiryDateReport(5, "Соки 'свежие'", "ООО \"Поставщик\"");
    ASSERT_EQ(ports.shown.size(), 1u);
    EXPECT_TRUE(Has("Группа товаров: Соки 'свежие'")) << "a quote in the name prints unchanged";
    EXPECT_TRUE(Has("Поставщик: ООО \"Поставщик\""));
    EXPECT_TRUE(Has("До окончания срока годности осталось дней: 5"));
    EXPECT_TRUE(Has("Оприходование"));
}

TEST_F(AlcoExpiry, SavesGoSilentlyIntoTheOutboundFolderWithoutReplacingAFile)
{
    module->ShowExpiryDateReport(kExpirySelect);
    // Follows from the fixed clock: 14:07:31 on 5 March 2024 gives 2024_03_05__14_07.
    const std::string base = folder + "/usr/ExpiryDateControl__2024_03_05__14_07";
    struct TCase {
        const char* name;
        bool excel;
        std::string file;
    };
    // The order matters, as each save leaves its file for the next. The second spreadsheet finds
    // the plain name taken and gets _2; the PDF has another extension, so the plain name is still
    // free for it; the last spreadsheet finds both earlier ones and gets _3.
    const TCase cases[] = {
        {"a spreadsheet", true, base + ".xlsx"},
        {"the second in the same minute", true, base + "_2.xlsx"},
        {"a PDF", false, base + ".pdf"},
        {"a third spreadsheet", true, base + "_3.xlsx"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each save is compared with a list of exactly one message, so the previous case's message
        // must go.
        ports.messages.clear();
        if (c.excel)
            module->SaveExcelExpiryDateReport(5, "Все", "");
        else
            module->SavePDFExpiryDateReport(5, "Все", "");
        ASSERT_FALSE(output->files.empty());
        EXPECT_EQ(output->files.back(), c.file);
        EXPECT_TRUE(fs::exists(c.file));
        EXPECT_EQ(ports.messages, std::vector<std::string>{rtl::Format(kExpirySaved, {c.file})});
    }
    EXPECT_TRUE(ports.shown.empty()) << "no preview on a save";
}

TEST_F(AlcoExpiry, ASaveGoesIntoARealFolderOrRaises)
{
    module->ShowExpiryDateReport(kExpirySelect);
    os::testing::WriteFileBytes(folder + "/a file", "x");
    struct TCase {
        const char* name;
        std::string outbound;  // what the services answer
        std::string written;   // the folder of the file; empty: the save raises
    };
    // The second folder does not exist beforehand and is given without a closing slash: the save
    // has to create new/box/usr and add the separator itself. The empty path and the path held by
    // a plain file must both raise.
    const TCase cases[] = {
        {"there", folder + "/usr/", folder + "/usr"},
        {"missing, with its parents", folder + "/new/box/usr", folder + "/new/box/usr"},
        {"none set up", "", ""},
        {"a file in its place", folder + "/a file", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        ports.messages.clear();
        output->files.clear();
        TReportModuleServices s;
        s.db = &Sql();
        // Refers to an element of cases, which lives until the test body ends, so the module may
        // ask for the folder at any time in the loop.
        s.userOutboundFolder = [&c] { return c.outbound; };
        s.now = [] { return rtl::EncodeDateTime(2024, 3, 5, 14, 7, 31, 0); };
        module->SetServices(std::move(s));
        if (c.written.empty()) {
            EXPECT_THROW(module->SaveExcelExpiryDateReport(5, "Все", ""), rtl::Exception);
            EXPECT_TRUE(output->files.empty()) << "nothing written anywhere, the program's folder included";
            EXPECT_TRUE(ports.messages.empty()) << "no word of a save";
            continue;
        }
        ASSERT_TRUE(module->SaveExcelExpiryDateReport(5, "Все", ""));
        ASSERT_EQ(output->files.size(), 1u);
        const std::string file = output->files.back();
        // parent_path drops the separator before the file name, which is why the expected folders
        // are written without a closing slash.
        EXPECT_EQ(fs::path(file).parent_path(), fs::path(c.written));
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(ports.messages, std::vector<std::string>{rtl::Format(kExpirySaved, {file})})
            << "the message names the file's full path";
    }
}

}  // namespace
}  // namespace warehouse::stock::testing
