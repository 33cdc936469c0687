/*
 * Checks ShortPersonName against a table: the surname stays whole, the words after it shrink to
 * initials, surplus spaces vanish, and a lone surname or an empty string comes back unchanged.
 */
#include "core/text/person_names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace core {
namespace {

TEST(PersonNames, TheShortFormOfAName)
{
    struct Case {
        std::string_view full, shortForm;
    };
    static constexpr Case cases[] = {
        {"Иванов Иван Петрович", "Иванов И.П."},
        {"  Иванов   Иван  ", "Иванов И."},
        {"Иванов", "Иванов"},
        {"", ""},
        {"Smith John", "Smith J."},
        {"Ёлкин Ёж Ёжевич", "Ёлкин Ё.Ё."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.full));
        EXPECT_EQ(ShortPersonName(std::string(c.full)), c.shortForm);
    }
}

}  // namespace
}  // namespace core
