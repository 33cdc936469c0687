// Text-key storage, hashing and comparison of the text hashes.
//
// Case folding works byte by byte: FoldedByteAt gives the byte at a position
// of the key as if the whole key had been lowered. It relies on the case
// mapping leaving every character's UTF-8 length unchanged (true for Latin
// and Cyrillic, the only letters rtl::text maps; a mapping that would change
// the length is ignored here), so hash sampling and comparison need no
// lowered copy and no allocation.
#include "core/containers/str_hash.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>

#include "platform/rtl/text.h"

// Inline keys rely on the low bit of an aligned address's first byte.
static_assert(std::endian::native == std::endian::little, "inline text keys need a little-endian target");

namespace core {

namespace {

// Lowered code points of every one- and two-byte UTF-8 character.
const std::array<char16_t, 0x800>& LowerTable() {
    static const std::array<char16_t, 0x800> table = [] {
        std::array<char16_t, 0x800> t{};
        for (char32_t c = 0; c < 0x800; ++c) {
            const char32_t lower = rtl::text::LowerChar(c);
            // Keep the length: ASCII stays ASCII, two-byte stays two-byte.
            const bool sameLength = (c < 0x80) == (lower < 0x80) && lower < 0x800;
            t[c] = static_cast<char16_t>(sameLength ? lower : c);
        }
        return t;
    }();
    return table;
}

bool IsLead2(unsigned char b) { return b >= 0xC2 && b <= 0xDF; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The byte at i of the lowered key. A two-byte character is a lead byte
// C2..DF followed by a continuation byte; such a pair is unambiguous from
// either end, since a lead byte is never a continuation byte.
unsigned char FoldedByteAt(std::string_view s, size_t i, const std::array<char16_t, 0x800>& table) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return static_cast<unsigned char>(table[b]);
    size_t start;
    if (IsLead2(b) && i + 1 < s.size() && IsContinuation(static_cast<unsigned char>(s[i + 1]))) {
        start = i;
    } else if (IsContinuation(b) && i > 0 && IsLead2(static_cast<unsigned char>(s[i - 1]))) {
        start = i - 1;
    } else {
        return b;
    }
    const auto b0 = static_cast<unsigned char>(s[start]);
    const auto b1 = static_cast<unsigned char>(s[start + 1]);
    const char16_t lower = table[((b0 & 0x1Fu) << 6) | (b1 & 0x3Fu)];
    return start == i ? static_cast<unsigned char>(0xC0 | (lower >> 6))
                      : static_cast<unsigned char>(0x80 | (lower & 0x3F));
}

std::string_view CutAtNul(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

char* StrDup(std::string_view text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

TBasicSHash::~TBasicSHash() { Clear(false); }

void TBasicSHash::SetKeysCaseInsensitive(bool flag) {
    if (Count() != 0) throw rtl::Exception("Can not set keys case sensitivity on non-empty shash");
    caseInsensitive_ = flag;
}

std::uint32_t TBasicSHash::TextKeyHash(std::string_view key, bool caseInsensitive) {
    const size_t n = key.size();
    if (n == 0) return 0x9E3779B3u;
    std::uint32_t h = static_cast<std::uint32_t>(n) * 0x9E3779B1u;
    const size_t step = n / 32 + 1;
    if (caseInsensitive) {
        const auto& table = LowerTable();
        for (size_t i = n; i >= step; i -= step) {
            h ^= (h << 5) + (h >> 2) + FoldedByteAt(key, i - 1, table);
        }
    } else {
        for (size_t i = n; i >= step; i -= step) {
            h ^= (h << 5) + (h >> 2) + static_cast<unsigned char>(key[i - 1]);
        }
    }
    return h;
}

std::string_view TBasicSHash::EntryKey(const THashEntry& entry) {
    if (IsKeyInline(entry)) {
        return std::string_view(reinterpret_cast<const char*>(entry.key.shortKey + 1),
                                entry.key.shortKey[0] >> 1);
    }
    return entry.key.longKey ? std::string_view(entry.key.longKey) : std::string_view();
}

std::uint32_t TBasicSHash::HashOfKey(const THashKey& key) const {
    return TextKeyHash(key.text, caseInsensitive_);
}

bool TBasicSHash::KeyEq(const THashEntry& entry, const THashKey& key) const {
    return TextMatches(entry, key.text);
}

bool TBasicSHash::TextMatches(const THashEntry& entry, std::string_view searched) const {
    if (!caseInsensitive_ && !IsKeyInline(entry)) {
        // A long key without measuring it first: strncmp stops at the stored
        // key's end, and the searched key holds no NUL, so equal first bytes
        // mean the stored key is at least as long and its end can be read.
        const char* stored = entry.key.longKey;
        return stored && std::strncmp(stored, searched.data(), searched.size()) == 0 &&
               stored[searched.size()] == '\0';
    }
    const std::string_view stored = EntryKey(entry);
    if (stored.size() != searched.size()) return false;
    if (!caseInsensitive_) return stored == searched;
    const auto& table = LowerTable();
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored[i] != searched[i] &&
            FoldedByteAt(stored, i, table) != FoldedByteAt(searched, i, table)) {
            return false;
        }
    }
    return true;
}

THashEntry* TBasicSHash::NewEntry(std::uint32_t hash, const THashKey& key) {
    const std::string_view text = key.text;
    if (text.size() <= 7) {
        auto* e = new THashEntry{};
        e->hash = hash;
        e->key.shortKey[0] = static_cast<unsigned char>(text.size() * 2 + 1);
        std::memcpy(e->key.shortKey + 1, text.data(), text.size());
        return e;
    }
    // A long key lies right behind its entry: a look-up that reaches the
    // entry finds the key in the same or the next cache line. The block
    // goes with the entry (THashEntry's operator delete).
    void* block = ::operator new(sizeof(THashEntry) + text.size() + 1);
    auto* e = ::new (block) THashEntry{};
    e->hash = hash;
    char* copy = reinterpret_cast<char*>(e + 1);
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    e->key.longKey = copy;
    return e;
}

void TBasicSHash::FreeKeyRecStr(THashEntry& entry) {
    // A long key is part of the entry's block and goes with it.
    if (!IsKeyInline(entry)) entry.key.longKey = nullptr;
}

void TBasicSHash::ErrorKeyNotFound(const THashKey& key) const {
    throw EHashKeyNotFoundError("Key \"" + std::string(key.text) + "\" not found in hash");
}

// The hot path: no virtual call per probe.
THashEntry* TBasicSHash::LookupEntry(std::string_view key) const {
    const std::string_view text = CutAtNul(key);
    const std::int32_t slot = FindSlot(TextKeyHash(text, caseInsensitive_),
                                       [this, text](const THashEntry& e) { return TextMatches(e, text); });
    return slot < 0 ? nullptr : SlotEntry(slot);
}

THashEntry* TBasicSHash::GetEntry(std::string_view key) {
    THashKey k;
    k.text = CutAtNul(key);
    return TBasicHashMap::GetEntry(k);
}

bool TBasicSHash::GetEntryForAdd(std::string_view key, THashEntry*& entry) {
    THashKey k;
    k.text = CutAtNul(key);
    return TBasicHash::GetEntryForAdd(k, entry);
}

bool TBasicSHash::Remove(std::string_view key, bool raiseWhenMissing) {
    THashKey k;
    k.text = CutAtNul(key);
    if (RemoveKey(k)) return true;
    if (raiseWhenMissing) ErrorKeyNotFound(k);
    return false;
}

void* TSPtrHash::Lookup(std::string_view key) const {
    const THashEntry* e = LookupEntry(key);
    return e ? e->value : nullptr;
}

void TSPtrHash::PutValue(std::string_view key, void* pointer) {
    THashEntry* e;
    GetEntryForAdd(key, e);
    e->value = pointer;
}

void* TSPtrHash::Put(std::string_view key, void* pointer) {
    PutValue(key, pointer);
    return pointer;
}

}  // namespace core
