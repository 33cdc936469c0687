#include "data/tradedocs/transfer_doc.h"

#include <fstream>

#include "core/base/convert/utils.h"
#include "core/xml/xml_document.h"
#include "platform/db/desk_connection.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace data {

namespace {

using core::TXMLNode;
using rtl::Variant;

constexpr const char* kExpectedVersion = "1";

[[noreturn]] void Content(const std::string& message) { throw EXMLReadError(message, 5); }

bool StrictInt(std::string_view text, std::int64_t& out)
{
    const std::string t = rtl::text::Trim(text);
    if (t.empty() || t.size() > 18)
        return false;
    std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (i == t.size())
        return false;
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9')
            return false;
    out = std::stoll(t);
    return true;
}

const core::TXMLAttribute* AttrIgnoringCase(const TXMLNode& node, std::string_view name)
{
    return node.GetAttributeByNameIgnoreCase(name);
}

// Entity attributes: each must be there and convert; false otherwise.
bool IntAttr(const TXMLNode& node, std::string_view name, std::int32_t& out)
{
    const auto* a = AttrIgnoringCase(node, name);
    std::int64_t v = 0;
    if (!a || !StrictInt(a->GetValue(), v) || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}
bool FloatAttr(const TXMLNode& node, std::string_view name, double& out)
{
    const auto* a = AttrIgnoringCase(node, name);
    double v = 0;
    if (!a || !core::utils::Str2Dbl(rtl::text::Trim(a->GetValue()), v) || v != v || v > 1e15 || v < -1e15)
        return false;
    out = v;
    return true;
}
bool MoneyAttr(const TXMLNode& node, std::string_view name, rtl::Currency& out)
{
    double v = 0;
    if (!FloatAttr(node, name, v))
        return false;
    out = rtl::Currency::FromDouble(v);
    return true;
}
bool TextAttr(const TXMLNode& node, std::string_view name, std::string& out)
{
    const auto* a = AttrIgnoringCase(node, name);
    if (!a)
        return false;
    out = a->GetValue();
    return true;
}

bool ReadDateTime(const TXMLNode* node, rtl::TDateTime& out)
{
    if (!node)
        return false;
    std::int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!IntAttr(*node, "year", y) || !IntAttr(*node, "month", mo) || !IntAttr(*node, "day", d) ||
        !IntAttr(*node, "hour", h) || !IntAttr(*node, "minute", mi) || !IntAttr(*node, "second", s))
        return false;
    rtl::TDateTime date, time;
    if (y < 0 || y > 65535 || !rtl::TryEncodeDate(y, mo, d, date) || !rtl::TryEncodeTime(h, mi, s, 0, time))
        return false;
    out = rtl::TDateTime(date.Value() + time.Value());
    return true;
}

// A party code of the header: the element's attribute "code" in 0..65535.
std::int32_t PartyCode(const TXMLNode& root, const char* element, const std::string& missing, const std::string& bad)
{
    const TXMLNode* node = root.GetChildByName(element);
    const auto* a = node ? node->GetAttributeByName("code") : nullptr;
    if (!a)
        Content(missing);
    std::int64_t v = 0;
    if (!StrictInt(a->GetValue(), v) || v < 0 || v > 65535)
        Content(bad);
    return static_cast<std::int32_t>(v);
}

// The children of a section named item, each read by read; a failure gives
// message, fewer than minimum gives tooFew.
template <typename T, typename Read>
std::vector<T> ReadSection(const TXMLNode& sections, const char* section, const char* item, Read read,
                           const std::string& message, std::size_t minimum, const std::string& tooFew)
{
    std::vector<T> out;
    if (const TXMLNode* s = sections.GetChildByName(section)) {
        for (std::int32_t i = 0; i < s->GetChildCount(); ++i) {
            const TXMLNode& child = *s->GetChild(i);
            if (child.GetName() != item)
                continue;
            T entity;
            if (!read(child, entity))
                Content(message);
            out.push_back(std::move(entity));
        }
    }
    if (out.size() < minimum)
        Content(tooFew);
    return out;
}

bool ReadWareWith(const TXMLNode& node, TTransferWare& w, bool withProps)
{
    if (!IntAttr(node, "code", w.code) || !TextAttr(node, "name", w.name) || !IntAttr(node, "unitCode", w.unitCode) ||
        !IntAttr(node, "groupCode", w.groupCode) || !FloatAttr(node, "nds", w.nds) || !FloatAttr(node, "np", w.np))
        return false;
    if (const TXMLNode* barcodes = node.GetChildByName("barcodes"))
        for (std::int32_t i = 0; i < barcodes->GetChildCount(); ++i) {
            const TXMLNode& b = *barcodes->GetChild(i);
            if (b.GetName() != "barcode")
                continue;
            TTransferBarcode bc;
            if (!TextAttr(b, "value", bc.value) || !FloatAttr(b, "multiplier", bc.multiplier) ||
                !IntAttr(b, "unitCode", bc.unitCode) || rtl::text::Trim(bc.value).empty())
                Content("Не удалось считать штрих-код");
            w.barcodes.push_back(std::move(bc));
        }
    if (const TXMLNode* props = withProps ? node.GetChildByName("props") : nullptr)
        for (std::int32_t i = 0; i < props->GetChildCount(); ++i) {
            const TXMLNode& p = *props->GetChild(i);
            if (p.GetName() != "prop")
                continue;
            TTransferWareProp wp;
            if (!IntAttr(p, "code", wp.code) || !TextAttr(p, "value", wp.value))
                Content("Не удалось считать свойство товара");
            w.props.push_back(std::move(wp));
        }
    return true;
}

bool ReadWare(const TXMLNode& node, TTransferWare& w)
{
    return ReadWareWith(node, w, true);
}

bool ReadRequestWare(const TXMLNode& node, TTransferWare& w)
{
    return ReadWareWith(node, w, false);
}

[[noreturn]] void Unreadable(const std::string& fileName)
{
    throw EXMLReadError("Не удалось считать данные из файла " + fileName, 2);
}

// The whole file, within the size limit.
std::string ReadBytes(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        Unreadable(fileName);
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::int64_t>(bytes.size()) > kMaxTransferFileSize)
            Unreadable(fileName);
    }
    if (in.bad())
        Unreadable(fileName);
    return bytes;
}

