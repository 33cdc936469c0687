// Sequences and maps of dynamic values, deep equality and the date-time
// reading of a value. See dynamic_values.h for the rules callers rely on.
//
// Both containers keep a growing array (TElements) and grow it one element
// at a time; they are small by design (decoded answers, documents). A
// decoded container's array starts in the same block as the container.
// Removal moves the last element into the hole. The typed readers and
// writers go through the conversions of dynamic_values_p.h so that row views
// read values exactly as these containers do.
#include "core/values/dynamic_values.h"

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "core/base/time/timeutil.h"
#include "core/values/dynamic_table.h"
#include "core/values/dynamic_values_p.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant_convert.h"

namespace core {

namespace dynamic_detail {

std::int64_t ReadInt(const Variant& v) { return IsEmptyOrNull(v) ? 0 : rtl::VarToInt64(v); }
double ReadFloat(const Variant& v) { return IsEmptyOrNull(v) ? 0.0 : rtl::VarToDouble(v); }
std::string ReadStr(const Variant& v) { return IsEmptyOrNull(v) ? std::string() : rtl::VarAsString(v); }
bool ReadBool(const Variant& v) { return IsEmptyOrNull(v) ? false : rtl::VarToBool(v); }
IntfPtr<IMap> ReadMap(const Variant& v) { return VarToMap(v); }
IntfPtr<ISequence> ReadSeq(const Variant& v) { return VarToSequence(v); }
IntfPtr<ITable> ReadTable(const Variant& v) { return VarToTable(v); }
rtl::TDateTime ReadDateTime(const Variant& v) { return VarAsDateTime(v); }

rtl::TDateTime ReadDateTimeAsFloat(const Variant& v)
{
    return rtl::TDateTime(IsEmptyOrNull(v) ? 0.0 : rtl::VarToDouble(v));
}

Variant IntValue(std::int64_t value) { return Variant(static_cast<long long>(value)); }
Variant StrValue(std::string_view value) { return Variant(std::string(value)); }
Variant WideStrValue(std::string_view value) { return Variant::WideStr(std::string(value)); }
Variant MapValue(const IntfPtr<IMap>& value) { return Variant(value); }
Variant SeqValue(const IntfPtr<ISequence>& value) { return Variant(value); }
Variant TableValue(const IntfPtr<ITable>& value) { return Variant(value); }

std::string KeyText(const Variant& key) { return rtl::VarAsString(key); }

void ThrowInvalidIndex() { throw rtl::Exception("invalid index"); }
void ThrowOddKeysAndValues() { throw rtl::Exception("invalid number of keys and values"); }
void ThrowInvalidCount(std::int32_t count) { throw rtl::Exception("invalid count: " + std::to_string(count)); }

}  // namespace dynamic_detail

using namespace dynamic_detail;

namespace {

struct WalkEntry {
    const void* container;
    TContainerWalk::Purpose purpose;
};

thread_local std::vector<WalkEntry> tWalk;

// Every container object has a prefix naming the document block it was
// cut from, null for the heap; the prefix lies outside the object, so its
// operator delete can still read it once the object is gone.
struct alignas(16) TContainerPrefix {
    TDocumentBlock* block;
    std::size_t bytes;  // cut from the block, prefix included
};

// Under AddressSanitizer a freed container's place in its block is marked
// unusable, so that a use after free is caught as in a heap block.
void MarkFreed([[maybe_unused]] void* place, [[maybe_unused]] std::size_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    __asan_poison_memory_region(place, bytes);
#endif
}

void* AllocateContainer(std::size_t bytes, TDocumentBlock* block)
{
    void* raw;
    const std::size_t cut = (sizeof(TContainerPrefix) + bytes + 15) & ~std::size_t{15};
    if (block) {
        raw = block->Cut(cut);
        block->Hold();
    } else {
        raw = ::operator new(sizeof(TContainerPrefix) + bytes);
    }
    static_cast<TContainerPrefix*>(raw)->block = block;
    static_cast<TContainerPrefix*>(raw)->bytes = cut;
    return static_cast<TContainerPrefix*>(raw) + 1;
}

void FreeContainer(void* object)
{
    TContainerPrefix* prefix = static_cast<TContainerPrefix*>(object) - 1;
    if (TDocumentBlock* block = prefix->block) {
        MarkFreed(prefix, prefix->bytes);
        block->Release();
    } else {
        ::operator delete(prefix);
    }
}

// A container object with room for count elements of T behind it, made as
// Impl(room, args...); the class frees itself through FreeContainer (see
// its operator delete).
template <class Impl, class T, class... Args>
Impl* NewWithRoom(std::size_t count, TDocumentBlock* block, Args&&... args)
{
    static_assert(sizeof(Impl) % alignof(T) == 0);
    void* object = AllocateContainer(sizeof(Impl) + count * sizeof(T), block);
    T* room = reinterpret_cast<T*>(static_cast<char*>(object) + sizeof(Impl));
    try {
        return ::new (object) Impl(room, std::forward<Args>(args)...);
    } catch (...) {
        FreeContainer(object);
        throw;
    }
}

// Kind 13 only, as the containers' callers expect.
template <class T>
IntfPtr<T> HeldAs(const Variant& v)
{
    if (v.VType() != rtl::varUnknown) return nullptr;
    return rtl::Supports<T>(v.IntfValue());
}

class TSequenceImpl final : public rtl::TInterfacedObject<ISequence, IJsonEncodable> {
public:
    TSequenceImpl() = default;
    // Room for taken.size() elements lies right behind the object
    // (NewWithRoom); the values move in. Moves never throw.
    TSequenceImpl(Variant* room, std::span<Variant> taken) : items_(room, taken) {}
    // Made by NewWithRoom or plain new: either way behind a prefix.
    static void* operator new(std::size_t bytes) { return AllocateContainer(bytes, nullptr); }
    static void operator delete(void* p) { FreeContainer(p); }

