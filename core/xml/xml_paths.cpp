// Reaching into a tree: nodes by slash-separated path, date-time elements
// and visits of the children of one name.
#include <cstdint>
#include <string>

#include "core/xml/xml_document.h"
#include "core/xml/xml_field_map.h"
#include "core/xml/xml_text_p.h"
#include "platform/rtl/datetime.h"

namespace core {

namespace {

// The attribute as a decimal integer; -1 for any other text, -2 when it is
// missing.
std::int64_t DatePartOf(const TXMLNode& node, const char* name)
{
    const TXMLAttribute* attribute = node.GetAttributeByName(name);
    if (!attribute)
        return -2;
    std::int32_t value = 0;
    return xml_detail::ParseDecimal(attribute->GetValue(), value) ? value : -1;
}

}  // namespace

// The first piece must name the root itself: in a tree whose root is "order", "order/line" gives
// its "line" child, while "line" alone gives nullptr. The node found still belongs to the
// document.
TXMLNode* TXMLDocument::GetNodeByPath(std::string_view path) const
{
    if (!root_)
        return nullptr;
    const utils::TStringList pieces = xml::Substrings(path, '/', false);
    if (pieces.empty() || pieces[0] != root_->GetName())
        return nullptr;
    TXMLNode* node = root_.get();
    // The test on node ends the walk at the first name not found, so a broken path gives nullptr.
    for (std::size_t i = 1; i < pieces.size() && node; ++i)
        node = node->GetChildByName(pieces[i]);
    return node;
}

std::string TXMLDocument::GetNodeValueByPathDef(std::string_view path, std::string_view defaultValue) const
{
    const TXMLNode* node = GetNodeByPath(path);
    // The default stands in for a missing node only; a node with an empty value gives the empty
    // text.
    return node ? node->GetValue() : std::string(defaultValue);
}

bool TXMLNode::ExtractDateTime(rtl::TDateTime& out) const
{
    struct Part {
        const char* name;
        std::int64_t low, high;
    };
    static constexpr Part kParts[] = {
        {"year", 0, 65535}, {"month", 1, 12}, {"day", 1, 31}, {"hour", 0, 23}, {"minute", 0, 59}, {"second", 0, 59},
    };
    int values[6] = {};
    for (int i = 0; i < 6; ++i) {
        const std::int64_t v = DatePartOf(*this, kParts[i].name);
        // The -1 and -2 of DatePartOf lie below every low bound, so a missing or non-numeric part
        // fails here just as month 13 does.
        if (v < kParts[i].low || v > kParts[i].high)
            return false;
        values[i] = static_cast<int>(v);
    }
    // Written only once all six parts have passed; on false, out keeps what the caller had in it.
    out = rtl::EncodeDateTime(values[0], values[1], values[2], values[3], values[4], values[5], 0);
    return true;
}

void TXMLNode::ForEachChild(std::string_view name, void* parameter, const TChildCallback& callback)
{
    // Counted once before the visits: the callback must not remove children, as the later indexes
    // would shift.
    const std::int32_t count = GetChildCount();
    for (std::int32_t i = 0; i < count; ++i) {
        TXMLNode* child = GetChild(i);
        if (child->GetName() == name)
            callback(child, parameter);
    }
}

}  // namespace core
