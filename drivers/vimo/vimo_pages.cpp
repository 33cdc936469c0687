#include "drivers/vimo/vimo_pages.h"

#include <algorithm>

#include "core/base/system/crash_trace.h"
#include "core/xml/xml_document.h"
#include "core/xml/xml_node_path.h"
#include "drivers/vimo/vimo_connection.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace vimo {

namespace {

// The value of a child as a number; the default when the child is missing.
// A text that is no number raises the conversion error.
std::int32_t ChildInt(core::TXMLNode* node, std::string_view name, std::int32_t defaultValue)
{
    core::TXMLNode* child = node ? node->GetChildByName(name) : nullptr;
    return child ? rtl::StrToInt(rtl::text::Trim(child->GetValue())) : defaultValue;
}

std::string ChildText(core::TXMLNode* node, std::string_view name)
{
    core::TXMLNode* child = node ? node->GetChildByName(name) : nullptr;
    return child ? child->GetValue() : std::string();
}

std::uint8_t CursorCode(std::int32_t cursorType)
{
    switch (cursorType) {
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return 0;
    }
}

constexpr std::string_view kBuiltInPageSet[] = {
    "<VimoPageCollection>",
    "    <PageDescr>",
    "        <PageID>0</PageID>",
    "        <Name>Терминал не работает</Name>",
    "        <FixedText>",
    "            <Text>ТЕРМИНАЛ НЕ РАБОТАЕТ                    </Text>",
    "        </FixedText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>1</PageID>",
    "        <Name>Ожидание клиента</Name>",
    "        <FixedText>",
    "            <Text>ПОДНЕСИТЕ КАРТУ                         </Text>",
    "        </FixedText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>2</PageID>",
    "        <Name>Чтение карты, ждите...</Name>",
    "        <FixedText>",
    "            <Text>ЧТЕНИЕ КАРТЫ        ЖДИТЕ...            </Text>",
    "        </FixedText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>3</PageID>",
    "        <Name>Регистрация карты, ждите...</Name>",
    "        <FixedText>",
    "            <Text>РЕГИСТРАЦИЯ КАРТЫ   ЖДИТЕ...            </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>10</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>4</PageID>",
    "        <Name>Проверка карты, ждите...</Name>",
    "        <FixedText>",
    "            <Text>ПРОВЕРКА КАРТЫ      ЖДИТЕ...            </Text>",
    "        </FixedText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>5</PageID>",
    "        <Name>Ввод ПИН-кода</Name>",
    "        <FixedText>",
    "            <Text>ВВЕДИТЕ ВАШ ПИН-КОД:                    </Text>",
    "        </FixedText>",
    "        <Input>",
    "            <InputType>2</InputType>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "            <Len>8</Len>",
    "            <CursorType>2</CursorType>",
    "        </Input>",
    "        <SoundFile>",
    "            <ID>12</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>6</PageID>",
    "        <Name>Ввод номера ТРК</Name>",
    "        <FixedText>",
    "            <Text>ВВЕДИТЕ НОМЕР ТРК   &gt;                   </Text>",
    "        </FixedText>",
    "        <Input>",
    "            <InputType>0</InputType>",
    "            <Col>1</Col>",
    "            <Row>1</Row>",
    "            <Len>2</Len>",
    "            <CursorType>2</CursorType>",
    "        </Input>",
    "        <SoundFile>",
    "            <ID>3</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>7</PageID>",
    "        <Name>Ввод типа топлива</Name>",
    "        <FixedText>",
    "            <Text>ВВЕДИТЕ ТИП ТОПЛИВА:                    </Text>",
    "        </FixedText>",
    "        <Input>",
    "            <InputType>1</InputType>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "            <Len>20</Len>",
    "            <CursorType>2</CursorType>",
    "        </Input>",
    "        <SoundFile>",
    "            <ID>4</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>8</PageID>",
    "        <Name>Терминал неисправен</Name>",
    "        <FixedText>",
    "            <Text>ТЕРМИНАЛ НЕИСПРАВЕН                     </Text>",
    "        </FixedText>",
    "        <VarText>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "        </VarText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>9</PageID>",
    "        <Name>Полный бак, литры, сумма?</Name>",
    "        <FixedText>",
    "            <Text>ЗАКАЗ: 1-ПОЛНЫЙ БАК 2-ЛИТРЫ 3-СУММА:    </Text>",
    "        </FixedText>",
    "        <VarText>",
    "            <Col>6</Col>",
    "            <Row>0</Row>",
    "        </VarText>",
    "        <Input>",
    "            <InputType>0</InputType>",
    "            <Col>17</Col>",
    "            <Row>1</Row>",
    "            <Len>1</Len>",
    "            <CursorType>2</CursorType>",
    "        </Input>",
    "        <SoundFile>",
    "            <ID>5</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>10</PageID>",
    "        <Name>Ввод литров</Name>",
    "        <FixedText>",
    "            <Text>ВВЕДИТЕ КОЛИЧЕСТВО  ЛИТРОВ:             </Text>",
    "        </FixedText>",
    "        <Input>",
    "            <InputType>0</InputType>",
    "            <Col>8</Col>",
    "            <Row>1</Row>",
    "            <Len>4</Len>",
    "            <CursorType>2</CursorType>",
    "        </Input>",
    "        <SoundFile>",
    "            <ID>6</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>11</PageID>",
    "        <Name>Ввод суммы</Name>",
    "        <FixedText>",
    "            <Text>ВВЕДИТЕ СУММУ:                          </Text>",
    "        </FixedText>",
    "        <Input>",
    "            <InputType>0</InputType>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "            <Len>6</Len>",
    "            <CursorType>2</CursorType>",
    "        </Input>",
    "        <SoundFile>",
    "            <ID>7</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>12</PageID>",
    "        <Name>Проверка заказа</Name>",
    "        <FixedText>",
    "            <Text>ПРОВЕРКА ДАННЫХ     ЖДИТЕ...            </Text>",
    "        </FixedText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>13</PageID>",
    "        <Name>Поднесите карту</Name>",
    "        <FixedText>",
    "            <Text>ПОДНЕСИТЕ КАРТУ                         </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>8</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>14</PageID>",
    "        <Name>Запись на карту, ждите...</Name>",
    "        <FixedText>",
    "            <Text>ЗАПИСЬ НА КАРТУ     ЖДИТЕ...            </Text>",
    "        </FixedText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>15</PageID>",
    "        <Name>Информация по карте</Name>",
    "        <FixedText>",
    "            <Text>НА КАРТЕ                                </Text>",
    "        </FixedText>",
    "        <VarText>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "        </VarText>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>16</PageID>",
    "        <Name>Можете заправляться</Name>",
    "        <FixedText>",
    "            <Text>МОЖЕТЕ ЗАПРАВЛЯТЬСЯ                     </Text>",
    "        </FixedText>",
    "        <VarText>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "        </VarText>",
    "        <SoundFile>",
    "            <ID>13</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>17</PageID>",
    "        <Name>Неверная ТРК</Name>",
    "        <FixedText>",
    "            <Text>НЕВЕРНАЯ ТРК                            </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>23</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>18</PageID>",
    "        <Name>Неверный тип топлива</Name>",
    "        <FixedText>",
    "            <Text>НЕВЕРНЫЙ ТИП ТОПЛИВА                    </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>24</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>19</PageID>",
    "        <Name>Неверный тип лимита</Name>",
    "        <FixedText>",
    "            <Text>НЕВЕРНЫЙ ТИП ЛИМИТА                     </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>16</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>20</PageID>",
    "        <Name>Неверное количество</Name>",
    "        <FixedText>",
    "            <Text>НЕВЕРНОЕ КОЛИЧЕСТВО                     </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>16</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>21</PageID>",
    "        <Name>Неверная сумма</Name>",
    "        <FixedText>",
    "            <Text>НЕВЕРНАЯ СУММА                          </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>16</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>22</PageID>",
    "        <Name>Неверный ПИН</Name>",
    "        <FixedText>",
    "            <Text>НЕВЕРНЫЙ ПИН                            </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>19</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>23</PageID>",
    "        <Name>Заказ отменен</Name>",
    "        <FixedText>",
    "            <Text>ЗАКАЗ ОТМЕНЕН                           </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>14</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>24</PageID>",
    "        <Name>Заказ отклонен</Name>",
    "        <FixedText>",
    "            <Text>ЗАКАЗ НЕ ПРИНЯТ                         </Text>",
    "        </FixedText>",
    "        <VarText>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "        </VarText>",
    "        <SoundFile>",
    "            <ID>15</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>25</PageID>",
    "        <Name>ОШИБКА</Name>",
    "        <FixedText>",
    "            <Text>ОШИБКА                                  </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>16</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>26</PageID>",
    "        <Name>ТРК недоступна</Name>",
    "        <FixedText>",
    "            <Text>ВЫБРАННАЯ ВАМИ ТРК  НЕДОСТУПНА          </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>20</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>27</PageID>",
    "        <Name>Данный вид топлива недоступен</Name>",
    "        <FixedText>",
    "            <Text>ВЫБРАННЫЙ ВАМИ ТИП  ТОПЛИВА НЕДОСТУПЕН  </Text>",
    "        </FixedText>",
    "        <SoundFile>",
    "            <ID>22</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>28</PageID>",
    "        <Name>Сообщение хоста</Name>",
    "        <FixedText>",
    "            <Text>                                        </Text>",
    "        </FixedText>",
    "        <VarText>",
    "            <Col>0</Col>",
    "            <Row>0</Row>",
    "        </VarText>",
    "        <SoundFile>",
    "            <ID>255</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "    <PageDescr>",
    "        <PageID>29</PageID>",
    "        <Name>Ввод кода нефтепродукта</Name>",
    "        <FixedText>",
    "            <Text>ВВЕДИТЕ КОД ТОПЛИВА:                    </Text>",
    "        </FixedText>",
    "        <Input>",
    "            <InputType>0</InputType>",
    "            <Col>0</Col>",
    "            <Row>1</Row>",
    "            <Len>2</Len>",
    "            <CursorType>0</CursorType>",
    "        </Input>",
    "        <SoundFile>",
    "            <ID>4</ID>",
    "        </SoundFile>",
    "    </PageDescr>",
    "</VimoPageCollection>",
};

}  // namespace

