/*
 * Builds the main window's widgets and joins them to TMainWindowLogic in both directions. Timer
 * expiries, key presses, the first show and the first close go to logic_, which changes the
 * widgets through the IMainWindowView methods. A menu click passes through RunMenuItem to logic_,
 * to a service callback, to the journal entry or to the entry registered for that item. The
 * widgets are built before logic_, because the logic receives this window as its view, and logic_
 * is destroyed before them. A service callback that is not set is skipped, so the window also
 * works with only part of them.
 */
#include "warehouse/shell/ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/touch_dialogs.h"
#include "core/channels/barcode_input.h"
#include "platform/rtl/exceptions.h"
#include "warehouse/shell/config_window_seam.h"
#include "warehouse/shell/menu_entries.h"

namespace warehouse {
namespace {

// Starting widths of status panels 0 to 3, in pixels; entry 3 is the box around the link
// indicator. Panel 4 has no entry because it stretches, so an index of 4 must not reach this
// array.
constexpr int kPanelWidths[] = {100, 140, 80, 25};

QString Q(const std::string& text) { return QString::fromStdString(text); }

QColor LinkColour(TLinkColour colour, const QPalette& palette)
{
    switch (colour) {
    case TLinkColour::Red: return QColor(255, 0, 0);
    case TLinkColour::Lime: return QColor(0, 255, 0);
    case TLinkColour::Aqua: return QColor(0, 255, 255);
    // ButtonFace has no fixed value: it leaves the switch and takes the button colour of the
    // palette passed in, so it follows the desktop's theme.
    case TLinkColour::ButtonFace: break;
    }
    return palette.color(QPalette::Button);
}

QLabel* Banner(const char* caption, QWidget* parent)
{
    auto* banner = new QLabel(QString::fromUtf8(caption), parent);
    banner->setAlignment(Qt::AlignCenter);
    QFont font = banner->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + 6);
    banner->setFont(font);
    banner->setAutoFillBackground(true);
    banner->setStyleSheet(QStringLiteral("QLabel { background: #ff0000; color: #ffff00; padding: 6px; }"));
    // A banner starts hidden and takes no room in the layout until SetReorgBannerVisible or
    // SetSliceBannerVisible shows it.
    banner->hide();
    return banner;
}

// The virtual key of a key event for the logic's keys (letters and F12).
std::int32_t VirtualKey(const QKeyEvent& event)
{
    // Letters are mapped by their distance from Key_A, so Key_C gives 'A' + 2 = 'C' whatever the
    // Shift state. Other keys except F12 give 0, and keyPressEvent still hands that 0 to the
    // logic.
    const int key = event.key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key == Qt::Key_F12)
        return kVkF12;
    return 0;
}

}  // namespace

