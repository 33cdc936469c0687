// Event file headers; see event_file_header.h.
#include "data/events/event_file_header.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/base/convert/unaligned.h"
#include "data/events/event_record.h"
#include "platform/rtl/exceptions.h"

namespace data {

namespace {

using core::unaligned::Load;

template <class T>
void Put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

}  // namespace

std::string TEventFileHeader::ToBytes() const
{
    std::string out;
    Put(out, resetCount);
    Put(out, streamVersion);
    Put(out, created);
    Put(out, firstRecordOffset);
    Put(out, shiftId);
    out.append(reinterpret_cast<const char*>(fileGuid.data()), fileGuid.size());
    return out;
}

std::array<std::uint8_t, 16> NewGuidBytes()
{
    std::array<std::uint8_t, 16> g{};
    std::size_t got = 0;
    while (got < g.size()) {
        const ssize_t n = getrandom(g.data() + got, g.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw rtl::EOSError("getrandom", errno);
        }
        got += static_cast<std::size_t>(n);
    }
    g[7] = static_cast<std::uint8_t>((g[7] & 0x0F) | 0x40);  // Data3's high byte: version 4
    g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);
    return g;
}

TEventFileHeader NewEventFileHeader(std::uint32_t resetCount, std::int32_t shiftId, rtl::TDateTime created)
{
    TEventFileHeader h;
    h.resetCount = resetCount;
    h.streamVersion = kCurrentStreamVersion;
    h.created = created.Value();
    h.firstRecordOffset = static_cast<std::uint32_t>(kEventFileHeaderSize);
    h.shiftId = shiftId;
    h.fileGuid = NewGuidBytes();
    return h;
}

void ReadEventStreamHeader(rtl::TStream& stream, TEventFileHeader& header, bool skipToFirstRecord)
{
    header = TEventFileHeader{};
    unsigned char bytes[kEventFileHeaderSize] = {};
    const std::int64_t got = stream.Read(bytes, kOldEventFileHeaderSize);
    header.resetCount = Load<std::uint32_t>(bytes);
    header.streamVersion = Load<std::uint32_t>(bytes + 4);
    header.created = Load<double>(bytes + 8);
    header.firstRecordOffset = Load<std::uint32_t>(bytes + 16);
    header.shiftId = Load<std::int32_t>(bytes + 20);
    // A stream of an older version shorter than 24 bytes falls to the
    // offset check below: its offset reads as 0.
    if (header.streamVersion >= kLongHeaderStreamVersion && got < kOldEventFileHeaderSize)
        throw ECorruptedDataStreamHeader("Заголовок файла событий разрушен");
    if (header.firstRecordOffset < 1 || header.firstRecordOffset > 1024)
        throw ECorruptedDataStreamHeader("Неправильное смещение первой записи в файле событий");
    if (header.firstRecordOffset == kOldEventFileHeaderSize)
        return;
    // An offset below 24 (an older stream with a shorter head) has read past
    // its first record: those bytes are given back.
    if (header.firstRecordOffset < kOldEventFileHeaderSize) {
        if (skipToFirstRecord)
            stream.Seek(static_cast<std::int64_t>(header.firstRecordOffset) - got, rtl::SeekOrigin::Current);
        return;
    }
    const std::int64_t rest = header.firstRecordOffset <= kEventFileHeaderSize
                                  ? header.firstRecordOffset - kOldEventFileHeaderSize
                                  : kEventFileHeaderSize - kOldEventFileHeaderSize;
    if (stream.Read(bytes + kOldEventFileHeaderSize, rest) != rest)
        throw ECorruptedDataStreamHeader("Ошибка чтения заголовка файла событий");
    std::memcpy(header.fileGuid.data(), bytes + kOldEventFileHeaderSize,
                static_cast<std::size_t>(std::max<std::int64_t>(0, rest)));
    if (skipToFirstRecord) {
        const std::int64_t skip = header.firstRecordOffset - kOldEventFileHeaderSize - rest;
        if (skip > 0 && stream.Seek(skip, rtl::SeekOrigin::Current) < 0)
            throw rtl::Exception("не удалось установить позицию в файле событий");
    }
}

}  // namespace data
