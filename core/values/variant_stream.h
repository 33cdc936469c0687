// Sequential streaming of variants, property lists and self-streaming
// objects: the compact binary form in which discount and payment objects
// cross into the card-reader driver libraries and back. Both sides carry
// these functions, so every byte below is a wire format.
//
// Encodings (fixed-width values little-endian):
//   signed integer  zigzag of a 64-bit value, 7 bits a byte, low group
//                   first, bit 7 set on all but the last (at most 10 bytes)
//   string          signed integer n (UTF-16 code units), then 2n bytes of
//                   UTF-16LE
//   property list   signed integer count, then name (string) and value
//                   (variant) per entry
//   variant         one type byte, then its data:
//     0 unassigned, 1 null, 2 int16, 3 int32, 4 single, 5 double,
//     6 currency (int64 ten-thousandths), 7 date-time (double), 8 string
//     (wide and 8-bit texts alike), 11 boolean, 16 int8, 17 byte, 18 word,
//     19 uint32, 20 int64, 241 array with lower bound 0 (count, element
//     type byte, elements), 242 property list, 243 sequence of property
//     lists, 244 streamable object (16-byte class id, then its own data),
//     245 nil interface.
// Example: the variant 300 (32-bit) is 03 2C 01 00 00; the text "Ё" is
//   08 02 01 04.
//
// Readers face bytes from another module, so no count or length allocates
// more than the bytes actually read so far justify, and nesting is limited.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/values/prop_list.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace core {

constexpr std::int32_t kStreamSuccess = 0;
constexpr std::int32_t kStreamFailure = static_cast<std::int32_t>(0x80004005u);  // E_FAIL

// COM's sequential stream: each call reports a result code (negative on
// failure) and how many bytes it moved.
class ISequentialStream : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");

    virtual std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* done) = 0;
    virtual std::int32_t Write(const void* buffer, std::uint32_t count, std::uint32_t* done) = 0;

protected:
    ~ISequentialStream() = default;
};

// An object that streams itself: its class id picks the loader on reading.
class ISeqStreamable : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{7D5E2B8A-4C1F-4E93-A6B0-2F8C1D9E3A57}");

    virtual std::int32_t GetClassID(rtl::Guid& classId) = 0;
    // Writes the object's own data (no type byte, no class id).
    virtual void Save(ISequentialStream& stream) = 0;

protected:
    ~ISeqStreamable() = default;
};

class ISeqStreamableLoader : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{3B9F6C12-8E4D-4A7B-9C25-6D1E0F8A4B39}");

    // Reads the data Save wrote and returns the new object.
    virtual IntfPtr<rtl::IInterface> Load(ISequentialStream& stream) = 0;

protected:
    ~ISeqStreamableLoader() = default;
};

// A sequential stream over one of our streams (not owned).
class TSequentialStreamOnStream final : public rtl::TInterfacedObject<ISequentialStream> {
public:
    explicit TSequentialStreamOnStream(rtl::TStream& stream) : stream_(stream) {}
    std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* done) override;
    std::int32_t Write(const void* buffer, std::uint32_t count, std::uint32_t* done) override;

private:
    rtl::TStream& stream_;
};

namespace seqstream {

constexpr std::int32_t kMaxStringLength = 33554432;
constexpr int kMaxNesting = 64;

// EWriteError "unable to write to stream", EReadError "unable to read from
// stream" when the stream fails or moves fewer bytes.
void WriteBuffer(ISequentialStream& stream, const void* data, std::uint32_t count);
void ReadBuffer(ISequentialStream& stream, void* data, std::uint32_t count);

void WriteZigZag(ISequentialStream& stream, std::int64_t value);
// "malformed (larger than 64 bits) encoded integer" for a longer encoding.
std::int64_t ReadZigZag(ISequentialStream& stream);
void WriteByte(ISequentialStream& stream, std::uint8_t value);
std::uint8_t ReadByte(ISequentialStream& stream);
void WriteBool(ISequentialStream& stream, bool value);
// Any non-zero byte reads as true.
bool ReadBool(ISequentialStream& stream);
void WriteCurrency(ISequentialStream& stream, rtl::Currency value);
rtl::Currency ReadCurrency(ISequentialStream& stream);
// UTF-8 inside, UTF-16 on the wire; "unsupported" for a length above
// kMaxStringLength units (or below 0).
void WriteString(ISequentialStream& stream, std::string_view utf8);
std::string ReadString(ISequentialStream& stream);

void WriteVariant(ISequentialStream& stream, const rtl::Variant& value);
rtl::Variant ReadVariant(ISequentialStream& stream);

// A nil list writes count 0.
void WritePropList(ISequentialStream& stream, const IntfPtr<IPropList>& list);
// A new list; nil for count 0 when nilWhenEmpty.
IntfPtr<IPropList> ReadPropList(ISequentialStream& stream, bool nilWhenEmpty);
// Clears the given list, creating it when nil and entries follow.
void ReadPropList(ISequentialStream& stream, IntfPtr<IPropList>& list);
void WritePropListSeq(ISequentialStream& stream, const IntfPtr<IPropListSeq>& seq);
IntfPtr<IPropListSeq> ReadPropListSeq(ISequentialStream& stream);

// Type byte 242, 243, 244 or 245 and the data, by what the value supports.
void WriteInterface(ISequentialStream& stream, rtl::IInterface* value);
// The object's own data; "can not store SeqStreamable" when it does not
// stream itself.
void StoreSeqStreamable(ISequentialStream& stream, rtl::IInterface* object);
IntfPtr<ISeqStreamable> AsSeqStreamable(rtl::IInterface* object);

// The process-wide loader list; entries stay until the process ends.
void RegisterSeqStreamableLoader(const rtl::Guid& classId, const IntfPtr<ISeqStreamableLoader>& loader);
IntfPtr<ISeqStreamableLoader> FindSeqStreamableLoader(const rtl::Guid& classId);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
std::string GuidToString(const rtl::Guid& guid);

}  // namespace seqstream
}  // namespace core
