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
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <thread>

#include "core/link/nw_link_frame.h"
#include "core/ui/barcode_input_window.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/ui/qt_dispatcher.h"
#include "warehouse/exchange/network_handler.h"
#include "warehouse/shell/menu_entries.h"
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
    void EnsureRelayOpened() override
    {
        if (refuseShift)
            throw rtl::EAbort();
    }
    bool refuseShift = false;
    void PostEvent(const std::string&) override {}
    rtl::TDateTime Now() override { return rtl::TDateTime(46000.5); }
    void Log(const std::string&) override {}
    void LogEventError(const std::string&) override {}
    std::int32_t IntComingBySourceDoc(const std::string&) override { return -1; }
    void DeleteFile(const std::string&) override {}
    void DeleteAutoSaves() override { ++autoSavesDeleted; }
    void StoreWsid(std::uint8_t) override {}
    void EndProgram(int) override {}
    void ReReadTradeConfig() override {}
    void PrepareDocScanPaths() override { ++scanPathsPrepared; }
    void LogActiveDataSets() override {}
    void ShutdownBroadcastCommunications() override { ++broadcastStopped; }
    void ReleaseAtClose() override { ++released; }
    int autoSavesDeleted = 0;
    int scanPathsPrepared = 0;
    int broadcastStopped = 0;
    int released = 0;
};

TEST(MainForm, ShowScanWedgeAndClose)
{
    ::ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    FakeData data;
    TMainFormServices services;
    services.data = &data;
    services.menuConditions = [] {
        TMenuConditions c;
        c.mainStore = false;
        c.admin = true;
        c.version = "3.1.0.7";
        c.databasePath = "/var/lib/nirt/TRADE.FDB";
        return c;
    };
    {
        TMainForm form(services, dispatcher);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(form.windowTitle().toStdString(), "Нирт-Склад 3.1.0.7 (БД: /var/lib/nirt/TRADE.FDB)");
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

        EXPECT_EQ(data.scanPathsPrepared, 1) << "the window's creation prepares the exchange folders";
        form.close();
        EXPECT_EQ(data.autoSavesDeleted, 1) << "the close deletes the auto-saved documents";
        EXPECT_EQ(data.broadcastStopped, 1) << "the close stops the broadcast server";
        EXPECT_EQ(data.released, 1);
    }
    rtl::SetUiDispatcher(previous);
}

// A barcode the main computer pushes reaches the window only while the
// program is the one the user works in: an inactive program drops it, the
// same push after the window got the focus is taken.
TEST(MainForm, PushedScansReachOnlyTheActiveProgram)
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
        // The user went to another program.
        QApplication::setActiveWindow(nullptr);
        std::vector<std::string> got;
        form.Logic().BarCodeHolder().Attach([&got](const std::string& code) { got.push_back(code); });
        TNetworkHandler handler;
        auto push = [&handler](const std::string& barcode) {
            handler.DataFromPeer(std::string(1, static_cast<char>(core::arDeviceData)) + std::string(1, '\0') +
                                 core::EncodeStreamString(barcode));
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        };

        ASSERT_EQ(QApplication::activeWindow(), nullptr);
        EXPECT_FALSE(WarehouseShell().ApplicationActive());
        push("4600000000001");
        EXPECT_TRUE(got.empty());

        // Back in the warehouse program.
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(WarehouseShell().ApplicationActive());
        push("4600000000002");
        EXPECT_EQ(got, std::vector<std::string>{"4600000000002"});
        form.close();
    }
    rtl::SetUiDispatcher(previous);
}