void Load(core::TXMLDocument& xml, std::string_view bytes, const std::string& fileName)
{
    if (static_cast<std::int64_t>(bytes.size()) > kMaxTransferFileSize || !xml.LoadFromString(bytes))
        Unreadable(fileName);
}

void CheckSignatureAndVersion(const TXMLNode& root, const char* expectedSignature)
{
    const TXMLNode* signature = root.GetChildByName("signature");
    if (!signature || signature->GetValue() != expectedSignature)
        throw EXMLReadError("Неправильный тип документа", 3);
    const TXMLNode* version = root.GetChildByName("version");
    if (!version)
        Content("Не найдена версия документа");
    const auto* major = version->GetAttributeByName("majorNumber");
    if (!major)
        Content("Не найдена основная версия документа");
    if (major->GetValue() != kExpectedVersion)
        throw EXMLReadError("Неправильная версия файла накладной", 4, major->GetValue(), kExpectedVersion);
}

// The header of a transfer or request file, up to its sections.
const TXMLNode& ReadHeader(const TXMLNode& root, const char* signature, TReadableDoc& doc)
{
    CheckSignatureAndVersion(root, signature);
    const TXMLNode* id = root.GetChildByName("id");
    if (!id || id->GetValue().empty())
        Content("Не найден идентификатор документа");
    doc.id = id->GetValue();
    const TXMLNode* number = root.GetChildByName("number");
    if (!number || number->GetValue().empty())
        Content("Не найден номер документа");
    doc.number = number->GetValue();
    doc.senderCode = PartyCode(root, "sender", "Не найден код отправителя", "Неправильный код отправителя");
    doc.receiverCode = PartyCode(root, "receiver", "Не найден код получателя", "Неправильный код получателя");
    if (!ReadDateTime(root.GetChildByName("createdAt"), doc.createdAt))
        Content("Не найдена дата создания документа или она не является правильной");
    const TXMLNode* sections = root.GetChildByName("sections");
    if (!sections)
        Content("Не найдены секции в документе");
    if (const TXMLNode* v = sections->GetChildByName("version")) {
        std::int64_t n = 0;
        if (StrictInt(v->GetValue(), n) && n >= INT32_MIN && n <= INT32_MAX)
            doc.sectionsVersion = static_cast<std::int32_t>(n);
    }
    return *sections;
}

