// The XML tree and the document's load and save operations. The reader and
// the writer themselves are in xml_parser.cpp and xml_writer.cpp; this file
// decides what a failed load leaves behind (an empty document and a log
// line that says where the input went wrong).
#include "core/xml/xml_document.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/base/runtime/log.h"
#include "core/base/system/buffered_stream.h"
#include "core/xml/xml_text_p.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

constexpr std::string_view kLogTag = "XML";
// A file is read into a block of this size first, kept on the stack.
constexpr std::size_t kFirstBlock = 16384;

[[noreturn]] void IndexOutOfBounds(std::int32_t index)
{
    throw rtl::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

template <class T>
void CheckIndex(const std::vector<T>& items, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= items.size())
        IndexOutOfBounds(index);
}

}  // namespace

// ---- the reader's way in ----

namespace xml_detail {

TXMLNode* TTreeBuilder::Root(TXMLDocument& document, std::string_view name, bool nameRead)
{
    if (!nameRead)
        return document.CreateNewRoot(name);
    document.root_.reset(new TXMLNode(nullptr, name, TXMLEntity::TNameRead{}));
    return document.root_.get();
}

TXMLNode* TTreeBuilder::Child(TXMLNode& parent, std::string_view name, bool nameRead)
{
    if (!nameRead)
        return parent.AddChild(name);
    if (parent.children_.empty())
        parent.children_.reserve(4);
    parent.children_.push_back(std::unique_ptr<TXMLNode>(new TXMLNode(&parent, name, TXMLEntity::TNameRead{})));
    return parent.children_.back().get();
}

void TTreeBuilder::Attribute(TXMLNode& node, std::string_view name, bool nameRead, std::string_view value)
{
    if (!nameRead) {
        node.AddAttribute(name, value);
        return;
    }
    if (node.attributes_.empty())
        node.attributes_.reserve(4);
    auto* attribute = new TXMLAttribute(&node, name, TXMLEntity::TNameRead{});
    node.attributes_.push_back(std::unique_ptr<TXMLAttribute>(attribute));
    attribute->value_ = value;
}

}  // namespace xml_detail

// ---- entities ----

TXMLEntity::TXMLEntity(std::string_view name, std::string_view value) : value_(value)
{
    xml_detail::CheckName(name);
    name_ = name;
}

void TXMLEntity::SetName(std::string_view name)
{
    xml_detail::CheckName(name);
    name_ = name;
}

std::int32_t TXMLEntity::GetIntValue() const
{
    std::int32_t out = -1;
    if (!rtl::TryStrToInt(value_, out))
        return -1;
    return out;
}

void TXMLEntity::SetIntValue(std::int64_t value)
{
    value_ = std::to_string(value);
}

std::int32_t TXMLEntity::AsInteger() const
{
    return rtl::StrToInt(rtl::text::Trim(value_));
}

// ---- nodes ----

TXMLNode::~TXMLNode() = default;

TXMLNode* TXMLNode::GetChild(std::int32_t index) const
{
    CheckIndex(children_, index);
    return children_[static_cast<std::size_t>(index)].get();
}

TXMLAttribute* TXMLNode::GetAttribute(std::int32_t index) const
{
    CheckIndex(attributes_, index);
    return attributes_[static_cast<std::size_t>(index)].get();
}

TXMLNode* TXMLNode::GetChildByName(std::string_view name) const
{
    for (const auto& child : children_)
        if (child->GetName() == name)
            return child.get();
    return nullptr;
}

std::int32_t TXMLNode::IndexInParent() const
{
    if (!parent_)
        return -1;
    const auto& siblings = parent_->children_;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<std::int32_t>(i);
    return -1;
}

TXMLNode* TXMLNode::getPrevSibling() const
{
    const std::int32_t index = IndexInParent();
    return index > 0 ? parent_->children_[static_cast<std::size_t>(index) - 1].get() : nullptr;
}

TXMLNode* TXMLNode::getNextSibling() const
{
    const std::int32_t index = IndexInParent();
    if (index < 0 || index + 1 >= parent_->GetChildCount())
        return nullptr;
    return parent_->children_[static_cast<std::size_t>(index) + 1].get();
}

TXMLNode* TXMLNode::AddChild(std::string_view name, std::string_view value)
{
    // Room for a few at once: an element with one child mostly has more.
    if (children_.empty())
        children_.reserve(4);
    children_.push_back(std::unique_ptr<TXMLNode>(new TXMLNode(this, name, value)));
    return children_.back().get();
}

void TXMLNode::RemoveChild(std::int32_t index)
{
    CheckIndex(children_, index);
    children_.erase(children_.begin() + index);
}

TXMLAttribute* TXMLNode::AddAttribute(std::string_view name, std::string_view value)
{
    if (attributes_.empty())
        attributes_.reserve(4);
    attributes_.push_back(std::unique_ptr<TXMLAttribute>(new TXMLAttribute(this, name, value)));
    return attributes_.back().get();
}

TXMLAttribute* TXMLNode::AddAttribute(std::string_view name, std::int64_t value)
{
    return AddAttribute(name, std::string_view(std::to_string(value)));
}

void TXMLNode::RemoveAttribute(std::int32_t index)
{
    CheckIndex(attributes_, index);
    attributes_.erase(attributes_.begin() + index);
}

