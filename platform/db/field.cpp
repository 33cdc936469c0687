// Field values: native forms (db_types.h) <-> Variant, and the typed
// accessors on top. Conversions between kinds follow the Delphi rules of
// variant_convert.h.
#include "platform/db/field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/db/dataset.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_datetime.h"
#include "platform/rtl/text.h"
#include "platform/rtl/variant_convert.h"

namespace db {

using rtl::Variant;

namespace {

// A field value's native bytes, zeroed: on the stack for the usual sizes,
// since a read or write of one value should not cost an allocation.
class FieldDataBuffer {
public:
    explicit FieldDataBuffer(int size)
    {
        if (size > static_cast<int>(sizeof(small_)))
            big_.assign(static_cast<size_t>(size), 0);
    }
    std::uint8_t* data() { return big_.empty() ? small_ : big_.data(); }

private:
    std::uint8_t small_[64] = {};
    std::vector<std::uint8_t> big_;
};

}  // namespace

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required)
{
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.Required = required;
    d.FieldNo = Count() + 1;
    items_.push_back(std::move(d));
    return items_.back();
}

int TFieldDefs::IndexOf(const std::string& name) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (rtl::text::SameText(items_[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

const TFieldDef* TFieldDefs::Find(const std::string& name) const
{
    int i = IndexOf(name);
    return i < 0 ? nullptr : &items_[static_cast<size_t>(i)];
}

TField::TField(TFieldType type, int size) : dataType_(type), size_(size)
{
    if ((type == TFieldType::ftString || type == TFieldType::ftFixedChar || type == TFieldType::ftWideString) &&
        size_ == 0)
        size_ = 20;
    if (type == TFieldType::ftGuid)
        size_ = 16;
}

TField::~TField() = default;

int TField::Index() const
{
    if (!dataSet_)
        return -1;
    for (int i = 0; i < dataSet_->FieldCount(); ++i)
        if (&dataSet_->Fields(i) == this)
            return i;
    return -1;
}

int TField::GetDisplayWidth() const
{
    if (DisplayWidth > 0)
        return DisplayWidth;
    switch (dataType_) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString: return size_;
    case TFieldType::ftGuid: return 38;
    case TFieldType::ftBoolean: return 5;
    case TFieldType::ftDate:
    case TFieldType::ftTime: return 10;
    case TFieldType::ftDateTime: return 18;
    default: return 10;
    }
}

bool TField::IsIndexField() const { return dataSet_ && dataSet_->GetIsIndexField(*this); }

bool TField::CanModify() const
{
    return !ReadOnly && dataSet_ && dataSet_->CanModify();
}

bool TField::GetData(void* buffer) const
{
    if (!dataSet_)
        DatabaseError("Field '" + FieldName + "' has no dataset");
    TDataSet::UseGuard guard(*dataSet_);
    return dataSet_->GetFieldData(*this, buffer);
}

void TField::SetData(const void* buffer)
{
    if (!dataSet_)
        DatabaseError("Field '" + FieldName + "' has no dataset");
    TDataSet::UseGuard guard(*dataSet_);
    if (buffer)
        Validate(buffer);
    if (!OnValidate) {
        dataSet_->SetFieldData(*this, buffer);
        return;
    }
    // The handler judges the new value, so the field reads it meanwhile; a
    // refusal puts the old one back.
    std::vector<std::uint8_t> old(static_cast<std::size_t>(std::max(DataSize(), 1)));
    const bool hadValue = dataSet_->GetFieldData(*this, old.data());
    dataSet_->SetFieldData(*this, buffer);
    try {
        OnValidate(*this);
    } catch (...) {
        dataSet_->SetFieldData(*this, hadValue ? old.data() : nullptr);
        throw;
    }
}

void TField::Validate(const void* buffer)
{
    if (MinValue == 0 && MaxValue == 0)
        return;
    Variant v = NativeToVariant(dataType_, size_, buffer);
    if (!VarIsNumeric(v))
        return;
    double d = rtl::VarToDouble(v);
    if (d < MinValue || d > MaxValue)
        DatabaseError(rtl::Format("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                                  {rtl::FloatToStr(d), DisplayName(), rtl::FloatToStr(MinValue),
                                   rtl::FloatToStr(MaxValue)}));
}

bool TField::IsNull() const
{
    if (IsBlob())
        return AsString().empty();
    FieldDataBuffer buf(DataSize());
    return !GetData(buf.data());
}

Variant TField::NativeToVariant(TFieldType type, int size, const void* data)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        size_t n = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(size));
        return Variant(rtl::codec::ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n)));
    }
    case TFieldType::ftWideString: {
        std::u16string w;
        for (int i = 0; i < size; ++i) {
            char16_t c = static_cast<char16_t>(p[i * 2] | (p[i * 2 + 1] << 8));
            if (c == 0)
                break;
            w.push_back(c);
        }
        return Variant::WideStr(rtl::codec::Utf16ToUtf8(w));
    }
    case TFieldType::ftSmallint: { std::int16_t v; std::memcpy(&v, p, 2); return Variant(static_cast<short>(v)); }
    case TFieldType::ftWord: { std::uint16_t v; std::memcpy(&v, p, 2); return Variant(static_cast<int>(v)); }
    case TFieldType::ftBoolean: { std::int16_t v; std::memcpy(&v, p, 2); return Variant(v != 0); }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: { std::int32_t v; std::memcpy(&v, p, 4); return Variant(static_cast<int>(v)); }
    case TFieldType::ftLargeint: { std::int64_t v; std::memcpy(&v, p, 8); return Variant(static_cast<long long>(v)); }
    case TFieldType::ftFloat: { double v; std::memcpy(&v, p, 8); return Variant(v); }
    case TFieldType::ftCurrency: { double v; std::memcpy(&v, p, 8); return Variant(rtl::Currency::FromDouble(v)); }
    case TFieldType::ftBCD: { std::int64_t v; std::memcpy(&v, p, 8); return Variant(rtl::Currency::FromRaw(v)); }
    case TFieldType::ftDate: { std::int32_t v; std::memcpy(&v, p, 4); return Variant(rtl::TDateTime(v)); }
    case TFieldType::ftTime: { std::int32_t v; std::memcpy(&v, p, 4); return Variant(rtl::TDateTime(v / rtl::kMsecsPerDay)); }
    case TFieldType::ftDateTime: { double v; std::memcpy(&v, p, 8); return Variant(rtl::TDateTime(v)); }
    case TFieldType::ftBytes:
    case TFieldType::ftGuid:
        return rtl::VarArrayFromBytes({p, static_cast<size_t>(NativeDataSize(type, size))});
    case TFieldType::ftVarBytes: {
        std::uint16_t n; std::memcpy(&n, p, 2);
        return rtl::VarArrayFromBytes({p + 2, std::min<size_t>(n, static_cast<size_t>(size))});
    }
    default: return Variant::Null();
    }
}

