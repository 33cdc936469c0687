// The installer of configuration packages (the office's "config.<station>"
// files), as the configurator's import reaches it: one process-wide
// service, absent until the program that has an installer registers it at
// start-up. Without one the import refuses with its reason.
#pragma once

#include "platform/rtl/stream.h"

namespace core {

class IConfigPackageInstaller {
public:
    virtual ~IConfigPackageInstaller() = default;
    // Installs the package read from the stream, telling its progress;
    // raises with the reason when the package cannot be installed.
    virtual void InstallConfigWithProgress(rtl::TStream& package) = 0;
};

// Not owned; nullptr removes it. Returns the one set before.
IConfigPackageInstaller* SetConfigPackageInstaller(IConfigPackageInstaller* installer);
IConfigPackageInstaller* ConfigPackageInstaller();

}  // namespace core
