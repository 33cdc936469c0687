// TISet as a described object: a set of integers that is a published
// property of fuel classes and filter selections, and whose binary record
// (tag 242, name "TISet") carries the set's own SerializeBinary bytes in
// place of a property part.
//
// It lives here, beside the object encoding, because TISet itself is a
// plain container class; when TISet derives from rtl::TObject, its
// description moves into its own unit and this adapter goes.
#pragma once

#include "core/containers/int_set.h"
#include "platform/rtl/class_info.h"

namespace core {

class TISetObject : public rtl::TObject, public TISet {
    NR_CLASS_INFO()
public:
    // The published hooks; they hide the set's own to give the class
    // description members of this class.
    void SerializeBinary(rtl::TStream& stream) const { TISet::SerializeBinary(stream); }
    void DeserializeBinary(rtl::TStream& stream) { TISet::DeserializeBinary(stream); }
};

// Registers the class under "TISet".
void RegisterISetClass();

}  // namespace core
