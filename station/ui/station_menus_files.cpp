// The main menu's commands over files of the station: the user reports of
// "UserReports", the log archive and the warehouse program's launch.
#include <QDir>
#include <QFileDialog>
#include <filesystem>

#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/top_level_errors.h"
#include "core/base/runtime/program_options.h"
#include "core/base/system/install_folders.h"
#include "data/report/prepared_report.h"
#include "data/report/report_output_service.h"
#include "data/ui/wait_message_form.h"
#include "platform/os/command_line.h"
#include "platform/os/process.h"
#include "platform/os/usb_storage.h"
#include "platform/rtl/datetime.h"
#include "station/app/menu_registry.h"
#include "station/app/station_commands.h"
#include "station/data/station_data.h"
#include "station/data/station_services.h"
#include "station/ui/station_menus.h"

namespace station::ui {

void TStationMenus::RegisterFileCommands()
{
    TData& data = *parts_.data;
    QWidget* parent = parts_.parent;

    // "Пользовательские отчеты": one item per template, tag = its index; the
    // main menu has one level of items, so the submenu's name leads.
    std::string stationDir = parts_.stationDir;
    if (stationDir.empty()) {
        try {
            stationDir = core::RudPath();
        } catch (const std::exception&) {
            // No installation folders: no user reports either.
        }
    }
    const std::vector<TUserReport> reports = stationDir.empty() ? std::vector<TUserReport>{} : UserReports(stationDir);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::string path = reports[i].path;
        Register("userreport:" + std::to_string(i), "&Информация", "Пользовательские отчеты: " + reports[i].caption, "",
                 false,
                 [&data, path] {
                     try {
                         report::ReportOutput()->Preview(*data.MakeUserReport(path), {});
                     } catch (...) {
                         core::HandleTopLevelException();
                     }
                 },
                 static_cast<std::int32_t>(i));
    }

    // The logs and traces into a zip file: on a disk the operator names, in
    // the outbound folder, or on a flash drive that is then ejected.
    const std::string dataDir = parts_.dataDir;
    Register("Архивация логов", "&Информация", "Архивация логов", "", false, [parent, dataDir] {
        TLogArchivePorts ports;
        ports.removableDrive = [] { return os::FindRemovableDrive(); };
        ports.askFile = [parent](const std::string& name) {
            return QFileDialog::getSaveFileName(parent, "Сохранение *.log и *.trc",
                                                QDir::home().filePath(QString::fromStdString(name)), "*.zip")
                .toStdString();
        };
        ports.archive = [](const std::string& file) {
            std::int32_t wait = 0;
            ShowWaitMessage(wait, "Cохранение логов...");
            struct THide {
                std::int32_t& handle;
                ~THide() { HideWaitMessage(handle); }
            } hide{wait};
            return ArchiveLogs(file);
        };
        ports.eject = [] { return os::EjectUsbStorage(); };
        try {
            SaveLogArchive(rtl::Now(), OutboundDirName(dataDir.empty() ? core::RudDataDir() : dataDir), ports);
        } catch (...) {
            core::HandleTopLevelException();
        }
    });

    // "&Склад": the warehouse program as the station's local store, started
    // with an argument list (no shell).
    const std::string programDir = parts_.programDir.empty()
                                       ? std::filesystem::path(os::ExecutablePath()).parent_path().string()
                                       : parts_.programDir;
    std::error_code ignored;
    const bool present = std::filesystem::is_regular_file(WarehouseProgram(programDir), ignored);
    if (WarehouseLaunchShown(parts_.shopOnFirebird, core::EnableWarehouseLaunch(), core::DontShowGoodsRest(),
                             present))
        Register("&Склад", "&Магазин", "&Склад", "", true, [programDir] {
            std::vector<std::string> own;
            for (int i = 1; i <= os::ParamCount(); ++i)
                own.push_back(os::ParamStr(i));
            std::string why;
            if (StartProgram(WarehouseCommandLine(programDir, own), why) < 0)
                core::ShowError(why, "Ошибка");
        });
}

}  // namespace station::ui
