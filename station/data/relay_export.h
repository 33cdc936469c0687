// The shift export of a station without an office link: "RelayData<id>.zip"
// in the outbound folder holding "RelayData<id>.xml", a windows-1251 XML
// document of nine sections, one query each. The station database runs the
// queries; this unit names them, writes the document and packs it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace station {

// One section: its name, the query's columns and rows (values in column order).
struct TRelaySection {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::vector<rtl::Variant>> rows;
};

// The nine (section, select) pairs in document order for the shift.
std::vector<std::pair<std::string, std::string>> RelayDataQueries(std::int32_t relayId);

// The document's bytes (windows-1251, CR LF line ends, no end after the root).
std::string WriteRelayDataXml(const std::string& rudId, std::int32_t relayId,
                              const std::vector<TRelaySection>& sections);

// Writes outboundDir/"RelayData<id>.zip" (replacing one of that name) with
// the document as its one entry, dated utcNow; returns the archive's path.
std::string ExportRelayData(const std::string& outboundDir, std::int32_t relayId, const std::string& xml,
                            rtl::TDateTime utcNow);

}  // namespace station
