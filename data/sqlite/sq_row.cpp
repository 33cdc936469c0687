#include "data/sqlite/sq_row.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/base/convert/unaligned.h"
#include "platform/rtl/format.h"
#include "platform/rtl/variant_convert.h"

namespace data {

using core::unaligned::Load;
using core::unaligned::Store;

namespace {

constexpr std::int32_t kInlineText = 48;
constexpr std::int32_t kTextSlot = 4 + kInlineText;

bool IsDateTag(std::int32_t tag)
{
    return tag == kTagDateTime || tag == kTagDate || tag == kTagTime || tag == kTagJulianDay || tag == kTagUnixTime;
}

std::int32_t SlotSize(std::int32_t tag)
{
    switch (tag) {
    case kTagText:
    case kTagBlob: return kTextSlot;
    case kTagAny: return 16;
    case kTagBoolean: return 2;
    default: return 8;
    }
}

Variant IntVariant(std::int64_t v)
{
    if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
        return Variant(static_cast<int>(v));
    return Variant(static_cast<long long>(v));
}

std::string FloatText(double d) { return rtl::FloatToStr(d, PointFormatSettings()); }

}  // namespace

struct TRow::Block {
    std::int32_t capacity;
    std::int32_t count;
    Block* prev;
    Block* next;
    std::uint8_t* Rows() { return reinterpret_cast<std::uint8_t*>(this + 1); }
};

TRow::TRow(TsqColumnDefs defs) : defs_(std::move(defs))
{
    std::int32_t offset = static_cast<std::int32_t>((defs_.size() + 31) / 32 * 4);
    for (auto& d : defs_) {
        d.Offset = offset;
        offset += SlotSize(d.ValueType);
        if (d.ValueType == kTagText || d.ValueType == kTagBlob || d.ValueType == kTagAny) managed_ = true;
    }
    rowSize_ = std::max(offset, 4);
}

TRow::~TRow() { Clear(); }

std::int32_t TRow::Tag(std::int32_t col) const
{
    if (col < 0 || col >= ColumnCount())
        throw rtl::Exception(rtl::Format("Column index %d is out of bounds [0:%d]", {col, ColumnCount() - 1}));
    return defs_[col].ValueType;
}

void TRow::BadType(std::int32_t col, const char* accessor) const
{
    throw rtl::Exception("invalid column type \"" + SqlValueTypeName(defs_[col].ValueType) + "\" for TRow." + accessor);
}

// ---- blocks and cursor ----

TRow::Block* TRow::AddBlock(std::int32_t capacityWish)
{
    std::int32_t cap = std::clamp(capacityWish, 4, 1000);
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + static_cast<size_t>(cap) * rowSize_));
    if (!b) throw std::bad_alloc();
    b->capacity = cap;
    b->count = 0;
    b->prev = last_;
    b->next = nullptr;
    if (last_) last_->next = b;
    else first_ = b;
    last_ = b;
    return b;
}

std::uint8_t* TRow::RowAt(Block* b, std::int32_t i) const { return b->Rows() + static_cast<size_t>(i) * rowSize_; }

std::uint8_t* TRow::AppendRow(std::int32_t capacityWish)
{
    Block* b = last_;
    if (!b || b->count == b->capacity) b = AddBlock(capacityWish > 0 ? capacityWish : (last_ ? last_->capacity * 2 : 10));
    std::uint8_t* row = RowAt(b, b->count++);
    ++rowCount_;
    InitRow(row);
    return row;
}

std::uint8_t* TRow::NewRow()
{
    std::uint8_t* row = AppendRow(0);
    position_ = rowCount_ - 1;
    current_ = last_;
    indexInBlock_ = last_->count - 1;
    return row;
}

void TRow::Rewind()
{
    position_ = -1;
    current_ = first_;
    indexInBlock_ = 0;
}

void TRow::GoToEnd()
{
    position_ = rowCount_;
    current_ = last_;
    indexInBlock_ = last_ ? last_->count : 0;
}

