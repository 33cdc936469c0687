// The tradeDoc file: each signature written to the byte, read back into an
// equal document, read again from a hand-edited copy with decimal points,
// the notations' edge values, the import's messages, the kinds that have
// no file form, and the template loader.
#include "data/tradedocs/trade_doc_xml.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/xml/xml_document.h"
#include "data/tradedocs/tests/trade_doc_files.h"
#include "data/tradedocs/tests/trade_doc_samples.h"
#include "data/tradedocs/transfer_doc.h"
#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

using namespace data::testing;

// EXPECT_TRUE is used because googletest allows its ASSERT macros only in functions that return
// void. A failed load is therefore recorded and the caller goes on with the document as it is. The
// caller owns the result, and *Parse(...) passed as an argument lives until the end of that
// statement.
std::unique_ptr<core::TXMLDocument> Parse(std::string_view bytes)
{
    auto xml = std::make_unique<core::TXMLDocument>();
    EXPECT_TRUE(xml->LoadFromString(bytes));
    return xml;
}

// A file's text with every decimal comma inside quotes or element text
// turned into a point, as an editor by hand might leave it.
std::string WithPoints(std::string_view text)
{
    // The constants are only viewed, so the change is made in a copy.
    std::string s(text);
    // Only a comma between two digits is changed: "12,5" becomes "12.5", while a comma after a
    // letter or before a blank stays. The loop starts at 1 and stops one short of the end so that
    // both neighbours exist, and i + 1 < size() also holds off an empty text without wrapping
    // below zero. Comparing bytes is enough for UTF-8, as no byte of a Russian letter falls
    // between '0' and '9'.
    for (std::size_t i = 1; i + 1 < s.size(); ++i)
        if (s[i] == ',' && s[i - 1] >= '0' && s[i - 1] <= '9' && s[i + 1] >= '0' && s[i + 1] <= '9')
            s[i] = '.';
    return s;
}

// One row ties an expected text to the call that writes it and to an empty document of the same
// class that can read it. Both functions make a new object on each call, so rows and repeated
// passes share no state.
struct FileCase {
    const char* name;
    std::string_view file;
    std::function<std::unique_ptr<core::TXMLDocument>()> write;
    std::function<std::unique_ptr<TTradeDoc>()> empty;
};

// The names are more than labels: the read-back test looks for "template" and "write-off" in them
// to choose the export call and the creator code. A new row must follow that wording and use
// creator 5, or -1 for a write-off.
std::vector<FileCase> FileCases()
{
    return {
        {"revaluation template", kRevaluationTemplate, [] { return SampleRevaluation()->ExportTemplateToXML(5); },
         [] { return std::make_unique<TRevaluationTradeDoc>(); }},
        {"supplier receipt", kExtIncomeFile, [] { return SampleExtIncome()->ExportToXML(); },
         [] { return std::make_unique<TExtIncomeTradeDoc>(); }},
        {"supplier receipt template", kExtIncomeTemplate, [] { return SampleExtIncome()->ExportTemplateToXML(5); },
         [] { return std::make_unique<TExtIncomeTradeDoc>(); }},
        {"stock count template", kInventoryTemplate, [] { return SampleInventory()->ExportTemplateToXML(5); },
         [] { return std::make_unique<TInventoryTradeDoc>(); }},
        {"write-off template", kWriteOffTemplate, [] { return SampleWriteOff()->ExportTemplateToXML(-1); },
         [] { return std::make_unique<TWriteOffTradeDoc>(); }},
        {"transfer", kMoveFile, [] { return SampleMove()->ExportToXML(); },
         [] { return std::make_unique<TMoveTradeDoc>(); }},
        {"request", kRequestFile, [] { return SampleRequest()->ExportToXML(); },
         [] { return std::make_unique<TRequestTradeDoc>(); }},
    };
}

TEST(TradeDocFile, EachSignatureIsWrittenToTheByte)
{
    // Both sides are compared as file bytes, so indentation, element order and encoding count as
    // well as the values.
    for (const FileCase& c : FileCases())
        EXPECT_EQ(TradeDocBytes(*c.write()), TradeDocFileBytes(c.file)) << c.name;
    // The cashless document stands outside the table because its lines cannot be read back, which
    // the table's other user needs.
    EXPECT_EQ(TradeDocBytes(*SampleCashless()->ExportTemplateToXML(9)), TradeDocFileBytes(kCashlessTemplate));
}

