// The on-disk form of one registry key's values: a small line-based text
// file, written whole to a temporary file and renamed into place.
//
//   NRREG 1
//   sz<TAB>Path<TAB>C:\\Station\tdata
//   dword<TAB>Port<TAB>3050
//   hex<TAB>Key<TAB>00ff10
//
// Line = kind, name and data separated by one TAB. Names and texts are UTF-8
// with "\" escapes: "\\" backslash, "\t", "\n", "\r", "\xHH" for other
// control bytes, so no raw TAB or line break ever sits inside a field. dword
// is decimal 0..4294967295, hex an even count of hex digits. Empty lines and
// lines starting with "#" are ignored. The value with the empty name (the
// key's default value) is a line whose name field is empty.
//
// Reading is forgiving: a line that does not parse is skipped (and counted),
// a second value of a name already seen (ignoring case) is skipped, a file
// without the header line holds no values. Writing always produces the form
// above, so hand-edited files are cleaned up on the next write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace os {

enum class RegDataType { None, String, Integer, Binary };

struct RegValue {
    std::string name;
    RegDataType type = RegDataType::None;
    std::string text;           // String
    std::uint32_t number = 0;   // Integer
    std::string bytes;          // Binary
};

namespace regfile {

std::string Serialize(const std::vector<RegValue>& values);
// Values in file order; badLines (when given) receives the count of skipped lines.
std::vector<RegValue> Parse(std::string_view text, int* badLines = nullptr);

std::string Escape(std::string_view raw);
// False on a malformed escape.
bool Unescape(std::string_view escaped, std::string& raw);

}  // namespace regfile
}  // namespace os
