// Helpers shared by the shop's record groups (ware sales, ware movements and
// documents, catalogue and ware prices): the registration factory and the
// few XML value forms these records print that the general helpers of
// event_xml.h do not give directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "data/events/event_record.h"
#include "data/events/event_values.h"
#include "data/events/event_xml.h"
#include "platform/rtl/format.h"

namespace data::ware_records {

// NumToStr with "." as the decimal point whatever the regional settings,
// because the office reads the XML form back.
inline std::string XmlNum(double value)
{
    std::string text = NumToStr(value);
    for (char& c : text)
        if (c == ',')
            c = '.';
    return text;
}

// A document id: 16 upper-case hexadecimal digits of its 64-bit pattern.
inline std::string DocIdHex(std::int64_t id) { return rtl::IntToHex(static_cast<std::uint64_t>(id), 16); }

// A date-time field of the record's data as XML text: empty when empty is
// allowed and the value is not above 0. A value that is no calendar date
// at all (damaged data that passed the checksum of an old frame) prints
// empty rather than stop a whole export.
inline std::string XmlDate(rtl::TDateTime t, bool emptyWhenNotPositive)
{
    if (emptyWhenNotPositive && !(t.Value() > 0))
        return {};
    return TryXFmtDateTime(t).value_or(std::string());
}

}  // namespace data::ware_records
