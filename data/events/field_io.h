// The field walk of the record classes. A record class names its fields
// once, in stream order, in Fields(io): each field through the io call of
// its encoding, each later field under io.Since(version) with the default
// an older record gets in the else branch. The reader runs the walk with a
// TFieldReader, which fills the record from the stream at the record's own
// version; the writers fill a record object and run the same walk with a
// TFieldWriter, which appends each field to the record the log builds, at
// the current version. So a field order lives in one place, and what a
// writer stores is what the reader reads back.
//
// Before changing anything, know that:
//   1. A walk run by a writer must leave the record as it is: only a
//      reading walk (Reading(), or an else branch of Since, which a writer
//      never takes) may set fields. TEventLog::WriteFields relies on it to
//      write a record the caller passed as const.
//   2. Each call is one field of the stored form; the encodings are those
//      of event_record.h. Where the record keeps a value in another type
//      than the stream (a single kept as double, a scaled 16-bit figure),
//      the call says so by its name, and the writer converts exactly as the
//      stored form always was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/events/event_record.h"

namespace data {

class TEventLog;

class TFieldIo {
public:
    virtual ~TFieldIo() = default;

    // True for the reader's walk.
    virtual bool Reading() const = 0;
    // Whether the walked record has the fields added at record version v;
    // a writer writes the current version and always has them. Asked
    // before most fields, so it is a plain comparison, not a virtual call.
    bool Since(int v) const { return version_ >= v; }

    virtual void Bool(bool& v) = 0;
    virtual void Byte(std::uint8_t& v) = 0;
    virtual void Word(std::uint16_t& v) = 0;
    virtual void SmallInt(std::int16_t& v) = 0;
    virtual void Dword(std::uint32_t& v) = 0;
    virtual void Int(std::int32_t& v) = 0;
    virtual void Int64(std::int64_t& v) = 0;
    virtual void Curr(rtl::Currency& v) = 0;
    virtual void Single(float& v) = 0;
    // A single in the stream, kept as a double (written as the single
    // nearest to it).
    virtual void Single(double& v) = 0;
    virtual void Dbl(double& v) = 0;
    virtual void DateTime(rtl::TDateTime& v) = 0;
    // Money in the stream, kept as a double (written rounded to the fourth
    // decimal).
    virtual void Money(double& v) = 0;
    // Texts: UTF-8 in the record, 1251 in the stream, after a 4-byte count
    // (Str) or the one-or-three-byte count of GetStrEncLen (StrEnc).
    virtual void Str(std::string& v) = 0;
    virtual void StrEnc(std::string& v) = 0;
    // A 16-bit figure of value * scale: unsigned (Word) or signed
    // (SmallInt) when read, written truncated as it always was.
    virtual void ScaledWord(double& v, double scale) = 0;
    virtual void ScaledSmallInt(double& v, double scale) = 0;
    // A count in the variable-length form of DecodeLength.
    virtual void VarLen(std::uint32_t& v) = 0;
    // Raw bytes after their DecodeLength count, kept as stored.
    virtual void Bytes(std::string& v) = 0;
    // The same into a memory stream, left at position 0 when read.
    virtual void Bytes(rtl::TMemoryStream& v) = 0;
    // n 32-bit values in one Bytes block; a block shorter than n values is
    // damage (ECorruptedDataStreamRecord).
    virtual void Int32Block(std::vector<std::int32_t>& v, std::int32_t n) = 0;

protected:
    // The record version walked.
    explicit TFieldIo(int version) : version_(version) {}

private:
    int version_;
};

// Fills a record from the stream at its version (the loaders' side). Over a
// TReadOnlyStream (whole files and frames in memory, the usual case) the
// fields are taken straight from its block and its position moves with
// them; other streams are read through their Read.
class TFieldReader final : public TFieldIo {
public:
    TFieldReader(rtl::TStream& stream, int rver);

