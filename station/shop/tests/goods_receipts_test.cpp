// Goods receipts: the fuel receipt's layout and variables, its template
// file only with the printer option and only when it is ours, its turn
// taken through the dispatcher while another prints or a modal window is
// open, and the shop receipt copy's date and lines.
#include "station/shop/goods_receipts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/convert/utils.h"
#include "data/report/page_model.h"
#include "data/report/tests/recording_output.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/headless_dispatcher.h"

namespace station {
namespace {

using rtl::Currency;

// The search goes line by line and matches substrings, so a phrase that the layout breaks over two
// lines is not found, and a report without pages gives false.
bool PagesHave(const report::testing::TRecordingOutput::TShown& shown, const std::string& text)
{
    for (const auto& page : shown.pages)
        for (const std::string& line : page)
            if (line.find(text) != std::string::npos) return true;
    return false;
}

// A complete fuelling whose figures agree: 10 litres at 50 make the cost of 500. No discount is
// set here; a test that needs one changes its own copy.
TFuelCheckData Fuelling()
{
    TFuelCheckData d;
    d.paymentName = "Нал";
    d.pumpNo = 3;
    // The side differs from the pump number, so a receipt that shows "ТРК 2" proves that the side
    // is what gets printed.
    d.sideNumber = 2;
    d.productName = "АИ-95";
    d.price = Currency::FromInt(50);
    d.amount = 10;
    d.cost = Currency::FromInt(500);
    d.time = rtl::EncodeDateTime(2026, 3, 5, 14, 7, 30, 0);
    return d;
}

// The service callbacks capture the fixture and read its flags when they are called. A test can
// therefore change modal or onPrinter after the printer has been built, and the next call sees the
// new value.
class GoodsReceiptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The dispatcher is installed for the whole process, so the previous one is kept and put
        // back in TearDown. Otherwise the global pointer would outlive the fixture's dispatcher.
        previous = rtl::SetUiDispatcher(&dispatcher);
        folder = os::testing::FreshTestFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        services.printOnPrinter = [this] { return onPrinter; };
        services.autoPrint = [this] { return autoPrint; };
        services.modalWindowActive = [this] { return modal; };
        services.org = [] { return TReceiptOrgInfo{"АЗС №7", "7701234567", "ООО Нирт", "Магазин АЗС №7"}; };
        // The path is handed out whether or not a file exists there, so a missing template is the
        // printer's own case to handle.
        services.templateFiles = [this](const std::string& name) {
            return std::vector<std::string>{folder + "/ReportTemplates/" + name + ".frf"};
        };
        services.showError = [this](const std::string& text, const std::string&) { errors.push_back(text); };
    }
    void TearDown() override { rtl::SetUiDispatcher(previous); }
    // Writes to the same path that services.templateFiles gives for the name. The temporary stream
    // is closed at the end of its statement, so the text is complete on disk before a printer
    // looks for it.
    void WriteTemplate(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(folder + "/ReportTemplates");
        std::ofstream(folder + "/ReportTemplates/" + name + ".frf") << text;
    }
    // The clock moves first, because the dispatcher reads the time through its callback when it
    // decides what is due. No real time passes, so a delay of one second can be tested to the
    // millisecond.
    void Advance(std::int64_t ms)
    {
        now += ms;
        dispatcher.Wake();
        dispatcher.ProcessPending();
    }

    // Declared before the dispatcher, whose clock callback reads it: members are built in this
    // order and destroyed in reverse.
    std::int64_t now = 0;
    rtl::HeadlessDispatcher dispatcher{[this] { return now; }};
    rtl::UiDispatcher* previous = nullptr;
    report::testing::TRecordingOutputScope output;
    std::string folder;
    TGoodsReceiptServices services;
    bool onPrinter = true, autoPrint = false, modal = false;
    std::vector<std::string> errors;
};

