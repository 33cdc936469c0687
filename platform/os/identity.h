// Who and where we run: the computer's name and the user's name.
//
// The computer name is the host name cut before its first ".", so that a
// fully qualified host name and a short one name the same station computer
// (stored settings and UNC paths use the short form). Both functions ask the
// system on every call; callers that need a stable value cache it.
#pragma once

#include <string>

namespace os {

// gethostname() cut before its first "."; the empty text (last error set)
// when the system refuses.
std::string ComputerName();
// The name of the effective user (from the password database, else $USER or
// $LOGNAME); the empty text when none can be found.
std::string CurrentUserName();
// The effective user administers this computer: root, or a member of the
// group "sudo" (the administrators' group of a Debian installation).
bool UserIsSystemAdministrator();

}  // namespace os
