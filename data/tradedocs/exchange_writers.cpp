/*
 * Turns exchange documents into file bytes and reads the plain-text request back. Both XML writers
 * build a tree root first: a shared header, then the sections, filled by the same small helpers,
 * and last the serialising step that fixes the encoding. The text writer appends terminated fields
 * line by line, and the text reader undoes this in two passes, cutting the bytes into lines before
 * it converts fields. Field order and count are agreed only between those two functions, so a
 * change in one needs the same change in the other. Nothing is kept between calls.
 */
#include "data/tradedocs/exchange_writers.h"

#include <cmath>

#include "core/base/convert/utils.h"
#include "core/xml/xml_document.h"
#include "data/tradedocs/trade_doc_xml.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/text.h"

namespace data {

namespace {

using core::TXMLNode;

void ExchAddFloat(TXMLNode& node, const char* name, double value)
{
    node.AddAttribute(name, FloatToXMLStr(value));
}

// The signature is what tells the two XML kinds apart; the version 1.1 is fixed here, while the
// sections carry their own version from the document. The creation time is split into parts down
// to the second, so any fraction of a second is lost in the file.
void ExchHeader(TXMLNode& root, const char* signature, const TReadableDoc& doc)
{
    root.AddChild("signature", signature);
    TXMLNode* version = root.AddChild("version");
    version->AddAttribute("majorNumber", "1");
    version->AddAttribute("minorNumber", "1");
    root.AddChild("id", doc.id);
    root.AddChild("number", doc.number);
    TXMLNode* created = root.AddChild("createdAt");
    const rtl::DateParts date = rtl::DecodeDate(doc.createdAt);
    const rtl::TimeParts time = rtl::DecodeTime(doc.createdAt);
    created->AddAttribute("year", static_cast<std::int64_t>(date.year));
    created->AddAttribute("month", static_cast<std::int64_t>(date.month));
    created->AddAttribute("day", static_cast<std::int64_t>(date.day));
    created->AddAttribute("hour", static_cast<std::int64_t>(time.hour));
    created->AddAttribute("minute", static_cast<std::int64_t>(time.minute));
    created->AddAttribute("second", static_cast<std::int64_t>(time.second));
    root.AddChild("sender")->AddAttribute("code", static_cast<std::int64_t>(doc.senderCode));
    root.AddChild("receiver")->AddAttribute("code", static_cast<std::int64_t>(doc.receiverCode));
}

void ExchUnits(TXMLNode& sections, const TReadableDoc& doc)
{
    TXMLNode* units = sections.AddChild("units");
    for (const auto& u : doc.units) {
        TXMLNode* n = units->AddChild("unit");
        n->AddAttribute("code", static_cast<std::int64_t>(u.code));
        n->AddAttribute("name", u.name);
    }
}

// withProps chooses between the two file kinds. True, for a transfer, gives a ware a props element
// even when it has no properties; false, for a request, leaves props out and marks the barcodes
// with isInternal="0" instead.
void ExchWares(TXMLNode& sections, const TReadableDoc& doc, bool withProps)
{
    TXMLNode* wares = sections.AddChild("wares");
    for (const auto& w : doc.wares) {
        TXMLNode* n = wares->AddChild("ware");
        n->AddAttribute("code", static_cast<std::int64_t>(w.code));
        n->AddAttribute("name", w.name);
        n->AddAttribute("unitCode", static_cast<std::int64_t>(w.unitCode));
        n->AddAttribute("groupCode", static_cast<std::int64_t>(w.groupCode));
        ExchAddFloat(*n, "nds", w.nds);
        ExchAddFloat(*n, "np", w.np);
        TXMLNode* barcodes = n->AddChild("barcodes");
        for (const auto& b : w.barcodes) {
            TXMLNode* bn = barcodes->AddChild("barcode");
            bn->AddAttribute("value", b.value);
            ExchAddFloat(*bn, "multiplier", b.multiplier);
            bn->AddAttribute("unitCode", static_cast<std::int64_t>(b.unitCode));
            if (!withProps)
                bn->AddAttribute("isInternal", "0");
        }
        if (withProps) {
            TXMLNode* props = n->AddChild("props");
            for (const auto& p : w.props) {
                TXMLNode* pn = props->AddChild("prop");
                pn->AddAttribute("code", static_cast<std::int64_t>(p.code));
                pn->AddAttribute("value", p.value);
            }
        }
    }
}

void ExchConsignments(TXMLNode& sections, const TReadableDoc& doc)
{
    TXMLNode* list = sections.AddChild("consignments");
    for (const auto& c : doc.consignments) {
        TXMLNode* n = list->AddChild("consignment");
        n->AddAttribute("wareCode", static_cast<std::int64_t>(c.wareCode));
        ExchAddFloat(*n, "amount", c.amount);
        ExchAddFloat(*n, "currentPrice", c.currentPrice.ToDouble());
        ExchAddFloat(*n, "selfPrice", c.selfPrice.ToDouble());
    }
}

// Takes the document by non-const reference because the declaration and the encoding are set on
// it, and both must be in place before SaveToString runs.
std::string ExchBytes(core::TXMLDocument& xml)
{
    xml.WriteDeclaration = true;
    xml.Encoding = "Windows-1251";
    std::string bytes;
    xml.SaveToString(bytes);
    return bytes;
}

// ---- plain text ----

constexpr char kFieldEnd = '\x1C';

// The separator is put into local format settings, so the text does not depend on the machine's
// locale: 1.5 with ',' is meant to come out as "1,5".
std::string TextNumber(double value, char separator)
{
    rtl::FormatSettings fs;
    fs.decimalSeparator = std::string(1, separator);
    return rtl::FloatToStr(value, fs);
}

void TextField(std::string& out, const std::string& utf8)
{
    // A field holding the terminator or a line break would shift every
    // field after it for the reader: such characters travel as blanks.
    std::string clean = utf8;
    // Working byte by byte cannot split a character: in UTF-8 the bytes of a multibyte character
    // are 0x80 or above, and the three replaced here are below it. A CR LF pair becomes two
    // blanks.
    for (char& c : clean)
        if (c == kFieldEnd || c == '\r' || c == '\n')
            c = ' ';
    out += rtl::codec::FromUtf8(clean);
    out += kFieldEnd;
}

// Being noreturn, it lets the readers below use it as the last word of a check and go on without
// an else.
[[noreturn]] void TextFault(const std::string& what)
{
    throw ETextRequestError("Файл заявки повреждён: " + what);
}

std::int32_t TextInt(const std::string& field, const char* what)
{
    const std::string t = rtl::text::Trim(field);
    // The length limit keeps std::stoll from overflowing. Ten digits can still be too many for 32
    // bits: 9999999999 gets past the digit check and is refused by the range check further down.
    if (t.empty() || t.size() > 10)
        TextFault(what);
    // Steps over a leading minus; a field that is just "-" then has no digits left and is refused.
    // A plus sign fails the digit check.
    std::size_t i = t[0] == '-' ? 1 : 0;
    if (i == t.size())
        TextFault(what);
    for (std::size_t j = i; j < t.size(); ++j)
        if (t[j] < '0' || t[j] > '9')
            TextFault(what);
    const long long v = std::stoll(t);
    if (v < INT32_MIN || v > INT32_MAX)
        TextFault(what);
    return static_cast<std::int32_t>(v);
}

double TextFloat(const std::string& field, const char* what)
{
    std::string t = rtl::text::Trim(field);
    double v = 0;
    // The order matters: v is looked at only after the conversion succeeded. The finite check is
    // needed beside the limit, since a NaN compares false with 1e15 and would slip through.
    // Exactly 1e15 is still accepted.
    if (t.empty() || !core::utils::Str2Dbl(t, v) || !std::isfinite(v) || std::fabs(v) > 1e15)
        TextFault(what);
    return v;
}

// The fields of one line (its bytes without CR LF); every field must end
// with the terminator.
std::vector<std::string> TextFields(std::string_view line)
{
    std::vector<std::string> fields;
    if (line.empty() || line.back() != kFieldEnd)
        TextFault("строка не завершена разделителем полей");
    std::size_t start = 0;
    // Since the line is known to end with the terminator, no tail is left over and the number of
    // fields equals the number of terminators. Two terminators in a row give an empty field, which
    // keeps the later ones in their places.
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] == kFieldEnd) {
            fields.push_back(rtl::codec::ToUtf8(line.substr(start, i - start)));
            start = i + 1;
        }
    return fields;
}

}  // namespace

