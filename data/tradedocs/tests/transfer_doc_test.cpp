// The exchange files: the internal transfer file read whole (a 1251 file
// too), every malformed header, section and entity refused with its kind
// and message, an oversized file refused unread, and the entities put into
// the station tables without duplicates; the request and withdrawal files
// likewise, and the quick check of a request file with its stricter party
// codes.
#include "data/tradedocs/transfer_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "data/shop/tests/shop_storage_fixture.h"
#include "platform/os/tests/test_folder.h"
#include "platform/rtl/codec.h"

namespace data {
namespace {

// A sound file; each piece can be replaced by a test row.
struct TransferText {
    // The pieces are whole elements, so a row can empty one to leave the element out, or give it
    // other attributes, without editing a long text.
    std::string signature = "<signature>RUD Ware Move Invoice</signature>";
    std::string version = "<version majorNumber=\"1\" minorNumber=\"1\"/>";
    std::string id = "<id>0123456789ABCDEF</id>";
    std::string number = "<number>Нкл7-12</number>";
    std::string created = "<createdAt year=\"2026\" month=\"12\" day=\"18\" hour=\"14\" minute=\"7\" second=\"9\"/>";
    std::string sender = "<sender code=\"7\"/>";
    std::string receiver = "<receiver code=\"1\"/>";
    std::string units = "<units><unit code=\"1\" name=\"шт\"/><unit code=\"3\" name=\"уп\"/></units>";
    // Group 20 has group 2 as its parent, which gives the table test a link between two groups to
    // look for.
    std::string groups = "<groups><group code=\"2\" name=\"Напитки\" parentCode=\"0\"/>"
                         "<group code=\"20\" name=\"Соки\" parentCode=\"2\"/></groups>";
    std::string props = "<props><prop code=\"4\" name=\"Объём\"/></props>";
    // Ware 10 has neither barcodes nor properties and ware 30 has both, so one file covers both
    // shapes. Its second barcode stands for six at once, in another unit.
    std::string wares = "<wares><ware code=\"10\" name=\"Чай зелёный\" unitCode=\"1\" groupCode=\"2\" nds=\"20\" "
                        "np=\"0\"/><ware code=\"30\" name=\"Сок\" unitCode=\"1\" groupCode=\"20\" nds=\"10,5\" np=\"0\">"
                        "<barcodes><barcode value=\"4600000000305\" multiplier=\"1\" unitCode=\"1\"/>"
                        "<barcode value=\"4600000000312\" multiplier=\"6\" unitCode=\"3\"/></barcodes>"
                        "<props><prop code=\"4\" value=\"1 л\"/></props></ware></wares>";
    // The numbers mix the decimal separators on purpose: "35,5" with a comma, "2.5" and "99.9"
    // with a point. The reader must take both.
    std::string consignments = "<consignments><consignment wareCode=\"10\" amount=\"5\" currentPrice=\"60\" "
                               "selfPrice=\"35,5\"/><consignment wareCode=\"30\" amount=\"2.5\" currentPrice=\"99.9\" "
                               "selfPrice=\"70\"/></consignments>";
    // The order of the elements is fixed here. The declaration names UTF-8, the encoding of these
    // literals, so whoever changes it must also convert the bytes.
    std::string Text() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><exportDoc>" + signature + version + id + number + created +
               sender + receiver + "<sections><version>5</version>" + units + groups + props + wares + consignments +
               "</sections></exportDoc>";
    }
};

TEST(TransferDoc, ASoundFileIsReadWhole)
{
    // The second argument is only a name, no file is opened: the text comes from the first.
    const TIntComingDoc doc = ParseIntComingDoc(TransferText().Text(), "0123456789ABCDEF.1");
    EXPECT_EQ(doc.id, "0123456789ABCDEF");
    EXPECT_EQ(doc.number, "Нкл7-12");
    EXPECT_EQ(doc.senderCode, 7);
    EXPECT_EQ(doc.receiverCode, 1);
    // The sections carry a version of their own, 5, next to the document's version 1. The
    // different numbers would show a mix-up of the two elements.
    EXPECT_EQ(doc.sectionsVersion, 5);
    EXPECT_DOUBLE_EQ(doc.createdAt.Value(), rtl::EncodeDateTime(2026, 12, 18, 14, 7, 9, 0).Value());
    // The sizes are checked with ASSERT before any element is indexed, because a wrong size would
    // otherwise turn into a read past the end.
    ASSERT_EQ(doc.units.size(), 2u);
    ASSERT_EQ(doc.groups.size(), 2u);
    EXPECT_EQ(doc.groups[1].parentCode, 2);
    ASSERT_EQ(doc.wares.size(), 2u);
    EXPECT_EQ(doc.wares[1].name, "Сок");
    // Written as "10,5" in the file.
    EXPECT_DOUBLE_EQ(doc.wares[1].nds, 10.5);
    ASSERT_EQ(doc.wares[1].barcodes.size(), 2u);
    EXPECT_DOUBLE_EQ(doc.wares[1].barcodes[1].multiplier, 6);
    ASSERT_EQ(doc.wares[1].props.size(), 1u);
    ASSERT_EQ(doc.consignments.size(), 2u);
    // Prices are compared exactly, as both sides are fixed-point values with four decimals. The
    // amounts are doubles and need the tolerant comparison.
    EXPECT_EQ(doc.consignments[0].selfPrice, rtl::Currency::FromDouble(35.5));
    EXPECT_EQ(doc.consignments[1].currentPrice, rtl::Currency::FromDouble(99.9));
    EXPECT_DOUBLE_EQ(doc.consignments[1].amount, 2.5);
    // WareIndex turns a ware code into a position in wares: 30 stands second, so the answer is 1.
    // A code that is not there gives -1, which must be tested before it is used as an index.
    EXPECT_EQ(doc.WareIndex(30), 1);
    EXPECT_EQ(doc.WareIndex(31), -1);
}

TEST(TransferDoc, AWindows1251FileFromTheDrive)
{
    std::string text = TransferText().Text();
    // The declaration is changed first and the bytes are converted below. Both are needed: a
    // declaration that does not fit the bytes would turn the Russian names into other characters.
    text.replace(text.find("UTF-8"), 5, "Windows-1251");
    const std::string folder = os::testing::FreshTestFolder("TransferDoc_1251");
    const std::string path = folder + "/0123456789ABCDEF.1";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is read. Binary mode keeps the bytes as converted.
    std::ofstream(path, std::ios::binary) << rtl::codec::FromUtf8(text);
    // The name is compared with a UTF-8 literal, so the reader must have converted it back from
    // 1251.
    EXPECT_EQ(ReadIntComingDoc(path).wares[0].name, "Чай зелёный");
    // A missing file raises the same exception type as a malformed one, and a caller needs only
    // one handler.
    EXPECT_THROW(ReadIntComingDoc(folder + "/missing.1"), EXMLReadError);
}

TEST(TransferDoc, MalformedFilesAreRefusedWhole)
{
    // damage changes one piece of a sound text, so the expected code and message belong to that
    // piece alone.
    struct Row {
        const char* name;
        std::function<void(TransferText&)> damage;
        int code;
        const char* message;
    };
    // The codes sort the faults: 2 for data that cannot be read, 3 for another document type, 4
    // for another version, 5 for a missing or wrong part. A missing part and a wrong value often
    // differ in the message only: <sender/> is "not found", 65536 is "wrong". The first row leaves
    // a tag open, so the whole text stops being XML, and its message holds the file name that was
    // passed in.
    const std::vector<Row> rows = {
        {"not xml", [](TransferText& t) { t.signature = "<signature>"; }, 2, "Не удалось считать данные из файла f.1"},
        {"wrong signature", [](TransferText& t) { t.signature = "<signature>RUD Delete Doc</signature>"; }, 3,
         "Неправильный тип документа"},
        {"no signature", [](TransferText& t) { t.signature.clear(); }, 3, "Неправильный тип документа"},
        {"no version", [](TransferText& t) { t.version.clear(); }, 5, "Не найдена версия документа"},
        {"no major", [](TransferText& t) { t.version = "<version minorNumber=\"1\"/>"; }, 5,
         "Не найдена основная версия документа"},
        {"version 2", [](TransferText& t) { t.version = "<version majorNumber=\"2\"/>"; }, 4,
         "Неправильная версия файла накладной"},
        {"no id", [](TransferText& t) { t.id = "<id></id>"; }, 5, "Не найден идентификатор документа"},
        {"no number", [](TransferText& t) { t.number.clear(); }, 5, "Не найден номер документа"},
        {"no sender", [](TransferText& t) { t.sender = "<sender/>"; }, 5, "Не найден код отправителя"},
        {"sender too big", [](TransferText& t) { t.sender = "<sender code=\"65536\"/>"; }, 5,
         "Неправильный код отправителя"},
        {"sender not a number", [](TransferText& t) { t.sender = "<sender code=\"7x\"/>"; }, 5,
         "Неправильный код отправителя"},
        {"receiver negative", [](TransferText& t) { t.receiver = "<receiver code=\"-1\"/>"; }, 5,
         "Неправильный код получателя"},
        {"no date", [](TransferText& t) { t.created.clear(); }, 5,
         "Не найдена дата создания документа или она не является правильной"},
        {"month 13",
         [](TransferText& t) {
             // All six attributes are present and are numbers, so it is the check of the date
             // itself that refuses month 13. The message is the same as for a missing date.
             t.created = "<createdAt year=\"2026\" month=\"13\" day=\"1\" hour=\"0\" minute=\"0\" second=\"0\"/>";
         },
         5, "Не найдена дата создания документа или она не является правильной"},
        {"no units", [](TransferText& t) { t.units = "<units/>"; }, 5, "Неправильное количество единиц измерения"},
        {"unit without name", [](TransferText& t) { t.units = "<units><unit code=\"1\"/></units>"; }, 5,
         "Не удалось прочитать единицу измерения"},
        {"group code text", [](TransferText& t) { t.groups = "<groups><group code=\"a\" name=\"x\" parentCode=\"0\"/></groups>"; },
         5, "Не удалось прочитать группы товаров"},
        {"no groups", [](TransferText& t) { t.groups.clear(); }, 5, "Неправильное количество групп товаров"},
        {"prop without code", [](TransferText& t) { t.props = "<props><prop name=\"x\"/></props>"; }, 5,
         "Не удалось считать свойства товаров"},
        {"ware nds text",
         [](TransferText& t) {
             // The ware is complete except that its nds is a word: a value that is not a number is
             // refused and not read as zero.
             t.wares = "<wares><ware code=\"10\" name=\"x\" unitCode=\"1\" groupCode=\"2\" nds=\"много\" np=\"0\"/></wares>";
         },
         5, "Не удалось считать товар"},
        {"no wares", [](TransferText& t) { t.wares = "<wares/>"; }, 5, "Неправильное количество товаров"},
        {"barcode without value",
         [](TransferText& t) {
             // The ware around it is sound, so the message must name the barcode and not the ware.
             t.wares = "<wares><ware code=\"10\" name=\"x\" unitCode=\"1\" groupCode=\"2\" nds=\"0\" np=\"0\">"
                       "<barcodes><barcode multiplier=\"1\" unitCode=\"1\"/></barcodes></ware></wares>";
         },
         5, "Не удалось считать штрих-код"},
        {"ware prop without value",
         [](TransferText& t) {
             // In a transfer a property without a value refuses the whole file. The request reader
             // below treats the same fault differently.
             t.wares = "<wares><ware code=\"10\" name=\"x\" unitCode=\"1\" groupCode=\"2\" nds=\"0\" np=\"0\">"
                       "<props><prop code=\"4\"/></props></ware></wares>";
         },
         5, "Не удалось считать свойство товара"},
        {"consignment price text",
         [](TransferText& t) {
             // 1e400 has the form of a number but does not fit a double, so overflow is refused
             // like any other text that is no price.
             t.consignments = "<consignments><consignment wareCode=\"10\" amount=\"1\" currentPrice=\"1e400\" "
                              "selfPrice=\"1\"/></consignments>";
         },
         5, "Не удалось считать партию"},
        {"no consignments", [](TransferText& t) { t.consignments = "<consignments/>"; }, 5,
         "Неправильное количество партий"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new text for each row, so that the damage of one does not reach the next.
        TransferText t;
        r.damage(t);
        try {
            ParseIntComingDoc(t.Text(), "f.1");
            // Reached only when the damaged file was accepted, as the parser reports faults by
            // throwing.
            ADD_FAILURE() << "read";
        } catch (const EXMLReadError& e) {
            EXPECT_EQ(e.Code(), r.code);
            EXPECT_EQ(std::string(e.what()), r.message);
            // A version error also carries the version found, here 2 from the damaged piece, and
            // the one expected, so a caller can show both.
            if (r.code == 4) {
                EXPECT_EQ(e.FoundVersion(), "2");
                EXPECT_EQ(e.ExpectedVersion(), "1");
            }
        }
    }
    // A root without content, and the root of another exchange file, are refused with the same
    // exception type.
    EXPECT_THROW(ParseIntComingDoc("<exportDoc/>", "f.1"), EXMLReadError);
    EXPECT_THROW(ParseIntComingDoc("<requestDoc/>", "f.1"), EXMLReadError);
    // One byte over the limit. The limit is converted before the 1 is added, so the sum is made in
    // std::size_t.
    const std::string huge(static_cast<std::size_t>(kMaxTransferFileSize) + 1, ' ');
    try {
        ParseIntComingDoc(huge, "big.1");
        ADD_FAILURE() << "read";
    } catch (const EXMLReadError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
}

// The base fixture supplies the open connection and the helpers Value and Amount that the test
// uses to look into the station tables.
class TransferEntities : public testing::ShopStorageTest {};

TEST_F(TransferEntities, MissingEntriesAreAddedAndChangedNamesFollow)
{
    TIntComingDoc doc = ParseIntComingDoc(TransferText().Text(), "f.1");
    // Both calls run inside one transaction of the caller, so the second must already find what
    // the first has put in before anything is committed.
    connection->BeginTransaction();
    PutEntitiesIntoDB(*connection, doc);
    PutEntitiesIntoDB(*connection, doc);  // twice: nothing doubles
    connection->Commit();
    // Ware 10 was in the shop before, and the file's name replaces the old one.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 10")), "Чай зелёный") << "renamed";
    // The file brings a consignment of 5 for this ware, yet the stock remains 2: only the entities
    // are stored here, and the consignments are not booked.
    EXPECT_DOUBLE_EQ(Amount(10), 2) << "the stock stays";
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 30")), "Сок");
    // A new ware starts with no stock, although the file has a consignment of 2.5 for it.
    EXPECT_DOUBLE_EQ(Amount(30), 0);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 20")), 2);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM UnitDict WHERE Code = 3")), "уп");
    // Two barcodes in the file and two after both runs, so a repeated run does not add a barcode
    // again.
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM BarCodes WHERE WareCode = 30")), 2);
    // The value belongs to the pair of ware and property; the property's own name is kept in
    // another table and is checked next.
    EXPECT_EQ(rtl::VarToStr(Value("SELECT propValue FROM WareProps WHERE WareCode = 30 AND PropCode = 4")), "1 л");
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM PropsForWares WHERE Code = 4")), "Объём");
}