// The order of the steps matters. The menu and the status bar fill the pointers that the view
// methods use without a null check, so both are built before the logic exists. services_.data is
// dereferenced here and must not be null; the other two ports are passed on as pointers.
TMainForm::TMainForm(TMainFormServices services, rtl::UiDispatcher& dispatcher, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services))
{
    setObjectName(QStringLiteral("TMainForm"));
    setWindowTitle(QStringLiteral("Нирт-Склад"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    reorgBanner_ = Banner(kReorgBannerCaption, central);
    sliceBanner_ = Banner(kSliceBannerCaption, central);
    layout->addWidget(reorgBanner_);
    layout->addWidget(sliceBanner_);
    layout->addStretch(1);
    setCentralWidget(central);
    BuildMenu();
    BuildStatusBar();
    // Each timer is only given its interval here; it starts when SetTimerActive is called. The
    // lambda tests logic_ because the timers are made before it.
    for (int i = 0; i < kMainTimerCount; ++i) {
        const auto timer = static_cast<TMainTimer>(i);
        auto* t = new QTimer(this);
        t->setInterval(TimerIntervalMs(timer));
        connect(t, &QTimer::timeout, this, [this, timer] {
            if (logic_)
                logic_->TimerFired(timer);
        });
        timers_[static_cast<std::size_t>(i)] = t;
    }
    // Installed on the application object, so the filter sees the key presses of dialogs and other
    // windows too, not just those of this form.
    qApp->installEventFilter(this);
    logic_ = std::make_unique<TMainWindowLogic>(
        TMainWindowPorts{*this, *services_.data, services_.officeLink, services_.serialReader}, dispatcher);
    // Called after logic_ is assigned rather than from the logic's constructor, so that code
    // reached from FormCreate already finds logic_ set.
    logic_->FormCreate();
}

// Cuts off the sources of events first and drops the logic last. The child widgets are freed later
// by the base class destructor, so the view is still whole while the logic is destroyed. qApp is
// null if the application object has already gone.
TMainForm::~TMainForm()
{
    if (qApp)
        qApp->removeEventFilter(this);
    for (QTimer* t : timers_)
        t->stop();
    logic_.reset();
}

void TMainForm::BuildMenu()
{
    QMenuBar* bar = menuBar();
    for (const TMenuItem& submenu : MainMenu()) {
        QMenu* menu = bar->addMenu(Q(submenu.caption));
        // A submenu is stored by its menu action, so RefreshMenu can hide or disable it in the
        // same way as a plain item.
        actions_[static_cast<std::size_t>(submenu.id)] = menu->menuAction();
        AddItems(menu, submenu.children);
        if (submenu.id == TMenuItemId::MenuOperations) {
            connect(menu, &QMenu::aboutToShow, this, [this] {
                // Works on a copy, so the rules applied at opening don't alter the states kept
                // from the last RefreshMenu. Only the enabled state of the two listed items is
                // taken from the copy; their visibility stays as it was.
                TMenuStates opening = menuStates_;
                OperationsMenuOpening(MenuConditions(), opening);
                for (TMenuItemId id : {TMenuItemId::ExternalIncome, TMenuItemId::InternalComing})
                    MenuAction(id)->setEnabled(opening.Enabled(id));
            });
        }
    }
    // These can be fetched only after the loop above has filled actions_; before that MenuAction
    // returns nullptr.
    mailMenu_ = MenuAction(TMenuItemId::MenuMail);
    sendToOffice_ = MenuAction(TMenuItemId::SendToOffice);
    sendToOffice_->setEnabled(false);
}

// Adds one level of the table to a menu and calls itself for each submenu, storing every action
// under its item's id. Both shortcut fields are dereferenced, so they must point to a string; an
// empty string means that there is no key.
void TMainForm::AddItems(QMenu* menu, const std::vector<TMenuItem>& items)
{
    for (const TMenuItem& item : items) {
        if (item.separatorBefore)
            menu->addSeparator();
        if (item.IsSubmenu()) {
            QMenu* sub = menu->addMenu(Q(item.caption));
            actions_[static_cast<std::size_t>(item.id)] = sub->menuAction();
            AddItems(sub, item.children);
            continue;
        }
        // A key the action lists give to another action is shown beside the
        // caption but not bound here, so one press runs one action.
        QList<QKeySequence> keys;
        QString caption = Q(item.caption);
        // With both keys set, the item's own shortcut is bound here and the action's key is dealt
        // with below, so the item can answer to two keys. With only one set, this step is skipped
        // and the one key goes through the check below.
        if (*item.actionShortcut && *item.shortcut)
            keys.append(QKeySequence(Q(item.shortcut)));
        const char* actionKey = *item.actionShortcut ? item.actionShortcut : item.shortcut;
        if (*actionKey) {
            if (item.list == TActionList::None || ShortcutTarget(actionKey) == item.id)
                keys.append(QKeySequence(Q(actionKey)));
            else
                caption += QStringLiteral("\t") + Q(actionKey);
        }
        QAction* action = menu->addAction(caption);
        action->setShortcuts(keys);
        // The id is copied for the lambda, which runs long after the loop's reference has ended.
        const TMenuItemId id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { RunMenuItem(id); });
        actions_[static_cast<std::size_t>(id)] = action;
    }
}

// Stops exceptions here because Qt does not support letting them pass out of a slot into its event
// loop.
void TMainForm::RunMenuItem(TMenuItemId id)
{
    try {
        RunMenuItemSteps(id);
    } catch (const rtl::EAbort&) {
        // The operation was refused with its box already shown.
    } catch (const std::exception& e) {
        ShowError(e.what(), "Ошибка");
    }
}

void TMainForm::RunMenuItemSteps(TMenuItemId id)
{
    const TMenuItem& item = MenuItem(id);
    switch (id) {
    case TMenuItemId::InternalComing: logic_->DoInternalComing(); return;
    case TMenuItemId::Configure: logic_->Configure(); return;
    case TMenuItemId::SendToOffice:
        if (services_.sendToOffice)
            services_.sendToOffice();
        return;
    case TMenuItemId::About:
        if (services_.about)
            services_.about();
        return;
    case TMenuItemId::Drafts: {
        const TDraftsBrowserEntry browser = DraftsBrowserEntry();
        // With no drafts browser registered the click does nothing.
        if (!browser)
            return;
        // The steps reach the window only through these callbacks. They capture this, so they are
        // valid only while the form lives.
        TDraftsBrowserSteps steps;
        steps.draftsPath = [this] { return services_.data->DraftsPath(); };
        steps.showError = [this](const std::string& text, const std::string& caption) { ShowError(text, caption); };
        steps.hideFoundFileHint = [this] { HideHint(); };
        steps.statusText4 = [this] { return StatusPanel(4)->text().toStdString(); };
        steps.setStatusText4 = [this](const std::string& text) { SetStatusText(4, text); };
        steps.hourglass = [this](bool on) { SetHourglass(on); };
        steps.createBrowser = browser;
        steps.browserClosed = [this] { logic_->DraftsBrowserClosed(); };
        RunDraftsBrowser(steps);
        return;
    }
    default: break;
    }
    // Journal items share one entry and differ by the kinds passed to it. They return here even
    // when no journal is registered, so they never reach MenuEntry.
    if (item.journal) {
        if (const TDocJournalEntry journal = DocJournalEntry())
            journal(item.journalKinds);
        return;
    }
    const TMenuEntry entry = MenuEntry(id);
    if (!entry)
        return;
    // The shift is ensured only once an entry is known to exist, and before it runs: an exception
    // thrown here keeps the entry from running and is handled in RunMenuItem.
    if (item.needsOpenShift)
        services_.data->EnsureRelayOpened();
    entry();
}

TMenuConditions TMainForm::MenuConditions()
{
    if (services_.menuConditions)
        return services_.menuConditions();
    TMenuConditions c;
    c.mainStore = services_.data->IsMainStore();
    c.admin = services_.data->IsAdmin();
    return c;
}

// Computes the states afresh on each call, so nothing is carried over from the previous refresh.
// HideUnavailable works on the result before it is stored, which means that menuStates_ already
// reflects the missing entries when the operations menu copies it.
void TMainForm::RefreshMenu()
{
    const TMenuConditions conditions = MenuConditions();
    TMenuOutcome outcome = ComputeMenuStates(conditions);
    HideUnavailable(outcome.states, MenuEntryAvailable);
    menuStates_ = outcome.states;
    // Each id visited here needs an action from the menu table, since the pointer is used
    // unchecked.
    for (int i = 0; i < kMenuItemCount; ++i) {
        const auto id = static_cast<TMenuItemId>(i);
        // The mail submenu and its sending item follow the office link (the
        // window's logic sets them).
        if (id == TMenuItemId::MenuMail || id == TMenuItemId::SendToOffice)
            continue;
        QAction* action = MenuAction(id);
        action->setVisible(menuStates_.Visible(id));
        action->setEnabled(menuStates_.Enabled(id));
    }
    SetStatusText(0, outcome.panel0);
    SetStatusText(2, outcome.relay.panel2);
    // What the local store took of the station's shift, in the log: the
    // staff can tell when it saw the shift open or close.
    if (!outcome.relay.panel2.empty() && outcome.relay.panel2 != shiftShown_)
        core::Log("APP", "Состояние смены станции: " + outcome.relay.panel2);
    shiftShown_ = outcome.relay.panel2;
    setWindowTitle(Q(outcome.relay.caption));
}

void TMainForm::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    for (int i = 0; i < 5; ++i) {
        if (i == 3) {
            // The link indicator's 25-pixel container.
            auto* box = new QFrame(bar);
            // The box keeps its place in the bar while the indicator inside is hidden. Of its 25
            // pixels the two margins take 3 each, which leaves 19 for the indicator.
            box->setFixedWidth(kPanelWidths[3]);
            auto* boxLayout = new QHBoxLayout(box);
            boxLayout->setContentsMargins(3, 3, 3, 3);
            linkIndicator_ = new QFrame(box);
            linkIndicator_->setObjectName(QStringLiteral("pnlLinkIndicator"));
            linkIndicator_->setFrameShape(QFrame::Panel);
            linkIndicator_->setAutoFillBackground(true);
            boxLayout->addWidget(linkIndicator_);
            linkIndicator_->hide();
            bar->addWidget(box);
            // Panel 3 shows no text, but its hidden label keeps panels_[3] valid for SetStatusText
            // and StatusPanel.
            panels_[3] = new QLabel(box);
            panels_[3]->hide();
            continue;
        }
        auto* label = new QLabel(bar);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (i < 4)
            label->setFixedWidth(kPanelWidths[i]);
        // Only panel 4 gets a stretch factor, so it takes the width that the others leave free.
        bar->addWidget(label, i == 4 ? 1 : 0);
        panels_[static_cast<std::size_t>(i)] = label;
    }
    SetStatusText(0, "Главный склад");
    SetStatusText(2, "Смена закрыта");
}