TEST(TradeDocFile, EachFileReadsBackAndWritesTheSameBytes)
{
    for (const FileCase& c : FileCases()) {
        // The second pass feeds the same file with decimal points, as in "12.5" for "12,5".
        for (const bool points : {false, true}) {
            const std::string text = points ? WithPoints(c.file) : std::string(c.file);
            std::unique_ptr<TTradeDoc> doc = c.empty();
            doc->ImportFromXML(*Parse(TradeDocFileBytes(text)));
            // Written again the way the file was: the same bytes, so every
            // value came back (points read as commas).
            std::unique_ptr<core::TXMLDocument> again;
            // The row does not store which export made its file, so the name has to tell.
            const std::string name = c.name;
            if (name.find("template") != std::string::npos) {
                // The creator code must be the one FileCases wrote with, or the bytes differ in
                // the creator mark alone. For a stock count the 5 has no effect, as its template
                // carries -2 in any case.
                const std::int32_t creator = name.find("write-off") != std::string::npos ? -1 : 5;
                again = doc->ExportTemplateToXML(creator);
            } else {
                again = doc->ExportToXML();
            }
            // The comparison is with the original file and not with the text that was read, so in
            // the second pass each point must have been written back as a comma.
            EXPECT_EQ(TradeDocBytes(*again), TradeDocFileBytes(c.file)) << c.name << (points ? " with points" : "");
        }
    }
}

TEST(TradeDocFile, ReadValuesOfARevaluation)
{
    TRevaluationTradeDoc doc;
    std::string text(kRevaluationTemplate);
    // The 5 is the byte length of "55,25". Should the sample price change, find returns npos and
    // replace throws, so the test fails here and does not quietly read an unedited file.
    text.replace(text.find("55,25"), 5, "12,34567");
    doc.ImportFromXML(*Parse(TradeDocFileBytes(text)));
    EXPECT_EQ(doc.code, 42);
    EXPECT_EQ(doc.docNo, "ПР-000042");
    // The milliseconds are part of the comparison: 120 must survive the trip through text.
    EXPECT_DOUBLE_EQ(doc.createdAt.Value(), Moment(2012, 3, 5, 14, 7, 9, 120).Value());
    EXPECT_TRUE(doc.setAtOnce);
    // Unset is -1 and not 0, because 0 is itself a date, 30.12.1899.
    EXPECT_DOUBLE_EQ(doc.expiryDate.Value(), -1.0) << "absent: unset";
    ASSERT_EQ(doc.GetDetails().GetCount(), 2);
    // A price is held in ten-thousandths: 12,34567 is rounded to 12.3457, which gives the raw
    // value 123457.
    EXPECT_EQ(doc.GetDetails().Get(0).newPrice.Raw(), 123457) << "12,34567 kept to four decimals";
    EXPECT_EQ(doc.GetDetails().Get(1).newPrice.Raw(), -10000);
    EXPECT_DOUBLE_EQ(doc.GetDetails().Get(1).charge, 7.5);

    // The same document is read again while its flag is still true from the first file, so the
    // result below shows that the reader sets the flag to false and does not just leave it alone.
    std::string notTrue(kRevaluationTemplate);
    // The angle brackets tie the match to a whole element text. The 6 is the length of ">true<".
    notTrue.replace(notTrue.find(">true<"), 6, ">True<");
    doc.ImportFromXML(*Parse(TradeDocFileBytes(notTrue)));
    EXPECT_FALSE(doc.setAtOnce) << "only the exact text true";
}