bool TRow::Next()
{
    if (position_ >= rowCount_) return false;
    if (position_ + 1 >= rowCount_) {
        GoToEnd();
        return false;
    }
    if (position_ < 0) {
        current_ = first_;
        indexInBlock_ = 0;
    } else if (++indexInBlock_ >= current_->count) {
        current_ = current_->next;
        indexInBlock_ = 0;
    }
    ++position_;
    return true;
}

bool TRow::Prior()
{
    if (position_ < 0) return false;
    if (position_ == 0 || rowCount_ == 0) {
        Rewind();
        return false;
    }
    if (position_ >= rowCount_) {
        current_ = last_;
        indexInBlock_ = last_->count - 1;
    } else if (--indexInBlock_ < 0) {
        current_ = current_->prev;
        indexInBlock_ = current_->count - 1;
    }
    position_ = std::min(position_, rowCount_) - 1;
    return true;
}

std::uint8_t* TRow::CurrentRow()
{
    if (position_ < 0 || position_ >= rowCount_) throw rtl::Exception("no current row");
    return RowAt(current_, indexInBlock_);
}

std::uint8_t* TRow::NextRow()
{
    Next();
    if (position_ < 0 || position_ >= rowCount_) return nullptr;
    return CurrentRow();
}

void TRow::SetPosition(std::int32_t n)
{
    if (n < -1) throw rtl::Exception("Invalid row position: " + std::to_string(n));
    if (n == position_ || rowCount_ == 0) return;
    if (n >= rowCount_) {
        GoToEnd();
        return;
    }
    if (n == -1) {
        Rewind();
        return;
    }
    // Walk from whichever end is nearer.
    if (n < rowCount_ / 2) {
        Block* b = first_;
        std::int32_t base = 0;
        while (n >= base + b->count) {
            base += b->count;
            b = b->next;
        }
        current_ = b;
        indexInBlock_ = n - base;
    } else {
        Block* b = last_;
        std::int32_t base = rowCount_ - b->count;
        while (n < base) {
            b = b->prev;
            base -= b->count;
        }
        current_ = b;
        indexInBlock_ = n - base;
    }
    position_ = n;
}

void TRow::DeleteCurrent()
{
    if (position_ < 0) {
        Clear();
        return;
    }
    if (position_ >= rowCount_) return;
    for (std::int32_t i = indexInBlock_ + 1; i < current_->count; ++i) ReleaseRow(RowAt(current_, i));
    current_->count = indexInBlock_ + 1;
    Block* b = current_->next;
    while (b) {
        for (std::int32_t i = 0; i < b->count; ++i) ReleaseRow(RowAt(b, i));
        Block* next = b->next;
        std::free(b);
        b = next;
    }
    current_->next = nullptr;
    last_ = current_;
    rowCount_ = position_ + 1;
}

void TRow::SetRowCount(std::int32_t n)
{
    if (n < 0) n = 0;
    if (n < rowCount_) {
        SetPosition(n - 1);
        DeleteCurrent();
        return;
    }
    std::int32_t wish = n - rowCount_;
    bool atEnd = position_ >= rowCount_;
    while (rowCount_ < n) AppendRow(wish);
    if (atEnd) GoToEnd();
}

void TRow::Clear()
{
    Block* b = first_;
    while (b) {
        if (managed_)
            for (std::int32_t i = 0; i < b->count; ++i) ReleaseRow(RowAt(b, i));
        Block* next = b->next;
        std::free(b);
        b = next;
    }
    first_ = last_ = current_ = nullptr;
    rowCount_ = 0;
    position_ = -1;
    indexInBlock_ = 0;
}

std::int32_t TRow::BlockCount() const
{
    std::int32_t n = 0;
    for (Block* b = first_; b; b = b->next) ++n;
    return n;
}

std::int32_t TRow::BlockCapacity(std::int32_t index) const
{
    Block* b = first_;
    while (b && index-- > 0) b = b->next;
    return b ? b->capacity : 0;
}

void TRow::CheckInvariants() const
{
#ifndef NDEBUG
    std::int32_t total = 0;
    for (Block* b = first_; b; b = b->next) {
        assert(b->count <= b->capacity);
        assert(b->next == nullptr || b->count == b->capacity);
        total += b->count;
    }
    assert(total == rowCount_);
    assert(position_ >= -1 && position_ <= rowCount_);
#endif
}