std::string TransferDocBytes(const TIntComingDoc& doc)
{
    core::TXMLDocument xml;
    TXMLNode* root = xml.CreateNewRoot("exportDoc");
    ExchHeader(*root, kTransferSignature, doc);
    TXMLNode* sections = root->AddChild("sections");
    sections->AddChild("version", rtl::IntToStr(doc.sectionsVersion));
    ExchUnits(*sections, doc);
    TXMLNode* groups = sections->AddChild("groups");
    for (const auto& g : doc.groups) {
        TXMLNode* n = groups->AddChild("group");
        n->AddAttribute("code", static_cast<std::int64_t>(g.code));
        n->AddAttribute("name", g.name);
        n->AddAttribute("parentCode", static_cast<std::int64_t>(g.parentCode));
    }
    TXMLNode* props = sections->AddChild("props");
    for (const auto& p : doc.props) {
        TXMLNode* n = props->AddChild("prop");
        n->AddAttribute("code", static_cast<std::int64_t>(p.code));
        n->AddAttribute("name", p.name);
    }
    ExchWares(*sections, doc, true);
    ExchConsignments(*sections, doc);
    return ExchBytes(xml);
}

std::string RequestDocBytes(const TRequestReadableDoc& doc)
{
    core::TXMLDocument xml;
    TXMLNode* root = xml.CreateNewRoot("requestDoc");
    ExchHeader(*root, kRequestSignature, doc);
    TXMLNode* sections = root->AddChild("sections");
    sections->AddChild("version", rtl::IntToStr(doc.sectionsVersion));
    ExchUnits(*sections, doc);
    // The wares keep their groupCode although this file has no groups section to name the groups.
    ExchWares(*sections, doc, false);
    ExchConsignments(*sections, doc);
    return ExchBytes(xml);
}

