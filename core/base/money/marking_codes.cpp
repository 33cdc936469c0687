// Marking codes, GTINs and taxpayer numbers. The texts are UTF-8 inside, so
// positions are taken on the decoded characters; codes at or above 128 are
// those of code page 1251, which is what the scanners and the stored
// display forms use.
#include "core/base/money/marking_codes.h"

#include "core/base/runtime/message_dialogs.h"
#include "core/base/convert/utils_text.h"
#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace core {
namespace {

// Characters [from, from + count) of a decoded text, 1-based; clipped.
std::u32string Chars(const std::u32string& s, size_t from, size_t count)
{
    if (from < 1 || from > s.size())
        return {};
    return s.substr(from - 1, count);
}

bool IsMarkingCodeShape(const std::u32string& s, size_t longerThan)
{
    return s.size() > longerThan && s.compare(0, 2, U"01") == 0 && Chars(s, 17, 2) == U"21";
}

int CheckDigit(std::u32string_view digits, std::initializer_list<int> weights)
{
    int sum = 0;
    size_t i = 0;
    for (int w : weights)
        sum += w * static_cast<int>(digits[i++] - U'0');
    return sum % 11 % 10;
}

}  // namespace

bool GetBarCodeOrGTIN(std::string_view code, std::string& gtin)
{
    const std::u32string s = rtl::codec::Utf8ToUtf32(code);
    const std::u32string candidate = IsMarkingCodeShape(s, 17) ? Chars(s, 3, 14) : s.substr(0, 14);
    gtin = rtl::codec::Utf32ToUtf8(candidate);
    if (utils::AllDigits(gtin))
        return true;
    gtin.clear();
    return false;
}

std::string GetBarCodeOrGTIN(std::string_view code)
{
    std::string gtin;
    if (!GetBarCodeOrGTIN(code, gtin))
        ErrAbort("неизвестный штрих-код", "Ошибка");
    return gtin;
}

std::string BarcodeDisplayString(std::string_view code)
{
    std::string out;
    size_t pos = 0;
    while (pos < code.size()) {
        const char32_t c = rtl::codec::DecodeUtf8(code, pos);
        int page = c < 128 ? static_cast<int>(c) : rtl::codec::CodePointToByte(c);
        if (page < 0)
            page = static_cast<int>(c);
        if (c < U'!' || c == U'<' || page >= 128)
            out += "<" + std::to_string(page) + ">";
        else
            rtl::codec::AppendUtf8(out, c);
    }
    return out;
}

std::string RestoreMarkingCodeSeparators(std::string_view code)
{
    std::u32string s = rtl::codec::Utf8ToUtf32(code);
    const size_t n = s.size();
    if (!IsMarkingCodeShape(s, 22) || s[n - 6] != U'9' || s[n - 5] != U'3' ||
        s.find(static_cast<char32_t>(kGroupSeparator), 18) != std::u32string::npos)
        return std::string(code);
    if (s[n - 7] == U'и')
        s.erase(n - 7, 1);
    s.insert(s.size() - 6, 1, static_cast<char32_t>(kGroupSeparator));
    return rtl::codec::Utf32ToUtf8(s);
}

bool CheckINN(std::string_view text, std::string& error, bool emptyAllowed)
{
    error.clear();
    if (rtl::text::Trim(text).empty()) {
        if (emptyAllowed)
            return true;
        error = "ИНН не задан";
        return false;
    }
    if (!utils::AllDigits(text)) {
        error = "ИНН должен содержать только цифры";
        return false;
    }
    const std::u32string digits = rtl::codec::Utf8ToUtf32(text);
    if (digits.size() != 10 && digits.size() != 12) {
        error = "Размерность ИНН должна быть 10 или 12 символов";
        return false;
    }
    // A blank inside a 10- or 12-character text passed the trimmed digit
    // test above; it must not take part in the check-digit arithmetic.
    for (char32_t c : digits)
        if (c < U'0' || c > U'9') {
            error = "ИНН должен содержать только цифры";
            return false;
        }
    bool ok;
    if (digits.size() == 10) {
        ok = CheckDigit(digits, {2, 4, 10, 3, 5, 9, 4, 6, 8}) == static_cast<int>(digits[9] - U'0');
    } else {
        ok = CheckDigit(digits, {7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == static_cast<int>(digits[10] - U'0') &&
             CheckDigit(digits, {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == static_cast<int>(digits[11] - U'0');
    }
    if (!ok)
        error = "ИНН задано неверно";
    return ok;
}

}  // namespace core
