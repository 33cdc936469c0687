// Record frame, primitive readers and the record reader; the layout and the
// version rules are in event_record.h.
#include "data/events/event_record.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "core/checksums/crc32.h"
#include "data/events/event_xml.h"
#include "data/events/field_io.h"
#include "data/events/record_types.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"

namespace data {

namespace {

constexpr double kMinRecTime = 35796.0;  // 1998-01-01
constexpr double kMaxRecTime = 54789.0;  // 2050-01-01
// Time, type, version and the longest Length form.
constexpr std::int64_t kLongestHeader = 14;

// What the stream still holds after its position.
std::int64_t Remaining(rtl::TStream& s)
{
    const std::int64_t size = s.Size();
    const std::int64_t pos = s.Position();
    return size > pos ? size - pos : 0;
}

// The Length field after the type and version bytes (step 4 of the reader):
// -1 when the version has none.
std::int64_t ReadLengthField(rtl::TStream& s, std::uint8_t rver)
{
    if (rver <= 4)
        return -1;
    const std::uint8_t b = s.ReadU8();
    if (b >= 128)
        return (b - 128) + 128 * static_cast<std::int64_t>(s.ReadU8());
    if (b == 0 && rver >= 10) {
        std::uint8_t three[3];
        s.ReadBuffer(three, 3);
        return three[0] | (three[1] << 8) | (static_cast<std::int64_t>(three[2]) << 16);
    }
    return b;
}

// Bytes of L that are trailer rather than data, by record version.
std::int64_t TrailerSize(std::uint8_t rver)
{
    if (rver >= 137)
        return kFrameTrailerSize;
    if (rver >= 74)
        return 5;
    if (rver >= 10)
        return 1;
    return 0;
}

// A little-endian integer where it lies: a plain load on this machine, the
// byte-wise form only on others.
template <class T>
T LoadLE(const void* at)
{
    if constexpr (std::endian::native == std::endian::little) {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    } else if constexpr (sizeof(T) == 8) {
        return rtl::GetU64LE(at);
    } else {
        return rtl::GetU32LE(at);
    }
}

// The record time check, inline for the record reader's loop.
inline bool ValidTime(double t) { return std::isfinite(t) && t >= kMinRecTime && t <= kMaxRecTime; }

// Checks the CRC of a frame from start whose Length L ends at dataStart + L
// and reads its trailer; the stream stands behind the frame afterwards.
// Returns false on a mismatch; reads past the end raise EReadError.
bool CheckTrailer(rtl::TStream& s, std::int64_t start, std::int64_t dataStart, std::int64_t length,
                  std::uint8_t rver, std::int64_t& eventGroupId, std::uint8_t& wsid)
{
    const std::int64_t covered = dataStart + length - start - 5;
    std::uint32_t crc;
    if (typeid(s) == typeid(TReadOnlyStream)) {
        // A block in memory is summed and its trailer read where it lies.
        auto& block = static_cast<TReadOnlyStream&>(s);
        if (start < 0 || covered < 0 || start + covered > block.Size())
            PrematureEndOfData();
        const char* at = block.Block() + start;
        crc = core::UpdateCRC32(at, covered, 0xFFFFFFFF);
        if (start + covered + 5 <= block.Size()) {
            at += covered;
            eventGroupId = rver >= 137 ? static_cast<std::int64_t>(LoadLE<std::uint64_t>(at - 8)) : 0;
            const std::uint32_t stored = LoadLE<std::uint32_t>(at);
            wsid = static_cast<std::uint8_t>(at[4]);
            block.MoveTo(start + covered + 5);
            return core::UpdateCRC32(wsid, crc) == stored;
        }
        block.MoveTo(start + covered);
    } else {
        s.SetPosition(start);
        crc = core::StreamCRC32(s, covered, 0xFFFFFFFF);
        if (s.Position() != start + covered)
            PrematureEndOfData();
    }
    eventGroupId = 0;
    if (rver >= 137) {
        s.Seek(-8, rtl::SeekOrigin::Current);
        eventGroupId = s.ReadI64();
    }
    const std::uint32_t stored = s.ReadU32();
    wsid = s.ReadU8();
    crc = core::UpdateCRC32(wsid, crc);
    return crc == stored;
}

}  // namespace

void PrematureEndOfData() { throw ECorruptedDataStream(kUnexpectedEndOfData); }

// ---- TReadOnlyStream ----

TReadOnlyStream::TReadOnlyStream(const void* data, std::int64_t size)
    : data_(static_cast<const char*>(data)), size_(size < 0 ? 0 : size)
{
}

std::int64_t TReadOnlyStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0 || pos_ >= size_)
        return 0;
    const std::int64_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, data_ + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t TReadOnlyStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TReadOnlyStream::Seek(std::int64_t offset, rtl::SeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == rtl::SeekOrigin::Current)
        base = pos_;
    else if (origin == rtl::SeekOrigin::End)
        base = size_;
    std::int64_t target;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : size_;
    pos_ = std::clamp<std::int64_t>(target, 0, size_);
    return pos_;
}

