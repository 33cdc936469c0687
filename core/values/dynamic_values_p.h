// Conversions shared by the containers' typed readers and writers (the
// sequence, the map, the table's row views), so that every container reads
// "empty or null" and converts a present value the same way. Private to the
// dynamic value units.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/values/dynamic_values.h"

namespace core::dynamic_detail {

inline bool IsEmptyOrNull(const Variant& v) { return v.IsEmpty() || v.IsNull(); }

std::int64_t ReadInt(const Variant& v);
double ReadFloat(const Variant& v);
std::string ReadStr(const Variant& v);
bool ReadBool(const Variant& v);
IntfPtr<IMap> ReadMap(const Variant& v);
IntfPtr<ISequence> ReadSeq(const Variant& v);
IntfPtr<ITable> ReadTable(const Variant& v);
// VarAsDateTime (texts as ISO 8601).
rtl::TDateTime ReadDateTime(const Variant& v);
// The row views' form: the value as a double by the variant rules, texts
// not read as ISO 8601.
rtl::TDateTime ReadDateTimeAsFloat(const Variant& v);

Variant IntValue(std::int64_t value);
Variant StrValue(std::string_view value);
Variant WideStrValue(std::string_view value);
Variant MapValue(const IntfPtr<IMap>& value);
Variant SeqValue(const IntfPtr<ISequence>& value);
Variant TableValue(const IntfPtr<ITable>& value);

// A map's key: up to 15 bytes kept in place, a longer one in a block of
// its own (its length, then its bytes). 16 bytes where a std::string takes
// 32, so that a map entry is 64.
class TMapKey {
public:
    explicit TMapKey(std::string_view text)
    {
        if (text.size() <= kInline) {
            std::memcpy(bytes_, text.data(), text.size());
            bytes_[kLast] = static_cast<unsigned char>(text.size());
            return;
        }
        char* block = new char[sizeof(std::size_t) + text.size()];
        const std::size_t size = text.size();
        std::memcpy(block, &size, sizeof size);
        std::memcpy(block + sizeof size, text.data(), size);
        std::memcpy(bytes_, &block, sizeof block);
        bytes_[kLast] = kOwnBlock;
    }
    TMapKey(const TMapKey& other) : TMapKey(other.View()) {}
    TMapKey(TMapKey&& other) noexcept
    {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        other.bytes_[kLast] = 0;
    }
    TMapKey& operator=(TMapKey&& other) noexcept
    {
        if (this != &other) {
            Free();
            std::memcpy(bytes_, other.bytes_, sizeof bytes_);
            other.bytes_[kLast] = 0;
        }
        return *this;
    }
    TMapKey& operator=(const TMapKey& other)
    {
        if (this != &other) *this = TMapKey(other);
        return *this;
    }
    ~TMapKey() { Free(); }

    std::string_view View() const
    {
        if (bytes_[kLast] != kOwnBlock) return {reinterpret_cast<const char*>(bytes_), bytes_[kLast]};
        const char* block = Block();
        std::size_t size;
        std::memcpy(&size, block, sizeof size);
        return {block + sizeof size, size};
    }
    operator std::string_view() const { return View(); }
    friend bool operator==(const TMapKey& key, std::string_view text) { return key.View() == text; }

private:
    static constexpr std::size_t kInline = 15;
    static constexpr std::size_t kLast = 15;
    static constexpr unsigned char kOwnBlock = 0xFF;

    const char* Block() const
    {
        const char* block;
        std::memcpy(&block, bytes_, sizeof block);
        return block;
    }
    void Free()
    {
        if (bytes_[kLast] == kOwnBlock) delete[] Block();
    }

    unsigned char bytes_[16];
};

// A map's entry.
struct MapEntry {
    // Spelled out because clang 14, which builds the fuzz targets, cannot
    // initialise an aggregate from parentheses (emplace_back does that).
    MapEntry(TMapKey k, Variant v) : key(std::move(k)), value(std::move(v)) {}

