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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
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

    // The fixed-width fields: taken inline from a block in memory by a
    // reader over one, else by the io. A record walks dozens of them, and
    // the compiler leaves them out of line in the long walks unless told.
    [[gnu::always_inline]] void Bool(bool& v)
    {
        std::uint8_t b;
        if (Fast(b))
            v = b != 0;
        else
            DoBool(v);
    }
    [[gnu::always_inline]] void Byte(std::uint8_t& v) { if (!Fast(v)) DoByte(v); }
    [[gnu::always_inline]] void Word(std::uint16_t& v) { if (!Fast(v)) DoWord(v); }
    [[gnu::always_inline]] void SmallInt(std::int16_t& v) { if (!Fast(v)) DoSmallInt(v); }
    [[gnu::always_inline]] void Dword(std::uint32_t& v) { if (!Fast(v)) DoDword(v); }
    [[gnu::always_inline]] void Int(std::int32_t& v) { if (!Fast(v)) DoInt(v); }
    [[gnu::always_inline]] void Int64(std::int64_t& v) { if (!Fast(v)) DoInt64(v); }
    [[gnu::always_inline]] void Curr(rtl::Currency& v)
    {
        std::int64_t raw;
        if (Fast(raw))
            v = rtl::Currency::FromRaw(raw);
        else
            DoCurr(v);
    }
    [[gnu::always_inline]] void Single(float& v) { if (!Fast(v)) DoSingle(v); }
    [[gnu::always_inline]] void Single(double& v)
    {
        float f;
        if (Fast(f))
            v = f;
        else
            DoSingle(v);
    }
    [[gnu::always_inline]] void Dbl(double& v) { if (!Fast(v)) DoDbl(v); }
    [[gnu::always_inline]] void DateTime(rtl::TDateTime& v)
    {
        double d;
        if (Fast(d))
            v = rtl::TDateTime(d);
        else
            DoDateTime(v);
    }
    [[gnu::always_inline]] void Money(double& v)
    {
        std::int64_t raw;
        if (Fast(raw))
            v = rtl::Currency::FromRaw(raw).ToDouble();
        else
            DoMoney(v);
    }
    // A text: an empty one (most are) is taken inline too.
    [[gnu::always_inline]] void Str(std::string& v)
    {
        std::int32_t n;
        if (fastEnd_ - fastAt_ >= 4) {
            std::memcpy(&n, fastAt_, 4);
            if (n <= 0) {
                fastAt_ += 4;
                v.clear();
                return;
            }
        }
        DoStr(v);
    }
    [[gnu::always_inline]] void ScaledWord(double& v, double scale)
    {
        std::uint16_t w;
        if (Fast(w))
            v = w / scale;
        else
            DoScaledWord(v, scale);
    }
    [[gnu::always_inline]] void ScaledSmallInt(double& v, double scale)
    {
        std::int16_t w;
        if (Fast(w))
            v = w / scale;
        else
            DoScaledSmallInt(v, scale);
    }

    virtual void DoBool(bool& v) = 0;
    virtual void DoByte(std::uint8_t& v) = 0;
    virtual void DoWord(std::uint16_t& v) = 0;
    virtual void DoSmallInt(std::int16_t& v) = 0;
    virtual void DoDword(std::uint32_t& v) = 0;
    virtual void DoInt(std::int32_t& v) = 0;
    virtual void DoInt64(std::int64_t& v) = 0;
    virtual void DoCurr(rtl::Currency& v) = 0;
    virtual void DoSingle(float& v) = 0;
    // A single in the stream, kept as a double (written as the single
    // nearest to it).
    virtual void DoSingle(double& v) = 0;
    virtual void DoDbl(double& v) = 0;
    virtual void DoDateTime(rtl::TDateTime& v) = 0;
    // Money in the stream, kept as a double (written rounded to the fourth
    // decimal).
    virtual void DoMoney(double& v) = 0;
    // Texts: UTF-8 in the record, 1251 in the stream, after a 4-byte count
    // (Str) or the one-or-three-byte count of GetStrEncLen (StrEnc).
    virtual void DoStr(std::string& v) = 0;
    virtual void StrEnc(std::string& v) = 0;
    // A 16-bit figure of value * scale: unsigned (Word) or signed
    // (SmallInt) when read, written truncated as it always was.
    virtual void DoScaledWord(double& v, double scale) = 0;
    virtual void DoScaledSmallInt(double& v, double scale) = 0;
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

    // Set by a reader over a block in memory on a little-endian machine:
    // its position in the block and the block's end (both null otherwise,
    // which leaves no room for the inline path). The reader keeps the
    // position here during the walk and gives it back to the stream when
    // it is done: a position in the stream object itself, a 64-bit integer
    // behind a pointer, had to be loaded and stored again around every
    // field, since any field the walk stores might have been that integer.
    const char* fastAt_ = nullptr;
    const char* fastEnd_ = nullptr;

