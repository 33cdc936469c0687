// The main window's wiring, offscreen: its first show runs the logic's show
// (the user's name on the status line, the local store's mail menu and
// link indicator hidden), a code scanned on another thread reaches the
// listening window through the dispatcher, the keyboard wedge's start
// character opens the barcode input, and the close runs the logic's close.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <thread>

#include "core/ui/barcode_input_window.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/ui/qt_dispatcher.h"
#include "warehouse/shell/ui/main_form.h"

namespace warehouse {
namespace {

class FakeData final : public IMainWindowData {
public:
    bool IsMainStore() override { return false; }
    bool IsFDBLocked() override { return false; }
    bool IsAdmin() override { return true; }
    std::string UserName() override { return "Администратор"; }
    TReaderSettings ReaderSettings() override { return {}; }
    std::int32_t TradeObjectCode() override { return 7; }
    std::string DraftsPath() override { return {}; }
    bool IsAllowedToReorganize() override { return false; }
    void EnsureRelayOpened() override {}
    void PostEvent(const std::string&) override {}
    rtl::TDateTime Now() override { return rtl::TDateTime(46000.5); }
    void Log(const std::string&) override {}
    void LogEventError(const std::string&) override {}
    std::int32_t IntComingBySourceDoc(const std::string&) override { return -1; }
    void DeleteFile(const std::string&) override {}
    void DeleteAutoSaves() override { ++autoSavesDeleted; }
    int autoSavesDeleted = 0;
};

TEST(MainForm, ShowScanWedgeAndClose)
{
    ::ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    FakeData data;
    TMainFormServices services;
    services.data = &data;
    {
        TMainForm form(services, dispatcher);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.windowTitle().toStdString(), "Нирт-Склад");
        EXPECT_EQ(form.StatusPanel(1)->text().toStdString(), "Администратор");
        EXPECT_FALSE(form.MailMenu()->isVisible()) << "the local store has no mail";
        EXPECT_FALSE(form.ReorgBanner()->isVisible());
        EXPECT_FALSE(form.SliceBanner()->isVisible());

        // A scan on the reader's thread reaches the window that listens.
        std::string got;
        form.Logic().BarCodeHolder().Attach([&got](const std::string& code) { got = code; });
        std::thread reader([&form] { form.Logic().BarCodeReady("4607001234567"); });
        reader.join();
        for (int i = 0; i < 100 && got.empty(); ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
        EXPECT_EQ(got, "4607001234567");

        // The wedge's start character opens the input window; what it
        // collects goes the same way.
        core::ui::TQtBarcodeInputWindow input;
        bool opened = false;
        QTimer::singleShot(50, [&opened] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                opened = true;
                QTest::keyClicks(w, "2000000012345");
                QTest::keyClick(w, Qt::Key_Return);
            }
        });
        QKeyEvent start(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(28)));
        QApplication::sendEvent(&form, &start);
        for (int i = 0; i < 100 && got != "2000000012345"; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
        EXPECT_TRUE(opened);
        EXPECT_EQ(got, "2000000012345");

        form.close();
        EXPECT_EQ(data.autoSavesDeleted, 1) << "the close deletes the auto-saved documents";
    }
    rtl::SetUiDispatcher(previous);
}

}  // namespace
}  // namespace warehouse
