// What the demo controller window decides, without the window: the
// operator's choices for every emulated pump (the condition to simulate and
// whether the nozzle is lifted) and the rows the window shows.
//
// The demo pumps read these choices from their poller threads while the
// window edits them on the main thread, so every record access goes through
// one lock. The window (devices/pumps/ui) draws Rows() and forwards edits;
// it registers itself through SetDemoControllerView so that this target
// never links Qt. One panel for the program, created on first use.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/quantity.h"

namespace pumps {

class TPumpController;

// The condition the emulator simulates.
enum DemoCondition : std::uint8_t { dcNormal = 0, dcNoLink = 1, dcOverflow = 2, dcError = 3 };
constexpr int kDemoConditionCount = 4;
// "Норма", "Нет связи", "Перелив", "Ошибка".
std::string DemoConditionName(int condition);

class DemoControllerPanel {
public:
    struct Row {
        std::int32_t nozzleId = 0;  // the controller number
        std::int32_t pumpNo = 0;    // fuelling point
        std::int32_t nozzle = 0;
        rtl::Millilitres doze;  // the output so far
        rtl::Currency sum;
        rtl::Currency price;
        std::string state;
        std::uint8_t reqState = dcNormal;
        std::string reqStateName;
        bool nozzleIsUp = false;
        std::string nozzleStateName;
        std::int32_t sortField = 0;  // fuelling point x 1000 + nozzle
    };

    // ---- The demo controllers' side ----
    void AddController(TPumpController* controller);
    void RemoveController(TPumpController* controller);
    // dcNoLink for a controller without a record.
    std::uint8_t GetNozzleState(const TPumpController* controller) const;
    bool IsNozzleUp(std::int32_t number) const;
    // The nozzle of the first record (by number) on that fuelling point
    // whose nozzle is lifted; 0 when none.
    std::int32_t FindLiftedNozzle(std::int32_t fuelingPoint) const;
    void SetNozzleUp(std::int32_t number, bool up);

    // ---- The window's side ----
    // The combo box: new records take its condition; changing it applies
    // to every record.
    int ConditionChoice() const;
    void SetConditionChoice(int condition);
    void SetCondition(std::int32_t number, std::uint8_t condition);
    // The rows sorted by sortField, with the calculated fields read from
    // each controller's status.
    std::vector<Row> Rows() const;
    // "Заказ с ТРК": an order from the dispenser (custom request 1).
    void OrderFromDispenser(std::int32_t number);
    // The popup menu's "Стоп".
    void StopPump(std::int32_t number);
    bool HasController(std::int32_t number) const;

    // Called (without the lock) after the set of controllers changed.
    void SetOnChanged(std::function<void()> handler);

private:
    struct Record {
        TPumpController* controller = nullptr;
        std::uint8_t condition = dcNormal;
        bool nozzleUp = false;
    };
    TPumpController* Find(std::int32_t number) const;
    void NotifyChanged();

    mutable std::mutex mutex_;
    std::map<std::int32_t, Record> records_;
    int conditionChoice_ = dcNormal;
    std::function<void()> onChanged_;
};

// The window as the lower layers see it: shown and freed on the main
// thread by the ui target, which installs it at start-up.
class DemoControllerView {
public:
    virtual ~DemoControllerView() = default;
    virtual void Show(bool minimized) = 0;
    // Marks the window closable and frees it.
    virtual void Free() = 0;
};
DemoControllerView* SetDemoControllerView(DemoControllerView* view);

// The panel, created on first use.
DemoControllerPanel& GetDemoControllerForm();
// Whether the panel exists (a missing panel reads as the defaults).
DemoControllerPanel* ExistingDemoControllerForm();
// Frees the window (through the view) and the panel.
void FreeDemoControllerForm();
// Shows the window through the view; without one it logs why nothing
// appears.
void ShowDemoControllerForm(bool minimized);

}  // namespace pumps
