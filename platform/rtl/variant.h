// Variant: the tagged dynamic value of containers, serializations, JSON, the
// byte encoding and the expression language, in the model of Delphi's
// Variant.
//
// Before changing this, know:
// 1. The kind codes are OLE Automation's and stored and wire formats write
//    them unchanged (tagged stream values, the byte encoding, JSON and CBOR
//    writers dispatch on them); never renumber them.
// 2. Both string kinds hold UTF-8 inside. varString (256) is the 8-bit code
//    page 1251 text of the original and varOleStr (8) its wide text; they
//    differ only in their code, which formats use to choose how to write
//    them (1251 bytes or UTF-16 units) at their own boundary.
// 3. Arrays are one-dimensional with any lower bound and copy on write:
//    copies share the elements until one of them is changed. Elements are
//    kept in the array's element kind; storing converts to it.
// 4. An interface value (varUnknown, varDispatch) shares the object:
//    copying a variant adds a reference.
// 5. This class only holds values. The Delphi rules for converting and
//    comparing them are in variant_convert.h; the accessors here read a
//    value only in its own kind and raise EVariantInvalidOp otherwise.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/interface.h"

namespace rtl {

using TVarType = std::uint16_t;

constexpr TVarType varEmpty = 0x0000;
constexpr TVarType varNull = 0x0001;
constexpr TVarType varSmallint = 0x0002;  // 16-bit signed
constexpr TVarType varInteger = 0x0003;   // 32-bit signed
constexpr TVarType varSingle = 0x0004;
constexpr TVarType varDouble = 0x0005;
constexpr TVarType varCurrency = 0x0006;
constexpr TVarType varDate = 0x0007;
constexpr TVarType varOleStr = 0x0008;    // wide text
constexpr TVarType varDispatch = 0x0009;  // automation object (an interface here)
constexpr TVarType varError = 0x000A;     // an error code
constexpr TVarType varBoolean = 0x000B;
constexpr TVarType varVariant = 0x000C;   // element kind of arrays of variants only
constexpr TVarType varUnknown = 0x000D;   // interface reference
constexpr TVarType varDecimal = 0x000E;   // named for messages; never held
constexpr TVarType varShortInt = 0x0010;  // 8-bit signed
constexpr TVarType varByte = 0x0011;
constexpr TVarType varWord = 0x0012;
constexpr TVarType varLongWord = 0x0013;
constexpr TVarType varInt64 = 0x0014;
constexpr TVarType varString = 0x0100;    // 8-bit (1251) text
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

// Array errors, with Delphi's texts.
NR_DECLARE_EXCEPTION(EVariantNotAnArrayError, EVariantError);  // "Variant is not an array"
NR_DECLARE_EXCEPTION(EVariantBadIndexError, EVariantError);    // "Variant or safe array index out of bounds"
NR_DECLARE_EXCEPTION(EVariantArrayCreateError, EVariantError); // "Error creating variant or safe array"

struct VarArrayData;

class Variant {
public:
    Variant() = default;
    Variant(bool v) : vtype_(varBoolean), value_(v) {}
    Variant(signed char v) : vtype_(varShortInt), value_(std::int64_t{v}) {}
    Variant(unsigned char v) : vtype_(varByte), value_(std::int64_t{v}) {}
    Variant(short v) : vtype_(varSmallint), value_(std::int64_t{v}) {}
    Variant(unsigned short v) : vtype_(varWord), value_(std::int64_t{v}) {}
    Variant(int v) : vtype_(varInteger), value_(std::int64_t{v}) {}
    Variant(unsigned v) : vtype_(varLongWord), value_(std::int64_t{v}) {}
    Variant(long v) : vtype_(varInt64), value_(std::int64_t{v}) {}
    Variant(long long v) : vtype_(varInt64), value_(std::int64_t{v}) {}
    Variant(float v) : vtype_(varSingle), value_(double{v}) {}
    Variant(double v) : vtype_(varDouble), value_(v) {}
    Variant(Currency v) : vtype_(varCurrency), value_(v) {}
    Variant(TDateTime v) : vtype_(varDate), value_(v.Value()) {}
    // Texts are the 8-bit string kind; see WideStr for the wide one.
    Variant(const char* v) : vtype_(varString), value_(std::string(v)) {}
    Variant(char* v) : Variant(static_cast<const char*>(v)) {}
    Variant(std::string v) : vtype_(varString), value_(std::move(v)) {}
    Variant(std::string_view v) : vtype_(varString), value_(std::string(v)) {}
    // An interface reference (varUnknown); a null pointer gives a nil one.
    template <class T>
        requires std::is_base_of_v<IInterface, T>
    Variant(const IntfPtr<T>& p) : Variant(static_cast<IInterface*>(p.Get())) {}
    template <class T>
        requires std::is_base_of_v<IInterface, T>
    Variant(T* p) : vtype_(varUnknown), value_(IntfPtr<IInterface>(static_cast<IInterface*>(p))) {}

