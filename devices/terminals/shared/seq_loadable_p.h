// Reading an object's stored form into the object itself, for the C tables'
// Load slot. Only the objects of this folder implement it; it never leaves
// the host.
#pragma once

#include "core/values/variant_stream.h"
#include "platform/rtl/interface.h"

namespace terminals {

class ISeqLoadable : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{5B0E3C71-2F4A-4D8E-9A61-7C3B2E9F1D04}");

    // Replaces the object's content by the stored form (no class id).
    virtual void LoadFrom(core::ISequentialStream& stream) = 0;

protected:
    ~ISeqLoadable() = default;
};

}  // namespace terminals
