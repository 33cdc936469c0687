// The keyboard-wedge window as a program shows it: the form decides, the
// window feeds it typed keys and runs its timer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/ui/barcode_input_window.h"

namespace core::ui {
namespace {

// Must be called before the modal window opens, because opening it blocks the test in a nested
// event loop. The timer ticks in that loop every 5 ms until a modal widget is active, then runs
// the action once.
void OnNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        // Stopped before the action, so that an event loop run inside the action cannot start it a
        // second time. deleteLater is needed because the timer is still emitting the signal that
        // called this lambda.
        timer->stop();
        timer->deleteLater();
        action(w);
    });
    timer->start(5);
}

TEST(BarcodeInputWindow, TypedCodesAreTakenAtEnterAndDroppedAtEscape)
{
    struct Row {
        const char* name;
        const char* keys;
        Qt::Key last;
        const char* code;
    };
    // A null code marks the row whose last key leaves the window open. There "46070X" loses its X,
    // the panel is read while it still shows "46070", and a separate Return then ends the input
    // with that code.
    const Row rows[] = {
        {"a scan ended by Enter", "4607001234567", Qt::Key_Return, "4607001234567"},
        {"Escape cancels what was typed", "46070", Qt::Key_Escape, ""},
        {"Backspace takes the last character", "46070X", Qt::Key_Backspace, nullptr},
    };
    TQtBarcodeInputWindow window;
    for (const Row& row : rows) {
        std::string caption, panel;
        // Capturing the loop's locals by reference works because the action runs inside
        // ExecuteForBarcode below, while they are still alive.
        OnNextModal([&](QWidget* w) {
            caption = w->windowTitle().toStdString();
            QTest::keyClicks(w, row.keys);
            QTest::keyClick(w, row.last);
            if (!row.code) {
                panel = static_cast<TBarcodeInputDialog*>(w)->Panel()->text().toStdString();
                QTest::keyClick(w, Qt::Key_Return);
            }
        });
        const std::string code = core::ExecuteForBarcode("", true);
        EXPECT_EQ(caption, "Ввод штрих-кода (ESC - отмена)") << row.name;
        if (row.code) {
            EXPECT_EQ(code, row.code) << row.name;
        } else {
            EXPECT_EQ(code, "46070") << row.name;
            EXPECT_NE(panel.find("46070"), std::string::npos) << row.name << ": " << panel;
        }
        EXPECT_FALSE(core::Executing()) << row.name;
    }
}

TEST(BarcodeInputWindow, AScanThatStopsIsGivenUpByTheFormsTimer)
{
    TQtBarcodeInputWindow window;
    // Neither Return nor Escape is sent, so only the timer can end the input; the three typed
    // digits are dropped and the result is empty.
    OnNextModal([](QWidget* w) { QTest::keyClicks(w, "460"); });
    // With the timer in use the pause after the last key ends the input.
    EXPECT_EQ(core::ExecuteForBarcode("", false), "");
}

}  // namespace
}  // namespace core::ui
