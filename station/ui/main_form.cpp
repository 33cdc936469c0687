/*
 * Builds the station's main window and keeps it current: the menu, notice panes, the area of pump
 * views, the optional touch column and the status line. The constructor creates the widgets, then
 * the pump views, installs its dialogs and notices in the forecourt's services, subscribes to the
 * event hub and starts the timer last. After that, hub notices and the timer both lead into Tick
 * and the Update and Show methods, which read the data module and write to the panes. The pump
 * views in views_ are the shared state: menu items, barcode targets, the touch host and the
 * payment hooks look there for the active view. The destructor takes back what was installed
 * elsewhere before the members die.
 */
#include "station/ui/main_form.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include "core/base/runtime/log.h"
#include "core/base/runtime/message_dialogs.h"
#include "core/base/runtime/transient_message.h"
#include "core/base/system/version_info.h"
#include "core/ui/touch_dialogs.h"
#include "devices/terminals/shared/coupons.h"
#include "station/app/main_menu_logic.h"
#include "station/plugins/plugin_manager.h"
#include "station/ui/shell_dialogs.h"
#include "station/app/menu_registry.h"
#include "station/app/station_link_host.h"
#include "station/ui/window_placement.h"
#include "data/report/qt/report_preview.h"
#include "devices/serial/app_utils.h"
#include "station/depot/fws_data.h"
#include "station/depot/fws_records.h"
#include "station/depot/fws_waybill.h"
#include "station/pumppanel/pump_view_loading.h"
#include "station/depot/ui/fws_forms.h"
#include "station/depot/ui/rail_supply_form.h"
#include "station/ui/main_menu_bar.h"
#include "station/ui/main_view_station.h"
#include <QTimer>
#include <QVBoxLayout>

#include <QResizeEvent>

#include "core/base/runtime/program_options.h"
#include "data/ui/wait_message_form.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "platform/rtl/variant_convert.h"
#include "platform/ui/touch_controls.h"
#include "station/app/alarm_sound.h"
#include "station/app/card_manager_menu.h"
#include "station/data/evts.h"
#include "devices/station/fiscal/ecr_transaction.h"
#include "station/pumppanel/pump_view_dialogs.h"
#include "station/pumppanel/pump_view_station.h"
#include "station/data/accounts.h"
#include "station/pumppanel/ui/big_pump_view.h"
#include "platform/ui/touch_controls.h"
#include "station/pumppanel/ui/pump_aux_dialogs.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/ui/touch_operator_panel.h"
#include "data/ui/wait_message_form.h"
#include "core/base/runtime/program_options.h"
#include "devices/pumps/pump.h"
#include "devices/pumps/tank.h"
#include "platform/rtl/variant_convert.h"
#include "station/data/evts.h"
#include "platform/rtl/ui_dispatcher.h"
#include "platform/rtl/ui_publisher.h"
#include "station/pumppanel/ui/payment_selectors.h"
#include "station/data/ui/payment_type_change_form.h"
#include "station/pumppanel/ui/payment_type_display.h"
#include "station/app/alarm_sound.h"
#include "station/app/card_manager_menu.h"
namespace station::ui {

namespace {

// The touch column: the pad's three keys a row at touch size.
constexpr int kTouchColumnWidth = 260;

// Set first thing in the constructor and reset by the destructor if it still names that window, so
// MainForm() gives null before the window is made and after it is gone.
TMainForm* g_mainForm = nullptr;

// Makes one label for a pane or strip; the parent widget owns it through Qt's object tree. A
// height of 0 or less leaves the height to the layout. The object name matters as well as the
// look, since style sheets and lookups can address a pane by it.
QLabel* Pane(QWidget* parent, const QString& text, const char* name, const QString& style, int height)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(style);
    if (height > 0)
        l->setFixedHeight(height);
    return l;
}

}  // namespace

TMainForm* MainForm() { return g_mainForm; }

