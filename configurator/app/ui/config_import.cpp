/*
 * Installs a configuration package under a modal progress window, and runs the import from a
 * folder that the user picks. RunConfigImport finds the station number and passes
 * ImportConfiguration the hooks that post and refresh the open tables, then shows the result. The
 * installer class reads its package into memory and reports progress through a callback that also
 * keeps the window painted.
 */
#include "configurator/app/ui/config_import.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressDialog>

#include <chrono>
#include <memory>
#include <string>

#include "configurator/app/archiving_sheet_logic.h"
#include "configurator/app/config_dm.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/log.h"
#include "data/configinstall/config_installer.h"
#include "data/configinstall/shop_config_store.h"
#include "data/configinstall/install_progress.h"
#include "data/modules/pt_store.h"
#include "platform/db/field.h"

namespace configurator {

void TConfigImportInstaller::InstallConfigWithProgress(rtl::TStream& package)
{
    std::string bytes(static_cast<std::size_t>(package.Size()), '\0');
    package.Seek(0, rtl::SeekOrigin::Begin);
    // An empty package skips the read and goes on to the installer; a short read stops here,
    // before anything is installed.
    if (!bytes.empty() && package.Read(bytes.data(), static_cast<std::int64_t>(bytes.size())) !=
                              static_cast<std::int64_t>(bytes.size()))
        throw rtl::Exception("файл конфигурации прочитан не полностью");

    // The null button text leaves the window without a cancel button.
    QProgressDialog window(QString::fromUtf8(data::kConfigInstallMessage), QString(), 0, 100,
                           QApplication::activeWindow());
    window.setWindowModality(Qt::ApplicationModal);
    window.setMinimumDuration(0);
    // Otherwise the window would reset and close itself on reaching 100, while the installation
    // may still be running.
    window.setAutoClose(false);
    window.setAutoReset(false);
    data::TConfigInstallProgress shown;
    const auto start = std::chrono::steady_clock::now();
    // Passed by reference and declared outside the options, so that what is put into it lives
    // until the installation ends.
    std::unique_ptr<data::TShopStorageConfigStore> shopStore;
    data::TConfigInstallOptions options = data::StationInstallOptions(shop_, shopStore);
    if (data::TSqConnection* front = frontDb_ ? frontDb_() : nullptr)
        options.sstRepaid = [front](const std::string& receiptId, double repaid) {
            // A receipt that is not found is logged and does not stop the installation.
            if (!data::MarkAdvanceRepaidAtOffice(*front, receiptId, rtl::TDateTime(repaid)))
                core::Log("CONFIG", "Возврат по терминалу самообслуживания: чек " + receiptId + " не найден");
        };
    options.progress = [&](int percent) {
        const auto ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        // Report() decides whether this step is worth showing; a step it turns down costs no
        // repaint.
        if (!shown.Report(percent, ms))
            return;
        window.setValue(shown.MaxPercent());
        window.setLabelText(QString::fromUtf8(data::kConfigInstallMessage) + "\n" +
                            QString::fromStdString(shown.Text()));
        QApplication::processEvents();
    };
    window.show();
    options.progress(0);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor when the installation raises, too.
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    data::DecompressAndInstallConfig(station_, bytes, options);
}

void RunConfigImport(TDM& dm, QWidget* parent, std::function<void()> fillVersions)
{
    (void)parent;
    core::TFolderBrowseRequest request;
    request.title = "Выбор каталога импорта";
    if (!core::DialogService().BrowseForFolder(request) || request.chosen.empty())
        return;
    // Stays 0 when the configuration table is missing, closed or empty.
    std::int32_t station = 0;
    if (TConfigTable* cfg = dm.Table("tblRudConfig"); cfg && cfg->Active() && !cfg->IsEmpty())
        station = cfg->FieldByName("RudID").AsInteger();
    TImportHooks hooks;
    auto eachOpen = [&dm](auto&& f) {
        for (const TConfigTableDef& def : ConfigTableDefs())
            if (TConfigTable* t = dm.Table(def.Component); t && t->Active())
                f(*t);
    };
    hooks.postTables = [&] {
        eachOpen([](TConfigTable& t) {
            // Post is for a row being edited or inserted; tables that are just browsed are passed
            // over.
            if (t.State() == db::TDataSetState::dsEdit || t.State() == db::TDataSetState::dsInsert)
                t.Post();
        });
    };
    hooks.refreshTables = [&] { eachOpen([](TConfigTable& t) { t.Refresh(); }); };
    hooks.fillVersions = std::move(fillVersions);
    const TImportResult result = ImportConfiguration(request.chosen, station, hooks);
    if (result.ok)
        core::ShowInfo(result.text, result.caption);
    else
        core::ShowError(result.text, result.caption);
}

}  // namespace configurator
