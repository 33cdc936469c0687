// Codes read by the shop's scanners: the GTIN inside a marking code of
// tobacco and other marked goods, the group separators that keyboard-wedge
// scanners lose, a printable form of a scanned code for logs and windows,
// and the check of a Russian taxpayer number (INN).
//
// A marking code as a 2D scanner reads it: "01", the 14-digit GTIN, "21",
// a serial number, then further elements separated by the group separator
// (code 29), among them one of "93" and four characters. Positions below
// count characters from 1.
#pragma once

#include <string>
#include <string_view>

namespace core {

constexpr char kGroupSeparator = '\x1D';

// The GTIN of a marking code (longer than 17, "01" first, "21" at 17..18:
// the 14 characters from position 3), else the first 14 characters; true
// and the text when that is all digits, else false and the empty text.
bool GetBarCodeOrGTIN(std::string_view code, std::string& gtin);
// The same; when no GTIN can be taken shows "неизвестный штрих-код" and
// raises the silent abort.
std::string GetBarCodeOrGTIN(std::string_view code);

// The code with every character below "!", every "<" and every character
// whose code-page-1251 code is 128 or more written as "<code>".
std::string BarcodeDisplayString(std::string_view code);

// Puts back the group separator before the final "93" element of a marking
// code that lost it (dropping the "и" a Russian-layout wedge types in its
// place); any other code comes back unchanged.
std::string RestoreMarkingCodeSeparators(std::string_view code);

// True when the taxpayer number is acceptable; otherwise error holds the
// first failed check's text.
bool CheckINN(std::string_view text, std::string& error, bool emptyAllowed);

}  // namespace core
