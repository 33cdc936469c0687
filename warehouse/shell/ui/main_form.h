// TMainForm: the warehouse program's main window "Нирт-Склад". A thin
// widget over TMainWindowLogic (warehouse/shell/main_window_logic.h): it
// carries the menu bar, the status bar with its five panels and the link
// indicator, the two warning banners and the five timers, forwards its
// events, keys and timer expiries to the logic, and shows what the logic
// tells it through IMainWindowView. The menu bar is built from the menu's
// table (warehouse/shell/main_menu_logic.h); its four refreshes apply the
// menu's rule sets, and an item whose window no room has registered yet
// (warehouse/shell/menu_entries.h) stays hidden.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>

#include "warehouse/shell/main_menu_logic.h"
#include "warehouse/shell/main_window_logic.h"

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTimer;

namespace warehouse {

struct TMainFormServices {
    IMainWindowData* data = nullptr;
    IOfficeLinkPort* officeLink = nullptr;
    ISerialReaderPort* serialReader = nullptr;
    // The hint window at screen x, y with an action on a double click,
    // and its hiding (the shared hint window of the shell's forms).
    std::function<void(QWidget* owner, const std::string& text, int x, int y, std::function<void()> action)> showHint;
    std::function<void(QWidget* owner)> hideHint;
    // The splash's progress text and its end.
    std::function<void(const std::string& text)> splash;
    std::function<void()> hideSplash;
    // The archiving dialog for a shift order.
    std::function<void(std::int32_t relayOrder)> backupDialog;
    // The new office messages' check of the message inbox.
    std::function<void()> checkOfficeMessages;
    // The office link's "Передать данные в офис".
    std::function<void()> sendToOffice;
    // "О программе".
    std::function<void()> about;
    // What the menu's rules read, afresh at each refresh; without it: the
    // store mode and the administrator of the data port, nothing else.
    std::function<TMenuConditions()> menuConditions;
};

class TMainForm final : public QMainWindow, public IMainWindowView {
public:
    TMainForm(TMainFormServices services, rtl::UiDispatcher& dispatcher, QWidget* parent = nullptr);
    ~TMainForm() override;

    TMainWindowLogic& Logic() { return *logic_; }

    // ---- IMainWindowView ----
    void SetStatusText(int panel, const std::string& text) override;
    void ProcessMessages() override;
    void SetMenuItemEnabled(TMainMenuItem item, bool enabled) override;
    void SetMenuItemVisible(TMainMenuItem item, bool visible) override;
    void SetLinkIndicator(bool visible, TLinkColour colour) override;
    void SetReorgBannerVisible(bool visible) override;
    void SetSliceBannerVisible(bool visible) override;
    void SetTimerActive(TMainTimer timer, bool active) override;
    void SetHourglass(bool on) override;
    int WindowHeight() override { return height(); }
    void ShowHint(const std::string& text, int x, int y, std::function<void()> action) override;
    void HideHint() override;
    void Splash(const std::string& text) override;
    void HideSplash() override;
    void ShowError(const std::string& text, const std::string& caption) override;
    void ShowLargeError(const std::string& text, const std::string& caption) override;
    bool Confirm(const std::string& text, const std::string& caption) override;
    void CheckMenuItemsEnabled() override { RefreshMenu(); }
    void UpdateRelayDependentUI() override { RefreshMenu(); }
    void UpdStoreDependedVisuals() override { RefreshMenu(); }
    void CheckMenuItemsAccessRights() override { RefreshMenu(); }
    void ShowConfigForm() override;
    bool ShowBackupDialog(std::int32_t relayOrder) override;
    // The close that comes now is a stop signal's: nobody is at the screen
    // to answer what the close would offer.
    void SetUnattendedClose(bool unattended) { unattendedClose_ = unattended; }
    void CheckForNewOfficeMessage() override;
    bool ModalWindowActive() override;
    // One of the program's windows has the focus: the main computer's
    // scans are for the program the user works in.
    bool ApplicationActive() override;
    bool BarcodeInputOpen() override;
    std::string RunBarcodeInput() override;

    // What the status panels and banners show (for tests).
    QLabel* StatusPanel(int panel) const { return panels_[static_cast<std::size_t>(panel)]; }
    QFrame* LinkIndicator() const { return linkIndicator_; }
    QLabel* ReorgBanner() const { return reorgBanner_; }
    QLabel* SliceBanner() const { return sliceBanner_; }
    QAction* MailMenu() const { return mailMenu_; }
    QAction* SendToOffice() const { return sendToOffice_; }
    // The bar's action of an item (a submenu's menu action).
    QAction* MenuAction(TMenuItemId id) const { return actions_[static_cast<std::size_t>(id)]; }
    // What a click on the item does (errors shown, the silent abort ends it).
    void RunMenuItem(TMenuItemId id);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void AddItems(QMenu* menu, const std::vector<TMenuItem>& items);
    void RunMenuItemSteps(TMenuItemId id);
    TMenuConditions MenuConditions();
    // The four rule sets from the defaults, over what is registered now.
    void RefreshMenu();
    void BuildStatusBar();

    TMainFormServices services_;
    std::array<QLabel*, 5> panels_{};
    QFrame* linkIndicator_ = nullptr;
    QLabel* reorgBanner_ = nullptr;
    QLabel* sliceBanner_ = nullptr;
    QAction* mailMenu_ = nullptr;
    QAction* sendToOffice_ = nullptr;
    std::array<QAction*, kMenuItemCount> actions_{};
    TMenuStates menuStates_;
    std::array<QTimer*, kMainTimerCount> timers_{};
    bool shown_ = false;
    bool closed_ = false;
    bool unattendedClose_ = false;
    // The station shift's state last shown in a local store's status bar.
    std::string shiftShown_;
    std::unique_ptr<TMainWindowLogic> logic_;
};

}  // namespace warehouse
