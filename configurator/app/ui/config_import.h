// The configurator's import of a configuration package from a folder: the
// installer under a progress window of the configurator's own (the
// workstation's wait window lives with the workstation), and the tool
// bar's "Импортировать" that picks the folder and runs it.
#pragma once

#include <functional>

#include "core/office/config_package_installer.h"

class QWidget;

namespace db {
class IDeskConnection;
}

namespace configurator {

class TDM;

// Installs into the station database the configurator has open; raises
// with the installer's reason.
class TConfigImportInstaller final : public core::IConfigPackageInstaller {
public:
    explicit TConfigImportInstaller(db::IDeskConnection& station) : station_(station) {}
    void InstallConfigWithProgress(rtl::TStream& package) override;

private:
    db::IDeskConnection& station_;
};

// "Импортировать": the folder chosen ("Выбор каталога импорта"), then
// "config.<RudID>" from it installed with the open tables posted before
// and refreshed after, the list versions shown again (fillVersions, when
// given); the outcome is shown in its box.
void RunConfigImport(TDM& dm, QWidget* parent, std::function<void()> fillVersions = {});

}  // namespace configurator
