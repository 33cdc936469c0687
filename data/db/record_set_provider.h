// An array record set that is at the same time its own provider interface:
// the adapters fill one with a query's rows and hand it out as
// IRecordSetProvider; the receiver reads it through the interface and the
// release of the last reference frees it.
//
// Its life follows its reference count, so it is made by Create (count 0)
// and handed to an IntfPtr at once; the destructor is not public, so code
// cannot delete one that is still referenced (the original checked that at
// run time).
#pragma once

#include <atomic>

#include "data/db/record_set.h"

namespace data {

class TRecordSetProviderImpl : public TArrayRecordSet {
    NR_CLASS_INFO()
public:
    static TRecordSetProviderImpl* Create() { return new TRecordSetProviderImpl(); }
    static TRecordSetProviderImpl* Create(TStringDynArray fieldNames, TRecordSetRows rows)
    {
        return new TRecordSetProviderImpl(std::move(fieldNames), std::move(rows));
    }

    // The interface face; the first IntfPtr that takes it owns the object.
    IRecordSetProvider* Provider() { return &face_; }
    std::int32_t RefCount() const noexcept { return refCount_.load(); }

protected:
    TRecordSetProviderImpl() = default;
    TRecordSetProviderImpl(TStringDynArray fieldNames, TRecordSetRows rows)
        : TArrayRecordSet(std::move(fieldNames), std::move(rows))
    {
    }
    ~TRecordSetProviderImpl() override = default;

private:
    // The record set's own SetCurPosition and Rewind have the interface's
    // names with other results, so the interface lives in a member whose
    // count is the object's.
    class Face final : public IRecordSetProvider {
    public:
        explicit Face(TRecordSetProviderImpl& owner) : owner_(owner) {}
        bool QueryInterface(const rtl::Guid& iid, void** out) noexcept override;
        std::int32_t AddRef() noexcept override;
        std::int32_t Release() noexcept override;
        std::int32_t GetFieldValue(const rtl::Variant& field, rtl::Variant& value) noexcept override;
        std::int32_t GetFieldName(std::int32_t index, std::string& name) noexcept override;
        std::int32_t GetFieldCount(std::int32_t& count) noexcept override;
        std::int32_t GetCurPosition(std::int32_t& position) noexcept override;
        std::int32_t SetCurPosition(std::int32_t position) noexcept override;
        std::int32_t GetRowCount(std::int32_t& count) noexcept override;
        std::int32_t Rewind() noexcept override;
        std::int32_t FetchNext(std::int32_t& fetched) noexcept override;
        std::int32_t AtEnd(std::int32_t& atEnd) noexcept override;
        std::int32_t IsEmpty(std::int32_t& empty) noexcept override;

    private:
        TRecordSetProviderImpl& owner_;
    };

    Face face_{*this};
    std::atomic<std::int32_t> refCount_{0};
};

}  // namespace data
