// Qt's own texts after the program's start-up call: the standard buttons
// and the file dialog's captions that Qt draws itself read in Russian.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>

#include "platform/ui/qt_translations.h"

namespace {

TEST(QtTranslations, QtsOwnTextsAreRussian)
{
    std::string folder;
    ASSERT_TRUE(ui::LoadQtTranslations(*qApp, &folder)) << "no Qt catalogues in " << folder;
    struct {
        const char* name;
        const char* context;
        const char* source;
        const char* russian;
    } texts[] = {
        {"the file dialog's save button", "QFileDialog", "&Save", "&Сохранить"},
        {"a standard button", "QPlatformTheme", "Cancel", "Отмена"},
        {"the line edit's context menu", "QLineEdit", "&Copy", "&Копировать"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(QCoreApplication::translate(t.context, t.source), QString::fromUtf8(t.russian));
    }
    // What the operator sees on a standard button.
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("Отмена"));
}

}  // namespace
