// Records of other workstations as the station link hands them over: raw
// event bytes in the stream format of the event files. Whatever arrives is
// outside input; a block that is not one whole record of a known type is
// refused with an exception, never half-read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/events/event_record.h"

namespace station {

// One record from the bytes (stream version 0x40001); raises
// rtl::Exception when the bytes hold no whole record.
std::unique_ptr<data::TDataRec> ReadRemoteRecord(const std::uint8_t* raw, std::size_t size);

// The record's type without its top bit.
inline int RemoteRecordType(const data::TDataRec& rec) { return rec.RecType() & 0x7F; }

}  // namespace station
