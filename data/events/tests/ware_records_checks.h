// What the shop record group tests take from the shared record helpers of
// record_fields.h, reached through one source file so that the tests can
// also use record_bytes.h (the two headers share names).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace data::test::ware {

// Empty when the text is well-formed XML elements, else what is wrong.
std::string XmlProblem(std::string_view xml);
// A text with every XML special and control characters, and how many times
// its escaped form appears in an element.
std::string HostileText();
int HostileTextsIn(std::string_view xml);
// Data blocks: each a 7-bit-group length, then its bytes.
std::string Blocks(std::initializer_list<std::string> blocks);
// A 7-bit-group length alone.
std::string VarLen(std::uint32_t n);

}  // namespace data::test::ware
