// The value of one hexadecimal digit, either case; -1 for anything else.
// Every reader of hex text (registry files, JSON escapes, URIs, interface
// identifiers, ciphers' hex forms) decodes its digits here.
#pragma once

namespace rtl {

constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static_assert(HexDigitValue('0') == 0 && HexDigitValue('9') == 9 && HexDigitValue('a') == 10 &&
              HexDigitValue('F') == 15 && HexDigitValue('g') == -1 && HexDigitValue('/') == -1 &&
              HexDigitValue(':') == -1 && HexDigitValue('@') == -1 && HexDigitValue('G') == -1 &&
              HexDigitValue('`') == -1 && HexDigitValue('\x80') == -1);

}  // namespace rtl
