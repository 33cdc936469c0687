// The context of objects that carry one (see with_context.h).
#include "core/values/with_context.h"

namespace core {

// Each object keeps one reference, context_, which may be nil, and every method works through it.
// ContextAssign, and ReplicateContext through it, refill an existing list in place, so whoever
// holds the list that Context returned sees the new entries. SetContext and RemoveContext only
// switch the reference, leaving such holders with the former list.
const rtl::ClassInfo& TWithContextImpl::StaticClassInfo()
{
    // Not made from stored records by itself: only derived objects are.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TWithContextImpl>("TWithContextImpl", &rtl::TObject::StaticClassInfo()).NoFactory().Build();
    return info;
}

IntfPtr<IPropList> TWithContextImpl::Context()
{
    if (!context_) context_ = NewPropList();
    return context_;
}

void TWithContextImpl::SetContext(const IntfPtr<IPropList>& list) { context_ = list; }

bool TWithContextImpl::ContextIsEmpty() { return !context_ || context_->Count() == 0; }

void TWithContextImpl::RemoveContext() { context_ = nullptr; }

void TWithContextImpl::ContextAssign(const IntfPtr<IPropList>& list)
{
    if (!list || list->Count() == 0) {
        if (context_) context_->RemoveAll();
        return;
    }
    // Must precede RemoveAll: given the object's own list, clearing it would empty the source
    // before Merge reads it.
    if (list == context_) return;
    if (context_) {
        context_->RemoveAll();
    } else {
        context_ = NewPropList();
    }
    context_->Merge(list);
}

void TWithContextImpl::ReplicateContext(const IntfPtr<IWithContext>& other)
{
    // Asking ContextIsEmpty first keeps Context from creating a list in other merely to copy
    // nothing.
    if (!other || other->ContextIsEmpty()) {
        ContextAssign(nullptr);
    } else {
        ContextAssign(other->Context());
    }
}

bool TWithContextImpl::CtxHas(std::string_view name) { return context_ && context_->HasKey(name); }

Variant TWithContextImpl::CtxGet(std::string_view name) { return CtxGet(name, Variant()); }

Variant TWithContextImpl::CtxGet(std::string_view name, const Variant& def)
{
    Variant value;
    // def answers only a failed Lookup; a name stored with an empty value returns that empty
    // value.
    if (context_ && context_->Lookup(name, value)) return value;
    return def;
}

void TWithContextImpl::CtxPut(std::string_view name, const Variant& value) { Context()->Put(name, value); }

}  // namespace core