TEST_F(GoodsReceiptTest, FuelReceiptCarriesTheStationAndTheFuelling)
{
    TFuelCheckPrinter printer(services);
    TFuelCheckData d = Fuelling();
    d.discountKind = 1;  // 10 % off the litre
    d.discountValue = 10;
    const auto prepared = printer.PrepareFuelCheck(d);
    report::testing::TRecordingOutput::TShown shown;
    // PrepareFuelCheck returns the pages without showing them, so their texts are copied into the
    // recorder's own type to let PagesHave search them too.
    for (std::size_t p = 0; p < prepared->pages.size(); ++p) shown.pages.push_back(prepared->PageTexts(p));
    EXPECT_EQ(prepared->title, "Товарный чек");
    // The number is the time in whole seconds since 1899-12-30.
    const std::uint32_t seconds = core::utils::DateTimeAsSeconds(d.time);
    // The total is 3981830400 + 50850 = 3981881250. That is above the largest signed 32-bit
    // number, 2147483647, but fits in an unsigned one, so the type must stay unsigned.
    EXPECT_EQ(seconds, 46086u * 86400u + 14u * 3600u + 7u * 60u + 30u);
    EXPECT_TRUE(PagesHave(shown, "ТОВАРНЫЙ ЧЕК № " + std::to_string(seconds)));
    EXPECT_TRUE(PagesHave(shown, "ИНН 7701234567"));
    EXPECT_TRUE(PagesHave(shown, "ООО Нирт"));
    EXPECT_TRUE(PagesHave(shown, "14:07"));
    EXPECT_TRUE(PagesHave(shown, "АИ-95"));
    EXPECT_TRUE(PagesHave(shown, "ТРК 2"));
}

