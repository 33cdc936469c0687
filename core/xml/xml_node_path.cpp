// Backslash paths over the XML tree (see the header).
#include "core/xml/xml_node_path.h"

#include <vector>

namespace core {

namespace {

// The segments of a path; an empty path has none.
std::vector<std::string_view> Segments(std::string_view path)
{
    std::vector<std::string_view> out;
    if (path.empty()) return out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = path.find('\\', start);
        out.push_back(path.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return out;
}

bool NameMatches(const std::string& pattern, const std::string& name) { return pattern == "*" || pattern == name; }

bool ParseAll(std::string_view path, std::vector<TSelector>& selectors)
{
    for (std::string_view segment : Segments(path)) {
        if (segment.empty()) return false;
        selectors.push_back(ParseSelector(segment));
        if (selectors.back().Name.empty()) return false;
    }
    return true;
}

bool Search(TXMLNode* node, const std::vector<TSelector>& selectors, std::size_t index, const TFindXmlFilter& filter,
            TFindXmlResults& results)
{
    const TSelector& selector = selectors[index];
    const bool last = index + 1 == selectors.size();
    for (std::int32_t i = 0; i < node->GetChildCount(); ++i) {
        TXMLNode* child = node->GetChild(i);
        if (!selector.Matches(*child)) continue;
        if (!last) {
            if (Search(child, selectors, index + 1, filter, results)) return true;
            continue;
        }
        TFindXmlResults candidate;
        candidate.Selector = selector;
        candidate.Node = child;
        candidate.Attribute = selector.MatchingAttribute(*child);
        candidate.Found = true;
        if (!filter || filter(candidate)) {
            results = std::move(candidate);
            return true;
        }
    }
    return false;
}

[[noreturn]] void RaiseMissing(std::string_view path)
{
    throw EXMLError(rtl::Format("Узел по указанному пути не найден: \"%s\"", {path}));
}

TXMLNode* Existing(TXMLNode* node, std::string_view path)
{
    TXMLNode* found = FindXmlNode(node, path);
    if (!found) RaiseMissing(path);
    return found;
}

TXMLNode* Writable(TXMLNode* node, std::string_view path, bool create)
{
    TXMLNode* found = OpenXmlNode(node, path, create);
    if (!found) RaiseMissing(path);
    return found;
}

}  // namespace

bool TSelector::Matches(const TXMLNode& node) const
{
    if (!NameMatches(Name, node.GetName())) return false;
    if (!Value.empty() && node.GetValue() != Value) return false;
    return !HasAttribute() || MatchingAttribute(node) != nullptr;
}

TXMLAttribute* TSelector::MatchingAttribute(const TXMLNode& node) const
{
    if (!HasAttribute()) return nullptr;
    for (std::int32_t i = 0; i < node.GetAttributeCount(); ++i) {
        TXMLAttribute* attribute = node.GetAttribute(i);
        if (NameMatches(AttributeName, attribute->GetName()) &&
            (AttributeValue.empty() || attribute->GetValue() == AttributeValue))
            return attribute;
    }
    return nullptr;
}

TSelector ParseSelector(std::string_view segment)
{
    TSelector s;
    bool inAttribute = false;
    bool inValue = false;
    for (char c : segment) {
        if (c == '.') {
            inAttribute = true;
            inValue = false;
        } else if (c == '=') {
            inValue = true;
        } else if (inAttribute) {
            (inValue ? s.AttributeValue : s.AttributeName).push_back(c);
        } else {
            (inValue ? s.Value : s.Name).push_back(c);
        }
    }
    return s;
}

bool FindXml(TXMLNode* node, std::string_view path, const TFindXmlFilter& filter, TFindXmlResults& results)
{
    results = TFindXmlResults{};
    std::vector<TSelector> selectors;
    if (!ParseAll(path, selectors)) return false;
    if (!node) return true;
    if (selectors.empty()) {
        results.Node = node;
        results.Found = true;
        return true;
    }
    Search(node, selectors, 0, filter, results);
    return true;
}

TXMLNode* FindXmlNode(TXMLNode* node, std::string_view path)
{
    TFindXmlResults results;
    return FindXml(node, path, {}, results) && results.Found ? results.Node : nullptr;
}

bool OpenXmlEntry(TXMLNode* node, std::string_view path, bool create, TFindXmlResults& results)
{
    if (!FindXml(node, path, {}, results)) return false;
    if (results.Found || !create || !node) return true;
    std::vector<TSelector> selectors;
    ParseAll(path, selectors);
    TXMLNode* at = node;
    for (const TSelector& selector : selectors) {
        TXMLNode* next = nullptr;
        for (std::int32_t i = 0; i < at->GetChildCount() && !next; ++i)
            if (selector.Matches(*at->GetChild(i))) next = at->GetChild(i);
        if (!next) {
            // A wildcard names nothing that could be made.
            if (selector.Name == "*" || selector.AttributeName == "*") return true;
            next = at->AddChild(selector.Name, selector.Value);
            if (selector.HasAttribute()) next->AddAttribute(selector.AttributeName, selector.AttributeValue);
        }
        at = next;
        results.Selector = selector;
    }
    results.Node = at;
    results.Attribute = results.Selector.MatchingAttribute(*at);
    results.Found = true;
    return true;
}

TXMLNode* OpenXmlNode(TXMLNode* node, std::string_view path, bool create)
{
    TFindXmlResults results;
    return OpenXmlEntry(node, path, create, results) && results.Found ? results.Node : nullptr;
}

TXMLNode* OpenXmlNodeFmt(TXMLNode* node, std::string_view format, std::initializer_list<rtl::FormatArg> args,
                         bool create)
{
    return OpenXmlNode(node, rtl::Format(format, args), create);
}

bool RemoveXmlNode(TXMLNode* node, std::string_view path)
{
    if (path.empty()) return false;
    TXMLNode* found = FindXmlNode(node, path);
    if (!found || !found->GetParent()) return false;
    TXMLNode* parent = found->GetParent();
    for (std::int32_t i = 0; i < parent->GetChildCount(); ++i)
        if (parent->GetChild(i) == found) {
            parent->RemoveChild(i);
            return true;
        }
    return false;
}

bool RemoveXmlNodeFmt(TXMLNode* node, std::string_view format, std::initializer_list<rtl::FormatArg> args)
{
    return RemoveXmlNode(node, rtl::Format(format, args));
}

bool ClearNode(TXMLNode* node, std::string_view path)
{
    TXMLNode* found = FindXmlNode(node, path);
    if (!found) return false;
    while (found->GetChildCount() > 0) found->RemoveChild(found->GetChildCount() - 1);
    return true;
}

std::string NodeAsStr(TXMLNode* node, std::string_view path) { return Existing(node, path)->GetValue(); }

std::string NodeAsStrDef(TXMLNode* node, std::string_view path, std::string_view defaultValue)
{
    const TXMLNode* found = FindXmlNode(node, path);
    return found ? found->GetValue() : std::string(defaultValue);
}

std::int32_t NodeAsInt(TXMLNode* node, std::string_view path) { return rtl::StrToInt(NodeAsStr(node, path)); }

std::int32_t NodeAsIntDef(TXMLNode* node, std::string_view path, std::int32_t defaultValue)
{
    const TXMLNode* found = FindXmlNode(node, path);
    return found ? rtl::StrToInt(found->GetValue()) : defaultValue;
}

bool NodeAsBool(TXMLNode* node, std::string_view path) { return NodeAsInt(node, path) != 0; }

bool NodeAsBoolDef(TXMLNode* node, std::string_view path, bool defaultValue)
{
    const TXMLNode* found = FindXmlNode(node, path);
    std::int32_t value = 0;
    if (!found || !rtl::TryStrToInt(found->GetValue(), value)) return defaultValue;
    return value != 0;
}

double NodeAsFloat(TXMLNode* node, std::string_view path) { return rtl::StrToFloat(NodeAsStr(node, path)); }

double NodeAsFloatDef(TXMLNode* node, std::string_view path, double defaultValue)
{
    const TXMLNode* found = FindXmlNode(node, path);
    return found ? rtl::StrToFloat(found->GetValue()) : defaultValue;
}

void SetNodeAsStr(TXMLNode* node, std::string_view path, std::string_view text, bool create)
{
    Writable(node, path, create)->SetValue(text);
}

void SetNodeAsInt(TXMLNode* node, std::string_view path, std::int64_t value, bool create)
{
    SetNodeAsStr(node, path, rtl::IntToStr(value), create);
}

void SetNodeAsBool(TXMLNode* node, std::string_view path, bool value, bool create)
{
    SetNodeAsStr(node, path, value ? "1" : "0", create);
}

void SetNodeAsFloat(TXMLNode* node, std::string_view path, double value, bool create)
{
    SetNodeAsStr(node, path, rtl::FloatToStr(value), create);
}

}  // namespace core