// Carries the forecourt's notices to this window. The forecourt holds a plain pointer to it, so
// the window's destructor has to clear that pointer before this object is destroyed.
class TMainForm::TNotices final : public pumps::IJobNotices {
public:
    explicit TNotices(TMainForm& form) : form_(form) {}
    ~TNotices() override { wait_(""); }
    void OperatorNotice(pumps::TPump&, const std::string& text) override
    {
        if (form_.viewsMessage_)
            form_.viewsMessage_->setText(QString::fromStdString(text));
    }
    // The card transaction display hooks: the deferred card transactions
    // the forecourt registers, and their results, go to the card terminal
    // submenu's operations window (shown only while that window exists).
    void CardTransactionNotice(std::int32_t reader, const pumps::TCashCardTranRecord& record,
                               pumps::TCardTranNotice notice) override
    {
        // The cast gives null when the registered card terminal menu is of another class; the
        // notice is then dropped without an error.
        if (auto* menu = dynamic_cast<TCardManagerMenu*>(&CardTerminalMenu()))
            menu->CardTransactionNotice(reader, record, notice);
    }
    // The finished sale's text is built while the job's figures are still
    // there.
    void FuelTransactionComplete(pumps::TPump& pump) override
    {
        // The finished pump is offered to each view, not just its own; the choice of which view it
        // concerns is left to JobCompleted.
        for (TPumpView* v : form_.Views())
            v->JobCompleted(pump);
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    // The forecourt's long waits and the register's (from its worker too).
    void ShowWaitMessage(const std::string& text) override { wait_(text); }

private:
    TMainForm& form_;
    std::function<void(const std::string&)> wait_ = WaitMessageTeller();
};

// Answers the forecourt's question about the return receipt with a dialog over the main window. It
// reads the configured receipt type at each question, so a changed setting holds from the next one
// on.
class TMainForm::TReturnReceipts final : public pumps::IReturnReceiptDialog {
public:
    TReturnReceipts(TMainForm& form, pumps::TForecourt& fc) : form_(form), fc_(fc) {}
    int Ask(const std::string& text, int kind) override
    {
        return AskReturnReceiptType(text, kind, fc_.config.retCheckType, &form_);
    }

private:
    TMainForm& form_;
    pumps::TForecourt& fc_;
};

// The quantity or sum the operator returns of an undelivered coupon or
// account part; the window cannot be cancelled (an empty entry returns
// nothing).
class TMainForm::TReturnAmounts final : public pumps::IReturnAmountDialog {
public:
    explicit TReturnAmounts(TMainForm& form) : form_(form) {}
    bool Ask(double& value, bool money, double proposal, pumps::TReturnSource source, bool wholeOnly) override
    {
        value = AskReturnAmount(money, static_cast<int>(source), wholeOnly, proposal, &form_);
        // The result is true whatever was entered, so a caller has to look at the value itself,
        // not at the result, to learn whether something is returned.
        return true;
    }

private:
    TMainForm& form_;
};

// The station's cards behind the views: an ID card presented on one view
// clears its order on every other.
class TMainForm::TViewCards : public pumppanel::TDataViewCards {
public:
    TViewCards(TData& data, TMainForm& form) : TDataViewCards(data), form_(form) {}
    void ClearIdCardOrders(pumppanel::TPumpViewLogic& except) override
    {
        // Logics are compared by address: the view that took the card keeps its order, and the
        // rest drop theirs and are drawn again.
        for (TPumpView* v : form_.Views())
            if (&v->Logic() != &except) {
                v->Logic().ClearIdCardOrder();
                v->Repaint();
            }
    }

private:
    TMainForm& form_;
};

// The data module's notices of changed accounts.
class TMainForm::TAccountViews : public IAccountViews {
public:
    explicit TAccountViews(TMainForm& form) : form_(form) {}
    void RefreshAccountShown(std::int32_t number) override
    {
        for (TPumpView* v : form_.Views())
            if (v->Logic().ShowsAccount(number)) v->Repaint();
    }
    void RefreshListPayment() override
    {
        for (TPumpView* v : form_.Views()) {
            v->Logic().RefreshListPayment();
            v->Repaint();
        }
    }

private:
    TMainForm& form_;
};

// The pane of the pump views: they stand row by row from its top left
// corner and are placed again whenever its width changes.
class TMainForm::TViewsPane : public QWidget {
public:
    explicit TViewsPane(TMainForm& form) : form_(form) { setObjectName("PumpViews"); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Width alone counts. ArrangePumpViews sets the pane's minimum height from the rows it has
        // laid out, so answering height changes too would start it again from its own result.
        if (event->size().width() != event->oldSize().width() && form_.ViewsFollowPaneWidth())
            form_.ArrangePumpViews();
    }

private:
    TMainForm& form_;
};

// The order of the steps below matters. The panes come before CreatePumpViews, which shows and
// hides them; the touch column comes before RegisterWindowItems, which adds its menu item only
// when touch_ is set; the notices are installed before CreateLoadingPoint, which wraps them; and
// the timer starts when all that Tick reads is in place.
TMainForm::TMainForm(TRudApp& app, QWidget* parent) : TRudForm(parent, Qt::Window), app_(app), logic_(*this)
{
    g_mainForm = this;
    setObjectName("MainForm");
    setWindowTitle(QStringLiteral("Нирт АЗС"));
    resize(1024, 700);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The menu comes from the registry that the subsystems fill.
    menu_ = new TMainMenuBar(MenuRegistry(), this, this);
    layout->setMenuBar(menu_);

    bigPanel_ = Pane(this, QStringLiteral("Запуск..."), "BigPumpViewContainer",
                     "background: black; color: grey; font-size: 32pt;", 80);
    bigPanel_->setAlignment(Qt::AlignCenter);
    layout->addWidget(bigPanel_);
    // bigPanel_, the text, and bigView_, the figures, share one place at the top. MarkActive swaps
    // the text for the figures, and ApplicationDeactivated and ShowStartPane swap them back, so a
    // change to one's visibility usually needs the opposite change to the other.
    bigView_ = new TBigPumpView(this);
    bigView_->hide();
    layout->addWidget(bigView_);
    demoPane_ = Pane(this, QStringLiteral(" РЕЖИМ ЭМУЛЯЦИИ ТРК"), "demoInfoPane", "background: yellow;", 16);
    layout->addWidget(demoPane_);
    // The product's web address at the right of the emulation pane; a click
    // opens it.
    {
        auto* strip = new QHBoxLayout(demoPane_);
        strip->setContentsMargins(0, 0, 4, 0);
        strip->addStretch(1);
        www_ = new QLabel(QString::fromUtf8(kProductWebAddress), demoPane_);
        www_->setObjectName("wwwPanel");
        www_->setCursor(Qt::PointingHandCursor);
        www_->installEventFilter(this);
        strip->addWidget(www_);
    }
    powerPane_ = Pane(this, {}, "PowerOrTempStateInfoPane", "background: red; color: yellow; font-size: 14pt;", 24);
    powerPane_->hide();
    layout->addWidget(powerPane_);
    adminPane_ = Pane(this, QString::fromUtf8(kAdminPaneText), "adminInfoPane",
                      "background: maroon; color: white; font-weight: bold;", 20);
    adminPane_->setAlignment(Qt::AlignCenter);
    adminPane_->hide();
    layout->addWidget(adminPane_);
    noReceiptsPane_ = Pane(this, QString::fromUtf8(kNoReceiptsPaneText), "dontPrintReceiptsInfoPane",
                           "background: yellow; font-weight: bold;", 20);
    noReceiptsPane_->setAlignment(Qt::AlignCenter);
    noReceiptsPane_->hide();
    layout->addWidget(noReceiptsPane_);
    pInfo_ = Pane(this, {}, "pInfo", "background: rgb(255, 186, 151);", 16);
    pInfo_->hide();
    layout->addWidget(pInfo_);
    // A debug or pre-release build says so over the views.
    {
        testPane_ = new QWidget(this);
        testPane_->setObjectName("TestVerDisplayPane");
        testPane_->setFixedHeight(20);
        testPane_->setStyleSheet("background: rgb(128, 0, 0); color: white; font-weight: bold;");
        auto* strip = new QHBoxLayout(testPane_);
        strip->setContentsMargins(0, 0, 0, 0);
        strip->addWidget(new QLabel(QStringLiteral("  ТЕСТОВАЯ ВЕРСИЯ"), testPane_), 1);
        auto* right = new QLabel(QStringLiteral("  ТЕСТОВАЯ ВЕРСИЯ  "), testPane_);
        right->setObjectName("Panel2");
        strip->addWidget(right);
        const core::TVersionInfo version;
        testPane_->setVisible(TestVersionPaneShown(version.Valid(), version.FileFlags()));
        layout->addWidget(testPane_);
    }

    // The pump views' area, and beside it the touch column of a touch
    // workstation.
    auto* row = new QHBoxLayout;
    viewsRow_ = row;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    mdi_ = new QMdiArea(this);
    mdi_->setBackground(QColor(0, 128, 128));
    row->addWidget(mdi_, 1);
    layout->addLayout(row, 1);

    // Prices changed from outside: the labels are to be printed.
    {
        newPrices_ = new QWidget(this);
        newPrices_->setObjectName("pnlNewPrices");
        newPrices_->setFixedHeight(48);
        newPrices_->setStyleSheet("#pnlNewPrices { background: yellow; }");
        auto* strip = new QHBoxLayout(newPrices_);
        auto* print = new QPushButton(QStringLiteral("Распечатайте\nценники"), newPrices_);
        print->setObjectName("btPrintTodaysWareLabels");
        auto* skip = new QPushButton(QStringLiteral("Печать ценников \nне нужна"), newPrices_);
        skip->setObjectName("btNotPrintWareLabels");
        strip->addStretch(1);
        strip->addWidget(print);
        strip->addWidget(skip);
        strip->addStretch(1);
        // The pane is hidden before the callback runs, so a long print or a dialog opened by it
        // does not leave the question standing. With no printTodaysWareLabels set, the button just
        // closes the pane.
        connect(print, &QPushButton::clicked, this, [this] {
            newPrices_->hide();
            if (printTodaysWareLabels)
                printTodaysWareLabels();
        });
        connect(skip, &QPushButton::clicked, newPrices_, &QWidget::hide);
        newPrices_->hide();
        layout->addWidget(newPrices_);
    }

    auto* statusLine = new QWidget(this);
    statusLine->setObjectName("StatusLine");
    auto* statusLayout = new QHBoxLayout(statusLine);
    statusLayout->setContentsMargins(2, 1, 2, 1);
    tankIndicator_ = new QLabel(statusLine);
    tankIndicator_->setObjectName("TankStatusIndicator");
    tankIndicator_->setFixedWidth(23);
    tankIndicator_->installEventFilter(this);
    Paint(tankIndicator_, tanks_.Colour());
    statusLayout->addWidget(tankIndicator_);
    linkIndicator_ = new QLabel(statusLine);
    linkIndicator_->setObjectName("linkIndicatorPane");
    linkIndicator_->setFixedWidth(23);
    linkIndicator_->setFrameShape(QFrame::Panel);
    linkIndicator_->setFrameShadow(QFrame::Sunken);
    linkIndicator_->installEventFilter(this);
    linkIndicator_->hide();
    statusLayout->addWidget(linkIndicator_);
    // One entry for each status panel. A positive width is a minimum and gives stretch 0; the 0 of
    // the last panel gives stretch 1, so the activity text takes what remains of the line.
    const int widths[6] = {80, 90, 140, 140, 60, 0};
    for (int i = 0; i < 6; ++i) {
        status_[i] = new QLabel(statusLine);
        status_[i]->setObjectName(QString("status%1").arg(i));
        status_[i]->setFrameShape(QFrame::Panel);
        status_[i]->setFrameShadow(QFrame::Sunken);
        status_[i]->installEventFilter(this);
        if (widths[i] > 0)
            status_[i]->setMinimumWidth(widths[i]);
        statusLayout->addWidget(status_[i], widths[i] > 0 ? 0 : 1);
    }
    layout->addWidget(statusLine);
    // No fiscal register reports its document queue yet: panel 4 stays
    // hidden; money panels follow the program options.
    const TStatusPanels panels = StatusPanelsOf(core::HideMoneyOnMainScreen(), core::DisableCashPayments(), false,
                                                cashThreshold);
    // The threshold is handed in and taken back, since StatusPanelsOf may settle on another value;
    // Tick later compares the shift's cash with this one.
    cashThreshold = panels.threshold;
    status_[2]->setVisible(panels.money);
    status_[3]->setVisible(panels.money);
    status_[4]->setVisible(panels.fiscalQueue);

    timer_ = new QTimer(this);
    timer_->setInterval(300);
    // Tick runs about three times a second from here, and hub notices call it in between as well,
    // so it must stand being called at any moment on the user interface thread.
    connect(timer_, &QTimer::timeout, this, &TMainForm::Tick);
    // In full screen the window stays under the program's other windows.
    formsFix_ = new QTimer(this);
    formsFix_->setInterval(200);
    // Lowering is limited to the time when the program is the active application. The timer is
    // started by showEvent, and only in full screen mode.
    connect(formsFix_, &QTimer::timeout, this, [this] {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
            lower();
    });
    // The big panel's figures start entry in the active view.
    for (const char* name : {"bvCostLabel", "bvCostDisplay", "bvDozeLabel", "bvDozeDisplay",
                             "bvTotalRequestedDozeDisplay", "bvTotalRequestedCostDisplay", "bvTotalRemDoze",
                             "bvTotalRemSum"})
        if (QLabel* figure = bigView_->Control(name))
            figure->installEventFilter(this);

    CreatePumpViews();
    if (core::TouchScreenSupport()) CreateTouchPanel(row);
    UpdateShiftPanel();
    RegisterWindowItems();
    // On the application, the filter also sees events for the entries inside the pump views, which
    // get no filter of their own here. The ShortcutOverride branch of eventFilter depends on this.
    qApp->installEventFilter(this);

    pumps::TForecourt& fc = app_.Data().Forecourt();
    // A service is filled only when nobody has supplied one. The object is kept in a member
    // because the forecourt stores the bare pointer, and the destructor compares against that
    // member before it clears the pointer.
    if (!fc.services.notices) {
        notices_ = std::make_unique<TNotices>(*this);
        fc.services.notices = notices_.get();
    }
    if (!fc.services.returnReceiptDialog) {
        returnReceipts_ = std::make_unique<TReturnReceipts>(*this, fc);
        fc.services.returnReceiptDialog = returnReceipts_.get();
    }
    if (!fc.services.returnDialog) {
        returnAmounts_ = std::make_unique<TReturnAmounts>(*this);
        fc.services.returnDialog = returnAmounts_.get();
    }
    // Has to follow the notices above: the loading point wraps whatever services.notices holds at
    // this moment and puts itself in front of it.
    if (fc.site.workplaceType == 8)
        CreateLoadingPoint();
    // The plug-ins, loaded before the window, learn its handle (the X11
    // window id); asking for it gives the window its native handle now.
    if (PluginManager().Loaded())
        PluginManager().SetMainFormHandle(reinterpret_cast<void*>(static_cast<std::uintptr_t>(winId())));
    // Without an event hub there are no listeners at all, and the window lives on the timer and on
    // direct calls alone.
    if (TEvts* evts = Evts()) {
        // Ties one hub model to one reaction. The listener is kept in listeners_, which the
        // destructor empties early, because the reactions capture this window.
        auto follow = [this](core::TModel& model, std::function<void()> reaction) {
            auto listener = std::make_unique<core::TDependent>();
            listener->OnUpdate = [reaction](core::TDependent*, void*) { reaction(); };
            listener->SetModel(&model);
            listeners_.push_back(std::move(listener));
        };
        // A shift that opens or closes changes the shift panel at once, without waiting for other
        // notices; the loading point's lists are reloaded only if this workplace has them.
        follow(evts->RelayStateChanged, [this] {
            UpdateShiftPanel();
            if (fwsData_)
                RefreshLoadingPoint();
        });
        // These three notices bring the next Tick forward, so cash, revenue and pump states show a
        // change at once and not at the timer's next turn.
        follow(evts->MainRelayStateChanged, [this] { Tick(); });
        follow(evts->FuelSellJournalChanged, [this] { Tick(); });
        follow(evts->MustRefreshMainInfoPane, [this] { Tick(); });
        follow(evts->PumpViewsChanged, [this] { RebuildPumpViews(); });
        follow(evts->FuelingPointsChanged, [this] { RebuildPumpViews(); });
        follow(evts->AccessModeChanged, [this] { RefreshNoticePanes(); });
        follow(evts->PrintReceiptsStateChanged, [this] { RefreshNoticePanes(); });
        follow(evts->WarePricesExternallyChanged, [this] { ShowNewPrices(); });
        // A package may bring or take coupon kinds: the payment change's
        // list, kept between changes, is read again.
        follow(evts->ConfigInstalled, [this] {
            if (paymentChanger_) paymentChanger_->RefreshPaymentTypeChange();
        });
        follow(evts->ShowingInfoFlag, [this] { UpdateCashPanels(); });
        follow(evts->AppActivated, [this] { ApplicationActivated(); });
        follow(evts->AppDeactivated, [this] { ApplicationDeactivated(); });
        // The register's answer about its document queue comes with the
        // notice.
        auto queue = std::make_unique<core::TDependent>();
        queue->OnUpdate = [this](core::TDependent*, void* parameter) {
            // The parameter arrives as void*, so it is first turned back into the base type and
            // only then tested with dynamic_cast. The sender must therefore pass a TEcrEventData
            // pointer, not one to the derived type. A null pointer or an answer of another kind
            // ends in the return below.
            const auto* answer = dynamic_cast<const devices::TEtnOfdQueueStatus*>(
                static_cast<const devices::TEcrEventData*>(parameter));
            if (!answer)
                return;
            TFiscalQueue q;
            q.known = answer->Status.Valid;
            q.linkUp = answer->Status.OfdLinkUp;
            q.unsent = answer->Status.UnsentCount;
            q.firstNumber = answer->Status.FirstUnsentNumber;
            q.firstTime = answer->Status.FirstUnsentTime;
            FiscalQueueUpdated(q);
        };
        queue->SetModel(&evts->OfdQueueStatusUpdated);
        listeners_.push_back(std::move(queue));
        // The application's activation reaches the hub.
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [evts](Qt::ApplicationState state) {
            if (Evts() != evts)
                return;
            if (state == Qt::ApplicationActive)
                evts->AppActivated.Notify();
            else if (state == Qt::ApplicationInactive)
                evts->AppDeactivated.Notify();
        });
        // The activity text in the last panel: a text shows, anything else
        // empties it.
        follow(evts->ActivityInfoHolder, [this, evts] {
            const rtl::Variant& v = evts->ActivityInfoHolder.Value();
            const bool text = v.VType() == rtl::varString || v.VType() == rtl::varOleStr;
            status_[5]->setText(text ? QString::fromStdString(rtl::VarToStr(v)) : QString());
        });
        follow(evts->PowerStateUpdated, [this] { ShowPowerNotice(); });
        follow(evts->TemperatureStateUpdated, [this] { ShowTemperatureNotice(); });
    }
    timer_->start();
}

