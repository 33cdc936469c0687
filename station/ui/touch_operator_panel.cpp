// The operator window's touch column (see touch_operator_panel.h).
#include "station/ui/touch_operator_panel.h"

#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

#include "station/ui/touch_fuel_panel.h"
#include "station/ui/touch_menu_panel.h"

namespace station::ui {

namespace {
constexpr int kCheckMs = 200;
}  // namespace

TTouchOperatorPanel::TTouchOperatorPanel(IKeyboardHost& host, const TTouchPanelSettings& settings,
                                         std::function<QList<QAction*>()> menu, QWidget* parent, bool runTimer)
    : QWidget(parent), host_(host), menu_(std::move(menu))
{
    setObjectName("TouchOperatorPanel");
    Now = [] { return QDateTime::currentSecsSinceEpoch(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    pad_ = new TKeyBoardFrm(TKeyBoardFrm::kPumpPad, this);
    pad_->SetHost(&host_);
    pad_->SetQuickLists(settings.doses, settings.sums);
    pad_->SetShortcuts(settings.showShortcuts, settings.shortcuts);
    layout->addWidget(pad_, 1);
    fuels_ = new TFuelChoicePanel(host_, this);
    fuels_->setMinimumHeight(62);
    fuels_->OnMenu = [this] { ToggleMenu(); };
    layout->addWidget(fuels_);
    if (runTimer) {
        timer_ = new QTimer(this);
        timer_->setInterval(kCheckMs);
        connect(timer_, &QTimer::timeout, this, &TTouchOperatorPanel::CheckState);
        timer_->start();
    }
}

void TTouchOperatorPanel::ToggleMenu()
{
    if (menuPanel_) {
        CloseMenu();
        return;
    }
    auto* panel = new TMenuPanel(this);
    panel->SetMenu(menu_ ? menu_() : QList<QAction*>{});
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, panel, 1);
    pad_->hide();
    panel->Open(Now());
    menuPanel_ = panel;
}

void TTouchOperatorPanel::CloseMenu()
{
    if (menuPanel_) delete menuPanel_.data();
    menuPanel_ = nullptr;
    pad_->show();
}

void TTouchOperatorPanel::CheckState()
{
    // Another active view (or none now): the menu belonged to the last one.
    const int point = host_.ActivePointNumber();
    if (point != lastPoint_) {
        if (menuPanel_) CloseMenu();
        lastPoint_ = point;
    }
    // A menu item that ran closes the panel by hiding it; an old one goes.
    if (menuPanel_ && !menuPanel_->Check(Now())) CloseMenu();
    pad_->CheckState();
    fuels_->CheckState(menuPanel_ != nullptr);
}

}  // namespace station::ui
