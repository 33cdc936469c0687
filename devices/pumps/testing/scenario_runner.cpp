// The scenario runner and the standard script; see the header.
#include "devices/pumps/testing/scenario_runner.h"

#include <algorithm>

#include "devices/pumps/pump_driver_table.h"
#include "devices/pumps/pump_types.h"
#include "platform/rtl/format.h"

namespace pumps::testing {

TScenarioRunner::TScenarioRunner(int typeCode, const std::string& params, int comNumber, const std::vector<Point>& points)
{
    ClearPumpDriverRegistry();
    RegisterPumpDrivers(kDriverInWorkstation);
    port_.SetComNumber(comNumber);
    driver_ = CreatePumpDriver(typeCode, &port_, params);
    int number = 1;
    for (const Point& p : points) {
        PumpControllerDesc desc;
        desc.number = number;
        desc.fuelingPoint = p.fuelingPoint != 0 ? p.fuelingPoint : number;
        desc.address = p.address;
        desc.nozzle = p.nozzle;
        desc.productCode = 95;
        desc.price = p.price;
        controllers_.push_back(driver_->CreateController(desc));
        ++number;
    }
    observed_.resize(controllers_.size());
    for (size_t i = 0; i < controllers_.size(); ++i) {
        controllers_[i]->SetPublishObserver([this, i](const PumpStatus& s) {
            std::lock_guard<std::mutex> l(lock_);
            observed_[i].push_back(s);
        });
    }
    driver_->Open(comNumber);
    poller_ = std::make_unique<TPumpPoller>(PumpPollerKey(comNumber, 0));
    for (auto* c : controllers_) poller_->AddController(c);
    poller_->Attach();
}

TScenarioRunner::~TScenarioRunner()
{
    for (auto* c : controllers_) c->SetPublishObserver(nullptr);
    poller_.reset();
    driver_.reset();
    port_.Close();
}

void TScenarioRunner::Cycle(int count)
{
    for (int i = 0; i < count; ++i) {
        poller_->RunOnce();
        if (afterCycle_) afterCycle_();
    }
}

bool TScenarioRunner::CycleUntil(size_t i, const std::function<bool(const PumpStatus&)>& done, int limit)
{
    PumpStatus s;
    for (int n = 0; n < limit; ++n) {
        controllers_.at(i)->GetStatus(s);
        if (done(s)) return true;
        Cycle();
    }
    controllers_.at(i)->GetStatus(s);
    return done(s);
}

bool TScenarioRunner::CycleUntilState(size_t i, std::uint8_t state, int limit)
{
    return CycleUntil(i, [state](const PumpStatus& s) { return s.state == state; }, limit);
}

std::vector<PumpStatus> TScenarioRunner::Statuses(size_t i)
{
    std::lock_guard<std::mutex> l(lock_);
    return observed_.at(i);
}

std::vector<std::uint8_t> TScenarioRunner::States(size_t i)
{
    std::vector<std::uint8_t> out;
    for (const auto& s : Statuses(i)) {
        if (out.empty() || out.back() != s.state) out.push_back(s.state);
    }
    return out;
}

bool TScenarioRunner::Saw(size_t i, std::uint8_t state)
{
    const auto states = States(i);
    return std::find(states.begin(), states.end(), state) != states.end();
}

void TScenarioRunner::ClearObserved()
{
    std::lock_guard<std::mutex> l(lock_);
    for (auto& o : observed_) o.clear();
}

std::string ScriptResult::Text() const
{
    std::string text;
    for (const auto& f : failures) text += f + "\n";
    return text;
}

namespace {

std::string StateText(std::uint8_t s)
{
    return std::string(PumpStateName(s));
}

std::string StatesText(TScenarioRunner& r)
{
    std::string text;
    for (auto st : r.States(0)) text += StateText(st) + " ";
    return text;
}

// Back to idle after a finished filling: the nozzle hung and the sale taken.
bool FinishSale(TScenarioRunner& r, ScriptDevice& d, int address, ScriptResult& result, const std::string& step)
{
    d.Hang(address);
    r.Controller(0).SetRequest(prReset);
    return result.Check(r.CycleUntilState(0, psIdle), step + ": back to idle");
}

// A filling from the start request to its end state.
// With ScriptDevice::EndsAtHang, the hang that closes a delivery once
// it reached volume.
void HangAtVolume(TScenarioRunner& r, ScriptDevice& d, int address, std::int32_t volume)
{
    if (!d.EndsAtHang()) return;
    r.CycleUntil(0, [volume](const PumpStatus& s) { return s.dispensed == volume; });
    d.Hang(address);
}

void Filling(TScenarioRunner& r, ScriptDevice& d, int address, int nozzle, const PumpDose& dose, std::uint8_t endState,
             std::int32_t expectedVolume, ScriptResult& result, const std::string& step)
{
    TPumpControllerLocal& c = r.Controller(0);
    r.ClearObserved();
    c.PostStart(1, dose);
    if (!result.Check(r.CycleUntilState(0, psStarting), step + ": starting")) return;
    r.Cycle(2);
    d.Lift(address, nozzle);
    if (!result.Check(r.CycleUntilState(0, psOutput), step + ": output after the lift, states " + StatesText(r))) return;
    HangAtVolume(r, d, address, expectedVolume);
    if (!result.Check(r.CycleUntilState(0, endState), step + ": ends in " + StateText(endState))) return;
    PumpStatus s;
    c.GetStatus(s);
    result.Check(s.dispensed == expectedVolume,
                 rtl::Format("%s: final volume %d, expected %d", {step, s.dispensed, expectedVolume}));
    bool running = false;
    for (const auto& p : r.Statuses(0)) running = running || (p.state == psOutput && p.dispensed > 0 && p.dispensed < expectedVolume);
    result.Check(running, step + ": a running volume was published");
}

}  // namespace

ScriptResult RunStandardScript(TScenarioRunner& r, ScriptDevice& d)
{
    ScriptResult result;
    TPumpControllerLocal& c = r.Controller(0);
    const int address = c.Address();
    const int nozzle = c.Nozzle();
    const rtl::Currency price = rtl::Currency::FromDouble(50.00);

    // Activation and price.
    c.PostActivate(rtl::Currency::FromDouble(48.50));
    if (!result.Check(r.CycleUntilState(0, psIdle), "activation: idle")) return result;
    r.Cycle(2);
    if (d.PricesWithStart()) {
        c.PostSetPrice(price);
        r.Cycle(2);
    } else {
        // A refused or lost price download is sent again at the next idle
        // poll, which a loaded line may need (УЗСГ: some twenty exchanges).
        for (int i = 0; i < 200 && d.DevicePrice(address, nozzle) != 4850; ++i) r.Cycle();
        result.Check(d.DevicePrice(address, nozzle) == 4850, "activation: the dispenser holds 48.50");
        c.PostSetPrice(price);
        // A line may carry a price only with the dispenser's next news
        // (DART: its status refreshed every few seconds).
        for (int i = 0; i < 200 && d.DevicePrice(address, nozzle) != 5000; ++i) r.Cycle();
        result.Check(d.DevicePrice(address, nozzle) == 5000, "price change: the dispenser holds 50.00");
    }

    // Start by volume, final volume and totals.
    d.SetFlow(address, 700);
    Filling(r, d, address, nozzle, PumpDose::OfVolume(Millilitres(2000)), psOutputComplete, 2000, result, "volume dose");
    if (!result.failures.empty()) return result;
    if (!FinishSale(r, d, address, result, "volume dose")) return result;
    if (d.PricesWithStart()) result.Check(d.DevicePrice(address, nozzle) == 5000, "price change: the start carried 50.00");
    c.AcquireCounter();
    const std::uint8_t counterEnd = d.HasTotals() ? pcsReady : pcsUnavailable;
    const bool totals = r.CycleUntil(0, [counterEnd](const PumpStatus& s) { return s.counterState == counterEnd; });
    PumpStatus s;
    c.GetStatus(s);
    if (result.Check(totals, "volume dose: totals read after the filling") && d.HasTotals())
        result.Check(s.totaliser == d.DeviceTotaliser(address, nozzle),
                     rtl::Format("volume dose: totals %d, dispenser %d", {s.totaliser, d.DeviceTotaliser(address, nozzle)}));

    // Start by money: 100.00 at 50.00 is 2 litres; the station hands the
    // volume it stands for with the money, as the pump job does.
    PumpDose money = PumpDose::OfMoney(rtl::Currency::FromDouble(100.0));
    money.volume = Millilitres(2000);
    Filling(r, d, address, nozzle, money, psOutputComplete, 2000, result, "money dose");
    if (!FinishSale(r, d, address, result, "money dose")) return result;

    // Stop during the filling.
    d.SetFlow(address, 300);
    r.ClearObserved();
    c.PostStart(1, PumpDose::OfVolume(Millilitres(9000)));
    r.CycleUntilState(0, psStarting);
    r.Cycle(2);
    d.Lift(address, nozzle);
    if (!result.Check(r.CycleUntilState(0, psOutput), "stop: output")) return result;
    r.Cycle(2);
    c.PostStop();
    if (d.EndsAtHang()) {
        r.Cycle(3);
        d.Hang(address);
    }
    if (!result.Check(r.CycleUntilState(0, psStopped), "stop: stopped short of the dose")) return result;
    c.GetStatus(s);
    result.Check(s.dispensed == d.DeviceVolume(address) && s.dispensed > 0 && s.dispensed < 9000,
                 rtl::Format("stop: volume %d, dispenser %d", {s.dispensed, d.DeviceVolume(address)}));
    if (!FinishSale(r, d, address, result, "stop")) return result;

    // Silence during a filling: reopen at the fifth failed cycle (where the
    // protocol reopens), link loss from the tenth, and recovery with the
    // filling ending at its volume.
    d.SetFlow(address, 200);
    r.ClearObserved();
    c.PostStart(1, PumpDose::OfVolume(Millilitres(3000)));
    r.CycleUntilState(0, psStarting);
    r.Cycle(2);
    d.Lift(address, nozzle);
    if (!result.Check(r.CycleUntilState(0, psOutput), "silence: output")) return result;
    const int reopens = r.Port().reopens;
    d.SetSilent(true);
    result.Check(r.CycleUntilState(0, psLinkLoss, 30), "silence: link loss");
    result.Check(r.Port().reopens == reopens + d.SilenceReopens(), rtl::Format("silence: %d reopenings", {r.Port().reopens - reopens}));
    r.Cycle(3);
    c.GetStatus(s);
    result.Check(s.state == psLinkLoss && s.savedState == psOutput, "silence: link loss keeps the filling");
    d.SetSilent(false);
    HangAtVolume(r, d, address, 3000);
    if (!result.Check(r.CycleUntilState(0, psOutputComplete), "recovery: the filling completes")) return result;
    c.GetStatus(s);
    result.Check(s.dispensed == 3000 && d.DeviceVolume(address) == 3000,
                 rtl::Format("recovery: volume %d, dispenser %d", {s.dispensed, d.DeviceVolume(address)}));
    FinishSale(r, d, address, result, "recovery");
    return result;
}

}  // namespace pumps::testing
