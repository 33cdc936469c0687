// The Russian collation of rtl::text::CollateRu / CollateRuNoCase applied to
// texts already held as code page 1251 bytes, without decoding them: the
// in-memory table keeps its string slots in 1251 and sorts a million rows
// by them. Each byte's weight is its rank among the 256 characters of the
// code page under CollateRuNoCase, so both functions give the sign the UTF-8
// functions give on the decoded texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace data {

int CollateRu1251(std::string_view a, std::string_view b);
int CollateRu1251NoCase(std::string_view a, std::string_view b);
// The weights of the first eight bytes as one number, high byte first: when
// Head(a) < Head(b), both functions above order a before b (equal heads
// decide nothing). A sort computes it once per row and compares the texts
// themselves only where heads tie.
std::uint64_t CollateRu1251Head(std::string_view s);

}  // namespace data