// A sound request; each piece can be replaced by a test row.
struct RequestText {
    // The root is a piece as well, and Text puts it in both the opening and the closing tag, so
    // another root still gives well-formed XML.
    std::string root = "requestDoc";
    std::string signature = "<signature>RUD Ware Request Signature</signature>";
    std::string version = "<version majorNumber=\"1\" minorNumber=\"1\"/>";
    std::string id = "<id>0000000000000ABC</id>";
    std::string number = "<number>ЗК-000012</number>";
    std::string created = "<createdAt year=\"2026\" month=\"12\" day=\"1\" hour=\"9\" minute=\"30\" second=\"0\"/>";
    std::string sender = "<sender code=\"3\"/>";
    std::string receiver = "<receiver code=\"1\"/>";
    std::string sectionsVersion = "<version>12</version>";
    // CODE and Name are in unusual letter case on purpose, to show that attribute names are
    // matched without regard to it.
    std::string units = "<units><unit CODE=\"1\" Name=\"шт\"/></units>";
    // The property lacks its value. A transfer with such a ware is refused, while this text has to
    // count as sound.
    std::string wares = "<wares><ware code=\"10\" name=\"Чай\" unitCode=\"1\" groupCode=\"2\" nds=\"20\" np=\"0\">"
                        "<barcodes><barcode value=\"4600000000105\" multiplier=\"1\" unitCode=\"1\"/></barcodes>"
                        "<props><prop code=\"4\"/></props></ware></wares>";
    std::string consignments = "<consignments><consignment wareCode=\"10\" amount=\"24\" currentPrice=\"50\" "
                               "selfPrice=\"30.5\"/></consignments>";
    // When false, the whole sections element is left out with its version and all entities, not
    // just emptied.
    bool sections = true;
    std::string Text() const
    {
        return "<" + root + ">" + signature + version + id + number + created + sender + receiver +
               (sections ? "<sections>" + sectionsVersion + units + wares + consignments + "</sections>" : "") + "</" +
               root + ">";
    }
};

