// The event record: the frame every event of the station is stored in, the
// base classes of record objects, the primitive field encodings and the
// reader that turns stream bytes back into record objects. Event files,
// streams sent to the office and to other workstations and the records
// handed to plug-ins are nothing but such records, back to back.
//
// Frame, little-endian, no padding (full form, record version 137 and up):
//
//   offset  size     field
//   0       8        Time: double, days since 1899-12-30, local time
//   8       1        RecType 1..121
//   9       1        RVer: version of the data; we write 140
//   10      1/2/4    Length L: bytes after this field to the end of the frame
//   ..      n        data (the record's fields)
//   ..      8        EventGroupID, signed, 0 = none
//   ..      4        CRC-32 (reflected 0xEDB88320, start FFFFFFFF, no final
//                    inversion) over Time..EventGroupID, then the WSID byte
//   ..      1        WSID
//
// Length forms: L < 128 one byte; L <= 32767 two bytes (L mod 128 + 128,
// L div 128); above, a zero byte and the low three bytes of L. Example, an
// empty record (L = 13) of type 7 at 2021-03-05 14:07:09.250, WSID 2:
//   00 .. 8 time bytes .. 07 8C 0D | 00*8 egid | crc crc crc crc | 02
//
// Older writers left shorter frames; the reader accepts all of them:
//   stream version < 0x30000  no RVer byte (version 0)
//   RVer 0..4                 no Length, nothing after the data
//   RVer 5..9                 L counts the data only (no 4-byte form)
//   RVer 10..73               L counts data + WSID
//   RVer 74..136              L counts data + CRC + WSID (EventGroupID 0)
//
// Before changing anything, know that:
//   1. The bytes are stored for years and read by the office: nothing in the
//      frame or in a record's field order may change without a new RVer.
//   2. A loader reads the fields its record's RVer has and may stop early;
//      the reader skips the rest by the Length, so old readers read new
//      records. A loader must never read past its record's data: the reader
//      treats that as damage rather than take trailer bytes as fields.
//   3. Texts are UTF-8 inside and code page 1251 in the stream; the CRC runs
//      over the stored 1251 bytes.
//   4. The reader keeps no state: the stream position is the only cursor,
//      and after any error it is undefined (enumerations resynchronise with
//      SeekToNextProbablyValidRecord).
//
// How to add a record type (each record group is built this way; the pump
// records in pump_records.h/.cpp are the model):
//   1. Name the code in RecordType (record_type_codes.h) and declare the
//      class in the group's header, deriving from TDataRec (or a shared base
//      such as TPumpDataRec), with its code as kType. Override Fields (walk
//      the fields in stream order through the io, field_io.h: the base's
//      walk first, each later field under io.Since(version), its default in
//      the else branch), RecType (answering kType), Visit, and where the
//      record has them PrintDataToXml (through xpr, event_xml.h), ObjType
//      and DozeInfo. Sub-records derive from TDataSubRec.
//   2. Implement Visit as `visitor.Visit<Class>(*this)` (the operation named
//      in the type table of record_types.cpp) and list the class in the
//      group's visit macro, like NR_PUMP_RECORD_VISITS; both visitor
//      classes grow from that list.
//   3. Register the class in the group's Register function
//      (RegisterRecordClass<Class>()); a writer fills a record object and
//      stores it with WriteFields. A new group then adds one include and
//      its visit macro to record_groups.h and its Register function to the
//      table in record_groups.cpp; the code, tag and description already sit
//      in the type table.
//   4. Test with frames built in the test (event_test_support.h): every
//      field at the current version, each older version with its defaults,
//      and the XML form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/events/record_type_codes.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/variant.h"

namespace data {

inline constexpr std::uint32_t kCurrentStreamVersion = 0x40001;
// Streams below this version store no RVer byte.
inline constexpr std::uint32_t kStreamVersionWithRVer = 0x30000;
inline constexpr std::uint8_t kCurrentRecordVersion = 140;
inline constexpr int kMinRecType = 1;
inline constexpr int kMaxRecType = 121;
static_assert(TypeCode(RecordType::Output) == kMinRecType &&
              TypeCode(RecordType::TemperatureStateChange) == kMaxRecType);
// Everything after the Length field that is not data, in the full frame.
inline constexpr std::int64_t kFrameTrailerSize = 13;
// The largest Length the four-byte form can hold.
inline constexpr std::int64_t kMaxRecordLength = 0xFFFFFF;

NR_DECLARE_EXCEPTION(ECorruptedDataStream, rtl::Exception);
NR_DECLARE_EXCEPTION(ECorruptedDataStreamRecord, ECorruptedDataStream);
NR_DECLARE_EXCEPTION(ECorruptedDataStreamHeader, ECorruptedDataStream);

inline constexpr const char* kUnexpectedEndOfData = "Неожиданный конец данных";
[[noreturn]] void PrematureEndOfData();

// A stream over a memory block it does not own. Reads copy what is left;
// seeks clamp to 0..size; writes write nothing.
class TReadOnlyStream final : public rtl::TStream {
public:
    TReadOnlyStream(const void* data, std::int64_t size);
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, rtl::SeekOrigin origin) override;
    std::int64_t Size() override { return size_; }
    // The block read from.
    const char* Block() const { return data_; }
    // The position, and a move clamped to 0..size, without the virtual
    // Seek: the record reader asks and moves several times a record.
    std::int64_t Pos() const { return pos_; }
    void MoveTo(std::int64_t pos) { pos_ = pos < 0 ? 0 : (pos > size_ ? size_ : pos); }

private:
    friend class TFieldReader;

