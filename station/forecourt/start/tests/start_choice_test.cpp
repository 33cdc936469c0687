// Which run the program starts by the display variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "station/forecourt/start/start_choice.h"

namespace {

// The display variables as a case sets them, given back afterwards.
class DisplayVariables {
public:
    // Saves and then clears all three variables, so a case sees just what it sets itself and not
    // the desktop or session the test runs in.
    DisplayVariables()
    {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            // An unset variable is kept as nullopt, distinct from one set to an empty string. The
            // text is copied because the pointer from getenv may not outlive the unsetenv below.
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
            ::unsetenv(kNames[i]);
        }
    }
    ~DisplayVariables()
    {
        for (int i = 0; i < 3; ++i) {
            // A variable that was unset is removed again, not left behind as an empty one.
            if (saved_[i])
                ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[3] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

private:
    std::optional<std::string> saved_[3];
};

struct DisplayCase {
    const char* name;
    const char* value;
    bool display;
};

TEST(StartChoice, DisplayVariablesDecideTheRun)
{
    const DisplayCase cases[] = {
        {nullptr, nullptr, false},
        {"DISPLAY", ":0", true},
        {"DISPLAY", "", false},
        {"WAYLAND_DISPLAY", "wayland-0", true},
        {"WAYLAND_DISPLAY", "", false},
        {"QT_QPA_PLATFORM", "offscreen", true},
        {"QT_QPA_PLATFORM", "", false},
    };
    for (const DisplayCase& c : cases) {
        // Made anew for each case, so what one case sets is undone before the next begins.
        DisplayVariables scope;
        // The first row has no name and tests the state with all three variables unset.
        if (c.name)
            ::setenv(c.name, c.value, 1);
        SCOPED_TRACE(std::string(c.name ? c.name : "(none)") + "=" + (c.value ? c.value : ""));
        EXPECT_EQ(forecourt::HasDisplay(), c.display);
        // Without the switch "headless" the display alone decides.
        EXPECT_EQ(forecourt::RunsHeadless(), !c.display);
    }
}

}  // namespace
