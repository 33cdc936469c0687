// Storage of variants and their arrays. The conversion and comparison rules
// are in variant_convert.cpp; array stores call into them to keep elements
// in the array's element kind.
//
// Arrays share one VarArrayData between copies. Anything that changes an
// array goes through MutableArray, which makes the variant's own copy first
// when another variant still shares it; reading never copies. Byte arrays
// keep their elements packed, because blobs travel as byte arrays and a
// Variant per byte would cost forty-odd bytes each.
#include "platform/rtl/variant.h"

#include <new>

#include "platform/rtl/variant_convert.h"

namespace rtl {

struct VarArrayData {
    TVarType elemType = varVariant;
    std::int32_t low = 0;
    std::vector<Variant> items;       // every element kind but varByte
    std::vector<std::uint8_t> bytes;  // varByte

    std::int64_t Count() const {
        return elemType == varByte ? static_cast<std::int64_t>(bytes.size())
                                   : static_cast<std::int64_t>(items.size());
    }
    std::int32_t High() const { return static_cast<std::int32_t>(low + Count() - 1); }
};

namespace {

[[noreturn]] void InvalidOp() { throw EVariantInvalidOp("Invalid variant operation"); }
[[noreturn]] void NotAnArray() { throw EVariantNotAnArrayError("Variant is not an array"); }
[[noreturn]] void BadIndex() { throw EVariantBadIndexError("Variant or safe array index out of bounds"); }
[[noreturn]] void ArrayCreateError() { throw EVariantArrayCreateError("Error creating variant or safe array"); }

bool IsValidElementType(TVarType t)
{
    switch (t) {
    case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
    case varDate: case varOleStr: case varDispatch: case varError: case varBoolean:
    case varVariant: case varUnknown: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varString:
        return true;
    default:
        return false;
    }
}

// The value a new element of the kind holds.
Variant ZeroOf(TVarType t)
{
    switch (t) {
    case varSmallint: return Variant(static_cast<short>(0));
    case varInteger: return Variant(0);
    case varSingle: return Variant(0.0f);
    case varDouble: return Variant(0.0);
    case varCurrency: return Variant(Currency());
    case varDate: return Variant(TDateTime());
    case varOleStr: return Variant::WideStr("");
    case varDispatch: return Variant::Dispatch(nullptr);
    case varError: return Variant::Error(0);
    case varBoolean: return Variant(false);
    case varUnknown: return Variant(static_cast<IInterface*>(nullptr));
    case varShortInt: return Variant(static_cast<signed char>(0));
    case varByte: return Variant(static_cast<unsigned char>(0));
    case varWord: return Variant(static_cast<unsigned short>(0));
    case varLongWord: return Variant(0u);
    case varInt64: return Variant(0LL);
    case varString: return Variant(std::string());
    default: return Variant();
    }
}

void Resize(VarArrayData& a, std::int64_t count)
{
    try {
        if (a.elemType == varByte) {
            a.bytes.resize(static_cast<size_t>(count));
        } else {
            a.items.resize(static_cast<size_t>(count), ZeroOf(a.elemType));
        }
    } catch (const std::bad_alloc&) {
        ArrayCreateError();
    } catch (const std::length_error&) {
        ArrayCreateError();
    }
}

}  // namespace

struct VariantAccess {
    static Variant MakeArray(TVarType elemType, std::shared_ptr<VarArrayData> data)
    {
        return Variant(static_cast<TVarType>(varArray | elemType), std::move(data));
    }
    static const VarArrayData& Array(const Variant& v)
    {
        if (!v.IsArray()) NotAnArray();
        return *std::get<std::shared_ptr<VarArrayData>>(v.value_);
    }
    static VarArrayData& MutableArray(Variant& v)
    {
        if (!v.IsArray()) NotAnArray();
        auto& data = std::get<std::shared_ptr<VarArrayData>>(v.value_);
        if (data.use_count() > 1) data = std::make_shared<VarArrayData>(*data);
        return *data;
    }
};

// --- Variant ---------------------------------------------------------------

Variant Variant::Null() { return Variant(varNull, std::monostate{}); }
Variant Variant::WideStr(std::string utf8) { return Variant(varOleStr, std::move(utf8)); }
Variant Variant::Dispatch(IntfPtr<IInterface> p) { return Variant(varDispatch, std::move(p)); }
Variant Variant::Error(std::int32_t code) { return Variant(varError, std::int64_t{code}); }

std::int64_t Variant::IntValue() const
{
    switch (vtype_) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return std::get<std::int64_t>(value_);
    default:
        InvalidOp();
    }
}

double Variant::FloatValue() const
{
    if (vtype_ != varSingle && vtype_ != varDouble && vtype_ != varDate) InvalidOp();
    return std::get<double>(value_);
}

Currency Variant::CurrencyValue() const
{
    if (vtype_ != varCurrency) InvalidOp();
    return std::get<Currency>(value_);
}

TDateTime Variant::DateValue() const
{
    if (vtype_ != varDate) InvalidOp();
    return TDateTime(std::get<double>(value_));
}

