// Pieces the reader, the writer and the tree share: the name rule, the
// escaping of texts and the encodings a document can be read and written in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/stream.h"

namespace core {
class TXMLDocument;
class TXMLNode;
}

namespace core::xml_detail {

enum class XmlEncoding { Utf8, Win1251 };

// The encoding a declared name stands for; false for names we do not read.
bool EncodingFromName(std::string_view name, XmlEncoding& encoding);

// A byte the reader takes into a name at this place (the first byte of a
// name cannot be a digit). Bytes of characters outside ASCII always count.
inline bool IsNameByte(unsigned char c, bool first)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80)
        return true;
    if (c == '-' || c == '.' || c == ':' || c == '_')
        return true;
    return !first && c >= '0' && c <= '9';
}

// The reader's way into the tree. A name it took byte by byte under the
// name rule, all of it ASCII, is not checked again; any other name is.
struct TTreeBuilder {
    static TXMLNode* Root(TXMLDocument& document, std::string_view name, bool nameRead);
    static TXMLNode* Child(TXMLNode& parent, std::string_view name, bool nameRead);
    static void Attribute(TXMLNode& node, std::string_view name, bool nameRead, std::string_view value);
};

// Raises EXMLError when the writer could not print the name as it stands
// or the reader would not take it back.
void CheckName(std::string_view name);

// Escapes a UTF-8 text for the output encoding. In attribute values tab
// and line feed become references too, since readers fold them to blanks.
std::string EncodeText(std::string_view text, bool attribute, XmlEncoding target);

// Optional sign and decimal digits in the 32-bit range; nothing else (no
// blanks, no hexadecimal).
bool ParseDecimal(std::string_view text, std::int32_t& out);

// Fills the (cleared) document from the stream; raises EXMLParseError.
void ParseXml(rtl::TStream& stream, TXMLDocument& document);
// The same from bytes already in memory, read where they stand.
void ParseXml(std::string_view bytes, TXMLDocument& document);
// The document's bytes as SaveToStream writes them (it has a root).
std::string PrintXml(const TXMLDocument& document);

}  // namespace core::xml_detail
