// See ware_records_checks.h.
#include "ware_records_checks.h"

#include "record_fields.h"

namespace data::test::ware {

std::string XmlProblem(std::string_view xml) { return test::XmlProblem(xml); }

std::string HostileText() { return std::string(test::kHostileText); }

int HostileTextsIn(std::string_view xml) { return test::Occurrences(xml, test::kHostileXml); }

// The blocks go through Fields::Data one after another in list order. No count of blocks is
// written in front, so a reader must know from the record how many to expect.
std::string Blocks(std::initializer_list<std::string> blocks)
{
    Fields out;
    for (const std::string& block : blocks)
        out.Data(block);
    return out.Bytes();
}

std::string VarLen(std::uint32_t n) { return Fields().VarLen(n).Bytes(); }

}  // namespace data::test::ware