    IntfPtr<ISequence> Add(const Variant& value) override
    {
        items_.push_back(value);
        return this;
    }
    Variant* AddSlot() override { return &items_.emplace_back(); }
    IntfPtr<ISequence> AddMap(std::span<const Variant> keysAndValues) override
    {
        items_.emplace_back(NewMapOf(keysAndValues));
        return this;
    }
    IntfPtr<ISequence> AddSeq(std::span<const Variant> values) override
    {
        items_.emplace_back(NewSequenceOf(values));
        return this;
    }
    IntfPtr<ISequence> AddAll(std::span<const Variant> values) override
    {
        // The values may be this sequence's own elements, which growing
        // would move.
        std::vector<Variant> copies(values.begin(), values.end());
        for (Variant& v : copies) items_.push_back(std::move(v));
        return this;
    }
    void RemoveIndex(std::int32_t index) override
    {
        Check(index);
        if (static_cast<size_t>(index) + 1 != items_.size()) items_[index] = std::move(items_.back());
        items_.pop_back();
    }
    std::int32_t Count() override { return static_cast<std::int32_t>(items_.size()); }
    void SetCount(std::int32_t count) override
    {
        if (count < 0) ThrowInvalidCount(count);
        items_.resize(static_cast<size_t>(count));
    }
    bool Equals(const Variant& value) override
    {
        return SequenceEquals(this, Count(), value, [this](std::int32_t i) { return Get(i); });
    }
    Variant Get(std::int32_t index) override
    {
        const Variant& v = At(index);
        if (v.VType() == rtl::varString) return Variant::WideStr(v.StrValue());
        return v;
    }
    void Put(std::int32_t index, const Variant& value) override { At(index) = value; }

    NR_DYNAMIC_TYPED_OVERRIDES(std::int32_t, At, Put, ReadDateTime)

