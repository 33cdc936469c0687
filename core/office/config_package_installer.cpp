#include "core/office/config_package_installer.h"

#include <atomic>

namespace core {

namespace {
std::atomic<IConfigPackageInstaller*> g_installer{nullptr};
}

IConfigPackageInstaller* SetConfigPackageInstaller(IConfigPackageInstaller* installer)
{
    return g_installer.exchange(installer);
}

IConfigPackageInstaller* ConfigPackageInstaller() { return g_installer.load(); }

}  // namespace core
