// "Конфигурирование параметров анализа событий на предмет НДП": which
// detectors of the event analyser run and their thresholds, over the logic
// of station/evview/analyser_params.h. The registry is read when the
// dialog opens and written only after OK.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "station/evview/analyser_params.h"

class QAction;
class QLabel;
class QListWidget;
class QTableWidget;
class QTabWidget;

namespace station::ui {

class TAnalyserParamConfigForm : public QDialog {
    Q_OBJECT
public:
    // The period label shows the shared period dialog's period.
    explicit TAnalyserParamConfigForm(const std::string& registryBase, QWidget* parent = nullptr);
    ~TAnalyserParamConfigForm() override;

    // After OK: the ticks and value texts into the parameter set, which is
    // saved; a value its field refuses raises and nothing is written.
    void Apply();
    // The set, handed to the caller (after Apply).
    std::unique_ptr<station::ev::TEventAnalyserAndParamConfigurator> TakeConfigurator();
    // A click on the period label: the shared period dialog (no caption,
    // the other windows told, dates only), and on OK its new period.
    void ChoosePeriod();

    QListWidget* DetectorList() const { return list_; }
    QTableWidget* Parameters() const { return params_; }
    QLabel* PeriodLabel() const { return period_; }
    QAction* SelectAllAction() const { return selectAll_; }
    QAction* ClearAction() const { return clear_; }

private:
    void ShowTicks();

    station::ev::TAnalyserParamFrameLogic logic_;
    QTabWidget* pages_;
    QListWidget* list_;
    QTableWidget* params_;
    QLabel* period_;
    QAction* selectAll_;
    QAction* clear_;
};

// Shows the dialog modally; on OK the chosen set, which the caller owns;
// on Cancel null. A refused value raises its error (nothing written).
std::unique_ptr<station::ev::TEventAnalyserAndParamConfigurator> EditAnalyserParams(
    const std::string& registryBase, QWidget* parent = nullptr);

}  // namespace station::ui
