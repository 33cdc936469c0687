// The services that are text alone: payment names, path separators, digit
// tests, label markup and draft kind names.
#include <gtest/gtest.h>

#include <map>

#include "warehouse/shell/data_services.h"
#include "warehouse/shell/payment_names.h"

namespace warehouse {
namespace {

// The rows stand on both edges of each range: coupons end at 0xFFFF, lists run from 0x20000000 to
// 0x3FFFFFFF and cards from 0x40000000 to 0x7FFFFFFE. A type outside them without a name of its
// own is shown as its decimal number in angle brackets. 0x50000001 lies inside the card range, so
// its own name has to be tested before the range.
TEST(PaymentNames, ByType)
{
    const std::map<std::int32_t, std::string> coupons = {{12, "АИ-95 10 л"}, {0xFFFF, "Последний"}};
    // An empty result means the coupon has no row, and the name then falls back to the number:
    // type 13 becomes "Талон 13".
    const TCouponNameLookup lookup = [&](std::int32_t id) -> std::optional<std::string> {
        auto it = coupons.find(id);
        return it == coupons.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    struct Case {
        const char* name;
        std::int32_t type;
        const char* expected;
    } cases[] = {
        {"cash", 0, "Наличные"},
        {"cash with discount", -3, "Нал со скидкой"},
        {"list, first", 0x20000000, "Ведомость"},
        {"list, last", 0x3FFFFFFF, "Ведомость"},
        {"LNR", -2, "ЛНР"},
        {"Petrol+", 0x50000001, "Petrol+"},
        {"card, first", 0x40000000, "По карте"},
        {"card, last", 0x7FFFFFFE, "По карте"},
        {"0x7FFFFFFF is no card", 0x7FFFFFFF, "<2147483647>"},
        {"coupon with a row", 12, "АИ-95 10 л"},
        {"coupon without a row", 13, "Талон 13"},
        {"last coupon", 0xFFFF, "Последний"},
        {"above the coupons", 0x10000, "<65536>"},
        {"negative", -1, "<-1>"},
        {"between coupons and lists", 0x1FFFFFFF, "<536870911>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PaymentName(c.type, lookup), c.expected);
    }
    EXPECT_EQ(PaymentName(12, {}), "Талон 12") << "no lookup";
}

// A slash is added unless the path already ends in either kind of separator. An empty path stays
// empty, as a lone slash would turn it into the root folder.
TEST(ServicesText, PathWithSeparator)
{
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {{"", ""}, {"/a", "/a/"}, {"/a/", "/a/"}, {"C:\\a\\", "C:\\a\\"}, {"a b", "a b/"}};
    for (const Case& c : cases)
        EXPECT_EQ(PathWithSeparator(c.path), c.expected) << c.path;
}

// Empty text passes, so a caller that needs a number has to test for emptiness itself. Only ASCII
// digits count: the last row is a digit of another script.
TEST(ServicesText, AllDigits)
{
    struct Case {
        const char* text;
        bool expected;
    } cases[] = {{"", true}, {"0123456789", true}, {"12a", false}, {" 1", false}, {"-1", false}, {"١", false}};
    for (const Case& c : cases)
        EXPECT_EQ(AllDigits(c.text), c.expected) << c.text;
}

// The nesting is fixed: font outside, then bold, then italic. Colour and size share one font tag,
// colour first, and with neither of them no font tag is written.
TEST(ServicesText, StyledText)
{
    struct Case {
        const char* name;
        const char* colour;
        int style;
        const char* size;
        const char* expected;
    } cases[] = {
        {"plain", "", 0, "", "Текст"},
        {"bold", "", kStyleBold, "", "<b>Текст</b>"},
        {"italic", "", kStyleItalic, "", "<i>Текст</i>"},
        {"bold outside italic", "", kStyleBold | kStyleItalic, "", "<b><i>Текст</i></b>"},
        {"colour", "red", 0, "", "<font color=\"red\">Текст</font>"},
        {"size with a blank before the equals sign", "", 0, "+1", "<font size =\"+1\">Текст</font>"},
        {"everything", "#FF0000", kStyleBold | kStyleItalic, "4",
         "<font color=\"#FF0000\" size =\"4\"><b><i>Текст</i></b></font>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyledText("Текст", c.colour, c.style, c.size), c.expected) << c.name;
    EXPECT_FALSE(UnmanagedMode());
}

TEST(ServicesText, DraftKindNames)
{
    const char* names[] = {"Инвентаризация", "Оприходование", "Списание", "Переоценка", "Приход от поставщика",
                           "Возврат поставщику", "Внутренний приход", "Перемещение", "Продажи",
                           "Продажи(текущая смена)"};
    // The kind is the index into the table above. A new kind needs its name there, a larger bound
    // here and a new first invalid value in the last check.
    for (int kind = 0; kind < 10; ++kind)
        EXPECT_EQ(DraftKindName(kind), names[kind]) << kind;
    // Kinds outside the table give an empty name instead of failing.
    EXPECT_EQ(DraftKindName(-1), "");
    EXPECT_EQ(DraftKindName(10), "");
}

}  // namespace
}  // namespace warehouse