TEST_F(GoodsReceiptTest, TemplateFileOnlyWithThePrinterOptionAndOnlyOurs)
{
    const struct {
        const char* name;
        bool onPrinter;
        const char* file;  // nullptr: none
        bool fromFile;
    } cases[] = {
        {"no file: the built-in layout", true, nullptr, false},
        {"our file with the option", true,
         R"(<nr-report version="1" name="x"><page width="800" height="400"/>)"
         R"(<band kind="title" height="100"><text left="0" top="0" width="700" height="50" text="СВОЙ ЧЕК [CheckNumber]"/></band>)"
         R"(</nr-report>)",
         true},
        {"our file without the option", false,
         R"(<nr-report version="1" name="x"><page width="800" height="400"/>)"
         R"(<band kind="title" height="100"><text left="0" top="0" width="700" height="50" text="СВОЙ ЧЕК [CheckNumber]"/></band>)"
         R"(</nr-report>)",
         false},
        {"a file of the other engine counts as absent", true, "FRF2\x01\x02 binary template", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so a template written by an earlier row has to go before the
        // next row starts.
        std::filesystem::remove_all(folder + "/ReportTemplates");
        if (c.file) WriteTemplate(kFuelCheckTemplate, c.file);
        onPrinter = c.onPrinter;
        TFuelCheckPrinter printer(services);
        output.output->shown.clear();
        printer.PrintFuelCheck(Fuelling());
        ASSERT_EQ(output.output->shown.size(), 1u);
        // onPrinter affects which layout is used, not where the receipt goes: with autoPrint off
        // it is still a preview.
        EXPECT_EQ(output.output->shown[0].how, "preview");
        // The two headings exclude each other. The pair of checks shows that a rejected file leads
        // to the whole built-in layout and that an accepted one replaces it.
        EXPECT_EQ(PagesHave(output.output->shown[0], "СВОЙ ЧЕК"), c.fromFile);
        EXPECT_EQ(PagesHave(output.output->shown[0], "ТОВАРНЫЙ ЧЕК №"), !c.fromFile);
    }
}

TEST_F(GoodsReceiptTest, AutoPrintPrintsAtOnce)
{
    autoPrint = true;
    TFuelCheckPrinter printer(services);
    printer.PrintFuelCheck(Fuelling());
    ASSERT_EQ(output.output->shown.size(), 1u);
    EXPECT_EQ(output.output->shown[0].how, "print");
}

TEST_F(GoodsReceiptTest, ReceiptWaitsForAModalWindowAndForTheOneBeingPrinted)
{
    TFuelCheckPrinter printer(services);
    // While a modal window is open the receipt comes back every second.
    modal = true;
    printer.PrintFuelCheck(Fuelling());
    EXPECT_TRUE(output.output->shown.empty());
    EXPECT_EQ(printer.Waiting(), 1);
    // 999 ms is one short of the delay, so nothing may have run yet; the next single millisecond
    // makes the timer due.
    Advance(999);
    EXPECT_TRUE(output.output->shown.empty());
    Advance(1);
    EXPECT_TRUE(output.output->shown.empty()) << "still modal: deferred again";
    // The retry at 1000 ms found the window still open and started a new full second, so closing
    // the window prints nothing by itself. The receipt comes out at 2000 ms.
    modal = false;
    Advance(1000);
    ASSERT_EQ(output.output->shown.size(), 1u);
    EXPECT_EQ(printer.Waiting(), 0);

    // A second receipt asked for while the first one's preview is open
    // prints a second after, not inside it.
    output.output->shown.clear();
    // Asks for another receipt from inside the preview, which is how a nested request reaches the
    // printer while the first one is still being handled.
    struct TNested : report::testing::TRecordingOutput {
        TFuelCheckPrinter* printer = nullptr;
        bool asked = false;
        void Preview(const report::TPreparedReport& report, const report::TPreviewRequest& request) override
        {
            TRecordingOutput::Preview(report, request);
            // The second receipt is previewed through this same method, so without the flag each
            // preview would ask for yet another.
            if (!asked) {
                asked = true;
                TFuelCheckData second = Fuelling();
                second.productName = "ДТ";
                printer->PrintFuelCheck(second);
            }
        }
    };
    auto nested = std::make_shared<TNested>();
    nested->printer = &printer;
    report::SetReportOutput(nested);
    printer.PrintFuelCheck(Fuelling());
    ASSERT_EQ(nested->shown.size(), 1u);
    // Once the outer call has returned, the printer is free again, and the nested request sits in
    // the queue instead of having been shown or lost.
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(printer.Waiting(), 1);
    Advance(1000);
    ASSERT_EQ(nested->shown.size(), 2u);
    EXPECT_TRUE(PagesHave(nested->shown[1], "ДТ"));
    // Puts the fixture's recorder back, since nested holds a pointer to the local printer and must
    // not receive reports after this test.
    report::SetReportOutput(output.output);
}

TEST_F(GoodsReceiptTest, EmptyFuellingIsRefused)
{
    TFuelCheckPrinter printer(services);
    printer.PrintFuelCheck(TFuelCheckData{});
    EXPECT_TRUE(output.output->shown.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Нет данных для чека");
    // The refusal must also release the printer: a receipt requested while it counts as printing
    // is put off.
    EXPECT_FALSE(printer.Printing());
}

TEST_F(GoodsReceiptTest, ReceiptCopyDateAndLines)
{
    // The month stands in the genitive, and the day has no leading zero.
    const struct {
        int month;
        const char* text;
    } dates[] = {{1, "5 января 2026 г."}, {3, "5 марта 2026 г."}, {5, "5 мая 2026 г."}, {12, "5 декабря 2026 г."}};
    for (const auto& d : dates) EXPECT_EQ(ReceiptCopyDate(rtl::EncodeDate(2026, d.month, 5)), d.text);

    devices::TCheckCopy copy;
    devices::TCheckCopyDetail line;
    line.WareCode = 101;
    line.WareName = "Вода питьевая 0,5 л";
    line.Quantity = 3;
    line.UnitName = "шт";
    line.Price = Currency::FromDouble(45.5).Raw();
    copy.AddDetail(line);
    TCommonShopReports reports(services);
    reports.SetShopName("Магазин АЗС №7");
    // The last argument chooses between preview (false) and direct printing (true).
    reports.PrintReceiptCopy(copy, rtl::EncodeDate(2026, 3, 5), false);
    ASSERT_EQ(output.output->shown.size(), 1u);
    const auto& shown = output.output->shown[0];
    EXPECT_EQ(shown.how, "preview");
    EXPECT_EQ(shown.title, "Товарный чек");
    EXPECT_TRUE(PagesHave(shown, "Товарный чек от 5 марта 2026 г."));
    EXPECT_TRUE(PagesHave(shown, "Магазин АЗС №7"));
    EXPECT_TRUE(PagesHave(shown, "Вода питьевая 0,5 л"));
    // The copy is given only quantity and price, so the line's sum is worked out by the report,
    // and it is written with a decimal comma.
    EXPECT_TRUE(PagesHave(shown, "136,50"));  // 3 x 45.50
    reports.PrintReceiptCopy(copy, rtl::EncodeDate(2026, 3, 5), true);
    ASSERT_EQ(output.output->shown.size(), 2u);
    EXPECT_EQ(output.output->shown[1].how, "print");
}

}  // namespace
}  // namespace station
