// The internal transfer file: a sound file read whole (a 1251 file too),
// every malformed header, section and entity refused with its kind and
// message, an oversized file refused unread, and the entities put into the
// station tables without duplicates.
#include "data/tradedocs/transfer_doc.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/codec.h"
#include "data/shop/tests/shop_storage_fixture.h"

namespace data {
namespace {

// A sound file; each piece can be replaced by a test row.
struct TransferText {
    std::string signature = "<signature>RUD Ware Move Invoice</signature>";
    std::string version = "<version majorNumber=\"1\" minorNumber=\"1\"/>";
    std::string id = "<id>0123456789ABCDEF</id>";
    std::string number = "<number>Нкл7-12</number>";
    std::string created = "<createdAt year=\"2026\" month=\"12\" day=\"18\" hour=\"14\" minute=\"7\" second=\"9\"/>";
    std::string sender = "<sender code=\"7\"/>";
    std::string receiver = "<receiver code=\"1\"/>";
    std::string units = "<units><unit code=\"1\" name=\"шт\"/><unit code=\"3\" name=\"уп\"/></units>";
    std::string groups = "<groups><group code=\"2\" name=\"Напитки\" parentCode=\"0\"/>"
                         "<group code=\"20\" name=\"Соки\" parentCode=\"2\"/></groups>";
    std::string props = "<props><prop code=\"4\" name=\"Объём\"/></props>";
    std::string wares = "<wares><ware code=\"10\" name=\"Чай зелёный\" unitCode=\"1\" groupCode=\"2\" nds=\"20\" "
                        "np=\"0\"/><ware code=\"30\" name=\"Сок\" unitCode=\"1\" groupCode=\"20\" nds=\"10,5\" np=\"0\">"
                        "<barcodes><barcode value=\"4600000000305\" multiplier=\"1\" unitCode=\"1\"/>"
                        "<barcode value=\"4600000000312\" multiplier=\"6\" unitCode=\"3\"/></barcodes>"
                        "<props><prop code=\"4\" value=\"1 л\"/></props></ware></wares>";
    std::string consignments = "<consignments><consignment wareCode=\"10\" amount=\"5\" currentPrice=\"60\" "
                               "selfPrice=\"35,5\"/><consignment wareCode=\"30\" amount=\"2.5\" currentPrice=\"99.9\" "
                               "selfPrice=\"70\"/></consignments>";
    std::string Text() const
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><exportDoc>" + signature + version + id + number + created +
               sender + receiver + "<sections><version>5</version>" + units + groups + props + wares + consignments +
               "</sections></exportDoc>";
    }
};

TEST(TransferDoc, ASoundFileIsReadWhole)
{
    const TIntComingDoc doc = ParseIntComingDoc(TransferText().Text(), "0123456789ABCDEF.1");
    EXPECT_EQ(doc.id, "0123456789ABCDEF");
    EXPECT_EQ(doc.number, "Нкл7-12");
    EXPECT_EQ(doc.senderCode, 7);
    EXPECT_EQ(doc.receiverCode, 1);
    EXPECT_EQ(doc.sectionsVersion, 5);
    EXPECT_DOUBLE_EQ(doc.createdAt.Value(), rtl::EncodeDateTime(2026, 12, 18, 14, 7, 9, 0).Value());
    ASSERT_EQ(doc.units.size(), 2u);
    ASSERT_EQ(doc.groups.size(), 2u);
    EXPECT_EQ(doc.groups[1].parentCode, 2);
    ASSERT_EQ(doc.wares.size(), 2u);
    EXPECT_EQ(doc.wares[1].name, "Сок");
    EXPECT_DOUBLE_EQ(doc.wares[1].nds, 10.5);
    ASSERT_EQ(doc.wares[1].barcodes.size(), 2u);
    EXPECT_DOUBLE_EQ(doc.wares[1].barcodes[1].multiplier, 6);
    ASSERT_EQ(doc.wares[1].props.size(), 1u);
    ASSERT_EQ(doc.consignments.size(), 2u);
    EXPECT_EQ(doc.consignments[0].selfPrice, rtl::Currency::FromDouble(35.5));
    EXPECT_EQ(doc.consignments[1].currentPrice, rtl::Currency::FromDouble(99.9));
    EXPECT_DOUBLE_EQ(doc.consignments[1].amount, 2.5);
    EXPECT_EQ(doc.WareIndex(30), 1);
    EXPECT_EQ(doc.WareIndex(31), -1);
}

TEST(TransferDoc, AWindows1251FileFromTheDrive)
{
    std::string text = TransferText().Text();
    text.replace(text.find("UTF-8"), 5, "Windows-1251");
    const std::string folder = os::testing::FreshTestFolder("TransferDoc_1251");
    const std::string path = folder + "/0123456789ABCDEF.1";
    std::ofstream(path, std::ios::binary) << rtl::codec::FromUtf8(text);
    EXPECT_EQ(ReadIntComingDoc(path).wares[0].name, "Чай зелёный");
    EXPECT_THROW(ReadIntComingDoc(folder + "/missing.1"), EXMLReadError);
}

TEST(TransferDoc, MalformedFilesAreRefusedWhole)
{
    struct Row {
        const char* name;
        std::function<void(TransferText&)> damage;
        int code;
        const char* message;
    };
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
             t.wares = "<wares><ware code=\"10\" name=\"x\" unitCode=\"1\" groupCode=\"2\" nds=\"много\" np=\"0\"/></wares>";
         },
         5, "Не удалось считать товар"},
        {"no wares", [](TransferText& t) { t.wares = "<wares/>"; }, 5, "Неправильное количество товаров"},
        {"barcode without value",
         [](TransferText& t) {
             t.wares = "<wares><ware code=\"10\" name=\"x\" unitCode=\"1\" groupCode=\"2\" nds=\"0\" np=\"0\">"
                       "<barcodes><barcode multiplier=\"1\" unitCode=\"1\"/></barcodes></ware></wares>";
         },
         5, "Не удалось считать штрих-код"},
        {"ware prop without value",
         [](TransferText& t) {
             t.wares = "<wares><ware code=\"10\" name=\"x\" unitCode=\"1\" groupCode=\"2\" nds=\"0\" np=\"0\">"
                       "<props><prop code=\"4\"/></props></ware></wares>";
         },
         5, "Не удалось считать свойство товара"},
        {"consignment price text",
         [](TransferText& t) {
             t.consignments = "<consignments><consignment wareCode=\"10\" amount=\"1\" currentPrice=\"1e400\" "
                              "selfPrice=\"1\"/></consignments>";
         },
         5, "Не удалось считать партию"},
        {"no consignments", [](TransferText& t) { t.consignments = "<consignments/>"; }, 5,
         "Неправильное количество партий"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TransferText t;
        r.damage(t);
        try {
            ParseIntComingDoc(t.Text(), "f.1");
            ADD_FAILURE() << "read";
        } catch (const EXMLReadError& e) {
            EXPECT_EQ(e.Code(), r.code);
            EXPECT_EQ(std::string(e.what()), r.message);
            if (r.code == 4) {
                EXPECT_EQ(e.FoundVersion(), "2");
                EXPECT_EQ(e.ExpectedVersion(), "1");
            }
        }
    }
    EXPECT_THROW(ParseIntComingDoc("<exportDoc/>", "f.1"), EXMLReadError);
    EXPECT_THROW(ParseIntComingDoc("<requestDoc/>", "f.1"), EXMLReadError);
    const std::string huge(static_cast<std::size_t>(kMaxTransferFileSize) + 1, ' ');
    try {
        ParseIntComingDoc(huge, "big.1");
        ADD_FAILURE() << "read";
    } catch (const EXMLReadError& e) {
        EXPECT_EQ(e.Code(), 2);
    }
}

