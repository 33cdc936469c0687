// The large active-pump panel above the pump views and the information
// line: an enlarged copy of the active view with labels and hints that
// follow its state. Each control is written only when its value changes.
#pragma once

#include <QFrame>

#include "station/pumppanel/pump_view_info.h"

class QLabel;
class QProgressBar;

namespace station::ui {

class TBigPumpView : public QFrame {
    Q_OBJECT
public:
    explicit TBigPumpView(QWidget* parent = nullptr);

    // The view's number and state line with their colours (0x00BBGGRR).
    void ApplyHead(const QString& pumpNo, const QString& state, std::uint32_t stateBackground,
                   std::uint32_t stateFont);
    void Apply(const pumppanel::TBigPanelLook& look);
    // How many controls were written since the panel was made.
    int Writes() const { return writes_; }
    QLabel* Control(const char* name) const;
    QLabel* InfoLine() const { return info_; }
    QProgressBar* ProgressBar() const { return progress_; }

private:
    void Put(QLabel* label, const std::string& text, const std::string& hint = {});
    void Show(QWidget* w, bool shown);
    QLabel* Add(const char* name, int row, int column, int span = 1);

    QLabel *pumpNo_, *state_, *fuel_, *price_, *counter_;
    QLabel *doseLabel_, *dose_, *costLabel_, *cost_, *remLabel_, *rem_;
    QWidget* request_;
    QLabel *totalsLabel_, *totalDose_, *totalCost_, *totalRemDose_, *totalRemSum_, *paidCharge_;
    QLabel *lottery_, *pressure_, *flow_;
    QLabel* info_;
    QProgressBar* progress_;
    bool blocked_ = false, discounted_ = false;
    int writes_ = 0;
};

}  // namespace station::ui
