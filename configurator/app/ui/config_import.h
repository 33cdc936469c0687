// The configurator's import of a configuration package from a folder: the
// installer under a progress window of the configurator's own (the
// workstation's wait window lives with the workstation), and the tool
// bar's "Импортировать" that picks the folder and runs it.
#pragma once

#include <functional>
#include <utility>

#include "core/office/config_package_installer.h"

class QWidget;

namespace db {
class IDeskConnection;
}
namespace data {
class TShopStorage;
class TSqConnection;
}

namespace configurator {

class TDM;

// Installs into the station database the configurator has open; raises
// with the installer's reason. The package goes in as the workstation
// installs it: the station's own accounts and the ware price option kept,
// the shop's lists into the shop storage where it keeps them (shop, when
// given and initialised), and the office's refunds of the self-service
// terminal's advances into the terminal's store (frontDb, when it answers
// a connection).
class TConfigImportInstaller final : public core::IConfigPackageInstaller {
public:
    explicit TConfigImportInstaller(db::IDeskConnection& station, data::TShopStorage* shop = nullptr,
                                    std::function<data::TSqConnection*()> frontDb = {})
        : station_(station), shop_(shop), frontDb_(std::move(frontDb))
    {
    }
    void InstallConfigWithProgress(rtl::TStream& package) override;

private:
    db::IDeskConnection& station_;
    data::TShopStorage* shop_;
    std::function<data::TSqConnection*()> frontDb_;
};

// "Импортировать": the folder chosen ("Выбор каталога импорта"), then
// "config.<RudID>" from it installed with the open tables posted before
// and refreshed after, the list versions shown again (fillVersions, when
// given); the outcome is shown in its box.
void RunConfigImport(TDM& dm, QWidget* parent, std::function<void()> fillVersions = {});

}  // namespace configurator
