// The XML tree and the document's load and save operations. The reader and
// the writer themselves are in xml_parser.cpp and xml_writer.cpp; this file
// decides what a failed load leaves behind (an empty document and a log
// line that says where the input went wrong).
#include "core/xml/xml_document.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "core/base/runtime/log.h"
#include "core/base/system/buffered_stream.h"
#include "core/xml/xml_text_p.h"
#include "platform/os/file_stream.h"
#include "platform/os/folders.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text.h"

#if defined(__SANITIZE_ADDRESS__)
#define NR_XML_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NR_XML_ASAN 1
#endif
#endif
#ifndef NR_XML_ASAN
#define NR_XML_ASAN 0
#endif
#if NR_XML_ASAN
#include <sanitizer/asan_interface.h>
#endif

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

// ---- the store of a tree ----

namespace xml_detail {

// Nodes and attributes are cut from blocks of the heap that grow with the
// tree and go with the document; one given back is kept for the next of
// its kind. Under the address checker every piece not handed out is
// poisoned, so a node used after its removal is still reported.
class TTreeStore {
public:
    TTreeStore() = default;
    TTreeStore(const TTreeStore&) = delete;
    TTreeStore& operator=(const TTreeStore&) = delete;

    template <class T>
    void* Take()
    {
        constexpr std::size_t size = Rounded(sizeof(T));
        TFree*& free = FreeList<T>();
        void* block;
        if (free) {
            block = free;
            Unpoison(block, size);
            free = free->next;
        } else {
            if (left_ < size)
                Grow(size);
            block = next_;
            next_ += size;
            left_ -= size;
            Unpoison(block, size);
        }
        return block;
    }
    template <class T>
    void Give(void* block)
    {
        TFree*& free = FreeList<T>();
        free = new (block) TFree{free};
        Poison(block, Rounded(sizeof(T)));
    }
    // Every block back at once, the tree being gone: the largest piece
    // stays for the next tree (a document read again and again takes no
    // more of the heap).
    void Empty()
    {
        if (pieces_.size() > 1)
            pieces_.erase(pieces_.begin(), pieces_.end() - 1);
        freeNodes_ = nullptr;
        freeAttributes_ = nullptr;
        next_ = pieces_.empty() ? nullptr : pieces_.back().get();
        left_ = pieces_.empty() ? 0 : lastPiece_;
        Poison(next_, left_);
    }
    // A node or attribute made in a block of the store; the block goes back
    // when the constructor raises (a bad name).
    template <class T, class Deleter, class... Args>
    std::unique_ptr<T, Deleter> Make(Args&&... args)
    {
        void* block = Take<T>();
        try {
            return std::unique_ptr<T, Deleter>(new (block) T(std::forward<Args>(args)...));
        } catch (...) {
            Give<T>(block);
            throw;
        }
    }

private:
    struct TFree {
        TFree* next;
    };
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kFirstPiece = 4096;
    static constexpr std::size_t kLargestPiece = 65536;
    static constexpr std::size_t Rounded(std::size_t size) { return (size + kAlign - 1) / kAlign * kAlign; }
    static_assert(alignof(TXMLNode) <= kAlign && alignof(TXMLAttribute) <= kAlign);

    template <class T>
    TFree*& FreeList()
    {
        if constexpr (std::is_same_v<T, TXMLNode>)
            return freeNodes_;
        else
            return freeAttributes_;
    }
    void Grow(std::size_t size)
    {
        const std::size_t piece = std::max(size, pieceSize_);
        pieces_.push_back(std::make_unique_for_overwrite<std::byte[]>(piece));
        next_ = pieces_.back().get();
        left_ = piece;
        lastPiece_ = piece;
        Poison(next_, piece);
        pieceSize_ = std::min(pieceSize_ * 2, kLargestPiece);
    }
    static void Poison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t size)
    {
#if NR_XML_ASAN
        ASAN_POISON_MEMORY_REGION(at, size);
#endif
    }
    static void Unpoison([[maybe_unused]] void* at, [[maybe_unused]] std::size_t size)
    {
#if NR_XML_ASAN
        ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
    }

    std::vector<std::unique_ptr<std::byte[]>> pieces_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t lastPiece_ = 0;
    std::size_t pieceSize_ = kFirstPiece;
    TFree* freeNodes_ = nullptr;
    TFree* freeAttributes_ = nullptr;
};

void TStoredNode::operator()(TXMLNode* node) const
{
    TTreeStore* store = node->store_;
    node->~TXMLNode();
    store->Give<TXMLNode>(node);
}

void TStoredAttribute::operator()(TXMLAttribute* attribute) const
{
    TTreeStore* store = attribute->node_->store_;
    attribute->~TXMLAttribute();
    store->Give<TXMLAttribute>(attribute);
}

// ---- the reader's way in ----

TXMLNode* TTreeBuilder::Root(TXMLDocument& document, std::string_view name, bool nameRead)
{
    if (!nameRead)
        return document.CreateNewRoot(name);
    return document.MakeRoot(name, TXMLEntity::TNameRead{});
}

TXMLNode* TTreeBuilder::Child(TXMLNode& parent, std::string_view name, bool nameRead)
{
    if (!nameRead)
        return parent.AddChild(name);
    return parent.AppendChild(name, TXMLEntity::TNameRead{});
}

void TTreeBuilder::Attribute(TXMLNode& node, std::string_view name, bool nameRead, std::string_view value)
{
    if (!nameRead) {
        node.AddAttribute(name, value);
        return;
    }
    node.AppendAttribute(name, value, TXMLEntity::TNameRead{});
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

template <class... Args>
TXMLNode* TXMLNode::AppendChild(std::string_view name, Args... args)
{
    // Room for a few at once: an element with one child mostly has more.
    if (children_.empty())
        children_.reserve(4);
    children_.push_back(store_->Make<TXMLNode, xml_detail::TStoredNode>(this, store_, name, args...));
    return children_.back().get();
}

template <class... Args>
TXMLAttribute* TXMLNode::AppendAttribute(std::string_view name, Args... args)
{
    if (attributes_.empty())
        attributes_.reserve(4);
    attributes_.push_back(store_->Make<TXMLAttribute, xml_detail::TStoredAttribute>(this, name, args...));
    return attributes_.back().get();
}

TXMLNode* TXMLNode::AddChild(std::string_view name, std::string_view value)
{
    return AppendChild(name, value);
}

void TXMLNode::RemoveChild(std::int32_t index)
{
    CheckIndex(children_, index);
    children_.erase(children_.begin() + index);
}

TXMLAttribute* TXMLNode::AddAttribute(std::string_view name, std::string_view value)
{
    return AppendAttribute(name, value);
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
    if (store_)
        store_->Empty();
}

template <class Last>
TXMLNode* TXMLDocument::MakeRoot(std::string_view name, Last last)
{
    if (!store_)
        store_ = std::make_unique<xml_detail::TTreeStore>();
    // Made before the old tree goes, so a bad name leaves it as it was.
    root_ = store_->Make<TXMLNode, xml_detail::TStoredNode>(nullptr, store_.get(), name, last);
    return root_.get();
}

TXMLNode* TXMLDocument::CreateNewRoot(std::string_view name)
{
    return MakeRoot(name, std::string_view());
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