    Variant* ItemPtr(std::int32_t index) override { return &At(index); }

    void JsonEncode(IJsonEncoder& encoder) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Encode);
        encoder.BeginArray();
        for (size_t i = 0; i < items_.size(); ++i) encoder.AddValue(items_[i]);
        encoder.EndArray();
    }

private:
    void Check(std::int32_t index) const
    {
        if (index < 0 || static_cast<size_t>(index) >= items_.size()) ThrowInvalidIndex();
    }
    Variant& At(std::int32_t index)
    {
        Check(index);
        return items_[static_cast<size_t>(index)];
    }

    TElements<Variant> items_;
};

class TMapImpl final : public rtl::TInterfacedObject<IMap, IJsonEncodable> {
public:
    using Entry = MapEntry;

    TMapImpl() = default;
    // Room for capacity entries behind the object, none yet (TMapFill).
    TMapImpl(MapEntry* room, std::size_t capacity) : entries_(room, capacity) {}
    static void* operator new(std::size_t bytes) { return AllocateContainer(bytes, nullptr); }
    static void operator delete(void* p) { FreeContainer(p); }

    // Appends without looking for the key (NewMapOf).
    void Append(std::string_view key, Variant value) { entries_.emplace_back(TMapKey(key), std::move(value)); }

    IntfPtr<IMap> PutAll(std::span<const Variant> keysAndValues) override
    {
        if (keysAndValues.size() % 2 != 0) ThrowOddKeysAndValues();
        std::vector<Variant> copies(keysAndValues.begin(), keysAndValues.end());
        for (size_t i = 0; i < copies.size(); i += 2) Put(KeyText(copies[i]), copies[i + 1]);
        return this;
    }
    std::int32_t Count() override { return static_cast<std::int32_t>(entries_.size()); }
    Variant KeyAtIndex(std::int32_t position) override { return Variant::WideStr(std::string(At(position).key.View())); }
    Variant ValueAtIndex(std::int32_t position) override { return At(position).value; }
    void PutValueAtIndex(std::int32_t position, const Variant& value) override { At(position).value = value; }
    void RemoveKey(std::string_view key) override
    {
        const std::int32_t i = Find(key);
        if (i < 0) return;
        if (static_cast<size_t>(i) + 1 != entries_.size()) entries_[i] = std::move(entries_.back());
        entries_.pop_back();
    }
    bool HasKey(std::string_view key) override { return Find(key) >= 0; }
    bool Equals(const Variant& value) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Compare);
        IntfPtr<IMap> other = VarToMap(value);
        if (!other) return false;
        if (other->Count() != Count()) return false;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const Entry& e = entries_[i];
            if (!other->HasKey(e.key)) return false;
            if (!VarEquals(e.value, other->Get(e.key))) return false;
        }
        return true;
    }
    Variant* PutSlot(std::string_view key) override
    {
        const std::int32_t i = Find(key);
        if (i >= 0) return &entries_[i].value;
        entries_.emplace_back(TMapKey(key), Variant());
        return &entries_.back().value;
    }
    Variant Get(std::string_view key) override { return Value(key); }
    void Put(std::string_view key, const Variant& value) override
    {
        const std::int32_t i = Find(key);
        if (i >= 0) {
            entries_[i].value = value;
        } else {
            entries_.emplace_back(TMapKey(key), value);
        }
    }

    NR_DYNAMIC_TYPED_OVERRIDES(std::string_view, Value, Put, ReadDateTime)

    Variant* ItemPtr(std::string_view key) override
    {
        const std::int32_t i = Find(key);
        return i >= 0 ? &entries_[i].value : nullptr;
    }

    void JsonEncode(IJsonEncoder& encoder) override
    {
        TContainerWalk walk(this, TContainerWalk::Purpose::Encode);
        encoder.BeginObject();
        for (size_t i = 0; i < entries_.size(); ++i) encoder.PutValue(entries_[i].key, entries_[i].value);
        encoder.EndObject();
    }

