/*
 * Lays out two sideways scrolling panels, fills them with one view per settings row and hands the
 * views' logic objects to the core, which pushes states into them. BuildViews comes first and
 * BindCore after it; a rebuild drops the old views and the core pointer, so binding has to be
 * repeated each time. One timer flips a single phase shared by all views. Geometry, minimizing and
 * the second level choice are written to the settings file as they change, with loading_ holding
 * back the writes that the window's own restoring or closing would cause.
 */
#include "devices/station/tanks/ui/pa_runtime_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "devices/station/tanks/pa_core.h"
#include "devices/station/tanks/pa_settings.h"
#include "devices/station/tanks/ui/pa_view_forms.h"

namespace devices {

namespace {

constexpr int kPanelHeight = 150;

QLabel* Header(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A panel of views of fixed height that scrolls sideways when they do not
// fit.
QWidget* Panel(QVBoxLayout* layout, QWidget* parent)
{
    // The scroll area does not resize its widget, so the panel keeps whatever size it is given.
    // The width of 10 lasts until BuildViews sets the real one; the 20 extra pixels of height
    // leave room for the horizontal scroll bar.
    auto* area = new QScrollArea(parent);
    area->setFixedHeight(kPanelHeight + 20);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* panel = new QWidget;
    panel->resize(10, kPanelHeight);
    area->setWidget(panel);
    layout->addWidget(area);
    return panel;
}

}  // namespace

// With an owner, the Window flag keeps this a separate top-level window, though it is still a
// child that Qt deletes with the owner.
TPARuntimeForm::TPARuntimeForm(QWidget* owner) : QWidget(owner, owner ? Qt::Window : Qt::WindowFlags())
{
    setWindowTitle(QString::fromUtf8(kPARuntimeCaption));
    setObjectName("PARuntimeForm");
    auto* layout = new QVBoxLayout(this);
    auto* tankHeader = new QHBoxLayout;
    tankHeader->addWidget(Header("Р Е З Е Р В У А Р Ы", this));
    tankHeader->addStretch();
    secondLevel_ = new QCheckBox(QString::fromUtf8("Показать резервные уровнемеры"), this);
    secondLevel_->setObjectName("ShowSecondLevelCheck");
    tankHeader->addWidget(secondLevel_);
    layout->addLayout(tankHeader);
    tankPanel_ = Panel(layout, this);
    layout->addWidget(Header("К Л А П А Н Ы", this));
    valvePanel_ = Panel(layout, this);
    layout->addStretch();
    connect(secondLevel_, &QCheckBox::toggled, this, &TPARuntimeForm::SecondLevelToggled);
    blink_ = new QTimer(this);
    blink_->setObjectName("BlinkTimer");
    blink_->setInterval(kPABlinkMs);
    connect(blink_, &QTimer::timeout, this, &TPARuntimeForm::Blink);
    blink_->start();
}

// The views have to be unbound here, because the base destructor would delete them as children
// while the core still pointed at them. The core must therefore outlive the window, or ClearViews
// must run before the core goes.
TPARuntimeForm::~TPARuntimeForm() { ClearViews(); }

void TPARuntimeForm::ClearViews()
{
    // The core must not push a state into a view that is gone.
    if (core_) {
        for (TPATankViewForm* v : tanks_)
            core_->BindTankView(v->View().Number(), nullptr);
        for (TPAValveViewForm* v : valves_)
            core_->BindValveView(v->View().Number(), nullptr);
    }
    core_ = nullptr;
    // Deleting a child takes it off its panel, so Qt does not free it a second time.
    for (TPATankViewForm* v : tanks_)
        delete v;
    for (TPAValveViewForm* v : valves_)
        delete v;
    tanks_.clear();
    valves_.clear();
}

void TPARuntimeForm::BuildViews(TPAData& settings)
{
    ClearViews();
    settings.BeginUpdate();
    // The destructor ends the update on every way out of the method, an exception included.
    struct TEnd {
        TPAData& s;
        ~TEnd() { s.EndUpdate(); }
    } end{settings};
    for (const TPATankRow& row : settings.Tanks) {
        auto* view = new TPATankViewForm(row.Number, row.DisplayLable, tankPanel_);
        // The list size before the push is the slot of the new view: with a width of 160, slot 0
        // starts at 10 and slot 1 at 180.
        view->move(PAViewLeft(static_cast<int>(tanks_.size()), TPATankViewForm::kWidth), 0);
        // A new view has not seen earlier toggles of the check box, so it takes the current choice
        // here.
        view->View().SetShowSecondLevel(secondLevel_->isChecked());
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        view->show();
        tanks_.push_back(view);
    }
    for (const TPAValveRow& row : settings.Valves) {
        auto* view = new TPAValveViewForm(row.Number, row.DisplayLabel, valvePanel_);
        view->move(PAViewLeft(static_cast<int>(valves_.size()), TPAValveViewForm::kWidth), 0);
        view->show();
        valves_.push_back(view);
    }
    // The place where one more view would start becomes the panel's width, so the last view fits
    // with its gap.
    tankPanel_->resize(PAViewLeft(static_cast<int>(tanks_.size()), TPATankViewForm::kWidth), kPanelHeight);
    valvePanel_->resize(PAViewLeft(static_cast<int>(valves_.size()), TPAValveViewForm::kWidth), kPanelHeight);
}

void TPARuntimeForm::BindCore(TPACore& core)
{
    core_ = &core;
    for (TPATankViewForm* v : tanks_)
        core.BindTankView(v->View().Number(), &v->View());
    for (TPAValveViewForm* v : valves_)
        core.BindValveView(v->View().Number(), &v->View());
}

void TPARuntimeForm::LoadPlacement(const std::string& settingsFile)
{
    settings_ = std::make_unique<TPARuntimeSettings>(settingsFile);
    loading_ = true;
    // The current size goes in as the default for a file that stores none.
    const TPARuntimePlacement p = settings_->Load(width(), height());
    move(p.left, p.top);
    resize(p.width, p.height);
    // This fires SecondLevelToggled, which passes the choice to the views, but loading_ stops it
    // from writing the value back.
    secondLevel_->setChecked(p.showSecondLevel);
    if (p.minimized)
        setWindowState(windowState() | Qt::WindowMinimized);
    loading_ = false;
}

void TPARuntimeForm::Blink()
{
    phase_ = !phase_;
    for (TPATankViewForm* v : tanks_)
        v->View().SetBlinkPhase(phase_);
    for (TPAValveViewForm* v : valves_)
        v->View().SetBlinkPhase(phase_);
}

void TPARuntimeForm::SecondLevelToggled(bool on)
{
    for (TPATankViewForm* v : tanks_)
        v->View().SetShowSecondLevel(on);
    if (settings_ && !loading_)
        settings_->WriteShowSecondLevel(on);
}

void TPARuntimeForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    shown_ = true;
}

void TPARuntimeForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Geometry reported while minimized is skipped so that it cannot replace the normal placement
    // kept for the next start.
    if (Writes() && !isMinimized())
        settings_->WritePosition(x(), y());
}

void TPARuntimeForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Writes() && !isMinimized())
        settings_->WriteSize(width(), height());
}

void TPARuntimeForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && settings_ && !loading_)
        settings_->WriteMinimized(isMinimized());
}

void TPARuntimeForm::closeEvent(QCloseEvent* event)
{
    // Ignoring the event makes close() return false and keeps the window and its bindings alive.
    event->ignore();
    if (settings_)
        settings_->WriteMinimized(true);
    loading_ = true;  // the minimize below is the close's, already written
    showMinimized();
    loading_ = false;
}

}  // namespace devices
