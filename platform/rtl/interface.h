// Reference-counted interfaces in the manner of COM and Delphi: an object
// implements one or more interfaces, counts its references itself and frees
// itself when the last one is released. Variants hold such references
// (kind 13), and the dynamic containers are built on them.
//
// Before changing this, know:
// 1. An object starts with no references; the first IntfPtr that takes it
//    adds one. A raw `new` object that no IntfPtr ever takes is leaked, as in
//    Delphi; hand it to an IntfPtr at once.
// 2. QueryInterface hands out the pointer to the requested interface's own
//    subobject (with a reference added); never cast between interfaces with
//    reinterpret_cast or through void* of another interface.
// 3. Each interface names its identifier `kIid` and, when it extends another
//    interface than IInterface, that interface as `Parent`; TInterfacedObject
//    answers for the parents too. An interface that forgets its own `kIid`
//    inherits its parent's and will be mistaken for it.
// 4. Counts change atomically, so a reference may be handed to another
//    thread; the objects themselves are not locked.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/rtl/hex_digit.h"

namespace rtl {

// An interface identifier, written as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;

    // Meant for constant identifiers: a malformed text stops compilation
    // when used in a constant expression.
    static constexpr Guid Parse(std::string_view text) {
        if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
            text[14] != '-' || text[19] != '-' || text[24] != '-') {
            throw "malformed interface identifier";
        }
        auto hex = [&](size_t pos, int digits) {
            std::uint32_t value = 0;
            for (int i = 0; i < digits; ++i) {
                char c = text[pos + i];
                const int d = HexDigitValue(c);
                if (d < 0) throw "malformed interface identifier";
                value = value * 16 + static_cast<std::uint32_t>(d);
            }
            return value;
        };
        Guid g;
        g.data1 = hex(1, 8);
        g.data2 = static_cast<std::uint16_t>(hex(10, 4));
        g.data3 = static_cast<std::uint16_t>(hex(15, 4));
        g.data4[0] = static_cast<std::uint8_t>(hex(20, 2));
        g.data4[1] = static_cast<std::uint8_t>(hex(22, 2));
        for (int i = 0; i < 6; ++i) g.data4[2 + i] = static_cast<std::uint8_t>(hex(25 + 2 * i, 2));
        return g;
    }
};

// The base of every interface: ask for another interface, add a reference,
// release one. Objects are freed through Release only, hence the protected
// destructor.
class IInterface {
public:
    static constexpr Guid kIid = Guid::Parse("{00000000-0000-0000-C000-000000000046}");

    // On success *out receives the interface's pointer with a reference
    // added; on failure *out becomes null.
    virtual bool QueryInterface(const Guid& iid, void** out) noexcept = 0;
    virtual std::int32_t AddRef() noexcept = 0;
    virtual std::int32_t Release() noexcept = 0;

protected:
    ~IInterface() = default;
};

// A counted reference to an interface, the C++ form of a Delphi interface
// variable: copying adds a reference, destruction releases one.
template <class T>
class IntfPtr {
public:
    IntfPtr() = default;
    IntfPtr(std::nullptr_t) {}
    IntfPtr(T* p) : p_(p) {
        if (p_) p_->AddRef();
    }
    IntfPtr(const IntfPtr& other) : IntfPtr(other.p_) {}
    IntfPtr(IntfPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    IntfPtr(const IntfPtr<U>& other) : IntfPtr(static_cast<T*>(other.Get())) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    IntfPtr(IntfPtr<U>&& other) noexcept : p_(other.Detach()) {}
    ~IntfPtr() { Reset(); }

    IntfPtr& operator=(IntfPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    // Takes over a reference that is already counted (a QueryInterface result).
    static IntfPtr Adopt(T* p) {
        IntfPtr r;
        r.p_ = p;
        return r;
    }
    // Gives up the reference without releasing it.
    T* Detach() noexcept { return std::exchange(p_, nullptr); }
    void Reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }

    T* Get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    friend bool operator==(const IntfPtr& a, const IntfPtr& b) { return a.p_ == b.p_; }
    friend bool operator==(const IntfPtr& a, std::nullptr_t) { return a.p_ == nullptr; }

private:
    T* p_ = nullptr;
};

// Delphi's Supports: the object behind p as interface T, or null when it
// does not implement T (or p is null).
template <class T>
IntfPtr<T> Supports(IInterface* p) {
    void* out = nullptr;
    if (p && p->QueryInterface(T::kIid, &out)) return IntfPtr<T>::Adopt(static_cast<T*>(out));
    return nullptr;
}
template <class T, class U>
IntfPtr<T> Supports(const IntfPtr<U>& p) {
    return Supports<T>(static_cast<IInterface*>(p.Get()));
}

// The usual implementation of the IInterface operations for an object that
// implements the listed interfaces. The object derives from
// TInterfacedObject<IFirst, ISecond...> and answers QueryInterface for each
// listed interface, their parents and IInterface itself.
template <class First, class... Rest>
class TInterfacedObject : public First, public Rest... {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    bool QueryInterface(const Guid& iid, void** out) noexcept override {
        void* found = nullptr;
        if (iid == IInterface::kIid) {
            found = static_cast<IInterface*>(static_cast<First*>(this));
        } else {
            found = Match<First>(static_cast<First*>(this), iid);
            ((found = found ? found : Match<Rest>(static_cast<Rest*>(this), iid)), ...);
        }
        *out = found;
        if (found) AddRef();
        return found != nullptr;
    }
    std::int32_t AddRef() noexcept override { return refCount_.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::int32_t Release() noexcept override {
        std::int32_t left = refCount_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    std::int32_t RefCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

protected:
    virtual ~TInterfacedObject() = default;

private:
    template <class I>
    static void* Match(I* self, const Guid& iid) {
        if (iid == I::kIid) return self;
        if constexpr (requires { typename I::Parent; }) {
            using P = typename I::Parent;
            static_assert(std::is_base_of_v<P, I> && !std::is_same_v<P, I>, "Parent must be a base interface");
            if constexpr (!std::is_same_v<P, IInterface>) return Match<P>(static_cast<P*>(self), iid);
        }
        return nullptr;
    }

    std::atomic<std::int32_t> refCount_{0};
};

}  // namespace rtl
