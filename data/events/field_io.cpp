// The two sides of the record classes' field walk; see field_io.h.
#include "data/events/field_io.h"

#include <algorithm>
#include <cstdint>

#include "data/events/event_log.h"
#include "platform/rtl/rounding.h"

namespace data {

namespace {

using R = TAbstractDataRec;

// The stored 16-bit figure of a scaled value: truncated toward zero, the
// low 16 bits kept.
std::int16_t Scaled16(double value, double scale)
{
    return static_cast<std::int16_t>(
        rtl::RoundToInt32(static_cast<long double>(value) * scale, rtl::Rounding::Truncate));
}

}  // namespace

// ---- Reader ----

void TFieldReader::Bool(bool& v) { v = R::GetBool(s_); }
void TFieldReader::Byte(std::uint8_t& v) { v = R::GetByte(s_); }
void TFieldReader::Word(std::uint16_t& v) { v = R::GetWord(s_); }
void TFieldReader::SmallInt(std::int16_t& v) { v = R::GetSmallInt(s_); }
void TFieldReader::Dword(std::uint32_t& v) { v = R::GetDword(s_); }
void TFieldReader::Int(std::int32_t& v) { v = R::GetInt(s_); }
void TFieldReader::Int64(std::int64_t& v) { v = R::GetInt64(s_); }
void TFieldReader::Curr(rtl::Currency& v) { v = R::GetCurr(s_); }
void TFieldReader::Single(float& v) { v = R::GetSingle(s_); }
void TFieldReader::Single(double& v) { v = R::GetSingle(s_); }
void TFieldReader::Dbl(double& v) { v = R::GetDbl(s_); }
void TFieldReader::DateTime(rtl::TDateTime& v) { v = R::GetDateTime(s_); }
void TFieldReader::Money(double& v) { v = R::GetCurr(s_).ToDouble(); }
void TFieldReader::Str(std::string& v) { v = R::GetStr(s_); }
void TFieldReader::StrEnc(std::string& v) { v = R::GetStrEncLen(s_); }
void TFieldReader::ScaledWord(double& v, double scale) { v = R::GetWord(s_) / scale; }
void TFieldReader::ScaledSmallInt(double& v, double scale) { v = R::GetSmallInt(s_) / scale; }
void TFieldReader::VarLen(std::uint32_t& v) { v = R::DecodeLength(s_); }

void TFieldReader::Bytes(std::string& v)
{
    rtl::TMemoryStream bytes;
    R::GetData(s_, bytes);
    v = bytes.TakeData();
}

void TFieldReader::Bytes(rtl::TMemoryStream& v)
{
    v.Clear();
    R::GetData(s_, v);
    v.SetPosition(0);
}

// Older readers took n x 4 bytes whatever the block's own length said,
// running into the next block or past the record; a short block is damage
// here.
void TFieldReader::Int32Block(std::vector<std::int32_t>& v, std::int32_t n)
{
    rtl::TMemoryStream block;
    R::GetData(s_, block);
    const std::int64_t needed = static_cast<std::int64_t>(n) * 4;
    if (block.Size() < needed)
        throw ECorruptedDataStreamRecord(
            "Ошибка в данных записи события: блок остатков товаров короче числа товаров");
    v.assign(static_cast<std::size_t>(std::max<std::int32_t>(n, 0)), 0);
    block.SetPosition(0);
    for (std::int32_t& x : v)
        x = block.ReadI32();
}

// ---- Writer ----

void TFieldWriter::Bool(bool& v) { log_.PutBool(v); }
void TFieldWriter::Byte(std::uint8_t& v) { log_.PutByte(v); }
void TFieldWriter::Word(std::uint16_t& v) { log_.PutWord(v); }
void TFieldWriter::SmallInt(std::int16_t& v) { log_.PutSmallInt(v); }
void TFieldWriter::Dword(std::uint32_t& v) { log_.PutDword(v); }
void TFieldWriter::Int(std::int32_t& v) { log_.PutInt(v); }
void TFieldWriter::Int64(std::int64_t& v) { log_.PutInt64(v); }
void TFieldWriter::Curr(rtl::Currency& v) { log_.PutCurr(v); }
void TFieldWriter::Single(float& v) { log_.PutFlt(v); }
void TFieldWriter::Single(double& v) { log_.PutFlt(static_cast<float>(v)); }
void TFieldWriter::Dbl(double& v) { log_.PutDbl(v); }
void TFieldWriter::DateTime(rtl::TDateTime& v) { log_.PutDateTime(v); }
void TFieldWriter::Money(double& v) { log_.PutCurr(rtl::Currency::FromDouble(v)); }
void TFieldWriter::Str(std::string& v) { log_.PutStr(v); }
void TFieldWriter::StrEnc(std::string& v) { log_.PutStrEncLen(v); }
void TFieldWriter::ScaledWord(double& v, double scale) { log_.PutSmallInt(Scaled16(v, scale)); }
void TFieldWriter::ScaledSmallInt(double& v, double scale) { log_.PutSmallInt(Scaled16(v, scale)); }
void TFieldWriter::VarLen(std::uint32_t& v) { log_.PutVarLen(v); }

// A size beyond 32 bits is clamped, not wrapped: the log refuses it.
void TFieldWriter::Bytes(std::string& v)
{
    log_.PutVarBytes(v.data(), static_cast<std::uint32_t>(std::min<std::size_t>(v.size(), UINT32_MAX)));
}

void TFieldWriter::Int32Block(std::vector<std::int32_t>& v, std::int32_t n)
{
    rtl::TMemoryStream block;
    for (std::int32_t i = 0; i < n && i < static_cast<std::int32_t>(v.size()); ++i)
        block.WriteI32(v[static_cast<std::size_t>(i)]);
    Bytes(block);
}

void TFieldWriter::Bytes(rtl::TMemoryStream& v)
{
    log_.PutVarBytes(v.Memory(), static_cast<std::uint32_t>(v.Size()));
}

}  // namespace data
