// The tape window's wiring: a demo register's printing reaches the tape,
// the caption follows the drawer, the boxes reach the register, "Очистить"
// empties the tape and closing only hides until the register goes.
#include "devices/station/fiscal/ui/demo_ecr_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/station/fiscal/demo_ecr_driver.h"
#include "platform/os/folders.h"
#include "platform/ui/qt_dispatcher.h"

namespace devices {
namespace {

// Runs one demo register from construction to destruction against a real window, with a fixed
// clock and no real sleeping. Register and window meet through the local dispatcher, so the test
// calls ProcessPending after the register is built, after the cash-in and after the register is
// destroyed, and only then looks at the window. Clicks go the other way and show in the register's
// next answers. The window installation has to come before the driver is built, and the driver has
// to go before the dispatcher is put back.
TEST(DemoEcrFormTest, WiringThroughTheTape)
{
    // NR_TEST_TMP must be set: getenv gives null otherwise, and a std::string cannot be built from
    // null.
    const std::string dir = std::string(std::getenv("NR_TEST_TMP")) + "/form";
    os::RemoveTree(dir);
    ASSERT_TRUE(os::ForceFolders(dir));
    ui::QtDispatcher dispatcher;
    // The earlier dispatcher is kept because this one is a local and must not stay installed after
    // the test ends.
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    InstallDemoEcrWindow();
    {
        TDemoEcrHooks hooks;
        hooks.Now = [] { return rtl::EncodeDateTime(2024, 1, 31, 9, 15, 0, 0); };
        hooks.Sleep = [](std::int32_t) {};
        TDemoEcrDriver driver("ecrid:1;dir:" + dir, hooks);
        dispatcher.ProcessPending();
        TDemoEcrForm* form = DemoEcrWindow();
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isMinimized());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("ККМ [0.00 р.]"));
        EXPECT_EQ(form->MalfunctionBox()->text(), QStringLiteral("Неисправность"));
        EXPECT_EQ(form->HangUpBox()->text(), QStringLiteral("\"Зависание\""));
        EXPECT_EQ(form->ValidMarksBox()->text(), QStringLiteral("Принимать любые КМ"));
        EXPECT_EQ(form->ClearButton()->text(), QStringLiteral("Очистить"));

        driver.CashIn(rtl::Currency::FromInt(25));
        // The 25 paid in shows twice: as "25.00" in the caption, which started at 0.00, and as the
        // amount on the tape.
        dispatcher.ProcessPending();
        EXPECT_EQ(form->windowTitle(), QString::fromUtf8("ККМ [25.00 р.]"));
        const QStringList lines = form->Display()->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[1], QString::fromUtf8("ВНЕСЕНИЕ                           25.00"));
        EXPECT_EQ(lines[2], QString::fromUtf8("------------- отрезка чека -------------"));

        form->ValidMarksBox()->click();
        std::int32_t check = 0;
        EXPECT_TRUE(driver.CheckMark("code", 0, 0, check));
        // The first click makes the next cash-in throw, the second takes the malfunction back,
        // which the driver's own flag confirms.
        form->MalfunctionBox()->click();
        EXPECT_THROW(driver.CashIn(rtl::Currency::FromInt(1)), core::EDriverError);
        form->MalfunctionBox()->click();
        EXPECT_FALSE(driver.Tape()->Malfunction());

        form->ClearButton()->click();
        EXPECT_TRUE(form->Display()->toPlainText().isEmpty());
        // Clearing has to empty the register's stored lines too, not just the text on screen.
        EXPECT_TRUE(driver.Tape()->TapeLines().empty());

        ShowDemoEcrForm(false);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(form->isMinimized());
        // Regression: restored from minimised, the boxes were cut to
        // "Неисправнос" and "Принимать л".
        QApplication::processEvents();
        const struct {
            const char* name;
            QWidget* control;
        } controls[] = {
            {"cbMalfunction", form->MalfunctionBox()},
            {"cbHangUp", form->HangUpBox()},
            {"cbValidMarks", form->ValidMarksBox()},
            {"ClrDspBtn", form->ClearButton()},
        };
        for (const auto& c : controls) {
            SCOPED_TRACE(c.name);
            EXPECT_GE(c.control->width(), c.control->sizeHint().width()) << "the whole caption fits";
        }
        form->close();
        EXPECT_FALSE(form->isVisible());
        // The same pointer after close() shows that the window was hidden, not destroyed and made
        // again.
        EXPECT_EQ(DemoEcrWindow(), form);
    }
    // The register is gone: so is its window.
    dispatcher.ProcessPending();
    EXPECT_EQ(DemoEcrWindow(), nullptr);
    // The view goes first, while the dispatcher it was used with is still installed.
    SetDemoEcrView(nullptr);
    rtl::SetUiDispatcher(previous);
}

}  // namespace
}  // namespace devices