    const char* data_;
    std::int64_t size_;
    std::int64_t pos_ = 0;  // always within 0..size_
};

// The output totals of shift records: money sum, the volume sold for cash and
// the cashless volume; the whole output is the sum of the two.
struct TOutputTotals {
    rtl::Currency sum;
    std::uint32_t volume = 0;
    std::uint32_t cashless = 0;
};

// Length field encodings shared by the writer and the reader.
// Appends L in the frame's one-, two- or four-byte form; L must be 0..2^24-1.
void PutFrameLength(rtl::TStream& stream, std::uint32_t length);
// The size in bytes of that form.
int FrameLengthSize(std::uint32_t length);

class TEventRecVisitor;
class TFieldIo;

// The base of records and sub-records: the accessors every loader may ask
// and the primitive field readers. Readers raise the stream's EReadError on a
// short read (the record reader turns it into ECorruptedDataStream) and
// ECorruptedDataStream on a length that cannot fit the stream.
class TAbstractDataRec {
public:
    virtual ~TAbstractDataRec() = default;

    // Loads the fields from the stream's position: by default the class's
    // field walk over a reader at the record's version.
    virtual void EmitDataFrom(rtl::TStream& stream);
    // The class's fields in stream order (field_io.h), the one place their
    // order is written: the reader and the writers both run it. A class
    // that loads itself in its own EmitDataFrom has none; the default
    // raises rtl::Exception.
    virtual void Fields(TFieldIo& io);
    virtual std::uint8_t RVer() const = 0;
    virtual rtl::TDateTime Time() const = 0;
    virtual std::uint8_t WSID() const = 0;
    virtual std::int64_t EventGroupID() const = 0;
    // XML attributes and child elements, appended as UTF-8 text.
    virtual void PrintDataToXml(std::string& out) const {}
    virtual void PrintSubRecordsToXml(std::string& out) const {}
    virtual bool HasXmlSubRecords() const { return false; }

    // Primitive readers.
    static bool GetBool(rtl::TStream& s);
    static std::uint8_t GetByte(rtl::TStream& s);
    static std::uint16_t GetWord(rtl::TStream& s);
    static std::int16_t GetSmallInt(rtl::TStream& s);
    static std::uint32_t GetDword(rtl::TStream& s);
    static std::uint32_t GetUint(rtl::TStream& s) { return GetDword(s); }
    static std::int32_t GetInt(rtl::TStream& s);
    static std::int64_t GetInt64(rtl::TStream& s);
    static rtl::Currency GetCurr(rtl::TStream& s);
    static float GetSingle(rtl::TStream& s);
    static double GetDbl(rtl::TStream& s);
    static rtl::TDateTime GetDateTime(rtl::TStream& s);
    // 1251 text in the stream, UTF-8 returned.
    static std::string GetStr(rtl::TStream& s);
    static std::string GetStrEncLen(rtl::TStream& s);
    // At most five bytes are taken; a sixth continuation raises
    // ECorruptedDataStream, so a run of 0x80 bytes neither loops nor wraps.
    static std::uint32_t DecodeLength(rtl::TStream& s);
    // A DecodeLength count, then that many bytes: as 1251 text (UTF-8
    // returned), or raw into a memory stream (appended at its position).
    static std::string GetData(rtl::TStream& s);
    static void GetData(rtl::TStream& s, rtl::TMemoryStream& target);
    static TOutputTotals GetOutput(rtl::TStream& s);

    // Writers for records that build their own data.
    static void PutByte(rtl::TStream& s, std::uint8_t v) { s.WriteU8(v); }
    static void PutDword(rtl::TStream& s, std::uint32_t v) { s.WriteU32(v); }
    static void PutQword(rtl::TStream& s, std::uint64_t v) { s.WriteU64(v); }
    static void PutSingle(rtl::TStream& s, float v) { s.WriteFloat(v); }

protected:
    // n raw bytes after checking that the stream holds them.
    static std::string ReadRaw(rtl::TStream& s, std::int64_t n);
};

