// The two sides of the record classes' field walk; see field_io.h.
#include "data/events/field_io.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>

#include "data/events/event_log.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/rounding.h"

namespace data {

namespace {

using R = TAbstractDataRec;

// The stored 16-bit figure of a scaled value: truncated toward zero, the
// low 16 bits kept.
std::int16_t Scaled16(double value, double scale)
{
    // The product is cut to a whole number first and only then narrowed to 16 bits: 1.2345 at
    // scale 1000 gives 1234, and 40.0 gives 40000, whose low 16 bits are kept as -25536.
    return static_cast<std::int16_t>(
        rtl::RoundToInt32(static_cast<long double>(value) * scale, rtl::Rounding::Truncate));
}

}  // namespace

// ---- Reader ----

class TFieldReader::TSync {
public:
    explicit TSync(TFieldReader& r) : r_(r)
    {
        // With no inline path fastAt_ is null and pos_ is the only position, so there is nothing
        // to copy in either direction.
        if (r_.fastAt_ != nullptr)
            r_.block_->pos_ = r_.fastAt_ - r_.block_->data_;
    }
    ~TSync()
    {
        // The inline path resumes after what the call consumed; without this the next fixed-width
        // field would read the same bytes again.
        if (r_.fastAt_ != nullptr)
            r_.fastAt_ = r_.block_->data_ + r_.block_->pos_;
    }
    TSync(const TSync&) = delete;
    TSync& operator=(const TSync&) = delete;

private:
    TFieldReader& r_;
};

void TFieldReader::Take(void* to, std::size_t n)
{
    if (block_ == nullptr) {
        // A stream other than the block type checks for a short read itself.
        s_.ReadBuffer(to, static_cast<std::int64_t>(n));
        return;
    }
    // Checked before the copy, so a short block raises with its position unmoved: a 4-byte field
    // with 3 bytes left takes none of them.
    if (static_cast<std::uint64_t>(block_->size_ - block_->pos_) < n)
        throw rtl::EReadError("Stream read error");
    std::memcpy(to, block_->data_ + block_->pos_, n);
    block_->pos_ += static_cast<std::int64_t>(n);
}

// Reads one little-endian value of type T on any machine. The caller must have synced the block's
// position first, as this reads at pos_ and not at fastAt_.
template <class T>
T TFieldReader::Le()
{
    unsigned char b[sizeof(T)];
    if (block_ != nullptr && block_->size_ - block_->pos_ >= static_cast<std::int64_t>(sizeof b)) {
        std::memcpy(b, block_->data_ + block_->pos_, sizeof b);
        block_->pos_ += static_cast<std::int64_t>(sizeof b);
    } else {
        // Reached for other streams, and for a block with too few bytes left, where Take raises.
        Take(b, sizeof b);
    }
    using U = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                                 std::conditional_t<sizeof(T) == 2, std::uint16_t,
                                                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
    U v;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, b, sizeof v);
    } else {
        // The low byte comes first: 34 12 (hex) becomes 0x34 | 0x12 << 8 = 0x1234.
        v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            v = static_cast<U>(v | static_cast<U>(b[i]) << (8 * i));
    }
    // The bits are reinterpreted, not converted, so a float or double comes back exactly as
    // stored.
    return std::bit_cast<T>(v);
}

std::string TFieldReader::TakeRaw(std::int64_t n)
{
    // A zero or negative count is an empty value and takes nothing from the stream.
    if (n <= 0)
        return {};
    const std::int64_t left = block_ != nullptr ? block_->size_ - block_->pos_
                                                : std::max<std::int64_t>(s_.Size() - s_.Position(), 0);
    // A damaged count must not allocate more than the stream can give.
    if (n > left)
        PrematureEndOfData();
    std::string bytes(static_cast<std::size_t>(n), '\0');
    Take(bytes.data(), bytes.size());
    return bytes;
}

// At most five bytes (DecodeLength's rule).
std::uint32_t TFieldReader::TakeLength()
{
    if (block_ == nullptr)
        return R::DecodeLength(s_);
    // Seven bits a byte, lowest group first, the high bit meaning that more follow: AC 02 (hex)
    // gives 0x2C + (2 << 7) = 300. Of a fifth byte only the low four bits fit into the 32-bit
    // value.
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
        const auto b = Le<std::uint8_t>();
        value |= static_cast<std::uint32_t>(b & 0x7F) << (7 * i);
        if ((b & 0x80) == 0)
            return value;
    }
    throw ECorruptedDataStream("Слишком длинная запись числа в данных события");
}

