// TStellaFrame: the pylon's setup frame on the devices page's "Стела"
// sheet: the modules grid and the buttons that program the modules over
// the line, over configurator/app/stella_frame_logic. The page reaches it
// through IPylonFrame (MakeStellaFrame), which config registers at start.
#pragma once

#include <QWidget>
#include <memory>

#include "configurator/app/device_setup.h"
#include "configurator/app/stella_frame_logic.h"

class QPushButton;
class QTableWidget;

namespace configurator {

class TRowGrid;

class TStellaFrame : public QWidget {
    Q_OBJECT
public:
    explicit TStellaFrame(QWidget* parent = nullptr);
    ~TStellaFrame() override;

    TStellaFrameLogic& Logic() { return logic_; }
    void SetParams(const std::string& unitParams, const std::string& controlParams);
    void GetParams(std::string& unitParams, std::string& controlParams);
    void LoadFuels(const std::vector<TLookupRow>& products);
    void StopShowUid();

    QTableWidget* Grid() const;
    QPushButton* SetAllAddressesButton() const { return setAll_; }
    QPushButton* SetAddressButton() const { return setAddress_; }
    QPushButton* SetTimeButton() const { return setTime_; }
    QPushButton* SetPriceButton() const { return setPrice_; }
    QPushButton* ReadBrightnessButton() const { return readBrightness_; }
    QPushButton* SetBrightnessButton() const { return setBrightness_; }
    QPushButton* ShowUidButton() const { return showUid_; }
    bool ShowingUid() const { return showUidThread_.Running(); }

private:
    void FillGrid();
    void FillRow(int row);
    void CellEdited(int row, int column);
    // The selected rows when more than one is, else the current row.
    void RunOnRows(TStellaFrameLogic::TStep step);
    void RunOnAll(TStellaFrameLogic::TStep step);
    void Batch(const std::function<void()>& batch);
    void ShowUidToggled(bool on);
    void UpdateActions();

    TStellaFrameLogic logic_;
    TStellaShowUid showUidThread_;
    bool filling_ = false;
    TRowGrid* grid_ = nullptr;
    QPushButton *setAll_ = nullptr, *setAddress_ = nullptr, *setTime_ = nullptr, *setPrice_ = nullptr,
                *readBrightness_ = nullptr, *setBrightness_ = nullptr, *showUid_ = nullptr;
};

// The frame on the parent as the devices page takes it; the frame widget
// goes with its parent, the returned object only lends it.
std::unique_ptr<IPylonFrame> MakeStellaFrame(QWidget* parent);

}  // namespace configurator