// ---- Length forms ----

int FrameLengthSize(std::uint32_t length)
{
    if (length < 128)
        return 1;
    if (length <= 32767)
        return 2;
    return 4;
}

void PutFrameLength(rtl::TStream& stream, std::uint32_t length)
{
    std::uint8_t bytes[4];
    int n;
    if (length < 128) {
        bytes[0] = static_cast<std::uint8_t>(length);
        n = 1;
    } else if (length <= 32767) {
        bytes[0] = static_cast<std::uint8_t>(length % 128 + 128);
        bytes[1] = static_cast<std::uint8_t>(length / 128);
        n = 2;
    } else {
        if (length > kMaxRecordLength)
            throw rtl::ERangeError("event record length " + std::to_string(length) +
                                   " exceeds 16777215");
        bytes[0] = 0;
        bytes[1] = static_cast<std::uint8_t>(length);
        bytes[2] = static_cast<std::uint8_t>(length >> 8);
        bytes[3] = static_cast<std::uint8_t>(length >> 16);
        n = 4;
    }
    stream.WriteBuffer(bytes, n);
}

// ---- Primitive readers ----

void TAbstractDataRec::EmitDataFrom(rtl::TStream& stream)
{
    TFieldReader io(stream, RVer());
    Fields(io);
}

void TAbstractDataRec::Fields(TFieldIo&)
{
    throw rtl::Exception("Запись события не описывает своих полей");
}

bool TAbstractDataRec::GetBool(rtl::TStream& s) { return s.ReadU8() != 0; }
std::uint8_t TAbstractDataRec::GetByte(rtl::TStream& s) { return s.ReadU8(); }
std::uint16_t TAbstractDataRec::GetWord(rtl::TStream& s) { return s.ReadU16(); }
std::int16_t TAbstractDataRec::GetSmallInt(rtl::TStream& s) { return s.ReadI16(); }
std::uint32_t TAbstractDataRec::GetDword(rtl::TStream& s) { return s.ReadU32(); }
std::int32_t TAbstractDataRec::GetInt(rtl::TStream& s) { return s.ReadI32(); }
std::int64_t TAbstractDataRec::GetInt64(rtl::TStream& s) { return s.ReadI64(); }
rtl::Currency TAbstractDataRec::GetCurr(rtl::TStream& s) { return rtl::Currency::FromRaw(s.ReadI64()); }
float TAbstractDataRec::GetSingle(rtl::TStream& s) { return s.ReadFloat(); }
double TAbstractDataRec::GetDbl(rtl::TStream& s) { return s.ReadDouble(); }
rtl::TDateTime TAbstractDataRec::GetDateTime(rtl::TStream& s) { return rtl::TDateTime(s.ReadDouble()); }

std::string TAbstractDataRec::ReadRaw(rtl::TStream& s, std::int64_t n)
{
    if (n <= 0)
        return {};
    // A damaged count must not allocate more than the stream can give.
    if (n > Remaining(s))
        PrematureEndOfData();
    return s.ReadBytes(n);
}

std::string TAbstractDataRec::GetStr(rtl::TStream& s)
{
    return rtl::codec::ToUtf8(ReadRaw(s, s.ReadI32()));
}

std::string TAbstractDataRec::GetStrEncLen(rtl::TStream& s)
{
    std::int64_t n = s.ReadU8();
    if (n >= 128)
        n = (n - 128) + 128 * static_cast<std::int64_t>(s.ReadU16());
    return rtl::codec::ToUtf8(ReadRaw(s, n));
}

std::uint32_t TAbstractDataRec::DecodeLength(rtl::TStream& s)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const std::uint8_t b = s.ReadU8();
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0)
            return value;
    }
    throw ECorruptedDataStream("Слишком длинная запись числа в данных события");
}

std::string TAbstractDataRec::GetData(rtl::TStream& s)
{
    return rtl::codec::ToUtf8(ReadRaw(s, DecodeLength(s)));
}

