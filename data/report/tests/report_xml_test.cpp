/*
 * Checks the template reader and writer against a full layout, against each other and against
 * broken input. The shift layout from the fixture goes through ReadTemplateXml and selected parts
 * are compared with its text; a version of it extended in memory is then written, read and written
 * again. Two tables of small documents pin how refused input is reported, by status, message
 * fragment and line number. The tests share no state beyond the constant layout, so they can run
 * in any order.
 */
#include "data/report/report_xml.h"

#include <gtest/gtest.h>

#include "data/report/tests/shift_report_fixture.h"

namespace report {
namespace {

// Samples one fact from each nesting level of kShiftLayout: page bands, the master, its group, its
// detail and the detail's footer. The expected values are copied from the layout text, so editing
// the layout means editing them too.
TEST(TemplateXml, ShiftLayoutReadsWithEveryBand)
{
    const TTemplateReadResult r = ReadTemplateXml(testing::kShiftLayout);
    // ASSERT ends the test here on failure, because the lines below dereference bands and index
    // vectors that a refused template does not fill. The reader's message is printed to show the
    // cause.
    ASSERT_EQ(r.status, TTemplateReadStatus::Ok) << r.message;
    const TReportTemplate& t = r.tmpl;
    EXPECT_EQ(t.name, "ShiftDemo");
    EXPECT_EQ(t.title, "Сменный отчет");
    ASSERT_TRUE(t.reportTitle && t.pageHeader && t.pageFooter && t.columnHeader && t.summary);
    ASSERT_EQ(t.masters.size(), 1u);
    const TDataBand& products = t.masters[0];
    EXPECT_EQ(products.dataSource, "Products");
    ASSERT_EQ(products.groups.size(), 1u);
    EXPECT_EQ(products.groups[0].condition, "Kind");
    ASSERT_TRUE(products.groups[0].footer);
    ASSERT_EQ(products.details.size(), 1u);
    EXPECT_EQ(products.details[0].masterFields, "ProductId=ProductId");
    ASSERT_TRUE(products.details[0].footer);
    // The layout spells this frame "ltrb", all four sides, which must read as the combined flag.
    EXPECT_EQ(t.columnHeader->objects[0].frame, fsAll);
    EXPECT_EQ(t.reportTitle->objects[0].hAlign, THAlign::Center);
    EXPECT_TRUE(t.reportTitle->objects[0].font.bold);
    EXPECT_EQ(t.reportTitle->objects[0].font.sizePt, 14.0);
    // The layout declares this variable as "Caption"; asking for it in lower case pins that the
    // lookup ignores case.
    ASSERT_NE(t.FindVariable("caption"), nullptr);
}

// Compares two written texts instead of two object trees: anything the writer emits and the reader
// drops or changes shows up as a difference. What the writer itself leaves out would be equal in
// both texts, so the lines after that comparison also check the added parts one by one.
TEST(TemplateXml, WrittenTemplateReadsBackToTheSameText)
{
    TTemplateReadResult r = ReadTemplateXml(testing::kShiftLayout);
    ASSERT_EQ(r.status, TTemplateReadStatus::Ok);
    TReportObject image;
    image.kind = TObjectKind::Image;
    // The explicit length of 10 is needed because the data holds a zero byte: built from the bare
    // literal, the string would stop after 8 bytes. The zero, the line breaks and the bytes above
    // 0x7F also show that the image data survives being carried as text.
    image.imageData = std::string("\x89PNG\r\n\x1a\n\0\xff", 10);
    TReportObject code;
    code.kind = TObjectKind::Barcode;
    code.barcode = TBarcodeKind::EAN8;
    code.text = "Code";
    r.tmpl.summary->objects.push_back(image);
    r.tmpl.summary->objects.push_back(code);
    // Only the text colour is set, beside an empty optional and kNoColor, so the round trip covers
    // a highlight with unset parts as well.
    r.tmpl.summary->objects[0].highlights.push_back({"X > 1", true, std::nullopt, 0xFF0000, kNoColor});
    r.tmpl.summary->child = std::make_unique<TBand>(TBandKind::Child);
    r.tmpl.summary->child->height = 77;
    // Copies the Sales detail with its objects and footer, which gives the sub-report a realistic
    // content without building one by hand.
    r.tmpl.summary->subreports.push_back(r.tmpl.masters[0].details[0]);
    // The copy still carries the link ProductId=ProductId. A summary sub-report has no master, and
    // the reader refuses a link there, so the second read would fail if it stayed.
    r.tmpl.summary->subreports[0].masterFields.clear();
    const std::string once = WriteTemplateXml(r.tmpl);
    const TTemplateReadResult again = ReadTemplateXml(once);
    ASSERT_EQ(again.status, TTemplateReadStatus::Ok) << again.message;
    EXPECT_EQ(WriteTemplateXml(again.tmpl), once);
    const TBand& summary = *again.tmpl.summary;
    // Two texts come from the layout's summary and two objects were pushed behind them, so the
    // image is at index 2 and the barcode at 3. This also pins that the order of objects is kept.
    ASSERT_EQ(summary.objects.size(), 4u);
    EXPECT_EQ(summary.objects[2].imageData, image.imageData);
    EXPECT_EQ(summary.objects[3].barcode, TBarcodeKind::EAN8);
    ASSERT_EQ(summary.objects[0].highlights.size(), 1u);
    EXPECT_EQ(summary.objects[0].highlights[0].color, 0xFF0000u);
    ASSERT_TRUE(summary.child);
    EXPECT_EQ(summary.child->height, 77);
    ASSERT_EQ(summary.subreports.size(), 1u);
    EXPECT_EQ(summary.subreports[0].dataSource, "Sales");
    ASSERT_TRUE(summary.subreports[0].footer);
}

// One refused document. The name only labels a failure; messagePart is a fragment that must occur
// somewhere in the message, so the wording around it may change freely.
struct MalformedCase {
    const char* name;
    const char* xml;
    TTemplateReadStatus status;
    const char* messagePart;
};

// Separates two kinds of refusal: Foreign for input that does not carry this format's name,
// Malformed for input that does but breaks a rule. The name counts even when it is not on the root
// element: `<other>` around nr-report is Malformed, not Foreign.
TEST(TemplateXml, MalformedAndForeignInput)
{
    // Most documents break one rule and are otherwise minimal, so the message can be tied to that
    // rule. Some limits in numbers: margins of 600 + 600 exceed a width of 1000; three columns
    // need two gaps, 2 x 600 = 1200, again over 1000; a height of 100001 is one unit of 0.1 mm
    // above ten metres; five nested data elements are one master and four details, one more than
    // the three allowed.
    const MalformedCase cases[] = {
        {"empty file", "", TTemplateReadStatus::Foreign, "не является шаблоном"},
        {"binary template of the original engine", "FRF\x02\x00\x00\x01", TTemplateReadStatus::Foreign, "не является"},
        {"XML template of the original engine", "<?xml version=\"1.0\"?><TfrxReport Version=\"4\"/>",
         TTemplateReadStatus::Foreign, "не является"},
        {"cut after the signature", "<nr-report version=\"1\"><band kind=", TTemplateReadStatus::Malformed, "XML"},
        {"our name, not the root", "<other><nr-report version=\"1\"/></other>", TTemplateReadStatus::Malformed,
         "корневой"},
        {"no version", "<nr-report/>", TTemplateReadStatus::Malformed, "версия"},
        {"newer version", "<nr-report version=\"2\"/>", TTemplateReadStatus::Malformed, "версия шаблона 2"},
        {"unknown band kind", "<nr-report version=\"1\"><band kind=\"side\" height=\"1\"/></nr-report>",
         TTemplateReadStatus::Malformed, "неизвестный вид полосы"},
        {"second title", "<nr-report version=\"1\"><band kind=\"title\"/><band kind=\"title\"/></nr-report>",
         TTemplateReadStatus::Malformed, "повторная полоса"},
        {"unknown object", "<nr-report version=\"1\"><band kind=\"title\"><circle/></band></nr-report>",
         TTemplateReadStatus::Malformed, "<circle>"},
        {"height is no number", "<nr-report version=\"1\"><band kind=\"title\" height=\"abc\"/></nr-report>",
         TTemplateReadStatus::Malformed, "height"},
        {"negative width",
         "<nr-report version=\"1\"><band kind=\"title\"><text width=\"-5\"/></band></nr-report>",
         TTemplateReadStatus::Malformed, "width"},
        {"length beyond ten metres", "<nr-report version=\"1\"><band kind=\"title\" height=\"100001\"/></nr-report>",
         TTemplateReadStatus::Malformed, "height"},
        {"font size zero", "<nr-report version=\"1\"><band kind=\"title\"><text size=\"0\"/></band></nr-report>",
         TTemplateReadStatus::Malformed, "размер шрифта"},
        {"bad colour", "<nr-report version=\"1\"><band kind=\"title\"><text color=\"red\"/></band></nr-report>",
         TTemplateReadStatus::Malformed, "цвет"},
        {"bad frame letter", "<nr-report version=\"1\"><band kind=\"title\"><text frame=\"lx\"/></band></nr-report>",
         TTemplateReadStatus::Malformed, "рамка"},
        {"bad boolean", "<nr-report version=\"1\"><band kind=\"title\" stretch=\"maybe\"/></nr-report>",
         TTemplateReadStatus::Malformed, "логическое"},
        {"margins wider than the page",
         "<nr-report version=\"1\"><page width=\"1000\" left=\"600\" right=\"600\"/></nr-report>",
         TTemplateReadStatus::Malformed, "поля"},
        {"columns that do not fit",
         "<nr-report version=\"1\"><page width=\"1000\" left=\"0\" right=\"0\" columns=\"3\" column-gap=\"600\"/></nr-report>",
         TTemplateReadStatus::Malformed, "колонки"},
        {"page bands fill the page",
         "<nr-report version=\"1\"><page height=\"1000\" top=\"0\" bottom=\"0\"/><band kind=\"page-header\" height=\"1000\"/></nr-report>",
         TTemplateReadStatus::Malformed, "не оставляют места"},
        {"four detail levels",
         "<nr-report version=\"1\"><data><data><data><data><data/></data></data></data></data></nr-report>",
         TTemplateReadStatus::Malformed, "трех уровней"},
        {"master link on a master", "<nr-report version=\"1\"><data source=\"A\" master-fields=\"X=Y\"/></nr-report>",
         TTemplateReadStatus::Malformed, "мастера"},
        {"group without a condition", "<nr-report version=\"1\"><data><group/></data></nr-report>",
         TTemplateReadStatus::Malformed, "условия группы"},
        {"two child bands",
         "<nr-report version=\"1\"><band kind=\"title\"><child/><child/></band></nr-report>",
         TTemplateReadStatus::Malformed, "одна дочерняя"},
        {"image that is no base64",
         "<nr-report version=\"1\"><band kind=\"title\"><image>***</image></band></nr-report>",
         TTemplateReadStatus::Malformed, "изображения"},
        {"unknown barcode kind",
         "<nr-report version=\"1\"><band kind=\"title\"><barcode kind=\"qr\"/></band></nr-report>",
         TTemplateReadStatus::Malformed, "штрих-кода"},
        {"sub-report in a page header",
         "<nr-report version=\"1\"><band kind=\"page-header\"><data source=\"A\"/></band></nr-report>",
         TTemplateReadStatus::Malformed, "<data>"},
        {"master link on a summary sub-report",
         "<nr-report version=\"1\"><band kind=\"summary\"><data source=\"A\" master-fields=\"X=Y\"/></band></nr-report>",
         TTemplateReadStatus::Malformed, "мастера"},
        {"highlight without a condition",
         "<nr-report version=\"1\"><band kind=\"title\"><text><highlight/></text></band></nr-report>",
         TTemplateReadStatus::Malformed, "нет условия"},
    };
    for (const MalformedCase& c : cases) {
        const TTemplateReadResult r = ReadTemplateXml(c.xml);
        // EXPECT lets the loop go on after a mismatch, so one run lists every failing case under
        // its name.
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.message;
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << c.name << ": " << r.message;
        EXPECT_TRUE(r.tmpl.masters.empty() && !r.tmpl.reportTitle) << c.name << ": nothing half-read is handed out";
    }
}

// Pins the line number stored in the result, which callers can use to point at the place in the
// text. Lines count from 1, and 0 stands for no error.
TEST(TemplateXml, MalformedTemplateNamesTheLineAndWhatWasFound)
{
    struct LineCase {
        const char* name;
        std::string xml;
        std::int32_t line;
        const char* messagePart;
    };
    const LineCase cases[] = {
        {"element left open",
         "<nr-report version=\"1\">\n<band kind=\"title\" height=\"50\">\n<text text=\"x\"/>\n</nr-report>\n", 4,
         "найден закрывающий тег </nr-report>, а открыт элемент <band> (строка 2)"},
        {"file cut inside an element", "<nr-report version=\"1\">\n<band kind=\"title\">\n", 2,
         "элемент <band> (строка 2) не закрыт"},
        {"unknown band on its line",
         "<nr-report version=\"1\">\n<page/>\n\n<band kind=\"sidebar\"/>\n</nr-report>", 4,
         "неизвестный вид полосы \"sidebar\""},
        {"bad attribute of a nested object",
         "<nr-report version=\"1\">\n<data source=\"A\">\n  <text\n     width=\"-1\"/>\n</data>\n</nr-report>", 3,
         "width"},
        {"unquoted attribute", "<nr-report version=\"1\">\n<band kind=title/>\n</nr-report>", 2, "в кавычках"},
        {"text after the root", "<nr-report version=\"1\"/>\n\nx", 3, "после закрытия корневого"},
    };
    for (const LineCase& c : cases) {
        const TTemplateReadResult r = ReadTemplateXml(c.xml);
        EXPECT_EQ(r.status, TTemplateReadStatus::Malformed) << c.name;
        EXPECT_EQ(r.line, c.line) << c.name << ": " << r.message;
        EXPECT_NE(r.message.find(c.messagePart), std::string::npos) << c.name << ": " << r.message;
    }
    const TTemplateReadResult ok =
        ReadTemplateXml("<nr-report version=\"1\">\n<band kind=\"title\" height=\"50\">\n<text text=\"x\">"
                        "<highlight condition=\"1\"/></text>\n</band>\n<data><group condition=\"1\"/></data>\n"
                        "</nr-report>");
    ASSERT_EQ(ok.status, TTemplateReadStatus::Ok) << ok.message;
    EXPECT_EQ(ok.line, 0);
    EXPECT_EQ(ok.tmpl.reportTitle->sourceLine, 2);
    EXPECT_EQ(ok.tmpl.reportTitle->objects[0].sourceLine, 3);
    EXPECT_EQ(ok.tmpl.reportTitle->objects[0].highlights[0].sourceLine, 3);
    EXPECT_EQ(ok.tmpl.masters[0].band.sourceLine, 5);
    EXPECT_EQ(ok.tmpl.masters[0].groups[0].sourceLine, 5);
}

}  // namespace
}  // namespace report
