// A configuration package installed under the modal wait window: the
// message not to switch the computer off, a progress bar and the
// percentage with running dots. The workstation runs it when the office
// link has delivered a package; the configurator's import runs it too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "data/configinstall/config_installer.h"
#include "data/configinstall/install_progress.h"

namespace db {
class IDeskConnection;
}

namespace station::ui {

inline constexpr const char* kConfigInstallMessage = data::kConfigInstallMessage;

// Installs the package file (its length, then zlib) and answers the change
// mask. A failure is handed to reportError when one is given, then raised
// when raiseErrors, else answered as mask 0. options carry the caller's
// log and event record hooks; their progress is this window's.
std::uint32_t InstallConfigWithProgress(db::IDeskConnection& station, const std::string& package, bool raiseErrors,
                                        data::TConfigInstallOptions options = {},
                                        const std::function<void(const std::string& message)>& reportError = {});

}  // namespace station::ui
