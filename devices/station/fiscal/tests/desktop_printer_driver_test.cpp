// The receipt printer on the default printer: documents as they are handed
// to printing, the receipt's lines, the totals kept in their file, and the
// receipt laid out on the report layer's page model, printed silently and
// followed by "Оторвите чек".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/runtime/message_dialogs.h"
#include "devices/station/fiscal/desktop_printer_driver.h"
#include "devices/station/fiscal/ecr_driver_table.h"
#include "devices/station/fiscal/ecr_worker.h"
#include "devices/station/fiscal/tests/fiscal_test_support.h"
#include "data/report/page_model.h"
#include "data/report/report_output_service.h"

using namespace devices;
using rtl::Currency;

namespace {

// A driver with its clock and output replaced: time comes from FakeTime and printed documents land
// in delivered. The hooks capture this, so the object must stay where it is while the driver
// lives. The driver is the last member and is therefore destroyed first, before the fields its
// hooks use.
struct PrinterSide {
    std::string dir;
    std::vector<TReceiptData> delivered;
    devices::testing::FakeTime time;
    std::unique_ptr<TDesktopPrinterEcrDriver> driver;

    explicit PrinterSide(const std::string& name, const std::string& params = "") : dir(devices::testing::FreshFolder(name))
    {
        Open(params);
    }
    void Open(const std::string& params)
    {
        // The old driver is destroyed before the new one is built. A plain assignment would
        // construct the new one first, and two drivers would work on the same folder at once.
        driver.reset();
        TDesktopPrinterHooks hooks;
        hooks.Now = [this] { return time.now; };
        hooks.Deliver = [this](TReceiptData d) { delivered.push_back(std::move(d)); };
        // The fixed parameters come first and the test's own follow. Workstation 2 and register id
        // 1 also decide the name of the totals file.
        driver = std::make_unique<TDesktopPrinterEcrDriver>("wsid:2;ecrid:1;dir:" + dir + ";" + params, hooks);
    }
    // A missing document makes at() throw, which fails the test instead of reading past the end.
    std::vector<std::string> Lines(std::size_t index) const { return SplitTapeEntry(delivered.at(index).Body); }
    bool Has(std::size_t index, const std::string& part) const
    {
        for (const std::string& l : Lines(index))
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// The quantity is whole plus thousandths, so 2 and 500 mean 2.500. The price is what the buyer
// pays per unit after the discount, and the discount is per unit as well: 10.00 with 1.00 off
// prints as 11.00 before the discount.
TEcrItem Item(double price, std::int32_t whole, std::int32_t thousandths, double discount = 0)
{
    TEcrItem item;
    item.Section = 1;
    item.Text = "Товар";
    item.Price = Currency::FromDouble(price);
    item.Whole = whole;
    item.Thousandths = thousandths;
    item.Discount = Currency::FromDouble(discount);
    item.VatFlag = false;
    return item;
}

// Returns the exception's text, or an empty string if nothing was thrown. This lets a test check
// the wording and go on with the same driver.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(DesktopPrinterDriver, NonFiscalDocumentWithTheFooter)
{
    PrinterSide side("wp_nonfiscal", "ftr:Спасибо\\nЗаходите");
    TNonFiscalDoc doc;
    doc.Title = "Слип";
    doc.Lines = {"один", "два", "три"};
    side.driver->NonFiscalDoc(doc);
    ASSERT_EQ(side.delivered.size(), 1u);
    EXPECT_EQ(side.delivered[0].Title, "Слип");
    EXPECT_EQ(side.Lines(0), (std::vector<std::string>{"один", "два", "три", "Спасибо", "Заходите"}));
}

TEST(DesktopPrinterDriver, ReceiptLinesAndTendering)
{
    PrinterSide side("wp_receipt");
    TEcrDriver& d = *side.driver;
    TOpenCheckParams open;
    d.OpenCheck(open);
    // 2.5 units at the full 11.00 cost 27.50, the discount is 2.5 x 1.00 = 2.50, and 25.00 is left
    // to pay.
    d.RegSale(Item(10.00, 2, 500, 1.00));
    TCloseCheckParams close;
    // 20 is less than the 25.00 due, so closing is refused. Nothing may be printed and the
    // document must stay open, because the next attempt closes the same receipt without
    // registering the sale again.
    close.Paid = Currency::FromInt(20);
    EXPECT_NE(ErrorOf([&] { d.CloseCheck(close); }).find("Уплаченная сумма меньше итога чека"), std::string::npos);
    EXPECT_TRUE(side.driver->DocumentOpen()) << "the receipt stays open";
    EXPECT_TRUE(side.delivered.empty());
    // 30 against 25.00 leaves 5.00 change.
    close.Paid = Currency::FromInt(30);
    d.CloseCheck(close);
    ASSERT_EQ(side.delivered.size(), 1u) << "a fiscal receipt is printed";
    EXPECT_EQ(side.delivered[0].Title, "ПРИХОД");
    struct Row {
        const char* name;
        const char* part;
    } rows[] = {
        {"quantity, full price and full cost", "2,500 X 11.00 = 27.50"},
        {"the discount", "Скидка"},
        {"the discount's amount", "2.50"},
        {"the section pair", "=25.00"},
        {"the total", "ИТОГО (НАЛИЧНЫМИ)"},
        {"tendered", "УПЛАЧЕНО"},
        {"change", "СДАЧА"},
        {"change's amount", "5.00"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(side.Has(0, r.part)) << r.part;
    }
    // Register 1 holds section 1, the section that Item puts its goods in. One closing of 25 is
    // counted; the refused attempt added nothing.
    EXPECT_EQ(d.Register(1), Currency::FromInt(25));
}

TEST(DesktopPrinterDriver, CashMovementsAndReturnsAgainstTheDrawer)
{
    PrinterSide side("wp_cash");
    TEcrDriver& d = *side.driver;
    d.CashIn(Currency::FromInt(100));
    d.CashOut(Currency::FromInt(30));
    // Register 0 is the cash in the drawer: 100 - 30 = 70. Paying out 71 is one too many and must
    // leave the 70 untouched.
    EXPECT_EQ(d.Register(0), Currency::FromInt(70));
    EXPECT_TRUE(side.delivered.empty()) << "cash movements print nothing";
    EXPECT_NE(ErrorOf([&] { d.CashOut(Currency::FromInt(71)); }).find("недостаточно денег для выплаты"),
              std::string::npos);

    struct Row {
        const char* name;
        double price;
        bool refused;
    } rows[] = {{"a return beyond the drawer", 80, true}, {"a return within it", 50, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TOpenCheckParams open;
        open.IsReturn = true;
        d.OpenCheck(open);
        TEcrReturnItem item;
        // Only the base part is filled from Item; the fields that the return item adds keep their
        // initial values.
        static_cast<TEcrItem&>(item) = Item(r.price, 1, 0);
        const std::string error = ErrorOf([&] { d.RegReturn(item); });
        if (r.refused) {
            EXPECT_NE(error.find("возврат невозможен"), std::string::npos) << error;
            // The refused return leaves its receipt to be cancelled here, so that the next row can
            // open its own.
            d.CancelCheck();
        } else {
            EXPECT_EQ(error, "");
        }
    }
    // 70 - 50 = 20. No CloseCheck is called for the return: RegReturn alone pays the money out and
    // delivers the document. The single delivery also shows that the cancelled receipt printed
    // nothing.
    EXPECT_EQ(d.Register(0), Currency::FromInt(20));
    ASSERT_EQ(side.delivered.size(), 1u);
    EXPECT_EQ(side.delivered[0].Title, "ВОЗВРАТ ПРИХОДА");
}

TEST(DesktopPrinterDriver, SectionsReportIsPrintedAndTotalsSurviveARestart)
{
    PrinterSide side("wp_restart");
    TEcrDriver& d = *side.driver;
    d.OpenCheck({});
    d.RegSale(Item(12.34, 1, 0));
    TCloseCheckParams close;
    close.Paid = Currency::FromDouble(12.34);
    d.CloseCheck(close);
    d.CashIn(Currency::FromInt(5));
    // Taken before the report and compared after the restart, so the test also requires that the
    // sections report does not advance the document counter.
    const std::int32_t counter = d.DocCounter();
    d.SectionsReport();
    // The receipt and the report. The cash deposit between them prints nothing.
    ASSERT_EQ(side.delivered.size(), 2u);
    EXPECT_TRUE(side.Has(1, "=== ОТЧЕТ ПО СЕКЦИЯМ ==="));
    EXPECT_TRUE(side.Has(1, "12.34"));

    // This destroys the first driver, so the reference d must not be used from here on; the new
    // driver is reached through again.
    side.Open("");
    TEcrDriver& again = *side.driver;
    // The section still holds 12.34, so the report did not reset it. The drawer has the sale and
    // the deposit: 12.34 + 5 = 17.34.
    EXPECT_EQ(again.Register(1), Currency::FromDouble(12.34));
    EXPECT_EQ(again.Register(0), Currency::FromDouble(17.34));
    EXPECT_EQ(again.DocCounter(), counter);
    EXPECT_TRUE(std::filesystem::exists(side.dir + "/" + DesktopPrinterTotalsFileName(2, "1")));
}

TEST(DesktopPrinterDriver, LayoutOnThePageModelAndSilentPrinting)
{
    const std::string dir = devices::testing::FreshFolder("wp_layout");
    // The template is written and looked for under a relative path, so the test moves into its own
    // folder and returns to the old one after printing.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::create_directories("ReportTemplates");
    // Page widths are in tenths of a millimetre: 480 is 48 mm and 580 is 58 mm. The third row has
    // a file in another format, and the built-in layout must still be used. The last row's
    // template sets 800, which wins over the 58 mm passed along with it.
    struct Row {
        const char* name;
        const char* file;  // nullptr: none
        std::int32_t width;
        bool fileLoaded;
    } rows[] = {
        {"built-in 48 mm", nullptr, 480, false},
        {"built-in with pw 58", nullptr, 580, false},
        {"a template of the original engine counts as absent", "<?xml version=\"1.0\"?><TfrxReport/>", 580, false},
        {"our template file beats the built-in and ignores pw",
         "<nr-report version=\"1\" name=\"WpReceipt\"><page width=\"800\" height=\"1000\"/>"
         "<data name=\"Receipt\" source=\"Receipt\" height=\"50\"><text left=\"0\" top=\"0\" width=\"800\" "
         "height=\"50\" text=\"[DocTitle]: [Body]\"/></data></nr-report>",
         800, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Clears the file of the previous row; removing a file that does not exist is not an
        // error.
        std::filesystem::remove(kWpReceiptFile);
        if (r.file)
            std::ofstream(kWpReceiptFile) << r.file;
        TDesktopReceiptPrinter::TLayout layout;
        // The 48 mm row leaves the layout at its defaults, which tests the default width. The
        // template row also gets 58, otherwise it could not show that the setting is ignored.
        if (r.width != 480)
            layout.paperWidthMm = 58;
        TDesktopReceiptPrinter printer("Добро пожаловать", layout, "ООО Заправка", "АЗС 7");
        // A fixed clock makes the printed date predictable; it is expected below as 31.01.2024
        // 09:15.
        printer.Now = [] { return rtl::EncodeDateTime(2024, 1, 31, 9, 15, 0, 0); };
        EXPECT_EQ(printer.FileLayoutLoaded(), r.fileLoaded);
        const auto prepared = printer.Prepare({"ПРИХОД", "строка 1\r\nстрока 2"});
        ASSERT_EQ(prepared->pages.size(), 1u);
        EXPECT_EQ(prepared->pages[0].width, r.width);
        // The texts are joined with a bar, so a search cannot match across the end of one text and
        // the start of the next. The joined string also serves as the failure message.
        std::string all;
        for (const std::string& t : prepared->PageTexts(0))
            all += t + "|";
        EXPECT_NE(all.find("строка 1"), std::string::npos) << all;
        EXPECT_NE(all.find("ПРИХОД"), std::string::npos) << all;
        // Only the built-in layout prints the organization, the date and a rule of 50 dashes. The
        // template above uses just the title and the body, so these are not expected from it.
        if (!r.fileLoaded) {
            EXPECT_NE(all.find("ООО Заправка"), std::string::npos) << all;
            EXPECT_NE(all.find("31.01.2024 09:15"), std::string::npos) << all;
            EXPECT_NE(all.find(std::string(50, '-')), std::string::npos) << all;
        }
    }
    std::filesystem::remove(kWpReceiptFile);

    // Printing: the default printer without a dialog, then the operator is
    // asked to tear the receipt off.
    struct Output : report::IReportOutput {
        std::vector<report::TPrintRequest> requests;
        bool Print(const report::TPreparedReport&, const report::TPrintRequest& r) override
        {
            requests.push_back(r);
            return true;
        }
        void Preview(const report::TPreparedReport&, const report::TPreviewRequest&) override {}
        void Export(const report::TPreparedReport&, const std::string&) override {}
    };
    // The test keeps its own shared pointer, so the recorded requests can still be read after the
    // global output is cleared.
    auto output = std::make_shared<Output>();
    report::SetReportOutput(output);
    struct Dialogs : core::IDialogService {
        // The object installs itself while it is being constructed and puts the previous service
        // back in its destructor. Each message is answered at once with 1, so the test does not
        // wait for an operator.
        core::IDialogService* previous = core::SetDialogService(this);
        ~Dialogs() override { core::SetDialogService(previous); }
        std::vector<std::string> shown;
        int ShowMessage(const core::TMessageDialogRequest& r) override
        {
            shown.push_back(r.caption + ": " + r.message);
            return 1;
        }
        bool InputQuery(const std::string&, const std::string&, std::string&, bool) override { return false; }
        bool BrowseForFolder(core::TFolderBrowseRequest&) override { return false; }
    } dialogs;
    TDesktopReceiptPrinter printer("", {}, "", "");
    printer.PrintReceiptData({"Слип", "текст"});
    // Global state is restored before the ASSERT below, which would leave the function early on
    // failure.
    report::SetReportOutput(nullptr);
    std::filesystem::current_path(previous);
    ASSERT_EQ(output->requests.size(), 1u);
    EXPECT_EQ(output->requests[0].printerName, "");
    EXPECT_FALSE(output->requests[0].showDialog);
    EXPECT_EQ(output->requests[0].copies, 1);
    EXPECT_EQ(printer.Printed(), 1);
    // One print gives exactly one message, recorded as caption, colon and text.
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{"Информация: Оторвите чек."}) << "ShowInfo closes the sentence";
}

TEST(DesktopPrinterDriver, ReceiptThroughTheWorkerReachesThePrinter)
{
    devices::testing::ScopedDispatcher dispatcher;
    const std::string dir = devices::testing::FreshFolder("wp_worker");
    struct Output : report::IReportOutput {
        std::vector<std::vector<std::string>> printed;
        bool Print(const report::TPreparedReport& r, const report::TPrintRequest&) override
        {
            // The texts are copied out of the page, because the report is only lent for the
            // duration of the call.
            printed.push_back(r.PageTexts(0));
            return true;
        }
        void Preview(const report::TPreparedReport&, const report::TPreviewRequest&) override {}
        void Export(const report::TPreparedReport&, const std::string&) override {}
    };
    auto output = std::make_shared<Output>();
    report::SetReportOutput(output);
    // The registry is emptied before it is filled, so the drivers present do not depend on tests
    // that ran earlier.
    FreeEcrDriverRegistry();
    RegisterEcrDrivers();
    // Events and services are declared outside the inner scope, so they outlive the TEcr object
    // that uses them.
    TEcrEvents events;
    TEcrServices services;
    services.events = &events;
    services.dataDir = dir;
    services.wsid = 3;
    services.organizationName = "ООО Заправка";
    {
        TEcr ecr(services);
        // The parameter mps:30 sets the line width, which is read back below. Register number 1
        // and workstation 3 return in the name of the totals file checked at the end.
        ecr.Start(1, kDesktopPrinterEcrKind, "mps:30", 0, 0);
        ASSERT_TRUE(ecr.IsPresent()) << ecr.LastError();
        EXPECT_EQ(ecr.GetLineWidth(), 30);
        // The call returns an id, not a result. The sale is carried out by the worker, and its
        // outcome appears in events under this id.
        const std::int32_t tid = ecr.RegisterSale(1, 5, "Кофе", "шт", 0, Currency::FromInt(100), 1, 0, std::nullopt,
                                                  kPayKindCash, Currency::FromInt(100), false, 0, nullptr, 1, 4, 0, "",
                                                  "", "");
        // The outcome is published after the printer took the receipt: wait
        // for both, not for the print alone.
        dispatcher->WaitUntil([&] { return !output->printed.empty() && events.Find(tid); }, 20000);
        // The wait may also end by its time limit, so the entry is checked before it is
        // dereferenced.
        ASSERT_TRUE(events.Find(tid));
        EXPECT_EQ(events.Find(tid)->Result, core::TEcrOperationResult::EorCheckPrinted);
        // Stop only asks; the worker is waited for as well before the object is destroyed and the
        // output and registry are cleared.
        ecr.Stop();
        ecr.WaitForThread(10000);
    }
    report::SetReportOutput(nullptr);
    FreeEcrDriverRegistry();
    // One sale must be printed once, and the page must be there before its texts are read.
    ASSERT_EQ(output->printed.size(), 1u);
    std::string all;
    for (const std::string& t : output->printed[0])
        all += t + "|";
    EXPECT_NE(all.find("ООО Заправка"), std::string::npos) << all;
    EXPECT_NE(all.find("ПРИХОД"), std::string::npos) << all;
    EXPECT_NE(all.find("Кофе"), std::string::npos) << all;
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + DesktopPrinterTotalsFileName(3, "1"))) << "totals file in the data folder";
}