    TMapKey key;
    Variant value;
};

// The memory of the containers one decoded document makes: they are cut
// one after another from a few large chunks instead of one heap block
// each, and the chunks go back to the heap together when the last of
// those containers goes (and the decoder has let the block go). So a
// container kept from a document keeps the whole document's containers'
// memory (not their texts) until it goes too; a container that grows past
// its room moves its elements to the heap as before.
//
// Only the decoder that made the block cuts from it, on its own thread,
// while it decodes; holds and releases may come from any thread.
class TDocumentBlock {
public:
    // The decoder's own hold is the first one.
    TDocumentBlock() = default;
    TDocumentBlock(const TDocumentBlock&) = delete;
    TDocumentBlock& operator=(const TDocumentBlock&) = delete;

    // Room for bytes (a multiple of 16), 16-aligned.
    void* Cut(std::size_t bytes);
    void Hold() { holds_.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    struct Chunk;
    ~TDocumentBlock();

    std::atomic<std::int64_t> holds_{1};
    Chunk* chunks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t nextSize_ = 0;
};

// The decoder's hold on a fresh document block for its lifetime.
class TDocumentHold {
public:
    TDocumentHold() : block_(new TDocumentBlock) {}
    ~TDocumentHold() { block_->Release(); }
    TDocumentHold(const TDocumentHold&) = delete;
    TDocumentHold& operator=(const TDocumentHold&) = delete;
    TDocumentBlock* Block() const { return block_; }

private:
    TDocumentBlock* block_;
};

// The elements of a sequence or the entries of a map: a growing array like
// std::vector, except that a container made for a known count (by a
// decoder) keeps its elements in room allocated right behind the container
// object, one allocation instead of two per decoded array or object. Past
// that room they move to the heap as a vector's would.
template <class T>
class TElements {
public:
    TElements() = default;
    // Room for capacity values, none yet.
    TElements(T* room, std::size_t capacity) : data_(room), capacity_(capacity), inRoom_(true) {}
    // The values of taken move into room, which holds exactly that many.
    TElements(T* room, std::span<T> taken) : data_(room), capacity_(taken.size()), inRoom_(true)
    {
        static_assert(std::is_nothrow_move_constructible_v<T>);
        for (T& value : taken) ::new (static_cast<void*>(data_ + size_++)) T(std::move(value));
    }
    ~TElements()
    {
        std::destroy_n(data_, size_);
        if (!inRoom_) ::operator delete(data_);
    }
    TElements(const TElements&) = delete;
    TElements& operator=(const TElements&) = delete;

    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }

    // The new element is made before the old ones move, so args may name
    // one of them.
    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        if (size_ < capacity_) {
            T* p = ::new (static_cast<void*>(data_ + size_)) T(std::forward<Args>(args)...);
            ++size_;
            return *p;
        }
        const std::size_t grown = capacity_ ? capacity_ * 2 : 1;
        T* fresh = static_cast<T*>(::operator new(grown * sizeof(T)));
        T* p;
        try {
            p = ::new (static_cast<void*>(fresh + size_)) T(std::forward<Args>(args)...);
        } catch (...) {
            ::operator delete(fresh);
            throw;
        }
        Adopt(fresh, grown);
        ++size_;
        return *p;
    }
    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void pop_back() { std::destroy_at(data_ + --size_); }
    void resize(std::size_t n)
    {
        if (n > capacity_) Adopt(static_cast<T*>(::operator new(n * sizeof(T))), n);
        while (size_ < n) {
            ::new (static_cast<void*>(data_ + size_)) T();
            ++size_;
        }
        while (size_ > n) pop_back();
    }

private:
    // Moves the elements into fresh (room for capacity) and lets the old
    // block go. Moves of the element types never throw.
    void Adopt(T* fresh, std::size_t capacity)
    {
        static_assert(std::is_nothrow_move_constructible_v<T>);
        for (std::size_t i = 0; i < size_; ++i) {
            ::new (static_cast<void*>(fresh + i)) T(std::move(data_[i]));
            std::destroy_at(data_ + i);
        }
        if (!inRoom_) ::operator delete(data_);
        data_ = fresh;
        capacity_ = capacity;
        inRoom_ = false;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool inRoom_ = false;
};

// A sequence made from values the caller gives up (moved out, left empty
// or unspecified), with room for exactly those: one allocation for the
// elements instead of one per doubling, cut from block when one is given.
IntfPtr<ISequence> NewSequenceTaking(std::span<Variant> values, TDocumentBlock* block = nullptr);

// A map a decoder fills in place: each entry is made where it stays, in
// room for the expected number behind the map object (cut from block when
// one is given); past that room the entries move to the heap as any map's
// do. The map goes with the fill unless taken.
class TMapFill {
public:
    TMapFill(std::size_t expected, TDocumentBlock* block);
    TMapFill(const TMapFill&) = delete;
    TMapFill& operator=(const TMapFill&) = delete;