void TVimoPageDescr::LoadFromXml(core::TXMLNode* node)
{
    Clear();
    PageID = static_cast<std::uint8_t>(ChildInt(node, "PageID", 255));
    Name = ChildText(node, "Name");
    if (core::TXMLNode* fixed = node->GetChildByName("FixedText")) {
        Flags |= kPageFixedText;
        FixedText = ChildText(fixed, "Text");
    }
    if (core::TXMLNode* var = node->GetChildByName("VarText")) {
        Flags |= kPageVarText;
        VarTextCol = ChildInt(var, "Col", 0);
        VarTextRow = ChildInt(var, "Row", 0);
    }
    if (core::TXMLNode* input = node->GetChildByName("Input")) {
        Flags |= kPageInput;
        InputType = ChildInt(input, "InputType", 0);
        InputCol = ChildInt(input, "Col", 0);
        InputRow = ChildInt(input, "Row", 0);
        InputLen = ChildInt(input, "Len", 0);
        CursorType = ChildInt(input, "CursorType", 0);
    }
    if (core::TXMLNode* sound = node->GetChildByName("SoundFile")) {
        Flags |= kPageSound;
        SoundID = ChildInt(sound, "ID", 255);
    }
}

std::array<std::uint8_t, kWritePageDataLength> WritePageData(const TVimoPageDescr& page)
{
    std::array<std::uint8_t, kWritePageDataLength> d{};
    d[0] = kMenuWritePage;
    d[1] = page.PageID;
    d[2] = page.Flags;
    std::string text = (page.Flags & kPageFixedText) ? rtl::codec::FromUtf8(page.FixedText) : std::string();
    text.resize(kPageTextLength, ' ');
    std::copy(text.begin(), text.end(), d.begin() + 3);
    if (page.Flags & kPageVarText) {
        d[43] = static_cast<std::uint8_t>(page.VarTextRow);
        d[44] = static_cast<std::uint8_t>(page.VarTextCol);
    }
    if (page.Flags & kPageInput) {
        d[45] = CursorCode(page.CursorType);
        d[46] = static_cast<std::uint8_t>(page.InputRow);
        d[47] = static_cast<std::uint8_t>(page.InputCol);
        d[48] = static_cast<std::uint8_t>(page.InputType);
        d[49] = static_cast<std::uint8_t>(page.InputLen);
    }
    if (page.Flags & kPageSound) d[50] = static_cast<std::uint8_t>(page.SoundID);
    return d;
}