TEST(RequestFile, ASoundFileIsReadWhole)
{
    // The same kind of check as for the transfer, for the smaller set of sections that a request
    // has.
    const TRequestReadableDoc doc = ParseRequestDoc(RequestText().Text(), "0000000000000ABC.1");
    EXPECT_EQ(doc.id, "0000000000000ABC");
    EXPECT_EQ(doc.number, "ЗК-000012");
    EXPECT_EQ(doc.senderCode, 3);
    EXPECT_EQ(doc.receiverCode, 1);
    EXPECT_EQ(doc.sectionsVersion, 12);
    // The name is kept as it was passed in.
    EXPECT_EQ(doc.fileName, "0000000000000ABC.1");
    ASSERT_EQ(doc.units.size(), 1u);
    EXPECT_EQ(doc.units[0].name, "шт") << "attribute names in any letter case";
    ASSERT_EQ(doc.wares.size(), 1u);
    EXPECT_EQ(doc.wares[0].barcodes.size(), 1u);
    EXPECT_TRUE(doc.wares[0].props.empty()) << "a request carries no ware properties: a broken one is not read";
    ASSERT_EQ(doc.consignments.size(), 1u);
    EXPECT_DOUBLE_EQ(doc.consignments[0].amount, 24);
    EXPECT_EQ(doc.consignments[0].selfPrice, rtl::Currency::FromDouble(30.5));
    // A request has no groups section, so the list stays empty and that is no error here, though a
    // transfer without groups is refused.
    EXPECT_TRUE(doc.groups.empty());

    RequestText edge;
    edge.receiver = "<receiver code=\"65535\"/>";
    // The version of the sections is optional: a word in its place gives -1, and so does a missing
    // element below. The document's own version is different, as its absence refuses the file.
    edge.sectionsVersion = "<version>двенадцать</version>";
    const TRequestReadableDoc wide = ParseRequestDoc(edge.Text(), "f.1");
    EXPECT_EQ(wide.receiverCode, 65535) << "the full reader takes 65535";
    EXPECT_EQ(wide.sectionsVersion, -1);
    // The same text is changed further, so its receiver is still 65535 in this read.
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
    // A wrong root with a sound signature is code 5, and a wrong signature under a sound root is
    // code 3, so each check is tested by itself. 70000 is above the range of object codes, while
    // the 65535 read in the test before is still inside it for this reader.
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
             // As with the transfer, a fault within a barcode is reported as the barcode's and not
             // as the ware's.
             t.wares = "<wares><ware code=\"10\" name=\"Чай\" unitCode=\"1\" groupCode=\"2\" nds=\"20\" np=\"0\">"
                       "<barcodes><barcode value=\"1\" unitCode=\"1\"/></barcodes></ware></wares>";
         },
         5, "Не удалось считать штрих-код"},
        {"no consignments", [](RequestText& t) { t.consignments.clear(); }, 5, "Неправильное количество партий"},
        {"a consignment without amount",
         [](RequestText& t) {
             // Both prices are given, so the missing amount alone must refuse the consignment.
             t.consignments = "<consignments><consignment wareCode=\"10\" currentPrice=\"1\" selfPrice=\"1\"/></consignments>";
         },
         5, "Не удалось считать партию"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RequestText t;
        r.damage(t);
        try {
            ParseRequestDoc(t.Text(), "f.1");
            ADD_FAILURE() << "read";
        } catch (const EXMLReadError& e) {
            EXPECT_EQ(e.Code(), r.code);
            EXPECT_EQ(std::string(e.what()), r.message);
        }
    }
    // Empty text, an unclosed root and plain words all count as unreadable data, code 2, with the
    // passed name in the message.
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
    // The expected result is a plain yes or no: the quick check gives no reason, and
    // ParseRequestDoc has to be called to learn it.
    struct Row {
        const char* name;
        std::function<void(RequestText&)> change;
        bool correct;
    };
    // The limits for a party code are narrower here. 65534 is accepted and 65535 is not, though
    // the full reader takes it; 0 is refused as well. A file that passes may still fail in the
    // full reader, as the last row shows, since the units, wares and consignments are not
    // examined.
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
        // The row's name goes with the comparison itself, as there is only one per row.
        EXPECT_EQ(IsCorrectRequestDocBytes(t.Text()), r.correct) << r.name;
    }
    RequestText noUnits;
    noUnits.units.clear();
    EXPECT_THROW(ParseRequestDoc(noUnits.Text(), "f.1"), EXMLReadError) << "the full reader reads the entities";
    // Empty and cut-off texts give false and raise nothing, unlike ParseRequestDoc, which throws
    // on them.
    EXPECT_FALSE(IsCorrectRequestDocBytes(""));
    EXPECT_FALSE(IsCorrectRequestDocBytes("<requestDoc"));

    const std::string folder = os::testing::FreshTestFolder("RequestFile_QuickCheck");
    const std::string path = folder + "/0000000000000ABC.1";
    // The temporary stream closes with this statement, so both readers below see the complete
    // file.
    std::ofstream(path, std::ios::binary) << RequestText().Text();
    EXPECT_TRUE(IsCorrectRequestDocXML(path));
    EXPECT_EQ(ReadRequestDoc(path).wares.size(), 1u);
    EXPECT_FALSE(IsCorrectRequestDocXML(folder + "/missing.1")) << "never raises";
}