// The active pump view as the touch panels see it.
class TMainForm::TTouchHost : public IKeyboardHost {
public:
    explicit TTouchHost(TMainForm& form) : form_(form) {}

    std::string GetEntryField() override
    {
        TPumpView* v = form_.ActiveView();
        return v && v->Logic().SumFocused() ? "cost" : "dose";
    }
    bool GetActivePumpView(int& viewState, bool& free, double& dispensed) override
    {
        TPumpView* v = form_.ActiveView();
        if (!v) return false;
        viewState = v->Logic().State();
        free = v->Logic().IsFree();
        // Millilitres become litres by a division in floating point, so the fraction is kept:
        // 12345 gives 12.345.
        dispensed = v->Logic().SoldMl() / 1000.0;
        return true;
    }
    bool PumpViewIsActiveForm() override { return form_.ActivePumpView() >= 0; }
    bool HasNoPumpViews() override { return form_.views_.empty(); }
    int ActivePointNumber() override
    {
        TPumpView* v = form_.ActiveView();
        return v ? v->Logic().PointNo() : 0;
    }
    std::vector<std::string> FillTransferTargets() override
    {
        std::vector<std::string> targets;
        TPumpView* active = form_.ActiveView();
        // The active view and those whose IsFree() is false are left out. A target reads as the
        // point's number, a colon and the caption, so point 5 gives "5:" and its caption.
        for (TPumpView* v : form_.views_) {
            if (v == active || !v->Logic().IsFree()) continue;
            targets.push_back(std::to_string(v->Logic().PointNo()) + ":" + v->Logic().Caption());
        }
        return targets;
    }
    std::vector<TFuelChoice> GetFuelChoices() override
    {
        std::vector<TFuelChoice> choices;
        TPumpView* v = form_.ActiveView();
        if (!v) return choices;
        // The menu is built afresh before it is read, since the fuels on offer may have changed
        // since the last time.
        v->Keys().BuildFuelMenu();
        for (const pumppanel::TMenuItem& item : v->Keys().FuelMenu())
            choices.push_back({item.caption, item.tag});
        return choices;
    }
    int GetCurrentFuelKey() override
    {
        TPumpView* v = form_.ActiveView();
        if (!v) return -1;
        // Reads the menu as it was last built and does not rebuild it, so the answer is as fresh
        // as the last GetFuelChoices or other build. The result is -1 when no item is marked as
        // default.
        for (const pumppanel::TMenuItem& item : v->Keys().FuelMenu())
            if (item.isDefault) return item.tag;
        return -1;
    }
    // As if the operator typed the fuel's letter on the view.
    void ChooseFuel(int key) override
    {
        if (TPumpView* v = form_.ActiveView()) v->Keys().KeyPress(static_cast<char32_t>(key), false);
    }
    QWidget* GetDoseDisplay() override
    {
        TPumpView* v = form_.ActiveView();
        return v ? v->DozeEntry() : nullptr;
    }
    QWidget* GetCostDisplay() override
    {
        TPumpView* v = form_.ActiveView();
        return v ? v->SumEntry() : nullptr;
    }
    QWidget* GetActivePumpViewWidget() override { return form_.ActiveView(); }
    bool ShiftOpen() override { return form_.app_.Data().IsRelayInProgress(); }
    // A window with no shopReady callback counts as a shop that is not ready.
    bool ShopStorageReady() override { return form_.shopReady && form_.shopReady(); }
    void ShowWareSell() override
    {
        if (form_.shopSale) form_.shopSale({});
    }
    void StartWareGroupSale(int groupCode) override
    {
        if (form_.shopGroupSale) form_.shopGroupSale(groupCode);
    }
    TKeyboardPosition FloatingKeyboardPlace() override
    {
        return ReadKeyboardPosition(form_.app_.Data().Connection(), form_.app_.Data().Wsid());
    }
    void FloatingKeyboardMoved(int left, int top) override
    {
        WriteKeyboardPosition(form_.app_.Data().Connection(), form_.app_.Data().Wsid(), left, top);
    }

private:
    TMainForm& form_;
};

