// Record enumerations; see event_enumeration.h.
#include "data/events/event_enumeration.h"

namespace data {

namespace {

// The walk resynchronises without a time window (a reference time of 0).
constexpr double kResyncWindowDays = 32;

}  // namespace

bool TEventStreamEnumeration::Next(std::unique_ptr<TDataRec>& rec)
{
    rec = Next();
    return rec != nullptr;
}

std::unique_ptr<TDataRec> TEventStreamEnumeration::GetFirstRelayStart()
{
    Rewind();
    while (std::unique_ptr<TDataRec> rec = Next()) {
        const int type = rec->RecType();
        if (type == TypeCode(RecordType::RelayStart) || type == TypeCode(RecordType::ShopRelayStart))
            return rec;
    }
    return nullptr;
}

std::unique_ptr<TDataRec> TEventStreamEnumeration::GetLastRelayEnd()
{
    Rewind();
    std::unique_ptr<TDataRec> last;
    while (std::unique_ptr<TDataRec> rec = Next()) {
        const int type = rec->RecType();
        if (type == TypeCode(RecordType::RelayEnd) || type == TypeCode(RecordType::ShopRelayEnd))
            last = std::move(rec);
    }
    return last;
}

TSimpleEventStreamEnumeration::TSimpleEventStreamEnumeration(rtl::TStream* source, bool ownCopy,
                                                             std::int64_t byteCount,
                                                             std::uint32_t streamVersion)
    : stream_(source), streamVersion_(streamVersion)
{
    if (byteCount < 0)
        byteCount = 0;
    if (ownCopy || source == nullptr) {
        copy_ = std::make_unique<rtl::TMemoryStream>();
        if (source != nullptr && byteCount > 0)
            copy_->CopyFrom(*source, byteCount);
        copy_->SetPosition(0);
        // Walked through a read-only view of the copy: the reader then takes
        // the fields where they lie instead of through stream reads.
        view_ = std::make_unique<TReadOnlyStream>(copy_->Memory(), copy_->Size());
        stream_ = view_.get();
        byteCount = copy_->Size();
    }
    start_ = stream_->Position();
    end_ = start_ + byteCount;
}

void TSimpleEventStreamEnumeration::Rewind() { stream_->SetPosition(start_); }

bool TSimpleEventStreamEnumeration::AtEnd() { return stream_->Position() >= end_; }

std::unique_ptr<TDataRec> TSimpleEventStreamEnumeration::Next()
{
    while (!AtEnd()) {
        const std::int64_t start = stream_->Position();
        try {
            std::unique_ptr<TDataRec> rec = TDataRec::EmitCompleteRecordFrom(*stream_, streamVersion_);
            currentStart_ = start;
            currentSize_ = stream_->Position() - start;
            if (rec == nullptr || !IsEventFilteredOut(*rec))
                return rec;
        } catch (const std::exception&) {
            // Damage: drop what was read and look for the next intact record.
            stream_->SetPosition(start + 1);
            if (!TDataRec::SeekToNextProbablyValidRecord(*stream_, kResyncWindowDays, rtl::TDateTime(0))) {
                stream_->SetPosition(end_);
                return nullptr;
            }
        }
    }
    return nullptr;
}

}  // namespace data
