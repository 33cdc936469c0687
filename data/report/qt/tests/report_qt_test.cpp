/*
 * Lays out reports from template XML and from Qt item models, sends them through the PDF, print,
 * HTML, ODT, XLSX, PNG and preview paths, and checks the resulting bytes, text, pixels or recorded
 * output. The shift tests share a fixture that prepares a fresh report before each test; the grid
 * tests build small models and compare page texts in item order. Output files share one scratch
 * directory, so tests must not reuse each other's names. Tests that install process-wide text
 * metrics or a report output service reset them to null before ending, because later tests run in
 * the same process.
 */
#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QtTest/QTest>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "data/report/prepared_report.h"
#include "data/report/qt/grid_report.h"
#include "data/report/qt/layout_progress.h"
#include "data/report/qt/qt_text_metrics.h"
#include "data/report/qt/report_output.h"
#include "data/report/qt/report_preview.h"
#include "data/report/report_engine.h"
#include "data/report/report_xml.h"
#include "data/report/tests/recording_output.h"
#include "data/report/tests/shift_report_fixture.h"
#include "platform/rtl/text.h"

namespace report::qt {
namespace {

// Builds a path under NR_TEST_TMP, or under /tmp when that is unset, and creates the directory
// first so that callers can write at once. Files are not removed afterwards.
QString TestFile(const std::string& name)
{
    const char* root = std::getenv("NR_TEST_TMP");
    const std::filesystem::path dir = std::filesystem::path(root ? root : "/tmp") / "report_qt";
    std::filesystem::create_directories(dir);
    return QString::fromStdString((dir / name).string());
}

// Returns an empty array when the file cannot be opened, so a missing output shows up as a failed
// content check in the caller.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Holds the tables, the sources that refer to them, the template and one prepared report.
// GoogleTest builds a new fixture object for each test, so a test may change the template without
// affecting the next one.
class ShiftOutput : public ::testing::Test {
protected:
    testing::TShiftTables tables{90};
    TReportDataSources sources;
    TReportTemplate tmpl = ReadTemplateXml(testing::kShiftLayout).tmpl;
    std::unique_ptr<TPreparedReport> report;

    void SetUp() override
    {
        // The sources must be filled before Prepare, because the engine gets its rows through
        // them.
        tables.Register(sources);
        report = Prepare(tmpl.page);
    }

