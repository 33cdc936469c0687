#include "station/ui/config_install_window.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>

#include <chrono>

#include "data/configinstall/install_progress.h"
#include "data/ui/wait_message_form.h"

namespace station::ui {

std::uint32_t InstallConfigWithProgress(db::IDeskConnection& station, const std::string& package, bool raiseErrors,
                                        data::TConfigInstallOptions options,
                                        const std::function<void(const std::string& message)>& reportError)
{
    std::uint32_t mask = 0;
    TWaitMessageForm* form = nullptr;
    data::TConfigInstallProgress shown;
    const auto start = std::chrono::steady_clock::now();
    options.progress = [&](int percent) {
        const auto ms = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (!form || !shown.Report(percent, ms)) return;
        form->SetWaitProgress(0, 100, shown.MaxPercent());
        form->AdditionalLabel()->setText(QString::fromStdString(shown.Text()));
        QApplication::processEvents();
    };
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    try {
        DoModalOperation(
            kConfigInstallMessage, [&] { mask = data::DecompressAndInstallConfig(station, package, options); },
            [&](TWaitMessageForm& f) {
                form = &f;
                f.SetWaitProgress(0, 100, 0);
                options.progress(0);
            });
    } catch (const std::exception& e) {
        if (reportError) reportError(e.what());
        if (raiseErrors) throw;
        return 0;
    }
    return mask;
}

}  // namespace station::ui
