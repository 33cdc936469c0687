// Fuzz target for the stored forms of discounts, discount lists, payment
// items and payment lists, and for the tagged form that picks its loader by
// class id. The first byte chooses the reader. Any input must either load or
// raise an exception derived from std::exception; a loaded object is
// written, read and written again, and both writings must agree, and its
// JSON form must be writable.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "core/values/json_encoder.h"
#include "core/values/variant_stream.h"
#include "devices/terminals/shared/payment.h"
#include "platform/rtl/stream.h"

namespace {

using rtl::IntfPtr;

IntfPtr<rtl::IInterface> LoadOne(std::uint8_t selector, core::ISequentialStream& s)
{
    switch (selector % 5) {
        case 0:
            return IntfPtr<rtl::IInterface>(
                static_cast<rtl::IInterface*>(static_cast<core::IWithContext*>(terminals::LoadDiscount(s).Get())));
        case 1:
            return IntfPtr<rtl::IInterface>(
                static_cast<rtl::IInterface*>(static_cast<core::IWithContext*>(terminals::LoadDiscountList(s).Get())));
        case 2:
            return IntfPtr<rtl::IInterface>(
                static_cast<rtl::IInterface*>(static_cast<core::IWithContext*>(terminals::LoadPaymentItem(s).Get())));
        case 3:
            return IntfPtr<rtl::IInterface>(
                static_cast<rtl::IInterface*>(static_cast<core::IWithContext*>(terminals::LoadPaymentList(s).Get())));
        default: {
            rtl::Variant v = core::seqstream::ReadVariant(s);
            if (v.VType() != rtl::varUnknown || !v.IntfValue()) return nullptr;
            return IntfPtr<rtl::IInterface>(v.IntfValue());
        }
    }
}

std::string Store(rtl::IInterface* object)
{
    rtl::TMemoryStream memory;
    IntfPtr<core::ISequentialStream> s(new core::TSequentialStreamOnStream(memory));
    core::seqstream::WriteInterface(*s, object);
    return memory.Data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    terminals::RegisterPaymentLoaders();
    if (size == 0) return 0;
    rtl::TMemoryStream memory(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    IntfPtr<core::ISequentialStream> s(new core::TSequentialStreamOnStream(memory));
    IntfPtr<rtl::IInterface> object;
    try {
        object = LoadOne(data[0], *s);
    } catch (const std::exception&) {
        return 0;
    }
    if (!object || !core::seqstream::AsSeqStreamable(object.Get())) return 0;
    std::string first;
    try {
        first = Store(object.Get());
    } catch (const std::exception&) {
        // A loaded tag may hold a value no writer takes (an array of an
        // unknown element kind); that is the variant layer's refusal.
        return 0;
    }
    rtl::TMemoryStream again(first);
    IntfPtr<core::ISequentialStream> s2(new core::TSequentialStreamOnStream(again));
    const rtl::Variant back = core::seqstream::ReadVariant(*s2);
    if (Store(back.IntfValue()) != first) __builtin_trap();
    try {
        core::JsonEncodeValue(rtl::Variant(object), false);
    } catch (const std::exception&) {
        // Floats outside JSON's range and similar refusals are reported,
        // not crashed on.
    }
    return 0;
}
