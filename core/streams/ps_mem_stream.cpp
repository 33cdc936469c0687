// Typed memory stream: block management, typed fields and the variant
// encoding; see the header for the layouts.
#include "core/streams/ps_mem_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "core/base/stream_checks.h"
#include "core/streams/stream_wrapper.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"

namespace core {

namespace {

constexpr std::int64_t kPage = 4096;
constexpr std::uint8_t kTagText8 = 240;
constexpr std::uint8_t kTagArray = 241;

[[noreturn]] void Unsupported(const char* what) { throw rtl::Exception(what); }

// The element tag of an array element kind, or -1.
int ElementTag(rtl::TVarType kind) {
    switch (kind) {
        case rtl::varSmallint: case rtl::varInteger: case rtl::varSingle: case rtl::varDouble:
        case rtl::varCurrency: case rtl::varDate: case rtl::varOleStr: case rtl::varBoolean:
        case rtl::varShortInt: case rtl::varByte: case rtl::varWord: case rtl::varLongWord:
        case rtl::varInt64: case rtl::varVariant:
            return kind;
        case rtl::varString: return kTagText8;
        default: return -1;
    }
}

// The payload of a value of a scalar kind (no tag).
void PutPayload(rtl::TStream& s, rtl::TVarType kind, const rtl::Variant& v) {
    switch (kind) {
        case rtl::varSmallint: s.WriteI16(static_cast<std::int16_t>(v.IntValue())); break;
        case rtl::varInteger: s.WriteI32(static_cast<std::int32_t>(v.IntValue())); break;
        case rtl::varSingle: s.WriteFloat(static_cast<float>(v.FloatValue())); break;
        case rtl::varDouble: s.WriteDouble(v.FloatValue()); break;
        case rtl::varCurrency: s.WriteI64(v.CurrencyValue().Raw()); break;
        case rtl::varDate: s.WriteDouble(v.DateValue().Value()); break;
        case rtl::varOleStr:
        case rtl::varString: TpsMemStream::PutStr(s, v.StrValue()); break;
        case rtl::varBoolean: s.WriteU8(v.BoolValue() ? 1 : 0); break;
        case rtl::varShortInt: s.WriteI8(static_cast<std::int8_t>(v.IntValue())); break;
        case rtl::varByte: s.WriteU8(static_cast<std::uint8_t>(v.IntValue())); break;
        case rtl::varWord: s.WriteU16(static_cast<std::uint16_t>(v.IntValue())); break;
        case rtl::varLongWord: s.WriteU32(static_cast<std::uint32_t>(v.IntValue())); break;
        case rtl::varInt64: s.WriteI64(v.IntValue()); break;
        default: Unsupported("attempt to stream out unsupported variant type");
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Block management

TpsMemStream::~TpsMemStream() {
    // Whatever KeepMemory and MinCapacity say, destruction frees the block.
    std::free(memory_);
    memory_ = nullptr;
}

char* TpsMemStream::Realloc(std::int64_t& newCapacity) {
    std::int64_t request = newCapacity;
    if (request < 0) {
        request = 0;
    } else {
        const std::int64_t cap = capacity_;
        const std::int64_t grown = cap + cap / GetGrowFactor();
        if (request > cap && request < grown) request = grown;
        if (request > std::numeric_limits<std::int64_t>::max() - kPage) {
            throw rtl::EStreamError("Out of memory while expanding memory stream");
        }
        request = (request + kPage - 1) / kPage * kPage;
    }
    if (request < minCapacity_) request = minCapacity_;
    if (keepMemory_ && request < capacity_) request = capacity_;
    newCapacity = request;
    if (request == capacity_) return memory_;
    if (request == 0) {
        std::free(memory_);
        return nullptr;
    }
    void* block = std::realloc(memory_, static_cast<size_t>(request));
    if (!block) throw rtl::EStreamError("Out of memory while expanding memory stream");
    return static_cast<char*>(block);
}

void TpsMemStream::SetCapacity(std::int64_t newCapacity) {
    std::int64_t cap = newCapacity;
    memory_ = Realloc(cap);
    capacity_ = cap;
    if (size_ > capacity_) size_ = capacity_;
}

void TpsMemStream::AttachBlock(char* memory, std::int64_t size, std::int64_t capacity) {
    memory_ = memory;
    size_ = size;
    capacity_ = capacity;
    pos_ = 0;
}

void TpsMemStream::SetSize(std::int64_t newSize) {
    if (newSize < 0) throw rtl::EStreamError("Stream size error");
    const std::int64_t oldSize = size_;
    SetCapacity(newSize);
    size_ = std::min(newSize, capacity_);
    // Grown bytes read as zeros, never as what the block held before.
    if (size_ > oldSize) std::memset(memory_ + oldSize, 0, static_cast<size_t>(size_ - oldSize));
    if (pos_ > size_) pos_ = size_;
}

void TpsMemStream::Clear() {
    SetCapacity(0);
    size_ = 0;
    pos_ = 0;
}

void TpsMemStream::LoadFromStream(rtl::TStream& source) {
    source.SetPosition(0);
    const std::int64_t count = source.Size();
    SetSize(count);
    if (count > 0) source.ReadBuffer(memory_, count);
    pos_ = 0;
}

void TpsMemStream::SaveToStream(rtl::TStream& target) {
    if (size_ > 0) target.WriteBuffer(memory_, size_);
}

std::int64_t TpsMemStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0 || pos_ < 0 || pos_ >= size_) return 0;
    const std::int64_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, memory_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TpsMemStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0 || pos_ < 0) return 0;
    if (count > std::numeric_limits<std::int64_t>::max() - pos_) return 0;
    const std::int64_t end = pos_ + count;
    if (end > size_) {
        if (end > capacity_) SetCapacity(end);
        if (end > capacity_) return 0;  // a block that cannot grow
        if (pos_ > size_) std::memset(memory_ + size_, 0, static_cast<size_t>(pos_ - size_));
        size_ = end;
    }
    std::memcpy(memory_ + pos_, buffer, static_cast<size_t>(count));
    pos_ = end;
    return count;
}

std::int64_t TpsMemStream::Seek(std::int64_t offset, rtl::SeekOrigin origin) {
    std::int64_t base = 0;
    switch (origin) {
        case rtl::SeekOrigin::Begin: base = 0; break;
        case rtl::SeekOrigin::Current: base = pos_; break;
        case rtl::SeekOrigin::End: base = size_; break;
    }
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target)) throw rtl::EStreamError("Stream seek error");
    pos_ = target;
    return pos_;
}

