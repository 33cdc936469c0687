// The installation's Firebird share, the start's first step after the
// process-wide start.
#pragma once

namespace forecourt {

// The installation's Firebird settings share its trade database through the
// station's local server with the warehouse program and the configurator;
// before anything opens a database. A settings file that cannot be used
// stops the start with its reason.
void ShareInstallationFirebird();

}  // namespace forecourt