void TMainForm::CreateTouchPanel(QHBoxLayout* row)
{
    // The host is made before the panel, which takes a reference to it. The menu's actions are
    // passed as a function, so the panel reads them as they stand when it asks and not as they
    // were at start.
    touchHost_ = std::make_unique<TTouchHost>(*this);
    const TTouchPanelSettings settings = ReadTouchPanelSettings(app_.Data().Connection(), app_.Data().Wsid());
    touch_ = new TTouchOperatorPanel(*touchHost_, settings, [this] { return menu_->actions(); }, this);
    touch_->setFixedWidth(kTouchColumnWidth);
    row->addWidget(touch_);
}

// Undoes the constructor's installations while the members are still alive. Each service pointer
// is cleared only if it still points to this window's object, so one installed by somebody else in
// the meantime stays.
TMainForm::~TMainForm()
{
    // A shown window closing moves the focus out of a view's entry, whose
    // repaint asks the view station; that must happen while the members
    // the views reach still live, not in QWidget's destructor after them.
    if (isVisible()) hide();
    // A floating keyboard opened from the touch column tells this window's
    // host where it is dragged to; it goes with the window.
    if (touchHost_ && FloatingKeyboard()) delete FloatingKeyboard();
    // The views die with the window's children, after its members: focus
    // moving among them then must not reach the window.
    for (TPumpView* v : views_)
        v->onActivate = nullptr;
    listeners_.clear();
    for (const std::string& id : itemIds_)
        MenuRegistry().Unregister(id);
    // CreateLoadingPoint registers these two items directly and not through the add helper of
    // RegisterWindowItems, so they are missing from itemIds_ and need their own removal. Their
    // commands hold pointers into fwsData_ and loadingPumps_.
    if (fwsData_)
        for (const char* id : {kFwsItem, kFwsDetailsItem})
            MenuRegistry().Unregister(id);
    // Must come before the check of notices_ below. The loading point's object stands in front of
    // the window's own; taking it out puts Next() back, and only then can the next test recognise
    // notices_ and clear it. In the reverse order the service would be left pointing to notices_
    // after its end.
    if (loadingNotices_ && app_.Data().Forecourt().services.notices == loadingNotices_.get())
        app_.Data().Forecourt().services.notices = loadingNotices_->Next();
    if (app_.Data().accountViews == accountViews_.get())
        app_.Data().accountViews = nullptr;
    if (notices_ && app_.Data().Forecourt().services.notices == notices_.get())
        app_.Data().Forecourt().services.notices = nullptr;
    if (returnReceipts_ && app_.Data().Forecourt().services.returnReceiptDialog == returnReceipts_.get())
        app_.Data().Forecourt().services.returnReceiptDialog = nullptr;
    if (returnAmounts_ && app_.Data().Forecourt().services.returnDialog == returnAmounts_.get())
        app_.Data().Forecourt().services.returnDialog = nullptr;
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

QLabel* TMainForm::StatusPanel(int index) const { return index >= 0 && index < 6 ? status_[index] : nullptr; }

// Sets up the fuel loading point: the pump adapter over the views, the order data, the notices
// wrapped around the existing ones, and two menu items that open the forms.
void TMainForm::CreateLoadingPoint()
{
    pumps::TForecourt& fc = app_.Data().Forecourt();
    // The logics are collected at each call and not stored, because RebuildPumpViews deletes the
    // views and makes new ones.
    loadingPumps_ = std::make_unique<pumppanel::TPumpViewLoading>(*viewStation_, [this] {
        std::vector<pumppanel::TPumpViewLogic*> logics;
        for (TPumpView* v : views_)
            logics.push_back(&v->Logic());
        return logics;
    });
    // Whole litres, rounded down, with 50 in place of zero or less: 2500 ml gives 2, while 900 ml
    // gives 0 and so 50.
    const std::int32_t minStartDose = viewStation_->MinStartDoseMl() / 1000;
    fwsData_ = std::make_unique<depot::TFwsData>(*loadingPumps_, minStartDose > 0 ? minStartDose : 50);
    loadingPumps_->SetLoading(fwsData_.get());
    loadingPumps_->showView = [this](std::int32_t point) { Logic().ShowPumpViewOf(point); };
    loadingNotices_ = std::make_unique<pumppanel::TLoadingJobNotices>(*loadingPumps_, fc.services.notices);
    fc.services.notices = loadingNotices_.get();
    RefreshLoadingPoint();
    // The menu commands below capture this structure by value, but its pointers still lead to
    // members of the window and to the data module. The items therefore have to leave the registry
    // before those members die, as the destructor sees to.
    TFwsWindowParts parts;
    parts.data = fwsData_.get();
    parts.pumps = loadingPumps_.get();
    parts.db = &app_.Data().Connection();
    parts.stationNo = DepotStationNo(app_.Data());
    // The waybill of a closed order: an installed template, else the
    // built-in one, in the preview.
    parts.printWaybill = [this](std::int32_t orderId) {
        auto order = depot::TFws::Loaded(orderId);
        const depot::TWaybillShift shift = depot::WaybillShiftOf(app_.Data().Wsid(), app_.Data().GetRelayOperatorNames());
        std::vector<std::string> files;
        // FindReportTemplateFile fills path when an installed template exists. If none is found,
        // the list stays empty and the report falls back on its own layout.
        std::string path;
        if (serial::FindReportTemplateFile(depot::kFwsWaybillTemplateFile, path))
            files.push_back(path);
        auto report = depot::PrepareFwsWaybill(depot::FwsWaybillOf(*order, shift), files);
        report::qt::ShowPreview(std::move(*report), {}, this);
    };
    MenuRegistry().Register(
        {kFwsItem, "&Информация", kFwsItem, "", false, [this, parts] { ShowFwsForm(parts, this); }});
    MenuRegistry().Register(
        {kFwsDetailsItem, "&Информация", kFwsDetailsItem, "", false, [this, parts] { ShowFwsDetailsForm(parts, this); }});
}

void TMainForm::RefreshLoadingPoint()
{
    // A failing reload leaves the lists as they were; the cause goes to the
    // log and the next change tries again.
    try {
        fwsData_->Refresh();
    } catch (const std::exception& e) {
        core::Log("FWS", e.what());
    }
}

// Runs once, from the constructor. It makes what the views share, the station, the dialogs, the
// cards, the names and the payment windows, then the pane, and leaves the views themselves to
// BuildPumpViews, which can be run again without repeating any of this.
void TMainForm::CreatePumpViews()
{
    viewStation_ = std::make_unique<TMainViewStation>(app_.Data(), this);
    viewUi_ = std::make_unique<pumppanel::TDialogViewUi>();
    viewCards_ = std::make_unique<TViewCards>(app_.Data(), *this);
    viewNames_ = std::make_unique<pumppanel::TDataViewNames>(app_.Data());
    std::int64_t emitent = 0;
    const db::TDeskRows cfg = app_.Data().Connection().Query("SELECT \"EmitentCode\" FROM \"afscfg\"");
    // The code stays 0 if the table has no row or the field is null.
    if (!cfg.Rows.empty() && !cfg.Rows[0].empty() && !cfg.Rows[0][0].IsNull()) emitent = rtl::VarToInt64(cfg.Rows[0][0]);
    // The barcode reader's holder comes with SetBarcodeReader.
    viewCardDialogs_ = std::make_unique<TQtViewCardDialogs>(emitent, nullptr);
    // A numbered coupon taken for one pump's pending fuelling cannot be
    // taken for another's.
    viewCardDialogs_->couponHeldByPump = [this](std::int32_t kind, std::int32_t series, std::int32_t number,
                                                std::int32_t askingPoint) {
        // The view that asks is passed over, as are those paying with another coupon kind; among
        // the rest, a match of number and series together means that the coupon is taken.
        for (TPumpView* view : views_) {
            pumppanel::TPumpViewLogic& logic = view->Logic();
            if (logic.PointNo() == askingPoint || logic.PaymentType() != kind) continue;
            if (logic.CouponNumbers().Contains(number, static_cast<std::uint32_t>(series))) return true;
        }
        return false;
    };
    accountViews_ = std::make_unique<TAccountViews>(*this);
    app_.Data().accountViews = accountViews_.get();
    viewsPane_ = new TViewsPane(*this);
    QWidget* pane = viewsPane_;
    auto selectors = std::make_unique<TPaymentSelectorWindows>(app_.Data());
    // The payment type selector and display open at the fuel name of the big
    // pump view.
    const auto fuelName = [this]() -> const QWidget* {
        return bigView_ && bigView_->isVisible() ? bigView_->Control("bvFuelName") : nullptr;
    };
    selectors->SetPaymentTypeAnchor(fuelName);
    selectors_ = std::move(selectors);
    // The journals change a sale's payment type through the window's form.
    paymentChanger_ = std::make_unique<TPaymentTypeChanger>(app_.Data(), *selectors_, this);
    paymentChanger_->SetFuelNameAnchor(fuelName);
    station::SetPaymentTypeChanger(paymentChanger_.get());
    // Without a dispatcher no card manager runs and no answer can come.
    if (rtl::UiDispatcher* dispatcher = rtl::UiDispatcherOrNull())
        cardAnswers_ = std::make_unique<pumppanel::TPumpViewCardAnswers>(dispatcher->Publisher(), [this] {
            // Collected anew for each answer, since the views may have been rebuilt between a card
            // request and its reply.
            std::vector<pumppanel::TPumpViewLogic*> logics;
            for (TPumpView* v : views_)
                logics.push_back(&v->Logic());
            return logics;
        });
    // Needed before BuildPumpViews: ArrangePumpViews measures this label and places it below the
    // last row of views.
    viewsMessage_ = new QLabel(pane);
    viewsMessage_->setObjectName("ViewsMessage");
    viewsWindow_ = mdi_->addSubWindow(pane, Qt::FramelessWindowHint);
    viewsWindow_->show();
    mdi_->tileSubWindows();
    BuildPumpViews();
}

// Makes a view for each fuelling point that this workplace shows, ties its callbacks and hooks,
// and then places the views. It expects views_ to be empty, so a second run has to follow
// ClosePumpViews, as in RebuildPumpViews.
void TMainForm::BuildPumpViews()
{
    arranging_ = true;
    pumps::TForecourt& fc = app_.Data().Forecourt();
    const std::int32_t workplace = fc.site.workplaceType;
    const std::set<std::int32_t> hidden =
        app_.LoadHiddenPumpSides(ReadWorkstations(app_.Data().Connection()).empty());
    QWidget* pane = viewsPane_;
    for (pumps::TFuelingPoint* point : fc.fuelingPoints.Items()) {
        // A point gets no view if the workplace has none, if the point has no pumps, or if its
        // number is among the sides hidden on this workstation.
        if (!WorkplaceHasPumpViews(workplace) || point->AllPumps().empty() || hidden.count(point->ID()))
            continue;
        // A view is made for the main computer's point with one of its
        // pumps active; the view follows the pump's state as it comes.
        if (fc.site.mainComputer && !point->FirstActivePump())
            point->AllPumps().front()->PostActivate();
        TPumpView* view = nullptr;
        try {
            view = new TPumpView(*point, *viewStation_, *viewUi_, pane);
        } catch (const std::exception& e) {
            // The other points still get their views.
            core::Log("APP", "Окно ТРК " + std::to_string(point->ID()) + " не создано: " + e.what());
            continue;
        }
        view->SetCards(viewCards_.get(), viewCardDialogs_.get());
        view->SetNames(viewNames_.get());
        view->SetBigPanel(bigView_);
        // A click on a view or the focus entering it (Tab, a click on an
        // entry) activates it; an active view stays as it is.
        view->onActivate = [this, view] {
            // The test for an already active view lets ActivatePumpView mark a view and then give
            // it the focus without the marking being done twice.
            if (!view->IsActive())
                MarkActive(view);
        };
        // A view the operator put somewhere stays there.
        view->onMoved = [this](bool kept) {
            // Once a view has been kept where the operator dropped it, automatic arranging is
            // switched off; ArrangePumpViewsConfirmed switches it on again, and PlacePumpViews
            // decides it anew.
            if (kept)
                autoArrange_ = false;
        };
        views_.push_back(view);
        // The view's job commands: payment choices, the discount-card
        // payment, resumed, cancelled and moved orders.
        pumppanel::TPumpViewLogic& logic = view->Logic();
        pumppanel::TViewJobHooks& hooks = view->Keys().hooks;
        hooks.cancelJob = [&logic] { logic.CancelJob(); };
        hooks.resumeJob = [&logic] { logic.ResumeJob(); };
        hooks.setLnrPayment = [&logic] { logic.SetLnrPayment(); };
        hooks.changePaymentType = [this, &logic](bool accounts) { logic.ChangePaymentType(*selectors_, accounts); };
        hooks.setManualDiscount = [this, &logic] { logic.SetManualDiscount(*selectors_); };
        hooks.cumulativeInfo = [this](const std::string& card) { viewCards_->ShowCumulativeInfo(card); };
        hooks.shopSale = [this, &logic](bool withOrderValue) {
            if (!shopSale)
                return;
            // The amount keeps its default unless the caller asked for the order's value and the
            // pump has a job with a dose other than 0; then the dose is converted with that pump's
            // DoseToAmount.
            rtl::Currency soldFuel;
            pumps::TPump* pump = withOrderValue ? logic.Pump() : nullptr;
            if (pump && pump->GetJobDose() != 0)
                soldFuel = pump->DoseToAmount(pump->GetJobDose());
            shopSale(soldFuel);
        };
        hooks.showPaymentType = [this, &logic] {
            if (pumps::TPump* pump = logic.Pump())
                paymentChanger_->ShowPaymentTypeDisplay(pump->Job.PaymentKind, true, false);
        };
        hooks.transferDose = [this, &logic] {
            // The logics of all the views are passed, the source among them, and after a
            // successful transfer each view is repainted, since the target is not known here.
            std::vector<pumppanel::TPumpViewLogic*> logics;
            for (TPumpView* other : views_)
                logics.push_back(&other->Logic());
            if (!logic.TransferDose(logics, *selectors_))
                return;
            for (TPumpView* other : views_)
                other->Repaint();
        };
        view->show();
    }
    // Before the first showing the pane has no final size, so the views are merely laid out in
    // rows. Once placed_ is set, a rebuild returns them to their saved places instead.
    if (placed_)
        PlacePumpViews();
    else
        ArrangePumpViews();
    arranging_ = false;
    const bool bigPanel = WorkplaceHasBigPanel(workplace) && !views_.empty();
    bigPanel_->setVisible(bigPanel);
    if (bigPanel)
        bigPanel_->setText(QString::fromStdString(logic_.BigPanelText()));
    else
        bigView_->hide();
}

void TMainForm::ShowStartPane(const std::string& text)
{
    bigView_->hide();
    bigPanel_->setText(QString::fromStdString(text));
    bigPanel_->show();
    bigPanel_->repaint();
}

// Deletes the views at once and leaves views_ empty. Callers must not hold a view pointer across
// this call; RebuildPumpViews keeps the point's number instead.
void TMainForm::ClosePumpViews()
{
    arranging_ = true;
    bigView_->hide();
    std::vector<TPumpView*> closing;
    // The list is emptied before the first deletion. Hiding and deleting a view moves the focus,
    // and code run by that goes through views_; it then finds nothing rather than a view that is
    // half gone.
    closing.swap(views_);
    for (TPumpView* v : closing) {
        v->onActivate = nullptr;
        v->onMoved = nullptr;
        v->hide();
        delete v;
    }
    arranging_ = false;
}

// Replaces the views after a change in the sides shown or in the points, keeping both the places
// and the active point. Places are saved before the views are deleted, because BuildPumpViews
// reads them back.
void TMainForm::RebuildPumpViews()
{
    if (!viewsPane_)
        return;
    TPumpView* active = ActiveView();
    const std::int32_t point = active ? active->Logic().PointNo() : -1;
    SavePumpViewPlacements();
    ClosePumpViews();
    BuildPumpViews();
    // If the formerly active point still has a view it is kept, otherwise the first view is
    // chosen. With points 1, 2 and 3 and 2 active, hiding 2 makes 1 active. With no views left,
    // keep stays -1 and nothing is activated.
    std::int32_t keep = FindView(point) ? point : -1;
    if (keep < 0 && !views_.empty())
        keep = views_.front()->Logic().PointNo();
    // The activation waits for the event loop, so the new views are shown before one takes the
    // focus. The point's number is captured, not the view, and ActivatePumpView does nothing if
    // that point has lost its view by then.
    if (keep > 0)
        QTimer::singleShot(0, this, [this, keep] { ActivatePumpView(keep); });
}

void TMainForm::SavePumpViewPlacements()
{
    for (TPumpView* v : views_)
        SaveWindowPlacement(*v, PumpViewPlacementName(v->Logic().PointNo()).c_str());
}

// Puts the views at their saved places, or arranges them in rows if DecideViewPlacement says that
// those places will not do. Setting placed_ makes later rebuilds come here too and keeps showEvent
// from doing this a second time.
void TMainForm::PlacePumpViews()
{
    if (!viewsPane_)
        return;
    placed_ = true;
    // Each view at its saved place, out of sight without one: the
    // decision below then arranges them all.
    std::vector<TViewRect> rects;
    for (TPumpView* v : views_) {
        QRect saved;
        if (!ReadWindowGeometry(PumpViewPlacementName(v->Logic().PointNo()).c_str(), saved))
            saved = QRect(kUnplacedView, kUnplacedView, 0, 0);
        // Only the position comes from the saved record; the size is the one the view has now, so
        // a view that has changed its size since is judged by what it really covers.
        rects.push_back({saved.x(), saved.y(), v->width(), v->height()});
    }
    const TViewPlacement placement = DecideViewPlacement(rects, viewsPane_->width(), viewsPane_->height(), false);
    autoArrange_ = placement.arrange;
    if (placement.arrange) {
        ArrangePumpViews();
        // The message box is put off until the event loop runs again, so it does not hold up the
        // placing or a showing still in progress. It is tied to the window and does not appear if
        // the window is gone by then.
        if (placement.overlapMessage)
            QTimer::singleShot(0, this, [] { core::ShowInfo(kOverlapText, "Информация"); });
        return;
    }
    for (std::size_t i = 0; i < views_.size(); ++i)
        views_[i]->move(rects[i].left, rects[i].top);
}

bool TMainForm::ArrangePumpViewsConfirmed()
{
    if (!core::WConfirm(kArrangeQuestion, "Подтвердите", true))
        return false;
    autoArrange_ = true;
    ArrangePumpViews();
    return true;
}

// Takes the touch column to the other side of the views and renames its menu item to match. The
// arranging at the end covers all the views, those placed by hand included, because the pane has
// shifted and may have another width.
void TMainForm::MoveTouchPanel()
{
    if (!touch_ || !viewsRow_)
        return;
    touchOnLeft_ = !touchOnLeft_;
    viewsRow_->removeWidget(touch_);
    if (touchOnLeft_)
        viewsRow_->insertWidget(0, touch_);
    else
        viewsRow_->addWidget(touch_);
    MenuRegistry().SetCaption(kTouchPanelItem, TouchPanelItemCaption(touchOnLeft_));
    ArrangePumpViews();
}

void TMainForm::ArrangePumpViews()
{
    if (!viewsPane_)
        return;
    // In order, row by row, which leaves none overlapping.
    std::vector<TViewRect> rects;
    for (TPumpView* v : views_) {
        // A view is never smaller than its minimum size (the geometry set
        // below is held to it), so the places are reckoned with that size;
        // a smaller hint would make neighbours overlap.
        QSize size = v->sizeHint().expandedTo(v->minimumSizeHint()).expandedTo(v->minimumSize());
        if (size.width() <= 0 || size.height() <= 0)
            size = v->size();
        size = size.boundedTo(v->maximumSize());
        rects.push_back({0, 0, size.width(), size.height()});
    }
    ArrangeViews(rects, viewsPane_->width());
    int bottom = 0;
    for (std::size_t i = 0; i < views_.size(); ++i) {
        const TViewRect& r = rects[i];
        views_[i]->setGeometry(r.left, r.top, r.width, r.height);
        bottom = std::max(bottom, r.top + r.height);
    }
    // The message stands 6 pixels below the lowest view, and the pane gets room for it. With the
    // views ending at 400 and a message 16 high, the label starts at 406 and the minimum height is
    // 428. With no views, bottom is 0 and the message stands at the top.
    const int messageHeight = viewsMessage_->sizeHint().height();
    viewsMessage_->setGeometry(6, bottom + 6, std::max(0, viewsPane_->width() - 12), messageHeight);
    viewsPane_->setMinimumHeight(bottom + 12 + messageHeight);
}

TPumpView* TMainForm::FindView(std::int32_t fuelingPoint) const
{
    for (TPumpView* v : views_)
        if (v->Logic().PointNo() == fuelingPoint)
            return v;
    return nullptr;
}

std::vector<std::int32_t> TMainForm::PumpViews()
{
    std::vector<std::int32_t> ids;
    for (TPumpView* v : views_)
        ids.push_back(v->Logic().PointNo());
    return ids;
}

// Answers by keyboard focus: the point whose view, or a widget inside it, has the focus, or -1.
// ActiveView answers by the active mark instead, so the two can differ while the focus is in the
// menu or the touch column.
std::int32_t TMainForm::ActivePumpView()
{
    for (TPumpView* v : views_)
        if (v->isAncestorOf(QApplication::focusWidget()) || v == QApplication::focusWidget())
            return v->Logic().PointNo();
    return -1;
}

std::int32_t TMainForm::ActivePumpId()
{
    const std::int32_t point = ActivePumpView();
    TPumpView* view = point >= 0 ? FindView(point) : nullptr;
    pumps::TPump* pump = view ? view->Logic().Pump() : nullptr;
    return pump ? pump->ID() : -1;
}

void TMainForm::ActivatePumpView(std::int32_t fuelingPoint)
{
    TPumpView* view = FindView(fuelingPoint);
    if (!view)
        return;
    // Marking comes before the focus. The focus entering the view calls onActivate, which finds
    // the view active already and leaves it.
    MarkActive(view);
    if (viewsWindow_)
        mdi_->setActiveSubWindow(viewsWindow_);
    view->setFocus();
}

// The one place that turns a view's mark on. The loop gives each view its new state, so the others
// lose the mark in the same pass and at most one holds it.
void TMainForm::MarkActive(TPumpView* view)
{
    bigPanel_->hide();
    bigView_->setVisible(WorkplaceHasBigPanel(app_.Data().Forecourt().site.workplaceType));
    for (TPumpView* v : views_)
        v->SetActive(v == view);
}

TPumpView* TMainForm::ActiveView() const
{
    for (TPumpView* v : views_)
        if (v->IsActive()) return v;
    return nullptr;
}

std::int32_t TMainForm::ActiveViewCreditableAccount() const
{
    // If another window of this program is in front, such as a dialog or a journal, the answer is
    // -1 whatever the views hold. The second half of the test lets the call go on when no window
    // of the program is active.
    if (!isActiveWindow() && QApplication::activeWindow() != nullptr)
        return -1;
    TPumpView* v = ActiveView();
    if (!v)
        return -1;
    const std::shared_ptr<TAccount>& account = v->Logic().Account();
    return account && account->IsCreditable() ? account->GetAccountNumber() : -1;
}

void TMainForm::SetBarcodeReader(core::TVariantHolder* holder) { viewCardDialogs_->SetReader(holder); }

std::vector<const terminals::TCouponRec*> TMainForm::CouponKindsForNumber(const std::string& code)
{
    std::vector<const terminals::TCouponRec*> kinds;
    app_.Data().FindCouponKindsForNumber(code, kinds);
    return kinds;
}

bool TMainForm::ShiftOpen() { return app_.Data().IsRelayInProgress(); }

bool TMainForm::ActiveViewStartsCouponSale(const std::string& code, const terminals::TCouponRec& kind)
{
    TPumpView* v = ActiveView();
    if (!v) return false;
    std::int32_t number = 0;
    terminals::TCouponSeries series;
    // MatchNumber both tests the code against the kind and fills in the series, whose product code
    // the sale needs; on a mismatch the view is left untouched.
    if (!kind.MatchNumber(code, true, number, series)) return false;
    // The scanned number goes on as the first coupon of the sale.
    const bool started = v->Logic().StartCouponSale(code, kind.ID, series.ProductCode);
    // Repainted whether or not the sale started, since a refused attempt may have changed what the
    // view shows.
    v->Repaint();
    return started;
}

bool TMainFormBarcodeTargets::CouponKindsAccept(const std::string& code)
{
    // The kinds found are kept for ApplyCouponBarcode, which saves a second search. The two calls
    // belong together and must be given the same code: the apply step does not check which code
    // the kept list came from.
    couponKinds_ = form_.CouponKindsForNumber(code);
    return !couponKinds_.empty();
}

// Starts a coupon sale on the active view from a scanned number. The shift is checked first, then
// the view, and only then is the operator asked to choose among several kinds, so nobody is asked
// a question whose answer could not be used.
void TMainFormBarcodeTargets::ApplyCouponBarcode(const std::string& code)
{
    std::vector<const terminals::TCouponRec*> kinds;
    // Taking the list by swap leaves couponKinds_ empty, so it serves one scan at most. A call
    // without a preceding CouponKindsAccept finds it empty and searches for itself.
    kinds.swap(couponKinds_);
    if (kinds.empty()) kinds = form_.CouponKindsForNumber(code);
    if (kinds.empty()) return;
    if (!form_.ShiftOpen()) {
        RingBell("Смена не открыта");
        return;
    }
    if (!form_.HasActiveView()) {
        RingBell("ТРК не выбрана");
        return;
    }
    const terminals::TCouponRec* kind = kinds.front();
    if (kinds.size() > 1) {
        std::vector<std::string> names;
        for (const terminals::TCouponRec* k : kinds) names.push_back(k->Name);
        int chosen = -1;
        if (chooseCouponKind) {
            chosen = chooseCouponKind(names);
        } else {
            QStringList lines;
            for (const std::string& n : names) lines << QString::fromStdString(n);
            chosen = ShowListPrompter("Выбор талона", lines, 0, 16);
        }
        // A negative choice means that the operator cancelled; an index past the end, which a
        // replaced chooser could return, is refused in the same way, before it is used on the
        // list.
        if (chosen < 0 || chosen >= static_cast<int>(kinds.size())) return;
        kind = kinds[static_cast<std::size_t>(chosen)];
    }
    form_.ActiveViewStartsCouponSale(code, *kind);
}

bool TMainFormBarcodeTargets::PluginTakesBeforeShop(const std::string& code)
{
    return PluginManager().BarcodeHookBeforeShop(code);
}

bool TMainForm::ActiveViewTakesDiscountBarcode(const std::string& code)
{
    TPumpView* v = ActiveView();
    const bool taken = v && v->Logic().ApplyDiscountBarcode(code);
    // A code the view did not take leaves it as it was, and the caller learns from the result that
    // it may offer the code elsewhere.
    if (taken) v->Repaint();
    return taken;
}

void TMainForm::ActiveViewCardNumber(const std::string& code)
{
    if (TPumpView* v = ActiveView()) {
        v->Logic().ApplyCardNumber(code);
        v->Repaint();
    }
}

void TMainForm::ActiveViewDiscountCardCode(const std::string& code)
{
    if (TPumpView* v = ActiveView()) {
        v->Logic().ApplyDiscountCardCode(code);
        v->Repaint();
    }
}

void TMainForm::ActiveViewMagneticStrip(const std::string& text)
{
    if (TPumpView* v = ActiveView()) {
        v->Logic().ApplyDiscountCard(text);
        v->Repaint();
    }
}

void TMainForm::Paint(QLabel* label, TPaneColour colour)
{
    // Indexed by the value of TPaneColour, so the entries must stay in the enumeration's order and
    // a new colour needs its own entry here. The first entry is empty and removes the colour.
    static const char* const styles[] = {"", "background: fuchsia;", "background: red;", "background: lime;",
                                         "background: yellow;", "background: black;", "background: lime;",
                                         "background: aqua;"};
    label->setStyleSheet(styles[static_cast<int>(colour)]);
}

// Rebuilds the text of panel 1 from the shift and the register's cashier. A closed shift leaves
// both parts empty, and ShiftPanelText decides what is shown then.
void TMainForm::UpdateShiftPanel()
{
    TData& data = app_.Data();
    const bool open = data.IsRelayInProgress();
    std::string shift, cashier;
    if (open) {
        const db::TDeskRows r = data.Connection().Query(
            "SELECT \"RelayNumber\" FROM \"Relay\" WHERE \"WSID\" = ?", {rtl::Variant(data.Wsid())});
        // An open shift whose row is missing for this workstation shows a question mark in place
        // of the number.
        shift = "Смена " + (r.Rows.empty() ? std::string("?") : rtl::VarToStr(r.Rows[0][0]));
    }
    pumps::IFiscalRegister& ecr = pumps::FiscalOf(data.Forecourt().services);
    const bool ecrPresent = ecr.Present();
    if (open && ecrPresent) {
        const std::string current = ecr.CurrentCashier();
        // The register gives the current cashier as an identifier, so the name is found in its
        // list; if none matches, the name stays empty.
        for (const pumps::TRegisterCashier& c : ecr.Cashiers())
            if (c.id == current) cashier = c.name;
    }
    shiftText_ = ShiftPanelText(open, shift, ecrPresent, cashier);
    status_[1]->setText(QString::fromStdString(shiftText_));
    // The panel takes its text's width.
    status_[1]->setMinimumWidth(status_[1]->fontMetrics().horizontalAdvance(status_[1]->text() + "WW"));
}

// Brings everything that is polled up to date in one pass: shift and cash colours, date, tank
// levels, link, alarm outputs, sound, dispense lock and the views. Labels are restyled only on a
// change of colour, because applying a style sheet several times a second is costly.
void TMainForm::Tick()
{
    TData& data = app_.Data();
    const rtl::Currency cash = data.ShiftCash();
    if (colours_.Tick(cash, cashThreshold, data.IsRelayInProgress(), data.IsSafeRelayTimeOver(rtl::Now()))) {
        Paint(status_[1], colours_.Shift());
        Paint(status_[2], colours_.Cash());
    }
    status_[0]->setText(QString::fromStdString(StatusDateText(rtl::Now())));
    UpdateCashPanels();
    std::vector<std::uint8_t> levels;
    for (pumps::TTank* tank : data.Forecourt().tanks.Items())
        levels.push_back(tank->CheckLevelAlarm());
    // The indicator exists for the operator only once somebody has supplied officeLinkState;
    // without it the label stays hidden and is not coloured.
    linkIndicator_->setVisible(static_cast<bool>(officeLinkState));
    if (officeLinkState) {
        const TPaneColour link = LinkIndicatorColour(officeLinkState());
        if (static_cast<int>(link) != linkColour_) {
            linkColour_ = static_cast<int>(link);
            Paint(linkIndicator_, link);
        }
    }
    const TPaneColour before = tanks_.Colour();
    // Has to come before the alarm outputs and the sound, both of which read tanks_.Armed() and so
    // need the levels of this pass.
    tanks_.Tick(levels);
    if (tanks_.Colour() != before)
        Paint(tankIndicator_, tanks_.Colour());
    ApplyAlarmOutputs();
    std::vector<TPumpSoundState> pumpSounds;
    TPumpView* active = ActiveView();
    for (pumps::TPump* pump : data.Forecourt().pumps.Items())
        pumpSounds.push_back({pump->GetCtlState(), pump->GetLiftedNozzle(), active && active->Logic().Pump() == pump});
    const bool automationAlert = tankAutomationAlert && tankAutomationAlert();
    SetAlarmSoundCode(sound_.Tick(tanks_.Armed(), SoundEnabled(), pumpSounds, automationAlert));
    const std::string lock = DispenseLockNotice(GetDispenseLock());
    pInfo_->setVisible(!lock.empty());
    pInfo_->setText(QString::fromStdString(lock));
    for (TPumpView* v : views_) {
        v->UpdateState();
        v->Blink(app_.SoundEnabled());
    }
}

// Shows a power, temperature or key notice in the shared pane. A notice without change leaves the
// pane as it is, and one with a hideAfterMs of 0 or less stays until another replaces it. For a
// notice that is to hide itself, stillHolds must be callable, since the timer calls it.
void TMainForm::ApplyNotice(const TNotice& notice, std::function<bool()> stillHolds)
{
    if (!notice.change)
        return;
    powerPane_->setStyleSheet(notice.colour == TPaneColour::Green
                                  ? "background: green; color: yellow; font-size: 14pt;"
                                  : "background: red; color: yellow; font-size: 14pt;");
    powerPane_->setText(QString::fromStdString(notice.text));
    powerPane_->setVisible(notice.visible);
    if (notice.hideAfterMs <= 0)
        return;
    // Power and temperature share the pane: a notice hides only itself.
    const QString text = powerPane_->text();
    QTimer::singleShot(notice.hideAfterMs, this, [this, text, stillHolds = std::move(stillHolds)] {
        // Hides the pane only if it still has this text and the state behind it is unchanged. If a
        // temperature notice has replaced a power notice meanwhile, the texts differ and the power
        // notice's timer leaves it standing.
        if (!app_.Terminating() && powerPane_->text() == text && stillHolds())
            powerPane_->hide();
    });
}

void TMainForm::ShowKeyNotice(const std::string& text)
{
    TNotice notice;
    notice.change = true;
    notice.visible = !text.empty();
    notice.text = text;
    ApplyNotice(notice, {});
}

void TMainForm::ShowPowerNotice()
{
    if (!power_)
        return;
    // The state is read once and captured, so that the delayed hiding compares the later state
    // with the one this notice was made for. The lambda tests power_ again because the source may
    // have been removed by then.
    const std::uint8_t state = power_->PowerState();
    ApplyNotice(PowerNotice(state, power_->BackupMsLeft()),
                [this, state] { return power_ && power_->PowerState() == state; });
}

void TMainForm::ShowTemperatureNotice()
{
    if (!power_)
        return;
    const std::uint8_t state = power_->TemperatureState();
    ApplyNotice(TemperatureNotice(state, power_->Temperature(), power_->SecondsToCritical()),
                [this, state] { return power_ && power_->TemperatureState() == state; });
}

// Handles events of the whole application as well as of the labels watched by name. Returning true
// stops the event there; branches that merely take note of a click let it go on to its widget.
bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // The menu's shortcuts reach its items while a pump view's entry has
    // the focus, which would take Ctrl+V, Ctrl+A, Ctrl+X and Ctrl+Z as
    // paste, select-all, cut and undo (and "Продажа товара" or "X-Отчет"
    // did nothing). A key no enabled item answers stays the entry's.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* w = qobject_cast<QWidget*>(watched);
        const bool inView = w && std::any_of(views_.begin(), views_.end(),
                                             [w](TPumpView* v) { return v == w || v->isAncestorOf(w); });
        if (inView) {
            const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
            // A Qt widget claims a key from the shortcuts by accepting this event, so stopping it
            // here lets the menu's shortcut fire. ownShortcuts_ holds the window's own items, and
            // AnswersKey covers the rest of the menu.
            if (std::find(ownShortcuts_.begin(), ownShortcuts_.end(), pressed) != ownShortcuts_.end() ||
                static_cast<TMainMenuBar*>(menu_)->AnswersKey(pressed))
                return true;
        }
    }
    if (watched == www_ && event->type() == QEvent::MouseButtonRelease) {
        if (openWebAddress)
            openWebAddress(kProductWebAddress);
        else
            QDesktopServices::openUrl(QUrl(QString::fromUtf8(kProductWebAddress)));
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && bigView_->isAncestorOf(qobject_cast<QWidget*>(watched)))
        BigPanelClicked(watched->objectName());
    if (watched == linkIndicator_ && event->type() == QEvent::MouseButtonDblClick && officeLinkHangUp) {
        officeLinkHangUp();
        return true;
    }
    if (watched == tankIndicator_ && event->type() == QEvent::MouseButtonPress) {
        tanks_.Disarm();
        if (tankIndicatorClicked)
            tankIndicatorClicked();
    }
    if (event->type() == QEvent::MouseButtonRelease && statusClicked)
        for (int i = 1; i <= 4; ++i)
            if (watched == status_[i]) {
                statusClicked(i);
                return true;
            }
    return TRudForm::eventFilter(watched, event);
}