// ---- values ----

void TRow::InitRow(std::uint8_t* row)
{
    std::memset(row, 0, static_cast<size_t>(rowSize_));
}

void TRow::ReleaseValue(std::uint8_t* row, std::int32_t col)
{
    const auto& d = defs_[col];
    std::uint8_t* slot = row + d.Offset;
    if (d.ValueType == kTagText || d.ValueType == kTagBlob) {
        auto len = Load<std::uint32_t>(slot);
        if (len >= static_cast<std::uint32_t>(kInlineText)) std::free(Load<char*>(slot + 4));
        Store<std::uint32_t>(slot, 0);
    } else if (d.ValueType == kTagAny) {
        delete Load<Variant*>(slot);
        Store<Variant*>(slot, nullptr);
    }
}

void TRow::ReleaseRow(std::uint8_t* row)
{
    if (!managed_) return;
    for (std::int32_t c = 0; c < ColumnCount(); ++c) ReleaseValue(row, c);
}

bool TRow::IsNull(const std::uint8_t* row, std::int32_t col) const
{
    Tag(col);
    auto word = Load<std::uint32_t>(row + (col / 32) * 4);
    return (word & (1u << (col % 32))) == 0;
}

void TRow::SetNull(std::uint8_t* row, std::int32_t col, bool null)
{
    Tag(col);
    std::uint8_t* at = row + (col / 32) * 4;
    auto word = Load<std::uint32_t>(at);
    if (null) {
        word &= ~(1u << (col % 32));
        ReleaseValue(row, col);
    } else {
        word |= 1u << (col % 32);
    }
    Store(at, word);
}

void TRow::StoreBytes(std::uint8_t* row, std::int32_t col, const void* p, std::int64_t n)
{
    if (n < 0 || n > std::numeric_limits<std::int32_t>::max() - 1) throw rtl::Exception("invalid byte count: " + std::to_string(n));
    std::uint8_t* slot = row + defs_[col].Offset;
    auto old = Load<std::uint32_t>(slot);
    auto len = static_cast<std::uint32_t>(n);
    char* dest;
    if (len < static_cast<std::uint32_t>(kInlineText)) {
        if (old >= static_cast<std::uint32_t>(kInlineText)) std::free(Load<char*>(slot + 4));
        dest = reinterpret_cast<char*>(slot + 4);
    } else if (old == len) {
        dest = Load<char*>(slot + 4);
    } else {
        auto* block = static_cast<char*>(std::malloc(len + 1));
        if (!block) throw std::bad_alloc();
        if (old >= static_cast<std::uint32_t>(kInlineText)) std::free(Load<char*>(slot + 4));
        Store<char*>(slot + 4, block);
        dest = block;
    }
    if (len) std::memcpy(dest, p, len);
    dest[len] = 0;
    Store(slot, len);
    SetNull(row, col, false);
}

void TRow::StoreVariant(std::uint8_t* row, std::int32_t col, const Variant& v)
{
    std::uint8_t* slot = row + defs_[col].Offset;
    auto* held = Load<Variant*>(slot);
    if (held) *held = v;
    else Store<Variant*>(slot, new Variant(v));
    SetNull(row, col, false);
}

std::string_view TRow::GetStrOrBytesAddr(const std::uint8_t* row, std::int32_t col) const
{
    std::int32_t tag = Tag(col);
    if (tag != kTagText && tag != kTagBlob) BadType(col, "GetStrOrBytesAddr");
    const std::uint8_t* slot = row + defs_[col].Offset;
    auto len = Load<std::uint32_t>(slot);
    const char* p = len < static_cast<std::uint32_t>(kInlineText) ? reinterpret_cast<const char*>(slot + 4)
                                                                  : Load<const char*>(slot + 4);
    return {p, len};
}