class TDataRec : public TAbstractDataRec {
public:
    std::uint8_t RVer() const override { return rver_; }
    rtl::TDateTime Time() const override { return time_; }
    std::uint8_t WSID() const override { return wsid_; }
    std::int64_t EventGroupID() const override { return eventGroupId_; }
    void SetEventGroupID(std::int64_t id) { eventGroupId_ = id; }
    void SetWSID(std::uint8_t wsid) { wsid_ = wsid; }
    void SetRVer(std::uint8_t rver) { rver_ = rver; }
    void SetTime(rtl::TDateTime t) { time_ = t; }

    // The type code (what a record object reports; output records tell
    // fuelling from overflow by their own data).
    virtual int RecType() const { return 0; }
    virtual std::string TypeDescr() const;
    // Object key (kind << 16 | number); records without one answer 0x40000.
    virtual std::int32_t ObjType() const { return 0x40000; }
    // The dose of the event in litres; unassigned by default.
    virtual void DozeInfo(rtl::Variant& dose) const {}
    // The record's XML element (UTF-8 text, or 1251 bytes onto a stream).
    virtual void PrintToXml(std::string& out) const;
    void PrintToXml(rtl::TStream& out) const;
    virtual void Visit(TEventRecVisitor& visitor) = 0;

    // The reader tells a record how many data bytes its frame holds (-1 for
    // frames without a Length) before loading it; only records that keep
    // their data unparsed need it.
    virtual void SetDataSize(std::int64_t size) {}
    // Sets Time and RVer, then loads the data from the stream's position.
    void Load(rtl::TStream& stream, std::uint8_t rver, rtl::TDateTime time);

    // The next record at the stream's position, or null at the end of the
    // stream. Raises ECorruptedDataStream(Record) on damage.
    static std::unique_ptr<TDataRec> EmitCompleteRecordFrom(rtl::TStream& stream,
                                                            std::uint32_t streamVersion);
    static std::unique_ptr<TDataRec> EmitCompleteRecordFromMem(const void* data, std::int64_t size);
    // Moves to the next position where an intact record seems to begin; the
    // time window applies to frames without a CRC when refTime > 1.
    static bool SeekToNextProbablyValidRecord(rtl::TStream& stream, double windowDays,
                                              rtl::TDateTime refTime);
    // Total frame size of the record at the position (which is kept), or -1
    // for a record without a Length field. Current stream version.
    static std::int64_t GetRecordLengthAndTime(rtl::TStream& stream, rtl::TDateTime& time);
    static std::int64_t GetRecordLength(rtl::TStream& stream);
    static std::uint8_t RecTypeOfBuffer(const void* record);
    // The head of a whole frame in memory, taken without loading its fields.
    struct TFrameHead {
        std::int64_t size = 0;  // the whole frame
        double time = 0;
        std::uint8_t recType = 0;
        std::uint8_t wsid = 0;
    };
    // True when the block begins with a frame the reader would take as it
    // stands, as far as the frame tells without its fields: the full form
    // (record version 74 to the current one), a known type, a valid time,
    // the frame inside the block and its CRC right. False says nothing:
    // the reader is then the judge. Its fields may still fail to load.
    static bool PeekIntactFrame(const char* block, std::int64_t size, TFrameHead& head);
    // The two halves of the peek: everything but the CRC, and the CRC of
    // the frame the head found. A walk over many frames takes the heads
    // first and sums them after: the sums do not wait on each other.
    static bool PeekFrameHead(const char* block, std::int64_t size, TFrameHead& head);
    static bool FrameCrcHolds(const char* frame, std::int64_t frameSize);
    // Frames with a CRC (record version 74 and up), the position kept: the
    // total size of the intact frame that begins at the position and ends
    // inside the stream, or -1 when none does.
    static std::int64_t IntactFrameSize(rtl::TStream& stream);
    // Whether the bytes from the position to the end of the stream are the
    // start of a frame cut short: a frame header that is itself cut, or one
    // whose Length runs past the end.
    static bool IsCutFrameStart(rtl::TStream& stream);

private:
    std::uint8_t rver_ = 0;
    std::uint8_t wsid_ = 0;
    std::int64_t eventGroupId_ = 0;
    rtl::TDateTime time_;
};

// A part of a record with its own loader; answers the owner's accessors.
class TDataSubRec : public TAbstractDataRec {
public:
    explicit TDataSubRec(const TDataRec& owner) : owner_(&owner) {}
    std::uint8_t RVer() const override { return owner_->RVer(); }
    rtl::TDateTime Time() const override { return owner_->Time(); }
    std::uint8_t WSID() const override { return owner_->WSID(); }
    std::int64_t EventGroupID() const override { return owner_->EventGroupID(); }
    const TDataRec& Owner() const { return *owner_; }

private:
    const TDataRec* owner_;
};

// 1998-01-01 00:00 <= t <= 2050-01-01 00:00 and finite.
bool IsValidRecTime(double t);
// The time as text, or "NaN" when it is no date-time.
std::string InvalidRecTimeStr(double t);

}  // namespace data
