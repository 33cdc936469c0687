// A scalar Variant written as constant data, for test tables. A table
// whose cells are Variants builds every cell inline, each with its own
// cleanup path, and under the sanitizers at -O0 that code is most of what a
// test file costs to compile. A PlainVariant cell is a few constants: the
// table can be static, and the loop makes the Variant of each row.
//
// Its constructors mirror Variant's, so a cell written as it would be for a
// Variant (`static_cast<short>(-300)`, `4294967295u`, `"text"`, `0.5f`)
// gets the kind the Variant would get.
#pragma once

#include <cstdint>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace rtl::testing {

class PlainVariant {
public:
    constexpr PlainVariant() = default;  // unassigned
    constexpr PlainVariant(bool v) : type_(varBoolean), int_(v) {}
    constexpr PlainVariant(signed char v) : type_(varShortInt), int_(v) {}
    constexpr PlainVariant(unsigned char v) : type_(varByte), int_(v) {}
    constexpr PlainVariant(short v) : type_(varSmallint), int_(v) {}
    constexpr PlainVariant(unsigned short v) : type_(varWord), int_(v) {}
    constexpr PlainVariant(int v) : type_(varInteger), int_(v) {}
    constexpr PlainVariant(unsigned v) : type_(varLongWord), int_(v) {}
    constexpr PlainVariant(long v) : type_(varInt64), int_(v) {}
    constexpr PlainVariant(long long v) : type_(varInt64), int_(v) {}
    constexpr PlainVariant(float v) : type_(varSingle), float_(v) {}
    constexpr PlainVariant(double v) : type_(varDouble), float_(v) {}
    constexpr PlainVariant(Currency v) : type_(varCurrency), int_(v.Raw()) {}
    constexpr PlainVariant(TDateTime v) : type_(varDate), float_(v.Value()) {}
    constexpr PlainVariant(const char* v) : type_(varString), text_(v) {}
    PlainVariant(unsigned long) = delete;
    PlainVariant(unsigned long long) = delete;
    PlainVariant(char) = delete;
    PlainVariant(long double) = delete;
    PlainVariant(std::nullptr_t) = delete;

    static constexpr PlainVariant Null()
    {
        PlainVariant v;
        v.type_ = varNull;
        return v;
    }
    static constexpr PlainVariant WideStr(const char* utf8)
    {
        PlainVariant v;
        v.type_ = varOleStr;
        v.text_ = utf8;
        return v;
    }

    static constexpr PlainVariant Error(std::int32_t code)
    {
        PlainVariant v;
        v.type_ = varError;
        v.int_ = code;
        return v;
    }
    // The two interface kinds, holding no object.
    static constexpr PlainVariant NilUnknown()
    {
        PlainVariant v;
        v.type_ = varUnknown;
        return v;
    }
    static constexpr PlainVariant NilDispatch()
    {
        PlainVariant v;
        v.type_ = varDispatch;
        return v;
    }

    constexpr TVarType VType() const { return type_; }

    // The Variant the same constructor of Variant makes.
    Variant Make() const
    {
        switch (type_) {
        case varEmpty: return Variant();
        case varNull: return Variant::Null();
        case varBoolean: return Variant(int_ != 0);
        case varShortInt: return Variant(static_cast<signed char>(int_));
        case varByte: return Variant(static_cast<unsigned char>(int_));
        case varSmallint: return Variant(static_cast<short>(int_));
        case varWord: return Variant(static_cast<unsigned short>(int_));
        case varInteger: return Variant(static_cast<int>(int_));
        case varLongWord: return Variant(static_cast<unsigned>(int_));
        case varInt64: return Variant(static_cast<long long>(int_));
        case varSingle: return Variant(static_cast<float>(float_));
        case varDouble: return Variant(float_);
        case varCurrency: return Variant(Currency::FromRaw(int_));
        case varDate: return Variant(TDateTime(float_));
        case varString: return Variant(text_);
        case varOleStr: return Variant::WideStr(text_);
        case varError: return Variant::Error(static_cast<std::int32_t>(int_));
        case varUnknown: return Variant(static_cast<IInterface*>(nullptr));
        case varDispatch: return Variant::Dispatch(nullptr);
        default: break;
        }
        return Variant();  // every kind above is one a constructor makes
    }

private:
    TVarType type_ = varEmpty;
    std::int64_t int_ = 0;
    double float_ = 0;  // a float is held exactly as a double
    const char* text_ = nullptr;
};

}  // namespace rtl::testing
