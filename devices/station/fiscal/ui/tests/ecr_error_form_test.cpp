// The register's error window: its look and what its buttons answer, also
// when the worker asks through the program's dialogs.
#include "devices/station/fiscal/ui/ecr_error_form.h"

#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "devices/station/fiscal/ui/ecr_wait_form.h"

namespace devices {
namespace {

TEST(EcrErrorFormTest, LookAndAnswers)
{
    struct Row {
        const char* name;
        bool retry;
    } rows[] = {{"Повтор", true}, {"Отмена", false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        InstallEcrOperationWindows();
        bool asked = false;
        // The window is modal: its button is clicked once it is up.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<TEcrErrorForm*>(w); form && form->isVisible()) {
                    asked = true;
                    EXPECT_EQ(form->windowTitle(), QStringLiteral("Ошибка ККМ"));
                    EXPECT_EQ(form->Message()->text(), QStringLiteral("ККМ недоступна."));
                    EXPECT_EQ(form->Message()->palette().color(QPalette::WindowText), QColor(255, 255, 0));
                    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(255, 0, 0));
                    EXPECT_TRUE(form->Message()->font().bold());
                    EXPECT_EQ(form->Message()->font().pointSize(), 14);
                    (r.retry ? form->RetryButton() : form->CancelButton())->click();
                }
        });
        EXPECT_EQ(EcrOperatorDialogs().AskRetry("ККМ недоступна."), r.retry);
        EXPECT_TRUE(asked);
        SetEcrOperatorDialogs(nullptr);
        SetEcrOperationDialogs(nullptr);
    }
}

}  // namespace
}  // namespace devices