    bool Reading() const override { return true; }
    void Bool(bool& v) override;
    void Byte(std::uint8_t& v) override;
    void Word(std::uint16_t& v) override;
    void SmallInt(std::int16_t& v) override;
    void Dword(std::uint32_t& v) override;
    void Int(std::int32_t& v) override;
    void Int64(std::int64_t& v) override;
    void Curr(rtl::Currency& v) override;
    void Single(float& v) override;
    void Single(double& v) override;
    void Dbl(double& v) override;
    void DateTime(rtl::TDateTime& v) override;
    void Money(double& v) override;
    void Str(std::string& v) override;
    void StrEnc(std::string& v) override;
    void ScaledWord(double& v, double scale) override;
    void ScaledSmallInt(double& v, double scale) override;
    void VarLen(std::uint32_t& v) override;
    void Bytes(std::string& v) override;
    void Bytes(rtl::TMemoryStream& v) override;
    void Int32Block(std::vector<std::int32_t>& v, std::int32_t n) override;

private:
    // n bytes from the stream; a short read raises the stream's EReadError.
    void Take(void* to, std::size_t n);
    template <class T>
    T Le();
    // A text or byte count's n bytes, checked against what the stream
    // holds before anything is allocated.
    std::string TakeRaw(std::int64_t n);
    std::uint32_t TakeLength();

    rtl::TStream& s_;
    TReadOnlyStream* block_;
};

// Appends a record's fields to the record the log is building, at the
// current version (the writers' side).
class TFieldWriter final : public TFieldIo {
public:
    explicit TFieldWriter(TEventLog& log) : TFieldIo(kCurrentRecordVersion), log_(log) {}

    bool Reading() const override { return false; }
    void Bool(bool& v) override;
    void Byte(std::uint8_t& v) override;
    void Word(std::uint16_t& v) override;
    void SmallInt(std::int16_t& v) override;
    void Dword(std::uint32_t& v) override;
    void Int(std::int32_t& v) override;
    void Int64(std::int64_t& v) override;
    void Curr(rtl::Currency& v) override;
    void Single(float& v) override;
    void Single(double& v) override;
    void Dbl(double& v) override;
    void DateTime(rtl::TDateTime& v) override;
    void Money(double& v) override;
    void Str(std::string& v) override;
    void StrEnc(std::string& v) override;
    void ScaledWord(double& v, double scale) override;
    void ScaledSmallInt(double& v, double scale) override;
    void VarLen(std::uint32_t& v) override;
    void Bytes(std::string& v) override;
    void Bytes(rtl::TMemoryStream& v) override;
    void Int32Block(std::vector<std::int32_t>& v, std::int32_t n) override;

private:
    TEventLog& log_;
};

// A byte kept in a 32-bit field of the stream (read as its low byte).
inline void IntByte(TFieldIo& io, std::uint8_t& v)
{
    std::int32_t stored = v;
    io.Int(stored);
    if (io.Reading())
        v = static_cast<std::uint8_t>(stored);
}

// A 32-bit field no record keeps: written as 0, read and dropped.
inline void UnusedInt(TFieldIo& io)
{
    std::int32_t unused = 0;
    io.Int(unused);
}

inline void UnusedInt64(TFieldIo& io)
{
    std::int64_t unused = 0;
    io.Int64(unused);
}

// A list of plain items after its count (walked by the caller): read as
// count items, each walked by walk, or written as the list holds them.
template <class T, class Walk>
void ListFields(TFieldIo& io, std::int64_t count, std::vector<T>& list, Walk walk)
{
    if (io.Reading()) {
        list.clear();
        for (std::int64_t i = 0; i < count; ++i) {
            T item{};
            walk(item);
            list.push_back(std::move(item));
        }
        return;
    }
    for (T& item : list)
        walk(item);
}

// A list of sub-records after its count (walked by the caller): read as
// count new sub-records of owner, written as the list holds them; each item
// walked by walk (its Fields unless the list holds a shorter form).
template <class T>
void SubRecListFields(TFieldIo& io, const TDataRec& owner, std::int32_t count, std::vector<std::unique_ptr<T>>& list,
                      void (T::*walk)(TFieldIo&) = &T::Fields)
{
    if (io.Reading()) {
        list.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            list.push_back(std::make_unique<T>(owner));
            (list.back().get()->*walk)(io);
        }
        return;
    }
    for (auto& sub : list)
        (sub.get()->*walk)(io);
}

}  // namespace data
