// Marking-code tables and the tobacco price reader.
#include "devices/station/fiscal/ecr_marking.h"

#include <array>
#include <string>

#include "platform/rtl/codec.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/text.h"

namespace devices {

namespace {

// Fixed marking-code tables with their lookups, and a decoder for the price inside a tobacco code.
// A tag value is searched to get a row index, the index gives the kind, and the kind selects the
// printed label: value 15 is row 9, kind 3, label "[М+]". Each row must stand at the position its
// Index names, because MarkCheckResultKind uses the index as a subscript. Unknown input to the
// lookups gives row 0 or an empty view, while the price decoder throws.
constexpr std::array<TTag2106ResultDescr, 10> kTag2106{{
    {0, 255, "Некорректное значение проверки", 0},
    {1, 0, "Проверка КП КМ не выполнена, статус товара ОИСМ не проверен", 2},
    {2, 1, "Проверка КП КМ выполнена в ФН с отрицательным результатом, статус товара ОИСМ не проверен", 1},
    {3, 3, "Проверка КП КМ выполнена с положительным результатом, статус товара ОИСМ не проверен", 2},
    {4, 16,
     "Проверка КП КМ не выполнена, статус товара ОИСМ не проверен (ККТ функционирует в автономном режиме)", 2},
    {5, 17,
     "Проверка КП КМ выполнена в ФН с отрицательным результатом, статус товара ОИСМ не проверен (ККТ "
     "функционирует в автономном режиме)",
     1},
    {6, 19,
     "Проверка КП КМ выполнена в ФН с положительным результатом, статус товара ОИСМ не проверен (ККТ "
     "функционирует в автономном режиме)",
     2},
    {7, 5, "Проверка КП КМ выполнена с отрицательным результатом, статус товара у ОИСМ некорректен", 1},
    {8, 7, "Проверка КП КМ выполнена с положительным результатом, статус товара у ОИСМ некорректен", 1},
    {9, 15, "Проверка КП КМ выполнена с положительным результатом, статус товара у ОИСМ корректен", 3},
}};

constexpr std::array<std::string_view, 4> kMarkingLabels{"[КМ не проверен]", "[М-]", "[М]", "[М+]"};

constexpr std::array<std::string_view, 5> kFnCheckTexts{
    "КМ проверен в ФН",
    "КМ данного типа не подлежит проверке в ФН",
    "ФН не содержит ключ проверки кода проверки этого КМ",
    "проверка невозможна, так как отсутствуют идентификаторы применения GS1 91 и/или 92 или их формат неверный",
    "проверка КМ в ФН невозможна по иной причине",
};

// Index and Value are not interchangeable: "кг" has index 2 but value 11.
constexpr std::array<TTag2108Descr, 24> kTag2108{{
    {0, 0, "шт"},       {1, 10, "г"},       {2, 11, "кг"},      {3, 12, "т"},         {4, 20, "см"},
    {5, 21, "дм"},      {6, 22, "м"},       {7, 30, "кв. см"},  {8, 31, "кв. дм"},    {9, 32, "кв. м"},
    {10, 40, "мл"},     {11, 41, "л"},      {12, 42, "куб. м"}, {13, 50, "кВт · ч"},  {14, 51, "Гкал"},
    {15, 70, "сутки"},  {16, 71, "час"},    {17, 72, "мин"},    {18, 73, "с"},        {19, 80, "Кбайт"},
    {20, 81, "Мбайт"},  {21, 82, "Гбайт"},  {22, 83, "Тбайт"},  {23, 255, "-"},
}};

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!\"%&'*+-./_,:;=<>?";
// A character's position is its digit value, so a lost character would lower every later digit by
// one and break the match with the factor 80 in the price decoder.
static_assert(kAlphabet.size() == 80);

}  // namespace

std::span<const TTag2106ResultDescr> Tag2106Results()
{
    return kTag2106;
}

int MarkCheckResultIndex(int value)
{
    // The comparison is made as int, so negative values and those above 255 match no row and give
    // index 0. Value 0 is a real entry and gives index 1.
    for (const TTag2106ResultDescr& row : kTag2106)
        if (row.Value == value)
            return row.Index;
    return 0;
}

int MarkCheckResultKind(int value)
{
    return kTag2106[static_cast<std::size_t>(MarkCheckResultIndex(value))].Kind;
}

std::string_view MarkingLabel(int kind)
{
    return kind >= 0 && kind < static_cast<int>(kMarkingLabels.size()) ? kMarkingLabels[kind] : std::string_view();
}

std::string_view FnMarkCheckText(int index)
{
    return index >= 0 && index < static_cast<int>(kFnCheckTexts.size()) ? kFnCheckTexts[index] : std::string_view();
}

std::span<const TTag2108Descr> Tag2108Units()
{
    return kTag2108;
}

std::string_view MarkingAlphabet()
{
    return kAlphabet;
}

int ExtractTobaccoMaxRetailPrice(std::string_view code)
{
    // The price is taken from offset 21, four characters long, so 25 is the shortest length that
    // fills all four digits.
    if (rtl::text::Length(code) < 25)
        throw rtl::Exception("Неверный формат кода маркировки товара. Отсутствует часть МРЦ");
    const std::u32string digits = rtl::codec::Utf8ToUtf32(rtl::text::Mid(code, 21, 4));
    int price = 0;
    // Each step shifts the price by one base-80 digit: "AABa" has digits 0, 0, 1 and 26, giving 1
    // * 80 + 26 = 106. The largest result, 80^4 - 1 = 40959999, fits in an int. The test against
    // 0x80 comes before the narrowing cast, which could otherwise turn a character such as U+0141
    // into "A".
    for (char32_t c : digits) {
        // A character outside the alphabet counts as 0.
        const std::size_t at = c < 0x80 ? kAlphabet.find(static_cast<char>(c)) : std::string_view::npos;
        price = price * 80 + (at == std::string_view::npos ? 0 : static_cast<int>(at));
    }
    // Both "AAAA" and four characters outside the alphabet end up here, since each of them adds 0.
    if (price == 0)
        throw rtl::Exception("Не удалось извлечь МРЦ табачных изделий из кода маркировки");
    return price;
}

}  // namespace devices