const TVimoPageDescr& TVimoPageDescrCollection::GetPageDescr(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        core::Raise(rtl::EListError(rtl::Format("List index out of bounds (%d)", {index})));
    return pages_[static_cast<std::size_t>(index)];
}

void TVimoPageDescrCollection::LoadFromXml(core::TXMLNode* node)
{
    Clear();
    if (!node) return;
    for (std::int32_t i = 0; i < node->GetChildCount(); ++i) {
        core::TXMLNode* child = node->GetChild(i);
        if (child->GetName() != "PageDescr") continue;
        TVimoPageDescr page;
        page.LoadFromXml(child);
        pages_.push_back(std::move(page));
    }
}

const std::vector<std::string_view>& BuiltInPageSetLines()
{
    static const std::vector<std::string_view> lines(std::begin(kBuiltInPageSet), std::end(kBuiltInPageSet));
    return lines;
}

void LoadBuiltInPageSet(TVimoPageDescrCollection& pages)
{
    std::string text;
    for (std::string_view line : BuiltInPageSetLines()) {
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    core::TXMLDocument document;
    if (!document.LoadFromString(text)) core::Raise(core::EXMLError("Ошибка разбора описания страниц меню"));
    pages.LoadFromXml(document.GetRoot());
}

void TVimoMenuConnection::StorePageDescr(const TVimoPageDescr& page)
{
    const auto data = WritePageData(page);
    connection_.NewRequest(kCmdMenu).SetDataLength(kWritePageDataLength);
    Request().SetDataArray(0, kWritePageDataLength, data.data());
    DoRequest();
}

void StorePageSet(TVimoMenuConnection& menu, std::uint32_t version, const TVimoPageDescrCollection& pages)
{
    menu.StartStore(version);
    for (std::int32_t i = 0; i < pages.GetCount(); ++i) menu.StorePageDescr(pages.GetPageDescr(i));
    menu.EndStore();
}

void TVimoKeyMapRecord::SaveToXml(core::TXMLNode* node) const
{
    while (node->GetChildCount() > 0) node->RemoveChild(0);
    node->AddChild("ProductCode", rtl::IntToStr(ProductCode));
    node->AddChild("ProductName", ProductName);
    node->AddChild("KeyCode", rtl::IntToStr(KeyCode));
    if (KeyText) node->AddChild("KeyText", *KeyText);
}

void TVimoKeyMapRecord::LoadFromXml(core::TXMLNode* node)
{
    Clear();
    ProductCode = ChildInt(node, "ProductCode", -1);
    ProductName = ChildText(node, "ProductName");
    KeyCode = ChildInt(node, "KeyCode", -1);
    if (core::TXMLNode* text = node->GetChildByName("KeyText")) KeyText = text->GetValue();
}

const TVimoKeyMapRecord& TVimoKeyMap::GetRecord(std::int32_t index) const
{
    if (index < 0 || index >= GetCount())
        core::Raise(rtl::EListError(rtl::Format("List index out of bounds (%d)", {index})));
    return records_[static_cast<std::size_t>(index)];
}

void TVimoKeyMap::SaveToXml(core::TXMLNode* node) const
{
    while (node->GetChildCount() > 0) node->RemoveChild(0);
    for (const TVimoKeyMapRecord& record : records_) record.SaveToXml(node->AddChild("Record"));
}

void TVimoKeyMap::LoadFromXml(core::TXMLNode* node)
{
    Clear();
    if (!node) return;
    for (std::int32_t i = 0; i < node->GetChildCount(); ++i) {
        core::TXMLNode* child = node->GetChild(i);
        if (child->GetName() != "Record") continue;
        TVimoKeyMapRecord record;
        record.LoadFromXml(child);
        records_.push_back(std::move(record));
    }
}

const TVimoKeyMapRecord* TVimoKeyMap::FindByKeyCode(std::int32_t code) const
{
    for (const TVimoKeyMapRecord& record : records_)
        if (record.KeyCode == code) return &record;
    return nullptr;
}

std::string TVimoKeyMap::KeyCodesStr() const
{
    std::string out;
    for (const TVimoKeyMapRecord& record : records_) {
        if (!out.empty()) out += ',';
        out += rtl::IntToStr(record.KeyCode);
    }
    return out;
}

std::string TVimoKeyMap::NumKeyProdCodesStr() const
{
    std::string out;
    for (const TVimoKeyMapRecord& record : records_) {
        if (!out.empty()) out += ',';
        out += rtl::IntToStr(record.KeyCode - 48);
    }
    return out;
}

void TVimoKeyMap::AddRecord(std::int32_t keyCode, std::int32_t productCode, const std::string& productName)
{
    TVimoKeyMapRecord record;
    record.KeyCode = keyCode;
    record.ProductCode = productCode;
    record.ProductName = productName;
    records_.push_back(std::move(record));
}

void TVimoKeyMap::AddRecord(std::int32_t keyCode, std::int32_t productCode, const std::string& keyText,
                            const std::string& productName)
{
    AddRecord(keyCode, productCode, productName);
    records_.back().KeyText = keyText;
}

}  // namespace vimo