// Ignores a panel number outside 0 to 4. Panels 0 to 3 are resized to fit each new text, which
// replaces their starting width; panel 4 keeps stretching.
void TMainForm::SetStatusText(int panel, const std::string& text)
{
    if (panel < 0 || panel > 4)
        return;
    QLabel* label = panels_[static_cast<std::size_t>(panel)];
    label->setText(Q(text));
    // For a text 60 pixels wide and a frame of 1 pixel this gives 60 + 4 + 2 = 66.
    if (panel < 4)
        label->setFixedWidth(label->fontMetrics().horizontalAdvance(label->text()) + 4 + 2 * label->frameWidth());
}

void TMainForm::ProcessMessages() { QApplication::processEvents(); }

void TMainForm::SetMenuItemEnabled(TMainMenuItem item, bool enabled)
{
    (item == TMainMenuItem::Mail ? mailMenu_ : sendToOffice_)->setEnabled(enabled);
}

void TMainForm::SetMenuItemVisible(TMainMenuItem item, bool visible)
{
    (item == TMainMenuItem::Mail ? mailMenu_ : sendToOffice_)->setVisible(visible);
}

void TMainForm::SetLinkIndicator(bool visible, TLinkColour colour)
{
    QPalette palette = linkIndicator_->palette();
    // The Window role is what the indicator's automatic background fill paints. ButtonFace is read
    // from the application's palette, because the indicator's own copy is the one being changed.
    palette.setColor(QPalette::Window, LinkColour(colour, QApplication::palette()));
    linkIndicator_->setPalette(palette);
    linkIndicator_->setVisible(visible);
}

