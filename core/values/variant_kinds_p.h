// Sizes of the fixed-size variant kinds an array can hold, shared by the
// byte encoding (how many bytes an element takes on the wire) and the
// property lists (which array kinds compare by their raw bytes), so both
// agree on which kinds are plain fixed-size numbers. Private to
// core/values; a kind added here changes both the wire form and equality.
#pragma once

#include "platform/rtl/variant.h"

namespace core::values_detail {

// Bytes one element of the kind takes; 0 for kinds without a fixed size
// (texts, variants, interfaces, anything unknown).
inline int FixedElementSize(unsigned elemType)
{
    switch (elemType) {
    case rtl::varShortInt:
    case rtl::varByte:
        return 1;
    case rtl::varSmallint:
    case rtl::varWord:
        return 2;
    case rtl::varInteger:
    case rtl::varSingle:
    case rtl::varLongWord:
        return 4;
    case rtl::varDouble:
    case rtl::varCurrency:
    case rtl::varDate:
    case rtl::varInt64:
        return 8;
    default:
        return 0;
    }
}

}  // namespace core::values_detail
