// The demo controller panel's records and rows; see the header.
#include "devices/pumps/demo_controller_panel.h"

#include <algorithm>
#include <atomic>

#include "core/base/runtime/log.h"
#include "core/base/money/ucy.h"
#include "devices/pumps/pump_controller.h"

namespace pumps {

namespace {

// Keeps one record for each controller number and turns the records into rows for a window. The
// demo controllers add and remove themselves and read their condition and nozzle here, while the
// window's calls change those fields; all of them meet under the panel's mutex. The panel itself
// is a global created on first use under a second mutex, and the window is reached through an
// atomic pointer that may be null. Change handlers and requests to a controller run after the
// panel's mutex is released, because it is not recursive.
std::mutex g_panelMutex;
std::unique_ptr<DemoControllerPanel> g_panel;
std::atomic<DemoControllerView*> g_view{nullptr};

// Tests just the bits under the nozzle mask; 0 and any value other than 1 or 2 read as the nozzle
// hanging in the dispenser.
std::string NozzleText(std::uint16_t flags)
{
    switch (flags & kSfNozzleMask) {
    case 1: return "Снят";
    case 2: return "Ожидание возврата";
    default: return "В ТРК";
    }
}

}  // namespace

std::string DemoConditionName(int condition)
{
    switch (condition) {
    case dcNormal: return "Норма";
    case dcNoLink: return "Нет связи";
    case dcOverflow: return "Перелив";
    case dcError: return "Ошибка";
    default: return {};
    }
}

void DemoControllerPanel::AddController(TPumpController* controller)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Record rec;
        rec.controller = controller;
        rec.condition = static_cast<std::uint8_t>(conditionChoice_);
        rec.nozzleUp = false;
        // Keyed by number: a second controller with the same number replaces the record, and its
        // nozzle starts as not lifted.
        records_[controller->Number()] = rec;
    }
    // Has to stay outside the block above, since NotifyChanged takes the same mutex.
    NotifyChanged();
}

void DemoControllerPanel::RemoveController(TPumpController* controller)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = records_.find(controller->Number());
        // The pointer is compared as well as the number, so a controller whose number has been
        // taken over by another does not remove the newer record.
        if (it == records_.end() || it->second.controller != controller) return;
        records_.erase(it);
    }
    NotifyChanged();
}

std::uint8_t DemoControllerPanel::GetNozzleState(const TPumpController* controller) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(controller->Number());
    if (it == records_.end() || it->second.controller != controller) return dcNoLink;
    return it->second.condition;
}

bool DemoControllerPanel::IsNozzleUp(std::int32_t number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(number);
    return it != records_.end() && it->second.nozzleUp;
}

std::int32_t DemoControllerPanel::FindLiftedNozzle(std::int32_t fuelingPoint) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [number, rec] : records_) {
        // The map is ordered by number, so the lowest controller number wins when several nozzles
        // of the point are lifted.
        if (rec.nozzleUp && rec.controller->FuelingPoint() == fuelingPoint) return rec.controller->Nozzle();
    }
    return 0;
}

void DemoControllerPanel::SetNozzleUp(std::int32_t number, bool up)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(number);
    // An unknown number is ignored; no record is created for it.
    if (it != records_.end()) it->second.nozzleUp = up;
}

int DemoControllerPanel::ConditionChoice() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return conditionChoice_;
}

void DemoControllerPanel::SetConditionChoice(int condition)
{
    // Checked before the narrowing cast below, where 256 would otherwise turn into 0, the normal
    // condition.
    if (condition < 0 || condition >= kDemoConditionCount) return;
    std::lock_guard<std::mutex> lock(mutex_);
    conditionChoice_ = condition;
    for (auto& [number, rec] : records_) rec.condition = static_cast<std::uint8_t>(condition);
}

void DemoControllerPanel::SetCondition(std::int32_t number, std::uint8_t condition)
{
    if (condition >= kDemoConditionCount) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(number);
    if (it != records_.end()) it->second.condition = condition;
}

std::vector<DemoControllerPanel::Row> DemoControllerPanel::Rows() const
{
    std::vector<std::pair<Record, std::int32_t>> records;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock and evaluated after it, so that the status calls to the
        // controllers do not hold up pollers waiting for the panel.
        for (const auto& [number, rec] : records_) records.emplace_back(rec, number);
    }
    std::vector<Row> rows;
    for (const auto& [rec, number] : records) {
        Row row;
        TPumpController* c = rec.controller;
        PumpStatus status;
        c->GetStatus(status);
        row.nozzleId = number;
        row.pumpNo = c->FuelingPoint();
        row.nozzle = c->Nozzle();
        row.doze = status.DispensedVolume();
        row.price = c->Price();
        row.sum = core::ucy::QuantasCost(row.price, status.dispensed);
        PumpStateToStr(status.state, status.subState, row.state);
        row.reqState = rec.condition;
        row.reqStateName = DemoConditionName(rec.condition);
        row.nozzleIsUp = rec.nozzleUp;
        row.nozzleStateName = NozzleText(status.flags);
        // Fuelling point 2 with nozzle 3 gives 2003. The grouping by point relies on nozzle
        // numbers below 1000.
        row.sortField = c->FuelingPoint() * 1000 + c->Nozzle();
        rows.push_back(std::move(row));
    }
    // Stable, so rows with the same key keep the order of their controller numbers.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.sortField < b.sortField; });
    return rows;
}

TPumpController* DemoControllerPanel::Find(std::int32_t number) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = records_.find(number);
    return it == records_.end() ? nullptr : it->second.controller;
}

bool DemoControllerPanel::HasController(std::int32_t number) const
{
    return Find(number) != nullptr;
}

void DemoControllerPanel::OrderFromDispenser(std::int32_t number)
{
    // Find has released the mutex by the time the request is made; an unknown number does nothing.
    if (TPumpController* c = Find(number)) c->CustomRequest(1, 0);
}

void DemoControllerPanel::StopPump(std::int32_t number)
{
    if (TPumpController* c = Find(number)) c->Stop();
}

void DemoControllerPanel::SetOnChanged(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    onChanged_ = std::move(handler);
}

void DemoControllerPanel::NotifyChanged()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handler is copied so that it can run unlocked and call the panel back, for example
        // for Rows.
        handler = onChanged_;
    }
    if (handler) handler();
}

DemoControllerView* SetDemoControllerView(DemoControllerView* view)
{
    // Answers the view that was installed before, or null.
    return g_view.exchange(view);
}

DemoControllerPanel& GetDemoControllerForm()
{
    std::lock_guard<std::mutex> lock(g_panelMutex);
    if (!g_panel) g_panel = std::make_unique<DemoControllerPanel>();
    return *g_panel;
}

DemoControllerPanel* ExistingDemoControllerForm()
{
    std::lock_guard<std::mutex> lock(g_panelMutex);
    return g_panel.get();
}

void FreeDemoControllerForm()
{
    // The view goes first and without g_panelMutex held, so its closing code can still reach the
    // panel.
    if (DemoControllerView* view = g_view.load()) view->Free();
    std::lock_guard<std::mutex> lock(g_panelMutex);
    g_panel.reset();
}

void ShowDemoControllerForm(bool minimized)
{
    if (DemoControllerView* view = g_view.load()) {
        view->Show(minimized);
    } else {
        core::Log(core::kLogLevelLog, "DEM", "окно демо контроллера недоступно в этой программе");
    }
}

}  // namespace pumps
