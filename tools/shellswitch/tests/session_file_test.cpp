// The AccountsService user file: reading and setting XSession and Session,
// and texts a hand-edited or damaged file may hold.
#include "tools/shellswitch/session_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tools::shellswitch {
namespace {

TEST(SessionFile, Reading)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"the usual file", "[User]\nLanguage=ru_RU.UTF-8\nXSession=xfce\nSystemAccount=false\n", "xfce"},
        {"names ignore case, blanks trimmed", "[user]\n xsession = lightdm-xsession \n", "lightdm-xsession"},
        {"another section's key is not the user's", "[InputSource0]\nXSession=x\n", std::nullopt},
        {"no key", "[User]\nIcon=/x.png\n", std::nullopt},
        {"empty file", "", std::nullopt},
        {"CR LF line ends", "[User]\r\nXSession=gnome\r\n", "gnome"},
        {"a line without an equals sign", "[User]\nXSession\nXSession=ok\n", "ok"},
        {"only the first [User] section", "[User]\nIcon=a\n[User]\nXSession=second\n", std::nullopt},
        {"a broken section header", "[User\nXSession=x\n", std::nullopt},
        {"no line end at the end", "[User]\nXSession=gnome", "gnome"},
        {"an empty value", "[User]\nXSession=\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UserSessionValue(c.text, "XSession"), c.expected);
    }
}

TEST(SessionFile, Setting)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> value;
        std::string expected;
    };
    const Case cases[] = {
        {"replaces in place, keeps the rest", "[User]\nLanguage=ru\nXSession=xfce\nIcon=/i\n", "nirtek-kiosk",
         "[User]\nLanguage=ru\nXSession=nirtek-kiosk\nIcon=/i\n"},
        {"added at the section's end", "[User]\nLanguage=ru\n\n[Other]\nA=1\n", "k",
         "[User]\nLanguage=ru\nXSession=k\n\n[Other]\nA=1\n"},
        {"a file without the section", "[Other]\nA=1\n", "k", "[Other]\nA=1\n\n[User]\nXSession=k\n"},
        {"an empty file", "", "k", "[User]\nXSession=k\n"},
        {"removed", "[User]\nXSession=k\nIcon=/i\n", std::nullopt, "[User]\nIcon=/i\n"},
        {"removing a missing key changes nothing", "[User]\nIcon=/i\n", std::nullopt, "[User]\nIcon=/i\n"},
        {"two lines of the key become one", "[User]\nXSession=a\nXSession=b\n", "k", "[User]\nXSession=k\n"},
        {"another section's key stays", "[Other]\nXSession=x\n[User]\n", "k",
         "[Other]\nXSession=x\n[User]\nXSession=k\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = WithUserSessionValue(c.text, "XSession", c.value);
        EXPECT_EQ(text, c.expected);
        EXPECT_EQ(UserSessionValue(text, "XSession"), c.value);
    }
}

}  // namespace
}  // namespace tools::shellswitch