Variant TRow::Get(const std::uint8_t* row, std::int32_t col) const
{
    std::int32_t tag = Tag(col);
    if (IsNull(row, col)) return Variant::Null();
    const std::uint8_t* slot = row + defs_[col].Offset;
    switch (tag) {
    case kTagInteger: return IntVariant(Load<std::int64_t>(slot));
    case kTagFloat: return Variant(Load<double>(slot));
    case kTagText: return Variant(std::string(GetStrOrBytesAddr(row, col)));
    case kTagBlob: {
        auto s = GetStrOrBytesAddr(row, col);
        return rtl::VarArrayFromBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    }
    case kTagAny: {
        auto* v = Load<Variant*>(slot);
        return v ? *v : Variant();
    }
    case kTagBoolean: return Variant(Load<std::uint16_t>(slot) != 0);
    default:
        if (IsDateTag(tag)) return Variant(rtl::TDateTime(Load<double>(slot)));
        BadType(col, "Get");
    }
}

void TRow::Put(std::uint8_t* row, std::int32_t col, const Variant& v)
{
    std::int32_t tag = Tag(col);
    if (v.IsEmpty() || v.IsNull()) {
        SetNull(row, col, true);
        return;
    }
    switch (tag) {
    case kTagInteger: PutInt(row, col, rtl::VarToInt64(v)); return;
    case kTagFloat: PutFloat(row, col, rtl::VarToDouble(v)); return;
    case kTagText: PutStr(row, col, rtl::VarToStr(v)); return;
    case kTagBlob:
        if (v.IsArray() && rtl::VarArrayElementType(v) == rtl::varByte) {
            auto b = rtl::VarArrayBytes(v);
            PutBytes(row, col, b.data(), static_cast<std::int64_t>(b.size()));
        } else {
            std::string s = rtl::VarToStr(v);
            PutBytes(row, col, s.data(), static_cast<std::int64_t>(s.size()));
        }
        return;
    case kTagAny: StoreVariant(row, col, v); return;
    case kTagBoolean: PutBool(row, col, rtl::VarToBool(v)); return;
    default:
        if (IsDateTag(tag)) {
            PutDateTime(row, col, rtl::TDateTime(rtl::VarToDouble(v)));
            return;
        }
        BadType(col, "Put");
    }
}

std::int64_t TRow::GetInt(const std::uint8_t* row, std::int32_t col, std::int64_t def) const
{
    std::int32_t tag = Tag(col);
    if (tag != kTagInteger && tag != kTagFloat && tag != kTagAny && tag != kTagBoolean) BadType(col, "GetInt");
    if (IsNull(row, col)) return def;
    const std::uint8_t* slot = row + defs_[col].Offset;
    switch (tag) {
    case kTagInteger: return Load<std::int64_t>(slot);
    case kTagFloat: {
        double t = std::trunc(Load<double>(slot));
        if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18)) return def;
        return static_cast<std::int64_t>(t);
    }
    case kTagAny: {
        auto* v = Load<Variant*>(slot);
        return v ? rtl::VarToInt64(*v) : def;
    }
    default: return Load<std::uint16_t>(slot) != 0 ? 1 : 0;
    }
}

void TRow::PutInt(std::uint8_t* row, std::int32_t col, std::int64_t v)
{
    switch (Tag(col)) {
    case kTagInteger:
        Store(row + defs_[col].Offset, v);
        SetNull(row, col, false);
        return;
    case kTagText:
    case kTagBlob: {
        std::string s = std::to_string(v);
        StoreBytes(row, col, s.data(), static_cast<std::int64_t>(s.size()));
        return;
    }
    case kTagAny: StoreVariant(row, col, Variant(static_cast<long long>(v))); return;
    case kTagBoolean: PutBool(row, col, v != 0); return;
    default: BadType(col, "PutInt");
    }
}

std::string TRow::GetStr(const std::uint8_t* row, std::int32_t col) const
{
    std::int32_t tag = Tag(col);
    if (tag == kTagText || tag == kTagBlob) return IsNull(row, col) ? std::string() : std::string(GetStrOrBytesAddr(row, col));
    if (tag == kTagAny) {
        auto* v = Load<Variant*>(row + defs_[col].Offset);
        return v && !IsNull(row, col) ? rtl::VarToStr(*v) : std::string();
    }
    BadType(col, "GetStr");
}

