// The one place that turns any failure while reading stored or received
// objects into ESerializationError with the original text, so a caller
// catches one class whatever went wrong underneath (short read, bad variant
// tag, conversion of a value into its property). Shared by the binary
// object encoding, the object frames and the text serialization, which must
// all let EAbort through untouched. Private to core/streams.
#pragma once

#include "core/streams/serialization_error.h"
#include "platform/rtl/exceptions.h"

namespace core::streams_detail {

template <class F>
auto Guarded(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const ESerializationError&) {
        throw;
    } catch (const rtl::EAbort&) {
        throw;
    } catch (const rtl::Exception& e) {
        throw ESerializationError(e.Message());
    }
}

}  // namespace core::streams_detail