void TAbstractDataRec::GetData(rtl::TStream& s, rtl::TMemoryStream& target)
{
    const std::string bytes = ReadRaw(s, DecodeLength(s));
    target.WriteBytes(bytes);
}

TOutputTotals TAbstractDataRec::GetOutput(rtl::TStream& s)
{
    TOutputTotals t;
    t.sum = GetCurr(s);
    t.volume = GetDword(s);
    t.cashless = GetDword(s);
    return t;
}

// ---- TDataRec ----

std::string TDataRec::TypeDescr() const { return RecTypeDescr(RecType()); }

void TDataRec::PrintToXml(std::string& out) const { PrintRecordXml(*this, out); }

void TDataRec::PrintToXml(rtl::TStream& out) const
{
    std::string text;
    PrintToXml(text);
    out.WriteBytes(rtl::codec::FromUtf8(text));
}

void TDataRec::Load(rtl::TStream& stream, std::uint8_t rver, rtl::TDateTime time)
{
    time_ = time;
    rver_ = rver;
    EmitDataFrom(stream);
}

bool IsValidRecTime(double t) { return ValidTime(t); }

std::string InvalidRecTimeStr(double t) { return XFmtDateTime(false, rtl::TDateTime(t)); }

std::unique_ptr<TDataRec> TDataRec::EmitCompleteRecordFrom(rtl::TStream& stream,
                                                           std::uint32_t streamVersion)
{
    // A block in memory holding a whole header is read where it lies, and
    // its position asked and moved without the virtual Seek.
    TReadOnlyStream* const block =
        typeid(stream) == typeid(TReadOnlyStream) ? static_cast<TReadOnlyStream*>(&stream) : nullptr;
    const bool inBlock = block != nullptr && streamVersion >= kStreamVersionWithRVer;
    const auto position = [&stream, block] { return block != nullptr ? block->Pos() : stream.Position(); };
    for (;;) {
        const std::int64_t start = position();
        double time;
        std::uint8_t recType, rver = 0;
        std::int64_t length;
        std::int64_t dataStart;
        if (inBlock && block->Size() - start >= kLongestHeader) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(block->Block() + start);
            time = std::bit_cast<double>(LoadLE<std::uint64_t>(p));
            if (!ValidTime(time))
                throw ECorruptedDataStreamRecord("Неправильная дата при расшифровке события: " +
                                                 InvalidRecTimeStr(time));
            recType = p[8];
            rver = p[9];
            int n = 0;
            length = -1;
            if (rver > 4) {
                const std::uint8_t b = p[10];
                if (b >= 128) {
                    length = (b - 128) + 128 * static_cast<std::int64_t>(p[11]);
                    n = 2;
                } else if (b == 0 && rver >= 10) {
                    length = p[11] | (p[12] << 8) | (static_cast<std::int64_t>(p[13]) << 16);
                    n = 4;
                } else {
                    length = b;
                    n = 1;
                }
            }
            dataStart = start + 10 + n;
            block->MoveTo(dataStart);
        } else {
            const std::int64_t got = stream.Read(&time, 8);
            if (got == 0)
                return nullptr;
            if (got != 8)
                PrematureEndOfData();
            time = std::bit_cast<double>(rtl::GetU64LE(&time));
            if (!IsValidRecTime(time))
                throw ECorruptedDataStreamRecord("Неправильная дата при расшифровке события: " +
                                                 InvalidRecTimeStr(time));
            try {
                recType = stream.ReadU8();
                if (streamVersion >= kStreamVersionWithRVer)
                    rver = stream.ReadU8();
                length = ReadLengthField(stream, rver);
                dataStart = stream.Position();
            } catch (const rtl::EReadError&) {
                PrematureEndOfData();
            }
        }

        if (recType < kMinRecType || recType > kMaxRecType) {
            if (rver <= kCurrentRecordVersion)
                throw ECorruptedDataStreamRecord(rtl::Format(
                    "Неправильный тип записи: %d (v:%x, rv: %d, crv: %d)",
                    {static_cast<int>(recType), static_cast<unsigned>(streamVersion),
                     static_cast<int>(rver), static_cast<int>(kCurrentRecordVersion)}));
            // A newer writer's type: step over it.
            if (length > Remaining(stream))
                PrematureEndOfData();
            stream.SetPosition(dataStart + length);
            continue;
        }

        std::int64_t dataSize = -1;
        if (length >= 0) {
            dataSize = length - TrailerSize(rver);
            if (dataSize < 0)
                throw ECorruptedDataStreamRecord(
                    "Ошибка в данных записи события: несовпадение контрольной суммы");
        }
        std::unique_ptr<TDataRec> rec = CreateRecord(recType);
        rec->SetDataSize(dataSize);
        try {
            rec->Load(stream, rver, rtl::TDateTime(time));
        } catch (const rtl::EReadError&) {
            PrematureEndOfData();
        }
        if (length < 0)
            return rec;

        const std::int64_t consumed = position() - dataStart;
        if (consumed > dataSize)
            throw ECorruptedDataStreamRecord(
                rtl::Format("При загрузке записи было прочитано больше байт, чем записано (%d, %d)",
                            {static_cast<long long>(consumed), static_cast<long long>(length)}));
        std::int64_t eventGroupId = 0;
        std::uint8_t wsid = 0;
        try {
            if (rver >= 74) {
                if (!CheckTrailer(stream, start, dataStart, length, rver, eventGroupId, wsid))
                    throw ECorruptedDataStreamRecord(
                        "Ошибка в данных записи события: несовпадение контрольной суммы");
            } else if (rver >= 10) {
                stream.SetPosition(dataStart + length - 1);
                wsid = stream.ReadU8();
            } else {
                if (dataStart + length > stream.Size())
                    PrematureEndOfData();
                stream.SetPosition(dataStart + length);
            }
        } catch (const rtl::EReadError&) {
            PrematureEndOfData();
        }
        rec->SetEventGroupID(eventGroupId);
        rec->SetWSID(wsid);
        return rec;
    }
}

