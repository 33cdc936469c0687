// The Russian collation of rtl::text::CollateRu / CollateRuNoCase applied to
// texts already held as code page 1251 bytes, without decoding them: the
// in-memory table keeps its string slots in 1251 and sorts a million rows
// by them. Each byte's weight is its rank among the 256 characters of the
// code page under CollateRuNoCase, so both functions give the sign the UTF-8
// functions give on the decoded texts.
#pragma once

#include <string_view>

namespace data {

int CollateRu1251(std::string_view a, std::string_view b);
int CollateRu1251NoCase(std::string_view a, std::string_view b);

}  // namespace data