// Mended: the optional header values of a receipt kept what the document
// held before the file was read.
TEST(TradeDocFile, ADocumentReadAgainKeepsNothingOfTheOneBefore)
{
    // One object takes both files. A new object for the second read would hide any value left over
    // from the first.
    TExtIncomeTradeDoc doc;
    doc.ImportFromXML(*Parse(TradeDocFileBytes(kExtIncomeFile)));
    EXPECT_EQ(doc.notes, "Срочно");
    std::string bare(kExtIncomeFile);
    // Each piece includes its indent and line break, so the whole line goes and the remaining file
    // looks as if the element had never been written.
    for (const char* element : {"        <Notes>Срочно</Notes>\n", "        <UseWareVAT>yes</UseWareVAT>\n",
                                "        <providerDocDT>04.03.2012 00:00:00.000</providerDocDT>\n"})
        bare.erase(bare.find(element), std::string(element).size());
    doc.ImportFromXML(*Parse(TradeDocFileBytes(bare)));
    // An absent element gives the empty value of its type: an empty text, false, or the unset date
    // -1.
    EXPECT_EQ(doc.notes, "");
    EXPECT_FALSE(doc.useWareVAT);
    EXPECT_DOUBLE_EQ(doc.providerDocDT.Value(), -1.0);
    // The provider code is still in the shortened file, so this shows that the second read really
    // took place.
    EXPECT_EQ(doc.providerCode, 7);

    TWriteOffTradeDoc writeOff;
    writeOff.ImportFromXML(*Parse(TradeDocFileBytes(kWriteOffTemplate)));
    EXPECT_EQ(writeOff.reason, "Бой & порча");
    std::string noReason(kWriteOffTemplate);
    // The search text starts with the blank before the attribute and spells the ampersand as the
    // file does. The value read from it, checked above, holds the plain character.
    noReason.replace(noReason.find(" reason=\"Бой &amp; порча\""), std::string(" reason=\"Бой &amp; порча\"").size(), "");
    writeOff.ImportFromXML(*Parse(TradeDocFileBytes(noReason)));
    EXPECT_EQ(writeOff.reason, "");
}

// The stock count puts creatorCode -2 in its template whatever code the caller passes, so callers
// cannot make a personal one.
TEST(TradeDocFile, AStockCountTemplateIsAlwaysEverybodys)
{
    for (const std::int32_t creator : {-1, 0, 5, 65000}) {
        auto xml = SampleInventory()->ExportTemplateToXML(creator);
        // The default "?" tells a missing node from an empty one: the node must be there and have
        // no text.
        EXPECT_EQ(xml->GetNodeValueByPathDef("tradeDoc/hat/template", "?"), "");
        EXPECT_EQ(xml->GetNodeByPath("tradeDoc/hat/template")->GetAttributeByName("creatorCode")->GetValue(), "-2")
            << creator;
    }
    // The write-off shows the contrast: with -1 the template node is still written, but without
    // the creatorCode attribute.
    auto writeOff = SampleWriteOff()->ExportTemplateToXML(-1);
    EXPECT_EQ(writeOff->GetNodeByPath("tradeDoc/hat/template")->GetAttributeByName("creatorCode"), nullptr)
        << "-1 adds no mark";
}

TEST(TradeDocFile, SaveToFileMarksTheDraftsObjects)
{
    const std::string folder = os::testing::FreshTestFolder("TradeDocFile_SaveToFile");
    // The two numbers are the source and the destination object of the draft, and -1 means none.
    // This call should write draftSrcObjectCode 4 and no destination element, and the next one the
    // reverse.
    SampleMove()->SaveToFile(folder + "/a.tpl", 4, -1);
    SampleRequest()->SaveToFile(folder + "/b.tpl", -1, 9);
    core::TXMLDocument a, b;
    // These are ASSERTs because the checks below would be pointless on documents that did not
    // load.
    ASSERT_TRUE(a.LoadFromFile(folder + "/a.tpl"));
    ASSERT_TRUE(b.LoadFromFile(folder + "/b.tpl"));
    EXPECT_EQ(a.GetNodeValueByPathDef("tradeDoc/hat/draftSrcObjectCode", "?"), "4");
    EXPECT_EQ(a.GetNodeByPath("tradeDoc/hat/draftDestObjectCode"), nullptr);
    EXPECT_EQ(b.GetNodeByPath("tradeDoc/hat/draftSrcObjectCode"), nullptr);
    EXPECT_EQ(b.GetNodeValueByPathDef("tradeDoc/hat/draftDestObjectCode", "?"), "9");
    // The start of the file is read as raw bytes, since a parsed document no longer shows which
    // declaration stood on the disk.
    std::ifstream in(folder + "/a.tpl", std::ios::binary);
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"Windows-1251\"?>";
    // The buffer is as long as the expected text and filled with zero bytes, so a shorter file
    // leaves zeros at its end and fails the comparison.
    std::string head(declaration.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, declaration);
    // Saving needs the whole-file export, which a write-off refuses, so the error comes through
    // SaveToFile even with both object codes given.
    EXPECT_THROW(SampleWriteOff()->SaveToFile(folder + "/c.tpl", 1, 2), EDocError) << "no whole-file form";
}