std::string TRow::GetUtf8Str(const std::uint8_t* row, std::int32_t col) const
{
    std::int32_t tag = Tag(col);
    if (tag != kTagText && tag != kTagBlob && tag != kTagAny) BadType(col, "GetUtf8Str");
    // Texts are UTF-8 inside the system: the 8-bit and the UTF-8 forms agree.
    return GetStr(row, col);
}

void TRow::PutStr(std::uint8_t* row, std::int32_t col, std::string_view s)
{
    std::int32_t tag = Tag(col);
    if (tag == kTagText || tag == kTagBlob) StoreBytes(row, col, s.data(), static_cast<std::int64_t>(s.size()));
    else if (tag == kTagAny) StoreVariant(row, col, Variant(std::string(s)));
    else BadType(col, "PutStr");
}

void TRow::PutBytes(std::uint8_t* row, std::int32_t col, const void* p, std::int64_t n)
{
    std::int32_t tag = Tag(col);
    if (tag == kTagText || tag == kTagBlob) StoreBytes(row, col, p, n);
    else if (tag == kTagAny)
        StoreVariant(row, col, rtl::VarArrayFromBytes(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(p), static_cast<size_t>(n))));
    else BadType(col, "PutBytes");
}

void TRow::PutUtf8StrAsAnsi(std::uint8_t* row, std::int32_t col, const char* p, std::int64_t n)
{
    std::int32_t tag = Tag(col);
    if (tag != kTagText && tag != kTagBlob && tag != kTagAny) BadType(col, "PutUtf8StrAsAnsi");
    PutStr(row, col, std::string_view(p ? p : "", static_cast<size_t>(p ? n : 0)));
}

bool TRow::GetBool(const std::uint8_t* row, std::int32_t col) const
{
    Tag(col);
    return Load<std::uint16_t>(row + defs_[col].Offset) != 0;
}

void TRow::PutBool(std::uint8_t* row, std::int32_t col, bool v)
{
    Tag(col);
    Store<std::uint16_t>(row + defs_[col].Offset, v ? 1 : 0);
    SetNull(row, col, false);
}

double TRow::GetFloat(const std::uint8_t* row, std::int32_t col) const
{
    Tag(col);
    return Load<double>(row + defs_[col].Offset);
}

void TRow::PutFloat(std::uint8_t* row, std::int32_t col, double v)
{
    Tag(col);
    Store(row + defs_[col].Offset, v);
    SetNull(row, col, false);
}

rtl::TDateTime TRow::GetDateTime(const std::uint8_t* row, std::int32_t col) const { return rtl::TDateTime(GetFloat(row, col)); }
void TRow::PutDateTime(std::uint8_t* row, std::int32_t col, rtl::TDateTime v) { PutFloat(row, col, v.Value()); }

// ---- transfer ----

void TRow::StoreDate(std::uint8_t* row, std::int32_t col, const TSqlValue& v, bool forTime)
{
    std::int32_t tag = defs_[col].ValueType;
    if (forTime) {
        std::string text = v.StorageClass == kSqlInteger ? std::to_string(v.Int)
                           : v.StorageClass == kSqlFloat ? FloatText(v.Float)
                                                          : std::string(v.Text());
        if (text.empty()) SetNull(row, col, true);
        else PutFloat(row, col, SqliteStrToTime(text).Value());
        return;
    }
    switch (v.StorageClass) {
    case kSqlFloat:
        PutFloat(row, col, tag == kTagUnixTime ? UnixSecondsToDateTime(std::trunc(v.Float)).Value()
                                               : JulianToDateTime(v.Float).Value());
        return;
    case kSqlInteger:
        PutFloat(row, col, tag == kTagJulianDay ? JulianToDateTime(static_cast<double>(v.Int)).Value()
                                                : UnixSecondsToDateTime(static_cast<double>(v.Int)).Value());
        return;
    default:
        if (v.Length == 0) SetNull(row, col, true);
        else PutFloat(row, col, SqliteStrToDateTime(v.Text()).Value());
    }
}

