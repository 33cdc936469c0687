// Reading and writing our XML templates over core's XML tree. The reader
// checks everything a layout relies on (known elements, numbers in range,
// nesting depth) so that a bad file is refused here with the element that
// is wrong, never half-used by the engine.
#include "data/report/report_xml.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/xml/xml_document.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace report {

namespace {

// Largest length we accept anywhere: 10 m.
constexpr std::int32_t kMaxLength = 100000;

// A template error with its source line. The readers below throw it and ReadTemplateXml turns it
// into a Malformed result, so it doesn't reach that function's callers.
class ETemplateError : public rtl::Exception {
public:
    ETemplateError(std::string message, std::int32_t line) : Exception(std::move(message)), line_(line) {}
    std::int32_t Line() const { return line_; }

private:
    std::int32_t line_;
};

// Being noreturn, it can end a function that must return a value, as the parsers below do after
// their last accepted spelling.
[[noreturn]] void Fail(const core::TXMLNode& node, const std::string& what)
{
    throw ETemplateError("<" + node.GetName() + ">: " + what, node.GetSourceLine());
}

// The XML reader's reason in words an editor of templates reads: what the
// reader found and, for an element left open, where it was opened.
std::string XmlParseReason(const core::TXMLLoadError& e)
{
    // The XML reader's message is recognised by its English beginning, so these prefixes must
    // follow the reader's wording. A message that matches none is returned unchanged.
    const std::string& m = e.message;
    auto starts = [&m](std::string_view prefix) { return m.compare(0, prefix.size(), prefix) == 0; };
    // The line is added only when it is known, that is, above 0.
    auto opened = [&e] {
        return "<" + e.openElement + ">" + (e.openElementLine > 0 ? " (строка " + std::to_string(e.openElementLine) + ")" : "");
    };
    if (starts("Unexpected end of stream")) {
        return e.openElement.empty() ? std::string("файл кончился раньше документа")
                                     : "файл кончился, а элемент " + opened() + " не закрыт";
    }
    if (starts("Unexpected end of element")) {
        return "найден закрывающий тег </" + e.foundName + ">, а открыт элемент " + opened();
    }
    if (starts("Unexpected character after last close tag")) return "текст после закрытия корневого элемента";
    if (starts("Unexpected symbol")) {
        // Keeps what follows ": " in the message, which is the offending symbol; without a colon
        // the general wording is used.
        const std::size_t colon = m.find(": ");
        return colon == std::string::npos ? std::string("неожиданный символ")
                                          : "неожиданный символ \"" + m.substr(colon + 2) + "\"";
    }
    if (starts("attribute name expected")) return "ожидалось имя атрибута";
    if (starts("= expected")) return "после имени атрибута ожидался знак =";
    if (starts("' or \" expected")) return "значение атрибута должно стоять в кавычках";
    if (starts("> expected")) return "закрывающий тег не окончен символом >";
    if (starts("node name expected")) return "ожидалось имя элемента";
    if (starts("Invalid UTF-8 text")) return "текст не в кодировке UTF-8";
    // Keeps the text after the colon, leading space included. With no colon the start equals the
    // message's size, and substr gives an empty string there instead of throwing.
    if (starts("Unsupported encoding")) return "неподдерживаемая кодировка" + m.substr(m.find(':') == std::string::npos ? m.size() : m.find(':') + 1);
    if (starts("Bad encoding declaration")) return "неверное объявление кодировки";
    if (starts("Elements nested too deep")) return "слишком глубокая вложенность элементов";
    if (starts("Document params already parsed")) return "повторное объявление XML";
    return m;
}

// Null means the attribute is absent, which the callers below tell apart from a present but empty
// one. The pointer refers into the XML tree and must not outlive it.
const std::string* Attr(const core::TXMLNode& node, std::string_view name)
{
    const core::TXMLAttribute* a = node.GetAttributeByName(name);
    return a ? &a->GetValue() : nullptr;
}

// Both bounds are inclusive and apply to a written value. The default is returned unchecked, so a
// caller may pass one as a marker, as ReadRoot does for the version.
std::int32_t IntAttr(const core::TXMLNode& node, std::string_view name, std::int32_t def, std::int32_t lo,
                     std::int32_t hi)
{
    const std::string* v = Attr(node, name);
    if (!v) return def;
    std::int32_t out = 0;
    if (!rtl::TryStrToInt(rtl::text::Trim(*v), out) || out < lo || out > hi) {
        Fail(node, "неверное значение атрибута " + std::string(name) + "=\"" + *v + "\"");
    }
    return out;
}

double SizeAttr(const core::TXMLNode& node, std::string_view name, double def)
{
    const std::string* v = Attr(node, name);
    if (!v) return def;
    // A decimal comma is accepted by turning it into a point before strtod.
    std::string t = rtl::text::ReplaceAll(rtl::text::Trim(*v), ",", ".");
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // The end pointer must reach the end of the text, so "10pt" is refused. The range test is
    // negated so that NaN, for which both comparisons are false, fails too.
    if (t.empty() || end != t.c_str() + t.size() || !(d >= 1.0 && d <= 500.0)) {
        Fail(node, "неверный размер шрифта \"" + *v + "\"");
    }
    return d;
}

// An absent attribute gives the default, but an empty one matches no spelling and is an error.
bool BoolAttr(const core::TXMLNode& node, std::string_view name, bool def)
{
    const std::string* v = Attr(node, name);
    if (!v) return def;
    const std::string t = rtl::text::Lower(rtl::text::Trim(*v));
    if (t == "1" || t == "true" || t == "yes") return true;
    if (t == "0" || t == "false" || t == "no") return false;
    Fail(node, "неверное логическое значение " + std::string(name) + "=\"" + *v + "\"");
}

// Absent and empty attributes look the same to the caller; use Attr where the difference matters.
std::string StrAttr(const core::TXMLNode& node, std::string_view name)
{
    const std::string* v = Attr(node, name);
    return v ? *v : std::string();
}

// Absent gives the default, while an empty value or "none" gives kNoColor. "#FF8000" becomes
// 0xFF8000; because the length and digits are checked first, stoul can't throw here.
std::uint32_t ColorAttr(const core::TXMLNode& node, std::string_view name, std::uint32_t def)
{
    const std::string* v = Attr(node, name);
    if (!v) return def;
    const std::string t = rtl::text::Lower(rtl::text::Trim(*v));
    if (t == "none" || t.empty()) return kNoColor;
    if (t.size() == 7 && t[0] == '#' &&
        std::all_of(t.begin() + 1, t.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
        return static_cast<std::uint32_t>(std::stoul(t.substr(1), nullptr, 16));
    }
    Fail(node, "неверный цвет " + std::string(name) + "=\"" + *v + "\"");
}

std::string ColorText(std::uint32_t c)
{
    if (c == kNoColor) return "none";
    // Eight bytes hold "#", six digits and the terminator. The mask below keeps the number to six
    // digits, so the text is not cut short.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", static_cast<unsigned>(c & 0xFFFFFF));
    return buf;
}

// A character's position is its 6-bit value; the encoder indexes this table and the decoder
// searches it.
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::string_view in)
{
    std::string out;
    // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((in.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < in.size(); i += 3) {
        const std::uint32_t v = (std::uint8_t(in[i]) << 16) | (std::uint8_t(in[i + 1]) << 8) | std::uint8_t(in[i + 2]);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    // One or two bytes are left over. One byte gives two characters and "==": 0x41 becomes
    // 0x410000, whose top two 6-bit groups are both 16. Two bytes give three characters and a
    // single "=".
    if (i < in.size()) {
        std::uint32_t v = std::uint8_t(in[i]) << 16;
        if (i + 1 < in.size()) v |= std::uint8_t(in[i + 1]) << 8;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Skips white space, so data may be wrapped and indented in the template. Padding may be missing,
// and leftover bits are dropped without an error. Empty input succeeds with empty output; on
// failure the output may hold the part decoded so far.
bool Base64Decode(std::string_view in, std::string& out)
{
    out.clear();
    std::uint32_t acc = 0;
    int bits = 0;
    bool ended = false;
    for (const char c : in) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        if (c == '=') {
            ended = true;
            continue;
        }
        // After the first "=" only more padding or white space may follow.
        if (ended) return false;
        const char* p = std::strchr(kB64, c);
        // strchr also finds the terminating zero of the table, so a zero byte needs its own test.
        if (!p || c == '\0') return false;
        acc = (acc << 6) | static_cast<std::uint32_t>(p - kB64);
        bits += 6;
        // Each character adds 6 bits and a byte leaves once 8 are there: the count runs 6, 12 to
        // 4, 10 to 2, 8 to 0, so four characters yield three bytes. Older bits shift out of the
        // unsigned accumulator without harm.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return true;
}

// ---- reading ----

THAlign ParseHAlign(const core::TXMLNode& node)
{
    // Case is ignored but blanks are not trimmed, so " left" is refused.
    const std::string v = rtl::text::Lower(StrAttr(node, "align"));
    if (v.empty() || v == "left") return THAlign::Left;
    if (v == "center") return THAlign::Center;
    if (v == "right") return THAlign::Right;
    if (v == "justify") return THAlign::Justify;
    Fail(node, "неверное выравнивание \"" + v + "\"");
}

TVAlign ParseVAlign(const core::TXMLNode& node)
{
    const std::string v = rtl::text::Lower(StrAttr(node, "valign"));
    if (v.empty() || v == "top") return TVAlign::Top;
    // Two spellings are read for the middle; the writer uses "middle".
    if (v == "middle" || v == "center") return TVAlign::Middle;
    if (v == "bottom") return TVAlign::Bottom;
    Fail(node, "неверное вертикальное выравнивание \"" + v + "\"");
}

std::uint8_t ParseFrame(const core::TXMLNode& node)
{
    // Each letter sets one side, in any order, and a repeated letter changes nothing: "tl" and
    // "LTL" mean the same. An empty value means no frame.
    std::uint8_t out = fsNone;
    for (const char c : rtl::text::Lower(StrAttr(node, "frame"))) {
        switch (c) {
        case 'l': out |= fsLeft; break;
        case 't': out |= fsTop; break;
        case 'r': out |= fsRight; break;
        case 'b': out |= fsBottom; break;
        default: Fail(node, "неверная рамка \"" + StrAttr(node, "frame") + "\"");
        }
    }
    return out;
}

TReportObject ReadObject(const core::TXMLNode& node)
{
    // The kind is settled first because the default frame width and the meaning of the element's
    // content depend on it. The common attributes are then read for all kinds.
    TReportObject o;
    const std::string& tag = node.GetName();
    if (tag == "text") o.kind = TObjectKind::Text;
    else if (tag == "line") o.kind = TObjectKind::Line;
    else if (tag == "rect") o.kind = TObjectKind::Rect;
    else if (tag == "image") o.kind = TObjectKind::Image;
    else if (tag == "barcode") o.kind = TObjectKind::Barcode;
    else Fail(node, "неизвестный элемент");
    o.name = StrAttr(node, "name");
    o.sourceLine = node.GetSourceLine();
    // Positions may be negative, sizes may not.
    o.left = IntAttr(node, "left", 0, -kMaxLength, kMaxLength);
    o.top = IntAttr(node, "top", 0, -kMaxLength, kMaxLength);
    o.width = IntAttr(node, "width", 0, 0, kMaxLength);
    o.height = IntAttr(node, "height", 0, 0, kMaxLength);
    o.format = StrAttr(node, "format");
    // Without the attribute the font keeps the model's own default family; the size below does
    // likewise. WriteObject compares with the same defaults when it leaves them out.
    if (const std::string* f = Attr(node, "font")) o.font.family = *f;
    o.font.sizePt = SizeAttr(node, "size", o.font.sizePt);
    o.font.bold = BoolAttr(node, "bold", false);
    o.font.italic = BoolAttr(node, "italic", false);
    o.font.underline = BoolAttr(node, "underline", false);
    o.hAlign = ParseHAlign(node);
    o.vAlign = ParseVAlign(node);
    o.wordWrap = BoolAttr(node, "wrap", true);
    o.stretch = BoolAttr(node, "stretch", false);
    o.frame = ParseFrame(node);
    // The default is 3 for a line and 2 for other kinds, which is why the writer puts this
    // attribute out each time.
    o.frameWidth = IntAttr(node, "frame-width", o.kind == TObjectKind::Line ? 3 : 2, 0, 100);
    o.color = ColorAttr(node, "color", 0x000000);
    // A foreground colour can't be absent, so "none" turns into black; the fill below may stay
    // kNoColor.
    if (o.color == kNoColor) o.color = 0x000000;
    o.fill = ColorAttr(node, "fill", kNoColor);
    switch (o.kind) {
    case TObjectKind::Text:
        // The attribute wins over the element's content. Content is taken as it stands when the
        // element has no children, but trimmed when it has, since the indentation around
        // highlights may end up in it.
        if (const std::string* t = Attr(node, "text")) o.text = *t;
        else o.text = node.GetChildCount() == 0 ? node.GetValue() : rtl::text::Trim(node.GetValue());
        break;
    case TObjectKind::Image:
        o.text = StrAttr(node, "expr");
        // An element without data passes with empty image bytes; only undecodable data is an
        // error.
        if (!Base64Decode(node.GetValue(), o.imageData)) Fail(node, "неверные данные изображения");
        break;
    case TObjectKind::Barcode: {
        o.text = StrAttr(node, "expr");
        const std::string k = rtl::text::Lower(StrAttr(node, "kind"));
        if (k.empty() || k == "ean13") o.barcode = TBarcodeKind::EAN13;
        else if (k == "ean8") o.barcode = TBarcodeKind::EAN8;
        else Fail(node, "неизвестный вид штрих-кода \"" + k + "\"");
        break;
    }
    default: break;
    }
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i) {
        const core::TXMLNode& c = *node.GetChild(i);
        // Highlights are the only children an object may have, and only a text may have them. The
        // error names the child, so the reported line is the child's own.
        if (c.GetName() != "highlight" || o.kind != TObjectKind::Text) Fail(c, "неизвестный элемент");
        THighlight h;
        h.condition = StrAttr(c, "condition");
        h.sourceLine = c.GetSourceLine();
        if (rtl::text::Trim(h.condition).empty()) Fail(c, "нет условия");
        // The flag is set only when the attribute is there, so a highlight can tell "leave as it
        // is" from an explicit "0".
        if (Attr(c, "bold")) h.bold = BoolAttr(c, "bold", false);
        if (Attr(c, "italic")) h.italic = BoolAttr(c, "italic", false);
        // kNoColor stands for "not given" here, so writing "none" has the same effect as leaving
        // the attribute out.
        h.color = ColorAttr(c, "color", kNoColor);
        h.fill = ColorAttr(c, "fill", kNoColor);
        o.highlights.push_back(std::move(h));
    }
    return o;
}

// This list must agree with the tags ReadObject accepts: a tag missing here never gets to it.
bool IsObjectTag(const std::string& tag)
{
    return tag == "text" || tag == "line" || tag == "rect" || tag == "image" || tag == "barcode";
}

// Reads what all bands have in common. The kind is set elsewhere, by the constructor or by
// ReadData.
void ReadBandAttributes(const core::TXMLNode& node, TBand& band)
{
    band.name = StrAttr(node, "name");
    band.sourceLine = node.GetSourceLine();
    band.height = IntAttr(node, "height", 0, 0, kMaxLength);
    band.stretch = BoolAttr(node, "stretch", false);
    band.keepTogether = BoolAttr(node, "keep-together", false);
    band.startNewPage = BoolAttr(node, "new-page", false);
    band.visibleExpr = StrAttr(node, "visible");
}

TDataBand ReadData(const core::TXMLNode& node, int depth);

// Objects, the child band and the sub-reports of a band; anything else is
// an error. dataDepth is the data level the band stands at, or -1 where no
// sub-report may stand.
void ReadBandBody(const core::TXMLNode& node, TBand& band, int childDepth, int dataDepth)
{
    // Calls itself for a child band and ReadData for a sub-report, both with a raised depth, so a
    // deeply nested template ends in an error and not in a stack overflow.
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i) {
        const core::TXMLNode& c = *node.GetChild(i);
        if (IsObjectTag(c.GetName())) {
            band.objects.push_back(ReadObject(c));
        } else if (c.GetName() == "child") {
            if (band.child) Fail(c, "у полосы может быть только одна дочерняя полоса");
            // The first band passes 0, so up to 16 child bands may hang below it in a chain. This
            // also bounds the recursion in ChainHeight and in the writer for templates read from
            // XML.
            if (childDepth >= 16) Fail(c, "слишком глубокая вложенность дочерних полос");
            band.child = std::make_unique<TBand>(TBandKind::Child);
            ReadBandAttributes(c, *band.child);
            // The child takes over dataDepth unchanged: it stands at the same data level and
            // follows the same rule on sub-reports.
            ReadBandBody(c, *band.child, childDepth + 1, dataDepth);
        } else if (c.GetName() == "data" && dataDepth >= 0) {
            // From a summary, where dataDepth is 0, the sub-report is read at level 1 like a
            // master band.
            band.subreports.push_back(ReadData(c, dataDepth + 1));
        } else {
            Fail(c, "неизвестный элемент");
        }
    }
}

TBand ReadPlainBand(const core::TXMLNode& node, TBandKind kind, int dataDepth)
{
    TBand band(kind);
    ReadBandAttributes(node, band);
    ReadBandBody(node, band, 0, dataDepth);
    return band;
}

// The height of a band with all its child bands, before any stretching: 50 with a child of 20
// gives 70.
std::int32_t ChainHeight(const TBand& b) { return b.height + (b.child ? ChainHeight(*b.child) : 0); }

// Reads a data band with its header, footer, groups and details. Level 1 is a master, and each
// nested data element is one level deeper. The children are handled here and not by ReadBandBody,
// because a data element directly inside a data band is a detail and not a sub-report.
TDataBand ReadData(const core::TXMLNode& node, int depth)
{
    if (depth > kMaxDataDepth) Fail(node, "больше трех уровней детализации");
    TDataBand d;
    ReadBandAttributes(node, d.band);
    d.band.kind = TBandKind::Data;
    d.dataSource = StrAttr(node, "source");
    d.masterFields = StrAttr(node, "master-fields");
    d.filter = StrAttr(node, "filter");
    d.across = BoolAttr(node, "across", false);
    // At level 1 there is no enclosing row whose fields could be matched. Sub-reports of the
    // summary are read at this level too, so they are refused the same way.
    if (depth == 1 && !d.masterFields.empty()) Fail(node, "у главной полосы нет мастера");
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i) {
        const core::TXMLNode& c = *node.GetChild(i);
        const std::string& tag = c.GetName();
        if (IsObjectTag(tag)) {
            d.band.objects.push_back(ReadObject(c));
        } else if (tag == "header") {
            if (d.header) Fail(c, "повторный заголовок");
            // Header and footer take this band's depth, so a sub-report inside them counts as one
            // level deeper.
            d.header = ReadPlainBand(c, TBandKind::DataHeader, depth);
        } else if (tag == "footer") {
            if (d.footer) Fail(c, "повторный подвал");
            d.footer = ReadPlainBand(c, TBandKind::DataFooter, depth);
        } else if (tag == "group") {
            TGroup g;
            g.condition = StrAttr(c, "condition");
            g.sourceLine = c.GetSourceLine();
            if (rtl::text::Trim(g.condition).empty()) Fail(c, "нет условия группы");
            // The group's header is not optional in the model, so a separate flag is needed to
            // notice a second one; the footer shows by itself whether it is filled. A group
            // without a header element keeps the default band.
            bool hasHeader = false;
            for (std::int32_t j = 0; j < c.GetChildCount(); ++j) {
                const core::TXMLNode& gc = *c.GetChild(j);
                if (gc.GetName() == "header" && !hasHeader) {
                    g.header = ReadPlainBand(gc, TBandKind::GroupHeader, depth);
                    hasHeader = true;
                } else if (gc.GetName() == "footer" && !g.footer) {
                    g.footer = ReadPlainBand(gc, TBandKind::GroupFooter, depth);
                } else {
                    Fail(gc, "неизвестный или повторный элемент группы");
                }
            }
            // Groups are kept in document order, and WriteData puts them out in the same order.
            d.groups.push_back(std::move(g));
        } else if (tag == "data") {
            d.details.push_back(ReadData(c, depth + 1));
        } else if (tag == "child") {
            if (d.band.child) Fail(c, "у полосы может быть только одна дочерняя полоса");
            // Read as a plain band, so the count of nested child bands starts at 0 again from
            // here.
            d.band.child = std::make_unique<TBand>(ReadPlainBand(c, TBandKind::Child, depth));
        } else {
            Fail(c, "неизвестный элемент");
        }
    }
    // Tested after the loop because it needs all the children. The header and footer are included:
    // they may exist on an across band, but without child bands or sub-reports of their own.
    const bool acrossNested = !d.groups.empty() || !d.details.empty() || d.band.child || !d.band.subreports.empty() ||
                              (d.header && (d.header->child || !d.header->subreports.empty())) ||
                              (d.footer && (d.footer->child || !d.footer->subreports.empty()));
    if (d.across && acrossNested)
        Fail(node, "у полосы поперек страницы не бывает групп, детализации, дочерних полос и вложенных отчетов");
    return d;
}