char* TpsMemStream::PositionAddress() {
    if (!memory_) SetCapacity(16);
    return memory_ + pos_;
}

std::string TpsMemStream::DataAsString() const {
    const std::int64_t n = std::min(pos_, size_);
    if (n <= 0) return std::string();
    return std::string(memory_, static_cast<size_t>(n));
}

// ---------------------------------------------------------------------------
// Typed fields

void TpsMemStream::PutStr(rtl::TStream& s, std::string_view utf8) {
    const std::string bytes = rtl::codec::FromUtf8(utf8);
    core::PutLen(s, static_cast<std::uint32_t>(bytes.size()));
    s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TpsMemStream::PutCount(rtl::TStream& s, std::uint32_t v) { core::PutLen(s, v); }

std::uint32_t TpsMemStream::GetCount() { return core::GetLen(*this); }

std::string TpsMemStream::GetStr() {
    const std::uint32_t n = GetCount();
    if (n == 0) return std::string();
    return rtl::codec::ToUtf8(ReadExactBytes(*this, n, "text length"));
}

// ---------------------------------------------------------------------------
// Variants

void TpsMemStream::PutVariant(rtl::TStream& s, const rtl::Variant& value) {
    const rtl::TVarType kind = value.VType();
    if (!value.IsArray()) {
        switch (kind) {
            case rtl::varEmpty:
            case rtl::varNull: s.WriteU8(static_cast<std::uint8_t>(kind)); return;
            case rtl::varString:
                s.WriteU8(kTagText8);
                PutStr(s, value.StrValue());
                return;
            default:
                s.WriteU8(static_cast<std::uint8_t>(kind));
                PutPayload(s, kind, value);
                return;
        }
    }
    s.WriteU8(kTagArray);
    if (rtl::VarArrayLowBound(value) != 0) Unsupported("unsupported variant array type");
    const rtl::TVarType elemKind = rtl::VarArrayElementType(value);
    const int elemTag = ElementTag(elemKind);
    if (elemTag < 0) Unsupported("unsupported variant array element type");
    const std::int32_t count = rtl::VarArrayHighBound(value) + 1;
    PutCount(s, static_cast<std::uint32_t>(count));
    s.WriteU8(static_cast<std::uint8_t>(elemTag));
    if (elemKind == rtl::varByte) {
        const auto bytes = rtl::VarArrayBytes(value);
        s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const rtl::Variant item = rtl::VarArrayGet(value, i);
        if (elemKind == rtl::varVariant) {
            PutVariant(s, item);
        } else {
            PutPayload(s, elemKind, item);
        }
    }
}

void TpsMemStream::GetVariant(rtl::Variant& value) { ReadVariant(GetByte(), value, 0); }

rtl::Variant TpsMemStream::GetVariant() {
    rtl::Variant v;
    GetVariant(v);
    return v;
}

void TpsMemStream::GetVariantOfType(std::uint8_t tag, rtl::Variant& value) { ReadVariant(tag, value, 0); }

void TpsMemStream::ReadVariant(std::uint8_t tag, rtl::Variant& value, int depth) {
    switch (tag) {
        case rtl::varEmpty: value = rtl::Variant(); return;
        case rtl::varNull: value = rtl::Variant::Null(); return;
        case rtl::varSmallint: value = rtl::Variant(static_cast<short>(ReadI16())); return;
        case rtl::varInteger: value = rtl::Variant(static_cast<int>(ReadI32())); return;
        case rtl::varSingle: value = rtl::Variant(static_cast<double>(ReadFloat())); return;
        case rtl::varDouble: value = rtl::Variant(ReadDouble()); return;
        case rtl::varCurrency: value = rtl::Variant(GetCurr()); return;
        case rtl::varDate: value = rtl::Variant(GetDateTime()); return;
        case rtl::varOleStr:
        case kTagText8: value = rtl::Variant(GetStr()); return;
        case rtl::varBoolean: value = rtl::Variant(GetBool()); return;
        case rtl::varShortInt: value = rtl::Variant(static_cast<signed char>(ReadI8())); return;
        case rtl::varByte: value = rtl::Variant(static_cast<unsigned char>(ReadU8())); return;
        case rtl::varWord: value = rtl::Variant(static_cast<unsigned short>(ReadU16())); return;
        case rtl::varLongWord: value = rtl::Variant(static_cast<unsigned>(ReadU32())); return;
        case rtl::varInt64: value = rtl::Variant(static_cast<long long>(ReadI64())); return;
        case kTagArray:
            // Each level costs only three bytes, so without a limit a small
            // hostile record could exhaust the stack.
            if (depth >= kMaxArrayNesting) throw rtl::Exception("variant arrays nested too deeply");
            ReadArray(value, depth + 1);
            return;
        default: throw rtl::Exception("Unknown var type: " + std::to_string(tag));
    }
}

void TpsMemStream::ReadArray(rtl::Variant& value, int depth) {
    const std::uint32_t count = GetCount();
    const std::uint8_t elemTag = GetByte();
    rtl::TVarType elemKind;
    switch (elemTag) {
        case kTagText8: elemKind = rtl::varString; break;
        case rtl::varVariant: elemKind = rtl::varVariant; break;
        default:
            if (ElementTag(elemTag) != elemTag) {
                throw rtl::Exception("Unknown var type: " + std::to_string(elemTag));
            }
            elemKind = elemTag;
            break;
    }
    // Every element takes at least one byte.
    if (count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) ||
        static_cast<std::int64_t>(count) > Remains()) {
        throw rtl::EReadError("Stream read error: array element count of " + std::to_string(count) +
                              " exceeds the " + std::to_string(Remains()) + " bytes left in the stream");
    }
    const auto n = static_cast<std::int32_t>(count);
    if (elemKind == rtl::varByte) {
        std::string bytes(static_cast<size_t>(n), '\0');
        ReadBuffer(bytes.data(), n);
        value = rtl::VarArrayFromBytes(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        return;
    }
    rtl::Variant array = rtl::VarArrayCreate(0, n - 1, elemKind);
    rtl::Variant item;
    for (std::int32_t i = 0; i < n; ++i) {
        if (elemKind == rtl::varVariant) {
            ReadVariant(GetByte(), item, depth);
        } else {
            ReadVariant(static_cast<std::uint8_t>(elemKind == rtl::varString ? kTagText8 : elemTag), item,
                        depth);
        }
        rtl::VarArrayPut(array, item, i);
    }
    value = std::move(array);
}

// ---------------------------------------------------------------------------
// TReadOnlyMemStream

TReadOnlyMemStream::TReadOnlyMemStream(const void* data, std::int64_t size) {
    const std::int64_t n = data && size > 0 ? size : 0;
    AttachBlock(const_cast<char*>(static_cast<const char*>(data)), n, n);
}

TReadOnlyMemStream::~TReadOnlyMemStream() {
    // The block is the caller's.
    AttachBlock(nullptr, 0, 0);
}

std::int64_t TReadOnlyMemStream::Write(const void*, std::int64_t) {
    throw rtl::Exception("the stream is not writable");
}

char* TReadOnlyMemStream::Realloc(std::int64_t& newCapacity) {
    newCapacity = Size();
    return Memory();
}

// ---------------------------------------------------------------------------
// Length placeholders

std::int64_t ReserveBytes(TpsMemStream& stream, std::int64_t n) {
    const std::int64_t at = stream.Position();
    if (at + n > stream.Size()) stream.SetSize(at + n);
    stream.Seek(n, rtl::SeekOrigin::Current);
    return at;
}

std::int64_t ReserveBytes(rtl::TMemoryStream& stream, std::int64_t n) {
    const std::int64_t at = stream.Position();
    if (at + n > stream.Size()) stream.SetSize(at + n);
    stream.Seek(n, rtl::SeekOrigin::Current);
    return at;
}

char* AddressAt(TpsMemStream& stream, std::int64_t offset) {
    if (!stream.Memory()) stream.SetCapacity(16);
    return stream.Memory() + offset;
}

char* AddressAt(rtl::TMemoryStream& stream, std::int64_t offset) { return stream.Memory() + offset; }

}  // namespace core