bool TMainForm::event(QEvent* event)
{
    // Qt sends these two events when a modal window blocks this one and when it is released, which
    // covers any modal dialog without the dialogs having to report themselves.
    if (event->type() == QEvent::WindowBlocked)
        logic_.ModalBegin();
    else if (event->type() == QEvent::WindowUnblocked)
        logic_.ModalEnd();
    return TRudForm::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The callback may refuse the closing. It is asked before anything is saved or stopped, so
    // after a refusal the window goes on working as before.
    if (closeRequested && !closeRequested()) {
        event->ignore();
        return;
    }
    SavePumpViewPlacements();
    // Set before the window goes away: ApplicationDeactivated and the delayed hiding in
    // ApplyNotice test it and then leave the widgets alone.
    app_.SetTerminating();
    timer_->stop();
    event->accept();
}

void TMainForm::showEvent(QShowEvent* event)
{
    TRudForm::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored, and must not place the views again over the operator's arrangement.
    if (event->spontaneous() || placed_)
        return;
    // The views' saved places are judged once the window has its size.
    QTimer::singleShot(0, this, [this] {
        if (!placed_)
            PlacePumpViews();
    });
    if (app_.Geometry().fullScreen)
        formsFix_->start();
}

void TMainForm::RegisterWindowItems()
{
    TMenuRegistry& registry = MenuRegistry();
    // The identifier and the shortcut are copied out before the command is moved into the
    // registry. itemIds_ serves the destructor; ownShortcuts_ serves eventFilter, which would
    // otherwise leave such a key to a view's entry.
    auto add = [this, &registry](TMenuCommand command) {
        itemIds_.push_back(command.id);
        if (!command.shortcut.empty())
            ownShortcuts_.push_back(QKeySequence(QString::fromStdString(command.shortcut)));
        registry.Register(std::move(command));
    };
    // Switching all pumps of a tank over is the main computer's, where
    // some pump may draw from extra tanks.
    bool extraTanks = false;
    for (pumps::TPump* pump : app_.Data().Forecourt().pumps.Items())
        extraTanks = extraTanks || !pump->ExtraTankNumbers.empty();
    if (extraTanks && app_.Data().IsMainComputer())
        add({kSwitchAllPumpsTankItem, menu::kStation, kSwitchAllPumpsTankItem, "Ctrl+X", false, [this] {
                 if (TPumpView* v = ActiveView()) {
                     v->Keys().SwitchAllPumpsTank();
                     v->Repaint();
                 }
             }});
    add({kSwitchTankItem, menu::kStation, kSwitchTankItem, "", false, [this] {
             if (TPumpView* v = ActiveView()) {
                 v->Keys().SwitchTank();
                 v->Repaint();
             }
         }});
    add({kPumpSidesItem, menu::kStation, kPumpSidesItem, "", false, [this] {
             // The sides shown change only while no pump works.
             if (app_.Data().CheckAllPumpsIdle("Показ/Скрытие ТРК"))
                 ShowPumpVisibility(app_, this);
         }});
    add({kMoveViewItem, "&Окна", kMoveViewItem, "", false, [this] {
             if (TPumpView* v = ActiveView())
                 v->StartMove();
         }});
    add({kArrangeViewsItem, "&Окна", kArrangeViewsItem, "", false, [this] { ArrangePumpViewsConfirmed(); }});
    if (touch_)
        add({kTouchPanelItem, "&Окна", TouchPanelItemCaption(touchOnLeft_), "", true, [this] { MoveTouchPanel(); }});
    add({kSwitchToPeerItem, "<Дополнительно>", kSwitchToPeerItem, "Ctrl+Z", true, [this] {
             if (switchToPeer)
                 switchToPeer();
         }});
    add({kToggleInfoItem, "<Дополнительно>", kToggleInfoItem, "Ctrl+Alt+I", true, [] {
             // Only the flag is turned over here; the window listens to it and UpdateCashPanels
             // then fills or clears the money panels.
             if (TEvts* evts = Evts())
                 evts->ShowingInfoFlag.SetValue(rtl::Variant(!rtl::VarToBool(evts->ShowingInfoFlag.Value())));
         }});
}