TPageSetup ReadPage(const core::TXMLNode& node)
{
    // Attributes left out keep the page defaults of the model, except columns and column-gap,
    // whose defaults are given here as 1 and 0.
    TPageSetup p;
    p.width = IntAttr(node, "width", p.width, 100, kMaxLength);
    p.height = IntAttr(node, "height", p.height, 100, kMaxLength);
    p.leftMargin = IntAttr(node, "left", p.leftMargin, 0, kMaxLength);
    p.topMargin = IntAttr(node, "top", p.topMargin, 0, kMaxLength);
    p.rightMargin = IntAttr(node, "right", p.rightMargin, 0, kMaxLength);
    p.bottomMargin = IntAttr(node, "bottom", p.bottomMargin, 0, kMaxLength);
    // The orientation is just recorded; width and height are taken as written and not swapped.
    const std::string o = rtl::text::Lower(StrAttr(node, "orientation"));
    if (o.empty() || o == "portrait") p.orientation = TOrientation::Portrait;
    else if (o == "landscape") p.orientation = TOrientation::Landscape;
    else Fail(node, "неверная ориентация \"" + o + "\"");
    p.columns = IntAttr(node, "columns", 1, 1, 50);
    p.columnGap = IntAttr(node, "column-gap", 0, 0, kMaxLength);
    // Equality is refused too, as it would leave a body of zero size. With each term limited to
    // kMaxLength, the sums stay far inside 32 bits.
    if (p.leftMargin + p.rightMargin >= p.width || p.topMargin + p.bottomMargin >= p.height) {
        Fail(node, "поля больше страницы");
    }
    // Wide gaps or many columns can use up the width even when the margins fit. This comes after
    // the margin check, so that an error there is reported as such.
    if (p.ColumnWidth() <= 0) Fail(node, "колонки не помещаются на странице");
    return p;
}