TEST(TradeDocFile, KindsWithoutAFileFormSayWhichOperation)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // Declared before the table because the last row's function captures it by reference and uses
    // it when it is called.
    core::TXMLDocument xml;
    xml.LoadFromString(TradeDocFileBytes(kCashlessTemplate));
    // The messages name TTradeDoc and not the class at hand, since the refusal comes from the base
    // operation that the kind does not replace. The cashless row fails in ImportDetail: its import
    // gets as far as the lines and only there finds no form to read.
    const Case cases[] = {
        {"write-off whole", [] { (void)SampleWriteOff()->ExportToXML(); }, "Действие TTradeDoc.ExportToXML не реализовано"},
        {"transfer template", [] { (void)SampleMove()->ExportTemplateToXML(1); },
         "Действие TTradeDoc.ExportTemplateToXML не реализовано"},
        {"posting template", [] { (void)TReceptionTradeDoc().ExportTemplateToXML(1); },
         "Действие TTradeDoc.ExportTemplateToXML не реализовано"},
        {"cashless lines", [&] { TCashlessExpenditureTradeDoc().ImportFromXML(xml); },
         "Действие TTradeDoc.ImportDetail не реализовано"},
    };
    for (const Case& c : cases) {
        try {
            // Returning without an exception counts as a failure, which is why ADD_FAILURE follows
            // the call directly.
            c.call();
            ADD_FAILURE() << c.name;
        } catch (const EDocError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(TradeDocFile, TheImportsMessagesAndAClearedDocumentAfterAFailure)
{
    // Here text is an owned string, unlike the views in the other tables, because the rows hold
    // edited copies that nothing else keeps alive.
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Only the first occurrence is replaced. In the row without a wareCode that is the first
    // detail line, and the later lines stay sound. A piece that is not in the file makes replace
    // throw, so a row cannot pass on an undamaged text.
    auto replaced = [](std::string_view file, std::string_view from, std::string_view to) {
        std::string s(file);
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    const std::string ext(kExtIncomeFile);
    // Each row breaks one thing. Where a section is missing, both its tags are renamed so that the
    // text stays well-formed and the error comes from the import, not from the XML parser. The two
    // date rows fail at different steps: "05.03.2012 14:07:09" yields six numbers instead of
    // seven, while 31.02.2012 yields all seven but names a day that does not exist.
    const Case cases[] = {
        {"another root", "<exportDoc/>", "Unexpected root name: exportDoc"},
        {"no dictionaries", replaced(replaced(ext, "<dictionaries>", "<dict>"), "</dictionaries>", "</dict>"),
         "Document has no dictionaries"},
        {"no hat", replaced(replaced(ext, "<hat>", "<hut>"), "</hat>", "</hut>"), "Document has no hat"},
        {"no details", replaced(replaced(ext, "<details>", "<lines>"), "</details>", "</lines>"),
         "Document has no details"},
        {"no code", replaced(ext, "<code>42</code>", ""), "Child with name \"code\" absent in node \"hat\""},
        {"no provider", replaced(ext, "<providerCode>7</providerCode>", ""),
         "Child with name \"providerCode\" absent in node \"hat\""},
        {"a date of six numbers", replaced(ext, "05.03.2012 14:07:09.120", "05.03.2012 14:07:09"),
         "Failed to parse XML datetime from 05.03.2012 14:07:09: only 6 elements(s) parsed instead of 7"},
        {"a flag in capitals", replaced(ext, "<includeNDS>yes", "<includeNDS>Yes"), "Cannot convert \"Yes\" to boolean"},
        {"a number of words", replaced(ext, "<nds>18</nds>", "<nds>восемнадцать</nds>"),
         "'восемнадцать' is not a valid floating point value"},
        {"a line without its ware", replaced(ext, "<detail wareCode=\"10\"", "<detail"),
         "XML node \"detail\" doesn't contain attribute \"wareCode\""},
        {"a provider without code", replaced(ext, "<provider code=\"7\"", "<provider"),
         "XML node \"provider\" doesn't contain attribute \"code\""},
        {"a date that is none", replaced(ext, "04.03.2012", "31.02.2012"),
         "'31.02.2012 00:00:00.000' is not a valid date and time"},
    };
    for (const Case& c : cases) {
        TExtIncomeTradeDoc doc;
        // The document starts with a code and a line, so that the checks at the end can tell a
        // cleared document from one that was never touched.
        doc.code = 99;
        doc.GetDetails().AddDetail();
        core::TXMLDocument xml;
        // Rows made from the receipt file begin with "<?" and are turned into file bytes first.
        // The bare "<exportDoc/>" has no declaration and is loaded as it stands.
        ASSERT_TRUE(xml.LoadFromString(c.text.front() == '<' && c.text[1] == '?' ? TradeDocFileBytes(c.text) : c.text))
            << c.name;
        try {
            doc.ImportFromXML(xml);
            ADD_FAILURE() << c.name;
        } catch (const EImportDocError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.name;
        }
        // Wherever the import stopped, nothing may remain: the code is back at -1 and the line
        // added above is gone, so a caller never sees a half-read document.
        EXPECT_EQ(doc.code, -1) << c.name;
        EXPECT_EQ(doc.GetDetails().GetCount(), 0) << c.name;
    }
    TExtIncomeTradeDoc doc;
    // A document that was never loaded has no root element, and this must end in the import's own
    // error too.
    EXPECT_THROW(doc.ImportFromXML(core::TXMLDocument()), EImportDocError) << "Document has no root";
}

TEST(TradeDocFile, Notations)
{
    EXPECT_EQ(FloatToXMLStr(12.5), "12,5");
    EXPECT_EQ(FloatToXMLStr(0), "0");
    EXPECT_EQ(FloatToXMLStr(-1), "-1");
    // In binary the sum is 0.30000000000000004; cut to fifteen significant digits it is 0.3 again.
    EXPECT_EQ(FloatToXMLStr(0.1 + 0.2), "0,3") << "fifteen digits";
    // The exponent is written without a plus sign or leading zeros.
    EXPECT_EQ(FloatToXMLStr(0.00001), "1E-5");
    EXPECT_DOUBLE_EQ(ParseXMLFloat("12,5"), 12.5);
    EXPECT_DOUBLE_EQ(ParseXMLFloat("12.5"), 12.5);
    // An empty text is an error and does not count as zero.
    EXPECT_THROW(ParseXMLFloat(""), rtl::EConvertError);
    // 1e999 is a well-formed number but lies above the largest double, about 1.8e308, and is
    // refused instead of becoming infinity.
    EXPECT_THROW(ParseXMLFloat("1e999"), rtl::EConvertError);
    EXPECT_EQ(DateTimeToXMLStr(Moment(2012, 3, 5, 14, 7, 9, 120)), "05.03.2012 14:07:09.120");
    EXPECT_EQ(DateTimeToXMLStr(rtl::TDateTime(0.0)), "30.12.1899 00:00:00.000");
    // The last number is a count of milliseconds and not a decimal fraction: ".12" means 12 ms,
    // where ".120" means 120.
    EXPECT_DOUBLE_EQ(ParseXMLDateTime("5.3.2012 14:7:9.12").Value(), Moment(2012, 3, 5, 14, 7, 9, 12).Value());
    EXPECT_THROW(ParseXMLDateTime("05.03.2012"), rtl::EConvertError);
    // All seven numbers are there, so it is the range check on the hour that refuses this one.
    EXPECT_THROW(ParseXMLDateTime("05.03.2012 25:00:00.000"), rtl::EConvertError);
    EXPECT_STREQ(YesNo(true), "yes");
    EXPECT_STREQ(YesNo(false), "no");
    EXPECT_TRUE(ParseXMLBool("yes"));
    EXPECT_FALSE(ParseXMLBool("no"));
    // The files know two notations for a flag. This parser takes yes and no only, while setAtOnce
    // of a revaluation is written as true and read without it.
    EXPECT_THROW(ParseXMLBool("true"), rtl::EConvertError);
}

// Documents' time stamps are read as the formatted scanner reads
// "%u.%u.%u %u:%u:%u.%u": blanks and line breaks before a number and between
// date and time are passed over, the other separators must be there, and
// all seven numbers are needed.
TEST(TradeDocXml, TimeStampsAsTheScannerReadsThem)
{
    // A zero moment marks a text that must be refused, so no row may expect 30.12.1899 00:00,
    // whose value is also 0. The accepted rows differ in blanks and line breaks only; the refused
    // ones lack a number, have the wrong character where a point belongs, or name a day that does
    // not exist.
    const struct {
        const char* name;
        const char* text;
        double moment;  // 0: refused
    } rows[] = {
        {"written as the writer writes it", "05.03.2012 14:07:09.120", Moment(2012, 3, 5, 14, 7, 9, 120).Value()},
        {"the time on the next line", "05.03.2012\r\n14:07:09.120", Moment(2012, 3, 5, 14, 7, 9, 120).Value()},
        {"blanks before the numbers", " 5. 3. 2012  14: 7: 9. 0", Moment(2012, 3, 5, 14, 7, 9, 0).Value()},
        {"no milliseconds", "05.03.2012 14:07:09", 0},
        {"a blank before a separator", "05 .03.2012 14:07:09.120", 0},
        {"a comma for a point", "05,03,2012 14:07:09.120", 0},
        {"a day that is no day", "30.02.2012 14:07:09.120", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.moment != 0)
            EXPECT_DOUBLE_EQ(ParseXMLDateTime(row.text).Value(), row.moment);
        else
            EXPECT_THROW(ParseXMLDateTime(row.text), rtl::EConvertError);
    }
}

// The loader picks the class by the signature alone and then lets the document import itself, so
// these files go through the same import as the tests above.
TEST(TradeDocTemplates, EachSignatureMakesItsClassOrIsRefused)
{
    struct Case {
        const char* name;
        std::string_view file;
        TDocKind kind;
    };
    const Case cases[] = {
        {"revaluation", kRevaluationTemplate, kDocRevaluation},
        {"supplier receipt", kExtIncomeTemplate, kDocExtIncome},
        {"stock count", kInventoryTemplate, kDocInventory},
        {"write-off", kWriteOffTemplate, kDocWriteOff},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TTradeDoc> doc = LoadFromTemplate(*Parse(TradeDocFileBytes(c.file)));
        // An ASSERT, because the loader may return null and the next lines use the pointer.
        ASSERT_TRUE(doc) << c.name;
        EXPECT_EQ(doc->kind, c.kind) << c.name;
        EXPECT_EQ(doc->GetDetailsBase().GetCount() > 0, true) << c.name;
    }
    // A transfer in the tradeDoc form can be read by its own class but is not offered as a
    // template, and the message ends with the type that was found.
    try {
        (void)LoadFromTemplate(*Parse(TradeDocFileBytes(kMoveFile)));
        FAIL();
    } catch (const EDocError& e) {
        EXPECT_STREQ(e.what(), "НЕИЗВЕСТНЫЙ ТИП ДОКУМЕНТА: Move");
    }
    // The loader has two ways to say no. A file without a signature gives null, whatever its root,
    // while a signature it cannot use raises EDocError. Callers must handle both.
    EXPECT_EQ(LoadFromTemplate(*Parse("<tradeDoc><hat/></tradeDoc>")), nullptr) << "no signature";
    EXPECT_EQ(LoadFromTemplate(*Parse("<other/>")), nullptr);
    EXPECT_EQ(LoadFromTemplate(*Parse("<exportDoc/>")), nullptr);
    EXPECT_THROW(LoadFromTemplate(*Parse("<exportDoc><signature>RUD Delete Doc</signature></exportDoc>")), EDocError);
    // A damaged template passes the import's error on.
    std::string broken(kWriteOffTemplate);
    // The 15 is the length of <code>42</code>. The signature stays, so the class is chosen first
    // and the failure comes from its import.
    broken.replace(broken.find("<code>42</code>"), 15, "");
    EXPECT_THROW(LoadFromTemplate(*Parse(TradeDocFileBytes(broken))), EImportDocError);
}

TEST(TradeDocTemplates, ATransferFileBecomesTheReceiptFromTheSendingObject)
{
    // An exchange file and not a tradeDoc file: the root is exportDoc, and the goods stand in
    // sections together with the units, groups and wares they refer to.
    const std::string transfer =
        "<exportDoc><signature>RUD Ware Move Invoice</signature><version majorNumber=\"1\" minorNumber=\"1\"/>"
        "<id>0123456789ABCDEF</id><number>Нкл7-12</number>"
        "<createdAt year=\"2026\" month=\"12\" day=\"18\" hour=\"14\" minute=\"7\" second=\"9\"/>"
        "<sender code=\"7\"/><receiver code=\"1\"/><sections><version>5</version>"
        "<units><unit code=\"1\" name=\"шт\"/></units><groups><group code=\"2\" name=\"Напитки\" parentCode=\"0\"/>"
        "</groups><wares><ware code=\"10\" name=\"Чай\" unitCode=\"1\" groupCode=\"2\" nds=\"20\" np=\"0\"/></wares>"
        "<consignments><consignment wareCode=\"10\" amount=\"5\" currentPrice=\"60\" selfPrice=\"35,5\"/>"
        "</consignments></sections></exportDoc>";
    // The second argument is the file's name, which the loader takes besides the parsed document.
    std::unique_ptr<TTradeDoc> doc = LoadFromTemplate(*Parse(transfer), "0123456789ABCDEF.1");
    // The cast only looks at the object; doc keeps the ownership, so receipt is valid as long as
    // doc is.
    auto* receipt = dynamic_cast<TIntIncomeTradeDoc*>(doc.get());
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->kind, kDocIntIncome);
    // The sender of the transfer becomes the source object of the receipt, and the file's id,
    // number 7's own document, becomes sourceDocID. The receipt gets no identity of its own from
    // the file.
    EXPECT_EQ(receipt->sourceObjectCode, 7);
    EXPECT_EQ(receipt->sourceDocID, "0123456789ABCDEF");
    EXPECT_DOUBLE_EQ(receipt->sourceCreatedAt.Value(), rtl::EncodeDateTime(2026, 12, 18, 14, 7, 9, 0).Value());
    EXPECT_FALSE(receipt->IsDefined()) << "a new document";
    ASSERT_EQ(receipt->GetDetails().GetCount(), 1);
    const TIntIncomeDetail& line = receipt->GetDetails().Get(0);
    EXPECT_EQ(line.wareCode, 10);
    EXPECT_DOUBLE_EQ(line.quantity, 5);
    // The price stands as "35,5" in the file, so the decimal comma is understood here too. The
    // line's quantity comes from amount and its retail price from currentPrice.
    EXPECT_DOUBLE_EQ(line.selfPrice, 35.5);
    EXPECT_DOUBLE_EQ(line.retailPrice, 60);

    std::string noGroups = transfer;
    // The second argument of erase is a length: the start of </groups> plus its 9 characters, less
    // the start of <groups>.
    noGroups.erase(noGroups.find("<groups>"), noGroups.find("</groups>") + 9 - noGroups.find("<groups>"));
    // The error of the exchange file's reader comes through unchanged, as EXMLReadError and not as
    // the EImportDocError of the tradeDoc files.
    try {
        (void)LoadFromTemplate(*Parse(noGroups));
        FAIL();
    } catch (const EXMLReadError& e) {
        EXPECT_STREQ(e.what(), "Неправильное количество групп товаров");
    }
}

}  // namespace
}  // namespace data