void TMainForm::SetReorgBannerVisible(bool visible) { reorgBanner_->setVisible(visible); }
void TMainForm::SetSliceBannerVisible(bool visible) { sliceBanner_->setVisible(visible); }

void TMainForm::SetTimerActive(TMainTimer timer, bool active)
{
    QTimer* t = timers_[static_cast<std::size_t>(timer)];
    if (active)
        t->start();
    else
        t->stop();
}

// Qt keeps override cursors on a stack, so two calls with true need two with false before the
// normal cursor returns. An extra call with false does nothing when the stack is empty.
void TMainForm::SetHourglass(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TMainForm::ShowHint(const std::string& text, int x, int y, std::function<void()> action)
{
    if (services_.showHint)
        services_.showHint(this, text, x, y, std::move(action));
}

void TMainForm::HideHint()
{
    if (services_.hideHint)
        services_.hideHint(this);
}

void TMainForm::Splash(const std::string& text)
{
    if (services_.splash)
        services_.splash(text);
}

void TMainForm::HideSplash()
{
    if (services_.hideSplash)
        services_.hideSplash();
}

void TMainForm::ShowError(const std::string& text, const std::string& caption) { core::ShowError(text, caption); }

void TMainForm::ShowLargeError(const std::string& text, const std::string& caption)
{
    core::ShowBigError(text, caption);
}

bool TMainForm::Confirm(const std::string& text, const std::string& caption) { return core::Confirm(text, caption); }

void TMainForm::ShowConfigForm()
{
    if (IConfigWindow* window = ConfigWindow())
        window->ShowModal();
}

// The result tells whether the close was attended, not what the user chose: it is true even if no
// dialog service is set. SetUnattendedClose has to be called before the close begins for the false
// branch to be taken.
bool TMainForm::ShowBackupDialog(std::int32_t relayOrder)
{
    if (unattendedClose_) {
        core::Log("Main", "Архивирование базы данных при выходе не предложено: программа завершается по сигналу");
        return false;
    }
    if (services_.backupDialog)
        services_.backupDialog(relayOrder);
    return true;
}

void TMainForm::CheckForNewOfficeMessage()
{
    if (services_.checkOfficeMessages)
        services_.checkOfficeMessages();
}

bool TMainForm::ModalWindowActive() { return QApplication::activeModalWidget() != nullptr; }
bool TMainForm::ApplicationActive() { return QApplication::activeWindow() != nullptr; }
bool TMainForm::BarcodeInputOpen() { return core::Executing(); }
std::string TMainForm::RunBarcodeInput() { return core::ExecuteForBarcode("", false); }

// Qt sends a show event each time a hidden window is shown again; shown_ limits FormShow to the
// first one.
void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    logic_->FormShow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        // Set before the call, so a second close event that arrives while FormClose is still
        // running does not start it again. Either way the close is accepted; the logic can't
        // refuse it here.
        closed_ = true;
        logic_->FormClose();
    }
    event->accept();
}