TReportTemplate ReadRoot(const core::TXMLNode& root)
{
    TReportTemplate t;
    // The default of -1 makes a missing version fail the comparison below, and the message then
    // shows -1.
    const std::int32_t version = IntAttr(root, "version", -1, -1, 1000000);
    if (version != kTemplateVersion) {
        Fail(root, "версия шаблона " + rtl::IntToStr(version) + " не поддерживается");
    }
    t.name = StrAttr(root, "name");
    t.title = StrAttr(root, "title");
    // The page always has a value in the model, so the flag is what reveals a second page element.
    // With no page element the defaults apply.
    bool hasPage = false;
    for (std::int32_t i = 0; i < root.GetChildCount(); ++i) {
        const core::TXMLNode& c = *root.GetChild(i);
        const std::string& tag = c.GetName();
        if (tag == "page") {
            if (hasPage) Fail(c, "повторное описание страницы");
            t.page = ReadPage(c);
            hasPage = true;
        } else if (tag == "variable") {
            TReportVariable v{StrAttr(c, "name"), StrAttr(c, "category"), StrAttr(c, "expr")};
            if (rtl::text::Trim(v.name).empty()) Fail(c, "нет имени переменной");
            t.variables.push_back(std::move(v));
        } else if (tag == "band") {
            // The kind is compared as written, without lower-casing, unlike alignment and
            // orientation.
            const std::string kind = StrAttr(c, "kind");
            // Each branch picks the optional field to fill and the matching band kind; the shared
            // code below then checks for a duplicate and reads the band.
            std::optional<TBand>* slot = nullptr;
            TBandKind k = TBandKind::Title;
            if (kind == "title") slot = &t.reportTitle, k = TBandKind::Title;
            else if (kind == "page-header") slot = &t.pageHeader, k = TBandKind::PageHeader;
            else if (kind == "page-footer") slot = &t.pageFooter, k = TBandKind::PageFooter;
            else if (kind == "column-header") slot = &t.columnHeader, k = TBandKind::ColumnHeader;
            else if (kind == "summary") slot = &t.summary, k = TBandKind::Summary;
            else Fail(c, "неизвестный вид полосы \"" + kind + "\"");
            if (*slot) Fail(c, "повторная полоса \"" + kind + "\"");
            // Only the summary may run sub-reports: the page places the others.
            *slot = ReadPlainBand(c, k, k == TBandKind::Summary ? 0 : -1);
        } else if (tag == "data") {
            // Several master bands may stand side by side; their order in the file is kept.
            t.masters.push_back(ReadData(c, 1));
        } else {
            Fail(c, "неизвестный элемент");
        }
    }
    // Page bands must leave room for the body, or no row could ever fit.
    const std::int32_t fixed = (t.pageHeader ? ChainHeight(*t.pageHeader) : 0) +
                               (t.pageFooter ? ChainHeight(*t.pageFooter) : 0) +
                               (t.columnHeader ? ChainHeight(*t.columnHeader) : 0);
    // Checked after the loop because the page and its bands may come in any order. With a height
    // of 2970 and margins of 100 each, bands totalling 2770 are refused and 2769 pass. Child bands
    // count, stretching does not.
    if (fixed >= t.page.height - t.page.topMargin - t.page.bottomMargin) {
        throw ETemplateError("полосы страницы не оставляют места для данных", root.GetSourceLine());
    }
    return t;
}

