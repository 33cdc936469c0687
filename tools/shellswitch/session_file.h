// The user's file of AccountsService (/var/lib/AccountsService/users/<name>)
// that Debian's display managers (LightDM, GDM) read the user's session
// from: an ini text whose section [User] holds XSession and Session.
//
// Only the two keys are changed; every other line, section and comment
// stays as it is, so the display manager's other settings (language, icon)
// survive a switch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools::shellswitch {

// The value of key in section [User] (names ignoring case); none when the
// section or the key is missing.
std::optional<std::string> UserSessionValue(std::string_view text, std::string_view key);
// The text with key of [User] set to value, or removed when value is none;
// a missing section is added at the end.
std::string WithUserSessionValue(std::string_view text, std::string_view key, const std::optional<std::string>& value);

}  // namespace tools::shellswitch
