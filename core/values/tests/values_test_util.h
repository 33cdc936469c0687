// Small helpers the value tests share: the message an operation fails with,
// and a probe object that tells when the last reference to it is gone.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/interface.h"

namespace core::testing {

// The message of the E the call raises; "<no error>" when it raises
// nothing. Another exception type propagates and fails the test.
template <class E = rtl::Exception>
std::string ErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

// An interface object with no interface of its own; sets *freed when its
// last reference is released.
class IProbe : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{5C0A4C3E-2B7D-4F0E-9C55-0D8B3A1E7F21}");

protected:
    ~IProbe() = default;
};

class TProbe final : public rtl::TInterfacedObject<IProbe> {
public:
    explicit TProbe(bool* freed) : freed_(freed) {}
    ~TProbe() override { *freed_ = true; }

private:
    bool* freed_;
};

}  // namespace core::testing