private:
    std::int32_t Find(std::string_view key) const
    {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].key == key) return static_cast<std::int32_t>(i);
        }
        return -1;
    }
    Entry& At(std::int32_t position)
    {
        if (position < 0 || static_cast<size_t>(position) >= entries_.size()) ThrowInvalidIndex();
        return entries_[static_cast<size_t>(position)];
    }
    Variant Value(std::string_view key) const
    {
        const std::int32_t i = Find(key);
        return i >= 0 ? entries_[i].value : Variant();
    }

    friend class dynamic_detail::TMapFill;

    TElements<Entry> entries_;
};

}  // namespace

TContainerWalk::TContainerWalk(const void* container, Purpose purpose)
{
    for (const WalkEntry& e : tWalk) {
        if (e.container == container && e.purpose == purpose) {
            throw rtl::Exception(purpose == Purpose::Compare ? kSelfHoldingCompare : kSelfHoldingEncode);
        }
    }
    tWalk.push_back({container, purpose});
}

TContainerWalk::~TContainerWalk() { tWalk.pop_back(); }

IntfPtr<ISequence> NewSequence(std::int32_t count)
{
    if (count < 0) ThrowInvalidCount(count);
    IntfPtr<ISequence> seq(new TSequenceImpl);
    seq->SetCount(count);
    return seq;
}

IntfPtr<ISequence> NewSequenceOf(std::span<const Variant> values)
{
    IntfPtr<ISequence> seq(new TSequenceImpl);
    seq->AddAll(values);
    return seq;
}

IntfPtr<ISequence> NewSequenceOf(std::initializer_list<Variant> values)
{
    return NewSequenceOf(std::span<const Variant>(values.begin(), values.size()));
}

IntfPtr<IMap> NewMap() { return IntfPtr<IMap>(new TMapImpl); }

namespace dynamic_detail {

IntfPtr<ISequence> NewSequenceTaking(std::span<Variant> values, TDocumentBlock* block)
{
    return IntfPtr<ISequence>(NewWithRoom<TSequenceImpl, Variant>(values.size(), block, values));
}

TMapFill::TMapFill(std::size_t expected, TDocumentBlock* block)
{
    TMapImpl* impl = NewWithRoom<TMapImpl, MapEntry>(expected, block, expected);
    map_ = IntfPtr<IMap>(impl);
    entries_ = &impl->entries_;
}

// A chunk's header; its room follows.
struct alignas(16) TDocumentBlock::Chunk {
    Chunk* next;
};

namespace {
// The first chunk is small, for the short answers most documents are; the
// chunks double up to a size well below the heap's own mapping threshold,
// so a big document's chunks are reused from one parse to the next.
constexpr std::size_t kFirstChunk = 2048;
constexpr std::size_t kLargestChunk = 64 * 1024;
}  // namespace

void* TDocumentBlock::Cut(std::size_t bytes)
{
    if (static_cast<std::size_t>(end_ - next_) >= bytes) {
        void* at = next_;
        next_ += bytes;
        return at;
    }
    const std::size_t size = nextSize_ ? nextSize_ : kFirstChunk;
    if (bytes > size / 4) {
        // A large container gets a chunk of its own behind the current one,
        // whose rest stays in use.
        Chunk* own = static_cast<Chunk*>(::operator new(sizeof(Chunk) + bytes));
        if (chunks_) {
            own->next = chunks_->next;
            chunks_->next = own;
        } else {
            own->next = nullptr;
            chunks_ = own;
        }
        return own + 1;
    }
    Chunk* chunk = static_cast<Chunk*>(::operator new(sizeof(Chunk) + size));
    chunk->next = chunks_;
    chunks_ = chunk;
    next_ = reinterpret_cast<char*>(chunk + 1);
    end_ = next_ + size;
    nextSize_ = std::min(size * 2, kLargestChunk);
    void* at = next_;
    next_ += bytes;
    return at;
}

TDocumentBlock::~TDocumentBlock()
{
    while (chunks_) {
        Chunk* next = chunks_->next;
        ::operator delete(chunks_);
        chunks_ = next;
    }
}

}  // namespace dynamic_detail