bool TMainForm::ShowingInfo() const
{
    TEvts* evts = Evts();
    // Figures are shown by default: a missing hub or a flag that has not been set counts as yes,
    // and only an explicit false hides them.
    return !evts || evts->ShowingInfoFlag.Value().IsNull() || rtl::VarToBool(evts->ShowingInfoFlag.Value());
}

void TMainForm::UpdateCashPanels()
{
    // The panels are emptied rather than hidden, so the status line keeps its layout. Tick comes
    // here each time, so the figures stay away until the flag is set again.
    if (!ShowingInfo()) {
        status_[2]->clear();
        status_[3]->clear();
        return;
    }
    TData& data = app_.Data();
    status_[2]->setText(QString::fromStdString(CashPanelText(data.ShiftCash())));
    status_[3]->setText(QString::fromStdString(RevenuePanelText(data.ShiftRevenue())));
}

void TMainForm::ApplyAlarmOutputs()
{
    if (!alarmOutput)
        return;
    std::vector<TAlarmOutput> outputs = TankAlarmOutputs(tanks_.Armed(), tanks_.Highest(), alarm90Channel, alarm95Channel);
    // The controller is told of a change only.
    if (alarmOutputsSent_ && outputs == alarmOutputs_)
        return;
    for (const TAlarmOutput& o : outputs)
        alarmOutput(o.channel, o.on);
    alarmOutputs_ = std::move(outputs);
    alarmOutputsSent_ = true;
}