    // No unsigned 64-bit kind exists; other pointers, char (a text or a
    // number?) and long double would silently pick a wrong kind.
    Variant(unsigned long) = delete;
    Variant(unsigned long long) = delete;
    Variant(char) = delete;
    Variant(long double) = delete;
    Variant(std::nullptr_t) = delete;
    template <class T>
        requires(!std::is_base_of_v<IInterface, T> && !std::is_same_v<std::remove_cv_t<T>, char>)
    Variant(T*) = delete;

    static Variant Null();
    static Variant WideStr(std::string utf8);
    static Variant Dispatch(IntfPtr<IInterface> p);
    static Variant Error(std::int32_t code);

    TVarType VType() const { return vtype_; }
    bool IsEmpty() const { return vtype_ == varEmpty; }
    bool IsNull() const { return vtype_ == varNull; }
    bool IsArray() const { return (vtype_ & varArray) != 0; }
    void Clear() { *this = Variant(); }

    // The held value in its own kind (EVariantInvalidOp for another kind):
    // IntValue for the integer kinds 2, 3, 16..20; FloatValue for single,
    // double and date; StrValue for both string kinds; IntfValue (borrowed,
    // may be null) for varUnknown and varDispatch.
    std::int64_t IntValue() const;
    double FloatValue() const;
    Currency CurrencyValue() const;
    TDateTime DateValue() const;
    bool BoolValue() const;
    const std::string& StrValue() const;
    IInterface* IntfValue() const;
    std::int32_t ErrorValue() const;

private:
    friend struct VariantAccess;  // the array functions in variant.cpp

    using Storage = std::variant<std::monostate, std::int64_t, double, bool, Currency, std::string,
                                 IntfPtr<IInterface>, std::shared_ptr<VarArrayData>>;
    Variant(TVarType vtype, Storage value) : vtype_(vtype), value_(std::move(value)) {}

    TVarType vtype_ = varEmpty;
    Storage value_;
};

// Delphi's free-standing tests.
inline TVarType VarType(const Variant& v) { return v.VType(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
// Kinds 8 and 256.
bool VarIsStr(const Variant& v);
// Integer kinds 2, 3, 16..20 (not boolean).
bool VarIsOrdinal(const Variant& v);
// Single, double, currency.
bool VarIsFloat(const Variant& v);
bool VarIsNumeric(const Variant& v);

// A one-dimensional array low..high of the element kind, every element the
// kind's zero (empty for varVariant). The element kind must be one a
// variant can hold (2..13 but 10 and 12 only as element kinds, 16..20,
// 256); another kind, or high < low - 1, raises EVariantArrayCreateError.
Variant VarArrayCreate(std::int32_t low, std::int32_t high, TVarType elemType);
// An array of variants 0..n-1 holding copies of the values.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(std::span<const Variant> values);
// An array of bytes 0..n-1 holding a copy of the block.
Variant VarArrayFromBytes(std::span<const std::uint8_t> bytes);

// 1 for an array, 0 otherwise.
int VarArrayDimCount(const Variant& v);
// Non-arrays raise EVariantNotAnArrayError; a dimension other than 1 raises
// EVariantBadIndexError.
std::int32_t VarArrayLowBound(const Variant& v, int dim = 1);
std::int32_t VarArrayHighBound(const Variant& v, int dim = 1);
// The element kind of an array (VType without the array flag).
TVarType VarArrayElementType(const Variant& v);
// An index outside low..high raises EVariantBadIndexError.
Variant VarArrayGet(const Variant& array, std::int32_t index);
// Stores value converted to the element kind (conversion errors as in
// VarAsType); an array of variants stores it as it is.
void VarArrayPut(Variant& array, const Variant& value, std::int32_t index);
// Changes the high bound, keeping the elements that stay and giving new ones
// the element kind's zero.
void VarArrayRedim(Variant& array, std::int32_t highBound);
// The elements of a byte array, valid until the array is changed; any other
// value raises EVariantTypeCast.
std::span<const std::uint8_t> VarArrayBytes(const Variant& array);

}  // namespace rtl