IntfPtr<IMap> NewMapOf(std::span<const Variant> keysAndValues)
{
    if (keysAndValues.size() % 2 != 0) ThrowOddKeysAndValues();
    // Keys are converted before the map exists, so a key that cannot be
    // converted makes nothing.
    std::vector<std::string> keys;
    keys.reserve(keysAndValues.size() / 2);
    for (size_t i = 0; i < keysAndValues.size(); i += 2) keys.push_back(KeyText(keysAndValues[i]));
    auto* impl = new TMapImpl;
    IntfPtr<IMap> map(impl);
    for (size_t i = 0; i < keys.size(); ++i) impl->Append(keys[i], keysAndValues[2 * i + 1]);
    return map;
}

IntfPtr<IMap> NewMapOf(std::initializer_list<Variant> keysAndValues)
{
    return NewMapOf(std::span<const Variant>(keysAndValues.begin(), keysAndValues.size()));
}

bool VarIsMap(const Variant& v) { return static_cast<bool>(HeldAs<IMap>(v)); }
bool VarIsSequence(const Variant& v) { return static_cast<bool>(HeldAs<ISequence>(v)); }
IntfPtr<IMap> VarToMap(const Variant& v) { return HeldAs<IMap>(v); }
IntfPtr<ISequence> VarToSequence(const Variant& v) { return HeldAs<ISequence>(v); }
IntfPtr<ITable> VarToTable(const Variant& v) { return HeldAs<ITable>(v); }

rtl::TDateTime VarAsDateTime(const Variant& v)
{
    switch (v.VType()) {
    case rtl::varEmpty:
    case rtl::varNull:
        return rtl::TDateTime(0.0);
    case rtl::varDate:
    case rtl::varSingle:
    case rtl::varDouble:
        return rtl::TDateTime(v.FloatValue());
    case rtl::varCurrency:
        return rtl::TDateTime(v.CurrencyValue().ToDouble());
    case rtl::varSmallint:
    case rtl::varInteger:
    case rtl::varShortInt:
    case rtl::varByte:
    case rtl::varWord:
    case rtl::varLongWord:
    case rtl::varInt64:
    case rtl::varBoolean:
        return rtl::TDateTime(static_cast<double>(rtl::VarToInt(v)));
    case rtl::varOleStr:
    case rtl::varString:
        return timeutil::IsoToLocalDateTime(v.StrValue());
    default:
        return rtl::TDateTime(rtl::VarToDouble(v));
    }
}

bool VarEquals(const Variant& a, const Variant& b)
{
    if (IntfPtr<IMap> map = VarToMap(a)) return map->Equals(b);
    if (IntfPtr<ISequence> seq = VarToSequence(a)) return seq->Equals(b);
    if (a.VType() == rtl::varDate) {
        if (b.VType() != rtl::varDate) return false;
        return timeutil::MillisAD(a.DateValue()) == timeutil::MillisAD(b.DateValue());
    }
    if (!a.IsArray()) return a == b;
    if (b.VType() != a.VType()) return false;
    // Both bounds must agree: arrays of another lower bound than 0 would
    // otherwise be read outside their elements.
    const std::int32_t low = rtl::VarArrayLowBound(a);
    const std::int32_t high = rtl::VarArrayHighBound(a);
    if (rtl::VarArrayLowBound(b) != low || rtl::VarArrayHighBound(b) != high) return false;
    for (std::int32_t i = low; i <= high; ++i) {
        if (!VarEquals(rtl::VarArrayGet(a, i), rtl::VarArrayGet(b, i))) return false;
    }
    return true;
}

}  // namespace core
