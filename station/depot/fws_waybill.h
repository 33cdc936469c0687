// The consignment note (form 1-Т) of a closed wholesale order: its values
// gathered from the order and the station's dictionaries, and its two
// pages prepared from the template "ReportTemplates/fwsttn" when one is
// installed, else from the built-in layout.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/report/prepared_report.h"
#include "platform/rtl/variant.h"

namespace depot {

class TFws;

// One printed section (only those with a loaded mass).
struct TWaybillSection {
    std::int32_t sectionNumber = 0;
    bool trailer = false;
    std::int32_t productCode = 0;
    std::string productFullName;
    rtl::Variant volume, temperature, density, qty;
};

// The shift's people who sign the release.
struct TWaybillShift {
    std::string firstOpJobTitle, operatorName;
};

// The shift of workstation wsid as the note signs it: the job title of its
// first operator (FirstOpID of its Relay row; empty when the row, the
// operator or the title is missing) and the operator names given.
TWaybillShift WaybillShiftOf(std::int32_t wsid, const std::string& operatorName);

struct TFwsWaybill {
    // The order's head under the names the template uses; an empty value
    // prints as "-".
    std::vector<std::pair<std::string, rtl::Variant>> fields;
    std::vector<TWaybillSection> sections;
    bool fromHold = false;
    std::int32_t productCount = 0, filledSectionCount = 0;
    std::int64_t totalQty = 0;  // kg

    const rtl::Variant* Field(const std::string& name) const;
    void Set(const std::string& name, const rtl::Variant& value);
};

// The order's values with the firms, points, driver, trucks and products
// looked up in the station database (the global store).
TFwsWaybill FwsWaybillOf(const TFws& order, const TWaybillShift& shift);

// The built-in layout's name and the template file's name.
inline constexpr char kFwsWaybillTemplate[] = "fwsttn";
inline constexpr char kFwsWaybillTemplateFile[] = "ReportTemplates/fwsttn";

// The note's pages; templateFiles: the installed template, when found.
std::unique_ptr<report::TPreparedReport> PrepareFwsWaybill(const TFwsWaybill& waybill,
                                                           const std::vector<std::string>& templateFiles = {});

}  // namespace depot
