// TTouchConfigForm: the touch-screen settings of every workstation, over
// configurator/app/touch_settings. The settings stay in the logic when the
// window closes; the main window stores them at its close.
#pragma once

#include <QDialog>

#include "configurator/app/touch_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace configurator {

class TTouchConfigForm : public QDialog {
    Q_OBJECT
public:
    TTouchConfigForm(TTouchConfigLogic& logic, QWidget* parent = nullptr);

    QComboBox* WSBox() const { return wsBox_; }
    QComboBox* ActionBox() const { return actionBox_; }
    QListWidget* Grid() const { return grid_; }
    QCheckBox* EnableTouch() const { return enableTouch_; }
    QCheckBox* EnableShortcuts() const { return enableShortcuts_; }
    QCheckBox* ApplyToAll() const { return applyToAll_; }
    QLabel* ColorPanel() const { return colorPanel_; }
    // The list being edited into the logic (doses or amounts).
    void PostList();

private:
    void ShowSelected();
    TTouchConfigLogic& logic_;
    QComboBox* wsBox_ = nullptr;
    QComboBox* actionBox_ = nullptr;
    QListWidget* grid_ = nullptr;
    QCheckBox* enableTouch_ = nullptr;
    QCheckBox* enableShortcuts_ = nullptr;
    QCheckBox* applyToAll_ = nullptr;
    QLabel* colorPanel_ = nullptr;
    int shownList_ = 0;  // 0 doses, 1 amounts
};

}  // namespace configurator
