// TMainForm: the classic operator window. An MDI area holds the pump views;
// above it the big panel and
// the notice panes, below it the status line with date and time, shift,
// cash, revenue, the fiscal queue and activity texts. A 300 ms timer
// repaints it; the decisions are TMainWindowLogic's.
#pragma once

#include <QKeySequence>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>
#include <memory>

#include "core/drivers/observable_model.h"
#include "devices/pumps/forecourt_services.h"
#include "station/pumppanel/pump_view_card_answers.h"
#include "station/pumppanel/pump_view_selectors.h"

#include "station/app/input_routing.h"
#include "station/app/main_window_logic.h"
#include "station/app/power_events.h"
#include "station/app/rud_app.h"
#include "station/pumppanel/pump_view_cards.h"
#include "station/pumppanel/pump_view_info.h"
#include "station/pumppanel/pump_view_ports.h"
#include "station/ui/rud_form.h"

class QHBoxLayout;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QTimer;

namespace terminals {
class TCouponRec;
}
namespace depot {
class TFwsData;
}

namespace pumppanel {
class TPumpViewLoading;
class TLoadingJobNotices;
}  // namespace pumppanel

namespace station::ui {

// The window's own menu items.
inline constexpr const char* kSwitchAllPumpsTankItem = "Подклю&чение ТРК к резервуару";
inline constexpr const char* kSwitchTankItem = "Переключить резервуар на ТРК";
inline constexpr const char* kMoveViewItem = "&Передвинуть окно ТРК";
inline constexpr const char* kPumpSidesItem = "Показ/cкрытие ТРК";
inline constexpr const char* kArrangeViewsItem = "&Расположить окна ТРК";
inline constexpr const char* kTouchPanelItem = "miPumpTouchEntryAlignment";
inline constexpr const char* kSwitchToPeerItem = "Switch to other RUD";
inline constexpr const char* kToggleInfoItem = "Toggele info menu";

class TBigPumpView;
class TPumpView;
class TQtViewCardDialogs;
class TPaymentTypeChanger;
class TTouchOperatorPanel;

class TMainForm : public TRudForm, public IMainWindowHost {
    Q_OBJECT
public:
    // A loading point's order windows, as menu items.
    static constexpr const char* kFwsItem = "Наряды";
    static constexpr const char* kFwsDetailsItem = "Секции";
    explicit TMainForm(TRudApp& app, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The 300 ms tick (also called by tests).
    void Tick();

    TMainWindowLogic& Logic() { return logic_; }
    // The pump views, one per fuelling point with a pump, by point number.
    const std::vector<TPumpView*>& Views() const { return views_; }
    // The loading point's orders (workplace type 8); null elsewhere. The
    // office's queue callback reloads them through AttachQueueCallback.
    depot::TFwsData* FwsData() const { return fwsData_.get(); }
    // The selector windows of the views' payment choices and dose transfer.
    pumppanel::IPaymentSelectors& PaymentSelectors() { return *selectors_; }
    TPumpView* FindView(std::int32_t fuelingPoint) const;
    // The line under the views where the jobs' notices to the operator go.
    QLabel* ViewsMessage() const { return viewsMessage_; }
    QLabel* StatusPanel(int index) const;
    QLabel* LockPane() const { return pInfo_; }
    QLabel* BigPanel() const { return bigPanel_; }
    // The start pane (the big panel's place) with the text, over the active
    // view's large copy: the ordered exit shows "Выход ..." there.
    void ShowStartPane(const std::string& text);
    // The large copy of the active pump view with the information line.
    TBigPumpView* BigPumpView() const { return bigView_; }
    // Scanned codes and cards for the active pump view (the input routing's
    // targets); false / nothing without an active view.
    bool HasActiveView() const { return ActiveView() != nullptr; }
    // The account of the active view's order when it may be credited, -1
    // when there is none (no active view, no account, or one that takes no
    // credit).
    std::int32_t ActiveViewCreditableAccount() const;
    bool ActiveViewTakesDiscountBarcode(const std::string& code);
    void ActiveViewCardNumber(const std::string& code);
    void ActiveViewDiscountCardCode(const std::string& code);
    void ActiveViewMagneticStrip(const std::string& text);
    // The coupon kinds whose input mask takes the scanned number (coupon
    // sales on), and the shift the coupon would be sold in.
    std::vector<const terminals::TCouponRec*> CouponKindsForNumber(const std::string& code);
    bool ShiftOpen();
    // The active view sells the scanned coupon of the kind: false when
    // there is no active view or it refused.
    bool ActiveViewStartsCouponSale(const std::string& code, const terminals::TCouponRec& kind);
    // The station's barcode reader (its holder) for the ID card window.
    void SetBarcodeReader(core::TVariantHolder* holder);
    QLabel* TankIndicator() const { return tankIndicator_; }
    // The tank alarm seen: the indicator stops blinking, its sound stops at
    // the next tick.
    void DisarmTankAlarm() { tanks_.Disarm(); }
    QLabel* PowerPane() const { return powerPane_; }
    // The power monitor's states behind the power and temperature notices
    // (the shell sets them; none: the notices change nothing).
    void SetPowerEvents(const TPowerEvents* power) { power_ = power; }
    // The notices of PowerStateUpdated and TemperatureStateUpdated.
    void ShowPowerNotice();
    void ShowTemperatureNotice();
    // The exit key's text on the power pane (red), or the pane hidden ("").
    void ShowKeyNotice(const std::string& text);
    // The pump views placed row by row in their pane again.
    void ArrangePumpViews();
    // "&Расположить окна ТРК": after the operator agrees, the views are
    // arranged (and follow the pane's width again); true when they were.
    bool ArrangePumpViewsConfirmed();
    // The pump views made again (PumpViewsChanged, FuelingPointsChanged):
    // the shown sides and points as they are now; the active one stays
    // active when it is still there, else the first one.
    void RebuildPumpViews();
    // Every view's place saved under its name (the window closing, the
    // views made again); they stand there at the next start unless they
    // fall outside the pane or two overlap.
    void SavePumpViewPlacements();
    // The saved places decided over the pane's size: kept, or the views
    // arranged (with the overlap message when two stood on one place). The
    // first show does it once the window has its size.
    void PlacePumpViews();
    // The views follow the pane's width (arranged) rather than their own
    // places (kept, or moved by the operator).
    bool ViewsFollowPaneWidth() const { return autoArrange_; }
    // "Экранная клавиатура слева/справа": the touch column moves to the
    // other side of the views.
    void MoveTouchPanel();
    bool TouchPanelOnLeft() const { return touchOnLeft_; }

    // ---- the notice panes ----
    QLabel* AdminPane() const { return adminPane_; }
    QLabel* NoReceiptsPane() const { return noReceiptsPane_; }
    QWidget* TestVersionPane() const { return testPane_; }
    QWidget* NewPricesPanel() const { return newPrices_; }
    QLabel* WebAddressLabel() const { return www_; }
    // The administrator mode and the register's receipt printing as the
    // panes show them (absent: off); RefreshNoticePanes reads them again.
    std::function<bool()> adminModeOn;
    std::function<bool()> receiptPrintingDisabled;
    void RefreshNoticePanes();
    // WarePricesExternallyChanged: the new-prices panel and its message.
    void ShowNewPrices();
    // "Распечатайте ценники": the labels of the wares revalued today.
    std::function<void()> printTodaysWareLabels;
    // Opens the product's web address (absent: the desktop's browser).
    std::function<void(const std::string&)> openWebAddress;

    // ---- the fiscal document queue (status panel 4) ----
    // The register reports its queue: the panel is shown.
    void SetFiscalQueueReported(bool reported);
    void FiscalQueueUpdated(const TFiscalQueue& queue);
    const TFiscalQueue& FiscalQueue() const { return fiscalQueue_; }
    // A click on the panel: "Статус очереди документов в ОФД".
    void ShowFiscalQueueStatus();

    // The money figures shown (the hub's ShowingInfoFlag).
    bool ShowingInfo() const;
    // "Switch to other RUD": the second copy's window comes to the front;
    // absent: nothing.
    std::function<bool()> switchToPeer;
    // The channel controller's outputs of the 90 % and 95 % tank alarms
    // (channels of 0 or less: none).
    std::function<void(std::int32_t channel, bool on)> alarmOutput;
    std::int32_t alarm90Channel = 0;
    std::int32_t alarm95Channel = 0;
    // The tank and valve automation holds an alert the operator has not
    // acknowledged: the alarm sounds its own code; absent: none.
    std::function<bool()> tankAutomationAlert;
    // The application became active or inactive (AppActivated,
    // AppDeactivated).
    void ApplicationActivated();
    void ApplicationDeactivated();
    // Full screen: every 200 ms the window goes under the program's other
    // windows while the program is active.
    QTimer* FormsFixTimer() const { return formsFix_; }
    // The touch column beside the pump views on a touch workstation; null
    // on others.
    TTouchOperatorPanel* TouchPanel() const { return touch_; }

    // The money-box threshold (cash above it blinks).
    rtl::Currency cashThreshold = rtl::Currency::FromInt(1000000000);
    // Posts a pump selection to a second copy (message 45006); none by
    // default.
    std::function<bool(std::int32_t)> postToPeer;
    // Asked when the window is to close (title bar, Alt+F4, close()): false
    // keeps it open (the exit runs its own course and closes it later).
    std::function<bool()> closeRequested;
    // A click on status panel 1..4 (the shift, cash, drawer and fiscal
    // queue panels).
    std::function<void(int panel)> statusClicked;
    // A click on the tank indicator, after it disarmed the alarm: the tanks
    // window; absent: nothing more.
    std::function<void()> tankIndicatorClicked;
    // The shop sale window for a sale: a pump view's keypad plus (with
    // Ctrl the sum of the view's pump dose, which counts in the change;
    // zero: none) and the touch keyboard's shop key; absent: nothing.
    std::function<void(rtl::Currency soldFuel)> shopSale;
    // The shop storage runs, so the touch keyboard's shop key has a window.
    std::function<bool()> shopReady;
    // The touch keyboard's shortcut buttons: a sale line of the ware group.
    std::function<void(std::int32_t groupCode)> shopGroupSale;
    // The office link's state for its indicator (0..3, painted every tick);
    // absent: no link runs and the indicator stays hidden. A double click
    // on the indicator asks the link to hang up.
    std::function<std::uint8_t()> officeLinkState;
    std::function<void()> officeLinkHangUp;
    QLabel* LinkIndicator() const { return linkIndicator_; }
    // The shop sale window's part of scanned codes and of pump numbers
    // typed while it is the active window; absent: none.
    std::function<bool()> shopWindowVisible;
    std::function<void(const std::string& code)> shopAddBarcode;
    // The plug-ins' part of a code or a strip while the shop sale window is
    // shown (true: taken); absent: none.
    std::function<bool(const std::string& code)> shopHandleBarcode;
    std::function<bool(const std::string& text)> shopHandleStrip;
    std::function<bool(std::int32_t quantity)> shopTakesQuantity;

    // IMainWindowHost
    std::vector<std::int32_t> PumpViews() override;
    std::int32_t ActivePumpView() override;
    // The id of the pump the active pump view shows; -1 without one.
    std::int32_t ActivePumpId();
    void ActivatePumpView(std::int32_t fuelingPoint) override;
    bool PostToPeer(std::int32_t n) override { return postToPeer && postToPeer(n); }
    bool ShopSaleTakesQuantity(std::int32_t n) override { return shopTakesQuantity && shopTakesQuantity(n); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A modal dialog blocks the window (the first one opens) or unblocks it
    // (the last one closes): the active pump view comes back after it.
    bool event(QEvent* event) override;
    // A click on the tank indicator disarms the alarm.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreatePumpViews();
    // The views of the shown fuelling points, with their job commands.
    void BuildPumpViews();
    void ClosePumpViews();
    void RegisterWindowItems();
    void UpdateCashPanels();
    void ApplyAlarmOutputs();
    // A click on the big panel's figures: entry in the active view.
    void BigPanelClicked(const QString& control);
    // At a loading point: the orders over the pump views, the job notices
    // into them, and the items "Наряды" and "Секции".
    void CreateLoadingPoint();
    void RefreshLoadingPoint();
    // Marks the view active and shows the large panel for it; the focus
    // stays where it is.
    void MarkActive(TPumpView* view);
    void UpdateShiftPanel();
    static void Paint(QLabel* label, TPaneColour colour);
    // Shows a notice in the power pane; one that hides itself later does so
    // only while its state still holds and the program is not ending.
    void ApplyNotice(const TNotice& notice, std::function<bool()> stillHolds);

    // The job's notices reach the window: wait messages go to the wait
    // form, a notice to the operator to the grid's message line.
    class TNotices;
    // The return receipt question of a job whose prepaid dose was not all
    // delivered: the window "Чек возврата".
    class TReturnReceipts;
    class TReturnAmounts;

    TRudApp& app_;
    TMainWindowLogic logic_;
    std::unique_ptr<TNotices> notices_;
    std::unique_ptr<TReturnReceipts> returnReceipts_;
    std::unique_ptr<TReturnAmounts> returnAmounts_;
    std::unique_ptr<pumppanel::TPumpViewLoading> loadingPumps_;
    std::unique_ptr<depot::TFwsData> fwsData_;
    std::unique_ptr<pumppanel::TLoadingJobNotices> loadingNotices_;
    // Followed notices of the event hub: shift state, sales, pump views.
    std::vector<std::unique_ptr<core::TDependent>> listeners_;
    TStatusColours colours_;
    TTankIndicator tanks_;
    TAlarmSoundCheck sound_;
    const TPowerEvents* power_ = nullptr;
    class TViewsPane;
    TViewsPane* viewsPane_ = nullptr;
    QLabel* tankIndicator_;
    QLabel* linkIndicator_;
    int linkColour_ = -1;  // painted last; -1 none yet
    QMenuBar* menu_;
    QLabel* bigPanel_;
    QLabel* pInfo_;
    QLabel* powerPane_;
    QLabel* demoPane_;
    QMdiArea* mdi_;
    QPointer<QMdiSubWindow> viewsWindow_;
    std::unique_ptr<pumppanel::IPumpViewStation> viewStation_;
    std::unique_ptr<pumppanel::IPumpViewUi> viewUi_;
    class TViewCards;
    class TAccountViews;
    std::unique_ptr<TViewCards> viewCards_;
    std::unique_ptr<pumppanel::IPumpViewNames> viewNames_;
    std::unique_ptr<TQtViewCardDialogs> viewCardDialogs_;
    std::unique_ptr<TAccountViews> accountViews_;
    TBigPumpView* bigView_ = nullptr;
    TPumpView* ActiveView() const;
    std::vector<TPumpView*> views_;
    QLabel* viewsMessage_ = nullptr;
    QLabel* status_[6] = {};
    QTimer* timer_;
    // The card manager's answers to the views' smart-card limit queries,
    // and the selector windows of the views' payment choices.
    std::unique_ptr<pumppanel::TPumpViewCardAnswers> cardAnswers_;
    std::unique_ptr<pumppanel::IPaymentSelectors> selectors_;
    std::unique_ptr<TPaymentTypeChanger> paymentChanger_;
    std::string shiftText_;
    QLabel* adminPane_ = nullptr;
    QLabel* noReceiptsPane_ = nullptr;
    QWidget* testPane_ = nullptr;
    QWidget* newPrices_ = nullptr;
    QLabel* www_ = nullptr;
    QTimer* formsFix_ = nullptr;
    QHBoxLayout* viewsRow_ = nullptr;
    TFiscalQueue fiscalQueue_;
    std::vector<TAlarmOutput> alarmOutputs_;
    bool alarmOutputsSent_ = false;
    // The views follow the pane's width until their saved places are kept
    // or the operator moves one.
    bool autoArrange_ = true;
    bool placed_ = false;
    bool arranging_ = false;
    bool touchOnLeft_ = false;
    std::vector<std::string> itemIds_;
    std::vector<QKeySequence> ownShortcuts_;
    // What the touch column asks of the window.
    class TTouchHost;
    std::unique_ptr<TTouchHost> touchHost_;
    TTouchOperatorPanel* touch_ = nullptr;
    void CreateTouchPanel(QHBoxLayout* row);
};

// The window while it exists.
TMainForm* MainForm();

// Where the input routing hands a scanned code the pump views take: the
// view the main window marks active (it stays so while a reader's entry
// window has the focus). Fuel card numbers (type 1 and the wedge's
// 8-digit codes) are its identification card, the station's discount card
// types its discount card.
class TMainFormBarcodeTargets : public IBarcodeTargets {
public:
    explicit TMainFormBarcodeTargets(TMainForm& form) : form_(form) {}
    bool PumpViewActive() override { return form_.HasActiveView(); }
    bool PumpViewTakesDiscountBarcode(const std::string& code) override
    {
        return form_.ActiveViewTakesDiscountBarcode(code);
    }
    void PumpViewCardNumber(const std::string& code) override { form_.ActiveViewCardNumber(code); }
    void PumpViewMagneticCard(const std::string& code) override { form_.ActiveViewDiscountCardCode(code); }
    // The shop window takes every code while it is shown: the plug-ins
    // first, then as a ware or a discount card.
    bool ShopWindowVisible() override { return form_.shopWindowVisible && form_.shopWindowVisible(); }
    bool ShopWindowTakesBarcode(const std::string& code) override
    {
        if (!ShopWindowVisible())
            return false;
        if (!(form_.shopHandleBarcode && form_.shopHandleBarcode(code)))
            ShopWindowAddBarcode(code);
        return true;
    }
    void ShopWindowAddBarcode(const std::string& code) override
    {
        if (form_.shopAddBarcode)
            form_.shopAddBarcode(code);
    }
    // A scanned coupon: the kinds that take its number are kept for the
    // ApplyCouponBarcode that follows.
    bool CouponKindsAccept(const std::string& code) override;
    // Sold on the active view in an open shift, of the one kind or of the
    // one the operator picks ("Выбор талона").
    void ApplyCouponBarcode(const std::string& code) override;
    bool PluginTakesBeforeShop(const std::string& code) override;

    // The operator's pick among the coupon kinds' names: its index, -1 for
    // none. Absent: the list window.
    std::function<int(const std::vector<std::string>& names)> chooseCouponKind;

private:
    TMainForm& form_;
    std::vector<const terminals::TCouponRec*> couponKinds_;
};

}  // namespace station::ui