    std::unique_ptr<TPreparedReport> Prepare(const TPageSetup& page)
    {
        // The page is stored in the template, so a later engine built from tmpl uses it too. The
        // report member is replaced only by SetUp; a call from a test returns a separate layout
        // and leaves the first one for comparison.
        tmpl.page = page;
        TReportEngine engine(tmpl, sources);
        engine.SetVariable("Station", "АЗС Ёлочка");
        return engine.Prepare();
    }
};

TEST_F(ShiftOutput, PdfHoldsEveryPage)
{
    // More than one page is required here, or the page count below could not tell a full export
    // from one that stops after the first page.
    ASSERT_GT(report->pages.size(), 1u);
    const QString file = TestFile("shift.pdf");
    ExportPdf(*report, file);
    const QByteArray pdf = ReadAll(file);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    // Trimmed because a line break may follow the end marker.
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // The character after "/Page" is part of each pattern so that the page tree node, "/Type
    // /Pages", is not counted as a page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              static_cast<qsizetype>(report->pages.size()));
    // Cyrillic text is embedded with the DejaVu font it was drawn in.
    EXPECT_TRUE(pdf.contains("DejaVu"));
}

// The PDF's text as a viewer's search and copy see it (poppler's
// pdftotext, from scripts/install-deps); empty when it could not be read.
std::string PdfText(const QString& file)
{
    // The text goes to a file beside the PDF, for example text.pdf.txt. Both paths stand in single
    // quotes for the shell, so a test file name must not contain one.
    const std::string out = file.toStdString() + ".txt";
    const std::string command = "pdftotext -enc UTF-8 '" + file.toStdString() + "' '" + out + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text is written as text, with its Unicode map: drawn as outlines or
// as glyph ids without the map it would look right and read back as
// nothing.
TEST_F(ShiftOutput, PdfTextReadsBackInRussian)
{
    ASSERT_EQ(std::system("pdftotext -v >/dev/null 2>&1"), 0) << "pdftotext (poppler-utils) is missing: run scripts/install-deps";
    // The report's own fonts, and the families and styles the warehouse's
    // windows and old templates name.
    TPreparedReport mixed = *report;
    // The extra page goes onto a copy, so the fixture's report stays as it was laid out.
    TPreparedPage extra;
    const struct {
        const char* family;
        bool bold, italic;
        const char* text;
    } fonts[] = {{"DejaVu Sans", false, false, "Расход товаров за смену"},
                 {"Arial", true, false, "Движение товаров и услуг"},
                 {"Courier New", false, true, "Лучшие товары по всем товарам"},
                 {"Times New Roman", true, true, "Ёмкость щётки, съёмный"}};
    // Items start at 100, 220, 340 and 460. Each is 80 high, which leaves a gap of 40, so the four
    // texts do not overlap and can be read back separately.
    std::int32_t y = 100;
    for (const auto& f : fonts) {
        TPageItem item;
        item.text = f.text;
        item.font.family = f.family;
        item.font.bold = f.bold;
        item.font.italic = f.italic;
        item.font.sizePt = 12;
        item.x = 100;
        item.y = y;
        item.width = 1800;
        item.height = 80;
        extra.items.push_back(item);
        y += 120;
    }
    mixed.pages.push_back(extra);
    const QString file = TestFile("text.pdf");
    ExportPdf(mixed, file);
    const std::string text = PdfText(file);
    // The first three strings come from the shift report itself, the other four from the page
    // added above. On failure only the start of the extracted text is printed.
    for (const char* words : {"Сменный отчет", "АЗС Ёлочка", "Бензин", "Расход товаров за смену",
                              "Движение товаров и услуг", "Лучшие товары по всем товарам", "Ёмкость щётки, съёмный"})
        EXPECT_NE(text.find(words), std::string::npos) << words << "\n" << text.substr(0, 400);

    // The printer's PDF file goes through the same painter.
    TPrintOptions options;
    // With outputFile set, PrintReport writes a PDF there, so the test needs no real printer.
    options.outputFile = TestFile("text_printed.pdf");
    ASSERT_TRUE(PrintReport(mixed, options));
    const std::string printed = PdfText(options.outputFile);
    for (const char* words : {"Сменный отчет", "Лучшие товары по всем товарам"})
        EXPECT_NE(printed.find(words), std::string::npos) << words;
}

TEST_F(ShiftOutput, FirstPageRendersOffscreenWithCyrillicGlyphs)
{
    // The font is checked first because Qt silently substitutes another family for a missing one,
    // and the glyph checks below would then measure the wrong font.
    QFont font(QStringLiteral("DejaVu Sans"));
    ASSERT_TRUE(QFontInfo(font).family().contains("DejaVu")) << "fonts-dejavu-core is needed";
    ASSERT_TRUE(QFontMetrics(font).inFont(QChar(0x0416))) << "Ж";

    const QString file = TestFile("shift_page1.png");
    SavePagePng(*report, 0, 100, file);
    QImage image;
    ASSERT_TRUE(image.load(file));
    EXPECT_EQ(image.width(), 827);  // 210 mm at 100 dpi
    EXPECT_EQ(image.height(), 1170);  // 297 mm, rounded up
    // The title "Сменный отчет АЗС Ёлочка" lies 16..26 mm from the top,
    // under the page header: its band holds the glyphs' dark pixels, the
    // empty margin above none.
    auto dark = [&](int top, int bottom) {
        // Counts pixels darker than mid grey in the rows from top up to, but not including,
        // bottom, over the full width of the page.
        int n = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) n += qGray(image.pixel(x, y)) < 128;
        }
        return n;
    };
    // Converts millimetres to pixels at the 100 dpi used above, rounding down: 9 mm gives 35, 16
    // mm gives 62 and 26 mm gives 102, so the title band is 40 rows high.
    auto px = [](double mm) { return static_cast<int>(mm * 100 / 25.4); };
    EXPECT_EQ(dark(0, px(9)), 0) << "top margin is blank";
    EXPECT_GT(dark(px(16), px(26)), 1000) << "title glyphs";
}

TEST_F(ShiftOutput, PrintingToAFileGoesThroughThePrinterPath)
{
    TPrintOptions options;
    options.outputFile = TestFile("printed.pdf");
    options.copies = 2;
    ASSERT_TRUE(PrintReport(*report, options));
    EXPECT_TRUE(ReadAll(options.outputFile).startsWith("%PDF-"));
    // A printer name that does not exist must raise an error naming the cause, not fall back to
    // another printer. FAIL is reached only if PrintReport returns normally.
    TPrintOptions missing;
    missing.printerName = "Нет такого принтера";
    try {
        PrintReport(*report, missing);
        FAIL() << "printed";
    } catch (const EReportOutputError& e) {
        EXPECT_NE(e.Message().find("не найден"), std::string::npos) << e.Message();
    }
}

TEST_F(ShiftOutput, HtmlAndOdtDocumentsHoldTheRows)
{
    const QString html = TestFile("shift.html");
    ExportDocument(*report, html, "HTML");
    const QString text = QString::fromUtf8(ReadAll(html));
    EXPECT_TRUE(text.contains(QStringLiteral("АИ-92")));
    EXPECT_TRUE(text.contains(QStringLiteral("Итого Дизель")));
    const QString odt = TestFile("shift.odt");
    // The format follows from the file suffix. An ODT file is a zip archive, hence the "PK"
    // signature; a suffix without an exporter, such as xls here, throws.
    ExportByExtension(*report, odt);
    EXPECT_TRUE(ReadAll(odt).startsWith("PK"));
    EXPECT_THROW(ExportByExtension(*report, TestFile("shift.xls")), EReportOutputError);
}

TEST_F(ShiftOutput, PreviewFindsSavesOpensAndRefusesForeignFiles)
{
    // Declared before the preview because the error callback holds a reference to it and must not
    // outlive it.
    std::vector<std::string> errors;
    TReportPreview::TOptions options;
    options.onError = [&errors](const std::string& m) { errors.push_back(m); };
    // Page set-up ends up in the fixture's Prepare, which changes tmpl.page but not the report
    // member, so the portrait layout is still there to compare with.
    options.relayout = [this](const TPageSetup& page) { return Prepare(page); };
    options.page = tmpl.page;
    // The constructor takes the report by value, so passing the dereferenced pointer copies it and
    // the original remains for the equality check after reopening.
    TReportPreview preview(*report, options);
    // The query is in lower case while the report prints "Итого Дизель", so a hit shows that the
    // search ignores case for Cyrillic too. The preview must then stand on the first page that
    // FindText lists.
    EXPECT_TRUE(preview.FindNext(QStringLiteral("итого дизель")));
    EXPECT_EQ(preview.Logic().CurrentPage(), static_cast<int>(report->FindText("Итого Дизель", false).front()));
    EXPECT_FALSE(preview.FindNext(QStringLiteral("нет такого текста")));

    const QString saved = TestFile("preview.nrp");
    ASSERT_TRUE(preview.SaveTo(saved));
    const QString foreign = TestFile("foreign.nrp");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the preview tries to open it.
    std::ofstream(foreign.toStdString(), std::ios::binary) << "%PDF-1.4 not a report";
    EXPECT_FALSE(preview.OpenFrom(foreign));
    // Exactly one error by now means that neither the search without a hit nor the successful save
    // went through onError; only the foreign file did.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], kFormatNotSupported);
    ASSERT_TRUE(preview.OpenFrom(saved));
    // Saving and opening again must give back an equal report, not just one that looks similar.
    EXPECT_TRUE(preview.Logic().Report() == *report);

    ASSERT_TRUE(preview.ExportTo(TestFile("preview.xlsx")));
    EXPECT_TRUE(ReadAll(TestFile("preview.xlsx")).startsWith("PK"));

    // Page set-up lays the report out again on landscape paper.
    TPageSetup landscape = tmpl.page;
    // Swapping turns a page 2100 wide and 2970 high into one 2970 wide, which is the width
    // expected below. The page count must change as well, which shows that the rows were laid out
    // again and not merely put on turned paper.
    std::swap(landscape.width, landscape.height);
    ASSERT_TRUE(preview.ApplyPageSetup(landscape));
    EXPECT_EQ(preview.Logic().Report().pages.front().width, 2970);
    EXPECT_NE(preview.Logic().PageCount(), static_cast<int>(report->pages.size()));
}

TEST_F(ShiftOutput, PreviewWithoutSaveAndPrint)
{
    TReportPreview::TOptions options;
    options.allowSave = false;
    options.allowPrint = false;
    TReportPreview preview(*report, options);
    // The option must hold for a direct call as well as for the toolbar: SaveTo returns false and
    // leaves no file behind.
    EXPECT_FALSE(preview.SaveTo(TestFile("never.nrp")));
    EXPECT_FALSE(std::filesystem::exists(TestFile("never.nrp").toStdString()));
    int visibleCommands = 0;
    for (QAction* a : preview.ToolBar()->actions()) {
        // Adds one for each of the two commands that is visible. The sum is zero whether an action
        // is hidden or was never put on the toolbar.
        if (a->text() == QStringLiteral("Сохранить") || a->text() == QStringLiteral("Печать")) visibleCommands += a->isVisible();
    }
    EXPECT_EQ(visibleCommands, 0);
}

TEST_F(ShiftOutput, LayoutWithProgressReturnsTheReport)
{
    // Uses the same template, sources and variable as the fixture's Prepare, so the layout run
    // with progress must equal the direct one item for item.
    TReportEngine engine(tmpl, sources);
    engine.SetVariable("Station", "АЗС Ёлочка");
    const auto viaJob = PrepareWithProgress(engine, QStringLiteral("Сменный отчет"));
    ASSERT_TRUE(viaJob);
    EXPECT_TRUE(*viaJob == *report);
}

TEST(GridReport, PlainReportFromATableModel)
{
    QStandardItemModel model(45, 3);
    // The brackets in "Товар [шт]" are deliberate input: templates use square brackets for field
    // references, and a column title containing them must print literally.
    model.setHorizontalHeaderLabels({QStringLiteral("Код"), QStringLiteral("Товар [шт]"), QStringLiteral("Цена")});
    for (int r = 0; r < 45; ++r) {
        model.setItem(r, 0, new QStandardItem(QString::number(r + 1)));
        model.setItem(r, 1, new QStandardItem(QStringLiteral("Товар %1").arg(r + 1)));
        model.setItem(r, 2, new QStandardItem(QStringLiteral("%1,50").arg(r * 10)));
    }
    const auto report = PrepareGridReport(model, "Остатки товаров");
    ASSERT_GE(report->pages.size(), 1u);
    const std::vector<std::string> first = report->PageTexts(0);
    // Seven texts are the report title, three column titles and the three cells of the first row,
    // and the comparisons below rely on that order.
    ASSERT_GE(first.size(), 7u);
    EXPECT_EQ(first[0], "Остатки товаров");
    EXPECT_EQ(std::vector<std::string>(first.begin() + 1, first.begin() + 4),
              (std::vector<std::string>{"Код", "Товар [шт]", "Цена"}));
    EXPECT_EQ(std::vector<std::string>(first.begin() + 4, first.begin() + 7),
              (std::vector<std::string>{"1", "Товар 1", "0,50"}));
    int rows = 0;
    for (std::size_t p = 0; p < report->pages.size(); ++p) {
        // Counts the ware cells by their prefix. The column title begins with the same word and
        // repeats with the header, so it is excluded; a total of 45 then means that no row was
        // lost or doubled at a page break.
        for (const std::string& t : report->PageTexts(p)) rows += t.rfind("Товар ", 0) == 0 && t != "Товар [шт]";
        // The footer is the last item of its page and carries the total, so the total has to be
        // known for the first page as well.
        EXPECT_EQ(report->PageTexts(p).back(),
                  "стр. " + std::to_string(p + 1) + " из " + std::to_string(report->pages.size()));
    }
    EXPECT_EQ(rows, 45);
}

TEST(GridReport, MultiLevelTitlesPrintALineForEachLevel)
{
    QStandardItemModel model(2, 3);
    // A vertical bar separates the levels of a title: two bars give three lines in one header
    // cell. No bar may remain in the printed text.
    model.setHorizontalHeaderLabels(
        {QStringLiteral("Дата"), QStringLiteral("Приход|кол-во"), QStringLiteral("Приход|сумма|себестоим.")});
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) model.setItem(r, c, new QStandardItem(QString::number(r * 10 + c)));
    const auto report = PrepareGridReport(model, "Движение товара");
    ASSERT_EQ(report->pages.size(), 1u);
    const std::vector<std::string> texts = report->PageTexts(0);
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + 1, texts.begin() + 4),
              (std::vector<std::string>{"Дата", "Приход\nкол-во", "Приход\nсумма\nсебестоим."}));
    for (const std::string& t : texts) EXPECT_EQ(t.find('|'), std::string::npos) << t;
}

