// Objects that carry a context: an optional property list of extra values
// kept beside the object's own properties. The discount and payment objects
// derive from TWithContextImpl; other code reaches the context through
// IWithContext.
//
// The context is absent until first needed: Context and CtxPut create it,
// the readers never do, so an object that never had extra values costs no
// list. SetContext shares the given list; ContextAssign copies entries into
// the object's own list.
//
// TWithContextImpl is also an rtl::TObject, so derived objects describe
// their published properties with the class information of
// platform/rtl/class_info.h. They stay reference-counted: hold them through
// IntfPtr, and a class factory that hands one out in a unique_ptr must not
// let an IntfPtr take it as well.
#pragma once

#include <string_view>

#include "core/values/prop_list.h"
#include "platform/rtl/class_info.h"
#include "platform/rtl/interface.h"
#include "platform/rtl/variant.h"

namespace core {

class IWithContext : public rtl::IInterface {
public:
    static constexpr rtl::Guid kIid = rtl::Guid::Parse("{0E01A982-FD96-41F5-8FB5-D0B524DD2243}");

    // The context, made empty on the first request; later requests return
    // the same list.
    virtual IntfPtr<IPropList> Context() = 0;
    // Makes the given list (or none) the context, by reference.
    virtual void SetContext(const IntfPtr<IPropList>& list) = 0;
    // No context, or one without entries.
    virtual bool ContextIsEmpty() = 0;
    virtual void RemoveContext() = 0;
    // The context comes to hold the entries of list: an absent or empty
    // list empties an existing context (which stays in place); the
    // object's own context list changes nothing; otherwise the context is
    // made or emptied and list merged into it.
    virtual void ContextAssign(const IntfPtr<IPropList>& list) = 0;
    // ContextAssign of other's context, or of nothing when that is empty.
    virtual void ReplicateContext(const IntfPtr<IWithContext>& other) = 0;
    virtual bool CtxHas(std::string_view name) = 0;
    // The empty value (or def) when there is no context or no such name.
    virtual Variant CtxGet(std::string_view name) = 0;
    virtual Variant CtxGet(std::string_view name, const Variant& def) = 0;
    // Makes the context when absent, then Put.
    virtual void CtxPut(std::string_view name, const Variant& value) = 0;

protected:
    ~IWithContext() = default;
};

// The base of objects with a context. A derived class that implements
// further interfaces answers them in its own QueryInterface and passes
// every other identifier on to this one.
class TWithContextImpl : public rtl::TInterfacedObject<IWithContext>, public rtl::TObject {
    NR_CLASS_INFO()

public:
    IntfPtr<IPropList> Context() override;
    void SetContext(const IntfPtr<IPropList>& list) override;
    bool ContextIsEmpty() override;
    void RemoveContext() override;
    void ContextAssign(const IntfPtr<IPropList>& list) override;
    void ReplicateContext(const IntfPtr<IWithContext>& other) override;
    bool CtxHas(std::string_view name) override;
    Variant CtxGet(std::string_view name) override;
    Variant CtxGet(std::string_view name, const Variant& def) override;
    void CtxPut(std::string_view name, const Variant& value) override;

protected:
    ~TWithContextImpl() override = default;

private:
    IntfPtr<IPropList> context_;
};

}  // namespace core
