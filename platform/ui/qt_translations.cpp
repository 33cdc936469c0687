#include "platform/ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ui {

bool LoadQtTranslations(QCoreApplication& application, std::string* missingFrom)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    bool loaded = false;
    // "qtbase" holds the widgets' texts; "qt" is the meta catalogue of the
    // other modules a program may load.
    for (const char* name : {"qtbase", "qt"}) {
        auto* translator = new QTranslator(&application);
        if (translator->load(russian, QString::fromLatin1(name), QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            loaded = true;
        } else {
            delete translator;
        }
    }
    if (!loaded && missingFrom) *missingFrom = folder.toStdString();
    return loaded;
}

}  // namespace ui
