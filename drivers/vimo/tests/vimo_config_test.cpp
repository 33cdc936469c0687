// The terminal's settings, page texts, page descriptions and key maps: the
// settings node as Vimo.xml holds it, the built-in page set row by row and
// the WRITE_PAGE bytes of its pages.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/xml/xml_document.h"
#include "drivers/vimo/vimo_config.h"
#include "drivers/vimo/vimo_pages.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"

namespace vimo {
namespace {

core::TXMLNode* Parse(core::TXMLDocument& document, const std::string& text)
{
    EXPECT_TRUE(document.LoadFromString(text));
    return document.GetRoot();
}

TEST(VimoConfigTest, IntListsFromCommaText)
{
    struct Case {
        const char* text;
        std::vector<std::int32_t> items;
        const char* saved;
    };
    const Case cases[] = {
        {"3, 1,x,3", {3, 1}, "3,1"},
        {"", {}, ""},
        {"  7  ", {7}, "7"},
        {"1 2,3", {1, 2, 3}, "1,2,3"},
        {"\"4\",\"5 6\",-2", {4, -2}, "4,-2"},
        {",,5,", {5}, "5"},
        {"99999999999,8", {8}, "8"},
    };
    for (const Case& c : cases) {
        TIntList list;
        list.Add(42);
        list.LoadFromString(c.text);
        EXPECT_EQ(list.Items(), c.items) << c.text;
        EXPECT_EQ(list.SaveToString(), c.saved) << c.text;
    }
    TIntList list;
    list.Add(2);
    list.Add(2);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.Contains(2));
    EXPECT_FALSE(list.Contains(3));
    EXPECT_THROW(list.GetItem(1), rtl::EListError);
}

TEST(VimoConfigTest, SettingsNodeLoadsWithDefaultsAndSavesBack)
{
    core::TXMLDocument document;
    core::TXMLNode* node = Parse(document,
                                 "<KeyMap><AvailPumps>3, 1,x,3</AvailPumps><PresetType>3</PresetType>"
                                 "<MaxVolumePreset>0</MaxVolumePreset><SilentRefund>1</SilentRefund>"
                                 "<SelectProdsByNumKeys>1</SelectProdsByNumKeys></KeyMap>");
    TVimoConfig config;
    config.KeyMap.AddRecord(1, 95, "АИ-95");
    config.LoadFromXml(node);
    EXPECT_EQ(config.AvailPumps.Items(), (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(config.PresetType, 3);
    EXPECT_EQ(config.MaxVolumePreset, 900'000);            // 0 is no ceiling: the default
    EXPECT_EQ(config.MaxAmountPreset, kDefaultMaxAmountPreset);  // missing
    EXPECT_TRUE(config.SilentRefund);
    EXPECT_FALSE(config.PrintCardCheckWhenOrderFinished);
    EXPECT_FALSE(config.PrintDelayedAddChecks);
    EXPECT_TRUE(config.SelectProdsByNumKeys);
    EXPECT_EQ(config.KeyMap.GetCount(), 0);  // no KeyMap child: the old map is gone

    struct Ceiling {
        const char* text;
        core::ucy::Quantas volume;
    };
    for (const Ceiling& c : {Ceiling{"-5", 900'000}, Ceiling{"60,5", 60'500}, Ceiling{"60.5", 60'500},
                             Ceiling{"1500", 1'500'000}}) {
        core::TXMLDocument d;
        TVimoConfig cfg;
        cfg.LoadFromXml(Parse(d, std::string("<KeyMap><MaxVolumePreset>") + c.text + "</MaxVolumePreset></KeyMap>"));
        EXPECT_EQ(cfg.MaxVolumePreset, c.volume) << c.text;
    }
    core::TXMLDocument bad;
    TVimoConfig cfg;
    EXPECT_THROW(cfg.LoadFromXml(Parse(bad, "<KeyMap><MaxAmountPreset>много</MaxAmountPreset></KeyMap>")),
                 rtl::EConvertError);

    config.KeyMap.AddRecord(49, 92, "92", "АИ-92");
    config.MaxAmountPreset = rtl::Currency::FromDouble(1234.5);
    core::TXMLDocument out;
    core::TXMLNode* saved = out.CreateNewRoot("KeyMap");
    saved->AddChild("Stale", "1");
    config.SaveToXml(saved);
    EXPECT_EQ(saved->GetChildByName("Stale"), nullptr);
    EXPECT_EQ(saved->GetChildByName("AvailPumps")->GetValue(), "3,1");
    EXPECT_EQ(saved->GetChildByName("MaxVolumePreset")->GetValue(), "900");
    EXPECT_EQ(saved->GetChildByName("MaxAmountPreset")->GetValue(), "1234,5");  // the process's separator
    EXPECT_EQ(saved->GetChildByName("SilentRefund")->GetValue(), "1");
    ASSERT_NE(saved->GetChildByName("KeyMap"), nullptr);
    TVimoConfig again;
    again.LoadFromXml(saved);
    EXPECT_EQ(again.MaxAmountPreset, config.MaxAmountPreset);
    ASSERT_EQ(again.KeyMap.GetCount(), 1);
    EXPECT_EQ(again.KeyMap.GetRecord(0).GetKeyText(), "92");
    config.Clear();
    EXPECT_EQ(config.AvailPumps.GetCount(), 0);
    EXPECT_EQ(config.KeyMap.GetCount(), 0);
    EXPECT_EQ(config.PresetType, 3);
}

TEST(VimoConfigTest, PageTexts)
{
    struct Case {
        std::int32_t id;
        const char* extra;
        const char* text;
    };
    const Case cases[] = {
        {40, "", "PAGE_ID = 40"},
        {28, "ВОЗВРАТ ВЫПОЛНЕН", "<Вывод текста> ВОЗВРАТ ВЫПОЛНЕН"},
        {40, "ТЕКСТ", "ТЕКСТ"},
        {0, "", "ТЕРМИНАЛ НЕ РАБОТАЕТ"},
        {16, "ТРК1 АИ-95 10л", "МОЖЕТЕ ЗАПРАВЛЯТЬСЯ ТРК1 АИ-95 10л"},
        {29, "", "ВВЕДИТЕ КОД ТОПЛИВА"},
        {-1, "", "PAGE_ID = -1"},
    };
    for (const Case& c : cases) EXPECT_EQ(PageText(c.id, c.extra), c.text) << c.id;
}

TEST(VimoPagesTest, BuiltInPageSetRows)
{
    struct Row {
        int id;
        const char* name;
        const char* row1;
        const char* row2;
        bool var;
        std::array<int, 2> varAt;  // column, row
        bool input;
        std::array<int, 5> in;  // type, column, row, length, cursor
        int sound;              // -1: no sound element
    };
    const Row rows[] = {
        {0, "Терминал не работает", "ТЕРМИНАЛ НЕ РАБОТАЕТ", "", false, {}, false, {}, -1},
        {1, "Ожидание клиента", "ПОДНЕСИТЕ КАРТУ", "", false, {}, false, {}, -1},
        {2, "Чтение карты, ждите...", "ЧТЕНИЕ КАРТЫ", "ЖДИТЕ...", false, {}, false, {}, -1},
        {3, "Регистрация карты, ждите...", "РЕГИСТРАЦИЯ КАРТЫ", "ЖДИТЕ...", false, {}, false, {}, 10},
        {4, "Проверка карты, ждите...", "ПРОВЕРКА КАРТЫ", "ЖДИТЕ...", false, {}, false, {}, -1},
        {5, "Ввод ПИН-кода", "ВВЕДИТЕ ВАШ ПИН-КОД:", "", false, {}, true, {2, 0, 1, 8, 2}, 12},
        {6, "Ввод номера ТРК", "ВВЕДИТЕ НОМЕР ТРК", ">", false, {}, true, {0, 1, 1, 2, 2}, 3},
        {7, "Ввод типа топлива", "ВВЕДИТЕ ТИП ТОПЛИВА:", "", false, {}, true, {1, 0, 1, 20, 2}, 4},
        {8, "Терминал неисправен", "ТЕРМИНАЛ НЕИСПРАВЕН", "", true, {0, 1}, false, {}, -1},
        {9, "Полный бак, литры, сумма?", "ЗАКАЗ: 1-ПОЛНЫЙ БАК", "2-ЛИТРЫ 3-СУММА:", true, {6, 0}, true, {0, 17, 1, 1, 2}, 5},
        {10, "Ввод литров", "ВВЕДИТЕ КОЛИЧЕСТВО", "ЛИТРОВ:", false, {}, true, {0, 8, 1, 4, 2}, 6},
        {11, "Ввод суммы", "ВВЕДИТЕ СУММУ:", "", false, {}, true, {0, 0, 1, 6, 2}, 7},
        {12, "Проверка заказа", "ПРОВЕРКА ДАННЫХ", "ЖДИТЕ...", false, {}, false, {}, -1},
        {13, "Поднесите карту", "ПОДНЕСИТЕ КАРТУ", "", false, {}, false, {}, 8},
        {14, "Запись на карту, ждите...", "ЗАПИСЬ НА КАРТУ", "ЖДИТЕ...", false, {}, false, {}, -1},
        {15, "Информация по карте", "НА КАРТЕ", "", true, {0, 1}, false, {}, -1},
        {16, "Можете заправляться", "МОЖЕТЕ ЗАПРАВЛЯТЬСЯ", "", true, {0, 1}, false, {}, 13},
        {17, "Неверная ТРК", "НЕВЕРНАЯ ТРК", "", false, {}, false, {}, 23},
        {18, "Неверный тип топлива", "НЕВЕРНЫЙ ТИП ТОПЛИВА", "", false, {}, false, {}, 24},
        {19, "Неверный тип лимита", "НЕВЕРНЫЙ ТИП ЛИМИТА", "", false, {}, false, {}, 16},
        {20, "Неверное количество", "НЕВЕРНОЕ КОЛИЧЕСТВО", "", false, {}, false, {}, 16},
        {21, "Неверная сумма", "НЕВЕРНАЯ СУММА", "", false, {}, false, {}, 16},
        {22, "Неверный ПИН", "НЕВЕРНЫЙ ПИН", "", false, {}, false, {}, 19},
        {23, "Заказ отменен", "ЗАКАЗ ОТМЕНЕН", "", false, {}, false, {}, 14},
        {24, "Заказ отклонен", "ЗАКАЗ НЕ ПРИНЯТ", "", true, {0, 1}, false, {}, 15},
        {25, "ОШИБКА", "ОШИБКА", "", false, {}, false, {}, 16},
        {26, "ТРК недоступна", "ВЫБРАННАЯ ВАМИ ТРК", "НЕДОСТУПНА", false, {}, false, {}, 20},
        {27, "Данный вид топлива недоступен", "ВЫБРАННЫЙ ВАМИ ТИП", "ТОПЛИВА НЕДОСТУПЕН", false, {}, false, {}, 22},
        {28, "Сообщение хоста", "", "", true, {0, 0}, false, {}, 255},
        {29, "Ввод кода нефтепродукта", "ВВЕДИТЕ КОД ТОПЛИВА:", "", false, {}, true, {0, 0, 1, 2, 0}, 4},
    };
    TVimoPageDescrCollection pages;
    LoadBuiltInPageSet(pages);
    ASSERT_EQ(pages.GetCount(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < pages.GetCount(); ++i) {
        const Row& r = rows[i];
        const TVimoPageDescr& p = pages.GetPageDescr(i);
        SCOPED_TRACE(r.id);
        EXPECT_EQ(p.PageID, r.id);
        EXPECT_EQ(p.Name, r.name);
        std::string fixed = rtl::codec::FromUtf8(r.row1);
        fixed.resize(20, ' ');
        std::string second = rtl::codec::FromUtf8(r.row2);
        second.resize(20, ' ');
        const auto data = WritePageData(p);
        EXPECT_EQ(std::string(data.begin() + 3, data.begin() + 43), fixed + second);
        const std::uint8_t flags = kPageFixedText | (r.var ? kPageVarText : 0) | (r.input ? kPageInput : 0) |
                                   (r.sound >= 0 ? kPageSound : 0);
        EXPECT_EQ(p.Flags, flags);
        if (r.var) {
            EXPECT_EQ(p.VarTextCol, r.varAt[0]);
            EXPECT_EQ(p.VarTextRow, r.varAt[1]);
        }
        if (r.input) {
            EXPECT_EQ((std::array<int, 5>{p.InputType, p.InputCol, p.InputRow, p.InputLen, p.CursorType}), r.in);
        }
        EXPECT_EQ(p.SoundID, r.sound >= 0 ? r.sound : 255);
    }
    // One element a line, four blanks a level, the ">" of page 6 an entity.
    const auto& lines = BuiltInPageSetLines();
    EXPECT_EQ(lines.front(), "<VimoPageCollection>");
    EXPECT_EQ(lines[1], "    <PageDescr>");
    EXPECT_EQ(lines[2], "        <PageID>0</PageID>");
    bool entity = false;
    for (std::string_view line : lines) entity |= line.find("&gt;") != std::string_view::npos;
    EXPECT_TRUE(entity);
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> head, const char* text, std::initializer_list<int> tail)
{
    std::vector<std::uint8_t> out(head.begin(), head.end());
    std::string t = rtl::codec::FromUtf8(text);
    t.resize(40, ' ');
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(VimoPagesTest, WritePageBytesOfBuiltInPages)
{
    TVimoPageDescrCollection pages;
    LoadBuiltInPageSet(pages);
    struct Case {
        int index;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {0, Bytes({0x22, 0, 0x01}, "ТЕРМИНАЛ НЕ РАБОТАЕТ", {0, 0, 0, 0, 0, 0, 0, 0})},
        // Input 0, 1, 1, 2, 2: cursor type 2 goes as code 1.
        {6, Bytes({0x22, 6, 0x0D}, "ВВЕДИТЕ НОМЕР ТРК   >", {0, 0, 1, 1, 1, 0, 2, 3})},
        {9, Bytes({0x22, 9, 0x0F}, "ЗАКАЗ: 1-ПОЛНЫЙ БАК 2-ЛИТРЫ 3-СУММА:", {0, 6, 1, 1, 17, 0, 1, 5})},
        {28, Bytes({0x22, 28, 0x0B}, "", {0, 0, 0, 0, 0, 0, 0, 255})},
    };
    for (const Case& c : cases) {
        const auto data = WritePageData(pages.GetPageDescr(c.index));
        EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.end()), c.bytes) << c.index;
    }
}

TEST(VimoPagesTest, PageDescriptionsFromXml)
{
    struct Case {
        std::string xml;
        std::uint8_t flags;
        std::string fixed;  // bytes 3..42 as the terminal gets them
        std::uint8_t cursorCode;
    };
    const std::string longText(50, 'A');
    const Case cases[] = {
        {"<PageDescr><PageID>3</PageID></PageDescr>", 0, std::string(40, ' '), 0},
        {"<PageDescr><PageID>3</PageID><FixedText><Text>ABC</Text></FixedText></PageDescr>", 1,
         "ABC" + std::string(37, ' '), 0},
        {"<PageDescr><PageID>3</PageID><FixedText><Text>" + longText + "</Text></FixedText></PageDescr>", 1,
         std::string(40, 'A'), 0},
        {"<PageDescr><PageID>3</PageID><Input><CursorType>1</CursorType></Input></PageDescr>", 4,
         std::string(40, ' '), 2},
        {"<PageDescr><PageID>3</PageID><Input><CursorType>7</CursorType></Input></PageDescr>", 4,
         std::string(40, ' '), 0},
    };
    for (const Case& c : cases) {
        core::TXMLDocument d;
        TVimoPageDescr page;
        page.LoadFromXml(Parse(d, c.xml));
        EXPECT_EQ(page.Flags, c.flags) << c.xml;
        const auto data = WritePageData(page);
        EXPECT_EQ(std::string(data.begin() + 3, data.begin() + 43), c.fixed) << c.xml;
        EXPECT_EQ(data[45], c.cursorCode) << c.xml;
    }
    core::TXMLDocument d;
    TVimoPageDescr page;
    page.LoadFromXml(Parse(d, "<PageDescr><Name>x</Name></PageDescr>"));
    EXPECT_EQ(page.PageID, 255);
    EXPECT_EQ(page.SoundID, 255);
    core::TXMLDocument bad;
    TVimoPageDescrCollection pages;
    EXPECT_THROW(pages.LoadFromXml(Parse(bad, "<C><PageDescr><PageID>x1</PageID></PageDescr><Other/></C>")),
                 rtl::EConvertError);
    core::TXMLDocument mixed;
    pages.LoadFromXml(Parse(mixed, "<C><PageDescr><PageID>1</PageID></PageDescr><Other/><PageDescr/></C>"));
    EXPECT_EQ(pages.GetCount(), 2);
}

TEST(VimoPagesTest, KeyMaps)
{
    core::TXMLDocument d;
    TVimoKeyMap map;
    map.LoadFromXml(Parse(d,
                          "<KeyMap><Record><ProductCode>92</ProductCode><ProductName>АИ-92</ProductName>"
                          "<KeyCode>49</KeyCode></Record><Junk/><Record><ProductName>ДТ</ProductName>"
                          "<KeyCode>51</KeyCode><KeyText>ДИЗЕЛЬ</KeyText><Extra>1</Extra></Record>"
                          "<Record/></KeyMap>"));
    ASSERT_EQ(map.GetCount(), 3);
    EXPECT_EQ(map.GetRecord(0).GetKeyText(), "АИ-92");  // no KeyText: the product name
    EXPECT_EQ(map.GetRecord(1).ProductCode, -1);
    EXPECT_EQ(map.GetRecord(1).GetKeyText(), "ДИЗЕЛЬ");
    EXPECT_EQ(map.GetRecord(2).KeyCode, -1);
    EXPECT_EQ(map.FindByKeyCode(51), &map.GetRecord(1));
    EXPECT_EQ(map.FindByKeyCode(50), nullptr);

    TVimoKeyMap digits;
    digits.AddRecord(49, 92, "АИ-92");
    digits.AddRecord(51, 95, "95", "АИ-95");
    EXPECT_EQ(digits.NumKeyProdCodesStr(), "1,3");
    EXPECT_EQ(digits.KeyCodesStr(), "49,51");

    core::TXMLDocument out;
    core::TXMLNode* node = out.CreateNewRoot("KeyMap");
    digits.SaveToXml(node);
    ASSERT_EQ(node->GetChildCount(), 2);
    EXPECT_EQ(node->GetChild(0)->GetChildByName("KeyText"), nullptr);  // never set: left out
    EXPECT_EQ(node->GetChild(1)->GetChildByName("KeyText")->GetValue(), "95");
    TVimoKeyMap back;
    back.LoadFromXml(node);
    EXPECT_EQ(back.GetRecord(0).GetKeyText(), "АИ-92");
    EXPECT_EQ(back.GetRecord(1).GetKeyText(), "95");
    EXPECT_EQ(back.KeyCodesStr(), "49,51");
    back.LoadFromXml(nullptr);
    EXPECT_EQ(back.GetCount(), 0);
}

}  // namespace
}  // namespace vimo