class TransferEntities : public testing::ShopStorageTest {};

TEST_F(TransferEntities, MissingEntriesAreAddedAndChangedNamesFollow)
{
    TIntComingDoc doc = ParseIntComingDoc(TransferText().Text(), "f.1");
    connection->BeginTransaction();
    PutEntitiesIntoDB(*connection, doc);
    PutEntitiesIntoDB(*connection, doc);  // twice: nothing doubles
    connection->Commit();
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 10")), "Чай зелёный") << "renamed";
    EXPECT_DOUBLE_EQ(Amount(10), 2) << "the stock stays";
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM Wares WHERE Code = 30")), "Сок");
    EXPECT_DOUBLE_EQ(Amount(30), 0);
    EXPECT_EQ(rtl::VarToInt(Value("SELECT ParentGroupCode FROM WareGroups WHERE GroupCode = 20")), 2);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM UnitDict WHERE Code = 3")), "уп");
    EXPECT_EQ(rtl::VarToInt(Value("SELECT COUNT(*) FROM BarCodes WHERE WareCode = 30")), 2);
    EXPECT_EQ(rtl::VarToStr(Value("SELECT propValue FROM WareProps WHERE WareCode = 30 AND PropCode = 4")), "1 л");
    EXPECT_EQ(rtl::VarToStr(Value("SELECT Name FROM PropsForWares WHERE Code = 4")), "Объём");
}

}  // namespace
}  // namespace data
