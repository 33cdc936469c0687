// Reading JSON straight into objects: each member of a JSON object is
// matched by name (letters without case) to a published property of the
// object's class and converted by the property's type code
// (prop_descriptors.h). Nested objects and arrays of numbers, texts,
// booleans, variants and objects are filled recursively. This is how the
// card server's replies become objects; the syntax is the scanner's
// (json_scanner.h).
//
// Before changing this, know:
// 1. Members without a property are skipped or refused
//    (EJsonFieldNotFound) as the caller asks; properties without a member
//    keep their values, and properties read before an error keep their new
//    values.
// 2. A value of a kind the property cannot take (a number into a text, an
//    array into a number) leaves the property as it was; only the array
//    element readers are strict.
// 3. A nested object or array is built aside and stored only once it has
//    been read completely: on an error it is freed and the property keeps
//    its old value. Storing replaces (and frees) the old object or array.
// 4. Numbers into money are scaled by 10 000 (floats rounded to nearest,
//    halves to even); a float into an integer is truncated toward zero and
//    then cut to the property's width. A value beyond 64 bits raises
//    rtl::EIntOverflow instead of wrapping.
// 5. Arrays of interfaces have no JSON form to read: such an array in the
//    text is skipped and the property left as it was.
#pragma once

#include <string_view>

#include "core/values/json_errors.h"
#include "core/values/json_scanner.h"
#include "core/values/prop_descriptors.h"
#include "platform/rtl/class_info.h"

namespace core {

// True when the text holds a JSON object, whose members are then read into
// object; false, the object untouched, when the first value is anything
// else. What follows the object is not looked at.
bool JsonDecodeObject(std::string_view text, rtl::TObject& object, bool ignoreUnknown);

// The members of the JSON object whose { is the scanner's current token,
// into object; the current token is then its }.
void JsonReadObjectFields(TJsonTokenScanner& scanner, rtl::TObject& object, bool ignoreUnknown);
// The JSON value starting at the current token, into one property.
void JsonReadProperty(TJsonTokenScanner& scanner, rtl::TObject& object, const TPropertyDescriptor& descr,
                      bool ignoreUnknown);
// The JSON array whose [ is current, into an array property.
void JsonReadDynArray(TJsonTokenScanner& scanner, rtl::TObject& object, const TPropertyDescriptor& descr,
                      bool ignoreUnknown);

}  // namespace core