void TFieldReader::DoBool(bool& v)
{
    TSync sync(*this);
    v = Le<std::uint8_t>() != 0;
}
void TFieldReader::DoByte(std::uint8_t& v)
{
    TSync sync(*this);
    v = Le<std::uint8_t>();
}
void TFieldReader::DoWord(std::uint16_t& v)
{
    TSync sync(*this);
    v = Le<std::uint16_t>();
}
void TFieldReader::DoSmallInt(std::int16_t& v)
{
    TSync sync(*this);
    v = Le<std::int16_t>();
}
void TFieldReader::DoDword(std::uint32_t& v)
{
    TSync sync(*this);
    v = Le<std::uint32_t>();
}
void TFieldReader::DoInt(std::int32_t& v)
{
    TSync sync(*this);
    v = Le<std::int32_t>();
}
void TFieldReader::DoInt64(std::int64_t& v)
{
    TSync sync(*this);
    v = Le<std::int64_t>();
}
void TFieldReader::DoCurr(rtl::Currency& v)
{
    TSync sync(*this);
    v = rtl::Currency::FromRaw(Le<std::int64_t>());
}
void TFieldReader::DoSingle(float& v)
{
    TSync sync(*this);
    v = Le<float>();
}
void TFieldReader::DoSingle(double& v)
{
    TSync sync(*this);
    v = Le<float>();
}
void TFieldReader::DoDbl(double& v)
{
    TSync sync(*this);
    v = Le<double>();
}
void TFieldReader::DoDateTime(rtl::TDateTime& v)
{
    TSync sync(*this);
    v = rtl::TDateTime(Le<double>());
}
void TFieldReader::DoMoney(double& v)
{
    TSync sync(*this);
    // The stored integer counts ten-thousandths: 123456 is 12.3456.
    v = rtl::Currency::FromRaw(Le<std::int64_t>()).ToDouble();
}

// Texts are converted from the stream's bytes where they lie; only the
// converted text is a new string.
void TFieldReader::DoStr(std::string& v)
{
    TSync sync(*this);
    const std::int64_t n = Le<std::int32_t>();
    if (n <= 0) {
        v.clear();
        return;
    }
    // A count larger than the rest of the block goes to TakeRaw too, which checks it before
    // allocating; the direct conversion below may therefore rely on all n bytes being there.
    if (block_ == nullptr || n > block_->size_ - block_->pos_) {
        v = rtl::codec::ToUtf8(TakeRaw(n));
        return;
    }
    v = rtl::codec::ToUtf8(std::string_view(block_->data_ + block_->pos_, static_cast<std::size_t>(n)));
    block_->pos_ += n;
}

void TFieldReader::StrEnc(std::string& v)
{
    TSync sync(*this);
    // A length below 128 is the first byte alone. Otherwise that byte holds the length's low seven
    // bits plus 128, and a 16-bit word the multiples of 128: 172 then 2 gives 44 + 256 = 300.
    std::int64_t n = Le<std::uint8_t>();
    if (n >= 128)
        n = (n - 128) + 128 * static_cast<std::int64_t>(Le<std::uint16_t>());
    if (n <= 0) {
        v.clear();
        return;
    }
    if (block_ == nullptr || n > block_->size_ - block_->pos_) {
        v = rtl::codec::ToUtf8(TakeRaw(n));
        return;
    }
    v = rtl::codec::ToUtf8(std::string_view(block_->data_ + block_->pos_, static_cast<std::size_t>(n)));
    block_->pos_ += n;
}

void TFieldReader::DoScaledWord(double& v, double scale)
{
    TSync sync(*this);
    v = Le<std::uint16_t>() / scale;
}
void TFieldReader::DoScaledSmallInt(double& v, double scale)
{
    TSync sync(*this);
    v = Le<std::int16_t>() / scale;
}
void TFieldReader::VarLen(std::uint32_t& v)
{
    TSync sync(*this);
    v = TakeLength();
}

void TFieldReader::Bytes(std::string& v)
{
    TSync sync(*this);
    v = TakeRaw(TakeLength());
}

void TFieldReader::Bytes(rtl::TMemoryStream& v)
{
    TSync sync(*this);
    // Cleared before the read, so a damaged length leaves v empty rather than with its earlier
    // content.
    v.Clear();
    v.WriteBytes(TakeRaw(TakeLength()));
    v.SetPosition(0);
}