TEST(GridReport, AFormsGridsPrintTogetherEachFromItsOwnPage)
{
    QStandardItemModel crew(2, 2);
    crew.setHorizontalHeaderLabels({QStringLiteral("Оператор"), QStringLiteral("Роль")});
    // Only the first column gets items. The empty cells of the second one still appear as empty
    // strings in the page texts below.
    crew.setItem(0, 0, new QStandardItem(QStringLiteral("Иванов")));
    crew.setItem(1, 0, new QStandardItem(QStringLiteral("Петров")));
    QStandardItemModel tanks(1, 1);
    tanks.setHorizontalHeaderLabels({QStringLiteral("Резервуар")});
    tanks.setItem(0, 0, new QStandardItem(QStringLiteral("1")));
    // A default model has no columns. It stands between two real grids to show that skipping it
    // disturbs neither neighbour.
    QStandardItemModel noColumns;
    const auto report = PrepareGridsReport({{&crew, ""}, {&noColumns, "пусто"}, {&tanks, "Резервуары"}},
                                           "Открытие смены");
    ASSERT_EQ(report->pages.size(), 2u) << "one page per grid, the grid without columns left out";
    EXPECT_EQ(report->title, "Открытие смены");
    // The first grid has no title of its own and takes the report's; the third prints its own.
    // Page numbers start again with each grid, so both pages read "стр. 1 из 1".
    EXPECT_EQ(report->PageTexts(0), (std::vector<std::string>{"Открытие смены", "Оператор", "Роль", "Иванов", "",
                                                              "Петров", "", "стр. 1 из 1"}));
    EXPECT_EQ(report->PageTexts(1), (std::vector<std::string>{"Резервуары", "Резервуар", "1", "стр. 1 из 1"}));
    // With nothing to lay out the result is a report without pages, not a null pointer.
    EXPECT_TRUE(PrepareGridsReport({{&noColumns, ""}}, "x")->pages.empty());

    // While this scope lives, what the print calls would show is recorded in out.output, so no
    // preview window opens and the test can inspect it.
    testing::TRecordingOutputScope out;
    EXPECT_FALSE(PrintGrids({{&noColumns, ""}}, "x")) << "nothing to print shows nothing";
    EXPECT_TRUE(out.output->shown.empty());

    QWidget form;
    form.setWindowTitle(QStringLiteral("Коррекция счетчиков"));
    auto* child = new QLineEdit(&form);
    form.show();
    // The form has to be on screen before it is activated, or the child may not receive the focus
    // and the key press.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    child->setFocus();
    InstallGridPrintShortcut(&form, [&] { return std::vector<TGridToPrint>{{&tanks, ""}}; });
    // The key goes to the child, not to the form the shortcut was installed on, so the shortcut
    // has to work while an editor inside the window has the focus.
    QTest::keyClick(child, Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(out.output->shown.size(), 1u);
    EXPECT_EQ(out.output->shown[0].how, "preview");
    // The grid came with an empty title, so the window's title serves as the heading.
    EXPECT_EQ(out.output->shown[0].pages.at(0).front(), "Коррекция счетчиков");
}

// The workstation's grid printing: three grids make one document, each
// continuing on the page where the one before ended.
TEST(GridReport, ChainedGridsContinueOnThePagesBefore)
{
    // Builds a one-column model with rows numbered from 1, such as "оп 1" and "оп 2". The caller
    // keeps the returned pointer alive, because the grid lists hold only raw pointers.
    auto grid = [](const QString& header, const QString& prefix, int rows) {
        auto model = std::make_unique<QStandardItemModel>(rows, 1);
        model->setHorizontalHeaderLabels({header});
        for (int r = 0; r < rows; ++r) model->setItem(r, 0, new QStandardItem(prefix + QString::number(r + 1)));
        return model;
    };
    const auto crew = grid(QStringLiteral("Оператор"), QStringLiteral("оп "), 2);
    const auto tanks = grid(QStringLiteral("Резервуар"), QStringLiteral("рез "), 3);
    const auto sales = grid(QStringLiteral("Продажа"), QStringLiteral("прод "), 80);
    QStandardItemModel noColumns;
    // A fixed time makes the footer text predictable down to the second.
    const rtl::TDateTime made = rtl::EncodeDateTime(2026, 12, 18, 10, 5, 0, 0);
    const auto report = PrepareChainedGridsReport(
        {{crew.get(), "не видно"}, {&noColumns, "пусто"}, {tanks.get(), "Резервуары"}, {sales.get(), ""}},
        "АЗС 5. Смена №3 от 18.12.2026. Итоги", made);
    ASSERT_GE(report->pages.size(), 2u);
    const std::vector<std::string> first = report->PageTexts(0);
    // Gives the index of a text on the first page, or the number of texts when it is absent. That
    // is why equality with first.size() below means "not on this page".
    auto at = [&first](const std::string& text) {
        return std::find(first.begin(), first.end(), text) - first.begin();
    };
    EXPECT_EQ(first.front(), "АЗС 5. Смена №3 от 18.12.2026. Итоги") << "the first grid carries the heading";
    EXPECT_EQ(at("не видно"), static_cast<long>(first.size())) << "not the first grid's own title";
    EXPECT_LT(at("оп 2"), at("Резервуары")) << "the second grid goes on on the first page";
    EXPECT_LT(at("рез 3"), at("Продажа")) << "and so does the third";
    // The strict comparison also proves that the third grid's title is on the first page: an
    // absent title would have the largest index and could not be less than anything.
    EXPECT_LT(at("Продажа"), at("прод 1"));
    EXPECT_EQ(at("пусто"), static_cast<long>(first.size())) << "a grid without columns is left out";
    int saleRows = 0;
    for (std::size_t p = 0; p < report->pages.size(); ++p) {
        const std::vector<std::string> texts = report->PageTexts(p);
        // The prefix is in lower case and ends in a space, so the column title "Продажа" is not
        // counted among the 80 rows.
        for (const std::string& t : texts) saleRows += t.rfind("прод ", 0) == 0;
        EXPECT_EQ(texts.back(), "Отчет составлен 18.12.2026 в 10:05:00.         стр. " + std::to_string(p + 1))
            << "page numbers run on over the grids";
    }
    EXPECT_EQ(saleRows, 80);
    // The same three grids, each starting its own page, serve as the measure for the paper saved
    // by chaining.
    const auto separate = PrepareGridsReport({{crew.get(), ""}, {tanks.get(), ""}, {sales.get(), ""}}, "x");
    EXPECT_LT(report->pages.size(), separate->pages.size()) << "fewer pages than one grid a page";

    testing::TRecordingOutputScope out;
    // The return value tells the caller whether anything was shown; a list with no printable grid
    // gives false and records nothing.
    EXPECT_FALSE(PrintChainedGrids({{&noColumns, ""}}, "x", made)) << "nothing to print shows nothing";
    EXPECT_TRUE(out.output->shown.empty());
    EXPECT_TRUE(PrintChainedGrids({{crew.get(), ""}}, "x", made));
    ASSERT_EQ(out.output->shown.size(), 1u);
    EXPECT_EQ(out.output->shown[0].how, "preview");
}

TEST(QtTextMetrics, MeasuresWiderTextWider)
{
    TQtTextMetrics metrics;
    TFontSpec font;
    const double narrow = metrics.TextWidth(font, "iii");
    // Both strings have three characters, so a difference in width comes from the glyphs and not
    // from the length.
    const double wide = metrics.TextWidth(font, "ЖЖЖ");
    EXPECT_GT(narrow, 0);
    EXPECT_GT(wide, narrow);
    font.sizePt = 20;
    // The default size is 10 pt, so 20 pt should double the width. The tolerance, a tenth of the
    // 10 pt width, leaves room for rounding of glyph advances.
    EXPECT_NEAR(metrics.TextWidth(font, "ЖЖЖ"), 2 * wide, wide * 0.1);
}

}  // namespace
}  // namespace report::qt