bool TDataRec::PeekFrameHead(const char* block, std::int64_t size, TFrameHead& head)
{
    if (size < kLongestHeader)
        return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(block);
    std::uint64_t bits;
    std::memcpy(&bits, p, 8);
    const double time = std::bit_cast<double>(std::endian::native == std::endian::little ? bits : rtl::GetU64LE(p));
    const std::uint8_t recType = p[8];
    const std::uint8_t rver = p[9];
    if (!(time >= kMinRecTime && time <= kMaxRecTime) || recType < kMinRecType || recType > kMaxRecType ||
        rver < 74 || rver > kCurrentRecordVersion)
        return false;
    std::int64_t length;
    int n;
    const std::uint8_t b = p[10];
    if (b >= 128) {
        length = (b - 128) + 128 * static_cast<std::int64_t>(p[11]);
        n = 2;
    } else if (b == 0) {
        length = p[11] | (p[12] << 8) | (static_cast<std::int64_t>(p[13]) << 16);
        n = 4;
    } else {
        length = b;
        n = 1;
    }
    const std::int64_t frame = 10 + n + length;
    if (length < TrailerSize(rver) || frame > size)
        return false;
    head.size = frame;
    head.time = time;
    head.recType = recType;
    head.wsid = p[frame - 1];
    return true;
}

bool TDataRec::FrameCrcHolds(const char* frame, std::int64_t frameSize)
{
    // Everything before the CRC, then the WSID behind it.
    const std::int64_t covered = frameSize - 5;
    const auto* p = reinterpret_cast<const std::uint8_t*>(frame);
    const std::uint32_t crc = core::UpdateCRC32(p[frameSize - 1], core::UpdateCRC32(p, covered, 0xFFFFFFFF));
    std::uint32_t stored;
    std::memcpy(&stored, p + covered, 4);
    if constexpr (std::endian::native != std::endian::little)
        stored = rtl::GetU32LE(p + covered);
    return crc == stored;
}

bool TDataRec::PeekIntactFrame(const char* block, std::int64_t size, TFrameHead& head)
{
    return PeekFrameHead(block, size, head) && FrameCrcHolds(block, head.size);
}

std::unique_ptr<TDataRec> TDataRec::EmitCompleteRecordFromMem(const void* data, std::int64_t size)
{
    TReadOnlyStream stream(data, size);
    return EmitCompleteRecordFrom(stream, kCurrentStreamVersion);
}

