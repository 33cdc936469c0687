// Small helpers the value tests share: the message an operation fails with,
// and a probe object that tells when the last reference to it is gone.
#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/interface.h"

namespace core::testing {

// A callable borrowed for the length of one call. ErrorOf takes a lambda at
// a hundred places; a std::function would instantiate its manager and
// invoker for every one of them, this only a one-line trampoline.
class CallRef {
public:
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, CallRef> && std::invocable<F&>)
        CallRef(F&& call)  // NOLINT(google-explicit-constructor): stands in for the callable
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(call)))),
          call_([](void* object) { (*static_cast<std::remove_reference_t<F>*>(object))(); })
    {
    }

    void operator()() const { call_(object_); }

private:
    void* object_;
    void (*call_)(void*);
};

// The message of the E the call raises; "<no error>" when it raises
// nothing. Another exception type propagates and fails the test.
template <class E = rtl::Exception>
std::string ErrorOf(CallRef call)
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