namespace {

std::vector<std::uint8_t> VariantBytes(const Variant& v)
{
    if (v.IsArray()) {
        auto s = rtl::VarArrayBytes(v);
        return {s.begin(), s.end()};
    }
    std::string s = rtl::VarToStr(v);
    return {s.begin(), s.end()};
}

}  // namespace

void TField::VariantToNative(TFieldType type, int size, const Variant& value, void* out,
                             const std::string& fieldName)
{
    auto* p = static_cast<std::uint8_t*>(out);
    std::memset(p, 0, static_cast<size_t>(NativeDataSize(type, size)));
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: {
        std::string bytes = rtl::codec::FromUtf8(rtl::VarToStr(value));
        std::memcpy(p, bytes.data(), std::min(bytes.size(), static_cast<size_t>(size)));
        return;
    }
    case TFieldType::ftWideString: {
        std::u16string w = rtl::codec::Utf8ToUtf16(rtl::VarToStr(value));
        for (size_t i = 0; i < w.size() && i < static_cast<size_t>(size); ++i) {
            p[i * 2] = static_cast<std::uint8_t>(w[i] & 0xFF);
            p[i * 2 + 1] = static_cast<std::uint8_t>(w[i] >> 8);
        }
        return;
    }
    case TFieldType::ftSmallint: {
        std::int32_t v = rtl::VarToInt(value);
        if (v < -32768 || v > 32767)
            throw rtl::ERangeError(rtl::Format("%d is not a valid value for field '%s'", {v, fieldName}));
        std::int16_t s = static_cast<std::int16_t>(v);
        std::memcpy(p, &s, 2);
        return;
    }
    case TFieldType::ftWord: {
        std::int32_t v = rtl::VarToInt(value);
        if (v < 0 || v > 65535)
            throw rtl::ERangeError(rtl::Format("%d is not a valid value for field '%s'", {v, fieldName}));
        std::uint16_t s = static_cast<std::uint16_t>(v);
        std::memcpy(p, &s, 2);
        return;
    }
    case TFieldType::ftBoolean: {
        std::int16_t s = rtl::VarToBool(value) ? 1 : 0;
        std::memcpy(p, &s, 2);
        return;
    }
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc: { std::int32_t v = rtl::VarToInt(value); std::memcpy(p, &v, 4); return; }
    case TFieldType::ftLargeint: { std::int64_t v = rtl::VarToInt64(value); std::memcpy(p, &v, 8); return; }
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: {
        double v = value.VType() == rtl::varCurrency ? value.CurrencyValue().ToDouble() : rtl::VarToDouble(value);
        std::memcpy(p, &v, 8);
        return;
    }
    case TFieldType::ftBCD: { std::int64_t v = rtl::VarToCurrency(value).Raw(); std::memcpy(p, &v, 8); return; }
    case TFieldType::ftDate: {
        std::int32_t v = static_cast<std::int32_t>(std::floor(rtl::VarToDateTime(value).Value()));
        std::memcpy(p, &v, 4);
        return;
    }
    case TFieldType::ftTime: {
        double d = rtl::VarToDateTime(value).Value();
        double frac = std::fabs(d - std::trunc(d));
        std::int32_t v = static_cast<std::int32_t>(std::llround(frac * rtl::kMsecsPerDay)) % 86400000;
        std::memcpy(p, &v, 4);
        return;
    }
    case TFieldType::ftDateTime: { double v = rtl::VarToDateTime(value).Value(); std::memcpy(p, &v, 8); return; }
    case TFieldType::ftBytes:
    case TFieldType::ftGuid: {
        auto b = VariantBytes(value);
        std::memcpy(p, b.data(), std::min(b.size(), static_cast<size_t>(NativeDataSize(type, size))));
        return;
    }
    case TFieldType::ftVarBytes: {
        auto b = VariantBytes(value);
        std::uint16_t n = static_cast<std::uint16_t>(std::min(b.size(), static_cast<size_t>(size)));
        std::memcpy(p, &n, 2);
        std::memcpy(p + 2, b.data(), n);
        return;
    }
    default:
        DatabaseError(rtl::Format("Cannot access field '%s' as type %s", {fieldName, FieldTypeName(type)}));
    }
}

