// ESerializationError: what every object reader and writer of this folder
// raises when data cannot become an object or an object cannot become data
// (bad format, unknown class, damaged or truncated record). Callers that
// load stored or received objects catch this one class; it derives from the
// base exception, so handlers of that still see it.
#pragma once

#include "platform/rtl/exceptions.h"

namespace core {

class ESerializationError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

}  // namespace core
