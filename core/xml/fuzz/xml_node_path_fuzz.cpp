// Runs arbitrary node paths over an arbitrary tree: the first line is the
// path, the rest the document. Finding, opening with create and removing
// must never crash; a node opened with create must be found by the same
// path afterwards, and a removed one must be gone from its parent.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/xml/xml_document.h"
#include "core/xml/xml_node_path.h"
#include "platform/rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string path(input.substr(0, newline == std::string_view::npos ? input.size() : newline));
    const std::string_view text = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    core::TXMLDocument document;
    if (!document.LoadFromString(text) || !document.GetRoot()) return 0;
    core::TXMLNode* root = document.GetRoot();
    core::FindXmlNode(root, path);
    try {
        core::TXMLNode* opened = core::OpenXmlNode(root, path, true);
        if (opened && core::FindXmlNode(root, path) == nullptr) __builtin_trap();
    } catch (const rtl::Exception&) {
        // A segment naming no valid element cannot be created.
    }
    core::TXMLNode* found = core::FindXmlNode(root, path);
    core::TXMLNode* parent = found ? found->GetParent() : nullptr;
    const std::int32_t before = parent ? parent->GetChildCount() : 0;
    if (core::RemoveXmlNode(root, path) && parent->GetChildCount() != before - 1) __builtin_trap();
    core::ClearNode(root, path);
    return 0;
}
