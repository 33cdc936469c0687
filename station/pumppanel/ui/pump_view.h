// The operator's panel of one fuelling point: a thin widget over the pump
// view logic of station/pumppanel. It mirrors the logic (state line,
// caption, entries, figures, gauges) and forwards typing, focus moves and
// the Enter and Esc keys to it.
#pragma once

#include <QFrame>

#include <functional>
#include <memory>

#include "station/pumppanel/pump_view_gauges.h"
#include "station/pumppanel/pump_view_info.h"
#include "station/pumppanel/pump_view_keys.h"
#include "station/pumppanel/pump_view_logic.h"

class QLabel;
class QMenu;
class QTimer;

namespace core {
class TDependent;
}

namespace ui {
class TNumEdit;
class TPsPanel;
class TPsShapeWithText;
class TpsGauge;
}  // namespace ui

namespace station::ui {

class TBigPumpView;
using ::ui::TNumEdit;
using ::ui::TPsPanel;
using ::ui::TPsShapeWithText;
using ::ui::TpsGauge;

class TPumpView : public QFrame {
    Q_OBJECT
public:
    TPumpView(pumps::TFuelingPoint& point, pumppanel::IPumpViewStation& station, pumppanel::IPumpViewUi& ui,
              QWidget* parent = nullptr);
    ~TPumpView() override;

    pumppanel::TPumpViewLogic& Logic() { return *logic_; }
    // The pump model's status change: the state again, repainted when
    // anything shown changed. True when repainted.
    bool UpdateState();
    // The 300 ms tick.
    void Blink(bool soundEnabled);
    // Writes everything the logic holds into the widgets.
    void Repaint();
    void SetActive(bool active);
    // A pump ends its job (the forecourt's notice): the view of that pump
    // keeps the finished sale on its information line.
    void JobCompleted(pumps::TPump& pump);

    TPsShapeWithText* PumpNoDisplay() const { return pumpNo_; }
    TPsPanel* ProductNameDisplay() const { return product_; }
    TPsPanel* StateDisplay() const { return state_; }
    TNumEdit* DozeEntry() const { return dose_; }
    TNumEdit* SumEntry() const { return sum_; }
    TNumEdit* RemainderDisplay() const { return change_; }
    TPsPanel* SoldDozeDisplay() const { return sold_; }
    TPsPanel* RemainDozeDisplay() const { return remain_; }
    TpsGauge* ProgressDisplay() const { return progress_; }
    TpsGauge* TankRemainderIndicator() const { return tank_; }
    QLabel* FlowRateDisplay() const { return flow_; }
    QLabel* PressureDisplay() const { return pressure_; }
    QWidget* LoaderPanel() const { return loader_; }
    QLabel* NozzleIndicator() const { return nozzle_; }
    // After a price change (the hub's ProductPricesChanged): a free view's
    // entries follow the new price, the large panel is redrawn.
    void ApplyPriceChange();

    // ---- Keys, mouse, cards and the texts of the active view ----
    pumppanel::TPumpViewKeys& Keys() { return *keys_; }
    pumppanel::TPumpViewInfo& Info() { return *info_; }
    void SetCards(pumppanel::IPumpViewCards* cards, pumppanel::IPumpViewCardDialogs* dialogs);
    void SetNames(pumppanel::IPumpViewNames* names);
    // The main window's large panel and information line (none: nothing
    // is copied).
    void SetBigPanel(TBigPumpView* panel) { big_ = panel; }
    bool IsActive() const { return active_; }
    // Called when the operator clicks the view or the focus enters it, as
    // a click on an MDI child activates it: the main window makes the view
    // the active one (without moving the focus the click placed).
    std::function<void()> onActivate;
    // The main window's command: the view follows the mouse until a click,
    // Enter (kept) or Esc (put back).
    void StartMove();
    bool Moving() const;
    // The move ended (kept: the view stays where the operator put it).
    std::function<void(bool kept)> onMoved;
    QMenu* FuelMenu() const { return fuelMenu_; }
    QMenu* NozzleMenu() const { return nozzleMenu_; }
    QTimer* LongPressTimer() const { return pressTimer_; }
    // The long press timer's end (500 ms after the press).
    void LongPressElapsed();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void DoseEdited();
    void SumEdited();
    void RepaintEntries(const TNumEdit* skip);
    void UpdateFocusProxy();
    pumppanel::TFocusInputs FocusInputs(bool entriesShown, bool enteredPostpay) const;
    // The figures of a running job: entries, sold volume, progress.
    void RepaintFigures();
    // Tank gauge, flow rate and pressure, loading-arm images; written only
    // where they changed.
    void RepaintGauges();
    // The nozzle indicator: shown in the states that have one, in the
    // colour of the pump's nozzle.
    void RepaintNozzle();
    pumppanel::TKeys KeysOf(Qt::KeyboardModifiers modifiers) const;
    void UpdateDisplays(bool refreshLastSale);
    // The large panel follows the operator's typing.
    void EchoTyping(const TNumEdit* entry, const char* display);
    void UpdateBigPanel();
    void RebuildFuelMenu();
    void OpenMenu(QMenu* menu);
    void PressDown();
    void PressUp();
    void EndMove(bool keep);
    bool trackedBeforeMove_ = false;

    std::unique_ptr<pumppanel::TPumpViewLogic> logic_;
    pumppanel::IPumpViewUi& ui_;
    TPsShapeWithText* pumpNo_;
    TPsPanel* product_;
    TPsPanel* state_;
    TNumEdit* dose_;
    TNumEdit* sum_;
    TNumEdit* change_;
    TPsPanel* sold_;
    TPsPanel* remain_;
    TpsGauge* progress_;
    QLabel* nozzle_;
    TpsGauge* tank_;
    QLabel* flow_;
    QLabel* pressure_;
    QWidget* loader_;
    // imgGroundOn, imgGroundOff, imgLadderOn, imgLadderMiddle, imgLadderOff,
    // imgPostOn, imgPostMiddle, imgPostOff, imgOverloadOn.
    QLabel* images_[9];
    std::optional<pumppanel::TViewGauges> gauges_;
    std::unique_ptr<core::TDependent> prices_;
    bool active_ = false;
    std::uint32_t paneColour_ = 0xFFFFFFFF, nozzleColour_ = 0xFFFFFFFF;
    bool writing_ = false;
    // The state the view was last painted in.
    std::uint8_t paintedState_ = 0;
    // The frame is taking the focus from an entry about to be hidden.
    bool takingFocus_ = false;
    std::unique_ptr<pumppanel::TPumpViewKeys> keys_;
    pumppanel::IPumpViewNames* names_ = nullptr;
    std::unique_ptr<pumppanel::TPumpViewInfo> info_;
    pumppanel::IPumpViewStation& station_;
    TBigPumpView* big_ = nullptr;
    QTimer* pressTimer_;
    QMenu* fuelMenu_;
    QMenu* nozzleMenu_;
    QPoint savedPos_;
    class TCouponOrder;
    std::unique_ptr<TCouponOrder> couponOrders_;
};

}  // namespace station::ui
