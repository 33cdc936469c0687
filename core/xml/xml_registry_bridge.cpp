// A tree kept in the registry store. Under the document's key, every node is
// a key "node<i>" (i its index among its siblings, the root "node0") with
// the texts "name" and "value"; inside it, each attribute is a key
// "attr<i>" with "name" and "value", and each child a "node<i>" again:
//
//   <key>\node0            name=order  value=
//   <key>\node0\attr0      name=id     value=7
//   <key>\node0\node0      name=line   value=бензин
//
// The store lists subkeys in name order ("node10" before "node2"), so the
// loader orders them by their index: a tree of more than ten children or
// attributes comes back in the order it was saved.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/runtime/log.h"
#include "core/base/convert/utils_text.h"
#include "core/xml/xml_document.h"

namespace core {

namespace {

// The index in a "node<i>" or "attr<i>" key name; -1 when the rest is no
// plain number (such keys follow the numbered ones, in the store's order).
std::int64_t KeyIndex(const std::string& key)
{
    if (key.size() <= 4 || key.size() > 4 + 9)
        return -1;
    std::int64_t index = 0;
    for (std::size_t i = 4; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return -1;
        index = index * 10 + (key[i] - '0');
    }
    return index;
}

bool IsNodeKey(const std::string& key)
{
    return utils::StartsWith(key, "node", false);
}

bool IsAttrKey(const std::string& key)
{
    return utils::StartsWith(key, "attr", false);
}

std::vector<std::string> OrderedSubkeys(os::TRegistry& registry)
{
    std::vector<std::string> keys = registry.GetKeyNames();
    std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const std::int64_t ia = KeyIndex(a);
        const std::int64_t ib = KeyIndex(b);
        if ((ia < 0) != (ib < 0))
            return ia >= 0;
        return ia < ib;
    });
    return keys;
}

class TRegistryTreeReader {
public:
    TRegistryTreeReader(os::TRegistry& registry, TXMLDocument& document) : registry_(registry), document_(document)
    {
    }

    // Loads the node and attribute keys under the key into the node (none:
    // the document's top level).
    void LoadLevel(const std::string& key, TXMLNode* into)
    {
        if (!registry_.OpenKeyReadOnly(key))
            return;
        for (const std::string& subkey : OrderedSubkeys(registry_)) {
            const bool isNode = IsNodeKey(subkey);
            if (!isNode && !IsAttrKey(subkey))
                continue;
            const std::string path = key + "\\" + subkey;
            if (!registry_.OpenKeyReadOnly(path))
                continue;
            const std::string name = registry_.ReadString("name");
            const std::string value = registry_.ReadString("value");
            TXMLNode* owner = into ? into : document_.GetRoot();
            if (isNode) {
                TXMLNode* node = nullptr;
                if (owner) {
                    node = owner->AddChild(name, value);
                } else {
                    node = document_.CreateNewRoot(name);
                    node->SetValue(value);
                }
                LoadLevel(path, node);
            } else if (owner) {
                owner->AddAttribute(name, value);
            }
        }
    }

private:
    os::TRegistry& registry_;
    TXMLDocument& document_;
};

void StoreNode(os::TRegistry& registry, const std::string& key, const TXMLNode& node)
{
    auto openOrFail = [&registry](const std::string& path) {
        if (!registry.OpenKey(path, true))
            throw os::ERegistryException("Failed to create key '" + path + "'");
    };
    openOrFail(key);
    registry.WriteString("name", node.GetName());
    registry.WriteString("value", node.GetValue());
    for (std::int32_t i = 0; i < node.GetAttributeCount(); ++i) {
        const TXMLAttribute& attribute = *node.GetAttribute(i);
        openOrFail(key + "\\attr" + std::to_string(i));
        registry.WriteString("name", attribute.GetName());
        registry.WriteString("value", attribute.GetValue());
    }
    for (std::int32_t i = 0; i < node.GetChildCount(); ++i)
        StoreNode(registry, key + "\\node" + std::to_string(i), *node.GetChild(i));
}

// The key's full path from its root, so that nested keys can be opened
// without depending on the key open at the time.
std::string FullPath(os::TRegistry& registry)
{
    const std::string path = registry.CurrentPath();
    return path.empty() ? std::string() : "\\" + path;
}

}  // namespace

bool TXMLDocument::LoadFromRegistry(os::RegRoot rootKey, std::string_view keyPath)
{
    Clear();
    os::TRegistry registry(rootKey);
    if (!registry.OpenKeyReadOnly(keyPath))
        return false;
    TRegistryTreeReader reader(registry, *this);
    reader.LoadLevel(FullPath(registry), nullptr);
    return root_ != nullptr;
}

bool TXMLDocument::SaveToRegistry(os::RegRoot rootKey, std::string_view keyPath) const
{
    os::TRegistry registry(rootKey);
    if (!registry.OpenKey(keyPath, true)) {
        Logf("XML", "XML tree not stored: registry key %s cannot be opened", {std::string(keyPath)});
        return false;
    }
    const std::string key = FullPath(registry);
    for (const std::string& subkey : registry.GetKeyNames())
        if (IsNodeKey(subkey) || IsAttrKey(subkey))
            registry.DeleteKey(subkey);
    // A document without root leaves the key empty: loading it gives false.
    if (root_)
        StoreNode(registry, key + "\\node0", *root_);
    return true;
}

}  // namespace core