Variant TField::AsVariant() const
{
    if (IsBlob()) {
        auto stream = dataSet_->CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead);
        stream->SetPosition(0);
        std::string s = stream->ReadBytes(stream->Size());
        if (s.empty())
            return Variant::Null();
        return Variant(std::move(s));
    }
    FieldDataBuffer buf(DataSize());
    if (!GetData(buf.data()))
        return Variant::Null();
    return NativeToVariant(dataType_, size_, buf.data());
}

void TField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    if (IsBlob()) {
        SetAsString(rtl::VarToStr(value));
        return;
    }
    // A value of the field's own kind is its native form as it stands (the
    // bytes VariantToNative gives it): a loader that fills tens of thousands
    // of rows spent most of its time in the general conversion.
    if (dataType_ == TFieldType::ftInteger && value.VType() == rtl::varInteger) {
        const auto v = static_cast<std::int32_t>(value.IntValue());
        SetData(&v);
        return;
    }
    if ((dataType_ == TFieldType::ftFloat && value.VType() == rtl::varDouble) ||
        (dataType_ == TFieldType::ftDateTime && value.VType() == rtl::varDate)) {
        const double v = value.FloatValue();
        SetData(&v);
        return;
    }
    FieldDataBuffer buf(DataSize());
    try {
        VariantToNative(dataType_, size_, value, buf.data(), DisplayName());
    } catch (const rtl::EVariantError&) {
        throw rtl::EConvertError(rtl::Format("'%s' is not a valid value for field '%s'",
                                             {rtl::VarToStr(value), DisplayName()}));
    }
    SetData(buf.data());
}

std::string TField::AsString() const
{
    if (IsBlob()) {
        auto stream = dataSet_->CreateBlobStream(const_cast<TField&>(*this), TBlobStreamMode::bmRead);
        stream->SetPosition(0);
        return stream->ReadBytes(stream->Size());
    }
    Variant v = AsVariant();
    if (v.IsNull())
        return {};
    if (v.IsArray()) {
        auto b = rtl::VarArrayBytes(v);
        return std::string(b.begin(), b.end());
    }
    if (dataType_ == TFieldType::ftDate)
        return rtl::DateToStr(v.DateValue());
    if (dataType_ == TFieldType::ftTime)
        return rtl::TimeToStr(v.DateValue());
    return rtl::VarToStr(v);
}

