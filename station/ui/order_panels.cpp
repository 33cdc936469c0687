/*
 * Gives external orders access to the main window's pump views through a set of callbacks. Each
 * call looks up the pump, its fuelling point and the view again, so no view pointer is kept
 * between calls. The callbacks hold references to the window and the data.
 */
#include "station/ui/order_panels.h"

#include "core/base/runtime/log.h"
#include "devices/pumps/forecourt.h"
#include "devices/pumps/fueling_point.h"
#include "devices/pumps/pump.h"
#include "platform/rtl/format.h"
#include "station/data/station_data.h"
#include "station/pumppanel/pump_view_keys.h"
#include "station/pumppanel/pump_view_logic.h"
#include "station/pumppanel/ui/pump_view.h"
#include "station/ui/main_form.h"

namespace station::ui {

namespace {

// The view states of a running or stopping output: the order's stop
// stops the pump first.
bool OutputState(std::uint8_t state)
{
    return state == 9 || state == 18 || state == 20 || state == 29 || state == 30;
}

}  // namespace

TOrderPanelHooks MainWindowOrderPanels(TMainForm& form, TData& data, std::function<std::int32_t()> linkState)
{
    // The view of the pump's fuelling point, none when the window shows it
    // nowhere.
    auto viewOf = [&form, &data](std::int32_t pumpId) -> TPumpView* {
        pumps::TPump* pump = data.Forecourt().pumps.Find(pumpId);
        pumps::TFuelingPoint* point = pump ? pump->FuelingPoint() : nullptr;
        return point ? form.FindView(point->ID()) : nullptr;
    };
    TOrderPanelHooks hooks;
    hooks.panelState = [viewOf](std::int32_t pumpId) -> std::int32_t {
        TPumpView* view = viewOf(pumpId);
        // -1 tells the caller that no view shows this pump. Otherwise the logic is updated first,
        // so the state returned is not the one left from the last repaint.
        if (!view)
            return -1;
        view->Logic().UpdateState();
        return view->Logic().State();
    };
    hooks.panelFree = [viewOf](std::int32_t pumpId) {
        TPumpView* view = viewOf(pumpId);
        // A pump without a view counts as free, since no view's entry can be in its way.
        return !view || view->Logic().IsFree();
    };
    hooks.cancelJob = [viewOf, &data](std::int32_t pumpId) {
        TPumpView* view = viewOf(pumpId);
        pumps::TPump* pump = data.Forecourt().pumps.Find(pumpId);
        if (!view || !pump)
            return false;
        // The view is turned to the order's pump before its state is read, so the state check and
        // CancelJob below follow that selection.
        view->Keys().SelectPumpByNo(pumpId, false);
        view->Logic().UpdateState();
        if (OutputState(view->Logic().State())) {
            core::Logf("APP", "Остановка отпуска, сторона %d", {pump->FpID()});
            pump->StopOrCancel();
        }
        core::Log("APP", "Сброс колонки");
        view->Logic().CancelJob();
        view->Repaint();
        return true;
    };
    hooks.linkState = std::move(linkState);
    return hooks;
}

}  // namespace station::ui