namespace {

// One candidate of the resynchronisation: true when an intact record seems
// to begin at the stream's position. The position is left anywhere.
bool LooksLikeRecord(rtl::TStream& s, std::int64_t p, double windowDays, double refTime)
{
    double time = std::bit_cast<double>(s.ReadU64());
    const std::uint8_t type = s.ReadU8();
    const std::uint8_t ver = s.ReadU8();
    if (!IsValidRecTime(time))
        return false;
    const rtl::TDateTime t(time);
    const rtl::DateParts d = rtl::DecodeDate(t);
    const rtl::TimeParts tp = rtl::DecodeTime(t);
    if (d.year < 1998 || d.year > 2050 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 ||
        tp.hour > 23 || tp.minute > 59 || tp.second > 59 || tp.msec > 999)
        return false;
    if (ver < 74 && refTime > 1.0 && (time < refTime - windowDays || time > refTime + windowDays))
        return false;
    if (type == 0 || ver == 0 || (type > 122 && ver <= kCurrentRecordVersion))
        return false;
    if (ver > 4) {
        const std::int64_t length = ReadLengthField(s, ver);
        if (length == 0)
            return false;
        if (ver >= 74) {
            const std::int64_t dataStart = s.Position();
            if (length < TrailerSize(ver) || dataStart + length > s.Size())
                return false;
            std::int64_t egid;
            std::uint8_t wsid;
            return CheckTrailer(s, p, dataStart, length, ver, egid, wsid);
        }
    }
    return true;
}

}  // namespace

bool TDataRec::SeekToNextProbablyValidRecord(rtl::TStream& stream, double windowDays,
                                             rtl::TDateTime refTime)
{
    const std::int64_t size = stream.Size();
    for (std::int64_t p = stream.Position();; ++p) {
        if (size - p < 10)
            return false;
        stream.SetPosition(p);
        bool good;
        try {
            good = LooksLikeRecord(stream, p, windowDays, refTime.Value());
        } catch (const std::exception&) {
            good = false;
        }
        if (good) {
            stream.SetPosition(p);
            return true;
        }
    }
}

std::int64_t TDataRec::GetRecordLengthAndTime(rtl::TStream& stream, rtl::TDateTime& time)
{
    const std::int64_t start = stream.Position();
    std::int64_t result;
    try {
        time = rtl::TDateTime(stream.ReadDouble());
        stream.ReadU8();
        const std::uint8_t rver = stream.ReadU8();
        const std::int64_t length = ReadLengthField(stream, rver);
        result = length < 0 ? -1 : stream.Position() - start + length;
    } catch (const rtl::EReadError&) {
        stream.SetPosition(start);
        PrematureEndOfData();
    }
    stream.SetPosition(start);
    return result;
}

std::int64_t TDataRec::GetRecordLength(rtl::TStream& stream)
{
    rtl::TDateTime t;
    return GetRecordLengthAndTime(stream, t);
}

std::int64_t TDataRec::IntactFrameSize(rtl::TStream& stream)
{
    const std::int64_t p = stream.Position();
    std::int64_t size = -1;
    try {
        if (stream.Size() - p >= 10) {
            stream.SetPosition(p + 9);
            const std::uint8_t ver = stream.ReadU8();
            stream.SetPosition(p);
            if (ver >= 74 && LooksLikeRecord(stream, p, 0, rtl::TDateTime(0).Value())) {
                stream.SetPosition(p);
                size = GetRecordLength(stream);
            }
        }
    } catch (const std::exception&) {
        size = -1;
    }
    stream.SetPosition(p);
    return size;
}

bool TDataRec::IsCutFrameStart(rtl::TStream& stream)
{
    const std::int64_t p = stream.Position();
    const std::int64_t available = stream.Size() - p;
    bool cut = false;
    try {
        if (available <= 0) {
            cut = false;
        } else if (available < 8) {
            cut = true;  // not even the time
        } else {
            const double time = std::bit_cast<double>(stream.ReadU64());
            if (!IsValidRecTime(time)) {
                cut = false;
            } else if (available < 10) {
                cut = true;
            } else {
                const std::uint8_t type = stream.ReadU8();
                const std::uint8_t ver = stream.ReadU8();
                if (type == 0 || ver < 74) {
                    cut = false;
                } else {
                    try {
                        const std::int64_t length = ReadLengthField(stream, ver);
                        cut = length >= TrailerSize(ver) && stream.Position() + length > stream.Size();
                    } catch (const rtl::EReadError&) {
                        cut = true;  // the Length field itself is cut
                    }
                }
            }
        }
    } catch (const std::exception&) {
        cut = false;
    }
    stream.SetPosition(p);
    return cut;
}

std::uint8_t TDataRec::RecTypeOfBuffer(const void* record)
{
    return static_cast<const std::uint8_t*>(record)[8];
}

}  // namespace data