// ---- writing ----

void WriteBandAttributes(core::TXMLNode& node, const TBand& band)
{
    // Writes what ReadBandAttributes reads. Flags and texts that equal the reader's defaults are
    // left out; the height is written each time.
    if (!band.name.empty()) node.AddAttribute("name", band.name);
    node.AddAttribute("height", std::int64_t{band.height});
    if (band.stretch) node.AddAttribute("stretch", "1");
    if (band.keepTogether) node.AddAttribute("keep-together", "1");
    if (band.startNewPage) node.AddAttribute("new-page", "1");
    if (!band.visibleExpr.empty()) node.AddAttribute("visible", band.visibleExpr);
}

void WriteObject(core::TXMLNode& parent, const TReportObject& o)
{
    // Indexed by the enum's value, so the order must follow TObjectKind; the alignment and barcode
    // tables below depend on their enums in the same way.
    static const char* const kTags[] = {"text", "line", "rect", "image", "barcode"};
    core::TXMLNode& n = *parent.AddChild(kTags[static_cast<int>(o.kind)]);
    if (!o.name.empty()) n.AddAttribute("name", o.name);
    n.AddAttribute("left", std::int64_t{o.left});
    n.AddAttribute("top", std::int64_t{o.top});
    n.AddAttribute("width", std::int64_t{o.width});
    n.AddAttribute("height", std::int64_t{o.height});
    if (o.kind == TObjectKind::Text) {
        // Written as an attribute, which ReadObject prefers, so blanks at the ends of the text
        // survive even when highlights follow as children.
        n.AddAttribute("text", o.text);
        if (!o.format.empty()) n.AddAttribute("format", o.format);
        const TFontSpec def;
        if (o.font.family != def.family) n.AddAttribute("font", o.font.family);
        // The file uses a decimal point whichever separator FloatToStr produces.
        if (o.font.sizePt != def.sizePt) n.AddAttribute("size", rtl::text::ReplaceAll(rtl::FloatToStr(o.font.sizePt), ",", "."));
        if (o.font.bold) n.AddAttribute("bold", "1");
        if (o.font.italic) n.AddAttribute("italic", "1");
        if (o.font.underline) n.AddAttribute("underline", "1");
        static const char* const kH[] = {"left", "center", "right", "justify"};
        static const char* const kV[] = {"top", "middle", "bottom"};
        if (o.hAlign != THAlign::Left) n.AddAttribute("align", kH[static_cast<int>(o.hAlign)]);
        if (o.vAlign != TVAlign::Top) n.AddAttribute("valign", kV[static_cast<int>(o.vAlign)]);
        if (!o.wordWrap) n.AddAttribute("wrap", "0");
        if (o.stretch) n.AddAttribute("stretch", "1");
    } else if (o.kind == TObjectKind::Image) {
        if (!o.text.empty()) n.AddAttribute("expr", o.text);
        n.SetValue(Base64Encode(o.imageData));
    } else if (o.kind == TObjectKind::Barcode) {
        static const char* const kB[] = {"ean13", "ean8"};
        n.AddAttribute("kind", kB[static_cast<int>(o.barcode)]);
        n.AddAttribute("expr", o.text);
    }
    if (o.frame != fsNone) {
        std::string f;
        if (o.frame & fsLeft) f += 'l';
        if (o.frame & fsTop) f += 't';
        if (o.frame & fsRight) f += 'r';
        if (o.frame & fsBottom) f += 'b';
        n.AddAttribute("frame", f);
    }
    n.AddAttribute("frame-width", std::int64_t{o.frameWidth});
    // Black is what the reader assumes when the attribute is missing, so it is not written.
    if (o.color != 0) n.AddAttribute("color", ColorText(o.color));
    if (o.fill != kNoColor) n.AddAttribute("fill", ColorText(o.fill));
    for (const THighlight& h : o.highlights) {
        core::TXMLNode& hn = *n.AddChild("highlight");
        hn.AddAttribute("condition", h.condition);
        // An explicit "0" must be written as well: leaving it out would mean that the highlight
        // doesn't touch the setting.
        if (h.bold) hn.AddAttribute("bold", *h.bold ? "1" : "0");
        if (h.italic) hn.AddAttribute("italic", *h.italic ? "1" : "0");
        if (h.color != kNoColor) hn.AddAttribute("color", ColorText(h.color));
        if (h.fill != kNoColor) hn.AddAttribute("fill", ColorText(h.fill));
    }
}

