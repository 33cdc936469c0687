// Described classes the object serialization tests share: one property of
// every listed kind, a collection with its item class, a holder of a set,
// and serializable classes for the text form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/streams/int_set_object.h"
#include "core/streams/text_serialization.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/collection.h"
#include "platform/rtl/string_list.h"

namespace core::testing {

enum class TColor : std::uint8_t { Red, Green, Blue };

class TAllKinds : public rtl::TObject {
    NR_CLASS_INFO()
public:
    bool flag = false;
    std::uint8_t byteVal = 0;
    std::int8_t shortInt = 0;
    std::uint16_t word = 0;
    std::int16_t smallInt = 0;
    std::int32_t integer = 0;
    std::uint32_t longWord = 0;
    std::uint8_t ch = 0;
    TColor color = TColor::Red;
    std::uint32_t setVal = 0;
    float single = 0;
    double dbl = 0;
    double ext = 0;
    rtl::Currency money;
    std::int64_t big = 0;
    rtl::Variant var;
    std::string wide;
    std::string text;
    std::string shortText;
    std::unique_ptr<TAllKinds> child;
};

class TItem : public rtl::TCollectionItem {
    NR_CLASS_INFO()
public:
    std::string name;
    std::int32_t qty = 0;
};

class TItems : public rtl::TCollection {
    NR_CLASS_INFO()
public:
    TItems() : rtl::TCollection(&TItem::StaticClassInfo()) {}
    std::int32_t tag = 0;
};

class TSetHolder : public rtl::TObject {
    NR_CLASS_INFO()
public:
    std::unique_ptr<TISetObject> fuels;
    std::int32_t number = 0;
};

// Text form classes.
class TTextRec : public TSerializable {
    NR_CLASS_INFO()
public:
    std::int32_t a = 0;
    std::string b;
    rtl::Variant c;
};

class TTextHolder : public TVersionedSerializable {
    NR_CLASS_INFO()
public:
    TTextHolder();
    std::string wide;
    double amount = 0;
    rtl::Currency money;
    rtl::Variant when;
    bool ok = false;
    std::unique_ptr<TTextRec> rec;
    std::unique_ptr<TTextRec> none;
    std::unique_ptr<rtl::TStringList> lines;
    std::unique_ptr<TItems> items;
};

// Registers every class above (idempotent).
void RegisterTestClasses();

}  // namespace core::testing
