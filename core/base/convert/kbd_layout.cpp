// Russian-to-English key translation; see kbd_layout.h.
#include "core/base/convert/kbd_layout.h"

#include "platform/rtl/codec.h"
#include "platform/rtl/text.h"

namespace core::utils {

namespace {

// Key of the Russian layout (upper case) -> English character when shifted
// (the input was upper case) and unshifted.
struct KeyRow {
    char32_t russian;
    char32_t shifted;
    char32_t plain;
};

constexpr KeyRow kKeys[] = {
    {U'Й', U'Q', U'Q'}, {U'Ц', U'W', U'W'}, {U'У', U'E', U'E'}, {U'К', U'R', U'R'},
    {U'Е', U'T', U'T'}, {U'Н', U'Y', U'Y'}, {U'Г', U'U', U'U'}, {U'Ш', U'I', U'I'},
    {U'Щ', U'O', U'O'}, {U'З', U'P', U'P'}, {U'Х', U'{', U'['}, {U'Ъ', U'}', U']'},
    {U'Ф', U'A', U'A'}, {U'Ы', U'S', U'S'}, {U'В', U'D', U'D'}, {U'А', U'F', U'F'},
    {U'П', U'G', U'G'}, {U'Р', U'H', U'H'}, {U'О', U'J', U'J'}, {U'Л', U'K', U'K'},
    {U'Д', U'L', U'L'}, {U'Ж', U':', U';'}, {U'Э', U'"', U'\''}, {U'Я', U'Z', U'Z'},
    {U'Ч', U'X', U'X'}, {U'С', U'C', U'C'}, {U'М', U'V', U'V'}, {U'И', U'B', U'B'},
    {U'Т', U'N', U'N'}, {U'Ь', U'M', U'M'}, {U'Б', U'<', U','}, {U'Ю', U'>', U'.'},
    {U'Ё', U'~', U'`'}, {U'№', U'#', U'#'}, {U'"', U'@', U'@'}, {U',', U'?', U'?'},
    {U'.', U'/', U'/'}, {U'/', U'|', U'|'}, {U':', U'^', U'^'}, {U';', U'$', U'$'},
    {U'?', U'&', U'&'},
};

}  // namespace

char32_t DoXlatRusKeyToEng(char32_t c, bool keepCase)
{
    const char32_t upper = rtl::text::UpperChar(c);
    const bool wasUpper = upper == c;
    char32_t result = upper;
    for (const KeyRow& row : kKeys) {
        if (row.russian == upper) {
            result = wasUpper ? row.shifted : row.plain;
            break;
        }
    }
    if (keepCase && !wasUpper)
        result = rtl::text::LowerChar(result);
    return result;
}

std::string XlatRusStringToEng(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size())
        rtl::codec::AppendUtf8(out, DoXlatRusKeyToEng(rtl::codec::DecodeUtf8(text, pos), true));
    return out;
}

}  // namespace core::utils