void WriteData(core::TXMLNode& parent, const TDataBand& d);

void WriteBandBody(core::TXMLNode& node, const TBand& band)
{
    // Objects go out in their stored order, which the reader restores.
    for (const TReportObject& o : band.objects) WriteObject(node, o);
    if (band.child) {
        core::TXMLNode& c = *node.AddChild("child");
        WriteBandAttributes(c, *band.child);
        WriteBandBody(c, *band.child);
    }
    for (const TDataBand& d : band.subreports) WriteData(node, d);
}

void WritePlainBand(core::TXMLNode& parent, std::string_view tag, const TBand& band)
{
    core::TXMLNode& n = *parent.AddChild(tag);
    WriteBandAttributes(n, band);
    WriteBandBody(n, band);
}

// Mirrors ReadData, and WriteBandBody calls it back for sub-reports. The reader accepts the
// different parts in any order, but the order of groups among themselves and of details among
// themselves carries over.
void WriteData(core::TXMLNode& parent, const TDataBand& d)
{
    core::TXMLNode& n = *parent.AddChild("data");
    WriteBandAttributes(n, d.band);
    if (!d.dataSource.empty()) n.AddAttribute("source", d.dataSource);
    if (!d.masterFields.empty()) n.AddAttribute("master-fields", d.masterFields);
    if (!d.filter.empty()) n.AddAttribute("filter", d.filter);
    if (d.across) n.AddAttribute("across", "1");
    if (d.header) WritePlainBand(n, "header", *d.header);
    for (const TGroup& g : d.groups) {
        core::TXMLNode& gn = *n.AddChild("group");
        gn.AddAttribute("condition", g.condition);
        // Written even for a group read without a header, so such a group comes back with an
        // explicit header element of the default band's settings.
        WritePlainBand(gn, "header", g.header);
        if (g.footer) WritePlainBand(gn, "footer", *g.footer);
    }
    WriteBandBody(n, d.band);
    for (const TDataBand& detail : d.details) WriteData(n, detail);
    if (d.footer) WritePlainBand(n, "footer", *d.footer);
}

}  // namespace