std::vector<TTransferUnit> ReadUnits(const TXMLNode& sections)
{
    return ReadSection<TTransferUnit>(
        sections, "units", "unit",
        [](const TXMLNode& n, TTransferUnit& u) { return IntAttr(n, "code", u.code) && TextAttr(n, "name", u.name); },
        "Не удалось прочитать единицу измерения", 1, "Неправильное количество единиц измерения");
}

std::vector<TConsignment> ReadConsignments(const TXMLNode& sections)
{
    return ReadSection<TConsignment>(
        sections, "consignments", "consignment",
        [](const TXMLNode& n, TConsignment& c) {
            return IntAttr(n, "wareCode", c.wareCode) && FloatAttr(n, "amount", c.amount) &&
                   MoneyAttr(n, "currentPrice", c.currentPrice) && MoneyAttr(n, "selfPrice", c.selfPrice);
        },
        "Не удалось считать партию", 1, "Неправильное количество партий");
}

// A party code of a withdrawal: the element's text in 0..65535.
std::int32_t PartyText(const TXMLNode& root, const char* element, const std::string& missing, const std::string& bad)
{
    const TXMLNode* node = root.GetChildByName(element);
    if (!node || node->GetValue().empty())
        Content(missing);
    std::int64_t v = 0;
    if (!StrictInt(node->GetValue(), v) || v < 0 || v > 65535)
        Content(bad);
    return static_cast<std::int32_t>(v);
}

}  // namespace

int TReadableDoc::WareIndex(std::int32_t code) const
{
    for (std::size_t i = 0; i < wares.size(); ++i)
        if (wares[i].code == code)
            return static_cast<int>(i);
    return -1;
}

TIntComingDoc ReadIntComingDoc(const std::string& fileName)
{
    return ParseIntComingDoc(ReadBytes(fileName), fileName);
}

TIntComingDoc ParseIntComingDoc(std::string_view bytes, const std::string& fileName)
{
    core::TXMLDocument xml;
    Load(xml, bytes, fileName);
    return IntComingDocFromXML(xml, fileName);
}

TIntComingDoc IntComingDocFromXML(const core::TXMLDocument& xml, const std::string& fileName)
{
    const TXMLNode* root = xml.GetRoot();
    if (!root || root->GetName() != "exportDoc")
        Content("Неправильный формат документа");
    TIntComingDoc doc;
    doc.fileName = fileName;
    const TXMLNode& sections = ReadHeader(*root, kTransferSignature, doc);
    doc.units = ReadUnits(sections);
    doc.groups = ReadSection<TTransferGroup>(
        sections, "groups", "group",
        [](const TXMLNode& n, TTransferGroup& g) {
            return IntAttr(n, "code", g.code) && TextAttr(n, "name", g.name) && IntAttr(n, "parentCode", g.parentCode);
        },
        "Не удалось прочитать группы товаров", 1, "Неправильное количество групп товаров");
    doc.props = ReadSection<TTransferProp>(
        sections, "props", "prop",
        [](const TXMLNode& n, TTransferProp& p) { return IntAttr(n, "code", p.code) && TextAttr(n, "name", p.name); },
        "Не удалось считать свойства товаров", 0, "");
    doc.wares = ReadSection<TTransferWare>(sections, "wares", "ware", ReadWare, "Не удалось считать товар", 1,
                                           "Неправильное количество товаров");
    doc.consignments = ReadConsignments(sections);
    return doc;
}

TRequestReadableDoc ReadRequestDoc(const std::string& fileName)
{
    return ParseRequestDoc(ReadBytes(fileName), fileName);
}

TRequestReadableDoc ParseRequestDoc(std::string_view bytes, const std::string& fileName)
{
    core::TXMLDocument xml;
    Load(xml, bytes, fileName);
    return RequestDocFromXML(xml, fileName);
}