// An id of 12-34 for receiver 7 gives "Заявка 12-34.7"; TextRequestIdFromFileName takes the id out
// again.
std::string TextRequestFileName(const std::string& id, std::int32_t receiverCode)
{
    return "Заявка " + id + "." + rtl::IntToStr(receiverCode);
}

std::string TextRequestBytes(const TTextRequest& request, char decimalSeparator)
{
    std::string out;
    TextField(out, request.number);
    TextField(out, rtl::IntToStr(request.senderCode));
    TextField(out, rtl::IntToStr(request.receiverCode));
    TextField(out, request.id);
    TextField(out, request.createdAt);
    // The closing word of the six header fields; ParseTextRequest refuses a header whose sixth
    // field differs.
    TextField(out, "Req");
    out += "\r\n";
    for (const auto& l : request.lines) {
        TextField(out, rtl::IntToStr(l.wareCode));
        TextField(out, l.wareName);
        TextField(out, TextNumber(l.quantity, decimalSeparator));
        TextField(out, TextNumber(l.price, decimalSeparator));
        TextField(out, rtl::IntToStr(l.unitCode));
        TextField(out, rtl::IntToStr(l.groupCode));
        TextField(out, l.groupName);
        TextField(out, rtl::IntToStr(l.parentGroupCode));
        TextField(out, TextNumber(l.nds, decimalSeparator));
        TextField(out, TextNumber(l.np, decimalSeparator));
        // The last line gets its CR LF too, because the reader refuses a file whose final line is
        // open.
        out += "\r\n";
    }
    return out;
}

TTextRequest ParseTextRequest(std::string_view bytes)
{
    if (bytes.size() > kMaxTextRequestSize)
        TextFault("файл слишком велик");
    // The lines are views into the caller's bytes, valid during this call; the fields cut from
    // them are copied into strings, so the result does not refer to the input.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // Looks for whichever of CR and LF comes first, so a lone LF is found and refused as well.
        // The bound on cr + 1 is tested before that byte is read, which matters when the file ends
        // in a bare CR.
        const std::size_t cr = bytes.find_first_of("\r\n", start);
        if (cr == std::string_view::npos)
            TextFault("последняя строка не завершена");
        if (bytes[cr] != '\r' || cr + 1 >= bytes.size() || bytes[cr + 1] != '\n')
            TextFault("неправильный конец строки");
        lines.push_back(bytes.substr(start, cr - start));
        start = cr + 2;
    }
    // An empty file never enters the loop above and is refused here.
    if (lines.empty())
        TextFault("нет заголовка");
    const std::vector<std::string> hat = TextFields(lines[0]);
    // The count is tested first, which keeps hat[5] within range.
    if (hat.size() != 6 || hat[5] != "Req")
        TextFault("неправильный заголовок");
    TTextRequest r;
    r.number = hat[0];
    r.senderCode = TextInt(hat[1], "код отправителя");
    r.receiverCode = TextInt(hat[2], "код получателя");
    // The id is trimmed before the empty check, so one made of blanks is refused; number and
    // createdAt are kept as they were read.
    r.id = rtl::text::Trim(hat[3]);
    if (r.id.empty())
        TextFault("нет идентификатора");
    r.createdAt = hat[4];
    // Starts after the header. A file with a header and nothing more is accepted and gives a
    // request without lines.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = TextFields(lines[i]);
        if (f.size() != 10)
            TextFault("неправильное число полей в строке " + std::to_string(i + 1));
        TTextRequestLine l;
        l.wareCode = TextInt(f[0], "код товара");
        l.wareName = f[1];
        l.quantity = TextFloat(f[2], "количество");
        l.price = TextFloat(f[3], "цена");
        l.unitCode = TextInt(f[4], "код единицы");
        l.groupCode = TextInt(f[5], "код группы");
        l.groupName = f[6];
        l.parentGroupCode = TextInt(f[7], "код родительской группы");
        l.nds = TextFloat(f[8], "НДС");
        l.np = TextFloat(f[9], "НП");
        r.lines.push_back(std::move(l));
    }
    return r;
}

std::string TextRequestIdFromFileName(const std::string& fileName)
{
    const std::string prefix = "Заявка ";
    std::string name = fileName;
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.compare(0, prefix.size(), prefix) != 0)
        return {};
    name = name.substr(prefix.size());
    // The last dot is used, so an id may hold dots itself: "Заявка 12.3.7" gives "12.3". The part
    // after the dot is not checked to be a number.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(0, dot);
}

}  // namespace data
