// Qt's own texts in Russian: the file dialogs, print set-up, standard
// buttons and context menus that Qt draws itself speak the operator's
// language. Every program with windows calls this once, right after its
// application object exists. The catalogues come from the system's Qt
// (Debian's qt6-translations-l10n); without them Qt stays English and the
// program works as before.
#pragma once

#include <string>

class QCoreApplication;

namespace ui {

// Installs Qt's Russian catalogues into the application (which owns them).
// False, with the folder looked in, when none could be loaded.
bool LoadQtTranslations(QCoreApplication& application, std::string* missingFrom = nullptr);

}  // namespace ui
