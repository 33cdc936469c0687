// The expiry-date control report saved as PDF through the Qt back ends the
// program installs: a real PDF holding every page of the report, in the
// outbound folder made for it.
#include <gtest/gtest.h>

#include <string>

#include "data/report/qt/report_output.h"
#include "data/report/report_output_service.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/format.h"
#include "warehouse/stock/alco_expiry_reports.h"
#include "warehouse/stock/tests/sales_reports_fixture.h"

namespace warehouse::stock::testing {
namespace {

// Enough lines for several pages.
constexpr int kLines = 150;
const std::string kManyLines =
    "WITH RECURSIVE n (i) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT i + 1 FROM n WHERE i < " +
    std::to_string(kLines) +
    ") SELECT 10 AS WareCode, 'Сок яблочный ' || n.i AS Name, CAST('2024-03-01' AS DATE) AS CreationDate, "
    "'П-' || n.i AS DocNo, CAST('2024-04-01' AS DATE) AS ExpiryDate, NULL AS CurrentBalance, n.i AS "
    "WareIncomingCode, 6.5 AS SelfPrice, 7 AS CurrentSelfPrice, 10 AS RetPrice, 0 AS OpType FROM n";

// The page objects of a PDF ("/Type /Page", not the "/Type /Pages" tree).
int PdfPages(const std::string& bytes)
{
    int pages = 0;
    const std::string tag = "/Type /Page";
    for (std::size_t at = bytes.find(tag); at != std::string::npos; at = bytes.find(tag, at + tag.size()))
        if (at + tag.size() >= bytes.size() || bytes[at + tag.size()] != 's') ++pages;
    return pages;
}

class ExpiryReportPdf : public SalesDbTest {
protected:
    void SetUp() override
    {
        SalesDbTest::SetUp();
        report::qt::InstallQtReportOutput();
    }
    void TearDown() override
    {
        report::SetReportOutput(nullptr);
        SalesDbTest::TearDown();
    }
};

TEST_F(ExpiryReportPdf, APdfOfEveryPageLandsInTheOutboundFolder)
{
    // The box folder is not there yet: the save makes it.
    const std::string folder = os::testing::FreshTestFolder("expiry_pdf") + "/outbox/usr";
    TSalesPorts ports;
    TSalesWindows windows;
    TReportModule module("", ports);
    TReportModuleServices s;
    s.db = &Sql();
    s.userOutboundFolder = [&folder] { return folder; };
    s.now = [] { return rtl::EncodeDateTime(2024, 3, 5, 14, 7, 31, 0); };
    module.SetServices(std::move(s));
    module.ShowExpiryDateReport(kManyLines);
    module.PrintExpiryDateReport(5, "Все", "<все>");
    ASSERT_EQ(ports.shown.size(), 1u);
    const int pages = static_cast<int>(ports.shown[0].pages.size());
    ASSERT_GT(pages, 1) << "the lines fill several pages";

    ASSERT_TRUE(module.SavePDFExpiryDateReport(5, "Все", "<все>"));
    const std::string file = folder + "/ExpiryDateControl__2024_03_05__14_07.pdf";
    EXPECT_EQ(ports.messages, std::vector<std::string>{rtl::Format(kExpirySaved, {file})});
    const std::string bytes = os::testing::ReadFileBytes(file);
    EXPECT_TRUE(bytes.starts_with("%PDF-")) << bytes.substr(0, 16);
    EXPECT_NE(bytes.rfind("%%EOF"), std::string::npos) << "a whole file";
    EXPECT_EQ(PdfPages(bytes), pages);
    EXPECT_EQ(ports.shown.size(), 1u) << "no preview on a save";
}

}  // namespace
}  // namespace warehouse::stock::testing
