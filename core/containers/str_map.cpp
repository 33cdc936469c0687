// Sorted text map: case-insensitive search, insertion and ownership.
#include "core/containers/str_map.h"

#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace core {

namespace {

constexpr size_t kInitialCapacity = 4;

std::string_view CutAtNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// The sort key of a searched key, made in a buffer each thread reuses: a
// look-up allocates nothing. Valid until the thread's next search.
std::string_view SearchKey(std::string_view key) {
    thread_local std::string buffer;
    buffer.clear();
    rtl::text::AppendCompareTextKey(buffer, CutAtNul(key));
    return buffer;
}

// Unsigned comparison of two heads orders them as memcmp would order the bytes, because the first
// byte lands in the top bits: sort key bytes 41 42 give 0x4142000000000000.
std::uint64_t HeadOf(std::string_view sortKey) {
    std::uint64_t head = 0;
    const size_t n = sortKey.size() < 8 ? sortKey.size() : 8;
    for (size_t i = 0; i < n; ++i) head |= std::uint64_t{static_cast<unsigned char>(sortKey[i])} << (56 - 8 * i);
    return head;
}

}  // namespace

TCustomStrMap::TCustomStrMap(bool ownsObjects, ObjectDeleter deleter)
    : capacity_(static_cast<std::int32_t>(kInitialCapacity)), ownsObjects_(ownsObjects), deleter_(deleter) {}

// RemoveAll is virtual, but during destruction the derived forms are gone;
// the base's own form frees what the map holds.
TCustomStrMap::~TCustomStrMap() { TCustomStrMap::RemoveAll(); }

// A differing head settles the order without touching sortKeys_; equal heads settle nothing, so
// the whole sort keys are compared. When no key is equal, the position returned is the place where
// ObjectSlot inserts the new one.
TCustomStrMap::Pos TCustomStrMap::Find(std::string_view sortKey) const {
    const std::uint64_t head = HeadOf(sortKey);
    return order_.Find([&](const Entry& e) {
        if (e.head != head) return e.head < head ? -1 : 1;
        const std::string_view stored(sortKeys_.data() + e.sortKeyAt, e.sortKeyLength);
        return ThreeWay(stored.compare(sortKey), 0);
    });
}

std::int32_t TCustomStrMap::KeyIndex(std::string_view key) const {
    const Pos at = Find(SearchKey(key));
    return at.equal ? static_cast<std::int32_t>(order_.IndexOf(at)) : -1;
}

// The reference points into objects_, so it holds only until the next new key makes the vector
// grow. sortKey views the thread's search buffer: no other search may run before its last use
// here.
void*& TCustomStrMap::ObjectSlot(std::string_view key) {
    const std::string_view sortKey = SearchKey(key);
    const Pos at = Find(sortKey);
    if (at.equal) return objects_[order_[at].store];
    // Nothing is reserved from this number, it is only reported: a fifth key turns 4 into 10, an
    // eleventh turns 10 into 22.
    if (Count() == capacity_) capacity_ = 2 * Count() + 2;
    const auto store = static_cast<std::uint32_t>(keyStore_.size());
    keyStore_.emplace_back(CutAtNul(key));
    objects_.push_back(nullptr);
    // The offset must be read before the append below, since the new sort key starts at the old
    // end. An offset stays right when the string moves its buffer; a pointer would not.
    const Entry entry{HeadOf(sortKey), sortKeys_.size(), static_cast<std::uint32_t>(sortKey.size()), store};
    sortKeys_.append(sortKey);
    order_.Insert(at, entry);
    return objects_.back();
}

void* TCustomStrMap::InternalGet(std::string_view key) {
    const Pos at = Find(SearchKey(key));
    if (at.equal) return objects_[order_[at].store];
    if (!OnMissing) return nullptr;
    // A null answer is not stored, so the next get for this key asks the handler again.
    void* object = OnMissing(key);
    // The handler may have stored keys of its own: the slot is found anew.
    if (object) ObjectSlot(key) = object;
    return object;
}

void TCustomStrMap::InternalPut(std::string_view key, void* object) {
    void*& slot = ObjectSlot(key);
    void* old = slot;
    if (ownsObjects_ && old != object && old && deleter_) deleter_(old);
    slot = object;
}

void* TCustomStrMap::GetIfAbsentReturn(std::string_view key, void* defaultObject) const {
    const Pos at = Find(SearchKey(key));
    return at.equal ? objects_[order_[at].store] : defaultObject;
}

void TCustomStrMap::FreeValues() {
    order_.ForEach([this](const Entry& e) {
        void* object = objects_[e.store];
        // The slot is emptied before the deleter runs, so a look-up made from an object's
        // destructor finds null, not a pointer being freed.
        objects_[e.store] = nullptr;
        if (object && deleter_) deleter_(object);
    });
}

void TCustomStrMap::RemoveAll() {
    // Must come first, because FreeValues reaches the objects through order_. capacity_ keeps its
    // grown value.
    if (ownsObjects_) FreeValues();
    order_.Clear();
    sortKeys_.clear();
    keyStore_.clear();
    objects_.clear();
}

void TCustomStrMap::IndexCheck(std::int32_t index) const {
    if (index < 0 || index >= Count()) {
        throw rtl::Exception("strmap: индекс " + std::to_string(index) + " вне дозволенных пределов");
    }
}

const std::string& TCustomStrMap::KeyAtIndex(std::int32_t index) const {
    IndexCheck(index);
    // The reference lasts until a new key makes keyStore_ grow or RemoveAll empties it.
    return keyStore_[At(index).store];
}

void* TCustomStrMap::ValueAtIndex(std::int32_t index) const {
    IndexCheck(index);
    return objects_[At(index).store];
}

}  // namespace core