TRequestReadableDoc RequestDocFromXML(const core::TXMLDocument& xml, const std::string& fileName)
{
    const TXMLNode* root = xml.GetRoot();
    if (!root)
        Content("Неправильный формат документа");
    if (root->GetName() != "requestDoc")
        Content("Неправильный заголовок документа");
    TRequestReadableDoc doc;
    doc.fileName = fileName;
    const TXMLNode& sections = ReadHeader(*root, kRequestSignature, doc);
    doc.units = ReadUnits(sections);
    doc.wares = ReadSection<TTransferWare>(sections, "wares", "ware", ReadRequestWare, "Не удалось считать товар", 1,
                                           "Неправильное количество товаров");
    doc.consignments = ReadConsignments(sections);
    return doc;
}

TDelDocReadable ReadDelDoc(const std::string& fileName)
{
    return ParseDelDoc(ReadBytes(fileName), fileName);
}

TDelDocReadable ParseDelDoc(std::string_view bytes, const std::string& fileName)
{
    core::TXMLDocument xml;
    Load(xml, bytes, fileName);
    return DelDocFromXML(xml, fileName);
}

TDelDocReadable DelDocFromXML(const core::TXMLDocument& xml, const std::string& fileName)
{
    const TXMLNode* root = xml.GetRoot();
    if (!root || root->GetName() != "DeleteDoc")
        Content("Неправильный формат документа");
    CheckSignatureAndVersion(*root, kDeleteSignature);
    TDelDocReadable doc;
    doc.fileName = fileName;
    const TXMLNode* id = root->GetChildByName("id");
    if (!id || id->GetValue().empty())
        Content("Не найден идентификатор документа");
    doc.id = id->GetValue();
    doc.receiverCode = PartyText(*root, "receiver", "Не найден код получателя", "Неправильный код получателя");
    doc.senderCode = PartyText(*root, "sender", "Не найден код отправителя", "Неправильный код отправителя");
    const TXMLNode* docType = root->GetChildByName("docType");
    if (!docType || docType->GetValue().empty())
        Content("Не найден тип документа");
    doc.docType = docType->GetValue();
    return doc;
}

std::string DelDocText(const std::string& id, std::int32_t receiverCode, std::int32_t senderCode,
                       const std::string& docType)
{
    // Through the XML writer, as the transfer and request files are: the
    // declaration in Windows-1251, one element a line.
    core::TXMLDocument xml;
    TXMLNode* root = xml.CreateNewRoot("DeleteDoc");
    root->AddChild("signature", kDeleteSignature);
    TXMLNode* version = root->AddChild("version");
    version->AddAttribute("majorNumber", kExpectedVersion);
    version->AddAttribute("minorNumber", "1");
    root->AddChild("id", id);
    root->AddChild("receiver", std::to_string(receiverCode));
    root->AddChild("sender", std::to_string(senderCode));
    root->AddChild("docType", docType);
    xml.WriteDeclaration = true;
    xml.Encoding = "Windows-1251";
    std::string bytes;
    xml.SaveToString(bytes);
    return bytes;
}

bool IsCorrectRequestDocXML(const std::string& fileName)
{
    try {
        return IsCorrectRequestDocBytes(ReadBytes(fileName));
    } catch (const std::exception&) {
        return false;
    }
}

bool IsCorrectRequestDocBytes(std::string_view bytes)
{
    if (static_cast<std::int64_t>(bytes.size()) > kMaxTransferFileSize)
        return false;
    core::TXMLDocument xml;
    if (!xml.LoadFromString(bytes))
        return false;
    const TXMLNode* root = xml.GetRoot();
    if (!root || root->GetName() != "requestDoc")
        return false;
    const TXMLNode* signature = root->GetChildByName("signature");
    if (!signature || signature->GetValue() != kRequestSignature)
        return false;
    const TXMLNode* version = root->GetChildByName("version");
    const auto* major = version ? version->GetAttributeByName("majorNumber") : nullptr;
    if (!major || major->GetValue() != kExpectedVersion)
        return false;
    for (const char* name : {"id", "number"}) {
        const TXMLNode* n = root->GetChildByName(name);
        if (!n || n->GetValue().empty())
            return false;
    }
    // Only a real object on either side: 0 and 65535 are no trade objects.
    for (const char* name : {"sender", "receiver"}) {
        const TXMLNode* n = root->GetChildByName(name);
        const auto* code = n ? n->GetAttributeByName("code") : nullptr;
        std::int64_t v = 0;
        if (!code || !StrictInt(code->GetValue(), v) || v < 1 || v > 65534)
            return false;
    }
    return root->GetChildByName("sections") != nullptr;
}

