// Memory streams as described objects, so that a memory stream can be an
// object property or an object-list element and travel in the binary object
// records (tag 247: size, bytes, keep-memory flag). The records name them
// "TMemoryStream" and "TpsMemStream"; those names are stored data.
//
// Neither has a published section (Delphi's streams had none), so their
// property part is always empty.
#pragma once

#include "core/streams/ps_mem_stream.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/stream.h"

namespace core {

class TMemoryStreamObject : public rtl::TObject, public rtl::TMemoryStream {
    NR_CLASS_INFO()
};

class TpsMemStreamObject : public rtl::TObject, public TpsMemStream {
    NR_CLASS_INFO()
};

// Registers both by their stored names.
void RegisterMemStreamClasses();

}  // namespace core
