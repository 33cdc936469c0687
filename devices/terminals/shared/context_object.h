// The base of the discount and payment objects: one reference count and one
// context shared by every interface the object implements.
//
// The object's interfaces all extend IWithContext, so the C++ object holds
// the IWithContext operations once through TWithContextImpl and once more
// inside each interface it lists; the forwarding overrides below make one
// implementation answer for all of them. QueryInterface walks each listed
// interface's Parent chain, so asking a payment item for IWithContext or a
// discount for IDiscountBase finds the right subobject.
#pragma once

#include <string_view>
#include <type_traits>

#include "core/values/with_context.h"
#include "platform/rtl/interface.h"

namespace terminals {

using core::IPropList;
using core::IWithContext;
using rtl::IntfPtr;
using rtl::Variant;

template <class... Interfaces>
class TContextObject : public core::TWithContextImpl, public Interfaces... {
public:
    bool QueryInterface(const rtl::Guid& iid, void** out) noexcept override
    {
        void* found = nullptr;
        ((found = found ? found : Match<Interfaces>(static_cast<Interfaces*>(this), iid)), ...);
        if (!found) return core::TWithContextImpl::QueryInterface(iid, out);
        *out = found;
        AddRef();
        return true;
    }
    std::int32_t AddRef() noexcept override { return core::TWithContextImpl::AddRef(); }
    std::int32_t Release() noexcept override { return core::TWithContextImpl::Release(); }

    IntfPtr<IPropList> Context() override { return core::TWithContextImpl::Context(); }
    void SetContext(const IntfPtr<IPropList>& list) override { core::TWithContextImpl::SetContext(list); }
    bool ContextIsEmpty() override { return core::TWithContextImpl::ContextIsEmpty(); }
    void RemoveContext() override { core::TWithContextImpl::RemoveContext(); }
    void ContextAssign(const IntfPtr<IPropList>& list) override { core::TWithContextImpl::ContextAssign(list); }
    void ReplicateContext(const IntfPtr<IWithContext>& other) override
    {
        core::TWithContextImpl::ReplicateContext(other);
    }
    bool CtxHas(std::string_view name) override { return core::TWithContextImpl::CtxHas(name); }
    Variant CtxGet(std::string_view name) override { return core::TWithContextImpl::CtxGet(name); }
    Variant CtxGet(std::string_view name, const Variant& def) override
    {
        return core::TWithContextImpl::CtxGet(name, def);
    }
    void CtxPut(std::string_view name, const Variant& value) override { core::TWithContextImpl::CtxPut(name, value); }

protected:
    ~TContextObject() override = default;

    // The context for writing: null when there is none or it is empty, so
    // that reading back gives no context, as the stored forms want.
    IntfPtr<IPropList> ContextOrNull() { return ContextIsEmpty() ? nullptr : Context(); }

private:
    template <class I>
    static void* Match(I* self, const rtl::Guid& iid)
    {
        if (iid == I::kIid) return self;
        if constexpr (requires { typename I::Parent; }) {
            using P = typename I::Parent;
            if constexpr (!std::is_same_v<P, rtl::IInterface>) return Match<P>(static_cast<P*>(self), iid);
        }
        return nullptr;
    }
};

}  // namespace terminals
