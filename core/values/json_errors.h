// The errors of the JSON writer and readers, in one place because the
// writer, the scanner and the object reader share their base.
//
// Before changing this, know:
// 1. Callers tell a syntax error (EJsonParseError) from a value the writer
//    cannot write (EJsonEncodeError) by type; both derive from EJsonError.
//    A few texts ("invalid JSON text", "expected string") are raised as
//    rtl::Exception itself, and a member without a property as
//    EJsonFieldNotFound straight from rtl::Exception, because callers of
//    the card-server bridge catch them that way.
// 2. Conversion errors of numbers (rtl::EConvertError) and the malformed
//    UTF-8 error (rtl::Exception "Malformed UTF8 text") pass through as
//    they are.
// 3. A parse error's text never carries the position; Position() does (the
//    byte offset in the input where the scanner stood).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace core {

NR_DECLARE_EXCEPTION(EJsonError, rtl::Exception);
NR_DECLARE_EXCEPTION(EJsonEncodeError, EJsonError);

class EJsonParseError : public EJsonError {
public:
    explicit EJsonParseError(std::string message, std::int64_t position = -1)
        : EJsonError(std::move(message)), position_(position)
    {
    }
    // Byte offset of the character the scanner stood on; -1 when unknown.
    std::int64_t Position() const noexcept { return position_; }

private:
    std::int64_t position_;
};

// A JSON member the object has no property for.
class EJsonFieldNotFound : public rtl::Exception {
public:
    explicit EJsonFieldNotFound(std::string fieldName)
        : rtl::Exception("Field not found: " + fieldName), fieldName_(std::move(fieldName))
    {
    }
    const std::string& FieldName() const noexcept { return fieldName_; }

private:
    std::string fieldName_;
};

}  // namespace core
