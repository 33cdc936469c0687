// The automation window ("Технологическое оборудование"): a panel of tank
// views and a panel of valve views made from the automation settings,
// bound to the automation core, blinking the names of alerts that wait for
// the operator. Its placement and the second level choice live in the
// settings file (pa_runtime.h). Closing it only minimizes it: the
// station's alerts stay in reach; it goes with its owner.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "devices/station/tanks/pa_runtime.h"

class QCheckBox;
class QTimer;

namespace devices {

class TPACore;
class TPAData;
class TPATankViewForm;
class TPAValveViewForm;

class TPARuntimeForm : public QWidget {
    Q_OBJECT
public:
    explicit TPARuntimeForm(QWidget* owner = nullptr);
    ~TPARuntimeForm() override;

    // A view a row of the settings' tanks and valves tables, in table
    // order, the settings held still while they are read.
    void BuildViews(TPAData& settings);
    // Every view to the core, which pushes its state at once.
    void BindCore(TPACore& core);
    // The placement from the settings file; nothing is written meanwhile.
    void LoadPlacement(const std::string& settingsFile);
    // Every view taken back from the core and freed.
    void ClearViews();

    const std::vector<TPATankViewForm*>& TankViews() const { return tanks_; }
    const std::vector<TPAValveViewForm*>& ValveViews() const { return valves_; }
    QCheckBox* ShowSecondLevelCheck() const { return secondLevel_; }
    QTimer* BlinkTimer() const { return blink_; }
    QWidget* TankPanel() const { return tankPanel_; }
    QWidget* ValvePanel() const { return valvePanel_; }
    bool BlinkPhase() const { return phase_; }
    // One blink tick: the phase flips on every view.
    void Blink();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool Writes() const { return settings_ && shown_ && !loading_; }
    void SecondLevelToggled(bool on);

    QCheckBox* secondLevel_;
    QWidget* tankPanel_;
    QWidget* valvePanel_;
    QTimer* blink_;
    std::vector<TPATankViewForm*> tanks_;
    std::vector<TPAValveViewForm*> valves_;
    TPACore* core_ = nullptr;
    std::unique_ptr<TPARuntimeSettings> settings_;
    bool phase_ = false;
    bool loading_ = false;
    bool shown_ = false;
};

}  // namespace devices
