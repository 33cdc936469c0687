/*
 * Runs the studio from start to exit: opens the station preview, then either one designer for a
 * template named in the arguments or the list window in an event loop of its own. Both ways open
 * the designer through the same lambda, which builds a fresh logic and form for each call and
 * shares the one preview. The preview is created first, so it outlives the logic objects that take
 * its runner.
 */
#include "tools/reportstudio/ui/report_studio.h"

#include <QEventLoop>
#include <QTimer>

#include <memory>
#include <optional>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "data/reports/report_manager.h"
#include "platform/os/folders.h"
#include "tools/reportstudio/station_preview.h"
#include "tools/reportstudio/template_designer_logic.h"
#include "tools/reportstudio/template_list_logic.h"
#include "tools/reportstudio/ui/name_input_dialog.h"
#include "tools/reportstudio/ui/report_designer_form.h"
#include "tools/reportstudio/ui/template_designer_form.h"

namespace tools::reportstudio {

namespace {

// A database that fails to open does not stop the studio: the error is logged and a preview built
// on an empty path takes its place.
std::unique_ptr<TStationPreview> OpenStudioPreview(const std::string& dbFile)
{
    try {
        auto preview = std::make_unique<TStationPreview>(dbFile);
        core::Log(core::kLogLevelDefault, "reportstudio",
                  dbFile.empty() ? std::string("просмотр без базы данных станции") : "просмотр на базе " + dbFile);
        return preview;
    } catch (const std::exception& e) {
        core::Log(core::kLogLevelDefault, "reportstudio", std::string("база данных станции не открыта: ") + e.what());
        return std::make_unique<TStationPreview>(std::string());
    }
}

}  // namespace

int RunReportStudio(const std::vector<std::string>& args, const TStudioOptions& options)
{
    const std::string folder = options.folder.empty() ? station::reports::ProgramTemplateFolder() : options.folder;
    const std::string dbFile = options.stationDb.empty() ? FindStationDatabase().value_or("") : options.stationDb;
    std::unique_ptr<TStationPreview> preview = OpenStudioPreview(dbFile);
    // The lambdas capture this by reference, and so does the copy put into ports: it is null while
    // a command line file is edited and the list window later, so dialogs opened from the list get
    // it as parent.
    QWidget* owner = nullptr;

    auto openDesigner = [&](const std::string& file, bool isNew) {
        TTemplateDesignerLogic logic(file, preview->Runner());
        try {
            if (isNew)
                logic.StartNew(kEmptyTemplateChoice);
            else
                logic.LoadFile();
        } catch (const std::exception& e) {
            core::CustomDlg(core::TMsgDlgKind::Error, e.what(), kErrorCaption, {"OK"}, 0);
            return false;
        }
        TTemplateDesignerForm form(logic, isNew, owner);
        // The zero timer fires only once exec() runs the event loop, so the callback finds the
        // window already shown.
        if (options.designerShown) QTimer::singleShot(0, &form, [&form, &options] { options.designerShown(form); });
        return form.exec() == QDialog::Accepted;
    };

    if (const std::optional<std::string> file = TemplateArgument(args)) {
        openDesigner(*file, !os::FileExists(*file));
        return 0;
    }

    TTemplateListPorts ports;
    ports.inputName = [&owner](const std::string& caption, const std::string& prompt, std::string& value) {
        return InputBox(owner, caption, prompt, value);
    };
    ports.openDesigner = openDesigner;
    TTemplateListLogic logic(folder, std::move(ports));
    TReportDesignerForm form(logic);
    owner = &form;
    logic.Refill();
    QEventLoop loop;
    QObject::connect(&form, &TReportDesignerForm::closed, &loop, &QEventLoop::quit);
    form.show();
    if (options.listShown) QTimer::singleShot(0, &form, [&form, &options] { options.listShown(form); });
    loop.exec();
    return 0;
}

}  // namespace tools::reportstudio