private:
    // The value goes through a local of its own type: copied straight into
    // the field, the bytes would count as a store that may alias anything,
    // the io's own position included.
    template <class T>
    [[gnu::always_inline]] bool Fast(T& v)
    {
        if (fastEnd_ - fastAt_ < static_cast<std::ptrdiff_t>(sizeof(T)))
            return false;
        T value;
        std::memcpy(&value, fastAt_, sizeof(T));
        fastAt_ += sizeof(T);
        v = value;
        return true;
    }

    int version_;
};

// Fills a record from the stream at its version (the loaders' side). Over a
// TReadOnlyStream (whole files and frames in memory, the usual case) the
// fields are taken straight from its block and its position moves with
// them; other streams are read through their Read.
class TFieldReader final : public TFieldIo {
public:
    // Inline, as the reader makes one per record and sub-record. The exact
    // type only: typeid costs a compare where a failing dynamic_cast walks
    // the hierarchy.
    TFieldReader(rtl::TStream& stream, int rver)
        : TFieldIo(rver),
          s_(stream),
          block_(typeid(stream) == typeid(TReadOnlyStream) ? static_cast<TReadOnlyStream*>(&stream) : nullptr)
    {
        if (block_ != nullptr && block_->data_ != nullptr && std::endian::native == std::endian::little) {
            fastAt_ = block_->data_ + block_->pos_;
            fastEnd_ = block_->data_ + block_->size_;
        }
    }
    // Gives the walk's position back to the block stream, also when the
    // walk ends by an exception.
    ~TFieldReader() override
    {
        if (fastAt_ != nullptr)
            block_->pos_ = fastAt_ - block_->data_;
    }
    TFieldReader(const TFieldReader&) = delete;
    TFieldReader& operator=(const TFieldReader&) = delete;

    bool Reading() const override { return true; }
    void DoBool(bool& v) override;
    void DoByte(std::uint8_t& v) override;
    void DoWord(std::uint16_t& v) override;
    void DoSmallInt(std::int16_t& v) override;
    void DoDword(std::uint32_t& v) override;
    void DoInt(std::int32_t& v) override;
    void DoInt64(std::int64_t& v) override;
    void DoCurr(rtl::Currency& v) override;
    void DoSingle(float& v) override;
    void DoSingle(double& v) override;
    void DoDbl(double& v) override;
    void DoDateTime(rtl::TDateTime& v) override;
    void DoMoney(double& v) override;
    void DoStr(std::string& v) override;
    void StrEnc(std::string& v) override;
    void DoScaledWord(double& v, double scale) override;
    void DoScaledSmallInt(double& v, double scale) override;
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
    // Around the out-of-line calls: the walk's position into the block
    // stream before, and back after (an exception included).
    class TSync;

    rtl::TStream& s_;
    TReadOnlyStream* block_;
};

// Appends a record's fields to the record the log is building, at the
// current version (the writers' side).
class TFieldWriter final : public TFieldIo {
public:
    explicit TFieldWriter(TEventLog& log) : TFieldIo(kCurrentRecordVersion), log_(log) {}

    bool Reading() const override { return false; }
    void DoBool(bool& v) override;
    void DoByte(std::uint8_t& v) override;
    void DoWord(std::uint16_t& v) override;
    void DoSmallInt(std::int16_t& v) override;
    void DoDword(std::uint32_t& v) override;
    void DoInt(std::int32_t& v) override;
    void DoInt64(std::int64_t& v) override;
    void DoCurr(rtl::Currency& v) override;
    void DoSingle(float& v) override;
    void DoSingle(double& v) override;
    void DoDbl(double& v) override;
    void DoDateTime(rtl::TDateTime& v) override;
    void DoMoney(double& v) override;
    void DoStr(std::string& v) override;
    void StrEnc(std::string& v) override;
    void DoScaledWord(double& v, double scale) override;
    void DoScaledSmallInt(double& v, double scale) override;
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