// A click on a figure moves the focus to the dose or sum entry of the active view, but only while
// IsFree() holds for that view, so no entry is started on a pump that is busy.
void TMainForm::BigPanelClicked(const QString& control)
{
    TPumpView* v = ActiveView();
    if (!v || !v->Logic().IsFree())
        return;
    switch (BigPanelClickEntry(control.toStdString(), app_.Data().Forecourt().site.workplaceType)) {
    case TBigPanelEntry::Dose: v->DozeEntry()->setFocus(); break;
    case TBigPanelEntry::Sum: v->SumEntry()->setFocus(); break;
    case TBigPanelEntry::None: break;
    }
}

void TMainForm::RefreshNoticePanes()
{
    // An unset callback counts as no, so its pane stays hidden.
    adminPane_->setVisible(adminModeOn && adminModeOn());
    noReceiptsPane_->setVisible(receiptPrintingDisabled && receiptPrintingDisabled());
}

void TMainForm::ShowNewPrices()
{
    // With the pane already on screen, further price changes add nothing, and the message is not
    // repeated for each of them.
    if (newPrices_->isVisible())
        return;
    newPrices_->show();
    core::ShowTransientMessage(kNewPricesText, 0);
}

void TMainForm::SetFiscalQueueReported(bool reported)
{
    status_[4]->setVisible(reported);
    status_[4]->clear();
}

