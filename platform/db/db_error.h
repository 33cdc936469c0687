// Errors of the data-set framework: EDatabaseError for misuse of a data set
// (wrong state, missing field, bad parameter text), EDBEngineError for a
// store that refused an operation, with the store's numeric code so that
// callers can tell a key violation from a lock conflict.
#pragma once

#include <string>

#include "platform/rtl/exceptions.h"

namespace db {

NR_DECLARE_EXCEPTION(EDatabaseError, rtl::Exception);

class EDBEngineError : public EDatabaseError {
public:
    EDBEngineError(std::string message, int code) : EDatabaseError(std::move(message)), code_(code) {}
    int ErrorCode() const noexcept { return code_; }

private:
    int code_;
};

// Raises EDatabaseError; with a component name the message is prefixed by it
// and ": ", as the class library's data-set errors read.
[[noreturn]] void DatabaseError(const std::string& message, const std::string& componentName = {});

}  // namespace db