    std::size_t Count() const { return entries_->size(); }
    MapEntry& operator[](std::size_t i) { return (*entries_)[i]; }
    // A new entry with an empty value; the key must not be there yet. The
    // earlier entries may move.
    MapEntry& Append(std::string_view key) { return entries_->emplace_back(TMapKey(key), Variant()); }
    IntfPtr<IMap> Take() { return std::move(map_); }

private:
    IntfPtr<IMap> map_;
    TElements<MapEntry>* entries_;
};

// The text of a key variant (raises the conversion error for an interface,
// an array or null).
std::string KeyText(const Variant& key);

// A sequence's Equals: value is a sequence of count elements, each
// VarEquals to element(i) of this one (this one's first), compared under
// the walk guard so a sequence that holds itself raises instead of
// recursing. container is the sequence itself, as the guard knows it.
template <class Element>
bool SequenceEquals(const void* container, std::int32_t count, const Variant& value, Element element)
{
    TContainerWalk walk(container, TContainerWalk::Purpose::Compare);
    IntfPtr<ISequence> other = VarToSequence(value);
    if (!other) return false;
    if (other->Count() != count) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!VarEquals(element(i), other->Get(i))) return false;
    }
    return true;
}

// The typed readers and writers of NR_DYNAMIC_TYPED_FAMILY for a container
// class, written once over three of its members: Read(key) gives the stored
// value, Write(key, value) stores one, and ReadDt is ReadDateTime or
// ReadDateTimeAsFloat (the row views read dates as plain numbers).
#define NR_DYNAMIC_TYPED_OVERRIDES(Key, Read, Write, ReadDt)                                          \
    std::int64_t GetInt(Key k) override { return ReadInt(Read(k)); }                                 \
    void PutInt(Key k, std::int64_t value) override { Write(k, IntValue(value)); }                   \
    double GetFloat(Key k) override { return ReadFloat(Read(k)); }                                   \
    void PutFloat(Key k, double value) override { Write(k, Variant(value)); }                        \
    std::string GetStr(Key k) override { return ReadStr(Read(k)); }                                  \
    void PutStr(Key k, std::string_view value) override { Write(k, StrValue(value)); }               \
    std::string GetWideStr(Key k) override { return ReadStr(Read(k)); }                              \
    void PutWideStr(Key k, std::string_view value) override { Write(k, WideStrValue(value)); }       \
    bool GetBool(Key k) override { return ReadBool(Read(k)); }                                       \
    void PutBool(Key k, bool value) override { Write(k, Variant(value)); }                           \
    IntfPtr<IMap> GetMap(Key k) override { return ReadMap(Read(k)); }                                \
    void PutMap(Key k, const IntfPtr<IMap>& value) override { Write(k, MapValue(value)); }           \
    IntfPtr<ISequence> GetSeq(Key k) override { return ReadSeq(Read(k)); }                           \
    void PutSeq(Key k, const IntfPtr<ISequence>& value) override { Write(k, SeqValue(value)); }      \
    rtl::TDateTime GetDateTime(Key k) override { return ReadDt(Read(k)); }                           \
    void PutDateTime(Key k, rtl::TDateTime value) override { Write(k, Variant(value)); }             \
    IntfPtr<ITable> GetTable(Key k) override { return ReadTable(Read(k)); }                          \
    void PutTable(Key k, const IntfPtr<ITable>& value) override { Write(k, TableValue(value)); }

[[noreturn]] void ThrowInvalidIndex();
[[noreturn]] void ThrowOddKeysAndValues();
[[noreturn]] void ThrowInvalidCount(std::int32_t count);

}  // namespace core::dynamic_detail
