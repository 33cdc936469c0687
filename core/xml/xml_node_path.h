// Backslash paths over the XML tree for configuration and page code: find,
// open-or-create and remove nodes, and read or write typed values with
// defaults. Both card-reader driver libraries and the devices' settings use
// it, so the path language lives here once.
//
// A path is segments separated by "\". A segment is
//
//   name [= value] [. attribute [= attribute value]]
//
// "*" as a name matches any name; a value (of the node's text or of the
// attribute) must be equal exactly, and an empty value is no condition.
// Example: "terminals\terminal.id=7" is the terminal child of terminals
// whose attribute id is 7. A value cannot hold "." or "=".
//
// What a reader must know before changing this:
//  1. Finding searches depth first and backtracks: "a\b" finds the b of the
//     second a when the first a has none.
//  2. Opening with create first looks for the whole path, and only when it
//     is missing walks it appending what is missing, so a path that exists
//     anywhere is never duplicated. A "*" segment is never created.
//  3. Removing never removes the starting node itself (an empty path).
//  4. Numbers are written and read with the regional decimal separator
//     (rtl::DefaultFormatSettings), as the files were always written.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/xml/xml_document.h"
#include "platform/rtl/format.h"

namespace core {

struct TSelector {
    std::string Name;
    std::string Value;
    std::string AttributeName;
    std::string AttributeValue;

    bool HasAttribute() const { return !AttributeName.empty(); }
    bool Matches(const TXMLNode& node) const;
    // The first attribute of the node the selector accepts, or nullptr.
    TXMLAttribute* MatchingAttribute(const TXMLNode& node) const;
};

// One segment of a path.
TSelector ParseSelector(std::string_view segment);

struct TFindXmlResults {
    TSelector Selector;  // the last segment
    TXMLNode* Node = nullptr;
    TXMLAttribute* Attribute = nullptr;
    bool Found = false;
};

using TFindXmlFilter = std::function<bool(const TFindXmlResults& candidate)>;

// False only for a path with an empty segment; results.Found tells whether
// a node was found. An empty path finds the node itself.
bool FindXml(TXMLNode* node, std::string_view path, const TFindXmlFilter& filter, TFindXmlResults& results);
TXMLNode* FindXmlNode(TXMLNode* node, std::string_view path);

bool OpenXmlEntry(TXMLNode* node, std::string_view path, bool create, TFindXmlResults& results);
TXMLNode* OpenXmlNode(TXMLNode* node, std::string_view path, bool create);
TXMLNode* OpenXmlNodeFmt(TXMLNode* node, std::string_view format, std::initializer_list<rtl::FormatArg> args,
                         bool create);

bool RemoveXmlNode(TXMLNode* node, std::string_view path);
bool RemoveXmlNodeFmt(TXMLNode* node, std::string_view format, std::initializer_list<rtl::FormatArg> args);
// Removes every child of the node at the path; false when there is none.
bool ClearNode(TXMLNode* node, std::string_view path);

// The value text; EXMLError "Узел по указанному пути не найден: "<path>""
// when the node is missing.
std::string NodeAsStr(TXMLNode* node, std::string_view path);
std::string NodeAsStrDef(TXMLNode* node, std::string_view path, std::string_view defaultValue);
// The *Def forms give the default only for a missing node; a text that is
// no number raises rtl::EConvertError.
std::int32_t NodeAsInt(TXMLNode* node, std::string_view path);
std::int32_t NodeAsIntDef(TXMLNode* node, std::string_view path, std::int32_t defaultValue);
// Integer text, non-zero is true.
bool NodeAsBool(TXMLNode* node, std::string_view path);
// The default on any failure, a text that is no number included.
bool NodeAsBoolDef(TXMLNode* node, std::string_view path, bool defaultValue);
double NodeAsFloat(TXMLNode* node, std::string_view path);
double NodeAsFloatDef(TXMLNode* node, std::string_view path, double defaultValue);

// Without create a missing node raises the EXMLError of NodeAsStr.
void SetNodeAsStr(TXMLNode* node, std::string_view path, std::string_view text, bool create = true);
void SetNodeAsInt(TXMLNode* node, std::string_view path, std::int64_t value, bool create = true);
void SetNodeAsBool(TXMLNode* node, std::string_view path, bool value, bool create = true);
void SetNodeAsFloat(TXMLNode* node, std::string_view path, double value, bool create = true);

}  // namespace core
