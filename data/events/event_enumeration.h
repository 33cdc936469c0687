// Enumerations: walk a stream of event records and survive damaged
// stretches. A record that fails to read is dropped, and the walk goes on at
// the next position where an intact record seems to begin, so one damaged
// byte costs at most the record that holds it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "data/events/event_record.h"

namespace data {

class TEventStreamEnumeration {
public:
    // Returns true to skip the record.
    using Filter = std::function<bool(const TDataRec&)>;

    virtual ~TEventStreamEnumeration() = default;

    virtual bool IsEventFilteredOut(const TDataRec& rec) const { return filter_ && filter_(rec); }
    // The next record the filter keeps, or null at the end; the caller owns it.
    virtual std::unique_ptr<TDataRec> Next() = 0;
    bool Next(std::unique_ptr<TDataRec>& rec);
    virtual void Rewind() = 0;
    virtual bool AtEnd() = 0;
    // Rewinds; the first shift opening (code 17 or 71), or null.
    virtual std::unique_ptr<TDataRec> GetFirstRelayStart();
    // Rewinds; the last shift closing (code 18 or 72) of the walk, or null.
    virtual std::unique_ptr<TDataRec> GetLastRelayEnd();

    void SetFilter(Filter filter) { filter_ = std::move(filter); }
    // Start offset and size of the record Next returned last.
    std::int64_t CurrentRecordStart() const { return currentStart_; }
    std::int64_t CurrentRecordSize() const { return currentSize_; }

protected:
    Filter filter_;
    std::int64_t currentStart_ = 0;
    std::int64_t currentSize_ = 0;
};

// The records of one stream between a start and an end position.
class TSimpleEventStreamEnumeration : public TEventStreamEnumeration {
public:
    // With ownCopy, or without a source, the enumeration copies byteCount
    // bytes from the source's position (when there is one) into its own
    // memory stream and walks that; otherwise it walks the source itself
    // from its position. A count of 0 gives an empty walk.
    TSimpleEventStreamEnumeration(rtl::TStream* source, bool ownCopy, std::int64_t byteCount,
                                  std::uint32_t streamVersion = kCurrentStreamVersion);

    std::unique_ptr<TDataRec> Next() override;
    void Rewind() override;
    bool AtEnd() override;
    std::uint32_t StreamVersion() const { return streamVersion_; }

private:
    std::unique_ptr<rtl::TMemoryStream> copy_;
    std::unique_ptr<TReadOnlyStream> view_;  // over copy_, which no longer changes
    rtl::TStream* stream_;
    std::uint32_t streamVersion_;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
};

}  // namespace data
