// Object frames: writer, reader and the serial counter. See the header for
// the layout and what the checks are (and are not) worth.
#include "core/streams/object_frame.h"

#include <atomic>
#include <cmath>
#include <string>

#include "core/base/monotime.h"
#include "core/checksums/crc32.h"
#include "core/checksums/rc4.h"
#include "core/streams/object_encoding.h"
#include "core/streams/serialization_guard_p.h"
#include "core/base/stream_checks.h"
#include "platform/rtl/datetime.h"

namespace core {

namespace {

constexpr std::uint32_t kCrcStart = 0xFFFFFFFFu;

std::uint32_t Crc(const void* data, std::int64_t length) { return CalcCRC32(data, length, kCrcStart); }

void Crypt(void* data, std::int64_t length, std::uint64_t key) {
    std::uint8_t keyBytes[8];
    for (int i = 0; i < 8; ++i) keyBytes[i] = static_cast<std::uint8_t>(key >> (8 * i));
    TRc4 rc4;
    rc4.Init(keyBytes, sizeof keyBytes);
    rc4.Crypt(data, static_cast<std::size_t>(length));
}

std::uint32_t SeedSerial() {
    // The day count x 100000 taken to 32 bits, mixed with the system's
    // millisecond tick: two processes started together still differ.
    const auto stamp = static_cast<std::int64_t>(std::trunc(rtl::Now().Value() * 100000.0));
    const auto tick = static_cast<std::uint32_t>(monotime::NanosSinceOsStart() / 1000000);
    return static_cast<std::uint32_t>(stamp) ^ tick;
}

std::atomic<std::uint32_t>& SerialCounter() {
    static std::atomic<std::uint32_t> counter{SeedSerial()};
    return counter;
}

[[noreturn]] void BadLength() { throw ESerializationError("invalid serialized data len"); }

using streams_detail::Guarded;

std::unique_ptr<rtl::TObject> ReadFrameBody(TpsMemStream& stream, std::uint64_t key) {
    if (stream.GetLongWord() != kObjectFrameMagic) throw ESerializationError("corrupted serialized object");
    const std::int32_t length = stream.GetInt();
    // The smallest frame (no object) has L = 13; the original refused
    // everything up to 14 and so could not read back what it wrote.
    if (length < kMinObjectFrameLength || length > stream.Remains()) BadLength();
    const std::int64_t start = stream.Position();
    const char* body = stream.Memory() + start;
    const std::int64_t sealed = length - 4;
    if (Crc(body, sealed) != rtl::GetU32LE(body + sealed)) throw ESerializationError("corrupted serialized data");

    std::string plain;
    const char* data = body;
    if (key != 0) {
        plain.assign(body, static_cast<size_t>(sealed));
        Crypt(plain.data(), sealed, key);
        data = plain.data();
    }
    stream.SetPosition(start + length);

    const std::int64_t recordEnd = sealed - 4;
    if (Crc(data, recordEnd) != rtl::GetU32LE(data + recordEnd)) throw ESerializationError("corrupted serialized data");
    TReadOnlyMemStream view(data, recordEnd);
    view.SetPosition(4);  // the serial number
    return GetObject(view);
}

}  // namespace

std::uint32_t NextFrameSerial() { return SerialCounter().fetch_add(1, std::memory_order_relaxed) + 1; }

std::uint32_t WriteFrame(TpsMemStream& stream, const rtl::TObject* obj, std::uint64_t key) {
    stream.PutLongWord(kObjectFrameMagic);
    const std::int64_t at = ReserveBytes(stream, 4);
    const std::int64_t start = stream.Position();
    const std::uint32_t serial = NextFrameSerial();
    stream.PutLongWord(serial);
    WriteObject(stream, obj);

    std::int64_t end = stream.Position();
    stream.PutLongWord(Crc(AddressAt(stream, start), end - start));
    end = stream.Position();
    if (key != 0) Crypt(AddressAt(stream, start), end - start, key);
    stream.PutLongWord(Crc(AddressAt(stream, start), end - start));

    const std::int64_t length = stream.Position() - start;
    if (length > INT32_MAX) throw ESerializationError("serialized object too large");
    rtl::PutU32LE(AddressAt(stream, at), static_cast<std::uint32_t>(length));
    return serial;
}

std::uint32_t WriteObjectToStream(rtl::TStream& stream, const rtl::TObject* obj, std::uint64_t key) {
    if (auto* ps = dynamic_cast<TpsMemStream*>(&stream)) return WriteFrame(*ps, obj, key);
    TpsMemStream frame;
    const std::uint32_t serial = WriteFrame(frame, obj, key);
    stream.WriteBuffer(frame.Memory(), frame.Size());
    return serial;
}

std::unique_ptr<rtl::TObject> ReadFrame(TpsMemStream& stream, std::uint64_t key) {
    return Guarded([&] { return ReadFrameBody(stream, key); });
}

std::unique_ptr<rtl::TObject> ReadObjectFromStream(rtl::TStream& stream, std::uint64_t key) {
    if (auto* ps = dynamic_cast<TpsMemStream*>(&stream)) return ReadFrame(*ps, key);
    return Guarded([&] {
        const std::uint32_t magic = stream.ReadU32();
        if (magic != kObjectFrameMagic) throw ESerializationError("corrupted serialized object");
        const std::int32_t length = stream.ReadI32();
        if (length < kMinObjectFrameLength || length >= kMaxStreamFrameLength) BadLength();
        // ReadExactBytes checks the length against what the stream holds (or
        // grows with what arrives), so a lying L costs no allocation.
        const std::string rest = ReadExactBytes(stream, length, "serialized data len");
        TpsMemStream frame;
        frame.PutLongWord(magic);
        frame.PutInt(length);
        frame.WriteBytes(rest);
        frame.SetPosition(0);
        return ReadFrameBody(frame, key);
    });
}

}  // namespace core