// A cheap first test that sorts out files of other kinds: the root tag must begin within the first
// 1024 bytes. Shorter input is fine, as substr stops at the end. A match proves little, so
// ReadTemplateXml still checks the root's name after parsing.
bool HasTemplateSignature(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, 1024);
    return head.find(std::string("<") + kTemplateRoot) != std::string_view::npos;
}

// Reports template problems in the result and not by raising: Foreign when the signature is
// missing, otherwise a message with a line where one is known. ResolveTemplate relies on this to
// go on to its next candidate.
TTemplateReadResult ReadTemplateXml(std::string_view bytes)
{
    TTemplateReadResult result;
    if (!HasTemplateSignature(bytes)) {
        result.status = TTemplateReadStatus::Foreign;
        result.message = "файл не является шаблоном отчета этой программы";
        return result;
    }
    try {
        core::TXMLDocument doc;
        if (!doc.LoadFromString(bytes) || !doc.GetRoot()) {
            const core::TXMLLoadError& e = doc.LastLoadError();
            // This return and the one for a wrong root leave the status at the result's default;
            // Ok is set at one place only, after ReadRoot has succeeded.
            result.message = "ошибка разбора XML";
            result.line = e.line;
            result.column = e.column;
            if (!e.message.empty()) {
                result.message += ": строка " + std::to_string(e.line) + ", позиция " + std::to_string(e.column) +
                                  ": " + XmlParseReason(e);
            }
            return result;
        }
        if (doc.GetRoot()->GetName() != kTemplateRoot) {
            result.message = "корневой элемент не <" + std::string(kTemplateRoot) + ">";
            return result;
        }
        result.tmpl = ReadRoot(*doc.GetRoot());
        result.status = TTemplateReadStatus::Ok;
    } catch (const ETemplateError& e) {
        // The handler for the derived class has to come first, since the general one below would
        // catch it too and lose the line.
        result.status = TTemplateReadStatus::Malformed;
        result.message = e.Message();
        result.line = e.Line();
        result.tmpl = TReportTemplate();
    } catch (const rtl::Exception& e) {
        // Catches errors of the runtime library that carry no template line; the line stays at its
        // default.
        result.status = TTemplateReadStatus::Malformed;
        result.message = e.Message();
        result.tmpl = TReportTemplate();
    }
    return result;
}

