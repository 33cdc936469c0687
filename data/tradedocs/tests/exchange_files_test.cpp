// The request and withdrawal readers: a sound file read whole, each
// malformed header, section and entity refused with its code and text, and
// the quick check of a request file with its stricter party codes.
#include "data/tradedocs/transfer_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/os/tests/test_folder.h"

namespace data {
namespace {

// A sound request; each piece can be replaced by a test row.
struct RequestText {
    // Used for both the opening and the closing tag, so a replaced root still gives well-formed
    // XML and the reader fails on the name, not on the syntax.
    std::string root = "requestDoc";
    std::string signature = "<signature>RUD Ware Request Signature</signature>";
    std::string version = "<version majorNumber=\"1\" minorNumber=\"1\"/>";
    std::string id = "<id>0000000000000ABC</id>";
    std::string number = "<number>ЗК-000012</number>";
    std::string created = "<createdAt year=\"2026\" month=\"12\" day=\"1\" hour=\"9\" minute=\"30\" second=\"0\"/>";
    std::string sender = "<sender code=\"3\"/>";
    std::string receiver = "<receiver code=\"1\"/>";
    std::string sectionsVersion = "<version>12</version>";
    // The odd letter case of CODE and Name is deliberate input: the reader has to find both
    // attributes all the same.
    std::string units = "<units><unit CODE=\"1\" Name=\"шт\"/></units>";
    // The prop element has nothing but a code. A reader that took properties from a request would
    // stumble over it, so a successful reading shows that they are skipped.
    std::string wares = "<wares><ware code=\"10\" name=\"Чай\" unitCode=\"1\" groupCode=\"2\" nds=\"20\" np=\"0\">"
                        "<barcodes><barcode value=\"4600000000105\" multiplier=\"1\" unitCode=\"1\"/></barcodes>"
                        "<props><prop code=\"4\"/></props></ware></wares>";
    std::string consignments = "<consignments><consignment wareCode=\"10\" amount=\"24\" currentPrice=\"50\" "
                               "selfPrice=\"30.5\"/></consignments>";
    // False leaves out the whole sections element, with its version and all entities. Clearing a
    // single string leaves out only that piece.
    bool sections = true;
    // Joins the pieces anew on each call, so changes made after construction count. There is no
    // XML declaration, which makes the text UTF-8 by the XML standard.
    std::string Text() const
    {
        return "<" + root + ">" + signature + version + id + number + created + sender + receiver +
               (sections ? "<sections>" + sectionsVersion + units + wares + consignments + "</sections>" : "") + "</" +
               root + ">";
    }
};

TEST(RequestFile, ASoundFileIsReadWhole)
{
    const TRequestReadableDoc doc = ParseRequestDoc(RequestText().Text(), "0000000000000ABC.1");
    EXPECT_EQ(doc.id, "0000000000000ABC");
    EXPECT_EQ(doc.number, "ЗК-000012");
    EXPECT_EQ(doc.senderCode, 3);
    EXPECT_EQ(doc.receiverCode, 1);
    EXPECT_EQ(doc.sectionsVersion, 12);
    EXPECT_EQ(doc.fileName, "0000000000000ABC.1");
    ASSERT_EQ(doc.units.size(), 1u);
    EXPECT_EQ(doc.units[0].name, "шт") << "attribute names in any letter case";
    ASSERT_EQ(doc.wares.size(), 1u);
    EXPECT_EQ(doc.wares[0].barcodes.size(), 1u);
    EXPECT_TRUE(doc.wares[0].props.empty()) << "a request carries no ware properties: a broken one is not read";
    ASSERT_EQ(doc.consignments.size(), 1u);
    EXPECT_DOUBLE_EQ(doc.consignments[0].amount, 24);
    EXPECT_EQ(doc.consignments[0].selfPrice, rtl::Currency::FromDouble(30.5));
    EXPECT_TRUE(doc.groups.empty());

    // Two limits that are not faults: 65535 is still a party code for the full reader, and a
    // sections version that is not a number, or is missing, becomes -1 and does not stop the
    // reading.
    RequestText edge;
    edge.receiver = "<receiver code=\"65535\"/>";
    edge.sectionsVersion = "<version>двенадцать</version>";
    const TRequestReadableDoc wide = ParseRequestDoc(edge.Text(), "f.1");
    EXPECT_EQ(wide.receiverCode, 65535) << "the full reader takes 65535";
    EXPECT_EQ(wide.sectionsVersion, -1);
    edge.sectionsVersion.clear();
    EXPECT_EQ(ParseRequestDoc(edge.Text(), "f.1").sectionsVersion, -1);
}

TEST(RequestFile, EachFaultHasItsCodeAndText)
{
    struct Row {
        const char* name;
        std::function<void(RequestText&)> damage;
        int code;
        const char* message;
    };
    // Each row damages one piece of a sound request. The codes group the faults: 3 is a foreign
    // signature, 4 a major version that is not supported, and 5 an element or value that is
    // missing or wrong. The version 2 row has no minor number either and still gets 4, so the
    // major number decides first.
    const std::vector<Row> rows = {
        {"a transfer's root", [](RequestText& t) { t.root = "exportDoc"; }, 5, "Неправильный заголовок документа"},
        {"a transfer's signature", [](RequestText& t) { t.signature = "<signature>RUD Ware Move Invoice</signature>"; },
         3, "Неправильный тип документа"},
        {"no version", [](RequestText& t) { t.version.clear(); }, 5, "Не найдена версия документа"},
        {"no major", [](RequestText& t) { t.version = "<version/>"; }, 5, "Не найдена основная версия документа"},
        {"version 2", [](RequestText& t) { t.version = "<version majorNumber=\"2\"/>"; }, 4,
         "Неправильная версия файла накладной"},
        {"empty id", [](RequestText& t) { t.id = "<id/>"; }, 5, "Не найден идентификатор документа"},
        {"empty number", [](RequestText& t) { t.number = "<number/>"; }, 5, "Не найден номер документа"},
        {"sender without code", [](RequestText& t) { t.sender = "<sender/>"; }, 5, "Не найден код отправителя"},
        {"receiver out of range", [](RequestText& t) { t.receiver = "<receiver code=\"70000\"/>"; }, 5,
         "Неправильный код получателя"},
        {"a date of five numbers",
         [](RequestText& t) { t.created = "<createdAt year=\"2026\" month=\"12\" day=\"1\" hour=\"9\" minute=\"30\"/>"; }, 5,
         "Не найдена дата создания документа или она не является правильной"},
        {"no sections", [](RequestText& t) { t.sections = false; }, 5, "Не найдены секции в документе"},
        {"no units", [](RequestText& t) { t.units.clear(); }, 5, "Неправильное количество единиц измерения"},
        {"no wares", [](RequestText& t) { t.wares = "<wares/>"; }, 5, "Неправильное количество товаров"},
        {"a ware without unit",
         [](RequestText& t) { t.wares = "<wares><ware code=\"10\" name=\"Чай\" groupCode=\"2\" nds=\"20\" np=\"0\"/></wares>"; },
         5, "Не удалось считать товар"},
        {"a barcode without multiplier",
         [](RequestText& t) {
             // The ware itself has all its attributes here, so the only thing left to fail is the
             // barcode, and the error has to name the barcode and not the ware.
             t.wares = "<wares><ware code=\"10\" name=\"Чай\" unitCode=\"1\" groupCode=\"2\" nds=\"20\" np=\"0\">"
                       "<barcodes><barcode value=\"1\" unitCode=\"1\"/></barcodes></ware></wares>";
         },
         5, "Не удалось считать штрих-код"},
        {"no consignments", [](RequestText& t) { t.consignments.clear(); }, 5, "Неправильное количество партий"},
        {"a consignment without amount",
         [](RequestText& t) {
             // Ware code and both prices are present, so the missing amount alone causes the
             // refusal.
             t.consignments = "<consignments><consignment wareCode=\"10\" currentPrice=\"1\" selfPrice=\"1\"/></consignments>";
         },
         5, "Не удалось считать партию"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh text for each row, so that one row's damage does not carry over to the next.
        RequestText t;
        r.damage(t);
        // Caught by hand because both code and text are compared. ADD_FAILURE reports a document
        // that was read although it should not have been, and an exception of another type leaves
        // the loop and fails the test.
        try {
            ParseRequestDoc(t.Text(), "f.1");
            ADD_FAILURE() << "read";
        } catch (const EXMLReadError& e) {
            EXPECT_EQ(e.Code(), r.code);
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    // Empty, cut off or not XML at all: these fail before any element is looked at and share code
    // 2. The second argument appears in the message as the file name.
    for (const char* text : {"", "<requestDoc>", "not xml"}) {
        try {
            ParseRequestDoc(text, "f.1");
            ADD_FAILURE() << text;
        } catch (const EXMLReadError& e) {
            EXPECT_EQ(e.Code(), 2) << text;
            EXPECT_STREQ(e.what(), "Не удалось считать данные из файла f.1");
        }
    }
}

TEST(RequestFile, TheQuickCheckIsStricterOnTheParties)
{
    struct Row {
        const char* name;
        std::function<void(RequestText&)> change;
        bool correct;
    };
    // The receiver rows mark the limit: 65534 passes and 65535 does not, while the full reader
    // takes 65535. The last row passes because the check stops at the presence of the sections and
    // does not open them.
    const std::vector<Row> rows = {
        {"sound", [](RequestText&) {}, true},
        {"receiver 65535", [](RequestText& t) { t.receiver = "<receiver code=\"65535\"/>"; }, false},
        {"receiver 65534", [](RequestText& t) { t.receiver = "<receiver code=\"65534\"/>"; }, true},
        {"sender 0", [](RequestText& t) { t.sender = "<sender code=\"0\"/>"; }, false},
        {"sender text", [](RequestText& t) { t.sender = "<sender code=\"три\"/>"; }, false},
        {"another root", [](RequestText& t) { t.root = "exportDoc"; }, false},
        {"another signature", [](RequestText& t) { t.signature = "<signature>RUD Delete Doc</signature>"; }, false},
        {"version 2", [](RequestText& t) { t.version = "<version majorNumber=\"2\"/>"; }, false},
        {"no id", [](RequestText& t) { t.id.clear(); }, false},
        {"no number", [](RequestText& t) { t.number = "<number></number>"; }, false},
        {"no sections", [](RequestText& t) { t.sections = false; }, false},
        {"no units: entities are not looked at", [](RequestText& t) { t.units.clear(); }, true},
    };
    for (const Row& r : rows) {
        RequestText t;
        r.change(t);
        EXPECT_EQ(IsCorrectRequestDocBytes(t.Text()), r.correct) << r.name;
    }
    // The same text that the quick check has just passed is refused here, so a true answer from
    // the check does not promise that the file can be read in full.
    RequestText noUnits;
    noUnits.units.clear();
    EXPECT_THROW(ParseRequestDoc(noUnits.Text(), "f.1"), EXMLReadError) << "the full reader reads the entities";
    // Unreadable text gives false, where ParseRequestDoc throws with code 2.
    EXPECT_FALSE(IsCorrectRequestDocBytes(""));
    EXPECT_FALSE(IsCorrectRequestDocBytes("<requestDoc"));

    const std::string folder = os::testing::FreshTestFolder("RequestFile_QuickCheck");
    const std::string path = folder + "/0000000000000ABC.1";
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // next line opens it.
    std::ofstream(path, std::ios::binary) << RequestText().Text();
    EXPECT_TRUE(IsCorrectRequestDocXML(path));
    EXPECT_EQ(ReadRequestDoc(path).wares.size(), 1u);
    // A file that does not exist is answered with false too, so callers need no handler around the
    // check.
    EXPECT_FALSE(IsCorrectRequestDocXML(folder + "/missing.1")) << "never raises";
}

struct DeleteText {
    // As in the request, one string serves both tags, so a replaced root stays well-formed.
    std::string root = "DeleteDoc";
    std::string signature = "<signature>RUD Delete Doc</signature>";
    std::string version = "<version majorNumber=\"1\" minorNumber=\"1\"/>";
    std::string id = "<id>0123456789ABCDEF</id>";
    // The parties are the text of their elements here, not a code attribute as in a request. A
    // test row below uses the request's form and has to be refused.
    std::string receiver = "<receiver>1</receiver>";
    std::string sender = "<sender>7</sender>";
    std::string docType = "<docType>1</docType>";
    // The declaration names Windows-1251, but the pieces are plain ASCII, whose bytes are the same
    // in that encoding and in UTF-8. Non-ASCII text put into a piece would have to be converted
    // first.
    std::string Text() const
    {
        return "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><" + root + ">" + signature + version + id + receiver +
               sender + docType + "</" + root + ">";
    }
};

TEST(WithdrawalFile, ASoundFileIsRead)
{
    // Receiver 1 and sender 7 differ, so swapping the two would show. The type stays text and is
    // not turned into a number.
    const TDelDocReadable doc = ParseDelDoc(DeleteText().Text(), "Delete0123456789ABCDEF.1");
    EXPECT_EQ(doc.id, "0123456789ABCDEF");
    EXPECT_EQ(doc.receiverCode, 1);
    EXPECT_EQ(doc.senderCode, 7);
    EXPECT_EQ(doc.docType, "1");
    EXPECT_EQ(doc.fileName, "Delete0123456789ABCDEF.1");
}

TEST(WithdrawalFile, EachFaultHasItsCodeAndText)
{
    struct Row {
        const char* name;
        std::function<void(DeleteText&)> damage;
        int code;
        const char* message;
    };
    // The codes mean the same as for requests, though a wrong root has a different text. A party
    // fails in two ways: an element without text counts as not found, even if it has a code
    // attribute, while 65536 and -7 are found and refused as wrong.
    const std::vector<Row> rows = {
        {"a transfer's root", [](DeleteText& t) { t.root = "exportDoc"; }, 5, "Неправильный формат документа"},
        {"a request's signature", [](DeleteText& t) { t.signature = "<signature>RUD Ware Request Signature</signature>"; },
         3, "Неправильный тип документа"},
        {"no version", [](DeleteText& t) { t.version.clear(); }, 5, "Не найдена версия документа"},
        {"version 3", [](DeleteText& t) { t.version = "<version majorNumber=\"3\"/>"; }, 4,
         "Неправильная версия файла накладной"},
        {"no id", [](DeleteText& t) { t.id.clear(); }, 5, "Не найден идентификатор документа"},
        {"empty receiver", [](DeleteText& t) { t.receiver = "<receiver/>"; }, 5, "Не найден код получателя"},
        {"receiver as an attribute", [](DeleteText& t) { t.receiver = "<receiver code=\"1\"/>"; }, 5,
         "Не найден код получателя"},
        {"receiver too big", [](DeleteText& t) { t.receiver = "<receiver>65536</receiver>"; }, 5,
         "Неправильный код получателя"},
        {"no sender", [](DeleteText& t) { t.sender.clear(); }, 5, "Не найден код отправителя"},
        {"sender negative", [](DeleteText& t) { t.sender = "<sender>-7</sender>"; }, 5, "Неправильный код отправителя"},
        {"no type", [](DeleteText& t) { t.docType = "<docType></docType>"; }, 5, "Не найден тип документа"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        DeleteText t;
        r.damage(t);
        try {
            ParseDelDoc(t.Text(), "f.1");
            ADD_FAILURE() << "read";
        } catch (const EXMLReadError& e) {
            EXPECT_EQ(e.Code(), r.code);
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    // The folder is new and empty, so the file cannot exist. A missing file gives code 2, the code
    // a request gets for unreadable text, and only the code is compared here.
    try {
        ReadDelDoc(os::testing::FreshTestFolder("WithdrawalFile_Missing") + "/Delete1.1");
        ADD_FAILURE();
    } catch (const EXMLReadError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
}

}  // namespace
}  // namespace data
