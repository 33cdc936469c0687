// The provider face of an array record set: each method runs the record-set
// operation of the same name and turns any failure into a status, because
// nothing may be thrown across the interface.
#include "data/db/record_set_provider.h"

namespace data {

namespace {

// Runs a call that may throw and reduces the outcome to a status. Whatever is thrown becomes the
// same kRsUnexpected, so its text and type are lost here. An out argument that f had not yet
// assigned keeps the value it had before the call.
template <class F>
std::int32_t Guarded(F&& f) noexcept
{
    try {
        f();
        return kRsOk;
    } catch (...) {
        return kRsUnexpected;
    }
}

// True leaves as -1, so a receiver has to test for non-zero, not for 1.
std::int32_t AsBool(bool b) { return b ? kRsTrue : kRsFalse; }

}  // namespace

const rtl::ClassInfo& TRecordSetProviderImpl::StaticClassInfo()
{
    // Built once, on the first call, and linked to the parent's class info.
    static const rtl::ClassInfo info =
        rtl::ClassBuilder<TRecordSetProviderImpl>("TRecordSetProviderImpl", &TArrayRecordSet::StaticClassInfo())
            .Build();
    return info;
}

bool TRecordSetProviderImpl::Face::QueryInterface(const rtl::Guid& iid, void** out) noexcept
{
    if (iid == IRecordSetProvider::kIid || iid == rtl::IInterface::kIid) {
        *out = static_cast<IRecordSetProvider*>(this);
        // The pointer handed out carries its own reference, which the caller must release.
        AddRef();
        return true;
    }
    *out = nullptr;
    return false;
}

std::int32_t TRecordSetProviderImpl::Face::AddRef() noexcept { return owner_.refCount_.fetch_add(1) + 1; }

std::int32_t TRecordSetProviderImpl::Face::Release() noexcept
{
    // fetch_sub returns the count before the decrement, hence the - 1: with two references left,
    // one release gets 1 and the other 0, so just one of them deletes.
    const std::int32_t left = owner_.refCount_.fetch_sub(1) - 1;
    if (left == 0) delete &owner_;
    // The face is a member of the owner and is gone after the delete, so only the local may be
    // read here.
    return left;
}

std::int32_t TRecordSetProviderImpl::Face::GetFieldValue(const rtl::Variant& field, rtl::Variant& value) noexcept
{
    value.Clear();
    // The qualified name bypasses virtual dispatch: an override in a class derived from the
    // owner's would not be reached through the interface.
    return Guarded([&] { value = owner_.TArrayRecordSet::GetFieldValue(field); });
}

std::int32_t TRecordSetProviderImpl::Face::GetFieldName(std::int32_t index, std::string& name) noexcept
{
    name.clear();
    return Guarded([&] { name = owner_.TArrayRecordSet::GetFieldName(index); });
}

std::int32_t TRecordSetProviderImpl::Face::GetFieldCount(std::int32_t& count) noexcept
{
    return Guarded([&] { count = owner_.TArrayRecordSet::GetFieldCount(); });
}

std::int32_t TRecordSetProviderImpl::Face::GetCurPosition(std::int32_t& position) noexcept
{
    return Guarded([&] { position = owner_.TArrayRecordSet::GetCurPosition(); });
}

std::int32_t TRecordSetProviderImpl::Face::SetCurPosition(std::int32_t position) noexcept
{
    return Guarded([&] { owner_.TArrayRecordSet::SetCurPosition(position); });
}

std::int32_t TRecordSetProviderImpl::Face::GetRowCount(std::int32_t& count) noexcept
{
    return Guarded([&] { count = owner_.TArrayRecordSet::GetRowCount(); });
}

std::int32_t TRecordSetProviderImpl::Face::Rewind() noexcept
{
    return Guarded([&] { owner_.TArrayRecordSet::Rewind(); });
}

std::int32_t TRecordSetProviderImpl::Face::FetchNext(std::int32_t& fetched) noexcept
{
    // Set before the guarded call, so a failed fetch reads as no row and a loop testing just the
    // flag still stops.
    fetched = kRsFalse;
    return Guarded([&] { fetched = AsBool(owner_.TArrayRecordSet::FetchNext()); });
}

std::int32_t TRecordSetProviderImpl::Face::AtEnd(std::int32_t& atEnd) noexcept
{
    atEnd = kRsFalse;
    return Guarded([&] { atEnd = AsBool(owner_.TArrayRecordSet::AtEnd()); });
}

std::int32_t TRecordSetProviderImpl::Face::IsEmpty(std::int32_t& empty) noexcept
{
    empty = kRsFalse;
    return Guarded([&] { empty = AsBool(owner_.TArrayRecordSet::IsEmpty()); });
}

}  // namespace data