TTemplateReadResult ReadTemplateFile(const std::string& path)
{
    TTemplateReadResult r;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        r.status = TTemplateReadStatus::Foreign;
        r.message = "файл не открывается";
        return r;
    }
    // As long as the signature window, so a foreign file is judged by its beginning and a large
    // one is not loaded.
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    // The signature test fails again inside, so this call returns the Foreign result with its
    // usual message.
    if (!HasTemplateSignature(head)) return ReadTemplateXml(head);
    // A file shorter than 1024 bytes has set the end and fail flags, and with those set the seek
    // to the end or the size query would fail.
    in.clear();
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A negative size means that the position could not be determined; it takes the same exit as a
    // file over the limit, before any memory is reserved for the contents.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxTemplateFileSize) {
        r.message = "файл шаблона больше " + std::to_string(kMaxTemplateFileSize / 1024 / 1024) + " МБ";
        return r;
    }
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), size);
    // Cut to what was really read, in case the file became shorter after its size was taken.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return ReadTemplateXml(bytes);
}

// The counterpart of ReadRoot. Values equal to the reader's defaults are mostly left out, so a
// default changed in the reader must be changed here too, or saved templates would read back
// differently.
std::string WriteTemplateXml(const TReportTemplate& t)
{
    core::TXMLDocument doc;
    doc.WriteDeclaration = true;
    doc.Encoding = "UTF-8";
    core::TXMLNode& root = *doc.CreateNewRoot(kTemplateRoot);
    root.AddAttribute("version", std::int64_t{kTemplateVersion});
    if (!t.name.empty()) root.AddAttribute("name", t.name);
    if (!t.title.empty()) root.AddAttribute("title", t.title);
    core::TXMLNode& page = *root.AddChild("page");
    page.AddAttribute("width", std::int64_t{t.page.width});
    page.AddAttribute("height", std::int64_t{t.page.height});
    page.AddAttribute("left", std::int64_t{t.page.leftMargin});
    page.AddAttribute("top", std::int64_t{t.page.topMargin});
    page.AddAttribute("right", std::int64_t{t.page.rightMargin});
    page.AddAttribute("bottom", std::int64_t{t.page.bottomMargin});
    page.AddAttribute("orientation", t.page.orientation == TOrientation::Landscape ? "landscape" : "portrait");
    // One column and no gap are what ReadPage assumes when these attributes are missing.
    if (t.page.columns != 1) page.AddAttribute("columns", std::int64_t{t.page.columns});
    if (t.page.columnGap != 0) page.AddAttribute("column-gap", std::int64_t{t.page.columnGap});
    for (const TReportVariable& v : t.variables) {
        core::TXMLNode& n = *root.AddChild("variable");
        n.AddAttribute("name", v.name);
        if (!v.category.empty()) n.AddAttribute("category", v.category);
        n.AddAttribute("expr", v.expression);
    }
    // Writes an optional page-level band and skips an absent one. The kind strings passed below
    // must be those ReadRoot compares with.
    auto band = [&](const std::optional<TBand>& b, const char* kind) {
        if (!b) return;
        core::TXMLNode& n = *root.AddChild("band");
        n.AddAttribute("kind", kind);
        WriteBandAttributes(n, *b);
        WriteBandBody(n, *b);
    };
    band(t.reportTitle, "title");
    band(t.pageHeader, "page-header");
    band(t.columnHeader, "column-header");
    for (const TDataBand& d : t.masters) WriteData(root, d);
    band(t.summary, "summary");
    band(t.pageFooter, "page-footer");
    return doc.AsString();
}

}  // namespace report