// Older readers took n x 4 bytes whatever the block's own length said,
// running into the next block or past the record; a short block is damage
// here.
void TFieldReader::Int32Block(std::vector<std::int32_t>& v, std::int32_t n)
{
    TSync sync(*this);
    rtl::TMemoryStream block;
    // The whole block is taken by its own length, whatever n is, so the next field starts in the
    // right place. With n = 3, a block of 16 bytes gives three values and its last four bytes are
    // ignored; one of 8 bytes raises.
    block.WriteBytes(TakeRaw(TakeLength()));
    // Multiplied in 64 bits, so a large damaged n cannot overflow and slip past the check.
    const std::int64_t needed = static_cast<std::int64_t>(n) * 4;
    if (block.Size() < needed)
        throw ECorruptedDataStreamRecord(
            "Ошибка в данных записи события: блок остатков товаров короче числа товаров");
    // Sized only after the block has proved long enough; a negative n gives an empty list.
    v.assign(static_cast<std::size_t>(std::max<std::int32_t>(n, 0)), 0);
    block.SetPosition(0);
    for (std::int32_t& x : v)
        x = block.ReadI32();
}

// ---- Writer ----

void TFieldWriter::DoBool(bool& v) { log_.PutBool(v); }
void TFieldWriter::DoByte(std::uint8_t& v) { log_.PutByte(v); }
void TFieldWriter::DoWord(std::uint16_t& v) { log_.PutWord(v); }
void TFieldWriter::DoSmallInt(std::int16_t& v) { log_.PutSmallInt(v); }
void TFieldWriter::DoDword(std::uint32_t& v) { log_.PutDword(v); }
void TFieldWriter::DoInt(std::int32_t& v) { log_.PutInt(v); }
void TFieldWriter::DoInt64(std::int64_t& v) { log_.PutInt64(v); }
void TFieldWriter::DoCurr(rtl::Currency& v) { log_.PutCurr(v); }
void TFieldWriter::DoSingle(float& v) { log_.PutFlt(v); }
void TFieldWriter::DoSingle(double& v) { log_.PutFlt(static_cast<float>(v)); }
void TFieldWriter::DoDbl(double& v) { log_.PutDbl(v); }
void TFieldWriter::DoDateTime(rtl::TDateTime& v) { log_.PutDateTime(v); }
void TFieldWriter::DoMoney(double& v) { log_.PutCurr(rtl::Currency::FromDouble(v)); }
void TFieldWriter::DoStr(std::string& v) { log_.PutStr(v); }
void TFieldWriter::StrEnc(std::string& v) { log_.PutStrEncLen(v); }
// Both scaled forms store the same 16 bits, and only the reader tells them apart: the bits of
// -25536 read as a word are 40000 again.
void TFieldWriter::DoScaledWord(double& v, double scale) { log_.PutSmallInt(Scaled16(v, scale)); }
void TFieldWriter::DoScaledSmallInt(double& v, double scale) { log_.PutSmallInt(Scaled16(v, scale)); }
void TFieldWriter::VarLen(std::uint32_t& v) { log_.PutVarLen(v); }

// A size beyond 32 bits is clamped, not wrapped: the log refuses it.
void TFieldWriter::Bytes(std::string& v)
{
    log_.PutVarBytes(v.data(), static_cast<std::uint32_t>(std::min<std::size_t>(v.size(), UINT32_MAX)));
}

void TFieldWriter::Int32Block(std::vector<std::int32_t>& v, std::int32_t n)
{
    rtl::TMemoryStream block;
    // Stops at the shorter of n and the list. The reader raises on a block of fewer than n values,
    // so the list must hold at least the n walked before it.
    for (std::int32_t i = 0; i < n && i < static_cast<std::int32_t>(v.size()); ++i)
        block.WriteI32(v[static_cast<std::size_t>(i)]);
    // The prefix is the length in bytes, not the number of values: 12 for three values.
    Bytes(block);
}

void TFieldWriter::Bytes(rtl::TMemoryStream& v)
{
    // Taken from the stream's memory and not through a read, so the record's stream keeps its
    // position, as a writing walk must leave it.
    log_.PutVarBytes(v.Memory(), static_cast<std::uint32_t>(v.Size()));
}

}  // namespace data