void PutEntitiesIntoDB(db::IDeskConnection& c, const TIntComingDoc& doc)
{
    // Each dictionary: insert what is missing, rename what changed.
    auto upsertNamed = [&c](const char* table, const char* codeColumn, const char* nameColumn, std::int32_t code,
                            const std::string& name, const std::string& insertSql, std::vector<Variant> insertValues) {
        const db::TDeskRows r = c.Query(std::string("SELECT ") + nameColumn + " FROM " + table + " WHERE " +
                                            codeColumn + " = ?",
                                        {Variant(code)});
        if (r.Rows.empty()) {
            c.Exec(insertSql, insertValues);
        } else if (r.Rows[0][0].IsNull() || rtl::text::Trim(rtl::VarToStr(r.Rows[0][0])) != rtl::text::Trim(name)) {
            c.Exec(std::string("UPDATE ") + table + " SET " + nameColumn + " = ? WHERE " + codeColumn + " = ?",
                   {Variant(name), Variant(code)});
        }
    };
    for (const TTransferUnit& u : doc.units)
        upsertNamed("UnitDict", "Code", "Name", u.code, u.name, "INSERT INTO UnitDict (Code, Name, IsPiece) VALUES (?, ?, 0)",
                    {Variant(u.code), Variant(u.name)});
    for (const TTransferGroup& g : doc.groups)
        upsertNamed("WareGroups", "GroupCode", "GroupName", g.code, g.name,
                    "INSERT INTO WareGroups (GroupCode, GroupName, ParentGroupCode) VALUES (?, ?, ?)",
                    {Variant(g.code), Variant(g.name), Variant(g.parentCode < 0 ? 0 : g.parentCode)});
    for (const TTransferProp& p : doc.props)
        upsertNamed("PropsForWares", "Code", "Name", p.code, p.name, "INSERT INTO PropsForWares (Code, Name) VALUES (?, ?)",
                    {Variant(p.code), Variant(p.name)});
    for (const TTransferWare& w : doc.wares) {
        upsertNamed("Wares", "Code", "Name", w.code, w.name,
                    "INSERT INTO Wares (Code, Name, GroupCode, Units, NDS, NP, IsService, Amount, InitialRemainder, "
                    "Income, Discard, AvgSelfPrice) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, 0, 0, 0)",
                    {Variant(w.code), Variant(w.name), Variant(w.groupCode), Variant(w.unitCode),
                     w.nds < 0 ? Variant::Null() : Variant(w.nds), w.np < 0 ? Variant::Null() : Variant(w.np)});
        for (const TTransferBarcode& b : w.barcodes)
            if (c.Query("SELECT WareCode FROM BarCodes WHERE BarCode = ? AND WareCode = ?",
                        {Variant(b.value), Variant(w.code)})
                    .Rows.empty())
                c.Exec("INSERT INTO BarCodes (BarCode, WareCode, UnitCode, Multiplier, IsInternal) VALUES (?, ?, ?, ?, 0)",
                       {Variant(b.value), Variant(w.code), Variant(b.unitCode), Variant(b.multiplier)});
        for (const TTransferWareProp& p : w.props) {
            if (c.Query("SELECT WareCode FROM WareProps WHERE WareCode = ? AND PropCode = ?",
                        {Variant(w.code), Variant(p.code)})
                    .Rows.empty())
                c.Exec("INSERT INTO WareProps (WareCode, PropCode, propValue) VALUES (?, ?, ?)",
                       {Variant(w.code), Variant(p.code), Variant(p.value)});
            else
                c.Exec("UPDATE WareProps SET propValue = ? WHERE WareCode = ? AND PropCode = ?",
                       {Variant(p.value), Variant(w.code), Variant(p.code)});
        }
    }
}

}  // namespace data