namespace {
TSqlValue StatementValue(sqlite3_stmt* stmt, int i)
{
    TSqlValue v;
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        v.StorageClass = kSqlInteger;
        v.Int = sqlite3_column_int64(stmt, i);
        break;
    case SQLITE_FLOAT:
        v.StorageClass = kSqlFloat;
        v.Float = sqlite3_column_double(stmt, i);
        break;
    case SQLITE_TEXT:
        v.StorageClass = kSqlText;
        v.Ptr = sqlite3_column_text(stmt, i);
        v.Length = sqlite3_column_bytes(stmt, i);
        break;
    case SQLITE_BLOB:
        v.StorageClass = kSqlBlob;
        v.Ptr = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
        v.Length = sqlite3_column_bytes(stmt, i);
        break;
    default: break;
    }
    return v;
}
}  // namespace

void TRow::PutRow(sqlite3_stmt* stmt, std::uint8_t* row)
{
    int n = std::min(sqlite3_column_count(stmt), ColumnCount());
    for (int c = 0; c < n; ++c) {
        TSqlValue v = StatementValue(stmt, c);
        if (v.StorageClass == kSqlNull) {
            SetNull(row, c, true);
            continue;
        }
        std::int32_t tag = defs_[c].ValueType;
        switch (tag) {
        case kTagInteger: PutInt(row, c, sqlite3_column_int64(stmt, c)); break;
        case kTagFloat: PutFloat(row, c, sqlite3_column_double(stmt, c)); break;
        case kTagText: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            PutUtf8StrAsAnsi(row, c, p, sqlite3_column_bytes(stmt, c));
            break;
        }
        case kTagBlob: {
            const void* p = sqlite3_column_blob(stmt, c);
            PutBytes(row, c, p, sqlite3_column_bytes(stmt, c));
            break;
        }
        case kTagAny:
            if (v.StorageClass == kSqlInteger) StoreVariant(row, c, IntVariant(v.Int));
            else if (v.StorageClass == kSqlFloat) StoreVariant(row, c, Variant(v.Float));
            else if (v.StorageClass == kSqlText) StoreVariant(row, c, Variant(std::string(v.Text())));
            else StoreVariant(row, c, rtl::VarArrayFromBytes(std::span<const std::uint8_t>(v.Ptr, static_cast<size_t>(v.Length))));
            break;
        case kTagTime: StoreDate(row, c, v, true); break;
        case kTagBoolean: PutBool(row, c, sqlite3_column_int64(stmt, c) != 0); break;
        default:
            if (IsDateTag(tag)) StoreDate(row, c, v, false);
            else throw rtl::Exception("bad col type: " + SqlValueTypeName(tag));
        }
    }
}

