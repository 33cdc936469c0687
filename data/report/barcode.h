// EAN-13 and EAN-8 bar patterns for barcode objects: the layout stores the
// pattern in the page model ('1' a bar module, '0' a space module), so
// every renderer draws the same bars.
//
//   EAN-13: 101, six left digits (L or G codes by the first digit's parity
//           row), 01010, six right digits (R codes), 101 = 95 modules
//   EAN-8:  101, four L codes, 01010, four R codes, 101 = 67 modules
//
// Example: 4006381333931 starts 101 0001011 (0, L) 0100111 (0, G) ...
#pragma once

#include <string>
#include <string_view>

#include "data/report/report_model.h"

namespace report {

// The check digit of the digits without it (12 for EAN-13, 7 for EAN-8);
// -1 when they are not all digits.
int EanCheckDigit(std::string_view digits);

// The pattern of a code of the kind: the digits with their check digit, or
// without it (then it is appended to fullCode). False when the code is not
// digits of a right length or its check digit is wrong.
bool EncodeEan(TBarcodeKind kind, std::string_view code, std::string& pattern, std::string& fullCode);

}  // namespace report
