// reportstudio's run: with a template file on the command line the
// designer opens on it at once and the program ends when it closes (the
// list window is never shown); otherwise the list window of the program
// folder's templates runs until it is closed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tools::reportstudio {

class TTemplateDesignerForm;
class TReportDesignerForm;

struct TStudioOptions {
    // The templates' folder; empty: the program folder's ReportTemplates.
    std::string folder;
    // The station database; empty: found as the programs find it.
    std::string stationDb;
    // Called with each window once it is shown (tests close them here).
    std::function<void(TTemplateDesignerForm&)> designerShown;
    std::function<void(TReportDesignerForm&)> listShown;
};

// Runs in the QApplication's thread with the program's arguments (after
// the program's name); the exit code of the program.
int RunReportStudio(const std::vector<std::string>& args, const TStudioOptions& options = {});

}  // namespace tools::reportstudio
