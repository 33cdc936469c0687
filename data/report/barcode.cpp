// EAN encoding tables and the check digit.
#include "data/report/barcode.h"

#include <cctype>

namespace report {

namespace {

// Each code is seven modules, indexed by the digit. R is L with every module inverted and G is R
// read backwards, so a change in one table has to be carried to the other two.
const char* const kL[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                            "0110001", "0101111", "0111011", "0110111", "0001011"};
const char* const kG[10] = {"0100111", "0110011", "0011011", "0100001", "0011101",
                            "0111001", "0000101", "0010001", "0001001", "0010111"};
const char* const kR[10] = {"1110010", "1100110", "1101100", "1000010", "1011100",
                            "1001110", "1010000", "1000100", "1001000", "1110100"};
// Which left digits of an EAN-13 take G codes, by the first digit.
const char* const kParity[10] = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                 "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// An empty text is refused too. The cast matters because isdigit is undefined for a negative char.
bool AllDigits(std::string_view s)
{
    for (const char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return !s.empty();
}

}  // namespace

int EanCheckDigit(std::string_view digits)
{
    if (!AllDigits(digits)) return -1;
    int sum = 0;
    // Weights run 3, 1, 3, ... from the rightmost digit.
    int weight = 3;
    // Anchoring the weights at the right serves both lengths. 400638133393 sums to 89, so the
    // check digit is 1.
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 3 ? 1 : 3;
    }
    // The outer modulo turns the 10 of a sum ending in 0 into the digit 0.
    return (10 - sum % 10) % 10;
}

bool EncodeEan(TBarcodeKind kind, std::string_view code, std::string& pattern, std::string& fullCode)
{
    const std::size_t total = kind == TBarcodeKind::EAN13 ? 13 : 8;
    // Both outputs are emptied before the checks, so a refusal leaves them empty; code must not
    // view either string.
    pattern.clear();
    fullCode.clear();
    if (!AllDigits(code) || (code.size() != total && code.size() != total - 1)) return false;
    const int check = EanCheckDigit(code.substr(0, total - 1));
    if (code.size() == total && code.back() - '0' != check) return false;
    fullCode = std::string(code.substr(0, total - 1)) + static_cast<char>('0' + check);
    pattern = "101";
    if (kind == TBarcodeKind::EAN13) {
        // The first digit gets no bars of its own and shows only through this row: 4 picks LGLLGG,
        // so the second, fifth and sixth left digits use G codes.
        const char* parity = kParity[fullCode[0] - '0'];
        for (int i = 1; i <= 6; ++i) {
            const int d = fullCode[static_cast<std::size_t>(i)] - '0';
            pattern += parity[i - 1] == 'L' ? kL[d] : kG[d];
        }
        pattern += "01010";
        for (int i = 7; i <= 12; ++i) pattern += kR[fullCode[static_cast<std::size_t>(i)] - '0'];
    } else {
        for (int i = 0; i < 4; ++i) pattern += kL[fullCode[static_cast<std::size_t>(i)] - '0'];
        pattern += "01010";
        for (int i = 4; i < 8; ++i) pattern += kR[fullCode[static_cast<std::size_t>(i)] - '0'];
    }
    pattern += "101";
    return true;
}

}  // namespace report