void TXMLNode::RemoveAllAttributes()
{
    while (!attributes_.empty())
        attributes_.pop_back();
}

TXMLAttribute* TXMLNode::GetAttributeByName(std::string_view name) const
{
    for (const auto& attribute : attributes_)
        if (attribute->GetName() == name)
            return attribute.get();
    return nullptr;
}

TXMLAttribute* TXMLNode::GetAttributeByNameIgnoreCase(std::string_view name) const
{
    for (const auto& attribute : attributes_)
        if (rtl::text::SameText(attribute->GetName(), name))
            return attribute.get();
    return nullptr;
}

rtl::Variant TXMLNode::AttrValue(std::string_view name) const
{
    if (const TXMLAttribute* attribute = GetAttributeByName(name))
        return rtl::Variant(attribute->GetValue());
    return rtl::Variant::Null();
}

// ---- document ----

TXMLDocument::TXMLDocument() = default;
TXMLDocument::~TXMLDocument() = default;

void TXMLDocument::Clear()
{
    root_.reset();
}

TXMLNode* TXMLDocument::CreateNewRoot(std::string_view name)
{
    // Made before the old tree goes, so a bad name leaves it as it was.
    std::unique_ptr<TXMLNode> root(new TXMLNode(nullptr, name, std::string_view()));
    root_ = std::move(root);
    return root_.get();
}

template <class Parse>
bool TXMLDocument::LoadWith(Parse parse)
{
    Clear();
    lastError_ = TXMLLoadError();
    try {
        parse();
        return root_ != nullptr;
    } catch (const EXMLParseError& e) {
        Clear();
        lastError_ = {e.Message(), e.Line(), e.Column(), e.OpenElement(), e.OpenElementLine(), e.FoundName()};
        Logf(kLogTag, "XML parse error at line %d, column %d: %s", {e.Line(), e.Column(), e.Message()});
    } catch (const EXMLError& e) {
        Clear();
        lastError_.message = e.Message();
        Logf(kLogTag, "XML parse error: %s", {e.Message()});
    }
    return false;
}

bool TXMLDocument::LoadFromStream(rtl::TStream& stream)
{
    return LoadWith([&] { xml_detail::ParseXml(stream, *this); });
}

bool TXMLDocument::LoadFromFile(std::string_view fileName)
{
    // Opened first and asked about only when the open fails: a missing
    // file (or a folder) reads as nothing, any other refusal is raised.
    std::optional<os::TFileStream> stream;
    try {
        stream.emplace(fileName, os::fmOpenRead | os::fmShareDenyWrite);
    } catch (const rtl::EFOpenError&) {
        if (os::FileExists(fileName))
            throw;
        Clear();
        return false;
    }
    // Read whole, then parsed where the bytes stand: the reader walks one
    // buffer instead of asking the stream for each block. Most documents
    // fit the first block, on the stack; a larger one moves to the heap,
    // the buffer doubling only when a read fills it, never cleared first.
    char first[kFirstBlock];
    std::unique_ptr<char[]> grown;
    char* bytes = first;
    std::size_t size = sizeof first, used = 0;
    for (;;) {
        if (used == size) {
            std::unique_ptr<char[]> larger = std::make_unique_for_overwrite<char[]>(size * 2);
            std::memcpy(larger.get(), bytes, used);
            grown = std::move(larger);
            bytes = grown.get();
            size *= 2;
        }
        const std::int64_t n = stream->Read(bytes + used, static_cast<std::int64_t>(size - used));
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    stream.reset();
    const bool loaded = LoadWith([&] { xml_detail::ParseXml(std::string_view(bytes, used), *this); });
    if (!loaded)
        Logf(kLogTag, "XML file not loaded: %s", {std::string(fileName)});
    return loaded;
}

bool TXMLDocument::LoadFromString(std::string_view text)
{
    if (text.empty()) {
        Clear();
        return false;
    }
    return LoadWith([&] { xml_detail::ParseXml(text, *this); });
}

void TXMLDocument::SaveToStream(rtl::TStream& stream) const
{
    if (!root_)
        throw EXMLError("Cannot save document without root");
    stream.WriteBytes(xml_detail::PrintXml(*this));
}

void TXMLDocument::SaveToFile(std::string_view fileName) const
{
    // Printed before the file is touched: a document that cannot be saved
    // must not truncate the file it would replace.
    if (!root_)
        throw EXMLError("Cannot save document without root");
    const std::string bytes = xml_detail::PrintXml(*this);
    os::TFileStream stream(fileName, os::fmCreate);
    stream.WriteBytes(bytes);
}

void TXMLDocument::SaveToString(std::string& text) const
{
    if (!root_)
        throw EXMLError("Cannot save document without root");
    text = xml_detail::PrintXml(*this);
}

std::string TXMLDocument::AsString() const
{
    std::string text;
    SaveToString(text);
    return text;
}

std::unique_ptr<TXMLDocument> CreateXMLDocument()
{
    return std::make_unique<TXMLDocument>();
}

bool ProbablyXmlFile(std::string_view fileName)
{
    TBufFileStream stream(fileName, 32768, os::fmOpenRead | os::fmShareDenyNone);
    try {
        unsigned char c = 0;
        while (stream.Read(&c, 1) == 1) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return c == '<';
        }
    } catch (const rtl::Exception&) {
    }
    return false;
}

}  // namespace core