#include <QCoreApplication>
#include <atomic>
#include <thread>

#include "data/report/report_output_service.h"

namespace report::qt {
namespace {

// Exports from a worker while the main thread runs its event loop. The main thread must not go
// straight to join: an export handed over to it would wait for events that nobody processes, and
// neither thread would go on.
TEST_F(ShiftOutput, InstalledServiceExportsFromAWorkerThroughTheMainThread)
{
    InstallQtReportOutput();
    const QString file = TestFile("service.pdf");
    std::atomic<bool> done{false};
    // A plain string is enough here: the worker writes it before setting done, and the main thread
    // reads it only after join.
    std::string error;
    std::thread worker([&] {
        try {
            ReportOutput()->Export(*report, file.toStdString());
        } catch (const rtl::Exception& e) {
            // The exception is turned into text inside the worker, because one that leaves a
            // thread function ends the whole process.
            error = e.Message();
        }
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    // Uninstalled so that later tests do not find this service still in place.
    SetReportOutput(nullptr);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(ReadAll(file).startsWith("%PDF-"));
}

}  // namespace
}  // namespace report::qt

namespace report::qt {
namespace {

TEST(ReceiptPrinting, NarrowPaperPrintsAtTheReportsOwnWidth)
{
    // The page is 800 by 1200 in units of 0.1 mm, a receipt of 80 by 120 mm. The text is 740 wide,
    // exactly what the two side margins of 30 leave.
    const TReportTemplate tmpl = ReadTemplateXml(R"(<nr-report version="1" name="receipt" title="Чек терминала">
        <page width="800" height="1200" left="30" top="30" right="30" bottom="30"/>
        <data source="Lines" height="40"><text left="0" top="0" width="740" height="40" size="8" text="[Text]"/></data>
        </nr-report>)").tmpl;
    TReportDataSources sources;
    sources.Register("Lines", std::make_shared<TRowsReportData>(
                                  std::vector<std::string>{"Text"},
                                  std::vector<std::vector<rtl::Variant>>{{"ОПЛАТА"}, {"Сумма: 1000,00"}, {"ОДОБРЕНО"}}));
    TReportEngine engine(tmpl, sources);
    const auto receipt = engine.Prepare();
    TPrintOptions options;
    options.outputFile = TestFile("receipt.pdf");
    ASSERT_TRUE(PrintReport(*receipt, options));
    const QByteArray pdf = ReadAll(options.outputFile);
    // 80 mm x 120 mm in PDF points (1/72 inch).
    const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    // Latin-1 maps each byte to one character, so the binary streams inside the PDF cannot upset
    // the conversion before the search.
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    // 80 mm is about 226.8 points and 120 mm about 340.2. A0 or A4 defaults would be far outside
    // the tolerance of one point.
    EXPECT_NEAR(m.captured(1).toDouble(), 80 / 25.4 * 72, 1.0);
    EXPECT_NEAR(m.captured(2).toDouble(), 120 / 25.4 * 72, 1.0);
}

// A ware name of one long word in the shift report's ware cell: laid out
// by the font it is painted in, it is broken into lines that each fit the
// cell, and nothing is painted past the cell's right edge.
TEST(SharedTextMetrics, ALongWordIsBrokenToFitTheCellItIsPaintedIn)
{
    // These repeat the left and width attributes in the template below and have to change together
    // with them.
    constexpr int kLeft = 200, kWidth = 700;
    const TReportTemplate tmpl = ReadTemplateXml(R"(<nr-report version="1" name="wares" title="Товары">
        <page width="2100" height="2970" left="0" top="0" right="0" bottom="0"/>
        <data source="Wares" height="50">
          <text left="200" top="0" width="700" height="50" frame="ltrb" stretch="1" text="[WareName]"/>
        </data>
        </nr-report>)").tmpl;
    const TFontSpec font;  // the text's own: 10 pt DejaVu Sans
    TEstimatedMetrics estimate;
    TQtTextMetrics real;
    // The cell's text area is 690: the width of 700 less 5 on each side.
    const double inner = kWidth - 2 * 5.0;
    // The longest word of the name that the estimate still fits in one line.
    const std::string stem = "Щёткастеклоочистителязимняяудлинённаясоставная";
    std::string word;
    for (std::size_t i = 0; i < stem.size();) {
        // Steps by whole UTF-8 characters so that the word never ends in half a letter. Two bytes
        // are enough for the Cyrillic stem; anything below 0xC0 is taken as one.
        const std::size_t len = (static_cast<unsigned char>(stem[i]) >= 0xC0) ? 2 : 1;
        if (estimate.TextWidth(font, word + stem.substr(i, len)) > inner) break;
        word += stem.substr(i, len);
        i += len;
    }
    // This makes the case meaningful: the estimate would keep the word on one line although the
    // painted font needs more room.
    ASSERT_GT(real.TextWidth(font, word), inner) << "the painted font is wider than the estimate";

    TReportDataSources sources;
    sources.Register("Wares", std::make_shared<TRowsReportData>(std::vector<std::string>{"WareName"},
                                                                std::vector<std::vector<rtl::Variant>>{{word}}));
    // A failed ASSERT returns from the test early, so a destructor clears the shared metrics on
    // that way out too.
    struct TRestore {
        ~TRestore() { SetSharedTextMetrics(nullptr); }
    } restore;
    // Installed before the layout runs, so that line breaking measures with the font used for
    // painting.
    InstallQtTextMetrics();
    TReportEngine engine(tmpl, sources);
    const auto report = engine.Prepare();
    ASSERT_EQ(report->pages.size(), 1u);
    const TPageItem* cell = nullptr;
    for (const TPageItem& item : report->pages[0].items)
        if (item.kind == TItemKind::Text && item.x == kLeft) cell = &item;
    ASSERT_NE(cell, nullptr);
    const std::vector<std::string> lines = rtl::text::Split(cell->text, '\n');
    ASSERT_GE(lines.size(), 2u) << cell->text;
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(real.TextWidth(font, line), inner + 0.01) << line;
        joined += line;
    }
    // The lines are joined without a separator, so equality also shows that breaking adds no
    // hyphen.
    EXPECT_EQ(joined, word) << "nothing of the name is lost";
    EXPECT_GT(cell->height, 50) << "the row grows to its lines";

    // Painted at 150 dpi (0.1 mm units: 2100 wide), nothing dark lies
    // right of the cell's frame along the row.
    const QImage page = RenderPage(*report, 0, 150);
    const double scale = page.width() / 2100.0;
    // Starts 3 units past the cell's edge so that the frame line itself is not counted. At about
    // 0.59 pixels per unit, 903 units give column 534.
    const int right = static_cast<int>(std::ceil((kLeft + kWidth + 3) * scale));
    int dark = 0;
    for (int y = static_cast<int>(cell->y * scale); y < static_cast<int>((cell->y + cell->height) * scale); ++y)
        for (int x = right; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) ++dark;
    EXPECT_EQ(dark, 0);
}

}  // namespace
}  // namespace report::qt
