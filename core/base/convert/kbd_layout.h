// Text typed in the Russian keyboard layout turned into the characters of
// the same keys in the English layout. Barcode scanners and card readers
// "type" key codes; while the Russian layout is active a card track such as
// ";1234=5678?" arrives as "ж1234=5678,", and this puts it back.
//
// The table maps whole keys, so plain punctuation is translated too: "."
// (the Russian layout's "/" key) becomes "/", "," becomes "?". Where a key
// has two English characters the shifted one applies to upper-case input.
#pragma once

#include <string>
#include <string_view>

namespace core::utils {

// The English character on the key of c. Letters come back upper case
// unless keepCase is set and c was lower case.
char32_t DoXlatRusKeyToEng(char32_t c, bool keepCase);
inline char32_t XlatRusKeyToEng(char32_t c) { return DoXlatRusKeyToEng(c, false); }
// Every character translated with keepCase on.
std::string XlatRusStringToEng(std::string_view text);

}  // namespace core::utils
