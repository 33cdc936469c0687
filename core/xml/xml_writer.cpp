// The XML writer. Indented output puts each element on its own line, four
// blanks a level, lines ending in CR LF; nothing follows the root's closing
// tag. A parent's value is written after its children: trimmed on a line of
// its own when indented, unchanged otherwise. So an indented file read back
// keeps its line breaks in the parents' values, and saving it again adds one
// indented (blank) line before each parent's closing tag; callers have lived
// with that and files compare equal from the second save on.
//
// The output encoding is chosen once, before anything is printed (see
// xml_document.h); names were checked on creation and are printed as they
// are, values always go through EncodeText.
#include <string>

#include "core/xml/xml_document.h"
#include "core/xml/xml_text_p.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace core::xml_detail {

namespace {

bool Fits1251(std::string_view name)
{
    std::size_t pos = 0;
    while (pos < name.size())
        if (rtl::codec::CodePointToByte(rtl::codec::DecodeUtf8(name, pos)) < 0)
            return false;
    return true;
}

// Names cannot carry references: a 1251 file is possible only when every
// name fits the code page.
bool NamesFit1251(const TXMLNode& node)
{
    if (!Fits1251(node.GetName()))
        return false;
    for (std::int32_t i = 0; i < node.GetAttributeCount(); ++i)
        if (!Fits1251(node.GetAttribute(i)->GetName()))
            return false;
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i)
        if (!NamesFit1251(*node.GetChild(i)))
            return false;
    return true;
}

class TXmlPrinter {
public:
    TXmlPrinter(bool indented, XmlEncoding target) : indented_(indented), target_(target) {}

    void PrintNode(const TXMLNode& node);
    std::string& Out() { return out_; }

private:
    std::string Name(const std::string& name) const
    {
        return target_ == XmlEncoding::Win1251 ? rtl::codec::FromUtf8(name) : name;
    }
    std::string Text(std::string_view text, bool attribute) const { return EncodeText(text, attribute, target_); }

    bool indented_;
    XmlEncoding target_;
    std::string indent_;
    std::string out_;
};

void TXmlPrinter::PrintNode(const TXMLNode& node)
{
    const std::string name = Name(node.GetName());
    if (indented_)
        out_ += indent_;
    out_ += '<';
    out_ += name;
    for (std::int32_t i = 0; i < node.GetAttributeCount(); ++i) {
        const TXMLAttribute& attribute = *node.GetAttribute(i);
        out_ += ' ';
        out_ += Name(attribute.GetName());
        out_ += "=\"";
        out_ += Text(attribute.GetValue(), true);
        out_ += '"';
    }
    if (node.GetChildCount() == 0) {
        if (node.GetValue().empty()) {
            out_ += " />";
        } else {
            out_ += '>';
            out_ += Text(node.GetValue(), false);
            out_ += "</" + name + ">";
        }
        return;
    }
    out_ += '>';
    if (indented_) {
        out_ += "\r\n";
        indent_ += "    ";
    }
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i) {
        PrintNode(*node.GetChild(i));
        if (indented_)
            out_ += "\r\n";
    }
    if (!node.GetValue().empty()) {
        if (indented_) {
            out_ += indent_;
            out_ += Text(rtl::text::Trim(node.GetValue()), false);
            out_ += "\r\n";
        } else {
            out_ += Text(node.GetValue(), false);
        }
    }
    if (indented_) {
        indent_.resize(indent_.size() - 4);
        out_ += indent_;
    }
    out_ += "</" + name + ">";
}

}  // namespace

std::string PrintXml(const TXMLDocument& document)
{
    const TXMLNode& root = *document.GetRoot();
    XmlEncoding target = XmlEncoding::Utf8;
    std::string declared = "UTF-8";
    if (document.WriteDeclaration && EncodingFromName(document.Encoding, target)) {
        declared = rtl::text::Trim(document.Encoding);
        if (target == XmlEncoding::Win1251 && !NamesFit1251(root)) {
            target = XmlEncoding::Utf8;
            declared = "UTF-8";
        }
    }
    if (!document.WriteDeclaration)
        target = XmlEncoding::Utf8;

    TXmlPrinter printer(document.Indented, target);
    if (document.WriteDeclaration)
        printer.Out() = "<?xml version=\"1.0\" encoding=\"" + declared + "\"?>\r\n";
    printer.PrintNode(root);
    return std::move(printer.Out());
}

}  // namespace core::xml_detail