// The bar over the menu's rules and the entries' registry: a registered
// entry shows its item and a click runs it, an unregistered one stays
// hidden, Ctrl+R opens the transfer, a refused shift ends an operation
// quietly, the journals share one window with their kinds, the opening of
// "Операции" applies the receipts' option, and the local store hides "Почта".
TEST(MainForm, MenuBarFollowsRulesAndEntries)
{
    ::ui::QtDispatcher dispatcher;
    rtl::UiDispatcher* previous = rtl::SetUiDispatcher(&dispatcher);
    ClearMenuEntries();
    std::vector<std::string> ran;
    RegisterMenuEntry(TMenuItemId::Units, [&ran] { ran.push_back("units"); });
    RegisterMenuEntry(TMenuItemId::Movement, [&ran] { ran.push_back("movement"); });
    RegisterMenuEntry(TMenuItemId::WareCatalogReport, [&ran] { ran.push_back("catalogue report"); });
    RegisterMenuEntry(TMenuItemId::WareWriteOff, [&ran] { ran.push_back("write-off"); });
    FakeData data;
    TMainFormServices services;
    services.data = &data;
    bool shiftOpen = true;
    bool onlyOnRequest = false;
    services.menuConditions = [&shiftOpen, &onlyOnRequest] {
        TMenuConditions c;
        c.options.warecomingOnlyOnProvidersRequest = onlyOnRequest;
        c.mainStore = false;
        c.shiftOpen = shiftOpen;
        c.admin = true;
        return c;
    };
    {
        TMainForm form(services, dispatcher);
        form.show();
        QApplication::processEvents();
        EXPECT_FALSE(form.MailMenu()->isVisible()) << "the local store has no mail";
        EXPECT_TRUE(form.MenuAction(TMenuItemId::Units)->isVisible());
        EXPECT_FALSE(form.MenuAction(TMenuItemId::Wares)->isVisible()) << "no catalogue registered";
        EXPECT_FALSE(form.MenuAction(TMenuItemId::MenuJournals)->isVisible()) << "no journal window yet";
        EXPECT_TRUE(form.MenuAction(TMenuItemId::Configure)->isVisible()) << "wired by the window";
        EXPECT_TRUE(form.MenuAction(TMenuItemId::InternalComing)->isVisible());
        EXPECT_EQ(form.StatusPanel(0)->text().toStdString(), "Торговый зал");
        EXPECT_EQ(form.StatusPanel(2)->text().toStdString(), "Смена открыта");

        form.MenuAction(TMenuItemId::Units)->trigger();
        EXPECT_EQ(ran, std::vector<std::string>{"units"});

        ran.clear();
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(ran, std::vector<std::string>{"movement"}) << "Ctrl+R opens the transfer";
        EXPECT_TRUE(form.MenuAction(TMenuItemId::WareCatalogReport)->text().endsWith(QStringLiteral("\tCtrl+R")));

        // The shift closes: the write-off is disabled; a refusal of the
        // shift test itself ends the operation without a box.
        shiftOpen = false;
        form.Logic().RelayChanged();
        EXPECT_FALSE(form.MenuAction(TMenuItemId::WareWriteOff)->isEnabled());
        EXPECT_EQ(form.StatusPanel(2)->text().toStdString(), "Смена закрыта");
        ran.clear();
        data.refuseShift = true;
        form.RunMenuItem(TMenuItemId::WareWriteOff);
        EXPECT_TRUE(ran.empty());

        // The journals join with their window, each with its kinds.
        std::vector<std::vector<int>> journals;
        SetDocJournalEntry([&journals](const std::vector<int>& kinds) { journals.push_back(kinds); });
        form.CheckMenuItemsEnabled();
        EXPECT_TRUE(form.MenuAction(TMenuItemId::MenuJournals)->isVisible());
        form.MenuAction(TMenuItemId::JournalWriteOffs)->trigger();
        form.MenuAction(TMenuItemId::JournalAll)->trigger();
        EXPECT_EQ(journals, (std::vector<std::vector<int>>{{2}, {}}));

        // Receipts only on a provider's request: the two receipts are off
        // whenever "Операции" opens.
        shiftOpen = true;
        onlyOnRequest = true;
        form.CheckMenuItemsEnabled();
        EXPECT_TRUE(form.MenuAction(TMenuItemId::InternalComing)->isEnabled());
        Q_EMIT form.MenuAction(TMenuItemId::MenuOperations)->menu()->aboutToShow();
        EXPECT_FALSE(form.MenuAction(TMenuItemId::InternalComing)->isEnabled());
        form.close();
    }
    ClearMenuEntries();
    rtl::SetUiDispatcher(previous);
}

}  // namespace
}  // namespace warehouse