// A sound withdrawal; each piece can be replaced by a test row. Sender and receiver hold their
// codes as element text here, where the transfer and the request use a code attribute.
struct DeleteText {
    std::string root = "DeleteDoc";
    std::string signature = "<signature>RUD Delete Doc</signature>";
    std::string version = "<version majorNumber=\"1\" minorNumber=\"1\"/>";
    std::string id = "<id>0123456789ABCDEF</id>";
    std::string receiver = "<receiver>1</receiver>";
    std::string sender = "<sender>7</sender>";
    std::string docType = "<docType>1</docType>";
    std::string Text() const
    {
        // The declaration names Windows-1251 and no conversion follows. The default pieces are
        // plain ASCII, whose bytes are the same in both encodings; a row with Russian text would
        // need converting.
        return "<?xml version=\"1.0\" encoding=\"Windows-1251\"?><" + root + ">" + signature + version + id + receiver +
               sender + docType + "</" + root + ">";
    }
};

TEST(WithdrawalFile, ASoundFileIsRead)
{
    const TDelDocReadable doc = ParseDelDoc(DeleteText().Text(), "Delete0123456789ABCDEF.1");
    EXPECT_EQ(doc.id, "0123456789ABCDEF");
    EXPECT_EQ(doc.receiverCode, 1);
    EXPECT_EQ(doc.senderCode, 7);
    // The type is kept as text and not turned into a number, unlike the two party codes.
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
    // The receiver rows separate "not found" from "wrong". An empty element and one with a code
    // attribute both have no text, so both count as not found, while 65536 is read as a number and
    // then refused for its range. The version row names the found 3 only in the damaged piece; the
    // message is the same as in the other exchange files.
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
    // The folder is new and empty, so the file cannot exist. A missing file has code 2, the same
    // as data that cannot be read.
    try {
        ReadDelDoc(os::testing::FreshTestFolder("WithdrawalFile_Missing") + "/Delete1.1");
        ADD_FAILURE();
    } catch (const EXMLReadError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
}

TEST(WithdrawalFile, TheWrittenTextReadsBackAsWritten)
{
    struct Case {
        std::string id;
        std::int32_t receiver, sender;
        std::string docType;
    };
    // The second case uses 65534, the highest code the quick check of a request accepts. The third
    // puts markup characters in the id: the writer must escape them and the reader restore them,
    // or the text would no longer be XML.
    const std::vector<Case> cases = {
        {"0123456789ABCDEF", 4, 7, "1"},
        {"00000000000000AB", 65534, 1, "1"},
        {"A<&>\"B", 2, 3, "1"},  // markup in an id stays text
    };
    for (const auto& c : cases) {
        // Writer and reader are joined without a file, so each field must come back equal to the
        // argument it was written from.
        const TDelDocReadable doc = ParseDelDoc(DelDocText(c.id, c.receiver, c.sender, c.docType), "Delete.x");
        EXPECT_EQ(doc.id, c.id);
        EXPECT_EQ(doc.receiverCode, c.receiver);
        EXPECT_EQ(doc.senderCode, c.sender);
        EXPECT_EQ(doc.docType, c.docType);
    }
}

TEST(WithdrawalFile, WrittenByTheXmlWriterLikeTheOtherExchangeFiles)
{
    const std::string bytes = DelDocText("0123456789ABCDEF", 4, 7, "1");
    // rfind with position 0 can match only at the very start, so this tests that the text begins
    // with the declaration.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>", 0), 0u) << bytes;
    // The line break and the four blanks before the element are part of the search, which makes
    // this a check of the layout as well as of the signature.
    EXPECT_NE(bytes.find("\n    <signature>RUD Delete Doc</signature>"), std::string::npos) << "indented: " << bytes;
    // The blank before the closing slash is how the writer ends an empty element. The sound text
    // above has none, and the reader takes both.
    EXPECT_NE(bytes.find("<version majorNumber=\"1\" minorNumber=\"1\" />"), std::string::npos) << bytes;
    // Written to a file and read by the one reader, as the receiver reads it.
    const std::string path = os::testing::FreshTestFolder("WithdrawalFile_Written") + "/Delete0123456789ABCDEF.4";
    os::testing::WriteFileBytes(path, bytes);
    // This time the reader opens the file itself, so the path through the disk is tested with the
    // bytes the writer made.
    const TDelDocReadable doc = ReadDelDoc(path);
    EXPECT_EQ(doc.id, "0123456789ABCDEF");
    EXPECT_EQ(doc.receiverCode, 4);
    EXPECT_EQ(doc.senderCode, 7);
    EXPECT_EQ(doc.docType, "1");
}

}  // namespace
}  // namespace data