void TRow::ReadRow(TValueCursor& r, std::uint8_t* row)
{
    for (std::int32_t c = 0; c < ColumnCount(); ++c) {
        TSqlValue v = ReadValue(r);
        if (v.StorageClass == kSqlNull) {
            SetNull(row, c, true);
            continue;
        }
        bool isText = v.StorageClass == kSqlText || v.StorageClass == kSqlBlob;
        std::int32_t tag = defs_[c].ValueType;
        switch (tag) {
        case kTagInteger:
            if (v.StorageClass == kSqlInteger) PutInt(row, c, v.Int);
            else if (v.StorageClass == kSqlFloat) {
                double t = std::trunc(v.Float);
                if (!(t >= -9.2233720368547758e18 && t < 9.2233720368547758e18))
                    throw rtl::EConvertError("'" + FloatText(v.Float) + "' is not a valid integer value");
                PutInt(row, c, static_cast<std::int64_t>(t));
            } else PutInt(row, c, v.Length == 0 ? 0 : rtl::StrToInt64(v.Text()));
            break;
        case kTagFloat:
            if (v.StorageClass == kSqlInteger) PutFloat(row, c, static_cast<double>(v.Int));
            else if (v.StorageClass == kSqlFloat) PutFloat(row, c, v.Float);
            else if (v.Length == 0) PutFloat(row, c, 0);
            else {
                double d = 0;
                if (!rtl::TryStrToFloat(v.Text(), d, PointFormatSettings()))
                    throw rtl::EConvertError("'" + std::string(v.Text()) + "' is not a valid floating point value");
                PutFloat(row, c, d);
            }
            break;
        case kTagText:
        case kTagBlob: {
            std::string text = v.StorageClass == kSqlInteger ? std::to_string(v.Int)
                               : v.StorageClass == kSqlFloat ? FloatText(v.Float)
                                                              : std::string(v.Text());
            if (tag == kTagText) PutUtf8StrAsAnsi(row, c, text.data(), static_cast<std::int64_t>(text.size()));
            else PutBytes(row, c, text.data(), static_cast<std::int64_t>(text.size()));
            break;
        }
        case kTagAny:
            if (v.StorageClass == kSqlInteger) StoreVariant(row, c, IntVariant(v.Int));
            else if (v.StorageClass == kSqlFloat) StoreVariant(row, c, Variant(v.Float));
            else PutUtf8StrAsAnsi(row, c, reinterpret_cast<const char*>(v.Ptr), v.Length);
            break;
        case kTagTime: StoreDate(row, c, v, true); break;
        case kTagBoolean:
            if (!isText) PutBool(row, c, v.StorageClass == kSqlInteger ? v.Int != 0 : v.Float != 0);
            else if (v.Length == 0) PutBool(row, c, false);
            else {
                char first = static_cast<char>(v.Ptr[0]);
                PutBool(row, c, !(first == '0' || first == 'f' || first == 'n'));
            }
            break;
        default:
            if (IsDateTag(tag)) StoreDate(row, c, v, false);
            else throw rtl::Exception("unknown col type: " + std::to_string(tag));
        }
    }
}

void TRow::ReadRow(core::TByteSlice& r, std::uint8_t* row)
{
    TValueCursor c{r.bytes.data() + r.pos, r.bytes.data() + r.len};
    ReadRow(c, row);
    r.pos = static_cast<std::int32_t>(c.p - r.bytes.data());
}

void TRow::WriteRow(core::TByteSlice& w, const std::uint8_t* row, std::int32_t n) const
{
    n = std::min(n, ColumnCount());
    for (std::int32_t c = 0; c < n; ++c) {
        if (IsNull(row, c)) {
            WriteNullValue(w);
            continue;
        }
        const std::uint8_t* slot = row + defs_[c].Offset;
        std::int32_t tag = defs_[c].ValueType;
        switch (tag) {
        case kTagInteger: WriteIntValue(w, Load<std::int64_t>(slot)); break;
        case kTagFloat: WriteFloatValue(w, Load<double>(slot)); break;
        case kTagText: {
            auto s = GetStrOrBytesAddr(row, c);
            WriteAnsiTextValue(w, s.data(), static_cast<std::int64_t>(s.size()));
            break;
        }
        case kTagBlob: {
            auto s = GetStrOrBytesAddr(row, c);
            WriteBlobValue(w, s.data(), static_cast<std::int64_t>(s.size()));
            break;
        }
        case kTagAny: {
            auto* v = Load<Variant*>(slot);
            WriteVariantValue(w, v ? *v : Variant());
            break;
        }
        case kTagDateTime: WriteUtf8TextValue(w, DateTimeToSqliteStr(rtl::TDateTime(Load<double>(slot)))); break;
        case kTagDate: WriteUtf8TextValue(w, DateToSqliteStr(rtl::TDateTime(Load<double>(slot)))); break;
        case kTagTime: WriteUtf8TextValue(w, TimeToSqliteStr(rtl::TDateTime(Load<double>(slot)))); break;
        case kTagBoolean: WriteIntValue(w, Load<std::uint16_t>(slot) != 0 ? 1 : 0); break;
        case kTagJulianDay: WriteFloatValue(w, DateTimeToJulian(rtl::TDateTime(Load<double>(slot)))); break;
        case kTagUnixTime:
            WriteIntValue(w, std::llround(DateTimeToUnixSeconds(rtl::TDateTime(Load<double>(slot)))));
            break;
        default: throw rtl::Exception("unsupported column type " + std::to_string(tag));
        }
    }
}

}  // namespace data