// Keys that the logic handles stop here; the rest go on to Qt. The application-wide filter sees a
// press first, so an F12 it consumes does not arrive.
void TMainForm::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers m = event->modifiers();
    if (logic_->FormKeyDown(VirtualKey(*event), m & Qt::ShiftModifier, m & Qt::ControlModifier, m & Qt::AltModifier))
        return;
    QMainWindow::keyPressEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The keyboard wedge: the scanner's start character or F12, in any of
    // the program's windows.
    if (event->type() == QEvent::KeyPress && logic_ && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        TWedgeMessage message;
        const Qt::KeyboardModifiers m = key->modifiers();
        message.shift = m & Qt::ShiftModifier;
        message.ctrl = m & Qt::ControlModifier;
        message.alt = m & Qt::AltModifier;
        message.repeat = key->isAutoRepeat();
        // The start character is recognised by the text of the event, not by its key code, and it
        // is tested before F12.
        if (key->text().size() == 1 && key->text().at(0).unicode() == kWedgeStartChar) {
            message.kind = TWedgeMessage::Kind::Char;
            message.code = kWedgeStartChar;
        } else if (key->key() == Qt::Key_F12) {
            message.kind = TWedgeMessage::Kind::KeyDown;
            message.code = kVkF12;
        }
        if (message.kind != TWedgeMessage::Kind::Other && logic_->WedgeMessage(message))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace warehouse