void TField::SetAsString(const std::string& value)
{
    if (IsBlob()) {
        auto stream = dataSet_->CreateBlobStream(*this, TBlobStreamMode::bmWrite);
        stream->WriteBytes(value);
        return;
    }
    if (value.empty() && !IsStringType(dataType_) && dataType_ != TFieldType::ftWideString) {
        Clear();
        return;
    }
    switch (dataType_) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        rtl::TDateTime t;
        bool ok = dataType_ == TFieldType::ftDate   ? rtl::TryStrToDate(value, t)
                  : dataType_ == TFieldType::ftTime ? rtl::TryStrToTime(value, t)
                                                    : rtl::TryStrToDateTime(value, t);
        if (!ok)
            throw rtl::EConvertError(rtl::Format("'%s' is not a valid date and time", {value}));
        SetAsVariant(Variant(t));
        return;
    }
    case TFieldType::ftBoolean: {
        std::string t = "True", f = "False";
        if (!DisplayValues.empty()) {
            auto parts = rtl::text::Split(DisplayValues, ';');
            t = parts[0];
            f = parts.size() > 1 ? parts[1] : std::string();
        }
        if (rtl::text::SameText(value, t) || (!t.empty() && rtl::text::SameText(value, rtl::text::Left(t, rtl::text::Length(value)))))
            SetAsBoolean(true);
        else if (rtl::text::SameText(value, f) || (!f.empty() && rtl::text::SameText(value, rtl::text::Left(f, rtl::text::Length(value)))))
            SetAsBoolean(false);
        else
            throw rtl::EConvertError(rtl::Format("'%s' is not a valid boolean value for field '%s'", {value, DisplayName()}));
        return;
    }
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftGuid:
        SetAsVariant(rtl::VarArrayFromBytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()}));
        return;
    default:
        SetAsVariant(Variant(value));
    }
}

std::int32_t TField::AsInteger() const
{
    Variant v = AsVariant();
    return v.IsNull() ? 0 : rtl::VarToInt(v);
}

std::int64_t TField::AsLargeInt() const
{
    Variant v = AsVariant();
    return v.IsNull() ? 0 : rtl::VarToInt64(v);
}

double TField::AsFloat() const
{
    Variant v = AsVariant();
    return v.IsNull() ? 0.0 : rtl::VarToDouble(v);
}

rtl::Currency TField::AsCurrency() const
{
    Variant v = AsVariant();
    return v.IsNull() ? rtl::Currency() : rtl::VarToCurrency(v);
}

bool TField::AsBoolean() const
{
    Variant v = AsVariant();
    return v.IsNull() ? false : rtl::VarToBool(v);
}

rtl::TDateTime TField::AsDateTime() const
{
    Variant v = AsVariant();
    return v.IsNull() ? rtl::TDateTime() : rtl::VarToDateTime(v);
}

std::string TField::GetTextFor(bool display) const
{
    std::string text;
    if (IsBlob()) {
        const char* word = dataType_ == TFieldType::ftGraphic ? "graphic"
                           : (dataType_ == TFieldType::ftMemo || dataType_ == TFieldType::ftFmtMemo) ? "memo"
                                                                                                     : "blob";
        text = "(" + (IsNull() ? std::string(word) : rtl::text::Upper(word)) + ")";
    } else {
        Variant v = AsVariant();
        if (!v.IsNull()) {
            const std::string& fmt = display || EditFormat.empty() ? DisplayFormat : EditFormat;
            switch (dataType_) {
            case TFieldType::ftBoolean: {
                bool b = v.BoolValue();
                if (DisplayValues.empty()) {
                    text = b ? "True" : "False";
                } else {
                    auto parts = rtl::text::Split(DisplayValues, ';');
                    text = b ? parts[0] : (parts.size() > 1 ? parts[1] : std::string());
                }
                break;
            }
            case TFieldType::ftFloat:
            case TFieldType::ftCurrency:
            case TFieldType::ftBCD:
            case TFieldType::ftSmallint:
            case TFieldType::ftInteger:
            case TFieldType::ftWord:
            case TFieldType::ftAutoInc:
            case TFieldType::ftLargeint:
                if (!fmt.empty())
                    text = rtl::FormatFloat(fmt, rtl::VarToDouble(v));
                else
                    text = AsString();
                break;
            case TFieldType::ftDate:
            case TFieldType::ftTime:
            case TFieldType::ftDateTime:
                text = fmt.empty() || !display ? AsString() : rtl::FormatDateTime(fmt, v.DateValue());
                if (fmt.empty() && dataType_ == TFieldType::ftDateTime)
                    text = rtl::DateTimeToStr(v.DateValue());
                break;
            default:
                text = AsString();
            }
        }
    }
    if (OnGetText)
        OnGetText(const_cast<TField&>(*this), text, display);
    return text;
}

void TField::SetText(const std::string& text)
{
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    SetAsString(text);
}

Variant TField::OldValue() const
{
    if (!dataSet_)
        return Variant();
    return dataSet_->GetStateFieldValue(TDataSetState::dsOldValue, *this);
}

}  // namespace db