bool Variant::BoolValue() const
{
    if (vtype_ != varBoolean) InvalidOp();
    return std::get<bool>(value_);
}

const std::string& Variant::StrValue() const
{
    if (vtype_ != varString && vtype_ != varOleStr) InvalidOp();
    return std::get<std::string>(value_);
}

IInterface* Variant::IntfValue() const
{
    if (vtype_ != varUnknown && vtype_ != varDispatch) InvalidOp();
    return std::get<IntfPtr<IInterface>>(value_).Get();
}

std::int32_t Variant::ErrorValue() const
{
    if (vtype_ != varError) InvalidOp();
    return static_cast<std::int32_t>(std::get<std::int64_t>(value_));
}

// --- kind tests --------------------------------------------------------------

bool VarIsStr(const Variant& v) { return v.VType() == varString || v.VType() == varOleStr; }

bool VarIsOrdinal(const Variant& v)
{
    switch (v.VType()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
        return true;
    default:
        return false;
    }
}

bool VarIsFloat(const Variant& v)
{
    return v.VType() == varSingle || v.VType() == varDouble || v.VType() == varCurrency;
}

bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }

// --- arrays ------------------------------------------------------------------

Variant VarArrayCreate(std::int32_t low, std::int32_t high, TVarType elemType)
{
    std::int64_t count = std::int64_t{high} - low + 1;
    if (!IsValidElementType(elemType) || count < 0) ArrayCreateError();
    auto data = std::make_shared<VarArrayData>();
    data->elemType = elemType;
    data->low = low;
    Resize(*data, count);
    return VariantAccess::MakeArray(elemType, std::move(data));
}

Variant VarArrayOf(std::span<const Variant> values)
{
    auto data = std::make_shared<VarArrayData>();
    data->elemType = varVariant;
    data->items.assign(values.begin(), values.end());
    return VariantAccess::MakeArray(varVariant, std::move(data));
}

Variant VarArrayOf(std::initializer_list<Variant> values)
{
    return VarArrayOf(std::span<const Variant>(values.begin(), values.size()));
}

Variant VarArrayFromBytes(std::span<const std::uint8_t> bytes)
{
    auto data = std::make_shared<VarArrayData>();
    data->elemType = varByte;
    data->bytes.assign(bytes.begin(), bytes.end());
    return VariantAccess::MakeArray(varByte, std::move(data));
}

int VarArrayDimCount(const Variant& v) { return v.IsArray() ? 1 : 0; }

std::int32_t VarArrayLowBound(const Variant& v, int dim)
{
    const VarArrayData& a = VariantAccess::Array(v);
    if (dim != 1) BadIndex();
    return a.low;
}

std::int32_t VarArrayHighBound(const Variant& v, int dim)
{
    const VarArrayData& a = VariantAccess::Array(v);
    if (dim != 1) BadIndex();
    return a.High();
}

TVarType VarArrayElementType(const Variant& v) { return VariantAccess::Array(v).elemType; }

Variant VarArrayGet(const Variant& array, std::int32_t index)
{
    const VarArrayData& a = VariantAccess::Array(array);
    std::int64_t at = std::int64_t{index} - a.low;
    if (at < 0 || at >= a.Count()) BadIndex();
    if (a.elemType == varByte) return Variant(static_cast<unsigned char>(a.bytes[static_cast<size_t>(at)]));
    return a.items[static_cast<size_t>(at)];
}

void VarArrayPut(Variant& array, const Variant& value, std::int32_t index)
{
    const VarArrayData& peek = VariantAccess::Array(array);
    std::int64_t at = std::int64_t{index} - peek.low;
    if (at < 0 || at >= peek.Count()) BadIndex();
    // Convert before detaching, so that a failed conversion leaves the array
    // (and the variants sharing it) untouched.
    Variant stored = peek.elemType == varVariant ? value : VarAsType(value, peek.elemType);
    VarArrayData& a = VariantAccess::MutableArray(array);
    if (a.elemType == varByte) {
        a.bytes[static_cast<size_t>(at)] = static_cast<std::uint8_t>(stored.IntValue());
    } else {
        a.items[static_cast<size_t>(at)] = std::move(stored);
    }
}

void VarArrayRedim(Variant& array, std::int32_t highBound)
{
    const VarArrayData& peek = VariantAccess::Array(array);
    std::int64_t count = std::int64_t{highBound} - peek.low + 1;
    if (count < 0) BadIndex();
    if (count == peek.Count()) return;
    Resize(VariantAccess::MutableArray(array), count);
}

std::span<const std::uint8_t> VarArrayBytes(const Variant& array)
{
    if (array.VType() != (varArray | varByte)) {
        throw EVariantTypeCast("Could not convert variant of type (" + VarTypeAsText(array.VType()) +
                               ") into type (" + VarTypeAsText(varArray | varByte) + ")");
    }
    return VariantAccess::Array(array).bytes;
}

}  // namespace rtl