void TMainForm::FiscalQueueUpdated(const TFiscalQueue& queue)
{
    // Kept as well as shown, because ShowFiscalQueueStatus builds its longer text later from the
    // last answer received.
    fiscalQueue_ = queue;
    status_[4]->setText(QString::fromStdString(FiscalQueuePanelText(queue)));
}

void TMainForm::ShowFiscalQueueStatus()
{
    const std::string text = FiscalQueueStatusText(fiscalQueue_);
    if (!text.empty())
        core::ShowInfo(text, kFiscalQueueTitle);
}

// Restores the mark that ApplicationDeactivated took away, by asking which view has the focus. If
// the focus is elsewhere, ActivePumpView gives -1, no view is found and none is marked.
void TMainForm::ApplicationActivated()
{
    if (app_.Terminating())
        return;
    // The view that has the focus is the active one again.
    TPumpView* v = FindView(ActivePumpView());
    if (v && !v->IsActive())
        MarkActive(v);
}

// Takes the mark from the active view when the operator goes to another program, so ActiveView()
// gives null until the return and scans, cards or menu commands find no view to act on. The big
// figures give way to the text panel where the workplace has one and there are views.
void TMainForm::ApplicationDeactivated()
{
    if (app_.Terminating())
        return;
    for (TPumpView* v : views_)
        if (v->IsActive())
            v->SetActive(false);
    bigView_->InfoLine()->clear();
    bigView_->hide();
    if (WorkplaceHasBigPanel(app_.Data().Forecourt().site.workplaceType) && !views_.empty())
        bigPanel_->show();
}

}  // namespace station::ui
